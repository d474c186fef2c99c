// The editing frame's view: zoom commands and their limits, the wheel, live-scroll settling on the
// idle pass, the thumb bars, the screen-scale change of the paint pass and the ruler grips.
#include "EditingFrameFixtures.h"
#include "editor/job/DesignFiles.h"
#include "controls/menu/AppIdleHook.h"
#include "controls/kit/NativePaintboxWrapper.h"
#include "foundation/hub/Datalists.h"
#include "render/gl/GLLayerManagerClass.h"
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

namespace {

int32_t ViewportId(const char* name) { return PropNameToID(QString::fromLatin1(name)); }

class ViewportTest : public EditingFrameTest {
protected:
    // Sizes the docked canvas and lets the frame see the new size.
    void ResizeCanvas(int w, int h)
    {
        Window->resize(w, h);
        QApplication::processEvents();
        Frame->ValidatePaintBox();
    }
    TBounds2D ViewBounds() { return Frame->GetViewBounds(); }
    void Wheel(int delta, Qt::KeyboardModifiers mods)
    {
        QWidget* pb = Frame->Canvas();
        QWheelEvent e(QPointF(50, 50), pb->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(pb, &e);
    }
    void Trigger(const char* name)
    {
        TActionDatalist actions;
        Frame->Publish_Actions(&actions, false);
        TActionProc p = actions.GetAction(ViewportId(name));
        ASSERT_TRUE(p.Assigned()) << name;
        p(nullptr);
    }
    bool ViewUsable()
    {
        const IMatrix vm = Frame->View().ScreenVM();
        const TPointF a = vm->InvtoPt(0, 0), b = vm->InvtoPt(100, 100);
        return std::isfinite(Frame->View().ViewScale()) && std::isfinite(Frame->View().ViewX()) && std::isfinite(Frame->View().ViewY()) &&
               Frame->View().ViewScale() >= TViewport::MinViewScale && Frame->View().ViewScale() <= TViewport::MaxViewScale &&
               std::isfinite(a.X) && std::isfinite(b.Y) && b.X > a.X;
    }
};

} // namespace

TEST_F(ViewportTest, ZoomToAllFitsTheEmptyMatWithItsMargins)
{
    if (Frame->Canvas()->devicePixelRatioF() != 1)
        GTEST_SKIP() << "the expected figures are for a screen scale of 1";
    ResizeCanvas(1060, 620);
    Frame->View().doZoomAll(0);
    // 304.8 mm mat + 35/20 mm page margins + 2 x 10 mm + 2 x 5 mm = 389.8 mm into 620 - 10 - 100 px.
    // Float arithmetic: 1e-5 is a few ulps at this size.
    EXPECT_NEAR(Frame->View().ViewScale(), 1.308363f, 1e-5f);
    const float s = Frame->View().ViewScale();
    EXPECT_NEAR(Frame->View().ViewY(), 50 * s + 8, 1e-3f);
    EXPECT_NEAR(Frame->View().ViewX(), 35 * s + (780 - s * 374.8f) / 2 + 10, 1e-3f);

    const float vx = Frame->View().ViewX(), vy = Frame->View().ViewY();
    Frame->View().doZoomAll(25);
    EXPECT_EQ(Frame->View().ViewScale(), s);
    EXPECT_EQ(Frame->View().ViewX(), vx);
    EXPECT_EQ(Frame->View().ViewY(), vy);
}

TEST_F(ViewportTest, ZoomToAllOnATinyCanvasLeavesTheViewAtScaleOne)
{
    ResizeCanvas(200, 120);
    Frame->View().doZoomAll(0);
    EXPECT_EQ(Frame->View().ViewScale(), 1.0f);
    EXPECT_EQ(Frame->View().ViewX(), 0.0f);
    EXPECT_EQ(Frame->View().ViewY(), 0.0f);
}

TEST_F(ViewportTest, ZoomInKeepsTheCentreAndShowsTheMiddleOfTheView)
{
    ResizeCanvas(800, 600);
    Frame->View().doZoomAll(0);
    const float scale = Frame->GetScale();
    const TBounds2D before = ViewBounds();
    const float s0 = Frame->View().ViewScale();
    Frame->View().doZoomIn(0.15f);
    const TBounds2D after = ViewBounds();
    // Centre kept to a hundredth of a millimetre (float rounding of the offsets).
    EXPECT_NEAR((before.Min.X + before.Max.X) / 2, (after.Min.X + after.Max.X) / 2, 0.01f);
    EXPECT_NEAR((before.Min.Y + before.Max.Y) / 2, (after.Min.Y + after.Max.Y) / 2, 0.01f);
    // 70 % of the old width and height plus 20 old pixels each side.
    const float W = 800 * scale, H = 600 * scale;
    const float f = 0.15f / scale;
    const float expect = s0 * std::min(W / (W * (1 - 2 * f) + 40), H / (H * (1 - 2 * f) + 40));
    EXPECT_NEAR(Frame->View().ViewScale(), expect, expect * 1e-4f);

    Frame->View().doZoomOut(50);
    EXPECT_LT(Frame->View().ViewScale(), expect);
}

TEST_F(ViewportTest, ExtremeZoomingKeepsAFiniteUsableView)
{
    Frame->View().doZoomAll(0);
    for (int i = 0; i < 300; ++i)
        Frame->View().doZoomOut(50);
    EXPECT_TRUE(ViewUsable());
    EXPECT_FLOAT_EQ(Frame->View().ViewScale(), TViewport::MinViewScale);
    for (int i = 0; i < 600; ++i)
        Frame->View().doZoomIn(0.15f);
    EXPECT_TRUE(ViewUsable());
    EXPECT_FLOAT_EQ(Frame->View().ViewScale(), TViewport::MaxViewScale);
    // Back out again: the view still answers to zooming and still paints.
    Frame->View().doZoomOut(50);
    EXPECT_LT(Frame->View().ViewScale(), TViewport::MaxViewScale);
    EXPECT_TRUE(ViewUsable());
    const QImage img = Window->grab().toImage();
    EXPECT_FALSE(img.isNull());
    EXPECT_TRUE(Frame->HasPainted());
    // Zoom to bounds without area or with non-finite bounds changes nothing.
    const float s = Frame->View().ViewScale();
    Frame->View().ZoomToBounds(MakeBoundsXY(0, 0, NAN, 5));
    EXPECT_EQ(Frame->View().ViewScale(), s);
}

TEST_F(ViewportTest, WheelScrolls64PixelsVerticallyOrWithCtrlHorizontally)
{
    Frame->View().doZoomAll(0);
    struct {
        int Delta;
        Qt::KeyboardModifiers Mods;
        float Dx, Dy;
    } cases[] = {
        {120, Qt::NoModifier, 0, 64},        {-120, Qt::NoModifier, 0, -64}, {120, Qt::ControlModifier, 64, 0},
        {-240, Qt::ControlModifier, -64, 0}, {0, Qt::NoModifier, 0, 0},
    };
    for (const auto& c : cases) {
        const float x = Frame->View().ViewX(), y = Frame->View().ViewY(), s = Frame->View().ViewScale();
        Wheel(c.Delta, c.Mods);
        // Float offsets: the difference is exact to a thousandth of a pixel.
        EXPECT_NEAR(Frame->View().ViewX() - x, c.Dx, 1e-3f) << c.Delta;
        EXPECT_NEAR(Frame->View().ViewY() - y, c.Dy, 1e-3f) << c.Delta;
        EXPECT_EQ(Frame->View().ViewScale(), s);
    }
    // Shift zooms: up in, down out.
    const float s = Frame->View().ViewScale();
    Wheel(120, Qt::ShiftModifier);
    EXPECT_GT(Frame->View().ViewScale(), s);
    const float s2 = Frame->View().ViewScale();
    Wheel(-120, Qt::ShiftModifier);
    EXPECT_LT(Frame->View().ViewScale(), s2);
}

TEST_F(ViewportTest, LiveScrollSettlesOnTheIdlePassFromTwentyPixels)
{
    Frame->View().doZoomAll(0);
    TLayerManager* lm = Frame->LayerMan();
    Frame->View().ScrollBarRectXMouseDown(-1000); // a press beside the thumb subscribes the idle handler
    ASSERT_NE(AppIdleMan(), nullptr);
    struct {
        int Dx, Dy;
        bool Settles;
    } cases[] = {{19, 0, false}, {-19, 0, false}, {0, 19, false}, {20, 0, true}, {-20, 0, true}, {0, -20, true}};
    for (const auto& c : cases) {
        lm->ClearMouseScroll();
        lm->MouseScroll(c.Dx, c.Dy, false);
        AppIdleMan()->DoIdle(nullptr);
        if (c.Settles) {
            EXPECT_EQ(lm->ScrollOffsetX(), 0) << c.Dx << "," << c.Dy;
            EXPECT_EQ(lm->ScrollOffsetY(), 0) << c.Dx << "," << c.Dy;
        } else {
            EXPECT_EQ(lm->ScrollOffsetX(), c.Dx);
            EXPECT_EQ(lm->ScrollOffsetY(), c.Dy);
        }
    }
    const int32_t subscribed = AppIdleMan()->Count();
    Frame->View().ScrollBarRectXMouseUp();
    EXPECT_EQ(AppIdleMan()->Count(), subscribed - 1);
    EXPECT_EQ(lm->ScrollOffsetX(), 0); // the release settles too
}

TEST_F(ViewportTest, ThumbDragShiftsTheViewAndStopsAtTheBarEnds)
{
    ResizeCanvas(800, 600);
    Frame->View().doZoomAll(0);
    // Zoomed in far, the scroll area is much larger than the view: the thumb shows.
    for (int i = 0; i < 8; ++i)
        Frame->View().doZoomIn(0.15f);
    Frame->View().UpdateScrollBars();
    ASSERT_GT(Frame->View().ScrollXScale(), 0);
    QWidget* bar = Frame->View().ScrollBarRectX();
    QWidget* thumb = bar->findChild<QWidget*>(QStringLiteral("ScrollThumbX"));
    ASSERT_NE(thumb, nullptr);
    ASSERT_LT(thumb->x() + thumb->width(), bar->width());
    const float grab = float(thumb->x() + thumb->width() / 2);
    const float x0 = Frame->View().ViewX();
    const int32_t t0 = thumb->x();
    Frame->View().ScrollBarRectXMouseDown(grab);
    Frame->View().ScrollBarRectXMouseMove(Qt::LeftButton, grab + 1);
    EXPECT_EQ(thumb->x(), t0 + 1);
    EXPECT_NEAR(x0 - Frame->View().ViewX(), std::round(Frame->View().ScrollXScale()), 1.0f);
    // Far past the right end: the thumb stops at the end.
    Frame->View().ScrollBarRectXMouseMove(Qt::LeftButton, grab + 100000);
    EXPECT_EQ(thumb->x() + thumb->width(), bar->width());
    Frame->View().ScrollBarRectXMouseUp();
    EXPECT_EQ(Frame->LayerMan()->ScrollOffsetX(), 0);
}

TEST_F(ViewportTest, ScreenScaleChangeBetweenPaintsKeepsTheSameJobArea)
{
    Frame->View().doZoomAll(0);
    const float s0 = Frame->GetScale();
    const TBounds2D before = ViewBounds();
    const float vs0 = Frame->View().ViewScale();
    auto paintAt = [&](float scale) {
        QImage img(int(std::ceil(Frame->Canvas()->width() * scale)), int(std::ceil(Frame->Canvas()->height() * scale)),
                   QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        Frame->CanvasPaint(p, scale);
    };
    const float s1 = s0 == 1.5f ? 1.0f : 1.5f; // also runs under QT_SCALE_FACTOR=1.5
    paintAt(s1);
    EXPECT_EQ(Frame->GetScale(), s1);
    EXPECT_NEAR(Frame->View().ViewScale(), vs0 * s1 / s0, vs0 * 1e-5f);
    const TBounds2D mid = ViewBounds();
    // Within one device pixel of rounding of the native size, in millimetres.
    const float tol = 1.0f / Frame->View().ViewScale();
    EXPECT_NEAR(mid.Min.X, before.Min.X, tol);
    EXPECT_NEAR(mid.Min.Y, before.Min.Y, tol);
    EXPECT_NEAR(mid.Max.X, before.Max.X, tol);
    EXPECT_NEAR(mid.Max.Y, before.Max.Y, tol);
    ASSERT_NE(Frame->LayerMan()->Background(), nullptr);
    EXPECT_EQ(Frame->LayerMan()->Background()->GetWidth(), int(std::lround(Frame->Canvas()->width() * s1)));
    paintAt(s0);
    EXPECT_NEAR(Frame->View().ViewScale(), vs0, vs0 * 1e-5f);
    const TBounds2D after = ViewBounds();
    EXPECT_NEAR(after.Min.X, before.Min.X, tol);
    EXPECT_NEAR(after.Max.Y, before.Max.Y, tol);
}

TEST_F(ViewportTest, ZoomToSelectionFitsTheSelectedShapes)
{
    ResizeCanvas(800, 600);
    Frame->View().doZoomAll(0);
    const float s0 = Frame->View().ViewScale();
    // Without a selection the command changes nothing.
    Trigger("AID_ZoomToSel");
    EXPECT_EQ(Frame->View().ViewScale(), s0);

    AddShape(MakeRectShape(100, 100, 120, 110), true);
    Trigger("AID_ZoomToSel");
    const TBounds2D v = ViewBounds();
    EXPECT_TRUE(BoundsInsideTol(MakeBoundsXY(100, 100, 120, 110), v, 0));
    // The 20 mm width fills the width less the 20-pixel margin of the old scale (0.1 mm tolerance).
    EXPECT_GT(Frame->View().ViewScale(), 10 * s0);
    EXPECT_NEAR((v.Min.X + v.Max.X) / 2, 110, 0.1f);
    EXPECT_NEAR((v.Min.Y + v.Max.Y) / 2, 105, 0.1f);
}

TEST_F(ViewportTest, ZoomActionsArePublishedWithTheirHandlers)
{
    TActionDatalist actions;
    Frame->Publish_Actions(&actions, false);
    for (const char* n : {"AID_ZoomIn", "AID_ZoomOut", "AID_ZoomToAll", "AID_ZoomToSel"})
        EXPECT_TRUE(actions.Has(ViewportId(n))) << n;
    Frame->View().doZoomAll(0);
    const float s = Frame->View().ViewScale();
    Trigger("AID_ZoomIn");
    EXPECT_GT(Frame->View().ViewScale(), s);
    Trigger("AID_ZoomToAll");
    EXPECT_FLOAT_EQ(Frame->View().ViewScale(), s);
    Trigger("AID_ZoomOut");
    EXPECT_LT(Frame->View().ViewScale(), s);
}

TEST_F(ViewportTest, RulerGripsAnswerOnlyWhileRulersShowOrInCutMode)
{
    ResizeCanvas(800, 600);
    const TRect g = Frame->View().GetLeftRulerGrip();
    ASSERT_LT(g.Left, g.Right);
    const float x = float(g.Left), y = float(g.Top);
    EXPECT_TRUE(Frame->View().IsOverLeftRulerGrip(x, y));
    EXPECT_FALSE(Frame->View().IsOverLeftRulerGrip(float(g.Right), y)); // right edge excluded
    const TRect t = Frame->View().GetTopRulerGrip();
    EXPECT_TRUE(Frame->View().IsOverTopRulerGrip(float(t.Left), float(t.Top)));
    Frame->View().SetRulersShown(false);
    EXPECT_FALSE(Frame->View().IsOverLeftRulerGrip(x, y));
    EXPECT_FALSE(Frame->View().IsOverTopRulerGrip(float(t.Left), float(t.Top)));
    GlobalDocEditor()->SetIsCutMode(true);
    EXPECT_TRUE(Frame->View().IsOverLeftRulerGrip(x, y));
    GlobalDocEditor()->SetIsCutMode(false);
}

// The grips keep the size they have at a scale of 1 times the screen's scale, as the rulers do: the
// left one a 9 by 4 bar at the foot of its ruler, the top one a 3 by 9 bar at the end of its ruler.
TEST_F(ViewportTest, RulerGripsScaleWithTheScreen)
{
    ResizeCanvas(800, 600);
    const float dpr = float(Frame->Canvas()->devicePixelRatioF());
    const TRect g = Frame->View().GetLeftRulerGrip(), t = Frame->View().GetTopRulerGrip();
    const int32_t d = int32_t(std::lround(25 * dpr));
    struct Case {
        const char* Name;
        float Got, Want;
    } cases[] = {
        {"left grip width", float(g.Right - g.Left), 9 * dpr},   {"left grip height", float(g.Bottom - g.Top), 4 * dpr},
        {"left grip from the left", float(g.Left), 4 * dpr},      {"left grip's foot", float(Frame->PaintBox()->NativeHeight() - g.Bottom), 4 * dpr},
        {"top grip width", float(t.Right - t.Left), 3 * dpr},    {"top grip height", float(t.Bottom - t.Top), 9 * dpr},
        {"top grip from the top", float(t.Top), 7 * dpr},         {"ruler depth", float(d), 25 * dpr},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.Got, c.Want, 1) << c.Name;
}

TEST_F(ViewportTest, LeftRulerOffsetIsClampedToTheCanvas)
{
    ResizeCanvas(400, 300);
    Frame->View().RulerOffsetX = 100000;
    Window->grab();
    EXPECT_EQ(Frame->View().RulerOffsetX, int(std::lround((Frame->Canvas()->width() - 25) * Frame->GetScale())));
    Frame->View().RulerOffsetX = -5;
    Window->grab();
    EXPECT_EQ(Frame->View().RulerOffsetX, 0);
}

TEST_F(ViewportTest, ResizeIsSettledAfterTheTimerWithANewBackground)
{
    ResizeCanvas(500, 400);
    QTest::qWait(150);
    ResizeCanvas(640, 480);
    // The new size waits for the timer; once it ran (100 ms, later on a loaded machine) the
    // background is rebuilt for the new size.
    ASSERT_TRUE(Frame->View().ResizeSettlePending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Frame->View().ResizeSettlePending(); }, 20000));
    TGLBitmap* bg = Frame->LayerMan()->Background();
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->GetWidth(), int(std::lround(640 * Frame->GetScale())));
    EXPECT_EQ(Frame->LayerMan()->BackFillColor(), 0xFFD8D8D8u);
}

