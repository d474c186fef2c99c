// What the editing frame draws: the paint pass of the canvas, the cached background bitmap (page or
// mat, shapes, print margins), the backfill of strips uncovered by live scrolling, and the cut-mode
// and print decorations over the layers. All canvas coordinates are device pixels. A shape whose
// drawing fails is skipped and logged: one bad shape must not blank the view or stop painting.
#include "editor/EditingFrame.h"
#include "editor/freehand/FreehandDrawing.h"
#include "editor/freehand/SketchTool.h"

#include "document/warp/WarpShape.h"
#include "editor/job/CutJob.h"
#include "editor/nodes/NodeEditing.h"
#include "editor/nodes/NodeEditor.h"
#include "editor/view/CanvasDrawing.h"
#include "editor/view/SelectionInfoLayer.h"
#include "editor/view/SelectionPointer.h"

#include "controls/kit/NativePaintboxWrapper.h"
#include "document/GroupShape.h"
#include "document/ShapeBase.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "document/WarpedShape.h"
#include "foundation/base/CutTool.h"
#include "foundation/base/LogClass.h"
#include "foundation/geometry/PosVector.h"
#include "foundation/hub/PropertyHub.h"
#include "render/canvas/PageSizeDrawer.h"
#include "render/canvas/PrinterMetrics.h"
#include "render/gl/GLGraphics.h"
#include "render/gl/GLCanvasEx.h"
#include "render/gl/GLLayerManagerClass.h"
#include "render/gl/GLRepoClass.h"
#include "render/gl/PicturePlayer.h"
#include "foundation/text/TransText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

// Edges count: rectangles that only touch meet.
bool RectsMeet(const TRect& a, const TRect& b)
{
    return a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom;
}

// Whether the shapes of L hold more than Limit bytes (counting stops there).
bool HoldMoreThan(const TRefList& L, int64_t Limit)
{
    // The sum is 64-bit and is compared after each shape, so a total of exactly Limit still
    // answers false and a long list is left as soon as the limit is passed.
    int64_t n = 0;
    for (int32_t i = 0; i < L.Count(); ++i)
        if ((n += ShapeAt(L, i)->HeldBytes()) > Limit)
            return true;
    return false;
}

} // namespace

// --- Canvas validation and the paint pass ------------------------------------------------------------

void TEditingFrame::ValidatePaintBox()
{
    // The scale is the canvas widget's own device pixel ratio. The view is told of the resize even
    // when ValidateCanvas finds nothing changed and returns early.
    if (!FCanvas)
        return;
    ValidateCanvas(float(FCanvas->devicePixelRatioF()));
    FView->CanvasResized();
}

// Brings paint box, layers, view matrix and background into step with screen scale s and the
// canvas's place in its window. The test is written !(s > 0) so that a NaN scale is turned away
// along with zero and negative ones.
void TEditingFrame::ValidateCanvas(float s)
{
    if (!FCanvas || !FPB || !FLayerMan || !(s > 0))
        return;
    // Read before ValidateScaleAndSize is given the new scale, because the ratio below compares
    // the two.
    const float old = FPB->Scale();
    // The position in the window matters as well as the size, since the native size comes from
    // rounded edges: at scale 1.5 a canvas 3 units wide covers 4.5 device pixels, which can become
    // 4 or 5 depending on where it starts.
    const QPoint org = FCanvas->mapTo(FCanvas->window(), QPoint(0, 0));
    const TRectF abs(float(org.x()), float(org.y()), float(org.x() + FCanvas->width()),
                     float(org.y() + FCanvas->height()));
    if (!FPB->ValidateScaleAndSize(s, abs))
        return;
    // An old scale of 0 counts as 1, which also avoids a division by zero: going from 0 to 2 gives
    // the ratio 2, and going from 1 to 1.5 gives 1.5.
    if (s != old) {
        // The same job area stays in view at the new screen scale.
        const float ratio = s / (old == 0 ? 1.0f : old);
        FView->RescaleForScreen(ratio);
    }
    // The layers take the new size first, then the view matrix is rebuilt, and the background
    // comes last because it is drawn with that matrix into the layer manager's bitmap.
    FLayerMan->SetWindowSize(FPB->NativeWidth(), FPB->NativeHeight(), FPB->Scale(), false);
    // The callback keeps a plain pointer to this frame, so the layer manager must not call it once
    // the frame is gone.
    FLayerMan->SetOnRealtimeBackfillBGArea([this](TGLGraphics* GR, const TRect& R) { RealtimeBackfill(GR, R); });
    FView->NewViewMatrix();
    if (!FView->HoldRedraw())
        RenderBackground(FPB->NativeRect());
}

// Paints the canvas for one paint event. No exception leaves it: a failure is logged, the canvas
// is enabled again, and the painter gets its saved state back on both paths.
void TEditingFrame::CanvasPaint(QPainter& painter, float CanvasScale)
{
    if (!FPB)
        return;
    painter.save();
    try {
        // Validation comes first because it may change the native size and redraw the background;
        // what follows then works with the new size, and NativeRect is read only after it.
        ValidateCanvas(CanvasScale);
        // What a batch holds is drawn before anything is shown.
        FView->RunHeld();
        painter.setPen(QPen(Qt::black, 1));
        PaintCanvas(painter, FPB->NativeRect());
        FillBeyondNativeRect(painter);
        FHasPainted = true;
        if (FEditMode == TEditMode::EyeDropper)
            FSelectionPointer->DrawEyeDropperFeedback(painter, CanvasScale);
    } catch (const std::exception& e) {
        LogMsg(QStringLiteral("PaintBox1Paint: ") + QString::fromUtf8(e.what()));
        FHasPainted = true;
        if (FCanvas)
            FCanvas->setEnabled(true);
    } catch (...) {
        LogMsg(QStringLiteral("PaintBox1Paint failed"));
        FHasPainted = true;
        if (FCanvas)
            FCanvas->setEnabled(true);
    }
    painter.restore();
}

