#pragma once
// The preview's PNG bytes, the same as QImage::save(..., "PNG") writes for a picture with alpha
// (8-bit RGBA, libpng's adaptive choice of filter per row, zlib's default level with the filtered
// strategy, IDAT chunks of 8 KiB), with the filters chosen here in one pass over each row.
#include <QByteArray>

class QImage;

// Empty when the picture is not one this writer makes the same bytes for (then QImage::save is
// used): only 32-bit pictures with alpha, without text, offset or colour space, at least 2 pixels
// wide and high and of more than 16 KiB of rows.
QByteArray PreviewPngBytes(const QImage& Picture);
