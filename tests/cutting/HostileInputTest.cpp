// Hostile cut jobs and presets: numbers that do not fit a float, geometry far outside any cutter's
// reach, and point lists made to cost quadratic time.
#include "cutting/BladeOffseter.h"
#include "cutting/CutGeoClass.h"
#include "cutting/CutPresetClass.h"
#include "cutting/KestoCutMaker.h"
#include "foundation/text/NumberFormat.h"
#include "cutting/RawGeoPathBuilder.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {
int TotalPoints(const TSimpleContourList& L)
{
    int n = 0;
    for (int i = 0; i < L.ContourCount(); ++i)
        n += L.GetContour(i)->Count();
    return n;
}
} // namespace

TEST(CutNumbersHostile, NonFiniteAndFloatOverflowingNumbersAreRefused)
{
    double d = 7;
    for (const char* text : {"inf", "-inf", "nan", "1e400"}) {
        EXPECT_FALSE(TryStrToFloatProgram(QString::fromLatin1(text), d)) << text;
        EXPECT_EQ(d, 7) << text;
    }
    float f = 7;
    for (const char* text : {"inf", "nan", "1e39", "-3.5e38"}) {
        EXPECT_FALSE(TryStrToFloat32Program(QString::fromLatin1(text), f)) << text;
        EXPECT_EQ(f, 7) << text;
    }
    ASSERT_TRUE(TryStrToFloat32Program("3.4e38", f));
    EXPECT_EQ(f, 3.4e38f);
}

TEST(CutPresetHostile, DamagedPresetLeavesThePresetUnchanged)
{
    TPresetData p;
    ASSERT_TRUE(p.Decode("19,1,80,5,10,0.25"));
    const QString good = p.PresetValue;
    for (const char* text : {"19,1,90,6,11,1e39", "19,1,90,6,11,nan", "1,2,x,4,5,6", "1,2,3"}) {
        EXPECT_FALSE(p.Decode(QString::fromLatin1(text))) << text;
        EXPECT_EQ(p.PresetValue, good) << text;
        EXPECT_EQ(p.Force, 80) << text;
        EXPECT_FLOAT_EQ(p.BladeComp, 0.25f) << text;
    }
    // Optional fields that overflow are dropped, as any unreadable optional field is.
    ASSERT_TRUE(p.Decode("1,0,80,5,10,0.3,1e39,B,P,C,4,0,0,0,1e39,1"));
    EXPECT_FLOAT_EQ(p.OverCutVal, -1.0f);
    EXPECT_FALSE(p.HasDashLineOpt);
}

TEST(CutFileHostile, MarkSizesThatOverflowFloatRefuseTheJob)
{
    QStringList sl = {"[JobInfo]", "HasArms=-1", "MarkW=1e39",
                      "MarkH=10",  "[CutGeo]",   "<shape\tcol=$FF000000\ttn=2\td=\"M0,0 L10,0 L10,10 Z\"/>"};
    EXPECT_FALSE(TCutfileGeo::ReadFromSL(&sl));
    sl[2] = "MarkW=100";
    EXPECT_TRUE(TCutfileGeo::ReadFromSL(&sl));
}

TEST(CutFileHostile, CubicsFarOutsideAnyCuttersReachStayCheap)
{
    // A 188-byte job: eight cubics whose control point lies 1e11 mm away. Floats lose all
    // precision out there, so the flatness test never ends a subdivision; each cubic once became
    // 2^20 pieces.
    QStringList sl = {"[JobInfo]", "[CutGeo]",
                      "<shape\tcol=1\ttn=2\td=\"M0,0 C1e11,0 0,1 0,0 C1e11,0 0,1 0,0 C1e11,0 0,1 0,0 C1e11,0 0,1 0,0 "
                      "C1e11,0 0,1 0,0 C1e11,0 0,1 0,0 C1e11,0 0,1 0,0 C1e11,0 0,1 0,0\"/>"};
    TCutfileGeoRef geo = TCutfileGeo::ReadFromSL(&sl);
    ASSERT_TRUE(geo);
    auto raw = geo->BuildRawGeo(0.05f);
    ASSERT_TRUE(raw);
    // Clipped to the 100 m reach, a cubic is a few hundred metres of path: at the flatness
    // tolerance a few thousand pieces, never a million.
    EXPECT_LT(TotalPoints(*raw), 8 * 20000);
    TKestoCutMaker m;
    m.SetBladeOffsetMM(0.25f);
    // The cut text follows those pieces: a few commands per point, not one per subdivision.
    EXPECT_LT(m.BuildPltFile(geo.Get()).count(';'), 4 * 8 * 20000);
}

