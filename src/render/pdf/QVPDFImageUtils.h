#pragma once
// Bitmaps as PDF image XObjects: RGB colour data with an optional grey soft mask, both predicted
// (TIFF predictor 2) and Flate-compressed.
#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <memory>

class TMemoryStream;
class TPdfEngineQV;

class TPdfImagePacker {
public:
    explicit TPdfImagePacker(const QImage* AImage);

    bool HasAlpha() const { return FHasAlpha; }
    bool Mapped() const { return !FPixels.isNull(); }
    // Alpha bytes, rows from the top, each the difference (mod 256) from the previous pixel's in
    // its row when DoPredict; null when the bitmap cannot be read.
    std::unique_ptr<TMemoryStream> ExtractMaskData(bool DoPredict) const;
    // Un-premultiplied R, G, B bytes, predicted the same way per channel.
    std::unique_ptr<TMemoryStream> ExtractRGBDataUnMult(bool DoPredict) const;
    // Writes the mask object (when the picture has transparency, with a new number) and the image
    // object ObjID (a new number when 0).
    void WriteImageXRef(int32_t ObjID, const QByteArray& ANameID, TPdfEngineQV* Eng) const;

private:
    const QImage* FSrcImg = nullptr;
    QImage FPixels; // premultiplied ARGB copy
    bool FHasAlpha = false;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
};

// False (nothing written) unless ObjID > 0, the name is not empty and bitmap and engine are given.
bool WriteImageObject(int32_t ObjID, const QByteArray& ANameID, const QImage* ABitmap, TPdfEngineQV* Eng);
