// What the trace wizard's paint box shows in each step and how the mouse, the keys, the tool bar
// and the scroll bars act on it. Positions are device pixels (sx, sy); image points come from them
// through the inverse of the model's view matrix.
#include "tracing/ui/ContourTraceDlg.h"

#include "controls/kit/GuardedCall.h"
#include "controls/kit/NativePaintboxWrapper.h"
#include "curves/CompoundGeo.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "render/canvas/RenderCanvas.h"
#include "tracing/ContourTraceModel.h"
#include "weld/job/GeoContourManager.h"
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace {

// Rounds to the nearest integer with ties going to the even one under the default rounding mode,
// so 2.5 gives 2 and 3.5 gives 4. The rounded value must fit in 32 bits.
int32_t RoundI(double v) { return int32_t(std::nearbyint(v)); }

// Sorts the two corners, so a drag in any direction gives a rectangle with Left <= Right and Top
// <= Bottom: (10, 40) to (4, 50) becomes 4, 40, 10, 50.
TRect NormRect(float x0, float y0, float x1, float y1)
{
    return {RoundI(std::min(x0, x1)), RoundI(std::min(y0, y1)), RoundI(std::max(x0, x1)), RoundI(std::max(y0, y1))};
}

// Blends a colour with straight alpha over white and returns it opaque. The 127 makes the integer
// division round to nearest: black at alpha 128 gives (0 + 255 * 127 + 127) / 255 = 127 per
// channel, so 0x80000000 becomes 0xFF7F7F7F.
uint32_t OverWhite(uint32_t c)
{
    const uint32_t a = c >> 24;
    auto ch = [a](uint32_t v) { return (v * a + 255 * (255 - a) + 127) / 255; };
    return 0xFF000000u | (ch((c >> 16) & 0xFF) << 16) | (ch((c >> 8) & 0xFF) << 8) | ch(c & 0xFF);
}

} // namespace

// --- Paint box ------------------------------------------------------------------------------------

TTracePaintBox::TTracePaintBox(TContourTraceDlg* owner, QWidget* parent) : QWidget(parent), FOwner(owner)
{
    // Without tracking, Qt sends moves only while a button is held, and the brush outline and the
    // loupe could not follow a hovering pointer.
    setMouseTracking(true);
    // Return and Escape for the curve tool arrive here only while the box has the focus. A click
    // gives it; the Tab key does not.
    setFocusPolicy(Qt::ClickFocus);
    // Qt no longer erases the background before a paint, so PaintBoxPaint has to cover the whole
    // box itself. Its first fill does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TTracePaintBox::paintEvent(QPaintEvent*)
{
    // Counted before the painting starts, so a paint that fails or returns early is counted too.
    ++PaintCount;
    QPainter p(this);
    // Logged only: a message box from a paint event would be painted over and asked again.
    GuardedCall(QStringLiteral("Trace wizard, paint"), [&] { FOwner->PaintBoxPaint(p); });
}

void TTracePaintBox::mousePressEvent(QMouseEvent* e)
{
    const QPointF q = e->position();
    FOwner->RunCommand("Mouse down",
                       [&] { FOwner->PaintBoxMouseDown(e->button(), e->modifiers(), float(q.x()), float(q.y())); });
}

void TTracePaintBox::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF q = e->position();
    FOwner->RunCommand("Mouse move",
                       [&] { FOwner->PaintBoxMouseMove(e->buttons(), e->modifiers(), float(q.x()), float(q.y())); });
}

void TTracePaintBox::mouseReleaseEvent(QMouseEvent* e)
{
    const QPointF q = e->position();
    FOwner->RunCommand("Mouse up",
                       [&] { FOwner->PaintBoxMouseUp(e->button(), e->modifiers(), float(q.x()), float(q.y())); });
}

void TTracePaintBox::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Qt delivers press, double click, release: the press of the second click already went to the
    // tool, the double click finishes a curve.
    FOwner->RunCommand("Double click", [&] { FOwner->PaintBoxDblClick(); });
    e->accept();
}

// Runs without RunCommand because it does no more than set a flag.
void TTracePaintBox::enterEvent(QEnterEvent*) { FOwner->PaintBoxMouseEnter(); }

void TTracePaintBox::leaveEvent(QEvent*)
{
    FOwner->RunCommand("Mouse leave", [&] { FOwner->PaintBoxMouseLeave(); });
}

