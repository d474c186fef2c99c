// The ring rebuild reading each junction's exits from the flat table against reading them from the
// crossing pairs: the same rings, segment for segment, on seeded scenes of crossing circles,
// polygons, squares sharing edges and circles that all touch at one point (a junction of many pairs).
#include "weld/QRSegFixtures.h"
#include <gtest/gtest.h>

namespace {

using namespace qrseg;

// The welder's union steps, with the ring rebuild's exits read one way or the other.
std::unique_ptr<TSegList> Weld(TSegList& Src, bool plain)
{
    auto [L, pairs, junctions] = qrtest::SplitCopy(Src);
    L->FPlainJunctionExits = plain;
    L->ValidateSegGeo();
    L->UpdateContoursSkipListsAndOverlaps();
    L->SetIntersectingContoursWindingCount();
    L->ClearContourlist();
    L->RelinkEmptyContours();
    L->ValidateSegGeo();
    auto lookup = L->BuildWCLookupList(true);
    L->RebuildLinkedContours(*lookup, *junctions, *pairs);
    return std::move(L);
}

TEST(QRJunctionExits, TableGivesTheRingsOfThePairs)
{
    int rebuilt = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        TSegList src;
        qrtest::AddSeededScene(src, seed, 16, true);
        auto a = Weld(src, true);
        auto b = Weld(src, false);
        ASSERT_EQ(a->ContourList().size(), b->ContourList().size()) << "seed " << seed;
        for (size_t k = 0; k < a->ContourList().size(); ++k) {
            const auto& p = a->ContourList()[k]->List();
            const auto& q = b->ContourList()[k]->List();
            ASSERT_EQ(p.size(), q.size()) << "seed " << seed << " ring " << k;
            // Bit-equal points: both walks must pick the same segments in the same order.
            for (size_t i = 0; i < p.size(); ++i) {
                EXPECT_EQ(p[i]->FStartPt, q[i]->FStartPt) << "seed " << seed << " ring " << k << " segment " << i;
                EXPECT_EQ(p[i]->FEndPt, q[i]->FEndPt) << "seed " << seed << " ring " << k << " segment " << i;
            }
        }
        rebuilt += a->ContourList().size() != src.ContourList().size();
    }
    EXPECT_GT(rebuilt, 6) << "the scenes must cross for the comparison to mean anything";
}

} // namespace
