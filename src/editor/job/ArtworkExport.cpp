// Artwork export: SVG and PDF through the graphics metafile, PNG, JPEG and TIFF rendered by the
// shapes at the chosen resolution. Job millimetres; the exported area starts at the file's origin.
// Every file is written beside its target and renamed into place, so a failed export shows an
// error and leaves any earlier file as it was.
#include "editor/job/ArtworkExport.h"

#include "document/ShapeBase.h"
#include "document/ShapeDocEditor.h"
#include "editor/dialogs/ExportImgDlg.h"
#include "editor/job/FileReplace.h"
#include "editor/view/CommandRow.h"
#include "editor/view/EditorHost.h"
#include "editor/view/ToolCommand.h"
#include "foundation/base/CutTool.h"
#include "foundation/base/FloatMath.h"
#include "foundation/base/LogClass.h"
#include "foundation/geometry/MatrixClass.h"
#include "foundation/geometry/PosVector.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransMan.h"
#include "foundation/text/TransText.h"
#include "foundation/ui/BusyProgress.h"
#include "foundation/ui/ModalWrappers.h"
#include "platform/Stream.h"
#include "render/canvas/BitmapExport.h"
#include "render/gl/GLGraphics.h"
#include "render/gmf/GMFClass.h"
#include "render/pdf/GMFWriterPDF.h"
#include "render/svg/GMFWriterSVG.h"

#include <QApplication>
#include <QProgressDialog>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <mutex>
#include <thread>
#include <QImage>
#include <cmath>

namespace ArtworkExport {

// Exports the drawing by two routes. ExportArtwork shows the export dialog and passes its choices
// to ExportBitmap or ExportVectorFile, while ExportVectorArtwork asks just for a file name and
// takes the page from the shapes' bounds. Both vector routes fill a metafile and hand it to
// SaveMetafile, which converts and writes it on a pool thread while the window's thread keeps
// handling events. Bitmaps are drawn and saved on the calling thread. Install comes first, since
// it creates the save dialog ExportVectorArtwork uses.
bool IsCutLineTool(int32_t ToolNo) { return ToolNo == ctFold || ToolNo == ctCut || ToolNo == ctPerf; }

// The log line and the message name the file and why it was not written, as a design save does.
void ShowExportError(const QString& FileName, const QString& Reason)
{
    LogMsg(QStringLiteral("Export failed: ") + FileName + QStringLiteral(" ") + Reason);
    ModalMessageDlg(TransStr(QStringLiteral("(__Unable to save file!__)")) + QStringLiteral("\r\n\r\n") + FileName +
                        QStringLiteral("\r\n\r\n") + Reason,
                    mtError, TMsgDlgButtons(mbOK), 0);
}

// No file was touched: the drawing did not turn into the format's bytes.
QString ExportConversionFailure()
{
    return TransStr(QStringLiteral("(__The drawing could not be converted to this format.__)"));
}

// Writes the metafile as Ext ("pdf" or "svg"); false (nothing written) when the writer fails.
bool WriteMetafile(TGMFMetafile& GMF, const QString& Ext, QByteArray& Bytes)
{
    TMemoryStream ms;
    bool ok = false;
    if (Ext == QLatin1String("pdf"))
        ok = TGMFWriterPDF(&GMF).WriteToStream(&ms);
    else
        ok = TGMFWriterSVG(&GMF).WriteToStream(&ms);
    // Bytes is filled even when the writer fails, so the caller must go by the result.
    Bytes = ms.Data();
    // Empty output counts as a failure, which keeps an empty file from replacing an earlier one.
    return ok && !Bytes.isEmpty();
}

} // namespace ArtworkExport

TArtworkExport::TArtworkExport(IEditorHost& Host) : FHost(Host) {}

TArtworkExport::~TArtworkExport() = default;

