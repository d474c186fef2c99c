// Custom cursors: registration records, ids, lazily built cursors, picture cropping and doubling,
// and the key-state rule for generic modifier keys.
#include "render/canvas/CustomCursorDataClass.h"
#include <gtest/gtest.h>
#include <QBuffer>
#include <QPixmap>
#include <set>

namespace {

// Builds a record as the registry reads it: four header bytes for width, height and hotspot x and
// y, then the picture as PNG. The top left and bottom right pixels take the corner colour, so a
// test can tell cropping from scaling. Sizes have to fit in one byte.
QByteArray Record(int w, int h, int hx, int hy, QRgb fill, QRgb corner)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(fill);
    img.setPixel(0, 0, corner);
    img.setPixel(w - 1, h - 1, corner);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    QByteArray rec;
    rec.append(char(w)).append(char(h)).append(char(hx)).append(char(hy));
    return rec + png;
}

// Points into b without copying, and the registry keeps that pointer, so the array has to live as
// long as its cursor data is used.
const uint8_t* Bytes(const QByteArray& b) { return reinterpret_cast<const uint8_t*>(b.constData()); }

} // namespace

TEST(CustomCursors, RegistryHandsOutIdsFromOne)
{
    TzCustomPngCursorReg reg;
    const QByteArray rec = Record(32, 32, 15, 22, qRgba(0, 0, 0, 255), qRgba(255, 0, 0, 255));
    // A refused record returns 0 and uses up no id: the first accepted one below still gets 1.
    EXPECT_EQ(reg.RegisterCustomCursorData(nullptr, 100), 0);
    EXPECT_EQ(reg.RegisterCustomCursorData(Bytes(rec), 4), 0); // too short
    EXPECT_EQ(reg.RegisterCustomCursorData(Bytes(rec), int32_t(rec.size())), 1);
    EXPECT_EQ(reg.RegisterCustomCursorData(Bytes(rec), int32_t(rec.size())), 2);
    EXPECT_EQ(reg.GetCustomCursorData(0), nullptr);
    EXPECT_EQ(reg.GetCustomCursorData(3), nullptr);
    TzCustomCursorData* d = reg.GetCustomCursorData(1);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Index, 1);
    EXPECT_EQ(d->HotSpotX, 15);
    EXPECT_EQ(d->HotSpotY, 22);
    EXPECT_EQ(d->Width, 32);
    EXPECT_EQ(d->DataPtr, Bytes(rec) + 4); // not copied
    EXPECT_EQ(d->DataSize, rec.size() - 4);
}

TEST(CustomCursors, ProgramCursorsHaveTheirIdsAndHotspots)
{
    TzCustomPngCursorReg& reg = CustomCursorReg();
    EXPECT_EQ(reg.GetCustomCursorData(0), nullptr);
    EXPECT_EQ(reg.GetCustomCursorData(23), nullptr);
    const std::pair<int, int> hot[22] = {{15, 22}, {15, 13}, {15, 14}, {14, 15}, {15, 15}, {15, 15}, {15, 16}, {17, 16},
                                         {13, 17}, {7, 7},   {7, 9},   {2, 30},  {4, 0},   {6, 0},   {7, 0},   {3, 29},
                                         {3, 29},  {4, 3},   {0, 0},   {3, 28},  {9, 10},  {9, 10}};
    // Keyed by raw pixel bytes, so two equal pictures would collapse into one entry and the final
    // size would fall below 22.
    std::set<QByteArray> pictures;
    for (int id = 1; id <= 22; ++id) {
        TzCustomCursorData* d = reg.GetCustomCursorData(id);
        ASSERT_TRUE(d) << id;
        EXPECT_EQ(d->Index, id);
        EXPECT_EQ(std::make_pair(d->HotSpotX, d->HotSpotY), hot[id - 1]) << id;
        const QImage img = d->BuildImage32x32();
        ASSERT_EQ(img.size(), QSize(32, 32)) << id;
        // Something is drawn, and every picture differs from the others.
        int opaque = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                opaque += qAlpha(img.pixel(x, y)) > 128;
        EXPECT_GT(opaque, 20) << id;
        pictures.insert(QByteArray(reinterpret_cast<const char*>(img.constBits()), int(img.sizeInBytes())));
    }
    EXPECT_EQ(pictures.size(), 22u);
    EXPECT_EQ(crRepoRotate, 1);
    EXPECT_EQ(crCrossCrop, 22);
}

