// The node editor's screen layers: outline (399), nodes (400), current node with its handles or
// the pen preview (402), gizmo (410), hover highlight or open menu (500); and the handle pick
// points shared by drawing and hit testing. Screen pixels throughout.
#include "editor/nodes/NodeEditor.h"

#include "foundation/base/FloatMath.h"
#include "foundation/text/TransText.h"
#include "render/gl/GLLayerManagerClass.h"

#include <cmath>

namespace {

constexpr float NodeEditorDrawPi = 3.14159265358979f;

// Halves go to the even neighbour under the default rounding mode: 2.5 becomes 2 and 3.5 becomes
// 4.
TPoint RoundPt(const TPointF& p)
{
    return {int32_t(std::nearbyint(double(p.X))), int32_t(std::nearbyint(double(p.Y)))};
}

TPointF Polar(const TPointF& origin, float alpha, float len)
{
    return {origin.X + len * std::cos(alpha), origin.Y + len * std::sin(alpha)};
}

// The layer's recorded bounds joined with B (rounded, grown by Grow).
void JoinBounds(TGLLayer* layer, const TBounds2D& B, int32_t Grow)
{
    // An invalid B, where nothing was gathered, leaves the layer's bounds as they are.
    TRect r = layer->Bounds();
    if (BoundsValid(B)) {
        const TRect b = BoundsToRect(B);
        const TRect g(b.Left - Grow, b.Top - Grow, b.Right + Grow, b.Bottom + Grow);
        // Only a valid rect may enter the min and max. Without one, the grown box stands alone,
        // since the corners of an invalid rect would distort the union.
        if (GLRectIsValid(r))
            r = TRect(std::min(r.Left, g.Left), std::min(r.Top, g.Top), std::max(r.Right, g.Right),
                      std::max(r.Bottom, g.Bottom));
        else
            r = g;
    }
    layer->SetBounds(r);
}

} // namespace

// --- Outline and node layers -----------------------------------------------------------------

void TNodeEditStateBase::DrawCurveLayer(TGLGraphics* GR)
{
    if (FBContours.empty() || !GR)
        return;
    const IMatrix VM = GetEditVM();
    const TGLPen halo(0x80FFFFFF, 2), line(0xFF0060CF, 1);
    for (auto& l : FBContours) {
        if (l->Count() < 2)
            continue;
        auto path = l->BuildGLPath(VM);
        // The halo goes first so that the thinner opaque line lies on top and a pale rim stays
        // visible on both sides.
        GR->DrawPath(&halo, path.get());
        GR->DrawPath(&line, path.get());
    }
}

// All nodes are recorded into one canvas and rendered together at the end. Contours with fewer
// than two nodes are passed over, as in the outline layer.
void TNodeEditStateBase::DrawNodesLayer(TGLGraphics* GR, const TRect& UpdateRect)
{
    if (FBContours.empty() || !GR)
        return;
    const IMatrix VM = GetEditVM();
    TGLCanvasEx cex;
    cex.BeginRecording(GetEditScale());
    TBounds2D B = InvalidBounds;
    for (auto& l : FBContours)
        if (l->Count() >= 2)
            for (int32_t i = 0; i < l->Count(); ++i)
                DrawNode(&cex, VM, l.get(), i, UpdateRect, B);
    if (auto prims = cex.EndRecording())
        prims->RenderTo(GR);
}

