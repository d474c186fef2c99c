// Curve list pipeline: intersections, splitting, junctions, winding counts and relinking; the
// alternate weld, multi weld and self-weld of the curve welder.
#include "weld/qseg/curveclass.h"
#include "weld/qseg/StemFreeRings.h"
#include "foundation/geometry/BoxPairs.h"
#include "foundation/base/FloatMath.h"
#include "foundation/geometry/PtMath.h"
#include "weld/common/CrossingPairSet.h"
#include "weld/common/CrossingPointMembers.h"
#include "weld/common/CurveSnap.h"
#include "weld/common/UnwalkedWays.h"
#include "weld/common/EqualBoxPairs.h"
#include "platform/Exceptions.h"
#include "weld/common/InsertionSort.h"
#include "weld/common/KeyedSort.h"
#include "weld/common/SerialBucketSort.h"
#include "weld/common/LayeredBoxPairs.h"
#include "weld/common/SkipMatch.h"
#include "weld/qseg/SerialBuckets.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <unordered_map>

namespace curveclass {

namespace {
struct SerialLess {
    bool operator()(const TQSegment* a, const TQSegment* b) const { return IdentityCompare(a, b) < 0; }
};
// IdentityCompare's order as a number: nil first.
uint64_t SerialKey(const TQSegment* s) { return s ? s->FSerial + 1 : 0; }

using ptmath::PtSame;
using ptmath::Mid;
inline void Link(TQSegment* a, TQSegment* b)
{
    if (a)
        a->FNext = b;
    if (b)
        b->FPrev = a;
}
inline const TQSegment* IdMin(const TQSegment* a, const TQSegment* b) { return IdentityCompare(a, b) <= 0 ? a : b; }

// Adds the record of a and b (the segments in the duplicate removal's order) to the set of records
// seen; true when it is new.
bool InsertPairSeen(TCrossingPairSet& seen, const TQSegment* a, float ta, const TQSegment* b, float tb)
{
    if (IdMin(a, b) != a) {
        std::swap(a, b);
        std::swap(ta, tb);
    }
    return seen.Insert(uint64_t(reinterpret_cast<uintptr_t>(a)), ta, uint64_t(reinterpret_cast<uintptr_t>(b)), tb);
}

// PtInBoundsTol with the snap distance, in the same double arithmetic.
bool InBoxSnap(const TPointF& p, const TBounds2D& b)
{
    const double t = SnapDist;
    return b.Min.X - t <= p.X && p.X <= b.Max.X + t && b.Min.Y - t <= p.Y && p.Y <= b.Max.Y + t;
}

// CompareIntersectionPts on copied keys: segments by serial number, then the parameters.
struct TIsectKey {
    uint64_t S1, S2;
    float T1, T2;
};
bool IsectKeyLess(const TIsectKey& a, const TIsectKey& b)
{
    if (a.S1 != b.S1)
        return a.S1 < b.S1;
    if (a.S2 != b.S2)
        return a.S2 < b.S2;
    if (a.T1 < b.T1 || a.T1 > b.T1)
        return a.T1 < b.T1;
    return a.T2 < b.T2;
}

} // namespace

// --- Sweep for intersections ------------------------------------------------------------------------

uint64_t& SharedEndPairsSkipped()
{
    static thread_local uint64_t pairs = 0;
    return pairs;
}

namespace {
double DistSqrToLine(const TPointF& p, const TPointF& a, const TPointF& b)
{
    const double dx = double(b.X) - a.X, dy = double(b.Y) - a.Y, px = double(p.X) - a.X, py = double(p.Y) - a.Y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? (px * dx + py * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = px - t * dx, ey = py - t * dy;
    return ex * ex + ey * ey;
}
} // namespace

TSharedEnds::TSharedEnds(const TSegVec* List)
    : FList(List)
{
    if (!List)
        return;
    FOn = true;
    uint64_t lo = UINT64_MAX, hi = 0;
    size_t ends = 0;
    for (const TQSegment* s : *List)
        if (!s->FIsDegen) {
            lo = std::min(lo, s->FSerial);
            hi = std::max(hi, s->FSerial);
            ends += 2;
        }
    if (lo > hi || hi - lo > 4 * uint64_t(List->size()) + 64)
        return; // LowestAt answers every piece
    // The lowest serial number at each point (points equal as floats: -0 is 0; a NaN point is
    // left out, as LowestAt finds none), in a table open by the point's bits.
    struct TSlot {
        float X, Y;
        uint64_t Serial; // UINT64_MAX: empty
    };
    size_t cap = 64;
    while (cap < 2 * ends)
        cap *= 2;
    std::vector<TSlot> cells(cap, TSlot{0, 0, UINT64_MAX});
    auto slotOf = [&cells, cap](const TPointF& p) -> TSlot* {
        const float x = p.X + 0.0f, y = p.Y + 0.0f;
        uint32_t bx, by;
        std::memcpy(&bx, &x, sizeof bx);
        std::memcpy(&by, &y, sizeof by);
        uint64_t h = (uint64_t(bx) << 32 | by) * 0x9E3779B97F4A7C15ull;
        for (size_t i = size_t(h >> 40) & (cap - 1);; i = (i + 1) & (cap - 1))
            if (cells[i].Serial == UINT64_MAX || (cells[i].X == p.X && cells[i].Y == p.Y))
                return &cells[i];
    };
    for (const TQSegment* s : *List)
        if (!s->FIsDegen)
            for (const TPointF& e : {s->FStartPt, s->FEndPt}) {
                if (std::isnan(e.X) || std::isnan(e.Y))
                    continue;
                TSlot* t = slotOf(e);
                if (t->Serial == UINT64_MAX)
                    *t = {e.X, e.Y, s->FSerial};
                else
                    t->Serial = std::min(t->Serial, s->FSerial);
            }
    FLo = lo;
    FAtStart.assign(size_t(hi - lo) + 1, 0);
    FAtEnd.assign(size_t(hi - lo) + 1, 0);
    for (const TQSegment* s : *List)
        if (!s->FIsDegen) {
            const size_t k = size_t(s->FSerial - lo);
            if (!std::isnan(s->FStartPt.X) && !std::isnan(s->FStartPt.Y))
                FAtStart[k] = slotOf(s->FStartPt)->Serial;
            if (!std::isnan(s->FEndPt.X) && !std::isnan(s->FEndPt.Y))
                FAtEnd[k] = slotOf(s->FEndPt)->Serial;
        }
}

void TSharedEnds::SortEnds() const
{
    FSorted = true;
    if (!FList)
        return;
    for (const TQSegment* s : *FList)
        if (!s->FIsDegen) {
            FEnds.push_back({s->FStartPt.X, s->FStartPt.Y, s->FSerial});
            FEnds.push_back({s->FEndPt.X, s->FEndPt.Y, s->FSerial});
        }
    std::sort(FEnds.begin(), FEnds.end(), [](const TEnd& a, const TEnd& b) {
        return a.X != b.X ? a.X < b.X : a.Y != b.Y ? a.Y < b.Y : a.Serial < b.Serial;
    });
    // the first of each point, that of the lowest serial number, stays
    FEnds.erase(std::unique(FEnds.begin(), FEnds.end(),
                            [](const TEnd& a, const TEnd& b) { return a.X == b.X && a.Y == b.Y; }),
                FEnds.end());
}

uint64_t TSharedEnds::LowestAt(const TPointF& p) const
{
    if (!FSorted)
        SortEnds();
    auto it = std::lower_bound(FEnds.begin(), FEnds.end(), p, [](const TEnd& e, const TPointF& q) {
        return e.X != q.X ? e.X < q.X : e.Y < q.Y;
    });
    return it != FEnds.end() && it->X == p.X && it->Y == p.Y ? it->Serial : 0;
}

uint64_t TSharedEnds::LowestAtEndOf(const TQSegment* s, bool End) const
{
    const std::vector<uint64_t>& at = End ? FAtEnd : FAtStart;
    const uint64_t k = s->FSerial - FLo;
    const uint64_t lowest = s->FSerial >= FLo && k < at.size() ? at[size_t(k)] : 0;
    return lowest ? lowest : LowestAt(End ? s->FEndPt : s->FStartPt);
}

bool TSharedEnds::SkipPair(const TQSegment* a, const TQSegment* b) const
{
    if (!FOn || !a->FIsLine || !b->FIsLine || a->FIsDegen || b->FIsDegen || a->FNext == b || b->FNext == a)
        return false;
    // the one end they share (a's end when atEnd), and their other ends
    const TPointF* p = nullptr;
    bool atEnd = false;
    TPointF qa, qb;
    if (a->FStartPt == b->FStartPt)
        p = &a->FStartPt, qa = a->FEndPt, qb = b->FEndPt;
    else if (a->FStartPt == b->FEndPt)
        p = &a->FStartPt, qa = a->FEndPt, qb = b->FStartPt;
    else if (a->FEndPt == b->FStartPt)
        p = &a->FEndPt, qa = a->FStartPt, qb = b->FEndPt, atEnd = true;
    else if (a->FEndPt == b->FEndPt)
        p = &a->FEndPt, qa = a->FStartPt, qb = b->FStartPt, atEnd = true;
    if (!p || qa == qb)
        return false;
    // lines from one point meet nowhere else unless an end comes near the other line
    const double reach = 4.0 * double(SnapDist2);
    if (DistSqrToLine(qa, b->FStartPt, b->FEndPt) <= reach || DistSqrToLine(qb, a->FStartPt, a->FEndPt) <= reach)
        return false;
    const uint64_t lowest = LowestAtEndOf(a, atEnd);
    return lowest != a->FSerial && lowest != b->FSerial;
}

bool TSharedEnds::EndsAt(const TQSegment* s, const TPointF& p) const
{
    if (!FOn || !s->FIsLine)
        return false;
    if (s->FStartPt == p)
        return LowestAtEndOf(s, false) != 0;
    return s->FEndPt == p && LowestAtEndOf(s, true) != 0;
}

uint64_t& SweepPairsSolved()
{
    static thread_local uint64_t pairs = 0;
    return pairs;
}

uint64_t& ContourSweepCandidates()
{
    static thread_local uint64_t n = 0;
    return n;
}

uint64_t& JunctionWayChecks()
{
    static thread_local uint64_t checks = 0;
    return checks;
}

uint64_t& StemRingsSearched()
{
    static thread_local uint64_t n = 0;
    return n;
}

uint64_t& StemMirrorSorts()
{
    static thread_local uint64_t n = 0;
    return n;
}

uint64_t& NearbyCrossingLookups()
{
    static thread_local uint64_t lookups = 0;
    return lookups;
}

TIntersectionList TCurveList::SweepIntersections(bool BetweenContours, std::vector<TBounds2D>* BoundsOut,
                                                 TSharedEnds* EndsOut)
{
    // The list goes into the order of the boxes' left edges (stably). The boxes, and between
    // contours the contour numbers, are read in the list's old order, where the segments lie as
    // they were made, and follow the sort: the sorted list is not walked through again.
    std::vector<TBounds2D> bounds;
    std::vector<int32_t> contour;
    {
        const size_t n = Flist.size();
        std::vector<TBounds2D> box(n);
        std::vector<int32_t> cont(BetweenContours ? n : 0);
        struct TKey {
            float X;
            uint32_t I;
        };
        std::vector<TKey> keys(n);
        bool nan = false;
        for (size_t i = 0; i < n; ++i) {
            const TQSegment* s = Flist[i];
            box[i] = s->FBounds;
            if (BetweenContours)
                cont[i] = s->FContourIndex;
            keys[i] = {box[i].Min.X, uint32_t(i)};
            nan = nan || std::isnan(box[i].Min.X);
        }
        if (nan || n > UINT32_MAX) {
            // An order that is not strict (NaN) is left to the sort as it always ran.
            StableSortByKey(
                Flist, [](const TQSegment* s) { return s->FBounds.Min.X; }, [](float a, float b) { return a < b; });
            bounds.reserve(n);
            for (const TQSegment* s : Flist) {
                bounds.push_back(s->FBounds);
                if (BetweenContours)
                    contour.push_back(s->FContourIndex);
            }
        } else {
            if (!StableSortByFloatBits(keys, [](const TKey& k) { return k.X; }))
                std::stable_sort(keys.begin(), keys.end(), [](const TKey& a, const TKey& b) { return a.X < b.X; });
            TSegVec sorted(n);
            bounds.resize(n);
            if (BetweenContours)
                contour.resize(n);
            for (size_t k = 0; k < n; ++k) {
                const size_t i = keys[k].I;
                sorted[k] = Flist[i];
                bounds[k] = box[i];
                if (BetweenContours)
                    contour[k] = cont[i];
            }
            Flist.swap(sorted);
        }
    }
    TIntersectionList result, pair;
    if (BetweenContours && !contour.empty() &&
        std::all_of(contour.begin(), contour.end(), [&](int32_t c) { return c == contour.front(); })) {
        // one contour: every pair would be turned down
        if (BoundsOut)
            *BoundsOut = std::move(bounds);
        if (EndsOut)
            *EndsOut = TSharedEnds(nullptr);
        return result;
    }
    TSharedEnds shared(FEndsMeetOnce && !BetweenContours ? &Flist : nullptr);
    // the pairs solved and left out, added to the thread's counts when the sweep is done
    struct TPairCounts {
        uint64_t Solved = 0, Skipped = 0;
        ~TPairCounts()
        {
            SweepPairsSolved() += Solved;
            SharedEndPairsSkipped() += Skipped;
        }
    } counts;
    auto test = [&](TQSegment* si, TQSegment* sj) {
        bool pass;
        if (shared.On() && shared.SkipPair(si, sj)) {
            ++counts.Skipped;
            return;
        }
        if (BetweenContours) {
            pass = si->FContourIndex != sj->FContourIndex && si->BoundsIntersect(sj, SnapDist);
        } else if (sj == si->FPrev) {
            pass = sj->PossiblyIntersectNeighbor(si);
        } else if (sj == si->FNext) {
            pass = si->PossiblyIntersectNeighbor(sj);
        } else {
            pass = si->BoundsIntersect(sj, SnapDist);
        }
        if (!pass)
            return;
        ++counts.Solved;
        si->BuildIntersectionsInto(sj, true, pair);
        for (auto& I : pair)
            result.push_back(std::move(I));
    };
    // The sweep's pairs in its order; only those whose bounds meet in y as well (and the ring
    // neighbours, tested on their own terms) are looked at.
    // Between contours, the contour numbers sit beside the boxes, so a candidate pair is turned
    // down without reaching into its segments (BoundsIntersect's test on the copied boxes).
    auto flatPass = [&](int32_t i, int32_t j) {
        if (contour[size_t(i)] == contour[size_t(j)])
            return false;
        const TBounds2D &a = bounds[size_t(i)], &b = bounds[size_t(j)];
        const float Tol = SnapDist;
        return !(b.Min.X > a.Max.X + Tol || b.Min.Y > a.Max.Y + Tol || a.Min.X - Tol > b.Max.X ||
                 a.Min.Y - Tol > b.Max.Y);
    };
    // Each segment's place in the sorted list: a table by serial number where those lie close
    // together (one list's segments), else a map.
    std::unordered_map<const TQSegment*, int32_t> at;
    std::vector<int32_t> atSerial;
    uint64_t serialLo = UINT64_MAX, serialHi = 0;
    if (!BetweenContours) {
        for (const TQSegment* s : Flist) {
            serialLo = std::min(serialLo, s->FSerial);
            serialHi = std::max(serialHi, s->FSerial);
        }
        if (serialLo <= serialHi && serialHi - serialLo <= 4 * uint64_t(Flist.size()) + 64) {
            atSerial.assign(size_t(serialHi - serialLo) + 1, -1);
            for (size_t k = 0; k < Flist.size(); ++k)
                atSerial[size_t(Flist[k]->FSerial - serialLo)] = int32_t(k);
        } else {
            for (size_t k = 0; k < Flist.size(); ++k)
                at.emplace(Flist[k], int32_t(k));
        }
    }
    auto placeOf = [&](const TQSegment* s) -> int32_t {
        if (!s)
            return -1;
        if (!atSerial.empty()) {
            if (s->FSerial < serialLo || s->FSerial > serialHi)
                return -1;
            const int32_t k = atSerial[size_t(s->FSerial - serialLo)];
            return k >= 0 && Flist[size_t(k)] == s ? k : -1;
        }
        auto it = at.find(s);
        return it == at.end() ? -1 : it->second;
    };
    uint64_t candidates = 0; // added to ContourSweepCandidates() when done
    const bool swept =
        ForEachSweepCandidate(bounds, SnapDist, 2 * double(SnapDist) + 64, [&](int32_t i, std::vector<int32_t>& js) {
            TQSegment* si = Flist[size_t(i)];
            if (!BetweenContours) {
                // the ring neighbours join the candidates (ascending, each once)
                const float reach = si->FBounds.Max.X + SnapDist;
                for (const TQSegment* nb : {si->FPrev, si->FNext}) {
                    const int32_t k = placeOf(nb);
                    if (k > i && !(nb->FBounds.Min.X > reach)) {
                        auto pos = std::lower_bound(js.begin(), js.end(), k);
                        if (pos == js.end() || *pos != k)
                            js.insert(pos, k);
                    }
                }
            }
            if (BetweenContours) {
                candidates += js.size();
                for (int32_t j : js)
                    if (flatPass(i, j))
                        test(si, Flist[size_t(j)]);
            } else {
                for (int32_t j : js)
                    test(si, Flist[size_t(j)]);
            }
        });
    ContourSweepCandidates() += candidates;
    if (swept) {
        if (BoundsOut)
            *BoundsOut = std::move(bounds);
        if (EndsOut)
            *EndsOut = std::move(shared);
        return result;
    }
    const size_t n = Flist.size();
    for (size_t i = 0; i < n; ++i) {
        TQSegment* si = Flist[i];
        for (size_t j = i + 1; j < n; ++j) {
            TQSegment* sj = Flist[j];
            if (sj->FBounds.Min.X > si->FBounds.Max.X + SnapDist)
                break;
            if (BetweenContours)
                ++ContourSweepCandidates();
            test(si, sj);
        }
    }
    if (BoundsOut)
        *BoundsOut = std::move(bounds);
    if (EndsOut)
        *EndsOut = std::move(shared);
    return result;
}

TIntersectionList TCurveList::BuildIntersectionList() { return SweepIntersections(false); }
TIntersectionList TCurveList::BuildContourIntersectionList() { return SweepIntersections(true); }

bool TCurveList::InsertMissingIntersectionPts(TIntersectionList& aList) { return InsertMissingPts(aList, nullptr); }

bool TCurveList::InsertMissingIntersectionPtsPlain(TIntersectionList& aList)
{
    return InsertMissingPtsPlain(aList, nullptr);
}

bool TCurveList::InsertMissingPts(TIntersectionList& aList, const std::vector<TBounds2D>* SegBounds,
                                  const TSharedEnds* Ends)
{
    // InsertMissingPtsPlain's records, found point by point: the records of one crossing point
    // (bit for bit) are gathered, and each (segment, parameter) they name is listed once with
    // the segments it is paired with. A segment near the point is measured once and asks the set
    // of records seen once for each listed member, where the plain search asks once for every
    // side of every record there (a star's rim points hold dozens). Where the plain search's
    // order could show (a parameter that is not a number), it runs instead; otherwise the records
    // added are the same and only their order in the list differs, which the duplicate removal's
    // sort by segments and parameters does not see.
    if (aList.empty())
        return false;
    if (SegBounds && SegBounds->size() != Flist.size())
        SegBounds = nullptr;
    TCrossingPointMembers<TQSegment> points;
    if (!points.Build(aList))
        return InsertMissingPtsPlain(aList, SegBounds);
    const std::vector<TPointF>& pts = points.Points();
    const TPointBoxGrid grid(pts);
    // room for the records and the search's own (up to 1.7 times as many on a star), so the set
    // does not grow and rehash on the way
    TCrossingPairSet seen(2 * aList.size() + aList.size() / 2);
    auto insert = [&seen](const TQSegment* a, float ta, const TQSegment* b, float tb) {
        return InsertPairSeen(seen, a, ta, b, tb);
    };
    for (const auto& I : aList)
        insert(I->Seg1, I->T1, I->Seg2, I->T2);
    TIntersectionList added;
    bool found = false;
    const TSharedEnds built(FEndsMeetOnce && !Ends ? &Flist : nullptr);
    const TSharedEnds& shared = Ends ? *Ends : built;
    auto named = [&points](size_t k, const TQSegment* S) {
        for (auto* e = points.MembersBegin(k); e != points.MembersEnd(k); ++e)
            if (e->S == S)
                return true;
        return false;
    };
    uint64_t lookups = 0; // added to NearbyCrossingLookups() when done
    for (size_t si = 0; si < Flist.size(); ++si) {
        TQSegment* S = Flist[si];
        const TBounds2D& SB = SegBounds ? (*SegBounds)[si] : S->FBounds;
        const float lo = SB.Min.X - SnapDist, hi = SB.Max.X + SnapDist;
        // (the points in any order: the records added are the same, and only their order in the
        // list differs, which the duplicate removal's sort does not see; the grid's cells are read
        // in place)
        bool numbers = true; // false: a parameter that is not a number, for the plain search
        auto visit = [&](int32_t k) {
            const TPointF P = pts[size_t(k)];
            if (P.X < lo || P.X > hi || !InBoxSnap(P, SB))
                return true;
            if (points.AllName(size_t(k), S))
                return true; // every record of the point names S
            if (shared.On() && shared.EndsAt(S, P) && named(size_t(k), S))
                return true; // S ends there and a record of the point names it
            const float T = S->NearPtParam(P);
            if (std::isnan(T)) {
                numbers = false;
                return false;
            }
            if (T < 0)
                return true;
            found = true;
            for (auto* e = points.MembersBegin(size_t(k)); e != points.MembersEnd(size_t(k)); ++e) {
                if (e->S == S || e->Partner == S)
                    continue; // each record naming it there names S too
                ++lookups;
                if (!insert(S, T, e->S, e->T))
                    continue;
                auto r = std::make_unique<TIntersectionPt>();
                if (IdentityCompare(S, e->S) <= 0) {
                    r->Seg1 = S, r->T1 = T, r->Seg2 = e->S, r->T2 = e->T;
                } else {
                    r->Seg1 = e->S, r->T1 = e->T, r->Seg2 = S, r->T2 = T;
                }
                added.push_back(std::move(r));
            }
            return true;
        };
        grid.ForEachIn(double(lo), double(SB.Min.Y) - SnapDist, double(hi), double(SB.Max.Y) + SnapDist, visit);
        if (!numbers) {
            NearbyCrossingLookups() += lookups;
            for (auto& r : added)
                r.reset();
            return InsertMissingPtsPlain(aList, SegBounds);
        }
    }
    NearbyCrossingLookups() += lookups;
    for (auto& r : added)
        aList.push_back(std::move(r));
    return found;
}

bool TCurveList::InsertMissingPtsPlain(TIntersectionList& aList, const std::vector<TBounds2D>* SegBounds)
{
    if (aList.empty())
        return false;
    if (SegBounds && SegBounds->size() != Flist.size())
        SegBounds = nullptr;
    std::vector<TIntersectionPt*> sorted;
    sorted.reserve(aList.size());
    for (auto& I : aList)
        sorted.push_back(I.get());
    for (auto* I : sorted)
        I->GetIntersectionPt();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](TIntersectionPt* a, TIntersectionPt* b) { return a->FPt.X < b->FPt.X; });
    TIntersectionList added;
    std::vector<TPointF> pts;
    pts.reserve(sorted.size());
    for (TIntersectionPt* I : sorted)
        pts.push_back(I->FPt);
    // The points of each segment's x range (widened by the snap distance), in x order, are those
    // a grid finds in its box.
    const TPointBoxGrid grid(pts);
    std::vector<int32_t> near;
    // The boxes come from the caller's copy when it has one (in list order), so a segment with no
    // point near it is passed over without reaching into it.
    // Points near several segments, and segments near several points, give the same pair again
    // and again: only the first of equal records (same segments, same parameters) is added, as
    // the later duplicate removal would keep no other. The set is sized for the listed records and
    // as many added again; its keys take the segments in the order the duplicate removal puts them.
    TCrossingPairSet seen(2 * aList.size());
    auto insert = [&seen](const TQSegment* a, float ta, const TQSegment* b, float tb) {
        return InsertPairSeen(seen, a, ta, b, tb);
    };
    for (const auto& I : aList)
        insert(I->Seg1, I->T1, I->Seg2, I->T2);
    bool found = false;
    for (size_t si = 0; si < Flist.size(); ++si) {
        TQSegment* S = Flist[si];
        const TBounds2D& SB = SegBounds ? (*SegBounds)[si] : S->FBounds;
        const float lo = SB.Min.X - SnapDist, hi = SB.Max.X + SnapDist;
        grid.Query(double(lo), double(SB.Min.Y) - SnapDist, double(hi), double(SB.Max.Y) + SnapDist, near);
        // Records share points (a star's crossings, on the grid, meet in a few points each), and
        // those of one point lie next to each other in x order: the segment's answer for the last
        // point (bit for bit the same) is taken again.
        TPointF lastP{};
        float lastT = 0;
        bool haveLast = false, lastNear = false;
        for (int32_t k : near) {
            // The point's copy and the box decide first: the record is read only for a point
            // near the box.
            const TPointF P = pts[size_t(k)];
            if (P.X < lo || P.X > hi || !InBoxSnap(P, SB))
                continue;
            TIntersectionPt* I = sorted[size_t(k)];
            if (I->Seg1 == S || I->Seg2 == S)
                continue;
            if (!haveLast || std::memcmp(&P, &lastP, sizeof P) != 0) {
                lastP = P;
                haveLast = true;
                lastNear = S->IsNearPt(P, SnapDist);
                lastT = lastNear ? S->GetClosestTValue(P, SnapDist2) : 0;
            }
            if (!lastNear)
                continue;
            const float T = lastT;
            if (T < 0)
                continue;
            found = true;
            for (int k = 0; k < 2; ++k) {
                TQSegment* other = k == 0 ? I->Seg1 : I->Seg2;
                const float tOther = k == 0 ? I->T1 : I->T2;
                ++NearbyCrossingLookups();
                if (!insert(S, T, other, tOther))
                    continue;
                auto r = std::make_unique<TIntersectionPt>();
                if (IdentityCompare(S, other) <= 0) {
                    r->Seg1 = S, r->T1 = T, r->Seg2 = other, r->T2 = tOther;
                } else {
                    r->Seg1 = other, r->T1 = tOther, r->Seg2 = S, r->T2 = T;
                }
                added.push_back(std::move(r));
            }
        }
    }
    for (auto& r : added)
        aList.push_back(std::move(r));
    return found;
}

