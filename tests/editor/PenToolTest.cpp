// The pen: clicks add corner nodes, drags add symmetric nodes, Shift keeps 15-degree steps, a
// click on the first node closes the path and offers to finish.
#include "NodeEditorFixtures.h"
#include "foundation/text/TransText.h"
#include "support/Near.h"

#include <gtest/gtest.h>

using namespace corvane::test;

namespace {

std::unique_ptr<TNodeEditState> StartPen(TTestView& view) { return StartEditor(nullptr, view, true); }

const TBezierNodeList& Contour(const TNodeEditStateBase& e) { return *e.BContours().at(0); }

// Hovers over the menu row with the text and clicks it.
TShapeEditResults ChooseRow(TNodeEditStateBase& e, const TTestView& view, const char* key)
{
    const TContextMiniMenu* m = e.MiniMenu();
    for (int32_t i = 0; m && i < m->ItemCount(); ++i)
        if (m->Items(i)->Text == TransStr(QString::fromLatin1(key))) {
            const TRect& b = m->Items(i)->Bounds;
            const TPointF p = view.VM->InvtoPt(
                TPointF(float(m->PopupX() + (b.Left + b.Right) / 2), float(m->PopupY() + (b.Top + b.Bottom) / 2)));
            e.GetFocusInfo(Mouse(p.X, p.Y));
            return Click(e, p.X, p.Y);
        }
    ADD_FAILURE() << "no menu row " << key;
    return 0;
}

} // namespace

TEST(PenTool, ClickClickGivesTwoCuspNodesJoinedByALine)
{
    TTestView view;
    auto e = StartPen(view);
    EXPECT_EQ(Click(*e, 0, 0), TShapeEditResults(0)); // the first node starts the contour
    EXPECT_EQ(Click(*e, 10, 0), EditResultSet(seShapeChanged));
    const TBezierNodeList& l = Contour(*e);
    ASSERT_EQ(l.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(l.GetBPt(i)->NodeType(), bntCusp);
        EXPECT_EQ(l.GetBPt(i)->RLen(), 0);
        EXPECT_EQ(l.GetBPt(i)->LLen(), 0);
    }
    EXPECT_FALSE(l.GetBPt(1)->IsCurve());
    auto c = e->BuildCurrentBezierCurve();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->PtCount(), 2);
    EXPECT_EQ(c->GetPurePt(0)->Flag, 0x10);
    EXPECT_EQ(c->GetPurePt(1)->Flag, 0x21);
    EXPECT_EQ(e->CurrNode(), 1);
}

TEST(PenTool, DragShapesASymmetricNode)
{
    TTestView view;
    auto e = StartPen(view);
    Click(*e, 0, 0);
    // 20 screen pixels to the right.
    EXPECT_EQ(Drag(*e, {Mouse(10, 0), Mouse(11, 0), Mouse(12, 0)}), EditResultSet(seShapeChanged));
    const TBezierNode* n = Contour(*e).GetBPt(1);
    EXPECT_EQ(n->NodeType(), bntSymmetric);
    EXPECT_TRUE(n->IsCurve());
    EXPECT_TRUE(Near(n->vpR(), TPointF(2, 0), 1e-5));
    EXPECT_TRUE(Near(n->vpL(), TPointF(-2, 0), 1e-5));
    // A drag of 3 pixels counts as a click.
    Drag(*e, {Mouse(20, 0), Mouse(20.3f, 0)});
    const TBezierNode* m = Contour(*e).GetBPt(2);
    EXPECT_EQ(m->RLen(), 0);
    // The previous node had a right handle: the new segment is still a curve.
    EXPECT_TRUE(m->IsCurve());
}

TEST(PenTool, FirstNodeGetsARightHandleOnlyWhenDragged)
{
    TTestView view;
    auto e = StartPen(view);
    Drag(*e, {Mouse(0, 0), Mouse(1, 1), Mouse(2, 2)});
    ASSERT_EQ(Contour(*e).Count(), 1);
    EXPECT_TRUE(Near(Contour(*e).GetBPt(0)->vpR(), TPointF(2, 2), 1e-5));
    auto f = StartPen(view);
    Click(*f, 0, 0);
    EXPECT_EQ(Contour(*f).GetBPt(0)->RLen(), 0);
}

TEST(PenTool, ClicksNearTheLastNodeAddNothing)
{
    TTestView view;
    auto e = StartPen(view);
    Click(*e, 0, 0);
    EXPECT_EQ(Click(*e, 0.2f, 0.1f), TShapeEditResults(0)); // 2 pixels from node 0
    EXPECT_EQ(Contour(*e).Count(), 1);
    Click(*e, 10, 0);
    EXPECT_EQ(Click(*e, 10.2f, 0.1f), TShapeEditResults(0));
    EXPECT_EQ(Contour(*e).Count(), 2);
}

