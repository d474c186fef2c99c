/*
 * Exercises TWorkSpace, which turns lengths, angles and point sizes into text and back under a
 * chosen unit, scale and locale. The round-trip tests write a length with LenToStr, read it back,
 * and compare the two with Near inside a tolerance from HalfLastDigit. Others pin exact strings,
 * scale arithmetic, rejected input and change notices. Settings made on W carry over to the later
 * steps of the same test, so the order of the Set calls matters.
 */
#include "LocaleFixture.h"
#include "foundation/units/GlobalUnits.h"
#include "platform/Exceptions.h"
#include "platform/Types.h"
#include "support/Near.h"

using corvane::test::Near;

// Half the last shown digit of a length in millimetres: the unit's decimals, 8 significant digits.
static double HalfLastDigit(const TWorkSpace& w, double mm)
{
    // GetUnitsPerMM is multiplied in as the millimetres in one unit: a factor of 1 with three
    // decimals gives 0.0005 mm.
    const double decimals = 0.5 * w.Units().GetUnitsPerMM() * std::pow(10.0, -w.Units().DecimalPlaces());
    // The larger error wins. Eight digits can be off by 5e-8 of the value, so 1e9 mm gets about 50
    // mm. The 1.0001 and 1e-9 leave room for floating-point noise, also at length 0.
    return std::max(decimals, 5e-8 * std::fabs(mm) * 1.0001) + 1e-9;
}

// GoogleTest builds a new fixture for each test, so W starts from its defaults. It is constructed
// before SetUp switches the locale, so it has to read the locale when it formats.
class WorkSpaceTest : public FixedLocaleTest {
protected:
    TWorkSpace W;
};

TEST_F(WorkSpaceTest, StartsInMillimetresAtScaleOne)
{
    EXPECT_EQ(W.UnitType(), utMM);
    EXPECT_EQ(W.WorksheetScale(), 1);
    EXPECT_EQ(W.LenToStr(12.5, udoUnits), "12.500 mm");
    EXPECT_EQ(W.LenToStr(12.5, udoUnits | udoEditable), "12.500 mm");
    EXPECT_EQ(W.LenToStr(12.5, 0), "12.500");
}

TEST_F(WorkSpaceTest, EveryUnitReadsBackItsOwnText)
{
    // Each unit's display and editable texts, typed back, give the job length again. Texts carry the
    // unit's decimals and 8 significant digits, so the tolerance is half a last digit.
    const double lengths[] = {0, 12.5, 762, 774.7, -30.48, 0.3, 1234.567, 98765.4321, 1e9, -123456789.5};
    for (TUnitType type : {utMM, utCm, utM, utIn, utFt, utFtIn, utYards, utPixels, utCustom}) {
        W.SetUnitType(type);
        for (bool fractions : {false, true}) {
            W.SetDisplayFractions(fractions);
            for (double mm : lengths) {
                // Recomputed for each length because the digit limit grows with it. The one-foot
                // tolerance below starts at 3048000 mm and so applies to the last two lengths.
                double tol = HalfLastDigit(W, mm);
                // Beyond 10000 feet, feet and inches show whole feet only.
                if (type == utFtIn && std::fabs(mm) > 10000 * 304.8)
                    tol = 304.8;
                for (TUnitDsplOpts options : {udoUnits, udoUnits | udoEditable, TUnitDsplOpts(0)}) {
                    const QString text = W.LenToStr(mm, options);
                    // An impossible start value, so a read that reports success without storing a
                    // result fails the comparison.
                    double back = 1e300;
                    ASSERT_TRUE(W.StrToJobLength(text, back)) << type << " " << text.toStdString();
                    // A fraction shows the value within the fraction tolerance of the unit.
                    const double t =
                        fractions && !(options & udoEditable) ? std::max(tol, 0.0001 * W.Units().GetUnitsPerMM()) : tol;
                    // With 25.4 mm to the inch, the fraction tolerance is 0.00254 mm. Editable
                    // text is held to the decimal tolerance even with fractions on.
                    EXPECT_TRUE(Near(back, mm, t)) << type << " " << text.toStdString();
                }
            }
        }
    }
}

TEST_F(WorkSpaceTest, EveryUnitReadsBackUnderAnotherLocale)
{
    SetUserLocale(QLocale(QLocale::German, QLocale::Germany));
    for (TUnitType type : {utMM, utCm, utM, utIn, utFt, utFtIn, utYards}) {
        W.SetUnitType(type);
        const QString text = W.LenToStr(98765.4321, udoUnits);
        double back = 0;
        ASSERT_TRUE(W.StrToJobLength(text, back)) << text.toStdString();
        EXPECT_TRUE(Near(back, 98765.4321, HalfLastDigit(W, 98765.4321))) << text.toStdString();
    }
}