void TTracePaintBox::keyPressEvent(QKeyEvent* e)
{
    // Only the curve tool has a use for these keys. With another tool they go to the base class,
    // which ignores them and so lets them travel on to the parent widgets.
    if (FOwner->SketchTool() == TContourTraceDlg::stCurve &&
        (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape)) {
        FOwner->RunCommand("Key", [&] { FOwner->PaintBoxKeyDown(e->key()); });
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TTracePaintBox::keyReleaseEvent(QKeyEvent* e)
{
    FOwner->PaintBoxKeyUp();
    QWidget::keyReleaseEvent(e);
}

// --- Painting -------------------------------------------------------------------------------------

void TContourTraceDlg::ValidatePaintBoxSize()
{
    // The place is taken relative to the dialog, not to the direct parent, because
    // PointerNativePos and the paint transform both work from these dialog coordinates.
    const QPoint o = PaintBox->mapTo(this, QPoint(0, 0));
    const TRectF abs(float(o.x()), float(o.y()), float(o.x() + PaintBox->width()), float(o.y() + PaintBox->height()));
    if (FPB->ValidateScaleAndSize(float(PaintBox->devicePixelRatioF()), abs)) {
        // The model gets the new view size before its zoom is validated, since the view it works
        // out has to fit the new size. When the wrapper reports no change, the model is left
        // alone.
        FTraceMan->SetViewWidth(FPB->NativeWidth());
        FTraceMan->SetViewHeight(FPB->NativeHeight());
        FTraceMan->InvalidateZoom();
        FTraceMan->ValidateZoom();
        Refresh();
    }
}

void TContourTraceDlg::PaintBoxPaint(QPainter& p)
{
    // A paint that arrives while another is running is dropped. Mouse moves and changes of the
    // colour tolerance test the same flag, so they cannot alter the model in the middle of a
    // paint.
    if (FPainting)
        return;
    ValidatePaintBoxSize();
    // The native size comes from the preview's rounded edges in the dialog; at a fractional screen
    // scale the dialog can give the preview one device row or column more.
    p.fillRect(QRectF(0, 0, PaintBox->width(), PaintBox->height()), QColor::fromRgba(0xFFF8F8F8u));
    const TRectF cb = FPB->ClientBounds();
    // Qt applies the left factor first: native pixels go to dialog coordinates, then the origin of
    // the box is subtracted. From here on one drawing unit is one device pixel, which is why the
    // layers can be drawn at (0, 0) unscaled.
    p.setTransform(FPB->GetNativeMatrix() * QTransform::fromTranslate(-cb.Left, -cb.Top));
    FPainting = true;
    // Clears the flag on leaving the function, also when an exception does so. If it stayed set,
    // the box would not paint again.
    struct TDone {
        bool& B;
        ~TDone() { B = false; }
    } done{FPainting};
    TRenderCanvas cv(&p);
    TContourTraceModel* M = FTraceMan.get();
    const float W = float(FPB->NativeWidth()), H = float(FPB->NativeHeight());
    const TRectF dev(0, 0, W, H);
    if (FViewMode == vmMask) {
        cv.FillRect(dev, 0xFFF8F8F8u);
        DrawMaskStep(cv);
    } else {
        cv.FillRect(dev, 0xFFF8F8F8u);
        const TRect& va = M->ViewArea();
        const TRectF vr(float(va.Left), float(va.Top), float(va.Right), float(va.Bottom));
        if ((FViewMode == vmTracing || FViewMode == vmSmooth) && M->SrcBM()) {
            const QImage& src = *M->SrcBM();
            cv.DrawBitmap(&src, TRectF(0, 0, float(src.width()), float(src.height())), vr, 1, false);
            if (FViewMode == vmTracing) {
                // The rectangle starts out empty, so no band appears until progress has given it a
                // height.
                if (FProgressRect.Bottom > FProgressRect.Top)
                    cv.FillRect(FProgressRect, 0x40606060u);
            } else {
                // The model has to know the holes switch and the smallest area before it builds
                // the layer. The slider holds the side of a square, so 12 means an area of 144.
                M->WantHoles = cbHoles->isChecked();
                M->MinArea = float(tbMinArea->value()) * float(tbMinArea->value());
                if (auto layer = M->BuildGeoLayer(0.65f))
                    p.drawImage(QPointF(0, 0), *layer);
                else
                    cv.FillRect(vr, 0xBFFFFFFFu);
                // The zoom frame belongs to a running drag, and it is left out while the progress
                // bar is shown.
                if (FZoomPanMode == zpZoom && FMD && !ProgressBar->isVisible())
                    DrawRubberRect(cv, FLastRect, 0xFF0080FFu, true);
            }
        } else if (FViewMode == vmOffset) {
            DrawOffsetPreview(cv);
            if (FZoomPanMode == zpZoom && FMD)
                DrawRubberRect(cv, FLastRect, 0xFF0080FFu, true);
            if (FZoomPanMode == zpBleedPick)
                DrawLoupe(cv);
        }
    }
    QPainter* q = cv.Canvas();
    q->save();
    q->setRenderHint(QPainter::Antialiasing, false);
    q->setBrush(Qt::NoBrush);
    q->setPen(QPen(QColor::fromRgba(0xFFC0C0C0u), 1));
    q->drawRect(QRectF(0.5, 0.5, W - 2, H - 2));
    q->restore();
}

// Builds the picture from bottom to top: the view bitmap, which already has the zoom and pan in
// it, then the tolerance layer, then the overlay of the active tool.
void TContourTraceDlg::DrawMaskStep(TRenderCanvas& cv)
{
    TContourTraceModel* M = FTraceMan.get();
    QPainter* p = cv.Canvas();
    if (!M->ViewBM().isNull())
        p->drawImage(QPointF(0, 0), M->ViewBM());
    if (M->AMask()) {
        const bool grid = cbShowGrid->isChecked();
        if (auto layer =
                M->BuildTolLayer(CurrTol255(), grid ? TMaskDisplayMode::ImgGridBG : TMaskDisplayMode::RedBlueTint)) {
            p->save();
            // The grid display replaces the picture and is drawn in full. The tint lies over the
            // picture, so the slider sets how much shows through: 40 gives an opacity of 0.4.
            p->setOpacity(grid ? 1.0 : double(tbOpacity->value()) / 100);
            p->drawImage(QPointF(0, 0), *layer);
            p->restore();
        }
    }
    DrawToolOverlay(cv);
}

void TContourTraceDlg::DrawToolOverlay(TRenderCanvas& cv)
{
    TMaskBlobStack* S = FTraceMan->MaskStack();
    // While Zoom or Pan is pressed, a click goes to them and not to the tool, so the brush outline
    // and the loupe are hidden.
    const bool navigating = btnZoom->isChecked() || btnPan->isChecked();
    // ForgetLast sets the position to -1000, which here means that none is known. A drag counts as
    // hovering even when the pointer has left the box.
    const bool hover = (FMouseOver || FMD) && !navigating && FLastX > -1000;
    switch (FSketchTool) {
    case stSketch:
        if (hover)
            S->DrawSketchLayer(FLastX, FLastY, &cv);
        break;
    case stLasso:
    // Drawn without the hover test, so the points placed so far stay visible when the pointer
    // leaves the box or Zoom is pressed between two clicks.
    case stCurve: S->DrawPolyLayer(FLastX, FLastY, &cv); break;
    case stRect:
        if (FMD)
            DrawRubberRect(cv, FLastRect, 0xFF00FF00u, false);
        break;
    case stPickRemove:
    case stPickInclude:
        if (hover)
            DrawLoupe(cv);
        break;
    default: break;
    }
    if (FZoomPanMode == zpZoom && FMD)
        DrawRubberRect(cv, FLastRect, 0xFF0080FFu, true);
}

void TContourTraceDlg::DrawRubberRect(TRenderCanvas& cv, const TRect& r, uint32_t col, bool dashed)
{
    // Returns only when both sides are empty. A drag that is exactly horizontal or vertical still
    // shows as a line.
    if (r.Right <= r.Left && r.Bottom <= r.Top)
        return;
    QPainter* p = cv.Canvas();
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setBrush(Qt::NoBrush);
    // The half pixel puts the one-pixel pen on pixel centres, so the line covers one row or column
    // of pixels.
    const QRectF q(r.Left + 0.5, r.Top + 0.5, r.Right - r.Left, r.Bottom - r.Top);
    // The white line underneath fills the gaps between the dashes, so the frame can be seen on
    // dark and on light pictures.
    p->setPen(QPen(Qt::white, 1));
    p->drawRect(q);
    p->setPen(QPen(QColor::fromRgba(col), 1, dashed ? Qt::DashLine : Qt::SolidLine));
    p->drawRect(q);
    p->restore();
}

void TContourTraceDlg::DrawLoupe(TRenderCanvas& cv)
{
    TContourTraceModel* M = FTraceMan.get();
    uint32_t c;
    // The position is kept in source pixels. Outside the source there is no colour to show, so
    // nothing is drawn and c is not read.
    if (!SourcePixel(FLastNx, FLastNy, c))
        return;
    // Goes from the source position back to a device pixel, the reverse of ImagePt. With VSX = 10
    // and VS = 2, source column 5 lies at 20.
    const float a = float(RoundI(M->VSX + M->VS * FLastNx)), b = float(RoundI(M->VSY + M->VS * FLastNy));
    const uint32_t opaque = c | 0xFF000000u;
    // The swatch is 30 by 20 device pixels and sits 16 pixels right of and below the point, so it
    // does not cover the pixel being picked.
    const TRectF sw(a + 16, b + 16, a + 46, b + 36);
    cv.FillRect(sw, 0xFFFFFFFFu);
    cv.FillRect(sw, opaque);
    QPainter* p = cv.Canvas();
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setBrush(Qt::NoBrush);
    // The frame takes the inverted colour so that it stands out from the swatch: 0xFF203040 gets
    // the frame 0xFFDFCFBF.
    p->setPen(QPen(QColor::fromRgba(0xFF000000u | (~opaque & 0xFFFFFFu)), 1));
    p->drawRect(QRectF(sw.Left + 0.5, sw.Top + 0.5, sw.Width() - 1, sw.Height() - 1));
    p->setPen(QPen(QColor::fromRgba(0xFF00FF00u), 1));
    p->drawLine(QPointF(a + 0.5, b - 4), QPointF(a + 0.5, b + 4));
    p->drawLine(QPointF(a - 4, b + 0.5), QPointF(a + 4, b + 0.5));
    p->restore();
}

// Draws the last step into an image of its own: checker grid, bleed stroke, picture, inner bleed,
// cut line. The order matters, as each of these covers what was drawn before it. Without a source
// or a usable outline it draws nothing.
void TContourTraceDlg::DrawOffsetPreview(TRenderCanvas& cv)
{
    TContourTraceModel* M = FTraceMan.get();
    if (!M->SrcBM())
        return;
    const float offset = CurrOffset();
    const float side = float(tbMinArea->value());
    // The outline is filtered afresh from the raw geometry in each paint, so a change of the
    // smallest area or of the holes switch shows without a new trace.
    TRefPtr<TCompoundGeo> cg =
        TContourTraceModel::GetFilteredBaseGeo(M->GeoMan()->RawGeo(), cbHoles->isChecked(), side * side);
    if (!cg)
        return;
    // The pieces have to be combined before curve 0 is read below, as that one curve stands for
    // the whole outline.
    cg->CombineAll();
    if (cg->GeoCount() == 0)
        return;
    const IMatrix VM = M->GetVM();
    auto base = cg->GetGeoCurve(0)->BuildPath(0.25f, VM);
    if (!base || base->IsEmpty())
        return;
    const int W = FPB->NativeWidth(), H = FPB->NativeHeight();
    // A QImage is null when its size is empty or its memory cannot be had. The preview is then
    // left out.
    QImage bd(W, H, QImage::Format_ARGB32);
    if (bd.isNull())
        return;
    TContourTraceModel::RenderCheckerGrid(bd, 27, 30);
    {
        // This canvas lives only inside the block, so painting on bd has ended before bd itself is
        // drawn.
        TRenderCanvas c(&bd);
        const bool bleed = cbBleed->isChecked();
        const bool wire = btnWireframe->isChecked();
        if (bleed) {
            TStrokeBrush s;
            s.Kind = TBrushKind::Solid;
            s.Color = FBleedCol;
            // A stroke is centred on its path, so half its width falls outside; hence the factor
            // 2. An offset of 5 and a bleed of 3 at VS = 2 give a width of 32 device pixels, of
            // which 16, or 8 source pixels, lie outside the outline.
            s.Thickness = (offset + float(sbBleedOS->value())) * 2 * M->VS;
            s.Join = TStrokeJoin::Round;
            c.DrawPath(base.get(), s, 1);
        }
        // The clip is set after the bleed stroke, so it cuts the picture and the white veil but
        // leaves the bleed outside the outline in place.
        const bool clip = cbClip->isChecked();
        if (clip)
            c.ClipPath(base.get(), false);
        const QImage& src = *M->SrcBM();
        const TRect& va = M->ViewArea();
        const TRectF vr(float(va.Left), float(va.Top), float(va.Right), float(va.Bottom));
        c.DrawBitmap(&src, TRectF(0, 0, float(src.width()), float(src.height())), vr, 1, false);
        if (wire)
            c.FillRect(vr, 0x99FFFFFFu);
        // Taken off before the inner bleed and the cut line, which would otherwise lose the part
        // outside the base outline.
        if (clip)
            c.PopClip();
        // Drawn after the picture so that it covers its edge. The width of 3 source pixels is
        // centred on the outline, which leaves 1.5 on the inner side.
        if (bleed && cbInnerBleed->isChecked())
            c.DrawPath(base.get(), FBleedCol, 3 * M->VS, wire ? 0.3f : 1.0f);
        M->WantHoles = cbOSHoles->isChecked();
        // The side is at least 10 here, unlike in the filter above: a slider value of 4 gives an
        // area of 100 for the cut contour but 16 for the base outline. A value of 12 gives 144 for
        // both.
        const float a = std::max(side, 10.0f);
        M->MinArea = a * a;
        if (M->GeoRes()) {
            auto cut = M->GeoRes()->BuildPath(0.25f, VM);
            // A solid white line lies under the dashes, so the cut line stays readable on a dark
            // picture.
            c.DrawPath(cut.get(), 0xFFFFFFFFu, 1, 1);
            TStrokeBrush d;
            d.Kind = TBrushKind::Solid;
            d.Color = 0xFF0050A0u;
            d.Thickness = 1.5f;
            d.Dash = TStrokeDash::Dash;
            c.DrawPath(cut.get(), d, 1);
        }
    }
    cv.Canvas()->drawImage(QPointF(0, 0), bd);
}

// --- Positions ------------------------------------------------------------------------------------

// The native pixel painted under the pointer: the preview paints native pixel 0 on the device pixel
// its place in the dialog truncates to.
TPointF TContourTraceDlg::PointerNativePos(float x, float y) const
{
    const float s = FPB->Scale();
    const TRectF& cb = FPB->ClientBounds();
    // Truncates as the preview does, not to nearest: an origin of 11 at scale 1.25 is 13.75 and
    // gives device pixel 13. Rounding to 14 would shift the pointer by one pixel against the
    // picture.
    const auto zero = [s](float origin) { return int32_t(std::trunc(double(origin) * s)); };
    return FPB->GetNativePos(PointerPixelCentre(cb.Left, x, s, zero(cb.Left)),
                             PointerPixelCentre(cb.Top, y, s, zero(cb.Top)));
}

// Solves sx = VSX + VS * ix for ix. With VSX = 10 and VS = 2, device pixel 20 is source position
// 5. The scale is 0 while there is no view yet, and the answer is then (0, 0) instead of a
// division by zero.
TPointF TContourTraceDlg::ImagePt(float sx, float sy) const
{
    const TContourTraceModel* M = FTraceMan.get();
    if (M->VS == 0)
        return {0, 0};
    return {(sx - M->VSX) / M->VS, (sy - M->VSY) / M->VS};
}

bool TContourTraceDlg::SourcePixel(float ix, float iy, uint32_t& argb) const
{
    const QImage* src = FTraceMan->SrcBM();
    if (!src)
        return false;
    // Rounded before the range test, so -0.4 still reads column 0, while 99.6 in a source 100
    // pixels wide becomes 100 and is refused. On a refusal argb keeps its old value.
    const int x = RoundI(ix), y = RoundI(iy);
    if (x < 0 || y < 0 || x >= src->width() || y >= src->height())
        return false;
    argb = uint32_t(src->pixel(x, y));
    // When the transparency of the art is not used, a pick must give the colour as it looks on
    // white. A fully transparent pixel then counts as white, not as the colour hidden in it.
    if (FTraceMan->SrcHasAlpha() && !swUseArtMask->isChecked())
        argb = OverWhite(argb);
    return true;
}

// Gives the mask value a new shape carries: 254 removes, 255 includes, and mode 3 takes the
// current mask tolerance. InvertLastDrawing relies on the same 254 and 255, so they have to be
// changed together.
uint8_t TContourTraceDlg::PaintValue() const
{
    switch (FSketchDrawMode) {
    case 1: return 254;
    case 2: return 255;
    case 3: return CurrTol255();
    default: return 0;
    }
}

// Marks the last position as unknown, so the brush outline and the loupe stay hidden until the
// next move sets a position.
void TContourTraceDlg::ForgetLast() { FLastX = FLastY = -1000; }

// --- Tools ----------------------------------------------------------------------------------------

void TContourTraceDlg::SelectTool(int32_t aTool)
{
    FSketchTool = aTool;
    // Zoom and Pan take the mouse before any tool does, so choosing a tool has to end them.
    // Choosing no tool leaves them as they are.
    if (aTool > stNone)
        SelectZoomPanMode(zpNone);
    const std::pair<QToolButton*, int32_t> tools[] = {{btnSketch, stSketch},         {btnLasso, stLasso},
                                                      {btnCurve, stCurve},           {btnRect, stRect},
                                                      {btnPickRemove, stPickRemove}, {btnPickInclude, stPickInclude}};
    for (const auto& [b, tag] : tools) {
        // Setting the check mark would otherwise emit the button's signals and could start another
        // selection from inside this one.
        const QSignalBlocker block(b);
        b->setChecked(FSketchTool == tag);
    }
    UpdateMaskButtons();
    PaintBox->update();
}

void TContourTraceDlg::SelectPaintMode(int32_t aMode)
{
    FSketchDrawMode = aMode;
    // The handlers that test this counter take changes made now as the program's own, not the
    // user's. It is a counter so that such sections can be nested. Modes other than 1 and 2 leave
    // the radio buttons as they are.
    ++FUpdatingScreen;
    if (aMode == 1)
        rbRemove->setChecked(true);
    else if (aMode == 2)
        rbInclude->setChecked(true);
    --FUpdatingScreen;
}

void TContourTraceDlg::SelectZoomPanMode(int32_t aMode)
{
    FZoomPanMode = aMode;
    // The three buttons exclude one another: at most the one of the new mode stays pressed, and
    // zpNone releases them all.
    for (auto [b, m] :
         {std::pair<QToolButton*, int32_t>{btnZoom, zpZoom}, {btnPan, zpPan}, {btnBleedPick, zpBleedPick}}) {
        const QSignalBlocker block(b);
        b->setChecked(FZoomPanMode == m);
    }
    PaintBox->update();
}

void TContourTraceDlg::UpdateMaskButtons()
{
    TMaskBlobStack* S = FTraceMan->MaskStack();
    const bool shapes = S->BlobList().Count() > 0;
    // Colour picks are not part of the shape stack. They count for Reset, but Undo and Redo look
    // at shapes alone.
    const bool picks = !FTraceMan->ColorMatchList.empty();
    btnUndo->setEnabled(FViewMode == vmMask && shapes);
    btnRedo->setEnabled(FViewMode == vmMask && S->UndoList().Count() > 0);
    btnResetAll->setEnabled(shapes || picks);
    const bool pickTool = FSketchTool == stPickRemove || FSketchTool == stPickInclude;
    btnInvert->setEnabled(shapes || (pickTool && picks));
}

// Zoom and Pan stay pressed; a release turns the mode off when the button was pressed already.
void TContourTraceDlg::ZoomBtnPressed()
{
    FZoomWasDown = FZoomPanMode == zpZoom;
    FCornerZoomWasDown = FZoomWasDown;
}

// Decides by the mode noted at the press, not by the check mark, which Qt may have toggled in
// between. The first click finds Zoom off and turns it on; the next finds it on and turns it off.
void TContourTraceDlg::ZoomBtnReleased() { SelectZoomPanMode(FZoomWasDown ? zpNone : zpZoom); }

void TContourTraceDlg::PanBtnPressed() { FPanWasDown = FZoomPanMode == zpPan; }

void TContourTraceDlg::PanBtnReleased() { SelectZoomPanMode(FPanWasDown ? zpNone : zpPan); }

void TContourTraceDlg::CornerPressed()
{
    FTraceMan->ZoomToAll();
    Refresh();
}

void TContourTraceDlg::CornerReleased()
{
    FZoomWasDown = FCornerZoomWasDown;
    ZoomBtnReleased();
}

// --- Mouse ----------------------------------------------------------------------------------------

void TContourTraceDlg::PaintBoxMouseDown(Qt::MouseButton btn, Qt::KeyboardModifiers mods, float x, float y)
{
    PaintBox->setFocus();
    // The box takes the focus in any case, but while a command is running, or in the tracing step,
    // the click goes no further.
    if (FViewMode == vmTracing || FBusy > 0)
        return;
    const TPointF n = PointerNativePos(x, y);
    const float sx = float(RoundI(n.X)), sy = float(RoundI(n.Y));
    FFirstX = sx;
    FFirstY = sy;
    // Drops the rectangle of the last drag, which would otherwise appear again between this press
    // and the first move.
    FLastRect = TRect();
    TContourTraceModel* M = FTraceMan.get();
    TMaskBlobStack* S = M->MaskStack();
    const bool shift = mods & Qt::ShiftModifier;
    // Navigation and the bleed colour pick come before the mask tools. The press only records
    // where the drag began; PaintBoxMouseUp does the work.
    if (btnZoom->isChecked() || btnPan->isChecked() || (FViewMode == vmOffset && FZoomPanMode == zpBleedPick)) {
        FMD = true;
        return;
    }
    if (FViewMode != vmMask)
        return;
    // A right click switches between removing and including, and any mode other than 1 becomes 1.
    // It is not taken while a stroke or a polygon is open, as its value would then change halfway.
    if (btn == Qt::RightButton && !shift && !S->HasPolyPts() && !S->CurrBlob()) {
        SelectPaintMode(FSketchDrawMode == 1 ? 2 : 1);
        return;
    }
    switch (FSketchTool) {
    case stSketch:
        FMD = true;
        // Shift changes the size of the brush and begins no stroke. The last position is pinned
        // here, so the outline grows around this point.
        if (shift) {
            FLastX = sx;
            FLastY = sy;
        } else {
            S->BeginSketch(M->GetVM(), PaintValue());
            S->AddSketchPt(sx, sy, false);
            // The stroke exists only once the stack has a current shape. Until then there is
            // nothing to rebuild and the old position stays.
            if (S->CurrBlob()) {
                M->RebuildCMask();
                Refresh();
                FLastX = sx;
                FLastY = sy;
                PaintBox->update();
            }
        }
        break;
    case stLasso:
    case stCurve:
        if (btn == Qt::RightButton)
            break;
        FMD = true;
        // An open polygon goes on over several clicks. The user may have zoomed or changed the
        // paint mode since the last one, so the view matrix and the value are renewed before the
        // point is added.
        if (S->HasPolyPts()) {
            S->SetScreenVM(M->GetVM());
            S->CurrModeVal = PaintValue();
        } else
            S->BeginPoly(M->GetVM(), PaintValue(), FSketchTool == stCurve);
        S->AddPolyPt(sx, sy, false);
        if (S->CurrBlob()) {
            Refresh();
            FLastX = sx;
            FLastY = sy;
        }
        break;
    case stRect:
    case stPickRemove:
    // These tools only note the drag here. The rectangle or the picked colour is made on release.
    case stPickInclude: FMD = true; break;
    default: break;
    }
}

void TContourTraceDlg::PaintBoxMouseMove(Qt::MouseButtons btns, Qt::KeyboardModifiers mods, float x, float y)
{
    if (FPainting)
        return;
    // Set here as well, so hovering is right even if no enter event came before this move.
    FMouseOver = true;
    const TPointF n = PointerNativePos(x, y);
    const float sx = float(RoundI(n.X)), sy = float(RoundI(n.Y));
    const TPointF ip = ImagePt(sx, sy);
    // Stored before the early returns below, because the loupe reads this position for both the
    // mask picks and the bleed colour pick.
    FLastNx = ip.X;
    FLastNy = ip.Y;
    const bool zoom = btnZoom->isChecked(), pan = btnPan->isChecked();
    if (!FMD && (zoom || pan))
        return;
    // The loupe follows the pointer whether or not a button is held, so the pick tools are served
    // before the drag code.
    if (FViewMode == vmMask && (FSketchTool == stPickRemove || FSketchTool == stPickInclude)) {
        FLastX = sx;
        FLastY = sy;
        PaintBox->update();
        return;
    }
    if (FViewMode == vmOffset && FZoomPanMode == zpBleedPick) {
        PaintBox->update();
        return;
    }
    TContourTraceModel* M = FTraceMan.get();
    TMaskBlobStack* S = M->MaskStack();
    const bool shift = mods & Qt::ShiftModifier, ctrl = mods & Qt::ControlModifier;
    if ((btns & (Qt::LeftButton | Qt::RightButton)) && FMD) {
        // Pan has no branch of its own: the view stays still during the drag and moves on release.
        if (zoom) {
            FLastRect = NormRect(FFirstX, FFirstY, sx, sy);
            PaintBox->update();
        } else if (!pan && FViewMode == vmMask && !(btns & Qt::RightButton)) {
            switch (FSketchTool) {
            case stSketch:
                if (shift) {
                    // The brush radius follows the horizontal distance from the press: 30 pixels
                    // to the right give 40. It stays within 1 to 100, so moving left cannot make
                    // it zero or negative.
                    S->ScreenRadius = std::clamp(sx - FFirstX + 10, 1.0f, 100.0f);
                    PaintBox->update();
                } else if (S->AddSketchPt(sx, sy, ctrl) && S->CurrBlob()) {
                    // The mask of the current stroke is rebuilt only when the stack took the
                    // point, which spares the work for moves that add nothing.
                    M->RebuildCMask();
                    Refresh();
                    FLastX = sx;
                    FLastY = sy;
                    PaintBox->update();
                }
                break;
            case stLasso:
            case stCurve:
                if (S->AddPolyPt(sx, sy, FSketchTool == stCurve) && S->CurrBlob()) {
                    FLastX = sx;
                    FLastY = sy;
                    Refresh();
                }
                break;
            case stRect:
                FLastRect = NormRect(FFirstX, FFirstY, sx, sy);
                PaintBox->update();
                break;
            default: break;
            }
        }
        return;
    }
    // Without a button the brush outline just follows the pointer, and no point is added.
    if (!(btns & (Qt::LeftButton | Qt::RightButton)) && FViewMode == vmMask && FSketchTool == stSketch) {
        FLastX = sx;
        FLastY = sy;
        PaintBox->update();
    }
}

// Closes the open polygon. The shape goes into the lasting mask before the mask of the current
// drawing is cleared, so the view refreshed at the end has it in place. If EndPoly gives no shape,
// nothing changes here.
void TContourTraceDlg::FinishPolygon()
{
    TContourTraceModel* M = FTraceMan.get();
    if (TMaskBlob* b = M->MaskStack()->EndPoly()) {
        M->AddToBMask(b);
        UpdateMaskButtons();
        M->ClearCMask();
        Refresh();
    }
}

void TContourTraceDlg::PaintBoxMouseUp(Qt::MouseButton btn, Qt::KeyboardModifiers mods, float x, float y)
{
    // Ignores a release whose press started no drag, such as the right click that switches the
    // paint mode, and one whose drag a double click has already ended.
    if (!FMD)
        return;
    FMD = false;
    const TPointF n = PointerNativePos(x, y);
    const float sx = float(RoundI(n.X)), sy = float(RoundI(n.Y));
    TContourTraceModel* M = FTraceMan.get();
    TMaskBlobStack* S = M->MaskStack();
    const bool shift = mods & Qt::ShiftModifier, ctrl = mods & Qt::ControlModifier;
    if (btnPan->isChecked()) {
        // Moves the view by the whole drag at once: a press at 100 and a release at 130 add 30 to
        // VSX. The remembered pointer position belongs to the old view and is forgotten.
        M->VSX += sx - FFirstX;
        M->VSY += sy - FFirstY;
        ForgetLast();
        M->InvalidateZoom();
        Refresh();
        return;
    }
    if (btnZoom->isChecked()) {
        // Zoom serves for one drag or click and then turns itself off.
        SelectZoomPanMode(zpNone);
        FLastRect = NormRect(FFirstX, FFirstY, sx, sy);
        // More than 8 pixels in either direction is a drag and zooms to that area; anything less
        // is a click that zooms in, or out with the right button. A drag of 5 by 9 counts as an
        // area.
        if (std::fabs(sx - FFirstX) > 8 || std::fabs(sy - FFirstY) > 8) {
            // Both corners are converted while the old scale and shift still hold, as ZoomToBounds
            // is about to replace them.
            const TPointF a = ImagePt(FFirstX, FFirstY), b = ImagePt(sx, sy);
            M->ZoomToBounds(TRectF(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)));
        } else if (btn == Qt::RightButton)
            M->ZoomOut();
        else
            M->ZoomIn();
        FLastRect = TRect();
        M->InvalidateZoom();
        Refresh();
        return;
    }
    if (FViewMode == vmMask) {
        btnResetAll->setEnabled(true);
        switch (FSketchTool) {
        case stSketch:
            if (shift)
                break;
            if (TMaskBlob* b = S->EndSketch()) {
                M->AddToBMask(b);
                M->ClearCMask();
                UpdateMaskButtons();
                ForgetLast();
                Refresh();
            }
            break;
        case stCurve:
            if (!S->HasPolyPts())
                break;
            // The release fixes the point that followed the pointer. The curve stays open for more
            // clicks until Ctrl, a double click or Return ends it.
            S->AddPolyPt(sx, sy, true);
            if (ctrl) {
                ForgetLast();
                FinishPolygon();
            } else if (S->CurrBlob()) {
                FLastX = sx;
                FLastY = sy;
                Refresh();
            }
            break;
        case stLasso:
            // With Shift held the lasso stays open, and the next press carries on from its points.
            // Without it the release closes the shape.
            if (!shift) {
                ForgetLast();
                FinishPolygon();
            }
            break;
        case stRect:
            FLastRect = NormRect(FFirstX, FFirstY, sx, sy);
            // Up to 3 pixels in both directions counts as a slip of the hand and makes no shape.
            if (std::fabs(sx - FFirstX) > 3 || std::fabs(sy - FFirstY) > 3) {
                // The shape is stored in source pixels, so it keeps its place in the picture when
                // the view is zoomed or moved later.
                const TPointF a = ImagePt(FFirstX, FFirstY), b = ImagePt(sx, sy);
                auto path = std::make_unique<TGPGraphicsPath>();
                path->AddRectF(TRectF(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)));
                path->CloseFigure();
                // Detach gives up the reference held here, so the list added to below becomes the
                // owner and releases it. The shape has to be in the list for Undo and for later
                // rebuilds of the mask.
                TMaskBlob* blob = MakeRef<TMaskBlob>(std::move(path), PaintValue()).Detach();
                S->BlobList().Add(blob);
                M->AddToBMask(blob);
                UpdateMaskButtons();
                M->ClearCMask();
                FFirstX = FFirstY = -1000;
                ForgetLast();
                FLastRect = TRect();
                Refresh();
            }
            FLastRect = TRect();
            break;
        case stPickRemove:
        // Stores the picked position as the hover position too, so the loupe shows the pixel that
        // was taken.
        case stPickInclude: AddColorPick(FLastNx = ImagePt(sx, sy).X, FLastNy = ImagePt(sx, sy).Y); break;
        default: break;
        }
        UpdateMaskButtons();
        return;
    }
    if (FViewMode == vmOffset && FZoomPanMode == zpBleedPick) {
        uint32_t c;
        const TPointF ip = ImagePt(sx, sy);
        // A click beside the picture keeps the old bleed colour, but the pick mode ends either
        // way. The bleed is made opaque whatever the alpha of the pixel.
        if (SourcePixel(ip.X, ip.Y, c))
            SetBleedColor(c | 0xFF000000u);
        SelectZoomPanMode(zpNone);
        PaintBox->update();
    }
}

