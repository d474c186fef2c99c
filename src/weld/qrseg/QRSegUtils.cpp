// Segment contours and the segment list: building, copies, the grid, contour lists and removal.
#include "weld/qrseg/QRSegUtils.h"
#include "weld/common/QuarterTurns.h"
#include "foundation/hub/LookupList.h"
#include "platform/Exceptions.h"
#include <algorithm>
#include <cmath>

namespace qrseg {

namespace {
const char* const QRSegUtilsUnit = "QRSegUtils";
} // namespace

// --- TSegContour ----------------------------------------------------------------------------

void TSegContour::AddSeg(TQRSegment* aSeg)
{
    // The segment is stamped with the contour's number, so FIndexNo must be set before segments
    // are added.
    aSeg->FContourIndex = FIndexNo;
    FList.push_back(aSeg);
    FValid = false;
}

// Forgets the segments without deleting them; the segment list owns them.
void TSegContour::ClearSegList()
{
    FList.clear();
    FSkipList.clear();
    FSortedSkipEntrylist.clear();
    FNonOverlappingSeg = nullptr;
    FValid = false;
}

void TSegContour::FlagSegs(int32_t FlagValue)
{
    for (TQRSegment* s : FList)
        s->FFlag = FlagValue;
}

TQRSegment* TSegContour::GetItem(int32_t index) const
{
    CV_ASSERT(index >= 0 && index < GetCount(), QRSegUtilsUnit);
    return FList[size_t(index)];
}

// Box, area and winding tree depend on the same segments and go stale together, so one flag covers
// all three and the tree is dropped here.
TBounds2D TSegContour::GetBounds()
{
    if (!FValid) {
        FWindTree.Clear();
        TBounds2D b = EmptyBounds2D;
        float a = 0;
        for (TQRSegment* s : FList) {
            b = BoundsUnion(b, s->FBounds);
            a += s->SignedArea();
        }
        FBounds = b;
        FTotalArea = a;
        FValid = true;
    }
    return FBounds;
}

// Takes the caller's figures as they are. They hold until FValid is cleared, for instance by
// AddSeg.
void TSegContour::SetBoundsAndArea(const TBounds2D& Bounds, float Area)
{
    FWindTree.Clear();
    FBounds = Bounds;
    FTotalArea = Area;
    FValid = true;
}

float TSegContour::GetTotalArea()
{
    // Called for its side effect of bringing FTotalArea up to date.
    GetBounds();
    return FTotalArea;
}

// The first segment speaks for the contour, which is right once the whole ring shares one count.
int32_t TSegContour::GetFinalWindingCount() const { return FList.empty() ? 0 : FList[0]->FWindingCount; }

// Stamps the segments and lists those that start at a junction twice: in contour order in
// FSkipList, and by junction number in the sorted list, where an entry also keeps its FSkipList
// position.
void TSegContour::MarkSegcontourIndex()
{
    FSkipList.clear();
    FSortedSkipEntrylist.clear();
    for (TQRSegment* s : FList) {
        s->FContourIndex = FIndexNo;
        if (s->FJ0 >= 0) {
            FSortedSkipEntrylist.push_back({s->FJ0, int32_t(FSkipList.size()), s});
            FSkipList.push_back(s);
        }
    }
    SortSkipEntries();
}

void TSegContour::SortSkipEntries()
{
    std::stable_sort(FSortedSkipEntrylist.begin(), FSortedSkipEntrylist.end(),
                     [](const TSortedSkipEntry& a, const TSortedSkipEntry& b) { return a.Jout < b.Jout; });
}

// Returns a view into the sorted list, which is void once that list is rebuilt. With Jout values
// 1, 3, 3, 7, asking for 3 gives the middle two entries and asking for 4 gives an empty range.
std::span<const TSortedSkipEntry> TSegContour::GetFilteredSkipEntrys(int32_t Jno) const
{
    // The list is sorted by Jout (stably, so equal entries keep the contour's order).
    auto lo = std::lower_bound(FSortedSkipEntrylist.begin(), FSortedSkipEntrylist.end(), Jno,
                               [](const TSortedSkipEntry& e, int32_t j) { return e.Jout < j; });
    auto hi = lo;
    while (hi != FSortedSkipEntrylist.end() && hi->Jout == Jno)
        ++hi;
    return {lo, hi};
}

// Carries a running sum of the winding changes along the skip list and returns the first segment
// without overlap, or null if there is none.
TQRSegment* TSegContour::UpdateWindingCount()
{
    if (FSkipList.empty())
        return nullptr;
    int32_t sum = 0;
    TQRSegment* first = nullptr;
    for (TQRSegment* s : FSkipList) {
        sum += s->FWindingDelta;
        // The sum is added to the count already there, so a second run without a reset would count
        // twice. Deltas of 1, -1 and 2 add 1, 0 and 2 in turn.
        s->FWindingCount += sum;
        s->FFlag = sum;
        if (!first && s->FOverlapCount == 0)
            first = s;
    }
    return first;
}

TPointF TSegContour::GetNonOverlappingSegPt()
{
    if (FList.empty())
        return {0, 0};
    // The remembered segment may have gained an overlap since the last call, so it is checked
    // again before use.
    if (FNonOverlappingSeg && FNonOverlappingSeg->FOverlapCount > 0)
        FNonOverlappingSeg = nullptr;
    if (!FNonOverlappingSeg)
        for (TQRSegment* s : FList)
            if (s->FOverlapCount == 0) {
                FNonOverlappingSeg = s;
                break;
            }
    if (FNonOverlappingSeg)
        return FNonOverlappingSeg->Eval(0.5f);
    // Every segment overlaps something, so the point is taken at an offset of -10 from the middle
    // of the first one.
    return FList[0]->EvalOffset(0.5f, -10);
}

// Clearing the tree in both cases means that it is built afresh at the next count that wants it.
void TSegContour::SetWindingIndex(bool On)
{
    FUseWindTree = On;
    FWindTree.Clear();
}

int32_t TSegContour::GetWindingCount(const TPointF& Pt)
{
    // GetBounds runs before the tree is used. After a change to the segments it clears the tree,
    // so the count below does not work with an outdated one.
    if (FList.size() < 2 || !PtInBoundsTol(Pt, GetBounds(), 2))
        return 0;
    if (FUseWindTree && FList.size() >= FWindTree.MinSegs) {
        if (!FWindTree.Built())
            FWindTree.Build(FList);
        return FWindTree.Count(
            FList, Pt, [](const TPointF& u, const TPointF& v, const TPointF& p) { return QuarterTurns(u, v, p); },
            [&Pt](TQRSegment* s) { return s->PtInSegment(Pt); });
    }
    int32_t r = 0;
    // Starting from the last end point closes the ring, so the list must be in ring order.
    TPointF u = FList.back()->FEndPt;
    for (TQRSegment* s : FList) {
        // A curve counts as its chord unless PtInSegment reports the point; then the path goes by
        // way of the control point.
        if (!s->FIsLine && s->PtInSegment(Pt)) {
            r += QuarterTurns(u, s->FCurvePt, Pt);
            u = s->FCurvePt;
        }
        r += QuarterTurns(u, s->FEndPt, Pt);
        u = s->FEndPt;
    }
    return r;
}

// --- TWCLookup ------------------------------------------------------------------------------

TWCLookup::TWCLookup() = default;

// The view holds its sets as raw pointers, released to it in List(), so they must be destroyed
// through Clear.
TWCLookup::~TWCLookup()
{
    if (FView)
        FView->Clear(TLookupList::DestroyObjectItem<TIdentitySet>());
}

// Builds the key-to-set view at the first request from the segments not yet taken. It is a
// snapshot: Take does not remove anything from it later.
TLookupList& TWCLookup::List() const
{
    if (!FView) {
        FView = std::make_unique<TLookupList>();
        for (size_t b = 0; b < FKeys.size(); ++b) {
            auto set = std::make_unique<TIdentitySet>();
            for (int32_t k = FStart[b]; k < FStart[b + 1]; ++k)
                if (!IsGone(size_t(k)))
                    set->Add(SegAt(size_t(k)));
            set->SortObjects();
            FView->Add(FKeys[b], set.release());
        }
    }
    return *FView;
}

TIdentitySet* TWCLookup::Bucket(int32_t key) const { return static_cast<TIdentitySet*>(List().Find(key)); }

void TWCLookup::Build(const TSegPtrs& Segs, const std::vector<int32_t>& Keys, const std::vector<uint8_t>& Held)
{
    // The serial numbers read once: the list is in sweep order, not memory order, so every read
    // of a segment is a cache miss.
    std::vector<uint64_t> serials(Segs.size(), 0);
    for (size_t i = 0; i < Segs.size(); ++i)
        if (Held[i])
            serials[i] = Segs[i]->SerialId();
    Build(Segs, Keys, Held, serials);
}

// Lays the held segments out in one array, grouped by ascending key and ordered by serial number
// within a group. FStart[b] to FStart[b + 1] is the slot range of FKeys[b]. With keys 2, 0, 2 and
// rising serials, FKeys is 0, 2 and FStart is 0, 1, 3; segment 1 gets slot 0, segment 0 slot 1 and
// segment 2 slot 2.
void TWCLookup::Build(const TSegPtrs& Segs, const std::vector<int32_t>& Keys, const std::vector<uint8_t>& Held,
                      const std::vector<uint64_t>& Serials)
{
    const size_t n = Segs.size();
    std::vector<int32_t> held;
    held.reserve(n);
    for (size_t i = 0; i < n; ++i)
        if (Held[i])
            held.push_back(int32_t(i));
    auto serial = [&Serials](int32_t i) { return Serials[size_t(i)]; };
    // Identity order: serial numbers of one run lie close together, so mostly a counting sort.
    std::vector<int32_t> order(held.size());
    if (!held.empty()) {
        uint64_t lo = serial(held[0]), hi = lo;
        for (int32_t i : held) {
            lo = std::min(lo, serial(i));
            hi = std::max(hi, serial(i));
        }
        // The counting table has one cell per serial in the range, so it is used while the range
        // stays in proportion to the number of segments: 10 segments allow a spread of up to 144.
        // Wider ranges are sorted by comparison, with the same result.
        if (hi - lo <= 8 * uint64_t(held.size()) + 64) {
            std::vector<int32_t> at(size_t(hi - lo) + 2, 0);
            for (int32_t i : held)
                ++at[size_t(serial(i) - lo) + 1];
            // Turns counts into start positions. Serials 5, 7, 5 give the cells 0, 2, 2, 3, so the
            // two fives go to places 0 and 1 and the seven to place 2.
            for (size_t k = 1; k < at.size(); ++k)
                at[k] += at[k - 1];
            for (int32_t i : held)
                order[size_t(at[size_t(serial(i) - lo)]++)] = i;
        } else {
            order = held;
            std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return serial(a) < serial(b); });
        }
    }
    FKeys.clear();
    for (int32_t i : held)
        FKeys.push_back(Keys[size_t(i)]);
    std::sort(FKeys.begin(), FKeys.end());
    FKeys.erase(std::unique(FKeys.begin(), FKeys.end()), FKeys.end());
    // The lookup finds an exact match, since it is asked just for keys of held segments and FKeys
    // was made from those.
    auto bucketOf = [this](int32_t key) {
        return size_t(std::lower_bound(FKeys.begin(), FKeys.end(), key) - FKeys.begin());
    };
    std::vector<int32_t> bucket(n, -1);
    FStart.assign(FKeys.size() + 1, 0);
    for (int32_t i : held) {
        bucket[size_t(i)] = int32_t(bucketOf(Keys[size_t(i)]));
        // Counting one cell ahead lets the running sum below leave the start of bucket b in
        // FStart[b].
        ++FStart[size_t(bucket[size_t(i)]) + 1];
    }
    for (size_t b = 1; b < FStart.size(); ++b)
        FStart[b] += FStart[b - 1];
    FSegs.assign(held.size(), 0);
    FSlotOfIndex.assign(n, -1);
    {
        // One fill position per bucket, advanced in serial order. The binary search in SlotOf
        // depends on the order within a bucket that this produces.
        std::vector<int32_t> fill(FStart.begin(), FStart.end() - 1);
        for (int32_t i : order) {
            const int32_t slot = fill[size_t(bucket[size_t(i)])]++;
            // The pointer is kept as an integer because its lowest bit serves as the taken mark.
            // Alignment leaves that bit 0 in the address itself.
            FSegs[size_t(slot)] = reinterpret_cast<uintptr_t>(Segs[size_t(i)]);
            FSlotOfIndex[size_t(i)] = slot;
        }
    }
    FCursor.assign(FStart.begin(), FStart.end() - 1);
    FBucket = 0;
    FLive = int32_t(held.size());
}

