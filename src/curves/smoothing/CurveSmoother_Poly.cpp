// Polynomial and quintic fitting of sampled points.
#include "curves/smoothing/CurveSmoother.h"
#include "curves/numeric/NumericPack.h"
#include "foundation/geometry/PtMath.h"
#include "platform/Exceptions.h"
#include <algorithm>
#include <cmath>
#include <functional>

namespace {

const char* const kCurveSmootherPolyUnit = "QVSrc\\Legacy\\CurveSmootherClass";

// Sweeps allowed per level of the quintic frame before the level is left as it is.
constexpr int kMaxFrameSweeps = 2000;

using ptmath::Mid;

// Sizes Cx and Cy for a fit of degree Deg (at most one less than the points i1 .. i2) and zeroes
// them; that degree, or -1 where the one point i1 is the fit (Cx and Cy hold it).
int32_t ZeroedPolyFit(const TPoint2DArray& Pts, int32_t i1, int32_t i2, int32_t Deg, TPolyVector& Cx,
                      TPolyVector& Cy)
{
    // The degree never exceeds the number of intervals: Deg 5 over points 3 to 6 gives 3, hence
    // four coefficients for four points. A higher degree would leave the normal equations
    // singular.
    const int32_t c = std::max(0, std::min(Deg, i2 - i1));
    Cx.assign(size_t(c) + 1, 0.0);
    Cy.assign(size_t(c) + 1, 0.0);
    if (i2 <= i1) {
        Cx[0] = Pts[i1].X;
        Cy[0] = Pts[i1].Y;
        return -1;
    }
    return c;
}

} // namespace

TPointF EvalQuintic(const TQuintic& Q, double t)
{
    // Horner evaluation runs in double, and only the finished coordinates are narrowed to float.
    double x = Q.cx[5], y = Q.cy[5];
    for (int k = 4; k >= 0; --k) {
        x = x * t + Q.cx[k];
        y = y * t + Q.cy[k];
    }
    return {float(x), float(y)};
}

// Least squares by normal equations, with X and Y as independent polynomials in the same
// parameter. Ta is indexed from the start of the range, so Ta[0] belongs to Pts[i1]; an array
// built for all the points would be read at the wrong offset.
void TDataSmoother::FitPoly(const TPoint2DArray& Pts, const Sarray& Ta, int32_t i1, int32_t i2, int32_t Deg,
                            TPolyVector& Cx, TPolyVector& Cy)
{
    const int32_t c = ZeroedPolyFit(Pts, i1, i2, Deg, Cx, Cy);
    if (c < 0)
        return;
    std::vector<double> S(size_t(2 * c) + 1, 0.0);
    TDVector rx(size_t(c) + 1, 0.0), ry(size_t(c) + 1, 0.0);
    for (int32_t i = i1; i <= i2; ++i) {
        const double t = Ta[i - i1];
        double tp = 1;
        // S collects the power sums of t up to degree 2c, since entry (j, k) of the matrix is the
        // sum of t^(j + k). The right-hand sides need powers up to c only.
        for (int32_t j = 0; j <= 2 * c; ++j) {
            S[j] += tp;
            if (j <= c) {
                rx[j] += Pts[i].X * tp;
                ry[j] += Pts[i].Y * tp;
            }
            tp *= t;
        }
    }
    TDMatrix M(c + 1);
    for (int32_t j = 0; j <= c; ++j)
        for (int32_t k = 0; k <= c; ++k)
            M(j, k) = S[j + k];
    MatInvert(M);
    Cx = MatVecMul(M, rx);
    Cy = MatVecMul(M, ry);
}