// The native size comes from the canvas's rounded edges in the window; at a fractional screen scale
// the window can give the canvas one device row or column more, which would keep stale pixels.
void TEditingFrame::FillBeyondNativeRect(QPainter& painter)
{
    if (!FCanvas || !FPB)
        return;
    const int32_t W = FPB->NativeWidth(), H = FPB->NativeHeight();
    const qreal s = FPB->Scale();
    // Rounded up and one pixel more, so that the fill rather overshoots than falls short: 101
    // units at scale 1.25 are 126.25 device pixels, giving 128. With W = 126 the right strip is
    // then 2 pixels wide.
    const int ew = int(std::ceil(FCanvas->width() * s)) + 1, eh = int(std::ceil(FCanvas->height() * s)) + 1;
    const QColor bg = QColor::fromRgba(FView->CurrBGColor());
    // The right strip takes the full height, including the corner where both strips would meet;
    // the bottom strip therefore stops at W.
    if (ew > W)
        painter.fillRect(QRect(W, 0, ew - W, std::max(eh, H)), bg);
    if (eh > H)
        painter.fillRect(QRect(0, H, W, eh - H), bg);
    if (!IsCutMode())
        return;
    // The rounded corners of cut mode reach the outermost pixels.
    const int top = int(std::ceil(33 * s)), r = int(std::ceil(20 * s));
    // The sizes must match the radii in DrawCutModeCorners: 33 for the top right corner, 20 for
    // the other three. If they differ, the white of a corner breaks off at the edge of the native
    // area.
    if (ew > W) {
        painter.fillRect(QRect(W, 0, ew - W, top), Qt::white);
        painter.fillRect(QRect(W, H - r, ew - W, eh - H + r), Qt::white);
    }
    if (eh > H) {
        painter.fillRect(QRect(0, H, r, eh - H), Qt::white);
        painter.fillRect(QRect(W - r, H, r, eh - H), Qt::white);
    }
}

// Later drawing covers earlier: the layers, the warp being edited, the rulers, then the
// decorations. The cut-mode corners come after the rulers and the weed box so that they round
// those off too.
void TEditingFrame::PaintCanvas(QPainter& painter, const TRect& R)
{
    if (!FLayerMan)
        return;
    {
        // The inner scope ends this graphics object before the code below draws with the same
        // painter directly.
        TGLGraphics gr(&painter, false);
        const std::unique_ptr<TDrawState> ds = MakeDrawState();
        gr.SetDrawState(ds.get());
        FLayerMan->DoRepaintArea(&gr, R);
    }
    if (TWarpShape* warp = FNodeEditing->CurrWarpShape())
        warp->RenderTo(&painter, FView->ScreenVM());
    if (!FPB)
        return;
    const int32_t W = FPB->NativeWidth(), H = FPB->NativeHeight();
    if (FView->RulersShown()) {
        FView->DrawLeftRuler(painter, W, H, FPB->Scale());
        FView->DrawTopRuler(painter, W, H, FPB->Scale());
    }
    if (IsCutMode()) {
        if (GlobalDocEditor() && GlobalDocEditor()->AutoweedBox())
            DrawWeedBoxFrame(painter);
        DrawCutModeCorners(painter);
    }
    DrawPrintAreaFrame(painter);
}

// --- Background -----------------------------------------------------------------------------------------

std::unique_ptr<TDrawState> TEditingFrame::MakeDrawState() const
{
    // The caller owns the state and must keep it alive while drawing goes on, because SetDrawState
    // is given a plain pointer.
    auto ds = std::make_unique<TDrawState>();
    const bool cut = IsCutMode();
    ds->IsFinal = false;
    ds->IsCutMode = cut;
    ds->IsArmsJob = IsArmsJob();
    // In such a job the two stages exclude each other: shapes are drawn either as cut lines or as
    // fills, depending on the stage chosen in the cut job.
    if (ds->IsArmsJob) {
        if (FCutJob->DrawCutStage)
            ds->IsCutOnly = true;
        else
            ds->IsFillOnly = true;
    }
    // The wire-frame switch has no effect in cut mode.
    if (!cut)
        ds->IsWireFrame = FWireFrameMode;
    return ds;
}

// The attributes of the last layer asked for are kept in FCurrLID, FCurrIsL and FCurrIsH, so a run
// of shapes on one layer costs one lookup: layers 3, 3, 5, 3 cost three. A walk over the shapes
// must call ResetLayerAttrCache first, or it may use flags from before a layer was changed.
bool TEditingFrame::IsShapeLayerVisible(TShape* Shape)
{
    if (!Shape || Shape->IsHidden())
        return false;
    if (Shape->LayerID() != FCurrLID) {
        FCurrLID = Shape->LayerID();
        // Without a document both flags stay false, so the layer counts as neither hidden nor
        // barred from selection.
        FCurrIsL = false;
        FCurrIsH = false;
        if (TShapeDoc* doc = GlobalDocEditor() ? GlobalDocEditor()->CurrDoc() : nullptr)
            doc->GetLayerAtributes(FCurrLID, FCurrIsL, FCurrIsH);
    }
    return !FCurrIsH;
}

// Cut mode answers true before Shape is looked at, so locks, hidden shapes and layers play no part
// there.
bool TEditingFrame::IsShapeSelectable(TShape* Shape)
{
    if (IsCutMode())
        return true;
    if (!Shape || Shape->IsLocked() || Shape->IsHidden())
        return false;
    // This call must come before FCurrIsL is read below: it is what loads the flags for this
    // shape's layer.
    if (!IsShapeLayerVisible(Shape))
        return false;
    return !FCurrIsL;
}