void TNodeEditStateBase::DrawNode(TGLCanvasEx* cex, const IMatrix& VM, TBezierNodeList* List, int32_t Index,
                                 const TRect& UpdateRect, TBounds2D& Bounds)
{
    const TBezierNode* n = List->GetBPt(Index);
    // Nodes in these two states are left out here because the hover layer and the current node
    // layer draw their own marks for them.
    if (!n || n->NodeDrawState == ndsFlash || n->NodeDrawState == ndsActive)
        return;
    const TPointF Pf = VM->toPt(n->APt());
    const TPoint P = RoundPt(Pf);
    // The 8 pixel margin keeps a node whose centre lies just outside the update area but whose
    // mark reaches into it. With Left at 100, a node at X 92 is still drawn and one at 91 is not.
    if (P.X + 8 < UpdateRect.Left || P.X - 8 > UpdateRect.Right || P.Y + 8 < UpdateRect.Top ||
        P.Y - 8 > UpdateRect.Bottom)
        return;
    Bounds = BoundsAddPt(Bounds, Pf);
    // The order of the cases decides which mark wins: selection beats the end mark of an open
    // contour, which beats the small form, and only then does curve or line matter.
    if (n->NodeDrawState == ndsSelected) {
        cex->SolidBox(P, 0xFFFF4000, 4);
    } else if (!List->IsClosed && List->Count() >= 2 && Index == List->Count() - 1) {
        float a, e;
        List->GetStartEndAngles(a, e);
        FBPL->cexDrawNode_EndPt(cex, Pf, e, false);
    } else if (n->NodeDrawState == ndsSmall) {
        cex->DrawBox(P, 0xFFFFFFFF, 2);
        cex->DrawBox(P, NodeBlue, 1);
    } else if (n->IsCurve()) {
        cex->DrawDot(P, 0xFFFFFFFF, 3);
        cex->DrawDot(P, 0xFF404040, 2);
    } else {
        FBPL->cexDrawNode_Apt_Cold(cex, Pf);
    }
}

// Collects the pieces around the current node, up to two nodes away on either side, because a drag
// can reshape neighbouring pieces too. BuildActiveNodeLayer uses their control points to widen its
// bounds.
TCubicBezierArray TNodeEditStateBase::GetActiveSegments() const
{
    TCubicBezierArray out;
    const TBezierNodeList* l = GetCurrList();
    if (!l || !l->GetBPt(FCurrNode))
        return out;
    // A negative index means there is no neighbour, as at the end of an open contour, and no
    // second step is taken from it.
    const int32_t pv = l->GetPrevIndex(FCurrNode);
    const int32_t pp = pv >= 0 ? l->GetPrevIndex(pv) : -1;
    const int32_t nx = l->GetNextIndex(FCurrNode);
    const int32_t nn = nx >= 0 ? l->GetNextIndex(nx) : -1;
    for (int32_t i : {pp, pv, FCurrNode, nx, nn}) {
        if (i < 0 || (i == nx && nx == pv))
            continue;
        TCubicBezier bz;
        if (l->GetBzr(i, bz))
            out.push_back(bz);
    }
    return out;
}

// --- Current node layer ----------------------------------------------------------------------

std::unique_ptr<TGLLayer> TNodeEditState::BuildActiveNodeLayer(int32_t LID)
{
    // With several nodes selected there is no single node whose handles could be shown, so no
    // layer is built.
    if (FSelCount > 1 || !GetCurrList())
        return nullptr;
    const IMatrix VM = GetEditVM();
    auto layer = std::make_unique<TVectorLayer>(LID, ltNone);
    auto cex = layer->StartRecording(GetEditScale());
    TBounds2D B = InvalidBounds;
    if (FMouseCapture == mcPenDrag) {
        DrawPenPreview(cex.get(), VM, B);
    } else {
        // Drawn before the node so that the node mark and its handles lie over the guide lines.
        DrawImplicitCPs(cex.get(), VM);
        DrawActiveNode(cex.get(), VM, B);
        // A Bezier piece never leaves the hull of its control points, so adding all four points of
        // each piece covers the curve without evaluating it.
        if (FMouseCapture == mcNodeDrag && FHasMoved)
            for (const TCubicBezier& bz : GetActiveSegments())
                for (const TPointF& p : bz.Pts)
                    B = BoundsAddPt(B, VM->toPt(p));
    }
    layer->EndRecording(std::move(cex));
    // Must follow EndRecording, because JoinBounds starts from the bounds the layer already has.
    JoinBounds(layer.get(), B, 8);
    return layer;
}

