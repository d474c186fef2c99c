#include "curves/smoothing/CurveSmoother.h"
#include "support/Near.h"
#include <gtest/gtest.h>
#include <cmath>
#include <random>

using corvane::test::Near;

namespace {

constexpr double kPolyFitPi = 3.14159265358979323846;

// Points of x = 1 + 2t - t^2, y = 3 - t + 0.5 t^2 at t = k / n, with their parameters.
void QuadraticSamples(int n, TPoint2DArray& pts, Sarray& ta)
{
    pts.clear();
    ta.clear();
    for (int k = 0; k <= n; ++k) {
        const double t = double(k) / n;
        pts.push_back({float(1 + 2 * t - t * t), float(3 - t + 0.5 * t * t)});
        ta.push_back(float(t));
    }
}

double MaxDistToPts(const TQuinticArray& qs, const TPoint2DArray& pts)
{
    // Densely sampled pieces; the distance of each point to the nearest sample.
    TPoint2DArray dense;
    for (const TQuintic& q : qs)
        for (int i = 0; i <= 400; ++i)
            dense.push_back(EvalQuintic(q, i / 400.0));
    double worst = 0;
    for (const TPointF& p : pts) {
        double best = 1e30;
        for (const TPointF& d : dense)
            best = std::min(best, std::hypot(double(p.X) - d.X, double(p.Y) - d.Y));
        worst = std::max(worst, best);
    }
    return worst;
}

} // namespace

TEST(PolyFit, FreeFitReproducesAPolynomialAndDropsItsDegree)
{
    TPoint2DArray pts;
    Sarray ta;
    QuadraticSamples(10, pts, ta);
    TPolyVector cx, cy;
    TDataSmoother::FitPoly(pts, ta, 0, 10, 2, cx, cy);
    ASSERT_EQ(cx.size(), 3u);
    // 32-bit sample coordinates: 1e-5.
    EXPECT_TRUE(Near(cx[0], 1, 1e-5));
    EXPECT_TRUE(Near(cx[1], 2, 1e-5));
    EXPECT_TRUE(Near(cx[2], -1, 1e-5));
    EXPECT_TRUE(Near(cy[0], 3, 1e-5));
    EXPECT_TRUE(Near(cy[1], -1, 1e-5));
    EXPECT_TRUE(Near(cy[2], 0.5, 1e-5));

    // Three points cannot carry degree 5: the degree drops to 2.
    TDataSmoother::FitPoly(pts, Sarray(ta.begin() + 4, ta.end()), 4, 6, 5, cx, cy);
    EXPECT_EQ(cx.size(), 3u);
    EXPECT_TRUE(Near(cx[2], -1, 1e-4));
    // One point: the constant.
    TDataSmoother::FitPoly(pts, ta, 3, 3, 4, cx, cy);
    ASSERT_EQ(cx.size(), 1u);
    EXPECT_EQ(cx[0], pts[3].X);
    EXPECT_EQ(cy[0], pts[3].Y);
}

TEST(PolyFit, SingularSystemStillGivesFiniteCoefficients)
{
    // All parameters equal: the normal matrix is singular.
    const TPoint2DArray pts = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
    TPolyVector cx, cy;
    TDataSmoother::FitPoly(pts, Sarray(4, 0.5f), 0, 3, 3, cx, cy);
    for (double v : cx)
        EXPECT_TRUE(std::isfinite(v));
    // The least-squares answer still hits the mean at the common parameter.
    EXPECT_TRUE(Near(TDataSmoother::EvalPoly(0.5, cx), 2.5, 1e-9));
}

TEST(PolyFit, EndPointFitMeetsTheEndsExactly)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    TPoint2DArray pts;
    for (int i = 0; i <= 20; ++i)
        pts.push_back({float(i) + noise(rng), float(std::sin(i * 0.3)) + noise(rng)});
    const Sarray ta = TDataSmoother::BuildTarray(pts, 0, 20);
    for (int deg : {1, 2, 3, 5}) {
        TPolyVector cx, cy;
        TDataSmoother::FitPolyEndPts(pts, ta, 0, 20, deg, cx, cy);
        // 1e-5: the coefficients are summed in doubles from 32-bit points.
        EXPECT_TRUE(Near(TDataSmoother::EvalPoly(0, cx), pts[0].X, 1e-5)) << deg;
        EXPECT_TRUE(Near(TDataSmoother::EvalPoly(0, cy), pts[0].Y, 1e-5)) << deg;
        EXPECT_TRUE(Near(TDataSmoother::EvalPoly(1, cx), pts[20].X, 1e-5)) << deg;
        EXPECT_TRUE(Near(TDataSmoother::EvalPoly(1, cy), pts[20].Y, 1e-5)) << deg;
    }
}