void TCurveList::RemoveDuplicateIntersectionPts(TIntersectionList& aList)
{
    if (aList.size() < 2)
        return;
    for (auto& I : aList)
        I->ReOrder(IdMin(I->Seg1, I->Seg2));
    StableSortByKey(
        aList,
        [](const std::unique_ptr<TIntersectionPt>& I) {
            return TIsectKey{SerialKey(I->Seg1), SerialKey(I->Seg2), I->T1, I->T2};
        },
        IsectKeyLess);
    TIntersectionList kept;
    for (auto& I : aList) {
        if (!kept.empty()) {
            TIntersectionPt* p = kept.back().get();
            if (p->Seg1 == I->Seg1 && p->Seg2 == I->Seg2 && std::fabs(double(p->T1) - I->T1) <= 1e-10 &&
                std::fabs(double(p->T2) - I->T2) <= 1e-10) {
                I.reset();
                continue;
            }
        }
        kept.push_back(std::move(I));
    }
    aList.swap(kept);
}

namespace {
// Two crossing points per intersection (on its first segment, then on its second), in list order.
TCrossingPtList CrossingPtsOf(const TIntersectionList& aList)
{
    TCrossingPtList r;
    r.reserve(2 * aList.size());
    for (size_t k = 0; k < aList.size(); ++k) {
        TIntersectionPt* I = aList[k].get();
        const TPointF P = I->GetIntersectionPt();
        for (int m = 0; m < 2; ++m) {
            auto c = std::make_unique<TCrossingPt>();
            c->Seg = m == 0 ? I->Seg1 : I->Seg2;
            c->TVal = m == 0 ? I->T1 : I->T2;
            c->Index = int32_t(k);
            c->Pt = P;
            r.push_back(std::move(c));
        }
    }
    return r;
}
} // namespace

