#pragma once
// A stable sort of records held by pointer whose order reads a few fields of the records (and of
// the segments they name): the fields are copied into a flat list once, that list is sorted, and
// the records follow. The result is the stable sort by less(key(a), key(b)); the sort no longer
// jumps through memory for every comparison.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

// The records of v, keys copied once into a flat list of {K, I} entries, put into the order
// sortEntries(entries) gives that list.
template <class P, class MakeKey, class SortEntries>
void SortRecordsByKey(std::vector<P>& v, MakeKey key, SortEntries sortEntries)
{
    using Key = decltype(key(v.front()));
    struct TEntry {
        Key K;
        size_t I;
    };
    if (v.size() < 2)
        return;
    std::vector<TEntry> e;
    e.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        e.push_back({key(v[i]), i});
    sortEntries(e);
    std::vector<P> out;
    out.reserve(v.size());
    for (const TEntry& x : e)
        out.push_back(std::move(v[x.I]));
    v = std::move(out);
}

template <class P, class MakeKey, class Less>
void StableSortByKey(std::vector<P>& v, MakeKey key, Less less)
{
    SortRecordsByKey(v, key, [&less](auto& e) {
        std::stable_sort(e.begin(), e.end(), [&less](const auto& a, const auto& b) { return less(a.K, b.K); });
    });
}

// The stable sort of v by a float key (by key(a) < key(b)) as three counting passes over the
// key's bits (11, 11 and 10 of them, a pass left out where every key has the same digit) instead
// of comparisons: -0 is taken as 0, so keys equal as floats keep their order. False, and v left
// as it was, when a key is not a number (only a comparison sort gives the order expected then).
template <class T, class KeyOf>
bool StableSortByFloatBits(std::vector<T>& v, KeyOf key)
{
    const size_t n = v.size();
    if (n < 2)
        return true;
    if (n > std::numeric_limits<uint32_t>::max())
        return false;
    struct TEntry {
        uint32_t K, I;
    };
    std::vector<TEntry> e(n), tmp(n);
    for (size_t i = 0; i < n; ++i) {
        const float f = float(key(v[i])) + 0.0f;
        if (std::isnan(f))
            return false;
        uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        e[i] = {b & 0x80000000u ? ~b : b | 0x80000000u, uint32_t(i)};
    }
    uint32_t count[2048];
    for (const int shift : {0, 11, 22}) {
        const uint32_t mask = shift == 22 ? 1023u : 2047u;
        std::fill(std::begin(count), std::end(count), 0u);
        for (const TEntry& x : e)
            ++count[(x.K >> shift) & mask];
        if (count[(e[0].K >> shift) & mask] == n)
            continue; // one digit throughout: the order stays
        uint32_t sum = 0;
        for (uint32_t d = 0; d <= mask; ++d) {
            const uint32_t c = count[d];
            count[d] = sum;
            sum += c;
        }
        for (const TEntry& x : e)
            tmp[count[(x.K >> shift) & mask]++] = x;
        e.swap(tmp);
    }
    std::vector<T> out;
    out.reserve(n);
    for (const TEntry& x : e)
        out.push_back(std::move(v[x.I]));
    v = std::move(out);
    return true;
}
