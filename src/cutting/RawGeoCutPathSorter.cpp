#include "cutting/RawGeoCutPathSorter.h"
#include "foundation/geometry/BoxPairs.h"
#include "foundation/geometry/PtMath.h"
#include <QElapsedTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cassert>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <unordered_map>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Highest top edge reached by the bounds-based methods (process-wide, not reentrant).
float& HighestTop()
{
    static float value = 0;
    return value;
}

TPointF Centre(const TBounds2D& b)
{
    return TPointF(float((double(b.Min.X) + b.Max.X) / 2), float((double(b.Min.Y) + b.Max.Y) / 2));
}

TBounds2D PointBounds(const TPointF& p) { return TBounds2D{p, p}; }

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

double WastedArea(const TBounds2D& A, const TBounds2D& C)
{
    const TBounds2D U = BoundsUnion(A, C);
    auto area = [](const TBounds2D& b) { return (double(b.Max.X) - b.Min.X) * (double(b.Max.Y) - b.Min.Y); };
    double w = area(U) - area(A) - area(C);
    if (w > 0)
        w = std::sqrt(w);
    return w;
}

double FDist(const TPointF& P, const TPointF& Q)
{
    const double dx = double(Q.X) - P.X;
    double dy = double(Q.Y) - P.Y;
    if (dy > 0)
        dy *= 2;
    return dx * dx + dy * dy;
}

double BoundsDistance(const TBounds2D& A, const TBounds2D& C)
{
    const TPointF ta(float((double(A.Min.X) + A.Max.X) / 2), A.Max.Y);
    const TPointF tc(float((double(C.Min.X) + C.Max.X) / 2), C.Max.Y);
    return WastedArea(A, C) + FDist(Centre(A), Centre(C)) + FDist(ta, tc) + 2.0 * (double(HighestTop()) - C.Max.Y);
}

// Points in square cells for nearest-point searches that must find every point as near as the
// nearest (ties are broken by the caller). Entries are removed as they are used up.
class TPointGrid {
public:
    TPointGrid(const std::vector<TPointF>& pts, int32_t cellsWanted)
    {
        TBounds2D b{pts.front(), pts.front()};
        for (const TPointF& p : pts)
            b = BoundsAddPt(b, p);
        // The cells cover the points but those far out, which go into the edge cells (a search
        // then finds them no nearer than they are, by more than their rounding): one point far
        // away would make one cell of all, and a rounding slack that prunes nothing.
        if (pts.size() >= 64) {
            std::vector<float> v(pts.size());
            auto keep = [&](auto coord, float& lo, float& hi) {
                for (size_t k = 0; k < pts.size(); ++k)
                    v[k] = coord(pts[k]);
                const size_t a = pts.size() / 64, z = pts.size() - 1 - a;
                std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(a), v.end());
                const double qa = v[a];
                std::nth_element(v.begin() + std::ptrdiff_t(a), v.begin() + std::ptrdiff_t(z), v.end());
                const double qz = v[z], span = qz - qa;
                lo = float(std::max(double(lo), qa - span));
                hi = float(std::min(double(hi), qz + span));
            };
            TBounds2D near = b;
            keep([](const TPointF& p) { return p.X; }, near.Min.X, near.Max.X);
            keep([](const TPointF& p) { return p.Y; }, near.Min.Y, near.Max.Y);
            if (near.Min.X != b.Min.X || near.Min.Y != b.Min.Y || near.Max.X != b.Max.X || near.Max.Y != b.Max.Y) {
                bool any = false; // the box of the points kept
                for (const TPointF& p : pts)
                    if (p.X >= near.Min.X && p.X <= near.Max.X && p.Y >= near.Min.Y && p.Y <= near.Max.Y) {
                        b = any ? BoundsAddPt(b, p) : TBounds2D{p, p};
                        any = true;
                    }
            }
        }
        FMin = b.Min;
        FMaxAbs = std::max({std::fabs(double(b.Min.X)), std::fabs(double(b.Min.Y)), std::fabs(double(b.Max.X)),
                            std::fabs(double(b.Max.Y))});
        const double w = double(b.Max.X) - b.Min.X, h = double(b.Max.Y) - b.Min.Y;
        FCell =
            std::max(std::sqrt(std::max(w * h, std::max(w, h) * std::max(w, h) / 64) / std::max(cellsWanted, 1)), 1e-3);
        FW = std::clamp(int32_t(w / FCell) + 1, 1, 4096);
        FH = std::clamp(int32_t(h / FCell) + 1, 1, 4096);
        FCell = std::max(w / FW, h / FH) * (1 + 1e-9) + 1e-9;
        // Each cell's entries in one array, in room for all the entries of the cell (an entry only
        // ever goes back into its own cell).
        FCellOf.resize(pts.size());
        FFirst.assign(size_t(FW) * size_t(FH) + 1, 0);
        for (size_t e = 0; e < pts.size(); ++e) {
            FCellOf[e] = CellOf(pts[e]);
            ++FFirst[size_t(FCellOf[e]) + 1];
        }
        for (size_t c = 1; c < FFirst.size(); ++c)
            FFirst[c] += FFirst[c - 1];
        FSize.assign(size_t(FW) * size_t(FH), 0);
        FItems.resize(pts.size());
        FRowCount.assign(size_t(FH), 0);
        FSlot.resize(pts.size());
        std::fill(FSlot.begin(), FSlot.end(), -1);
        for (int32_t e = 0; e < int32_t(pts.size()); ++e)
            Insert(e);
    }

    void Remove(int32_t e)
    {
        const int32_t c = FCellOf[size_t(e)];
        const int32_t s = FSlot[size_t(e)];
        if (s < 0)
            return;
        int32_t* const items = FItems.data() + FFirst[size_t(c)];
        const int32_t last = items[--FSize[size_t(c)]];
        items[s] = last;
        FSlot[size_t(last)] = s;
        FSlot[size_t(e)] = -1;
        --FCount;
        --FRowCount[size_t(c / FW)];
        while (FRowLo <= FRowHi && FRowCount[size_t(FRowLo)] == 0)
            ++FRowLo;
        while (FRowHi >= FRowLo && FRowCount[size_t(FRowHi)] == 0)
            --FRowHi;
    }

    void RemovePair(int32_t e, int32_t f)
    {
        Remove(e);
        Remove(f);
    }

    // Puts a removed entry back (the order within a cell is of no account to a search).
    void Insert(int32_t e)
    {
        if (FSlot[size_t(e)] >= 0)
            return;
        const int32_t c = FCellOf[size_t(e)];
        FSlot[size_t(e)] = FSize[size_t(c)];
        FItems[size_t(FFirst[size_t(c)] + FSize[size_t(c)]++)] = e;
        ++FCount;
        const int32_t y = c / FW;
        ++FRowCount[size_t(y)];
        if (FRowLo > FRowHi)
            FRowLo = FRowHi = y;
        FRowLo = std::min(FRowLo, y);
        FRowHi = std::max(FRowHi, y);
    }

    // The entries held.
    int32_t Count() const { return FCount; }

    // Calls visit(e) for every entry in rings of cells around P, until the rings left lie further
    // than the best measure visit reports (NaN while it has none) allows: the caller's measure is
    // at least the squared distance less offset (with room for rounding). Only the rows between
    // the lowest and highest holding an entry are looked at (the same entries in the same order:
    // a page's contours fill a band of rows, and a ring's other rows are empty).
    template <class Visit>
    void Search(const TPointF& P, Visit visit, double offset = 0) const
    {
        if (FRowLo > FRowHi)
            return;
        const int32_t cx = CellAt((double(P.X) - FMin.X) / FCell, FW);
        const int32_t cy = CellAt((double(P.Y) - FMin.Y) / FCell, FH);
        const int32_t maxRing = std::max({cx, FW - 1 - cx, cy - FRowLo, FRowHi - cy});
        // The float rounding of the points and of P (whose distances the caller measures unrounded).
        const double slack = 4e-7 * (FMaxAbs + std::fabs(double(P.X)) + std::fabs(double(P.Y)));
        double best = std::numeric_limits<double>::quiet_NaN();
        for (int32_t r = 0; r <= maxRing; ++r) {
            // A point in ring r lies at least r - 1 cells from P along one axis; one more cell
            // covers a point rounded into its neighbour cell.
            const double lb = (r - 2) * FCell - slack;
            if (!std::isnan(best) && lb > 0 && lb * lb > (best + offset) * 1.0001 + 1e-9)
                break;
            for (int32_t y = std::max(cy - r, FRowLo), yEnd = std::min(cy + r, FRowHi); y <= yEnd; ++y) {
                const bool edge = y == cy - r || y == cy + r;
                for (int32_t x = cx - r; x <= cx + r; x += edge ? 1 : 2 * r) {
                    if (x >= 0 && x < FW) {
                        ++SearchedCells();
                        const size_t c = size_t(y) * size_t(FW) + size_t(x);
                        for (const int32_t *e = FItems.data() + FFirst[c], *end = e + FSize[c]; e != end; ++e)
                            best = visit(*e);
                    }
                    if (r == 0)
                        break;
                }
            }
        }
    }

    // Cells looked at by the searches of every grid so far.
    static uint64_t& SearchedCells()
    {
        static thread_local uint64_t cells = 0;
        return cells;
    }

private:
    int32_t RowOf(const TPointF& p) const { return CellAt((double(p.Y) - FMin.Y) / FCell, FH); }
    int32_t CellOf(const TPointF& p) const { return RowOf(p) * FW + CellAt((double(p.X) - FMin.X) / FCell, FW); }

    // The cell of 0..cells - 1 at v cells from the first; a query point far outside the grid (or
    // not a number) is clamped before it is made an integer.
    static int32_t CellAt(double v, int32_t cells)
    {
        if (!(v > 0))
            return 0;
        return v >= cells - 1 ? cells - 1 : int32_t(v);
    }

    TPointF FMin;
    double FMaxAbs = 0;
    double FCell = 1;
    int32_t FW = 1, FH = 1;
    // Cell c holds FItems[FFirst[c] .. FFirst[c] + FSize[c]); an entry's cell and its slot there.
    std::vector<int32_t> FFirst, FSize, FItems, FCellOf;
    std::vector<int32_t> FSlot;
    int32_t FCount = 0;
    // Entries in each row of cells; the lowest and highest row holding one (FRowLo > FRowHi: none).
    std::vector<int32_t> FRowCount;
    int32_t FRowLo = 0, FRowHi = -1;
};

// Change times of blocks of positions read by the reversal pass (see TSiteList::ChangeTimesRead).
uint64_t& ChangeTimesReadCount()
{
    static thread_local uint64_t reads = 0;
    return reads;
}

// Tree nodes looked at by the weighted searches (see TSiteList::IndexNodesVisited).
uint64_t& NodesVisitedCount()
{
    static thread_local uint64_t nodes = 0;
    return nodes;
}

// Tree nodes whose weights were gathered again (see TSiteList::IndexNodesGathered).
uint64_t& NodesGatheredCount()
{
    static thread_local uint64_t nodes = 0;
    return nodes;
}

// Entries the chains' nearest-node searches offered, and the sites they measured for them (see
// TSiteList::IndexEntriesOffered and SitesMeasured).
uint64_t& EntriesOfferedCount()
{
    static thread_local uint64_t entries = 0;
    return entries;
}

uint64_t& SitesMeasuredCount()
{
    static thread_local uint64_t sites = 0;
    return sites;
}

// Work of the inside-first push (see TSiteList::ContainerPushSteps).
uint64_t& PushStepsCount()
{
    static thread_local uint64_t steps = 0;
    return steps;
}

// An axis-parallel box in float, rounded outwards from double; empty when default made.
struct TReach {
    float MinX = std::numeric_limits<float>::infinity(), MinY = std::numeric_limits<float>::infinity();
    float MaxX = -std::numeric_limits<float>::infinity(), MaxY = -std::numeric_limits<float>::infinity();
    bool operator==(const TReach& o) const
    {
        return MinX == o.MinX && MinY == o.MinY && MaxX == o.MaxX && MaxY == o.MaxY;
    }
};

// The same searches as the grid over a tree of boxes (median splits), for measures whose nearest
// point tends to lie far from the query (a grid would search every cell up to it). Entries also
// carry a weight (a length; 0 unless set) for searches whose reach grows with it.
class TPointKdTree {
public:
    // Entries weighted with `weights` (one for each point; 0 each when not given).
    TPointKdTree(const std::vector<TPointF>& pts, int32_t, std::vector<double> weights = {}) : FDead(pts.size(), false)
    {
        auto live = std::make_shared<std::vector<TLive>>();
        auto shape = std::make_shared<TShape>();
        TShape& s = *shape;
        s.LeafOf.assign(pts.size(), -1);
        for (const TPointF& p : pts)
            s.MaxAbs = std::max({s.MaxAbs, std::fabs(double(p.X)), std::fabs(double(p.Y))});
        // The points are split with their entries beside them, so that the splits read one array.
        std::vector<TEntryPt> at(pts.size());
        for (size_t k = 0; k < pts.size(); ++k)
            at[k] = {pts[k], int32_t(k)};
        if (!pts.empty()) {
            const size_t nodes = NodeCount(int32_t(pts.size()));
            s.Links.reserve(nodes);
            live->reserve(nodes);
            Build(at, s, *live, 0, int32_t(pts.size()), -1);
        }
        FLive = std::move(live);
        FNodes.resize(FLive->size());
        s.Order.resize(pts.size());
        s.SlotOf.resize(pts.size());
        s.SlotPt.resize(pts.size());
        for (size_t i = 0; i < pts.size(); ++i) {
            s.Order[i] = at[i].Entry;
            s.SlotOf[size_t(at[i].Entry)] = int32_t(i);
            s.SlotPt[i] = at[i].Pt;
        }
        FShape = std::move(shape);
        if (weights.size() != pts.size())
            weights.assign(pts.size(), 0.0);
        SetWeights(std::move(weights));
        BytesMade() += SharedBytes() + OwnBytes();
    }

    // A copy shares the points and the shape of the tree (which never change) and has its own
    // weights and removals (the live counts and boxes are shared until one removes an entry).
    TPointKdTree(const TPointKdTree& o)
        : FShape(o.FShape), FLive(o.FLive), FDead(o.FDead), FRemoved(o.FRemoved), FNodes(o.FNodes), FSlotW(o.FSlotW),
          FPending(o.FPending), FIsPending(o.FIsPending)
    {
        BytesMade() += OwnBytes();
    }
    TPointKdTree& operator=(const TPointKdTree&) = delete;

    // Boxes shrink to the live entries, so that searches skip the emptied parts of a node. A node
    // left empty keeps its box (searches skip it) and has its parent gathered again.
    void Remove(int32_t e)
    {
        if (FDead[size_t(e)])
            return;
        FDead[size_t(e)] = true;
        RemovedUnder(FShape->LeafOf[size_t(e)], 1);
    }

    // Remove(e) and Remove(f), in one walk up the tree where both lie in one leaf (as the two
    // ends of a closed contour, one point, mostly do).
    void RemovePair(int32_t e, int32_t f)
    {
        const int32_t leaf = FShape->LeafOf[size_t(e)];
        if (e == f || FDead[size_t(e)] || FDead[size_t(f)] || FShape->LeafOf[size_t(f)] != leaf) {
            Remove(e);
            Remove(f);
            return;
        }
        FDead[size_t(e)] = true;
        FDead[size_t(f)] = true;
        RemovedUnder(leaf, 2);
    }

    // As TPointGrid::Search.
    template <class Visit>
    void Search(const TPointF& P, Visit visit, double offset = 0) const
    {
        double best = std::numeric_limits<double>::quiet_NaN();
        if (!FNodes.empty()) {
            const double slack = 4e-7 * (FShape->MaxAbs + std::fabs(double(P.X)) + std::fabs(double(P.Y)));
            SearchNode(0, BoxDist(0, P, slack), P, visit, offset, slack, best);
        }
    }

    int32_t Count() const { return int32_t(FDead.size()); }
    double Weight(int32_t e) const { return FSlotW[size_t(FShape->SlotOf[size_t(e)])]; }

    void SetWeight(int32_t e, double w)
    {
        FSlotW[size_t(FShape->SlotOf[size_t(e)])] = w;
        Regather(FShape->LeafOf[size_t(e)]);
    }

    // Gives two entries one weight; the two ends of a site or a link often share a leaf, gathered
    // once then.
    void SetWeightPair(int32_t e, int32_t f, double w)
    {
        const TShape& s = *FShape;
        FSlotW[size_t(s.SlotOf[size_t(e)])] = w;
        FSlotW[size_t(s.SlotOf[size_t(f)])] = w;
        Regather(s.LeafOf[size_t(e)]);
        if (s.LeafOf[size_t(f)] != s.LeafOf[size_t(e)])
            Regather(s.LeafOf[size_t(f)]);
    }

    // The same, with the nodes above them gathered again only by the next Flush: for runs of
    // changes between two searches, which share most of those nodes.
    void SetWeightPairLater(int32_t e, int32_t f, double w)
    {
        const TShape& s = *FShape;
        FSlotW[size_t(s.SlotOf[size_t(e)])] = w;
        FSlotW[size_t(s.SlotOf[size_t(f)])] = w;
        if (FIsPending.empty()) {
            FIsPending.assign(FNodes.size(), 0);
            BytesMade() += FIsPending.capacity();
        }
        for (const int32_t leaf : {s.LeafOf[size_t(e)], s.LeafOf[size_t(f)]})
            if (!FIsPending[size_t(leaf)]) {
                FIsPending[size_t(leaf)] = 1;
                FPending.push_back(leaf);
            }
    }

    // Gathers the leaves changed by SetWeightPairLater, each once, then their ancestors (in tree
    // order, so that a later leaf's walk stops where an earlier one already took its change in).
    void Flush()
    {
        if (FPending.empty())
            return;
        std::sort(FPending.begin(), FPending.end());
        for (const int32_t k : FPending) {
            Gather(k);
            FIsPending[size_t(k)] = 0;
        }
        for (const int32_t leaf : FPending)
            GatherAncestors(leaf);
        FPending.clear();
    }

    // Sets every weight to -inf (no entry reaches anywhere): SetWeights with every weight -inf.
    void ClearWeights()
    {
        std::fill(FSlotW.begin(), FSlotW.end(), -std::numeric_limits<double>::infinity());
        for (Node& n : FNodes) {
            n.MaxW = -std::numeric_limits<float>::infinity();
            n.Reach = TReach{};
        }
    }

    // Sets every weight at once.
    void SetWeights(std::vector<double> w)
    {
        FSlotW.resize(w.size());
        for (size_t e = 0; e < w.size(); ++e)
            FSlotW[size_t(FShape->SlotOf[e])] = w[e];
        for (size_t k = FNodes.size(); k-- > 0;) // children follow their parent
            Gather(int32_t(k));
    }

