/*
 * Runs points and pictures through a list of warps, the output of one being the input of the next.
 * FWarpList holds a share of each warp, while GetWarp lends a pointer without adding one. Points
 * travel singly through CompoundWarpForCurves; pictures become a triangle mesh in
 * BuildRawTrigMeshForImg, which the static functions measure, transform and paint. The stack also
 * saves and loads itself, each warp in a length-prefixed entry.
 */
#include "document/warp/WarpChain.h"

#include "foundation/base/FloatMath.h"
#include "platform/Stream.h"

#include <QImage>
#include <QPainter>

TWarpShape* TWarpStack::GetWarp(int32_t index) const
{
    if (index < 0 || index >= FWarpList.Count())
        return nullptr;
    return FWarpList.ItemAs<TWarpShape>(index);
}

void TWarpStack::PushWarp(TWarpShape* aWarp)
{
    if (aWarp)
        FWarpList.Add(aWarp);
}

void TWarpStack::PopWarp(TWarpShape* aWarp)
{
    const int32_t n = FWarpList.Count();
    if (!aWarp || n == 0 || FWarpList.Items(n - 1) != aWarp)
        return;
    FWarpList.Extract(n - 1)->Release();
}

void TWarpStack::PushTo(const TWarpStack* AStack)
{
    if (!AStack)
        return;
    for (int32_t i = 0; i < AStack->Count(); ++i)
        PushWarp(TRefObj::Borrow(AStack->GetWarp(i)));
}

void TWarpStack::PopFrom(const TWarpStack* AStack)
{
    if (!AStack)
        return;
    // Runs backwards because PopWarp accepts only the last entry: after pushing A and B, B has to
    // go before A. If a different warp C was pushed on top, neither matches and both stay.
    for (int32_t i = AStack->Count() - 1; i >= 0; --i)
        PopWarp(AStack->GetWarp(i));
}

TRefPtr<TWarpStack> TWarpStack::Clone() const
{
    auto copy = MakeRef<TWarpStack>();
    // Copies the warps themselves rather than sharing them; Detach hands the new share to
    // PushWarp.
    for (int32_t i = 0; i < Count(); ++i)
        if (TWarpShape* w = GetWarp(i))
            copy->PushWarp(w->Clone().Detach());
    return copy;
}

TPointF TWarpStack::CompoundWarpForCurves(const TPointF& AJobPt, bool ApplyLastJtm) const
{
    TPointF p = AJobPt;
    const int32_t n = Count();
    for (int32_t i = 0; i < n; ++i) {
        const TWarpShape* w = GetWarp(i);
        if (!w)
            continue;
        // The next warp expects a job point, so each warp before the last is followed by its job
        // transform; ApplyLastJtm decides only about the last.
        p = (i < n - 1 || ApplyLastJtm) ? w->JobWarpDestPtFunc(p) : w->JobWarpPtFunc(p);
    }
    return p;
}

std::unique_ptr<TMemoryStream> TWarpStack::SaveToStream() const
{
    if (Count() == 0)
        return nullptr;
    auto ms = std::make_unique<TMemoryStream>();
    ms->WriteI32(StackMagic);
    ms->WriteI32(Count());
    ms->WriteI32(1);
    for (int32_t i = 0; i < Count(); ++i) {
        const TWarpShape* w = GetWarp(i);
        auto body = w->SaveToStream();
        const QByteArray bytes = body ? body->Data() : QByteArray();
        ms->WriteI32(w->WarpID());
        ms->WriteI32(int32_t(bytes.size()));
        ms->WriteBytes(bytes);
    }
    return ms;
}

bool TWarpStack::LoadFromStream(TStream* Stream)
{
    if (!Stream || Stream->Remaining() < 12)
        return false;
    const int32_t magic = Stream->ReadI32();
    const int32_t count = Stream->ReadI32();
    const int32_t version = Stream->ReadI32();
    // SaveToStream writes nothing for an empty stack, so a count of 0 is refused; higher version
    // numbers are accepted.
    if (magic != StackMagic || count < 1 || count > 99 || version < 1)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        if (Stream->Remaining() < 8)
            return false;
        const int32_t id = Stream->ReadI32();
        const int32_t len = Stream->ReadI32();
        TWarpShapeClass cls = nullptr;
        if (!WarpShapeRegistry().GetRegisteredWarpClass(id, cls))
            return false;
        // The length is checked against what is there before anything is copied.
        if (len < 0 || len > Stream->Remaining())
            return false;
        // Each entry gets a stream of its own: a warp cannot read into its neighbour, and the next
        // entry starts at the right place even if some bytes were left unread.
        TMemoryStream entry(Stream->ReadBytes(len));
        auto warp = TWarpShape::LoadWarpFromStream(&entry);
        if (!warp)
            return false;
        PushWarp(warp.Detach());
    }
    return true;
}