TEST(CutFileHostile, FlatteningGivesNoMorePiecesThanPlotterSteps)
{
    // A small cubic at a tolerance far below the plotter step: no more pieces than the 5.06 mm
    // control polygon has plotter steps (1/40 mm, rounded up to a power of two: 256), however
    // fine the tolerance (it asked for about a thousand).
    TPathData pd;
    pd.MoveTo({0, 0});
    pd.CurveTo({1, 1}, {2, -1}, {1, 0});
    const auto list = FlattenPathToContours(&pd, 1e-6f);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_LE(list[0]->Count(), 1 + 256);
    EXPECT_GE(list[0]->Count(), 16); // still follows the curve
    EXPECT_EQ(list[0]->LastPt(), TPointF(1, 0));
}

TEST(SimpleContourHostile, DuplicateRemovalIsLinear)
{
    // 400k points in pairs 0.01 mm apart: every second one goes. Erasing them one at a time
    // moved the rest of the list each time (minutes); one pass takes milliseconds.
    TSimpleContour c;
    const int n = 400000;
    for (int i = 0; i < n; ++i)
        c.AddPt(TPointF(float(i / 2) * 0.5f + float(i % 2) * 0.01f, 0));
    // A quadratic removal shows as the test's own time-out.
    c.RemoveDuplicatePts(0.025f * 0.025f);
    EXPECT_EQ(c.Count(), n / 2 + 1); // the last of each pair, plus the first point
    EXPECT_EQ(c.FirstPt(), TPointF(0, 0));
    EXPECT_EQ(c.LastPt(), TPointF(float((n - 1) / 2) * 0.5f + 0.01f, 0));
}

TEST(SimpleContourHostile, DuplicateRemovalKeepsTheSamePointsAsBefore)
{
    struct Case {
        std::vector<float> xs; // points on the x axis
        float minDist2;
        std::vector<float> kept;
    };
    const Case cases[] = {
        {{0, 0.1f, 0.2f, 5}, 1, {0, 0.2f, 5}}, // a run keeps its last point
        {{0, 2, 2.5f, 3, 4}, 1, {0, 2.5f, 4}}, // measured from the last kept point, backwards
        {{0, 0.5f, 0.6f}, 1, {0, 0.6f}},       // first and last always stay, however close
        {{1, 2}, 100, {1, 2}},
    };
    for (const Case& k : cases) {
        TSimpleContour c;
        for (float x : k.xs)
            c.AddPt(TPointF(x, 0));
        c.RemoveDuplicatePts(k.minDist2);
        std::vector<float> got;
        for (const TSimplePt& p : c.List())
            got.push_back(p.x);
        EXPECT_EQ(got, k.kept);
    }
}

TEST(BladeOffsetHostile, PivotStepsStayBoundedAndDefined)
{
    TBladeOffseter b;
    b.SetPivotChordTol(0.01f);
    b.SetBladeOffset(3e38f); // from a preset: finite, but no blade is that long
    const int32_t n = b.PivotStepCount(M_PI);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 1024);
    b.SetBladeOffset(0.25f);
    EXPECT_EQ(b.PivotStepCount(std::nan("")), 1);
    EXPECT_EQ(b.PivotStepCount(1e300), 1024);
}

TEST(SimpleContourHostile, OlderBladeArcsHaveBoundedSteps)
{
    // A right-angle corner with an arc step of 1e-30 degrees asked for 10^32 arc points.
    TSimpleContour c;
    c.AddPt(TPointF(0, 0));
    c.AddPt(TPointF(10, 0));
    c.AddPt(TPointF(10, 10));
    auto r = c.AddBladeComp(TPointF(0, 1), 0.25f, 1e-30f);
    ASSERT_TRUE(r);
    EXPECT_GT(r->Count(), 3);
    EXPECT_LE(r->Count(), 3 + 3 * 1802); // at most 1801 arc steps per vertex
    // Far-out points split into bands without overflowing the band arithmetic.
    TSimpleContour far;
    far.AddPt(TPointF(0, -3e38f));
    far.AddPt(TPointF(0, 3e38f));
    far.InsertSplitPts(0, 0.01f);
    EXPECT_GE(far.Count(), 2);
}
