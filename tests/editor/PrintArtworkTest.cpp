// Printing a registration-mark job and its cut preview, through a fake printer (every failure the
// printer can cause) and once through QPrinter's PDF output read back by real PDF readers.
#include "EditingFrameFixtures.h"
#include "support/Installed.h"
#include "OutputFixtures.h"
#include "document/GroupShape.h"
#include "editor/job/PrintJob.h"
#include "editor/job/CutJob.h"
#include "foundation/text/TransText.h"
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <map>

using namespace corvane::test;

namespace {

constexpr uint32_t PrintArtworkRed = 0xFFFF0000;
constexpr uint32_t Blade = 0xFF0080FF; // the preview's colour of job tool 2

const QString NoPrinter =
    QStringLiteral("(__No Printers found!\\n\\nPlease ensure you have a printer installed on your computer!__)");
const QString BadResolution = QStringLiteral("(__Invalid printer resolution!__)");
const QString TooLarge = QStringLiteral("(__Paper Size / Print Resolution too large!__)");
const QString TooSmall =
    QStringLiteral("(__The current paper size set for the printer is too small to fit this job!__)");
const QString NotOnPage = QStringLiteral("(__The job is not positioned fully on the page!__)");
const QString PrintFailed = QStringLiteral("(__Unable to print the job!__)");

class FakePrinter;

// A document drawn into a picture of the printable area.
class FakeJob : public IPrintJob {
public:
    FakeJob(FakePrinter& printer, QSize size);
    QPainter* Canvas() override { return &FPainter; }
    bool EndDoc() override;

private:
    FakePrinter& FPrinter;
    QImage FImage;
    QPainter FPainter;
};

// A printer at 300 dpi on 148 x 210 mm paper with 5 mm (59 dots) unprintable edges.
class FakePrinter : public IPrinterDevice {
public:
    std::map<TDeviceCap, int32_t> Caps = {{TDeviceCap::LogPixelsX, 300},     {TDeviceCap::LogPixelsY, 300},
                                          {TDeviceCap::PhysicalWidth, 1748}, {TDeviceCap::PhysicalHeight, 2480},
                                          {TDeviceCap::HorzRes, 1630},       {TDeviceCap::VertRes, 2362},
                                          {TDeviceCap::PhysicalOffsetX, 59}, {TDeviceCap::PhysicalOffsetY, 59}};
    int32_t Width = 1630, Height = 2362;
    std::vector<int32_t> Selected;         // resolutions asked for
    std::function<void(int32_t)> OnSelect; // what selecting does to the device
    QStringList Titles;                    // documents begun
    bool CanBegin = true;
    bool Accept = true;
    QImage Printed; // the last ended document

    bool IsDevicePrinter() const override { return true; }
    int32_t DeviceCaps(TDeviceCap cap) const override
    {
        const auto it = Caps.find(cap);
        return it == Caps.end() ? 0 : it->second;
    }
    QString DeviceName() const override { return QStringLiteral("Fake"); }
    int32_t PageWidth() const override { return Width; }
    int32_t PageHeight() const override { return Height; }
    bool SelectDPI(int32_t x, int32_t y) override
    {
        EXPECT_EQ(x, y);
        Selected.push_back(x);
        if (OnSelect)
            OnSelect(x);
        return true;
    }
    std::unique_ptr<IPrintJob> BeginDoc(const QString& Title) override
    {
        Titles << Title;
        if (!CanBegin)
            return nullptr;
        return std::make_unique<FakeJob>(*this, QSize(Width, Height));
    }
};

FakeJob::FakeJob(FakePrinter& printer, QSize size)
    : FPrinter(printer), FImage(size, QImage::Format_ARGB32_Premultiplied)
{
    FImage.fill(Qt::transparent);
    FPainter.begin(&FImage);
}

bool FakeJob::EndDoc()
{
    FPainter.end();
    FPrinter.Printed = FImage;
    return FPrinter.Accept;
}

class FakeService : public IPrinterService {
public:
    explicit FakeService(FakePrinter* p) : FPrinter(p) {}
    bool Installed = true;
    QStringList Printers() const override { return Installed ? QStringList{"Fake"} : QStringList(); }
    IPrinterDevice* ActivePrinter() override { return Installed ? FPrinter : nullptr; }
    bool ExecPageSetupDialog(TPointF&) override { return false; }

private:
    FakePrinter* FPrinter;
};

} // namespace

