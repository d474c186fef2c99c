/*
 * Reaches the printer through a replaceable service and turns its device pixels into millimetres
 * for the paper records. PrinterService builds the Qt service on first use; that service makes a
 * device on demand, and the device wraps one QPrinter and starts print jobs on it. The metric
 * functions ask the active device for its capabilities, and AutoSetPrinterSizeNew stores the
 * result in the printer record. Service, records and log sink are process-wide statics. Replacing
 * the service or the active printer destroys the old device, so no job or device pointer may be
 * kept across such a change.
 */
#include "render/canvas/PrinterMetrics.h"
#include "foundation/base/LogClass.h"
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

// A document on a QPrinter; the painter is active between a successful Begin and EndDoc.
class TQtPrintJob : public IPrintJob {
public:
    explicit TQtPrintJob(QPrinter& printer) : FPrinter(printer) {}
    // After a successful EndDoc the painter is already inactive, so this ends only a job that was
    // dropped halfway.
    ~TQtPrintJob() override
    {
        if (FPainter.isActive())
            FPainter.end();
    }
    bool Begin(const QString& title)
    {
        // The name has to be on the printer before begin, which opens the document.
        FPrinter.setDocName(title);
        return FPainter.begin(&FPrinter);
    }
    QPainter* Canvas() override { return &FPainter; }
    bool EndDoc() override
    {
        // A second call, or a call on a job that never began, reports false instead of ending the
        // painter again.
        if (!FPainter.isActive())
            return false;
        const bool ended = FPainter.end();
        // The printer state is read after end, because an error or abort can show up only while
        // the document is being closed.
        return ended && FPrinter.printerState() != QPrinter::Error && FPrinter.printerState() != QPrinter::Aborted;
    }

private:
    QPrinter& FPrinter;
    QPainter FPainter;
};

// The active printer through QtPrintSupport: the default printer, else the first one; or a PDF file.
class TQtPrinterDevice : public IPrinterDevice {
public:
    explicit TQtPrinterDevice(const QPrinterInfo& info) : FPrinter(info, QPrinter::HighResolution) {}
    // The layout's margins become the unprintable border: pageRect leaves them out, so DeviceCaps
    // reports them as the physical offsets.
    TQtPrinterDevice(const QString& pdfFile, const QPageLayout& layout) : FPrinter(QPrinter::HighResolution)
    {
        FPrinter.setOutputFormat(QPrinter::PdfFormat);
        FPrinter.setOutputFileName(pdfFile);
        FPrinter.setPageLayout(layout);
    }
    bool IsDevicePrinter() const override
    {
        // A PDF printer counts only once it has a file name, since without one it has nowhere to
        // write.
        if (!FPrinter.isValid())
            return false;
        return FPrinter.outputFormat() == QPrinter::NativeFormat ||
               (FPrinter.outputFormat() == QPrinter::PdfFormat && !FPrinter.outputFileName().isEmpty());
    }
    bool SelectDPI(int32_t DPIX, int32_t DPIY) override
    {
        // A printer device has one resolution for both axes.
        if (DPIX <= 0 || DPIX != DPIY)
            return false;
        // The value is read back because a driver may settle on another resolution. Select it
        // before BeginDoc, and ask DeviceCaps again afterwards: its pixel values scale with the
        // resolution, so 210 mm is about 4961 pixels at 600 dpi and 9921 at 1200.
        FPrinter.setResolution(DPIX);
        return FPrinter.resolution() == DPIX;
    }
    std::unique_ptr<IPrintJob> BeginDoc(const QString& Title) override
    {
        // When the painter cannot begin, the job is destroyed here and the caller gets null.
        auto job = std::make_unique<TQtPrintJob>(FPrinter);
        if (!job->Begin(Title))
            return nullptr;
        return job;
    }
    int32_t DeviceCaps(TDeviceCap cap) const override
    {
        // Both rectangles are in pixels at the current resolution. The offsets are the distance
        // from the paper's edge to the printable area, so a 5 mm margin at 600 dpi comes out as
        // about 118.
        const QRectF paper = FPrinter.paperRect(QPrinter::DevicePixel);
        const QRectF page = FPrinter.pageRect(QPrinter::DevicePixel);
        switch (cap) {
        case TDeviceCap::LogPixelsX:
        case TDeviceCap::LogPixelsY: return FPrinter.resolution();
        case TDeviceCap::HorzRes: return int32_t(qRound(page.width()));
        case TDeviceCap::VertRes: return int32_t(qRound(page.height()));
        case TDeviceCap::PhysicalWidth: return int32_t(qRound(paper.width()));
        case TDeviceCap::PhysicalHeight: return int32_t(qRound(paper.height()));
        case TDeviceCap::PhysicalOffsetX: return int32_t(qRound(page.left() - paper.left()));
        case TDeviceCap::PhysicalOffsetY: return int32_t(qRound(page.top() - paper.top()));
        }
        return 0;
    }
    QString DeviceName() const override { return FPrinter.printerName(); }
    int32_t PageWidth() const override { return FPrinter.width(); }
    int32_t PageHeight() const override { return FPrinter.height(); }
    QPrinter& Printer() { return FPrinter; }

private:
    QPrinter FPrinter;
};

