/*
 * Draws, exports, flattens and stores a bitmap that has two optional outlines: the base outline
 * clips the picture and carries the bleed, the cut outline goes to the cutter. FSD.JTM places the
 * bitmap, and Transform copies it into both curves, so drawing code applies the frame itself only
 * for the bitmap. RecalcBounds must follow a change of curve or frame, since the inside test and
 * the dimming in DrawTo read the stored job bounds. FlattenTo splits the object into a print-only
 * picture and a separate cut path, while saving keeps the parts together in tagged chunks.
 */
#include "document/LogoShape.h"
#include "curves/GLBezierPath.h"
#include "document/BezierShape.h"
#include "document/WarpedShape.h"
#include "foundation/base/CutTool.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "platform/Stream.h"
#include "render/gl/GLCanvasEx.h"
#include "render/gl/GLGraphics.h"
#include "foundation/geometry/GLPathObject.h"
#include "render/gmf/GMFClass.h"
#include "render/canvas/RenderCanvas.h"
#include <QImage>
#include <algorithm>

// Tool numbers without a case of their own share the default colour. DrawTo and FlattenTo both ask
// here, so the outline keeps its colour when the shape is flattened.
uint32_t LogoToolColor(int32_t toolNo)
{
    switch (toolNo) {
    case ctFold: return 0xFFD0D000u;
    case ctPerf: return 0xFF008000u;
    default: return 0xFF0080FFu;
    }
}

TBounds2D PrintableArea(bool shrink)
{
    TBounds2D area = RectFToBounds(ShapeUnit().CutAreaRect);
    // The negative inflation pulls in each side: a cut area from 0 to 300 wide becomes 12.5 to
    // 287.5. Nothing is taken off when the page has marks of its own or no print page is in use.
    if (shrink && PrintPageEnabled() && !ShapeUnit().CurrentHasPageMarks)
        area = BoundsInflate(area, -PrintMarkMargin);
    return area;
}

namespace {
TBezierCurvePtr CloneCurve(const TBezierCurve* c) { return c ? c->Clone() : nullptr; }
} // namespace

TLogoShape::TLogoShape(ISharedBM image, TBezierCurvePtr baseCurve, TBezierCurvePtr cutCurve)
    : FBaseCurve(std::move(baseCurve)), FCutCurve(std::move(cutCurve)), FImage(SharedImages().AddSBM(image))
{
    // Only the base outline supplies a frame here. With just a picture or a cut outline, the frame
    // has to come later, from Transform, a copy or the stored block.
    if (FBaseCurve)
        FSD.JTM = FBaseCurve->JTM();
    RecalcBounds();
}

void TLogoShape::SetBaseCurve(TBezierCurvePtr c)
{
    // SetBzrGeo wraps a raw pointer, so the curve already held can come back in a second owner.
    // Giving up that second ownership keeps the curve alive; a plain move would delete it and
    // leave FBaseCurve dangling. The bounds are not refreshed here, so call RecalcBounds or
    // Transform after a real change.
    if (c.get() == FBaseCurve.get()) {
        (void)c.release();
        return;
    }
    FBaseCurve = std::move(c);
}

void TLogoShape::SetCutCurve(TBezierCurvePtr c)
{
    // The same guard against two owners of one curve as in SetBaseCurve, and again the bounds are
    // left as they were.
    if (c.get() == FCutCurve.get()) {
        (void)c.release();
        return;
    }
    FCutCurve = std::move(c);
}

std::unique_ptr<TGLPath> TLogoShape::BuildPath(TBezierCurve* curve, const IMatrix& M) const
{
    return curve ? BezierCurveToGLPath(curve, M) : nullptr;
}

// --- Geometry -------------------------------------------------------------------------------------

void TLogoShape::RecalcBounds()
{
    FSD.JobBounds = InvalidBounds;
    FSD.PureBounds = InvalidBounds;
    FSD.JobPVA = IdentityPosVector;
    // The sources are tried from weakest to strongest, each overwriting the one before: picture,
    // base outline, cut outline. A 200 by 100 picture whose cut outline runs from -5 to 205 across
    // therefore ends up 210 wide, not 200.
    if (FImage) {
        const QImage* bm = FImage->BM();
        if (!bm)
            return;
        FSD.PureBounds = MakeBoundsXY(0, 0, float(bm->width()), float(bm->height()));
        FSD.JobBounds = CornersBounds(PosVecMapCorners(FSD.JTM, BoundsToCorners(FSD.PureBounds)));
    }
    if (FBaseCurve) {
        FSD.PureBounds = FBaseCurve->PureBounds();
        FSD.JobBounds = FBaseCurve->JobBounds();
    }
    if (FCutCurve) {
        FSD.PureBounds = FCutCurve->PureBounds();
        FSD.JobBounds = FCutCurve->JobBounds();
    }
    // Comes last because it maps whichever pure bounds won above through the frame.
    FSD.JobPVA = PosVecMapCorners(FSD.JTM, BoundsToCorners(FSD.PureBounds));
}

