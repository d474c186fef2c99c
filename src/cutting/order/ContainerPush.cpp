#include "cutting/order/SiteList.h"
#include "cutting/order/OrderBasics.h"
#include "cutting/order/TwinGroups.h"
#include "cutting/order/WorkCounters.h"
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

using namespace cutorder::detail;

namespace {

constexpr int32_t kNoClass = -1;

// The classes' bounds as points (Min.X, Min.Y, Max.X, Max.Y) in a tree split at medians, the four
// coordinates taken in turn. A box lies inside box B (BoundsInside) when its point lies in the
// region x0 >= B.Min.X, x1 >= B.Min.Y, x2 <= B.Max.X, x3 <= B.Max.Y, so the boxes inside B are a
// range search, whatever their sides (endless, flat or inside out). Each tree node keeps the box of
// its subtree's points and its subtree's latest class (the one with nodes left whose last node lies
// latest in the list): a search takes a subtree lying wholly inside B by that class alone and leaves
// out one whose latest comes before what it found, so a nest n deep costs about log n a search,
// not the n - 1 boxes inside the outermost. A box with a NaN coordinate is left out: it lies inside
// nothing and holds nothing. The push spreads labels out without reordering them, so a node's
// latest stays right until that class itself changes: its last node moved later (Raise) or its last
// node settled (Remove), each mended along the path from the class up.
// later(a, b): class a's last node lies after class b's; alive(c): class c has nodes left.
template <class Later, class Alive>
class TInsideTree {
public:
    TInsideTree(const std::vector<TBounds2D>& boxes, Later later, Alive alive, uint64_t& steps)
        : FBoxes(boxes), FLater(later), FAlive(alive), FSteps(steps), FAt(boxes.size(), kNoClass)
    {
        FPoint.reserve(boxes.size());
        for (int32_t c = 0; c < int32_t(boxes.size()); ++c) {
            const TBounds2D& b = boxes[size_t(c)];
            FPoint.push_back({b.Min.X, b.Min.Y, b.Max.X, b.Max.Y});
            if (!std::isnan(b.Min.X) && !std::isnan(b.Min.Y) && !std::isnan(b.Max.X) && !std::isnan(b.Max.Y))
                FClass.push_back(c);
        }
        const size_t t = FClass.size();
        FLeft.assign(t, kNoClass);
        FRight.assign(t, kNoClass);
        FUp.assign(t, kNoClass);
        FBest.assign(t, kNoClass);
        FLo.resize(t);
        FHi.resize(t);
        FRoot = Build(0, int32_t(t), 0, kNoClass);
        FListAt.assign(boxes.size(), 0);
        FListLen.assign(boxes.size(), kUnlisted);
    }

    // The latest class with nodes left whose box lies inside class c's (c's own left aside), or
    // kNoClass. The first time a class asks, the classes inside it with nodes left are gathered, up
    // to kListed of them: a class holding no more is answered from that list from then on (its
    // length a search, as the outlines of stacked copies and their holes are), the others by the
    // tree. (A class that dies stays dead, so the list never misses one.)
    int32_t LatestInside(int32_t c)
    {
        if (FAt[size_t(c)] == kNoClass)
            return kNoClass;
        if (FListLen[size_t(c)] == kUnlisted)
            List(c);
        if (FListLen[size_t(c)] != kTooMany) {
            int32_t& len = FListLen[size_t(c)];
            int32_t found = kNoClass;
            int32_t* v = FPool.data() + FListAt[size_t(c)];
            FSteps += uint64_t(len);
            for (int32_t k = 0; k < len;) {
                const int32_t d = v[k];
                if (!FAlive(d)) {
                    v[k] = v[--len];
                    continue;
                }
                if (found == kNoClass || FLater(d, found))
                    found = d;
                ++k;
            }
            return found;
        }
        const TBounds2D& B = FBoxes[size_t(c)];
        int32_t found = kNoClass;
        FStack.clear();
        if (FRoot != kNoClass)
            FStack.push_back(FRoot);
        while (!FStack.empty()) {
            const int32_t p = FStack.back();
            FStack.pop_back();
            ++FSteps;
            const int32_t best = FBest[size_t(p)];
            if (best == kNoClass || (found != kNoClass && !FLater(best, found)))
                continue;
            const TCorner &lo = FLo[size_t(p)], &hi = FHi[size_t(p)];
            if (hi[0] < B.Min.X || hi[1] < B.Min.Y || lo[2] > B.Max.X || lo[3] > B.Max.Y)
                continue;
            if (best != c && lo[0] >= B.Min.X && lo[1] >= B.Min.Y && hi[2] <= B.Max.X && hi[3] <= B.Max.Y) {
                found = best;
                continue;
            }
            const int32_t own = FClass[size_t(p)];
            if (own != c && FAlive(own) && BoundsInside(FBoxes[size_t(own)], B) &&
                (found == kNoClass || FLater(own, found)))
                found = own;
            // The child with the later class is searched first (pushed last).
            int32_t a = FLeft[size_t(p)], b = FRight[size_t(p)];
            if (a != kNoClass && b != kNoClass && FBest[size_t(a)] != kNoClass && FBest[size_t(b)] != kNoClass &&
                FLater(FBest[size_t(a)], FBest[size_t(b)]))
                std::swap(a, b);
            for (const int32_t k : {a, b})
                if (k != kNoClass && FBest[size_t(k)] != kNoClass)
                    FStack.push_back(k);
        }
        return found;
    }

