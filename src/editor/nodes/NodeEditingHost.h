#pragma once
// What the node editing hook-ups need of the editing frame beyond IEditorHost and the view
// (IGLViewLayer). The frame implements it.
#include "editor/view/EditMode.h"
#include "editor/view/PointerState.h"
#include "foundation/base/MouseData.h"
#include <cstdint>
#include <memory>

class QWidget;
class TShape;
class TUndoStateObject;

class INodeEditingHost {
public:
    virtual ~INodeEditingHost() = default;
    // A registration-mark job takes no node, pen or warp editing.
    virtual bool IsArmsJob() const = 0;
    // Selects Shape alone (nil: nothing), or toggles it with Toggle.
    virtual bool SelectShape(TShape* Shape, bool Toggle) = 0;
    // Shows or hides the selection's feedback layers (transform box, node editor layers).
    virtual void RefreshSelectionLayers(bool Show) = 0;
    // Builds (or with Show false removes) the transform box and the selection text.
    virtual void DrawSelectionInfo(bool Show) = 0;
    virtual void RebuildTransformBox(bool ShowInfo) = 0;
    // The colour of the first selected shape as last counted (a pen curve's colour).
    virtual uint32_t CurrSelColor() const = 0;
    // Numbers the list's shapes (a node edit finds its shape again by its id).
    virtual int32_t SetShapeAutoIDs() = 0;
    virtual bool FindShapeByID(int32_t aID, TShape*& aShape, int32_t& Index) const = 0;
    // State objects carried by the step the open bracket records.
    virtual void SetOldUndoStateObj(std::unique_ptr<TUndoStateObject> v) = 0;
    virtual void SetNewUndoStateObj(std::unique_ptr<TUndoStateObject> v) = 0;
    // The pointer's drag state, shared with the frame's pointer handlers.
    virtual TPointerState& PointerState() = 0;
    // A pointer record at native canvas point (X, Y): job point and tolerance.
    virtual TMouseData MakeMouseData(TShiftState Shift, float X, float Y) const = 0;
    // False from a drag's redraw request until the canvas painted it.
    virtual bool HasPainted() const = 0;
    virtual void SetHasPainted(bool v) = 0;
    virtual QWidget* Canvas() const = 0;
    // Sets the edit mode as an undo step leaves it, without leaving or entering a mode.
    virtual void StoreEditMode(TEditMode Mode) = 0;
    // Sketch or brush mode has its tool (the sketcher, the brush).
    virtual bool HasFreehandTool(TEditMode Mode) const = 0;
};