// Builds the handles that DrawActiveNode paints and HitTestHandles picks, so both agree on what is
// shown and where. Each entry names its owner by node index Ni and its side by Si, 1 for left and
// 2 for right. The entries point into the node list, so they must not be kept once nodes are added
// or removed.
TPivotNodeList TNodeEditState::BuildPivotNodes(const IMatrix& VM) const
{
    TPivotNodeList out;
    const TBezierNodeList* l = GetCurrList();
    const TBezierNode* n = l ? l->GetBPt(FCurrNode) : nullptr;
    if (!l || l->Count() < 2 || !n)
        return out;
    const float S = VM->GetScale();
    const bool appending = IsAppending();
    const TPointF sA = VM->toPt(n->APt());
    const int32_t pi = l->GetPrevIndex(FCurrNode);
    const TBezierNode* pv = l->GetBPt(pi);
    float a1, a2, d1, d2;
    // The piece arriving at the current node: its handles are the right one of the previous node
    // and the left one of this node. A straight piece has none.
    if (n->IsCurve() && pv && l->GetNodeControls(FCurrNode, a1, a2, d1, d2) == 3) {
        const TPointF sP = VM->toPt(pv->APt());
        // Handles are drawn at a minimum length so that they stay clear of their node: 6 pixels
        // for a neighbour's, 10 for the current node's. At scale 2 a length of 1 would give 2
        // pixels, and the previous node's handle is drawn at 6.
        if (!(appending && FSubNode == 0))
            out.push_back(std::make_unique<TPivotNode>(sP, Polar(sP, a1, std::max(6.0f, S * d1)), a1, pv, pi, 2));
        float len = S * d2;
        // While appending, a left handle of 10 pixels or less is hidden unless sub node 4 is held.
        // At scale 1.5 a length of 6 gives 9 pixels and is skipped.
        const bool skip = appending && FSubNode != 4 && len <= 10;
        len = std::max(len, 10.0f);
        if (!skip)
            out.push_back(std::make_unique<TPivotNode>(sA, Polar(sA, a2, len), a2, n, FCurrNode, 1));
        // The right handle is the left one turned by half a circle, with the same length. It is
        // added even when the left one was skipped.
        if (appending && FSubNode != 4)
            out.push_back(std::make_unique<TPivotNode>(sA, Polar(sA, a2 + NodeEditorDrawPi, len),
                                                       a2 + NodeEditorDrawPi, n, FCurrNode, 2));
    }
    const int32_t ni = l->GetNextIndex(FCurrNode);
    const TBezierNode* nx = l->GetBPt(ni);
    // The piece leaving the current node is described by the next node, so its curve flag and
    // controls are read from there.
    if (nx && nx->IsCurve() && l->GetNodeControls(ni, a1, a2, d1, d2) == 3) {
        const TPointF sN = VM->toPt(nx->APt());
        out.push_back(std::make_unique<TPivotNode>(sA, Polar(sA, a1, std::max(10.0f, S * d1)), a1, n, FCurrNode, 2));
        out.push_back(std::make_unique<TPivotNode>(sN, Polar(sN, a2, std::max(6.0f, S * d2)), a2, nx, ni, 1));
    }
    return out;
}