// Returns the first remaining segment of the lowest key without removing it. Until Take is called
// for it, the same segment comes back.
TQRSegment* TWCLookup::First()
{
    for (; FBucket < FKeys.size(); ++FBucket) {
        // The cursor passes over taken slots for good. That works because a taken slot does not
        // become live again before the next Build.
        int32_t& c = FCursor[FBucket];
        while (c < FStart[FBucket + 1] && IsGone(size_t(c)))
            ++c;
        if (c < FStart[FBucket + 1])
            return SegAt(size_t(c));
    }
    return nullptr;
}

// Finds the slot of a segment, or -1. It tries the segment's index as a slot and as a list index,
// then searches by winding count and serial number.
int32_t TWCLookup::SlotOf(TQRSegment* s) const
{
    const int32_t i = s->FIndexNo;
    // Its slot (IndexBySlot), else its list index (ReIndex); the slot's segment confirms either.
    if (i >= 0 && size_t(i) < FSegs.size() && SegAt(size_t(i)) == s)
        return i;
    if (i >= 0 && size_t(i) < FSlotOfIndex.size()) {
        const int32_t slot = FSlotOfIndex[size_t(i)];
        if (slot >= 0 && SegAt(size_t(slot)) == s)
            return slot;
    }
    // Not at its list index (held under another index, or not held): its bucket by count, then
    // its place by identity.
    const auto k = std::lower_bound(FKeys.begin(), FKeys.end(), s->FWindingCount);
    // The count must still be the one that served as key in Build. A segment whose count has
    // changed since is not found by this route.
    if (k == FKeys.end() || *k != s->FWindingCount)
        return -1;
    const size_t b = size_t(k - FKeys.begin());
    size_t lo = size_t(FStart[b]), hi = size_t(FStart[b + 1]);
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (IdentityLess(SegAt(mid), s))
            lo = mid + 1;
        else
            hi = mid;
    }
    // Neighbours may share a serial number, so the pointer decides. Taken slots are passed over
    // here, while the shortcuts above may return one, which is why Take tests for it.
    for (size_t k = lo; k < size_t(FStart[b + 1]) && SegAt(k)->SerialId() == s->SerialId(); ++k)
        if (SegAt(k) == s && !IsGone(k))
            return int32_t(k);
    return -1;
}

