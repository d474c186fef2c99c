// The rubber band during a drag (live selection, band layer, transform box) and the eye dropper's
// feedback beside the pointer, driven with QTest on the offscreen window at one pixel per millimetre.
#include "EditingFrameFixtures.h"
#include "editor/view/SelectionPointer.h"
#include "render/gl/GLLayerManagerClass.h"
#include "render/gl/GLRepoClass.h"
#include <QTest>

namespace {

// Colour distance per channel: the swatch is a solid fill, so 2 only absorbs rounding of blending.
bool ColorNear(QRgb a, QRgb b, int fuzz = 2)
{
    return std::abs(qRed(a) - qRed(b)) <= fuzz && std::abs(qGreen(a) - qGreen(b)) <= fuzz &&
           std::abs(qBlue(a) - qBlue(b)) <= fuzz;
}

} // namespace

class BandSelectionTest : public CanvasTest {
protected:
    TLayerManager* Lm() const { return Frame->LayerMan(); }
};

TEST_F(BandSelectionTest, BandSelectsLiveWhileDraggingAndItsLayerGoesAtTheRelease)
{
    TShape* a = AddShape(MakeRectShape(50, 50, 100, 100));
    TShape* b = AddShape(MakeRectShape(150, 50, 200, 100));
    QTest::mousePress(Pb, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_EQ(Frame->Pointer().Mode, 1);
    // Within 4 px of the press nothing is drawn or selected yet.
    Move(QPoint(23, 23), Qt::LeftButton);
    EXPECT_EQ(Lm()->Findlayer(230), nullptr);
    EXPECT_EQ(Frame->SelCount(), 0);

    Move(QPoint(120, 120), Qt::LeftButton);
    EXPECT_NE(Lm()->Findlayer(230), nullptr);
    EXPECT_TRUE(a->Selected);
    EXPECT_FALSE(b->Selected);
    EXPECT_EQ(Frame->SelCount(), 1);
    EXPECT_TRUE(Frame->Repo()->RepoShowing());
    const TBounds2D band = Frame->SelectionPointer().GetRubberBandBounds();
    EXPECT_FLOAT_EQ(band.Min.X, 20);
    EXPECT_FLOAT_EQ(band.Max.X, 120);

    // Back over nothing: the live selection follows the band.
    Move(QPoint(30, 30), Qt::LeftButton);
    EXPECT_FALSE(a->Selected);
    EXPECT_EQ(Frame->SelCount(), 0);
    EXPECT_FALSE(Frame->Repo()->RepoShowing());

    Move(QPoint(160, 110), Qt::LeftButton);
    QTest::mouseRelease(Pb, Qt::LeftButton, {}, QPoint(160, 110));
    EXPECT_TRUE(a->Selected);
    EXPECT_TRUE(b->Selected); // touched
    EXPECT_EQ(Frame->SelCount(), 2);
    EXPECT_EQ(Lm()->Findlayer(230), nullptr);
    EXPECT_FALSE(Frame->Pointer().Down);
}

TEST_F(BandSelectionTest, ShiftAtTheLastMoveKeepsTheSelectionAndTightModeTakesOnlyWhatIsInside)
{
    TShape* a = AddShape(MakeRectShape(50, 50, 100, 100), true);
    TShape* b = AddShape(MakeRectShape(150, 50, 200, 100));
    TShape* c = AddShape(MakeRectShape(150, 150, 200, 200));
    QTest::mousePress(Pb, Qt::LeftButton, Qt::ShiftModifier, QPoint(140, 40));
    Move(QPoint(210, 120), Qt::LeftButton, Qt::ShiftModifier);
    QTest::mouseRelease(Pb, Qt::LeftButton, Qt::ShiftModifier, QPoint(210, 120));
    EXPECT_TRUE(a->Selected);
    EXPECT_TRUE(b->Selected);
    EXPECT_FALSE(c->Selected);

    TDataBool tight(PropNameToID(QStringLiteral("PID_bTightSelMode")), true);
    ASSERT_TRUE(Frame->SetProperty(&tight));
    // A band that only touches b and c selects neither in tight mode; it encloses nothing else.
    QTest::mousePress(Pb, Qt::LeftButton, {}, QPoint(140, 90));
    Move(QPoint(175, 160), Qt::LeftButton);
    QTest::mouseRelease(Pb, Qt::LeftButton, {}, QPoint(175, 160));
    EXPECT_EQ(Frame->SelCount(), 0);
}

TEST_F(BandSelectionTest, EyeDropperShowsThePickedColourBesideThePointer)
{
    Frame->doRedraw();
    AddShape(MakeRectShape(50, 50, 150, 150, 0xFFFF0000));
    Frame->doRedraw();
    Frame->SetEditMode(TEditMode::EyeDropper);
    Move(QPoint(100, 100), Qt::NoButton);
    ASSERT_TRUE(ColorNear(Frame->Pointer().EyeDropCol, 0xFFFF0000)) << std::hex << Frame->Pointer().EyeDropCol;
    QImage img = Pb->grab().toImage();
    // The swatch: 20 x 16 at the canvas scale, 8 px right of and below the pointer.
    EXPECT_TRUE(ColorNear(img.pixel(100 + 8 + 10, 100 + 8 + 8), 0xFFFF0000));
    // Its white rim just outside, over the red shape.
    EXPECT_TRUE(ColorNear(img.pixel(100 + 8 - 2, 100 + 8 + 8), 0xFFFFFFFF));

    // Off the shapes nothing is picked: a label asks for a colour while the pointer is over the
    // canvas, and nothing is drawn once it left.
    Frame->CanvasMouseEnter();
    Move(QPoint(250, 250), Qt::NoButton);
    EXPECT_EQ(Frame->Pointer().EyeDropCol, 0u);
    const QImage label = Pb->grab().toImage();
    Frame->CanvasMouseLeave();
    img = Pb->grab().toImage();
    Frame->SetEditMode(TEditMode::Object);
    const QImage plain = Pb->grab().toImage();
    EXPECT_NE(label.pixel(250 + 20, 250 + 14), plain.pixel(250 + 20, 250 + 14));
    EXPECT_EQ(img.pixel(250 + 20, 250 + 14), plain.pixel(250 + 20, 250 + 14));
}
