#include "cutting/order/SiteList.h"
#include "cutting/order/OrderBasics.h"
#include "cutting/order/PointIndex.h"
#include "cutting/order/WorkCounters.h"
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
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

// Whether no node of a band (nodes[from[b]] .. nodes[from[b + 1]]) lies strictly inside a node of
// an earlier band. Only a node whose Y range lies inside another band's is looked at (the bands
// sorted by their lowest Y, with the two that reach highest among those starting at or below each),
// against the nodes of the earlier bands whose Y range holds its own and that reach as high; past
// a budget of work linear in the nodes the answer is no. Bounds with a NaN side are passed over (the push leaves them
// inside nothing and holding nothing).
bool NoneInsideAnEarlierBand(const TSiteNodeVec& nodes, const std::vector<size_t>& from)
{
    const size_t bands = from.size() - 1;
    if (bands < 2)
        return true;
    auto valid = [](const TBounds2D& b) {
        return !std::isnan(b.Min.X) && !std::isnan(b.Min.Y) && !std::isnan(b.Max.X) && !std::isnan(b.Max.Y);
    };
    struct TRange {
        float Lo, Hi;
        size_t Band;
    };
    std::vector<TRange> range, ofBand(bands);
    range.reserve(bands);
    for (size_t b = 0; b < bands; ++b) {
        TRange r{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), b};
        for (size_t k = from[b]; k < from[b + 1]; ++k)
            if (const TBounds2D nb = nodes[k]->StartBounds(); valid(nb)) {
                r.Lo = std::min(r.Lo, nb.Min.Y);
                r.Hi = std::max(r.Hi, nb.Max.Y);
            }
        ofBand[b] = r;
        if (r.Lo <= r.Hi)
            range.push_back(r);
    }
    std::sort(range.begin(), range.end(), [](const TRange& a, const TRange& b) { return a.Lo < b.Lo; });
    // For the bands range[0 .. i]: the highest reach and its band, and the highest of the others.
    struct TReach {
        float Top, Second;
        size_t Band;
    };
    std::vector<TReach> reach(range.size());
    for (size_t i = 0; i < range.size(); ++i) {
        TReach r = i > 0 ? reach[i - 1]
                         : TReach{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), bands};
        if (range[i].Hi >= r.Top) {
            r.Second = r.Top;
            r.Top = range[i].Hi;
            r.Band = range[i].Band;
        } else
            r.Second = std::max(r.Second, range[i].Hi);
        reach[i] = r;
    }
    // The nodes to look at: each with the earlier bands whose Y range holds its own.
    std::vector<std::vector<size_t>> asked(bands); // by earlier band, the nodes it is asked about
    int64_t budget = 8 * int64_t(nodes.size()) + 1024;
    for (size_t b = 1; b < bands; ++b)
        for (size_t k = from[b]; k < from[b + 1]; ++k) {
            const TBounds2D nb = nodes[k]->StartBounds();
            if (!valid(nb))
                continue;
            const auto end = std::upper_bound(range.begin(), range.end(), nb.Min.Y,
                                              [](float y, const TRange& r) { return y < r.Lo; });
            if (end == range.begin())
                continue;
            const TReach& r = reach[size_t(end - range.begin()) - 1];
            if ((r.Band == b ? r.Second : r.Top) < nb.Max.Y)
                continue;
            for (size_t j = 0; j < b; ++j)
                if (ofBand[j].Lo <= nb.Min.Y && nb.Max.Y <= ofBand[j].Hi)
                    asked[j].push_back(k);
            budget -= int64_t(b);
            if (budget < 0)
                return false;
        }
    // A band's nodes that could hold one asked about reach at least as high as the lowest top of
    // those (one pass over the band), each then tested against every one asked.
    std::vector<size_t> reaching;
    for (size_t j = 0; j + 1 < bands; ++j) {
        if (asked[j].empty())
            continue;
        float lowestTop = std::numeric_limits<float>::infinity();
        for (const size_t k : asked[j])
            lowestTop = std::min(lowestTop, nodes[k]->StartBounds().Max.Y);
        reaching.clear();
        for (size_t x = from[j]; x < from[j + 1]; ++x)
            if (nodes[x]->StartBounds().Max.Y >= lowestTop)
                reaching.push_back(x);
        budget -= int64_t(from[j + 1] - from[j]) + int64_t(asked[j].size()) * int64_t(reaching.size());
        if (budget < 0)
            return false;
        for (const size_t k : asked[j]) {
            const TBounds2D nb = nodes[k]->StartBounds();
            for (const size_t x : reaching) {
                const TBounds2D xb = nodes[x]->StartBounds();
                if (BoundsInside(nb, xb) && !BoundsInside(xb, nb))
                    return false;
            }
        }
    }
    return true;
}

} // namespace

bool TSiteList::CalcPath_TopDownSweep(float aMinCntrDist, float aOverlapTol)
{
    return TopDownSweep(aMinCntrDist, aOverlapTol, false);
}

void TSiteList::CalcPath_TopDownSweepScan(float aMinCntrDist, float aOverlapTol)
{
    TopDownSweep(aMinCntrDist, aOverlapTol, true);
}

bool TSiteList::TopDownSweep(float aMinCntrDist, float aOverlapTol, bool scan)
{
    if (Nodecount() < 4)
        return false;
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
        return false;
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
    bool pushed = true;
    std::vector<size_t> bandFrom(paths.size() + 1, result.FNodes.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        pushed = AppendBand(paths[i], result, bandNo++) && pushed;
        bandFrom[i + 1] = result.FNodes.size();
    }
    FNodes = std::move(result.FNodes);
    FSteps += result.FSteps;
    return pushed && NoneInsideAnEarlierBand(FNodes, bandFrom);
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

bool TSiteList::AppendBand(TSiteList& path, TSiteList& result, int32_t bandNo)
{
    result.FSteps += path.FSteps;
    const TPointF lastEnd = result.FNodes.back()->EndPt();
    if (SorterDist(lastEnd, path.FNodes.front()->StartPt()) > SorterDist(lastEnd, path.FNodes.back()->EndPt()))
        path.ReverseAll();
    const bool pushed = path.PushOuterContainersDown();
    for (auto& n : path.FNodes)
        if (n->ID() >= 0) {
            // Made new in its own room: contours keep their direction under this method.
            *n = TSiteNode(n->StartBounds(), n->EndBounds(), n->ID());
            n->SetGroupNo(bandNo);
            result.FNodes.push_back(std::move(n));
        }
    return pushed;
}
