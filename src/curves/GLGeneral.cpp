/*
 * Numeric helpers for tolerant comparison, rounding up, and division with a fixed result where the
 * quotient is not finite.
 */
#include "curves/GLGeneral.h"
#include <cmath>

bool IsSameSingle(float a, float b)
{
    const double fa = std::fabs(double(a)), fb = std::fabs(double(b));
    // The smaller magnitude scales the tolerance: 20000 and 20001 match, as the limit is 2.
    const double lim = std::fmax(std::fmin(fa, fb) * 0.0001, 0.0001);
    return std::fabs(double(a) - double(b)) <= lim;
}

bool IsZeroSingle(float x) { return std::fabs(x) <= 0.0001f; }

float SafeDivide(float a, float b)
{
    const double r = double(a) / double(b);
    if (b == 0 || !std::isfinite(r) || std::fabs(r) > 3.4028234663852886e38)
        return 2147483648.0f;
    return float(r);
}

int32_t CeilPos(double x)
{
    const double t = std::trunc(x);
    return int32_t(t) + (x - t > 0 ? 1 : 0);
}
