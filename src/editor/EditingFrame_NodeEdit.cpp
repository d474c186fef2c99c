// The editing frame's stateful tools: the node editor and pen (modes 10 and 12), the warp editor
// (mode 10 on a warp group) and the commit of brush and knife strokes. The tools keep their own
// state across presses; the frame feeds them pointer records and turns each finished edit into one
// recorded shape-list change. An edit that changed nothing, or whose shape has vanished from the
// list, records no step. Job millimetres; strokes arrive in native canvas pixels.
#include "editor/EditingFrame.h"

#include "curves/GLBezierPath.h"
#include "document/BezierShape.h"
#include "document/DocUndo.h"
#include "document/ShapeDoc.h"
#include "document/ShapeBooleans.h"
#include "document/ShapeDocEditor.h"
#include "document/warp/WarpShape.h"
#include "document/WarpedShape.h"
#include "editor/nodes/NodeEditor.h"
#include "foundation/base/FloatMath.h"
#include "foundation/hub/PropertyHub.h"
#include "platform/PathData.h"
#include "render/gl/GLLayerManagerClass.h"
#include "weld/clipper/ClipperFlatBezierUtils.h"

namespace {

// Point flag of a curve's last point when its contour is closed.
constexpr int32_t ClosedPointFlag = 0x80;

// Strict order for SortShapeList: shapes that compare as 0 come out as neither before the other,
// which a sort predicate must guarantee.
bool LessZ(const TShape* a, const TShape* b) { return CompareShapeZorder(a, b) < 0; }

// Tells whether a shape still holds the curve the editor was started from. The test is by value,
// not by pointer: point count, JTM, then point by point up to the first difference. A null on
// either side, even on both, counts as different, so a missing curve is treated as out of date.
bool SameCurve(const TBezierCurve* a, const TBezierCurve* b)
{
    if (!a || !b || a->PtCount() != b->PtCount() || !(a->JTM() == b->JTM()))
        return false;
    for (int32_t i = 0; i < a->PtCount(); ++i)
        if (a->GetPurePt(i)->Compare(*b->GetPurePt(i)) != 0)
            return false;
    return true;
}

} // namespace

// --- Node editor life cycle --------------------------------------------------------------------------------

void TEditingFrame::StartNodeEditor()
{
    DrawSelectionInfo(false);
    // An earlier editor has to be disconnected and its capture flag dropped before FBESBZ is
    // replaced below.
    FreeNodeEditor();
    // Stays null when the selection is empty or no Bezier shape; the editor then starts without a
    // curve, which is how the pen begins.
    const TBezierCurve* src = nullptr;
    if (auto* bz = dynamic_cast<TBezierShape*>(GetSelectedShape(true))) {
        // The reference keeps the shape alive during the edit even if a command takes it out of
        // the list. Being alive therefore does not mean being listed, which NodeEditorInSync and
        // ApplyNodeEdit check for themselves.
        FBESBZShape = TRefPtr<TShape>(bz);
        src = bz->Curve();
    }
    auto e = std::make_unique<TNodeEditState>(src);
    // With -1 in each of these the editor starts with nothing current.
    e->SetCurrCno(-1);
    e->SetCurrNode(-1);
    e->SetSubNode(-1);
    e->SetCurrTval(-1);
    e->SetFatCol(0xFF000040);
    e->Connect(this, nullptr);
    // Appending is allowed at once when there is nothing to edit yet, as for a new pen curve or a
    // curve with no contours; on an existing curve the user has to hold Shift while the editor
    // starts.
    if (IsShiftDown() || !src || src->ContourCount() == 0)
        e->SetCanAppend(true);
    FBESBZ = std::move(e);
    FBESBZ->RebuildEditLayers();
}

// May be called with no editor present. Clearing FBMD matters as much as dropping the editor:
// otherwise the move and release that follow a press would still count as part of a running
// capture once a new editor exists. The hover layer is emptied too, since it shows feedback of the
// editor that is gone.
void TEditingFrame::FreeNodeEditor()
{
    FBESBZShape.Reset();
    FBMD = false;
    if (FBESBZ) {
        FBESBZ->Disconnect();
        FBESBZ.reset();
    }
    if (FLayerMan)
        FLayerMan->UpdateLayer(NodeLayerHover, nullptr, true);
}

