/*
 * Computes vectors, angles, distances, intersections, triangle tests, quadratic curve pieces and
 * boxes from 32-bit points. Much of it rests on one cross product: its sign tells the side of a
 * line, its square over the squared length gives a distance, and a ratio of two crosses gives an
 * intersection parameter. Larger operations chain the small ones, as PtMiterPt does with PtSub,
 * PtAngleBetween and PtSetLength. Nothing is remembered between calls: a nearest-segment search
 * carries its running best in the caller's variables, and SimplifyPtsDP writes its marks into the
 * caller's array.
 */
#include "foundation/geometry/Geometry2D.h"
#include "foundation/base/FloatMath.h"
#include "foundation/geometry/PtMath.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double k2Pi = 2 * std::numbers::pi;

using ptmath::P32;
using ptmath::Cross;
} // namespace

TBounds2D MakeBoundsNorm(const TPointF& p1, const TPointF& p2)
{
    return {{std::min(p1.X, p2.X), std::min(p1.Y, p2.Y)}, {std::max(p1.X, p2.X), std::max(p1.Y, p2.Y)}};
}

TRect BoundsToRect(const TBounds2D& b)
{
    // Only Min.X is compared, and exactly: 2147483648 is a power of two, so a float holds it
    // without rounding.
    if (b.Min.X == 2147483648.0f)
        return TRect(0, 0, 0, 0);
    return TRect(RoundHalfDown(b.Min.X), RoundHalfDown(b.Min.Y), RoundHalfDown(b.Max.X), RoundHalfDown(b.Max.Y));
}

TBounds2D RectToBounds(const TRect& r) { return {{float(r.Left), float(r.Top)}, {float(r.Right), float(r.Bottom)}}; }

TPoint PtToPoint(const TPointF& p) { return TPoint(RoundHalfDown(p.X), RoundHalfDown(p.Y)); }

// --- Vector arithmetic -------------------------------------------------------------------------

TPointF PtAdd(const TPointF& a, const TPointF& b) { return P32(double(a.X) + b.X, double(a.Y) + b.Y); }
TPointF PtSub(const TPointF& a, const TPointF& b) { return P32(double(a.X) - b.X, double(a.Y) - b.Y); }
TPointF PtDelta(const TPointF& a, const TPointF& b) { return P32(double(b.X) - a.X, double(b.Y) - a.Y); }

// A negative d reverses the direction, which PtMiterPt relies on. Example: (3, 4) with d = 10 has
// len 5, so k = 2 and the result is (6, 8).
TPointF PtSetLength(const TPointF& v, float d)
{
    double len = std::sqrt(double(v.X) * v.X + double(v.Y) * v.Y);
    // Any nonzero divisor will do here: both components are 0, so the result stays 0 instead of
    // becoming NaN.
    if (len == 0)
        len = 1;
    const double k = d / len;
    return P32(v.X * k, v.Y * k);
}

TPointF PtUnitDir(const TPointF& a, const TPointF& b) { return PtSetLength(PtDelta(a, b), 1); }

// A positive angle turns the x axis towards the y axis: (1, 0) turned by pi/2 gives (0, 1), up to
// rounding.
TPointF PtRotate(const TPointF& v, float angle)
{
    const double c = std::cos(double(angle)), s = std::sin(double(angle));
    return P32(v.X * c - v.Y * s, v.X * s + v.Y * c);
}

TPointF PtBlend(const TPointF& a, const TPointF& b, float t)
{
    const double s = 1.0 - t;
    return P32(t * double(b.X) + s * a.X, t * double(b.Y) + s * a.Y);
}

float PtLength(const TPointF& v) { return float(std::sqrt(double(v.X) * v.X + double(v.Y) * v.Y)); }
float PtDot(const TPointF& a, const TPointF& b) { return float(double(a.X) * b.X + double(a.Y) * b.Y); }
float PtCross(const TPointF& a, const TPointF& b) { return float(Cross(a.X, a.Y, b.X, b.Y)); }
float PtSignedArea(const TPointF& a, const TPointF& b) { return float(Cross(a.X, a.Y, b.X, b.Y) / 2); }

