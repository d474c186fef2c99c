// The frame's pointer overlays: band selection rules, the rubber band, hover outline and drag preview
// layers, and applying a matrix to the selection as one undo step.
#include "EditingFrameFixtures.h"
#include "editor/view/SelectionInfoLayer.h"
#include "editor/view/SelectionPointer.h"
#include "controls/kit/NativePaintboxWrapper.h"
#include "document/GroupShape.h"
#include "foundation/hub/Datalists.h"
#include "render/gl/GLGraphics.h"
#include "render/gl/GLLayerManagerClass.h"
#include "render/gl/GLRepoClass.h"
#include <QApplication>
#include <cmath>

namespace {

TRefPtr<TShape> MakePageMarks(float x0, float y0, float x1, float y1)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(x0, y0, x1, y1)));
    g->pGD()->GroupType = GroupTypePageMarks;
    g->RecalcBounds();
    return TRefPtr<TShape>(g);
}

class CanvasOverlayTest : public EditingFrameTest {
protected:
    void SetUp() override
    {
        EditingFrameTest::SetUp();
        Window->resize(800, 600);
        QApplication::processEvents();
        Frame->ValidatePaintBox();
        Frame->View().doZoomAll(0);
    }
    size_t Count(const std::unique_ptr<std::vector<TShape*>>& l) { return l ? l->size() : 0; }
};

} // namespace

TEST_F(CanvasOverlayTest, BandTakesEnclosedShapesAndTouchedOnesUnlessTight)
{
    TShape* a = AddShape(MakeRectShape(10, 10, 20, 20));
    TShape* b = AddShape(MakeRectShape(50, 10, 60, 20));
    TShape* marks = AddShape(MakePageMarks(0, 100, 200, 150));
    TShape* locked = AddShape(MakeRectShape(12, 12, 18, 18));
    locked->SetIsLocked(true);
    const TBounds2D band = MakeBoundsXY(5, 5, 55, 25); // encloses a, touches b
    struct {
        bool Keep, Touch;
        std::vector<TShape*> Expect;
    } cases[] = {
        {false, false, {a}},
        {false, true, {a, b}},
    };
    for (const auto& c : cases) {
        auto l = Frame->SelectionPointer().CollectShapesInBand(band, c.Keep, c.Touch);
        ASSERT_EQ(Count(l), c.Expect.size());
        EXPECT_EQ(*l, c.Expect);
    }
    // A page-marks group is taken only when enclosed, never by touch.
    EXPECT_EQ(Count(Frame->SelectionPointer().CollectShapesInBand(MakeBoundsXY(100, 90, 300, 160), false, true)), 0u);
    auto l = Frame->SelectionPointer().CollectShapesInBand(MakeBoundsXY(-1, 99, 201, 151), false, true);
    ASSERT_EQ(Count(l), 1u);
    EXPECT_EQ((*l)[0], marks);
    // Keep-selected adds the selected shapes wherever they are; nothing found gives nil.
    b->Selected = true;
    EXPECT_EQ(Count(Frame->SelectionPointer().CollectShapesInBand(MakeBoundsXY(500, 500, 510, 510), true, false)), 1u);
    EXPECT_EQ(Frame->SelectionPointer().CollectShapesInBand(MakeBoundsXY(500, 500, 510, 510), false, true), nullptr);
}

TEST_F(CanvasOverlayTest, RubberBandAndHoverLayersComeAndGo)
{
    TLayerManager* lm = Frame->LayerMan();
    Frame->SelectionPointer().UpdateRubberBandLayer(true, MakeBoundsXY(30, 30, 10, 10)); // unnormalised is fine
    EXPECT_NE(lm->Findlayer(230), nullptr);
    Frame->SelectionPointer().UpdateRubberBandLayer(false, MakeBoundsXY(10, 10, 30, 30));
    EXPECT_EQ(lm->Findlayer(230), nullptr);

    TShape* a = AddShape(MakeRectShape(10, 10, 20, 20));
    auto hot = Frame->SelectionPointer().MakeHotShapeLayer(107, a);
    ASSERT_NE(hot, nullptr);
    EXPECT_EQ(hot->LID(), 107);
    EXPECT_EQ(Frame->SelectionPointer().CurrHotShape(), a);
    EXPECT_EQ(Frame->SelectionPointer().MakeHotShapeLayer(107, nullptr), nullptr);
    EXPECT_EQ(Frame->SelectionPointer().CurrHotShape(), nullptr);
    // A redraw drops the band and the hover outline.
    Frame->SelectionPointer().UpdateRubberBandLayer(true, MakeBoundsXY(10, 10, 30, 30));
    Frame->doRedraw();
    EXPECT_EQ(lm->Findlayer(230), nullptr);
}

TEST_F(CanvasOverlayTest, DragPreviewIsAFrostedBitmapOrAnOutline)
{
    AddShape(MakeRectShape(50, 50, 100, 100, 0xFFFF0000), true);
    TLayerManager* lm = Frame->LayerMan();
    Frame->SelectionPointer().UpdateDragPreview(true);
    auto* al = dynamic_cast<TAlphaLayer*>(lm->Findlayer(106));
    ASSERT_NE(al, nullptr);
    // The box on screen plus 8 px each side (one pixel of rounding either way).
    const TBounds2D d = Frame->View().ScreenVM()->toBounds(MakeBoundsXY(50, 50, 100, 100));
    EXPECT_NEAR(al->Bounds().Width(), (d.Max.X - d.Min.X) + 16, 2);
    EXPECT_FALSE(Frame->SelectionPointer().AlphaIsCached()); // not a move: never reused
    EXPECT_EQ(lm->Findlayer(107), nullptr);

    Frame->SelectionPointer().NoSolidPreview = true;
    Frame->SelectionPointer().UpdateDragPreview(true);
    EXPECT_NE(dynamic_cast<TVectorLayer*>(lm->Findlayer(107)), nullptr);
    Frame->SelectionPointer().UpdateDragPreview(false);
    EXPECT_EQ(lm->Findlayer(106), nullptr);
    EXPECT_EQ(lm->Findlayer(107), nullptr);
}