void TLogoShape::Transform(const TPosVector& frame)
{
    if (!TransformKeepsFinite(frame))
        return;
    // The curves receive the composed frame, not the step, which keeps them in register with the
    // picture however many moves are made.
    FSD.JTM = PosVecCompose(FSD.JTM, frame);
    if (FBaseCurve)
        FBaseCurve->SetJTM(FSD.JTM);
    if (FCutCurve)
        FCutCurve->SetJTM(FSD.JTM);
    RecalcBounds();
}

int32_t TLogoShape::HitTest(float Jx, float Jy, float Tol)
{
    const TPointF p{Jx, Jy};
    const int32_t a = FBaseCurve ? FBaseCurve->JobHitTest(p, Tol) : -1;
    const int32_t b = FCutCurve ? FCutCurve->JobHitTest(p, Tol) : -1;
    // A missing curve counts as -1, so a hit on either outline wins over a miss on the other: -1
    // and 2 give 2. The picture's own area is not tested.
    return std::max(a, b);
}

// --- Copies ---------------------------------------------------------------------------------------

int64_t TLogoShape::HeldBytes() const
{
    return TShape::HeldBytes() + int64_t(sizeof(TLogoShape) - sizeof(TShape)) +
           CurveHeldBytes(FBaseCurve.get()) + CurveHeldBytes(FCutCurve.get());
}

void TLogoShape::AddHeldPictures(std::vector<const ISharedBMIntf*>& pictures) const
{
    if (FImage)
        pictures.push_back(FImage.get());
}

TRefPtr<TShape> TLogoShape::Clone() const
{
    // The curves are copied deeply so the two shapes can be edited apart, while the bitmap stays
    // shared.
    auto s = MakeRef<TLogoShape>(FImage, CloneCurve(FBaseCurve.get()), CloneCurve(FCutCurve.get()));
    CopyBaseTo(s.Get());
    s->SetCol(FSD.Col);
    s->FLD = FLD;
    return s;
}

TRefPtr<TShape> TLogoShape::FlatClone() const
{
    TRefPtr<TShape> c = Clone();
    // The cast holds because Clone above makes a TLogoShape.
    auto* logo = static_cast<TLogoShape*>(c.Get());
    logo->FLD.WantClip = true;
    // Without a silhouette the picture's own rectangle becomes the base outline, in pixels: a 200
    // by 100 picture gives (0,0), (200,0), (200,100), (0,100). Clipping to it loses nothing, and
    // callers get a curve to work with. It needs the shape's frame, or it would sit at pixel
    // coordinates in job space.
    if (!logo->FBaseCurve && FImage && FImage->BM()) {
        const float w = float(FImage->BM()->width()), h = float(FImage->BM()->height());
        TBezierCurvePtr r = NewBezierCurve();
        r->BeginUpdate();
        r->MoveTo({0, 0});
        r->Lineto({w, 0});
        r->Lineto({w, h});
        r->Lineto({0, h});
        r->CloseCurrent(true);
        r->EndUpdate();
        r->SetIsSolid(true);
        r->SetIsForceClose(true);
        r->SetJTM(FSD.JTM);
        logo->FBaseCurve = std::move(r);
    }
    return c;
}

