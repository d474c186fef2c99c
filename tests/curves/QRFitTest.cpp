#include "curves/smoothing/CurveSmoother.h"
#include "curves/smoothing/EulerSpiral.h"
#include "support/Near.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>

using corvane::test::Near;

namespace {

constexpr double kQRFitPi = 3.14159265358979323846;

TPoint2DArray ArcPts(double cx, double cy, double r, double a0, double a1, int n)
{
    TPoint2DArray pts;
    for (int i = 0; i <= n; ++i) {
        const double a = a0 + (a1 - a0) * i / n;
        pts.push_back({float(cx + r * std::cos(a)), float(cy + r * std::sin(a))});
    }
    return pts;
}

bool NearAny(const TQRSplineList& list, const TPointF& p, double tol)
{
    return std::any_of(list.begin(), list.end(), [&](const auto& q) { return q->IsPtNear(p, tol * tol); });
}

void ExpectChain(const TQRSplineList& list, const TPointF& first, const TPointF& last, double tol)
{
    ASSERT_FALSE(list.empty());
    EXPECT_TRUE(Near(list.front()->Pta(), first, tol));
    EXPECT_TRUE(Near(list.back()->Ptc(), last, tol));
    for (size_t k = 1; k < list.size(); ++k)
        EXPECT_TRUE(Near(list[k - 1]->Ptc(), list[k]->Pta(), tol)) << k;
}

} // namespace

TEST(QRSplineFit, ShortRangesGiveAQuadraticThroughTheMiddle)
{
    const TPoint2DArray pts = {{0, 0}, {3, 4}, {10, 0}};
    const auto s = TDataSmoother::FitQRSpline(pts, 0, 2, 0.01f);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w(), 1.0f);
    bool through = false;
    for (int i = 0; i <= 1000; ++i)
        through = through || PtLength(PtSub(s->Eval(i / 1000.0f), pts[1])) < 0.02;
    EXPECT_TRUE(through);

    const TPoint2DArray line = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
    const auto l = TDataSmoother::FitQRSpline(line, 0, 4, 1e-4f);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->IsLine());
}

TEST(QRSplineFit, ParallelEndTangentsAcrossTheChordGiveNull)
{
    // U shape: the end chords are antiparallel and cross the chord.
    const TPoint2DArray pts = {{0, 0}, {0, 5}, {5, 10}, {10, 5}, {10, 0}};
    EXPECT_EQ(TDataSmoother::FitQRSpline(pts, 0, 4, 100), nullptr);
    // Ends that coincide cannot carry a loop.
    const TPoint2DArray loop = ArcPts(0, 0, 10, 0, 2 * kQRFitPi, 40);
    EXPECT_EQ(TDataSmoother::FitQRSpline(loop, 0, 40, 1), nullptr);
    // A tolerance that a piece cannot meet gives null too.
    const TPoint2DArray zig = {{0, 0}, {1, 3}, {2, -3}, {3, 3}, {4, 0}};
    EXPECT_EQ(TDataSmoother::FitQRSpline(zig, 0, 4, 0.01f), nullptr);
}

TEST(QRSplineFit, DenseArcWithinAGenerousToleranceIsOnePiece)
{
    const TPoint2DArray pts = ArcPts(5, 5, 30, 0.2, 1.6, 80);
    const TQRSplineList list = TDataSmoother::FitQRSplines(pts, 0.5f * 0.5f);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_GT(list[0]->w(), 0.5f);
    EXPECT_LT(list[0]->w(), 1.0f); // an ellipse-type conic
}

// Acceptance: a sampled circle becomes conic pieces whose radius error is below the tolerance.
TEST(QRSplineFit, CircleIsFittedWithinTheTolerance)
{
    const double R = 50, tol = 0.05;
    const TPoint2DArray pts = ArcPts(100, -20, R, 0, 2 * kQRFitPi, 240);
    const TQRSplineList list = TDataSmoother::FitQRSplines(pts, float(tol * tol));
    ASSERT_GE(list.size(), 2u);
    ExpectChain(list, pts.front(), pts.back(), 1e-3);
    double worst = 0;
    for (const auto& q : list)
        for (int i = 0; i <= 100; ++i) {
            const TPointF p = q->Eval(i / 100.0f);
            worst = std::max(worst, std::fabs(std::hypot(p.X - 100.0, p.Y + 20.0) - R));
        }
    EXPECT_LT(worst, tol);
}