std::unique_ptr<TRawTrigList> TWarpStack::BuildRawTrigMeshForImg(int32_t iw, int32_t ih, bool,
                                                                 const TPosVector& ASrcJtm, bool DoFinalJtm,
                                                                 int32_t ARes) const
{
    if (Count() == 0 || (iw <= 0 && ih <= 0))
        return nullptr;
    const int32_t res = ARes <= 0 ? 20 : ARes;
    auto list = std::make_unique<TRawTrigList>();
    // F leads from the current vertex coordinates to the space the next warp takes its input in:
    // at first ASrcJtm, later the JobJTM of the warp just applied.
    TPosVector F = ASrcJtm;
    bool first = true;
    for (int32_t k = 0; k < Count(); ++k) {
        const TWarpShape* w = GetWarp(k);
        if (!w)
            continue;
        const TPosVector P = PosVecCompose(F, w->SrcJTM());
        const TBounds2D cb = w->GetPureWarpClipBounds();
        const TClipRectD R{cb.Min.X, cb.Min.Y, cb.Max.X, cb.Max.Y};
        if (first) {
            auto corner = [&](int32_t i, int32_t j) {
                // u and v stay in picture pixels as texture coordinates while x and y move on: a
                // picture 400 wide with 20 cells has column 3 at u 60.
                const float u = float(double(i) * iw / res), v = float(double(j) * ih / res);
                const TPointF p = PosVecToPt(P, {u, v});
                return TVertex2{p.X, p.Y, u, v};
            };
            for (int32_t j = 0; j < res; ++j)
                for (int32_t i = 0; i < res; ++i) {
                    const TVertex2 c00 = corner(i, j), c10 = corner(i + 1, j), c01 = corner(i, j + 1),
                                   c11 = corner(i + 1, j + 1);
                    // Clipping has to come before warping: a warp function that clamps its input,
                    // as the perspective one does, would collapse whatever lies outside onto the
                    // edge.
                    TClippedMesh::AddRawClippedTrigTo(list.get(), {c00, c10, c01}, R);
                    TClippedMesh::AddRawClippedTrigTo(list.get(), {c11, c10, c01}, R);
                }
            first = false;
        } else {
            // Clipping can change the number of triangles, so the result goes into a new list
            // while the old one is walked.
            auto next = std::make_unique<TRawTrigList>();
            for (TRawTrig t : *list) {
                for (auto& v : t.VA) {
                    const TPointF p = PosVecToPt(P, {v.x, v.y});
                    v.x = p.X;
                    v.y = p.Y;
                }
                TClippedMesh::AddRawClippedTrigTo(next.get(), t.VA, R);
            }
            list = std::move(next);
        }
        for (TRawTrig& t : *list)
            for (auto& v : t.VA) {
                // Only the vertices are warped and the triangles between them stay flat, so ARes
                // sets how closely the mesh follows a curve.
                const TPointF p = w->PureWarpFunc(v.x, v.y);
                v.x = p.X;
                v.y = p.Y;
            }
        F = w->JobJTM();
    }
    if (DoFinalJtm)
        TransformTrigs(list.get(), F);
    return list;
}

TBounds2D TWarpStack::CalcTrigBounds(const TRawTrigList* TL)
{
    // A null or empty list leaves InvalidBounds, which CalcImageWarpedTexture tests before making
    // a bitmap.
    TBounds2D b = InvalidBounds;
    if (TL)
        for (const TRawTrig& t : *TL)
            for (const auto& v : t.VA)
                b = BoundsAddPt(b, {v.x, v.y});
    return b;
}

void TWarpStack::TransformTrigs(TRawTrigList* TL, const TPosVector& pv)
{
    if (!TL)
        return;
    for (TRawTrig& t : *TL)
        for (auto& v : t.VA) {
            const TPointF p = PosVecToPt(pv, {v.x, v.y});
            v.x = p.X;
            v.y = p.Y;
        }
}

bool TWarpStack::CalcImageWarpedTexture(const QImage& ASrcBM, const TPosVector& DstJTM, float ViewScale,
                                        int32_t MaxImgSize, const TRawTrigList* Trigs, QImage& WarpBM,
                                        TPosVector& WarpJTM)
{
    // Reset first, so the early returns leave a null image and an identity frame instead of old
    // results.
    WarpBM = QImage();
    WarpJTM = IdentityPosVector;
    if (ASrcBM.isNull() || !Trigs)
        return false;
    const TBounds2D B = CalcTrigBounds(Trigs);
    if (!BoundsValid(B))
        return false;
    return MakeWarpTexture(
        ASrcBM, B, BoundsWidth(B), BoundsHeight(B), DstJTM, ViewScale, MaxImgSize, WarpBM, WarpJTM,
        [&](QImage& bm, const TPosVector& frame) { PaintRawTrigs(ASrcBM, bm, frame, *Trigs, true); });
}

void TWarpStack::RenderWarpedImageClipped(QPainter* ACanvas, const TBounds2D& MeshBounds, const TBounds2D& ViewBounds,
                                          const TRawTrigList* Trigs, const QImage& AImage, const IMatrix& Matrix,
                                          bool Fast, float AOpacity)
{
    if (!ACanvas || !Trigs || Trigs->empty() || AImage.isNull())
        return;
    const TPosVector M = MatrixObjToPosVec(Matrix);
    // The mesh bounds go to view space through a matrix rebuilt from M, so Matrix itself is not
    // dereferenced here and may be null as far as this line is concerned.
    RenderClippedTexture(ACanvas, PosVecToMatrixObj(M)->toBounds(MeshBounds), ViewBounds, M, AOpacity,
                         [&](QImage& bm, const TPosVector& frame) { PaintRawTrigs(AImage, bm, frame, *Trigs, Fast); });
}
