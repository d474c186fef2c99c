#pragma once
// Quick linear and quadratic roots (results per thread) and Sturm chains of cubics and quartics.
#include "curves/numeric/RootSolver.h"

struct TFastRootResult {
    double Roots[2] = {0, 0};
    int Count = 0;
};

// The roots of the latest FastSolve... call on this thread.
const TFastRootResult& FastRootResult();

// Root of c0 + c1 x; none when |c1| < 1e-10.
bool FastSolveLinear(double c0, double c1);
// Roots of c0 + c1 x + c2 x^2; linear when |c2| <= 1e-10; none when the discriminant is below
// 1e-10 (a double root counts as none).
bool FastSolveQuadratic(double c0, double c1, double c2);

// Sturm chains: p0 is made monic in place; p1.. receive the following members.
void SturmCubic(sfloat4& p0, sfloat4& p1, sfloat4& p2, sfloat4& p3);
void SturmQuartic(sfloat4& p0, sfloat4& p1, sfloat4& p2, sfloat4& p3, sfloat4& p4);
