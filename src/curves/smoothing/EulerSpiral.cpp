/*
 * Builds Euler spirals, whose curvature changes linearly with arc length, between two points with
 * given end directions in radians, and converts them to chains of conics. TEulerSpiral takes a
 * first guess from an interpolated table or from a TBiArc, then searches for the start curvature
 * and length whose end point, computed through Fresnel integrals, hits the target. TQRSpiral
 * scales the problem to a unit chord, solves it with the table guess, splits the spiral
 * recursively until conics match, and scales back. The setters of both curve classes only store
 * their input, so the derived values are stale until the compute method runs again. A separate
 * Newton step for cubic curves closes the code.
 */
#include "curves/smoothing/EulerSpiral.h"
#include "curves/numeric/RootSolver.h"
#include "foundation/geometry/PtMath.h"
#include "platform/Exceptions.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const char* const kEulerSpiralUnit = "QVSrc\\Legacy\\EulerSpiral";
constexpr double kEulerSpiralPi = 3.14159265358979323846;
constexpr double k2Pi = 2 * kEulerSpiralPi;
// Radius recorded for a run of zero curvature, where 1 / K does not exist.
constexpr double kStraightRadius = 2147483647.0;
// Pieces the conic approximation may try before it takes the rest as straight lines.
constexpr int kSpiralPieceBudget = 20000;
// Smallest tolerance of the conic approximation, relative to the size of the spiral.
constexpr double kMinSpiralTol = 1e-6;

using ptmath::P32;

} // namespace

// --- Angles ------------------------------------------------------------------------------------

double NormAngle2Pi(double x)
{
    // The result lies in [0, 2 pi), and a non-finite angle becomes 0. The fmod above 64 turns
    // keeps the two loops short; a huge value might otherwise not change at all when 2 pi is
    // subtracted.
    if (!std::isfinite(x))
        return 0;
    if (std::fabs(x) > 64 * k2Pi)
        x = std::fmod(x, k2Pi);
    while (x >= k2Pi)
        x -= k2Pi;
    while (x < 0)
        x += k2Pi;
    // A tiny negative input such as -1e-20 rounds to exactly 2 pi after the addition, which would
    // break the half-open range.
    return x >= k2Pi ? 0 : x;
}

// Remainder that keeps the sign of a / b times b: -7 over 2 pi gives about -0.717, not 5.566.
double FracMod(double a, double b)
{
    const double q = a / b;
    return (q - std::trunc(q)) * b;
}

// Counterclockwise angle from a to b, in [0, 2 pi). From 6.1 to 0.2 the result is 2 pi - 5.9,
// about 0.383.
double AngleFromTo(double a, double b)
{
    a = NormAngle2Pi(a);
    b = NormAngle2Pi(b);
    return NormAngle2Pi(b >= a ? b - a : k2Pi - (a - b));
}

// --- Complex numbers ---------------------------------------------------------------------------

TComplexPair ComplexMake(double re, double im) { return {re, im}; }
TComplexPair ComplexAdd(const TComplexPair& a, const TComplexPair& b) { return {a.re + b.re, a.im + b.im}; }
TComplexPair ComplexSub(const TComplexPair& a, const TComplexPair& b) { return {a.re - b.re, a.im - b.im}; }
TComplexPair ComplexScale(double x, const TComplexPair& z) { return {x * z.re, x * z.im}; }
TComplexPair ComplexMul(const TComplexPair& a, const TComplexPair& b)
{
    return {a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im};
}
TComplexPair ComplexDiv(const TComplexPair& a, const TComplexPair& b)
{
    // Dividing by the larger component of b first avoids squaring both, which could overflow or
    // underflow for extreme values.
    if (std::fabs(b.re) >= std::fabs(b.im)) {
        const double r = b.im / b.re, d = b.re + r * b.im;
        return {(a.re + r * a.im) / d, (a.im - r * a.re) / d};
    }
    const double r = b.re / b.im, d = b.im + r * b.re;
    return {(r * a.re + a.im) / d, (r * a.im - a.re) / d};
}

// --- Fresnel integrals -------------------------------------------------------------------------

