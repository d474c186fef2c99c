// Curve points to node lists and back: the flag format, numbering, the change record that says
// whether anything changed, and point lists in odd shapes.
#include "NodeEditorFixtures.h"
#include "document/BezierShape.h"
#include "platform/PathData.h"
#include "support/Near.h"

#include <gtest/gtest.h>
#include <random>

using namespace corvane::test;

namespace {

// A closed square whose first and closing segments are curves, and an open line with a selected
// symmetric node: written exactly as the editor writes them back.
std::vector<TFlaggedPt> MixedCurvePoints()
{
    return {
        {0, 0, 0x10},   {3, -2, 2},     {7, -2, 3},    {10, 0, 1},    {10, 10, 1},    {0, 10, 1},
        {-2, 7, 0x802}, {-2, 3, 0x803}, {0, 0, 0x881}, {20, 0, 0x10}, {30, 0, 0x501}, {40, 0, 0x21},
    };
}

std::vector<TFlaggedPt> PointsOf(const TBezierCurve* c)
{
    std::vector<TFlaggedPt> out;
    for (const auto& p : c->Points())
        out.push_back({p.PurePt.X, p.PurePt.Y, p.Flag});
    return out;
}

void ExpectSamePoints(const std::vector<TFlaggedPt>& a, const std::vector<TFlaggedPt>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].Flag, b[i].Flag) << i;
        // Through the frame and back in Single: 1e-4 of the coordinates used here.
        EXPECT_TRUE(Near(TPointF(a[i].X, a[i].Y), TPointF(b[i].X, b[i].Y), 1e-4)) << i;
    }
}

} // namespace

TEST(NodeEditorConvert, CurvePointsBecomeNodeListsAndBackUnchanged)
{
    const TPosVector frames[] = {IdentityPosVector, {{5, 5}, {2, 0}, {0, 2}}};
    for (const TPosVector& jtm : frames) {
        auto src = MakeCurve(MixedCurvePoints(), jtm);
        TNodeEditState e(src.get());
        ASSERT_EQ(e.BContours().size(), 2u);
        const TBezierNodeList* sq = e.BContours()[0].get();
        EXPECT_TRUE(sq->IsClosed);
        ASSERT_EQ(sq->Count(), 4);
        EXPECT_TRUE(sq->GetBPt(0)->IsCurve()); // the closing segment is a curve
        EXPECT_TRUE(sq->GetBPt(1)->IsCurve());
        EXPECT_FALSE(sq->GetBPt(2)->IsCurve());
        EXPECT_TRUE(Near(sq->GetBPt(1)->APt(), PosVecToPt(jtm, {10, 0}), 1e-4));
        const TBezierNodeList* ln = e.BContours()[1].get();
        EXPECT_EQ(ln->ContourNodeOffset, 4);
        EXPECT_TRUE(ln->GetBPt(1)->Selected);
        EXPECT_EQ(ln->GetBPt(1)->NodeType(), bntSymmetric); // a line-arriving node keeps its flag

        auto back = e.BuildCurrentBezierCurve();
        ASSERT_NE(back, nullptr);
        EXPECT_NE(dynamic_cast<TBezierNodeCurve*>(back.get()), nullptr);
        EXPECT_EQ(back->JTM(), jtm);
        ExpectSamePoints(PointsOf(back.get()), MixedCurvePoints());
        EXPECT_EQ(e.BuildCurveStateChange(), nullptr);
    }
}

