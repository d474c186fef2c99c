/*
 * Keeps an ordered run of contour points and the parametric cubic spline laid over it, one knot
 * per point, with a piece's coefficients stored at its starting knot. Raw points pass through the
 * knot setup into the smoothing solver; the solved pieces are read back as knot positions, from
 * which the raw points can be refreshed. Curvatures, tangents and Bezier pieces come from the
 * coefficients, so a spline has to be built before they are asked for. Chord ratios, recursive
 * smoothing and differencing work on plain float arrays, and corner fitting extends the curve from
 * both sides until the extensions cross.
 */
#include "tracing/RealContourClass.h"

#include "foundation/base/FloatMath.h"
#include "platform/Exceptions.h"
#include "weld/qrseg/QRSegClass.h"
#include <algorithm>
#include <cmath>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr const char* kRealContourClassUnit = "RealContourClass";

// u is the offset from the knot in units of t, not a 0..1 fraction: between knots at t = 3 and t =
// 5 it runs over 0..2. The sum is formed in double and rounded to float once.
TPointF CubicAt(const TSplinePt& p, double u)
{
    return {float(((p.ax * u + p.bx) * u + p.cx) * u + p.dx), float(((p.ay * u + p.by) * u + p.cy) * u + p.dy)};
}
} // namespace

TRealFragment::TRealFragment(uint16_t aColor, bool aIsClosed, TPoint2DArray aPts)
    : FClosed(aIsClosed), FColor(aColor), FRawPts(std::move(aPts))
{
}

// The spline is copied along with the raw points, since GetPts answers from it while it exists.
std::unique_ptr<TRealFragment> TRealFragment::Clone() const
{
    auto c = std::make_unique<TRealFragment>(FColor, FClosed, FRawPts);
    c->FSpline = FSpline;
    return c;
}

// RF's first point is dropped as the repeat of this fragment's last, which is not checked: 4
// points and 3 points give 6. The old knots no longer match the points, so the spline goes even
// when RF adds nothing.
void TRealFragment::Append(const TRealFragment& RF)
{
    if (RF.FRawPts.size() > 1)
        FRawPts.insert(FRawPts.end(), RF.FRawPts.begin() + 1, RF.FRawPts.end());
    FSpline.clear();
}

// Smoothed knot positions win while a spline exists. Otherwise the raw point is read, and there
// the index must be in range.
TPointF TRealFragment::GetPts(int32_t index) const
{
    if (!FSpline.empty() && index >= 0 && index < int32_t(FSpline.size()))
        return {float(FSpline[size_t(index)].x), float(FSpline[size_t(index)].y)};
    return FRawPts[size_t(index)];
}

// Inline (private, used in this file only): asked per point.
inline TCubicBezier TRealFragment::GetBzrCoeffs(int32_t index) const
{
    // The assertion's call only where it fails.
    if (!(index >= 0 && index < GetCount() - 1 && index < int32_t(FSpline.size()) - 1))
        CV_ASSERT(false, kRealContourClassUnit);
    const TSplinePt& p = FSpline[size_t(index)];
    const double h = FSpline[size_t(index) + 1].t - p.t;
    TCubicBezier b;
    // With u = h * t the cubic in the knot offset u becomes one in t over 0..1, so each
    // coefficient takes its power of h: ax = 0.5 with h = 2 gives A = 4. SetPieceFromBzr divides
    // by the same powers.
    b.xc = {float(p.ax * h * h * h), float(p.bx * h * h), float(p.cx * h), float(p.dx)};
    b.yc = {float(p.ay * h * h * h), float(p.by * h * h), float(p.cy * h), float(p.dy)};
    return b;
}

TCubicBezier TRealFragment::GetBzr(int32_t index) const
{
    TCubicBezier b = GetBzrCoeffs(index);
    BzrCalcPts(b);
    return b;
}

// n points have n - 1 pieces, so the last point has none of its own and is read at t = 1 of the
// piece before it. Without a spline or with a single point the curvature is 0; a negative index
// fails the assertion in GetBzrCoeffs.
float TRealFragment::EvalQBzr(int32_t index) const
{
    const int32_t n = GetCount();
    if (FSpline.empty() || n < 2)
        return 0;
    // The curvature reads the coefficients only.
    if (index >= n - 1)
        return BzrCurvature(GetBzrCoeffs(n - 2), 1.0f);
    return BzrCurvature(GetBzrCoeffs(index), 0.0f);
}

TPointF TRealFragment::EvalGr(int32_t index) const
{
    const int32_t n = GetCount();
    // A zero vector stands for "no direction" here, so a caller that scales the tangent has to
    // expect it.
    if (FSpline.empty() || n < 2)
        return {0, 0};
    if (index >= n - 2)
        return BzrEndTangent(GetBzr(n - 2));
    return BzrStartTangent(GetBzr(index));
}

