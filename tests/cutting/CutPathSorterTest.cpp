#include "cutting/order/CutPathSorter.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>

namespace {

std::unique_ptr<TSimpleContour> Rect(float x0, float y0, float x1, float y1, int32_t tool = 2, int32_t block = 0)
{
    auto c = std::make_unique<TSimpleContour>();
    c->AddPt(x0, y0);
    c->AddPt(x1, y0);
    c->AddPt(x1, y1);
    c->AddPt(x0, y1);
    c->AddPt(x0, y0);
    c->SetToolNo(tool);
    c->SetBlockNo(block);
    return c;
}

std::unique_ptr<TSimpleContour> Line(TPointF a, TPointF b, int32_t tool = 2)
{
    auto c = std::make_unique<TSimpleContour>();
    c->AddPt(a);
    c->AddPt(b);
    c->SetToolNo(tool);
    return c;
}

// Contours are identified by their flag.
std::vector<int32_t> Order(const TSimpleContourList& l)
{
    std::vector<int32_t> r;
    for (const auto& c : l._List())
        r.push_back(c->Flag());
    return r;
}

void SorterAdd(TSimpleContourList& l, std::unique_ptr<TSimpleContour> c, int32_t id)
{
    c->SetFlag(id);
    l.AddContour(std::move(c));
}

void Sort(TSimpleContourList& l, int method, bool insideFirst)
{
    TCutPathSorter s;
    s.SetInsideFirst(insideFirst);
    s.ResortCuttingOrder(&l, method, 50);
}

} // namespace

TEST(CuttingOrder, HoleIsCutBeforeItsRing)
{
    for (const int method : {0, 1, 2, 3}) {
        TSimpleContourList l;
        SorterAdd(l, Rect(0, 0, 100, 100), 1);  // ring
        SorterAdd(l, Rect(40, 40, 60, 60), 2);  // its hole
        SorterAdd(l, Rect(150, 0, 170, 20), 3); // elsewhere
        Sort(l, method, true);
        const auto o = Order(l);
        ASSERT_EQ(o.size(), 3u) << method;
        const auto ring = std::find(o.begin(), o.end(), 1), hole = std::find(o.begin(), o.end(), 2);
        EXPECT_LT(hole, ring) << "method " << method;
    }
}

TEST(CuttingOrder, FoldBeforeCutBeforePerforationEachGroupOnItsOwn)
{
    TSimpleContourList l;
    SorterAdd(l, Rect(0, 0, 10, 10, 2), 1);
    SorterAdd(l, Rect(20, 0, 30, 10, 1), 2);
    SorterAdd(l, Rect(40, 0, 50, 10, 3), 3);
    SorterAdd(l, Rect(60, 0, 70, 10, 1), 4);
    SorterAdd(l, Rect(80, 0, 90, 10, 2), 5);
    Sort(l, 1, true);
    std::vector<int32_t> tools;
    for (const auto& c : l._List())
        tools.push_back(c->ToolNo());
    EXPECT_EQ(tools, (std::vector<int32_t>{1, 1, 2, 2, 3}));
}

TEST(CuttingOrder, BlocksComeInAscendingOrder)
{
    TSimpleContourList l;
    SorterAdd(l, Rect(0, 0, 10, 10, 1, 1), 1);
    SorterAdd(l, Rect(20, 0, 30, 10, 2, 0), 2);
    Sort(l, 3, false);
    EXPECT_EQ(Order(l), (std::vector<int32_t>{2, 1}));
}

// Tool and block numbers come from files: only the groups that hold contours cost anything.
TEST(CuttingOrder, FarApartToolAndBlockNumbersAreCheap)
{
    TSimpleContourList l;
    SorterAdd(l, Rect(0, 0, 10, 10, 2000000000, 1500000000), 1);
    SorterAdd(l, Rect(20, 0, 30, 10, 2000000000, 0), 2);
    SorterAdd(l, Rect(40, 0, 50, 10, 7, 1500000000), 3);
    SorterAdd(l, Rect(60, 0, 70, 10, 1, 0), 4);
    TCutPathSorter s;
    s.SetInsideFirst(true);
    s.ResortCuttingOrder(&l, 1, 50);
    // One group per tool and block that holds contours, not one per number up to 2e9.
    EXPECT_EQ(s.GroupsVisited(), 4);
    EXPECT_EQ(Order(l), (std::vector<int32_t>{4, 2, 3, 1})); // by block, then tool
}