class TQtPrinterService : public IPrinterService {
public:
    QStringList Printers() const override { return QPrinterInfo::availablePrinterNames(); }
    IPrinterDevice* ActivePrinter() override
    {
        // The device is kept once made, so a later change of the system's default printer is not
        // followed. Finding no printer is not remembered: the next call looks again. The service
        // owns the returned pointer.
        if (!FDevice) {
            QPrinterInfo info = QPrinterInfo::defaultPrinter();
            if (info.isNull()) {
                const QList<QPrinterInfo> all = QPrinterInfo::availablePrinters();
                if (all.isEmpty())
                    return nullptr;
                info = all.first();
            }
            FDevice = std::make_unique<TQtPrinterDevice>(info);
        }
        return FDevice.get();
    }
    bool ExecPageSetupDialog(TPointF& SizeHundredthsMM) override
    {
        // The cast holds because this service stores no other device type. With no printer at all,
        // the dialog still runs on a local QPrinter.
        auto* device = static_cast<TQtPrinterDevice*>(ActivePrinter());
        QPrinter fallback;
        QPrinter& printer = device ? device->Printer() : fallback;
        const QPageSize size(QSizeF(SizeHundredthsMM.X / 100.0, SizeHundredthsMM.Y / 100.0), QPageSize::Millimeter);
        // Hundredths become millimetres, so 21000 x 29700 is set as 210 x 297. The layout goes on
        // the active device's own QPrinter, so it also shapes that device's later capabilities and
        // documents.
        printer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        QPageSetupDialog dlg(&printer);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        // fullRect includes the margins and follows the orientation, so choosing landscape returns
        // width and height swapped.
        const QSizeF mm = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
        SizeHundredthsMM = TPointF(float(mm.width() * 100), float(mm.height() * 100));
        return true;
    }
    bool SetActivePrinter(int32_t Index) override
    {
        // The index refers to the list as it is now, and the printer is then looked up by name. If
        // it has gone in the meantime, the current device stays active.
        const QStringList names = Printers();
        if (Index < 0 || Index >= names.size())
            return false;
        const QPrinterInfo info = QPrinterInfo::printerInfo(names[Index]);
        if (info.isNull())
            return false;
        FDevice = std::make_unique<TQtPrinterDevice>(info);
        return true;
    }
    bool ExecPrinterSetupDialog() override
    {
        auto* device = static_cast<TQtPrinterDevice*>(ActivePrinter());
        if (!device)
            return false;
        // The dialog works on the device's own QPrinter, so choosing another printer changes this
        // device in place and pointers to it stay good.
        QPrintDialog dlg(&device->Printer());
        return dlg.exec() == QDialog::Accepted;
    }

private:
    std::unique_ptr<TQtPrinterDevice> FDevice;
};