TEST(NodeEditorConvert, PointKindsInOddPlaces)
{
    struct Case {
        const char* name;
        std::vector<TFlaggedPt> pts;
        int32_t wantNodes; // of the only contour; 0 for none
    } cases[] = {
        {"second control point twice counts as an anchor", {{0, 0, 0x10}, {1, 1, 3}, {2, 2, 3}, {3, 3, 0x21}}, 3},
        // The move-to with an end flag also splits the curve: the first piece keeps one node.
        {"move-to with an end flag is skipped", {{0, 0, 0x10}, {5, 0, 0x30}, {9, 0, 1}, {9, 9, 0x21}}, 2},
        {"closing copy without the closed flag is ignored", {{0, 0, 0x10}, {9, 0, 1}, {9, 9, 1}, {0, 0, 0x801}}, 3},
        {"only control points", {{0, 0, 2}, {1, 1, 2}, {2, 2, 2}}, 0},
        {"one anchor", {{0, 0, 0x10}, {1, 1, 2}, {2, 2, 0x23}}, 0},
    };
    for (const auto& c : cases) {
        auto src = MakeCurve(c.pts);
        const auto before = PointsOf(src.get());
        TNodeEditState e(src.get());
        if (c.wantNodes == 0) {
            EXPECT_TRUE(e.BContours().empty()) << c.name;
            EXPECT_EQ(e.BuildCurrentBezierCurve(), nullptr) << c.name;
        } else {
            ASSERT_EQ(e.BContours().size(), 1u) << c.name;
            EXPECT_EQ(e.BContours()[0]->Count(), c.wantNodes) << c.name;
        }
        ExpectSamePoints(PointsOf(src.get()), before);
    }
}

// Node (10, 0) arrives on a curve; the first control point after it has no second, and the next
// node arrives straight: that handle belongs to no piece, so it neither shows nor makes the node
// smooth, and what the editor writes reads back the same.
TEST(NodeEditorConvert, AFirstControlPointWithoutItsPieceIsNoHandle)
{
    auto src = MakeCurve({{0, 0, 0x10}, {3, 3, 2}, {7, 0, 3}, {10, 0, 1}, {13, 0, 2}, {20, 0, 0x21}});
    TNodeEditState e(src.get());
    ASSERT_EQ(e.BContours().size(), 1u);
    ASSERT_EQ(e.BContours()[0]->Count(), 3);
    const TBezierNode* n = e.BContours()[0]->GetBPt(1);
    EXPECT_TRUE(n->IsCurve());
    EXPECT_EQ(n->RLen(), 0);
    EXPECT_EQ(n->NodeType(), bntCusp);
    auto c = e.BuildCurrentBezierCurve();
    ASSERT_NE(c, nullptr);
    ExpectSamePoints(PointsOf(c.get()), {{0, 0, 0x10}, {3, 3, 2}, {7, 0, 3}, {10, 0, 1}, {20, 0, 0x21}});
    TNodeEditState again(c.get());
    auto c2 = again.BuildCurrentBezierCurve();
    ASSERT_NE(c2, nullptr);
    ExpectSamePoints(PointsOf(c2.get()), PointsOf(c.get()));
}

TEST(NodeEditorConvert, RandomFlagsNeverBreakTheEditorOrItsSource)
{
    std::mt19937 rng(2511);
    std::uniform_int_distribution<int> flag(0, 0xFFF), count(0, 14);
    std::uniform_real_distribution<float> coord(-20, 20);
    for (int round = 0; round < 300; ++round) {
        std::vector<TFlaggedPt> pts;
        for (int i = count(rng); i > 0; --i)
            pts.push_back({coord(rng), coord(rng), flag(rng)});
        auto src = MakeCurve(pts);
        const auto before = PointsOf(src.get());
        TNodeEditState e(src.get());
        for (const auto& l : e.BContours())
            EXPECT_GE(l->Count(), 2);
        auto c = e.BuildCurrentBezierCurve();
        if (c) {
            // What the editor writes it reads back the same way.
            TNodeEditState again(c.get());
            auto c2 = again.BuildCurrentBezierCurve();
            ASSERT_NE(c2, nullptr);
            ExpectSamePoints(PointsOf(c2.get()), PointsOf(c.get()));
        }
        e.BuildCurveStateChange();
        ExpectSamePoints(PointsOf(src.get()), before);
        ExpectSamePoints(PointsOf(e.SrcCurve()), before);
    }
}

