/*
 * Checks a parser that turns typed text with numbers, fractions, units, operators and functions
 * into one double. Each test calls ParseString and reads Value only after it has returned true.
 * Limits, constants and custom units set on the parser stay in force for later parses. Decimal and
 * grouping marks follow the locale set through the fixture, so the same text can give different
 * values.
 */
#include "LocaleFixture.h"
#include "foundation/text/NumParser.h"
#include "support/Near.h"

using corvane::test::Near;

namespace {
// defUnits is the factor for a number typed without a unit, and expected is the value after that
// factor.
struct ParseCase {
    const char* text;
    double defUnits;
    double expected;
};

// Results are sums and products of decimal constants; 1e-9 covers their double rounding.
constexpr double Tol = 1e-9;
} // namespace

class NumParserTest : public FixedLocaleTest {
protected:
    TNumParser P;
};

TEST_F(NumParserTest, NumbersFractionsAndUnits)
{
    // Lengths come out in millimetres: 2 feet are 609.6 and 6 1/2 inches are 165.1, together
    // 774.7. Numbers side by side add up, so "5 6" is 11. A typed unit replaces the default one:
    // "1 1/2" at 25.4 gives 38.1, but "2 ft" at 25.4 stays 609.6.
    const ParseCase cases[] = {
        {"1 1/2", 25.4, 38.1},    {"3/4 in", 1, 19.05},
        {"2' 6 1/2\"", 1, 774.7}, // 2 feet 6 1/2 inches
        {"5' 6\"", 1, 1676.4},    {"10 cm + 3 mm", 1, 103},
        {"5 6", 1, 11},           {"1.5e3", 1, 1500},
        {"1e-3", 1, 0.001},       {".5", 1, 0.5},
        {"$ff", 1, 255},          {"$FF + 1", 1, 256},
        {"1 IN", 1, 25.4},        {"72 pt", 1, 25.4},
        {"2 ft", 25.4, 609.6},    {"1,234.5", 1, 1234.5}, // thousands separator of the locale is dropped
        {"10 abc", 1, 10},                                // unknown words are ignored
        {"5 + 1.2.3", 1, 5},                              // an invalid number is dropped
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(P.ParseString(c.text, c.defUnits)) << c.text;
        EXPECT_TRUE(Near(P.Value(), c.expected, Tol)) << c.text;
    }
}

TEST_F(NumParserTest, OperatorRanksBracketsAndUnaryMinus)
{
    // A power binds tighter than a leading minus, so "-2^2" is -(2^2) = -4 and "2*-3^2" is 2 * -9
    // = -18. A function takes just the next operand: "sqrt 16 + 1" is 4 + 1. A bracket left open
    // is accepted.
    const ParseCase cases[] = {
        {"2*(3+4)", 1, 14},
        {"(1+2)*(3+4)", 1, 21},
        {"((1+2)*(3+4))/7", 1, 3},
        {"(5", 1, 5},
        {"8/2*2", 1, 8},
        {"2*3/4", 1, 1.5},
        {"10-5-2", 1, 3},
        {"10-5+2", 1, 7},
        {"-5", 1, -5},
        {"2*-3", 1, -6},
        {"5 - -3", 1, 8},
        {"5--3", 1, 8},
        {"5+-3", 1, 2},
        {"2*+3", 1, 6},
        {"(-3)*2", 1, -6},
        {"2^-2", 1, 0.25},
        {"2*-3^2", 1, -18},
        {"-2^2", 1, -4},
        {"2^3^2", 1, 64}, // equal ranks are taken from the left
        {"1+2*3^2", 1, 19},
        {"sqrt 16 + 1", 1, 5},
        {"sqrt(16)", 1, 4},
        {"sin 0", 1, 0},
        {"cos 0", 1, 1},
        {"exp 0", 1, 1},
        {"ln 1", 1, 0},
        {"log 1000", 1, 3},
        {"sqr 3", 1, 9},
        {"2^0.5", 1, double(1.41421356f)}, // powers are 32-bit floats
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(P.ParseString(c.text, c.defUnits)) << c.text;
        // The tolerance is wider than Tol because a power carries only float precision.
        EXPECT_TRUE(Near(P.Value(), c.expected, 1e-6)) << c.text;
    }
}

TEST_F(NumParserTest, InvalidExpressionsFailWithoutMarkerValues)
{
    // "1.2.3" fails here although "5 + 1.2.3" gives 5, because dropping it leaves no number at
    // all. Other entries divide by zero, leave the domain of a function, or overflow, as 1e999
    // does for a double.
    for (const char* text : {"", "   ", "abc", "1.2.3", "5/0", "1/0", "5/(2-2)", "sqrt -4", "sqrt(-4)", "ln 0", "ln -1",
                             "log 0", "(-8)^0.5", "0^-1", "1 (2)", "1e999", "exp 1000", "$"}) {
        EXPECT_FALSE(P.ParseString(text, 1)) << text;
    }
}