    // Calls visit(e) for every live entry e within `near` of N (by distance) or within its weight
    // plus `reach` of W (either may be NaN: no search), each once; squared distances in double.
    // False, after budget calls, when there are more.
    template <class Visit>
    bool Within(const TPointF& N, double near, const TPointF& W, double reach, int32_t budget, Visit visit) const
    {
        const double nx = N.X, ny = N.Y, wx = W.X, wy = W.Y, r = std::max(reach, 0.0);
        const bool byNear = near >= 0, byWeight = !std::isnan(reach);
        auto outside = [](double px, double py, double minX, double minY, double maxX, double maxY, double lim) {
            const double dx = std::max({minX - px, px - maxX, 0.0}), dy = std::max({minY - py, py - maxY, 0.0});
            return dx * dx + dy * dy > lim * lim;
        };
        assert(FPending.empty());      // Flush first
        const bool removed = FRemoved; // else every node has all its entries
        if (!byNear && byWeight && !removed)
            return WithinWeight(wx, wy, reach, budget, visit);
        const TShape& s = *FShape;
        const TLive* live = FLive->data();
        int32_t stack[128];
        int32_t top = 0;
        if (!FNodes.empty() && (byNear || byWeight))
            stack[top++] = 0;
        while (top > 0) {
            const int32_t k = stack[--top];
            ++NodesVisitedCount();
            const TLive& v = live[k];
            if (removed && v.Alive == 0)
                continue;
            const Node& n = FNodes[size_t(k)];
            if ((!byNear || outside(nx, ny, v.Box.Min.X, v.Box.Min.Y, v.Box.Max.X, v.Box.Max.Y, near)) &&
                (!byWeight || n.MaxW + reach < 0 ||
                 outside(wx, wy, n.Reach.MinX, n.Reach.MinY, n.Reach.MaxX, n.Reach.MaxY, r)))
                continue;
            const TLinks& l = s.Links[size_t(k)];
            if (l.Left >= 0) {
                stack[top++] = l.Left;
                stack[top++] = l.Right;
                continue;
            }
            const bool allAlive = !removed || v.Alive == l.Hi - l.Lo;
            for (int32_t i = l.Lo; i < l.Hi; ++i) {
                if (!allAlive && FDead[size_t(s.Order[size_t(i)])])
                    continue;
                const TPointF& q = s.SlotPt[size_t(i)];
                bool hit = false;
                if (byNear) {
                    const double dx = double(q.X) - nx, dy = double(q.Y) - ny;
                    hit = dx * dx + dy * dy <= near * near;
                }
                if (!hit && byWeight) {
                    const double lim = FSlotW[size_t(i)] + reach;
                    const double dx = double(q.X) - wx, dy = double(q.Y) - wy;
                    hit = lim >= 0 && dx * dx + dy * dy <= lim * lim;
                }
                if (hit) {
                    if (--budget < 0)
                        return false;
                    visit(s.Order[size_t(i)]);
                }
            }
        }
        return true;
    }

    // Those within their weight plus `reach` of P.
    template <class Visit>
    bool Within(const TPointF& P, double reach, int32_t budget, Visit visit) const
    {
        return Within(P, -1, P, reach, budget, visit);
    }

    // Calls visit(e) for every live entry e within its weight plus `reach` of both A and B.
    template <class Visit>
    void WithinBoth(const TPointF& A, const TPointF& B, double reach, Visit visit) const
    {
        const double ax = A.X, ay = A.Y, bx = B.X, by = B.Y, r = std::max(reach, 0.0);
        auto outside = [r](double px, double py, const TReach& b) {
            const double dx = std::max({b.MinX - px, px - b.MaxX, 0.0}), dy = std::max({b.MinY - py, py - b.MaxY, 0.0});
            return dx * dx + dy * dy > r * r;
        };
        assert(FPending.empty()); // Flush first
        const TShape& s = *FShape;
        const TLive* live = FLive->data();
        const bool removed = FRemoved; // else every node has all its entries
        int32_t stack[128];
        int32_t top = 0;
        if (!FNodes.empty())
            stack[top++] = 0;
        while (top > 0) {
            const int32_t k = stack[--top];
            ++NodesVisitedCount();
            const TLive& v = live[k];
            const Node& n = FNodes[size_t(k)];
            if ((removed && v.Alive == 0) || n.MaxW + reach < 0 || outside(ax, ay, n.Reach) || outside(bx, by, n.Reach))
                continue;
            const TLinks& l = s.Links[size_t(k)];
            if (l.Left >= 0) {
                stack[top++] = l.Left;
                stack[top++] = l.Right;
                continue;
            }
            const bool allAlive = !removed || v.Alive == l.Hi - l.Lo;
            for (int32_t i = l.Lo; i < l.Hi; ++i) {
                if (!allAlive && FDead[size_t(s.Order[size_t(i)])])
                    continue;
                const double lim = FSlotW[size_t(i)] + reach;
                if (!(lim >= 0))
                    continue;
                const TPointF& q = s.SlotPt[size_t(i)];
                const double dax = double(q.X) - ax, day = double(q.Y) - ay, dbx = double(q.X) - bx,
                             dby = double(q.Y) - by;
                if (dax * dax + day * day <= lim * lim && dbx * dbx + dby * dby <= lim * lim)
                    visit(s.Order[size_t(i)]);
            }
        }
    }

    const TPointF& Point(int32_t e) const { return FShape->SlotPt[size_t(FShape->SlotOf[size_t(e)])]; }

    // The walks up a tree that removals took in this process so far.
    static uint64_t& RemovalWalks()
    {
        static thread_local uint64_t walks = 0;
        return walks;
    }

    // The bytes of the trees made in this process so far: a copy counts only what it does not
    // share.
    static uint64_t& BytesMade()
    {
        static thread_local uint64_t bytes = 0;
        return bytes;
    }

private:
    // What never changes: the points, their order in the tree and each node's range and children.
    struct TLinks {
        int32_t Lo = 0, Hi = 0, Left = -1, Right = -1, Parent = -1;
    };
    struct TShape {
        std::vector<int32_t> LeafOf, Order;
        // The points in tree order (slot i holds entry Order[i]), and the slot of each entry.
        std::vector<int32_t> SlotOf;
        std::vector<TPointF> SlotPt;
        std::vector<TLinks> Links;
        double MaxAbs = 0;
    };
    struct TEntryPt {
        TPointF Pt;
        int32_t Entry = 0;
    };
    // By node, the live entries under it and their box.
    struct TLive {
        int32_t Alive = 0;
        TBounds2D Box{};
    };
    // What each copy keeps of its own, by node: the largest weight under it and the reach of the
    // discs around its entries, radius the weight (at least 0), both rounded outwards to float.
    struct Node {
        float MaxW = 0;
        TReach Reach;
    };

    // Within by weight alone over a tree whose entries all live. A node's two children are weighed
    // together (as Within weighs each, with the same sums in double) and only those that may hold
    // an entry go on the stack; the entries are visited in Within's order.
    template <class Visit>
    bool WithinWeight(double wx, double wy, double reach, int32_t budget, Visit& visit) const
    {
        const double r = std::max(reach, 0.0);
        const TShape& s = *FShape;
        const Node* nodes = FNodes.data();
        auto keep = [&](const Node& n) {
            const double dx = std::max({double(n.Reach.MinX) - wx, wx - double(n.Reach.MaxX), 0.0});
            const double dy = std::max({double(n.Reach.MinY) - wy, wy - double(n.Reach.MaxY), 0.0});
            return !(n.MaxW + reach < 0 || dx * dx + dy * dy > r * r);
        };
        int32_t stack[128];
        int32_t top = 0;
        if (FNodes.empty())
            return true;
        ++NodesVisitedCount();
        if (keep(nodes[0]))
            stack[top++] = 0;
#if defined(__SSE2__)
        const __m128d vx = _mm_set1_pd(wx), vy = _mm_set1_pd(wy), vreach = _mm_set1_pd(reach), vzero = _mm_setzero_pd(),
                      vrr = _mm_set1_pd(r * r);
#endif
        while (top > 0) {
            const TLinks& l = s.Links[size_t(stack[--top])];
            if (l.Left >= 0) {
                NodesVisitedCount() += 2;
                const Node &a = nodes[l.Left], &b = nodes[l.Right];
#if defined(__SSE2__)
                auto pair = [](float x, float y) { return _mm_set_pd(double(y), double(x)); };
                const __m128d dx = _mm_max_pd(_mm_max_pd(_mm_sub_pd(pair(a.Reach.MinX, b.Reach.MinX), vx),
                                                         _mm_sub_pd(vx, pair(a.Reach.MaxX, b.Reach.MaxX))),
                                              vzero);
                const __m128d dy = _mm_max_pd(_mm_max_pd(_mm_sub_pd(pair(a.Reach.MinY, b.Reach.MinY), vy),
                                                         _mm_sub_pd(vy, pair(a.Reach.MaxY, b.Reach.MaxY))),
                                              vzero);
                const __m128d out = _mm_or_pd(_mm_cmplt_pd(_mm_add_pd(pair(a.MaxW, b.MaxW), vreach), vzero),
                                              _mm_cmpgt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), vrr));
                const int m = ~_mm_movemask_pd(out);
#else
                const int m = (keep(a) ? 1 : 0) | (keep(b) ? 2 : 0);
#endif
                if (m & 1)
                    stack[top++] = l.Left;
                if (m & 2)
                    stack[top++] = l.Right;
                continue;
            }
            for (int32_t i = l.Lo; i < l.Hi; ++i) {
                const double lim = FSlotW[size_t(i)] + reach;
                const TPointF& q = s.SlotPt[size_t(i)];
                const double dx = double(q.X) - wx, dy = double(q.Y) - wy;
                if (lim >= 0 && dx * dx + dy * dy <= lim * lim) {
                    if (--budget < 0)
                        return false;
                    visit(s.Order[size_t(i)]);
                }
            }
        }
        return true;
    }

    // The float nearest v on the side of +inf or -inf (the next float up when rounding fell
    // below v: a step of the bits away from zero above it, towards zero below).
    static float Up(double v)
    {
        const float f = float(v);
        if (!(double(f) < v))
            return f;
        if (f == 0)
            return std::numeric_limits<float>::denorm_min();
        const uint32_t u = std::bit_cast<uint32_t>(f);
        return std::bit_cast<float>(f > 0 ? u + 1 : u - 1);
    }
    static float Down(double v) { return -Up(-v); }

    // The bytes a tree shares with its copies (those of the live counts and boxes until one
    // removes an entry), and those it holds of its own.
    size_t SharedBytes() const
    {
        const TShape& s = *FShape;
        return s.SlotPt.capacity() * sizeof(TPointF) +
               (s.LeafOf.capacity() + s.Order.capacity() + s.SlotOf.capacity()) * sizeof(int32_t) +
               s.Links.capacity() * sizeof(TLinks) + FLive->capacity() * sizeof(TLive);
    }
    size_t OwnBytes() const
    {
        return FNodes.capacity() * sizeof(Node) + FSlotW.capacity() * sizeof(double) + FDead.capacity() / 8;
    }

    // The nodes a tree of n entries has.
    static size_t NodeCount(int32_t n) { return n > LeafSize ? 1 + NodeCount(n / 2) + NodeCount(n - n / 2) : 1; }

    // `count` entries just marked dead under leaf `leaf`: the live counts up to the root and the
    // boxes while they change.
    void RemovedUnder(int32_t leaf, int32_t count)
    {
        ++RemovalWalks();
        FRemoved = true;
        if (FLive.use_count() > 1) {
            FLive = std::make_shared<std::vector<TLive>>(*FLive);
            BytesMade() += FLive->capacity() * sizeof(TLive);
        }
        std::vector<TLive>& live = *FLive;
        const TShape& s = *FShape;
        bool changed = true;
        for (int32_t k = leaf; k >= 0; k = s.Links[size_t(k)].Parent) {
            TLive& n = live[size_t(k)];
            const TLinks& l = s.Links[size_t(k)];
            if ((n.Alive -= count) == 0 || !changed) {
                changed = n.Alive == 0;
                continue;
            }
            TBounds2D b = NoBox();
            if (l.Left < 0) {
                for (int32_t i = l.Lo; i < l.Hi; ++i)
                    if (!FDead[size_t(s.Order[size_t(i)])])
                        b = Grown(b, s.SlotPt[size_t(i)]);
            } else {
                for (const int32_t c : {l.Left, l.Right})
                    if (live[size_t(c)].Alive > 0)
                        b = Grown(Grown(b, live[size_t(c)].Box.Min), live[size_t(c)].Box.Max);
            }
            changed = !(b == n.Box);
            n.Box = b;
        }
    }

    // Gathers leaf k and its ancestors again, up to the first that does not change.
    void Regather(int32_t k)
    {
        Gather(k);
        GatherAncestors(k);
    }

    // Gathers the ancestors of leaf k again, up to the first that does not change.
    void GatherAncestors(int32_t k)
    {
        const TShape& s = *FShape;
        for (k = s.Links[size_t(k)].Parent; k >= 0; k = s.Links[size_t(k)].Parent) {
            Node& n = FNodes[size_t(k)];
            const float maxW = n.MaxW;
            const TReach reach = n.Reach;
            Gather(k);
            if (maxW == n.MaxW && reach == n.Reach)
                break;
        }
    }

    // Gathers node k's largest weight and reach from its entries or children.
    void Gather(int32_t k)
    {
        ++NodesGatheredCount();
        const TShape& s = *FShape;
        const TLinks& l = s.Links[size_t(k)];
        Node& n = FNodes[size_t(k)];
        if (l.Left >= 0) {
            const Node &a = FNodes[size_t(l.Left)], &b = FNodes[size_t(l.Right)];
            n.MaxW = std::max(a.MaxW, b.MaxW);
            n.Reach = {std::min(a.Reach.MinX, b.Reach.MinX), std::min(a.Reach.MinY, b.Reach.MinY),
                       std::max(a.Reach.MaxX, b.Reach.MaxX), std::max(a.Reach.MaxY, b.Reach.MaxY)};
            return;
        }
        const double inf = std::numeric_limits<double>::infinity();
        double maxW = -inf, minX = inf, minY = inf, maxX = -inf, maxY = -inf;
        for (int32_t i = l.Lo; i < l.Hi; ++i) {
            const double w = FSlotW[size_t(i)];
            if (w == -inf)
                continue;
            const double m = std::max(w, 0.0), x = s.SlotPt[size_t(i)].X, y = s.SlotPt[size_t(i)].Y;
            maxW = std::max(maxW, w);
            minX = std::min(minX, x - m);
            minY = std::min(minY, y - m);
            maxX = std::max(maxX, x + m);
            maxY = std::max(maxY, y + m);
        }
        n.MaxW = Up(maxW);
        n.Reach = {Down(minX), Down(minY), Up(maxX), Up(maxY)};
    }
    static constexpr int32_t LeafSize = 8;

    static TBounds2D NoBox()
    {
        const float inf = std::numeric_limits<float>::infinity();
        return {{inf, inf}, {-inf, -inf}};
    }
    static TBounds2D Grown(const TBounds2D& b, const TPointF& p)
    {
        return {{std::min(b.Min.X, p.X), std::min(b.Min.Y, p.Y)}, {std::max(b.Max.X, p.X), std::max(b.Max.Y, p.Y)}};
    }

    // Splits at[lo..hi) (a point and its entry each) at the median along the wider side of its box,
    // as long as it holds more than a leaf; the entries end in tree order.
    int32_t Build(std::vector<TEntryPt>& at, TShape& s, std::vector<TLive>& live, int32_t lo, int32_t hi,
                  int32_t parent)
    {
        const int32_t k = int32_t(live.size());
        live.emplace_back();
        s.Links.emplace_back();
        TLinks l;
        l.Lo = lo;
        l.Hi = hi;
        l.Parent = parent;
        TLive n;
        n.Alive = hi - lo;
        n.Box = {at[size_t(lo)].Pt, at[size_t(lo)].Pt};
        for (int32_t i = lo; i < hi; ++i)
            n.Box = BoundsAddPt(n.Box, at[size_t(i)].Pt);
        if (hi - lo > LeafSize) {
            const bool alongX = double(n.Box.Max.X) - n.Box.Min.X >= double(n.Box.Max.Y) - n.Box.Min.Y;
            const int32_t mid = lo + (hi - lo) / 2;
            if (alongX)
                std::nth_element(at.begin() + lo, at.begin() + mid, at.begin() + hi,
                                 [](const TEntryPt& a, const TEntryPt& b) { return a.Pt.X < b.Pt.X; });
            else
                std::nth_element(at.begin() + lo, at.begin() + mid, at.begin() + hi,
                                 [](const TEntryPt& a, const TEntryPt& b) { return a.Pt.Y < b.Pt.Y; });
            l.Left = Build(at, s, live, lo, mid, k);
            l.Right = Build(at, s, live, mid, hi, k);
        } else {
            for (int32_t i = lo; i < hi; ++i)
                s.LeafOf[size_t(at[size_t(i)].Entry)] = k;
        }
        live[size_t(k)] = n;
        s.Links[size_t(k)] = l;
        return k;
    }

    double BoxDist(int32_t k, const TPointF& P, double slack) const
    {
        const TBounds2D& b = (*FLive)[size_t(k)].Box;
        const double dx = std::max({double(b.Min.X) - P.X, double(P.X) - b.Max.X, 0.0});
        const double dy = std::max({double(b.Min.Y) - P.Y, double(P.Y) - b.Max.Y, 0.0});
        return std::max(0.0, std::sqrt(dx * dx + dy * dy) - slack);
    }

    // Node k, lb its BoxDist (worked out by the parent, which weighed its two children by it).
    template <class Visit>
    void SearchNode(int32_t k, double lb, const TPointF& P, Visit& visit, double offset, double slack,
                    double& best) const
    {
        if ((*FLive)[size_t(k)].Alive == 0)
            return;
        if (!std::isnan(best) && lb > 0 && lb * lb > (best + offset) * 1.0001 + 1e-9)
            return;
        const TShape& s = *FShape;
        const TLinks& l = s.Links[size_t(k)];
        if (l.Left < 0) {
            for (int32_t i = l.Lo; i < l.Hi; ++i)
                if (!FDead[size_t(s.Order[size_t(i)])])
                    best = visit(s.Order[size_t(i)]);
            return;
        }
        const double left = BoxDist(l.Left, P, slack), right = BoxDist(l.Right, P, slack);
        const bool leftFirst = left <= right;
        SearchNode(leftFirst ? l.Left : l.Right, leftFirst ? left : right, P, visit, offset, slack, best);
        SearchNode(leftFirst ? l.Right : l.Left, leftFirst ? right : left, P, visit, offset, slack, best);
    }

    std::shared_ptr<const TShape> FShape;
    std::shared_ptr<std::vector<TLive>> FLive;
    std::vector<bool> FDead;
    bool FRemoved = false; // whether an entry was ever removed
    std::vector<Node> FNodes;
    // The weights in tree order (slot i that of entry Order[i]).
    std::vector<double> FSlotW;
    std::vector<int32_t> FPending;   // leaves whose weights changed since the last Flush, each once
    std::vector<uint8_t> FIsPending; // by node: whether in FPending (made by the first change)
};

