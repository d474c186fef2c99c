// The transform box on layer 220 follows a selection made with the pointer: a click moves it to the
// clicked shape, a Shift click grows it at the press, and a handle drag draws it where it is
// dragged. Screen pixels at one pixel per millimetre; the layer's bounds are the drawn box (its
// handles and the description below it) grown by 2 px.
#include "EditingFrameFixtures.h"
#include "render/gl/GLLayerManagerClass.h"
#include "render/gl/GLRepoClass.h"

namespace {

bool Covers(const TRect& outer, const TRect& inner)
{
    return outer.Left <= inner.Left && outer.Top <= inner.Top && outer.Right >= inner.Right &&
           outer.Bottom >= inner.Bottom;
}

bool Meets(const TRect& a, const TRect& b)
{
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

} // namespace

class SelectionBoxTest : public CanvasTest {
protected:
    // Layer 220's area, or an empty rectangle when the layer is gone.
    TRect BoxLayer() const
    {
        const TGLLayer* l = Frame->LayerMan()->Findlayer(220);
        return l ? l->Bounds() : TRect();
    }
    const TRect Right{250, 40, 300, 80};
    const TRect Left{20, 40, 60, 80};
};

TEST_F(SelectionBoxTest, ClickOnAnotherShapeMovesTheBoxToIt)
{
    AddShape(MakeRectShape(250, 40, 300, 80), true);
    TShape* left = AddShape(MakeRectShape(20, 40, 60, 80));
    ASSERT_TRUE(Covers(BoxLayer(), Right));
    QTest::mousePress(Pb, Qt::LeftButton, {}, QPoint(40, 60));
    EXPECT_FALSE(Meets(BoxLayer(), Right)) << "the old selection's box is gone at the press";
    QTest::mouseRelease(Pb, Qt::LeftButton, {}, QPoint(40, 60));
    ASSERT_TRUE(left->Selected);
    EXPECT_EQ(Frame->SelCount(), 1);
    const TRect r = BoxLayer();
    EXPECT_TRUE(Covers(r, Left)) << r.Left << "," << r.Top << " " << r.Right << "," << r.Bottom;
    EXPECT_FALSE(Meets(r, Right)) << r.Left << "," << r.Top << " " << r.Right << "," << r.Bottom;
}

TEST_F(SelectionBoxTest, ShiftClickGrowsTheBoxAtThePress)
{
    AddShape(MakeRectShape(250, 40, 300, 80), true);
    AddShape(MakeRectShape(20, 40, 60, 80));
    QTest::mousePress(Pb, Qt::LeftButton, Qt::ShiftModifier, QPoint(40, 60));
    EXPECT_EQ(Frame->SelCount(), 2);
    EXPECT_TRUE(Covers(BoxLayer(), {20, 40, 300, 80}));
    QTest::mouseRelease(Pb, Qt::LeftButton, Qt::ShiftModifier, QPoint(40, 60));
    EXPECT_TRUE(Covers(BoxLayer(), {20, 40, 300, 80}));
}

TEST_F(SelectionBoxTest, HandleDragDrawsTheBoxWhereItIsDragged)
{
    AddShape(MakeRectShape(100, 40, 150, 90), true);
    // A size handle: the first hot point found going out from the bottom-right corner.
    QPoint handle(-1, -1);
    for (int d = 0; d <= 12 && handle.x() < 0; ++d)
        for (const QPoint p : {QPoint(150 + d, 90 + d), QPoint(150 + d, 90), QPoint(150, 90 + d)})
            if (handle.x() < 0)
                if (const TRepoNode* n = Frame->Repo()->HitTest(TPointF(float(p.x()), float(p.y())));
                    n && n->NodeType == raSize)
                    handle = p;
    ASSERT_GE(handle.x(), 0);
    QTest::mousePress(Pb, Qt::LeftButton, {}, handle);
    for (int i = 1; i <= 4; ++i) {
        Move(handle + QPoint(20 * i, 20 * i), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    const TRect during = BoxLayer();
    // The square grows by about 80 px each way.
    EXPECT_TRUE(Covers(during, {100, 40, 220, 160})) << during.Right << "," << during.Bottom;
    QTest::mouseRelease(Pb, Qt::LeftButton, {}, handle + QPoint(80, 80));
    EXPECT_TRUE(Covers(BoxLayer(), {100, 40, 220, 160}));
}
