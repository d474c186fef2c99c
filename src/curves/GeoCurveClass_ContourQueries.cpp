// Read-only contour queries in job space: hit test, nearest point and the length walk.
#include "curves/GeoCurveClass.h"
#include "curves/QR_Optimize.h"
#include "curves/QRUtils.h"
#include "foundation/geometry/PtMath.h"
#include <algorithm>
#include <cmath>

namespace {
using ptmath::Dist;

using ptmath::Mid;

// Box of the three control points. A conic with a non-negative weight stays inside its control
// triangle, so a point outside this box plus the tolerance can be rejected without solving the
// curve.
TBounds2D Bounds3(const TPointF& a, const TPointF& b, const TPointF& c)
{
    return BoundsAddPt(BoundsAddPt(BoundsAddPt(InvalidBounds, a), b), c);
}

// Index of the first piece passing within Tol of aPt; -1 when none.
int32_t FindBorderSegment(const TGeoContour& k, const TPointF& aPt, float Tol)
{
    const TGeoCurve* o = k.Owner();
    const double tol2 = double(Tol) * Tol;
    // A piece is named by the node it arrives at, or by its control node if it is a conic, so the
    // walk starts one past the first node. A plain node that follows a control node is just the
    // end of that conic and adds no piece.
    for (int32_t i = k.StartIndex() + 1; i <= k.EndIndex(); ++i) {
        if (o->GetNode(i)->ct & ctControl) {
            TPointF a, b, c;
            float w;
            if (!k.GetJobQR(i, a, b, c, w))
                continue;
            if (!PtInBoundsTol(aPt, Bounds3(a, b, c), Tol))
                continue;
            if (TQRSpline(a, b, c, w).HitTest(aPt, Tol) & 1)
                return i;
        } else if (!(o->GetNode(i - 1)->ct & ctControl)) {
            const TPointF a = o->JobPt(i - 1), b = o->JobPt(i);
            // Seeding the best squared distance with the squared tolerance turns the nearest-point
            // update into a hit test: it succeeds only for a segment nearer than Tol.
            double best = tol2;
            float x, y;
            if (SegNearestUpdateXY(a.X, a.Y, b.X, b.Y, aPt.X, aPt.Y, best, x, y))
                return i;
        }
    }
    // The closing chord arrives at the first node, so it is reported under StartIndex, an index
    // the loop above never returns.
    if (k.IsClosed() && !(o->GetNode(k.EndIndex())->ct & ctControl)) {
        const TPointF a = o->JobPt(k.EndIndex()), b = o->JobPt(k.StartIndex());
        double best = tol2;
        float x, y;
        if (SegNearestUpdateXY(a.X, a.Y, b.X, b.Y, aPt.X, aPt.Y, best, x, y))
            return k.StartIndex();
    }
    return -1;
}
} // namespace

// BorderRadius is a factor on Tol, not a distance: Tol 2 and BorderRadius 1.5 give a border band
// of 3. The tests run from cheap to costly: box, border, then ray parity.
TCurveHitTestResult TGeoContour::HitTest(const TPointF& aPt, float Tol, float BorderRadius)
{
    const double m = double(Tol) * BorderRadius;
    const TBounds2D B = JobBounds();
    if (!PtInBoundsTol(aPt, B, float(std::max(double(Tol), m))))
        return chtNone;
    // The border test must precede the closed and filled check, because open or unfilled contours
    // can still be hit on their outline.
    if (BorderRadius > 0 && FindBorderSegment(*this, aPt, float(m)) >= 0)
        return chtBorder;
    if (!IsClosed() || !FOwner->Filled())
        return chtBounds;
    // Ray towards the nearest side of the bounds; a later side wins only when strictly nearer.
    const double d[4] = {std::fabs(double(aPt.X) - B.Min.X), std::fabs(double(aPt.X) - B.Max.X),
                         std::fabs(double(aPt.Y) - B.Min.Y), std::fabs(double(aPt.Y) - B.Max.Y)};
    // The index encodes the side: 0 Min.X, 1 Max.X, 2 Min.Y, 3 Max.Y. In a box 10 wide and 4 high
    // from the origin, the point (5, 1) has distances 5, 5, 1, 3 and gets dir 2.
    // QRRayCrossingCount relies on the same numbering.
    int dir = 0;
    for (int k = 1; k < 4; ++k)
        if (d[k] < d[dir])
            dir = k;
    const float tol = float(0.1 * Tol);
    // Only the parity matters, so wrapping at 256, an even number, cannot change the answer.
    uint8_t count = 0;
    for (int32_t i = FStartIndex + 1; i <= FEndIndex; ++i) {
        if (IsControl(i)) {
            TPointF a, b, c;
            float w;
            if (GetJobQR(i, a, b, c, w))
                count = uint8_t(count + QRRayCrossingCount(a, b, c, aPt, w, tol, dir));
        } else if (!IsControl(i - 1)) {
            const TPointF a = FOwner->JobPt(i - 1), c = FOwner->JobPt(i);
            // A straight piece goes through the conic routine as a conic with its midpoint as
            // control point and weight 0, which traces the chord itself.
            count = uint8_t(count + QRRayCrossingCount(a, Mid(a, c), c, aPt, 0, tol, dir));
        }
    }
    if (IsClosedLine()) {
        const TPointF a = FOwner->JobPt(FEndIndex), c = FOwner->JobPt(FStartIndex);
        count = uint8_t(count + QRRayCrossingCount(a, Mid(a, c), c, aPt, 0, tol, dir));
    }
    return (count & 1) ? chtInside : chtBounds;
}

