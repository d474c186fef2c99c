// The node editing hook-ups: the node editor and pen (modes 10 and 12), the warp editor (mode 10 on
// a warp group) and the commit of brush and knife strokes. The tools keep their own state across
// presses; the frame feeds them pointer records and each finished edit becomes one recorded
// shape-list change. An edit that changed nothing, or whose shape has vanished from the list,
// records no step. Job millimetres; strokes arrive in native canvas pixels.
#include "editor/nodes/NodeEditing.h"

#include "curves/GLBezierPath.h"
#include "document/BezierShape.h"
#include "document/DocUndo.h"
#include "document/ShapeDoc.h"
#include "document/ShapeBooleans.h"
#include "document/ShapeDocEditor.h"
#include "document/warp/WarpShape.h"
#include "document/WarpedShape.h"
#include "editor/nodes/NodeEditingHost.h"
#include "editor/nodes/NodeEditor.h"
#include "editor/view/EditorHost.h"
#include "editor/view/SelectionInfoLayer.h"
#include "editor/view/ShapeListChange.h"
#include "editor/view/ViewInterfaces.h"
#include "foundation/base/FloatMath.h"
#include "foundation/hub/PropertyHub.h"
#include "platform/PathData.h"
#include "weld/clipper/ClipperFlatBezierUtils.h"

#include <QWidget>
#include <algorithm>
#include <unordered_set>
#include <vector>

namespace NodeEditingLocal {

// Point flag of a curve's last point when its contour is closed.
constexpr int32_t ClosedPointFlag = 0x80;

// Strict less-than for SortShapeList: two shapes that compare equal give false in both directions,
// as a sort predicate must.
bool LessZ(const TShape* a, const TShape* b) { return CompareShapeZorder(a, b) < 0; }

// Tells whether two curves hold the same geometry: point count, job matrix, then each pure point.
// A null on either side gives false, even when both are null. Nothing else of the curve is
// compared, so a change to another property does not count as a difference.
bool SameCurve(const TBezierCurve* a, const TBezierCurve* b)
{
    if (!a || !b || a->PtCount() != b->PtCount() || !(a->JTM() == b->JTM()))
        return false;
    // The counts were found equal above, so one index serves both curves.
    for (int32_t i = 0; i < a->PtCount(); ++i)
        if (a->GetPurePt(i)->Compare(*b->GetPurePt(i)) != 0)
            return false;
    return true;
}

} // namespace NodeEditingLocal

// Only references are kept, so the five objects must outlive this one. No tool exists until
// StartNodeEditor or TakeWarpOfSelection makes it.
TNodeEditing::TNodeEditing(IEditorHost& Host, INodeEditingHost& NodeHost, IGLViewLayer& View,
                           IShapeListChange& Change, TSelectionInfoLayer& SelectionInfo)
    : FHost(Host), FNodeHost(NodeHost), FView(View), FChange(Change), FSelectionInfo(SelectionInfo)
{
}

TNodeEditing::~TNodeEditing() = default;

// --- Node editor life cycle --------------------------------------------------------------------------------

void TNodeEditing::StartNodeEditor()
{
    FSelectionInfo.DrawSelectionInfo(false);
    // Must come before the shape is taken below, because FreeNodeEditor also resets
    // FNodeEditShape.
    FreeNodeEditor();
    // Stays null when the selection is no Bezier shape. The editor then starts without a source
    // curve, which is how the pen begins.
    const TBezierCurve* src = nullptr;
    if (auto* bz = dynamic_cast<TBezierShape*>(FHost.GetSelectedShape(true))) {
        FNodeEditShape = TRefPtr<TShape>(bz);
        src = bz->Curve();
    }
    auto e = std::make_unique<TNodeEditState>(src);
    // -1 stands for nothing chosen; 0 would not do, since it is the first node, and subnode 0 is
    // the anchor.
    e->SetCurrCno(-1);
    e->SetCurrNode(-1);
    e->SetSubNode(-1);
    e->SetCurrTval(-1);
    e->SetFatCol(0xFF000040);
    e->Connect(&FView, nullptr);
    // Appending is on when there is no contour to edit yet. On an existing curve it takes Shift
    // held at the moment the editor starts.
    if (IsShiftDown() || !src || src->ContourCount() == 0)
        e->SetCanAppend(true);
    FNodeEditor = std::move(e);
    FNodeEditor->RebuildEditLayers();
}