void Fresnel(double x, double& C, double& S)
{
    // Computes the integrals from 0 to x of cos(pi t^2 / 2) and sin(pi t^2 / 2). The work is done
    // for |x|, by power series up to 1.5 and by continued fraction beyond, where the series would
    // need many large cancelling terms.
    constexpr double kEps = 6e-8;
    constexpr int kMaxIt = 100;
    const double ax = std::fabs(x);
    if (ax < 1e-15) {
        C = ax;
        S = 0;
    } else if (ax <= 1.5) {
        // Power series of both integrals, terms alternating between the two sums.
        double sum = 0, sums = 0, sumc = ax, sign = 1, term = ax;
        const double fact = kEulerSpiralPi / 2 * ax * ax;
        bool odd = true;
        int n = 3, k = 1;
        for (; k <= kMaxIt; ++k) {
            // One running term feeds both series: odd k adds to S and even k to C, and sum is
            // swapped between them. For x = 1, k = 1 gives S = 1.5708 / 3 = 0.5236, and k = 2
            // gives C = 1 - 1.2337 / 5 = 0.7533. The sign flips after each odd step, that is, once
            // per pair.
            term *= fact / k;
            sum += sign * term / n;
            const double test = std::fabs(sum) * kEps;
            if (odd) {
                sign = -sign;
                sums = sum;
                sum = sumc;
            } else {
                sumc = sum;
                sum = sums;
            }
            if (term < test)
                break;
            odd = !odd;
            n += 2;
        }
        // Leaving the loop without the break makes k equal to kMaxIt + 1, which is how missing
        // convergence is detected.
        Assert(k <= kMaxIt, kEulerSpiralUnit, __LINE__, QStringLiteral("series failed in fresnel"));
        S = sums;
        C = sumc;
    } else {
        // Continued fraction of the complementary error function (modified Lentz).
        const double pix2 = kEulerSpiralPi * ax * ax;
        const TComplexPair one{1, 0};
        TComplexPair b{1, -pix2};
        // A huge number stands for the infinite start value of the Lentz recurrence, so the first
        // quotient a / cc is practically zero.
        TComplexPair cc{1e30, 0};
        TComplexPair d = ComplexDiv(one, b);
        TComplexPair h = d;
        int n = -1;
        for (int k = 2; k <= kMaxIt; ++k) {
            n += 2;
            // The numerators run -2, -12, -30 and so on, while the real part of b grows by 4 each
            // time.
            const double a = -double(n) * (n + 1);
            b = ComplexAdd(b, TComplexPair{4, 0});
            d = ComplexDiv(one, ComplexAdd(ComplexScale(a, d), b));
            cc = ComplexAdd(b, ComplexDiv(TComplexPair{a, 0}, cc));
            const TComplexPair del = ComplexMul(cc, d);
            h = ComplexMul(h, del);
            if (std::fabs(del.re - 1) + std::fabs(del.im) < kEps)
                break;
        }
        h = ComplexMul(TComplexPair{ax, -ax}, h);
        const TComplexPair cs =
            ComplexMul(TComplexPair{0.5, 0.5},
                       ComplexSub(one, ComplexMul(TComplexPair{std::cos(0.5 * pix2), std::sin(0.5 * pix2)}, h)));
        C = cs.re;
        S = cs.im;
    }
    // Both integrals are odd functions, so a negative x only flips the signs.
    if (x < 0) {
        C = -C;
        S = -S;
    }
}

// --- Start table lookup ------------------------------------------------------------------------

void EulerLUTLookup(double a, double b, double& K0, double& L)
{
    // Brings each angle to (-pi, pi] so that directions on both sides of the chord lie
    // symmetrically around the centre of the table.
    auto toPi = [](double v) {
        v = NormAngle2Pi(v);
        return v > kEulerSpiralPi ? v - k2Pi : v;
    };
    // The range -3 pi / 4 to 3 pi / 4 maps to table positions 0 to 10, one node every 3 pi / 20.
    // An angle of 0 falls on node 5.
    const double u = (toPi(a) + 3 * kEulerSpiralPi / 4) * 20 / (3 * kEulerSpiralPi);
    const double v = (toPi(b) + 3 * kEulerSpiralPi / 4) * 20 / (3 * kEulerSpiralPi);
    // Selects the first of four neighbouring nodes. The clamp keeps i0 + 3 at 10 or less; angles
    // outside the tabulated range are extrapolated from the outermost four nodes.
    const int i0 = std::clamp(int(std::trunc(u)) - 1, 0, 7);
    const int j0 = std::clamp(int(std::trunc(v)) - 1, 0, 7);
    // Cubic Lagrange weights for nodes at -1, 0, 1 and 2. They add up to 1, and at x = 0 only w[1]
    // is non-zero, so table values are reproduced at the nodes.
    auto weights = [](double x, double(&w)[4]) {
        w[0] = -x * (x - 1) * (x - 2) / 6;
        w[1] = (x + 1) * (x - 1) * (x - 2) / 2;
        w[2] = -x * (x + 1) * (x - 2) / 2;
        w[3] = x * (x - 1) * (x + 1) / 6;
    };
    double wi[4], wj[4];
    weights(u - i0 - 1, wi);
    weights(v - j0 - 1, wj);
    double k = 0, l = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const double w = wi[i] * wj[j];
            // Layer 0 of the table supplies the length and layer 1 the start curvature, both for a
            // chord of length 1.
            l += w * EulerStartTable[0][i0 + i][j0 + j];
            k += w * EulerStartTable[1][i0 + i][j0 + j];
        }
    K0 = k;
    L = l;
}

