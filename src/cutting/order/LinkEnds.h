#pragma once
// The improvement passes' index of the path's link ends.
//
// Each pass exists twice: scanning every pair of sites (the reference) and indexed. The indexed
// passes keep the ends of the sites in a tree, each end weighted with the length of the link it
// touches, and test only the links a move could shorten, in the scan's order and with the scan's
// arithmetic, so both make the same moves.
#include "cutting/order/PointIndex.h"
#include <limits>
#include <vector>

namespace cutorder::detail {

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

} // namespace cutorder::detail
