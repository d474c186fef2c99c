/*
 * Checks how TUserUnit turns lengths into text, what each unit type sets up and which ruler steps
 * it picks, and how DecimalRound treats ties. The TUserUnit tests take a new object from the
 * fixture's Unit(), so a setting changed in one test cannot reach the next. Expected texts are
 * literal, with a point for decimals and a comma for thousands, so they hold only under a locale
 * that writes numbers this way.
 */
#include "LocaleFixture.h"
#include "foundation/units/DecimalRounding.h"
#include "foundation/units/UserUnit.h"
#include "support/Near.h"

using corvane::test::Near;

class UserUnitTest : public FixedLocaleTest {
protected:
    TUserUnit Unit(TUnitType type)
    {
        TUserUnit u;
        u.ApplyUnitType(type);
        return u;
    }
};

TEST_F(UserUnitTest, FeetAndInchesSplitIntoMajorAndMinorParts)
{
    TUserUnit u = Unit(utFtIn);
    // Values are in inches here: 30.5 is 2 * 12 + 6.5. For -30 the sign is written once, in front
    // of the feet.
    EXPECT_EQ(u.FormatDisplayText(30.5, true), "2' 6.500\"");
    EXPECT_EQ(u.FormatDisplayText(6, true), "6.000\"");
    EXPECT_EQ(u.FormatDisplayText(-30, true), "-2' 6.000\"");
    // A zero inch part is left out together with its mark, but the space after the foot mark
    // stays.
    EXPECT_EQ(u.FormatDisplayText(24, true), "2' ");
    // The false flag drops only the closing inch mark; the foot mark separates the two parts and
    // remains.
    EXPECT_EQ(u.FormatDisplayText(30.5, false), "2' 6.500");
    u.SetDisplayFractions(true);
    EXPECT_EQ(u.FormatDisplayText(30.5, true), "2' 6 1/2\"");
    // Below one foot there is no major part, and a bare fraction has no leading zero, so the minus
    // stands right before it.
    EXPECT_EQ(u.FormatDisplayText(-0.5, true), "-1/2\"");
    // The editable text never uses fractions.
    EXPECT_EQ(u.FormatEditableText(30.5, true), "2' 6.500\"");
}

TEST_F(UserUnitTest, MinorPartThatRoundsToAWholeMajorUnitIsCarried)
{
    TUserUnit u = Unit(utFtIn);
    // 35.9999 is 2 feet and 11.9999 inches, which three decimals would show as 12.000. The carry
    // gives 3 feet instead of 2' 12.000".
    EXPECT_EQ(u.FormatDisplayText(35.9999, true), "3' ");
    EXPECT_EQ(u.FormatDisplayText(11.9999, true), "1' ");
    EXPECT_EQ(u.FormatDisplayText(-35.9999, true), "-3' ");
    u.SetDisplayFractions(true);
    EXPECT_EQ(u.FormatDisplayText(35.99999, true), "3' ");
}

TEST_F(UserUnitTest, FractionsByContinuedFractions)
{
    TUserUnit u = Unit(utIn);
    EXPECT_EQ(u.FormatFraction(0.3), "3/10");
    // The nearest candidate, 1/3, is off by about 0.00033, so the text falls back to decimals.
    EXPECT_EQ(u.FormatFraction(0.333), "0.333"); // nothing within 0.0001 with a denominator up to 32
    EXPECT_EQ(u.FormatFraction(3.5), "3 1/2");
    EXPECT_EQ(u.FormatFraction(-2.5), "-2 1/2");
    EXPECT_EQ(u.FormatFraction(-0.5), "-1/2");
    // Only 0.00004 below 3, inside the tolerance, so the whole number is shown without a fraction.
    EXPECT_EQ(u.FormatFraction(2.99996), "3");
    EXPECT_EQ(u.FormatFraction(1.03125), "1 1/32");
    EXPECT_EQ(u.FormatFraction(1234.5), "1,234 1/2");
}

TEST_F(UserUnitTest, PlainDecimalsKeepOrDropTrailingZeros)
{
    TUserUnit u = Unit(utMM);
    EXPECT_EQ(u.FormatMulti(1.5, 3, false, false, true), "1.500");
    EXPECT_EQ(u.FormatMulti(1.5, 3, false, false, false), "1.5");
    EXPECT_EQ(u.FormatMulti(2, 3, false, false, false), "2");
    EXPECT_EQ(u.FormatMulti(1234.5, 3, false, true, true), "1234.500 mm"); // no thousands separators
    // Rounding to three places leaves zero, and the minus must go with it.
    EXPECT_EQ(u.FormatMulti(-0.0001, 3, false, false, true), "0.000");
    EXPECT_EQ(u.FormatMulti(1234567890.5, 3, false, false, true), "1234567900.000"); // 8 significant digits
    EXPECT_EQ(u.FormatMulti(0.1 + 0.2, 17, false, false, false), "0.3");             // rounded to 8 places first
}