// In a mode other than these three only the editor is dropped and the mode is left alone. That
// makes the call harmless after ApplyNodeEdit has already switched a finished pen curve to object
// mode.
void TEditingFrame::ExitNodeEdit()
{
    const bool was = FEditMode == TEditMode::Node || FEditMode == TEditMode::Pen || FEditMode == TEditMode::Sketch;
    FreeNodeEditor();
    if (!was)
        return;
    // Leaving mode 11 frees the sketcher with the mode.
    SetEditMode(TEditMode::Object);
    RefreshSelectionLayers(true);
    GlobalPropertyHub().StateChanged();
}

// Puts the editor back on a shape with a recorded node selection. If no editor exists,
// StartNodeEditor makes one from the selected shape first, so SyncEditToolsAfterUndo selects the
// shape before calling here. A shape that is no Bezier shape, or null, leaves the editor without a
// source curve.
void TEditingFrame::RestoreNodeEditorState(TShape* Shape, const TNodeSelectionState& State)
{
    if (!FBESBZ)
        StartNodeEditor();
    if (!FBESBZ)
        return;
    if (auto* bz = dynamic_cast<TBezierShape*>(Shape)) {
        FBESBZShape = TRefPtr<TShape>(bz);
        FBESBZ->UpdateSourceCurve(bz->Curve(), State);
    } else {
        FBESBZShape.Reset();
        FBESBZ->UpdateSourceCurve(nullptr, State);
    }
    FBESBZ->RebuildEditLayers();
}

// --- Mode changes ------------------------------------------------------------------------------------------

void TEditingFrame::LeaveToolMode(TEditMode OldMode)
{
    // The warp copy is dropped whatever the old mode was, because the pointer handlers test
    // FCurrWarpShape before FBESBZ and a leftover copy would take the events of the next tool.
    if (OldMode == TEditMode::Node || OldMode == TEditMode::Pen)
        FreeNodeEditor();
    FCurrWarpShape.Reset();
    FWarpMD = false;
}

// The result says whether the mode found something to work on. Pen succeeds with an empty editor;
// the other path needs a selected Bezier shape or a warped group that has a warp.
bool TEditingFrame::EnterToolMode(TEditMode Mode)
{
    if (IsArmsJob())
        return false;
    if (Mode == TEditMode::Pen) {
        // The selection must be cleared before StartNodeEditor, which would otherwise load the
        // selected Bezier shape and edit it instead of beginning a new curve.
        SelectShape(nullptr, false);
        RefreshSelectionLayers(false);
        StartNodeEditor();
        return true;
    }
    TShape* s = GetSelectedShape(true);
    if (dynamic_cast<TBezierShape*>(s)) {
        StartNodeEditor();
        return FBESBZ != nullptr;
    }
    if (dynamic_cast<TWarpedGroup*>(s)) {
        TakeWarpOfSelection();
        return FCurrWarpShape != nullptr;
    }
    return false;
}

// The tool works on a clone of the group's warp, so dragging nodes leaves the document untouched
// until ApplyWarpEdit writes the result back. FCurrWarpShape stays null when the selection has no
// warp.
void TEditingFrame::TakeWarpOfSelection()
{
    FCurrWarpShape.Reset();
    FWarpMD = false;
    if (IsArmsJob())
        return;
    if (auto* g = dynamic_cast<TWarpedGroup*>(GetSelectedShape(true)); g && g->Warp())
        FCurrWarpShape = g->Warp()->Clone();
}

// --- Node editor pointer events ----------------------------------------------------------------------------

void TEditingFrame::MapCommandClick(TMouseData& MD)
{
    // A left press with Command held is turned into a right press. Press, move and release each
    // map their own copy of the record, so the editor sees the same button through the whole drag.
    if ((MD.Shift & ssCommand) && (MD.Shift & ssLeft)) {
        MD.Shift &= ~TShiftState(ssLeft);
        MD.Shift |= ssRight;
    }
}

void TEditingFrame::NodeBeginCapture(const TMouseData& MD)
{
    if (!FBESBZ)
        return;
    TMouseData md = MD;
    MapCommandClick(md);
    // The editor decides whether the press starts a capture. If it declines, the moves are treated
    // as hovering and the release is ignored.
    FBMD = FBESBZ->BeginCapture(md);
}

