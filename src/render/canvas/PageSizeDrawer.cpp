/*
 * Works out the page geometry and paints the mat, the paper, the grid and the print margins with a
 * QPainter. Settings fill the mat and paper fields, from which the usable area, the full area and
 * the too-big flag are derived. Sizes are in millimetres and pass through the view matrix when
 * drawn, while pen widths and shadow offsets are in painter units. The painter and matrix must be
 * set before any drawing method has an effect; RenderMediaBG does so itself, whereas
 * DrawPrintMargins uses those already stored.
 */
#include "render/canvas/PageSizeDrawer.h"
#include "render/canvas/PrinterMetrics.h"
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

QColor Col(uint32_t c) { return QColor::fromRgba(c); }

// An empty rectangle gets no special treatment: {0, 0, 0, 0} would still stretch the result to the
// origin.
TRectF Union(const TRectF& a, const TRectF& b)
{
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

bool Contains(const TRectF& outer, const TRectF& inner)
{
    return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
           inner.Bottom <= outer.Bottom;
}

QPen SolidPen(uint32_t c, float w)
{
    QPen p(Col(c), w, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    return p;
}

void FillRound(QPainter* p, const QRectF& r, float radius, uint32_t c)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p->fillPath(path, Col(c));
}

void StrokeRound(QPainter* p, const QRectF& r, float radius, uint32_t c, float w)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p->strokePath(path, SolidPen(c, w));
}

} // namespace

TPageDrawer::TPageDrawer() : FVM(TMatrixObj::Create()) { SetDefaults(); }

void TPageDrawer::SetDefaults()
{
    FVM = TMatrixObj::Create();
    FIsCutMode = false;
    FMatSize = {304.8f, 381.0f};
    FUsePaper = false;
    FColPaperBG = 0xFFF8F8F8;
    FGridFrequMM = 6.35f;
    FUseMat = true;
    FColMatBG = 0xFFF0F0F0;
    FMatRadius = 10;
    FColMatEdge = 0xFF909090;
    FIsTooBig = false;
    FUseGrid = true;
    FPaperSize = {210, 297};
    FPaperArea = {0, 0, 210, 297};
    FJobBounds = TRectF();
    FMatPadding = {10, 20, 10, 10};
    FIsCutStage = false;
    FUseDarkMat = false;
    // FIsKVRMode is not reset above; it picks a second set of defaults, which must be in place
    // before the mat bounds are computed from the padding.
    if (FIsKVRMode) {
        FMatRadius = 20;
        FColMatEdge = 0xFFE0E1E3;
        FColMatBG = 0xFFF8F8F8;
        FColPaperBG = 0xFFFFFFFF;
        FMatPadding = {20, 35, 20, 20};
    }
    RecalcMatBounds();
    FFullArea = FMatBounds;
    UpdateCalculatedValues();
}

void TPageDrawer::RecalcMatBounds()
{
    // The usable mat starts at the origin and the padding lies outside it: 304.8 x 381 with
    // padding 10, 20, 10, 10 gives -10, -20, 314.8, 391.
    FMatBounds = {-FMatPadding.Left, -FMatPadding.Top, FMatSize.X + FMatPadding.Right, FMatSize.Y + FMatPadding.Bottom};
}

void TPageDrawer::ApplyCurrPageMediaSettings()
{
    const TPaperSize& def = DefaultPaperSize();
    FUseMat = def.Enabled && def.IsMat;
    FMatSize = def.Size();
    RecalcMatBounds();

    const TPaperSize& user = UserPaperSize();
    FUsePaper = user.Valid();
    FPaperSize = user.Size();
    FPaperArea = user.PrintableRect();

    const TPaperSize& printer = PrinterPaperSize();
    // In cut mode an enabled printer replaces the user's paper size and printable area set just
    // above.
    if (FIsCutMode && printer.Enabled) {
        FPaperSize = printer.Size();
        FPaperArea = printer.PrintableRect();
        const float mL = FUseTightMargins ? 5 : 10, mR = mL;
        const float mT = FUseTightMargins ? 5 : 15, mB = mT;
        // The margins are minimums: the printer's own limits stay where they are stricter. On
        // paper 210 wide, a printable range of 3 to 207 becomes 10 to 200, or 5 to 205 with tight
        // margins.
        FPaperArea.Left = std::max(FPaperArea.Left, mL);
        FPaperArea.Right = std::min(FPaperArea.Right, FPaperSize.X - mR);
        FPaperArea.Top = std::max(FPaperArea.Top, mT);
        FPaperArea.Bottom = std::min(FPaperArea.Bottom, FPaperSize.Y - mB);
    }
    UpdateCalculatedValues();
}

