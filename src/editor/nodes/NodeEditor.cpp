// The editor's state, the press / move / release protocol, hit testing, selection and layer upkeep.
#include "editor/nodes/NodeEditor.h"

#include "curves/GLGeneral.h"
#include "foundation/base/FloatMath.h"
#include "foundation/text/TransText.h"
#include "render/gl/GLLayerManagerClass.h"

namespace {

// Keeps a view update open for the scope, closed even on an error.
class TViewUpdate {
public:
    // Accepts a null view and then does nothing, so a caller without a connected view, such as
    // BeginCapture, can open the scope without a check.
    explicit TViewUpdate(IGLViewLayer* v) : FV(v)
    {
        if (FV)
            FV->BeginUpdate();
    }
    ~TViewUpdate()
    {
        if (FV)
            FV->EndUpdate();
    }
    // A copy would call EndUpdate a second time for a single BeginUpdate, so copying is ruled out.
    TViewUpdate(const TViewUpdate&) = delete;
    TViewUpdate& operator=(const TViewUpdate&) = delete;

private:
    IGLViewLayer* FV;
};

} // namespace

TNodeEditorCursors& NodeEditorCursors()
{
    // One instance serves all editors and is made on the first call. It is handed out by
    // reference, so a cursor assigned at start-up is seen by later hovers.
    static TNodeEditorCursors c;
    return c;
}

// --- Life cycle ------------------------------------------------------------------------------

TNodeEditStateBase::TNodeEditStateBase(const TBezierCurve* aSrcCurve)
    : FBPL(std::make_unique<TNodePainter>()), FNodeGizmos(std::make_unique<TNodeGizmoList>())
{
    // The editor works on its own clone, so the caller's curve may change or go away during the
    // edit. With no source it starts from a new curve and a fresh matrix.
    if (aSrcCurve) {
        FSrcCurve = aSrcCurve->Clone();
        FJobMatrix = PosVecToMatrixObj(FSrcCurve->JTM());
    } else {
        FSrcCurve = NewBezierCurve();
        FJobMatrix = TMatrixObj::Create();
    }
}

// Does not take the editor's layers off the view. The outline and node layers hold callbacks that
// capture this editor, so Disconnect has to run before it is destroyed.
TNodeEditStateBase::~TNodeEditStateBase()
{
    FNodeGizmos.reset();
    FMiniMenu.reset();
    FBPL.reset();
    SetBContours({});
}

// Both pointers are borrowed and may be null; the helpers below test them, so the editor also runs
// without a view or a mouse host.
void TNodeEditStateBase::Connect(IGLViewLayer* aViewLayer, IMouseEditWindow* aMouseHost)
{
    FVL = aViewLayer;
    FMEW = aMouseHost;
}

void TNodeEditStateBase::Disconnect()
{
    // The layers have to go while FVL is still set, because EraseEditLayers does nothing to the
    // view once it is null.
    if (FVL)
        EraseEditLayers();
    FVL = nullptr;
    FMEW = nullptr;
}

// --- Current node and selection --------------------------------------------------------------

TBezierNodeList* TNodeEditStateBase::GetCurrList() const
{
    return (FCurrContour >= 0 && FCurrContour < int32_t(FBContours.size())) ? FBContours[size_t(FCurrContour)].get()
                                                                            : nullptr;
}

// True when the next pen press would add a node: there is no contour yet, or the current node is
// the last one of an open contour. With 5 nodes, node 4 appends and node 3 does not. The test for
// FCurrNode >= 0 keeps an empty list, whose Count() - 1 is -1, from matching "no node".
bool TNodeEditStateBase::IsAppending() const
{
    if (!FCanAppend)
        return false;
    if (FBContours.empty())
        return true;
    const TBezierNodeList* l = GetCurrList();
    return l && !l->IsClosed && FCurrNode >= 0 && FCurrNode == l->Count() - 1;
}

void TNodeEditStateBase::SetCurrCno(int32_t Value)
{
    if (FBContours.empty())
        Value = -1;
    // A new contour drops the current node, since its index belongs to the old list. Setting the
    // same contour again keeps the node.
    if (Value != FCurrContour) {
        SetCurrNode(-1);
        FCurrContour = Value;
    }
}

