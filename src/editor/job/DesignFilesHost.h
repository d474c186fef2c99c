#pragma once
// What the design files need of the editing frame beyond IEditorHost: switching to a document and
// binding its list, resetting the canvas for a new one, the layer manager's back fill, the page
// marks and registration-mark queries and the bounds the preview frames, and the job type update
// before a save.
#include "foundation/geometry/Geometry2D.h"

class TLayerManager;
class TShapeDoc;

class IDesignFilesHost {
public:
    virtual ~IDesignFilesHost() = default;
    // ADoc is handed over as a borrowed share.
    virtual void SetActiveDoc(TShapeDoc* ADoc) = 0;
    // The working list becomes the document's (nil: an empty list).
    virtual void BindShapeList(TShapeDoc* doc) = 0;
    virtual void ResetCanvasForNewDoc() = 0;
    virtual TLayerManager* LayerMan() const = 0;
    virtual bool HasPagemarks(bool OnlyIfSelected) const = 0;
    virtual bool IsArmsLogo() const = 0;
    // The page is in use and the artwork holds print content (the preview's corner marks).
    virtual bool HasPrintArtwork() const = 0;
    virtual TBounds2D GetAllJobBounds() const = 0;
    virtual TBounds2D CalcPrintArtworkBounds() const = 0;
    virtual void UpdateDocJobType() = 0;
    // Fits the view to the document and redraws; false (nothing drawn) while the canvas is too small.
    virtual bool doZoomAll(float pad) = 0;
    // The view's picture is still being drawn in steps from the event loop.
    virtual bool BackgroundPending() const = 0;
};
