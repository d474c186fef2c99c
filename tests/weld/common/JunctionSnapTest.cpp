// Identity-ordered lists and junction snapping on the 128-unit cells of the weld grid.
#include "weld/common/BinaryList.h"
#include "weld/common/CurveSnap.h"
#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace {

// The list sorts by what TSerialObj carries, and the test below expects that to follow the order
// in which the objects were made.
struct TJunctionSnapObj : TSerialObj {};

TEST(BinaryList, FindsAndRemovesInIdentityOrder)
{
    // Owns the objects; the list is given plain pointers, so an object taken out of the list stays
    // alive for later lookups.
    std::vector<std::unique_ptr<TJunctionSnapObj>> objs;
    for (int i = 0; i < 9; ++i)
        objs.push_back(std::make_unique<TJunctionSnapObj>());
    TBinaryList L;
    for (int i = 8; i >= 0; --i) // added out of order
        L.Add(objs[size_t(i)].get());
    L.SortObjects();
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(L.FindIndex(objs[size_t(i)].get()), i);
    TJunctionSnapObj stranger;
    // The stranger was made after all nine and never added, so a lookup has to confirm the object
    // itself and not just the place where it would sort.
    EXPECT_EQ(L.FindIndex(&stranger), -1);
    EXPECT_FALSE(L.RemoveObj(&stranger));
    EXPECT_EQ(L.Count(), 9);
    EXPECT_TRUE(L.RemoveObj(objs[4].get()));
    EXPECT_EQ(L.FindIndex(objs[4].get()), -1);
    // Removal closes the gap: object 5 moves from index 5 to index 4.
    EXPECT_EQ(L.FindIndex(objs[5].get()), 4);
    TBinaryList empty;
    EXPECT_EQ(empty.FindIndex(objs[0].get()), -1);
}

// Numbers the points in the order given through IndexNo, so a test can still tell them apart once
// the snapper has rearranged the list.
TJunctionPtList Pts(std::initializer_list<std::pair<int, int>> xy)
{
    TJunctionPtList L;
    int i = 0;
    for (auto [x, y] : xy) {
        auto p = std::make_unique<TJunctionPt>();
        p->X = x;
        p->Y = y;
        p->IndexNo = i++;
        L.push_back(std::move(p));
    }
    return L;
}

// Searches by IndexNo because a point's place in the list may change during snapping. Gives null
// for an unknown index, and the callers dereference the result unchecked, so they ask only for
// indices that Pts handed out.
const TJunctionPt* ByIndex(const TJunctionPtList& L, int idx)
{
    for (auto& p : L)
        if (p->IndexNo == idx)
            return p.get();
    return nullptr;
}

TEST(JunctionSnapper, EmptyAndNilListsDoNothing)
{
    // The second argument is the cell size as a shift: 7 gives cells of 1 << 7 = 128 units.
    TJunctionPtSnapper nil(nullptr, 7);
    nil.SnapJunctionPts();
    TJunctionPtList L;
    TJunctionPtSnapper s(&L, 7);
    s.SnapJunctionPts();
    EXPECT_TRUE(L.empty());
}

TEST(JunctionSnapper, CellsAndNeighboursDecideJunctions)
{
    struct Case {
        const char* name;
        TJunctionPtList pts;
        std::vector<int> junction; // by IndexNo
    };
    std::vector<Case> cases;
    cases.push_back({"one point", Pts({{1000, 2000}}), {0}});
    // 1000 >> 7 and 1010 >> 7 are both 7, 2000 >> 7 and 2011 >> 7 both 15.
    cases.push_back({"same cell", Pts({{1000, 2000}, {1010, 2011}}), {0, 0}});
    // Cells (7, 15) and (8, 16) touch diagonally; (7, 15) and (9, 15) have an empty cell between.
    cases.push_back({"diagonal cells", Pts({{1000, 2000}, {1030, 2050}}), {0, 0}});
    cases.push_back({"gap of one cell", Pts({{1000, 2000}, {1200, 2000}}), {0, 1}});
    // Cell (8, 14) touches (7, 15) on the other diagonal, with the column rising while the row
    // falls, which the earlier diagonal case does not reach.
    cases.push_back({"north-east cell", Pts({{1000, 2000}, {1030, 1900}}), {0, 0}});
    for (auto& c : cases) {
        TJunctionPtSnapper s(&c.pts, 7);
        s.SnapJunctionPts();
        for (size_t i = 0; i < c.junction.size(); ++i)
            EXPECT_EQ(ByIndex(c.pts, int(i))->JunctionNo, c.junction[i]) << c.name << " point " << i;
    }
}

