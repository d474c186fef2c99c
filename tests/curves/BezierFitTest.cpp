#include "curves/smoothing/CurveSmoother.h"
#include "curves/smoothing/EulerSpiral.h"
#include "curves/numeric/NumericPack.h"
#include "support/Near.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>

using corvane::test::Near;

namespace {

constexpr double kPi = 3.14159265358979323846;

TCubicBezier MakeBzr(TPointF p0, TPointF p1, TPointF p2, TPointF p3)
{
    TCubicBezier b;
    b.Pts[0] = p0;
    b.Pts[1] = p1;
    b.Pts[2] = p2;
    b.Pts[3] = p3;
    BzrCalcCoeffs(b);
    return b;
}

TPoint2DArray Sample(const TCubicBezier& b, int n, Sarray* ts = nullptr)
{
    TPoint2DArray pts;
    for (int i = 0; i <= n; ++i) {
        pts.push_back(BzrEval(b, float(i) / n));
        if (ts)
            ts->push_back(float(i) / n);
    }
    return pts;
}

// Largest distance from the points to the chain: nearest of 200 samples per piece, refined by
// Newton steps so that the sampling step does not count.
double ChainDeviation(const TCubicBezierArray& bzs, const TPoint2DArray& pts)
{
    double worst = 0;
    for (const TPointF& p : pts) {
        double best = 1e30;
        for (const TCubicBezier& b : bzs) {
            float bt = 0;
            double bd = 1e30;
            for (int i = 0; i <= 200; ++i) {
                const double d = PtLength(PtSub(BzrEval(b, i / 200.0f), p));
                if (d < bd) {
                    bd = d;
                    bt = i / 200.0f;
                }
            }
            for (int k = 0; k < 20; ++k)
                bt = BzrNewtonNearestT(b, p, bt);
            best = std::min({best, bd, double(PtLength(PtSub(BzrEval(b, bt), p)))});
        }
        worst = std::max(worst, best);
    }
    return worst;
}

void ExpectConnectedChain(const TCubicBezierArray& bzs, const TPointF& first, const TPointF& last, double tol)
{
    ASSERT_FALSE(bzs.empty());
    EXPECT_TRUE(Near(bzs.front().Pts[0], first, tol));
    EXPECT_TRUE(Near(bzs.back().Pts[3], last, tol));
    for (size_t k = 1; k < bzs.size(); ++k)
        EXPECT_TRUE(Near(bzs[k - 1].Pts[3], bzs[k].Pts[0], tol)) << k;
    // Control points and coefficients agree.
    for (const TCubicBezier& b : bzs) {
        EXPECT_TRUE(Near(BzrEval(b, 0), b.Pts[0], tol));
        EXPECT_TRUE(Near(BzrEval(b, 1), b.Pts[3], tol));
    }
}

const TCubicBezier kCubic = MakeBzr({0, 0}, {30, 60}, {80, 70}, {100, 0});

} // namespace

TEST(BezierFit, FreeFitReproducesACubicInItsParameter)
{
    Sarray ts;
    const TPoint2DArray pts = Sample(kCubic, 20, &ts);
    const TCubicBezier b = TDataSmoother::FitFreeBzr(pts, ts, 0, 20);
    // Coefficients of order 100 from 32-bit samples: 1e-3.
    EXPECT_TRUE(Near(b.xc.A, kCubic.xc.A, 1e-3));
    EXPECT_TRUE(Near(b.xc.B, kCubic.xc.B, 1e-3));
    EXPECT_TRUE(Near(b.xc.C, kCubic.xc.C, 1e-3));
    EXPECT_TRUE(Near(b.xc.D, kCubic.xc.D, 1e-3));
    EXPECT_TRUE(Near(b.yc.A, kCubic.yc.A, 1e-3));
    EXPECT_TRUE(Near(b.yc.D, kCubic.yc.D, 1e-3));
    // Only the coefficients are set.
    EXPECT_EQ(b.Pts[1], (TPointF{0, 0}));
    EXPECT_FALSE(b.Valid);
}

