// The tool box's colour wheel: colour conversions, its geometry, the disc mapping, marker hits and
// drags through a real paint box (also run at a screen scale of 1.5), and the rendered wheel.
#include "shell/dialogs/ColorWheelClassSR.h"
#include "text/ui/PaintBoxWidget.h"
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QtTest/QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

constexpr double kPi = 3.141592653589793;

// A paint box that hosts the wheel as the tool box does: paint and mouse events forwarded, mouse
// positions turned into device pixels.
class WheelHost {
public:
    WheelHost() : Box(new TPaintBoxWidget), Wheel(160, 1)
    {
        Box->resize(160, 160);
        Box->OnPaint = [this](QPainter& p) { Wheel.RenderToCanvas(0xFFFFFFFF, p); };
        Box->OnMouseDown = [this](QMouseEvent* e) {
            const QPointF d = e->position() * Box->devicePixelRatioF();
            Wheel.MouseDown(float(d.x()), float(d.y()));
        };
        Box->OnMouseMove = [this](QMouseEvent* e) {
            const QPointF d = e->position() * Box->devicePixelRatioF();
            if (Wheel.MouseMove(float(d.x()), float(d.y()), e->modifiers() & Qt::ShiftModifier))
                ++Changes;
        };
        Box->OnMouseUp = [this](QMouseEvent* e) {
            const QPointF d = e->position() * Box->devicePixelRatioF();
            LastUpChanged = Wheel.MouseUp(float(d.x()), float(d.y()), e->modifiers() & Qt::ShiftModifier);
        };
        Box->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Box.get()));
        Box->repaint(); // the first paint takes the screen's scale
    }
    // A device pixel as a logical widget position.
    QPoint Logical(TPointF d) const
    {
        const double s = Box->devicePixelRatioF();
        return QPoint(int(std::lround(d.X / s)), int(std::lround(d.Y / s)));
    }
    // The point on the middle of the hue ring at an angle in degrees (clockwise on screen).
    QPoint RingAt(double degrees) const
    {
        const double c = Wheel.Size() * 0.5, r = (Wheel.HueRad1() + Wheel.HueRad2()) * 0.5;
        const double a = degrees * kPi / 180;
        return Logical({float(c + r * std::cos(a)), float(c + r * std::sin(a))});
    }
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {})
    {
        QTest::mousePress(Box.get(), Qt::LeftButton, mods, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), Box->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                         mods);
        QApplication::sendEvent(Box.get(), &move);
        QTest::mouseRelease(Box.get(), Qt::LeftButton, mods, to);
    }

    std::unique_ptr<TPaintBoxWidget> Box;
    TColorWheelDrawerSR Wheel;
    int Changes = 0;
    bool LastUpChanged = false;
};

} // namespace