void TArtworkExport::Install(ICommandRegistry& Commands)
{
    // The commands hold this object's address, so it must outlive their use by the registry. The
    // action goes through Guard in DoExport, while the tool command calls ExportArtwork directly.
    Commands.AddCommand(TCommandRow::ForAction("AID_Export", TActionProc(this, &TArtworkExport::DoExport),
                                               [](const TJobState& s) { return WhenDrawing(s) && s.EditingFace; })
                            .AndTool(tcExportArtwork, [this] { ExportArtwork(); })
                            .OpensDialog()
                            .OnPalette({TPaletteGroup::Unfinished, 0, "Button4", "Export"}));
    Commands.AddCommand(
        TCommandRow::ForTool(tcExportPdf, [this] { ExportVectorArtwork(QStringLiteral("pdf")); }).OpensDialog());
    Commands.AddCommand(
        TCommandRow::ForTool(tcExportSvg, [this] { ExportVectorArtwork(QStringLiteral("svg")); }).OpensDialog());
    // SaveDialogExport and ExportVectorArtwork dereference this dialog without a test, so neither
    // may run before Install.
    FSaveDialogExport = std::make_unique<TSaveDialog>();
}

void TArtworkExport::DoExport(QObject*)
{
    FHost.Guard(QStringLiteral("AID_Export"), [this] { ExportArtwork(); });
}

TExportImgDlg* TArtworkExport::ExportDialog() const { return FExportImgFrm.data(); }

TFileDialog& TArtworkExport::SaveDialogExport() { return *FSaveDialogExport; }

void TArtworkExport::ExportArtwork()
{
    TShapeDocEditor* ed = FHost.DocEditor();
    TRefList* list = FHost.ShapeList();
    if (!list || list->Count() == 0 || !ed)
        return;
    const TBounds2D page = FHost.GetInnerArea();
    const TBounds2D sel = ed->GetSelBounds();
    const TBounds2D all = FHost.GetAllJobBounds();
    if (!FExportImgFrm) {
        // Kept with the frame's host, so its choices persist between exports.
        FExportImgFrm = new TExportImgDlg(FHost.Host());
        FExportImgFrm->setWindowFlag(Qt::Dialog);
        TransMan().TranslateForm(FExportImgFrm);
    }
    TExportImgDlg* dlg = FExportImgFrm;
    // The dialog is kept, but its bounds and selection state are handed over anew for each export.
    dlg->Connect(FHost.SelCount() > 0, page, all, sel);
    if (ShowFormModal(dlg) != mrOk || !BoundsValid(dlg->OutBounds) || dlg->OutFileName.isEmpty())
        return;
    const int32_t d = RoundCurrent(double(dlg->OutDPI));
    const QString ext = dlg->OutFEX;
    if (ext == QLatin1String("png") || ext == QLatin1String("jpg") || ext == QLatin1String("tif"))
        ExportBitmap(dlg->OutFileName, ext, dlg->OutBounds, d, dlg->OutSelOnly);
    else if (ext == QLatin1String("pdf") || ext == QLatin1String("svg"))
        ExportVectorFile(dlg->OutFileName, ext, dlg->OutBounds, d, dlg->OutSelOnly, dlg->OutUseCutLines);
}

