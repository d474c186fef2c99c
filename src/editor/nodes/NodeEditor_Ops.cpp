// What the node editor does to the edited path: drags of anchors, handles, implicit control
// points, segment points and selections; the double click; and the node menu with its actions.
#include "editor/nodes/NodeEditor.h"

#include "foundation/base/FloatMath.h"
#include "foundation/text/TransText.h"
#include "render/gl/GLLayerManagerClass.h"

#include <algorithm>
#include <cmath>

// --- Dragging --------------------------------------------------------------------------------

TShapeEditResults TNodeEditStateBase::DoNodeDrag()
{
    // Computed before the move below and valid on the first step of a segment-point drag that has
    // a T value; later steps pass false to the layer rebuild.
    const bool TDrag = FFirstMove && FSubNode == 4 && FCurrTVal >= 0;
    if (FSelCount < 2) {
        MoveCurrentNode(FLastMouse);
        const TBezierNodeList* l = GetCurrList();
        const TBezierNode* n = l ? l->GetBPt(FCurrNode) : nullptr;
        // Part 4 is a point on the segment ending at this node. When that segment is straight, all
        // edit layers are rebuilt instead of just the active node's. A missing list or node takes
        // the cheap path too.
        if (!l || !n || FSubNode != 4 || n->IsCurve())
            RebuildActiveNodeLayer(TDrag);
        else
            RebuildEditLayers();
    } else {
        // With two or more nodes selected the drag moves the whole selection, whichever node was
        // grabbed, so the active node's layer alone would not be enough.
        MoveSelectedNodes(FLastMouse);
        RebuildEditLayers();
    }
    return 0;
}

// Replaces Pt with the anchor at the opposite end when an end node of an open path is dragged
// close to it, and returns whether it did. Paths of two nodes or fewer, closed paths, inner nodes
// and handle drags leave Pt untouched.
bool TNodeEditStateBase::SnapToEndPoint(TPointF& Pt)
{
    const TBezierNodeList* l = GetCurrList();
    if (!l || l->IsClosed || l->Count() <= 2 || FSubNode != 0)
        return false;
    const int32_t last = l->Count() - 1;
    int32_t target;
    if (FCurrNode == last)
        target = 0;
    else if (FCurrNode == 0)
        target = last;
    else
        return false;
    // Measured after mapping to the screen, so the reach is 8 pixels at any zoom: an offset of 5
    // and 6 gives 61 and snaps, 6 and 6 gives 72 and does not.
    const IMatrix VM = GetEditVM();
    const TPointF t = l->GetBPt(target)->APt();
    if (PtDistSqr(VM->toPt(t), VM->toPt(Pt)) > 64)
        return false;
    Pt = t;
    return true;
}

// Moves the grabbed part of the current node. Positions are worked out from the state at the press
// plus the total offset, not from the previous step, so rounding does not build up over a long
// drag.
void TNodeEditState::MoveCurrentNode(const TMouseData& MD)
{
    TBezierNodeList* l = GetCurrList();
    TBezierNode* n = l ? l->GetBPt(FCurrNode) : nullptr;
    if (!n)
        return;
    if (FSubNode == 5 || FSubNode == 6) {
        DragImplicitCP(MD);
        return;
    }
    TPointF D = PtSub(MD.Pt, FFirstMouse.Pt);
    if (FSubNode == 4) {
        // The segment is passed as FFirstBz together with the total offset D; passing a per-step
        // offset here would not match it.
        l->MovePathNode(D, FFirstBz, FCurrNode, FCurrTVal);
        MarkChanged();
        return;
    }
    TPointF p = MD.Pt;
    FDidSnapEP = SnapToEndPoint(p);
    // AddPenAnchor leaves a new node as a straight corner with its right handle as the current
    // part. The first drag step of that handle while appending turns it into a symmetric curve
    // node, before MoveNode below places the handle.
    if (FFirstMove && IsAppending() && FSubNode == 2) {
        n->SetIsCurve(true);
        n->SetNodeType(bntSymmetric);
    }
    // Ctrl slows handle drags to three quarters, so 40 units of mouse travel move the handle 30.
    // Anchors follow the mouse in full.
    if ((MD.Shift & ssCtrl) && FSubNode != 0)
        D = PtScale(D, 0.75f);
    // A snapped anchor goes exactly onto the other end: grabbed point plus offset can miss it by a
    // rounding, and then the release would not merge the two ends.
    l->MoveNode(FDidSnapEP ? p : PtAdd(FFirstPurePt, D), FCurrNode, FSubNode);
    MarkChanged();
}