float PtCosAngle(const TPointF& a, const TPointF& b)
{
    const double la = std::sqrt(double(a.X) * a.X + double(a.Y) * a.Y);
    const double lb = std::sqrt(double(b.X) * b.X + double(b.Y) * b.Y);
    const double prod = la * lb;
    // Tested after rounding to 32 bits, so tiny vectors count as zero too: two lengths of 1e-23
    // have the product 1e-46, which is below the smallest float.
    if (float(prod) == 0)
        return 0;
    return float((double(a.X) * b.X + double(a.Y) * b.Y) / prod);
}


// Compares each axis on its own, so the tolerance is a square, not a circle: (0, 0) and (1, 1) are
// equal at tol 1 although they lie 1.41 apart. A NaN coordinate makes the answer false.
bool PtEqualTol(const TPointF& a, const TPointF& b, float tol)
{
    return std::fabs(double(a.X) - b.X) <= tol && std::fabs(double(a.Y) - b.Y) <= tol;
}

// --- Angles ------------------------------------------------------------------------------------

float PtAngleBetween(const TPointF& a, const TPointF& b)
{
    // Cross and dot product both carry the factor |a| |b|, which cancels in their ratio, so
    // neither vector has to be normalised first.
    const double y = Cross(a.X, a.Y, b.X, b.Y), x = double(a.X) * b.X + double(a.Y) * b.Y;
    // Nearly the same direction (|y / x| at most 1/8, about 7 degrees), as most neighbouring
    // pieces of a curve are: atan z = z - z^3/3 + ... + z^9/9 lies within |z| 2^-31 of the
    // angle (the terms left out, the roundings) and so does atan2's double. Where the single
    // nearest to every value of that span is one single, it is the float of atan2's answer.
    if (x > 0 && x <= std::numeric_limits<double>::max()) {
        if (y == 0)
            return float(y); // atan2(+-0, x > 0) is +-0
        const double z = y / x, m = std::fabs(z);
        // The lower limit keeps m * 2^-31 far above the range where doubles lose precision. A NaN
        // fails both comparisons and goes on to atan2.
        if (m <= 0.125 && m >= 0x1p-900) {
            const double z2 = z * z;
            const double t = z + z * z2 * (-1.0 / 3 + z2 * (1.0 / 5 + z2 * (-1.0 / 7 + z2 * (1.0 / 9))));
            const double d = m * 0x1p-31;
            const float lo = float(t - d);
            // Rounding to float is monotonic: when both ends of the span give the same float, so
            // does everything between them. Otherwise the span straddles a rounding boundary and
            // atan2 has to decide.
            if (lo == float(t + d))
                return lo;
        }
    }
    return float(std::atan2(y, x));
}

float AngleBetweenXY(float x1, float y1, float x2, float y2)
{
    // Heading of the second vector minus heading of the first. Each lies in -pi..pi, so the
    // difference is within one turn of the result and a single correction is enough: from 170 to
    // -170 degrees gives -340, which becomes 20.
    double r = std::atan2(double(y2), double(x2)) - std::atan2(double(y1), double(x1));
    if (r > kPi)
        r -= k2Pi;
    else if (r < -kPi)
        r += k2Pi;
    return float(r);
}

// Returns a - b by the shorter way round. Each input is shifted by at most one turn, so both
// should lie within -2 pi..4 pi for the result to land in -pi..pi. Example: a = 0.1, b = 6.2 gives
// -6.1, which becomes about 0.183.
float AngleDiff(float a, float b)
{
    double x = a, y = b;
    if (x < 0)
        x += k2Pi;
    else if (x > k2Pi)
        x -= k2Pi;
    if (y < 0)
        y += k2Pi;
    else if (y > k2Pi)
        y -= k2Pi;
    double r = x - y;
    if (r > kPi)
        r -= k2Pi;
    else if (r < -kPi)
        r += k2Pi;
    return float(r);
}

// Compares squares to avoid the roots: dot^2 / (la2 * lb2) is the squared cosine. Squaring loses
// the sign, hence the separate dot > 0, which rejects opposite directions. A zero vector is
// aligned with nothing.
bool VecsAlignedCos(const TPointF& a, const TPointF& b, float cosSqr)
{
    const double dot = double(a.X) * b.X + double(a.Y) * b.Y;
    const double la2 = double(a.X) * a.X + double(a.Y) * a.Y, lb2 = double(b.X) * b.X + double(b.Y) * b.Y;
    return dot > 0 && dot * dot > la2 * lb2 * cosSqr;
}

