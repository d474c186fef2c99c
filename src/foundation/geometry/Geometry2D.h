#pragma once
// Points, vectors and axis-aligned bounds: free functions without state. Inputs and results are
// 32-bit floats; arithmetic is done in doubles and rounded once, except where a comment says that
// an intermediate value is rounded to 32 bits.
#include "foundation/base/FloatMath.h"
#include "platform/Types.h"
#include <array>
#include <cstdint>
#include <vector>

// Min and Max, each a point; not normalised on construction.
struct TBounds2D {
    TPointF Min;
    TPointF Max;
    friend constexpr bool operator==(const TBounds2D& a, const TBounds2D& b)
    {
        return a.Min == b.Min && a.Max == b.Max;
    }
};

using TPoint2DArray = std::vector<TPointF>;
using TBounds2DArray = std::vector<TBounds2D>;
using Sarray = std::vector<float>;
using TIntArray = std::vector<int32_t>;

// Neutral start value for accumulating bounds; BoundsToRect turns it into an empty rectangle.
inline constexpr TBounds2D InvalidBounds{{2147483648.0f, 2147483648.0f}, {-2147483648.0f, -2147483648.0f}};
inline constexpr TBounds2D EmptyBounds2D = InvalidBounds;

// --- Construction and conversion -------------------------------------------------------------
inline constexpr TPointF MakePt(float x, float y) { return {x, y}; }
inline constexpr TBounds2D MakeBounds(const TPointF& p1, const TPointF& p2) { return {p1, p2}; }
inline constexpr TBounds2D MakeBoundsXY(float x1, float y1, float x2, float y2) { return {{x1, y1}, {x2, y2}}; }
TBounds2D MakeBoundsNorm(const TPointF& p1, const TPointF& p2);
inline constexpr TRectF BoundsToRectF(const TBounds2D& b) { return {b.Min.X, b.Min.Y, b.Max.X, b.Max.Y}; }
inline constexpr TBounds2D RectFToBounds(const TRectF& r) { return {{r.Left, r.Top}, {r.Right, r.Bottom}}; }
// Each coordinate through RoundHalfDown; InvalidBounds (Min.X = 2147483648) gives Rect(0, 0, 0, 0).
TRect BoundsToRect(const TBounds2D& b);
TBounds2D RectToBounds(const TRect& r);
TPoint PtToPoint(const TPointF& p);
inline TPointF PointToPt(const TPoint& p) { return {float(p.X), float(p.Y)}; }

// --- Vector arithmetic -------------------------------------------------------------------------
TPointF PtAdd(const TPointF& a, const TPointF& b);
TPointF PtSub(const TPointF& a, const TPointF& b);
TPointF PtDelta(const TPointF& a, const TPointF& b); // b - a
// Inline: the smoothing and the conic reducer ask these per point.
inline TPointF PtScale(const TPointF& v, float s) { return {float(double(v.X) * s), float(double(v.Y) * s)}; }
// v rescaled to length d; a zero vector stays zero.
TPointF PtSetLength(const TPointF& v, float d);
TPointF PtUnitDir(const TPointF& a, const TPointF& b);
inline TPointF PtPerp(const TPointF& v) { return {-v.Y, v.X}; }
TPointF PtRotate(const TPointF& v, float angle);
inline TPointF PtLerp(const TPointF& a, const TPointF& b, float t)
{
    return {float(a.X + t * (double(b.X) - a.X)), float(a.Y + t * (double(b.Y) - a.Y))};
}
TPointF PtBlend(const TPointF& a, const TPointF& b, float t); // t b + (1 - t) a
float PtLength(const TPointF& v);
float PtDot(const TPointF& a, const TPointF& b);
float PtCross(const TPointF& a, const TPointF& b);
float PtSignedArea(const TPointF& a, const TPointF& b);
inline float PtTriArea(const TPointF& a, const TPointF& b, const TPointF& c)
{
    const double ax = double(b.X) - a.X, ay = double(b.Y) - a.Y, bx = double(c.X) - a.X, by = double(c.Y) - a.Y;
    return float((ax * by - bx * ay) / 2);
}
// Cosine of the angle between a and b; 0 when a length is zero.
float PtCosAngle(const TPointF& a, const TPointF& b);
inline float PtDistSqr(const TPointF& a, const TPointF& b)
{
    const double dx = double(b.X) - a.X, dy = double(b.Y) - a.Y;
    return float(dx * dx + dy * dy);
}
// Each difference rounded to 32 bits before squaring.
inline float DistSqrXY(float x1, float y1, float x2, float y2)
{
    const float dx = x2 - x1, dy = y2 - y1; // rounded to 32 bits before squaring
    return float(double(dx) * dx + double(dy) * dy);
}
inline float PtDistSqrXY(const TPointF& a, const TPointF& b) { return DistSqrXY(a.X, a.Y, b.X, b.Y); }
bool PtEqualTol(const TPointF& a, const TPointF& b, float tol);