void TLogoShape::FlattenTo(TRefList& list) const
{
    TRefPtr<TShape> pic = FlatClone();
    auto* picture = static_cast<TLogoShape*>(pic.Get());
    // The printed half must not carry the cut outline, which is added below as a shape of its own.
    // The identity Transform moves nothing but passes the frame to the curve and derives the
    // bounds again, now from the base outline.
    picture->FCutCurve.reset();
    picture->FSD.ToolNo = ctPrintOnly;
    picture->Transform(IdentityPosVector);
    // Read before the move, because the list takes over pic and it must not be used afterwards.
    const bool selected = picture->Selected;
    const int32_t layer = picture->FSD.LayerID;
    AddShapeOwned(list, std::move(pic));
    if (!FCutCurve)
        return;
    TBezierCurvePtr cut = FCutCurve->Clone();
    cut->Normalize();
    // Taken after Normalize and before the curve is moved away, so the new shape gets the frame
    // that belongs to the normalized points.
    const TPosVector frame = cut->JTM();
    auto shape = MakeRef<TBezierShape>(std::move(cut));
    shape->SetJTM(frame);
    shape->Selected = selected;
    shape->SetLayerID(layer);
    // Tool numbers up to ctPrintOnly would not cut, so the path falls back to ctCut; higher ones
    // are kept, such that a perforating outline can stay one.
    const int32_t tool = FSD.ToolNo <= ctPrintOnly ? ctCut : FSD.ToolNo;
    shape->SetToolNo(tool);
    shape->SetCol(LogoToolColor(tool));
    shape->Zorder = Zorder;
    shape->RecalcBounds();
    shape->Transform(IdentityPosVector);
    AddShapeOwned(list, TRefPtr<TShape>(std::move(shape)));
}

TRefPtr<TShape> TLogoShape::WarpClone(TWarpShape* warp) const
{
    // Callers must expect null: the warp bends the base outline, and without one there is nothing
    // to bend.
    if (!FBaseCurve)
        return nullptr;
    auto w = MakeRef<TWarpedShape>();
    w->FSD = FSD;
    w->SetLD(FLD);
    w->FName = FName;
    w->Selected = Selected;
    w->Flag = Flag;
    w->Zorder = Zorder;
    w->SetFillSBM(FImage);
    // The picture's corners in job space place the texture that the warp bends.
    if (FImage && FImage->BM())
        w->SetGradPva(
            PosVecMapCorners(FSD.JTM, {{0, 0}, {float(FImage->BM()->width()), 0}, {0, float(FImage->BM()->height())}}));
    else
        w->SetGradPva(IdentityPosVector);
    // A copy, so that changes to the warped shape's source leave this shape's outline alone.
    w->SetSrcBz(FBaseCurve->Clone());
    w->SetParentWarp(warp);
    return w;
}

bool TLogoShape::ExtractGeoChildRefs(TRefList& list, bool asClone)
{
    // With asClone the list gets an independent copy; without it the entry is this very shape, and
    // changes made through the list reach it.
    if (asClone)
        AddShapeOwned(list, Clone());
    else
        AddShapeRef(list, this);
    return true;
}

// --- Job path -------------------------------------------------------------------------------------

std::unique_ptr<TGPGraphicsPath> TLogoShape::BuildJobGraphicsPath(const IMatrix& TM)
{
    return BuildCurveJobPath(FCutCurve.get(), TM);
}

void TLogoShape::DumpJobGraphicPaths(std::vector<std::unique_ptr<TGPGraphicsPath>>& list, const IMatrix& TM)
{
    // A shape that yields no path adds no entry, so the list never receives a null from here.
    if (auto p = BuildJobGraphicsPath(TM))
        list.push_back(std::move(p));
}

// --- Drawing and export ---------------------------------------------------------------------------

bool TLogoShape::IsInside() const { return BoundsInsideTol(FSD.JobBounds, PrintableArea(FCutCurve != nullptr), 0); }