bool VecsAlignedDeg(const TPointF& a, const TPointF& b, float deg)
{
    return VecsAlignedCos(a, b, float(std::cos(deg * kPi / 180)));
}

namespace {
// VecsParallelCos, inline where it is asked per piece (a function the library exports is not inlined
// in its own file under position-independent code).
inline bool ParallelCos(const TPointF& a, const TPointF& b, float c)
{
    const double dot = double(a.X) * b.X + double(a.Y) * b.Y;
    const double la2 = double(a.X) * a.X + double(a.Y) * a.Y, lb2 = double(b.X) * b.X + double(b.Y) * b.Y;
    // Here c is the plain cosine, multiplied in twice. The sign of dot is not checked, so opposite
    // directions count as parallel. With c = 0.999975 the vectors may differ by about 0.4 degrees.
    // A zero vector gives 0 > 0, so false.
    return dot * dot > std::fabs(la2 * lb2 * c) * c;
}
} // namespace

bool VecsParallelCos(const TPointF& a, const TPointF& b, float c) { return ParallelCos(a, b, c); }

// --- Lines and segments ------------------------------------------------------------------------

bool LineIntersectParams(const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& d, float& t, float& u)
{
    const float rx = b.X - a.X, ry = b.Y - a.Y, sx = d.X - c.X, sy = d.Y - c.Y;
    // Cross product of the two directions, near 0 when the lines are parallel. Example: A (0, 0),
    // B (4, 0), C (1, -1), D (1, 1) gives det = 8, ct = 2 and cu = 4, so t = 0.25 and u = 0.5.
    const float det = float(Cross(rx, ry, sx, sy));
    if (std::fabs(det) < 1e-8f)
        return false;
    const float qx = c.X - a.X, qy = c.Y - a.Y;
    const float ct = float(Cross(qx, qy, sx, sy));
    const float cu = float(Cross(qx, qy, rx, ry));
    // Written only on success; after a false return t and u keep whatever the caller had in them.
    t = ct / det;
    u = cu / det;
    return true;
}

// The end points count as part of the segments. Parallel segments give false even when they
// overlap, and p is written only on true.
bool SegIntersectPt(const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& d, TPointF& p)
{
    float t, u;
    if (!LineIntersectParams(a, b, c, d, t, u))
        return false;
    if (t < 0 || t > 1 || u < 0 || u > 1)
        return false;
    p = PtLerp(a, b, t);
    return true;
}

static bool SolveLinesD(const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& d, double& t, double& u)
{
    // Set before the parallel test so that a failed call leaves defined values, both outside 0..1.
    t = -1;
    u = -1;
    const double rx = double(b.X) - a.X, ry = double(b.Y) - a.Y, sx = double(d.X) - c.X, sy = double(d.Y) - c.Y;
    const double det = Cross(rx, ry, sx, sy);
    if (std::fabs(det) < 1e-20)
        return false;
    const double qx = double(c.X) - a.X, qy = double(c.Y) - a.Y;
    t = Cross(qx, qy, sx, sy) / det;
    u = Cross(qx, qy, rx, ry) / det;
    return true;
}