// Running length along the points, so the path between points a and b is L[b] - L[a] without
// another walk: (0,0), (3,4), (3,10) give 0, 5, 11.
Sarray TRealFragment::BuildLengthArray() const
{
    Sarray L(FRawPts.size(), 0.0f);
    for (size_t i = 1; i < FRawPts.size(); ++i)
        L[i] = L[i - 1] + std::sqrt(PtDistSqr(FRawPts[i - 1], FRawPts[i]));
    return L;
}

// Measures the whole fragment on each call; with several windows over the same points, build the
// lengths once and pass them in.
Sarray TRealFragment::BuildChordRatios(int32_t J1, int32_t J2, float MaxVal) const
{
    return BuildChordRatios(J1, J2, MaxVal, BuildLengthArray());
}

Sarray TRealFragment::BuildChordRatios(int32_t J1, int32_t J2, float MaxVal, const Sarray& L) const
{
    Sarray cra;
    BuildChordRatiosInto(cra, J1, J2, MaxVal, L);
    return cra;
}

// Compares path length with straight distance over windows of J1 and J2 points to each side. A
// straight run gives 0 and a bend more: a right angle with arms of length 1 and both windows 1 has
// ratio 2 / 1.414, so (1.414 + 1.414 - 2) / 2 = 0.414. L must hold a length for each current
// point.
void TRealFragment::BuildChordRatiosInto(Sarray& cra, int32_t J1, int32_t J2, float MaxVal, const Sarray& L) const
{
    const int32_t n = GetCount();
    auto ratio = [&](int32_t i, int32_t J, float cap) {
        // Near an end the window is cut off, not shifted: point 0 with J = 3 spans points 0 to 3.
        const int32_t a = std::max(0, i - J), b = std::min(n - 1, i + J);
        const float d2 = PtDistSqr(FRawPts[size_t(a)], FRawPts[size_t(b)]);
        // A chord of no length, as when the window's two ends coincide, counts as straight (1) and
        // avoids the division by zero.
        float r = IsZeroUlps(d2) ? 1.0f : float((double(L[size_t(b)]) - L[size_t(a)]) / std::sqrt(double(d2)));
        return std::min(r, cap);
    };
    cra.resize(size_t(n));
    auto at = [&](int32_t i) {
        const float r1 = ratio(i, J1, 2.0f);
        // Without a second window the first counts twice, so that the same - 2 and halving apply:
        // r1 = 1.5 gives 0.5.
        const float sum = J2 <= 0 ? 2 * r1 : r1 + ratio(i, J2, MaxVal);
        cra[size_t(i)] = (sum - 2) * 0.5f;
    };
    int32_t i = 0;
#if defined(__SSE2__)
    // Where neither window meets an end, two points at a time: each lane does ratio's operations
    // in its order; a pair with a chord of (nearly) no length goes the scalar road.
    if (J1 > 0 && J2 > 0) {
        // The points before J are done singly, because the pair loop reads point i - J without
        // clamping.
        const int32_t J = std::max(J1, J2);
        for (; i < J && i < n; ++i)
            at(i);
        const TPointF* P = FRawPts.data();
        const float* Lp = L.data();
        auto pair = [&](int32_t i, int32_t Jw, float cap, __m128& r) {
            // Points i - Jw, i + 1 - Jw (and i + Jw, i + 1 + Jw) lie next to each other: x, y, x, y.
            const __m128 a = _mm_loadu_ps(&P[i - Jw].X), b = _mm_loadu_ps(&P[i + Jw].X);
            const __m128d d0 = _mm_sub_pd(_mm_cvtps_pd(b), _mm_cvtps_pd(a));
            const __m128d d1 = _mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(b, b)), _mm_cvtps_pd(_mm_movehl_ps(a, a)));
            const __m128d q0 = _mm_mul_pd(d0, d0), q1 = _mm_mul_pd(d1, d1);
            // dx * dx + dy * dy of each point, rounded to float as PtDistSqr does.
            const __m128 d2 = _mm_cvtpd_ps(_mm_add_pd(_mm_unpacklo_pd(q0, q1), _mm_unpackhi_pd(q0, q1)));
            // IsZeroUlps: the bits without the sign below 3.
            const __m128i mag = _mm_and_si128(_mm_castps_si128(d2), _mm_set1_epi32(0x7FFFFFFF));
            // Only the two low lanes hold points. The upper two are zero after the conversion and
            // would pass the test each time, hence the mask.
            if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(mag, _mm_set1_epi32(3)))) & 3)
                return false;
            // Loads exactly two floats as one eight-byte value; a full four-float load could run
            // past the end of L.
            auto two = [](const float* f) { return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(f))); };
            const __m128d len = _mm_sub_pd(_mm_cvtps_pd(two(Lp + i + Jw)), _mm_cvtps_pd(two(Lp + i - Jw)));
            const __m128 q = _mm_cvtpd_ps(_mm_div_pd(len, _mm_sqrt_pd(_mm_cvtps_pd(d2))));
            // std::min(q, cap): cap only where cap < q.
            r = _mm_min_ps(_mm_set1_ps(cap), q);
            return true;
        };
        // The pair's second point needs i + 1 + J within the array: with n = 20 and J = 4 the last
        // possible pair is 14 and 15, which reads up to point 19.
        for (; i + 1 < n - J; i += 2) {
            __m128 r1, r2;
            // One failing lane or window sends both points the scalar way, as r1 or r2 is then not
            // set.
            if (!pair(i, J1, 2.0f, r1) || !pair(i, J2, MaxVal, r2)) {
                at(i);
                at(i + 1);
                continue;
            }
            const __m128 c = _mm_mul_ps(_mm_sub_ps(_mm_add_ps(r1, r2), _mm_set1_ps(2.0f)), _mm_set1_ps(0.5f));
            alignas(16) float out[4];
            _mm_store_ps(out, c);
            cra[size_t(i)] = out[0];
            cra[size_t(i) + 1] = out[1];
        }
    }