// Replaces each FIndexNo by the slot, so that SlotOf succeeds at its first test. Segments that are
// not held get -1, and the list must be the one given to Build, in the same order.
bool TWCLookup::IndexBySlot(const TSegPtrs& Segs) const
{
    if (Segs.size() != FSlotOfIndex.size())
        return false;
    for (size_t i = 0; i < Segs.size(); ++i)
        Segs[i]->FIndexNo = FSlotOfIndex[i];
    return true;
}

// Removes a segment from the lookup once; a second call, or a call for one that is not held, gives
// false.
bool TWCLookup::Take(TQRSegment* s)
{
    const int32_t slot = SlotOf(s);
    if (slot < 0 || IsGone(size_t(slot)))
        return false;
    // The slot is marked instead of closed up, so the slot numbers of the other segments stay
    // valid.
    FSegs[size_t(slot)] |= 1;
    --FLive;
    return true;
}

// --- TSegList -------------------------------------------------------------------------------

TSegList::TSegList() = default;

TSegList::~TSegList()
{
    FContourlist.clear();
    for (TQRSegment* s : Flist)
        delete s;
}

// A line too short for Tol comes out degenerate; it is freed on return and the caller gets null.
// Otherwise the list owns the segment.
TQRSegment* TSegList::AddLine(const TPointF& pt1, const TPointF& pt2, float Tol)
{
    auto s = TQRSegment::CreateLine(pt1, pt2, Tol);
    if (s->FIsDegen)
        return nullptr;
    TQRSegment* r = s.release();
    AddSegment(r);
    return r;
}

