#pragma once
// What the new-shape tool needs of the editing frame beyond IEditorHost.
#include "foundation/geometry/Geometry2D.h"
#include "foundation/geometry/MatrixClass.h"
#include <cstdint>

class TLayerManager;
class TShape;
struct TPointerState;

class INewShapeHost {
public:
    virtual ~INewShapeHost() = default;
    // No shapes are drawn on a registration-mark job, and in cut mode only squares and circles.
    virtual bool IsArmsJob() const = 0;
    virtual bool IsCutMode() const = 0;

    // --- The drag (mode 14) --------------------------------------------------------------------------
    // What the canvas's pointer handlers share between a press, its moves and its release.
    virtual TPointerState& PointerState() = 0;
    virtual IMatrix GetScreenVM() const = 0;
    // Device pixels per millimetre.
    virtual float ViewScale() const = 0;
    // Screen pixels per logical pixel, and the drawing surface (0, 0, width, height).
    virtual float GetScale() = 0;
    virtual TRect GetClientRect() = 0;
    virtual TLayerManager* LayerMan() const = 0;
    virtual void BeginLayerUpdate() = 0;
    virtual void EndLayerUpdate() = 0;
    // A new shape takes the selection colour, made opaque.
    virtual uint32_t CurrSelColor() const = 0;
    virtual bool SelectShape(TShape* Shape, bool Toggle) = 0;
    virtual void RecountSelection() = 0;
    virtual void RebuildTransformBox(bool ShowInfo) = 0;
};