TEST(PolyFit, EvaluationAndDerivatives)
{
    const TPolyVector v = {1, 2, 3};
    EXPECT_EQ(TDataSmoother::EvalPoly(2, v), 17);
    EXPECT_EQ(TDataSmoother::EvalPolyGr(2, v), 14);
    EXPECT_EQ(TDataSmoother::EvalPolyGr2(2, v), 6);
    EXPECT_EQ(TDataSmoother::EvalPoly(2, {}), 0);
    // Line: no curvature; a point: 0 rather than a division by zero.
    EXPECT_EQ(TDataSmoother::EvalPolyCurvature(0.3, {0, 1}, {0, 2}), 0);
    EXPECT_EQ(TDataSmoother::EvalPolyCurvature(0.3, {5}, {7}), 0);
    // Parabola x = t, y = t^2 at t = 0: curvature 2, positive (turning left).
    EXPECT_TRUE(Near(TDataSmoother::EvalPolyCurvature(0, {0, 1}, {0, 0, 1}), 2, 1e-6));
}

TEST(PolyFit, AdaptiveFilterHoldsTheEndsAndSmoothsNoise)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
    TPoint2DArray pts;
    for (int i = 0; i < 30; ++i)
        pts.push_back({float(i), noise(rng)});
    TPoint2DArray out, gr;
    TDataSmoother::AdaptivePolyFilter(pts, {}, {}, 2, 2, out, gr);
    ASSERT_EQ(out.size(), pts.size());
    ASSERT_EQ(gr.size(), pts.size());
    for (int i : {0, 1, 28, 29})
        EXPECT_EQ(out[i], pts[i]);
    for (const TPointF& g : gr)
        EXPECT_EQ(g, (TPointF{0, 0}));
    double before = 0, after = 0;
    for (int i = 2; i < 28; ++i) {
        before += pts[i].Y * pts[i].Y;
        after += out[i].Y * out[i].Y;
    }
    EXPECT_LT(after, before);

    // A straight line stays in place.
    TPoint2DArray line;
    for (int i = 0; i < 12; ++i)
        line.push_back({float(2 * i), float(i)});
    TDataSmoother::AdaptivePolyFilter(line, {}, {}, 3, 3, out, gr);
    for (size_t i = 0; i < line.size(); ++i)
        EXPECT_TRUE(Near(out[i], line[i], 1e-4)) << i;
}

TEST(QuinticFit, ConstrainedQuinticKeepsEndsAndTangents)
{
    TPoint2DArray pts;
    for (int i = 0; i <= 30; ++i) {
        const double a = i * kPolyFitPi / 30;
        pts.push_back({float(10 * std::cos(a)), float(10 * std::sin(a))});
    }
    const Sarray ta = TDataSmoother::BuildTarray(pts, 0, 30);
    struct TCase {
        TPointF G0, G1;
    };
    // Tangents of the arc, short ones (raised to length 1 by the fit) and long ones.
    const TCase cases[] = {{{0, 1}, {0, -1}}, {{0, 0.2f}, {0, -0.2f}}, {{0, 40}, {0, -40}}};
    for (const TCase& c : cases) {
        const TQuintic q = TDataSmoother::FitConstrainedQuintic(pts, ta, 0, 30, c.G0, c.G1);
        EXPECT_TRUE(Near(EvalQuintic(q, 0), pts[0], 1e-5));
        EXPECT_TRUE(Near(EvalQuintic(q, 1), pts[30], 1e-5));
        const double alpha = q.cy[1] / c.G0.Y;
        EXPECT_GE(alpha, 1.0);
        EXPECT_TRUE(Near(q.cx[1], 0, 1e-12));
        const double dx1 = q.cx[1] + 2 * q.cx[2] + 3 * q.cx[3] + 4 * q.cx[4] + 5 * q.cx[5];
        const double dy1 = q.cy[1] + 2 * q.cy[2] + 3 * q.cy[3] + 4 * q.cy[4] + 5 * q.cy[5];
        EXPECT_TRUE(Near(dx1, 0, 1e-6));
        EXPECT_GE(dy1 / c.G1.Y, 1.0 - 1e-9);
        EXPECT_EQ(q.cx[6], 0);
    }
    // The arc itself is followed closely with its true tangents (length pi r).
    const TQuintic q = TDataSmoother::FitConstrainedQuintic(pts, ta, 0, 30, {0, 31.4f}, {0, -31.4f});
    for (int i = 0; i <= 30; ++i)
        EXPECT_LT(std::fabs(PtLength(EvalQuintic(q, ta[i])) - 10), 0.1) << i;
}

TEST(QuinticFit, ShortRangesArePaddedNotReadPastTheirCoefficients)
{
    const TPoint2DArray pts = {{0, 0}, {1, 1}, {2, 1.5f}, {3, 1}};
    for (int i2 : {1, 2, 3}) {
        const Sarray ta = TDataSmoother::BuildTarray(pts, 0, i2);
        const TQuintic q = TDataSmoother::FitConstrainedQuintic(pts, ta, 0, i2, {1, 1}, {1, -0.5f});
        for (int k = 0; k < 7; ++k) {
            EXPECT_TRUE(std::isfinite(q.cx[k]) && std::isfinite(q.cy[k])) << i2;
        }
        EXPECT_TRUE(Near(EvalQuintic(q, 0), pts[0], 1e-5));
        EXPECT_TRUE(Near(EvalQuintic(q, 1), pts[i2], 1e-5));
    }
}

