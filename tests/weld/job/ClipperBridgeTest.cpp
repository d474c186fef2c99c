// The Clipper contour bridge: flattening with source tags, union and rebuilding of curve pieces.
#include "weld/job/clipper_curve_utils.h"
#include "curves/GeoCurveClass.h"
#include "support/Near.h"
#include "weld/GeoCurveFixtures.h"
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <random>
#include <vector>

using corvane::test::Near;

using geotest::Geo;

namespace {
int CurvePieces(TGeoCurve* g)
{
    int n = 0;
    for (int32_t i = 0; i < g->NodeCount(); ++i)
        n += (g->GetNode(i)->ct & ctControl) != 0;
    return n;
}
} // namespace

TEST(ClipperBridgeFlatten, StraightLineGivesItsEndsWithZeroTags)
{
    auto g = Geo([](TGeoCurve& c) {
        c.RawLineto({0, 0});
        c.RawLineto({10, 0});
    });
    g->SetClosed(false);
    TClipperMan cm;
    cm.SetIntScale(1000);
    TMiniSegList segs;
    auto p = cm.FlattenGeoPath(g->GetContour(0), segs);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].X, 0);
    EXPECT_EQ(p[1].X, 10000);
    EXPECT_EQ(p[0].Z, 0);
    EXPECT_EQ(p[1].Z, 0);
    ASSERT_EQ(segs.size(), 1u); // entry 0 only, kept empty
    EXPECT_EQ(segs[0], nullptr);
}

TEST(ClipperBridgeFlatten, CurvePointsCarryTheirPieceNumber)
{
    auto g = Geo([](TGeoCurve& c) { c.RawCurveto({0, 0}, {5, 10}, {10, 0}, 1.0f); });
    g->SetClosed(false);
    TClipperMan cm;
    cm.SetIntScale(1000);
    TMiniSegList segs;
    auto p = cm.FlattenGeoPath(g->GetContour(0), segs, false);
    ASSERT_GT(p.size(), 4u);
    for (const auto& v : p)
        EXPECT_EQ(v.Z, 1);
    ASSERT_EQ(segs.size(), 2u);
    // a tiny curve (chord below MinFlatDist) gives only its start point
    auto tiny = Geo([](TGeoCurve& c) { c.RawCurveto({0, 0}, {0.02f, 0.05f}, {0.05f, 0}, 1.0f); });
    tiny->SetClosed(false);
    TMiniSegList s2;
    EXPECT_EQ(cm.FlattenGeoPath(tiny->GetContour(0), s2, false).size(), 1u);
}

// The turn test that decides where a piece is flat: the directions' angle difference folded
// into 0..pi, under one radian. Turns just either side of one radian, straight on, straight back,
// zero-length legs and random float points agree with that formula.
TEST(ClipperBridgeFlatten, GentleTurnIsTheFoldedAngleDifferenceUnderOneRadian)
{
    auto byAngles = [](const TPointF& a, const TPointF& b, const TPointF& c) {
        double t = std::fabs(std::atan2(double(b.Y) - a.Y, double(b.X) - a.X) -
                             std::atan2(double(c.Y) - b.Y, double(c.X) - b.X));
        if (t >= 3.14159265358979323846)
            t = 2 * 3.14159265358979323846 - t;
        return t < 1.0;
    };
    std::vector<std::array<TPointF, 3>> cases;
    for (const double from : {0.0, 0.3, 2.0, -2.9, 3.14159})
        for (const double turn : {0.0, 0.5, 0.999999, 1.0 - 1e-12, 1.0, 1.0 + 1e-12, 1.000001, 2.0, 3.14159265358979,
                                  -1.0, -0.999999, -1.000001})
            for (const double len : {1e-3, 1.0, 1e4}) {
                const TPointF a{10, 20};
                const TPointF b{float(10 + len * std::cos(from)), float(20 + len * std::sin(from))};
                const TPointF c{float(b.X + 3 * len * std::cos(from + turn)),
                                float(b.Y + 3 * len * std::sin(from + turn))};
                cases.push_back({a, b, c});
            }
    cases.push_back({TPointF{1, 1}, TPointF{1, 1}, TPointF{2, 5}});
    cases.push_back({TPointF{1, 1}, TPointF{2, 5}, TPointF{2, 5}});
    cases.push_back({TPointF{0, 0}, TPointF{0, 0}, TPointF{0, 0}});
    cases.push_back({TPointF{0, 0}, TPointF{-1, 0}, TPointF{-1, -1e-30f}});
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> at(-100, 100);
    for (int i = 0; i < 20000; ++i)
        cases.push_back({TPointF{at(rng), at(rng)}, TPointF{at(rng), at(rng)}, TPointF{at(rng), at(rng)}});
    int under = 0;
    for (const auto& [a, b, c] : cases) {
        EXPECT_EQ(TClipperMan::GentleTurn(a, b, c), byAngles(a, b, c))
            << a.X << "," << a.Y << " " << b.X << "," << b.Y << " " << c.X << "," << c.Y;
        under += byAngles(a, b, c);
    }
    EXPECT_GT(under, 100);
    EXPECT_LT(under, int(cases.size()) - 100);
}