// Least squares that keeps both end points exact. The curve is the chord from A to B plus a
// combination of u^(k+2) - u, and each of those terms is zero at u = 0 and u = 1, so Ta must run
// from 0 to 1 for the ends to hold.
void TDataSmoother::FitPolyEndPts(const TPoint2DArray& Pts, const Sarray& Ta, int32_t i1, int32_t i2, int32_t Deg,
                                  TPolyVector& Cx, TPolyVector& Cy)
{
    const int32_t c = ZeroedPolyFit(Pts, i1, i2, Deg, Cx, Cy);
    if (c < 0)
        return;
    const TPointF A = Pts[i1], B = Pts[i2];
    // The vectors are resized here because a Deg of 0 arrives with room for one coefficient, while
    // a line needs two.
    if (c < 2) {
        // No free basis function: the straight line through both ends.
        Cx.assign(2, 0.0);
        Cy.assign(2, 0.0);
        Cx[0] = A.X;
        Cx[1] = double(B.X) - A.X;
        Cy[0] = A.Y;
        Cy[1] = double(B.Y) - A.Y;
        return;
    }
    const int32_t nb = c - 1;
    TDMatrix N(nb);
    TDVector rx(size_t(nb), 0.0), ry(size_t(nb), 0.0);
    std::vector<double> phi(static_cast<size_t>(nb));
    for (int32_t i = i1; i <= i2; ++i) {
        const double u = Ta[i - i1];
        // With c = 3 and u = 0.5 the two basis values are 0.25 - 0.5 = -0.25 and 0.125 - 0.5 =
        // -0.375.
        double up = u * u;
        for (int32_t k = 0; k < nb; ++k) {
            phi[k] = up - u;
            up *= u;
        }
        // The fit works on what is left after the chord is subtracted, because the chord already
        // accounts for the end points.
        const double lx = A.X + (double(B.X) - A.X) * u, ly = A.Y + (double(B.Y) - A.Y) * u;
        for (int32_t j = 0; j < nb; ++j) {
            for (int32_t k = 0; k < nb; ++k)
                N(j, k) += phi[j] * phi[k];
            rx[j] += phi[j] * (Pts[i].X - lx);
            ry[j] += phi[j] * (Pts[i].Y - ly);
        }
    }
    if (MatInvert(N) != 0)
        return;
    const TDVector a = MatVecMul(N, rx), e = MatVecMul(N, ry);
    double sa = 0, se = 0;
    for (int32_t k = 0; k < nb; ++k) {
        sa += a[k];
        se += e[k];
        Cx[k + 2] = a[k];
        Cy[k + 2] = e[k];
    }
    Cx[0] = A.X;
    // Back to plain powers of u: every basis term carries a -u, so the linear coefficient is the
    // chord slope less the sum of all the solved weights. Dropping that sum would move the curve
    // off B.
    Cx[1] = (double(B.X) - A.X) - sa;
    Cy[0] = A.Y;
    Cy[1] = (double(B.Y) - A.Y) - se;
}

double TDataSmoother::EvalPoly(double t, const TPolyVector& v)
{
    double r = 0;
    // The test comes before the decrement, so the unsigned index stops at 0 without wrapping, and
    // an empty vector yields 0.
    for (size_t k = v.size(); k-- > 0;)
        r = r * t + v[k];
    return r;
}

// Horner on the differentiated coefficients k * v[k]. For v = {1, 2, 3} and t = 2 it starts at 2 *
// 3 = 6 and ends at 6 * 2 + 2 = 14. A constant or an empty vector has slope 0.
double TDataSmoother::EvalPolyGr(double t, const TPolyVector& v)
{
    const int32_t n = int32_t(v.size());
    if (n < 2)
        return 0;
    double r = (n - 1) * v[n - 1];
    for (int32_t k = n - 2; k >= 1; --k)
        r = r * t + k * v[k];
    return r;
}

// Same scheme with the factors k(k - 1): {0, 0, 1, 4} starts at 3 * 2 * 4 = 24 and gives 24t + 2.
// The first factor is widened to double before multiplying.
double TDataSmoother::EvalPolyGr2(double t, const TPolyVector& v)
{
    const int32_t n = int32_t(v.size());
    if (n < 3)
        return 0;
    double r = double(n - 1) * (n - 2) * v[n - 1];
    for (int32_t k = n - 2; k >= 2; --k)
        r = r * t + double(k) * (k - 1) * v[k];
    return r;
}