TEST_F(UserUnitTest, UnitTypesFillTheirTable)
{
    struct Row {
        TUnitType type;
        double mmPerUnit;
        const char* symbol;
        int dp;
        TRulerBaseStyle style;
        bool rulerFractions;
    };
    // utFtIn shares the factor and inch mark of utIn because its values are counted in inches.
    const Row rows[] = {
        {utMM, 1, " mm", 3, rbsMetric, false},     {utCm, 10, " cm", 2, rbsMetric, false},
        {utM, 1000, " m", 3, rbsMetric, false},    {utIn, 25.4, " in", 3, rbsInches, true},
        {utFt, 304.8, " ft", 3, rbsFeet, true},    {utFtIn, 25.4, "\"", 3, rbsInches, true},
        {utYards, 914.4, " yd", 3, rbsFeet, true}, {utPixels, 1, " px", 1, rbsMetric, false},
    };
    for (const auto& r : rows) {
        TUserUnit u = Unit(r.type);
        EXPECT_EQ(u.UnitType(), r.type);
        // Despite its name the getter returns millimetres per unit, 25.4 for utIn; GetUnitScale1mm
        // is the reciprocal.
        EXPECT_DOUBLE_EQ(u.GetUnitsPerMM(), r.mmPerUnit);
        EXPECT_DOUBLE_EQ(u.GetUnitScale1mm(), 1 / r.mmPerUnit);
        EXPECT_EQ(u.UnitSymbol(), r.symbol);
        EXPECT_EQ(u.DecimalPlaces(), r.dp);
        EXPECT_EQ(u.RulerBaseStyle(), r.style);
        EXPECT_EQ(u.RulerFractions(), r.rulerFractions);
        EXPECT_FALSE(u.DisplayFractions());
        EXPECT_EQ(u.ShowMajorUnits(), r.type == utFtIn);
        EXPECT_EQ(u.MaxDenominator(), r.style == rbsMetric ? 1000 : 32);
    }
}

TEST_F(UserUnitTest, RulerStepsFollowTheirBase)
{
    struct Case {
        TUnitType type;
        double value;
        double step;
        int ticks;
        int dp;
    };
    // The step is the next round one above the value, so 1 mm gives 2 while 0.9 gives 1. Inches go
    // over to multiples of 12, and 0.2 ft gives a third of a foot, or four inches.
    const Case cases[] = {
        {utMM, 1, 2, 10, 0},    {utMM, 0.9, 1, 10, 0},      {utMM, 0.15, 0.2, 10, 1},   {utMM, 7, 10, 10, 0},
        {utMM, 30, 50, 10, 0},  {utMM, 0.012, 0.02, 10, 2}, {utIn, 11, 12, 6, 0},       {utIn, 20, 24, 6, 0},
        {utIn, 30, 36, 6, 0},   {utIn, 40, 72, 6, 0},       {utIn, 8, 12, 6, 0}, // between 6 and 11 counts as 11
        {utIn, 0.3, 0.5, 8, 1}, {utIn, 1.5, 2, 8, 0},       {utIn, 3, 6, 6, 0},         {utIn, 5, 6, 6, 0},
        {utFt, 2.5, 3, 6, 0},   {utFt, 10, 12, 6, 0},       {utFt, 0.2, 1.0 / 3, 6, 1},
    };
    for (const auto& c : cases) {
        TUserUnit u = Unit(c.type);
        double step = 0;
        int32_t ticks = 0;
        u.CalcRulerStep(c.value, step, ticks);
        // Steps come from exp and ln; 1e-9 relative covers their rounding.
        EXPECT_TRUE(Near(step, c.step, 1e-9 * c.step)) << c.value;
        EXPECT_EQ(ticks, c.ticks) << c.value;
        // RulerDP depends on the step just calculated, so it is read after CalcRulerStep.
        EXPECT_EQ(u.RulerDP(), c.dp) << c.value;
    }
    TUserUnit u = Unit(utMM);
    // Both start at 1 so that the zeros below can only come from the call.
    double step = 1;
    int32_t ticks = 1;
    u.CalcRulerStep(0, step, ticks);
    EXPECT_EQ(step, 0);
    EXPECT_EQ(ticks, 0);
}

TEST_F(UserUnitTest, DecimalRoundingIsHalfEvenWithinTheBand)
{
    EXPECT_EQ(DecimalRound(2.675, 2), 2.68); // stored below the half, still a decimal half
    // A tie goes to the even neighbour: 2.66 here, 2.68 above.
    EXPECT_EQ(DecimalRound(2.665, 2), 2.66);
    EXPECT_EQ(DecimalRound(0.5, 0), 0);
    EXPECT_EQ(DecimalRound(1.5, 0), 2);
    EXPECT_EQ(DecimalRound(-2.5, 0), -2);
    EXPECT_EQ(DecimalRound(1.2345678949, 8), 1.23456789);
    EXPECT_EQ(DecimalRound(1.26, 1), 1.3);
    // Neighbouring doubles of this size lie far more than 1e-8 apart, so the value must come back
    // unchanged.
    EXPECT_EQ(DecimalRound(1e300, 8), 1e300);
}
