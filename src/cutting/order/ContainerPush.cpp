#include "cutting/order/SiteList.h"
#include "cutting/order/OrderBasics.h"
#include "cutting/order/TwinGroups.h"
#include "cutting/order/WorkCounters.h"
#include "foundation/geometry/BoxPairs.h"
#include <algorithm>
#include <bit>
#include <cmath>

using namespace cutorder::detail;

namespace {

// The pairs (container, contained) of distinct boxes where one lies inside the other (as
// BoundsInside; equal boxes both ways), for boxes that are all ordered (Min <= Max, no NaN), in no
// particular order. The contained box's least corner lies in its container: the finite boxes are
// filed by that corner in a grid about as fine as a typical box, and each box looks only in the
// cells it covers. Boxes with an endless side are tested against every box.
std::vector<std::pair<int32_t, int32_t>> ContainedPairs(const std::vector<TBounds2D>& boxes)
{
    std::vector<std::pair<int32_t, int32_t>> pairs;
    const int32_t n = int32_t(boxes.size());
    std::vector<int32_t> finite, endless;
    std::vector<uint8_t> isEndless(size_t(n), 0);
    for (int32_t i = 0; i < n; ++i) {
        const TBounds2D& b = boxes[size_t(i)];
        if (std::isfinite(b.Min.X) && std::isfinite(b.Min.Y) && std::isfinite(b.Max.X) && std::isfinite(b.Max.Y))
            finite.push_back(i);
        else {
            endless.push_back(i);
            isEndless[size_t(i)] = 1;
        }
    }
    for (const int32_t u : endless)
        for (int32_t k = 0; k < n; ++k) {
            if (k == u)
                continue;
            if (BoundsInside(boxes[size_t(k)], boxes[size_t(u)]))
                pairs.emplace_back(u, k);
            if (!isEndless[size_t(k)] && BoundsInside(boxes[size_t(u)], boxes[size_t(k)]))
                pairs.emplace_back(k, u);
        }
    if (finite.empty())
        return pairs;
    const size_t m = finite.size();
    const TBoxGridFrame g = BoxGridFrame(boxes, finite, 0);
    const size_t nx = g.Nx, ny = g.Ny;
    auto cx = [&g](double x) { return g.CellX(x); };
    auto cy = [&g](double y) { return g.CellY(y); };
    // Cell c holds items[first[c] .. first[c + 1]): the boxes whose least corner lies in it.
    std::vector<int32_t> first(nx * ny + 1, 0), items(m), cellOf(m);
    for (size_t k = 0; k < m; ++k) {
        const TBounds2D& b = boxes[size_t(finite[k])];
        cellOf[k] = int32_t(cy(b.Min.Y) * nx + cx(b.Min.X));
        ++first[size_t(cellOf[k]) + 1];
    }
    for (size_t c = 1; c < first.size(); ++c)
        first[c] += first[c - 1];
    {
        std::vector<int32_t> fill(first.begin(), first.end() - 1);
        for (size_t k = 0; k < m; ++k)
            items[size_t(fill[size_t(cellOf[k])]++)] = finite[k];
    }
    for (const int32_t i : finite) {
        const TBounds2D& b = boxes[size_t(i)];
        const size_t ax = cx(b.Min.X), bx = cx(b.Max.X), ay = cy(b.Min.Y), by = cy(b.Max.Y);
        for (size_t y = ay; y <= by; ++y)
            for (size_t c = y * nx + ax, end = y * nx + bx; c <= end; ++c)
                for (int32_t k = first[c]; k < first[c + 1]; ++k) {
                    const int32_t a = items[size_t(k)];
                    if (a != i && BoundsInside(boxes[size_t(a)], b))
                        pairs.emplace_back(i, a);
                }
    }
    return pairs;
}

} // namespace

