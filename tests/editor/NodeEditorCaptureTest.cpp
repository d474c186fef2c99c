// The node editor driven through press, move and release records: clicks and drags, rubber
// band selection, snapping, the double click, and the node menu with its actions.
#include "NodeEditorFixtures.h"
#include "foundation/text/TransText.h"
#include "support/Near.h"

#include <gtest/gtest.h>

using namespace corvane::test;

namespace {

// One curved segment from (0,0) to (10,0) with both handles pointing up 5 mm.
TBezierCurvePtr Arch() { return MakeCurve({{0, 0, 0x10}, {0, 5, 2}, {10, 5, 3}, {10, 0, 0x21}}); }

std::vector<QString> MenuTexts(const TNodeEditStateBase& e)
{
    std::vector<QString> out;
    if (const TContextMiniMenu* m = e.MiniMenu())
        for (int32_t i = 0; i < m->ItemCount(); ++i)
            if (!m->Items(i)->IsSep)
                out.push_back(m->Items(i)->Text);
    return out;
}

std::vector<QString> CaptureTexts(std::initializer_list<const char*> keys)
{
    std::vector<QString> out;
    for (const char* k : keys)
        out.push_back(TransStr(QString::fromLatin1(k)));
    return out;
}

// The job point at the centre of the menu row with that text.
TPointF MenuItemPt(const TNodeEditStateBase& e, const TTestView& view, const char* key)
{
    const TContextMiniMenu* m = e.MiniMenu();
    for (int32_t i = 0; m && i < m->ItemCount(); ++i)
        if (m->Items(i)->Text == TransStr(QString::fromLatin1(key))) {
            const TRect& b = m->Items(i)->Bounds;
            const TPointF s{float(m->PopupX() + (b.Left + b.Right) / 2), float(m->PopupY() + (b.Top + b.Bottom) / 2)};
            return view.VM->InvtoPt(s);
        }
    ADD_FAILURE() << "no menu item " << key;
    return {};
}

// Hovers over the row and clicks it, as the user does.
TShapeEditResults CaptureChoose(TNodeEditStateBase& e, const TTestView& view, const char* key)
{
    const TPointF p = MenuItemPt(e, view, key);
    e.GetFocusInfo(Mouse(p.X, p.Y));
    return Click(e, p.X, p.Y);
}

} // namespace

TEST(NodeEditorCapture, APressThatMovesUnderFourPixelsIsAClick)
{
    auto src = OpenPolyline();
    TTestView view;
    auto e = StartEditor(src.get(), view);
    // 3 pixels: a click on empty space gives the selection up.
    EXPECT_EQ(Drag(*e, {Mouse(5, 8), Mouse(5.3f, 8)}), EditResultSet(seGiveupSelection));
    // 5 pixels: a rubber band that encloses nothing.
    EXPECT_EQ(Drag(*e, {Mouse(5, 8), Mouse(5.5f, 8)}), TShapeEditResults(0));
    EXPECT_EQ(e->SelCount(), 0);
    // A node pressed and released in place is selected and not moved.
    EXPECT_EQ(Drag(*e, {Mouse(10, 0), Mouse(10.3f, 0.2f)}), TShapeEditResults(0));
    EXPECT_EQ(e->CurrNode(), 1);
    EXPECT_EQ(e->BContours()[0]->GetBPt(1)->APt(), TPointF(10, 0));
    EXPECT_FALSE(e->StateChanged());
}

TEST(NodeEditorCapture, RubberBandSelectsNodes)
{
    auto src = OpenPolyline();
    TTestView view;
    auto e = StartEditor(src.get(), view);
    // One node inside: it becomes the current node, no selection remains.
    EXPECT_EQ(Drag(*e, {Mouse(8, -2), Mouse(12, 2)}), TShapeEditResults(0));
    EXPECT_EQ(e->CurrNode(), 1);
    EXPECT_EQ(e->SelCount(), 0);
    EXPECT_FALSE(e->BContours()[0]->GetBPt(1)->Selected);
    // Two nodes inside: a selection; the current-node layer goes.
    EXPECT_EQ(Drag(*e, {Mouse(8, -2), Mouse(12, 12)}), TShapeEditResults(0));
    EXPECT_EQ(e->SelCount(), 2);
    EXPECT_TRUE(e->BContours()[0]->GetBPt(1)->Selected);
    EXPECT_TRUE(e->BContours()[0]->GetBPt(2)->Selected);
    EXPECT_EQ(view.Layer(NodeLayerActive), nullptr);
    // The band is drawn dashed on layer 402 while it is dragged.
    e->BeginCapture(Mouse(-3, -3));
    e->DoCaptured(Mouse(-1, -1));
    ASSERT_NE(view.Prims(NodeLayerActive), nullptr);
    auto* rect = dynamic_cast<TGLIntRect*>(view.Prims(NodeLayerActive)->GetItem(0));
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->DashStyle(), dsDash);
    EXPECT_EQ(rect->PenCol(), 0x800040C0u);
    e->EndCapture(Mouse(-1, -1));
    EXPECT_EQ(view.Layer(NodeLayerActive), nullptr);
}