double TDataSmoother::EvalPolyCurvature(double t, const TPolyVector& vx, const TPolyVector& vy)
{
    const double x1 = EvalPolyGr(t, vx), x2 = EvalPolyGr2(t, vx);
    const double y1 = EvalPolyGr(t, vy), y2 = EvalPolyGr2(t, vy);
    // The floor keeps the quotient finite where the curve has almost no speed. The sign comes from
    // the cross product of first and second derivatives, so it tells the side to which the curve
    // turns.
    const double den = std::max(double(PowerS15(float(x1 * x1 + y1 * y1))), 1e-6);
    return (x1 * y2 - x2 * y1) / den;
}

// Sliding-window smoothing: each point is replaced by the value, at its own parameter, of an
// end-fixed polynomial over the h points on either side. Windows read Pts and not NewPts, so
// results do not depend on the order of the loop.
void TDataSmoother::AdaptivePolyFilter(const TPoint2DArray& Pts, const Sarray& /*Ta*/, const Sarray& /*sa*/, float da,
                                       int32_t Deg, TPoint2DArray& NewPts, TPoint2DArray& NewGr)
{
    NewPts = Pts;
    NewGr.assign(Pts.size(), TPointF{0, 0});
    const int32_t n = int32_t(Pts.size());
    const int32_t h = std::max(0, int32_t(std::nearbyint(double(da))));
    TPolyVector Cx, Cy;
    // Points closer than h to an end have no full window and keep their input position. With 10
    // points and h = 2, positions 2 to 7 are refitted; with fewer than 2h + 1 points nothing
    // changes.
    for (int32_t pos = h; pos <= n - h - 1; ++pos) {
        const Sarray T = BuildTarray(Pts, pos - h, pos + h);
        FitPolyEndPts(Pts, T, pos - h, pos + h, Deg, Cx, Cy);
        NewPts[pos] = {float(EvalPoly(T[h], Cx)), float(EvalPoly(T[h], Cy))};
    }
}