TEST(CuttingOrder, NoContourIsEverDropped)
{
    TSimpleContourList l;
    SorterAdd(l, Rect(0, 0, 10, 10, 0), 1);      // tool 0 counts as 2
    SorterAdd(l, Rect(20, 0, 30, 10, -4), 2);    // negative tool counts as 2
    SorterAdd(l, Rect(40, 0, 50, 10, 2, -3), 3); // negative block counts as 0
    SorterAdd(l, Rect(60, 0, 70, 10, 1), 4);
    for (const int method : {0, 1, 2, 3, 4, 7}) {
        TSimpleContourList copy;
        for (const auto& c : l._List())
            copy.AddContour(c->Clone());
        Sort(copy, method, true);
        auto o = Order(copy);
        std::sort(o.begin(), o.end());
        EXPECT_EQ(o, (std::vector<int32_t>{1, 2, 3, 4})) << method;
        EXPECT_EQ(copy.GetContour(0)->Flag(), 4) << method; // the fold line first
        EXPECT_EQ(copy.GetContour(0)->ToolNo(), 1);
    }
    // Tool and block numbers are only grouping keys: the contours keep them.
    Sort(l, 1, true);
    for (const auto& c : l._List())
        if (c->Flag() == 2) {
            EXPECT_EQ(c->ToolNo(), -4);
        }
}

TEST(CuttingOrder, NearestNeighbourReversesAnOpenLineButNeverAClosedContour)
{
    TSimpleContourList l;
    SorterAdd(l, Rect(0, 0, 10, 10), 1);
    SorterAdd(l, Line({300, 300}, {12, 12}), 2);
    SorterAdd(l, Rect(5, 100, 15, 110), 3);
    Sort(l, 3, false);
    const auto o = Order(l);
    ASSERT_EQ(o.size(), 3u);
    for (const auto& c : l._List()) {
        if (c->Flag() == 2) {
            EXPECT_EQ(c->FirstPt(), TPointF(12, 12));
        }
        if (c->Flag() == 1) {
            EXPECT_EQ(c->FirstPt(), TPointF(0, 0));
        }
    }
}

TEST(CuttingOrder, MethodSevenOrdersLikeMethodOne)
{
    auto build = [] {
        TSimpleContourList l;
        SorterAdd(l, Rect(100, 0, 110, 10), 1);
        SorterAdd(l, Rect(0, 0, 10, 10), 2);
        SorterAdd(l, Rect(50, 80, 60, 90), 3);
        SorterAdd(l, Rect(0, 80, 10, 90), 4);
        SorterAdd(l, Rect(100, 80, 110, 90), 5);
        return l;
    };
    TSimpleContourList a = build(), b = build();
    Sort(a, 1, true);
    Sort(b, 7, true);
    EXPECT_EQ(Order(a), Order(b));
    // Method 1 works in bands from the origin: the lower row first, left to right.
    EXPECT_EQ(Order(a), (std::vector<int32_t>{2, 1, 5, 3, 4}));
}

TEST(CuttingOrder, SingleContourGroupIsLeftAlone)
{
    TSimpleContourList l;
    SorterAdd(l, Rect(0, 0, 10, 10, 2), 1);
    SorterAdd(l, Rect(0, 0, 10, 10, 1), 2);
    Sort(l, 1, true);
    EXPECT_EQ(Order(l), (std::vector<int32_t>{2, 1}));
}

TEST(SiteList, TwoOptRemovesACrossing)
{
    TSiteList s;
    s.AddSite({0, 0}, {0, 0}, -1);
    s.AddSite({10, 10}, {10, 10}, 0);
    s.AddSite({10, 0}, {10, 0}, 1);
    s.AddSite({0, 10}, {0, 10}, 2);
    s.AddSite({20, 10}, {20, 10}, 3);
    s.AddSite({20, 0}, {20, 0}, -1);
    const double before = s.PathLength();
    s.ImprovePath(1000, 1000);
    EXPECT_LT(s.PathLength(), before);
    EXPECT_EQ(s.GetNodeID(0), -1);
    EXPECT_EQ(s.GetNodeID(5), -1);
}