// A false return has two causes: for parallel lines t and u are both -1, while for lines that meet
// outside the segments they hold the real parameters.
bool SegIntersectParamsD(const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& d, double& t, double& u)
{
    if (!SolveLinesD(a, b, c, d, t, u))
        return false;
    return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

bool LineIntersectParamsD(const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& d, double& t, double& u)
{
    return SolveLinesD(a, b, c, d, t, u);
}

// Twice the signed area of the triangle a, b, p, which is also |b - a| times the signed distance
// of p from the line.
static double SideD(const TPointF& a, const TPointF& b, const TPointF& p)
{
    return Cross(double(b.X) - a.X, double(b.Y) - a.Y, double(p.X) - a.X, double(p.Y) - a.Y);
}

float PtSideOfLine(const TPointF& a, const TPointF& b, const TPointF& p) { return float(SideD(a, b, p)); }
// A point exactly on the line counts as left, as does any point when a and b coincide, because the
// cross product is then 0.
bool PtLeftOfLine(const TPointF& a, const TPointF& b, const TPointF& p) { return PtSideOfLine(a, b, p) >= 0; }

float PtLineDistSqr(const TPointF& a, const TPointF& b, const TPointF& p)
{
    const double dx = double(b.X) - a.X, dy = double(b.Y) - a.Y;
    const double l2 = dx * dx + dy * dy;
    // A line through two practically equal points has no direction, so the distance to a is used
    // and the division by l2 is avoided.
    if (IsZeroUlps(float(l2)))
        return PtDistSqrXY(p, a);
    // c is length times distance, so c^2 / l2 is the squared distance. Example: a (0, 0), b (3,
    // 4), p (0, 5) gives c = 15 and 225 / 25 = 9, a distance of 3.
    const double c = SideD(a, b, p);
    return float(c * c / l2);
}

// Members are initialised in the order of their declaration, and FL2 needs FDx and FDy while
// FPoint needs FL2. Keep that order in the class when fields are moved or added.
TLineDistSqr::TLineDistSqr(const TPointF& a, const TPointF& b)
    : FA(a), FDx(double(b.X) - a.X), FDy(double(b.Y) - a.Y), FL2(FDx * FDx + FDy * FDy), FPoint(IsZeroUlps(float(FL2)))
{
}

float PtLineDist(const TPointF& a, const TPointF& b, const TPointF& p)
{
    return float(std::sqrt(double(PtLineDistSqr(a, b, p))));
}

TPointF PtClosestOnSeg(const TPointF& a, const TPointF& b, const TPointF& p) { return TSegClosest(a, b).Closest(p); }

float PtSegDistSqr(const TPointF& a, const TPointF& b, const TPointF& p) { return TSegClosest(a, b).DistSqr(p); }

float PtSegDist(const TPointF& a, const TPointF& b, const TPointF& p)
{
    return float(std::sqrt(double(PtSegDistSqr(a, b, p))));
}

// Tests against the endless line, not the segment. Both sides are multiplied by l2, which spares a
// root and a division. The comparison is strict, so a distance of exactly tol fails, and so does
// every p when a equals b.
bool PtNearLine(const TPointF& a, const TPointF& b, const TPointF& p, float tol)
{
    const float dx = b.X - a.X, dy = b.Y - a.Y, px = p.X - a.X, py = p.Y - a.Y; // 32-bit differences
    const double l2 = double(dx) * dx + double(dy) * dy;
    const double c = Cross(dx, dy, px, py);
    return l2 * tol * tol > c * c;
}

bool PtOnSegTol(const TPointF& a, const TPointF& b, const TPointF& p, float tol)
{
    const double dx = double(b.X) - a.X, dy = double(b.Y) - a.Y;
    const double px = double(p.X) - a.X, py = double(p.Y) - a.Y;
    // The larger component stands in for the length, so the accepted distance depends on
    // direction: the full tol for a horizontal or vertical segment, about 0.71 tol for a diagonal
    // one.
    if (std::fabs(Cross(dx, dy, px, py)) > tol * std::max(std::fabs(dx), std::fabs(dy)))
        return false;
    const double dot = dx * px + dy * py;
    // The projection has to fall between the ends; tol does not extend the segment lengthwise.
    return dot >= 0 && dot <= dx * dx + dy * dy;
}

// The normal is subtracted, so a positive d moves p to the right of dir with y pointing up: p (0,
// 0), dir (1, 0), d = 2 gives (0, -2). A zero dir returns p unchanged.
TPointF PtOffsetNormal(const TPointF& p, const TPointF& dir, float d)
{
    const double nx = -double(dir.Y), ny = dir.X;
    const double len = std::sqrt(nx * nx + ny * ny);
    if (len == 0)
        return p;
    return P32(p.X - d * nx / len, p.Y - d * ny / len);
}

bool SegNearestUpdate(const TPointF& a, const TPointF& b, const TPointF& p, double& best, float& t, float& x, float& y)
{
    // Cheap rejection first: if both ends lie beyond the same side of the square of half-width r
    // around p, no point of the segment can be nearer than best.
    const double r = std::sqrt(best);
    if ((p.X - r > a.X && p.X - r > b.X) || (p.X + r < a.X && p.X + r < b.X) || (p.Y - r > a.Y && p.Y - r > b.Y) ||
        (p.Y + r < a.Y && p.Y + r < b.Y))
        return false;
    const double dx = double(b.X) - a.X, dy = double(b.Y) - a.Y;
    const double l2 = dx * dx + dy * dy;
    // For a segment shorter than about 0.001 the huge divisor drives the parameter to practically
    // 0, so the result is in effect a and no division by zero occurs.
    double tt = ((double(p.X) - a.X) * dx + (double(p.Y) - a.Y) * dy) / (std::fabs(l2) < 1e-6 ? 2147483648.0 : l2);
    tt = std::clamp(tt, 0.0, 1.0);
    const double qx = a.X + tt * dx, qy = a.Y + tt * dy;
    const double q2 = (qx - p.X) * (qx - p.X) + (qy - p.Y) * (qy - p.Y);
    // A non-finite end gives a NaN distance or parameter: no nearer point.
    if (!(q2 < best) || !std::isfinite(tt))
        return false;
    // The outputs change together and only on an improvement, so after a loop over many segments
    // they describe the nearest one; on a tie the earlier segment stays.
    best = q2;
    t = float(tt);
    x = float(qx);
    y = float(qy);
    return true;
}

bool SegNearestUpdateXY(float ax, float ay, float bx, float by, float px, float py, double& best, float& x, float& y)
{
    const double dx = double(bx) - ax, dy = double(by) - ay;
    const double m = std::max(dx * dx, dy * dy);
    const double vx = double(px) - ax, vy = double(py) - ay;
    // Both ends are the same point, so there is no direction to project on and only the distance
    // to a counts.
    if (m == 0) {
        const double q2 = vx * vx + vy * vy;
        if (!(best > q2))
            return false;
        best = q2;
        x = ax;
        y = ay;
        return true;
    }
    const float c = float(Cross(vx, vy, dx, dy));
    if (double(c) * c >= best * m)
        return false;
    const double s = vx * dx + vy * dy;
    const double l2 = dx * dx + dy * dy;
    // p projects at or beyond an end, so that end is the nearest point and its own distance has to
    // beat best.
    if (s <= 0 || s >= l2) {
        const bool atA = s <= 0;
        const double wx = atA ? vx : double(px) - bx, wy = atA ? vy : double(py) - by;
        const double q2 = wx * wx + wy * wy;
        if (best <= q2)
            return false;
        best = q2;
        x = atA ? ax : bx;
        y = atA ? ay : by;
        return true;
    }
    const double k = s / l2;
    const double qx = ax + k * dx, qy = ay + k * dy;
    x = float(qx);
    y = float(qy);
    // No comparison with best is needed here: passing the cross test means c^2 < best * m, and m
    // is at most l2, so apart from rounding the squared distance c^2 / l2 is already below best.
    best = (qx - px) * (qx - px) + (qy - py) * (qy - py);
    return true;
}

// --- Corners, triangles and tangents -----------------------------------------------------------

bool PtInCorner(const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& p)
{
    // The region lies to the left of the path a-b-c. At a left turn it is the overlap of the two
    // left half-planes; at a right turn or straight on it is their union, as the corner is then
    // wider than half a turn. Points on the edge lines count as left.
    const bool l1 = PtLeftOfLine(a, b, p), l2 = PtLeftOfLine(b, c, p);
    if (PtAngleBetween(PtSub(b, a), PtSub(c, b)) > 0)
        return l1 && l2;
    return l1 || l2;
}

bool PtsSameSide(const TPointF& p, const TPointF& q, const TPointF& a, const TPointF& b)
{
    const float c1 = PtSideOfLine(a, b, p), c2 = PtSideOfLine(a, b, q); // 32-bit crosses
    // Multiplied as doubles so that two large or two tiny floats neither overflow nor vanish to 0.
    // A point on the line A-B counts as being on the same side as any other.
    return double(c1) * c2 >= 0;
}

// For each edge, p has to be on the side of the opposite corner. Because sides are only compared
// with each other, the winding does not matter, and points on an edge are inside.
bool PtInTriangle(const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& p)
{
    return PtsSameSide(p, a, b, c) && PtsSameSide(p, b, a, c) && PtsSameSide(p, c, a, b);
}

// Side codes of X against the edges A-B (1), B-C (2), C-A (4). An edge marks X when X lies on its
// outer side (strictly, or also on the edge when onEdge is set).
static int SideCode(const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& x, bool ccw, bool onEdge)
{
    const double s[3] = {SideD(a, b, x), SideD(b, c, x), SideD(c, a, x)};
    // The bits add up to a region: 0 is inside, 3 lies beyond corner B, 5 beyond A and 6 beyond C.
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        const bool out = ccw ? (onEdge ? s[i] <= 0 : s[i] < 0) : (onEdge ? s[i] >= 0 : s[i] > 0);
        if (out)
            code += 1 << i;
    }
    return code;
}