// Drags the point C that the two handles of a segment aim at. Both handle ends are put back on the
// lines from their anchors to C, at the fixed fractions FICP_LRatio and FICP_RRatio, so the
// anchors stay where they are.
void TNodeEditState::DragImplicitCP(const TMouseData& MD)
{
    TBezierNodeList* l = GetCurrList();
    if (!l || !l->GetBPt(FCurrNode))
        return;
    TPointF D = PtSub(MD.Pt, FFirstMouse.Pt);
    if (MD.Shift & ssCtrl)
        D = PtScale(D, 0.75f);
    // Part 5 belongs to the segment that ends at the current node, any other value to the one that
    // starts there. On an open path an end node may lack that neighbour, which the check below
    // catches.
    const int32_t si = FSubNode == 5 ? l->GetPrevIndex(FCurrNode) : FCurrNode;
    const int32_t ei = l->GetNextIndex(si);
    const TBezierNode* s = l->GetBPt(si);
    const TBezierNode* e = l->GetBPt(ei);
    if (si < 0 || ei < 0 || !s || !e)
        return;
    const TPointF C = PtAdd(FFirst_ICP_Point, D);
    const TPointF sa = s->APt(), ea = e->APt();
    // With the start anchor at (0, 0), C at (60, 30) and a ratio of 0.5, the handle end lands at
    // (30, 15). Part 2 is the start node's right handle, part 1 the end node's left one.
    l->MoveNode(PtAdd(sa, PtScale(PtSub(C, sa), FICP_LRatio)), si, 2);
    l->MoveNode(PtAdd(ea, PtScale(PtSub(C, ea), FICP_RRatio)), ei, 1);
    MarkChanged();
}

// Shifts the anchors of selected nodes in all contours. Unlike MoveCurrentNode this adds up steps
// between mouse events, since no starting position is kept per node.
void TNodeEditState::MoveSelectedNodes(const TMouseData& MD)
{
    if (FSelCount == 0)
        return;
    // The step must be taken before FRelMouse is overwritten: mouse positions 10, 14 and 20 give
    // steps of 4 and 6, which together make the full 10.
    const TPointF step = PtSub(MD.Pt, FRelMouse.Pt);
    FRelMouse = MD;
    for (auto& l : FBContours)
        for (int32_t i = 0; i < l->Count(); ++i)
            if (l->GetBPt(i)->Selected)
                l->MoveNode(PtAdd(l->GetBPt(i)->APt(), step), i, 0);
    MarkChanged();
}

// --- Double click and node operations --------------------------------------------------------

bool TNodeEditState::DoDoubleClick(bool& NeedRebuild)
{
    // Tells the caller which part was hit, not whether the path changed: a delete refused on the
    // last node of a contour still asks for a rebuild.
    NeedRebuild = true;
    if (FSubNode == 0)
        DeleteNode(FCurrNode);
    else if (FSubNode == 4)
        InsertNodeAt(FCurrNode, FCurrTVal);
    else
        NeedRebuild = false;
    return NeedRebuild;
}

