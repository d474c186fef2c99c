/*
 * Turns rings of segments that were cut at junctions into new closed contours of consistent
 * orientation. Segments between junctions are gathered into spans, spans are linked by index into
 * closed chains, chains become contours, nesting decides which are solids and which are holes, and
 * the result is written out as linked copies that replace the old segments. The weld at the end
 * runs these steps in a fixed order, because each reads marks, sorting or links left by earlier
 * ones. FContourIndex on the segments is the shared mark, first for span membership, later for the
 * contours of the final walk.
 */
#include "weld/qrseg/QRSegSpans.h"
#include "weld/common/QuarterTurns.h"
#include "curves/QRUtils.h"
#include "platform/Exceptions.h"
#include <algorithm>
#include <cmath>

namespace qrseg {

namespace {
const char* const QRSegSpansUnit = "QRSegUtils";
constexpr double QRSegSpansPi = 3.14159265358979323846;

// Adds the turn made by the edge u-v as seen from P and moves u on to v, so that successive calls
// walk a path without gaps.
void AddVertex(int32_t& r, TPointF& u, const TPointF& v, const TPointF& P)
{
    r += QuarterTurns(u, v, P);
    u = v;
}
} // namespace

// --- TSegSpan -------------------------------------------------------------------------------

std::unique_ptr<TQRSegment> TSegSpan::GetEntrySegCopy(int32_t J) const
{
    // The copy runs into J whichever end of the span J is: the last segment as stored, or the
    // first one turned round. If both ends sit at J, the stored end is used.
    return SegsEndAt(J) ? EndSeg->ShiftedCopy(0, 0) : StartSeg->ReverseCopy();
}

std::unique_ptr<TQRSegment> TSegSpan::GetExitSegCopy(int32_t J) const
{
    // Counterpart of the entry copy: the result runs away from J, so candidates can be compared by
    // the angle at which they leave the junction.
    return SegsEndAt(J) ? EndSeg->ReverseCopy() : StartSeg->ShiftedCopy(0, 0);
}

// Tells whether two spans trace the same geometry by walking both in step. A degenerate segment on
// either side makes the answer false.
bool TSegSpan::IsEqualto(const TSegSpan* Span1, bool) const
{
    // Equal HighStart means both spans are stored in the same sense between their junctions, so
    // both are walked forward. Otherwise the second is walked from its end through FPrev and
    // compared in reverse.
    if (HighStart == Span1->HighStart) {
        const TQRSegment* a = StartSeg;
        const TQRSegment* b = Span1->StartSeg;
        for (;;) {
            if (a->FIsDegen || b->FIsDegen || a->IsDifferentFrom(b))
                return false;
            // Both walks must reach their last segment in the same step: three segments against
            // four is a mismatch even if the first three agree.
            const bool ea = a == EndSeg, eb = b == Span1->EndSeg;
            if (ea || eb)
                return ea && eb;
            a = a->FNext;
            b = b->FNext;
            // Coming back to StartSeg means a full lap went by without meeting EndSeg; this test
            // keeps the loop from circling a ring forever.
            if (!a || !b || a == StartSeg)
                return false;
        }
    }
    const TQRSegment* a = StartSeg;
    const TQRSegment* b = Span1->EndSeg;
    for (;;) {
        if (a->FIsDegen || b->FIsDegen || a->IsDifferentFromReverse(b))
            return false;
        const bool ea = a == EndSeg, eb = b == Span1->StartSeg;
        if (ea || eb)
            return ea && eb;
        a = a->FNext;
        b = b->FPrev;
        if (!a || !b || a == StartSeg)
            return false;
    }
}

// Degenerate segments do not count. If the span holds nothing else, the result is the starting
// value 2147483647.
int32_t TSegSpan::GetMinOverlap() const
{
    int32_t m = 2147483647;
    for (const TQRSegment* s = StartSeg; s; s = s->FNext) {
        if (!s->FIsDegen)
            m = std::min(m, s->FOverlapCount);
        if (s == EndSeg)
            break;
    }
    return m;
}

// Computed at the first call and then kept, so the segments of the span must not change after
// that.
TBounds2D TSegSpan::Bounds()
{
    if (!FBoundsValid) {
        TBounds2D b = EmptyBounds2D;
        for (const TQRSegment* s = StartSeg; s; s = s->FNext) {
            b = BoundsUnion(b, s->FBounds);
            if (s == EndSeg)
                break;
        }
        FBounds = b;
        FBoundsValid = true;
    }
    return FBounds;
}

// Signed area summed in stored order from StartSeg to EndSeg, whatever direction the contour takes
// through the span. It is kept after the first call.
float TSegSpan::Area()
{
    if (!FAreaValid) {
        float a = 0;
        for (const TQRSegment* s = StartSeg; s; s = s->FNext) {
            a += s->SignedArea();
            if (s == EndSeg)
                break;
        }
        FArea = a;
        FAreaValid = true;
    }
    return FArea;
}

// Area in the direction of travel. Travel goes from JL to JH unless IsReversed is set, and
// HighStart says that storage runs from JH to JL, so each flag turns the sign once. An area of 30
// becomes -30 with HighStart alone and stays 30 with both set.
float TSegSpan::EffectiveArea()
{
    float a = Area();
    if (HighStart)
        a = -a;
    if (IsReversed)
        a = -a;
    return a;
}

bool TSegSpan::PtInBoundsRect(const TPointF& Pt) { return PtInBoundsTol(Pt, Bounds(), 0); }

// Tests the start point of every segment in the span, not just the first one. The end point of
// EndSeg takes no part.
bool TSegSpan::PtNearStartPt(const TPointF& Pt, float Tol)
{
    if (!PtInBoundsTol(Pt, Bounds(), Tol))
        return false;
    for (const TQRSegment* s = StartSeg; s; s = s->FNext) {
        if (PtDistSqr(Pt, s->FStartPt) <= double(Tol) * Tol)
            return true;
        if (s == EndSeg)
            break;
    }
    return false;
}

// Adds this span's share of the turn around Pt, in travel direction. The total has a meaning once
// all spans of a closed contour have been added.
void TSegSpan::AccWindingRes(int32_t& WindingRes, const TPointF& Pt)
{
    // Storage and travel run the same way when neither or both of the flags are set.
    const bool forward = HighStart == IsReversed;
    TPointF u = forward ? StartSeg->FStartPt : EndSeg->FEndPt;
    // A path that stays inside a box not containing Pt turns around Pt just as its chord does, so
    // the whole span can count as one edge from its first to its last point.
    if (!PtInBoundsRect(Pt)) {
        const TPointF last = forward ? EndSeg->FEndPt : StartSeg->FStartPt;
        AddVertex(WindingRes, u, last, Pt);
        return;
    }
    if (forward) {
        for (TQRSegment* s = StartSeg; s; s = s->FNext) {
            // A curve counts as its chord, except when PtInSegment reports Pt; then the path goes
            // by way of the control point.
            if (!s->FIsLine && s->PtInSegment(Pt))
                AddVertex(WindingRes, u, s->FCurvePt, Pt);
            AddVertex(WindingRes, u, s->FEndPt, Pt);
            if (s == EndSeg)
                break;
        }
    } else {
        for (TQRSegment* s = EndSeg; s; s = s->FPrev) {
            if (!s->FIsLine && s->PtInSegment(Pt))
                AddVertex(WindingRes, u, s->FCurvePt, Pt);
            AddVertex(WindingRes, u, s->FStartPt, Pt);
            if (s == StartSeg)
                break;
        }
    }
}

// Appends copies in travel order to TL as raw pointers, which the caller must take over. SpanFlip
// turns the direction once more, for contours written back to front.
void TSegSpan::DumpSegCopies(TSegPtrs& TL, bool SpanFlip) const
{
    // One or three set flags give a backward dump, none or two a forward one.
    const bool backward = HighStart ^ IsReversed ^ SpanFlip;
    auto finish = [&TL](TQRSegment* src, std::unique_ptr<TQRSegment> c) {
        // Points back at the source segment. ReplaceSegs deletes the sources and therefore clears
        // this pointer.
        c->FParentSeg = src;
        c->FOverlapCount = src->FOverlapCount;
        c->FContourIndex = src->FContourIndex;
        src->FFirstSub = c.get();
        TL.push_back(c.release());
    };
    if (backward) {
        for (TQRSegment* s = EndSeg; s; s = s->FPrev) {
            auto c = s->ReverseCopy();
            // A reversed copy starts where its source ended, so the junction numbers change
            // places: FJ0 = -1 and FJ1 = 4 become FJ0 = 4 and FJ1 = -1.
            c->FJ0 = s->FJ1;
            c->FJ1 = s->FJ0;
            c->FFlag = 1;
            finish(s, std::move(c));
            if (s == StartSeg)
                break;
        }
    } else {
        for (TQRSegment* s = StartSeg; s; s = s->FNext) {
            auto c = s->ShiftedCopy(0, 0);
            c->FJ0 = s->FJ0;
            c->FJ1 = s->FJ1;
            c->FFlag = 0;
            finish(s, std::move(c));
            if (s == EndSeg)
                break;
        }
    }
}

void TSegSpan::LinkTo(TSegSpan* Span1)
{
    NextIndex = Span1->SpanIndex;
    Span1->PrevIndex = SpanIndex;
    // The junction at which this span is left decides how Span1 is travelled, so IsReversed must
    // be settled here first and chains are linked from the front. Leaving at 5, a span with JL 3
    // and JH 5 is entered at its high end, becomes reversed and is left at 3.
    const int32_t left = IsReversed ? JL : JH;
    Span1->IsReversed = left == Span1->JH;
}

// Closes two spans with the same junctions into a ring, out along this one and back along Span1.
// Coincident spans then have areas that cancel to 0.
void TSegSpan::LinkLoop(TSegSpan* Span1)
{
    CV_ASSERT(Available() && Span1->Available(), QRSegSpansUnit);
    IsFirst = true;
    NextIndex = PrevIndex = Span1->SpanIndex;
    IsReversed = false;
    Span1->NextIndex = Span1->PrevIndex = SpanIndex;
    // If Span1 is this span itself, this last write wins and the span ends up reversed.
    Span1->IsReversed = true;
}

// --- TSpanContour ---------------------------------------------------------------------------

void TSpanContour::AddSpanChain(const std::vector<std::unique_ptr<TSegSpan>>& TL, int32_t FirstIndex)
{
    // The chain is followed through NextIndex, which works because a span's SpanIndex is its place
    // in TL. FIndexNo has to be set before the call, as it is stamped on the spans.
    FList.clear();
    FBoundsValid = false;
    FAreaValid = false;
    int32_t i = FirstIndex;
    // Counts the spans visited, so that a chain running into a loop that does not contain
    // FirstIndex ends in an error instead of circling.
    size_t steps = 0;
    do {
        // An open chain (a span left unlinked) cannot become a contour.
        if (i < 0 || i >= int32_t(TL.size()) || ++steps > TL.size())
            Assert(false, QRSegSpansUnit, __LINE__, QStringLiteral("Invalid linking"));
        TSegSpan* s = TL[size_t(i)].get();
        s->ContourIndex = FIndexNo;
        FList.push_back(s);
        i = s->NextIndex;
    } while (i != FirstIndex);
}

TBounds2D TSpanContour::Bounds()
{
    if (!FBoundsValid) {
        TBounds2D b = EmptyBounds2D;
        for (TSegSpan* s : FList)
            b = BoundsUnion(b, s->Bounds());
        FBounds = b;
        FBoundsValid = true;
    }
    return FBounds;
}

// Kept after the first call, so the links and IsReversed flags of the spans must be final by then.
float TSpanContour::TotalArea()
{
    if (!FAreaValid) {
        float a = 0;
        for (TSegSpan* s : FList)
            a += s->EffectiveArea();
        FTotalArea = a;
        FAreaValid = true;
    }
    return FTotalArea;
}

// Reports a count for a single ring that meets no junction, where the first segment stands for the
// whole ring. Contours made of junction spans give 0.
int32_t TSpanContour::OverlapCount() const
{
    if (FList.size() == 1 && FList[0]->JL == -1 && FList[0]->JH == -1)
        return FList[0]->StartSeg->FOverlapCount;
    return 0;
}

// Finds coinciding rings. An overlap count above 0 requires a single span with both junctions at
// -1, so contours that pass through junctions do not match anything here.
bool TSpanContour::EqualTo(TSpanContour* Other)
{
    if (OverlapCount() <= 0 || Other->OverlapCount() <= 0 || !(Bounds() == Other->Bounds()) || FList.empty())
        return false;
    const float a = std::fabs(TotalArea()), b = Other->TotalArea();
    if (std::max(a, b) > 1.001f * std::min(a, b))
        return false;
    // Each segment start of this ring must lie within 5 of some segment start of the other. The
    // order of the segments plays no part.
    for (TSegSpan* sp : FList)
        for (const TQRSegment* s = sp->StartSeg; s; s = s->FNext) {
            for (TSegSpan* o : Other->FList)
                if (!o->PtNearStartPt(s->FStartPt, 5))
                    return false;
            if (s == sp->EndSeg)
                break;
        }
    return true;
}

// Non-zero rule: the turns of the spans add up to 0 when the contour does not go round Pt.
bool TSpanContour::PtInContour(const TPointF& Pt)
{
    int32_t r = 0;
    for (TSegSpan* s : FList)
        s->AccWindingRes(r, Pt);
    return r != 0;
}

bool TSpanContour::IsInside(TSpanContour* Other)
{
    if (FList.empty())
        return false;
    // The pre-test uses the extent of the curves themselves: a conic's control point may stick
    // out of the other contour's box while the curve lies well inside it.
    TBounds2D own = EmptyBounds2D;
    for (const TSegSpan* sp : FList)
        for (const TQRSegment* s = sp->StartSeg; s; s = s->FNext) {
            own = BoundsUnion(own, s->FIsLine ? s->FBounds : QRBounds(s->FStartPt, s->FCurvePt, s->FEndPt, s->FWeight));
            if (s == sp->EndSeg)
                break;
        }
    if (!BoundsInsideTol(own, Other->Bounds(), 0))
        return false;
    // One point, the middle of the first segment, speaks for the whole contour. That holds as long
    // as the contours do not cross one another.
    return Other->PtInContour(FList[0]->StartSeg->Eval(0.5f));
}

void TSpanContour::BuildRelinkedCopy(TSegPtrs& TL) const
{
    const float area = const_cast<TSpanContour*>(this)->TotalArea();
    // Solids are written with positive area and holes with negative area: at -40 a solid is
    // flipped and a hole is left alone.
    const bool flip = FSolid ? area < 0 : area > 0;
    // A flip reverses the order of the spans and the direction of each span. Doing one without the
    // other would tear neighbouring ends apart.
    TSegPtrs ring;
    if (!flip)
        for (TSegSpan* s : FList)
            s->DumpSegCopies(ring, false);
    else
        for (size_t i = FList.size(); i-- > 0;)
            FList[i]->DumpSegCopies(ring, true);
    // Closes the copies into a ring of their own; a lone segment is linked to itself.
    for (size_t i = 0; i < ring.size(); ++i) {
        TQRSegment* n = ring[(i + 1) % ring.size()];
        ring[i]->FNext = n;
        n->FPrev = ring[i];
    }
    TL.insert(TL.end(), ring.begin(), ring.end());
}

// --- TSpanList ------------------------------------------------------------------------------

TSpanList::TSpanList(TSegPtrs* aSegList, TJunctionPtList* aJunctionList, TCrossingPairList* aPairList)
    : FSegList(aSegList), FJunctionList(aJunctionList), FPairList(aPairList)
{
}

void TSpanList::Clear() { FSpanList.clear(); }

void TSpanList::BuildSpanlist()
{
    // A value of -1 means not yet in a span. The start step reads it to pass over segments that an
    // earlier span has covered.
    for (TQRSegment* s : *FSegList)
        s->FContourIndex = -1;
    FSpanList.clear();
    auto start = [this](TQRSegment* S) {
        if (!S || S->FContourIndex >= 0)
            return;
        auto sp = std::make_unique<TSegSpan>();
        TQRSegment* e = S;
        // The span grows until a segment ends at a junction. If the chain ends or comes round
        // without one, the span is S alone.
        while (e->FJ1 < 0) {
            e = e->FNext;
            if (!e || e == S) {
                e = S;
                break;
            }
        }
        sp->StartSeg = S;
        sp->EndSeg = e;
        sp->JL = S->FJ0;
        sp->JH = e->FJ1;
        // Storing the lower number first lets spans between the same junctions sort together
        // whichever way they run: a run from 7 to 2 gets JL 2, JH 7 and HighStart.
        if (sp->JH < sp->JL) {
            std::swap(sp->JL, sp->JH);
            sp->HighStart = true;
        }
        sp->SpanIndex = int32_t(FSpanList.size());
        for (TQRSegment* s = S; s; s = s->FNext) {
            s->FContourIndex = sp->SpanIndex;
            if (s == e)
                break;
        }
        FSpanList.push_back(std::move(sp));
    };
    if (FJunctionList && FPairList)
        for (auto& jp : *FJunctionList) {
            if (jp->IndexNo < 0 || jp->IndexNo >= int32_t(FPairList->size()))
                continue;
            TCrossingPair* p = (*FPairList)[size_t(jp->IndexNo)].get();
            if (p->SegA)
                start(p->SegA->FNext);
            if (p->SegB)
                start(p->SegB->FNext);
        }
    if (FSpanList.size() >= 2) {
        // LinkClosedContours needs this order to find the spans of one junction pair side by side.
        std::stable_sort(FSpanList.begin(), FSpanList.end(), [](const auto& a, const auto& b) {
            if (a->JL != b->JL)
                return a->JL < b->JL;
            return a->JH < b->JH;
        });
        // Links are looked up by position, so the indexes must follow the sort. The marks on the
        // segments keep the old numbers; the later test for free segments reads just their sign.
        for (size_t i = 0; i < FSpanList.size(); ++i)
            FSpanList[i]->SpanIndex = int32_t(i);
    }
}

void TSpanList::BuildJunctionBuckets()
{
    FJBucketList.clear();
    FSegBuckets.clear();
    if (FSpanList.empty() || !FJunctionList || FJunctionList->empty())
        return;
    // The last junction is taken to carry the highest number. A span with a higher one fails the
    // check below.
    const int32_t M = FJunctionList->back()->JunctionNo;
    CV_ASSERT(M >= 0, QRSegSpansUnit);
    FJBucketList.resize(size_t(M) + 1);
    FSegBuckets.resize(size_t(M) + 1);
    for (auto& s : FSpanList) {
        // Rings without junctions have -1 here and would fail, so they must be appended after this
        // step.
        CV_ASSERT(s->JL >= 0 && s->JL <= M && s->JH >= 0 && s->JH <= M, QRSegSpansUnit);
        // A span with both ends at one junction enters that bucket twice.
        FJBucketList[size_t(s->JL)].push_back(s.get());
        FJBucketList[size_t(s->JH)].push_back(s.get());
    }
}

// Returns the spans at J that still lack a link on at least one side. A junction number outside
// the buckets gives an empty list.
std::vector<TSegSpan*> TSpanList::GetFilteredSpanList(int32_t J) const
{
    std::vector<TSegSpan*> r;
    if (J < 0 || J >= int32_t(FJBucketList.size()))
        return r;
    for (TSegSpan* s : FJBucketList[size_t(J)])
        if (s->Available())
            r.push_back(s);
    return r;
}

void TSpanList::LinkClosedContours()
{
    size_t i = 0;
    while (i < FSpanList.size()) {
        size_t j = i;
        while (j < FSpanList.size() && FSpanList[j]->JL == FSpanList[i]->JL && FSpanList[j]->JH == FSpanList[i]->JH)
            ++j;
        // A span that returns to the junction it left is a contour by itself.
        if (FSpanList[i]->JL == FSpanList[i]->JH) {
            for (size_t k = i; k < j; ++k)
                if (FSpanList[k]->Available())
                    FSpanList[k]->LinkLoop(FSpanList[k].get());
        } else if (!FDontReverse) {
            // Availability is asked again for each pair, since an earlier match may have used a
            // span. Of three coincident spans the first two are joined and the third stays open.
            for (size_t a = i; a < j; ++a)
                for (size_t b = a + 1; b < j; ++b) {
                    TSegSpan* sa = FSpanList[a].get();
                    TSegSpan* sb = FSpanList[b].get();
                    if (sa->Available() && sb->Available() && sa->IsEqualto(sb))
                        sa->LinkLoop(sb);
                }
        }
        i = j;
    }
}

// Picks the span that continues the walk at J by the smallest exit angle against the arriving
// segment. A lone candidate is taken without measuring, and null means nothing but CurrentSpan was
// there.
TSegSpan* TSpanList::ChooseSpan(TSegSpan* CurrentSpan, int32_t J, std::vector<TSegSpan*> cand)
{
    // Removes one entry of CurrentSpan, so the walk does not turn straight back on itself. The
    // search runs from the end, hence the step through next() and base() to reach the found
    // element.
    auto it = std::find(cand.rbegin(), cand.rend(), CurrentSpan);
    if (it != cand.rend())
        cand.erase(std::next(it).base());
    if (cand.empty())
        return nullptr;
    if (cand.size() == 1)
        return cand[0];
    auto SegIn = CurrentSpan->GetEntrySegCopy(J);
    double best = 2147483648.0;
    TSegSpan* chosen = nullptr;
    std::unique_ptr<TQRSegment> kept;
    for (size_t i = cand.size(); i-- > 0;) {
        auto seg = cand[i]->GetExitSegCopy(J);
        double a = seg->GetSegExitAngle(SegIn.get(), 0);
        // Angles within 5 degrees, about 0.087, of the best count as equal and are settled by
        // GetTopExitSegsParallel. With a best of 0.50, 0.45 is a tie and 0.40 a new best. A tie
        // leaves the best value alone, so the window does not drift.
        if (std::fabs(a - best) < QRSegSpansPi / 36)
            a = best;
        if (a < best) {
            best = a;
            chosen = cand[i];
            kept = std::move(seg);
        } else if (a == best && kept && TQRSegment::GetTopExitSegsParallel(seg.get(), kept.get()) == seg.get()) {
            chosen = cand[i];
            kept = std::move(seg);
        }
    }
    return chosen;
}

TSegSpan* TSpanList::GetNextAvailableSpan(TSegSpan* CurrentSpan, bool ReverseDir)
{
    const int32_t J = ReverseDir ? CurrentSpan->JL : CurrentSpan->JH;
    return ChooseSpan(CurrentSpan, J, GetFilteredSpanList(J));
}

// Variant that keeps stored directions: the current span is left at its stored end, and a
// candidate must be stored as starting there.
TSegSpan* TSpanList::GetNextAvailableSpanNoReverse(TSegSpan* CurrentSpan)
{
    const int32_t J = CurrentSpan->EndJunctionNo();
    std::vector<TSegSpan*> cand;
    for (TSegSpan* s : GetFilteredSpanList(J))
        if (s->StartJunctionNo() == J)
            cand.push_back(s);
    return ChooseSpan(CurrentSpan, J, cand);
}

void TSpanList::LinkAllOpenContours()
{
    TIdentitySet set;
    for (auto& s : FSpanList)
        if (s->Available())
            set.Add(s.get());
    set.SortObjects();
    while (!set.IsEmpty()) {
        auto* S = static_cast<TSegSpan*>(set.First());
        S->IsFirst = true;
        set.RemoveObj(S);
        // The start span is travelled from JL to JH, so the contour closes when a later span is
        // left at this junction.
        const int32_t jStart = S->JL;
        TSegSpan* current = S;
        bool reverse = false;
        for (;;) {
            // If there is no way on, the chain stays open and AddSpanChain raises an error for it
            // later.
            TSegSpan* next = GetNextAvailableSpan(current, reverse);
            if (!next)
                break;
            if (next == S) {
                // Back at the start's far junction (the start is free at its near end only): the
                // spans after the start close a ring there, and the walk goes on from the start.
                TSegSpan* second = GetItem(S->NextIndex);
                current->LinkTo(second);
                second->IsFirst = true;
                // The start is open again on both sides, so the next choice is made at its JH
                // without the spans that now form their own ring.
                S->NextIndex = -1;
                current = S;
                reverse = false;
                continue;
            }
            set.RemoveObj(next);
            current->LinkTo(next);
            // If S runs from 1 to 4 and the next span also has JL 1 and JH 4, that one is entered
            // at 4, travelled in reverse and left at 1, which closes the contour.
            const int32_t left = reverse ? current->JL : current->JH;
            reverse = next->JH == left;
            const int32_t nextLeft = reverse ? next->JL : next->JH;
            if (nextLeft == jStart) {
                // Gives S its PrevIndex. Until then S still counts as available and can turn up as
                // a candidate.
                next->LinkTo(S);
                break;
            }
            current = next;
        }
    }
}

void TSpanList::AppendNonIntersectingSpans()
{
    // Relies on the marks set by BuildSpanlist: a segment still below 0 was not reached from any
    // junction, and its ring becomes one span linked to itself.
    for (TQRSegment* seg : *FSegList) {
        if (seg->FContourIndex >= 0)
            continue;
        auto sp = std::make_unique<TSegSpan>();
        sp->StartSeg = seg;
        sp->EndSeg = seg->FPrev ? seg->FPrev : seg;
        sp->JL = sp->JH = -1;
        sp->IsFirst = true;
        sp->SpanIndex = int32_t(FSpanList.size());
        sp->NextIndex = sp->PrevIndex = sp->SpanIndex;
        for (TQRSegment* s = seg; s; s = s->FNext) {
            // Marking the whole lap keeps the other segments of the ring from starting spans of
            // their own.
            s->FContourIndex = sp->SpanIndex;
            if (s == sp->EndSeg)
                break;
        }
        FSpanList.push_back(std::move(sp));
    }
}

void TSpanList::BuildContourList()
{
    FContourlist.clear();
    for (auto& s : FSpanList) {
        if (!s->IsFirst)
            continue;
        auto c = std::make_unique<TSpanContour>();
        c->FIndexNo = int32_t(FContourlist.size());
        c->AddSpanChain(FSpanList, s->SpanIndex);
        FContourlist.push_back(std::move(c));
    }
}

void TSpanList::MarkDeletedContours()
{
    // FDuplicateIndex refers to positions in this list after sorting, not to FContourlist.
    std::vector<TSpanContour*> work;
    for (auto& c : FContourlist) {
        if (FDeleteEmptys && std::fabs(c->TotalArea()) < 1)
            c->FDeleted = true;
        else
            work.push_back(c.get());
    }
    // Large contours come first, so a container stands before what it contains. The other keys
    // bring rings of equal area and box next to each other for the neighbour test below.
    std::stable_sort(work.begin(), work.end(), [](TSpanContour* a, TSpanContour* b) {
        const float aa = std::fabs(a->TotalArea()), ba = std::fabs(b->TotalArea());
        if (aa != ba)
            return aa > ba;
        if (a->OverlapCount() != b->OverlapCount())
            return a->OverlapCount() < b->OverlapCount();
        const TBounds2D x = a->Bounds(), y = b->Bounds();
        if (x.Min.X != y.Min.X)
            return x.Min.X < y.Min.X;
        if (x.Min.Y != y.Min.Y)
            return x.Min.Y < y.Min.Y;
        if (x.Max.X != y.Max.X)
            return x.Max.X < y.Max.X;
        return x.Max.Y < y.Max.Y;
    });
    // Going from the back, three equal rings at 3, 4 and 5 lose 4 and 5 when empties are deleted,
    // and 3 stays. Otherwise 5 refers to 4 and 4 refers to 3.
    for (size_t i = work.size(); i-- > 1;) {
        TSpanContour* a = work[i - 1];
        TSpanContour* b = work[i];
        if (!a->FDeleted && !b->FDeleted && a->EqualTo(b)) {
            if (FDeleteEmptys)
                a->FDeleted = b->FDeleted = true;
            else
                b->FDuplicateIndex = int32_t(i) - 1;
        }
    }
    // Lets a run of equal rings share the position of its first member: the indexes -1, 3, 4 at
    // positions 3, 4, 5 become -1, 3, 3.
    if (!FDeleteEmptys)
        for (size_t i = 1; i < work.size(); ++i)
            if (work[i]->FDuplicateIndex >= 0 && work[i - 1]->FDuplicateIndex >= 0)
                work[i]->FDuplicateIndex = work[i - 1]->FDuplicateIndex;
    // Nesting decides by parity: one container makes a contour a hole, two make it solid again.
    // When i is reached, the contours before it have been dealt with, so the role of work[i] is
    // settled.
    for (size_t i = 0; i < work.size(); ++i) {
        if (work[i]->FDeleted)
            continue;
        for (size_t j = i + 1; j < work.size(); ++j) {
            if (work[j]->FDeleted)
                continue;
            if (work[j]->FDuplicateIndex == int32_t(i))
                work[j]->FSolid = !work[j - 1]->FSolid;
            else if (work[j]->IsInside(work[i]))
                work[j]->FSolid = !work[j]->FSolid;
        }
    }
}

// Replaces the span data by copies of the kept contours. The junctions lose their pair index here,
// so BuildSpanlist would start no spans from them afterwards.
TSegRunPtr TSpanList::BuildRelinkedContours()
{
    for (auto& b : FJBucketList)
        b.clear();
    for (auto& b : FSegBuckets)
        b.clear();
    if (FJunctionList)
        for (auto& j : *FJunctionList) {
            j->Count = 0;
            j->IndexNo = -1;
        }
    auto TL = std::make_unique<TSegRun>();
    for (auto& c : FContourlist)
        if (!c->FDeleted)
            c->BuildRelinkedCopy(TL->Items);
    for (int32_t i = 0; i < TL->Count(); ++i) {
        TQRSegment* s = (*TL)[i];
        // The marks of the source segments came along with the copies and are reset; -1 in
        // FContourIndex is what the next-segment choice reads as unused.
        s->FFlag = 0;
        s->FIndexNo = i;
        s->FContourIndex = -1;
        if (s->FJ0 >= 0) {
            CV_ASSERT(s->FJ0 < int32_t(FSegBuckets.size()), QRSegSpansUnit);
            FSegBuckets[size_t(s->FJ0)].push_back(s);
        }
    }
    return TL;
}

// Gives the segment to follow CurrentSeg at the junction where it ends. Null means that it ends at
// no junction or that the segments leaving there are used up.
TQRSegment* TSpanList::GetNextUnusedClockwiseSegStep(TQRSegment* CurrentSeg)
{
    const int32_t J = CurrentSeg->FJ1;
    if (J < 0)
        return nullptr;
    if (J >= int32_t(FSegBuckets.size()) || FSegBuckets[size_t(J)].empty())
        return CurrentSeg->FNext;
    std::vector<TSortedSeg> cand;
    for (TQRSegment* s : FSegBuckets[size_t(J)])
        if (s->FContourIndex < 0)
            cand.push_back({s, s->GetSegExitAngle(CurrentSeg, 0), int32_t(cand.size())});
    if (cand.empty())
        return nullptr;
    SortSortedSegs(cand);
    return cand[0].Seg;
}

bool TSpanList::ValidateSegList() const
{
    for (TQRSegment* s : *FSegList)
        if (!s->FNext || !s->FPrev)
            return false;
    return true;
}

// --- Alternate weld (TSegList and TSegWelder) -------------------------------------------------

void TSegList::RebuildAternatingContours(TSpanList& SpanList)
{
    // Builds contours by walking the new segments and choosing again at each junction. The buckets
    // of SpanList must hold these same segments, so BuildRelinkedContours has to come first.
    CV_ASSERT(FContourlist.empty(), QRSegSpansUnit);
    CV_ASSERT(ValidateSegList(), QRSegSpansUnit);
    TIdentitySet sorted;
    for (TQRSegment* s : Flist) {
        s->FContourIndex = -1;
        sorted.Add(s);
    }
    sorted.SortObjects();
    while (!sorted.IsEmpty()) {
        auto* a = static_cast<TQRSegment*>(sorted.First());
        sorted.RemoveObj(a);
        auto cont = std::make_unique<TSegContour>();
        cont->FIndexNo = int32_t(FContourlist.size());
        TSegContour* C = cont.get();
        FContourlist.push_back(std::move(cont));
        C->FList.push_back(a); // a takes its index when the walk closes, so it stays selectable
        TQRSegment* c = a;
        for (;;) {
            TQRSegment* next;
            if (c->FJ1 < 0) {
                next = c->FNext;
            } else {
                next = SpanList.GetNextUnusedClockwiseSegStep(c);
                if (!next)
                    break;
                // When the choice is not the linked successor, the rings are relinked so that the
                // links follow the walk.
                if (next != c->FNext)
                    TQRSegment::RelinkSegments(c, next->FPrev);
            }
            // The start has no index until its walk ends, so the test for used segments below
            // would not stop at it.
            if (next == a)
                break;
            if (!next || next->FContourIndex >= 0)
                break;
            sorted.RemoveObj(next);
            C->AddSeg(next);
            c = next;
        }
        a->FContourIndex = C->FIndexNo;
        C->FValid = false;
    }
    CV_ASSERT(ValidateSegList(), QRSegSpansUnit);
}

std::unique_ptr<TSpanList> TSegList::BuildSegSpanList(TCrossingPairList& Pairs, TJunctionPtList& Junctions)
{
    auto S = std::make_unique<TSpanList>(&Flist, &Junctions, &Pairs);
    S->BuildSpanlist();
    S->BuildJunctionBuckets();
    // Overwrites FContourIndex, which BuildSpanlist used for span numbers. The spans can therefore
    // take their contour number from StartSeg after this loop and not before.
    for (auto& c : FContourlist)
        c->MarkSegcontourIndex();
    for (int32_t i = 0; i < S->GetCount(); ++i)
        S->GetItem(i)->ContourIndex = S->GetItem(i)->StartSeg->FContourIndex;
    for (auto& b : S->SegBuckets())
        b.clear();
    for (auto& c : FContourlist)
        for (TQRSegment* s : c->FSkipList)
            if (s->FJ0 >= 0 && s->FJ0 < int32_t(S->SegBuckets().size()))
                S->SegBuckets()[size_t(s->FJ0)].push_back(s);
    return S;
}

// Takes ownership of NewSegs and deletes the old segments. The contours go first, since they point
// at those segments.
void TSegList::ReplaceSegs(TSegPtrs NewSegs)
{
    FContourlist.clear();
    for (TQRSegment* s : Flist)
        delete s;
    Flist = std::move(NewSegs);
    for (TQRSegment* s : Flist)
        s->FParentSeg = nullptr;
    FFirstSeg = nullptr;
    FLastSeg = nullptr;
}

// Welds a copy and leaves the segments of SrcList in place. The caller owns the result, which is
// null for a missing list, for one without contours or when the copy fails.
std::unique_ptr<TSegList> TSegWelder::AlternateWeld(TSegList* SrcList)
{
    if (!SrcList || SrcList->ContourList().empty())
        return nullptr;
    auto L = SrcList->CopyCurvelist();
    if (!L)
        return nullptr;
    std::unique_ptr<TCrossingPairList> pairs;
    std::unique_ptr<TJunctionPtList> junctions;
    L->IntersectSegs(pairs, junctions);
    // Pieces that cross where no junction stands are cut again, from fresh copies of the rings
    // (each search's snapping can move ends again; a few rounds leave the rings untangled).
    for (int round = 0; round < 3 && pairs && !pairs->empty() && PiecesCrossAwayFromEnds(L->List()); ++round) {
        pairs.reset();
        junctions.reset();
        CopyRingsAfresh(*L);
        L->IntersectSegs(pairs, junctions);
    }
    // Holds the address of L's list, not its contents, so it stays usable when ReplaceSegs swaps
    // the segments.
    TSpanList spans(&L->List(), junctions.get(), pairs.get());
    spans.BuildSpanlist();
    spans.SetDeleteEmptys(FDeleteEmptySegs);
    spans.BuildJunctionBuckets();
    CV_ASSERT(spans.ValidateSegList(), QRSegSpansUnit);
    spans.LinkClosedContours();
    CV_ASSERT(spans.ValidateSegList(), QRSegSpansUnit);
    spans.LinkAllOpenContours();
    CV_ASSERT(spans.ValidateSegList(), QRSegSpansUnit);
    spans.AppendNonIntersectingSpans();
    CV_ASSERT(spans.ValidateSegList(), QRSegSpansUnit);
    spans.BuildContourList();
    CV_ASSERT(spans.ValidateSegList(), QRSegSpansUnit);
    spans.MarkDeletedContours();
    CV_ASSERT(spans.ValidateSegList(), QRSegSpansUnit);
    TSegRunPtr fresh = spans.BuildRelinkedContours();
    CV_ASSERT(fresh != nullptr, QRSegSpansUnit);
    // The spans still point at the segments deleted here. The rebuild that follows reads just the
    // segment buckets, which hold the new copies.
    L->ReplaceSegs(fresh->Release());
    L->RebuildAternatingContours(spans);
    return L;
}

} // namespace qrseg
