#pragma once
// The segments that end at each junction (both of every complete crossing pair), side by side in
// one array in junction-list order, so the ring rebuild reads one run per junction instead of a
// crossing-pair record per entry. Segment pointers only: the links they carry may change while the
// table is used, the pairs' segments may not.
#include "weld/common/CurveSnap.h"
#include "weld/qrseg/QRSegUtils.h"
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qrseg {

class TJunctionExits {
public:
    // Index: the number index of Junctions. Without its table (numbers far apart or unsorted) the
    // table stays empty and SegsOf answers nil.
    TJunctionExits(const TJunctionPtList& Junctions, const TCrossingPairList& Pairs, const TJunctionIndex& Index)
        : FIndex(Index)
    {
        size_t n = 0;
        FBase = Index.IndexNosOf(0, n); // the first entry's place: entries are found by their offset
        if (!FBase)
            return;
        FSegs.reserve(2 * Junctions.size());
        for (const auto& j : Junctions) {
            const TCrossingPair* p = j->IndexNo >= 0 ? Pairs[size_t(j->IndexNo)].get() : nullptr;
            const bool whole = p && p->SegA && p->SegB;
            FSegs.push_back(whole ? p->SegA : nullptr);
            FSegs.push_back(whole ? p->SegB : nullptr);
        }
        FTable = true;
    }
    // The segments of every complete pair at junction Jno, two per pair in list order, a pair of
    // nils for an entry without one; Count receives how many pointers. Nil without a table.
    TQRSegment* const* SegsOf(int32_t Jno, size_t& Count) const
    {
        Count = 0;
        if (!FTable)
            return nullptr;
        const int32_t* nos = FIndex.IndexNosOf(Jno, Count);
        Count *= 2;
        return FSegs.data() + 2 * size_t(nos - FBase);
    }

private:
    const TJunctionIndex& FIndex;
    const int32_t* FBase = nullptr;
    std::vector<TQRSegment*> FSegs;
    bool FTable = false;
};

} // namespace qrseg
