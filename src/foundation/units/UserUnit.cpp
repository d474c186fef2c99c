/*
 * Describes a unit of measure, formats values given in that unit and picks round steps for a
 * ruler. ApplyUnitType loads a unit from a table, and the formatters then read the fields it
 * filled. Display, editable and ruler texts all pass through FormatMulti, which splits off major
 * units such as feet and hands the rest to FormatFraction or FormatValue. CalcRulerStep chooses a
 * rounding base by the size of the value and leaves in FRulerDP the number of decimals that
 * FormatRulerText uses, so it has to run first.
 */
#include "foundation/units/UserUnit.h"
#include "foundation/units/DecimalRounding.h"
#include "foundation/base/FloatMath.h"
#include "foundation/text/UserLocale.h"
#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

bool IsWhole(double x) { return std::floor(x) == x; }

} // namespace

QString FormatFixedNumber(double Value, int32_t Precision, int32_t Decimals, bool Thousands)
{
    if (!std::isfinite(Value))
        return std::isnan(Value) ? QStringLiteral("NAN") : Value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    const QLocale& locale = UserLocale();
    double rounded = Value;
    int exponent = 0;
    if (Value != 0) {
        // Rounded to Precision significant digits, independent of the C locale.
        rounded = QByteArray::number(Value, 'e', std::max(0, Precision - 1)).toDouble();
        // Taken from the rounded value: 9.99999999 at 8 digits becomes 10, whose exponent is 1 and
        // not 0. Zero skips this block because it has no logarithm.
        exponent = int(std::floor(std::log10(std::fabs(rounded))));
    }
    // Large values stay in fixed notation (zeros beyond the significant digits) so that the
    // expression parser reads them back; it knows no "E+09".
    // Digits beyond the significant ones are zeros, not the binary value's tail.
    const int decimals = Decimals < 0 ? 0 : Decimals;
    // For 1234.56789 with 8 digits and 6 decimals, the rounded value is 1234.5679 and the exponent
    // 3, so 4 decimals carry digits and two zeros are appended: 1234.567900.
    const int meaningful = std::max(0, Precision - 1 - exponent);
    const int shown = std::min(decimals, meaningful);
    QString text = FormatUserNumber(rounded, 'f', shown, Thousands, locale);
    if (decimals > shown) {
        // A number formatted with 0 decimals has no decimal point yet, so one is needed before the
        // zeros.
        if (shown == 0)
            text += locale.decimalPoint();
        text += QString(decimals - shown, u'0');
    }
    // No "-0.000": a value that shows as zero shows without a sign.
    if (text.startsWith(u'-') &&
        std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'1' && c <= u'9'; }))
        text.remove(0, 1);
    return text;
}

void TUserUnit::SetScales(double mmPerUnit)
{
    FUnitsPerMM = mmPerUnit;
    FUnitScale1mm = 1 / mmPerUnit;
}

// Called directly, this gives millimetres with 1 decimal. ApplyUnitType runs it first and then
// overwrites what it set, except FMaxDenominator, which thus stays 1000 for the metric rows.
void TUserUnit::SetMetricDefaults()
{
    SetScales(1);
    FMajorValue = 0;
    FMaxDenominator = 1000;
    FUnitType = utMM;
    FUnitDesc = QStringLiteral("millimeters");
    FUnitSymbol = QStringLiteral(" mm");
    FMajorSymbol.clear();
    FDP = 1;
    FShowMajorUnits = !FMajorSymbol.isEmpty();
    FDisplayRulerUnits = false;
    FDisplayFractions = false;
    SetRulerBaseStyle(rbsMetric);
}

// As with the metric defaults, only FMaxDenominator outlasts ApplyUnitType, so fractions of the
// inch, foot and yard units go no finer than 1/32.
void TUserUnit::SetInchDefaults()
{
    SetScales(25.4);
    FMajorValue = 12;
    FMaxDenominator = 32;
    FUnitType = utIn;
    FUnitDesc = QStringLiteral("inches");
    FUnitSymbol = QStringLiteral(" in");
    FMajorSymbol.clear();
    FDP = 3;
    FShowMajorUnits = !FMajorSymbol.isEmpty();
    FDisplayRulerUnits = false;
    FDisplayFractions = false;
    SetRulerBaseStyle(rbsInches);
}