TQRSegment* TSegList::AddQSpline(const TPointF& Pta, const TPointF& ptB, const TPointF& ptC, float w, float Tol)
{
    auto s = TQRSegment::CreateQSpline(Pta, ptB, ptC, Tol, w);
    if (s->FIsDegen)
        return nullptr;
    TQRSegment* r = s.release();
    AddSegment(r);
    return r;
}

int32_t TSegList::AddSegment(TQRSegment* seg)
{
    if (seg->FIsDegen) {
        delete seg; // the list was handed ownership
        Assert(false, QRSegUtilsUnit, __LINE__);
    }
    // Appends to the contour being built. The ring stays open at both ends until
    // CloseCurrentContour joins them.
    if (FLastSeg) {
        FLastSeg->FNext = seg;
        seg->FPrev = FLastSeg;
    } else {
        FFirstSeg = seg;
    }
    Flist.push_back(seg);
    FLastSeg = seg;
    return int32_t(Flist.size()) - 1;
}

// Joins the last segment to the first and forgets both, so that the next AddSegment starts a new
// ring. A lone segment is linked to itself.
void TSegList::CloseCurrentContour()
{
    if (FFirstSeg && FLastSeg) {
        FLastSeg->FNext = FFirstSeg;
        FFirstSeg->FPrev = FLastSeg;
    }
    FFirstSeg = nullptr;
    FLastSeg = nullptr;
}

// Adds a contour with copies of the source's segments, following the links and leaving out
// degenerate copies. The new ring is left open, so the caller has to close it before adding
// another.
void TSegList::AddContourCopyImpl(TSegContour* acontour, bool Clean)
{
    if (!acontour || acontour->GetCount() < 2)
        return;
    auto c = std::make_unique<TSegContour>();
    c->FIndexNo = int32_t(FContourlist.size());
    TSegContour* nc = c.get();
    FContourlist.push_back(std::move(c));
    TQRSegment* first = acontour->GetItem(0);
    TQRSegment* s = first;
    do {
        auto cp = s->Copy(1.0f);
        if (Clean)
            cp->FFlag = 0;
        if (cp->FIsDegen) {
            s = s->FNext;
            // In a do loop this still runs the end test, so a degenerate copy at the end of the
            // ring does not start a second lap.
            continue;
        }
        TQRSegment* raw = cp.release();
        raw->FIndexNo = AddSegment(raw);
        nc->AddSeg(raw);
        s = s->FNext;
    } while (s && s != first);
}

void TSegList::AddContourCopy(TSegContour* acontour) { AddContourCopyImpl(acontour, false); }
void TSegList::AddContourCopyClean(TSegContour* acontour) { AddContourCopyImpl(acontour, true); }

