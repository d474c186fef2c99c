#pragma once
// What the shape-list change bracket (ShapeListUndo.h) needs of the editing frame beyond
// IEditorHost: the active cut cell's colour for the undo list, the edit mode put back without
// entering it, the selection recount and transform box after an abort, the node editor and warp
// after an undo, and the diagnostic undo and redo buttons.
#include "editor/view/EditMode.h"
#include <cstdint>

class TShapeUndo;

class IShapeListUndoHost {
public:
    virtual ~IShapeListUndoHost() = default;
    virtual uint32_t GetActiveCellColor() const = 0;
    // Sets the edit mode as a step or an aborted bracket stored it, without leaving or entering tools.
    virtual void StoreEditMode(TEditMode Mode) = 0;
    virtual void RecountSelection() = 0;
    virtual void RebuildTransformBox(bool ShowInfo) = 0;
    // The undo step just applied (nil: a command's own call) puts the node editor or warp back.
    virtual void SyncEditToolsAfterUndo(TShapeUndo* Step) = 0;
    virtual void UpdateUndoButtons() = 0;
};
