#include "cutting/order/SiteList.h"
#include "cutting/order/OrderBasics.h"
#include "cutting/order/PointIndex.h"
#include "cutting/order/TwinGroups.h"
#include "cutting/order/WorkCounters.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

using namespace cutorder::detail;

namespace {

// The height of one page of the page-by-page methods: unbounded for 0, at least 10.
double PageStep(float PageHeight)
{
    double page = PageHeight == 0 ? 2147483648.0 : double(PageHeight);
    if (page < 10)
        page = 10;
    return page;
}

// HighestTop rises to the top of n's bounds.
void RaiseHighestTop(const TSiteNode& n)
{
    HighestTop() = std::max({HighestTop(), n.StartBounds().Max.Y, n.EndBounds().Max.Y});
}

// n, just taken into the chain, turned round when Flip, on page PageNo.
void TakeOnPage(TSiteNode& n, bool Flip, int32_t PageNo)
{
    if (Flip)
        n.Reverse();
    n.SetGroupNo(PageNo);
    RaiseHighestTop(n);
}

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

} // namespace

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
    const double page = PageStep(PageHeight);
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
                TakeOnPage(n, bestFlip, pageNo);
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
    const double page = PageStep(PageHeight);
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
                TakeOnPage(n, bestFlip, pageNo);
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
        RaiseHighestTop(n);
    }
    HighestTop() = 0;
}

void TSiteList::CalcPath_MinB_YPages_V2(float PageHeight)
{
    const double page = PageStep(PageHeight);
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
                TakeOnPage(n, putSecondFirst ? secondFlip : bestFlip, pageNo);
                if (putSecondFirst) {
                    // The chosen site follows right after it.
                    int32_t at = -1;
                    for (int32_t j = i + 2; j < count; ++j)
                        if (FNodes[size_t(j)].get() == chosen)
                            at = j;
                    std::swap(FNodes[size_t(i + 2)], FNodes[size_t(at)]);
                    TakeOnPage(*chosen, bestFlip, pageNo);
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
    const double page = PageStep(PageHeight);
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
        RaiseHighestTop(*S);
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
