/*
 * Makes premultiplied ARGB images and compares one pixel, read back un-premultiplied, with a
 * wanted colour. A mismatch becomes a gtest failure naming the pixel, both colours in hex and the
 * fuzz.
 */
#pragma once
// Pixel probes for rendering tests: a colour compared per channel within a stated fuzz.
#include <gtest/gtest.h>
#include <QColor>
#include <QImage>
#include <QString>
#include <cstdlib>

namespace corvane::test {

inline QImage BlankImage(int w, int h, uint32_t fill = 0x00000000)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // fromRgba keeps the alpha byte, which QColor's own QRgb constructor would ignore.
    img.fill(QColor::fromRgba(fill));
    return img;
}

// ARGB of the pixel, un-premultiplied.
inline uint32_t Pixel(const QImage& img, int x, int y) { return img.pixelColor(x, y).rgba(); }

inline ::testing::AssertionResult PixelNear(const QImage& img, int x, int y, uint32_t want, int fuzz)
{
    const uint32_t got = Pixel(img, x, y);
    for (int shift = 0; shift < 32; shift += 8) {
        // Blue first, alpha last: with fuzz 2, 0x7F against 0x80 passes, 0x7C against 0x7F fails.
        const int a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
        if (std::abs(a - b) > fuzz)
            return ::testing::AssertionFailure()
                   << "pixel (" << x << ", " << y << ") is " << QString::number(got, 16).toStdString() << ", want "
                   << QString::number(want, 16).toStdString() << " (fuzz " << fuzz << ")";
    }
    return ::testing::AssertionSuccess();
}

} // namespace corvane::test
