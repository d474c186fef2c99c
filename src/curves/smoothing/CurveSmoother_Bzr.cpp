// Cubic Bezier fitting of sampled points: least-squares fits, the recursive splitter and the
// smoothing interpolations.
#include "curves/smoothing/CurveSmoother.h"
#include "curves/smoothing/EulerSpiral.h"
#include "curves/numeric/NumericPack.h"
#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cmath>
#include <functional>
#include <limits>
#if defined(__SSE2__) && defined(__GNUC__) && !defined(__AVX__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
// The AVX kernel is built only where the rest of the file is compiled for SSE2 without AVX.
// FitFreeBzr then picks it at run time through HasAvx, so the same binary still runs on a
// processor that lacks AVX.
#define CV_WIDE_FIT 1
#endif

namespace {

#if defined(CV_WIDE_FIT)
bool HasAvx()
{
    // The static local asks the processor once and keeps the answer for later fits.
    static const bool has = __builtin_cpu_supports("avx");
    return has;
}

// FitFreeBzr's sums with four powers a lane: (1, s, s^2, s^3) and that times s four times over,
// each lane's product the chain's (1 s = s exactly), each sum's terms in the same order.
__attribute__((target("avx"))) void FitSumsAvx(const TPoint2DArray& Pts, const Sarray& Ta, int32_t i1, int32_t i2,
                                               double s0, double (&H)[7], double (&rx)[4], double (&ry)[4])
{
    // h03 gathers the sums of s^0 to s^3 and h47 those of s^4 to s^7; x03 and y03 gather the first
    // four powers weighted by the coordinates.
    __m256d h03 = _mm256_setzero_pd(), h47 = h03, x03 = h03, y03 = h03;
    for (int32_t i = i1; i <= i2; ++i) {
        const double sd = double(Ta[size_t(i)]) - s0;
        const __m128d s2 = _mm_set1_pd(sd);
        const __m128d p01 = _mm_setr_pd(1.0, sd);
        // With sd = 2, p01 is (1, 2), p23 becomes (4, 8) and p47 below (16, 32, 64, 128).
        const __m128d p23 = _mm_mul_pd(_mm_mul_pd(p01, s2), s2);
        const __m256d s = _mm256_set1_pd(sd);
        const __m256d p03 = _mm256_insertf128_pd(_mm256_castpd128_pd256(p01), p23, 1);
        // Four single multiplications by s, not one by s^4: rounding would otherwise differ from
        // the scalar chain and the paths would no longer agree bit for bit.
        const __m256d p47 = _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(p03, s), s), s), s);
        h03 = _mm256_add_pd(h03, p03);
        h47 = _mm256_add_pd(h47, p47);
        x03 = _mm256_add_pd(x03, _mm256_mul_pd(_mm256_set1_pd(Pts[size_t(i)].X), p03));
        y03 = _mm256_add_pd(y03, _mm256_mul_pd(_mm256_set1_pd(Pts[size_t(i)].Y), p03));
    }
    double h4[4];
    _mm256_storeu_pd(H, h03);
    _mm256_storeu_pd(h4, h47);
    // The fourth lane holds the sum of s^7, which the matrix does not use. H has seven entries, so
    // storing h47 straight to H + 4 would write one past its end.
    H[4] = h4[0], H[5] = h4[1], H[6] = h4[2];
    _mm256_storeu_pd(rx, x03);
    _mm256_storeu_pd(ry, y03);
}
#endif

double ChordLen(double x0, double y0, double x1, double y1) { return std::hypot(x1 - x0, y1 - y0); }

// The parameter t is the running chord length, so (0,0), (3,4), (3,4) get t = 0, 5, 5: a repeated
// point repeats its t. Sig stays 0, and each caller must set the weights it wants before solving.
TSplinePtArray KnotsFromPts(const TPoint2DArray& Pts)
{
    TSplinePtArray S(Pts.size());
    for (size_t i = 0; i < Pts.size(); ++i) {
        S[i].x = Pts[i].X;
        S[i].y = Pts[i].Y;
        S[i].t = i == 0 ? 0 : S[i - 1].t + ChordLen(Pts[i - 1].X, Pts[i - 1].Y, Pts[i].X, Pts[i].Y);
    }
    return S;
}

void ClearCoeffs(TSplinePt& k)
{
    k.ax = k.bx = k.cx = k.dx = 0;
    k.ay = k.by = k.cy = k.dy = 0;
}

