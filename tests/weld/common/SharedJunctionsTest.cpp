// The junctions two contours share, found once for all contours, against the merge of the two
// lists: the same (skip index, position) pairs in the same order for every two contours, on random
// lists with repeated junctions within a contour and junctions met by many contours.
#include "weld/common/SharedJunctions.h"
#include "weld/common/SkipMatch.h"
#include <gtest/gtest.h>
#include <random>

namespace {

struct TEntry {
    int32_t Jout = 0;
    int32_t Skip = 0;
};

TEST(SharedJunctions, EveryPairMatchesTheMergeOfItsLists)
{
    auto jout = [](const TEntry& e) { return e.Jout; };
    auto skip = [](const TEntry& e) { return e.Skip; };
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        const int nc = 2 + int(rng() % 12);
        const int nj = 1 + int(rng() % 30); // few junctions: many contours meet at each
        std::vector<std::vector<TEntry>> lists(static_cast<size_t>(nc));
        for (auto& L : lists) {
            const int n = int(rng() % 15);
            for (int i = 0; i < n; ++i)
                L.push_back({int32_t(rng() % uint32_t(nj)), int32_t(i)});
            std::stable_sort(L.begin(), L.end(), [](const TEntry& a, const TEntry& b) { return a.Jout < b.Jout; });
        }
        std::vector<const std::vector<TEntry>*> ptrs;
        for (const auto& L : lists)
            ptrs.push_back(&L);
        const TSharedJunctions shared(ptrs, jout, skip);
        std::vector<std::pair<int32_t, int32_t>> want, got;
        for (int a = 0; a < nc; ++a)
            for (int b = 0; b < nc; ++b) {
                if (a == b)
                    continue;
                MatchSkipEntries(lists[size_t(a)], lists[size_t(b)], jout, skip, want);
                shared.Hits(a, b, got);
                EXPECT_EQ(got, want) << "seed " << seed << " contours " << a << ", " << b;
            }
    }
}

TEST(SharedJunctions, ContoursWithoutEntriesShareNothing)
{
    std::vector<std::vector<TEntry>> lists{{}, {{3, 0}}, {}};
    std::vector<const std::vector<TEntry>*> ptrs{&lists[0], &lists[1], &lists[2]};
    const TSharedJunctions shared(
        ptrs, [](const TEntry& e) { return e.Jout; }, [](const TEntry& e) { return e.Skip; });
    std::vector<std::pair<int32_t, int32_t>> got{{1, 1}};
    shared.Hits(0, 1, got);
    EXPECT_TRUE(got.empty());
    shared.Hits(1, 2, got);
    EXPECT_TRUE(got.empty());
}

} // namespace
