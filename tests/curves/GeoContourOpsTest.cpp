// Contour operations and queries: paths, reversal, flat, quadratic and warped copies, hollow
// outlines, the split at an axis line, dash stretches, sampled points, hit test and nearest point.
#include "curves/GeoCurveClass.h"
#include "curves/GeoCurveFixtures.h"
#include "curves/QRUtils.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "support/Near.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using corvane::test::Near;
using curvetest::Circle;
using curvetest::Polyline;

namespace {
int Controls(const TGeoCurve& c)
{
    int n = 0;
    for (const TCurvePt& p : c.Nodes())
        n += (p.ct & ctControl) ? 1 : 0;
    return n;
}
} // namespace

TEST(GeoContourPaths, SquareIsOneClosedFigureAndCircleIsCubics)
{
    auto sq = Polyline({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true);
    auto p = sq->BuildPath(0.01f, nullptr);
    EXPECT_TRUE(p->FFillWinding);
    ASSERT_EQ(p->Count(), 5) << "move, three lines, close";
    EXPECT_EQ(p->Points(0).Kind, TPathPointKind::MoveTo);
    EXPECT_EQ(p->Points(4).Kind, TPathPointKind::Close);

    auto c = Circle(10);
    auto q = c->BuildPath(1e-4f, nullptr);
    int curves = 0;
    for (const TPathPoint& e : q->Entries())
        curves += e.Kind == TPathPointKind::CurveTo ? 1 : 0;
    EXPECT_GE(curves, 12) << "each quarter at least one cubic";
    // The last cubic ends on the circle (tolerance 1e-3: 32-bit points on a radius of 10).
    const TPointF last = q->Points(q->Count() - 2).Point;
    EXPECT_TRUE(Near(std::hypot(last.X, last.Y), 10, 1e-3));

    // Clipping outside the visible bounds turns conics into chords.
    auto clipped = c->BuildClippedPath(1e-4f, MakeBoundsXY(100, 100, 200, 200), false, nullptr);
    for (const TPathPoint& e : clipped->Entries())
        EXPECT_NE(e.Kind, TPathPointKind::CurveTo);
}

TEST(GeoContourPaths, ConicsStopSplittingAtTheRoundingOfTheirCoordinates)
{
    // A tolerance below the float resolution of the coordinates cannot be met: halving must stop
    // there, not chase rounding noise (a stored curve far from the origin froze the program).
    auto conic = [](float s) {
        auto g = std::make_unique<TGeoCurve>();
        g->SetClosed(false);
        g->BeginUpdate(1e-6f);
        g->RawCurveto({0, 0}, {s, s}, {2 * s, 0}, 2);
        g->EndUpdate();
        return g;
    };
    const struct {
        float Size, MaxErr2;
        int MaxCubics;
    } cases[] = {
        {1, 1e-8f, 4},     // well within float resolution: a few cubics, as before
        {5000, 1e-8f, 16}, // 0.1 um on a 10 m arc is below its resolution (about 0.5 um)
        {1e10f, 0.01f, 16},
    };
    for (const auto& c : cases) {
        auto p = conic(c.Size)->BuildPath(c.MaxErr2, nullptr);
        const int cubics = (p->Count() - 1) / 3;
        EXPECT_GE(cubics, 1) << c.Size;
        EXPECT_LE(cubics, c.MaxCubics) << c.Size;
        // The path still ends at the conic's end (exactly: it is the stored end point).
        EXPECT_EQ(p->Points(p->Count() - 1).Point, TPointF(2 * c.Size, 0)) << c.Size;
    }
}

TEST(GeoContourReverse, TwiceRestoresAndTheAreaChangesSign)
{
    auto open = Polyline({{0, 0}, {2, 0}, {2, 2}}, false, true);
    const TCurvePtArray before = open->Nodes();
    TGeoContour* k = open->GetContour(0);
    const float area = k->JobArea();
    k->ReverseDirection();
    EXPECT_EQ(open->GetNode(0)->Pt, TPointF(2, 2));
    EXPECT_TRUE(open->GetNode(0)->ct & ctStart) << "ctStart moves to the new first node";
    EXPECT_FALSE(open->GetNode(2)->ct & ctStart);
    EXPECT_EQ(k->JobArea(), -area);
    k->ReverseDirection();
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(open->Nodes()[i].Pt, before[i].Pt);
        EXPECT_EQ(open->Nodes()[i].ct, before[i].ct);
    }

    auto looped = Circle(1);
    TGeoContour* c = looped->GetContour(0);
    c->ReverseDirection();
    EXPECT_EQ(looped->GetNode(0)->Pt, TPointF(0, -1)) << "the first node of a looped contour stays";
    EXPECT_EQ(looped->GetNode(1)->Pt, TPointF(-1, -1));
    EXPECT_LT(c->RawArea(), 0);
}

