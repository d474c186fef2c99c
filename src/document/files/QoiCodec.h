#pragma once
// The Quite OK Image format, as the design-document body stores pictures: 14-byte header ("qoif",
// width, height big-endian, channels, colour space), the chunk stream, the 8-byte end marker.
// Pixels are straight (not premultiplied) RGBA. The decoder distrusts its input: the signature is
// checked first, the pixel count is capped and must be reachable with the bytes present.
#include <QByteArray>
#include <QImage>
#include <cstdint>

// Largest picture the decoder accepts (a 10000 x 10000 picture is 400 MB of pixels already).
inline constexpr int64_t QoiMaxPixels = 64'000'000;

// An empty array for a null image.
QByteArray QoiEncode(const QImage& image);
// The pixel count a QOI header declares (width times height), or -1 without a valid header. Nothing
// is decoded.
int64_t QoiDeclaredPixels(const QByteArray& data);
// A Format_ARGB32 image, or a null image when the data is not a complete, valid QOI picture.
QImage QoiDecode(const QByteArray& data);