void TEditingFrame::NodeDoCapture(const TMouseData& MD)
{
    if (!FBESBZ || !FBMD)
        return;
    TMouseData md = MD;
    MapCommandClick(md);
    FBESBZ->DoCaptured(md);
}

// Ends a capture and acts on what the editor reports: first the commit of a changed shape, then
// the end of node editing, and last a click that gives up this shape for another. The commit comes
// first because freeing the editor would lose the edited curve.
void TEditingFrame::NodeEndCapture(const TMouseData& MD)
{
    if (!FBESBZ || !FBMD)
        return;
    FBMD = false;
    TMouseData md = MD;
    MapCommandClick(md);
    const TShapeEditResults R = FBESBZ->EndCapture(md);
    if (EditResultIn(R, seShapeChanged)) {
        ApplyNodeEdit(R);
    } else if (FEditMode == TEditMode::Pen && EditResultIn(R, seAbortLocalEditState)) {
        ApplyNodeEdit(R);
        return;
    }
    // Removing the last node took the shape and its editor away: node editing is over.
    if (EditResultIn(R, seAbortLocalEditState) || (FEditMode == TEditMode::Node && !FBESBZ)) {
        FreeNodeEditor();
        ExitNodeEdit();
        return;
    }
    if (!EditResultIn(R, seGiveupSelection) || !FShapeList)
        return;
    // Hit tolerance of one canvas pixel, expressed in job millimetres.
    const float tol = GetScreenVM()->GetInvScale();
    for (int32_t i = FShapeList->Count() - 1; i >= 0; --i) {
        TShape* s = ShapeAt(*FShapeList, i);
        if (s->Selected || !dynamic_cast<TBezierShape*>(s) || s->HitTest(md.Pt.X, md.Pt.Y, tol) != 2)
            continue;
        // Order matters: StartNodeEditor takes its curve from the selection, so the new shape is
        // selected first. The loop ends here because the old editor is gone and one shape has been
        // chosen.
        FreeNodeEditor();
        SelectShape(s, false);
        StartNodeEditor();
        RefreshSelectionLayers(true);
        GlobalPropertyHub().StateChanged();
        return;
    }
}

// --- Committing ------------------------------------------------------------------------------------------

