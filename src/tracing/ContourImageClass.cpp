#include "tracing/ContourImageClass.h"

#include "tracing/ByteMap.h"
#include "tracing/WideRows.h"
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
QImage AsArgb32(const QImage& im)
{
    if (im.isNull() || im.format() == QImage::Format_ARGB32)
        return im;
    return im.convertToFormat(QImage::Format_ARGB32);
}

#if defined(CV_WIDE_ROWS)
// The pixels from 0 on, sixteen at a time: false at the first block with an alpha byte below 255,
// with x the count of pixels passed.
CV_WIDE_TARGET bool Opaque16(const uint8_t* p, int w, int& x)
{
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    for (x = 0; x + 16 <= w; x += 16) {
        const __m256i v = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * x)),
                                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * x + 32)));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(v, alpha), alpha)) != -1)
            return false;
    }
    return true;
}

// 255 - min(B, G, R) of thirty-two pixels at a time; the count done.
CV_WIDE_TARGET int32_t Darkness32(const uint8_t* s, uint8_t* d, int32_t cols)
{
    const __m256i low = _mm256_set1_epi32(0xFF), ones = _mm256_set1_epi8(char(0xFF));
#define CV_LEAST8(q)                                                                                            \
    _mm256_and_si256(_mm256_min_epu8(_mm256_min_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)),          \
                                                     _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)), 8)), \
                                     _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)), 16)),  \
                     low)
    int32_t x = 0;
    for (; x + 32 <= cols; x += 32, s += 128) {
        // The packs work in 128-bit halves: pixels 0-3, 8-11, 4-7, 12-15 ... put back in order below.
        const __m256i a = _mm256_packs_epi32(CV_LEAST8(s), CV_LEAST8(s + 32));
        const __m256i b = _mm256_packs_epi32(CV_LEAST8(s + 64), CV_LEAST8(s + 96));
        const __m256i r = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(a, b), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), _mm256_xor_si256(r, ones));
    }
#undef CV_LEAST8
    return x;
}
#endif

// Straight-alpha channel c over opaque white.
inline uint8_t OverWhite(uint8_t c, uint8_t a) { return uint8_t((int(c) * a + 255 * (255 - int(a)) + 127) / 255); }
} // namespace

TContourImage32::TContourImage32(const QImage& aBM32, bool IsOwned, int32_t aID)
    : TContourImage32(aBM32, IsOwned, aID, ImageHasAlpha(aBM32))
{
}

TContourImage32::TContourImage32(const QImage& aBM32, bool /*IsOwned*/, int32_t aID, bool aHasAlpha)
    : FBM(AsArgb32(aBM32))
{
    FID = aID;
    FWidth = FBM.width();
    FHeight = FBM.height();
    FHasAlpha = aHasAlpha;
}

bool TContourImage32::ImageHasAlpha(const QImage& src)
{
    if (src.isNull() || !src.hasAlphaChannel())
        return false;
    const QImage im = AsArgb32(src);
    const int w = im.width(), h = im.height();
    // Eight pixels at a time, then two: their alpha bytes (the high byte of each 32-bit pixel) all 255.
    constexpr uint64_t kAlpha = 0xFF000000FF000000ull;
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = im.constScanLine(y);
        int x = 0;
#if defined(CV_WIDE_ROWS)
        if (CvHasAvx2() && !Opaque16(p, w, x))
            return true;
#endif
        for (; x + 8 <= w; x += 8) {
            uint64_t v[4];
            std::memcpy(v, p + 4 * x, 32);
            if ((v[0] & v[1] & v[2] & v[3] & kAlpha) != kAlpha)
                return true;
        }
        for (; x + 2 <= w; x += 2) {
            uint64_t v;
            std::memcpy(&v, p + 4 * x, 8);
            if ((v & kAlpha) != kAlpha)
                return true;
        }
        for (; x < w; ++x)
            if (p[4 * x + 3] != 255)
                return true;
    }
    return false;
}

int32_t TContourImage32::LoadGrayData(TByteMap& Dst, int32_t y1, bool UseAlpha, IContourColorMatcher* aColMatcher)
{
    UseAlpha = UseAlpha && FHasAlpha;
    if (FBM.isNull() || y1 < 0)
        return 0;
    const int32_t cols = std::min(FBM.width(), Dst.Width());
    const int32_t yLast = int32_t(std::min<int64_t>(int64_t(y1) + Dst.Height() - 1, FBM.height() - 1));
    if (yLast < y1 || cols <= 0)
        return 0;
    for (int32_t y = y1; y <= yLast; ++y) {
        const uint8_t* s = FBM.constScanLine(y);
        uint8_t* d = Dst.Row(y - y1);
        // Every byte of a loaded row is written: columns past the bitmap are background.
        if (cols < Dst.Width())
            std::memset(d + cols, 0, size_t(Dst.Width() - cols));
        if (!UseAlpha && !FHasAlpha && !aColMatcher) {
            // Opaque pixels without picks: the darkness of the lightest channel.
            int32_t x = 0;
#if defined(__SSE2__)
            // Sixteen pixels at a time: the low byte of each 32-bit lane takes the least of itself
            // and the next two bytes (B, G, R), the lanes are packed to bytes and inverted.
            const __m128i low = _mm_set1_epi32(0xFF), ones = _mm_set1_epi8(char(0xFF));
            auto least = [&](const uint8_t* q) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
                const __m128i m = _mm_min_epu8(_mm_min_epu8(v, _mm_srli_epi32(v, 8)), _mm_srli_epi32(v, 16));
                return _mm_and_si128(m, low);
            };
#if defined(CV_WIDE_ROWS)
            if (CvHasAvx2()) {
                x = Darkness32(s, d, cols);
                s += 4 * x;
            }
#endif
            for (; x + 16 <= cols; x += 16, s += 64) {
                const __m128i a = _mm_packs_epi32(least(s), least(s + 16));
                const __m128i b = _mm_packs_epi32(least(s + 32), least(s + 48));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_xor_si128(_mm_packus_epi16(a, b), ones));
            }
#endif
            for (; x < cols; ++x, s += 4)
                d[x] = uint8_t(255 - std::min({s[0], s[1], s[2]}));
            continue;
        }
        for (int32_t x = 0; x < cols; ++x, s += 4) {
            const uint8_t b = s[0], g = s[1], r = s[2], a = s[3];
            uint8_t v;
            if (UseAlpha) {
                v = a;
                uint8_t mv;
                if (aColMatcher &&
                    aColMatcher->MatchColor((uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b, mv))
                    v = uint8_t(255 - mv);
            } else {
                uint8_t rr = r, gg = g, bb = b;
                if (FHasAlpha) {
                    rr = OverWhite(r, a);
                    gg = OverWhite(g, a);
                    bb = OverWhite(b, a);
                }
                uint8_t m = std::min({rr, gg, bb});
                uint8_t mv;
                if (aColMatcher &&
                    aColMatcher->MatchColor(0xFF000000u | (uint32_t(rr) << 16) | (uint32_t(gg) << 8) | bb, mv))
                    m = mv;
                v = uint8_t(255 - m);
            }
            d[x] = v;
        }
    }
    return yLast - y1 + 1;
}
