// TResampleMap of RasterGrayTracer: B-spline enlargement, thresholding and cross erosion of rows.
#include "tracing/RasterGrayTracer.h"
#include "tracing/WideRows.h"

#include "platform/Exceptions.h"
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr const char* kUnit = "RasterGrayTracer";

struct TWeights {
    int32_t w0, w1, w2, w3;
};
// Uniform cubic B-spline weights (16-bit fixed point, each set sums to 65536) at t = k / scale.
const TWeights* WeightsFor(int32_t scale)
{
    static const TWeights s2[] = {{10922, 43691, 10923, 0}, {1365, 31403, 31403, 1365}};
    static const TWeights s3[] = {{10922, 43691, 10923, 0}, {3236, 37623, 24273, 404}, {404, 24273, 37623, 3236}};
    static const TWeights s4[] = {
        {10922, 43691, 10923, 0}, {4608, 40107, 20651, 170}, {1365, 31403, 31403, 1365}, {170, 20651, 40107, 4608}};
    switch (scale) {
    case 2: return s2;
    case 3: return s3;
    default: return s4;
    }
}

inline uint8_t Blend(const TWeights& w, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return uint8_t((uint32_t(w.w0) * a + uint32_t(w.w1) * b + uint32_t(w.w2) * c + uint32_t(w.w3) * d) >> 16);
}

// Rows are walked eight bytes at a time where they are uniform: every weight set sums to 65536,
// so a window of equal values v blends to v exactly.
constexpr uint64_t kOnes = 0x0101010101010101ull;

inline uint64_t Load8(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline void Store8(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

#if defined(__SSE2__)
inline __m128i Widen8(const uint8_t* p)
{
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

// Blend of eight columns at once (16-bit lanes in and out), exactly as Blend: the 32-bit products
// are put together from their low and high halves.
inline __m128i Blend8(const TWeights& w, __m128i a, __m128i b, __m128i c, __m128i d)
{
    __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
    auto add = [&](__m128i x, int32_t weight) {
        const __m128i m = _mm_set1_epi16(int16_t(uint16_t(weight)));
        const __m128i pl = _mm_mullo_epi16(x, m), ph = _mm_mulhi_epu16(x, m);
        lo = _mm_add_epi32(lo, _mm_unpacklo_epi16(pl, ph));
        hi = _mm_add_epi32(hi, _mm_unpackhi_epi16(pl, ph));
    };
    add(a, w.w0);
    add(b, w.w1);
    add(c, w.w2);
    add(d, w.w3);
    return _mm_packs_epi32(_mm_srli_epi32(lo, 16), _mm_srli_epi32(hi, 16));
}
#endif

#if defined(CV_WIDE_ROWS)
#define CV_AT32(p) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))

// Copies blocks of thirty-two columns equal in all four rows to the scale rows, from x on; the first
// column of a block that is not (or the last block start) is returned.
CV_WIDE_TARGET int32_t CopyUniform32(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d,
                                      uint8_t* const* rows, int32_t scale, int32_t x, int32_t width)
{
    for (; x + 32 <= width; x += 32) {
        const __m256i qa = CV_AT32(a + x);
        const __m256i diff = _mm256_or_si256(_mm256_xor_si256(qa, CV_AT32(b + x)),
                                             _mm256_or_si256(_mm256_xor_si256(qa, CV_AT32(c + x)), _mm256_xor_si256(qa, CV_AT32(d + x))));
        if (!_mm256_testz_si256(diff, diff))
            return x;
        for (int32_t k = 0; k < scale; ++k)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows[k] + x), qa);
    }
    return x;
}

// Sixteen columns from x blended into each scale row, as Blend8 does eight (the 32-bit products
// from their low and high halves; the unpacks and packs stay within 128-bit halves, so the columns
// come out in order).
CV_WIDE_TARGET void Blend16(const TWeights* W, const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d,
                            uint8_t* const* rows, int32_t scale, int32_t x)
{
    const __m256i in[4] = {_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x))),
                           _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x))),
                           _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x))),
                           _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x)))};
    for (int32_t k = 0; k < scale; ++k) {
        const int32_t w[4] = {W[k].w0, W[k].w1, W[k].w2, W[k].w3};
        __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
        for (int j = 0; j < 4; ++j) {
            const __m256i m = _mm256_set1_epi16(int16_t(uint16_t(w[j])));
            const __m256i pl = _mm256_mullo_epi16(in[j], m), ph = _mm256_mulhi_epu16(in[j], m);
            lo = _mm256_add_epi32(lo, _mm256_unpacklo_epi16(pl, ph));
            hi = _mm256_add_epi32(hi, _mm256_unpackhi_epi16(pl, ph));
        }
        const __m256i r = _mm256_packs_epi32(_mm256_srli_epi32(lo, 16), _mm256_srli_epi32(hi, 16));
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(r, r), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[k] + x), _mm256_castsi256_si128(bytes));
    }
}

