/*
 * Implements the shared float rules: comparison by units in the last place, division with marker
 * results, saturating rounding, powers and control of the rounding mode. The conversions to
 * int32_t pass through ToInt32, which clamps before it casts. RoundCurrent and RoundCurrentClamped
 * follow the thread's current rounding mode, while RoundHalfDown switches to rounding up and
 * restores the old mode afterwards. The power shortcuts return a square-root result only where it
 * is provably rounded right, and otherwise take the slower road.
 */
#include "foundation/base/FloatMath.h"
#include <bit>
#include <cfenv>
#include <cmath>
#include <limits>

static const char* const kUnit = "QVSrc\\Common\\GLGraphics3\\General\\General_Utils";

// Subtracting as uint32_t wraps, where a signed subtraction could overflow, which is undefined.
int32_t UlpDiff(float a, float b) { return int32_t(uint32_t(UlpScale(a)) - uint32_t(UlpScale(b))); }

int64_t UlpDist(float a, float b) { return std::abs(int64_t(UlpDiff(a, b))); }

bool SameSingleUlps(float a, float b) { return UlpDist(a, b) <= 5; }

float SafeDivS(float a, float b)
{
    if (b == 0 || std::isnan(a) || std::isnan(b))
        return SafeDivSFail;
    const float r = float(double(a) / double(b));
    // A quotient too large for a float ends here: 1e30 / 1e-20 is infinite as a float and gives
    // the marker.
    if (!std::isfinite(r))
        return SafeDivSFail;
    return r;
}

double SafeDivD(double a, double b)
{
    if (b == 0 || std::isnan(a) || std::isnan(b))
        return SafeDivDFail;
    const double r = a / b;
    if (!std::isfinite(r))
        return SafeDivDFail;
    return r;
}

