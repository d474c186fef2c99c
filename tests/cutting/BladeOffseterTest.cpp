#include "cutting/BladeOffseter.h"
#include "support/Near.h"
#include <gtest/gtest.h>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

using corvane::test::Near;

namespace {

std::unique_ptr<TSimpleContour> Poly(std::initializer_list<TPointF> pts)
{
    auto c = std::make_unique<TSimpleContour>();
    for (const auto& p : pts)
        c->AddPt(p);
    c->SetToolNo(2);
    return c;
}

TBladeOffseter Offseter(float d, float overcut = 0)
{
    TBladeOffseter b;
    b.SetBladeOffset(d);
    b.SetOverCut(overcut);
    return b;
}

// On the 1/40 mm grid: the value equals its own snapped value.
bool OnGrid(const TPointF& p)
{
    return float(std::nearbyint(double(p.X) * 40) / 40) == p.X && float(std::nearbyint(double(p.Y) * 40) / 40) == p.Y;
}

} // namespace

TEST(BladeOffset, ZeroOffsetCopiesTheContour)
{
    TBladeOffseter b = Offseter(0);
    auto c = Poly({{0, 0}, {5, 0}, {5, 5}});
    TPointF vec(0, 1);
    auto r = b.ApplyBladeOffset(c.get(), vec);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->BuildPoint2DList(), c->BuildPoint2DList());
    EXPECT_EQ(b.CurrentBladePos(), TPointF(5, 5));
    auto dot = Poly({{1, 1}});
    EXPECT_EQ(b.ApplyBladeOffset(dot.get(), vec), nullptr);
}

TEST(BladeOffset, RightAngleCornerGetsAThreePointPivotArc)
{
    // d = 0.25: n = trunc(pi/2 / (2 acos(0.9))) + 1 = 2 steps; w = 0.0095 so R = 0.2595; ends
    // snapped to 1/40 mm, the 45-degree point refined onto the grid point nearest the arc.
    TBladeOffseter b = Offseter(0.25f);
    auto c = Poly({{0, 0}, {10, 0}, {10, 10}});
    TPointF vec(-1, 0); // the blade already trails along -X: last travel was towards +X
    auto r = b.ApplyBladeOffset(c.get(), vec);
    ASSERT_TRUE(r);
    const std::vector<TPointF> want = {{0.25f, 0}, {10.25f, 0}, {10.2f, 0.175f}, {10, 0.25f}, {10, 10.25f}};
    EXPECT_EQ(r->BuildPoint2DList(), want);
    EXPECT_EQ(vec, TPointF(0, -1)); // the blade trails behind the last travel direction (+Y)
    EXPECT_EQ(b.CurrentBladePos(), TPointF(10, 10.25f));
}

TEST(BladeOffset, PivotArithmetic)
{
    TBladeOffseter b = Offseter(0.25f);
    EXPECT_EQ(b.PivotStepCount(M_PI / 2), 2);
    EXPECT_EQ(b.PivotStepCount(M_PI), 4);
    TBladeOffseter none;
    EXPECT_EQ(none.PivotStepCount(M_PI), 1);
    // Every pivot point of a turn of 135 degrees lies within 0.025 mm of the arc of radius ~0.26
    // (grid snapping moves a point by at most half a unit diagonal, 0.018 mm).
    TSimpleContour out;
    b.AddPivot({0, 0}, {10, 0}, {10 - 7.07f, 7.07f}, &out, true);
    ASSERT_GE(out.Count(), 4);
    for (int i = 0; i < out.Count(); ++i) {
        const double r = std::sqrt(PtDistSqr(out.PtAt(i), {10, 0}));
        EXPECT_NEAR(r, 0.26, 0.025);
        EXPECT_TRUE(OnGrid(out.PtAt(i)));
    }
}

