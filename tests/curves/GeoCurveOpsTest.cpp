// Whole-curve operations: copies and the properties they carry, normalising, node lookup,
// reductions, solid paths, transformed bounds; and compound geometry.
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "support/Near.h"
#include <gtest/gtest.h>
#include <cmath>

using corvane::test::Near;

namespace {
// The tests run one operation on a small shape and compare the result with numbers worked out by
// hand. Some operations return a new curve, such as the clones and reductions; others change the
// object in place, such as Normalize, Transform and CombineAll. What matters throughout is whether
// a result holds raw node points or job points, that is, points already mapped through the frame.
// The compound tests apply the same ideas to a list of curves that it takes over from the caller,
// and the last test repeats the main checks on seeded random shapes.
std::unique_ptr<TGeoCurve> Triangle(const TPosVector* pv = nullptr)
{
    auto g = std::make_unique<TGeoCurve>(pv);
    g->BeginUpdate(1e-4f);
    g->RawLineto({0, 0});
    g->RawLineto({4, 0});
    g->RawLineto({0, 3});
    g->CloseCurrentContour(true);
    g->EndUpdate();
    return g;
}

// Nodes run counter-clockwise from (x0, y0), so node 1 is (x1, y0) and node 2 is (x1, y1); the
// index checks below count on that.
std::unique_ptr<TGeoCurve> Box(float x0, float y0, float x1, float y1, const TPosVector* pv = nullptr)
{
    auto g = std::make_unique<TGeoCurve>(pv);
    g->BeginUpdate(1e-4f);
    g->RawAddBox(MakeBoundsXY(x0, y0, x1, y1));
    g->EndUpdate();
    return g;
}
} // namespace

TEST(GeoCurveCopies, EachCopyCarriesItsProperties)
{
    auto t = Triangle();
    t->SetTempFlag(9);
    t->SetColorNo(3);
    t->SetGroupNo(4);
    t->SetFilled(false);
    auto fill = std::make_shared<ISharedObj>();
    t->SetFillData(fill);
    auto c = t->Clone();
    EXPECT_EQ(c->TempFlag(), 9);
    EXPECT_EQ(c->ColorNo(), 3);
    // The fill object is shared: the copy points to the same one and not to a duplicate.
    EXPECT_EQ(c->FillData(), fill);
    EXPECT_FALSE(c->Filled());
    EXPECT_EQ(c->Nodes().size(), t->Nodes().size());
    EXPECT_EQ(TGeoCurve::Clone(nullptr), nullptr);
    auto r = t->ReverseClone();
    // Reversing keeps the group number but clears the temporary flag. The job copy further down
    // also loses the colour, yet keeps the unfilled state.
    EXPECT_EQ(r->TempFlag(), 0);
    EXPECT_EQ(r->GroupNo(), 4);
    auto j = t->JobClone();
    EXPECT_EQ(j->TempFlag(), 0);
    EXPECT_EQ(j->ColorNo(), 0);
    EXPECT_FALSE(j->Filled());
}

TEST(GeoCurveCopies, ReverseCloneVisitsTheTriangleBackwards)
{
    auto t = Triangle();
    auto r = t->ReverseClone();
    ASSERT_EQ(r->ContourCount(), 1);
    ASSERT_EQ(r->NodeCount(), 3);
    EXPECT_TRUE(r->GetContour(0)->IsLooped());
    // The start node stays first and only the others swap, so the contour still begins at (0, 0).
    EXPECT_EQ(r->GetNode(0)->Pt, TPointF(0, 0));
    EXPECT_EQ(r->GetNode(1)->Pt, TPointF(0, 3));
    EXPECT_EQ(r->GetNode(2)->Pt, TPointF(4, 0));
    // The triangle has area 4 * 3 / 2 = 6, and walking it backwards gives -6.
    EXPECT_EQ(r->JobAreaTotal(), -t->JobAreaTotal());
}