class PrintArtworkTest : public EditingFrameTest {
protected:
    void SetUp() override
    {
        EditingFrameTest::SetUp();
        auto s = std::make_unique<FakeService>(&Printer);
        Service = s.get();
        SetPrinterService(std::move(s));
    }
    void TearDown() override
    {
        Frame->CutJob().RestoreShapes();
        GlobalDocEditor()->SetIsCutMode(false);
        SetPrinterService(nullptr);
        EditingFrameTest::TearDown();
    }
    // A print-and-cut job of one red 30 mm square at (30, 30) mm on an A4 page, its print cell active.
    // With Second, a 10 mm square at (100, 30) mm as well, so the job is not symmetric.
    void EnterArmsJob(bool Second = false)
    {
        UserPaperSize().Enabled = true;
        auto s = MakeRectShape(30, 30, 60, 60, PrintArtworkRed);
        s->SetToolNo(4);
        AddShape(std::move(s));
        if (Second) {
            auto t = MakeRectShape(100, 30, 110, 40, PrintArtworkRed);
            t->SetToolNo(4);
            AddShape(std::move(t));
        }
        GlobalDocEditor()->SetIsCutMode(true);
        Frame->CutJob().BackupShapes();
        Frame->CutJob().MoveToMatOrigin(true);
        ASSERT_TRUE(Frame->IsArmsJob());
        ASSERT_EQ(Frame->CutJob().ActiveCellIndex(), 0);
        // The group holds the square with room for the marks around it; the checks take the group.
        Job = ShapeAt(*Frame->ShapeList(), 0)->JobBounds();
        ASSERT_LE(Job.Min.X, 30);
        ASSERT_GE(Job.Max.X, 60);
    }
    bool PrintCellDone() const { return Frame->CutJob().Cells().at(0).HasCut; }
    // The single message shown, translated; empty when none or several were shown.
    QString OnlyMessage() const { return Dialogs->Messages.size() == 1 ? Dialogs->Messages[0].Msg : QString(); }
    // Runs the preview and returns the picture its window showed (null when none opened).
    QImage Preview()
    {
        QImage shown;
        Dialogs->PushFormHandler([&](QDialog& d) {
            EXPECT_EQ(d.size(), QSize(800, 800));
            if (auto* image = d.findChild<QLabel*>(QStringLiteral("Image1")))
                shown = image->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
            return mrOk;
        });
        Frame->Print().PreviewPrintAndCutClick();
        return shown;
    }

    FakePrinter Printer;
    FakeService* Service = nullptr;
    TBounds2D Job = InvalidBounds;
};

// Printable-area pixel of a job millimetre at 300 dpi: the page's unprintable 59 dots come off.
static int Dot(float mm) { return int(mm * 300 / 25.4f) - 59; }

TEST_F(PrintArtworkTest, JobPrintsAtItsPlaceOnThePageUnderItsTitleAndMarksThePrintCell)
{
    EnterArmsJob();
    EXPECT_TRUE(Frame->CommandTables().HasActionHandler(PropID("AID_SendToPrint")));
    EXPECT_FALSE(PrintCellDone());
    Frame->Print().PrintArtwork();
    EXPECT_TRUE(Dialogs->Messages.empty()) << OnlyMessage().toStdString();
    EXPECT_EQ(Printer.Titles, QStringList{QStringLiteral("KVR Print and Cut job")});
    ASSERT_EQ(Printer.Printed.size(), QSize(1630, 2362));
    const QImage& p = Printer.Printed;
    EXPECT_TRUE(PixelNear(p, Dot(45), Dot(45), PrintArtworkRed, 0));
    // Edges within a dot: the square starts at 30 mm (295.3 dots on the printable area).
    EXPECT_TRUE(PixelNear(p, Dot(30) - 2, Dot(45), 0xFFFFFFFF, 0));
    EXPECT_TRUE(PixelNear(p, Dot(30) + 2, Dot(45), PrintArtworkRed, 0));
    EXPECT_TRUE(PixelNear(p, Dot(60) + 2, Dot(60) + 2, 0xFFFFFFFF, 0));
    EXPECT_TRUE(PrintCellDone());
}

