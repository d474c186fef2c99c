#pragma once
// Labelling of the connected regions of a 32-bit integer map (8-connected, two passes with an
// equivalence list), halving of labelled maps, and a small rasteriser that marks the pixels a
// filled or stroked polygon covers.
#include "platform/Types.h"
#include <cstdint>
#include <memory>
#include <vector>

// A map of 32-bit values; -1 is background.
class TIntImage {
public:
    TIntImage(int32_t w, int32_t h, int32_t fill = -1) : FWidth(w), FHeight(h), FPx(size_t(w) * size_t(h), fill) {}
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    bool IsEmpty() const { return FWidth <= 0 || FHeight <= 0; }
    int32_t& At(int32_t x, int32_t y) { return FPx[size_t(y) * size_t(FWidth) + size_t(x)]; }
    int32_t At(int32_t x, int32_t y) const { return FPx[size_t(y) * size_t(FWidth) + size_t(x)]; }
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < FWidth && y < FHeight; }
    void Clear(int32_t v) { std::fill(FPx.begin(), FPx.end(), v); }

private:
    int32_t FWidth, FHeight;
    std::vector<int32_t> FPx;
};

class TRegionMaker {
public:
    // Labels the regions in place (regions from 1, background -1); returns their number.
    static int32_t BuildRegionMap(TIntImage* BM);
    static bool ShrinkRegionMapX(const TIntImage* BM, std::vector<int32_t>* EL, std::unique_ptr<TIntImage>& BM2);
    static bool ShrinkRegionMapY(const TIntImage* BM, std::vector<int32_t>* EL, std::unique_ptr<TIntImage>& BM2);
};

// Marks with Value the pixels covered by the polygons (non-zero fill when Fill) and by their
// outlines (one pixel wide); points are in pixel coordinates.
void RasterPolygons(TIntImage& img, const std::vector<std::vector<TPointF>>& polys, bool Fill, int32_t Value);