TEST(NodeEditorConvert, StraightClosingSegmentKeepsTheCurveFlagOfNodeZero)
{
    auto src = MakeCurve({{0, 0, 0x10}, {10, 0, 1}, {10, 10, 1}, {0, 0, 0x881}});
    TNodeEditState e(src.get());
    ASSERT_EQ(e.BContours().size(), 1u);
    TBezierNodeList* l = e.BContours()[0].get();
    l->GetBPt(0)->SetIsCurve(true); // a curve with two zero-length handles
    auto back = e.BuildCurrentBezierCurve();
    ExpectSamePoints(PointsOf(back.get()), {{0, 0, 0x10}, {10, 0, 1}, {10, 10, 1}, {0, 0, 0x881}});
}

TEST(NodeEditorConvert, NoChangeGivesNoRecordAndAnEditGivesOne)
{
    auto src = OpenPolyline();
    TTestView view;
    auto e = StartEditor(src.get(), view);
    EXPECT_EQ(e->BuildCurveStateChange(), nullptr);

    // Drag node 1 from (10, 0) to (12, 1).
    EXPECT_EQ(Drag(*e, {Mouse(10, 0), Mouse(11, 0.5f), Mouse(12, 1)}), EditResultSet(seShapeChanged));
    auto sc = e->BuildCurveStateChange();
    ASSERT_NE(sc, nullptr);
    ASSERT_NE(sc->StateChange, nullptr);
    EXPECT_FALSE(sc->StateChange->IsEmpty());
    EXPECT_EQ(sc->OldActiveNode.CurrNode, -1);
    EXPECT_EQ(sc->NewActiveNode.CurrNode, 1);

    // The frame commits: the editor gets the new curve as its source.
    auto committed = e->BuildCurrentBezierCurve();
    ASSERT_NE(committed, nullptr);
    e->UpdateSourceCurve(committed.get(), sc->NewActiveNode);
    EXPECT_TRUE(Near(e->BContours()[0]->GetBPt(1)->APt(), TPointF(12, 1), 1e-4));
    EXPECT_EQ(e->CurrNode(), 1);

    // A press and release that moves nothing records nothing.
    EXPECT_EQ(Click(*e, 12, 1), TShapeEditResults(0));
    EXPECT_EQ(e->BuildCurveStateChange(), nullptr);
}

TEST(NodeEditorConvert, ContoursOfFewerThanTwoNodesAreDropped)
{
    auto src = MakeCurve({{0, 0, 0x10}, {10, 0, 0x21}, {50, 50, 0x10}, {50, 50, 0x22}});
    TNodeEditState e(src.get());
    ASSERT_EQ(e.BContours().size(), 1u);
    e.UpdateSourceCurve(nullptr, TNodeSelectionState());
    EXPECT_TRUE(e.BContours().empty());
    EXPECT_EQ(e.BuildCurrentBezierCurve(), nullptr);
    EXPECT_EQ(e.BuildCurveStateChange(), nullptr);
    int32_t c, n, s;
    float t;
    TPointF p;
    EXPECT_FALSE(e.HitTest(nullptr, {0, 0}, c, n, s, t, p));
}

TEST(NodeEditorConvert, NodeStateObjectKeepsStateAndShape)
{
    TNodeSelectionState s;
    s.CurrContour = 1;
    s.CurrNode = 3;
    const TNodeEditUndoState o(s, 42);
    EXPECT_EQ(o.NodeState, s);
    EXPECT_EQ(o.CurrShapeRefID, 42);
}