// --- Bi-arc ------------------------------------------------------------------------------------

TBiArc::TBiArc(const TPointF& Start_pt, const TPointF& end_Pt, double Start_Angle, double End_angle)
{
    FParams.Start_pt = Start_pt;
    FParams.End_pt = end_Pt;
    FParams.start_angle = NormAngle2Pi(Start_Angle);
    FParams.end_angle = NormAngle2Pi(End_angle);
    compute_biarc_params();
}

// Stores the input only; call compute_biarc_params afterwards to bring curvatures, lengths and
// centres up to date.
void TBiArc::set_start_params(const TPointF& Pt, double Angle)
{
    FParams.Start_pt = Pt;
    FParams.start_angle = NormAngle2Pi(Angle);
}

void TBiArc::set_end_params(const TPointF& Pt, double Angle)
{
    FParams.End_pt = Pt;
    FParams.end_angle = NormAngle2Pi(Angle);
}

double TBiArc::compute_arclength(double t0, double t1, double k) const
{
    // The turn is shifted by a full circle when its sign disagrees with k, which makes the length
    // non-negative. From 0.5 to 6 with k = -1, dt is 5.5 - 2 pi = -0.783 and the length 0.783. k
    // must not be zero.
    double dt = t1 - t0;
    if (k < 0 && dt > 0)
        dt -= k2Pi;
    else if (k > 0 && dt < 0)
        dt += k2Pi;
    return dt / k;
}

double TBiArc::compute_join_theta(double k1, double k2) const
{
    const double t0 = FParams.start_angle, t1 = FParams.end_angle;
    const double dx = double(FParams.End_pt.X) - FParams.Start_pt.X, dy = double(FParams.End_pt.Y) - FParams.Start_pt.Y;
    // Direction of the tangent where the two arcs meet. The common divisor k2 - k1 looks
    // redundant, but its sign selects the quadrant for atan2. The curvatures must differ.
    double r = std::atan2((k1 * k2 * dx + k2 * std::sin(t0) - k1 * std::sin(t1)) / (k2 - k1),
                          (-k1 * k2 * dy + k2 * std::cos(t0) - k1 * std::cos(t1)) / (k2 - k1));
    if (r < 0)
        r += k2Pi;
    return r;
}

