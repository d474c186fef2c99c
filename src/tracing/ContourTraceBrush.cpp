/*
 * Turns mouse points into closed mask shapes, keeps them on a stack and paints them into byte
 * maps. A Begin call fixes the view matrix and value, each accepted point rebuilds the current
 * shape from all points so far, and EndSketch moves it to the committed list. Points are converted
 * to source pixels as they arrive, so a shape does not depend on later zooming. Shapes are stored
 * as straight-sided polygons because RenderBlob joins path points with straight edges, reading
 * nothing of curves.
 */
#include "tracing/ContourTraceBrush.h"

#include "render/canvas/RenderCanvas.h"
#include "tracing/ByteMap.h"
#include "tracing/PolyScanConvertUtils.h"
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <functional>

TMaskBlob::TMaskBlob(std::unique_ptr<TGPGraphicsPath> aPath, uint8_t aVal) : FPath(std::move(aPath)), FValue(aVal)
{
    // The bounds are measured once, here, so the path must be complete when it is handed over. An
    // empty path keeps the invalid bounds.
    if (FPath && !FPath->IsEmpty())
        FBounds = RectFToBounds(FPath->GetBounds());
}

// --- Building shapes ---------------------------------------------------------------------------

void TMaskBlobStack::BeginSketch(IMatrix aVM, uint8_t aValue)
{
    FScreenVM = std::move(aVM);
    CurrModeVal = aValue;
    FSketchPts.clear();
    // A shape still in progress is dropped, not committed.
    FCurrBlob.Reset();
    FPolyMode = false;
}

void TMaskBlobStack::BeginPoly(IMatrix aVM, uint8_t aValue, bool aIsSmooth)
{
    BeginSketch(std::move(aVM), aValue);
    IsSmooth = aIsSmooth;
    // Set after BeginSketch, which clears it.
    FPolyMode = true;
}

// Adds a device point in source pixels and tells whether the point list changed, so callers
// rebuild the shape only when needed. Without a view matrix, device and source pixels are taken as
// the same.
bool TMaskBlobStack::TakePoint(float sx, float sy, float minStep, bool ShiftDwn)
{
    TPointF p{sx, sy};
    float d = minStep;
    if (FScreenVM) {
        p = FScreenVM->InvtoPt(sx, sy);
        // The minimum step is given in device pixels; at an inverse scale of 0.25, a step of 3
        // becomes 0.75 source pixels.
        d *= FScreenVM->GetInvScale();
    }
    if (!FSketchPts.empty()) {
        // With Shift and at least two points, the last point is moved instead of a new one added,
        // whatever the distance, so the final segment follows the mouse.
        if (ShiftDwn && FSketchPts.size() >= 2) {
            FSketchPts.back() = p;
            return true;
        }
        if (PtDistSqr(FSketchPts.back(), p) < d * d)
            return false;
    }
    FSketchPts.push_back(p);
    return true;
}

bool TMaskBlobStack::AddSketchPt(float sx, float sy, bool ShiftDwn)
{
    if (!TakePoint(sx, sy, 3, ShiftDwn))
        return false;
    RebuildSketch();
    return true;
}

bool TMaskBlobStack::AddPolyPt(float sx, float sy, bool ShiftDwn)
{
    // The longer step matters for the second point alone: the first is taken without a distance
    // test, and from two points on Shift replaces the last one.
    if (!TakePoint(sx, sy, ShiftDwn ? 6.0f : 3.0f, ShiftDwn))
        return false;
    RebuildPoly();
    return true;
}

std::unique_ptr<TGPGraphicsPath> TMaskBlobStack::BuildStrokeOutline(const TPoint2DArray& Pts, float Width)
{
    // Written as a negated comparison so that a NaN width is turned away too.
    if (Pts.empty() || !(Width > 0))
        return nullptr;
    auto path = std::make_unique<TGPGraphicsPath>();
    path->FFillWinding = true;
    QPainterPath outline;
    if (Pts.size() == 1) {
        // A single click becomes a disc with a whole-number diameter of at least 1: a width of 7.6
        // gives 8, and 0.4 gives 1.
        const double d = std::max(1.0, double(std::nearbyint(Width)));
        outline.addEllipse(QPointF(Pts[0].X, Pts[0].Y), d / 2, d / 2);
    } else {
        QPainterPath line(Pts[0].ToQt());
        for (size_t i = 1; i < Pts.size(); ++i)
            line.lineTo(Pts[i].ToQt());
        QPainterPathStroker st;
        st.setWidth(Width);
        st.setCapStyle(Qt::RoundCap);
        st.setJoinStyle(Qt::RoundJoin);
        outline = st.createStroke(line).simplified();
    }
    // Flattens the curves into polygons, one closed figure for each, since the scan conversion
    // sees straight edges only.
    for (const QPolygonF& poly : outline.toSubpathPolygons()) {
        if (poly.size() < 2)
            continue;
        path->MoveTo(TPointF(poly[0]));
        for (int i = 1; i < poly.size(); ++i)
            path->LineTo(TPointF(poly[i]));
        path->ClosePath();
    }
    if (path->Count() < 2)
        return nullptr;
    return path;
}