// Copies the geometry into a new list with rings but no contour objects. Contours with fewer than
// two segments and those flagged in Drop, by position, are left out. Null means that there were
// neither contours nor segments.
std::unique_ptr<TSegList> TSegList::CopyCurvelist(const std::vector<char>* Drop)
{
    constexpr float MinTol = 5.9604645e-8f;
    auto addCopy = [](TSegList& L, TQRSegment* s) -> TQRSegment* {
        if (s->FIsDegen)
            return nullptr;
        if (s->FIsLine)
            return L.AddLine(s->FStartPt, s->FEndPt, MinTol);
        return L.AddQSpline(s->FStartPt, s->FCurvePt, s->FEndPt, s->FWeight, MinTol);
    };
    if (!FContourlist.empty()) {
        auto L = std::make_unique<TSegList>();
        L->Flist.reserve(Flist.size());
        // Flags and junction numbers are not carried over on this path, so the copies start uncut.
        for (size_t k = 0; k < FContourlist.size(); ++k) {
            TSegContour* c = FContourlist[k].get();
            if (c->GetCount() <= 1 || (Drop && k < Drop->size() && (*Drop)[k]))
                continue;
            TQRSegment* first = c->GetItem(0);
            TQRSegment* s = first;
            do {
                CV_ASSERT(TQRSegment::ValidLinks(s, s->FNext), QRSegUtilsUnit);
                addCopy(*L, s);
                s = s->FNext;
            } while (s != first);
            L->CloseCurrentContour();
        }
        CV_ASSERT(ValidateSegList(), QRSegUtilsUnit);
        return L;
    }
    if (Flist.empty())
        return nullptr;
    auto L = std::make_unique<TSegList>();
    // Without contours, the ring that starts at the first segment is copied, this time with its
    // flags and junction numbers.
    TQRSegment* first = Flist[0];
    TQRSegment* s = first;
    do {
        if (TQRSegment* c = addCopy(*L, s)) {
            c->FFlag = s->FFlag;
            c->FJ0 = s->FJ0;
            c->FJ1 = s->FJ1;
        }
        s = s->FNext;
    } while (s && s != first);
    L->CloseCurrentContour();
    CV_ASSERT(ValidateSegList(), QRSegUtilsUnit);
    return L;
}

// Copies segments, links and contours one to one, degenerate segments included.
std::unique_ptr<TSegList> TSegList::ExactCopy()
{
    // The index serves as the map from an old segment to its copy, so it must match the list
    // position. This rewrites FIndexNo in the source as well.
    ReIndex();
    auto L = std::make_unique<TSegList>();
    L->Flist.reserve(Flist.size());
    for (TQRSegment* s : Flist)
        L->Flist.push_back(s->ExactCopy().release());
    for (size_t i = 0; i < Flist.size(); ++i) {
        if (TQRSegment* n = Flist[i]->FNext) {
            TQRSegment* cn = L->Flist[size_t(n->FIndexNo)];
            L->Flist[i]->FNext = cn;
            cn->FPrev = L->Flist[i];
        }
    }
    if (FFirstSeg)
        L->FFirstSeg = L->Flist[size_t(FFirstSeg->FIndexNo)];
    if (FLastSeg)
        L->FLastSeg = L->Flist[size_t(FLastSeg->FIndexNo)];
    for (auto& c : FContourlist) {
        auto nc = std::make_unique<TSegContour>();
        nc->FIndexNo = c->FIndexNo;
        nc->FBounds = c->GetBounds();
        nc->FTotalArea = c->GetTotalArea();
        nc->FWindingDelta = c->FWindingDelta;
        nc->FInvalidContour = c->FInvalidContour;
        for (TQRSegment* s : c->FList)
            nc->FList.push_back(L->Flist[size_t(s->FIndexNo)]);
        nc->FValid = false;
        L->FContourlist.push_back(std::move(nc));
    }
    return L;
}

TBounds2D TSegList::CalcBounds() const
{
    if (Flist.empty())
        return EmptyBounds2D;
    TBounds2D b = Flist[0]->FBounds;
    for (size_t i = 1; i < Flist.size(); ++i)
        b = BoundsUnion(b, Flist[i]->FBounds);
    return b;
}

// Applies the box to the segments and returns the scale GridSize / size, where size is the longer
// side. A box without extent gives 0 and leaves the segments untouched.
double TSegList::Flatten(const TBounds2D& aBounds)
{
    const double size = std::max(double(BoundsWidth(aBounds)), double(BoundsHeight(aBounds)));
    if (size == 0)
        return 0;
    for (TQRSegment* s : Flist)
        s->Flatten(aBounds);
    return GridSize / size;
}

// Needs the same box that was given to Flatten, or the segments do not come back to their place.
void TSegList::UnFlatten(const TBounds2D& aBounds)
{
    for (TQRSegment* s : Flist)
        s->UnFlatten(aBounds);
}

void TSegList::ReIndex()
{
    for (size_t i = 0; i < Flist.size(); ++i)
        Flist[i]->FIndexNo = int32_t(i);
}

