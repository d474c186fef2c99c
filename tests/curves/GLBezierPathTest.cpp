/*
 * Checks the conversions between Bezier curves, segment lists, path data and drawing paths, and
 * the warping of a curve. Two small fixtures supply a triangle outline and a line-plus-cubic curve
 * with its own frame; each test converts one and compares counts, kinds, flags and coordinates.
 * Points are stored in pure coordinates, pass through the curve's frame to job coordinates and
 * then through the optional matrix. The expected values depend on that order, and on figure starts
 * and closings being carried along.
 */
#include "curves/GLBezierPath.h"
#include "support/Near.h"
#include <cstring>
#include <random>
#include <utility>
#include <vector>

using corvane::test::Near;
using K = TPathPointKind;

namespace {
// Builds three points joined by two lines. With closeToStart a third line returns to (0, 0) before
// the figure is closed, so forcing it closed finds no gap left to bridge.
TBezierCurvePtr OpenTriangle(bool forceClose, bool closeToStart = false)
{
    TBezierCurvePtr c = NewBezierCurve();
    c->BeginUpdate();
    c->MoveTo({0, 0});
    c->Lineto({10, 0});
    c->Lineto({10, 10});
    if (closeToStart) {
        c->Lineto({0, 0});
        c->CloseCurrent(false);
    }
    c->EndUpdate();
    c->SetIsForceClose(forceClose);
    return c;
}

// A line, then a cubic as a second figure (and a line after it with tail), under the job frame
// job = (1 + 2x, 2 + 2y).
TBezierNodeCurvePtr LineThenCubic(bool tail)
{
    auto n = TBezierNodeCurve::New();
    n->BeginUpdate();
    n->MoveTo({0, 0});
    n->Lineto({10, 0});
    n->MoveTo({20, 0});
    n->BezierTo({21, 5}, {29, 5}, {30, 0});
    if (tail)
        n->Lineto({30, 10});
    n->EndUpdate();
    // Origin (1, 2) and axes of length 2: pure (10, 0) becomes job (21, 2).
    n->SetJTM(TPosVector{{1, 2}, {2, 0}, {0, 2}});
    return n;
}
} // namespace

TEST(GLBezierPath, SegmentsOfAForceClosedContourGetAClosingLine)
{
    auto c = OpenTriangle(true);
    auto segs = BezierCurveToSegs(c.get(), nullptr);
    ASSERT_TRUE(segs);
    ASSERT_EQ(segs->size(), 3u);
    EXPECT_TRUE((*segs)[0].FIsFirst);
    // The closing line from (10, 10) to (0, 0) continues the figure, so it must not be flagged as
    // a new start.
    EXPECT_FALSE((*segs)[2].FIsFirst);
    EXPECT_TRUE((*segs)[2].FIsLine);
    EXPECT_EQ((*segs)[2].PtD(), TPointF(0, 0));
    auto open = OpenTriangle(false);
    EXPECT_EQ(BezierCurveToSegs(open.get(), nullptr)->size(), 2u);
    auto closed = OpenTriangle(true, true);
    EXPECT_EQ(BezierCurveToSegs(closed.get(), nullptr)->size(), 3u); // no extra closing line
}

TEST(GLBezierPath, SegmentsBackToACurve)
{
    auto n = LineThenCubic(false);
    auto segs = BezierCurveToSegs(n.get(), nullptr); // job coordinates
    ASSERT_EQ(segs->size(), 2u);
    const TPosVector frame{{5, 5}, {1, 0}, {0, 1}};
    auto back = BezierSegsToCurve(segs.get(), frame);
    ASSERT_EQ(back->ContourCount(), 2);
    EXPECT_EQ(back->JTM(), frame);
    // The given frame is stored on the new curve but not divided out of the points: taking off its
    // (5, 5) origin would give (16, -3) here.
    EXPECT_EQ(back->GetPurePt(1)->PurePt, TPointF(21, 2)); // job point of (10, 0)
    // Nodes 0 and 1 are the line and node 2 starts the second figure, so node 3 is the cubic's
    // first control point.
    EXPECT_EQ(back->GetPurePt(3)->NodeType(), 2);
    EXPECT_EQ(back->PtCount(), 6);
}

