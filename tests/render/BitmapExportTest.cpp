// Bitmap export: format by extension, resolution stored in the file, no partial files.
#include "render/canvas/BitmapExport.h"
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <cmath>

namespace {

// Alpha is 255 throughout, so premultiplied and straight colours are the same and a lossless round
// trip can be compared exactly. The factors keep the channels below 256 at 64 x 48: red ends at 63
// * 4 = 252, green at 47 * 5 = 235, blue at 63 * 3 = 189.
QImage Picture()
{
    QImage img(64, 48, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgba(x * 4, y * 5, (x ^ y) * 3 & 0xFF, 255));
    return img;
}

// Gives up to n bytes: a shorter file yields what it has, and a file that cannot be opened yields
// an empty array, which fails the signature checks.
QByteArray Head(const QString& file, int n)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return f.read(n);
}

// QImage keeps whole dots per metre, so the way back has to round: 300 dpi is stored as 11811, and
// 11811 * 0.0254 = 299.9994, which truncation would turn into 299.
int Dpi(int dotsPerMeter) { return int(std::lround(dotsPerMeter * 0.0254)); }

} // namespace

TEST(BitmapExport, FormatFollowsTheExtension)
{
    struct Case {
        const char* name;
        const char* format;
    };
    // Upper and lower case count the same, an unknown extension falls back to png, and a name
    // without an extension gives an empty format. The dot in dir.d/a belongs to the directory, so
    // it does not count.
    const Case cases[] = {{"a.JPG", "jpeg"}, {"a.jpeg", "jpeg"}, {"a.png", "png"}, {"a.Bmp", "bmp"},
                          {"a.tif", "tiff"}, {"a.TIFF", "tiff"}, {"a.gif", "gif"}, {"a.wmp", "wmp"},
                          {"a.webp", "png"}, {"a.xyz", "png"},   {"dir.d/a", ""},  {"a.", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(BitmapExportFormat(c.name), QByteArray(c.format)) << c.name;
}

TEST(BitmapExport, PngAndJpegCarryTheResolution)
{
    QTemporaryDir dir;
    const QImage img = Picture();
    const QString png = dir.filePath("out.png");
    ASSERT_TRUE(SaveBitmapWithDPI(&img, png, 300, 85));
    EXPECT_TRUE(Head(png, 8).startsWith("\x89PNG"));
    const QImage backPng(png);
    EXPECT_EQ(Dpi(backPng.dotsPerMeterX()), 300);
    EXPECT_EQ(Dpi(backPng.dotsPerMeterY()), 300);
    // QImage equality includes the pixel format, so the decoded picture is brought to the source's
    // format first. JPEG is lossy and gets no such comparison below.
    EXPECT_EQ(backPng.convertToFormat(QImage::Format_ARGB32_Premultiplied), img);

    const QString jpg = dir.filePath("out.JPG");
    ASSERT_TRUE(SaveBitmapWithDPI(&img, jpg, 300, 85));
    EXPECT_TRUE(Head(jpg, 3).startsWith("\xff\xd8\xff"));
    const QImage backJpg(jpg);
    EXPECT_EQ(Dpi(backJpg.dotsPerMeterX()), 300);
    EXPECT_EQ(Dpi(backJpg.dotsPerMeterY()), 300);
    // The quality reaches the encoder: a lower quality gives a smaller file.
    const QString best = dir.filePath("best.jpg");
    ASSERT_TRUE(SaveBitmapWithDPI(&img, best, 300, 100));
    EXPECT_LT(QFileInfo(jpg).size(), QFileInfo(best).size());
}

TEST(BitmapExport, OtherContainersWithAnEncoderHere)
{
    QTemporaryDir dir;
    const QImage img = Picture();
    const QString bmp = dir.filePath("out.bmp");
    ASSERT_TRUE(SaveBitmapWithDPI(&img, bmp, 150, 85));
    EXPECT_TRUE(Head(bmp, 2).startsWith("BM"));
    EXPECT_EQ(Dpi(QImage(bmp).dotsPerMeterX()), 150);
    if (QImageWriter::supportedImageFormats().contains("tiff")) {
        const QString tif = dir.filePath("out.tif");
        ASSERT_TRUE(SaveBitmapWithDPI(&img, tif, 600, 85));
        EXPECT_EQ(Dpi(QImage(tif).dotsPerMeterX()), 600);
    }
    // Unknown extensions are written as PNG under their own names.
    for (const char* name : {"out.webp", "out.xyz"}) {
        const QString f = dir.filePath(name);
        ASSERT_TRUE(SaveBitmapWithDPI(&img, f, 72, 85)) << name;
        EXPECT_TRUE(Head(f, 8).startsWith("\x89PNG")) << name;
    }
}

TEST(BitmapExport, FailuresLeaveNoFileAndKeepAnExistingOne)
{
    QTemporaryDir dir;
    const QImage img = Picture();
    EXPECT_FALSE(SaveBitmapWithDPI(&img, dir.filePath("noext"), 300, 85));
    EXPECT_FALSE(QFile::exists(dir.filePath("noext")));
    // The null pointer and the null image share one name, so a single existence check afterwards
    // covers both.
    EXPECT_FALSE(SaveBitmapWithDPI(nullptr, dir.filePath("a.png"), 300, 85));
    const QImage null;
    EXPECT_FALSE(SaveBitmapWithDPI(&null, dir.filePath("a.png"), 300, 85));
    EXPECT_FALSE(QFile::exists(dir.filePath("a.png")));
    EXPECT_FALSE(SaveBitmapWithDPI(&img, dir.filePath("missing/a.png"), 300, 85));

    // No encoder for HD Photo here (nor for GIF in Qt): false, and an existing file stays as it was.
    for (const char* name : {"keep.wmp", "keep.gif"}) {
        const QByteArray fmt = BitmapExportFormat(name);
        // With an encoder installed the save could succeed, and the case would say nothing about
        // failures.
        if (QImageWriter::supportedImageFormats().contains(fmt))
            continue;
        const QString f = dir.filePath(name);
        {
            QFile old(f);
            old.open(QIODevice::WriteOnly);
            old.write("previous");
        }
        EXPECT_FALSE(SaveBitmapWithDPI(&img, f, 300, 85)) << name;
        EXPECT_EQ(Head(f, 100), "previous") << name;
    }
    // Hidden entries are listed as well, so a leftover temporary file with a dot name would raise
    // the count.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // only the kept files
}