TEST(BezierFit, FreeFitWithTooFewParametersStaysFinite)
{
    const TPoint2DArray pts = {{0, 0}, {1, 1}, {2, 0}};
    const TCubicBezier b = TDataSmoother::FitFreeBzr(pts, {0, 0.5f, 1}, 0, 2);
    for (float v : {b.xc.A, b.xc.B, b.xc.C, b.xc.D, b.yc.A, b.yc.B, b.yc.C, b.yc.D})
        EXPECT_TRUE(std::isfinite(v));
    // Three points, four unknowns: the minimum-norm solution still passes through them.
    EXPECT_TRUE(Near(BzrEval(b, 0.5f), TPointF{1, 1}, 1e-4));
}

TEST(BezierFit, FreeFitHasThePlainSumsBits)
{
    // The fit as its definition reads (power sums point by point, s^(k+1) = s^k s), on windows of
    // staircase points in normalised length, near-singular ones (few points, short spans) included.
    auto plain = [](const TPoint2DArray& P, const Sarray& Ta, int32_t i1, int32_t i2) {
        double H[7] = {}, rx[4] = {}, ry[4] = {};
        const double s0 = Ta[size_t(i1)];
        for (int32_t i = i1; i <= i2; ++i) {
            const double s = double(Ta[size_t(i)]) - s0, x = P[size_t(i)].X, y = P[size_t(i)].Y;
            double sp = 1;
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
        MatInvert4(M);
        float w[8];
        for (int r = 0; r < 4; ++r) {
            double sx = 0, sy = 0;
            for (int c = 0; c < 4; ++c) {
                sx += M[r][c] * rx[c];
                sy += M[r][c] * ry[c];
            }
            w[r] = float(sx);
            w[4 + r] = float(sy);
        }
        return std::array<float, 8>{w[3], w[2], w[1], w[0], w[7], w[6], w[5], w[4]};
    };
    std::mt19937 rng(663);
    std::uniform_int_distribution<int> step(0, 4), start(0, 200);
    TPoint2DArray P{{3, 7}};
    for (int i = 1; i < 400; ++i) {
        const int s = step(rng);
        const TPointF& b = P.back();
        P.push_back({b.X + (s == 1 ? 1 : s == 2 ? -1 : 0), b.Y + (s == 3 ? 1 : s == 4 ? -1 : 0)});
    }
    Sarray u(P.size(), 0.0f);
    for (size_t i = 1; i < P.size(); ++i)
        u[i] = u[i - 1] + std::sqrt(PtDistSqr(P[i - 1], P[i]));
    for (float& v : u)
        v /= u.back();
    for (int trial = 0; trial < 500; ++trial) {
        const int32_t i1 = start(rng), i2 = i1 + trial % 40;
        const TCubicBezier b = TDataSmoother::FitFreeBzr(P, u, i1, i2);
        const std::array<float, 8> got{b.xc.A, b.xc.B, b.xc.C, b.xc.D, b.yc.A, b.yc.B, b.yc.C, b.yc.D};
        const std::array<float, 8> want = plain(P, u, i1, i2);
        ASSERT_EQ(std::memcmp(got.data(), want.data(), sizeof got), 0) << "window " << i1 << ".." << i2;
    }
}

TEST(BezierFit, ConstrainedFitReproducesTheBezierOfItsTangents)
{
    Sarray ts;
    const TPoint2DArray pts = Sample(kCubic, 30, &ts);
    const TPointF G0 = PtSetLength(PtSub(kCubic.Pts[1], kCubic.Pts[0]), 1);
    const TPointF G1 = PtSetLength(PtSub(kCubic.Pts[2], kCubic.Pts[3]), 1);
    const TCubicBezier b = TDataSmoother::FitConstrainedBz(pts, ts, 0, 30, G0, G1);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Near(b.Pts[i], kCubic.Pts[i], 1e-2)) << i;
}