// Makes a node current and resets what hangs on it: sub node, curve parameter, group id and
// selection count. A caller that wants other values for these has to set them afterwards.
void TNodeEditStateBase::SetCurrNode(int32_t Value)
{
    FCurrNode = Value;
    FSubNode = 0;
    FCurrTVal = -1;
    FCurrNodeGroupID = -1;
    const TBezierNodeList* l = GetCurrList();
    if (Value >= 0 && l) {
        // The group id numbers nodes across all contours, so one integer can name the active node:
        // node 3 of a contour with offset 10 is 13.
        FCurrNodeGroupID = l->ContourNodeOffset + Value;
        if (!l->GetBzr(Value, FFirstBz))
            FFirstBz = TCubicBezier();
    }
    FSelCount = Value >= 0 ? 1 : -1;
}

TNodeSelectionState TNodeEditStateBase::GetActiveNodeState() const
{
    TNodeSelectionState s;
    s.CurrContour = FCurrContour;
    s.CurrNode = FCurrNode;
    s.SubNode = FSubNode;
    s.CurrTVal = FCurrTVal;
    s.SelCount = FSelCount;
    s.MultiContours = FMultiContours;
    // The selected flag is not part of the stored state; DoHitTest fills it in for the node under
    // the pointer.
    s.NodeIsSelected = false;
    return s;
}

void TNodeEditStateBase::SetActiveNodeState(const TNodeSelectionState& Value)
{
    // The order matters: SetCurrCno may reset the node, and SetCurrNode resets the sub node, the
    // parameter and the count. Each value is therefore written after the setter that would wipe
    // it.
    SetCurrCno(Value.CurrContour);
    SetCurrNode(Value.CurrNode);
    SetSubNode(Value.SubNode);
    FCurrTVal = Value.CurrTVal;
    FSelCount = Value.SelCount;
    FMultiContours = Value.MultiContours;
    // A parameter above 0 means a point on a segment is current and not an anchor, so no node may
    // be shown as active.
    if (FCurrTVal > 0)
        FCurrNodeGroupID = -1;
}

// Revalidates and repaints through UpdateNodeStates. Code that is about to rebuild or remove the
// layers anyway assigns FFlashIndex directly instead.
void TNodeEditStateBase::SetFlashIndex(int32_t Value)
{
    FFlashIndex = Value;
    UpdateNodeStates(true);
}

// Clears the Selected flags and tells whether one was set. FSelCount is left alone, so the caller
// has to adjust it.
bool TNodeEditStateBase::ClearSelection()
{
    bool any = false;
    for (auto& l : FBContours)
        for (int32_t i = 0; i < l->Count(); ++i) {
            TBezierNode* n = l->GetBPt(i);
            any = any || n->Selected;
            n->Selected = false;
        }
    return any;
}

// Counts from the node flags, not from FSelCount, and refreshes FMultiContours on the way.
int32_t TNodeEditStateBase::CountSelected()
{
    int32_t count = 0, lists = 0;
    for (auto& l : FBContours) {
        int32_t here = 0;
        for (int32_t i = 0; i < l->Count(); ++i)
            if (l->GetBPt(i)->Selected)
                ++here;
        count += here;
        if (here > 0)
            ++lists;
    }
    FMultiContours = lists > 1;
    return count;
}