// The first index from j on (j + 32 at most end, stepping by 32) where a block of thirty-two
// is not all v.
CV_WIDE_TARGET int32_t SkipUniform32(const uint8_t* P, int32_t j, int32_t end, uint8_t v)
{
    const __m256i vv = _mm256_set1_epi8(char(v));
    while (j + 32 <= end && _mm256_movemask_epi8(_mm256_cmpeq_epi8(CV_AT32(P + j), vv)) == -1)
        j += 32;
    return j;
}

// dst[i] = s[i] > tol (0 <= tol <= 255) for i below n rounded down to 32; the count done.
CV_WIDE_TARGET int32_t Threshold32(const uint8_t* s, uint8_t* dst, int32_t n, int32_t tol)
{
    const __m256i flip = _mm256_set1_epi8(char(0x80)), t = _mm256_set1_epi8(char(tol ^ 0x80)), one = _mm256_set1_epi8(1);
    int32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_xor_si256(CV_AT32(s + i), flip);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_and_si256(_mm256_cmpgt_epi8(v, t), one));
    }
    return i;
}

// The erosion's and of five neighbours for i below n rounded down to 32; the count done.
CV_WIDE_TARGET int32_t Erode32(const uint8_t* A, const uint8_t* B, const uint8_t* C, uint8_t* dst, int32_t n)
{
    int32_t i = 0;
    for (; i + 32 <= n; i += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                            _mm256_and_si256(_mm256_and_si256(_mm256_and_si256(CV_AT32(B + i), CV_AT32(A + i)),
                                                              _mm256_and_si256(CV_AT32(C + i), CV_AT32(B + i - 1))),
                                             CV_AT32(B + i + 1)));
    return i;
}
#undef CV_AT32
#endif
} // namespace

TResampleMap::TResampleMap(int32_t aPureWidth, int32_t aScale)
    : FPureWidth(std::max(aPureWidth, 0)), FScale(std::clamp(aScale, 1, 4))
{
    if (FPureWidth == 0)
        return;
    FScaleWidth = FPureWidth * FScale + 4;
    FPureBuff.assign(size_t(FPureWidth) + 3, 0);
    FGrayBuff.SetSize(FScaleWidth, 4);
    FGrayBuff.Clear(0);
    for (int i = 0; i < 4; ++i) {
        FGrayScans[i] = FGrayBuff.Row(i);
        FZeroHead[i] = FZeroTail[i] = FPureWidth;
    }
    FScanBuff.SetSize(FScaleWidth, FScale);
    FScanBuff.Clear(0);
    for (auto& r : FSBA)
        r.assign(size_t(FScaleWidth) + 2, 0);
}

void TResampleMap::LoadPureBuffGray(const uint8_t* row)
{
    if (!row || FPureWidth == 0)
        return;
    std::memcpy(FPureBuff.data() + 1, row, size_t(FPureWidth));
}