TEST(QRSplineFit, CornersAndNonPositiveTolerance)
{
    // Two arcs meeting at a corner, then a straight run.
    TPoint2DArray pts = ArcPts(0, 0, 20, kQRFitPi, kQRFitPi / 2, 30);
    const TPoint2DArray b = ArcPts(20, 20, 20, kQRFitPi, 3 * kQRFitPi / 2, 30);
    pts.insert(pts.end(), b.begin() + 1, b.end());
    for (int i = 1; i <= 15; ++i)
        pts.push_back({20.0f + i * 2, 0});
    const float tol = 0.1f;
    const TQRSplineList list = TDataSmoother::FitQRSplines(pts, tol * tol);
    ExpectChain(list, pts.front(), pts.back(), 1e-3);
    for (const TPointF& p : pts)
        EXPECT_TRUE(NearAny(list, p, tol)) << p.X << "," << p.Y;
    // A zero tolerance ends, one piece per interval at worst.
    const TQRSplineList z = TDataSmoother::FitQRSplines(pts, 0);
    EXPECT_LE(z.size(), pts.size() - 1);
    ExpectChain(z, pts.front(), pts.back(), 1e-3);
    EXPECT_TRUE(TDataSmoother::FitQRSplines({}, 1).empty());
}

// Captured strokes repeat points where the pen rests: no piece of zero length comes out, the chain
// still runs from the first to the last point, and a stroke that never moves gives no piece.
TEST(QRSplineFit, RepeatedPointsGiveNoZeroLengthPieces)
{
    TPoint2DArray pts;
    for (int i = 0; i <= 40; ++i) {
        const double a = i * kQRFitPi / 40;
        const TPointF p{float(20 * std::cos(a) + 3 * std::sin(5 * a)), float(20 * std::sin(a))};
        pts.push_back(p);
        if (i % 3 == 1)
            pts.push_back(p);
    }
    for (int fitter = 0; fitter < 2; ++fitter)
        for (float tol : {0.5f, 0.2f, 0.05f}) {
            const TQRSplineList l = fitter == 0 ? TDataSmoother::FitQRSplines(pts, tol * tol)
                                                : TDataSmoother::FitQRSpiralSplines(pts, tol * tol);
            ExpectChain(l, pts.front(), pts.back(), 2e-3);
            for (const auto& q : l)
                EXPECT_NE(q->Pta(), q->Ptc()) << fitter << " " << tol;
            for (const TPointF& p : pts)
                EXPECT_TRUE(NearAny(l, p, tol * 1.0001)) << fitter << " " << tol;
        }
    const TPoint2DArray still(15, TPointF{3, 4});
    EXPECT_TRUE(TDataSmoother::FitQRSplines(still, 0.01f).empty());
    EXPECT_TRUE(TDataSmoother::FitQRSpiralSplines(still, 0.01f).empty());
}

TEST(QRSpiralFit, SampledClothoidIsFittedBySpiralPieces)
{
    const TEulerSpiral es({0, 0}, 0.0, 0.0, 0.004, 60, true);
    TPoint2DArray pts;
    es.ComputeSpiral(pts, 0, 61);
    const float tol = 0.2f;
    const auto one = TDataSmoother::FitQRSpirals(pts, 0, 60, tol * tol);
    const TQRSplineList all = TDataSmoother::FitQRSpiralSplines(pts, tol * tol);
    ExpectChain(all, pts.front(), pts.back(), 2e-3);
    for (const TPointF& p : pts)
        EXPECT_TRUE(NearAny(all, p, tol)) << p.X << "," << p.Y;
    if (one) {
        for (const TPointF& p : pts)
            EXPECT_TRUE(NearAny(*one, p, tol));
    }
    // Points far off any spiral between the ends: no fit.
    const TPoint2DArray zig = {{0, 0}, {1, 3}, {2, -3}, {3, 3}, {4, -3}, {5, 0}};
    EXPECT_FALSE(TDataSmoother::FitQRSpirals(zig, 0, 5, 0.01f).has_value());
}