    // Class c's last node now lies later than before (c has nodes left).
    void Raise(int32_t c)
    {
        for (int32_t p = FAt[size_t(c)]; p != kNoClass; p = FUp[size_t(p)]) {
            ++FSteps;
            const int32_t best = FBest[size_t(p)];
            if (best != c && best != kNoClass && !FLater(c, best))
                break;
            FBest[size_t(p)] = c;
        }
    }

    // Class c has no node left.
    void Remove(int32_t c)
    {
        for (int32_t p = FAt[size_t(c)]; p != kNoClass && FBest[size_t(p)] == c; p = FUp[size_t(p)]) {
            ++FSteps;
            Gather(p);
        }
    }

private:
    using TCorner = std::array<float, 4>;
    static constexpr int32_t kListed = 8, kUnlisted = -1, kTooMany = -2;

    // The classes with nodes left inside class c's box, kept as c's list when there are at most
    // kListed (the search stops at one more).
    void List(int32_t c)
    {
        const TBounds2D& B = FBoxes[size_t(c)];
        const size_t at = FPool.size();
        FStack.clear();
        if (FRoot != kNoClass)
            FStack.push_back(FRoot);
        while (!FStack.empty() && FPool.size() - at <= size_t(kListed)) {
            const int32_t p = FStack.back();
            FStack.pop_back();
            ++FSteps;
            const TCorner &lo = FLo[size_t(p)], &hi = FHi[size_t(p)];
            if (FBest[size_t(p)] == kNoClass || hi[0] < B.Min.X || hi[1] < B.Min.Y || lo[2] > B.Max.X ||
                lo[3] > B.Max.Y)
                continue;
            const int32_t own = FClass[size_t(p)];
            if (own != c && FAlive(own) && BoundsInside(FBoxes[size_t(own)], B))
                FPool.push_back(own);
            for (const int32_t k : {FLeft[size_t(p)], FRight[size_t(p)]})
                if (k != kNoClass)
                    FStack.push_back(k);
        }
        if (FPool.size() - at > size_t(kListed)) {
            FPool.resize(at);
            FListLen[size_t(c)] = kTooMany;
        } else {
            FListAt[size_t(c)] = int32_t(at);
            FListLen[size_t(c)] = int32_t(FPool.size() - at);
        }
    }

    // Node p's latest class from its own class and its children's.
    void Gather(int32_t p)
    {
        int32_t best = FAlive(FClass[size_t(p)]) ? FClass[size_t(p)] : kNoClass;
        for (const int32_t k : {FLeft[size_t(p)], FRight[size_t(p)]})
            if (k != kNoClass) {
                const int32_t b = FBest[size_t(k)];
                if (b != kNoClass && (best == kNoClass || FLater(b, best)))
                    best = b;
            }
        FBest[size_t(p)] = best;
    }