// Every interior knot takes its knot value as its point.
void MoveToKnotValues(TSplinePtArray& S)
{
    // Values are all read before a point is overwritten, so no knot value can depend on one
    // already moved. The first and last points stay where they are, and with fewer than three
    // knots nothing changes.
    const int32_t n = int32_t(S.size());
    std::vector<double> xs(S.size()), ys(S.size());
    for (int32_t k = 1; k <= n - 2; ++k) {
        xs[k] = TDataSmoother::KnotValueX(S, k);
        ys[k] = TDataSmoother::KnotValueY(S, k);
    }
    for (int32_t k = 1; k <= n - 2; ++k) {
        S[k].x = xs[k];
        S[k].y = ys[k];
    }
}

// Pieces of a computed spline as Beziers.
TCubicBezierArray PiecesToBzrs(const TSplinePtArray& S)
{
    TCubicBezierArray out;
    for (size_t j = 0; j + 1 < S.size(); ++j) {
        const TSplinePt& k = S[j];
        // A piece runs over s = 0..h and a Bezier over u = 0..1. Putting s = h u multiplies the
        // cubic, square and linear coefficients by h^3, h^2 and h: with h = 2, the values 1, 3, 5
        // become 8, 12, 10. PieceSpan must supply h, since it is the span the solver used,
        // including its lower limit.
        const double h = TDataSmoother::PieceSpan(S, int32_t(j));
        TCubicBezier bz;
        bz.xc = {float(k.ax * h * h * h), float(k.bx * h * h), float(k.cx * h), float(k.dx)};
        bz.yc = {float(k.ay * h * h * h), float(k.by * h * h), float(k.cy * h), float(k.dy)};
        BzrCalcPts(bz);
        out.push_back(bz);
    }
    return out;
}

// Chord-length parameters of the (moved) points, unit weights, the interpolating spline, its pieces.
TCubicBezierArray InterpolateMoved(TSplinePtArray& S)
{
    // Moving the points changed the chord lengths, so t is measured again from S itself, in order,
    // because each t builds on the one before. Old weights and coefficients are dropped, which
    // leaves only the positions from the earlier smoothing.
    for (size_t i = 0; i < S.size(); ++i) {
        S[i].t = i == 0 ? 0 : S[i - 1].t + ChordLen(S[i - 1].x, S[i - 1].y, S[i].x, S[i].y);
        S[i].Sig = 1;
        ClearCoeffs(S[i]);
    }
    TDataSmoother::CalcSmoothSpline(S, 1);
    return PiecesToBzrs(S);
}

// Fewer than five points: one Bezier without smoothing (none for 0 or 1).
bool SmallInput(const TPoint2DArray& Pts, TCubicBezierArray& out)
{
    // True tells the caller to return out as it stands. After false the caller has at least five
    // points and may index both ends and the interior freely.
    switch (Pts.size()) {
    case 0:
    case 1: return true;
    case 2: out.push_back(BzrFromQuad(Pts[0], PtBlend(Pts[0], Pts[1], 0.5f), Pts[1])); return true;
    case 3: out.push_back(BzrFromQuad(Pts[0], Pts[1], Pts[2])); return true;
    case 4: out.push_back(BzrThroughPtsAtT(Pts[0], Pts[1], Pts[2], Pts[3], 1.0f / 3, 2.0f / 3)); return true;
    default: return false;
    }
}

} // namespace

