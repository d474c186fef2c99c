#pragma once
// Winding numbers by quarter turns: a vertex's quadrant around a point and the signed step between
// two vertices (4 per full turn). Inline: every winding count runs them once a vertex.
#include "foundation/geometry/Geometry2D.h"
#include <cstdint>

// Quadrant of V around Pt: 0 right (and Pt itself), 1 up, 2 left, 3 down, half-open.
inline int32_t QuadrantOf(const TPointF& V, const TPointF& Pt)
{
    if (V.X <= Pt.X && V.Y > Pt.Y)
        return 1;
    if (V.X < Pt.X && V.Y <= Pt.Y)
        return 2;
    if (V.X >= Pt.X && V.Y < Pt.Y)
        return 3;
    return 0;
}

// Quarter turns around Pt of the step from V1 (quadrant q1) to V2 (quadrant q2); a half turn takes
// its sign from the side of Pt.
inline int32_t QuadrantStep(const TPointF& V1, int32_t q1, const TPointF& V2, int32_t q2, const TPointF& Pt)
{
    const int32_t d = q2 - q1;
    if (d == 1 || d == -3)
        return 1;
    if (d == 3 || d == -1)
        return -1;
    if (d == 2 || d == -2) {
        const double c = (double(V1.X) - Pt.X) * (double(V2.Y) - Pt.Y) - (double(V2.X) - Pt.X) * (double(V1.Y) - Pt.Y);
        return c < 0 ? -2 : 2;
    }
    return 0;
}

// Quarter turns of the step from U to V around P.
inline int32_t QuarterTurns(const TPointF& U, const TPointF& V, const TPointF& P)
{
    return QuadrantStep(U, QuadrantOf(U, P), V, QuadrantOf(V, P), P);
}