// Also works with no editor present: the shape, the capture flag and the hover layer are cleared
// either way.
void TNodeEditing::FreeNodeEditor()
{
    FNodeEditShape.Reset();
    FNodeCaptured = false;
    if (FNodeEditor) {
        // Undoes the Connect made in StartNodeEditor while the editor still exists.
        FNodeEditor->Disconnect();
        FNodeEditor.reset();
    }
    // ToolMouseMove hands the hover layer over to the view, so dropping the editor alone would
    // leave it on screen.
    FView.UpdateLayer(NodeLayerHover, nullptr);
}

void TNodeEditing::ExitNodeEdit()
{
    const TEditMode mode = FHost.EditMode();
    // In any mode but these three only the editor is dropped; mode and selection layers stay as
    // they are.
    const bool was = mode == TEditMode::Node || mode == TEditMode::Pen || mode == TEditMode::Sketch;
    FreeNodeEditor();
    if (!was)
        return;
    // Leaving mode 11 frees the sketcher with the mode.
    FHost.SetEditMode(TEditMode::Object);
    FHost.RefreshSelectionLayers(true);
    GlobalPropertyHub().StateChanged();
}

// Drops both tools but leaves the edit mode alone, so the caller has to settle which mode follows,
// as SyncEditToolsAfterUndo does.
void TNodeEditing::FreeEditTools()
{
    FreeNodeEditor();
    FCurrWarpShape.Reset();
    FWarpCaptured = false;
}

void TNodeEditing::RestoreNodeEditorState(TShape* Shape, const TNodeSelectionState& State)
{
    // StartNodeEditor takes its curve from the current selection; the code below then replaces it
    // with the curve of Shape and the given node state.
    if (!FNodeEditor)
        StartNodeEditor();
    if (!FNodeEditor)
        return;
    // FNodeEditShape and the editor's source curve are switched together, because NodeEditorInSync
    // and ApplyNodeEdit compare one with the other. A null Shape fails the cast and takes the else
    // branch.
    if (auto* bz = dynamic_cast<TBezierShape*>(Shape)) {
        FNodeEditShape = TRefPtr<TShape>(bz);
        FNodeEditor->UpdateSourceCurve(bz->Curve(), State);
    } else {
        FNodeEditShape.Reset();
        FNodeEditor->UpdateSourceCurve(nullptr, State);
    }
    FNodeEditor->RebuildEditLayers();
}

// --- Mode changes ------------------------------------------------------------------------------------------

void TNodeEditing::LeaveToolMode(TEditMode OldMode)
{
    if (OldMode == TEditMode::Node || OldMode == TEditMode::Pen)
        FreeNodeEditor();
    // The warp is a working copy, so whatever ApplyWarpEdit has not written to the group is lost
    // here.
    FCurrWarpShape.Reset();
    FWarpCaptured = false;
}

// Returns true when a tool is ready for the mode. False means that nothing was started, so the
// caller must not treat the mode as entered with a tool.
bool TNodeEditing::EnterToolMode(TEditMode Mode)
{
    if (FHost.IsArmsJob())
        return false;
    if (Mode == TEditMode::Pen) {
        // Clearing the selection first makes StartNodeEditor find no shape, so the pen draws a new
        // curve instead of extending the selected one.
        FHost.SelectShape(nullptr, false);
        FHost.RefreshSelectionLayers(false);
        StartNodeEditor();
        return true;
    }
    // Modes other than Pen choose the tool by the type of the selected shape: a Bezier shape gets
    // the node editor, a warped group the warp editor.
    TShape* s = FHost.GetSelectedShape(true);
    if (dynamic_cast<TBezierShape*>(s)) {
        StartNodeEditor();
        return FNodeEditor != nullptr;
    }
    if (dynamic_cast<TWarpedGroup*>(s)) {
        TakeWarpOfSelection();
        return FCurrWarpShape != nullptr;
    }
    return false;
}

