#pragma once
// What the arrange commands need of the editing frame beyond IEditorHost: the cut-mode and
// registration-mark state, the selection's bounds and transform, the page's inner area and the
// selection bookkeeping the commands drive. The frame implements it.
#include "foundation/geometry/Geometry2D.h"
#include "foundation/geometry/MatrixClass.h"
#include "foundation/hub/Data.h"
#include <cstdint>

class TShape;
class TShapeUndo;

class IArrangeHost {
public:
    virtual ~IArrangeHost() = default;

    virtual bool IsCutMode() const = 0;
    // A registration-mark job: the list is one registration-mark group.
    virtual bool IsArmsJob() const = 0;
    virtual uint32_t GetActiveCellColor() const = 0;
    // In cut mode only shapes of the active colour stay selected (the count follows, nothing redrawn).
    virtual void RestrictSelToActiveColor() = 0;
    virtual void RecountSelection() = 0;
    virtual bool SelectShape(TShape* Shape, bool Toggle) = 0;

    // Job millimetres: the selection (in cut mode the active colour's shapes), the selected shapes,
    // and the page's inner area (invalid bounds without a page).
    virtual TBounds2D GetSelectionBounds() const = 0;
    virtual TBounds2D GetSelectedJobBounds() const = 0;
    virtual TBounds2D GetInnerArea() const = 0;
    // Transforms the selected shapes (one step With undo) and redraws the box and background.
    virtual void TransformSelection(const IMatrix& M, bool WithUndo) = 0;
    // A command's own call (Step nil): the page media in force, the selection and the view refreshed.
    virtual void DoShapeListUndoDone(TShapeUndo* Step) = 0;

    // The tool box's proportional-size switch.
    virtual bool ProportionalSize() const = 0;
    // The handler installed for an action, or an empty one.
    virtual TActionProc ActionHandler(int32_t AID) const = 0;
};
