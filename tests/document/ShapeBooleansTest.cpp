// The one road of the shape booleans: the self weld keeps the result it had when the frame ran it
// with its own tolerances, leaves without a solid outline come back unused, every clip road takes
// the shapes within the one overlap tolerance, and the cutting contour keeps or drops its holes.
#include "CurrentDocFixture.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "document/ShapeBooleans.h"
#include "document/ShapeDocEditor.h"
#include "weld/clipper/ClipperFlatBezierUtils.h"
#include "weld/job/CurveConverters.h"
#include "weld/job/GeoWelder.h"

#include <gtest/gtest.h>

namespace {

TRefPtr<TShape> RoadCircles(std::initializer_list<TRectF> boxes)
{
    TPathData p;
    for (const TRectF& r : boxes)
        p.AddEllipse(r);
    return TRefPtr<TShape>(PathDataToBezierShape(&p));
}

TRefPtr<TShape> RoadRect(float x0, float y0, float x1, float y1)
{
    return TRefPtr<TShape>(MakeRectShape(x0, y0, x1, y1));
}

// The self weld as the editing frame ran it, with the tolerances it wrote down itself.
TRefPtr<TBezierShape> RoadFormerSelfWeld(const std::vector<TShape*>& leaves, bool alternate)
{
    auto geos = MakeRef<TCompoundGeo>();
    TBounds2D frame = InvalidBounds;
    for (TShape* leaf : leaves) {
        TBezierCurve* bz = leaf->GetBzr();
        std::unique_ptr<TGPGraphicsPath> path = bz && bz->IsSolid() ? leaf->BuildJobGraphicsPath(nullptr) : nullptr;
        if (!path)
            continue;
        TGeoCurve g;
        g.BeginUpdate(1e-4f);
        g.RawAddPath(path.get());
        g.EndUpdate();
        g.SetClosed(true);
        std::unique_ptr<TGeoCurve> q = g.BuildQuadGeo(0.5f, nullptr);
        TShapeBooleans::FixOutlineWinding(q);
        if (!q)
            continue;
        frame = BoundsUnion(frame, q->JobBounds());
        geos->AddCurve(std::move(q));
    }
    TGeoWelder welder;
    welder.SetCommandFrame(frame);
    auto welded = MakeRef<TCompoundGeo>();
    for (int32_t i = 0; i < geos->GeoCount(); ++i)
        if (auto r = alternate ? welder.AltWeldGeo(geos->GetGeoCurve(i)) : welder.SimpleWeldGeo(geos->GetGeoCurve(i)))
            welded->AddCurve(std::move(r));
    std::unique_ptr<TGeoCurve> united =
        welded->GeoCount() == 1 ? TGeoCurve::Clone(welded->GetGeoCurve(0)) : welder.SimpleWeldGeos(welded.Get(), 0);
    std::unique_ptr<TGPGraphicsPath> path = united ? united->BuildPath(0.25f, nullptr) : nullptr;
    return path ? PathDataToBezierShape(path.get()) : nullptr;
}

// The shape's job path, point by point.
std::vector<TPathPoint> RoadPoints(TShape* s)
{
    std::vector<TPathPoint> out;
    if (std::unique_ptr<TGPGraphicsPath> p = s->BuildJobGraphicsPath(nullptr))
        for (int i = 0; i < p->Count(); ++i)
            out.push_back(p->Points(i));
    return out;
}

class ShapeBooleansRoadTest : public TCurrentDocTest {};

} // namespace

