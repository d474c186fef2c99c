#include "cutting/order/SiteList.h"
#include "cutting/order/OrderBasics.h"
#include "cutting/order/PointIndex.h"
#include "cutting/order/WorkCounters.h"
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <thread>

using namespace cutorder::detail;

namespace {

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
