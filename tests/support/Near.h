#pragma once
// One comparison helper for geometry tests: numbers and points within a stated tolerance; and the
// distance of two points the tests measure with.
#include <gtest/gtest.h>
#include <cmath>
#include "platform/Types.h"

namespace corvane::test {

inline ::testing::AssertionResult Near(double a, double b, double eps)
{
    if (std::fabs(a - b) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " vs " << b << " (tolerance " << eps << ")";
}

inline ::testing::AssertionResult Near(const TPointF& a, const TPointF& b, double eps)
{
    if (std::fabs(double(a.X) - b.X) <= eps && std::fabs(double(a.Y) - b.Y) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.X << ", " << a.Y << ") vs (" << b.X << ", " << b.Y
                                         << ") (tolerance " << eps << ")";
}

// Distance of two points in double (std::hypot).
inline double Dist(const TPointF& a, const TPointF& b) { return std::hypot(double(a.X) - b.X, double(a.Y) - b.Y); }

} // namespace corvane::test