// Deletes the selected nodes, or the current node when nothing is selected and its anchor is the
// current part. Returns 0 if no node went away.
TShapeEditResults TNodeEditStateBase::DeleteChosenNodes()
{
    // During a mouse capture a drag or an open menu may still refer to node indices, so nothing is
    // deleted then.
    if (FMouseCapture != mcNone)
        return 0;
    // DeleteNode returns nothing and can refuse, so the total over all contours before and after
    // shows whether it did anything.
    auto nodes = [this] {
        int32_t n = 0;
        for (const auto& l : FBContours)
            n += l->Count();
        return n;
    };
    const int32_t before = nodes();
    if (CountSelected() > 0) {
        // DeleteNode works on the current contour: each in turn, its nodes from the last.
        const int32_t current = FCurrContour;
        // Going backwards keeps the lower indices valid after a removal. In a contour of three
        // selected nodes, 2 and 1 go and 0 stays, because DeleteNode keeps the last one.
        for (int32_t c = int32_t(FBContours.size()) - 1; c >= 0; --c) {
            FCurrContour = c;
            TBezierNodeList* l = FBContours[size_t(c)].get();
            for (int32_t i = l->Count() - 1; i >= 0; --i)
                if (l->GetBPt(i)->Selected)
                    DeleteNode(i);
        }
        FCurrContour = current;
        ClearSelection();
    } else if (FCurrNode >= 0 && FSubNode == 0) {
        DeleteNode(FCurrNode);
    }
    if (nodes() == before)
        return 0;
    FCurrNode = -1;
    FSubNode = 0;
    RebuildEditLayers();
    return EditResultSet(seShapeChanged);
}

// Removes one node of the current contour and stretches the neighbours' handles so the joined
// curve stays close to the old shape. Does nothing for a bad index or when one node is left.
// Afterwards there is no current node, so callers must not go on using FCurrNode as an index.
void TNodeEditState::DeleteNode(int32_t Index)
{
    TBezierNodeList* l = GetCurrList();
    if (!l || l->Count() <= 1 || Index < 0 || Index >= l->Count())
        return;
    const TBezierNode* n = l->GetBPt(Index);
    TBezierNode* pv = l->PrevLoopPt(Index);
    TBezierNode* nx = l->NextLoopPt(Index);
    // IsCurve describes the segment ending at a node, so this asks for curves on both sides. In a
    // closed contour of two nodes both neighbours are the same node, and there is nothing to join.
    if (n->IsCurve() && pv && nx && pv != nx && nx->IsCurve()) {
        const float L = n->LLen(), R = n->RLen();
        // The lengths are divisors below, so near-zero handles skip the stretch.
        if (L > 0.1f && R > 0.1f) {
            // The ratio of the two handle lengths stands for the place where the joined curve was
            // split. Lengths 10 and 30 mean a split at a quarter: the previous node's handle grows
            // by 4, the next one's by 4/3, which reverses the shortening in InsertNodeAt.
            pv->SetvpR(PtScale(pv->vpR(), (L + R) / L));
            nx->SetvpL(PtScale(nx->vpL(), (L + R) / R));
            // One handle of each neighbour has changed length by itself, so a symmetric pair is no
            // longer equal and becomes smooth.
            for (TBezierNode* m : {pv, nx})
                if (m->NodeType() == bntSymmetric)
                    m->SetNodeType(bntSmooth);
        }
    }
    l->DeleteNode(Index);
    NumberContours();
    FCurrNode = -1;
    FSubNode = 0;
    FCurrTVal = -1;
    FCurrNodeGroupID = -1;
    MarkChanged();
}

