#pragma once
// Fat-line hit testing of one cubic or straight piece: is a point within a border radius of it, and
// how often does a leftward ray from the point cross it.
#include "curves/FoundationDeps.h"

class TBezierFatLine {
public:
    bool HitTest(const TPointF& Bp0, const TPointF& Bp1, const TPointF& Bp2, const TPointF& Bp3, const TPointF& Pt,
                 bool IsLine, int32_t& wc, float BorderRad) const;
    bool BzHitTest(const TPointF& Bp0, const TPointF& Bp1, const TPointF& Bp2, const TPointF& Bp3, const TPointF& Pt,
                   int32_t& wc, float BorderRad) const;
    bool LnHitTest(const TPointF& p0, const TPointF& p1, const TPointF& Pt, int32_t& wc, float BorderRad) const;
    // Within Rad of the cubic, exact up to a fat box diagonal of max(MinH, 1). A piece whose end
    // equals its start (a loop) is halved at t = 0.5 and its halves are tested. The halving stops at
    // a fixed depth whatever the points are.
    bool BzNearPt(const TPointF& Bp0, const TPointF& Bp1, const TPointF& Bp2, const TPointF& Bp3, const TPointF& Pt,
                  float Rad, float MinH) const;
    bool LnNearPt(const TPointF& Pt0, const TPointF& Pt1, const TPointF& Pt, float Rad) const;
    // Local (u, v) of Pt in the chord frame and the fat box of the cubic; false for a zero chord.
    bool GetLocalUV(const TPointF& Bp0, const TPointF& Bp1, const TPointF& Bp2, const TPointF& Bp3, const TPointF& Pt,
                    TPointF& uvPt, TBounds2D& BzB) const;
    bool GetLocalUVLn(const TPointF& p0, const TPointF& p1, const TPointF& Pt, TPointF& uvPt, TBounds2D& BzB) const;
    static void GetFatMinMax(float d1, float d2, float& dMin, float& dMax);

private:
    bool BzNearPtAt(const TPointF& Bp0, const TPointF& Bp1, const TPointF& Bp2, const TPointF& Bp3, const TPointF& Pt,
                    float Rad, float MinH, int32_t Depth) const;
};