TEST(ClipperBridgeRebuild, CircleRoundTripKeepsCurvePieces)
{
    auto g = Geo([](TGeoCurve& c) { c.RawAddCircle({0, 0}, 5); });
    TClipperMan cm;
    cm.SetIntScale(1000);
    TMiniSegList segs;
    auto paths = cm.FlattenGeoPaths(g.get(), segs);
    auto welded = cm.WeldPaths(paths, ClipperLib::pftNonZero);
    ASSERT_EQ(welded.size(), 1u);
    auto r = cm.UnflattenGeoPaths(welded, segs);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->ContourCount(), 1);
    // quadratic pieces come back instead of hundreds of flat points
    EXPECT_GE(CurvePieces(r.get()), 4);
    EXPECT_LE(r->NodeCount(), 40);
    // area of a circle of radius 5 (the integer grid is 0.001 mm)
    EXPECT_NEAR(std::fabs(r->JobAreaTotal()), M_PI * 25, 0.05);
}

TEST(ClipperBridgeRebuild, TwoBoxesUnite)
{
    auto g = Geo([](TGeoCurve& c) {
        c.RawAddBox(MakeBoundsXY(0, 0, 10, 10));
        c.RawAddBox(MakeBoundsXY(5, 5, 15, 15));
    });
    TClipperMan cm;
    cm.SetIntScale(1000);
    TMiniSegList segs;
    cm.BeginClipper();
    cm.AddToClipper(cm.FlattenGeoPaths(g.get(), segs));
    auto sol = cm.EndClipper(ClipperLib::pftNonZero);
    auto r = cm.UnflattenGeoPaths(sol, segs);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ContourCount(), 1);
    EXPECT_NEAR(std::fabs(r->JobAreaTotal()), 175, 1e-3);
}

TEST(ClipperBridgeRebuild, PieceControlPoint)
{
    const TPointF A{0, 0}, B{5, 10}, C{10, 0};
    EXPECT_TRUE(Near(TClipperMan::PieceControlPt(A, B, C, 0, 1), B, 1e-5));
    // a tiny end piece gets the middle of its own ends, not of the whole piece (no spike)
    const double lo = 0.9995, u = 1 - lo;
    const TPointF plo{float(2 * u * lo * 5 + lo * lo * 10), float(2 * u * lo * 10)};
    EXPECT_TRUE(Near(TClipperMan::PieceControlPt(A, B, C, lo, 1), {(plo.X + 10) / 2, plo.Y / 2}, 1e-5));
    // the left half has its control point half-way to B
    EXPECT_TRUE(Near(TClipperMan::PieceControlPt(A, B, C, 0, 0.5), {2.5f, 5}, 1e-5));
}

TEST(ClipperBridgeFilter, InsetPathsOutsideTheSourceAreDropped)
{
    TClipperMan cm;
    cm.SetIntScale(1000);
    ClipperLib::Paths p{{{1000, 1000}, {9000, 1000}, {9000, 9000}}, {{-5000, 0}, {20000, 0}, {20000, 20000}}};
    EXPECT_TRUE(cm.FilterInsetPaths(p, MakeBoundsXY(0, 0, 10, 10), 1.0f, 0.1f));
    EXPECT_FALSE(p[0].empty());
    EXPECT_TRUE(p[1].empty());
}
