// Grey rows from bitmaps (darkness or alpha, colour picks) and byte map conversions.
#include "tracing/ContourImageClass.h"
#include "tracing/ByteMap.h"
#include "platform/Exceptions.h"
#include <algorithm>
#include <gtest/gtest.h>

namespace {
// Runs one colour through the whole load: a 2x2 ARGB32 image is filled with it, both rows are read
// into a byte map from row 0, and the last cell is returned. With m left null there are no colour
// picks. The row count is checked with EXPECT because gtest's ASSERT macros need a function
// returning void.
uint8_t GreyOf(QRgb c, bool useAlpha = false, IContourColorMatcher* m = nullptr)
{
    QImage im(2, 2, QImage::Format_ARGB32);
    im.fill(c);
    TContourImage32 ci(im, false, -1);
    TByteMap map(2, 2);
    EXPECT_EQ(ci.LoadGrayData(map, 0, useAlpha, m), 2);
    return map.Value(1, 1);
}

struct FixedMatcher : IContourColorMatcher {
    uint32_t want;
    uint8_t value;
    bool MatchColor(uint32_t c, uint8_t& v) override
    {
        // Only the low 24 bits are compared, so a pixel matches whatever its alpha; the pick test
        // relies on this with a red of alpha 10. On a mismatch v stays untouched.
        if ((c & 0xFFFFFF) != (want & 0xFFFFFF))
            return false;
        v = value;
        return true;
    }
};
} // namespace

TEST(ContourImage, DarknessReadsWhiteZeroBlackAndSaturatedColoursFull)
{
    EXPECT_EQ(GreyOf(qRgb(255, 255, 255)), 0);
    EXPECT_EQ(GreyOf(qRgb(0, 0, 0)), 255);
    EXPECT_EQ(GreyOf(qRgb(255, 0, 0)), 255);
    // The lightest channel decides: 255 - min(200, 100, 150) = 155. Pure red has a channel at 0,
    // so it reads as full as black.
    EXPECT_EQ(GreyOf(qRgb(200, 100, 150)), 155);
}

TEST(ContourImage, OpaqueBitmapIgnoresAlphaUseAndTransparentInkIsBlendedOverWhite)
{
    QImage opaque(3, 3, QImage::Format_ARGB32);
    opaque.fill(qRgb(0, 0, 0));
    EXPECT_FALSE(TContourImage32(opaque, false, 0).HasAlpha());
    EXPECT_EQ(GreyOf(qRgb(0, 0, 0), true), 255); // traced by darkness, not alpha
    // Half-transparent black over white: about half grey (rounding of the blend: +-1).
    EXPECT_NEAR(GreyOf(qRgba(0, 0, 0, 128)), 128, 1);
    // With alpha in use the level is the alpha itself, with no blend to round, so the match is
    // exact.
    EXPECT_EQ(GreyOf(qRgba(0, 0, 0, 128), true), 128);
    QImage rgb32(2, 2, QImage::Format_RGB32);
    rgb32.fill(Qt::black);
    EXPECT_FALSE(TContourImage32(rgb32, false, 0).HasAlpha());
}

// One pixel short of opaque anywhere in the picture, odd widths and the last column included,
// makes it a picture with transparency; an alpha of 255 everywhere does not.
TEST(ContourImage, AnyTranslucentPixelIsFound)
{
    for (const int w : {1, 2, 5, 8, 9, 16, 19, 33, 47})
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w; ++x) {
                // A fresh image for each position keeps exactly one translucent pixel in the
                // picture, so a hit can come only from (x, y).
                QImage im(w, 3, QImage::Format_ARGB32);
                im.fill(qRgba(20, 30, 40, 255));
                EXPECT_FALSE(TContourImage32::ImageHasAlpha(im));
                im.setPixel(x, y, qRgba(20, 30, 40, 254));
                EXPECT_TRUE(TContourImage32::ImageHasAlpha(im)) << "width " << w << " at " << x << ", " << y;
            }
}