void TNodeEditState::DrawActiveNode(TGLCanvasEx* cex, const IMatrix& VM, TBounds2D& Bounds)
{
    const TBezierNodeList* l = GetCurrList();
    const TBezierNode* n = l ? l->GetBPt(FCurrNode) : nullptr;
    if (!n)
        return;
    const TPointF P = VM->toPt(n->APt());
    Bounds = BoundsAddPt(Bounds, P);
    // The first node shows the start mark, turned by the contour's start angle, even when the
    // contour is closed.
    if (FCurrNode == 0)
        FBPL->cexDrawNode_EndPt(cex, P, l->GetStartAlpha(), true);
    else if (!l->IsClosed && FCurrNode == l->Count() - 1)
        FBPL->cexDrawNode_Apt_Cold(cex, P);
    else
        FBPL->cexDrawNode_Apt_Prim(cex, P);
    // A value above zero means a point on the piece is picked, not just the node, so that spot is
    // marked as well.
    if (FCurrTVal > 0) {
        TCubicBezier bz;
        if (l->GetBzr(FCurrNode, bz))
            FBPL->cexDrawNode_Tval(cex, VM->toPt(BzrEval(bz, FCurrTVal)));
    }
    // Dragging sub node 4 hides the handles once the mouse has really moved. The node itself is
    // already drawn.
    if (FMouseCapture == mcNodeDrag && FSubNode == 4 && FHasMoved)
        return;
    for (const auto& pv : BuildPivotNodes(VM)) {
        // The handle being held is found by matching both node and side. The last argument marks
        // handles that belong to a neighbour.
        FBPL->cexDrawNode_BzHandle(cex, pv->sApt, pv->sPt, pv->Ni == FCurrNode && pv->Si == FSubNode,
                                   pv->Ni != FCurrNode);
        Bounds = BoundsAddPt(BoundsAddPt(Bounds, pv->sApt), pv->sPt);
    }
}

void TNodeEditState::DrawImplicitCPs(TGLCanvasEx* cex, const IMatrix& VM)
{
    const TBezierNodeList* l = GetCurrList();
    if (!l || !l->GetBPt(FCurrNode) || FCurrTVal >= 0)
        return;
    // Dragging the node or one of its handles (sub nodes 0 to 2) hides the guides. Dragging an
    // implicit point itself (5 or 6) keeps them.
    if (FMouseCapture == mcNodeDrag && FHasMoved && FSubNode >= 0 && FSubNode <= 2)
        return;
    // Looks at the entries of the previous and the current node, the same pair in the same order
    // as HitTestHandles, so what is drawn can also be picked.
    for (int32_t i : {l->GetPrevIndex(FCurrNode), FCurrNode}) {
        TPointF la, lp, c, rp, ra;
        if (i < 0 || !l->GetImplicitCPtInfo(i, la, lp, c, rp, ra))
            continue;
        const TPointF L = VM->toPt(lp), C = VM->toPt(c), R = VM->toPt(rp);
        for (uint32_t col : {0x80FFFFFFu, 0x40C0C0C0u}) {
            cex->DrawLine2D(L, C, col, 1, dsSolid);
            cex->DrawLine2D(R, C, col, 1, dsSolid);
        }
        cex->WhiteNode(RoundPt(C), true, 1, 0xFFC0C0C0);
    }
}

// Shows the node being placed: s1 is where the button went down and becomes the anchor, s2 is the
// mouse and pulls out the handle.
void TNodeEditState::DrawPenPreview(TGLCanvasEx* cex, const IMatrix& VM, TBounds2D& Bounds)
{
    const TBezierNodeList* l = GetCurrList();
    if (!l)
        return;
    const TPointF s1 = VM->toPt(FFirstMouse.Pt), s2 = VM->toPt(FLastMouse.Pt);
    Bounds = BoundsAddPt(BoundsAddPt(Bounds, s1), s2);
    if (FCurrNode >= 0 && FCurrNode == l->Count() - 1) {
        const TBezierNode* n = l->GetBPt(FCurrNode);
        const TPointF a = VM->toPt(n->APt());
        FBPL->cexDrawNode_Apt_Cold(cex, a);
        if (!FFirstAppend) {
            // Without a curve at the last node the first control sits on the node itself, so the
            // new piece starts without a handle.
            const TPointF c1 = n->IsCurve() ? VM->toPt(n->Rpt()) : a;
            // The mouse pulls the outgoing handle, so the incoming one is its mirror through s1.
            // With s1 at (100, 100) and s2 at (110, 95), c2 is (90, 105).
            const TPointF c2 = PtAdd(s1, PtSub(s1, s2));
            auto path = std::make_unique<TGLPath>();
            path->AddBezier(a, c1, c2, s1);
            cex->AddGLPrim(TGLDrawPath::createWithUnderPen(path.release(), NodeBlue, 0xFFFFFFFF, 2, true));
            Bounds = BoundsAddPt(Bounds, a);
        }
    }
    // A squared distance: the handles appear only once the mouse is more than 4 pixels from the
    // anchor, so a plain click shows none.
    if (PtDistSqr(s1, s2) > 16) {
        const TPointF m = PtSub(s1, PtSub(s2, s1));
        FBPL->cexDrawNode_BzHandle(cex, s1, s2, true, false);
        FBPL->cexDrawNode_BzHandle(cex, s1, m, false, false);
        Bounds = BoundsAddPt(Bounds, m);
    }
    FBPL->cexDrawNode_Apt_Prim(cex, s1);
}