// Least-squares cubic through its normal equations. Ta is indexed by point number here, unlike
// FitConstrainedBz, where entry 0 belongs to i1. The result's parameter is Ta - Ta[i1], not
// rescaled to 0..1, and only the coefficients are filled, not the control points. Four distinct
// parameters are needed, or the matrix is singular.
TCubicBezier TDataSmoother::FitFreeBzr(const TPoint2DArray& Pts, const Sarray& Ta, int32_t i1, int32_t i2)
{
    // The normal matrix is a Hankel one: entry (j, k) is the sum of s^(j + k), so seven sums fill it.
    double H[7] = {0, 0, 0, 0, 0, 0, 0};
    double rx[4] = {0, 0, 0, 0}, ry[4] = {0, 0, 0, 0};
    const double s0 = Ta[i1];
    // All summing paths share i. A wide path leaves it at i2 + 1, so the scalar loop at the end
    // finds nothing left and no point is counted twice.
    int32_t i = i1;
#if defined(CV_WIDE_FIT)
    if (i1 <= i2 && HasAvx()) {
        FitSumsAvx(Pts, Ta, i1, i2, s0, H, rx, ry);
        i = i2 + 1;
    } else
#endif
#if defined(__SSE2__)
    {
        // Two powers a lane: (s^k, s^(k+1)) times s, twice, is (s^(k+2), s^(k+3)) with each lane's
        // products those of the chain below (1 s = s exactly), so every sum gets the same terms in
        // the same order.
        __m128d h01 = _mm_setzero_pd(), h23 = h01, h45 = h01, h6 = h01;
        __m128d x01 = h01, x23 = h01, y01 = h01, y23 = h01;
        for (; i <= i2; ++i) {
            const double sd = double(Ta[i]) - s0;
            const __m128d s = _mm_set1_pd(sd), x = _mm_set1_pd(Pts[i].X), y = _mm_set1_pd(Pts[i].Y);
            const __m128d p01 = _mm_setr_pd(1.0, sd);
            const __m128d p23 = _mm_mul_pd(_mm_mul_pd(p01, s), s);
            const __m128d p45 = _mm_mul_pd(_mm_mul_pd(p23, s), s);
            const __m128d p67 = _mm_mul_pd(_mm_mul_pd(p45, s), s);
            h01 = _mm_add_pd(h01, p01);
            h23 = _mm_add_pd(h23, p23);
            h45 = _mm_add_pd(h45, p45);
            // Only the low lane, s^6, is added; s^7 in the high lane has no place in H.
            h6 = _mm_add_sd(h6, p67);
            x01 = _mm_add_pd(x01, _mm_mul_pd(x, p01));
            x23 = _mm_add_pd(x23, _mm_mul_pd(x, p23));
            y01 = _mm_add_pd(y01, _mm_mul_pd(y, p01));
            y23 = _mm_add_pd(y23, _mm_mul_pd(y, p23));
        }
        _mm_storeu_pd(H, h01);
        _mm_storeu_pd(H + 2, h23);
        _mm_storeu_pd(H + 4, h45);
        _mm_store_sd(H + 6, h6);
        _mm_storeu_pd(rx, x01);
        _mm_storeu_pd(rx + 2, x23);
        _mm_storeu_pd(ry, y01);
        _mm_storeu_pd(ry + 2, y23);
    }
#endif
    // Does the whole sum on builds without SSE2. The right-hand sides need only powers 0 to 3,
    // while the matrix needs them up to 3 + 3 = 6.
    for (; i <= i2; ++i) {
        const double s = double(Ta[i]) - s0;
        const double x = Pts[i].X, y = Pts[i].Y;
        double sp = 1;
#pragma GCC unroll 7
        for (int k = 0; k < 7; ++k) {
            H[k] += sp;
            if (k < 4) {
                rx[k] += x * sp;
                ry[k] += y * sp;
            }
            sp *= s;
        }
    }
    double M[4][4];
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k)
            M[j][k] = H[j + k];
    // The inverse replaces M in place and is then multiplied by both right-hand sides, so x and y
    // share one inversion.
    MatInvert4(M);
    double wx[4], wy[4];
    for (int r = 0; r < 4; ++r) {
        double sx = 0, sy = 0;
        for (int c = 0; c < 4; ++c) {
            sx += M[r][c] * rx[c];
            sy += M[r][c] * ry[c];
        }
        wx[r] = sx;
        wy[r] = sy;
    }
    TCubicBezier bz;
    // The solution is ordered from the constant up, while xc and yc start with the cubic term,
    // hence the reversal.
    bz.xc = {float(wx[3]), float(wx[2]), float(wx[1]), float(wx[0])};
    bz.yc = {float(wy[3]), float(wy[2]), float(wy[1]), float(wy[0])};
    return bz;
}

