/*
 * Encodes a QImage as a QOI stream and decodes one back. Both directions go through the pixels row
 * by row and rely on the same state: the previous pixel, a table of 64 recent colours addressed by
 * HashIndex, and the current run. The encoder tries run, index, small difference, luma difference,
 * RGB and RGBA in that order, and the decoder rebuilds the state from the chunks. A change to the
 * hash, the starting values or the updates must therefore be made on both sides.
 */
#include "document/files/QoiCodec.h"
#include <cstring>

namespace {

// The first four are tags in the top two bits. OpRgb and OpRgba are whole bytes that occupy the
// run values 62 and 63, which is why a run stops at 62 pixels (stored as 61).
constexpr uint8_t OpIndex = 0x00, OpDiff = 0x40, OpLuma = 0x80, OpRun = 0xC0, OpRgb = 0xFE, OpRgba = 0xFF;
constexpr uint8_t Mask2 = 0xC0;
constexpr int HeaderSize = 14;
constexpr uint8_t EndMarker[8] = {0, 0, 0, 0, 0, 0, 0, 1};

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

// The running index starts as transparent black, unlike the previous pixel (opaque black): other
// encoders emit index 0 for a leading transparent pixel, and a decoder of theirs must read ours.
struct RgbaIndex {
    Rgba at[64];
    RgbaIndex()
    {
        for (Rgba& p : at)
            p.a = 0;
    }
    Rgba& operator[](int i) { return at[i]; }
};

// The sum is computed as int, so nothing wraps before the remainder: opaque black gives 2805 % 64
// = 53.
int HashIndex(const Rgba& p) { return (p.r * 3 + p.g * 5 + p.b * 7 + p.a * 11) % 64; }

void PutU32BE(QByteArray& out, uint32_t v)
{
    out.append(char(v >> 24));
    out.append(char(v >> 16));
    out.append(char(v >> 8));
    out.append(char(v));
}

uint32_t GetU32BE(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

} // namespace

QByteArray QoiEncode(const QImage& image)
{
    if (image.isNull())
        return {};
    // Brings any source format, premultiplied ones included, to straight alpha with one QRgb per
    // pixel, as the row cast below requires.
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width(), h = img.height();
    QByteArray out;
    out.reserve(HeaderSize + 8 + w * h);
    out.append("qoif", 4);
    PutU32BE(out, uint32_t(w));
    PutU32BE(out, uint32_t(h));
    // Four channels are declared even for an opaque picture; QoiDecode checks this byte and the
    // next but decodes the same way whatever they say.
    out.append(char(4));
    out.append(char(0));

    RgbaIndex index;
    Rgba prev;
    int run = 0;
    const int64_t total = int64_t(w) * h;
    int64_t n = 0;
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x, ++n) {
            const QRgb c = row[x];
            const Rgba px{uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c)), uint8_t(qAlpha(c))};
            if (px == prev) {
                // The index is left alone: a repeated colour is already in its slot. The exception
                // is a run of the initial opaque black, which the decoder stores and this side
                // just codes in full or as a difference later.
                ++run;
                // The last pixel also ends the run, since no later pixel would write it out. The
                // count is stored less one: 1 gives 0xC0 and 62 gives 0xFD.
                if (run == 62 || n == total - 1) {
                    out.append(char(OpRun | (run - 1)));
                    run = 0;
                }
                continue;
            }
            // The pending run covers earlier pixels, so it must go out before this pixel's chunk.
            if (run > 0) {
                out.append(char(OpRun | (run - 1)));
                run = 0;
            }
            const int hi = HashIndex(px);
            if (index[hi] == px) {
                out.append(char(OpIndex | hi));
            } else {
                index[hi] = px;
                // The difference and RGB chunks carry no alpha; the decoder keeps the previous
                // one, so a changed alpha needs OpRgba.
                if (px.a == prev.a) {
                    // Differences wrap modulo 256: going from 255 to 0 gives +1, and the decoder's
                    // uint8_t casts wrap the same way.
                    const int8_t vr = int8_t(px.r - prev.r), vg = int8_t(px.g - prev.g), vb = int8_t(px.b - prev.b);
                    const int8_t vgr = int8_t(vr - vg), vgb = int8_t(vb - vg);
                    if (vr > -3 && vr < 2 && vg > -3 && vg < 2 && vb > -3 && vb < 2) {
                        // Each difference of -2 to 1 is stored plus 2 in two bits: red +1, green
                        // 0, blue -1 gives 0x79.
                        out.append(char(OpDiff | (vr + 2) << 4 | (vg + 2) << 2 | (vb + 2)));
                    } else if (vgr > -9 && vgr < 8 && vg > -33 && vg < 32 && vgb > -9 && vgb < 8) {
                        // Red and blue are stored relative to green's change. Changes of 12, 10
                        // and 7 give vgr 2 and vgb -3, hence the bytes 0xAA and 0xA5.
                        out.append(char(OpLuma | (vg + 32)));
                        out.append(char((vgr + 8) << 4 | (vgb + 8)));
                    } else {
                        out.append(char(OpRgb));
                        out.append(char(px.r));
                        out.append(char(px.g));
                        out.append(char(px.b));
                    }
                } else {
                    out.append(char(OpRgba));
                    out.append(char(px.r));
                    out.append(char(px.g));
                    out.append(char(px.b));
                    out.append(char(px.a));
                }
            }
            prev = px;
        }
    }
    out.append(reinterpret_cast<const char*>(EndMarker), 8);
    return out;
}

