// Pending repaint areas: merging, cutting, hand-out order, scrolling and tiles.
#include "render/gl/GLUpdateArea.h"
#include <gtest/gtest.h>

namespace {

struct Got {
    TRect r;
    int32_t id;
};

// Takes areas until the list returns null, so the list is empty afterwards and the result keeps
// the hand-out order.
std::vector<Got> Drain(TUpdateList& u)
{
    std::vector<Got> out;
    while (auto a = u.GetPendingArea())
        out.push_back({a->Area(), a->ID()});
    return out;
}

// Sized with the invalidate flag off, so a test starts with nothing pending and its first area
// gets id 1.
TUpdateList GLUpdateAreaView(int w = 1000, int h = 1000)
{
    TUpdateList u;
    u.SetSize(w, h, false);
    return u;
}

} // namespace

TEST(UpdateList, NeighboursInLineMerge)
{
    // In the first four cases the pair shares one full side, so the union is itself a rectangle: x
    // 0 to 10 with y 0 to 10 and y 10 to 20 gives (0, 0, 10, 20). In the last case the new
    // rectangle survives, but under the old one's id.
    struct Case {
        TRect a, b, merged;
    } cases[] = {
        {{0, 0, 10, 10}, {0, 10, 10, 20}, {0, 0, 10, 20}},      // below
        {{0, 10, 10, 20}, {0, 0, 10, 10}, {0, 0, 10, 20}},      // above
        {{0, 0, 10, 10}, {10, 0, 25, 10}, {0, 0, 25, 10}},      // right
        {{10, 0, 25, 10}, {0, 0, 10, 10}, {0, 0, 25, 10}},      // left
        {{10, 10, 20, 20}, {0, 0, 100, 100}, {0, 0, 100, 100}}, // the new one holds the old
    };
    for (const auto& k : cases) {
        TUpdateList u = GLUpdateAreaView();
        u.AddArea(k.a, false);
        u.AddArea(k.b, false);
        ASSERT_EQ(u.Pending(), 1);
        const auto got = Drain(u);
        EXPECT_EQ(got[0].r, k.merged);
        EXPECT_EQ(got[0].id, 1) << "merged areas keep the first id";
    }
}

TEST(UpdateList, CoveredAndDegenerateRectanglesAreDropped)
{
    TUpdateList u = GLUpdateAreaView(100, 100);
    u.AddArea({0, 0, 100, 100}, false);
    u.AddArea({10, 10, 20, 20}, false);
    u.AddArea({0, 0, 100, 100}, false); // equal counts as covered
    EXPECT_EQ(u.Pending(), 1);
    // Empties the list so that the counts below depend on the degenerate rectangles alone.
    u.RemoveAll();
    u.AddArea({5, 5, 5, 50}, false);     // no width
    u.AddArea({200, 0, 300, 10}, false); // outside the view
    u.AddArea({-50, -50, 0, 10}, false); // touches the view only at its edge
    EXPECT_EQ(u.Pending(), 0);
    u.AddArea({-50, -50, 10, 10}, false); // clipped to the view
    ASSERT_EQ(u.Pending(), 1);
    EXPECT_EQ(u.PeekArea()->Area(), TRect(0, 0, 10, 10));
}

// The newer area stays whole and the older one loses the shared part: x 5 to 10 is cut from (0, 0,
// 10, 10), leaving (0, 0, 5, 10) under its own id.
TEST(UpdateList, OverlapIsCutOutOfOlderAreas)
{
    TUpdateList u = GLUpdateAreaView();
    u.AddArea({0, 0, 10, 10}, false);
    u.AddArea({5, 0, 15, 10}, false);
    const auto got = Drain(u);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].r, TRect(5, 0, 15, 10));
    EXPECT_EQ(got[0].id, 2);
    EXPECT_EQ(got[1].r, TRect(0, 0, 5, 10));
    EXPECT_EQ(got[1].id, 1);
}

