/*
 * Tests a point against a line or cubic in two independent ways: whether it lies within a border
 * radius, and what its ray crossings add to the caller's running count. For nearness, a piece is
 * viewed in a frame whose X axis is its chord and is bounded there by a box. A point outside the
 * widened box rules the piece out; otherwise a curve is halved until the box is small enough,
 * while a line needs just one box.
 */
#include "curves/BezierFatLine.h"
#include "curves/BezUtils.h"
#include <algorithm>
#include <cmath>

namespace {
struct TFrame {
    double ox, oy, ex, ey;
    TPointF Local(const TPointF& p) const
    {
        const double dx = double(p.X) - ox, dy = double(p.Y) - oy;
        return TPointF(float(ex * dx + ey * dy), float(-ey * dx + ex * dy));
    }
};

bool MakeFrame(const TPointF& a, const TPointF& b, TFrame& f)
{
    const double cx = double(b.X) - a.X, cy = double(b.Y) - a.Y;
    const float s = float(cx * cx + cy * cy);
    if (IsZeroUlps(s))
        return false;
    const double k = std::sqrt(double(s)) / s;
    // A chord longer than float's squares (or a non-finite end) gives no frame.
    if (!std::isfinite(k))
        return false;
    f = TFrame{a.X, a.Y, cx * k, cy * k};
    return true;
}

// Halvings before a piece counts as reached: 2^-140 of float's whole range is below the 1-unit
// floor of MinH, so only a piece that never shrinks (non-finite) meets it, and the stack stays small.
constexpr int32_t MaxNearDepth = 140;

// Pt farther than Rad from the box of the control points, which holds the piece; also for a
// non-finite control point.
bool OutsideControlBox(const TPointF& p0, const TPointF& p1, const TPointF& p2, const TPointF& p3, const TPointF& Pt,
                       float Rad)
{
    const double x0 = std::min({p0.X, p1.X, p2.X, p3.X}), x1 = std::max({p0.X, p1.X, p2.X, p3.X});
    const double y0 = std::min({p0.Y, p1.Y, p2.Y, p3.Y}), y1 = std::max({p0.Y, p1.Y, p2.Y, p3.Y});
    if (!std::isfinite(x0 + x1 + y0 + y1))
        return true;
    const double r = Rad;
    // Written as a negated inside test so that a NaN coordinate in Pt counts as outside.
    return !(x0 - r <= Pt.X && Pt.X <= x1 + r && y0 - r <= Pt.Y && Pt.Y <= y1 + r);
}
} // namespace

bool TBezierFatLine::HitTest(const TPointF& Bp0, const TPointF& Bp1, const TPointF& Bp2, const TPointF& Bp3,
                         const TPointF& Pt, bool IsLine, int32_t& wc, float BorderRad) const
{
    if (IsLine)
        return LnHitTest(Bp0, Bp3, Pt, wc, BorderRad);
    return BzHitTest(Bp0, Bp1, Bp2, Bp3, Pt, wc, BorderRad);
}

bool TBezierFatLine::BzHitTest(const TPointF& Bp0, const TPointF& Bp1, const TPointF& Bp2, const TPointF& Bp3,
                           const TPointF& Pt, int32_t& wc, float BorderRad) const
{
    // The result is kept rather than returned at once, because wc must receive the crossings even
    // when the point is near. A BorderRad of 10 lets halving stop at boxes 5 across.
    const bool near = BzNearPt(Bp0, Bp1, Bp2, Bp3, Pt, BorderRad, BorderRad * 0.5f);
    wc += BzrRayCrossings(Bp0, Bp1, Bp2, Bp3, Pt, 1.0f, 0.1f);
    return near;
}

bool TBezierFatLine::LnHitTest(const TPointF& p0, const TPointF& p1, const TPointF& Pt, int32_t& wc, float BorderRad) const
{
    const bool near = LnNearPt(p0, p1, Pt, BorderRad);
    // With both inner control points on p0 the cubic is p0 + t^3 (p1 - p0), the same straight
    // segment, so lines and curves share one crossing count.
    wc += BzrRayCrossings(p0, p0, p0, p1, Pt, 1.0f, 0.1f);
    return near;
}

bool TBezierFatLine::BzNearPt(const TPointF& Bp0, const TPointF& Bp1, const TPointF& Bp2, const TPointF& Bp3,
                          const TPointF& Pt, float Rad, float MinH) const
{
    return BzNearPtAt(Bp0, Bp1, Bp2, Bp3, Pt, Rad, MinH, 0);
}

