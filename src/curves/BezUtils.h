#pragma once
// Cubic Bezier toolbox: the TCubicBezier record, evaluation, builders, subdivision, bounds, area, turn and
// inflexion analysis, flattening counts and ray crossings for inside tests.
#include "curves/FoundationDeps.h"
#include <vector>

// One coordinate of A t^3 + B t^2 + C t + D.
struct TCubicCoeffs {
    float A = 0, B = 0, C = 0, D = 0;
};

using TCubicBezierControlPoints = TPointF[4];

struct TCubicBezier {
    TPointF Pts[4];
    TCubicCoeffs xc;
    TCubicCoeffs yc;
    bool Flags[4] = {false, false, false, false};
    bool Valid = false;
    int32_t Flag = 0;
};
using TCubicBezierArray = std::vector<TCubicBezier>;

void BzrCalcCoeffs(TCubicBezier& Bzr);
void BzrCalcPts(TCubicBezier& Bzr);
// Inline: the smoothing asks it per point.
inline TPointF BzrEval(const TCubicBezier& Bzr, float t)
{
    const double t2 = float(double(t) * t);
    const double t3 = float(t2 * t);
    const TCubicCoeffs& x = Bzr.xc;
    const TCubicCoeffs& y = Bzr.yc;
    return TPointF(float(x.A * t3 + x.B * t2 + double(x.C) * t + x.D),
                   float(y.A * t3 + y.B * t2 + double(y.C) * t + y.D));
}
// Inline with the curvature (the smoothing asks it at every point).
inline TPointF BzrEvalGrad(const TCubicBezier& Bzr, float t)
{
    const double t2 = float(double(t) * t);
    const TCubicCoeffs& x = Bzr.xc;
    const TCubicCoeffs& y = Bzr.yc;
    return TPointF(float(3 * x.A * t2 + 2 * double(x.B) * t + x.C), float(3 * y.A * t2 + 2 * double(y.B) * t + y.C));
}
TPointF BzrEvalGrad2(const TCubicBezier& Bzr, float t);
inline float BzrCurvature(const TCubicBezier& Bzr, float t)
{
    const TPointF v = BzrEvalGrad(Bzr, t);
    const double ax = 6 * double(Bzr.xc.A) * t + 2 * double(Bzr.xc.B);
    const double ay = 6 * double(Bzr.yc.A) * t + 2 * double(Bzr.yc.B);
    const float s = float(double(v.X) * v.X + double(v.Y) * v.Y);
    double h = PowerS15(s);
    if (h < 1e-6)
        h = 1e-6;
    return float((double(v.X) * ay - ax * v.Y) / h);
}
TPointF BzrStartTangent(const TCubicBezier& Bzr);
TPointF BzrEndTangent(const TCubicBezier& Bzr);
TBounds2D BzrCPBounds(const TCubicBezier& Bzr);
// S grown by the exact extent of the curve.
TBounds2D BzrBounds(const TCubicBezier& Bzr, const TBounds2D& S);
float BzrSignedArea(const TCubicBezier& Bzr);

TCubicCoeffs HermiteToCubic(float p0, float p1, float m0, float m1);
TCubicBezier BzrFromPts(const TPointF& S, const TPointF& E, const TPointF& dS, const TPointF& dE);
TCubicBezier BzrThrough4Pts(const TPointF& Q0, const TPointF& Q1, const TPointF& Q2, const TPointF& Q3);
// Ends Q0, Q3, through Q1 at t1 and Q2 at t2; degenerate parameters give 2147483648.0 coordinates.
TCubicBezier BzrThroughPtsAtT(const TPointF& Q0, const TPointF& Q1, const TPointF& Q2, const TPointF& Q3, float t1, float t2);
TCubicBezier BzrFromQuad(const TPointF& A, const TPointF& B, const TPointF& C);

// Writes only the points and coefficients of L and R.
void BzrSplit(const TCubicBezier& Bzr, float t, TCubicBezier& L, TCubicBezier& R);
float BzrTurnAngle(const TCubicBezier& Bzr, float a, float b);
int QuadRootsInMargin(float a, float b, float c, float m, float& r1, float& r2);
int BzrInflexionTs(const TCubicBezier& Bzr, float& t1, float& t2);
bool BzrChordParallelTs(const TCubicBezier& Bzr, double& t1, double& t2);
float BzrTAtTurnFraction(const TCubicBezier& Bzr, float f);
bool BzrIsTiny(const TCubicBezier& Bzr, float tol);
int BzrFlattenCount(const TPointF& P0, const TPointF& P1, const TPointF& P2, const TPointF& P3, float tol);
int BzrSplitAtInflexions(const TCubicBezier& Bzr, float tol, TCubicBezier& O1, TCubicBezier& O2, TCubicBezier& O3);
float BzrTotalTurn(const TCubicBezier& Bzr, bool split);
// One piece per 1.96 rad of BzrTotalTurn(Bzr, false), at most three (one for a turn that is not a number).
int BzrTurnPieceCount(const TCubicBezier& Bzr);
int BzrSplitByTurn(const TCubicBezier& Bzr, TCubicBezier& O1, TCubicBezier& O2, TCubicBezier& O3);

// Length of the quadratic from S to E passing through M at t = 1/2.
float QuadBzrLength(const TPointF& S, const TPointF& M, const TPointF& E);
// Crossings of the ray from (X, Y) towards negative x with the quadratic Q0-Q1-Q2.
int QuadRayCrossings(const TPointF& Q0, const TPointF& Q1, const TPointF& Q2, double X, double Y);
int BzrRayCrossings(const TPointF& P0, const TPointF& P1, const TPointF& P2, const TPointF& P3, const TPointF& Pt,
                    float tol, float grid);
// Cuts segment A-B at the level v (y when horizontal, else x): 0 no cut, 1 kept whole, 2 two pieces.
int SplitLineAtLevel(const TPointF& A, const TPointF& B, float v, float tol, bool horizontal, TPointF (&Seg1)[2],
                     TPointF (&Seg2)[2]);
bool BzrTangentApex(const TCubicBezier& Bzr, TPointF& Apex);
