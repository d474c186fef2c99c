/*
 * Finds the nearest point of a cubic by stepping t through 16 equal intervals with forward
 * differences and projecting Q onto each chord. The overload for TCubicBezier only unpacks its
 * four points. The result lies on the polyline, so the point and its t approximate the curve's
 * own.
 */
#include "curves/BezierDistance.h"
#include <cmath>

float BzrNearestTPts(const TPointF& P0, const TPointF& P1, const TPointF& P2, const TPointF& P3, const TPointF& Q,
                     TPointF& Nearest, float& Dist2)
{
    constexpr double h = 1.0 / 16, h2 = 1.0 / 256, h3 = 1.0 / 4096;
    // polynomial coefficients per coordinate
    const double ax = double(P3.X) - P0.X + 3 * (double(P1.X) - P2.X),
                 ay = double(P3.Y) - P0.Y + 3 * (double(P1.Y) - P2.Y);
    const double bx = 3 * (double(P0.X) - 2 * double(P1.X) + P2.X), by = 3 * (double(P0.Y) - 2 * double(P1.Y) + P2.Y);
    const double cx = 3 * (double(P1.X) - P0.X), cy = 3 * (double(P1.Y) - P0.Y);
    double dx = double(P0.X) - Q.X, dy = double(P0.Y) - Q.Y; // D(0) = B(0) - Q
    // Differences at t = 0. The third is constant for a cubic, so each further sample costs
    // additions only.
    double d1x = ax * h3 + bx * h2 + cx * h, d1y = ay * h3 + by * h2 + cy * h;
    double d2x = 6 * ax * h3 + 2 * bx * h2, d2y = 6 * ay * h3 + 2 * by * h2;
    const double d3x = 6 * ax * h3, d3y = 6 * ay * h3;
    double best = dx * dx + dy * dy, bestT = 0, bestX = P0.X, bestY = P0.Y;
    for (int i = 0; i < 16; ++i) {
        const double vx = d1x, vy = d1y;
        const double num = -(dx * vx + dy * vy), den = vx * vx + vy * vy;
        // Skips a zero-length chord before the division. A projection at or behind the chord's
        // start is skipped too, because best is already no farther than that start.
        if (num * den > 0) {
            double cxp, cyp, ct;
            if (std::fabs(num) >= std::fabs(den)) {
                cxp = dx + vx + Q.X;
                cyp = dy + vy + Q.Y;
                ct = (i + 1) * h;
            } else {
                const double r = num / den;
                cxp = dx + r * vx + Q.X;
                cyp = dy + r * vy + Q.Y;
                // t runs linearly along the chord: i = 3 and r = 0.5 give 3.5 / 16 = 0.21875.
                ct = (i + r) * h;
            }
            const double ex = cxp - Q.X, ey = cyp - Q.Y, d2 = ex * ex + ey * ey;
            if (d2 < best) {
                best = d2;
                bestT = ct;
                bestX = cxp;
                bestY = cyp;
            }
        }
        // Each sum must use the next difference before that one is advanced.
        dx += d1x;
        dy += d1y;
        d1x += d2x;
        d1y += d2y;
        d2x += d3x;
        d2y += d3y;
    }
    Nearest = TPointF(float(bestX), float(bestY));
    Dist2 = float(best);
    return float(bestT);
}

float BzrNearestT(const TCubicBezier& Bzr, const TPointF& Q, TPointF& Nearest, float& Dist2)
{
    return BzrNearestTPts(Bzr.Pts[0], Bzr.Pts[1], Bzr.Pts[2], Bzr.Pts[3], Q, Nearest, Dist2);
}
