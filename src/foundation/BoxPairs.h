#pragma once
// Pairs of boxes that overlap within a tolerance, found by a sweep over x instead of testing every
// pair. The weld engines use it to compare only contours whose bounds meet; the test is exactly
// BoundsOverlapTol's (normalized bounds; a box with a NaN coordinate meets every box).
#include "foundation/Geometry2D.h"
#include <cstdint>
#include <utility>
#include <vector>

// Every pair (i, j), i < j, of boxes[] with BoundsOverlapTol(boxes[i], boxes[j], tol), in
// increasing order of i, then j (the order of a double loop over all pairs).
std::vector<std::pair<int32_t, int32_t>> OverlappingBoxPairs(const std::vector<TBounds2D>& boxes, float tol);
