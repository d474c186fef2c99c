/*
 * Samples a warp function once on a grid of (FCount + 1) by (FCount + 1) points, so that later
 * bounds, sizing and image painting work from the stored points and need no warp function. The
 * constructor or LoadFromStream fills FMesh row by row, and the destination bounds and size are
 * derived from it or read with it. Painting goes through WarpImageTo: the texture and
 * clipped-render methods only choose a frame and call back into it. Code that moves points has to
 * refresh the derived values through RecalcDestSize.
 */
#include "document/warp/WarpMesh.h"

#include "document/warp/WarpClipMesh.h"
#include "foundation/base/FloatMath.h"
#include "platform/Stream.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

TPointF BoundsSize(const TBounds2D& b) { return {BoundsWidth(b), BoundsHeight(b)}; }

} // namespace

TWarpMesh::TWarpMesh(const TBounds2D& aSrcBounds, const TPosVector& aSrcJTM, const TWarpPointFunc& WarpFunc,
                     int32_t Resolution)
{
    // The cell count is held to 1..MaxMeshCount, which keeps the divisions by FCount below valid.
    // There is one more point than cells per side: 4 cells give FRes 5 and 25 points.
    FCount = std::clamp(Resolution, 1, MaxMeshCount);
    FRes = FCount + 1;
    FMesh.assign(size_t(FRes) * size_t(FRes), TPointF{0, 0});
    FSrcBounds = aSrcBounds;
    FDstBounds = aSrcBounds;
    FSrcJTM = aSrcJTM;
    FDstSize = BoundsSize(aSrcBounds);
    // Without a function or a usable source area the points stay at the origin, while the
    // destination bounds and size keep the source's values set just above.
    if (!WarpFunc || !BoundsValid(FSrcBounds))
        return;
    FDstBounds = InvalidBounds;
    const float sx = BoundsWidth(FSrcBounds) / float(FCount), sy = BoundsHeight(FSrcBounds) / float(FCount);
    size_t k = 0;
    float y = FSrcBounds.Min.Y;
    for (int32_t j = 0; j < FRes; ++j, y += sy) {
        float x = FSrcBounds.Min.X;
        for (int32_t i = 0; i < FRes; ++i, x += sx) {
            // FSrcJTM is applied before the warp, so WarpFunc receives points in its own space and
            // not in source coordinates. The k++ order, x fastest, is what GetDstPos indexes by.
            const TPointF p = WarpFunc(PosVecToPt(FSrcJTM, {x, y}));
            FMesh[k++] = p;
            FDstBounds = BoundsAddPt(FDstBounds, p);
        }
    }
    RecalcDestSize();
}

// The default constructor is protected, so the empty mesh has to be made inside the class.
TRefPtr<TWarpMesh> TWarpMesh::CreateBlank() { return TRefPtr<TWarpMesh>::Adopt(new TWarpMesh()); }

TRefPtr<TWarpMesh> TWarpMesh::Clone() const
{
    auto m = CreateBlank();
    m->FCount = FCount;
    m->FRes = FRes;
    m->FMesh = FMesh;
    m->FSrcBounds = FSrcBounds;
    m->FSrcJTM = FSrcJTM;
    m->FDstBounds = FDstBounds;
    m->FDstSize = FDstSize;
    return m;
}

// Rebuilds the bounds from the points and measures the size along the warped border, not from the
// box. Each side is the sum of its chord lengths, and the longer of two opposite sides counts: a
// top of 100 and a bottom of 140 give a width of 140. A curved edge thus gets enough pixels for
// its full length.
void TWarpMesh::RecalcDestSize()
{
    FDstBounds = InvalidBounds;
    for (const TPointF& p : FMesh)
        FDstBounds = BoundsAddPt(FDstBounds, p);
    // A blank mesh has no border to walk, so its bounds stay invalid and its size stays as it was.
    if (FRes < 1)
        return;
    auto edge = [&](int32_t x0, int32_t y0, int32_t dx, int32_t dy) {
        double len = 0;
        for (int32_t k = 0; k < FCount; ++k)
            len +=
                PtLength(PtSub(GetDstPos(x0 + (k + 1) * dx, y0 + (k + 1) * dy), GetDstPos(x0 + k * dx, y0 + k * dy)));
        return len;
    };
    const int32_t n = FCount;
    FDstSize = {float(std::max(edge(0, 0, 1, 0), edge(0, n, 1, 0))),
                float(std::max(edge(0, 0, 0, 1), edge(n, 0, 0, 1)))};
}

