/*
 * Checks the atlas from packing to storage: where allocated areas land, how their rectangles and
 * pixels scale, how a grid names and moves its cells, and what a save and load brings back. Tests
 * build a small atlas, fill it with named areas and read back rectangles, pixels or exceptions.
 * The file tests share a temporary folder, since an atlas file goes with a picture folder of the
 * same base name. After a refused allocation or load the same object is looked at again, because
 * it must be left as it was.
 */
#include "controls/kit/BitmapAtlas.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The caller owns the returned atlas; the tests put it straight into a unique_ptr. The scale list
// has to begin with 1.
TAtlas* MakeAtlas(int w, int h, TSingleArray scales = {1.0f})
{
    auto* a = new TAtlas;
    a->SetAtlasImageSize(w, h, scales);
    return a;
}

QImage Solid(int w, int h, QRgb c)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor::fromRgba(c));
    return img;
}

// Replaces whatever the file held; the QFile destructor flushes and closes it. A failed ASSERT
// leaves just this helper, and the calling test runs on.
void WriteText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}
} // namespace

TEST(AtlasPacking, FreeAreasKeepAOnePixelGapAndWrapBelowTheRow)
{
    std::unique_ptr<TAtlas> a(MakeAtlas(64, 64));
    EXPECT_EQ(a->AllocateRect("a", 10, 10, -1, -1), TRect(1, 1, 11, 11));
    // Right edges are exclusive: "a" ends at 11, so column 11 is the gap and "b" starts at 12.
    EXPECT_EQ(a->AllocateRect("b", 10, 10, -1, -1), TRect(12, 1, 22, 11));
    // Beside "b" the area would run from 23 to 73, past the width of 64, so it drops to y = 12,
    // one pixel below the first row.
    EXPECT_EQ(a->AllocateRect("c", 50, 10, -1, -1), TRect(1, 12, 51, 22));
    EXPECT_EQ(a->GetAreaNames(), QStringList({"a", "b", "c"}));
}

TEST(AtlasPacking, FixedPositionsConflictOnOverlapOnlyAndTooSmallIsRefused)
{
    std::unique_ptr<TAtlas> a(MakeAtlas(64, 64));
    // Position (0, 0) is accepted although free placement starts at 1: fixed coordinates need no
    // margin.
    a->AllocateRect("a", 10, 10, 0, 0);
    EXPECT_EQ(a->AllocateRect("touching", 10, 10, 10, 0), TRect(10, 0, 20, 10)); // shared edge is no overlap
    try {
        a->AllocateRect("over", 10, 10, 5, 5);
        FAIL() << "overlap accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot allocate new area, position conflicts with another area's position");
    }
    EXPECT_FALSE(a->HasArea("over"));
    try {
        a->AllocateRect("big", 10, 70, -1, -1);
        FAIL() << "too tall accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot allocate new area, atlas too small");
    }
    EXPECT_EQ(a->AreasCount(), 2);
    EXPECT_EQ(a->AllocateRect("bottom", 4, 4, 60, 60), TRect(60, 60, 64, 64)); // bottom equal to height fits
}

TEST(AtlasScales, RectsScaleUpOnlyAndSizesNeedScaleOneFirst)
{
    std::unique_ptr<TAtlas> a(MakeAtlas(64, 64, {1.0f, 1.5f, 2.0f}));
    EXPECT_EQ(a->AtlasImage()[1].Bitmap.size(), QSize(96, 96));
    a->AllocateRect("r", 10, 5, 3, 3);
    // The corners are scaled, not the size: 3 * 1.5 = 4.5 becomes 5, 13 * 1.5 = 19.5 becomes 20,
    // and 8 * 1.5 is exactly 12. Halves round up, and the height comes out as 7 although 5 * 1.5
    // is 7.5.
    EXPECT_EQ(a->GetRect("r", 1.5f), TRect(5, 5, 20, 12));
    EXPECT_EQ(a->GetRect("r", 0.5f), TRect(3, 3, 13, 8));
    EXPECT_EQ(a->GetScalesString(), "1,1.5,2");
    EXPECT_THROW(a->SetAtlasImageSize(10, 10, {1.5f}), Exception);
    EXPECT_THROW(a->SetAtlasImageSize(-1, 10, {1.0f}), Exception);
    EXPECT_NO_THROW(a->SetAtlasImageSize(0, 0, {1.0f}));
    EXPECT_THROW(a->GetRect("missing", 1), Exception);
}

