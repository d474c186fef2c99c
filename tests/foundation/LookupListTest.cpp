/*
 * Exercises a list that keeps int32 ids sorted, pairs each id with a raw pointer or a shared
 * reference, and can answer finds through an optional hash table. The tests fill a list with Add
 * or AddReplace, compare ids and indexes, and repeat finds after BuildLookupTable to show that the
 * table changes no answer. Add and Remove drop the table, so it has to be built again after the
 * last change. The raw list leaves its items to the caller, while the interface list holds one
 * shared reference per pair.
 */
#include "foundation/hub/LookupList.h"
#include "platform/Exceptions.h"
#include <gtest/gtest.h>
#include <cfenv>
#include <climits>
#include <random>
#include <vector>

namespace {
// Reads each id through IDItems, which gives a pointer that is null outside 0..Count-1; the loop
// stays inside that range, so the dereference is valid.
std::vector<int32_t> LookupIds(const TLookupList& l)
{
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < l.Count(); ++i)
        ids.push_back(*l.IDItems(i));
    return ids;
}
// Only the addresses matter, as distinct non-null items; the int values are never read.
int Tag[8];
// Alive is the number of constructed objects not yet destroyed, which makes the freeing of an item
// visible.
struct TCounted {
    static inline int Alive = 0;
    TCounted() { ++Alive; }
    ~TCounted() { --Alive; }
};
} // namespace

TEST(LookupList, AddKeepsIdsSortedAndRefusesDuplicates)
{
    TLookupList l;
    // Add returns the index where the id lands: 5 goes to 0, 1 takes 0 and pushes 5 up, and 3 then
    // fits between them at 1.
    EXPECT_EQ(l.Add(5, &Tag[5]), 0);
    EXPECT_EQ(l.Add(1, &Tag[1]), 0);
    EXPECT_EQ(l.Add(3, &Tag[3]), 1);
    EXPECT_EQ(LookupIds(l), (std::vector<int32_t>{1, 3, 5}));
    // A duplicate id is refused with -1 and the stored item stays, as the Find below shows.
    EXPECT_EQ(l.Add(3, &Tag[0]), -1);
    EXPECT_EQ(l.Find(3), &Tag[3]);
    EXPECT_EQ(l.IDItems(3), nullptr);
    EXPECT_EQ(l.IDItems(-1), nullptr);
    EXPECT_EQ(l.PtrItems(0), &Tag[1]);
    EXPECT_EQ(l.PtrItems(3), nullptr);
    EXPECT_TRUE(l.IsSortedCorrectly());
}

TEST(LookupList, AddReplaceReplacesTheItemOfAPresentId)
{
    TLookupList l;
    EXPECT_EQ(l.AddReplace(4, &Tag[1]), 0);
    EXPECT_EQ(l.AddReplace(2, &Tag[2]), 0);
    // The result is the index of the present id: 2 sorts before 4, so 4 is at index 1 and Count
    // stays 2.
    EXPECT_EQ(l.AddReplace(4, &Tag[3]), 1);
    EXPECT_EQ(l.Count(), 2);
    EXPECT_EQ(l.Find(4), &Tag[3]);
}

TEST(LookupList, ExtremeIdsAreFoundWithAndWithoutTable)
{
    TLookupList l;
    l.Add(0, &Tag[0]);
    l.Add(INT32_MAX, &Tag[1]);
    l.Add(INT32_MIN, &Tag[2]);
    // These ids span the whole int32 range, where ordering them by subtraction would overflow.
    EXPECT_EQ(LookupIds(l), (std::vector<int32_t>{INT32_MIN, 0, INT32_MAX}));
    for (bool table : {false, true}) {
        if (table)
            l.BuildLookupTable(0);
        EXPECT_EQ(l.Cached(), table);
        EXPECT_EQ(l.Find(INT32_MIN), &Tag[2]);
        EXPECT_EQ(l.Find(INT32_MAX), &Tag[1]);
        EXPECT_EQ(l.Find(0), &Tag[0]);
        EXPECT_EQ(l.Find(7), nullptr);
    }
}

