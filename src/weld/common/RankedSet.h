#pragma once
// A set filled once and then emptied, in the order of Less, whose k-th remaining element is found
// in log n steps (a count tree over the order) where stepping through a std::set takes k. The
// plain-quadratic welder picks its ring starts by a seeded random rank from it.
#include <algorithm>
#include <cstddef>
#include <vector>

template <class T, class Less>
class TRankedSet {
public:
    void Add(const T& v) { FItems.push_back(v); }
    // After the last Add: sorts and drops repeats (elements equal under Less), as a set holds one.
    void Seal()
    {
        std::sort(FItems.begin(), FItems.end(), Less());
        FItems.erase(std::unique(FItems.begin(), FItems.end(),
                                 [](const T& a, const T& b) { return !Less()(a, b) && !Less()(b, a); }),
                     FItems.end());
        const size_t n = FItems.size();
        FTree.assign(n + 1, 0);
        for (size_t i = 1; i <= n; ++i) {
            ++FTree[i];
            const size_t j = i + LowBit(i);
            if (j <= n)
                FTree[j] += FTree[i];
        }
        FHeld.assign(n, true);
        FCount = n;
    }
    bool empty() const { return FCount == 0; }
    size_t size() const { return FCount; }
    // Nothing for an element not held.
    void erase(const T& v)
    {
        auto it = std::lower_bound(FItems.begin(), FItems.end(), v, Less());
        if (it == FItems.end() || Less()(v, *it) || !FHeld[size_t(it - FItems.begin())])
            return;
        const size_t k = size_t(it - FItems.begin());
        FHeld[k] = false;
        --FCount;
        for (size_t i = k + 1; i < FTree.size(); i += LowBit(i))
            --FTree[i];
    }
    // The k-th held element (from 0, k < size()) in order.
    const T& nth(size_t k) const
    {
        size_t pos = 0, rem = k + 1, step = 1;
        while (step * 2 < FTree.size())
            step *= 2;
        for (; step > 0; step /= 2)
            if (pos + step < FTree.size() && FTree[pos + step] < rem) {
                pos += step;
                rem -= FTree[pos];
            }
        return FItems[pos];
    }

private:
    static size_t LowBit(size_t i) { return i & (~i + 1); }
    std::vector<T> FItems;
    std::vector<size_t> FTree;
    std::vector<bool> FHeld;
    size_t FCount = 0;
};