// Straight strokes: one straight spiral piece; a square outline: straight sides, few pieces.
TEST(QRSpiralFit, StraightStrokesGiveFewPieces)
{
    TPoint2DArray line, square;
    for (int i = 0; i <= 100; ++i)
        line.push_back({float(i) * 0.5f, 7});
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i < 30; ++i) {
            const float u = float(i);
            square.push_back(s == 0   ? TPointF{u, 0}
                             : s == 1 ? TPointF{30, u}
                             : s == 2 ? TPointF{30 - u, 30}
                                      : TPointF{0, 30 - u});
        }
    square.push_back({0, 0});
    const TQRSplineList l = TDataSmoother::FitQRSpiralSplines(line, 0.01f);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_TRUE(l[0]->IsLine());
    const TQRSplineList sq = TDataSmoother::FitQRSpiralSplines(square, 0.01f);
    ExpectChain(sq, square.front(), square.back(), 2e-3);
    // Four sides and the corner pieces; halving every side down to the 1.0 spiral tolerance would give
    // over a hundred.
    EXPECT_LE(sq.size(), 30u);
    for (const TPointF& p : square)
        EXPECT_TRUE(NearAny(sq, p, 0.1001));
}

// Seeded wandering strokes: the spiral chain covers every point and stays joined end to end.
TEST(QRSpiralFit, StrokesGiveAJoinedChainWithinTheTolerance)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int trial = 0; trial < 12; ++trial) {
        TPoint2DArray pts;
        double x = 0, y = 0, a = kQRFitPi * u(rng), k = 0;
        for (int i = 0; i < 60 + 10 * trial; ++i) {
            pts.push_back({float(x), float(y)});
            k = std::clamp(k + 0.05 * u(rng), -0.3, 0.3);
            a += k;
            const double step = 1 + 0.5 * u(rng);
            x += step * std::cos(a);
            y += step * std::sin(a);
        }
        for (float tol : {0.3f, 0.05f}) {
            const TQRSplineList all = TDataSmoother::FitQRSpiralSplines(pts, tol * tol);
            // 2e-3: spiral ends are within 1e-5 of their chord, pieces are 32-bit.
            ExpectChain(all, pts.front(), pts.back(), 2e-3);
            for (const TPointF& p : pts)
                EXPECT_TRUE(NearAny(all, p, tol * 1.0001)) << trial;
        }
    }
}

TEST(QRConvert, BeziersBecomeConicsNearThem)
{
    TCubicBezier b;
    b.Pts[0] = {0, 0};
    b.Pts[1] = {20, 40};
    b.Pts[2] = {60, 40};
    b.Pts[3] = {80, 0};
    BzrCalcCoeffs(b);
    const TQRSplineList list = TDataSmoother::BzrsToQRSplines({b});
    ExpectChain(list, b.Pts[0], b.Pts[3], 1e-3);
    // The reducer works to 2.0; its pieces follow the cubic at least that closely.
    for (int i = 0; i <= 50; ++i)
        EXPECT_TRUE(NearAny(list, BzrEval(b, i / 50.0f), 2.0)) << i;
    EXPECT_TRUE(TDataSmoother::BzrsToQRSplines({}).empty());
}

TEST(QRSmooth, RangeIsResampledSmoothedAndReduced)
{
    EXPECT_FALSE(TDataSmoother::QRSmoothRange({}, 1, 0.1f).has_value());
    TQRSplineList tl;
    tl.push_back(std::make_unique<TQRSpline>(TPointF{0, 0}, TPointF{20, 20}, TPointF{40, 0}, 0.7f));
    tl.push_back(std::make_unique<TQRSpline>(TPointF{40, 0}, TPointF{60, -20}, TPointF{80, 0}, 0.7f));
    const auto r = TDataSmoother::QRSmoothRange(tl, 2, 0.05f);
    ASSERT_TRUE(r.has_value());
    ExpectChain(*r, {0, 0}, {80, 0}, 1e-3);
    // Sample points move at most 0.05, and the reducer adds up to 2.0.
    for (const auto& s : tl)
        for (int i = 0; i <= 20; ++i)
            EXPECT_TRUE(NearAny(*r, s->Eval(i / 20.0f), 2.05));
    // The input stays as it was.
    EXPECT_EQ(tl[0]->Ptb(), (TPointF{20, 20}));
    // A sample length beyond every piece samples each piece once, at its start, plus the last end:
    // (0, 0), (40, 0), (80, 0) smooth to a straight run.
    const auto big = TDataSmoother::QRSmoothRange(tl, 1000, 0.05f);
    ASSERT_TRUE(big.has_value());
    ExpectChain(*big, {0, 0}, {80, 0}, 1e-3);
    for (const auto& q : *big)
        for (int i = 0; i <= 10; ++i)
            EXPECT_NEAR(q->Eval(i / 10.0f).Y, 0, 1e-4);
    // A zero sample length is capped, not divided by.
    const TQRSplineList small = [] {
        TQRSplineList l;
        l.push_back(std::make_unique<TQRSpline>(TPointF{0, 0}, TPointF{1, 1}, TPointF{2, 0}, 1.0f));
        return l;
    }();
    EXPECT_TRUE(TDataSmoother::QRSmoothRange(small, 0, 0.05f).has_value());
}

