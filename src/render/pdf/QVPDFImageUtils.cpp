/*
 * Turns a bitmap into one or two PDF image objects. The constructor makes a premultiplied 32-bit
 * copy and looks for transparency; the extract methods then read that copy into tightly packed
 * alpha or colour bytes, and WriteImageXRef compresses and frames them. PDF keeps colour and
 * opacity apart, so transparency goes into a separate grey image that the colour image refers to
 * as its soft mask.
 */
#include "render/pdf/QVPDFImageUtils.h"
#include "platform/Stream.h"
#include "render/pdf/QVPDFEngine.h"
#include <algorithm>

TPdfImagePacker::TPdfImagePacker(const QImage* AImage) : FSrcImg(AImage)
{
    // On this return or a failed conversion FPixels stays null, Mapped is false and both extract
    // methods return null.
    if (!AImage || AImage->isNull())
        return;
    FPixels = AImage->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (FPixels.isNull())
        return;
    FWidth = FPixels.width();
    FHeight = FPixels.height();
    // Stops at the first pixel that is not fully opaque; an opaque picture is scanned to the end
    // and gets no mask object.
    for (int y = 0; y < FHeight && !FHasAlpha; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(FPixels.constScanLine(y));
        for (int x = 0; x < FWidth; ++x)
            if (qAlpha(row[x]) < 255) {
                FHasAlpha = true;
                break;
            }
    }
}

std::unique_ptr<TMemoryStream> TPdfImagePacker::ExtractMaskData(bool DoPredict) const
{
    if (!Mapped())
        return nullptr;
    // One byte per pixel with no padding between rows, as 8-bit PDF samples require; the source is
    // read through constScanLine because its rows may be padded.
    QByteArray out(qsizetype(FWidth) * FHeight, Qt::Uninitialized);
    uint8_t* o = reinterpret_cast<uint8_t*>(out.data());
    for (int y = 0; y < FHeight; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(FPixels.constScanLine(y));
        // Prediction starts afresh in each row, as predictor 2 demands. Alphas 10, 250, 5 are
        // stored as 10, 240, 11, since 5 - 250 wraps modulo 256; the reader adds them up again
        // with the same wrap.
        uint8_t prev = 0;
        for (int x = 0; x < FWidth; ++x) {
            const uint8_t a = uint8_t(qAlpha(row[x]));
            *o++ = DoPredict ? uint8_t(a - prev) : a;
            prev = a;
        }
    }
    return std::make_unique<TMemoryStream>(out);
}

std::unique_ptr<TMemoryStream> TPdfImagePacker::ExtractRGBDataUnMult(bool DoPredict) const
{
    if (!Mapped())
        return nullptr;
    QByteArray out(qsizetype(FWidth) * FHeight * 3, Qt::Uninitialized);
    uint8_t* o = reinterpret_cast<uint8_t*>(out.data());
    // Undoes the premultiplication, as the soft mask applies alpha again when the picture is
    // drawn. A channel of 100 at alpha 128 gives 25500 / 128 = 199. Alpha 0 would divide by zero
    // and has no colour left, so it becomes black; the cap keeps the result within a byte.
    auto unmul = [](int c, int a) -> uint8_t {
        if (a == 0)
            return 0;
        if (a == 255)
            return uint8_t(c);
        return uint8_t(std::min(255, c * 255 / a));
    };
    for (int y = 0; y < FHeight; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(FPixels.constScanLine(y));
        uint8_t pr = 0, pg = 0, pb = 0;
        for (int x = 0; x < FWidth; ++x) {
            const int a = qAlpha(row[x]);
            const uint8_t r = unmul(qRed(row[x]), a), g = unmul(qGreen(row[x]), a), b = unmul(qBlue(row[x]), a);
            if (DoPredict) {
                *o++ = uint8_t(r - pr);
                *o++ = uint8_t(g - pg);
                *o++ = uint8_t(b - pb);
            } else {
                *o++ = r;
                *o++ = g;
                *o++ = b;
            }
            // Keeps the colour itself and not the stored difference, because the next pixel is
            // predicted from the real value to its left.
            pr = r;
            pg = g;
            pb = b;
        }
    }
    return std::make_unique<TMemoryStream>(out);
}

