// Selection transform gizmo: node layout, hit testing, the five drags with their modifiers, and
// what the drawing records. Job millimetres map to pixels through a scale of 2 with an offset, so
// screen and job values differ.
#include "foundation/units/GlobalUnits.h"
#include "render/canvas/CustomCursorDataClass.h"
#include "render/gl/GLCanvasEx.h"
#include "render/gl/GLRepoClass.h"
#include "support/Near.h"
#include <gtest/gtest.h>
#include <cmath>

using corvane::test::Near;

namespace {

// 2 pixels per millimetre, job (0, 0) at pixel (100, 100).
IMatrix View() { return TMatrixObj::Create(2.0f, 2.0f, 100.0f, 100.0f); }

// A 100 x 50 mm box at (0, 0): pixels (100, 100) to (300, 200).
std::unique_ptr<TRepoLayerMaker> RepoBox(float w = 100, float h = 50, float scale = 1)
{
    return TRepoLayerMaker::createBounds(MakeBoundsXY(0, 0, w, h), View(), scale);
}

TRepoNode* Node(const TRepoLayerMaker& g, TRepoAction a, TRepoSrcZone z)
{
    for (const auto& n : g.NodeList())
        if (n->NodeType == a && n->SrcAnchor == z)
            return n.get();
    return nullptr;
}

// Job point through the repo matrix.
TPointF Mapped(const TRepoLayerMaker& g, const TPointF& p) { return g.GetFinalMatrix(false)->toPt(p); }

constexpr TShiftState L = ssLeft;

} // namespace

TEST(RepoGizmo, SourceAndBoxValues)
{
    auto g = RepoBox();
    EXPECT_TRUE(g->SrcValid());
    EXPECT_TRUE(g->SrcHasW());
    EXPECT_TRUE(g->SrcHasH());
    EXPECT_FLOAT_EQ(g->SrcWidth(), 100);
    EXPECT_FLOAT_EQ(g->RepoHeight(), 50);
    EXPECT_TRUE(g->RepoOrtho());
    EXPECT_NEAR(g->MouseTol(), 0.5f, 1e-5); // the inverse of the matrix's mean scale
    EXPECT_EQ(g->RepoStyle(), rhSimple);
    EXPECT_EQ(g->RepoMatrix(), nullptr);
    EXPECT_TRUE(g->GetFinalMatrix(false)->Equals(TMatrixObj::Create()));
    EXPECT_EQ(g->GetRepoAnchor(rzR, true), TPointF(300, 150));
    EXPECT_EQ(g->GetRepoAnchor(rZB, false), TPointF(50, 50));
}

TEST(RepoGizmo, NodeLayoutOfANormalBox)
{
    auto g = RepoBox();
    // 4 corners, 4 hidden rotation zones, 4 sides, the rotate handle, the move node.
    ASSERT_EQ(g->NodeList().size(), 14u);
    const TRepoNode* tl = g->NodeList()[0].get();
    EXPECT_EQ(tl->SrcAnchor, rzTL);
    EXPECT_EQ(tl->ScreenPos, TPointF(94, 94)); // 6 pixels outside the corner
    EXPECT_EQ(tl->JobAnchorPt, TPointF(0, 0));
    EXPECT_FLOAT_EQ(tl->HitRadius, 64);
    EXPECT_EQ(tl->Cursor, crSizeNWSE);
    EXPECT_EQ(Node(*g, raSize, rzTR)->Cursor, crSizeNESW);
    EXPECT_EQ(Node(*g, raStretch, rzL)->Cursor, crSizeWE);
    EXPECT_EQ(Node(*g, raStretch, rzT)->Cursor, crSizeNS);
    const TRepoNode* zone = Node(*g, raAngle, rzBR);
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->NodeStyle, nsHidden);
    EXPECT_EQ(zone->Cursor, crRepoRotate);
    const TRepoNode* handle = Node(*g, raAngle, rzCenter);
    EXPECT_EQ(handle->ScreenPos, TPointF(200, 64)); // 30 + 6 pixels above the top side
    EXPECT_EQ(handle->JobAnchorPt, TPointF(50, -18));
    const TRepoNode* move = g->NodeList().back().get();
    EXPECT_EQ(move->NodeType, raMove);
    EXPECT_EQ(move->Cursor, crSizeAll);
    EXPECT_EQ(move->JobAnchorPt, TPointF(50, 25));
    g->SetRepoStyle(rhAI);
    g->RebuildNodeList();
    EXPECT_EQ(Node(*g, raAngle, rzTL), nullptr);
    EXPECT_EQ(Node(*g, raAngle, rzCenter), nullptr);
    EXPECT_EQ(g->NodeList()[0]->ScreenPos, TPointF(99, 99));
}