// Numbers the rings 1, 2, 3 and so on in FFlag. The flags must be 0 beforehand, since a segment
// with another value is taken as already numbered.
void TSegList::FlagContours()
{
    int32_t counter = 0;
    for (TQRSegment* s : Flist) {
        if (s->FFlag != 0)
            continue;
        ++counter;
        TQRSegment* x = s;
        do {
            x->FFlag = counter;
            x = x->FNext;
        } while (x && x != s);
    }
}

void TSegList::ClearContourlist() { FContourlist.clear(); }

// Rebuilds the contours from the links alone: while segments remain, the first one opens a contour
// and its ring is followed back to it.
void TSegList::RebuildContourlist()
{
    ClearContourlist();
    TIdentitySet sorted;
    sorted.Capacity(int32_t(Flist.size()));
    for (TQRSegment* s : Flist) {
        s->FContourIndex = -1;
        sorted.Add(s);
    }
    sorted.SortObjects();
    try {
        while (!sorted.IsEmpty()) {
            auto* first = static_cast<TQRSegment*>(sorted.First());
            auto c = std::make_unique<TSegContour>();
            c->FIndexNo = int32_t(FContourlist.size());
            TSegContour* nc = c.get();
            FContourlist.push_back(std::move(c));
            TQRSegment* s = first;
            do {
                CV_ASSERT_MSG(s != nullptr, QRSegUtilsUnit, QStringLiteral("Invalid linking"));
                nc->AddSeg(s);
                // A segment that is no longer in the set was reached before, so the links run into
                // a loop that misses the start. Without this check the walk would not end.
                if (!sorted.RemoveObj(s))
                    Assert(false, QRSegUtilsUnit, __LINE__, QStringLiteral("Invalid linking"));
                s = s->FNext;
            } while (s != first);
        }
    } catch (...) {
        // Checks the links first, so that a broken ring is reported as such, and otherwise passes
        // the error on.
        CV_ASSERT(ValidateSegList(), QRSegUtilsUnit);
        throw;
    }
    CV_ASSERT(ValidateSegList(), QRSegUtilsUnit);
}

// Puts all segments into one contour in list order, without looking at their links.
void TSegList::RebuildSingleContour()
{
    ClearContourlist();
    auto c = std::make_unique<TSegContour>();
    c->FIndexNo = 0;
    for (TQRSegment* s : Flist)
        c->AddSeg(s);
    FContourlist.push_back(std::move(c));
}

// Refills the existing contours after their segments were split or replaced. The contour objects
// and their other fields stay, so each segment must already carry a valid contour number.
void TSegList::UpdateContoursWithNewSegs()
{
    for (auto& c : FContourlist)
        c->ClearSegList();
    TIdentitySet sorted;
    for (TQRSegment* s : Flist) {
        CV_ASSERT(s->FContourIndex >= 0 && s->FContourIndex < int32_t(FContourlist.size()), QRSegUtilsUnit);
        sorted.Add(s);
    }
    sorted.SortObjects();
    while (!sorted.IsEmpty()) {
        auto* first = static_cast<TQRSegment*>(sorted.First());
        // The first segment met decides for its whole ring, and several rings may go to the same
        // contour.
        TSegContour* c = FContourlist[size_t(first->FContourIndex)].get();
        TQRSegment* s = first;
        do {
            // The removal takes place inside the checked condition, and the outer loop ends
            // because of it. The check cannot be dropped without keeping that call.
            CV_ASSERT_MSG(s != nullptr && sorted.RemoveObj(s), QRSegUtilsUnit, QStringLiteral("Invalid linking"));
            c->FList.push_back(s);
            c->FValid = false;
            s = s->FNext;
        } while (s != first);
    }
    CV_ASSERT(ValidateSegList(), QRSegUtilsUnit);
}

void TSegList::BuildContourskiplists()
{
    for (auto& c : FContourlist)
        c->MarkSegcontourIndex();
    CV_ASSERT(ValidateSegList(), QRSegUtilsUnit);
}

// Deletes the segments of one contour number and takes them out of their rings. Contours still
// list the deleted pointers, so they have to be cleared or rebuilt before use.
void TSegList::DeleteMatchingSegs(int32_t aContourIndex)
{
    for (size_t i = Flist.size(); i-- > 0;) {
        TQRSegment* s = Flist[i];
        if (s->FContourIndex == aContourIndex) {
            s->UnLink();
            delete s;
            // Emptied places are closed in one go at the end, which keeps the positions steady
            // during the loop.
            Flist[i] = nullptr;
        }
    }
    Flist.erase(std::remove(Flist.begin(), Flist.end(), nullptr), Flist.end());
}