TEST(JunctionSnapper, GroupMovesToTruncatedMean)
{
    auto L = Pts({{1000, 2000}, {1010, 2011}});
    TJunctionPtSnapper s(&L, 7);
    s.SnapJunctionPts();
    for (auto& p : L) {
        EXPECT_EQ(p->X, 1005);
        EXPECT_EQ(p->Y, 2005); // 4011 / 2 truncated
    }
}

// Steps of 100 are shorter than a cell, so the points fill columns 39 to 46 without a gap.
// Touching cells chain into one group although its ends lie 900 apart, and the mean is 5000 + 100
// * 4.5 = 5450.
TEST(JunctionSnapper, RowOfClosePointsCollapsesToOne)
{
    TJunctionPtList L;
    for (int i = 0; i < 10; ++i) {
        auto p = std::make_unique<TJunctionPt>();
        p->X = 5000 + 100 * i;
        p->Y = 300;
        p->IndexNo = i;
        L.push_back(std::move(p));
    }
    TJunctionPtSnapper s(&L, 7);
    s.SnapJunctionPts();
    for (auto& p : L) {
        EXPECT_EQ(p->JunctionNo, 0);
        EXPECT_EQ(p->X, 5450);
        EXPECT_EQ(p->Y, 300);
    }
}

TEST(JunctionSnapper, NumbersFollowCellOrder)
{
    // Given out of cell order: the left column's point becomes junction 0.
    auto L = Pts({{9000, 100}, {100, 9000}, {100, 100}});
    // The cells are (70, 0), (0, 70) and (0, 0): the column decides first, then the row, so
    // IndexNo 2, 1, 0 become junctions 0, 1, 2.
    TJunctionPtSnapper s(&L, 7);
    s.SnapJunctionPts();
    EXPECT_EQ(ByIndex(L, 2)->JunctionNo, 0);
    EXPECT_EQ(ByIndex(L, 1)->JunctionNo, 1);
    EXPECT_EQ(ByIndex(L, 0)->JunctionNo, 2);
}

TEST(JunctionSnapper, LargeGroupsDoNotOverflowTheMean)
{
    // 300 points near the top of the 2^24 grid: 32-bit sums would overflow.
    TJunctionPtList L;
    // All 300 points share one cell. The Y sum is 300 * 16777000 = 5033100000, beyond even an
    // unsigned 32-bit number; the X offsets 0, 1, 2 occur 100 times each, so their mean is exactly
    // 1.
    for (int i = 0; i < 300; ++i) {
        auto p = std::make_unique<TJunctionPt>();
        p->X = 16777000 + (i % 3);
        p->Y = 16777000;
        p->IndexNo = i;
        L.push_back(std::move(p));
    }
    TJunctionPtSnapper s(&L, 7);
    s.SnapJunctionPts();
    EXPECT_EQ(L[0]->X, 16777001);
    EXPECT_EQ(L[0]->Y, 16777000);
}