TEST(NodeEditorConvert, ReopeningAPathWhoseFlagsTheListsCannotKeepRecordsNothing)
{
    // The last node of an open path was dragged with the pen: it is stored symmetric ($400), but
    // without a leaving segment its right handle is not stored, so the node list reads it as a cusp.
    auto src = MakeCurve({{0, 0, 0x10}, {0, 0, 2}, {8, 0, 3}, {10, 0, 0x401}, {12, 0, 2}, {18, 5, 3}, {20, 5, 0x421}});
    TTestView view;
    auto e = StartEditor(src.get(), view);
    EXPECT_EQ(e->BuildCurveStateChange(), nullptr);
    EXPECT_EQ(Click(*e, 30, 30), EditResultSet(seGiveupSelection));
    EXPECT_EQ(e->BuildCurveStateChange(), nullptr);
    // A real edit still records, against the source as it was.
    EXPECT_EQ(Drag(*e, {Mouse(10, 0), Mouse(11, 0.5f), Mouse(12, 1)}), EditResultSet(seShapeChanged));
    auto sc = e->BuildCurveStateChange();
    ASSERT_NE(sc, nullptr);
    std::vector<std::unique_ptr<TBezierCurvePoint>> cur;
    for (const auto& p : src->Points())
        cur.emplace_back(static_cast<TBezierCurvePoint*>(p.CloneData().release()));
    ApplyStateChange(&cur, sc->StateChange.get(), true);
    auto now = e->BuildCurrentBezierCurve();
    ASSERT_EQ(cur.size(), now->Points().size());
    for (size_t i = 0; i < cur.size(); ++i)
        EXPECT_EQ(cur[i]->Compare(now->Points()[i]), 0) << i;
}

// Drawn shapes close on a plain end point that repeats the first anchor (the square tool's outline
// returns to its start before Z). That point is the first node itself: the lists hold each corner
// once, and dragging the first node takes the whole corner along, leaving no twin behind.
TEST(NodeEditorConvert, DraggingTheFirstNodeOfAClosedShapeMovesTheWholeCorner)
{
    const struct {
        const char* name;
        const char* svg;
        int32_t corners;
        TPointF first;
    } cases[] = {
        {"square as the tool draws it", "M0,0 L100,0 L100,100 L0,100 L0,0 L0,0 Z ", 4, {0, 0}},
        {"polygon returning to its start", "M50,0 L100,40 L80,100 L20,100 L0,40 L50,0 Z", 5, {50, 0}},
        {"polygon closed by Z alone", "M50,0 L100,40 L80,100 L20,100 L0,40 Z", 5, {50, 0}},
        {"closed by a curve into the start", "M0,0 L100,0 L100,100 C50,120 -20,50 0,0 Z", 3, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPathData path;
        path.FromSvg(QString::fromLatin1(c.svg));
        TBezierCurvePtr src = PathDataToBezierCurve(&path);
        ASSERT_NE(src, nullptr);
        TTestView view;
        auto e = StartEditor(src.get(), view);
        ASSERT_EQ(e->BContours().size(), 1u);
        EXPECT_TRUE(e->BContours()[0]->IsClosed);
        EXPECT_EQ(e->BContours()[0]->Count(), c.corners);
        EXPECT_EQ(e->BuildCurveStateChange(), nullptr) << "opening changes nothing";

        const TPointF to{c.first.X - 10, c.first.Y - 15};
        EXPECT_EQ(Drag(*e, {Mouse(c.first.X, c.first.Y), Mouse(c.first.X - 5, c.first.Y - 7), Mouse(to.X, to.Y)}),
                  EditResultSet(seShapeChanged));
        auto moved = e->BuildCurrentBezierCurve();
        ASSERT_NE(moved, nullptr);
        // No anchor stays where the first node was; the closing point follows it.
        int32_t anchors = 0;
        for (const auto& p : moved->Points()) {
            EXPECT_FALSE(Near(p.PurePt, c.first, 0.01)) << "a twin stayed behind";
            if ((p.Flag & bzNodeTypeMask) != 2 && (p.Flag & bzNodeTypeMask) != 3 && !(p.Flag & bzLoopHandle))
                ++anchors;
        }
        EXPECT_EQ(anchors, c.corners);
        EXPECT_TRUE(Near(moved->Points().front().PurePt, to, 1e-3));
        EXPECT_TRUE(Near(moved->Points().back().PurePt, to, 1e-3));
        EXPECT_TRUE(moved->Points().back().Flag & bzClosed);
        // Read back, it is the same outline.
        TNodeEditState again(moved.get());
        ASSERT_EQ(again.BContours().size(), 1u);
        EXPECT_EQ(again.BContours()[0]->Count(), c.corners);
    }
}