void TLogoShape::DrawTo(TGLGraphics* gr, const IMatrix& VM)
{
    TDrawState* ds = GetDrawState(gr);
    if (!ds || !gr->RenderCanvas())
        return;
    if (const auto filter = ShapeUnit().LogoRenderFilter; filter && !filter(this))
        return;
    TRenderCanvas* rc = gr->RenderCanvas();
    // The bitmap is in pixels and needs frame and view together. The outlines carry the frame
    // themselves, so they are built with VM alone; using M for them would apply the frame twice.
    const IMatrix M = ComposeMatrices(FrameMatrix(FSD.JTM), VM);
    const float s = M ? M->GetScale() : 1.0f;
    const auto B = BuildPath(FBaseCurve.get(), VM);
    const auto C = BuildPath(FCutCurve.get(), VM);
    // Borrowed pointers: B and C must stay alive until the last draw call below.
    const TPathData* b = B ? B->PathData() : nullptr;
    const TPathData* c = C ? C->PathData() : nullptr;
    const bool inside = IsInside();
    // Full strength inside the printable area, a quarter outside. Final output overrides both with
    // 1. Wireframe dims only a shape that is inside, to 0.13; one outside keeps 0.25.
    float opacity = inside ? 1.0f : 0.25f;
    if (ds->IsFinal)
        opacity = 1;
    else if (ds->IsCutOnly)
        opacity = 0;
    else if (opacity == 1 && ds->IsWireFrame)
        opacity = 0.13f;

    if (!ds->IsCutOnly) {
        if (b && FLD.WantBleed && FLD.BleedOS > 0) {
            TStrokeBrush bleed;
            bleed.Color = FSD.Col;
            // A stroke is centred on its path, so the width is doubled to reach the wanted
            // distance outward. An offset of 3 and a bleed of 2 at scale 1 give a stroke of 10, of
            // which 5 lies outside. It is drawn before the picture, which then covers the inner
            // half.
            bleed.Thickness = 2 * (FLD.OffetVal + FLD.BleedOS) * s;
            bleed.Join = TStrokeJoin::Round;
            rc->DrawPath(b, bleed, opacity);
        }
        // Kept in a variable so that the push and the pop of the clip depend on the same condition
        // and stay balanced.
        const bool clip = FLD.WantClip && b;
        if (clip)
            rc->ClipPath(b, false);
        if (FImage && FImage->BM()) {
            const QImage* bm = FImage->BM();
            const TRectF r(0, 0, float(bm->width()), float(bm->height()));
            rc->DrawBitmapAffine(bm, r, r, MatrixObjToMatrix(M), opacity);
        }
        if (clip)
            rc->PopClip();
        // Drawn after the clip is removed and over the picture, so the band covers the picture's
        // edge on both sides of the outline.
        if (b && FLD.InnerBleed && FLD.WantBleed) {
            TStrokeBrush inner;
            inner.Color = FSD.Col;
            inner.Thickness = 3 * s;
            inner.Join = TStrokeJoin::Round;
            rc->DrawPath(b, inner, opacity);
        }
    }
    const uint32_t T = LogoToolColor(FSD.ToolNo);
    if (ds->IsWireFrame && !ds->IsFinal && c)
        rc->DrawPath(c, T, 1, 1);
    if (ds->IsCutOnly && !ds->IsFinal && c) {
        if (!inside) {
            rc->DrawPath(c, 0xFF808080u, 1, 1);
        } else {
            // A solid white line goes under the dashes, so the gaps stay readable on any
            // background.
            rc->DrawPath(c, 0xFFFFFFFFu, 1, 1);
            TStrokeBrush dashed;
            dashed.Color = T;
            dashed.Thickness = 1;
            dashed.Dash = TStrokeDash::Dash;
            rc->DrawPath(c, dashed, 1);
            rc->Stroke().Dash = TStrokeDash::Solid;
        }
    }
}

void TLogoShape::DrawSolidTo(TGLGraphics* gr, const IMatrix& VM)
{
    TDrawState* ds = GetDrawState(gr);
    if (!ds || !FCutCurve || !gr->RenderCanvas())
        return;
    const auto C = BuildPath(FCutCurve.get(), VM);
    if (!C || !C->PathData())
        return;
    TRenderCanvas* rc = gr->RenderCanvas();
    const TPathData* c = C->PathData();
    // The order of the tests decides: final and fill-only output is filled even when logo-only or
    // wireframe is also set, and logo-only then suppresses the remaining screen styles.
    if (ds->IsFinal || ds->IsFillOnly) {
        rc->FillPath(c, FSD.Col, 1, FSD.ISWindingFill);
        return;
    }
    if (ds->IsLogoOnly)
        return;
    if (FSD.IsWireframe || ds->IsWireFrame) {
        rc->DrawPath(c, ds->IsWireFrame ? SoftenColor(FSD.Col) : FSD.Col, 1, 1);
    } else if (ds->ForceDashedGeo) {
        TStrokeBrush dashed;
        dashed.Color = FSD.Col;
        dashed.Thickness = 1;
        dashed.Dash = TStrokeDash::Dash;
        rc->DrawPath(c, dashed, 1);
    } else {
        rc->FillPath(c, FSD.Col, 1, FSD.ISWindingFill);
    }
}

void TLogoShape::DrawWFToCex(TGLCanvasEx* cex, const IMatrix& TM, const IMatrix& VM, uint32_t colour,
                                 uint32_t bgColour, float penWidth)
{
    // The cut outline is preferred; the base outline stands in when there is none.
    TBezierCurve* outline = FCutCurve ? FCutCurve.get() : FBaseCurve.get();
    if (!cex || !outline)
        return;
    if (auto p = BuildPath(outline, ComposeMatrices(TM, VM)))
        cex->DrawUnderPath(std::move(p), colour, penWidth, bgColour, penWidth);
}