TEST(UpdateList, CuttingAHoleLeavesFourPiecesWithTheOldId)
{
    TUpdateList u = GLUpdateAreaView();
    u.AddArea({0, 0, 30, 30}, false);
    u.RemoveArea({10, 10, 20, 20});
    std::vector<TRect> pieces;
    for (const auto& a : u.pendinglist()) {
        pieces.push_back(a->Area());
        EXPECT_EQ(a->ID(), 1);
    }
    // The pieces above and below the hole span the full width; the left and right ones cover only
    // the hole's rows, 10 to 20. That split keeps the four from overlapping at the corners.
    const std::vector<TRect> want = {{0, 0, 30, 10}, {0, 20, 30, 30}, {0, 10, 10, 20}, {20, 10, 30, 20}};
    EXPECT_EQ(pieces, want);
}

TEST(UpdateList, PendingAreasNeverOverlap)
{
    // Seeded random invalidations: the pending set stays disjoint and covers every added pixel.
    TUpdateList u = GLUpdateAreaView(200, 200);
    // A fixed seed makes a failure repeatable. The generator relies on unsigned wraparound, and
    // the shift drops the low bits, which repeat after short periods.
    uint32_t seed = 12345;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(n));
    };
    std::vector<TRect> added;
    for (int i = 0; i < 300; ++i) {
        const int x = next(190), y = next(190);
        // Sides run from 1 to 40 pixels, so no rectangle is degenerate, but some reach past 200
        // and are clipped to the view.
        const TRect r(x, y, x + 1 + next(40), y + 1 + next(40));
        // About one rectangle in four is added as a last one, so both sorts of area cut and cover
        // each other.
        u.AddArea(r, next(4) == 0);
        added.push_back(r);
    }
    const auto& list = u.pendinglist();
    for (size_t i = 0; i < list.size(); ++i)
        for (size_t j = i + 1; j < list.size(); ++j) {
            const TRect& a = list[i]->Area();
            const TRect& b = list[j]->Area();
            // Right and bottom are exclusive, so areas that only share an edge do not overlap.
            const bool overlap = a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
            ASSERT_FALSE(overlap) << i << " " << j;
        }
    // Samples every third pixel in both directions, starting at the rectangle's own corner, and
    // stops at the view's edge because nothing outside is kept pending.
    for (const auto& r : added)
        for (int y = r.Top; y < std::min(r.Bottom, 200); y += 3)
            for (int x = r.Left; x < std::min(r.Right, 200); x += 3) {
                bool covered = false;
                for (const auto& a : list)
                    covered = covered || (a->Area().Left <= x && x < a->Area().Right && a->Area().Top <= y &&
                                          y < a->Area().Bottom);
                ASSERT_TRUE(covered) << x << "," << y;
            }
}

// Both sorts draw on one id counter, and a last one carries its number negated: the four calls
// give -1, 2, -3, 4.
TEST(UpdateList, HandOutOrderOrdinaryNewestFirstThenLastOnesOldestFirst)
{
    TUpdateList u = GLUpdateAreaView();
    u.AddArea({0, 0, 10, 10}, true);     // -1
    u.AddArea({100, 0, 110, 10}, false); // 2
    u.AddArea({200, 0, 210, 10}, true);  // -3
    u.AddArea({300, 0, 310, 10}, false); // 4
    // Peeking leaves the area in the list, so the drain below still begins with 4.
    EXPECT_EQ(u.PeekArea()->ID(), 4);
    std::vector<int32_t> ids;
    for (const auto& g : Drain(u))
        ids.push_back(g.id);
    EXPECT_EQ(ids, (std::vector<int32_t>{4, 2, -1, -3}));
    EXPECT_EQ(u.GetPendingArea(), nullptr);
    EXPECT_EQ(u.PeekArea(), nullptr);
}

TEST(UpdateList, TranslateStretchesEdgeAreasAndAddsTheExposedStrip)
{
    TUpdateList u = GLUpdateAreaView(100, 100);
    u.AddArea({0, 0, 20, 20}, false);
    u.Translate(10, 0, true);
    const auto got = Drain(u);
    ASSERT_EQ(got.size(), 2u);
    // The area at the left edge moves to x 10 to 30 and is stretched back to 0. The exposed strip,
    // x 0 to 10 over the full height, is then added as a newer area and cuts that part away again,
    // leaving (10, 0, 30, 20).
    EXPECT_EQ(got[0].r, TRect(0, 0, 10, 100));
    EXPECT_EQ(got[0].id, 2);
    EXPECT_EQ(got[1].r, TRect(10, 0, 30, 20));
    EXPECT_EQ(got[1].id, 1);
}