void TContourTraceDlg::PaintBoxDblClick()
{
    // The double click arrives inside the second click's drag (press, double click, release): it
    // ends that drag with the curve, so the release does nothing more.
    if (FViewMode != vmMask || FSketchTool != stCurve)
        return;
    // Has to come first, because PaintBoxKeyDown does nothing while a drag is on.
    FMD = false;
    PaintBoxKeyDown(Qt::Key_Return);
}

void TContourTraceDlg::PaintBoxMouseEnter() { FMouseOver = true; }

void TContourTraceDlg::PaintBoxMouseLeave()
{
    FMouseOver = false;
    // Only these tools draw something that depends on the pointer being over the box, so only they
    // need a repaint to remove it.
    if (FViewMode == vmMask && (FSketchTool == stSketch || FSketchTool == stPickRemove || FSketchTool == stPickInclude))
        PaintBox->update();
}

void TContourTraceDlg::PaintBoxKeyDown(int key)
{
    // The keys work between two clicks. During a drag the curve still has a moving point, so it is
    // neither finished nor dropped.
    if (FViewMode != vmMask || FSketchTool != stCurve || FMD)
        return;
    TContourTraceModel* M = FTraceMan.get();
    FFirstX = FFirstY = -1000;
    ForgetLast();
    FMD = false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        FinishPolygon();
    else if (key == Qt::Key_Escape) {
        // Throws away the points placed so far. The shapes finished earlier stay in the mask.
        M->MaskStack()->AbortPoly();
        M->ClearCMask();
        Refresh();
    }
}

