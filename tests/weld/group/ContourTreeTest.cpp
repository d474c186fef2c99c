// Contour containment trees: node trees through the contour hit test, the quadratic-piece tree,
// outer-contour extraction and splitting a Bezier curve into outlines with their holes.
#include "weld/group/GeoBezierTreeMaker.h"
#include "weld/GeoCurveFixtures.h"
#include "weld/group/GeoGroupUtils.h"
#include "weld/group/GeoTreeMaker.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include <gtest/gtest.h>
#include <cmath>

using geotest::Geo;
using geotest::AddSquare;

namespace {
// Big square, a hole in it, and a small square inside the hole.
std::unique_ptr<TGeoCurve> Nested()
{
    return Geo([](TGeoCurve& g) {
        AddSquare(g, 0, 0, 100, false);
        AddSquare(g, 20, 20, 60, true);
        AddSquare(g, 40, 40, 20, false);
    });
}

void AddBzSquare(TBezierCurve& c, float x, float y, float s, bool hole)
{
    TPointF p[4] = {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}};
    // Swapping the second and fourth corners reverses the walk round the square, so a hole runs
    // the opposite way to an outline. For the 60 square at (20, 20) the order becomes (20, 20),
    // (20, 80), (80, 80), (80, 20).
    if (hole)
        std::swap(p[1], p[3]);
    c.MoveTo(p[0]);
    // Three lines are enough, as the side back to p[0] is left to CloseCurrent.
    for (int i = 1; i < 4; ++i)
        c.Lineto(p[i]);
    c.CloseCurrent(true);
}
} // namespace

TEST(GeoNodeTree, RingHasOneOutlineWithOneHole)
{
    auto g = Geo([](TGeoCurve& c) {
        AddSquare(c, 0, 0, 100, false);
        AddSquare(c, 20, 20, 60, true);
    });
    ASSERT_EQ(g->ContourCount(), 2);
    TGeoNodeGrouper gr;
    auto tree = gr.BuildNodeTree(g.get());
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_FALSE(tree[0]->IsHole());
    ASSERT_EQ(tree[0]->ChildCount(), 1);
    EXPECT_TRUE(tree[0]->GetChildNode(0)->IsHole());
    // Compared by address: the hole must point back at the very node the tree holds, not at an
    // equal one.
    EXPECT_EQ(tree[0]->GetChildNode(0)->Parent(), tree[0].get());
    // The outer-only builder finds the same outline but leaves the hole out, so the node that had
    // one child above has none here.
    auto outer = gr.BuildNodeTreeFastOnlyClosed(g.get(), false);
    ASSERT_EQ(outer.size(), 1u);
    EXPECT_EQ(outer[0]->ChildCount(), 0);
}

TEST(GeoNodeTree, SeparateSquaresAreBothTopLevel)
{
    auto g = Geo([](TGeoCurve& c) {
        AddSquare(c, 0, 0, 10, false);
        AddSquare(c, 50, 0, 10, false);
    });
    TGeoNodeGrouper gr;
    EXPECT_EQ(gr.BuildNodeTree(g.get()).size(), 2u);
    EXPECT_EQ(gr.BuildNodeTreeFastOnlyClosed(g.get(), false).size(), 2u);
    // A null curve gives an empty tree.
    EXPECT_TRUE(gr.BuildNodeTree(nullptr).empty());
}

TEST(GeoNodeTree, NodesArePlacedFromTheSmallestAreaUp)
{
    // The tree is built from the smallest contour to the largest; top-level nodes and children are
    // appended in that order.
    auto g = Geo([](TGeoCurve& c) {
        // The squares go in with areas 100, 900, 400, 64 and 25, so neither level is in size order
        // already. The last two lie inside the 30 square, which spans x 50 to 80 and y 0 to 30.
        // Nodes kept in drawing order would fail at tree[1] and at the first child.
        AddSquare(c, 0, 0, 10, false);
        AddSquare(c, 50, 0, 30, false);
        AddSquare(c, 100, 0, 20, false);
        AddSquare(c, 52, 2, 8, false);
        AddSquare(c, 62, 2, 5, false);
    });
    TGeoNodeGrouper gr;
    auto tree = gr.BuildNodeTree(g.get());
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_FLOAT_EQ(tree[0]->Area(), 100.0f);
    EXPECT_FLOAT_EQ(tree[1]->Area(), 400.0f);
    EXPECT_FLOAT_EQ(tree[2]->Area(), 900.0f);
    ASSERT_EQ(tree[2]->ChildCount(), 2);
    EXPECT_FLOAT_EQ(tree[2]->GetChildNode(0)->Area(), 25.0f);
    EXPECT_FLOAT_EQ(tree[2]->GetChildNode(1)->Area(), 64.0f);
}

