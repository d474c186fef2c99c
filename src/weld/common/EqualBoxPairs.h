#pragma once
// Entries whose boxes are exactly equal, found by a radix sort of a 32-bit hash of each box instead
// of a sort of the boxes themselves: where only which boxes are equal matters (segments that run
// over each other), not their order.
#include <array>
#include <cstddef>
#include <functional>
#include <vector>

using TBoxKey = std::array<float, 4>; // Min.X, Min.Y, Max.X, Max.Y

// Calls pair(i, j), i < j, once for every two entries of keys whose boxes are equal by == on all
// four coordinates (so -0 equals 0, and a box with a NaN equals none). The pairs of one group come
// in list order.
void ForEachEqualBoxPair(const std::vector<TBoxKey>& keys, const std::function<void(size_t, size_t)>& pair);
