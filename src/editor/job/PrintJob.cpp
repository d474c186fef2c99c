// Printing a registration-mark job and previewing its cut paths over the print. The job group is
// rendered at 300 dots per inch at its place on the printer's page (job millimetres are paper
// millimetres), so the printed marks line up with what the cutter reads later. The printer is
// distrusted: a missing printer, a zero resolution or a page that cannot take the job is reported
// and nothing is printed; a cell counts as printed only once the printer took the document.
#include "editor/job/PrintJob.h"

#include "editor/view/CommandRow.h"
#include "editor/view/EditorHost.h"

#include "document/GroupShape.h"
#include "document/ShapeBase.h"
#include "document/ShapeDocEditor.h"
#include "editor/job/CutJob.h"
#include "foundation/base/CutTool.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "foundation/base/FloatMath.h"
#include "foundation/base/LogClass.h"
#include "foundation/geometry/MatrixClass.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransText.h"
#include "foundation/ui/BusyProgress.h"
#include "foundation/ui/ModalWrappers.h"
#include "platform/gui/PathDataQt.h"
#include "render/canvas/PrinterMetrics.h"
#include "render/gl/GLGraphics.h"
#include "render/gl/PaintRecording.h"

#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScopeGuard>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

const QString TPrintJob::PrintJobTitle = QStringLiteral("KVR Print and Cut job");

struct TPrintJob::TPrintRender {
    TGroupShape* Group = nullptr; // borrowed: the working list's first shape
    TPrintMetrics PM;
    IMatrix VM;
    TGLBitmap BM;
};

namespace PrintJob {

constexpr float RenderDPI = 300;
constexpr double MaxRenderDots = 8000;

const QString NoPrinterKey =
    QStringLiteral("(__No Printers found!\\n\\nPlease ensure you have a printer installed on your computer!__)");

enum class TMetricsRead { Ok, NoPrinter, ZeroDPI };

// A printer that answers without a resolution fails the measurement with DPI (-1, -1); that is
// a resolution to force, not a missing printer.
TMetricsRead ReadMetrics(TPrintMetrics& PM)
{
    if (GetPrintMetrics(PM))
        return PM.DPI.X > 0 && PM.DPI.Y > 0 ? TMetricsRead::Ok : TMetricsRead::ZeroDPI;
    if (PM.DPI.X < 0 && PM.DPI.Y < 0 && HasActivePrinter())
        return TMetricsRead::ZeroDPI;
    return TMetricsRead::NoPrinter;
}

bool ResolutionMissing(const TPrintMetrics& PM) { return !(PM.DPI.X > 0) || !(PM.DPI.Y > 0); }

bool InsideRect(const TPointF& P, const TRectF& R)
{
    return P.X >= R.Left && P.X <= R.Right && P.Y >= R.Top && P.Y <= R.Bottom;
}

} // namespace PrintJob

void TPrintJob::ShowPrintMessage(const QString& Key)
{
    const QString text = TransStr(Key);
    LogMsg(text, true);
    ModalMessageDlg(text, mtWarning, TMsgDlgButtons(mbOK), 0);
}

uint32_t TPrintJob::PreviewToolColor(int32_t ToolID)
{
    switch (ToolID) {
    case 0: return 0xFF800000;
    case jtFold: return 0xFFD0D000;
    case jtBlade: return 0xFF0080FF;
    case jtPerf: return 0xFF008000;
    default: return 0xFFFF0000;
    }
}

