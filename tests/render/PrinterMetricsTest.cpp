// Printer page metrics and paper records, with a fake printer service (no printer exists in CI).
#include "render/canvas/PrinterMetrics.h"
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>

namespace {

// The page size in pixels is fixed at 4760 x 3368, apart from the capability map, whose HorzRes
// and VertRes differ from it, so a test can tell which source a value came from.
class FakePrinter : public IPrinterDevice {
public:
    bool Device = true;
    QString Name = "Office Laser";
    std::map<TDeviceCap, int32_t> Caps;
    bool Throw = false;
    bool IsDevicePrinter() const override { return Device; }
    int32_t DeviceCaps(TDeviceCap cap) const override
    {
        // Only capability queries throw; the name, the page size and the device flag still answer.
        if (Throw)
            throw std::runtime_error("device gone");
        auto it = Caps.find(cap);
        // A capability left out of the map reads 0, the same as one set to 0.
        return it == Caps.end() ? 0 : it->second;
    }
    QString DeviceName() const override { return Name; }
    int32_t PageWidth() const override { return 4760; }
    int32_t PageHeight() const override { return 3368; }
};

class FakeService : public IPrinterService {
public:
    QStringList Titles;
    FakePrinter* Active = nullptr;
    TPointF DialogResult{0, 0};
    TPointF DialogInput{0, 0};
    bool Confirm = false;
    QStringList Printers() const override { return Titles; }
    IPrinterDevice* ActivePrinter() override { return Active; }
    bool ExecPageSetupDialog(TPointF& s) override
    {
        // The incoming size is recorded before a confirmed dialog overwrites it; a cancelled
        // dialog leaves it as it was.
        DialogInput = s;
        if (Confirm)
            s = DialogResult;
        return Confirm;
    }
};

class PrinterMetricsTest : public ::testing::Test {
protected:
    // The service, the log sink and the paper records outlive a single test, so each test starts
    // by replacing or resetting them.
    void SetUp() override
    {
        auto s = std::make_unique<FakeService>();
        // The raw pointer is taken before the move, which leaves s empty; the tests steer the fake
        // through it.
        Service = s.get();
        SetPrinterService(std::move(s));
        ResetPaperSizes();
        SetPrinterLogSink([this](const QString& l) { Log << l; });
        // A4 at 600 x 300 dpi with 4 mm unprintable edges (rounded to whole device pixels).
        Printer.Caps = {{TDeviceCap::LogPixelsX, 600},     {TDeviceCap::LogPixelsY, 300},
                        {TDeviceCap::PhysicalWidth, 4960}, {TDeviceCap::PhysicalHeight, 3508},
                        {TDeviceCap::HorzRes, 4770},       {TDeviceCap::VertRes, 3413},
                        {TDeviceCap::PhysicalOffsetX, 95}, {TDeviceCap::PhysicalOffsetY, 47}};
    }
    // The sink captures this and the service may point at Printer, so both are replaced while the
    // fixture still exists.
    void TearDown() override
    {
        SetPrinterService(nullptr);
        SetPrinterLogSink({});
        ResetPaperSizes();
    }
    // Without this call the service lists no printers and has no active one. The fake's name is
    // the second title, hence index 1 in the metrics test.
    void Install()
    {
        Service->Titles = {"PDF writer", "Office Laser"};
        Service->Active = &Printer;
    }

    FakeService* Service = nullptr;
    FakePrinter Printer;
    QStringList Log;
};

} // namespace

TEST_F(PrinterMetricsTest, NoPrinterAnswersFalseEverywhere)
{
    TPrintMetrics m;
    // Set beforehand so that the failing call has to clear it.
    m.Valid = true;
    EXPECT_FALSE(HasActivePrinter());
    EXPECT_FALSE(GetPrintMetrics(m));
    EXPECT_FALSE(m.Valid); // cleared
    EXPECT_EQ(GetActivePrinterIndex(), -1);
    float w = 1, h = 1;
    EXPECT_FALSE(GetCurrPrinterSizeNew(w, h));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    AutoSetPrinterSizeNew();
    EXPECT_FALSE(PrinterPaperSize().Enabled);
    EXPECT_TRUE(Log.contains("Unable to build PrintMetrics"));
    // A listed printer without an active one is no printer either.
    Service->Titles = {"Office Laser"};
    EXPECT_FALSE(HasActivePrinter());
}

