// The viewport on its own, through a fake host: what it asks of the frame (redraws, background
// renders, selection layers, the paint flag, the edit mode, the idle owner) is seen directly.
#include "controls/kit/NativePaintboxWrapper.h"
#include "controls/menu/AppIdleHook.h"
#include "editor/Viewport.h"
#include "FakeEditorHost.h"
#include <QObject>
#include <gtest/gtest.h>

namespace {

class TFakeViewHost : public TFakeEditorHost, public IViewportHost {
public:
    // A native paint box of W x H device pixels at scale 1.
    TFakeViewHost(int32_t W, int32_t H)
    {
        PB.ValidateScaleAndSize(1, TRectF(0, 0, float(W), float(H)));
        CurrentColor = 0xFF000000;
        Mode = TEditMode::Zoom;
    }
    TNativePaintboxWrapper PB;
    QObject Owner;
    int32_t Redraws = 0, Backgrounds = 0, SelectionRefreshes = 0, PaintFlagClears = 0;
    std::vector<TEditMode> ModesSet;

    void doRedraw() override { ++Redraws; }
    void SetEditMode(TEditMode Value) override { ModesSet.push_back(Value); }
    void RefreshSelectionLayers(bool) override { ++SelectionRefreshes; }
    void SetHasPainted(bool v) override
    {
        Painted = v;
        if (!v)
            ++PaintFlagClears;
    }

    QObject* FrameObject() override { return &Owner; }
    TNativePaintboxWrapper* PaintBox() const override { return const_cast<TNativePaintboxWrapper*>(&PB); }
    void RenderBackground(const TRect&) override { ++Backgrounds; }
    void RealtimeBackfill(TGLGraphics*, const TRect&) override {}
    void doZoommode() override {}
};

TPointerState ZoomPress(const TPointF& First, const TPointF& Last)
{
    TPointerState p;
    p.Down = true;
    p.FirstPt = First;
    p.LastPt = Last;
    return p;
}

} // namespace

TEST(ViewportUnit, AZoomDragCentresItsBandAtTheLargestScaleThatShowsItWithAMarginAndLeavesZoomMode)
{
    TFakeViewHost host(1000, 500);
    TViewport view(host, host);
    TPointerState p = ZoomPress({0, 0}, {100, 50});
    view.ZoomModeRelease(p, 0, MakeBoundsXY(0, 0, 100, 50));
    // 20 px of margin at the old scale 1: 140 x 90 mm into 1000 x 500 px.
    EXPECT_FLOAT_EQ(view.ViewScale(), 500.0f / 90.0f);
    EXPECT_NEAR(50 * view.ViewScale() + view.ViewX(), 500, 1e-3);
    EXPECT_NEAR(25 * view.ViewScale() + view.ViewY(), 250, 1e-3);
    EXPECT_FALSE(p.Down);
    EXPECT_EQ(host.Redraws, 1);
    EXPECT_EQ(host.SelectionRefreshes, 1);
    ASSERT_EQ(host.ModesSet.size(), 1u);
    EXPECT_EQ(host.ModesSet[0], TEditMode::Object);
}

TEST(ViewportUnit, AZoomClickZoomsInAShiftClickOutAndAReleaseWithoutAPressDoesNothing)
{
    TFakeViewHost host(1000, 500);
    TViewport view(host, host);
    TPointerState p = ZoomPress({40, 40}, {43, 40}); // within 8 mm at scale 1: a click
    view.ZoomModeRelease(p, 0, MakeBoundsXY(40, 40, 43, 40));
    const float in = view.ViewScale();
    EXPECT_GT(in, 1);
    EXPECT_EQ(host.Backgrounds, 1);
    p = ZoomPress({40, 40}, {40, 40});
    view.ZoomModeRelease(p, ssShift, MakeBoundsXY(40, 40, 40, 40));
    EXPECT_LT(view.ViewScale(), in);
    EXPECT_EQ(host.ModesSet.size(), 2u);

    p.Down = false;
    const float s = view.ViewScale(), x = view.ViewX();
    view.ZoomModeRelease(p, 0, MakeBoundsXY(0, 0, 100, 50));
    EXPECT_EQ(view.ViewScale(), s);
    EXPECT_EQ(view.ViewX(), x);
    EXPECT_EQ(host.ModesSet.size(), 2u);
}

TEST(ViewportUnit, TheLeftRulerMovesOnEveryStepButAsksForAPaintOnlyOnceItPaintedWhileTheTopRulerNeverWaits)
{
    TFakeViewHost host(1000, 500);
    TViewport view(host, host);
    TPointerState p;
    p.Mode = 3;
    p.FirstX = 10;
    view.RulerDrag(p, {15.4f, 0});
    EXPECT_EQ(view.RulerOffsetX, 5);
    EXPECT_EQ(p.FirstX, 15);
    view.RulerDrag(p, {20, 0});
    EXPECT_EQ(view.RulerOffsetX, 10);
    EXPECT_EQ(host.PaintFlagClears, 1);
    view.RulerDrag(p, {20.3f, 0}); // rounds to no step
    EXPECT_EQ(view.RulerOffsetX, 10);

    p.Mode = 4;
    p.FirstY = 0;
    view.RulerDrag(p, {0, -3});
    view.RulerDrag(p, {0, 4});
    EXPECT_EQ(view.RulerOffsetY, 4);
    EXPECT_EQ(host.PaintFlagClears, 1);
}

TEST(ViewportUnit, TheThumbDragsIdleHandlerLivesUnderTheFramesOwnerSoTheFramesUnsubscribeEndsIt)
{
    TFakeViewHost host(1000, 500);
    TViewport view(host, host);
    view.ScrollBarRectXMouseDown(5);
    ASSERT_NE(AppIdleMan(), nullptr);
    const int32_t n = AppIdleMan()->Count();
    // A pan press of the frame subscribes under the same owner: it replaces the thumb's handler.
    AppIdleSubscribe(host.FrameObject(), TIdleEvent(&view, &TViewport::PanSettleIdle));
    EXPECT_EQ(AppIdleMan()->Count(), n);
    AppIdleUnsubscribe(host.FrameObject());
    EXPECT_EQ(AppIdleMan()->Count(), n - 1);
    view.ScrollBarRectXMouseUp();
    EXPECT_EQ(AppIdleMan()->Count(), n - 1);
}