// Keeps contours with the wanted winding count, a valid state, enough area and at least two
// segments, and deletes the others with their segments.
void TSegList::DeleteExtraWindingContours(int32_t aWindingCount, float MinArea)
{
    TQRSegment* start = nullptr;
    for (size_t i = FContourlist.size(); i-- > 0;) {
        TSegContour* c = FContourlist[i].get();
        const bool drop = c->GetFinalWindingCount() != aWindingCount || c->FInvalidContour ||
                          std::fabs(c->GetTotalArea()) < MinArea || c->GetCount() < 2;
        if (drop) {
            // The flag has to be set while the contour still exists; it is how the segments are
            // found for deletion below.
            c->FlagSegs(-1);
            FContourlist[i].reset(); // the gaps close once, below
        } else {
            c->FlagSegs(0);
            // The loop runs from the back, so this ends up as the first segment of the last
            // contour kept.
            if (!start)
                start = c->GetItem(0);
        }
    }
    FContourlist.erase(std::remove(FContourlist.begin(), FContourlist.end(), nullptr), FContourlist.end());
    // Keep "contour i has IndexNo i" for the contours that stay.
    for (size_t i = 0; i < FContourlist.size(); ++i) {
        FContourlist[i]->FIndexNo = int32_t(i);
        for (TQRSegment* s : FContourlist[i]->FList)
            s->FContourIndex = int32_t(i);
    }
    // No unlinking is needed where whole rings go, since no kept segment points into them.
    for (size_t i = Flist.size(); i-- > 0;)
        if (Flist[i]->FFlag == -1) {
            delete Flist[i];
            Flist[i] = nullptr;
        }
    Flist.erase(std::remove(Flist.begin(), Flist.end(), nullptr), Flist.end());
    FFirstSeg = start;
    FLastSeg = start ? start->FPrev : nullptr;
}

void TSegList::DeleteDegenSegs()
{
    for (size_t i = Flist.size(); i-- > 0;) {
        TQRSegment* s = Flist[i];
        if (s->FIsDegen) {
            s->UnLink();
            delete s;
            Flist[i] = nullptr;
        }
    }
    Flist.erase(std::remove(Flist.begin(), Flist.end(), nullptr), Flist.end());
}

// Puts the pieces of split segments into the list in place of their parents, or beside them with
// KeepParents. RelinkSubSegs has to run before, as it reads the piece pointers that are dropped
// here.
void TSegList::ReplaceSplitSegs(bool KeepParents, bool* LinksOk, bool* AnyJunction)
{
    // The size is taken before pieces are appended, so the loop visits the old entries and not the
    // new ones.
    const size_t n = Flist.size();
    bool links = true, junction = false;
    // Gathers both answers during the one pass, for the segments that stay and for the new pieces.
    // A deleted parent is not counted.
    auto note = [&links, &junction](const TQRSegment* s) {
        links &= s->FNext != nullptr && s->FPrev != nullptr;
        junction |= s->FJ0 >= 0 || s->FJ1 >= 0;
    };
    for (size_t i = n; i-- > 0;) {
        TQRSegment* s = Flist[i];
        if (!s)
            continue;
        if (!s->FFirstSub) {
            note(s);
            continue;
        }
        if (KeepParents)
            note(s);
        // The walk must stop at FLastSub, because after relinking its FNext leads on into the rest
        // of the ring.
        for (TQRSegment* c = s->FFirstSub; c; c = c->FNext) {
            Flist.push_back(c);
            note(c);
            c->FParentSeg = nullptr;
            if (c == s->FLastSub)
                break;
        }
        if (!KeepParents) {
            delete s;
            Flist[i] = nullptr;
        } else {
            s->FFirstSub = nullptr;
            s->FLastSub = nullptr;
        }
    }
    Flist.erase(std::remove(Flist.begin(), Flist.end(), nullptr), Flist.end());
    if (LinksOk)
        *LinksOk = links;
    if (AnyJunction)
        *AnyJunction = junction;
}

// Links the pieces of split segments into the rings. For A split into a1 and a2 and followed by B,
// the ring reads a1, a2, B, or A, a1, a2, B with KeepParents.
void TSegList::RelinkSubSegs(bool ClearFlags, bool KeepParents)
{
    if (ClearFlags && KeepParents)
        for (TQRSegment* s : Flist)
            s->FFlag = 0;
    // Here the old successor can be read directly: the loop changes the FNext of a listed segment
    // in that segment's own turn and not before.
    if (KeepParents) {
        for (TQRSegment* s : Flist) {
            if (!s->FFirstSub)
                continue;
            TQRSegment* oldNext = s->FNext;
            s->FNext = s->FFirstSub;
            s->FFirstSub->FPrev = s;
            if (s->FLastSub) {
                s->FLastSub->FNext = oldNext;
                if (oldNext)
                    oldNext->FPrev = s->FLastSub;
            }
        }
        return;
    }
    struct TLinks {
        TQRSegment* prev;
        TQRSegment* next;
    };
    // The original links are saved first. For an unsplit segment the loop below writes into the
    // same fields that it would otherwise still have to read.
    std::vector<TLinks> orig(Flist.size());
    for (size_t i = 0; i < Flist.size(); ++i) {
        TQRSegment* s = Flist[i];
        if (ClearFlags) // the same line as the links, in one pass
            s->FFlag = 0;
        orig[i] = {s->FPrev, s->FNext};
    }
    // A segment without pieces stands for itself at both ends, so split and unsplit neighbours are
    // joined by the same code.
    auto firstOf = [](TQRSegment* s) { return s->FFirstSub ? s->FFirstSub : s; };
    auto lastOf = [](TQRSegment* s) { return s->FLastSub ? s->FLastSub : s; };
    for (size_t i = 0; i < Flist.size(); ++i) {
        TQRSegment* s = Flist[i];
        if (TQRSegment* L = orig[i].prev) {
            TQRSegment* a = lastOf(L);
            TQRSegment* b = firstOf(s);
            a->FNext = b;
            b->FPrev = a;
        }
        if (TQRSegment* R = orig[i].next) {
            TQRSegment* a = lastOf(s);
            TQRSegment* b = firstOf(R);
            a->FNext = b;
            b->FPrev = a;
        }
    }
}