void TBiArc::compute_biarc_params()
{
    TBiArcParams& P = FParams;
    const double t0 = P.start_angle, t1 = P.end_angle;
    const double dx = double(P.End_pt.X) - P.Start_pt.X, dy = double(P.End_pt.Y) - P.Start_pt.Y;
    const double d = std::hypot(dx, dy);
    if (d < 1e-4) {
        P.K1 = P.K2 = P.E = kStraightRadius;
        return;
    }
    double psi = std::atan2(dy, dx);
    if (psi < 0)
        psi += k2Pi;
    P.flag = 0;
    const double dm = psi - (t0 + t1) / 2;
    // If the chord direction is the mean of the end angles, up to half a turn, one arc or line is
    // enough. Angles 2 pi - 0.5 and 0.5 with chord direction 0 have the mean pi, which is why the
    // second test is needed.
    if (std::fabs(dm) < 1e-4 || std::fabs(std::fabs(dm) - kEulerSpiralPi) < 1e-4) {
        double k;
        // Starting along the chord in this symmetric case means a straight line, for which dt / k
        // could not be evaluated.
        if (std::fabs(FracMod(psi - t0, k2Pi)) < 1e-4) {
            k = 0;
            P.L1 = d;
        } else {
            k = -4 * std::sin((3 * t0 + t1) / 4 - psi) * std::cos((t1 - t0) / 4) / d;
            P.L1 = compute_arclength(t0, t1, k);
        }
        P.K1 = k;
        P.L2 = P.K2 = P.E = 0;
    } else {
        P.flag = 1;
        // Lengths for one pair of curvatures. When one is almost zero, that part is a line with a
        // length of its own formula, and the other arc carries the whole turn; otherwise the turn
        // is divided at the join angle.
        auto lengths = [&](double ka, double kb, double& La, double& Lb) {
            if (std::fabs(ka) < 1e-4) {
                La = d * std::sin((t0 + t1) / 2 - psi) / std::sin((t1 - t0) / 2);
                Lb = compute_arclength(t0, t1, kb);
            } else if (std::fabs(kb) < 1e-4) {
                Lb = d * std::sin((t0 + t1) / 2 - psi) / std::sin((t0 - t1) / 2);
                La = compute_arclength(t0, t1, ka);
            } else {
                const double tj = compute_join_theta(ka, kb);
                La = compute_arclength(t0, tj, ka);
                Lb = compute_arclength(tj, t1, kb);
            }
        };
        const double c4 = std::cos((t1 - t0) / 4), s4 = std::sin((t1 - t0) / 4);
        // There are two candidate pairs, k1 with k2 and k3 with k4, each joining the ends with a
        // common tangent at the join.
        const double k1 = -4 * std::sin((3 * t0 + t1) / 4 - psi) * c4 / d;
        const double k2 = 4 * std::sin((t0 + 3 * t1) / 4 - psi) * c4 / d;
        double L1a, L2a;
        lengths(k1, k2, L1a, L2a);
        const double k3 = 4 * std::cos((3 * t0 + t1) / 4 - psi) * s4 / d;
        const double k4 = 4 * std::cos((t0 + 3 * t1) / 4 - psi) * s4 / d;
        // Negative lengths mark the second pair as unusable when its curvatures are both almost
        // zero or almost equal, where compute_join_theta would divide by nearly nothing.
        double L1b = -10, L2b = -10;
        if (!((std::fabs(k3) < 1e-4 && std::fabs(k4) < 1e-4) || std::fabs(k3 - k4) <= 1e-4))
            lengths(k3, k4, L1b, L2b);
        // Both lengths of a pair have to be positive. If both pairs qualify, the one with the
        // shorter total wins.
        if (L1a > 0 && L2a > 0 && (L1b < 0 || L2b < 0 || L1b + L2b > L1a + L2a)) {
            P.K1 = k1;
            P.K2 = k2;
            P.L1 = L1a;
            P.L2 = L2a;
        } else if (L1b > 0 && L2b > 0) {
            P.K1 = k3;
            P.K2 = k4;
            P.L1 = L1b;
            P.L2 = L2b;
        } else {
            Assert(false, kEulerSpiralUnit, __LINE__);
        }
        // The squared curvature jump at the join; a single arc has 0 here.
        P.E = (P.K2 - P.K1) * (P.K2 - P.K1);
    }
    compute_other_stuff();
}

void TBiArc::compute_other_stuff()
{
    TBiArcParams& P = FParams;
    const double t0 = P.start_angle, t1 = P.end_angle;
    if (P.K1 != 0) {
        P.R1 = std::fabs(1 / P.K1);
        // Dividing by the signed curvature puts the centre to the left of the start direction for
        // K1 > 0 and to the right for K1 < 0.
        const double cx = P.Start_pt.X - std::cos(t0 - kEulerSpiralPi / 2) / P.K1;
        const double cy = P.Start_pt.Y - std::sin(t0 - kEulerSpiralPi / 2) / P.K1;
        P.center1 = P32(cx, cy);
        // The point after travelling L1 along the first arc, where the second one takes over. For
        // a single arc this is the end of the curve.
        P.Mid_pt = P32(cx - std::cos(t0 + kEulerSpiralPi / 2 + P.L1 * P.K1) / P.K1,
                       cy - std::sin(t0 + kEulerSpiralPi / 2 + P.L1 * P.K1) / P.K1);
    } else {
        P.Mid_pt = P32(P.Start_pt.X + P.L1 * std::cos(t0), P.Start_pt.Y + P.L1 * std::sin(t0));
        P.R1 = kStraightRadius;
    }
    if (P.K2 != 0) {
        P.R2 = std::fabs(1 / P.K2);
        // Measured back from the end point, as the second arc is known by its end angle. The
        // centres are written only for non-zero curvature, so check dir1 or dir2 before using
        // them.
        P.center2 = P32(P.End_pt.X - std::cos(t1 - kEulerSpiralPi / 2) / P.K2,
                        P.End_pt.Y - std::sin(t1 - kEulerSpiralPi / 2) / P.K2);
    } else {
        P.R2 = kStraightRadius;
    }
    P.dir1 = P.K1 > 0 ? 1 : (P.K1 < 0 ? -1 : 0);
    P.dir2 = P.K2 > 0 ? 1 : (P.K2 < 0 ? -1 : 0);
}