// Moves the destination points only; the source bounds and FSrcJTM still describe where the image
// comes from. A null matrix changes nothing.
void TWarpMesh::Transform(const IMatrix& TM)
{
    if (!TM)
        return;
    for (TPointF& p : FMesh)
        p = TM->toPt(p);
    RecalcDestSize();
}

// Transforms each point rather than the corners of FDstBounds, because the box of a rotated box
// would be larger than the rotated mesh needs.
TBounds2D TWarpMesh::CalcAffineDstBounds(const IMatrix& TM) const
{
    if (!TM)
        return FDstBounds;
    TBounds2D b = InvalidBounds;
    for (const TPointF& p : FMesh)
        b = BoundsAddPt(b, TM->toPt(p));
    return b;
}

// Gives the pixel size for an unwarped source image and the matrix from the source bounds onto it.
// On false, PureW and PureH are already overwritten but Matrix is not.
bool TWarpMesh::CalcPureSrcInfo(const IMatrix& ViewMatrix, int32_t& PureW, int32_t& PureH, IMatrix& Matrix) const
{
    const float s = ViewMatrix ? ViewMatrix->GetScale() : 1.0f;
    PureW = CeilS(s * FDstSize.X);
    PureH = CeilS(s * FDstSize.Y);
    if (PureW < 1 || PureH < 1)
        return false;
    // Each side is capped by itself, so 6000 x 1500 becomes 3000 x 1500. The matrix is made after
    // the cap and therefore matches the size returned.
    PureW = std::min(PureW, 3000);
    PureH = std::min(PureH, 3000);
    const TCornerTriple dst{{0, 0}, {float(PureW), 0}, {0, float(PureH)}};
    Matrix = PosVecToMatrixObj(AffineFrom3Pts(BoundsToCorners(FSrcBounds), dst));
    return true;
}

void TWarpMesh::WarpImageTo(const QImage& SrcBm, QImage& DstBm, const IMatrix& ViewMatrix, bool Smooth,
                            int32_t FilterWinding, int32_t) const
{
    if (SrcBm.isNull() || DstBm.isNull() || FCount < 1 || !ViewMatrix || FRes != FCount + 1)
        return;
    const QImage src = As32Bit(SrcBm);
    const TPixelData s = TPixelData::MapConst(src);
    const TPixelData d = TPixelData::Map(DstBm);
    if (!s.Bits || !d.Bits)
        return;
    // Texture steps span Width - 1, so the last grid column falls on the last pixel: 101 pixels
    // over 4 cells step by 25, and column 4 reads pixel 100.
    const float du = float(s.Width - 1) / float(FCount), dv = float(s.Height - 1) / float(FCount);
    auto vert = [&](int32_t a, int32_t b) {
        const TPointF p = ViewMatrix->toPt(GetDstPos(a, b));
        return TVertex2{p.X, p.Y, float(a) * du, float(b) * dv};
    };
    auto paint = [&](const TVertexArray& t) {
        // Signed area after the view transform. A cell that the warp or the view has mirrored
        // comes out negative, which is how FilterWinding tells the two sides apart.
        const double area = 0.5 * ((double(t[1].x) - t[0].x) * (double(t[2].y) - t[0].y) -
                                   (double(t[2].x) - t[0].x) * (double(t[1].y) - t[0].y));
        if (area * FilterWinding >= 0)
            DrawTexturedTriangle(t, s, d, Smooth);
    };
    for (int32_t j = 0; j < FCount; ++j)
        for (int32_t i = 0; i < FCount; ++i) {
            // Both halves of a cell list their corners in the same turning direction. On an
            // unwarped unit cell each has area +0.5, so the winding filter keeps or drops them
            // together.
            paint({vert(i, j), vert(i + 1, j), vert(i, j + 1)});
            paint({vert(i, j + 1), vert(i + 1, j), vert(i + 1, j + 1)});
        }
}

bool TWarpMesh::CalcImageWarpTexture(const QImage& ASrcBM, const TPosVector& DstJTM, float ViewScale,
                                     int32_t MaxImgSize, bool Smooth, int32_t FilterWinding, QImage& WarpBM,
                                     TPosVector& WarpJTM) const
{
    // The outputs are cleared first, so an early false leaves an empty image and the identity
    // transform.
    WarpBM = QImage();
    WarpJTM = IdentityPosVector;
    const TBounds2D& B = FDstBounds;
    if (ASrcBM.isNull() || FCount == 0 || !BoundsValid(B))
        return false;
    return MakeWarpTexture(ASrcBM, B, FDstSize.X, FDstSize.Y, DstJTM, ViewScale, MaxImgSize, WarpBM, WarpJTM,
                           [&](QImage& bm, const TPosVector& frame) {
                               WarpImageTo(ASrcBM, bm, PosVecToMatrixObj(frame), Smooth, FilterWinding, 0);
                           });
}