void TEditingFrame::ApplyNodeEdit(uint8_t R)
{
    if (!FBESBZ)
        return;
    TShapeDocEditor* ed = GlobalDocEditor();
    if (FEditMode == TEditMode::Pen && EditResultIn(R, seAbortLocalEditState)) {
        // Built before the mode switch, since LeaveToolMode frees the editor when the pen mode is
        // left and the curve could no longer be read.
        TBezierCurvePtr curve = FBESBZ->BuildCurrentBezierCurve();
        SetEditMode(TEditMode::Object);
        // Only a closed curve is filled. The flag sits on the last point among other possible
        // bits, so a value such as 0x81 still counts as closed, while 0x01 leaves the curve an
        // open line.
        if (curve && curve->PtCount() > 1 && (curve->GetPurePt(curve->PtCount() - 1)->Flag & ClosedPointFlag))
            curve->SetIsSolid(true);
        if (curve && FShapeList) {
            auto shape = MakeRef<TBezierShape>(std::move(curve));
            shape->SetName(QStringLiteral("(__Curve__)"));
            // Forces the top byte to full, so 0x00336699 becomes 0xFF336699.
            shape->SetCol(FCurrSelColor | 0xFF000000u);
            shape->SetLayerID(ed ? ed->GetActiveLayerID() : 0);
            shape->Selected = true;
            BeginShapeListChange(false);
            try {
                AddShapeOwned(*FShapeList, TRefPtr<TShape>(shape));
                SetEditMode(TEditMode::Object);
                DoSelectionChanged();
            } catch (...) {
                AbortShapeListChange();
                throw;
            }
            EndShapeListChange(true);
        }
        doRedraw();
        return;
    }

    // A pen curve in progress has no shape yet, so nothing is committed here until the pen
    // finishes through the branch above.
    if (!FBESBZShape)
        return;
    std::unique_ptr<TNodeEditChange> change = FBESBZ->BuildCurveStateChange();
    if (!change)
        return;
    TBezierCurvePtr curve = FBESBZ->BuildCurrentBezierCurve();
    // The shape is given an ID before it is read, because the lookup below and the undo states
    // refer to the shape by ID. A pointer would not do: after an undo the list holds other
    // objects.
    SetShapeAutoIDs();
    const int32_t id = FBESBZShape->GetID();
    bool changed = false;
    BeginShapeListChange(false);
    try {
        TShape* found = nullptr;
        int32_t index = -1;
        FindShapeByID(id, found, index);
        auto* target = dynamic_cast<TBezierShape*>(found);
        // A shape changed behind the editor's back is not overwritten with an outdated curve.
        if (target && !SameCurve(target->Curve(), FBESBZ->SrcCurve())) {
            target = nullptr;
            // Clearing the index as well keeps the removal branch below from taking out a shape
            // that was changed elsewhere.
            index = -1;
        }
        FBESBZShape = TRefPtr<TShape>(target);
        // Both states go into the open change: the node selection before the edit for undo, the
        // one after it for redo. SyncEditToolsAfterUndo reads them back to restore the editor.
        ShapeListUndo().SetOldUndoStateObj(std::make_unique<TNodeEditUndoState>(change->OldActiveNode, id));
        if (curve) {
            ShapeListUndo().SetNewUndoStateObj(std::make_unique<TNodeEditUndoState>(change->NewActiveNode, id));
            if (target) {
                // The curve is moved into the shape, so the editor is given the shape's own curve
                // as its new source. Without that, the next SameCurve test would compare against
                // the curve from before this edit and reject the next commit.
                target->SetCurve(std::move(curve));
                // The next edit is measured against what the shape now holds.
                FBESBZ->UpdateSourceCurve(target->Curve(), FBESBZ->GetActiveNodeState());
                FBESBZ->RebuildEditLayers();
                changed = true;
            }
        } else if (index >= 0) {
            // No curve is left, so the shape goes. Extract hands over the list's reference, which
            // is why it is released here.
            FShapeList->Extract(index)->Release();
            FBESBZShape.Reset();
            // The ID -1 replaces the one set for a remaining shape: after a redo there is nothing
            // to look up, and SyncEditToolsAfterUndo falls back to object mode.
            ShapeListUndo().SetNewUndoStateObj(std::make_unique<TNodeEditUndoState>(change->NewActiveNode, -1));
            // The node mode itself is kept for the moment; NodeEndCapture notices node mode
            // without an editor and leaves it.
            FreeNodeEditor();
            changed = true;
        }
    } catch (...) {
        AbortShapeListChange();
        throw;
    }
    EndShapeListChange(changed);
    GlobalPropertyHub().StateChanged();
    doRedraw();
}

// Rebuilds the tools from the restored list after an undo or redo. A node step with its shape
// present gets its editor back, a step without node state on a warped group gets a new warp copy,
// and otherwise the frame returns to object mode.
void TEditingFrame::SyncEditToolsAfterUndo(TShapeUndo* Step)
{
    auto* step = dynamic_cast<TShapeUndoShapeList*>(Step);
    // A redo leads to the state after the edit, an undo to the one before it. Steps of another
    // kind give null and so carry no node state.
    const TUndoStateObject* obj = step ? (step->IsPerformingRedo ? step->NewStateObj() : step->OldStateObj()) : nullptr;
    const auto* state = dynamic_cast<const TNodeEditUndoState*>(obj);
    // The list holds copies now: the tools must not keep the shapes or warp they had.
    FreeNodeEditor();
    FCurrWarpShape.Reset();
    FWarpMD = false;
    if (FEditMode == TEditMode::Pen)
        FEditMode = TEditMode::Object; // a pen curve is never half-recorded
    // A sketch or brush step restores its mode only while its tool is still there.
    const bool toolGone =
        (FEditMode == TEditMode::Sketch && !FSketchMode) || (FEditMode == TEditMode::Brush && !FMouseEraser);
    if (FEditMode != TEditMode::Node && !toolGone)
        return;
    TShape* shape = nullptr;
    int32_t index = -1;
    if (!toolGone && state && state->CurrShapeRefID >= 0)
        FindShapeByID(state->CurrShapeRefID, shape, index);
    if (dynamic_cast<TBezierShape*>(shape)) {
        // Selecting again is skipped when the shape is already the sole selection; otherwise it
        // must happen before the restore, which may start the editor from the selection.
        if (!shape->Selected || FSelCount != 1)
            SelectShape(shape, false);
        RestoreNodeEditorState(shape, state->NodeState);
        return;
    }
    if (!toolGone && !state && dynamic_cast<TWarpedGroup*>(GetSelectedShape(true))) {
        TakeWarpOfSelection();
        return;
    }
    // Mode 10 with nothing to edit (the shape was removed), or a freehand mode without its tool,
    // falls back to object mode.
    FEditMode = TEditMode::Object;
    RebuildTransformBox(FSelCount > 0);
    if (TShapeDocEditor* ed = GlobalDocEditor())
        ed->SetEditMode(static_cast<int32_t>(TEditMode::Object));
}

