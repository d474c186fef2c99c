// Spans and span contours of the alternate (even-odd) weld.
#include "weld/qseg/curveclass.h"
#include "weld/common/QuarterTurns.h"
#include "weld/common/CurveSnap.h"
#include "weld/common/InsertionSort.h"
#include "weld/common/SerialBucketSort.h"
#include "platform/Exceptions.h"
#include <algorithm>
#include <cmath>

namespace curveclass {

// Cuts segment rings at their junctions into spans, links the spans end to end into closed
// contours, and marks by even-odd containment which contours are solid. BuildSpanlist must come
// first, as it sorts and numbers the spans; the buckets, the two linking passes and the spans
// without crossings follow, then BuildContourList, MarkDeletedContours and BuildRelinkedContours.
// Spans refer to each other by index in the span list, so that order must hold once linking
// starts. A segment's FContourIndex tells whether a span has claimed it. Areas and bounds are
// cached on first use, and contour areas depend on the direction that linking gave each span.
bool& IndexedSpanContainment()
{
    // One flag for the whole process; MarkDeletedContours reads it to choose between the indexed
    // pass and the pass over pairs.
    static bool flag = true;
    return flag;
}

uint64_t& SpanContainmentSteps()
{
    // Counted per thread, and handed out by reference so that a caller can reset it as well as
    // read it.
    static thread_local uint64_t steps = 0;
    return steps;
}

namespace {
// Calls f for every segment of the run StartSeg..EndSeg along the next links.
template <class F>
void ForRun(TQSegment* start, TQSegment* end, F f)
{
    TQSegment* s = start;
    while (s) {
        // f runs before the end test, so a run whose start and end are the same segment still gets
        // one call.
        f(s);
        if (s == end)
            break;
        s = s->FNext;
        // Ends the walk after one lap when EndSeg is not on the ring that StartSeg belongs to.
        if (s == start)
            break;
    }
}

// A NaN difference gives 0, so the comparison falls through to the next key.
int SpanSgn(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

// A negative result puts a first. Larger absolute area leads, so a contour comes after those big
// enough to hold it, and the containment passes need only look at earlier ones. Areas of -100 and
// 40 give 40 - 100 = -60, hence -1, and the contour of -100 goes first.
int CompareSpanContours(TSpanContour* a, TSpanContour* b)
{
    if (a == b)
        return 0;
    if (int r = SpanSgn(std::fabs(double(b->GetTotalArea())) - std::fabs(double(a->GetTotalArea()))))
        return r;
    // With equal areas the lower overlap count goes first; the bounds below only settle what is
    // still tied.
    if (a->OverlapCount() != b->OverlapCount())
        return a->OverlapCount() < b->OverlapCount() ? -1 : 1;
    const TBounds2D ba = a->GetBounds(), bb = b->GetBounds();
    if (int r = SpanSgn(double(ba.Min.X) - bb.Min.X))
        return r;
    if (int r = SpanSgn(double(ba.Min.Y) - bb.Min.Y))
        return r;
    if (int r = SpanSgn(double(ba.Max.X) - bb.Max.X))
        return r;
    return SpanSgn(double(ba.Max.Y) - bb.Max.Y);
}

// The earlier contours whose bounds hold a contour's bounds (BoundsInsideTol with no margin). Each
// box is listed in the cells of the one level whose cells are at least its size (at most two cells
// a side; the cells halve from the whole extent down); a box that holds another holds its lower
// corner, so it is listed in the cell that holds the corner at its level. Contours without spans
// hold nothing and are left out; a box that is not finite or not ordered leaves the index unusable.
class TContainIndex {
public:
    explicit TContainIndex(const std::vector<TSpanContour*>& col) : FBox(col.size()), FListed(col.size(), false)
    {
        double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
        for (size_t i = 0; i < col.size(); ++i) {
            // Skipped contours keep their place in FBox and FListed, so an index here is the same
            // as the position in col.
            if (col[i]->FDeleted || col[i]->FList.empty())
                continue;
            const TBounds2D b = col[i]->GetBounds();
            if (!std::isfinite(b.Min.X) || !std::isfinite(b.Min.Y) || !std::isfinite(b.Max.X) ||
                !std::isfinite(b.Max.Y)) {
                FUsable = false;
                return;
            }
            if (!(b.Min.X <= b.Max.X && b.Min.Y <= b.Max.Y)) {
                FUsable = false;
                return;
            }
            FBox[i] = b;
            FListed[i] = true;
            x0 = std::min(x0, double(b.Min.X));
            y0 = std::min(y0, double(b.Min.Y));
            x1 = std::max(x1, double(b.Max.X));
            y1 = std::max(y1, double(b.Max.Y));
        }
        FX0 = x0;
        FY0 = y0;
        // The floor keeps the cell size above zero when all boxes are one point, and also when
        // nothing was listed and the differences are minus infinity.
        FExtent = std::max({x1 - x0, y1 - y0, 1e-30});
        for (size_t i = 0; i < col.size(); ++i) {
            if (!FListed[i])
                continue;
            const TBounds2D& b = FBox[i];
            const double size = std::max(double(b.Max.X) - b.Min.X, double(b.Max.Y) - b.Min.Y);
            int32_t level = 0;
            // Goes down while the next level's cells would still cover the box. With an extent of
            // 100 and a box of size 30, level 1 has cells of 50 and fits, level 2 has cells of 25
            // and does not, so the box is listed at level 1.
            while (level + 1 < kLevels && std::ldexp(FExtent, -(level + 1)) >= size)
                ++level;
            // One bit per level in use, so that Holders can pass over levels without boxes.
            FLevels |= uint32_t(1) << level;
            for (uint64_t cy = Cell(b.Min.Y, FY0, level); cy <= Cell(b.Max.Y, FY0, level); ++cy)
                for (uint64_t cx = Cell(b.Min.X, FX0, level); cx <= Cell(b.Max.X, FX0, level); ++cx)
                    FEntries.push_back({Key(level, cx, cy), int32_t(i)});
        }
        // Ordering by index within a key is what lets Holders stop at the first entry that is not
        // before k.
        std::sort(FEntries.begin(), FEntries.end(),
                  [](const TEntry& a, const TEntry& b) { return a.Key != b.Key ? a.Key < b.Key : a.Index < b.Index; });
    }

    bool Usable() const { return FUsable; }

    // The listed contours before k whose bounds hold k's, in order.
    void Holders(size_t k, std::vector<int32_t>& out) const
    {
        out.clear();
        if (!FListed[k])
            return;
        const TBounds2D& c = FBox[k];
        for (int32_t level = 0; level < kLevels; ++level) {
            if (!(FLevels >> level & 1))
                continue;
            const uint64_t key = Key(level, Cell(c.Min.X, FX0, level), Cell(c.Min.Y, FY0, level));
            auto it = std::lower_bound(FEntries.begin(), FEntries.end(), key,
                                       [](const TEntry& e, uint64_t v) { return e.Key < v; });
            // A box sits at one level and is listed once per cell, and one cell is read per level,
            // so no index is found twice.
            for (; it != FEntries.end() && it->Key == key && size_t(it->Index) < k; ++it) {
                ++SpanContainmentSteps();
                // Sharing a cell only makes a box a candidate; the exact bounds test decides.
                if (BoundsInsideTol(c, FBox[size_t(it->Index)], 0))
                    out.push_back(it->Index);
            }
        }
        // Hits arrive level by level, so they are sorted back into contour order.
        std::sort(out.begin(), out.end());
    }

private:
    // The deepest level is 23, whose cell numbers stay below 2^23 and so fit the 24 bits that Key
    // gives each of them.
    static constexpr int32_t kLevels = 24;
    struct TEntry {
        uint64_t Key;
        int32_t Index;
    };
    // The level sits above bit 48, cx in the middle 24 bits and cy in the low 24, so each cell of
    // each level has its own key.
    static uint64_t Key(int32_t level, uint64_t cx, uint64_t cy) { return uint64_t(level) << 48 | cx << 24 | cy; }
    // The cell of v at a level: cells of the extent halved level times, counted from lo.
    uint64_t Cell(float v, double lo, int32_t level) const
    {
        const double c = std::floor((double(v) - lo) / std::ldexp(FExtent, -level));
        // A value on the far edge would fall one cell too far and is pulled back. At level 1 with
        // an extent of 100, a value 100 above lo gives floor(100 / 50) = 2, which is clamped to 1.
        const double last = std::ldexp(1.0, level) - 1;
        return uint64_t(std::clamp(c, 0.0, last));
    }

    std::vector<TBounds2D> FBox;
    std::vector<bool> FListed;
    std::vector<TEntry> FEntries;
    double FX0 = 0, FY0 = 0, FExtent = 1;
    uint32_t FLevels = 0;
    bool FUsable = true;
};

// Whether a contour with many spans holds a point, as PtInContour answers it (a sum of quarter
// turns that is not zero), from its spans whose boxes reach the point's height and lie not wholly
// to its left. A span's sum is its last vertex's quadrant less its first vertex's, plus four for
// each pass of the boundary between quadrants 3 and 0 (the ray to the right of the point); the
// quadrants cancel around a ring whose spans each end where the next begins, and a span with no
// vertex at the point's height or right of it cannot pass that ray. Rings whose spans do not meet
// end to start, or whose boxes cover the height range many times over, take PtInContour.
class TSpanHeightIndex {
public:
    // Contours with fewer spans are tested directly by MarkDeletedContours, without building this
    // index.
    static constexpr size_t MinSpans = 32;

    // Each early return leaves FUsable false, and Holds then passes every question on to the
    // contour itself. The index reads span directions and ends, so the links must be final before
    // it is built.
    explicit TSpanHeightIndex(TSpanContour* c) : FContour(c)
    {
        const size_t m = c->FList.size();
        FFirst.resize(m);
        FLast.resize(m);
        FBox.resize(m);
        for (size_t t = 0; t < m; ++t) {
            TSegSpan* sp = c->FList[t];
            // The direction in which the contour walks the span, by the same rule as
            // AccWindingRes. A span that starts at its higher junction and is also reversed runs
            // from StartSeg to EndSeg again.
            const bool forward = sp->HighStart == sp->IsReversed;
            FFirst[t] = forward ? sp->StartSeg->FStartPt : sp->EndSeg->FEndPt;
            FLast[t] = forward ? sp->EndSeg->FEndPt : sp->StartSeg->FStartPt;
            // A walk cut short by a missing link or a full lap ends elsewhere, and the quadrant
            // difference taken in Holds would then be wrong.
            if (!RunEndsAt(sp, forward, FLast[t]))
                return;
            TBounds2D b = sp->GetBounds();
            // The box is widened to take in both end points, since Holds skips a span by its box
            // alone.
            for (const TPointF& q : {FFirst[t], FLast[t]}) {
                b.Min.X = std::min(b.Min.X, q.X);
                b.Min.Y = std::min(b.Min.Y, q.Y);
                b.Max.X = std::max(b.Max.X, q.X);
                b.Max.Y = std::max(b.Max.Y, q.Y);
            }
            // Min.X is not tested because Holds does not read it.
            if (!std::isfinite(b.Min.Y) || !std::isfinite(b.Max.Y) || !std::isfinite(b.Max.X) || !(b.Min.Y <= b.Max.Y))
                return;
            FBox[t] = b;
        }
        for (size_t t = 0; t < m; ++t) {
            // The modulo compares the last span with the first, so the ring has to close exactly,
            // without tolerance.
            const TPointF &a = FLast[t], &b = FFirst[(t + 1) % m];
            if (!(a.X == b.X && a.Y == b.Y))
                return;
        }
        FLo = HUGE_VAL;
        double hi = -HUGE_VAL;
        for (const TBounds2D& b : FBox) {
            FLo = std::min(FLo, double(b.Min.Y));
            hi = std::max(hi, double(b.Max.Y));
        }
        FBuckets = m;
        // A flat contour gets scale 0, which puts everything in bucket 0 instead of dividing by
        // zero.
        FScale = hi > FLo ? double(m) / (hi - FLo) : 0;
        FHi = hi;
        FStart.assign(m + 1, 0);
        size_t listed = 0;
        for (const TBounds2D& b : FBox) {
            // Counts one entry per bucket that a box reaches. The limit keeps memory in proportion
            // to the spans: 32 spans may take up to 8 * 32 + 1024 = 1280 entries.
            listed += Bucket(b.Max.Y) - Bucket(b.Min.Y) + 1;
            if (listed > 8 * m + 1024)
                return;
            for (size_t k = Bucket(b.Min.Y); k <= Bucket(b.Max.Y); ++k)
                ++FStart[k + 1];
        }
        // Turns counts into start offsets. Counts of 2, 0 and 3 give 0, 2, 2, 5, so the third
        // bucket takes places 2 to 4 and the second is empty.
        for (size_t k = 0; k < m; ++k)
            FStart[k + 1] += FStart[k];
        FSpans.resize(listed);
        // A copy of the offsets serves as write positions, leaving FStart intact for lookups.
        std::vector<uint32_t> fill(FStart.begin(), FStart.end() - 1);
        for (size_t t = 0; t < m; ++t)
            for (size_t k = Bucket(FBox[t].Min.Y); k <= Bucket(FBox[t].Max.Y); ++k)
                FSpans[fill[k]++] = uint32_t(t);
        FUsable = true;
    }

    // Gives PtInContour's answer while visiting only the spans listed for the point's height.
    bool Holds(const TPointF& P)
    {
        if (!FUsable || std::isnan(P.X) || std::isnan(P.Y))
            return FContour->PtInContour(P);
        // No span box reaches this height, so nothing could add to the sum.
        if (double(P.Y) < FLo || double(P.Y) > FHi)
            return false;
        const size_t k = Bucket(P.Y);
        int32_t sum = 0;
        for (uint32_t e = FStart[k]; e < FStart[k + 1]; ++e) {
            ++SpanContainmentSteps();
            const size_t t = FSpans[e];
            const TBounds2D& b = FBox[t];
            // A bucket is coarser than the boxes in it, so the height is checked again before the
            // span is walked.
            if (P.Y < b.Min.Y || P.Y > b.Max.Y || b.Max.X < P.X)
                continue;
            int32_t w = 0;
            FContour->FList[t]->AccWindingRes(w, P);
            // Takes the quadrant difference out and leaves the fours. A span going once from
            // quadrant 3 to quadrant 0 over the ray has w = 1, and 1 - (0 - 3) = 4. Skipped spans
            // would add 0, so leaving them out does not change the total.
            sum += w - (QuadrantOf(FLast[t], P) - QuadrantOf(FFirst[t], P));
        }
        return sum != 0;
    }

private:
    // Whether the walk over a span's segments (as AccWindingRes takes it) ends at Last.
    static bool RunEndsAt(TSegSpan* sp, bool forward, const TPointF& Last)
    {
        TQSegment* s = forward ? sp->StartSeg : sp->EndSeg;
        TQSegment* const stop = forward ? sp->EndSeg : sp->StartSeg;
        TQSegment* const from = s;
        for (;;) {
            if (s == stop)
                break;
            // Stops on a missing link or a full lap, just as the winding walk does, so that the
            // end point compared is the one that walk reaches.
            TQSegment* next = forward ? s->FNext : s->FPrev;
            if (!next || next == from)
                break;
            s = next;
        }
        const TPointF end = forward ? s->FEndPt : s->FStartPt;
        return end.X == Last.X && end.Y == Last.Y;
    }

    size_t Bucket(float y) const
    {
        const double c = std::floor((double(y) - FLo) * FScale);
        // The greatest height gives c equal to FBuckets and is clamped into the last bucket.
        return size_t(std::clamp(c, 0.0, double(FBuckets - 1)));
    }

    // Not owned; the contour has to outlive the index, which walks its spans on every query.
    TSpanContour* FContour;
    std::vector<TPointF> FFirst, FLast;
    std::vector<TBounds2D> FBox;
    // Bucket k lists its span numbers in FSpans from FStart[k] up to, not including, FStart[k +
    // 1].
    std::vector<uint32_t> FStart, FSpans;
    double FLo = 0, FHi = 0, FScale = 0;
    size_t FBuckets = 1;
    bool FUsable = false;
};

} // namespace

// --- TSegSpan --------------------------------------------------------------------------------------

float TSegSpan::GetArea()
{
    if (!FAreaValid) {
        // Summed in double and rounded once, so that long runs do not pile up float error.
        double a = 0;
        ForRun(StartSeg, EndSeg, [&](TQSegment* s) { a += s->SignedArea(); });
        FArea = float(a);
        FAreaValid = true;
    }
    return FArea;
}

TBounds2D TSegSpan::GetBounds()
{
    // The cached box stays in use until FBoundsValid is cleared, so a change to the run's segments
    // needs that flag cleared.
    if (!FBoundsValid) {
        FBounds = EmptyBounds2D;
        ForRun(StartSeg, EndSeg, [&](TQSegment* s) { FBounds = BoundsUnion(FBounds, s->FBounds); });
        FBoundsValid = true;
    }
    return FBounds;
}

// The area signed for the direction in which the contour walks the span. The flags cancel when
// both are set: an area of 12 stays 12 with both or neither and becomes -12 with just one.
float TSegSpan::GetEffectiveArea()
{
    float a = GetArea();
    if (HighStart)
        a = -a;
    if (IsReversed)
        a = -a;
    return a;
}

// Sets only the link between the two spans and Span1's direction; this span's own direction must
// already be right, because Span1's is derived from it.
void TSegSpan::LinkTo(TSegSpan* Span1)
{
    NextIndex = Span1->SpanIndex;
    Span1->PrevIndex = SpanIndex;
    // Span1 is reversed when it is entered at its high junction. If this span runs from 2 to 5 and
    // Span1 has JL 3 and JH 5, the walk leaves at 5, which is Span1's JH, so Span1 is walked from
    // 5 to 3.
    Span1->IsReversed = (IsReversed ? JL : JH) == Span1->JH;
}

// Makes a ring of two spans, one walked out and the other back. Only this span is marked first, so
// the ring yields a single contour. When Span1 is this same span, the last assignment wins and the
// span ends up reversed; BuildRelinkedCopy later picks the output direction from the area's sign.
void TSegSpan::LinkLoop(TSegSpan* Span1)
{
    IsFirst = true;
    NextIndex = PrevIndex = Span1->SpanIndex;
    IsReversed = false;
    Span1->NextIndex = Span1->PrevIndex = SpanIndex;
    Span1->IsReversed = true;
}

// Compares the two runs piece by piece, both from the low junction to the high one or both the
// other way. If the spans differ in HighStart, one is read forwards and the other backwards.
bool TSegSpan::IsEqualto(TSegSpan* Span1)
{
    if (HighStart == Span1->HighStart) {
        TQSegment* a = StartSeg;
        TQSegment* b = Span1->StartSeg;
        while (a && b) {
            if (a->IsDifferentFrom(b))
                return false;
            const bool ae = a == EndSeg, be = b == Span1->EndSeg;
            // Both runs must end on the same step, so a run of three pieces does not equal one of
            // four whose first three match.
            if (ae || be)
                return ae && be;
            a = a->FNext;
            b = b->FNext;
            // Back at the start without meeting EndSeg, so the walk would repeat without end.
            if (a == StartSeg)
                return false;
        }
        return false;
    }
    TQSegment* a = StartSeg;
    TQSegment* b = Span1->EndSeg;
    while (a && b) {
        if (a->IsDifferentFromReverse(b))
            return false;
        const bool ae = a == EndSeg, be = b == Span1->StartSeg;
        if (ae || be)
            return ae && be;
        a = a->FNext;
        b = b->FPrev;
        if (a == StartSeg)
            return false;
    }
    return false;
}

bool TSegSpan::PtNearStartPt(const TPointF& Pt, float Tol)
{
    // The cheap box test spares the walk for points that are far away.
    if (!PtInBoundsTol(Pt, GetBounds(), Tol))
        return false;
    bool near = false;
    // Only the start points of the segments are tested, against the squared tolerance, which saves
    // a square root: a Tol of 5 compares with 25.
    ForRun(StartSeg, EndSeg, [&](TQSegment* s) { near = near || PtDistSqr(s->FStartPt, Pt) <= Tol * Tol; });
    return near;
}

int32_t TSegSpan::GetMinOverlap() const
{
    // The largest int32_t comes back unchanged when every segment in the run is degenerate.
    int32_t m = 2147483647;
    ForRun(StartSeg, EndSeg, [&](TQSegment* s) {
        if (!s->FIsDegen)
            m = std::min(m, s->FOverlapCount);
    });
    return m;
}

// Adds to WindingRes instead of setting it, so that a caller can sum a ring span by span. The
// amount from one span says nothing about containment; only the total over a closed ring does.
void TSegSpan::AccWindingRes(int32_t& WindingRes, const TPointF& Pt)
{
    const bool forward = HighStart == IsReversed;
    const TPointF first = forward ? StartSeg->FStartPt : EndSeg->FEndPt;
    TPointF v = first;
    int32_t q = QuadrantOf(v, Pt);
    int32_t sum = 0;
    // Each vertex is joined to the one before it, so vertices must be visited in walking order.
    auto visit = [&](const TPointF& w) {
        const int32_t qw = QuadrantOf(w, Pt);
        sum += QuadrantStep(v, q, w, qw, Pt);
        v = w;
        q = qw;
    };
    if (PtInBoundsRect(Pt)) {
        if (forward) {
            ForRun(StartSeg, EndSeg, [&](TQSegment* s) {
                // A curve's FCurvePt becomes an extra vertex only when PtInSegment accepts the
                // point; otherwise the curve counts as its chord.
                if (!s->FIsLine && s->PtInSegment(Pt))
                    visit(s->FCurvePt);
                visit(s->FEndPt);
            });
        } else {
            TQSegment* s = EndSeg;
            while (s) {
                if (!s->FIsLine && s->PtInSegment(Pt))
                    visit(s->FCurvePt);
                visit(s->FStartPt);
                if (s == StartSeg)
                    break;
                s = s->FPrev;
                if (s == EndSeg)
                    break;
            }
        }
    } else {
        // For a point outside the box one step from the first vertex to the last replaces the walk
        // over the segments.
        visit(forward ? EndSeg->FEndPt : StartSeg->FStartPt);
    }
    WindingRes += sum;
}

// A copy directed so that it arrives at the junction; the caller owns it. The end piece already
// runs that way, while the start piece has to be reversed.
TSegPtr TSegSpan::GetEntrySegCopy(int32_t JunctionNo) const
{
    // Tells whether the junction lies at the run's end. A run from junction 7 to junction 3 has JL
    // 3, JH 7 and HighStart set, so asking for 3 gives the end and asking for 7 the start.
    const bool atEnd = (JunctionNo == JL && HighStart) || (JunctionNo != JL && !HighStart);
    return atEnd ? EndSeg->ShiftedCopy(0, 0) : StartSeg->ReverseCopy();
}

// The counterpart of GetEntrySegCopy: the same end of the span, but directed away from the
// junction.
TSegPtr TSegSpan::GetExitSegCopy(int32_t JunctionNo) const
{
    const bool atEnd = (JunctionNo == JL && HighStart) || (JunctionNo != JL && !HighStart);
    return atEnd ? EndSeg->ReverseCopy() : StartSeg->ShiftedCopy(0, 0);
}

void TSegSpan::DumpSegCopies(TSegVec& TL, bool SpanFlip) const
{
    // Each flag turns the direction round once, so an odd number of them means copying from EndSeg
    // back to StartSeg.
    const bool odd = (int(HighStart) + int(IsReversed) + int(SpanFlip)) % 2 == 1;
    // Ties copy and source to each other; a source that is copied again points to its newest copy.
    auto stamp = [](TQSegment* c, TQSegment* src) {
        c->FParentSeg = src;
        c->FOverlapCount = src->FOverlapCount;
        c->FContourIndex = src->FContourIndex;
        src->FFirstSub = c;
    };
    if (odd) {
        TQSegment* s = EndSeg;
        while (s) {
            // Released into the raw list, so the copies belong to whoever holds TL;
            // BuildRelinkedContours takes them over at the end.
            TQSegment* c = s->ReverseCopy().release();
            // A reversed piece has its ends exchanged, so its junction numbers change places too.
            c->FJ0 = s->FJ1;
            c->FJ1 = s->FJ0;
            c->FFlag = 1;
            stamp(c, s);
            TL.push_back(c);
            if (s == StartSeg)
                break;
            s = s->FPrev;
            if (s == EndSeg)
                break;
        }
    } else {
        ForRun(StartSeg, EndSeg, [&](TQSegment* s) {
            TQSegment* c = s->ShiftedCopy(0, 0).release();
            c->FJ0 = s->FJ0;
            c->FJ1 = s->FJ1;
            c->FFlag = 0;
            stamp(c, s);
            TL.push_back(c);
        });
    }
}

// --- TSpanContour ----------------------------------------------------------------------------------

void TSpanContour::AddSpanChain(const std::vector<std::unique_ptr<TSegSpan>>& TL, int32_t FirstIndex)
{
    // The cached box and area describe the old list and have to go with it.
    FBoundsValid = FAreaValid = false;
    FList.clear();
    {
        // the chain's length first, so the list is sized once
        size_t len = 0;
        for (int32_t i = FirstIndex; i >= 0 && i < int32_t(TL.size()) && len <= TL.size();) {
            ++len;
            i = TL[size_t(i)]->NextIndex;
            if (i == FirstIndex)
                break;
        }
        FList.reserve(len);
    }
    int32_t idx = FirstIndex;
    size_t guard = 0;
    // Ends at an index outside the list, on return to the first span, or through the guard when
    // the links run into a loop that misses the first span.
    while (idx >= 0 && idx < int32_t(TL.size()) && guard++ <= TL.size()) {
        TSegSpan* sp = TL[size_t(idx)].get();
        // FIndexNo must be set before this call, as BuildContourList does.
        sp->ContourIndex = FIndexNo;
        FList.push_back(sp);
        idx = sp->NextIndex;
        if (idx == FirstIndex)
            break;
    }
}

TBounds2D TSpanContour::GetBounds()
{
    if (!FBoundsValid) {
        FBounds = EmptyBounds2D;
        for (TSegSpan* s : FList)
            FBounds = BoundsUnion(FBounds, s->GetBounds());
        FBoundsValid = true;
    }
    return FBounds;
}

float TSpanContour::GetTotalArea()
{
    // The sum uses each span's direction, so a first call made before linking is finished would
    // cache a wrong value.
    if (!FAreaValid) {
        double a = 0;
        for (TSegSpan* s : FList)
            a += s->GetEffectiveArea();
        FTotalArea = float(a);
        FAreaValid = true;
    }
    return FTotalArea;
}

// Only a lone span without junctions, as AppendNonIntersectingSpans makes them, reports its
// overlap count; contours put together at crossings give 0.
int32_t TSpanContour::OverlapCount() const
{
    if (FList.size() == 1 && FList[0]->JL == -1 && FList[0]->JH == -1)
        return FList[0]->StartSeg->FOverlapCount;
    return 0;
}

// A nonzero winding sum counts as inside, whichever way the contour runs.
bool TSpanContour::PtInContour(const TPointF& Pt)
{
    SpanContainmentSteps() += FList.size();
    int32_t w = 0;
    for (TSegSpan* s : FList)
        s->AccWindingRes(w, Pt);
    return w != 0;
}

// The midpoint of the first segment stands for the whole contour, which is enough only when the
// two outlines do not cross.
bool TSpanContour::IsInside(TSpanContour* SpanContour)
{
    if (!BoundsInsideTol(GetBounds(), SpanContour->GetBounds(), 0) || FList.empty())
        return false;
    return SpanContour->PtInContour(FList[0]->StartSeg->Eval(0.5f));
}

bool TSpanContour::EqualTo(TSpanContour* Spancontour)
{
    // This limits the test to contours of one span without junctions, since all others have a
    // count of 0.
    if (OverlapCount() <= 0 || Spancontour->OverlapCount() <= 0)
        return false;
    if (!BoundsEqualTol(GetBounds(), Spancontour->GetBounds(), 0))
        return false;
    const double own = std::fabs(double(GetTotalArea())), other = Spancontour->GetTotalArea();
    // Allows the other area to be about a thousandth larger: against an own area of 1000, 1000.5
    // passes and 1002 does not.
    if (other > std::min(own, other) * 1.001)
        return false;
    if (other < 0 || FList.empty() || Spancontour->FList.empty())
        return false;
    bool all = true;
    for (TSegSpan* sp : FList)
        ForRun(sp->StartSeg, sp->EndSeg, [&](TQSegment* s) {
            // Segments are not matched one to one; each start point of this contour needs a start
            // point of the other within 5 units.
            for (TSegSpan* o : Spancontour->FList)
                all = all && o->PtNearStartPt(s->FStartPt, 5);
        });
    return all;
}

void TSpanContour::BuildRelinkedCopy(TSegVec& TL)
{
    const float area = GetTotalArea();
    // Solid contours come out with positive area and the rest with negative. A contour that is not
    // solid and has area 250 is flipped.
    const bool flip = FSolid ? area < 0 : area > 0;
    // the copies go straight onto TL's end and are linked into a ring there
    const size_t first = TL.size();
    if (!flip) {
        for (TSegSpan* s : FList)
            s->DumpSegCopies(TL, false);
    } else {
        // Turning a ring round takes both the spans in reverse order and each span reversed, so
        // that the pieces still meet end to start.
        for (auto it = FList.rbegin(); it != FList.rend(); ++it)
            (*it)->DumpSegCopies(TL, true);
    }
    // Taken after the copies are added, because growing TL may move its storage.
    TQSegment** temp = TL.data() + first;
    const size_t n = TL.size() - first;
    for (size_t i = 0; i < n; ++i) {
        // The modulo closes the ring; a single copy is linked to itself.
        temp[i]->FNext = temp[(i + 1) % n];
        temp[(i + 1) % n]->FPrev = temp[i];
    }
}

// --- TSpanList --------------------------------------------------------------------------------------

void TSpanList::StartSpan(TQSegment* S)
{
    // A segment already claimed by a span is skipped, so reaching the same start from two
    // junctions makes one span.
    if (!S || S->FContourIndex >= 0)
        return;
    auto sp = std::make_unique<TSegSpan>();
    sp->StartSeg = S;
    TQSegment* e = S;
    // A span goes on until a segment ends at a junction, that is, until FJ1 is not negative.
    while (e->FJ1 < 0) {
        e = e->FNext;
        if (!e || e == S) {
            e = S;
            break;
        }
    }
    sp->EndSeg = e;
    sp->JL = S->FJ0;
    sp->JH = e->FJ1;
    // The junctions are kept in low, high order whatever the run's direction, so that spans
    // joining the same two sort together. FJ0 7 and FJ1 3 become JL 3 and JH 7, with HighStart
    // recording the exchange.
    if (sp->JH < sp->JL) {
        std::swap(sp->JL, sp->JH);
        sp->HighStart = true;
    }
    sp->SpanIndex = int32_t(FSpanList.size());
    const int32_t idx = sp->SpanIndex;
    // Marks the segments as claimed, for this method and for AppendNonIntersectingSpans.
    ForRun(sp->StartSeg, sp->EndSeg, [&](TQSegment* s) { s->FContourIndex = idx; });
    FSpanList.push_back(std::move(sp));
}

void TSpanList::BuildSpanlist()
{
    // A value of -1 means that no span holds the segment yet, so this must come before the first
    // StartSpan.
    for (TQSegment* s : *FSegList)
        s->FContourIndex = -1;
    FSpanList.clear();
    for (auto& J : *FJunctionList) {
        if (J->IndexNo < 0 || J->IndexNo >= int32_t(FPairList->size()))
            continue;
        TCrossingPair* p = (*FPairList)[size_t(J->IndexNo)].get();
        if (p && p->SegA && p->SegB) {
            // The pieces after the crossing on both of its segments start at the junction, so each
            // may begin a span.
            StartSpan(p->SegA->FNext);
            StartSpan(p->SegB->FNext);
        }
    }
    if (FSpanList.size() >= 2) {
        // By low, then high junction number (they lie close together: one bucket per number); ties keep
        // their order
        SerialBucketSortByKey(
            FSpanList, [](const std::unique_ptr<TSegSpan>& sp) { return std::pair<int32_t, int32_t>(sp->JL, sp->JH); },
            [](const std::pair<int32_t, int32_t>& k) { return uint64_t(int64_t(k.first) - INT32_MIN); },
            [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) { return a < b; },
            [](const std::pair<int32_t, int32_t>&) { return true; });
        // Links are kept as list positions, so the numbers must follow the sort. The segments
        // still carry the numbers from before it, and later steps only look at whether those are
        // negative.
        for (size_t i = 0; i < FSpanList.size(); ++i)
            FSpanList[i]->SpanIndex = int32_t(i);
    }
}

void TSpanList::BuildJunctionBuckets()
{
    FJBucketList.Reset(0);
    FSegBuckets.Reset(0);
    if (FSpanList.empty() || FJunctionList->empty())
        return;
    // Relies on the last junction having the highest number; spans with numbers outside the range
    // are left out of the buckets.
    const int32_t nb = FJunctionList->back()->JunctionNo + 1;
    if (nb <= 0)
        return;
    // the buckets are laid out once, from a count, in one block
    FJBucketList.Reset(size_t(nb));
    // This pass must count under the same conditions as the pass that adds, since the block is
    // laid out from these counts.
    for (auto& sp : FSpanList) {
        if (sp->JL >= 0 && sp->JL < nb)
            FJBucketList.Count(size_t(sp->JL));
        if (sp->JH >= 0 && sp->JH < nb)
            FJBucketList.Count(size_t(sp->JH));
    }
    FJBucketList.Lay();
    for (auto& sp : FSpanList) {
        if (sp->JL >= 0 && sp->JL < nb)
            FJBucketList.Add(size_t(sp->JL), sp.get());
        if (sp->JH >= 0 && sp->JH < nb)
            FJBucketList.Add(size_t(sp->JH), sp.get());
    }
}

void TSpanList::LinkClosedContours()
{
    size_t i = 0;
    while (i < FSpanList.size()) {
        // The sort by JL and JH puts spans that join the same two junctions next to each other, so
        // a scan finds the whole group.
        size_t k = i + 1;
        while (k < FSpanList.size() && FSpanList[k]->JL == FSpanList[i]->JL && FSpanList[k]->JH == FSpanList[i]->JH)
            ++k;
        // A span that leaves and returns to the same junction is already a ring.
        if (FSpanList[i]->JL == FSpanList[i]->JH) {
            for (size_t a = i; a < k; ++a)
                FSpanList[a]->LinkLoop(FSpanList[a].get());
        } else if (!FDontReverse) {
            for (size_t a = i; a < k; ++a)
                for (size_t b = a + 1; b < k; ++b) {
                    TSegSpan* x = FSpanList[a].get();
                    TSegSpan* y = FSpanList[b].get();
                    // Two equal spans become a ring out and back whose areas cancel. Availability
                    // is asked again for each pair because an earlier match may have used either
                    // span.
                    if (x->Available() && y->Available() && x->IsEqualto(y))
                        x->LinkLoop(y);
                }
        }
        i = k;
    }
}

std::vector<TSegSpan*> TSpanList::GetFilteredSpanList(int32_t JunctionNo) const
{
    std::vector<TSegSpan*> r;
    FilteredSpansInto(JunctionNo, r);
    return r;
}

void TSpanList::FilteredSpansInto(int32_t JunctionNo, std::vector<TSegSpan*>& r) const
{
    r.clear();
    if (JunctionNo < 0 || JunctionNo >= int32_t(FJBucketList.size()))
        return;
    // The buckets are not changed as spans get linked, so each query filters out those already
    // used.
    for (TSegSpan* s : FJBucketList[size_t(JunctionNo)])
        if (s->Available())
            r.push_back(s);
}

// Picks the candidate whose exit makes the smallest angle with the arriving piece, going through
// the list from the back.
TSegSpan* TSpanList::ChooseBest(TSegSpan* CurrentSpan, int32_t J, const std::vector<TSegSpan*>& cands)
{
    TSegPtr segIn = CurrentSpan->GetEntrySegCopy(J);
    // the exit copies live until the choice is made (the member's storage serves every step)
    TOwnedSegs& copies = FExitCopies;
    copies.clear();
    // Starts far above any exit angle, so the first candidate is taken and sets ref.
    double best = 2147483648.0;
    TSegSpan* bestSpan = nullptr;
    TQSegment* ref = nullptr;
    for (size_t i = cands.size(); i-- > 0;) {
        copies.push_back(cands[i]->GetExitSegCopy(J));
        TQSegment* x = copies.back().get();
        const double a = x->GetSegExitAngle(segIn.get(), 0);
        // Angles this close to the best count as parallel and GetTopExitSegsParallel decides. With
        // a best of 1.00, an angle of 1.05 goes to that test, while 0.90 simply wins. A win in the
        // parallel test leaves best as it was, so the band does not drift.
        if (std::fabs(a - best) < 0.08726646259971647) {
            if (ref && TQSegment::GetTopExitSegsParallel(x, ref) == x) {
                bestSpan = cands[i];
                ref = x;
            }
        } else if (a < best) {
            best = a;
            bestSpan = cands[i];
            ref = x;
        }
    }
    copies.clear();
    return bestSpan;
}

TSegSpan* TSpanList::GetNextAvailableSpan(TSegSpan* CurrentSpan, bool ReverseDir)
{
    // The junction where the walk leaves the current span: the low one if it is walked backwards.
    const int32_t J = ReverseDir ? CurrentSpan->JL : CurrentSpan->JH;
    // A scratch list shared with GetNextAvailableSpanNoReverse; each call overwrites it, so only
    // the returned span may be kept.
    std::vector<TSegSpan*>& cands = FCands;
    FilteredSpansInto(J, cands);
    for (size_t i = cands.size(); i-- > 0;)
        if (cands[i] == CurrentSpan) {
            // The current span may still be free and listed at this junction, and must not be
            // chosen as its own successor.
            cands.erase(cands.begin() + std::ptrdiff_t(i));
            break;
        }
    if (cands.empty())
        return nullptr;
    if (cands.size() == 1)
        return cands[0];
    return ChooseBest(CurrentSpan, J, cands);
}

// Like GetNextAvailableSpan, but admits only spans that begin at the junction, so none has to be
// walked against its direction.
TSegSpan* TSpanList::GetNextAvailableSpanNoReverse(TSegSpan* CurrentSpan)
{
    const int32_t J = CurrentSpan->EndJunctionNo();
    std::vector<TSegSpan*>& cands = FCands;
    FilteredSpansInto(J, cands);
    cands.erase(std::remove_if(cands.begin(), cands.end(),
                               [&](const TSegSpan* s) { return s == CurrentSpan || s->StartJunctionNo() != J; }),
                cands.end());
    if (cands.empty())
        return nullptr;
    if (cands.size() == 1)
        return cands[0];
    return ChooseBest(CurrentSpan, J, cands);
}

// Builds rings by walking from a free span's low junction and choosing a next span at each
// junction until the walk is back at that low junction. Needs the junction buckets, and runs after
// LinkClosedContours so that only spans still free take part.
void TSpanList::LinkAllOpenContours()
{
    // The spans free at the start, in list order; a ring starts at the first not yet taken. Taken
    // spans are marked by index (a span's index is its place in the list), so a star's thousands of
    // spans are not searched for and erased one by one.
    std::vector<TSegSpan*> avail;
    std::vector<char> waiting(FSpanList.size(), 0);
    for (auto& s : FSpanList)
        if (s->Available()) {
            avail.push_back(s.get());
            waiting[size_t(s->SpanIndex)] = 1;
        }
    auto take = [&](TSegSpan* s) {
        if (s->SpanIndex >= 0 && size_t(s->SpanIndex) < waiting.size())
            waiting[size_t(s->SpanIndex)] = 0;
    };
    for (size_t first = 0;; ++first) {
        while (first < avail.size() && !waiting[size_t(avail[first]->SpanIndex)])
            ++first;
        if (first == avail.size())
            break;
        TSegSpan* start = avail[first];
        take(start);
        start->IsFirst = true;
        const int32_t j0 = start->JL;
        TSegSpan* cur = start;
        bool rev = false;
        // The guard bounds the walk by the number of spans in case it does not come back.
        for (size_t guard = 0; guard <= FSpanList.size(); ++guard) {
            TSegSpan* next = GetNextAvailableSpan(cur, rev);
            // A dead end leaves the start without a previous span, which BuildContourList reports
            // by throwing.
            if (!next)
                break;
            if (next == start) {
                // Back at the start's far junction (the start is free at its near end only): the
                // spans after the start close a ring there, and the walk goes on from the start.
                TSegSpan* second = GetItem(start->NextIndex);
                cur->LinkTo(second);
                second->IsFirst = true;
                start->NextIndex = -1;
                cur = start;
                rev = false;
                continue;
            }
            take(next);
            cur->LinkTo(next);
            // Suppose cur runs from 2 to 5 and next has JL 3 and JH 5. The walk arrives at 5,
            // which is next's high junction, so next is walked backwards and leaves at 3.
            const int32_t arrive = rev ? cur->JL : cur->JH;
            rev = arrive == next->JH;
            const int32_t leave = rev ? next->JL : next->JH;
            // Back at the junction the ring began from, so the last link closes it.
            if (leave == j0) {
                next->LinkTo(start);
                break;
            }
            cur = next;
        }
    }
}

void TSpanList::AppendNonIntersectingSpans()
{
    for (TQSegment* s : *FSegList) {
        // Still unclaimed after BuildSpanlist, so no span started from a junction covers this
        // segment.
        if (s->FContourIndex >= 0)
            continue;
        auto sp = std::make_unique<TSegSpan>();
        sp->IsFirst = true;
        // The value -1 for both junctions is what OverlapCount looks for.
        sp->JL = sp->JH = -1;
        sp->SpanIndex = int32_t(FSpanList.size());
        // Linked to itself, so it forms a ring of one span. Appending at the end keeps the index
        // equal to the list position.
        sp->NextIndex = sp->PrevIndex = sp->SpanIndex;
        sp->StartSeg = s;
        // The segment before the first closes the run, so it covers the full ring.
        sp->EndSeg = s->FPrev ? s->FPrev : s;
        const int32_t idx = sp->SpanIndex;
        // Claims the whole ring, so its other segments do not start further spans in this loop.
        ForRun(sp->StartSeg, sp->EndSeg, [&](TQSegment* x) { x->FContourIndex = idx; });
        FSpanList.push_back(std::move(sp));
    }
}

void TSpanList::BuildContourList()
{
    FContourlist.clear();
    for (auto& sp : FSpanList) {
        if (!sp->IsFirst)
            continue;
        // An open chain cannot become a contour, and it would otherwise give wrong areas and
        // containment.
        if (sp->NextIndex < 0 || sp->PrevIndex < 0)
            throw Exception("Invalid linking");
        auto c = std::make_unique<TSpanContour>();
        c->FIndexNo = int32_t(FContourlist.size());
        c->AddSpanChain(FSpanList, sp->SpanIndex);
        FContourlist.push_back(std::move(c));
    }
}

void TSpanList::MarkEqualContours(std::vector<TSpanContour*>& col)
{
    for (auto& c : FContourlist) {
        // Contours of almost no area, such as equal spans linked out and back, are dropped here
        // and do not enter col.
        if (FDeleteEmptys && std::fabs(c->GetTotalArea()) < 1) {
            c->FDeleted = true;
            continue;
        }
        col.push_back(c.get());
    }
    std::stable_sort(col.begin(), col.end(),
                     [](TSpanContour* a, TSpanContour* b) { return CompareSpanContours(a, b) < 0; });
    // Goes from the back and compares neighbours only. When deleting, equal contours cancel in
    // pairs: of three in a row the last two go and the first stays, because the second is already
    // marked when its turn comes.
    for (size_t i = col.size(); i-- > 1;) {
        TSpanContour* a = col[i - 1];
        TSpanContour* b = col[i];
        if (!a->FDeleted && !b->FDeleted && b->EqualTo(a)) {
            if (FDeleteEmptys)
                a->FDeleted = b->FDeleted = true;
            else
                b->FDuplicateIndex = int32_t(i - 1);
        }
    }
    // Makes a run of duplicates share one index. If contours 4, 5 and 6 are equal, 5 points to 4
    // and 6 to 5 at first; this pass changes 6 to 4.
    if (!FDeleteEmptys)
        for (size_t i = 1; i < col.size(); ++i)
            if (col[i]->FDuplicateIndex >= 0 && col[i - 1]->FDuplicateIndex >= 0)
                col[i]->FDuplicateIndex = col[i - 1]->FDuplicateIndex;
}

// Each contour's mark flips for every earlier contour (in the order above) that holds it; a
// duplicate of the contour before it is set to the opposite of that one's mark instead.
void TSpanList::MarkContainedByPairs(const std::vector<TSpanContour*>& col)
{
    // When row i starts, all earlier rows are done, so S already has its final mark.
    for (size_t i = 0; i < col.size(); ++i) {
        TSpanContour* S = col[i];
        if (S->FDeleted)
            continue;
        for (size_t k = i + 1; k < col.size(); ++k) {
            TSpanContour* C = col[k];
            if (C->FDeleted)
                continue;
            ++SpanContainmentSteps();
            // Within a row k rises, so the contour before C has its new mark by now. A contour
            // held by two earlier ones is flipped twice and keeps the mark it had.
            if (C->FDuplicateIndex == int32_t(i))
                C->FSolid = !col[k - 1]->FSolid;
            else if (C->IsInside(S))
                C->FSolid = !C->FSolid;
        }
    }
}

void TSpanList::MarkDeletedContours()
{
    std::vector<TSpanContour*> col;
    MarkEqualContours(col);
    // With the switch off the index is built from an empty list and not used.
    const TContainIndex boxes(IndexedSpanContainment() ? col : std::vector<TSpanContour*>{});
    if (!IndexedSpanContainment() || !boxes.Usable()) {
        MarkContainedByPairs(col);
        return;
    }
    // The same marks as the pass over every pair, taken contour by contour: the earlier contours
    // whose bounds hold a contour's bounds come from a grid of levels, and large contours answer
    // whether they hold a point from an index of their spans by height. A duplicate of contour j
    // (a run j, j+1, .. of equal contours) is set at row j to the opposite of the one before it,
    // which comes to j's final mark flipped once a step along the run; the rows after j toggle it
    // as usual, and the rows before j are overwritten.
    std::vector<int32_t> holders;
    std::vector<std::unique_ptr<TSpanHeightIndex>> heights(col.size());
    for (size_t k = 0; k < col.size(); ++k) {
        TSpanContour* C = col[k];
        if (C->FDeleted)
            continue;
        const int32_t j = C->FDuplicateIndex;
        // A duplicate takes its mark from contour j, which comes earlier in the order and is
        // therefore final.
        const bool dup = j >= 0 && size_t(j) < k && !col[size_t(j)]->FDeleted;
        // The mark changes at each step along the run. With j = 4, contour 5 is one step away and
        // gets the opposite mark, and contour 6 is two steps away and gets the same.
        bool solid = dup ? col[size_t(j)]->FSolid != ((k - size_t(j)) % 2 == 1) : C->FSolid;
        holders.clear();
        if (!C->FList.empty())
            boxes.Holders(k, holders);
        // The same point that IsInside tests, worked out once for all holders.
        const TPointF P = C->FList.empty() ? TPointF{} : C->FList[0]->StartSeg->Eval(0.5f);
        for (const int32_t i : holders) {
            if (dup && i <= j)
                continue;
            TSpanContour* S = col[size_t(i)];
            auto& h = heights[size_t(i)];
            // Built at the first query and kept for later contours, so contours that are not asked
            // about cost nothing.
            if (!h && S->FList.size() >= TSpanHeightIndex::MinSpans)
                h = std::make_unique<TSpanHeightIndex>(S);
            if (h ? h->Holds(P) : S->PtInContour(P))
                solid = !solid;
        }
        C->FSolid = solid;
    }
}

TOwnedSegs TSpanList::BuildRelinkedContours()
{
    TSegVec TL;
    // a copy for each piece of the rings kept (the spans' pieces)
    TL.reserve(std::max(FSpanList.size(), FSegList ? FSegList->size() : 0));
    FJBucketList.Clear();
    // Takes the number of buckets from the junction buckets, so BuildJunctionBuckets must have run
    // before.
    FSegBuckets.Reset(FJBucketList.size());
    for (auto& J : *FJunctionList) {
        J->Count = 0;
        // With IndexNo at -1, BuildSpanlist would skip every junction, so the numbers have to be
        // set again before another run.
        J->IndexNo = -1;
    }
    for (auto& c : FContourlist)
        if (!c->FDeleted)
            c->BuildRelinkedCopy(TL);
    for (size_t i = 0; i < TL.size(); ++i) {
        TQSegment* s = TL[i];
        s->FFlag = 0;
        s->FIndexNo = int32_t(i);
        // The copies took this value from their sources; -1 now marks them as unused for
        // GetNextUnusedClockwiseSegStep.
        s->FContourIndex = -1;
        // Filed under the junction where the copy starts, so a bucket holds the pieces that leave
        // that junction.
        if (s->FJ0 >= 0 && s->FJ0 < int32_t(FSegBuckets.size()))
            FSegBuckets.Count(size_t(s->FJ0));
    }
    FSegBuckets.Lay();
    for (TQSegment* s : TL)
        if (s->FJ0 >= 0 && s->FJ0 < int32_t(FSegBuckets.size()))
            FSegBuckets.Add(size_t(s->FJ0), s);
    // Ownership passes to the returned list. FSegBuckets keeps plain pointers to the same
    // segments, so the list must outlive its use.
    TOwnedSegs owned;
    owned.reserve(TL.size());
    for (TQSegment* s : TL)
        owned.emplace_back(s);
    return owned;
}

TQSegment* TSpanList::GetNextUnusedClockwiseSegStep(TQSegment* CurrentSeg)
{
    const int32_t J = CurrentSeg->FJ1;
    // Null means there is no junction at the segment's end to choose at.
    if (J < 0)
        return nullptr;
    // A junction without any copies leaves nothing to choose, so the ring's own next link is
    // followed.
    if (J >= int32_t(FSegBuckets.size()) || FSegBuckets.empty(size_t(J)))
        return CurrentSeg->FNext;
    // entries and their order in lists kept for the next step (no allocation once they are large enough)
    std::vector<TSortedSeg>& entries = FExitEntries;
    entries.clear();
    // Only copies whose FContourIndex is still negative compete; a caller has to set it on each
    // piece it takes, or the piece will be offered again.
    for (TQSegment* s : FSegBuckets[size_t(J)])
        if (s->FContourIndex < 0) {
            TSortedSeg e;
            e.Seg = s;
            e.Angle = s->GetSegExitAngle(CurrentSeg, 0);
            entries.push_back(e);
        }
    // Unlike an empty bucket, a bucket whose pieces are all used ends the walk.
    if (entries.empty())
        return nullptr;
    std::vector<TSortedSeg*>& v = FExitOrder;
    v.clear();
    // Addresses are taken only after entries is complete, since adding to it could move them.
    for (auto& e : entries)
        v.push_back(&e);
    InsertionSort(v, CompareSortedSegs);
    return v.front()->Seg;
}

// Checks only that each segment has both neighbours, not that the links agree with each other; an
// empty list passes.
bool TSpanList::ValidateSegList() const
{
    for (TQSegment* s : *FSegList)
        if (!s->FNext || !s->FPrev)
            return false;
    return true;
}

} // namespace curveclass
