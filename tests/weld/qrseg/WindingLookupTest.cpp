// The flat winding-count lookup of the ring rebuild against a plain model (an ordered set of
// segments per count): the same first segment after every take-out, the same answer to every
// take-out (held, not held, taken twice), also when a segment's list index or slot no longer
// matches.
#include "weld/qrseg/QRSegUtils.h"
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

namespace {

using namespace qrseg;

struct TBySerial {
    bool operator()(const TQRSegment* a, const TQRSegment* b) const { return a->SerialId() < b->SerialId(); }
};

TQRSegment* ModelFirst(const std::map<int32_t, std::set<TQRSegment*, TBySerial>>& m)
{
    for (const auto& [key, set] : m)
        if (!set.empty())
            return *set.begin();
    return nullptr;
}

// Take-outs, mostly of the first segment (as the rebuild does), sometimes of any segment, held or
// not: the lookup answers as the model, and keeps the same first segment and count.
void ExpectTakeOutsAsModel(TWCLookup& L, const TSegPtrs& segs,
                           std::map<int32_t, std::set<TQRSegment*, TBySerial>>& model, std::mt19937& rng, int steps,
                           int trial)
{
    std::uniform_int_distribution<int> coin(0, 4);
    for (int step = 0; step < steps; ++step) {
        ASSERT_EQ(L.First(), ModelFirst(model)) << "trial " << trial << " step " << step;
        TQRSegment* s = coin(rng) < 2 && L.First()
                            ? L.First()
                            : segs[std::uniform_int_distribution<size_t>(0, segs.size() - 1)(rng)];
        auto it = model.find(s->FWindingCount);
        const bool want = it != model.end() && it->second.erase(s) > 0;
        ASSERT_EQ(L.Take(s), want) << "trial " << trial << " step " << step;
    }
    size_t live = 0;
    for (const auto& [k, set] : model)
        live += set.size();
    EXPECT_EQ(L.Count(), int32_t(live));
}

TEST(WindingLookup, AgreesWithOrderedSetsOnRandomTakeOuts)
{
    std::mt19937 rng(1717);
    for (int trial = 0; trial < 16; ++trial) {
        const int n = 1 + trial * 23;
        std::vector<std::unique_ptr<TQRSegment>> own;
        for (int i = 0; i < n; ++i)
            own.push_back(TQRSegment::CreateLine({float(i), 0}, {float(i), 5}, 0));
        // Serial numbers spread far apart in some trials (made between many other objects).
        if (trial % 4 == 3)
            for (int k = 0; k < 5000; ++k)
                own.push_back(TQRSegment::CreateLine({0, 0}, {1, 1}, 0));
        TSegPtrs segs;
        for (int i = 0; i < n; ++i)
            segs.push_back(own[size_t(i)].get());
        std::shuffle(segs.begin(), segs.end(), rng); // list order is not identity order
        std::vector<int32_t> keys(segs.size());
        std::vector<uint8_t> held(segs.size());
        std::map<int32_t, std::set<TQRSegment*, TBySerial>> model;
        std::uniform_int_distribution<int> key(-3, 3), coin(0, 4);
        for (size_t i = 0; i < segs.size(); ++i) {
            keys[i] = key(rng) == 3 ? 999999999 : key(rng);
            held[i] = coin(rng) != 0;
            segs[i]->FIndexNo = int32_t(i);
            segs[i]->FWindingCount = keys[i];
            if (held[i])
                model[keys[i]].insert(segs[i]);
        }
        TWCLookup L;
        L.Build(segs, keys, held);
        // A few segments whose list index went stale: found by count and identity instead.
        for (int k = 0; k < n / 10; ++k)
            segs[std::uniform_int_distribution<size_t>(0, segs.size() - 1)(rng)]->FIndexNo = -1;
        ExpectTakeOutsAsModel(L, segs, model, rng, 3 * n, trial);
    }
}

// The ring rebuild numbers each segment by its slot (IndexBySlot): the same answers as the model,
// also with some numbers set back to the list index, gone stale, or naming another slot.
TEST(WindingLookup, SlotNumbersAgreeWithOrderedSets)
{
    std::mt19937 rng(2929);
    for (int trial = 0; trial < 16; ++trial) {
        const int n = 1 + trial * 29;
        std::vector<std::unique_ptr<TQRSegment>> own;
        for (int i = 0; i < n; ++i)
            own.push_back(TQRSegment::CreateLine({float(i), 0}, {float(i), 5}, 0));
        TSegPtrs segs;
        for (auto& o : own)
            segs.push_back(o.get());
        std::shuffle(segs.begin(), segs.end(), rng);
        std::vector<int32_t> keys(segs.size());
        std::vector<uint8_t> held(segs.size());
        std::map<int32_t, std::set<TQRSegment*, TBySerial>> model;
        std::uniform_int_distribution<int> key(-3, 3), coin(0, 4);
        for (size_t i = 0; i < segs.size(); ++i) {
            keys[i] = key(rng);
            held[i] = coin(rng) != 0;
            segs[i]->FIndexNo = 77;
            segs[i]->FWindingCount = keys[i];
            if (held[i])
                model[keys[i]].insert(segs[i]);
        }
        TWCLookup L;
        L.Build(segs, keys, held);
        TSegPtrs shorter(segs.begin(), segs.end() - 1);
        EXPECT_FALSE(L.IndexBySlot(shorter)); // another list: nothing set
        EXPECT_EQ(segs[0]->FIndexNo, 77);
        ASSERT_TRUE(L.IndexBySlot(segs));
        std::vector<uint8_t> slotSeen(segs.size(), 0);
        for (size_t i = 0; i < segs.size(); ++i) {
            const int32_t k = segs[i]->FIndexNo;
            if (!held[i]) {
                EXPECT_EQ(k, -1);
                continue;
            }
            ASSERT_GE(k, 0);
            ASSERT_LT(size_t(k), segs.size());
            EXPECT_FALSE(slotSeen[size_t(k)]) << "slot " << k << " given twice";
            slotSeen[size_t(k)] = 1;
        }
        for (int k = 0; k < n / 8; ++k) {
            const size_t i = std::uniform_int_distribution<size_t>(0, segs.size() - 1)(rng);
            switch (coin(rng)) {
            case 0: segs[i]->FIndexNo = int32_t(i); break; // its list index
            case 1: segs[i]->FIndexNo = -1; break;
            case 2: segs[i]->FIndexNo = int32_t(segs.size()) + 3; break;
            default: segs[i]->FIndexNo = segs[std::uniform_int_distribution<size_t>(0, segs.size() - 1)(rng)]->FIndexNo;
            }
        }
        ExpectTakeOutsAsModel(L, segs, model, rng, 3 * n, trial);
    }
}

// A list index that names another held segment's place (two segments' indexes swapped) must not
// take that other segment: each is found by count and identity and taken once.
TEST(WindingLookup, IndexOfAnotherSegmentTakesOnlyItself)
{
    std::vector<std::unique_ptr<TQRSegment>> own;
    TSegPtrs segs;
    for (int i = 0; i < 6; ++i) {
        own.push_back(TQRSegment::CreateLine({float(i), 0}, {float(i), 5}, 0));
        segs.push_back(own.back().get());
    }
    const std::vector<int32_t> keys = {0, 0, 1, 1, 0, 2};
    const std::vector<uint8_t> held(segs.size(), 1);
    for (size_t i = 0; i < segs.size(); ++i) {
        segs[i]->FIndexNo = int32_t(i);
        segs[i]->FWindingCount = keys[i];
    }
    TWCLookup L;
    L.Build(segs, keys, held);
    std::swap(segs[1]->FIndexNo, segs[3]->FIndexNo); // counts 0 and 1: different buckets
    EXPECT_TRUE(L.Take(segs[1]));
    EXPECT_FALSE(L.Take(segs[1]));
    EXPECT_TRUE(L.Take(segs[0]));
    EXPECT_EQ(L.First(), segs[4]); // segment 1 is gone from count 0, not segment 3 from count 1
    EXPECT_TRUE(L.Take(segs[3]));
    EXPECT_FALSE(L.Take(segs[3]));
    EXPECT_EQ(L.Count(), 3);
}

} // namespace
