// The freehand brush tool. Live feedback never rebuilds geometry: each move paints only the new
// piece into the stroke bitmap, which layer 200 shows at half opacity.
#include "editor/freehand/MouseEraser.h"

#include "editor/freehand/BrushPathOps.h"
#include "editor/view/ViewInterfaces.h"
#include "editor/freehand/VectorEraser.h"
#include "render/gl/GLCanvasEx.h"
#include "render/gl/GLLayerManagerClass.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

// Turns a press, drag and release into one filled outline, or a bare cut line for the knife.
// BeginMouseMove opens the stroke, DoMouseMove filters pointer positions and in freehand mode
// paints and records them, and EndMouseMove has BuildPayload smooth, sweep and weld the points.
// Two points drive all of it: FEraseScreenCP is the current position and FEraseScreenLP the last
// accepted one, which stays at the press point in straight-line and knife mode. The layer callback
// reads both points and the shared brush settings at paint time.
float EraserBrushSize = 40;
bool EraserIsRound = true;
bool EraserStraightLine = false;
bool EraserKnifeMode = false;
int32_t EraserBrushType = 0;
float EraserMinStep = 5;
float EraserSmoothVal = 7;
float EraserCornerAngle = 66;

// Repeats the initial values above, so a changed start value has to be changed in both places.
void ResetEraserSettings()
{
    EraserBrushSize = 40;
    EraserIsRound = true;
    EraserStraightLine = false;
    EraserKnifeMode = false;
    EraserBrushType = 0;
    EraserMinStep = 5;
    EraserSmoothVal = 7;
    EraserCornerAngle = 66;
}

std::function<std::unique_ptr<TPathData>(const TPathData*, bool)> TMouseEraser::OutlineWelder;

namespace {

constexpr uint32_t StrokeCol = 0xFF008000;
constexpr uint32_t DabCol = 0xFF008F00;
constexpr uint32_t PreviewCol = 0xFF108020;

QPainterPath ToQPath(const TPathData& p)
{
    QPainterPath q;
    // Winding fill keeps overlapping parts of a box outline filled; Qt's default odd-even rule
    // would leave holes there.
    q.setFillRule(Qt::WindingFill);
    const auto& e = p.Entries();
    for (size_t i = 0; i < e.size(); ++i) {
        const TPointF& pt = e[i].Point;
        switch (e[i].Kind) {
        case TPathPointKind::MoveTo: q.moveTo(pt.X, pt.Y); break;
        case TPathPointKind::LineTo: q.lineTo(pt.X, pt.Y); break;
        case TPathPointKind::CurveTo:
            // A curve takes three entries: two control points and the end point. One starting at
            // index 2 of 5 reads entries 2, 3 and 4; one starting at index 3 is incomplete and is
            // skipped.
            if (i + 2 < e.size()) {
                q.cubicTo(pt.X, pt.Y, e[i + 1].Point.X, e[i + 1].Point.Y, e[i + 2].Point.X, e[i + 2].Point.Y);
                i += 2;
            }
            break;
        case TPathPointKind::Close: q.closeSubpath(); break;
        }
    }
    return q;
}

QRectF BoxAround(const TPointF& P, float R) { return QRectF(P.X - R, P.Y - R, 2 * R, 2 * R); }

} // namespace

TMouseEraser::TMouseEraser(IGLViewLayer* AVL) : FVL(AVL) {}

TMouseEraser::~TMouseEraser()
{
    // The stroke layer's paint callback holds this object's pointer, so the layers go before any
    // member does. The view must therefore outlive the tool.
    HideLayers();
    ClearPayload();
}

IMatrix TMouseEraser::VM() const
{
    if (FVL)
        if (IMatrix m = FVL->GetViewMatrix())
            return m;
    return TMatrixObj::Create();
}

float TMouseEraser::GetViewScale() const { return FVL ? FVL->GetScale() : 1.0f; }

void TMouseEraser::ClearPayload()
{
    FEraseBM.reset();
    FErasePts.reset();
    FEraseSmoothPts.reset();
    FWeldedPath.reset();
}

std::unique_ptr<TPathData> TMouseEraser::ReleasePayload()
{
    // The path has to be moved out first, because ClearPayload resets FWeldedPath along with the
    // bitmap and the points.
    std::unique_ptr<TPathData> p = std::move(FWeldedPath);
    ClearPayload();
    return p;
}