bool PtInTriangleOriented(const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& p)
{
    const bool ccw = SideD(a, b, c) >= 0;
    const int code = SideCode(a, b, c, p, ccw, false);
    // Bit 1 belongs to the edge A-B, the side opposite C, and is ignored: a point past that edge
    // is still inside the angle at C.
    return code == 0 || code == 1;
}

bool SegMayCrossTriangle(const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& p, const TPointF& q)
{
    const double wx = double(b.X) - c.X, wy = double(b.Y) - c.Y;
    auto along = [&](const TPointF& v) { return (double(v.X) - c.X) * wx + (double(v.Y) - c.Y) * wy; };
    // Measured from C towards B, the triangle lies ahead of C while P and Q both lie behind it. A
    // curve stays within the hull of its control points, so this one can touch the triangle only
    // at C.
    if (along(p) < 0 && along(q) < 0 && along(a) > 0 && wx * wx + wy * wy > 0)
        return false;
    const bool ccw = SideD(a, b, c) >= 0;
    const int h = SideCode(a, b, c, p, ccw, true);
    const int g = SideCode(a, b, c, q, ccw, true);
    // With P inside the angle at C the piece heads into it at once. With P beyond B-C, Q has to be
    // on the inner side of B-C (codes without bit 2); with P beyond C-A, on the inner side of C-A
    // (codes without bit 4). With P beyond both edges, Q has to satisfy both.
    switch (h) {
    case 0:
    case 1: return true;
    case 2:
    case 3: return g == 0 || g == 1 || g == 4 || g == 5;
    case 4:
    case 5: return g >= 0 && g <= 3;
    case 6: return g == 0 || g == 1;
    default: return false;
    }
}

