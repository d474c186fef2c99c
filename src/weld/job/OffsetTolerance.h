#pragma once
// How closely an offset's conic pieces are split into plain quadratics: 1/4000 of the outline's
// diagonal, at most 0.025 (0.025 for an outline without area).
#include "foundation/geometry/Geometry2D.h"
#include <algorithm>

inline float SmallOffsetTolerance(const TBounds2D& B)
{
    float t = 1.0f;
    if (B.Min.X < B.Max.X && B.Min.Y < B.Max.Y)
        t = float(BoundsDiagonal(B) * 0.00025);
    return std::min(t, 0.025f);
}
