/*
 * Checks the polynomial root finders and the one-dimensional minimiser, mostly on polynomials
 * multiplied out from chosen roots so that the right answer is known. Coefficients run in
 * ascending powers throughout. The solvers return a root count and write the roots to the caller's
 * array, of which only that many entries count, while the fast variants return a bool and leave
 * their result in FastRootResult(), to be read before the next solve. TBrentQuarticRootObj first
 * counts roots in an interval and then refines each one.
 */
#include "curves/numeric/BrentOptim.h"
#include "curves/numeric/FastRoots.h"
#include "curves/numeric/RootSolver.h"
#include "platform/Exceptions.h"
#include "support/Near.h"
#include <algorithm>
#include <cmath>
#include <random>

using corvane::test::Near;

namespace {
// Coefficients of prod (x - r_i), ascending powers.
sfloat4 FromRoots(std::initializer_list<double> rs)
{
    // Starts as the constant 1. With seven coefficients there is room for at most six roots.
    sfloat4 c{1, 0, 0, 0, 0, 0, 0};
    int deg = 0;
    for (double r : rs) {
        sfloat4 n{};
        for (int i = 0; i <= deg; ++i) {
            // Multiplying by (x - r) moves each coefficient up one power and subtracts r times it
            // in place. Roots 2 and 3 go from {1} to {-2, 1} to {6, -5, 1}.
            n[size_t(i + 1)] += c[size_t(i)];
            n[size_t(i)] -= r * c[size_t(i)];
        }
        c = n;
        ++deg;
    }
    return c;
}
} // namespace

TEST(SolveQuadratic, DoubleRootIsWrittenTwice)
{
    // The filler -9 shows up if only one of the two entries gets written.
    double r[2] = {-9, -9};
    ASSERT_EQ(SolveQuadratic(1, -2, 1, r), 2);
    EXPECT_EQ(r[0], 1.0);
    EXPECT_EQ(r[1], 1.0);
    EXPECT_EQ(SolveQuadratic(1, 0, 1, r), 0);
    ASSERT_EQ(SolveQuadratic(0, 0, 5, r), 2);
    EXPECT_EQ(r[0], 0.0);
    EXPECT_EQ(r[1], 0.0);
}

TEST(SolveQuadratic, TwoRootsAndLinearCase)
{
    double r[3];
    ASSERT_EQ(SolveQuadratic(6, -5, 1, r, 1), 2); // (x-2)(x-3), written from index 1
    // The order of the two roots is not relied on, hence the sort.
    std::sort(r + 1, r + 3);
    EXPECT_TRUE(Near(r[1], 2, 1e-12));
    EXPECT_TRUE(Near(r[2], 3, 1e-12));
    // Without a square term 4 + 2x = 0 leaves the single root -2; a bare constant, as below, has
    // none.
    ASSERT_EQ(SolveQuadratic(4, 2, 0, r), 1);
    EXPECT_EQ(r[0], -2.0);
    EXPECT_EQ(SolveQuadratic(4, 0, 0, r), 0);
}

TEST(SolveCubic, OneThreeAndTripleRoots)
{
    sfloat4 r{};
    ASSERT_EQ(SolveCubic(FromRoots({1, 2, 3}), r), 3);
    std::sort(r.begin(), r.begin() + 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Near(r[size_t(i)], i + 1, 1e-9));
    ASSERT_EQ(SolveCubic(sfloat4{-8, 0, 0, 1, 0, 0, 0}, r), 1); // x^3 - 8
    EXPECT_TRUE(Near(r[0], 2, 1e-12));
    // A triple root is counted three times. It needs the wide tolerance because an error e in the
    // constant term moves it by the cube root of e: 1e-18 becomes 1e-6.
    ASSERT_EQ(SolveCubic(FromRoots({2, 2, 2}), r), 3);
    EXPECT_TRUE(Near(r[0], 2, 1e-6));
    // c3 = 0 reduces to the quadratic
    ASSERT_EQ(SolveCubic(sfloat4{6, -5, 1, 0, 0, 0, 0}, r), 2);
}

TEST(QuadRootsInRange, MarginAndOrder)
{
    double t1, t2;
    // (t - 0.05)(t - 0.5): margin 0.1 drops 0.05, keeps 0.5 alone
    EXPECT_TRUE(QuadRootsInRange(FromRoots({0.05, 0.5}), t1, t2, 0.1));
    EXPECT_TRUE(Near(t1, 0.5, 1e-12));
    // A lone root goes to t1 and the unused output is set to -1, a value outside the range.
    EXPECT_EQ(t2, -1);
    // The roots come back in ascending order, whatever order they were given in.
    EXPECT_TRUE(QuadRootsInRange(FromRoots({0.7, 0.2}), t1, t2, 0));
    EXPECT_TRUE(Near(t1, 0.2, 1e-12));
    EXPECT_TRUE(Near(t2, 0.7, 1e-12));
    EXPECT_FALSE(QuadRootsInRange(FromRoots({2, 3}), t1, t2, 0));
    EXPECT_EQ(t1, -1);
}