TEST(BezierFit, ConstrainedFitFallsBackToAThirdOfTheChord)
{
    // Tangents pointing away from the points give negative handles.
    const TPoint2DArray pts = {{0, 0}, {3, 1}, {6, 1}, {9, 0}};
    const TCubicBezier b = TDataSmoother::FitConstrainedBz(pts, {0, 0.33f, 0.66f, 1}, 0, 3, {0, -1}, {0, -1});
    EXPECT_TRUE(Near(b.Pts[1], TPointF{0, -3}, 1e-5));
    EXPECT_TRUE(Near(b.Pts[2], TPointF{9, -3}, 1e-5));
    // Zero tangents: no system at all.
    const TCubicBezier z = TDataSmoother::FitConstrainedBz(pts, {0, 0.33f, 0.66f, 1}, 0, 3, {0, 0}, {0, 0});
    for (const TPointF& p : z.Pts)
        EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
}

TEST(BezierFit, NewtonRefinedFitReportsItsDeviation)
{
    const TPoint2DArray pts = Sample(kCubic, 40);
    const Sarray L = TDataSmoother::BuildLarray(pts);
    TCubicBezier b;
    // End tangents from the first and last chord: about 11 / n off the curve for this cubic.
    const float e = TDataSmoother::FitBzr(pts, L, 0, 40, b);
    EXPECT_LT(e, 0.35f * 0.35f);
    EXPECT_EQ(b.Pts[0], pts[0]);
    EXPECT_EQ(b.Pts[3], pts[40]);
    // With the true end tangents the fit is tighter still.
    TCubicBezier g;
    // The end direction is given forwards; the fit reverses it.
    const float eg = TDataSmoother::FitBzr(pts, L, 0, 40, PtSub(kCubic.Pts[1], kCubic.Pts[0]),
                                           PtSub(kCubic.Pts[3], kCubic.Pts[2]), g);
    EXPECT_LT(eg, 1e-4f);
    // Two points: exact.
    TCubicBezier two;
    EXPECT_EQ(TDataSmoother::FitBzr(pts, L, 5, 6, two), 0);
}

// Acceptance: points of a known cubic come back as one piece within the tolerance. The end tangents
// are estimated from the end chords, so the reachable tolerance shrinks with the sampling step
// (about 11 / n for this cubic of size 100).
TEST(BezierFit, SplitterFitsACubicWithOnePiece)
{
    struct TCase {
        int n;
        float tol;
    };
    for (const TCase& c : {TCase{40, 0.5f}, TCase{150, 0.1f}, TCase{400, 0.05f}, TCase{1000, 0.02f}}) {
        const int n = c.n;
        const TPoint2DArray pts = Sample(kCubic, n);
        const float tol = c.tol;
        const TCubicBezierArray bzs = TDataSmoother::FitBzrs(pts, tol);
        ASSERT_EQ(bzs.size(), 1u) << n;
        EXPECT_LT(ChainDeviation(bzs, pts), tol) << n;
    }
}

TEST(BezierFit, SplitterMeetsTheToleranceOnEverySpan)
{
    // A long wavy stroke with a corner: spans of fewer than 135 intervals are tested too.
    TPoint2DArray pts;
    for (int i = 0; i <= 100; ++i) {
        const double t = i / 100.0 * 4 * kPi;
        pts.push_back({float(10 * t), float(20 * std::sin(t))});
    }
    for (int i = 1; i <= 20; ++i)
        pts.push_back({pts[100].X - i, pts[100].Y + 2 * i});
    for (float tol : {0.5f, 0.1f}) {
        const TCubicBezierArray bzs = TDataSmoother::FitBzrs(pts, tol);
        EXPECT_GT(bzs.size(), 2u);
        ExpectConnectedChain(bzs, pts.front(), pts.back(), 1e-3);
        EXPECT_LT(ChainDeviation(bzs, pts), tol) << tol;
    }
}

