#pragma once
// Decimal rounding of displayed values: rounds to a number of decimal places, to nearest, with
// halves going to the even digit. A value whose scaled fraction lies within the relative band
// MaxRelErr of one half counts as a half, so that 2.675 (stored as 2.67499999...) rounds like the
// decimal text it came from.
#include <cstdint>

inline constexpr double DefaultMaxRelErr = 5.48e-16;

double DecimalRound(double Value, int32_t Places, double MaxRelErr = DefaultMaxRelErr);