TPointF PtMiterPt(const TPointF& a, const TPointF& b, const TPointF& c, float d)
{
    constexpr double kMaxTurn = 2.827433388230814; // 0.9 pi
    const TPointF ab = PtSub(b, a);
    float ang = PtAngleBetween(ab, PtSub(c, b));
    // The tangent of half the turn grows without limit near a full reversal. The clamp keeps the
    // result within about 6.4 |d| of b.
    if (std::fabs(ang) > kMaxTurn)
        ang = float(ang > 0 ? kMaxTurn : -kMaxTurn);
    const TPointF n = PtSetLength(PtPerp(ab), d);
    // Moves the offset point back along a-b to where the two offset edges meet. Example: a (0, 0),
    // b (10, 0), c (10, 10), d = 1 turns by pi/2, so n = (0, 1), s = (-1, 0) and the result is (9,
    // 1), one unit from both edges.
    const TPointF s = PtSetLength(ab, float(-std::tan(ang / 2.0) * d));
    return P32(double(b.X) + n.X + s.X, double(b.Y) + n.Y + s.Y);
}

TPointF ChordNormalPt(const TPointF& a, const TPointF& b, float angle, float d)
{
    const TPointF m = PtBlend(a, b, 0.5f);
    const TPointF n = PtSetLength(PtPerp(PtSub(a, b)), 1);
    // The minus sign undoes the direction of the normal, which is taken from a - b, so a positive
    // result lies left of a towards b. Example: a (0, 0), b (2, 0), angle 0, d = 2 gives (1, 2);
    // at angle pi the point falls back to the middle of the chord.
    const double k = -double(d) * std::cos(angle / 2.0);
    return P32(m.X + n.X * k, m.Y + n.Y * k);
}

bool TangentMeetPt(const TPointF& a, const TPointF& dA, const TPointF& b, const TPointF& dB, TPointF& r)
{
    // VecsParallelCos and PtSub in line (the reducers ask this per piece).
    if (ParallelCos(P32(double(b.X) - a.X, double(b.Y) - a.Y), dA, 0.999975f) ||
        ParallelCos(P32(double(a.X) - b.X, double(a.Y) - b.Y), dB, 0.999975f)) {
        // A tangent along the chord, to about 0.4 degrees, leaves no usable crossing, so the
        // middle of the chord is taken and reported as success.
        r = PtBlend(a, b, 0.5f);
        return true;
    }
    const double det = double(dB.X) * dA.Y - double(dA.X) * dB.Y;
    if (std::fabs(det) < 1e-10)
        return false;
    const double ex = double(a.X) - b.X, ey = double(b.Y) - a.Y;
    const double s = (dB.Y * ex + dB.X * ey) / det;
    const double t = (dA.Y * ex + dA.X * ey) / det;
    // Both directions have to lead towards the meeting point, so dB points from b back to it.
    // Example: a (0, 0), dA (1, 1), b (4, 0), dB (-1, 1) gives s = t = 2 and r = (2, 2). If the
    // rays meet behind an end, r is left alone.
    if (s < 0 || t < 0)
        return false;
    // Both rays reach the same point in theory; their average evens out the rounding.
    r = P32(((a.X + s * dA.X) + (b.X + t * dB.X)) / 2, ((a.Y + s * dA.Y) + (b.Y + t * dB.Y)) / 2);
    return true;
}

