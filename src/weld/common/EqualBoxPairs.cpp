#include "weld/common/EqualBoxPairs.h"
#include <bit>
#include <cstdint>

namespace {

uint64_t Mix(uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// Equal boxes (by ==) hash alike: -0 counts as 0.
uint32_t HashOf(const TBoxKey& k)
{
    uint32_t b[4];
    for (size_t i = 0; i < 4; ++i)
        b[i] = k[i] == 0 ? 0u : std::bit_cast<uint32_t>(k[i]);
    return uint32_t((Mix(uint64_t(b[0]) | uint64_t(b[1]) << 32) ^ (Mix(uint64_t(b[2]) | uint64_t(b[3]) << 32) * 31)) >>
                    32);
}

} // namespace

void ForEachEqualBoxPair(const std::vector<TBoxKey>& keys, const std::function<void(size_t, size_t)>& pair)
{
    // 32 bits of hash are plenty: a collision only costs a comparison of the two boxes.
    struct THashed {
        uint32_t H;
        uint32_t I;
    };
    const size_t n = keys.size();
    std::vector<THashed> a(n), b(n);
    for (size_t i = 0; i < n; ++i)
        a[i] = {HashOf(keys[i]), uint32_t(i)};
    // Least significant byte first: stable, so equal hashes stay in list order.
    std::array<uint32_t, 257> count;
    for (int shift = 0; shift < 32; shift += 8) {
        count.fill(0);
        for (const THashed& e : a)
            ++count[size_t((e.H >> shift) & 0xff) + 1];
        for (size_t d = 1; d < count.size(); ++d)
            count[d] += count[d - 1];
        for (const THashed& e : a)
            b[count[size_t((e.H >> shift) & 0xff)]++] = e;
        a.swap(b);
    }
    size_t i = 0;
    while (i < n) {
        size_t j = i + 1;
        while (j < n && a[j].H == a[i].H)
            ++j;
        // A run of one hash: mostly one box, but a collision can mix groups (and NaN equals nothing).
        for (size_t p = i; p < j; ++p)
            for (size_t q = p + 1; q < j; ++q)
                if (keys[a[p].I] == keys[a[q].I])
                    pair(a[p].I, a[q].I);
        i = j;
    }
}
