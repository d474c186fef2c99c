/*
 * Implements a document shape that wraps one bezier curve, from bounds and hit testing to drawing,
 * metafile export and the stored form. The shape's own values live in FSD, while the curve holds
 * its own transform and a copy of the fill rule, so a change to either must be passed on, and the
 * bounds recalculated after a change of geometry. Screen drawing and export follow the same path:
 * build the curve's outline through the view matrix, choose a pen with DrawStroke or ExportStroke,
 * then fill or stroke by tool and brush. A gradient frame is kept in the curve's untransformed
 * space and goes through JTM and then the view matrix before use.
 */
#include "document/BezierShape.h"
#include "document/WarpedShape.h"
#include "curves/GLBezierPath.h"
#include "foundation/base/CutTool.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "platform/Stream.h"
#include "render/gl/GLCanvasEx.h"
#include "render/gl/GLGraphics.h"
#include "foundation/geometry/GLPathObject.h"
#include "render/gmf/GMFClass.h"
#include "render/canvas/PrinterMetrics.h"
#include "render/canvas/RenderCanvas.h"
#include <algorithm>

// The values are alternating dash and gap lengths. Zero, negative and unknown numbers give an
// empty list, which the pen builders take as an unbroken line.
std::vector<float> DashPreset(int32_t dashNo)
{
    switch (dashNo) {
    case 1: return {2.5f, 2.5f};
    case 2: return {5, 5};
    case 3: return {7, 2.5f};
    default: return {};
    }
}

bool PrintPageEnabled() { return UserPaperSize().Enabled; }

namespace {

// Tool colours of the print-and-cut mode; logo-only drawing also colours the visible tools.
bool ToolColour(int32_t tool, bool logoOnly, bool forExport, uint32_t& colour)
{
    // The colour may be used only when the result is true: the print variants write it even when
    // they return false, and the default case leaves it unset.
    switch (tool) {
    case ctFold: colour = FoldToolColor; return true;
    case ctCut: colour = CutToolColor; return true;
    case ctPerf: colour = forExport ? PerfExportColor : PerfToolColor; return true;
    case ctFoldPrint: colour = FoldToolColor; return logoOnly;
    case ctCutPrint: colour = CutToolColor; return logoOnly;
    case ctPerfPrint: colour = PerfToolColor; return logoOnly;
    default: return false;
    }
}

// Dash lengths are counted in pen widths, so callers pass k = view scale / pen width. With a view
// scale of 4 and a pen of 2, {2.5, 2.5} becomes {5, 5}, and 5 widths of 2 pixels are 10 pixels,
// which is 2.5 at scale 4.
std::vector<float> ScaledDashes(const std::vector<float>& d, float k)
{
    std::vector<float> out(d);
    for (float& v : out)
        v *= k;
    return out;
}

// The unit square's corners (0,0), (1,0), (0,1) onto the frame's three points.
TMatrix UnitSquareTo(const TPosVector& pts)
{
    // The rows are the frame's two edge vectors and its origin. Points (10,20), (30,20) and
    // (10,50) give rows (20,0), (0,30) and (10,20), so the corner (1,1) lands on (30,50).
    TMatrix m;
    m.m11 = pts.WidthVec.X - pts.OriginPt.X;
    m.m12 = pts.WidthVec.Y - pts.OriginPt.Y;
    m.m21 = pts.HeightVec.X - pts.OriginPt.X;
    m.m22 = pts.HeightVec.Y - pts.OriginPt.Y;
    m.m31 = pts.OriginPt.X;
    m.m32 = pts.OriginPt.Y;
    return m;
}

// An empty matrix means no change. WidthVec and HeightVec are corner positions, not directions, so
// all three are mapped as points, translation included.
TPosVector MapTriple(const IMatrix& M, const TPosVector& t)
{
    if (!M)
        return t;
    return {M->toPt(t.OriginPt), M->toPt(t.WidthVec), M->toPt(t.HeightVec)};
}

} // namespace