TEST(QRContourTree, DepthsOfNestedSquares)
{
    auto g = Nested();
    // L holds plain pointers into own, so own must stay alive as long as L is used. Both follow
    // the curve's contour order.
    std::vector<std::unique_ptr<TQRGeoContour>> own;
    std::vector<TQRGeoContour*> L;
    for (int32_t i = 0; i < g->ContourCount(); ++i) {
        own.push_back(std::make_unique<TQRGeoContour>(g->GetContour(i)));
        L.push_back(own.back().get());
    }
    BuildQRContourTree(L);
    // GroupNo is the position in L of the nearest contour around this one, or -1 at the top level.
    // The innermost square therefore names 1, the hole, and not 0, though the big square contains
    // it too. Its TempFlag of 2 counts both.
    EXPECT_EQ(L[0]->GroupNo, -1);
    EXPECT_EQ(L[1]->GroupNo, 0);
    EXPECT_EQ(L[2]->GroupNo, 1);
    EXPECT_EQ(L[2]->TempFlag, 2);
    EXPECT_FLOAT_EQ(L[1]->JobArea, 3600.0f);
}

TEST(QRContourTree, NotClosedEnoughContainsNothing)
{
    // an open run whose ends are 0.12 apart: area 0, nothing inside it
    auto g = Geo([](TGeoCurve& c) {
        c.RawLineto({0, 0});
        c.RawLineto({100, 0});
        c.RawLineto({100, 100});
        c.RawLineto({0, 100});
        c.RawLineto({0, 0.12f});
        c.CloseCurrentContour(false);
        AddSquare(c, 40, 40, 20, false);
    });
    g->SetClosed(false);
    TQRGeoContour a(g->GetContour(0)), b(g->GetContour(1));
    std::vector<TQRGeoContour*> L{&a, &b};
    BuildQRContourTree(L);
    EXPECT_EQ(a.JobArea, 0.0f);
    EXPECT_EQ(b.GroupNo, -1);
    // The point (50, 50) lies within the outline the run would have if its gap were closed, so
    // this hit code must not come back for it.
    EXPECT_NE(a.HitTest({50, 50}, 0.01f, 0), 2);
}

TEST(OuterContours, OnlyTheBigSquareIsKept)
{
    auto g = Nested();
    auto r = ExtractOuterContours(g.get(), {});
    ASSERT_TRUE(r);
    // One curve of 100 x 100 = 10000. With the hole taken out the area would be 6400, so this also
    // shows that the hole was dropped along with the inner square.
    ASSERT_EQ(r->GeoCount(), 1);
    EXPECT_NEAR(r->GetGeoCurve(0)->JobAreaTotal(), 10000.0f, 1e-2);
    // a nil curve leaves the compound as it was
    EXPECT_EQ(ExtractOuterContours(nullptr, r).Get(), r.Get());
}

TEST(BezierOuterGroups, SquareWithHoleAndInnerSquareGivesTwoCurves)
{
    auto c = NewBezierCurve();
    c->BeginUpdate();
    AddBzSquare(*c, 0, 0, 100, false);
    AddBzSquare(*c, 20, 20, 60, true);
    AddBzSquare(*c, 40, 40, 20, false);
    c->EndUpdate();
    ASSERT_EQ(c->ContourCount(), 3);
    std::vector<TBezierCurvePtr> out;
    SplitBezierOuterGroups(c.get(), out);
    // The hole goes with the outline around it, while the square inside the hole starts an outline
    // of its own. Three contours thus become two curves, with two contours and one.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]->ContourCount(), 2); // the square with its hole
    EXPECT_EQ(out[1]->ContourCount(), 1); // the inner square alone
}