TEST(GeoCurveCopies, JobCloneAndTransformedCopyHoldJobPoints)
{
    const TPosVector f = MakePosVector(2, 2, 10, 10);
    auto t = Triangle(&f);
    auto j = t->JobClone();
    EXPECT_TRUE(PosVecEqual(j->JTM(), IdentityPosVector));
    // Node 1 is (4, 0), which the frame takes to (10 + 2 * 4, 10). The copy has these points baked
    // in and so needs the identity frame.
    EXPECT_EQ(j->GetNode(1)->Pt, TPointF(18, 10));
    auto m = TGeoCurve::CreateTransformedCopy(t.get(), TMatrixObj::Create(1.0f, 1.0f, 5.0f, 0.0f));
    // 4 + 5 = 9; with the frame applied first it would be 18 + 5 = 23.
    EXPECT_EQ(m->GetNode(1)->Pt, TPointF(9, 0)) << "the source frame is not applied";
}

TEST(GeoCurveNormalize, PurePointsFillTheUnitSquareAlongTheLongerSide)
{
    auto b = Box(0, 0, 1, 1, nullptr);
    b->SetJTM(MakePosVector(20, 10, 100, 50)); // job bounds 20 x 10 at (100, 50)
    const TBounds2D before = b->JobBounds();
    b->Normalize();
    for (const TCurvePt& n : b->Nodes()) {
        EXPECT_GE(n.Pt.X, 0);
        EXPECT_LE(n.Pt.X, 1);
        EXPECT_GE(n.Pt.Y, 0);
        // Both axes are divided by the longer side, 20, so the height becomes 10 / 20 = 0.5. One
        // common scale keeps the shape's proportions in the raw points.
        EXPECT_LE(n.Pt.Y, 0.5f);
    }
    EXPECT_EQ(b->JTM().OriginPt, TPointF(100, 50));
    EXPECT_EQ(b->JTM().WidthVec, TPointF(20, 0));
    EXPECT_EQ(b->JTM().HeightVec, TPointF(0, 20));
    // The frame takes over exactly what the nodes lost, so the job geometry does not move.
    EXPECT_EQ(b->JobBounds(), before);
    EXPECT_EQ(b->RawBounds().Max, TPointF(1, 0.5f)) << "contour caches follow the new nodes";
    EXPECT_EQ(b->GetContour(0)->RawArea(), 0.5f);

    // Both points coincide, so there is no longer side to divide by; node and frame must stay as
    // they are.
    TGeoCurve dot;
    dot.BeginUpdate(1e-4f);
    dot.RawLineto({3, 3});
    dot.RawAddTangent({3, 3});
    dot.EndUpdate();
    dot.Normalize();
    EXPECT_EQ(dot.GetNode(0)->Pt, TPointF(3, 3));
    EXPECT_TRUE(PosVecEqual(dot.JTM(), IdentityPosVector));
}

TEST(GeoCurveNormalize, ACurveWithoutContoursKeepsItsFrame)
{
    // Without contours the job bounds are InvalidBounds; they must not become the frame.
    const TPosVector pv = MakePosVector(2, 3, 7, 8);
    TGeoCurve empty(&pv);
    empty.Normalize();
    EXPECT_TRUE(PosVecEqual(empty.JTM(), pv));

    // A split whose pieces all go to one side leaves the other target as it was, so that job
    // geometry added to it later keeps its precision.
    auto b = Box(0, 1, 4, 3);
    TGeoCurve top, bottom;
    // The whole box goes to the second target, so the first one receives no contour and its frame
    // must remain the identity.
    b->Split(0, 1e-3f, &top, &bottom, true, false);
    EXPECT_EQ(top.ContourCount(), 0);
    ASSERT_EQ(bottom.ContourCount(), 1);
    EXPECT_TRUE(PosVecEqual(top.JTM(), IdentityPosVector));
    top.BeginUpdate(1e-4f);
    top.JobLineto({1.25f, 0.5f});
    top.JobLineto({2.5f, 0.75f});
    top.EndUpdate();
    // With an identity frame the job points come back exactly; a frame taken from invalid bounds
    // would have spoiled them.
    EXPECT_EQ(top.JobPt(0), TPointF(1.25f, 0.5f));
    EXPECT_EQ(top.JobPt(1), TPointF(2.5f, 0.75f));
}

