#pragma once
// Plain width x height byte arrays (grey blocks, enlarged rows, painted masks) and their
// conversions to and from 32-bit bitmaps (QImage, read as B, G, R, A bytes). Sizes are never
// negative; a failed allocation raises std::bad_alloc, which the tracer uses to try fewer rows.
#include "platform/DefaultInitAllocator.h"
#include <cstdint>
#include <functional>
#include <vector>

class QImage;

enum TConversionType { ctRed, ctGreen, ctBlue, ctAlpha, ctUniformRGB, ctWeightedRGB };

class TCustomMap {
public:
    virtual ~TCustomMap() = default;
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    std::function<void()> FOnResize;

    virtual void ResizeStorage(int32_t NewWidth, int32_t NewHeight) = 0;
    virtual void CopyToBitmap(QImage& Dest) const = 0;
    virtual void Delete() { SetSize(0, 0); }
    virtual bool Empty() const { return FWidth == 0 || FHeight == 0; }
    virtual void Resized()
    {
        if (FOnResize)
            FOnResize();
    }
    // Negative sizes become 0; true when the size changed.
    virtual bool SetSize(int32_t NewWidth, int32_t NewHeight);

protected:
    int32_t FWidth = 0;
    int32_t FHeight = 0;
};

class TByteMap : public TCustomMap {
public:
    TByteMap() = default;
    TByteMap(int32_t w, int32_t h) { SetSize(w, h); }

    // Reallocates to w x h bytes; the first bytes of the old array keep their place, new ones are 0.
    void ResizeStorage(int32_t NewWidth, int32_t NewHeight) override;
    // SetSize for a map whose bytes are all written before they are read: bytes past the old
    // array are left unset.
    bool SetSizeUnfilled(int32_t NewWidth, int32_t NewHeight);
    // Bytes this thread's maps have set to 0 on growing.
    static int64_t ZeroFilledBytes();
    // Opaque grey pixels (WriteTo with ctUniformRGB).
    void CopyToBitmap(QImage& Dest) const override;
    bool Empty() const override { return FBytes.empty(); }

    void Assign(const TByteMap& Source);
    // A bitmap source reads with ctWeightedRGB.
    void Assign(const QImage& Source) { ReadFrom(Source, ctWeightedRGB); }
    void Clear(uint8_t FillValue);
    // No bounds check.
    uint8_t* GetValPtr(int32_t X, int32_t Y) { return FBytes.data() + X + int64_t(Y) * FWidth; }
    const uint8_t* GetValPtr(int32_t X, int32_t Y) const { return FBytes.data() + X + int64_t(Y) * FWidth; }
    uint8_t* Row(int32_t Y) { return GetValPtr(0, Y); }
    const uint8_t* Row(int32_t Y) const { return GetValPtr(0, Y); }
    uint8_t Value(int32_t X, int32_t Y) const { return *GetValPtr(X, Y); }
    void SetValue(int32_t X, int32_t Y, uint8_t Value) { *GetValPtr(X, Y) = Value; }
    uint8_t* Bits() { return FBytes.data(); }
    const uint8_t* Bits() const { return FBytes.data(); }

    // Sizes the map to the bitmap; reads a channel, or (R + G + B) div 3 for the two RGB kinds.
    void ReadFrom(const QImage& Source, TConversionType Conversion);
    // The bitmap must have the map's size ("Bytemap write to BM must be same size!"); a channel
    // kind writes that byte only, the RGB kinds write opaque grey.
    void WriteTo(QImage& Dest, TConversionType Conversion) const;

private:
    std::vector<uint8_t, TDefaultInitAllocator<uint8_t>> FBytes;
};
