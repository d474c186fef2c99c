/*
 * Bends outlines, pictures and gradients through warps, and draws, exports and stores the result.
 * A warped shape keeps an unbent source curve beside the bent outline; its texture runs through
 * the shape's own warp chain and then the parent warp, as a triangle mesh clipped to the outline.
 * The group holds the parent warp and links its members to it; after a change of the warp,
 * RebuildWarpedShapes bends the outlines again and then renews the bounds. Flattening moves the
 * parent warp into the shape's own chain, so that the copy can live without the group or be bent
 * once more.
 */
#include "document/WarpedShape.h"
#include "curves/GLBezierPath.h"
#include "document/files/ShapeLoaders.h"
#include "foundation/base/CutTool.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "foundation/base/FloatMath.h"
#include "platform/Stream.h"
#include "render/gl/GLCanvasEx.h"
#include "render/gl/GLGraphics.h"
#include "foundation/geometry/GLPathObject.h"
#include "render/gmf/GMFClass.h"
#include "render/canvas/RenderCanvas.h"
#include <QImage>
#include <algorithm>
#include <cmath>

namespace {

// Mesh resolutions (cells per side) and texture limits of drawing and export.
constexpr int32_t DraftMeshRes = 20;
// 100 cells per side make 10000 cells against 400 in the draft mesh, so on drawing this is used
// only for pictures in final output; gradients are drawn with the draft mesh there too.
constexpr int32_t FinalMeshRes = 100;
constexpr int32_t ExportPictureMeshRes = 50;
constexpr int32_t ExportGradientMeshRes = 100;
constexpr int32_t MaxExportTexture = 3000;
constexpr float MaxGradientTexture = 256;
// A quarter point in millimetres: the hairline of exported tool outlines.
constexpr float ToolLineWidth = 0.0881944f;

// The order of the tests matters: final output shows the picture in full even if a cut or wire
// frame flag is set as well. The 0 for cut-only makes DrawTo skip the texture work altogether.
float PictureOpacity(const TDrawState& ds)
{
    if (ds.IsFinal)
        return 1;
    if (ds.IsCutOnly)
        return 0;
    return ds.IsWireFrame ? 0.13f : 1;
}

// 1 / mean scale of the frame; false for a degenerate frame.
bool InverseScale(const TPosVector& f, float& k)
{
    const float s = PosVecScale(f);
    // Written as a negated comparison so that NaN is refused too, which s <= 0 would let through.
    // On false k is untouched, so callers preset it to 1.
    if (!(s > 0) || !std::isfinite(s))
        return false;
    k = 1 / s;
    return true;
}

// Origin, end of the width, end of the height: three points are enough to fix an affine frame, and
// the triple at the other end must use the same order.
TCornerTriple PixelCorners(float w, float h) { return {{0, 0}, {w, 0}, {0, h}}; }

// The unit square onto the triple, as a gradient placement matrix.
TMatrix UnitSquareOnto(const TCornerTriple& t)
{
    return MatrixObjToMatrix(PosVecToMatrixObj(AffineFrom3Pts(PixelCorners(1, 1), t)));
}

std::unique_ptr<TPathData> CopyPath(const TPathData* p) { return p ? std::make_unique<TPathData>(*p) : nullptr; }

// Job bounds with nothing to draw: a point, or Min past Max on an axis.
bool IsEmptyJobBounds(const TBounds2D& b)
{
    // Both sides must be 0 for the first test, so a straight horizontal or vertical line still
    // counts as something to draw.
    return (BoundsWidth(b) == 0 && BoundsHeight(b) == 0) || b.Min.X > b.Max.X || b.Min.Y > b.Max.Y;
}

QImage Premultiplied(const QImage& img)
{
    return img.format() == QImage::Format_ARGB32_Premultiplied
               ? img
               : img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

// --- TWarpedShape -----------------------------------------------------------------------------------

TWarpedShape::TWarpedShape(TBezierCurvePtr aCurve) : TBezierShape(std::move(aCurve)) {}

TWarpedShape::~TWarpedShape() = default;

void TWarpedShape::SetSrcBz(TBezierCurvePtr c)
{
    if (c.get() == FSrcBz.get()) {
        (void)c.release(); // the same object: keep the one share already held
        return;
    }
    FSrcBz = std::move(c);
}

void TWarpedShape::RebuildWarp()
{
    // A flattened copy has neither source nor parent, so its outline stays as it is.
    if (!FSrcBz || !FParentWarp)
        return;
    const TWarpShape* w = FParentWarp.Get();
    TBezierNodeCurvePtr c = WarpBezierCurve(
        FSrcBz.get(), w->JobJTM(), [w](const TPointF& p) { return w->JobWarpPtFunc(p); }, 0.25f);
    // A fit that gives nothing keeps the outline the shape has, so that nothing is lost.
    if (!c)
        return;
    // The bent points lie in the pure space of the warp, so the curve carries the warp's job
    // frame. FSD.JTM takes the same frame, because Transform later composes onto both and they
    // must stay in step.
    FCurve = TBezierCurvePtr(c.release());
    FSD.JTM = w->JobJTM();
    RecalcBounds();
}

// Multiplies up the frames on the way from source curve to job: the curve's own, then source and
// job frame of each chain warp, then those of the parent. Only frames count, not local stretching
// by the bend. With uniform scales of 2 for the curve, 0.5 and 3 for a single warp, the result is
// 3. Without a source curve it is 1.
float TWarpedShape::CalcJtmWarpChainScale() const
{
    if (!FSrcBz)
        return 1;
    TPosVector f = FSrcBz->JTM();
    auto through = [&f](const TWarpShape* w) {
        if (!w)
            return;
        f = PosVecCompose(f, w->SrcJTM());
        f = PosVecCompose(f, w->JobJTM());
    };
    if (FWarpChain)
        for (int32_t i = 0; i < FWarpChain->Count(); ++i)
            through(FWarpChain->GetWarp(i));
    through(FParentWarp.Get());
    return PosVecScale(f);
}

float TWarpedShape::GradientScale() const
{
    const TBounds2D& g = FGradSrcBounds;
    if (!(BoundsWidth(g) > 0) || !(BoundsHeight(g) > 0) || !FCurve)
        return 1;
    const float d = BoundsDiagonal(g);
    if (d < 1e-5f)
        return 1;
    // Compares diagonals, so it is a single mean factor even for uneven bending. Source bounds of
    // 30 by 40 have the diagonal 50; an outline with the diagonal 100 gives 2. The floor of 0.1
    // keeps a stroke from shrinking to nothing.
    return std::max(BoundsDiagonal(FCurve->JobBounds()) / d, 0.1f);
}

QImage TWarpedShape::MakeGradientTexture() const
{
    const TBounds2D& g = FGradSrcBounds;
    const float w = BoundsWidth(g), h = BoundsHeight(g);
    if (!(w > 0) || !(h > 0) || !FillBrush() || FillBrush()->Kind != TBrushKind::Gradient)
        return QImage();
    // The longer side becomes 256 pixels and the proportions stay: bounds of 100 by 50 give e =
    // 2.56 and a texture of 256 by 128. On very thin bounds the short side can round to 0, and
    // then there is no texture.
    const float e = std::min(MaxGradientTexture / w, MaxGradientTexture / h);
    const int32_t tw = RoundCurrent(double(e) * w), th = RoundCurrent(double(e) * h);
    if (tw <= 0 || th <= 0)
        return QImage();
    QImage tex(tw, th, QImage::Format_ARGB32_Premultiplied);
    if (tex.isNull())
        return QImage();
    // A new QImage holds undefined pixels, which would show through wherever the gradient is
    // transparent.
    tex.fill(0);
    const TBounds2D texRect = MakeBoundsXY(0, 0, float(tw), float(th));
    // Without a frame of its own the gradient spans the whole texture, as a path shape's does.
    const TCornerTriple place =
        HasGradPva() ? PosVecMapCorners(AffineBoundsToBounds(g, texRect), GradPva()) : BoundsToCorners(texRect);
    TPathData rect;
    rect.AddRectangle(TRectF(0, 0, float(tw), float(th)));
    {
        // Lives in a block of its own so that the canvas is gone before the image is returned.
        TRenderCanvas rc(&tex);
        rc.FillPathGR(&rect, FillBrush(), 1, UnitSquareOnto(place), false);
    }
    return tex;
}

// Builds the order in which the texture is bent: the chain from earlier warps first, the current
// parent last. The stack is a temporary one that shares the warps, so FWarpChain itself does not
// grow with each draw.
TRefPtr<TWarpStack> TWarpedShape::TextureStack() const
{
    auto stack = MakeRef<TWarpStack>();
    stack->PushTo(FWarpChain.Get());
    if (FParentWarp)
        stack->PushWarp(TRefObj::Borrow(FParentWarp.Get()));
    return stack;
}

// --- Copies -------------------------------------------------------------------------------------------

int64_t TWarpedShape::HeldBytes() const
{
    // The size difference adds only what this class has beyond the base, which has counted its own
    // part. The picture is left out here and reported through AddHeldPictures, since clones share
    // it.
    return TBezierShape::HeldBytes() + int64_t(sizeof(TWarpedShape) - sizeof(TBezierShape)) +
           CurveHeldBytes(FSrcBz.get());
}

void TWarpedShape::AddHeldPictures(std::vector<const ISharedBMIntf*>& pictures) const
{
    if (FFillSBM)
        pictures.push_back(FFillSBM.get());
}

// Curves and chain are copied in depth, but the picture and the parent warp are shared with the
// original. Whoever puts the copy under another warp must call SetParentWarp on it, as the group's
// Clone does.
TRefPtr<TShape> TWarpedShape::Clone() const
{
    auto c = MakeRef<TWarpedShape>(FCurve ? FCurve->Clone() : nullptr);
    CopyBaseTo(c.Get());
    if (FFillSBM) {
        c->FFillSBM = FFillSBM;
        c->FLD = FLD;
    }
    CopyBrushesTo(c.Get());
    c->SetGradPva(GradPva());
    c->FGradSrcBounds = FGradSrcBounds;
    c->FSrcBz = FSrcBz ? FSrcBz->Clone() : nullptr;
    c->FWarpChain = FWarpChain ? FWarpChain->Clone() : nullptr;
    c->FParentWarp = FParentWarp;
    return c;
}

TRefPtr<TShape> TWarpedShape::FlatClone() const
{
    if (!FFillSBM && !FillBrush()) {
        // Outline only: a plain path shape on the bent curve.
        if (!FCurve)
            return nullptr;
        TBezierCurvePtr curve = FCurve->Clone();
        if (!curve)
            return nullptr;
        auto b = MakeRef<TBezierShape>(std::move(curve));
        b->FSD = FSD;
        b->Selected = Selected;
        b->Flag = Flag;
        b->Zorder = Zorder;
        CloneShapeDataTo(b.Get());
        if (StrokeBrush()) {
            auto stroke = std::make_unique<TShapeStrokeBrush>(*StrokeBrush());
            // Makes lasting the factor that DrawTo applies for one draw, because the plain shape
            // no longer knows its warps. With a chain scale of 3 and a frame scale of 2, a
            // thickness of 1 becomes 1.5. A degenerate frame leaves out the division.
            stroke->Thickness *= CalcJtmWarpChainScale();
            float k = 1;
            if (InverseScale(b->JTM(), k))
                stroke->Thickness *= k;
            b->SetStrokeBrush(std::move(stroke));
        }
        b->RecalcBounds();
        return b;
    }
    // Picture or fill: a warped shape that carries the former parent warp in its own chain.
    TRefPtr<TShape> copy = Clone();
    auto* c = dynamic_cast<TWarpedShape*>(copy.Get());
    if (!c)
        return nullptr;
    if (FParentWarp) {
        if (!c->FWarpChain)
            c->FWarpChain = MakeRef<TWarpStack>();
        // A clone, not a share: Transform changes the job frame of the last chain warp on a
        // detached shape, and with a shared warp that would move the group's warp along.
        c->FWarpChain->PushWarp(FParentWarp->Clone().Detach());
    }
    // Measured on this shape, whose frame and outline are still intact, before the copy's frame is
    // reset below.
    if (c->StrokeBrush())
        c->StrokeBrush()->Thickness *= GradientScale() * PosVecScale(FSD.JTM);
    if (c->FCurve) {
        c->FCurve->Normalize();
        c->FCurve->SetJTM(IdentityPosVector);
    }
    // Without parent and source the copy can no longer be bent again by RebuildWarp; its texture
    // now depends on the chain alone.
    c->FParentWarp.Reset();
    c->FSrcBz.reset();
    c->FSD.JTM = IdentityPosVector;
    c->RecalcBounds();
    return copy;
}

// Prepares a second bend: what was the finished outline becomes the new source, and the former
// parent warp already sits at the end of the chain through FlatClone. An outline without picture
// or fill flattens to a plain path shape, so the cast fails and the result is null.
TRefPtr<TShape> TWarpedShape::WarpClone(TWarpShape* warp) const
{
    TRefPtr<TShape> flat = FlatClone();
    auto* w = dynamic_cast<TWarpedShape*>(flat.Get());
    if (!w)
        return nullptr;
    w->FSD.JTM = IdentityPosVector;
    TBezierCurvePtr src = FCurve ? FCurve->Clone() : nullptr;
    if (src)
        src->Normalize();
    w->FSrcBz = std::move(src);
    // There is no outline until the group calls RebuildWarp; up to then DrawTo and Transform
    // return without doing anything.
    w->FCurve.reset();
    w->SetParentWarp(warp);
    return flat;
}

bool TWarpedShape::ExtractGeoChildRefs(TRefList& list, bool asClone)
{
    // With asClone the list receives independent flattened shapes, otherwise this very shape, so
    // changes made through the list reach the original.
    if (asClone)
        FlattenTo(list);
    else
        AddShapeRef(list, this);
    return true;
}

void TWarpedShape::Transform(const TPosVector& frame)
{
    if (!FCurve || !TransformKeepsFinite(frame))
        return;
    FSD.JTM = PosVecCompose(FSD.JTM, frame);
    FCurve->SetJTM(PosVecCompose(FCurve->JTM(), frame));
    RecalcBounds();
    // A detached shape moves its texture through the last warp of its own chain.
    if (!FParentWarp && FWarpChain && FWarpChain->Count() > 0) {
        TWarpShape* last = FWarpChain->GetWarp(FWarpChain->Count() - 1);
        // Only the last warp leads into job space, so moving its job frame moves the whole
        // texture. A shape with a parent leaves this to the group, which moves the shared warp
        // once for all its members.
        last->SetJobJTM(PosVecCompose(last->JobJTM(), frame));
    }
}

// --- Drawing ------------------------------------------------------------------------------------------

void TWarpedShape::DrawTextureWarped(TGLGraphics* gr, const IMatrix& VM, bool picture, int32_t res, float opacity)
{
    const TDrawState* ds = GetDrawState(gr);
    if (!ds || !FCurve || !gr->RenderCanvas())
        return;
    // Without any warp there is no mesh that could place the texture.
    if (!FParentWarp && (!FWarpChain || FWarpChain->Count() == 0))
        return;
    QImage tex;
    TPosVector srcFrame;
    if (picture) {
        if (!FFillSBM || !FFillSBM->BM())
            return;
        tex = Premultiplied(*FFillSBM->BM());
        // Takes pixel positions to the picture's place before bending. For a gradient the same
        // step leads to its source bounds, since GradPva was already used inside the texture.
        srcFrame = AffineFrom3Pts(PixelCorners(float(tex.width()), float(tex.height())), GradPva());
    } else {
        tex = MakeGradientTexture();
        if (tex.isNull())
            return;
        srcFrame =
            AffineFrom3Pts(PixelCorners(float(tex.width()), float(tex.height())), BoundsToCorners(FGradSrcBounds));
    }
    const std::unique_ptr<TGLPath> clip = BuildPath(VM);
    if (!clip || !clip->PathData())
        return;
    const TRefPtr<TWarpStack> stack = TextureStack();
    const std::unique_ptr<TRawTrigList> trigs =
        stack->BuildRawTrigMeshForImg(tex.width(), tex.height(), !ds->IsFinal, srcFrame, true, res);
    if (!trigs)
        return;
    const TBounds2D meshBounds = TWarpStack::CalcTrigBounds(trigs.get());
    // The view matrix is cloned because the shift below would otherwise change the caller's matrix
    // for everything drawn after this shape.
    IMatrix M = VM ? VM->Clone() : TMatrixObj::Create();
    // Gradient textures are drawn a tenth of a pixel up and left so their edge meets the outline.
    if (!picture)
        M->Translate(-0.1f, -0.1f);
    TRenderCanvas* rc = gr->RenderCanvas();
    // All early returns lie above this line, so each clip set here is matched by the PopClip at
    // the end.
    rc->ClipPath(clip->PathData(), FCurve->IsWindingFill());
    TWarpStack::RenderWarpedImageClipped(rc->Canvas(), meshBounds, gr->ViewBounds(), trigs.get(), tex, M, !ds->IsFinal,
                                         opacity);
    rc->PopClip();
}

void TWarpedShape::DrawTo(TGLGraphics* gr, const IMatrix& VM)
{
    if (!gr || !FCurve || IsEmptyJobBounds(FCurve->JobBounds()))
        return;
    const TDrawState* ds = GetDrawState(gr);
    if (!ds)
        return;
    if (FFillSBM) {
        const float opacity = PictureOpacity(*ds);
        if (opacity > 0)
            DrawTextureWarped(gr, VM, true, ds->IsFinal ? FinalMeshRes : DraftMeshRes, opacity);
        // Returns even when the opacity was 0: a shape with a picture never falls through to the
        // outline and stroke drawing below.
        return;
    }
    if (ds->IsArmsJob && ds->IsLogoOnly && FSD.ToolNo == ctPrintOnly)
        return;
    if (FillBrush() && FillBrush()->Kind == TBrushKind::Gradient) {
        // The gradient appears in final output always, on screen outside wire frame and cut mode,
        // and in cut mode if only fills are asked for. Plain wire frame, for example, fails all
        // three and goes on to the outline.
        const bool shown = ds->IsFinal || (!ds->IsWireFrame && !ds->IsCutMode) || (ds->IsCutMode && ds->IsFillOnly);
        if (shown) {
            DrawTextureWarped(gr, VM, false, DraftMeshRes, 1);
            if (StrokeBrush() && gr->RenderCanvas())
                if (const std::unique_ptr<TGLPath> p = BuildPath(VM); p && p->PathData())
                    gr->RenderCanvas()->DrawPath(p->PathData(), *StrokeBrush(), 1);
            return;
        }
        // Not shown: the outline as a path shape without its fill.
        std::unique_ptr<TShapeFillBrush> fill = TakeFillBrush();
        // Colour and fill brush are taken off the shape itself for one base class draw and put
        // back after it. A return added between these lines would lose the gradient. The colour is
        // kept only in wire frame or when cut mode shows cuts alone.
        const uint32_t colour = FSD.Col;
        if (!(ds->IsWireFrame || (ds->IsCutMode && ds->IsCutOnly)))
            FSD.Col = 0;
        TBezierShape::DrawTo(gr, VM);
        FSD.Col = colour;
        SetFillBrush(std::move(fill));
        return;
    }
    if (!StrokeBrush()) {
        TBezierShape::DrawTo(gr, VM);
        return;
    }
    const float thickness = StrokeBrush()->Thickness;
    float k = CalcJtmWarpChainScale();
    float inv = 1;
    if (InverseScale(FSD.JTM, inv))
        k *= inv;
    // The base class reads the thickness from the brush, so it is scaled in place and restored
    // afterwards. Without the restore it would grow with each draw: at a factor of 1.5, a 2 would
    // become 3, then 4.5.
    StrokeBrush()->Thickness = thickness * k;
    TBezierShape::DrawTo(gr, VM);
    StrokeBrush()->Thickness = thickness;
}

// --- Export -------------------------------------------------------------------------------------------

void TWarpedShape::AddWarpedTextureToGMF(TGMFMetafile* gmf, const IMatrix& VM, const QImage& tex,
                                           const TPosVector& srcFrame, int32_t res, std::unique_ptr<TPathData> clip,
                                           bool winding)
{
    const TRefPtr<TWarpStack> stack = TextureStack();
    const std::unique_ptr<TRawTrigList> trigs =
        stack->BuildRawTrigMeshForImg(tex.width(), tex.height(), false, srcFrame, true, res);
    if (!trigs)
        return;
    // AddImage places an image by a single affine frame, which cannot express a bend, so the bend
    // is first worked into the pixels of a new image. Its size follows the output DPI up to the
    // texture limit, and placed receives the frame.
    QImage warped;
    TPosVector placed;
    if (!TWarpStack::CalcImageWarpedTexture(tex, IdentityPosVector, gmf->FOutputDPI, MaxExportTexture, trigs.get(),
                                            warped, placed))
        return;
    // The texture is placed in job space; the view matrix takes it where the clip path went.
    if (VM)
        placed = PosVecCompose(placed, MatrixObjToPosVec(VM));
    gmf->AddImage(TSharedBM::Create(warped), placed, std::move(clip), winding);
}

void TWarpedShape::AddToGMF(TGMFMetafile* gmf, const IMatrix& VM)
{
    if (!gmf)
        return;
    const IMatrix M = ComposeMatrices(FrameMatrix(FSD.JTM), VM);
    const float s = M ? M->GetScale() : 1.0f;
    const bool winding = FCurve && FCurve->IsWindingFill();
    // The path is already in view space through VM and may be null without an outline; a picture
    // is then still exported, only unclipped and without bleed.
    std::unique_ptr<TGPGraphicsPath> path = FCurve ? GetCurvePathData(FCurve.get(), VM) : nullptr;

    if (FFillSBM && FFillSBM->BM()) {
        std::unique_ptr<TPathData> clip;
        if (path) {
            if (FLD.WantBleed && FLD.BleedOS > 0) {
                auto bleed = std::make_unique<TStrokeBrush>();
                bleed->Color = FSD.Col;
                // A stroke is centred on the outline, so only half of it lies outside; hence the
                // factor 2. With an offset of 1, a bleed of 2 and s = 1 the stroke is 6 wide and
                // reaches 3 beyond the edge. s brings the width to the scale of the path.
                bleed->Thickness = 2 * (FLD.OffetVal + FLD.BleedOS) * s;
                gmf->AddShape(CopyPath(path.get()), 0, winding, nullptr, std::move(bleed), nullptr);
            }
            if (FLD.WantClip)
                clip = CopyPath(path.get());
        }
        const QImage tex = Premultiplied(*FFillSBM->BM());
        const TPosVector srcFrame = AffineFrom3Pts(PixelCorners(float(tex.width()), float(tex.height())), GradPva());
        AddWarpedTextureToGMF(gmf, VM, tex, srcFrame, ExportPictureMeshRes, std::move(clip), winding);
        return;
    }
    if (!FCurve)
        return;
    if (IsSolid() && FillBrush()) {
        // Only a gradient is bent into a texture; a solid fill brush exports its stroke alone.
        const QImage tex = MakeGradientTexture();
        // An empty texture means the fill brush is no gradient or its bounds are unusable. The
        // stroke below is exported either way.
        if (!tex.isNull() && path) {
            const TPosVector srcFrame =
                AffineFrom3Pts(PixelCorners(float(tex.width()), float(tex.height())), BoundsToCorners(FGradSrcBounds));
            AddWarpedTextureToGMF(gmf, VM, tex, srcFrame, ExportGradientMeshRes, CopyPath(path.get()), winding);
        }
        if (StrokeBrush() && path)
            gmf->AddShape(CopyPath(path.get()), 0, winding, nullptr, std::make_unique<TStrokeBrush>(*StrokeBrush()),
                          nullptr);
        return;
    }
    uint32_t fillCol = FSD.Col;
    // 0 doubles as the sign for no tool line. Fold, cut and perforation get a fixed colour, no
    // fill and the hairline width, whatever colour or stroke the shape has; other tools are
    // exported with their own.
    uint32_t toolCol = 0;
    switch (FSD.ToolNo) {
    case ctFold: toolCol = 0xFFD0D000u; break;
    case ctCut: toolCol = 0xFF0080FFu; break;
    case ctPerf: toolCol = 0xFF008000u; break;
    default: break;
    }
    if (toolCol)
        fillCol = 0;
    if (!path)
        return;
    std::unique_ptr<TStrokeBrush> stroke;
    if (StrokeBrush()) {
        stroke = std::make_unique<TStrokeBrush>(*StrokeBrush());
    } else {
        stroke = std::make_unique<TStrokeBrush>();
        stroke->Color = toolCol ? toolCol : FSD.Col;
        stroke->Thickness = 1;
    }
    // Ownership moves on to the metafile, so path is null from here on and must not be used again.
    std::unique_ptr<TPathData> pd(path.release());
    TGMFShapeObj* rec = nullptr;
    if (toolCol) {
        rec = gmf->AddShape(std::move(pd), 0, winding, nullptr, nullptr, nullptr);
        if (rec)
            rec->SetSimpleStroke(toolCol, ToolLineWidth);
    } else {
        rec = gmf->AddShape(std::move(pd), fillCol, winding, nullptr, std::move(stroke), nullptr);
    }
    // The tool goes into the record as a type of its own, so it does not have to be told from the
    // line colour.
    if (rec)
        rec->FShapeType = TGmfShapeType(ToolToGmfShapeType(FSD.ToolNo));
}

// --- Stored form --------------------------------------------------------------------------------------

void TWarpedShape::SaveToStream(TStream& s)
{
    // Whatever the reader accepts is written: a shape that has lost its bent outline (a fit that
    // gave nothing, a damaged curve chunk) keeps its source curve or picture, from which its group
    // bends it again, instead of vanishing on the next save.
    if (!FCurve && !FSrcBz && !FFillSBM)
        return;
    TObjectChunkWriter obj(s, cidWarpShape);
    WriteShapeBlock(s);
    if (FFillSBM)
        WriteFixedChunk(s, rtLogoData, EncodeRecord(FLD));
    // Both curves use the same chunk type and differ only in the tag, by which the loader tells
    // the bent outline from the source.
    WriteCurveChunk(s, FCurve.get(), tagLogoBaseCurve);
    WriteCurveChunk(s, FSrcBz.get(), tagWarpSrcCurve);
    if (FFillSBM && FFillSBM->BM())
        WriteSharedBitmap(s, FFillSBM);
    WriteName(s);
    WriteBrushChunks(s);
    WriteFixedChunk(s, rtFrame, EncodeRecord(GradPva()), tagGradPva);
    if (BoundsValid(FGradSrcBounds))
        WriteFixedChunk(s, rtBounds, EncodeRecord(FGradSrcBounds), tagGradSrcBounds);
    // An empty chain yields no stream and so no chunk, which fits the loader: it refuses a stored
    // count of 0. The parent warp is not written here; the group stores it once for all members.
    if (FWarpChain)
        if (const std::unique_ptr<TMemoryStream> chain = FWarpChain->SaveToStream())
            WriteVarChunk(s, rtStream, chain->Data(), tagWarpChain);
}

bool TWarpedShape::LoadFromStream(TStream& s, const TRHeader& beginHeader)
{
    bool haveBlock = false, haveData = false;
    const TObjectReadResult r = ReadObjectChunks(s, beginHeader, [&](const TRHeader& h) {
        switch (h.RType) {
        case rtShapeBlock: return ReadRequiredRecord(s, h, FSD, haveBlock);
        case rtLogoData: return ReadRequiredRecord(s, h, FLD, haveData);
        case rtCurve:
            if (h.RTag == tagLogoBaseCurve)
                FCurve = ReadCurveChunk(s, h);
            else if (h.RTag == tagWarpSrcCurve)
                FSrcBz = ReadCurveChunk(s, h);
            else
                return TChunkAction::Unknown;
            // Only an empty chunk fails at once. A curve that could not be read stays null and
            // counts as handled; the check at the end decides whether enough is left to keep the
            // shape.
            return h.RLen == 0 ? TChunkAction::Fail : TChunkAction::Handled;
        case rtBitmap:
        case rtBitmapRef: return ReadPictureChunk(s, h, FFillSBM);
        case rtText: return ReadNameChunk(s, h);
        case rtFillBrush:
        case rtStrokeBrush: return ReadBrushChunk(s, h);
        case rtFrame: {
            if (h.RLen != 24)
                return TChunkAction::Fail;
            uint8_t b[24];
            if (s.Read(b, 24) != 24)
                return TChunkAction::Fail;
            // The bytes are read before the tag is looked at, so a frame with another tag is
            // dropped while the stream still stands at the next chunk. The bounds below work the
            // same way.
            if (h.RTag == tagGradPva) {
                TPosVector f{};
                DecodePosVector(b, f);
                SetGradPva(f);
            }
            return TChunkAction::Handled;
        }
        case rtBounds: {
            if (h.RLen != 16)
                return TChunkAction::Fail;
            uint8_t b[16];
            if (s.Read(b, 16) != 16)
                return TChunkAction::Fail;
            if (h.RTag == tagGradSrcBounds)
                DecodeBounds(b, FGradSrcBounds);
            return TChunkAction::Handled;
        }
        case rtStream: {
            if (h.RTag != tagWarpChain)
                return TChunkAction::Unknown;
            const std::unique_ptr<TMemoryStream> ms = ReadStreamChunk(s, h);
            if (!ms)
                return TChunkAction::Fail;
            // A chain that does not load drops the shape: its picture or gradient cannot be placed.
            auto chain = MakeRef<TWarpStack>();
            // Loads into a local stack, because a failed load leaves the warps read so far in it;
            // FWarpChain is set only from a complete one.
            if (!chain->LoadFromStream(ms.get()))
                return TChunkAction::Fail;
            FWarpChain = chain;
            return TChunkAction::Handled;
        }
        default: return TChunkAction::Unknown;
        }
    });
    // A truncated object (no end chunk) is refused like every other kind's.
    if (r != TObjectReadResult::EndFound || !haveBlock || (!FSrcBz && !FFillSBM && !FCurve))
        return false;
    RecalcBounds();
    return true;
}

TRefPtr<TShape> TWarpedShape::LoadShapeFromStream(TStream& s, const TRHeader& beginHeader)
{
    return LoadNewShape<TWarpedShape>(s, beginHeader);
}

// --- TWarpedGroup -----------------------------------------------------------------------------------

TWarpedGroup::TWarpedGroup() = default;

// Releases the members in the destructor body, while FWarp still exists.
TWarpedGroup::~TWarpedGroup() { FShapes.FreeRefs(); }

void TWarpedGroup::AddShape(TRefPtr<TShape> shape)
{
    if (shape)
        FShapes.Add(shape.Detach());
}

// The order counts: the warp's geometry must be valid before members are bent through it, and the
// clones have no outline until RebuildWarpedShapes runs. Shapes whose WarpClone gives null are
// passed over by AddShape, so the group may hold fewer members than the list.
TRefPtr<TWarpedGroup> TWarpedGroup::FromFlatShapes(TWarpShape* Warp, const TReleaseList* Flat)
{
    if (!Warp || !Flat || Flat->Count() == 0)
        return nullptr;
    auto group = MakeRef<TWarpedGroup>();
    group->SetWarp(TRefPtr<TWarpShape>(Warp));
    Warp->ValidateGeo();
    for (int32_t i = 0; i < Flat->Count(); ++i)
        group->AddShape(ShapeAt(*Flat, i)->WarpClone(Warp));
    group->RebuildWarpedShapes();
    group->RecalcBounds();
    return group;
}

TShape* TWarpedGroup::ShapeItem(int32_t index) const
{
    if (index < 0 || index >= FShapes.Count())
        return nullptr;
    return ShapeAt(FShapes, index);
}

// To be called after the warp has changed. Each member bends its outline anew from its unbent
// source, so repeated changes do not pile up errors; members of other kinds are left alone.
void TWarpedGroup::RebuildWarpedShapes()
{
    for (int32_t i = 0; i < FShapes.Count(); ++i)
        if (auto* w = dynamic_cast<TWarpedShape*>(ShapeItem(i))) {
            w->SetParentWarp(FWarp.Get());
            w->RebuildWarp();
        }
    if (FWarp) {
        FWarp->InvalidateGeo();
        FWarp->ValidateGeo();
    }
    RecalcBounds();
}

bool TWarpedGroup::HasLogoChildren() const
{
    // Relies on the order of the tool numbers: whatever lies above ctPrintOnly counts.
    for (int32_t i = 0; i < FShapes.Count(); ++i)
        if (ShapeItem(i)->ToolNo() > ctPrintOnly)
            return true;
    return false;
}

int64_t TWarpedGroup::HeldBytes() const
{
    int64_t n = TShape::HeldBytes() + int64_t(sizeof(TWarpedGroup) - sizeof(TShape)) +
                int64_t(FShapes.Count()) * int64_t(sizeof(void*));
    for (int32_t i = 0; i < FShapes.Count(); ++i)
        n += ShapeAt(FShapes, i)->HeldBytes();
    // The warp is counted once here, as the members only share it.
    if (FWarp)
        n += int64_t(sizeof(TWarpShape)) + kHeapBlockOverhead;
    return n;
}

void TWarpedGroup::AddHeldPictures(std::vector<const ISharedBMIntf*>& pictures) const
{
    for (int32_t i = 0; i < FShapes.Count(); ++i)
        ShapeTreePictures(ShapeAt(FShapes, i), pictures);
}

TRefPtr<TShape> TWarpedGroup::Clone() const
{
    auto g = MakeRef<TWarpedGroup>();
    g->FSD = FSD;
    g->FName = FName;
    g->Selected = Selected;
    g->Flag = Flag;
    g->Zorder = Zorder;
    if (FWarp) {
        // The warp is cloned before the members so that each copied member can be linked to it. A
        // member's own Clone still points to the old warp, and without the new link later changes
        // to one group would bend shapes of the other.
        g->FWarp = FWarp->Clone();
        g->FWarp->InvalidateGeo();
        g->FWarp->ValidateGeo();
    }
    for (int32_t i = 0; i < FShapes.Count(); ++i) {
        auto* w = dynamic_cast<TWarpedShape*>(ShapeItem(i));
        if (!w)
            continue;
        TRefPtr<TShape> c = w->Clone();
        if (auto* wc = dynamic_cast<TWarpedShape*>(c.Get())) {
            wc->SetParentWarp(g->FWarp.Get());
            g->AddShape(std::move(c));
        }
    }
    return g;
}

void TWarpedGroup::FlattenTo(TRefList& list) const
{
    for (int32_t i = 0; i < FShapes.Count(); ++i)
        if (auto* w = dynamic_cast<TWarpedShape*>(ShapeItem(i)))
            w->FlattenTo(list);
}

bool TWarpedGroup::ExtractGeoChildRefs(TRefList& list, bool asClone)
{
    if (asClone) {
        FlattenTo(list);
        return true;
    }
    // The mark is set only when the real members are handed out, not when clones are.
    Flag = 666;
    for (int32_t i = 0; i < FShapes.Count(); ++i)
        ShapeItem(i)->ExtractGeoChildRefs(list, false);
    return true;
}

// Moves the warp first and then the members, whose outlines just take the frame and are not bent
// again. Without a warp nothing moves, so members and warp cannot drift apart.
void TWarpedGroup::Transform(const TPosVector& frame)
{
    if (!FWarp || !TransformKeepsFinite(frame))
        return;
    FWarp->Transform(PosVecToMatrixObj(frame));
    FWarp->RebuildGeo();
    for (int32_t i = 0; i < FShapes.Count(); ++i)
        ShapeItem(i)->Transform(frame);
    RecalcBounds();
}

int32_t TWarpedGroup::HitTest(float Jx, float Jy, float Tol)
{
    if (FShapes.Count() == 0 || !PtInBoundsTol({Jx, Jy}, FSD.JobBounds, 0))
        return -1;
    int32_t best = -1;
    for (int32_t i = 0; i < FShapes.Count(); ++i)
        best = std::max(best, ShapeItem(i)->HitTest(Jx, Jy, Tol));
    // The highest result among the members wins; -1 means that none was hit.
    return best;
}

void TWarpedGroup::DrawTo(TGLGraphics* gr, const IMatrix& VM)
{
    for (int32_t i = 0; i < FShapes.Count(); ++i)
        ShapeItem(i)->DrawTo(gr, VM);
}

void TWarpedGroup::DrawWFToCex(TGLCanvasEx* cex, const IMatrix& TM, const IMatrix& VM, uint32_t colour,
                                 uint32_t bgColour, float)
{
    if (!cex)
        return;
    if (!FWarp) {
        for (int32_t i = 0; i < FShapes.Count(); ++i)
            ShapeItem(i)->DrawWFToCex(cex, TM, VM, colour, bgColour, 1);
        return;
    }
    // With a warp, its mesh stands in for the members' outlines. The mesh goes through the job
    // frame first and then the view.
    if (FWarp->WarpGeo())
        FWarp->Cex_DrawMesh(cex, PosVecCompose(FWarp->JobJTM(), MatrixObjToPosVec(VM)));
}

// The group has no frame of its own, so pure and job bounds are the same. Without members the
// bounds stay invalid and JobPVA keeps its former corners.
void TWarpedGroup::RecalcBounds()
{
    TBounds2D b = InvalidBounds;
    for (int32_t i = 0; i < FShapes.Count(); ++i)
        b = BoundsUnion(b, ShapeItem(i)->JobBounds());
    FSD.JobBounds = b;
    FSD.PureBounds = b;
    if (BoundsValid(b))
        FSD.JobPVA = BoundsToCorners(b);
}

// Numbers the group before its members, with index running on through the tree: a group at 5 with
// three members that take one number each uses 5 to 8 and leaves 9 for the next shape.
void TWarpedGroup::RecalcZorder(int32_t& index)
{
    Zorder = index++;
    for (int32_t i = 0; i < FShapes.Count(); ++i)
        ShapeItem(i)->RecalcZorder(index);
}

void TWarpedGroup::SetColRecurs(uint32_t colour)
{
    TShape::SetColRecurs(colour);
    for (int32_t i = 0; i < FShapes.Count(); ++i)
        ShapeItem(i)->SetColRecurs(colour);
}

void TWarpedGroup::SaveToStream(TStream& s)
{
    // The loader refuses a group without members or warp, so none is written.
    if (FShapes.Count() == 0 || !FWarp)
        return;
    TObjectChunkWriter obj(s, cidWarpGroup);
    WriteShapeBlock(s);
    // Must come before the members, because the loader links each member to the warp as it
    // arrives.
    if (const std::unique_ptr<TMemoryStream> warp = FWarp->SaveToStream())
        WriteVarChunk(s, rtStream, warp->Data(), tagGroupWarp);
    WriteName(s);
    for (int32_t i = 0; i < FShapes.Count(); ++i)
        ShapeItem(i)->SaveToStream(s);
}

bool TWarpedGroup::LoadFromStream(TStream& s, const TRHeader& beginHeader)
{
    bool haveBlock = false;
    const TObjectReadResult r = ReadObjectChunks(s, beginHeader, [&](const TRHeader& h) {
        switch (h.RType) {
        case rtBegin: {
            // One member that cannot be read fails the whole group.
            TRefPtr<TShape> member = LoadShapeFromHeader(h, s);
            if (!member)
                return TChunkAction::Fail;
            if (auto* w = dynamic_cast<TWarpedShape*>(member.Get()))
                w->SetParentWarp(FWarp.Get());
            AddShape(std::move(member));
            return TChunkAction::Handled;
        }
        case rtStream: {
            if (h.RTag != tagGroupWarp)
                return TChunkAction::Unknown;
            const std::unique_ptr<TMemoryStream> ms = ReadStreamChunk(s, h);
            if (!ms)
                return TChunkAction::Fail;
            FWarp = TWarpShape::LoadWarpFromStream(ms.get());
            return FWarp ? TChunkAction::Handled : TChunkAction::Fail;
        }
        case rtText: return ReadNameChunk(s, h);
        case rtShapeBlock: return ReadRequiredRecord(s, h, FSD, haveBlock);
        default: return TChunkAction::Unknown;
        }
    });
    if (r != TObjectReadResult::EndFound || !haveBlock || !FWarp || FShapes.Count() == 0)
        return false;
    // The members keep the outlines they were stored with; nothing is bent again on loading.
    FWarp->ValidateGeo();
    RecalcBounds();
    return true;
}

TRefPtr<TShape> TWarpedGroup::LoadShapeFromStream(TStream& s, const TRHeader& beginHeader)
{
    return LoadNewShape<TWarpedGroup>(s, beginHeader);
}