void TResampleMap::AddNextGrayScanRow()
{
    if (FPureWidth == 0)
        return;
    uint8_t* oldest = FGrayScans[0];
    // Pixels [oldHead, oldEnd) of the row written over may hold other values than 0.
    const int32_t oldHead = FZeroHead[0], oldEnd = FPureWidth - FZeroTail[0];
    for (int i = 0; i < 3; ++i) {
        FGrayScans[i] = FGrayScans[i + 1];
        FZeroHead[i] = FZeroHead[i + 1];
        FZeroTail[i] = FZeroTail[i + 1];
    }
    FGrayScans[3] = oldest;
    FZeroHead[3] = FZeroTail[3] = 0;
    uint8_t* out = oldest;
    const uint8_t* P = FPureBuff.data() + 1; // P[-1] is the leading zero
    if (FScale == 1) {
        // Source pixel j goes to column j + 1, as at the larger scales.
        std::memcpy(out + 1, P, size_t(FPureWidth));
        return;
    }
    const TWeights* W = WeightsFor(FScale);
    const int32_t last = FPureWidth + 1; // P[-1 .. last] exist: the zero before and two after
    for (int32_t i = 0; i < FPureWidth;) {
        const uint8_t v = P[i - 1];
        if (P[i] == v && P[i + 1] == v && P[i + 2] == v) {
            // P[i - 1 .. j - 1] all v: pixels i .. j - 3 have uniform windows.
            int32_t j = i + 3;
#if defined(CV_WIDE_ROWS)
            // Short stretches (mostly in text) stay on the narrow road: the first eight decide.
            if (j + 32 <= last + 1 && Load8(P + j) == kOnes * v && CvHasAvx2())
                j = SkipUniform32(P, j, last + 1, v);
#endif
            while (j + 8 <= last + 1 && Load8(P + j) == kOnes * v)
                j += 8;
            while (j <= last && P[j] == v)
                ++j;
            const int32_t end = std::min(j - 2, FPureWidth);
            int32_t from = i, to = end;
            if (v == 0) {
                // Zeros at the ends stay where the row written over holds them already.
                if (i == 0)
                    FZeroHead[3] = end;
                if (end == FPureWidth)
                    FZeroTail[3] = FPureWidth - i;
                from = std::max(from, oldHead);
                to = std::min(to, oldEnd);
                if (from >= to && i == 0 && end == FPureWidth)
                    ++FUniformRowsKept;
            }
            if (from < to)
                std::memset(out + 1 + from * FScale, v, size_t(to - from) * size_t(FScale));
            i = end;
            continue;
        }
        uint8_t* o = out + 1 + i * FScale;
#if defined(__SSE2__)
        if (FScale == 2 && i + 8 <= FPureWidth) {
            // Eight pixels to sixteen columns (P[i + 9] is at most the second zero after the row).
            const __m128i a = Widen8(P + i - 1), b = Widen8(P + i), c = Widen8(P + i + 1), d = Widen8(P + i + 2);
            const __m128i r0 = Blend8(W[0], a, b, c, d), r1 = Blend8(W[1], a, b, c, d);
            const __m128i k0 = _mm_packus_epi16(r0, r0), k1 = _mm_packus_epi16(r1, r1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(k0, k1));
            i += 8;
            continue;
        }
#endif
        FScalarBlends += FScale;
        for (int32_t k = 0; k < FScale; ++k)
            o[k] = Blend(W[k], P[i - 1], P[i], P[i + 1], P[i + 2]);
        ++i;
    }
}

