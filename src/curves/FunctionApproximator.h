#pragma once
// Piecewise cubic function tables: 9 knots, 9 values and per interval two cubic coefficients.
#include <array>

// Rows of 9: x knots (ascending), y values, d and e coefficients (the ninth d and e are unused).
using TFATable = std::array<float, 36>;

// y0 below the first knot, y8 above the last, else the interval's cubic.
float FAEval(const TFATable& table, float x);

// Bezier area ratio -> conic weight, area ratio -> weight, weight -> area ratio.
extern const TFATable FABzrAreaRatioToWeight;
extern const TFATable FAAreaRatioToWeight;
extern const TFATable FAWeightToAreaRatio;
