#pragma once
// What the selection pointer needs of the editing frame beyond IEditorHost.
#include "foundation/geometry/MatrixClass.h"
#include "render/gl/GLRepoTypes.h"
#include <QString>
#include <cstdint>
#include <memory>

class QWidget;
class TData;
class TDrawState;
class TLayerManager;
class TRepoLayerMaker;
class TShape;
struct TPointerState;

class ISelectionPointerHost {
public:
    virtual ~ISelectionPointerHost() = default;
    // What the canvas's pointer handlers share between a press, its moves and its release.
    virtual TPointerState& PointerState() = 0;

    // --- The view ----------------------------------------------------------------------------------
    virtual IMatrix GetScreenVM() const = 0;
    // Screen pixels per logical pixel.
    virtual float GetScale() = 0;
    virtual void SetCursor(TCursor Cursor) = 0;
    virtual TLayerManager* LayerMan() const = 0;
    virtual void BeginLayerUpdate() = 0;
    virtual void EndLayerUpdate() = 0;
    virtual std::unique_ptr<TDrawState> MakeDrawState() const = 0;
    // A drag step waits for the canvas to paint the one before.
    virtual bool HasPainted() const = 0;
    virtual void SetHasPainted(bool v) = 0;
    virtual bool IsOverTopRulerGrip(float X, float Y) const = 0;
    virtual bool IsOverLeftRulerGrip(float X, float Y) const = 0;

    // --- Selection and the transform box -----------------------------------------------------------
    // Made anew by RebuildTransformBox: never kept.
    virtual TRepoLayerMaker* Repo() const = 0;
    virtual void RebuildTransformBox(bool ShowInfo) = 0;
    virtual void DrawSelectionInfo(bool Show) = 0;
    virtual void RecountSelection() = 0;
    // Screen points are native canvas pixels.
    virtual TShape* ShapeAtPoint(float X, float Y) = 0;
    virtual bool SelectShape(TShape* Shape, bool Toggle) = 0;
    virtual bool IsShapeSelectable(TShape* Shape) = 0;
    virtual void ResetLayerAttrCache() = 0;
    // Tight selection: a band takes only the shapes inside it.
    virtual bool TightSelMode() const = 0;

    // --- The job -------------------------------------------------------------------------------------
    virtual bool IsArmsJob() const = 0;
    virtual bool IsCutMode() const = 0;
    virtual uint32_t GetActiveCellColor() const = 0;
    // A published property set as the hub would; false when not taken.
    virtual bool SetProperty(const TData* Data) = 0;
    // Repaints the cut-cell thumbnails (a transform-box drag changed the job).
    virtual void RepaintCutThumbs() = 0;

    // --- Diagnostics ---------------------------------------------------------------------------------
    virtual void AddScrollLog(const QString& S) = 0;
    // Its title shows the frosted preview's drawing time.
    virtual QWidget* Host() const = 0;
};