// Builds the lookup by winding count. Segments with CutOutMark are left out; their list places
// stay empty, so positions still match Flist.
std::unique_ptr<TWCLookup> TSegList::BuildWCLookupList(bool ClearContourIndex)
{
    auto L = std::make_unique<TWCLookup>();
    std::vector<int32_t> keys(Flist.size(), 0);
    std::vector<uint8_t> held(Flist.size(), 0);
    std::vector<uint64_t> serials(Flist.size(), 0);
    for (size_t i = 0; i < Flist.size(); ++i) {
        TQRSegment* s = Flist[i];
        if (s->FContourIndex == CutOutMark)
            continue;
        if (ClearContourIndex)
            s->FContourIndex = -1;
        // Overlapping segments share one very high key, so First offers those with ordinary counts
        // before them. The value is written to the segment itself because SlotOf searches by that
        // field.
        if (s->FOverlapCount > 0)
            s->FWindingCount = 999999999;
        keys[i] = s->FWindingCount;
        held[i] = 1;
        serials[i] = s->SerialId();
    }
    L->Build(Flist, keys, held, serials);
    return L;
}

bool TSegList::ValidateSegList() const
{
    for (TQRSegment* s : Flist)
        if (!s->FNext || !s->FPrev)
            return false;
    return true;
}

// Does not stop at a missing link, since the indexes and counts must be written for all segments.
bool TSegList::ReIndexValidatingLinks(bool ZeroCounts)
{
    // One pass for all: each touches the same line of every segment.
    bool ok = true;
    for (size_t i = 0; i < Flist.size(); ++i) {
        TQRSegment* s = Flist[i];
        s->FIndexNo = int32_t(i);
        ok &= s->FNext != nullptr && s->FPrev != nullptr;
        if (ZeroCounts)
            s->FWindingCount = 0;
    }
    return ok;
}

// Compares the joints exactly, without tolerance, and raises on a gap instead of returning false.
// Segments without a successor are passed over.
bool TSegList::ValidateSegGeo() const
{
    for (TQRSegment* s : Flist) {
        if (!s->FNext)
            continue;
        CV_ASSERT_MSG(s->FEndPt.X == s->FNext->FStartPt.X, QRSegUtilsUnit, QStringLiteral("ValidateSegGeo"));
        CV_ASSERT_MSG(s->FEndPt.Y == s->FNext->FStartPt.Y, QRSegUtilsUnit, QStringLiteral("ValidateSegGeo"));
    }
    return true;
}

// Checks links and joints without raising: links come back as the result, joints in GeoOk. A
// missing successor spoils the first and not the second.
bool TSegList::ValidateSegListAndGeo(bool& GeoOk) const
{
    bool links = true, geo = true;
    for (TQRSegment* s : Flist) {
        TQRSegment* n = s->FNext;
        links &= n != nullptr && s->FPrev != nullptr;
        if (n)
            geo &= s->FEndPt.X == n->FStartPt.X && s->FEndPt.Y == n->FStartPt.Y;
    }
    GeoOk = geo;
    return links;
}

bool TSegList::ValidateNoDegens() const
{
    for (TQRSegment* s : Flist)
        if (s->FIsDegen)
            return false;
    return true;
}

// True when the whole list is one ring in list order; two separate rings fail. A lone segment must
// be linked to itself, and an empty list passes.
bool TSegList::ValidateSegLinkOrder() const
{
    const size_t n = Flist.size();
    for (size_t i = 0; i < n; ++i) {
        TQRSegment* next = Flist[(i + 1) % n];
        if (Flist[i]->FNext != next || next->FPrev != Flist[i])
            return false;
    }
    return true;
}

bool TSegList::ValidateSegsZeroWC() const
{
    for (TQRSegment* s : Flist)
        if (s->FWindingCount != 0)
            return false;
    return true;
}

} // namespace qrseg