TEST(SiteList, ContainersMoveBehindTheirContents)
{
    TSiteList s;
    s.AddSite({0, 0}, {0, 0}, -1);
    s.AddSiteB(MakeBoundsXY(0, 0, 100, 100), MakeBoundsXY(0, 0, 100, 100), 0);
    s.AddSiteB(MakeBoundsXY(10, 10, 20, 20), MakeBoundsXY(10, 10, 20, 20), 1);
    s.AddSiteB(MakeBoundsXY(200, 0, 210, 10), MakeBoundsXY(200, 0, 210, 10), 2);
    s.AddSiteB(MakeBoundsXY(30, 30, 40, 40), MakeBoundsXY(30, 30, 40, 40), 3);
    s.AddSite({0, 0}, {0, 0}, -1);
    s.PushOuterContainersDown();
    std::vector<int32_t> ids;
    for (int i = 0; i < s.Nodecount(); ++i)
        ids.push_back(s.GetNodeID(i));
    EXPECT_EQ(ids, (std::vector<int32_t>{-1, 1, 2, 3, 0, -1}));
}

// A nest three deep, outermost first: the middle outline moves up into the outer one's place and
// must itself go behind the innermost. Equal outlines contain each other and must not loop.
TEST(SiteList, ContainersMoveBehindTheirContentsInDeepNests)
{
    const std::vector<std::pair<std::vector<TBounds2D>, std::vector<int32_t>>> cases = {
        {{MakeBoundsXY(0, 0, 100, 100), MakeBoundsXY(10, 10, 90, 90), MakeBoundsXY(20, 20, 80, 80)}, {-1, 2, 1, 0, -1}},
        {{MakeBoundsXY(0, 0, 100, 100), MakeBoundsXY(10, 10, 90, 90), MakeBoundsXY(20, 20, 80, 80),
          MakeBoundsXY(30, 30, 70, 70)},
         {-1, 3, 2, 1, 0, -1}},
        {{MakeBoundsXY(0, 0, 10, 10), MakeBoundsXY(0, 0, 10, 10)}, {}},
    };
    for (const auto& [bounds, expected] : cases) {
        TSiteList s;
        s.AddSite({0, 0}, {0, 0}, -1);
        for (size_t i = 0; i < bounds.size(); ++i)
            s.AddSiteB(bounds[i], bounds[i], int32_t(i));
        s.AddSite({0, 0}, {0, 0}, -1);
        s.PushOuterContainersDown();
        std::vector<int32_t> ids;
        for (int i = 0; i < s.Nodecount(); ++i)
            ids.push_back(s.GetNodeID(i));
        if (expected.empty())
            EXPECT_EQ(ids.size(), bounds.size() + 2); // both kept, in either order
        else
            EXPECT_EQ(ids, expected);
    }
}

// Copies of one figure stacked on each other (equal bounds), alone, each with a hole, or inside one
// frame: copies with equal bounds keep their places among themselves, whatever lies inside them
// still comes first, and the push's work grows with the copies, not with their square or cube.
TEST(SiteList, StackedCopiesArePushedInLinearWork)
{
    enum Kind { Alone, WithHole, InAFrame };
    for (const Kind kind : {Alone, WithHole, InAFrame})
        for (const int copies : {1000, 2000}) {
            SCOPED_TRACE(testing::Message() << "kind " << int(kind) << ", " << copies << " copies");
            TSiteList s;
            s.AddSite({0, 0}, {0, 0}, -1);
            const TBounds2D ring = MakeBoundsXY(10, 10, 110, 110), hole = MakeBoundsXY(40, 40, 60, 60);
            std::vector<int32_t> rings, holes;
            if (kind == InAFrame)
                s.AddSiteB(MakeBoundsXY(0, 0, 200, 200), MakeBoundsXY(0, 0, 200, 200), 0);
            for (int i = 0; i < copies; ++i) {
                const int32_t id = int32_t(s.Nodecount());
                s.AddSiteB(ring, ring, id);
                rings.push_back(id);
                if (kind == WithHole) {
                    s.AddSiteB(hole, hole, id + 1);
                    holes.push_back(id + 1);
                }
            }
            s.AddSite({0, 0}, {0, 0}, -1);
            const uint64_t before = TSiteList::ContainerPushSteps();
            s.PushOuterContainersDown();
            const uint64_t steps = TSiteList::ContainerPushSteps() - before;
            std::vector<int32_t> ids;
            for (int i = 0; i < s.Nodecount(); ++i)
                ids.push_back(s.GetNodeID(i));
            std::vector<int32_t> expected{-1};
            switch (kind) {
            case Alone: expected.insert(expected.end(), rings.begin(), rings.end()); break;
            case WithHole: // each ring in turn goes behind the last hole, so the rings end reversed
                expected.insert(expected.end(), holes.begin(), holes.end());
                expected.insert(expected.end(), rings.rbegin(), rings.rend());
                break;
            case InAFrame:
                expected.insert(expected.end(), rings.begin(), rings.end());
                expected.push_back(0);
                break;
            }
            expected.push_back(-1);
            EXPECT_EQ(ids, expected);
            EXPECT_LE(steps, uint64_t(8 * s.Nodecount()));
        }
}

