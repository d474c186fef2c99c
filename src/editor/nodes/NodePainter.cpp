/*
 * Draws the node editor's marks on a canvas and keeps the list of gizmos that float beside nodes.
 * Points come in as screen pixels; boxes and the cross are rounded to whole pixels first, while
 * curves and arrow heads keep their fractions. The hot, primary and selected boxes take their look
 * from one table of metrics and share one drawing method. The gizmo list owns its gizmos, but
 * their layers live in the view, so removing a gizmo also has to clear its layer there.
 */
#include "editor/nodes/NodePainter.h"

#include "foundation/base/FloatMath.h"
#include "render/gl/GLCanvasEx.h"
#include "render/gl/GLLayerManagerClass.h"
#include "render/gl/GLLayerUtils.h"

#include <cmath>

namespace {

// Halves go to the even neighbour in the default rounding mode: 2.5 becomes 2 and 3.5 becomes 4.
TPoint NodePainterRoundPt(const TPointF& p)
{
    return {int32_t(std::nearbyint(double(p.X))), int32_t(std::nearbyint(double(p.Y)))};
}

} // namespace

bool TNodePainter::cexGetNodeSize_Apt(int32_t NodeState, TNodeMetric& NM) const
{
    // Reset first, so a state sets just what differs from the defaults and an unknown state leaves
    // defaults behind with false.
    NM = TNodeMetric();
    switch (NodeState) {
    case 1: return true;
    case 2: NM.Size = 6; return true;
    case 3:
        NM.Size = 4;
        NM.Solid = true;
        return true;
    case 4: NM.Solid = true; return true;
    default: return false;
    }
}

void TNodePainter::cexDrawNode_NodeState(TGLCanvasEx* cex, const TPointF& Pt, const TNodeMetric& NM) const
{
    const TPoint P = NodePainterRoundPt(Pt);
    // Round matters for solid nodes; a hollow box ignores it.
    if (NM.Solid)
        cex->BlackNode(P, NM.Round, NM.Size, NM.Color);
    else
        cex->DrawBox(P, NM.Color, NM.Size);
}

void TNodePainter::cexDrawNode_Apt_Cold(TGLCanvasEx* cex, const TPointF& Pt) const
{
    const TPoint P = NodePainterRoundPt(Pt);
    // The white box is one pixel larger and drawn first, so it frames the blue one on dark
    // drawings.
    cex->DrawBox(P, 0xFFFFFFFF, 3);
    cex->DrawBox(P, NodeBlue, 2);
}

void TNodePainter::cexDrawNode_Apt_Hot(TGLCanvasEx* cex, const TPointF& Pt) const
{
    TNodeMetric nm;
    cexGetNodeSize_Apt(2, nm);
    cexDrawNode_NodeState(cex, Pt, nm);
}

void TNodePainter::cexDrawNode_Apt_Prim(TGLCanvasEx* cex, const TPointF& Pt) const
{
    TNodeMetric nm;
    cexGetNodeSize_Apt(3, nm);
    cexDrawNode_NodeState(cex, Pt, nm);
}

void TNodePainter::cexDrawNode_Apt_Sel(TGLCanvasEx* cex, const TPointF& Pt) const
{
    TNodeMetric nm;
    cexGetNodeSize_Apt(4, nm);
    cexDrawNode_NodeState(cex, Pt, nm);
}

void TNodePainter::cexDrawNode_BzHandle(TGLCanvasEx* cex, const TPointF& Pt1, const TPointF& Pt2, bool IsSolid,
                                        bool IsMinor) const
{
    const TPointF v = PtSub(Pt2, Pt1);
    // Also keeps a handle without a usable direction away from the angle below.
    if (PtDot(v, v) < 1)
        return;
    const float alpha = std::atan2(v.Y, v.X);
    TPointF a = Pt1, b = Pt2;
    if (IsZeroUlps(v.X) || IsZeroUlps(v.Y)) {
        // Axis-parallel handles on pixel centres stay crisp.
        const TPoint ra = NodePainterRoundPt(a), rb = NodePainterRoundPt(b);
        // A line at 20.3 moves to 20.5, the centre of pixel 20. The arrow head below still uses
        // the exact end.
        a = {float(ra.X) + 0.5f, float(ra.Y) + 0.5f};
        b = {float(rb.X) + 0.5f, float(rb.Y) + 0.5f};
    }
    // The pale line must come first, as the coloured one is drawn over the same points.
    cex->DrawLine2D(a, b, NodeHalo, 1, dsMedDash);
    cex->DrawLine2D(a, b, IsMinor ? 0x60202020 : NodeHandleCol, 1, dsMedDash);
    if (IsSolid) {
        cex->AddGLPrim(std::make_unique<TGLDrawPoly>(NodeBlue, MakeArrowHead(Pt2, alpha, 4.5f, 3.5f)));
    } else {
        // The outlined head is smaller than the solid one by about the width of its one-pixel
        // halo.
        auto p = TGLDrawPoly::createWithUnderPen(MakeArrowHead(Pt2, alpha, 3.5f, 2.5f), NodeHandleCol, NodeHalo, 1);
        p->SetFillCol(NodeHandleCol);
        cex->AddGLPrim(std::move(p));
    }
}