void TMaskBlobStack::RebuildSketch()
{
    FCurrBlob.Reset();
    // The brush keeps its size on screen: radius 10 at an inverse scale of 0.25 gives a stroke 5
    // source pixels wide.
    const float w = 2 * ScreenRadius * (FScreenVM ? FScreenVM->GetInvScale() : 1.0f);
    if (auto p = BuildStrokeOutline(FSketchPts, w))
        FCurrBlob = MakeRef<TMaskBlob>(std::move(p), CurrModeVal);
}

namespace {
float SStep(float t) { return 3 * t * t - 2 * t * t * t; }

// Weight for the handle length by turning angle in radians: 0.75 on a straight run, 0.375 at 45
// degrees, and 0 from 90 degrees on, which leaves sharp corners sharp.
float RoundK(float a) { return 0.75f * SStep(SStep(1 - std::min(a / float(M_PI / 2), 1.0f))); }

// Appends the curve's points after A, which the caller must already have added. Splitting stops at
// depth 16, for a chord shorter than the square root of 3, or when the curve is flat enough. The u
// and v terms are three times each handle's offset from its place on an evenly divided chord, and
// the curve strays from the chord by at most a quarter of the bound; a squared limit of 8 thus
// allows about 0.71 pixels.
void FlattenCubic(const TPointF& A, const TPointF& C1, const TPointF& C2, const TPointF& B, TPoint2DArray& out,
                  int depth)
{
    const float ux = 3 * C1.X - 2 * A.X - B.X, uy = 3 * C1.Y - 2 * A.Y - B.Y;
    const float vx = 3 * C2.X - 2 * B.X - A.X, vy = 3 * C2.Y - 2 * B.Y - A.Y;
    if (depth >= 16 || PtDistSqr(A, B) < 3 || std::max(ux * ux, vx * vx) + std::max(uy * uy, vy * vy) <= 8) {
        out.push_back(B);
        return;
    }
    const TPointF a1 = PtLerp(A, C1, 0.5f), b1 = PtLerp(C1, C2, 0.5f), c1 = PtLerp(C2, B, 0.5f);
    const TPointF a2 = PtLerp(a1, b1, 0.5f), b2 = PtLerp(b1, c1, 0.5f), m = PtLerp(a2, b2, 0.5f);
    // The first half goes first, so points come out in order along the curve.
    FlattenCubic(A, a1, a2, m, out, depth + 1);
    FlattenCubic(m, b2, c1, B, out, depth + 1);
}
} // namespace

// Runs a curve through the points by giving each side two handles derived from its neighbours.
// Fewer than three points give an empty result, and RebuildPoly and DrawPolyLayer then use the raw
// points.
TPoint2DArray TMaskBlobStack::SmoothClosedCurvePts(const TPoint2DArray& p)
{
    const int32_t n = int32_t(p.size());
    if (n < 3)
        return {};
    // Indices wrap round in both directions: with four points, -1 gives 3 and 4 gives 0, so the
    // end points have neighbours too.
    auto at = [&](int32_t i) { return p[size_t(((i % n) + n) % n)]; };
    TPoint2DArray out{p[0]};
    for (int32_t i = 0; i <= n - 2; ++i) {
        const TPointF P0 = at(i - 1), P1 = at(i), P2 = at(i + 1), P3 = at(i + 2);
        const float a1 = std::fabs(PtAngleBetween(PtSub(P1, P0), PtSub(P2, P1)));
        const float a2 = std::fabs(PtAngleBetween(PtSub(P2, P1), PtSub(P3, P2)));
        const float L1 = PtLength(PtSub(P1, P0)), L2 = PtLength(PtSub(P2, P1)), L3 = PtLength(PtSub(P3, P2));
        const TPointF M01 = PtLerp(P0, P1, 0.5f), M12 = PtLerp(P1, P2, 0.5f), M23 = PtLerp(P2, P3, 0.5f);
        // B1 divides the line between the two side midpoints in the ratio of the side lengths, so
        // with L1 = 30 and L2 = 10 it lies about three quarters along. The 0.01 keeps the divisor
        // above zero when points coincide.
        const TPointF B1 = PtAdd(M01, PtScale(PtSub(M12, M01), L1 / (L1 + 0.01f + L2)));
        // This comes down to P1 plus the weighted step from B1 to M12, so the handle starts at the
        // point itself and shrinks onto it at a sharp turn.
        const TPointF C1 = PtAdd(PtAdd(B1, PtScale(PtSub(M12, B1), RoundK(a1))), PtSub(P1, B1));
        const TPointF B2 = PtAdd(M12, PtScale(PtSub(M23, M12), L2 / (L2 + 0.01f + L3)));
        const TPointF C2 = PtAdd(PtAdd(B2, PtScale(PtSub(M12, B2), RoundK(a2))), PtSub(P2, B2));
        FlattenCubic(P1, C1, C2, P2, out, 0);
    }
    return out;
}