// Sets the node flags from a rectangle in job coordinates, edges included. With Toggle a node
// inside flips, so one that was already selected drops out; without it the rectangle replaces the
// selection. Returns the size of the multiple selection, which is 0 when just one node remains.
int32_t TNodeEditStateBase::SelectInRect(const TBounds2D& R, bool Toggle)
{
    FMultiContours = false;
    const TNodeSelectionState Old = GetActiveNodeState();
    int32_t count = 0, lists = 0, lastC = -1, lastN = -1;
    for (int32_t c = 0; c < int32_t(FBContours.size()); ++c) {
        TBezierNodeList* l = FBContours[size_t(c)].get();
        int32_t here = 0;
        for (int32_t i = 0; i < l->Count(); ++i) {
            TBezierNode* n = l->GetBPt(i);
            const TPointF& p = n->APt();
            const bool inside = p.X >= R.Min.X && p.X <= R.Max.X && p.Y >= R.Min.Y && p.Y <= R.Max.Y;
            if (Toggle) {
                if (inside)
                    n->Selected = !n->Selected;
                else if (c == Old.CurrContour && i == Old.CurrNode)
                    n->Selected = true;
            } else {
                n->Selected = inside;
            }
            if (n->Selected) {
                ++here;
                lastC = c;
                lastN = i;
            }
        }
        count += here;
        if (here > 0)
            ++lists;
    }
    FMultiContours = lists > 1;
    // A single node is held as the current node and not as a flagged selection. If the rectangle
    // leaves only node 4 of contour 1 selected, its flag is cleared, contour 1 and node 4 become
    // current, and the result is 0.
    if (count == 1) {
        FBContours[size_t(lastC)]->GetBPt(lastN)->Selected = false;
        SetCurrCno(lastC);
        SetCurrNode(lastN);
        SetSubNode(0);
        FCurrTVal = -1;
        count = 0;
    }
    // Has to come after SetCurrNode, which sets the count to 1.
    FSelCount = count;
    return count;
}

// --- Pointer helpers -------------------------------------------------------------------------

void TNodeEditStateBase::ResetMouse(const TMouseData& MD)
{
    SetMouseCapture(mcNone);
    // The three records start at the press point. DoCaptured measures its drag threshold from
    // FFirstMouse, and FHasMoved stays false until that threshold is passed.
    FFirstMouse = FLastMouse = FRelMouse = MD;
    FHasMoved = FFirstMove = false;
    FFirstPurePt = MD.Pt;
    FMouseResult = EditResultSet(seGiveupSelection);
    if (FVL) {
        SetFlashIndex(-1);
        RemoveLayer(NodeLayerHover);
    }
}

void TNodeEditStateBase::SetMouseCapture(int32_t Mode)
{
    FMouseCapture = Mode;
    if (FMEW)
        FMEW->SetMouseCapture(Mode);
}

void TNodeEditStateBase::SnapMousePt(TMouseData& MD)
{
    // While a menu is open the pointer picks items, so its position must stay unsnapped.
    // EndCapture has already dropped the capture mode when it calls this, and there the test of
    // FMiniMenu is what holds snapping back.
    if (FMouseCapture != mcMenu && !FMiniMenu && FMEW)
        FMEW->SnapMousePt(MD);
}

IMatrix TNodeEditStateBase::GetEditVM() const
{
    // Falls back to a fresh matrix when there is no view or the view has none, so callers can use
    // the result without a null check.
    IMatrix m = FVL ? FVL->GetViewMatrix() : nullptr;
    return m ? m : TMatrixObj::Create();
}

float TNodeEditStateBase::GetEditScale() const { return FVL ? FVL->GetScale() : 1.0f; }

void TNodeEditStateBase::RemoveLayer(int32_t LID)
{
    if (FVL)
        FVL->UpdateLayer(LID, nullptr);
}

void TNodeEditStateBase::ApplyMenuMeasurer(TContextMiniMenu* m) const
{
    if (m && FMenuMeasurer)
        m->SetMeasurer(FMenuMeasurer);
}

// --- Hit testing -----------------------------------------------------------------------------

namespace {

// The current contour first, then the others in index order.
std::vector<int32_t> SearchOrder(int32_t curr, int32_t count)
{
    // Puts the current contour first so that it wins where contours overlap: current 2 of 4 gives
    // 2, 0, 1, 3. With no current contour the order is simply 0, 1, 2, 3.
    std::vector<int32_t> order;
    if (curr >= 0 && curr < count)
        order.push_back(curr);
    for (int32_t i = 0; i < count; ++i)
        if (i != curr)
            order.push_back(i);
    return order;
}

} // namespace

