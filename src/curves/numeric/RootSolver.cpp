/*
 * Finds real roots of polynomials up to degree four, with coefficients stored by rising power.
 * Quadratics and cubics have closed solutions whose tests against zero use estimated rounding
 * errors. The unit-range solvers instead cut [0, 1] at inflections and turning points, look for a
 * sign change on each piece and refine it by guarded Newton steps. The quartic solver gets its
 * turning points by applying the cubic bracket step to the derivative. A result of -1 stands for
 * no root, which works because the searched ranges start at 0.
 */
#include "curves/numeric/RootSolver.h"
#include <cmath>

namespace {

constexpr double kErrFactor = 2.71050543121376e-20; // about 2^-65

inline bool NearZero(double x) { return std::fabs(x) < 1e-30; }

// Newton's method that moves only while it helps: a step is kept if |f| falls and the next step
// would be no longer than width. Otherwise the last good x is returned, possibly the starting one.
double Polish(const sfloat4& poly, int deg, const sfloat4& deriv, double x, double width, double stepStop)
{
    double f = PolyEval(poly, deg, x);
    double d = PolyEval(deriv, deg - 1, x);
    // Compares |f / d| with width without dividing, so d = 0 is harmless here.
    if (std::fabs(f) > std::fabs(width * d))
        return x;
    for (int i = 0; i < 116; ++i) {
        if (std::fabs(d) < 1e-10)
            break;
        const double xn = x - f / d;
        if (!std::isfinite(xn))
            break;
        if (std::fabs(xn - x) < stepStop)
            break;
        const double fn = PolyEval(poly, deg, xn);
        const double dn = PolyEval(deriv, deg - 1, xn);
        if (!std::isfinite(fn) || !std::isfinite(dn))
            break;
        if (std::fabs(fn) > std::fabs(width * dn) || std::fabs(fn) >= std::fabs(f))
            break;
        x = xn;
        f = fn;
        d = dn;
    }
    return x;
}

double BracketRoot(const sfloat4& poly, int deg, const sfloat4& deriv, double f0, double f1, double x0, double x1,
                   double stepStop)
{
    // Equal signs at both ends give the -1 marker. A zero at an end gets past this test and is
    // returned exactly below.
    if (f0 * f1 > 0)
        return -1;
    if (f0 == 0)
        return x0;
    if (f1 == 0)
        return x1;
    const double d0 = PolyEval(deriv, deg - 1, x0);
    const double d1 = PolyEval(deriv, deg - 1, x1);
    // Where the slope is monotone between the ends, the steeper end is the one from which Newton
    // steps approach the root from one side. It also avoids starting on a turning point, where the
    // slope is 0.
    const double start = std::fabs(d0) > std::fabs(d1) ? x0 : x1;
    return Polish(poly, deg, deriv, start, x1 - x0, stepStop);
}

struct TBreak {
    // Position, value and slope. The cubic solver stores 0 as the slope; the quartic solver needs
    // it to bracket turning points.
    double x, f, d;
};

template <int N>
void SortBreaks(TBreak (&b)[N], int n)
{
    for (int i = 0; i < n - 1; ++i)
        for (int j = i + 1; j < n; ++j)
            if (b[j].x < b[i].x) {
                const TBreak t = b[i];
                b[i] = b[j];
                b[j] = t;
            }
}

template <int N>
bool HasBreak(const TBreak (&b)[N], int n, double x)
{
    // Exact comparison: points that differ by rounding both stay and merely bound a very short
    // piece.
    for (int i = 0; i < n; ++i)
        if (b[i].x == x)
            return true;
    return false;
}

} // namespace

double PolyEval(const sfloat4& c, int degree, double x)
{
    // Horner's scheme: 1 + 2x + 3x^2 at x = 2 runs 3, 8, 17.
    double r = 0;
    for (int i = degree; i >= 0; --i)
        r = r * x + c[size_t(i)];
    return r;
}

int SolveQuadratic(double c0, double c1, double c2, double* roots, int start)
{
    if (NearZero(c2)) {
        if (NearZero(c1))
            return 0;
        roots[start] = -c0 / c1;
        return 1;
    }
    // Works on x^2 + 2bx + c, so the roots are -b ± sqrt(D).
    const double b = c1 / (2 * c2);
    const double c = c0 / c2;
    const double D = b * b - c;
    const double E = (std::fabs(D) + 7 * b * b + 3 * std::fabs(c)) * kErrFactor;
    // Within rounding error of zero D counts as a double root, written twice and counted as 2.
    if (std::fabs(D) <= E) {
        roots[start] = -b;
        roots[start + 1] = -b;
        return 2;
    }
    if (D < -E)
        return 0;
    const double s = std::sqrt(D);
    // b and s are added with the same sign to avoid cancellation, and the other root follows from
    // the product c. For x^2 - 3x + 2, b = -1.5 and s = 0.5 give q = 2, then 2 / 2 = 1. The roots
    // are therefore not sorted.
    const double q = b == 0 ? -s : -(b + (b > 0 ? s : -s));
    roots[start] = q;
    roots[start + 1] = c / q;
    return 2;
}

