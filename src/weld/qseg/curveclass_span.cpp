// Spans and span contours of the alternate (even-odd) weld.
#include "weld/qseg/curveclass.h"
#include "weld/common/QuarterTurns.h"
#include "weld/common/CurveSnap.h"
#include "weld/common/InsertionSort.h"
#include "platform/Exceptions.h"
#include <algorithm>
#include <cmath>

namespace curveclass {

namespace {
// Calls f for every segment of the run StartSeg..EndSeg along the next links.
template <class F>
void ForRun(TQSegment* start, TQSegment* end, F f)
{
    TQSegment* s = start;
    while (s) {
        f(s);
        if (s == end)
            break;
        s = s->FNext;
        if (s == start)
            break;
    }
}

int CompareSpans(const TSegSpan* a, const TSegSpan* b)
{
    if (a == b)
        return 0;
    if (a->JL != b->JL)
        return a->JL < b->JL ? -1 : 1;
    if (a->JH != b->JH)
        return a->JH < b->JH ? -1 : 1;
    return 0;
}

int SpanSgn(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

int CompareSpanContours(TSpanContour* a, TSpanContour* b)
{
    if (a == b)
        return 0;
    if (int r = SpanSgn(std::fabs(double(b->GetTotalArea())) - std::fabs(double(a->GetTotalArea()))))
        return r;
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

} // namespace

// --- TSegSpan --------------------------------------------------------------------------------------

float TSegSpan::GetArea()
{
    if (!FAreaValid) {
        double a = 0;
        ForRun(StartSeg, EndSeg, [&](TQSegment* s) { a += s->SignedArea(); });
        FArea = float(a);
        FAreaValid = true;
    }
    return FArea;
}

TBounds2D TSegSpan::GetBounds()
{
    if (!FBoundsValid) {
        FBounds = EmptyBounds2D;
        ForRun(StartSeg, EndSeg, [&](TQSegment* s) { FBounds = BoundsUnion(FBounds, s->FBounds); });
        FBoundsValid = true;
    }
    return FBounds;
}

float TSegSpan::GetEffectiveArea()
{
    float a = GetArea();
    if (HighStart)
        a = -a;
    if (IsReversed)
        a = -a;
    return a;
}

void TSegSpan::LinkTo(TSegSpan* Span1)
{
    NextIndex = Span1->SpanIndex;
    Span1->PrevIndex = SpanIndex;
    Span1->IsReversed = (IsReversed ? JL : JH) == Span1->JH;
}

void TSegSpan::LinkLoop(TSegSpan* Span1)
{
    IsFirst = true;
    NextIndex = PrevIndex = Span1->SpanIndex;
    IsReversed = false;
    Span1->NextIndex = Span1->PrevIndex = SpanIndex;
    Span1->IsReversed = true;
}

bool TSegSpan::IsEqualto(TSegSpan* Span1)
{
    if (HighStart == Span1->HighStart) {
        TQSegment* a = StartSeg;
        TQSegment* b = Span1->StartSeg;
        while (a && b) {
            if (a->IsDifferentFrom(b))
                return false;
            const bool ae = a == EndSeg, be = b == Span1->EndSeg;
            if (ae || be)
                return ae && be;
            a = a->FNext;
            b = b->FNext;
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
    if (!PtInBoundsTol(Pt, GetBounds(), Tol))
        return false;
    bool near = false;
    ForRun(StartSeg, EndSeg, [&](TQSegment* s) { near = near || PtDistSqr(s->FStartPt, Pt) <= Tol * Tol; });
    return near;
}

int32_t TSegSpan::GetMinOverlap() const
{
    int32_t m = 2147483647;
    ForRun(StartSeg, EndSeg, [&](TQSegment* s) {
        if (!s->FIsDegen)
            m = std::min(m, s->FOverlapCount);
    });
    return m;
}

void TSegSpan::AccWindingRes(int32_t& WindingRes, const TPointF& Pt)
{
    const bool forward = HighStart == IsReversed;
    const TPointF first = forward ? StartSeg->FStartPt : EndSeg->FEndPt;
    TPointF v = first;
    int32_t q = QuadrantOf(v, Pt);
    int32_t sum = 0;
    auto visit = [&](const TPointF& w) {
        const int32_t qw = QuadrantOf(w, Pt);
        sum += QuadrantStep(v, q, w, qw, Pt);
        v = w;
        q = qw;
    };
    if (PtInBoundsRect(Pt)) {
        if (forward) {
            ForRun(StartSeg, EndSeg, [&](TQSegment* s) {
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
        visit(forward ? EndSeg->FEndPt : StartSeg->FStartPt);
    }
    WindingRes += sum;
}

TSegPtr TSegSpan::GetEntrySegCopy(int32_t JunctionNo) const
{
    const bool atEnd = (JunctionNo == JL && HighStart) || (JunctionNo != JL && !HighStart);
    return atEnd ? EndSeg->ShiftedCopy(0, 0) : StartSeg->ReverseCopy();
}

TSegPtr TSegSpan::GetExitSegCopy(int32_t JunctionNo) const
{
    const bool atEnd = (JunctionNo == JL && HighStart) || (JunctionNo != JL && !HighStart);
    return atEnd ? EndSeg->ReverseCopy() : StartSeg->ShiftedCopy(0, 0);
}

void TSegSpan::DumpSegCopies(TSegVec& TL, bool SpanFlip) const
{
    const bool odd = (int(HighStart) + int(IsReversed) + int(SpanFlip)) % 2 == 1;
    auto stamp = [](TQSegment* c, TQSegment* src) {
        c->FParentSeg = src;
        c->FOverlapCount = src->FOverlapCount;
        c->FContourIndex = src->FContourIndex;
        src->FFirstSub = c;
    };
    if (odd) {
        TQSegment* s = EndSeg;
        while (s) {
            TQSegment* c = s->ReverseCopy().release();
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
    FBoundsValid = FAreaValid = false;
    FList.clear();
    int32_t idx = FirstIndex;
    size_t guard = 0;
    while (idx >= 0 && idx < int32_t(TL.size()) && guard++ <= TL.size()) {
        TSegSpan* sp = TL[size_t(idx)].get();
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
    if (!FAreaValid) {
        double a = 0;
        for (TSegSpan* s : FList)
            a += s->GetEffectiveArea();
        FTotalArea = float(a);
        FAreaValid = true;
    }
    return FTotalArea;
}

int32_t TSpanContour::OverlapCount() const
{
    if (FList.size() == 1 && FList[0]->JL == -1 && FList[0]->JH == -1)
        return FList[0]->StartSeg->FOverlapCount;
    return 0;
}

bool TSpanContour::PtInContour(const TPointF& Pt)
{
    int32_t w = 0;
    for (TSegSpan* s : FList)
        s->AccWindingRes(w, Pt);
    return w != 0;
}

bool TSpanContour::IsInside(TSpanContour* SpanContour)
{
    if (!BoundsInsideTol(GetBounds(), SpanContour->GetBounds(), 0) || FList.empty())
        return false;
    return SpanContour->PtInContour(FList[0]->StartSeg->Eval(0.5f));
}

bool TSpanContour::EqualTo(TSpanContour* Spancontour)
{
    if (OverlapCount() <= 0 || Spancontour->OverlapCount() <= 0)
        return false;
    if (!BoundsEqualTol(GetBounds(), Spancontour->GetBounds(), 0))
        return false;
    const double own = std::fabs(double(GetTotalArea())), other = Spancontour->GetTotalArea();
    if (other > std::min(own, other) * 1.001)
        return false;
    if (other < 0 || FList.empty() || Spancontour->FList.empty())
        return false;
    bool all = true;
    for (TSegSpan* sp : FList)
        ForRun(sp->StartSeg, sp->EndSeg, [&](TQSegment* s) {
            for (TSegSpan* o : Spancontour->FList)
                all = all && o->PtNearStartPt(s->FStartPt, 5);
        });
    return all;
}

void TSpanContour::BuildRelinkedCopy(TSegVec& TL)
{
    const float area = GetTotalArea();
    const bool flip = FSolid ? area < 0 : area > 0;
    TSegVec temp;
    if (!flip) {
        for (TSegSpan* s : FList)
            s->DumpSegCopies(temp, false);
    } else {
        for (auto it = FList.rbegin(); it != FList.rend(); ++it)
            (*it)->DumpSegCopies(temp, true);
    }
    const size_t n = temp.size();
    for (size_t i = 0; i < n; ++i) {
        temp[i]->FNext = temp[(i + 1) % n];
        temp[(i + 1) % n]->FPrev = temp[i];
    }
    TL.insert(TL.end(), temp.begin(), temp.end());
}

// --- TSpanList --------------------------------------------------------------------------------------

void TSpanList::StartSpan(TQSegment* S)
{
    if (!S || S->FContourIndex >= 0)
        return;
    auto sp = std::make_unique<TSegSpan>();
    sp->StartSeg = S;
    TQSegment* e = S;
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
    if (sp->JH < sp->JL) {
        std::swap(sp->JL, sp->JH);
        sp->HighStart = true;
    }
    sp->SpanIndex = int32_t(FSpanList.size());
    const int32_t idx = sp->SpanIndex;
    ForRun(sp->StartSeg, sp->EndSeg, [&](TQSegment* s) { s->FContourIndex = idx; });
    FSpanList.push_back(std::move(sp));
}

void TSpanList::BuildSpanlist()
{
    for (TQSegment* s : *FSegList)
        s->FContourIndex = -1;
    FSpanList.clear();
    for (auto& J : *FJunctionList) {
        if (J->IndexNo < 0 || J->IndexNo >= int32_t(FPairList->size()))
            continue;
        TCrossingPair* p = (*FPairList)[size_t(J->IndexNo)].get();
        if (p && p->SegA && p->SegB) {
            StartSpan(p->SegA->FNext);
            StartSpan(p->SegB->FNext);
        }
    }
    if (FSpanList.size() >= 2) {
        std::stable_sort(FSpanList.begin(), FSpanList.end(),
                         [](const auto& a, const auto& b) { return CompareSpans(a.get(), b.get()) < 0; });
        for (size_t i = 0; i < FSpanList.size(); ++i)
            FSpanList[i]->SpanIndex = int32_t(i);
    }
}

void TSpanList::BuildJunctionBuckets()
{
    FJBucketList.clear();
    FSegBuckets.clear();
    if (FSpanList.empty() || FJunctionList->empty())
        return;
    const int32_t nb = FJunctionList->back()->JunctionNo + 1;
    if (nb <= 0)
        return;
    FJBucketList.resize(size_t(nb));
    for (auto& sp : FSpanList) {
        if (sp->JL >= 0 && sp->JL < nb)
            FJBucketList[size_t(sp->JL)].push_back(sp.get());
        if (sp->JH >= 0 && sp->JH < nb)
            FJBucketList[size_t(sp->JH)].push_back(sp.get());
    }
}

void TSpanList::LinkClosedContours()
{
    size_t i = 0;
    while (i < FSpanList.size()) {
        size_t k = i + 1;
        while (k < FSpanList.size() && FSpanList[k]->JL == FSpanList[i]->JL && FSpanList[k]->JH == FSpanList[i]->JH)
            ++k;
        if (FSpanList[i]->JL == FSpanList[i]->JH) {
            for (size_t a = i; a < k; ++a)
                FSpanList[a]->LinkLoop(FSpanList[a].get());
        } else if (!FDontReverse) {
            for (size_t a = i; a < k; ++a)
                for (size_t b = a + 1; b < k; ++b) {
                    TSegSpan* x = FSpanList[a].get();
                    TSegSpan* y = FSpanList[b].get();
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
    if (JunctionNo < 0 || JunctionNo >= int32_t(FJBucketList.size()))
        return r;
    for (TSegSpan* s : FJBucketList[size_t(JunctionNo)])
        if (s->Available())
            r.push_back(s);
    return r;
}

TSegSpan* TSpanList::ChooseBest(TSegSpan* CurrentSpan, int32_t J, const std::vector<TSegSpan*>& cands)
{
    TSegPtr segIn = CurrentSpan->GetEntrySegCopy(J);
    TOwnedSegs copies;
    double best = 2147483648.0;
    TSegSpan* bestSpan = nullptr;
    TQSegment* ref = nullptr;
    for (size_t i = cands.size(); i-- > 0;) {
        copies.push_back(cands[i]->GetExitSegCopy(J));
        TQSegment* x = copies.back().get();
        const double a = x->GetSegExitAngle(segIn.get(), 0);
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
    return bestSpan;
}

TSegSpan* TSpanList::GetNextAvailableSpan(TSegSpan* CurrentSpan, bool ReverseDir)
{
    const int32_t J = ReverseDir ? CurrentSpan->JL : CurrentSpan->JH;
    std::vector<TSegSpan*> cands = GetFilteredSpanList(J);
    for (size_t i = cands.size(); i-- > 0;)
        if (cands[i] == CurrentSpan) {
            cands.erase(cands.begin() + std::ptrdiff_t(i));
            break;
        }
    if (cands.empty())
        return nullptr;
    if (cands.size() == 1)
        return cands[0];
    return ChooseBest(CurrentSpan, J, cands);
}

TSegSpan* TSpanList::GetNextAvailableSpanNoReverse(TSegSpan* CurrentSpan)
{
    const int32_t J = CurrentSpan->EndJunctionNo();
    std::vector<TSegSpan*> cands;
    for (TSegSpan* s : GetFilteredSpanList(J))
        if (s != CurrentSpan && s->StartJunctionNo() == J)
            cands.push_back(s);
    if (cands.empty())
        return nullptr;
    if (cands.size() == 1)
        return cands[0];
    return ChooseBest(CurrentSpan, J, cands);
}

void TSpanList::LinkAllOpenContours()
{
    std::vector<TSegSpan*> avail;
    for (auto& s : FSpanList)
        if (s->Available())
            avail.push_back(s.get());
    auto take = [&](TSegSpan* s) {
        auto it = std::find(avail.begin(), avail.end(), s);
        if (it != avail.end())
            avail.erase(it);
    };
    while (!avail.empty()) {
        TSegSpan* start = avail.front();
        avail.erase(avail.begin());
        start->IsFirst = true;
        const int32_t j0 = start->JL;
        TSegSpan* cur = start;
        bool rev = false;
        for (size_t guard = 0; guard <= FSpanList.size(); ++guard) {
            TSegSpan* next = GetNextAvailableSpan(cur, rev);
            if (!next)
                break;
            take(next);
            cur->LinkTo(next);
            const int32_t arrive = rev ? cur->JL : cur->JH;
            rev = arrive == next->JH;
            const int32_t leave = rev ? next->JL : next->JH;
            if (leave == j0) {
                next->LinkTo(start);
                break;
            }
            if (next == start)
                break;
            cur = next;
        }
    }
}

void TSpanList::AppendNonIntersectingSpans()
{
    for (TQSegment* s : *FSegList) {
        if (s->FContourIndex >= 0)
            continue;
        auto sp = std::make_unique<TSegSpan>();
        sp->IsFirst = true;
        sp->JL = sp->JH = -1;
        sp->SpanIndex = int32_t(FSpanList.size());
        sp->NextIndex = sp->PrevIndex = sp->SpanIndex;
        sp->StartSeg = s;
        sp->EndSeg = s->FPrev ? s->FPrev : s;
        const int32_t idx = sp->SpanIndex;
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
        if (sp->NextIndex < 0 || sp->PrevIndex < 0)
            throw Exception("Invalid linking");
        auto c = std::make_unique<TSpanContour>();
        c->FIndexNo = int32_t(FContourlist.size());
        c->AddSpanChain(FSpanList, sp->SpanIndex);
        FContourlist.push_back(std::move(c));
    }
}

void TSpanList::MarkDeletedContours()
{
    std::vector<TSpanContour*> col;
    for (auto& c : FContourlist) {
        if (FDeleteEmptys && std::fabs(c->GetTotalArea()) < 1) {
            c->FDeleted = true;
            continue;
        }
        col.push_back(c.get());
    }
    std::stable_sort(col.begin(), col.end(),
                     [](TSpanContour* a, TSpanContour* b) { return CompareSpanContours(a, b) < 0; });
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
    if (!FDeleteEmptys)
        for (size_t i = 1; i < col.size(); ++i)
            if (col[i]->FDuplicateIndex >= 0 && col[i - 1]->FDuplicateIndex >= 0)
                col[i]->FDuplicateIndex = col[i - 1]->FDuplicateIndex;
    for (size_t i = 0; i < col.size(); ++i) {
        TSpanContour* S = col[i];
        if (S->FDeleted)
            continue;
        for (size_t k = i + 1; k < col.size(); ++k) {
            TSpanContour* C = col[k];
            if (C->FDeleted)
                continue;
            if (C->FDuplicateIndex == int32_t(i))
                C->FSolid = !col[k - 1]->FSolid;
            else if (C->IsInside(S))
                C->FSolid = !C->FSolid;
        }
    }
}

TOwnedSegs TSpanList::BuildRelinkedContours()
{
    TSegVec TL;
    TL.reserve(FSpanList.size());
    for (auto& b : FJBucketList)
        b.clear();
    FSegBuckets.assign(FJBucketList.size(), {});
    for (auto& J : *FJunctionList) {
        J->Count = 0;
        J->IndexNo = -1;
    }
    for (auto& c : FContourlist)
        if (!c->FDeleted)
            c->BuildRelinkedCopy(TL);
    for (size_t i = 0; i < TL.size(); ++i) {
        TQSegment* s = TL[i];
        s->FFlag = 0;
        s->FIndexNo = int32_t(i);
        s->FContourIndex = -1;
        if (s->FJ0 >= 0 && s->FJ0 < int32_t(FSegBuckets.size()))
            FSegBuckets[size_t(s->FJ0)].push_back(s);
    }
    TOwnedSegs owned;
    owned.reserve(TL.size());
    for (TQSegment* s : TL)
        owned.emplace_back(s);
    return owned;
}

TQSegment* TSpanList::GetNextUnusedClockwiseSegStep(TQSegment* CurrentSeg)
{
    const int32_t J = CurrentSeg->FJ1;
    if (J < 0)
        return nullptr;
    if (J >= int32_t(FSegBuckets.size()) || FSegBuckets[size_t(J)].empty())
        return CurrentSeg->FNext;
    std::vector<std::unique_ptr<TSortedSeg>> entries;
    for (TQSegment* s : FSegBuckets[size_t(J)])
        if (s->FContourIndex < 0) {
            auto e = std::make_unique<TSortedSeg>();
            e->Seg = s;
            e->Angle = s->GetSegExitAngle(CurrentSeg, 0);
            entries.push_back(std::move(e));
        }
    if (entries.empty())
        return nullptr;
    std::vector<TSortedSeg*> v;
    for (auto& e : entries)
        v.push_back(e.get());
    InsertionSort(v, CompareSortedSegs);
    return v.front()->Seg;
}

bool TSpanList::ValidateSegList() const
{
    for (TQSegment* s : *FSegList)
        if (!s->FNext || !s->FPrev)
            return false;
    return true;
}

} // namespace curveclass