void TPageDrawer::UpdateCalculatedValues()
{
    // Cleared first so that no rectangle survives from earlier settings; FPaperBounds stays empty
    // when no paper is used.
    FFullArea = TRectF();
    FInnerArea = TRectF();
    FPaperBounds = TRectF();
    RecalcMatBounds();
    if (FUsePaper)
        FPaperBounds = {0, 0, FPaperSize.X, FPaperSize.Y};
    if (FUseMat) {
        FInnerArea = MatArea();
        FFullArea = FMatBounds;
        // Paper on the mat takes over the inner area, and the full area is a union because the
        // paper may reach beyond the mat.
        if (FUsePaper) {
            FInnerArea = FPaperArea;
            FFullArea = Union(FMatBounds, FPaperBounds);
        }
    } else if (FUsePaper) {
        FInnerArea = FPaperArea;
        FFullArea = {0, 0, FPaperSize.X, FPaperSize.Y};
    } else {
        FInnerArea = MatArea();
        FFullArea = MatArea();
    }
    // An empty job is never too big, and one that exactly touches the edges of the inner area
    // still fits.
    FIsTooBig = !FJobBounds.IsEmpty() && !Contains(FInnerArea, FJobBounds);
}

void TPageDrawer::SetCanvas(QPainter* ACanvas, const IMatrix& AVM)
{
    FCanvas = ACanvas;
    FVM = AVM;
    if (FCanvas) {
        FCanvas->setBrush(Qt::SolidPattern);
        FCanvas->setPen(SolidPen(0xFF000000, 1));
    }
}

bool TPageDrawer::Ready() const { return FCanvas && FVM; }

TRectF TPageDrawer::ScreenRect(const TRectF& r) const
{
    const TRect s = FVM->toRect(TBounds2D{{r.Left, r.Top}, {r.Right, r.Bottom}});
    return {float(s.Left), float(s.Top), float(s.Right), float(s.Bottom)};
}

float TPageDrawer::DrawGridFreq() const { return FGridFrequMM * ((FIsCutMode || FIsKVRMode) ? 2.0f : 1.5f); }

void TPageDrawer::RenderMediaBG(QPainter* ACanvas, const IMatrix& AVM)
{
    SetCanvas(ACanvas, AVM);
    if (!Ready())
        return;
    const float freq = DrawGridFreq();
    // Painted from back to front: the paper covers the mat's grid, which is why DrawPaperOnMat
    // draws a grid of its own.
    if (FUseMat) {
        DrawMatBG();
        DrawMatFG();
        DrawGrid(MatArea(), freq, 1);
        if (FUsePaper)
            DrawPaperOnMat();
    } else {
        DrawPaperNoMat();
        if (!FUsePaper)
            DrawGrid(MatArea(), freq, 0.3f);
        else if (!FIsCutMode || FIsCutStage)
            DrawGrid(FPaperBounds, freq, 0.3f);
    }
}