void TMaskBlobStack::RebuildPoly()
{
    FCurrBlob.Reset();
    // One point leaves no current shape, so ending the polygon now would commit nothing.
    if (FSketchPts.size() < 2)
        return;
    TPoint2DArray pts = (FSketchPts.size() > 2 && IsSmooth) ? SmoothClosedCurvePts(FSketchPts) : FSketchPts;
    if (pts.size() < 2)
        pts = FSketchPts;
    auto path = std::make_unique<TGPGraphicsPath>();
    path->FFillWinding = true;
    path->MoveTo(pts[0]);
    for (size_t i = 1; i < pts.size(); ++i)
        path->LineTo(pts[i]);
    path->ClosePath();
    FCurrBlob = MakeRef<TMaskBlob>(std::move(path), CurrModeVal);
}

TMaskBlob* TMaskBlobStack::EndSketch()
{
    FSketchPts.clear();
    if (!FCurrBlob)
        return nullptr;
    // Detach gives up the reference without releasing it, and the list takes it over, so the shape
    // stays alive with one owner.
    TMaskBlob* b = FCurrBlob.Detach();
    FBlobList.Add(b);
    return b;
}

void TMaskBlobStack::AbortSketch()
{
    FCurrBlob.Reset();
    FSketchPts.clear();
}

bool TMaskBlobStack::Undo()
{
    if (FBlobList.Count() == 0)
        return false;
    // The shape moves between the lists without being freed. After A, B, C, two undos leave A and
    // an undo list of C, B, so Redo brings B back first.
    FUndoList.Add(FBlobList.Extract(FBlobList.Count() - 1));
    return true;
}

bool TMaskBlobStack::Redo()
{
    if (FUndoList.Count() == 0)
        return false;
    FBlobList.Add(FUndoList.Extract(FUndoList.Count() - 1));
    return true;
}

void TMaskBlobStack::ResetAll()
{
    // A shape still in progress is not touched.
    FBlobList.FreeRefs();
    FUndoList.FreeRefs();
}

// --- Screen feedback ---------------------------------------------------------------------------

TRectF TMaskBlobStack::GetSketchLayerScreenRect(float sx, float sy) const
{
    const float r = float(std::nearbyint(ScreenRadius));
    return {sx - r, sy - r, sx + r, sy + r};
}

void TMaskBlobStack::DrawSketchLayer(float sx, float sy, TRenderCanvas* aCanvas) const
{
    if (!aCanvas || !aCanvas->Canvas())
        return;
    const TRectF r = GetSketchLayerScreenRect(sx, sy);
    // Half-pixel coordinates centre the one-pixel pen on whole pixels, which keeps the ring crisp.
    const QRectF q(QPointF(std::floor(r.Left) + 0.5, std::floor(r.Top) + 0.5),
                   QPointF(std::floor(r.Right) + 0.5, std::floor(r.Bottom) + 0.5));
    QPainter* p = aCanvas->Canvas();
    p->save();
    p->setBrush(Qt::NoBrush);
    // A solid white ring under a dashed black one stays visible on light and dark images alike.
    p->setPen(QPen(Qt::white, 1));
    p->drawEllipse(q);
    p->setPen(QPen(Qt::black, 1, Qt::DashLine));
    p->drawEllipse(q);
    p->restore();
}

