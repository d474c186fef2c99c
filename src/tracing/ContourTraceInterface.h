#pragma once
// The image handed to the tracer: its size, origin in the trace's pixel space and transparency,
// and blocks of grey rows in which 255 is foreground to trace and 0 background. A colour matcher
// may override the grey level of picked colours.
#include "platform/Types.h"
#include <cstdint>
#include <memory>
#include <vector>

class TByteMap;

class IContourColorMatcher {
public:
    virtual ~IContourColorMatcher() = default;
    // aColor is $AARRGGBB; true with Value set when a pick matches.
    virtual bool MatchColor(uint32_t aColor, uint8_t& Value) = 0;
};

class IContourImageIntf {
public:
    virtual ~IContourImageIntf() = default;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    virtual bool HasAlpha() const = 0;
    virtual TPoint GetOrigin() const = 0;
    // FOrigin to FOrigin + (width, height).
    virtual TRect GetBounds() const = 0;
    virtual void RenderPreview32() {}
    // Fills Dst with grey rows from image row y1 on, every byte of each row filled; the number of
    // rows filled (0 for none).
    virtual int32_t LoadGrayData(TByteMap& Dst, int32_t y1, bool UseAlpha, IContourColorMatcher* aColMatcher) = 0;
};
using IContourImage = std::shared_ptr<IContourImageIntf>;
using IContourImageList = std::vector<IContourImage>;

class TBaseContourImage : public IContourImageIntf {
public:
    int32_t Width() const override { return FWidth; }
    int32_t Height() const override { return FHeight; }
    bool HasAlpha() const override { return FHasAlpha; }
    TPoint GetOrigin() const override { return FOrigin; }
    TRect GetBounds() const override { return {FOrigin.X, FOrigin.Y, FOrigin.X + FWidth, FOrigin.Y + FHeight}; }
    int32_t LoadGrayData(TByteMap&, int32_t, bool, IContourColorMatcher*) override { return 0; }
    int32_t ID() const { return FID; }
    void SetOrigin(const TPoint& p) { FOrigin = p; }

protected:
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    bool FHasAlpha = false;
    TPoint FOrigin;
    int32_t FID = 0;
};
