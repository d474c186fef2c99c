// The row-by-row fragment builder: closed pixel-edge loops, their colours, corners and nesting.
#include "TraceFixtures.h"
#include "platform/Exceptions.h"
#include <functional>
#include <gtest/gtest.h>
#include <random>

using tracefix::TraceRows;

TEST(FragmentBuilder, SinglePixelIsOneClosedLoopOfFivePoints)
{
    auto fl = TraceRows({"...", ".1.", "..."});
    ASSERT_EQ(fl->GetFinalCount(), 1);
    const TFragment* f = fl->GetFinalFrag(0);
    EXPECT_EQ(f->Count(), 5);
    EXPECT_TRUE(f->IsClosed());
    EXPECT_TRUE(f->FFragStatus & fsClosed);
    EXPECT_EQ(f->GetLength(), 4);
    EXPECT_EQ(std::abs(f->GetSignedArea()), 1);
    EXPECT_EQ(fl->GetFinalFrag(1), nullptr);
    EXPECT_EQ(fl->GetFinalFrag(-1), nullptr);
}

TEST(FragmentBuilder, AllBackgroundGivesNoFragments)
{
    auto fl = TraceRows({".....", ".....", "....."});
    EXPECT_EQ(fl->GetFinalCount(), 0);
    EXPECT_EQ(fl->GetCurrCount(), 0);
}

TEST(FragmentBuilder, RectangleLoopHasFourCornersAndPerimeterLength)
{
    struct Case {
        int w, h;
    };
    for (const Case c : {Case{1, 3}, Case{4, 1}, Case{5, 7}, Case{30, 2}}) {
        std::vector<std::string> rows(size_t(c.h + 2), std::string(size_t(c.w + 2), '.'));
        for (int y = 1; y <= c.h; ++y)
            for (int x = 1; x <= c.w; ++x)
                rows[size_t(y)][size_t(x)] = '1';
        auto fl = TraceRows(rows);
        ASSERT_EQ(fl->GetFinalCount(), 1) << c.w << "x" << c.h;
        const TFragment* f = fl->GetFinalFrag(0);
        EXPECT_EQ(f->Count(), 5);
        EXPECT_EQ(f->GetLength(), 2 * (c.w + c.h));
        EXPECT_EQ(std::abs(f->GetSignedArea()), c.w * c.h);
        const TRect b = f->GetBounds();
        EXPECT_EQ(b.Left, 2); // one padding column plus the '.' border column
        EXPECT_EQ(b.Right - b.Left, c.w);
        EXPECT_EQ(b.Bottom - b.Top, c.h);
    }
}

TEST(FragmentBuilder, RingGivesHoleFirstThenOuterBothClockwise)
{
    auto fl = TraceRows({".....", ".111.", ".1.1.", ".111.", "....."});
    ASSERT_EQ(fl->GetFinalCount(), 2);
    const TFragment* hole = fl->GetFinalFrag(0);
    const TFragment* outer = fl->GetFinalFrag(1);
    EXPECT_EQ(hole->GetSignedArea(), 1);
    EXPECT_EQ(outer->GetSignedArea(), 9);
    EXPECT_EQ(outer->GetInColor(), 1);
    EXPECT_EQ(outer->GetOutColor(), 0);
    EXPECT_EQ(hole->GetInColor(), 0);
    EXPECT_EQ(hole->GetOutColor(), 1);
}

TEST(FragmentBuilder, DiagonalPixelsMakeOneLoopThroughTheSharedCorner)
{
    for (const auto& rows : {std::vector<std::string>{"....", ".1..", "..1.", "...."},
                             std::vector<std::string>{"....", "..1.", ".1..", "...."}}) {
        auto fl = TraceRows(rows);
        ASSERT_EQ(fl->GetFinalCount(), 1);
        const TFragment* f = fl->GetFinalFrag(0);
        EXPECT_EQ(f->Count(), 9);
        EXPECT_EQ(f->GetLength(), 8);
        EXPECT_EQ(std::abs(f->GetSignedArea()), 2);
    }
    // Two background pixels touching diagonally inside foreground: one hole loop.
    auto fl = TraceRows({"......", ".1111.", ".1.11.", ".11.1.", ".1111.", "......"});
    ASSERT_EQ(fl->GetFinalCount(), 2);
    EXPECT_EQ(fl->GetFinalFrag(0)->Count(), 9);
}

