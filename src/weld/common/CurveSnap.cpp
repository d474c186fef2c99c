/*
 * Turns crossing points into shared junctions: points are ordered by grid cell, neighbouring cells
 * are gathered into groups, and the points of a group take the mean position and the group's
 * number. SnapJunctionPts does this over flat arrays of sorted keys, while SnapJunctionPtsByBlocks
 * goes through linked block and group records in the order BuildBlocks, LinkBlocks, BuildGroups.
 * Both re-order the caller's list in place and overwrite X, Y and JunctionNo. TJunctionIndex is
 * for afterwards: it finds the entries of a junction number, once the list has been sorted by that
 * number.
 */
#include "weld/common/CurveSnap.h"
#include <algorithm>
#include <array>
#include <climits>
#include <unordered_map>

TJunctionIndex::TJunctionIndex(const TJunctionPtList& L) : FList(L)
{
    FTable = true;
    // The table needs numbers that do not fall along the list, since counted starts are positions
    // only in a sorted list. The upper bound keeps the table's memory in proportion to the list:
    // 10 entries allow numbers up to 56.
    for (size_t i = 0; i < L.size() && FTable; ++i)
        FTable = L[i]->JunctionNo >= 0 && size_t(L[i]->JunctionNo) <= 4 * L.size() + 16 &&
                 (i == 0 || L[i]->JunctionNo >= L[i - 1]->JunctionNo);
    if (!FTable)
        return;
    // Counting by number: FStart[j] is the first entry numbered j or above.
    FStart.assign(L.empty() ? 1 : size_t(L.back()->JunctionNo) + 2, 0);
    // Counts go one slot up so that the running sum leaves starts, not ends. Numbers 0, 0, 2 count
    // as 0, 2, 0, 1 and sum to 0, 2, 2, 3: number 2 starts at entry 2, and number 1 has an empty
    // range.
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
        // The slot after JunctionNo is read too, so it must exist. An empty list has a table of
        // one slot and therefore answers -1 for any number.
        if (JunctionNo < 0 || size_t(JunctionNo) + 1 >= FStart.size())
            return -1;
        const int32_t a = FStart[size_t(JunctionNo)];
        return a < FStart[size_t(JunctionNo) + 1] ? a : -1;
    }
    // Without a table the bisection relies on the list being sorted by JunctionNo.
    auto it = std::lower_bound(FList.begin(), FList.end(), JunctionNo,
                               [](const std::unique_ptr<TJunctionPt>& p, int32_t v) { return p->JunctionNo < v; });
    if (it == FList.end() || (*it)->JunctionNo != JunctionNo)
        return -1;
    return int32_t(it - FList.begin());
}

const int32_t* TJunctionIndex::IndexNosOf(int32_t JunctionNo, size_t& Count) const
{
    Count = 0;
    // Null here says nothing about whether the number occurs; the caller then has to walk the list
    // from Find's answer.
    if (!FTable)
        return nullptr;
    const int32_t a = Find(JunctionNo);
    if (a < 0)
        return FIndexNo.data();
    Count = size_t(FStart[size_t(JunctionNo) + 1] - a);
    return FIndexNo.data() + a;
}

namespace {
// The shift works on the unsigned bits, so a negative coordinate maps to a high cell number: with
// a shift of 4, 37 gives 2 and -1 gives 268435455. Both snapping routines use it, which keeps
// their cells the same.
int32_t SnapCell(int32_t v, int32_t shift) { return int32_t(uint32_t(v) >> uint32_t(shift)); }
// The row goes through uint32_t first; sign extension of a negative row would otherwise disturb
// the column in the upper half.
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
    // Sorting by column, then row, puts the points of a cell side by side, so the loop below need
    // compare a point only with the current block. Block numbers follow this order.
    std::stable_sort(FJPtlist->begin(), FJPtlist->end(), [s](const auto& a, const auto& b) {
        const int32_t ax = SnapCell(a->X, s), bx = SnapCell(b->X, s);
        if (ax != bx)
            return ax < bx;
        return SnapCell(a->Y, s) < SnapCell(b->Y, s);
    });
    TJBlock* cur = nullptr;
    for (auto& p : *FJPtlist) {
        const int32_t bx = SnapCell(p->X, s), by = SnapCell(p->Y, s);
        if (!cur || cur->BlockX != bx || cur->BlockY != by) {
            auto b = std::make_unique<TJBlock>();
            b->BlockX = bx;
            b->BlockY = by;
            b->IndexNo = int32_t(FJBlockList.size());
            cur = b.get();
            FJBlockList.push_back(std::move(b));
        }
        // JunctionNo holds the block number for now; SnapJunctionPtsByBlocks reads it to reach the
        // group and then replaces it.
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
        // The four links lead to cells later in column and row order. The other four neighbours
        // hold the link from their side, so each touching pair is stored once.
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
                // Marked when pushed, not when popped, so a block reached along two paths is
                // stacked once.
                l->GroupNo = g->IndexNo;
                stack.push_back(l);
            }
    }
}