int SolveCubic(const sfloat4& cf, sfloat4& roots, int start)
{
    const double c0 = cf[0], c1 = cf[1], c2 = cf[2], c3 = cf[3];
    if (NearZero(c3))
        return SolveQuadratic(c0, c1, c2, roots.data(), start);
    // Zero is a root, so x is divided out and the rest solved as a quadratic.
    if (NearZero(c0)) {
        int n = 0;
        roots[size_t(start + n++)] = 0;
        if (NearZero(c1)) {
            roots[size_t(start + n++)] = 0;
            roots[size_t(start + n++)] = NearZero(c2) ? 0 : -c2 / c3;
            return n;
        }
        return n + SolveQuadratic(c1, c2, c3, roots.data(), start + n);
    }
    const double a = c2 / c3, b = c1 / c3, c = c0 / c3;
    // Substituting x = t - a/3 gives t^3 + pt + q. D > 0 means one real root, and M bounds the
    // rounding error in D.
    const double p = b - a * a / 3;
    const double q = c - a * b / 3 + (2.0 / 27.0) * a * a * a;
    const double D = (4.0 / 27.0) * p * p * p + q * q;
    const double l = (std::fabs(p) + std::fabs(b) + (4.0 / 3.0) * a * a) * kErrFactor;
    const double E =
        (std::fabs(q) + std::fabs(c) / 2 + std::fabs(a) * ((7.0 / 27.0) * a * a + std::fabs(b) / 2)) * kErrFactor;
    const double M = (std::fabs(D) + (16.0 / 27.0) * std::fabs(p * p * p) + q * q) * kErrFactor +
                     (4.0 / 9.0) * p * p * l + 2 * std::fabs(q) * E;
    if (D > M) {
        const double sd = std::sqrt(D);
        double root;
        // The branch on the sign of q makes sd and |q| add rather than cancel. For x^3 + 3x - 4, D
        // = 20 and N is about 4.236, so n3 is about 1.618 and the root is 1.618 - 0.618 = 1.
        if (q < 0) {
            const double N = (sd - q) / 2;
            const double n3 = std::cbrt(N);
            root = n3 - (p / 3) / n3 - a / 3;
        } else {
            const double O = (sd + q) / 2;
            const double o3 = std::cbrt(O);
            root = -o3 + (p / 3) / o3 - a / 3;
        }
        roots[size_t(start)] = root;
        return 1;
    }
    const double r = std::sqrt(std::fmax(-p / 3, 0.0));
    if ((std::fabs(D) <= M && std::fabs(p) <= l) || r == 0) {
        for (int i = 0; i < 3; ++i)
            roots[size_t(start + i)] = -a / 3;
        return 3;
    }
    double k = -q / (2 * r * r * r);
    // Rounding can push k just past ±1, where acos would return NaN.
    k = k < -1 ? -1 : (k > 1 ? 1 : k);
    const double th = std::acos(k) / 3;
    const double ct = std::cos(th), st = std::sin(th), s3 = std::sqrt(3.0);
    // th lies in [0, pi/3], so the roots come out largest first: x^3 - 7x + 6 gives 2, 1, -3.
    roots[size_t(start)] = -a / 3 + 2 * r * ct;
    roots[size_t(start + 1)] = -a / 3 - r * (ct - s3 * st);
    roots[size_t(start + 2)] = -a / 3 - r * (ct + s3 * st);
    return 3;
}

bool QuadRootsInRange(const sfloat4& c, double& T1, double& T2, double m)
{
    T1 = -1;
    T2 = -1;
    double r[2];
    const int n = SolveQuadratic(c[0], c[1], c[2], r, 0);
    // Roots outside [m, 1 - m] become -1 and so sort to the front. With m = 0.1, roots 0.05 and
    // 0.5 end as T1 = 0.5, T2 = -1.
    for (int i = 0; i < n; ++i)
        if (r[i] < m || r[i] > 1 - m)
            r[i] = -1;
    if (n == 1) {
        if (r[0] >= 0)
            T1 = r[0];
    } else if (n == 2) {
        if (r[1] < r[0]) {
            const double t = r[0];
            r[0] = r[1];
            r[1] = t;
        }
        if (r[0] >= 0) {
            T1 = r[0];
            T2 = r[1];
        } else if (r[1] >= 0)
            T1 = r[1];
    }
    return T1 != -1;
}

double PolishCubicRoot(const sfloat4& poly, const sfloat4& deriv, double x, double width)
{
    // With so small a stop, refinement normally ends when |f| no longer falls.
    return Polish(poly, 3, deriv, x, width, 1e-20);
}