// Takes the first contour in search order with a node in reach, even if a later contour has a
// nearer one. Contours with fewer than two nodes are skipped, so a lone pen point cannot be hit.
bool TNodeEditStateBase::HitTestNodes(const IMatrix& VM, const TPointF& Pt, int32_t& C, int32_t& N, int32_t& S, float& T,
                                     TPointF& P)
{
    // 8 pixels of the screen, as the nodes are drawn at its scale.
    const float rad = VM->GetInvScale() * 8 * GetEditScale();
    for (int32_t c : SearchOrder(FCurrContour, int32_t(FBContours.size()))) {
        const TBezierNodeList* l = FBContours[size_t(c)].get();
        int32_t ni;
        if (l->Count() < 2 || !l->NodeHitTest(Pt, rad, ni))
            continue;
        C = c;
        N = ni;
        // Sub index 0 with parameter -1 stands for the anchor itself, and P is the anchor's exact
        // position, not the pointer's.
        S = 0;
        T = -1;
        P = l->GetBPt(ni)->APt();
        return true;
    }
    return false;
}

bool TNodeEditStateBase::HitTestPath(const IMatrix& VM, const TPointF& Pt, int32_t& C, int32_t& N, int32_t& S, float& T,
                                    TPointF& P)
{
    const float rad = VM->GetInvScale() * 8 * GetEditScale();
    for (int32_t c : SearchOrder(FCurrContour, int32_t(FBContours.size()))) {
        const TBezierNodeList* l = FBContours[size_t(c)].get();
        int32_t idx;
        float tv;
        if (!l->PathHitTest(Pt, rad, idx, tv))
            continue;
        C = c;
        N = idx;
        T = tv;
        // A parameter of 0 or more is a point on the segment that starts at node idx: sub index 4,
        // with P moved onto the curve. For a negative one, S and P keep the values HitTest gave
        // them.
        if (tv >= 0) {
            S = 4;
            TCubicBezier bz;
            if (l->GetBzr(idx, bz))
                P = BzrEval(bz, tv);
        }
        return true;
    }
    return false;
}

bool TNodeEditStateBase::HitTest(IMatrix VM, const TPointF& Pt, int32_t& ContourIndex, int32_t& NodeIndex,
                                int32_t& SubIndex, float& Tval, TPointF& PurePt)
{
    // The outputs are set before the tests, because a miss leaves them untouched and callers such
    // as GetFocusInfo read them after one.
    ContourIndex = -1;
    NodeIndex = -1;
    SubIndex = 0;
    Tval = -1;
    PurePt = Pt;
    if (FBContours.empty())
        return false;
    if (!VM)
        VM = TMatrixObj::Create();
    // The order is the priority: near an anchor, handles and path may be in reach too, and the
    // anchor has to win. The first test that hits ends the search.
    return HitTestNodes(VM, Pt, ContourIndex, NodeIndex, SubIndex, Tval, PurePt) ||
           HitTestHandles(VM, Pt, ContourIndex, NodeIndex, SubIndex, Tval, PurePt) ||
           HitTestPath(VM, Pt, ContourIndex, NodeIndex, SubIndex, Tval, PurePt);
}

// Packs a hit into a selection state without changing the editor's own. On a miss AN has no
// contour or node but keeps the present selection count.
bool TNodeEditStateBase::DoHitTest(const TMouseData& MD, TNodeSelectionState& AN, TPointF& PurePt)
{
    AN = TNodeSelectionState();
    AN.SelCount = FSelCount;
    int32_t c, n, s;
    float t;
    if (!HitTest(GetEditVM(), MD.Pt, c, n, s, t, PurePt))
        return false;
    AN.CurrContour = c;
    AN.CurrNode = n;
    AN.SubNode = s;
    AN.CurrTVal = t;
    AN.SelCount = 1;
    AN.MultiContours = false;
    if (s == 0) {
        const TBezierNode* p = FBContours[size_t(c)]->GetBPt(n);
        AN.NodeIsSelected = p && p->Selected;
    }
    return true;
}

// --- Press, move, release --------------------------------------------------------------------