// --- Euler spiral ------------------------------------------------------------------------------

TEulerSpiral::TEulerSpiral(const TPointF& StartPt, const TPointF& EndPt, double StartAngle, double EndAngle,
                           bool UseLUT)
    : FUseLUT(UseLUT)
{
    // The end points and angles must be in place before the solver runs, since it reads them all
    // from fparams.
    fparams.start_pt = StartPt;
    fparams.end_Pt = EndPt;
    fparams.start_angle = NormAngle2Pi(StartAngle);
    fparams.end_angle = NormAngle2Pi(EndAngle);
    Compute_es_Params();
}

TEulerSpiral::TEulerSpiral(const TPointF& StartPt, double StartAngle, double k0, double gamma, double L, bool UseLUT)
    : FUseLUT(UseLUT)
{
    fparams.start_pt = StartPt;
    fparams.start_angle = NormAngle2Pi(StartAngle);
    // compute_end_pt reads the start point and angle from fparams, so those are set first. The
    // solver then runs on the resulting end, and the stored K0, gamma and L are its results, not
    // the arguments.
    fparams.end_Pt = compute_end_pt(k0, gamma, L, false);
    fparams.end_angle = StartAngle + gamma / 2 * L * L + k0 * L;
    Compute_es_Params();
}

TEulerSpiral::~TEulerSpiral() = default;

// Stores the input only; Compute_es_Params has to run before the curve follows it.
void TEulerSpiral::Set_Start_params(const TPointF& StartPt, double StartAngle)
{
    fparams.start_pt = StartPt;
    fparams.start_angle = NormAngle2Pi(StartAngle);
}

void TEulerSpiral::Set_End_Params(const TPointF& EndPt, double EndAngle)
{
    fparams.end_Pt = EndPt;
    fparams.end_angle = NormAngle2Pi(EndAngle);
}

void TEulerSpiral::Set_Params(const TPointF& StartPt, const TPointF& EndPt, double StartAngle, double EndAngle)
{
    Set_Start_params(StartPt, StartAngle);
    Set_End_Params(EndPt, EndAngle);
}

// Tangent angle after arc length s, the integral of the curvature K0 + gamma * s. It is not
// reduced to one turn, which ApproxSpiralPiece relies on.
double TEulerSpiral::Theta(double s) const { return fparams.start_angle + fparams.K0 * s + fparams.gamma * s * s / 2; }

TPointF TEulerSpiral::compute_end_pt(double k0, double gamma, double L, bool normalized) const
{
    double x0, y0, theta0;
    if (normalized) {
        // The normalised frame starts at the origin and has the chord along +X, so the start angle
        // is measured from the chord.
        x0 = y0 = 0;
        theta0 = AngleFromTo(fparams.psi, fparams.start_angle);
    } else {
        x0 = fparams.start_pt.X;
        y0 = fparams.start_pt.Y;
        theta0 = fparams.start_angle;
    }
    if (L == 0)
        return P32(x0, y0);
    // Without curvature change the Fresnel form would divide by gamma. The curve is then a line or
    // an arc; the arc formula in turn divides by k0.
    if (std::fabs(gamma) < 1e-8) {
        if (std::fabs(k0) < 1e-4)
            return P32(x0 + L * std::cos(theta0), y0 + L * std::sin(theta0));
        return P32(x0 + (std::sin(k0 * L + theta0) - std::sin(theta0)) / k0,
                   y0 - (std::cos(k0 * L + theta0) - std::cos(theta0)) / k0);
    }
    // Completing the square turns the angle into a multiple of (s + k0 / gamma)^2 plus the
    // constant th, which reduces the end point to differences of Fresnel integrals, scaled by c2
    // and rotated by th. For negative gamma only the cosine part changes sign.
    const double c1 = std::sqrt(kEulerSpiralPi * std::fabs(gamma)), c2 = std::sqrt(kEulerSpiralPi / std::fabs(gamma));
    double C1, S1, C0, S0;
    Fresnel((k0 + gamma * L) / c1, C1, S1);
    Fresnel(k0 / c1, C0, S0);
    const double dC = (C1 - C0) * (gamma > 0 ? 1 : -1), dS = S1 - S0;
    const double th = theta0 - k0 * k0 / (2 * gamma);
    return P32(x0 + c2 * (dC * std::cos(th) - dS * std::sin(th)), y0 + c2 * (dC * std::sin(th) + dS * std::cos(th)));
}

