/*
 * Identifies bitmaps by a 64-bit hash of their size and pixels, and shares one wrapper among the
 * users of equal ones. AddSBM takes the incoming wrapper's hash, computed on first use and then
 * kept in the wrapper, and scans the collection in order for a match before appending. Entries are
 * shared pointers, so an image outlives its removal from the collection while someone else holds
 * it.
 */
#include "render/canvas/SharedBitmapClass.h"
#include <QImage>
#include <xxhash.h>

TSharedBM::TSharedBM(std::unique_ptr<QImage> ABM) : FBM(std::move(ABM)) {}

TSharedBM::~TSharedBM() = default;

ISharedBM TSharedBM::Create(std::unique_ptr<QImage> ABM) { return std::make_shared<TSharedBM>(std::move(ABM)); }

ISharedBM TSharedBM::Create(const QImage& image)
{
    return Create(image.isNull() ? nullptr : std::make_unique<QImage>(image));
}

std::unique_ptr<QImage> TSharedBM::ReplaceBM(std::unique_ptr<QImage> NewBM)
{
    // Zero marks the hash as not computed, so the next Hash64 call reads the new pixels.
    FHash = 0;
    std::swap(FBM, NewBM);
    return NewBM;
}

uint64_t TSharedBM::Hash64()
{
    if (FHash == 0 && FBM)
        FHash = BitmapHash64(*FBM);
    return FHash;
}

int32_t TSharedBM::RefCount() const { return int32_t(weak_from_this().use_count()); }

uint64_t BitmapHash64(const QImage& image)
{
    if (image.isNull())
        return 0;
    // The platform's 32-bit pixels are premultiplied ARGB (BGRA bytes in memory).
    const QImage px = image.format() == QImage::Format_ARGB32_Premultiplied
                          ? image
                          : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (px.isNull())
        return 0;
    XXH64_state_t* state = XXH64_createState();
    if (!state)
        return 0;
    XXH64_reset(state, 0);
    const uint32_t w = uint32_t(px.width()), h = uint32_t(px.height());
    // The size is hashed first, so that a 2 x 8 and a 4 x 4 image of one colour, both 64 bytes of
    // pixels, get different digests.
    const unsigned char size[8] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24),
                                   uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16), uint8_t(h >> 24)};
    XXH64_update(state, size, sizeof size);
    // Row by row, since a scan line can be longer than its w * 4 bytes of pixels.
    for (int y = 0; y < px.height(); ++y)
        XXH64_update(state, px.constScanLine(y), size_t(w) * 4);
    const uint64_t digest = XXH64_digest(state);
    XXH64_freeState(state);
    return digest;
}

ISharedBM TSharedImages::AddSBM(const ISharedBM& ASBM)
{
    if (!ASBM)
        return nullptr;
    // A wrapper added twice is found by its own hash, so it is not appended again.
    if (ISharedBM known = GetHashedBM(ASBM->Hash64()))
        return known;
    FImages.push_back(ASBM);
    return ASBM;
}

ISharedBM TSharedImages::GetHashedBM(uint64_t AHash) const
{
    for (const ISharedBM& e : FImages)
        if (e && e->Hash64() == AHash)
            return e;
    return nullptr;
}

ISharedBM TSharedImages::GetImage(int32_t index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return FImages[size_t(index)];
}

int64_t TSharedImages::Bytes() const
{
    int64_t n = 0;
    for (const ISharedBM& e : FImages)
        if (e && e->BM())
            n += int64_t(e->BM()->sizeInBytes());
    return n;
}

void TSharedImages::PurgeUnused()
{
    // Walking backwards, an erase shifts only entries that were already examined.
    for (size_t i = FImages.size(); i-- > 0;) {
        // The collection's own entry is the only holder left.
        if (!FImages[i] || FImages[i].use_count() <= 1)
            FImages.erase(FImages.begin() + std::ptrdiff_t(i));
    }
}

void TSharedImages::ResetNames()
{
    for (const ISharedBM& e : FImages)
        if (e)
            e->SetNameID(QByteArray());
}

TSharedImages& SharedImages()
{
    static TSharedImages images;
    return images;
}