TEST(ShapeBooleansRoad, TheSelfWeldGivesWhatTheFrameGaveWithItsOwnTolerances)
{
    const TRefPtr<TShape> pair = RoadCircles({TRectF(20, 20, 40, 40), TRectF(32, 20, 52, 40)});
    const TRefPtr<TShape> third = RoadCircles({TRectF(45, 25, 70, 50)});
    const TRefPtr<TShape> box = RoadRect(0, 0, 25, 10);
    // Deep cubic waves: their quadratic approximation depends on the tolerance.
    TPathData w;
    w.MoveTo({0, 0});
    w.CurveTo({30, 60}, {60, -60}, {90, 0});
    w.LineTo({90, 30});
    w.CurveTo({60, 90}, {30, -30}, {0, 30});
    w.ClosePath();
    const TRefPtr<TShape> wave(PathDataToBezierShape(&w));
    const std::vector<TShape*> leaves{pair.Get(), third.Get(), box.Get(), wave.Get()};
    for (bool alternate : {false, true}) {
        const TRefPtr<TBezierShape> road = TShapeBooleans::SelfWeld(leaves, alternate, nullptr);
        const TRefPtr<TBezierShape> former = RoadFormerSelfWeld(leaves, alternate);
        ASSERT_TRUE(road && former) << "alternate " << alternate;
        const std::vector<TPathPoint> a = RoadPoints(road.Get()), b = RoadPoints(former.Get());
        ASSERT_EQ(a.size(), b.size()) << "alternate " << alternate;
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].Kind, b[i].Kind) << i;
            EXPECT_EQ(a[i].Point.X, b[i].Point.X) << i;
            EXPECT_EQ(a[i].Point.Y, b[i].Point.Y) << i;
        }
    }
}

TEST(ShapeBooleansRoad, APathsSelfWeldIsItsQuadraticOutlineWeldedByTheRuleAsked)
{
    // Two crossing loops of deep waves: the fill rule decides the overlap, and the quadratic
    // approximation depends on the tolerance.
    TGPGraphicsPath p;
    p.MoveTo({0, 0});
    p.CurveTo({30, 60}, {60, -60}, {90, 0});
    p.LineTo({90, 30});
    p.CurveTo({60, 90}, {30, -30}, {0, 30});
    p.ClosePath();
    p.AddEllipse(TRectF(40, 5, 70, 25));
    for (bool winding : {true, false}) {
        TGeoCurve g;
        g.BeginUpdate(1e-4f);
        g.RawAddPath(&p);
        g.EndUpdate();
        g.SetClosed(true);
        const std::unique_ptr<TGeoCurve> quad = g.BuildQuadGeo(0.25f, nullptr);
        ASSERT_TRUE(quad);
        const std::unique_ptr<TGeoCurve> former = GeoSelfWeld(quad.get(), winding);
        const std::unique_ptr<TGeoCurve> road = TShapeBooleans::SelfWeldPath(&p, winding);
        ASSERT_TRUE(road && former) << "winding " << winding;
        const std::unique_ptr<TGPGraphicsPath> a = road->BuildPath(0.25f, nullptr), b = former->BuildPath(0.25f, nullptr);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->Count(), b->Count()) << "winding " << winding;
        for (int i = 0; i < a->Count(); ++i)
            EXPECT_EQ(a->Points(i), b->Points(i)) << i;
    }
    EXPECT_FALSE(TShapeBooleans::SelfWeldPath(nullptr, true));
}

TEST(ShapeBooleansRoad, LeavesWithoutASolidOutlineComeBackUnusedInOrder)
{
    const TRefPtr<TShape> lineA(MakeLineShape(0, 0, 10, 10));
    const TRefPtr<TShape> box = RoadRect(20, 0, 30, 10);
    const TRefPtr<TShape> lineB(MakeLineShape(40, 0, 50, 10));
    std::vector<TShape*> unused;
    const TRefPtr<TBezierShape> welded =
        TShapeBooleans::SelfWeld({lineA.Get(), box.Get(), lineB.Get()}, false, &unused);
    ASSERT_TRUE(welded);
    EXPECT_NEAR(welded->JobBounds().Min.X, 20, 0.01f);
    EXPECT_NEAR(welded->JobBounds().Max.X, 30, 0.01f);
    EXPECT_EQ(unused, (std::vector<TShape*>{lineA.Get(), lineB.Get()}));

    // Nothing weldable: no shape, every leaf unused.
    unused.clear();
    EXPECT_FALSE(TShapeBooleans::SelfWeld({lineA.Get()}, true, &unused));
    EXPECT_EQ(unused, std::vector<TShape*>{lineA.Get()});
}