// One PDF file as the only printer.
class TPdfPrinterService : public IPrinterService {
public:
    TPdfPrinterService(const QString& fileName, const QPageLayout& layout) : FDevice(fileName, layout) {}
    QStringList Printers() const override { return {QStringLiteral("PDF")}; }
    IPrinterDevice* ActivePrinter() override { return &FDevice; }
    bool ExecPageSetupDialog(TPointF&) override { return false; }

private:
    TQtPrinterDevice FDevice;
};

std::unique_ptr<IPrinterService>& ServiceSlot()
{
    // A null slot means that no service has been made yet or that it was reset; PrinterService
    // fills it on the next call.
    static std::unique_ptr<IPrinterService> service;
    return service;
}

struct TPaperRecords {
    TPaperSize Default, User, Printer;
};

TPaperRecords& Papers()
{
    static TPaperRecords p;
    return p;
}

std::function<void(const QString&)>& LogSink()
{
    static std::function<void(const QString&)> sink;
    return sink;
}

void PrintLog(const QString& text)
{
    if (LogSink())
        LogSink()(text);
    else
        LogMsg(text);
}

template <class T>
QString RecordLines(const T& r)
{
    QString text;
    for (const QString& l : RecordDumper().RecordToStrings(r, false))
        text += l + QStringLiteral("\r\n");
    return text;
}

// The capability, 0 when asking raises.
int32_t SafeCaps(const IPrinterDevice* p, TDeviceCap cap)
{
    // Used for the two resolution queries only: a raise there becomes 0, which GetPrintMetrics
    // reports through its DPI field, while a raise in its other queries clears the whole record.
    try {
        return p->DeviceCaps(cap);
    } catch (...) {
        return 0;
    }
}

} // namespace

TRectF TPaperSize::PrintableRect() const
{
    // Right and bottom margins are widths, so they are subtracted from the page size. A 210 x 297
    // page with margins 5, 10, 5, 10 gives (5, 10, 205, 287).
    return {Margins.Left, Margins.Top, PageWidthMM - Margins.Right, PageHeightMM - Margins.Bottom};
}

IPrinterService& PrinterService()
{
    if (!ServiceSlot())
        ServiceSlot() = std::make_unique<TQtPrinterService>();
    return *ServiceSlot();
}

void SetPrinterService(std::unique_ptr<IPrinterService> Service) { ServiceSlot() = std::move(Service); }

std::unique_ptr<IPrinterService> CreatePdfPrinterService(const QString& FileName, float WidthMM, float HeightMM,
                                                         float MarginMM)
{
    const QPageSize size(QSizeF(WidthMM, HeightMM), QPageSize::Millimeter);
    const QPageLayout layout(size, QPageLayout::Portrait, QMarginsF(MarginMM, MarginMM, MarginMM, MarginMM),
                             QPageLayout::Millimeter);
    return std::make_unique<TPdfPrinterService>(FileName, layout);
}

TPaperSize& DefaultPaperSize() { return Papers().Default; }

TPaperSize& UserPaperSize() { return Papers().User; }

TPaperSize& PrinterPaperSize() { return Papers().Printer; }

void ResetPaperSizes() { Papers() = TPaperRecords(); }

// Needs both a listed printer and a device for it; a service that raises counts as having none.
// Asking may create the device.
bool HasActivePrinter()
{
    try {
        IPrinterService& s = PrinterService();
        return !s.Printers().isEmpty() && s.ActivePrinter() != nullptr;
    } catch (...) {
        return false;
    }
}