void TNodeEditing::TakeWarpOfSelection()
{
    FCurrWarpShape.Reset();
    FWarpCaptured = false;
    if (FHost.IsArmsJob())
        return;
    // A clone is taken so that dragging changes only this copy; the group keeps its own warp until
    // ApplyWarpEdit.
    if (auto* g = dynamic_cast<TWarpedGroup*>(FHost.GetSelectedShape(true)); g && g->Warp())
        FCurrWarpShape = g->Warp()->Clone();
}

// --- Node editor pointer events ----------------------------------------------------------------------------

void TNodeEditing::MapCommandClick(TMouseData& MD)
{
    // Command with the left button is turned into a right press; the Command bit stays set. Begin,
    // move and end of a capture all apply this, so the editor gets the same mapping throughout a
    // drag.
    if ((MD.Shift & ssCommand) && (MD.Shift & ssLeft)) {
        MD.Shift &= ~TShiftState(ssLeft);
        MD.Shift |= ssRight;
    }
}

void TNodeEditing::NodeBeginCapture(const TMouseData& MD)
{
    if (!FNodeEditor)
        return;
    TMouseData md = MD;
    MapCommandClick(md);
    // The editor decides whether the press starts a drag. If it declines, NodeDoCapture and
    // NodeEndCapture ignore what follows.
    FNodeCaptured = FNodeEditor->BeginCapture(md);
}

void TNodeEditing::NodeDoCapture(const TMouseData& MD)
{
    if (!FNodeEditor || !FNodeCaptured)
        return;
    TMouseData md = MD;
    MapCommandClick(md);
    FNodeEditor->DoCaptured(md);
}

void TNodeEditing::NodeEndCapture(const TMouseData& MD)
{
    if (!FNodeEditor || !FNodeCaptured)
        return;
    // Cleared before the edit is finished, since the calls below may throw or free the editor, and
    // a flag left set would let later moves count as a drag.
    FNodeCaptured = false;
    TMouseData md = MD;
    MapCommandClick(md);
    const TShapeEditResults R = FNodeEditor->EndCapture(md);
    // For a pen curve still being drawn, ApplyNodeEdit finds no FNodeEditShape and returns, so
    // single pen points are not recorded. The curve is committed as one step once
    // seAbortLocalEditState arrives.
    if (EditResultIn(R, seShapeChanged)) {
        ApplyNodeEdit(R);
    } else if (FHost.EditMode() == TEditMode::Pen && EditResultIn(R, seAbortLocalEditState)) {
        ApplyNodeEdit(R);
        return;
    }
    // Removing the last node took the shape and its editor away: node editing is over.
    if (EditResultIn(R, seAbortLocalEditState) || (FHost.EditMode() == TEditMode::Node && !FNodeEditor)) {
        FreeNodeEditor();
        ExitNodeEdit();
        return;
    }
    TRefList* list = FHost.ShapeList();
    if (!EditResultIn(R, seGiveupSelection) || !list)
        return;
    // The tolerance follows the zoom: it is the inverse view scale, so it shrinks in job
    // millimetres as the view is enlarged.
    const float tol = FView.GetViewMatrix()->GetInvScale();
    // Runs from the end of the list, so among several shapes under the pointer the last one in
    // list order is taken.
    for (int32_t i = list->Count() - 1; i >= 0; --i) {
        TShape* s = ShapeAt(*list, i);
        // Skips selected shapes, and accepts only hit result 2; any other result does not move
        // node editing to that shape.
        if (s->Selected || !dynamic_cast<TBezierShape*>(s) || s->HitTest(md.Pt.X, md.Pt.Y, tol) != 2)
            continue;
        // The order matters: the old editor goes first, then the selection changes, and
        // StartNodeEditor reads the new selection.
        FreeNodeEditor();
        FHost.SelectShape(s, false);
        StartNodeEditor();
        FHost.RefreshSelectionLayers(true);
        GlobalPropertyHub().StateChanged();
        return;
    }
}