TBezierShape::TBezierShape(TBezierCurvePtr aCurve) : FCurve(std::move(aCurve))
{
    if (FCurve) {
        // The transform has to be taken over before RecalcBounds, which works out JobPVA from
        // FSD.JTM.
        FSD.JTM = FCurve->JTM();
        RecalcBounds();
    }
}

void TBezierShape::SetCurve(TBezierCurvePtr curve)
{
    if (curve.get() == FCurve.get()) {
        (void)curve.release(); // the same object: keep the one share already held
        return;
    }
    // An empty curve is accepted here: RecalcBounds then leaves both bounds invalid and JobPVA at
    // identity.
    FCurve = std::move(curve);
    RecalcBounds();
}

void TBezierShape::SetIsSolid(bool value)
{
    if (!FCurve)
        return;
    if (!value) {
        FCurve->SetIsForceClose(false);
        FSD.IsWireframe = true;
    } else if (FSD.IsWireframe) {
        // Closing is forced only on the way back from wireframe. A shape that is already solid
        // keeps its flag, so the open contours PathDataToBezierShape allows are not closed by a
        // repeated SetIsSolid(true).
        FCurve->SetIsForceClose(true);
        FSD.IsWireframe = false;
    }
    FCurve->SetIsSolid(value);
}

bool TBezierShape::HasGradPva() const
{
    if (!FillBrush() || FillBrush()->Kind != TBrushKind::Gradient)
        return false;
    return PtDistSqr(GradPva().OriginPt, GradPva().WidthVec) > 0.01f ||
           PtDistSqr(GradPva().OriginPt, GradPva().HeightVec) > 0.01f;
}

// Only ctCut counts; the other cutting tools, ctPerf and ctCutPrint among them, give false.
bool TBezierShape::HasCutCurves() const { return FCurve && FCurve->IsValid() && FSD.ToolNo == ctCut; }

std::unique_ptr<TGLPath> TBezierShape::BuildPath(const IMatrix& M) const
{
    return FCurve ? BezierCurveToGLPath(FCurve.get(), M) : nullptr;
}

// A solid shape loses its fill brush so that the plain colour shows, while a line shape keeps its
// stroke brush and only has it recoloured. The brush colour is made opaque, so 0x00FF8000 is
// stored there as 0xFFFF8000, but FSD.Col keeps the value as given.
void TBezierShape::SetCol(uint32_t colour)
{
    FSD.Col = colour;
    if (IsSolid())
        SetFillBrush(nullptr);
    else if (StrokeBrush())
        StrokeBrush()->Color = colour | 0xFF000000u;
}

// A dash number and a stroke brush exclude each other. Zero also drops the brush and leaves a
// plain line in FSD.Col; a negative number keeps the brush in charge.
void TBezierShape::SetDashNo(int32_t n)
{
    FSD.DashNo = n;
    if (n >= 0)
        SetStrokeBrush(nullptr);
}

// --- Geometry -------------------------------------------------------------------------------------

void TBezierShape::RecalcBounds()
{
    // These are the values of a shape without a curve, set first so that the early return leaves
    // no stale bounds behind.
    FSD.JobBounds = InvalidBounds;
    FSD.PureBounds = InvalidBounds;
    FSD.JobPVA = IdentityPosVector;
    if (!FCurve)
        return;
    FSD.PureBounds = FCurve->PureBounds();
    TBounds2D jb = FCurve->JobBounds();
    const float w = jb.Max.X - jb.Min.X, h = jb.Max.Y - jb.Min.Y;
    // A straight horizontal or vertical line gets a job box 0.1 thick, so a vertical line at x =
    // 10 spans 9.95 to 10.05. A single point, flat both ways, is left as it is. PureBounds stays
    // exact, so JobPVA is not affected by the widening.
    const bool zeroW = std::fabs(w) <= 0.0001f, zeroH = std::fabs(h) <= 0.0001f;
    if (zeroW && !zeroH) {
        jb.Min.X -= 0.05f;
        jb.Max.X += 0.05f;
    } else if (zeroH && !zeroW) {
        jb.Min.Y -= 0.05f;
        jb.Max.Y += 0.05f;
    }
    FSD.JobBounds = jb;
    // JobPVA is the untransformed box carried through JTM, so it turns with the shape, whereas
    // JobBounds is the upright box around it.
    FSD.JobPVA = PosVecMapCorners(FSD.JTM, BoundsToCorners(FSD.PureBounds));
}