bool TPrintJob::RenderArmsPrint(TPrintRender& R, bool Logged)
{
    TShapeDocEditor* ed = FHost.DocEditor();
    TRefList* list = FHost.ShapeList();
    if (!ed || !ed->IsCutMode() || !FHost.IsArmsJob() || !list || list->Count() == 0)
        return false;
    LogMsg(QStringLiteral("\r\nPrint Artwork:  - - - - - - - - - - - - - - - - - - - - - - - -"));
    FHost.ExitNodeEdit();
    auto* g = dynamic_cast<TGroupShape*>(ShapeAt(*list, 0));
    if (!g)
        return false;
    const TBounds2D jb = g->JobBounds();
    if (!BoundsValid(jb) || !BoundsNotEmpty(jb))
        return false;
    R.Group = g;
    if (Logged)
        LogMsg(QStringLiteral("Print Artwork - - - - - - - - - - - - - - - - - - - - - - - -"));
    TPrintMetrics& pm = R.PM;
    if (PrintJob::ReadMetrics(pm) == PrintJob::TMetricsRead::NoPrinter) {
        ShowPrintMessage(PrintJob::NoPrinterKey);
        return false;
    }
    if (Logged)
        LogMsg(QStringLiteral("PrinterMetrics:\r\n") + PrintMetricsToText(pm) + QStringLiteral("\r\n"));
    for (const int32_t forced : {300, 600}) {
        if (!PrintJob::ResolutionMissing(pm))
            break;
        IPrinterDevice* dev = PrinterService().ActivePrinter();
        if (!dev)
            break;
        if (Logged)
            LogMsg(QStringLiteral("DPI is Zero, try forcing %1").arg(forced));
        dev->SelectDPI(forced, forced);
        if (PrintJob::ReadMetrics(pm) == PrintJob::TMetricsRead::NoPrinter) {
            ShowPrintMessage(PrintJob::NoPrinterKey);
            return false;
        }
    }
    if (PrintJob::ResolutionMissing(pm)) {
        ShowPrintMessage(QStringLiteral("(__Invalid printer resolution!__)"));
        return false;
    }
    if (double(pm.PaperWidthMM) * PrintJob::RenderDPI / 25.4 > PrintJob::MaxRenderDots ||
        double(pm.PaperHeightMM) * PrintJob::RenderDPI / 25.4 > PrintJob::MaxRenderDots) {
        ShowPrintMessage(QStringLiteral("(__Paper Size / Print Resolution too large!__)"));
        return false;
    }
    const float pw = float(pm.PagePixelWidth) * 25.4f / pm.DPI.X;
    const float ph = float(pm.PagePixelHeight) * 25.4f / pm.DPI.Y;
    if (BoundsWidth(jb) > pw || BoundsHeight(jb) > ph) {
        ShowPrintMessage(
            QStringLiteral("(__The current paper size set for the printer is too small to fit this job!__)"));
        return false;
    }
    if (!PrintJob::InsideRect(jb.Min, pm.InnerRectMM) || !PrintJob::InsideRect(jb.Max, pm.InnerRectMM)) {
        ShowPrintMessage(QStringLiteral("(__The job is not positioned fully on the page!__)"));
        return false;
    }
    const int32_t W = RoundCurrent(double(pm.PagePixelWidth) * PrintJob::RenderDPI / pm.DPI.X);
    const int32_t H = RoundCurrent(double(pm.PagePixelHeight) * PrintJob::RenderDPI / pm.DPI.Y);
    // The printable area can never be larger than the paper checked above; a device that claims
    // otherwise gets no bitmap of its size.
    if (W <= 0 || H <= 0 || W > PrintJob::MaxRenderDots || H > PrintJob::MaxRenderDots) {
        ShowPrintMessage(QStringLiteral("(__Paper Size / Print Resolution too large!__)"));
        return false;
    }
    float dx = 0, dy = 0;
    if (IsCurrPaperSizeValid()) {
        dx = -pm.InnerRectMM.Left * PrintJob::RenderDPI / 25.4f;
        dy = -pm.InnerRectMM.Top * PrintJob::RenderDPI / 25.4f;
    }
    R.VM = TMatrixObj::Create(PrintDotsPerMM, PrintDotsPerMM, dx, dy);
    R.BM.SetSize(W, H);
    R.BM.Clear(0xFFFFFFFF);
    return R.BM.BM() && !R.BM.BM()->isNull();
}

void TPrintJob::DrawArmsGroup(TPrintRender& R, QPaintDevice* Device)
{
    const int32_t W = R.BM.GetWidth(), H = R.BM.GetHeight();
    std::unique_ptr<TGLGraphics> gr = TGLGraphics::CreateOn(Device, W, H);
    if (!gr)
        return;
    TDrawState ds;
    ds.ClipRect = TRectF(0, 0, float(W), float(H));
    ds.IsFinal = true;
    ds.IsFillOnly = true;
    ds.IsCutOnly = false;
    gr->SetDrawState(&ds);
    R.Group->DrawTo(gr.get(), R.VM);
    gr->SetDrawState(nullptr);
}

TPrintJob::TPrintJob(IEditorHost& Host, TCutJob& CutJob) : FHost(Host), FCutJob(CutJob) {}