TEST(GLBezierPath, PathDataOfCurves)
{
    auto empty = NewBezierCurve();
    // A curve without points yields null, not an empty path.
    EXPECT_FALSE(BezierCurveToPathData(empty.get(), nullptr));
    auto c = NewBezierCurve();
    c->BeginUpdate();
    c->MoveTo({0, 0});
    c->Lineto({3, 4});
    c->EndUpdate();
    auto p = BezierCurveToPathData(c.get(), TMatrixObj::Create(2.0f, 2.0f, 0.0f, 0.0f));
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Count(), 2);
    EXPECT_EQ(p->Points(0).Kind, K::MoveTo);
    EXPECT_EQ(p->Points(1).Kind, K::LineTo);
    EXPECT_EQ(p->Points(1).Point, TPointF(6, 8));
}

TEST(GLBezierPath, EveryPointGoesThroughTheFrameAndTheMatrixOnceInItsFigure)
{
    auto n = LineThenCubic(true);
    const IMatrix twice = TMatrixObj::Create(2.0f, 2.0f, 0.0f, 0.0f);
    // Frame first, then matrix: (10, 0) goes to (21, 2) and then (42, 4). The reverse order would
    // give (41, 2), and applying the matrix twice (84, 8).
    auto at = [](float x, float y) { return TPointF(2 * (1 + 2 * x), 2 * (2 + 2 * y)); };
    const std::vector<std::pair<K, TPointF>> want = {
        {K::MoveTo, at(0, 0)},   {K::LineTo, at(10, 0)},  {K::MoveTo, at(20, 0)}, {K::CurveTo, at(21, 5)},
        {K::CurveTo, at(29, 5)}, {K::CurveTo, at(30, 0)}, {K::LineTo, at(30, 10)},
    };
    auto path = BezierCurveToGLPath(n.get(), twice);
    ASSERT_TRUE(path && path->PathData());
    const auto& e = path->PathData()->Entries();
    ASSERT_EQ(e.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(e[i].Kind, want[i].first) << i;
        EXPECT_EQ(e[i].Point, want[i].second) << i;
    }
    // Moves make no segment of their own; they only set FIsFirst on the next one, so the seven
    // path entries shrink to three segments.
    auto segs = BezierCurveToSegs(n.get(), twice);
    ASSERT_EQ(segs->size(), 3u);
    EXPECT_TRUE((*segs)[0].FIsFirst && (*segs)[0].FIsLine);
    EXPECT_EQ((*segs)[0].PtD(), at(10, 0));
    EXPECT_TRUE((*segs)[1].FIsFirst && !(*segs)[1].FIsLine);
    EXPECT_EQ((*segs)[1].PtD(), at(30, 0));
    EXPECT_FALSE((*segs)[2].FIsFirst);
    EXPECT_EQ((*segs)[2].PtD(), at(30, 10));
}

TEST(GLBezierPath, ForceClosedCurveClosesItsFigures)
{
    auto c = OpenTriangle(true);
    auto path = BezierCurveToGLPath(c.get(), nullptr);
    ASSERT_TRUE(path && path->PathData());
    const auto& e = path->PathData()->Entries();
    ASSERT_EQ(e.size(), 4u);
    // Here closing is a Close entry after the three points, whereas the segment list gets a real
    // line.
    EXPECT_EQ(e[3].Kind, K::Close);
    auto solid = OpenTriangle(false);
    solid->SetIsSolid(true); // solid alone does not close the drawing path
    EXPECT_EQ(BezierCurveToGLPath(solid.get(), nullptr)->PathData()->Count(), 3);
}