TEST(AtlasPixels, AreasCopyInAndOutAtEveryScale)
{
    std::unique_ptr<TAtlas> a(MakeAtlas(32, 32, {1.0f, 2.0f}));
    a->AllocateRect("r", 8, 8, -1, -1);
    TMultiResBitmap src{{1.0f, Solid(8, 8, 0xFF00FF00)}, {2.0f, Solid(16, 16, 0xFF0000FF)}};
    a->AssignAreaFromImage("r", src);
    TMultiResBitmap out;
    a->AssignAreaToMultiResBitmap("r", out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].Bitmap.size(), QSize(16, 16));
    EXPECT_EQ(out[0].Bitmap.pixel(4, 4), 0xFF00FF00u);
    EXPECT_EQ(out[1].Bitmap.pixel(15, 15), 0xFF0000FFu);
    EXPECT_EQ(a->AtlasImage()[0].Bitmap.pixel(0, 0), 0u); // the gap stays transparent
    // The image size fits, but the atlas has two scales and this list covers one.
    TMultiResBitmap wrong{{1.0f, Solid(8, 8, 0xFF00FF00)}};
    EXPECT_THROW(a->AssignAreaFromImage("r", wrong), Exception);
}

TEST(AtlasGrid, GrowingColumnsInsertsNamesRowByRowAndShrinkingRemovesThem)
{
    TAtlas a;
    a.SetLayoutArrangement(alGrid);
    a.SetGridImagesX(2);
    a.SetGridImagesY(2);
    ASSERT_EQ(a.AreasCount(), 4);
    // Cells are 24 + 2 * (1 + 1) = 28 wide; each image sits inside its margin.
    EXPECT_EQ(a.AtlasWidth(), 56);
    // The second cell starts at 28; its border of 1 + 1 puts the image at 30, and 24 pixels of
    // image end at 54.
    EXPECT_EQ(a.GetRect(a.GetAreaNames()[1], 1), TRect(30, 2, 54, 26));
    const QStringList before = a.GetAreaNames();
    a.SetGridImagesX(3);
    const QStringList grown = a.GetAreaNames();
    ASSERT_EQ(grown.size(), 6);
    // Each row gets its new name at its own end, so index 2 now belongs to the first row and the
    // second row's names move along by one.
    EXPECT_EQ(grown[2], "x03y01");
    EXPECT_EQ(grown[5], "x03y02");
    EXPECT_EQ(a.GetRect("x03y02", 1), TRect(58, 30, 82, 54));
    a.SetGridImagesX(2);
    EXPECT_EQ(a.GetAreaNames(), before);
    EXPECT_THROW(a.SetGridImagesX(-1), EArgumentOutOfRange);
}

TEST(AtlasGrid, ARelayoutKeepsEachAreasPixels)
{
    TAtlas a;
    a.SetLayoutArrangement(alGrid);
    a.SetGridImagesX(2);
    a.SetGridImagesY(1);
    const QString second = a.GetAreaNames()[1];
    // Written while the area starts at x = 30; the wider border moves it to 36, so the pixels have
    // to be carried along.
    a.AssignAreaFromBitmap(second, 1, Solid(24, 24, 0xFFFF00FF));
    a.SetBorderBlankWidth(3); // every cell moves
    QImage out;
    a.AssignAreaToBitmap(second, 1, out);
    EXPECT_EQ(out.pixel(12, 12), 0xFFFF00FFu);
    EXPECT_EQ(a.GetRect(second, 1).Left, (24 + 2 * 1 + 2 * 3) + (1 + 3)); // second cell, inside its margin
}

