/*
 * Checks the text form of cut jobs, from single shape and tool colour lines up to a whole job
 * file, and the geometry kept in a job. Most tests build contours from SVG strings, put them in a
 * job, then write and read them back or compare bounds and tool numbers. Readers are also given
 * malformed text, which must yield a null result, not a half-filled object. Tool colours are
 * derived from the contours, so the tests rebuild them after adding contours and before looking at
 * them.
 */
#include "cutting/CutGeoClass.h"
#include "foundation/text/NumberFormat.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The colour carries its alpha in the top byte, and the returned contour owns the path moved into
// it.
std::unique_ptr<TCutGeoContour> Contour(const char* svg, uint32_t col, int32_t tool)
{
    auto c = TCutGeoContour::create();
    auto p = std::make_unique<TGPGraphicsPath>();
    p->FromSvg(QString::fromLatin1(svg));
    c->SetPath(std::move(p));
    c->SetColor(col);
    c->SetToolMode(tool);
    return c;
}

} // namespace

TEST(CutGeoContour, ShapeLineRoundTripAndRejects)
{
    auto c = Contour("M1,2 L3,4 L5,2 L1,2 Z", 0xFF102030u, 2);
    const QString line = c->WriteToString();
    EXPECT_TRUE(line.startsWith(QStringLiteral("<shape\tcol=$FF102030\ttn=2\td=\"M")));
    EXPECT_TRUE(line.endsWith(QStringLiteral("\"/>")));
    auto back = TCutGeoContour::ReadFromString(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Color(), 0xFF102030u);
    EXPECT_EQ(back->ToolMode(), 2);
    // The cast compares the paths as plain TPathData, the type the contour read back is compared
    // by.
    EXPECT_EQ(*back->Path(), static_cast<const TPathData&>(*c->Path()));
    EXPECT_TRUE(back->IsClosed());

    // Three refusals: a path whose closing quote is missing, a colour that is no number, and
    // fields parted by spaces where tabs are required.
    EXPECT_FALSE(TCutGeoContour::ReadFromString(QStringLiteral("<shape\tcol=$FF000000\ttn=2\td=\"M1,2 L3,4/>")));
    EXPECT_FALSE(TCutGeoContour::ReadFromString(QStringLiteral("<shape\tcol=red\ttn=2\td=\"M1,2 L3,4\"/>")));
    EXPECT_FALSE(TCutGeoContour::ReadFromString(QStringLiteral("<shape col=1 tn=2 d=\"M1,2 L3,4\"/>")));
    // A bad tool number is milder than a bad colour: the shape still loads, with tool -1. The
    // colour here is plain decimal, without the $ of the written form.
    auto noTool = TCutGeoContour::ReadFromString(QStringLiteral("<shape\tcol=5\ttn=x\td=\"M1,2 L3,4\"/>"));
    ASSERT_TRUE(noTool);
    EXPECT_EQ(noTool->ToolMode(), -1);
    EXPECT_EQ(TCutGeoContour().WriteToString(), QString());
}

TEST(ContourToolColor, NameWithATabSurvives)
{
    TContourToolColor tc;
    // The name holds a tab and a line break, which must neither split the one-line record nor be
    // lost on reading. The comma in the preset name is a similar trap, since preset values are
    // comma-separated.
    tc.SetColorName(QStringLiteral("Red\tline\r\n"));
    tc.SetColorID(4);
    tc.SetDisplCol32(0xFFFF0000u);
    tc.SetPresetValue(QStringLiteral("My, preset"), QStringLiteral("1,0,80,5,10,0.3"));
    ASSERT_TRUE(tc.PresetData());
    const QString s = tc.WriteToString();
    EXPECT_FALSE(s.contains(QLatin1Char('\n')));
    auto back = TContourToolColor::LoadFromString(s);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ColorName(), tc.ColorName());
    EXPECT_EQ(back->ColorID(), 4);
    EXPECT_EQ(back->DisplCol32(), 0xFFFF0000u);
    ASSERT_TRUE(back->PresetData());
    EXPECT_EQ(back->PresetData()->PresetName, QStringLiteral("My, preset"));
    // Force is the third of the preset's values, 80 in "1,0,80,5,10,0.3".
    EXPECT_EQ(back->PresetData()->Force, 80);
    EXPECT_FALSE(TContourToolColor::LoadFromString(QStringLiteral("<TOOLSTART>\tx\t1\t$FF")));
    // Too few values drop the preset set earlier instead of leaving it in place.
    tc.SetPresetValue(QStringLiteral("bad"), QStringLiteral("1,2"));
    EXPECT_FALSE(tc.PresetData());
}

