#pragma once
// What the commands (editor/commands) need of the editing frame beyond IEditorHost: the arrange
// commands' selection bounds and transform, the edit commands' colour selection, the new-shape
// tool's drawing surface and the text fit's background. The frame implements it.
#include "foundation/geometry/Geometry2D.h"
#include "foundation/geometry/MatrixClass.h"
#include "foundation/hub/Data.h"
#include <cstdint>

class QPainter;

class ICommandsHost {
public:
    virtual ~ICommandsHost() = default;
    // In cut mode only shapes of the active colour stay selected (the count follows, nothing redrawn).
    virtual void RestrictSelToActiveColor() = 0;
    // Job millimetres: the selection (in cut mode the active colour's shapes).
    virtual TBounds2D GetSelectionBounds() const = 0;
    // Transforms the selected shapes (one step With undo) and redraws the box and background.
    virtual void TransformSelection(const IMatrix& M, bool WithUndo) = 0;
    // The tool box's proportional-size switch.
    virtual bool ProportionalSize() const = 0;
    // Selects exactly the shapes of colour Col and refreshes the selection.
    virtual void SelectShapesOfColor(uint32_t Col) = 0;
    // The drawing surface (0, 0, width, height).
    virtual TRect GetClientRect() = 0;
    // The frame's background over a device rectangle through VM (behind the text-fit preview).
    virtual void RenderViewBackground(QPainter& Canvas, const TRect& R, const IMatrix& VM) = 0;
};