TEST(BladeOffset, SquareGetsAnArcAtEveryCorner)
{
    TBladeOffseter b = Offseter(0.25f);
    auto c = Poly({{0, 5}, {0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}});
    TPointF vec(0, 1);
    auto r = b.ApplyBladeOffset(c.get(), vec);
    ASSERT_TRUE(r);
    const TPointF corners[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (const TPointF& k : corners) {
        int near = 0;
        for (int i = 0; i < r->Count(); ++i) {
            const double d = std::sqrt(PtDistSqr(r->PtAt(i), k));
            if (d < 0.3) {
                EXPECT_NEAR(d, 0.26, 0.025);
                ++near;
            }
        }
        EXPECT_EQ(near, 3) << k.X << "," << k.Y;
    }
    for (int i = 0; i < r->Count(); ++i)
        EXPECT_TRUE(OnGrid(r->PtAt(i)));
}

TEST(BladeOffset, ShallowPolylineIsShiftedAlongTheChords)
{
    TBladeOffseter b = Offseter(0.25f);
    b.SetSnapToPlotterUnits(false);
    auto c = Poly({{0, 0}, {10, 0}, {20, 1}, {30, 3}});
    TPointF vec(-1, 0);
    auto r = b.ApplyBladeOffset(c.get(), vec);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->Count(), 4); // entry pivot without turn gives one point
    auto unit = [](TPointF a, TPointF b) {
        const double l = std::sqrt(PtDistSqr(a, b));
        return TPointF(float((b.X - a.X) / l), float((b.Y - a.Y) / l));
    };
    const TPointF u1 = unit({0, 0}, {20, 1});
    EXPECT_TRUE(Near(r->PtAt(1), TPointF(10 + 0.25f * u1.X, 0.25f * u1.Y), 1e-5));
    const TPointF u3 = unit({20, 1}, {30, 3});
    EXPECT_TRUE(Near(r->PtAt(3), TPointF(30 + 0.25f * u3.X, 3 + 0.25f * u3.Y), 1e-5));
}

TEST(BladeOffset, SharpnessRules)
{
    TBladeOffseter b = Offseter(0.25f);
    struct Case {
        TPointF a, bb, c;
        bool sharp;
    };
    auto turn = [](double deg, double len) {
        return TPointF(float(10 + len * std::cos(deg * M_PI / 180)), float(len * std::sin(deg * M_PI / 180)));
    };
    const Case cases[] = {
        {{9, 0}, {10, 0}, turn(40, 1), true},       // above 35 degrees
        {{9, 0}, {10, 0}, turn(20, 1), false},      // below 28 degrees, close to the chord
        {{9, 0}, {10, 0}, turn(30, 1), true},       // 30 degrees with both sides longer than d
        {{9.8f, 0}, {10, 0}, turn(30, 0.2), false}, // 30 degrees with sides of 0.2 mm
        {{0, 0}, {10, 0}, turn(20, 30), true},      // vertex more than 0.5 mm off the chord
    };
    for (const Case& k : cases)
        EXPECT_EQ(b.IsSharp(k.a, k.bb, k.c), k.sharp) << k.c.X << "," << k.c.Y;
}

TEST(BladeOffset, OpenContourNearerAtItsEndIsReversedUnlessFlippingIsOff)
{
    for (const bool dontFlip : {false, true}) {
        TBladeOffseter b = Offseter(0.25f);
        b.SetMinSwapDistMM(1);
        b.SetCurrentBladePos({0, 0});
        b.SetCO_DontFlip(dontFlip);
        auto c = Poly({{0, 25}, {0, 20}}); // end 5 mm nearer than start
        TPointF vec(0, -1);                // last travel +Y: the angle rule keeps the direction
        auto r = b.ApplyBladeOffset(c.get(), vec);
        ASSERT_TRUE(r);
        EXPECT_EQ(c->FirstPt(), dontFlip ? TPointF(0, 25) : TPointF(0, 20));
    }
}