// The flat snapping against the linked block records it replaces, on clustered random points
// (many per cell, chains of touching cells, negative and saturated coordinates): the same order,
// junction numbers, positions and counts.
TEST(JunctionSnapper, FlatFormMatchesTheLinkedBlocks)
{
    std::mt19937 rng(8181);
    for (int trial = 0; trial < 60; ++trial) {
        // Every third trial uses cells of 8 units instead of 128, which splits the same kind of
        // cluster over many more cells.
        const int32_t shift = trial % 3 == 0 ? 3 : 7;
        const int n = 1 + trial * 37;
        std::uniform_int_distribution<int> centre(-20000, 20000), jitter(0, trial % 2 ? 40 : 400), kind(0, 49);
        TJunctionPtList a;
        int cx = centre(rng), cy = centre(rng);
        for (int i = 0; i < n; ++i) {
            // A new centre every five points makes small clusters; the jitter then spreads each
            // over up to 40 units in odd trials and 400 in even ones.
            if (i % 5 == 0) {
                cx = centre(rng);
                cy = centre(rng);
            }
            auto p = std::make_unique<TJunctionPt>();
            const int k = kind(rng);
            p->X = k == 0 ? INT32_MIN : k == 1 ? INT32_MAX : cx + jitter(rng);
            p->Y = k == 2 ? INT32_MAX : cy + jitter(rng);
            p->IndexNo = i;
            a.push_back(std::move(p));
        }
        // Snapping writes to the points themselves, so the second form needs its own copies, taken
        // before either form runs.
        TJunctionPtList b;
        for (const auto& p : a)
            b.push_back(std::make_unique<TJunctionPt>(*p));
        TJunctionPtSnapper flat(&a, shift), linked(&b, shift);
        flat.SnapJunctionPts();
        linked.SnapJunctionPtsByBlocks();
        EXPECT_EQ(flat.BlockCount(), linked.BlockCount()) << "trial " << trial;
        EXPECT_EQ(flat.GroupCount(), linked.GroupCount()) << "trial " << trial;
        ASSERT_EQ(a.size(), b.size());
        // Compared by position, not looked up by IndexNo, so a difference in the final order fails
        // too.
        for (size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i]->IndexNo, b[i]->IndexNo) << "trial " << trial << " position " << i;
            ASSERT_EQ(a[i]->JunctionNo, b[i]->JunctionNo) << "trial " << trial << " position " << i;
            ASSERT_EQ(a[i]->X, b[i]->X) << "trial " << trial << " position " << i;
            ASSERT_EQ(a[i]->Y, b[i]->Y) << "trial " << trial << " position " << i;
        }
    }
}

} // namespace

namespace {

// The junction number index against the bisection it stands for: the first entry of each number
// and the IndexNo of every entry of that number, on sorted lists numbered densely, sparsely (no
// table) and on an unsorted list (bisection, as before).
TEST(JunctionIndex, FindsWhatTheBisectionFinds)
{
    std::mt19937 rng(5150);
    for (int kind = 0; kind < 3; ++kind) {
        TJunctionPtList L;
        // Steps of 0 to 2 give repeated numbers and small gaps; steps up to 5000 spread 300
        // entries too widely for a table.
        std::uniform_int_distribution<int> step(0, kind == 1 ? 5000 : 2);
        int no = 0;
        for (int i = 0; i < 300; ++i) {
            no += step(rng);
            auto p = std::make_unique<TJunctionPt>();
            p->JunctionNo = no;
            // Entries with IndexNo -1 must still appear in their number's run.
            p->IndexNo = i % 7 == 0 ? -1 : i;
            L.push_back(std::move(p));
        }
        // Swapped before the index is built, so the index meets the list already out of order.
        if (kind == 2)
            std::swap(L[10], L[200]);
        const TJunctionIndex index(L);
        // Starts below the first number and ends past the last to cover absent ones; the sparse
        // list is sampled every 97 numbers to limit the lookups.
        for (int j = -2; j <= no + 2; j += kind == 1 ? 97 : 1) {
            auto it = std::lower_bound(L.begin(), L.end(), j,
                                       [](const std::unique_ptr<TJunctionPt>& p, int v) { return p->JunctionNo < v; });
            const int32_t want = it == L.end() || (*it)->JunctionNo != j ? -1 : int32_t(it - L.begin());
            ASSERT_EQ(index.Find(j), want) << "kind " << kind << " number " << j;
            size_t count = 0;
            const int32_t* nos = index.IndexNosOf(j, count);
            if (kind != 0) {
                EXPECT_EQ(nos, nullptr) << "no table";
                continue;
            }
            // With a table, an absent number also gives a pointer, with a count of 0: want is then
            // -1, the loop below adds nothing, and both vectors are empty.
            ASSERT_NE(nos, nullptr);
            std::vector<int32_t> got(nos, nos + count), run;
            for (int32_t k = want; k >= 0 && size_t(k) < L.size() && L[size_t(k)]->JunctionNo == j; ++k)
                run.push_back(L[size_t(k)]->IndexNo);
            EXPECT_EQ(got, run) << "number " << j;
        }
    }
}

} // namespace