TEST(QRSmooth, EntryBeziersInTheNormalisedFrame)
{
    TCubicBezier a, b;
    float scale = 0, angle = 0;
    ASSERT_TRUE(
        TDataSmoother::BuildNormalizedEntryBzrs({10, 10}, {0, 1}, {10, 30}, {1, 0}, 0, 0, 400, a, b, scale, angle));
    EXPECT_FLOAT_EQ(scale, 20.0f);
    EXPECT_TRUE(Near(angle, kQRFitPi / 2, 1e-6));
    // Straight runs: 200 long through the origin, 600 long through E, along the rotated directions.
    EXPECT_TRUE(Near(PtLength(PtSub(a.Pts[3], a.Pts[0])), 200, 1e-3));
    EXPECT_TRUE(Near(BzrEval(a, 0.5f), TPointF{0, 0}, 1e-3));
    EXPECT_TRUE(Near(PtSetLength(PtSub(a.Pts[3], a.Pts[0]), 1), TPointF{1, 0}, 1e-6));
    EXPECT_TRUE(Near(PtLength(PtSub(b.Pts[3], b.Pts[0])), 600, 1e-3));
    EXPECT_TRUE(Near(BzrEval(b, 0.5f), TPointF{400, 0}, 1e-3));
    EXPECT_TRUE(Near(PtSetLength(PtSub(b.Pts[3], b.Pts[0]), 1), TPointF{0, -1}, 1e-6));

    // Curved entries: quarter arcs of radius Scale / K (the frame enlarges lengths by Scale) with
    // the point at their middle.
    ASSERT_TRUE(TDataSmoother::BuildNormalizedEntryBzrs({0, 0}, {1, 0}, {100, 0}, {1, 0}, 0.1f, -0.05f, 400, a, b,
                                                        scale, angle));
    EXPECT_TRUE(Near(BzrEval(a, 0.5f), TPointF{0, 0}, 1e-2));
    EXPECT_TRUE(Near(BzrEval(b, 0.5f), TPointF{400, 0}, 1e-2));
    const float k0 = float(BzrCurvature(a, 0.5f)), k1 = float(BzrCurvature(b, 0.5f));
    // Quarter-circle Beziers (handles 0.5523 r): curvature at the middle within 1 % of the circle's.
    EXPECT_TRUE(Near(k0, 0.1 / 4, 0.025 * 0.01));
    EXPECT_TRUE(Near(k1, -0.05 / 4, 0.0125 * 0.01));

    EXPECT_FALSE(
        TDataSmoother::BuildNormalizedEntryBzrs({3, 3}, {1, 0}, {3, 3}, {1, 0}, 0, 0, 400, a, b, scale, angle));
}

TEST(QRSmooth, ConnectionMeetsBothEndsAndTangentLines)
{
    EXPECT_FALSE(TDataSmoother::QRSmoothConnect({5, 5}, {5, 5}, {1, 0}, {0, 1}, 0, 0).has_value());
    struct TCase {
        TPointF S, E, GS, GE;
        float K0, K1;
    };
    const TCase cases[] = {
        {{0, 0}, {100, 0}, {1, 1}, {1, -1}, 0, 0},
        {{10, 20}, {-40, 60}, {0, 1}, {-1, 0}, 0.02f, -0.01f},
    };
    for (const TCase& c : cases) {
        const auto r = TDataSmoother::QRSmoothConnect(c.S, c.E, c.GS, c.GE, c.K0, c.K1);
        ASSERT_TRUE(r.has_value());
        ASSERT_FALSE(r->empty());
        EXPECT_EQ(r->front()->Pta(), c.S);
        EXPECT_EQ(r->back()->Ptc(), c.E);
        for (size_t k = 1; k < r->size(); ++k)
            EXPECT_TRUE(Near((*r)[k - 1]->Ptc(), (*r)[k]->Pta(), 1e-2)) << k;
        // Control points on the tangent lines (32-bit projection: 1e-3 of the chord).
        const float chord = PtLength(PtSub(c.E, c.S));
        EXPECT_LT(PtLineDist(c.S, PtAdd(c.S, c.GS), r->front()->Ptb()), 1e-3 * chord);
        EXPECT_LT(PtLineDist(c.E, PtSub(c.E, c.GE), r->back()->Ptb()), 1e-3 * chord);
    }
}