    // The subtree of FClass[lo .. hi), split on coordinate axis; its root is the median's place.
    int32_t Build(int32_t lo, int32_t hi, int axis, int32_t up)
    {
        if (lo >= hi)
            return kNoClass;
        const int32_t mid = lo + (hi - lo) / 2;
        ++FSteps;
        std::nth_element(FClass.begin() + lo, FClass.begin() + mid, FClass.begin() + hi, [&](int32_t a, int32_t b) {
            const float u = FPoint[size_t(a)][size_t(axis)], v = FPoint[size_t(b)][size_t(axis)];
            return u < v || (u == v && a < b);
        });
        const int32_t own = FClass[size_t(mid)];
        FAt[size_t(own)] = mid;
        FUp[size_t(mid)] = up;
        FLeft[size_t(mid)] = Build(lo, mid, (axis + 1) % 4, mid);
        FRight[size_t(mid)] = Build(mid + 1, hi, (axis + 1) % 4, mid);
        TCorner l = FPoint[size_t(own)], h = l;
        for (const int32_t k : {FLeft[size_t(mid)], FRight[size_t(mid)]})
            if (k != kNoClass)
                for (size_t d = 0; d < 4; ++d) {
                    l[d] = std::min(l[d], FLo[size_t(k)][d]);
                    h[d] = std::max(h[d], FHi[size_t(k)][d]);
                }
        FLo[size_t(mid)] = l;
        FHi[size_t(mid)] = h;
        Gather(mid);
        return mid;
    }

    const std::vector<TBounds2D>& FBoxes;
    Later FLater;
    Alive FAlive;
    uint64_t& FSteps;
    std::vector<TCorner> FPoint; // each class's bounds as a point
    std::vector<int32_t> FAt;    // each class's place in the tree (kNoClass: left out)
    std::vector<int32_t> FClass; // the class at each place
    std::vector<int32_t> FLeft, FRight, FUp, FBest;
    std::vector<TCorner> FLo, FHi; // the box of each subtree's points
    std::vector<int32_t> FStack;
    std::vector<int32_t> FListAt, FListLen; // each class's list in FPool (or kUnlisted, kTooMany)
    std::vector<int32_t> FPool;
    int32_t FRoot = kNoClass;
};

} // namespace

bool TSiteList::PushOuterContainersDown()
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
        return true;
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
    auto later = [&](int32_t a, int32_t b) {
        return label[size_t(last[size_t(a)])] > label[size_t(last[size_t(b)])];
    };
    auto alive = [&](int32_t c) { return left[size_t(c)] > 0; };
    TInsideTree inside(boxes, later, alive, steps);
    TSiteNodeVec settled;
    settled.reserve(FNodes.size());
    settled.push_back(std::move(FNodes.front()));
    int32_t head = 0, retries = 0;
    bool allFree = true; // no node settled by the bound on retries
    auto settle = [&]() {
        const int32_t h = head, c = classOf[size_t(h)];
        head = next[size_t(h)];
        if (head != kNone)
            prev[size_t(head)] = kNone;
        if (--left[size_t(c)] == 0)
            inside.Remove(c);
        settled.push_back(std::move(FNodes[size_t(h + 1)]));
    };
    for (int32_t idx = 1; head != kNone;) {
        const int32_t x = head, c = classOf[size_t(x)];
        const int32_t d = inside.LatestInside(c);
        if (d == kNoClass) {
            settle();
            ++idx;
            retries = 0;
            continue;
        }
        ++steps;
        head = next[size_t(x)];
        prev[size_t(head)] = kNone;
        insertAfter(x, last[size_t(d)]);
        if (last[size_t(c)] == x || label[size_t(x)] > label[size_t(last[size_t(c)])]) {
            last[size_t(c)] = x;
            inside.Raise(c);
        }
        if (++retries >= count - idx) { // the node moved up is kept as it is
            allFree = false;
            settle();
            ++idx;
            retries = 0;
        }
    }
    settled.push_back(std::move(FNodes.back()));
    FNodes = std::move(settled);
    return allFree;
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