// BuildCrossingPtListPlain's steps (the duplicate removal, the crossing points, their sort) with
// each record's segment serial numbers read once: both sorts and the duplicate test run on the
// copied keys, as StableSortByKey would sort them. Gives the crossing points as flat entries in
// their sorted order (I: 2k for record k's first segment, 2k + 1 for its second) and each kept
// record's point. The lists are sized once and written in place.
std::vector<TCurveList::TFlatCrossingPt> TCurveList::SortedCrossingPts(TIntersectionList& aList)
{
    using TKey = TIsectKey;
    struct TEntry {
        TKey K;
        size_t I;
    };
    const size_t n = aList.size();
    std::vector<TEntry> e(n);
    bool numbers = true; // every parameter a number: the orders below are strict weak orders
    for (size_t k = 0; k < n; ++k) {
        TIntersectionPt* I = aList[k].get();
        if (n >= 2)
            I->ReOrder(IdMin(I->Seg1, I->Seg2));
        e[k] = {{SerialKey(I->Seg1), SerialKey(I->Seg2), I->T1, I->T2}, k};
        numbers = numbers && !std::isnan(I->T1) && !std::isnan(I->T2);
    }
    if (n >= 2) {
        SerialPairBucketSort(
            e, [](const TEntry& x) { return x.K.S1; }, [](const TEntry& x) { return x.K.S2; },
            [](const TEntry& x, const TEntry& y) { return IsectKeyLess(x.K, y.K); }, numbers);
        // Repeats (same segments, parameters within 1e-10 of the last one kept) go; the keys kept
        // move to the front of their list.
        TIntersectionList kept(n);
        size_t keptKeys = 0;
        for (size_t j = 0; j < n; ++j) {
            const TEntry x = e[j];
            if (keptKeys) {
                const TKey& p = e[keptKeys - 1].K;
                if (p.S1 == x.K.S1 && p.S2 == x.K.S2 && std::fabs(double(p.T1) - x.K.T1) <= 1e-10 &&
                    std::fabs(double(p.T2) - x.K.T2) <= 1e-10) {
                    aList[x.I].reset();
                    continue;
                }
            }
            kept[keptKeys] = std::move(aList[x.I]);
            e[keptKeys] = {x.K, keptKeys};
            ++keptKeys;
        }
        kept.resize(keptKeys);
        aList.swap(kept);
        e.resize(keptKeys);
    }
    // Two crossing points per record (on its first segment, then on its second), put in order by
    // CompareCrossingPts on the copied keys.
    struct TPtEntry {
        uint64_t S;
        float T;
        uint32_t I;
    };
    const size_t m = aList.size();
    std::vector<TPtEntry> pe(2 * m);
    for (size_t k = 0; k < m; ++k) {
        pe[2 * k] = {e[k].K.S1, e[k].K.T1, uint32_t(2 * k)};
        pe[2 * k + 1] = {e[k].K.S2, e[k].K.T2, uint32_t(2 * k + 1)};
    }
    SerialBucketSortTies(
        pe, [](const TPtEntry& x) { return x.S; },
        [](const TPtEntry& x, const TPtEntry& y) {
            if (x.S != y.S)
                return x.S < y.S;
            return x.T < y.T;
        },
        [](const TPtEntry& x, const TPtEntry& y) { return x.T < y.T; }, numbers);
    std::vector<TPointF> pts(m);
    for (size_t k = 0; k < m; ++k)
        pts[k] = aList[k]->GetIntersectionPt();
    std::vector<TFlatCrossingPt> r(pe.size());
    for (size_t k = 0; k < pe.size(); ++k) {
        const TPtEntry& x = pe[k];
        const TIntersectionPt* I = aList[x.I / 2].get();
        r[k] = {x.I % 2 ? I->Seg2 : I->Seg1, x.T, x.I, pts[x.I / 2]};
    }
    return r;
}

TCrossingPtList TCurveList::BuildCrossingPtList(TIntersectionList& aList)
{
    if (aList.size() >= size_t(UINT32_MAX / 2))
        return BuildCrossingPtListPlain(aList);
    const std::vector<TFlatCrossingPt> flat = SortedCrossingPts(aList);
    TCrossingPtList r;
    r.reserve(flat.size());
    for (const TFlatCrossingPt& x : flat) {
        auto c = std::make_unique<TCrossingPt>();
        c->Seg = x.Seg;
        c->TVal = x.TVal;
        c->Index = int32_t(x.I / 2);
        c->Pt = x.Pt;
        r.push_back(std::move(c));
    }
    return r;
}

TCrossingPairList TCurveList::SplitAndPairCrossings(TIntersectionList& aList, bool ClearFlag)
{
    // BuildCrossingPtList, SplitCrossingSegments and BuildCrossingPairlist in one, on flat entries:
    // no crossing-point record is made, and each point's piece goes straight to its record's slot.
    if (aList.size() >= size_t(UINT32_MAX / 2)) {
        TCrossingPtList CPL = BuildCrossingPtList(aList);
        SplitCrossingSegments(CPL, ClearFlag);
        return BuildCrossingPairlist(CPL);
    }
    std::vector<TFlatCrossingPt> L = SortedCrossingPts(aList);
    if (L.empty())
        return {};
    // SplitSegAtCrossings over each run of one segment
    const size_t count = L.size();
    for (size_t i = 0; i < count;) {
        TQSegment* g = L[i].Seg;
        size_t j = i;
        float u = -1;
        TQSegment* c = nullptr;
        for (; j < count && L[j].Seg == g; ++j) {
            TFlatCrossingPt& cp = L[j];
            if (cp.TVal == u) {
                cp.Seg = c;
            } else if (cp.TVal != 0) {
                c = g->AddSplitChild(cp.TVal, cp.Pt);
                cp.Seg = c;
                u = cp.TVal;
            } else {
                c = g->FPrev; // a second crossing at the start refers to the same segment
                cp.Seg = c;
                u = 0;
            }
        }
        if (u > 0 && u < 1)
            g->AddSplitChild(1, g->FEndPt);
        i = j;
    }
    // every slot is written (the entries' I run through 0 .. size - 1), so none is cleared first
    const std::unique_ptr<TQSegment*[]> at(new TQSegment*[L.size()]);
    for (const TFlatCrossingPt& cp : L)
        at[cp.I] = cp.Seg && cp.Seg->FFirstSub ? cp.Seg->FLastSub : cp.Seg;
    RelinkSubSegs(ClearFlag);
    ReplaceSplitSegs();
    return PairsOfPieces({at.get(), L.size()});
}

TCrossingPtList TCurveList::BuildCrossingPtListPlain(TIntersectionList& aList)
{
    RemoveDuplicateIntersectionPts(aList);
    TCrossingPtList r = CrossingPtsOf(aList);
    // CompareCrossingPts on copied keys.
    StableSortByKey(
        r, [](const std::unique_ptr<TCrossingPt>& c) { return std::pair<uint64_t, float>(SerialKey(c->Seg), c->TVal); },
        [](const std::pair<uint64_t, float>& a, const std::pair<uint64_t, float>& b) {
            if (a.first != b.first)
                return a.first < b.first;
            return a.second < b.second;
        });
    return r;
}

void TCurveList::SplitSegAtCrossings(TCrossingPtList& L, size_t first, size_t last)
{
    TQSegment* g = L[first]->Seg;
    float u = -1;
    TQSegment* c = nullptr;
    for (size_t i = first; i < last; ++i) {
        TCrossingPt* cp = L[i].get();
        if (cp->TVal == u) {
            cp->Seg = c;
        } else if (cp->TVal != 0) {
            c = g->AddSplitChild(cp->TVal, cp->Pt);
            cp->Seg = c;
            u = cp->TVal;
        } else {
            c = g->FPrev; // a second crossing at the start refers to the same segment
            cp->Seg = c;
            u = 0;
        }
    }
    if (u > 0 && u < 1)
        g->AddSplitChild(1, g->FEndPt);
}

void TCurveList::RelinkSubSegs(bool ClearFlag)
{
    // The flags are cleared in the relinking walk (relinking reads no flag): one pass, not two.
    auto relink = [](TQSegment* a, TQSegment* b) {
        if (!a || !b)
            return;
        TQSegment* a2 = a->FLastSub ? a->FLastSub : a;
        TQSegment* b2 = b->FFirstSub ? b->FFirstSub : b;
        a->FNext = b2;
        b->FPrev = a2;
        a2->FNext = b2;
        b2->FPrev = a2;
    };
    for (TQSegment* q : Flist) {
        if (ClearFlag)
            q->FFlag = 0;
        relink(q->FPrev, q);
        relink(q, q->FNext);
    }
}

void TCurveList::ReplaceSplitSegs()
{
    for (size_t i = Flist.size(); i-- > 0;) {
        TQSegment* s = Flist[i];
        if (!s || !s->FFirstSub)
            continue;
        TQSegment* sub = s->FFirstSub;
        while (sub) {
            sub->FParentSeg = nullptr;
            Flist.push_back(sub);
            if (sub == s->FLastSub)
                break;
            sub = sub->FNext;
        }
        delete s;
        Flist[i] = nullptr;
    }
    Flist.erase(std::remove(Flist.begin(), Flist.end(), nullptr), Flist.end());
}

void TCurveList::SplitCrossingSegments(TCrossingPtList& aCrossingPtList, bool ClearFlag)
{
    if (aCrossingPtList.empty())
        return;
    size_t i = 0;
    while (i < aCrossingPtList.size()) {
        size_t j = i;
        while (j < aCrossingPtList.size() && aCrossingPtList[j]->Seg == aCrossingPtList[i]->Seg)
            ++j;
        SplitSegAtCrossings(aCrossingPtList, i, j);
        i = j;
    }
    for (auto& cp : aCrossingPtList)
        if (cp->Seg && cp->Seg->FFirstSub)
            cp->Seg = cp->Seg->FLastSub;
    RelinkSubSegs(ClearFlag);
    ReplaceSplitSegs();
}

TCrossingPairList TCurveList::BuildCrossingPairlist(TCrossingPtList& aCrossingPtList)
{
    return PairsOfPieces(SegmentsInIndexOrder(aCrossingPtList));
}

TCrossingPairList TCurveList::PairsOfPieces(std::span<TQSegment* const> at)
{
    // The pairs in the order of their segments' serial numbers, each once: equal keys name the
    // same segments, so the pairs are sorted and thinned as keys and only those kept are made.
    struct TEntry {
        uint64_t KA, KB;
        TQSegment *A, *B;
    };
    std::vector<TEntry> e;
    e.reserve(at.size() / 2);
    for (size_t i = 0; i + 1 < at.size(); i += 2) {
        TQSegment* a = at[i];
        TQSegment* b = at[i + 1];
        if (IdentityCompare(a, b) > 0)
            std::swap(a, b);
        e.push_back({SerialKey(a), SerialKey(b), a, b});
    }
    SerialBucketSortTies(
        e, [](const TEntry& x) { return x.KA; },
        [](const TEntry& x, const TEntry& y) { return x.KA != y.KA ? x.KA < y.KA : x.KB < y.KB; },
        [](const TEntry& x, const TEntry& y) { return x.KB < y.KB; });
    TCrossingPairList pairs;
    pairs.reserve(e.size());
    for (size_t i = 0; i < e.size(); ++i) {
        if (i > 0 && e[i].KA == e[i - 1].KA && e[i].KB == e[i - 1].KB)
            continue;
        auto p = std::make_unique<TCrossingPair>();
        p->SegA = e[i].A;
        p->SegB = e[i].B;
        p->JunctionNo = -1;
        pairs.push_back(std::move(p));
    }
    return pairs;
}

void TCurveList::RemoveDuplicateCrossingPairs(TCrossingPairList& aCrossingPairList)
{
    for (auto& p : aCrossingPairList)
        if (IdentityCompare(p->SegA, p->SegB) > 0)
            std::swap(p->SegA, p->SegB);
    std::vector<TCrossingPair*> v;
    v.reserve(aCrossingPairList.size());
    for (auto& p : aCrossingPairList)
        v.push_back(p.get());
    std::stable_sort(v.begin(), v.end(), [](TCrossingPair* a, TCrossingPair* b) {
        if (int r = IdentityCompare(a->SegA, b->SegA))
            return r < 0;
        return IdentityCompare(a->SegB, b->SegB) < 0;
    });
    for (size_t i = v.size(); i-- > 1;) {
        TCrossingPair* e = v[i - 1];
        TCrossingPair* l = v[i];
        if (e->SegA == e->SegB)
            e->SegA = e->SegB = nullptr;
        else if (e->SegA == l->SegA && e->SegB == l->SegB)
            l->SegA = l->SegB = nullptr;
    }
}

TJunctionList TCurveList::BuildJunctionPtList(const TCrossingPairList& aPairList)
{
    TJunctionList L;
    for (size_t i = 0; i < aPairList.size(); ++i) {
        auto J = std::make_unique<::TJunctionPt>();
        const TPointF e = aPairList[i]->SegA ? aPairList[i]->SegA->FEndPt : TPointF{0, 0};
        J->X = RoundCurrent(double(e.X)); // saturates: a crossing far off the grid stays far off
        J->Y = RoundCurrent(double(e.Y));
        J->IndexNo = int32_t(i);
        L.push_back(std::move(J));
    }
    if (!L.empty()) {
        TJunctionPtSnapper snapper(&L, 7);
        snapper.SnapJunctionPts();
    }
    return L;
}

void TCurveList::LinkDegenToValid()
{
    for (TQSegment* p : Flist) {
        if (p->FIsDegen)
            continue;
        for (TQSegment* d = p->FNext; d && d != p && d->FIsDegen; d = d->FNext)
            d->FFirstSub = p;
        for (TQSegment* d = p->FPrev; d && d != p && d->FIsDegen; d = d->FPrev)
            d->FLastSub = p;
    }
}