TEST_F(PrintArtworkTest, ZeroResolutionIsRetriedAt300AndThen600BeforeItIsRefused)
{
    EnterArmsJob();
    Printer.Caps[TDeviceCap::LogPixelsX] = 0;
    Printer.Caps[TDeviceCap::LogPixelsY] = 0;
    Frame->Print().PrintArtwork();
    EXPECT_EQ(Printer.Selected, (std::vector<int32_t>{300, 600}));
    EXPECT_EQ(OnlyMessage(), TransStr(BadResolution));
    EXPECT_EQ(Dialogs->Messages[0].DlgType, mtWarning);
    EXPECT_TRUE(Printer.Titles.isEmpty());
    EXPECT_FALSE(PrintCellDone());

    // A printer that takes the forced 300 dpi prints.
    Dialogs->Messages.clear();
    Printer.Selected.clear();
    Printer.OnSelect = [this](int32_t dpi) {
        if (dpi == 300)
            Printer.Caps[TDeviceCap::LogPixelsX] = Printer.Caps[TDeviceCap::LogPixelsY] = 300;
    };
    Frame->Print().PrintArtwork();
    EXPECT_EQ(Printer.Selected, (std::vector<int32_t>{300}));
    EXPECT_TRUE(Dialogs->Messages.empty());
    EXPECT_EQ(Printer.Titles.size(), 1);
    EXPECT_TRUE(PrintCellDone());
}

TEST_F(PrintArtworkTest, EachPrinterProblemIsShownAndNothingIsPrinted)
{
    EnterArmsJob();
    const struct {
        const char* Case;
        std::function<void(FakePrinter&, FakeService&)> Set;
        QString Key;
    } rows[] = {
        {"no printer", [](FakePrinter&, FakeService& s) { s.Installed = false; }, NoPrinter},
        // 700 mm is 8268 dots at 300 dpi.
        {"paper 700 mm wide", [](FakePrinter& p, FakeService&) { p.Caps[TDeviceCap::PhysicalWidth] = 8268; }, TooLarge},
        {"printable area 16.9 mm wide", [](FakePrinter& p, FakeService&) { p.Width = 200; }, TooSmall},
        // The printable area starts at 40 mm, right of the job's left edge.
        {"job left of the printable area",
         [](FakePrinter& p, FakeService&) {
             p.Caps[TDeviceCap::PhysicalOffsetX] = 472;
             p.Caps[TDeviceCap::HorzRes] = 1200;
         },
         NotOnPage},
    };
    for (const auto& r : rows) {
        FakePrinter fresh;
        Printer.Caps = fresh.Caps;
        Printer.Width = fresh.Width;
        Service->Installed = true;
        r.Set(Printer, *Service);
        Dialogs->Messages.clear();
        Frame->Print().PrintArtwork();
        EXPECT_EQ(OnlyMessage(), TransStr(r.Key)) << r.Case;
        EXPECT_TRUE(Printer.Titles.isEmpty()) << r.Case;
        EXPECT_FALSE(PrintCellDone()) << r.Case;
        // The preview checks the same and opens no window.
        Dialogs->Messages.clear();
        EXPECT_TRUE(Preview().isNull()) << r.Case;
        EXPECT_EQ(OnlyMessage(), TransStr(r.Key)) << r.Case;
    }
    EXPECT_EQ(Dialogs->FormsShown, 0);
}

TEST_F(PrintArtworkTest, PrinterThatRefusesTheDocumentLeavesTheCellUnprinted)
{
    EnterArmsJob();
    for (const bool begins : {false, true}) {
        Printer.CanBegin = begins;
        Printer.Accept = false;
        Dialogs->Messages.clear();
        Frame->Print().PrintArtwork();
        EXPECT_EQ(OnlyMessage(), TransStr(PrintFailed)) << begins;
        EXPECT_FALSE(PrintCellDone()) << begins;
    }
}

TEST_F(PrintArtworkTest, NothingHappensOutsideARegistrationMarkJob)
{
    AddShape(MakeRectShape(30, 30, 60, 60, PrintArtworkRed));
    Frame->Print().PrintArtwork();
    EXPECT_TRUE(Preview().isNull());
    GlobalDocEditor()->SetIsCutMode(true);
    Frame->CutJob().BackupShapes();
    Frame->CutJob().MoveToMatOrigin(false); // an ordinary cut job
    Frame->Print().PrintArtwork();
    EXPECT_TRUE(Preview().isNull());
    EXPECT_TRUE(Dialogs->Messages.empty());
    EXPECT_EQ(Dialogs->FormsShown, 0);
    EXPECT_TRUE(Printer.Titles.isEmpty());
}

// --- Cut preview --------------------------------------------------------------------------------------

