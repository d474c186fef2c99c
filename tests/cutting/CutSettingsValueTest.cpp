// The cut settings value: the blade choices' offsets and overcuts, the blade numbers against the
// settings file's steps, every field reaching the cut maker, and the summaries' texts.
#include "cutting/CutSettings.h"
#include "cutting/KestoCutMaker.h"
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <vector>

namespace cutsettingsvalue {

QByteArray SquareJob(TKestoCutMaker& m)
{
    auto p = std::make_unique<TGPGraphicsPath>();
    p->FromSvg(QStringLiteral("M 10 10 L 30 10 L 30 30 L 10 30 Z"));
    p->FToolID = 2;
    const std::vector<const TGPGraphicsPath*> list{p.get()};
    m.SetCuttingOrder(0);
    m.SetAdvance(false);
    TCutfileGeoRef g = m.BuildSimpleCutFileGeo(&list);
    return m.BuildPltFile(g.Get());
}

std::vector<int32_t> ForcesAndSpeeds(const TKestoCutMaker& m)
{
    return {m.Force(), m.Speed(), m.Force1(), m.Speed1(), m.Force2(), m.Speed2()};
}

} // namespace cutsettingsvalue

using namespace cutsettingsvalue;

TEST(CutSettingsValue, EachBladeChoiceGivesItsOffsetAndOvercut)
{
    const struct {
        int32_t Choice;
        float Offset, OverCut; // exact single values, as the cut maker receives them
    } cases[] = {{0, 0.225f, 2}, {1, 0, 0}, {2, 1.375f, 2}, {3, 0.225f, 2}, {-1, 0.225f, 2}};
    for (const auto& c : cases) {
        TCutSettings s;
        s.SetBlade(static_cast<TBladeChoice>(c.Choice), 1.375);
        EXPECT_EQ(s.Blade, static_cast<TBladeChoice>(c.Choice)) << c.Choice;
        EXPECT_EQ(s.BladeOffsetMM, c.Offset) << c.Choice;
        EXPECT_EQ(s.OverCutMM, c.OverCut) << c.Choice;
    }
    TCutSettings none;
    EXPECT_EQ(none.Blade, TBladeChoice::Pen);
    EXPECT_EQ(none.BladeOffsetMM, 0);
    EXPECT_EQ(none.OverCutMM, 0);
}

// The settings file keeps the offset in steps ("BladeOS"); the entry shows millimetres with three
// decimals and the cut maker keeps a float. Every step survives each road back.
TEST(CutSettingsValue, BladeNumbersAndTheStoredStepsAgree)
{
    EXPECT_EQ(TCutSettings::StepsToMM(TCutSettings::KDefaultBladeOffsetSteps), 0.25);
    EXPECT_EQ(double(TCutSettings::KDefaultBladeOffsetMM), 0.25);
    EXPECT_EQ(TCutSettings::StepsToMM(TCutSettings::KMaxBladeOffsetSteps), 2.0);
    EXPECT_EQ(TCutSettings::MMToSteps(TCutSettings::KStandardBladeOffsetMM), 9);
    EXPECT_EQ(float(TCutSettings::StepsToMM(9)), TCutSettings::KStandardBladeOffsetMM);
    EXPECT_EQ(TCutSettings::KMinBladeOffsetMM, TCutSettings::StepsToMM(1));
    EXPECT_EQ(TCutSettings::KMinBladeOffsetMM, 0.025);
    // Every offset the cut maker compensates is summarised as a blade.
    EXPECT_LT(double(TCutSettings::KPenSummaryOffsetMM), TCutSettings::KMinBladeOffsetMM);
    for (int32_t n = 0; n <= TCutSettings::KMaxBladeOffsetSteps; ++n) {
        const double mm = TCutSettings::StepsToMM(n);
        EXPECT_EQ(TCutSettings::MMToSteps(mm), n);
        EXPECT_EQ(TCutSettings::MMToSteps(double(float(mm))), n);
        EXPECT_EQ(TCutSettings::MMToSteps(std::round(mm * 1000) / 1000), n);
    }
    EXPECT_EQ(TCutSettings::MMToSteps(0.0124), 0);
    EXPECT_EQ(TCutSettings::MMToSteps(0.0126), 1);
}