// gtest builds a new fixture for each test, so each one gets its own empty folder, which
// QTemporaryDir removes at the end.
class AtlasFiles : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString Path(const QString& n) const { return Dir.filePath(n); }
};

TEST_F(AtlasFiles, SaveAndLoadKeepScalesNamesRectsAndBurnTheRedLines)
{
    std::unique_ptr<TAtlas> a(MakeAtlas(40, 20, {1.0f, 2.0f}));
    a->AllocateRect("a", 8, 8, -1, -1);
    a->AllocateRect("b", 6, 6, -1, -1);
    a->SaveToFile(Path("icons.atlas"));
    EXPECT_TRUE(QFile::exists(Path("icons/Atlas0.png")));
    EXPECT_TRUE(QFile::exists(Path("icons/Atlas1.png")));
    QFile t(Path("icons.atlas"));
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_TRUE(t.readAll().startsWith("ScaleCount=2\r\nScale0=1\r\nScale1=2\r\n"));

    TAtlas b;
    b.LoadFromFile(Path("icons.atlas"));
    EXPECT_EQ(b.GetScales(), (TSingleArray{1.0f, 2.0f}));
    EXPECT_EQ(b.GetAreaNames(), QStringList({"a", "b"}));
    EXPECT_EQ(b.GetRect("a", 1), TRect(1, 1, 9, 9));
    EXPECT_EQ(b.GetRect("b", 1), a->GetRect("b", 1));
    // Area "a" at (1,1): with blank 1 and red 1 its left bar is at x = -1, outside; its right bar
    // at x = 10, rows 1..8.
    EXPECT_EQ(b.AtlasImage()[0].Bitmap.pixel(10, 4), 0xFFFF0000u);
    EXPECT_EQ(b.AtlasImage()[1].Bitmap.pixel(19, 8), 0xFFFF0000u); // scale 2: right edge 18 + blank 1
    EXPECT_EQ(b.AtlasImage()[0].Bitmap.pixel(9, 4), 0u);
}

TEST_F(AtlasFiles, ScalesAreReadWithAPointWhateverTheLocale)
{
    const QLocale saved;
    // German writes 1.5 as "1,5", so a save or load that followed the default locale would break
    // the scale list. Both run before the old default is put back.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::unique_ptr<TAtlas> a(MakeAtlas(10, 10, {1.0f, 1.5f}));
    a->SaveToFile(Path("x.txt"));
    TAtlas b;
    b.LoadFromFile(Path("x.txt"));
    QLocale::setDefault(saved);
    EXPECT_EQ(b.GetScalesString(), "1,1.5");
}