// --- Committing ------------------------------------------------------------------------------------------

bool TNodeEditing::DeleteChosenNodes()
{
    // Refused during a drag and when the shape no longer matches the editor's source curve,
    // because the commit would then rest on an outdated curve.
    if (FHost.EditMode() != TEditMode::Node || !FNodeEditor || FNodeCaptured || !NodeEditorInSync())
        return false;
    const TShapeEditResults R = FNodeEditor->DeleteChosenNodes();
    if (!EditResultIn(R, seShapeChanged))
        return false;
    ApplyNodeEdit(R);
    return true;
}

// Commits what the editor holds, by one of two routes: a finished pen curve becomes a new shape,
// while an edit of an existing shape replaces its curve or, with no curve left, removes the shape.
void TNodeEditing::ApplyNodeEdit(uint8_t R)
{
    if (!FNodeEditor)
        return;
    TShapeDocEditor* ed = FHost.DocEditor();
    if (FHost.EditMode() == TEditMode::Pen && EditResultIn(R, seAbortLocalEditState)) {
        // Built before the mode changes, because leaving Pen can free the node editor through
        // LeaveToolMode.
        TBezierCurvePtr curve = FNodeEditor->BuildCurrentBezierCurve();
        FHost.SetEditMode(TEditMode::Object);
        // The closing flag sits on the last point: with 4 points, point 3 is tested. Only a closed
        // contour is made solid. The count test also keeps the index from going below 0.
        if (curve && curve->PtCount() > 1 &&
            (curve->GetPurePt(curve->PtCount() - 1)->Flag & NodeEditingLocal::ClosedPointFlag))
            curve->SetIsSolid(true);
        if (curve && FHost.ShapeList()) {
            auto shape = MakeRef<TBezierShape>(std::move(curve));
            shape->SetName(QStringLiteral("(__Curve__)"));
            // Forces the top byte to FF and keeps the colour: 0x00112233 becomes 0xFF112233.
            shape->SetCol(FHost.CurrSelColor() | 0xFF000000u);
            shape->SetLayerID(ed ? ed->GetActiveLayerID() : 0);
            shape->Selected = true;
            ChangeShapeList(FChange, false, [&] {
                AddShapeOwned(*FHost.ShapeList(), TRefPtr<TShape>(shape));
                FHost.SetEditMode(TEditMode::Object);
                FHost.DoSelectionChanged();
            });
        }
        FHost.doRedraw();
        return;
    }

    if (!FNodeEditShape)
        return;
    // A null result means that nothing changed, so no change bracket is opened.
    std::unique_ptr<TNodeEditChange> change = FNodeEditor->BuildCurveStateChange();
    if (!change)
        return;
    TBezierCurvePtr curve = FNodeEditor->BuildCurrentBezierCurve();
    // IDs are assigned before GetID, because both the lookup below and the undo states find the
    // shape by its ID.
    FNodeHost.SetShapeAutoIDs();
    const int32_t id = FNodeEditShape->GetID();
    bool changed = false;
    FChange.BeginChange(false);
    try {
        TShape* found = nullptr;
        int32_t index = -1;
        FNodeHost.FindShapeByID(id, found, index);
        // A shape that is missing or of another type gives a null target, and then no curve is
        // written.
        auto* target = dynamic_cast<TBezierShape*>(found);
        // A shape changed behind the editor's back is not overwritten with an outdated curve.
        if (target && !NodeEditingLocal::SameCurve(target->Curve(), FNodeEditor->SrcCurve())) {
            target = nullptr;
            // Resetting the index as well blocks the removal branch below, so a shape that changed
            // meanwhile is not deleted either.
            index = -1;
        }
        // With no target this becomes null, and later calls stop at the FNodeEditShape test above.
        FNodeEditShape = TRefPtr<TShape>(target);
        FChange.SetOldUndoStateObj(std::make_unique<TNodeEditUndoState>(change->OldActiveNode, id));
        if (curve) {
            FChange.SetNewUndoStateObj(std::make_unique<TNodeEditUndoState>(change->NewActiveNode, id));
            if (target) {
                target->SetCurve(std::move(curve));
                // The next edit is measured against what the shape now holds.
                FNodeEditor->UpdateSourceCurve(target->Curve(), FNodeEditor->GetActiveNodeState());
                FNodeEditor->RebuildEditLayers();
                changed = true;
            }
        } else if (index >= 0) {
            // Extract hands over the list's reference, so it must be released here.
            FHost.ShapeList()->Extract(index)->Release();
            FNodeEditShape.Reset();
            // The shape is gone after this step, so the new state carries ID -1;
            // SyncEditToolsAfterUndo looks up only IDs from 0 upwards.
            FChange.SetNewUndoStateObj(std::make_unique<TNodeEditUndoState>(change->NewActiveNode, -1));
            FreeNodeEditor();
            changed = true;
        }
    } catch (...) {
        // The bracket opened by BeginChange has to be closed on this path too before the exception
        // travels on.
        FChange.AbortChange();
        throw;
    }
    FChange.EndChange(changed);
    GlobalPropertyHub().StateChanged();
    FHost.doRedraw();
}