TEST(NodeEditorCapture, SelectedNodesMoveTogether)
{
    auto src = OpenPolyline();
    TTestView view;
    auto e = StartEditor(src.get(), view);
    Drag(*e, {Mouse(8, -2), Mouse(12, 12)});
    ASSERT_EQ(e->SelCount(), 2);
    EXPECT_EQ(Drag(*e, {Mouse(10, 0), Mouse(10.5f, 0.5f), Mouse(11, 1)}), EditResultSet(seShapeChanged));
    const TBezierNodeList* l = e->BContours()[0].get();
    EXPECT_TRUE(Near(l->GetBPt(1)->APt(), TPointF(11, 1), 1e-4));
    EXPECT_TRUE(Near(l->GetBPt(2)->APt(), TPointF(11, 11), 1e-4));
    EXPECT_EQ(l->GetBPt(0)->APt(), TPointF(0, 0));
}

TEST(NodeEditorCapture, DraggedEndSnapsOntoTheOtherEndAndCloses)
{
    auto src = OpenPolyline();
    TTestView view;
    auto e = StartEditor(src.get(), view);
    // 20,10 to 0.3,0.3: 3 x 3 pixels from node 0.
    EXPECT_EQ(Drag(*e, {Mouse(20, 10), Mouse(10, 5), Mouse(0.3f, 0.3f)}), EditResultSet(seShapeChanged));
    const TBezierNodeList* l = e->BContours()[0].get();
    EXPECT_TRUE(l->IsClosed);
    EXPECT_EQ(l->Count(), 3);
    EXPECT_EQ(e->CurrNode(), 0);
    // With two nodes nothing snaps.
    auto two = MakeCurve({{0, 0, 0x10}, {10, 0, 0x21}});
    auto f = StartEditor(two.get(), view);
    Drag(*f, {Mouse(10, 0), Mouse(5, 0), Mouse(0.3f, 0.3f)});
    EXPECT_FALSE(f->BContours()[0]->IsClosed);
    EXPECT_TRUE(Near(f->BContours()[0]->GetBPt(1)->APt(), TPointF(0.3f, 0.3f), 1e-4));
}

TEST(NodeEditorCapture, CtrlSlowsHandlesButNotAnchors)
{
    struct Case {
        TShiftState shift;
        TPointF wantL;
    } cases[] = {{ssLeft, {2, 5}}, {TShiftState(ssLeft | ssCtrl), {1.5f, 5}}};
    for (const auto& c : cases) {
        auto src = Arch();
        TTestView view;
        auto e = StartEditor(src.get(), view);
        Click(*e, 10, 0); // node 1 current: its handles show
        EXPECT_EQ(Drag(*e, {Mouse(10, 5, c.shift), Mouse(11, 5, c.shift), Mouse(12, 5, c.shift)}),
                  EditResultSet(seShapeChanged));
        EXPECT_EQ(e->SubNode(), 1);
        EXPECT_TRUE(Near(e->BContours()[0]->GetBPt(1)->vpL(), c.wantL, 1e-4)) << c.shift;
        Drag(*e, {Mouse(10, 0, c.shift), Mouse(11, 0, c.shift), Mouse(12, -1, c.shift)});
        EXPECT_TRUE(Near(e->BContours()[0]->GetBPt(1)->APt(), TPointF(12, -1), 1e-4)) << c.shift;
    }
}

TEST(NodeEditorCapture, SegmentPointDragMovesTheCurvePointWithThePointer)
{
    auto src = Arch();
    TTestView view;
    auto e = StartEditor(src.get(), view);
    TCubicBezier seg;
    e->BContours()[0]->GetBzr(1, seg);
    const TPointF p = BzrEval(seg, 0.5f);
    EXPECT_EQ(Drag(*e, {Mouse(p.X, p.Y), Mouse(p.X, p.Y + 1), Mouse(p.X, p.Y + 2)}), EditResultSet(seShapeChanged));
    TCubicBezier after;
    e->BContours()[0]->GetBzr(1, after);
    // The hit parameter is refined to 1e-4; the moved point follows within 1e-3 mm.
    EXPECT_TRUE(Near(BzrEval(after, 0.5f), PtAdd(p, {0, 2}), 1e-3));
}

