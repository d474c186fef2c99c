// Curve list: building, copies, contour rebuilding, grid mapping, checks and deletions.
#include "weld/qseg/curveclass.h"
#include "platform/Exceptions.h"
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace curveclass {

namespace {
// The segments of a list in serial order, each taken once: the ring walks below empty it, and a
// removal only marks its slot (serials sit beside the pointers, so no search touches a segment).
class TSerialOnceSet {
public:
    // Linked, when given, receives whether every segment has both links (ValidateSegList's
    // answer, read in the same walk).
    explicit TSerialOnceSet(const std::vector<TQSegment*>& segs, bool* Linked = nullptr)
    {
        FItems.reserve(segs.size());
        // The two start inverted, so the first segment sets both. On an empty list they stay that
        // way, but an empty range counts as sorted, so hi - lo is never taken.
        uint64_t lo = UINT64_MAX, hi = 0;
        bool linked = true;
        for (TQSegment* s : segs) {
            FItems.push_back({s->FSerial, s});
            lo = std::min(lo, s->FSerial);
            hi = std::max(hi, s->FSerial);
            linked = linked && s->FNext && s->FPrev;
        }
        // Copies and freshly built lists come in serial order already. Otherwise, when the
        // numbers lie close together (one counter gives them all), entries are placed by number:
        // no two segments share one, so this is the sorted order with repeats dropped.
        if (Linked)
            *Linked = linked;
        // Orders by serial alone; the segments themselves are not read again.
        const auto less = [](const TEntry& a, const TEntry& b) { return a.Key < b.Key; };
        if (!std::is_sorted(FItems.begin(), FItems.end(), less)) {
            // The table may have up to about eight slots per entry plus 64. With 100 entries and
            // serials from 5000 to 5400 the span is 400, within 864, so 401 slots are used; a
            // wider spread falls back to a plain sort to keep memory in proportion.
            if (hi - lo <= 8 * uint64_t(FItems.size()) + 64) {
                std::vector<int32_t> at(size_t(hi - lo) + 1, -1);
                // A segment listed twice writes the same slot twice and so comes out once.
                for (size_t i = 0; i < FItems.size(); ++i)
                    at[size_t(FItems[i].Key - lo)] = int32_t(i);
                std::vector<TEntry> sorted;
                sorted.reserve(FItems.size());
                for (int32_t i : at)
                    if (i >= 0)
                        sorted.push_back(FItems[size_t(i)]);
                FItems.swap(sorted);
            } else {
                std::sort(FItems.begin(), FItems.end(), less);
            }
        }
        // Equal pointers are neighbours by now, which is all std::unique can see. A repeat left in
        // would keep FLive above zero after its segment was taken, and the loops that run until
        // empty() would not end.
        FItems.erase(
            std::unique(FItems.begin(), FItems.end(), [](const TEntry& a, const TEntry& b) { return a.Seg == b.Seg; }),
            FItems.end());
        FGone.assign(FItems.size(), false);
        FLive = FItems.size();
        // Segment serial numbers come from one counter, so those of a list lie close together:
        // a table from number to entry replaces the bisection then.
        if (!FItems.empty() && FItems.back().Key - FItems.front().Key <= 8 * uint64_t(FItems.size()) + 64) {
            // With FKey0 at 5000, serial 5007 is found in slot 7. When the span is too wide FSlot
            // stays empty, and that is what tells Find to bisect.
            FKey0 = FItems.front().Key;
            FSlot.assign(size_t(FItems.back().Key - FKey0) + 1, -1);
            for (size_t i = 0; i < FItems.size(); ++i)
                FSlot[size_t(FItems[i].Key - FKey0)] = int32_t(i);
        }
    }
    bool empty() const { return FLive == 0; }
    // Gives the held segment with the lowest serial without taking it out. Call it only while
    // empty() is false, since otherwise the cursor runs past the last entry. Entries never come
    // back, so the cursor only moves forward and all calls together scan the list once.
    TQSegment* first()
    {
        while (FFirst < FItems.size() && FGone[FFirst])
            ++FFirst;
        return FItems[FFirst].Seg;
    }
    // Takes s out; false when it was not held.
    bool take(TQSegment* s)
    {
        const size_t i = Find(s);
        if (i == SIZE_MAX || FGone[i])
            return false;
        // Marking in place keeps every index in FSlot and the sort order valid. The test above
        // makes a second take of the same segment harmless to FLive.
        FGone[i] = true;
        --FLive;
        return true;
    }
    bool count(TQSegment* s) const
    {
        const size_t i = Find(s);
        return i != SIZE_MAX && !FGone[i];
    }

private:
    struct TEntry {
        uint64_t Key;
        TQSegment* Seg;
    };
    // Gives the position of s, or SIZE_MAX for null and for segments not in the set. Entries
    // already taken are still found, so take and count look at FGone themselves.
    size_t Find(const TQSegment* s) const
    {
        if (!s)
            return SIZE_MAX;
        if (!FSlot.empty()) {
            const uint64_t k = s->FSerial;
            // The k < FKey0 test has to come first, because the unsigned difference would wrap
            // round for smaller serials.
            const int32_t i = k < FKey0 || k - FKey0 >= FSlot.size() ? -1 : FSlot[size_t(k - FKey0)];
            return i >= 0 && FItems[size_t(i)].Seg == s ? size_t(i) : SIZE_MAX;
        }
        auto it = std::lower_bound(FItems.begin(), FItems.end(), s->FSerial,
                                   [](const TEntry& e, uint64_t k) { return e.Key < k; });
        return it != FItems.end() && it->Seg == s ? size_t(it - FItems.begin()) : SIZE_MAX;
    }
    // Sorted by Key and free of repeats once the constructor is done; FGone runs parallel to it.
    std::vector<TEntry> FItems;
    std::vector<bool> FGone;
    std::vector<int32_t> FSlot; // entry of serial FKey0 + k, or -1
    uint64_t FKey0 = 0;
    // FFirst is the cursor of first(); FLive counts the entries not yet taken.
    size_t FFirst = 0, FLive = 0;
};
} // namespace

TCurveList::~TCurveList()
{
    // The list owns its segments while contours hold plain pointers to them, so the contours go
    // first.
    FContourlist.clear();
    FreeSegs(Flist);
}

// --- Building ----------------------------------------------------------------------------------

TQSegment* TCurveList::AddLine(const TPointF& pt1, const TPointF& pt2, float)
{
    // The float argument is not used: lines get a fixed tolerance of 1/16777216.
    TSegPtr s = TQSegment::CreateLine(pt1, pt2, 1.0f / 16777216.0f);
    // A degenerate line is not added; the caller gets null and the list stays as it was.
    if (s->FIsDegen)
        return nullptr;
    TQSegment* r = s.get();
    AddSegment(s.release());
    return r;
}

TQSegment* TCurveList::AddQSpline(const TPointF& Pta, const TPointF& ptB, const TPointF& ptC, float Tol)
{
    // Works like AddLine, but the caller's tolerance is passed on.
    TSegPtr s = TQSegment::CreateQSpline(Pta, ptB, ptC, Tol);
    if (s->FIsDegen)
        return nullptr;
    TQSegment* r = s.get();
    AddSegment(s.release());
    return r;
}

// Takes ownership of seg, hangs it on the end of the chain being built and returns its position in
// Flist. The chain stays open until CloseCurrentContour joins its ends.
int32_t TCurveList::AddSegment(TQSegment* seg)
{
    if (FLastSeg) {
        FLastSeg->FNext = seg;
        seg->FPrev = FLastSeg;
    } else {
        FFirstSeg = seg;
    }
    FLastSeg = seg;
    Flist.push_back(seg);
    return int32_t(Flist.size()) - 1;
}

// Joins the last segment to the first; a lone segment becomes its own neighbour. Clearing both
// ends makes the next AddSegment start a new chain instead of extending this ring. With nothing
// added since the last call, no link changes.
void TCurveList::CloseCurrentContour()
{
    if (FFirstSeg && FLastSeg) {
        FLastSeg->FNext = FFirstSeg;
        FFirstSeg->FPrev = FLastSeg;
    }
    FFirstSeg = FLastSeg = nullptr;
}

// Appends copies of the contour's segments to the chain being built, in link order from item 0.
// The ring is not closed here; that takes a call to CloseCurrentContour. A null contour or one
// with fewer than two segments adds nothing.
void TCurveList::AddContourCopy(TCurveContour* acontour)
{
    if (!acontour || acontour->GetCount() < 2)
        return;
    auto c = std::make_unique<TCurveContour>();
    c->FIndexNo = int32_t(FContourlist.size());
    TCurveContour* cp = c.get();
    FContourlist.push_back(std::move(c));
    TQSegment* first = acontour->GetItem(0);
    TQSegment* s = first;
    int32_t steps = 0; // a ring has as many segments as its contour lists
    do {
        TQSegment* n = s->Copy(1.0f).release();
        // AddSegment returns the slot in Flist, so the copy's index matches its place at once.
        n->FIndexNo = AddSegment(n);
        cp->AddSeg(n);
        s = s->FNext;
    } while (s && s != first && ++steps < acontour->GetCount());
}

// Makes FIndexNo equal to the position in Flist. Deletions shift positions, so code that maps by
// index, as ExactCopy does, has to call this first.
void TCurveList::ReIndex()
{
    for (size_t i = 0; i < Flist.size(); ++i)
        Flist[i]->FIndexNo = int32_t(i);
}

// --- Copies ------------------------------------------------------------------------------------

std::unique_ptr<TCurveList> TCurveList::CopyCurvelist() const
{
    // An empty list yields null rather than an empty copy, so callers must test the result.
    if (FContourlist.empty() && Flist.empty())
        return nullptr;
    auto L = std::make_unique<TCurveList>();
    L->Flist.reserve(Flist.size());
    // Segments are built anew from their points, so links and contour numbers do not carry over.
    // Degenerate ones are left out, and AddLine or AddQSpline can still return null for one that
    // turns degenerate when rebuilt.
    auto addCopy = [&](const TQSegment* s) -> TQSegment* {
        if (s->FIsDegen)
            return nullptr;
        return s->FIsLine ? L->AddLine(s->FStartPt, s->FEndPt, 0)
                          : L->AddQSpline(s->FStartPt, s->FCurvePt, s->FEndPt, 1.0f / 16777216.0f);
    };
    if (!FContourlist.empty()) {
        for (const auto& c : FContourlist) {
            // A contour of one segment or none is not copied.
            if (c->GetCount() <= 1)
                continue;
            TQSegment* first = c->GetItem(0);
            TQSegment* s = first;
            int32_t steps = 0;
            do {
                addCopy(s);
                s = s->FNext;
            } while (s && s != first && ++steps < c->GetCount());
            // Closing after each contour keeps the rings apart. The new list gets links but no
            // contour objects; RebuildContourlist can make those.
            L->CloseCurrentContour();
        }
    } else {
        // Without contours the walk follows the links from the front segment, and the step count
        // bounds it should the links never lead back there.
        TQSegment* first = Flist.front();
        TQSegment* s = first;
        size_t steps = 0;
        do {
            if (TQSegment* n = addCopy(s)) {
                n->FFlag = s->FFlag;
                n->FJ0 = s->FJ0;
                n->FJ1 = s->FJ1;
            }
            s = s->FNext;
        } while (s && s != first && ++steps < Flist.size());
        L->FFullBounds = FFullBounds;
        L->CloseCurrentContour();
    }
    return L;
}

std::unique_ptr<TCurveList> TCurveList::ExactCopy()
{
    // mapSeg translates pointers through FIndexNo, so the numbers must match the positions before
    // anything is copied.
    ReIndex();
    auto L = std::make_unique<TCurveList>();
    L->FFullBounds = FFullBounds;
    L->Flist.reserve(Flist.size());
    // All copies are made before any link is set, because a link may point forward to a segment
    // later in the list.
    for (TQSegment* s : Flist)
        L->Flist.push_back(s->ExactCopy().release());
    // Turns a segment of this list into its copy at the same position. Comparing the pointer in
    // that slot rejects a segment from outside the list whose number merely happens to be in
    // range.
    auto mapSeg = [&](const TQSegment* s) -> TQSegment* {
        if (!s || s->FIndexNo < 0 || size_t(s->FIndexNo) >= Flist.size() || Flist[size_t(s->FIndexNo)] != s)
            return nullptr;
        return L->Flist[size_t(s->FIndexNo)];
    };
    for (size_t i = 0; i < Flist.size(); ++i) {
        // If segment 2 is followed by segment 5, copy 2 gets copy 5 as next and copy 5 gets copy 2
        // as previous. Both directions come from FNext alone.
        TQSegment* n = mapSeg(Flist[i]->FNext);
        L->Flist[i]->FNext = n;
        if (n)
            n->FPrev = L->Flist[i];
    }
    L->FFirstSeg = mapSeg(FFirstSeg);
    L->FLastSeg = mapSeg(FLastSeg);
    for (const auto& c : FContourlist) {
        auto nc = std::make_unique<TCurveContour>();
        nc->FIndexNo = c->FIndexNo;
        nc->FBounds = c->FBounds;
        nc->FTotalArea = c->FTotalArea;
        nc->FWindingDelta = c->FWindingDelta;
        nc->FInvalidContour = c->FInvalidContour;
        for (TQSegment* s : c->FList)
            if (TQSegment* m = mapSeg(s))
                nc->FList.push_back(m);
        nc->FValid = false;
        L->FContourlist.push_back(std::move(nc));
    }
    return L;
}

// --- Contour lists -------------------------------------------------------------------------------

void TCurveList::RebuildContourlist()
{
    // When the link check below throws, the contour list is already empty while the segments are
    // unchanged.
    FContourlist.clear();
    // The links are checked in the set's own walk over the list, before any segment changes. No
    // contour number is cleared first: the walks below take every segment once and number it.
    bool linked = true;
    TSerialOnceSet set(Flist, &linked);
    if (!linked)
        throw Exception("InvalidSeglist");
    // each ring is gathered in one scratch list and its contour's list sized once from it
    TSegVec ring;
    // Each pass takes one ring, starting at the lowest serial left, so contours are numbered by
    // their lowest serial. Rings with serials 1 to 3 and 4 to 5 become contours 0 and 1.
    while (!set.empty()) {
        TQSegment* s = set.first();
        auto c = std::make_unique<TCurveContour>();
        c->FIndexNo = int32_t(FContourlist.size());
        TQSegment* w = s;
        ring.clear();
        do {
            w->FContourIndex = c->FIndexNo;
            ring.push_back(w);
            set.take(w);
            // The set.count test also ends the walk when a link leads to a segment already taken
            // or outside the list; without it such a chain could circle without meeting s again.
            w = w->FNext;
        } while (w && w != s && set.count(w));
        c->SetSegList(ring);
        FContourlist.push_back(std::move(c));
    }
    // The walk above changes no link, so the check at the top still holds.
}

void TCurveList::RebuildSingleContour()
{
    // Every segment goes into one contour in list order, whatever rings the links form.
    FContourlist.clear();
    auto c = std::make_unique<TCurveContour>();
    c->FIndexNo = 0;
    for (TQSegment* s : Flist)
        c->AddSeg(s);
    FContourlist.push_back(std::move(c));
}

void TCurveList::RebuildOpenContourList()
{
    FContourlist.clear();
    TCurveContour* cur = nullptr;
    TQSegment* prev = nullptr;
    for (size_t i = 0; i < Flist.size(); ++i) {
        TQSegment* s = Flist[i];
        s->FIndexNo = int32_t(i);
        // A segment continues the current chain when it starts within the snap distance of the
        // previous one's end; both sides of the comparison are squared. Otherwise it opens a new
        // contour. Links are rewritten either way, so each chain begins with no previous and ends
        // with no next segment, and ValidateSegList fails afterwards.
        if (prev && cur && PtDistSqr(s->FStartPt, prev->FEndPt) <= SnapDist2) {
            prev->FNext = s;
            s->FPrev = prev;
            s->FNext = nullptr;
        } else {
            s->FPrev = s->FNext = nullptr;
            auto c = std::make_unique<TCurveContour>();
            c->FIndexNo = int32_t(FContourlist.size());
            cur = c.get();
            FContourlist.push_back(std::move(c));
        }
        cur->AddSeg(s);
        prev = s;
    }
}

void TCurveList::BuildContourskiplists()
{
    for (auto& c : FContourlist)
        c->MarkSegcontourIndex();
}

void TCurveList::UpdateContoursWithNewSegs()
{
    // The contour objects stay and only their segment lists are refilled, so the contour numbers
    // held by the segments remain usable as indexes.
    for (auto& c : FContourlist)
        c->ClearSegList();
    TSerialOnceSet set(Flist);
    while (!set.empty()) {
        TQSegment* s = set.first();
        const int32_t ci = s->FContourIndex;
        // The first segment's number decides for its whole ring. When it is out of range the ring
        // joins no contour, but it is still taken from the set so that the outer loop can end.
        TCurveContour* c = (ci >= 0 && ci < int32_t(FContourlist.size())) ? FContourlist[size_t(ci)].get() : nullptr;
        TQSegment* w = s;
        do {
            set.take(w);
            if (c)
                c->AddSeg(w);
            w = w->FNext;
        } while (w && w != s && set.count(w));
    }
}

// --- Grid mapping --------------------------------------------------------------------------------

double TCurveList::Flatten(const TBounds2D& aBounds)
{
    // The longer side sets the scale for both axes. Bounds 4 wide and 2 high return 16777216 / 4 =
    // 4194304.
    const double s = std::max(double(aBounds.Max.X) - aBounds.Min.X, double(aBounds.Max.Y) - aBounds.Min.Y);
    // Bounds without extent return 0 and leave the segments as they were, which also avoids the
    // division by zero below.
    if (s == 0)
        return 0;
    for (TQSegment* seg : Flist)
        seg->Flatten(aBounds);
    return 16777216.0 / s;
}

void TCurveList::UnFlatten(const TBounds2D& aBounds)
{
    // Needs the same bounds that were given to Flatten.
    for (TQSegment* seg : Flist)
        seg->UnFlatten(aBounds);
}

TBounds2D TCurveList::CalcBounds() const
{
    // With FFullBounds set the answer is the whole grid, and the segments are not looked at.
    if (FFullBounds)
        return MakeBoundsXY(0, 0, 16777216, 16777216);
    if (Flist.empty())
        return MakeBoundsXY(0, 0, 0, 0);
    TBounds2D b = EmptyBounds2D;
    for (TQSegment* s : Flist)
        b = BoundsUnion(b, s->FBounds);
    return b;
}

// --- Checks ----------------------------------------------------------------------------------------

bool TCurveList::ValidateSegList() const
{
    // Tests only that both links are present, not that neighbours agree; ValidateSegLinkOrder
    // compares them. An empty list passes.
    for (TQSegment* s : Flist)
        if (!s->FNext || !s->FPrev)
            return false;
    return true;
}

bool TCurveList::ValidateNoDegens() const
{
    for (TQSegment* s : Flist)
        if (s->FIsDegen)
            return false;
    return true;
}

bool TCurveList::ValidateSegsZeroWC() const
{
    for (TQSegment* s : Flist)
        if (s->FWindingCount != 0)
            return false;
    return true;
}

bool TCurveList::ValidateSegLinkOrder() const
{
    const size_t n = Flist.size();
    for (size_t i = 0; i < n; ++i) {
        TQSegment* a = Flist[i];
        // The modulo makes the last segment's successor the first: with three segments, index 2 is
        // followed by 0. The whole list must therefore be one ring in list order, and a list of
        // two separate rings fails. An empty list never gets here, so n is not zero.
        TQSegment* b = Flist[(i + 1) % n];
        if (a->FNext != b || b->FPrev != a)
            return false;
    }
    return true;
}

// Repairs as well as checks: each end point is moved onto the start of the next segment. It
// returns true or throws, never false.
bool TCurveList::ValidateSegGeo()
{
    for (TQSegment* s : Flist) {
        if (!s->FNext)
            continue;
        const TPointF n = s->FNext->FStartPt;
        // The comparison is exact, so even the smallest gap is closed.
        if (s->FEndPt.X != n.X || s->FEndPt.Y != n.Y) {
            // Moved through the point setter so that coefficients and bounds follow.
            s->UpdateControlPts(s->FStartPt, s->FCurvePt, n);
        }
        if (s->FEndPt.X != n.X || s->FEndPt.Y != n.Y)
            throw Exception("ValidateSegGeo");
    }
    return true;
}

void TCurveList::DumpStatus(QStringList& sl) const
{
    for (TQSegment* s : Flist)
        sl << s->GetStatus();
}

// --- Deletions -----------------------------------------------------------------------------------

void TCurveList::DeleteDegenSegs()
{
    for (size_t i = Flist.size(); i-- > 0;) {
        TQSegment* s = Flist[i];
        if (s->FIsDegen) {
            // Unlinking needs the segment alive, so it comes before the delete. Contour lists are
            // not updated here and must be rebuilt before they are used again.
            s->UnLink();
            delete s;
            Flist[i] = nullptr;
        }
    }
    // Emptied slots are removed in one pass, which keeps the order of the rest and avoids shifting
    // the list for each deletion.
    Flist.erase(std::remove(Flist.begin(), Flist.end(), nullptr), Flist.end());
}

void TCurveList::DeleteMatchingSegs(int32_t aContourIndex)
{
    // Freed from the back as before; the list closes its gaps once at the end.
    for (size_t i = Flist.size(); i-- > 0;) {
        TQSegment* s = Flist[i];
        if (s->FContourIndex == aContourIndex) {
            s->UnLink();
            delete s;
            Flist[i] = nullptr;
        }
    }
    Flist.erase(std::remove(Flist.begin(), Flist.end(), nullptr), Flist.end());
}

void TCurveList::DeleteExtraWindingContours(int32_t aWindingCount, float MinArea)
{
    for (size_t i = FContourlist.size(); i-- > 0;) {
        TCurveContour* c = FContourlist[i].get();
        // A contour stays only if its winding count matches, it is not marked invalid, its area
        // without sign reaches MinArea and it has at least two segments. With MinArea 10, an area
        // of -12 passes and 9 does not.
        const bool drop = c->GetFinalWindingCount() != aWindingCount || c->FInvalidContour ||
                          std::fabs(c->GetTotalArea()) < MinArea || c->GetCount() < 2;
        if (drop) {
            // The segments are flagged before the contour goes, since it is the way to reach them.
            // Survivors get 0 so that a -1 left from earlier use cannot delete them below.
            c->FlagSegs(-1);
            FContourlist[i].reset();
        } else {
            c->FlagSegs(0);
        }
    }
    FContourlist.erase(std::remove(FContourlist.begin(), FContourlist.end(), nullptr), FContourlist.end());
    for (size_t i = Flist.size(); i-- > 0;) {
        TQSegment* s = Flist[i];
        if (s->FFlag == -1) {
            delete s;
            Flist[i] = nullptr;
        }
    }
    Flist.erase(std::remove(Flist.begin(), Flist.end(), nullptr), Flist.end());
    for (size_t i = 0; i < FContourlist.size(); ++i)
        FContourlist[i]->FIndexNo = int32_t(i);
    // The old ends may point at segments just freed. They are set to the last contour left, where
    // the previous link of item 0 is the ring's last segment, or stay null when no contour
    // remains.
    FFirstSeg = FLastSeg = nullptr;
    if (!FContourlist.empty() && FContourlist.back()->GetCount() > 0) {
        FFirstSeg = FContourlist.back()->GetItem(0);
        FLastSeg = FFirstSeg->FPrev;
    }
}

} // namespace curveclass