void TPageDrawer::DrawGrid(const TRectF& R, float Freq, float Alpha)
{
    if (!Ready() || !FUseGrid || R.IsEmpty())
        return;
    if (Freq == 0)
        Freq = FGridFrequMM;
    // Spacing is in page units, not pixels. The limit also rejects negative values and keeps the
    // number of lines bounded.
    if (Freq < 1)
        return;
    TRectF s = ScreenRect(R);
    s.Left += 1;
    s.Top += 1;
    const QTransform& wt = FCanvas->worldTransform();
    // The root of the determinant is the painter's overall scale; dividing by it keeps lines one
    // device pixel wide, so a scale of 2 gives width 0.5.
    const double canvasScale = std::sqrt(std::abs(wt.determinant()));
    const float width = canvasScale > 0 ? float(1 / canvasScale) : 1;
    auto lineCol = [this](int index) {
        uint32_t c = (index % 4 == 0) ? 0xFFD0D0D0 : (index % 4 == 2) ? 0xFFC0C0C0 : 0xFFE0E0E0;
        if (FUseDarkMat)
            c = ((c >> 1) & 0x7F7F7F) | 0xFF000000;
        return c;
    };
    FCanvas->save();
    FCanvas->setOpacity(Alpha * 0.8);
    const int nx = int(std::trunc(R.Width() / Freq));
    for (int i = 1; i <= nx; ++i) {
        // Positions count from the page origin, not from R.Left, so the grid suits rectangles that
        // start at zero. Rounding plus 0.5 centres the line on a pixel.
        const float x = float(std::nearbyint(FVM->toPt(Freq * i, 0).X)) + 0.5f;
        FCanvas->setPen(SolidPen(lineCol(i), width));
        FCanvas->drawLine(QPointF(x, s.Top), QPointF(x, s.Bottom));
    }
    const int ny = int(std::trunc(R.Height() / Freq));
    for (int j = 1; j <= ny; ++j) {
        // KVR mode counts from the bottom edge: at height 297 and spacing 12.7 the first line is
        // at 284.3.
        const float jy = FIsKVRMode ? R.Height() - Freq * j : Freq * j;
        const float y = float(std::nearbyint(FVM->toPt(0, jy).Y)) + 0.5f;
        FCanvas->setPen(SolidPen(lineCol(j), width));
        FCanvas->drawLine(QPointF(s.Left, y), QPointF(s.Right, y));
    }
    FCanvas->restore();
}

void TPageDrawer::DrawMatBG()
{
    if (!Ready())
        return;
    const float radius = FMatRadius * FVM->GetScale();
    const TRectF mb = ScreenRect(FMatBounds);
    if (!FIsCutMode || FIsKVRMode) {
        FillRound(FCanvas, mb.ToQt(), radius, FColMatEdge);
    } else {
        FillRound(FCanvas, mb.ToQt().translated(3, 3), radius, 0x20000000);
        StrokeRound(FCanvas, mb.ToQt(), radius, 0xFFE0E0E0, 0.5f);
    }
    const float scale = FVM->GetScale();
    // The chevron is centred on the mat width and sits in the top padding, hence the negative y
    // values: with the default size its tip is at (152.4, -15).
    const float w2 = FMatSize.X / 2;
    TPointF tip, armL, armR;
    uint32_t chevron;
    if (FIsKVRMode) {
        const TRectF ma = ScreenRect(MatArea());
        FCanvas->setPen(SolidPen(0xA0000000, 2));
        const QPointF corner(ma.Left - 4.5, ma.Bottom + 6.5);
        FCanvas->drawLine(corner, QPointF(ma.Left + 20 * scale, ma.Bottom + 6.5));
        FCanvas->drawLine(corner, QPointF(ma.Left - 4.5, ma.Bottom + 2 - 20 * scale));
        tip = {w2, -24};
        armL = {w2 - 12, -14};
        armR = {w2 + 12, -14};
        chevron = 0xFFFFFFFF;
    } else {
        tip = {w2, -15};
        armL = {w2 - 10, -7};
        armR = {w2 + 10, -7};
        chevron = 0xFFB0B0B0;
    }
    FCanvas->setPen(SolidPen(chevron, 3));
    FCanvas->drawLine(FVM->toPt(armL).ToQt(), FVM->toPt(tip).ToQt());
    FCanvas->drawLine(FVM->toPt(armR).ToQt(), FVM->toPt(tip).ToQt());
    FCanvas->setPen(SolidPen(0xFF000000, 1));
}

void TPageDrawer::DrawMatFG()
{
    if (!Ready())
        return;
    FCanvas->fillRect(ScreenRect(MatArea()).ToQt(), Col(FUseDarkMat ? 0xFF404040 : FColMatBG));
}