void TSiteList::PushOuterContainersDown()
{
    // The scan below, step for step: the first node not yet settled goes behind the last later
    // node whose bounds lie strictly inside its own, until it has none. Nodes with equal bounds
    // hold each other back from nothing, so they are one class: a class's contents are found once
    // (from the pairs of distinct boxes), and each class keeps its last node not yet settled. The
    // nodes not yet settled are a linked list whose labels grow along it; a node put behind
    // another takes a label between its neighbours', and where there is none, the fewest nodes
    // around it whose label range is thin enough are spread out (amortized a few a move).
    const int32_t count = Nodecount();
    if (count < 4)
        return;
    const int32_t m = count - 2; // nodes 1 .. count - 2; the ends stay
    auto& steps = PushStepsCount();
    std::vector<TBounds2D> boxes; // one for each class
    std::vector<int32_t> classOf;
    {
        std::vector<TAlikeKey> keys;
        keys.reserve(size_t(m));
        for (int32_t i = 0; i < m; ++i) {
            const TBounds2D b = FNodes[size_t(i + 1)]->StartBounds();
            // (+ 0.0f: a negative zero is the same bound)
            keys.push_back({std::bit_cast<uint32_t>(b.Min.X + 0.0f), std::bit_cast<uint32_t>(b.Min.Y + 0.0f),
                            std::bit_cast<uint32_t>(b.Max.X + 0.0f), std::bit_cast<uint32_t>(b.Max.Y + 0.0f), 0, 0, 0,
                            0});
        }
        int32_t groups = 0;
        classOf = GroupAlike(keys, groups);
        boxes.resize(size_t(groups));
        for (int32_t i = m - 1; i >= 0; --i)
            boxes[size_t(classOf[size_t(i)])] = FNodes[size_t(i + 1)]->StartBounds();
    }
    const int32_t classes = int32_t(boxes.size());
    // The pairs (container, contained) of classes. Bounds that are not ordered (containment need
    // not overlap them) are tested against every class; a NaN bound is inside nothing and holds
    // nothing.
    std::vector<std::pair<int32_t, int32_t>> contains;
    {
        std::vector<int32_t> odd, index;
        std::vector<TBounds2D> ordered;
        for (int32_t k = 0; k < classes; ++k) {
            const TBounds2D& b = boxes[size_t(k)];
            if (b.Min.X <= b.Max.X && b.Min.Y <= b.Max.Y) {
                ordered.push_back(b);
                index.push_back(k);
            } else if (!std::isnan(b.Min.X) && !std::isnan(b.Min.Y) && !std::isnan(b.Max.X) && !std::isnan(b.Max.Y))
                odd.push_back(k);
        }
        for (const auto& [x, y] : ContainedPairs(ordered))
            contains.emplace_back(index[size_t(x)], index[size_t(y)]);
        for (const int32_t u : odd)
            for (int32_t k = 0; k < classes; ++k) {
                if (k == u || (k < u && std::binary_search(odd.begin(), odd.end(), k)))
                    continue; // (two odd classes are tested once)
                if (BoundsInside(boxes[size_t(k)], boxes[size_t(u)]))
                    contains.emplace_back(u, k);
                if (BoundsInside(boxes[size_t(u)], boxes[size_t(k)]))
                    contains.emplace_back(k, u);
            }
    }
    steps += contains.size();
    // insideOf[first[c] .. first[c + 1]): the classes whose bounds lie inside class c's.
    std::vector<int32_t> first(size_t(classes) + 1, 0), insideOf(contains.size());
    for (const auto& [x, y] : contains)
        ++first[size_t(x) + 1];
    for (size_t k = 1; k < first.size(); ++k)
        first[k] += first[k - 1];
    {
        std::vector<int32_t> fill(first.begin(), first.end() - 1);
        for (const auto& [x, y] : contains)
            insideOf[size_t(fill[size_t(x)]++)] = y;
    }
    // The nodes not yet settled (indexes 0 .. m - 1 for nodes 1 .. count - 2), labels rising.
    constexpr int32_t kNone = -1;
    constexpr uint64_t kLabelEnd = uint64_t(1) << 62;
    std::vector<int32_t> next(static_cast<size_t>(m)), prev(static_cast<size_t>(m)), left(static_cast<size_t>(classes)), last(static_cast<size_t>(classes), kNone);
    std::vector<uint64_t> label(static_cast<size_t>(m));
    const uint64_t spacing = kLabelEnd / uint64_t(m + 1);
    for (int32_t i = 0; i < m; ++i) {
        next[size_t(i)] = i + 1 < m ? i + 1 : kNone;
        prev[size_t(i)] = i - 1;
        label[size_t(i)] = uint64_t(i + 1) * spacing;
        ++left[size_t(classOf[size_t(i)])];
        last[size_t(classOf[size_t(i)])] = i;
    }
    // x (unlinked) put behind a: between the labels of a and the node after it, or the thinnest
    // range of labels around a of 2^b with n nodes, (n + 1) * 1.5^b <= 2^b, spread out evenly.
    auto insertAfter = [&](int32_t x, int32_t a) {
        const int32_t b = next[size_t(a)];
        const uint64_t lo = label[size_t(a)], hi = b == kNone ? kLabelEnd : label[size_t(b)];
        prev[size_t(x)] = a;
        next[size_t(x)] = b;
        next[size_t(a)] = x;
        if (b != kNone)
            prev[size_t(b)] = x;
        if (hi - lo >= 2) {
            label[size_t(x)] = lo + (hi - lo) / 2;
            return;
        }
        int32_t from = a, to = x; // the nodes in the range, x already in place
        uint64_t n = 2;
        for (int bit = 1;; ++bit) {
            const uint64_t size = uint64_t(1) << bit, base = bit >= 62 ? 0 : lo & ~(size - 1);
            while (prev[size_t(from)] != kNone && label[size_t(prev[size_t(from)])] >= base) {
                from = prev[size_t(from)];
                ++n;
                ++steps;
            }
            while (next[size_t(to)] != kNone && (bit >= 62 || label[size_t(next[size_t(to)])] < base + size)) {
                to = next[size_t(to)];
                ++n;
                ++steps;
            }
            if (bit >= 62 || double(n) * std::pow(1.5, bit) <= double(size)) {
                const uint64_t span = bit >= 62 ? kLabelEnd : size, gap = span / (n + 1);
                uint64_t at = base + gap;
                for (int32_t k = from;; k = next[size_t(k)], at += gap) {
                    label[size_t(k)] = at;
                    ++steps;
                    if (k == to)
                        break;
                }
                return;
            }
        }
    };
    TSiteNodeVec settled;
    settled.reserve(FNodes.size());
    settled.push_back(std::move(FNodes.front()));
    int32_t head = 0, retries = 0;
    auto settle = [&]() {
        const int32_t h = head;
        head = next[size_t(h)];
        if (head != kNone)
            prev[size_t(head)] = kNone;
        --left[size_t(classOf[size_t(h)])];
        settled.push_back(std::move(FNodes[size_t(h + 1)]));
    };
    for (int32_t idx = 1; head != kNone;) {
        const int32_t x = head, c = classOf[size_t(x)];
        int32_t found = kNone;
        steps += uint64_t(first[size_t(c) + 1] - first[size_t(c)]);
        for (int32_t k = first[size_t(c)]; k < first[size_t(c) + 1]; ++k) {
            const int32_t d = insideOf[size_t(k)];
            if (left[size_t(d)] > 0 && (found == kNone || label[size_t(last[size_t(d)])] > label[size_t(found)]))
                found = last[size_t(d)];
        }
        if (found == kNone) {
            settle();
            ++idx;
            retries = 0;
            continue;
        }
        ++steps;
        head = next[size_t(x)];
        prev[size_t(head)] = kNone;
        insertAfter(x, found);
        if (label[size_t(x)] > label[size_t(last[size_t(c)])])
            last[size_t(c)] = x;
        if (++retries >= count - idx) { // the node moved up is kept as it is
            settle();
            ++idx;
            retries = 0;
        }
    }
    settled.push_back(std::move(FNodes.back()));
    FNodes = std::move(settled);
}

void TSiteList::PushOuterContainersDownScan()
{
    const int32_t count = Nodecount();
    // Only bounds strictly inside X's send X down (equal bounds hold nothing back). The node that
    // moves up into X's place may itself contain later nodes (a nest three deep), so the same index
    // is examined again, at most count - idx times.
    int32_t retries = 0;
    for (int32_t idx = 1; idx <= count - 2; ++idx) {
        const TBounds2D xb = FNodes[size_t(idx)]->StartBounds();
        int32_t found = -1;
        for (int32_t j = idx + 1; j <= count - 2; ++j)
            if (BoundsInsideTol(FNodes[size_t(j)]->StartBounds(), xb, 0) &&
                !BoundsInsideTol(xb, FNodes[size_t(j)]->StartBounds(), 0))
                found = j;
        if (found < 0) {
            retries = 0;
            continue;
        }
        auto x = std::move(FNodes[size_t(idx)]);
        FNodes.erase(FNodes.begin() + idx);
        FNodes.insert(FNodes.begin() + found, std::move(x));
        if (++retries < count - idx)
            --idx;
        else
            retries = 0;
    }
}