void TBezierShape::Transform(const TPosVector& frame)
{
    // A frame that would lead to values that are not finite is refused, and the shape stays as it
    // was.
    if (!FCurve || !TransformKeepsFinite(frame))
        return;
    FSD.JTM = PosVecCompose(FSD.JTM, frame);
    // The curve needs the new transform before RecalcBounds, because the job bounds are asked from
    // the curve.
    FCurve->SetJTM(FSD.JTM);
    RecalcBounds();
}

void TBezierShape::FillRuleChanged()
{
    if (FCurve)
        FCurve->SetIsWindingFill(FSD.ISWindingFill);
}

int32_t TBezierShape::HitTest(float Jx, float Jy, float Tol)
{
    if (!FCurve)
        return -1;
    // The curve's copy of the fill rule is refreshed first, so the result does not depend on
    // FillRuleChanged having run since FSD was last changed.
    FCurve->SetIsWindingFill(FSD.ISWindingFill);
    return FCurve->JobHitTest(TPointF(Jx, Jy), Tol);
}

int64_t CurveHeldBytes(const TBezierCurve* c)
{
    if (!c)
        return 0;
    // Each contour costs its own block plus a pointer to it. A curve of 10 points in 2 contours
    // therefore counts four block overheads: the curve, the point block and the two contours. The
    // counts are widened to 64 bits before they are multiplied.
    constexpr int64_t entry = int64_t(sizeof(void*)) + kHeapBlockOverhead;
    // The points are held in place in one block.
    return int64_t(sizeof(TBezierCurve)) + kHeapBlockOverhead +
           int64_t(c->PtCount()) * int64_t(sizeof(TBezierCurvePoint)) + (c->PtCount() > 0 ? kHeapBlockOverhead : 0) +
           int64_t(c->ContourCount()) * (int64_t(sizeof(TBezierContour)) + entry);
}

int64_t TBezierShape::HeldBytes() const
{
    // The base class already counts sizeof(TShape), so only the difference in size is added.
    int64_t n = TShape::HeldBytes() + int64_t(sizeof(TBezierShape) - sizeof(TShape)) +
                CurveHeldBytes(FCurve.get());
    if (FPaint)
        n += int64_t(sizeof(TPaint)) + kHeapBlockOverhead;
    if (FillBrush())
        n += int64_t(sizeof(TShapeFillBrush)) + kHeapBlockOverhead;
    if (StrokeBrush())
        n += int64_t(sizeof(TShapeStrokeBrush)) + kHeapBlockOverhead;
    return n;
}

TRefPtr<TShape> TBezierShape::Clone() const
{
    if (!FCurve)
        return nullptr;
    TBezierCurvePtr c = FCurve->Clone();
    if (!c)
        return nullptr;
    auto s = MakeRef<TBezierShape>();
    // The curve goes straight into FCurve rather than through SetCurve, so no bounds are
    // recalculated here.
    s->FCurve = std::move(c);
    CopyBaseTo(s.Get());
    CopyBrushesTo(s.Get());
    return s;
}

TRefPtr<TShape> TBezierShape::WarpClone(TWarpShape* warp) const
{
    if (!FCurve)
        return nullptr;
    auto w = MakeRef<TWarpedShape>();
    w->FSD = FSD;
    w->FName = FName;
    w->Selected = Selected;
    w->Flag = Flag;
    w->Zorder = Zorder;
    // This must come before SetGradPva below: it also copies the frame in untransformed space,
    // which that call then replaces with the job-space one.
    CopyBrushesTo(w.Get());
    // The gradient frame and bounds move into the source job space the warp bends.
    w->SetGradPva(PosVecMapCorners(FCurve->JTM(), GradPva()));
    if (BoundsValid(FSD.JobBounds))
        w->SetGradSrcBounds(FSD.JobBounds);
    w->SetSrcBz(FCurve->Clone());
    w->SetParentWarp(warp);
    return w;
}