TPointF TEulerSpiral::compute_end_pt(double arclength, bool normalized) const
{
    return compute_end_pt(fparams.K0, fparams.gamma, arclength, normalized);
}

TPointF TEulerSpiral::compute_es_point(const TEulerSpiralParams& es_params, double arclength, bool normalized)
{
    // Replaces the parameters of this object as well, so later calls work with es_params.
    fparams = es_params;
    return compute_end_pt(fparams.K0, fparams.gamma, arclength, normalized);
}

// Distance between the end of a trial spiral and the target (1, 0) in the unit-chord frame. gamma
// follows from k0 * l + gamma * l^2 / 2 = turningAngle, so the end direction is right by
// construction and only two unknowns remain. psi, start_angle and turningAngle must be set
// beforehand.
double TEulerSpiral::compute_error(double k0, double l) const
{
    // Negative, zero or NaN lengths get the largest error, which keeps the search away from them.
    if (!(l > 0))
        return std::numeric_limits<double>::max();
    const TPointF p = compute_end_pt(k0, 2 * (fparams.turningAngle - k0 * l) / (l * l), l, true);
    return std::hypot(double(p.X) - 1, double(p.Y));
}

void TEulerSpiral::Compute_es_Params()
{
    TEulerSpiralParams& P = fparams;
    const double dx = double(P.end_Pt.X) - P.start_pt.X, dy = double(P.end_Pt.Y) - P.start_pt.Y;
    const double a = std::hypot(dx, dy);
    P.psi = NormAngle2Pi(std::atan2(dy, dx));
    // Without a usable chord there is nothing to scale by; psi is updated and the other results
    // stay as they were.
    if (a < 1e-5)
        return;
    double k = 0, l = 1;
    if (FUseLUT) {
        EulerLUTLookup(AngleFromTo(P.psi, P.start_angle), AngleFromTo(P.psi, P.end_angle), k, l);
        // The end angles fix the turn only up to whole circles, so four totals are tried with the
        // table guess and the one ending closest to the target is kept. From 6 to 0.5, c is 0.783
        // and the others are -5.5, 7.066 and 13.350.
        const double c = NormAngle2Pi(P.end_angle - P.start_angle);
        const double cands[4] = {c, c - k2Pi, c + k2Pi, c > kEulerSpiralPi ? c - 2 * k2Pi : c + 2 * k2Pi};
        double best = std::numeric_limits<double>::infinity(), bestTurn = c;
        for (double t : cands) {
            P.turningAngle = t;
            const double e = compute_error(k, l);
            if (e < best) {
                best = e;
                bestTurn = t;
            }
        }
        P.turningAngle = bestTurn;
    } else {
        _bi_arc_estimate.reset();
        _bi_arc_estimate = std::make_unique<TBiArc>(P.start_pt, P.end_Pt, P.start_angle, P.end_angle);
        const TBiArcParams& B = _bi_arc_estimate->Params();
        // The bi-arc shows directly how far the curve turns. Its curvature is multiplied by the
        // chord length and its length divided by it, to match the unit-chord frame of
        // compute_error.
        P.turningAngle = B.K1 * B.L1 + B.K2 * B.L2;
        k = B.K1 * a;
        l = (B.L1 + B.L2) / a;
    }
    double err = compute_error(k, l), m = err, step = 0.1;
    // Pattern search over k and l: compare the four neighbours at distance step, move to the best,
    // or halve the step if all are worse. It needs no derivatives and stops at an error below 1e-5
    // or after 1001 rounds.
    for (int iter = 0; err >= 1e-5 && iter < 1001; ++iter) {
        const double e[4] = {compute_error(k + step, l), compute_error(k - step, l), compute_error(k, l + step),
                             l > step ? compute_error(k, l - step) : std::numeric_limits<double>::infinity()};
        m = std::min(std::min(e[0], e[1]), std::min(e[2], e[3]));
        if (m > err) {
            step /= 2;
            continue;
        }
        if (e[0] == m)
            k += step;
        else if (e[1] == m)
            k -= step;
        else if (e[2] == m)
            l += step;
        else
            l -= step;
        err = m;
    }
    // Back to real size: curvature is divided by the chord length, length multiplied by it and
    // gamma divided by its square. With a = 200, k = 0.5 and l = 1.1 become K0 = 0.0025 and L =
    // 220.
    P.K0 = k / a;
    P.L = l * a;
    P.gamma = 2 * (P.turningAngle - k * l) / (l * l) / (a * a);
    P.K2 = P.K0 + P.gamma * P.L;
    P.error = m;
}

