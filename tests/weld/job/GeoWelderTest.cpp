// The geometry welder: frame choice, small offset tolerance, conversions, welds and offsets of
// geometry curves in job millimetres.
#include "weld/job/GeoWelder.h"
#include "weld/job/OffsetTolerance.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "curves/QRUtils.h"
#include "support/Near.h"
#include <gtest/gtest.h>
#include <cmath>

using corvane::test::Near;

namespace {
std::unique_ptr<TGeoCurve> GeoBox(float x, float y, float w, float h)
{
    auto g = std::make_unique<TGeoCurve>(nullptr);
    g->BeginUpdate(1e-4f);
    g->RawAddBox(MakeBoundsXY(x, y, x + w, y + h));
    g->EndUpdate();
    return g;
}

std::unique_ptr<TGeoCurve> GeoCircle(float cx, float cy, float r)
{
    auto g = std::make_unique<TGeoCurve>(nullptr);
    g->BeginUpdate(1e-4f);
    g->RawAddCircle({cx, cy}, r);
    g->EndUpdate();
    return g;
}

// Smallest and largest distance of the on-curve nodes from a centre.
void GeoWelderRadiusRange(TGeoCurve* g, TPointF c, double& lo, double& hi)
{
    lo = 1e30;
    hi = 0;
    for (int32_t i = 0; i < g->NodeCount(); ++i) {
        const TCurvePt* n = g->GetNode(i);
        if (n->ct & ctControl)
            continue;
        const double d = std::sqrt(double(PtDistSqr(n->Pt, c)));
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
}
} // namespace

TEST(GeoWelderTolerance, SmallOffsetTol)
{
    // diagonal x 0.00025, capped at 0.025; 0.025 for bounds without area
    EXPECT_FLOAT_EQ(SmallOffsetTolerance(MakeBoundsXY(0, 0, 30, 40)), 0.0125f);
    EXPECT_FLOAT_EQ(SmallOffsetTolerance(MakeBoundsXY(0, 0, 300, 400)), 0.025f);
    EXPECT_FLOAT_EQ(SmallOffsetTolerance(MakeBoundsXY(0, 0, 300, 0)), 0.025f);
    EXPECT_FLOAT_EQ(SmallOffsetTolerance(MakeBoundsXY(5, 5, 5, 5)), 0.025f);
}

TEST(GeoWelderFrame, InflatedFrameAndRoundTrip)
{
    TGeoWelder w;
    EXPECT_EQ(w.BigScale(), 1.0);
    w.SetInflatedSrcBounds(MakeBoundsXY(10, 20, 40, 30)); // W 30, H 10: margin 40
    EXPECT_EQ(w.SrcBounds(), MakeBoundsXY(-30, -20, 80, 70));
    EXPECT_DOUBLE_EQ(w.BigScale(), 16777216.0 / 110);
    EXPECT_TRUE(Near(w.UnFlattenPt({0, 0}), {-30, -20}, 1e-6));
    EXPECT_TRUE(Near(w.UnFlattenPt({16777216, 0}), {80, -20}, 1e-4));
}

TEST(GeoWelderFrame, SourceWithoutExtentIsRefused)
{
    TGeoWelder w;
    auto dot = std::make_unique<TGeoCurve>(nullptr);
    dot->BeginUpdate(1e-4f);
    dot->RawLineto({5, 5});
    dot->RawLineto({5, 5});
    dot->CloseCurrentContour(true);
    dot->EndUpdate();
    EXPECT_EQ(w.AltWeldGeo(dot.get()), nullptr);
    EXPECT_EQ(w.BigScale(), 1.0); // no frame kept: the next operation still chooses its own
    auto box = GeoBox(0, 0, 10, 10);
    EXPECT_NE(w.AltWeldGeo(box.get()), nullptr);
}

TEST(GeoWelderFrame, CommandFrameCoversLaterShapes)
{
    // a frame chosen from the first shape alone would not hold the second one (far to the right)
    auto a = GeoBox(0, 0, 10, 10);
    auto b = GeoBox(500, 0, 10, 10);
    TGeoWelder w;
    ASSERT_TRUE(w.SetCommandFrame(BoundsUnion(a->JobBounds(), b->JobBounds())));
    auto ra = w.AltWeldGeo(a.get());
    auto rb = w.AltWeldGeo(b.get());
    ASSERT_TRUE(ra && rb);
    EXPECT_TRUE(Near(rb->JobBounds().Min, {500, 0}, 1e-3));
    EXPECT_TRUE(Near(rb->JobBounds().Max, {510, 10}, 1e-3));
}

TEST(GeoWelderWeld, TwoOverlappingBoxesWeldToTheirUnion)
{
    auto geos = MakeRef<TCompoundGeo>();
    geos->AddCurve(GeoBox(0, 0, 10, 10));
    geos->AddCurve(GeoBox(5, 5, 10, 10));
    TGeoWelder w;
    auto r = w.SimpleWeldGeos(geos.Get(), 0);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->ContourCount(), 1);
    // grid step is about 1e-6 mm here; junction snapping moves points by less than 1e-4 mm
    EXPECT_NEAR(std::fabs(r->JobAreaTotal()), 175.0, 1e-2);
}