TEST(FragmentBuilder, ThreeColoursEndFragmentsAtCorners)
{
    auto fl = TraceRows({"....", ".12.", ".12.", "...."});
    ASSERT_GT(fl->GetFinalCount(), 0);
    int cornered = 0;
    for (int i = 0; i < fl->GetFinalCount(); ++i) {
        const TFragment* f = fl->GetFinalFrag(i);
        if (!(f->FFragStatus & fsClosed)) {
            EXPECT_TRUE(f->GetLeftCnr());
            EXPECT_TRUE(f->GetRightCnr());
            ++cornered;
        }
    }
    EXPECT_GT(cornered, 0);
    EXPECT_EQ(fl->GetCurrCount(), 0);
}

TEST(FragmentBuilder, PointsKeepOnlyCorners)
{
    TFragment f;
    f.AddRightPt(0, 0);
    f.AddRightPt(0, 0);
    EXPECT_EQ(f.Count(), 1);
    f.AddRightPt(1, 0);
    f.AddRightPt(3, 0);
    EXPECT_EQ(f.Count(), 2);
    EXPECT_EQ(f.GetRightPt(), TPoint(3, 0));
    f.AddLeftPt(-2, 0);
    EXPECT_EQ(f.Count(), 2);
    EXPECT_EQ(f.GetLeftPt(), TPoint(-2 & 0xFFFF, 0)); // coordinates are unsigned 16-bit
    TFragment e;
    EXPECT_EQ(e.GetLeftPt(), TPoint(-1, -1));
    EXPECT_EQ(e.GetLeftDir(), 0);
}

TEST(FragmentBuilder, CrossingCountIsTwoInsideZeroOutsideOneAtCornerHeight)
{
    auto fl = TraceRows({"....", ".11.", ".11.", "...."});
    const TFragment* f = fl->GetFinalFrag(0); // square (2,1)-(4,3)
    EXPECT_EQ(f->GetCrossingCount({3, 2}), 2);
    EXPECT_EQ(f->GetCrossingCount({5, 2}), 0);
    EXPECT_EQ(std::abs(f->GetCrossingCount({3, 1})), 1);
}

// Merging a fragment into another at either end keeps the points that adding them one by one keeps
// (a step on the line of the last one moves the end point), for boundaries joined at a shared end
// on a line or turning there, short onto long and long onto short.
TEST(FragmentBuilder, MergesKeepThePointsOfAddingOneByOne)
{
    std::mt19937 rng(5);
    // A staircase from start, steps alternating between x and y (first along firstX), each of 1 to
    // 3 in the direction sign.
    auto chain = [&](TPoint start, int steps, bool firstX, int sign) {
        std::vector<TPoint> pts{start};
        for (int i = 0; i < steps; ++i) {
            TPoint p = pts.back();
            ((i % 2 == 0) == firstX ? p.X : p.Y) += sign * (1 + int(rng() % 3));
            pts.push_back(p);
        }
        return pts;
    };
    for (int round = 0; round < 300; ++round) {
        const int na = 1 + int(rng() % (round % 2 ? 40 : 6)), nb = 1 + int(rng() % (round % 2 ? 6 : 40));
        const std::vector<TPoint> a = chain({500, 500}, na, rng() % 2, 1);
        const bool firstX = rng() % 2;
        // b runs on from a's right end (forwards or backwards) or away from its left end.
        const std::vector<TPoint> right = chain(a.back(), nb, firstX, 1), left = chain(a.front(), nb, firstX, -1);
        auto fragment = [](const std::vector<TPoint>& pts, bool backwards) {
            TFragment f;
            for (size_t i = 0; i < pts.size(); ++i) {
                const TPoint& p = pts[backwards ? pts.size() - 1 - i : i];
                f.AddRightPt(p.X, p.Y);
            }
            return f;
        };
        struct Case {
            const char* name;
            int64_t (TFragment::*merge)(TFragment&);
            const std::vector<TPoint>& b;
            bool stored_backwards, left;
        };
        const TFragment fa = fragment(a, false);
        for (const Case& c : {Case{"MergeWith", &TFragment::MergeWith, right, false, false},
                              Case{"MergeRightPts", &TFragment::MergeRightPts, right, true, false},
                              Case{"MergeLeftPts", &TFragment::MergeLeftPts, left, false, true}}) {
            TFragment merged = fa, one = fa, taken = fragment(c.b, c.stored_backwards);
            const TFragment fb = taken;
            (merged.*c.merge)(taken);
            for (int i = 0; i < fb.Count(); ++i) {
                const TPoint p = fb.GetPts(c.stored_backwards ? fb.Count() - 1 - i : i);
                c.left ? one.AddLeftPt(p.X, p.Y) : one.AddRightPt(p.X, p.Y);
            }
            ASSERT_EQ(merged.Count(), one.Count()) << c.name << " round " << round;
            for (int i = 0; i < one.Count(); ++i)
                EXPECT_EQ(merged.GetPts(i), one.GetPts(i)) << c.name << " round " << round << " point " << i;
        }
    }
}