// Squares nested each inside the next, listed outermost first, innermost first and shuffled: the
// push leaves them innermost first, and its work grows about as n log n with the nest's depth: a
// nest of 4,000 costs about 4.8 times one of 1,000 (listing every pair of a nest n deep, n^2 / 2,
// cost 16 times).
TEST(SiteList, NestedFiguresArePushedInNearLinearWork)
{
    enum Listing { OutermostFirst, InnermostFirst, Shuffled };
    for (const Listing listing : {OutermostFirst, InnermostFirst, Shuffled}) {
        uint64_t steps[2] = {0, 0};
        const int sizes[2] = {1000, 4000};
        for (int k = 0; k < 2; ++k) {
            const int n = sizes[k];
            SCOPED_TRACE(testing::Message() << "listing " << int(listing) << ", " << n << " squares");
            std::vector<int32_t> ids(static_cast<size_t>(n)); // square i is 2 (i + 1) wide
            for (int i = 0; i < n; ++i)
                ids[size_t(i)] = i;
            if (listing == OutermostFirst)
                std::reverse(ids.begin(), ids.end());
            else if (listing == Shuffled)
                std::shuffle(ids.begin(), ids.end(), std::mt19937(77));
            TSiteList s;
            s.AddSite({0, 0}, {0, 0}, -1);
            for (const int32_t i : ids) {
                const float h = float(i + 1);
                s.AddSiteB(MakeBoundsXY(-h, -h, h, h), MakeBoundsXY(-h, -h, h, h), i);
            }
            s.AddSite({0, 0}, {0, 0}, -1);
            const uint64_t before = TSiteList::ContainerPushSteps();
            s.PushOuterContainersDown();
            steps[k] = TSiteList::ContainerPushSteps() - before;
            ASSERT_EQ(s.Nodecount(), n + 2);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(s.GetNodeID(i + 1), i);
            EXPECT_LE(steps[k], uint64_t(8 * n * std::ceil(std::log2(n))));
        }
        EXPECT_LE(steps[1], 6 * steps[0]) << "listing " << int(listing);
    }
}

// The same through the sorter, whose push runs for each band of the sweep and for the whole group:
// every method that cuts inside first leaves the nest innermost first in near-linear push work.
TEST(CuttingOrder, NestedSquaresAreCutInsideFirstInNearLinearPushWork)
{
    for (const int method : {0, 1, 2, 3}) {
        uint64_t steps[2] = {0, 0};
        const int sizes[2] = {1000, 4000};
        for (int k = 0; k < 2; ++k) {
            const int n = sizes[k];
            SCOPED_TRACE(testing::Message() << "method " << method << ", " << n << " squares");
            TSimpleContourList l;
            for (int i = n - 1; i >= 0; --i) {
                const float h = 0.5f * float(i + 1);
                SorterAdd(l, Rect(100 - h, 100 - h, 100 + h, 100 + h), i);
            }
            const uint64_t before = TSiteList::ContainerPushSteps();
            Sort(l, method, true);
            steps[k] = TSiteList::ContainerPushSteps() - before;
            std::vector<int32_t> expected(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                expected[size_t(i)] = i;
            EXPECT_EQ(Order(l), expected);
        }
        EXPECT_LE(steps[1], 6 * steps[0]) << "method " << method;
    }
}

TEST(SiteList, FurtherGreedyMethodsKeepEverySiteAndTheStart)
{
    using Method = void (*)(TSiteList&);
    const Method methods[] = {
        [](TSiteList& s) { s.CalcPath_TopDown(); },
        [](TSiteList& s) { s.CalcPath_LeftRight(); },
        [](TSiteList& s) { s.CalcPath_MinB(); },
        [](TSiteList& s) { s.CalcPath_EngravingLR(); },
        [](TSiteList& s) { s.CalcPath_MinB_YPages_V2(50); },
        [](TSiteList& s) { s.CalcPath_MinB_YPages_V3(50); },
        [](TSiteList& s) { s.CalcPath_MinB_YPages(50); },
        [](TSiteList& s) { s.CalcPath_EngravingDiag(); },
    };
    for (size_t m = 0; m < std::size(methods); ++m) {
        TSiteList s;
        s.AddSite({0, 0}, {0, 0}, -1);
        int id = 0;
        for (float y : {80.0f, 0.0f, 40.0f})
            for (float x : {50.0f, 0.0f, 100.0f}) {
                s.AddSiteB(MakeBoundsXY(x, y, x + 10, y + 10), MakeBoundsXY(x, y, x + 10, y + 10), id++);
            }
        s.AddSite({0, 100}, {0, 100}, -1);
        methods[m](s);
        ASSERT_EQ(s.Nodecount(), 11) << m;
        EXPECT_EQ(s.GetNodeID(0), -1) << m;
        std::vector<int32_t> ids;
        for (int i = 0; i < s.Nodecount(); ++i)
            ids.push_back(s.GetNodeID(i));
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, (std::vector<int32_t>{-1, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8})) << m;
    }
}

