// Equal-box overlap marks: a 32-bit hash of each box, radix-sorted, instead of a stable sort of the
// boxes (the sort's order never mattered, only which boxes are equal).
#include "weld/qrseg/QRSegOverlaps.h"
#include "weld/common/EqualBoxPairs.h"
#include <algorithm>
#include <cmath>

namespace qrseg {

namespace {

bool RunOver(TQRSegment* a, TQRSegment* b) { return !a->IsDifferentFrom(b) || !a->IsDifferentFromReverse(b); }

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
    std::vector<TBoxKey> keys(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        const auto& k = v[i].K;
        if (std::isnan(k[0]) || std::isnan(k[1]) || std::isnan(k[2]) || std::isnan(k[3])) {
            CountEqualBoxOverlapsSorted(v);
            return;
        }
        keys[i] = k;
    }
    ForEachEqualBoxPair(keys, [&v](size_t i, size_t j) {
        if (RunOver(v[i].S, v[j].S)) {
            ++v[i].S->FOverlapCount;
            ++v[j].S->FOverlapCount;
        }
    });
}

} // namespace qrseg