void TNodePainter::cexDrawNode_Tval(TGLCanvasEx* cex, const TPointF& Pt) const
{
    const TPoint P = NodePainterRoundPt(Pt);
    // Both half-transparent tones go onto the same pixels, white below dark, with arms of 6
    // pixels.
    for (uint32_t col : {0x80FFFFFFu, 0x80202020u}) {
        cex->HLine(P.X - 6, P.Y, P.X + 6, col, dsSolid);
        cex->VLine(P.X, P.Y - 6, P.Y + 6, col, dsSolid);
    }
}

void TNodePainter::cexDrawNode_EndPt(TGLCanvasEx* cex, const TPointF& Pt, float Alpha, bool IsSolid) const
{
    if (IsSolid) {
        cex->AddGLPrim(std::make_unique<TGLDrawPoly>(NodeBlue, MakeArrowHead(Pt, Alpha, 5, 4)));
    } else {
        auto p = TGLDrawPoly::createWithUnderPen(MakeArrowHead(Pt, Alpha, 4.5f, 3.5f), NodeHandleCol, NodeHalo, 1);
        p->SetFillCol(NodeHandleCol);
        cex->AddGLPrim(std::move(p));
    }
}

void TNodePainter::cexDrawBzr(TGLCanvasEx* cex, const TCubicBezier& Bz, uint32_t Col, uint32_t UCol, float UPenW) const
{
    auto path = std::make_unique<TGLPath>();
    path->AddBezier(Bz.Pts[0], Bz.Pts[1], Bz.Pts[2], Bz.Pts[3]);
    // The primitive receives a raw pointer; release gives up ownership here, so path must not be
    // used afterwards.
    cex->AddGLPrim(TGLDrawPath::createWithUnderPen(path.release(), Col, UCol, UPenW, true));
}

std::unique_ptr<TAlphaLayer> TNodePainter::BuildMenuGizmoLayer(const TPointF& sPt, bool IsHot, bool CanFade,
                                                               int32_t LID) const
{
    // The hot gizmo is a text label and ignores CanFade, which applies to the cold picture.
    if (IsHot)
        return CreateBitmapTextLayer(QStringLiteral("Menu.."), LID, GizmoHotBitmapID, sPt);
    return CreateBitmapLayer(LID, GizmoColdBitmapID, sPt, CanFade);
}

// --- Gizmos ----------------------------------------------------------------------------------

void TNodeGizmoList::AddGizmo(std::unique_ptr<TNodeGizmo> Gizmo)
{
    // Null is dropped here because the other methods use the entries without checking.
    if (Gizmo)
        FList.push_back(std::move(Gizmo));
}

// Removes all gizmos with this action, not just the first. A null view leaves the layers alone and
// still shrinks the list.
void TNodeGizmoList::RemoveGizmo(IGLViewLayer* VL, int32_t ActionID)
{
    if (VL)
        VL->BeginUpdate();
    // Backwards, so an erase does not shift entries still to be visited.
    for (int32_t i = Count() - 1; i >= 0; --i)
        if (FList[size_t(i)]->ActionID == ActionID) {
            // The layer goes first, since its id is read from the gizmo that the erase frees.
            if (VL)
                VL->UpdateLayer(FList[size_t(i)]->LayerID, nullptr);
            FList.erase(FList.begin() + i);
        }
    if (VL)
        VL->EndUpdate();
}

// Returns the first match in the order added, or null. The list keeps ownership, so the pointer
// ends with the gizmo's removal.
TNodeGizmo* TNodeGizmoList::FindGizmo(int32_t ActionID) const
{
    for (const auto& g : FList)
        if (g->ActionID == ActionID)
            return g.get();
    return nullptr;
}

void TNodeGizmoList::ClearAll(IGLViewLayer* VL)
{
    if (FList.empty())
        return;
    if (VL)
        VL->BeginUpdate();
    for (int32_t i = Count() - 1; i >= 0; --i) {
        if (VL)
            VL->UpdateLayer(FList[size_t(i)]->LayerID, nullptr);
        FList.pop_back();
    }
    if (VL)
        VL->EndUpdate();
}

// Returns the action of the first gizmo under the point, or -1. Edges count as inside, yet the
// default bounds from 0 to -1 contain no point, so a gizmo without set bounds cannot be hit.
int32_t TNodeGizmoList::HitTest(const TPointF& SPt) const
{
    const TPoint p = NodePainterRoundPt(SPt);
    for (const auto& g : FList)
        if (p.X >= g->Bounds.Left && p.X <= g->Bounds.Right && p.Y >= g->Bounds.Top && p.Y <= g->Bounds.Bottom)
            return g->ActionID;
    return -1;
}
