// The preview's PNG written here: the bytes QImage::save writes, for the pictures a preview is.
#include "EditingFrameFixtures.h"
#include "editor/job/PreviewPng.h"
#include "editor/job/PreviewPrefetch.h"
#include <QBuffer>
#include <QPainter>
#include <QPainterPath>

namespace {

// A white picture with antialiased lines and fills across it, as a preview is drawn; Noise pixels
// of random colour and alpha besides.
QImage DrawnPicture(int W, int H, QImage::Format Format, int Lines, int Noise, uint32_t Seed)
{
    QImage img(W, H, Format);
    // The raw value 0xFFFFFFFF is opaque white in plain and premultiplied ARGB alike, so one fill
    // serves both formats.
    img.fill(0xFFFFFFFF);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    auto next = [&] {
        // Unsigned arithmetic wraps, so a given Seed gives the same sequence on every run. The low
        // eight bits repeat soonest in such a generator; the shift drops them and leaves 24 random
        // bits.
        Seed = Seed * 1103515245u + 12345u;
        return Seed >> 8;
    };
    for (int i = 0; i < Lines; ++i) {
        // The compiler chooses which next() runs first, so builds may draw different pictures. The
        // comparisons still hold, as both encoders get the same image.
        QPainterPath path(QPointF(next() % W, next() % H));
        for (int k = 0; k < 6; ++k)
            path.lineTo(next() % W, next() % H);
        // The 24 random bits fill red, green and blue under a forced alpha of 255. Widths run from
        // 0.5 to 3.4: a remainder of 29 gives 0.5 + 2.9.
        p.setPen(QPen(QColor::fromRgba(0xFF000000 | next()), 0.5 + (next() % 30) / 10.0));
        // Paths 0, 3, 6 and so on get a half-transparent fill. Over opaque white the result stays
        // opaque, so only Noise brings in other alphas.
        p.setBrush(i % 3 == 0 ? QBrush(QColor::fromRgba(0x80000000 | next())) : QBrush());
        p.drawPath(path);
    }
    p.end();
    // The shift keeps the second number's low eight bits as alpha. Pixels may be hit twice, so
    // Noise is an upper limit.
    for (int i = 0; i < Noise; ++i)
        img.setPixel(int(next() % W), int(next() % H), next() | (next() << 24));
    return img;
}

} // namespace

TEST(PreviewPng, TheBytesQImageSaveWritesForDrawnPictures)
{
    struct TCase {
        int W, H;
        QImage::Format Format;
        int Lines, Noise;
    };
    const TCase cases[] = {{600, 600, QImage::Format_ARGB32_Premultiplied, 0, 0},
                           {600, 600, QImage::Format_ARGB32_Premultiplied, 40, 0},
                           {600, 600, QImage::Format_ARGB32_Premultiplied, 600, 0},
                           {600, 600, QImage::Format_ARGB32, 300, 5000},
                           {600, 600, QImage::Format_ARGB32_Premultiplied, 300, 20000},
                           {123, 77, QImage::Format_ARGB32, 50, 300},
                           {64, 65, QImage::Format_ARGB32, 10, 100}};
    uint32_t seed = 5;
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " format " << int(c.Format) << ", " << c.Lines
                                        << " lines, " << c.Noise << " noise");
        // The seed steps before each call (82, then 159), giving each case its own repeatable
        // picture.
        const QImage img = DrawnPicture(c.W, c.H, c.Format, c.Lines, c.Noise, seed += 77);
        const QByteArray mine = PreviewPngBytes(img);
        // An empty result means the writer declined the picture, which must not happen for these
        // cases.
        ASSERT_FALSE(mine.isEmpty());
        EXPECT_TRUE(mine == QtPngBytes(img)) << mine.size() << " bytes against " << QtPngBytes(img).size();
    }
}

TEST(PreviewPng, PremultipliedRowsWithPixelsNotOpaqueAnywhere)
{
    // One pixel not opaque per row, at every place in turn (the first, among the fours, the last
    // ones past them), rows of widths not a multiple of four or sixteen.
    for (const int w : {101, 123, 130}) {
        // No colour channel exceeds its alpha, so these are all valid premultiplied values, from
        // fully transparent to nearly opaque.
        for (const QRgb odd : {0x80402010u, 0x00000000u, 0x01010101u, 0xFE7F3F1Fu}) {
            SCOPED_TRACE(testing::Message() << w << " wide, " << std::hex << odd);
            QImage img = DrawnPicture(w, 50, QImage::Format_ARGB32_Premultiplied, 20, 0, uint32_t(w));
            // Every third row stays fully opaque. At width 101, row 15 puts its pixel at 105 % 101
            // = 4.
            for (int y = 0; y < img.height(); ++y)
                if (y % 3 != 2)
                    reinterpret_cast<QRgb*>(img.scanLine(y))[(y * 7) % w] = odd;
            // Row 0 already has one at column 0, so it now holds both ends.
            reinterpret_cast<QRgb*>(img.scanLine(0))[w - 1] = odd;
            reinterpret_cast<QRgb*>(img.scanLine(1))[0] = odd;
            const QByteArray mine = PreviewPngBytes(img);
            ASSERT_FALSE(mine.isEmpty());
            EXPECT_TRUE(mine == QtPngBytes(img));
        }
    }
}

TEST(PreviewPng, PicturesItDoesNotWriteTheSameAreLeftToQt)
{
    QImage rgb(20, 20, QImage::Format_RGB32);
    rgb.fill(Qt::white);
    EXPECT_TRUE(PreviewPngBytes(rgb).isEmpty());
    QImage texted(20, 20, QImage::Format_ARGB32);
    texted.fill(Qt::white);
    texted.setText(QStringLiteral("Title"), QStringLiteral("x"));
    EXPECT_TRUE(PreviewPngBytes(texted).isEmpty());
    EXPECT_TRUE(PreviewPngBytes(QImage()).isEmpty());
    // libpng filters these otherwise or narrows zlib's window.
    const QImage small[] = {DrawnPicture(1, 1, QImage::Format_ARGB32, 0, 1, 3),
                            DrawnPicture(1, 37, QImage::Format_ARGB32, 0, 20, 4),
                            DrawnPicture(37, 1, QImage::Format_ARGB32_Premultiplied, 0, 20, 5),
                            DrawnPicture(63, 63, QImage::Format_ARGB32, 10, 100, 6)};
    for (const QImage& img : small) {
        EXPECT_TRUE(PreviewPngBytes(img).isEmpty()) << img.width() << "x" << img.height();
        // The empty answer above must still end in a complete PNG here.
        EXPECT_TRUE(EncodePreview(img, false).Png == QtPngBytes(img)) << img.width() << "x" << img.height();
    }
    // EncodePreview takes Qt's bytes for them.
    EXPECT_TRUE(EncodePreview(rgb, false).Png == QtPngBytes(rgb));
    EXPECT_TRUE(EncodePreview(texted, false).Png == QtPngBytes(texted));
}
