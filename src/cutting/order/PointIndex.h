#pragma once
// Point indexes for the nearest-site searches of the chains and the improvement passes: a grid
// of square cells and a tree of boxes with weighted entries.
#include "cutting/order/OrderBasics.h"
#include "cutting/order/WorkCounters.h"
#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cutorder::detail {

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

} // namespace cutorder::detail