bool TNodeEditStateBase::BeginCapture(TMouseData MD)
{
    bool R = true, NeedFull = false;
    // Read before the press changes the current node; the closing test further down needs to know
    // where the pen stood. The pen snaps before ResetMouse so that the stored press point is the
    // snapped one.
    const bool WasAppending = IsAppending();
    if (WasAppending)
        SnapMousePt(MD);
    ResetMouse(MD);
    FOldNodeState = GetActiveNodeState();
    const TNodeSelectionState Old = FOldNodeState;
    FFirstAppend = FDidSnapEP = false;
    FFirstBz = TCubicBezier();
    // Remembered because the menu may be dropped below. A press that merely closes a menu must not
    // open the next one or add a pen node.
    const bool HadMenu = FMiniMenu != nullptr;

    // IsHot was set by the last hover in GetFocusInfo; the press point itself is not tested here.
    if (TNodeGizmo* g = FNodeGizmos->FindGizmo(1); g && g->IsHot) {
        FFlashIndex = -1;
        RemoveLayer(NodeLayerHover);
        FNodeGizmos->ClearAll(FVL);
        return ShowNodeMenu();
    }
    FNodeGizmos->ClearAll(FVL);
    if (FMiniMenu) {
        const TMiniMenuItem* hot = FMiniMenu->Items(FMiniMenu->HotItem());
        if (hot && !hot->IsSep) {
            // Setting FHasMoved lets DoCaptured skip the drag threshold, so the menu follows the
            // pointer at once.
            FHasMoved = true;
            SetMouseCapture(mcMenu);
            return true;
        }
        // A press beside the items closes the menu and then carries on as an ordinary press.
        FMiniMenu.reset();
        RemoveLayer(NodeLayerHover);
    }
    FFlashIndex = -1;
    RemoveLayer(NodeLayerHover);

    TNodeSelectionState AN;
    const bool Hit = DoHitTest(MD, AN, FFirstPurePt);
    const bool NodeChanged = AN.CurrContour != Old.CurrContour || AN.CurrNode != Old.CurrNode;

    if (MD.Shift & ssRight) {
        FFirstHitRes = Hit;
        if (Hit) {
            SetActiveNodeState(AN);
            if (const TBezierNodeList* l = GetCurrList(); !l || !l->GetBzr(FCurrNode, FFirstBz))
                FFirstBz = TCubicBezier();
        }
        RebuildActiveNodeLayer(NodeChanged);
        FHasMoved = false;
        return HadMenu ? false : ShowNodeMenu();
    }

    if (Hit) {
        // Pressing a node of a multiple selection keeps that selection, so the drag can move it
        // whole. If the node is unselected or the sole selected one, the flags are cleared and it
        // becomes just the current node with a count of 0.
        const int32_t N = AN.NodeIsSelected ? CountSelected() : 0;
        if (N > 1) {
            FHasMoved = false;
            AN.SelCount = N;
        } else {
            ClearSelection();
            NeedFull = true;
            FSelCount = 0;
            AN.SelCount = 0;
            AN.NodeIsSelected = false;
        }
        SetActiveNodeState(AN);
        // The pen pressed the first node, which closes the contour. WasAppending is needed here
        // because the current node is already 0, and IsAppending would look for the last one.
        if (WasAppending && FCurrNode == 0 && FSubNode == 0) {
            CloseCurrentContour();
            RebuildEditLayers();
            return ShowCloseMenu();
        }
        if (MD.Shift & ssDouble) {
            R = DoDoubleClick(NeedFull);
        } else {
            // Only an anchor snaps at the press; for a handle or a point on a segment the raw
            // pointer stays the reference. FFirstMouse keeps the unsnapped press point.
            if (FSubNode == 0) {
                SnapMousePt(MD);
                FLastMouse = MD;
            }
            SetMouseCapture(mcNodeDrag);
        }
    } else if (WasAppending) {
        // The pen pressed empty space: it adds a node, unless this press closed a menu, in which
        // case the last node becomes current again so that drawing can go on.
        if (!HadMenu)
            return BeginAppend();
        if (const TBezierNodeList* l = GetCurrList())
            SetCurrNode(l->Count() - 1);
    } else {
        // The active look is taken off first, while the old state still stands. Shift keeps the
        // flagged nodes so that the rubber band can toggle them.
        ValidateNodeStates(-1, -1, true);
        if (!AN.NodeIsSelected && !(MD.Shift & ssShift))
            ClearSelection();
        SetActiveNodeState(AN);
        ValidateNodeStates(FCurrNodeGroupID, -1, true);
        {
            TViewUpdate u(FVL);
            RemoveLayer(NodeLayerActive);
        }
        if (!(MD.Shift & ssShift))
            SetCurrNode(-1);
        SetMouseCapture(mcNone);
        if (!FCanAppend)
            SetMouseCapture(mcRubberBand);
    }
    // Cleared flags change the look of nodes on the node layer, so all edit layers are rebuilt;
    // otherwise the active node layer is enough.
    if (NeedFull)
        RebuildEditLayers();
    else
        RebuildActiveNodeLayer(NodeChanged);
    return R;
}