void TPrintJob::Install(ICommandRegistry& Commands)
{
    // A registration-mark job in cut mode, before the cut stage, with shapes on the page.
    Commands.AddCommand(
        TCommandRow::ForAction("AID_SendToPrint", TActionProc(this, &TPrintJob::DoSendToPrint), [](const TJobState& s) {
            return s.CutMode && s.ArmsJob && !s.DrawCutStage && s.ShapesOnPage;
        }));
    if (auto* preview = qobject_cast<QPushButton*>(FCutJob.PreviewButton()))
        QObject::connect(preview, &QPushButton::clicked, preview, [this] {
            FHost.Guard(QStringLiteral("Button50Click"), [this] { PreviewPrintAndCutClick(); });
        });
}

void TPrintJob::DoSendToPrint(QObject*)
{
    FHost.Guard(QStringLiteral("AID_SendToPrint"), [this] { PrintArtwork(); });
}

void TPrintJob::PrintArtwork()
{
    TPrintRender r;
    if (!RenderArmsPrint(r, true) || !r.BM.BM())
        return;
    DrawArmsGroup(r, r.BM.BM());
    IPrinterDevice* dev = PrinterService().ActivePrinter();
    std::unique_ptr<IPrintJob> job = dev ? dev->BeginDoc(PrintJobTitle) : nullptr;
    if (!job || !job->Canvas()) {
        ShowPrintMessage(QStringLiteral("(__Unable to print the job!__)"));
        return;
    }
    QPainter* c = job->Canvas();
    c->setOpacity(1);
    c->setRenderHint(QPainter::SmoothPixmapTransform, false);
    c->drawImage(QRectF(0, 0, r.PM.PagePixelWidth, r.PM.PagePixelHeight), *r.BM.BM());
    if (!job->EndDoc()) {
        ShowPrintMessage(QStringLiteral("(__Unable to print the job!__)"));
        return;
    }
    FCutJob.SetHasCutCurrCol();
}

namespace PrintJob {

// The preview's cut paths, in the cutter's upward y, with the matrix that puts them onto the print.
struct TPreviewCutPaths {
    std::unique_ptr<TCutJob::TGPPathList> Paths;
    IMatrix M;
};

// The white veil over the print and the cut paths in their tools' colours (each path moved onto the
// print as it is drawn); a Stop set meanwhile ends it between two paths.
void DrawVeilAndCutPaths(QPainter& P, const QRect& Page, TPreviewCutPaths& Cut, const std::atomic<bool>* Stop)
{
    P.setRenderHint(QPainter::Antialiasing);
    P.fillRect(Page, QColor::fromRgba(0xC0FFFFFF));
    if (!Cut.Paths)
        return;
    for (const auto& path : *Cut.Paths) {
        if (Stop && *Stop)
            return;
        path->Transform(Cut.M);
        P.setPen(QPen(QColor::fromRgba(TPrintJob::PreviewToolColor(path->FToolID)), 1));
        P.setBrush(Qt::NoBrush);
        P.drawPath(PathDataToPainterPath(*path));
    }
}

// A preview's drawing on a pool thread; the waiting event loop is woken when it ends.
struct TPrintPreviewDrawing {
    std::mutex Lock;
    QObject* Waker = nullptr; // under Lock; cleared when the caller lets the drawing go
    bool Finished = false;    // under Lock
    std::atomic<bool> Stop{false};
    QImage Image;
    std::unique_ptr<TPaintRecording> Print;
    TPreviewCutPaths Cut;
};

} // namespace PrintJob

std::atomic<bool> TPrintJob::HoldPreviewDrawing{false};

// The event loop turned while a preview is made: no input until the progress window shows (past
// kPreviewProgressAfterMs), then only to it (it is modal); its Cancel ends the waiting.
class TPrintJob::TPreviewWait {
public:
    explicit TPreviewWait(TPreviewTurns& Turns) : FTurns(Turns)
    {
        FLater.setSingleShot(true);
        QObject::connect(&FLater, &QTimer::timeout, &FWaker, [this] { ShowProgress(); });
        FLater.start(kPreviewProgressAfterMs);
    }
    QObject* Waker() { return &FWaker; }
    // One turn of the loop; false once cancelled.
    bool Turn()
    {
        QCoreApplication::processEvents(Flags());
        return !FTurns.Cancelled;
    }
    // Turns the loop, waiting for events, until Done or cancelled; false when cancelled.
    bool Until(const std::function<bool()>& Done)
    {
        while (!FTurns.Cancelled && !Done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | Flags());
        return !FTurns.Cancelled;
    }

private:
    QEventLoop::ProcessEventsFlags Flags() const
    {
        return FProgress ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
    }
    void ShowProgress()
    {
        if (FProgress || FTurns.Cancelled)
            return;
        FProgress = ShowBusyProgress(TransStr(QStringLiteral("(__Preparing the preview...__)")), QStringLiteral("PrintPreviewProgress"));
        QObject::connect(FProgress.get(), &QProgressDialog::canceled, &FWaker, [this] { FTurns.Cancelled = true; });
        FTurns.ProgressShown = true;
    }