void TCurveList::ReindexPairJunctionNo(TCrossingPairList& pairs, TJunctionList& junctions, bool SnapEndPts)
{
    // A segment snapped here is made again from its ends and control point alone, so snapping it
    // once more to the point an end already sits at changes nothing: the list's segments snapped
    // are marked (by serial number, where those lie close together) and such repeats left out.
    uint64_t lo = UINT64_MAX, hi = 0;
    if (SnapEndPts)
        for (const TQSegment* s : Flist) {
            lo = std::min(lo, s->FSerial);
            hi = std::max(hi, s->FSerial);
        }
    std::vector<uint8_t> snapped(lo <= hi && hi - lo <= 4 * uint64_t(Flist.size()) + 64 ? size_t(hi - lo) + 1 : 0, 0);
    auto snap = [&](TQSegment* s, bool end, float x, float y) {
        const size_t k = size_t(s->FSerial - lo);
        const bool marked = s->FSerial >= lo && k < snapped.size();
        if (marked && snapped[k]) {
            const TPointF at = end ? s->FEndPt : s->FStartPt, to{x, y};
            if (std::memcmp(&at, &to, sizeof at) == 0)
                return;
        }
        if (end)
            s->SnapEndPtTo(x, y, 20);
        else
            s->SnapStartPtTo(x, y, 20);
        if (marked)
            snapped[k] = 1;
    };
    for (auto& J : junctions) {
        if (J->IndexNo < 0 || J->IndexNo >= int32_t(pairs.size()))
            continue;
        TCrossingPair* P = pairs[size_t(J->IndexNo)].get();
        P->JunctionNo = J->JunctionNo;
        if (SnapEndPts && P->SegA && P->SegB) {
            TQSegment* na = P->SegA->FNext;
            TQSegment* nb = P->SegB->FNext;
            const float x = float(J->X), y = float(J->Y);
            snap(P->SegA, true, x, y);
            snap(P->SegB, true, x, y);
            if (na)
                snap(na, false, x, y);
            if (nb)
                snap(nb, false, x, y);
        }
    }
    // junction numbers lie close together: one bucket per number
    SerialBucketSortTies(
        junctions, [](const std::unique_ptr<TJunctionPt>& j) { return uint64_t(int64_t(j->JunctionNo)); },
        JunctionNoLess, [](const std::unique_ptr<TJunctionPt>&, const std::unique_ptr<TJunctionPt>&) { return false; });
    // Only degenerate segments get sub links below, and none turns degenerate until the end: they
    // are noted here, so that clearing the links again afterwards visits them alone.
    std::vector<TQSegment*> degens;
    for (TQSegment* s : Flist) {
        s->FFirstSub = s->FLastSub = nullptr;
        if (s->FIsDegen)
            degens.push_back(s);
    }
    LinkDegenToValid();
    for (size_t i = pairs.size(); i-- > 0;) {
        TCrossingPair* P = pairs[i].get();
        auto clear = [&] { P->SegA = P->SegB = nullptr; };
        if (!P->SegA || !P->SegB) {
            clear();
            continue;
        }
        if (P->SegA->FIsDegen) {
            P->SegA->FJ1 = -1;
            P->SegA = P->SegA->FFirstSub;
        }
        if (P->SegB && P->SegB->FIsDegen) {
            P->SegB->FJ1 = -1;
            P->SegB = P->SegB->FFirstSub;
        }
        if (!P->SegA || !P->SegB) {
            clear();
            continue;
        }
        TQSegment* A = P->SegA->FNext;
        TQSegment* B = P->SegB->FNext;
        if (A && A->FIsDegen) {
            A->FJ0 = -1;
            A = A->FLastSub;
        }
        if (B && B->FIsDegen) {
            B->FJ0 = -1;
            B = B->FLastSub;
        }
        if (!A || !B) {
            clear();
            continue;
        }
        P->SegA->FJ1 = P->SegB->FJ1 = A->FJ0 = B->FJ0 = P->JunctionNo;
        auto splice = [](TQSegment* S, TQSegment* T) {
            if (S->FNext == T)
                return;
            TQSegment* oldNext = S->FNext;
            TQSegment* tPrev = T->FPrev;
            Link(tPrev, oldNext);
            Link(S, T);
        };
        splice(P->SegA, A);
        splice(P->SegB, B);
    }
    for (TQSegment* s : degens)
        s->FFirstSub = s->FLastSub = nullptr;
    if (SnapEndPts) {
        for (auto& J : junctions) {
            if (J->IndexNo < 0 || J->IndexNo >= int32_t(pairs.size()))
                continue;
            TCrossingPair* P = pairs[size_t(J->IndexNo)].get();
            if (!P->SegA || !P->SegB)
                continue;
            const TPointF jp{float(J->X), float(J->Y)};
            for (TQSegment* s : {P->SegA, P->SegB}) {
                s->FJ1 = J->JunctionNo;
                if (!PtSame(s->FEndPt, jp))
                    s->SnapEndPtTo(jp.X, jp.Y, 20);
                if (TQSegment* n = s->FNext) {
                    n->FJ0 = J->JunctionNo;
                    if (!PtSame(n->FStartPt, jp))
                        n->SnapStartPtTo(jp.X, jp.Y, 20);
                }
            }
        }
    }
}

void TCurveList::PreprocessSegments()
{
    for (TQSegment* S : Flist) {
        if (!S->FNext)
            continue;
        TQSegment* L = S->GetValidLeft();
        TQSegment* R = ValidRightOf(S->FNext);
        if (!L || !R)
            continue;
        if (!PtSame(L->FEndPt, R->FStartPt)) {
            const TPointF m = Mid(L->FEndPt, R->FStartPt);
            L->SnapEndPtTo(m.X, m.Y, 0);
            R->SnapStartPtTo(m.X, m.Y, 0);
        }
        if (!L->FIsLine && PtSegDistSqr(L->FStartPt, L->FEndPt, L->FCurvePt) < SnapDist2)
            L->AssignLine(L->FStartPt, L->FEndPt, 1);
    }
}

void TCurveList::RunIntersectionStage(bool BetweenContours, TCrossingPairList& aPairs, TJunctionList& aJunctions)
{
    aPairs.clear();
    aJunctions.clear();
    // The sweep reorders the list but changes no link: checked here, while the list still runs in
    // the order its segments lie in memory, the links give the same answer as after the sweep.
    const bool linked = ValidateSegList();
    std::vector<TBounds2D> segBounds;
    // the sweep's shared ends serve the nearby-crossing search too (the list's ends are the same)
    TSharedEnds ends(nullptr);
    const bool reuse = FEndsMeetOnce && !BetweenContours;
    TIntersectionList IL = SweepIntersections(BetweenContours, &segBounds, reuse ? &ends : nullptr);
    if (InsertMissingPts(IL, &segBounds, reuse ? &ends : nullptr))
        Assert(linked, "curveclass", __LINE__);
    aPairs = SplitAndPairCrossings(IL, true);
    aJunctions = BuildJunctionPtList(aPairs);
    ReindexPairJunctionNo(aPairs, aJunctions, true);
    // Segments that turned degenerate when their ends were snapped to the junctions are freed
    // next; no pair may keep one (later stages take a pair without segments as none).
    for (auto& P : aPairs)
        if ((P->SegA && P->SegA->FIsDegen) || (P->SegB && P->SegB->FIsDegen))
            P->SegA = P->SegB = nullptr;
    DeleteDegenSegs();
}

void TCurveList::IntersectSegs(TCrossingPairList& aPairs, TJunctionList& aJunctions)
{
    RunIntersectionStage(false, aPairs, aJunctions);
}

void TCurveList::IntersectContourSegs(TCrossingPairList& aPairs, TJunctionList& aJunctions)
{
    RunIntersectionStage(true, aPairs, aJunctions);
}

std::vector<TJunctionSeg> TCurveList::BuildJunctionSegList() const
{
    std::vector<TJunctionSeg> r;
    size_t n = 0;
    for (const TQSegment* s : Flist)
        n += s->FJ0 >= 0 && s->FJ1 >= 0;
    r.reserve(n);
    for (TQSegment* s : Flist) {
        if (s->FJ0 < 0 || s->FJ1 < 0)
            continue;
        TJunctionSeg& j = r.emplace_back();
        j.JL = std::min(s->FJ0, s->FJ1);
        j.JH = std::max(s->FJ0, s->FJ1);
        j.Flipped = s->FJ1 < s->FJ0;
        j.Seg = s;
    }
    SerialBucketSort(
        r, [](const TJunctionSeg& j) { return uint64_t(j.JL); },
        [](const TJunctionSeg& a, const TJunctionSeg& b) { return CompareJunctionSegs(&a, &b) < 0; });
    return r;
}

int32_t TCurveList::FindJunctionIndex(int32_t JunctionNo, const TJunctionList& aList)
{
    auto it = std::lower_bound(aList.begin(), aList.end(), JunctionNo,
                               [](const std::unique_ptr<::TJunctionPt>& a, int32_t n) { return a->JunctionNo < n; });
    if (it == aList.end() || (*it)->JunctionNo != JunctionNo)
        return -1;
    return int32_t(it - aList.begin());
}

bool TCurveList::ValidateJunctionListOrder(const TJunctionList& aJunctionList)
{
    for (size_t i = 1; i < aJunctionList.size(); ++i)
        if (aJunctionList[i]->JunctionNo < aJunctionList[i - 1]->JunctionNo)
            return false;
    return true;
}

bool TCurveList::ValidateSegIsAtJunction(const TQSegment* Seg, const TJunctionList& aJunctionlist)
{
    auto at = [&](int32_t j, const TPointF& p) {
        const int32_t k = FindJunctionIndex(j, aJunctionlist);
        return k >= 0 && p.X == float(aJunctionlist[size_t(k)]->X) && p.Y == float(aJunctionlist[size_t(k)]->Y);
    };
    if (Seg->FJ0 >= 0 && !at(Seg->FJ0, Seg->FStartPt))
        return false;
    if (Seg->FJ1 >= 0 && !at(Seg->FJ1, Seg->FEndPt))
        return false;
    return true;
}

bool TCurveList::ValidateSegsAreAtJunctions(const TJunctionList& aJunctionlist) const
{
    for (TQSegment* s : Flist)
        if (!ValidateSegIsAtJunction(s, aJunctionlist))
            return false;
    return true;
}

// --- Winding counts ------------------------------------------------------------------------------------

void TCurveList::RecalcOverlappingSegs()
{
    // Segments with equal boxes are grouped by a hash instead of a sort; each group keeps list
    // order, so the pair tests run as after the stable sort by box.
    std::vector<TQSegment*> segs;
    std::vector<TBoxKey> keys;
    segs.reserve(Flist.size());
    keys.reserve(Flist.size());
    for (TQSegment* s : Flist) {
        s->FOverlapCount = 0;
        if (!s->FIsDegen) {
            segs.push_back(s);
            keys.push_back({s->FBounds.Min.X, s->FBounds.Min.Y, s->FBounds.Max.X, s->FBounds.Max.Y});
        }
    }
    ForEachEqualBoxPair(keys, [&segs](size_t i, size_t j) {
        TQSegment *a = segs[i], *b = segs[j];
        if (!a->IsDifferentFrom(b) || !a->IsDifferentFromReverse(b)) {
            ++a->FOverlapCount;
            ++b->FOverlapCount;
        }
    });
}

void TCurveList::RecalcOverlappingSegsBySort()
{
    // The boxes sit beside the pointers, so the sort does not reach into the segments.
    struct TKeyed {
        TBounds2D B;
        TQSegment* S;
    };
    std::vector<TKeyed> v;
    for (TQSegment* s : Flist) {
        s->FOverlapCount = 0;
        if (!s->FIsDegen)
            v.push_back({s->FBounds, s});
    }
    std::stable_sort(v.begin(), v.end(),
                     [](const TKeyed& a, const TKeyed& b) { return a.S != b.S && CompareBoundsKeys(a.B, b.B) < 0; });
    size_t i = 0;
    while (i < v.size()) {
        size_t k = i + 1;
        while (k < v.size() && v[k].B == v[i].B)
            ++k;
        for (size_t a = i; a < k; ++a)
            for (size_t b = a + 1; b < k; ++b)
                if (!v[a].S->IsDifferentFrom(v[b].S) || !v[a].S->IsDifferentFromReverse(v[b].S)) {
                    ++v[a].S->FOverlapCount;
                    ++v[b].S->FOverlapCount;
                }
        i = k;
    }
}

namespace {
// What the winding of two contours that do not cross reads of each: read once when one contour
// meets many others. The sample point is taken when first needed.
struct TContourFacts {
    TBounds2D Bounds;
    float Area = 0;
    TPointF Pt;
    bool HavePt = false;
};

TContourFacts FactsOf(TCurveContour* c) { return {c->GetBounds(), c->GetTotalArea(), {}, false}; }

void PairWinding(TCurveContour* c1, TCurveContour* c2, TContourFacts& f1, TContourFacts& f2)
{
    const TBounds2D &b1 = f1.Bounds, &b2 = f2.Bounds;
    if (!BoundsOverlapTol(b1, b2, 5))
        return;
    const float a1 = f1.Area, a2 = f2.Area;
    if (!BoundsEqualTol(b1, b2, 2)) {
        // A ring that runs twice along coincident edges has an inflated area: bounds that lie inside
        // the other's decide first which contour is the inner one.
        bool firstSmall;
        if (BoundsInsideTol(b1, b2, 0) != BoundsInsideTol(b2, b1, 0))
            firstSmall = BoundsInsideTol(b1, b2, 0);
        else
            firstSmall = std::fabs(a1) <= std::fabs(a2);
        TCurveContour* small = firstSmall ? c1 : c2;
        TCurveContour* large = firstSmall ? c2 : c1;
        TContourFacts& fs = firstSmall ? f1 : f2;
        const TContourFacts& fl = firstSmall ? f2 : f1;
        if (!fs.HavePt) {
            fs.Pt = small->GetNonOverlappingSegPt();
            fs.HavePt = true;
        }
        // GetWindingCount's own first test: a point off the other's box counts 0.
        if (large->FList.size() > 1 && PtInBoundsTol(fs.Pt, fl.Bounds, 2))
            small->FWindingDelta += large->GetWindingCount(fs.Pt) / 2;
    } else if (a1 <= 0 && a2 <= 0) {
        c2->FWindingDelta -= 2;
    } else if (a1 > 0 && a2 > 0) {
        c2->FWindingDelta += 2;
    }
}
} // namespace

void TCurveList::AddContourPairWinding(TCurveContour* c1, TCurveContour* c2)
{
    TContourFacts f1 = FactsOf(c1), f2 = FactsOf(c2);
    PairWinding(c1, c2, f1, f2);
}

void TCurveList::AddCrossingPairWinding(TCurveContour* c1, TCurveContour* c2)
{
    if (!BoundsOverlapTol(c1->GetBounds(), c2->GetBounds(), 5))
        return;
    for (TCurveContour* c : {c1, c2})
        for (TQSegment* s : c->FSkipList) {
            s->FWindingDelta = 0;
            s->FFlag = 0;
        }
    bool found = false;
    const auto& A = c1->FSortedSkipEntrylist;
    const auto& B = c2->FSortedSkipEntrylist;
    if (A.size() == c1->FSkipList.size()) {
        // The junctions the two share, in the order of the loop below.
        static thread_local std::vector<std::pair<int32_t, int32_t>> hits;
        using TEntryPtr = std::unique_ptr<TSortedSkipEntry>;
        MatchSkipEntries(
            A, B, [](const TEntryPtr& e) { return e->Jout; }, [](const TEntryPtr& e) { return e->SkipIndex; }, hits);
        for (const auto& [k, q] : hits)
            if (TQSegment::SegCrossoverCounts(c1->FSkipList[size_t(k)]->FPrev, B[size_t(q)]->Seg->FPrev))
                found = true;
    } else {
        for (TQSegment* s : c1->FSkipList)
            for (const auto& e : c2->GetFilteredSkipEntrys(s->FJ0))
                if (TQSegment::SegCrossoverCounts(s->FPrev, e->Seg->FPrev))
                    found = true;
    }
    if (!found) {
        AddContourPairWinding(c1, c2);
        return;
    }
    TQSegment* s1 = c1->UpdateWindingCount();
    TQSegment* s2 = c2->UpdateWindingCount();
    if (!s1 || !s2)
        return;
    c1->FWindingDelta += c2->GetWindingCount(s1->Eval(0.5f)) / 2 - s1->FFlag;
    c2->FWindingDelta += c1->GetWindingCount(s2->Eval(0.5f)) / 2 - s2->FFlag;
}

void TCurveList::ApplyContourWindingDeltas()
{
    for (auto& cp : FContourlist) {
        TCurveContour* c = cp.get();
        if (c->GetTotalArea() < 0)
            c->FWindingDelta -= 2;
        const int32_t d = c->FWindingDelta;
        if (!c->FSkipList.empty()) {
            TQSegment* first = c->FSkipList.front();
            int32_t a = first->FWindingCount + d;
            TQSegment* s = first;
            size_t guard = 0;
            do {
                if (s->FJ0 >= 0)
                    a = s->FWindingCount + d;
                s->FWindingCount = a;
                s = s->FNext;
            } while (s && s != first && ++guard <= Flist.size());
        } else if (d != 0) {
            for (TQSegment* s : c->FList)
                s->FWindingCount += d;
        }
    }
}

