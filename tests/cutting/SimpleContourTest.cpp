/*
 * Checks how a cutting contour is cleaned, closed, restarted, split and joined, and how plotter
 * text turns into a list of such contours. Small hand-made polygons pin down exact points and
 * counts, while seeded random shapes are compared with plain versions of the thinning and
 * start-choice rules written out here. The edge-measuring tests share one counter on the contour
 * class that keeps its value between tests, so they compare its values before and after a call
 * instead of expecting a fixed number.
 */
#include "cutting/SimpleContour.h"
#include "support/Near.h"
#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

using corvane::test::Near;

namespace {

// Points go in through AddPt, so its dropping of a repeated point applies here too and the contour
// can hold fewer points than were listed. A tool number matters only where two contours are
// compared or a list is asked for its highest tool.
std::unique_ptr<TSimpleContour> SimpleContourPoly(std::initializer_list<TPointF> pts, int32_t tool = 2)
{
    auto c = std::make_unique<TSimpleContour>();
    for (const auto& p : pts)
        c->AddPt(p);
    c->SetToolNo(tool);
    return c;
}

std::vector<TPointF> Pts(const TSimpleContour& c) { return c.BuildPoint2DList(); }

} // namespace

TEST(SimpleContour, RepeatedPointIsDroppedAndClosureUsesSquaredDistance)
{
    // Six points are listed, but the second (0,0) repeats its predecessor and is dropped, which
    // leaves five.
    auto c = SimpleContourPoly({{0, 0}, {0, 0}, {10, 0}, {10, 10}, {0, 10}, {0.03f, 0}});
    EXPECT_EQ(c->Count(), 5);
    EXPECT_TRUE(c->IsClosed()); // 0.03 mm apart: 0.0009 < 0.001
    // The same shape with a gap of 0.04 mm: 0.0016 is above the 0.001 limit, so the contour counts
    // as open.
    auto open = SimpleContourPoly({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0.04f, 0}});
    EXPECT_FALSE(open->IsClosed());
}

TEST(SimpleContour, BoundsFollowTheCacheRules)
{
    auto c = SimpleContourPoly({{1, 2}, {3, -4}});
    TBounds2D b = c->Bounds();
    EXPECT_EQ(b.Min, TPointF(1, -4));
    EXPECT_EQ(b.Max, TPointF(3, 2));
    // The bounds were already read once, so this point must make the contour work them out again;
    // a stale cache would still report (3,2).
    c->AddPt(5, 5);
    EXPECT_EQ(c->Bounds().Max, TPointF(5, 5));
    TSimpleContour empty;
    // Without points the minimum stays at its huge starting value, so the bounds of an empty
    // contour are no real rectangle and the point count has to be checked first.
    EXPECT_EQ(empty.Bounds().Min.X, 2147483648.0f);
}

TEST(SimpleContour, StartMovesToTheMiddleOfTheLowestAxisParallelSide)
{
    auto c = SimpleContourPoly({{0, 0}, {10, 0}, {10, 20}, {0, 20}, {0, 0}});
    // With false the sides along Y compete, and the one at x = 0 beats the one at x = 10. Its
    // middle (0,10) becomes both first and last point, the old closing point goes, and four
    // corners plus two ends give six points.
    c->AutoCycelToBestHorizontalStartPos(false);
    ASSERT_EQ(c->Count(), 6);
    EXPECT_EQ(c->FirstPt(), TPointF(0, 10));
    EXPECT_EQ(c->LastPt(), TPointF(0, 10));
    EXPECT_TRUE(c->IsClosed());
    // The walking direction is kept: the side ran from (0,20) to (0,0), so (0,0) follows the new
    // start.
    EXPECT_EQ(Pts(*c)[1], TPointF(0, 0));

    auto h = SimpleContourPoly({{0, 0}, {10, 0}, {10, 20}, {0, 20}, {0, 0}});
    h->AutoCycelToBestHorizontalStartPos(true); // along X: the side at y = 0
    EXPECT_EQ(h->FirstPt(), TPointF(5, 0));
}