TEST(GeoWelderWeld, OpenContoursAreIgnored)
{
    auto g = std::make_unique<TGeoCurve>(nullptr);
    g->BeginUpdate(1e-4f);
    g->RawLineto({0, 0});
    g->RawLineto({10, 0});
    g->RawLineto({10, 10});
    g->EndUpdate();
    g->SetClosed(false);
    TGeoWelder w;
    EXPECT_EQ(w.SimpleWeldGeo(g.get()), nullptr);
}

// Circles are made of quarter conics; the weld engine works on plain quadratics. The conics are
// split into plain quadratics within the small offset tolerance first, so a circle comes back
// round: without that, a quarter conic read as a parabola bulges by 6 % of the radius at 45 degrees.
TEST(GeoWelderOffset, CircleStaysRoundThroughTheEngine)
{
    auto c = GeoCircle(0, 0, 5);
    TGeoWelder w;
    auto r = w.OffsetGeo(c.get(), -1, 0.01f, curveclass::osRound);
    ASSERT_TRUE(r);
    double lo, hi;
    GeoWelderRadiusRange(r.get(), {0, 0}, lo, hi);
    EXPECT_NEAR(lo, 4.0, 0.03);
    EXPECT_NEAR(hi, 4.0, 0.03);
}

TEST(GeoWelderOffset, OffsetGeosBelowToleranceIsThePlainWeld)
{
    auto geos = MakeRef<TCompoundGeo>();
    geos->AddCurve(GeoBox(0, 0, 10, 10));
    TGeoWelder w;
    auto r = w.OffsetGeos(geos.Get(), 0.001f, 0.01f, curveclass::osRound);
    ASSERT_TRUE(r);
    EXPECT_NEAR(std::fabs(r->JobAreaTotal()), 100.0, 1e-2);
    auto grown = w.OffsetGeos(geos.Get(), 1, 0.01f, curveclass::osRound);
    ASSERT_TRUE(grown);
    EXPECT_NEAR(std::fabs(grown->JobAreaTotal()), 100 + 40 + M_PI, 0.05);
}

TEST(GeoWelderWeld, PunchOutCutsTheSourceOutOfEachTarget)
{
    auto src = GeoBox(5, 5, 10, 10); // overlaps the target's upper right quarter
    auto targets = MakeRef<TCompoundGeo>();
    targets->AddCurve(GeoBox(0, 0, 10, 10));
    targets->GetGeoCurve(0)->SetColorNo(7);
    TGeoWelder w;
    auto cut = w.PunchOutGeos(src.get(), targets.Get(), true);
    ASSERT_TRUE(cut);
    ASSERT_EQ(cut->GeoCount(), 1);
    EXPECT_NEAR(std::fabs(cut->GetGeoCurve(0)->JobAreaTotal()), 75, 1e-2);
    EXPECT_EQ(cut->GetGeoCurve(0)->ColorNo(), 7);
    TGeoWelder w2;
    auto joined = w2.PunchOutGeos(src.get(), targets.Get(), false);
    ASSERT_TRUE(joined);
    EXPECT_NEAR(std::fabs(joined->GetGeoCurve(0)->JobAreaTotal()), 175, 1e-2);
}

TEST(GeoWelderWeld, SimplifyRemovesWhatLaterCurvesCover)
{
    auto geos = MakeRef<TCompoundGeo>();
    geos->AddCurve(GeoBox(0, 0, 10, 10));
    geos->AddCurve(GeoBox(5, 0, 10, 10));
    TGeoWelder w;
    auto r = w.SimplifyGeos(geos.Get());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->GeoCount(), 2);
    EXPECT_NEAR(std::fabs(r->GetGeoCurve(0)->JobAreaTotal()), 50, 1e-2);
    EXPECT_NEAR(std::fabs(r->GetGeoCurve(1)->JobAreaTotal()), 100, 1e-2);
}

