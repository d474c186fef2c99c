/*
 * Finds roots and minima of one-variable functions without derivatives, and applies the root
 * finder to quartic polynomials. The quartic object builds its Sturm chain once, on construction,
 * and every later count reads that chain. GetClampedRoots counts the roots in an interval, Isolate
 * halves it until a part holds one root or is tiny, and BrentRoot refines a root that F brackets
 * by a change of sign. Closed-form solvers take over when isolation yields nothing.
 */
#include "curves/numeric/BrentOptim.h"
#include "curves/numeric/FastRoots.h"
#include "platform/Exceptions.h"
#include <cmath>

namespace {
const char* const kUnit = "QVSrc\\Legacy\\BrentOptim";

// Zero counts as negative, so a zero step in BrentMinimize becomes a move of tol1 to the left.
inline double SignOf(double a, double b) { return b > 0 ? std::fabs(a) : -std::fabs(a); }
} // namespace

// f1 and f2 must be f at x1 and x2, with opposite signs or a zero; an end that is already a root
// is returned without calling f.
double BrentRoot(double x1, double x2, double f1, double f2, double tol, TRealFunc f)
{
    constexpr double EPS = 3.0e-8;
    double a = x1, b = x2, c = x2, d = 0, e = 0;
    double fa = f1, fb = f2;
    if ((fa > 0 && fb > 0) || (fa < 0 && fb < 0))
        Assert(false, kUnit, 188, QStringLiteral("roots not bracketed"));
    double fc = fb;
    for (int iter = 0; iter < 100; ++iter) {
        // The root must lie between b and c. When their signs agree, the previous point a is the
        // one across the root, so c returns to it; the first pass sets up the bracket this way.
        if ((fb > 0 && fc > 0) || (fb < 0 && fc < 0)) {
            c = a;
            fc = fa;
            e = d = b - a;
        }
        // Keeps b as the point with the smaller residual, since b is what gets returned and
        // stepped from.
        if (std::fabs(fc) < std::fabs(fb)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        const double tol1 = 2 * EPS * std::fabs(b) + 0.5 * tol;
        const double xm = 0.5 * (c - b);
        if (std::fabs(xm) <= tol1 || fb == 0)
            return b;
        if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
            double p, q, r;
            const double s = fb / fa;
            // With two distinct points this is a secant step, otherwise inverse quadratic
            // interpolation. For a = c = 0, b = 1, fa = -3, fb = 1 it gives p = 1/3, q = -4/3,
            // moving b to 0.75.
            if (a == c) {
                p = 2 * xm * s;
                q = 1 - s;
            } else {
                q = fa / fc;
                r = fb / fc;
                p = s * (2 * xm * q * (q - r) - (b - a) * (r - 1));
                q = (q - 1) * (r - 1) * (s - 1);
            }
            if (p > 0)
                q = -q;
            p = std::fabs(p);
            const double min1 = 3 * xm * q - std::fabs(tol1 * q);
            const double min2 = std::fabs(e * q);
            // The interpolated step must stay within about three quarters of the way to c and
            // under half the step before last; otherwise the bracket is bisected.
            if (2 * p < (min1 < min2 ? min1 : min2)) {
                e = d;
                d = p / q;
            } else {
                d = xm;
                e = d;
            }
        } else {
            d = xm;
            e = d;
        }
        a = b;
        fa = fb;
        // Moves at least tol1 towards c, so that tiny steps cannot stall the search on one side of
        // the root.
        if (std::fabs(d) > tol1)
            b += d;
        else
            b += SignOf(tol1, xm);
        fb = f(b);
    }
    // Interpolation that keeps missing (coefficients far apart in size can do that): halving the
    // bracket always ends, at adjacent doubles at the latest.
    if ((fb > 0 && fc > 0) || (fb < 0 && fc < 0)) {
        c = a;
        fc = fa;
    }
    for (int iter = 0; iter < 2200; ++iter) {
        const double m = 0.5 * (b + c);
        if (std::fabs(c - b) <= 2 * EPS * std::fabs(b) + tol || m == b || m == c)
            break;
        const double fm = f(m);
        if (fm == 0)
            return m;
        if ((fm > 0) == (fb > 0)) {
            b = m;
            fb = fm;
        } else {
            c = m;
            fc = fm;
        }
    }
    return std::fabs(fc) < std::fabs(fb) ? c : b;
}

