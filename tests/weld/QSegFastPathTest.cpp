// The plain-quadratic engine's fast paths against the plain ones they replace, on seeded random
// inputs built to hit the cases each shortcut could get wrong: many segments on one small lattice
// (equal boxes with equal, reversed and different geometry, -0 beside +0), repeated rings.
#include "weld/qseg/curveclass.h"
#include "weld/common/RankedSet.h"
#include "weld/qseg/SerialBuckets.h"
#include <map>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace curveclass;

namespace {

// Lines and quadratics between points of a 6 x 6 lattice (spacing 1000 grid units), so that many
// boxes repeat: copies, reversed copies, and curves whose control points differ inside one box.
std::unique_ptr<TCurveList> LatticeSegments(uint32_t seed, size_t count)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, 5), kind(0, 9);
    auto pt = [&] { return TPointF{float(pick(rng) * 1000), float(pick(rng) * 1000)}; };
    auto L = std::make_unique<TCurveList>();
    std::vector<std::pair<TPointF, TPointF>> made;
    for (size_t i = 0; i < count; ++i) {
        const int k = kind(rng);
        TPointF a = pt(), b = pt();
        if (k < 3 && !made.empty()) { // repeat or reverse an earlier line
            const auto& e = made[std::uniform_int_distribution<size_t>(0, made.size() - 1)(rng)];
            a = k == 0 ? e.second : e.first;
            b = k == 0 ? e.first : e.second;
        }
        if (k == 3) { // the same box as a line from -0
            a = TPointF{-0.0f, a.Y};
        }
        if (k >= 8) {
            const TPointF c{std::min(a.X, b.X) + float(pick(rng) % 2) * std::fabs(b.X - a.X),
                            std::min(a.Y, b.Y) + float(pick(rng) % 2) * std::fabs(b.Y - a.Y)};
            L->AddQSpline(a, c, b, 0);
        } else {
            L->AddLine(a, b, 0);
            made.emplace_back(a, b);
        }
        if (i % 7 == 6)
            L->CloseCurrentContour();
    }
    L->CloseCurrentContour();
    return L;
}

TEST(QSegFastPath, OverlapMarksFromHashedBoxesMatchTheSortedGrouping)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        auto L = LatticeSegments(seed, 20 + seed * 25);
        L->RecalcOverlappingSegsBySort();
        std::vector<int32_t> bySort;
        for (const TQSegment* s : L->Flist)
            bySort.push_back(s->FOverlapCount);
        for (TQSegment* s : L->Flist)
            s->FOverlapCount = -7; // stale marks must be cleared
        L->RecalcOverlappingSegs();
        int marked = 0;
        for (size_t k = 0; k < L->Flist.size(); ++k) {
            ASSERT_EQ(L->Flist[k]->FOverlapCount, bySort[k]) << "seed " << seed << " segment " << k;
            marked += bySort[k] > 0;
        }
        EXPECT_GT(marked, 0) << "seed " << seed << ": the lattice should repeat some segments";
    }
}

struct TRec {
    uint64_t Serial;
};
struct TKeyedRec {
    uint64_t Serial;
    TRec* Ptr;
};
struct KeyedRecLess {
    bool operator()(const TKeyedRec& a, const TKeyedRec& b) const { return a.Serial < b.Serial; }
};

// The ring rebuild's sets taken out in a random order (members, repeats, members under another
// key, strangers), each pick the seeded random rank of the lowest set left: the picks and the
// sizes are those of one ranked set per key. Compact serial numbers use the table, spread ones
// (and one serial number under two keys) the sorted fallback.
TEST(QSegFastPath, SerialBucketsPickAndTakeOutAsRankedSetsPerKey)
{
    struct Case {
        const char* what;
        uint64_t spread; // gap between serial numbers
        bool twoKeys;    // one serial number added under two keys
    };
    const Case cases[] = {
        {"compact", 1, false}, {"gaps", 3, false}, {"spread", 1000, false}, {"one serial, two keys", 1, true}};
    for (const Case& c : cases)
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            std::mt19937 rng(seed);
            const size_t n = 50 + seed * 40;
            std::vector<TRec> recs(n);
            std::vector<int32_t> key(n);
            std::vector<size_t> order(n);
            for (size_t i = 0; i < n; ++i) {
                recs[i].Serial = 1000 + i * c.spread;
                key[i] = std::uniform_int_distribution<int32_t>(-2, 3)(rng);
                order[i] = i;
            }
            std::shuffle(order.begin(), order.end(), rng);
            TSerialBuckets<TRec> fast;
            std::map<int32_t, TRankedSet<TKeyedRec, KeyedRecLess>> ref;
            for (size_t i : order) {
                fast.Add(key[i], recs[i].Serial, &recs[i]);
                ref[key[i]].Add({recs[i].Serial, &recs[i]});
                if (i % 5 == 0) { // a repeat
                    fast.Add(key[i], recs[i].Serial, &recs[i]);
                    ref[key[i]].Add({recs[i].Serial, &recs[i]});
                }
            }
            if (c.twoKeys) {
                fast.Add(key[0] + 1, recs[0].Serial, &recs[0]);
                ref[key[0] + 1].Add({recs[0].Serial, &recs[0]});
            }
            fast.Seal();
            for (auto& [k, set] : ref)
                set.Seal();
            ASSERT_EQ(fast.BucketCount(), ref.size()) << c.what;
            size_t bucket = 0;
            size_t picks = 0;
            while (!ref.empty()) {
                auto it = ref.begin();
                if (it->second.empty()) {
                    ref.erase(it);
                    continue;
                }
                while (bucket < fast.BucketCount() && fast.SizeOf(bucket) == 0)
                    ++bucket;
                ASSERT_LT(bucket, fast.BucketCount()) << c.what << " seed " << seed;
                ASSERT_EQ(fast.KeyOf(bucket), it->first) << c.what << " seed " << seed;
                ASSERT_EQ(fast.SizeOf(bucket), it->second.size()) << c.what << " seed " << seed;
                const size_t k = std::uniform_int_distribution<size_t>(0, it->second.size() - 1)(rng);
                const TKeyedRec& want = it->second.nth(k);
                ASSERT_EQ(fast.Nth(bucket, k).Ptr, want.Ptr) << c.what << " seed " << seed << " pick " << picks;
                ++picks;
                // Take out the pick, then a few others: any record under its own key, under a
                // wrong key, a stranger's serial number.
                std::vector<std::pair<int32_t, uint64_t>> outs{{it->first, want.Serial}};
                for (int m = 0; m < 3; ++m) {
                    const size_t i = std::uniform_int_distribution<size_t>(0, n - 1)(rng);
                    outs.push_back({key[i] + (m == 1 ? 1 : 0), recs[i].Serial});
                }
                outs.push_back({it->first, 7});
                for (const auto& [kk, serial] : outs) {
                    fast.Erase(kk, serial);
                    if (auto r = ref.find(kk); r != ref.end())
                        r->second.erase({serial, nullptr});
                }
            }
            for (size_t b = 0; b < fast.BucketCount(); ++b)
                EXPECT_EQ(fast.SizeOf(b), 0u) << c.what << " seed " << seed;
            EXPECT_GT(picks, 5u);
        }
}

} // namespace