#endif
    // Takes the tail left by the pair loop, or the whole array when a window is not positive or
    // SSE2 is absent.
    for (; i < n; ++i)
        at(i);
}

// Turns the ratios in place into a running sum of their clamped powers plus a fixed step. With Pwr
// 0.5, limits 0 and 1 and FixedVal 0.1, the values 0 and 0.25 become 0.1 and 0.7. The sum is kept
// in double, so the rounding of a stored float does not carry into later ones.
void TRealFragment::AddupChordRatios(Sarray& cra, float MinVal, float MaxVal, float FixedVal, float Pwr)
{
    double run = 0;
    size_t i = 0;
#if defined(__SSE2__)
    if (Pwr == 0.5f) {
        // PowHalfOfSingle two at a time: its test of the root in each lane (the same operations in
        // the same order); a zero gives +0 as pow does, any other lane its own call.
        const __m128d split = _mm_set1_pd(134217729.0), two = _mm_set1_pd(2.0), nine = _mm_set1_pd(0.9);
        const __m128d ulp = _mm_set1_pd(0x1p-52), fmax = _mm_set1_pd(double(std::numeric_limits<float>::max()));
        const __m128d expo = _mm_castsi128_pd(_mm_set1_epi64x(0x7ff0000000000000ll));
        const __m128d mag = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffll));
        for (; i + 2 <= cra.size(); i += 2) {
            // Float rounding can leave a straight stretch slightly below 0, and the root of a
            // negative number would turn the rest of the sum into NaN.
            const float b0 = std::max(cra[i], 0.0f), b1 = std::max(cra[i + 1], 0.0f);
            const __m128d d = _mm_cvtps_pd(_mm_setr_ps(b0, b1, 0, 0));
            const __m128d r = _mm_sqrt_pd(d);
            const __m128d c = _mm_mul_pd(r, split);
            // The factor is 2^27 + 1, which splits r into two halves short enough for their
            // products to be exact in double. That makes e the true remainder d - r * r, which a
            // plain r * r would round away.
            const __m128d hi = _mm_sub_pd(c, _mm_sub_pd(c, r)), lo = _mm_sub_pd(r, hi);
            const __m128d e = _mm_sub_pd(_mm_sub_pd(_mm_sub_pd(d, _mm_mul_pd(hi, hi)), _mm_mul_pd(_mm_mul_pd(two, hi), lo)),
                                         _mm_mul_pd(lo, lo));
            // Keeping only the exponent bits gives the power of two at or below r, so unit is the
            // spacing of doubles there: for r = 3 it is 2 * 2^-52.
            const __m128d unit = _mm_mul_pd(_mm_and_pd(r, expo), ulp);
            // The root is off by about e / (2 r), so a lane passes when that error is under 0.45
            // of a unit. Closer to half a unit the rounding is a near tie and PowHalfOfSingle
            // decides. Zero fails the first comparison and is handled below.
            const __m128d ok = _mm_and_pd(_mm_and_pd(_mm_cmpgt_pd(d, _mm_setzero_pd()), _mm_cmple_pd(d, fmax)),
                                          _mm_cmplt_pd(_mm_and_pd(e, mag), _mm_mul_pd(_mm_mul_pd(nine, r), unit)));
            const int okBits = _mm_movemask_pd(ok);
            double roots[2];
            _mm_storeu_pd(roots, r);
            const float b[2] = {b0, b1};
            for (int k = 0; k < 2; ++k) {
                const double p = (okBits >> k) & 1 ? roots[k] : b[k] == 0 ? 0.0 : PowHalfOfSingle(b[k]);
                // The additions stay one at a time and in order, since each stored value is the
                // sum up to its own point.
                run += ClampD(p, MinVal, MaxVal) + FixedVal;
                cra[i + size_t(k)] = float(run);
            }
        }
    }
#endif
    for (; i < cra.size(); ++i) {
        float& v = cra[i];
        const float b = std::max(v, 0.0f);
        const double p = Pwr == 0.5f ? PowHalfOfSingle(b) : std::pow(double(b), double(Pwr));
        run += ClampD(p, MinVal, MaxVal) + FixedVal;
        v = float(run);
    }
}