void TPageDrawer::DrawPaperOnMat()
{
    if (!Ready())
        return;
    const QRectF ma = ScreenRect(MatArea()).ToQt();
    FCanvas->setBrush(Qt::NoBrush);
    FCanvas->setPen(SolidPen(0xFF686868, 1));
    FCanvas->drawRect(ma);
    // Darkens the whole mat area; the paper is filled over it afterwards, so only the mat left
    // uncovered looks dimmed.
    FCanvas->fillRect(ma, Col(FIsKVRMode ? 0x40404040 : 0x48000000));
    const QRectF pb = ScreenRect(FPaperBounds).ToQt();
    FCanvas->fillRect(pb, Col(FColPaperBG));
    // In cut mode the paper stays without a grid until the cut stage.
    if (!(FIsCutMode && !FIsCutStage))
        DrawGrid(FPaperBounds, DrawGridFreq(), 0.7f);
    FCanvas->setBrush(Qt::NoBrush);
    FCanvas->setPen(SolidPen(0xFF606060, 1));
    FCanvas->drawRect(pb);
}

void TPageDrawer::DrawPaperNoMat()
{
    if (!Ready())
        return;
    const QRectF r = ScreenRect(FUsePaper ? FPaperBounds : MatArea()).ToQt();
    // The shadow is painted first, so the paper leaves only a strip of 4 visible at the right and
    // bottom.
    if (!(FIsKVRMode && !FUseMat))
        FCanvas->fillRect(r.translated(4, 4), Col(FIsKVRMode ? 0x08000000 : 0x20000000));
    FCanvas->fillRect(r, Col(FUseDarkMat ? 0xFF575757 : FColPaperBG));
    FCanvas->setBrush(Qt::NoBrush);
    FCanvas->setPen(SolidPen(0xFFC0C0C0, 1));
    FCanvas->drawRect(r);
}

void TPageDrawer::DrawPrintMargins(bool AIsTooBig)
{
    if (!Ready() || !FUsePaper)
        return;
    const QRectF P = ScreenRect(FPaperBounds).ToQt();
    const QRectF A = ScreenRect(FPaperArea).ToQt();
    FCanvas->save();
    QPainterPath outside;
    outside.addRect(P);
    QPainterPath inner;
    inner.addRect(A);
    // Limits the fill below to the margins between paper edge and printable area. Intersecting
    // keeps any clip the caller has set.
    FCanvas->setClipPath(outside.subtracted(inner), Qt::IntersectClip);
    uint32_t veil = FIsKVRMode ? 0x30F0F0F0 : 0x70E0E0E0;
    // The red veil appears only in cut mode, while the dashed line further down turns red in
    // either mode.
    if (AIsTooBig && FIsCutMode)
        veil = 0x25800000;
    FCanvas->fillRect(P, Col(veil));
    FCanvas->restore();

    float o = FUseMat ? 0.81f : 0.5f;
    if (FIsCutMode)
        o /= 2;
    QPen dash(Col(AIsTooBig ? 0xFFFF0000 : 0xFF707070), 1, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin);
    FCanvas->save();
    FCanvas->setBrush(Qt::NoBrush);
    FCanvas->setPen(dash);
    FCanvas->setOpacity(o);
    FCanvas->drawRect(A);
    FCanvas->setOpacity(o * 0.71);
    // These four rectangles fill the paper's corners, so their inner edges extend the printable
    // area's sides out to the paper edge, fainter than the main frame.
    FCanvas->drawRect(QRectF(P.topLeft(), A.topLeft()));
    FCanvas->drawRect(QRectF(QPointF(A.right(), P.top()), QPointF(P.right(), A.top())));
    FCanvas->drawRect(QRectF(QPointF(P.left(), A.bottom()), QPointF(A.left(), P.bottom())));
    FCanvas->drawRect(QRectF(A.bottomRight(), P.bottomRight()));
    FCanvas->restore();
    // After the restore the caller's opacity applies again, so the paper outline does not take on
    // the faded value of the dashes.
    FCanvas->setBrush(Qt::NoBrush);
    FCanvas->setPen(SolidPen(0xFF909090, 1));
    FCanvas->drawRect(P);
}