TEST(SiteList, TopDownTakesTheLowestRowFirst)
{
    TSiteList s;
    s.AddSite({0, 0}, {0, 0}, -1);
    s.AddSite({0, 50}, {10, 50}, 0);
    s.AddSite({20, 0}, {30, 0}, 1);
    s.AddSite({0, 0.5f}, {10, 0.5f}, 2);
    s.AddSite({0, 100}, {0, 100}, -1);
    s.CalcPath_TopDown();
    EXPECT_EQ(s.GetNodeID(1), 2);
    EXPECT_EQ(s.GetNodeID(2), 1);
    EXPECT_EQ(s.GetNodeID(3), 0);
}

TEST(CuttingOrder, HoleThatEndsTheGroupIsStillCutBeforeItsRing)
{
    // Method 1: the hole forms the last band (the contour between them in y breaks the bands)
    // and is the group's last contour.
    {
        TSimpleContourList l;
        SorterAdd(l, Rect(0, 0, 100, 100), 1);   // ring
        SorterAdd(l, Rect(200, 55, 210, 65), 2); // elsewhere
        SorterAdd(l, Rect(40, 80, 60, 90), 3);   // hole of the ring
        Sort(l, 1, true);
        const auto o = Order(l);
        ASSERT_EQ(o.size(), 3u);
        EXPECT_LT(std::find(o.begin(), o.end(), 3), std::find(o.begin(), o.end(), 1));
    }
    // Method 3: the group's end site (0, 40) is the nearest stop after the small square, so the
    // ring and then its hole come after it and the hole is the last node.
    {
        TSimpleContourList l;
        SorterAdd(l, Rect(0, 0, 100, 20), 1); // ring
        SorterAdd(l, Rect(90, 2, 98, 8), 3);  // hole of the ring
        SorterAdd(l, Rect(0, 30, 10, 40), 2); // elsewhere
        Sort(l, 3, true);
        const auto o = Order(l);
        ASSERT_EQ(o.size(), 3u);
        EXPECT_LT(std::find(o.begin(), o.end(), 3), std::find(o.begin(), o.end(), 1));
    }
}

// A band of many sites spread over a whole page (the sweep puts them in one band): the passes
// improve a walk of it in steps linear in its sites, and the walk comes out short. An evenly
// spread set's shortest walk is about 0.71 * sqrt(n * area); a sweep by X that zigzags over the
// page height costs far more and takes the passes several steps a site to undo.
TEST(SiteList, DenseBandOrdersInStepsLinearInItsSites)
{
    struct Case {
        int32_t sites;
        float w, h;
    };
    for (const Case c : {Case{20000, 600, 600}, Case{20000, 2000, 300}, Case{6000, 300, 900}}) {
        std::mt19937 rng(51);
        std::uniform_real_distribution<float> x(0, c.w), y(0, c.h);
        TSiteList s;
        s.AddSite({0, 0}, {0, 0}, -1);
        for (int32_t i = 0; i < c.sites; ++i) {
            const TPointF p{x(rng), y(rng)};
            s.AddSite(p, p, i);
        }
        s.AddSite({0, c.h}, {0, c.h}, -1);
        s.CalcPath_TopDownSweep(5, 5);
        SCOPED_TRACE(testing::Message() << c.sites << " sites over " << c.w << " x " << c.h);
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < s.Nodecount(); ++i)
            if (s.GetNodeID(i) >= 0)
                ids.push_back(s.GetNodeID(i));
        std::sort(ids.begin(), ids.end());
        ASSERT_EQ(ids.size(), size_t(c.sites));
        for (int32_t i = 0; i < c.sites; ++i)
            ASSERT_EQ(ids[size_t(i)], i);
        EXPECT_LE(s.ImprovementSteps(), 2 * int64_t(c.sites));
        EXPECT_LT(s.PathLength(), 0.85 * std::sqrt(double(c.sites) * c.w * c.h));
    }
}