TEST(BladeOffset, OverCutRecutsPastTheStart)
{
    TBladeOffseter b = Offseter(0.25f, 2);
    b.SetSnapToPlotterUnits(false);
    // A many-sided ring (turns of 10 degrees, smooth everywhere) of radius 20.
    auto c = std::make_unique<TSimpleContour>();
    for (int i = 0; i <= 36; ++i)
        c->AddPt(float(20 * std::cos(i * M_PI / 18)), float(20 * std::sin(i * M_PI / 18)));
    TPointF vec(0, -1);
    const int n = c->Count();
    auto r = b.ApplyBladeOffset(c.get(), vec);
    ASSERT_TRUE(r);
    // The path after the last vertex's point runs about 2 mm on along the start.
    ASSERT_GT(r->Count(), n);
    double extra = 0;
    for (int i = n; i < r->Count(); ++i)
        extra += std::sqrt(PtDistSqr(r->PtAt(i - 1), r->PtAt(i)));
    EXPECT_NEAR(extra, 2.0, 0.05);

    TBladeOffseter s = Offseter(0.25f, 2);
    auto square = Poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    TPointF v2(-1, 0); // last travel +X: the square is cut in its own direction
    auto rs = s.ApplyBladeOffset(square.get(), v2);
    ASSERT_TRUE(rs);
    // Sharp start: no overcut; the last point lies d beyond the start corner along the last side.
    EXPECT_EQ(rs->LastPt(), TPointF(0, -0.25f));
}

TEST(BladeOffset, SplitAtSharpCornersWithOvershoot)
{
    TBladeOffseter b = Offseter(0.25f);
    auto square = Poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    auto pieces = b.SplitSharpContours(square.get(), 1);
    ASSERT_TRUE(pieces);
    ASSERT_EQ(pieces->size(), 4u);
    const std::vector<TPointF> first = {{-1, 0}, {11, 0}};
    EXPECT_EQ((*pieces)[0]->BuildPoint2DList(), first);
    const std::vector<TPointF> wrap = {{0, 11}, {0, -1}};
    EXPECT_EQ((*pieces)[3]->BuildPoint2DList(), wrap);

    auto smooth = Poly({{0, 0}, {10, 0}, {20, 1}});
    auto one = b.SplitSharpContours(smooth.get(), 1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->size(), 1u);
    EXPECT_FALSE(b.SplitSharpContours(smooth.get(), 0));
}

TEST(BladeOffset, TurnFromTwoDirectionsIsAngleBetweenToTheBit)
{
    const float z = 0.0f, nz = -0.0f, big = 3e38f, tiny = 1e-38f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const TPointF vectors[] = {{1, 0},      {0, 1},      {-1, 0},     {0, -1},      {z, z},         {nz, z},
                               {z, nz},     {nz, nz},    {-1, nz},    {-1, z},      {-1, 1e-30f},   {-1, -1e-30f},
                               {3, 4},      {-3, -4},    {big, tiny}, {-big, tiny}, {tiny, -big},   {0.1f, 0.7f},
                               {-7, 0.01f}, {7, -0.01f}, {nan, 1},    {1, nan},     {1e-7f, -1e7f}, {-2.5f, 2.5f}};
    for (const TPointF& a : vectors)
        for (const TPointF& b : vectors) {
            const float want = AngleBetweenXY(a.X, a.Y, b.X, b.Y);
            const float got =
                TurnBetweenDirections(std::atan2(double(a.Y), double(a.X)), std::atan2(double(b.Y), double(b.X)));
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got));
            else
                EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want))
                    << a.X << "," << a.Y << " -> " << b.X << "," << b.Y;
        }
}