// Settings made by hand, such as decimals, symbols or fraction display, are lost here. FPrecision,
// FFractionTol, FKeepFractionTrailingZeroes and FRulerDP are not touched and carry over from the
// unit before.
void TUserUnit::ApplyUnitType(TUnitType aType, double CustomUnitsPerMM)
{
    struct Row {
        bool inch;
        double mmPerUnit;
        TRulerBaseStyle style;
        const char* desc;
        const char* symbol;
        const char* majorSymbol;
        int32_t dp;
        bool rulerFractions;
        int32_t majorValue;
        bool showMajor;
    };
    // Indexed by TUnitType, so the rows must stay in the order of that enum.
    static const Row rows[] = {
        {false, 1, rbsMetric, "millimeters", " mm", "", 3, false, 0, false},
        {false, 10, rbsMetric, "centimeters", " cm", "", 2, false, 0, false},
        {false, 1000, rbsMetric, "meters", " m", "", 3, false, 0, false},
        {true, 25.4, rbsInches, "inches", " in", "", 3, true, 0, false},
        {true, 304.8, rbsFeet, "feet", " ft", "", 3, true, 0, false},
        {true, 25.4, rbsInches, "inches", "\"", "' ", 3, true, 12, true},
        {true, 914.4, rbsFeet, "yards", " yd", "", 3, true, 0, false},
        {false, 1, rbsMetric, "pixels", " px", "", 1, false, 0, false},
        {false, 1, rbsMetric, "pixels", " px", "", 6, false, 0, false},
    };
    // A value outside the enum falls back to row 0, millimetres.
    const int index = int(aType) >= 0 && int(aType) <= int(utCustom) ? int(aType) : 0;
    const Row& row = rows[index];
    if (row.inch)
        SetInchDefaults();
    else
        SetMetricDefaults();
    // The caller's length counts only for utCustom and only when positive; otherwise the row's own
    // value applies, which is 1 for utCustom.
    SetScales(aType == utCustom && CustomUnitsPerMM > 0 ? CustomUnitsPerMM : row.mmPerUnit);
    FUnitType = TUnitType(index);
    SetRulerBaseStyle(row.style);
    FUnitDesc = QString::fromLatin1(row.desc);
    FUnitSymbol = QString::fromLatin1(row.symbol);
    FMajorSymbol = QString::fromLatin1(row.majorSymbol);
    FDP = row.dp;
    // Must come after SetRulerBaseStyle, which sets this flag too: rbsFeet clears it, and the rows
    // for feet and yards turn it on again.
    FRulerFractions = row.rulerFractions;
    FDisplayRulerUnits = false;
    FMajorValue = row.majorValue;
    FShowMajorUnits = row.showMajor;
    FDisplayFractions = false;
}

// Sets up to three value ranges, each with a rounding base and a tick count. A maximum of -1 marks
// an unused range, since CalcRulerStep compares magnitudes, which are never negative.
void TUserUnit::SetRulerBaseStyle(TRulerBaseStyle Value)
{
    FRulerBaseStyle = Value;
    FRulerRange1Min = FRulerRange1Max = FRulerRange2Min = FRulerRange2Max = FRulerRange3Min = FRulerRange3Max = -1;
    FRulerBase1 = FRulerBase2 = FRulerBase3 = rbNone;
    FRulerTicks1 = FRulerTicks2 = FRulerTicks3 = 0;
    switch (Value) {
    case rbsMetric:
        FRulerRange1Max = 2147483647;
        FRulerBase1 = rbBase10;
        FRulerTicks1 = 10;
        FRulerFractions = false;
        break;
    case rbsInches:
        FRulerRange1Max = 2;
        FRulerBase1 = rbBase2;
        FRulerTicks1 = 8;
        FRulerRange2Min = 2;
        FRulerRange2Max = 6;
        FRulerBase2 = rbBase3;
        FRulerTicks2 = 6;
        // Range 2 ends at 6 and this one starts at 11. A value in between, such as 7, lands here
        // and is raised to 11, which gives a step of 12 inches.
        FRulerRange3Min = 11;
        FRulerRange3Max = 2147483647;
        FRulerBase3 = rbBase12;
        FRulerTicks3 = 6;
        FRulerFractions = true;
        break;
    case rbsFeet:
        FRulerRange1Max = 2147483647;
        FRulerBase1 = rbBase6;
        FRulerTicks1 = 6;
        FRulerFractions = false;
        break;
    default: break;
    }
}