// Only the separators follow the locale: digits and the minus sign are the ones the expression
// parser reads, also where the locale writes a minus sign (U+2212) or digits of its own script.
TEST_F(WorkSpaceTest, LocalesWithTheirOwnMinusOrDigitsReadBackTheSign)
{
    const QLocale locales[] = {
        QLocale(QLocale::Swedish, QLocale::Sweden), QLocale(QLocale::NorwegianBokmal, QLocale::Norway),
        QLocale(QLocale::Bengali, QLocale::Bangladesh), QLocale(QLocale::Arabic, QLocale::Egypt)};
    for (const QLocale& locale : locales) {
        SetUserLocale(locale);
        const QString dp = locale.decimalPoint();
        for (TUnitType type : {utMM, utIn, utFtIn}) {
            W.SetUnitType(type);
            for (bool fractions : {false, true}) {
                W.SetDisplayFractions(fractions);
                // In feet and inches -774.7 mm is -2' 6 1/2", so the one minus sign must cover
                // both parts. The longest is about 4050 feet, short of the range where inches are
                // dropped.
                for (double mm : {-12.7, -774.7, -1234567.8}) {
                    const QString text = W.LenToStr(mm, udoUnits);
                    EXPECT_TRUE(text.startsWith(u'-')) << text.toStdString();
                    double back = 0;
                    ASSERT_TRUE(W.StrToJobLength(text, back)) << text.toStdString();
                    EXPECT_TRUE(Near(back, mm, std::max(HalfLastDigit(W, mm), 0.0001 * W.Units().GetUnitsPerMM())))
                        << locale.name().toStdString() << " " << text.toStdString();
                }
            }
        }
        // Fractions are still on from the loop, yet a millimetre length prints as decimals.
        W.SetUnitType(utMM);
        EXPECT_EQ(W.LenToStr(-12.5, udoUnits), QStringLiteral("-12") + dp + QStringLiteral("500 mm"));
        EXPECT_EQ(W.AngleToStr(-7.5, 0), QStringLiteral("-69") + dp + QStringLiteral("7 Deg."));
        EXPECT_EQ(W.PointSizeToStr(-25.4, udoUnits), QStringLiteral("-72") + dp + QStringLiteral("0 pt"));
        EXPECT_EQ(W.LengthToHint(-25.4).section(u'\r', 0, 0), QStringLiteral("-25") + dp + QStringLiteral("40  mm"));
    }
}

TEST_F(WorkSpaceTest, FeetAndInchesTextsAndParsing)
{
    W.SetUnitType(utFtIn);
    EXPECT_EQ(W.LenToStr(762, udoUnits), "2' 6.000\"");
    W.SetDisplayFractions(true);
    EXPECT_EQ(W.LenToStr(774.7, udoUnits), "2' 6 1/2\"");
    double mm = 0;
    ASSERT_TRUE(W.StrToMM("2' 6 1/2\"", mm));
    EXPECT_TRUE(Near(mm, 774.7, 1e-9));
    ASSERT_TRUE(W.StrToMM("6", mm)); // a plain number is in inches
    EXPECT_TRUE(Near(mm, 152.4, 1e-9));
}

TEST_F(WorkSpaceTest, ReadingTextInEachKind)
{
    double v = 0;
    // A unit in the text overrides the current one, here millimetres. A bare number takes the
    // current unit, so "2" becomes 20 mm after the switch to centimetres.
    ASSERT_TRUE(W.StrToJobUnits("1 in", v));
    EXPECT_TRUE(Near(v, 25.4, 1e-12));
    W.SetUnitType(utCm);
    ASSERT_TRUE(W.StrToJobUnits("2", v));
    EXPECT_TRUE(Near(v, 20, 1e-12));
    ASSERT_TRUE(W.StrToAngle("90", v));
    EXPECT_TRUE(Near(v, 1.5707963267948966, 1e-12));
    ASSERT_TRUE(W.StrToPointSize("72", v));
    EXPECT_TRUE(Near(v, 25.4, 1e-9));
    W.SetIgnorePointSizes(true);
    ASSERT_TRUE(W.StrToPointSize("72", v)); // now a length in centimetres
    EXPECT_TRUE(Near(v, 720, 1e-9));

    // A failed read has to leave the output alone, so 42 must survive the three calls below.
    v = 42;
    EXPECT_FALSE(W.StrToJobUnits("abc", v));
    EXPECT_FALSE(W.StrToJobUnits("2e12 mm", v)); // beyond the largest length
    EXPECT_FALSE(W.StrToAngle("1/0", v));
    EXPECT_EQ(v, 42);
}