void TContourTraceDlg::PaintBoxKeyUp() {}

// --- Colour picks ---------------------------------------------------------------------------------

void TContourTraceDlg::AddColorPick(float ix, float iy)
{
    uint32_t c;
    if (!SourcePixel(ix, iy, c))
        return;
    TContourTraceModel* M = FTraceMan.get();
    // Each pick keeps the tolerance and the direction it was made with, so a later change of tool
    // does not alter it.
    M->ColorMatchList.push_back(
        std::make_unique<TColorMatchObj>(c, RoundI(tbColorTol->value()), FSketchTool == stPickInclude));
    FPickSwatchCol = c | 0xFF000000u;
    // Six digits padded with zeros are needed for a valid colour: blue is 0x0000FF and must read
    // #0000ff, not #ff.
    PickSwatch->setStyleSheet(QStringLiteral("background-color: #%1; border: 1px solid #808080;")
                                  .arg(FPickSwatchCol & 0xFFFFFFu, 6, 16, QLatin1Char('0')));
    PickSwatch->show();
    btnDelPick->show();
    M->InvalidateZoom();
    Refresh();
    UpdateMaskButtons();
}

void TContourTraceDlg::DeleteLastPick()
{
    TContourTraceModel* M = FTraceMan.get();
    // Picks are removed from the end. The one before then becomes the last and takes over the
    // swatch and the slider.
    if (!M->ColorMatchList.empty())
        M->ColorMatchList.pop_back();
    if (!M->ColorMatchList.empty()) {
        const TColorMatchObj& last = *M->ColorMatchList.back();
        FPickSwatchCol = last.RefColor | 0xFF000000u;
        PickSwatch->setStyleSheet(QStringLiteral("background-color: #%1; border: 1px solid #808080;")
                                      .arg(FPickSwatchCol & 0xFFFFFFu, 6, 16, QLatin1Char('0')));
        // Moving the slider calls ColorTolChanged, which would write the value back into the pick
        // and refresh a second time. The counter stops it after the label.
        ++FUpdatingScreen;
        tbColorTol->setValue(last.MatchRange);
        lbColorTol->setText(QString::number(last.MatchRange));
        --FUpdatingScreen;
    } else {
        M->ColorMatchList.clear();
        PickSwatch->hide();
        btnDelPick->hide();
    }
    M->InvalidateZoom();
    Refresh();
    UpdateMaskButtons();
}