// --- Hover and menu layers -------------------------------------------------------------------

std::unique_ptr<TGLLayer> TNodeEditState::BuildHoverLayer(const TMouseData& MD, int32_t LID)
{
    const IMatrix VM = GetEditVM();
    int32_t C, N, S;
    float T;
    TPointF P;
    bool H = HitTest(VM, MD.Pt, C, N, S, T, P);
    const bool appending = IsAppending();
    bool closing = false;
    TPointF closePt;
    // Hovering over a first node while appending offers to close the contour. Dropping the hit
    // lets the rubber line branch run, with its end on that node.
    if (H && appending && FSubNode == 0 && N == 0 && S == 0) {
        H = false;
        closing = true;
        closePt = FBContours[size_t(C)]->GetBPt(0)->APt();
    }
    const TBezierNodeList* cl = GetCurrList();
    const bool rubber = !H && cl && cl->GetBPt(FCurrNode) && appending && FSubNode == 0;
    const TBezierNodeList* hl = H ? FBContours[size_t(C)].get() : nullptr;
    const TBezierNode* hn = hl ? hl->GetBPt(N) : nullptr;
    // A node that is part of a multiple selection is not highlighted.
    const bool flash = H && S == 0 && hn && N != FCurrNode && !(hn->Selected && FSelCount > 1);
    if (!rubber && !flash)
        return nullptr;
    auto layer = std::make_unique<TVectorLayer>(LID, ltNone);
    auto cex = layer->StartRecording(GetEditScale());
    if (rubber) {
        const TBezierNode* last = cl->GetBPt(cl->Count() - 1);
        const TPointF P0 = VM->toPt(last->APt());
        // The piece leaves along the mirrored left handle, which continues the last curve
        // smoothly: a node at (50, 50) with vpL (-10, 0) gives (60, 50). A lone node has no
        // arriving piece to mirror, so its right handle is used.
        const TPointF P1 = VM->toPt(cl->Count() == 1 ? last->Rpt() : PtSub(last->APt(), last->vpL()));
        TPointF P3 = VM->toPt(closing ? closePt : MD.Pt);
        const TPointF P2 = P3;
        if (MD.Shift & ssShift)
            P3 = SnapAngle15(P0, P3);
        auto path = std::make_unique<TGLPath>();
        path->AddBezier(P0, P1, P2, P3);
        auto prim = std::make_unique<TGLDrawPath>(path.release(), true);
        prim->SetPen(NodeBlue, 1);
        cex->AddGLPrim(std::move(prim));
        if (cl->Count() == 1) {
            TBounds2D b = InvalidBounds;
            DrawPenPreview(cex.get(), VM, b);
        }
        if (closing)
            cex->SimpleText(TransStr(QStringLiteral("(__Close..__)")), PtAdd(P3, {18, 4}), NodeBlue, 0, 0, 0, 0, 12);
    } else {
        // The index counts through all contours. If the first has 4 nodes, node 2 of the second
        // gives 6. This relies on ContourNodeOffset, so NumberContours must have run since the
        // last change in node counts.
        FFlashIndex = hl->ContourNodeOffset + N;
        const TPointF sp = VM->toPt(hn->APt());
        FBPL->cexDrawNode_Apt_Hot(cex.get(), sp);
        static const char* const names[] = {"(__Cusp__)", "(__Smooth__)", "(__Symmetrical__)"};
        // The range check guards the table lookup; a type outside 0 to 2 gets no label.
        if (hn->NodeType() >= 0 && hn->NodeType() <= 2)
            cex->SimpleText(TransStr(QString::fromLatin1(names[hn->NodeType()])), PtAdd(sp, {18, 4}), NodeBlue, 0, 0, 0,
                            0, 12);
    }
    layer->EndRecording(std::move(cex));
    const TRect r = layer->Bounds();
    if (GLRectIsValid(r))
        layer->SetBounds(TRect(r.Left - 8, r.Top - 8, r.Right + 8, r.Bottom + 8));
    return layer;
}