// --- Angles (radians) ----------------------------------------------------------------------------
float PtAngleBetween(const TPointF& a, const TPointF& b); // signed, -pi..pi
float AngleBetweenXY(float x1, float y1, float x2, float y2);
float AngleDiff(float a, float b);
bool VecsAlignedCos(const TPointF& a, const TPointF& b, float cosSqr);
bool VecsAlignedDeg(const TPointF& a, const TPointF& b, float deg);
bool VecsParallelCos(const TPointF& a, const TPointF& b, float c);

// --- Lines and segments --------------------------------------------------------------------------
// A + t (B - A) = C + u (D - C) with 32-bit intermediates; false when abs(det) < 1e-8.
bool LineIntersectParams(const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& d, float& t, float& u);
bool SegIntersectPt(const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& d, TPointF& p);
// In doubles; t and u start at -1; true only when both lie in 0..1.
bool SegIntersectParamsD(const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& d, double& t, double& u);
bool LineIntersectParamsD(const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& d, double& t, double& u);
float PtSideOfLine(const TPointF& a, const TPointF& b, const TPointF& p); // positive: left
bool PtLeftOfLine(const TPointF& a, const TPointF& b, const TPointF& p);
float PtLineDistSqr(const TPointF& a, const TPointF& b, const TPointF& p);
// PtLineDistSqr(a, b, p) for many points p of one line: the line's terms once, then per point the
// same operations.
class TLineDistSqr {
public:
    TLineDistSqr(const TPointF& a, const TPointF& b);
    float operator()(const TPointF& p) const
    {
        if (FPoint)
            return PtDistSqrXY(p, FA);
        const double c = FDx * (double(p.Y) - FA.Y) - (double(p.X) - FA.X) * FDy;
        return float(c * c / FL2);
    }

private:
    TPointF FA;
    double FDx, FDy, FL2;
    bool FPoint; // a and b (nearly) one point
};
float PtLineDist(const TPointF& a, const TPointF& b, const TPointF& p);
// 2147483648.0 when A and B coincide. Inline: the weld's crossing search asks it of lines hundreds
// of thousands of times.
inline float PtProjectParam(const TPointF& a, const TPointF& b, const TPointF& p)
{
    const float dx = b.X - a.X, dy = b.Y - a.Y; // PtDistSqrXY(a, b), in line
    const float l2 = float(double(dx) * dx + double(dy) * dy);
    if (IsZeroUlps(l2))
        return 2147483648.0f;
    const double dot = (double(p.X) - a.X) * (double(b.X) - a.X) + (double(p.Y) - a.Y) * (double(b.Y) - a.Y);
    return float(dot / l2);
}
TPointF PtClosestOnSeg(const TPointF& a, const TPointF& b, const TPointF& p);
// PtClosestOnSeg(a, b, p) and PtSegDistSqr(a, b, p) for many points p of one segment: the segment's
// terms once, then per point the same operations.
class TSegClosest {
public:
    TSegClosest(const TPointF& a, const TPointF& b)
        : FA(a), FDx(double(b.X) - a.X), FDy(double(b.Y) - a.Y), FL2(FDx * FDx + FDy * FDy)
    {
    }
    TPointF Closest(const TPointF& p) const
    {
        double t = (double(p.X) - FA.X) * FDx + (double(p.Y) - FA.Y) * FDy;
        if (t < 0)
            t = 0;
        else if (t > FL2)
            t = 1;
        else
            t /= (FL2 == 0 ? 1e-8 : FL2);
        return {float(FA.X + t * FDx), float(FA.Y + t * FDy)};
    }
    float DistSqr(const TPointF& p) const { return PtDistSqrXY(p, Closest(p)); }

private:
    TPointF FA;
    double FDx, FDy, FL2;
};
float PtSegDist(const TPointF& a, const TPointF& b, const TPointF& p);
float PtSegDistSqr(const TPointF& a, const TPointF& b, const TPointF& p);
bool PtNearLine(const TPointF& a, const TPointF& b, const TPointF& p, float tol);
bool PtOnSegTol(const TPointF& a, const TPointF& b, const TPointF& p, float tol);
TPointF PtOffsetNormal(const TPointF& p, const TPointF& dir, float d);
// One step of a nearest-segment search; best is a squared distance and shrinks on success.
bool SegNearestUpdate(const TPointF& a, const TPointF& b, const TPointF& p, double& best, float& t, float& x, float& y);
bool SegNearestUpdateXY(float ax, float ay, float bx, float by, float px, float py, double& best, float& x, float& y);