TEST(UnitRangeSolvers, CubicAndQuarticRoots)
{
    sfloat4 r{};
    // The root 4 is dropped. The results are compared without sorting, so ascending order is
    // expected.
    int n = CubicRootsInUnitRange(FromRoots({0.1, 0.6, 4}), r);
    ASSERT_EQ(n, 2);
    EXPECT_TRUE(Near(r[0], 0.1, 1e-9));
    EXPECT_TRUE(Near(r[1], 0.6, 1e-9));
    n = QuarticRootsInUnitRange(FromRoots({0.25, 0.75, -2, 3}), r);
    ASSERT_EQ(n, 2);
    EXPECT_TRUE(Near(r[0], 0.25, 1e-9));
    EXPECT_TRUE(Near(r[1], 0.75, 1e-9));
    // all coefficients positive: Descartes says no positive root
    EXPECT_EQ(QuarticRootsInUnitRange(sfloat4{1, 2, 3, 4, 5, 0, 0}, r), 0);
}

TEST(FastRoots, ResultsAndDoubleRootCountsAsNone)
{
    // Unlike SolveQuadratic, the fast form reports a double root as no root.
    EXPECT_FALSE(FastSolveQuadratic(1, -2, 1));
    EXPECT_EQ(FastRootResult().Count, 0);
    ASSERT_TRUE(FastSolveQuadratic(6, -5, 1));
    EXPECT_EQ(FastRootResult().Count, 2);
    EXPECT_TRUE(Near(FastRootResult().Roots[0], 2, 1e-12));
    EXPECT_TRUE(Near(FastRootResult().Roots[1], 3, 1e-12));
    ASSERT_TRUE(FastSolveQuadratic(3, 1.5, 0));
    EXPECT_EQ(FastRootResult().Count, 1);
    EXPECT_EQ(FastRootResult().Roots[0], -2.0);
    // A slope of 1e-11 counts as zero; otherwise the root would be -1e11.
    EXPECT_FALSE(FastSolveLinear(1, 1e-11));
}

TEST(BrentQuarticRootObj, ClampedRootsOfQuartic)
{
    TBrentQuarticRootObj obj(FromRoots({0.25, 0.75, -2, 3}));
    EXPECT_FALSE(obj.IsCubic());
    EXPECT_EQ(obj.NumRoots(0, 1), 2);
    EXPECT_EQ(obj.NumRoots(-10, 10), 4);
    sfloat4 r{};
    ASSERT_EQ(obj.GetClampedRoots(0, 1, r), 2);
    // Brent stops within 6e-8 |x| + tol/2 of the root; it usually lands much closer.
    EXPECT_TRUE(Near(r[0], 0.25, 6e-8 * 0.25));
    EXPECT_TRUE(Near(r[1], 0.75, 6e-8 * 0.75));
}

TEST(BrentQuarticRootObj, TinyLeadingTermWorksAsCubic)
{
    sfloat4 c = FromRoots({0.3, 0.6, 5});
    // FromRoots left this coefficient 0 for three roots, so the tiny value alone makes the
    // polynomial a quartic.
    c[4] = 1e-6;
    TBrentQuarticRootObj obj(c);
    EXPECT_TRUE(obj.IsCubic());
    sfloat4 r{};
    ASSERT_EQ(obj.GetClampedRoots(0, 1, r), 2);
    // Brent's stopping rule: within 6e-8 |x|
    EXPECT_TRUE(Near(r[0], 0.3, 6e-8 * 0.3));
    // This also shows that the x^4 term is dropped: kept, it would move the root by 1e-6 * 0.6^4 /
    // 1.32, about 9.8e-8, which is more than the 3.6e-8 allowed.
    EXPECT_TRUE(Near(r[1], 0.6, 6e-8 * 0.6));
}

TEST(BrentQuarticRootObj, NoSignChangeAndEqualEndSigns)
{
    TBrentQuarticRootObj none(FromRoots({2, 3, 4, 5}));
    sfloat4 r{};
    EXPECT_EQ(none.GetClampedRoots(0, 1, r), 0);
    // one root counted in (0, 1] but f has equal signs at the ends: the end with smaller |f|
    // (x - 1)^2 (x - 3)(x - 4): double root at 1 counts once as a distinct root
    TBrentQuarticRootObj touch(FromRoots({1, 1, 3, 4}));
    ASSERT_EQ(touch.NumRoots(0, 1), 1);
    // f(0) = 12 and f(1) = 0, so there is no sign change to bracket, and the end x = 1 is returned
    // exactly.
    ASSERT_EQ(touch.GetClampedRoots(0, 1, r), 1);
    EXPECT_EQ(r[0], 1.0);
}