TEST(NodeEditorCapture, DoubleClickDeletesAnAnchorOrInsertsOnASegment)
{
    auto src = OpenPolyline();
    TTestView view;
    auto e = StartEditor(src.get(), view);
    EXPECT_EQ(Click(*e, 10, 0, TShiftState(ssLeft | ssDouble)), EditResultSet(seShapeChanged));
    EXPECT_EQ(e->BContours()[0]->Count(), 3);
    EXPECT_EQ(e->CurrNode(), -1);
    // Now (0,0) - (10,10) - (20,10): the middle of the diagonal.
    EXPECT_EQ(Click(*e, 5, 5, TShiftState(ssLeft | ssDouble)), EditResultSet(seShapeChanged));
    ASSERT_EQ(e->BContours()[0]->Count(), 4);
    EXPECT_TRUE(Near(e->BContours()[0]->GetBPt(1)->APt(), TPointF(5, 5), 1e-4));
    EXPECT_EQ(e->CurrNode(), 1);

    // On a handle nothing happens (the press is refused).
    auto arch = Arch();
    auto f = StartEditor(arch.get(), view);
    Click(*f, 10, 0);
    EXPECT_EQ(Click(*f, 10, 5, TShiftState(ssLeft | ssDouble)), TShapeEditResults(0));
    EXPECT_EQ(f->SubNode(), 1);
    EXPECT_EQ(f->BContours()[0]->Count(), 2);
}

TEST(NodeEditorCapture, DeletingBetweenCurvesLengthensTheNeighboursHandles)
{
    // Node 1 with handles of length 2 and 3 between two curves.
    auto src = MakeCurve({{0, 0, 0x10}, {0, 4, 2}, {8, 0, 3}, {10, 0, 1}, {13, 0, 2}, {20, 4, 3}, {20, 0, 0x21}});
    TTestView view;
    auto e = StartEditor(src.get(), view);
    Click(*e, 10, 0, TShiftState(ssLeft | ssDouble));
    const TBezierNodeList* l = e->BContours()[0].get();
    ASSERT_EQ(l->Count(), 2);
    EXPECT_TRUE(Near(l->GetBPt(0)->vpR(), TPointF(0, 4 * 5.0f / 2), 1e-4));
    EXPECT_TRUE(Near(l->GetBPt(1)->vpL(), TPointF(0, 4 * 5.0f / 3), 1e-4));
}

TEST(NodeEditorCapture, InsertNodeAndSubdivideSplitTheSegment)
{
    struct Case {
        const char* item;
        float clickT, wantRatio;
    } cases[] = {{"(__Insert Node__)", 0.25f, 1.0f / 3}, {"(__Subdivide__)", 0.25f, 1.0f}};
    for (const auto& c : cases) {
        auto src = Arch();
        TTestView view;
        auto e = StartEditor(src.get(), view);
        TCubicBezier seg;
        e->BContours()[0]->GetBzr(1, seg);
        const TPointF p = BzrEval(seg, c.clickT);
        EXPECT_EQ(Click(*e, p.X, p.Y, ssRight), TShapeEditResults(0));
        ASSERT_NE(e->MiniMenu(), nullptr);
        EXPECT_EQ(e->SubNode(), 4);
        EXPECT_EQ(CaptureChoose(*e, view, c.item), EditResultSet(seShapeChanged)) << c.item;
        EXPECT_EQ(e->MiniMenu(), nullptr);
        const TBezierNodeList* l = e->BContours()[0].get();
        ASSERT_EQ(l->Count(), 3);
        const TBezierNode* n = l->GetBPt(1);
        EXPECT_EQ(n->NodeType(), bntSymmetric);
        EXPECT_TRUE(n->IsCurve());
        // The hit parameter comes from a refined nearest-point search: 1e-3 on the ratio.
        EXPECT_TRUE(Near(n->LLen() / n->RLen(), c.wantRatio, 1e-3)) << c.item;
        EXPECT_EQ(e->CurrNode(), 1);
    }
}