// Rounds v up to a step that suits the base, working on logarithms: the whole part picks the power
// and the fraction picks one of a few multiples of it.
double TUserUnit::NiceStep(double v, TRulerBase base) const
{
    if (base == rbNone)
        return 0;
    // The 1000 is added before rounding and taken off after it, so that the rounded number is
    // positive for v below 1 too, where the logarithm is negative.
    if (base == rbBase2)
        return std::pow(2.0, CeilS(float(std::log2(v) + 1000)) - 1000);
    if (v <= 0)
        return 0;
    // d: the floor of the logarithm, f: its fraction; a step is exp((d + threshold) * ln base).
    auto split = [v](double logBase, double& d, double& f) {
        const double l = std::log(v) / logBase;
        // trunc cuts towards zero, so the shift by 1000 makes it a floor for negative logarithms:
        // for 0.3 in base 10, l is -0.523, d is -1 and f is 0.477.
        d = std::trunc(l + 1000) - 1000;
        f = l - d;
    };
    double d = 0, f = 0;
    switch (base) {
    case rbBase10: {
        const double lb = std::log(10.0);
        split(lb, d, f);
        const double t2 = std::log10(2.0), t5 = std::log10(5.0);
        // Steps are 2, 5 or 10 times a power of ten: 30 gives 50 and 0.3 gives 0.5. An exact power
        // has fraction 0 and moves on to its double, so 10 gives 20.
        const double t = f <= t2 ? t2 : f <= t5 ? t5 : 1;
        return std::exp((d + t) * lb);
    }
    case rbBase3: {
        const double lb = std::log(3.0);
        split(lb, d, f);
        const double t2 = std::log(2.0) / lb;
        // Steps are 2 or 3 times a power of three: 2.5 gives 3, and 4 gives 6.
        return std::exp((d + (f <= t2 ? t2 : 1)) * lb);
    }
    case rbBase6: {
        const double lb = std::log(6.0);
        split(lb, d, f);
        const double t2 = std::log(2.0) / lb, t3 = std::log(3.0) / lb;
        // Steps are 2, 3 or 6 times a power of six: 4 gives 6, 8 gives 12 and 15 gives 18.
        const double t = f <= t2 ? t2 : f <= t3 ? t3 : 1;
        return std::exp((d + t) * lb);
    }
    case rbBase12: {
        // Logarithm to base 3: steps of 4, 8, 12, 24, 36, 72, 108 ...
        const double lb = std::log(3.0);
        split(lb, d, f);
        const double t43 = std::log(4.0 / 3.0) / lb, t83 = std::log(8.0 / 3.0) / lb;
        // The multiples of the power of three are 4/3, 8/3 and 4. For 20 the power is 9 and the
        // ratio 2.22, so the step is 9 * 8/3 = 24; for 25 the ratio is 2.78 and the step 36.
        const double t = f <= t43 ? t43 : f <= t83 ? t83 : std::log(4.0) / lb;
        return std::exp((d + t) * lb);
    }
    default: return 0;
    }
}

// Works on the magnitude of UnitValue. Zero and non-finite input leave step, ticks and FRulerDP at
// 0, so callers must be ready for a step of 0.
void TUserUnit::CalcRulerStep(double UnitValue, double& StepSize, int32_t& TickCount)
{
    FRulerDP = 0;
    StepSize = 0;
    TickCount = 0;
    double v = std::fabs(UnitValue);
    if (v == 0 || !std::isfinite(v))
        return;
    double rangeMin;
    TRulerBase base;
    int32_t ticks;
    // The ranges are tried in rising order and the last takes whatever is left. In a style that
    // does not use range 3, a value too large for the others gets base rbNone, hence step 0 and no
    // ticks.
    if (v <= FRulerRange1Max) {
        rangeMin = FRulerRange1Min;
        base = FRulerBase1;
        ticks = FRulerTicks1;
    } else if (v <= FRulerRange2Max) {
        rangeMin = FRulerRange2Min;
        base = FRulerBase2;
        ticks = FRulerTicks2;
    } else {
        rangeMin = FRulerRange3Min;
        base = FRulerBase3;
        ticks = FRulerTicks3;
    }
    if (v < rangeMin)
        v = rangeMin;
    StepSize = NiceStep(v, base);
    TickCount = ticks;
    // Only steps below 1 need decimals on the ruler labels; larger ones keep the 0 set at the top.
    if (StepSize > 0 && std::log10(StepSize) < 0)
        FRulerDP = CeilS(float(-std::log10(StepSize)));
}

QString TUserUnit::FormatValue(double UnitValue, int32_t Decimals) const
{
    return FormatFixedNumber(UnitValue, FPrecision, Decimals, false);
}