void TMouseEraser::HideLayers()
{
    if (!FVL)
        return;
    FVL->BeginUpdate();
    FVL->UpdateLayer(CursorLayerID, nullptr);
    FVL->UpdateLayer(StrokeLayerID, nullptr);
    FVL->EndUpdate();
}

void TMouseEraser::PaintDab(const TPointF& P)
{
    if (!FEraseBM)
        return;
    QPainter p(FEraseBM.get());
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(DabCol));
    if (EraserIsRound)
        p.drawEllipse(BoxAround(P, Radius()));
    else
        p.drawRect(BoxAround(P, Radius()));
}

void TMouseEraser::PaintSegment(const TPointF& A, const TPointF& B)
{
    if (!FEraseBM)
        return;
    QPainter p(FEraseBM.get());
    p.setRenderHint(QPainter::Antialiasing, true);
    if (EraserIsRound) {
        // The pen takes the full diameter, while the box builder below takes the radius. Round
        // caps make successive pieces overlap at their shared point, so a turn shows no gap.
        p.setPen(QPen(QColor::fromRgba(StrokeCol), EraserBrushSize, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(A.X, A.Y), QPointF(B.X, B.Y));
    } else if (std::unique_ptr<TPathData> box = TVectorEraser::BuildRealtimeBoxLine(A, B, Radius())) {
        p.fillPath(ToQPath(*box), QColor::fromRgba(StrokeCol));
    }
}

// Needs a view; ShowStrokeLayer checks that. Straight-line and knife strokes get no bitmap, since
// PaintStrokeLayer draws their line afresh from the two points.
void TMouseEraser::CreateStrokeLayer(int32_t ID)
{
    FEraseBM.reset();
    const TRect cr = FVL->GetClientRect();
    if (IsFreehand()) {
        // An empty client rectangle still gives a 1 by 1 image, because a QImage without extent is
        // null and cannot be painted on.
        FEraseBM = std::make_unique<QImage>(std::max(1, cr.Width()), std::max(1, cr.Height()),
                                            QImage::Format_ARGB32_Premultiplied);
        FEraseBM->fill(Qt::transparent);
    }
    auto layer = std::make_unique<TGDILayer>(ID, ltNone);
    layer->SetLayerData([this](TGLGraphics* GR, const TRect&) { PaintStrokeLayer(GR); }, cr);
    // Marks the press point, so a click without movement is visible too. BeginMouseMove must have
    // set FEraseScreenLP by now.
    if (FEraseBM)
        PaintDab(FEraseScreenLP);
    FVL->UpdateLayer(ID, std::move(layer));
}

void TMouseEraser::ShowStrokeLayer(bool Show)
{
    if (!FVL)
        return;
    if (Show)
        CreateStrokeLayer(StrokeLayerID);
    else
        FVL->UpdateLayer(StrokeLayerID, nullptr);
}

std::unique_ptr<TGLLayer> TMouseEraser::BuildCursorLayer(int32_t ID) const
{
    auto layer = std::make_unique<TVectorLayer>(ID, ltNone);
    std::unique_ptr<TGLCanvasEx> cex = layer->StartRecording(GetViewScale());
    const int32_t ix = int32_t(std::lround(FEraseScreenCP.X)), iy = int32_t(std::lround(FEraseScreenCP.Y));
    if (EraserKnifeMode) {
        // The cross hair is left out while recorded points exist, which lasts beyond the release
        // until ClearPayload or ReleasePayload drops them.
        if (!FErasePts) {
            for (const auto& [col, dash] : {std::pair{0xFFFFFFFFu, dsSolid}, std::pair{0xFF000080u, dsDash}}) {
                cex->VLine(ix, 0, 3000, col, dash);
                cex->HLine(0, iy, 3000, col, dash);
            }
        }
    } else {
        const float r = Radius();
        // Rounds each edge separately: radius 20 around (100, 50) gives the rectangle 80, 30, 120,
        // 70.
        const TRect R(int32_t(std::lround(FEraseScreenCP.X - r)), int32_t(std::lround(FEraseScreenCP.Y - r)),
                      int32_t(std::lround(FEraseScreenCP.X + r)), int32_t(std::lround(FEraseScreenCP.Y + r)));
        // A solid light line with a dashed dark one over it stays visible on both light and dark
        // artwork.
        for (const auto& [col, dash] : {std::pair{0x80FFFFFFu, dsSolid}, std::pair{0x800000FFu, dsDash}}) {
            if (EraserIsRound) {
                auto e = std::make_unique<TGLIntEllipse>(R);
                e->SetPenCol(col);
                e->SetPenWidth(1);
                e->SetDashStyle(dash);
                cex->AddGLPrim(std::move(e));
            } else {
                cex->DrawRect(R, col, dash);
            }
        }
    }
    layer->EndRecording(std::move(cex));
    return layer;
}

void TMouseEraser::ShowCursorLayer(bool Show)
{
    if (!FVL)
        return;
    FVL->UpdateLayer(CursorLayerID, Show ? BuildCursorLayer(CursorLayerID) : nullptr);
}

void TMouseEraser::DoMouseHover(const TPointF& ScreenPt, TShiftState)
{
    FEraseScreenCP = ScreenPt;
    ShowCursorLayer(true);
}

void TMouseEraser::DoMouseLeave() { ShowCursorLayer(false); }

bool TMouseEraser::BeginMouseMove(const TPointF& ScreenPt, TShiftState Shift)
{
    if (!(Shift & ssLeft) || !FVL)
        return false;
    FEraseScreenLP = FEraseScreenCP = ScreenPt;
    FEraseBM.reset();
    FErasePts.reset();
    // Returning before FEraseMD is set is what marks a resize drag: DoMouseMove recognises it by
    // the held left button with no stroke running.
    if (Shift & ssShift)
        return true; // a resize drag of the brush
    FEraseMD = true;
    FErasePts = std::make_unique<TPathData>();
    FErasePts->MoveTo(ScreenPt);
    FVL->BeginUpdate();
    ShowStrokeLayer(true);
    FVL->EndUpdate();
    return true;
}

bool TMouseEraser::DoMouseMove(const TPointF& ScreenPt, TShiftState Shift)
{
    FEraseScreenCP = ScreenPt;
    if (!FVL)
        return false;
    FVL->BeginUpdate();
    // Closes the update on each of the return paths below, which would otherwise leave the view's
    // BeginUpdate unmatched.
    struct TEnd {
        IGLViewLayer* v;
        ~TEnd() { v->EndUpdate(); }
    } end{FVL};
    if ((Shift & ssLeft) && !FEraseMD) {
        // Resize drag: the brush grows with the distance from the press point, centred on it.
        EraserBrushSize = std::clamp(2 * PtLength(PtDelta(FEraseScreenLP, FEraseScreenCP)), 0.25f, 100.0f);
        FEraseScreenCP = FEraseScreenLP;
        ShowCursorLayer(true);
        return false;
    }
    // Built before the snapping below, so the brush cursor follows the real pointer while the
    // stroke follows the snapped point.
    ShowCursorLayer(true);
    if (!FEraseMD || (IsFreehand() && !FEraseBM))
        return false;
    const float dx = std::fabs(FEraseScreenCP.X - FEraseScreenLP.X);
    const float dy = std::fabs(FEraseScreenCP.Y - FEraseScreenLP.Y);
    const bool ctrl = (Shift & ssCtrl) != 0;
    // Straight and knife lines snap to an axis unless Ctrl is held, once they are longer than 8
    // pixels (8 squared is 64). With dx 30 and dy 4 the line becomes horizontal; with dy 6 it
    // keeps its slope.
    if (!IsFreehand() && !ctrl && dx * dx + dy * dy > 64) {
        if (dx > dy && dy < 5)
            FEraseScreenCP.Y = FEraseScreenLP.Y;
        else if (dx <= dy && dx < 5)
            FEraseScreenCP.X = FEraseScreenLP.X;
    } else if (IsFreehand() && ctrl) {
        if (dx > dy && dy < 15)
            FEraseScreenCP.Y = FEraseScreenLP.Y;
        else if (dx <= dy && dx < 15)
            FEraseScreenCP.X = FEraseScreenLP.X;
    }
    // Compares squares to save a root. At the start step of 5 a move of exactly 5 pixels is still
    // too short, and the next move is measured from the same point.
    if (PtDistSqr(FEraseScreenCP, FEraseScreenLP) <= EraserMinStep * EraserMinStep)
        return false;
    if (!IsFreehand())
        return true;
    PaintSegment(FEraseScreenLP, FEraseScreenCP);
    AddSubdividedLine(FErasePts.get(), FEraseScreenLP, FEraseScreenCP, 1.5f * EraserMinStep);
    // Advances last, since painting and recording both need the old point as the start of the
    // piece.
    FEraseScreenLP = FEraseScreenCP;
    return true;
}

bool TMouseEraser::EndMouseMove(const TPointF&, TShiftState)
{
    if (!FEraseMD)
        return false;
    // Cleared before anything can fail, so an exception from the outline builder does not leave
    // the tool stroking. It also ends the live straight and knife previews; a freehand bitmap
    // stays visible until it is cleared.
    FEraseMD = false;
    if (IsFreehand() && !FEraseBM)
        return false;
    // Adds the end point of a straight or knife line if it is more than 4 pixels long (4 squared
    // is 16). A shorter one keeps its single press point, from which the knife gets no payload.
    if (!IsFreehand() && FErasePts && PtDistSqr(FEraseScreenLP, FEraseScreenCP) > 16)
        FErasePts->LineTo(FEraseScreenCP);
    BuildPayload();
    return HasPayload();
}

void TMouseEraser::BuildPayload()
{
    // Both results are dropped before building, so an early return or an exception cannot leave
    // the previous stroke's payload behind.
    FEraseSmoothPts.reset();
    FWeldedPath.reset();
    if (!FErasePts)
        return;
    // A single point, a line from press to release, or a smoothing value of 0 or less is copied
    // unchanged.
    if (EraserSmoothVal <= 0 || FErasePts->Count() == 1 || !IsFreehand())
        FEraseSmoothPts = std::make_unique<TPathData>(*FErasePts);
    else
        FEraseSmoothPts = TVectorEraser::SmoothSketchPoints(FErasePts.get(), EraserSmoothVal, EraserCornerAngle);
    // The knife needs a line and not an area, so its payload is the recorded points without sweep
    // or weld, whatever the brush size.
    if (EraserKnifeMode) {
        if (FErasePts->Count() > 1)
            FWeldedPath = std::make_unique<TPathData>(*FErasePts);
        return;
    }
    std::unique_ptr<TPathData> outline = TVectorEraser::BuildBoxPoints(FEraseSmoothPts.get(), Radius(), EraserIsRound);
    if (!outline)
        return;
    // A stroke that crosses itself gives a self-overlapping outline; welding with winding fill
    // merges the overlaps instead of cutting holes there.
    FWeldedPath = OutlineWelder ? OutlineWelder(outline.get(), true) : SelfWeldPathData(outline.get(), true);
}

// Runs whenever the layer is painted. The knife is tested before the straight line, so it wins if
// both settings are on.
void TMouseEraser::PaintStrokeLayer(TGLGraphics* GR)
{
    QPainter* c = GR ? GR->Canvas() : nullptr;
    if (!c)
        return;
    const QPointF lp(FEraseScreenLP.X, FEraseScreenLP.Y), cp(FEraseScreenCP.X, FEraseScreenCP.Y);
    if (EraserKnifeMode && FEraseMD) {
        c->save();
        c->setRenderHint(QPainter::Antialiasing, true);
        c->setOpacity(0.8);
        c->setPen(QPen(QColor::fromRgba(0xFFFFFFFF), 1, Qt::SolidLine, Qt::RoundCap));
        c->drawLine(lp, cp);
        c->setOpacity(1);
        c->setPen(QPen(QColor::fromRgba(0xFF000080), 1, Qt::DashLine, Qt::RoundCap));
        c->drawLine(lp, cp);
        c->restore();
    } else if (EraserStraightLine && FEraseMD) {
        c->save();
        c->setRenderHint(QPainter::Antialiasing, true);
        c->setOpacity(0.5);
        if (EraserIsRound) {
            c->setPen(QPen(QColor::fromRgba(PreviewCol), EraserBrushSize, Qt::SolidLine, Qt::RoundCap));
            c->drawLine(lp, cp);
        } else if (auto box = TVectorEraser::BuildRealtimeBoxLine(FEraseScreenLP, FEraseScreenCP, Radius())) {
            c->fillPath(ToQPath(*box), QColor::fromRgba(PreviewCol));
        }
        c->restore();
    } else if (FEraseBM) {
        c->save();
        // The bitmap holds opaque colour and is faded once as a whole. Pieces painted at half
        // opacity each would reach 75 % where two overlap.
        c->setOpacity(0.5);
        c->setRenderHint(QPainter::SmoothPixmapTransform, false);
        c->drawImage(QPointF(0, 0), *FEraseBM);
        c->restore();
    }
}