// The target gets brush objects of its own, so later edits on one shape do not reach the other.
// Only the base brush part is copied, with DefaultKind reset to None. The gradient frame travels
// only with a fill brush, and a missing brush leaves the target's own in place.
void TBezierShape::CopyBrushesTo(TBezierShape* target) const
{
    if (FillBrush()) {
        auto b = std::make_unique<TShapeFillBrush>();
        static_cast<TBrush&>(*b) = *FillBrush();
        b->DefaultKind = TBrushKind::None;
        target->SetFillBrush(std::move(b));
        target->SetGradPva(GradPva());
    }
    if (StrokeBrush()) {
        auto b = std::make_unique<TShapeStrokeBrush>();
        static_cast<TStrokeBrush&>(*b) = *StrokeBrush();
        b->DefaultKind = TBrushKind::None;
        target->SetStrokeBrush(std::move(b));
    }
}

// The shape is a leaf and adds just one entry for itself, either a clone or a reference to this
// object.
bool TBezierShape::ExtractBezierChildRefs(TRefList& list, bool asClone)
{
    if (asClone)
        AddShapeOwned(list, Clone());
    else
        AddShapeRef(list, this);
    return true;
}

bool TBezierShape::ExtractGeoChildRefs(TRefList& list, bool asClone)
{
    return ExtractBezierChildRefs(list, asClone);
}

// --- Job path -------------------------------------------------------------------------------------

std::unique_ptr<TGPGraphicsPath> TBezierShape::BuildJobGraphicsPath(const IMatrix& TM)
{
    std::unique_ptr<TGPGraphicsPath> p = BuildCurveJobPath(FCurve.get(), TM);
    if (!p)
        return nullptr;
    // The dash lengths go out unscaled, unlike in DrawStroke, and a preset number takes priority
    // over the brush's custom dash.
    if (FSD.DashNo > 0)
        p->FDashArray = DashPreset(FSD.DashNo);
    else if (StrokeBrush() && StrokeBrush()->Dash == TStrokeDash::Custom)
        p->FDashArray = StrokeBrush()->CustomDash;
    return p;
}

void TBezierShape::DumpJobGraphicPaths(std::vector<std::unique_ptr<TGPGraphicsPath>>& list, const IMatrix& TM)
{
    if (auto p = BuildJobGraphicsPath(TM))
        list.push_back(std::move(p));
}

// --- Drawing --------------------------------------------------------------------------------------

