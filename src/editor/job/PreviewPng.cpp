#include "editor/job/PreviewPng.h"

#include <QColorSpace>
#include <QImage>
#include <QtEndian>
#include <cstdint>
#include <cstring>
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

uint32_t RowCost(const uint8_t* D, size_t N)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < N; ++i)
        sum += Cost(D[i]);
    return sum;
}

// The four filters of a row at once. Row and Prev have Bpp zero bytes before them (the pixels left
// of the first), so that the first pixel needs no case of its own: each filter then gives libpng's
// bytes there too.
void FilterAll(const uint8_t* Row, const uint8_t* Prev, size_t N, uint8_t* Sub, uint8_t* Up, uint8_t* Avg,
               uint8_t* Pae)
{
    for (size_t i = 0; i < N; ++i) {
        const int a = Row[i - Bpp], b = Prev[i], c = Prev[i - Bpp];
        const int p = b - c, q = a - c;
        const int pa = p < 0 ? -p : p, pb = q < 0 ? -q : q, pc = p + q < 0 ? -(p + q) : p + q;
        const int pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        Sub[i] = uint8_t(Row[i] - a);
        Up[i] = uint8_t(Row[i] - b);
        Avg[i] = uint8_t(Row[i] - ((a + b) >> 1));
        Pae[i] = uint8_t(Row[i] - pred);
    }
}

// The row filtered as libpng 1.6 chooses: the least sum of costs, the earlier filter on a tie
// (none, sub, up, average, Paeth). Out gets the filter byte and the row.
void FilterRow(const uint8_t* Row, const uint8_t* Prev, size_t N, uint8_t* Out, uint8_t* Scratch)
{
    uint8_t* tries[4] = {Scratch, Scratch + N, Scratch + 2 * N, Scratch + 3 * N};
    FilterAll(Row, Prev, N, tries[0], tries[1], tries[2], tries[3]);
    const uint8_t* best = Row;
    uint8_t type = 0;
    uint32_t least = RowCost(Row, N);
    for (uint8_t t = 0; t < 4; ++t)
        if (const uint32_t sum = RowCost(tries[t], N); sum < least) {
            least = sum;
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
    const QImage img = Picture.convertToFormat(QImage::Format_ARGB32);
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
        for (int x = 0; x < w; ++x) {
            row[size_t(x) * 4] = uint8_t(qRed(px[x]));
            row[size_t(x) * 4 + 1] = uint8_t(qGreen(px[x]));
            row[size_t(x) * 4 + 2] = uint8_t(qBlue(px[x]));
            row[size_t(x) * 4 + 3] = uint8_t(qAlpha(px[x]));
        }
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