// Where a new edge meets a long boundary, the edge's few points join the boundary's, not the other
// way round: the points added one by one grow with the rows, not with their square.
TEST(FragmentBuilder, JoiningAddsTheShorterFragmentsPoints)
{
    struct Case {
        const char* name;
        std::function<int(int y)> left, right; // ink columns left(y) .. right(y) - 1 of 60
    };
    const Case cases[] = {
        {"ragged left", [](int y) { return 10 + (y * 7919) % 5; }, [](int) { return 40; }},
        {"ragged right", [](int) { return 10; }, [](int y) { return 40 + (y * 104729) % 6; }},
        {"ragged both", [](int y) { return 10 + (y * 31) % 4; }, [](int y) { return 40 + (y * 17) % 5; }},
        {"leaning", [](int y) { return 5 + std::abs((y / 3) % 60 - 30); },
         [](int y) { return 20 + std::abs((y / 3) % 60 - 30); }},
    };
    for (const Case& c : cases) {
        const int h = 600;
        std::vector<std::string> rows(size_t(h), std::string(60, '.'));
        for (int y = 1; y + 1 < h; ++y)
            for (int x = c.left(y); x < c.right(y); ++x)
                rows[size_t(y)][size_t(x)] = '1';
        auto fl = TraceRows(rows);
        ASSERT_EQ(fl->GetFinalCount(), 1) << c.name;
        // Each row brings a few edges of up to four points each.
        EXPECT_LE(fl->PointsMerged(), 16 * h) << c.name;
    }
}

// A boundary that grows at its left end, a point at a time or by short fragments joined there, and
// the boundaries of tall shapes built row by row, move their points a few times each, not once per
// point added at the left.
TEST(FragmentBuilder, GrowingAtTheLeftEndMovesFewPoints)
{
    for (const bool merging : {false, true}) {
        TFragment f;
        TPoint at{40000, 40000};
        f.AddRightPt(at.X, at.Y);
        int steps = 0;
        // A staircase down and to the left, steps of one alternating between x and y (no point drops).
        while (steps < 20000) {
            TFragment piece;
            piece.AddRightPt(at.X, at.Y);
            for (int k = 0; k < 3; ++k, ++steps) {
                (steps % 2 ? at.Y : at.X) -= 1;
                merging ? piece.AddRightPt(at.X, at.Y) : f.AddLeftPt(at.X, at.Y);
            }
            if (merging)
                f.MergeLeftPts(piece);
        }
        ASSERT_EQ(f.Count(), steps + 1) << merging;
        EXPECT_EQ(f.GetLeftPt(), at) << merging;
        EXPECT_LE(f.PointsShifted(), 4 * int64_t(f.Count())) << merging;
    }
    struct Case {
        const char* name;
        std::function<int(int y)> left, right; // ink columns left(y) .. right(y) - 1 of 80
    };
    const Case cases[] = {
        {"ragged left", [](int y) { return 10 + (y * 7919) % 5; }, [](int) { return 60; }},
        {"ragged both", [](int y) { return 10 + (y * 31) % 4; }, [](int y) { return 60 + (y * 17) % 5; }},
        {"leaning", [](int y) { return 5 + std::abs((y / 3) % 60 - 30); },
         [](int y) { return 40 + std::abs((y / 3) % 60 - 30); }},
        {"comb", [](int y) { return 5 + (y % 4 < 2 ? 0 : 3); }, [](int y) { return 70 - (y % 6 < 3 ? 0 : 2); }},
    };
    for (const Case& c : cases) {
        const int h = 4000;
        std::vector<std::string> rows(size_t(h), std::string(80, '.'));
        for (int y = 1; y + 1 < h; ++y)
            for (int x = c.left(y); x < c.right(y); ++x)
                rows[size_t(y)][size_t(x)] = '1';
        auto fl = TraceRows(rows);
        ASSERT_EQ(fl->GetFinalCount(), 1) << c.name;
        EXPECT_LE(fl->PointsShifted(), 4 * int64_t(fl->GetFinalFrag(0)->Count())) << c.name;
    }
}