bool GetPrintMetrics(TPrintMetrics& Metrics)
{
    // Cleared first, so a false return never leaves values of an earlier printer behind.
    Metrics = TPrintMetrics();
    if (!HasActivePrinter())
        return false;
    try {
        const IPrinterDevice* p = PrinterService().ActivePrinter();
        if (!p || !p->IsDevicePrinter())
            return false;
        const int32_t dpix = SafeCaps(p, TDeviceCap::LogPixelsX);
        const int32_t dpiy = SafeCaps(p, TDeviceCap::LogPixelsY);
        if (dpix == 0 || dpiy == 0) {
            // A DPI of -1 tells an unanswered resolution apart from the other failures, which
            // leave the field at its default.
            Metrics.DPI = TPointF(-1, -1);
            return false;
        }
        const int32_t horz = p->DeviceCaps(TDeviceCap::HorzRes);
        const int32_t vert = p->DeviceCaps(TDeviceCap::VertRes);
        const int32_t pw = p->DeviceCaps(TDeviceCap::PhysicalWidth);
        const int32_t ph = p->DeviceCaps(TDeviceCap::PhysicalHeight);
        const int32_t ox = p->DeviceCaps(TDeviceCap::PhysicalOffsetX);
        const int32_t oy = p->DeviceCaps(TDeviceCap::PhysicalOffsetY);
        // Checked before any field is filled; the offsets are not tested, as 0 is normal for a
        // borderless printer.
        if (horz < 1 || vert < 1 || pw < 1 || ph < 1)
            return false;
        Metrics.PrinterName = p->DeviceName();
        // Millimetres per pixel. At 600 dpi, 4960 pixels make 209.97 mm; an offset of 100 and a
        // printable width of 4760 put InnerRectMM from 4.23 to 205.74, which leaves a right margin
        // of 4.23.
        const float sx = float(25.4 / dpix), sy = float(25.4 / dpiy);
        Metrics.PaperWidthMM = float(pw) * sx;
        Metrics.PaperHeightMM = float(ph) * sy;
        Metrics.PagePixelWidth = p->PageWidth();
        Metrics.PagePixelHeight = p->PageHeight();
        Metrics.DPI = TPointF(float(dpix), float(dpiy));
        const float left = float(ox) * sx, top = float(oy) * sy;
        Metrics.InnerRectMM = TRectF(left, top, left + float(horz) * sx, top + float(vert) * sy);
        Metrics.Valid = true;
        return true;
    } catch (...) {
        // The raise may have come after some fields were written, so the half-filled record is
        // dropped.
        Metrics = TPrintMetrics();
        return false;
    }
}

int32_t GetActivePrinterIndex()
{
    TPrintMetrics m;
    if (!GetPrintMetrics(m) || m.PrinterName.isEmpty())
        return -1;
    // A name that is not in the list also gives -1, from indexOf.
    return int32_t(PrinterService().Printers().indexOf(m.PrinterName));
}

void RefreshPrintMetrics()
{
    TPrintMetrics m;
    GetPrintMetrics(m);
}

// Zeroes all outputs first, then converts pixels to millimetres. DeviceCaps is not guarded, so a
// raise reaches the caller. A page of 10 mm or less returns false with the outputs still filled
// in.
bool GetPrinterPageMM(const IPrinterDevice* APrinter, int32_t& DPIX, int32_t& DPIY, float& WidthMM, float& HeightMM,
                      float& OffsetXMM, float& OffsetYMM)
{
    DPIX = DPIY = 0;
    WidthMM = HeightMM = OffsetXMM = OffsetYMM = 0;
    if (!APrinter || !APrinter->IsDevicePrinter())
        return false;
    DPIX = APrinter->DeviceCaps(TDeviceCap::LogPixelsX);
    DPIY = APrinter->DeviceCaps(TDeviceCap::LogPixelsY);
    if (DPIX == 0 || DPIY == 0)
        return false;
    WidthMM = float(APrinter->DeviceCaps(TDeviceCap::PhysicalWidth) * 25.4 / DPIX);
    HeightMM = float(APrinter->DeviceCaps(TDeviceCap::PhysicalHeight) * 25.4 / DPIY);
    OffsetXMM = float(APrinter->DeviceCaps(TDeviceCap::PhysicalOffsetX) * 25.4 / DPIX);
    OffsetYMM = float(APrinter->DeviceCaps(TDeviceCap::PhysicalOffsetY) * 25.4 / DPIY);
    return WidthMM > 10 && HeightMM > 10;
}