// Every pixel of an opaque picture of mixed colours, at widths around the blocks the rows are read
// in, reads as the darkness of its lightest channel.
TEST(ContourImage, OpaqueRowsReadEveryPixelsDarkness)
{
    uint32_t seed = 12345;
    // The comma steps the seed first, then yields its bits 16 to 23; the lowest bits of such a
    // generator repeat after very few steps. Unsigned overflow wraps, so the sequence is the same
    // on each run.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, uint8_t(seed >> 16); };
    for (const int w : {1, 7, 15, 16, 17, 31, 33, 48, 53}) {
        QImage im(w, 3, QImage::Format_ARGB32);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w; ++x)
                im.setPixel(x, y, qRgb(next(), next(), next()));
        TContourImage32 ci(im, false, 0);
        ASSERT_FALSE(ci.HasAlpha());
        TByteMap map(w, 3);
        ASSERT_EQ(ci.LoadGrayData(map, 0, false, nullptr), 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w; ++x) {
                // The colour is read back from the image because the order in which the three
                // next() calls are evaluated is unspecified.
                const QRgb c = im.pixel(x, y);
                const int want = 255 - std::min({qRed(c), qGreen(c), qBlue(c)});
                EXPECT_EQ(map.Value(x, y), want) << "width " << w << " at " << x << ", " << y;
            }
    }
}

TEST(ContourImage, ColourPicksOverrideTheGreyLevel)
{
    FixedMatcher m;
    m.want = 0xFFFF0000u;
    m.value = 255; // a removed colour
    // The matcher's value comes out inverted: 255 gives grey 0, though red alone would read 255.
    EXPECT_EQ(GreyOf(qRgb(255, 0, 0), false, &m), 0);
    m.value = 0; // an included colour
    // Here value 0 gives 255, and the pick also wins over the pixel's alpha of 10.
    EXPECT_EQ(GreyOf(qRgba(255, 0, 0, 10), true, &m), 255);
}

TEST(ContourImage, RowsBeyondTheImageLoadNothing)
{
    QImage im(4, 3, QImage::Format_ARGB32);
    im.fill(Qt::black);
    TContourImage32 ci(im, false, 0);
    TByteMap block(4, 2);
    EXPECT_EQ(ci.LoadGrayData(block, 3, false, nullptr), 0);
    // The block has room for two rows, but from row 2 of 3 only one is left, and the return value
    // counts rows really loaded.
    EXPECT_EQ(ci.LoadGrayData(block, 2, false, nullptr), 1);
    EXPECT_EQ(ci.GetBounds(), TRect(0, 0, 4, 3));
}

TEST(ByteMap, ReadsChannelsAndAverageAndWritesGrey)
{
    QImage im(2, 1, QImage::Format_ARGB32);
    im.setPixel(0, 0, qRgba(30, 60, 90, 200));
    im.setPixel(1, 0, qRgba(0, 0, 0, 0));
    TByteMap m;
    m.ReadFrom(im, ctWeightedRGB);
    // 60 is the plain mean, (30 + 60 + 90) / 3; common luma weights would give about 54, so this
    // mode must not be expected to differ from the uniform one below.
    EXPECT_EQ(m.Value(0, 0), 60);
    m.ReadFrom(im, ctUniformRGB);
    EXPECT_EQ(m.Value(0, 0), 60);
    m.ReadFrom(im, ctAlpha);
    EXPECT_EQ(m.Value(0, 0), 200);
    m.ReadFrom(im, ctRed);
    EXPECT_EQ(m.Value(0, 0), 30);
    QImage out(2, 1, QImage::Format_ARGB32);
    m.WriteTo(out, ctUniformRGB);
    // The map still holds the red channel, so 30 goes to all three colours. The target was never
    // filled, so the alpha of 255 has to come from the write.
    EXPECT_EQ(out.pixel(0, 0), qRgba(30, 30, 30, 255));
    QImage wrong(3, 1, QImage::Format_ARGB32);
    EXPECT_THROW(m.WriteTo(wrong, ctAlpha), Exception);
}

TEST(ByteMap, SizesNeverNegativeAndResizeNotifies)
{
    TByteMap m;
    int fired = 0;
    m.FOnResize = [&] { ++fired; };
    // A negative width is taken as 0, and the call still counts as a resize.
    EXPECT_TRUE(m.SetSize(-3, 4));
    EXPECT_EQ(m.Width(), 0);
    EXPECT_TRUE(m.Empty());
    EXPECT_TRUE(m.SetSize(3, 4));
    EXPECT_FALSE(m.SetSize(3, 4));
    // The two calls that returned true each fired once; repeating 3 x 4 did not.
    EXPECT_EQ(fired, 2);
    m.Clear(7);
    m.SetValue(2, 3, 9);
    EXPECT_EQ(*m.GetValPtr(2, 3), 9);
    EXPECT_EQ(m.Value(0, 0), 7);
}