// Works in two stages: a free quintic is fitted to the points, then the quintic with fixed ends
// and fixed end directions that is closest to it over t from 0 to 1 is solved for. The unknowns
// are the tangent factors alpha and beta and the coefficients C, D (X) and E, F (Y).
TQuintic TDataSmoother::FitConstrainedQuintic(const TPoint2DArray& Pts, const Sarray& Ta, int32_t i1, int32_t i2,
                                              const TPointF& G0, const TPointF& G1)
{
    TQuintic Q;
    TPolyVector p, q;
    FitPoly(Pts, Ta, i1, i2, 5, p, q);
    // A short range gives a lower degree: the same polynomial with zero higher coefficients.
    p.resize(6, 0.0);
    q.resize(6, 0.0);
    const TPointF A = Pts[i1], B = Pts[i2];
    const double g0x = G0.X, g0y = G0.Y, g1x = G1.X, g1y = G1.Y;
    // These four lambdas give the right-hand sides of the second stage: scaled integrals over 0 to
    // 1 of one basis function times the difference between the free quintic and the cubic that
    // joins a to b with zero end slopes.
    auto P = [](const TPolyVector& c, double a, double b) {
        return -210 * c[0] - 84 * c[1] - 42 * c[2] - 24 * c[3] - 15 * c[4] - 10 * c[5] + 132 * a + 78 * b;
    };
    auto Qf = [](const TPolyVector& c, double a, double b) {
        return 210 * c[0] + 126 * c[1] + 84 * c[2] + 60 * c[3] + 45 * c[4] + 35 * c[5] - 78 * a - 132 * b;
    };
    auto R = [](const TPolyVector& c, double a, double b) {
        return -84 * c[0] - 42 * c[1] - 24 * c[2] - 15 * c[3] - 10 * c[4] - 7 * c[5] + 42 * a + 42 * b;
    };
    auto Sf = [](const TPolyVector& c, double a, double b) {
        return -2310 * c[0] - 1188 * c[1] - 693 * c[2] - 440 * c[3] - 297 * c[4] - 210 * c[5] + 1111 * a + 1199 * b;
    };
    const double Px = P(p, A.X, B.X), Py = P(q, A.Y, B.Y);
    const double Qx = Qf(p, A.X, B.X), Qy = Qf(q, A.Y, B.Y);
    const double Rx = R(p, A.X, B.X), Ry = R(q, A.Y, B.Y);
    const double Sx = Sf(p, A.X, B.X), Sy = Sf(q, A.Y, B.Y);

    // Normal equations in the order alpha, beta, C, D, E, F, with the right-hand side in the
    // seventh column. X and Y share only alpha and beta, hence the zero blocks between C, D and E,
    // F.
    const double rows[6][7] = {
        {24 * (g0x * g0x + g0y * g0y), -18 * (g0x * g1x + g0y * g1y), 9 * g0x, 22 * g0x, 9 * g0y, 22 * g0y,
         -(g0x * Px + g0y * Py)},
        {-18 * (g0x * g1x + g0y * g1y), 24 * (g1x * g1x + g1y * g1y), -9 * g1x, -23 * g1x, -9 * g1y, -23 * g1y,
         -(g1x * Qx + g1y * Qy)},
        {9 * g0x, -9 * g1x, 4, 10, 0, 0, -Rx},
        {242 * g0x, -253 * g1x, 110, 276, 0, 0, -Sx},
        {9 * g0y, -9 * g1y, 0, 0, 4, 10, -Ry},
        {242 * g0y, -253 * g1y, 0, 0, 110, 276, -Sy},
    };
    TDMatrix M(6);
    TDVector rhs(6, 0.0);
    for (int r = 0; r < 6; ++r) {
        // Rows 3 and 5 are written over 13860, eleven times the 1260 of the others. Scaling makes
        // the matrix symmetric: 110 / 13860 in row 3 equals 10 / 1260 in row 2. Matrix and
        // right-hand side must take the same factor.
        const double s = (r == 3 || r == 5) ? 1.0 / 13860 : 1.0 / 1260;
        for (int c = 0; c < 6; ++c)
            M(r, c) = rows[r][c] * s;
        rhs[r] = rows[r][6] * s;
    }
    MatInvert(M);
    const TDVector z = MatVecMul(M, rhs);
    // A non-finite solution (degenerate tangents) falls back to the shortest allowed handles.
    const bool ok = std::all_of(z.begin(), z.end(), [](double v) { return std::isfinite(v); });
    // A factor below 1 is raised to 1, so a handle is never shorter than the given gradient and
    // never points backwards. C to F stay as solved.
    const double alpha = ok && z[0] > 1 ? z[0] : 1, beta = ok && z[1] > 1 ? z[1] : 1;
    const double C = ok ? z[2] : 0, D = ok ? z[3] : 0, E = ok ? z[4] : 0, F = ok ? z[5] : 0;
    // For any values of the unknowns these coefficients give A at t = 0, B at t = 1, and end
    // derivatives alpha * G0 and beta * G1. C and D multiply polynomials that vanish with their
    // slope at both ends, so changes here must keep those sums intact.
    Q.cx = {double(A.X),
            alpha * g0x,
            C + 2 * D - 2 * alpha * g0x - beta * g1x - 3.0 * A.X + 3.0 * B.X,
            -2 * C - 3 * D + alpha * g0x + beta * g1x + 2.0 * A.X - 2.0 * B.X,
            C,
            D,
            0};
    Q.cy = {double(A.Y),
            alpha * g0y,
            E + 2 * F - 2 * alpha * g0y - beta * g1y - 3.0 * A.Y + 3.0 * B.Y,
            -2 * E - 3 * F + alpha * g0y + beta * g1y + 2.0 * A.Y - 2.0 * B.Y,
            E,
            F,
            0};
    return Q;
}