TEST(PenTool, ShiftKeepsFifteenDegreeSteps)
{
    TTestView view;
    auto e = StartPen(view);
    Click(*e, 0, 0);
    // Pressed 5.7 degrees off the axis: the node goes onto it.
    Click(*e, 10, 1, TShiftState(ssLeft | ssShift));
    EXPECT_TRUE(Near(Contour(*e).GetBPt(1)->APt(), TPointF(10, 0), 1e-4));
    // Dragged about 27 degrees off: the handle snaps to 30 degrees.
    Drag(*e,
         {Mouse(20, 0), Mouse(21, 0.5f, TShiftState(ssLeft | ssShift)), Mouse(22, 1, TShiftState(ssLeft | ssShift))});
    const TPointF h = Contour(*e).GetBPt(2)->vpR();
    EXPECT_TRUE(Near(std::atan2(h.Y, h.X), 3.14159265 / 6, 1e-4));
}

TEST(PenTool, ClickOnTheFirstNodeClosesAndOffersToFinish)
{
    TTestView view;
    auto e = StartPen(view);
    Click(*e, 0, 0);
    Click(*e, 10, 0);
    Click(*e, 10, 10);
    // Hovering node 0 previews the closing segment.
    auto fi = e->GetFocusInfo(Mouse(0.1f, 0.1f));
    ASSERT_NE(fi, nullptr);
    EXPECT_EQ(fi->FocusCursor, NodeEditorCursors().PenNib);
    EXPECT_EQ(fi->Description, TransStr("(__Adding curve section..__)"));
    auto* hover = dynamic_cast<TVectorLayer*>(fi->FlashLayer.get());
    ASSERT_NE(hover, nullptr);
    bool closeText = false;
    for (int i = 0; i < hover->GLMetafile()->Count(); ++i)
        if (auto* t = dynamic_cast<TGLSimpleText*>(hover->GLMetafile()->GetItem(i)))
            closeText = closeText || t->Text() == TransStr("(__Close..__)");
    EXPECT_TRUE(closeText);

    EXPECT_FALSE(e->BeginCapture(Mouse(0, 0))); // closes and opens the close menu
    EXPECT_TRUE(Contour(*e).IsClosed);
    ASSERT_NE(e->MiniMenu(), nullptr);
    EXPECT_EQ(e->MiniMenu()->HotItem(), 0);
    EXPECT_EQ(e->MiniMenu()->Items(0)->Text, TransStr("(__Close and finish__)"));
    EXPECT_EQ(e->MiniMenu()->PopupX(), 5 - 8);
    EXPECT_EQ(e->MiniMenu()->PopupY(), 5 - 4);
    EXPECT_EQ(ChooseRow(*e, view, "(__Close and finish__)"), EditResultSet(seAbortLocalEditState));

    // The first node just above a bar over the canvas: the menu opens above the bar.
    TTestView barred;
    barred.Covered = TRect(0, 110, 400, 160);
    auto f = StartPen(barred);
    Click(*f, 0, 10);
    Click(*f, 10, 10);
    Click(*f, 10, 20);
    f->GetFocusInfo(Mouse(0.1f, 10.1f));
    EXPECT_FALSE(f->BeginCapture(Mouse(0, 10)));
    ASSERT_NE(f->MiniMenu(), nullptr);
    EXPECT_EQ(f->MiniMenu()->PopupX(), 5 - 8);
    EXPECT_EQ(f->MiniMenu()->PopupY() + f->MiniMenu()->Height(), 110);
    EXPECT_EQ(ChooseRow(*f, barred, "(__Close and finish__)"), EditResultSet(seAbortLocalEditState));
    auto c = e->BuildCurrentBezierCurve();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->PtCount(), 4);
    EXPECT_EQ(c->GetPurePt(3)->Flag, 0x881);
    EXPECT_TRUE(c->IsClosed());
}

TEST(PenTool, ContinueEditingKeepsTheClosedPath)
{
    TTestView view;
    auto e = StartPen(view);
    Click(*e, 0, 0);
    Click(*e, 10, 0);
    Click(*e, 10, 10);
    e->BeginCapture(Mouse(0, 0));
    EXPECT_EQ(ChooseRow(*e, view, "(__Continue editing__)"), EditResultSet(seShapeChanged));
    EXPECT_TRUE(Contour(*e).IsClosed);
    EXPECT_FALSE(e->IsAppending());
    // Two nodes closed by a click on node 0 get an empty menu that the next press dismisses.
    auto f = StartPen(view);
    Click(*f, 0, 0);
    Click(*f, 10, 0);
    f->BeginCapture(Mouse(0, 0));
    ASSERT_NE(f->MiniMenu(), nullptr);
    EXPECT_EQ(f->MiniMenu()->ItemCount(), 0);
    Click(*f, 30, 20);
    EXPECT_EQ(f->MiniMenu(), nullptr);
}

TEST(PenTool, AppendsToTheLastNodeOfAnOpenContour)
{
    auto src = OpenPolyline();
    TTestView view;
    auto e = StartEditor(src.get(), view, true);
    Click(*e, 20, 10); // the last node becomes current
    EXPECT_TRUE(e->IsAppending());
    EXPECT_EQ(Click(*e, 30, 10), EditResultSet(seShapeChanged));
    ASSERT_EQ(Contour(*e).Count(), 5);
    EXPECT_EQ(Contour(*e).GetBPt(4)->APt(), TPointF(30, 10));
}