Sarray TRealFragment::BuildQArray() const
{
    Sarray q;
    BuildQArrayInto(q);
    return q;
}

// One curvature per point: each piece's start gives one, and the last point is read at the end of
// the last piece. Passing the same q again reuses its storage.
void TRealFragment::BuildQArrayInto(Sarray& q) const
{
    const int32_t n = GetCount();
    q.resize(size_t(n));
    int32_t i = 0;
    if (n >= 2 && int32_t(FSpline.size()) >= n) {
        // EvalQBzr of every piece's start without its checks: the curvature at 0 reads the pieces'
        // A, B and C (GetBzrCoeffs's expressions), never D.
        TCubicBezier b;
#if defined(__SSE2__)
        // Two pieces at a time, each lane with the operations above and BzrCurvature's at t = 0 in
        // their order (float roundings where they round); PowerS15's test per lane, a lane that
        // fails it taking PowerS15 itself.
        const TSplinePt* S = FSpline.data();
        auto two = [](double a, double b) { return _mm_setr_pd(a, b); };
        const __m128d zero = _mm_setzero_pd(), twoD = _mm_set1_pd(2.0), sixD = _mm_set1_pd(6.0);
        const __m128d floor = _mm_set1_pd(1e-6), minD = _mm_set1_pd(double(std::numeric_limits<float>::min()));
        const __m128 threeF = _mm_set1_ps(3.0f), minF = _mm_set1_ps(std::numeric_limits<float>::min());
        const __m128 maxF = _mm_set1_ps(std::numeric_limits<float>::max());
        // A pair of pieces needs three knots, so i + 2 may reach at most the last one, n - 1.
        for (; i + 1 < n - 1; i += 2) {
            const TSplinePt &p0 = S[i], &p1 = S[i + 1], &p2 = S[i + 2];
            const __m128d h = _mm_sub_pd(two(p1.t, p2.t), two(p0.t, p1.t));
            // The pieces' A, B and C as floats (lanes 0 and 1), then as doubles.
            const __m128 Ax = _mm_cvtpd_ps(_mm_mul_pd(_mm_mul_pd(_mm_mul_pd(two(p0.ax, p1.ax), h), h), h));
            const __m128 Ay = _mm_cvtpd_ps(_mm_mul_pd(_mm_mul_pd(_mm_mul_pd(two(p0.ay, p1.ay), h), h), h));
            const __m128d Bx = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_mul_pd(_mm_mul_pd(two(p0.bx, p1.bx), h), h)));
            const __m128d By = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_mul_pd(_mm_mul_pd(two(p0.by, p1.by), h), h)));
            const __m128d Cx = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_mul_pd(two(p0.cx, p1.cx), h)));
            const __m128d Cy = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_mul_pd(two(p0.cy, p1.cy), h)));
            // BzrEvalGrad at 0: float(3 A t2 + 2 B t + C), 3 A in float.
            auto grad = [&](__m128 A, __m128d B, __m128d C) {
                // The products with zero are kept on purpose: an infinite coefficient makes them
                // NaN, and adding a signed zero can change the sign of a zero result, so dropping
                // them could alter the outcome.
                const __m128d a3 = _mm_mul_pd(_mm_cvtps_pd(_mm_mul_ps(threeF, A)), zero);
                return _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(_mm_add_pd(a3, _mm_mul_pd(_mm_mul_pd(twoD, B), zero)), C)));
            };
            const __m128d vx = grad(Ax, Bx, Cx), vy = grad(Ay, By, Cy);
            const __m128d ax = _mm_add_pd(_mm_mul_pd(_mm_mul_pd(sixD, _mm_cvtps_pd(Ax)), zero), _mm_mul_pd(twoD, Bx));
            const __m128d ay = _mm_add_pd(_mm_mul_pd(_mm_mul_pd(sixD, _mm_cvtps_pd(Ay)), zero), _mm_mul_pd(twoD, By));
            const __m128 sF = _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(vx, vx), _mm_mul_pd(vy, vy)));
            // PowerS15: d sqrt(d) where its test passes.
            const __m128d d = _mm_cvtps_pd(sF);
            const __m128d r = _mm_mul_pd(d, _mm_sqrt_pd(d));
            // A double has 29 more fraction bits than a float, and these are the ones lost in
            // rounding. The shuffle brings both lanes' low halves next to each other for the
            // 32-bit comparisons.
            const __m128i low = _mm_shuffle_epi32(_mm_and_si128(_mm_castpd_si128(r), _mm_set1_epi64x(0x1FFFFFFF)),
                                                  _MM_SHUFFLE(3, 3, 2, 0));
            // 0x10000000 is exactly half of the lost range, so off tells how far r lies from a tie
            // between two floats. More than 0x10000 away, a last-bit error in r cannot change the
            // float it rounds to; nearer than that the lane takes PowerS15.
            const __m128i off = _mm_sub_epi32(low, _mm_set1_epi32(0x10000000));
            const __m128i far = _mm_or_si128(_mm_cmpgt_epi32(off, _mm_set1_epi32(0x10000)),
                                             _mm_cmplt_epi32(off, _mm_set1_epi32(-0x10000)));
            // Outside the normal float range the 29-bit reasoning does not hold, so such values
            // fail the test too.
            const int inRange = _mm_movemask_ps(_mm_and_ps(_mm_cmpgt_ps(sF, minF), _mm_cmplt_ps(sF, maxF)));
            const int ok = inRange & _mm_movemask_ps(_mm_castsi128_ps(far)) & _mm_movemask_pd(_mm_cmpge_pd(r, minD));
            __m128d pw;
            if ((ok & 3) == 3)
                pw = _mm_cvtps_pd(_mm_cvtpd_ps(r));
            else {
                alignas(16) float sv[4];
                _mm_store_ps(sv, sF);
                alignas(16) double rv[2];
                _mm_store_pd(rv, r);
                pw = two(ok & 1 ? double(float(rv[0])) : double(PowerS15(sv[0])),
                         ok & 2 ? double(float(rv[1])) : double(PowerS15(sv[1])));
            }
            // if (h < 1e-6) h = 1e-6 (a NaN stays).
            const __m128d low6 = _mm_cmplt_pd(pw, floor);
            // Where the curve stands still (vx = vy = 0) the divisor would be 0; the floor makes
            // the quotient 0 / 1e-6 = 0.
            pw = _mm_or_pd(_mm_and_pd(low6, floor), _mm_andnot_pd(low6, pw));
            // Signed curvature (x'y'' - x''y') / speed^3; the sign tells which way the curve
            // turns, which FitCorner relies on.
            const __m128d k = _mm_div_pd(_mm_sub_pd(_mm_mul_pd(vx, ay), _mm_mul_pd(ax, vy)), pw);
            alignas(16) float out[4];
            _mm_store_ps(out, _mm_cvtpd_ps(k));
            q[size_t(i)] = out[0];
            q[size_t(i) + 1] = out[1];
        }
