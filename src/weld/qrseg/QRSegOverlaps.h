#pragma once
// Segments that run over each other: pieces with exactly equal boxes, found by grouping the boxes,
// then tested pair by pair (either direction). Boxes are on the engine's grid; a box with a NaN
// coordinate equals no other.
#include "weld/qrseg/QRSegClass.h"
#include <array>
#include <vector>

namespace qrseg {

struct TKeyedBox {
    std::array<float, 4> K; // Min.X, Min.Y, Max.X, Max.Y
    TQRSegment* S;
};

inline TKeyedBox KeyedBoxOf(TQRSegment* s)
{
    return {{s->FBounds.Min.X, s->FBounds.Min.Y, s->FBounds.Max.X, s->FBounds.Max.Y}, s};
}

// Raises FOverlapCount of both segments once for every pair with equal boxes that run over each
// other; of a pair, the one earlier in v is asked about the other. Groups by a hash of the boxes.
void CountEqualBoxOverlaps(std::vector<TKeyedBox>& v);
// The same counts by a stable sort of the boxes themselves (the reference for checks; also taken
// when a coordinate is NaN). Reorders v.
void CountEqualBoxOverlapsSorted(std::vector<TKeyedBox>& v);

} // namespace qrseg