TEST(GeoCurveQueries, NodeLookupIsStrictAndDecodesTValues)
{
    auto b = Box(0, 0, 10, 10);
    // The point is 0.5 from the corner (10, 0), inside the tolerance of 1. A hit on a node has no
    // position along a piece, hence the -1.
    TCurrentNode n = b->GetNodeAt({10.5f, 0}, 1);
    EXPECT_EQ(n.ContourIndex, 0);
    EXPECT_EQ(n.NodeIndex, 1);
    EXPECT_EQ(n.TValue, -1.0f);
    n = b->GetNodeAt({11, 0}, 1);
    EXPECT_EQ(n.NodeIndex, -1) << "exactly Tol away finds nothing";

    EXPECT_EQ(b->GetTValContourIndex(2.5f), 0);
    // The box has pieces 0 to 3, so 4.5 lies past the last one and belongs to no contour.
    EXPECT_EQ(b->GetTValContourIndex(4.5f), -1);
    const TCurrentNode c = b->GetCurrentNodeFromTval(2.25f);
    // Index 2 is an on-curve node, so the value decodes to the piece ending there, numbered 1,
    // with the fraction 0.25 left over.
    EXPECT_EQ(c.NodeIndex, 1);
    EXPECT_EQ(c.TValue, 0.25f);
    EXPECT_EQ(b->GetCurrentNodeFromTval(9).ContourIndex, -1);

    // Without contours each query has to report that nothing was found and must not read a first
    // node.
    TGeoCurve empty;
    EXPECT_EQ(empty.HitTest({0, 0}, 1, 1), chtNone);
    float t, d2 = 1e6f, x, y;
    EXPECT_FALSE(empty.NearestPt({0, 0}, t, d2, x, y));
    EXPECT_EQ(empty.GetNodeAt({0, 0}, 1).NodeIndex, -1);
    EXPECT_EQ(empty.CalcTransformedJobBounds(IdentityPosVector), InvalidBounds);
}