TEST(SimpleContour, CycleStartPointKeepsAClosedRing)
{
    auto c = SimpleContourPoly({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    // The point at index 2 becomes the start. The old closing (0,0) must not survive as a double
    // in the middle, and the new start is repeated at the end, so the count stays five.
    c->CycleStartPt(2);
    const std::vector<TPointF> want = {{10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}};
    EXPECT_EQ(Pts(*c), want);
    c->CycleStartPt(0); // nothing
    c->CycleStartPt(9); // out of range: nothing
    EXPECT_EQ(Pts(*c), want);
}

TEST(SimpleContour, RemoveDuplicatePointsThinsButKeepsTheEnds)
{
    auto c = std::make_unique<TSimpleContour>();
    for (int i = 0; i <= 50; ++i)
        c->AddPt(float(i) * 0.1f, 0);
    // The limit is a squared distance. Neighbours 0.1 apart give 0.01 and are too close, while 0.2
    // apart gives 0.04, so about every second point survives.
    c->RemoveDuplicatePts(0.025f);
    ASSERT_GE(c->Count(), 2);
    EXPECT_EQ(c->FirstPt(), TPointF(0, 0));
    // Both ends stay whatever their distance, so the gap between the first two kept points may be
    // under the limit; the loop below leaves that pair out.
    EXPECT_EQ(c->LastPt(), TPointF(5.0f, 0));
    // Kept inner neighbours are more than sqrt(0.025) ~ 0.158 mm apart (walked from the end).
    for (int i = c->Count() - 2; i >= 1; --i)
        EXPECT_GT(PtDistSqr(c->PtAt(i), c->PtAt(i + 1)), 0.025);

    // Both inner points go, and the ends stay although they are only 0.03 mm apart.
    auto tiny = SimpleContourPoly({{0, 0}, {0.01f, 0}, {0.02f, 0}, {0.03f, 0}});
    tiny->RemoveDuplicatePts(0.025f);
    EXPECT_EQ(tiny->Count(), 2);

    // Seeded walks of close and far steps against the rule written out: an inner point stays when
    // it lies further than the limit from the next point kept after it; split marks go with it.
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> step(-0.4f, 0.4f);
    for (int trial = 0; trial < 200; ++trial) {
        TSimpleContour w;
        TPointF p(0, 0);
        const int n = 1 + int(rng() % 30);
        for (int i = 0; i < n; ++i) {
            w.AddPt(p);
            // The factor runs through 0, 1 and 2, so a third of the walks move in Y only and
            // another third take X steps of up to 0.8.
            p = TPointF(p.X + step(rng) * float(trial % 3), p.Y + step(rng));
        }
        // Each point carries its index as its flag, so the comparison shows which point survived
        // and not just where it lay.
        for (int i = 0; i < w.Count(); ++i)
            w.GetPts(i)->Flag = i;
        std::vector<TSimplePt> want;
        if (w.Count() >= 2) {
            // The wanted list is built back to front: the last point first, then each inner point
            // measured against the one most recently kept, then the first point without a distance
            // test. It must be complete before the contour is thinned in place.
            want.push_back(w.List().back());
            for (int i = w.Count() - 2; i >= 1; --i)
                if (PtDistSqr(w.PtAt(i), want.back().Pt()) > 0.025)
                    want.push_back(w.List()[size_t(i)]);
            want.push_back(w.List().front());
            std::reverse(want.begin(), want.end());
        } else {
            // A walk of a single point has no inner points and must come back unchanged.
            want = w.List();
        }
        w.RemoveDuplicatePts(0.025f);
        ASSERT_EQ(w.Count(), int(want.size())) << trial;
        for (int i = 0; i < w.Count(); ++i) {
            EXPECT_EQ(w.PtAt(i), want[size_t(i)].Pt()) << trial;
            EXPECT_EQ(w.List()[size_t(i)].Flag, want[size_t(i)].Flag) << trial;
        }
    }
}

TEST(SimpleContour, CanAppendNeedsMatchingOpenContours)
{
    auto a = SimpleContourPoly({{0, 0}, {10, 0}});
    // The gap of 0.09 mm lies within the 0.1 tolerance; the 0.2 mm gap further down does not.
    auto b = SimpleContourPoly({{10.09f, 0}, {20, 0}});
    EXPECT_TRUE(a->CanAppend(b.get(), 0.1f));
    auto far = SimpleContourPoly({{10.2f, 0}, {20, 0}});
    EXPECT_FALSE(a->CanAppend(far.get(), 0.1f));
    auto otherTool = SimpleContourPoly({{10, 0}, {20, 0}}, 1);
    EXPECT_FALSE(a->CanAppend(otherTool.get(), 0.1f));
    // Starts exactly at the end of the first contour and has the same tool, so only its being
    // closed can cause the refusal.
    auto closed = SimpleContourPoly({{10, 0}, {20, 0}, {20, 10}, {10, 0}});
    EXPECT_FALSE(a->CanAppend(closed.get(), 0.1f));
    // This pair was accepted before, so a refusal now can only come from the differing dash
    // arrays.
    a->SetDashArray({3, 2});
    b->SetDashArray({3, 1});
    EXPECT_FALSE(a->CanAppend(b.get(), 0.1f));
    b->SetDashArray({3, 2});
    EXPECT_TRUE(a->CanAppend(b.get(), 0.1f));

    // The points move over: two and two make four, and the source is left empty.
    a->AppendContour(b.get(), false);
    EXPECT_EQ(a->Count(), 4);
    EXPECT_EQ(b->Count(), 0);
}

TEST(SimpleContour, FirstColinearStartPointMovesHalfAMillimetreAfterTheCorner)
{
    // The start (5,0) lies in the middle of the bottom side. The corner before it is (0,0), and
    // half a millimetre on from there is (0.5,0), where both ends must land for the ring to stay
    // closed.
    auto c = SimpleContourPoly({{5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {5, 0}});
    c->RemoveFirstColinearStartPt();
    EXPECT_TRUE(Near(c->FirstPt(), TPointF(0.5f, 0), 1e-6));
    EXPECT_TRUE(Near(c->LastPt(), TPointF(0.5f, 0), 1e-6));
}

TEST(SimpleContour, OverCutAppendsTheStartAgain)
{
    auto c = SimpleContourPoly({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    // The closed square has five points; one more, 2 mm along its first side, makes the knife pass
    // the start again.
    auto oc = c->AddOverCut(2);
    ASSERT_TRUE(oc);
    EXPECT_EQ(oc->Count(), 6);
    EXPECT_TRUE(Near(oc->LastPt(), TPointF(2, 0), 1e-6));
}

TEST(PlotterTextReader, ReadsTheEncodersOwnText)
{
    TSimpleContourList list;
    // The first number of a pair is Y and the second is X, each divided by 40: U80,40 gives X =
    // 40/40 = 1 and Y = 80/40 = 2. The late U0,0 opens a contour that gets no second point, so it
    // is not counted.
    ASSERT_TRUE(list.LoadFromPltFileNew("IN;SP1;U80,40 D160,120 D0,0 U0,0 U !PG;", 40));
    ASSERT_EQ(list.ContourCount(), 1);
    const TSimpleContour* c = list.GetContour(0);
    EXPECT_EQ(c->ToolNo(), 1);
    const std::vector<TPointF> want = {{1, 2}, {3, 4}, {0, 0}};
    EXPECT_EQ(c->BuildPoint2DList(), want);
}

TEST(PlotterTextReader, TokenRules)
{
    struct Case {
        const char* text;
        int contours;
        int points; // of the first contour
    };
    const Case cases[] = {
        {"PU0,0;PD1,2,3,4;PD40,40;", 1, 2},     // a token with a second "," is ignored
        {"U0,0 D40,0 D40", 1, 2},               // text after the last separator is ignored
        {"U0,0 D,40 D40,x D40,40;", 1, 2},      // empty or non-numeric parts make a token invalid
        {"PA0,0;PD-40,-80;", 1, 2},             // negative values
        {"U0,0\r\nD40,0\nU80,0 D80,40 ", 2, 2}, // line breaks separate, a pen-up starts a contour
        {"D40,40;D80,80;", 1, 2},               // pen-down without a contour starts one
        {"U0,0 U10,10 U20,20 D30,30 ", 1, 2},   // single-point contours are reused
        {"IN;FSIZE1,2;!PG;", 0, 0},
    };
    for (const Case& k : cases) {
        TSimpleContourList list;
        const bool ok = list.LoadFromPltFileNew(k.text, 40);
        // The return value tells whether at least one contour came out, so text with commands but
        // no drawing yields false.
        EXPECT_EQ(ok, k.contours > 0) << k.text;
        ASSERT_EQ(list.ContourCount(), k.contours) << k.text;
        if (k.contours > 0) {
            EXPECT_EQ(list.GetContour(0)->Count(), k.points) << k.text;
        }
    }
    TSimpleContourList neg;
    neg.LoadFromPltFileNew("PA0,0;PD-40,-80;", 40);
    // PD-40,-80 becomes X = -80/40 = -2 and Y = -40/40 = -1.
    EXPECT_EQ(neg.GetContour(0)->LastPt(), TPointF(-2, -1));
    TSimpleContourList none;
    EXPECT_FALSE(none.LoadFromPltFileNew(QByteArray(), 40));
}

TEST(PlotterTextReader, LinesOfAStringListEachEndWithALineBreak)
{
    // A file's last command needs no ";": the list's text ends every line with a line break.
    TSimpleContourList list;
    ASSERT_TRUE(list.LoadFromPltFile({QStringLiteral("IN;SP1;U80,40"), QStringLiteral("D160,120")}));
    ASSERT_EQ(list.ContourCount(), 1);
    const std::vector<TPointF> want = {{1, 2}, {3, 4}};
    EXPECT_EQ(list.GetContour(0)->BuildPoint2DList(), want);
    TSimpleContourList none;
    EXPECT_FALSE(none.LoadFromPltFile({}));
}

TEST(PlotterTextReader, ToolOfAReusedContourFollowsTheLastToolCommand)
{
    TSimpleContourList list;
    // U0,0 opens a contour under tool 1. As it still has a single point, U40,40 reuses it, and by
    // then tool 2 is selected, so the contour must not keep the tool it was opened with.
    ASSERT_TRUE(list.LoadFromPltFileNew("SP1;U0,0 SP2;U40,40 D80,80;", 0));
    ASSERT_EQ(list.ContourCount(), 1);
    EXPECT_EQ(list.GetContour(0)->ToolNo(), 2);
}

TEST(SimpleContourList, ListOperations)
{
    TSimpleContourList list;
    list.AddContour(SimpleContourPoly({{0, 0}, {1, 1}}, 1));
    list.AddContour(SimpleContourPoly({{5, 5}, {6, 7}}, 3));
    EXPECT_EQ(list.MaxTool(), 3);
    EXPECT_EQ(list.Bounds().Max, TPointF(6, 7));
    // The list's bounds were read just before, so the shift has to show in them as well as in the
    // points.
    list.OffsetPltData(1, 1);
    EXPECT_EQ(list.Bounds().Min, TPointF(1, 1));
    // Deleting returns the removed contour; an index out of range returns null and leaves the list
    // alone.
    auto taken = list.DeleteContour(0);
    ASSERT_TRUE(taken);
    EXPECT_EQ(list.ContourCount(), 1);
    EXPECT_EQ(list.DeleteContour(7), nullptr);
    EXPECT_EQ(list.GetContour(3), nullptr);
    auto copy = list.Clone();
    EXPECT_EQ(copy->ContourCount(), 1);
}

TEST(SimpleContourSplit, BandSplitsAtAHeight)
{
    auto c = SimpleContourPoly({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    // The height y = 5 crosses the right and left sides, so two points are inserted and marked:
    // (10,5) at index 2 and (0,5) at index 5. The search for marks begins after the index it is
    // given, hence -1 to include the first point.
    c->InsertSplitPts(5, 0.1f);
    ASSERT_EQ(c->Count(), 7);
    EXPECT_EQ(c->NextSplitPtFrom(-1), 2);
    EXPECT_EQ(c->PtAt(2), TPointF(10, 5));
    EXPECT_EQ(c->NextSplitPtFrom(2), 5);
    EXPECT_EQ(c->PtAt(5), TPointF(0, 5));
    EXPECT_FLOAT_EQ(c->MeasureSplitHeight(2, 5), 5);
    // Both end indexes count: the minimum Y of 5 comes from point 2 and the minimum X of 0 from
    // point 4.
    EXPECT_EQ(c->MeasureSplitBounds(2, 4).Min, TPointF(0, 5));
    // Neighbouring pieces share the split point. The first and last piece are not joined across
    // the start of the ring, so two marks give three pieces.
    auto pieces = c->BuildSplitContourList();
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[1]->FirstPt(), TPointF(10, 5));
    EXPECT_EQ(pieces[1]->LastPt(), TPointF(0, 5));

    // A split near a vertex marks the vertex instead of inserting a point.
    auto v = SimpleContourPoly({{0, 0}, {10, 4.98f}, {20, 10}});
    // The vertex at 4.98 is 0.02 from the split height, within the tolerance of 0.1, so no point
    // is added.
    v->InsertSplitPts(5, 0.1f);
    EXPECT_EQ(v->Count(), 3);
    EXPECT_EQ(v->NextSplitPtFrom(-1), 1);
}

TEST(SimpleContourSplit, ShallowSplitsAreRemoved)
{
    auto c = SimpleContourPoly({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    c->InsertSplitPts(5, 0.1f);
    c->UnmarkShallowSplits3(20, 100); // every span is small: all merge, no mark is left
    EXPECT_EQ(c->NextSplitPtFrom(-1), -1);
    // Without marks there is no span list, yet the contour list below still holds the whole
    // contour as one piece. Its seven points show that only the marks were removed, not the
    // inserted points.
    EXPECT_FALSE(c->BuildSplitSpanList());
    auto pieces = c->BuildSplitContourList();
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0]->Count(), 7);
}

TEST(SimpleContourSplit, JiggleMovesAMarkToTheSharpestNearbyVertex)
{
    auto c = SimpleContourPoly({{0, 0}, {5, 0.5f}, {10, 1}, {10, 10}, {0, 10}});
    // Index 1 lies on the straight line from (0,0) to (10,1), while at index 2 the path turns from
    // that slope to vertical, by about 84 degrees.
    c->List()[1].Flag = 1;
    EXPECT_EQ(c->BestJigglePosition(1, 2), 2);
    c->JiggleSplitPositions(2);
    EXPECT_EQ(c->NextSplitPtFrom(-1), 2);
    auto flat = SimpleContourPoly({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}});
    flat->List()[2].Flag = 1;
    flat->List()[3].Flag = 1;
    flat->UnmarkSplitVertexes(); // equal y on both sides counts as an extreme
    EXPECT_EQ(flat->NextSplitPtFrom(-1), -1);
}

namespace {

// The start choice measuring every edge's angle (the rule the contour applies, written out plainly).
int32_t BestStartMeasuringEveryEdge(const TSimpleContour& c, bool isXHorizontal)
{
    const int32_t n = c.Count();
    if (n < 2 || !c.IsClosed())
        return -1;
    const TPointF H = isXHorizontal ? TPointF(1, 0) : TPointF(0, 1);
    auto across = [&](const TPointF& p) { return isXHorizontal ? double(p.Y) : double(p.X); };
    // The ring repeats its first point at the end, so beginning at the last point but one makes
    // index 0 stand for the closing edge. An edge is named by the index of its end point.
    TPointF prev = c.PtAt(n - 2);
    int32_t best = -1;
    double a = 2147483648.0, bestSum = 0;
    const double tenDeg = 0.17453292519943295, fiveDeg = 0.08726646259971647;
    for (int32_t i = 0; i < n; ++i) {
        const TPointF cur = c.PtAt(i);
        // A repeated point makes an edge without length, which has no direction to measure.
        if (cur == prev)
            continue;
        double g = std::fabs(AngleBetweenXY(H.X, H.Y, cur.X - prev.X, cur.Y - prev.Y));
        // An edge counts the same in both directions, so 170 degrees is folded to 10.
        if (g > M_PI / 2)
            g = std::fabs(g - M_PI);
        // The sum is twice the height of the edge's middle, so the margin of 20 below means 10 in
        // height.
        const double sum = across(prev) + across(cur);
        // With a best edge at 2 degrees and sum 40, one at 8 degrees needs a sum below 20, but one
        // at 4 degrees wins with 39. While the best is steeper than 10 degrees, an edge up to 10
        // degrees steeper still replaces it, so the result depends on the order of the scan.
        const bool take =
            best < 0 || (g < a + tenDeg && (a > tenDeg || sum < bestSum - 20)) || (g < fiveDeg && sum < bestSum);
        if (take) {
            best = i;
            a = g;
            bestSum = sum;
        }
        prev = cur;
    }
    return best;
}

} // namespace

TEST(SimpleContour, BestStartIsTheSameWithoutMeasuringEdgesThatCannotWin)
{
    std::mt19937 rng(4242);
    std::uniform_real_distribution<float> coord(-50, 50), jitter(-0.3f, 0.3f);
    for (int trial = 0; trial < 500; ++trial) {
        TSimpleContour c;
        const int n = 3 + int(rng() % 40);
        const int kind = trial % 5;
        for (int i = 0; i < n; ++i) {
            const double t = 2 * M_PI * i / n;
            if (kind == 0) // random points
                c.AddPt(coord(rng), coord(rng));
            else if (kind == 1) // a circle of some radius and start
                c.AddPt(float(30 * std::cos(t + trial)), float(30 * std::sin(t + trial)));
            else if (kind == 2) // nearly axis-parallel steps
                c.AddPt(float(i / 2 * 5) + jitter(rng), float((i + 1) / 2 * 5) + jitter(rng));
            else if (kind == 3) // a grid of few values: many ties
                c.AddPt(float(rng() % 3 * 10), float(rng() % 3 * 10));
            else { // edges turning by five and ten degrees, a hair either side: angles at the bounds
                // Odd steps use five degrees and even ones ten, shifted by -1e-7, 0 or 1e-7
                // radians, so that a slightly wrong bound in the shortcut would change the choice.
                const double step = (i % 2 ? 0.08726646259971647 : 0.17453292519943295) + (int(rng() % 3) - 1) * 1e-7;
                const TPointF p = c.Count() > 0 ? c.LastPt() : TPointF(0, 0);
                const double dir = step * double(i / 2) * (rng() % 2 ? 1 : -1);
                c.AddPt(float(p.X + 10 * std::cos(dir)), float(p.Y + 10 * std::sin(dir)));
            }
        }
        // The ring has to be closed, or both sides would return -1 and the comparison would prove
        // nothing.
        c.AddPt(c.FirstPt());
        for (const bool alongX : {false, true})
            EXPECT_EQ(c.GetBestHorizontalStartIndex(alongX), BestStartMeasuringEveryEdge(c, alongX))
                << "trial " << trial << " along X " << alongX;
    }
}

TEST(SimpleContour, BestStartMeasuresFewEdgesOnceALowFlatOneIsFound)
{
    // A 64-gon whose first edge is its lowest and flat: no later edge lies lower, so none is measured.
    TSimpleContour c;
    for (int i = 0; i <= 64; ++i) {
        // The modulo makes the last point equal the first to the bit. The first edge runs from
        // -92.8 to -87.2 degrees and so lies flat at the bottom.
        const double t = -M_PI / 2 - M_PI / 64 + 2 * M_PI * (i % 64) / 64;
        c.AddPt(float(40 * std::cos(t)), float(40 * std::sin(t)));
    }
    const uint64_t before = TSimpleContour::DirectionsMeasured();
    EXPECT_EQ(c.GetBestHorizontalStartIndex(true), 1);
    // By the rule above, the closing edge comes first and then the flat one, which makes two at
    // the most.
    EXPECT_LE(TSimpleContour::DirectionsMeasured() - before, 2u);
}

TEST(SimpleContour, EdgeDirectionIsAtan2ToTheBit)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float sub = std::numeric_limits<float>::denorm_min(), big = std::numeric_limits<float>::max();
    std::vector<float> values = {0.0f, -0.0f, sub,   -sub,   1e-30f, -1e-30f, 0.025f, -0.025f, 1,  -1,
                                 7.5f, -7.5f, 1e30f, -1e30f, big,    -big,    inf,    -inf,    nan};
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> any(-100, 100);
    for (int i = 0; i < 40; ++i)
        values.push_back(any(rng));
    for (const float x : values)
        for (const float y : values) {
            // EdgeDirection takes X first, atan2 takes Y first.
            const double want = std::atan2(double(y), double(x)), got = EdgeDirection(x, y);
            // NaN equals nothing, not even itself, so only its being NaN is compared.
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got));
            else
                EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want)) << x << "," << y;
        }
    // Axis-parallel edges are not measured.
    const uint64_t before = TSimpleContour::DirectionsMeasured();
    // Both signs of zero are tried because they matter: for X = -3 a Y of 0.0 gives pi, and -0.0
    // gives -pi.
    for (const float v : {1.0f, -3.0f, 1e-30f, -1e30f}) {
        EdgeDirection(v, 0);
        EdgeDirection(v, -0.0f);
        EdgeDirection(0, v);
        EdgeDirection(-0.0f, v);
    }
    EXPECT_EQ(TSimpleContour::DirectionsMeasured(), before);
}

