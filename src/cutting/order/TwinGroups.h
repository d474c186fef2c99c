#pragma once
// Sites that measure alike, grouped so that an index holds each group once.
#include "cutting/order/SiteList.h"
#include "cutting/order/WorkCounters.h"
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace cutorder::detail {

// Groups of equal keys, numbered by their first member: the group of each of keys[0 .. n). The
// first member of each key is found in a hash table (open addressing, at least twice as many
// slots as keys), no allocation per key; AlikeSlotsCount() counts the slots looked at.
using TAlikeKey = std::array<uint32_t, 8>;

inline uint64_t AlikeHash(const TAlikeKey& key)
{
    uint64_t h = 0;
    for (const uint32_t w : key)
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 29);
}

inline std::vector<int32_t> GroupAlike(const std::vector<TAlikeKey>& keys, int32_t& groups)
{
    const size_t n = keys.size();
    std::vector<int32_t> group(n);
    size_t tableSize = 16;
    while (tableSize < 2 * n)
        tableSize *= 2;
    std::vector<int32_t> firstAt(tableSize, -1); // the first member of the key placed in each slot
    groups = 0;
    uint64_t looked = 0;
    for (size_t k = 0; k < n; ++k)
        for (size_t i = size_t(AlikeHash(keys[k])) & (tableSize - 1);; i = (i + 1) & (tableSize - 1)) {
            ++looked;
            const int32_t f = firstAt[i];
            if (f < 0) {
                firstAt[i] = int32_t(k);
                group[k] = groups++;
                break;
            }
            if (keys[size_t(f)] == keys[k]) {
                group[k] = group[size_t(f)];
                break;
            }
        }
    AlikeSlotsCount() += looked;
    return group;
}

// Sites that a chain's measure weighs alike (equal keys, bit for bit) in groups: an index holds a
// group once, and the group gives the lowest position among its sites not yet placed, so copies
// stacked on each other cost a search one entry rather than one each. Sites are named by their
// first position; their positions are the caller's, told of each move (a site not yet placed only
// ever moves to a later position, so a stale entry of a group's heap never comes true again).
class TTwinGroups {
public:
    using TKey = TAlikeKey;

    template <class KeyOf>
    TTwinGroups(int32_t first, int32_t last, KeyOf keyOf)
        : FGroupOf(static_cast<size_t>(last) + 1, -1), FPlaced(static_cast<size_t>(last) + 1, 0)
    {
        std::vector<TKey> keys;
        keys.reserve(size_t(std::max(last - first + 1, 0)));
        for (int32_t k = first; k <= last; ++k)
            keys.push_back(keyOf(k));
        int32_t groups = 0;
        const std::vector<int32_t> group = GroupAlike(keys, groups);
        // The members of group g: FMembers[FFirst[g] .. FFirst[g + 1]), in rising positions.
        FFirst.assign(size_t(groups) + 1, 0);
        for (const int32_t g : group)
            ++FFirst[size_t(g) + 1];
        for (size_t g = 1; g < FFirst.size(); ++g)
            FFirst[g] += FFirst[g - 1];
        FMembers.resize(group.size());
        FLeft.assign(size_t(groups), 0);
        FHeapOf.assign(size_t(groups), -1);
        for (int32_t k = first; k <= last; ++k) {
            const int32_t g = group[size_t(k - first)];
            FGroupOf[size_t(k)] = g;
            FMembers[size_t(FFirst[size_t(g)] + FLeft[size_t(g)]++)] = k;
        }
        // A large group keeps its members in a heap (rising positions: sorted is a heap); a small
        // one is looked through.
        for (int32_t g = 0; g < groups; ++g)
            if (FLeft[size_t(g)] > kLookedThrough) {
                FHeapOf[size_t(g)] = int32_t(FHeaps.size());
                FHeaps.emplace_back();
                for (int32_t k = FFirst[size_t(g)]; k < FFirst[size_t(g) + 1]; ++k)
                    FHeaps.back().push_back({FMembers[size_t(k)], FMembers[size_t(k)]});
            }
    }

    int32_t Count() const { return int32_t(FLeft.size()); }
    int32_t GroupOf(int32_t site) const { return FGroupOf[size_t(site)]; }
    int32_t Leader(int32_t g) const { return FMembers[size_t(FFirst[size_t(g)])]; }
    int32_t Left(int32_t g) const { return FLeft[size_t(g)]; }

    // The lowest position of the group's sites not yet placed (the group has one).
    int32_t Lowest(int32_t g, const std::vector<int32_t>& pos)
    {
        if (FHeapOf[size_t(g)] < 0) {
            int32_t lowest = std::numeric_limits<int32_t>::max();
            for (int32_t k = FFirst[size_t(g)]; k < FFirst[size_t(g) + 1]; ++k)
                if (!FPlaced[size_t(FMembers[size_t(k)])])
                    lowest = std::min(lowest, pos[size_t(FMembers[size_t(k)])]);
            return lowest;
        }
        auto& h = FHeaps[size_t(FHeapOf[size_t(g)])];
        for (;;) {
            const auto [p, site] = h.front();
            if (!FPlaced[size_t(site)] && pos[size_t(site)] == p)
                return p;
            std::pop_heap(h.begin(), h.end(), std::greater<>());
            h.pop_back();
        }
    }

    void Moved(int32_t site, int32_t to)
    {
        const int32_t g = FGroupOf[size_t(site)];
        if (FHeapOf[size_t(g)] >= 0) {
            auto& h = FHeaps[size_t(FHeapOf[size_t(g)])];
            h.push_back({to, site});
            std::push_heap(h.begin(), h.end(), std::greater<>());
        }
    }

    // True when the site was its group's last.
    bool Placed(int32_t site)
    {
        FPlaced[size_t(site)] = 1;
        return --FLeft[size_t(FGroupOf[size_t(site)])] == 0;
    }

    static TKey PointsKey(const TPointF& a, const TPointF& b)
    {
        return {std::bit_cast<uint32_t>(a.X), std::bit_cast<uint32_t>(a.Y), std::bit_cast<uint32_t>(b.X),
                std::bit_cast<uint32_t>(b.Y), 0, 0, 0, 0};
    }

    static TKey BoundsKey(const TBounds2D& a, const TBounds2D& b)
    {
        const TKey p = PointsKey(a.Min, a.Max), q = PointsKey(b.Min, b.Max);
        return {p[0], p[1], p[2], p[3], q[0], q[1], q[2], q[3]};
    }

private:
    static constexpr int32_t kLookedThrough = 8;
    std::vector<int32_t> FGroupOf, FFirst, FMembers, FLeft, FHeapOf;
    std::vector<uint8_t> FPlaced;
    std::vector<std::vector<std::pair<int32_t, int32_t>>> FHeaps; // (position, site), least first
};

} // namespace cutorder::detail
