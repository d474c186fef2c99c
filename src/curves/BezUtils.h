#pragma once
// Cubic Bezier toolbox: the TBzr record, evaluation, builders, subdivision, bounds, area, turn and
// inflexion analysis, flattening counts and ray crossings for inside tests.
#include "curves/FoundationDeps.h"
#include <vector>

// One coordinate of A t^3 + B t^2 + C t + D.
struct TCubicCoeffs {
    float A = 0, B = 0, C = 0, D = 0;
};

using TBzrControlPoints2D = TPointF[4];

struct TBzr {
    TPointF Pts[4];
    TCubicCoeffs xc;
    TCubicCoeffs yc;
    bool Flags[4] = {false, false, false, false};
    bool Valid = false;
    int32_t Flag = 0;
};
using TBzrArray = std::vector<TBzr>;

void BzrCalcCoeffs(TBzr& Bzr);
void BzrCalcPts(TBzr& Bzr);
TPointF BzrEval(const TBzr& Bzr, float t);
TPointF BzrEvalGrad(const TBzr& Bzr, float t);
TPointF BzrEvalGrad2(const TBzr& Bzr, float t);
float BzrCurvature(const TBzr& Bzr, float t);
TPointF BzrStartTangent(const TBzr& Bzr);
TPointF BzrEndTangent(const TBzr& Bzr);
TBounds2D BzrCPBounds(const TBzr& Bzr);
// S grown by the exact extent of the curve.
TBounds2D BzrBounds(const TBzr& Bzr, const TBounds2D& S);
float BzrSignedArea(const TBzr& Bzr);

TCubicCoeffs HermiteToCubic(float p0, float p1, float m0, float m1);
TBzr BzrFromPts(const TPointF& S, const TPointF& E, const TPointF& dS, const TPointF& dE);
TBzr BzrThrough4Pts(const TPointF& Q0, const TPointF& Q1, const TPointF& Q2, const TPointF& Q3);
// Ends Q0, Q3, through Q1 at t1 and Q2 at t2; degenerate parameters give 2147483648.0 coordinates.
TBzr BzrThroughPtsAtT(const TPointF& Q0, const TPointF& Q1, const TPointF& Q2, const TPointF& Q3, float t1, float t2);
TBzr BzrFromQuad(const TPointF& A, const TPointF& B, const TPointF& C);

// Writes only the points and coefficients of L and R.
void BzrSplit(const TBzr& Bzr, float t, TBzr& L, TBzr& R);
float BzrTurnAngle(const TBzr& Bzr, float a, float b);
int QuadRootsInMargin(float a, float b, float c, float m, float& r1, float& r2);
int BzrInflexionTs(const TBzr& Bzr, float& t1, float& t2);
bool BzrChordParallelTs(const TBzr& Bzr, double& t1, double& t2);
float BzrTAtTurnFraction(const TBzr& Bzr, float f);
bool BzrIsTiny(const TBzr& Bzr, float tol);
int BzrFlattenCount(const TPointF& P0, const TPointF& P1, const TPointF& P2, const TPointF& P3, float tol);
int BzrSplitAtInflexions(const TBzr& Bzr, float tol, TBzr& O1, TBzr& O2, TBzr& O3);
float BzrTotalTurn(const TBzr& Bzr, bool split);
int BzrSplitByTurn(const TBzr& Bzr, TBzr& O1, TBzr& O2, TBzr& O3);

// Length of the quadratic from S to E passing through M at t = 1/2.
float QuadBzrLength(const TPointF& S, const TPointF& M, const TPointF& E);
// Crossings of the ray from (X, Y) towards negative x with the quadratic Q0-Q1-Q2.
int QuadRayCrossings(const TPointF& Q0, const TPointF& Q1, const TPointF& Q2, double X, double Y);
int BzrRayCrossings(const TPointF& P0, const TPointF& P1, const TPointF& P2, const TPointF& P3, const TPointF& Pt,
                    float tol, float grid);
// Cuts segment A-B at the level v (y when horizontal, else x): 0 no cut, 1 kept whole, 2 two pieces.
int SplitLineAtLevel(const TPointF& A, const TPointF& B, float v, float tol, bool horizontal, TPointF (&Seg1)[2],
                     TPointF (&Seg2)[2]);
bool BzrTangentApex(const TBzr& Bzr, TPointF& Apex);