TEST(ColorWheelColours, HsvToRgbSectorsAndHueOneIsRed)
{
    const struct {
        float H, S, V;
        uint32_t Rgb;
    } cases[] = {
        {0, 1, 1, 0xFFFF0000},        {1, 1, 1, 0xFFFF0000},    {1.0f / 3, 1, 1, 0xFF00FF00},
        {2.0f / 3, 1, 1, 0xFF0000FF}, {0.5f, 1, 1, 0xFF00FFFF}, {0.25f, 0.5f, 1, 0xFFBFFF80},
        {0.7f, 0, 0.5f, 0xFF808080},  {0.9f, 1, 0, 0xFF000000}, {5.0f / 6, 1, 1, 0xFFFF00FF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TColorWheelDrawerSR::HSVToRGB(c.H, c.S, c.V), c.Rgb) << c.H << " " << c.S << " " << c.V;
}

TEST(ColorWheelColours, RgbToHsvRoundTripsAndGreyTakesHue300)
{
    float h = 0, s = 0, v = 0;
    TColorWheelDrawerSR::RGBToHSV(0xFF808080, h, s, v);
    EXPECT_FLOAT_EQ(h, 300.0f / 360);
    EXPECT_EQ(s, 0);
    EXPECT_FLOAT_EQ(v, 128.0f / 255);
    // Every 8-bit colour on a coarse grid comes back exactly (the conversions round to 255 steps).
    for (uint32_t r = 0; r < 256; r += 17)
        for (uint32_t g = 0; g < 256; g += 51)
            for (uint32_t b = 0; b < 256; b += 85) {
                const uint32_t c = 0xFF000000u | r << 16 | g << 8 | b;
                TColorWheelDrawerSR::RGBToHSV(c, h, s, v);
                EXPECT_EQ(TColorWheelDrawerSR::HSVToRGB(h, s, v), c) << std::hex << c;
            }
    TColorWheelDrawerSR w(160, 1);
    w.SetNewColor(0x80FF0000);
    EXPECT_EQ(w.GetCurrColor(), 0xFFFF0000u) << "the wheel's colour is opaque";
}

TEST(ColorWheelGeometry, RadiiFollowScaleAndSize)
{
    TColorWheelDrawerSR w(160, 1);
    EXPECT_EQ(w.Size(), 160);
    EXPECT_EQ(w.HueRad2(), 73);
    EXPECT_EQ(w.HueRad1(), 60);
    EXPECT_EQ(w.SolidRad(), 48);
    EXPECT_EQ(w.SquareRad(), 37);
    EXPECT_FALSE(w.UpdateScale(1, 160));
    EXPECT_TRUE(w.UpdateScale(1.5f, 160));
    EXPECT_EQ(w.Size(), 240);
    EXPECT_EQ(w.HueRad2(), 120 - 10); // round(10.5) is 10: halves go to even
    EXPECT_EQ(w.HueRad1(), 110 - 20); // round(19.5) is 20
    EXPECT_EQ(w.SolidRad(), 90 - 18);
    EXPECT_FALSE(w.HasCachedBitmap());
}

TEST(ColorWheelGeometry, DiscMappingRoundTripsInsideTheSquare)
{
    // Seeded samples away from the square's corners, where the inverse's square roots meet zero and
    // float rounding grows; 2e-3 is far below one 8-bit colour step (1/255).
    std::mt19937 rng(137);
    std::uniform_real_distribution<float> d(0.03f, 0.97f);
    for (int i = 0; i < 2000; ++i) {
        const TPointF sv{d(rng), d(rng)};
        const TPointF disc = TColorWheelDrawerSR::UnGridMap(sv);
        EXPECT_LE(std::hypot(disc.X, disc.Y), 1.0 + 1e-5);
        const TPointF back = TColorWheelDrawerSR::GridMapXY(disc);
        EXPECT_NEAR(back.X, sv.X, 2e-3);
        EXPECT_NEAR(back.Y, sv.Y, 2e-3);
    }
    // The centre is half saturation, half value; full saturation and value lie on the rim.
    EXPECT_NEAR(TColorWheelDrawerSR::GridMapXY({0, 0}).X, 0.5, 1e-6);
    const TPointF corner = TColorWheelDrawerSR::UnGridMap({1, 1});
    EXPECT_NEAR(std::hypot(corner.X, corner.Y), 1.0, 1e-5);
}

TEST(ColorWheelHits, FarPressGrabsNothingAndTheNearerMarkerWins)
{
    TColorWheelDrawerSR w(160, 1);
    w.SetNewColor(0xFFFF0000);
    EXPECT_EQ(w.NodeHitTest(0, 0), TColorWheelSRNode::None);
    const TPointF hue = w.GetCurrScreenHuePoint(), sv = w.GetCurrScreenSVPoint();
    EXPECT_EQ(w.NodeHitTest(hue.X, hue.Y), TColorWheelSRNode::HueNode);
    EXPECT_EQ(w.NodeHitTest(sv.X, sv.Y), TColorWheelSRNode::SVNode);
    EXPECT_EQ(w.NodeHitTest(hue.X + 9.5f, hue.Y), TColorWheelSRNode::None) << "9 units is the reach";
    // In square mode the corner marker sits close to the ring: between them the nearer one wins.
    w.SetIsSquare(true);
    w.SetCurrHue(0.125f);
    w.SetCurrSat(1);
    w.SetCurrVal(0);
    const TPointF a = w.GetCurrScreenSVPoint(), b = w.GetCurrScreenHuePoint();
    ASSERT_LT(std::hypot(a.X - b.X, a.Y - b.Y), 18) << "both markers within reach of their midpoint";
    const auto at = [&](float t) { return TPointF{a.X + t * (b.X - a.X), a.Y + t * (b.Y - a.Y)}; };
    EXPECT_EQ(w.NodeHitTest(at(0.45f).X, at(0.45f).Y), TColorWheelSRNode::SVNode);
    EXPECT_EQ(w.NodeHitTest(at(0.55f).X, at(0.55f).Y), TColorWheelSRNode::HueNode);
}

TEST(ColorWheelDrag, HueDragOfBlackGivesTheFullHue)
{
    WheelHost h;
    h.Wheel.SetNewColor(0xFF000000);
    h.Box->update();
    const QPoint from = h.Logical(h.Wheel.GetCurrScreenHuePoint());
    h.Drag(from, h.RingAt(120));
    EXPECT_TRUE(h.LastUpChanged);
    EXPECT_GE(h.Changes, 1);
    // A logical pixel of position rounding moves the angle by under a degree: hue within 1/360.
    EXPECT_NEAR(h.Wheel.CurrHue(), 1.0 / 3, 1.0 / 360);
    EXPECT_EQ(h.Wheel.CurrSat(), 1);
    EXPECT_EQ(h.Wheel.CurrVal(), 1);
}

TEST(ColorWheelDrag, ShiftSnapsTheHueNearZeroToRed)
{
    WheelHost h;
    h.Wheel.SetNewColor(0xFF00FF00);
    const QPoint from = h.Logical(h.Wheel.GetCurrScreenHuePoint());
    h.Drag(from, h.RingAt(-4), Qt::ShiftModifier);
    const float hue = h.Wheel.CurrHue();
    EXPECT_TRUE(hue == 0 || hue == 1) << hue;
    EXPECT_EQ(h.Wheel.GetCurrColor(), 0xFFFF0000u);
    h.Drag(h.Logical(h.Wheel.GetCurrScreenHuePoint()), h.RingAt(4), Qt::ShiftModifier);
    EXPECT_EQ(h.Wheel.CurrHue(), 0);
    EXPECT_EQ(h.Wheel.GetCurrColor(), 0xFFFF0000u);
}

TEST(ColorWheelDrag, SVDragKeepsTheGrabOffsetAndASubPixelMoveDoesNothing)
{
    TColorWheelDrawerSR w(160, 1);
    w.SetNewColor(TColorWheelDrawerSR::HSVToRGB(0.6f, 0.4f, 0.6f));
    const TPointF m = w.GetCurrScreenSVPoint();
    ASSERT_EQ(w.MouseDown(m.X + 3, m.Y - 2), TColorWheelSRNode::SVNode);
    EXPECT_FALSE(w.MouseMove(m.X + 3.5f, m.Y - 2, false)) << "under a pixel";
    ASSERT_TRUE(w.MouseMove(m.X + 3 + 6, m.Y - 2 + 4, false));
    const TPointF n = w.GetCurrScreenSVPoint();
    // The marker follows the pointer less the grab offset; the float mapping and back stays well
    // inside a hundredth of a pixel.
    EXPECT_NEAR(n.X, m.X + 6, 0.01);
    EXPECT_NEAR(n.Y, m.Y + 4, 0.01);
    EXPECT_TRUE(w.MouseUp(m.X + 9, m.Y + 2, false));
    EXPECT_EQ(w.CurrMouseNode(), TColorWheelSRNode::None);
    // A press that grabs nothing changes nothing.
    const uint32_t before = w.GetCurrColor();
    EXPECT_EQ(w.MouseDown(1, 1), TColorWheelSRNode::None);
    EXPECT_FALSE(w.MouseMove(40, 40, false));
    EXPECT_FALSE(w.MouseUp(40, 40, false));
    EXPECT_EQ(w.GetCurrColor(), before);
}

TEST(ColorWheelDrag, ShiftSnapsSaturationAndValueToHalves)
{
    TColorWheelDrawerSR w(160, 1);
    w.SetCurrHue(0.5f);
    w.SetCurrSat(0.3f);
    w.SetCurrVal(0.3f);
    const TPointF m = w.GetCurrScreenSVPoint();
    ASSERT_EQ(w.MouseDown(m.X, m.Y), TColorWheelSRNode::SVNode);
    // Pointer at the place of (0.52, 0.97): both within 0.05 of a snap value.
    const TPointF target = [&] {
        const TPointF d = TColorWheelDrawerSR::UnGridMap({0.52f, 0.97f});
        return TPointF{80 + 48 * d.X, 80 + 48 * d.Y};
    }();
    ASSERT_TRUE(w.MouseMove(target.X, target.Y, true));
    EXPECT_EQ(w.CurrSat(), 0.5f);
    EXPECT_EQ(w.CurrVal(), 1.0f);
}

TEST(ColorWheelRender, CentreRingAndBackgroundPixels)
{
    TColorWheelDrawerSR w(160, 1);
    w.SetCurrHue(0.5f);
    const auto bm = w.RenderBitmap(0xFF123456, TColorWheelDrawerSR::HSVToRGB(0.5f, 1, 1));
    ASSERT_TRUE(bm);
    ASSERT_EQ(bm->size(), QSize(160, 160));
    const auto px = [&](int x, int y) { return bm->pixel(x, y); };
    EXPECT_EQ(px(80, 80), TColorWheelDrawerSR::HSVToRGB(0.5f, 0.5f, 0.5f)) << "disc centre";
    EXPECT_EQ(px(80 + 66, 80), TColorWheelDrawerSR::HSVToRGB(0, 0.95f, 0.85f)) << "ring at angle 0";
    EXPECT_EQ(px(80, 80 + 66), TColorWheelDrawerSR::HSVToRGB(0.25f, 0.95f, 0.85f)) << "ring at 90 degrees";
    EXPECT_EQ(px(2, 2), 0xFF123456u) << "background outside the ring";
    EXPECT_EQ(px(80 + 54, 80), 0xFF123456u) << "gap between disc and ring";
    // Square mode paints the square's corner in full saturation and value.
    w.SetIsSquare(true);
    const auto sq = w.RenderBitmap(0xFFFFFFFF, TColorWheelDrawerSR::HSVToRGB(0.5f, 1, 1));
    EXPECT_EQ(sq->pixel(80 + 37, 80 - 37), TColorWheelDrawerSR::HSVToRGB(0.5f, 1, 1));
    TColorWheelDrawerSR empty(0, 1);
    EXPECT_FALSE(empty.RenderBitmap(0xFFFFFFFF, 0xFFFF0000));
}

TEST(ColorWheelRender, PaintBoxShowsTheWheelAtTheScreenScale)
{
    WheelHost h;
    h.Wheel.SetNewColor(0xFF0000FF);
    h.Wheel.SetPaintPending();
    const QImage shot = h.Box->grab().toImage();
    EXPECT_FALSE(h.Wheel.PaintPending());
    const double s = h.Box->devicePixelRatioF();
    EXPECT_EQ(h.Wheel.Scale(), float(s));
    EXPECT_EQ(h.Wheel.Size(), int(std::ceil(160 * s)));
    // Far from the markers, the ring's right-hand side shows the red of angle 0.
    const QColor ring = shot.pixelColor(int((80 + 66) * s), int(80 * s));
    EXPECT_EQ(ring.rgb(), TColorWheelDrawerSR::HSVToRGB(0, 0.95f, 0.85f));
}
