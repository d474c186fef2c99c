/*
 * Drives a form's custom frame by calling its strip handlers with global pointer positions, then
 * checks the form's geometry, the title buttons and the snap preview. A drag is a press, one or
 * more moves and a release, and what the release does depends on where the pointer is. Maximising
 * is animated, so tests wait for Animating() to turn false before comparing that geometry, while
 * FormMaximized() already gives the new state.
 */
#include "controls/panels/CustomFormFrame.h"
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// A 400 x 300 window at (100, 100) with a 30 px title bar, 6 px strips and 40 px buttons.
struct FrameTest : ::testing::Test {
    void SetUp() override
    {
        Form = std::make_unique<QWidget>();
        auto* bar = new QWidget;
        bar->resize(10, 30);
        Form->setGeometry(100, 100, 400, 300);
        Frame = new TCustomFormFrame(Form.get(), bar, 6, 40);
        Form->show();
        // Read once the form is shown, from the screen it is on. Maximise and snap results are
        // compared with this area, so the tests do not depend on one desktop size.
        Work = Form->screen()->availableGeometry();
    }
    // Presses, moves and releases on a piece of the frame, in global coordinates; the form is
    // repainted between steps, as it would be on screen, so each move is followed.
    void Drag(TCustomFormFrame::TStrip s, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton)
    {
        Frame->StripMouseDown(s, button, from);
        Form->repaint();
        Frame->StripMouseMove(to);
        Form->repaint();
        // The same point again: the result follows from the distance to the press, so a repeated
        // move must not shift the edge twice.
        Frame->StripMouseMove(to);
        Frame->StripMouseUp(to);
    }
    std::unique_ptr<QWidget> Form;
    TCustomFormFrame* Frame = nullptr;
    QRect Work;
};
} // namespace

TEST_F(FrameTest, StripsSitOnTheEdgesAndButtonsFollowTheState)
{
    EXPECT_TRUE(Form->windowFlags() & Qt::FramelessWindowHint);
    // 300 - 6 = 294 and 400 - 2 * 6 = 388: the corners keep their own 6 x 6 pieces at both ends.
    EXPECT_EQ(Frame->Strip(TCustomFormFrame::stBottom)->geometry(), QRect(6, 294, 388, 6));
    EXPECT_EQ(Frame->Strip(TCustomFormFrame::stTopRight)->geometry(), QRect(394, 0, 6, 6));
    // Room for four buttons of 40 pixels, flush right: 400 - 160 = 240.
    EXPECT_EQ(Frame->ltTitleButtons()->geometry(), QRect(240, 0, 160, 30));
    EXPECT_EQ(Frame->btnClose()->toolTip(), "Close Application");
    EXPECT_TRUE(Frame->btnMaximize()->isVisibleTo(Form.get()));
    EXPECT_FALSE(Frame->btnRestore()->isVisibleTo(Form.get()));
}

TEST_F(FrameTest, ARightButtonPressStartsNoDrag)
{
    for (auto s : {TCustomFormFrame::stRight, TCustomFormFrame::stTitle}) {
        // The moves and the release still arrive after the refused press and must do nothing, for
        // an edge strip as for the title.
        Drag(s, QPoint(498, 200), QPoint(560, 260), Qt::RightButton);
        EXPECT_FALSE(Frame->Dragging());
        EXPECT_EQ(Form->geometry(), QRect(100, 100, 400, 300));
    }
}

TEST_F(FrameTest, StripsMoveTheirEdgesOnlyAndNeverBelowTheBorderSize)
{
    // 50 pixels to the right widen 400 to 450; a side strip ignores the 20 pixels upwards.
    Drag(TCustomFormFrame::stRight, QPoint(498, 200), QPoint(548, 180));
    EXPECT_EQ(Form->geometry(), QRect(100, 100, 450, 300));
    // Left goes to 100 - 20 = 80 and top to 100 + 40 = 140 while the opposite edges stay, which
    // gives 470 x 260.
    Drag(TCustomFormFrame::stTopLeft, QPoint(101, 101), QPoint(81, 141));
    EXPECT_EQ(Form->geometry(), QRect(80, 140, 470, 260));
    // The pointer runs far past the right edge: the width stops at 6 and the right edge stays at
    // 80 + 470 - 1 = 549.
    Drag(TCustomFormFrame::stLeft, QPoint(81, 200), QPoint(700, 200));
    EXPECT_EQ(Form->geometry().width(), 6);
    EXPECT_EQ(Form->geometry().right(), 549);
}

TEST_F(FrameTest, InFullScreenOrMaximisedTheStripsDoNotResize)
{
    Frame->SetFormMaximized(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(!Frame->Animating()); }, 30000));
    const QRect maxed = Form->geometry();
    EXPECT_EQ(maxed, Work);
    EXPECT_TRUE(Frame->btnRestore()->isVisibleTo(Form.get()));
    Drag(TCustomFormFrame::stBottom, QPoint(300, maxed.bottom()), QPoint(300, maxed.bottom() - 100));
    EXPECT_EQ(Form->geometry(), maxed);
    Frame->SetFormMaximized(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(!Frame->Animating()); }, 30000));
    EXPECT_EQ(Form->geometry(), QRect(100, 100, 400, 300));
}