// Groups of equal keys, numbered by their first member: the group of each of keys[0 .. n). One
// sort, no allocation per key.
using TAlikeKey = std::array<uint32_t, 8>;
std::vector<int32_t> GroupAlike(const std::vector<TAlikeKey>& keys, int32_t& groups)
{
    const int32_t n = int32_t(keys.size());
    std::vector<int32_t> order(static_cast<size_t>(n)), first(static_cast<size_t>(n)), group(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k)
        order[size_t(k)] = k;
    std::sort(order.begin(), order.end(), [&keys](int32_t a, int32_t b) {
        return keys[size_t(a)] != keys[size_t(b)] ? keys[size_t(a)] < keys[size_t(b)] : a < b;
    });
    for (int32_t r = 0; r < n; ++r) // each key's first member: the first of its run
        first[size_t(order[size_t(r)])] =
            r > 0 && keys[size_t(order[size_t(r)])] == keys[size_t(order[size_t(r - 1)])] ? first[size_t(order[size_t(r - 1)])]
                                                                                           : order[size_t(r)];
    groups = 0;
    for (int32_t k = 0; k < n; ++k)
        group[size_t(k)] = first[size_t(k)] == k ? groups++ : group[size_t(first[size_t(k)])];
    return group;
}

// Sites that a chain's measure weighs alike (equal keys, bit for bit) in groups: an index holds a
// group once, and the group gives the lowest position among its sites not yet placed, so copies
// stacked on each other cost a search one entry rather than one each. Sites are named by their
// first position; their positions are the caller's, told of each move (a site not yet placed only
// ever moves to a later position, so a stale entry of a group's heap never comes true again).
class TTwinGroups {
public:
    using TKey = TAlikeKey;

    template <class KeyOf>
    TTwinGroups(int32_t first, int32_t last, KeyOf keyOf)
        : FGroupOf(static_cast<size_t>(last) + 1, -1), FPlaced(static_cast<size_t>(last) + 1, 0)
    {
        std::vector<TKey> keys;
        keys.reserve(size_t(std::max(last - first + 1, 0)));
        for (int32_t k = first; k <= last; ++k)
            keys.push_back(keyOf(k));
        int32_t groups = 0;
        const std::vector<int32_t> group = GroupAlike(keys, groups);
        // The members of group g: FMembers[FFirst[g] .. FFirst[g + 1]), in rising positions.
        FFirst.assign(size_t(groups) + 1, 0);
        for (const int32_t g : group)
            ++FFirst[size_t(g) + 1];
        for (size_t g = 1; g < FFirst.size(); ++g)
            FFirst[g] += FFirst[g - 1];
        FMembers.resize(group.size());
        FLeft.assign(size_t(groups), 0);
        FHeapOf.assign(size_t(groups), -1);
        for (int32_t k = first; k <= last; ++k) {
            const int32_t g = group[size_t(k - first)];
            FGroupOf[size_t(k)] = g;
            FMembers[size_t(FFirst[size_t(g)] + FLeft[size_t(g)]++)] = k;
        }
        // A large group keeps its members in a heap (rising positions: sorted is a heap); a small
        // one is looked through.
        for (int32_t g = 0; g < groups; ++g)
            if (FLeft[size_t(g)] > kLookedThrough) {
                FHeapOf[size_t(g)] = int32_t(FHeaps.size());
                FHeaps.emplace_back();
                for (int32_t k = FFirst[size_t(g)]; k < FFirst[size_t(g) + 1]; ++k)
                    FHeaps.back().push_back({FMembers[size_t(k)], FMembers[size_t(k)]});
            }
    }

    int32_t Count() const { return int32_t(FLeft.size()); }
    int32_t GroupOf(int32_t site) const { return FGroupOf[size_t(site)]; }
    int32_t Leader(int32_t g) const { return FMembers[size_t(FFirst[size_t(g)])]; }
    int32_t Left(int32_t g) const { return FLeft[size_t(g)]; }

    // The lowest position of the group's sites not yet placed (the group has one).
    int32_t Lowest(int32_t g, const std::vector<int32_t>& pos)
    {
        if (FHeapOf[size_t(g)] < 0) {
            int32_t lowest = std::numeric_limits<int32_t>::max();
            for (int32_t k = FFirst[size_t(g)]; k < FFirst[size_t(g) + 1]; ++k)
                if (!FPlaced[size_t(FMembers[size_t(k)])])
                    lowest = std::min(lowest, pos[size_t(FMembers[size_t(k)])]);
            return lowest;
        }
        auto& h = FHeaps[size_t(FHeapOf[size_t(g)])];
        for (;;) {
            const auto [p, site] = h.front();
            if (!FPlaced[size_t(site)] && pos[size_t(site)] == p)
                return p;
            std::pop_heap(h.begin(), h.end(), std::greater<>());
            h.pop_back();
        }
    }

    void Moved(int32_t site, int32_t to)
    {
        const int32_t g = FGroupOf[size_t(site)];
        if (FHeapOf[size_t(g)] >= 0) {
            auto& h = FHeaps[size_t(FHeapOf[size_t(g)])];
            h.push_back({to, site});
            std::push_heap(h.begin(), h.end(), std::greater<>());
        }
    }

    // True when the site was its group's last.
    bool Placed(int32_t site)
    {
        FPlaced[size_t(site)] = 1;
        return --FLeft[size_t(FGroupOf[size_t(site)])] == 0;
    }

    static TKey PointsKey(const TPointF& a, const TPointF& b)
    {
        return {std::bit_cast<uint32_t>(a.X), std::bit_cast<uint32_t>(a.Y), std::bit_cast<uint32_t>(b.X),
                std::bit_cast<uint32_t>(b.Y), 0, 0, 0, 0};
    }

    static TKey BoundsKey(const TBounds2D& a, const TBounds2D& b)
    {
        const TKey p = PointsKey(a.Min, a.Max), q = PointsKey(b.Min, b.Max);
        return {p[0], p[1], p[2], p[3], q[0], q[1], q[2], q[3]};
    }

private:
    static constexpr int32_t kLookedThrough = 8;
    std::vector<int32_t> FGroupOf, FFirst, FMembers, FLeft, FHeapOf;
    std::vector<uint8_t> FPlaced;
    std::vector<std::vector<std::pair<int32_t, int32_t>>> FHeaps; // (position, site), least first
};

// The greedy chain of the nearest-neighbour methods: from each node's end, the remaining node
// (positions i + 1 on) of least measure is swapped into position i + 1, the lowest position among
// equal measures, and turned round when its end is the nearer; exactly as the scan, which takes
// the node at i + 1 when its measure is not a number. The measure must be the squared distance
// from query(from) to place(end) (up to rounding), so an index over the placed ends finds the
// least by searching outwards. Sites with equal ends are indexed once (TTwinGroups). A site with
// an end that is not finite, or whose ends are placed off the finite plane, is measured at every
// step instead, and a step from an end whose query is not finite measures every node: neither
// makes the rest of the list fall back to the scan. From an end that is not finite every measure
// is infinite or not a number, so the node at i + 1 is taken.
template <class Index, class Place, class Query, class Measure>
void IndexedNearestChain(TSiteNodeVec& nodes, Place place, Query query, Measure measure)
{
    const int32_t count = int32_t(nodes.size());
    if (count < 3)
        return;
    auto finite = [](const TPointF& p) { return std::isfinite(p.X) && std::isfinite(p.Y); };
    TTwinGroups twins(1, count - 1, [&](int32_t k) {
        return TTwinGroups::PointsKey(nodes[size_t(k)]->StartPt(), nodes[size_t(k)]->EndPt());
    });
    // Index entry e is end e % 2 of group entryGroup[e / 2]; the groups left out are measured apart.
    std::vector<int32_t> entryGroup, apart;
    std::vector<int32_t> entryOf(size_t(twins.Count()), -1);
    std::vector<TPointF> pts;
    pts.reserve(2 * size_t(twins.Count()));
    for (int32_t g = 0; g < twins.Count(); ++g) {
        const TSiteNode& n = *nodes[size_t(twins.Leader(g))];
        const TPointF a = place(n.StartPt()), b = place(n.EndPt());
        if (!finite(n.StartPt()) || !finite(n.EndPt()) || !finite(a) || !finite(b)) {
            apart.push_back(g);
            continue;
        }
        entryOf[size_t(g)] = int32_t(entryGroup.size());
        entryGroup.push_back(g);
        pts.push_back(a);
        pts.push_back(b);
    }
    std::optional<Index> index;
    if (!pts.empty())
        index.emplace(pts, int32_t(entryGroup.size()) + 1);
    // Node at a position, position of a node (nodes named by their first position).
    std::vector<int32_t> at(static_cast<size_t>(count)), pos(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k)
        at[size_t(k)] = pos[size_t(k)] = k;
    // By group: the step whose search measured it last (each is measured once for both its ends).
    std::vector<int32_t> searchOf(size_t(twins.Count()), -1);
    for (int32_t i = 0; i <= count - 3; ++i) {
        const TPointF from = nodes[size_t(i)]->EndPt();
        int32_t best = -1;
        bool bestFlip = false;
        double bestD = 0;
        auto offer = [&](int32_t j) {
            ++SitesMeasuredCount();
            double d;
            bool flip;
            measure(from, *nodes[size_t(j)], d, flip);
            if (best < 0 || d < bestD || (d == bestD && j < best)) {
                best = j;
                bestD = d;
                bestFlip = flip;
            }
        };
        const int32_t firstGroup = twins.GroupOf(at[size_t(i + 1)]);
        // From an end that is not finite every measure is infinite or not a number: the scan keeps
        // the first. It also keeps a first whose measure is not a number (only a site measured
        // apart can have one).
        bool decided = !finite(from);
        if (decided || entryOf[size_t(firstGroup)] < 0) {
            offer(i + 1);
            decided = decided || std::isnan(bestD);
        }
        const TPointF q = decided ? from : query(from);
        if (decided) {
            // (nothing else can be taken)
        } else if (!finite(q)) {
            for (int32_t j = i + 1; j < count; ++j)
                offer(j);
        } else {
            if (index && index->Count() > 0)
                index->Search(q, [&](int32_t e) {
                    ++EntriesOfferedCount();
                    const int32_t g = entryGroup[size_t(e / 2)];
                    if (searchOf[size_t(g)] == i)
                        return bestD; // the site's other end was offered: the same measure
                    searchOf[size_t(g)] = i;
                    offer(twins.Lowest(g, pos));
                    return bestD;
                });
            for (const int32_t g : apart)
                if (twins.Left(g) > 0)
                    offer(twins.Lowest(g, pos));
        }
        const int32_t chosen = at[size_t(best)], moved = at[size_t(i + 1)];
        const int32_t g = twins.GroupOf(chosen);
        if (twins.Placed(chosen) && entryOf[size_t(g)] >= 0)
            index->RemovePair(2 * entryOf[size_t(g)], 2 * entryOf[size_t(g)] + 1);
        std::swap(nodes[size_t(i + 1)], nodes[size_t(best)]);
        std::swap(at[size_t(i + 1)], at[size_t(best)]);
        pos[size_t(chosen)] = i + 1;
        if (moved != chosen) {
            pos[size_t(moved)] = best;
            twins.Moved(moved, best);
        }
        if (bestFlip)
            nodes[size_t(i + 1)]->Reverse();
    }
}

// The work counters above are kept per thread (read by the thread that ran the ordering); a band
// solved on a helper thread hands what it counted to the thread that started it.
using TWorkCounts = std::array<uint64_t, 8>;

std::array<uint64_t*, 8> ThisThreadsCounters()
{
    return {&TPointGrid::SearchedCells(),  &ChangeTimesReadCount(),   &NodesVisitedCount(),
            &NodesGatheredCount(),         &EntriesOfferedCount(),    &SitesMeasuredCount(),
            &TPointKdTree::RemovalWalks(), &TPointKdTree::BytesMade()};
}

TWorkCounts ThisThreadsCounts()
{
    TWorkCounts c{};
    const auto at = ThisThreadsCounters();
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = *at[i];
    return c;
}