void TJunctionPtSnapper::BuildGroups()
{
    FJGroupList.clear();
    for (auto& b : FJBlockList) {
        // GroupNo doubles as the visited mark, and this method does not reset it. BuildBlocks must
        // have made fresh blocks, at -1, before each run.
        if (b->GroupNo >= 0)
            continue;
        TJGroup* g = nullptr;
        // Forward links alone miss a block whose later neighbour was grouped first. With cells
        // (0,0), (0,2) and (1,1), the first takes (1,1) into group 0; (0,2) then finds (1,1) as
        // its NE neighbour and joins group 0.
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

namespace {
// A cell as one key whose unsigned order is the cells' signed order by column, then row.
uint64_t CellOrder(int64_t bx, int64_t by)
{
    // Flipping the sign bit moves the least signed value to 0 and 0 to 0x80000000, so an unsigned
    // comparison gives the signed order.
    return (uint64_t(uint32_t(int32_t(bx)) ^ 0x80000000u) << 32) | (uint32_t(int32_t(by)) ^ 0x80000000u);
}
bool OnGrid(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }
} // namespace

void TJunctionPtSnapper::SnapJunctionPts()
{
    FBlockCount = FGroupCount = 0;
    if (!FJPtlist || FJPtlist->empty())
        return;
    TJunctionPtList& L = *FJPtlist;
    const size_t n = L.size();
    const int32_t s = FBlockShift;
    // Points in cell order, ties in list order (what the stable sort of BuildBlocks gives).
    struct TKey {
        uint64_t Cell;
        uint32_t At;
    };
    std::vector<TKey> keys(n);
    for (size_t i = 0; i < n; ++i)
        keys[i] = {CellOrder(SnapCell(L[i]->X, s), SnapCell(L[i]->Y, s)), uint32_t(i)};
    // A radix sort by cell, stable (the keys start in list order), on the cell's column and row
    // taken from their least values and packed into one number (the same order), worked out once
    // a point: as few passes of up to 16 bits as the packed number needs (a weld's cells take two
    // or three), the digits narrower for a few points.
    {
        uint64_t loX = UINT64_MAX, hiX = 0, loY = UINT64_MAX, hiY = 0;
        for (const TKey& k : keys) {
            const uint64_t x = k.Cell >> 32, y = k.Cell & 0xFFFFFFFFu;
            loX = std::min(loX, x);
            hiX = std::max(hiX, x);
            loY = std::min(loY, y);
            hiY = std::max(hiY, y);
        }
        // The limit of 64 keeps the shift below the width of the type.
        auto bitsOf = [](uint64_t v) {
            int b = 0;
            while (b < 64 && (v >> b) != 0)
                ++b;
            return b;
        };
        const int yBits = bitsOf(hiY - loY), width = bitsOf(hiX - loX) + yBits;
        // Columns 5 to 12 need 3 bits and rows 100 to 103 need 2, so cell (6,102) packs to 1 * 4 +
        // 2 = 6, and one pass of 5 bits sorts it. With a single cell the width is 0 and no pass
        // runs.
        for (TKey& k : keys)
            k.Cell = ((k.Cell >> 32) - loX) << yBits | ((k.Cell & 0xFFFFFFFFu) - loY);
        const int widest = n < (size_t(1) << 14) ? 12 : 16;
        const int passes = (width + widest - 1) / widest, digit = passes ? (width + passes - 1) / passes : 0;
        const uint64_t mask = (uint64_t(1) << digit) - 1;
        std::vector<uint32_t> count(size_t(1) << digit);
        std::vector<TKey> tmp(passes ? n : 0);
        for (int shift = 0; shift < width; shift += digit) {
            std::fill(count.begin(), count.end(), 0u);
            for (const TKey& k : keys)
                ++count[(k.Cell >> shift) & mask];
            // The counts become the first free slot of each digit. Filling the slots in the
            // current order keeps the result of earlier passes among equal digits.
            uint32_t sum = 0;
            for (uint32_t& x : count) {
                const uint32_t v = x;
                x = sum;
                sum += v;
            }
            for (const TKey& k : keys)
                tmp[count[(k.Cell >> shift) & mask]++] = k;
            keys.swap(tmp);
        }
        const uint64_t yMask = (uint64_t(1) << yBits) - 1;
        // Unpacked again because the neighbour search compares these cells with fresh CellOrder
        // values.
        for (TKey& k : keys)
            k.Cell = ((k.Cell >> yBits) + loX) << 32 | ((k.Cell & yMask) + loY);
    }
    {
        // From here entry k of the list belongs to keys[k] and blockOf[k]; the loops below depend
        // on that match.
        TJunctionPtList sorted(n);
        for (size_t k = 0; k < n; ++k)
            sorted[k] = std::move(L[keys[k].At]);
        L.swap(sorted);
    }
    // Blocks: the distinct cells, in order; each point's block.
    std::vector<uint64_t> cells;
    std::vector<int32_t> blockOf(n);
    for (size_t k = 0; k < n; ++k) {
        if (k == 0 || keys[k].Cell != keys[k - 1].Cell)
            cells.push_back(keys[k].Cell);
        blockOf[k] = int32_t(cells.size() - 1);
    }
    const size_t nb = cells.size();
    // Forward neighbours NE, E, SE, S of each block (-1: none). Each target rises with the block,
    // so one pointer per direction walks the cells once.
    std::vector<std::array<int32_t, 4>> links(nb, {-1, -1, -1, -1});
    const int64_t offsets[4][2] = {{1, -1}, {1, 0}, {1, 1}, {0, 1}};
    for (int d = 0; d < 4; ++d) {
        size_t at = 0;
        for (size_t b = 0; b < nb; ++b) {
            // Worked out in 64 bits so that a neighbour beyond the 32-bit range is skipped by
            // OnGrid instead of wrapping to the opposite edge.
            const int64_t bx = int64_t(int32_t(uint32_t(cells[b] >> 32) ^ 0x80000000u)) + offsets[d][0];
            const int64_t by = int64_t(int32_t(uint32_t(cells[b]) ^ 0x80000000u)) + offsets[d][1];
            if (!OnGrid(bx) || !OnGrid(by))
                continue;
            const uint64_t want = CellOrder(bx, by);
            while (at < nb && cells[at] < want)
                ++at;
            if (at < nb && cells[at] == want)
                links[b][size_t(d)] = int32_t(at);
        }
    }
    // Groups as BuildGroups makes them: a block joins the group of its first grouped forward
    // neighbour, else starts one, then takes every ungrouped block reachable by forward links.
    std::vector<int32_t> group(nb, -1), stack;
    int32_t groups = 0;
    for (size_t b = 0; b < nb; ++b) {
        if (group[b] >= 0)
            continue;
        int32_t g = -1;
        for (const int32_t l : links[b])
            if (l >= 0 && group[size_t(l)] >= 0) {
                g = group[size_t(l)];
                break;
            }
        if (g < 0)
            g = groups++;
        group[b] = g;
        stack.assign(1, int32_t(b));
        while (!stack.empty()) {
            const int32_t x = stack.back();
            stack.pop_back();
            for (const int32_t l : links[size_t(x)])
                if (l >= 0 && group[size_t(l)] < 0) {
                    group[size_t(l)] = g;
                    stack.push_back(l);
                }
        }
    }
    std::vector<int64_t> cx(size_t(groups), 0), cy(size_t(groups), 0), w(size_t(groups), 0);
    // Summed over points, not cells, so a crowded cell weighs more: X values 10, 10 and 16 give 36
    // / 3 = 12.
    for (size_t k = 0; k < n; ++k) {
        const size_t g = size_t(group[size_t(blockOf[k])]);
        cx[g] += L[k]->X;
        cy[g] += L[k]->Y;
        w[g] += 1;
    }
    for (size_t g = 0; g < size_t(groups); ++g)
        if (w[g] > 1) {
            // Division goes towards zero: a sum of -7 over 2 points gives -3.
            cx[g] /= w[g]; // truncating, as the engines expect
            cy[g] /= w[g];
        }
    for (size_t k = 0; k < n; ++k) {
        const int32_t g = group[size_t(blockOf[k])];
        L[k]->X = int32_t(cx[size_t(g)]);
        L[k]->Y = int32_t(cy[size_t(g)]);
        // Numbers may fall along the list, which stays in cell order: cells (0,0), (0,5), (1,0)
        // get groups 0, 1, 0. Sort by JunctionNo before building a TJunctionIndex.
        L[k]->JunctionNo = g;
    }
    FBlockCount = int32_t(nb);
    FGroupCount = groups;
}

void TJunctionPtSnapper::SnapJunctionPtsByBlocks()
{
    FBlockCount = FGroupCount = 0;
    if (!FJPtlist)
        return;
    BuildBlocks();
    FBlockCount = int32_t(FJBlockList.size());
    if (FJBlockList.empty())
        return;
    LinkBlocks();
    BuildGroups();
    FGroupCount = int32_t(FJGroupList.size());
    // The sums must be complete before the last loop moves points, and that loop must fetch the
    // group before it overwrites JunctionNo.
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