void TCurveList::SetIntersectingContoursWindingCount()
{
    for (auto& c : FContourlist) {
        c->FWindingDelta = 0;
        for (TQSegment* s : c->FList)
            s->FWindingCount = 0;
    }
    const TWindingIndexOn indexOn(FContourlist);
    // A pair whose bounds do not meet is passed over at once; the rest go in the order of a
    // double loop (a contour's segment counts keep the last pair's values).
    std::vector<TBounds2D> bounds;
    for (auto& c : FContourlist)
        bounds.push_back(c->GetBounds());
    const auto pairs = OverlappingBoxPairs(bounds, 5);
    if (!IndexedCrossingWinding() || !AddCrossingPairWindingsIndexed(pairs))
        for (const auto& [i, j] : pairs)
            AddCrossingPairWinding(FContourlist[size_t(i)].get(), FContourlist[size_t(j)].get());
    ApplyContourWindingDeltas();
}

void TCurveList::SetNonIntersectingContoursWindingCount()
{
    for (auto& c : FContourlist) {
        c->FWindingDelta = 0;
        bool allBridging = !c->FList.empty();
        if (c->FCountsCleared) {
            // The counts are 0 already: one segment that is not a bridge settles the flag.
            c->FCountsCleared = false;
            allBridging = allBridging && std::all_of(c->FList.begin(), c->FList.end(),
                                                     [](const TQSegment* s) { return s->FFlag == -1; });
        } else {
            for (TQSegment* s : c->FList) {
                s->FWindingCount = 0;
                allBridging = allBridging && s->FFlag == -1;
            }
        }
        c->FInvalidContour = allBridging;
        c->FSkipList.clear();
        c->FSortedSkipEntrylist.clear();
    }
    const TWindingIndexOn indexOn(FContourlist);
    // Only contours whose bounds meet change each other's count (the pair test's first check).
    std::vector<TBounds2D> bounds;
    std::vector<TCurveContour*> valid;
    std::vector<TContourFacts> facts;
    for (auto& c : FContourlist)
        if (!c->FInvalidContour) {
            valid.push_back(c.get());
            facts.push_back(FactsOf(c.get()));
            bounds.push_back(facts.back().Bounds);
        }
    // The rebuilt rings range from slivers to the outline of the whole set: the levelled grid
    // meets each large box only with the boxes near it (the same pairs, in the same order).
    for (const auto& [i, j] : LayeredOverlappingBoxPairs(bounds, 5))
        PairWinding(valid[size_t(i)], valid[size_t(j)], facts[size_t(i)], facts[size_t(j)]);
    ApplyContourWindingDeltas();
}

bool TCurveList::ValidateJunctionToPairlist(const TJunctionList& aJunctionlist, const TCrossingPairList& aPairlist)
{
    for (auto& J : aJunctionlist)
        if (J->IndexNo >= int32_t(aPairlist.size()))
            return false;
    return true;
}

bool TCurveList::SetSegCrossOverCount(const TCrossingPairList& aIntersectionList, const TJunctionList& aJunctionList)
{
    if (!ValidateJunctionToPairlist(aJunctionList, aIntersectionList))
        throw Exception("ValidateJunctionToPairlist");
    bool result = false;
    size_t i = 0;
    while (i < aJunctionList.size()) {
        const int32_t jn = aJunctionList[i]->JunctionNo;
        std::vector<TQSegment*> segs;
        for (; i < aJunctionList.size() && aJunctionList[i]->JunctionNo == jn; ++i) {
            const int32_t idx = aJunctionList[i]->IndexNo;
            if (idx < 0)
                continue;
            TCrossingPair* P = aIntersectionList[size_t(idx)].get();
            for (TQSegment* s : {P->SegA, P->SegB})
                if (s && std::find(segs.begin(), segs.end(), s) == segs.end())
                    segs.push_back(s);
        }
        bool stop = false;
        for (size_t a = 0; a < segs.size() && !stop; ++a)
            for (size_t b = a + 1; b < segs.size(); ++b) {
                if (segs[a]->FIsDegen || segs[b]->FIsDegen) {
                    result = false;
                    stop = true;
                    break;
                }
                if (TQSegment::SegCrossoverCounts(segs[a], segs[b]))
                    result = true;
            }
    }
    return result;
}

// --- Relinking -----------------------------------------------------------------------------------------

TQSegment* TCurveList::GetNextJunctionSeg(TQSegment* seg, const TJunctionList& jl, const TCrossingPairList& pl,
                                          const TJunctionIndex* index)
{
    // Called once a segment of every rebuilt ring: the scratch list keeps its room between calls.
    static thread_local std::vector<TQSegment*> arrivals;
    arrivals.clear();
    auto addPair = [&](int32_t idx) {
        if (idx < 0 || idx >= int32_t(pl.size()))
            return;
        TCrossingPair* P = pl[size_t(idx)].get();
        if (!P->SegA || !P->SegB)
            return;
        arrivals.push_back(P->SegA);
        arrivals.push_back(P->SegB);
    };
    size_t count = 0;
    if (const int32_t* nos = index ? index->IndexNosOf(seg->FJ1, count) : nullptr) {
        for (size_t k = 0; k < count; ++k)
            addPair(nos[k]);
    } else {
        int32_t k = index ? index->Find(seg->FJ1) : FindJunctionIndex(seg->FJ1, jl);
        for (; k >= 0 && k < int32_t(jl.size()) && jl[size_t(k)]->JunctionNo == seg->FJ1; ++k)
            addPair(jl[size_t(k)]->IndexNo);
    }
    return NextJunctionSegOf(seg, arrivals);
}

TQSegment* TCurveList::NextJunctionSegOf(TQSegment* seg, std::span<TQSegment* const> arrivals)
{
    static thread_local std::vector<TQSegment*> cands;
    static thread_local std::vector<TSortedSeg> entries;
    static thread_local std::vector<TSortedSeg*> v;
    cands.clear();
    entries.clear();
    v.clear();
    // The ways on, each once, in the order the arrivals name them (a segment of several pairs there
    // arrives once a pair): a few are checked against those listed, many through a table by
    // serial number.
    uint64_t checks = 0;
    if (arrivals.size() <= 32) {
        for (TQSegment* a : arrivals)
            if (TQSegment* n = a->FNext) {
                size_t c = 0;
                while (c < cands.size() && cands[c] != n)
                    ++c;
                checks += c < cands.size() ? c + 1 : c;
                if (c == cands.size())
                    cands.push_back(n);
            }
    } else {
        static thread_local std::vector<TQSegment*> table;
        size_t size = 16;
        while (size < 2 * arrivals.size())
            size *= 2;
        table.assign(size, nullptr);
        for (TQSegment* a : arrivals) {
            TQSegment* n = a->FNext;
            if (!n)
                continue;
            const uint64_t h = n->FSerial * 0x9E3779B97F4A7C15ull;
            size_t at = size_t(h >> 32) & (size - 1);
            for (; table[at] && table[at] != n; at = (at + 1) & (size - 1))
                ++checks;
            ++checks;
            if (!table[at]) {
                table[at] = n;
                cands.push_back(n);
            }
        }
    }
    JunctionWayChecks() += checks;
    if (cands.empty())
        return seg->FNext;
    // With one way on left unwalked there is no angle to compare.
    size_t openCount = 0;
    TQSegment* open = LastUnwalkedWay<TQSegment>(cands, openCount);
    if (openCount <= 1)
        return open;
    for (TQSegment* c : cands)
        if (c->FContourIndex < 0) {
            TSortedSeg e;
            e.Seg = c;
            e.Angle = c->GetSegExitAngle(seg, 0);
            entries.push_back(e);
        }
    for (TSortedSeg& e : entries) // pointers taken once the list no longer grows
        v.push_back(&e);
    InsertionSort(v, CompareSortedSegs);
    return v.front()->Seg;
}

void TCurveList::RebuildLinkedContours(const TJunctionList& Junctionlist, const TCrossingPairList& Intersectionlist,
                                       bool ClearContourIndex, bool ClearCounts)
{
    const TJunctionIndex index(Junctionlist);
    // Each junction's arriving segments (both of every pair with both, in the junction list's
    // order), read from one flat table by junction number: the pairs do not change during the
    // walks, only the links of their segments do.
    std::vector<int32_t> arrStart;
    std::vector<TQSegment*> arrSegs;
    {
        size_t n = 0;
        const bool table = !Junctionlist.empty() && index.IndexNosOf(Junctionlist.front()->JunctionNo, n);
        if (table) {
            const int32_t top = Junctionlist.back()->JunctionNo;
            arrStart.assign(size_t(top) + 2, 0);
            arrSegs.reserve(2 * Intersectionlist.size());
            for (int32_t j = 0; j <= top; ++j) {
                arrStart[size_t(j)] = int32_t(arrSegs.size());
                const int32_t* nos = index.IndexNosOf(j, n);
                for (size_t k = 0; k < n; ++k) {
                    const int32_t idx = nos[k];
                    if (idx < 0 || idx >= int32_t(Intersectionlist.size()))
                        continue;
                    const TCrossingPair* P = Intersectionlist[size_t(idx)].get();
                    if (!P->SegA || !P->SegB)
                        continue;
                    arrSegs.push_back(P->SegA);
                    arrSegs.push_back(P->SegB);
                }
            }
            arrStart[size_t(top) + 1] = int32_t(arrSegs.size());
        }
    }
    auto nextAtJunction = [&](TQSegment* seg) {
        const int32_t j = seg->FJ1;
        if (arrStart.empty() || j < 0 || size_t(j) + 1 >= arrStart.size())
            return GetNextJunctionSeg(seg, Junctionlist, Intersectionlist, &index);
        const size_t a = size_t(arrStart[size_t(j)]), b = size_t(arrStart[size_t(j) + 1]);
        return NextJunctionSegOf(seg, std::span<TQSegment* const>(arrSegs.data() + a, b - a));
    };
    // The segments not yet walked, one set per winding count in serial order; each ring starts
    // at a seeded random rank of the lowest count's set.
    TSerialBuckets<TQSegment> lookup;
    for (TQSegment* s : Flist) {
        if (s->FContourIndex == DeletedContourIndex)
            continue;
        if (ClearContourIndex)
            s->FContourIndex = -1;
        if (s->FOverlapCount > 0)
            s->FWindingCount = OverlapWindingCount;
        lookup.Add(s->FWindingCount, s->FSerial, s);
    }
    lookup.Seal();
    ReIndex();
    std::mt19937 rng(0x5eed);
    auto takeOut = [&](TQSegment* s) { lookup.Erase(s->FWindingCount, s->FSerial); };
    // each ring is gathered in one scratch list and its contour's list sized once from it
    TSegVec ring;
    for (size_t bucket = 0; bucket < lookup.BucketCount();) {
        const size_t left = lookup.SizeOf(bucket);
        if (left == 0) {
            ++bucket;
            continue;
        }
        TQSegment* aSeg = lookup.Nth(bucket, std::uniform_int_distribution<size_t>(0, left - 1)(rng)).Ptr;
        auto c = std::make_unique<TCurveContour>();
        c->FIndexNo = int32_t(FContourlist.size());
        TCurveContour* cp = c.get();
        FContourlist.push_back(std::move(c));
        aSeg->FContourIndex = -1;
        TQSegment* seg = aSeg;
        // The ring's bounds and area are summed as its segments come in, while they are at hand,
        // in the order (and with the steps) of the contour's own sum; no segment moves until the
        // winding stage reads them.
        TBounds2D box = EmptyBounds2D;
        double area = 0;
        // A segment is out of the lookup before it is added, so its count is not read again
        // (a later take-out by count finds nothing either way).
        ring.clear();
        auto add = [&](TQSegment* s) {
            s->FContourIndex = cp->FIndexNo;
            ring.push_back(s);
            if (ClearCounts)
                s->FWindingCount = 0;
            box = BoundsUnion(box, s->FBounds);
            area += s->SignedArea();
        };
        auto closeAt = [&](TQSegment* s) {
            if (s->FNext != aSeg && aSeg->FPrev)
                TQSegment::RelinkSegments(s, aSeg->FPrev);
            takeOut(aSeg);
            add(aSeg);
        };
        for (size_t guard = 0; guard <= Flist.size() + 1; ++guard) {
            TQSegment* next;
            if (seg->FJ1 < 0) {
                next = seg->FNext;
                if (!next || next->FContourIndex >= 0)
                    break;
            } else {
                next = nextAtJunction(seg);
                if (!next) {
                    if (PtDistSqr(seg->FEndPt, aSeg->FStartPt) < 1) {
                        closeAt(seg);
                        break;
                    }
                    next = seg->FNext;
                    if (!next || next->FContourIndex >= 0)
                        break;
                } else {
                    if (!next->IsDifferentFrom(aSeg)) {
                        closeAt(seg);
                        break;
                    }
                    if (next != seg->FNext)
                        TQSegment::RelinkSegments(seg, next->FPrev);
                }
            }
            takeOut(next);
            add(next);
            seg = next;
            if (seg == aSeg)
                break;
        }
        takeOut(aSeg); // a walk that did not come round leaves its start out
        cp->SetSegList(ring);
        cp->FBounds = box;
        cp->FTotalArea = float(area);
        cp->FValid = true;
        cp->FCountsCleared = ClearCounts;
    }
}

void TCurveList::RebuildAternatingContours(TSpanList* SpanList)
{
    FContourlist.clear();
    // The segments not yet taken, in identity order: a list sorted by serial number with a mark
    // for each taken one, and the first not taken found by a cursor that only moves on.
    std::vector<TQSegment*> left;
    left.reserve(Flist.size());
    for (TQSegment* s : Flist) {
        s->FContourIndex = -1;
        left.push_back(s);
    }
    // fresh copies come in the order they were made: no sort then
    if (!std::is_sorted(left.begin(), left.end(), SerialLess()))
        std::sort(left.begin(), left.end(), SerialLess());
    left.erase(std::unique(left.begin(), left.end()), left.end());
    std::vector<uint8_t> taken(left.size(), 0);
    size_t first = 0;
    auto take = [&](TQSegment* s) {
        const auto it = std::lower_bound(left.begin(), left.end(), s, SerialLess());
        if (it != left.end() && *it == s)
            taken[size_t(it - left.begin())] = 1;
    };
    // each ring is gathered in one scratch list and its contour's list sized once from it
    TSegVec ring;
    for (;;) {
        while (first < left.size() && taken[first])
            ++first;
        if (first == left.size())
            break;
        TQSegment* aObj = left[first];
        TCurveContour* c = nullptr;
        ring.clear();
        TQSegment* seg = aObj;
        for (size_t guard = 0; guard <= Flist.size() + 1; ++guard) {
            TQSegment* next;
            if (seg->FJ1 < 0) {
                next = seg->FNext;
                if (!next || next->FContourIndex >= 0)
                    break;
            } else {
                next = SpanList->GetNextUnusedClockwiseSegStep(seg);
                if (!next)
                    break;
                if (next != seg->FNext && next->FPrev)
                    TQSegment::RelinkSegments(seg, next->FPrev);
            }
            take(next);
            if (!c) {
                auto nc = std::make_unique<TCurveContour>();
                nc->FIndexNo = int32_t(FContourlist.size());
                c = nc.get();
                FContourlist.push_back(std::move(nc));
            }
            next->FContourIndex = c->FIndexNo;
            ring.push_back(next);
            seg = next;
            if (next == aObj)
                break;
        }
        if (c)
            c->SetSegList(ring);
        take(aObj);
    }
}