// Points lie at multiples of ds from the start. If both ds and Npts are 0, 100 points are used; if
// one is 0, it is derived from the other and L.
void TEulerSpiral::ComputeSpiral(TPoint2DArray& spiral, double ds, int32_t Npts) const
{
    const double L = fparams.L;
    if (ds == 0 && Npts == 0) {
        Npts = 100;
        ds = L / 100;
    } else if (Npts == 0) {
        const double n = std::nearbyint(L / ds);
        // The limits are applied in double before the cast, so a very small ds cannot overflow the
        // count.
        Npts = n > 1e7 ? 10000000 : (n < 0 ? 0 : int32_t(n));
    } else if (ds == 0) {
        ds = L / Npts;
    }
    spiral.assign(size_t(std::max(Npts, 0)), TPointF{0, 0});
    if (spiral.empty())
        return;
    spiral[0] = fparams.start_pt;
    // The last point is at (Npts - 1) * ds, so the end of the spiral is not included: the default
    // stops at 0.99 L.
    for (int32_t k = 1; k < Npts; ++k)
        spiral[k] = compute_end_pt(k * ds, false);
}

// --- Conic approximation -----------------------------------------------------------------------

TQRSplineList TQRSpiral::BuildSpiral(const TPointF& Pt0, const TPointF& Pt1, const TPointF& G0, const TPointF& G1,
                                     double Tol)
{
    const TPointF D = PtSub(Pt1, Pt0);
    const double psi = std::atan2(double(D.Y), double(D.X));
    // End directions are the chord angle plus the angle from the chord to each gradient, so the
    // length of a gradient plays no part.
    const double sa = psi + PtAngleBetween(D, G0), ea = psi + PtAngleBetween(D, G1);
    // Dividing by the chord length gives the solver a chord of 1, for which its absolute limits
    // are suited. Coinciding ends use 1 to avoid a division by zero.
    double s = std::hypot(double(D.X), double(D.Y));
    if (s == 0)
        s = 1;
    const TPointF P0 = P32(Pt0.X / s, Pt0.Y / s), P1 = P32(Pt1.X / s, Pt1.Y / s);
    const TEulerSpiral spiral(P0, P1, sa, ea, true);
    // The tolerance shrinks with the points, and the same factor s scales the finished pieces
    // back.
    return ApproxEulerSpiral(spiral, Tol / s, s);
}

TQRSplineList TQRSpiral::ApproxEulerSpiral(const TEulerSpiral& es, double Tol, double Scale)
{
    TQRSplineList list;
    const TEulerSpiralParams& P = es.Params();
    const double L = P.L;
    // Points are stored as float, so a tolerance far below their relative precision could never be
    // met and would only cause endless halving.
    const double size = std::max({1.0, L, std::fabs(double(P.start_pt.X)), std::fabs(double(P.start_pt.Y))});
    if (!(Tol > kMinSpiralTol * size))
        Tol = kMinSpiralTol * size;
    int budget = kSpiralPieceBudget;
    double si = -1;
    // Opposite signs of start and end curvature mean an inflection, which a single conic cannot
    // have, so the spiral is cut there. K0 = -1, gamma = 4 and L = 1 give s = 0.25. A cut within 2
    // percent of an end is skipped.
    if (std::fabs(P.gamma / 2) > 1e-10 && P.K0 * (P.K0 + P.gamma * L) < 0) {
        const double s = -P.K0 / P.gamma;
        if (s >= 0.02 * L && s <= 0.98 * L)
            si = s;
    }
    if (si > 0) {
        ApproxSpiralPiece(list, es, 0, si, Tol, budget);
        ApproxSpiralPiece(list, es, si, L, Tol, budget);
    } else {
        ApproxSpiralPiece(list, es, 0, L, Tol, budget);
    }
    for (auto& q : list)
        q->ScaleBy(float(Scale));
    return list;
}