TEST_F(WorkSpaceTest, WritingPointSizesAnglesAndHints)
{
    EXPECT_EQ(W.PointSizeToStr(25.4, 0), "72.0");
    EXPECT_EQ(W.PointSizeToStr(25.4, udoUnits), "72.0 pt");
    // 7.5 radians is 429.7 degrees, less one full turn is 69.7. A whole negative turn comes out as
    // 0.0 with no minus sign.
    EXPECT_EQ(W.AngleToStr(7.5, 0), "69.7 Deg.");
    EXPECT_EQ(W.AngleToStr(-2 * M_PI, 0), "0.0 Deg.");
    EXPECT_EQ(W.LengthToHint(25.4), "25.40  mm\r1.000  in\r0.083  ft\r0.028  yd");
    EXPECT_EQ(W.SizeToStr(TPointF(10, 20), udoUnits), "10.000 mm x 20.000 mm");
    EXPECT_EQ(W.PtToStr(TPointF(1, 2), 0), "1.000, 2.000");
    SetUserLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(W.PointSizeToStr(25.4, udoUnits), "72,0 pt");
}

TEST_F(WorkSpaceTest, ScalesAndClamping)
{
    W.SetMaxJobUnit(10000000);
    W.SetWorksheetSizeMM(100000);
    // The scale is the worksheet size over the largest job length: 100000 / 10000000 = 0.01. Job
    // to final multiplies by it, final to job divides.
    EXPECT_DOUBLE_EQ(W.WorksheetScale(), 0.01);
    EXPECT_DOUBLE_EQ(W.ToFinalMM(1000), 10);
    EXPECT_DOUBLE_EQ(W.ToJobFromMM(10), 1000);
    W.SetWorksheetScale(1);
    EXPECT_EQ(W.ToFinalMM(2e12), 1e12);
    EXPECT_EQ(W.ToFinalMM(-2e12), -1e12);
    try {
        // Converting final to job lengths divides by the scale, so zero must raise, with exactly
        // this unit path and line number, and leave the earlier scale in place.
        W.SetWorksheetScale(0);
        ADD_FAILURE() << "scale 0 was accepted";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Unit(), QStringLiteral("QVSrc\\Common\\GLGraphics3\\General\\GlobalUnits"));
        EXPECT_EQ(e.Line(), 1092);
    }
    EXPECT_DOUBLE_EQ(W.WorksheetScale(), 1);
    W.SetUnitType(utIn);
    EXPECT_DOUBLE_EQ(W.ToUser(25.4), 1);
    EXPECT_DOUBLE_EQ(W.ToJobFromUser(1), 25.4);
}

TEST_F(WorkSpaceTest, CustomUnitIsOneJobUnitAtAnyScale)
{
    W.SetWorksheetScale(0.5);
    W.SetUnitType(utCustom);
    EXPECT_DOUBLE_EQ(W.ToUser(10), 10);
    double job = 0;
    ASSERT_TRUE(W.StrToJobUnits(W.LenToStr(10, udoUnits), job));
    EXPECT_TRUE(Near(job, 10, 1e-9));
    // The scale changes after the unit was chosen, so a custom unit length fixed at selection
    // would make this read miss 10.
    W.SetWorksheetScale(2);
    ASSERT_TRUE(W.StrToJobUnits("10", job));
    EXPECT_TRUE(Near(job, 10, 1e-9));
}

TEST_F(WorkSpaceTest, RulerStepsAndTextsGoThroughTheUnit)
{
    W.SetUnitType(utIn);
    double step = 0;
    int32_t ticks = 0;
    W.CalcRulerStep(20 * 25.4, step, ticks);
    EXPECT_TRUE(Near(step, 24 * 25.4, 1e-9));
    EXPECT_EQ(ticks, 6);
    // Only the label is checked after this call: half an inch reads 1/2 although this test does
    // not turn fraction display on.
    W.CalcRulerStep(0.3 * 25.4, step, ticks);
    EXPECT_EQ(W.FormatRulerText(0.5 * 25.4), "1/2");
}

TEST_F(WorkSpaceTest, UnitChangesAreAnnouncedOnce)
{
    int calls = 0;
    TWorkSpace* sender = nullptr;
    W.SetOnUnitsChange([&](TWorkSpace* s) {
        ++calls;
        sender = s;
    });
    // Setting the unit already in use is no change. Scale and fraction display do not announce
    // either; ignoring point sizes does, once for two equal calls.
    W.SetUnitType(utMM);
    EXPECT_EQ(calls, 0);
    W.SetUnitType(utIn);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sender, &W);
    W.SetWorksheetScale(2);
    W.SetDisplayFractions(true);
    EXPECT_EQ(calls, 1);
    W.SetIgnorePointSizes(true);
    W.SetIgnorePointSizes(true);
    EXPECT_EQ(calls, 2);
}

TEST(GlobalWorkSpace, StartsInFeetAndInchesAtScaleOneHundredth)
{
    // The global workspace outlives a single test, so it is reset before its defaults are read.
    // They differ from those of a local TWorkSpace.
    ResetGlobalWorkSpace();
    EXPECT_EQ(GlobalWorkSpace().UnitType(), utFtIn);
    EXPECT_DOUBLE_EQ(GlobalWorkSpace().WorksheetScale(), 0.01);
    EXPECT_EQ(GlobalWorkSpace().MaxJobUnit(), 10000000);
}