TEST(GeoWelderWeld, AltWeldOfABowTie)
{
    auto bow = std::make_unique<TGeoCurve>(nullptr);
    bow->BeginUpdate(1e-4f);
    bow->RawLineto({0, 0});
    bow->RawLineto({10, 10});
    bow->RawLineto({10, 0});
    bow->RawLineto({0, 10});
    bow->CloseCurrentContour(true);
    bow->EndUpdate();
    TGeoWelder w;
    // even-odd: both lobes are kept as outlines (one ring touching itself at the crossing)
    auto r = w.AltWeldGeo(bow.get());
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->JobAreaTotal(), 50, 1e-2);
    for (int32_t i = 0; i < r->ContourCount(); ++i)
        EXPECT_GT(r->GetContour(i)->JobArea(), 0);
    // by winding, the lobe that runs the other way has count -2 and is left out
    TGeoWelder w2;
    auto s = w2.SelfWeldGeo(bow.get());
    ASSERT_TRUE(s);
    ASSERT_EQ(s->ContourCount(), 1);
    EXPECT_NEAR(std::fabs(s->JobAreaTotal()), 25, 1e-2);
}

TEST(GeoWelderConvert, TinyPiecesMergeIntoTheirNeighbours)
{
    TQRSplineList L;
    L.push_back(std::make_unique<TQRSpline>(TPointF{0, 0}, TPointF{0.0005f, 0}, TPointF{0.001f, 0}, 0.0f));
    L.push_back(std::make_unique<TQRSpline>(TPointF{0.001f, 0}, TPointF{5, 0}, TPointF{10, 0}, 0.0f));
    L.push_back(std::make_unique<TQRSpline>(TPointF{10, 0}, TPointF{10, 0.0005f}, TPointF{10, 0.001f}, 0.0f));
    L.push_back(std::make_unique<TQRSpline>(TPointF{10, 0.001f}, TPointF{10, 5}, TPointF{10, 10}, 0.0f));
    TGeoWelder::RemoveTinyQRSplines(L, 0.01f);
    ASSERT_EQ(L.size(), 2u);
    // the tiny third piece went into the second, the tiny first piece into the (new) second
    EXPECT_EQ(L[0]->Pta(), (TPointF{0, 0}));
    EXPECT_EQ(L[0]->Ptc(), (TPointF{10, 0.001f}));
    EXPECT_EQ(L[1]->Ptc(), (TPointF{10, 10}));
}

TEST(GeoWelderWeld, CompoundAndSelfWeldVariants)
{
    auto geos = MakeRef<TCompoundGeo>();
    geos->AddCurve(GeoBox(0, 0, 10, 10));
    geos->AddCurve(GeoBox(5, 5, 10, 10));
    TGeoWelder w;
    auto alt = w.AltWeldGeos(geos.Get());
    ASSERT_TRUE(alt);
    EXPECT_NEAR(alt->JobAreaTotal(), 200 - 2 * 25, 1e-2); // even-odd: the overlap is left out
    // two overlapping boxes in one curve: each contour self-welded, then welded together
    auto two = std::make_unique<TGeoCurve>(nullptr);
    two->BeginUpdate(1e-4f);
    two->RawAddBox(MakeBoundsXY(0, 0, 10, 10));
    two->RawAddBox(MakeBoundsXY(5, 5, 15, 15));
    two->EndUpdate();
    TGeoWelder w2;
    auto s1 = w2.SelfWeldGeo1(two.get());
    ASSERT_TRUE(s1);
    EXPECT_NEAR(std::fabs(s1->JobAreaTotal()), 175, 1e-2);
    EXPECT_EQ(TGeoWelder().AltWeldGeos(nullptr), nullptr);
}

TEST(GeoWelderConvert, ReduceGeoNodesKeepsOpenContours)
{
    auto g = std::make_unique<TGeoCurve>(nullptr);
    g->BeginUpdate(1e-4f);
    g->RawLineto({0, 0});
    g->RawLineto({5, 0});
    g->RawLineto({10, 0});
    g->RawLineto({10, 10});
    g->EndUpdate();
    g->SetClosed(false);
    TGeoWelder w;
    auto r = w.ReduceGeoNodes(g.get(), 0, 0.01f);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->ContourCount(), 1);
    EXPECT_FALSE(r->Closed());
    EXPECT_LE(r->NodeCount(), 3); // the collinear middle node merges away
}
