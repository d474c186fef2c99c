#pragma once
// Screen layer ids of the editing frame's overlays (the layer manager's ids; the node editor's own
// layers are NodeLayerOutline .. NodeLayerHover, the eraser's TMouseEraser::StrokeLayerID).

#include <cstdint>

enum TOverlayLayer : int32_t {
    OverlayFrostedDrag = 106,   // frosted drag preview, reused while the box only moves
    OverlayOutline = 107,       // hover outline, outline drag preview and the new-shape preview
    OverlaySketch = 120,        // the freehand sketcher's stroke
    OverlaySelectionInfo = 220, // the transform box and the selection description
    OverlayRubberBand = 230,    // band selection
};