// Bands the sweep solved on helper threads in this process so far.
std::atomic<uint64_t>& BandsOnHelperThreadsCount()
{
    static std::atomic<uint64_t> bands{0};
    return bands;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TSiteNode::TSiteNode(const TBounds2D& aSB, const TBounds2D& aEB, int32_t aID)
    : FID(aID), FEndPt(Centre(aEB)), FStartPt(Centre(aSB)), FEndBounds(aEB), FStartBounds(aSB)
{
}

std::unique_ptr<TSiteNode> TSiteNode::Create(const TBounds2D& aSB, const TBounds2D& aEB, int32_t aID)
{
    return std::make_unique<TSiteNode>(aSB, aEB, aID);
}

std::unique_ptr<TSiteNode> TSiteNode::CreateLine(const TPointF& aSp, const TPointF& aEp, int32_t aID)
{
    auto n = std::make_unique<TSiteNode>(PointBounds(aSp), PointBounds(aEp), aID);
    n->FStartPt = aSp;
    n->FEndPt = aEp;
    return n;
}

std::unique_ptr<TSiteNode> TSiteNode::Clone() const
{
    auto n = std::make_unique<TSiteNode>(*this);
    n->FNext = n->FPrev = nullptr;
    return n;
}

void TSiteNode::Reverse()
{
    std::swap(FStartPt, FEndPt);
    std::swap(FStartBounds, FEndBounds);
    FFlipped = !FFlipped;
}

void TSiteNode::CalcDist(const TPointF& aPt, double& aDist2, bool& aFlip) const
{
    const double ds = PtDistSqr(aPt, FStartPt), de = PtDistSqr(aPt, FEndPt);
    aFlip = de < ds;
    aDist2 = aFlip ? de : ds;
}

void TSiteNode::CalcDistX(const TPointF& aPt, double& aDist2, bool& aFlip) const
{
    auto m = [&](const TPointF& q) {
        const double dx = double(q.X) - aPt.X, dy = double(q.Y) - aPt.Y;
        return dx * dx * dx + dy * dy;
    };
    const double ds = m(FStartPt), de = m(FEndPt);
    aFlip = de < ds;
    aDist2 = aFlip ? de : ds;
}

void TSiteNode::CalcDistY(const TPointF& aPt, double& aDist2, bool& aFlip) const
{
    auto m = [&](const TPointF& q) {
        const double dx = double(q.X) - aPt.X, dy = double(q.Y) - aPt.Y;
        return std::fabs(dx) + 10 * dy * dy;
    };
    const double ds = m(FStartPt), de = m(FEndPt);
    aFlip = de < ds;
    aDist2 = aFlip ? de : ds;
}

void TSiteNode::CalcBDist(const TBounds2D& B, double& aDist2, bool& aFlip) const
{
    const double ds = BoundsDistance(B, FStartBounds), de = BoundsDistance(B, FEndBounds);
    aFlip = de < ds;
    aDist2 = aFlip ? de : ds;
}

// ---------------------------------------------------------------------------------------------

TSiteNode* TSiteList::AddSite(const TPointF& aSP, const TPointF& aEP, int32_t aID)
{
    FNodes.push_back(TSiteNode::CreateLine(aSP, aEP, aID));
    return FNodes.back().get();
}

TSiteNode* TSiteList::AddSiteB(const TBounds2D& aSB, const TBounds2D& aEB, int32_t aID)
{
    FNodes.push_back(TSiteNode::Create(aSB, aEB, aID));
    return FNodes.back().get();
}

TSiteNode* TSiteList::GetNode(int32_t index) const
{
    return index >= 0 && index < Nodecount() ? FNodes[size_t(index)].get() : nullptr;
}

int32_t TSiteList::GetNodeID(int32_t index) const
{
    const TSiteNode* n = GetNode(index);
    return n ? n->ID() : -1;
}

void TSiteList::ReverseStretch(int32_t from, int32_t to)
{
    std::reverse(FNodes.begin() + from, FNodes.begin() + to + 1);
    for (int32_t k = from; k <= to; ++k)
        FNodes[size_t(k)]->Reverse();
}

void TSiteList::ReverseAll()
{
    if (!FNodes.empty())
        ReverseStretch(0, Nodecount() - 1);
}

double TSiteList::PathLength() const
{
    double s = 0;
    for (size_t i = 1; i < FNodes.size(); ++i)
        s += SorterDist(FNodes[i - 1]->EndPt(), FNodes[i]->StartPt());
    return s;
}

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

void TSiteList::CalcPath_MinDist()
{
    // Each step takes the remaining node with the nearest end, the lowest position among equal
    // distances, as the scan below does; a grid over the ends finds it by searching outwards.
    auto same = [](const TPointF& p) { return p; };
    IndexedNearestChain<TPointGrid>(
        FNodes, same, same,
        [](const TPointF& from, const TSiteNode& n, double& d, bool& flip) { n.CalcDist(from, d, flip); });
}

void TSiteList::CalcPath_MinDistScan()
{
    const int32_t count = Nodecount();
    for (int32_t i = 0; i <= count - 3; ++i) {
        const TPointF from = FNodes[size_t(i)]->EndPt();
        int32_t best = -1;
        bool bestFlip = false;
        double bestD = 0;
        for (int32_t j = i + 1; j < count; ++j) {
            ++SitesMeasuredCount();
            double d;
            bool flip;
            FNodes[size_t(j)]->CalcDist(from, d, flip);
            if (best < 0 || d < bestD) {
                best = j;
                bestD = d;
                bestFlip = flip;
            }
        }
        std::swap(FNodes[size_t(i + 1)], FNodes[size_t(best)]);
        if (bestFlip)
            FNodes[size_t(i + 1)]->Reverse();
    }
}

uint64_t TSiteList::GridCellsSearched() { return TPointGrid::SearchedCells(); }

uint64_t TSiteList::ChangeTimesRead() { return ChangeTimesReadCount(); }

uint64_t TSiteList::IndexNodesVisited() { return NodesVisitedCount(); }

uint64_t TSiteList::IndexNodesGathered() { return NodesGatheredCount(); }

uint64_t TSiteList::BandsOnHelperThreads() { return BandsOnHelperThreadsCount().load(); }

uint64_t TSiteList::IndexBytesMade() { return TPointKdTree::BytesMade(); }

uint64_t TSiteList::IndexEntriesOffered() { return EntriesOfferedCount(); }

uint64_t TSiteList::SitesMeasured() { return SitesMeasuredCount(); }

uint64_t TSiteList::IndexRemovalWalks() { return TPointKdTree::RemovalWalks(); }

uint64_t TSiteList::ContainerPushSteps() { return PushStepsCount(); }

void TSiteList::CalcPath_MinB_YPages(float PageHeight)
{
    // As the scan below: each step takes the remaining node (below the page limit) of least bounds
    // distance, the lowest position among equal ones. That distance is at least the squared
    // distance of the centres, less the area of the current bounds and twice the page limit's
    // lead over the highest top, so a grid over the centres finds the least by searching outwards.
    // Nodes with equal bounds measure alike: the grid holds them once (TTwinGroups).
    const int32_t count = Nodecount();
    bool ok = count >= 3;
    for (int32_t k = 0; ok && k < count; ++k)
        for (const TBounds2D& b : {FNodes[size_t(k)]->StartBounds(), FNodes[size_t(k)]->EndBounds()}) {
            ok = ok && std::isfinite(b.Min.X) && std::isfinite(b.Min.Y) && std::isfinite(b.Max.X) &&
                 std::isfinite(b.Max.Y) && b.Min.X <= b.Max.X && b.Min.Y <= b.Max.Y;
            ok = ok && std::isfinite(Centre(b).X) && std::isfinite(Centre(b).Y);
        }
    if (!ok) {
        CalcPath_MinB_YPagesScan(PageHeight);
        return;
    }
    TTwinGroups twins(1, count - 2, [&](int32_t k) {
        return TTwinGroups::BoundsKey(FNodes[size_t(k)]->StartBounds(), FNodes[size_t(k)]->EndBounds());
    });
    std::vector<TPointF> pts;
    pts.reserve(2 * size_t(twins.Count()));
    for (int32_t g = 0; g < twins.Count(); ++g) {
        const TSiteNode& n = *FNodes[size_t(twins.Leader(g))];
        pts.push_back(Centre(n.StartBounds()));
        pts.push_back(Centre(n.EndBounds()));
    }
    double page = PageHeight == 0 ? 2147483648.0 : double(PageHeight);
    if (page < 10)
        page = 10;
    double limit = page;
    int32_t pageNo = 0;
    HighestTop() = 0;
    TPointGrid grid(pts, twins.Count() + 2);
    // Node at a position, position of a node (nodes named by their first position); grid entry e
    // is the centre of bounds e % 2 (start, end) of group e / 2.
    std::vector<int32_t> at(static_cast<size_t>(count)), pos(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k)
        at[size_t(k)] = pos[size_t(k)] = k;
    // The grid holds only the nodes below the page limit (by their top, which turning a node round
    // keeps), so a search neither visits nor rings past the pages still to come.
    std::vector<int32_t> byTop;
    std::vector<float> top(static_cast<size_t>(twins.Count()));
    for (int32_t g = 0; g < twins.Count(); ++g) {
        const TSiteNode& n = *FNodes[size_t(twins.Leader(g))];
        byTop.push_back(g);
        top[size_t(g)] = std::max(n.StartBounds().Max.Y, n.EndBounds().Max.Y);
        grid.Remove(2 * g);
        grid.Remove(2 * g + 1);
    }
    std::stable_sort(byTop.begin(), byTop.end(), [&](int32_t a, int32_t b) { return top[size_t(a)] < top[size_t(b)]; });
    size_t admitted = 0;
    auto admit = [&]() {
        for (; admitted < byTop.size() && double(top[size_t(byTop[admitted])]) <= limit; ++admitted) {
            grid.Insert(2 * byTop[admitted]);
            grid.Insert(2 * byTop[admitted] + 1);
        }
    };
    admit();
    auto area = [](const TBounds2D& b) { return (double(b.Max.X) - b.Min.X) * (double(b.Max.Y) - b.Min.Y); };
    // By group: the search that looked at it last.
    std::vector<int64_t> searchOf(static_cast<size_t>(twins.Count()), -1);
    int64_t searchNo = 0;
    for (int32_t i = 0; i <= count - 3; ++i) {
        const TBounds2D from = FNodes[size_t(i)]->EndBounds();
        for (;;) {
            int32_t best = -1;
            bool bestFlip = false;
            double bestD = 0;
            const double offset = area(from) + 2 * std::max(0.0, limit - double(HighestTop()));
            ++searchNo;
            if (grid.Count() > 0)
                grid.Search(
                    Centre(from),
                    [&](int32_t e) {
                        ++EntriesOfferedCount();
                        // (a node whose other end was offered gives the same measure)
                        const bool again = searchOf[size_t(e / 2)] == searchNo;
                        searchOf[size_t(e / 2)] = searchNo;
                        const int32_t j = again ? -1 : twins.Lowest(e / 2, pos);
                        const TSiteNode& n = *FNodes[size_t(std::max(j, 0))];
                        if (!again && !(n.StartBounds().Max.Y > limit || n.EndBounds().Max.Y > limit)) {
                            ++SitesMeasuredCount();
                            double d;
                            bool flip;
                            n.CalcBDist(from, d, flip);
                            if (best < 0 || d < bestD || (d == bestD && j < best)) {
                                best = j;
                                bestD = d;
                                bestFlip = flip;
                            }
                        }
                        return best < 0 ? std::numeric_limits<double>::quiet_NaN() : bestD;
                    },
                    offset);
            if (best >= 0) {
                const int32_t chosen = at[size_t(best)], moved = at[size_t(i + 1)];
                if (twins.Placed(chosen)) {
                    grid.Remove(2 * twins.GroupOf(chosen));
                    grid.Remove(2 * twins.GroupOf(chosen) + 1);
                }
                std::swap(FNodes[size_t(i + 1)], FNodes[size_t(best)]);
                std::swap(at[size_t(i + 1)], at[size_t(best)]);
                pos[size_t(chosen)] = i + 1;
                if (moved != chosen) {
                    pos[size_t(moved)] = best;
                    twins.Moved(moved, best);
                }
                TSiteNode& n = *FNodes[size_t(i + 1)];
                if (bestFlip)
                    n.Reverse();
                n.SetGroupNo(pageNo);
                HighestTop() = std::max({HighestTop(), n.StartBounds().Max.Y, n.EndBounds().Max.Y});
                break;
            }
            if (limit > 1000.0 * page)
                break;
            limit += page;
            ++pageNo;
            admit();
        }
    }
    HighestTop() = 0;
}

void TSiteList::CalcPath_MinB_YPagesScan(float PageHeight)
{
    double page = PageHeight == 0 ? 2147483648.0 : double(PageHeight);
    if (page < 10)
        page = 10;
    double limit = page;
    int32_t pageNo = 0;
    HighestTop() = 0;
    const int32_t count = Nodecount();
    for (int32_t i = 0; i <= count - 3; ++i) {
        const TBounds2D from = FNodes[size_t(i)]->EndBounds();
        for (;;) {
            int32_t best = -1;
            bool bestFlip = false;
            double bestD = 0;
            for (int32_t j = i + 1; j <= count - 2; ++j) {
                const TSiteNode& n = *FNodes[size_t(j)];
                if (n.StartBounds().Max.Y > limit || n.EndBounds().Max.Y > limit)
                    continue;
                double d;
                bool flip;
                n.CalcBDist(from, d, flip);
                if (best < 0 || d < bestD) {
                    best = j;
                    bestD = d;
                    bestFlip = flip;
                }
            }
            if (best >= 0) {
                std::swap(FNodes[size_t(i + 1)], FNodes[size_t(best)]);
                TSiteNode& n = *FNodes[size_t(i + 1)];
                if (bestFlip)
                    n.Reverse();
                n.SetGroupNo(pageNo);
                HighestTop() = std::max({HighestTop(), n.StartBounds().Max.Y, n.EndBounds().Max.Y});
                break;
            }
            if (limit > 1000.0 * page)
                break;
            limit += page;
            ++pageNo;
        }
    }
    HighestTop() = 0;
}

void TSiteList::CalcPath_EngravingDiag() { EngravingDiag(false); }

void TSiteList::CalcPath_EngravingDiagScan() { EngravingDiag(true); }

void TSiteList::EngravingDiag(bool scan)
{
    const int32_t count = Nodecount();
    if (count < 2)
        return;
    int32_t classes[4] = {0, 0, 0, 0};
    for (const auto& n : FNodes) {
        const double dx = double(n->EndPt().X) - n->StartPt().X, dy = double(n->EndPt().Y) - n->StartPt().Y;
        if (!std::isfinite(dx) || !std::isfinite(dy))
            continue; // an end at infinity gives no direction
        int32_t k = int32_t(std::nearbyint(std::atan2(dy, dx) * 8 / (2 * M_PI)));
        if (k < 0)
            k += 8;
        ++classes[k % 4];
    }
    int32_t c = 0;
    for (int32_t k = 1; k < 4; ++k)
        if (classes[k] > classes[c])
            c = k;
    const TPointF origin = c == 1 ? TPointF(5000, -5000) : TPointF(0, 0);
    FNodes[0]->SetStartPt(origin);
    FNodes[0]->SetEndPt(origin);
    auto tr = [c](const TPointF& p) {
        double x = p.X, y = p.Y, tx = x, ty = y;
        switch (c) {
        case 1:
            tx = x + y;
            ty = y - x;
            break;
        case 2:
            tx = y;
            ty = x;
            break;
        case 3:
            tx = x - y;
            ty = x + y;
            break;
        default: break;
        }
        return std::pair<double, double>(std::nearbyint(tx * 100) / 100, std::nearbyint(ty * 100) / 100);
    };
    // Each step measures the candidates from one point: its turned form is kept (by the bits).
    uint64_t fromBits = 0;
    std::pair<double, double> fromTurned;
    bool haveFrom = false;
    auto measure = [&](const TPointF& from, const TSiteNode& n, double& d, bool& flip) {
        const uint64_t bits = uint64_t(std::bit_cast<uint32_t>(from.X)) << 32 | std::bit_cast<uint32_t>(from.Y);
        if (!haveFrom || bits != fromBits) {
            fromTurned = tr(from);
            fromBits = bits;
            haveFrom = true;
        }
        auto fromHere = [&](const TPointF& Q) {
            const auto q = tr(Q);
            const double dx = q.first - fromTurned.first, dy = (q.second - fromTurned.second) * 10 + 10000;
            return dx * dx + dy * dy;
        };
        const double ds = fromHere(n.StartPt()), de = fromHere(n.EndPt());
        flip = de < ds;
        d = flip ? de : ds;
    };
    if (!scan) {
        // The measure is the squared distance in the turned frame with y stretched ten times,
        // from a point 1000 (turned) units below the current end.
        auto place = [&tr](const TPointF& p) {
            const auto t = tr(p);
            return TPointF(float(t.first), float(t.second * 10));
        };
        auto query = [&tr](const TPointF& p) {
            const auto t = tr(p);
            return TPointF(float(t.first), float(t.second * 10 - 10000));
        };
        IndexedNearestChain<TPointKdTree>(FNodes, place, query, measure);
        return;
    }
    for (int32_t i = 0; i <= count - 3; ++i) {
        const TPointF from = FNodes[size_t(i)]->EndPt();
        int32_t best = -1;
        bool bestFlip = false;
        double bestD = 0;
        for (int32_t j = i + 1; j < count; ++j) {
            ++SitesMeasuredCount();
            double d;
            bool flip;
            measure(from, *FNodes[size_t(j)], d, flip);
            if (best < 0 || d < bestD) {
                best = j;
                bestD = d;
                bestFlip = flip;
            }
        }
        std::swap(FNodes[size_t(i + 1)], FNodes[size_t(best)]);
        if (bestFlip)
            FNodes[size_t(i + 1)]->Reverse();
    }
}

template <class Measure>
void TSiteList::GreedyChain(int32_t lastPos, int32_t lastCandidate, Measure measure)
{
    for (int32_t i = 0; i <= lastPos; ++i) {
        const TSiteNode& cur = *FNodes[size_t(i)];
        int32_t best = -1;
        bool bestFlip = false;
        double bestD = 0;
        for (int32_t j = i + 1; j <= lastCandidate; ++j) {
            double d;
            bool flip;
            measure(cur, *FNodes[size_t(j)], d, flip);
            if (best < 0 || d < bestD) {
                best = j;
                bestD = d;
                bestFlip = flip;
            }
        }
        if (best < 0)
            return;
        std::swap(FNodes[size_t(i + 1)], FNodes[size_t(best)]);
        if (bestFlip)
            FNodes[size_t(i + 1)]->Reverse();
    }
}

void TSiteList::CalcPath_TopDown()
{
    GreedyChain(Nodecount() - 3, Nodecount() - 1,
                [](const TSiteNode& cur, const TSiteNode& c, double& d, bool& f) { c.CalcDistY(cur.EndPt(), d, f); });
}

void TSiteList::CalcPath_LeftRight()
{
    GreedyChain(Nodecount() - 3, Nodecount() - 1,
                [](const TSiteNode& cur, const TSiteNode& c, double& d, bool& f) { c.CalcDistX(cur.EndPt(), d, f); });
}

void TSiteList::CalcPath_EngravingLR()
{
    auto m = [](const TPointF& p, const TPointF& q) {
        const double dx = double(q.X) - p.X, dy = double(q.Y) - p.Y;
        return dy <= 0.1 ? dx * dx : dx * dx + dy * dy + 1000000;
    };
    GreedyChain(Nodecount() - 3, Nodecount() - 1, [&](const TSiteNode& cur, const TSiteNode& c, double& d, bool& f) {
        const double ds = m(cur.EndPt(), c.StartPt()), de = m(cur.EndPt(), c.EndPt());
        f = de < ds;
        d = f ? de : ds;
    });
}

void TSiteList::CalcPath_MinB()
{
    HighestTop() = 0;
    const int32_t count = Nodecount();
    for (int32_t i = 0; i <= count - 4; ++i) {
        const TBounds2D from = FNodes[size_t(i)]->EndBounds();
        int32_t best = -1;
        bool bestFlip = false;
        double bestD = 0;
        for (int32_t j = i + 1; j <= count - 2; ++j) {
            double d;
            bool flip;
            FNodes[size_t(j)]->CalcBDist(from, d, flip);
            if (best < 0 || d < bestD) {
                best = j;
                bestD = d;
                bestFlip = flip;
            }
        }
        if (best < 0)
            break;
        std::swap(FNodes[size_t(i + 1)], FNodes[size_t(best)]);
        TSiteNode& n = *FNodes[size_t(i + 1)];
        if (bestFlip)
            n.Reverse();
        HighestTop() = std::max({HighestTop(), n.StartBounds().Max.Y, n.EndBounds().Max.Y});
    }
    HighestTop() = 0;
}

void TSiteList::CalcPath_MinB_YPages_V2(float PageHeight)
{
    double page = PageHeight == 0 ? 2147483648.0 : double(PageHeight);
    if (page < 10)
        page = 10;
    double limit = page;
    int32_t pageNo = 0;
    HighestTop() = 0;
    auto area = [](const TBounds2D& b) { return (double(b.Max.X) - b.Min.X) * (double(b.Max.Y) - b.Min.Y); };
    const int32_t count = Nodecount();
    for (int32_t i = 0; i <= count - 3; ++i) {
        const TBounds2D from = FNodes[size_t(i)]->EndBounds();
        for (;;) {
            int32_t best = -1, second = -1;
            bool bestFlip = false, secondFlip = false;
            double bestD = 0, secondD = 0;
            for (int32_t j = i + 1; j <= count - 2; ++j) {
                const TSiteNode& n = *FNodes[size_t(j)];
                if (n.StartBounds().Max.Y > limit || n.EndBounds().Max.Y > limit)
                    continue;
                double d;
                bool flip;
                n.CalcBDist(from, d, flip);
                if (best < 0 || d < bestD) {
                    second = best;
                    secondD = bestD;
                    secondFlip = bestFlip;
                    best = j;
                    bestD = d;
                    bestFlip = flip;
                } else if (second < 0 || d < secondD) {
                    second = j;
                    secondD = d;
                    secondFlip = flip;
                }
            }
            if (best >= 0) {
                TSiteNode* chosen = FNodes[size_t(best)].get();
                TSiteNode* other = second >= 0 ? FNodes[size_t(second)].get() : nullptr;
                const bool putSecondFirst = other && i >= 3 && i + 2 <= count - 2 &&
                                            area(chosen->EndBounds()) > 4 * area(other->StartBounds()) &&
                                            secondD > 2 * bestD;
                std::swap(FNodes[size_t(i + 1)], FNodes[size_t(putSecondFirst ? second : best)]);
                TSiteNode& n = *FNodes[size_t(i + 1)];
                if (putSecondFirst ? secondFlip : bestFlip)
                    n.Reverse();
                n.SetGroupNo(pageNo);
                HighestTop() = std::max({HighestTop(), n.StartBounds().Max.Y, n.EndBounds().Max.Y});
                if (putSecondFirst) {
                    // The chosen site follows right after it.
                    int32_t at = -1;
                    for (int32_t j = i + 2; j < count; ++j)
                        if (FNodes[size_t(j)].get() == chosen)
                            at = j;
                    std::swap(FNodes[size_t(i + 2)], FNodes[size_t(at)]);
                    if (bestFlip)
                        chosen->Reverse();
                    chosen->SetGroupNo(pageNo);
                    HighestTop() = std::max({HighestTop(), chosen->StartBounds().Max.Y, chosen->EndBounds().Max.Y});
                    ++i;
                }
                break;
            }
            if (limit > 1000.0 * page)
                break;
            limit += page;
            ++pageNo;
        }
    }
    HighestTop() = 0;
}

void TSiteList::CalcPath_MinB_YPages_V3(float PageHeight)
{
    if (Nodecount() < 3)
        return;
    double page = PageHeight == 0 ? 2147483648.0 : double(PageHeight);
    if (page < 10)
        page = 10;
    double limit = page;
    HighestTop() = 0;
    std::vector<TSiteNode*> chain{FNodes.front().get()};
    std::vector<TSiteNode*> rest;
    for (size_t k = 1; k < FNodes.size(); ++k)
        rest.push_back(FNodes[k].get());
    size_t lastPos = 0;
    while (!rest.empty()) {
        const TBounds2D from = chain[lastPos]->EndBounds();
        int32_t best = -1;
        bool bestFlip = false;
        double bestD = 0;
        for (size_t j = 0; j < rest.size(); ++j) {
            const TSiteNode& n = *rest[j];
            if (n.StartBounds().Max.Y > limit || n.EndBounds().Max.Y > limit)
                continue;
            double d;
            bool flip;
            n.CalcBDist(from, d, flip);
            if (best < 0 || d < bestD) {
                best = int32_t(j);
                bestD = d;
                bestFlip = flip;
            }
        }
        if (best < 0) {
            if (limit > 1000.0 * page)
                break;
            limit += page;
            continue;
        }
        TSiteNode* S = rest[size_t(best)];
        rest.erase(rest.begin() + best);
        if (bestFlip)
            S->Reverse();
        HighestTop() = std::max({HighestTop(), S->StartBounds().Max.Y, S->EndBounds().Max.Y});
        // Cheapest link of the chain to insert S into.
        double bestCost = 0;
        size_t bestLink = 0;
        bool bestRev = false;
        for (size_t k = 0; k + 1 < chain.size(); ++k) {
            const TSiteNode* N = chain[k];
            const TSiteNode* N2 = chain[k + 1];
            const double fwd = SorterDist(N->EndPt(), S->StartPt()) + SorterDist(S->EndPt(), N2->StartPt());
            const double rev = SorterDist(N->EndPt(), S->EndPt()) + SorterDist(S->StartPt(), N2->StartPt());
            const double cost = std::min(fwd, rev) - SorterDist(N->EndPt(), N2->StartPt());
            if (k == 0 || cost < bestCost) {
                bestCost = cost;
                bestLink = k;
                bestRev = rev < fwd;
            }
        }
        if (chain.size() > 1 && bestCost < SorterDist(chain[lastPos]->EndPt(), S->StartPt())) {
            if (bestRev)
                S->Reverse();
            chain.insert(chain.begin() + bestLink + 1, S);
            lastPos = bestLink + 1;
        } else {
            chain.insert(chain.begin() + lastPos + 1, S);
            lastPos = lastPos + 1;
        }
    }
    HighestTop() = 0;
    TSiteNodeVec order;
    for (TSiteNode* n : chain)
        for (auto& u : FNodes)
            if (u.get() == n) {
                order.push_back(std::move(u));
                break;
            }
    FNodes = std::move(order); // sites never picked are dropped
}

void TSiteList::CalcPath_TopDownSweep(float aMinCntrDist, float aOverlapTol)
{
    TopDownSweep(aMinCntrDist, aOverlapTol, false);
}

void TSiteList::CalcPath_TopDownSweepScan(float aMinCntrDist, float aOverlapTol)
{
    TopDownSweep(aMinCntrDist, aOverlapTol, true);
}

void TSiteList::TopDownSweep(float aMinCntrDist, float aOverlapTol, bool scan)
{
    if (Nodecount() < 4)
        return;
    TSiteNodeVec nodes;
    for (auto& n : FNodes)
        if (n->ID() >= 0)
            nodes.push_back(std::move(n));
    if (nodes.size() < 2) {
        // Too few to order: put everything back as it was.
        TSiteNodeVec back;
        size_t k = 0;
        for (auto& n : FNodes)
            back.push_back(n ? std::move(n) : std::move(nodes[k++]));
        FNodes = std::move(back);
        return;
    }
    MergeSortBy(
        nodes, [](const std::unique_ptr<TSiteNode>& n) { return n->StartBounds(); },
        [](const TBounds2D& a, const TBounds2D& b) {
            if (BoundsInside(a, b))
                return true;
            if (BoundsInside(b, a))
                return false;
            return Centre(a).Y < Centre(b).Y;
        });

    TSiteList result;
    result.AddSite(TPointF(0, 0), TPointF(0, 0), -1);
    const double gap = std::max(double(aMinCntrDist), 1.0);
    int32_t bandNo = 0;

    std::vector<TSiteNodeVec> bands;
    TSiteNodeVec earlier, current;
    TBounds2D earlierBounds = InvalidBounds, currentBounds = InvalidBounds;
    auto rangeInside = [&](const TBounds2D& a, const TBounds2D& b) {
        return b.Min.Y - aOverlapTol <= a.Min.Y && a.Max.Y <= b.Max.Y + aOverlapTol;
    };
    auto closeBand = [&]() {
        if (current.empty())
            return;
        if (!earlier.empty() &&
            (rangeInside(currentBounds, earlierBounds) || rangeInside(earlierBounds, currentBounds))) {
            for (auto& n : current)
                earlier.push_back(std::move(n));
        } else {
            if (!earlier.empty())
                bands.push_back(std::move(earlier));
            earlier = std::move(current);
        }
        earlierBounds = currentBounds;
        current.clear();
        currentBounds = InvalidBounds;
    };
    float prevY = 0;
    bool first = true;
    for (auto& n : nodes) {
        if (!first && double(n->StartPt().Y) - prevY > gap)
            closeBand();
        first = false;
        prevY = n->StartPt().Y;
        currentBounds = BoundsUnion(BoundsUnion(currentBounds, n->StartBounds()), n->EndBounds());
        current.push_back(std::move(n));
    }
    closeBand();
    if (!earlier.empty())
        bands.push_back(std::move(earlier));
    // Each band is improved on its own; only turning it round to meet the path so far and
    // appending it go in band order.
    std::vector<TSiteList> paths(bands.size());
    const size_t helpers = std::min(size_t(std::max(FThreads, 1)), bands.size()) - 1;
    if (helpers > 0 && Nodecount() >= kSitesForThreads) {
        // The largest bands first, each taken by the next free thread.
        std::vector<size_t> bySize(bands.size());
        for (size_t i = 0; i < bands.size(); ++i)
            bySize[i] = i;
        std::stable_sort(bySize.begin(), bySize.end(),
                         [&](size_t a, size_t b) { return bands[a].size() > bands[b].size(); });
        std::atomic<size_t> next{0};
        auto work = [&](bool helper) {
            for (size_t k; (k = next.fetch_add(1)) < bySize.size();) {
                paths[bySize[k]] = ImproveBand(bands[bySize[k]], scan);
                if (helper)
                    ++BandsOnHelperThreadsCount();
            }
        };
        std::vector<TWorkCounts> counted(helpers);
        std::vector<std::thread> threads;
        threads.reserve(helpers);
        for (size_t t = 0; t < helpers; ++t)
            threads.emplace_back([&, t] {
                const TWorkCounts before = ThisThreadsCounts();
                work(true);
                const TWorkCounts after = ThisThreadsCounts();
                for (size_t i = 0; i < after.size(); ++i)
                    counted[t][i] = after[i] - before[i];
            });
        work(false);
        for (auto& th : threads)
            th.join();
        const auto mine = ThisThreadsCounters();
        for (const TWorkCounts& c : counted)
            for (size_t i = 0; i < c.size(); ++i)
                *mine[i] += c[i];
    } else {
        for (size_t i = 0; i < bands.size(); ++i)
            paths[i] = ImproveBand(bands[i], scan);
    }
    for (size_t i = 0; i < paths.size(); ++i)
        AppendBand(paths[i], result, bandNo++);
    FNodes = std::move(result.FNodes);
    FSteps += result.FSteps;
}

// --- Improvement passes -------------------------------------------------------------------------
// Each pass exists twice: scanning every pair of sites (the reference) and indexed. The indexed
// passes keep the ends of the sites in a tree, each end weighted with the length of the link it
// touches, and test only the links a move could shorten, in the scan's order and with the scan's
// arithmetic, so both make the same moves.

namespace {

// Reverses v[a..b] of 4-byte elements, each also XORed with `flip` (integers only), four from each
// end at a time while they do not meet.
template <class T>
void ReverseRange(T* v, int32_t a, int32_t b, uint32_t flip = 0)
{
    static_assert(sizeof(T) == 4);
#if defined(__SSE2__)
    const __m128i f = _mm_set1_epi32(int32_t(flip));
    for (; a + 3 < b - 3; a += 4, b -= 4) {
        auto* pa = reinterpret_cast<__m128i*>(v + a);
        auto* pb = reinterpret_cast<__m128i*>(v + b - 3);
        const __m128i x = _mm_loadu_si128(pa), y = _mm_loadu_si128(pb);
        _mm_storeu_si128(pa, _mm_xor_si128(_mm_shuffle_epi32(y, _MM_SHUFFLE(0, 1, 2, 3)), f));
        _mm_storeu_si128(pb, _mm_xor_si128(_mm_shuffle_epi32(x, _MM_SHUFFLE(0, 1, 2, 3)), f));
    }
#endif
    for (; a <= b; ++a, --b) {
        std::swap(v[a], v[b]);
        if constexpr (std::is_integral_v<T>) {
            v[a] ^= T(flip);
            if (a != b)
                v[b] ^= T(flip);
        }
    }
}

// Whether new links of lengths a and c are shorter than old ones of lengths b and d by more than a
// millionth of a unit, and by more than the rounding of the sum in double could hide (which
// passes a millionth only where the four links add up to over 1e9 units): every reversal taken
// then shortens the path as Dist measures it, so the passes end however far apart the points lie.
inline bool Shorter(double a, double b, double c, double d)
{
    return a - b + c - d < -std::max(0.000001, (a + b + c + d) * 0x1p-50);
}

// Turning the stretch q..s between p and r round shortens the path, given the lengths of the links
// p-q and s-r (as Dist measures them).
bool ReversalShortens(float maxYSpan, const TSiteNode& p, const TSiteNode& q, const TSiteNode& s, const TSiteNode& r,
                      double pq, double sr)
{
    if (maxYSpan > 0) {
        const TBounds2D u =
            BoundsUnion(BoundsUnion(p.EndBounds(), q.StartBounds()), BoundsUnion(r.EndBounds(), s.StartBounds()));
        if (double(u.Max.Y) - u.Min.Y > maxYSpan)
            return false;
    }
    return Shorter(SorterDist(q.StartPt(), r.StartPt()), pq, SorterDist(p.EndPt(), s.EndPt()), sr);
}

bool ReversalShortens(float maxYSpan, const TSiteNode& p, const TSiteNode& q, const TSiteNode& s, const TSiteNode& r)
{
    return ReversalShortens(maxYSpan, p, q, s, r, SorterDist(p.EndPt(), q.StartPt()),
                            SorterDist(s.EndPt(), r.StartPt()));
}

struct TMove {
    bool Saves = false;
    bool Reversed = false;
};

// Moving B from between A and C to between D and E (turned round when that is shorter).
TMove MoveBetween(const TSiteNode& A, const TSiteNode& B, const TSiteNode& C, const TSiteNode& D, const TSiteNode& E)
{
    const double old =
        SorterDist(A.EndPt(), B.StartPt()) + SorterDist(B.EndPt(), C.StartPt()) + SorterDist(D.EndPt(), E.StartPt());
    const double fwd =
        SorterDist(A.EndPt(), C.StartPt()) + SorterDist(D.EndPt(), B.StartPt()) + SorterDist(B.EndPt(), E.StartPt());
    const double rev =
        SorterDist(A.EndPt(), C.StartPt()) + SorterDist(D.EndPt(), B.EndPt()) + SorterDist(B.StartPt(), E.StartPt());
    const bool reversed = rev < fwd;
    return {(reversed ? rev : fwd) - old < -1.0, reversed};
}

// The same move as the link pass weighs it (its sums run in another order), held back by the span.
TMove MoveIntoLink(float maxYSpan, const TSiteNode& P, const TSiteNode& N, const TSiteNode& X, const TSiteNode& M,
                   const TSiteNode& M2)
{
    if (maxYSpan > 0) {
        TBounds2D u = BoundsUnion(BoundsUnion(M.EndBounds(), N.StartBounds()), N.EndBounds());
        u = BoundsUnion(BoundsUnion(u, M2.StartBounds()), BoundsUnion(P.EndBounds(), X.StartBounds()));
        if (double(u.Max.Y) - u.Min.Y > maxYSpan)
            return {};
    }
    const double old =
        SorterDist(P.EndPt(), N.StartPt()) + SorterDist(N.EndPt(), X.StartPt()) + SorterDist(M.EndPt(), M2.StartPt());
    const double fwd =
        SorterDist(M.EndPt(), N.StartPt()) + SorterDist(N.EndPt(), M2.StartPt()) + SorterDist(P.EndPt(), X.StartPt());
    const double rev =
        SorterDist(M.EndPt(), N.EndPt()) + SorterDist(N.StartPt(), M2.StartPt()) + SorterDist(P.EndPt(), X.StartPt());
    const bool reversed = rev < fwd;
    return {(reversed ? rev : fwd) - old < -1.0, reversed};
}

// Dist rounds the squared distance to float: it errs by less than 1e-7 of the largest coordinate,
// and the searches reach this much further. False for a coordinate that is not finite or so large
// that the float square overflows (the passes then scan).
bool DistanceSlack(const TSiteNodeVec& nodes, double& slack)
{
    double m = 0;
    for (const auto& n : nodes)
        for (const TPointF& p : {n->StartPt(), n->EndPt()}) {
            if (!(std::fabs(double(p.X)) <= 1e15 && std::fabs(double(p.Y)) <= 1e15))
                return false;
            m = std::max({m, std::fabs(double(p.X)), std::fabs(double(p.Y))});
        }
    slack = 1e-6 * (m + 1);
    return true;
}

// The ends of a path's sites in a tree: entry 2k is the start that site k had when the index was
// made (k its position then), 2k + 1 its end; each weighted with the length of the link it touches
// (-inf at the path's free ends). A move that shortens the path puts a site end near a link end,
// within that link's length plus the saving sought. Made on demand, the tree is built at its first
// search and given the weights changed since at each later one (the reversal pass mostly scans).
class TLinkEnds {
public:
    enum class TTree { Now, OnDemand };

    TLinkEnds(const TSiteNodeVec& nodes, TTree when = TTree::Now)
        : FTurned(nodes.size(), 0), FWeight(2 * nodes.size(), -std::numeric_limits<double>::infinity()),
          FOnDemand(when == TTree::OnDemand)
    {
        for (size_t k = 0; k + 1 < nodes.size(); ++k) {
            FWeight[2 * k + 1] = FWeight[2 * k + 2] = SorterDist(nodes[k]->EndPt(), nodes[k + 1]->StartPt());
            FSumSq += FWeight[2 * k + 1] * FWeight[2 * k + 1];
        }
        TBounds2D b = InvalidBounds;
        for (const auto& n : nodes)
            b = BoundsAddPt(BoundsAddPt(b, n->StartPt()), n->EndPt());
        const double wd = double(b.Max.X) - b.Min.X, ht = double(b.Max.Y) - b.Min.Y, m = std::max(wd, ht) / 64 + 1e-9;
        FArea = (wd + m) * (ht + m);
        FEnds = Ends(nodes);
        if (when == TTree::Now)
            Tree();
    }

    // The tree with every weight as it stands.
    const TPointKdTree& Tree()
    {
        if (!FTree) {
            FTree = std::make_unique<TPointKdTree>(FEnds, 0, FWeight);
            FEnds = {};
            FChanged.clear();
        } else {
            for (const int32_t e : FChanged) // as the links came since the last search
                FTree->SetWeight(e, FWeight[size_t(e)]);
            FChanged.clear();
        }
        return *FTree;
    }
    // The length of the link from site k's end (as Dist measures it).
    double LinkAfter(int32_t k) const { return FWeight[size_t(EndOf(k))]; }
    // About how many link ends a search from a point finds: those within `reach` (alpha 0) plus
    // those within their link's length (alpha 1), for sites spread evenly.
    double Expected(double reach) const
    {
        return M_PI * (double(FWeight.size()) * reach * reach + 2 * std::max(FSumSq, 0.0)) / FArea;
    }
    int32_t StartOf(int32_t k) const { return 2 * k + (FTurned[size_t(k)] ? 1 : 0); }
    int32_t EndOf(int32_t k) const { return 2 * k + (FTurned[size_t(k)] ? 0 : 1); }
    bool IsStart(int32_t e) const { return (e & 1) == (FTurned[size_t(e / 2)] ? 1 : 0); }
    // Site k was turned round.
    void Turn(int32_t k) { FTurned[size_t(k)] ^= 1; }
    bool Turned(int32_t k) const { return FTurned[size_t(k)] != 0; }
    // Sites a and b (a's end to b's start) are now linked.
    void Link(int32_t a, const TSiteNode& na, int32_t b, const TSiteNode& nb) { Link(a, na.EndPt(), b, nb.StartPt()); }
    void Link(int32_t a, const TPointF& aEnd, int32_t b, const TPointF& bStart)
    {
        LinkEntries(EndOf(a), aEnd, StartOf(b), bStart);
    }
    // The same by the entries of the two ends (for a caller that keeps the turns itself); returns
    // the link's length.
    double LinkEntries(int32_t ea, const TPointF& aEnd, int32_t eb, const TPointF& bStart)
    {
        const double w = SorterDist(aEnd, bStart);
        for (const int32_t e : {ea, eb}) {
            const double old = FWeight[size_t(e)];
            if (old >= 0)
                FSumSq -= old * old / 2; // each link counted once, half at each end
            FSumSq += w * w / 2;
        }
        FWeight[size_t(ea)] = FWeight[size_t(eb)] = w;
        if (FTree && FOnDemand) {
            FChanged.push_back(ea);
            FChanged.push_back(eb);
        } else if (FTree) {
            FTree->SetWeightPair(ea, eb, w);
        }
        return w;
    }

private:
    static std::vector<TPointF> Ends(const TSiteNodeVec& nodes)
    {
        std::vector<TPointF> pts;
        pts.reserve(2 * nodes.size());
        for (const auto& n : nodes) {
            pts.push_back(n->StartPt());
            pts.push_back(n->EndPt());
        }
        return pts;
    }

    std::vector<uint8_t> FTurned;
    std::vector<double> FWeight; // by entry, as the tree holds them (or will)
    std::vector<TPointF> FEnds;  // the entries' points until the tree is built
    std::unique_ptr<TPointKdTree> FTree;
    bool FOnDemand;
    std::vector<int32_t> FChanged; // entries whose weight the tree has yet to take
    double FSumSq = 0, FArea = 1;  // the links' squared lengths summed; the area of the ends' bounds
};

// The reversal pass over a path kept in its vector: for each site p, the stretches after it (up to
// the jump) whose reversal shortens the path, taken in the scan's order. A reversal needs a new
// link shorter than the one it replaces beside it: an end of the stretch's last site near p's end
// (within p's link), or the stretch's first site's start near the start of the site after it
// (within that site's link). The sites themselves stay where they are, unturned, until Finish: the
// pass works on the arrays by position.
class TReversalPass {
public:
    TReversalPass(TSiteNodeVec& nodes, float maxYSpan, double slack)
        : FNodes(nodes), FMaxYSpan(maxYSpan), FSlack(slack), FEnds(nodes, TLinkEnds::TTree::OnDemand),
          FAt(nodes.size()), FPos(nodes.size()), FSx(nodes.size()), FSy(nodes.size()), FEx(nodes.size()),
          FEy(nodes.size()), FLinkUp(nodes.size(), 0.0f), FSettledAt(nodes.size(), -1),
          FChangedAt(nodes.size() / Block + 1, -1), FReachStale(nodes.size() / Block + 1, 1)
    {
        // Padding blocks hold nothing: empty boxes.
        const size_t blocks = (nodes.size() / Block + 4) / 4 * 4;
        const float inf = std::numeric_limits<float>::infinity();
        FReach.resize(8 * blocks);
        for (size_t k = 0; k < FReach.size(); ++k)
            FReach[k] = k / 4 % 2 == 0 ? inf : -inf;
        for (int32_t b = 0; b < int32_t(FReachStale.size()); ++b)
            MarkStale(b);
        for (size_t k = 0; k < nodes.size(); ++k) {
            FAt[k] = 2 * int32_t(k);
            FPos[k] = int32_t(k);
            Place(int32_t(k));
            if (k > 0)
                SetLink(int32_t(k), FEnds.LinkAfter(int32_t(k - 1)));
        }
    }

    // The stretches turned round so far.
    int64_t Reversals() const { return FClock; }

    // Puts the sites into the vector in path order, turned as the reversals left them.
    void Finish()
    {
        TSiteNodeVec order;
        order.reserve(FNodes.size());
        for (size_t m = 0; m < FAt.size(); ++m) {
            const int32_t k = FAt[m] >> 1;
            if (FAt[m] & 1)
                FNodes[size_t(k)]->Reverse();
            order.push_back(std::move(FNodes[size_t(k)]));
        }
        FNodes = std::move(order);
    }

    bool Run(int32_t jump, int32_t dir)
    {
        if (jump != FJump) { // what is settled holds for one jump
            FJump = jump;
            std::fill(FSettledAt.begin(), FSettledAt.end(), -1);
        }
        bool improved = false;
        const int32_t a = int32_t(FNodes.size()) - 2;
        for (int32_t i = 0; i <= a - 1; ++i) {
            int32_t lo = i + 3, hi = std::min(a + 1, jump + i);
            const int64_t since = FSettledAt[size_t(i)];
            if (lo > hi || (since >= 0 && since >= LastChangeAhead(i, hi)))
                continue; // nothing from p to the stretches' ends has changed since it found none
            // With p, q and their link as they were then, only the stretches changed since can pass.
            bool changedOnly = since >= 0 && LastChange(i, i + 1) <= since;
            bool moved = false;
            while (lo <= hi) {
                const int32_t j = FirstReversal(i, lo, hi, dir, changedOnly ? since : -1);
                changedOnly = false;
                if (j < 0)
                    break;
                Reverse(i + 1, j - 1);
                improved = moved = true;
                if (dir > 0)
                    lo = j + 1;
                else
                    hi = j - 1;
            }
            FSettledAt[size_t(i)] = moved ? -1 : FClock;
        }
        return improved;
    }

private:
    // The first j of lo..hi (ascending for dir > 0) whose stretch i + 1..j - 1 to turn round
    // shortens the path; -1 for none. With since >= 0 only the blocks of positions changed after
    // it are searched. Otherwise searches the tree only while the links are short enough for it to
    // find a 256th as many candidates as the stretches it would test (the scan weighs four at a
    // time in a few instructions, a tree search costs about as much as a thousand of them), else
    // scans them.
    int32_t FirstReversal(int32_t i, int32_t lo, int32_t hi, int32_t dir, int64_t since)
    {
        const double pq = LinkAt(i + 1);
        const float px = FEx[size_t(i)], py = FEy[size_t(i)], qx = FSx[size_t(i + 1)], qy = FSy[size_t(i + 1)];
        auto shortens = [&](int32_t j) { // as ReversalShortens, from the arrays
            if (FMaxYSpan > 0) {
                const TBounds2D u = BoundsUnion(BoundsUnion(EndBoundsAt(i), StartBoundsAt(i + 1)),
                                                BoundsUnion(EndBoundsAt(j), StartBoundsAt(j - 1)));
                if (double(u.Max.Y) - u.Min.Y > FMaxYSpan)
                    return false;
            }
            return Shorter(SorterDist(qx, qy, FSx[size_t(j)], FSy[size_t(j)]), pq,
                           SorterDist(px, py, FEx[size_t(j - 1)], FEy[size_t(j - 1)]), LinkAt(j));
        };
        const int32_t budget = hi - lo + 9;
        if (since < 0 && FEnds.Expected(pq) < budget / 256.0) {
            UpdatePositions();
            FCands.clear();
            auto add = [&](int32_t e) {
                const int32_t k = e / 2;
                const int32_t m = FPos[size_t(k)];
                const int32_t j = (e & 1) == (FAt[size_t(m)] & 1) ? m : m + 1; // the link e touches
                if (j >= lo && j <= hi)
                    FCands.push_back(j);
            };
            if (FEnds.Tree().Within(TPointF(px, py), pq + 4 * FSlack, TPointF(qx, qy), 4 * FSlack, budget, add)) {
                std::sort(FCands.begin(), FCands.end());
                FCands.erase(std::unique(FCands.begin(), FCands.end()), FCands.end());
                if (dir <= 0)
                    std::reverse(FCands.begin(), FCands.end());
                for (const int32_t j : FCands)
                    if (shortens(j))
                        return j;
                return -1;
            }
        }
        const int32_t first = lo / Block, last = hi / Block;
        if (FMaxYSpan > 0) {
            for (int32_t step = 0; step <= last - first; ++step) {
                const int32_t b = dir > 0 ? first + step : last - step;
                if (Unchanged(b, since))
                    continue;
                const int32_t from = std::max(lo, b * Block), to = std::min(hi, b * Block + Block - 1);
                for (int32_t k = 0; k <= to - from; ++k) {
                    const int32_t j = dir > 0 ? from + k : to - k;
                    if (shortens(j))
                        return j;
                }
            }
            return -1;
        }
        // The same test written out over the arrays (most of the pass's time goes here). A stretch
        // whose new links are, by their larger coordinate differences alone, no shorter than the
        // old ones is passed over: Dist is at least that difference less 1e-7 of it.
        const float *sx = FSx.data(), *sy = FSy.data(), *ex = FEx.data(), *ey = FEy.data();
        const float* linkUp = FLinkUp.data();
        auto test = [&](int32_t j) {
            const double least = std::max(std::fabs(double(sx[j]) - qx), std::fabs(double(sy[j]) - qy)) +
                                 std::max(std::fabs(double(ex[j - 1]) - px), std::fabs(double(ey[j - 1]) - py));
            if (!(least * (1 - 1e-6) < pq + linkUp[j])) // the link rounded up: passes whatever the link passes
                return false;
            const double link = LinkAt(j);
            return least * (1 - 1e-6) < pq + link &&
                   Shorter(SorterDist(qx, qy, sx[j], sy[j]), pq, SorterDist(px, py, ex[j - 1], ey[j - 1]), link);
        };
        // Four stretches at a time are first weighed in float with a margin that keeps every
        // stretch the test above could take (see Candidates); nearly all are passed over so.
        const TQuad quad{qx, qy, px, py, FloatAbove(pq)};
        auto scan = [&](int32_t from, int32_t to) {
            if (dir > 0) {
                int32_t j = from;
                for (; j + 3 <= to; j += 4)
                    if (const int m = Candidates(quad, j))
                        for (int32_t k = 0; k < 4; ++k)
                            if ((m >> k & 1) && test(j + k))
                                return j + k;
                for (; j <= to; ++j)
                    if (test(j))
                        return j;
            } else {
                int32_t j = to;
                for (; j - 3 >= from; j -= 4)
                    if (const int m = Candidates(quad, j - 3))
                        for (int32_t k = 3; k >= 0; --k)
                            if ((m >> k & 1) && test(j - 3 + k))
                                return j - 3 + k;
                for (; j >= from; --j)
                    if (test(j))
                        return j;
            }
            return -1;
        };
        // Whole blocks of positions are passed over when neither new link can come short enough,
        // four blocks weighed at a time.
        const float pqWide = FloatAbove(pq * (1 + 4e-6));
        const int32_t g0 = first / 4, g1 = last / 4;
        for (int32_t step = 0; step <= g1 - g0; ++step) {
            const int32_t g = dir > 0 ? g0 + step : g1 - step;
            unsigned m = ReachMask(4 * g, qx, qy, px, py, pqWide);
            if (g == g0)
                m &= ~((1u << (first % 4)) - 1);
            if (g == g1)
                m &= (2u << (last % 4)) - 1;
            while (m != 0) {
                const int k = dir > 0 ? std::countr_zero(m) : 31 - std::countl_zero(m);
                m &= ~(1u << k);
                const int32_t b = 4 * g + k;
                if (Unchanged(b, since))
                    continue;
                if (FReachStale[size_t(b)]) {
                    Summarize(b);
                    FReachStale[size_t(b)] = 0;
                    if (!(ReachMask(4 * g, qx, qy, px, py, pqWide) >> k & 1))
                        continue;
                }
                const int32_t j = scan(std::max(lo, b * Block), std::min(hi, b * Block + Block - 1));
                if (j >= 0)
                    return j;
            }
        }
        return -1;
    }

    // What a block of positions offers the stretches ending in it, by group of four blocks (eight
    // rows of four, by the fields below; padded with empty boxes): the box q must lie in for the
    // new link from q to come shorter than some old link there (each start widened by its link),
    // and the box of the ends p's new link could reach. A block changed since it was last
    // summarized has an endless q box.
    enum { QMinX, QMaxX, QMinY, QMaxY, EMinX, EMaxX, EMinY, EMaxY };

    // Bit k set when block b + k (b a multiple of four) may hold a stretch that passes the scan's
    // test. That test needs one of the new links shorter than the old beside it, by its coordinate
    // differences, within (1 - 1e-6); a widening of p-q by 4e-6, rounded up to float (pqWide),
    // holds that, and float subtraction keeps order.
    unsigned ReachMask(int32_t b, float qx, float qy, float px, float py, float pqWide) const
    {
        const float* r = FReach.data() + 8 * size_t(b); // the group's eight rows of four
#if defined(__SSE2__)
        const __m128 q_x = _mm_set1_ps(qx), q_y = _mm_set1_ps(qy), p_x = _mm_set1_ps(px), p_y = _mm_set1_ps(py),
                     w = _mm_set1_ps(pqWide);
        const __m128 inQ = _mm_and_ps(
            _mm_and_ps(_mm_cmpge_ps(q_x, _mm_loadu_ps(r + 4 * QMinX)), _mm_cmple_ps(q_x, _mm_loadu_ps(r + 4 * QMaxX))),
            _mm_and_ps(_mm_cmpge_ps(q_y, _mm_loadu_ps(r + 4 * QMinY)), _mm_cmple_ps(q_y, _mm_loadu_ps(r + 4 * QMaxY))));
        const __m128 nearE = _mm_and_ps(_mm_and_ps(_mm_cmple_ps(_mm_sub_ps(_mm_loadu_ps(r + 4 * EMinX), p_x), w),
                                                   _mm_cmple_ps(_mm_sub_ps(p_x, _mm_loadu_ps(r + 4 * EMaxX)), w)),
                                        _mm_and_ps(_mm_cmple_ps(_mm_sub_ps(_mm_loadu_ps(r + 4 * EMinY), p_y), w),
                                                   _mm_cmple_ps(_mm_sub_ps(p_y, _mm_loadu_ps(r + 4 * EMaxY)), w)));
        return unsigned(_mm_movemask_ps(_mm_or_ps(inQ, nearE)));
#else
        unsigned m = 0;
        for (int k = 0; k < 4; ++k)
            if ((qx >= r[4 * QMinX + k] && qx <= r[4 * QMaxX + k] && qy >= r[4 * QMinY + k] &&
                 qy <= r[4 * QMaxY + k]) ||
                (r[4 * EMinX + k] - px <= pqWide && px - r[4 * EMaxX + k] <= pqWide &&
                 r[4 * EMinY + k] - py <= pqWide && py - r[4 * EMaxY + k] <= pqWide))
                m |= 1u << k;
        return m;
#endif
    }

    // Whether `since` is a time (not -1) and no reversal has changed block b after it.
    bool Unchanged(int32_t b, int64_t since) const { return since >= 0 && FChangedAt[size_t(b)] <= since; }

    // Block b changed: its q box lets everything through until it is summarized again.
    void MarkStale(int32_t b)
    {
        FReachStale[size_t(b)] = 1;
        ReachAt(QMinX, b) = ReachAt(QMinY, b) = -std::numeric_limits<float>::infinity();
        ReachAt(QMaxX, b) = ReachAt(QMaxY, b) = std::numeric_limits<float>::infinity();
    }
    float& ReachAt(int field, int32_t b) { return FReach[8 * size_t(b & ~3) + 4 * size_t(field) + size_t(b & 3)]; }

    // Recomputes the reach of block b, in float four positions at a time: the starts widened by
    // their links rounded up and by 8e-6 more (at least the 4e-6 the test needs after float's
    // rounding), the least and greatest then moved two floats outwards (each float step erred by
    // at most half of one); the ends' box is exact.
    void Summarize(int32_t b)
    {
        const int32_t from = std::max(b * Block, 1), to = std::min(b * Block + Block, int32_t(FLinkUp.size())) - 1;
        const float inf = std::numeric_limits<float>::infinity(), widen = 1 + 8e-6f;
        float lo[4] = {inf, inf, inf, inf}, hi[4] = {-inf, -inf, -inf, -inf}; // starts x, y, ends x, y
        int32_t j = from;
#if defined(__SSE2__)
        if (j + 3 <= to) {
            __m128 vlo[4], vhi[4];
            for (int k = 0; k < 4; ++k) {
                vlo[k] = _mm_set1_ps(inf);
                vhi[k] = _mm_set1_ps(-inf);
            }
            const __m128 f = _mm_set1_ps(widen);
            for (; j + 3 <= to; j += 4) {
                const __m128 w = _mm_mul_ps(_mm_loadu_ps(FLinkUp.data() + j), f);
                const __m128 sx = _mm_loadu_ps(FSx.data() + j), sy = _mm_loadu_ps(FSy.data() + j);
                const __m128 ex = _mm_loadu_ps(FEx.data() + j - 1), ey = _mm_loadu_ps(FEy.data() + j - 1);
                vlo[0] = _mm_min_ps(vlo[0], _mm_sub_ps(sx, w));
                vhi[0] = _mm_max_ps(vhi[0], _mm_add_ps(sx, w));
                vlo[1] = _mm_min_ps(vlo[1], _mm_sub_ps(sy, w));
                vhi[1] = _mm_max_ps(vhi[1], _mm_add_ps(sy, w));
                vlo[2] = _mm_min_ps(vlo[2], ex);
                vhi[2] = _mm_max_ps(vhi[2], ex);
                vlo[3] = _mm_min_ps(vlo[3], ey);
                vhi[3] = _mm_max_ps(vhi[3], ey);
            }
            float v[4];
            for (int k = 0; k < 4; ++k) {
                _mm_storeu_ps(v, vlo[k]);
                lo[k] = std::min({v[0], v[1], v[2], v[3]});
                _mm_storeu_ps(v, vhi[k]);
                hi[k] = std::max({v[0], v[1], v[2], v[3]});
            }
        }
#endif
        for (; j <= to; ++j) {
            const float w = FLinkUp[size_t(j)] * widen;
            lo[0] = std::min(lo[0], FSx[size_t(j)] - w);
            hi[0] = std::max(hi[0], FSx[size_t(j)] + w);
            lo[1] = std::min(lo[1], FSy[size_t(j)] - w);
            hi[1] = std::max(hi[1], FSy[size_t(j)] + w);
            lo[2] = std::min(lo[2], FEx[size_t(j - 1)]);
            hi[2] = std::max(hi[2], FEx[size_t(j - 1)]);
            lo[3] = std::min(lo[3], FEy[size_t(j - 1)]);
            hi[3] = std::max(hi[3], FEy[size_t(j - 1)]);
        }
        ReachAt(QMinX, b) = -StepUp(StepUp(-lo[0]));
        ReachAt(QMaxX, b) = StepUp(StepUp(hi[0]));
        ReachAt(QMinY, b) = -StepUp(StepUp(-lo[1]));
        ReachAt(QMaxY, b) = StepUp(StepUp(hi[1]));
        ReachAt(EMinX, b) = lo[2];
        ReachAt(EMaxX, b) = hi[2];
        ReachAt(EMinY, b) = lo[3];
        ReachAt(EMaxY, b) = hi[3];
    }

    // The ends and link of the stretch scan (q's start, p's end, the link p-q rounded up).
    struct TQuad {
        float Qx, Qy, Px, Py, PQ;
    };

    // The next float above f (f itself when infinite or not a number).
    static float StepUp(float f)
    {
        if (!(f < std::numeric_limits<float>::infinity()))
            return f;
        if (f == 0)
            return std::numeric_limits<float>::denorm_min();
        const uint32_t u = std::bit_cast<uint32_t>(f);
        return std::bit_cast<float>(f > 0 ? u + 1 : u - 1);
    }

    // The least float above or equal to v (v finite and not negative).
    static float FloatAbove(double v)
    {
        float f = float(v);
        if (double(f) < v)
            f = std::nextafter(f, std::numeric_limits<float>::infinity());
        return f;
    }

    // Bit k set for the stretches ending at j + k that may pass the scan's test. Left out is a
    // stretch whose coordinate differences, taken in float, reach (1 - 1e-5) of the two links
    // (rounded up): float errs by under 3e-7 here, so such a stretch fails the test's own bound
    // of (1 - 1e-6).
    int Candidates(const TQuad& t, int32_t j) const
    {
        const float *sx = FSx.data() + j, *sy = FSy.data() + j, *ex = FEx.data() + j - 1, *ey = FEy.data() + j - 1;
        const float* link = FLinkUp.data() + j;
#if defined(__SSE2__)
        const __m128 sign = _mm_set1_ps(-0.0f);
        auto absDiff = [&](const float* v, float c) {
            return _mm_andnot_ps(sign, _mm_sub_ps(_mm_loadu_ps(v), _mm_set1_ps(c)));
        };
        const __m128 a = _mm_max_ps(absDiff(sx, t.Qx), absDiff(sy, t.Qy));
        const __m128 b = _mm_max_ps(absDiff(ex, t.Px), absDiff(ey, t.Py));
        const __m128 least = _mm_mul_ps(_mm_add_ps(a, b), _mm_set1_ps(1 - 1e-5f));
        const __m128 bound = _mm_add_ps(_mm_loadu_ps(link), _mm_set1_ps(t.PQ));
        return _mm_movemask_ps(_mm_cmplt_ps(least, bound));
#else
        int m = 0;
        for (int k = 0; k < 4; ++k) {
            const float a = std::max(std::fabs(sx[k] - t.Qx), std::fabs(sy[k] - t.Qy));
            const float b = std::max(std::fabs(ex[k] - t.Px), std::fabs(ey[k] - t.Py));
            if ((a + b) * (1 - 1e-5f) < link[k] + t.PQ)
                m |= 1 << k;
        }
        return m;
#endif
    }

    // The bounds of the site at position m as the pass has turned it.
    TBounds2D StartBoundsAt(int32_t m) const
    {
        const int32_t k = FAt[size_t(m)] >> 1;
        return FAt[size_t(m)] & 1 ? FNodes[size_t(k)]->EndBounds() : FNodes[size_t(k)]->StartBounds();
    }
    TBounds2D EndBoundsAt(int32_t m) const
    {
        const int32_t k = FAt[size_t(m)] >> 1;
        return FAt[size_t(m)] & 1 ? FNodes[size_t(k)]->StartBounds() : FNodes[size_t(k)]->EndBounds();
    }

    void SetLink(int32_t m, double length) { FLinkUp[size_t(m)] = FloatAbove(length); }

    // The length of the link from the site at m - 1 to the one at m, as Dist measures it (the same
    // either way round, so a reflected link keeps it).
    double LinkAt(int32_t m) const
    {
        return SorterDist(FEx[size_t(m - 1)], FEy[size_t(m - 1)], FSx[size_t(m)], FSy[size_t(m)]);
    }

    // The time of the last reversal that changed a stretch's test in the blocks of positions
    // from..to: the sites it turned and the link after them.
    int64_t LastChange(int32_t from, int32_t to) const
    {
        int64_t t = -1;
        for (int32_t b = from / Block; b <= to / Block; ++b)
            t = std::max(t, FChangedAt[size_t(b)]);
        return t;
    }

    // The same for the blocks from a settled site to its farthest stretch end, asked at each
    // position in turn: the answer for the blocks last asked is kept (a reversal that changes one
    // of them makes it the reversal's time, the latest) and grows by the blocks added at the far
    // end; the blocks are read again only when the first of them moves on.
    int64_t LastChangeAhead(int32_t from, int32_t to)
    {
        const int32_t b0 = from / Block, b1 = to / Block;
        if (b0 != FAsked[0] || b1 < FAsked[1]) {
            FAskedLast = LastChange(from, to);
            ChangeTimesReadCount() += uint64_t(b1 - b0 + 1);
        } else {
            for (int32_t b = FAsked[1] + 1; b <= b1; ++b)
                FAskedLast = std::max(FAskedLast, FChangedAt[size_t(b)]);
            ChangeTimesReadCount() += uint64_t(b1 - FAsked[1]);
        }
        FAsked = {b0, b1};
        return FAskedLast;
    }

    void Reverse(int32_t from, int32_t to)
    {
        ++FClock;
        for (int32_t b = from / Block; b <= (to + 1) / Block; ++b)
            FChangedAt[size_t(b)] = FClock;
        if (from / Block <= FAsked[1] && (to + 1) / Block >= FAsked[0])
            FAskedLast = FClock;
        ReverseRange(FAt.data(), from, to, 1); // reflected, each site turned
        ReverseRange(FLinkUp.data(), from + 1, to);
        // Reflected, starts becoming ends (four from each side at a time while they do not meet).
        int32_t a = from, b = to;
#if defined(__SSE2__)
        {
            auto swap4 = [](float* s, float* e, int32_t a, int32_t b) {
                const __m128 sa = _mm_loadu_ps(s + a), ea = _mm_loadu_ps(e + a);
                const __m128 sb = _mm_loadu_ps(s + b - 3), eb = _mm_loadu_ps(e + b - 3);
                _mm_storeu_ps(s + a, _mm_shuffle_ps(eb, eb, _MM_SHUFFLE(0, 1, 2, 3)));
                _mm_storeu_ps(e + a, _mm_shuffle_ps(sb, sb, _MM_SHUFFLE(0, 1, 2, 3)));
                _mm_storeu_ps(s + b - 3, _mm_shuffle_ps(ea, ea, _MM_SHUFFLE(0, 1, 2, 3)));
                _mm_storeu_ps(e + b - 3, _mm_shuffle_ps(sa, sa, _MM_SHUFFLE(0, 1, 2, 3)));
            };
            float *sx = FSx.data(), *sy = FSy.data(), *ex = FEx.data(), *ey = FEy.data();
            for (; a + 3 < b - 3; a += 4, b -= 4) {
                swap4(sx, ex, a, b);
                swap4(sy, ey, a, b);
            }
        }
#endif
        for (; a <= b; ++a, --b) {
            std::swap(FSx[size_t(a)], FEx[size_t(b)]);
            std::swap(FSy[size_t(a)], FEy[size_t(b)]);
            if (a != b) {
                std::swap(FEx[size_t(a)], FSx[size_t(b)]);
                std::swap(FEy[size_t(a)], FSy[size_t(b)]);
            }
        }
        FMoved.emplace_back(from, to);
        FMovedCount += to - from + 1;
        for (const int32_t m : {from, to + 1}) {
            // The entry of a site's end is the other of its two.
            const int32_t ea = FAt[size_t(m - 1)] ^ 1, eb = FAt[size_t(m)];
            SetLink(m, FEnds.LinkEntries(ea, TPointF(FEx[size_t(m - 1)], FEy[size_t(m - 1)]), eb,
                                         TPointF(FSx[size_t(m)], FSy[size_t(m)])));
        }
        for (int32_t b = from / Block; b <= (to + 1) / Block; ++b)
            MarkStale(b);
    }

    // Brings the positions of the sites up to date: each site moved since lies where the last
    // reversal to move it put it, within that reversal's stretch.
    void UpdatePositions()
    {
        if (FMovedCount > int64_t(FAt.size())) {
            for (size_t m = 0; m < FAt.size(); ++m)
                FPos[size_t(FAt[m] >> 1)] = int32_t(m);
        } else {
            for (const auto& [from, to] : FMoved)
                for (int32_t m = from; m <= to; ++m)
                    FPos[size_t(FAt[size_t(m)] >> 1)] = m;
        }
        FMoved.clear();
        FMovedCount = 0;
    }

    // Copies the ends of the site at position m (not yet turned) into the arrays.
    void Place(int32_t m)
    {
        const TSiteNode& n = *FNodes[size_t(m)];
        FSx[size_t(m)] = n.StartPt().X;
        FSy[size_t(m)] = n.StartPt().Y;
        FEx[size_t(m)] = n.EndPt().X;
        FEy[size_t(m)] = n.EndPt().Y;
    }

    TSiteNodeVec& FNodes;
    float FMaxYSpan;
    double FSlack;
    TLinkEnds FEnds;
    // By position the entry of the site's start there (2k for site k as it came, 2k + 1 once turned
    // round); by site its position.
    std::vector<int32_t> FAt, FPos, FCands;
    // The stretches turned since the positions were last brought up to date, and their length.
    std::vector<std::pair<int32_t, int32_t>> FMoved;
    int64_t FMovedCount = 0;
    // By position: the ends of the sites and the length of the link from the site before, rounded
    // up to float (LinkAt measures it: fewer arrays to turn round).
    std::vector<float> FSx, FSy, FEx, FEy;
    std::vector<float> FLinkUp;
    // A site p whose stretches gave nothing is settled: it is passed over until a reversal changes
    // a block of positions from it to its farthest stretch end (a clock counts the reversals), and
    // then only the changed blocks are searched while p, q and their link stand.
    static constexpr int32_t Block = 32;
    int32_t FJump = -1;
    int64_t FClock = 0;
    std::vector<int64_t> FSettledAt, FChangedAt; // by position; by block of positions
    // The blocks LastChangeAhead last looked at and the latest change among them.
    std::array<int32_t, 2> FAsked{-1, -1};
    int64_t FAskedLast = -1;
    std::vector<float> FReach; // by group of four blocks of positions, recomputed when used after a change
    std::vector<uint8_t> FReachStale;
};

// Sites whose search for a link to move into found none, each with the ids of its two links then.
// A site stays settled while those links stand and no new link it could take comes: its ends are
// kept in a tree, which finds the sites a new link comes near; the caller tests whether each would
// take it.
//
// A site with ends S and E (span |SE|) and reach w (the saving of taking it out, with slack) takes
// a link from a to b of length L only if d(a, S) + d(E, b) < L + w, or the same turned round. By
// the triangle inequality each end X then has d(a, X) + d(X, b) < L + w + |SE|: the tree weighs
// each end with w + |SE| and the search keeps the ends in that ellipse.
class TSettledSites {
public:
    using TLinks = std::pair<int64_t, int64_t>;

    // Over a tree of the sites' ends (entries 2k and 2k + 1 for site k, either way round), copied
    // rather than built again.
    explicit TSettledSites(const TPointKdTree& ends)
        : FTree(ends), FLinks(size_t(ends.Count() / 2), {-1, -1}),
          FReach(size_t(ends.Count() / 2), -std::numeric_limits<double>::infinity())
    {
        FTree.ClearWeights();
    }

    bool Holds(int32_t k, const TLinks& links) const
    {
        return FReach[size_t(k)] > -std::numeric_limits<double>::infinity() && FLinks[size_t(k)] == links;
    }

    void Settle(int32_t k, const TLinks& links, double reach)
    {
        FLinks[size_t(k)] = links;
        FReach[size_t(k)] = reach;
        // Settled in runs between the searches below: the tree takes them in at the next.
        FTree.SetWeightPairLater(2 * k, 2 * k + 1, reach + Exact(FTree.Point(2 * k), FTree.Point(2 * k + 1)));
    }

    // Unsettles the sites that could take a new link from a to b, of length `length` (with
    // slack), unless stays(site): those in the ellipse above, tested by the caller. The sites in
    // `beside` (whose links the new one touches) are unsettled whenever an end lies within their
    // reach plus `length` of a or b, untested.
    template <class Stays>
    void Unsettle(const TPointF& a, const TPointF& b, double length, std::initializer_list<int32_t> beside, Stays stays)
    {
        FTree.Flush();
        const double inf = std::numeric_limits<double>::infinity();
        for (const int32_t s : beside) {
            if (s < 0 || !(FReach[size_t(s)] > -inf))
                continue;
            const double lim = FReach[size_t(s)] + length;
            bool near = false;
            for (const int32_t e : {2 * s, 2 * s + 1})
                for (const TPointF& pt : {a, b}) {
                    const double dx = double(FTree.Point(e).X) - pt.X, dy = double(FTree.Point(e).Y) - pt.Y;
                    near = near || (lim >= 0 && dx * dx + dy * dy <= lim * lim);
                }
            if (near)
                Unsettle(s);
        }
        FNear.clear();
        FTree.WithinBoth(a, b, length, [&](int32_t e) {
            const TPointF& x = FTree.Point(e);
            if (Exact(a, x) + Exact(x, b) <= FTree.Weight(e) + length)
                FNear.push_back(e / 2);
        });
        for (const int32_t s : FNear)
            if (FReach[size_t(s)] > -inf && !stays(s)) // once if found twice
                Unsettle(s);
    }

private:
    void Unsettle(int32_t s)
    {
        FReach[size_t(s)] = -std::numeric_limits<double>::infinity();
        FTree.SetWeightPair(2 * s, 2 * s + 1, -std::numeric_limits<double>::infinity());
    }
    static double Exact(const TPointF& p, const TPointF& q) { return std::hypot(double(p.X) - q.X, double(p.Y) - q.Y); }

    TPointKdTree FTree;
    std::vector<TLinks> FLinks;
    std::vector<double> FReach; // by site: reach when settled, -inf while not
    std::vector<int32_t> FNear;
};

// The passes that move single sites, over the path as a linked list of sites (numbered by their
// first position) with order labels, so that moving one costs no shift of the rest. A move saves
// only if the moved site's ends come within the target link's length plus the saving of taking the
// site out, so the candidates are the links whose ends lie that near, tested in path order.
class TMovePass {
public:
    TMovePass(TSiteNodeVec& nodes, float maxYSpan, double slack)
        : FNodes(nodes), FMaxYSpan(maxYSpan), FSlack(slack), FEnds(nodes), FNext(nodes.size()), FPrev(nodes.size()),
          FLabel(nodes.size())
    {
        const int32_t n = int32_t(nodes.size());
        for (int32_t k = 0; k < n; ++k) {
            FNext[size_t(k)] = k + 1 < n ? k + 1 : -1;
            FPrev[size_t(k)] = k - 1;
            FLabel[size_t(k)] = uint64_t(k + 1) << 32;
        }
        FLast = n - 1;
        FBudget = std::max(64, n / 8);
        FLinkId.resize(size_t(n));
        for (int32_t k = 0; k < n; ++k)
            FLinkId[size_t(k)] = ++FLinkCount;
    }

    // For both passes in turn: they search the same link ends with the same reach for a site with
    // the same two links, so one search also settles the site for the other pass when none of its
    // candidates saves there either.
    void SettleForBoth()
    {
        if (!FSettledAhead)
            FSettledAhead = std::make_unique<TSettledSites>(FEnds.Tree());
        if (!FSettled)
            FSettled = std::make_unique<TSettledSites>(FEnds.Tree());
    }

    // For each site A (by position), the site B after it goes between the first later link (from
    // the one after B's successor C) where that saves more than a unit; the scan goes on after it.
    // A site B whose first search (from C on) found nothing is settled as in the link pass: links
    // after C that it could take are new links.
    bool RunMoveAhead()
    {
        if (!FSettledAhead)
            FSettledAhead = std::make_unique<TSettledSites>(FEnds.Tree());
        const int32_t count = int32_t(FNodes.size());
        bool improved = false;
        int32_t A = 0;
        for (int32_t i = 0; i <= count - 4; ++i, A = Next(A)) {
            int32_t from = Next(Next(A));
            for (bool first = true;; first = false) {
                const int32_t B = Next(A), C = Next(B);
                const TSettledSites::TLinks links(FLinkId[size_t(A)], FLinkId[size_t(B)]);
                if (first && FSettledAhead->Holds(B, links))
                    break;
                const TSiteNode &a = Node(A), &b = Node(B), &c = Node(C);
                const double saving = SorterDist(a.EndPt(), b.StartPt()) + SorterDist(b.EndPt(), c.StartPt()) -
                                      SorterDist(a.EndPt(), c.StartPt()) - 1.0;
                bool reversed = false;
                const int32_t D = FirstLink(
                    B, saving, from, [](int32_t) { return false; },
                    [&](int32_t d) {
                        const TMove m = MoveBetween(a, b, c, Node(d), Node(Next(d)));
                        reversed = m.Reversed;
                        return m.Saves;
                    });
                if (D < 0) {
                    if (first) {
                        FSettledAhead->Settle(B, links, saving + 8 * FSlack);
                        if (FSettled && FSearched && !FSettled->Holds(B, links) && !AnyLinkSaves(A, B, C))
                            FSettled->Settle(B, links, saving + 8 * FSlack);
                    }
                    break;
                }
                Move(B, D, reversed);
                improved = true;
                from = Next(B);
            }
        }
        return improved;
    }

    // For each site N in path order, the first link of the whole path where putting N saves more
    // than a unit; the walk goes on from N's new successor, so it may pass a site many times. A
    // site that found no link stays settled while its own two links stand and no new link comes
    // within its reach (the settled sites' ends are kept in a tree weighted with that reach).
    bool RunAnyLink()
    {
        if (!FSettled) // kept from run to run: every new link unsettles the sites it could take
            FSettled = std::make_unique<TSettledSites>(FEnds.Tree());
        bool moved = false;
        int32_t N = Next(0);
        while (N >= 0 && N != FLast) {
            const int32_t P = FPrev[size_t(N)], X = Next(N);
            const TSettledSites::TLinks links(FLinkId[size_t(P)], FLinkId[size_t(N)]);
            if (FSettled->Holds(N, links)) {
                N = X;
                continue;
            }
            const TSiteNode &p = Node(P), &n = Node(N), &x = Node(X);
            const double saving = SorterDist(p.EndPt(), n.StartPt()) + SorterDist(n.EndPt(), x.StartPt()) -
                                  SorterDist(p.EndPt(), x.StartPt()) - 1.0;
            bool reversed = false;
            const int32_t M = FirstLink(
                N, saving, -1, [&](int32_t m) { return m == N || m == P || m == X; },
                [&](int32_t m) {
                    const TMove mv = MoveIntoLink(FMaxYSpan, p, n, x, Node(m), Node(Next(m)));
                    reversed = mv.Reversed;
                    return mv.Saves;
                });
            if (M >= 0) {
                Move(N, M, reversed);
                moved = true;
            } else {
                FSettled->Settle(N, links, saving + 8 * FSlack);
                if (FSettledAhead && FSearched && !FSettledAhead->Holds(N, links) && !MoveAheadSaves(P, N, X))
                    FSettledAhead->Settle(N, links, saving + 8 * FSlack);
            }
            N = Next(N);
        }
        return moved;
    }

    // The sites moved so far.
    int64_t Moves() const { return FMoves; }

    // Puts the sites back into the vector in path order, linked as the link pass leaves them.
    void Finish()
    {
        TSiteNodeVec order;
        order.reserve(FNodes.size());
        for (int32_t k = 0; k >= 0; k = Next(k))
            order.push_back(std::move(FNodes[size_t(k)]));
        FNodes = std::move(order);
        for (size_t i = 0; i < FNodes.size(); ++i) {
            FNodes[i]->SetPrev(i > 0 ? FNodes[i - 1].get() : nullptr);
            FNodes[i]->SetNext(i + 1 < FNodes.size() ? FNodes[i + 1].get() : nullptr);
        }
    }

private:
    int32_t Next(int32_t k) const { return FNext[size_t(k)]; }
    TSiteNode& Node(int32_t k) const { return *FNodes[size_t(k)]; }

    // The first site (from `from` on in path order, or from the first site for -1; never the last)
    // whose link to its successor `saves` accepts for moving site k into it, given the saving of
    // taking k out; -1 for none.
    // The candidates found stay in FCands (in path order, unfiltered by `from` and `skip`) with
    // FSearched set, for the other pass's test; FSearched is false after a scan.
    template <class Skip, class Saves>
    int32_t FirstLink(int32_t k, double saving, int32_t from, Skip skip, Saves saves)
    {
        FCands.clear();
        FSearched = false;
        auto add = [&](int32_t e) {
            const int32_t s = e / 2;
            const int32_t d = FEnds.IsStart(e) ? FPrev[size_t(s)] : s; // the site before the link e touches
            if (d >= 0 && d != FLast)
                FCands.emplace_back(FLabel[size_t(d)], d);
        };
        const double reach = saving + 6 * FSlack;
        const TSiteNode& n = Node(k);
        if (FEnds.Tree().Within(n.StartPt(), reach, FBudget, add) &&
            (ptmath::PtSame(n.StartPt(), n.EndPt()) || FEnds.Tree().Within(n.EndPt(), reach, FBudget, add))) {
            std::sort(FCands.begin(), FCands.end());
            FCands.erase(std::unique(FCands.begin(), FCands.end()), FCands.end());
            FSearched = true;
            const uint64_t fromLabel = from < 0 ? 0 : FLabel[size_t(from)];
            for (const auto& c : FCands)
                if (c.first >= fromLabel && !skip(c.second) && saves(c.second))
                    return c.second;
            return -1;
        }
        for (int32_t d = from < 0 ? 0 : from; d >= 0 && d != FLast; d = Next(d))
            if (!skip(d) && saves(d))
                return d;
        return -1;
    }

    // Whether the link pass would move site N (between P and X) into one of the candidates of the
    // last search, or the move-ahead pass (site N after P, links from X on) would.
    bool AnyLinkSaves(int32_t P, int32_t N, int32_t X) const
    {
        for (const auto& c : FCands) {
            const int32_t m = c.second;
            if (m != N && m != P && m != X &&
                MoveIntoLink(FMaxYSpan, Node(P), Node(N), Node(X), Node(m), Node(Next(m))).Saves)
                return true;
        }
        return false;
    }
    bool MoveAheadSaves(int32_t P, int32_t N, int32_t X) const
    {
        for (const auto& c : FCands)
            if (c.first >= FLabel[size_t(X)] &&
                MoveBetween(Node(P), Node(N), Node(X), Node(c.second), Node(Next(c.second))).Saves)
                return true;
        return false;
    }

    // Site k (neither first nor last) goes between site `after` and its successor.
    void Move(int32_t k, int32_t after, bool reversed)
    {
        ++FMoves;
        const int32_t p = FPrev[size_t(k)], x = Next(k);
        FNext[size_t(p)] = x;
        FPrev[size_t(x)] = p;
        if (reversed) {
            Node(k).Reverse();
            FEnds.Turn(k);
        }
        const int32_t b = Next(after);
        if (FLabel[size_t(b)] - FLabel[size_t(after)] < 2) {
            uint64_t v = 0;
            for (int32_t s = 0; s >= 0; s = Next(s))
                FLabel[size_t(s)] = v += uint64_t(1) << 32;
        }
        FLabel[size_t(k)] = FLabel[size_t(after)] + (FLabel[size_t(b)] - FLabel[size_t(after)]) / 2;
        FPrev[size_t(k)] = after;
        FNext[size_t(k)] = b;
        FNext[size_t(after)] = k;
        FPrev[size_t(b)] = k;
        Link(p, x);
        Link(after, k);
        Link(k, b);
    }

    // The sites are linked as the move leaves them when its links are made.
    void Link(int32_t a, int32_t b)
    {
        FEnds.Link(a, Node(a), b, Node(b));
        FLinkId[size_t(a)] = ++FLinkCount;
        const double reach = FEnds.LinkAfter(a) + 8 * FSlack;
        // A settled site whose links stand found that no link then saves; it stays settled while
        // this one does not save either, in the pass's own test. Sites next to the link (whose
        // own links changed or which the pass never tests against it) are unsettled.
        if (FSettled)
            FSettled->Unsettle(Node(a).EndPt(), Node(b).StartPt(), reach, {a, b, FPrev[size_t(a)]}, [&](int32_t s) {
                const int32_t p = FPrev[size_t(s)], x = Next(s);
                return p >= 0 && x >= 0 && a != s && a != p && a != x &&
                       !MoveIntoLink(FMaxYSpan, Node(p), Node(s), Node(x), Node(a), Node(b)).Saves;
            });
        if (FSettledAhead) // that pass tests only the links from the site's successor on
            FSettledAhead->Unsettle(Node(a).EndPt(), Node(b).StartPt(), reach, {a, b}, [&](int32_t s) {
                const int32_t p = FPrev[size_t(s)], x = Next(s);
                if (p < 0 || x < 0 || a == s || a == p)
                    return false;
                return FLabel[size_t(a)] < FLabel[size_t(x)] ||
                       !MoveBetween(Node(p), Node(s), Node(x), Node(a), Node(b)).Saves;
            });
    }

    TSiteNodeVec& FNodes; // by first position while the pass runs
    float FMaxYSpan;
    double FSlack;
    TLinkEnds FEnds;
    std::vector<int32_t> FNext, FPrev;
    std::vector<uint64_t> FLabel;
    int32_t FLast = -1, FBudget = 64;
    std::vector<std::pair<uint64_t, int32_t>> FCands;
    bool FSearched = false;
    std::vector<int64_t> FLinkId; // of the link after each site, new for each link made
    int64_t FLinkCount = 0, FMoves = 0;
    std::unique_ptr<TSettledSites> FSettled, FSettledAhead; // by the link pass, by the move-ahead pass
};

// Repeats a pass (alternating its direction) until it no longer shortens the path, the time is up
// or the steps it made (counted by `steps`) reach the budget; returns the number of passes run.
template <class Pass, class Steps>
int32_t PassesWithin(int32_t timeLimitMS, int64_t stepBudget, Pass pass, Steps steps)
{
    QElapsedTimer timer;
    timer.start();
    int32_t dir = 1, passes = 0;
    for (;;) {
        const bool improved = pass(dir);
        ++passes;
        dir = -dir;
        if (!improved || steps() >= stepBudget || timer.elapsed() > timeLimitMS)
            break;
    }
    return passes;
}

} // namespace

bool TSiteList::ImprovePathBy(int32_t aJump, int32_t aDir)
{
    double slack = 0;
    if (Nodecount() < 4 || !DistanceSlack(FNodes, slack))
        return ImprovePathByScan(aJump, aDir);
    TReversalPass pass(FNodes, FMaxYSpan, slack);
    const bool improved = pass.Run(aJump, aDir);
    FSteps += pass.Reversals();
    pass.Finish();
    return improved;
}

bool TSiteList::ImprovePathByScan(int32_t aJump, int32_t aDir)
{
    bool improved = false;
    const int32_t a = Nodecount() - 2;
    for (int32_t i = 0; i <= a - 1; ++i) {
        const int32_t jFirst = i + 3, jLast = std::min(a + 1, aJump + i);
        if (jLast < jFirst)
            continue;
        for (int32_t step = 0; step <= jLast - jFirst; ++step) {
            const int32_t j = aDir > 0 ? jFirst + step : jLast - step;
            if (ReversalShortens(FMaxYSpan, *FNodes[size_t(i)], *FNodes[size_t(i + 1)], *FNodes[size_t(j - 1)],
                                 *FNodes[size_t(j)])) {
                ReverseStretch(i + 1, j - 1);
                ++FSteps;
                improved = true;
            }
        }
    }
    return improved;
}

int32_t TSiteList::ImprovePath(int32_t aTimeLimitMS, int32_t aJump)
{
    double slack = 0;
    if (Nodecount() < 4 || !DistanceSlack(FNodes, slack))
        return ImprovePathScan(aTimeLimitMS, aJump);
    TReversalPass pass(FNodes, FMaxYSpan, slack); // kept up to date from pass to pass
    const int32_t passes = PassesWithin(
        aTimeLimitMS, StepBudget(), [&](int32_t dir) { return pass.Run(aJump, dir); },
        [&] { return pass.Reversals(); });
    FSteps += pass.Reversals();
    pass.Finish();
    return passes;
}

int32_t TSiteList::ImprovePathScan(int32_t aTimeLimitMS, int32_t aJump)
{
    const int64_t start = FSteps;
    return PassesWithin(
        aTimeLimitMS, StepBudget(), [&](int32_t dir) { return ImprovePathByScan(aJump, dir); },
        [&] { return FSteps - start; });
}

int64_t TSiteList::StepBudget() const { return kStepsPerSite * std::max<int64_t>(Nodecount(), 1); }

bool TSiteList::ImprovePath_V2()
{
    double slack = 0;
    if (Nodecount() < 5 || !DistanceSlack(FNodes, slack))
        return ImprovePath_V2Scan();
    TMovePass pass(FNodes, FMaxYSpan, slack);
    const bool improved = pass.RunMoveAhead();
    FSteps += pass.Moves();
    pass.Finish();
    return improved;
}

bool TSiteList::ImprovePath_V2Scan()
{
    const int32_t count = Nodecount();
    if (count < 5)
        return false;
    bool improved = false;
    for (int32_t i = 0; i <= count - 4; ++i) {
        for (int32_t k = i + 2; k <= count - 2; ++k) {
            const TMove m = MoveBetween(*FNodes[size_t(i)], *FNodes[size_t(i + 1)], *FNodes[size_t(i + 2)],
                                        *FNodes[size_t(k)], *FNodes[size_t(k + 1)]);
            if (m.Saves) {
                auto b = std::move(FNodes[size_t(i + 1)]);
                FNodes.erase(FNodes.begin() + i + 1);
                if (m.Reversed)
                    b->Reverse();
                FNodes.insert(FNodes.begin() + k, std::move(b));
                ++FSteps;
                improved = true;
            }
        }
    }
    return improved;
}

bool TSiteList::ImprovePath_Links()
{
    double slack = 0;
    if (Nodecount() < 4 || !DistanceSlack(FNodes, slack))
        return ImprovePath_LinksScan();
    TMovePass pass(FNodes, FMaxYSpan, slack);
    const bool moved = pass.RunAnyLink();
    FSteps += pass.Moves();
    pass.Finish();
    return moved;
}

bool TSiteList::ImprovePath_LinksScan()
{
    const int32_t count = Nodecount();
    if (count < 4)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        FNodes[size_t(i)]->SetPrev(i > 0 ? FNodes[size_t(i - 1)].get() : nullptr);
        FNodes[size_t(i)]->SetNext(i < count - 1 ? FNodes[size_t(i + 1)].get() : nullptr);
    }
    TSiteNode* firstNode = FNodes.front().get();
    TSiteNode* lastNode = FNodes.back().get();
    bool moved = false;
    TSiteNode* N = firstNode->Next();
    while (N && N != lastNode) {
        for (TSiteNode* M = firstNode; M && M != lastNode; M = M->Next()) {
            TSiteNode* P = N->Prev();
            TSiteNode* X = N->Next();
            if (M == N || M == P || M == X)
                continue;
            TSiteNode* M2 = M->Next();
            const TMove m = MoveIntoLink(FMaxYSpan, *P, *N, *X, *M, *M2);
            if (m.Saves) {
                if (m.Reversed)
                    N->Reverse();
                P->SetNext(X);
                X->SetPrev(P);
                N->SetPrev(M);
                N->SetNext(M2);
                M->SetNext(N);
                M2->SetPrev(N);
                ++FSteps;
                moved = true;
                break;
            }
        }
        N = N->Next();
    }
    if (moved) {
        TSiteNodeVec order;
        order.reserve(FNodes.size());
        std::vector<TSiteNode*> seq;
        for (TSiteNode* n = firstNode; n; n = n->Next())
            seq.push_back(n);
        for (TSiteNode* n : seq)
            for (auto& u : FNodes)
                if (u.get() == n) {
                    order.push_back(std::move(u));
                    break;
                }
        FNodes = std::move(order);
    }
    return moved;
}