#endif
        for (; i < n - 1; ++i) {
            const TSplinePt& p = FSpline[size_t(i)];
            const double h = FSpline[size_t(i) + 1].t - p.t;
            b.xc.A = float(p.ax * h * h * h);
            b.xc.B = float(p.bx * h * h);
            b.xc.C = float(p.cx * h);
            b.yc.A = float(p.ay * h * h * h);
            b.yc.B = float(p.by * h * h);
            b.yc.C = float(p.cy * h);
            q[size_t(i)] = BzrCurvature(b, 0.0f);
        }
    }
    // Normally just the last point is left here. Without a spline it is the whole array, which
    // EvalQBzr fills with 0.
    for (; i < n; ++i)
        q[size_t(i)] = EvalQBzr(i);
}

namespace {
// Weights of a third-order recursive filter: B scales the input, and b1 to b3, each divided by b0,
// scale the last three outputs, nearest first.
struct TYvvCoeffs {
    double b0, b1, b2, b3, B;
};
// Filter weights approximating a Gaussian of width Sig, at a cost per value that does not grow
// with Sig.
TYvvCoeffs YvvCoeffs(float Sig)
{
    // Widths below 0.5, zero included, are filtered as 0.5, so a call with Sig = 0 still smooths.
    const double s = std::max(double(Sig), 0.5);
    // The square root is used only for s from 0.5 to below 2.5, where its argument stays above
    // 0.32; from about 3.72 on it would be negative.
    const double q = s >= 2.5 ? 0.98711 * s - 0.96330 : 3.97156 - 4.14554 * std::sqrt(1 - 0.26891 * s);
    TYvvCoeffs c;
    c.b0 = 1.57825 + 2.44413 * q + 1.4281 * q * q + 0.422205 * q * q * q;
    c.b1 = 2.44413 * q + 2.85619 * q * q + 1.26661 * q * q * q;
    c.b2 = -(1.4281 * q * q + 1.26661 * q * q * q);
    c.b3 = 0.422205 * q * q * q;
    // Input gain and feedback weights add up to 1, so a constant signal keeps its level.
    c.B = 1 - (c.b1 + c.b2 + c.b3) / c.b0;
    return c;
}

// Runs the filter forwards and then backwards over its own output, so the lag of the first pass is
// undone by the second. The history w1 to w3 stays in double while the array holds rounded floats.
void YvvPasses(Sarray& v, float Sig, bool extended)
{
    const int64_t n = int64_t(v.size());
    if (n == 0)
        return;
    const TYvvCoeffs c = YvvCoeffs(Sig);
    // The history before the first value is either that value repeated or zeros.
    double w1 = extended ? v[0] : 0, w2 = w1, w3 = w1;
    for (int64_t i = 0; i < n; ++i) {
        const double w = c.B * v[size_t(i)] + (c.b1 * w1 + c.b2 * w2 + c.b3 * w3) / c.b0;
        v[size_t(i)] = float(w);
        w3 = w2, w2 = w1, w1 = w;
    }
    // Read after the forward pass, so the backward history starts from the already filtered last
    // value.
    w1 = extended ? v[size_t(n - 1)] : 0, w2 = w1, w3 = w1;
    for (int64_t i = n - 1; i >= 0; --i) {
        const double w = c.B * v[size_t(i)] + (c.b1 * w1 + c.b2 * w2 + c.b3 * w3) / c.b0;
        v[size_t(i)] = float(w);
        w3 = w2, w2 = w1, w1 = w;
    }
}
} // namespace