TEST(NodeEditorCapture, MenuOfAnAnchorBetweenTwoLines)
{
    auto src = OpenPolyline();
    TTestView view;
    auto e = StartEditor(src.get(), view);
    EXPECT_EQ(Click(*e, 10, 0, ssRight), TShapeEditResults(0));
    EXPECT_EQ(MenuTexts(*e), CaptureTexts({"(__To Curve__)", "(__To Line__)", "(__Round Corner__)", "(__Done__)"}));
    EXPECT_EQ(e->MouseCapture(), mcNone);
    ASSERT_NE(view.Layer(NodeLayerHover), nullptr);
    EXPECT_EQ(view.Layer(NodeLayerHover)->LayerType(), ltTop);
    EXPECT_EQ(CaptureChoose(*e, view, "(__Done__)"), EditResultSet(seAbortLocalEditState));
    EXPECT_EQ(view.Layer(NodeLayerHover), nullptr);

    // Empty space keeps the current node and offers closing; with no current contour only Done.
    Click(*e, 30, 25, ssRight);
    EXPECT_EQ(MenuTexts(*e),
              CaptureTexts({"(__To Curve__)", "(__To Line__)", "(__Round Corner__)", "(__Closed__)", "(__Done__)"}));
    auto f = StartEditor(src.get(), view);
    Click(*f, 30, 25, ssRight);
    EXPECT_EQ(MenuTexts(*f), CaptureTexts({"(__Done__)"}));
}

TEST(NodeEditorCapture, MenuStaysOutFromUnderABarOverTheCanvas)
{
    // The anchor (10,10) sits at pixel (105,105).
    struct Case {
        TRect bar;
        bool movesUp;
    } cases[] = {{TRect(0, 110, 400, 150), true},    // a bar just below the anchor, across the view
                 {TRect(300, 110, 400, 150), false}, // a bar beside the menu's columns
                 {TRect(0, 0, 0, 0), false}};        // no bar
    for (const Case& c : cases) {
        auto src = OpenPolyline();
        TTestView view;
        view.Covered = c.bar;
        auto e = StartEditor(src.get(), view);
        Click(*e, 10, 10, ssRight);
        const TContextMiniMenu* m = e->MiniMenu();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->PopupX(), 105);
        if (c.movesUp) {
            EXPECT_EQ(m->PopupY() + m->Height(), c.bar.Top) << c.bar.Left;
        } else {
            EXPECT_EQ(m->PopupY(), 105) << c.bar.Left;
        }
        // The menu still answers at its new place.
        EXPECT_EQ(CaptureChoose(*e, view, "(__Done__)"), EditResultSet(seAbortLocalEditState));
    }
}

TEST(NodeEditorCapture, MenuItemsFollowTheSegmentsAtTheNode)
{
    // Node 1 arrives by a curve and leaves by a line.
    auto src = MakeCurve({{0, 0, 0x10}, {0, 4, 2}, {8, 0, 3}, {10, 0, 1}, {20, 0, 0x21}});
    TTestView view;
    auto e = StartEditor(src.get(), view);
    Click(*e, 10, 0, ssRight);
    EXPECT_EQ(MenuTexts(*e), CaptureTexts({"(__Cusp__)", "(__Tangent__)", "(__Sharp__)", "(__To Curve__)",
                                           "(__To Line__)", "(__Done__)"}));
    const TContextMiniMenu* m = e->MiniMenu();
    EXPECT_TRUE(m->Items(0)->Checked); // a cusp now
    EXPECT_FALSE(m->Items(0)->Enabled);
    EXPECT_EQ(CaptureChoose(*e, view, "(__Tangent__)"), EditResultSet(seShapeChanged));
    EXPECT_EQ(e->BContours()[0]->GetBPt(1)->NodeType(), bntSmooth);
    EXPECT_TRUE(Near(e->BContours()[0]->GetBPt(1)->vpL(), TPointF(-2, 0), 1e-4));
}

TEST(NodeEditorCapture, MenuStaysInsideTheCanvas)
{
    auto src = MakeCurve({{30, 10, 0x10}, {39, 10, 1}, {39, 29, 0x21}});
    TTestView view;
    auto e = StartEditor(src.get(), view);
    Click(*e, 39, 10, ssRight); // screen (395, 105)
    ASSERT_NE(e->MiniMenu(), nullptr);
    EXPECT_EQ(e->MiniMenu()->PopupX(), 395 - e->MiniMenu()->Width());
    EXPECT_EQ(e->MiniMenu()->PopupY(), 105);
    e->GetFocusInfo(Mouse(0, 0));                        // the pointer leaves the menu
    EXPECT_FALSE(e->BeginCapture(Mouse(0, 0, ssRight))); // only closes it
    EXPECT_EQ(e->MiniMenu(), nullptr);
    Click(*e, 39, 29, ssRight); // screen (395, 295): moved up to end at the bottom edge
    EXPECT_EQ(e->MiniMenu()->PopupY(), 300 - e->MiniMenu()->Height());
}