TEST(RepoGizmo, FlatBoxHasOnlySideNodesAlongItsWidth)
{
    auto g = TRepoLayerMaker::createBounds(MakeBoundsXY(0, 0, 10, 0.1f), View(), 1);
    EXPECT_TRUE(g->SrcValid());
    EXPECT_FALSE(g->SrcHasH());
    EXPECT_EQ(Node(*g, raSize, rzTL), nullptr);
    EXPECT_TRUE(Node(*g, raStretch, rzL));
    EXPECT_TRUE(Node(*g, raStretch, rzR));
    EXPECT_EQ(Node(*g, raStretch, rzT), nullptr);
    EXPECT_TRUE(Node(*g, raAngle, rzCenter));
    auto none = TRepoLayerMaker::createBounds(MakeBoundsXY(0, 0, 0.1f, 0.1f), View(), 1);
    EXPECT_FALSE(none->SrcValid());
    EXPECT_TRUE(none->NodeList().empty());
    EXPECT_EQ(none->HitTest({100, 100}), nullptr);
}

TEST(RepoGizmo, HitTestLastMatchWinsWithin18Pixels)
{
    // 10 x 100 pixels: the move node (105, 150) needs a side over 64 pixels; the right side node
    // sits at (116, 150).
    auto g = RepoBox(5, 50);
    const TRepoNode* move = Node(*g, raMove, rzCenter);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->ScreenPos, TPointF(105, 150));
    // 5.5 pixels from both: the move node comes later in the list and wins.
    EXPECT_EQ(g->HitTest({110.5f, 150}), move);
    EXPECT_EQ(g->HitTest({119, 150}), Node(*g, raStretch, rzR));
    EXPECT_EQ(Node(*RepoBox(10, 10), raMove, rzCenter), nullptr); // 20 x 20 pixels: no move node
    EXPECT_EQ(g->HitTest({0, 0}), nullptr);
    // At scale 3 the hit radius is 24 pixels, but nothing farther than 18 pixels is hit.
    auto big = RepoBox(100, 50, 3);
    EXPECT_FLOAT_EQ(big->NodeList()[0]->HitRadius, 576);
    const TPointF corner = big->NodeList()[0]->ScreenPos; // (82, 82)
    EXPECT_EQ(big->HitTest({corner.X - 20, corner.Y}), nullptr);
    EXPECT_EQ(big->HitTest({corner.X - 17, corner.Y}), big->NodeList()[0].get());
}

TEST(RepoGizmo, CaptureNeedsANodeAndTheLeftButton)
{
    auto g = RepoBox();
    EXPECT_FALSE(g->BeginCapture({200, 150}, 0));
    EXPECT_EQ(g->CurrRepoAction(), raNone);
    EXPECT_EQ(g->DoCapture({210, 150}, L), 0);
    EXPECT_EQ(g->EndCapture({210, 150}, L), 0);
    EXPECT_FALSE(g->BeginCapture({0, 0}, L));
    EXPECT_TRUE(g->BeginCapture({200, 150}, L));
    EXPECT_EQ(g->CurrRepoAction(), raMove);
}

TEST(RepoGizmo, MoveWaitsFor4PixelsAndObeysModifiers)
{
    auto g = RepoBox();
    ASSERT_TRUE(g->BeginCapture({200, 150}, L));
    EXPECT_EQ(g->DoCapture({203, 150}, L), 0); // under 4 pixels
    EXPECT_EQ(g->RepoMatrix(), nullptr);
    EXPECT_EQ(g->DoCapture({220, 160}, L), RepoResultSet(rrMatrixChanged));
    EXPECT_EQ(Mapped(*g, {0, 0}), TPointF(10, 5));
    EXPECT_TRUE(Node(*g, raMove, rzCenter)->IsHot);
    EXPECT_EQ(g->DoCapture({220, 160}, L), 0); // the same matrix again
    g->DoCapture({220, 180}, L | ssShift);     // horizontal only
    EXPECT_EQ(Mapped(*g, {0, 0}), TPointF(10, 0));
    g->DoCapture({240, 180}, L | ssCtrl); // vertical only
    EXPECT_EQ(Mapped(*g, {0, 0}), TPointF(0, 15));
    EXPECT_EQ(g->EndCapture({240, 180}, L | ssCtrl), RepoResultSet(rrMatrixChanged));
    EXPECT_EQ(g->CurrRepoAction(), raNone);
    EXPECT_TRUE(g->RepoMatrix());
    // A new capture starts from the source box again (the nodes still show the moved box).
    ASSERT_TRUE(g->BeginCapture({200, 180}, L));
    EXPECT_EQ(g->RepoMatrix(), nullptr);
    EXPECT_EQ(g->EndCapture({201, 180}, L), 0);
}

