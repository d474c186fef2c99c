#pragma once
// The stable insertion sort both weld engines order their junction segments with: the sorted
// segment order is not transitive (near angles fall back to a top test), which std::sort and
// std::stable_sort may not be given. Equal items keep their order.
#include <cstddef>
#include <utility>
#include <vector>

// Sorts v by the three-way comparison cmp (negative: first argument goes before the second).
template <class T, class Cmp>
void InsertionSort(std::vector<T>& v, Cmp cmp)
{
    for (size_t i = 1; i < v.size(); ++i) {
        T x = std::move(v[i]);
        size_t j = i;
        while (j > 0 && cmp(x, v[j - 1]) < 0) {
            v[j] = std::move(v[j - 1]);
            --j;
        }
        v[j] = std::move(x);
    }
}