TEST_F(FrameTest, DraggingAMaximisedTitleRestoresItsSizeFirst)
{
    Frame->SetFormMaximized(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(!Frame->Animating()); }, 30000));
    Frame->StripMouseDown(TCustomFormFrame::stTitle, Qt::LeftButton, QPoint(300, 15));
    // The first move just restores the size at the work area's corner and becomes the new starting
    // point. The next one therefore shifts the form by (360 - 310, 120 - 20) = (50, 100), not by
    // the distance from the press.
    Frame->StripMouseMove(QPoint(310, 20));
    EXPECT_FALSE(Frame->FormMaximized());
    EXPECT_EQ(Form->geometry(), QRect(Work.topLeft(), QSize(400, 300)));
    Form->repaint();
    Frame->StripMouseMove(QPoint(360, 120)); // then it follows the pointer
    Frame->StripMouseUp(QPoint(360, 120));
    EXPECT_EQ(Form->geometry(), QRect(Work.topLeft() + QPoint(50, 100), QSize(400, 300)));
}

TEST_F(FrameTest, ReleasingTheTitleMidScreenStaysAndAtTheTopMaximises)
{
    Drag(TCustomFormFrame::stTitle, QPoint(200, 115), QPoint(260, 165));
    EXPECT_EQ(Form->geometry(), QRect(160, 150, 400, 300));
    EXPECT_FALSE(Frame->PreviewVisible());

    Frame->StripMouseDown(TCustomFormFrame::stTitle, Qt::LeftButton, QPoint(300, 165));
    Form->repaint();
    // Three pixels below the top of the work area is close enough to offer maximising; the release
    // at that point then carries it out.
    Frame->StripMouseMove(QPoint(300, Work.top() + 3));
    EXPECT_TRUE(Frame->PreviewVisible());
    EXPECT_EQ(Frame->PreviewTarget(), Work);
    Frame->StripMouseUp(QPoint(300, Work.top() + 3));
    EXPECT_FALSE(Frame->PreviewVisible());
    EXPECT_TRUE(Frame->FormMaximized());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(!Frame->Animating()); }, 30000));
    EXPECT_EQ(Form->geometry(), Work);
}

TEST_F(FrameTest, TheLeftEdgeSnapsToTheLeftHalf)
{
    Frame->StripMouseDown(TCustomFormFrame::stTitle, Qt::LeftButton, QPoint(300, 115));
    Form->repaint();
    Frame->StripMouseMove(QPoint(Work.left() + 2, 200));
    ASSERT_TRUE(Frame->PreviewVisible());
    Frame->StripMouseUp(QPoint(Work.left() + 2, 200));
    // Compared without a wait, as the snapped geometry is in place on release. The halving is an
    // integer division, so an odd width rounds down.
    EXPECT_EQ(Form->geometry(), QRect(Work.left(), Work.top(), Work.width() / 2, Work.height()));
    EXPECT_FALSE(Frame->FormMaximized());
}

// The snap preview is a window shaped to the preview's outline, opaque where it shows: a see-through
// window over the screen would be black on a desktop without a compositor.
TEST_F(FrameTest, SnapPreviewIsAnOutlineShapedWindowNotASeeThroughOne)
{
    Frame->StripMouseDown(TCustomFormFrame::stTitle, Qt::LeftButton, QPoint(300, 115));
    Form->repaint();
    Frame->StripMouseMove(QPoint(Work.left() + 2, 200));
    ASSERT_TRUE(Frame->PreviewVisible());
    QWidget* preview = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("SnapPreviewForm"))
            preview = w;
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(preview->testAttribute(Qt::WA_TranslucentBackground));
    const QRect screen = preview->geometry();
    // The outline lies 10 pixels inside the target on each side, and the mask counts from the
    // preview window's own corner, hence the shift. The wait's result is dropped because the
    // ASSERT after it reports both rectangles.
    const QRect target = Frame->PreviewTarget().adjusted(10, 10, -10, -10).translated(-screen.topLeft());
    (void)QTest::qWaitFor([&] { return preview->mask().boundingRect() == target; }, 30000);
    ASSERT_EQ(preview->mask().boundingRect(), target);
    // One pixel in from the left edge lies on the outline, while the centre is a hole in the
    // window.
    EXPECT_TRUE(preview->mask().contains(target.topLeft() + QPoint(1, target.height() / 2)));
    EXPECT_FALSE(preview->mask().contains(target.center()));
    const QImage img = preview->grab(target).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(img.pixel(1, target.height() / 2)), 255);
    Frame->StripMouseUp(QPoint(Work.left() + 2, 200));
}

TEST_F(FrameTest, DoubleClickingTheTopStripKeepsTheBottomEdge)
{
    Frame->StripDoubleClick(TCustomFormFrame::stTop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(!Frame->Animating()); }, 30000));
    EXPECT_EQ(Form->geometry().top(), Work.top());
    // QRect::bottom() is inclusive, so the untouched edge is 100 + 300 - 1 = 399; the form grows
    // upwards.
    EXPECT_EQ(Form->geometry().bottom(), 399);
    EXPECT_EQ(Form->geometry().left(), 100);
    Frame->StripDoubleClick(TCustomFormFrame::stTitle); // the title toggles maximised
    EXPECT_TRUE(Frame->FormMaximized());
}

TEST_F(FrameTest, NoDragInFullScreen)
{
    Frame->SetFormFullScreen(true);
    EXPECT_FALSE(Frame->btnMinimize()->isEnabled());
    const QRect full = Form->geometry();
    Drag(TCustomFormFrame::stTitle, QPoint(200, 15), QPoint(260, 165));
    EXPECT_EQ(Form->geometry(), full);
    // In full screen a double click on the title ends that state first, where otherwise it toggles
    // maximised.
    Frame->StripDoubleClick(TCustomFormFrame::stTitle); // leaves full screen
    EXPECT_FALSE(Frame->FormFullScreen());
    EXPECT_TRUE(Frame->btnMinimize()->isEnabled());
}
