// The ranked set against the std::set walk it replaces in the plain-quadratic welder's ring
// starts: the same k-th element and the same contents through seeded removals, repeats included.
#include "weld/common/RankedSet.h"
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <set>

TEST(RankedSet, KthElementAsAStdSetWalk)
{
    std::mt19937 rng(77);
    for (int trial = 0; trial < 30; ++trial) {
        std::uniform_int_distribution<int> value(0, 10 + trial * 20);
        std::set<int> ref;
        TRankedSet<int, std::less<int>> set;
        for (int k = 0; k < trial * 15; ++k) {
            const int v = value(rng);
            ref.insert(v);
            set.Add(v);
        }
        set.Seal();
        while (!ref.empty()) {
            ASSERT_EQ(set.size(), ref.size());
            ASSERT_FALSE(set.empty());
            const size_t k = std::uniform_int_distribution<size_t>(0, ref.size() - 1)(rng);
            ASSERT_EQ(set.nth(k), *std::next(ref.begin(), std::ptrdiff_t(k))) << "trial " << trial;
            // Take out the picked one, or any value (held or not, as the welder's take-out does).
            const int v = rng() % 2 ? set.nth(k) : value(rng);
            ref.erase(v);
            set.erase(v);
        }
        EXPECT_TRUE(set.empty());
    }
}