TEST(CutfileGeo, ColourNamesAndToolColours)
{
    EXPECT_EQ(TCutfileGeo::GetColorName(0xFF102030u), QStringLiteral("(16,32,48)"));
    TCutfileGeoRef g = TCutfileGeo::create();
    g->AddContour(Contour("M0,0 L1,1", 0xFF00FF00u, 9));
    g->AddContour(Contour("M0,0 L2,2", 0xFF0000FFu, 9));
    g->AddContour(Contour("M0,0 L3,3", 0xFF00FF00u, 9));
    g->RebuildToolColors();
    // Three contours in two colours give two tools, and the 9s are overwritten by list positions.
    // Blue comes first although green was added first, so the green contour gets tool 1 and the
    // blue one tool 0.
    ASSERT_EQ(g->ToolColorList().size(), 2u);
    EXPECT_EQ(g->ToolColorList()[0]->DisplCol32(), 0xFF0000FFu);
    EXPECT_EQ(g->GetContours(0)->ToolMode(), 1);
    EXPECT_EQ(g->GetContours(1)->ToolMode(), 0);
    EXPECT_EQ(g->GetContours(7), nullptr);
}

TEST(CutfileGeo, TextRoundTripThroughAFile)
{
    TCutfileGeoRef g = TCutfileGeo::create();
    g->AddContour(Contour("M0,0 L10.5,0 L10.5,20 Z", 0xFF000000u, 2));
    g->AddMarkGeoContour(Contour("M-5,-5 L-1,-5", 0xFF000000u, 2));
    g->SetHasArms(true);
    g->SetMarkBounds(MakeBoundsXY(0, 0, 150, 200.5f));
    g->SetQRCode(QStringLiteral("JOB-7"));
    g->RebuildToolColors();
    QStringList sl;
    g->WriteToSL(&sl);
    EXPECT_EQ(sl.first(), QStringLiteral("[JobInfo]"));
    // True is written as -1, not 1.
    EXPECT_TRUE(sl.contains(QStringLiteral("HasArms=-1")));
    EXPECT_TRUE(sl.contains(QStringLiteral("MarkH=200.5")));
    EXPECT_TRUE(sl.contains(QStringLiteral("CBRX=10.5")));
    EXPECT_EQ(sl.last(), QStringLiteral("[EndCutFile]"));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("job.cut"));
    ASSERT_TRUE(g->SaveToFile(file));
    TCutfileGeoRef back = TCutfileGeo::LoadFromFile(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Filename(), file);
    EXPECT_EQ(back->ContourCount(), 1);
    EXPECT_EQ(back->MarkGeoCount(), 1);
    EXPECT_TRUE(back->HasArms());
    EXPECT_FLOAT_EQ(back->MarkHeight(), 200.5f);
    EXPECT_EQ(back->QRCode(), QStringLiteral("JOB-7"));
    EXPECT_EQ(back->ToolColorList().size(), 1u);
    EXPECT_EQ(back->Bounds().Max, TPointF(10.5f, 20));

    EXPECT_FALSE(TCutfileGeo::LoadFromFile(dir.filePath(QStringLiteral("missing.cut"))));
    // A valid shape line is not enough: without a [JobInfo] section the list is refused.
    QStringList noJob = {QStringLiteral("[CutGeo]"), g->GetContours(0)->WriteToString()};
    EXPECT_FALSE(TCutfileGeo::ReadFromSL(&noJob));
    // Here the arms are switched on but the mark width is no number.
    QStringList badMarks = {QStringLiteral("[JobInfo]"), QStringLiteral("HasArms=-1"), QStringLiteral("MarkW=x"),
                            QStringLiteral("[CutGeo]"), g->GetContours(0)->WriteToString()};
    EXPECT_FALSE(TCutfileGeo::ReadFromSL(&badMarks));
}

TEST(CutfileGeo, RotateQuarterTurnAndResetOrigin)
{
    TCutfileGeoRef g = TCutfileGeo::create();
    g->AddContour(Contour("M10,20 L30,25", 0xFF000000u, 2));
    g->Rotate90();
    const TBounds2D b = g->Bounds();
    EXPECT_EQ(b.Min, TPointF(0, 0));
    // The second point goes (30, 25) -> (-25, 30), so the turned minimum is (-25, 10). Subtracting
    // it brings (-20, 30), the turned maximum, to (5, 20).
    EXPECT_EQ(b.Max, TPointF(5, 20));
    const TPathData& p = *g->GetContours(0)->Path();
    EXPECT_EQ(p.Points(0).Point, TPointF(5, 0)); // (10, 20) -> (-20, 10), moved by (25, 10)
}

TEST(CutfileGeo, FullBoundsIncludeTheMarkFrame)
{
    TCutfileGeoRef g = TCutfileGeo::create();
    g->AddContour(Contour("M10,10 L20,20", 0xFF000000u, 2));
    // Until the marks are set, the full bounds are those of the contour alone.
    EXPECT_EQ(g->FullBounds().Min, TPointF(10, 10));
    g->SetHasArms(true);
    g->SetMarkBounds(MakeBoundsXY(0, 0, 100, 50));
    EXPECT_EQ(g->FullBounds().Min, TPointF(0, 0));
    EXPECT_EQ(g->FullBounds().Max, TPointF(100, 50));
    auto raw = g->BuildRawGeo(0.001f);
    ASSERT_TRUE(raw);
    // The mark frame widens the bounds but adds no contour to the raw geometry.
    EXPECT_EQ(raw->ContourCount(), 1);
}