TEST(GeoContourCopies, FlattenGivesLinesNearTheCircle)
{
    auto c = Circle(10);
    for (float tol : {0.1f, 0.0f}) {
        auto f = c->BuildFlatGeo(tol, nullptr);
        EXPECT_EQ(Controls(*f), 0);
        ASSERT_EQ(f->ContourCount(), 1);
        EXPECT_TRUE(f->GetContour(0)->IsLooped());
        EXPECT_GT(f->NodeCount(), 8);
        // Nodes lie on the circle (tolerance 1e-4: 32-bit conic evaluation at radius 10).
        for (const TCurvePt& n : f->Nodes())
            EXPECT_TRUE(Near(std::hypot(n.Pt.X, n.Pt.Y), 10, 1e-4));
        EXPECT_TRUE(Near(f->JobAreaTotal(), M_PI * 100, tol == 0 ? 0.01 : 2.0));
    }
}

TEST(GeoContourCopies, FlattenEndsOnNonFinitePoints)
{
    // A control point at infinity (made by a builder without a distance test) cannot be measured:
    // the piece becomes its chord instead of being halved 2^40 times.
    TGeoCurve g;
    g.SetClosed(false);
    g.BeginUpdate(1e-4f);
    g.RawLineto({0, 0});
    g.RawAddCurvePt({1, std::numeric_limits<float>::infinity()}, 0.5f);
    g.RawLineto({2, 0});
    g.EndUpdate();
    auto f = g.BuildFlatGeo(0.01f, nullptr);
    ASSERT_TRUE(f);
    EXPECT_EQ(Controls(*f), 0);
    EXPECT_LE(f->NodeCount(), 2);
}

TEST(GeoContourCopies, FlattenQuadsKeepsParabolasAndSplitsEllipticArcs)
{
    TGeoCurve p;
    p.BeginUpdate(1e-4f);
    p.RawCurveto({0, 0}, {1, 2}, {2, 0}, 1);
    p.EndUpdate();
    auto q = p.BuildQuadGeo(0.01f, nullptr);
    EXPECT_EQ(Controls(*q), 1);

    auto c = Circle(10);
    const float tol = 0.01f;
    auto cq = c->BuildQuadGeo(tol, nullptr);
    EXPECT_GT(Controls(*cq), 4);
    for (const TCurvePt& n : cq->Nodes())
        if (n.ct & ctControl) {
            EXPECT_EQ(n.w, EncodeNodeWeight(1.0f));
        }
    // Parabola midpoints stay within the tolerance of the circle.
    TGeoContour* k = cq->GetContour(0);
    for (int i = k->StartIndex(); i <= k->EndIndex(); ++i) {
        if (!(cq->GetNode(i)->ct & ctControl))
            continue;
        TPointF a, b, cc;
        float w;
        ASSERT_TRUE(k->GetRawQR(i, a, b, cc, w));
        const TPointF m = QREval(a, b, cc, 0.5f, 1);
        EXPECT_TRUE(Near(std::hypot(m.X, m.Y), 10, tol)) << i;
    }
}

TEST(GeoContourCopies, WarpFollowsTheFunctionAndStopsOnDiscontinuities)
{
    auto c = Circle(5);
    c->SetFilled(false);
    auto w = c->BuildWarpedGeo(
        0.01f, [](const TPointF& p) { return TPointF(p.X + 100, p.Y * 2); }, nullptr);
    EXPECT_FALSE(w->Filled()) << "Filled is carried";
    const TBounds2D b = w->JobBounds();
    // Tolerance 0.02: fit tolerance 0.01 of the warped cubics plus their conic approximation.
    EXPECT_TRUE(Near(b.Min, {95, -10}, 0.02));
    EXPECT_TRUE(Near(b.Max, {105, 10}, 0.02));

    // A jump inside every piece: the depth limit ends the subdivision.
    auto jump = c->BuildWarpedGeo(
        1e-4f, [](const TPointF& p) { return TPointF(p.X, p.Y + (p.X > 0.3f ? 50 : 0)); }, nullptr);
    EXPECT_GT(jump->NodeCount(), 0);
}