TEST(BrentQuarticRootObj, SturmCountMatchesRandomRoots)
{
    // Tolerance-free property: the chain counts the distinct real roots in (a, b].
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-3, 3);
    for (int k = 0; k < 200; ++k) {
        double rs[4];
        for (double& x : rs)
            x = u(rng);
        const sfloat4 c = FromRoots({rs[0], rs[1], rs[2], rs[3]});
        TBrentQuarticRootObj obj(c);
        // Working as a cubic ignores the x^4 term, so the count need not match the four chosen
        // roots.
        if (obj.IsCubic())
            continue;
        // Counted over the same half-open interval as NumRoots, with -0.5 left out and 1.5
        // included.
        int expected = 0;
        for (double x : rs)
            expected += (x > -0.5 && x <= 1.5) ? 1 : 0;
        EXPECT_EQ(obj.NumRoots(-0.5, 1.5), expected) << rs[0] << " " << rs[1] << " " << rs[2] << " " << rs[3];
        // a quartic with two complex roots
        const sfloat4 q = FromRoots({rs[0], rs[1]});
        sfloat4 c2{};
        // The factor x^2 + 1 adds only the roots i and -i, so the expected count rests on rs[0]
        // and rs[1]. {6, -5, 1} becomes {6, -5, 7, -5, 1}.
        for (int i = 0; i <= 2; ++i) { // times (x^2 + 1)
            c2[size_t(i)] += q[size_t(i)];
            c2[size_t(i + 2)] += q[size_t(i)];
        }
        TBrentQuarticRootObj obj2(c2);
        int e2 = 0;
        for (int i = 0; i < 2; ++i)
            e2 += (rs[i] > -0.5 && rs[i] <= 1.5) ? 1 : 0;
        EXPECT_EQ(obj2.NumRoots(-0.5, 1.5), e2);
    }
}

// Coefficients some 1e57 apart in size (a spline's nearest-point equation far out) defeat
// the interpolation; every root in range is still found, each with a sign change beside it.
TEST(BrentQuarticRootObj, CoefficientsFarApartInSizeStillGiveTheirRoots)
{
    const sfloat4 c{-0.03175715010181044,    -5.6035348186698329e+28, 1.6835440309603561e+29,
                    1.6729028576057357e+57, -1.6470696739404752e+57, 0, 0};
    auto f = [&c](double x) { return (((c[4] * x + c[3]) * x + c[2]) * x + c[1]) * x + c[0]; };
    TBrentQuarticRootObj obj(c);
    sfloat4 r{};
    int n = 0;
    ASSERT_NO_THROW(n = obj.GetClampedRoots(0, 1, r));
    // f(0) is negative and f(1), about 2.6e55, is positive, so at least one root lies between.
    ASSERT_GE(n, 1);
    for (int i = 0; i < n; ++i) {
        // d is the stopping distance of the root search, with 1e-16 added so that a root at 0
        // still gets a step to either side.
        const double x = r[size_t(i)], d = 6e-8 * std::fabs(x) + 1e-16;
        EXPECT_TRUE(f(x) == 0 || (f(x - d) > 0) != (f(x + d) > 0)) << x;
    }
}

TEST(BrentRoot, FindsRootAndRefusesUnbracketed)
{
    auto f = [](double x) { return x * x - 2; };
    // The caller passes the values at both ends, f(0) = -2 and f(2) = 2, and they must differ in
    // sign; between 2 and 3 they are 2 and 7, which raises the assertion.
    EXPECT_TRUE(Near(BrentRoot(0, 2, -2, 2, 1e-14, f), std::sqrt(2.0), 1e-12));
    EXPECT_THROW(BrentRoot(2, 3, 2, 7, 1e-12, f), EAssertionFailed);
}

TEST(BrentMinimize, FindsParabolaMinimum)
{
    auto f = [](double x) { return (x - 0.3) * (x - 0.3) + 1; };
    double xmin = 0;
    // The middle point must lie lower than both ends: f is 1.09, 1.04 and 1.49 at 0, 0.5 and 1.
    // The position comes back in xmin and the value as the result.
    const double fmin = BrentMinimize(0, 0.5, 1, 1e-6, f, xmin);
    EXPECT_TRUE(Near(xmin, 0.3, 1e-5));
    // Near the minimum f grows with the square of the error, so being 1e-5 off in x costs only
    // 1e-10 here.
    EXPECT_TRUE(Near(fmin, 1, 1e-9));
}
