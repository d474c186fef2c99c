#pragma once
// Bitmaps shared by content: a counted wrapper that knows the XXH64 hash of its pixels, and a
// collection that hands back the wrapper it already holds when a bitmap with the same hash is added.
#include <QByteArray>
#include <cstdint>
#include <memory>
#include <vector>

class QImage;

class ISharedBMIntf {
public:
    virtual ~ISharedBMIntf() = default;
    // The bitmap (owned by the wrapper); null when there is none.
    virtual QImage* BM() const = 0;
    // Stores NewBM and returns the previous bitmap to the caller; the hash is recomputed on demand.
    virtual std::unique_ptr<QImage> ReplaceBM(std::unique_ptr<QImage> NewBM) = 0;
    // The cached content hash, computed on the first call; 0 without a bitmap.
    virtual uint64_t Hash64() = 0;
    // Number of holders of the wrapper (shared pointers to it).
    virtual int32_t RefCount() const = 0;
    virtual void SetUsageCount(int32_t Value) = 0;
    virtual int32_t GetUsageCount() const = 0;
    // Name given to the image by a writer (a resource or element id); empty when none.
    virtual QByteArray GetNameID() const = 0;
    virtual void SetNameID(const QByteArray& Value) = 0;
};
using ISharedBM = std::shared_ptr<ISharedBMIntf>;

class TSharedBM final : public ISharedBMIntf, public std::enable_shared_from_this<TSharedBM> {
public:
    // Takes ownership of ABM (may be null).
    explicit TSharedBM(std::unique_ptr<QImage> ABM = nullptr);
    ~TSharedBM() override;
    static ISharedBM Create(std::unique_ptr<QImage> ABM);
    // A wrapper holding a copy of the image (null image: no bitmap).
    static ISharedBM Create(const QImage& image);

    QImage* BM() const override { return FBM.get(); }
    std::unique_ptr<QImage> ReplaceBM(std::unique_ptr<QImage> NewBM) override;
    uint64_t Hash64() override;
    int32_t RefCount() const override;
    void SetUsageCount(int32_t Value) override { FUsageCount = Value; }
    int32_t GetUsageCount() const override { return FUsageCount; }
    QByteArray GetNameID() const override { return FNameID; }
    void SetNameID(const QByteArray& Value) override { FNameID = Value; }

private:
    std::unique_ptr<QImage> FBM;
    QByteArray FNameID;
    uint64_t FHash = 0;
    int32_t FUsageCount = 0;
};

// XXH64 (seed 0) of the width and height as little-endian 32-bit integers followed by every row's
// width x 4 bytes of 32-bit premultiplied ARGB pixels, top row first; 0 for a null image.
uint64_t BitmapHash64(const QImage& image);

class TSharedImages {
public:
    TSharedImages() = default;
    TSharedImages(const TSharedImages&) = delete;
    TSharedImages& operator=(const TSharedImages&) = delete;

    // The held entry with the same hash, or ASBM itself after appending it; null for null.
    ISharedBM AddSBM(const ISharedBM& ASBM);
    // The first entry whose hash is AHash, or null.
    ISharedBM GetHashedBM(uint64_t AHash) const;
    // The entry at index, or null out of range.
    ISharedBM GetImage(int32_t index) const;
    int32_t Count() const { return int32_t(FImages.size()); }
    // The bytes of the entries' pixels.
    int64_t Bytes() const;
    const std::vector<ISharedBM>& Images() const { return FImages; }
    // Removes, last to first, every entry that nobody but the collection holds.
    void PurgeUnused();
    // Clears the name of every entry.
    void ResetNames();
    void Clear() { FImages.clear(); }

private:
    std::vector<ISharedBM> FImages;
};

// The process-wide collection.
TSharedImages& SharedImages();