TEST_F(ShapeBooleansRoadTest, EveryClipRoadTakesTheShapesWithinTheOneOverlapTolerance)
{
    const float tol = TShapeBooleans::ClipOverlapTolMM;
    // The clip spans x 10..20; one shape ends just inside the tolerance to its left, one just beyond
    // it to its right.
    TBezierCurvePtr clipCurve = MakeRectCurve(10, 0, 20, 10);
    const TRefPtr<TShape> near = RoadRect(0, 0, 10 - 0.8f * tol, 10);
    const TRefPtr<TShape> far = RoadRect(20 + 1.2f * tol, 0, 30, 10);

    // Clipping a list of flat shapes: the far shape comes back itself, the near one was welded.
    auto flat = MakeRef<TRefList>();
    flat->Add(TRefObj::Borrow(near.Get()));
    flat->Add(TRefObj::Borrow(far.Get()));
    auto out = MakeRef<TRefList>();
    EXPECT_TRUE(TShapeBooleans::Clip(clipCurve.get(), woPunchOut, flat.Get(), out.Get()));
    ASSERT_EQ(out->Count(), 2);
    EXPECT_NE(ShapeAt(*out, 0), near.Get());
    EXPECT_EQ(ShapeAt(*out, 1), far.Get());

    // Clipping in place (the brush): the far shape keeps its place, the near one gives way.
    TShape* nearInList = Add(RoadRect(0, 0, 10 - 0.8f * tol, 10));
    TShape* farInList = Add(RoadRect(20 + 1.2f * tol, 0, 30, 10));
    TBezierCurvePtr brush = MakeRectCurve(10, 0, 20, 10);
    TShapeBooleans::ClipList(Ed, &List(), brush, woPunchOut, false);
    EXPECT_EQ(brush, nullptr);
    EXPECT_EQ(List().IndexOf(nearInList), -1);
    EXPECT_EQ(List().IndexOf(farInList), 0);
    EXPECT_EQ(List().Count(), 2);
}

TEST(ShapeBooleansRoad, TheCuttingContourKeepsItsHolesOnlyWhenAsked)
{
    // A 20 mm square with a 10 mm square hole, grown by 1 mm.
    TBezierCurvePtr ring = NewBezierCurve();
    ring->BeginUpdate();
    for (const TBounds2D& r : {TBounds2D{{0, 0}, {20, 20}}, TBounds2D{{5, 5}, {15, 15}}}) {
        ring->MoveTo(r.Min);
        ring->Lineto({r.Max.X, r.Min.Y});
        ring->Lineto(r.Max);
        ring->Lineto({r.Min.X, r.Max.Y});
        ring->CloseCurrent(true);
    }
    ring->EndUpdate();
    ring->SetIsSolid(true);
    std::unique_ptr<TGeoCurve> quad = BezierCurveToQuadGeo(ring.get());
    ASSERT_TRUE(quad);
    std::unique_ptr<TGeoCurve> outline = TShapeBooleans::SelfWeldOutline(quad.get(), false);
    ASSERT_TRUE(outline);
    auto base = MakeRef<TCompoundGeo>();
    base->AddCurve(std::move(outline));
    for (bool holes : {true, false}) {
        const std::unique_ptr<TGeoCurve> c = TShapeBooleans::CuttingContour(base.Get(), 1, holes, true);
        ASSERT_TRUE(c) << "holes " << holes;
        EXPECT_EQ(c->ContourCount(), holes ? 2 : 1);
        EXPECT_NEAR(c->JobBounds().Min.X, -1, 0.05f);
        EXPECT_NEAR(c->JobBounds().Max.X, 21, 0.05f);
    }
}