TEST(GeoContourCopies, DumpHollowRunsOutAndBack)
{
    auto open = Polyline({{0, 0}, {1, 0}, {1, 1}}, false);
    TGeoCurve d;
    open->GetContour(0)->DumpHollow(&d, nullptr);
    ASSERT_EQ(d.ContourCount(), 1);
    EXPECT_TRUE(d.GetContour(0)->IsLooped());
    EXPECT_EQ(d.GetContour(0)->RawArea(), 0);
    EXPECT_EQ(d.NodeCount(), 4) << "out 0,1,2 and back 1; the return to the start is dropped";

    auto circ = Circle(1);
    TGeoCurve h;
    circ->GetContour(0)->DumpHollow(&h, nullptr);
    ASSERT_EQ(h.ContourCount(), 2);
    EXPECT_TRUE(Near(h.GetContour(0)->RawArea(), -h.GetContour(1)->RawArea(), 1e-5));
}

TEST(GeoContourSplit, PiecesGoToTheirSides)
{
    // A line from y = -5 to y = 5 split at y = 0: one piece on each side, meeting at the crossing.
    auto line = Polyline({{0, -5}, {0, 5}}, false);
    TGeoCurve top, bottom;
    top.BeginUpdate(1e-4f);
    bottom.BeginUpdate(1e-4f);
    line->GetContour(0)->Split(&top, &bottom, 0, 0.01f, true, false);
    top.EndUpdate();
    bottom.EndUpdate();
    ASSERT_EQ(top.NodeCount(), 2);
    ASSERT_EQ(bottom.NodeCount(), 2);
    EXPECT_EQ(top.GetNode(0)->Pt, TPointF(0, -5));
    EXPECT_TRUE(Near(top.GetNode(1)->Pt, {0, 0}, 1e-6));
    EXPECT_TRUE(Near(bottom.GetNode(0)->Pt, {0, 0}, 1e-6));

    // A contour wholly beyond the band goes whole to its side, and nowhere when that side is null.
    auto far = Polyline({{0, 10}, {1, 10}, {1, 11}}, true);
    TGeoCurve b2;
    b2.BeginUpdate(1e-4f);
    far->GetContour(0)->Split(nullptr, &b2, 0, 0.01f, true, false);
    b2.EndUpdate();
    EXPECT_EQ(b2.NodeCount(), 3);
    TGeoCurve t2;
    t2.BeginUpdate(1e-4f);
    far->GetContour(0)->Split(&t2, nullptr, 0, 0.01f, true, false);
    t2.EndUpdate();
    EXPECT_EQ(t2.NodeCount(), 0);

    // The whole-curve split: a circle cut through its centre gives two closed halves.
    auto c = Circle(1);
    TGeoCurve up, down;
    c->Split(0, 1e-3f, &up, &down, true, true);
    ASSERT_EQ(up.ContourCount(), 1);
    ASSERT_EQ(down.ContourCount(), 1);
    EXPECT_TRUE(up.GetContour(0)->IsLooped());
    // Both halves have half the circle's area (normalised frames keep job geometry).
    EXPECT_TRUE(Near(std::fabs(up.JobAreaTotal()), M_PI / 2, 1e-3));
    EXPECT_TRUE(Near(std::fabs(down.JobAreaTotal()), M_PI / 2, 1e-3));
}

