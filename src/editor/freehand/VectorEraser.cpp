// Outline builders of the vector brushes.
#include "editor/freehand/VectorEraser.h"

#include "curves/smoothing/CurveSmoother.h"
#include "curves/EraserClass.h"
#include "curves/GeoCurveClass.h"
#include "editor/freehand/PenOutline.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "weld/qrseg/QRSegClass.h"

#include <cmath>

namespace {

// Turns stroke points into brush outlines without keeping any state between calls.
// SmoothSketchPoints gives a path of cubics, and BuildBoxPoints takes such a path and picks the
// outline: a dab for one point, the band of BuildSketchPtGeoRound for a round brush, or a block
// eraser polygon for a square one. BuildRealtimeBoxLine uses the same block eraser for a single
// step, so it needs no smoothed path.
constexpr float VectorEraserPi = 3.14159265358979f;

TPoint2DArray StoredPoints(const TPathData& p)
{
    TPoint2DArray pts;
    pts.reserve(size_t(p.Count()));
    // Close entries are skipped; all other entries count, so a move-to followed by one cubic gives
    // four points.
    for (const TPathPoint& e : p.Entries())
        if (e.Kind != TPathPointKind::Close)
            pts.push_back(e.Point);
    return pts;
}

TRectF VectorEraserBoxAround(const TPointF& P, float R) { return TRectF(P.X - R, P.Y - R, P.X + R, P.Y + R); }

// A move-to the first point and line-tos to the others.
std::unique_ptr<TPathData> PolygonPath(const TPoint2DArray& Poly, bool Close)
{
    auto p = std::make_unique<TPathData>();
    // Poly must not be empty; both callers check its size first.
    p->MoveTo(Poly[0]);
    for (size_t i = 1; i < Poly.size(); ++i)
        p->LineTo(Poly[i]);
    if (Close)
        p->ClosePath();
    return p;
}

} // namespace

std::unique_ptr<TPathData> TVectorEraser::SmoothSketchPoints(const TPathData* pdRaw, float SmoothVal, float CnrAngle)
{
    if (!pdRaw)
        return nullptr;
    const TPoint2DArray pts = StoredPoints(*pdRaw);
    const size_t n = pts.size();
    if (n < 2)
        return nullptr;
    // PtAngleBetween is compared in radians, so 90 degrees becomes about 1.571.
    const float cnrRad = CnrAngle * VectorEraserPi / 180;
    auto out = std::make_unique<TPathData>();
    TPoint2DArray run{pts[0]};
    auto fit = [&]() {
        // The tolerance is passed squared: a SmoothVal of 3 goes in as 9.
        const TCubicBezierArray bzs = TDataSmoother::SmoothBzrInterpolateApproxSharp(run, SmoothVal * SmoothVal);
        for (const TCubicBezier& bz : bzs) {
            // Only the first curve needs a move-to. Later runs start at the corner where the
            // previous one ended, so the result stays one contour.
            if (out->IsEmpty())
                out->MoveTo(bz.Pts[0]);
            out->CurveTo(bz.Pts[1], bz.Pts[2], bz.Pts[3]);
        }
    };
    for (size_t i = 1; i < n; ++i) {
        run.push_back(pts[i]);
        bool ends = i == n - 1;
        // The last point has no successor to measure a turn with, so it ends the run without
        // reading pts[i + 1]. With a 60 degree limit, the points (0,0), (10,0), (10,10) turn by 90
        // degrees at (10,0), and the first run ends there.
        if (!ends && run.size() >= 2) {
            const TPointF a = PtDelta(run[run.size() - 2], run.back());
            const TPointF b = PtDelta(run.back(), pts[i + 1]);
            ends = std::fabs(PtAngleBetween(a, b)) > cnrRad;
        }
        if (ends) {
            fit();
            // The next run starts at the corner, so the runs join.
            run = {pts[i]};
        }
    }
    // A path with at most one entry holds no curve, so it counts as nothing built.
    if (out->Count() <= 1)
        return nullptr;
    return out;
}

