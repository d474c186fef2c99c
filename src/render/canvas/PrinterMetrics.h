#pragma once
// Printer page metrics and the three process-wide paper records (default medium or mat, the
// user's page, the active printer's paper). The printer is reached through a service that tests
// replace; the real one is QtPrintSupport.
#include "foundation/hub/RecordDumper.h"
#include "platform/Types.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QPainter;

struct TPaperSize {
    bool Enabled = false;
    bool IsMat = false;
    float PageWidthMM = 0;
    float PageHeightMM = 0;
    TRectF Margins; // margin widths left, top, right, bottom (not a rectangle)

    TPointF Size() const { return {PageWidthMM, PageHeightMM}; }
    // (left margin, top margin, width - right margin, height - bottom margin).
    TRectF PrintableRect() const;
    bool Valid() const { return Enabled && PageWidthMM > 0 && PageHeightMM > 0; }
};

struct TPrintMetrics {
    bool Valid = false;
    QString PrinterName;
    float PaperWidthMM = 0;
    float PaperHeightMM = 0;
    int32_t PagePixelWidth = 0;
    int32_t PagePixelHeight = 0;
    TPointF DPI;
    TRectF InnerRectMM;

    float RightMarginMM() const { return Valid ? PaperWidthMM - InnerRectMM.Right : 0; }
    float BottomMarginMM() const { return Valid ? PaperHeightMM - InnerRectMM.Bottom : 0; }
};

template <>
struct TRecordInfo<TPaperSize> {
    static constexpr const char* Name = "TPaperSize";
    static std::vector<TRecordFieldDesc<TPaperSize>> Fields()
    {
        return {RecordField("Enabled", &TPaperSize::Enabled), RecordField("IsMat", &TPaperSize::IsMat),
                RecordField("PageWidthMM", &TPaperSize::PageWidthMM),
                RecordField("PageHeightMM", &TPaperSize::PageHeightMM), RecordField("Margins", &TPaperSize::Margins)};
    }
};

template <>
struct TRecordInfo<TPrintMetrics> {
    static constexpr const char* Name = "TPrintMetrics";
    static std::vector<TRecordFieldDesc<TPrintMetrics>> Fields()
    {
        return {RecordField("Valid", &TPrintMetrics::Valid),
                RecordField("PrinterName", &TPrintMetrics::PrinterName),
                RecordField("PaperWidthMM", &TPrintMetrics::PaperWidthMM),
                RecordField("PaperHeightMM", &TPrintMetrics::PaperHeightMM),
                RecordField("PixelWidthFMX", &TPrintMetrics::PagePixelWidth),
                RecordField("PixelHeightFMX", &TPrintMetrics::PagePixelHeight),
                RecordField("DPI", &TPrintMetrics::DPI),
                RecordField("InnerRectMM", &TPrintMetrics::InnerRectMM)};
    }
};

// Device capabilities of a printer, in device pixels (the GDI names).
enum class TDeviceCap {
    LogPixelsX,
    LogPixelsY,
    HorzRes,
    VertRes,
    PhysicalWidth,
    PhysicalHeight,
    PhysicalOffsetX,
    PhysicalOffsetY
};

// One printed document: pages are drawn on the canvas in device pixels with the origin at the
// printable area's top-left corner. A job dropped without EndDoc is ended all the same: a begun
// document cannot be withdrawn from the platform's printers.
class IPrintJob {
public:
    virtual ~IPrintJob() = default;
    virtual QPainter* Canvas() = 0;
    // Ends the document and hands it to the printer; false when the printer did not take it.
    virtual bool EndDoc() = 0;
};

class IPrinterDevice {
public:
    virtual ~IPrinterDevice() = default;
    // A device whose capabilities can be asked (a real printer).
    virtual bool IsDevicePrinter() const = 0;
    // The capability; may raise.
    virtual int32_t DeviceCaps(TDeviceCap cap) const = 0;
    virtual QString DeviceName() const = 0;
    // The printer's page width and height in its own units.
    virtual int32_t PageWidth() const = 0;
    virtual int32_t PageHeight() const = 0;
    // Asks the device for a resolution in dots per inch; false when it cannot be set.
    virtual bool SelectDPI(int32_t DPIX, int32_t DPIY)
    {
        (void)DPIX;
        (void)DPIY;
        return false;
    }
    // Starts a document of that title; null when the device will not print.
    virtual std::unique_ptr<IPrintJob> BeginDoc(const QString& Title)
    {
        (void)Title;
        return nullptr;
    }
};

class IPrinterService {
public:
    virtual ~IPrinterService() = default;
    // Titles of the installed printers.
    virtual QStringList Printers() const = 0;
    // The active printer, null when there is none; may raise.
    virtual IPrinterDevice* ActivePrinter() = 0;
    // Page setup dialog on a size in hundredths of a millimetre; true when confirmed.
    virtual bool ExecPageSetupDialog(TPointF& SizeHundredthsMM) = 0;
    // Makes the printer at Index of Printers() the active one; false when it cannot.
    virtual bool SetActivePrinter(int32_t Index)
    {
        (void)Index;
        return false;
    }
    // The printer setup dialog on the active printer (the user may choose another, which becomes
    // the active one); true when confirmed. May raise.
    virtual bool ExecPrinterSetupDialog() { return false; }
};

// The printer service in use (QtPrintSupport unless replaced).
IPrinterService& PrinterService();
// Replaces the service; null restores the QtPrintSupport one.
void SetPrinterService(std::unique_ptr<IPrinterService> Service);
// A service whose one printer writes PDF files through QPrinter: paper WidthMM x HeightMM with an
// unprintable border of MarginMM on every side, at 1200 dpi until another resolution is selected.
std::unique_ptr<IPrinterService> CreatePdfPrinterService(const QString& FileName, float WidthMM, float HeightMM,
                                                         float MarginMM);

// The process-wide paper records, all zero at start.
TPaperSize& DefaultPaperSize();
TPaperSize& UserPaperSize();
TPaperSize& PrinterPaperSize();
void ResetPaperSizes();

bool HasActivePrinter();
bool GetPrintMetrics(TPrintMetrics& Metrics);
int32_t GetActivePrinterIndex();
void RefreshPrintMetrics();
bool GetPrinterPageMM(const IPrinterDevice* APrinter, int32_t& DPIX, int32_t& DPIY, float& WidthMM, float& HeightMM,
                      float& OffsetXMM, float& OffsetYMM);
bool GetCurrPrinterSizeNew(float& WidthMM, float& HeightMM);
void AutoSetPrinterSizeNew();
void AutoSetPrinterSize();
bool IsCurrPaperSizeValid();
// The user record when valid, else the default record.
TPaperSize GetCurrPaperSize();
TPaperSize MakePaperSize(float WidthMM, float HeightMM, bool Enabled);
TPointF PaperSizeToPointF(float WidthMM, float HeightMM);
bool ExecPageSetupDialog(TPointF& Size);

// "name = value" lines, each followed by CR LF.
QString PaperSizeToText(const TPaperSize& R);
QString PrintMetricsToText(const TPrintMetrics& R);

// Where this unit's log lines go (LogMsg unless replaced; an empty function restores it).
void SetPrinterLogSink(std::function<void(const QString&)> Sink);
