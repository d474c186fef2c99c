#include "cutting/order/CutPathSorter.h"
#include <algorithm>
#include <array>
#include <unordered_map>

std::unique_ptr<TSiteList> TCutPathSorter::BuildSiteListToolBlock(TSimpleContourList* RG)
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

void TCutPathSorter::ReorderSiteList(TSiteList* SL)
{
    if (!SL)
        return;
    bool pushed = false; // the path is in inside-first order already
    switch (FMethod) {
    case 0: break;
    case 2: SL->CalcPath_MinB_YPages(FYStep); break;
    case 3: SL->CalcPath_MinDist(); break;
    case 4: SL->CalcPath_EngravingDiag(); break;
    default:
        SL->SetThreads(FThreads);
        pushed = SL->CalcPath_TopDownSweep(5, 5);
        break;
    }
    auto& nodes = SL->_NodeList();
    if (FInsideFirst && FMethod >= 0 && FMethod < 4 && !nodes.empty() && !pushed) {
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

void TCutPathSorter::ResortCuttingOrder(TSimpleContourList* aRG, int32_t aMethod, float aStepSize)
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