// Draws the part Rin of the background bitmap. A small design is complete on return; otherwise
// FPendingBackground holds what is left, and the step timer and the player carry it on. Callers
// that need the finished picture call FinishBackground.
void TEditingFrame::RenderBackground(const TRect& Rin)
{
    FCutJob->StoreAvailArea();
    if (!FLayerMan)
        return;
    FLayerMan->ClearMouseScroll();
    TGLBitmap* bm = FLayerMan->BackgroundAsDrawn();
    if (!bm) {
        DropPendingBackground();
        return;
    }
    TRect R(std::max(Rin.Left, 0), std::max(Rin.Top, 0), std::min(Rin.Right, bm->GetWidth()),
            std::min(Rin.Bottom, bm->GetHeight()));
    // A drawing still going on in steps starts again from its first shape, over both areas.
    if (FPendingBackground) {
        // The old area is still owed, so the new one is widened to take it in: pending
        // (0,0)-(100,100) and new (80,50)-(200,90) give (0,0)-(200,100). If the bitmap's size has
        // changed, the old coordinates mean nothing any more and only the new area counts.
        const TPendingBackground& p = *FPendingBackground;
        if (p.Width == bm->GetWidth() && p.Height == bm->GetHeight()) {
            if (R.Right <= R.Left || R.Bottom <= R.Top)
                R = p.Area;
            else
                R = TRect(std::min(R.Left, p.Area.Left), std::min(R.Top, p.Area.Top), std::max(R.Right, p.Area.Right),
                          std::max(R.Bottom, p.Area.Bottom));
        }
        DropPendingBackground();
    }
    if (R.Right <= R.Left || R.Bottom <= R.Top)
        return;
    // The area is kept without the 2-pixel margin, because a restart passes it to this method
    // again. If the grown one were kept, 50..100 would become 48..102, then 46..104, and so on
    // with each restart.
    const TRect area = R;
    R = TRect(R.Left - 2, R.Top - 2, R.Right + 2, R.Bottom + 2);
    // A small design is drawn here at once; a large one's shapes (many, or of many points) are all
    // drawn by the player from recordings of steps made here.
    const bool toPlayer = FShapeList && (FShapeList->Count() > kBackgroundFirstStepShapes ||
                                         HoldMoreThan(*FShapeList, kBackgroundStepBytes));
    // The place to go on from, as a path of indices; {0} means the first shape. It stays so when
    // the player gets all the shapes, as then only the page is drawn here.
    std::vector<int32_t> next{0};
    const bool drawn = DrawIntoBackground(bm, R, [&](TGLGraphics* gr, QPainter* c) {
        ++FBackgroundRenders;
        TPageDrawer* pd = DrawViewGround(c, R, bm->GetWidth(), bm->GetHeight());
        if (toPlayer)
            return;
        next = DrawShapesToBackground(gr, R, {}, true);
        // The margins lie over the shapes, so they wait for whichever step draws the last one.
        if (!FShapeList || next[0] >= FShapeList->Count())
            DrawPrintMarginsToBackground(c, pd);
    });
    if (!drawn)
        return;
    if (FShapeList && next[0] < FShapeList->Count()) {
        // List, matrix and bitmap size are noted so that RestartStaleBackground can tell later
        // whether the steps still fit the view.
        FPendingBackground = TPendingBackground{area, R, next, FShapeList, FView->ScreenVM(), bm->GetWidth(), bm->GetHeight(), 0};
        // The rest is recorded here in steps and drawn by the player over a copy of the bitmap.
        if (!FBackgroundPlayer) {
            FBackgroundPlayer = std::make_unique<TPicturePlayer>([this] {
                // The queued call moves the work to this frame's thread and out of the player's
                // callback. By the time it runs the drawing may have been dropped or replaced,
                // which TakeBackgroundShown checks for.
                QMetaObject::invokeMethod(
                    this, [this] { Guard(QStringLiteral("BackgroundShown"), [this] { TakeBackgroundShown(); }); },
                    Qt::QueuedConnection);
            });
            // HoldBackgroundPlayer may have been called before there was a player, so the
            // remembered setting is passed on here.
            FBackgroundPlayer->Hold(FBackgroundPlayerHeld);
        }
        // The player starts from the bitmap as it is now, so the page, and any shapes drawn above,
        // must already be in it.
        FBackgroundPlayer->Start(*bm->BM(), QRect(R.Left, R.Top, R.Width(), R.Height()));
        if (!FBackgroundStepTimer) {
            FBackgroundStepTimer = std::make_unique<QTimer>();
            FBackgroundStepTimer->setSingleShot(true);
            // An interval of 0 runs a step when the event loop comes round again, so input is
            // handled between steps. The timer fires once; each step that leaves work starts it
            // again.
            FBackgroundStepTimer->setInterval(0);
            QObject::connect(FBackgroundStepTimer.get(), &QTimer::timeout, this, [this] {
                Guard(QStringLiteral("BackgroundStep"), [this] { DrawBackgroundStep(false); });
            });
        }
        if (toPlayer)
            RecordBackgroundStep(true);
        else
            FBackgroundStepTimer->start();
    }
    // This also announces a first step that RecordBackgroundStep has drawn straight into the
    // bitmap, since on that path it gives no notice itself.
    FLayerMan->BackgroundUpdated(R);
}

// Fills R with the background colour and draws the page on it. The page drawer is returned,
// possibly null, so that the caller can draw the margins once the shapes are done.
TPageDrawer* TEditingFrame::DrawViewGround(QPainter* C, const TRect& R, int32_t Width, int32_t Height)
{
    C->fillRect(QRect(R.Left, R.Top, R.Width(), R.Height()), QColor::fromRgba(FView->CurrBGColor()));
    // The key catcher has the focus: a thin frame tells the user that keys reach the canvas.
    if (QWidget* f = QApplication::focusWidget(); f && f->property("Tag").toInt() == -666) {
        C->setPen(QPen(QColor::fromRgba(0xFF0080FF), 1));
        C->setBrush(Qt::NoBrush);
        // The frame follows the whole bitmap, not R, and the clip cuts it to the part being drawn.
        // The half pixels put the line on pixel centres: at width 100 it runs from 0.5 to 99.5, in
        // columns 0 and 99.
        C->drawRect(QRectF(0.5, 0.5, Width - 1, Height - 1));
    }
    TPageDrawer* pd = PreparePageDrawer();
    if (pd)
        pd->RenderMediaBG(C, FView->ScreenVM());
    return pd;
}