bool GetCurrPrinterSizeNew(float& WidthMM, float& HeightMM)
{
    WidthMM = HeightMM = 0;
    if (!HasActivePrinter())
        return false;
    try {
        int32_t dx = 0, dy = 0;
        float ox = 0, oy = 0;
        const bool ok = GetPrinterPageMM(PrinterService().ActivePrinter(), dx, dy, WidthMM, HeightMM, ox, oy);
        // Stricter than GetPrinterPageMM: a 40 mm wide label passes there but returns false here,
        // with the sizes still set.
        return ok && WidthMM >= 50 && HeightMM >= 50;
    } catch (...) {
        PrintLog(QStringLiteral("EXCEPTION - GetCurrPrinterSizeNew"));
        return false;
    }
}

void AutoSetPrinterSizeNew()
{
    PrintLog(QStringLiteral("AutoSetPrinterSizeNew - - - - - - - - - - - - - - - - - - - - - - - -\r\n"));
    TPrintMetrics m;
    if (!GetPrintMetrics(m)) {
        // On failure the printer record keeps its previous contents.
        PrintLog(QStringLiteral("Unable to build PrintMetrics"));
        return;
    }
    PrintLog(QStringLiteral("TPrintMetrics:\r\n") + PrintMetricsToText(m) + QStringLiteral("\r\n"));
    TPaperSize& p = PrinterPaperSize();
    p = MakePaperSize(m.PaperWidthMM, m.PaperHeightMM, true);
    // Must follow the assignment above, which replaces the whole record and so zeroes the margins.
    // InnerRectMM holds coordinates, so right and bottom are turned into widths first.
    p.Margins = TRectF(m.InnerRectMM.Left, m.InnerRectMM.Top, m.RightMarginMM(), m.BottomMarginMM());
    PrintLog(QStringLiteral("CurrentPrinterSize:") + PaperSizeToText(p) + QStringLiteral("\r\n"));
}

void AutoSetPrinterSize() { AutoSetPrinterSizeNew(); }

bool IsCurrPaperSizeValid() { return UserPaperSize().Valid(); }

// Returns a copy, so changing it does not touch the records. The default record is handed out
// without a validity check of its own.
TPaperSize GetCurrPaperSize() { return IsCurrPaperSizeValid() ? UserPaperSize() : DefaultPaperSize(); }

TPaperSize MakePaperSize(float WidthMM, float HeightMM, bool Enabled)
{
    TPaperSize p;
    p.Enabled = Enabled;
    p.PageWidthMM = WidthMM;
    p.PageHeightMM = HeightMM;
    return p;
}

TPointF PaperSizeToPointF(float WidthMM, float HeightMM) { return {WidthMM, HeightMM}; }

bool ExecPageSetupDialog(TPointF& Size)
{
    // The service works in hundredths of a millimetre, so 297 goes in as 29700. Size is written
    // only after the dialog is confirmed.
    TPointF hundredths(Size.X * 100, Size.Y * 100);
    if (!PrinterService().ExecPageSetupDialog(hundredths))
        return false;
    Size = TPointF(hundredths.X / 100, hundredths.Y / 100);
    return true;
}

QString PaperSizeToText(const TPaperSize& R) { return RecordLines(R); }

QString PrintMetricsToText(const TPrintMetrics& R) { return RecordLines(R); }

void SetPrinterLogSink(std::function<void(const QString&)> Sink) { LogSink() = std::move(Sink); }
