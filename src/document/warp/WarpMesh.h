#pragma once
// A regular grid of warped points over a source rectangle (the cone dialog's preview), painted as
// textured triangles; and its stored form ("MESH", an 80-byte header, then the points). The
// stream is outside input: counts are checked against the bytes present before anything is sized.
#include "curves/BezierSegClass.h"
#include "foundation/geometry/PosVector.h"
#include "foundation/base/ReleaseObjClass.h"
#include <memory>
#include <vector>

class QImage;
class QPainter;
class TStream;

class TWarpMesh : public TRefObj {
public:
    // Resolution cells per side (raised to 1); without WarpFunc the points stay at the origin.
    TWarpMesh(const TBounds2D& aSrcBounds, const TPosVector& aSrcJTM, const TWarpPointFunc& WarpFunc,
              int32_t Resolution);
    // An empty mesh for LoadFromStream.
    static TRefPtr<TWarpMesh> CreateBlank();

    int32_t Count() const { return FCount; }
    const std::vector<TPointF>& MeshPts() const { return FMesh; }
    const TBounds2D& SrcBounds() const { return FSrcBounds; }
    const TPosVector& SrcJTM() const { return FSrcJTM; }
    const TBounds2D& DstBounds() const { return FDstBounds; }
    const TPointF& DstSize() const { return FDstSize; }

    TRefPtr<TWarpMesh> Clone() const;
    TPointF GetDstPos(int32_t x, int32_t y) const { return FMesh[size_t(x) + size_t(y) * size_t(FRes)]; }
    void RecalcDestSize();
    void Transform(const IMatrix& TM);
    TBounds2D CalcAffineDstBounds(const IMatrix& TM) const;
    bool CalcPureSrcInfo(const IMatrix& ViewMatrix, int32_t& PureW, int32_t& PureH, IMatrix& Matrix) const;
    // FilterWinding 0 paints every triangle, 1 those of non-negative area, -1 non-positive.
    void WarpImageTo(const QImage& SrcBm, QImage& DstBm, const IMatrix& ViewMatrix, bool Smooth, int32_t FilterWinding,
                     int32_t Pad) const;
    bool CalcImageWarpTexture(const QImage& ASrcBM, const TPosVector& DstJTM, float ViewScale, int32_t MaxImgSize,
                              bool Smooth, int32_t FilterWinding, QImage& WarpBM, TPosVector& WarpJTM) const;
    void RenderWarpedImageClipped(QPainter* ACanvas, const TBounds2D& ViewBounds, const TPosVector& DstJobJtm,
                                  const QImage& AImage, const IMatrix& Matrix, float AOpacity) const;
    void SaveToStream(TStream* Stream) const;
    // False (the mesh unchanged) for a bad tag, counts outside their range or missing points.
    bool LoadFromStream(TStream* Stream);
    static TRefPtr<TWarpMesh> LoadMeshFromStream(TStream* Stream);

    static constexpr int32_t MaxMeshCount = 10000;

protected:
    TWarpMesh() = default;
    ~TWarpMesh() override = default;

private:
    int32_t FCount = 0;
    int32_t FRes = 0;
    std::vector<TPointF> FMesh;
    TBounds2D FSrcBounds{};
    TPosVector FSrcJTM{};
    TBounds2D FDstBounds{};
    TPointF FDstSize{0, 0};
};