void TNodeEditing::SyncEditToolsAfterUndo(TShapeUndo* Step)
{
    auto* step = dynamic_cast<TShapeUndoShapeList*>(Step);
    // A redo returns to the state after the step, an undo to the state before it. A step of
    // another kind gives null, and so no node state.
    const TUndoStateObject* obj = step ? (step->IsPerformingRedo ? step->NewStateObj() : step->OldStateObj()) : nullptr;
    const auto* state = dynamic_cast<const TNodeEditUndoState*>(obj);
    // The list holds copies now: the tools must not keep the shapes or warp they had.
    FreeEditTools();
    if (FHost.EditMode() == TEditMode::Pen)
        FHost.StoreEditMode(TEditMode::Object); // a pen curve is never half-recorded
    // A sketch or brush step restores its mode only while its tool is still there.
    const TEditMode mode = FHost.EditMode();
    // An unset FHasFreehandTool counts as no tool, so sketch and brush mode then fall back to
    // object mode.
    const bool toolGone =
        (mode == TEditMode::Sketch || mode == TEditMode::Brush) && !(FHasFreehandTool && FHasFreehandTool(mode));
    if (mode != TEditMode::Node && !toolGone)
        return;
    TShape* shape = nullptr;
    int32_t index = -1;
    if (!toolGone && state && state->CurrShapeRefID >= 0)
        FNodeHost.FindShapeByID(state->CurrShapeRefID, shape, index);
    if (dynamic_cast<TBezierShape*>(shape)) {
        // The selection is touched only if the shape is not already the sole selected one.
        if (!shape->Selected || FHost.SelCount() != 1)
            FHost.SelectShape(shape, false);
        // The state cannot be null here, since a shape was looked up only when a state was
        // present.
        RestoreNodeEditorState(shape, state->NodeState);
        return;
    }
    // ApplyWarpEdit attaches no node state, so a step without one, with a warped group selected,
    // gets a fresh copy of the group's warp.
    if (!toolGone && !state && dynamic_cast<TWarpedGroup*>(FHost.GetSelectedShape(true))) {
        TakeWarpOfSelection();
        return;
    }
    // Mode 10 with nothing to edit (the shape was removed), or a freehand mode without its tool,
    // falls back to object mode.
    FHost.StoreEditMode(TEditMode::Object);
    FHost.RebuildTransformBox(FHost.SelCount() > 0);
    if (TShapeDocEditor* ed = FHost.DocEditor())
        ed->SetEditMode(static_cast<int32_t>(TEditMode::Object));
}

// --- Brush and knife strokes ---------------------------------------------------------------------------------

void TNodeEditing::ApplyBrushStroke(const TPathData* Path, bool AsNewShape, bool AllSelected, uint8_t ClipOp)
{
    // A raising welder is logged and shown; the bracket is aborted, so the document stays as it was.
    FHost.Guard(QStringLiteral("ApplyBrushStroke"), [&] { BrushStroke(Path, AsNewShape, AllSelected, ClipOp); });
}

