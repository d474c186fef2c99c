// Path data of "d" attributes: parsing, smooth and quadratic pieces, arcs and malformed text.
#include "SvgTestUtil.h"
#include "support/Near.h"
#include "platform/Exceptions.h"
#include "text/SvgPath.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using corvane::test::Near;
using svgtest::DumpPath;

namespace {
// Turns path text into entries and compares them with what the text should draw. Most cases are
// rows of a table that go through Write: the text is parsed into a model, the model builds the
// path entries, and their dump is compared as a string. Arcs are checked by point instead, within
// a tolerance, since their coordinates come from trigonometry. The last tests skip the dump or the
// parser to look at the parsed segments and the point-list writers directly.
std::string Write(const char* d)
{
    TSvgPath p;
    p.Parse(d);
    auto pd = p.BuildPathData();
    return DumpPath(pd.get());
}

struct PathCase {
    // Only labels a failing row; the comparison never uses it.
    const char* name;
    const char* d;
    // Compared character for character, so spacing counts; an empty string means that not even a
    // move was written.
    const char* expected;
};

// Expected texts carry 6 significant digits: single-precision results agree to that.
const PathCase kCases[] = {
    {"move and line", "M 10 10 L 20 10", "M10 10 L20 10"},
    {"line within 0.001 of the current point is dropped", "M 10 10 L 10 10.0005", "M10 10"},
    {"close, then a relative line starts a figure at the first point", "M 0 0 L 10 0 10 10 z l 5 5",
     "M0 0 L10 0 L10 10 Z M0 0 L5 5"},
    {"relative move pairs after the first are lines", "m 10 10 20 20", "M10 10 L30 30"},
    {"quadratic raised to a cubic", "M 0 0 Q 10 10 20 0", "M0 0 C6.66667 6.66667 13.3333 6.66667 20 0"},
    {"smooth quadratics reflect the previous control point", "M 0 0 Q 10 10 20 0 T 40 0 T 60 0",
     "M0 0 C6.66667 6.66667 13.3333 6.66667 20 0 C26.6667 -6.66667 33.3333 -6.66667 40 0 C46.6667 6.66667 53.3333 "
     "6.66667 60 0"},
    {"one smooth quadratic with two end points", "M 0 0 Q 10 10 20 0 T 40 0 60 0",
     "M0 0 C6.66667 6.66667 13.3333 6.66667 20 0 C26.6667 -6.66667 33.3333 -6.66667 40 0 C46.6667 6.66667 53.3333 "
     "6.66667 60 0"},
    {"smooth cubic reflects the cubic's second control point", "M 0 0 C 0 10 10 10 10 0 S 20 -10 20 0",
     "M0 0 C0 10 10 10 10 0 C10 -10 20 -10 20 0"},
    {"smooth cubic without a cubic before starts at the current point", "M 0 0 S 10 10 20 0", "M0 0 C0 0 10 10 20 0"},
    {"dropped arc still moves the current point", "M 0 0 A 0 10 0 0 1 20 0 L 30 0", "M20 0 L30 0"},
    {"further sets after a dropped arc end the parse", "M 0 0 A 0 10 0 0 1 20 0 5 5 0 0 1 30 0 L 40 0", ""},
    {"text starting with a number writes nothing", "10 10 L 20 20", ""},
    {"unknown letter ends the parse, keeping what came before", "M 0 0 L 10 0 X 5 5", "M0 0 L10 0"},
    {"numbers without separators", "M0,0L10-5", "M0 0 L10 -5"},
    {"a second point starts at a second decimal point", "M0 0L1.5.5", "M0 0 L1.5 0.5"},
    {"horizontal and vertical, absolute and relative", "M 0 0 H 10 V 10 h -5 v -5", "M0 0 L10 0 L10 10 L5 10 L5 5"},
    {"a plus sign is no number", "M 0 0 L +5 5", ""},
    {"a move followed by a move leaves no trace", "M 0 0 L 10 0 M 20 20 M 30 30 L 40 40", "M0 0 L10 0 M30 30 L40 40"},
    {"exponents", "M 1e1 0 L 2E1 1e-1", "M10 0 L20 0.1"},
    {"arc too short to survive angle snapping writes no piece", "M 0 0 A 10 10 0 0 1 0.01 0", "M0 0"},
    {"arc whose radii overflow is dropped", "M 0 0 A 1e400 1e400 0 0 1 20 0 L 30 0", "M20 0 L30 0"},
};

// GoogleTest finds this through the namespace of PathCase, so both must stay in the same one;
// otherwise a failing row is printed as raw bytes.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class SvgPathTable : public ::testing::TestWithParam<PathCase> {};
} // namespace

