// Curve contour: one ring of segments with cached bounds and area, the skip list of segments that
// start at a junction, and the quadrant winding count.
#include "weld/qseg/curveclass.h"
#include "weld/common/InsertionSort.h"
#include "weld/common/QuarterTurns.h"
#include <algorithm>

namespace curveclass {

// Keeps a ring's segment pointers in order and answers questions about them. AddSeg, SetSegList
// and ClearSegList drop FValid, and the next GetBounds or GetTotalArea recomputes both values
// together and empties the wind tree. MarkSegcontourIndex must run once the list is filled and
// before UpdateWindingCount or GetFilteredSkipEntrys, which read the lists it builds.
TQSegment* TCurveContour::GetItem(int32_t index) const
{
    if (index < 0 || index >= int32_t(FList.size()))
        return nullptr;
    return FList[size_t(index)];
}

void TCurveContour::CalcBoundsAndArea()
{
    // The tree was built over the earlier list, so it goes along with the cached values and is
    // rebuilt when a count next needs it.
    FWindTree.Clear();
    FBounds = EmptyBounds2D;
    double area = 0;
    for (TQSegment* s : FList) {
        FBounds = BoundsUnion(FBounds, s->FBounds);
        area += s->SignedArea();
    }
    FTotalArea = float(area);
    FValid = true;
}

TBounds2D TCurveContour::GetBounds()
{
    if (!FValid)
        CalcBoundsAndArea();
    return FBounds;
}

float TCurveContour::GetTotalArea()
{
    if (!FValid)
        CalcBoundsAndArea();
    return FTotalArea;
}

void TCurveContour::ClearSegList()
{
    FList.clear();
    FSkipList.clear();
    FSortedSkipEntrylist.clear();
    FNonOverlappingSeg = nullptr;
    FValid = false;
}

void TCurveContour::AddSeg(TQSegment* aSeg)
{
    aSeg->FContourIndex = FIndexNo;
    FList.push_back(aSeg);
    FValid = false;
}

void TCurveContour::SetSegList(const TSegVec& Segs)
{
    // Neither FContourIndex nor the skip lists follow this change; MarkSegcontourIndex brings both
    // up to date.
    FList.assign(Segs.begin(), Segs.end());
    FValid = false;
}

void TCurveContour::FlagSegs(int32_t FlagValue)
{
    for (TQSegment* s : FList)
        s->FFlag = FlagValue;
}

void TCurveContour::MarkSegcontourIndex()
{
    FSkipList.clear();
    FSortedSkipEntrylist.clear();
    size_t n = 0;
    for (const TQSegment* s : FList)
        n += s->FJ0 > -1;
    FSkipList.reserve(n);
    FSortedSkipEntrylist.reserve(n);
    for (TQSegment* s : FList) {
        s->FContourIndex = FIndexNo;
        if (s->FJ0 > -1) {
            auto e = std::make_unique<TSortedSkipEntry>();
            e->Jout = s->FJ0;
            e->Seg = s;
            // Taken before push_back, so it is the position s is about to get in FSkipList.
            e->SkipIndex = int32_t(FSkipList.size());
            FSkipList.push_back(s);
            FSortedSkipEntrylist.push_back(std::move(e));
        }
    }
    // a few entries (most rings meet others at a few junctions): the stable insertion sort, which
    // needs no scratch
    if (n <= 32)
        InsertionSort(FSortedSkipEntrylist,
                      [](const auto& a, const auto& b) { return CompareSkipEntries(a.get(), b.get()); });
    else
        std::stable_sort(FSortedSkipEntrylist.begin(), FSortedSkipEntrylist.end(),
                         [](const auto& a, const auto& b) { return CompareSkipEntries(a.get(), b.get()) < 0; });
}

std::span<const std::unique_ptr<TSortedSkipEntry>> TCurveContour::GetFilteredSkipEntrys(int32_t Jno) const
{
    // The list is sorted by Jout (stably, so equal entries keep the contour's order).
    auto lo = std::lower_bound(FSortedSkipEntrylist.begin(), FSortedSkipEntrylist.end(), Jno,
                               [](const auto& e, int32_t j) { return e->Jout < j; });
    auto hi = lo;
    // The run is empty when Jno is absent; with Jout values 2, 5, 5, 9, asking for 5 yields the
    // middle two. The span points into the list, so rebuilding that ends its use.
    while (hi != FSortedSkipEntrylist.end() && (*hi)->Jout == Jno)
        ++hi;
    return {lo, hi};
}

TQSegment* TCurveContour::UpdateWindingCount()
{
    // Deltas 1, 0, -1 give running sums 1, 1, 0, which are added to the counts and left in FFlag.
    // The result is null if every skip segment is overlapped.
    int32_t s = 0;
    TQSegment* first = nullptr;
    for (TQSegment* seg : FSkipList) {
        s += seg->FWindingDelta;
        seg->FWindingCount += s;
        seg->FFlag = s;
        if (!first && seg->FOverlapCount == 0)
            first = seg;
    }
    return first;
}

int32_t TCurveContour::GetFinalWindingCount() const { return FList.empty() ? 0 : FList.front()->FWindingCount; }

TPointF TCurveContour::GetNonOverlappingSegPt()
{
    if (FList.empty())
        return {0, 0};
    // Overlap marks may have changed since the segment was cached, so it is checked again before
    // use.
    if (FNonOverlappingSeg && FNonOverlappingSeg->FOverlapCount > 0)
        FNonOverlappingSeg = nullptr;
    if (!FNonOverlappingSeg) {
        for (TQSegment* s : FList)
            if (s->FOverlapCount == 0) {
                FNonOverlappingSeg = s;
                break;
            }
    }
    if (FNonOverlappingSeg)
        return FNonOverlappingSeg->Eval(0.5f);
    // With every segment overlapped, a point on the ring would lie on another segment too, so one
    // set off from the curve is used.
    return FList.front()->EvalOffset(0.5f, -10);
}

TPointF TCurveContour::GetPtOutsideBounds(const TBounds2D& B, float Tol) const
{
    for (TQSegment* s : FList)
        if (!PtInBoundsTol(s->FStartPt, B, Tol))
            return s->FStartPt;
    for (TQSegment* s : FList)
        if (s->FOverlapCount == 0)
            return s->Eval(0.5f);
    return {0, 0};
}

void TCurveContour::SetWindingIndex(bool On)
{
    FUseWindTree = On;
    FWindTree.Clear();
}

int32_t TCurveContour::GetWindingCount(const TPointF& Pt)
{
    // GetBounds also matters for its side effect: after an edit it empties the stale tree before
    // Built() is asked below.
    if (FList.size() <= 1 || !PtInBoundsTol(Pt, GetBounds(), 2))
        return 0;
    if (FUseWindTree && FList.size() >= FWindTree.MinSegs) {
        if (!FWindTree.Built())
            FWindTree.Build(FList);
        return FWindTree.Count(
            FList, Pt, [](const TPointF& u, const TPointF& w, const TPointF& p) { return QuarterTurns(u, w, p); },
            [&Pt](const TQSegment* s) { return s->PtInSegment(Pt); });
    }
    // Starting at the last end point closes the ring; start points are not read, so each segment
    // must begin where the one before it ended.
    TPointF v = FList.back()->FEndPt;
    int32_t q = QuadrantOf(v, Pt);
    int32_t sum = 0;
    auto visit = [&](const TPointF& w) {
        const int32_t qw = QuadrantOf(w, Pt);
        sum += QuadrantStep(v, q, w, qw, Pt);
        v = w;
        q = qw;
    };
    for (TQSegment* s : FList) {
        // A curve counts as its chord unless Pt passes PtInSegment; then the path goes through
        // FCurvePt as well.
        if (!s->FIsLine && s->PtInSegment(Pt))
            visit(s->FCurvePt);
        visit(s->FEndPt);
    }
    return sum;
}

} // namespace curveclass