TEST(RepoGizmo, MoveBackOntoTheStartLeavesNoOffset)
{
    auto g = RepoBox();
    ASSERT_TRUE(g->BeginCapture({200, 150}, L));
    g->DoCapture({200, 250}, L); // 50 mm down
    EXPECT_EQ(Mapped(*g, {0, 0}), TPointF(0, 50));
    // Shift right below the start: horizontal only, so the box is back on its row.
    EXPECT_EQ(g->DoCapture({200, 250}, L | ssShift), RepoResultSet(rrMatrixChanged));
    EXPECT_EQ(Mapped(*g, {0, 0}), TPointF(0, 0));
    g->DoCapture({240, 150}, L);
    EXPECT_EQ(Mapped(*g, {0, 0}), TPointF(20, 0));
    // Released on the start point: nothing to apply.
    EXPECT_EQ(g->EndCapture({200, 150}, L), 0);
    EXPECT_EQ(g->RepoMatrix(), nullptr);
    EXPECT_EQ(g->GetRepoPVA(), g->JobPVA());
}

TEST(RepoGizmo, RotationSnapsNearTheCentre)
{
    // Tolerance 1e-4 rad: angles through single-precision matrices.
    auto g = RepoBox();
    const TRepoNode* handle = Node(*g, raAngle, rzCenter); // job (50, -18), centre (50, 25)
    ASSERT_TRUE(g->BeginCapture(handle->ScreenPos, L));
    // Drag the handle 43 mm above the centre to 20 degrees: snapped to 15.
    const double a = 20 * M_PI / 180;
    auto to = [&](double ang, double r) {
        return View()->toPt(TPointF(float(50 + r * std::sin(ang)), float(25 - r * std::cos(ang))));
    };
    g->DoCapture(to(a, 43), L);
    EXPECT_TRUE(Near(g->RepoAngle(), 15 * M_PI / 180, 1e-4));
    g->DoCapture(to(a, 43), L | ssShift); // Shift turns snapping off
    EXPECT_TRUE(Near(g->RepoAngle(), a, 1e-4));
    g->DoCapture(to(a, 80), L); // far from the centre: free
    EXPECT_TRUE(Near(g->RepoAngle(), a, 1e-4));
    g->DoCapture(to(a, 80), L | ssShift); // far and Shift: snapped
    EXPECT_TRUE(Near(g->RepoAngle(), 15 * M_PI / 180, 1e-4));
    // The centre stays where it was.
    EXPECT_TRUE(Near(Mapped(*g, {50, 25}), TPointF(50, 25), 1e-3));
}

TEST(RepoGizmo, CornerDragSizesAgainstTheOppositeCorner)
{
    // Tolerance 1e-3 mm: single-precision frames.
    auto g = RepoBox();
    ASSERT_TRUE(g->BeginCapture(Node(*g, raSize, rzBR)->ScreenPos, L));
    // Free proportions (Alt): the corner follows the mouse.
    g->DoCapture(PtAdd(Node(*g, raSize, rzBR)->ScreenPos, {20, 40}), L | ssAlt);
    EXPECT_TRUE(Near(Mapped(*g, {100, 50}), TPointF(110, 70), 1e-3));
    EXPECT_TRUE(Near(Mapped(*g, {0, 0}), TPointF(0, 0), 1e-3));
    g->EndCapture(PtAdd(g->GetRepoAnchor(rzBR, true), {0, 0}), L | ssAlt);

    // Locked proportions: the mouse is projected onto the diagonal.
    auto h = RepoBox();
    const TPointF start = Node(*h, raSize, rzBR)->ScreenPos;
    ASSERT_TRUE(h->BeginCapture(start, L));
    h->DoCapture(PtAdd(start, {200, 0}), L);
    const TPointF br = Mapped(*h, {100, 50});
    EXPECT_TRUE(Near(br.Y / br.X, 0.5, 1e-4));
    // Whole factors: past the fixed corner gives -1 (a mirror), never 0.
    h->DoCapture(PtAdd(start, {-400, -200}), L | ssCtrl);
    EXPECT_TRUE(Near(Mapped(*h, {100, 50}), TPointF(-100, -50), 1e-3));
    h->DoCapture(PtAdd(start, {-200, -100}), L | ssCtrl); // factor 0 counts as 1
    EXPECT_TRUE(Near(Mapped(*h, {100, 50}), TPointF(100, 50), 1e-3));
}