TShapeEditResults TNodeEditStateBase::DoCaptured(const TMouseData& MD)
{
    FLastMouse = MD;
    FFirstMove = false;
    if (!FHasMoved) {
        // Small movements do not start a drag, compared as squares to avoid a root. With Tol 0.5
        // the limit is 2: a move of 1.9 gives 3.61 against 4 and is ignored, a move of 2 starts
        // the drag. Once started, coming back near the press point no longer stops it.
        const float tol = 4 * MD.Tol;
        if (tol * tol > PtDistSqrXY(FFirstMouse.Pt, MD.Pt))
            return 0;
        FFirstMove = true;
        FHasMoved = true;
    }
    switch (FMouseCapture) {
    case mcNodeDrag: return DoNodeDrag();
    case mcPenDrag: DoAppendDrag(); return 0;
    case mcRubberBand:
        if (FVL) {
            // Normalised so that the band may be dragged in any direction. It borrows the active
            // node layer, which the press emptied; nodes are selected at the release, not during
            // the move.
            const TBounds2D band = MakeBoundsNorm(FFirstMouse.Pt, FLastMouse.Pt);
            auto layer = std::make_unique<TVectorLayer>(NodeLayerActive, ltNone);
            auto cex = layer->StartRecording(GetEditScale());
            cex->DrawRect(GetEditVM()->toRect(band), 0x800040C0, dsDash);
            layer->EndRecording(std::move(cex));
            FVL->UpdateLayer(NodeLayerActive, std::move(layer));
        }
        return 0;
    case mcMenu: DoMenuDrag(); return 0;
    default: return 0;
    }
}

TShapeEditResults TNodeEditStateBase::EndCapture(TMouseData MD)
{
    // Mode and segment state have to be read before SetMouseCapture(mcNone) overwrites the capture
    // mode.
    const bool TDrag = FMouseCapture == mcNodeDrag && FCurrNode >= 0 && FSubNode == 4 && FCurrTVal >= 0;
    const int32_t Mode = FMouseCapture;
    SetMouseCapture(mcNone);
    SnapMousePt(MD);
    switch (Mode) {
    case mcPenDrag: return EndAppend();
    case mcRubberBand:
        RemoveLayer(NodeLayerActive);
        // A click without a drag on empty space selects nothing and lets the frame pick another
        // shape.
        if (!FHasMoved)
            return EditResultSet(seGiveupSelection);
        FSelCount = SelectInRect(MakeBoundsNorm(FFirstMouse.Pt, FLastMouse.Pt), (MD.Shift & ssShift) != 0);
        RebuildEditLayers();
        return 0;
    case mcMenu: return EndMenu();
    case mcNodeDrag:
        // A press without a drag only made something current, so no change is reported, whatever
        // FStateChanged holds.
        if (!FHasMoved) {
            if (TDrag)
                RebuildActiveNodeLayer(false);
            RebuildGizmos();
            return 0;
        }
        // The drag ended with an end point snapped, so the contour is closed before the layers are
        // rebuilt from it.
        if (FDidSnapEP)
            CloseCurrentContour();
        RebuildEditLayers();
        break;
    default: break;
    }
    return FStateChanged ? EditResultSet(seShapeChanged) : TShapeEditResults(0);
}

