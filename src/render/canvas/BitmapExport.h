#pragma once
// Saving a bitmap in the format its file name's extension names, with a resolution stored in the
// file.
#include <QString>
#include <cstdint>

class QImage;

// Format by the lower-case extension: .jpg/.jpeg JPEG, .png PNG, .bmp BMP, .tif/.tiff TIFF, .gif
// GIF, .wmp HD Photo, anything else PNG. The resolution is stored in both directions; the quality
// (0..100) reaches the JPEG encoder. The file is written beside the target and renamed into place,
// so false (no encoder for the format, a failed write or commit, no extension, no bitmap) never
// leaves a partial file nor touches an existing one. A failed write, flush or commit puts the
// system's reason in words (WriteFailureReason) into *AReason when given.
bool SaveBitmapWithDPI(const QImage* ABitmap, const QString& AFileName, int32_t ADPI, int32_t AQuality,
                       QString* AReason = nullptr);

// The Qt image format used for a file name's extension ("png" for unknown ones); empty without an
// extension.
QByteArray BitmapExportFormat(const QString& AFileName);