// Gives the colour a pixel will have once the background is complete, without finishing the
// pending drawing. A missing bitmap or a point outside it gives 0.
uint32_t TEditingFrame::FinishedBackgroundPixel(int32_t X, int32_t Y)
{
    TGLBitmap* bm = FLayerMan ? FLayerMan->BackgroundAsDrawn() : nullptr;
    const QImage* img = bm ? bm->BM() : nullptr;
    if (!img || img->isNull() || X < 0 || Y < 0 || X >= img->width() || Y >= img->height())
        return 0;
    if (!FPendingBackground)
        return uint32_t(img->pixel(X, Y));
    // The view's drawing in one pixel, over a bitmap of the view's size whose other pixels are never
    // touched (so never paged in): the page, the shapes that come near it and the margins.
    QImage one(img->width(), img->height(), img->format());
    if (one.isNull())
        return 0;
    std::unique_ptr<TGLGraphics> gr = TGLGraphics::CreateOn(&one, one.width(), one.height());
    if (!gr)
        return 0;
    const std::unique_ptr<TDrawState> ds = MakeDrawState();
    ds->ClipRect = TRectF(float(X), float(Y), float(X + 1), float(Y + 1));
    gr->SetDrawState(ds.get());
    QPainter* c = gr->Canvas();
    c->setClipRect(QRect(X, Y, 1, 1));
    TPageDrawer* pd = DrawViewGround(c, TRect(X, Y, X + 1, Y + 1), one.width(), one.height());
    // Not the view's drawing: its counts stay as they were.
    const int64_t drawn = FBackgroundShapesDrawn, held = FBackgroundStepHeld;
    // The same 2-pixel margin as in RenderBackground: for X = 10 the shapes meeting 8..13 are
    // drawn, while the clip lets only column 10 through.
    DrawShapesToBackground(gr.get(), TRect(X - 2, Y - 2, X + 3, Y + 3), {}, true, true);
    FBackgroundShapesDrawn = drawn;
    FBackgroundStepHeld = held;
    DrawPrintMarginsToBackground(c, pd);
    // The graphics object is ended before the pixel is read, so that its drawing on the image is
    // finished by then.
    gr->SetDrawState(nullptr);
    gr.reset();
    return uint32_t(one.pixel(X, Y));
}

// Runs Draw on the bitmap, clipped to R. False means that no graphics object could be made and
// Draw was not called. The clip is set twice: in the draw state, where the shapes' drawing can see
// it, and on the painter, which enforces it.
bool TEditingFrame::DrawIntoBackground(TGLBitmap* BM, const TRect& R,
                                       const std::function<void(TGLGraphics*, QPainter*)>& Draw)
{
    std::unique_ptr<TGLGraphics> gr = TGLGraphics::CreateFromBitmap(BM);
    if (!gr)
        return false;
    const std::unique_ptr<TDrawState> ds = MakeDrawState();
    ds->ClipRect = TRectF(float(R.Left), float(R.Top), float(R.Right), float(R.Bottom));
    gr->SetDrawState(ds.get());
    QPainter* c = gr->Canvas();
    c->save();
    c->setClipRect(QRect(R.Left, R.Top, R.Width(), R.Height()));
    Draw(gr.get(), c);
    c->restore();
    return true;
}

// The drawer is set up anew on each call, because background steps run at different times and the
// edit mode or cut stage may have changed since the last one.
TPageDrawer* TEditingFrame::PreparePageDrawer()
{
    TPageDrawer* pd = GetPageDrawer();
    if (pd) {
        pd->SetIsCutMode(IsCutMode());
        pd->SetIsCutStage(FCutJob->DrawCutStage);
        pd->SetIsPrintAndCut(IsArmsJob());
        pd->SetJobBounds(BoundsToRectF(FCutJob->CalcPageJobBounds()));
        pd->ApplyCurrPageMediaSettings();
    }
    return pd;
}

void TEditingFrame::DrawPrintMarginsToBackground(QPainter* C, TPageDrawer* PD)
{
    if (PD && PD->UsePaper()) {
        PD->SetCanvas(C, FView->ScreenVM());
        PD->DrawPrintMargins(PD->IsTooBig());
    }
}

void TEditingFrame::DropPendingBackground()
{
    // This destroys the pending record, so a reference into it is dead afterwards; callers copy
    // the rectangle they still need first. The player and the timer stay for the next drawing, and
    // calling this with nothing pending is fine.
    FPendingBackground.reset();
    if (FBackgroundPlayer)
        FBackgroundPlayer->Cancel();
    if (FBackgroundStepTimer)
        FBackgroundStepTimer->stop();
}

// The view, its bitmap or the list changed without a new drawing: the pending one is drawn again
// (to the end with ToTheEnd); true when it was.
bool TEditingFrame::RestartStaleBackground(bool ToTheEnd)
{
    // A copy, because the record is dropped below while its area is still needed. The callers have
    // already checked that a drawing is pending and that there is a layer manager.
    const TPendingBackground p = *FPendingBackground;
    TGLBitmap* bm = FLayerMan->BackgroundAsDrawn();
    const IMatrix vm = FView->ScreenVM();
    if (bm && bm->GetWidth() == p.Width && bm->GetHeight() == p.Height && FShapeList == p.List && FShapeList &&
        p.VM && p.VM->Equals(vm))
        return false;
    DropPendingBackground();
    // Without a bitmap the drawing is only dropped, yet the answer is still true, so the caller
    // stops and does not touch the record.
    if (bm)
        RenderBackground(p.Area);
    // RenderBackground may have finished at once, hence the second test. The step called here
    // comes back into this method, finds the new record current and goes on, so the recursion ends
    // there.
    if (ToTheEnd && FPendingBackground)
        DrawBackgroundStep(true);
    return true;
}