// Closes the current contour if it is open and has at least two nodes; otherwise nothing changes.
// When the ends lie apart, only the closed flag is set and no node is added or moved.
void TNodeEditStateBase::CloseCurrentContour()
{
    TBezierNodeList* l = GetCurrList();
    if (!l || l->IsClosed || l->Count() < 2)
        return;
    TBezierNode* first = l->GetBPt(0);
    TBezierNode* last = l->GetBPt(l->Count() - 1);
    if (!first || !last)
        return;
    // Ends on the same spot become one node: of 5 nodes with node 4 on node 0, 4 remain. The first
    // node takes over the last one's left handle and curve flag, which has to happen before the
    // last is deleted. It becomes a cusp, as its two handles come from different nodes and need
    // not line up.
    if (IsZeroUlps(PtDistSqrXY(first->APt(), last->APt()))) {
        first->SetNodeType(bntCusp);
        if (last->IsCurve())
            first->SetIsCurve(true);
        first->SetvpL(last->vpL());
        l->DeleteNode(l->Count() - 1);
        // The deleted node may have been the current one, so the merged node takes its place.
        SetCurrNode(0);
    }
    l->IsClosed = true;
    MarkChanged();
}

// --- Hover -----------------------------------------------------------------------------------

std::unique_ptr<TFocusInfo> TNodeEditStateBase::GetFocusInfo(TMouseData MD)
{
    const TNodeEditorCursors& cur = NodeEditorCursors();
    SetFlashIndex(-1);
    const IMatrix VM = GetEditVM();
    if (TNodeGizmo* g = FNodeGizmos->FindGizmo(1)) {
        // Tested with the raw pointer in screen pixels, before any snapping could pull it off the
        // gizmo.
        const TPoint sp = VM->toPoint(MD.Pt);
        const bool inside =
            sp.X >= g->Bounds.Left && sp.X <= g->Bounds.Right && sp.Y >= g->Bounds.Top && sp.Y <= g->Bounds.Bottom;
        // The gizmo's own layer is hidden while hot, because the flash layer below draws it
        // instead. Acting just on a change avoids switching the layer on each hover.
        if (inside != g->IsHot) {
            g->IsHot = inside;
            if (FVL)
                FVL->SetLayerVisibility(g->LayerID, !inside);
        }
        if (g->IsHot) {
            auto fi = std::make_unique<TFocusInfo>();
            fi->FlashLayer = BuildGizmoLayer(g);
            fi->FocusCursor = cur.WhiteArrow;
            fi->Description = QStringLiteral("Popup Menu..");
            return fi;
        }
    }
    const bool appending = IsAppending();
    SnapMousePt(MD);
    int32_t C, N, S;
    float T;
    TPointF P;
    bool Hit = HitTest(VM, MD.Pt, C, N, S, T, P);
    // While the pen stands on its last node, a first node under the pointer is where the contour
    // closes, not a node to grab, so it does not count as a hit for the cursor.
    if (appending && FSubNode == 0 && C >= 0 && N == 0 && S == 0)
        Hit = false;
    std::unique_ptr<TGLLayer> Layer;
    bool menuHot = false;
    if (FMiniMenu) {
        // The menu replaces the hover feedback. The hot item is read after this call, since the
        // call tracks the pointer over the items.
        Layer = BuildMenuLayer(MD.Pt, true, NodeLayerHover);
        menuHot = FMiniMenu->HotItem() >= 0;
        Hit = false;
    } else {
        Layer = BuildHoverLayer(MD, NodeLayerHover);
        ValidateNodeStates(FCurrNodeGroupID, FFlashIndex, false);
    }
    auto fi = std::make_unique<TFocusInfo>();
    if (Hit) {
        fi->FocusCursor = S == 4 ? cur.Cross : cur.WhiteArrow;
    } else if (Layer) {
        fi->FocusCursor = menuHot ? cur.Default : cur.BlackArrow;
        if (appending && FSubNode == 0) {
            fi->Description = TransStr(QStringLiteral("(__Adding curve section..__)"));
            if (!FMiniMenu)
                fi->FocusCursor = cur.PenNib;
        }
    } else {
        fi->FocusCursor = cur.Default;
        if (appending)
            fi->FocusCursor = cur.BlackArrow;
        const TBezierNodeList* l = GetCurrList();
        if (FCanAppend && (!l || l->Count() < 2))
            fi->FocusCursor = cur.PenNib;
    }
    // Moved last, because the cursor choice above still tests Layer.
    fi->FlashLayer = std::move(Layer);
    return fi;
}