// MinDist2 is a squared distance that serves as both search limit and result. The outputs change
// only when a piece beats it, so a caller can pass the same variables through several contours and
// keep the overall best.
bool TGeoContour::NearestPt(const TPointF& aPt, float& TParam, float& MinDist2, float& Rx, float& Ry)
{
    if (!PtInBoundsTol(aPt, JobBounds(), float(std::sqrt(double(MinDist2)))))
        return false;
    bool found = false;
    for (int32_t i = FStartIndex + 1; i <= FEndIndex; ++i) {
        if (IsControl(i)) {
            TPointF a, b, c;
            float w;
            if (!GetJobQR(i, a, b, c, w))
                continue;
            // The margin is recomputed for each piece because MinDist2 shrinks as better points
            // are found, which rejects more of the later pieces early.
            if (!PtInBoundsTol(aPt, Bounds3(a, b, c), float(std::sqrt(double(MinDist2)))))
                continue;
            const TQRSpline q(a, b, c, w);
            float d2 = 0;
            float t = q.GetClosestPt(aPt, d2);
            if (MinDist2 > d2) {
                MinDist2 = d2;
                const TPointF p = q.Eval(t);
                Rx = p.X;
                Ry = p.Y;
                // The parameter is the piece index plus the fraction along it. The cap keeps the
                // end of a piece from reading as the start of the next: piece 7 at t = 1 gives
                // 7.9999, not 8.
                TParam = float(i + double(std::min(t, 0.9999f)));
                found = true;
            }
        } else if (!IsControl(i - 1)) {
            double best = MinDist2;
            float t, x, y;
            if (SegNearestUpdate(FOwner->JobPt(i - 1), FOwner->JobPt(i), aPt, best, t, x, y)) {
                MinDist2 = float(best);
                Rx = x;
                Ry = y;
                TParam = float(i + double(std::min(t, 0.9999f)));
                found = true;
            }
        }
    }
    if (IsClosedLine()) {
        double best = MinDist2;
        float t, x, y;
        if (SegNearestUpdate(FOwner->JobPt(FEndIndex), FOwner->JobPt(FStartIndex), aPt, best, t, x, y)) {
            MinDist2 = float(best);
            Rx = x;
            Ry = y;
            // The chord is filed under the start index: with FStartIndex 4, its middle is 4.5.
            TParam = float(FStartIndex + double(std::min(t, 0.999f)));
            found = true;
        }
    }
    if (found && int32_t(std::trunc(TParam)) > FEndIndex)
        TParam = float(FEndIndex + 0.9999);
    return found;
}