std::unique_ptr<TPathData> TVectorEraser::BuildBoxPoints(const TPathData* pdSmooth, float Radius, bool isRound)
{
    if (!pdSmooth)
        return nullptr;
    const TPoint2DArray pts = StoredPoints(*pdSmooth);
    if (pts.empty())
        return nullptr;
    // A single point has no direction to sweep along, so the brush's own shape is returned, 2 *
    // Radius wide and high.
    if (pts.size() == 1) {
        auto dab = std::make_unique<TPathData>();
        if (isRound)
            dab->AddEllipse(VectorEraserBoxAround(pts[0], Radius));
        else
            dab->AddRectangle(VectorEraserBoxAround(pts[0], Radius));
        return dab;
    }
    if (isRound) {
        std::unique_ptr<TGeoCurve> geo = BuildSketchPtGeoRound(pdSmooth, Radius);
        if (!geo)
            return nullptr;
        std::unique_ptr<TGPGraphicsPath> p = geo->BuildPath(0.025f, nullptr);
        if (!p)
            return nullptr;
        // Copies the path data into a plain TPathData, so the result does not depend on the curve
        // and graphics path freed here.
        return std::make_unique<TPathData>(static_cast<const TPathData&>(*p));
    }
    TBlockEraser be;
    const TPoint2DArray poly = be.BuildPolyline(pts, Radius);
    if (poly.size() <= 3)
        return nullptr;
    return PolygonPath(poly, false);
}

std::unique_ptr<TGeoCurve> TVectorEraser::BuildSketchPtGeoRound(const TPathData* pdSmooth, float Radius)
{
    if (!pdSmooth)
        return nullptr;
    const TPoint2DArray pts = StoredPoints(*pdSmooth);
    if (pts.size() < 2)
        return nullptr;
    TOffsetPen pen;
    InitOffsetPen(pen);
    // The pen gets the radius, not the diameter, so the band's edges meet the end circles, which
    // use the same Radius.
    pen.PenWidth = Radius;
    pen.CornerStyle = qrseg::osRound;
    TGeoCurve line;
    line.BeginUpdate(1e-4f);
    for (const TPointF& p : pts)
        line.RawLineto(p);
    line.CloseCurrentContour(false);
    line.EndUpdate();
    line.SetClosed(false);
    // Without a contour GetContour(0) would have nothing to return.
    if (line.ContourCount() == 0)
        return nullptr;
    TPenOutlineMaker maker;
    std::unique_ptr<TGeoCurve> band = maker.BuildPenPath(line.GetContour(0), pen, 1e-6f);
    if (!band)
        return nullptr;
    band->SetClosed(true);
    // Round caps; they overlap the band and the payload's self-weld merges them.
    band->BeginUpdate(1e-4f);
    // The band's contour is closed before the circles are added, which keeps them out of it.
    band->CloseCurrentContour(true);
    band->RawAddCircle(pts.front(), Radius);
    band->RawAddCircle(pts.back(), Radius);
    band->EndUpdate();
    return band;
}

std::unique_ptr<TPathData> TVectorEraser::BuildRealtimeBoxLine(const TPointF& Pt1, const TPointF& Pt2, float Radius)
{
    // The limit is squared, so points less than 0.1 pixel apart count as one. Such a short step
    // gives no dependable direction, and a plain square around Pt1 stands for it.
    if (PtDistSqr(Pt1, Pt2) < 0.01f) {
        auto p = std::make_unique<TPathData>();
        p->AddRectangle(VectorEraserBoxAround(Pt1, Radius));
        return p;
    }
    TBlockEraser be;
    const TPoint2DArray poly = be.BuildPolyline({Pt1, Pt2}, Radius);
    if (poly.size() <= 1)
        return nullptr;
    return PolygonPath(poly, true);
}