void TContourTraceDlg::ColorTolChanged()
{
    // The label follows the slider even when the program moved it, so this comes before the test
    // below.
    lbColorTol->setText(QString::number(tbColorTol->value()));
    if (FUpdatingScreen > 0 || FPainting)
        return;
    TContourTraceModel* M = FTraceMan.get();
    // The slider changes the newest pick alone; the older ones keep their own range. With no pick
    // yet, the value waits for the next one.
    if (!M->ColorMatchList.empty())
        M->ColorMatchList.back()->MatchRange = tbColorTol->value();
    M->InvalidateZoom();
    Refresh();
}

void TContourTraceDlg::ColorRangeChanged()
{
    const bool on = cbColorRange->isChecked();
    ColorRangePanel->setVisible(on);
    lbColorNote->setVisible(!on);
    // Switching the colour range off stops the use of the list but does not empty it, so the picks
    // count again when it is switched on.
    FTraceMan->UseColorList = on;
    if (on)
        SelectTool(rbInclude->isChecked() ? stPickInclude : stPickRemove);
    else
        SelectTool(stNone);
    FTraceMan->InvalidateZoom();
    Refresh();
}

void TContourTraceDlg::DrawToolsChanged()
{
    const bool on = cbDrawTools->isChecked();
    DrawToolsPanel->setVisible(on);
    lbDrawNote->setVisible(!on);
    SelectTool(stNone);
    // Drawing needs the picture in sight, so the grid gives way to the tint while the draw tools
    // are open and returns when they close.
    cbShowGrid->setChecked(!on);
}

