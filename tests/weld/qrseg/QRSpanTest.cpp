// Spans, span contours and the alternate (even-odd) weld.
#include "weld/QRSegFixtures.h"
#include "weld/qrseg/QRSegSpans.h"
#include "platform/Exceptions.h"
#include <gtest/gtest.h>

using namespace qrseg;
using namespace qrtest;

namespace {

// Runs the even-odd weld on small squares whose areas can be worked out by hand, drives the span
// list one stage at a time, and checks a lookup over sorted intersections. The weld cases add
// squares to a segment list, rebuild its contours, weld, and sum signed contour areas, so that a
// hole lowers the total. The span cases pass empty junction and crossing lists, so whole contours
// are the only source of spans.
double SignedTotal(TSegList& L)
{
    double a = 0;
    for (auto& c : L.ContourList())
        a += c->GetTotalArea();
    return a;
}

TEST(AlternateWeld, OverlappingSquaresGiveEvenOddRegion)
{
    TSegList L;
    AddSquare(L, 1000, 1000, 4000);
    // The squares overlap from 3000 to 5000 on both axes, 4e6: the union is 32e6 - 4e6 = 28e6, and
    // even-odd drops the overlap once more, leaving 24e6.
    AddSquare(L, 3000, 3000, 4000);
    L.RebuildContourlist();
    TSegWelder W;
    auto R = W.AlternateWeld(&L);
    ASSERT_TRUE(R);
    EXPECT_TRUE(R->ValidateSegList());
    // Solids come out positive and holes negative: the sum is the even-odd area, exact on the grid.
    EXPECT_DOUBLE_EQ(SignedTotal(*R), 28e6 - 4e6);
    EXPECT_EQ(L.List().size(), 8u);
}

TEST(AlternateWeld, NestedSquaresMakeAHole)
{
    TSegList L;
    AddSquare(L, 1000, 1000, 4000);
    AddSquare(L, 2000, 2000, 1000);
    AddSquare(L, 10000, 1000, 1000);
    L.RebuildContourlist();
    TSegWelder W;
    auto R = W.AlternateWeld(&L);
    ASSERT_TRUE(R);
    ASSERT_EQ(R->ContourList().size(), 3u);
    EXPECT_DOUBLE_EQ(SignedTotal(*R), 16e6 - 1e6 + 1e6);
    int holes = 0;
    for (auto& c : R->ContourList())
        holes += c->GetTotalArea() < 0;
    EXPECT_EQ(holes, 1);
    EXPECT_EQ(W.AlternateWeld(nullptr), nullptr);
}

TEST(SpanList, ContoursWithoutCrossingsBecomeSelfLinkedSpans)
{
    TSegList L;
    AddSquare(L, 1000, 1000, 4000);
    L.RebuildContourlist();
    // Only one segment is marked; the contour built from its span must still report the count 3.
    L.List()[0]->FOverlapCount = 3;
    TJunctionPtList J;
    TCrossingPairList P;
    TSpanList S(&L.List(), &J, &P);
    S.BuildSpanlist();
    S.BuildJunctionBuckets();
    S.LinkClosedContours();
    S.LinkAllOpenContours();
    S.AppendNonIntersectingSpans();
    S.BuildContourList();
    ASSERT_EQ(S.GetCount(), 1);
    EXPECT_EQ(S.GetItem(0)->JL, -1);
    // The span's successor is its own index 0, a closed loop of one.
    EXPECT_EQ(S.GetItem(0)->NextIndex, 0);
    ASSERT_EQ(S.ContourList().size(), 1u);
    EXPECT_EQ(S.ContourList()[0]->OverlapCount(), 3);
    EXPECT_TRUE(S.ContourList()[0]->PtInContour({3000, 3000}));
    EXPECT_FALSE(S.ContourList()[0]->PtInContour({6000, 3000}));
}

TEST(SpanList, OpenChainRaisesTheEngineException)
{
    TSegList L;
    AddSquare(L, 1000, 1000, 4000);
    TJunctionPtList J;
    TCrossingPairList P;
    TSpanList S(&L.List(), &J, &P);
    S.AppendNonIntersectingSpans();
    S.GetItem(0)->NextIndex = -1; // left unlinked
    EXPECT_THROW(S.BuildContourList(), EAssertionFailed);
}

TEST(SegList, FirstIntersectionPastX)
{
    TIntersectionList TL;
    for (float x : {1.f, 3.f, 3.f, 5.f}) {
        auto p = std::make_unique<TIntersectionPt>();
        p->FPt = {x, 0};
        p->FValid = true;
        TL.push_back(std::move(p));
    }
    // The bound is inclusive and picks the first of equal values: 3 gives index 1, not 2 or 3.
    EXPECT_EQ(TSegList::GetFirstIntersectionPtPastXval(TL, 3), 1);
    EXPECT_EQ(TSegList::GetFirstIntersectionPtPastXval(TL, 6), -1);
    EXPECT_EQ(TSegList::GetFirstIntersectionPtPastXval(TL, 0), 0);
    TIntersectionList empty;
    EXPECT_EQ(TSegList::GetFirstIntersectionPtPastXval(empty, 0), -1);
}

} // namespace