void TSiteList::ImproveMoves(int32_t aRounds)
{
    double slack = 0;
    if (Nodecount() < 5 || !DistanceSlack(FNodes, slack)) {
        for (int32_t round = 0; round < aRounds; ++round) {
            const bool a = ImprovePath_V2();
            const bool b = ImprovePath_Links();
            if (!a && !b)
                break;
        }
        return;
    }
    // The passes on one linked path, whose indexes (and settled sites) stay up to date between them.
    TMovePass pass(FNodes, FMaxYSpan, slack);
    pass.SettleForBoth();
    for (int32_t round = 0; round < aRounds; ++round) {
        const bool a = pass.RunMoveAhead();
        const bool b = pass.RunAnyLink();
        if (!a && !b)
            break;
    }
    FSteps += pass.Moves();
    pass.Finish();
}

void TSiteList::ImproveMovesScan(int32_t aRounds)
{
    for (int32_t round = 0; round < aRounds; ++round) {
        const bool a = ImprovePath_V2Scan();
        const bool b = ImprovePath_LinksScan();
        if (!a && !b)
            break;
    }
}

namespace {

// A band far taller than its sites lie apart (many sites over a whole page) is walked in strips,
// left to right and back, instead of in one sweep by X that zigzags over its full height: the
// improvement passes would otherwise spend most of their steps undoing the zigzag (several steps
// a site, and a longer path in the end). The strips (an odd number, so the walk ends on the right
// like the sweep) are about sqrt(6 * area / n) high: lower strips walk shorter at first, but these
// leave the passes the shortest path for evenly spread sites. Bands of fewer sites or fewer than
// kLeastStrips strips keep the sweep.
constexpr int32_t kLeastStripSites = 1000, kLeastStrips = 3;

void WalkInStrips(TSiteNodeVec& band, const TBounds2D& BB)
{
    const double n = double(band.size()), w = double(BB.Max.X) - BB.Min.X, h = double(BB.Max.Y) - BB.Min.Y;
    if (n < kLeastStripSites || !(w > 0) || !(h > 0))
        return;
    const double strips = std::floor(std::sqrt(n * h / (6 * w)));
    if (!(strips >= kLeastStrips))
        return;
    const int32_t k = int32_t(std::min(strips, std::sqrt(n))) | 1;
    std::vector<TSiteNodeVec> strip(static_cast<size_t>(k));
    for (auto& s : band) {
        const double at = (double(Centre(s->StartBounds()).Y) - BB.Min.Y) / h * k;
        strip[size_t(std::clamp(int32_t(at), 0, k - 1))].push_back(std::move(s));
    }
    band.clear();
    for (int32_t i = 0; i < k; ++i) {
        if (i % 2 == 1)
            std::reverse(strip[size_t(i)].begin(), strip[size_t(i)].end());
        for (auto& s : strip[size_t(i)])
            band.push_back(std::move(s));
    }
}

} // namespace

