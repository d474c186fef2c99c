/*
 * Stores byte maps and converts them to and from 32-bit images. Sizing runs in a fixed order: the
 * storage is resized first, then the width and height are recorded, then Resized() notifies the
 * owner, so an allocation that throws leaves the old dimensions in place. Reading sizes the map to
 * the image, while writing demands that the sizes already match. Both reach pixels as four bytes
 * in B, G, R, A order, converting other formats first.
 */
#include "tracing/ByteMap.h"

#include "platform/Exceptions.h"
#include <QImage>
#include <algorithm>
#include <cstring>

bool TCustomMap::SetSize(int32_t NewWidth, int32_t NewHeight)
{
    NewWidth = std::max(NewWidth, 0);
    NewHeight = std::max(NewHeight, 0);
    if (NewWidth == FWidth && NewHeight == FHeight)
        return false;
    ResizeStorage(NewWidth, NewHeight);
    FWidth = NewWidth;
    FHeight = NewHeight;
    Resized();
    return true;
}

namespace {
int64_t& ZeroFilledHere()
{
    // One counter per thread, so it needs no locking and shows only growth done on the calling
    // thread.
    thread_local int64_t bytes = 0;
    return bytes;
}
} // namespace

int64_t TByteMap::ZeroFilledBytes() { return ZeroFilledHere(); }

void TByteMap::ResizeStorage(int32_t NewWidth, int32_t NewHeight)
{
    const size_t n = size_t(NewWidth) * size_t(NewHeight);
    if (n > FBytes.size())
        ZeroFilledHere() += int64_t(n - FBytes.size());
    // Bytes keep their linear index, not their x and y: going from 4 x 2 to 2 x 4, the byte at (0,
    // 1) has index 4 and becomes (0, 2).
    FBytes.resize(n, 0);
    // Resizing to 0 alone would keep the vector's capacity.
    if (FBytes.empty())
        FBytes.shrink_to_fit();
}

bool TByteMap::SetSizeUnfilled(int32_t NewWidth, int32_t NewHeight)
{
    NewWidth = std::max(NewWidth, 0);
    NewHeight = std::max(NewHeight, 0);
    if (NewWidth == FWidth && NewHeight == FHeight)
        return false;
    FBytes.resize(size_t(NewWidth) * size_t(NewHeight));
    if (FBytes.empty())
        FBytes.shrink_to_fit();
    FWidth = NewWidth;
    FHeight = NewHeight;
    Resized();
    return true;
}

void TByteMap::CopyToBitmap(QImage& Dest) const { WriteTo(Dest, ctUniformRGB); }

void TByteMap::Assign(const TByteMap& Source)
{
    if (&Source == this)
        return;
    // The resize callback fires here, before the source's bytes are copied.
    SetSize(Source.Width(), Source.Height());
    FBytes = Source.FBytes;
}

void TByteMap::Clear(uint8_t FillValue) { std::fill(FBytes.begin(), FBytes.end(), FillValue); }

namespace {
// Byte offset of a channel inside a B, G, R, A pixel.
int ChannelOffset(TConversionType c)
{
    switch (c) {
    case ctRed: return 2;
    case ctGreen: return 1;
    case ctBlue: return 0;
    case ctAlpha: return 3;
    // -1 marks the RGB kinds, which use all three colour bytes.
    default: return -1;
    }
}

bool IsArgb32(const QImage& im)
{
    return im.format() == QImage::Format_ARGB32 || im.format() == QImage::Format_RGB32 ||
           im.format() == QImage::Format_ARGB32_Premultiplied;
}
} // namespace

void TByteMap::ReadFrom(const QImage& Source, TConversionType Conversion)
{
    SetSize(Source.width(), Source.height());
    if (Source.isNull() || Source.width() != FWidth || Source.height() != FHeight)
        return;
    const QImage im = IsArgb32(Source) ? Source : Source.convertToFormat(QImage::Format_ARGB32);
    const int off = ChannelOffset(Conversion);
    for (int32_t y = 0; y < FHeight; ++y) {
        const uint8_t* s = im.constScanLine(y);
        uint8_t* d = Row(y);
        // The sum is taken as int, so it cannot wrap: 10, 20 and 40 give 70 / 3 = 23.
        for (int32_t x = 0; x < FWidth; ++x, s += 4)
            d[x] = off >= 0 ? s[off] : uint8_t((int(s[0]) + s[1] + s[2]) / 3);
    }
}

void TByteMap::WriteTo(QImage& Dest, TConversionType Conversion) const
{
    if (Dest.width() != FWidth || Dest.height() != FHeight)
        throw Exception(QStringLiteral("Bytemap write to BM must be same size!"));
    if (Empty() || Dest.isNull())
        return;
    // This replaces the caller's image with a 32-bit one, keeping the channels a single-channel
    // write leaves alone.
    if (!IsArgb32(Dest))
        Dest = Dest.convertToFormat(QImage::Format_ARGB32);
    const int off = ChannelOffset(Conversion);
    for (int32_t y = 0; y < FHeight; ++y) {
        uint8_t* d = Dest.scanLine(y);
        const uint8_t* s = Row(y);
        for (int32_t x = 0; x < FWidth; ++x, d += 4) {
            if (off >= 0) {
                d[off] = s[x];
            } else {
                d[0] = d[1] = d[2] = s[x];
                d[3] = 255;
            }
        }
    }
}