// Splits the segment ending at node Index at parameter T and makes the new node current. Does
// nothing for T outside 0.01 to 0.99, which also covers the -1 that FCurrTVal holds when no
// segment point is picked, and keeps the new node off the segment's ends.
void TNodeEditState::InsertNodeAt(int32_t Index, float T)
{
    TBezierNodeList* l = GetCurrList();
    if (!l || l->Count() < 2 || T < 0.01f || T > 0.99f)
        return;
    TBezierNode* n = l->GetBPt(Index);
    TBezierNode* pv = l->PrevLoopPt(Index);
    TCubicBezier bz;
    bool line;
    if (!n || !pv || !l->GetBzr(Index, bz, line))
        return;
    const TPointF* P = bz.Pts;
    // De Casteljau's construction: three rounds of interpolation give the split point and the
    // control points of both halves, so the curve keeps its shape. On one axis, 0, 0, 8, 8 at T
    // 0.5 gives 0, 4, 8, then 2 and 6, then 4; the new handles are -2 and +2.
    const TPointF P01 = PtLerp(P[0], P[1], T), P12 = PtLerp(P[1], P[2], T), P23 = PtLerp(P[2], P[3], T);
    const TPointF P012 = PtLerp(P01, P12, T), P123 = PtLerp(P12, P23, T);
    const TPointF M = PtLerp(P012, P123, T);
    auto m = std::make_unique<TBezierNode>();
    m->SetAPt(M);
    if (!line) {
        // The split shortens one handle at each end, for example to a quarter on the previous node
        // at T 0.25, so symmetric ends become smooth.
        for (TBezierNode* e : {pv, n})
            if (e->NodeType() == bntSymmetric)
                e->SetNodeType(bntSmooth);
        // Handles are stored relative to their anchor, hence the subtractions.
        pv->SetvpR(PtSub(P01, pv->APt()));
        n->SetvpL(PtSub(P23, n->APt()));
        m->SetvpL(PtSub(P012, M));
        m->SetvpR(PtSub(P123, M));
        m->SetIsCurve(true);
        m->SetNodeType(bntSymmetric);
    }
    // Before the segment's end node; for the closing segment of a closed list that makes the new
    // node the contour's first.
    l->InsertNode(Index, std::move(m));
    NumberContours();
    // The new node has taken over Index; the old end node now follows it.
    SetCurrNode(Index);
    FSubNode = 0;
    FCurrTVal = -1;
    MarkChanged();
}

// Rounding can change the number of nodes. Then the old indices no longer fit, so the contours are
// renumbered and the current node is dropped.
void TNodeEditState::BuildRoundCorner()
{
    if (TBezierNodeList* l = GetCurrList()) {
        const int32_t before = l->Count();
        l->BuildRoundCnr(FCurrNode);
        if (l->Count() != before) {
            NumberContours();
            SetCurrNode(-1);
        }
    }
}

void TNodeEditState::BuildSharpCorner()
{
    if (TBezierNodeList* l = GetCurrList())
        l->BuildsharpCnr(FCurrNode);
}

void TNodeEditState::ExtrapolateCorner()
{
    TBezierNodeList* l = GetCurrList();
    if (l && l->GetBPt(FCurrNode)) {
        l->ExtrapolateCnr(FCurrNode);
        NumberContours();
    }
}

// --- The node menu ---------------------------------------------------------------------------

int32_t TNodeEditStateBase::MenuTopClearOfBar(int32_t X, int32_t Y) const
{
    if (!FVL || !FMiniMenu)
        return Y;
    // Not under a bar over the drawing surface: above it instead.
    const TRect C = FVL->GetCoveredRect();
    // Plain rectangle overlap, where touching edges do not count. A menu 120 high at Y 520 over a
    // bar starting at 600 moves up to 480. The client top is the limit, so with too little room
    // above the bar the menu may still overlap it.
    if (C.Right > C.Left && C.Bottom > C.Top && X < C.Right && X + FMiniMenu->Width() > C.Left && Y < C.Bottom &&
        Y + FMiniMenu->Height() > C.Top)
        return std::max(FVL->GetClientRect().Top, C.Top - FMiniMenu->Height());
    return Y;
}