TEST_F(PrinterMetricsTest, MetricsFromTheDeviceCapabilities)
{
    Install();
    TPrintMetrics m;
    ASSERT_TRUE(GetPrintMetrics(m));
    EXPECT_TRUE(m.Valid);
    EXPECT_EQ(m.PrinterName, "Office Laser");
    // Tolerance 1e-3 mm: single-precision products of the pixel counts.
    EXPECT_NEAR(m.PaperWidthMM, 4960 * 25.4 / 600, 1e-3);
    // 3508 px at 300 dpi is about 297 mm; the horizontal 600 dpi would give half of that.
    EXPECT_NEAR(m.PaperHeightMM, 3508 * 25.4 / 300, 1e-3); // from the vertical resolution
    EXPECT_EQ(m.DPI, TPointF(600, 300));
    // The page width the device reports, not HorzRes, which is 4770.
    EXPECT_EQ(m.PagePixelWidth, 4760);
    EXPECT_NEAR(m.InnerRectMM.Left, 95 * 25.4 / 600, 1e-4);
    EXPECT_NEAR(m.InnerRectMM.Top, 47 * 25.4 / 300, 1e-4);
    EXPECT_NEAR(m.InnerRectMM.Width(), 4770 * 25.4 / 600, 1e-3);
    // What remains right of the printable area: 4960 - 95 - 4770 = 65 px, about 2.75 mm.
    EXPECT_NEAR(m.RightMarginMM(), (4960 - 95 - 4770) * 25.4 / 600, 1e-3);
    EXPECT_EQ(GetActivePrinterIndex(), 1);
}

TEST_F(PrinterMetricsTest, MissingResolutionOrSizeFails)
{
    Install();
    // Each fault is undone before the next is set, so every failure below has a single cause.
    Printer.Caps[TDeviceCap::LogPixelsY] = 0;
    TPrintMetrics m;
    EXPECT_FALSE(GetPrintMetrics(m));
    // Both axes read -1 although only the vertical resolution is missing.
    EXPECT_EQ(m.DPI, TPointF(-1, -1));
    Printer.Caps[TDeviceCap::LogPixelsY] = 300;
    Printer.Caps[TDeviceCap::VertRes] = 0;
    EXPECT_FALSE(GetPrintMetrics(m));
    Printer.Caps[TDeviceCap::VertRes] = 3413;
    Printer.Device = false;
    EXPECT_FALSE(GetPrintMetrics(m));
    Printer.Device = true;
    Printer.Throw = true;
    EXPECT_FALSE(GetPrintMetrics(m));
    float w, h;
    EXPECT_FALSE(GetCurrPrinterSizeNew(w, h));
    EXPECT_TRUE(Log.contains("EXCEPTION - GetCurrPrinterSizeNew"));
}

TEST_F(PrinterMetricsTest, PrinterPageSizeNeedsAtLeast50Millimetres)
{
    Install();
    float w = 0, h = 0;
    EXPECT_TRUE(GetCurrPrinterSizeNew(w, h));
    // A paper 40 mm high: measured, but refused.
    Printer.Caps[TDeviceCap::PhysicalHeight] = 472; // 40 mm at 300 dpi
    // 472 * 25.4 / 300 is about 39.96 mm, under the 50 mm minimum, while the width is still about
    // 210 mm.
    EXPECT_FALSE(GetCurrPrinterSizeNew(w, h));
    // The measured height is handed out even though the call returns false.
    EXPECT_NEAR(h, 39.96, 0.01);
    int32_t dx, dy;
    float ox, oy;
    // The lower-level measurement has no minimum size, so the same short paper succeeds here.
    EXPECT_TRUE(GetPrinterPageMM(&Printer, dx, dy, w, h, ox, oy));
    EXPECT_EQ(dx, 600);
    EXPECT_EQ(dy, 300);
    EXPECT_FALSE(GetPrinterPageMM(nullptr, dx, dy, w, h, ox, oy));
}