void TNodeEditing::ApplyKnifeCut(const TPathData* Path)
{
    FHost.Guard(QStringLiteral("ApplyKnifeCut"), [&] { KnifeCut(Path); });
}

void TNodeEditing::BrushStroke(const TPathData* Path, bool AsNewShape, bool AllSelected, uint8_t ClipOp)
{
    TShapeDocEditor* ed = FHost.DocEditor();
    TRefList* list = FHost.ShapeList();
    if (!Path || !list || !ed)
        return;
    // The stroke arrives in canvas pixels; the inverse view matrix takes it to job millimetres.
    const IMatrix inv = FView.GetViewMatrix()->Inverse();
    TBezierNodeCurvePtr node = BuildNodeCurveFromPath(Path, inv);
    if (!node || node->PtCount() < 2)
        return;
    node->SetIsSolid(true);
    TBezierCurvePtr curve(node.release());
    // Every unusable stroke is turned away before BeginChange, so the early returns leave no open
    // bracket.
    if (!BoundsValid(curve->JobBounds()))
        return;
    bool changed = false;
    FChange.BeginChange(false);
    try {
        if (AsNewShape) {
            auto shape = MakeRef<TBezierShape>(std::move(curve));
            shape->SetIsSolid(true);
            shape->SetIsWireframe(false);
            shape->SetName(QStringLiteral("(__Vector Brush__)"));
            shape->SetCol(FHost.CurrSelColor() | 0xFF000000u);
            shape->SetLayerID(ed->GetActiveLayerID());
            shape->Selected = true;
            TShape* raw = shape.Get();
            AddShapeOwned(*list, TRefPtr<TShape>(shape));
            FHost.SelectShape(raw, false);
            changed = true;
        } else {
            // The clip changed something exactly when the list no longer holds the same shapes.
            std::vector<const TReleaseObj*> before(list->begin(), list->end());
            ed->RecalcZOrder();
            TShapeBooleans::ClipList(*ed, list, curve, ClipOp, AllSelected);
            SortShapeList(*list, NodeEditingLocal::LessZ);
            std::vector<const TReleaseObj*> after(list->begin(), list->end());
            // Sorting both copies by address makes the comparison ignore list order, so a pure
            // reordering by SortShapeList does not count as a change.
            std::sort(before.begin(), before.end());
            std::sort(after.begin(), after.end());
            changed = before != after;
        }
    } catch (...) {
        FChange.AbortChange();
        throw;
    }
    FChange.EndChange(changed);
    FHost.DoSelectionChanged();
    FHost.doRedraw();
    GlobalPropertyHub().StateChanged();
}

