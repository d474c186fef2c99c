/*
 * Pins the results of the scalar helpers in FloatMath.h: comparisons by units in the last place,
 * division that returns a marker, clamps, rounding, powers and list clearing. Many checks compare
 * with literals, while the power sweeps compare raw bits with a reference, PowerS or std::pow. The
 * rounding mode, the shift query and the destructor counter outlive a single call, so tests that
 * touch them put them back or reset them first.
 */
#include "foundation/base/FloatMath.h"
#include <gtest/gtest.h>
#include <bit>
#include <cfenv>
#include <cmath>
#include <limits>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

// Moves x up by n representable floats, so a test can state a distance in units instead of
// decimals: from 1.0f, n = 5 gives the float five units above.
float StepsAbove(float x, int n)
{
    for (int i = 0; i < n; ++i)
        x = std::nextafter(x, std::numeric_limits<float>::infinity());
    return x;
}

// Restores round-to-nearest even when a test fails half-way.
struct RoundModeGuard {
    // Read when the guard is constructed, so declare the guard before the first mode change;
    // otherwise it would save the changed mode.
    TRoundingMode Saved = GetRoundMode();
    ~RoundModeGuard() { SetRoundModeTo(Saved); }
};

} // namespace

TEST(UlpComparison, ZeroMeansBelowThreeUnits)
{
    EXPECT_TRUE(IsZeroUlps(0.0f));
    EXPECT_TRUE(IsZeroUlps(-0.0f));
    EXPECT_TRUE(IsZeroUlps(1.4e-45f));
    EXPECT_TRUE(IsZeroUlps(-std::bit_cast<float>(2)));
    EXPECT_FALSE(IsZeroUlps(std::bit_cast<float>(3)));
    EXPECT_FALSE(IsZeroUlps(1e-40f));
    EXPECT_FALSE(IsZeroUlps(-1e-40f));
}

TEST(UlpComparison, EqualWithinFiveUnits)
{
    EXPECT_TRUE(SameSingleUlps(1.0f, StepsAbove(1.0f, 5)));
    EXPECT_FALSE(SameSingleUlps(1.0f, StepsAbove(1.0f, 6)));
    EXPECT_TRUE(SameSingleUlps(0.0f, -0.0f));
    // The scale is continuous across zero: +2 units and -3 units are 5 apart.
    EXPECT_EQ(UlpDist(std::bit_cast<float>(2), -std::bit_cast<float>(3)), 5);
    // The difference is signed, first minus second: -1.0f sits at -0x3F800000 and 1.0f at
    // +0x3F800000 on the scale, which gives -2130706432 and still fits in 32 bits.
    EXPECT_EQ(UlpDiff(-1.0f, 1.0f), -2 * 0x3F800000);
    EXPECT_FALSE(SameSingleUlps(-1.0f, 1.0f));
    // Far apart values whose scales overflow 32 bits are still not equal.
    EXPECT_FALSE(SameSingleUlps(std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()));
}

TEST(SafeDivision, FailuresGiveMarkers)
{
    // The single marker is 2^31 because a float cannot hold 2147483647; the double version further
    // down returns that integer exactly.
    EXPECT_EQ(SafeDivS(1, 0), 2147483648.0f);
    EXPECT_EQ(SafeDivS(0, 0), 2147483648.0f);
    EXPECT_EQ(SafeDivS(3e38f, 1e-38f), 2147483648.0f); // overflows 32 bits
    EXPECT_EQ(SafeDivD(1, 0), 2147483647.0);
    EXPECT_EQ(SafeDivD(std::nan(""), 2), 2147483647.0);
    EXPECT_EQ(SafeDivS(1, 3), float(1.0 / 3.0));
    EXPECT_EQ(SafeDivD(1, 4), 0.25);
}