TEST_F(PrinterMetricsTest, AutoSetFillsThePrinterRecordAndLogs)
{
    Install();
    AutoSetPrinterSize();
    const TPaperSize& p = PrinterPaperSize();
    EXPECT_TRUE(p.Enabled);
    EXPECT_FALSE(p.IsMat);
    EXPECT_NEAR(p.PageWidthMM, 209.97, 0.01);
    EXPECT_NEAR(p.Margins.Left, 4.02, 0.01);
    EXPECT_NEAR(p.Margins.Right, (4960 - 95 - 4770) * 25.4 / 600, 1e-3);
    // An assert, not an expect, because the lines below index the first three entries.
    ASSERT_GE(Log.size(), 3);
    // The entries come in the order of the work: heading, metrics read, record filled.
    EXPECT_EQ(Log[0], "AutoSetPrinterSizeNew - - - - - - - - - - - - - - - - - - - - - - - -\r\n");
    EXPECT_TRUE(Log[1].startsWith("TPrintMetrics:\r\nValid = True\r\nPrinterName = Office Laser\r\n"));
    EXPECT_TRUE(Log[2].startsWith("CurrentPrinterSize:Enabled = True\r\nIsMat = False\r\n"));
}

TEST_F(PrinterMetricsTest, CurrentPaperFallsBackToTheDefaultRecord)
{
    // The accessor returns a reference to the shared record, so assigning to it changes what later
    // calls see. IsMat then marks this record, showing which one GetCurrPaperSize returned.
    DefaultPaperSize() = MakePaperSize(304.8f, 381, true);
    DefaultPaperSize().IsMat = true;
    UserPaperSize() = MakePaperSize(0, 297, true); // enabled but without a width
    EXPECT_FALSE(IsCurrPaperSizeValid());
    EXPECT_TRUE(GetCurrPaperSize().IsMat);
    UserPaperSize().PageWidthMM = 210;
    EXPECT_TRUE(IsCurrPaperSizeValid());
    EXPECT_EQ(GetCurrPaperSize().Size(), TPointF(210, 297));
    TPaperSize a4 = MakePaperSize(210, 297, false);
    a4.Margins = TRectF(5, 6, 7, 8);
    // Margins are distances from each edge: right is 210 - 7 = 203, bottom is 297 - 8 = 289.
    EXPECT_EQ(a4.PrintableRect(), TRectF(5, 6, 203, 289));
    // The size is good, but a record that is not enabled does not count as valid.
    EXPECT_FALSE(a4.Valid());
}

TEST_F(PrinterMetricsTest, PageSetupDialogWorksInHundredthsOfAMillimetre)
{
    TPointF size(210, 297);
    EXPECT_FALSE(ExecPageSetupDialog(size));
    // Millimetres times 100 on the way in: 210 becomes 21000.
    EXPECT_EQ(Service->DialogInput, TPointF(21000, 29700));
    EXPECT_EQ(size, TPointF(210, 297));
    Service->Confirm = true;
    // Divided by 100 on the way back: 21590 becomes 215.9 mm.
    Service->DialogResult = TPointF(21590, 27940);
    EXPECT_TRUE(ExecPageSetupDialog(size));
    EXPECT_NEAR(size.X, 215.9, 1e-4);
    EXPECT_NEAR(size.Y, 279.4, 1e-4);
}

TEST_F(PrinterMetricsTest, RecordDumpsOneLinePerField)
{
    TPaperSize p = MakePaperSize(210, 297, true);
    // Whole numbers print without a decimal part; 4.5 shows that a fraction is kept.
    p.Margins = TRectF(1, 2, 3, 4.5f);
    EXPECT_EQ(PaperSizeToText(p), "Enabled = True\r\nIsMat = False\r\nPageWidthMM = 210\r\nPageHeightMM = 297\r\n"
                                  "Margins = [Left = 1, Top = 2, Right = 3, Bottom = 4.5]\r\n");
}