TEST(NodeEditorCapture, MenuActionsThatChangeNothingReportNothing)
{
    auto src = OpenPolyline();
    TTestView view;
    auto e = StartEditor(src.get(), view);
    Click(*e, 0, 0, ssRight); // node 0 of an open path
    EXPECT_EQ(MenuTexts(*e), CaptureTexts({"(__To Curve__)", "(__To Line__)", "(__Done__)"}));
    EXPECT_EQ(CaptureChoose(*e, view, "(__To Curve__)"), TShapeEditResults(0));
    EXPECT_EQ(e->BuildCurveStateChange(), nullptr);
    // Released away from the menu after moving: closed without an action.
    EXPECT_EQ(Drag(*e, {Mouse(10, 0, ssRight), Mouse(0, 20, ssRight)}), TShapeEditResults(0));
    EXPECT_EQ(e->MiniMenu(), nullptr);
    // A real change is reported.
    Click(*e, 10, 0, ssRight);
    EXPECT_EQ(CaptureChoose(*e, view, "(__To Curve__)"), EditResultSet(seShapeChanged));
    EXPECT_TRUE(e->BContours()[0]->GetBPt(1)->IsCurve());
    EXPECT_NE(e->BuildCurveStateChange(), nullptr);
}

TEST(NodeEditorCapture, RoundCornerThroughTheMenuWritesBackACurve)
{
    auto src = OpenPolyline();
    TTestView view;
    auto e = StartEditor(src.get(), view);
    Click(*e, 10, 0, ssRight);
    EXPECT_EQ(CaptureChoose(*e, view, "(__Round Corner__)"), EditResultSet(seShapeChanged));
    auto c = e->BuildCurrentBezierCurve();
    ASSERT_NE(c, nullptr);
    TNodeEditState again(c.get());
    const TBezierNodeList* l = again.BContours()[0].get();
    ASSERT_EQ(l->Count(), 3);
    EXPECT_TRUE(l->GetBPt(1)->IsCurve());
    EXPECT_TRUE(Near(l->GetBPt(0)->vpR(), TPointF(5.522848f, 0), 1e-4));
}

TEST(NodeEditorCapture, ImplicitControlPointDragKeepsTheHandleRatios)
{
    // Handles 3 long towards the corner (10, 0): the implicit control point.
    auto src = MakeCurve({{0, 0, 0x10}, {3, 0, 2}, {10, 7, 3}, {10, 10, 0x21}});
    TTestView view;
    auto e = StartEditor(src.get(), view);
    Click(*e, 10, 10);
    ASSERT_EQ(e->CurrNode(), 1);
    // 0.1 mm from the control point: 0.01 mm squared is below 16 x 0.1.
    EXPECT_EQ(Drag(*e, {Mouse(10, 0.1f), Mouse(11, 0.1f), Mouse(12, 0.1f)}), EditResultSet(seShapeChanged));
    EXPECT_EQ(e->SubNode(), 5);
    const TBezierNodeList* l = e->BContours()[0].get();
    // The control point moved to (12, 0); both handles keep 3/10 of the way towards it.
    EXPECT_TRUE(Near(l->GetBPt(0)->Rpt(), TPointF(3.6f, 0), 1e-3));
    EXPECT_TRUE(Near(l->GetBPt(1)->Lpt(), PtAdd({10, 10}, PtScale({2, -10}, 0.3f)), 1e-3));
}

// A node answers within 8 pixels of the screen at any screen scale: a press 6 pixels off takes it,
// one 14 pixels off (10 from the path) takes nothing.
TEST(NodeEditorCapture, NodesAnswerWithinEightScreenPixelsAtAnyScale)
{
    for (float scale : {1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(scale);
        auto src = OpenPolyline();
        TTestView view;
        view.Scale = scale;
        view.VM = TMatrixObj::Create(TViewMatrix(10 * scale, 0, 0, 10 * scale, 5, 5));
        auto e = StartEditor(src.get(), view);
        int32_t c = -1, n = -1, s = -1;
        float t = 0;
        TPointF p;
        ASSERT_TRUE(e->HitTest(view.VM, {10.42f, -0.42f}, c, n, s, t, p));
        EXPECT_EQ(n, 1);
        EXPECT_EQ(s, 0);
        EXPECT_FALSE(e->HitTest(view.VM, {11, -1}, c, n, s, t, p));
    }
}