void TPdfImagePacker::WriteImageXRef(int32_t ObjID, const QByteArray& ANameID, TPdfEngineQV* Eng) const
{
    if (ANameID.isEmpty() || !FSrcImg || !Eng)
        return;
    if (ObjID == 0)
        ObjID = Eng->GetUnusedObjID();
    const QByteArray w = QByteArray::number(FWidth), h = QByteArray::number(FHeight);
    int32_t maskID = 0;
    // The mask object is finished before the image object starts, since objects cannot be nested
    // and the image needs the mask's number for its SMask entry.
    if (FHasAlpha) {
        if (auto mask = ExtractMaskData(true)) {
            const QByteArray z = TPdfEngineQV::FlateCompress(mask->Data());
            maskID = Eng->GetUnusedObjID();
            Eng->StartObj(maskID, true);
            Eng->SaveToStream("/Length " + QByteArray::number(z.size()));
            Eng->SaveToStream("/Type /XObject");
            Eng->SaveToStream("/Subtype /Image");
            Eng->SaveToStream("/Width " + w);
            Eng->SaveToStream("/Height " + h);
            Eng->SaveToStream("/BitsPerComponent 8");
            Eng->SaveToStream("/ColorSpace /DeviceGray");
            Eng->SaveToStream("/Interpolate true");
            Eng->SaveToStream("/Decode [0 1 ]");
            Eng->SaveToStream("/Name /" + ANameID + "mask");
            // Must match how the bytes were made: one channel here and three for the colour data,
            // with the row width as Columns. Otherwise the reader would restart or add up the
            // differences at the wrong bytes.
            Eng->SaveToStream("/DecodeParms <</Colors 1 /Columns " + w + " /Predictor 2 >>");
            Eng->SaveToStream("/Filter /FlateDecode");
            Eng->StartObjStream();
            Eng->SaveToStream(z, false);
            Eng->CloseStreamAndObj();
        }
    }
    auto rgb = ExtractRGBDataUnMult(true);
    if (!rgb)
        return;
    const QByteArray z = TPdfEngineQV::FlateCompress(rgb->Data());
    Eng->StartObj(ObjID, true);
    // The size after compression, since Length counts the bytes as they stand in the file.
    Eng->SaveToStream("/Length " + QByteArray::number(z.size()));
    Eng->SaveToStream("/Type /XObject");
    Eng->SaveToStream("/Subtype /Image");
    Eng->SaveToStream("/Width " + w);
    Eng->SaveToStream("/Height " + h);
    Eng->SaveToStream("/BitsPerComponent 8");
    Eng->SaveToStream("/ColorSpace /DeviceRGB");
    Eng->SaveToStream("/Interpolate true");
    if (maskID > 0)
        Eng->SaveToStream("/SMask " + PdfObjRef(maskID));
    Eng->SaveToStream("/Name /" + ANameID);
    Eng->SaveToStream("/DecodeParms <</Colors 3 /Columns " + w + " /Predictor 2 >>");
    Eng->SaveToStream("/Filter /FlateDecode");
    Eng->StartObjStream();
    Eng->SaveToStream(z, false);
    Eng->CloseStreamAndObj();
}

bool WriteImageObject(int32_t ObjID, const QByteArray& ANameID, const QImage* ABitmap, TPdfEngineQV* Eng)
{
    if (ObjID <= 0 || ANameID.isEmpty() || !ABitmap || !Eng)
        return false;
    TPdfImagePacker packer(ABitmap);
    packer.WriteImageXRef(ObjID, ANameID, Eng);
    return true;
}
