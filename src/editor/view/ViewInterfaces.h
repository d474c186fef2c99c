#pragma once
// The editing frame's view as the tools see it: cursor, view matrix and bounds, client rectangle,
// scale, and the screen layers with their update bracket. The frame implements it; tools hold a
// plain pointer (the frame's lifetime is not theirs to keep).
#include "foundation/geometry/MatrixClass.h"
#include "foundation/base/MouseData.h"
#include "render/gl/GLRepoTypes.h"
#include <memory>

class TGLLayer;

class IGLViewLayer {
public:
    virtual ~IGLViewLayer() = default;

    virtual void SetCursor(TCursor Cursor) = 0;
    // Job to screen pixels; may be null.
    virtual IMatrix GetViewMatrix() = 0;
    // The job-space bounds the canvas shows.
    virtual TBounds2D GetViewBounds() = 0;
    // (0, 0, width, height) of the drawing surface in whole pixels.
    virtual TRect GetClientRect() = 0;
    // Screen pixels per logical pixel (1 without a native surface).
    virtual float GetScale() = 0;
    // The part of the drawing surface a bar over it hides, in its pixels (empty when none).
    virtual TRect GetCoveredRect() { return TRect(0, 0, 0, 0); }
    virtual void InvalidateArea(const TRect& R) = 0;
    // A batch of layer changes, repainted once at the outermost EndUpdate.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // Replaces or adds the layer of that id (null removes it), taking ownership.
    virtual void UpdateLayer(int32_t LayerID, std::unique_ptr<TGLLayer> Layer) = 0;
    virtual void SetLayerVisibility(int32_t LayerID, bool Visible) = 0;
    virtual bool SetLayerGroupVis(int32_t LayerID, int32_t GroupID, bool Visible, bool Redraw, TRect& R) = 0;
    virtual bool SetLayerGroupEraseItem(int32_t LayerID, int32_t GroupID, bool Redraw, TRect& R) = 0;
};

// An optional mouse host of an editing tool: told of capture changes, and may snap the pointer.
class IMouseEditWindow {
public:
    virtual ~IMouseEditWindow() = default;
    virtual void SetMouseCapture(int32_t Mode) = 0;
    // True when it moved MD.Pt.
    virtual bool SnapMousePt(TMouseData& MD) = 0;
};
