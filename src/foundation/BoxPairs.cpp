/*
 * Finds which boxes come close to each other without testing each pair, in two independent ways.
 * OverlappingBoxPairs normalizes copies of the boxes, sweeps them by left side with a list of
 * boxes still in reach, and sorts the pairs at the end. SweepCandidates works on the boxes as
 * given, which must already be in ascending order of Min.X, and narrows the search with horizontal
 * bands. Its result is only a list of candidates for the caller's own exact test.
 */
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
        // NaN breaks the ordering that the sort by Min.X relies on, so these boxes are kept out of
        // the sweep.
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
            // Compacts the list in place while reading it; keep never passes the read position, so
            // no unread entry is overwritten.
            active[keep++] = i;
            if (BoundsOverlapTol(b[size_t(i)], bj, tol))
                add(i, j);
        }
        active.resize(keep);
        active.push_back(j);
    }
    // unordered was filled in index order, so the binary search holds. Two NaN boxes 2 and 5 are
    // tested only at u = 2, which avoids a duplicate pair.
    for (int32_t u : unordered)
        for (int32_t i = 0; i < n; ++i)
            if (i != u && (!std::binary_search(unordered.begin(), unordered.end(), i) || i > u) &&
                BoundsOverlapTol(b[size_t(u)], b[size_t(i)], tol))
                add(u, i);
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// On success the candidates of box i are items[first[i]] up to items[first[i + 1]], all with a
// higher index than i. With candidates {1, 3} for box 0 and none for box 1, first starts 0, 2, 2.
// On false, which a NaN or unbounded extent causes, first holds a single 0 and items is empty.
bool SweepCandidates(const std::vector<TBounds2D>& boxes, float xTol, double yTol, std::vector<int32_t>& first,
                     std::vector<int32_t>& items)
{
    const size_t n = boxes.size();
    first.assign(1, 0);
    items.clear();
    if (n == 0)
        return true;
    double y0 = boxes[0].Min.Y, y1 = boxes[0].Max.Y;
    std::vector<double> heights;
    heights.reserve(n);
    for (const TBounds2D& b : boxes) {
        if (std::isnan(b.Min.X) || std::isnan(b.Max.X) || std::isnan(b.Min.Y) || std::isnan(b.Max.Y))
            return false;
        y0 = std::min(y0, double(b.Min.Y));
        y1 = std::max(y1, double(b.Max.Y));
        heights.push_back(std::max(0.0, double(b.Max.Y) - b.Min.Y));
    }
    // Horizontal bands about as tall as a typical box plus the tolerance, at most 4 sqrt(n) of them.
    std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(n / 2), heights.end());
    const double span = y1 - y0;
    const size_t maxBands = size_t(4 * std::sqrt(double(n))) + 1;
    // The lower limit keeps h above zero when the typical box is flat and yTol is 0, since h is a
    // divisor below.
    double h = std::max(heights[n / 2] + 2 * yTol, 1e-9);
    if (!std::isfinite(span) || !std::isfinite(h))
        return false;
    // With 100 boxes maxBands is 41; a span of 1000 and h = 10 would need 100 bands, so h grows to
    // about 24.4.
    if (span / h > double(maxBands))
        h = span / double(maxBands);
    const size_t bands = std::min(maxBands, size_t(span / h) + 1);
    // Clamping sends a y outside the span to the first or last band, so widened ranges never index
    // past the bands.
    auto bandOf = [&](double y) {
        const double k = std::floor((y - y0) / h);
        return size_t(std::clamp(k, 0.0, double(bands - 1)));
    };
    // Each band holds, in ascending order, the boxes whose y range (widened by yTol) meets it.
    std::vector<std::vector<int32_t>> band(bands);
    for (size_t i = 0; i < n; ++i)
        for (size_t b = bandOf(boxes[i].Min.Y - yTol); b <= bandOf(boxes[i].Max.Y + yTol); ++b)
            band[b].push_back(int32_t(i));
    std::vector<int32_t> js;
    for (size_t i = 0; i < n; ++i) {
        const float reach = boxes[i].Max.X + xTol;
        // Relies on the ascending Min.X. A box starting exactly at reach is still included.
        const auto endIt = std::upper_bound(boxes.begin() + std::ptrdiff_t(i) + 1, boxes.end(), reach,
                                            [](float v, const TBounds2D& b) { return v < b.Min.X; });
        const int32_t end = int32_t(endIt - boxes.begin());
        js.clear();
        // Room for the rounding of the caller's float sums at this magnitude.
        const double lo = double(boxes[i].Min.Y) - yTol - 1e-6 * std::fabs(double(boxes[i].Min.Y)),
                     hi = double(boxes[i].Max.Y) + yTol + 1e-6 * std::fabs(double(boxes[i].Max.Y));
        const size_t b0 = bandOf(lo), b1 = bandOf(hi);
        for (size_t b = b0; b <= b1; ++b) {
            const auto& L = band[b];
            // Band lists ascend by index, so this skips box i and those before it, and stops at
            // the first box beyond reach in x.
            for (auto it = std::upper_bound(L.begin(), L.end(), int32_t(i)); it != L.end() && *it < end; ++it) {
                const TBounds2D& q = boxes[size_t(*it)];
                if (double(q.Min.Y) <= hi && double(q.Max.Y) >= lo)
                    js.push_back(*it);
            }
        }
        // A box that spans several bands is met once in each, so repeats are removed; a single
        // band is already ordered and unique.
        if (b1 > b0) {
            std::sort(js.begin(), js.end());
            js.erase(std::unique(js.begin(), js.end()), js.end());
        }
        items.insert(items.end(), js.begin(), js.end());
        first.push_back(int32_t(items.size()));
    }
    return true;
}