bool TNodeEditStateBase::ShowNodeMenu()
{
    FMiniMenu = BuildNodeMenu();
    if (!FMiniMenu)
        return false;
    // Captured after the menu is known to exist, so a failed build leaves the capture as it was.
    SetMouseCapture(mcMenu);
    const TPointF S = GetEditVM()->toPt(FFirstMouse.Pt);
    const TRect R = FVL ? FVL->GetClientRect() : TRect();
    int32_t X = int32_t(std::nearbyint(double(S.X))), Y = int32_t(std::nearbyint(double(S.Y)));
    if (FVL) {
        // Past the right edge the menu flips to the left of the pointer: width 150 at X 700 in a
        // view ending at 800 opens at 550. Past the bottom it slides up until it fits.
        if (X + FMiniMenu->Width() > R.Right)
            X -= FMiniMenu->Width();
        if (Y + FMiniMenu->Height() > R.Bottom)
            Y = R.Bottom - FMiniMenu->Height();
        // Comes after the bottom fit, because that shift changes which rows the menu covers.
        Y = MenuTopClearOfBar(X, Y);
    }
    FMiniMenu->SetPopupPos({float(X), float(Y)});
    if (FVL)
        FVL->UpdateLayer(NodeLayerHover, BuildMenuLayer(FFirstMouse.Pt, false, NodeLayerHover));
    FFlashIndex = -1;
    UpdateNodeStates(true);
    return true;
}

// Offers the entries that suit the current part: a segment point gets the insert actions, an
// anchor or handle the corner types. Done is added even without a current node, so the menu is not
// empty.
std::unique_ptr<TContextMiniMenu> TNodeEditState::BuildNodeMenu()
{
    auto m = std::make_unique<TContextMiniMenu>();
    ApplyMenuMeasurer(m.get());
    m->BeginUpdate();
    TBezierNodeList* l = GetCurrList();
    const TBezierNode* n = l ? l->GetBPt(FCurrNode) : nullptr;
    if (n) {
        TPointF ip;
        bool c1 = false, c2 = false;
        if (FSubNode == 4) {
            m->AddItem(naInsertNode, TransStr(QStringLiteral("(__Insert Node__)")), false, true);
            m->AddItem(naSubdivide, TransStr(QStringLiteral("(__Subdivide__)")), false, true);
            if (l->CanIntersectControlPts(FCurrNode, ip))
                m->AddItem(naExtrapolate, TransStr(QStringLiteral("(__Extrapolate Corner__)")), false, true);
        } else if (l->GetCornerInfo(FCurrNode, c1, c2) && (c1 || c2)) {
            // The current type is shown as set and cannot be chosen again.
            const int32_t t = n->NodeType();
            m->AddItem(naCusp, TransStr(QStringLiteral("(__Cusp__)")), t == bntCusp, t != bntCusp);
            if (c1 && c2) {
                m->AddItem(naSmooth, TransStr(QStringLiteral("(__Smooth__)")), t == bntSmooth, t != bntSmooth);
                m->AddItem(naSymmetric, TransStr(QStringLiteral("(__Symmetric__)")), t == bntSymmetric,
                           t != bntSymmetric);
            } else {
                // With one side to work with there is no pair to make symmetric; the smooth action
                // appears under another label.
                m->AddItem(naSmooth, TransStr(QStringLiteral("(__Tangent__)")), t == bntSmooth, t != bntSmooth);
            }
            const bool hasHandle = n->LLen() > 0 || n->RLen() > 0;
            m->AddItem(naSharp, TransStr(QStringLiteral("(__Sharp__)")), !hasHandle, hasHandle);
            m->AddSeperator();
        }
        if (FSubNode == 0 || FSubNode == 4) {
            const bool curve = n->IsCurve();
            m->AddSeperator();
            // Both entries carry the same action, which toggles the segment in DoMenuAction. Just
            // the one that leads to the other state can be picked.
            m->AddItem(naCurveLine, TransStr(QStringLiteral("(__To Curve__)")), curve, !curve);
            m->AddItem(naCurveLine, TransStr(QStringLiteral("(__To Line__)")), !curve, curve);
            m->AddSeperator();
        }
        if (FSubNode == 0 && l->CanBuildRoundCnr(FCurrNode))
            m->AddItem(naRoundCorner, TransStr(QStringLiteral("(__Round Corner__)")), false, true);
    }
    if (l && l->Count() > 2 && !FFirstHitRes)
        m->AddItem(naClosed, TransStr(QStringLiteral("(__Closed__)")), l->IsClosed, true);
    m->AddSeperator();
    m->AddItem(naDone, TransStr(QStringLiteral("(__Done__)")), false, true);
    m->EndUpdate();
    return m;
}