// Edges surely steeper than any bound that could take them are not measured: on a circle, wherever
// it starts, only the edges turning towards the lowest flat one are measured (at most half of
// them); those climbing away from it are passed over by their slope.
TEST(SimpleContour, BestStartSkipsEdgesTooSteepToBeTaken)
{
    constexpr int kEdges = 64;
    for (const bool alongX : {true, false})
        for (const int startAt : {0, 8, 16, 24, 32, 40, 48, 56}) {
            TSimpleContour c;
            for (int i = 0; i <= kEdges; ++i) {
                // The offset of 0.01 keeps the edges off the axes, where they would not be counted
                // as measured.
                const double t = 2 * M_PI * ((i + startAt) % kEdges) / kEdges + 0.01;
                c.AddPt(float(40 * std::cos(t)), float(40 * std::sin(t)));
            }
            const uint64_t before = TSimpleContour::DirectionsMeasured();
            const int32_t best = c.GetBestHorizontalStartIndex(alongX);
            // Taken before the plain version runs, so whatever that measures cannot enter the
            // count.
            const uint64_t measured = TSimpleContour::DirectionsMeasured() - before;
            EXPECT_EQ(best, BestStartMeasuringEveryEdge(c, alongX));
            EXPECT_LE(measured, uint64_t(kEdges / 2)) << "along X " << alongX << ", start " << startAt;
        }
}