// Keeps the minimum between a and b, with x the best point so far, w the second best and v the
// earlier w. ax and cx may come in either order, with bx between them.
double BrentMinimize(double ax, double bx, double cx, double tol, TRealFunc f, double& xmin)
{
    constexpr double CGOLD = 0.381966;
    // Keeps the tolerance above zero when x is 0.
    constexpr double ZEPS = 1e-10;
    double a = ax < cx ? ax : cx;
    double b = ax > cx ? ax : cx;
    double x = bx, w = bx, v = bx;
    double fx = f(x), fw = fx, fv = fx;
    double d = 0, e = 0;
    for (int iter = 0; iter < 100; ++iter) {
        const double xm = 0.5 * (a + b);
        const double tol1 = tol * std::fabs(x) + ZEPS;
        const double tol2 = 2 * tol1;
        // Holds once both ends of the bracket lie within tol2 of x.
        if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a))
            break;
        if (std::fabs(e) > tol1) {
            double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2 * (q - r);
            if (q > 0)
                p = -p;
            q = std::fabs(q);
            const double etemp = e;
            e = d;
            // Rejects a parabola step that is too long or leaves the bracket, and takes a golden
            // section of the larger side instead. A zero q always fails the first test, so p / q
            // cannot divide by zero.
            if (std::fabs(p) >= std::fabs(0.5 * q * etemp) || p <= q * (a - x) || p >= q * (b - x)) {
                e = x >= xm ? a - x : b - x;
                d = CGOLD * e;
            } else {
                d = p / q;
                const double u = x + d;
                if (u - a < tol2 || b - u < tol2)
                    d = SignOf(tol1, xm - x);
            }
        } else {
            e = x >= xm ? a - x : b - x;
            d = CGOLD * e;
        }
        const double u = std::fabs(d) >= tol1 ? x + d : x + SignOf(tol1, d);
        const double fu = f(u);
        if (fu <= fx) {
            if (u >= x)
                a = x;
            else
                b = x;
            v = w;
            w = x;
            x = u;
            fv = fw;
            fw = fx;
            fx = fu;
        } else {
            if (u < x)
                a = u;
            else
                b = u;
            if (fu <= fw || w == x) {
                v = w;
                w = u;
                fv = fw;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
    xmin = x;
    return fx;
}

TBrentQuarticRootObj::TBrentQuarticRootObj(const sfloat4& aCoeffs) : FCoeffs(aCoeffs)
{
    FSturm[0] = aCoeffs;
    double big = 0;
    for (int i = 0; i <= 4; ++i)
        big = std::fmax(big, std::fabs(aCoeffs[size_t(i)]));
    // A relatively tiny leading coefficient is dropped: with 1 against a largest of 20000 the
    // polynomial is treated as a cubic, with 5000 it stays a quartic.
    if (big > 10000 * std::fabs(aCoeffs[4])) {
        FisCubic = true;
        // SignChanges evaluates chain members to degree 4 even for a cubic, so the dropped term
        // must really be zero.
        FSturm[0][4] = 0;
        SturmCubic(FSturm[0], FSturm[1], FSturm[2], FSturm[3]);
    } else
        SturmQuartic(FSturm[0], FSturm[1], FSturm[2], FSturm[3], FSturm[4]);
}

double TBrentQuarticRootObj::F(double x) const { return PolyEval(FSturm[0], FisCubic ? 3 : 4, x); }

// A zero counts as a change with each neighbour: values 1, 0, -1 give two changes, not one.
int TBrentQuarticRootObj::SignChanges(double x) const
{
    const int members = FisCubic ? 4 : 5;
    double v[5];
    for (int i = 0; i < members; ++i)
        v[i] = x == 0 ? FSturm[i][0] : PolyEval(FSturm[i], 4, x);
    int n = 0;
    for (int i = 0; i + 1 < members; ++i)
        if (v[i] * v[i + 1] <= 0)
            ++n;
    return n;
}

// By Sturm's theorem the drop in sign changes is the number of distinct roots: 3 changes at one
// end and 1 at the other mean two roots.
int TBrentQuarticRootObj::NumRoots(double xMin, double xMax) const
{
    return std::abs(SignChanges(xMax) - SignChanges(xMin));
}

// Appends to roots through the shared counter found, taking the half next to a first, so the
// recursion fills the array from a towards b.
void TBrentQuarticRootObj::Isolate(double a, double b, sfloat4& roots, int& found) const
{
    Assert(found < 5, kUnit, 365);
    const int n = NumRoots(a, b);
    if (n <= 0)
        return;
    if (n >= 2) {
        const double w = b - a;
        // Roots this close are not separated further; the midpoint is stored twice, which also
        // ends the recursion.
        if (w < 1e-10) {
            roots[size_t(found++)] = 0.5 * (a + b);
            Assert(found < 5, kUnit, 365);
            roots[size_t(found++)] = 0.5 * (a + b);
            return;
        }
        // A chain member vanishing at the split point miscounts the halves; move the split so
        // that the halves account for the whole interval and every root is found once.
        double mid = 0.5 * (a + b);
        // Shifts are fractions of the width: on 0 to 1 the splits tried are 0.5, 0.501, 0.499 and
        // so on. If none adds up, the plain midpoint is used.
        static constexpr double kShift[] = {0, 1e-3, -1e-3, 7e-3, -7e-3, 3e-2, -3e-2};
        for (double s : kShift) {
            const double m = 0.5 * (a + b) + s * w;
            if (NumRoots(a, m) + NumRoots(m, b) == n) {
                mid = m;
                break;
            }
        }
        Isolate(a, mid, roots, found);
        Isolate(mid, b, roots, found);
        return;
    }
    const double fa = F(a), fb = F(b);
    // One root is counted but F does not change sign, as at a root it only touches. BrentRoot
    // needs a bracket, so the end with the smaller residual is taken.
    if ((fa > 0 && fb > 0) || (fa < 0 && fb < 0)) {
        roots[size_t(found++)] = std::fabs(fa) < std::fabs(fb) ? a : b;
        return;
    }
    auto f = [this](double x) { return F(x); };
    roots[size_t(found++)] = BrentRoot(a, b, fa, fb, 1e-16, f);
}

int TBrentQuarticRootObj::GetClampedRoots(double xMin, double xMax, sfloat4& Roots) const
{
    Roots.fill(0);
    // Gives up only if F also has the same nonzero sign at both ends; a sign change or a zero at
    // an end overrides a count of none.
    if (NumRoots(xMin, xMax) == 0 && F(xMin) * F(xMax) > 0)
        return 0;
    int found = 0;
    Isolate(xMin, xMax, Roots, found);
    if (found == 0)
        found = FisCubic ? CubicRootsInUnitRange(FCoeffs, Roots) : QuarticRootsInUnitRange(FCoeffs, Roots);
    return found;
}