// --- Quadratic Bezier helpers ------------------------------------------------------------------

TPointF QuadCtrlThroughPt(const TPointF& p, const TPointF& a, const TPointF& b, float t)
{
    if (t == 0 || t == 1)
        return PtBlend(a, b, 0.5f);
    const double tt = t, k = 2 * tt - 1, t2 = tt * tt, den = 2 * tt - 2 * t2;
    // Solves p = (1 - t)^2 a + 2 t (1 - t) c + t^2 b for c. The divisor is 0 at t = 0 and t = 1,
    // hence the early return. Example: a (0, 0), b (4, 0), p (2, 1), t = 0.5 gives c = (2, 2).
    return P32((p.X + a.X * k - t2 * (double(a.X) + b.X)) / den, (p.Y + a.Y * k - t2 * (double(a.Y) + b.Y)) / den);
}

void QuadSplit(float t, const TPointF& p0, const TPointF& p1, const TPointF& p2, std::array<TPointF, 3>& first,
               std::array<TPointF, 3>& last)
{
    // De Casteljau's construction: m lies on the curve at t and is stored in both halves, so they
    // join without a gap.
    const TPointF m01 = PtBlend(p0, p1, t), m12 = PtBlend(p1, p2, t), m = PtBlend(m01, m12, t);
    first = {p0, m01, m};
    // p2 is read after first has been written, so it must not refer to an element of first.
    last = {m, m12, p2};
}

float QuadSegArea(const TPointF& a, const TPointF& c, const TPointF& b)
{
    // Signed area swept from the origin along the curve; summed round a closed contour it gives
    // the enclosed area. Example: a (1, 0), c (1, 1), b (0, 1) gives (2 + 2 + 1) / 6 = 5/6.
    return float((2 * Cross(a.X, a.Y, c.X, c.Y) + 2 * Cross(c.X, c.Y, b.X, b.Y) + Cross(a.X, a.Y, b.X, b.Y)) / 6);
}

// --- Bounds ------------------------------------------------------------------------------------

float BoundsDiagonal(const TBounds2D& b)
{
    const double dx = double(b.Max.X) - b.Min.X, dy = double(b.Max.Y) - b.Min.Y;
    return float(std::sqrt(dx * dx + dy * dy));
}

// InvalidBounds becomes the square from -2147483648 to 2147483648 here and no longer reads as
// empty.
TBounds2D BoundsNormalize(const TBounds2D& b)
{
    TBounds2D r = b;
    if (r.Min.X > r.Max.X)
        std::swap(r.Min.X, r.Max.X);
    if (r.Min.Y > r.Max.Y)
        std::swap(r.Min.Y, r.Max.Y);
    return r;
}

// Stricter than BoundsNotEmpty: a box without width or height, such as that of a horizontal line,
// fails here but passes there.
bool BoundsValid(const TBounds2D& b) { return b.Min.X < b.Max.X && b.Min.Y < b.Max.Y; }

bool BoundsNotEmpty(const TBounds2D& b)
{
    if (IsZeroUlps(BoundsWidth(b)) && IsZeroUlps(BoundsHeight(b)))
        return false;
    return !(b.Min.X > b.Max.X || b.Min.Y > b.Max.Y);
}

// Boxes that do not meet give Min above Max: the x ranges 0..1 and 2..3 yield 2..1. Check with
// BoundsValid before use; BoundsNormalize would turn the gap into a real box.
TBounds2D BoundsIntersection(const TBounds2D& a, const TBounds2D& b)
{
    return {{std::max(a.Min.X, b.Min.X), std::max(a.Min.Y, b.Min.Y)},
            {std::min(a.Max.X, b.Max.X), std::min(a.Max.Y, b.Max.Y)}};
}