// Fragments merged away on one row are reused on the next, so a taller picture of the same shapes
// allocates no more of them.
TEST(FragmentBuilder, FragmentsAllocatedDoNotGrowWithTheRows)
{
    struct Case {
        const char* name;
        std::function<bool(int x, int y, int h)> ink; // on a 40-column picture of h rows
    };
    const Case cases[] = {
        {"bar", [](int x, int, int) { return x >= 10 && x < 20; }},
        {"two bars", [](int x, int, int) { return (x >= 3 && x < 8) || (x >= 20 && x < 30); }},
        {"zigzag", [](int x, int y, int) { return std::abs(x - 20 - (y % 16 < 8 ? y % 8 : 8 - y % 8)) < 4; }},
        {"ring", [](int x, int y, int h) { return x >= 5 && x < 30 && !(x >= 10 && x < 25 && y >= 5 && y < h - 5); }},
        {"checks", [](int x, int y, int) { return ((x / 3) + (y / 5)) % 2 == 0 && x > 0 && x < 38; }},
    };
    for (const Case& c : cases) {
        int64_t made[2] = {};
        int finals[2] = {};
        for (int k = 0; k < 2; ++k) {
            const int h = k ? 400 : 40;
            std::vector<std::string> rows(size_t(h), std::string(40, '.'));
            for (int y = 1; y + 1 < h; ++y)
                for (int x = 0; x < 40; ++x)
                    if (c.ink(x, y, h))
                        rows[size_t(y)][size_t(x)] = '1';
            auto fl = TraceRows(rows);
            made[k] = fl->FragmentsMade();
            finals[k] = fl->GetFinalCount();
        }
        // Finished fragments are kept, every other allocation is reused.
        EXPECT_LE(made[1] - finals[1], made[0] - finals[0]) << c.name;
        EXPECT_GT(made[0], 0) << c.name;
    }
}

// A row's new edges are added as points to the boundaries they continue. One becomes a fragment of
// its own only where it comes first at its node: the top of a loop, or a run whose left end no
// boundary reaches from above (a side leaning left as it goes down, once a row).
TEST(FragmentBuilder, NewEdgesBecomeFragmentsOnlyWhereTheyComeFirst)
{
    struct Case {
        const char* name;
        int loops;
        bool leansLeft; // sides running down and to the left
        std::function<bool(int x, int y, int h)> ink; // on a 60-column picture of h rows
    };
    const Case cases[] = {
        {"bar", 1, false, [](int x, int, int) { return x >= 10 && x < 20; }},
        {"two bars", 2, false, [](int x, int, int) { return (x >= 3 && x < 8) || (x >= 20 && x < 30); }},
        {"ring", 2, false,
         [](int x, int y, int h) { return x >= 5 && x < 30 && !(x >= 10 && x < 25 && y >= 5 && y < h - 5); }},
        {"leaning right", 1, false, [](int x, int y, int h) { return x - (y * 40) / h >= 5 && x - (y * 40) / h < 12; }},
        {"leaning left", 1, true, [](int x, int y, int h) { return x + (y * 40) / h >= 45 && x + (y * 40) / h < 52; }},
    };
    for (const Case& c : cases)
        for (const int h : {40, 400}) {
            std::vector<std::string> rows(size_t(h), std::string(60, '.'));
            for (int y = 1; y + 1 < h; ++y)
                for (int x = 0; x < 60; ++x)
                    if (c.ink(x, y, h))
                        rows[size_t(y)][size_t(x)] = '1';
            auto fl = TraceRows(rows);
            ASSERT_EQ(fl->GetFinalCount(), c.loops) << c.name << " " << h;
            if (c.leansLeft)
                EXPECT_LE(fl->EdgesMade(), c.loops + 2 * 40) << c.name << " " << h; // a run per step left
            else
                EXPECT_EQ(fl->EdgesMade(), c.loops) << c.name << " " << h;
        }
}

