// Hostile geometry through the weld engines: crossings that leave freed segments behind, points
// far outside the grid on their way into integers, and geometry no design reaches.
#include "weld/job/GeoContourManager.h"
#include "weld/job/GeoWelder.h"
#include "weld/job/clipper_curve_utils.h"
#include "weld/qrseg/QRSegClass.h"
#include "weld/qseg/curveclass.h"
#include "weld/QSegFixtures.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace curveclass;

namespace {
// A curve from stored nodes (x, y, kind, weight) in job millimetres.
std::unique_ptr<TGeoCurve> FromNodes(const std::vector<TCurvePt>& nodes)
{
    TGeoCurveRec rec;
    rec.Closed = true;
    rec.NodeCount = int32_t(nodes.size());
    return TGeoCurve::CreateFromRec(rec, nodes);
}

TCurvePt N(float x, float y, uint8_t ct = 0, uint16_t w = 0)
{
    TCurvePt p;
    p.Pt = {x, y};
    p.ct = ct;
    p.w = w;
    return p;
}
} // namespace

TEST(WeldHostile, CrossingPairsNeverKeepFreedSegments)
{
    // Found by fuzzing the alternate weld of two curves: snapping segment ends onto their merged
    // junctions makes short segments degenerate; the intersection stage freed them while crossing
    // pairs still pointed at them (later read by the span, crossover and relinking stages).
    const std::vector<TCurvePt> a = {N(1.28999996f, 1.28999996f, 12),
                                     N(1.28999996f, 0, 1, 16384),
                                     N(34.5f, 34.5f),
                                     N(34.5f, 54),
                                     N(34.5f, 34.5f),
                                     N(1.28999996f, 1.28999996f, 12),
                                     N(0, 2.67000008f, 1, 16384),
                                     N(34.5f, 34.5f),
                                     N(34.5f, 34.5f, 4),
                                     N(-40, -39.5f, 1, 11469),
                                     N(34.5f, 26),
                                     N(0.98999995f, -44, 1, 11469),
                                     N(-0.280000001f, 2.04999995f)};
    const std::vector<TCurvePt> b = {N(53.5f, -35.5f, 4),
                                     N(-411206.25f, 1.44000006f),
                                     N(1.44000006f, 1.44000006f),
                                     N(1.44000006f, 1.44000006f, 12),
                                     N(1.44000006f, -0.810000002f),
                                     N(54, 26),
                                     N(-13, 2.04999995f, 1, 16384),
                                     N(2.08999991f, -1.17999995f),
                                     N(57, 0.459999979f),
                                     N(38.5f, 3.04999995f),
                                     N(-4.5f, -0.810000002f, 4),
                                     N(-6.05869945e+32f, -30, 1, 16384),
                                     N(-47.5f, -47.5f),
                                     N(34.5f, 34.5f, 1, 11469),
                                     N(0.669999957f, 34.5f),
                                     N(34.5f, 34.5f),
                                     N(0.330000043f, 34.5f, 1, 11469),
                                     N(22.5f, 32),
                                     N(39.5f, -20.5f, 1, 11469),
                                     N(38.5f, -0.459999979f)};
    auto geos = MakeRef<TCompoundGeo>();
    geos->AddCurve(FromNodes(a));
    geos->AddCurve(FromNodes(b));
    TGeoWelder w;
    ASSERT_TRUE(w.SetCommandFrame(geos->Bounds()));
    auto src = w.ConvertGeosToBigCurveList(geos.Get(), false);
    ASSERT_TRUE(src);
    TCrossingPairList pairs;
    TJunctionList junctions;
    auto L = qsegtest::CrossingStage(*src, pairs, junctions);
    ASSERT_FALSE(pairs.empty());
    const TSegVec& live = L->List();
    for (const auto& P : pairs)
        for (const TQSegment* s : {P->SegA, P->SegB})
            EXPECT_TRUE(!s || std::find(live.begin(), live.end(), s) != live.end()) << "pair keeps a freed segment";
    // And the whole weld runs through.
    TGeoWelder w2;
    (void)w2.AltWeldGeos(geos.Get());
}

TEST(WeldHostile, FarOutPointsSaturateOnTheirWayIntoIntegers)
{
    TClipperMan m;
    m.SetIntScale(1000);
    const float inf = std::numeric_limits<float>::infinity();
    constexpr int64_t lim = int64_t(1) << 52;
    const ClipperLib::IntPoint far = m.IntPt({1e30f, -1e30f}, 3);
    EXPECT_EQ(far.X, lim);
    EXPECT_EQ(far.Y, -lim);
    EXPECT_EQ(far.Z, 3);
    EXPECT_EQ(m.IntPt({inf, -inf}, 0).X, lim);
    EXPECT_EQ(m.IntPt({std::nanf(""), 1.5f}, 0).X, 0);
    const ClipperLib::IntPoint near = m.IntPt({1.5f, -2.25f}, 0);
    EXPECT_EQ(near.X, 1500); // in range nothing changes
    EXPECT_EQ(near.Y, -2250);
}

