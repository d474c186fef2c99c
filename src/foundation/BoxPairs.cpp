#include "foundation/BoxPairs.h"
#include <algorithm>
#include <cmath>

std::vector<std::pair<int32_t, int32_t>> OverlappingBoxPairs(const std::vector<TBounds2D>& boxes, float tol)
{
    std::vector<std::pair<int32_t, int32_t>> pairs;
    const int32_t n = int32_t(boxes.size());
    std::vector<TBounds2D> b(boxes.size());
    std::vector<int32_t> order, unordered;
    order.reserve(boxes.size());
    for (int32_t i = 0; i < n; ++i) {
        b[size_t(i)] = BoundsNormalize(boxes[size_t(i)]);
        const TBounds2D& q = b[size_t(i)];
        if (std::isnan(q.Min.X) || std::isnan(q.Max.X) || std::isnan(q.Min.Y) || std::isnan(q.Max.Y))
            unordered.push_back(i); // no place in the sweep; met with every box below
        else
            order.push_back(i);
    }
    const double t = tol;
    auto add = [&pairs](int32_t i, int32_t j) { pairs.emplace_back(std::min(i, j), std::max(i, j)); };
    std::stable_sort(order.begin(), order.end(),
                     [&b](int32_t i, int32_t j) { return b[size_t(i)].Min.X < b[size_t(j)].Min.X; });
    // Boxes still reaching the sweep line; one whose right side plus tol falls behind it never
    // meets a later box (their left sides only grow).
    std::vector<int32_t> active;
    for (int32_t j : order) {
        const TBounds2D& bj = b[size_t(j)];
        size_t keep = 0;
        for (int32_t i : active) {
            if (double(b[size_t(i)].Max.X) + t < double(bj.Min.X))
                continue;
            active[keep++] = i;
            if (BoundsOverlapTol(b[size_t(i)], bj, tol))
                add(i, j);
        }
        active.resize(keep);
        active.push_back(j);
    }
    for (int32_t u : unordered)
        for (int32_t i = 0; i < n; ++i)
            if (i != u && (!std::binary_search(unordered.begin(), unordered.end(), i) || i > u) &&
                BoundsOverlapTol(b[size_t(u)], b[size_t(i)], tol))
                add(u, i);
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}