bool TArtworkExport::ExportBitmap(const QString& FileName, const QString& Ext, const TBounds2D& Area, int32_t DPI,
                                  bool SelOnly)
{
    TShapeDocEditor* ed = FHost.DocEditor();
    TRefList* list = FHost.ShapeList();
    if (!list || !ed || !BoundsValid(Area) || DPI <= 0)
        return false;
    // Millimetres to pixels: 100 mm at 300 DPI is about 1181.10.
    const double sw = double(BoundsWidth(Area)) * DPI / 25.4, sh = double(BoundsHeight(Area)) * DPI / 25.4;
    // Rounds a partial pixel up unless it is smaller than 0.06. 1181.10 gives 1182, while 1181.05
    // gives 1181, so a tiny excess does not add a nearly empty row or column.
    const double w = std::trunc(sw + 1 - 0.06), h = std::trunc(sh + 1 - 0.06);
    // Written as a negation so that a NaN size is refused too.
    if (!(w > 0) || !(h > 0))
        return false;
    if (w > TExportImgDlg::MaxBitmapSide || h > TExportImgDlg::MaxBitmapSide) {
        ModalMessageDlg(TransStr(QStringLiteral("(__Output DPI is too high!__)")), mtError, TMsgDlgButtons(mbOK), 0);
        return false;
    }
    // The target is the unrounded size, so the scale stays DPI / 25.4 both ways and the drawing is
    // not stretched to whole pixels.
    const IMatrix M = PosVecToMatrixObj(AffineBoundsToBounds(Area, MakeBoundsXY(0, 0, float(sw), float(sh))));
    TGLBitmap bm;
    bm.SetSize(int32_t(w), int32_t(h));
    // JPEG has no transparency, so it starts out white; PNG and TIFF start out fully transparent.
    bm.Clear(Ext == QLatin1String("jpg") ? 0xFFFFFFFF : 0);
    {
        // The block ends the graphics object's life before the bitmap is read for saving.
        std::unique_ptr<TGLGraphics> gr = TGLGraphics::CreateFromBitmap(&bm);
        if (!gr)
            return false;
        TDrawState ds;
        ds.IsFinal = true;
        gr->SetDrawState(&ds);
        ed->BeginCanHit();
        for (int32_t i = 0; i < list->Count(); ++i) {
            TShape* s = ShapeAt(*list, i);
            if (ed->CanHit(s) && (s->Selected || !SelOnly))
                s->DrawTo(gr.get(), M);
        }
        // The draw state is a local declared after the graphics object and so is destroyed first;
        // the pointer to it is taken back before that.
        gr->SetDrawState(nullptr);
    }
    QString reason;
    if (!bm.BM() || !SaveBitmapWithDPI(bm.BM(), FileName, DPI, 85, &reason)) {
        // A save that gives no reason is reported as a failed conversion.
        ArtworkExport::ShowExportError(FileName, reason.isEmpty() ? ArtworkExport::ExportConversionFailure() : reason);
        return false;
    }
    return true;
}

bool TArtworkExport::ExportVectorFile(const QString& FileName, const QString& Ext, const TBounds2D& Area, int32_t DPI,
                                      bool SelOnly, bool UseCutLines)
{
    TShapeDocEditor* ed = FHost.DocEditor();
    TRefList* list = FHost.ShapeList();
    if (!list || !ed || !BoundsValid(Area))
        return false;
    // Shapes are flattened first, so the cut line test below looks at the tool of each flattened
    // shape.
    TRefPtr<TRefList> flat = MakeRef<TRefList>();
    ed->BeginCanHit();
    for (int32_t i = 0; i < list->Count(); ++i) {
        TShape* s = ShapeAt(*list, i);
        if (ed->CanDrw(s) && (s->Selected || !SelOnly))
            s->FlattenTo(*flat);
    }
    // Nothing to draw, for instance an empty selection with SelOnly set, ends here without a
    // message or a file.
    if (flat->Count() == 0)
        return false;
    auto gmf = std::make_unique<TGMFMetafile>();
    // Dots per millimetre: 300 DPI gives about 11.81. A DPI of 0 or less leaves the metafile's own
    // value.
    if (DPI > 0)
        gmf->FOutputDPI = float(DPI) / 25.4f;
    // The page has the area's size while the shapes keep their job positions; SaveMetafile moves
    // them to the origin.
    gmf->FPageSize = {BoundsWidth(Area), BoundsHeight(Area)};
    const IMatrix identity = TMatrixObj::Create();
    for (int32_t i = 0; i < flat->Count(); ++i) {
        TShape* s = ShapeAt(*flat, i);
        if (ArtworkExport::IsCutLineTool(s->ToolNo()) && !UseCutLines)
            continue;
        s->AddToGMF(gmf.get(), identity);
    }
    return SaveMetafile(std::move(gmf), FileName, Ext, Area);
}