TEST(CustomCursors, CursorIsBuiltOnceFromTheTopLeftPixels)
{
    TzCustomPngCursorReg reg;
    const QByteArray big = Record(40, 40, 3, 4, qRgba(0, 0, 255, 255), qRgba(255, 0, 0, 255));
    TzCustomCursorData* d = reg.GetCustomCursorData(reg.RegisterCustomCursorData(Bytes(big), int32_t(big.size())));
    const QCursor* c = d->CachedIcon();
    ASSERT_TRUE(c);
    EXPECT_EQ(d->CachedIcon(), c);
    EXPECT_EQ(d->BuildCount(), 1);
    EXPECT_EQ(c->hotSpot(), QPoint(3, 4));
    // Scaling 40 x 40 down to 32 x 32 would bring the red corner to (31, 31); cropping leaves the
    // blue fill there.
    const QImage img = d->BuildImage32x32();
    EXPECT_EQ(img.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(img.pixel(31, 31), qRgba(0, 0, 255, 255)); // the far corner (39, 39) is cut off

    const QByteArray small = Record(16, 16, 1, 1, qRgba(0, 255, 0, 255), qRgba(0, 255, 0, 255));
    TzCustomCursorData* s = reg.GetCustomCursorData(reg.RegisterCustomCursorData(Bytes(small), int32_t(small.size())));
    const QImage simg = s->BuildImage32x32();
    EXPECT_EQ(simg.pixel(15, 15), qRgba(0, 255, 0, 255));
    EXPECT_EQ(qAlpha(simg.pixel(16, 16)), 0); // the rest stays transparent
    // Doubling turns 16 x 16 into 32 x 32 of the 64 x 64 picture, so (31, 31) is the last green
    // pixel and (32, 32) is already outside. The hotspot doubles with it, from (1, 1) to (2, 2).
    const QImage dbl = s->BuildImage64x64();
    EXPECT_EQ(dbl.pixel(31, 31), qRgba(0, 255, 0, 255));
    EXPECT_EQ(qAlpha(dbl.pixel(32, 32)), 0);
    EXPECT_EQ(s->BuildHIcon64x64()->hotSpot(), QPoint(2, 2));
}

TEST(CustomCursors, UndecodablePictureGivesNoCursor)
{
    TzCustomPngCursorReg reg;
    // Four header bytes plus the nine of the text make 13. Registration does not decode the
    // picture, so this record still gets an id and fails later, when the cursor is built.
    const QByteArray junk("\x20\x20\x01\x01not a png", 13);
    TzCustomCursorData* d = reg.GetCustomCursorData(reg.RegisterCustomCursorData(Bytes(junk), int32_t(junk.size())));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->CachedIcon(), nullptr);
    // The failure is remembered too: the second request does not try to decode again, and the
    // build count stays at 1.
    EXPECT_EQ(d->CachedIcon(), nullptr);
    EXPECT_EQ(d->BuildCount(), 1);
}

TEST(CustomCursors, GenericModifierFallsBackToTheRightHandKey)
{
    std::set<int> down = {161}; // only the right Shift key
    // The lambda holds down by reference, so assigning a new set changes the keys without
    // installing the query again.
    SetAsyncKeyStateQuery([&down](int32_t k) { return down.count(k) > 0; });
    EXPECT_TRUE(IsKeyDownAsync(16));
    EXPECT_FALSE(IsKeyDownAsync(17));
    EXPECT_FALSE(IsKeyDownAsync(160));
    down = {17};
    EXPECT_TRUE(IsKeyDownAsync(17));
    down = {165};
    EXPECT_TRUE(IsKeyDownAsync(18));
    down = {};
    EXPECT_FALSE(IsKeyDownAsync(18));
    // Removes the query before down goes out of scope, since it would otherwise hold a dangling
    // reference in later tests.
    SetAsyncKeyStateQuery({});
}