// Both end points are fixed and only the handle lengths alpha along G0 and beta along G1 are
// unknown, which leaves a 2 by 2 system solved by Cramer's rule. G1 must point from the last point
// back into the curve. Ta counts from 0 at i1.
TCubicBezier TDataSmoother::FitConstrainedBz(const TPoint2DArray& Pts, const Sarray& Ta, int32_t i1, int32_t i2,
                                     const TPointF& G0, const TPointF& G1)
{
    const TPointF P0 = Pts[i1], P3 = Pts[i2];
    float C00 = 0, C01 = 0, C11 = 0, X0 = 0, X1 = 0;
    for (int32_t k = 0; k <= i2 - i1; ++k) {
        const float t = std::clamp(Ta[k], 0.0f, 1.0f), u = 1 - t;
        const float B0 = u * u * u, B1 = 3 * t * u * u, B2 = 3 * t * t * u, B3 = t * t * t;
        const TPointF A1 = PtScale(G0, B1), A2 = PtScale(G1, B2);
        const TPointF& P = Pts[i1 + k];
        // What remains of the point after the curve with zero-length handles is taken away; there
        // the inner control points lie on P0 and P3. At t = 0.5 the weights are 0.125, 0.375,
        // 0.375, 0.125, so each end counts half.
        const TPointF R = {P.X - (P0.X * (B0 + B1) + P3.X * (B2 + B3)), P.Y - (P0.Y * (B0 + B1) + P3.Y * (B2 + B3))};
        C00 += A1.X * A1.X + A1.Y * A1.Y;
        C01 += A1.X * A2.X + A1.Y * A2.Y;
        C11 += A2.X * A2.X + A2.Y * A2.Y;
        X0 += A1.X * R.X + A1.Y * R.Y;
        X1 += A2.X * R.X + A2.Y * R.Y;
    }
    float det = C00 * C11 - C01 * C01;
    // With only two points, t is 0 and 1, B1 and B2 vanish and every sum is 0. The replacement is
    // then 0 too, the divisions give NaN, and the negated comparisons below catch it.
    if (IsZeroUlps(det))
        det = C00 * C11 * 1e-11f;
    float alpha = (X0 * C11 - X1 * C01) / det, beta = (C00 * X1 - C01 * X0) / det;
    // Short or non-finite handles (no usable system) fall back to a third of the chord.
    if (!(alpha >= 1e-6f) || !(beta >= 1e-6f) || !std::isfinite(alpha) || !std::isfinite(beta)) {
        // Both handles are replaced even if only one was unusable.
        alpha = beta = float(std::hypot(double(P3.X) - P0.X, double(P3.Y) - P0.Y) / 3);
    }
    TCubicBezier bz;
    bz.Pts[0] = P0;
    bz.Pts[1] = PtAdd(P0, PtScale(G0, alpha));
    bz.Pts[2] = PtAdd(P3, PtScale(G1, beta));
    bz.Pts[3] = P3;
    BzrCalcCoeffs(bz);
    return bz;
}

namespace {

// Alternates between fitting the handles and moving each inner parameter to the nearest place on
// the new curve, for at most ten rounds. Returns the largest squared distance, so callers must
// compare it with a squared tolerance.
float FitBzrWithTangents(const TPoint2DArray& Pts, int32_t I1, int32_t I2, const TPointF& G0, const TPointF& G1,
                         TCubicBezier& Bz)
{
    const int32_t cnt = I2 - I1;
    Sarray Ta(size_t(std::max(cnt, 0)) + 1, 0.0f);
    // Parameters start evenly spaced: five points give 0, 0.25, 0.5, 0.75, 1. The loop below
    // leaves the first and last at 0 and 1, where the curve meets its fixed end points.
    for (int32_t k = 0; k <= cnt; ++k)
        Ta[k] = cnt > 0 ? float(k) / float(cnt) : 0.0f;
    for (int iter = 0; iter < 10; ++iter) {
        Bz = TDataSmoother::FitConstrainedBz(Pts, Ta, I1, I2, G0, G1);
        float maxStep = 0;
        for (int32_t k = 1; k <= cnt - 1; ++k) {
            const float t = BzrNewtonNearestT(Bz, Pts[I1 + k], Ta[k]);
            maxStep = std::max(maxStep, std::fabs(t - Ta[k]));
            Ta[k] = t;
        }
        if (maxStep < 1e-14f)
            break;
    }
    // The parameters were last moved on this same Bz, so the error belongs to the curve being
    // returned.
    float e = 0;
    for (int32_t k = 0; k <= cnt; ++k)
        e = std::max(e, PtDistSqr(BzrEval(Bz, Ta[k]), Pts[I1 + k]));
    return e;
}

} // namespace