// --- Layers and node states ------------------------------------------------------------------

void TNodeEditStateBase::RebuildEditLayers()
{
    if (!FVL)
        return;
    // The rebuilt layers show no flashing node, so the indices are reset before the node states
    // are worked out.
    FEraseIndex = FFlashIndex = -1;
    TViewUpdate u(FVL);
    const TRect client = FVL->GetClientRect();
    auto outline = std::make_unique<TGDILayer>(NodeLayerOutline, ltNone);
    // The callback runs when the view paints and reads the editor as it is then, so the editor
    // must outlive the layer. The same holds for the node layer.
    outline->SetLayerData([this](TGLGraphics* GR, const TRect&) { DrawCurveLayer(GR); }, client);
    FVL->UpdateLayer(NodeLayerOutline, std::move(outline));
    // The node states have to be up to date before the node layer that shows them is replaced.
    UpdateNodeStates(false);
    auto nodes = std::make_unique<TGDILayer>(NodeLayerNodes, ltNone);
    nodes->SetLayerData([this](TGLGraphics* GR, const TRect& clip) { DrawNodesLayer(GR, clip); }, client);
    FVL->UpdateLayer(NodeLayerNodes, std::move(nodes));
    FVL->UpdateLayer(NodeLayerActive, BuildActiveNodeLayer(NodeLayerActive));
    UpdateGizmoLayers();
}

void TNodeEditStateBase::RebuildActiveNodeLayer(bool DoErase)
{
    if (!FVL)
        return;
    if (DoErase) {
        TViewUpdate u(FVL);
        FVL->UpdateLayer(NodeLayerActive, BuildActiveNodeLayer(NodeLayerActive));
    } else {
        FVL->UpdateLayer(NodeLayerActive, BuildActiveNodeLayer(NodeLayerActive));
    }
}

void TNodeEditStateBase::EraseEditLayers()
{
    // Reset even without a view, so that no stale index survives to the next Connect.
    FEraseIndex = FFlashIndex = -1;
    if (!FVL)
        return;
    TViewUpdate u(FVL);
    for (int32_t id : {NodeLayerOutline, NodeLayerNodes, NodeLayerActive, NodeLayerHover})
        FVL->UpdateLayer(id, nullptr);
    FNodeGizmos->ClearAll(FVL);
}

void TNodeEditStateBase::UpdateNodeStates(bool DoInvalidate)
{
    // With a point on a segment current, no anchor is marked active, as in SetActiveNodeState.
    const int32_t Active = (FCurrNode >= 0 && FCurrTVal > 0) ? -1 : FCurrNodeGroupID;
    ValidateNodeStates(Active, FFlashIndex, DoInvalidate);
}

void TNodeEditStateBase::ValidateNodeStates(int32_t ActiveID, int32_t FlashID, bool DoInvalidate)
{
    if (FBContours.empty())
        return;
    const IMatrix VM = GetEditVM();
    TBounds2D BR = InvalidBounds;
    bool changed = false;
    // ValidateNodeState stands first in the expression on purpose: with changed in front, the
    // short circuit would skip the remaining contours after the first change, and their states and
    // bounds would be missed.
    for (auto& l : FBContours)
        changed = l->ValidateNodeState(VM, ActiveID, FlashID, BR) || changed;
    if (DoInvalidate && changed && FVL) {
        TRect r = BoundsToRect(BR);
        // Widened by 8 pixels on each side to cover node marks that reach past the bounds: 100 to
        // 140 becomes 92 to 148.
        r = TRect(r.Left - 8, r.Top - 8, r.Right + 8, r.Bottom + 8);
        FVL->InvalidateArea(r);
    }
}