std::unique_ptr<TGLLayer> TNodeEditStateBase::BuildMenuLayer(const TPointF& Pt, bool TrackHot, int32_t LID)
{
    if (!FMiniMenu)
        return nullptr;
    // The hot item has to be set before RenderBM, or the bitmap would show the previous one.
    if (TrackHot) {
        int32_t lx, ly;
        FMiniMenu->GetLocalPos(GetEditVM()->toPt(Pt), lx, ly);
        FMiniMenu->SetHotItem(FMiniMenu->HitTest(lx, ly));
    }
    std::unique_ptr<TGLBitmap> bm = FMiniMenu->RenderBM();
    if (!bm)
        return nullptr;
    // Computed before bm is moved into the layer, because its size can no longer be read
    // afterwards.
    const TRect R(FMiniMenu->PopupX(), FMiniMenu->PopupY(), FMiniMenu->PopupX() + bm->GetWidth(),
                  FMiniMenu->PopupY() + bm->GetHeight());
    auto layer = std::make_unique<TAlphaLayer>(LID, ltTop);
    layer->SetLayerData(TSharedGLBM::Create(std::move(bm)), R);
    layer->SetBounds(R);
    return layer;
}

// --- Gizmo -----------------------------------------------------------------------------------

std::unique_ptr<TNodeGizmo> TNodeEditStateBase::CreateNodeGizmo()
{
    const TBezierNodeList* l = GetCurrList();
    if (!l || FCurrNode < 0)
        return nullptr;
    const IMatrix VM = GetEditVM();
    TPointF G;
    if (!l->CalculateGizmoNode(VM, FCurrNode, FCurrTVal, G))
        return nullptr;
    auto g = std::make_unique<TNodeGizmo>();
    g->ScreenPt = G;
    // The job point is the lasting position. UpdateGizmoLayers derives the screen point from it
    // again when the view changes.
    g->JobPt = VM->InvtoPt(G);
    g->LayerID = NodeLayerGizmo;
    g->IsHot = false;
    // An empty rect until BuildGizmoLayer has made a layer and stores the real bounds.
    g->Bounds = TRect(0, 0, -1, -1);
    g->ActionID = 1;
    return g;
}

std::unique_ptr<TGLLayer> TNodeEditStateBase::BuildGizmoLayer(TNodeGizmo* Gizmo)
{
    if (!Gizmo || Gizmo->ActionID != 1)
        return nullptr;
    // A hot gizmo is built for the hover layer, which puts it above the nodes and handles.
    auto layer =
        FBPL->BuildMenuGizmoLayer(Gizmo->ScreenPt, Gizmo->IsHot, false, Gizmo->IsHot ? NodeLayerHover : NodeLayerGizmo);
    if (layer)
        Gizmo->Bounds = layer->Bounds();
    return layer;
}

void TNodeEditStateBase::RebuildGizmos()
{
    FNodeGizmos->ClearAll(FVL);
    auto g = CreateNodeGizmo();
    if (!g)
        return;
    if (auto layer = BuildGizmoLayer(g.get())) {
        // The cast is unchecked, so BuildMenuGizmoLayer has to keep returning a TAlphaLayer.
        static_cast<TAlphaLayer*>(layer.get())->SetDefault_FadeIn_Params();
        if (FVL)
            FVL->UpdateLayer(g->LayerID, std::move(layer));
    }
    // Comes last because the move empties g, whose LayerID is needed above. The gizmo is kept even
    // if no layer was built.
    FNodeGizmos->AddGizmo(std::move(g));
}

