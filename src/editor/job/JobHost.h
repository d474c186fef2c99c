#pragma once
// What the job rooms (editor/job) need of the editing frame beyond IEditorHost: the working
// list's exchange for the cut job's list and its layer visibility, the cut-cell panel's print area
// frame, the design files' document switch and list binding, and the render hold of an import.
// The frame implements it.
#include "foundation/geometry/Geometry2D.h"
#include "foundation/geometry/MatrixClass.h"
#include <cstdint>

class QPainter;
class TRefList;
class TShape;
class TShapeDoc;

class IJobHost {
public:
    virtual ~IJobHost() = default;

    // --- The cut job and its cut-cell panel --------------------------------------------------------
    // List becomes the working list (its share handed over); the old one is answered with its share.
    // Nothing is redrawn or recounted.
    virtual TRefList* SwapShapeList(TRefList* List) = 0;
    // LayerID's attributes read from Doc into the frame's layer attribute cache when Reload or when
    // it holds another layer; whether that layer is hidden.
    virtual bool CachedLayerIsHidden(TShapeDoc* Doc, int32_t LayerID, bool Reload) = 0;
    virtual bool HasShapes() const = 0;
    // Shape is drawn (not hidden, nor on a hidden layer).
    virtual bool IsShapeLayerVisible(TShape* Shape) = 0;
    // The print artwork's dashed frame with corner marks through VM.
    virtual void DrawPrintAreaFrame(QPainter& Canvas, const IMatrix& VM) = 0;

    // --- Design files --------------------------------------------------------------------------------
    // ADoc is handed over as a borrowed share.
    virtual void SetActiveDoc(TShapeDoc* ADoc) = 0;
    // The working list becomes the document's (nil: an empty list).
    virtual void BindShapeList(TShapeDoc* doc) = 0;
    virtual void ResetCanvasForNewDoc() = 0;
    // The page is in use and the artwork holds print content (the preview's corner marks).
    virtual bool HasPrintArtwork() const = 0;
    virtual void UpdateDocJobType() = 0;
    // The view's picture is still being drawn in steps from the event loop.
    virtual bool BackgroundPending() const = 0;

    // --- Print and cut -------------------------------------------------------------------------------
    // While held, transforms of the selection leave the background to the next render.
    virtual void BeginRenderHold() = 0;
    virtual void EndRenderHold() = 0;
};