void TContourTraceDlg::UseArtMaskChanged()
{
    // What a pick reads depends on this switch, as SourcePixel blends over white when it is off.
    // The pick tools are therefore left before it takes effect, also when the program set it.
    if (FSketchTool == stPickRemove || FSketchTool == stPickInclude)
        SelectTool(stNone);
    if (FUpdatingScreen > 0)
        return;
    FTraceMan->UseSrcAlpha = swUseArtMask->isChecked();
    ++FUpdatingScreen;
    // Clipping is set to the opposite of using the art's own mask. The counter marks this as the
    // program's change; the user can still alter the box afterwards.
    cbClip->setChecked(!swUseArtMask->isChecked());
    --FUpdatingScreen;
    FTraceMan->InvalidateZoom();
    Refresh();
}

void TContourTraceDlg::ShowGridChanged()
{
    const bool on = cbShowGrid->isChecked();
    // The opacity applies to the tint alone, so its controls are hidden while the grid is shown.
    lbOpacity->setVisible(!on);
    tbOpacity->setVisible(!on);
    lbGridNote->setVisible(on);
    PaintBox->update();
}

// --- Mask edits -----------------------------------------------------------------------------------

void TContourTraceDlg::MaskUndo()
{
    TContourTraceModel* M = FTraceMan.get();
    if (FViewMode == vmMask && M->MaskStack()->Undo()) {
        M->ClearCMask();
        // A shape merged into the mask cannot be taken out again, so the mask is built anew from
        // the shapes left on the stack. This has to follow Undo, which changes that stack.
        M->RebuildBMask();
        Refresh();
        UpdateMaskButtons();
    }
}