TEST_F(ViewportTest, NewPageAndDocumentSwitchFitTheView)
{
    ResizeCanvas(800, 600);
    Frame->View().doZoomAll(0);
    const float fitEmpty = Frame->View().ViewScale();
    AddShape(MakeRectShape(10, 10, 20, 20)); // a changed document stays in the editor's list
    Frame->View().doZoomAll(0);
    const float fit = Frame->View().ViewScale();
    Frame->View().doZoomIn(0.15f);
    TShapeDoc* first = Doc();
    Frame->DesignFiles().CreateNewPage();
    EXPECT_FLOAT_EQ(Frame->View().ViewScale(), fitEmpty);
    Frame->View().doZoomIn(0.15f);
    Frame->SetActiveDoc(TRefObj::Borrow(first));
    EXPECT_FLOAT_EQ(Frame->View().ViewScale(), fit);
}

TEST_F(ViewportTest, FormRulerBoxesPaintAndFollowTheRulersSwitch)
{
    Frame->View().doZoomAll(0);
    QWidget* top = Frame->View().pbTopRuler();
    QWidget* left = Frame->View().pbLeftRuler();
    ASSERT_NE(top, nullptr);
    ASSERT_NE(left, nullptr);
    const QImage t = top->grab().toImage();
    // A dark box with light ticks: the last row's far end is the plain fill (exact: no antialiasing
    // reaches the corner pixel).
    EXPECT_EQ(t.pixel(t.width() - 1, 0) & 0xFFFFFF, 0x404040u);
    Frame->View().RulerY = 40;
    const QImage l = left->grab().toImage();
    const float s = float(l.devicePixelRatio());
    EXPECT_EQ(l.pixel(int(2 * s), int(40 * s)) & 0xFFFFFF, 0x000080u); // the pointer marker
    Frame->View().SetRulersShown(false);
    EXPECT_TRUE(top->isHidden());
    EXPECT_TRUE(left->isHidden());
    EXPECT_TRUE(Frame->View().ScrollBarRectX()->isHidden());
}