// Repeated points (the pen resting) must not give a piece a zero end tangent: joins stay smooth.
TEST(BezierFit, SplitterKeepsJoinsSmoothAtRepeatedPoints)
{
    TPoint2DArray pts;
    for (int i = 0; i <= 200; ++i) {
        const double a = i * 2 * kPi / 200;
        const TPointF p{float(40 * std::cos(a) + 6 * std::sin(5 * a)), float(30 * std::sin(a))};
        pts.push_back(p);
        if (i % 2 == 1)
            pts.push_back(p);
    }
    for (float tol : {0.5f, 0.1f}) {
        const TCubicBezierArray bzs = TDataSmoother::FitBzrs(pts, tol);
        ExpectConnectedChain(bzs, pts.front(), pts.back(), 1e-3);
        EXPECT_LT(ChainDeviation(bzs, pts), tol);
        for (size_t k = 0; k < bzs.size(); ++k) {
            EXPECT_NE(bzs[k].Pts[1], bzs[k].Pts[0]) << tol << " " << k;
            EXPECT_NE(bzs[k].Pts[2], bzs[k].Pts[3]) << tol << " " << k;
            if (k == 0)
                continue;
            // Both handles at a join lie on the tangent of the shared point (1e-3 rad for 32-bit handles).
            const TPointF in = PtSub(bzs[k - 1].Pts[3], bzs[k - 1].Pts[2]), out = PtSub(bzs[k].Pts[1], bzs[k].Pts[0]);
            EXPECT_LT(std::fabs(PtAngleBetween(in, out)), 1e-3) << tol << " " << k;
        }
    }
}

TEST(BezierFit, SplitterSmallInputsAndNonPositiveTolerance)
{
    EXPECT_TRUE(TDataSmoother::FitBzrs({}, 1).empty());
    EXPECT_TRUE(TDataSmoother::FitBzrs({{1, 2}}, 1).empty());
    EXPECT_EQ(TDataSmoother::FitBzrs({{1, 2}, {5, 5}}, 1).size(), 1u);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> r(-5, 5);
    TPoint2DArray noisy;
    for (int i = 0; i < 40; ++i)
        noisy.push_back({float(i) + r(rng), r(rng)});
    for (float tol : {0.0f, -2.0f}) {
        const TCubicBezierArray bzs = TDataSmoother::FitBzrs(noisy, tol);
        EXPECT_FALSE(bzs.empty());
        ExpectConnectedChain(bzs, noisy.front(), noisy.back(), 1e-3);
    }
}

TEST(SmoothInterpolation, SmallInputsGiveOneBezier)
{
    using Fn = std::function<TCubicBezierArray(const TPoint2DArray&)>;
    const Fn fns[] = {
        [](const TPoint2DArray& p) { return TDataSmoother::SmoothBzrInterpolate(p, 2, 0.5f, 0.5f); },
        [](const TPoint2DArray& p) { return TDataSmoother::SmoothBzrInterpolateApproxSharp(p, 1); },
        [](const TPoint2DArray& p) { return TDataSmoother::SmoothBzrInterpolateWithinTol(p, 0.5f, 1); },
    };
    for (const Fn& f : fns) {
        EXPECT_TRUE(f({}).empty());
        EXPECT_TRUE(f({{1, 1}}).empty());
        const TCubicBezierArray two = f({{0, 0}, {9, 3}});
        ASSERT_EQ(two.size(), 1u);
        EXPECT_TRUE(Near(two[0].Pts[1], TPointF{3, 1}, 1e-5));
        EXPECT_TRUE(Near(two[0].Pts[2], TPointF{6, 2}, 1e-5));
        const TCubicBezierArray three = f({{0, 0}, {5, 5}, {10, 0}});
        ASSERT_EQ(three.size(), 1u);
        EXPECT_EQ(three[0].Pts[3], (TPointF{10, 0}));
        EXPECT_TRUE(Near(BzrEval(three[0], 0.5f), TPointF{5, 2.5f}, 1e-5)); // not through (5, 5)
        const TPoint2DArray four = {{0, 0}, {2, 3}, {5, 3}, {7, 0}};
        const TCubicBezierArray f4 = f(four);
        ASSERT_EQ(f4.size(), 1u);
        EXPECT_TRUE(Near(BzrEval(f4[0], 1.0f / 3), four[1], 1e-4));
        EXPECT_TRUE(Near(BzrEval(f4[0], 2.0f / 3), four[2], 1e-4));
    }
}

