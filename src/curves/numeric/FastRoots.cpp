/*
 * Solves linear and quadratic equations into one result slot per thread and builds Sturm chains
 * from closed formulas instead of polynomial division. Each solver overwrites the slot, so copy
 * the roots before solving again on the same thread. A quadratic or quartic whose leading
 * coefficient vanishes is passed on to the next lower degree.
 */
#include "curves/numeric/FastRoots.h"
#include <cmath>

namespace {
thread_local TFastRootResult gFast;
}

const TFastRootResult& FastRootResult() { return gFast; }

bool FastSolveLinear(double c0, double c1)
{
    // Cleared before the test, so a rejected call leaves a count of 0. Roots keeps its former
    // values, so read only the first Count entries.
    gFast.Count = 0;
    if (std::fabs(c1) < 1e-10)
        return false;
    gFast.Roots[0] = -c0 / c1;
    gFast.Count = 1;
    return true;
}

bool FastSolveQuadratic(double c0, double c1, double c2)
{
    if (std::fabs(c2) <= 1e-10)
        return FastSolveLinear(c0, c1);
    gFast.Count = 0;
    const double disc = c1 * c1 - 4 * c0 * c2;
    if (disc < 1e-10)
        return false;
    const double s = std::sqrt(disc);
    // s is positive here, so the smaller root comes first when c2 > 0 and second when c2 < 0. For
    // 2 - 3x + x^2, disc = 1 gives 1, then 2.
    gFast.Roots[0] = (-c1 - s) / (2 * c2);
    gFast.Roots[1] = (s - c1) / (2 * c2);
    gFast.Count = 2;
    return true;
}

void SturmCubic(sfloat4& p0, sfloat4& p1, sfloat4& p2, sfloat4& p3)
{
    // On this return p1 to p3 keep whatever the caller passed in.
    if (std::fabs(p0[3]) < 1e-20)
        return;
    const double k = p0[3];
    for (int i = 0; i <= 3; ++i)
        p0[size_t(i)] /= k;
    const double a = p0[2], b = p0[1], c = p0[0];
    p1 = sfloat4{b, 2 * a, 3, 0, 0, 0, 0};
    // The negated remainder of p0 by p1, times 9; a positive factor leaves the signs alone. For
    // x^3 - x this is 6x, and p3 becomes 36.
    p2 = sfloat4{a * b - 9 * c, 2 * (a * a - 3 * b), 0, 0, 0, 0, 0};
    p3 = sfloat4{
        9 * (a * a * b * b - 4 * b * b * b - 4 * a * a * a * c + 18 * a * b * c - 27 * c * c), 0, 0, 0, 0, 0, 0};
    if (std::fabs(p3[0]) < 1e-20) {
        p2 = sfloat4{p2[1], 0, 0, 0, 0, 0, 0};
        p3 = p2;
    }
}

void SturmQuartic(sfloat4& p0, sfloat4& p1, sfloat4& p2, sfloat4& p3, sfloat4& p4)
{
    if (std::fabs(p0[4]) < 1e-20) {
        SturmCubic(p0, p1, p2, p3);
        return;
    }
    const double k = p0[4];
    for (int i = 0; i <= 4; ++i)
        p0[size_t(i)] /= k;
    const double a = p0[3], b = p0[2], c = p0[1], d = p0[0];
    p1 = sfloat4{c, 2 * b, 3 * a, 4, 0, 0, 0};
    p2 = sfloat4{a * c - 16 * d, 2 * (a * b - 6 * c), 3 * a * a - 8 * b, 0, 0, 0, 0};
    p3 = sfloat4{a * a * b * c - 9 * a * a * a * d - 4 * c * (b * b + 12 * d) + a * (3 * c * c + 32 * b * d),
                 -8 * b * b * b - 6 * a * a * a * c + 28 * a * b * c - 36 * c * c + 2 * a * a * (b * b - 6 * d) +
                     32 * b * d,
                 0,
                 0,
                 0,
                 0,
                 0};
    const double disc = 256 * d * d * d - 192 * a * c * d * d - 128 * b * b * d * d + 144 * b * c * c * d -
                        27 * c * c * c * c + 144 * a * a * b * d * d - 6 * a * a * c * c * d - 80 * a * b * b * c * d +
                        18 * a * b * c * c * c + 16 * b * b * b * b * d - 4 * b * b * b * c * c -
                        27 * a * a * a * a * d * d + 18 * a * a * a * b * c * d - 4 * a * a * a * c * c * c -
                        4 * a * a * b * b * b * d + a * a * b * b * c * c;
    const double e = 3 * a * a - 8 * b;
    // e is the leading coefficient of p2 and enters squared, so p4 takes its sign from the
    // discriminant. For x^4 - 5x^2 + 4, e = 40 and disc = 5184.
    p4 = sfloat4{e * e * disc, 0, 0, 0, 0, 0, 0};
    if (std::fabs(p4[0]) < 1e-20) {
        p3 = sfloat4{p3[1], 0, 0, 0, 0, 0, 0};
        p4 = p3;
    }
}