// Subtracts whole pieces until the target falls inside one. With FStartIndex 0, lines of length 3
// and 5 and a target of 4, the first leaves 1 and the second gives t = 1 / 5, so the result is
// 2.2. Targets that are negative or beyond the total length give -1.
float TGeoContour::JobFindLengthTvalue(float TargetLength)
{
    if (TargetLength < 0 || TargetLength > JobLength())
        return -1;
    double acc = 0;
    for (int32_t i = FStartIndex + 1; i <= FEndIndex; ++i) {
        const double rem = double(TargetLength) - acc;
        double d = 0;
        bool qr = false;
        TPointF a, b, c;
        float w = 0;
        if (IsControl(i)) {
            if (!GetJobQR(i, a, b, c, w))
                continue;
            d = QRLengthBetween(a, b, c, 0, 1, w);
            qr = true;
        } else if (!IsControl(i - 1))
            d = Dist(FOwner->JobPt(i - 1), FOwner->JobPt(i));
        else
            continue;
        // Requiring d > 0 skips coincident nodes, which would otherwise divide by zero below when
        // the target is 0.
        if (d > 0 && d >= rem) {
            double t;
            if (qr) {
                TQRLengthObj L(a, b, c, w);
                // Arc length does not grow evenly with a conic's parameter, so t has to be solved
                // for here instead of taken as rem / d.
                t = L.GetTVal(float(rem), 0, 1, 1e-8f);
            } else
                t = rem / d;
            t = std::clamp(t, 0.0, 1.0);
            // FEndIndex + 1 would lie outside this contour's index range. Where a closing chord
            // follows, FStartIndex with fraction 0 is the chord's start, which is this same point.
            if (i == FEndIndex && t >= 1)
                return float(FStartIndex);
            return float(i + t);
        }
        acc += d;
    }
    if (IsClosedLine()) {
        const double d = Dist(FOwner->JobPt(FEndIndex), FOwner->JobPt(FStartIndex));
        const double rem = double(TargetLength) - acc;
        if (d > 0 && d >= rem)
            return float(FStartIndex + std::clamp(rem / d, 0.0, 1.0));
    }
    return -1;
}

// --- Hollow outlines ---------------------------------------------------------------------------------

int32_t TGeoContour::HollowTurnIndex() const
{
    // Nodes q0 .. q(2m-1) with q(k) on q(2m-k): the way out is q0 .. qm, the way back mirrors it.
    // 1e-3: a node the way out dropped as too near its neighbour is kept on the way back instead.
    constexpr double kTol = 1e-3;
    // The result is the offset of the turning node from FStartIndex, or 0 when the contour does
    // not run back over itself. With six nodes m is 3, and q1 is compared with q5 and q2 with q4.
    // Positions are raw node coordinates, so kTol is not in job units.
    const int32_t n = FEndIndex - FStartIndex + 1;
    if (!IsClosed() || n < 2 || n % 2 != 0)
        return 0;
    const int32_t m = n / 2;
    // q0 and qm have no mirror partner, and the path reverses at them, so both must be points on
    // the curve.
    if (IsControl(FStartIndex) || IsControl(FStartIndex + m))
        return 0;
    for (int32_t k = 1; k < m; ++k) {
        const TCurvePt& a = *GetNode(FStartIndex + k);
        const TCurvePt& b = *GetNode(FStartIndex + n - k);
        if (((a.ct ^ b.ct) & ctControl) != 0 || std::fabs(double(a.Pt.X) - b.Pt.X) > kTol ||
            std::fabs(double(a.Pt.Y) - b.Pt.Y) > kTol)
            return 0;
    }
    return m;
}

// Maps a parameter on the way back to the same place on the way out. With FStartIndex 0 and m = 3,
// 5.25 on a line lies a quarter of the way from q4 to q5; the mirror is the line into q2 at three
// quarters, so 2.75 comes back. Contours that are not hollow return TVal unchanged.
float TGeoContour::OutwardTVal(float TVal) const
{
    const int32_t m = HollowTurnIndex();
    if (m == 0)
        return TVal;
    const int32_t i = std::clamp(int32_t(std::trunc(TVal)), FStartIndex, FEndIndex);
    const double t = std::clamp(double(TVal) - std::trunc(double(TVal)), 0.0, 1.0);
    // A line arriving at node k, or a conic with its control node k: out for k in 1 .. m.
    const int32_t k = i - FStartIndex;
    if ((k >= 1 && k <= m) || (!IsControl(i) && IsControl(GetPrevI(i))))
        return TVal; // on the way out, or the end of a conic (no piece)
    // Back: the line into q(k) (the closing chord into q0 counts as k = 2m) mirrors the line into
    // q(2m-k+1), the conic round q(k) the conic round q(2m-k); both run the other way.
    const int32_t n = 2 * m, kk = k == 0 ? n : k;
    const int32_t j = IsControl(i) ? n - kk : n - kk + 1;
    // Reversing t = 0 would give a full 1 and spill into the next index, hence the cap.
    return float(FStartIndex + j + std::min(1.0 - t, 0.9999));
}