TEST_F(PrintArtworkTest, PreviewShowsTheVeiledPrintWithTheCutPathInItsToolColour)
{
    EnterArmsJob(true);
    const QImage img = Preview();
    ASSERT_EQ(img.size(), QSize(1630, 2362));
    EXPECT_TRUE(Dialogs->Messages.empty());
    // The red print under 75 % white: (255, 192, 192); fuzz 2 for the blend's rounding.
    EXPECT_TRUE(PixelNear(img, Dot(45), Dot(45), 0xFFFFC0C0, 2));
    EXPECT_TRUE(PixelNear(img, Dot(20), Dot(20), 0xFFFFFFFF, 2));
    EXPECT_GT(CountNear(img, Blade, 100), 4 * 300); // the big square's four sides of 354 dots
    // The one-dot blade line is antialiased over two dots: a dot counts as on it when its blue
    // exceeds its red by more than 80 (white, the veiled red and grey marks never do).
    auto bluish = [&](float xmm, float ymm) {
        int n = 0;
        for (int x = Dot(xmm) - 3; x <= Dot(xmm) + 3; ++x) {
            const QColor c = img.pixelColor(x, Dot(ymm));
            n += c.blue() > c.red() + 80 ? 1 : 0;
        }
        return n;
    };
    EXPECT_GE(bluish(30, 45), 1); // the big square's left edge
    EXPECT_EQ(bluish(45, 45), 0);
    // The small square's left edge stands at 100 mm from 30 to 40 mm, not mirrored in the job.
    EXPECT_GE(bluish(100, 35), 1);
    EXPECT_EQ(bluish(100, 55), 0);
    EXPECT_FALSE(PrintCellDone()); // a preview never prints
    EXPECT_TRUE(Printer.Titles.isEmpty());
}

TEST_F(PrintArtworkTest, PreviewButtonOpensThePreview)
{
    EnterArmsJob();
    auto* button = qobject_cast<QPushButton*>(Frame->CutJob().PreviewButton());
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isHidden()); // shown for the print cell
    Dialogs->PushFormHandler([](QDialog&) { return mrOk; });
    button->click();
    EXPECT_EQ(Dialogs->FormsShown, 1);
}

TEST_F(PrintArtworkTest, PreviewRetriesAZeroResolutionLikeThePrint)
{
    EnterArmsJob();
    Printer.Caps[TDeviceCap::LogPixelsX] = 0;
    EXPECT_TRUE(Preview().isNull());
    EXPECT_EQ(Printer.Selected, (std::vector<int32_t>{300, 600}));
    EXPECT_EQ(OnlyMessage(), TransStr(BadResolution));
}

TEST(PrintPreviewColours, CutPathColourFollowsTheJobTool)
{
    const struct {
        int32_t Tool;
        uint32_t Col;
    } rows[] = {{0, 0xFF800000}, {1, 0xFFD0D000}, {2, 0xFF0080FF}, {3, 0xFF008000}, {7, 0xFFFF0000}, {-1, 0xFFFF0000}};
    for (const auto& r : rows)
        EXPECT_EQ(TPrintJob::PreviewToolColor(r.Tool), r.Col) << r.Tool;
}

// --- A real print ---------------------------------------------------------------------------------------

TEST_F(PrintArtworkTest, PrintToPdfReadsBackWithTheTitleAndTheJobInPlace)
{
    const QString file = Path("print.pdf");
    // 148 x 210 mm paper with 5 mm edges; the job's millimetres are the paper's.
    SetPrinterService(CreatePdfPrinterService(file, 148, 210, 5));
    Service = nullptr;
    EnterArmsJob();
    Frame->Print().PrintArtwork();
    EXPECT_TRUE(Dialogs->Messages.empty()) << OnlyMessage().toStdString();
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_TRUE(PrintCellDone());
    if (!HaveQpdf() || !HavePoppler())
        CORVANE_NOT_INSTALLED("qpdf or poppler-utils not installed");
    EXPECT_TRUE(QpdfCheck(file));
    QString info, errors;
    ASSERT_TRUE(RunPdfInfo(file, &info, &errors)) << errors.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+KVR Print and Cut job"))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Pages:           1"))) << info.toStdString();
    const QImage page = RenderPdf(file, 127, &errors); // 5 pixels per millimetre
    ASSERT_FALSE(page.isNull()) << errors.toStdString();
    EXPECT_NEAR(page.width(), 740, 1);
    // The square from 30 to 60 mm: probes 2 mm inside and outside its edges (fuzz 8: resampling).
    EXPECT_TRUE(PixelNear(page, 225, 225, PrintArtworkRed, 8));
    EXPECT_TRUE(PixelNear(page, 160, 225, PrintArtworkRed, 8));
    EXPECT_TRUE(PixelNear(page, 140, 225, 0xFFFFFFFF, 8));
    EXPECT_TRUE(PixelNear(page, 310, 225, 0xFFFFFFFF, 8));
}
