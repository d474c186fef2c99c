#pragma once
// Small helpers every part of the cutting order shares: the process-wide highest top, box centres
// and containment, the link length the passes measure, and a merge sort for the containment rule.
#include "cutting/order/SiteList.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace cutorder::detail {

// Highest top edge reached by the bounds-based methods (process-wide, not reentrant).
inline float& HighestTop()
{
    static float value = 0;
    return value;
}

inline TPointF Centre(const TBounds2D& b)
{
    return TPointF(float((double(b.Min.X) + b.Max.X) / 2), float((double(b.Min.Y) + b.Max.Y) / 2));
}

// BoundsInsideTol(a, b, 0) inline (a float less than or equal to a float minus a zero margin in
// double is the same test in float): the containment sort and push ask it millions of times.
inline bool BoundsInside(const TBounds2D& a, const TBounds2D& b)
{
    return b.Min.X <= a.Min.X && b.Min.Y <= a.Min.Y && a.Max.X <= b.Max.X && a.Max.Y <= b.Max.Y;
}

// ptmath::f32::Dist (the square root of PtDistSqr's float) with its arithmetic inline, step for
// step: the improvement passes measure links billions of times.
inline double SorterDist(float ax, float ay, float bx, float by)
{
    const double dx = double(bx) - ax, dy = double(by) - ay;
    return std::sqrt(float(dx * dx + dy * dy));
}

inline double SorterDist(const TPointF& a, const TPointF& b) { return SorterDist(a.X, a.Y, b.X, b.Y); }

// Merge sort that tolerates an inconsistent ordering (the containment rule is not transitive): top
// down, the first half of each range the smaller, ties to the first half, so that every comparison
// is the one the plain recursive form makes. The elements are compared by their keys (taken once
// each into one array) and moved once, by an order of indexes merged through one buffer.
template <class T, class Key, class Less>
void MergeSortBy(std::vector<T>& v, Key key, Less less)
{
    const int32_t n = int32_t(v.size());
    if (n < 2)
        return;
    std::vector<decltype(key(v.front()))> keys;
    keys.reserve(size_t(n));
    for (const T& e : v)
        keys.push_back(key(e));
    std::vector<int32_t> order(static_cast<size_t>(n)), buffer(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k)
        order[size_t(k)] = k;
    auto sort = [&](auto& self, int32_t lo, int32_t hi) -> void {
        if (hi - lo < 2)
            return;
        const int32_t mid = lo + (hi - lo) / 2;
        self(self, lo, mid);
        self(self, mid, hi);
        int32_t i = lo, j = mid, k = lo;
        while (i < mid && j < hi) {
            if (less(keys[size_t(order[size_t(j)])], keys[size_t(order[size_t(i)])]))
                buffer[size_t(k++)] = order[size_t(j++)];
            else
                buffer[size_t(k++)] = order[size_t(i++)];
        }
        while (i < mid)
            buffer[size_t(k++)] = order[size_t(i++)];
        while (j < hi)
            buffer[size_t(k++)] = order[size_t(j++)];
        std::copy(buffer.begin() + lo, buffer.begin() + hi, order.begin() + lo);
    };
    sort(sort, 0, n);
    std::vector<T> out;
    out.reserve(size_t(n));
    for (const int32_t k : order)
        out.push_back(std::move(v[size_t(k)]));
    v = std::move(out);
}

} // namespace cutorder::detail