TEST(SmoothInterpolation, ChainsHaveOnePiecePerIntervalAndKeepLines)
{
    TPoint2DArray line, wave;
    for (int i = 0; i < 12; ++i) {
        line.push_back({float(3 * i), float(-2 * i)});
        wave.push_back({float(i), float((i % 2) ? 1 : -1)});
    }
    for (const TPoint2DArray* pts : {&line, &wave}) {
        const TCubicBezierArray a = TDataSmoother::SmoothBzrInterpolate(*pts, 3, 0.5f, 0.5f);
        const TCubicBezierArray b = TDataSmoother::SmoothBzrInterpolateApproxSharp(*pts, 1);
        const TCubicBezierArray c = TDataSmoother::SmoothBzrInterpolateWithinTol(*pts, 0.3f, 1);
        for (const TCubicBezierArray* r : {&a, &b, &c}) {
            ASSERT_EQ(r->size(), pts->size() - 1);
            ExpectConnectedChain(*r, pts->front(), pts->back(), 1e-4);
        }
    }
    // Points on a line stay on it.
    for (const TCubicBezierArray& r : {TDataSmoother::SmoothBzrInterpolate(line, 3, 0.5f, 0.5f),
                               TDataSmoother::SmoothBzrInterpolateApproxSharp(line, 1),
                               TDataSmoother::SmoothBzrInterpolateWithinTol(line, 0.3f, 1)})
        for (const TCubicBezier& b : r)
            for (const TPointF& p : b.Pts)
                EXPECT_NEAR(PtLineDist(line.front(), line.back(), p), 0, 1e-4);
}

// Captured strokes repeat a point where the pen rests: the chain still joins up and ends at the
// last point.
TEST(SmoothInterpolation, RepeatedPointsStillGiveAJoinedChain)
{
    TPoint2DArray pts;
    for (int i = 0; i < 12; ++i) {
        const TPointF p{float(i), float((i * i) % 5)};
        pts.push_back(p);
        if (i == 5 || i == 8) {
            pts.push_back(p);
            pts.push_back(p);
        }
    }
    const TCubicBezierArray chains[] = {TDataSmoother::SmoothBzrInterpolate(pts, 3, 0.5f, 0.5f),
                                TDataSmoother::SmoothBzrInterpolateApproxSharp(pts, 1),
                                TDataSmoother::SmoothBzrInterpolateWithinTol(pts, 0.3f, 1)};
    for (const TCubicBezierArray& r : chains) {
        ASSERT_EQ(r.size(), pts.size() - 1);
        // 1e-4: 32-bit control points of order 10.
        ExpectConnectedChain(r, pts.front(), pts.back(), 1e-4);
    }
}

