// Zoom mode (a click zooms in or, with Shift, out; a drag zooms to the dragged rectangle) and the
// ruler grips (a press on a grip drags that ruler), driven with QTest on the offscreen window.
#include "EditingFrameFixtures.h"
#include "render/gl/GLLayerManagerClass.h"
#include <QTest>

class ZoomModeAndRulerGripTest : public CanvasTest {};

TEST_F(ZoomModeAndRulerGripTest, ClickZoomsInOrWithShiftOutAndObjectModeReturns)
{
    Frame->SetEditMode(TEditMode::Zoom);
    ASSERT_EQ(Frame->EditMode(), TEditMode::Zoom);
    EXPECT_TRUE(GlobalDocEditor()->MouseInfoHint().contains(QStringLiteral("Zoom mode")));
    QTest::mouseClick(Pb, Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_GT(Frame->View().ViewScale(), 1.0f);
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);

    const float in = Frame->View().ViewScale();
    GlobalDocEditor()->Prefs().KeepDrawZoom = true;
    Frame->SetEditMode(TEditMode::Zoom);
    // A press that moves less than 8 job millimetres times the scale is still a click.
    QTest::mousePress(Pb, Qt::LeftButton, Qt::ShiftModifier, QPoint(200, 150));
    Move(QPoint(203, 152), Qt::LeftButton, Qt::ShiftModifier);
    QTest::mouseRelease(Pb, Qt::LeftButton, Qt::ShiftModifier, QPoint(203, 152));
    EXPECT_LT(Frame->View().ViewScale(), in);
    EXPECT_EQ(Frame->EditMode(), TEditMode::Zoom); // the preference keeps the tool
}

TEST_F(ZoomModeAndRulerGripTest, DragZoomsToTheRectangleShownWhileDragging)
{
    Frame->SetEditMode(TEditMode::Zoom);
    QTest::mousePress(Pb, Qt::LeftButton, {}, QPoint(100, 100));
    Move(QPoint(160, 130), Qt::LeftButton);
    EXPECT_NE(Frame->LayerMan()->Findlayer(230), nullptr);
    Move(QPoint(200, 150), Qt::LeftButton);
    QTest::mouseRelease(Pb, Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_EQ(Frame->LayerMan()->Findlayer(230), nullptr);
    EXPECT_FALSE(Frame->Pointer().Down);
    // The rectangle (100..200 x 100..150 mm) plus 20 px of margin fills the canvas's tighter side,
    // centred; one pixel of rounding either way.
    const float W = float(Pb->width()), H = float(Pb->height());
    const float s = std::min(W / 140.0f, H / 90.0f);
    EXPECT_NEAR(Frame->View().ViewScale(), s, 0.01f);
    const TPointF c = Frame->View().ScreenVM()->toPt(150, 125);
    EXPECT_NEAR(c.X, W / 2, 1);
    EXPECT_NEAR(c.Y, H / 2, 1);
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
}

TEST_F(ZoomModeAndRulerGripTest, GripPressDragsItsRulerAndHoverShowsTheSizeCursor)
{
    ASSERT_TRUE(Frame->View().RulersShown());
    const TRect g = Frame->View().GetLeftRulerGrip();
    ASSERT_GT(g.Width(), 0);
    const QPoint p((g.Left + g.Right) / 2, (g.Top + g.Bottom) / 2);
    Move(p, Qt::NoButton);
    EXPECT_EQ(Pb->cursor().shape(), Qt::SizeHorCursor);
    const int32_t before = Frame->View().RulerOffsetX;
    QTest::mousePress(Pb, Qt::LeftButton, {}, p);
    EXPECT_EQ(Frame->Pointer().Mode, 3);
    Move(p + QPoint(30, 0), Qt::LeftButton);
    QTest::mouseRelease(Pb, Qt::LeftButton, {}, p + QPoint(30, 0));
    EXPECT_EQ(Frame->View().RulerOffsetX, before + 30);
    EXPECT_EQ(Frame->SelCount(), 0);

    const TRect t = Frame->View().GetTopRulerGrip();
    ASSERT_GT(t.Height(), 0);
    const QPoint q((t.Left + t.Right) / 2, (t.Top + t.Bottom) / 2);
    Move(q, Qt::NoButton);
    EXPECT_EQ(Pb->cursor().shape(), Qt::SizeVerCursor);
    const int32_t beforeY = Frame->View().RulerOffsetY;
    QTest::mousePress(Pb, Qt::LeftButton, {}, q);
    EXPECT_EQ(Frame->Pointer().Mode, 4);
    Move(q + QPoint(0, 20), Qt::LeftButton);
    QTest::mouseRelease(Pb, Qt::LeftButton, {}, q + QPoint(0, 20));
    EXPECT_EQ(Frame->View().RulerOffsetY, beforeY + 20);

    // Away from the grips the press is a band again.
    QTest::mousePress(Pb, Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_EQ(Frame->Pointer().Mode, 1);
    QTest::mouseRelease(Pb, Qt::LeftButton, {}, QPoint(200, 150));
}
