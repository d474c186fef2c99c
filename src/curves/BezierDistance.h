#pragma once
// Nearest point of a cubic Bezier to a point, on its 16-chord polyline.
#include "curves/BezUtils.h"

// Returns t; Nearest and Dist2 receive the nearest point and its squared distance.
float BzrNearestTPts(const TPointF& P0, const TPointF& P1, const TPointF& P2, const TPointF& P3, const TPointF& Q,
                     TPointF& Nearest, float& Dist2);
float BzrNearestT(const TCubicBezier& Bzr, const TPointF& Q, TPointF& Nearest, float& Dist2);