// Saturating conversion of an integral double; NaN gives the x86 "integer indefinite" value.
static int32_t ToInt32(double v)
{
    // The limits are tested before the cast because casting an out-of-range double to int32_t is
    // undefined.
    if (std::isnan(v) || v <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (v >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(v);
}

int32_t RoundCurrent(double x)
{
    volatile double v = x;
    return ToInt32(std::nearbyint(v));
}

int64_t RoundCurrentClamped(double x, int64_t limit)
{
    volatile double v = x;
    const double r = std::nearbyint(v);
    if (std::isnan(r))
        return 0;
    if (r >= double(limit))
        return limit;
    if (r <= -double(limit))
        return -limit;
    return int64_t(r);
}

int32_t MulDivRound(int32_t a, int32_t b, int32_t c)
{
    if (c == 0)
        return -1;
    // The 64-bit product cannot overflow. Under rounding to nearest, 5 * 1 / 2 = 2.5 gives 2 and 7
    // * 1 / 2 = 3.5 gives 4.
    const int64_t p = int64_t(a) * int64_t(b);
    return RoundCurrent(double(p) / double(c));
}

int32_t CeilS(float x)
{
    const double t = std::trunc(double(x));
    int32_t r = ToInt32(t);
    // 2.3 truncates to 2 and steps up to 3; -2.3 truncates to -2 and stays. Floats too large for
    // int32_t have no fraction, so a saturated result is never stepped past the limit.
    if (double(x) - t > 0)
        ++r;
    return r;
}

int32_t FloorS(float x)
{
    const double t = std::trunc(double(x));
    int32_t r = ToInt32(t);
    // Only a negative fraction steps down: -2.3 truncates to -2 and becomes -3.
    if (double(x) - t < 0)
        --r;
    return r;
}

namespace {
struct TBitTable {
    uint8_t Count[256];
    constexpr TBitTable() : Count()
    {
        // Count[i / 2] is already filled: 6 has low bit 0 plus Count[3] = 2, giving 2.
        for (int i = 0; i < 256; ++i)
            Count[i] = uint8_t((i & 1) + Count[i / 2]);
    }
};
constexpr TBitTable kBits;
} // namespace

int32_t BitCount32(uint32_t v)
{
    return kBits.Count[v & 0xFF] + kBits.Count[(v >> 8) & 0xFF] + kBits.Count[(v >> 16) & 0xFF] + kBits.Count[v >> 24];
}

int32_t SingleAsInt(float x) { return std::bit_cast<int32_t>(x); }
float IntAsSingle(int32_t i) { return std::bit_cast<float>(i); }

float PowerS(float base, float e)
{
    if (e == 0)
        return 1;
    if (base == 0 && e > 0)
        return 0;
    const double de = e;
    // Whole exponents go through pow, so negative bases work here: -2 to the power 3 is -8. The
    // range test keeps the cast to int valid.
    if (std::trunc(de) == de && std::fabs(de) <= 2147483647.0)
        return float(std::pow(double(base), int(std::trunc(de))));
    // A NaN base also raises here, not only a negative one.
    if (base < 0 || std::isnan(base))
        throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
    return float(std::exp(de * std::log(double(base))));
}

float PowerS15(float base)
{
    if (base > std::numeric_limits<float>::min() && base < std::numeric_limits<float>::max()) {
        const double d = base, r = d * std::sqrt(d);
        // Off by at most 1.5 units of the double's last place, so it rounds to the float that the
        // exact power does; the exp-log road does too, unless the exact power lies nearly halfway.
        const int64_t off = int64_t(std::bit_cast<uint64_t>(r) & 0x1FFFFFFFull) - 0x10000000;
        // off is the distance of the 29 bits that a float drops from their halfway pattern; too
        // close to it, PowerS decides. Results below the smallest normal float drop more bits, so
        // this test would not hold for them.
        if ((off > 0x10000 || off < -0x10000) && r >= double(std::numeric_limits<float>::min()))
            return float(r);
    }
    return PowerS(base, 1.5f);
}

double PowHalfOfSingle(float v)
{
    const double d = v;
    // Zero, negatives, infinities and NaN are left to pow, which differs from sqrt at -0 and minus
    // infinity.
    if (d > 0 && d <= double(std::numeric_limits<float>::max())) {
        const double s = std::sqrt(d);
        // d - s * s from the halves of s (Veltkamp): the root lies e / 2s from s; pow rounds as
        // sqrt does unless that is near half a unit of s's last place.
        const double c = s * 134217729.0, hi = c - (c - s), lo = s - hi;
        const double e = ((d - hi * hi) - 2 * hi * lo) - lo * lo;
        // Keeping only the exponent bits of s gives its power of two, and 2^-52 of that is one
        // unit in its last place.
        const double unit = std::bit_cast<double>(std::bit_cast<uint64_t>(s) & 0x7ff0000000000000ull) * 0x1p-52;
        // The root lies e / 2s away from s, so this bound means less than 0.45 units, short of the
        // halfway point.
        if (std::fabs(e) < 0.9 * s * unit)
            return s;
    }
    return std::pow(d, 0.5);
}

static int ModeToFe(TRoundingMode mode)
{
    switch (mode) {
    case rmDown: return FE_DOWNWARD;
    case rmUp: return FE_UPWARD;
    case rmTruncate: return FE_TOWARDZERO;
    default: return FE_TONEAREST;
    }
}

TRoundingMode GetRoundMode()
{
    switch (std::fegetround()) {
    case FE_DOWNWARD: return rmDown;
    case FE_UPWARD: return rmUp;
    case FE_TOWARDZERO: return rmTruncate;
    default: return rmNearest;
    }
}

TRoundingMode SetRoundModeTo(TRoundingMode mode)
{
    const TRoundingMode old = GetRoundMode();
    std::fesetround(ModeToFe(mode));
    return old;
}

TRoundingMode SetRoundUp() { return SetRoundModeTo(rmUp); }

// The volatile accesses keep the subtraction and the rounding between the mode switches (the
// compiler does not otherwise know that the rounding mode matters).
static int32_t RoundShiftedUp(double x)
{
    volatile double v = x;
    volatile double shifted = v - 0.5;
    volatile double r = std::nearbyint(shifted);
    return ToInt32(r);
}

int32_t RoundHalfDown(double x)
{
    const TRoundingMode old = SetRoundUp();
    const int32_t r = RoundShiftedUp(x);
    SetRoundModeTo(old);
    return r;
}

// Suits a run of many values: call SetRoundUp once before it and pass the mode that returned to
// SetRoundModeTo afterwards.
int32_t RoundHalfDownChecked(double x)
{
    Assert(GetRoundMode() == rmUp, kUnit, 658, QStringLiteral("RoundMode not set to rmUp"));
    return RoundShiftedUp(x);
}

static TShiftStateQuery& ShiftQuery()
{
    static TShiftStateQuery q = nullptr;
    return q;
}

void SetShiftStateQuery(TShiftStateQuery query) { ShiftQuery() = query; }

bool IsShiftDown()
{
    const TShiftStateQuery q = ShiftQuery();
    // The null test makes the answer false until a query has been set.
    return q && q();
}