TEST(GLBezierPath, NodeCurveFromPathData)
{
    TPathData d;
    d.MoveTo({0, 0});
    d.CurveTo({1, 2}, {3, 2}, {4, 0});
    d.ClosePath();
    auto c = BuildNodeCurveFromPath(&d, nullptr);
    ASSERT_EQ(c->PtCount(), 5);
    EXPECT_EQ(c->GetPurePt(0)->Flag, 16);
    EXPECT_EQ(c->GetPurePt(1)->NodeType(), 2);
    EXPECT_EQ(c->GetPurePt(2)->NodeType(), 3);
    EXPECT_EQ(c->GetPurePt(3)->NodeType(), 3);
    // The cubic ends at (4, 0), away from the start, so closing adds a fifth node, a line back.
    // Its flag 129 is 0x80 for the closed end plus line type 1.
    EXPECT_EQ(c->GetPurePt(4)->Flag, 129);
    EXPECT_TRUE(c->IsSolid());
    EXPECT_TRUE(c->IsForceClose());
    TPathData loop;
    loop.MoveTo({0, 0});
    loop.CurveTo({1, 2}, {3, 2}, {0, 0});
    loop.ClosePath();
    auto l = BuildNodeCurveFromPath(&loop, nullptr);
    ASSERT_EQ(l->PtCount(), 4);
    // This cubic already ends on the start point, so no node is added and its last node takes the
    // 0x80 mark beside its type 3.
    EXPECT_EQ(l->GetPurePt(3)->Flag, 3 | 0x80);
    EXPECT_FALSE(BuildNodeCurveFromPath(nullptr, nullptr));
}

TEST(GLBezierPath, IdentityWarpKeepsTheOutline)
{
    auto c = TBezierNodeCurve::New();
    c->BeginUpdate();
    c->MoveTo({0, 0});
    c->Lineto({10, 0});
    c->BezierTo({12, 0}, {12, 2}, {10, 2});
    c->EndUpdate();
    c->SetIsSolid(true);
    c->SetIsWindingFill(true);
    auto w = WarpBezierCurve(
        c.get(), IdentityPosVector, [](const TPointF& p) { return p; }, 0.25f);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->IsSolid());
    EXPECT_TRUE(w->IsWindingFill());
    // One start, one line end and three cubic nodes: the warp must not leave extra subdivision
    // points behind.
    ASSERT_EQ(w->PtCount(), 5);
    EXPECT_EQ(w->GetPurePt(1)->NodeType(), 1); // the straight piece comes back as a line
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Near(w->GetPurePt(i)->PurePt, c->GetPurePt(i)->PurePt, 1e-4)) << i;
}

// The path's points are the matrix's own map of the job points, bit for bit (the walk maps a plain
// matrix object without calling it).
TEST(GLBezierPath, PathPointsAreTheMatrixsMapOfTheJobPoints)
{
    std::mt19937 rng(1217);
    std::uniform_real_distribution<float> u(-50.0f, 50.0f);
    auto n = TBezierNodeCurve::New();
    n->BeginUpdate();
    // Braced initialisers are evaluated left to right, so x is drawn before y; the fixed seed then
    // repeats the same points on each run of a build.
    n->MoveTo({u(rng), u(rng)});
    for (int i = 0; i < 40; ++i)
        n->Lineto({u(rng), u(rng)});
    n->EndUpdate();
    n->SetJTM(TPosVector{{3.7f, -1.3f}, {1.9f, 0.3f}, {-0.2f, 2.1f}});
    const IMatrix tm = std::make_shared<TMatrixObj>(TViewMatrix{0.93f, 0.37f, -0.41f, 1.07f, 13.3f, -7.9f});
    // The empty matrix covers the case where the frame alone maps the points.
    for (const IMatrix& m : {tm, IMatrix()}) {
        const auto path = TBezierPathBuilder().BuildPath(n.get(), m);
        ASSERT_TRUE(path && path->PathData());
        const auto& e = path->PathData()->Entries();
        ASSERT_EQ(int(e.size()), n->PtCount());
        for (int i = 0; i < n->PtCount(); ++i) {
            // The job point is rounded to floats before the matrix sees it. Merging frame and
            // matrix into one product could round differently and fail the bytewise comparison
            // below.
            const TPointF job = PosVecToPt(n->JTM(), n->GetPurePt(i)->PurePt);
            const TPointF want = m ? m->toPt(job) : job;
            EXPECT_EQ(e[size_t(i)].Kind, i == 0 ? K::MoveTo : K::LineTo);
            EXPECT_EQ(std::memcmp(&e[size_t(i)].Point, &want, sizeof want), 0) << "point " << i;
        }
    }
}
