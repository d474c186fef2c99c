// The set of crossing records seen by the nearby-crossing searches: membership by segments and
// parameters (-0 as 0, a parameter that is not a number never equal), kept through the table's
// growth, and the table's storage handed from one set to the next on a thread.
#include "weld/common/CrossingPairSet.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>

TEST(CrossingPairSet, KeysAreNewOnceAndEqualParametersMatch)
{
    struct Case {
        uint64_t a;
        float ta;
        uint64_t b;
        float tb;
        bool isNew;
    } cases[] = {
        {1, 0.5f, 2, 0.25f, true},         {1, 0.5f, 2, 0.25f, false},        {2, 0.25f, 1, 0.5f, true}, // order counts
        {1, 0.0f, 3, 1.0f, true},          {1, -0.0f, 3, 1.0f, false},        {1, 0.5f, 2, 0.2500001f, true},
        {1, std::nanf(""), 2, 0.5f, true}, {1, std::nanf(""), 2, 0.5f, true},
    };
    TCrossingPairSet set;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(set.Insert(c.a, c.ta, c.b, c.tb), c.isNew) << "case " << i;
    }
}

TEST(CrossingPairSet, GrowthKeepsEveryKey)
{
    for (const size_t expected : {size_t(0), size_t(100), size_t(5000)}) {
        TCrossingPairSet set(expected);
        for (uint64_t k = 1; k <= 20000; ++k)
            ASSERT_TRUE(set.Insert(k, float(k % 7) / 8, k + 1, 0.5f)) << expected << " key " << k;
        for (uint64_t k = 1; k <= 20000; ++k)
            ASSERT_FALSE(set.Insert(k, float(k % 7) / 8, k + 1, 0.5f)) << expected << " key " << k;
    }
}

// A weld's set after another's on the same thread fills the storage the first one left, however
// the second is sized, rather than fresh memory the system must map in again.
TEST(CrossingPairSet, NextSetOnTheThreadReusesTheTable)
{
    {
        TCrossingPairSet first(50000);
        for (uint64_t k = 1; k <= 50000; ++k)
            first.Insert(k, 0.5f, k + 1, 0.5f);
    }
    for (const size_t expected : {size_t(50000), size_t(0), size_t(1000)}) {
        const uint64_t before = TCrossingPairSet::TablesMade();
        {
            TCrossingPairSet next(expected);
            for (uint64_t k = 1; k <= 50000; ++k)
                ASSERT_TRUE(next.Insert(k, 0.25f, k + 2, 0.75f)) << expected;
        }
        EXPECT_EQ(TCrossingPairSet::TablesMade() - before, 0u) << "expected " << expected;
    }
}
