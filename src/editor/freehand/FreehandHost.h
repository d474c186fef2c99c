#pragma once
// What the freehand drawing (sketch and brushes) needs of the editing frame beyond IEditorHost and
// the view (IGLViewLayer). The frame implements it.
#include "editor/view/PointerState.h"
#include <cstdint>

class QWidget;
class TLayerManager;
class TPathData;
class TShape;

class IFreehandHost {
public:
    virtual ~IFreehandHost() = default;
    // A registration-mark job takes no sketch.
    virtual bool IsArmsJob() const = 0;
    // The view's layers (the sketcher draws its stroke into the background).
    virtual TLayerManager* LayerMan() const = 0;
    // The frame's hidden host widget (the brush tool bar waits there) and the canvas it docks into.
    virtual QWidget* Host() const = 0;
    virtual QWidget* Canvas() const = 0;
    // Selects Shape alone (nil: nothing), or toggles it with Toggle.
    virtual bool SelectShape(TShape* Shape, bool Toggle) = 0;
    // Shows or hides the selection's feedback layers.
    virtual void RefreshSelectionLayers(bool Show) = 0;
    // The colour of the first selected shape as last counted (a stroke's colour).
    virtual uint32_t CurrSelColor() const = 0;
    // The pointer's drag state, shared with the frame's pointer handlers.
    virtual TPointerState& PointerState() = 0;
    // False from a drag's redraw request until the canvas painted it.
    virtual bool HasPainted() const = 0;
    virtual void SetHasPainted(bool v) = 0;
    // The node editing hook-ups' commit of a brush stroke and a knife cut (native canvas pixels).
    virtual void ApplyBrushStroke(const TPathData* Path, bool AsNewShape, bool AllSelected, uint8_t ClipOp) = 0;
    virtual void ApplyKnifeCut(const TPathData* Path) = 0;
};
