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

namespace {

// Serial numbers far apart (other objects made in between) take the sorted path instead of the
// number table; an object held twice is removed one copy at a time; both agree with the list.
TEST(IdentitySet, AgreesWithTheBinaryListWithSpreadNumbersAndRepeats)
{
    std::mt19937 rng(77);
    for (int spread : {0, 50}) {
        std::vector<std::unique_ptr<TObj>> objs, filler;
        for (int i = 0; i < 40; ++i) {
            objs.push_back(std::make_unique<TObj>());
            for (int k = 0; k < spread; ++k)
                filler.push_back(std::make_unique<TObj>());
        }
        std::vector<TObj*> order;
        for (auto& o : objs)
            order.push_back(o.get());
        order.push_back(objs[7].get()); // held twice
        std::shuffle(order.begin(), order.end(), rng);
        TBinaryList ref;
        TIdentitySet set;
        for (TObj* o : order) {
            ref.Add(o);
            set.Add(o);
        }
        ref.SortObjects();
        set.SortObjects();
        EXPECT_TRUE(set.Contains(objs[7].get()));
        ASSERT_TRUE(set.RemoveObj(objs[7].get()));
        ASSERT_TRUE(ref.RemoveObj(objs[7].get()));
        EXPECT_TRUE(set.Contains(objs[7].get())) << "one copy left, spread " << spread;
        while (!ref.IsEmpty()) {
            ASSERT_EQ(set.Count(), ref.Count());
            ASSERT_EQ(set.First(), ref.First());
            const TSerialObj* o = ref.First();
            ASSERT_EQ(set.RemoveObj(o), ref.RemoveObj(o));
            if (!ref.IsEmpty() && ref.First() != o) {
                EXPECT_FALSE(set.Contains(o)) << "spread " << spread;
            }
        }
        EXPECT_TRUE(set.IsEmpty());
        EXPECT_FALSE(set.RemoveObj(nullptr));
    }
}

} // namespace