// --- Brush and knife strokes ---------------------------------------------------------------------------------

void TEditingFrame::ApplyBrushStroke(const TPathData* Path, bool AsNewShape, bool AllSelected, uint8_t ClipOp)
{
    // A raising welder is logged and shown; the bracket is aborted, so the document stays as it was.
    Guard(QStringLiteral("ApplyBrushStroke"), [&] { BrushStroke(Path, AsNewShape, AllSelected, ClipOp); });
}

// Goes through Guard like the brush: KnifeCut closes its own change on an exception and then
// rethrows.
void TEditingFrame::ApplyKnifeCut(const TPathData* Path)
{
    Guard(QStringLiteral("ApplyKnifeCut"), [&] { KnifeCut(Path); });
}

void TEditingFrame::BrushStroke(const TPathData* Path, bool AsNewShape, bool AllSelected, uint8_t ClipOp)
{
    TShapeDocEditor* ed = GlobalDocEditor();
    if (!Path || !FShapeList || !ed)
        return;
    // The stroke is in canvas pixels, so it passes through the inverse view matrix to reach job
    // millimetres.
    const IMatrix inv = GetScreenVM()->Inverse();
    TBezierNodeCurvePtr node = BuildNodeCurveFromPath(Path, inv);
    if (!node || node->PtCount() < 2)
        return;
    // The stroke is made solid because it serves as an area, either as a new filled shape or as
    // the region to clip with.
    node->SetIsSolid(true);
    TBezierCurvePtr curve(node.release());
    if (!BoundsValid(curve->JobBounds()))
        return;
    bool changed = false;
    BeginShapeListChange(false);
    try {
        if (AsNewShape) {
            auto shape = MakeRef<TBezierShape>(std::move(curve));
            shape->SetIsSolid(true);
            shape->SetIsWireframe(false);
            shape->SetName(QStringLiteral("(__Vector Brush__)"));
            shape->SetCol(FCurrSelColor | 0xFF000000u);
            shape->SetLayerID(ed->GetActiveLayerID());
            shape->Selected = true;
            TShape* raw = shape.Get();
            AddShapeOwned(*FShapeList, TRefPtr<TShape>(shape));
            SelectShape(raw, false);
            changed = true;
        } else {
            // The clip changed something exactly when the list no longer holds the same shapes.
            std::vector<const TReleaseObj*> before(FShapeList->begin(), FShapeList->end());
            ed->RecalcZOrder();
            TShapeBooleans::ClipList(*ed, FShapeList, curve, ClipOp, AllSelected);
            SortShapeList(*FShapeList, LessZ);
            std::vector<const TReleaseObj*> after(FShapeList->begin(), FShapeList->end());
            // Sorting both pointer lists leaves out the order, which SortShapeList may have
            // changed. Before {A, B, C} and after {C, A, B} count as unchanged; after {A, C, D}
            // counts as a change.
            std::sort(before.begin(), before.end());
            std::sort(after.begin(), after.end());
            changed = before != after;
        }
    } catch (...) {
        AbortShapeListChange();
        throw;
    }
    EndShapeListChange(changed);
    DoSelectionChanged();
    doRedraw();
    GlobalPropertyHub().StateChanged();
}