TEST(GeoContourDashes, LengthPatternSelectsStretches)
{
    auto line = Polyline({{0, 0}, {10, 0}}, false);
    TGeoContour* k = line->GetContour(0);
    TGeoCurve d;
    k->JobAppendLengthArray(&d, {2, 1}, 1e-4f);
    // [0,2], [3,5], [6,8], [9,10].
    ASSERT_EQ(d.ContourCount(), 4);
    const float starts[] = {0, 3, 6, 9}, ends[] = {2, 5, 8, 10};
    for (int i = 0; i < 4; ++i) {
        TGeoContour* s = d.GetContour(i);
        EXPECT_TRUE(Near(d.GetNode(s->StartIndex())->Pt.X, starts[i], 1e-4)) << i;
        EXPECT_TRUE(Near(d.GetNode(s->EndIndex())->Pt.X, ends[i], 1e-4)) << i;
    }

    // A closed square (perimeter 16) starts with a skipped stretch: [1,3], [4,6], ...
    auto sq = Polyline({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true);
    TGeoCurve e;
    sq->GetContour(0)->JobAppendLengthArray(&e, {2, 1}, 1e-4f);
    ASSERT_GE(e.ContourCount(), 1);
    EXPECT_TRUE(Near(e.GetNode(0)->Pt, {1, 0}, 1e-4));
    EXPECT_TRUE(Near(e.GetNode(e.GetContour(0)->EndIndex())->Pt, {3, 0}, 1e-4));

    // Empty or non-positive patterns copy nothing and end.
    for (const TSingleArray& la : {TSingleArray{}, TSingleArray{0, 0}, TSingleArray{-1}}) {
        TGeoCurve z;
        k->JobAppendLengthArray(&z, la, 1e-4f);
        EXPECT_EQ(z.NodeCount(), 0);
    }
    TGeoCurve g;
    k->JobAppendLengthArray(&g, {2, 0, -1, 3}, 1e-4f); // the zero and negative entries pass
    EXPECT_GT(g.ContourCount(), 0);
}

TEST(GeoContourSampling, PointsAtEqualLengthsShareTheNormal)
{
    auto line = Polyline({{0, 0}, {25, 0}}, false);
    const TGeoPtList pts = line->GetContour(0)->JobGetGeoPtList(0, 10);
    ASSERT_EQ(pts.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Near(pts[size_t(i)]->JobPt(), {float(10 * i), 0}, 1e-4)) << i;
        EXPECT_TRUE(Near(std::cos(pts[size_t(i)]->Normal()), 0, 1e-6));
        EXPECT_TRUE(Near(std::sin(pts[size_t(i)]->Normal()), -1, 1e-6)) << "tangent turned by -90 degrees";
    }
    EXPECT_TRUE(line->GetContour(0)->JobGetGeoPtList(0, 0).empty());
}

TEST(GeoContourSampling, StepsBelowTheFloatResolutionEnd)
{
    // At 1e10 neighbouring floats lie 1024 apart: a step of 1 cannot shorten the piece.
    auto line = Polyline({{1e10f, 0}, {1e10f + 65536, 0}}, false);
    const TGeoPtList pts = line->GetContour(0)->JobGetGeoPtList(0, 1);
    EXPECT_LE(pts.size(), 2u * 65536 + 4);
}

TEST(GeoContourQueries, HitTestNestingBordersAndOpenContours)
{
    TGeoCurve g;
    g.BeginUpdate(1e-4f);
    g.RawAddBox(MakeBoundsXY(0, 0, 10, 10));
    g.RawAddBox(MakeBoundsXY(2, 2, 8, 8));
    g.EndUpdate();
    ASSERT_EQ(g.ContourCount(), 2);
    EXPECT_EQ(g.HitTest({1, 1}, 0.1f, 0), chtInside);
    EXPECT_EQ(g.HitTest({5, 5}, 0.1f, 0), chtBounds) << "inside the hole";
    EXPECT_EQ(g.HitTest({20, 5}, 0.1f, 0), chtNone);
    EXPECT_EQ(g.HitTest({0.05f, 5}, 0.1f, 1), chtBorder);
    EXPECT_NE(g.HitTest({0.05f, 5}, 0.1f, 0), chtBorder) << "no border without a radius";
    g.SetFilled(false);
    EXPECT_EQ(g.HitTest({1, 1}, 0.1f, 0), chtBounds);

    auto open = Polyline({{0, 0}, {10, 0}, {10, 10}}, false);
    EXPECT_EQ(open->GetContour(0)->HitTest({9, 1}, 0.1f, 0), chtBounds);

    auto c = Circle(1);
    EXPECT_EQ(c->HitTest({0.5f, 0.5f}, 0.01f, 0), chtInside);
    EXPECT_EQ(c->HitTest({0.95f, 0.95f}, 0.01f, 0), chtBounds);
}

