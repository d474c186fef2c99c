// Equal-box overlap marks: a 32-bit hash of each box, radix-sorted, instead of a stable sort of the
// boxes (the sort's order never mattered, only which boxes are equal).
#include "weld/qrseg/QRSegOverlaps.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace qrseg {

namespace {

bool RunOver(TQRSegment* a, TQRSegment* b) { return !a->IsDifferentFrom(b) || !a->IsDifferentFromReverse(b); }

uint64_t Mix(uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// Equal boxes (by ==) give equal hashes: -0 counts as 0.
uint64_t HashOf(const std::array<float, 4>& k)
{
    uint32_t b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = k[size_t(i)] == 0 ? 0u : std::bit_cast<uint32_t>(k[size_t(i)]);
    return Mix(uint64_t(b[0]) | uint64_t(b[1]) << 32) ^ (Mix(uint64_t(b[2]) | uint64_t(b[3]) << 32) * 31);
}

} // namespace

void CountEqualBoxOverlapsSorted(std::vector<TKeyedBox>& v)
{
    std::stable_sort(v.begin(), v.end(), [](const TKeyedBox& a, const TKeyedBox& b) { return a.K < b.K; });
    size_t i = 0;
    while (i < v.size()) {
        size_t j = i + 1;
        while (j < v.size() && v[j].K == v[i].K)
            ++j;
        for (size_t a = i; a < j; ++a)
            for (size_t b = a + 1; b < j; ++b)
                if (RunOver(v[a].S, v[b].S)) {
                    ++v[a].S->FOverlapCount;
                    ++v[b].S->FOverlapCount;
                }
        i = j;
    }
}

void CountEqualBoxOverlaps(std::vector<TKeyedBox>& v)
{
    // 32 bits of hash are plenty: a collision only costs a comparison of the two boxes.
    struct THashed {
        uint32_t H;
        uint32_t I;
    };
    const size_t n = v.size();
    std::vector<THashed> a(n), b(n);
    for (size_t i = 0; i < n; ++i) {
        const auto& k = v[i].K;
        if (std::isnan(k[0]) || std::isnan(k[1]) || std::isnan(k[2]) || std::isnan(k[3])) {
            CountEqualBoxOverlapsSorted(v);
            return;
        }
        a[i] = {uint32_t(HashOf(k) >> 32), uint32_t(i)};
    }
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
        // A run of one hash: mostly one box, but a collision can mix groups.
        for (size_t p = i; p < j; ++p)
            for (size_t q = p + 1; q < j; ++q) {
                TKeyedBox& x = v[a[p].I];
                TKeyedBox& y = v[a[q].I];
                if (x.K == y.K && RunOver(x.S, y.S)) {
                    ++x.S->FOverlapCount;
                    ++y.S->FOverlapCount;
                }
            }
        i = j;
    }
}

} // namespace qrseg
