#pragma once
// The editing frame as the cut-cell panel (TCutCellPanel) sees it beyond IEditorHost: the
// working list's kind, the layer visibility its drawing asks, the print area frame of the send
// preview and the refresh of the selection after a click. The frame implements it.
#include "foundation/geometry/Geometry2D.h"
#include "foundation/geometry/MatrixClass.h"

class QPainter;
class TShape;

class ICutCellPanelHost {
public:
    virtual ~ICutCellPanelHost() = default;

    virtual bool IsCutMode() const = 0;
    // The working list is one registration-mark group.
    virtual bool IsArmsJob() const = 0;
    virtual TBounds2D GetInnerArea() const = 0;
    // The frame's layer attribute cache, emptied; Shape is drawn (not hidden, nor on a hidden layer).
    virtual void ResetLayerAttrCache() = 0;
    virtual bool IsShapeLayerVisible(TShape* Shape) = 0;
    // The print artwork's bounds (job mm) and their dashed frame with corner marks through VM.
    virtual TBounds2D CalcPrintArtworkBounds() const = 0;
    virtual void DrawPrintAreaFrame(QPainter& Canvas, const IMatrix& VM) = 0;
    // The counted selection is taken again; the transform box is rebuilt (with its text on ShowInfo).
    virtual void RecountSelection() = 0;
    virtual void RebuildTransformBox(bool ShowInfo) = 0;
};