void TResampleMap::RebuildScanBuff()
{
    if (FPureWidth == 0)
        return;
    if (FScale == 1) {
        std::memcpy(FScanBuff.Row(0), FGrayScans[1], size_t(FScaleWidth));
        return;
    }
    const TWeights* W = WeightsFor(FScale);
    const uint8_t *a = FGrayScans[0], *b = FGrayScans[1], *c = FGrayScans[2], *d = FGrayScans[3];
    uint8_t* rows[4] = {};
    for (int32_t k = 0; k < FScale; ++k)
        rows[k] = FScanBuff.Row(k);
    // Eight columns from x: a window of four equal rows is copied (it blends to itself exactly).
    auto eight = [&](int32_t x) {
        const uint64_t wa = Load8(a + x);
        if (wa == Load8(b + x) && wa == Load8(c + x) && wa == Load8(d + x)) {
            for (int32_t k = 0; k < FScale; ++k)
                Store8(rows[k] + x, wa);
            return;
        }
#if defined(__SSE2__)
        const __m128i va = Widen8(a + x), vb = Widen8(b + x), vc = Widen8(c + x), vd = Widen8(d + x);
        for (int32_t k = 0; k < FScale; ++k) {
            const __m128i r = Blend8(W[k], va, vb, vc, vd);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[k] + x), _mm_packus_epi16(r, r));
        }
#else
        FScalarBlends += 8 * FScale;
        for (int32_t k = 0; k < FScale; ++k)
            for (int32_t i = x; i < x + 8; ++i)
                rows[k][i] = Blend(W[k], a[i], b[i], c[i], d[i]);
#endif
    };
    int32_t x = 0;
#if defined(__SSE2__)
    // Sixteen equal columns in all four rows at once; otherwise two windows of eight.
    for (; x + 16 <= FScaleWidth; x += 16) {
#if defined(CV_WIDE_ROWS)
        if (x + 32 <= FScaleWidth && CvHasAvx2()) {
            x = CopyUniform32(a, b, c, d, rows, FScale, x, FScaleWidth);
            if (x + 16 > FScaleWidth)
                break;
        }
#endif
        const __m128i qa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i eq = _mm_and_si128(
            _mm_cmpeq_epi8(qa, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x))),
            _mm_and_si128(_mm_cmpeq_epi8(qa, _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x))),
                          _mm_cmpeq_epi8(qa, _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x)))));
        if (_mm_movemask_epi8(eq) == 0xFFFF) {
            for (int32_t k = 0; k < FScale; ++k)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[k] + x), qa);
            continue;
        }
#if defined(CV_WIDE_ROWS)
        if (CvHasAvx2()) {
            Blend16(W, a, b, c, d, rows, FScale, x);
            continue;
        }
#endif
        eight(x);
        eight(x + 8);
    }
#endif
    for (; x + 8 <= FScaleWidth; x += 8)
        eight(x);
    FScalarBlends += int64_t(FScaleWidth - x) * FScale;
    for (int32_t k = 0; k < FScale; ++k)
        for (int32_t i = x; i < FScaleWidth; ++i)
            rows[k][i] = Blend(W[k], a[i], b[i], c[i], d[i]);
}

void TResampleMap::CheckRow(int32_t yindex) const { CV_ASSERT(yindex >= 0 && yindex < FScanBuff.Height(), kUnit); }

void TResampleMap::LoadExternalScanBuff(int32_t yindex, uint8_t* dst, int32_t dstLen) const
{
    LoadExternalScanBuffXpad(yindex, 0, dst, dstLen);
}

void TResampleMap::LoadExternalScanBuffXpad(int32_t yindex, int32_t xoffset, uint8_t* dst, int32_t dstLen) const
{
    RawLoadExternalScanBuffXpad(yindex, xoffset, nullptr, dst, dstLen);
}

void TResampleMap::RawLoadExternalScanBuff(int32_t yindex, const uint8_t* maskrow, uint8_t* dst, int32_t dstLen) const
{
    RawLoadExternalScanBuffXpad(yindex, 0, maskrow, dst, dstLen);
}

