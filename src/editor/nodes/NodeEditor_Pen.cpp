// The pen: a click adds a corner node, a click and drag a symmetric node whose handles follow the
// drag, Shift keeps directions to 15-degree steps, a click on the first node closes the path.
#include "editor/nodes/NodeEditor.h"

#include "foundation/base/FloatMath.h"
#include "foundation/text/TransText.h"

#include <cmath>

// Starts a pen press. Without a current contour it creates one with its first anchor at the press;
// otherwise the new node waits for EndAppend, when the drag is known.
bool TNodeEditState::BeginAppend()
{
    TBezierNodeList* l = GetCurrList();
    if (!l) {
        FFirstAppend = true;
        FBContours.push_back(NewBezierNodeList());
        NumberContours();
        // The contour must be made current before the list is fetched again, as l was null until
        // now.
        SetCurrCno(int32_t(FBContours.size()) - 1);
        l = GetCurrList();
        l->AddAnchor(FFirstMouse.Pt);
        SetCurrNode(0);
    } else if (l->Count() > 0 && (FFirstMouse.Shift & ssShift)) {
        // Shift turns the new segment to a 15-degree direction from the last anchor. Both mouse
        // points move together, so a release without a drag still measures zero length.
        FFirstMouse.Pt = SnapAngle15(l->GetBPt(l->Count() - 1)->APt(), FFirstMouse.Pt);
        FLastMouse.Pt = FFirstMouse.Pt;
    }
    SetMouseCapture(mcPenDrag);
    FCurrNode = l->Count() - 1;
    FSubNode = 0;
    FCurrTVal = -1;
    ClearSelection();
    if (FCurrNode > 0) {
        TBezierNode* last = l->GetBPt(FCurrNode);
        // The next segment leaves the last node opposite to its left handle: (-10, 4) gives (10,
        // -4). Node 0 keeps its own right handle, having no mirrored partner yet.
        last->SetvpR(PtScale(last->vpL(), -1));
    }
    RebuildActiveNodeLayer(true);
    return true;
}

void TNodeEditState::DoAppendDrag()
{
    const TBezierNodeList* l = GetCurrList();
    // Written back into FLastMouse because EndAppend reads the handle end from there.
    if (l && l->Count() > 0 && (FLastMouse.Shift & ssShift))
        FLastMouse.Pt = SnapAngle15(FFirstMouse.Pt, FLastMouse.Pt);
    RebuildActiveNodeLayer(false);
}

// Turns the finished press and drag into a node: A is the press and the anchor, B the release and
// the right handle's end. P and Q are the anchor and right handle end of the node before.
TShapeEditResults TNodeEditState::EndAppend()
{
    TShapeEditResults res = 0;
    TBezierNodeList* l = GetCurrList();
    if (!l || l->Count() == 0 || FCurrNode != l->Count() - 1) {
        RebuildEditLayers();
        return res;
    }
    const IMatrix V = GetEditVM();
    // Four screen pixels in path units; an inverse scale of 0.5 gives 2.
    const float r = 4 * V->GetInvScale();
    const TPointF A = FFirstMouse.Pt;
    TPointF B = FLastMouse.Pt;
    TBezierNode* Prev = l->GetBPt(l->Count() - 1);
    const TPointF P = Prev->APt();
    TPointF Q = Prev->IsCurve() ? Prev->Rpt() : P;
    if (FFirstAppend && l->Count() == 1) {
        if (PtDistSqr(A, B) > r * r) {
            Q = B;
            Prev->SetIsCurve(true);
        } else {
            Q = A;
        }
        Prev->SetvpR(PtSub(Q, P));
    }
    // A press on the last anchor adds no second node there. This also ends the first press of a
    // new path, whose anchor BeginAppend has already placed.
    if (PtDistSqr(A, P) < r * r) {
        RebuildEditLayers();
        return res;
    }
    if (!FFirstAppend) {
        res = EditResultSet(seShapeChanged);
        FMouseResult = res;
    }
    TBezierNode* N = AddPenAnchor(A);
    SetCurrNode(l->Count() - 1);
    SetSubNode(0);
    FCurrTVal = -1;
    bool undragged = false;
    // A drag under 4 pixels counts as a click, so offsets of 2 and 3 (13) leave the new node
    // without handles.
    if (PtDistSqr(V->toPt(A), V->toPt(B)) < 16) {
        B = A;
        undragged = true;
    }
    // A handle at either end makes the segment a curve, so a plain click after a dragged node
    // still gives one.
    const bool IsCurve = !IsZeroUlps(PtDistSqrXY(A, B)) || !IsZeroUlps(PtDistSqrXY(P, Q));
    N->SetvpR(PtSub(B, A));
    N->SetvpL(PtSub(A, B));
    N->SetIsCurve(IsCurve);
    if (IsCurve)
        N->SetNodeType(bntSymmetric);
    // Straight on the way out and without a right handle, the previous node is a plain corner.
    if (undragged && !IsCurve && Prev->RLen() == 0)
        Prev->SetNodeType(bntCusp);
    RebuildEditLayers();
    return res;
}

// Appends a straight corner node and makes its right handle the current part; EndAppend then sets
// the handles and goes back to the anchor.
TBezierNode* TNodeEditState::AddPenAnchor(const TPointF& Pt)
{
    TBezierNodeList* l = GetCurrList();
    FCurrNode = l->AddAnchor(Pt);
    NumberContours();
    FSubNode = 2;
    FCurrTVal = -1;
    TBezierNode* n = l->GetBPt(FCurrNode);
    n->SetIsCurve(false);
    n->SetNodeType(bntCusp);
    MarkChanged();
    return n;
}

bool TNodeEditState::ShowCloseMenu()
{
    FMiniMenu = std::make_unique<TContextMiniMenu>();
    ApplyMenuMeasurer(FMiniMenu.get());
    SetMouseCapture(mcMenu);
    FMiniMenu->BeginUpdate();
    if (const TBezierNodeList* l = GetCurrList(); l && l->Count() > 2) {
        FMiniMenu->AddItem(naDone, TransStr(QStringLiteral("(__Close and finish__)")), false, true);
        FMiniMenu->AddItem(naContinue, TransStr(QStringLiteral("(__Continue editing__)")), false, true);
    }
    FMiniMenu->EndUpdate();
    // The menu's corner sits 8 pixels left of and 4 above the press, which puts the pointer inside
    // the menu, near the preselected first item.
    const TPointF s = PtSub(GetEditVM()->toPt(FFirstMouse.Pt), {8, 4});
    FMiniMenu->SetPopupPos({s.X, float(MenuTopClearOfBar(int32_t(std::lround(s.X)), int32_t(std::lround(s.Y))))});
    // Makes EndMenu take the next release as final: it runs the item under the pointer or
    // dismisses the menu.
    FHasMoved = true;
    FMiniMenu->SetHotItem(0);
    if (FVL)
        FVL->UpdateLayer(NodeLayerHover, BuildMenuLayer(FFirstMouse.Pt, false, NodeLayerHover));
    return false;
}
