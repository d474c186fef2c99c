/*
 * Holds a set of shapes together with one cut outline and passes drawing, export, flattening and
 * storing on to the members in list order, with the outline last wherever it is flattened, drawn
 * or exported. Bounds, hit testing, the wireframe and the job path come from the cut outline
 * alone, so a group without one answers these with invalid bounds, -1 or nothing. The group's
 * frame in FSD.JTM and the outline's frame are kept equal by Transform, which also moves each
 * member by the same step. Loading fills the members and the outline first and derives the bounds
 * at the end.
 */
#include "document/LogoGroup.h"
#include "curves/GLBezierPath.h"
#include "document/BezierShape.h"
#include "document/LogoShape.h"
#include "document/files/ShapeLoaders.h"
#include "foundation/base/CutTool.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "platform/Stream.h"
#include "render/gl/GLCanvasEx.h"
#include "render/gl/GLGraphics.h"
#include "foundation/geometry/GLPathObject.h"
#include "render/gmf/GMFClass.h"
#include "render/canvas/RenderCanvas.h"

// A shape whose Clone returns null is left out, so the group can hold fewer members than the list.
// Detach hands the clone's reference to FList, which then owns it.
TLogoGroup::TLogoGroup(TBezierCurvePtr cutCurve, const TReleaseList* shapes) : FCutCurve(std::move(cutCurve))
{
    FSD.JTM = IdentityPosVector;
    if (shapes)
        for (int32_t i = 0; i < shapes->Count(); ++i)
            if (TRefPtr<TShape> c = ShapeAt(*shapes, i)->Clone()) {
                c->Selected = false;
                FList.Add(c.Detach());
            }
    RecalcBounds();
}

std::unique_ptr<TGLPath> TLogoGroup::BuildPath(const IMatrix& M) const
{
    return FCutCurve ? BezierCurveToGLPath(FCutCurve.get(), M) : nullptr;
}

int64_t TLogoGroup::HeldBytes() const
{
    int64_t n = TShape::HeldBytes() + int64_t(sizeof(TLogoGroup) - sizeof(TShape)) +
                CurveHeldBytes(FCutCurve.get()) + int64_t(FList.Count()) * int64_t(sizeof(void*));
    for (int32_t i = 0; i < FList.Count(); ++i)
        n += ShapeAt(FList, i)->HeldBytes();
    return n;
}

void TLogoGroup::AddHeldPictures(std::vector<const ISharedBMIntf*>& pictures) const
{
    for (int32_t i = 0; i < FList.Count(); ++i)
        ShapeTreePictures(ShapeAt(FList, i), pictures);
}

TRefPtr<TShape> TLogoGroup::Clone() const
{
    // The constructor copies the members and leaves the copies unselected. It also resets the
    // frame to identity and derives bounds, so FSD has to be assigned afterwards for the copy to
    // keep the group's frame.
    auto g = MakeRef<TLogoGroup>(FCutCurve ? FCutCurve->Clone() : nullptr, &FList);
    g->FSD = FSD;
    g->Flag = Flag;
    g->Selected = Selected;
    g->Zorder = Zorder;
    g->FName = FName;
    return g;
}

void TLogoGroup::FlattenTo(TRefList& list) const
{
    // Members go in before the outline, and a nested group flattens itself in turn, so no group
    // object reaches the list from here.
    for (int32_t i = 0; i < FList.Count(); ++i)
        ShapeAt(FList, i)->FlattenTo(list);
    if (!FCutCurve)
        return;
    auto cut = MakeRef<TBezierShape>(FCutCurve->Clone());
    // The same value as the default of LogoToolColor; change both together.
    cut->SetCol(0xFF0080FFu);
    cut->SetToolNo(ctCut);
    cut->Transform(IdentityPosVector);
    AddShapeOwned(list, TRefPtr<TShape>(std::move(cut)));
}

void TLogoGroup::Transform(const TPosVector& frame)
{
    // Tested before anything moves: a refused frame leaves members, outline and group where they
    // were, still aligned.
    if (!TransformKeepsFinite(frame))
        return;
    for (int32_t i = 0; i < FList.Count(); ++i)
        ShapeAt(FList, i)->Transform(frame);
    // The outline is given the group's whole frame rather than this step, so its points must be in
    // the group's own space.
    FSD.JTM = PosVecCompose(FSD.JTM, frame);
    if (FCutCurve)
        FCutCurve->SetJTM(FSD.JTM);
    RecalcBounds();
}

int32_t TLogoGroup::HitTest(float Jx, float Jy, float Tol)
{
    return FCutCurve ? FCutCurve->JobHitTest(TPointF(Jx, Jy), Tol) : -1;
}

void TLogoGroup::RecalcBounds()
{
    FSD.PureBounds = FCutCurve ? FCutCurve->PureBounds() : InvalidBounds;
    FSD.JobBounds = FCutCurve ? FCutCurve->JobBounds() : InvalidBounds;
    FSD.JobPVA = PosVecMapCorners(FSD.JTM, BoundsToCorners(FSD.PureBounds));
}