std::unique_ptr<TStrokeBrush> TBezierShape::DrawStroke(float s, const TDrawState* ds) const
{
    // Here w is the least pen width in pixels, j the scale of the shape's own transform and s that
    // of the view. A null result means there is no special pen, and the caller decides whether a
    // plain line is drawn.
    const float w = FSD.ToolNo <= ctPrintOnly ? 1.0f : 2.0f;
    const float j = PosVecScale(FSD.JTM);
    std::unique_ptr<TStrokeBrush> out;
    const std::vector<float> preset = DashPreset(FSD.DashNo);
    if (!IsSolid() && FSD.DashNo > 0) {
        out = std::make_unique<TStrokeBrush>();
        out->Kind = TBrushKind::Solid;
        out->Color = FSD.Col;
        out->Thickness = w;
        if (!preset.empty())
            out->SetCustomDash(ScaledDashes(preset, s / w), 0);
    } else if (StrokeBrush() && StrokeBrush()->Dash == TStrokeDash::Custom && StrokeBrush()->CustomDash.size() > 1) {
        // With w at 2 the brush's thickness is not used; only tools up to ctPrintOnly take it from
        // the brush.
        float d = w > 1 ? w : StrokeBrush()->Thickness * j;
        // Thinner than w on screen: w wide. Below one pixel per millimetre w / s would widen the pen
        // as the view zooms out (ten pixels at a tenth), with dashes of a fraction of a pixel each.
        if (w > d * s)
            d = std::min(w / s, w);
        // For a thickness of 0.25 with j = 1, w = 1 and s = 2, 0.25 * 2 is below 1, so d becomes
        // min(0.5, 1) = 0.5 and t is 1. The dashes are then scaled by 2, so {3, 1} is drawn as 6
        // and 2 pixels.
        const float t = std::max(d, 1.0f);
        out = std::make_unique<TStrokeBrush>();
        out->Kind = TBrushKind::Solid;
        out->Color = StrokeBrush()->Color;
        out->Thickness = t;
        out->SetCustomDash(ScaledDashes(StrokeBrush()->CustomDash, s / t), StrokeBrush()->DashOffset);
        return out; // no tool colours for a rescaled custom dash
    } else if (StrokeBrush()) {
        out = std::make_unique<TStrokeBrush>(*StrokeBrush());
        // The thickness follows the zoom but never falls below w: 0.5 with j = 2 and s = 3 gives 3
        // pixels, while at s = 0.1 it would be 0.1 and w is used.
        out->Thickness = std::max(StrokeBrush()->Thickness * j * s, w);
    } else {
        return nullptr;
    }
    uint32_t tc;
    // Without a draw state the drawing counts as not logo-only, so the print variants of the tools
    // keep their own colours.
    if (PrintPageEnabled() && ToolColour(FSD.ToolNo, ds && ds->IsLogoOnly, false, tc))
        out->Color = tc;
    return out;
}

// Works like DrawStroke, and the two should change together, but the least width is ExportPenWidth
// for every tool. With no draw state here, print tools keep their own colours, and ctPerf gets its
// export colour.
std::unique_ptr<TStrokeBrush> TBezierShape::ExportStroke(float s) const
{
    const float w = ExportPenWidth;
    const float j = PosVecScale(FSD.JTM);
    std::unique_ptr<TStrokeBrush> out;
    const std::vector<float> preset = DashPreset(FSD.DashNo);
    if (!IsSolid() && FSD.DashNo > 0) {
        out = std::make_unique<TStrokeBrush>();
        out->Color = FSD.Col;
        out->Thickness = w;
        if (!preset.empty())
            out->SetCustomDash(ScaledDashes(preset, s / w), 0);
    } else if (StrokeBrush() && StrokeBrush()->Dash == TStrokeDash::Custom && StrokeBrush()->CustomDash.size() > 1) {
        float d = StrokeBrush()->Thickness * j;
        if (w > d * s)
            d = std::min(w / s, w); // as for the screen
        const float t = std::max(d, 1.0f);
        out = std::make_unique<TStrokeBrush>();
        out->Color = StrokeBrush()->Color;
        out->Thickness = t;
        out->SetCustomDash(ScaledDashes(StrokeBrush()->CustomDash, s / t), StrokeBrush()->DashOffset);
        return out;
    } else if (StrokeBrush()) {
        out = std::make_unique<TStrokeBrush>(*StrokeBrush());
        out->Thickness = std::max(StrokeBrush()->Thickness * j * s, w);
    } else {
        return nullptr;
    }
    uint32_t tc;
    if (PrintPageEnabled() && ToolColour(FSD.ToolNo, false, true, tc))
        out->Color = tc;
    return out;
}