namespace {
// Takes A and the piece B running back along it out of their rings, joining each ring round them;
// A and B are left linked to each other.
void UnlinkMirrorPair(TQSegment* A, TQSegment* B)
{
    TQSegment *An = A->FNext, *Ap = A->FPrev, *Bn = B->FNext, *Bp = B->FPrev;
    if (An != B) {
        Link(Bp, An);
        Link(A, B);
    }
    if (Bn != A) {
        Link(Ap, Bn);
        Link(B, A);
    }
}
} // namespace

void TCurveList::RelinkEmptyContours()
{
    const std::vector<TJunctionSeg> js = BuildJunctionSegList();
    size_t i = 0;
    std::vector<TQSegment*> nf, f; // one pair of junctions' segments each way, reused
    while (i < js.size()) {
        size_t k = i;
        nf.clear();
        f.clear();
        for (; k < js.size() && js[k].JL == js[i].JL && js[k].JH == js[i].JH; ++k)
            (js[k].Flipped ? f : nf).push_back(js[k].Seg);
        while (!nf.empty() && !f.empty()) {
            TQSegment* A = nf.front();
            nf.erase(nf.begin());
            for (size_t m = 0; m < f.size(); ++m)
                if (f[m]->IsMirrorSeg(A)) {
                    TQSegment* B = f[m];
                    f.erase(f.begin() + std::ptrdiff_t(m));
                    UnlinkMirrorPair(A, B);
                    A->FContourIndex = B->FContourIndex = DeletedContourIndex;
                    break;
                }
        }
        i = k;
    }
}

void TCurveList::RelinkDoublebackSegs()
{
    for (TQSegment* S : Flist) {
        if (S->FContourIndex == DeletedContourIndex)
            continue;
        TQSegment* N = S->FNext;
        if (!N || N == S || N->FContourIndex == DeletedContourIndex || S->IsDifferentFromReverse(N))
            continue;
        S->FContourIndex = N->FContourIndex = DeletedContourIndex;
        TQSegment* a = S;
        TQSegment* b = N;
        while (a->FPrev && b->FNext && a->FPrev != N && b->FNext != S && a->FPrev != b->FNext &&
               !a->FPrev->IsDifferentFromReverse(b->FNext)) {
            a = a->FPrev;
            b = b->FNext;
            a->FContourIndex = b->FContourIndex = DeletedContourIndex;
            if (a == S)
                break;
        }
        TQSegment* ap = a->FPrev;
        TQSegment* bn = b->FNext;
        if (ap == b || !ap || !bn)
            continue; // the whole ring doubles back on itself
        Link(b, a);
        Link(ap, bn);
    }
}

namespace {
// A line split at points of its ring: its old end and next piece, and the pieces made after it.
struct TRingSplit {
    TQSegment* Seg;
    TPointF End;
    TQSegment* Next;
    TSegVec Made;
    TPointF Curve; // the line's control point and mark before the split
    bool Degen;
};

// The stem cut's lists, reused from ring to ring.
struct TStemScratch {
    TSegVec Ring, Out;
    std::vector<TPointF> Pts;
    std::vector<std::pair<double, TPointF>> Cuts;
    std::vector<TRingSplit> Splits;
    std::vector<std::pair<uint64_t, uint32_t>> Ends; // a line's ends as a key, its place in Ring
    std::vector<std::pair<uint64_t, uint32_t>> At;   // a piece's serial number, its place in Ring
    std::vector<char> Gone, Taken;
    std::vector<uint32_t> Live; // the places of the pieces that are not degenerate, in ring order
    std::vector<TPointF> Twice; // points two or more of those start from, in Pts order, before any split
    uint64_t TwiceBits[16] = {}; // a bit for each of those by its hash: most points are turned down here
    bool StartsKnown = false;    // Twice holds them all (no start is a NaN)
    // a grid over Pts for long rings: cell lists by cell, point numbers in Pts order
    std::vector<uint32_t> CellStart, CellPts, Cand, Stamp;

