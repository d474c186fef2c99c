// The square sweep. Two chains run along the two sides of the path: A on the side of the
// corner before the travel quadrant, B on the side after it; interior points add the corners
// the square turns through, or the crossing point where consecutive side edges overlap.
#include "curves/EraserClass.h"

TPointF TBlockEraser::Corner(const TPointF& P, int32_t k) const
{
    const float R = FRadius;
    switch (k) {
    case 1: return {P.X + R, P.Y + R};
    case 2: return {P.X + R, P.Y - R};
    case 3: return {P.X - R, P.Y - R};
    case 4: return {P.X - R, P.Y + R};
    default: return P;
    }
}

int32_t TBlockEraser::DirQuadrant(const TPointF& d)
{
    if (d.X == 0 && d.Y == 0)
        return 0;
    if (d.X > 0)
        return d.Y > 0 ? 1 : 2;
    return d.Y <= 0 ? 3 : 4;
}

namespace {

void AddPt(TPoint2DArray& chain, const TPointF& p)
{
    if (chain.empty() || !(chain.back() == p))
        chain.push_back(p);
}

// The corner between two corners one apart around the square, for the pairs that skip one.
int32_t SkippedCorner(int32_t from, int32_t to, const int32_t (&map)[4])
{
    static const int32_t pairs[4][2] = {{4, 2}, {1, 3}, {2, 4}, {3, 1}};
    for (int i = 0; i < 4; ++i)
        if (pairs[i][0] == from && pairs[i][1] == to)
            return map[i];
    return -1;
}

} // namespace

TPoint2DArray TBlockEraser::BuildPolyline(const TPoint2DArray& Input, float Radius)
{
    FRadius = Radius;
    TPoint2DArray out;
    if (Input.size() < 2)
        return out;
    // A repeated point has no direction: its caps and corners would fold the outline onto the
    // stroke. Repeats are dropped; a stroke that never moves stays two points, the square dab.
    TPoint2DArray Pts;
    Pts.reserve(Input.size());
    for (const TPointF& p : Input)
        if (Pts.empty() || !(Pts.back() == p))
            Pts.push_back(p);
    if (Pts.size() < 2)
        Pts.push_back(Pts.back());
    const size_t n = Pts.size();
    TPoint2DArray A, B;
    // Start cap.
    {
        const TPointF d = PtDelta(Pts[0], Pts[1]);
        const int32_t Q = DirQuadrant(d);
        if (d.X * d.Y != 0) {
            const TPointF S = Corner(Pts[0], NextCorner(NextCorner(Q)));
            AddPt(A, S);
            AddPt(A, Corner(Pts[0], PrevCorner(Q)));
            AddPt(B, S);
            AddPt(B, Corner(Pts[0], NextCorner(Q)));
        } else {
            int32_t a, b;
            if (d.X > 0)
                a = 4, b = 3;
            else if (d.X < 0)
                a = 2, b = 1;
            else if (d.Y > 0)
                a = 3, b = 2;
            else
                a = 1, b = 4;
            AddPt(A, Corner(Pts[0], a));
            AddPt(B, Corner(Pts[0], a));
            AddPt(B, Corner(Pts[0], b));
        }
    }
    TPointF prevA = A.back(), prevB = B.back();
    static const int32_t aMap[4] = {1, 2, 3, 4};
    static const int32_t bMap[4] = {3, 4, 1, 2};
    for (size_t i = 1; i + 1 < n; ++i) {
        const TPointF& P = Pts[i];
        const TPointF d1 = PtDelta(Pts[i - 1], P), d2 = PtDelta(P, Pts[i + 1]);
        const int32_t Q1 = DirQuadrant(d1), Q2 = DirQuadrant(d2);
        const float theta = PtAngleBetween(d1, d2);
        const TPointF inA = Corner(P, PrevCorner(Q1)), outA = Corner(P, PrevCorner(Q2));
        const TPointF inB = Corner(P, NextCorner(Q1)), outB = Corner(P, NextCorner(Q2));
        TPointF ea[3] = {inA, inA, outA};
        TPointF eb[3] = {inB, inB, outB};
        if (!(inA == outA)) {
            if (theta < 0) {
                const int32_t k = SkippedCorner(PrevCorner(Q1), PrevCorner(Q2), aMap);
                if (k > 0)
                    ea[1] = Corner(P, k);
            } else {
                TPointF x;
                if (SegIntersectPt(prevA, inA, outA, Corner(Pts[i + 1], PrevCorner(Q2)), x))
                    ea[0] = ea[1] = ea[2] = x;
            }
        }
        if (!(inB == outB)) {
            if (theta > 0) {
                const int32_t k = SkippedCorner(NextCorner(Q1), NextCorner(Q2), bMap);
                if (k > 0)
                    eb[1] = Corner(P, k);
            } else {
                TPointF x;
                if (SegIntersectPt(prevB, inB, outB, Corner(Pts[i + 1], NextCorner(Q2)), x))
                    eb[0] = eb[1] = eb[2] = x;
            }
        }
        for (const TPointF& p : ea)
            AddPt(A, p);
        for (const TPointF& p : eb)
            AddPt(B, p);
        prevA = ea[2];
        prevB = eb[2];
    }
    // End cap.
    {
        const TPointF& P = Pts[n - 1];
        const TPointF d = PtDelta(Pts[n - 2], P);
        const int32_t Q = DirQuadrant(d);
        if (d.X * d.Y != 0) {
            const TPointF F = Corner(P, Q);
            AddPt(A, Corner(P, PrevCorner(Q)));
            AddPt(A, F);
            AddPt(B, Corner(P, NextCorner(Q)));
            AddPt(B, F);
        } else {
            int32_t c, e;
            if (d.X > 0)
                c = 1, e = 2;
            else if (d.X < 0)
                c = 3, e = 4;
            else if (d.Y > 0)
                c = 4, e = 1;
            else
                c = 2, e = 3;
            AddPt(A, Corner(P, c));
            AddPt(B, Corner(P, e));
            AddPt(B, Corner(P, c));
        }
    }
    out = B;
    for (size_t i = A.size() - 1; i-- > 0;)
        out.push_back(A[i]);
    return out;
}
