#pragma once
// Clipper 6.4's strictly-simple pass (a ring that touches itself at a vertex is cut there into
// rings that do not) is built here in O(n log n) for results given as paths: the same cuts, rings
// and order as Clipper's own pass, which compares every pair of a ring's vertices. Results given
// as a PolyTree still take Clipper's own pass (it also sorts holes into their owners).
#include <cstdint>

namespace ClipperLib {
// Process-wide, off by default: every strictly-simple result takes Clipper's own pairwise pass
// (the reference the faster one is checked against).
bool& SimplePassByPairs();
// Work of the faster pass since the start of the process: vertices tested, vertices sharing a
// point looked at, and vertices renamed when a ring is cut.
uint64_t& SimplePassSteps();
} // namespace ClipperLib