void TWarpMesh::RenderWarpedImageClipped(QPainter* ACanvas, const TBounds2D& ViewBounds, const TPosVector& DstJobJtm,
                                         const QImage& AImage, const IMatrix& Matrix, float AOpacity) const
{
    if (!ACanvas || AImage.isNull())
        return;
    // The job transform and the view become one matrix, used for both the bounds and the painting,
    // so the clip area agrees with what is drawn.
    const TPosVector MV = PosVecCompose(DstJobJtm, MatrixObjToPosVec(Matrix));
    RenderClippedTexture(
        ACanvas, CalcAffineDstBounds(PosVecToMatrixObj(MV)), ViewBounds, MV, AOpacity,
        [&](QImage& bm, const TPosVector& frame) { WarpImageTo(AImage, bm, PosVecToMatrixObj(frame), true, 0, 0); });
}

void TWarpMesh::SaveToStream(TStream* Stream) const
{
    if (!Stream || FMesh.empty())
        return;
    Stream->WriteBuffer("MESH", 4);
    Stream->WriteI32(1);
    // Bytes of header after the tag: four integers (16), source bounds (16), FSrcJTM (24),
    // destination bounds and size (24). With the tag that is the 84 bytes LoadFromStream asks for.
    Stream->WriteI32(80);
    Stream->WriteI32(FRes);
    Stream->WriteI32(FCount);
    for (float f : {FSrcBounds.Min.X, FSrcBounds.Min.Y, FSrcBounds.Max.X, FSrcBounds.Max.Y})
        Stream->WriteF32(f);
    WritePosVector(*Stream, FSrcJTM);
    for (float f : {FDstBounds.Min.X, FDstBounds.Min.Y, FDstBounds.Max.X, FDstBounds.Max.Y, FDstSize.X, FDstSize.Y})
        Stream->WriteF32(f);
    for (const TPointF& p : FMesh) {
        Stream->WriteF32(p.X);
        Stream->WriteF32(p.Y);
    }
}

bool TWarpMesh::LoadFromStream(TStream* Stream)
{
    if (!Stream || Stream->Remaining() < 84)
        return false;
    char tag[4];
    Stream->ReadBuffer(tag, 4);
    if (std::memcmp(tag, "MESH", 4) != 0)
        return false;
    Stream->ReadI32(); // version
    Stream->ReadI32(); // header size
    const int32_t res = Stream->ReadI32();
    const int32_t count = Stream->ReadI32();
    float f[16];
    for (float& x : f)
        x = Stream->ReadF32();
    // Counts are checked, and the points must be there, before anything is sized.
    if (count <= 0 || count > MaxMeshCount || res != count + 1)
        return false;
    // Each point takes two 4-byte floats: 20 cells per side need 21 * 21 * 8 = 3528 bytes.
    const int64_t n = int64_t(res) * res;
    if (Stream->Remaining() < n * 8)
        return false;
    std::vector<TPointF> pts(size_t(n), TPointF{0, 0});
    for (TPointF& p : pts) {
        p.X = Stream->ReadF32();
        p.Y = Stream->ReadF32();
        if (!std::isfinite(p.X) || !std::isfinite(p.Y))
            return false;
    }
    for (float x : f)
        if (!std::isfinite(x))
            return false;
    // Members are assigned only after all checks have passed, which keeps the mesh unchanged on
    // failure. The stream position is not put back. In f, 0..3 are the source bounds, 4..9
    // FSrcJTM, 10..13 the destination bounds and 14..15 the size.
    FRes = res;
    FCount = count;
    FSrcBounds = MakeBoundsXY(f[0], f[1], f[2], f[3]);
    FSrcJTM = {{f[4], f[5]}, {f[6], f[7]}, {f[8], f[9]}};
    FDstBounds = MakeBoundsXY(f[10], f[11], f[12], f[13]);
    FDstSize = {f[14], f[15]};
    FMesh = std::move(pts);
    return true;
}

TRefPtr<TWarpMesh> TWarpMesh::LoadMeshFromStream(TStream* Stream)
{
    auto m = CreateBlank();
    if (!m->LoadFromStream(Stream))
        return {};
    return m;
}