// Compensation measures each edge's direction once, however many questions it asks of the corner
// (sharp or not, the pivot's turn, the overcut).
TEST(BladeOffset, EachEdgeDirectionIsMeasuredOnce)
{
    struct Case {
        const char* name;
        std::vector<TPointF> pts;
        float overcut;
    };
    std::vector<Case> cases = {
        {"square with overcut", {{0, 5}, {0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}}, 2},
        {"zigzag (every corner a pivot)", {}, 0},
        {"64-gon", {}, 1},
        {"shallow polyline", {{0, 0}, {10, 0}, {20, 1}, {30, 3}, {40, 6}}, 0},
    };
    for (int i = 0; i < 40; ++i)
        cases[1].pts.push_back(TPointF(float(i), float(i % 2 ? 3 : 0)));
    for (int i = 0; i <= 64; ++i) {
        const double a = 2 * M_PI * (i % 64) / 64;
        cases[2].pts.push_back(TPointF(float(20 * std::cos(a)), float(20 * std::sin(a))));
    }
    for (const Case& k : cases) {
        TBladeOffseter b = Offseter(0.25f, k.overcut);
        auto c = std::make_unique<TSimpleContour>();
        for (const TPointF& p : k.pts)
            c->AddPt(p);
        const int32_t edges = c->Count() - 1;
        TPointF vec(0, 1);
        const uint64_t before = TSimpleContour::DirectionsMeasured();
        ASSERT_TRUE(b.ApplyBladeOffset(c.get(), vec)) << k.name;
        // The edges once, plus the entry (the blade's direction, the two end edges weighed against
        // it, the entry pivot's two) and the overcut's walk over the first edges again.
        EXPECT_LE(TSimpleContour::DirectionsMeasured() - before, uint64_t(edges + 8)) << k.name;
    }
}

TEST(BladeOffset, CompensationIntoOneReusedContourMatchesFreshContours)
{
    std::vector<std::unique_ptr<TSimpleContour>> a, b;
    for (int k = 0; k < 6; ++k) {
        // Large and small in turn, open and closed, so the reused room is sometimes too big.
        const int n = k % 2 ? 4 : 30;
        std::vector<TPointF> pts;
        for (int i = 0; i <= n; ++i) {
            const double t = 2 * M_PI * i / n;
            pts.push_back(TPointF(float(50 * k + 10 * std::cos(t)), float(10 * std::sin(t) * (k == 2 ? 0.3 : 1))));
        }
        if (k == 4)
            pts.pop_back();
        for (auto* list : {&a, &b}) {
            auto c = std::make_unique<TSimpleContour>();
            for (const TPointF& p : pts)
                c->AddPt(p);
            c->SetToolNo(k);
            c->SetBlockNo(k + 1);
            list->push_back(std::move(c));
        }
    }
    TBladeOffseter fresh = Offseter(0.25f, 1), reused = Offseter(0.25f, 1);
    TPointF vecA(0, 1), vecB(0, 1);
    TSimpleContour out;
    out.SetDashArray({1, 2});
    for (size_t k = 0; k < a.size(); ++k) {
        auto want = fresh.ApplyBladeOffset(a[k].get(), vecA);
        ASSERT_TRUE(want);
        ASSERT_TRUE(reused.ApplyBladeOffsetInto(b[k].get(), vecB, out));
        EXPECT_EQ(out.BuildPoint2DList(), want->BuildPoint2DList()) << k;
        EXPECT_EQ(out.ToolNo(), want->ToolNo());
        EXPECT_EQ(out.BlockNo(), want->BlockNo());
        EXPECT_TRUE(out.DashArray().empty());
        EXPECT_EQ(vecB, vecA);
        EXPECT_EQ(reused.CurrentBladePos(), fresh.CurrentBladePos());
        EXPECT_EQ(b[k]->BuildPoint2DList(), a[k]->BuildPoint2DList()); // the input turned alike
    }
    TSimpleContour dot;
    dot.AddPt(1, 1);
    EXPECT_FALSE(reused.ApplyBladeOffsetInto(&dot, vecB, out));
}