namespace {

// n rectangles over a w x h field, every third with a smaller one inside; in rows of height
// `row` with empty rows between them (bands of the top-down sweep) where row > 0.
void AddNestedField(TSimpleContourList& l, int n, float w, float h, float row, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> x(0, w), y(0, h), size(3, 25);
    for (int id = 0; id < n;) {
        float y0 = y(rng);
        if (row > 0)
            y0 = std::floor(y0 / (2 * row)) * 2 * row + std::fmod(y0, row);
        const float x0 = x(rng), sw = size(rng), sh = size(rng);
        SorterAdd(l, Rect(x0, y0, x0 + sw, y0 + sh), id++);
        if (id % 3 == 0 && id < n)
            SorterAdd(l, Rect(x0 + sw / 4, y0 + sh / 4, x0 + sw * 3 / 4, y0 + sh * 3 / 4), id++);
    }
}

} // namespace

// The sweep pushes each band's containers behind their contents as it appends the band; where
// every band's push settled each node and no node lies strictly inside one of an earlier band, the
// group's push would move nothing and is not run again: method 1 with inside-first costs the
// band pushes' work alone, and orders as it does without.
TEST(CuttingOrder, MethodOneRunsTheInsideFirstPushOnceForBandsApart)
{
    struct Case {
        const char* what;
        int n;
        float w, h, row;
    };
    for (const Case& c : {Case{"a dense field", 6000, 2000, 2000, 0}, Case{"a large dense field", 67000, 9500, 9500, 0},
                          Case{"rows far apart", 6000, 3000, 3000, 40}, Case{"a few sites", 40, 200, 200, 0}}) {
        SCOPED_TRACE(c.what);
        uint64_t steps[2] = {0, 0};
        std::vector<int32_t> order[2];
        for (const bool insideFirst : {false, true}) {
            TSimpleContourList l;
            AddNestedField(l, c.n, c.w, c.h, c.row, 4242);
            const uint64_t before = TSiteList::ContainerPushSteps();
            Sort(l, 1, insideFirst);
            steps[insideFirst] = TSiteList::ContainerPushSteps() - before;
            order[insideFirst] = Order(l);
        }
        EXPECT_GT(steps[0], 0u);
        EXPECT_EQ(steps[1], steps[0]);
        EXPECT_EQ(order[1], order[0]);
    }
}

// Whenever the sweep says its path is in inside-first order, the push (its full scan) moves
// nothing there; dense fields, rows apart and nests across bands, on several seeds.
TEST(SiteList, TopDownSweepInsideFirstClaimHoldsForThePushScan)
{
    int claimed = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed)
        for (const float row : {0.0f, 12.0f, 40.0f}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", rows " << row);
            TSimpleContourList l;
            AddNestedField(l, 300, 400, 400, row, seed);
            if (seed % 3 == 0) // a tall frame over several rows
                SorterAdd(l, Rect(100, 10, 300, 390), 300);
            TSiteList s;
            s.AddSite({0, 0}, {0, 0}, -1);
            for (int32_t i = 0; i < l.ContourCount(); ++i) {
                const TBounds2D b = l.GetContour(i)->Bounds();
                s.AddSiteB(b, b, i);
            }
            s.AddSite({0, 400}, {0, 400}, -1);
            if (!s.CalcPath_TopDownSweep(5, 5))
                continue;
            ++claimed;
            s.AddSite({400, 400}, {400, 400}, -1);
            std::vector<int32_t> before;
            for (int32_t i = 0; i < s.Nodecount(); ++i)
                before.push_back(s.GetNodeID(i));
            s.PushOuterContainersDownScan();
            std::vector<int32_t> after;
            for (int32_t i = 0; i < s.Nodecount(); ++i)
                after.push_back(s.GetNodeID(i));
            EXPECT_EQ(after, before);
        }
    EXPECT_GT(claimed, 0);
}