TEST_P(SvgPathTable, WritesTheExpectedEntries)
{
    EXPECT_EQ(Write(GetParam().d), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Cases, SvgPathTable, ::testing::ValuesIn(kCases));

TEST(SvgPathArc, HalfCircleIsFourCubicsThroughTheTop)
{
    // The second text packs its flags: "0120" reads as large-arc 0, sweep 1 and x 20. Its relative
    // end equals the absolute one because the arc starts at the origin.
    for (const char* d : {"M 0 0 A 10 10 0 0 1 20 0", "M0 0a10 10 0 0120 0"}) {
        TSvgPath p;
        p.Parse(d);
        auto pd = p.BuildPathData();
        // One move plus four cubics of three points each is 13 entries. This must be fatal,
        // because the lines below index up to 12.
        ASSERT_EQ(pd->Count(), 1 + 4 * 3) << d;
        // End of the second piece is the top of the circle (y down: the arc bulges to -y with sweep 1).
        // 1e-4: the points are double results rounded to single.
        EXPECT_TRUE(Near(pd->Points(6).Point, TPointF(10, -10), 1e-4)) << d;
        EXPECT_TRUE(Near(pd->Points(12).Point, TPointF(20, 0), 1e-4)) << d;
        // Every on-curve point lies on the circle of radius 10 about (10, 0).
        for (int i = 3; i <= 12; i += 3) {
            const TPointF q = pd->Points(i).Point;
            EXPECT_TRUE(Near(std::hypot(q.X - 10.0, double(q.Y)), 10, 1e-4));
        }
    }
}

TEST(SvgPathArc, SweepFlagChoosesTheSide)
{
    TSvgPath p;
    p.Parse("M 0 0 A 10 10 0 0 0 20 0");
    auto pd = p.BuildPathData();
    ASSERT_EQ(pd->Count(), 13);
    EXPECT_TRUE(Near(pd->Points(6).Point, TPointF(10, 10), 1e-4));
}

TEST(SvgPathArc, RadiiTooSmallAreScaledUpToReachTheEndPoint)
{
    TSvgPath p;
    p.Parse("M 0 0 A 1 1 0 0 1 20 0");
    auto pd = p.BuildPathData();
    ASSERT_EQ(pd->Count(), 13);
    // The ends are 20 apart, so radius 1 is scaled by 10, half that distance, which gives the same
    // half circle as radius 10.
    EXPECT_TRUE(Near(pd->Points(6).Point, TPointF(10, -10), 1e-4));
}

TEST(SvgPathArc, RotatedEllipseEndsAtTheEndPoint)
{
    TSvgPath p;
    p.Parse("M 0 0 A 20 10 30 1 1 15 5");
    auto pd = p.BuildPathData();
    // More than four entries means more than one cubic after the move.
    ASSERT_GT(pd->Count(), 4);
    EXPECT_TRUE(Near(pd->LastPoint(), TPointF(15, 5), 1e-3));
}

TEST(SvgPathArc, ArcToCubicPtsSplitsIntoQuarterPieces)
{
    const double pi = 3.14159265358979323846;
    // Seven points are the start followed by three for each of the two cubics.
    EXPECT_EQ(ArcToCubicPts({0, 0, 2, 2}, 0, pi / 2).size(), 7u); // 90 degrees: 2 pieces of 45
    // A span of exactly one turn therefore yields no points, not a full circle.
    EXPECT_EQ(ArcToCubicPts({0, 0, 2, 2}, -pi, pi).size(), 0u);   // equal after normalising
    EXPECT_TRUE(ArcToCubicPts({0, 0, 0, 2}, 0, 1).empty());       // empty rectangle
    const double big = std::numeric_limits<double>::max(), nan = std::nan("");
    EXPECT_TRUE(ArcToCubicPts({-big, 0, 2 * big, 2}, 0, 1).empty()); // a side that overflowed
    EXPECT_TRUE(ArcToCubicPts({0, 0, 2, 2}, nan, 1).empty());        // no angle
}

TEST(SvgPathModel, SegmentsHoldAbsolutePointsAndIndexErrorsRaise)
{
    TSvgPath p;
    p.Parse("m 1 1 c 1 0 2 0 3 0 1 0 2 0 3 0 z");
    ASSERT_EQ(p.Count(), 1);
    TSvgSubPath* sp = p.GetPath(0);
    // Both curve sets share one segment and the closing z is the other; the move adds none.
    ASSERT_EQ(sp->Count(), 2);
    EXPECT_TRUE(sp->isClosed);
    const TSvgPathSeg* c = sp->GetSeg(0);
    EXPECT_EQ(c->SegType(), TSvgPathSegType::stCBezier);
    ASSERT_EQ(c->CtrlPts().size(), 6u);
    // The first set ends at x 1 + 3 = 4, so the second ends at 4 + 3 = 7.
    EXPECT_EQ(c->CtrlPts()[5].X, 7); // the second set is relative to the first set's end (4, 1)
    // This is the control point before the end, 4 + 2 = 6, not the end point itself.
    EXPECT_EQ(c->GetLastCtrlPt().X, 6);
    EXPECT_THROW(p.GetPath(1), Exception);
    EXPECT_THROW(sp->GetSeg(2), Exception);
}

TEST(SvgPathWriters, DegenerateListsBecomeLinesOrNothing)
{
    TPathData pd;
    pd.MoveTo({0, 0});
    // The first point of each list repeats the current point. Two points cannot form a cubic, so a
    // line to the last is written.
    AddCBezierPts(&pd, {{0, 0}, {5, 5}});
    EXPECT_EQ(DumpPath(&pd), "M0 0 L5 5");
    // Both controls sit on the ends, so the curve collapses to a line.
    AddCBezierPts(&pd, {{5, 5}, {5, 5}, {9, 9}, {9, 9}});
    EXPECT_EQ(DumpPath(&pd), "M0 0 L5 5 L9 9");
    // A quadratic with all points equal still writes a line of zero length.
    AddQBezierPts(&pd, {{9, 9}, {9, 9}, {9, 9}});
    EXPECT_EQ(DumpPath(&pd), "M0 0 L5 5 L9 9 L9 9");
    AddCSplinePts(&pd, {{9, 9}, {1, 1}, {2, 2}});
    // Three points add nothing here: the count stays at one move and three lines.
    EXPECT_EQ(pd.Count(), 4);
    AddCBezierPts(nullptr, {{0, 0}});
    EXPECT_FALSE(IsSamePathPoint(nullptr, {0, 0}));
}