namespace ArtworkExport {

// A metafile written on a pool thread; the waiting event loop is woken when it ends. The metafile
// (whose pictures the window's thread shares) is let go of on the window's thread.
struct TMetafileWriting {
    std::mutex Lock;
    QObject* Waker = nullptr; // under Lock; cleared when the caller stops waiting
    bool Finished = false;    // under Lock
    bool Cancelled = false;   // under Lock: nothing is written once set
    bool Writing = false;     // under Lock: the file is being written, too late to cancel
    // These inputs are filled in before the pool job starts and are not reassigned afterwards, so
    // the thread reads them without the lock.
    std::unique_ptr<TGMFMetafile> GMF;
    QString FileName, Ext;
    // The pool thread sets these results before it sets Finished under Lock, and the caller reads
    // them only after seeing Finished under the same lock. That order is what makes them readable
    // without holding it.
    bool Converted = false, Written = false;
    QString Reason;
};

} // namespace ArtworkExport

// While true, the pool thread waits before converting; a cancel also ends that wait.
std::atomic<bool> TArtworkExport::HoldMetafileWriting{false};

bool TArtworkExport::SaveMetafile(std::unique_ptr<TGMFMetafile> GMF, const QString& FileName, const QString& Ext,
                                  const TBounds2D& Area)
{
    using ArtworkExport::TMetafileWriting;
    FWriteTurns = {};
    // An area starting at (20, 30) is moved by (-20, -30), so its corner lands on the file's
    // origin.
    GMF->Transform(TMatrixObj::Create(1.0f, 1.0f, -Area.Min.X, -Area.Min.Y));
    // Shared by both threads, because after a cancel the caller returns while the pool thread may
    // still be converting.
    auto w = std::make_shared<TMetafileWriting>();
    w->GMF = std::move(GMF);
    w->FileName = FileName;
    w->Ext = Ext;
    // A local target for the wake-up call and the context of the connections below. Their lambdas
    // capture locals by reference, and Qt drops the connections when this object is destroyed.
    QObject waker;
    w->Waker = &waker;
    std::unique_ptr<QProgressDialog> progress;
    QTimer later;
    later.setSingleShot(true);
    // The progress window is created only when the timer fires, so a quick export finishes without
    // showing it.
    QObject::connect(&later, &QTimer::timeout, &waker, [&] {
        if (progress)
            return;
        progress = ShowBusyProgress(TransStr(QStringLiteral("(__Exporting the artwork...__)")), QStringLiteral("ExportProgress"));
        QObject::connect(progress.get(), &QProgressDialog::canceled, &waker, [&] {
            std::lock_guard<std::mutex> g(w->Lock);
            // A cancel counts only until Writing is set. The pool thread decides to write under
            // the same lock, so either the cancel or the write wins, never both.
            if (!w->Writing)
                w->Cancelled = FWriteTurns.Cancelled = true;
        });
        FWriteTurns.ProgressShown = true;
    });
    later.start(kExportProgressAfterMs);
    QThreadPool::globalInstance()->start([w]() mutable {
        while (HoldMetafileWriting) {
            {
                std::lock_guard<std::mutex> g(w->Lock);
                if (w->Cancelled)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        QByteArray bytes;
        w->Converted = ArtworkExport::WriteMetafile(*w->GMF, w->Ext, bytes);
        bool write = false;
        {
            std::lock_guard<std::mutex> g(w->Lock);
            // A cancel does not interrupt the conversion; its bytes are simply dropped here.
            write = w->Converted && !w->Cancelled;
            w->Writing = write;
        }
        // The file is written outside the lock, so the window's thread can still read the flags
        // and stay responsive.
        if (write)
            w->Written = WriteFileReplacing(w->FileName, bytes, w->Reason);
        {
            // The wake-up is posted while the lock is held. The caller clears Waker under this
            // lock before its local object goes away, so the call cannot reach a destroyed one.
            std::lock_guard<std::mutex> g(w->Lock);
            w->Finished = true;
            if (w->Waker)
                QMetaObject::invokeMethod(w->Waker, [] {}, Qt::QueuedConnection);
        }
        // This thread's hold goes to the window's thread, so the metafile is let go of there.
        QMetaObject::invokeMethod(qApp, [gone = std::move(w)] {}, Qt::QueuedConnection);
    });
    const auto state = [&](bool& Finished, bool& Cancelled) {
        std::lock_guard<std::mutex> g(w->Lock);
        Finished = w->Finished;
        Cancelled = w->Cancelled;
    };
    // Input reaches only the progress window once it shows (it is modal); none before.
    for (;;) {
        bool finished = false, cancelled = false;
        state(finished, cancelled);
        if (finished || cancelled)
            break;
        // Sleeps until an event arrives. If the pool thread finishes between the check above and
        // this wait, its wake-up is already queued and ends the wait at once.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                        (progress ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents));
    }
    {
        std::lock_guard<std::mutex> g(w->Lock);
        w->Waker = nullptr;
        if (!w->Finished)
            return false; // cancelled: the pool thread writes nothing and hands the metafile back
    }
    if (w->Written)
        return true;
    // A converted drawing means that writing the file failed, so the writer's reason is shown;
    // otherwise the conversion itself is named.
    ArtworkExport::ShowExportError(FileName, w->Converted ? w->Reason : ArtworkExport::ExportConversionFailure());
    return false;
}

void TArtworkExport::ExportVectorArtwork(const QString& Ext)
{
    TShapeDocEditor* ed = FHost.DocEditor();
    TRefList* shapes = FHost.ShapeList();
    if ((Ext != QLatin1String("svg") && Ext != QLatin1String("pdf")) || !ed || !shapes)
        return;
    TFileDialog& dlg = *FSaveDialogExport;
    dlg.Title = TransStr(QStringLiteral("(__Export Artwork__)"));
    dlg.Filter = Ext == QLatin1String("svg") ? TransStr(QStringLiteral("(__SVG File__)")) + QStringLiteral("|*.svg")
                                             : TransStr(QStringLiteral("(__PDF File__)")) + QStringLiteral("|*.pdf");
    dlg.FileName.clear();
    dlg.DefaultExt = Ext;
    dlg.FilterIndex = 1;
    // Collected before the dialog opens, so that no name is asked for when there is no list.
    TRefPtr<TRefList> list = ed->CollectVisFlatShapes(shapes, FHost.SelCount() == 0);
    if (!list)
        return;
    if (!ExecuteDialogModal(&dlg) || dlg.FileName.isEmpty())
        return;
    const QString chosen = dlg.FileName;
    // The forced extension can make the name differ from the one picked in the dialog, so both go
    // to the overwrite check.
    const QString name = TExportImgDlg::ForceFileExt(chosen, Ext);
    if (!TExportImgDlg::ConfirmForcedNameOverwrite(chosen, name))
        return;
    // These bounds serve as page size and as the area passed to SaveMetafile, so the collected
    // shapes fill the page from its origin. Invalid bounds end the export without a file.
    const TBounds2D b = TShapeDocEditor::CalcTLShapeBounds(list.Get());
    if (!BoundsValid(b))
        return;
    auto gmf = std::make_unique<TGMFMetafile>();
    gmf->FPageSize = {BoundsWidth(b), BoundsHeight(b)};
    const IMatrix identity = TMatrixObj::Create();
    for (int32_t i = 0; i < list->Count(); ++i)
        ShapeAt(*list, i)->AddToGMF(gmf.get(), identity);
    SaveMetafile(std::move(gmf), name, Ext, b);
}
