// Logical paint box to native pixels: sizes, positions, the canvas matrix and merged repaint areas.
#include "controls/kit/NativePaintboxWrapper.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(NativePaintbox, SizeChangesAreReportedOnce)
{
    TNativePaintboxWrapper w;
    EXPECT_EQ(w.Scale(), 1);
    EXPECT_TRUE(w.ValidateScaleAndSize(1.5f, {10, 20, 110, 70}));
    EXPECT_EQ(w.NativeWidth(), 150);
    EXPECT_EQ(w.NativeHeight(), 75);
    // Moved, same size and scale: no change, but the bounds are kept.
    EXPECT_FALSE(w.ValidateScaleAndSize(1.5f, {30, 40, 130, 90}));
    EXPECT_EQ(w.ClientBounds().Left, 30);
    EXPECT_TRUE(w.ValidateScaleAndSize(2, {30, 40, 130, 90}));
    EXPECT_EQ(w.NativeRect().Right, 200);
}

TEST(NativePaintbox, PositionsFollowThePhysicalGrid)
{
    TNativePaintboxWrapper w;
    w.ValidateScaleAndSize(1.5f, {10.5f, 0, 100, 50});
    // o.x = trunc(15.75) = 15; local 1 maps to trunc(15 + 1.5) - 15 = 1.
    EXPECT_EQ(w.GetNativePos(1, 0).X, 1);
    float x = 3, y = 4;
    w.ConvertToNativePos(x, y);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 6);
    const QTransform m = w.GetNativeMatrix();
    EXPECT_DOUBLE_EQ(m.map(QPointF(0, 0)).x(), 10.0);
    EXPECT_DOUBLE_EQ(m.map(QPointF(3, 0)).x(), 12.0);
    EXPECT_EQ(w.GetInvalidateRect({0, 0, 3, 6}).Bottom, 4);
}

// A pointer on a device pixel of the window (reported as its corner in logical units, with the
// rounding of a float) maps to the native pixel painted there, for a paint box that paints native
// pixel 0 on the device pixel its place rounds to and for one that truncates it.
TEST(NativePaintbox, APointerMapsToTheNativePixelPaintedUnderIt)
{
    struct Case {
        float origin, scale;
        int device;
    } cases[] = {{0, 1, 57}, {1, 1.25f, 101}, {2, 1.25f, 99}, {3, 1.25f, 140}, {0, 1.25f, 99},
                 {0, 1.5f, 100}, {45, 1.5f, 495}, {8, 1.5f, 469}, {7, 1.75f, 333}, {5, 2, 64}};
    for (const Case& c : cases) {
        for (const bool rounded : {true, false}) {
            TNativePaintboxWrapper w;
            w.ValidateScaleAndSize(c.scale, {c.origin, c.origin, c.origin + 400, c.origin + 300});
            const double at = double(c.origin) * c.scale;
            const int zero = int(rounded ? std::lround(at) : std::trunc(at));
            const float v = float(c.device / double(c.scale) - c.origin);
            const TPointF n = w.GetNativePos(PointerPixelCentre(c.origin, v, c.scale, zero),
                                             PointerPixelCentre(c.origin, v, c.scale, zero));
            EXPECT_EQ(n.X, float(c.device - zero)) << "origin " << c.origin << " scale " << c.scale << " device "
                                                   << c.device << (rounded ? " rounded" : " truncated");
            EXPECT_EQ(n.Y, n.X);
        }
    }
}

TEST(NativePaintbox, RepaintAreasAreClippedAndMerged)
{
    TNativePaintboxWrapper w;
    w.ValidateScaleAndSize(1, {0, 0, 200, 100});
    EXPECT_TRUE(w.GetNativeRepaintAreas(nullptr).empty());
    struct Case {
        std::vector<TRectF> in;
        std::vector<TRect> out;
    } cases[] = {
        // The third bridges the first two.
        {{{0, 0, 10, 10}, {50, 0, 60, 10}, {5, 5, 55, 8}}, {{0, 0, 60, 10}}},
        // Touching edges merge.
        {{{0, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 20, 10}}},
        // Outside is dropped, across the edge is clipped, fractions grow outwards.
        {{{300, 0, 310, 10}, {190.5f, 90.2f, 250, 150}}, {{190, 90, 200, 100}}},
        {{{0, 0, 10, 10}, {40, 40, 50, 50}}, {{0, 0, 10, 10}, {40, 40, 50, 50}}},
    };
    for (const auto& c : cases) {
        const auto got = w.GetNativeRepaintAreas(&c.in);
        ASSERT_EQ(got.size(), c.out.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Left, c.out[i].Left);
            EXPECT_EQ(got[i].Top, c.out[i].Top);
            EXPECT_EQ(got[i].Right, c.out[i].Right);
            EXPECT_EQ(got[i].Bottom, c.out[i].Bottom);
        }
    }
}
