#include "foundation/units/DecimalRounding.h"
#include <cmath>

double DecimalRound(double Value, int32_t Places, double MaxRelErr)
{
    if (!std::isfinite(Value) || Places < -300 || Places > 300)
        return Value;
    const double scale = std::pow(10.0, Places);
    const double x = std::fabs(Value) * scale;
    // Beyond 2^52 a double has no fraction left to round.
    if (!std::isfinite(x) || x >= 4503599627370496.0)
        return Value;
    const double lower = std::floor(x);
    const double diff = x - lower - 0.5;
    // The band covers the representation error of the value and of the scaling.
    const double band = MaxRelErr * x + MaxRelErr * 0.5;
    double r;
    if (std::fabs(diff) <= band)
        r = std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
    else
        r = diff > 0 ? lower + 1.0 : lower;
    r /= scale;
    return Value < 0 ? -r : r;
}