double PolishQuarticRoot(const sfloat4& poly, const sfloat4& deriv, double x, double width)
{
    return Polish(poly, 4, deriv, x, width, 1e-10);
}

double CubicBracketRoot(const sfloat4& poly, const sfloat4& deriv, double f0, double f1, double x0, double x1)
{
    return BracketRoot(poly, 3, deriv, f0, f1, x0, x1, 1e-20);
}

double QuarticBracketRoot(const sfloat4& poly, const sfloat4& deriv, double f0, double f1, double x0, double x1)
{
    return BracketRoot(poly, 4, deriv, f0, f1, x0, x1, 1e-10);
}

int CubicRootsInUnitRange(const sfloat4& c, sfloat4& roots)
{
    const sfloat4 d{c[1], 2 * c[2], 3 * c[3], 0, 0, 0, 0};
    TBreak b[6];
    int n = 0;
    b[n++] = {0, c[0], 0};
    double r[2];
    const int nr = SolveQuadratic(d[0], d[1], d[2], r, 0);
    bool have = false;
    double last = 0;
    for (int i = 0; i < nr; ++i) {
        // A double root of the derivative arrives twice; the second copy would add a piece of zero
        // width.
        if (r[i] > 0 && r[i] < 1 && !(have && r[i] == last)) {
            b[n++] = {r[i], PolyEval(c, 3, r[i]), 0};
            last = r[i];
            have = true;
        }
    }
    double r2[2];
    // With c2 passed as 0 this solves the linear second derivative for the inflection.
    if (SolveQuadratic(2 * c[2], 6 * c[3], 0, r2, 0) == 1 && r2[0] > 0 && r2[0] < 1 && !HasBreak(b, n, r2[0]))
        b[n++] = {r2[0], PolyEval(c, 3, r2[0]), 0};
    b[n++] = {1, c[0] + c[1] + c[2] + c[3] + c[4], 0};
    SortBreaks(b, n);
    int count = 0;
    for (int i = 0; i + 1 < n && count < 7; ++i) {
        // A root exactly on a break is reported by both neighbouring pieces: (x - 0.5)^2 has
        // breaks 0, 0.5 and 1 and yields 0.5 twice.
        const double x = CubicBracketRoot(c, d, b[i].f, b[i + 1].f, b[i].x, b[i + 1].x);
        if (x > -1)
            roots[size_t(count++)] = x;
    }
    return count;
}

int QuarticRootsInUnitRange(const sfloat4& c, sfloat4& roots)
{
    int changes = 0;
    for (int k = 1; k <= 4; ++k)
        if (c[size_t(k - 1)] * c[size_t(k)] <= 0)
            ++changes;
    // With all coefficients nonzero and of one sign, the polynomial cannot vanish for x >= 0. A
    // zero coefficient counts as a change, so it never causes this early exit.
    if (changes == 0)
        return 0;
    const sfloat4 d1{c[1], 2 * c[2], 3 * c[3], 4 * c[4], 0, 0, 0};
    const sfloat4 d2{2 * c[2], 6 * c[3], 12 * c[4], 0, 0, 0, 0};
    auto mk = [&](double x) { return TBreak{x, PolyEval(c, 4, x), PolyEval(d1, 3, x)}; };
    TBreak b[10];
    int n = 0;
    b[n++] = {0, c[0], c[1]};
    if (!(std::fabs(24 * c[4]) < 1e-30)) {
        // The zero of the third derivative, which is the inflection of d1.
        const double x = -6 * c[3] / (24 * c[4]);
        if (x > 0 && x < 1)
            b[n++] = mk(x);
    }
    sfloat4 r{};
    const int nr = SolveCubic(sfloat4{d2[0], d2[1], d2[2], 0, 0, 0, 0}, r, 0);
    for (int i = 0; i < nr; ++i)
        if (r[size_t(i)] > 0 && r[size_t(i)] < 1 && !HasBreak(b, n, r[size_t(i)]))
            b[n++] = mk(r[size_t(i)]);
    b[n++] = mk(1);
    SortBreaks(b, n);
    // The loop appends turning points to b while walking it, so the piece count is fixed first;
    // the new points lie past n0 until the next sort.
    const int n0 = n;
    for (int i = 0; i + 1 < n0; ++i) {
        // Here d1 is the polynomial and d2 its derivative, so the stored slopes serve as end
        // values.
        const double x = CubicBracketRoot(d1, d2, b[i].d, b[i + 1].d, b[i].x, b[i + 1].x);
        if (x > 0 && x < 1 && !HasBreak(b, n, x) && n < 10)
            b[n++] = mk(x);
    }
    SortBreaks(b, n);
    int count = 0;
    for (int i = 0; i + 1 < n && count < 7; ++i) {
        const double x = QuarticBracketRoot(c, d1, b[i].f, b[i + 1].f, b[i].x, b[i + 1].x);
        if (x > -1)
            roots[size_t(count++)] = x;
    }
    return count;
}