TSiteList TSiteList::ImproveBand(TSiteNodeVec& band, bool scan)
{
    MergeSortBy(
        band, [](const std::unique_ptr<TSiteNode>& n) { return Centre(n->StartBounds()).X; },
        [](float a, float b) { return a < b; });
    TBounds2D BB = InvalidBounds;
    for (const auto& n : band)
        BB = BoundsUnion(BoundsUnion(BB, n->StartBounds()), n->EndBounds());
    const float cy = float((double(BB.Min.Y) + BB.Max.Y) / 2);
    WalkInStrips(band, BB);
    TSiteList path;
    path.FNodes.reserve(band.size() + 2);
    path.AddSite(TPointF(BB.Min.X, cy), TPointF(BB.Min.X, cy), -1);
    for (auto& n : band) { // each made new from its bounds, in its own room
        const int32_t group = n->GroupNo();
        *n = TSiteNode(n->StartBounds(), n->EndBounds(), n->ID());
        n->SetGroupNo(group);
        path.FNodes.push_back(std::move(n));
    }
    path.AddSite(TPointF(BB.Max.X, cy), TPointF(BB.Max.X, cy), -1);
    band.clear();
    if (scan)
        path.ImprovePathScan(10000, 1000);
    else
        path.ImprovePath(10000, 1000);
    if (scan)
        path.ImproveMovesScan(11);
    else
        path.ImproveMoves(11);
    return path;
}

