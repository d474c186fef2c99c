// The ring rebuild's sets of unwalked segments by winding count against ordered maps: the k-th
// member (serial and entry) and the sizes after random removals, with set sizes at the bitmap
// form's edges (empty, one, around its 64-bit words and its counts per 64 and 4096 words). The
// other forms and the rebuild's pick order are checked in QSegFastPathTest.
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
void ExpectSameAsMaps(const std::vector<std::pair<int32_t, uint64_t>>& adds, std::mt19937& rng, const char* what)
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
            ExpectSameAsMaps(adds, rng, what.c_str());
            if (HasFatalFailure())
                return;
        }
}