void TNodeEditStateBase::UpdateGizmoLayers()
{
    if (FNodeGizmos->Count() == 0)
        return;
    const IMatrix VM = GetEditVM();
    if (FVL)
        FVL->BeginUpdate();
    for (int32_t i = 0; i < FNodeGizmos->Count(); ++i) {
        TNodeGizmo* g = FNodeGizmos->Item(i);
        const TPointF sp = VM->toPt(g->JobPt);
        // An unmoved gizmo keeps its layer and its hot state; only a moved one is rebuilt, and it
        // comes back cold.
        if (sp == g->ScreenPt)
            continue;
        g->ScreenPt = sp;
        g->IsHot = false;
        auto layer = BuildGizmoLayer(g);
        if (FVL)
            FVL->UpdateLayer(g->LayerID, std::move(layer));
    }
    if (FVL)
        FVL->EndUpdate();
}

// --- Handle hit test -------------------------------------------------------------------------

bool TNodeEditState::HitTestHandles(const IMatrix& VM, const TPointF& Pt, int32_t& C, int32_t& N, int32_t& S,
                                        float& T, TPointF& P)
{
    // Tries the drawn handles first and the implicit control points only if none is near. Handles
    // are compared in screen pixels, implicit points in job units.
    TBezierNodeList* l = GetCurrList();
    if (!l)
        return false;
    const TPointF sp = VM->toPt(Pt);
    // The list outlives the loop: the nearest handle is read from it afterwards.
    const TPivotNodeList pivots = BuildPivotNodes(VM);
    const TPivotNode* best = nullptr;
    // A squared limit: a handle must be closer than 8 pixels. An offset of (5, 6) gives 61 and
    // hits, (8, 0) gives 64 and does not. On a tie the earlier handle in the list stays.
    float bestD = 64;
    for (const auto& pv : pivots) {
        const float d = PtDistSqr(pv->sPt, sp);
        if (d < bestD) {
            bestD = d;
            best = pv.get();
        }
    }
    if (best) {
        C = FCurrContour;
        N = best->Ni;
        S = best->Si;
        T = -1;
        // Returns the handle's real job position, not the drawn tip, which may have been
        // lengthened to the minimum.
        P = best->Si == 1 ? best->BP->Lpt() : best->BP->Rpt();
        return true;
    }
    if (FCurrTVal >= 0 || !l->GetBPt(FCurrNode))
        return false;
    const int32_t idx[2] = {l->GetPrevIndex(FCurrNode), FCurrNode};
    for (int k = 0; k < 2; ++k) {
        TPointF la, lp, cp, rp, ra;
        if (idx[k] < 0 || !l->GetImplicitCPtInfo(idx[k], la, lp, cp, rp, ra))
            continue;
        // A squared job distance against a length, kept as the tool has always picked it.
        if (!(PtDistSqr(cp, Pt) < 16 * VM->GetInvScale()))
            continue;
        C = FCurrContour;
        // The current node is reported for both points. Only S tells them apart: 5 for the
        // previous node's entry, 6 for the current one's.
        N = FCurrNode;
        S = k == 0 ? 5 : 6;
        T = -1;
        P = cp;
        FFirst_ICP_Point = cp;
        FFirst_ICP_LPt = lp;
        FFirst_ICP_RPt = rp;
        // Each handle's length as a share of the way from its anchor to the implicit point: a
        // handle of 30 on a way of 60 gives 0.5.
        FICP_LRatio = SafeDivS(PtLength(PtSub(lp, la)), PtLength(PtSub(cp, la)));
        FICP_RRatio = SafeDivS(PtLength(PtSub(rp, ra)), PtLength(PtSub(cp, ra)));
        return true;
    }
    return false;
}