void TNodeEditStateBase::DoMenuDrag()
{
    if (!FMiniMenu)
        return;
    int32_t lx, ly;
    FMiniMenu->GetLocalPos(GetEditVM()->toPt(FLastMouse.Pt), lx, ly);
    const int32_t hot = FMiniMenu->HitTest(lx, ly);
    // Moves within one item leave the layer alone; it is redrawn when the hot item changes.
    if (hot != FMiniMenu->HotItem()) {
        FMiniMenu->SetHotItem(hot);
        if (FVL)
            FVL->UpdateLayer(NodeLayerHover, BuildMenuLayer(FLastMouse.Pt, false, NodeLayerHover));
        FFlashIndex = -1;
    }
}

TShapeEditResults TNodeEditStateBase::EndMenu()
{
    if (!FMiniMenu)
        return 0;
    const int32_t A = FMiniMenu->HitAction(GetEditVM()->toPt(FLastMouse.Pt));
    // A release without movement and off the items keeps the menu open for a second click. After a
    // drag, a release off the items dismisses it.
    if (A < 0 && !FHasMoved)
        return 0;
    FFlashIndex = -1;
    RemoveLayer(NodeLayerHover);
    // The action id was read above, so the menu can go before the action runs and rebuilds layers.
    FMiniMenu.reset();
    return DoMenuAction(A);
}

// Runs a menu action on the current contour and reports whether the path really changed. Gizmos
// and the active node's layer are rebuilt even when it did not.
TShapeEditResults TNodeEditState::DoMenuAction(int32_t ActionID)
{
    const int32_t A = ActionID;
    if (A < 0 && !FHasMoved)
        return 0;
    TBezierNodeList* l = GetCurrList();
    bool changed = false;
    if (l && l->Count() > 1 && !(FCurrNode == 0 && !l->IsClosed)) {
        // Compare the write-back before and after, so that an action that leaves the path as it
        // was reports no change.
        auto before = l->Clone();
        if (A == naClosed)
            l->IsClosed = !l->IsClosed;
        if (FCurrNode >= 0) {
            switch (A) {
            case naCusp:
            case naSmooth:
            // Action ids sit one above the matching node types, in the same order; renumbering
            // either enum breaks this.
            case naSymmetric: l->SetNodeType(FCurrNode, A - 1); break;
            case naCurveLine:
                if (const TBezierNode* n = l->GetBPt(FCurrNode))
                    l->SetCurveType(FCurrNode, !n->IsCurve());
                break;
            case naDeleteNode: DeleteNode(FCurrNode); break;
            case naInsertNode: InsertNodeAt(FCurrNode, FCurrTVal); break;
            case naExtrapolate: ExtrapolateCorner(); break;
            // Splits at the middle, wherever on the segment the user clicked; Insert Node uses the
            // picked T.
            case naSubdivide: InsertNodeAt(FCurrNode, 0.5f); break;
            case naRoundCorner: BuildRoundCorner(); break;
            case naSharp: BuildSharpCorner(); break;
            default: break;
            }
        }
        // The loop runs only when the counts match, so one index is valid in both lists.
        changed = before->Count() != l->Count() || before->IsClosed != l->IsClosed;
        for (int32_t i = 0; !changed && i < l->Count(); ++i) {
            const TBezierNode* a = before->GetBPt(i);
            const TBezierNode* b = l->GetBPt(i);
            changed = a->APt() != b->APt() || a->vpL() != b->vpL() || a->vpR() != b->vpR() ||
                      a->IsCurve() != b->IsCurve() || a->NodeType() != b->NodeType();
        }
    }
    RebuildGizmos();
    RebuildActiveNodeLayer(false);
    if (A == naDone)
        return EditResultSet(seAbortLocalEditState);
    if (A < 0)
        return 0;
    // Continuing from the close menu reports a change whatever the comparison found.
    if (A == naContinue)
        return EditResultSet(seShapeChanged);
    return changed ? EditResultSet(seShapeChanged) : TShapeEditResults(0);
}