void TNodeEditing::KnifeCut(const TPathData* Path)
{
    TShapeDocEditor* ed = FHost.DocEditor();
    TRefList* list = FHost.ShapeList();
    if (!Path || Path->Count() <= 1 || !list || !ed)
        return;
    // With nothing selected the knife works on every shape that can be hit; otherwise only on the
    // selected ones.
    const bool allSelected = FHost.SelCount() == 0;
    const IMatrix vm = FView.GetViewMatrix();
    const TPointF p0 = vm->InvtoPt(Path->Points(0).Point);
    // The cut is the straight line from the first to the last point; the points between them have
    // no effect.
    const TPointF p1 = vm->InvtoPt(Path->Points(Path->Count() - 1).Point);
    // Two equal ends give no direction to cut along.
    if (p0 == p1)
        return;
    const bool keepAll = ed->Prefs().KeepDrawKnife;
    bool changed = false;
    FChange.BeginChange(false);
    try {
        ed->BeginCanHit();
        ed->RecalcZOrder();
        TReleaseList pieces;
        std::vector<TShape*> cut;
        for (int32_t i = 0; i < list->Count(); ++i) {
            TShape* s = ShapeAt(*list, i);
            if (!ed->CanHit(s) || !(allSelected || s->Selected))
                continue;
            // A shape the line does not split keeps its place; only a split gives way to pieces.
            TReleaseList own;
            if (!TShapeBooleans::Slice(p0, p1, s, &own) || own.Count() < 2)
                continue;
            // Cut shapes are only noted here and taken out after the loop, so the indices stay
            // valid while the list is being walked.
            cut.push_back(s);
            pieces.InsertAll(pieces.Count(), own.ExtractAll());
        }
        changed = !cut.empty();
        if (changed) {
            const std::unordered_set<const TReleaseObj*> gone(cut.begin(), cut.end());
            // The extracted shapes carry the list's references, which are released here.
            // Afterwards the pointers in cut must not be followed.
            for (TReleaseObj* s : list->ExtractIf([&](TReleaseObj* e) { return gone.count(e) > 0; }))
                s->Release();
            // Clears the remaining shapes, so that only new pieces end up selected.
            for (int32_t i = 0; i < list->Count(); ++i)
                ShapeAt(*list, i)->Selected = false;
            for (TReleaseObj* p : pieces) {
                auto* piece = static_cast<TShape*>(p);
                const TBounds2D b = piece->JobBounds();
                // The centre of the bounds stands for the piece: bounds from (0, 0) to (10, 4)
                // give (5, 2).
                const TPointF c{(b.Min.X + b.Max.X) / 2, (b.Min.Y + b.Max.Y) / 2};
                // With KeepDrawKnife set all pieces are selected; otherwise only those whose
                // centre is not left of the line from p0 to p1. The direction of the stroke
                // therefore decides which side is selected.
                piece->Selected = keepAll || !PtLeftOfLine(p0, p1, c);
            }
            list->InsertAll(list->Count(), pieces.ExtractAll());
            SortShapeList(*list, NodeEditingLocal::LessZ);
        }
    } catch (...) {
        FChange.AbortChange();
        throw;
    }
    FChange.EndChange(changed);
    FHost.DoSelectionChanged();
    FHost.doRedraw();
}

// --- Warp editing ----------------------------------------------------------------------------------------

void TNodeEditing::ApplyWarpEdit()
{
    auto* g = dynamic_cast<TWarpedGroup*>(FHost.GetSelectedShape(true));
    if (!g || !FCurrWarpShape)
        return;
    ChangeShapeList(FChange, false, [&] {
        // The group gets a clone of its own, so further dragging of FCurrWarpShape does not reach
        // into the document. The warped shapes are rebuilt afterwards because they depend on the
        // new warp.
        g->SetWarp(FCurrWarpShape->Clone());
        g->RebuildWarpedShapes();
    });
    FHost.DoSelectionChanged();
    FHost.doRedraw();
}

// --- Pointer dispatch for the tools ----------------------------------------------------------------------

bool TNodeEditing::ToolMouseDown(Qt::MouseButton Button, TShiftState Shift, const TPointF& P)
{
    // Ends a warp drag whose release never arrived, so that the new press starts clean.
    FWarpCaptured = false;
    if (FCurrWarpShape) {
        FHost.RefreshSelectionLayers(false);
        // A right click leaves warp editing for object mode; it does not start a drag.
        if (Button == Qt::RightButton) {
            FHost.SetEditMode(TEditMode::Object);
            return true;
        }
        const IMatrix vm = FView.GetViewMatrix();
        const TPointF jp = vm->InvtoPt(P);
        if (FCurrWarpShape->DoMouseDown(jp, vm->GetInvScale(), Shift)) {
            FWarpCaptured = true;
            TPointerState& pointer = FHost.PointerState();
            pointer.Down = true;
            // Kept in job coordinates, because ToolMouseUp measures the travel of the drag from
            // here.
            pointer.FirstPt = jp;
        }
        return true;
    }
    if (FNodeEditor) {
        // A command that changed or removed the edited shape behind the editor ends node editing,
        // so that no edit writes an outdated curve back over it.
        if (FHost.EditMode() == TEditMode::Node && !NodeEditorInSync()) {
            ExitNodeEdit();
            return false;
        }
        FHost.PointerState().Down = true;
        NodeBeginCapture(FNodeHost.MakeMouseData(Shift, P.X, P.Y));
        return true;
    }
    return false;
}