TEST_F(AtlasFiles, AMissingOrDamagedPictureOrBadTextFailsAndKeepsWhatWasLoaded)
{
    std::unique_ptr<TAtlas> good(MakeAtlas(16, 16));
    good->AllocateRect("keep", 4, 4, -1, -1);
    good->SaveToFile(Path("good.atlas"));
    TAtlas a;
    a.LoadFromFile(Path("good.atlas"));

    QFile f(Path("good.atlas"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    f.close();
    WriteText(Path("missing.atlas"), text); // no "missing" picture folder
    EXPECT_THROW(a.LoadFromFile(Path("missing.atlas")), EInOutError);

    QDir().mkpath(Path("damaged"));
    // The PNG signature is intact but no valid chunk follows, so the picture exists and yet cannot
    // be decoded.
    WriteText(Path("damaged/Atlas0.png"), QByteArray("\x89PNG\r\n\x1a\nnot really"));
    WriteText(Path("damaged.atlas"), text);
    EXPECT_THROW(a.LoadFromFile(Path("damaged.atlas")), EInOutError);

    // Each text differs from the good one in one entry: a count that is no number, more scales
    // than are listed, a negative size, an unknown flag word, a missing name.
    const QList<QByteArray> bad = {
        QByteArray(text).replace("AreaCount=1", "AreaCount=x"),
        QByteArray(text).replace("ScaleCount=1", "ScaleCount=3"),
        QByteArray(text).replace("Area0Width=4", "Area0Width=-4"),
        QByteArray(text).replace("RedLineEnabled=-1", "RedLineEnabled=maybe"),
        QByteArray(text).replace("Area0Name=keep\r\n", ""),
    };
    for (const QByteArray& b : bad) {
        // The bad text goes over good.atlas, whose picture folder is intact, so the text alone
        // makes the load fail.
        WriteText(Path("good.atlas"), b);
        EXPECT_THROW(a.LoadFromFile(Path("good.atlas")), EConvertError) << b.constData();
    }
    EXPECT_EQ(a.GetAreaNames(), QStringList({"keep"}));
    EXPECT_EQ(a.AtlasWidth(), 16);
}

TEST(AtlasStream, DataContentRoundTripsAndDamagedStreamsChangeNothing)
{
    std::unique_ptr<TAtlas> a(MakeAtlas(20, 20, {1.0f, 2.0f}));
    a->AllocateRect("one", 5, 5, -1, -1);
    a->SetBorderRedWidth(2);
    TMemoryStream s;
    a->SaveToStream(s);
    TAtlas b;
    b.LoadFromStream(s);
    EXPECT_EQ(b.GetAreaNames(), QStringList({"one"}));
    EXPECT_EQ(b.GetRect("one", 1), TRect(1, 1, 6, 6));
    EXPECT_EQ(b.BorderRedWidth(), 2);
    EXPECT_EQ(b.GetScales(), (TSingleArray{1.0f, 2.0f}));
    EXPECT_EQ(b.Data(), s.Data());

    // Cuts after the first byte, a little later, and one byte before the end: even a nearly
    // complete stream is refused.
    for (int cut : {1, 10, int(s.Data().size()) - 1}) {
        TMemoryStream part(s.Data().left(cut));
        TAtlas c;
        // A size unlike the stream's 20 x 20 makes a partly applied load visible.
        c.SetAtlasImageSize(3, 3, {1.0f});
        EXPECT_THROW(c.LoadFromStream(part), Exception);
        EXPECT_EQ(c.AreasCount(), 0);
        EXPECT_EQ(c.AtlasWidth(), 3);
    }
}

// Corners no picture has: a stream naming one is refused, and an area moved there scales to a
// saturated box instead of overflowing.
TEST(AtlasStream, FarOutAreasAreRefusedOrSaturate)
{
    std::unique_ptr<TAtlas> a(MakeAtlas(20, 20, {1.0f, 2.0f}));
    a->AllocateRect("one", 5, 5, -1, -1);
    a->MoveRect("one", -2000000000, 0, 2000000000, 5);
    // Left * 16 would be -32000000000, far outside a 32-bit int. The exact limits are left open;
    // the box must just keep its edges in order.
    const TRect big = a->GetRect("one", 16);
    EXPECT_LT(big.Left, 0);
    EXPECT_GT(big.Right, big.Left);
    EXPECT_GT(big.Bottom, big.Top);

    TMemoryStream s;
    a->SaveToStream(s);
    TAtlas b;
    EXPECT_THROW(b.LoadFromStream(s), Exception);
    EXPECT_EQ(b.AreasCount(), 0);

    a->MoveRect("one", 1, 1, 6, 6);
    TMemoryStream ok;
    a->SaveToStream(ok);
    // The atlas that refused the earlier stream can still load a good one.
    EXPECT_NO_THROW(b.LoadFromStream(ok));
    EXPECT_EQ(b.GetRect("one", 2), TRect(2, 2, 12, 12));
}