TEST(RepoGizmo, CornerDragFromTheCentre)
{
    auto g = RepoBox();
    const TPointF start = Node(*g, raSize, rzTL)->ScreenPos;
    ASSERT_TRUE(g->BeginCapture(start, L));
    g->DoCapture(PtAdd(start, {-20, -10}), L | ssShift | ssAlt); // from centre, free proportions
    EXPECT_TRUE(Near(Mapped(*g, {0, 0}), TPointF(-10, -5), 1e-3));
    EXPECT_TRUE(Near(Mapped(*g, {100, 50}), TPointF(110, 55), 1e-3));
}

TEST(RepoGizmo, SideDragStretchesOneAxis)
{
    auto g = RepoBox();
    const TPointF start = Node(*g, raStretch, rzR)->ScreenPos;
    ASSERT_TRUE(g->BeginCapture(start, L));
    g->DoCapture(PtAdd(start, {100, 30}), L); // 50 mm to the right; the vertical part is ignored
    EXPECT_TRUE(Near(Mapped(*g, {100, 50}), TPointF(150, 50), 1e-3));
    EXPECT_TRUE(Near(Mapped(*g, {0, 0}), TPointF(0, 0), 1e-3));
    g->DoCapture(PtAdd(start, {100, 0}), L | ssShift); // from the centre: both sides move
    EXPECT_TRUE(Near(Mapped(*g, {0, 0}), TPointF(-50, 0), 1e-3));
    EXPECT_TRUE(Near(Mapped(*g, {100, 0}), TPointF(150, 0), 1e-3));
    g->DoCapture(PtAdd(start, {-60, 0}), L | ssCtrl); // whole factor: 0.7 rounds to 1
    EXPECT_TRUE(Near(Mapped(*g, {100, 50}), TPointF(100, 50), 1e-3));
}

TEST(RepoGizmo, CtrlOnTheRotateHandleSkews)
{
    auto g = RepoBox();
    const TRepoNode* handle = Node(*g, raAngle, rzCenter);
    ASSERT_TRUE(g->BeginCapture(handle->ScreenPos, L));
    // 10 mm to the right: the top side shifts, the bottom side stays.
    g->DoCapture(PtAdd(handle->ScreenPos, {20, 0}), L | ssCtrl);
    const TPointF tl = Mapped(*g, {0, 0}), bl = Mapped(*g, {0, 50});
    EXPECT_GT(tl.X, 0.5f);
    EXPECT_TRUE(Near(bl, TPointF(0, 50), 1e-3));
    EXPECT_TRUE(Near(tl.Y, 0, 1e-3));
}

TEST(RepoGizmo, ForcedMoveNeedsNoHit)
{
    auto g = RepoBox();
    g->ForceBeginCapture(raMove, rzCenter, {0, 0}, 0);
    EXPECT_TRUE(g->IsForced());
    g->DoCapture({20, 10}, 0);
    EXPECT_EQ(Mapped(*g, {0, 0}), TPointF(10, 5));
    EXPECT_EQ(g->EndCapture({20, 10}, 0), RepoResultSet(rrMatrixChanged));
    EXPECT_FALSE(g->IsForced());
    IMatrix toScreen = g->GetFinalMatrix(true);
    EXPECT_EQ(toScreen->toPt(TPointF(0, 0)), TPointF(120, 110));
}