// Cuts along the straight line between the first and last point of the stroke; points between them
// are ignored. With nothing selected every shape that can be hit is a candidate, otherwise only
// the selected ones.
void TEditingFrame::KnifeCut(const TPathData* Path)
{
    TShapeDocEditor* ed = GlobalDocEditor();
    if (!Path || Path->Count() <= 1 || !FShapeList || !ed)
        return;
    const bool allSelected = FSelCount == 0;
    const IMatrix vm = GetScreenVM();
    const TPointF p0 = vm->InvtoPt(Path->Points(0).Point);
    const TPointF p1 = vm->InvtoPt(Path->Points(Path->Count() - 1).Point);
    // Equal end points give no direction to cut along.
    if (p0 == p1)
        return;
    const bool keepAll = ed->Prefs().KeepDrawKnife;
    bool changed = false;
    BeginShapeListChange(false);
    try {
        ed->BeginCanHit();
        ed->RecalcZOrder();
        // Pieces and cut shapes are gathered first and the list is changed after the loop, so the
        // indexes stay valid and new pieces are not cut again.
        TReleaseList pieces;
        std::vector<TShape*> cut;
        for (int32_t i = 0; i < FShapeList->Count(); ++i) {
            TShape* s = ShapeAt(*FShapeList, i);
            if (!ed->CanHit(s) || !(allSelected || s->Selected))
                continue;
            // A shape the line does not split keeps its place; only a split gives way to pieces.
            TReleaseList own;
            if (!TShapeBooleans::Slice(p0, p1, s, &own) || own.Count() < 2)
                continue;
            cut.push_back(s);
            while (own.Count() > 0)
                pieces.Add(own.Extract(0));
        }
        changed = !cut.empty();
        if (changed) {
            for (TShape* s : cut)
                if (const int32_t i = FShapeList->IndexOf(s); i >= 0)
                    FShapeList->Extract(i)->Release();
            for (int32_t i = 0; i < FShapeList->Count(); ++i)
                ShapeAt(*FShapeList, i)->Selected = false;
            while (pieces.Count() > 0) {
                auto* piece = static_cast<TShape*>(pieces.Extract(0));
                const TBounds2D b = piece->JobBounds();
                // The centre of a piece's bounds decides its side: bounds from (0, 20) to (10, 40)
                // give (5, 30). Pieces left of the line from p0 to p1 end up unselected unless the
                // preference keeps all selected.
                const TPointF c{(b.Min.X + b.Max.X) / 2, (b.Min.Y + b.Max.Y) / 2};
                piece->Selected = keepAll || !PtLeftOfLine(p0, p1, c);
                FShapeList->Add(piece);
            }
            SortShapeList(*FShapeList, LessZ);
        }
    } catch (...) {
        AbortShapeListChange();
        throw;
    }
    EndShapeListChange(changed);
    DoSelectionChanged();
    doRedraw();
}

// --- Warp editing ----------------------------------------------------------------------------------------

void TEditingFrame::ApplyWarpEdit()
{
    auto* g = dynamic_cast<TWarpedGroup*>(GetSelectedShape(true));
    if (!g || !FCurrWarpShape)
        return;
    BeginShapeListChange(false);
    try {
        // The group receives its own clone, so further dragging of FCurrWarpShape does not alter
        // the document before the next commit.
        g->SetWarp(FCurrWarpShape->Clone());
        g->RebuildWarpedShapes();
    } catch (...) {
        AbortShapeListChange();
        throw;
    }
    EndShapeListChange(true);
    DoSelectionChanged();
    doRedraw();
}

// --- Pointer dispatch for the tools ----------------------------------------------------------------------

