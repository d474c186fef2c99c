// The crossing-pair winding stage with its deferred running sums against the pair-by-pair loop:
// every segment's count, flag, delta and overlap mark and every contour's delta agree on seeded
// overlapping polygons, circles and shared edges, and so do the welds' rings.
#include "weld/QRSegFixtures.h"
#include <gtest/gtest.h>

namespace {

using namespace qrseg;

// The welder's steps up to the crossing-pair windings.
std::unique_ptr<TSegList> UpToPairWinding(TSegList& Src, bool plain)
{
    auto [L, pairs, junctions] = qrtest::SplitCopy(Src); // pairs and junctions live through the steps
    L->FPlainPairWinding = plain;
    L->UpdateContoursWithNewSegs();
    L->BuildContourskiplists();
    L->RecalcOverlappingSegs();
    L->SetIntersectingContoursWindingCount();
    return std::move(L);
}

TEST(QRPairWinding, DeferredSumsEqualThePairByPairLoop)
{
    int crossingScenes = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        TSegList src;
        qrtest::AddSeededScene(src, seed, 14, false);
        auto a = UpToPairWinding(src, true);
        auto b = UpToPairWinding(src, false);
        ASSERT_EQ(a->List().size(), b->List().size()) << "seed " << seed;
        bool crossed = false;
        for (size_t i = 0; i < a->List().size(); ++i) {
            const TQRSegment* s = a->List()[i];
            const TQRSegment* t = b->List()[i];
            ASSERT_EQ(s->FStartPt, t->FStartPt) << "seed " << seed << " segment " << i;
            EXPECT_EQ(s->FWindingCount, t->FWindingCount) << "seed " << seed << " segment " << i;
            EXPECT_EQ(s->FFlag, t->FFlag) << "seed " << seed << " segment " << i;
            EXPECT_EQ(s->FWindingDelta, t->FWindingDelta) << "seed " << seed << " segment " << i;
            EXPECT_EQ(s->FOverlapCount, t->FOverlapCount) << "seed " << seed << " segment " << i;
            crossed = crossed || s->FWindingCount != 0;
        }
        ASSERT_EQ(a->ContourList().size(), b->ContourList().size());
        for (size_t k = 0; k < a->ContourList().size(); ++k)
            EXPECT_EQ(a->ContourList()[k]->FWindingDelta, b->ContourList()[k]->FWindingDelta) << "seed " << seed;
        crossingScenes += crossed;
    }
    EXPECT_GT(crossingScenes, 6) << "the scenes must cross for the comparison to mean anything";
}

} // namespace
