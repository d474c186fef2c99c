#pragma once
// An ordered chain of warps (index 0 applied first) with its own stream: magic, count, version,
// then per warp its id, length and the warp's own stream. The stream is outside input.
#include "document/warp/WarpClipMesh.h"
#include "document/warp/WarpShape.h"

class QImage;
class QPainter;

class TWarpStack : public TRefObj {
public:
    TWarpStack() = default;

    int32_t Count() const { return FWarpList.Count(); }
    // Null out of range.
    TWarpShape* GetWarp(int32_t index) const;
    // Appends the warp, taking over the caller's share (nothing for null).
    void PushWarp(TWarpShape* aWarp);
    // Removes the warp only when it is the last one.
    void PopWarp(TWarpShape* aWarp);
    // Appends every warp of AStack with a share of its own.
    void PushTo(const TWarpStack* AStack);
    // Undoes a PushTo of AStack.
    void PopFrom(const TWarpStack* AStack);
    TRefPtr<TWarpStack> Clone() const;
    // The point through every warp to warped job space; with ApplyLastJtm false the last warp
    // leaves it in its own warped pure space.
    TPointF CompoundWarpForCurves(const TPointF& AJobPt, bool ApplyLastJtm) const;
    // Null for an empty stack.
    std::unique_ptr<TMemoryStream> SaveToStream() const;
    // Appends the stored warps; false on any fault (warps read before it stay).
    bool LoadFromStream(TStream* Stream);

    // Pictures through the chain. A grid of ARes x ARes cells (20 for ARes <= 0) over an iw x ih
    // picture, ASrcJtm taking picture pixels to the first warp's source space, sent through every
    // warp; with DoFinalJtm the result is in job space. Null for an empty stack or picture.
    std::unique_ptr<TRawTrigList> BuildRawTrigMeshForImg(int32_t iw, int32_t ih, bool DraftMode,
                                                         const TPosVector& ASrcJtm, bool DoFinalJtm,
                                                         int32_t ARes) const;
    static TBounds2D CalcTrigBounds(const TRawTrigList* TL);
    static void TransformTrigs(TRawTrigList* TL, const TPosVector& pv);
    // The triangles painted into a new bitmap (at most MaxImgSize per side) and the frame that
    // places it in job space.
    static bool CalcImageWarpedTexture(const QImage& ASrcBM, const TPosVector& DstJTM, float ViewScale,
                                       int32_t MaxImgSize, const TRawTrigList* Trigs, QImage& WarpBM,
                                       TPosVector& WarpJTM);
    // The visible part of the warped picture painted onto a canvas.
    static void RenderWarpedImageClipped(QPainter* ACanvas, const TBounds2D& MeshBounds, const TBounds2D& ViewBounds,
                                         const TRawTrigList* Trigs, const QImage& AImage, const IMatrix& Matrix,
                                         bool Fast, float AOpacity);

    static constexpr int32_t StackMagic = int32_t(0x8D53071B);

protected:
    ~TWarpStack() override = default;

private:
    TReleaseList FWarpList;
};