// Values beyond both ends count as 0, so even a constant array sags towards its ends.
void TRealFragment::SmoothSArray(Sarray& values, float Sig) { YvvPasses(values, Sig, false); }

// Each end is taken to continue at its own level, so a constant array stays constant up to
// rounding.
void TRealFragment::SmoothSArrayExtended(Sarray& values, float Sig) { YvvPasses(values, Sig, true); }

// Goes from the back so that values[i - 1] is still the original when it is subtracted: 2, 5, 9
// becomes 0, 3, 4. The first value has no predecessor and is set to 0.
void TRealFragment::SubtractSArray(Sarray& values)
{
    for (size_t i = values.size(); i-- > 1;)
        values[i] -= values[i - 1];
    if (!values.empty())
        values[0] = 0;
}

// An inner knot is the end of one piece and the start of the next; the mean of both evaluations
// settles small differences between them. The range is clipped to the inner knots, so the end
// positions stay, and only x and y change, not the coefficients.
void TRealFragment::ReadBackPoints(int32_t first, int32_t last)
{
    const int32_t end = std::min(last + 1, int32_t(FSpline.size()) - 1);
    for (int32_t i = std::max(first, 1); i < end; ++i) {
        const TSplinePt& prev = FSpline[size_t(i) - 1];
        const double h = FSpline[size_t(i)].t - prev.t;
        const TPointF e = CubicAt(prev, h);
        TSplinePt& p = FSpline[size_t(i)];
        p.x = (double(e.X) + p.dx) / 2;
        p.y = (double(e.Y) + p.dy) / 2;
    }
}

// Smooths the knots only; the raw points keep their old positions until UpdateRawPts copies the
// result over.
void TRealFragment::BuildSpline(float aSmoothness)
{
    BuildSplinePieces(aSmoothness);
    if (FRawPts.size() >= 2)
        ReadBackPoints(1, GetCount() - 2);
}

void TRealFragment::BuildSplinePieces(float aSmoothness)
{
    SetSplineKnots(aSmoothness, true);
    // A single point has no piece to solve; SetSplineKnots has already zeroed its coefficients.
    if (FRawPts.size() >= 2)
        TDataSmoother::CalcSmoothSpline(FSpline, aSmoothness != 0 ? 0.5f : 1.0f);
}


// With chordParams false the knots' t is left as it stands, so the caller has to provide ascending
// values before solving.
void TRealFragment::SetSplineKnots(float aSmoothness, bool chordParams)
{
    // The spline's storage is reused; the solver writes every coefficient of the pieces, the last
    // knot's (no piece) are cleared.
    const size_t n = FRawPts.size();
    FSpline.resize(n);
    TSplinePtArray& S = FSpline;
    const double sig = double(aSmoothness) * aSmoothness;
    if (chordParams) {
        // Chord parameters: each the one before plus the root of the step's length.
        double t = 0;
        for (size_t i = 0; i < n; ++i) {
            // PtDistSqr is a squared length, hence two roots: a step of length 4 gives 16, then 4,
            // and t grows by 2. Long steps thus get less than their proportional share of the
            // parameter.
            if (i > 0)
                t = t + std::sqrt(std::sqrt(double(PtDistSqr(FRawPts[i - 1], FRawPts[i]))));
            S[i].t = t;
            S[i].x = FRawPts[i].X;
            S[i].y = FRawPts[i].Y;
            S[i].Sig = sig;
        }
    } else
        for (size_t i = 0; i < n; ++i) {
            S[i].x = FRawPts[i].X;
            S[i].y = FRawPts[i].Y;
            S[i].Sig = sig;
        }
    if (n > 0) {
        S.front().Sig = 0;
        S.back().Sig = 0;
        for (size_t i = n < 2 ? 0 : n - 1; i < n; ++i) {
            TSplinePt& k = S[i];
            k.ax = k.bx = k.cx = k.dx = k.ay = k.by = k.cy = k.dy = 0;
        }
    }
}