void TEditingFrame::DrawBackgroundStep(bool ToTheEnd)
{
    if (!FPendingBackground || !FLayerMan || RestartStaleBackground(ToTheEnd))
        return;
    TPendingBackground& p = *FPendingBackground;
    TGLBitmap* bm = FLayerMan->BackgroundAsDrawn();
    if (ToTheEnd) {
        // What the player has drawn so far, then the rest here.
        if (FBackgroundPlayer)
            FBackgroundPlayer->Drain(*bm->BM());
        // Copied because the record is gone by the time BackgroundUpdated needs it.
        const TRect drawn = p.Drawn;
        // When everything has been recorded, draining the player has already brought in the last
        // shapes and the margins.
        if (!p.AllRecorded) {
            const std::vector<int32_t> from = p.Next;
            if (!DrawIntoBackground(bm, drawn, [&](TGLGraphics* gr, QPainter* c) {
                    DrawShapesToBackground(gr, drawn, from, false, true);
                    DrawPrintMarginsToBackground(c, PreparePageDrawer());
                }))
                return;
            ++FBackgroundSteps;
        }
        DropPendingBackground();
        DrawOverLandedBackground();
        FLayerMan->BackgroundUpdated(drawn);
        return;
    }
    // Nothing is left to record; the drawing stays pending until the player's last picture is
    // taken over in TakeBackgroundShown.
    if (p.AllRecorded || !FBackgroundPlayer)
        return;
    RecordBackgroundStep(false);
}

// Records the next share of shapes and hands it to the player. A pending drawing, the layer
// manager and the player must exist; none of them is checked here.
void TEditingFrame::RecordBackgroundStep(bool FirstStep)
{
    TPendingBackground& p = *FPendingBackground;
    TGLBitmap* bm = FLayerMan->BackgroundAsDrawn();
    // One step recorded for the player; the window's thread only walks the shapes.
    auto rec = std::make_unique<TPaintRecording>(*bm->BM());
    std::vector<int32_t> next = p.Next;
    // Kept so that the count can be put back if the recording turns out to be unusable, and to
    // tell how many shapes this step added.
    const int64_t before = FBackgroundShapesDrawn;
    {
        // The graphics object lives only in this scope, so the recording is closed before it is
        // checked, replayed or handed on. It has the bitmap's full size, so coordinates are the
        // same as when drawing directly.
        std::unique_ptr<TGLGraphics> gr = TGLGraphics::CreateOn(rec.get(), p.Width, p.Height);
        const std::unique_ptr<TDrawState> ds = MakeDrawState();
        ds->ClipRect = TRectF(float(p.Drawn.Left), float(p.Drawn.Top), float(p.Drawn.Right), float(p.Drawn.Bottom));
        gr->SetDrawState(ds.get());
        QPainter* c = gr->Canvas();
        c->save();
        c->setClipRect(QRect(p.Drawn.Left, p.Drawn.Top, p.Drawn.Width(), p.Drawn.Height()));
        next = DrawShapesToBackground(gr.get(), p.Drawn, p.Next, FirstStep);
        if (next[0] >= FShapeList->Count())
            DrawPrintMarginsToBackground(c, PreparePageDrawer());
        c->restore();
    }
    if (!rec->Faithful()) {
        // Something a recording does not keep (text, pixmaps): the step is drawn here instead, over
        // what the player has drawn, and the player goes on from the result.
        FBackgroundShapesDrawn = before;
        // The earlier steps must be in the bitmap before this one is drawn, or their shapes would
        // land over shapes that belong above them.
        FBackgroundPlayer->Drain(*bm->BM());
        const TRect drawn = p.Drawn;
        const std::vector<int32_t> from = p.Next;
        if (!DrawIntoBackground(bm, drawn, [&](TGLGraphics* gr, QPainter* c) {
                next = DrawShapesToBackground(gr, drawn, from, FirstStep);
                if (next[0] >= FShapeList->Count())
                    DrawPrintMarginsToBackground(c, PreparePageDrawer());
            })) {
            DropPendingBackground();
            return;
        }
        DrawOverLandedBackground();
        if (!FirstStep)
            ++FBackgroundSteps;
        if (next[0] >= FShapeList->Count()) {
            DropPendingBackground();
            FLayerMan->BackgroundUpdated(drawn);
            return;
        }
        FPendingBackground->Next = std::move(next);
        // The player's copy lacks the step just drawn here, so it starts again from the bitmap
        // that has it.
        FBackgroundPlayer->Start(*bm->BM(), QRect(drawn.Left, drawn.Top, drawn.Width(), drawn.Height()));
        if (++FPendingBackground->StepsNotShown >= kBackgroundStepsShown) {
            FPendingBackground->StepsNotShown = 0;
            FLayerMan->BackgroundUpdated(drawn);
        }
        if (FBackgroundStepTimer)
            FBackgroundStepTimer->start();
        return;
    }
    const bool done = next[0] >= FShapeList->Count();
    if (FirstStep && done && FBackgroundStepHeld <= kBackgroundStepBytes) {
        // Drawn whole in its first step, and little: here at once, as a small design is.
        QPainter c(bm->BM());
        rec->Replay(c);
        c.end();
        // The player was started from a bitmap without these shapes, so it is cancelled here.
        // RenderBackground, which asked for this first step, reports the change.
        DropPendingBackground();
        return;
    }
    FBackgroundShapesRecorded += FBackgroundShapesDrawn - before;
    if (!FirstStep)
        ++FBackgroundSteps;
    // The view shows the drawing's progress after the first step (so that the page does not stay
    // empty meanwhile), then every few steps (each showing repaints the whole view).
    const bool show = !done && (FirstStep || ++p.StepsNotShown >= kBackgroundStepsShown);
    if (show)
        p.StepsNotShown = 0;
    // The last recording is marked done instead of shown, so the player can report the drawing as
    // complete. The recording belongs to the player from here on.
    FBackgroundPlayer->Add(std::move(rec), show, done);
    p.Next = std::move(next);
    if (done)
        p.AllRecorded = true;
    else if (FBackgroundStepTimer)
        FBackgroundStepTimer->start();
}