// Writes the value as a whole part and a fraction. Values within FFractionTol of a whole number
// are shown as that number.
QString TUserUnit::FormatFraction(double UnitValue) const
{
    auto whole = [](double v) { return FormatFixedNumber(v, 10, 0, true); };
    if (std::fabs(UnitValue - std::nearbyint(UnitValue)) < FFractionTol)
        return whole(UnitValue);
    const double I = std::trunc(UnitValue);
    const double F = UnitValue - I;
    const double absF = std::fabs(F);
    bool found = false;
    double numerator = 0, denominator = 1;
    if (!IsWhole(F) && absF >= 1e-19 && absF <= 1e19) {
        double e = absF, previous = 0;
        denominator = 1;
        for (;;) {
            // Continued fraction: each round inverts the remainder and builds the next denominator
            // from the last two. For 0.4, e is 2.5 and the denominator 2, where 1/2 is too far
            // off; then e is 2 and the denominator 2 * 2 + 1 = 5, and 2/5 fits.
            e = 1 / (e - std::floor(e));
            const double next = denominator * std::floor(e) + previous;
            previous = denominator;
            denominator = next;
            numerator = std::floor(absF * denominator + 0.5);
            if (!(denominator <= FMaxDenominator))
                break;
            if (std::fabs(absF - numerator / denominator) < FFractionTol || IsWhole(e)) {
                found = true;
                break;
            }
        }
    }
    // No fraction within FMaxDenominator was close enough, so decimals are shown: with a limit of
    // 32, 0.03 leads at once to denominator 33 and is written as 0.030 at 3 decimals.
    if (!found)
        return FormatFixedNumber(UnitValue, 8, FDP, true);
    if (denominator == 1)
        return whole(UnitValue);
    if (F < 0)
        numerator = -numerator;
    // The sign is written once: by the whole part if there is one (-2.5 is -2 1/2), otherwise in
    // front of the fraction (-0.5 is -1/2).
    const QString fraction = whole(std::fabs(numerator)) + u'/' + whole(denominator);
    if (I != 0)
        return whole(I) + u' ' + fraction;
    return (numerator < 0 ? QStringLiteral("-") : QString()) + fraction;
}

QString TUserUnit::FormatMulti(double UnitValue, int32_t Decimals, bool Fractions, bool ShowUnits,
                               bool aKeepFractionTrailiningZeroes) const
{
    const double x = DecimalRound(UnitValue, FPrecision);
    const QString unitSymbol = ShowUnits ? FUnitSymbol : QString();
    if (FShowMajorUnits && FMajorValue != 0) {
        const int64_t M = FMajorValue;
        int64_t major = 0;
        // Keeps the product within int64_t. In effect this is x / M without its fraction: 30
        // inches give 360 / 144, so 2 feet.
        if (std::fabs(x) * double(M) < 9.0e18)
            major = int64_t(std::trunc(double(int64_t(std::trunc(double(M) * x))) / double(M * M)));
        double minor = 0;
        // Beyond 10000 major units the minor part stays 0 and only whole major units are shown.
        if (std::fabs(x) <= 10000.0 * double(M))
            minor = x >= 0 ? x - double(M * major) : -(std::fabs(x) - std::fabs(double(M * major)));
        // A minor part that shows as a whole major unit (11.99996" as "12.000") is carried over.
        const double shown =
            Fractions ? (std::fabs(std::fabs(minor) - double(M)) < FFractionTol ? double(M) : std::fabs(minor))
                      : DecimalRound(std::fabs(minor), Decimals);
        // The carry goes away from zero: 23.99996 at 3 decimals starts as 1 foot and 11.99996, and
        // ends as 2 feet and no inches.
        if (shown >= double(M)) {
            major += x < 0 ? -1 : 1;
            minor = 0;
        }
        if (major != 0) {
            QString text = FormatValue(double(major), 0) + FMajorSymbol;
            // The major part carries the sign, so the minor part is written without one: -30 gives
            // -2' 6.000". ShowUnits affects only the minor symbol; the major symbol stays, as the
            // two numbers would run together without it.
            if (std::fabs(minor) > FFractionTol)
                text += (Fractions ? FormatFraction(std::fabs(minor)) : FormatValue(std::fabs(minor), Decimals)) +
                        unitSymbol;
            return text;
        }
        if (Fractions)
            return FormatFraction(minor) + unitSymbol;
        return FormatValue(x, Decimals) + unitSymbol;
    }
    if (Fractions)
        return FormatFraction(x) + unitSymbol;
    QString text = FormatValue(x, Decimals);
    if (!aKeepFractionTrailiningZeroes && Decimals > 0) {
        const QString dp = UserLocale().decimalPoint();
        // Without a decimal point the zeros belong to the whole number and must stay: 2.500
        // becomes 2.5, but 200 stays 200.
        if (text.contains(dp)) {
            while (text.endsWith(u'0'))
                text.chop(1);
            if (text.endsWith(dp))
                text.chop(dp.size());
        }
    }
    return text + unitSymbol;
}

QString TUserUnit::FormatDisplayText(double UnitValue, bool ShowUnits) const
{
    return FormatMulti(UnitValue, FDP, FDisplayFractions, ShowUnits, FKeepFractionTrailingZeroes);
}

QString TUserUnit::FormatEditableText(double UnitValue, bool ShowUnits) const
{
    return FormatMulti(UnitValue, FDP, false, ShowUnits, true);
}

// Uses FRulerDP from the last CalcRulerStep and the ruler's own fraction and unit flags, not those
// of the display text.
QString TUserUnit::FormatRulerText(double UnitValue) const
{
    return FormatMulti(UnitValue, FRulerDP, FRulerFractions, FDisplayRulerUnits, true);
}
