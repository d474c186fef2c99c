#include "editor/job/PreviewPng.h"

#include <QColorSpace>
#include <QImage>
#include <QtEndian>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <utility>
#include <vector>
#include <zlib.h>

namespace {

constexpr int Bpp = 4;           // bytes a pixel
constexpr int IdatBytes = 8192;  // libpng's output buffer: one IDAT chunk each time it fills

void PutChunk(QByteArray& Out, const char* Type, const uint8_t* Data, size_t Size)
{
    uint8_t head[8];
    qToBigEndian(uint32_t(Size), head);
    std::memcpy(head + 4, Type, 4);
    Out.append(reinterpret_cast<const char*>(head), 8);
    if (Size)
        Out.append(reinterpret_cast<const char*>(Data), qsizetype(Size));
    uLong crc = crc32(0, head + 4, 4);
    if (Size)
        crc = crc32(crc, Data, uInt(Size));
    uint8_t tail[4];
    qToBigEndian(uint32_t(crc), tail);
    Out.append(reinterpret_cast<const char*>(tail), 4);
}

// libpng's measure of a filtered byte: its distance from 0 as a signed byte.
inline uint32_t Cost(uint8_t v) { return v < 128 ? v : 256 - v; }

bool Opaque(const QRgb* Px, int W)
{
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000));
    __m128i all = alpha;
    int x = 0;
    for (; x + 4 <= W; x += 4)
        all = _mm_and_si128(all, _mm_loadu_si128(reinterpret_cast<const __m128i*>(Px + x)));
    bool opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(all, alpha), alpha)) == 0xFFFF;
    for (; x < W; ++x)
        opaque = opaque && qAlpha(Px[x]) == 255;
    return opaque;
}

// 0xAARRGGBB pixels as the bytes R, G, B, A.
inline uint32_t RgbaWord(uint32_t P) { return (P & 0xFF00FF00u) | ((P >> 16) & 0xFFu) | ((P & 0xFFu) << 16); }

void ToRgba(const QRgb* Px, int W, uint8_t* Out)
{
    const __m128i ag = _mm_set1_epi32(int(0xFF00FF00)), low = _mm_set1_epi32(0xFF);
    int x = 0;
    for (; x + 4 <= W; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Px + x));
        const __m128i rgba = _mm_or_si128(_mm_and_si128(p, ag),
                                          _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 16), low),
                                                       _mm_slli_epi32(_mm_and_si128(p, low), 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + size_t(x) * 4), rgba);
    }
    for (; x < W; ++x) {
        const uint32_t word = RgbaWord(Px[x]);
        std::memcpy(Out + size_t(x) * 4, &word, 4);
    }
}

// The four filters of bytes [From, N) of a row. Row and Prev have Bpp zero bytes before them (the
// pixels left of the first), so that the first pixel needs no case of its own: each filter then
// gives libpng's bytes there too.
void FilterAll(const uint8_t* Row, const uint8_t* Prev, size_t From, size_t N, uint8_t* Sub, uint8_t* Up,
               uint8_t* Avg, uint8_t* Pae)
{
    const uint8_t* const rowLeft = Row - Bpp; // the pixel left of each byte, past the row's start too
    const uint8_t* const prevLeft = Prev - Bpp;
    for (size_t i = From; i < N; ++i) {
        const int a = rowLeft[i], b = Prev[i], c = prevLeft[i];
        const int p = b - c, q = a - c;
        const int pa = p < 0 ? -p : p, pb = q < 0 ? -q : q, pc = p + q < 0 ? -(p + q) : p + q;
        const int pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        Sub[i] = uint8_t(Row[i] - a);
        Up[i] = uint8_t(Row[i] - b);
        Avg[i] = uint8_t(Row[i] - ((a + b) >> 1));
        Pae[i] = uint8_t(Row[i] - pred);
    }
}

// Paeth's predictor of 8 bytes widened to 16 bits.
inline __m128i PaethPredictor(__m128i A, __m128i B, __m128i C)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i p = _mm_sub_epi16(B, C), q = _mm_sub_epi16(A, C), pq = _mm_add_epi16(p, q);
    const __m128i pa = _mm_max_epi16(p, _mm_sub_epi16(zero, p));
    const __m128i pb = _mm_max_epi16(q, _mm_sub_epi16(zero, q));
    const __m128i pc = _mm_max_epi16(pq, _mm_sub_epi16(zero, pq));
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i cNotB = _mm_cmpgt_epi16(pb, pc);
    const __m128i bOrC = _mm_or_si128(_mm_andnot_si128(cNotB, B), _mm_and_si128(cNotB, C));
    return _mm_or_si128(_mm_andnot_si128(notA, A), _mm_and_si128(notA, bOrC));
}

// Each byte's cost (its distance from 0 as a signed byte) summed into the two halves.
inline __m128i AddCosts(__m128i Sums, __m128i V)
{
    const __m128i cost = _mm_min_epu8(V, _mm_sub_epi8(_mm_setzero_si128(), V));
    return _mm_add_epi64(Sums, _mm_sad_epu8(cost, _mm_setzero_si128()));
}

inline uint32_t Total(__m128i Sums)
{
    return uint32_t(_mm_cvtsi128_si32(Sums)) + uint32_t(_mm_cvtsi128_si32(_mm_unpackhi_epi64(Sums, Sums)));
}

