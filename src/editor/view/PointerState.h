#pragma once
// What the canvas's pointer handlers share between a press, its moves and its release.
#include "foundation/base/MouseData.h"
#include "foundation/geometry/Geometry2D.h"
#include <cstdint>

struct TPointerState {
    // The drag a press started: 0 none, 1 rubber band, 2 transform box, 3 and 4 ruler grips (a pan
    // press is 3).
    int32_t Mode = 0;
    bool Down = false; // a button went down on the canvas and has not come up
    bool HasMoved = false;
    float FirstX = 0, FirstY = 0, LastX = 0, LastY = 0; // native canvas pixels
    TPointF FirstPt, LastPt;                              // job millimetres
    TShiftState LastShift = 0;
    TMouseData FirstMouse, LastMouse;
    bool InCanvas = false;   // between the canvas's enter and leave
    uint32_t EyeDropCol = 0; // mode 16: the colour under the pointer, 0 for none
};