bool TEditingFrame::ToolMouseDown(Qt::MouseButton Button, TShiftState Shift, const TPointF& P)
{
    FWarpMD = false;
    if (FCurrWarpShape) {
        RefreshSelectionLayers(false);
        if (Button == Qt::RightButton) {
            SetEditMode(TEditMode::Object);
            return true;
        }
        const IMatrix vm = GetScreenVM();
        const TPointF jp = vm->InvtoPt(P);
        // The press is consumed even when it hits no node, so it does not reach other handling
        // while a warp is being edited.
        if (FCurrWarpShape->DoMouseDown(jp, vm->GetInvScale(), Shift)) {
            FWarpMD = true;
            FPointer.Down = true;
            // Kept in job millimetres, the unit in which ToolMouseUp measures the drag.
            FPointer.FirstPt = jp;
        }
        return true;
    }
    if (FBESBZ) {
        // A command that changed or removed the edited shape behind the editor ends node editing,
        // so that no edit writes an outdated curve back over it.
        if (FEditMode == TEditMode::Node && !NodeEditorInSync()) {
            ExitNodeEdit();
            return false;
        }
        FPointer.Down = true;
        NodeBeginCapture(MakeMouseData(Shift, P.X, P.Y));
        return true;
    }
    return false;
}

// An editor with no shape behind it, as with the pen, counts as in sync. Otherwise the shape must
// still be in the list and hold the curve the editor started from.
bool TEditingFrame::NodeEditorInSync() const
{
    if (!FBESBZ || !FBESBZShape)
        return FBESBZ != nullptr;
    auto* bz = dynamic_cast<TBezierShape*>(FBESBZShape.Get());
    return bz && FShapeList && FShapeList->IndexOf(bz) >= 0 && SameCurve(bz->Curve(), FBESBZ->SrcCurve());
}

bool TEditingFrame::ToolMouseMove(TShiftState Shift, const TPointF& P)
{
    if (FCurrWarpShape) {
        // Moves are dropped until the canvas has painted the previous one, so slow painting does
        // not pile up work. The release is handled regardless and brings the final position.
        if (!FHasPainted)
            return true;
        const IMatrix vm = GetScreenVM();
        const TMouseData md = MakeMouseData(Shift, P.X, P.Y);
        if (FWarpMD) {
            FCurrWarpShape->DoMouseMove(md.Pt, md.Tol, md.Shift);
        } else {
            const int32_t node = FCurrWarpShape->GetNodeAt(md.Pt, vm->GetInvScale());
            FCurrWarpShape->SetHotNode(node);
            SetCursor(node >= 0 ? crHandPoint : crDefault);
        }
        FHasPainted = false;
        if (FCanvas)
            FCanvas->update();
        return true;
    }
    if (!FBESBZ)
        return false;
    const TMouseData md = MakeMouseData(Shift, P.X, P.Y);
    if (FBMD) {
        NodeDoCapture(md);
        return true;
    }
    // Without a capture the move only updates the hover feedback, grouped so that the layer and
    // cursor change together.
    BeginLayerUpdate();
    std::unique_ptr<TFocusInfo> fi = FBESBZ->GetFocusInfo(md);
    if (fi) {
        const TCursor cur = fi->FocusCursor;
        UpdateLayer(NodeLayerHover, std::move(fi->FlashLayer));
        SetCursor(cur);
    } else {
        UpdateLayer(NodeLayerHover, nullptr);
        SetCursor(NodeEditorCursors().PenNib);
    }
    EndLayerUpdate();
    return true;
}

bool TEditingFrame::ToolMouseUp(Qt::MouseButton, TShiftState Shift, const TPointF& P)
{
    if (FCurrWarpShape) {
        if (FWarpMD) {
            const IMatrix vm = GetScreenVM();
            const TPointF jp = vm->InvtoPt(P);
            const float tol = vm->GetInvScale();
            FCurrWarpShape->DoMouseUp(jp, tol, Shift);
            FWarpMD = false;
            FPointer.Down = false;
            const float dx = jp.X - FPointer.FirstPt.X, dy = jp.Y - FPointer.FirstPt.Y;
            // A drag counts when it is longer than two pixels. With an inverse scale of 0.5 the
            // limit is 4 * 0.25 = 1: a move of (0.6, 0.6) gives 0.72 and is not committed, one of
            // (1, 1) gives 2 and is.
            if (dx * dx + dy * dy > 4 * tol * tol)
                ApplyWarpEdit();
            if (FCanvas)
                FCanvas->update();
        }
        return true;
    }
    if (FBESBZ) {
        FPointer.Down = false;
        NodeEndCapture(MakeMouseData(Shift, P.X, P.Y));
        return true;
    }
    return false;
}