TEST_F(NumParserTest, RangeLimitsAndScale)
{
    P.SetMaxValue(100);
    EXPECT_TRUE(P.ParseString("100", 1));
    EXPECT_FALSE(P.ParseString("101", 1));
    // 2 * 51 = 102 is above 100, although the typed 2 is not.
    EXPECT_FALSE(P.ParseString("2", 51)); // the limit applies after the default-unit scale
    P.SetMinValue(1);
    EXPECT_FALSE(P.ParseString("0.5", 1));
    EXPECT_TRUE(P.ParseString("-2", 1)); // magnitudes are compared
    // The minimum of 1 is still set, and a factor of 0 would make the result 0.
    EXPECT_FALSE(P.ParseString("1", 0));
}

TEST_F(NumParserTest, ConstantsAndCustomUnits)
{
    P.SetUserConstants({{"Pi", 3.14159}, {"half", 0.5}});
    P.SetCustomUnits({{"px", 0.5}});
    // The constant was registered as "Pi", so names match regardless of case: 2 * 3.14159 =
    // 6.28318.
    ASSERT_TRUE(P.ParseString("2*pi", 1));
    EXPECT_TRUE(Near(P.Value(), 6.28318, Tol));
    ASSERT_TRUE(P.ParseString("4 px", 1));
    EXPECT_TRUE(Near(P.Value(), 2, Tol));
    P.SetUseSizeUnits(false);
    ASSERT_TRUE(P.ParseString("4 in", 1)); // built-in units are no longer words
    EXPECT_TRUE(Near(P.Value(), 4, Tol));
    ASSERT_TRUE(P.ParseString("4 px", 1)); // custom units still are
    EXPECT_TRUE(Near(P.Value(), 2, Tol));
}

TEST_F(NumParserTest, FollowsTheUserLocale)
{
    SetUserLocale(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_TRUE(P.ParseString("1.234,5 mm", 1));
    EXPECT_TRUE(Near(P.Value(), 1234.5, Tol));
    // Without a unit the default factor applies to the whole mixed number: 1.5 * 2 = 3.
    ASSERT_TRUE(P.ParseString("1 1/2", 2));
    EXPECT_TRUE(Near(P.Value(), 3, Tol));
}

// Either mark is the decimal mark unless the locale's grouping mark stands where a group can
// (a digit before it, exactly three digits after it).
TEST_F(NumParserTest, EitherMarkIsTheDecimalMarkWhereNoGroupCanStand)
{
    // In German, "1.23" and "1.2345" do not have three digits after the mark and ".5" has no digit
    // before it, so the point is decimal; "1.234" fits a group and means 1234. French groups with
    // neither mark, so both are decimal there.
    const struct {
        QLocale::Language Language;
        QLocale::Country Country;
        ParseCase Case;
    } cases[] = {
        {QLocale::German, QLocale::Germany, {"1.23 mm", 1, 1.23}},
        {QLocale::German, QLocale::Germany, {"1,23 mm", 1, 1.23}},
        {QLocale::German, QLocale::Germany, {"1.2345", 1, 1.2345}},
        {QLocale::German, QLocale::Germany, {".5", 1, 0.5}},
        {QLocale::German, QLocale::Germany, {"12.5 + 1,5", 1, 14}},
        {QLocale::German, QLocale::Germany, {"1.234", 1, 1234}},
        {QLocale::German, QLocale::Germany, {"1.234,5 mm", 1, 1234.5}},
        {QLocale::German, QLocale::Germany, {"1.234.567", 1, 1234567}},
        {QLocale::English, QLocale::UnitedStates, {"1,23", 1, 1.23}},
        {QLocale::English, QLocale::UnitedStates, {"2,5 cm", 1, 25}},
        {QLocale::English, QLocale::UnitedStates, {"1,234", 1, 1234}},
        {QLocale::English, QLocale::UnitedStates, {"1,234.5", 1, 1234.5}},
        {QLocale::French, QLocale::France, {"1.5", 1, 1.5}},
        {QLocale::French, QLocale::France, {"1,5", 1, 1.5}},
    };
    for (const auto& c : cases) {
        // The same parser is reused for each row, so it must follow a locale that changes after it
        // was constructed.
        SetUserLocale(QLocale(c.Language, c.Country));
        ASSERT_TRUE(P.ParseString(c.Case.text, c.Case.defUnits)) << c.Case.text;
        EXPECT_TRUE(Near(P.Value(), c.Case.expected, Tol))
            << c.Case.text << " under " << QLocale().name().toStdString() << " gave " << P.Value();
    }
}

TEST(Token, LevelsRankOperators)
{
    EXPECT_EQ(TToken(ttBinary, 1).Level(), 1);
    EXPECT_EQ(TToken(ttBinary, 2).Level(), 2);
    // Operators of equal level are taken from the left, and the function ranks above these binary
    // operators.
    EXPECT_EQ(TToken(ttBinary, 3).Level(), TToken(ttBinary, 4).Level());
    EXPECT_EQ(TToken(ttBinary, 5).Level(), 5);
    EXPECT_EQ(TToken(ttFunction, 10).Level(), 6);
    EXPECT_EQ(TToken(ttDigit, 3).Level(), 0);
    EXPECT_TRUE(TToken(ttDigit, 3).Numeric());
    EXPECT_TRUE(TToken(ttE, 0).Numeric());
    EXPECT_FALSE(TToken(ttGap, 0).Numeric());
}

TEST_F(NumParserTest, UserLocaleIsQtsDefaultLocale)
{
    SetUserLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(QLocale().decimalPoint(), ",");
    SetUserLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(QLocale().decimalPoint(), ".");
}
