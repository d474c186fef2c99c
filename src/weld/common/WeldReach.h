#pragma once
// How far from the origin the welds and outlines take geometry (job millimetres). Farther curves,
// from a damaged or hostile file, fold into a handful of grid cells where every piece overlaps
// every other, or flatten into millions of pieces: the operations then take minutes on a dozen
// nodes, for nothing that could be shown or cut. So they refuse them. No design reaches 1 km.
#include "foundation/geometry/Geometry2D.h"

inline constexpr float WeldMaxReachMM = 1.0e6f;

// False also for bounds with a NaN.
inline bool WithinWeldReach(const TBounds2D& B)
{
    return B.Min.X >= -WeldMaxReachMM && B.Min.Y >= -WeldMaxReachMM && B.Max.X <= WeldMaxReachMM &&
           B.Max.Y <= WeldMaxReachMM;
}
