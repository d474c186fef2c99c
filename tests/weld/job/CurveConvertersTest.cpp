// Conversions between shape paths, Bezier curves and geometry curves, and the one-shot weld and
// offset wrappers.
#include "weld/job/CurveConverters.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {
// A square of side s with its minimum corner at (x, y). The caller owns the curve and passes it on
// to a compound through AddCurve.
std::unique_ptr<TGeoCurve> ConvertersBox(float x, float y, float s)
{
    auto g = std::make_unique<TGeoCurve>(nullptr);
    g->BeginUpdate(1e-4f);
    g->RawAddBox(MakeBoundsXY(x, y, x + s, y + s));
    g->EndUpdate();
    return g;
}
} // namespace

TEST(CurveConverters, PathToBezierPointFlags)
{
    TGPGraphicsPath p;
    p.MoveTo({0, 0});
    p.LineTo({10, 0});
    p.CurveTo({12, 2}, {12, 8}, {10, 10});
    p.ClosePath();
    auto c = PathToBzCurve(&p);
    ASSERT_TRUE(c);
    // One point for the move, one for the line and three for the curve (two controls and its end);
    // closing the path adds none.
    ASSERT_EQ(c->PtCount(), 5);
    // Only the low four bits are compared, so other bits in Flag cannot fail the test. The first
    // control point carries 2, the second 3.
    EXPECT_EQ(c->GetPurePt(2)->Flag & 0xF, 2);
    EXPECT_EQ(c->GetPurePt(3)->Flag & 0xF, 3);
    EXPECT_EQ(c->GetPurePt(4)->Flag & 0xF, 3); // the curve's end keeps flag 3
    EXPECT_TRUE(c->IsSolid());
    EXPECT_TRUE(c->IsForceClose());
    EXPECT_EQ(PathToBzCurve(nullptr), nullptr);

    // A lone move still converts to a curve of one point; only a null path gives null.
    TGPGraphicsPath dot;
    dot.MoveTo({1, 1});
    dot.ClosePath();
    auto d = PathToBzCurve(&dot);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->PtCount(), 1);
    EXPECT_TRUE(d->IsSolid() && d->IsForceClose());
}

TEST(CurveConverters, BezierToQuadGeoAndBack)
{
    auto c = NewBezierCurve();
    c->BeginUpdate();
    c->MoveTo({0, 0});
    c->Lineto({10, 0});
    c->Lineto({10, 10});
    c->Lineto({0, 10});
    c->CloseCurrent(true);
    c->EndUpdate();
    c->SetIsSolid(true);
    auto g = BezierCurveToQuadGeo(c.get());
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->Closed());
    // The sign of the area follows the direction of the outline, so only its size is compared: 10
    // x 10.
    EXPECT_NEAR(std::fabs(g->JobAreaTotal()), 100, 1e-3);
    auto back = GeoToBzCurve(g.get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ContourCount(), 1);

    // Unlike the path conversion above, a single point gives null here, as it has no segment to
    // convert.
    auto one = NewBezierCurve();
    one->BeginUpdate();
    one->MoveTo({1, 1});
    one->EndUpdate();
    EXPECT_EQ(BezierCurveToQuadGeo(one.get()), nullptr);
}

TEST(CurveConverters, OffsetWeldOfCompounds)
{
    auto geo = MakeRef<TCompoundGeo>();
    geo->AddCurve(ConvertersBox(0, 0, 10));
    geo->AddCurve(ConvertersBox(11, 0, 10)); // 1 apart: grown by 1 they weld into one outline
    auto r = CompoundGeoOffsetWeld(geo.Get(), 1, false, false, false);
    ASSERT_TRUE(r);
    // The grown boxes reach from -1 to 11 and from 10 to 22 in x, so they overlap by 1.
    EXPECT_EQ(r->ContourCount(), 1);
    auto lines = MakeRef<TCompoundGeo>();
    auto l = std::make_unique<TGeoCurve>(nullptr);
    l->BeginUpdate(1e-4f);
    l->RawLineto({0, 0});
    l->RawLineto({10, 0});
    l->EndUpdate();
    l->SetClosed(false);
    l->SetIsThinLine(true);
    lines->AddCurve(std::move(l));
    // An open thin line gives no result unless the last argument is true.
    EXPECT_EQ(CompoundGeoOffsetWeld(lines.Get(), 1, false, false, false), nullptr);
    auto outlined = CompoundGeoOffsetWeld(lines.Get(), 1, false, false, true);
    ASSERT_TRUE(outlined);
    // The body is 10 long and 2 wide, which makes 20. Each end adds 4/3, the area of a parabola of
    // base 2 and height 1; half circles would add pi in all, which is outside the tolerance.
    EXPECT_NEAR(std::fabs(outlined->JobAreaTotal()), 20 + 8.0 / 3, 0.05);
}

TEST(CurveConverters, SelfWeldAndWeld)
{
    // The sides (0, 0)-(10, 10) and (10, 0)-(0, 10) cross at (5, 5), leaving two triangular lobes
    // that run opposite ways.
    auto bow = std::make_unique<TGeoCurve>(nullptr);
    bow->BeginUpdate(1e-4f);
    bow->RawLineto({0, 0});
    bow->RawLineto({10, 10});
    bow->RawLineto({10, 0});
    bow->RawLineto({0, 10});
    bow->CloseCurrentContour(true);
    bow->EndUpdate();
    auto w = GeoSelfWeld(bow.get(), true);
    ASSERT_TRUE(w);
    // Both lobes are kept, each as its own contour.
    EXPECT_EQ(w->ContourCount(), 2);
    auto geo = MakeRef<TCompoundGeo>();
    geo->AddCurve(ConvertersBox(0, 0, 10));
    geo->AddCurve(ConvertersBox(5, 5, 10));
    auto u = CompoundGeoWeld(geo.Get());
    ASSERT_TRUE(u);
    // 100 + 100 - 25: the shared square from (5, 5) to (10, 10) counts once.
    EXPECT_NEAR(std::fabs(u->JobAreaTotal()), 175, 1e-2);
    EXPECT_EQ(CompoundGeoWeld(nullptr), nullptr);
}