void TMaskBlobStack::DrawPolyLayer(float, float, TRenderCanvas* aCanvas) const
{
    if (!aCanvas || !aCanvas->Canvas() || FSketchPts.size() < 2)
        return;
    TPoint2DArray pts = IsSmooth ? SmoothClosedCurvePts(FSketchPts) : TPoint2DArray();
    QPolygonF poly;
    auto map = [&](const TPointF& s) { return FScreenVM ? FScreenVM->toPt(s).ToQt() : s.ToQt(); };
    if (IsSmooth && pts.size() >= 2) {
        for (const TPointF& s : pts)
            poly << map(s);
    } else {
        // Starting from the last point draws the closing side as well. Smooth mode with two points
        // also comes here, as no curve can be made from them.
        poly << map(FSketchPts.back());
        for (const TPointF& s : FSketchPts)
            poly << map(s);
    }
    QPainter* p = aCanvas->Canvas();
    p->save();
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    p->drawPolyline(poly);
    p->setPen(QPen(QColor::fromRgba(0xFF008000u), 1, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    p->drawPolyline(poly);
    p->restore();
}

// --- Rendering into byte maps ------------------------------------------------------------------

namespace {
// Fills columns a to b, both included, clipped to the map; y is not checked and must be a valid
// row. Values 1 to 253 leave 254 and 255 standing, while 0, 254 and 255 overwrite everything:
// painting 90 over 0, 40, 255 gives 90, 90, 255.
void FillSpan(TByteMap* map, uint8_t v, int32_t y, int32_t a, int32_t b)
{
    if (b < 0)
        return;
    a = std::max(a, 0);
    b = std::min(b, map->Width() - 1);
    uint8_t* row = map->Row(y);
    if (v >= 1 && v <= 253) {
        for (int32_t x = a; x <= b; ++x)
            if (row[x] <= 253)
                row[x] = v;
    } else {
        for (int32_t x = a; x <= b; ++x)
            row[x] = v;
    }
}
} // namespace

void TMaskBlobStack::RenderBlob(const TMaskBlob* Blob, const IMatrix& VM, TByteMap* DstMap)
{
    if (!Blob || !Blob->Path() || !VM || !DstMap || DstMap->Empty())
        return;
    const TBounds2D mb = VM->toBounds(Blob->Bounds());
    // Tested before the conversion to whole pixels, since a float that is infinite or NaN has no
    // valid integer value.
    if (!std::isfinite(mb.Min.X) || !std::isfinite(mb.Max.X) || !std::isfinite(mb.Min.Y) || !std::isfinite(mb.Max.Y))
        return;
    const TRect r = VM->toRect(Blob->Bounds());
    const int32_t W = DstMap->Width(), H = DstMap->Height();
    if (r.Right < 0 || r.Bottom < 0 || r.Left > W || r.Top > H)
        return;
    TActiveEdgeList ael(H - 1);
    const auto& pts = Blob->Path()->Entries();
    TPointF prev, first;
    bool have = false;
    for (const TPathPoint& e : pts) {
        const TPointF p = VM->toPt(e.Point);
        if (e.Kind == TPathPointKind::MoveTo) {
            // Each figure is closed here or after the loop, whether or not the path says so. An
            // open figure would leave the winding count above or below zero, and its span would
            // not end.
            if (have)
                ael.AddLine(prev, first);
            first = p;
        } else if (have) {
            ael.AddLine(prev, p);
        }
        prev = p;
        have = true;
    }
    if (pts.size() > 1)
        ael.AddLine(prev, first);
    const int32_t yEnd = std::min(ael.FMaxY, ael.FHeight);
    for (int32_t y = ael.FMinY; y <= yEnd; ++y) {
        ael.AdvanceCurrentRow(y);
        const auto& row = ael.FActiveRow();
        if (row.size() < 2)
            continue;
        int32_t w = 0, s = 0;
        for (const TEdgePtRec* e : row) {
            // Cx is in 1/256 pixel. Negative positions become -1 because integer division rounds
            // towards zero: -100 / 256 would give column 0. A span starting at -1 then fills from
            // column 0.
            int32_t c = e->Cx < 0 ? -1 : e->Cx / 256;
            // A span ends when the winding count returns to zero. Crossings at 2.3 and 6.8 give s
            // = 2 and c = 6 and fill columns 3 to 6; crossings at 2.3 and 2.8 share column 2,
            // which is filled so that thin shapes do not vanish. Overlapping figures of the same
            // direction are filled as one span.
            if (w + e->Dir == 0) {
                c = std::min(c, W - 1);
                if (s < c)
                    FillSpan(DstMap, Blob->Value(), y, s + 1, c);
                else
                    FillSpan(DstMap, Blob->Value(), y, s, c);
                s = c;
            } else if (w == 0) {
                s = c;
            }
            w += e->Dir;
        }
    }
    ael.FreeActiveRow();
}
