#pragma once
// Overlapping box pairs when box sizes spread over many scales: the rings a weld rebuilds range
// from slivers at a crossing to the outline of the whole set, and a single grid sized for the
// typical box must then meet every large box with every other box. Here each box sits in the grid
// level whose cells are about its size and looks only at its own and coarser levels, so every
// box visits a few cells per level. Units are the caller's; boxes may be inverted (normalized).
#include "foundation/geometry/Geometry2D.h"
#include <cstdint>
#include <utility>
#include <vector>

// Every pair (i, j), i < j, with BoundsOverlapTol(boxes[i], boxes[j], tol), in increasing order of
// i, then j: the same list as OverlappingBoxPairs. Boxes with a NaN or infinite coordinate are
// handed to OverlappingBoxPairs whole.
std::vector<std::pair<int32_t, int32_t>> LayeredOverlappingBoxPairs(const std::vector<TBounds2D>& boxes, float tol);
