#pragma once
// Textured triangles for warped pictures: clipping a triangle by a rectangle (the remainder
// re-triangulated with interpolated texture coordinates), and the two rasterisers that paint a
// triangle from a source bitmap into a destination bitmap (32-bit pixels, the four bytes treated
// alike). Positions are destination pixels, texture coordinates source pixels. Reads are clamped
// and writes guarded: nothing ever leaves the bitmaps.
#include "foundation/base/ReleaseObjClass.h"
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QImage;
class QPainter;
struct TBounds2D;
struct TPosVector;

struct TVertex2 {
    float x = 0, y = 0; // position
    float u = 0, v = 0; // texture coordinate
};
using TVertexArray = std::array<TVertex2, 3>;

struct TRawTrig {
    TVertexArray VA;
};
using TRawTrigList = std::vector<TRawTrig>;

// A rectangle of doubles.
struct TClipRectD {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TClippedMesh : public TRefObj {
public:
    const TRawTrigList& RawTrigs() const { return FRawTrigs; }
    void AddRawClippedTrig(const TVertexArray& VA, const TClipRectD& ClipBounds);
    // The part of VA inside ClipBounds, as a fan of triangles appended to TL (nothing for null).
    static void AddRawClippedTrigTo(TRawTrigList* TL, const TVertexArray& VA, const TClipRectD& ClipBounds);

private:
    TRawTrigList FRawTrigs;
};

// Mapped 32-bit pixels of a bitmap (rows may be padded).
struct TPixelData {
    uint32_t* Bits = nullptr;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Stride = 0; // pixels per row
    // A mapping of a 32-bit image; empty (Bits null) for a null image or another format.
    static TPixelData Map(QImage& img);
    static TPixelData MapConst(const QImage& img);
};

// Channel by channel A*W/255 + B*(255-W)/255 with exact truncating division; A when A equals B.
uint32_t BlendARGB(uint32_t A, uint32_t B, uint32_t W);
uint32_t GetPixelClamped(const TPixelData& Data, int32_t x, int32_t y);
void SetPixelGuarded(const TPixelData& Data, int32_t x, int32_t y, uint32_t C);

// Scanline rasteriser with 16.16 texture steps.
void DrawTexturedTriangle(const TVertexArray& Trig, const TPixelData& Src, const TPixelData& Dst, bool Bilinear);
// Per-pixel barycentric rasteriser over the triangle's box.
void DrawTexturedTrianglePrecise(const TVertexArray& Trig, const TPixelData& Src, const TPixelData& Dst, bool Bilinear);

// Every triangle's positions through Frame, painted from Src into Dst (bilinear; the scanline
// rasteriser when Fast). Nothing when either bitmap cannot be mapped.
void PaintRawTrigs(const QImage& Src, QImage& Dst, const TPosVector& Frame, const TRawTrigList& Trigs, bool Fast);
// A 32-bit view of img (a converted copy when it has another format).
QImage As32Bit(const QImage& img);
// Paints into a transparent bitmap over the part of the screen bounds inside the view (the frame
// shifted to the bitmap's corner) and draws it there with nearest sampling at the opacity.
using TTexturePainter = std::function<void(QImage& bm, const TPosVector& frame)>;
void RenderClippedTexture(QPainter* ACanvas, const TBounds2D& ScreenBounds, const TBounds2D& ViewBounds,
                          const TPosVector& Frame, float AOpacity, const TTexturePainter& Paint);
// A texture over the job bounds B (one transparent pixel of border) painted through the frame that
// scales by the texture scale, and WarpJTM taking its pixels to job space through DstJTM.
bool MakeWarpTexture(const QImage& ASrcBM, const TBounds2D& B, float refW, float refH, const TPosVector& DstJTM,
                     float ViewScale, int32_t MaxImgSize, QImage& WarpBM, TPosVector& WarpJTM,
                     const TTexturePainter& Paint);

// Scale of a warped texture of w x h job units: never fewer texture pixels than source pixels along
// the source's longer side (against refW x refH), never more than MaxImgSize per side.
float WarpTextureScale(const QImage& src, float w, float h, float refW, float refH, float ViewScale,
                       int32_t MaxImgSize);