TEST(SmoothInterpolation, CornersFoundByTheSimplificationMoveLess)
{
    // An L with its corner at (20, 0): the corner is marked (weight 1), the others are smoothed
    // with weight Smoothness^2.
    TPoint2DArray pts;
    for (int i = 0; i <= 20; i += 2)
        pts.push_back({float(i), 0});
    for (int i = 2; i <= 20; i += 2)
        pts.push_back({20, float(i)});
    const size_t corner = 10;
    const TCubicBezierArray kept = TDataSmoother::SmoothBzrInterpolate(pts, 4, 0.5f, 0.5f);
    const TCubicBezierArray round = TDataSmoother::SmoothBzrInterpolateApproxSharp(pts, 4);
    ASSERT_EQ(kept.size(), pts.size() - 1);
    ASSERT_EQ(round.size(), pts.size() - 1);
    const float dKept = PtLength(PtSub(kept[corner].Pts[0], pts[corner]));
    const float dRound = PtLength(PtSub(round[corner].Pts[0], pts[corner]));
    EXPECT_LT(dKept, dRound * 0.5f);
    EXPECT_GT(dRound, 0.1f);
}

TEST(SmoothInterpolation, WithinTolMovesNoPointTooFarAndKeepsFixedEnds)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-0.6f, 0.6f);
    TPoint2DArray pts;
    for (int i = 0; i < 50; ++i)
        pts.push_back({float(i), float(5 * std::sin(i * 0.2)) + noise(rng)});
    const float acc = 0.4f;
    const TCubicBezierArray r = TDataSmoother::SmoothBzrInterpolateWithinTol(pts, acc, 2);
    ASSERT_EQ(r.size(), pts.size() - 1);
    // Piece k starts at the moved point k: within the accuracy (a margin for 32-bit rounding).
    for (size_t k = 0; k < r.size(); ++k)
        EXPECT_LE(PtLength(PtSub(r[k].Pts[0], pts[k])), acc + 1e-3) << k;
    for (int k : {0, 1})
        EXPECT_TRUE(Near(r[k].Pts[0], pts[k], 1e-4));
    EXPECT_TRUE(Near(r[48].Pts[0], pts[48], 1e-4));
    EXPECT_TRUE(Near(r[48].Pts[3], pts[49], 1e-4));
    // The smoothing did move the noisy inner points.
    double moved = 0;
    for (size_t k = 2; k < 47; ++k)
        moved = std::max(moved, double(PtLength(PtSub(r[k].Pts[0], pts[k]))));
    EXPECT_GT(moved, 0.05);
}

// A pen held still gives one repeated point; a negative accuracy must not divide 0 by 0 there.
TEST(SmoothInterpolation, WithinTolOfARepeatedPointStaysFinite)
{
    const TPoint2DArray same(12, TPointF{3, 4});
    for (float acc : {-0.3f, 0.0f, 0.5f}) {
        const TCubicBezierArray r = TDataSmoother::SmoothBzrInterpolateWithinTol(same, acc, 1);
        ASSERT_EQ(r.size(), same.size() - 1) << acc;
        for (const TCubicBezier& b : r)
            for (const TPointF& p : b.Pts)
                EXPECT_EQ(p, (TPointF{3, 4})) << acc;
    }
}

TEST(SmoothInterpolation, SplineToBzrsInterpolatesTheKnots)
{
    TSplinePtArray S(6);
    const double xy[6][2] = {{0, 0}, {2, 3}, {5, 4}, {7, 1}, {9, -2}, {12, 0}};
    for (int i = 0; i < 6; ++i) {
        S[i].x = xy[i][0];
        S[i].y = xy[i][1];
        S[i].Sig = 7;
    }
    const TCubicBezierArray r = TDataSmoother::SplineToBzrs(S);
    ASSERT_EQ(r.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(Near(r[i].Pts[0], TPointF{float(xy[i][0]), float(xy[i][1])}, 1e-4)) << i;
        EXPECT_TRUE(Near(r[i].Pts[3], TPointF{float(xy[i + 1][0]), float(xy[i + 1][1])}, 1e-4)) << i;
    }
    EXPECT_EQ(S[0].Sig, 1);
    EXPECT_EQ(S[3].Sig, 0);
    EXPECT_GT(S[1].t, 0);
    TSplinePtArray two(2);
    EXPECT_TRUE(TDataSmoother::SplineToBzrs(two).empty());
}