// The boundary scans take a row a word of columns at a time and stop only where a colour changes
// along a row or between two rows, however close the changes lie.
TEST(FragmentBuilder, RowScansStepByWordsAndChanges)
{
    struct Case {
        const char* name;
        int period, ink, shift; // stripes of ink columns in every period, moved by shift per row
    };
    for (const Case& c : {Case{"solid", 1, 1, 0}, Case{"wide stripes", 40, 20, 0}, Case{"stripes", 11, 5, 0},
                          Case{"slanted", 7, 3, 1}, Case{"narrow", 3, 1, 0}, Case{"every other", 2, 1, 1}}) {
        const int w = 400, h = 30;
        std::vector<std::string> rows(size_t(h), std::string(size_t(w), '.'));
        int64_t changes = 0;
        for (int y = 1; y + 1 < h; ++y)
            for (int x = 1; x + 1 < w; ++x)
                if ((x + y * c.shift) % c.period < c.ink)
                    rows[size_t(y)][size_t(x)] = '1';
        // Columns where a row differs from its left neighbour or from the row above.
        for (int y = 0; y <= h; ++y)
            for (int x = 0; x < w + 2; ++x) {
                auto at = [&](int yy, int xx) {
                    return yy < 0 || yy >= h || xx < 1 || xx > w ? '.' : rows[size_t(yy)][size_t(xx - 1)];
                };
                changes += (x > 0 && at(y, x) != at(y, x - 1)) + (at(y, x) != at(y - 1, x));
            }
        auto fl = TraceRows(rows);
        const int64_t words = int64_t(h + 1) * 2 * ((w + 2) / 8 + 8);
        EXPECT_LE(fl->ScanSteps(), words + 2 * changes) << c.name;
    }
}

// Every loop closes, and the loops' areas signed by their colour add up to the foreground pixels.
TEST(FragmentBuilder, RandomPicturesCloseEveryLoopAndKeepTheArea)
{
    std::mt19937 rng(31);
    for (int round = 0; round < 60; ++round) {
        const int w = 2 + int(rng() % 20), h = 1 + int(rng() % 20);
        std::vector<std::string> rows(size_t(h), std::string(size_t(w), '.'));
        int count = 0;
        for (auto& r : rows)
            for (char& c : r)
                if (rng() % 2) {
                    c = '1';
                    ++count;
                }
        auto fl = TraceRows(rows);
        int64_t area = 0;
        for (int i = 0; i < fl->GetFinalCount(); ++i) {
            const TFragment* f = fl->GetFinalFrag(i);
            ASSERT_TRUE(f->FFragStatus & fsClosed);
            area += f->GetInColor() == 1 ? f->GetSignedArea() : -f->GetSignedArea();
        }
        EXPECT_EQ(area, count) << "round " << round;
        EXPECT_EQ(fl->GetCurrCount(), 0);
    }
}

TEST(FragmentBuilder, RowsWithForegroundBorderLeaveLoopsOpenWithoutFailing)
{
    TFragList fl(3);
    for (int y = 0; y < 3; ++y) {
        std::fill(fl.FScanBuff(), fl.FScanBuff() + 3, uint8_t(1));
        fl.UpdateScanline(y);
    }
    std::fill(fl.FScanBuff(), fl.FScanBuff() + 3, uint8_t(0));
    EXPECT_NO_THROW(fl.UpdateScanline(3));
    for (int i = 0; i < fl.GetFinalCount(); ++i)
        EXPECT_TRUE(fl.GetFinalFrag(i)->FFragStatus & fsClosed);
}

// --- Nesting ------------------------------------------------------------------------------------

namespace {
std::unique_ptr<TFragGraph> Nest(const TFragList& fl)
{
    auto g = std::make_unique<TFragGraph>();
    for (int i = 0; i < fl.GetFinalCount(); ++i) {
        auto c = std::make_unique<TFragContour>();
        c->AddFrag(fl.GetFinalFrag(i));
        g->AddContour(std::move(c));
    }
    g->BuildChildLists();
    g->DropNestedFromList();
    return g;
}
} // namespace

TEST(FragmentNesting, RingIsOneContourWithOneHole)
{
    auto fl = TraceRows({".....", ".111.", ".1.1.", ".111.", "....."});
    auto g = Nest(*fl);
    ASSERT_EQ(g->GetContourCount(), 1);
    EXPECT_EQ(g->GetContour(0)->GetChildCount(), 1);
    EXPECT_EQ(g->GetContour(0)->GetChild(0)->FParent, g->GetContour(0));
}