TEST(LookupList, EmptyListFindsNothingEvenWithATable)
{
    TLookupList l;
    EXPECT_EQ(l.Find(1), nullptr);
    l.BuildLookupTable(0);
    EXPECT_TRUE(l.Cached());
    EXPECT_EQ(l.Find(1), nullptr);
}

TEST(LookupList, EveryChangeDropsTheTable)
{
    TLookupList l;
    l.Add(1, &Tag[1]);
    l.BuildLookupTable();
    EXPECT_EQ(l.Add(1, &Tag[1]), -1); // even a change that changes nothing
    EXPECT_FALSE(l.Cached());
    l.BuildLookupTable();
    l.Remove(99);
    EXPECT_FALSE(l.Cached());
}

TEST(LookupList, TableFindsAgreeWithSearchOnRandomIds)
{
    // Seeded: a mix of negative, positive and colliding home slots.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int32_t> dist(INT32_MIN, INT32_MAX);
    TLookupList l;
    std::vector<int32_t> ids;
    for (int i = 0; i < 2000; ++i) {
        // Multiples of 3 from 0 to 1998 give evenly spaced small ids; the others are drawn from
        // the full int32 range.
        const int32_t id = i % 3 == 0 ? i : dist(rng);
        // Storing i + 1 keeps each item non-null, so a hit cannot look like a miss. Ids refused as
        // duplicates stay out of the expected set.
        if (l.Add(id, reinterpret_cast<void*>(intptr_t(i + 1))) >= 0)
            ids.push_back(id);
    }
    EXPECT_TRUE(l.IsSortedCorrectly());
    std::vector<void*> plain;
    for (int32_t id : ids)
        plain.push_back(l.Find(id));
    // Sizes 0 and 1 give the fullest table the list allows, while 2500 leaves spare slots for the
    // at most 2000 ids.
    for (int32_t size : {0, 1, 2500}) {
        l.BuildLookupTable(size); // sizes below Count+1 are raised
        for (size_t k = 0; k < ids.size(); ++k)
            ASSERT_EQ(l.Find(ids[k]), plain[k]) << ids[k];
        EXPECT_EQ(l.Find(-7), nullptr);
    }
}

TEST(LookupList, HashSlotFollowsTheGoldenRatioRule)
{
    EXPECT_EQ(LookupDetail::HashSlot(1, 0), -1);
    // frac(1 * 0.618..) * 10 = 6.18 -> 6; -1 is 4294967295 unsigned.
    EXPECT_EQ(LookupDetail::HashSlot(1, 10), 6);
    const double x = 4294967295.0 * 0.6180339887498949;
    // Rounding can lift a fraction close to 1 up to 1000 itself; the final % 1000 wraps that to
    // slot 0.
    EXPECT_EQ(LookupDetail::HashSlot(-1, 1000), int(std::nearbyint((x - std::trunc(x)) * 1000)) % 1000);
    // The table keeps a free slot and never points outside itself for any id.
    for (int32_t id : {INT32_MIN, -1, 0, 1, INT32_MAX})
        for (int32_t size : {1, 2, 3, 7, 999998}) {
            const int32_t s = LookupDetail::HashSlot(id, size);
            EXPECT_GE(s, 0);
            EXPECT_LT(s, size);
        }
}

TEST(LookupList, RemoveRangeTakesExactlyTheRangeHighestFirst)
{
    TLookupList l;
    // 10 and 20 are the ends of the range and are removed with it; 9 and 21 lie just outside and
    // must stay.
    for (int32_t id : {5, 10, 12, 20, 21, 9})
        l.Add(id, &Tag[0]);
    std::vector<int32_t> removed;
    l.RemoveRange(10, 20, [&](int32_t id, void*) { removed.push_back(id); });
    EXPECT_EQ(removed, (std::vector<int32_t>{20, 12, 10}));
    EXPECT_EQ(LookupIds(l), (std::vector<int32_t>{5, 9, 21}));
}