// Corners whose turn lies near the smooth and sharp angles (28 and 35 degrees) by a few float steps
// or far from them, with edges of all lengths, zero edges and signed zeros: the answer that measures
// the turn only where it must is IsSharp's, and a sharp corner's turn is AngleBetweenXY's.
TEST(BladeOffset, SharpnessWithoutMeasuringEveryTurnIsIsSharps)
{
    std::mt19937 rng(2026);
    std::uniform_real_distribution<double> unit(0, 1);
    const double deg = M_PI / 180;
    const double angles[] = {0,           1e-6,          5 * deg,  27.9999 * deg, 28 * deg, 28.0001 * deg,
                             30 * deg,    34.9999 * deg, 35 * deg, 35.0001 * deg, 60 * deg, 90 * deg,
                             179.9 * deg, 180 * deg};
    const double lengths[] = {1e-6, 0.01, 0.25, 0.3, 1, 7, 1e4};
    for (const float offset : {0.0f, 0.25f, 1.0f}) {
        TBladeOffseter b = Offseter(offset);
        int cases = 0;
        for (const double a : angles)
            for (const double sign : {1.0, -1.0})
                for (const double l1 : lengths)
                    for (const double l2 : lengths)
                        for (int k = 0; k < 3; ++k) {
                            const double dir = 2 * M_PI * unit(rng), turn = sign * (a + (unit(rng) - 0.5) * 1e-7 * k);
                            const TPointF A(float(100 * unit(rng)), float(100 * unit(rng)));
                            const TPointF B(float(A.X + l1 * std::cos(dir)), float(A.Y + l1 * std::sin(dir)));
                            const TPointF C(float(B.X + l2 * std::cos(dir + turn)),
                                            float(B.Y + l2 * std::sin(dir + turn)));
                            double t = -99;
                            const bool want = b.IsSharp(A, B, C);
                            ASSERT_EQ(b.SharpAtCorner(A, B, C, &t), want) << a << " " << l1 << " " << l2;
                            if (want) {
                                EXPECT_EQ(float(t), AngleBetweenXY(B.X - A.X, B.Y - A.Y, C.X - B.X, C.Y - B.Y));
                            }
                            ++cases;
                        }
        const TPointF odd[][3] = {{{0, 0}, {0, 0}, {1, 0}},
                                  {{1, 1}, {1, 1}, {1, 1}},
                                  {{0, 0}, {-0.0f, 0}, {0, 1}},
                                  {{0, 0}, {1, 0}, {1, 0}},
                                  {{0, 0}, {1, 0}, {0, 0}},
                                  {{0, 0}, {1, 0}, {2, 1e-30f}},
                                  {{0, 0}, {1e30f, 0}, {2e30f, 1e29f}}};
        for (const auto& c : odd)
            EXPECT_EQ(b.SharpAtCorner(c[0], c[1], c[2], nullptr), b.IsSharp(c[0], c[1], c[2]));
        EXPECT_GT(cases, 1000);
    }
}

TEST(BladeOffset, ASmoothCurveIsCompensatedWithoutMeasuringItsTurns)
{
    // A circle of 200 points (1.8 degrees a corner): only the entry's directions are measured.
    auto c = std::make_unique<TSimpleContour>();
    for (int i = 0; i <= 200; ++i) {
        const double a = 2 * M_PI * (i % 200) / 200;
        c->AddPt(float(30 * std::cos(a)), float(30 * std::sin(a)));
    }
    TBladeOffseter b = Offseter(0.25f, 1);
    TPointF vec(0, 1);
    const uint64_t before = TSimpleContour::DirectionsMeasured();
    ASSERT_TRUE(b.ApplyBladeOffset(c.get(), vec));
    EXPECT_LE(TSimpleContour::DirectionsMeasured() - before, 8u);
}