// Solves again from the raw points with t set to the point number, keeping each knot's Sig from
// the earlier setup. It therefore needs a spline of matching size and does nothing without one.
void TRealFragment::UpdateSplineT()
{
    if (FSpline.size() != FRawPts.size() || FSpline.size() < 2)
        return;
    for (size_t i = 0; i < FSpline.size(); ++i) {
        FSpline[i].t = double(i);
        FSpline[i].x = FRawPts[i].X;
        FSpline[i].y = FRawPts[i].Y;
    }
    TDataSmoother::CalcSmoothSpline(FSpline, 0.5f);
    ReadBackPoints(1, GetCount() - 2);
}

// Replaces the inner raw points by their smoothed positions, with knots one unit of t apart
// whatever the point spacing. The two end points stay where they are.
void TRealFragment::SmoothRawPts(float aSmoothness)
{
    const size_t n = FRawPts.size();
    const double sig = double(aSmoothness) * aSmoothness;
    // Knots past the old size are appended whole (resize would clear each before it is set).
    const size_t kept = std::min(FSpline.size(), n);
    FSpline.resize(kept);
    FSpline.reserve(n);
    for (size_t i = 0; i < kept; ++i) {
        TSplinePt& k = FSpline[i];
        k.t = double(i);
        k.x = FRawPts[i].X;
        k.y = FRawPts[i].Y;
        k.Sig = sig;
    }
    for (size_t i = kept; i < n; ++i)
        FSpline.push_back(TSplinePt{.t = double(i), .Sig = sig, .x = FRawPts[i].X, .y = FRawPts[i].Y});
    if (n == 0)
        return;
    FSpline.front().Sig = 0;
    FSpline.back().Sig = 0;
    TSplinePt& last = FSpline.back();
    last.ax = last.bx = last.cx = last.dx = last.ay = last.by = last.cy = last.dy = 0;
    if (n < 2)
        return;
    // The solve reads its knots only, so the values it reads back go straight into FRawPts.
    if (TDataSmoother::CalcSmoothSplineUnitKnots(FSpline, 0.5f, FRawPts.data()))
        return;
    // ReadBackPoints(1, n - 2), then each value as float into FRawPts (UpdateRawPts).
    for (size_t i = 1; i + 1 < n; ++i) {
        const TSplinePt& prev = FSpline[i - 1];
        const TSplinePt& p = FSpline[i];
        const TPointF e = CubicAt(prev, p.t - prev.t);
        // Later steps read only coefficients, so overwriting a point here cannot affect the next.
        // The knots' x and y are not updated by this loop, and GetPts reads those while the spline
        // exists.
        FRawPts[i] = {float((double(e.X) + p.dx) / 2), float((double(e.Y) + p.dy) / 2)};
    }
}

// The end points are left out, so fragments that share an end point still meet there. An empty
// spline changes nothing.
void TRealFragment::UpdateRawPts()
{
    for (size_t i = 1; i + 1 < FSpline.size() && i + 1 < FRawPts.size(); ++i)
        FRawPts[i] = {float(FSpline[i].x), float(FSpline[i].y)};
}

// Makes the part t..t2 of Bz the piece starting at knot index. Knot index + 1 must exist with its
// t already set, and its position is not touched here.
void TRealFragment::SetPieceFromBzr(int32_t index, const TCubicBezier& Bz, float t, float t2)
{
    // Four points fix a cubic, so sampling the part at its ends and thirds retraces it exactly up
    // to rounding: t = 0.2 and t2 = 0.8 sample at 0.2, 0.4, 0.6 and 0.8.
    const TCubicBezier sub =
        BzrThrough4Pts(BzrEval(Bz, t), BzrEval(Bz, (2 * t + t2) / 3), BzrEval(Bz, (t + 2 * t2) / 3), BzrEval(Bz, t2));
    TSplinePt& p = FSpline[size_t(index)];
    double h = FSpline[size_t(index) + 1].t - p.t;
    // Knots of coincident points can share the same t; a width of 1 then avoids dividing by zero.
    if (IsZeroUlps(float(h)))
        h = 1;
    p.ax = sub.xc.A / (h * h * h);
    p.bx = sub.xc.B / (h * h);
    p.cx = sub.xc.C / h;
    p.dx = sub.xc.D;
    p.ay = sub.yc.A / (h * h * h);
    p.by = sub.yc.B / (h * h);
    p.cy = sub.yc.C / h;
    p.dy = sub.yc.D;
    p.x = sub.xc.D;
    p.y = sub.yc.D;
    // Knot and raw point both move to the start of the new piece, so GetPts gives the same
    // position with or without the spline.
    FRawPts[size_t(index)] = {sub.xc.D, sub.yc.D};
}

