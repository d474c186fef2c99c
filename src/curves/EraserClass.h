#pragma once
// The outline of an axis-parallel square swept along a polyline: the square brush of the vector
// erasers (screen pixels) and the square mask brush of bitmap tracing (job units). Pure geometry
// in whatever units the points carry; at sharp turns the polygon may overlap itself, so callers
// fill it with the winding rule or self-weld it.
#include "foundation/geometry/Geometry2D.h"

class TBlockEraser {
public:
    // The closed polygon (first point repeated at the end) of a square of half side Radius swept
    // along Pts; empty for fewer than two points.
    TPoint2DArray BuildPolyline(const TPoint2DArray& Pts, float Radius);

    // Corner k of the square around P: 1 (+R, +R), 2 (+R, -R), 3 (-R, -R), 4 (-R, +R), 0 P itself.
    TPointF Corner(const TPointF& P, int32_t k) const;
    // 0 for a zero direction, else 1 (+x, +y), 2 (+x, y <= 0), 3 (x <= 0, y <= 0), 4 (x <= 0, +y).
    static int32_t DirQuadrant(const TPointF& d);
    static int32_t NextCorner(int32_t k) { return k == 0 ? 0 : k % 4 + 1; }
    static int32_t PrevCorner(int32_t k) { return k == 0 ? 0 : (k + 2) % 4 + 1; }
    float Radius() const { return FRadius; }

private:
    float FRadius = 0;
};
