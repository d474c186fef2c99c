#include "weld/common/CurveSnap.h"
#include <algorithm>
#include <unordered_map>

TJunctionIndex::TJunctionIndex(const TJunctionPtList& L) : FList(L)
{
    FTable = true;
    for (size_t i = 0; i < L.size() && FTable; ++i)
        FTable = L[i]->JunctionNo >= 0 && size_t(L[i]->JunctionNo) <= 4 * L.size() + 16 &&
                 (i == 0 || L[i]->JunctionNo >= L[i - 1]->JunctionNo);
    if (!FTable)
        return;
    // Counting by number: FStart[j] is the first entry numbered j or above.
    FStart.assign(L.empty() ? 1 : size_t(L.back()->JunctionNo) + 2, 0);
    for (const auto& p : L)
        ++FStart[size_t(p->JunctionNo) + 1];
    for (size_t k = 1; k < FStart.size(); ++k)
        FStart[k] += FStart[k - 1];
    FIndexNo.reserve(L.size());
    for (const auto& p : L)
        FIndexNo.push_back(p->IndexNo);
}

int32_t TJunctionIndex::Find(int32_t JunctionNo) const
{
    if (FTable) {
        if (JunctionNo < 0 || size_t(JunctionNo) + 1 >= FStart.size())
            return -1;
        const int32_t a = FStart[size_t(JunctionNo)];
        return a < FStart[size_t(JunctionNo) + 1] ? a : -1;
    }
    auto it = std::lower_bound(FList.begin(), FList.end(), JunctionNo,
                               [](const std::unique_ptr<TJunctionPt>& p, int32_t v) { return p->JunctionNo < v; });
    if (it == FList.end() || (*it)->JunctionNo != JunctionNo)
        return -1;
    return int32_t(it - FList.begin());
}

const int32_t* TJunctionIndex::IndexNosOf(int32_t JunctionNo, size_t& Count) const
{
    Count = 0;
    if (!FTable)
        return nullptr;
    const int32_t a = Find(JunctionNo);
    if (a < 0)
        return FIndexNo.data();
    Count = size_t(FStart[size_t(JunctionNo) + 1] - a);
    return FIndexNo.data() + a;
}

namespace {
int32_t Cell(int32_t v, int32_t shift) { return int32_t(uint32_t(v) >> uint32_t(shift)); }
int64_t CellKey(int32_t bx, int32_t by) { return (int64_t(bx) << 32) ^ int64_t(uint32_t(by)); }
} // namespace

TJunctionPtSnapper::TJunctionPtSnapper(TJunctionPtList* aJunctionPtList, int32_t BlockShift)
    : FJPtlist(aJunctionPtList), FBlockShift(BlockShift)
{
}

void TJunctionPtSnapper::BuildBlocks()
{
    FJGroupList.clear();
    FJBlockList.clear();
    const int32_t s = FBlockShift;
    std::stable_sort(FJPtlist->begin(), FJPtlist->end(), [s](const auto& a, const auto& b) {
        const int32_t ax = Cell(a->X, s), bx = Cell(b->X, s);
        if (ax != bx)
            return ax < bx;
        return Cell(a->Y, s) < Cell(b->Y, s);
    });
    TJBlock* cur = nullptr;
    for (auto& p : *FJPtlist) {
        const int32_t bx = Cell(p->X, s), by = Cell(p->Y, s);
        if (!cur || cur->BlockX != bx || cur->BlockY != by) {
            auto b = std::make_unique<TJBlock>();
            b->BlockX = bx;
            b->BlockY = by;
            b->IndexNo = int32_t(FJBlockList.size());
            cur = b.get();
            FJBlockList.push_back(std::move(b));
        }
        p->JunctionNo = cur->IndexNo;
    }
}

void TJunctionPtSnapper::LinkBlocks()
{
    std::unordered_map<int64_t, TJBlock*> cells;
    cells.reserve(FJBlockList.size() * 2);
    for (auto& b : FJBlockList)
        cells.emplace(CellKey(b->BlockX, b->BlockY), b.get());
    auto at = [&cells](int32_t bx, int32_t by) -> TJBlock* {
        auto it = cells.find(CellKey(bx, by));
        return it == cells.end() ? nullptr : it->second;
    };
    for (auto& b : FJBlockList) {
        b->LinkNE = at(b->BlockX + 1, b->BlockY - 1);
        b->LinkE = at(b->BlockX + 1, b->BlockY);
        b->LinkSE = at(b->BlockX + 1, b->BlockY + 1);
        b->LinkS = at(b->BlockX, b->BlockY + 1);
    }
}

void TJunctionPtSnapper::DumpBlock(TJBlock* b, TJGroup* g)
{
    // Depth first over the forward links, on an explicit stack.
    std::vector<TJBlock*> stack{b};
    b->GroupNo = g->IndexNo;
    while (!stack.empty()) {
        TJBlock* x = stack.back();
        stack.pop_back();
        g->Blocks.push_back(x);
        TJBlock* links[4] = {x->LinkS, x->LinkSE, x->LinkE, x->LinkNE};
        for (TJBlock* l : links)
            if (l && l->GroupNo < 0) {
                l->GroupNo = g->IndexNo;
                stack.push_back(l);
            }
    }
}

void TJunctionPtSnapper::BuildGroups()
{
    FJGroupList.clear();
    for (auto& b : FJBlockList) {
        if (b->GroupNo >= 0)
            continue;
        TJGroup* g = nullptr;
        for (TJBlock* l : {b->LinkNE, b->LinkE, b->LinkSE, b->LinkS})
            if (l && l->GroupNo >= 0) {
                g = FJGroupList[size_t(l->GroupNo)].get();
                break;
            }
        if (!g) {
            auto ng = std::make_unique<TJGroup>();
            ng->IndexNo = int32_t(FJGroupList.size());
            g = ng.get();
            FJGroupList.push_back(std::move(ng));
        }
        DumpBlock(b.get(), g);
    }
}

void TJunctionPtSnapper::SnapJunctionPts()
{
    if (!FJPtlist)
        return;
    BuildBlocks();
    if (FJBlockList.empty())
        return;
    LinkBlocks();
    BuildGroups();
    for (auto& p : *FJPtlist) {
        TJGroup* g = FJGroupList[size_t(FJBlockList[size_t(p->JunctionNo)]->GroupNo)].get();
        g->cx += p->X;
        g->cy += p->Y;
        g->w += 1;
    }
    for (auto& g : FJGroupList)
        if (g->w > 1) {
            g->cx /= g->w; // truncating, as the engines expect
            g->cy /= g->w;
        }
    for (auto& p : *FJPtlist) {
        const TJGroup* g = FJGroupList[size_t(FJBlockList[size_t(p->JunctionNo)]->GroupNo)].get();
        p->X = int32_t(g->cx);
        p->Y = int32_t(g->cy);
        p->JunctionNo = g->IndexNo;
    }
}