void TBezierShape::DrawTo(TGLGraphics* gr, const IMatrix& VM)
{
    TDrawState* ds = GetDrawState(gr);
    if (!FCurve || !ds || !gr->RenderCanvas())
        return;
    std::unique_ptr<TGLPath> glp = BuildPath(VM);
    if (!glp || !glp->PathData())
        return;
    const TPathData* pd = glp->PathData();
    TRenderCanvas* rc = gr->RenderCanvas();
    const float s = VM ? VM->GetScale() : 1.0f;
    const int32_t tool = FSD.ToolNo;
    const bool winding = FSD.ISWindingFill;
    uint32_t colour = FSD.Col;
    const float penWidth = tool == ctFold ? 2.0f : 1.0f;
    // Muted drawing applies in wireframe mode outside final output: colours are softened and
    // brushes are ignored.
    const bool muted = !ds->IsFinal && ds->IsWireFrame;

    if (ds->IsArmsJob) {
        // In this mode a logo-only pass shows everything except ctPrintOnly, and any other pass
        // shows only shapes that are not on a tool layer.
        const bool drawn = ds->IsLogoOnly ? tool != ctPrintOnly : !IsToolLayer(tool);
        if (!drawn)
            return;
    }
    if (ds->IsLogoOnly) {
        if (tool == ctFoldPrint)
            colour = FoldToolColor;
        else if (tool == ctCutPrint)
            colour = CutToolColor;
        else if (tool == ctPerfPrint)
            colour = PerfToolColor;
    }
    // Final output leaves tool layers out altogether, so the branches below need not deal with
    // them there.
    if (ds->IsFinal && IsToolLayer(tool))
        return;

    auto strokeWith = [&](const TStrokeBrush& b) { rc->DrawPath(pd, b, 1); };
    // Returns false when there is no gradient to paint, which tells the caller to fill in its own
    // way.
    auto gradientFill = [&]() -> bool {
        if (!FillBrush() || FillBrush()->Kind != TBrushKind::Gradient)
            return false;
        if (!HasGradPva()) {
            rc->FillPath(pd, *FillBrush(), 1, winding);
        } else {
            const TPosVector pts = MapTriple(VM, PosVecMapCorners(FSD.JTM, GradPva()));
            rc->FillPathGR(pd, FillBrush(), 1, UnitSquareTo(pts), winding);
        }
        return true;
    };

    // A solid shape on a tool layer appears as an outline in the tool's colour; its fill and its
    // brushes are not used.
    if (IsSolid() && IsToolLayer(tool) && !ds->IsFinal) {
        TStrokeBrush line;
        line.Join = TStrokeJoin::Round;
        line.Color = tool == ctFold ? FoldToolColor : tool == ctPerf ? PerfToolColor : CutLineColor;
        line.Thickness = tool == ctCut ? 1.0f : 2.0f;
        strokeWith(line);
    } else if (ds->IsFinal || ds->IsFillOnly) {
        const auto stroke = DrawStroke(s, ds);
        if (IsSolid()) {
            if (!gradientFill())
                rc->FillPath(pd, colour, 1, winding);
            if (stroke)
                strokeWith(*stroke);
        } else if (stroke) {
            strokeWith(*stroke);
        } else {
            rc->DrawPath(pd, colour, penWidth, 1);
        }
    } else {
        if (muted)
            colour = SoftenColor(colour);
        if (ds->ForceDashedGeo) {
            // The forced dash replaces all brushes and tool pens. Because this branch returns
            // early, it has to reset the canvas pen itself, as the end of the method does.
            TStrokeBrush dashed;
            dashed.Color = colour;
            dashed.Thickness = 1;
            dashed.Dash = TStrokeDash::Dash;
            strokeWith(dashed);
            rc->Stroke().Thickness = 1;
            return;
        }
        // Remembers that the brush pass has already drawn the outline, so the line branches below
        // do not draw it a second time.
        bool stroked = false;
        const bool cutMode = ShapeUnit().GlobalCutMode;
        // Brushes show only outside cut mode and when not muted; in cut mode even solid shapes are
        // drawn as lines further down.
        if (!cutMode && !muted && (FillBrush() || StrokeBrush())) {
            if (FillBrush() && !gradientFill())
                rc->FillPath(pd, *FillBrush(), 1, winding);
            if (const auto stroke = DrawStroke(s, ds)) {
                strokeWith(*stroke);
                stroked = true;
            }
        }
        if (!IsSolid() || cutMode) {
            // The tolerance is 0, so a box reaching past the cut area at all changes the colour of
            // the plain line below.
            if (cutMode && !BoundsInsideTol(FSD.JobBounds, RectFToBounds(ShapeUnit().CutAreaRect), 0))
                colour = OutsideCutAreaColor;
            if (!stroked) {
                if (const auto stroke = DrawStroke(s, ds))
                    strokeWith(*stroke);
                else
                    rc->DrawPath(pd, DarkenColor34(colour), penWidth, 1);
            }
        } else if (FSD.IsWireframe || muted) {
            if (!stroked)
                rc->DrawPath(pd, colour, 1, 1);
        } else if (!FillBrush()) {
            rc->FillPath(pd, colour, 1, winding);
        }
    }
    // The canvas pen is shared with whatever is drawn next, so its width is put back to 1.
    rc->Stroke().Thickness = 1;
}