void TLogoShape::AddToGMF(TGMFMetafile* gmf, const IMatrix& VM)
{
    if (!gmf)
        return;
    // A null matrix is read as identity: the scale becomes 1, and the image record gets a freshly
    // created matrix.
    const IMatrix M = ComposeMatrices(FrameMatrix(FSD.JTM), VM);
    const float s = M ? M->GetScale() : 1.0f;
    const auto B = FBaseCurve ? GetCurvePathData(FBaseCurve.get(), VM) : nullptr;
    auto C = FCutCurve ? GetCurvePathData(FCutCurve.get(), VM) : nullptr;
    // Each record takes ownership of its path, and B can be needed up to three times, so it is
    // cloned per use. It may be called only when B is set. C is used once and is released instead.
    auto copyB = [&]() { return std::unique_ptr<TPathData>(B->Clone().release()); };
    if (B) {
        if (FLD.WantBleed && FLD.BleedOS > 0) {
            auto stroke = std::make_unique<TStrokeBrush>();
            stroke->Color = FSD.Col;
            stroke->Thickness = 2 * (FLD.OffetVal + FLD.BleedOS) * s;
            gmf->AddShape(copyB(), 0, FSD.ISWindingFill, nullptr, std::move(stroke), nullptr);
        }
        if (FImage && FImage->BM()) {
            std::unique_ptr<TPathData> clip = FLD.WantClip ? copyB() : nullptr;
            gmf->AddImage(FImage, MatrixObjToPosVec(M ? M : TMatrixObj::Create()), std::move(clip), false);
        }
        if (FLD.InnerBleed && FLD.WantBleed) {
            auto stroke = std::make_unique<TStrokeBrush>();
            stroke->Color = FSD.Col;
            stroke->Thickness = 3 * s;
            stroke->Join = TStrokeJoin::Round;
            gmf->AddShape(copyB(), 0, FSD.ISWindingFill, nullptr, std::move(stroke), nullptr);
        }
    }
    if (C)
        AddCutOutlineRecord(gmf, std::unique_ptr<TPathData>(C.release()), FSD.ISWindingFill);
}

// --- Stored form ----------------------------------------------------------------------------------

void TLogoShape::SaveToStream(TStream& s)
{
    // With no picture and no outline nothing is written; LoadFromStream would refuse such an
    // object.
    if (!FImage && !FBaseCurve && !FCutCurve)
        return;
    TObjectChunkWriter obj(s, cidLogoShape);
    WriteShapeBlock(s);
    WriteFixedChunk(s, rtLogoData, EncodeRecord(FLD));
    WriteCurveChunk(s, FBaseCurve.get(), tagLogoBaseCurve);
    WriteCurveChunk(s, FCutCurve.get(), tagLogoCutCurve);
    WriteSharedBitmap(s, FImage);
    WriteName(s);
}

bool TLogoShape::LoadFromStream(TStream& s, const TRHeader& beginHeader)
{
    bool haveBlock = false, haveData = false;
    const TObjectReadResult r = ReadObjectChunks(s, beginHeader, [&](const TRHeader& h) {
        switch (h.RType) {
        case rtShapeBlock: return ReadRequiredRecord(s, h, FSD, haveBlock);
        case rtLogoData: return ReadRequiredRecord(s, h, FLD, haveData);
        case rtCurve:
            // Both outlines share one record type, so only the tag tells them apart; a curve with
            // another tag is reported as unknown instead of replacing either.
            if (h.RTag == tagLogoBaseCurve)
                FBaseCurve = ReadCurveChunk(s, h);
            else if (h.RTag == tagLogoCutCurve)
                FCutCurve = ReadCurveChunk(s, h);
            else
                return TChunkAction::Unknown;
            // An empty curve chunk fails the load, although its tag is known.
            return h.RLen == 0 ? TChunkAction::Fail : TChunkAction::Handled;
        case rtBitmap:
        case rtBitmapRef: return ReadPictureChunk(s, h, FImage);
        case rtText: return ReadNameChunk(s, h);
        default: return TChunkAction::Unknown;
        }
    });
    // Shape block and logo data are both required, along with at least one of picture, base
    // outline and cut outline. On failure the object may already be partly filled and should be
    // dropped.
    if (r == TObjectReadResult::Failed || !haveBlock || !haveData || (!FImage && !FBaseCurve && !FCutCurve))
        return false;
    // Waits until the chunks are read, since the result depends on the frame, the picture and both
    // curves.
    RecalcBounds();
    return true;
}

TRefPtr<TShape> TLogoShape::LoadShapeFromStream(TStream& s, const TRHeader& beginHeader)
{
    return LoadNewShape<TLogoShape>(s, beginHeader);
}