bool TBezierFatLine::BzNearPtAt(const TPointF& Bp0, const TPointF& Bp1, const TPointF& Bp2, const TPointF& Bp3,
                            const TPointF& Pt, float Rad, float MinH, int32_t Depth) const
{
    if (Depth >= MaxNearDepth)
        return !OutsideControlBox(Bp0, Bp1, Bp2, Bp3, Pt, Rad);
    TPointF uv;
    TBounds2D box;
    // Splits at t = 0.5 by repeated midpoints. The halves share m, and they are computed before
    // the frame is tried because the fallback without a frame needs them too.
    const TPointF p01 = PtLerp(Bp0, Bp1, 0.5f), p12 = PtLerp(Bp1, Bp2, 0.5f), p23 = PtLerp(Bp2, Bp3, 0.5f);
    const TPointF p012 = PtLerp(p01, p12, 0.5f), p123 = PtLerp(p12, p23, 0.5f);
    const TPointF m = PtLerp(p012, p123, 0.5f);
    if (!GetLocalUV(Bp0, Bp1, Bp2, Bp3, Pt, uv, box)) {
        // A loop (the end equals the start) or a chord too long for a frame: test the two halves,
        // unless the piece is a single point (its halves would be loops again) or lies too far away.
        if (PtDistSqr(Bp0, m) <= 0.0001f && PtDistSqr(Bp0, Bp1) <= 0.0001f && PtDistSqr(Bp0, Bp2) <= 0.0001f)
            return false;
        if (OutsideControlBox(Bp0, Bp1, Bp2, Bp3, Pt, Rad))
            return false;
        return BzNearPtAt(Bp0, p01, p012, m, Pt, Rad, MinH, Depth + 1) ||
               BzNearPtAt(m, p123, p23, Bp3, Pt, Rad, MinH, Depth + 1);
    }
    // The box encloses the whole piece, so a miss here rules out both halves without visiting
    // them.
    if (!PtInBoundsTol(uv, box, Rad))
        return false;
    if (MinH < 1)
        MinH = 1;
    // Pt is near a box no more than MinH across, which is accepted as a hit, so the answer is only
    // accurate to about MinH.
    if (MinH >= BoundsDiagonal(box))
        return true;
    return BzNearPtAt(Bp0, p01, p012, m, Pt, Rad, MinH, Depth + 1) ||
           BzNearPtAt(m, p123, p23, Bp3, Pt, Rad, MinH, Depth + 1);
}

bool TBezierFatLine::LnNearPt(const TPointF& Pt0, const TPointF& Pt1, const TPointF& Pt, float Rad) const
{
    TPointF uv;
    TBounds2D box;
    // A line whose ends coincide gets no frame and is reported as not near; uv and box are read
    // only after success.
    return GetLocalUVLn(Pt0, Pt1, Pt, uv, box) && PtInBoundsTol(uv, box, Rad);
}

bool TBezierFatLine::GetLocalUV(const TPointF& Bp0, const TPointF& Bp1, const TPointF& Bp2, const TPointF& Bp3,
                            const TPointF& Pt, TPointF& uvPt, TBounds2D& BzB) const
{
    BzB = InvalidBounds;
    TFrame f;
    if (!MakeFrame(Bp0, Bp3, f))
        return false;
    uvPt = f.Local(Pt);
    const TPointF a = f.Local(Bp1), b = f.Local(Bp2);
    const float L = f.Local(Bp3).X;
    BzB.Min = TPointF(0, 0);
    BzB.Max = TPointF(L, 0);
    float dMin, dMax;
    GetFatMinMax(a.Y, b.Y, dMin, dMax);
    BzB.Min.Y = std::min(BzB.Min.Y, dMin);
    BzB.Max.Y = std::max(BzB.Max.Y, dMax);
    // Control points can project beyond the chord's ends, and the curve may follow them part of
    // the way. An a.X of -2 moves Min.X to -2.
    BzB.Min.X = std::min(BzB.Min.X, std::min(a.X, b.X));
    BzB.Max.X = std::max(BzB.Max.X, std::max(a.X, b.X));
    return true;
}

bool TBezierFatLine::GetLocalUVLn(const TPointF& p0, const TPointF& p1, const TPointF& Pt, TPointF& uvPt,
                              TBounds2D& BzB) const
{
    BzB = InvalidBounds;
    TFrame f;
    if (!MakeFrame(p0, p1, f))
        return false;
    uvPt = f.Local(Pt);
    // The box has no height, so the caller's Rad supplies all the thickness.
    BzB = MakeBounds(TPointF(0, 0), TPointF(f.Local(p1).X, 0));
    return true;
}

// d1 and d2 are signed distances of the inner control points from the chord. The curve's offset is
// 3t(1-t)^2 d1 + 3t^2(1-t) d2, which stays well inside them: 9 and 9 give hi = 4 + 2.75 = 6.75,
// the exact peak at t = 0.5.
void TBezierFatLine::GetFatMinMax(float d1, float d2, float& dMin, float& dMax)
{
    constexpr double k1 = 0.4444444444444444, k2 = 0.3055555555555556, k3 = 0.288675135, k4 = 0.1557693094444444;
    double lo = 0, hi = 0;
    if (d1 >= 0 && d2 >= 0)
        hi = d1 > d2 ? k1 * d1 + k2 * d2 : k1 * d2 + k2 * d1;
    else if (d1 < 0 && d2 < 0)
        lo = d1 < d2 ? k1 * d1 + k2 * d2 : k1 * d2 + k2 * d1;
    else if (d1 >= 0) { // d2 < 0
        // With opposite signs the smaller distance pulls back the larger side: d1 = 2 and d2 = -1
        // give lo of about -0.289 and hi of about 0.889 - 0.156 = 0.733.
        if (std::fabs(d1) > std::fabs(d2)) {
            lo = k3 * d2;
            hi = k1 * d1 + k4 * d2;
        } else {
            lo = k1 * d2 + k4 * d1;
            hi = k3 * d1;
        }
    } else { // d1 < 0 <= d2
        if (std::fabs(d2) > std::fabs(d1)) {
            lo = k3 * d1;
            hi = k1 * d2 + k4 * d1;
        } else {
            lo = k1 * d1 + k4 * d2;
            hi = k3 * d2;
        }
    }
    // Zero stays within the range because both ends of the curve lie on the chord.
    dMin = float(lo > 0 ? 0 : lo);
    dMax = float(hi < 0 ? 0 : hi);
}
