// Editable node lists: navigation, the segment model, tangent rules of the node operations,
// corners, implicit control points, hit tests and draw states.
#include "editor/nodes/BezierNodeList.h"
#include "support/Near.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using corvane::test::Near;

namespace {

// Handles are offsets from the anchor, not points. The curve flag describes the segment arriving
// at the node, so on the first node of an open list it has no segment to act on.
struct TNodeSpec {
    float x, y;
    float lx = 0, ly = 0; // left handle vector
    float rx = 0, ry = 0; // right handle vector
    bool curve = false;
    int32_t type = 0;
};

// Setting IsClosed directly only marks the list as closed. Unlike CloseCurve it neither moves the
// last node nor adds one, so a closed square keeps four nodes and its fourth edge is segment 0.
TBezierNodeListPtr MakeList(const std::vector<TNodeSpec>& nodes, bool closed = false)
{
    TBezierNodeListPtr l = NewBezierNodeList();
    for (const auto& s : nodes) {
        auto n = std::make_unique<TBezierNode>();
        n->SetAPt({s.x, s.y});
        n->SetvpL({s.lx, s.ly});
        n->SetvpR({s.rx, s.ry});
        n->SetIsCurve(s.curve);
        n->SetNodeType(s.type);
        l->AddNode(std::move(n));
    }
    l->IsClosed = closed;
    return l;
}

// Squares: (0,0) (10,0) (10,10) (0,10), straight.
TBezierNodeListPtr Square(bool closed) { return MakeList({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, closed); }

// Geometry of a few Single operations on millimetre values; 1e-4 mm is far below a pixel.
constexpr double kTol = 1e-4;

} // namespace

TEST(BezierNodeList, IndexNavigationWrapsOnlyWhenClosed)
{
    // The answer -1 stands for no neighbour, which happens just at the two ends of an open list.
    // Closed, the same ends lead to each other: 3 goes on to 0, and 0 goes back to 3.
    struct Case {
        bool closed;
        int32_t i, next, prev;
    } cases[] = {
        {false, 0, 1, -1}, {false, 3, -1, 2}, {false, 1, 2, 0}, {true, 0, 1, 3}, {true, 3, 0, 2},
    };
    for (const auto& c : cases) {
        auto l = Square(c.closed);
        EXPECT_EQ(l->GetNextIndex(c.i), c.next) << c.closed << " " << c.i;
        EXPECT_EQ(l->GetPrevIndex(c.i), c.prev) << c.closed << " " << c.i;
    }
    auto l = Square(false);
    // Index 4 equals the count, one past the last node. Lookups outside the range answer null, so
    // callers can probe without checking bounds first.
    EXPECT_EQ(l->GetBPt(4), nullptr);
    EXPECT_EQ(l->GetBPt(-1), nullptr);
    EXPECT_EQ(l->NextLoopPt(3), nullptr);
}

TEST(BezierNodeList, SegmentModelTakesItsShapeFromTheEndNode)
{
    // Segment i runs from node i-1 to node i. Node 1 carries the curve flag, so segment 1 curves
    // and segment 2, ending at the unflagged node 2, is straight.
    auto l = MakeList({{0, 0, 0, 0, 3, 0}, {9, 0, -3, 3, 0, 0, true}, {9, 9}}, false);
    TPointF c0, c1, c2, c3;
    bool line;
    EXPECT_FALSE(l->GetBzrEx(0, c0, c1, c2, c3, line)); // an open list has no closing segment
    ASSERT_TRUE(l->GetBzrEx(1, c0, c1, c2, c3, line));
    EXPECT_FALSE(line);
    // Control points come out absolute: (0,0) plus the right handle (3,0) gives (3,0), and (9,0)
    // plus the left handle (-3,3) gives (6,3).
    EXPECT_EQ(c1, TPointF(3, 0));
    EXPECT_EQ(c2, TPointF(6, 3));
    ASSERT_TRUE(l->GetBzrEx(2, c0, c1, c2, c3, line));
    EXPECT_TRUE(line);
    // A straight segment still yields usable control points, at thirds of its length: from (9,0)
    // to (9,9) they are (9,3) and (9,6).
    EXPECT_TRUE(Near(c1, TPointF(9, 3), kTol));
    EXPECT_TRUE(Near(c2, TPointF(9, 6), kTol));
    l->IsClosed = true;
    ASSERT_TRUE(l->GetBzrEx(0, c0, c1, c2, c3, line));
    EXPECT_EQ(c0, TPointF(9, 9));
    EXPECT_EQ(c3, TPointF(0, 0));
}

TEST(BezierNodeList, AddAnchorMakesACurveOnlyAfterARightHandle)
{
    TBezierNodeList l;
    EXPECT_EQ(l.AddAnchor({0, 0}), 0);
    EXPECT_EQ(l.AddAnchor({10, 0}), 1);
    EXPECT_FALSE(l.GetBPt(1)->IsCurve());
    // The handle has to be set before the next anchor is added, because AddAnchor looks at the
    // last node's right handle to decide whether the new segment curves.
    l.GetBPt(1)->SetvpR({2, 0});
    EXPECT_EQ(l.AddAnchor({20, 0}), 2);
    EXPECT_TRUE(l.GetBPt(2)->IsCurve());
    // A curve segment without handles becomes a line when the next anchor is added.
    l.GetBPt(1)->SetvpR({0, 0});
    l.AddAnchor({30, 0});
    EXPECT_FALSE(l.GetBPt(2)->IsCurve());
    EXPECT_EQ(l.GetBPt(3)->NodeType(), bntCusp);
}

TEST(BezierNodeList, SmoothLeftHandleStaysOnTheBackwardExtensionOfTheNextLine)
{
    // Node 1 is smooth, arriving curve, leaving line to (20, 0).
    auto l = MakeList({{0, 0, 0, 0, 3, 3}, {10, 0, -3, 0, 0, 0, true, bntSmooth}, {20, 0}});
    // The target is a position for the left handle's end point. The leaving line lies on y = 0, so
    // (6,4) is projected straight down to (6,0).
    l->MoveNode({6, 4}, 1, 1);
    EXPECT_TRUE(Near(l->GetBPt(1)->Lpt(), TPointF(6, 0), kTol));
    // Pulled to the line's side: the projection clamps at the anchor, never crosses.
    l->MoveNode({14, 5}, 1, 1);
    // The point (14,5) projects to (14,0), which is beyond the anchor at x = 10, so the handle
    // shrinks to zero length instead of pointing along the leaving line.
    EXPECT_TRUE(Near(l->GetBPt(1)->Lpt(), TPointF(10, 0), kTol));
}

TEST(BezierNodeList, HandleMovesFollowTheNodeType)
{
    // Middle node between two curves.
    const std::vector<TNodeSpec> spec = {{0, 0, 0, 0, 2, 2}, {10, 0, -2, 0, 4, 0, true}, {20, 0, -2, 2, 0, 0, true}};
    // Moving the left handle's end to (7,4) makes its vector (-3,4), of length 5. Symmetric
    // mirrors that to (3,-4); smooth scales the mirrored vector by 4/5 to keep the right handle's
    // own length, giving (2.4,-3.2).
    struct Case {
        int32_t type;
        TPointF wantR;
    } cases[] = {
        {bntCusp, {4, 0}},          // independent
        {bntSymmetric, {3, -4}},    // mirrored
        {bntSmooth, {2.4f, -3.2f}}, // mirrored direction, old length 4
    };
    for (const auto& c : cases) {
        auto l = MakeList(spec);
        // The type is set on the node itself. The list's SetNodeType would also align the handles,
        // which could change the starting lengths that the expected values are built on.
        l->GetBPt(1)->SetNodeType(c.type);
        l->MoveNode({7, 4}, 1, 1);
        EXPECT_TRUE(Near(l->GetBPt(1)->vpL(), TPointF(-3, 4), kTol)) << c.type;
        EXPECT_TRUE(Near(l->GetBPt(1)->vpR(), c.wantR, kTol)) << c.type;
    }
}

TEST(BezierNodeList, MovePathNodeMovesTheCurvePointExactly)
{
    auto l = MakeList({{0, 0, 0, 0, 3, 5}, {10, 0, -3, 5, 0, 0, true}});
    TCubicBezier before;
    ASSERT_TRUE(l->GetBzr(1, before));
    // So close to either end of the segment a drag is ignored: the curve must come back exactly
    // equal, not merely near.
    for (float t : {0.005f, 0.995f}) {
        l->MovePathNode({1, 2}, before, 1, t);
        TCubicBezier same;
        l->GetBzr(1, same);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(same.Pts[k], before.Pts[k]) << t;
    }
    // The curve's points are (0,0), (3,5), (7,5), (10,0), so at one half it passes through
    // (5,3.75). After the drag by (1,2) it must pass through (6,5.75) at the same parameter.
    const TPointF p0 = BzrEval(before, 0.5f);
    l->MovePathNode({1, 2}, before, 1, 0.5f);
    TCubicBezier after;
    l->GetBzr(1, after);
    EXPECT_TRUE(Near(BzrEval(after, 0.5f), PtAdd(p0, {1, 2}), kTol));
    // A straight segment moves both anchors.
    auto s = Square(false);
    TCubicBezier seg;
    s->GetBzr(2, seg);
    // Segment 2 joins nodes 1 and 2. Having no handles to bend, it is shifted as a whole, so both
    // of its anchors gain 1 in y.
    s->MovePathNode({0, 1}, seg, 2, 0.5f);
    EXPECT_TRUE(Near(s->GetBPt(1)->APt(), TPointF(10, 1), kTol));
    EXPECT_TRUE(Near(s->GetBPt(2)->APt(), TPointF(10, 11), kTol));
}

TEST(BezierNodeList, OpenEndsRefuseSegmentOperations)
{
    auto l = MakeList({{0, 0, 0, 0, 3, 0, false, bntCusp}, {10, 0, -3, 0, 3, 0, true}, {20, 0, -3, 0, 0, 0, true}});
    float a1, a2, d1, d2;
    // An end node of an open list has a segment on one side only. Operations that need both sides,
    // or the missing closing segment, leave the node unchanged and report -1 or false.
    EXPECT_EQ(l->GetNodeControls(0, a1, a2, d1, d2), -1);
    l->SetCurveType(0, true);
    EXPECT_FALSE(l->GetBPt(0)->IsCurve());
    l->SetNodeType(0, bntSymmetric);
    l->SetNodeType(2, bntSymmetric);
    EXPECT_EQ(l->GetBPt(0)->NodeType(), bntCusp);
    EXPECT_EQ(l->GetBPt(2)->NodeType(), bntCusp);
    bool c1, c2;
    EXPECT_FALSE(l->GetCornerInfo(2, c1, c2));
}

TEST(BezierNodeList, SetNodeTypeAlignsTheHandles)
{
    auto l = MakeList({{0, 0, 0, 0, 2, 2}, {10, 0, -2, 2, 4, 0, true}, {20, 0, -2, 2, 0, 0, true}});
    l->SetNodeType(1, bntSymmetric);
    // Both handles meet halfway: the right one (4,0) averaged with the mirrored left one (2,-2)
    // gives (3,-1), and the left becomes its opposite.
    EXPECT_TRUE(Near(l->GetBPt(1)->vpR(), TPointF(3, -1), kTol));
    EXPECT_TRUE(Near(l->GetBPt(1)->vpL(), TPointF(-3, 1), kTol));
    // Arriving curve, leaving line: the left handle turns onto the line's backward direction.
    auto m = MakeList({{0, 0, 0, 0, 2, 2}, {10, 0, -2, 2, 0, 0, true}, {20, 0}});
    m->SetNodeType(1, bntSmooth);
    // Only the direction changes. The handle (-2,2) keeps its length, the root of 8, and turns to
    // point away from the line towards (20,0).
    EXPECT_TRUE(Near(m->GetBPt(1)->vpL(), TPointF(-std::sqrt(8.0f), 0), kTol));
}

TEST(BezierNodeList, RoundCornerReplacesTheCornerByOneCurve)
{
    auto l = Square(false);
    ASSERT_TRUE(l->CanBuildRoundCnr(1));
    l->BuildRoundCnr(1);
    ASSERT_EQ(l->Count(), 3);
    // The corner node is gone, and the old node 2 at (10,10) is now node 1. Each handle is
    // 0.5522848 of the side length 10, the usual factor for approximating a quarter circle with
    // one cubic.
    EXPECT_TRUE(Near(l->GetBPt(0)->vpR(), TPointF(5.522848f, 0), kTol));
    EXPECT_TRUE(Near(l->GetBPt(1)->vpL(), TPointF(0, -5.522848f), kTol));
    EXPECT_TRUE(l->GetBPt(1)->IsCurve());
    // Next to a curved segment nothing happens.
    auto c = Square(false);
    // This flag curves the segment leaving node 1. The arriving side is still straight, so one
    // curved side is enough for the corner to be left alone.
    c->GetBPt(2)->SetIsCurve(true);
    c->BuildRoundCnr(1);
    EXPECT_EQ(c->Count(), 4);
}

TEST(BezierNodeList, ExtrapolateCornerMeetsTheTangents)
{
    // A quarter circle from (0,0) to (10,10) whose tangents meet at (10,0).
    auto l = MakeList({{0, 0, 0, 0, 5.5f, 0}, {10, 10, 0, -5.5f, 0, 0, true}});
    TPointF p;
    ASSERT_TRUE(l->CanIntersectControlPts(1, p));
    EXPECT_TRUE(Near(p, TPointF(10, 0), 1e-3)); // through sines and cosines of the angles
    // This is the reverse of rounding: the curve ending at node 1 gives way to two lines through a
    // new node where the tangents meet, so two nodes become three.
    l->ExtrapolateCnr(1);
    ASSERT_EQ(l->Count(), 3);
    EXPECT_FALSE(l->GetBPt(1)->IsCurve());
    EXPECT_FALSE(l->GetBPt(2)->IsCurve());
}

TEST(BezierNodeList, ImplicitControlPointNeedsLongHandlesAndAWideCorner)
{
    // The refused cases, worked out: the chord is about 14.14, so 5 % is 0.71 and a handle of 0.5
    // is too short; 1.1 times 9.5 is 10.45, beyond the meeting point 10 away; handles (0.3,3) and
    // (-0.3,3) meet at about 11 degrees; handles rising 0.1 over 3 turn by only about 3.8 degrees.
    struct Case {
        const char* name;
        TNodeSpec a, b;
        bool ok;
    } cases[] = {
        {"quadratic-like", {0, 0, 0, 0, 3, 0}, {10, 10, 0, -3, 0, 0, true}, true},
        {"handle under 5 % of the chord", {0, 0, 0, 0, 0.5f, 0}, {10, 10, 0, -3, 0, 0, true}, false},
        {"meets within 1.1 handle lengths", {0, 0, 0, 0, 9.5f, 0}, {10, 10, 0, -3, 0, 0, true}, false},
        {"corner sharper than 30 degrees", {0, 0, 0, 0, 0.3f, 3}, {2, 0, -0.3f, 3, 0, 0, true}, false},
        {"turn below 5 degrees", {0, 0, 0, 0, 3, 0.1f}, {10, 0, -3, 0.1f, 0, 0, true}, false},
    };
    for (const auto& c : cases) {
        auto l = MakeList({c.a, c.b});
        TPointF cp;
        // The index here is the curve's start node, whereas CanIntersectControlPts and
        // ExtrapolateCnr take its end node.
        EXPECT_EQ(l->CalcBzCpt(0, cp), c.ok) << c.name;
        if (c.ok) {
            EXPECT_TRUE(Near(cp, TPointF(10, 0), kTol)) << c.name;
        }
    }
}

TEST(BezierNodeList, HitTestsGiveTiesToTheLaterElement)
{
    auto l = MakeList({{0, 0}, {2, 0}, {4, 0}});
    int32_t idx;
    // The point (1,0) is 1 away from both node 0 and node 1, so the result shows which of them
    // wins a tie.
    ASSERT_TRUE(l->NodeHitTest({1, 0}, 1.5f, idx));
    EXPECT_EQ(idx, 1);
    // A miss also resets the index to -1, so an earlier hit does not linger in the caller's
    // variable.
    EXPECT_FALSE(l->NodeHitTest({1, 5}, 1.5f, idx));
    EXPECT_EQ(idx, -1);
    float t;
    ASSERT_TRUE(l->PathHitTest({2, 0.5f}, 1, idx, t)); // equally near segments 1 and 2
    EXPECT_EQ(idx, 2);
    EXPECT_TRUE(Near(t, 0, kTol));
    ASSERT_TRUE(l->PathHitTest({3, 0.5f}, 1, idx, t));
    EXPECT_EQ(idx, 2);
    EXPECT_TRUE(Near(t, 0.5, kTol));
}

TEST(BezierNodeList, AutoCalcSmoothReadsTheTypeFromTheHandles)
{
    // With the handles in line and opposite, their lengths decide: 3 and 3 read as symmetric, 2
    // and 3 as smooth.
    struct Case {
        TPointF l, r;
        int32_t want;
    } cases[] = {
        {{-0.05f, 0}, {3, 0}, bntCusp}, // squared length 0.0025 is below 0.01
        {{-3, 0}, {3, 0}, bntSymmetric},
        {{-2, 0}, {3, 0}, bntSmooth},
        {{-2, 1}, {3, 0}, bntCusp}, // anchor off the handle line
    };
    for (const auto& c : cases) {
        TBezierNode n;
        n.SetIsCurve(true);
        n.SetvpL(c.l);
        n.SetvpR(c.r);
        n.AutoCalcSmooth();
        EXPECT_EQ(n.NodeType(), c.want) << c.l.X << " " << c.l.Y;
    }
}

TEST(BezierNodeList, DrawStatesMarkCrowdedNodesButKeepTheSelection)
{
    // At 10 pixels per millimetre node 2 lies just 1 pixel from node 1. It would be crowded as
    // well, but being selected takes precedence over being drawn small.
    auto l = MakeList({{0, 0}, {0.5f, 0}, {0.6f, 0}, {10, 0}});
    l->GetBPt(2)->Selected = true;
    const IMatrix VM = TMatrixObj::Create(TViewMatrix(10, 0, 0, 10, 0, 0)); // 10 pixels per mm
    TBounds2D br = InvalidBounds;
    EXPECT_TRUE(l->ValidateNodeState(VM, -1, 3, br));
    EXPECT_EQ(l->GetBPt(0)->NodeDrawState, ndsNormal);
    EXPECT_EQ(l->GetBPt(1)->NodeDrawState, ndsSmall); // 5 pixels from node 0
    EXPECT_EQ(l->GetBPt(2)->NodeDrawState, ndsSelected);
    EXPECT_EQ(l->GetBPt(3)->NodeDrawState, ndsFlash);
    // Nothing has changed since the first call, so the second one finds the states up to date and
    // returns false. The bounds are reset so that both calls start alike.
    br = InvalidBounds;
    EXPECT_FALSE(l->ValidateNodeState(VM, -1, 3, br));
}

TEST(BezierNodeList, PureCopiesFollowTheJobCoordinates)
{
    // The job has its origin at (100,50) and axes of length 2. The anchor is a position, so the
    // origin is subtracted before halving: (102,52) becomes (1,1). Handles are vectors and are
    // only halved.
    const TPosVector jtm{{100, 50}, {2, 0}, {0, 2}};
    auto l = MakeList({{102, 52, -2, 0, 4, 0}});
    l->ValidatePurePts(jtm);
    const TBezierNode* n = l->GetBPt(0);
    EXPECT_TRUE(Near(n->PureAPt, TPointF(1, 1), kTol));
    EXPECT_TRUE(Near(n->PurevpL, TPointF(-1, 0), kTol));
    EXPECT_TRUE(Near(n->PurevpR, TPointF(2, 0), kTol));
}

TEST(BezierNodeList, GizmoSitsOutsideTheCornerOnItsBisector)
{
    auto l = Square(false);
    TPointF g;
    ASSERT_TRUE(l->CalculateGizmoNode(nullptr, 1, -1, g));
    // The square lies to the left of and below the corner (10,0) in y-down terms, so outside is
    // the direction (1,-1). A distance of 30 along that diagonal is 30 divided by the root of 2 on
    // each axis.
    const float k = 30 / std::sqrt(2.0f);
    EXPECT_TRUE(Near(g, TPointF(10 + k, -k), 1e-3));
    EXPECT_FALSE(l->CalculateGizmoNode(nullptr, 4, -1, g));
}

TEST(BezierNodeList, RefinedNearestParameterFindsTheCurvesNearestPoint)
{
    TCubicBezier bz;
    bz.Pts[0] = {0, 0};
    bz.Pts[1] = {0, 10};
    bz.Pts[2] = {10, 10};
    bz.Pts[3] = {10, 0};
    // The coefficients are derived from the four points, so this has to follow their assignment
    // and be repeated if a point changes.
    BzrCalcCoeffs(bz);
    for (int i = 0; i <= 20; ++i) {
        // The probes run along y = 9, above the curve's highest point at 7.5, from x = -1 to 11,
        // so some lie beyond both ends.
        const TPointF q{float(i) * 0.6f - 1, 9};
        float fine;
        const float t = BzrNearestTRefined(bz, q, fine);
        EXPECT_TRUE(Near(fine, PtDistSqr(BzrEval(bz, t), q), 1e-4)) << i;
        // The comparison with the dense search is one-sided, since the refined parameter may fall
        // between two samples and come out nearer than either.
        float brute = 1e30f;
        for (int k = 0; k <= 10000; ++k)
            brute = std::min(brute, PtDistSqr(BzrEval(bz, float(k) / 10000), q));
        // Two Newton steps from the polyline estimate: within 1e-3 mm squared of a dense search.
        EXPECT_LE(fine, brute + 1e-3f) << i;
    }
}

TEST(BezierNodeList, CloseCurveMergesANearEndOrAddsAClosingNode)
{
    auto near = Square(false);
    // An end this near is snapped onto node 0 and the count stays at four. In the other square the
    // end is 10 away, so a fifth node is added at node 0's position.
    near->GetBPt(3)->SetAPt({0.5f, 0.5f}); // squared distance 0.5 from node 0
    near->CloseCurve();
    EXPECT_TRUE(near->IsClosed);
    EXPECT_EQ(near->Count(), 4);
    EXPECT_EQ(near->GetBPt(3)->APt(), TPointF(0, 0));
    auto far = Square(false);
    // This handle is set just to show that closing clears it on node 0 when a closing node is
    // added.
    far->GetBPt(0)->SetvpL({1, 1});
    far->CloseCurve();
    ASSERT_EQ(far->Count(), 5);
    EXPECT_EQ(far->GetBPt(4)->APt(), TPointF(0, 0));
    EXPECT_EQ(far->GetBPt(0)->vpL(), TPointF(0, 0));
}

TEST(BezierNodeList, SwingKeepsTheOppositeHandlePointAndTheLengthFraction)
{
    // Handles of length 2 (left) and 6 (right) along x.
    auto l = MakeList({{0, 0}, {10, 0, -2, 0, 6, 0, true}, {20, 0}});
    // The right handle's end stays at (16,0) while the left one goes to (8,4). The anchor keeps
    // its share of the span, 2 / (2 + 6) = 1/4, and lands on (8,4) + (8,-4) / 4 = (10,3).
    l->MoveNodeSwing({8, 4}, 1, 1);
    const TBezierNode* n = l->GetBPt(1);
    EXPECT_TRUE(Near(n->Lpt(), TPointF(8, 4), kTol));
    EXPECT_TRUE(Near(n->Rpt(), TPointF(16, 0), kTol));
    EXPECT_TRUE(Near(n->APt(), TPointF(10, 3), kTol)); // a quarter of the way from Lpt to Rpt
}

TEST(BezierNodeList, BorrowedListsLiveUntilTheLastReturn)
{
    // A new list starts with one reference, which the smart pointer at the end takes over. Each
    // borrow needs exactly one return before that; one return more would free the list too early.
    TBezierNodeList* l = new TBezierNodeList();
    EXPECT_EQ(l->BorrowRef(), l);
    l->AddAnchor({1, 1});
    l->FreeRef(); // back to one owner
    EXPECT_EQ(l->Count(), 1);
    TBezierNodeListPtr owner(l); // frees it when it goes
}

TEST(BezierNodeList, AreaHitTestTellsOutlineInsideAndFar)
{
    // The answers are 2 on the outline, 1 inside, 0 within the grown bounds but on neither, and -1
    // beyond them. With a tolerance of 0.1 the margin is 0.5, so x = 10.3 still counts as the
    // right edge at 10.
    struct Case {
        bool closed;
        TPointF pt;
        int32_t want;
    } cases[] = {
        {true, {5, 5}, 1},     // inside by the even-odd rule
        {false, {5, 5}, 0},    // an open list has no inside
        {true, {10.3f, 5}, 2}, // within 5 x Tol of the right edge
        {true, {30, 5}, -1},   // beyond the bounds grown by 5 x Tol
    };
    for (const auto& c : cases)
        EXPECT_EQ(Square(c.closed)->HitTest(c.pt, 0.1f), c.want) << c.pt.X << " " << c.pt.Y;
    // Without nodes there are no bounds to be within, so even a generous tolerance reports a miss.
    TBezierNodeList empty;
    EXPECT_EQ(empty.HitTest({0, 0}, 1), -1);
}