void TBezierShape::DrawWFToCex(TGLCanvasEx* cex, const IMatrix& TM, const IMatrix& VM, uint32_t colour,
                                   uint32_t bgColour, float penWidth)
{
    if (!cex || !FCurve)
        return;
    std::unique_ptr<TGLPath> p = BuildPath(ComposeMatrices(TM, VM));
    if (p)
        cex->DrawUnderPath(std::move(p), colour, penWidth, bgColour, penWidth);
}

void TBezierShape::AddToGMF(TGMFMetafile* gmf, const IMatrix& VM)
{
    if (!gmf || !FCurve)
        return;
    std::unique_ptr<TGPGraphicsPath> path = GetCurvePathData(FCurve.get(), VM);
    if (!path)
        return;
    const float s = VM ? VM->GetScale() : 1.0f;
    std::unique_ptr<TStrokeBrush> stroke = ExportStroke(s);
    std::unique_ptr<TBrush> fill;
    TPosVector frame{};
    bool haveFrame = false;
    // Solid shapes on a tool layer are exported as lines, matching their look on screen. A line
    // always gets a pen, if need be a plain one in FSD.Col, while a filled shape without a stroke
    // stays without an outline.
    const bool strokeOnly = !IsSolid() || IsToolLayer(FSD.ToolNo);
    if (strokeOnly) {
        if (!stroke) {
            stroke = std::make_unique<TStrokeBrush>();
            stroke->Color = FSD.Col;
            stroke->Thickness = ExportPenWidth;
        }
    } else if (FillBrush() && FillBrush()->Kind == TBrushKind::Gradient) {
        fill = std::make_unique<TBrush>(*FillBrush());
        haveFrame = true;
        if (HasGradPva()) {
            frame = MapTriple(VM, PosVecMapCorners(FSD.JTM, GradPva()));
        } else {
            // These corners are already in job space, so only the view matrix is applied; going
            // through JTM again would transform them twice.
            frame = MapTriple(VM, BoundsToCorners(FCurve->JobBounds()));
        }
    } else {
        fill = std::make_unique<TBrush>(TBrush::MakeSolid(FSD.Col));
    }
    // Worked out before the call below, because fill is moved away there and could already be
    // empty when another argument is evaluated.
    const uint32_t fillCol = fill ? FSD.Col : 0;
    std::unique_ptr<TPathData> pd(path.release());
    TGMFShapeObj* rec = gmf->AddShape(std::move(pd), fillCol, FSD.ISWindingFill, std::move(fill), std::move(stroke),
                                      haveFrame ? &frame : nullptr);
    if (rec)
        rec->FShapeType = TGmfShapeType(ToolToGmfShapeType(FSD.ToolNo));
}

// --- Stored form ----------------------------------------------------------------------------------

void TBezierShape::SaveToStream(TStream& s)
{
    // Nothing is written without a curve, in keeping with LoadFromStream, which rejects an object
    // that has none.
    if (!FCurve)
        return;
    TObjectChunkWriter obj(s, cidBezierShape);
    WriteShapeBlock(s);
    WriteCurveChunk(s, FCurve.get(), tagNone);
    WriteBrushChunks(s);
    if (HasGradPva())
        WriteFixedChunk(s, rtFrame, EncodeRecord(GradPva()), tagGradPva);
    WriteName(s);
}