// An editor without a shape, such as the pen's, counts as in sync, and no editor at all does not.
// Otherwise the shape must still be in the list and its curve must equal the one the editor
// started from.
bool TNodeEditing::NodeEditorInSync() const
{
    if (!FNodeEditor || !FNodeEditShape)
        return FNodeEditor != nullptr;
    auto* bz = dynamic_cast<TBezierShape*>(FNodeEditShape.Get());
    TRefList* list = FHost.ShapeList();
    return bz && list && list->IndexOf(bz) >= 0 &&
           NodeEditingLocal::SameCurve(bz->Curve(), FNodeEditor->SrcCurve());
}

bool TNodeEditing::ToolMouseMove(TShiftState Shift, const TPointF& P)
{
    if (FCurrWarpShape) {
        // Moves are swallowed until the canvas has painted the previous one; the flag is cleared
        // below with each handled move. This keeps fast pointer input from outrunning the drawing.
        if (!FHost.HasPainted())
            return true;
        const IMatrix vm = FView.GetViewMatrix();
        const TMouseData md = FNodeHost.MakeMouseData(Shift, P.X, P.Y);
        if (FWarpCaptured) {
            FCurrWarpShape->DoMouseMove(md.Pt, md.Tol, md.Shift);
        } else {
            // Without a drag the move only marks the node under the pointer and sets the cursor;
            // the warp stays unchanged.
            const int32_t node = FCurrWarpShape->GetNodeAt(md.Pt, vm->GetInvScale());
            FCurrWarpShape->SetHotNode(node);
            FView.SetCursor(node >= 0 ? crHandPoint : crDefault);
        }
        FHost.SetHasPainted(false);
        if (QWidget* canvas = FHost.Canvas())
            canvas->update();
        return true;
    }
    if (!FNodeEditor)
        return false;
    const TMouseData md = FNodeHost.MakeMouseData(Shift, P.X, P.Y);
    if (FNodeCaptured) {
        NodeDoCapture(md);
        return true;
    }
    // Layer and cursor changes are bracketed, so each path from here must reach EndUpdate.
    FView.BeginUpdate();
    std::unique_ptr<TFocusInfo> fi = FNodeEditor->GetFocusInfo(md);
    if (fi) {
        const TCursor cur = fi->FocusCursor;
        FView.UpdateLayer(NodeLayerHover, std::move(fi->FlashLayer));
        FView.SetCursor(cur);
    } else {
        FView.UpdateLayer(NodeLayerHover, nullptr);
        FView.SetCursor(NodeEditorCursors().PenNib);
    }
    FView.EndUpdate();
    return true;
}

bool TNodeEditing::ToolMouseUp(Qt::MouseButton, TShiftState Shift, const TPointF& P)
{
    if (FCurrWarpShape) {
        if (FWarpCaptured) {
            const IMatrix vm = FView.GetViewMatrix();
            const TPointF jp = vm->InvtoPt(P);
            const float tol = vm->GetInvScale();
            FCurrWarpShape->DoMouseUp(jp, tol, Shift);
            FWarpCaptured = false;
            TPointerState& pointer = FHost.PointerState();
            pointer.Down = false;
            const float dx = jp.X - pointer.FirstPt.X, dy = jp.Y - pointer.FirstPt.Y;
            // Commits only when the pointer travelled more than twice the tolerance: with tol 0.1
            // the squared distance must exceed 0.04, that is 0.2 mm. A mere click on a node
            // records no step.
            if (dx * dx + dy * dy > 4 * tol * tol)
                ApplyWarpEdit();
            if (QWidget* canvas = FHost.Canvas())
                canvas->update();
        }
        return true;
    }
    if (FNodeEditor) {
        FHost.PointerState().Down = false;
        // Without a running capture NodeEndCapture does nothing, yet the release still counts as
        // handled.
        NodeEndCapture(FNodeHost.MakeMouseData(Shift, P.X, P.Y));
        return true;
    }
    return false;
}