// La holds running lengths for the whole point array and is indexed like Pts, while Ta is local to
// the range. The result is the largest squared distance between a point and the curve at that
// point's parameter, which is at least its distance to the nearest spot on the curve.
float TDataSmoother::FitQuintic(const TPoint2DArray& Pts, const Sarray& La, int32_t I1, int32_t I2, TQuintic& Q)
{
    const TPointF G0 = GetGradient(Pts, I1), G1 = GetGradient(Pts, I2);
    const int32_t cnt = I2 - I1;
    Sarray Ta(size_t(std::max(cnt, 0)) + 1, 0.0f);
    const float span = cnt > 0 ? La[I2] - La[I1] : 0.0f;
    // Lengths 10, 14, 20 become 0, 0.4, 1. If all points of the range coincide the span is zero,
    // and even steps k / cnt replace the division.
    for (int32_t k = 0; k <= cnt; ++k)
        Ta[k] = span != 0 ? (La[I1 + k] - La[I1]) / span : (cnt > 0 ? float(k) / cnt : 0.0f);
    Q = FitConstrainedQuintic(Pts, Ta, I1, I2, G0, G1);
    float e = 0;
    for (int32_t k = 0; k <= cnt; ++k)
        e = std::max(e, PtDistSqr(EvalQuintic(Q, Ta[k]), Pts[I1 + k]));
    return e;
}

// Tries one quintic for a range, then two, then splits and recurses. Neighbouring ranges share
// their boundary point, so the pieces meet there. A single point gives an empty result.
TQuinticArray TDataSmoother::FitQuintics(const TPoint2DArray& Pts, float MaxErr2)
{
    TQuinticArray out;
    const int32_t n = int32_t(Pts.size());
    if (n == 0)
        return out;
    // Written as a negation so that a NaN tolerance is replaced too.
    if (!(MaxErr2 > kMinFitTol2))
        MaxErr2 = kMinFitTol2;
    const Sarray L = BuildLarray(Pts), K = BuildKarray(Pts);
    std::function<void(int32_t, int32_t)> Split = [&](int32_t i1, int32_t i2) {
        if (i1 == i2)
            return;
        Assert(i1 >= 0, kCurveSmootherPolyUnit, 2049);
        Assert(i1 < i2, kCurveSmootherPolyUnit, 2050);
        Assert(i2 < n, kCurveSmootherPolyUnit, 2051);
        TQuintic Q, Q2;
        const float e = FitQuintic(Pts, L, i1, i2, Q);
        // Up to six points are accepted whatever the error, since six coefficients per axis leave
        // nothing to gain from more splitting. This also ends the recursion.
        if (MaxErr2 > e || i2 - i1 <= 5) {
            out.push_back(Q);
            return;
        }
        const int32_t mid = (i1 + i2) / 2;
        // The five-interval margin keeps both halves long enough for a full quintic. Below ten
        // intervals the bounds cross (0 to 8 searches 5 to 3), and a result beyond i2 is replaced
        // by the midpoint.
        int32_t m = GetIntervalMax(K, i1 + 5, i2 - 5);
        if (m > i2)
            m = mid;
        // Both halves must pass before either is stored; the second is not fitted if the first
        // fails.
        if (MaxErr2 > FitQuintic(Pts, L, i1, m, Q) && MaxErr2 > FitQuintic(Pts, L, m, i2, Q2)) {
            out.push_back(Q);
            out.push_back(Q2);
            return;
        }
        m = GetIntervalMax(K, i1, i2);
        int32_t l = GetLeftMin(K, i1, i2, m), r = GetRightMin(K, i1, i2, m);
        // A flank of fewer than six intervals is merged by moving the cut to the end of the range,
        // instead of producing a tiny piece.
        if (l - i1 < 6)
            l = i1;
        if (i2 - r < 6)
            r = i2;
        SplitRangeAt(i1, i2, mid, l, r, Split);
    };
    Split(0, n - 1);
    return out;
}

// --- Quintic between two points, shaped by a subdivision frame ---------------------------------

void TDataSmoother::InitQuinticFrame(TQuinticFrame& F, const TPointF& Pt0, const TPointF& Pt1, const TPointF& v0,
                                     const TPointF& v1)
{
    // Slots are addressed as 9 + b with b from -9 to 9. Slots 1 and 17 are the end points, and 0
    // and 18 lie one tangent vector outside them, so that the end directions act like ordinary
    // neighbours.
    F.fill(TPointF{0, 0});
    F[0] = PtSub(Pt0, v0);
    F[1] = Pt0;
    F[9] = Mid(Pt0, Pt1);
    F[17] = Pt1;
    F[18] = PtAdd(Pt1, v1);
}