void TSiteList::AppendBand(TSiteList& path, TSiteList& result, int32_t bandNo)
{
    result.FSteps += path.FSteps;
    const TPointF lastEnd = result.FNodes.back()->EndPt();
    if (SorterDist(lastEnd, path.FNodes.front()->StartPt()) > SorterDist(lastEnd, path.FNodes.back()->EndPt()))
        path.ReverseAll();
    path.PushOuterContainersDown();
    for (auto& n : path.FNodes)
        if (n->ID() >= 0) {
            // Made new in its own room: contours keep their direction under this method.
            *n = TSiteNode(n->StartBounds(), n->EndBounds(), n->ID());
            n->SetGroupNo(bandNo);
            result.FNodes.push_back(std::move(n));
        }
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<TSiteList> TRawGeoCutPathSorter::BuildSiteListToolBlock(TSimpleContourList* RG)
{
    if (!RG || RG->ContourCount() == 0)
        return nullptr;
    auto result = std::make_unique<TSiteList>();
    // The groups by block, then tool, each with its contours in list order; only the groups that
    // hold contours are visited (a file may name a tool or block in the hundreds of millions).
    std::vector<std::array<int32_t, 3>> keys; // block, tool, contour
    keys.reserve(size_t(RG->ContourCount()));
    for (int32_t i = 0; i < RG->ContourCount(); ++i) {
        const TSimpleContour& c = *RG->GetContour(i);
        const int32_t b = GroupBlock(c), t = GroupTool(c);
        if (b <= FMaxBno && t <= FMaxTno) // always so when sorting: the largest were found first
            keys.push_back({b, t, i});
    }
    // By block, tool, then contour: the keys come in contour order, so a counting sort over the
    // distinct block and tool pairs (few, and sorted alone) keeps that order within each.
    {
        auto pairOf = [](const std::array<int32_t, 3>& k) {
            return uint64_t(uint32_t(k[0]) ^ 0x80000000u) << 32 | uint64_t(uint32_t(k[1]) ^ 0x80000000u);
        };
        std::unordered_map<uint64_t, int32_t> rankOf;
        std::vector<uint64_t> pairs;
        // (runs of contours share a pair: only a change of pair is looked up)
        uint64_t last = 0;
        for (size_t k = 0; k < keys.size(); ++k)
            if ((k == 0 || pairOf(keys[k]) != last) && rankOf.emplace(last = pairOf(keys[k]), 0).second)
                pairs.push_back(last);
        std::sort(pairs.begin(), pairs.end());
        std::vector<size_t> at(pairs.size() + 1, 0);
        for (size_t r = 0; r < pairs.size(); ++r)
            rankOf[pairs[r]] = int32_t(r);
        std::vector<int32_t> rank(keys.size());
        for (size_t k = 0; k < keys.size(); ++k) {
            rank[k] = k > 0 && pairOf(keys[k]) == pairOf(keys[k - 1]) ? rank[k - 1] : rankOf[pairOf(keys[k])];
            ++at[size_t(rank[k]) + 1];
        }
        for (size_t r = 1; r < at.size(); ++r)
            at[r] += at[r - 1];
        std::vector<std::array<int32_t, 3>> sorted(keys.size());
        for (size_t k = 0; k < keys.size(); ++k)
            sorted[at[size_t(rank[k])]++] = keys[k];
        keys = std::move(sorted);
    }
    FGroupsVisited = 0;
    result->_NodeList().reserve(keys.size() + 1); // the contours and the end site
    for (size_t first = 0, last; first < keys.size(); first = last) {
        for (last = first; last < keys.size() && keys[last][0] == keys[first][0] && keys[last][1] == keys[first][1];)
            ++last;
        ++FGroupsVisited;
        TSiteList group;
        // Room for the contours, the start and end sites and the two ends the push may add.
        group._NodeList().reserve(last - first + 4);
        group.AddSite(TPointF(), TPointF(), -1); // start site, placed below
        TBounds2D gb = InvalidBounds;
        for (size_t k = first; k < last; ++k) {
            const int32_t i = keys[k][2];
            TSimpleContour* c = RG->GetContour(i);
            const TBounds2D cb = c->Bounds();
            TSiteNode* n = group.AddSiteB(cb, cb, i);
            if (!c->IsClosed() && c->Count() > 1) {
                n->SetStartPt(c->FirstPt());
                n->SetEndPt(c->LastPt());
            }
            gb = BoundsUnion(gb, cb);
        }
        auto& gn = group._NodeList();
        gn.front() = TSiteNode::CreateLine(gb.Min, gb.Min, -1);
        group.AddSite(TPointF(gb.Min.X, gb.Max.Y), TPointF(gb.Min.X, gb.Max.Y), -1);
        ReorderSiteList(&group);
        for (auto& n : gn)
            result->_NodeList().push_back(std::move(n));
    }
    const TBounds2D all = RG->Bounds();
    result->AddSite(all.Max, all.Max, -1);
    return result;
}

void TRawGeoCutPathSorter::ReorderSiteList(TSiteList* SL)
{
    if (!SL)
        return;
    switch (FMethod) {
    case 0: break;
    case 2: SL->CalcPath_MinB_YPages(FYStep); break;
    case 3: SL->CalcPath_MinDist(); break;
    case 4: SL->CalcPath_EngravingDiag(); break;
    default:
        SL->SetThreads(FThreads);
        SL->CalcPath_TopDownSweep(5, 5);
        break;
    }
    auto& nodes = SL->_NodeList();
    if (FInsideFirst && FMethod >= 0 && FMethod < 4 && !nodes.empty()) {
        // The push leaves the first and last nodes alone as the path's fixed ends. The sweep drops
        // the group's end site and the nearest-neighbour chain may pick it early, so a contour can
        // end the list; fixed ends are put around it for the push (removed again below).
        if (nodes.front()->ID() >= 0)
            nodes.insert(nodes.begin(), TSiteNode::CreateLine(nodes.front()->StartPt(), nodes.front()->StartPt(), -1));
        if (nodes.back()->ID() >= 0)
            SL->AddSite(nodes.back()->EndPt(), nodes.back()->EndPt(), -1);
        SL->PushOuterContainersDown();
    }
    for (int32_t i = int32_t(nodes.size()) - 1; i >= 0; --i)
        if (nodes[size_t(i)]->ID() < 0)
            nodes.erase(nodes.begin() + i);
}

void TRawGeoCutPathSorter::ResortCuttingOrder(TSimpleContourList* aRG, int32_t aMethod, float aStepSize)
{
    FRawGeo = aRG;
    FMethod = aMethod;
    FYStep = aStepSize;
    if (!aRG || aRG->ContourCount() < 2)
        return;
    FMaxBno = 0;
    FMaxTno = 0;
    for (int32_t i = 0; i < aRG->ContourCount(); ++i) {
        FMaxBno = std::max(FMaxBno, GroupBlock(*aRG->GetContour(i)));
        FMaxTno = std::max(FMaxTno, GroupTool(*aRG->GetContour(i)));
    }
    auto SL = BuildSiteListToolBlock(aRG);
    if (!SL)
        return;
    auto& old = aRG->_List();
    TSimpleContourVec order;
    order.reserve(old.size());
    for (auto& n : SL->_NodeList()) {
        const int32_t id = n->ID();
        if (id < 0 || id >= int32_t(old.size()) || !old[size_t(id)])
            continue;
        auto c = std::move(old[size_t(id)]);
        if (n->Flipped() && !c->IsClosed())
            c->ReverseDirection();
        order.push_back(std::move(c));
    }
    // Nothing is ever dropped: whatever no group took keeps its relative order at the end.
    for (auto& c : old)
        if (c)
            order.push_back(std::move(c));
    old = std::move(order);
    aRG->InvalidateBounds();
}
