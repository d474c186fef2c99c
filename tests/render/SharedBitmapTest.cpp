// Shared bitmaps: identity by content hash, replacement, purging of unused entries.
#include "render/canvas/SharedBitmapClass.h"
#include <gtest/gtest.h>
#include <QImage>
#include <cstring>
#include <xxhash.h>

namespace {

// The colour is given as plain, not premultiplied, ARGB. The tests use opaque colours, for which
// both forms are equal.
QImage Filled(int w, int h, uint32_t argb)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor::fromRgba(argb));
    return img;
}

} // namespace

TEST(SharedBitmap, HashCoversSizeThenRowsOfPremultipliedPixels)
{
    QImage img = Filled(3, 2, 0xFF102030);
    // One odd pixel makes the hash depend on the order of rows and pixels, which a uniform picture
    // could not show.
    img.setPixel(1, 1, 0xFFAABBCC);
    // The same bytes fed by hand: width and height as little-endian 32-bit integers, then the rows.
    QByteArray input;
    const char size[8] = {3, 0, 0, 0, 2, 0, 0, 0};
    input.append(size, 8);
    for (int y = 0; y < 2; ++y)
        input.append(reinterpret_cast<const char*>(img.constScanLine(y)), 3 * 4);
    EXPECT_EQ(BitmapHash64(img), XXH64(input.constData(), size_t(input.size()), 0));
    // Row padding is not hashed: the same pixels over a wider stride hash alike.
    QByteArray padded(2 * 20, '\x7f');
    // Each 20-byte row holds 12 bytes of pixels and 8 of filler. The filler is 0x7f, so hashing it
    // by mistake would change the result.
    for (int y = 0; y < 2; ++y)
        memcpy(padded.data() + y * 20, img.constScanLine(y), 12);
    // This constructor does not copy the buffer, so padded has to outlive the image.
    const QImage strided(reinterpret_cast<const uchar*>(padded.constData()), 3, 2, 20,
                         QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(BitmapHash64(strided), BitmapHash64(img));
    // Another format is hashed as its premultiplied pixels.
    EXPECT_EQ(BitmapHash64(img.convertToFormat(QImage::Format_ARGB32)), BitmapHash64(img));
    // A null image has the hash 0, the same value that a shared bitmap without a picture reports.
    EXPECT_EQ(BitmapHash64(QImage()), 0u);
}

TEST(SharedBitmap, SamePixelBytesInAnotherShapeHashDifferently)
{
    // Both pictures are 16 pixels of one colour, 64 equal bytes. Only the width and height hashed
    // in front tell them apart.
    const QImage a = Filled(2, 8, 0xFF336699);
    const QImage b = Filled(4, 4, 0xFF336699);
    EXPECT_NE(BitmapHash64(a), BitmapHash64(b));
}

TEST(SharedBitmap, IdenticalPicturesShareOneEntry)
{
    TSharedImages images;
    ISharedBM first = TSharedBM::Create(Filled(5, 5, 0xFF00FF00));
    ISharedBM second = TSharedBM::Create(Filled(5, 5, 0xFF00FF00));
    ISharedBM other = TSharedBM::Create(Filled(5, 5, 0xFF0000FF));
    EXPECT_EQ(images.AddSBM(first), first);
    // The collection keeps the entry it already has and returns that one, so callers must go on
    // with the returned pointer and not with the one they passed in.
    EXPECT_EQ(images.AddSBM(second), first);
    EXPECT_EQ(images.AddSBM(other), other);
    EXPECT_EQ(images.Count(), 2);
    // The lookup goes by content: the hash of the bitmap that was not stored finds the stored
    // twin.
    EXPECT_EQ(images.GetHashedBM(second->Hash64()), first);
    EXPECT_EQ(images.GetHashedBM(12345), nullptr);
    // Null is passed back and adds no entry, so the valid indices remain 0 and 1.
    EXPECT_EQ(images.AddSBM(nullptr), nullptr);
    EXPECT_EQ(images.GetImage(-1), nullptr);
    EXPECT_EQ(images.GetImage(images.Count()), nullptr);
    EXPECT_EQ(images.GetImage(1), other);
}

TEST(SharedBitmap, ReplaceHandsBackTheOldBitmapAndRehashes)
{
    auto sbm = std::make_shared<TSharedBM>(std::make_unique<QImage>(Filled(2, 2, 0xFF000000)));
    // Asking for the hash here gets it cached, so the comparison after the replacement shows that
    // ReplaceBM renews it.
    const uint64_t before = sbm->Hash64();
    std::unique_ptr<QImage> old = sbm->ReplaceBM(std::make_unique<QImage>(Filled(2, 2, 0xFFFFFFFF)));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->pixel(0, 0), 0xFF000000u);
    EXPECT_NE(sbm->Hash64(), before);
    EXPECT_EQ(sbm->Hash64(), BitmapHash64(Filled(2, 2, 0xFFFFFFFF)));
    // Pixels changed in place keep the cached hash until the next replacement.
    sbm->BM()->fill(Qt::red);
    EXPECT_EQ(sbm->Hash64(), BitmapHash64(Filled(2, 2, 0xFFFFFFFF)));
    auto empty = std::make_shared<TSharedBM>();
    EXPECT_EQ(empty->Hash64(), 0u);
    EXPECT_EQ(empty->BM(), nullptr);
}

TEST(SharedBitmap, PurgeRemovesEntriesThatOnlyTheCollectionHolds)
{
    TSharedImages images;
    ISharedBM kept = images.AddSBM(TSharedBM::Create(Filled(3, 3, 0xFF112233)));
    // The returned pointer is dropped, which leaves the collection as the only holder.
    images.AddSBM(TSharedBM::Create(Filled(3, 3, 0xFF445566)));
    EXPECT_EQ(kept->RefCount(), 2); // the test and the collection
    EXPECT_EQ(images.Count(), 2);
    // An entry with a reference count of 1 is held by the collection alone and goes; kept has 2
    // and stays.
    images.PurgeUnused();
    ASSERT_EQ(images.Count(), 1);
    EXPECT_EQ(images.GetImage(0), kept);
    // Once the test gives up its share, the next purge takes this entry too.
    kept.reset();
    images.PurgeUnused();
    EXPECT_EQ(images.Count(), 0);
}

TEST(SharedBitmap, NamesAreResetTogether)
{
    TSharedImages images;
    ISharedBM a = images.AddSBM(TSharedBM::Create(Filled(1, 1, 0xFF010101)));
    ISharedBM b = images.AddSBM(TSharedBM::Create(Filled(1, 1, 0xFF020202)));
    a->SetNameID("Img1");
    b->SetNameID("Img2");
    // Clears the names but leaves the entries in place; a and b are the stored objects themselves,
    // so the change shows through them.
    images.ResetNames();
    EXPECT_TRUE(a->GetNameID().isEmpty());
    EXPECT_TRUE(b->GetNameID().isEmpty());
}