float TDataSmoother::FitBzr(const TPoint2DArray& Pts, const Sarray& /*La*/, int32_t I1, int32_t I2, TCubicBezier& Bz)
{
    // The end gradient is negated because FitConstrainedBz expects it to point back into the
    // curve.
    return FitBzrWithTangents(Pts, I1, I2, GetGradient(Pts, I1), PtScale(GetGradient(Pts, I2), -1), Bz);
}

float TDataSmoother::FitBzr(const TPoint2DArray& Pts, const Sarray& /*La*/, int32_t I1, int32_t I2, const TPointF& Gr1,
                            const TPointF& Gr2, TCubicBezier& Bz)
{
    // Callers give both gradients in the direction of travel; the length of -1 turns the second
    // one round. At unit length, alpha and beta are distances.
    return FitBzrWithTangents(Pts, I1, I2, PtSetLength(Gr1, 1), PtSetLength(Gr2, -1), Bz);
}

TCubicBezierArray TDataSmoother::FitBzrs(const TPoint2DArray& Pts, float Tol)
{
    TCubicBezierArray out;
    const int32_t n = int32_t(Pts.size());
    if (n == 0)
        return out;
    // Written as a negation so that NaN is raised to the minimum as well.
    if (!(Tol > kMinFitTol))
        Tol = kMinFitTol;
    const float tol2 = Tol * Tol;
    const Sarray L = BuildLarray(Pts), K = BuildKarray(Pts), A = BuildDeltaArray(BuildAngleArray(Pts));
    // A fit that raises is tried once more; a second failure counts as out of tolerance.
    auto fit = [&](int32_t i1, int32_t i2, TCubicBezier& bz) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                return FitBzr(Pts, L, i1, i2, bz);
            } catch (const std::exception&) {
            }
        }
        return std::numeric_limits<float>::max();
    };
    std::function<void(int32_t, int32_t)> Split = [&](int32_t i1, int32_t i2) {
        // Also ends the case of a single point, which gives no Bezier.
        if (i1 == i2)
            return;
        TCubicBezier bz, bz2;
        const float e = fit(i1, i2, bz);
        // A single interval cannot be split further: it is taken as fitted.
        if (tol2 > e || i2 - i1 == 1) {
            // Here the one interval missed the tolerance or its fit failed twice, so a straight
            // piece between its two points takes its place.
            if (!(tol2 > e))
                bz = BzrFromQuad(Pts[i1], PtBlend(Pts[i1], Pts[i2], 0.5f), Pts[i2]);
            out.push_back(bz);
            return;
        }
        // For a range of two or more intervals mid lies strictly inside, 3 and 8 giving 5, so
        // halving always shortens the range and the recursion ends.
        const int32_t mid = (i1 + i2) / 2;
        int32_t m = GetIntervalMax(K, i1 + 4, i2 - 4);
        if (m > i2)
            m = mid;
        // One break at the largest K away from the ends is tried before recursing. The right side
        // is fitted only if the left one passes, and bz may be overwritten because the whole-range
        // fit was already rejected.
        if (tol2 > fit(i1, m, bz) && tol2 > fit(m, i2, bz2)) {
            out.push_back(bz);
            out.push_back(bz2);
            return;
        }
        m = GetIntervalMax(K, i1, i2);
        // From the peak of K over the whole range, the search goes out to a minimum on each side
        // and on to a zero of A, which isolates the stretch around the peak. Ranges are split from
        // left to right, so out stays in curve order.
        const int32_t l = GetLeftZero(A, i1, GetLeftMin(K, i1, i2, m));
        const int32_t r = GetRightZero(A, GetRightMin(K, i1, i2, m), i2);
        SplitRangeAt(i1, i2, mid, l, r, Split);
    };
    Split(0, n - 1);
    return out;
}

TCubicBezierArray TDataSmoother::SmoothBzrInterpolate(const TPoint2DArray& Pts, float Smoothness, float Acuracy, float Lamda)
{
    TCubicBezierArray out;
    if (SmallInput(Pts, out))
        return out;
    const int32_t n = int32_t(Pts.size());
    TSplinePtArray S = KnotsFromPts(Pts);
    TIntArray marks(size_t(n), 0);
    marks[0] = marks[n - 1] = 1;
    SimplifyPtsDP(double(Acuracy) * Acuracy, Pts, marks, 0, n - 1);
    const float smooth2 = float(double(Smoothness) * Smoothness);
    // Points marked by the simplification, and both ends, get weight 1 and the others Smoothness
    // squared. With Smoothness 3 an unmarked point has 9 and can move further than a marked one.
    for (int32_t i = 0; i < n; ++i)
        S[i].Sig = marks[i] ? 1.0 : double(smooth2);
    CalcSmoothSpline(S, Lamda);
    MoveToKnotValues(S);
    return InterpolateMoved(S);
}

