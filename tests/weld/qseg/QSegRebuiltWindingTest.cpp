// The winding of contours that do not cross, after a ring rebuild that zeroed the counts as it
// took the segments, against the same winding from a rebuild that left them (the pass then zeroes
// every segment itself). Inputs are seeded random rings with nested, repeated and reversed copies,
// so that contours take non-zero counts from their containers and from their own orientation.
#include "weld/qseg/curveclass.h"
#include "weld/QSegFixtures.h"
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace curveclass;

namespace {

std::unique_ptr<TCurveList> NestedRings(uint32_t seed, int count)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> at(1e6f, 3e6f), rad(1e5f, 6e5f);
    std::uniform_int_distribution<int> sides(3, 9), kind(0, 5);
    auto L = std::make_unique<TCurveList>();
    auto ring = [&](float cx, float cy, float r, int n, float phase, bool reversed, bool bulge) {
        qsegtest::AddGridRing(*L, cx, cy, r, n, phase, reversed, bulge ? 8.f : 0.f);
    };
    for (int k = 0; k < count; ++k) {
        const float cx = std::round(at(rng)), cy = std::round(at(rng)), r = rad(rng);
        const int n = sides(rng), how = kind(rng);
        ring(cx, cy, r, n, float(k), false, k % 3 == 0);
        if (how == 0) // nested, same direction: the inner one counts twice
            ring(cx, cy, r / 3, n, float(k), false, false);
        else if (how == 1) // nested and reversed: a hole
            ring(cx, cy, r / 3, n, float(k), true, false);
        else if (how == 2) // an exact repeat
            ring(cx, cy, r, n, float(k), false, k % 3 == 0);
        else if (how == 3) // alone and reversed
            ring(cx + 4e6f, cy, r / 2, n, float(k), true, false);
    }
    return L;
}

struct TWound {
    std::vector<std::vector<int32_t>> Counts; // per contour, per segment in ring order
    std::vector<int32_t> Deltas;
    std::vector<bool> Invalid;
};

TWound WindNonCrossing(TCurveList& src, bool clearCounts)
{
    TCrossingPairList pairs;
    TJunctionList junctions;
    auto L = qsegtest::WindingStage(src, pairs, junctions);
    L->ClearContourlist();
    L->RelinkEmptyContours();
    L->RebuildLinkedContours(junctions, pairs, true, clearCounts);
    L->SetNonIntersectingContoursWindingCount();
    TWound w;
    for (int32_t c = 0; c < L->ContourCount(); ++c) {
        TCurveContour* k = L->Contour(c);
        EXPECT_FALSE(k->FCountsCleared) << "the winding pass takes the rebuild's mark";
        std::vector<int32_t> counts;
        for (TQSegment* s : k->FList)
            counts.push_back(s->FWindingCount);
        w.Counts.push_back(std::move(counts));
        w.Deltas.push_back(k->FWindingDelta);
        w.Invalid.push_back(k->FInvalidContour);
    }
    return w;
}

TEST(QSegRebuiltWinding, CountsZeroedByTheRebuildGiveTheCountsOfThePlainPass)
{
    bool sawNonZero = false;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        auto src = NestedRings(seed, 6 + int(seed) * 2);
        const TWound plain = WindNonCrossing(*src, false);
        const TWound fast = WindNonCrossing(*src, true);
        ASSERT_GT(plain.Counts.size(), 1u) << "seed " << seed;
        EXPECT_EQ(fast.Counts, plain.Counts) << "seed " << seed;
        EXPECT_EQ(fast.Deltas, plain.Deltas) << "seed " << seed;
        EXPECT_EQ(fast.Invalid, plain.Invalid) << "seed " << seed;
        for (const auto& c : plain.Counts)
            for (int32_t v : c)
                sawNonZero = sawNonZero || v != 0;
    }
    EXPECT_TRUE(sawNonZero) << "the inputs should give some contour a count other than 0";
}

// A pass over contours the rebuild did not mark still zeroes their segments first: counts left
// by the crossing winding must not leak into the result.
TEST(QSegRebuiltWinding, UnmarkedContoursAreZeroedBeforeTheirCountsAreSummed)
{
    auto src = NestedRings(7, 10);
    TCrossingPairList pairs;
    TJunctionList junctions;
    auto L = qsegtest::WindingStage(*src, pairs, junctions);
    L->ClearContourlist();
    L->RelinkEmptyContours();
    L->RebuildLinkedContours(junctions, pairs, true, false);
    for (int32_t c = 0; c < L->ContourCount(); ++c)
        for (TQSegment* s : L->Contour(c)->FList)
            s->FWindingCount = 1000;
    L->SetNonIntersectingContoursWindingCount();
    const TWound fast = WindNonCrossing(*src, true);
    ASSERT_EQ(size_t(L->ContourCount()), fast.Counts.size());
    for (int32_t c = 0; c < L->ContourCount(); ++c) {
        std::vector<int32_t> counts;
        for (TQSegment* s : L->Contour(c)->FList)
            counts.push_back(s->FWindingCount);
        EXPECT_EQ(counts, fast.Counts[size_t(c)]) << "contour " << c;
    }
}

} // namespace