void TContourTraceDlg::MaskRedo()
{
    TContourTraceModel* M = FTraceMan.get();
    if (FViewMode == vmMask && M->MaskStack()->Redo()) {
        // As with undo, the rebuild comes after the stack has changed, so the shape brought back
        // is part of it.
        M->ClearCMask();
        M->RebuildBMask();
        Refresh();
        UpdateMaskButtons();
    }
}

void TContourTraceDlg::InvertLastDrawing()
{
    if (FSketchTool == stPickRemove || FSketchTool == stPickInclude)
        return;
    TContourTraceModel* M = FTraceMan.get();
    TReleaseList& L = M->MaskStack()->BlobList();
    if (L.Count() == 0)
        return;
    // A shape's value is fixed once made: the last one is replaced by a copy with the other value.
    const int32_t i = L.Count() - 1;
    const TMaskBlob* old = L.ItemAs<TMaskBlob>(i);
    // Swaps 254 and 255. Any other value, such as a tolerance from paint mode 3, becomes 255.
    const uint8_t v = old->Value() == 255 ? 254 : 255;
    // The path is copied before the old shape is released, since that may have been the last
    // reference and would free the path with it.
    auto path = std::make_unique<TGPGraphicsPath>(*old->Path());
    TReleaseObj::FreeRelease(L.Extract(i));
    L.Add(MakeRef<TMaskBlob>(std::move(path), v).Detach());
    M->InvalidateZoom();
    Refresh();
    // The radio buttons show the value the shape has now.
    if (v == 255)
        rbInclude->setChecked(true);
    else
        rbRemove->setChecked(true);
}

