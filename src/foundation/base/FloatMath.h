#pragma once
// Numeric rules shared by the whole program: zero and equality of 32-bit floats by units in the
// last place, divisions that never raise, clamps, integer ceiling and floor, powers, rounding of
// job coordinates with halves going down, and small list helpers.
#include "platform/Exceptions.h"
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <vector>

using TByteArray = std::vector<uint8_t>;
using TSingleArray = std::vector<float>;

// A floating-point operation that has no valid result (the logarithm of a negative number).
class EInvalidOp : public Exception {
public:
    using Exception::Exception;
};

// Marker results of the safe divisions.
inline constexpr float SafeDivSFail = 2147483648.0f;
inline constexpr double SafeDivDFail = 2147483647.0;

// --- Comparison of 32-bit floats ------------------------------------------------------------

// Bit pattern mapped so that the integers grow with the float value and +0 and -0 are both 0.
inline int32_t UlpScale(float x)
{
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    if (bits & 0x80000000u)
        return int32_t(0x80000000u - bits);
    return int32_t(bits);
}
// UlpScale(a) - UlpScale(b), 32-bit wrapping.
int32_t UlpDiff(float a, float b);
int64_t UlpDist(float a, float b);
inline int64_t UlpFromZero(float x) { return std::abs(int64_t(UlpScale(x))); }
// At most 5 units in the last place apart.
bool SameSingleUlps(float a, float b);
// Fewer than 3 units in the last place from zero (inline: the smoothing asks it per point).
inline bool IsZeroUlps(float x) { return UlpFromZero(x) < 3; }

// --- Safe division ---------------------------------------------------------------------------

// a / b in 64 bits rounded to 32; 2147483648.0 when the division fails (division by zero, an
// invalid operand or a result that does not fit).
float SafeDivS(float a, float b);
// a / b; 2147483647.0 when the division fails.
double SafeDivD(double a, double b);
inline float SafeDivS3(float a, float b) { return SafeDivS(a, b); }

// --- Clamps, minima, maxima, swaps -------------------------------------------------------------

// lo is tested first: lo wins when lo > hi.
inline float ClampS(float v, float lo, float hi) { return lo > v ? lo : (v > hi ? hi : v); }
inline double ClampD(double v, double lo, double hi) { return lo > v ? lo : (v > hi ? hi : v); }
inline int32_t MinI(int32_t a, int32_t b) { return b < a ? b : a; }
inline float MinS(float a, float b) { return b < a ? b : a; }
inline int32_t MaxI(int32_t a, int32_t b) { return a > b ? a : b; }
inline float MaxS(float a, float b) { return a > b ? a : b; }
inline void SwapI(int32_t& a, int32_t& b)
{
    const int32_t t = a;
    a = b;
    b = t;
}
inline void SwapS(float& a, float& b)
{
    const float t = a;
    a = b;
    b = t;
}

// --- Integer results ---------------------------------------------------------------------------

// -1 when c is 0; else a * b / c rounded under the current rounding mode.
int32_t MulDivRound(int32_t a, int32_t b, int32_t c);
int32_t CeilS(float x);
int32_t FloorS(float x);
int32_t BitCount32(uint32_t v);
int32_t SingleAsInt(float x);
float IntAsSingle(int32_t i);

// --- Powers and rounding -----------------------------------------------------------------------

// 0 round to nearest (halves to even), 1 round down, 2 round up, 3 truncate.
enum TRoundingMode : int32_t { rmNearest = 0, rmDown = 1, rmUp = 2, rmTruncate = 3 };

// Raises EInvalidOp for a negative base with a fractional exponent.
float PowerS(float base, float e);
// PowerS(base, 1.5f) to the bit for every float (checked on all of them), without exp and log
// where base * sqrt(base) in double is not within 2^-36 of halfway between two floats (rounding
// to nearest, the default).
float PowerS15(float base);
// std::pow(double(v), 0.5) to the bit for every float (checked on all of them): the correctly
// rounded square root where the root is not near halfway between two doubles.
double PowHalfOfSingle(float v);
TRoundingMode GetRoundMode();
// Sets the thread's rounding mode; returns the previous one.
TRoundingMode SetRoundModeTo(TRoundingMode mode);
TRoundingMode SetRoundUp();
// Nearest integer, halves towards minus infinity; the rounding mode is unchanged afterwards.
int32_t RoundHalfDown(double x);
// The same without switching the mode: the round-up mode must already be set (assertion otherwise).
int32_t RoundHalfDownChecked(double x);
// Round under the current rounding mode; results outside 32 bits saturate.
int32_t RoundCurrent(double x);
// The same into 64 bits, saturating at -limit and limit (limit > 0); NaN gives 0. For coordinates
// from outside input on their way into an integer grid.
int64_t RoundCurrentClamped(double x, int64_t limit);

// --- Lists and input ---------------------------------------------------------------------------

// Deletes every object from the last entry to the first, then clears; null is ignored.
template <typename T>
void ClearObjectList(std::vector<T*>* list)
{
    if (!list)
        return;
    for (auto it = list->rbegin(); it != list->rend(); ++it)
        delete *it;
    list->clear();
}

// Releases every malloc'ed block from the last entry to the first; null is ignored.
inline void ClearMemList(std::vector<void*>* list)
{
    if (!list)
        return;
    while (!list->empty()) {
        std::free(list->back());
        list->pop_back();
    }
}

// Removes every entry from the last to the first without freeing anything; null is ignored.
template <typename T>
void DeleteListItems(std::vector<T>* list)
{
    if (!list)
        return;
    while (!list->empty())
        list->pop_back();
}

// True while a Shift key is held. The GUI layer supplies the key state through SetShiftStateQuery;
// without it (command-line tools, tests) Shift is never down.
bool IsShiftDown();
using TShiftStateQuery = bool (*)();
void SetShiftStateQuery(TShiftStateQuery query);
