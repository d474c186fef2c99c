#pragma once
// The node editing hook-ups of the editing frame: the node editor (mode 10 on a path shape) and the
// pen (mode 12) hooked to the canvas, the warp edit of a warp group (mode 10), and the commit of
// brush and knife strokes. Each committed edit is one undo step; an edit that changed nothing, or
// whose shape has vanished from the list, records none. The frame owns it and feeds it the
// pointer events of those modes. Job millimetres; strokes arrive in native canvas pixels.
#include "editor/view/EditMode.h"
#include "foundation/base/MouseData.h"
#include "foundation/base/ReleaseObjClass.h"
#include "foundation/geometry/Geometry2D.h"
#include <Qt>
#include <cstdint>
#include <functional>
#include <memory>

class IEditorHost;
class IGLViewLayer;
class INodeEditingHost;
class IShapeListChange;
class TSelectionInfoLayer;
class TNodeEditStateBase;
class TPathData;
class TShape;
class TShapeUndo;
class TWarpShape;
struct TNodeSelectionState;

class TNodeEditing {
public:
    // Change is the frame's change bracket, SelectionInfo its layer 220.
    TNodeEditing(IEditorHost& Host, INodeEditingHost& NodeHost, IGLViewLayer& View, IShapeListChange& Change,
                 TSelectionInfoLayer& SelectionInfo);
    virtual ~TNodeEditing();
    TNodeEditing(const TNodeEditing&) = delete;
    TNodeEditing& operator=(const TNodeEditing&) = delete;

    // --- The node editor (modes 10 and 12) -----------------------------------------------------------
    // A fresh editor on the single selected path shape (or an empty one for the pen).
    void StartNodeEditor();
    void FreeNodeEditor();
    // Frees the node editor and drops the warp (undo, redo and the frame's tear-down).
    void FreeEditTools();
    // Ends node editing, the pen and the sketch, back to object mode.
    void ExitNodeEdit();
    // After an undo or redo into mode 10: the editor on Shape's curve with the stored node state.
    void RestoreNodeEditorState(TShape* Shape, const TNodeSelectionState& State);
    void NodeBeginCapture(const TMouseData& MD);
    void NodeDoCapture(const TMouseData& MD);
    void NodeEndCapture(const TMouseData& MD);
    // Command with the left button stands for the right button.
    static void MapCommandClick(TMouseData& MD);
    // R is a TShapeEditResults set of the node editor.
    void ApplyNodeEdit(uint8_t R);
    // The Delete key while editing nodes: the chosen nodes go (one undo step) and the shape stays.
    // False when no node was chosen or none could go (the key then does what it does elsewhere).
    bool DeleteChosenNodes();
    TNodeEditStateBase* NodeEditor() const { return FNodeEditor.get(); }
    TShape* NodeEditShape() const { return FNodeEditShape.Get(); }

    // --- Brush and knife strokes -----------------------------------------------------------------------
    // A brush stroke's outline in native canvas pixels: a new solid shape (AsNewShape) or a clip of
    // the selected shapes (every hittable one with AllSelected) by ClipOp, a TWeldOp value. Both
    // strokes catch a failure themselves (logged and shown, the document left as it was). The
    // freehand drawing commits through these (virtual, so a test of it can watch the commits).
    virtual void ApplyBrushStroke(const TPathData* Path, bool AsNewShape, bool AllSelected, uint8_t ClipOp);
    // A knife stroke in native canvas pixels: only its first and last points count.
    virtual void ApplyKnifeCut(const TPathData* Path);

    // --- Warp editing (mode 10 on a warp group) ----------------------------------------------------------
    // The edited clone of the selected warp group's warp; nil when none.
    TWarpShape* CurrWarpShape() const { return FCurrWarpShape.Get(); }
    void TakeWarpOfSelection();
    void ApplyWarpEdit();

    // --- The frame's edit modes and undo ------------------------------------------------------------------
    // Leaving modes 10 and 12, entering 10 and 12; false when the mode cannot start.
    void LeaveToolMode(TEditMode OldMode);
    bool EnterToolMode(TEditMode Mode);
    // The undo step just applied put the node editor or the warp back as its edit mode needs.
    void SyncEditToolsAfterUndo(TShapeUndo* Step);
    // Whether sketch or brush mode has its tool (the sketcher, the brush): the freehand drawing's
    // answer, which it sets when it is handed this room. Without one an undo into those modes
    // falls back to object mode.
    void SetFreehandToolCheck(std::function<bool(TEditMode)> Check) { FHasFreehandTool = std::move(Check); }

    // --- Pointer (native canvas points): true when the event went to the warp or the node editor ------
    bool ToolMouseDown(Qt::MouseButton Button, TShiftState Shift, const TPointF& P);
    bool ToolMouseMove(TShiftState Shift, const TPointF& P);
    bool ToolMouseUp(Qt::MouseButton Button, TShiftState Shift, const TPointF& P);

private:
    // The edited shape is still in the list with the curve the editor started from.
    bool NodeEditorInSync() const;
    void BrushStroke(const TPathData* Path, bool AsNewShape, bool AllSelected, uint8_t ClipOp);
    void KnifeCut(const TPathData* Path);

    IEditorHost& FHost;
    INodeEditingHost& FNodeHost;
    IGLViewLayer& FView;
    IShapeListChange& FChange;
    TSelectionInfoLayer& FSelectionInfo;
    std::function<bool(TEditMode)> FHasFreehandTool;
    std::unique_ptr<TNodeEditStateBase> FNodeEditor;
    TRefPtr<TShape> FNodeEditShape; // a share, so a list change never leaves it dangling
    bool FNodeCaptured = false;     // a press went to the node editor and has not been released
    TRefPtr<TWarpShape> FCurrWarpShape;
    bool FWarpCaptured = false; // a press took a warp node and has not been released
};