// Background pictures copied into the bitmap can cover the trace of a sketch in progress, so the
// sketch draws it again before the change is announced.
void TEditingFrame::DrawOverLandedBackground()
{
    if (TSketchTool* sketch = FFreehand ? FFreehand->SketchMode() : nullptr)
        sketch->DrawTraceAgain();
}

void TEditingFrame::TakeBackgroundShown()
{
    // This runs from the event queue, so a drawing that was dropped meanwhile ends it here. Once
    // RestartStaleBackground has answered false, the bitmap used below is known to exist.
    if (!FPendingBackground || !FLayerMan || !FBackgroundPlayer || RestartStaleBackground(false))
        return;
    TGLBitmap* bm = FLayerMan->BackgroundAsDrawn();
    bool complete = false;
    if (!FBackgroundPlayer->TakeShown(*bm->BM(), complete))
        return;
    DrawOverLandedBackground();
    // Copied before a complete drawing drops the record.
    const TRect drawn = FPendingBackground->Drawn;
    if (complete)
        DropPendingBackground();
    FLayerMan->BackgroundUpdated(drawn);
}

int64_t TEditingFrame::BackgroundStepsReplayed() const
{
    return FBackgroundPlayer ? FBackgroundPlayer->Replayed() : 0;
}

void TEditingFrame::HoldBackgroundPlayer(bool On)
{
    // Remembered for a player that is made later.
    FBackgroundPlayerHeld = On;
    if (FBackgroundPlayer)
        FBackgroundPlayer->Hold(On);
}

void TEditingFrame::FinishBackground()
{
    if (FPendingBackground)
        DrawBackgroundStep(true);
}

namespace {

// Without a draw state a group draws nothing.
bool DrawnMemberByMember(TShape* s, bool HasDrawState)
{
    return HasDrawState && GroupDrawnMemberByMember(s, TEditingFrame::kBackgroundGroupSplit);
}

} // namespace

// Draws the shapes that meet R, starting at From, and returns the path of the next one to draw:
// {7, 2, 0} means child 0 of child 2 of list shape 7. A first index equal to the list's count
// means that nothing is left. ToTheEnd turns the share off.
std::vector<int32_t> TEditingFrame::DrawShapesToBackground(TGLGraphics* GR, const TRect& R,
                                                           const std::vector<int32_t>& From, bool FirstStep,
                                                           bool ToTheEnd)
{
    if (!GR || !FShapeList)
        return {0};
    ResetLayerAttrCache();
    const uint32_t c = GetActiveCellColor();
    const bool cut = IsCutMode(), arms = IsArmsJob();
    const IMatrix vm = FView->ScreenVM();
    const bool hasState = GetDrawState(GR) != nullptr;
    // A step ends after its share: a set number of shapes (tests) or, by default, shapes whose
    // widths and heights on screen add up to kBackgroundStepSpan pixels (the drawing's work grows
    // with them), and in the first step at least kBackgroundFirstStepShapes shapes, so that a small
    // design is drawn whole at once; by default it also ends once its shapes hold kBackgroundStepBytes
    // (FBackgroundStepHeld: the step's so far).
    const int32_t least = FBackgroundStepShapes > 0 ? FBackgroundStepShapes : FirstStep ? kBackgroundFirstStepShapes : 1;
    int32_t drawn = 0;
    double span = 0;
    FBackgroundStepHeld = 0;
    const auto shareSpent = [&] {
        // The first shape of a step is always allowed, so each step gets on, however large that
        // shape is. The test comes before a shape is drawn, so the last one may carry the step
        // over its limit.
        if (ToTheEnd || drawn == 0)
            return false;
        if (FBackgroundStepShapes > 0)
            return drawn >= least;
        return (drawn >= least && span >= kBackgroundStepSpan) || FBackgroundStepHeld >= kBackgroundStepBytes;
    };
    // Width plus height of the part inside R: 50..300 by 10..40 in an R of 0..200 by 0..100 counts
    // 150 + 30 = 180. A shape far larger than the view thus costs no more than the view.
    const auto clipped = [&](const TBounds2D& db) {
        return double(std::min(db.Max.X, float(R.Right)) - std::max(db.Min.X, float(R.Left))) +
               double(std::min(db.Max.Y, float(R.Bottom)) - std::max(db.Min.Y, float(R.Top)));
    };
    // The members of group g from from[depth] on (at is the path to g); false when the share ran
    // out first, at then naming the member to go on with.
    std::vector<int32_t> at;
    const std::function<bool(TShape*, size_t, bool)> drawMembers = [&](TShape* g, size_t depth, bool resume) {
        // From applies only along the path to the stopping point. With {7, 2, 4}, child 2 of shape
        // 7 resumes at its member 4, while child 3 starts at its member 0.
        const int32_t first = resume && From.size() > depth ? std::max(From[depth], 0) : 0;
        for (int32_t i = first; i < g->GetCount(); ++i) {
            TShape* m = g->GetChild(i);
            // Pushed before the share is tested and popped only after the member is done, so a
            // false return leaves the path pointing at the member not yet drawn.
            at.push_back(i);
            if (DrawnMemberByMember(m, hasState)) {
                if (!drawMembers(m, depth + 1, resume && i == first))
                    return false;
            } else {
                if (shareSpent())
                    return false;
                DrawShapeGuarded(m, GR, vm);
                ++FBackgroundShapesDrawn;
                ++drawn;
                FBackgroundStepHeld += m->HeldBytes();
                const TBounds2D db = vm->toBounds(m->JobBounds());
                // Members are not tested against R, so one lying outside can give a negative sum,
                // which must not lower the step's total. Members without valid bounds are drawn
                // but add nothing to the span.
                if (BoundsValid(m->JobBounds()) && FiniteRect(db))
                    span += std::max(clipped(db), 0.0);
            }
            at.pop_back();
        }
        return true;
    };
    const int32_t first = From.empty() ? 0 : std::max(From[0], 0);
    for (int32_t i = first; i < FShapeList->Count(); ++i) {
        TShape* s = ShapeAt(*FShapeList, i);
        const bool split = DrawnMemberByMember(s, hasState);
        // A group that is split is not stopped here; its members test the share themselves, so a
        // step can end inside it.
        if (!split && shareSpent())
            return {i};
        if (!BoundsValid(s->JobBounds()))
            continue;
        if (!cut && !IsShapeLayerVisible(s))
            continue;
        // Cut mode shows the shapes in the active cell's colour, except in a print-and-cut job,
        // where the colour does not matter.
        if (cut && !arms && s->Col() != c)
            continue;
        const TBounds2D db = vm->toBounds(s->JobBounds());
        // The finite test must come first, because turning an infinite or NaN coordinate into an
        // integer has no defined result.
        if (!FiniteRect(db) || !RectsMeet(BoundsToIntRect(db), R))
            continue;
        if (split) {
            at.assign(1, i);
            if (!drawMembers(s, 1, i == first))
                return at;
            continue;
        }
        DrawShapeGuarded(s, GR, vm);
        ++FBackgroundShapesDrawn;
        ++drawn;
        FBackgroundStepHeld += s->HeldBytes();
        span += clipped(db);
    }
    return {FShapeList->Count()};
}