TEST_F(CanvasOverlayTest, MovePreviewIsCachedAndFollowsTheBox)
{
    AddShape(MakeRectShape(50, 50, 100, 100, 0xFFFF0000), true);
    TRepoLayerMaker* repo = Frame->Repo();
    ASSERT_NE(repo, nullptr);
    const TPointF c = Frame->View().ScreenVM()->toPt(75, 75);
    repo->ForceBeginCapture(raMove, rzMove, c, TShiftState());
    Frame->SelectionPointer().UpdateAlphaLayer(true);
    EXPECT_TRUE(Frame->SelectionPointer().AlphaIsCached());
    TGLLayer* first = Frame->LayerMan()->Findlayer(106);
    ASSERT_NE(first, nullptr);
    const TRect b0 = first->Bounds();
    repo->DoCapture(TPointF(c.X + 30, c.Y + 10), TShiftState());
    Frame->SelectionPointer().UpdateAlphaLayer(true);
    // Same layer object, moved with the box.
    EXPECT_EQ(Frame->LayerMan()->Findlayer(106), first);
    EXPECT_NEAR(first->Bounds().Left - b0.Left, 30, 1);
    EXPECT_NEAR(first->Bounds().Top - b0.Top, 10, 1);
}

TEST_F(CanvasOverlayTest, TransformSelectionIsOneUndoStep)
{
    TShape* a = AddShape(MakeRectShape(10, 10, 20, 20), true);
    AddShape(MakeRectShape(40, 10, 50, 20), false);
    const int undo0 = Doc()->UndoList()->Count();
    const IMatrix m = TMatrixObj::Create(1.0f, 1.0f, 5.0f, 0.0f);
    Frame->TransformSelection(m, true);
    EXPECT_NEAR(a->JobBounds().Min.X, 15, 1e-4f);
    EXPECT_NEAR(ShapeAt(*Frame->ShapeList(), 1)->JobBounds().Min.X, 40, 1e-4f);
    EXPECT_EQ(Doc()->UndoList()->Count(), undo0 + 1);
    TActionDatalist actions;
    Frame->Publish_Actions(&actions, false);
    actions.GetAction(PropNameToID(QStringLiteral("AID_Undo")))(nullptr);
    EXPECT_NEAR(ShapeAt(*Frame->ShapeList(), 0)->JobBounds().Min.X, 10, 1e-4f);
    // Nothing selected or no matrix: nothing happens.
    Frame->TransformSelection(nullptr, true);
    EXPECT_EQ(Doc()->UndoList()->Count(), undo0);
}

// The transform box's width label and the selection's description are drawn at the screen's scale:
// their text size, and the label's distance from the box, are those of a scale of 1 times it.
TEST_F(CanvasOverlayTest, SizeLabelAndDescriptionFollowTheScreenScale)
{
    const float dpr = float(Frame->Canvas()->devicePixelRatioF());
    Frame->View().SetViewTransform(2 * dpr, 100 * dpr, 60 * dpr);
    AddShape(TRefPtr<TShape>(MakeRectShape(20, 20, 120, 80)), true);
    Frame->doRedraw();
    QApplication::processEvents();
    auto* layer = dynamic_cast<TVectorLayer*>(Frame->LayerMan()->Findlayer(220));
    ASSERT_NE(layer, nullptr);
    const QString description = Frame->SelectionInfo().SelectionInfoText();
    const QString width = GlobalWorkSpace().LenToStr(100, 1);
    const TGLSimpleText *info = nullptr, *label = nullptr;
    for (int i = 0; i < layer->GLMetafile()->Count(); ++i)
        if (auto* t = dynamic_cast<const TGLSimpleText*>(layer->GLMetafile()->GetItem(i))) {
            if (t->Text() == description)
                info = t;
            else if (t->Text().trimmed() == width)
                label = t;
        }
    ASSERT_NE(info, nullptr) << description.toStdString();
    ASSERT_NE(label, nullptr) << width.toStdString();
    EXPECT_FLOAT_EQ(label->TextSize(), 12 * dpr);
    EXPECT_FLOAT_EQ(info->TextSize(), 12 * dpr);
    // The label stands off the box's nearer horizontal edge (device pixels on the canvas); the
    // description lies beyond it.
    const float y0 = Frame->View().ScreenVM()->toPt(70, 20).Y, y1 = Frame->View().ScreenVM()->toPt(70, 80).Y;
    const float y = label->Pos().Y;
    EXPECT_NEAR(std::min(std::fabs(y - y0), std::fabs(y - y1)) / dpr, 35, 1);
    const TRect& a = label->BoundsRect();
    const TRect& b = info->BoundsRect();
    EXPECT_TRUE(b.Top > a.Bottom || b.Bottom < a.Top) << "the description overlaps the label";
}
