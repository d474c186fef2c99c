#pragma once
// Two path helpers of the vector brushes: a self-weld of a path through the flat welder (the
// overlapping pieces of a swept outline become one area) and a line-to split into short steps.
// Units are whatever the path holds (the brushes use screen pixels).
#include "platform/PathData.h"
#include <memory>

// A new path with every contour closed, or nil for nil, a path of two points or fewer, or a weld
// that leaves nothing. FillWinding: non-zero winding, else even-odd.
std::unique_ptr<TPathData> SelfWeldPathData(const TPathData* Path, bool FillWinding);
// Line-tos from the path's current point (FromPt, not added) to ToPt, each step at most MaxStep.
void AddSubdividedLine(TPathData* Path, const TPointF& FromPt, const TPointF& ToPt, float MaxStep);