void TEditingFrame::RealtimeBackfill(TGLGraphics* GR, const TRect& R)
{
    if (!GR || R.Right <= R.Left || R.Bottom <= R.Top)
        return;
    GR->SetViewBounds(MakeBoundsXY(float(R.Left), float(R.Top), float(R.Right), float(R.Bottom)));
    GR->IntFillRect(FView->CurrBGColor(), R);
    QPainter* c = GR->Canvas();
    if (!c)
        return;
    c->save();
    // Intersecting keeps any clip the caller has already set, where a plain clip would replace it.
    c->setClipRect(QRect(R.Left, R.Top, R.Width(), R.Height()), Qt::IntersectClip);
    const TBounds2D pb = FView->ScreenVM()->toBounds(FView->GetPageScrollArea());
    if (BoundsValid(pb) && FiniteRect(pb)) {
        const TRect p = BoundsToIntRect(pb);
        const TRect common(std::max(p.Left, R.Left), std::max(p.Top, R.Top), std::min(p.Right, R.Right),
                           std::min(p.Bottom, R.Bottom));
        if (common.Right > common.Left && common.Bottom > common.Top) {
            // A plain white page with a grey outline stands in for the page drawer here. The
            // outline follows the whole page and is clipped to the strip, so an edge shows only
            // where the page really ends: page 0..500 and strip 480..520 give white up to 500.
            GR->IntFillRect(0xFFFFFFFF, common);
            TGLPen pen(0xFFC0C0C0, 1);
            GR->IntDrawRect(&pen, p);
        }
    }
    // Full redraw: the strips show the shapes too, not only the page.
    DrawShapesToBackground(GR, R, {}, false, true);
    c->restore();
}

// Draws the view's background with any matrix onto any painter, leaving the cached bitmap and a
// pending drawing alone. Shapes are drawn whole in one pass, with no shares or split groups, and
// hidden layers are left out in cut mode too.
void TEditingFrame::RenderViewBackground(QPainter& Canvas, const TRect& R, const IMatrix& VM)
{
    if (!VM)
        return;
    FCutJob->StoreAvailArea();
    TGLGraphics gr(&Canvas, false);
    const std::unique_ptr<TDrawState> ds = MakeDrawState();
    ds->ClipRect = TRectF(float(R.Left), float(R.Top), float(R.Right), float(R.Bottom));
    gr.SetDrawState(ds.get());
    Canvas.save();
    Canvas.setClipRect(QRect(R.Left, R.Top, R.Width(), R.Height()));
    Canvas.fillRect(QRect(R.Left, R.Top, R.Width(), R.Height()), QColor::fromRgba(FView->CurrBGColor()));
    if (TPageDrawer* pd = GetPageDrawer())
        pd->RenderMediaBG(&Canvas, VM);
    ResetLayerAttrCache();
    if (FShapeList)
        for (int32_t i = 0; i < FShapeList->Count(); ++i) {
            TShape* s = ShapeAt(*FShapeList, i);
            if (!BoundsValid(s->JobBounds()) || !IsShapeLayerVisible(s))
                continue;
            const TBounds2D db = VM->toBounds(s->JobBounds());
            if (FiniteRect(db) && RectsMeet(BoundsToIntRect(db), R))
                DrawShapeGuarded(s, &gr, VM);
        }
    Canvas.restore();
}

void TEditingFrame::RefreshSelectionLayers(bool Show)
{
    if (!Show && FLayerMan)
        FLayerMan->UpdateLayer(NodeLayerHover, nullptr, true);
    // The selection info belongs to object mode and the edit layers to node and pen mode, so in
    // any other combination each is taken away rather than left stale.
    FSelectionInfo->DrawSelectionInfo(Show && FEditMode == TEditMode::Object && FSelCount > 0);
    if (TNodeEditStateBase* editor = FNodeEditing->NodeEditor()) {
        if (Show && (FEditMode == TEditMode::Node || FEditMode == TEditMode::Pen))
            editor->RebuildEditLayers();
        else
            editor->EraseEditLayers();
    }
}

// --- Cut-mode and print decorations ----------------------------------------------------------------------

TBounds2D TEditingFrame::GetWeedBoxBounds() const
{
    if (!IsCutMode() || !GlobalDocEditor() || !GlobalDocEditor()->AutoweedBox() || !FShapeList)
        return InvalidBounds;
    // Only shapes wholly inside the inner area less 4 units count. With an inner area of 0..100, a
    // shape at 2..30 is left out, while one at 10..40 is taken and gives a box of 5..45.
    const TBounds2D inner = BoundsInflate(GetInnerArea(), -4);
    const uint32_t c = GetActiveCellColor();
    TBounds2D b = InvalidBounds;
    for (int32_t i = 0; i < FShapeList->Count(); ++i) {
        TShape* s = ShapeAt(*FShapeList, i);
        if (s->Col() == c && BoundsInsideTol(s->JobBounds(), inner, 0))
            b = BoundsUnion(b, s->JobBounds());
    }
    // Invalid bounds are passed on unchanged, so that a caller can still tell that no shape was
    // found.
    return BoundsValid(b) ? BoundsInflate(b, 5) : b;
}