TEST(QuinticFit, SplitterAcceptsShortSpansAndMeetsTheTolerance)
{
    TPoint2DArray six = {{0, 0}, {1, 3}, {2, -3}, {3, 3}, {4, -3}, {5, 0}};
    EXPECT_EQ(TDataSmoother::FitQuintics(six, 0.01f).size(), 1u);
    EXPECT_TRUE(TDataSmoother::FitQuintics({}, 1).empty());
    EXPECT_TRUE(TDataSmoother::FitQuintics({{1, 1}}, 1).empty());

    // An S-curve with a corner: several pieces, every point within the tolerance.
    TPoint2DArray pts;
    for (int i = 0; i <= 60; ++i) {
        const double t = i / 60.0 * 2 * kPolyFitPi;
        pts.push_back({float(20 * t), float(15 * std::sin(t))});
    }
    for (int i = 1; i <= 30; ++i)
        pts.push_back({pts[60].X, pts[60].Y + i});
    const float tol = 0.25f;
    const TQuinticArray qs = TDataSmoother::FitQuintics(pts, tol * tol);
    ASSERT_GE(qs.size(), 2u);
    // Dense sampling of the pieces: a margin of 0.05 for the sampling step.
    EXPECT_LT(MaxDistToPts(qs, pts), tol + 0.05);
    // Consecutive pieces join at shared points.
    for (size_t k = 1; k < qs.size(); ++k)
        EXPECT_TRUE(Near(EvalQuintic(qs[k - 1], 1), EvalQuintic(qs[k], 0), 1e-4)) << k;
}

TEST(QuinticFit, NonPositiveToleranceStillEnds)
{
    TPoint2DArray pts;
    for (int i = 0; i <= 40; ++i)
        pts.push_back({float(i), float((i % 3) * 2)});
    for (float tol : {0.0f, -1.0f}) {
        const TQuinticArray qs = TDataSmoother::FitQuintics(pts, tol);
        EXPECT_FALSE(qs.empty());
        EXPECT_TRUE(Near(EvalQuintic(qs.front(), 0), pts.front(), 1e-5));
        EXPECT_TRUE(Near(EvalQuintic(qs.back(), 1), pts.back(), 1e-5));
    }
}

TEST(QuinticFit, SmoothQuinticBetweenTwoPoints)
{
    const TQuintic q = TDataSmoother::FitSmoothQuintic({0, 0}, {100, 0}, {10, 0}, {10, 0}, 1);
    for (int i = 0; i <= 10; ++i) {
        const TPointF p = EvalQuintic(q, i / 10.0);
        EXPECT_TRUE(Near(p.Y, 0, 1e-4)) << i;
    }
    EXPECT_TRUE(Near(EvalQuintic(q, 1), TPointF{100, 0}, 1e-4));

    // Tangents turned up at both ends: the curve bulges up and keeps its ends.
    const TQuintic b = TDataSmoother::FitSmoothQuintic({0, 0}, {100, 0}, {10, 10}, {10, -10}, 0.01f);
    EXPECT_TRUE(Near(EvalQuintic(b, 0), TPointF{0, 0}, 1e-4));
    EXPECT_TRUE(Near(EvalQuintic(b, 1), TPointF{100, 0}, 1e-4));
    EXPECT_GT(EvalQuintic(b, 0.5).Y, 5);
    // A zero tolerance ends too.
    const TQuintic z = TDataSmoother::FitSmoothQuintic({0, 0}, {100, 0}, {10, 10}, {10, -10}, 0);
    EXPECT_TRUE(Near(EvalQuintic(z, 1), TPointF{100, 0}, 1e-4));
}

TEST(QuinticFit, FrameRelaxationRange)
{
    TDataSmoother::TQuinticFrame F;
    TDataSmoother::InitQuinticFrame(F, {0, 0}, {16, 0}, {1, 1}, {1, -1});
    const TDataSmoother::TQuinticFrame before = F;
    EXPECT_EQ(TDataSmoother::RelaxQuinticFrame(F, 0), 0);
    EXPECT_EQ(TDataSmoother::RelaxQuinticFrame(F, 9), 0);
    EXPECT_EQ(F, before);
    EXPECT_EQ(F[9], (TPointF{8, 0}));
    // Level 8 moves the centre off the chord towards the tangents' side.
    EXPECT_GT(TDataSmoother::RelaxQuinticFrame(F, 8), 0);
    EXPECT_GT(F[9].Y, 0);
    TDataSmoother::FillQuinticFrameMidpoints(F, 8);
    EXPECT_TRUE(Near(F[13], PtBlend(F[9], F[17], 0.5f), 1e-6));
    EXPECT_TRUE(Near(F[5], PtBlend(F[9], F[1], 0.5f), 1e-6));
}
