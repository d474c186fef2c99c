/*
 * Holds the basic operations on a cutting path: making sites, measuring how near a site is,
 * turning sites round and adding up the path's cost. The list owns its nodes, and their order in
 * FNodes is the cutting order. The distance measures only report through aFlip that the end is
 * nearer; the site stays as it is until Reverse is called. The static functions at the end read
 * work counters kept elsewhere.
 */
#include "cutting/order/SiteList.h"
#include "cutting/order/OrderBasics.h"
#include "cutting/order/PointIndex.h"
#include "cutting/order/WorkCounters.h"
#include <algorithm>

using namespace cutorder::detail;

namespace {

TBounds2D PointBounds(const TPointF& p) { return TBounds2D{p, p}; }

// The square root applies only to a positive waste. Two 2 by 2 squares with a gap of 2 between
// them span 6 by 2, so 12 - 4 - 4 = 4 gives 2. Bounds nested in others give minus the inner area,
// which favours them.
double WastedArea(const TBounds2D& A, const TBounds2D& C)
{
    const TBounds2D U = BoundsUnion(A, C);
    auto area = [](const TBounds2D& b) { return (double(b.Max.X) - b.Min.X) * (double(b.Max.Y) - b.Min.Y); };
    double w = area(U) - area(A) - area(C);
    if (w > 0)
        w = std::sqrt(w);
    return w;
}

// Not symmetric: a Q with the larger Y has its dy doubled, so 3 up costs 36 and 3 down costs 9.
double FDist(const TPointF& P, const TPointF& Q)
{
    const double dx = double(Q.X) - P.X;
    double dy = double(Q.Y) - P.Y;
    if (dy > 0)
        dy *= 2;
    return dx * dx + dy * dy;
}

// A ranking value rather than a distance: it may be negative, and swapping A and C changes it. The
// last term favours a C whose top is higher.
double BoundsDistance(const TBounds2D& A, const TBounds2D& C)
{
    const TPointF ta(float((double(A.Min.X) + A.Max.X) / 2), A.Max.Y);
    const TPointF tc(float((double(C.Min.X) + C.Max.X) / 2), C.Max.Y);
    return WastedArea(A, C) + FDist(Centre(A), Centre(C)) + FDist(ta, tc) + 2.0 * (double(HighestTop()) - C.Max.Y);
}

} // namespace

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
    // Set again so that the ends are exactly the given points, whatever Centre yields for the
    // zero-size bounds.
    n->FStartPt = aSp;
    n->FEndPt = aEp;
    return n;
}

std::unique_ptr<TSiteNode> TSiteNode::Clone() const
{
    auto n = std::make_unique<TSiteNode>(*this);
    // The copied links would still point at the original's neighbours.
    n->FNext = n->FPrev = nullptr;
    return n;
}

void TSiteNode::Reverse()
{
    std::swap(FStartPt, FEndPt);
    std::swap(FStartBounds, FEndBounds);
    FFlipped = !FFlipped;
}

// On a tie the start wins and aFlip is false, as the comparison is strict.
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
        // The cube keeps the sign of dx, so ends to the left can measure below zero: an offset of
        // (-2, 1) gives -7 and beats (1, 0) with 1.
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
        // Favours staying on the same Y: a dy of 1 costs as much as a dx of 10.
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
    // The returned pointer doesn't own the node, but stays valid when the vector grows, since each
    // node has its own allocation.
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

// Both positions are included and must be valid. Turning each site as well keeps the links within
// the stretch joining the same points.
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

uint64_t TSiteList::GridCellsSearched() { return TPointGrid::SearchedCells(); }

uint64_t TSiteList::ChangeTimesRead() { return ChangeTimesReadCount(); }

uint64_t TSiteList::IndexNodesVisited() { return NodesVisitedCount(); }

uint64_t TSiteList::IndexNodesGathered() { return NodesGatheredCount(); }

// An atomic load, because helper threads raise this count directly while they run.
uint64_t TSiteList::BandsOnHelperThreads() { return BandsOnHelperThreadsCount().load(); }

uint64_t TSiteList::IndexBytesMade() { return TPointKdTree::BytesMade(); }

uint64_t TSiteList::IndexEntriesOffered() { return EntriesOfferedCount(); }

uint64_t TSiteList::SitesMeasured() { return SitesMeasuredCount(); }

uint64_t TSiteList::IndexRemovalWalks() { return TPointKdTree::RemovalWalks(); }

uint64_t TSiteList::ContainerPushSteps() { return PushStepsCount(); }