TEST(FragmentNesting, HoleWithIslandIsAChainOfThree)
{
    auto fl = TraceRows({".......", ".11111.", ".1...1.", ".1.1.1.", ".1...1.", ".11111.", "......."});
    auto g = Nest(*fl);
    ASSERT_EQ(g->GetContourCount(), 1);
    TFragContour* outer = g->GetContour(0);
    ASSERT_EQ(outer->GetChildCount(), 1);
    TFragContour* hole = outer->GetChild(0);
    ASSERT_EQ(hole->GetChildCount(), 1);
    EXPECT_EQ(hole->GetChild(0)->GetChildCount(), 0);
    EXPECT_EQ(hole->GetChild(0)->FParent, hole);
    EXPECT_EQ(hole->FParent, outer);
    EXPECT_EQ(std::abs(hole->GetChild(0)->GetArea()), 1);
}

TEST(FragmentNesting, SeparateShapesAndSideBySideHoles)
{
    auto two = Nest(*TraceRows({".......", ".11.11.", ".11.11.", "......."}));
    EXPECT_EQ(two->GetContourCount(), 2);
    EXPECT_EQ(two->GetContour(0)->GetChildCount() + two->GetContour(1)->GetChildCount(), 0);

    auto holes = Nest(*TraceRows({".......", ".11111.", ".1.1.1.", ".11111.", "......."}));
    ASSERT_EQ(holes->GetContourCount(), 1);
    TFragContour* o = holes->GetContour(0);
    ASSERT_EQ(o->GetChildCount(), 2);
    EXPECT_EQ(o->GetChild(0)->GetChildCount() + o->GetChild(1)->GetChildCount(), 0);
}

// Shapes touching only at pixel corners: a contour's start point may lie on its neighbour's outline,
// and must not decide the nesting there. Seeded random patterns: every outer loop (In 1, Out 0) sits
// at an even depth and every hole loop at an odd one.
TEST(FragmentNesting, CornerTouchingShapesNestByParity)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 400; ++round) {
        std::vector<std::string> rows(7, std::string(7, '.'));
        for (auto& r : rows)
            for (char& c : r)
                c = rng() % 2 ? '1' : '.';
        auto fl = TraceRows(rows);
        auto g = Nest(*fl);
        std::function<void(TFragContour*, int)> walk = [&](TFragContour* c, int d) {
            EXPECT_EQ(c->GetFrag(0)->FColors == 1, d % 2 == 0) << "round " << round << " depth " << d;
            for (int i = 0; i < c->GetChildCount(); ++i)
                walk(c->GetChild(i), d + 1);
        };
        for (int i = 0; i < g->GetContourCount(); ++i)
            walk(g->GetContour(i), 0);
    }
}

// Areas of loops near the 16-bit coordinate limit exceed 32 bits: a 50000-pixel square keeps its
// area and sign, and still holds the hole inside it.
TEST(FragmentNesting, HugeLoopsKeepAreaSignAndChildren)
{
    auto square = [](int l, int t, int r, int b) {
        auto f = std::make_unique<TFragment>();
        for (TPoint p : {TPoint{l, t}, TPoint{r, t}, TPoint{r, b}, TPoint{l, b}, TPoint{l, t}})
            f->AddRightPt(p.X, p.Y);
        f->FFragStatus = fsClosed;
        return f;
    };
    auto outer = square(10, 10, 50010, 50010);
    auto hole = square(100, 100, 200, 200);
    hole->FColors = 0x100;
    outer->FColors = 1;
    EXPECT_EQ(outer->GetSignedArea(), int64_t(50000) * 50000);
    TFragGraph g;
    for (TFragment* f : {outer.get(), hole.get()}) {
        auto c = std::make_unique<TFragContour>();
        c->AddFrag(f);
        g.AddContour(std::move(c));
    }
    g.BuildChildLists();
    g.DropNestedFromList();
    ASSERT_EQ(g.GetContourCount(), 1);
    EXPECT_EQ(g.GetContour(0)->GetArea(), int64_t(50000) * 50000);
    EXPECT_EQ(g.GetContour(0)->GetChildCount(), 1);
}