// Appends conics for the arc lengths s0 to s1 in order. The left part is always finished before
// the right one, so the list forms a continuous chain. The budget is shared by all calls of one
// approximation.
void TQRSpiral::ApproxSpiralPiece(TQRSplineList& list, const TEulerSpiral& es, double s0, double s1, double Tol,
                                  int& budget)
{
    const TPointF A = es.compute_end_pt(s0, false), C = es.compute_end_pt(s1, false);
    // A piece shorter than Tol is not split further; it becomes a straight piece so that the chain
    // stays joined (only a piece of zero length is left out).
    if (double(PtDistSqr(A, C)) < Tol * Tol) {
        if (A != C)
            list.push_back(std::make_unique<TQRSpline>(A, PtBlend(A, C, 0.5f), C, 0.0f));
        return;
    }
    // Once the budget is spent, every remaining range becomes its chord: less exact, but joined
    // and finite.
    if (--budget < 0) {
        list.push_back(std::make_unique<TQRSpline>(A, PtBlend(A, C, 0.5f), C, 0.0f));
        return;
    }
    const TEulerSpiralParams& P = es.Params();
    const double th0 = es.Theta(s0), th1 = es.Theta(s1);
    // The end tangent is reversed so that both directions lead to the control point.
    const TPointF T0 = P32(std::cos(th0), std::sin(th0)), T1 = P32(-std::cos(th1), -std::sin(th1));
    double e = (s0 + s1) / 2;
    TPointF B;
    // Ranges that turn by 3 pi / 4 or more, or whose tangents do not meet, go straight to the
    // split at the middle.
    if (std::fabs(th0 - th1) < 3 * kEulerSpiralPi / 4 && TangentMeetPt(A, T0, C, T1, B)) {
        // The chord direction has to be expressed near th0, because Theta is not reduced to one
        // turn. With atan2 at -3.0 and th0 = 3.1 the difference -6.1 becomes 0.183 and f is 3.283.
        double f = std::atan2(double(C.Y) - A.Y, double(C.X) - A.X) - th0;
        if (std::fabs(f) < 0.01) {
            f = (th0 + th1) / 2;
        } else {
            f = NormAngle2Pi(f);
            if (f > kEulerSpiralPi)
                f -= k2Pi;
            f += th0;
        }
        double roots[2];
        // Solves Theta(s) = f for the place where the spiral runs parallel to the chord. That is
        // the shoulder, from which the conic weight is derived; the first root beyond s0 is used.
        const int nr = SolveQuadratic(P.start_angle - f, P.K0, P.gamma / 2, roots);
        double l = s1;
        bool found = false;
        for (int i = 0; i < nr; ++i)
            if (roots[i] > s0 && (!found || roots[i] < l)) {
                l = roots[i];
                found = true;
            }
        // A straight run never turns parallel to its chord (no root inside): its middle stands in, so
        // that it can become one straight piece instead of being halved down to the tolerance.
        if (!(s0 < l && l < s1))
            l = (s0 + s1) / 2;
        const TPointF Q = es.compute_end_pt(l, false);
        auto q = std::make_unique<TQRSpline>(A, B, C, QRWeightFromShoulder(A, B, C, Q));
        // The ends and the shoulder match by construction, so the test looks at the middle of each
        // part in between, where the deviation shows.
        if (q->IsPtNear(es.compute_end_pt((s0 + l) / 2, false), Tol * Tol) &&
            q->IsPtNear(es.compute_end_pt((l + s1) / 2, false), Tol * Tol)) {
            list.push_back(std::move(q));
            return;
        }
        // A failed conic is split at its shoulder point, not at the middle of the range.
        e = l;
    }
    ApproxSpiralPiece(list, es, s0, e, Tol, budget);
    ApproxSpiralPiece(list, es, e, s1, Tol, budget);
}

// --- Nearest parameter on a cubic --------------------------------------------------------------

float BzrNewtonNearestT(const TCubicBezier& Bz, const TPointF& P, float t)
{
    // One Newton step towards the parameter where the offset from P is perpendicular to the
    // tangent. For a line from (0, 0) to (1, 0) at constant speed, P = (0.3, 1) and t = 0.5 give
    // 0.5 - 0.2 = 0.3. Curved segments need repeated calls from a good start value.
    const TPointF Q = BzrEval(Bz, t), Q1 = BzrEvalGrad(Bz, t), Q2 = BzrEvalGrad2(Bz, t);
    const float Dx = Q.X - P.X, Dy = Q.Y - P.Y;
    const float den = Q1.X * Q1.X + Q1.Y * Q1.Y + (Dx * Q2.X + Dy * Q2.Y);
    // A vanishing denominator gives no usable step, so t is kept; the clamp holds the result on
    // the segment in either case.
    if (!IsZeroUlps(den))
        t = t - (Dx * Q1.X + Dy * Q1.Y) / den;
    return std::clamp(t, 0.0f, 1.0f);
}