TEST(LookupList, RemoveCallsTheCallbackOnlyForPresentIds)
{
    TLookupList l;
    l.Add(2, &Tag[2]);
    int calls = 0;
    l.Remove(3, [&](int32_t, void*) { ++calls; });
    EXPECT_EQ(calls, 0);
    l.Remove(2, [&](int32_t id, void* item) {
        ++calls;
        EXPECT_EQ(id, 2);
        EXPECT_EQ(item, &Tag[2]);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(l.Count(), 0);
}

TEST(LookupList, ClearWithDestroyObjectItemFreesItemsTheDestructorDoesNot)
{
    auto* a = new TCounted;
    auto* b = new TCounted;
    {
        TLookupList l;
        l.Add(1, a);
        l.Add(2, b);
        l.Add(3, nullptr);
    }
    EXPECT_EQ(TCounted::Alive, 2); // the destructor never frees items
    // The same two objects go into a second list, and this time Clear gets a callback that frees
    // them. The null item must pass through it too.
    TLookupList l;
    l.Add(1, a);
    l.Add(2, b);
    l.Add(3, nullptr);
    l.Clear(TLookupList::DestroyObjectItem<TCounted>());
    EXPECT_EQ(TCounted::Alive, 0);
    EXPECT_EQ(l.Count(), 0);
}

TEST(LookupList, OversizedTableFailsTheFind)
{
    TLookupList l;
    l.Add(1, &Tag[1]);
    l.BuildLookupTable(999998);
    EXPECT_EQ(l.Find(1), &Tag[1]);
    // Building with one slot more does not throw; the assertion comes from the Find that uses the
    // table.
    l.BuildLookupTable(999999);
    EXPECT_THROW(l.Find(1), EAssertionFailed);
}

namespace {
struct IThing {
    virtual ~IThing() = default;
    virtual int Value() const = 0;
};
struct TThing : IThing {
    static inline int Alive = 0;
    int V;
    explicit TThing(int v) : V(v) { ++Alive; }
    ~TThing() override { --Alive; }
    int Value() const override { return V; }
};
} // namespace

TEST(LookupInterfaceList, HoldsOneReferencePerPair)
{
    // The counter is static and would carry over if the test ran again in one process.
    TThing::Alive = 0;
    {
        TLookupInterfaceList<IThing> l;
        auto held = std::make_shared<TThing>(7);
        EXPECT_EQ(l.Add(9, held), 0);
        EXPECT_EQ(l.Add(3, std::make_shared<TThing>(3)), 0);
        EXPECT_EQ(l.Add(9, std::make_shared<TThing>(1)), -1);
        EXPECT_EQ(TThing::Alive, 2); // the refused item is gone with its only reference
        // One reference is held here and one by the list.
        EXPECT_EQ(held.use_count(), 2);
        EXPECT_EQ(l.Find(9)->Value(), 7);
        EXPECT_EQ(l.Items(0)->Value(), 3);
        EXPECT_EQ(l.Items(2), nullptr);
        l.BuildLookupTable();
        EXPECT_TRUE(l.Cached());
        EXPECT_EQ(l.Find(3)->Value(), 3);
        EXPECT_EQ(l.Find(4), nullptr);
        l.Remove(3); // held nowhere else: destroyed
        EXPECT_FALSE(l.Cached());
        EXPECT_EQ(TThing::Alive, 1);
        l.Remove(9);
        EXPECT_EQ(held.use_count(), 1);
        // This pair is left in the list, so the count of 0 below needs the list's destructor to
        // release it.
        l.Add(1, std::make_shared<TThing>(1));
    }
    EXPECT_EQ(TThing::Alive, 0);
}