TEST(CutSettingsValue, ApplySetsEveryFieldOnTheCutMaker)
{
    TCutSettings s;
    s.BladeOffsetMM = 0.4f;
    s.OverCutMM = 1.5f;
    s.Force = 11;
    s.Speed = 2;
    s.Force1 = 33;
    s.Speed1 = 4;
    s.Force2 = 55;
    s.Speed2 = 6;
    TKestoCutMaker m;
    m.Apply(s);
    EXPECT_EQ(m.BladeOffsetMM(), 0.4f);
    EXPECT_EQ(m.OverCut(), 1.5f);
    EXPECT_EQ(ForcesAndSpeeds(m), std::vector<int32_t>({11, 2, 33, 4, 55, 6}));

    // A 0 leaves the maker's own force or speed; offset and overcut are always taken.
    m.Apply(TCutSettings());
    EXPECT_EQ(m.BladeOffsetMM(), 0.0f);
    EXPECT_EQ(m.OverCut(), 0.0f);
    EXPECT_EQ(ForcesAndSpeeds(m), std::vector<int32_t>({11, 2, 33, 4, 55, 6}));
    TKestoCutMaker fresh;
    const std::vector<int32_t> own = ForcesAndSpeeds(fresh);
    fresh.Apply(TCutSettings());
    EXPECT_EQ(ForcesAndSpeeds(fresh), own);
    EXPECT_EQ(TKestoCutMaker().BladeOffsetMM(), TCutSettings::KDefaultBladeOffsetMM);
    EXPECT_EQ(TKestoCutMaker().OverCut(), TCutSettings::KBladeOverCutMM);
}

// Below one step the cut maker cuts as with the pen (no compensation, no overcut); above it the
// blade is compensated.
TEST(CutSettingsValue, TheCutMakerCompensatesOnlyAboveOneStep)
{
    TCutSettings pen;
    pen.SetBlade(TBladeChoice::Pen, 0);
    TKestoCutMaker penMaker;
    penMaker.Apply(pen);
    const QByteArray penText = SquareJob(penMaker);
    ASSERT_FALSE(penText.isEmpty());

    TCutSettings below;
    below.SetBlade(TBladeChoice::CustomBlade, TCutSettings::KMinBladeOffsetMM * 0.96);
    EXPECT_EQ(below.OverCutMM, TCutSettings::KBladeOverCutMM);
    TKestoCutMaker belowMaker;
    belowMaker.Apply(below);
    EXPECT_EQ(SquareJob(belowMaker), penText);

    TCutSettings blade;
    blade.SetBlade(TBladeChoice::StandardBlade, 0);
    TKestoCutMaker bladeMaker;
    bladeMaker.Apply(blade);
    EXPECT_NE(SquareJob(bladeMaker), penText);
}

TEST(CutSettingsValue, SummaryNamesTheToolAndLeavesOutZeros)
{
    TCutSettings s;
    for (const float mm : {0.0f, 0.005f, TCutSettings::KPenSummaryOffsetMM}) {
        s.BladeOffsetMM = mm;
        EXPECT_EQ(s.SummaryToolLine(), QStringLiteral("Tool = Pen")) << mm;
    }
    for (const float mm : {0.011f, TCutSettings::KStandardBladeOffsetMM}) {
        s.BladeOffsetMM = mm;
        EXPECT_EQ(s.SummaryToolLine(), QStringLiteral("Tool = Blade")) << mm;
    }
    QString text = QStringLiteral("Tool = Pen");
    TCutSettings::AddSummaryValue(text, "Force = ", 0);
    TCutSettings::AddSummaryValue(text, "Speed = ", -1);
    EXPECT_EQ(text, QStringLiteral("Tool = Pen"));
    TCutSettings::AddSummaryValue(text, "Force = ", 80);
    EXPECT_EQ(text, QStringLiteral("Tool = Pen\r\nForce = 80"));
}