// --- Corners, triangles and tangents -------------------------------------------------------------
bool PtInCorner(const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& p);
bool PtsSameSide(const TPointF& p, const TPointF& q, const TPointF& a, const TPointF& b);
bool PtInTriangle(const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& p);
// P inside the angle at corner C of the triangle, for either winding.
bool PtInTriangleOriented(const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& p);
// Conservative: can the piece with control points P, Q starting at C meet the triangle A-B-C?
bool SegMayCrossTriangle(const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& p, const TPointF& q);
TPointF PtMiterPt(const TPointF& a, const TPointF& b, const TPointF& c, float d);
TPointF ChordNormalPt(const TPointF& a, const TPointF& b, float angle, float d);
bool TangentMeetPt(const TPointF& a, const TPointF& dA, const TPointF& b, const TPointF& dB, TPointF& r);

// --- Quadratic Bezier helpers (ends A and B, control C) ------------------------------------------
TPointF QuadCtrlThroughPt(const TPointF& p, const TPointF& a, const TPointF& b, float t);
void QuadSplit(float t, const TPointF& p0, const TPointF& p1, const TPointF& p2, std::array<TPointF, 3>& first,
               std::array<TPointF, 3>& last);
float QuadSegArea(const TPointF& a, const TPointF& c, const TPointF& b);

// --- Bounds --------------------------------------------------------------------------------------
// Inline, with std::min and std::max's choice on ties: the engines call these per segment.
namespace geo_detail {
inline float Min(float a, float b) { return b < a ? b : a; }
inline float Max(float a, float b) { return a < b ? b : a; }
} // namespace geo_detail
inline float BoundsWidth(const TBounds2D& b) { return b.Max.X - b.Min.X; }
inline float BoundsHeight(const TBounds2D& b) { return b.Max.Y - b.Min.Y; }
float BoundsDiagonal(const TBounds2D& b);
inline TBounds2D BoundsAddPt(const TBounds2D& b, const TPointF& p)
{
    using namespace geo_detail;
    return {{Min(b.Min.X, p.X), Min(b.Min.Y, p.Y)}, {Max(b.Max.X, p.X), Max(b.Max.Y, p.Y)}};
}
TBounds2D BoundsNormalize(const TBounds2D& b);
bool BoundsValid(const TBounds2D& b);
bool BoundsNotEmpty(const TBounds2D& b);
TBounds2D BoundsIntersection(const TBounds2D& a, const TBounds2D& b);
inline TBounds2D BoundsUnion(const TBounds2D& a, const TBounds2D& b)
{
    using namespace geo_detail;
    return {{Min(a.Min.X, b.Min.X), Min(a.Min.Y, b.Min.Y)}, {Max(a.Max.X, b.Max.X), Max(a.Max.Y, b.Max.Y)}};
}
TBounds2D BoundsInflate(const TBounds2D& b, float d);
TBounds2D BoundsOffset(const TBounds2D& b, float dx, float dy);
bool BoundsEqualTol(const TBounds2D& a, const TBounds2D& b, float tol);
bool BoundsOverlapTol(const TBounds2D& a, const TBounds2D& b, float tol);
bool BoundsInsideTol(const TBounds2D& a, const TBounds2D& b, float margin); // a inside b
bool PtInBoundsTol(const TPointF& p, const TBounds2D& b, float tol);

// --- Polyline simplification ---------------------------------------------------------------------
// Douglas-Peucker over Pts[first..last]: sets Keep[i] = 1 for the points that must stay. The caller
// marks the two ends and clears the others first.
void SimplifyPtsDP(double tolSqr, const TPoint2DArray& pts, TIntArray& keep, int32_t first, int32_t last);