// The row filtered as libpng 1.6 chooses: the least sum of costs, the earlier filter on a tie
// (none, sub, up, average, Paeth). Out gets the filter byte and the row. The filters and their
// costs go 16 bytes at a time, the bytes past the last 16 one by one.
void FilterRow(const uint8_t* Row, const uint8_t* Prev, size_t N, uint8_t* Out, uint8_t* Scratch)
{
    uint8_t* tries[4] = {Scratch, Scratch + N, Scratch + 2 * N, Scratch + 3 * N};
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    __m128i sums[5] = {zero, zero, zero, zero, zero};
    size_t i = 0;
    for (; i + 16 <= N; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row + i));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row + i - Bpp));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Prev + i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Prev + i - Bpp));
        const __m128i sub = _mm_sub_epi8(x, a), up = _mm_sub_epi8(x, b);
        // (a + b) >> 1: the rounded-up mean less the bit it rounded up by.
        const __m128i avg = _mm_sub_epi8(x, _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one)));
        const __m128i predLo = PaethPredictor(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                              _mm_unpacklo_epi8(c, zero));
        const __m128i predHi = PaethPredictor(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                              _mm_unpackhi_epi8(c, zero));
        const __m128i pae = _mm_sub_epi8(x, _mm_packus_epi16(predLo, predHi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(tries[0] + i), sub);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(tries[1] + i), up);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(tries[2] + i), avg);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(tries[3] + i), pae);
        sums[0] = AddCosts(sums[0], x);
        sums[1] = AddCosts(sums[1], sub);
        sums[2] = AddCosts(sums[2], up);
        sums[3] = AddCosts(sums[3], avg);
        sums[4] = AddCosts(sums[4], pae);
    }
    FilterAll(Row, Prev, i, N, tries[0], tries[1], tries[2], tries[3]);
    uint32_t costs[5];
    for (int t = 0; t < 5; ++t) {
        const uint8_t* d = t == 0 ? Row : tries[t - 1];
        uint32_t sum = Total(sums[t]);
        for (size_t k = i; k < N; ++k)
            sum += Cost(d[k]);
        costs[t] = sum;
    }
    const uint8_t* best = Row;
    uint8_t type = 0;
    uint32_t least = costs[0];
    for (uint8_t t = 0; t < 4; ++t)
        if (costs[t + 1] < least) {
            least = costs[t + 1];
            best = tries[t];
            type = uint8_t(t + 1);
        }
    Out[0] = type;
    std::memcpy(Out + 1, best, N);
}

} // namespace

QByteArray PreviewPngBytes(const QImage& Picture)
{
    if (Picture.isNull() || (Picture.format() != QImage::Format_ARGB32 && Picture.format() != QImage::Format_ARGB32_Premultiplied) ||
        !Picture.textKeys().isEmpty() || Picture.offset() != QPoint(0, 0) || Picture.colorSpace().isValid() ||
        Picture.dotsPerMeterX() <= 0 || Picture.dotsPerMeterY() <= 0)
        return {};
    // libpng leaves filters out for a picture one pixel wide or high, and narrows zlib's window for
    // 16 KiB of rows or less.
    if (Picture.width() < 2 || Picture.height() < 2 ||
        (int64_t(Picture.width()) * Bpp + 1) * Picture.height() <= 16384 ||
        int64_t(Picture.width()) * Picture.height() > (int64_t(1) << 26))
        return {};
    const QImage& img = Picture;
    const bool premultiplied = img.format() == QImage::Format_ARGB32_Premultiplied;
    const int w = img.width(), h = img.height();
    const size_t n = size_t(w) * Bpp;
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    uint8_t ihdr[13];
    qToBigEndian(uint32_t(w), ihdr);
    qToBigEndian(uint32_t(h), ihdr + 4);
    ihdr[8] = 8;  // bits
    ihdr[9] = 6;  // RGBA
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    PutChunk(out, "IHDR", ihdr, 13);
    uint8_t phys[9];
    qToBigEndian(uint32_t(img.dotsPerMeterX()), phys);
    qToBigEndian(uint32_t(img.dotsPerMeterY()), phys + 4);
    phys[8] = 1; // metres
    PutChunk(out, "pHYs", phys, 9);

    // Rows filtered into one buffer, deflated in one go: zlib's stream does not depend on how its
    // input is handed over without flushing.
    std::vector<uint8_t> filtered((n + 1) * size_t(h));
    // Two rows with Bpp zero bytes before each (the previous row starts as zeros), and the filters' tries.
    std::vector<uint8_t> rows(2 * (n + Bpp), 0), scratch(4 * n);
    uint8_t* row = rows.data() + Bpp;
    uint8_t* prev = rows.data() + n + 2 * Bpp;
    for (int y = 0; y < h; ++y) {
        const QRgb* px = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        // A premultiplied row with a pixel not opaque goes through Qt's own conversion.
        QImage unpremultiplied;
        if (premultiplied && !Opaque(px, w)) {
            unpremultiplied = QImage(reinterpret_cast<const uchar*>(px), w, 1, QImage::Format_ARGB32_Premultiplied)
                                  .convertToFormat(QImage::Format_ARGB32);
            px = reinterpret_cast<const QRgb*>(unpremultiplied.constScanLine(0));
        }
        ToRgba(px, w, row);
        FilterRow(row, prev, n, filtered.data() + size_t(y) * (n + 1), scratch.data());
        std::swap(row, prev);
    }
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_FILTERED) != Z_OK)
        return {};
    z.next_in = filtered.data();
    z.avail_in = uInt(filtered.size());
    uint8_t buf[IdatBytes];
    int rc;
    do {
        z.next_out = buf;
        z.avail_out = IdatBytes;
        rc = deflate(&z, Z_FINISH);
        if (rc == Z_STREAM_ERROR)
            break;
        if (IdatBytes - z.avail_out > 0)
            PutChunk(out, "IDAT", buf, IdatBytes - z.avail_out);
    } while (rc != Z_STREAM_END);
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        return {};
    PutChunk(out, "IEND", nullptr, 0);
    return out;
}