void TEditingFrame::DrawWeedBoxFrame(QPainter& Canvas)
{
    const TBounds2D b = GetWeedBoxBounds();
    if (!BoundsValid(b))
        return;
    const TBounds2D d = FView->ScreenVM()->toBounds(b);
    if (!FiniteRect(d))
        return;
    Canvas.save();
    Canvas.setBrush(Qt::NoBrush);
    Canvas.setPen(QPen(QColor::fromRgba(0xFF000080), 1));
    Canvas.drawRect(QRectF(d.Min.X, d.Min.Y, d.Max.X - d.Min.X, d.Max.Y - d.Min.Y));
    Canvas.restore();
}

void TEditingFrame::DrawCutModeCorners(QPainter& Canvas)
{
    if (!FPB)
        return;
    const float W = float(FPB->NativeWidth()), H = float(FPB->NativeHeight()), s = FPB->Scale();
    // Corner point, a point r along the top or bottom edge, then a curve to r along the side.
    auto corner = [&](float cx, float cy, float sx, float sy, float r) {
        // The control points lie on the two edges, so the curve runs into each edge without a
        // kink; for r = 20 they are about 9.1 from the corner. The signs sx and sy point from the
        // corner into the canvas.
        const float k = 0.4554f * r;
        QPainterPath p;
        p.moveTo(cx, cy);
        p.lineTo(cx + sx * r, cy);
        p.cubicTo(cx + sx * k, cy, cx, cy + sy * k, cx, cy + sy * r);
        p.closeSubpath();
        Canvas.fillPath(p, Qt::white);
    };
    Canvas.save();
    Canvas.setOpacity(1);
    corner(0, 0, 1, 1, 20 * s);
    // The top right corner is larger than the others. FillBeyondNativeRect repeats these radii and
    // must be changed along with them.
    corner(W, 0, -1, 1, 33 * s);
    corner(0, H, 1, -1, 20 * s);
    corner(W, H, -1, -1, 20 * s);
    Canvas.restore();
}

bool TEditingFrame::HasPrintArtwork() const
{
    // Without an enabled paper size nothing counts as print artwork, whatever the shapes are.
    // Otherwise one print shape, logo, warped group or group holding a logo is enough.
    if (!UserPaperSize().Enabled || !FShapeList)
        return false;
    for (int32_t i = 0; i < FShapeList->Count(); ++i) {
        TShape* s = ShapeAt(*FShapeList, i);
        if (s->ToolNo() > ctPrintOnly || s->IsLogo() || dynamic_cast<TWarpedGroup*>(s))
            return true;
        if (auto* g = dynamic_cast<TGroupShape*>(s); g && g->HasLogoChildren())
            return true;
    }
    return false;
}

void TEditingFrame::DrawPrintAreaFrame(QPainter& Canvas, const IMatrix& VMin)
{
    if (!HasPrintArtwork())
        return;
    const TBounds2D b = CalcPrintArtworkBounds();
    if (!BoundsValid(b))
        return;
    // A caller drawing with another matrix passes it in; otherwise the screen's is used.
    const IMatrix vm = VMin ? VMin : FView->ScreenVM();
    const TBounds2D d = vm->toBounds(b);
    if (!FiniteRect(d))
        return;
    // Snapped to pixel centres so that the 1-px dashes stay sharp.
    const QRectF r(std::floor(d.Min.X) + 0.5, std::floor(d.Min.Y) + 0.5, std::floor(d.Max.X) - std::floor(d.Min.X),
                   std::floor(d.Max.Y) - std::floor(d.Min.Y));
    const bool cut = IsCutMode();
    Canvas.save();
    Canvas.setOpacity(cut ? 0.6 : 0.4);
    Canvas.setBrush(Qt::NoBrush);
    Canvas.setPen(QPen(QColor::fromRgba(cut ? 0xFF000080 : 0x0FF00000), 1, Qt::DashLine));
    Canvas.drawRect(r);
    Canvas.restore();
    // The marks get the job bounds and the matrix, not the snapped rectangle, so the rounding
    // above does not move them.
    DrawPrintCornerMarks(BoundsToRectF(b), &Canvas, vm);
}

void TEditingFrame::TransformSelection(const IMatrix& M, bool WithUndo)
{
    if (!M || FSelCount == 0 || !FShapeList)
        return;
    // Converted once, so that each selected shape gets exactly the same transform.
    const TPosVector P = MatrixObjToPosVec(M);
    if (WithUndo)
        FShapeListUndo->BeginSelectionChange();
    try {
        for (int32_t i = 0; i < FShapeList->Count(); ++i)
            if (TShape* s = ShapeAt(*FShapeList, i); s->Selected)
                s->Transform(P);
    } catch (...) {
        // A failure halfway leaves some shapes moved and others not, so the open undo change is
        // aborted before the exception goes on to the caller.
        if (WithUndo)
            FShapeListUndo->AbortChange();
        throw;
    }
    BeginLayerUpdate();
    RebuildTransformBox(true);
    // While rendering is held, the background is not redrawn here.
    if (FPB && FRenderHold == 0)
        RenderBackground(FPB->NativeRect());
    FView->UpdateScrollBars();
    EndLayerUpdate();
    if (WithUndo && GlobalDocEditor() && GlobalDocEditor()->CurrDoc())
        FShapeListUndo->EndChange(true);
    else if (WithUndo)
        FShapeListUndo->EndChange(false);
    // Sent after the undo change is closed, so that whoever reacts to it finds the change already
    // ended.
    GlobalPropertyHub().StateChanged();
}