TEST(GeoCurveDerived, ReductionsKeepOpenContoursOpen)
{
    // Each contour is a nearly straight row of 21 points with a ripple of 0.01. That is well under
    // the 0.1 allowed, so points can go while both contours must stay, and stay open.
    TGeoCurve g;
    g.SetClosed(false);
    g.BeginUpdate(1e-4f);
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i <= 20; ++i)
            g.RawLineto({float(i), float(c * 10 + 0.01 * std::sin(i))});
        g.CloseCurrentContour(false);
    }
    g.EndUpdate();
    ASSERT_EQ(g.ContourCount(), 2);
    auto r = g.ReduceJobNodes(0.1f);
    ASSERT_EQ(r->ContourCount(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(r->GetContour(i)->IsLooped());
    EXPECT_LT(r->NodeCount(), g.NodeCount());
    auto q = g.ReduceContourNodes(0.01f, true);
    EXPECT_EQ(q->ContourCount(), 2);
}

TEST(GeoCurveOutput, SolidPathLeavesOpenContoursOut)
{
    TGeoCurve g;
    g.SetClosed(false);
    g.BeginUpdate(1e-4f);
    g.RawAddBox(MakeBoundsXY(0, 0, 1, 1));
    g.RawLineto({5, 5});
    g.RawLineto({6, 5});
    g.EndUpdate();
    ASSERT_EQ(g.ContourCount(), 2);
    // The flag goes in as true and comes back false because the two-point line was left out.
    bool all = true;
    auto p = g.BuildSolidPath(0.01f, all, nullptr);
    EXPECT_FALSE(all);
    // The box ends at x = 1 and the line starts at x = 5, so a limit of 2 tells them apart.
    for (const TPathPoint& e : p->Entries())
        EXPECT_LT(e.Point.X, 2);
    // The ordinary path keeps both: five entries for the box, one more than its corners, and two
    // for the line.
    EXPECT_EQ(g.BuildPath(0.01f, nullptr)->Count(), 5 + 2);

    const TBounds2D tb = g.CalcTransformedJobBounds(MakePosVector(2, 2, 1, 0));
    // The largest corner comes from the line's end (6, 5): 1 + 2 * 6 = 13 and 2 * 5 = 10.
    EXPECT_EQ(tb.Max, TPointF(13, 10));
}

// --- Compound geometry -----------------------------------------------------------------------------

TEST(CompoundGeo, EmptyStateNumbersAndIndexing)
{
    auto a = MakeRef<TCompoundGeo>();
    auto b = MakeRef<TCompoundGeo>();
    // The numbers come from a running count, so no other compound may be created between these
    // two.
    EXPECT_EQ(b->GeoStateID(), a->GeoStateID() + 1);
    EXPECT_EQ(a->Bounds(), InvalidBounds);
    EXPECT_EQ(a->HitTest({0, 0}, 1, 1), chtNone);
    a->AddCurve(Box(0, 0, 1, 1));
    // A null curve is ignored and takes up no place in the list.
    a->AddCurve(nullptr);
    EXPECT_EQ(a->GeoCount(), 1);
    EXPECT_EQ(a->GetGeoCurve(-1), nullptr);
    EXPECT_EQ(a->GetGeoCurve(1), nullptr);
    // A copy made without a transform shows the same geometry and keeps the number, while Clone is
    // given a new one.
    EXPECT_EQ(a->CloneTM(nullptr, false)->GeoStateID(), a->GeoStateID());
    EXPECT_NE(a->Clone()->GeoStateID(), a->GeoStateID());
    EXPECT_EQ(TCompoundGeo::Clone(nullptr), nullptr);
}

TEST(CompoundGeo, BoundsHitTestOrderAndTransform)
{
    auto g = MakeRef<TCompoundGeo>();
    g->AddCurve(Box(0, 0, 1, 1));
    g->AddCurve(Box(5, 5, 6, 6));
    EXPECT_EQ(g->Bounds(), MakeBoundsXY(0, 0, 6, 6));
    EXPECT_EQ(g->HitTest({0.5f, 0.5f}, 0.01f, 0), chtInside);
    // (3, 3) lies within the common bounds but in neither box, so a test of the bounds alone would
    // be wrong.
    EXPECT_EQ(g->HitTest({3, 3}, 0.01f, 0), chtNone);
    TGeoCurve* first = g->GetGeoCurve(0);
    g->ReverseZOrder();
    EXPECT_EQ(g->GetGeoCurve(1), first);
    g->ReverseZOrder();
    EXPECT_EQ(g->GetGeoCurve(0), first);
    g->Transform(MakePosVector(1, 1, 10, 0));
    // The bounds were already asked for above, so a kept value would still read 0 to 6.
    EXPECT_EQ(g->Bounds(), MakeBoundsXY(10, 0, 16, 6)) << "Transform drops the cached bounds";
    EXPECT_EQ(g->GetGeoCurve(0)->GetNode(0)->Pt, TPointF(0, 0)) << "nodes do not move";
    // The given frame acts on top of each curve's own: 10 to 16 doubles to 20 to 32.
    EXPECT_EQ(g->CalcTransformedJobBounds(MakePosVector(2, 2, 0, 0)), MakeBoundsXY(20, 0, 32, 12));
}

TEST(CompoundGeo, CombineAllMergesJobGeometryIntoTheFirst)
{
    auto g = MakeRef<TCompoundGeo>();
    g->AddCurve(Box(0, 0, 1, 1));
    const TPosVector f = MakePosVector(2, 2, 10, 0);
    g->AddCurve(Box(0, 0, 1, 1, &f));
    g->AddCurve(Triangle());
    g->GetGeoCurve(0)->SetColorNo(5);
    g->CombineAll();
    ASSERT_EQ(g->GeoCount(), 1);
    TGeoCurve* c = g->GetGeoCurve(0);
    ASSERT_EQ(c->ContourCount(), 3);
    EXPECT_EQ(c->ColorNo(), 5);
    // The corner (1, 1) of the second box becomes (10 + 2, 2) in job space. Curves with different
    // frames can share one node list only after such a mapping.
    EXPECT_TRUE(Near(c->GetNode(c->GetContour(1)->StartIndex() + 2)->Pt, {12, 2}, 1e-5));
    EXPECT_EQ(c->GetNode(c->GetContour(2)->StartIndex() + 1)->Pt, TPointF(4, 0));

    auto one = MakeRef<TCompoundGeo>();
    one->AddCurve(Box(0, 0, 1, 1));
    // With a single curve there is nothing to merge, and its nodes must not be added to it a
    // second time.
    one->CombineAll();
    EXPECT_EQ(one->GetGeoCurve(0)->NodeCount(), 4);
}

TEST(CompoundGeo, ClonesInJobSpaceAndAsAreaCorrectedQuadratics)
{
    auto g = MakeRef<TCompoundGeo>();
    const TPosVector f = MakePosVector(2, 2, 10, 0);
    auto cw = Box(0, 0, 1, 1, &f)->ReverseClone(); // clockwise: negative area
    // The sign is checked before the move, because cw is empty afterwards.
    ASSERT_LT(cw->JobAreaTotal(), 0);
    g->AddCurve(std::move(cw));
    auto job = g->CloneTM(nullptr, true);
    EXPECT_TRUE(PosVecEqual(job->GetGeoCurve(0)->JTM(), IdentityPosVector));
    EXPECT_EQ(job->GetGeoCurve(0)->JobBounds(), MakeBoundsXY(10, 0, 12, 2));
    auto q = g->CloneAsQuads(true, 0.01f);
    // The box measures 2 by 2 in job space. Passing true turns the clockwise contour round to +4;
    // passing false, below, leaves it at -4.
    EXPECT_TRUE(Near(q->GetGeoCurve(0)->JobAreaTotal(), 4, 1e-5));
    EXPECT_EQ(q->GetGeoCurve(0)->JobBounds(), MakeBoundsXY(10, 0, 12, 2));
    auto raw = g->CloneAsQuads(false, 0.01f);
    EXPECT_TRUE(Near(raw->GetGeoCurve(0)->JobAreaTotal(), -4, 1e-5));
}

TEST(GeoCurveProperties, RandomCurvesKeepAreaThroughCopiesAndTheRecord)
{
    // Star-shaped contours (radius 5..10 around the origin) of lines and conics, seeded; the
    // stored record must give back the same nodes, reversal must negate the area, and a fine
    // flattening must keep it within 0.5 % (chords cut the arcs).
    uint32_t seed = 12345;
    auto rnd = [&]() {
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The upper 24 bits
        // are then scaled to a value from 0 up to but not including 1.
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    for (int n = 0; n < 20; ++n) {
        TGeoCurve g;
        // Both scales lie between 1 and 2, so the frame never mirrors the shape and the area stays
        // positive.
        g.SetJTM(MakePosVector(float(1 + rnd()), float(1 + rnd()), float(rnd() * 100), float(rnd() * 100)));
        g.BeginUpdate(1e-4f);
        const int k = 5 + int(rnd() * 6);
        auto at = [&](double a, double r) { return TPointF(float(r * std::cos(a)), float(r * std::sin(a))); };
        for (int i = 0; i < k; ++i) {
            // A conic ends at angle a1 and the next piece starts at the same angle with another
            // radius, so a radial line may join them. The angle never runs backwards, which keeps
            // the outline free of crossings.
            const double a0 = 2 * M_PI * i / k, a1 = 2 * M_PI * (i + 1) / k;
            const TPointF p0 = at(a0, 5 + 5 * rnd());
            if (rnd() < 0.5)
                g.RawLineto(p0);
            else
                g.RawCurveto(p0, at((a0 + a1) / 2, 5 + 5 * rnd()), at(a1, 5 + 5 * rnd()), float(0.3 + 2 * rnd()));
        }
        g.CloseCurrentContour(true);
        g.EndUpdate();
        ASSERT_EQ(g.ContourCount(), 1) << n;
        const float area = g.JobAreaTotal();
        EXPECT_GT(area, 0) << n;

        TGeoCurveRec rec;
        TCurvePtArray nodes;
        g.GetGeoRecData(rec, nodes);
        auto back = TGeoCurve::CreateFromRec(rec, nodes);
        // These checks are exact, since the same nodes and frame must lead to the same results.
        EXPECT_EQ(back->NodeCRC(), g.NodeCRC()) << n;
        EXPECT_EQ(back->JobBounds(), g.JobBounds()) << n;
        EXPECT_EQ(back->JobAreaTotal(), area) << n;

        EXPECT_TRUE(Near(g.ReverseClone()->JobAreaTotal(), -area, 1e-4 * area)) << n;
        // The frame is passed as the transform, so the flat copy is already in job space and its
        // area can be compared directly.
        auto flat = g.BuildFlatGeo(0.01f, PosVecToMatrixObj(g.JTM()));
        EXPECT_TRUE(Near(flat->JobAreaTotal(), area, 5e-3 * area)) << n;
    }
}
