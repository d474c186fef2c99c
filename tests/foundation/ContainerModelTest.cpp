// Seeded random operations on the id-sorted containers, checked against std::map after each step.
#include "foundation/hub/Datalists.h"
#include "foundation/hub/LookupList.h"
#include "foundation/base/ReleaseObjClass.h"
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <stdexcept>

namespace {
// Ids from a small range (many duplicates), plus the extremes now and then.
int32_t RandomId(std::mt19937& rng)
{
    // Two draws in sixteen give an extreme id and the rest fall in -30 to 30, 61 different ids, so
    // a run of a few hundred steps keeps hitting ids that are already stored.
    switch (rng() % 16) {
    case 0: return INT32_MIN;
    case 1: return INT32_MAX;
    default: return int32_t(rng() % 61) - 30;
    }
}

// Counts the model's keys below id, which is the index a sorted list gives that id whether it is
// already stored or about to be added. With keys -3 and 5, id 4 gives 1 and id 5 also gives 1.
int32_t ModelPos(const std::map<int32_t, intptr_t>& m, int32_t id)
{
    return int32_t(std::distance(m.begin(), m.lower_bound(id)));
}
} // namespace

TEST(ContainerModel, LookupListMatchesAMap)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        TLookupList L;
        std::map<int32_t, intptr_t> m;
        for (int step = 0; step < 300; ++step) {
            const int32_t id = RandomId(rng);
            // Items start at 1, so a stored item is never null and the lookup check below can use
            // 0 for an absent id.
            const intptr_t item = intptr_t(rng() % 1000 + 1);
            switch (rng() % 6) {
            case 0:
            case 1: {
                // A present id must be refused with -1. The emplace afterwards also leaves an
                // existing entry alone, so list and model both keep the old item.
                const int32_t expected = m.count(id) ? -1 : ModelPos(m, id);
                ASSERT_EQ(L.Add(id, reinterpret_cast<void*>(item)), expected) << seed << " " << step;
                m.emplace(id, item);
                break;
            }
            case 2:
                // Overwriting first does not disturb the expected position, because it depends
                // only on the keys below id.
                m[id] = item;
                ASSERT_EQ(L.AddReplace(id, reinterpret_cast<void*>(item)), ModelPos(m, id));
                break;
            case 3: {
                int calls = 0;
                // The callback reads the model, so the erase has to wait until Remove has
                // returned. The erase count, 0 or 1, is then the number of calls expected.
                L.Remove(id, [&](int32_t gotId, void* got) {
                    ++calls;
                    EXPECT_EQ(gotId, id);
                    EXPECT_EQ(reinterpret_cast<intptr_t>(got), m[id]);
                });
                ASSERT_EQ(calls, int(m.erase(id)));
                break;
            }
            case 4: {
                const int32_t hi = id + int32_t(rng() % 8);
                std::vector<int32_t> gone;
                L.RemoveRange(id, hi, [&](int32_t gotId, void*) { gone.push_back(gotId); });
                std::vector<int32_t> expected;
                // The model is walked backwards because RemoveRange reports the removed ids from
                // highest to lowest.
                for (auto it = m.rbegin(); it != m.rend(); ++it)
                    if (it->first >= id && it->first <= hi)
                        expected.push_back(it->first);
                ASSERT_EQ(gone, expected);
                for (int32_t g : gone)
                    m.erase(g);
                break;
            }
            default:
                // The argument runs from 0 to 78 and is often 0; the list must report itself
                // cached in every case.
                L.BuildLookupTable(int32_t(rng() % 3) * int32_t(rng() % 40));
                ASSERT_TRUE(L.Cached());
                break;
            }
            ASSERT_EQ(L.Count(), int32_t(m.size()));
            ASSERT_TRUE(L.IsSortedCorrectly());
            // Walking by position checks order and items together, and is what covers the two
            // extreme ids, which the probes below leave out.
            int32_t pos = 0;
            for (const auto& [k, v] : m) {
                ASSERT_EQ(*L.IDItems(pos), k);
                ASSERT_EQ(reinterpret_cast<intptr_t>(L.PtrItems(pos)), v);
                ++pos;
            }
            // Probing two ids past each end of the small range adds ids that are never stored, so
            // misses are tested on every step.
            for (int32_t probe = -32; probe <= 32; ++probe) {
                const auto it = m.find(probe);
                ASSERT_EQ(reinterpret_cast<intptr_t>(L.Find(probe)), it == m.end() ? 0 : it->second)
                    << "seed " << seed << " step " << step << " id " << probe << " cached " << L.Cached();
            }
        }
    }
}

// Only ids are compared here; the values in the model are placeholders, since publishing to a
// present id does not store the new value.
TEST(ContainerModel, DataListMatchesAMap)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        TPublishedDatalist L;
        std::map<int32_t, intptr_t> m;
        for (int step = 0; step < 200; ++step) {
            const int32_t id = RandomId(rng);
            const int32_t value = int32_t(rng() % 5);
            switch (rng() % 6) {
            case 0:
            case 1: {
                const int32_t expected = m.count(id) ? -1 : ModelPos(m, id);
                ASSERT_EQ(L.AddKeep(std::make_unique<TDataInt>(id, value)), expected);
                m.emplace(id, value);
                break;
            }
            case 2: L.PublishData(id, value, rng() % 2 ? pmAddNew : pmUpdate); break;
            case 3:
                L.Remove(id);
                m.erase(id);
                break;
            case 4: {
                const int32_t hi = id + int32_t(rng() % 8) - 2;
                // The smallest model id not below the lower bound decides the answer: the range is
                // occupied exactly when that id is at most hi. An upper bound below the lower one
                // therefore has to give false.
                const auto it = m.lower_bound(id);
                ASSERT_EQ(L.HasRange(id, hi), it != m.end() && it->first <= hi) << id << ".." << hi;
                break;
            }
            default: L.SetCached(true); break;
            }
            // PublishData may have added; bring the model up to date from the list's own answer.
            for (int32_t i = 0; i < L.Count(); ++i)
                m.emplace(L.GetItems(i)->ID(), 0);
            // The catch-up loop only adds ids to the model, so an id that the list has lost still
            // shows here as a difference in count.
            ASSERT_EQ(L.Count(), int32_t(m.size()));
            int32_t pos = 0;
            for (const auto& kv : m)
                ASSERT_EQ(L.GetItems(pos++)->ID(), kv.first);
            for (int32_t probe = -32; probe <= 32; ++probe)
                ASSERT_EQ(L.Has(probe), m.count(probe) == 1) << "seed " << seed << " id " << probe;
        }
    }
}

TEST(ContainerModel, ReleaseListMoveToABadPositionKeepsTheEntry)
{
    struct TItem : TRefObj {};
    TReleaseList list;
    auto* a = new TItem;
    auto* b = new TItem;
    list.Add(a);
    list.Add(b);
    // With two entries the valid positions are 0 and 1. The move has to fail without having taken
    // the entry out, or the list would be left one short.
    EXPECT_ANY_THROW(list.Move(0, 2));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0), a);
    EXPECT_EQ(list.Items(1), b);
    list.Move(0, 1);
    EXPECT_EQ(list.Items(0), b);
    EXPECT_EQ(list.Items(1), a);
}