int64_t QoiDeclaredPixels(const QByteArray& data)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(data.constData());
    if (data.size() < HeaderSize || std::memcmp(p, "qoif", 4) != 0)
        return -1;
    const uint32_t w = GetU32BE(p + 4), h = GetU32BE(p + 8);
    // Sides below 2^31 keep the product within int64_t. A zero side gives 0, not -1.
    if (w > 0x7FFFFFFF || h > 0x7FFFFFFF)
        return -1;
    return int64_t(w) * int64_t(h);
}

QImage QoiDecode(const QByteArray& data)
{
    const int64_t size = data.size();
    const uint8_t* p = reinterpret_cast<const uint8_t*>(data.constData());
    if (size < HeaderSize + 8 || std::memcmp(p, "qoif", 4) != 0)
        return {};
    const uint32_t w = GetU32BE(p + 4), h = GetU32BE(p + 8);
    const uint8_t channels = p[12], colorspace = p[13];
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF || (channels != 3 && channels != 4) || colorspace > 1)
        return {};
    const int64_t total = int64_t(w) * int64_t(h); // sides below 2^31: no overflow
    // One run byte covers at most 62 pixels: a count the bytes cannot reach is refused before the
    // picture is allocated.
    const int64_t chunkBytes = size - HeaderSize - 8;
    // Ten chunk bytes allow at most 620 pixels, and a stream without chunk bytes allows none.
    if (total > QoiMaxPixels || total > chunkBytes * 62)
        return {};
    QImage img(int(w), int(h), QImage::Format_ARGB32);
    if (img.isNull())
        return {};

    RgbaIndex index;
    Rgba px;
    int64_t pos = HeaderSize;
    // Chunks must end before the last 8 bytes, so the end marker is not read as pixel data.
    const int64_t chunksEnd = size - 8;
    int run = 0;
    for (uint32_t y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(int(y)));
        for (uint32_t x = 0; x < w; ++x) {
            if (run > 0) {
                --run;
            } else {
                if (pos >= chunksEnd)
                    return {};
                const uint8_t b1 = p[pos++];
                // The two whole-byte tags must be tested before the masked ones, because their top
                // bits equal OpRun.
                if (b1 == OpRgb) {
                    if (pos + 3 > chunksEnd)
                        return {};
                    px.r = p[pos];
                    px.g = p[pos + 1];
                    px.b = p[pos + 2];
                    pos += 3;
                } else if (b1 == OpRgba) {
                    if (pos + 4 > chunksEnd)
                        return {};
                    px.r = p[pos];
                    px.g = p[pos + 1];
                    px.b = p[pos + 2];
                    px.a = p[pos + 3];
                    pos += 4;
                } else if ((b1 & Mask2) == OpIndex) {
                    // The tag bits are zero here, so b1 is itself the slot, 0 to 63.
                    px = index[b1];
                } else if ((b1 & Mask2) == OpDiff) {
                    px.r = uint8_t(px.r + ((b1 >> 4) & 3) - 2);
                    px.g = uint8_t(px.g + ((b1 >> 2) & 3) - 2);
                    px.b = uint8_t(px.b + (b1 & 3) - 2);
                } else if ((b1 & Mask2) == OpLuma) {
                    if (pos + 1 > chunksEnd)
                        return {};
                    const uint8_t b2 = p[pos++];
                    const int vg = (b1 & 0x3F) - 32;
                    // Undoes the encoder's luma step: 0xAA gives vg 10, and 0xA5 gives red 10 - 8
                    // + 10 = 12 and blue 10 - 8 + 5 = 7.
                    px.r = uint8_t(px.r + vg - 8 + ((b2 >> 4) & 0x0F));
                    px.g = uint8_t(px.g + vg);
                    px.b = uint8_t(px.b + vg - 8 + (b2 & 0x0F));
                } else {
                    // The stored count excludes the current pixel: 0xC4 paints this one and four
                    // more.
                    run = b1 & 0x3F;
                }
                index[HashIndex(px)] = px;
            }
            row[x] = qRgba(px.r, px.g, px.b, px.a);
        }
    }
    // The marker is looked for at the end of the data, not at pos; without it the finished picture
    // is discarded.
    if (std::memcmp(p + size - 8, EndMarker, 8) != 0)
        return {};
    return img;
}