// The blade leaves an oriented contour with a vector and a position the contour alone decides:
// where ExitAfter answers, it is what the compensation itself leaves, to the bit, whatever vector
// the blade comes in with; on a contour with a point on an axis it does not answer.
TEST(BladeOffset, TheExitIsKnownAheadOfTheCompensation)
{
    auto ellipse = [](float cx, float cy, float rx, float ry, int n) {
        auto c = std::make_unique<TSimpleContour>();
        for (int i = 0; i <= n; ++i) {
            const double a = 2 * M_PI * (i % n) / n;
            c->AddPt(float(cx + rx * std::cos(a)), float(cy + ry * std::sin(a)));
        }
        return c;
    };
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TSimpleContour>()> make;
        float offset, overcut;
        bool known;
    };
    const std::vector<Case> cases = {
        {"square, overcut past a sharp start",
         [] {
             return Poly({{1, 1}, {6, 1}, {6, 6}, {1, 6}, {1, 1}});
         },
         0.25f, 2, true},
        {"ellipse, overcut along the curve", [&] { return ellipse(10, 10, 4, 2, 40); }, 0.25f, 2, true},
        {"ellipse, long overcut", [&] { return ellipse(10, 10, 1, 1, 12); }, 0.5f, 9, true},
        {"ellipse, no overcut", [&] { return ellipse(10, 10, 4, 2, 40); }, 0.25f, 0, true},
        {"open polyline",
         [] {
             return Poly({{2, 2}, {7, 3}, {9, 8}, {4, 9}});
         },
         0.25f, 2, true},
        {"two points",
         [] {
             return Poly({{2, 2}, {7, 3}});
         },
         0.25f, 2, true},
        {"zero-length edge at the end",
         [] {
             return Poly({{2, 2}, {7, 3}, {7, 3}});
         },
         0.25f, 2, true},
        {"leaves onto an axis either way round",
         [] {
             return Poly({{0.25f, 0.25f}, {6, 0.25f}, {6, 6}, {0.25f, 6}, {0.25f, 0.25f}});
         },
         0.25f, 2, false},
    };
    const TPointF incoming[] = {{0, 1}, {1, 0}, {-0.6f, 0.8f}, {0.28f, -0.96f}, {-1, 0}};
    auto bits = [](const TPointF& p) { return std::pair(std::bit_cast<uint32_t>(p.X), std::bit_cast<uint32_t>(p.Y)); };
    for (const Case& k : cases)
        for (const TPointF& in : incoming) {
            SCOPED_TRACE(k.name);
            TBladeOffseter b = Offseter(k.offset, k.overcut);
            auto c = k.make();
            b.OrientForEntry(c.get(), in);
            TPointF exitVec(7, 7), exitPos(7, 7);
            const bool known = b.ExitAfter(c.get(), exitVec, exitPos);
            EXPECT_EQ(known, k.known);
            TPointF vec = in;
            TSimpleContour out;
            ASSERT_TRUE(b.CompensateOriented(c.get(), vec, out));
            if (known) {
                EXPECT_EQ(bits(exitVec), bits(vec));
                EXPECT_EQ(bits(exitPos), bits(b.CurrentBladePos()));
                EXPECT_EQ(bits(exitPos), bits(out.LastPt()));
            }
            // The two steps are the one call.
            TBladeOffseter whole = Offseter(k.offset, k.overcut);
            auto again = k.make();
            TPointF wholeVec = in;
            TSimpleContour wholeOut;
            ASSERT_TRUE(whole.ApplyBladeOffsetInto(again.get(), wholeVec, wholeOut));
            EXPECT_EQ(wholeOut.BuildPoint2DList(), out.BuildPoint2DList());
            EXPECT_EQ(bits(wholeVec), bits(vec));
        }
    TBladeOffseter none = Offseter(0);
    auto c = Poly({{2, 2}, {7, 3}});
    TPointF v, p;
    EXPECT_FALSE(none.ExitAfter(c.get(), v, p)); // nothing compensated
}
