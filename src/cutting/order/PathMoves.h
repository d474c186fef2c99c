#pragma once
// Whether turning a stretch round or moving a site shortens the path, weighed alike by the
// all-pairs scans and the indexed passes.
#include "cutting/order/OrderBasics.h"
#include <algorithm>
#include <cmath>

namespace cutorder::detail {

// Whether new links of lengths a and c are shorter than old ones of lengths b and d by more than a
// millionth of a unit, and by more than the rounding of the sum in double could hide (which
// passes a millionth only where the four links add up to over 1e9 units): every reversal taken
// then shortens the path as Dist measures it, so the passes end however far apart the points lie.
inline bool Shorter(double a, double b, double c, double d)
{
    return a - b + c - d < -std::max(0.000001, (a + b + c + d) * 0x1p-50);
}

// Turning the stretch q..s between p and r round shortens the path, given the lengths of the links
// p-q and s-r (as Dist measures them).
inline bool ReversalShortens(float maxYSpan, const TSiteNode& p, const TSiteNode& q, const TSiteNode& s,
                             const TSiteNode& r, double pq, double sr)
{
    if (maxYSpan > 0) {
        const TBounds2D u =
            BoundsUnion(BoundsUnion(p.EndBounds(), q.StartBounds()), BoundsUnion(r.EndBounds(), s.StartBounds()));
        if (double(u.Max.Y) - u.Min.Y > maxYSpan)
            return false;
    }
    return Shorter(SorterDist(q.StartPt(), r.StartPt()), pq, SorterDist(p.EndPt(), s.EndPt()), sr);
}

inline bool ReversalShortens(float maxYSpan, const TSiteNode& p, const TSiteNode& q, const TSiteNode& s,
                             const TSiteNode& r)
{
    return ReversalShortens(maxYSpan, p, q, s, r, SorterDist(p.EndPt(), q.StartPt()),
                            SorterDist(s.EndPt(), r.StartPt()));
}

struct TMove {
    bool Saves = false;
    bool Reversed = false;
};

// Moving B from between A and C to between D and E (turned round when that is shorter).
inline TMove MoveBetween(const TSiteNode& A, const TSiteNode& B, const TSiteNode& C, const TSiteNode& D,
                         const TSiteNode& E)
{
    const double old =
        SorterDist(A.EndPt(), B.StartPt()) + SorterDist(B.EndPt(), C.StartPt()) + SorterDist(D.EndPt(), E.StartPt());
    const double fwd =
        SorterDist(A.EndPt(), C.StartPt()) + SorterDist(D.EndPt(), B.StartPt()) + SorterDist(B.EndPt(), E.StartPt());
    const double rev =
        SorterDist(A.EndPt(), C.StartPt()) + SorterDist(D.EndPt(), B.EndPt()) + SorterDist(B.StartPt(), E.StartPt());
    const bool reversed = rev < fwd;
    return {(reversed ? rev : fwd) - old < -1.0, reversed};
}

// The same move as the link pass weighs it (its sums run in another order), held back by the span.
inline TMove MoveIntoLink(float maxYSpan, const TSiteNode& P, const TSiteNode& N, const TSiteNode& X,
                          const TSiteNode& M, const TSiteNode& M2)
{
    if (maxYSpan > 0) {
        TBounds2D u = BoundsUnion(BoundsUnion(M.EndBounds(), N.StartBounds()), N.EndBounds());
        u = BoundsUnion(BoundsUnion(u, M2.StartBounds()), BoundsUnion(P.EndBounds(), X.StartBounds()));
        if (double(u.Max.Y) - u.Min.Y > maxYSpan)
            return {};
    }
    const double old =
        SorterDist(P.EndPt(), N.StartPt()) + SorterDist(N.EndPt(), X.StartPt()) + SorterDist(M.EndPt(), M2.StartPt());
    const double fwd =
        SorterDist(M.EndPt(), N.StartPt()) + SorterDist(N.EndPt(), M2.StartPt()) + SorterDist(P.EndPt(), X.StartPt());
    const double rev =
        SorterDist(M.EndPt(), N.EndPt()) + SorterDist(N.StartPt(), M2.StartPt()) + SorterDist(P.EndPt(), X.StartPt());
    const bool reversed = rev < fwd;
    return {(reversed ? rev : fwd) - old < -1.0, reversed};
}

// Dist rounds the squared distance to float: it errs by less than 1e-7 of the largest coordinate,
// and the searches reach this much further. False for a coordinate that is not finite or so large
// that the float square overflows (the passes then scan).
inline bool DistanceSlack(const TSiteNodeVec& nodes, double& slack)
{
    double m = 0;
    for (const auto& n : nodes)
        for (const TPointF& p : {n->StartPt(), n->EndPt()}) {
            if (!(std::fabs(double(p.X)) <= 1e15 && std::fabs(double(p.Y)) <= 1e15))
                return false;
            m = std::max({m, std::fabs(double(p.X)), std::fabs(double(p.Y))});
        }
    slack = 1e-6 * (m + 1);
    return true;
}

} // namespace cutorder::detail
