#pragma once
// The object-mode pointer: a press selects (Shift toggles) or grabs the transform box, a drag moves
// the box (Alt at the release of a move duplicates) or spans the rubber band, hover shows the box's
// node cursors and hints; with its overlays: the rubber band (OverlayRubberBand), the hover outline
// and the outline drag preview (OverlayOutline), the frosted drag preview (OverlayFrostedDrag) and
// the eye dropper's swatch. Screen points are native canvas pixels, job points millimetres.
#include "foundation/base/MouseData.h"
#include "foundation/geometry/Geometry2D.h"
#include "foundation/geometry/MatrixClass.h"
#include "foundation/base/ReleaseObjClass.h"
#include <Qt>
#include <cstdint>
#include <memory>
#include <vector>

class IDrawingView;
class IEditorHost;
class IShapeListChange;
class IViewHost;
class TSelectionInfoLayer;
class QPainter;
class TGLBitmap;
class TShape;
class TVectorLayer;

class TSelectionPointer {
public:
    // Change is the frame's change bracket, View its viewport, SelectionInfo its layer 220.
    TSelectionPointer(IEditorHost& Host, IViewHost& PointerHost, IShapeListChange& Change, IDrawingView& View,
                      TSelectionInfoLayer& SelectionInfo);
    ~TSelectionPointer();
    TSelectionPointer(const TSelectionPointer&) = delete;
    TSelectionPointer& operator=(const TSelectionPointer&) = delete;

    // --- Press, drag, release and hover of object mode ------------------------------------------
    void ObjectModePress(Qt::MouseButton Button, TShiftState Shift, const TPointF& P);
    // A move of a transform-box drag (pointer mode 2): once the last step was painted, the box
    // follows and the selection description with it.
    void DragTransformBox(const TPointF& P, TShiftState Shift);
    void ObjectModeRelease(TShiftState Shift, const TPointF& P);
    void ObjectModeHover(const TPointF& P);
    // A press on a selected shape drags the box as a move, wherever the box's nodes are.
    void StartForcedMove(const TPointF& P, TShiftState Shift);
    // Selected shapes are deselected and their clones, selected, appended.
    void DuplicateSelection();
    // The box's matrix applied to the selection, one undo step (inside an open bracket, part of it).
    void ApplyRepoMatrixToSelection(const IMatrix& M);
    void SetRepoActionHint(int32_t Action);
    // Mode 16: the background's colour under a drawable shape at JobPt, 0 for none.
    uint32_t PickCanvasColor(const TPointF& JobPt);

    // --- Overlays that follow the pointer ---------------------------------------------------------
    std::unique_ptr<std::vector<TShape*>> CollectShapesInBand(const TBounds2D& Band, bool KeepSelected,
                                                              bool AllowTouch);
    // The normalised bounds of the press point and the last drag point, job millimetres.
    TBounds2D GetRubberBandBounds() const;
    void UpdateRubberBandLayer(bool Show);
    // Band in job millimetres, normalised here.
    void UpdateRubberBandLayer(bool Show, const TBounds2D& Band);
    // During a band drag that has moved: selects what the band takes and shows box and band.
    void UpdateBandSelection();
    // Mode 16: the picked colour's swatch, or the "Select color" label, beside the pointer.
    void DrawEyeDropperFeedback(QPainter& Canvas, float CanvasScale);
    std::unique_ptr<TVectorLayer> MakeHotShapeLayer(int32_t LayerID, TShape* Shape);
    TShape* CurrHotShape() const { return FCurrHotShape.Get(); }
    void ClearHotShape();
    void UpdateDragPreview(bool Show);
    void UpdateAlphaLayer(bool Show);
    std::unique_ptr<TGLBitmap> RenderAlphaPreview(TRect& R);
    bool AlphaIsCached() const { return FAlphaIsCached; }
    // cNoSolid: drag previews are outlines instead of a frosted bitmap.
    bool NoSolidPreview = false;

private:
    IEditorHost& FHost;
    IViewHost& FPointerHost;
    IShapeListChange& FChange;
    IDrawingView& FView;
    TSelectionInfoLayer& FSelectionInfo;
    bool FAlphaIsCached = false;
    TRefPtr<TShape> FCurrHotShape; // a share: the shape whose hover outline shows
};