void TResampleMap::RawLoadExternalScanBuffXpad(int32_t yindex, int32_t xoffset, const uint8_t* maskrow, uint8_t* dst,
                                               int32_t dstLen) const
{
    CheckRow(yindex);
    if (!dst || xoffset < 0)
        return;
    const uint8_t* s = FScanBuff.Row(yindex);
    const int32_t n = std::min(FScaleWidth, dstLen - xoffset);
    const int32_t tol = FColTol;
    if (!maskrow) {
        // Unmasked: strictly above the tolerance.
        int32_t i = 0;
#if defined(__SSE2__)
        if (tol >= 0 && tol <= 255) {
            // Unsigned bytes compared as signed ones with the top bit flipped.
#if defined(CV_WIDE_ROWS)
            if (CvHasAvx2())
                i = Threshold32(s, dst + xoffset, n, tol);
#endif
            const __m128i flip = _mm_set1_epi8(char(0x80)), t = _mm_set1_epi8(char(tol ^ 0x80)), one = _mm_set1_epi8(1);
            for (; i + 16 <= n; i += 16) {
                const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), flip);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + xoffset + i),
                                 _mm_and_si128(_mm_cmpgt_epi8(v, t), one));
            }
        }
#endif
        for (; i + 8 <= n; i += 8) {
            const uint64_t w = Load8(s + i);
            if (w == kOnes * (w & 0xFF)) {
                Store8(dst + xoffset + i, int32_t(w & 0xFF) > tol ? kOnes : 0);
                continue;
            }
            for (int32_t k = i; k < i + 8; ++k)
                dst[xoffset + k] = s[k] > tol ? 1 : 0;
        }
        for (; i < n; ++i)
            dst[xoffset + i] = s[i] > tol ? 1 : 0;
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t m = maskrow[i];
        uint8_t v;
        if (m == 0)
            v = s[i] >= tol ? 1 : 0;
        else if (m == 254)
            v = 0;
        else if (m == 255)
            v = 1;
        else
            v = s[i] >= m ? 1 : 0;
        dst[xoffset + i] = v;
    }
}

void TResampleMap::CycleSBA()
{
    const int32_t oldest = FSBAIndex[0];
    FSBAIndex[0] = FSBAIndex[1];
    FSBAIndex[1] = FSBAIndex[2];
    FSBAIndex[2] = oldest;
}

void TResampleMap::WriteSBAtoScanBuf(uint8_t* dst, int32_t dstLen) const
{
    const uint8_t* A = FSBA[FSBAIndex[0]].data() + 1;
    const uint8_t* B = FSBA[FSBAIndex[1]].data() + 1;
    const uint8_t* C = FSBA[FSBAIndex[2]].data() + 1;
    const int32_t n = std::min(FScaleWidth, dstLen);
    // The rows hold 0 and 1 only, so the test is a bitwise and, sixteen (SSE2) or eight columns at a time.
    int32_t i = 0;
#if defined(__SSE2__)
#if defined(CV_WIDE_ROWS)
    if (CvHasAvx2())
        i = Erode32(A, B, C, dst, n);
#endif
    auto at = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    for (; i + 16 <= n; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_and_si128(_mm_and_si128(_mm_and_si128(at(B + i), at(A + i)), _mm_and_si128(at(C + i), at(B + i - 1))),
                                       at(B + i + 1)));
#endif
    for (; i + 8 <= n; i += 8)
        Store8(dst + i, Load8(B + i) & Load8(A + i) & Load8(C + i) & Load8(B + i - 1) & Load8(B + i + 1));
    for (; i < n; ++i)
        dst[i] = (B[i] && A[i] && C[i] && B[i - 1] && B[i + 1]) ? 1 : 0;
}

void TResampleMap::LoadExternalScanBuffSBA(int32_t yindex, uint8_t* dst, int32_t dstLen)
{
    RawLoadExternalScanBuffSBA(yindex, nullptr, dst, dstLen);
}

void TResampleMap::RawLoadExternalScanBuffSBA(int32_t yindex, const uint8_t* maskrow, uint8_t* dst, int32_t dstLen)
{
    CheckRow(yindex);
    if (!dst)
        return;
    CycleSBA();
    RawLoadExternalScanBuffXpad(yindex, 1, maskrow, FSBA[FSBAIndex[2]].data(), FScaleWidth + 2);
    WriteSBAtoScanBuf(dst, dstLen);
}
