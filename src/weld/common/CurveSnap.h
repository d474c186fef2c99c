#pragma once
// Junction snapping shared by both weld engines: crossing points on the integer grid that lie in
// the same or in touching cells (2^BlockShift grid units wide) become one junction, numbered in
// cell order, at the mean position of its points.
#include "weld/common/BlockPool.h"
#include <cstdint>
#include <memory>
#include <vector>

struct TJunctionPt {
    CORVANE_POOLED_RECORD(TJunctionPt)
    int32_t X = 0;
    int32_t Y = 0;
    int32_t IndexNo = 0;    // caller's index (the crossing pair)
    int32_t JunctionNo = 0; // junction number after snapping
    int32_t Count = 0;
};
using TJunctionPtList = std::vector<std::unique_ptr<TJunctionPt>>;

// Where each junction number starts in a list sorted by number: the entry a bisection for the
// first of that number finds, -1 when there is none. A list numbered far above its length, or not
// sorted, is searched by that bisection instead of a table. The list must outlive the index and
// stay unchanged while it is used.
class TJunctionIndex {
public:
    explicit TJunctionIndex(const TJunctionPtList& L);
    int32_t Find(int32_t JunctionNo) const;
    // With a table: the IndexNo of every entry of JunctionNo, in list order (the entries Find's
    // answer starts); nil otherwise. Count receives how many.
    const int32_t* IndexNosOf(int32_t JunctionNo, size_t& Count) const;

private:
    const TJunctionPtList& FList;
    std::vector<int32_t> FStart;   // number j's entries are [FStart[j], FStart[j + 1])
    std::vector<int32_t> FIndexNo; // the entries' IndexNo, in list order
    bool FTable = false;
};

struct TJBlock {
    int32_t BlockX = 0;
    int32_t BlockY = 0;
    int32_t IndexNo = 0;
    int32_t GroupNo = -1;
    TJBlock* LinkNE = nullptr;
    TJBlock* LinkE = nullptr;
    TJBlock* LinkSE = nullptr;
    TJBlock* LinkS = nullptr;
};

struct TJGroup {
    std::vector<TJBlock*> Blocks; // not owned
    int32_t IndexNo = 0;
    // Sums in 64 bits: 2^24-unit coordinates overflow 32 bits after about 128 points.
    int64_t cx = 0;
    int64_t cy = 0;
    int64_t w = 0;
};

class TJunctionPtSnapper {
public:
    // Borrows the list (it is re-ordered by snapping).
    TJunctionPtSnapper(TJunctionPtList* aJunctionPtList, int32_t BlockShift);
    // Over flat arrays: one sort of cell keys, neighbours found by a merge along the sorted cells.
    void SnapJunctionPts();
    // The same over linked block and group records (kept to check the flat form against).
    void SnapJunctionPtsByBlocks();
    int32_t BlockCount() const { return FBlockCount; }
    int32_t GroupCount() const { return FGroupCount; }

private:
    void BuildBlocks();
    void LinkBlocks();
    void BuildGroups();
    void DumpBlock(TJBlock* b, TJGroup* g);

    TJunctionPtList* FJPtlist;
    int32_t FBlockShift;
    std::vector<std::unique_ptr<TJBlock>> FJBlockList;
    std::vector<std::unique_ptr<TJGroup>> FJGroupList;
    int32_t FBlockCount = 0;
    int32_t FGroupCount = 0;
};

// Order of junction points by junction number (a strict weak order).
inline bool JunctionNoLess(const std::unique_ptr<TJunctionPt>& a, const std::unique_ptr<TJunctionPt>& b)
{
    return a->JunctionNo < b->JunctionNo;
}