// A negative d shrinks the box and can turn it inside out: 0..4 with d = -3 becomes 3..1.
TBounds2D BoundsInflate(const TBounds2D& b, float d)
{
    return {{b.Min.X - d, b.Min.Y - d}, {b.Max.X + d, b.Max.Y + d}};
}

TBounds2D BoundsOffset(const TBounds2D& b, float dx, float dy)
{
    return {{b.Min.X + dx, b.Min.Y + dy}, {b.Max.X + dx, b.Max.Y + dy}};
}

bool BoundsEqualTol(const TBounds2D& a, const TBounds2D& b, float tol)
{
    return PtEqualTol(a.Min, b.Min, tol) && PtEqualTol(a.Max, b.Max, tol);
}

bool BoundsOverlapTol(const TBounds2D& a0, const TBounds2D& b0, float tol)
{
    const TBounds2D a = BoundsNormalize(a0), b = BoundsNormalize(b0);
    const double t = tol;
    // Boxes that touch, or lie no more than tol apart on each axis, count as overlapping.
    return !(b.Min.X > a.Max.X + t || b.Min.Y > a.Max.Y + t || a.Min.X > b.Max.X + t || a.Min.Y > b.Max.Y + t);
}

bool BoundsInsideTol(const TBounds2D& a, const TBounds2D& b, float margin)
{
    const double m = margin;
    return b.Min.X <= a.Min.X - m && b.Min.Y <= a.Min.Y - m && a.Max.X + m <= b.Max.X && a.Max.Y + m <= b.Max.Y;
}

bool PtInBoundsTol(const TPointF& p, const TBounds2D& b, float tol)
{
    const double t = tol;
    return b.Min.X - t <= p.X && p.X <= b.Max.X + t && b.Min.Y - t <= p.Y && p.Y <= b.Max.Y + t;
}

// --- Polyline simplification -------------------------------------------------------------------

// The recursion of the Douglas-Peucker step runs on an explicit stack so that long polylines
// cannot exhaust the call stack; the kept points are the same.
void SimplifyPtsDP(double tolSqr, const TPoint2DArray& pts, TIntArray& keep, int32_t first, int32_t last)
{
    std::vector<std::pair<int32_t, int32_t>> ranges{{first, last}};
    while (!ranges.empty()) {
        const auto [lo, hi] = ranges.back();
        ranges.pop_back();
        // No points between the ends, so nothing to decide; this also ends the subdivision and
        // covers last <= first.
        if (hi <= lo + 1)
            continue;
        const TPointF a = pts[size_t(lo)], b = pts[size_t(hi)];
        const double dx = double(b.X) - a.X, dy = double(b.Y) - a.Y;
        const double l2 = dx * dx + dy * dy;
        // Below any squared distance, so the first inner point is taken even when it lies exactly
        // on the chord.
        double maxDist = -1;
        int32_t index = lo;
        for (int32_t k = lo + 1; k < hi; ++k) {
            const TPointF& pk = pts[size_t(k)];
            const double s = (double(pk.X) - a.X) * dx + (double(pk.Y) - a.Y) * dy;
            double dist;
            if (s <= 0) {
                dist = PtDistSqrXY(pk, a);
            } else if (s > l2) {
                dist = PtDistSqrXY(pk, b);
            } else {
                const double r = l2 > 0 ? s / l2 : 0;
                // The foot of the perpendicular is rounded to whole units before measuring.
                // Example: a (0, 0), b (10, 3), point (5, 2) has its foot at about (5.14, 1.54),
                // which rounds to (5, 2), so the distance is 0 and not 0.48.
                const TPointF q(float(std::nearbyint(a.X + r * dx)), float(std::nearbyint(a.Y + r * dy)));
                dist = PtDistSqrXY(pk, q);
            }
            if (dist > maxDist) {
                maxDist = dist;
                index = k;
            }
        }
        // The farthest point stays only when it is strictly beyond the tolerance, and then ends
        // both new ranges. Each is shorter than the old one, so the loop finishes; otherwise the
        // whole range is left unmarked.
        if (maxDist > tolSqr) {
            keep[size_t(index)] = 1;
            ranges.push_back({index, hi});
            ranges.push_back({lo, index});
        }
    }
}
