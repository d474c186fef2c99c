#pragma once
// A stable sort of records held by pointer whose order reads a few fields of the records (and of
// the segments they name): the fields are copied into a flat list once, that list is sorted, and
// the records follow. The result is the stable sort by less(key(a), key(b)); the sort no longer
// jumps through memory for every comparison.
#include <algorithm>
#include <cstddef>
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
