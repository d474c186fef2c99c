/*
 * Checks the number text that program files use and the comma-separated text that a TPresetData is
 * stored as. The first test makes the default QLocale German and still expects decimal points. The
 * others pass text to Decode and read the fields, or set fields and read what ReEncode leaves in
 * PresetValue.
 */
#include "cutting/CutPresetClass.h"
#include "foundation/text/NumberFormat.h"
#include <QLocale>
#include <gtest/gtest.h>

TEST(NumberFormat, StaysInvariantAtEveryDepthUnderACommaLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FloatToStrProgram(1.5), QStringLiteral("1.5"));
    // Two pushes and one pop leave depth 1, so the separator is read while the format is still
    // pushed.
    PushInvariantFormat();
    PushInvariantFormat();
    PopInvariantFormat();
    EXPECT_EQ(ProgramDecimalSeparator(), QLatin1Char('.'));
    PopInvariantFormat();
    // The outermost pop keeps ".": files written afterwards must not get decimal commas.
    EXPECT_EQ(ProgramDecimalSeparator(), QLatin1Char('.'));
    EXPECT_EQ(InvariantFormatDepth(), 0);
    PopInvariantFormat(); // unbalanced pop stays at depth 0
    EXPECT_EQ(InvariantFormatDepth(), 0);
    // The float is widened to double and written with 15 significant digits: 6.35f is about
    // 6.3499999046326.
    EXPECT_EQ(FloatToStrProgram(6.35f), QStringLiteral("6.34999990463257"));
    EXPECT_EQ(FloatToStrProgram(7.0f), QStringLiteral("7"));
    double v = 0;
    EXPECT_FALSE(TryStrToFloatProgram(QStringLiteral("2,5"), v));
    EXPECT_TRUE(TryStrToFloatProgram(QStringLiteral("2.5"), v));
    EXPECT_EQ(v, 2.5);
    QLocale::setDefault(before);
}

TEST(CutPreset, DecodeFieldCounts)
{
    TPresetData p;
    EXPECT_FALSE(p.Decode(QString()));
    EXPECT_FALSE(p.Decode(QStringLiteral("1,2,3,4,5")));
    // Six fields are enough. The first adds up flags: 19 is 17 for force and blade plus 2 for
    // speed. The missing overcut reads as -1.
    ASSERT_TRUE(p.Decode(QStringLiteral("19,1,80,5,10,0.25")));
    EXPECT_TRUE(p.UseForce);
    EXPECT_TRUE(p.UseSpeed);
    EXPECT_FALSE(p.UseUpSpeed);
    EXPECT_TRUE(p.UseBlade);
    EXPECT_TRUE(p.CutMode);
    EXPECT_EQ(p.Force, 80);
    EXPECT_FLOAT_EQ(p.BladeComp, 0.25f);
    EXPECT_FLOAT_EQ(p.OverCutVal, -1.0f);
    EXPECT_FALSE(p.Decode(QStringLiteral("1,2,x,4,5,6")));
}

TEST(CutPreset, OptionsAndClamps)
{
    TPresetData p;
    ASSERT_TRUE(p.Decode(QStringLiteral("1,0,80,5,10,0.3,9,Std<COMMA>Blade,P1,Cut,1,17,0,0,0,0")));
    EXPECT_FLOAT_EQ(p.OverCutVal, 5.0f); // clamped to 0..5
    EXPECT_EQ(p.BladeType, QStringLiteral("Std,Blade"));
    EXPECT_FALSE(p.HasMultiCutOpt); // count 17 outside 2..16
    // The eleventh field adds up the options: 7 is 1 for multi-cut, 2 for fold lines and 4 for
    // dashed lines.
    ASSERT_TRUE(p.Decode(QStringLiteral("1,0,80,5,10,0.3,1,,,,7,3,2,1.5,4,1")));
    EXPECT_TRUE(p.HasMultiCutOpt);
    EXPECT_EQ(p.MultiCutQty, 3);
    EXPECT_TRUE(p.HasFoldLineOpt);
    EXPECT_FLOAT_EQ(p.FoldLineGap, 1.5f);
    EXPECT_TRUE(p.HasDashLineOpt);
    EXPECT_FLOAT_EQ(p.DashLength, 4.0f);
    ASSERT_TRUE(p.Decode(QStringLiteral("1,0,80,5,10,0.3,1,,,,4,0,0,0,0.05,1")));
    EXPECT_FALSE(p.HasDashLineOpt); // dash of 0.05 mm is too short
}

TEST(CutPreset, ReEncodeRoundTrips)
{
    TPresetData p;
    p.UseForce = p.UseBlade = true;
    p.Force = 120;
    p.Speed = 7;
    p.BladeComp = 0.25f;
    p.OverCutVal = 1.5f;
    p.BladeType = QStringLiteral("A,B");
    p.HasDashLineOpt = true;
    p.DashLength = 2;
    p.DashGap = 1;
    p.ReEncode();
    // Speed 7 is written although its flag is not in the 17. The comma in the blade type is
    // replaced by a marker, since a bare one would shift the fields after it.
    EXPECT_EQ(p.PresetValue, QStringLiteral("17,0,120,7,0,0.25,1.5,A<COMMA>B,,,4,0,0,0,2,1"));
    auto c = p.Clone();
    EXPECT_EQ(c->BladeType, QStringLiteral("A,B"));
    EXPECT_TRUE(c->HasDashLineOpt);
    EXPECT_EQ(p.GetCustomDesc(), QStringLiteral("Custom: (0.25, 1.5)"));
    EXPECT_EQ(TPresetData::ShortNumber(2.0f), QStringLiteral("2"));
    EXPECT_EQ(TPresetData::ShortNumber(0.0f), QStringLiteral("0"));
}