TEST(WeldHostile, GeometryBeyondAnyDesignIsRefusedQuickly)
{
    // Eleven nodes near 1e18 mm: the grid frame folds them onto a few cells where everything
    // overlaps; the self-weld took many seconds. Such a source is refused like one without extent.
    auto g = std::make_unique<TGeoCurve>(nullptr);
    g->BeginUpdate(1e-4f);
    const float xs[] = {1e18f, 1.2e18f, 1e18f, 1.5e18f, 1.1e18f, 1e18f, 1.3e18f, 1.05e18f, 1.4e18f, 1e18f, 1.25e18f};
    for (int i = 0; i < 11; ++i)
        g->RawLineto({xs[i], xs[(i * 7) % 11]});
    g->CloseCurrentContour(true);
    g->EndUpdate();
    TGeoWelder w;
    EXPECT_EQ(w.SelfWeldGeo(g.get()), nullptr);
    EXPECT_EQ(w.AltWeldGeo(g.get()), nullptr);
    EXPECT_EQ(w.OffsetGeo(g.get(), 1.0f, 0.01f, osRound), nullptr);
    // The reach is wide: a design a few hundred metres across still welds.
    auto big = std::make_unique<TGeoCurve>(nullptr);
    big->BeginUpdate(1e-4f);
    big->RawAddBox(MakeBoundsXY(-400000, -1000, 400000, 1000));
    big->EndUpdate();
    EXPECT_NE(TGeoWelder().SimpleWeldGeo(big.get()), nullptr);
}

TEST(WeldHostile, ClipperFrontEndsRefuseContoursBeyondReach)
{
    // A conic whose control point lies 2e12 mm out: split into plain pieces at the small offset
    // tolerance and flattened, it became millions of points for Clipper (over ten seconds here).
    auto g = std::make_unique<TGeoCurve>(nullptr);
    g->BeginUpdate(1e-4f);
    g->RawLineto({0, 10});
    g->RawLineto({320, 0});
    g->RawCurveto({320, 0}, {0, 2.2e12f}, {-1.2e10f, 10}, 0.7f);
    g->CloseCurrentContour(true);
    g->EndUpdate();
    auto geos = MakeRef<TCompoundGeo>();
    geos->AddCurve(g->Clone());
    TGeoContourManager m;
    auto welded = m.WeldGeos(geos.Get(), true);
    EXPECT_TRUE(!welded || welded->ContourCount() == 0);
    auto offset = m.Geo_OffsetWeld(g.get(), 1.5f, true);
    EXPECT_TRUE(!offset || offset->ContourCount() == 0);
    (void)m.Geo_SelfWeldQuick(g.get(), ClipperLib::pftNonZero, false);
}

TEST(WeldHostile, OffsetRefinementEndsWherePrecisionRunsOut)
{
    // Found by fuzzing the offset of two curves 600 m tall: on the grid the pieces of one conic
    // stopped getting better when halved, and the refinement recursed until the stack ran out.
    const std::vector<TCurvePt> a = {N(1.76999998f, 1, 4),
                                     N(1.74000001f, 1.74000001f),
                                     N(1.74000001f, 13.5f, 12),
                                     N(1.75999999f, -1.38298574e-15f, 1, 16384),
                                     N(1.74000001f, 2.74000001f),
                                     N(0.970000029f, -613998.375f),
                                     N(-0.5f, 0.430000007f, 4),
                                     N(0.209999993f, -24, 1, 11469),
                                     N(-48.5f, 0.109999999f),
                                     N(0.430000007f, 22.5f, 1, 16384),
                                     N(-60.5f, 0.5f),
                                     N(1.74000001f, 2.25f, 1, 11469),
                                     N(1.74000001f, 1.74000001f),
                                     N(-1.38298574e-15f, -48.5f, 1, 16384),
                                     N(-33.5f, 1.75999999f),
                                     N(-25.5f, -26),
                                     N(-57, 3.47342381e-13f, 1, 16384),
                                     N(23, 65.5f),
                                     N(0.74000001f, 1.74000001f),
                                     N(-53.5f, -0.5f)};
    const std::vector<TCurvePt> b = {N(22.5f, -48.5f, 4),
                                     N(-60.5f, 53, 1, 11469),
                                     N(0.209999993f, 1.26999998f),
                                     N(-56, 3.47342381e-13f),
                                     N(0.74000001f, 1.74000001f),
                                     N(1.74000001f, 1.74000001f),
                                     N(2.74000001f, 1.75999999f),
                                     N(-48.5f, 0.109999999f, 1, 16384),
                                     N(0.50999999f, 22.5f),
                                     N(0.459999979f, 65.5f, 1, 16384),
                                     N(-26, 23.5f),
                                     N(0.870000005f, -30.5f),
                                     N(-1.22000003f, -13, 1, 11469),
                                     N(46.5f, 1.12f),
                                     N(1.5f, 9.16869585e-41f, 1, 16384),
                                     N(49, 13.5f)};
    auto geos = MakeRef<TCompoundGeo>();
    geos->AddCurve(FromNodes(a));
    geos->AddCurve(FromNodes(b));
    TGeoWelder w;
    (void)w.OffsetGeos(geos.Get(), 2.0f, 0.01f, osNone); // ends: no stack overflow
}

TEST(WeldHostile, OutlinesOfContoursBeyondReachAreEmpty)
{
    // Found by fuzzing a Bezier record 8.6e9 mm out: its outline self-welded for minutes.
    auto g = std::make_unique<TGeoCurve>(nullptr);
    g->BeginUpdate(1e-4f);
    g->RawLineto({0, 2.1e9f});
    g->RawCurveto({0, 2.1e9f}, {5.5e5f, 8.6e9f}, {3e5f, 2.2e9f}, 1.0f);
    g->RawLineto({1e5f, 5e9f});
    g->CloseCurrentContour(true);
    g->EndUpdate();
    ASSERT_GT(g->ContourCount(), 0);
    auto o = g->GetContour(0)->Outline(1.5f, qrseg::osNormal);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->ContourCount(), 0);
    auto o2 = g->GetContour(0)->Outline2(1.5f, 0.75f, qrseg::osNormal);
    ASSERT_TRUE(o2);
    EXPECT_EQ(o2->ContourCount(), 0);
}
