// The row-by-row fragment builder: closed pixel-edge loops, their colours, corners and nesting.
#include "TraceFixtures.h"
#include "platform/Exceptions.h"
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