// The group takes its number before its members. Starting at 5 with three plain members that take
// one number each, the group gets 5, the members 6, 7 and 8, and index leaves as 9.
void TLogoGroup::RecalcZorder(int32_t& index)
{
    Zorder = index++;
    for (int32_t i = 0; i < FList.Count(); ++i)
        ShapeAt(FList, i)->RecalcZorder(index);
}

std::unique_ptr<TGPGraphicsPath> TLogoGroup::BuildJobGraphicsPath(const IMatrix& TM)
{
    return BuildCurveJobPath(FCutCurve.get(), TM);
}

void TLogoGroup::DrawTo(TGLGraphics* gr, const IMatrix& VM)
{
    TDrawState* ds = GetDrawState(gr);
    if (!ds)
        return;
    const bool inside = BoundsInsideTol(FSD.JobBounds, PrintableArea(true), 0);
    const auto C = BuildPath(VM);
    // Members are painted only when the outline lies inside the shrunken printable area; outside
    // it just the dashed outline shows, in the stronger colour.
    const bool cutModeWithoutArms = ds->IsCutMode && !ds->IsArmsJob;
    if (!ds->IsCutOnly && !ds->IsWireFrame && inside && !cutModeWithoutArms)
        for (int32_t i = 0; i < FList.Count(); ++i) {
            TShape* m = ShapeAt(FList, i);
            if (m->ToolNo() != ctFold && m->ToolNo() != ctCut)
                m->DrawTo(gr, VM);
        }
    if (C && C->PathData() && !ds->IsFinal && !ds->IsFillOnly && gr->RenderCanvas()) {
        TStrokeBrush dashed;
        dashed.Color = ds->IsWireFrame || ds->IsCutOnly || !inside ? 0xFF0080FFu : 0xFFB0B0FFu;
        dashed.Thickness = 1;
        dashed.Dash = TStrokeDash::Dash;
        gr->RenderCanvas()->DrawPath(C->PathData(), dashed, 1);
        // Puts the canvas's shared stroke back to solid, so the dash does not carry over to later
        // drawing.
        gr->RenderCanvas()->Stroke().Dash = TStrokeDash::Solid;
    }
}

void TLogoGroup::DrawWFToCex(TGLCanvasEx* cex, const IMatrix& TM, const IMatrix& VM, uint32_t colour,
                                 uint32_t bgColour, float penWidth)
{
    if (!cex || !FCutCurve)
        return;
    if (auto p = BuildPath(ComposeMatrices(TM, VM)))
        cex->DrawUnderPath(std::move(p), colour, penWidth, bgColour, penWidth);
}

void TLogoGroup::AddToGMF(TGMFMetafile* gmf, const IMatrix& VM)
{
    if (!gmf)
        return;
    // Must stay paired with EndGroup below; the records added between them belong to the group.
    gmf->AddGroup(FName);
    for (int32_t i = 0; i < FList.Count(); ++i)
        ShapeAt(FList, i)->AddToGMF(gmf, VM);
    if (FCutCurve)
        AddCutOutlineRecord(gmf, std::unique_ptr<TPathData>(GetCurvePathData(FCutCurve.get(), VM).release()),
                            FSD.ISWindingFill);
    gmf->EndGroup();
}

void TLogoGroup::SaveToStream(TStream& s)
{
    // An empty group writes no chunk at all, which matches LoadFromStream refusing one with
    // neither members nor outline.
    if (FList.Count() == 0 && !FCutCurve)
        return;
    TObjectChunkWriter obj(s, cidLogoGroup);
    WriteShapeBlock(s);
    WriteCurveChunk(s, FCutCurve.get(), tagNone);
    WriteName(s);
    for (int32_t i = 0; i < FList.Count(); ++i)
        ShapeAt(FList, i)->SaveToStream(s);
}

bool TLogoGroup::LoadFromStream(TStream& s, const TRHeader& beginHeader)
{
    bool haveBlock = false;
    const TObjectReadResult r = ReadObjectChunks(s, beginHeader, [&](const TRHeader& h) {
        switch (h.RType) {
        case rtBegin: {
            // A begin header inside the group starts a member. One member that cannot be loaded
            // fails the whole group.
            TRefPtr<TShape> m = LoadShapeFromHeader(h, s);
            if (!m)
                return TChunkAction::Fail;
            FList.Add(m.Detach());
            return TChunkAction::Handled;
        }
        case rtCurve:
            if (h.RLen == 0)
                return TChunkAction::Fail;
            FCutCurve = ReadCurveChunk(s, h);
            return TChunkAction::Handled;
        case rtText: return ReadNameChunk(s, h);
        case rtShapeBlock: return ReadRequiredRecord(s, h, FSD, haveBlock);
        default: return TChunkAction::Unknown;
        }
    });
    // Members without an outline load too: the writer stores such a group, and refusing it would
    // lose its members.
    if (r == TObjectReadResult::Failed || !haveBlock || (!FCutCurve && FList.Count() == 0))
        return false;
    RecalcBounds();
    return true;
}

TRefPtr<TShape> TLogoGroup::LoadShapeFromStream(TStream& s, const TRHeader& beginHeader)
{
    return LoadNewShape<TLogoGroup>(s, beginHeader);
}