    size_t Place(const TQSegment* s) const
    {
        const auto it = std::lower_bound(At.begin(), At.end(), std::make_pair(s->FSerial, uint32_t(0)));
        return it->second;
    }
};

// Cells at least twice the tolerance wide over a long ring's points, so that a line whose x range
// holds many points asks only the points near it; Cell 0 (a short ring) scans the points by x.
struct TPointGrid {
    double MinX = 0, MinY = 0, Cell = 0;
    int NX = 0, NY = 0;
    int CellX(double x) const { return std::clamp(int(std::floor((x - MinX) / Cell)), 0, NX - 1); }
    int CellY(double y) const { return std::clamp(int(std::floor((y - MinY) / Cell)), 0, NY - 1); }
};

TPointGrid BuildPointGrid(TStemScratch& W, float Tol)
{
    TPointGrid g;
    const size_t n = W.Pts.size();
    if (n <= 64)
        return g;
    double x0 = W.Pts.front().X, x1 = x0, y0 = W.Pts.front().Y, y1 = y0;
    for (const TPointF& p : W.Pts) {
        x0 = std::min<double>(x0, p.X);
        x1 = std::max<double>(x1, p.X);
        y0 = std::min<double>(y0, p.Y);
        y1 = std::max<double>(y1, p.Y);
    }
    const double w = x1 - x0, h = y1 - y0;
    if (!std::isfinite(w) || !std::isfinite(h))
        return g; // a point at infinity: no grid (the lines look through the points in x order)
    double cell = std::max({std::sqrt(w * h / double(n)), (w + h) / double(n), 2.02 * double(Tol), 1e-6});
    while ((w / cell + 1) * (h / cell + 1) > 4.0 * double(n) + 16)
        cell *= 2;
    g.MinX = x0;
    g.MinY = y0;
    g.Cell = cell;
    g.NX = int(w / cell) + 1;
    g.NY = int(h / cell) + 1;
    const size_t cells = size_t(g.NX) * size_t(g.NY);
    W.CellStart.assign(cells + 1, 0);
    for (const TPointF& p : W.Pts)
        ++W.CellStart[size_t(g.CellY(p.Y)) * g.NX + g.CellX(p.X) + 1];
    for (size_t c = 0; c < cells; ++c)
        W.CellStart[c + 1] += W.CellStart[c];
    W.CellPts.resize(n);
    W.Cand.assign(W.CellStart.begin(), W.CellStart.end() - 1); // the next free place in each cell
    for (uint32_t i = 0; i < n; ++i)
        W.CellPts[W.Cand[size_t(g.CellY(W.Pts[i].Y)) * g.NX + g.CellX(W.Pts[i].X)]++] = i;
    W.Stamp.assign(n, 0);
    return g;
}

// std::partition_point of [first, last), looked for from hint (in [first, last]) in growing steps:
// the x ranges of a ring's lines, one after another, lie near each other among its points.
template <class It, class Pred>
It GallopPartitionPoint(It first, It last, It hint, Pred pred)
{
    if (hint != last && pred(*hint)) {
        It lo = hint + 1; // pred holds before lo
        for (std::ptrdiff_t step = 1;; step *= 2) {
            if (last - lo <= step)
                return std::partition_point(lo, last, pred);
            if (!pred(*(lo + (step - 1))))
                return std::partition_point(lo, lo + (step - 1), pred);
            lo += step;
        }
    }
    It hi = hint; // pred fails from hi on
    for (std::ptrdiff_t step = 1;; step *= 2) {
        if (hi - first <= step)
            return std::partition_point(first, hi, pred);
        if (pred(*(hi - step)))
            return std::partition_point(hi - step + 1, hi, pred);
        hi -= step;
    }
}

// A point's place among TStemScratch::TwiceBits' 1,024 bits (the same for -0 as for +0).
uint32_t TwiceHash(const TPointF& p)
{
    const float x = p.X + 0.0f, y = p.Y + 0.0f;
    uint32_t a, b;
    std::memcpy(&a, &x, 4);
    std::memcpy(&b, &y, 4);
    return uint32_t(((uint64_t(a) << 32 | b) * 0x9E3779B97F4A7C15ull) >> 54);
}

// Splits the lines of one ring (in its order) at the ring's points lying within Tol of them, at
// least Tol from their ends; the new pieces go into the ring after their line.
void SplitRingAtOwnPoints(TStemScratch& W, float Tol)
{
    W.Pts.clear();
    for (TQSegment* s : W.Ring)
        if (!s->FIsDegen)
            W.Pts.push_back(s->FStartPt);
    std::sort(W.Pts.begin(), W.Pts.end(),
              [](const TPointF& a, const TPointF& b) { return a.X < b.X || (a.X == b.X && a.Y < b.Y); });
    // the points once each (as std::unique keeps them), noting those named more than once
    W.Twice.clear();
    bool nan = false, again = false;
    size_t kept = 0;
    for (size_t i = 0; i < W.Pts.size(); ++i) {
        const TPointF p = W.Pts[i];
        nan = nan || std::isnan(p.X) || std::isnan(p.Y);
        if (kept && PtSame(W.Pts[kept - 1], p)) {
            if (!again)
                W.Twice.push_back(W.Pts[kept - 1]);
            again = true;
            continue;
        }
        again = false;
        W.Pts[kept++] = p;
    }
    W.Pts.resize(kept);
    W.StartsKnown = !nan;
    if (!W.Twice.empty()) {
        for (uint64_t& b : W.TwiceBits)
            b = 0;
        for (const TPointF& p : W.Twice) {
            const uint32_t h = TwiceHash(p);
            W.TwiceBits[h >> 6] |= uint64_t(1) << (h & 63);
        }
    }
    auto hint = W.Pts.begin(); // the last line's first point in x
    TPointGrid grid; // built when a line's x range first holds many points
    bool gridBuilt = false;
    uint32_t stamp = 0;
    W.Splits.clear();
    W.Out.clear();
    for (TQSegment* s : W.Ring) {
        W.Out.push_back(s);
        if (!s->FIsLine || s->FIsDegen)
            continue;
        const TPointF a = s->FStartPt, b = s->FEndPt;
        const double dx = double(b.X) - a.X, dy = double(b.Y) - a.Y;
        const float loX = std::min(a.X, b.X) - Tol, hiX = std::max(a.X, b.X) + Tol;
        const float loY = std::min(a.Y, b.Y) - Tol, hiY = std::max(a.Y, b.Y) + Tol;
        // (points without a NaN are in order by x: the search goes on from the last line's range)
        const auto left = [loX](const TPointF& p) { return p.X < loX; };
        const auto notRight = [hiX](const TPointF& p) { return !(hiX < p.X); };
        const auto xFrom = W.StartsKnown ? GallopPartitionPoint(W.Pts.begin(), W.Pts.end(), hint, left)
                                         : std::lower_bound(W.Pts.begin(), W.Pts.end(), loX,
                                                            [](const TPointF& p, float x) { return p.X < x; });
        const auto xTo = W.StartsKnown ? GallopPartitionPoint(xFrom, W.Pts.end(), xFrom, notRight)
                                       : std::upper_bound(xFrom, W.Pts.end(), hiX,
                                                          [](float x, const TPointF& p) { return x < p.X; });
        hint = xFrom;
        // A line near no point of its ring but its own ends has nothing to cut: an end lies 0 or
        // the line's length along it (within rounding far under Tol), never Tol from both ends.
        if (W.StartsKnown && Tol > 0 && double(Tol) > 1e-9 * (std::fabs(dx) + std::fabs(dy)) && xTo - xFrom <= 8 &&
            std::all_of(xFrom, xTo,
                        [&](const TPointF& p) { return PtSame(p, a) || PtSame(p, b) || p.Y < loY || p.Y > hiY; }))
            continue;
        const double len = std::hypot(dx, dy);
        if (len <= 2.0 * Tol)
            continue;
        W.Cuts.clear();
        const auto near = [&](const TPointF& p) {
            if (p.X < loX || p.X > hiX || p.Y < loY || p.Y > hiY)
                return;
            const double px = double(p.X) - a.X, py = double(p.Y) - a.Y;
            const double along = (px * dx + py * dy) / len, off = (dx * py - dy * px) / len;
            if (std::fabs(off) <= Tol && along >= Tol && along <= len - Tol)
                W.Cuts.emplace_back(along, p);
        };
        if (!gridBuilt && xTo - xFrom > 64) {
            grid = BuildPointGrid(W, Tol);
            gridBuilt = true;
        }
        const int steps = grid.Cell > 0 ? int(std::min(1e7, std::ceil(len / (0.99 * grid.Cell)))) : 0;
        if (grid.Cell > 0 && xTo - xFrom > 32 * (steps + 1)) {
            // the cells round points along the line, each point once, then in Pts order
            ++stamp;
            W.Cand.clear();
            int lastX = -2, lastY = -2;
            for (int k = 0; k <= steps; ++k) {
                const double t = double(k) / steps;
                const int cx = grid.CellX(a.X + t * dx), cy = grid.CellY(a.Y + t * dy);
                if (cx == lastX && cy == lastY)
                    continue;
                lastX = cx;
                lastY = cy;
                for (int y = std::max(cy - 1, 0); y <= std::min(cy + 1, grid.NY - 1); ++y)
                    for (int x = std::max(cx - 1, 0); x <= std::min(cx + 1, grid.NX - 1); ++x) {
                        const size_t c = size_t(y) * grid.NX + x;
                        for (uint32_t i = W.CellStart[c]; i < W.CellStart[c + 1]; ++i) {
                            const uint32_t j = W.CellPts[i];
                            if (W.Stamp[j] != stamp) {
                                W.Stamp[j] = stamp;
                                W.Cand.push_back(j);
                            }
                        }
                    }
            }
            std::sort(W.Cand.begin(), W.Cand.end());
            for (uint32_t j : W.Cand)
                near(W.Pts[j]);
        } else {
            for (auto it = xFrom; it != xTo; ++it)
                near(*it);
        }
        if (W.Cuts.empty())
            continue;
        std::sort(W.Cuts.begin(), W.Cuts.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        TRingSplit& sp = W.Splits.emplace_back(TRingSplit{s, b, s->FNext, {}, s->FCurvePt, s->FIsDegen});
        TQSegment* last = s;
        TPointF from = W.Cuts.front().second;
        s->AssignLine(a, from, 1);
        for (size_t i = 1; i <= W.Cuts.size(); ++i) {
            const TPointF to = i < W.Cuts.size() ? W.Cuts[i].second : b;
            if (PtSame(to, from))
                continue;
            TSegPtr piece = s->ExactCopy();
            piece->AssignLine(from, to, 1);
            TQSegment* q = piece.release();
            sp.Made.push_back(q);
            W.Out.push_back(q);
            Link(last, q);
            last = q;
            from = to;
        }
        Link(last, sp.Next);
    }
    W.Ring.swap(W.Out);
}

uint64_t LineEndsKey(const TPointF& p, const TPointF& q)
{
    uint32_t w[4];
    std::memcpy(&w[0], &p.X, 4);
    std::memcpy(&w[1], &p.Y, 4);
    std::memcpy(&w[2], &q.X, 4);
    std::memcpy(&w[3], &q.Y, 4);
    uint64_t h = 1469598103934665603ull;
    for (uint32_t v : w)
        h = (h ^ v) * 1099511628211ull;
    return h;
}

// Cuts out the lines of W.Ring that run back exactly along another line of it, relinking the rest
// round them (as RelinkEmptyContours does at a junction). Returns the pairs cut; W.Gone marks them.
size_t CutMirrorLines(TStemScratch& W)
{
    const size_t n = W.Ring.size();
    if (W.Splits.empty() && W.StartsKnown) {
        // Each piece starting where the one before it ends: a line B running back along A is A's
        // next or previous piece, or else both B's ends are points the ring passes twice. Only
        // those lines are sorted by their ends; each A takes the first such B, as below.
        W.Live.clear();
        for (size_t i = 0; i < n; ++i)
            if (!W.Ring[i]->FIsDegen)
                W.Live.push_back(uint32_t(i));
        const size_t m = W.Live.size();
        bool chained = m > 0;
        for (size_t k = 0; k < m && chained; ++k)
            chained = PtSame(W.Ring[W.Live[k]]->FEndPt, W.Ring[W.Live[(k + 1) % m]]->FStartPt);
        if (chained) {
            const auto twice = [&W](const TPointF& p) {
                const uint32_t h = TwiceHash(p);
                if (!(W.TwiceBits[h >> 6] >> (h & 63) & 1))
                    return false;
                const auto it =
                    std::lower_bound(W.Twice.begin(), W.Twice.end(), p, [](const TPointF& a, const TPointF& b) {
                        return a.X < b.X || (a.X == b.X && a.Y < b.Y);
                    });
                return it != W.Twice.end() && PtSame(*it, p);
            };
            W.Ends.clear();
            if (!W.Twice.empty()) {
                for (const uint32_t i : W.Live) {
                    const TQSegment* B = W.Ring[i];
                    if (B->FIsLine && twice(B->FStartPt) && twice(B->FEndPt))
                        W.Ends.emplace_back(LineEndsKey(B->FStartPt, B->FEndPt), i);
                }
                std::sort(W.Ends.begin(), W.Ends.end());
            }
            W.Gone.assign(n, 0);
            size_t cut = 0;
            for (size_t k = 0; k < m; ++k) {
                const size_t i = W.Live[k];
                TQSegment* A = W.Ring[i];
                if (W.Gone[i] || !A->FIsLine)
                    continue;
                const auto runsBack = [&](size_t j) {
                    const TQSegment* B = W.Ring[j];
                    return j != i && !W.Gone[j] && B->FIsLine && PtSame(B->FStartPt, A->FEndPt) &&
                           PtSame(B->FEndPt, A->FStartPt) &&
                           LineEndsKey(B->FStartPt, B->FEndPt) == LineEndsKey(A->FEndPt, A->FStartPt);
                };
                size_t best = n; // none
                for (const size_t j : {size_t(W.Live[(k + 1) % m]), size_t(W.Live[(k + m - 1) % m])})
                    if (j < best && runsBack(j))
                        best = j;
                if (!W.Ends.empty()) {
                    const uint64_t key = LineEndsKey(A->FEndPt, A->FStartPt);
                    for (auto it = std::lower_bound(W.Ends.begin(), W.Ends.end(), std::make_pair(key, uint32_t(0)));
                         it != W.Ends.end() && it->first == key && it->second < best; ++it)
                        if (runsBack(it->second))
                            best = it->second;
                }
                if (best == n)
                    continue;
                UnlinkMirrorPair(A, W.Ring[best]);
                W.Gone[i] = W.Gone[best] = 1;
                ++cut;
            }
            return cut;
        }
    }
    W.Ends.clear();
    for (size_t i = 0; i < n; ++i)
        if (W.Ring[i]->FIsLine && !W.Ring[i]->FIsDegen)
            W.Ends.emplace_back(LineEndsKey(W.Ring[i]->FStartPt, W.Ring[i]->FEndPt), uint32_t(i));
    std::sort(W.Ends.begin(), W.Ends.end());
    ++StemMirrorSorts();
    W.Gone.assign(n, 0);
    size_t cut = 0;
    for (size_t i = 0; i < n; ++i) {
        TQSegment* A = W.Ring[i];
        if (W.Gone[i] || !A->FIsLine || A->FIsDegen)
            continue;
        const uint64_t k = LineEndsKey(A->FEndPt, A->FStartPt);
        for (auto it = std::lower_bound(W.Ends.begin(), W.Ends.end(), std::make_pair(k, uint32_t(0)));
             it != W.Ends.end() && it->first == k; ++it) {
            const size_t j = it->second;
            TQSegment* B = W.Ring[j];
            if (j == i || W.Gone[j] || !PtSame(B->FStartPt, A->FEndPt) || !PtSame(B->FEndPt, A->FStartPt))
                continue;
            UnlinkMirrorPair(A, B);
            W.Gone[i] = W.Gone[j] = 1;
            ++cut;
            break;
        }
    }
    return cut;
}
} // namespace

size_t TCurveList::CutStems(float Tol)
{
    // a cut can leave a line shorter, and nearer another point of its ring: again until none, on
    // the rings cut (a ring without a stem is left as it was, links and ends, so it has none next
    // time either)
    size_t cuts = 0;
    std::vector<char> search, made;
    for (int round = 0; round < 8; ++round) {
        const size_t n = CutStemsOnce(Tol, round ? &search : nullptr, &made);
        cuts += n;
        if (n == 0)
            break;
        search.swap(made);
    }
    return cuts;
}

size_t TCurveList::CutStemsOnce(float Tol, const std::vector<char>* Search, std::vector<char>* Made)
{
    size_t cuts = 0;
    TStemScratch W;
    std::vector<std::unique_ptr<TCurveContour>> kept;
    kept.reserve(FContourlist.size());
    if (Made)
        Made->clear();
    TSegVec dead, made;
    // each ring left is gathered here and its contour's list sized once from it
    TSegVec piece;
    uint64_t searched = 0;
    const bool stemFree = FStemFree && FStemFree->Tol() == Tol;
    for (size_t ci = 0; ci < FContourlist.size(); ++ci) {
        auto& c = FContourlist[ci];
        if (Search && (ci >= Search->size() || !(*Search)[ci])) {
            kept.push_back(std::move(c));
            if (Made)
                Made->push_back(0);
            continue;
        }
        W.Ring.clear();
        if (!c->FList.empty())
            for (TQSegment *first = c->FList.front(), *s = first; s && W.Ring.size() <= c->FList.size();) {
                W.Ring.push_back(s);
                s = s->FNext;
                if (s == first)
                    break;
            }
        if (W.Ring.size() < 2 || W.Ring.back()->FNext != W.Ring.front()) {
            kept.push_back(std::move(c));
            if (Made)
                Made->push_back(0);
            continue;
        }
        if (stemFree && !FNoteStemFree && FStemFree->Holds(W.Ring)) {
            // the same pieces were searched before and had nothing to cut
            kept.push_back(std::move(c));
            if (Made)
                Made->push_back(0);
            continue;
        }
        ++searched;
        SplitRingAtOwnPoints(W, Tol);
        const size_t here = CutMirrorLines(W);
        if (here == 0) {
            // no stem: the splits are undone
            bool asItWas = true;
            size_t count = W.Ring.size();
            for (auto sp = W.Splits.rbegin(); sp != W.Splits.rend(); ++sp) {
                sp->Seg->AssignLine(sp->Seg->FStartPt, sp->End, 1);
                asItWas = asItWas && sp->Seg->FIsDegen == sp->Degen &&
                          std::memcmp(&sp->Seg->FCurvePt, &sp->Curve, sizeof sp->Curve) == 0;
                Link(sp->Seg, sp->Next);
                count -= sp->Made.size();
                for (TQSegment* q : sp->Made)
                    delete q;
            }
            if (stemFree && FNoteStemFree && asItWas)
                FStemFree->Note(W.Ring.front(), count);
            kept.push_back(std::move(c));
            if (Made)
                Made->push_back(0);
            continue;
        }
        cuts += here;
        for (const TRingSplit& sp : W.Splits)
            made.insert(made.end(), sp.Made.begin(), sp.Made.end());
        W.At.clear();
        for (size_t i = 0; i < W.Ring.size(); ++i)
            W.At.emplace_back(W.Ring[i]->FSerial, uint32_t(i));
        if (!std::is_sorted(W.At.begin(), W.At.end()))
            std::sort(W.At.begin(), W.At.end());
        // the pieces left, walked into rings in the old ring's order; the first takes its place
        const int32_t wind = c->FList.front()->FWindingCount;
        W.Taken.assign(W.Ring.size(), 0);
        for (size_t i = 0; i < W.Ring.size(); ++i) {
            if (W.Gone[i]) {
                dead.push_back(W.Ring[i]);
                continue;
            }
            if (W.Taken[i])
                continue;
            auto r = std::make_unique<TCurveContour>();
            TQSegment* s = W.Ring[i];
            piece.clear();
            do {
                W.Taken[W.Place(s)] = 1;
                s->FWindingCount = wind;
                s->FContourIndex = r->FIndexNo;
                piece.push_back(s);
                s = s->FNext;
            } while (s && s != W.Ring[i] && piece.size() <= W.Ring.size());
            r->SetSegList(piece);
            kept.push_back(std::move(r));
            if (Made)
                Made->push_back(1);
        }
    }
    StemRingsSearched() += searched;
    FContourlist.swap(kept);
    if (cuts == 0)
        return 0;
    for (size_t i = 0; i < FContourlist.size(); ++i) {
        FContourlist[i]->FIndexNo = int32_t(i);
        for (TQSegment* s : FContourlist[i]->FList)
            s->FContourIndex = int32_t(i);
    }
    Flist.insert(Flist.end(), made.begin(), made.end());
    std::sort(dead.begin(), dead.end(), [](const TQSegment* x, const TQSegment* y) { return x->FSerial < y->FSerial; });
    Flist.erase(std::remove_if(Flist.begin(), Flist.end(),
                               [&dead](TQSegment* q) {
                                   return std::binary_search(
                                       dead.begin(), dead.end(), q,
                                       [](const TQSegment* x, const TQSegment* y) { return x->FSerial < y->FSerial; });
                               }),
                Flist.end());
    for (TQSegment* q : dead) {
        q->FPrev = q->FNext = nullptr;
        delete q;
    }
    return cuts;
}

std::unique_ptr<TSpanList> TCurveList::BuildSegSpanList(TCrossingPairList* IntersectionList,
                                                        TJunctionList* JunctionList)
{
    auto SL = std::make_unique<TSpanList>(&Flist, JunctionList, IntersectionList);
    SL->BuildSpanlist();
    SL->BuildJunctionBuckets();
    for (auto& c : FContourlist)
        c->MarkSegcontourIndex();
    for (auto& sp : SL->FSpanList)
        sp->ContourIndex = sp->StartSeg->FContourIndex;
    SL->FSegBuckets.Reset(SL->FJBucketList.size());
    SL->FJBucketList.Clear();
    for (int pass = 0; pass < 2; ++pass) {
        // counted, then laid out and filled in the same order
        if (pass == 1)
            SL->FSegBuckets.Lay();
        for (auto& c : FContourlist)
            for (TQSegment* s : c->FSkipList)
                if (s->FJ0 >= 0 && s->FJ0 < int32_t(SL->FSegBuckets.size())) {
                    if (pass == 0)
                        SL->FSegBuckets.Count(size_t(s->FJ0));
                    else
                        SL->FSegBuckets.Add(size_t(s->FJ0), s);
                }
    }
    return SL;
}

// --- Ring numbering and crossing tests ---------------------------------------------------------------

void TCurveList::FlagContours()
{
    for (TQSegment* s : Flist)
        s->FFlag = 0;
    int32_t n = 0;
    for (TQSegment* s : Flist) {
        if (s->FFlag != 0)
            continue;
        ++n;
        TQSegment* w = s;
        size_t guard = 0;
        do {
            w->FFlag = n;
            w = w->FNext;
        } while (w && w != s && w->FFlag == 0 && ++guard <= Flist.size());
    }
}

void TCurveList::FlipCrossingPair(TQSegment* SegA, TQSegment* SegB) { TQSegment::RelinkSegments(SegA, SegB); }

bool TCurveList::GetEntryInfo(TQSegment* SegA, TQSegment* SegB, TPointF& P, TPointF& DA, TPointF& DB)
{
    TQSegment *a = SegA, *b = SegB;
    for (int32_t step = 0; a && b && step < 1000000; ++step) {
        if (!a->IsSameGeometry(b)) {
            P = a->FEndPt;
            DA = a->GetEntryPt();
            DB = b->GetEntryPt();
            if (!VecsAlignedCos(PtSub(DA, P), PtSub(DB, P), 0.999975f))
                return true;
        }
        a = a->FPrev;
        b = b->FPrev;
        if (a == SegA || b == SegB)
            break;
    }
    return false;
}

bool TCurveList::GetExitInfo(TQSegment* SegA, TQSegment* SegB, TPointF& P, TPointF& DA, TPointF& DB)
{
    TQSegment* a0 = SegA ? SegA->FNext : nullptr;
    TQSegment* b0 = SegB ? SegB->FNext : nullptr;
    TQSegment *a = a0, *b = b0;
    for (int32_t step = 0; a && b && step < 1000000; ++step) {
        if (!a->IsSameGeometry(b)) {
            P = a->FStartPt;
            DA = a->GetExitPt();
            DB = b->GetExitPt();
            if (!VecsAlignedCos(PtSub(DA, P), PtSub(DB, P), 0.999975f))
                return true;
        }
        a = a->FNext;
        b = b->FNext;
        if (a == a0 || b == b0)
            break;
    }
    return false;
}

TQSegment* TCurveList::GetTopSegment(TQSegment* SegA, TQSegment* SegB)
{
    TPointF P, EA, EB;
    if (!GetEntryInfo(SegA, SegB, P, EA, EB))
        return nullptr;
    const TPointF d = PtSub(P, EA);
    const double s = double(PtDot(PtPerp(d), PtSub(EB, P)));
    if (s < 0)
        return SegB;
    if (s > 0)
        return SegA;
    if (!SegA->FNext)
        return SegB;
    return PtDot(PtPerp(d), PtSub(SegA->FNext->GetExitPt(), P)) > 0 ? SegA : SegB;
}

bool TCurveList::TestCrossingPair(TQSegment* SegA, TQSegment* SegB)
{
    if (!SegA || !SegB)
        return false;
    if (SegA->IsCrossingMirror(SegA->FNext) || SegB->IsCrossingMirror(SegB->FNext))
        return false;
    if (SegA->IsCrossingMirror(SegB->FNext) || SegB->IsCrossingMirror(SegA->FNext))
        return true;
    TQSegment* top = GetTopSegment(SegA, SegB);
    if (!top)
        return false;
    TPointF P, EA, EB, PX, XA, XB;
    if (!GetEntryInfo(SegA, SegB, P, EA, EB) || !GetExitData(SegA, SegB, PX, XA, XB))
        return false;
    const bool topIsA = top == SegA;
    const TPointF dIn = PtSub(P, topIsA ? EA : EB);
    const TPointF own = PtSub(topIsA ? XA : XB, PX), other = PtSub(topIsA ? XB : XA, PX);
    return PtAngleBetween(dIn, own) > PtAngleBetween(dIn, other);
}

// --- Welds -------------------------------------------------------------------------------------------

namespace {
struct StageLists {
    TCrossingPairList pairs;
    TJunctionList junctions;
    ~StageLists()
    {
        pairs.clear();
        junctions.clear();
    }
};
} // namespace

namespace {
// The segments of contour C in ring order.
std::vector<TQSegment*> RingOf(TCurveContour* C)
{
    std::vector<TQSegment*> ring;
    ring.reserve(size_t(C->GetCount()));
    TQSegment* first = C->GetItem(0);
    TQSegment* s = first;
    int32_t steps = 0;
    do {
        ring.push_back(s);
        s = s->FNext;
    } while (s && s != first && ++steps < C->GetCount());
    return ring;
}

// The least whole fraction of the ring after which its pieces repeat exactly; the ring's length
// when they do not.
size_t LapLength(const std::vector<TQSegment*>& ring)
{
    const size_t n = ring.size();
    for (size_t p = 1; p * 2 <= n; ++p) {
        if (n % p != 0)
            continue;
        bool repeats = true;
        for (size_t i = p; i < n && repeats; ++i) {
            const TQSegment *a = ring[i - p], *b = ring[i];
            repeats = a->FIsLine == b->FIsLine && a->FStartPt == b->FStartPt && a->FEndPt == b->FEndPt &&
                      (a->FIsLine || a->FCurvePt == b->FCurvePt);
        }
        if (repeats)
            return p;
    }
    return n;
}

// The source's copy for the even-odd weld: a ring that runs the same path round several times crosses
// nowhere, so the weld would keep every lap; even-odd it fills its path once round for an odd number
// of laps and nothing for an even one. Null when no ring repeats (the plain copy serves).
std::unique_ptr<TCurveList> CopyWithLapsDropped(const TCurveList& Src)
{
    std::vector<std::vector<TQSegment*>> rings;
    bool any = false;
    for (const auto& c : Src.FContourlist) {
        if (c->GetCount() <= 1) {
            rings.emplace_back();
            continue;
        }
        rings.push_back(RingOf(c.get()));
        any = any || LapLength(rings.back()) < rings.back().size();
    }
    if (!any)
        return nullptr;
    auto L = std::make_unique<TCurveList>();
    for (std::vector<TQSegment*>& ring : rings) {
        if (ring.empty())
            continue;
        const size_t p = LapLength(ring);
        if ((ring.size() / p) % 2 == 0)
            continue;
        for (size_t i = 0; i < p; ++i) {
            const TQSegment* s = ring[i];
            if (s->FIsDegen)
                continue;
            if (s->FIsLine)
                L->AddLine(s->FStartPt, s->FEndPt, 0);
            else
                L->AddQSpline(s->FStartPt, s->FCurvePt, s->FEndPt, 1.0f / 16777216.0f);
        }
        L->CloseCurrentContour();
    }
    return L;
}

// Junction snapping moves piece ends; where strands run closer than the snap distance (a star's
// neighbouring edges) an end can move across another piece, leaving a crossing no junction stands
// for. Lines are tested by the sides their ends lie on; a pair with a curve by its crossings
// farther than the snap distance from the pieces' ends.
bool PiecesCrossAwayFromEnds(const TSegVec& list)
{
    std::vector<TQSegment*> v;
    v.reserve(list.size());
    for (TQSegment* s : list)
        if (!s->FIsDegen)
            v.push_back(s);
    if (!StableSortByFloatBits(v, [](const TQSegment* s) { return s->FBounds.Min.X; }))
        std::stable_sort(v.begin(), v.end(),
                         [](const TQSegment* a, const TQSegment* b) { return a->FBounds.Min.X < b->FBounds.Min.X; });
    auto side = [](const TPointF& a, const TPointF& b, const TPointF& c) {
        const double d = (double(b.X) - a.X) * (double(c.Y) - a.Y) - (double(b.Y) - a.Y) * (double(c.X) - a.X);
        return (d > 0) - (d < 0);
    };
    auto nearEnd = [](const TPointF& p, const TQSegment* a, const TQSegment* b) {
        for (const TPointF& e : {a->FStartPt, a->FEndPt, b->FStartPt, b->FEndPt}) {
            const double dx = double(p.X) - e.X, dy = double(p.Y) - e.Y;
            if (dx * dx + dy * dy <= double(SnapDist2))
                return true;
        }
        return false;
    };
    TIntersectionList found;
    for (size_t i = 0; i < v.size(); ++i) {
        TQSegment* a = v[i];
        for (size_t j = i + 1; j < v.size() && !(v[j]->FBounds.Min.X > a->FBounds.Max.X); ++j) {
            TQSegment* b = v[j];
            if (b->FBounds.Min.Y > a->FBounds.Max.Y || a->FBounds.Min.Y > b->FBounds.Max.Y)
                continue;
            if (a->FIsLine && b->FIsLine) {
                // a shared end lies on both lines: no side test can find them crossing
                if (a->FStartPt == b->FStartPt || a->FStartPt == b->FEndPt || a->FEndPt == b->FStartPt ||
                    a->FEndPt == b->FEndPt)
                    continue;
                if (side(a->FStartPt, a->FEndPt, b->FStartPt) * side(a->FStartPt, a->FEndPt, b->FEndPt) < 0 &&
                    side(b->FStartPt, b->FEndPt, a->FStartPt) * side(b->FStartPt, b->FEndPt, a->FEndPt) < 0)
                    return true;
                continue;
            }
            a->BuildIntersectionsInto(b, false, found);
            for (const auto& x : found)
                if (!nearEnd(x->GetIntersectionPt(), a, b))
                    return true;
        }
    }
    return false;
}

// Fresh copies of L's rings as they lie now (links only, no junctions or marks), for another
// crossing search.
std::unique_ptr<TCurveList> CopyRingsAfresh(TCurveList& L)
{
    auto R = std::make_unique<TCurveList>();
    L.ReIndex();
    std::vector<char> seen(L.Flist.size(), 0);
    for (TQSegment* first : L.Flist) {
        if (seen[size_t(first->FIndexNo)])
            continue;
        TQSegment* s = first;
        do {
            seen[size_t(s->FIndexNo)] = 1;
            if (!s->FIsDegen) {
                if (s->FIsLine)
                    R->AddLine(s->FStartPt, s->FEndPt, 0);
                else
                    R->AddQSpline(s->FStartPt, s->FCurvePt, s->FEndPt, 1.0f / 16777216.0f);
            }
            s = s->FNext;
        } while (s && s != first && s->FIndexNo >= 0 && size_t(s->FIndexNo) < seen.size() && !seen[size_t(s->FIndexNo)]);
        R->CloseCurrentContour();
    }
    return R;
}
} // namespace

std::unique_ptr<TCurveList> TCurveWelder::AlternateWeld(TCurveList* SrcList)
{
    if (!SrcList || SrcList->FContourlist.empty())
        return nullptr;
    std::unique_ptr<TCurveList> L = CopyWithLapsDropped(*SrcList);
    if (L && L->Flist.empty()) {
        L->RebuildContourlist();
        return L;
    }
    if (!L)
        L = SrcList->CopyCurvelist();
    if (!L)
        return nullptr;
    StageLists st;
    L->IntersectSegs(st.pairs, st.junctions);
    // Pieces that cross where no junction stands are cut again, from fresh copies of the rings
    // (each search's snapping can move ends again; a few rounds leave the rings untangled).
    for (int round = 0; round < 3 && !st.pairs.empty() && PiecesCrossAwayFromEnds(L->Flist); ++round) {
        st.pairs.clear();
        st.junctions.clear();
        L = CopyRingsAfresh(*L);
        L->FEndsMeetOnce = true;
        L->IntersectSegs(st.pairs, st.junctions);
    }
    TSpanList SL(&L->Flist, &st.junctions, &st.pairs);
    SL.BuildSpanlist();
    SL.FDeleteEmptys = FDeleteEmptySegs;
    SL.BuildJunctionBuckets();
    SL.LinkClosedContours();
    SL.LinkAllOpenContours();
    SL.AppendNonIntersectingSpans();
    SL.BuildContourList();
    SL.MarkDeletedContours();
    TOwnedSegs fresh = SL.BuildRelinkedContours();
    for (TSegPtr& s : fresh)
        s->FParentSeg = nullptr;
    L->FContourlist.clear();
    FreeSegs(L->Flist);
    L->Flist = ReleaseSegs(std::move(fresh));
    L->FFirstSeg = L->FLastSeg = nullptr;
    L->RebuildAternatingContours(&SL);
    if (FDeleteEmptySegs) {
        L->FStemFree = FStemFreeRings.get();
        L->FNoteStemFree = true;
        L->CutStems(SnapDist / 4);
        L->FStemFree = nullptr;
        L->FNoteStemFree = false;
    }
    return L;
}

std::unique_ptr<TCurveList> TCurveWelder::MultiWeld(TCurveList* SrcList)
{
    if (!SrcList || SrcList->FContourlist.empty())
        return nullptr;
    return WeldCopy(SrcList->CopyCurvelist());
}

std::unique_ptr<TCurveList> TCurveWelder::MultiWeld(std::unique_ptr<TCurveList> SrcList)
{
    if (!SrcList || SrcList->FContourlist.empty())
        return nullptr;
    std::unique_ptr<TCurveList> L = SrcList->CopyCurvelist();
    SrcList.reset();
    return WeldCopy(std::move(L));
}

std::unique_ptr<TCurveList> TCurveWelder::WeldCopy(std::unique_ptr<TCurveList> L)
{
    if (!L)
        return nullptr;
    StageLists st;
    L->PreprocessSegments();
    L->RebuildContourlist();
    L->IntersectContourSegs(st.pairs, st.junctions);
    L->UpdateContoursWithNewSegs();
    L->BuildContourskiplists();
    L->RecalcOverlappingSegs();
    L->SetIntersectingContoursWindingCount();
    if (RawOffsetOnly())
        return L;
    L->ClearContourlist();
    if (FDeleteEmptySegs) {
        L->RelinkEmptyContours();
        // a thin ring whose sides snapped onto one path runs out and back: cut the spike out
        L->RelinkDoublebackSegs();
    }
    L->RebuildLinkedContours(st.junctions, st.pairs, true, true);
    L->SetNonIntersectingContoursWindingCount();
    if (FDeleteEmptySegs) {
        L->DeleteMatchingSegs(DeletedContourIndex);
        // sides a quarter of the snap distance apart are one path: cut the stem out
        L->FStemFree = FStemFreeRings.get();
        L->CutStems(SnapDist / 4);
        L->FStemFree = nullptr;
    }
    return L;
}

namespace {
// A ring that runs the same path round more than once crosses nowhere, so no crossing counts its
// windings: it keeps its path once round, the region it fills. L holds one closed ring and no
// contours.
void DropRepeatedLaps(TCurveList* L)
{
    const size_t n = L->Flist.size();
    if (n < 2 || !L->FContourlist.empty() || L->FFirstSeg || L->FLastSeg)
        return;
    std::vector<TQSegment*> ring;
    ring.reserve(n);
    TQSegment* first = L->Flist.front();
    TQSegment* s = first;
    do {
        ring.push_back(s);
        s = s->FNext;
    } while (s && s != first && ring.size() <= n);
    if (s != first || ring.size() != n)
        return;
    const size_t period = LapLength(ring);
    if (period == n)
        return;
    Link(ring[period - 1], ring[0]);
    // the list keeps its order, less the laps dropped
    std::vector<TQSegment*> drop(ring.begin() + std::ptrdiff_t(period), ring.end());
    std::sort(drop.begin(), drop.end(), std::less<>());
    L->Flist.erase(std::remove_if(L->Flist.begin(), L->Flist.end(),
                                  [&drop](TQSegment* q) {
                                      return std::binary_search(drop.begin(), drop.end(), q, std::less<>());
                                  }),
                   L->Flist.end());
    for (TQSegment* q : drop) {
        q->FPrev = q->FNext = nullptr;
        delete q;
    }
}
} // namespace

void TCurveWelder::SelfWeld(TCurveList* L)
{
    StageLists st;
    DropRepeatedLaps(L);
    L->PreprocessSegments();
    L->IntersectSegs(st.pairs, st.junctions);
    bool c = false;
    if (!st.pairs.empty())
        c = L->SetSegCrossOverCount(st.pairs, st.junctions);
    if (c && !L->Flist.empty()) {
        TQSegment* first = L->Flist.front();
        first->FWindingCount += first->FWindingDelta;
        TQSegment* prev = first;
        size_t guard = 0;
        for (TQSegment* s = first->FNext; s && s != first && ++guard <= L->Flist.size(); s = s->FNext) {
            s->FWindingCount = s->FWindingDelta + prev->FWindingCount;
            prev = s;
        }
    }
    L->RecalcOverlappingSegs();
    L->RelinkEmptyContours();
    L->RelinkDoublebackSegs();
    L->ClearContourlist();
    L->RebuildLinkedContours(st.junctions, st.pairs, true, true);
    L->SetNonIntersectingContoursWindingCount();
    L->DeleteMatchingSegs(DeletedContourIndex);
}

std::unique_ptr<TCurveList> TCurveWelder::SelfWeldContour(TCurveContour* SrcContour)
{
    if (!SrcContour || SrcContour->GetCount() < 2)
        return nullptr;
    auto L = std::make_unique<TCurveList>();
    L->Flist.reserve(size_t(SrcContour->GetCount()));
    TQSegment* first = SrcContour->GetItem(0);
    TQSegment* s = first;
    int32_t steps = 0;
    do {
        if (!s->FIsDegen) {
            if (s->FIsLine)
                L->AddLine(s->FStartPt, s->FEndPt, 0);
            else
                L->AddQSpline(s->FStartPt, s->FCurvePt, s->FEndPt, 1.0f / 16777216.0f);
        }
        s = s->FNext;
    } while (s && s != first && ++steps < SrcContour->GetCount());
    L->CloseCurrentContour();
    if (L->Flist.size() > 1)
        SelfWeld(L.get());
    return L;
}

void TCurveWelder::DebugSelfWeld(TCurveList* aCurvelist)
{
    SelfWeld(aCurvelist);
    if (!RawOffsetOnly()) {
        aCurvelist->DeleteExtraWindingContours(0, 100);
        aCurvelist->ReIndex();
    }
}

} // namespace curveclass
