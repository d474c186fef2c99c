// Winding counts of crossing contours through a junction index. The pair-by-pair pass clears both
// contours' skip segments, walks both sorted skip lists to find the junctions they share and adds
// each pair's running delta to every skip segment: per pair the length of both lists, so a
// contour crossed by k others costs k times its k junctions. Here the shared junctions of every
// pair come from one index over all skip entries, a pair clears only what the contour's previous
// pair set, and the running sums go into a difference list per contour that is summed once at
// the end. Segment counts, deltas and flags end as the pair-by-pair pass leaves them.
#include "weld/qseg/curveclass.h"
#include "foundation/geometry/Geometry2D.h"
#include <algorithm>
#include <cstdint>

namespace curveclass {

bool& IndexedCrossingWinding()
{
    static bool flag = true;
    return flag;
}

namespace {
// A shared junction of contours Lo < Hi: the skip index in Lo's list and the position of the
// entry in Hi's sorted entries (what the merge of the two sorted lists yields, in its order).
// Carried along (read once from the entries): the two skip segments and Hi's skip index.
struct THit {
    int32_t Lo, Hi;
    int32_t Skip, Pos;
    int32_t SkipHi;
    TQSegment *SegLo, *SegHi;
    bool operator<(const THit& o) const
    {
        if (Lo != o.Lo)
            return Lo < o.Lo;
        if (Hi != o.Hi)
            return Hi < o.Hi;
        if (Skip != o.Skip)
            return Skip < o.Skip;
        return Pos < o.Pos;
    }
};

// What the pair-by-pair pass would hold for one contour's skip segments.
struct TContourRun {
    bool Cleared = false;         // its skip segments' deltas were cleared once
    bool LastFound = false;       // its last pair crossed (flags hold that pair's running sums)
    std::vector<int32_t> Touched; // skip indices whose deltas the last pair may have set
    std::vector<int32_t> Diff;    // running-sum steps to add to the segment counts
    size_t FirstFree = 0;         // no skip segment before this one is free of overlap
};
} // namespace

bool TCurveList::SkipListsIndexable() const
{
    // Every skip segment sound (not degenerate, linked both ways) and in one contour only, every
    // contour's sorted entries one per skip segment.
    for (size_t ci = 0; ci < FContourlist.size(); ++ci) {
        const TCurveContour* c = FContourlist[ci].get();
        if (c->FIndexNo != int32_t(ci) || c->FSortedSkipEntrylist.size() != c->FSkipList.size())
            return false;
        for (const TQSegment* s : c->FSkipList)
            if (s->FIsDegen || !s->FPrev || s->FPrev->FNext != s || s->FContourIndex != c->FIndexNo)
                return false;
        for (const auto& e : c->FSortedSkipEntrylist)
            if (e->SkipIndex < 0 || size_t(e->SkipIndex) >= c->FSkipList.size() ||
                c->FSkipList[size_t(e->SkipIndex)] != e->Seg || e->Jout < 0)
                return false;
    }
    return true;
}

bool TCurveList::AddCrossingPairWindingsIndexed(const std::vector<std::pair<int32_t, int32_t>>& pairs)
{
    if (!SkipListsIndexable())
        return false;
    const size_t nc = FContourlist.size();
    struct TEntry {
        int32_t J, Contour, Skip, Pos;
        TQSegment* Seg; // the skip segment (checked above: the contour's skip list holds it there)
    };
    std::vector<TEntry> entries;
    size_t total = 0;
    for (size_t ci = 0; ci < nc; ++ci)
        total += FContourlist[ci]->FSortedSkipEntrylist.size();
    entries.reserve(total);
    for (size_t ci = 0; ci < nc; ++ci) {
        const auto& sorted = FContourlist[ci]->FSortedSkipEntrylist;
        for (size_t q = 0; q < sorted.size(); ++q)
            entries.push_back({sorted[q]->Jout, int32_t(ci), sorted[q]->SkipIndex, int32_t(q), sorted[q]->Seg});
    }
    std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
        if (a.J != b.J)
            return a.J < b.J;
        return a.Contour < b.Contour;
    });
    std::vector<THit> hits;
    for (size_t i = 0; i < entries.size();) {
        size_t e = i + 1;
        while (e < entries.size() && entries[e].J == entries[i].J)
            ++e;
        for (size_t a = i; a < e; ++a)
            for (size_t b = a + 1; b < e; ++b)
                if (entries[a].Contour != entries[b].Contour) // a before b: a's contour is lower
                    hits.push_back({entries[a].Contour, entries[b].Contour, entries[a].Skip, entries[b].Pos,
                                    entries[b].Skip, entries[a].Seg, entries[b].Seg});
        i = e;
    }
    std::sort(hits.begin(), hits.end());

    std::vector<TContourRun> runs(nc);
    // A pair starts as the pair-by-pair pass does, by clearing both contours' deltas.
    auto start = [](TCurveContour* c, TContourRun& r) {
        if (!r.Cleared) {
            for (TQSegment* s : c->FSkipList)
                s->FWindingDelta = 0;
            r.Cleared = true;
            // sized once for the contour's skip segments (a pair touches each about once)
            r.Touched.reserve(c->FSkipList.size());
        } else {
            for (int32_t k : r.Touched)
                c->FSkipList[size_t(k)]->FWindingDelta = 0;
        }
        r.Touched.clear();
    };
    // The pair crossed: its running sums go into the contour's steps; returns the first skip
    // segment free of overlap and the running sum there (what the pass reads back as its flag).
    auto settle = [](TCurveContour* c, TContourRun& r, int32_t& flag) -> TQSegment* {
        std::sort(r.Touched.begin(), r.Touched.end());
        r.Touched.erase(std::unique(r.Touched.begin(), r.Touched.end()), r.Touched.end());
        if (r.Diff.empty())
            r.Diff.assign(c->FSkipList.size(), 0);
        r.LastFound = true;
        // Overlap marks are only ever set in this stage, so the first free segment only moves on.
        while (r.FirstFree < c->FSkipList.size() && c->FSkipList[r.FirstFree]->FOverlapCount != 0)
            ++r.FirstFree;
        flag = 0;
        for (int32_t k : r.Touched) {
            const int32_t d = c->FSkipList[size_t(k)]->FWindingDelta;
            r.Diff[size_t(k)] += d;
            if (size_t(k) <= r.FirstFree)
                flag += d;
        }
        return r.FirstFree < c->FSkipList.size() ? c->FSkipList[r.FirstFree] : nullptr;
    };

    // Where each contour's hits as the lower of a pair start, so that a pair searches only those.
    std::vector<uint32_t> loStart(runs.size() + 1, 0);
    for (const THit& h : hits)
        ++loStart[size_t(h.Lo) + 1];
    for (size_t c = 1; c < loStart.size(); ++c)
        loStart[c] += loStart[c - 1];

    for (const auto& [i, j] : pairs) {
        TCurveContour* c1 = FContourlist[size_t(i)].get();
        TCurveContour* c2 = FContourlist[size_t(j)].get();
        if (!BoundsOverlapTol(c1->GetBounds(), c2->GetBounds(), 5))
            continue;
        TContourRun& r1 = runs[size_t(i)];
        TContourRun& r2 = runs[size_t(j)];
        start(c1, r1);
        start(c2, r2);
        r1.LastFound = r2.LastFound = false;
        bool found = false;
        const THit key{i, j, INT32_MIN, INT32_MIN, 0, nullptr, nullptr};
        const auto lo = hits.begin() + std::ptrdiff_t(loStart[size_t(i)]);
        const auto hi = hits.begin() + std::ptrdiff_t(loStart[size_t(i) + 1]);
        for (auto h = std::lower_bound(lo, hi, key); h != hi && h->Hi == j; ++h) {
            if (TQSegment::SegCrossoverCounts(h->SegLo->FPrev, h->SegHi->FPrev))
                found = true;
            r1.Touched.push_back(h->Skip);
            r2.Touched.push_back(h->SkipHi);
        }
        if (!found) {
            AddContourPairWinding(c1, c2);
            continue;
        }
        int32_t f1 = 0, f2 = 0;
        TQSegment* s1 = settle(c1, r1, f1);
        TQSegment* s2 = settle(c2, r2, f2);
        if (!s1 || !s2)
            continue;
        c1->FWindingDelta += c2->GetWindingCount(s1->Eval(0.5f)) / 2 - f1;
        c2->FWindingDelta += c1->GetWindingCount(s2->Eval(0.5f)) / 2 - f2;
    }

    // The counts take the summed steps; the flags hold the last pair's running sums (or nought
    // when that pair did not cross), as the pair-by-pair pass leaves them.
    for (size_t ci = 0; ci < nc; ++ci) {
        const TContourRun& r = runs[ci];
        if (!r.Cleared)
            continue;
        const TSegVec& skip = FContourlist[ci]->FSkipList;
        int32_t count = 0, flag = 0;
        size_t t = 0;
        for (size_t k = 0; k < skip.size(); ++k) {
            if (!r.Diff.empty()) {
                count += r.Diff[k];
                skip[k]->FWindingCount += count;
            }
            if (r.LastFound && t < r.Touched.size() && size_t(r.Touched[t]) == k) {
                flag += skip[k]->FWindingDelta;
                ++t;
            }
            skip[k]->FFlag = r.LastFound ? flag : 0;
        }
    }
    return true;
}

} // namespace curveclass
