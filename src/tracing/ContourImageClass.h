#pragma once
// A 32-bit bitmap as a contour image: grey rows from the alpha channel, or from darkness
// (255 - the smallest of R, G, B after compositing over white), with colour picks overriding.
#include "tracing/ContourTraceInterface.h"
#include <QImage>

class TContourImage32 : public TBaseContourImage {
public:
    // The image is held as a shared copy (Qt's implicit sharing), so whether the caller hands it
    // over (IsOwned) changes nothing; any format is read as ARGB32.
    TContourImage32(const QImage& aBM32, bool IsOwned, int32_t aID);
    // The same where the caller has asked ImageHasAlpha of aBM32 already.
    TContourImage32(const QImage& aBM32, bool IsOwned, int32_t aID, bool aHasAlpha);

    int32_t LoadGrayData(TByteMap& Dst, int32_t y1, bool UseAlpha, IContourColorMatcher* aColMatcher) override;
    const QImage& BM() const { return FBM; }

    // True as soon as one pixel's alpha is not 255 (false for a null image).
    static bool ImageHasAlpha(const QImage& im);

private:
    QImage FBM;
};
