#pragma once
// Small point helpers computed in double precision and rounded to float once at the end, for the
// geometry code whose results must not move with the float rounding of PtCross/PtDot (Geometry2D):
// the curve, weld and drawing code takes them with `using ptmath::Mid;`. The float-arithmetic
// variants some callers depend on stay apart in ptmath::f32 (they overflow and round differently).
#include "foundation/geometry/Geometry2D.h"
#include <cmath>

namespace ptmath {

inline TPointF P32(double x, double y) { return {float(x), float(y)}; }
// The midpoint, summed in double.
inline TPointF Mid(const TPointF& a, const TPointF& b) { return P32((double(a.X) + b.X) / 2, (double(a.Y) + b.Y) / 2); }
// a - b, in double, rounded once (the same as PtSub).
inline TPointF Sub(const TPointF& a, const TPointF& b) { return P32(double(a.X) - b.X, double(a.Y) - b.Y); }
// Bitwise-equal coordinates (no tolerance).
inline bool PtSame(const TPointF& a, const TPointF& b) { return a.X == b.X && a.Y == b.Y; }
// Cross and dot products of float vectors are exact in double up to the final sum.
inline double Cross(const TPointF& a, const TPointF& b) { return double(a.X) * b.Y - double(a.Y) * b.X; }
inline double Cross(double ax, double ay, double bx, double by) { return ax * by - bx * ay; }
inline double Dot(const TPointF& a, const TPointF& b) { return double(a.X) * b.X + double(a.Y) * b.Y; }
inline double Len(const TPointF& v) { return std::sqrt(double(v.X) * v.X + double(v.Y) * v.Y); }
inline double Len(double x, double y) { return std::sqrt(x * x + y * y); }
// Squared distance, in double (PtDistSqr rounds it to float).
inline double Dist2(const TPointF& a, const TPointF& b)
{
    const double dx = double(a.X) - b.X, dy = double(a.Y) - b.Y;
    return dx * dx + dy * dy;
}
inline double Dist(const TPointF& a, const TPointF& b)
{
    const double dx = double(a.X) - b.X, dy = double(a.Y) - b.Y;
    return std::sqrt(dx * dx + dy * dy);
}

// Float arithmetic, for callers whose results were fixed with it.
namespace f32 {
inline TPointF Mid(const TPointF& a, const TPointF& b) { return {(a.X + b.X) / 2, (a.Y + b.Y) / 2}; }
inline TPointF Add(const TPointF& a, const TPointF& b) { return {a.X + b.X, a.Y + b.Y}; }
inline TPointF Sub(const TPointF& a, const TPointF& b) { return {a.X - b.X, a.Y - b.Y}; }
// The square root of the float squared distance (PtDistSqr), in float.
inline double Dist(const TPointF& a, const TPointF& b) { return std::sqrt(PtDistSqr(a, b)); }
} // namespace f32

} // namespace ptmath