TEST(UpdateList, TranslateWithoutVoidAndOutOfView)
{
    TUpdateList u = GLUpdateAreaView(100, 100);
    u.AddArea({40, 40, 50, 50}, false);
    u.AddArea({0, 90, 10, 100}, false);
    // A zero offset exposes nothing, so even with the flag set no strip is added.
    u.Translate(0, 0, true);
    EXPECT_EQ(u.Pending(), 2);
    u.Translate(-5, -20, false);
    // The bottom area is stretched to keep reaching the bottom edge.
    ASSERT_EQ(u.Pending(), 2);
    EXPECT_EQ(u.pendinglist()[0]->Area(), TRect(35, 20, 45, 30));
    // (0, 90, 10, 100) moves to (-5, 70, 5, 80); the left is clipped to 0 and the bottom pulled
    // back to 100.
    EXPECT_EQ(u.pendinglist()[1]->Area(), TRect(0, 70, 5, 100));
    // Moved past the right edge: the first area disappears; the second touches the left edge and
    // is stretched so that it still reaches it.
    u.Translate(200, 0, false);
    ASSERT_EQ(u.Pending(), 1);
    EXPECT_EQ(u.pendinglist()[0]->Area(), TRect(0, 70, 100, 100));
}

TEST(UpdateList, TilesMergeAlongRowsAndComeLast)
{
    TUpdateList u = GLUpdateAreaView(100, 100);
    u.InvalidateAllTiles(50);
    // Four 50-pixel tiles fill the view, and each row of two merges into one area; the rows stay
    // separate.
    ASSERT_EQ(u.Pending(), 2);
    u.AddArea({0, 0, 5, 5}, false); // covered by a tile: dropped
    u.AddArea({0, 0, 200, 200}, false);
    EXPECT_EQ(u.Pending(), 1); // holds both tiles
    u.InvalidateAllTiles(50);
    u.AddArea({10, 10, 20, 20}, false);
    // The two tile rows have taken the place of the area over the whole view, and the small
    // rectangle is covered by the first row.
    EXPECT_EQ(u.Pending(), 2);
    u.RemoveAll();
    u.InvalidateAllTiles(50);
    const auto got = Drain(u);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].r, TRect(0, 0, 100, 50));
    EXPECT_EQ(got[1].r, TRect(0, 50, 100, 100));
    // Tiles get negative ids like other last ones, so they are handed out oldest first, the top
    // row before the bottom one.
    EXPECT_LT(got[0].id, 0);
}

TEST(UpdateList, TileSizeZeroOrLessDoesNothing)
{
    TUpdateList u = GLUpdateAreaView(100, 100);
    u.AddArea({0, 0, 10, 10}, false);
    u.InvalidateAllTiles(0);
    u.InvalidateAllTiles(-5);
    ASSERT_EQ(u.Pending(), 1);
    EXPECT_EQ(u.PeekArea()->Area(), TRect(0, 0, 10, 10));
}

TEST(UpdateList, ResizeInvalidatesOnlyWhenAsked)
{
    TUpdateList u;
    EXPECT_EQ(u.Width(), 0);
    u.SetSize(50, 40, false);
    EXPECT_EQ(u.Pending(), 0);
    // The flag is set, but an unchanged size invalidates nothing.
    u.SetSize(50, 40, true); // unchanged
    EXPECT_EQ(u.Pending(), 0);
    u.SetSize(60, 40, true);
    ASSERT_EQ(u.Pending(), 1);
    // Growing by 10 columns makes the whole view pending, not just the new columns.
    EXPECT_EQ(u.PeekArea()->Area(), TRect(0, 0, 60, 40));
}

// The two rectangles share a full side, just like the pairs that do merge, so only their size
// keeps them apart: together they would cover 20000 x 100 pixels.
TEST(UpdateList, HugeRectanglesAreNotMerged)
{
    TUpdateList u = GLUpdateAreaView(30000, 100);
    u.AddArea({0, 0, 20000, 50}, false);
    u.AddArea({0, 50, 20000, 100}, false);
    EXPECT_EQ(u.Pending(), 2);
}