TCubicBezierArray TDataSmoother::SmoothBzrInterpolateApproxSharp(const TPoint2DArray& Pts, float Accuracy)
{
    TCubicBezierArray out;
    if (SmallInput(Pts, out))
        return out;
    TSplinePtArray S = KnotsFromPts(Pts);
    // Inner points share the squared accuracy as weight, 0.5 giving 0.25, while the zero weights
    // below hold both ends in place.
    const float acc2 = float(double(Accuracy) * Accuracy);
    for (TSplinePt& k : S)
        k.Sig = acc2;
    S.front().Sig = 0;
    S.back().Sig = 0;
    CalcSmoothSpline(S, 0.5f);
    MoveToKnotValues(S);
    return InterpolateMoved(S);
}

TCubicBezierArray TDataSmoother::SmoothBzrInterpolateWithinTol(const TPoint2DArray& Pts, float Accuracy, int32_t FixedNo)
{
    TCubicBezierArray out;
    if (SmallInput(Pts, out))
        return out;
    const int32_t n = int32_t(Pts.size());
    TSplinePtArray S = KnotsFromPts(Pts);
    // Inner knots start almost free, and the passes below tighten them only where the curve strays
    // too far. The FixedNo knots at each end have weight 0 and keep it, since weights are only
    // ever multiplied.
    for (TSplinePt& k : S)
        k.Sig = 1000000;
    S[0].Sig = 0;
    S[n - 1].Sig = 0;
    for (int32_t i = 0; i < FixedNo && i < n; ++i) {
        S[i].Sig = 0;
        S[n - 1 - i].Sig = 0;
    }
    Sarray E(size_t(n), 0.0f);
    for (int pass = 0; pass < 51; ++pass) {
        // MoveToKnotValues overwrote the points in the previous pass, so each pass starts again
        // from Pts; only the weights carry over.
        for (int32_t i = 0; i < n; ++i) {
            S[i].x = Pts[i].X;
            S[i].y = Pts[i].Y;
            ClearCoeffs(S[i]);
            S[i].t = i == 0 ? 0 : S[i - 1].t + ChordLen(Pts[i - 1].X, Pts[i - 1].Y, Pts[i].X, Pts[i].Y);
        }
        CalcSmoothSpline(S, 0.5f);
        MoveToKnotValues(S);
        float emax = 0;
        for (int32_t k = 1; k <= n - 2; ++k) {
            E[k] = float(ChordLen(S[k].x, S[k].y, Pts[k].X, Pts[k].Y));
            emax = std::max(emax, E[k]);
        }
        // A negative accuracy counts as 0: with nothing moved there is no weight left to lower.
        if (emax <= std::max(Accuracy, 0.0f))
            break;
        for (int32_t k = 1; k <= n - 1; ++k) {
            // The worst point has f = 0.5 and keeps a quarter of its weight; one with half that
            // error has f = 0.75 and keeps 0.5625; an unmoved one keeps all. The last knot's error
            // stays 0, so its weight is unchanged.
            const float f = 1 - 0.5f * E[k] / emax;
            S[k].Sig = float(S[k].Sig) * (f * f);
        }
    }
    // If no pass met the accuracy, the positions of the last pass are used.
    return InterpolateMoved(S);
}

TCubicBezierArray TDataSmoother::SplineToBzrs(TSplinePtArray& Spline)
{
    // Too few knots give an empty result and leave Spline untouched.
    if (Spline.size() < 3)
        return {};
    for (size_t i = 0; i < Spline.size(); ++i) {
        TSplinePt& k = Spline[i];
        k.t = i == 0 ? 0 : Spline[i - 1].t + ChordLen(Spline[i - 1].x, Spline[i - 1].y, k.x, k.y);
        // The knots' own x and y are the input; t, weights and coefficients from an earlier solve
        // are replaced. Only the first knot gets a nonzero weight, so the others hold the curve on
        // their points.
        k.Sig = i == 0 ? 1 : 0;
        ClearCoeffs(k);
    }
    CalcSmoothSpline(Spline, 1);
    return PiecesToBzrs(Spline);
}