TEST(NumericClamps, LowBoundIsTestedFirst)
{
    // The bounds are crossed on purpose: 5 is below the low bound 10, so 10 is returned before the
    // high bound 1 is looked at.
    EXPECT_EQ(ClampS(5, 10, 1), 10);
    EXPECT_EQ(ClampS(5, 0, 1), 1);
    EXPECT_EQ(ClampS(0.5f, 0, 1), 0.5f);
    EXPECT_EQ(ClampD(-1, 0, 1), 0);
    EXPECT_EQ(MinI(3, -2), -2);
    EXPECT_EQ(MaxS(1.5f, 2.5f), 2.5f);
    int32_t a = 1, b = 2;
    SwapI(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    float x = 1, y = 2;
    SwapS(x, y);
    EXPECT_EQ(x, 2);
}

TEST(NumericIntegerResults, CeilFloorMulDiv)
{
    struct Case {
        float X;
        int32_t Ceil, Floor;
    };
    const Case cases[] = {{2.0f, 2, 2}, {-2.5f, -2, -3}, {2.5f, 3, 2}, {-0.1f, 0, -1}, {0.1f, 1, 0}, {0, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(CeilS(c.X), c.Ceil) << c.X;
        EXPECT_EQ(FloorS(c.X), c.Floor) << c.X;
    }
    EXPECT_EQ(MulDivRound(7, 3, 0), -1);
    EXPECT_EQ(MulDivRound(5, 1, 2), 2); // half to even
    EXPECT_EQ(MulDivRound(7, 1, 2), 4);
    EXPECT_EQ(MulDivRound(100000, 100000, 1000), 10000000); // 64-bit product
    EXPECT_EQ(BitCount32(0), 0);
    EXPECT_EQ(BitCount32(0xFFFFFFFFu), 32);
    EXPECT_EQ(BitCount32(0x80010301u), 5);
    EXPECT_EQ(SingleAsInt(1.0f), 0x3F800000);
    EXPECT_EQ(IntAsSingle(0x40000000), 2.0f);
}

TEST(NumericPowers, SpecialCasesAndIntegerExponents)
{
    EXPECT_EQ(PowerS(0, 2), 0);
    EXPECT_EQ(PowerS(2, 0), 1);
    EXPECT_EQ(PowerS(0, 0), 1);
    EXPECT_EQ(PowerS(-2, 3), -8);
    EXPECT_EQ(PowerS(2, -2), 0.25f);
    EXPECT_EQ(PowerS(2, 0.5f), float(std::sqrt(2.0)));
    EXPECT_THROW(PowerS(-2, 0.5f), EInvalidOp);
}

// The power 1.5 without exp and log: the same bits as PowerS on a sweep over every exponent and on
// the bases whose power lies at or near halfway between two floats (where base * sqrt(base) alone
// rounds the other way).
TEST(PowerS15, SameBitsAsPowerS)
{
    auto same = [](float b) {
        const float want = PowerS(b, 1.5f), got = PowerS15(b);
        EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want)) << std::hexfloat << b;
    };
    // Each exponent covers 8388608 bit patterns, so a step of 4099 takes about 2046 samples from
    // it, and the odd step keeps the low mantissa bits changing. The sweep steps over infinity
    // itself, which the list below adds.
    for (uint32_t bits = 0; bits <= 0x7f800000u; bits += 4099)
        same(std::bit_cast<float>(bits));
    const uint32_t hard[] = {0x0d800000, 0x0f100000, 0x16e07b88, 0x187fffff, 0x18800001, 0x1a056d65, 0x26c592fa,
                             0x408b3c80, 0x409a3880, 0x41810080, 0x477fffff, 0x4b7fffff, 0x507dff01, 0x5d800001,
                             0x00000001, 0x007fffff, 0x00800000, 0x7f7fffff, 0x7f800000};
    for (uint32_t bits : hard)
        same(std::bit_cast<float>(bits));
    EXPECT_THROW(PowerS15(-2), EInvalidOp);
}

// The square root of a float as pow(x, 0.5) gives it: a sweep over every exponent and the floats
// whose root sqrt alone rounds the other way.
TEST(PowHalfOfSingle, SameBitsAsPow)
{
    auto same = [](float v) {
        const double want = std::pow(double(v), 0.5), got = PowHalfOfSingle(v);
        EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want)) << std::hexfloat << v;
    };
    for (uint32_t bits = 0; bits <= 0x7f800000u; bits += 4099)
        same(std::bit_cast<float>(bits));
    // Includes an input where pow and sqrt differ by definition: for -0.0 pow gives +0 while sqrt
    // gives -0. The last three lie outside the sweep, and NaN results can be checked because the
    // comparison is on bits.
    const uint32_t hard[] = {0x0000106f, 0x000016d2, 0x00005835, 0x40000ef1, 0x40002af0, 0x4000411a,
                             0x40006d4c, 0x00000001, 0x7f7fffff, 0x7f800000, 0x80000000, 0xbf800000, 0x7fc00000};
    for (uint32_t bits : hard)
        same(std::bit_cast<float>(bits));
}