void TContourTraceDlg::ResetAllMasks()
{
    TContourTraceModel* M = FTraceMan.get();
    M->ColorMatchList.clear();
    PickSwatch->hide();
    btnDelPick->hide();
    // The finished contour came from the mask that is being thrown away, so it goes too.
    M->SetGeoRes(nullptr);
    M->MaskStack()->BlobList().FreeRefs();
    M->InvalidateZoom();
    M->ClearCMask();
    UpdateMaskButtons();
    Refresh();
}

// --- Scroll bars ----------------------------------------------------------------------------------

void TContourTraceDlg::UpdateScrollBars()
{
    TContourTraceModel* M = FTraceMan.get();
    const TRect& F = M->FullArea;
    // The device position of the top left corner of the full area in the current view.
    const float l = M->VSX + M->VS * F.Left, t = M->VSY + M->VS * F.Top;
    const int32_t rw = RoundI(M->VS * F.Width()), rh = RoundI(M->VS * F.Height());
    const int32_t N = FPB->NativeWidth(), NH = FPB->NativeHeight();
    ++FUpdatingScreen;
    {
        // setValue would otherwise reach ScrollHorz and ScrollVert, which would write the rounded
        // bar position back into the view.
        const QSignalBlocker bh(sbHorz), bv(sbVert);
        // The range is twice the larger of picture and view, with the spare room split evenly. A
        // picture of 800 in a view of 1000 gives a range of 2000 and a pad of 500; with its left
        // edge at 100 the bar stands at 400 of 1000.
        const int32_t range = 2 * std::max(rw, N), pad = (range - N) / 2;
        sbHorz->setRange(0, std::max(0, range - N));
        sbHorz->setPageStep(N);
        sbHorz->setSingleStep(8);
        sbHorz->setValue(std::max(0, pad - RoundI(l)));
        const int32_t rangeV = 2 * std::max(rh, NH), padV = (rangeV - NH) / 2;
        sbVert->setRange(0, std::max(0, rangeV - NH));
        sbVert->setPageStep(NH);
        sbVert->setSingleStep(8);
        sbVert->setValue(std::max(0, padV - RoundI(t)));
    }
    --FUpdatingScreen;
}

void TContourTraceDlg::ScrollHorz(int v)
{
    if (FUpdatingScreen > 0)
        return;
    TContourTraceModel* M = FTraceMan.get();
    const int32_t N = FPB->NativeWidth();
    // Range and pad have to be worked out exactly as in UpdateScrollBars, or the view would jump
    // at the first touch of the bar. With a pad of 500, bar position 400 puts VSX back at 100.
    const int32_t range = 2 * std::max(RoundI(M->VS * M->FullArea.Width()), N), pad = (range - N) / 2;
    M->VSX = float(pad - v);
    M->InvalidateZoom();
    // The refresh goes through RunCommand because this is called from a scroll bar signal, and an
    // exception must not travel through Qt's event code.
    RunCommand("Scroll", [this] { Refresh(); });
}

void TContourTraceDlg::ScrollVert(int v)
{
    if (FUpdatingScreen > 0)
        return;
    TContourTraceModel* M = FTraceMan.get();
    const int32_t N = FPB->NativeHeight();
    // The same sum as in ScrollHorz, with heights: a picture of 1500 in a view of 600 gives a
    // range of 3000 and a pad of 1200, so bar position 1200 puts VSY at 0.
    const int32_t range = 2 * std::max(RoundI(M->VS * M->FullArea.Height()), N), pad = (range - N) / 2;
    M->VSY = float(pad - v);
    M->InvalidateZoom();
    RunCommand("Scroll", [this] { Refresh(); });
}