TEST(GeoContourQueries, NearestPointReportsPieceParameters)
{
    auto sq = Polyline({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true);
    float t, d2 = 100, x, y;
    ASSERT_TRUE(sq->NearestPt({2, -1}, t, d2, x, y));
    EXPECT_TRUE(Near(t, 1.5, 1e-6));
    EXPECT_TRUE(Near(d2, 1, 1e-6));
    EXPECT_TRUE(Near(TPointF(x, y), {2, 0}, 1e-6));
    d2 = 100;
    ASSERT_TRUE(sq->NearestPt({4.5f, -0.5f}, t, d2, x, y));
    EXPECT_TRUE(Near(t, 1.9999, 1e-6)) << "the end of a piece is never reported as the next index";
    d2 = 100;
    ASSERT_TRUE(sq->NearestPt({-1, 2}, t, d2, x, y));
    EXPECT_TRUE(Near(t, 0.5, 1e-6)) << "the closing chord has index StartIndex";
    d2 = 0.25f;
    EXPECT_FALSE(sq->NearestPt({2, -1}, t, d2, x, y));
    EXPECT_EQ(t, -1);

    auto line = Polyline({{0, 0}, {3, 0}, {3, 4}}, false);
    TGeoContour* k = line->GetContour(0);
    EXPECT_TRUE(Near(k->JobFindLengthTvalue(1.5f), 1.5, 1e-6));
    EXPECT_TRUE(Near(k->JobFindLengthTvalue(5), 2.5, 1e-6));
    EXPECT_EQ(k->JobFindLengthTvalue(7), 0) << "the very end is reported as StartIndex";
    EXPECT_EQ(k->JobFindLengthTvalue(-1), -1);
    EXPECT_EQ(k->JobFindLengthTvalue(8), -1);
}

TEST(GeoContourSplit, ConicCrossingTwiceGivesThreePiecesInOrder)
{
    TGeoCurve arc;
    arc.SetClosed(false);
    arc.BeginUpdate(1e-4f);
    arc.RawCurveto({0, 0}, {1, 4}, {2, 0}, 1); // apex at y = 2
    arc.EndUpdate();
    TGeoCurve top, bottom;
    top.BeginUpdate(1e-4f);
    bottom.BeginUpdate(1e-4f);
    arc.GetContour(0)->Split(&top, &bottom, 1, 0.01f, true, false);
    top.EndUpdate();
    bottom.EndUpdate();
    // Below the line (y < 1): the two ends; above: the middle.
    ASSERT_EQ(top.ContourCount(), 2);
    ASSERT_EQ(bottom.ContourCount(), 1);
    EXPECT_EQ(top.GetNode(0)->Pt, TPointF(0, 0));
    EXPECT_EQ(top.GetNode(top.NodeCount() - 1)->Pt, TPointF(2, 0));
    // Cut points lie on the line y = 1 (tolerance 1e-4: the 32-bit root of the crossing parameter).
    TGeoContour* mid = bottom.GetContour(0);
    EXPECT_TRUE(Near(bottom.GetNode(mid->StartIndex())->Pt.Y, 1, 1e-4));
    EXPECT_TRUE(Near(bottom.GetNode(mid->EndIndex())->Pt.Y, 1, 1e-4));
    EXPECT_LT(bottom.GetNode(mid->StartIndex())->Pt.X, bottom.GetNode(mid->EndIndex())->Pt.X);
}

TEST(GeoContourCopies, FlattenQuadsCutsHyperbolasInThirds)
{
    TGeoCurve h;
    h.SetClosed(false);
    h.BeginUpdate(1e-4f);
    h.RawCurveto({0, 0}, {5, 10}, {10, 0}, 2);
    h.EndUpdate();
    auto q = h.BuildQuadGeo(0.01f, nullptr);
    EXPECT_GE(Controls(*q), 3);
    for (const TCurvePt& n : q->Nodes())
        if (n.ct & ctControl) {
            EXPECT_EQ(n.w, EncodeNodeWeight(1.0f));
        }
    // The copy keeps both ends and the apex height of the hyperbola (tolerance 0.01 = JobTol).
    EXPECT_EQ(q->GetNode(0)->Pt, TPointF(0, 0));
    EXPECT_TRUE(Near(q->JobBounds().Max.Y, h.JobBounds().Max.Y, 0.01));
}