// Rebuilds a sharp corner between points ib and id: the curve is extended forwards from ib and
// backwards from id, and the crossing becomes the corner. The result is two cubics, ib to corner
// and corner to id, or an empty array when the extensions do not settle on one point. ia, ic and
// ie only take part in the order check.
TCubicBezierArray TRealFragment::FitCorner(int32_t ia, int32_t ib, int32_t ic, int32_t id, int32_t ie) const
{
    if (!(ia >= 0 && ie < GetCount() - 1 && HasSpline() && ia < ib && ib < ic && ic < id && id < ie))
        return {};
    // A segment extending the curve from point i, forwards (sign 1) or backwards (sign -1).
    struct TExt {
        TPointF A, B, C;
        bool Line;
    };
    auto extend = [&](int32_t i, float sign) {
        const TPointF P = GetPts(i);
        const float k = EvalQBzr(i);
        TPointF T = PtSetLength(EvalGr(i), 1.0f);
        // The normal is taken before the tangent is reversed, so the sign of k still picks the
        // same side when extending backwards.
        const TPointF N = {-T.Y, T.X};
        T = PtScale(T, sign);
        TExt e;
        if (std::fabs(k) > 0.025f) {
            const float r = 1.0f / k, ar = std::fabs(r);
            e.A = P;
            e.B = PtAdd(P, PtScale(T, ar));
            // With P = (0,0), T = (1,0) and k = 0.1, r is 10, giving B = (10,0) and C = (20,10):
            // the quadratic leaves along T and bends to the side given by k's sign.
            e.C = PtAdd(PtAdd(P, PtScale(T, 2 * ar)), PtScale(N, r));
            e.Line = false;
        } else {
            e.A = P;
            e.C = PtAdd(P, PtScale(T, 8));
            e.B = PtLerp(e.A, e.C, 0.5f);
            e.Line = true;
        }
        return e;
    };
    const TExt f = extend(ib, 1), b = extend(id, -1);
    auto makeSeg = [](const TExt& e) {
        return e.Line ? qrseg::TQRSegment::CreateLine(e.A, e.C, 0.0001f)
                      : qrseg::TQRSegment::CreateQSpline(e.A, e.B, e.C, 0.0001f, 1.0f);
    };
    auto s1 = makeSeg(f), s2 = makeSeg(b);
    TBounds2D box = BoundsUnion(s1->Bounds(), s2->Bounds());
    box = BoundsInflate(box, 100 * BoundsDiagonal(box));
    // The crossing is sought on flattened copies, while s1 and s2 are kept for evaluating the
    // corner afterwards.
    auto g1 = s1->ExactCopy(), g2 = s2->ExactCopy();
    g1->Flatten(box);
    g2->Flatten(box);
    // No crossing gives no corner, and several would leave the choice open, so exactly one is
    // accepted.
    const auto isects = g1->BuildIntersectionList(g2.get(), true);
    if (!isects || isects->size() != 1)
        return {};
    const qrseg::TIntersectionPt& ip = *isects->front();
    // The crossing may name the two segments in either order; comparing with g1 assigns each
    // parameter to its own curve.
    const float T1 = ip.Seg1 == g1.get() ? ip.T1 : ip.T2;
    const float T2 = ip.Seg1 == g1.get() ? ip.T2 : ip.T1;
    const TPointF c1 = s1->Eval(T1), c2 = s2->Eval(T2);
    // Both original curves must agree on the corner to within about 0.39 units, the root of 0.15.
    if (PtDistSqr(c1, c2) > 0.15f)
        return {};
    // Quadratic parts 0..T, raised to cubics.
    auto ctrlTo = [](const TExt& e, float T) { return e.Line ? TPointF() : PtLerp(e.A, e.B, T); };
    TCubicBezier z1, z2;
    {
        // The part 0..T of a quadratic has its control point at A + T (B - A). For a line the
        // midpoint serves instead, which gives a straight, evenly paced cubic.
        const TPointF ctl = f.Line ? PtLerp(f.A, c1, 0.5f) : ctrlTo(f, T1);
        z1.Pts[0] = f.A;
        // Raising a quadratic to a cubic puts each inner point two thirds of the way from an end
        // to the control point: 0, 3, 6 becomes 0, 2, 4, 6.
        z1.Pts[1] = PtScale(PtAdd(f.A, PtScale(ctl, 2)), 1.0f / 3);
        z1.Pts[2] = PtScale(PtAdd(c1, PtScale(ctl, 2)), 1.0f / 3);
        z1.Pts[3] = c1;
    }
    {
        const TPointF ctl = b.Line ? PtLerp(b.A, s2->Eval(T2), 0.5f) : ctrlTo(b, T2);
        // The extension from id ran towards the corner, so its points are stored in reverse.
        // Starting at c1 rather than at s2's own evaluation makes both cubics share the corner
        // exactly.
        z2.Pts[0] = c1;
        z2.Pts[1] = PtScale(PtAdd(c1, PtScale(ctl, 2)), 1.0f / 3);
        z2.Pts[2] = PtScale(PtAdd(b.A, PtScale(ctl, 2)), 1.0f / 3);
        z2.Pts[3] = b.A;
    }
    // Only the control points have been set so far; the coefficients are derived from them before
    // the pieces are returned.
    BzrCalcCoeffs(z1);
    BzrCalcCoeffs(z2);
    return {z1, z2};
}
