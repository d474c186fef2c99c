#pragma once
// Closed-form quadratic and cubic roots, and roots of cubics and quartics restricted to [0, 1]
// (the parameter range of a curve piece), with Newton polishing inside brackets.
#include <array>

// Seven coefficients c0..c6 in ascending powers; root outputs use the same record.
using sfloat4 = std::array<double, 7>;

// Roots of c0 + c1 x + c2 x^2 written to roots[start..]; returns how many (0, 1 or 2). A double
// root is written twice.
int SolveQuadratic(double c0, double c1, double c2, double* roots, int start = 0);
// Real roots of c0 + c1 x + c2 x^2 + c3 x^3 written from index start; returns how many (0..3).
int SolveCubic(const sfloat4& c, sfloat4& roots, int start = 0);
// Roots of c0 + c1 t + c2 t^2 inside [m, 1 - m], ascending; T1 and T2 are -1 where missing.
bool QuadRootsInRange(const sfloat4& c, double& T1, double& T2, double m);
// Roots in [0, 1] of a cubic (and of a quartic), appended from index 0; returns the count.
int CubicRootsInUnitRange(const sfloat4& c, sfloat4& roots);
int QuarticRootsInUnitRange(const sfloat4& c, sfloat4& roots);

double PolishCubicRoot(const sfloat4& poly, const sfloat4& deriv, double x, double width);
double PolishQuarticRoot(const sfloat4& poly, const sfloat4& deriv, double x, double width);
// A root in [x0, x1] given the values f0, f1 at the ends; -1 when the ends do not bracket one.
double CubicBracketRoot(const sfloat4& poly, const sfloat4& deriv, double f0, double f1, double x0, double x1);
double QuarticBracketRoot(const sfloat4& poly, const sfloat4& deriv, double f0, double f1, double x0, double x1);

// Horner evaluation of c0..c(degree).
double PolyEval(const sfloat4& c, int degree, double x);
