// The marking identity set against the shifting binary list it replaces where a set only shrinks:
// the same first object and the same answers to every removal on a seeded sequence.
#include "weld/common/BinaryList.h"
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace {

struct TObj : TSerialObj {};

TEST(IdentitySet, AgreesWithTheBinaryListOnRandomRemovals)
{
    std::mt19937 rng(3411);
    for (int trial = 0; trial < 20; ++trial) {
        const int n = 1 + trial * 7;
        std::vector<std::unique_ptr<TObj>> objs;
        for (int i = 0; i < n; ++i)
            objs.push_back(std::make_unique<TObj>());
        std::vector<TObj*> order;
        for (auto& o : objs)
            order.push_back(o.get());
        std::shuffle(order.begin(), order.end(), rng);
        TBinaryList ref;
        TIdentitySet set;
        for (TObj* o : order) {
            ref.Add(o);
            set.Add(o);
        }
        ref.SortObjects();
        set.SortObjects();
        TObj stranger;
        std::uniform_int_distribution<int> pick(0, n - 1);
        while (!ref.IsEmpty()) {
            ASSERT_FALSE(set.IsEmpty());
            ASSERT_EQ(set.Count(), ref.Count());
            ASSERT_EQ(set.First(), ref.First());
            // Mostly the first (as the contour walks do), sometimes any, sometimes one gone.
            const int r = pick(rng) % 4;
            const TSerialObj* o = r == 0 ? objs[size_t(pick(rng))].get() : r == 1 ? &stranger : ref.First();
            ASSERT_EQ(set.RemoveObj(o), ref.RemoveObj(o)) << "trial " << trial;
        }
        EXPECT_TRUE(set.IsEmpty());
        EXPECT_EQ(set.First(), nullptr);
        EXPECT_FALSE(set.RemoveObj(objs[0].get()));
    }
}

} // namespace
