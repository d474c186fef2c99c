#pragma once
// What the view room (the selection pointer, editor/view/SelectionPointer.h, and the change
// bracket, editor/view/ShapeListUndo.h) needs of the editing frame beyond IEditorHost. The frame
// implements it.
#include "foundation/geometry/MatrixClass.h"
#include "render/gl/GLRepoTypes.h"
#include <QString>
#include <cstdint>
#include <memory>

class TData;
class TDrawState;
class TShape;
class TShapeUndo;

class IViewHost {
public:
    virtual ~IViewHost() = default;

    // --- The selection pointer ---------------------------------------------------------------------
    virtual void SetCursor(TCursor Cursor) = 0;
    virtual std::unique_ptr<TDrawState> MakeDrawState() const = 0;
    // Screen points are native canvas pixels.
    virtual TShape* ShapeAtPoint(float X, float Y) = 0;
    virtual bool IsShapeSelectable(TShape* Shape) = 0;
    // Tight selection: a band takes only the shapes inside it.
    virtual bool TightSelMode() const = 0;
    // A published property set as the hub would; false when not taken.
    virtual bool SetProperty(const TData* Data) = 0;
    // Repaints the cut-cell thumbnails (a transform-box drag changed the job).
    virtual void RepaintCutThumbs() = 0;
    // The pixel (native canvas pixels) of the view's finished background, 0 off it; a drawing still
    // going on is not waited for.
    virtual uint32_t FinishedBackgroundPixel(int32_t X, int32_t Y) = 0;

    // --- The change bracket ------------------------------------------------------------------------
    // The diagnostic undo and redo buttons.
    virtual void UpdateUndoButtons() = 0;
};
