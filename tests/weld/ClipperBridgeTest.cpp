// The Clipper contour bridge: flattening with source tags, union and rebuilding of curve pieces.
#include "weld/job/clipper_curve_utils.h"
#include "curves/GeoCurveClass.h"
#include "support/Near.h"
#include "weld/GeoCurveFixtures.h"
#include <gtest/gtest.h>
#include <cmath>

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