// One sweep at spacing L. Each visited slot is recomputed from the slots L and 2L away, in place,
// so later slots already see the moves of earlier ones. Returns the largest squared move.
float TDataSmoother::RelaxQuinticFrame(TQuinticFrame& F, int32_t L)
{
    if (L <= 0 || L > 8)
        return 0;
    float maxMove = 0;
    for (int32_t b = L - 8; b <= 8 - L; ++b) {
        const TPointF U = F[9 + b - L], V = F[9 + b + L];
        // Slots two steps away may lie outside the frame and are clamped to the outer tangent
        // points: b = -4 with L = 4 would need -12 and uses -9.
        const TPointF Uo = F[9 + std::max(b - 2 * L, -9)], Vo = F[9 + std::min(b + 2 * L, 9)];
        const double e = PtAngleBetween(PtSub(U, Uo), PtSub(V, U));
        const double f = PtAngleBetween(PtSub(V, U), PtSub(Vo, V));
        // The new point sits on the perpendicular bisector of U and V with a base angle of (e + f)
        // / 6, so it takes a third of the total turn e + f. With e = f = 0.3 the offset is about a
        // tenth of the half chord.
        const double g = std::tan(-(e + f) / 6);
        const TPointF M = Mid(U, V);
        const double h = PtLength(PtSub(U, M));
        const TPointF off = PtSetLength(PtPerp(PtSub(V, U)), float(g * h));
        const TPointF np = PtAdd(M, off);
        maxMove = std::max(maxMove, PtDistSqr(F[9 + b], np));
        F[9 + b] = np;
    }
    return maxMove;
}

void TDataSmoother::FillQuinticFrameMidpoints(TQuinticFrame& F, int32_t L)
{
    if (L < 2)
        return;
    // Seeds the next finer level, working outwards from the centre. L = 4 fills slots 11 and 15 on
    // one side and 7 and 3 on the other. These slots hold no useful value before this.
    for (int32_t k = 0; k < 8; k += L) {
        F[9 + L / 2 + k] = Mid(F[9 + k], F[9 + k + L]);
        F[9 - L / 2 - k] = Mid(F[9 - k], F[9 - k - L]);
    }
}

void TDataSmoother::RefineQuinticFrame(TQuinticFrame& F, float Tol)
{
    if (!(Tol > kMinFitTol2))
        Tol = kMinFitTol2;
    // Coarse to fine through 8, 4, 2 and 1. Each level must settle before its midpoints are filled
    // in, as they are the starting values of the next. Tol is compared with a squared distance.
    for (int32_t L = 8; L >= 1; L /= 2) {
        for (int sweep = 0; sweep < kMaxFrameSweeps; ++sweep)
            if (RelaxQuinticFrame(F, L) < Tol)
                break;
        FillQuinticFrameMidpoints(F, L);
    }
}

TQuintic TDataSmoother::FitQuinticToFrame(const TQuinticFrame& F)
{
    // Takes slots 1 to 17 and leaves out the outer two, which serve only to recover the end
    // tangents v0 and v1.
    const TPoint2DArray pts(F.begin() + 1, F.begin() + 18);
    const Sarray T = BuildTarray(pts, 0, 16);
    return FitConstrainedQuintic(pts, T, 0, 16, PtSub(F[1], F[0]), PtSub(F[18], F[17]));
}

TQuintic TDataSmoother::FitSmoothQuintic(const TPointF& Pt0, const TPointF& Pt1, const TPointF& v0, const TPointF& v1,
                                         float Tol)
{
    TQuinticFrame F;
    InitQuinticFrame(F, Pt0, Pt1, v0, v1);
    RefineQuinticFrame(F, Tol);
    return FitQuinticToFrame(F);
}
