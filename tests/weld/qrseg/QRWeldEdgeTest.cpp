// Coincident and touching contours: shared edges, duplicates and zero-area spikes.
#include "weld/QRSegFixtures.h"
#include "foundation/hub/LookupList.h"
#include "weld/qrseg/QRSegSpans.h"
#include <cmath>
#include <gtest/gtest.h>

using namespace qrseg;
using namespace qrtest;

namespace {

// Welds squares that share an edge, part of an edge, a corner or their whole outline, where
// segments coincide instead of crossing cleanly, and then checks the segment-list and contour
// helpers on hand-set marks. The weld cases compare exact areas, since the coordinates are whole
// grid units. The helper cases write overlap counts, winding counts and contour marks straight
// into the segments of one square and look at what a single call makes of them.
TEST(WeldEdges, SquaresSharingAnEdgeUniteIntoARectangle)
{
    TSegList L;
    AddSquare(L, 10000, 10000, 40000);
    AddSquare(L, 50000, 10000, 40000);
    L.RebuildContourlist();
    TSegWelder W;
    auto R = W.MultiWeld(&L);
    ASSERT_TRUE(R);
    EXPECT_DOUBLE_EQ(AreaOfCount(*R, 0), 80000.0 * 40000);
}

TEST(WeldEdges, SquaresSharingPartOfAnEdge)
{
    TSegList L;
    AddSquare(L, 10000, 10000, 40000);
    // The common border is x = 50000 from y 30000 to 50000, half of each square's side. The
    // interiors stay apart, so the areas simply add up to 3.2e9.
    AddSquare(L, 50000, 30000, 40000);
    L.RebuildContourlist();
    TSegWelder W;
    auto R = W.MultiWeld(&L);
    ASSERT_TRUE(R);
    EXPECT_DOUBLE_EQ(AreaOfCount(*R, 0), 2 * 40000.0 * 40000);
}

TEST(WeldEdges, DuplicateSquaresUniteIntoOne)
{
    TSegList L;
    AddSquare(L, 10000, 10000, 40000);
    AddSquare(L, 10000, 10000, 40000);
    L.RebuildContourlist();
    TSegWelder W;
    auto R = W.MultiWeld(&L);
    ASSERT_TRUE(R);
    int n = 0;
    EXPECT_DOUBLE_EQ(AreaOfCount(*R, 0, &n), 40000.0 * 40000);
    EXPECT_EQ(n, 1);
}

TEST(WeldEdges, SquaresTouchingAtACorner)
{
    TSegList L;
    AddSquare(L, 10000, 10000, 40000);
    // The squares meet only at (50000, 50000), so the area is the plain sum whether the result is
    // one contour or two.
    AddSquare(L, 50000, 50000, 40000);
    L.RebuildContourlist();
    TSegWelder W;
    auto R = W.MultiWeld(&L);
    ASSERT_TRUE(R);
    EXPECT_DOUBLE_EQ(AreaOfCount(*R, 0), 2 * 40000.0 * 40000);
}

TEST(WeldEdges, AlternateWeldOfDuplicatesCancels)
{
    TSegList L;
    AddSquare(L, 10000, 10000, 40000);
    AddSquare(L, 10000, 10000, 40000);
    L.RebuildContourlist();
    TSegWelder W;
    W.SetDeleteEmptySegs(true);
    auto R = W.AlternateWeld(&L);
    ASSERT_TRUE(R);
    // Two equal contours: both deleted.
    EXPECT_TRUE(R->ContourList().empty());
    // A second welder with the flag left alone takes the same input list, so the first weld must
    // have left that list usable.
    TSegWelder K;
    auto S = K.AlternateWeld(&L);
    ASSERT_TRUE(S);
    // Without deleting, the duplicate is a hole in the first: the even-odd area is 0.
    double a = 0;
    for (auto& c : S->ContourList())
        a += c->GetTotalArea();
    EXPECT_DOUBLE_EQ(a, 0.0);
}

TEST(WeldEdges, SelfWeldCutsAwayASpike)
{
    // A square with a hair-thin spike going out and straight back along the same line.
    TSegList L;
    AddPolygon(L, {{10000, 10000},
                   {50000, 10000},
                   {50000, 30000},
                   {80000, 30000},
                   {50000, 30000},
                   {50000, 50000},
                   {10000, 50000}});
    L.RebuildContourlist();
    TSegWelder W;
    auto R = W.SelfWeldContour(L.ContourList()[0].get());
    ASSERT_TRUE(R);
    int n = 0;
    EXPECT_DOUBLE_EQ(AreaOfCount(*R, 0, &n), 40000.0 * 40000);
    EXPECT_EQ(n, 1);
    // The area alone would not show a leftover spike, because a line out and back encloses
    // nothing. The spike reached x = 80000, so no remaining segment may end beyond the square's
    // side at 50000.
    for (auto& c : R->ContourList())
        for (TQRSegment* s : c->List())
            EXPECT_LE(s->Endpt().X, 50000);
}

TEST(SegList, DeletingWindingsWithoutMatchFreesEverything)
{
    TSegList L;
    AddSquare(L, 10000, 10000, 40000);
    L.RebuildContourlist();
    // No segment carries the winding asked for, so nothing is kept. The first and last pointers
    // must be reset along with the lists, or they would point at freed segments.
    L.DeleteExtraWindingContours(5, 100);
    EXPECT_TRUE(L.List().empty());
    EXPECT_TRUE(L.ContourList().empty());
    EXPECT_EQ(L.FFirstSeg, nullptr);
    EXPECT_EQ(L.FLastSeg, nullptr);
}

TEST(SegList, WindingBucketsSkipCutOutsAndGroupOverlaps)
{
    TSegList L;
    AddSquare(L, 10000, 10000, 40000);
    // One segment for each case: the first is cut out and gets no entry, the second goes by its
    // overlap and not its winding, the third has winding -2, and the fourth stays at 0. That makes
    // three sorted keys, with the overlap key last.
    L.List()[0]->FContourIndex = CutOutMark;
    L.List()[1]->FOverlapCount = 1;
    L.List()[2]->FWindingCount = -2;
    auto W = L.BuildWCLookupList(true);
    ASSERT_EQ(W->List().Count(), 3);
    EXPECT_EQ(*W->List().IDItems(0), -2);
    EXPECT_EQ(*W->List().IDItems(1), 0);
    EXPECT_EQ(*W->List().IDItems(2), 999999999);
    EXPECT_EQ(W->Bucket(0)->Count(), 1);
    EXPECT_EQ(L.List()[0]->FContourIndex, CutOutMark);
}

TEST(SegContour, AllOverlappingSegmentsGiveASidePoint)
{
    TSegList L;
    AddSquare(L, 10000, 10000, 40000);
    L.RebuildContourlist();
    for (TQRSegment* s : L.List())
        s->FOverlapCount = 1;
    // With no free segment to sample, the point is the first segment's midpoint (30000, 10000)
    // moved 10 units sideways. As soon as one segment is free, its own midpoint is returned.
    TSegContour* c = L.ContourList()[0].get();
    // First segment runs +x along y = 10000; negative offsets lie to its left (y up): inside.
    EXPECT_EQ(c->GetNonOverlappingSegPt(), TPointF(30000, 10010));
    L.List()[2]->FOverlapCount = 0;
    EXPECT_EQ(c->GetNonOverlappingSegPt(), L.List()[2]->Eval(0.5f));
}

TEST(SegList, DuplicateIntersectionPointsAreRemoved)
{
    auto a = TQRSegment::CreateLine({0, 0}, {10000, 0}, 1);
    auto b = TQRSegment::CreateLine({5000, -5000}, {5000, 5000}, 1);
    TIntersectionList L;
    // The first two entries agree in everything and collapse into one; the third differs only in
    // its parameter 0.6 and must stay, which leaves 2.
    for (float t2 : {0.5f, 0.5f, 0.6f}) {
        auto p = std::make_unique<TIntersectionPt>();
        p->Seg1 = b.get(); // out of identity order: reordered first
        p->Seg2 = a.get();
        p->T1 = t2;
        p->T2 = 0.5f;
        L.push_back(std::move(p));
    }
    TSegList::RemoveDuplicateIntersectionPts(L);
    ASSERT_EQ(L.size(), 2u);
    EXPECT_EQ(L[0]->Seg1, a.get());
}

} // namespace