    TPreviewTurns& FTurns;
    QObject FWaker;
    QTimer FLater;
    std::unique_ptr<QProgressDialog> FProgress;
};

void TPrintJob::PreviewPrintAndCutClick()
{
    using namespace PrintJob;
    // The loop turns while a preview is made: a second one waits for the first.
    if (FPreviewing)
        return;
    FPreviewing = true;
    const auto done = qScopeGuard([this] { FPreviewing = false; });
    FPreviewTurns = {};
    TPrintRender r;
    if (!RenderArmsPrint(r, false) || !r.BM.BM())
        return;
    QImage& img = *r.BM.BM();
    const QRect page = img.rect();
    TPreviewWait wait(FPreviewTurns);
    // After each turn of the loop the job must still be the one being drawn.
    const auto same = [&] {
        TRefList* list = FHost.ShapeList();
        return FHost.IsArmsJob() && list && list->Count() > 0 && ShapeAt(*list, 0) == r.Group;
    };
    if (!wait.Turn() || !same())
        return;
    auto drawing = std::make_shared<TPrintPreviewDrawing>();
    // The print recorded here (the shapes are walked on the window's thread), the cut paths built
    // here; a pool thread draws both.
    drawing->Print = std::make_unique<TPaintRecording>(img);
    DrawArmsGroup(r, drawing->Print.get());
    if (!wait.Turn() || !same())
        return;
    if (r.Group->IsArms()) {
        float aw = 0, ah = 0;
        drawing->Cut.Paths = FCutJob.BuildGPPathListsArms(aw, ah);
        // Back from the cutter's upward y to the job, onto the group's place, then the print.
        const TBounds2D jb = r.Group->JobBounds();
        drawing->Cut.M = TMatrixObj::Create(TMatrixObj::Create(1.0f, -1.0f, jb.Min.X, ah + jb.Min.Y), r.VM);
    }
    if (!wait.Turn() || !same())
        return;
    if (!drawing->Print->Faithful()) {
        // Something a recording does not keep (text, pixmaps): drawn here.
        DrawArmsGroup(r, &img);
        QPainter p(&img);
        DrawVeilAndCutPaths(p, page, drawing->Cut, nullptr);
    } else {
        FPreviewTurns.OffThread = true;
        drawing->Image = std::move(img);
        drawing->Waker = wait.Waker();
        QThreadPool::globalInstance()->start([drawing] {
            while (HoldPreviewDrawing && !drawing->Stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (!drawing->Stop) {
                QPainter p(&drawing->Image);
                drawing->Print->Replay(p, &drawing->Stop);
            }
            if (!drawing->Stop) {
                QPainter p(&drawing->Image);
                DrawVeilAndCutPaths(p, drawing->Image.rect(), drawing->Cut, &drawing->Stop);
            }
            // Their points are let go of here, not on the window's thread.
            drawing->Print.reset();
            drawing->Cut = {};
            std::lock_guard<std::mutex> g(drawing->Lock);
            drawing->Finished = true;
            if (drawing->Waker)
                QMetaObject::invokeMethod(drawing->Waker, [] {}, Qt::QueuedConnection);
        });
        const bool drawn = wait.Until([&] {
            std::lock_guard<std::mutex> g(drawing->Lock);
            return drawing->Finished;
        });
        {
            std::lock_guard<std::mutex> g(drawing->Lock);
            drawing->Waker = nullptr;
        }
        if (!drawn) {
            drawing->Stop = true; // the pool thread ends on its own and drops its drawing
            return;
        }
        img = std::move(drawing->Image);
    }
    QWidget* canvas = FHost.Canvas();
    QWidget* owner = canvas ? canvas->window() : nullptr;
    QDialog form(owner);
    form.setObjectName(QStringLiteral("CutPreviewFrm"));
    form.setWindowTitle(TransStr(QStringLiteral("(__Cut Preview__)")));
    form.resize(800, 800);
    auto* layout = new QVBoxLayout(&form);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* box = new QScrollArea(&form);
    box->setObjectName(QStringLiteral("ScrollBox1"));
    auto* image = new QLabel();
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(QPixmap::fromImage(img));
    image->resize(img.size());
    box->setWidget(image);
    layout->addWidget(box);
    ShowFormModal(&form);
}