bool TBezierShape::LoadFromStream(TStream& s, const TRHeader& beginHeader)
{
    bool haveBlock = false;
    const TObjectReadResult r = ReadObjectChunks(s, beginHeader, [&](const TRHeader& h) {
        switch (h.RType) {
        case rtShapeBlock: return ReadRequiredRecord(s, h, FSD, haveBlock);
        // An empty curve chunk fails the load instead of leaving a shape with no geometry.
        case rtCurve: FCurve = ReadCurveChunk(s, h); return h.RLen == 0 ? TChunkAction::Fail : TChunkAction::Handled;
        case rtText: return ReadNameChunk(s, h);
        case rtFillBrush:
        case rtStrokeBrush: return ReadBrushChunk(s, h);
        case rtFrame:
            if (h.RTag != tagGradPva)
                return TChunkAction::Unknown;
            {
                // The frame is three points of two 4-byte floats, 3 * 2 * 4 = 24 bytes.
                uint8_t buf[24];
                if (ReadChunkBlock(s, int64_t(h.RLen), buf, 24) == 0)
                    return TChunkAction::Fail;
                TPosVector f{};
                DecodePosVector(buf, f);
                SetGradPva(f);
            }
            return TChunkAction::Handled;
        default: return TChunkAction::Unknown;
        }
    });
    // The end marker, the shape block and the curve are all required; name, brushes and gradient
    // frame are optional. After a failure the object may be partly filled and should be discarded.
    if (r != TObjectReadResult::EndFound || !haveBlock || !FCurve)
        return false;
    // The curve's copy of the fill rule is not stored.
    FillRuleChanged();
    return true;
}

void TBezierShape::WriteBrushChunks(TStream& s) const
{
    // A brush that is absent writes no chunk, so a freshly loaded shape has none either.
    if (FillBrush())
        WriteFillBrushChunk(s, FillBrush(), uint8_t(FillBrush()->DefaultKind), tagNone);
    if (StrokeBrush())
        WriteStrokeBrushChunk(s, StrokeBrush(), uint8_t(StrokeBrush()->DefaultKind), tagNone);
}

TChunkAction TBezierShape::ReadBrushChunk(TStream& s, const TRHeader& h)
{
    if (h.RType == rtFillBrush)
        SetFillBrush(ReadFillBrushChunk(s, h));
    else if (h.RType == rtStrokeBrush)
        SetStrokeBrush(ReadStrokeBrushChunk(s, h));
    else
        return TChunkAction::Unknown;
    // The brush is set before this test, so an empty chunk has already replaced it when the
    // failure is reported.
    return h.RLen == 0 ? TChunkAction::Fail : TChunkAction::Handled;
}

TRefPtr<TShape> TBezierShape::LoadShapeFromStream(TStream& s, const TRHeader& beginHeader)
{
    return LoadNewShape<TBezierShape>(s, beginHeader);
}

// --- Conversions ----------------------------------------------------------------------------------

TBezierCurvePtr PathDataToBezierCurve(const TPathData* path)
{
    if (!path)
        return nullptr;
    TBezierNodeCurvePtr c = BuildNodeCurveFromPath(path, nullptr);
    if (!c)
        return nullptr;
    c->SetIsSolid(true);
    c->SetIsForceClose(true);
    // The node curve's ownership passes to the base curve pointer; c is empty afterwards.
    return TBezierCurvePtr(c.release());
}

TRefPtr<TBezierShape> PathDataToBezierShape(const TPathData* path)
{
    // A path of fewer than two points has no segment to draw and gives no shape.
    if (!path || path->Count() < 2)
        return nullptr;
    TBezierCurvePtr c = PathDataToBezierCurve(path);
    if (!c)
        return nullptr;
    // Undoes the closing set by PathDataToBezierCurve: the shape is solid, yet its open contours
    // are not forced shut. This happens before the constructor reads the curve's transform and
    // bounds.
    c->SetIsForceClose(false);
    c->SetIsSolid(true);
    return MakeRef<TBezierShape>(std::move(c));
}