TEST(RepoGizmo, HotNodeIsExclusive)
{
    auto g = RepoBox();
    TRepoNode* a = g->NodeList()[0].get();
    TRepoNode* b = g->NodeList()[1].get();
    g->SetHotNode(a);
    EXPECT_EQ(g->HotNode(), a);
    g->SetHotNode(b);
    EXPECT_FALSE(a->IsHot);
    g->SetHotNode(nullptr);
    EXPECT_EQ(g->HotNode(), nullptr);
    g->SetScreenVM(TMatrixObj::Create(1.0f, 1.0f, 0.0f, 0.0f));
    EXPECT_EQ(g->NodeList()[0]->ScreenPos, TPointF(-6, -6));
}

// --- Drawing ------------------------------------------------------------------------------------

namespace {

std::unique_ptr<TGLPrimList> Draw(TRepoLayerMaker& g)
{
    TGLCanvasEx cex;
    cex.BeginRecording(1);
    g.DrawRepo(&cex);
    return cex.EndRecording();
}

template <class T>
int CountOf(const TGLPrimList& list)
{
    int n = 0;
    for (int i = 0; i < list.Count(); ++i)
        n += dynamic_cast<T*>(list.GetItem(i)) != nullptr;
    return n;
}

std::vector<TGLSimpleText*> Texts(const TGLPrimList& list)
{
    std::vector<TGLSimpleText*> out;
    for (int i = 0; i < list.Count(); ++i)
        if (auto* t = dynamic_cast<TGLSimpleText*>(list.GetItem(i)))
            out.push_back(t);
    return out;
}

} // namespace

TEST(RepoGizmoDrawing, IdleBoxDrawsOutlineDimensionsAndHandles)
{
    ResetGlobalWorkSpace();
    auto g = RepoBox();
    auto list = Draw(*g);
    ASSERT_TRUE(list);
    // Two outline rectangles (under and over colour), axis-aligned.
    auto* r0 = dynamic_cast<TGLIntRect*>(list->GetItem(0));
    ASSERT_TRUE(r0);
    EXPECT_EQ(r0->Rect, TRect(100, 100, 300, 200));
    EXPECT_EQ(r0->PenCol(), 0x80FFFFFFu);
    // The width and height texts of the dimension lines.
    EXPECT_EQ(Texts(*list).size(), 2u);
    EXPECT_FALSE(g->SmallScreenRepo());
}

TEST(RepoGizmoDrawing, TinyBoxDrawsNoOutlineButItsNodes)
{
    auto g =
        TRepoLayerMaker::createBounds(MakeBoundsXY(0, 0, 0.5f, 0.5f), TMatrixObj::Create(1.5f, 1.5f, 0.0f, 0.0f), 1);
    ASSERT_FALSE(g->NodeList().empty());
    auto list = Draw(*g);
    EXPECT_EQ(CountOf<TGLIntRect>(*list), 0);    // no outline
    EXPECT_GT(CountOf<TGLIntEllipse>(*list), 0); // the handles, drawn as dots
    EXPECT_TRUE(g->SmallScreenRepo());
}

TEST(RepoGizmoDrawing, MovingHidesDimensionsRotatingShowsTheAngle)
{
    auto g = RepoBox();
    ASSERT_TRUE(g->BeginCapture({200, 150}, L));
    g->DoCapture({220, 150}, L);
    auto moving = Draw(*g);
    EXPECT_TRUE(Texts(*moving).empty());

    auto r = RepoBox();
    const TRepoNode* handle = Node(*r, raAngle, rzCenter);
    ASSERT_TRUE(r->BeginCapture(handle->ScreenPos, L));
    // Rotate to -100 degrees (far from the centre, no snapping): the text turns by +80.
    const double a = -100 * M_PI / 180;
    r->DoCapture(View()->toPt(TPointF(float(50 + 80 * std::sin(a)), float(25 - 80 * std::cos(a)))), L);
    auto rotating = Draw(*r);
    EXPECT_EQ(CountOf<TGLDrawPoly>(*rotating), 1); // the angle arc
    const auto texts = Texts(*rotating);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0]->Text().endsWith(" Deg"));
    EXPECT_TRUE(texts[0]->Text().startsWith("-100"));
}

TEST(RepoGizmoDrawing, FlatBoxHasNoHeightLine)
{
    ResetGlobalWorkSpace();
    auto g = TRepoLayerMaker::createBounds(MakeBoundsXY(0, 0, 50, 0.02f), View(), 1);
    auto list = Draw(*g);
    EXPECT_EQ(Texts(*list).size(), 1u); // the width only
}