TEST(RoundHalfDown, HalvesGoDownAndModeIsKept)
{
    RoundModeGuard guard;
    const struct {
        double X;
        int32_t R;
    } cases[] = {{0.5, 0},
                 {-0.5, -1},
                 {2.5, 2},
                 {2.6, 3},
                 {-2.5, -3},
                 {1.49, 1},
                 {1.5, 1},
                 {-1.51, -2},
                 {0, 0},
                 {1e-20, 0},
                 {4503599627370497.0, 2147483647} /* saturates */,
                 {-3.0, -3}};
    // The result must not depend on the mode the caller has set, and the call must leave that mode
    // as it found it, so the whole table runs under each of the four.
    for (TRoundingMode mode : {rmNearest, rmDown, rmUp, rmTruncate}) {
        SetRoundModeTo(mode);
        for (const auto& c : cases)
            EXPECT_EQ(RoundHalfDown(c.X), c.R) << c.X << " mode " << mode;
        EXPECT_EQ(GetRoundMode(), mode);
    }
    SetRoundModeTo(rmNearest);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
#if defined(__SSE__)
    // The SSE control register (what double arithmetic uses on x86-64) is back to nearest too.
    EXPECT_EQ(_MM_GET_ROUNDING_MODE(), unsigned(_MM_ROUND_NEAREST));
    // Repeating this under rmDown shows that the caller's mode comes back, not merely nearest.
    SetRoundModeTo(rmDown);
    RoundHalfDown(1.5);
    EXPECT_EQ(_MM_GET_ROUNDING_MODE(), unsigned(_MM_ROUND_DOWN));
    SetRoundModeTo(rmNearest);
#endif
    // Nearest-even rounding still works afterwards (SSE and x87 state both restored).
    volatile double h = 2.5;
    // h is volatile so that the compiler cannot work out the result at build time, and the
    // rounding really happens under the current mode.
    EXPECT_EQ(std::nearbyint(h), 2.0);
}

TEST(RoundHalfDown, CheckedNeedsRoundUpMode)
{
    RoundModeGuard guard;
    SetRoundModeTo(rmNearest);
    try {
        RoundHalfDownChecked(1.5);
        FAIL() << "expected an assertion failure";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Line(), 658);
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("RoundMode not set to rmUp")));
    }
    const TRoundingMode old = SetRoundUp();
    EXPECT_EQ(old, rmNearest);
    EXPECT_EQ(RoundHalfDownChecked(0.5), 0);
    EXPECT_EQ(RoundHalfDownChecked(2.6), 3);
    EXPECT_EQ(RoundHalfDownChecked(-0.5), -1);
    EXPECT_EQ(SetRoundModeTo(old), rmUp);
}

TEST(NumericListHelpers, ClearAndDelete)
{
    // Static because a local class cannot use the automatic variables of its enclosing function.
    static int destroyed;
    destroyed = 0; // (the test may run again in one process)
    struct Item {
        ~Item() { ++destroyed; }
    };
    std::vector<Item*> items{new Item, new Item, new Item};
    ClearObjectList(&items);
    EXPECT_EQ(destroyed, 3);
    EXPECT_TRUE(items.empty());
    ClearObjectList<Item>(nullptr);

    std::vector<void*> blocks{std::malloc(8), std::malloc(16)};
    ClearMemList(&blocks);
    EXPECT_TRUE(blocks.empty());
    ClearMemList(nullptr);

    // Both entries point at the same static int, which was never allocated, so this helper must
    // empty the list without freeing what it points to.
    std::vector<int*> borrowed{&destroyed, &destroyed};
    DeleteListItems(&borrowed);
    EXPECT_TRUE(borrowed.empty());
}

TEST(ShiftState, QueryIsInjected)
{
    EXPECT_FALSE(IsShiftDown());
    SetShiftStateQuery([] { return true; });
    EXPECT_TRUE(IsShiftDown());
    // The query is kept between calls, so it is removed here; the first check in this test relies
    // on none being installed.
    SetShiftStateQuery(nullptr);
    EXPECT_FALSE(IsShiftDown());
}
