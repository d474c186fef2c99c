#pragma once
// The editing frame's pointer modes: which tool a press on the canvas drives.

#include <cstdint>

enum class TEditMode : int32_t {
    Object = 0,      // select and transform shapes
    Zoom = 1,        // a click or a drag zooms
    Pan = 2,         // a drag scrolls the view (also while Space is held)
    Node = 10,       // node editing of a path, or the warp of a warped group
    Sketch = 11,     // freehand sketch
    Pen = 12,        // pen tool: a new path node by node
    NewShape = 14,   // a drag draws the current new-shape kind
    Brush = 15,      // the brush tools (vector brush, erasers, slice brush, knife)
    EyeDropper = 16, // a click takes the colour under the pointer
};
