// The ring rebuild's sets of unwalked segments by winding count against ordered maps: the k-th
// member and the sizes after random removals, for serial numbers packed (bitmap form, with the
// set sizes around its 64-bit words and its counts per 64 and 4096 words), packed under keys too
// many for a bitmap each, spread far apart, repeated, and one number under two keys.
#include "weld/qseg/SerialBuckets.h"
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>
#include <map>
#include <random>

namespace {

struct TItemTag {
    int Id;
};

// Adds every (key, serial) to the sets and to the reference (a repeat in one key keeps its first
// entry there), then removes members in random order, some absent, checking ranks as it goes.
void ExpectSameAsMaps(const std::vector<std::pair<int32_t, uint64_t>>& adds, std::mt19937& rng, const char* what,
                      bool checkPtr)
{
    std::vector<TItemTag> tags(adds.size());
    TSerialBuckets<TItemTag> sets;
    std::map<int32_t, std::map<uint64_t, TItemTag*>> ref;
    for (size_t i = 0; i < adds.size(); ++i) {
        tags[i].Id = int(i);
        sets.Add(adds[i].first, adds[i].second, &tags[i]);
        ref[adds[i].first].emplace(adds[i].second, &tags[i]);
    }
    sets.Seal();
    ASSERT_EQ(sets.BucketCount(), ref.size()) << what;
    std::vector<std::pair<int32_t, uint64_t>> members;
    for (const auto& [key, m] : ref)
        for (const auto& [serial, p] : m)
            members.push_back({key, serial});
    std::shuffle(members.begin(), members.end(), rng);
    auto check = [&](size_t step) {
        size_t b = 0;
        for (const auto& [key, m] : ref) {
            ASSERT_EQ(sets.KeyOf(b), key) << what;
            ASSERT_EQ(sets.SizeOf(b), m.size()) << what << " step " << step;
            if (!m.empty()) {
                const std::vector<std::pair<uint64_t, TItemTag*>> flat(m.begin(), m.end());
                // The first, the last and a few between.
                std::vector<size_t> ks{0, m.size() - 1, m.size() / 2};
                for (int r = 0; r < 3; ++r)
                    ks.push_back(std::uniform_int_distribution<size_t>(0, m.size() - 1)(rng));
                for (const size_t k : ks) {
                    const auto& got = sets.Nth(b, k);
                    ASSERT_EQ(got.Serial, flat[k].first) << what << " step " << step << " rank " << k;
                    if (checkPtr)
                        ASSERT_EQ(got.Ptr, flat[k].second) << what << " step " << step << " rank " << k;
                }
            }
            ++b;
        }
    };
    check(0);
    std::uniform_int_distribution<int> absent(0, 4);
    for (size_t s = 0; s < members.size(); ++s) {
        const auto [key, serial] = members[s];
        if (absent(rng) == 0) { // not held: under another key, or a number next to the held ones
            sets.Erase(key + 1, serial);
            sets.Erase(key, serial + uint64_t(members.size()) + 7);
        }
        sets.Erase(key, serial);
        ref[key].erase(serial);
        sets.Erase(key, serial); // a second time: nothing
        if ((s < 64 && members.size() < 5000) || s % (members.size() / 16 + 1) == 0 || s + 1 == members.size())
            check(s + 1);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

} // namespace

TEST(SerialBuckets, PackedNumbersAroundWordAndCountBoundaries)
{
    std::mt19937 rng(4242);
    const size_t sizes[] = {0, 1, 63, 64, 65, 4095, 4096, 4097, 262144, 262145};
    const uint64_t lows[] = {0, 1, 1000003, uint64_t(1) << 40};
    for (const size_t n : sizes)
        for (const int keys : {1, 3}) {
            const uint64_t low = lows[(n + size_t(keys)) % std::size(lows)];
            std::vector<std::pair<int32_t, uint64_t>> adds;
            std::uniform_int_distribution<int32_t> key(-1, keys - 2);
            for (size_t i = 0; i < n; ++i)
                adds.push_back({keys == 1 ? 7 : key(rng), low + i});
            std::shuffle(adds.begin(), adds.end(), rng);
            const std::string what = "n " + std::to_string(n) + " keys " + std::to_string(keys);
            ExpectSameAsMaps(adds, rng, what.c_str(), true);
            if (HasFatalFailure())
                return;
        }
}

TEST(SerialBuckets, OtherFormsAgreeWithTheMaps)
{
    std::mt19937 rng(777);
    struct Case {
        const char* what;
        size_t n;
        int keys;
        uint64_t stride; // between numbers (packed when small)
        int repeats;     // one in this many added twice under its key (0: none)
        bool twoKeys;    // one number added under a second key too
    };
    const Case cases[] = {
        {"packed under many keys (sorted sets with a slot table)", 5000, 200, 1, 0, false},
        {"gaps within the packed limit", 3000, 4, 3, 0, false},
        {"spread far apart", 4097, 5, 1000, 0, false},
        {"spread to the top of the range", 300, 2, uint64_t(1) << 54, 0, false},
        {"packed with repeats", 4097, 3, 1, 5, false},
        {"spread with repeats", 2000, 3, 977, 4, false},
        {"packed, one number under two keys", 4096, 3, 1, 0, true},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int32_t, uint64_t>> adds;
        std::uniform_int_distribution<int32_t> key(0, c.keys - 1);
        std::uniform_int_distribution<int> rep(0, std::max(c.repeats, 1) - 1);
        for (size_t i = 0; i < c.n; ++i) {
            const int32_t k = key(rng);
            adds.push_back({k, 5 + i * c.stride});
            if (c.repeats > 0 && rep(rng) == 0)
                adds.push_back({k, 5 + i * c.stride});
        }
        if (c.twoKeys)
            adds.push_back({adds[c.n / 2].first + 1, adds[c.n / 2].second});
        std::shuffle(adds.begin(), adds.end(), rng);
        // Which of two repeats a set keeps is not part of its promise where they are sorted.
        ExpectSameAsMaps(adds, rng, c.what, c.repeats == 0);
        if (HasFatalFailure())
            return;
    }
}
