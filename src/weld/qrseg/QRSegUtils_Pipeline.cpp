// The intersection, junction and winding stages of TSegList.
#include "foundation/geometry/BoxPairs.h"
#include "foundation/base/FloatMath.h"
#include "platform/Exceptions.h"
#include "weld/common/CrossingPairSet.h"
#include "weld/common/CrossingPointMembers.h"
#include "weld/common/KeyedSort.h"
#include "weld/common/SerialBucketSort.h"
#include "weld/common/LayeredBoxPairs.h"
#include "weld/common/SharedJunctions.h"
#include "weld/common/SkipMatch.h"
#include "weld/qrseg/QRSegJunctionExits.h"
#include "weld/qrseg/QRSegOverlaps.h"
#include "weld/qrseg/QRSegPrefetch.h"
#include "weld/common/UnwalkedWays.h"
#include "weld/qrseg/QRSegUtils.h"
#include <algorithm>
#include <functional>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace qrseg {

namespace {
const char* const QRSegUtilsPipelineUnit = "QRSegUtils";

void Check(bool cond, int line, const char* text = nullptr)
{
    if (!cond)
        Assert(false, QRSegUtilsPipelineUnit, line, text ? QString::fromLatin1(text) : QString());
}

int32_t Ident(const TQRSegment* a, const TQRSegment* b) { return CompareIdentity(a, b); }

// CompareIdentity's order as a number (nil first).
uint64_t SerialKey(const TQRSegment* s) { return s ? s->SerialId() : 0; }

// Adds the record of a and b (the segments in the duplicate removal's order) to the set of records
// seen; true when it is new, and always for a record missing a segment (it makes no key).
bool InsertPairSeen(TCrossingPairSet& seen, const TQRSegment* a, float ta, const TQRSegment* b, float tb)
{
    if (!a || !b)
        return true;
    if (Ident(b, a) < 0) {
        std::swap(a, b);
        std::swap(ta, tb);
    }
    return seen.Insert(SerialKey(a), ta, SerialKey(b), tb);
}

void MoveItems(TIntersectionList& dst, TIntersectionList& src)
{
    for (auto& p : src)
        dst.push_back(std::move(p));
    src.clear();
}
// A segment ends at one point, so every crossing pair that names it must meet at one junction.
// Crossings of nearly parallel lines are found up to the snap distance along the lines, and two
// of them can share a split (equal parameter) while their points lie further apart than the
// junction snapping reaches: such junctions are merged into the one with the lowest number.
void MergeJunctionsSharingSegs(const TCrossingPairList& pairs, TJunctionPtList& junctions)
{
    std::unordered_map<int32_t, int32_t> parent;
    auto find = [&parent](int32_t j) {
        auto it = parent.find(j);
        while (it != parent.end() && it->second != j) {
            j = it->second;
            it = parent.find(j);
        }
        return j;
    };
    // The junctions each segment ends at, grouped by segment; a group naming two junctions joins
    // them (the sets and their lowest numbers do not depend on the order of joining).
    // Segments by serial number: the pieces of one split lie close together, so the groups come
    // from buckets, one per number.
    std::vector<std::pair<uint64_t, int32_t>> ends;
    ends.reserve(2 * junctions.size());
    for (auto& jp : junctions) {
        const TCrossingPair* p = pairs[size_t(jp->IndexNo)].get();
        for (const TQRSegment* s : {p->SegA, p->SegB})
            if (s)
                ends.emplace_back(s->SerialId(), jp->JunctionNo);
    }
    SerialBucketSort(
        ends, [](const std::pair<uint64_t, int32_t>& e) { return e.first; },
        [](const auto& x, const auto& y) { return x.first < y.first; });
    bool merged = false;
    for (size_t k = 1; k < ends.size(); ++k) {
        if (ends[k].first != ends[k - 1].first || ends[k].second == ends[k - 1].second)
            continue;
        const int32_t a = find(ends[k - 1].second), b = find(ends[k].second);
        if (a == b)
            continue;
        parent[std::max(a, b)] = std::min(a, b);
        parent.emplace(std::min(a, b), std::min(a, b));
        merged = true;
    }
    if (!merged)
        return;
    std::unordered_map<int32_t, const TJunctionPt*> rep;
    for (auto& jp : junctions)
        if (find(jp->JunctionNo) == jp->JunctionNo)
            rep.emplace(jp->JunctionNo, jp.get());
    for (auto& jp : junctions) {
        const int32_t r = find(jp->JunctionNo);
        if (r == jp->JunctionNo)
            continue;
        const TJunctionPt* q = rep.at(r);
        jp->JunctionNo = r;
        jp->X = q->X;
        jp->Y = q->Y;
    }
}
std::vector<TBounds2D> SegBounds(const TSegPtrs& L)
{
    std::vector<TBounds2D> b;
    b.reserve(L.size());
    for (const TQRSegment* s : L)
        b.push_back(s->FBounds);
    return b;
}

// Every pair of a list in the order of its boxes' left edges whose x ranges come within the snap
// distance, in list order.
template <typename TTest> void ForEachXOverlapPair(const TSegPtrs& List, TTest&& Test)
{
    const size_t n = List.size();
    for (size_t i = 0; i < n; ++i) {
        TQRSegment* si = List[i];
        for (size_t j = i + 1; j < n; ++j) {
            TQRSegment* sj = List[j];
            if (sj->FBounds.Min.X > si->FBounds.Max.X + SnapDist)
                break;
            Test(si, sj);
        }
    }
}
} // namespace

// --- Intersections --------------------------------------------------------------------------

TIntersectionList TSegList::BuildIntersectionList()
{
    TIntersectionList result, scratch; // scratch: one pair's points (MoveItems empties it)
    StableSortByKey(
        Flist, [](const TQRSegment* s) { return s->FBounds.Min.X; }, [](float a, float b) { return a < b; });
    // The sweep's pairs in its order; only those whose bounds meet in y as well (and the ring
    // neighbours, tested on their own terms) are looked at.
    std::unordered_map<const TQRSegment*, int32_t> at;
    for (size_t k = 0; k < Flist.size(); ++k)
        at.emplace(Flist[k], int32_t(k));
    auto test = [&](TQRSegment* si, TQRSegment* sj) {
        bool cand;
        if (sj == si->FPrev)
            cand = sj->PossiblyIntersectNeighbor(si);
        else if (sj == si->FNext)
            cand = si->PossiblyIntersectNeighbor(sj);
        else
            cand = si->BoundsIntersect(sj, SnapDist);
        if (cand) {
            si->AddIntersectionsWith(sj, true, scratch);
            MoveItems(result, scratch);
        }
    };
    const bool swept = ForEachSweepCandidate(
        SegBounds(Flist), SnapDist, 2 * double(SnapDist) + 64, [&](int32_t i, std::vector<int32_t>& js) {
            TQRSegment* si = Flist[size_t(i)];
            const float reach = si->FBounds.Max.X + SnapDist;
            for (const TQRSegment* nb : {si->FPrev, si->FNext}) {
                auto it = nb ? at.find(nb) : at.end();
                if (it != at.end() && it->second > i && !(nb->FBounds.Min.X > reach))
                    js.push_back(it->second);
            }
            std::sort(js.begin(), js.end());
            js.erase(std::unique(js.begin(), js.end()), js.end());
            for (int32_t j : js)
                test(si, Flist[size_t(j)]);
        });
    if (swept)
        return result;
    ForEachXOverlapPair(Flist, test);
    return result;
}

TIntersectionList TSegList::BuildContourIntersectionList(std::vector<TBounds2D>* Boxes, bool* LinksOk)
{
    TIntersectionList result, scratch; // scratch: one pair's points (MoveItems empties it)
    StableSortByKey(
        Flist, [](const TQRSegment* s) { return s->FBounds.Min.X; }, [](float a, float b) { return a < b; });
    auto test = [&](TQRSegment* si, TQRSegment* sj) {
        if (si->FContourIndex == sj->FContourIndex || !si->BoundsIntersect(sj, SnapDist))
            return;
        si->AddIntersectionsWith(sj, true, scratch);
        MoveItems(result, scratch);
    };
    // The sweep's pairs in its order, only those whose bounds meet in y as well. Most are pieces
    // of one contour: the contour numbers and boxes sit in arrays beside the list, so those are
    // passed over without reading the segments.
    std::vector<TBounds2D> local;
    std::vector<TBounds2D>& boxes = Boxes ? *Boxes : local;
    boxes = SegBounds(Flist);
    std::vector<int32_t> contour(Flist.size());
    bool links = true;
    for (size_t k = 0; k < Flist.size(); ++k) {
        const TQRSegment* s = Flist[k];
        contour[k] = s->FContourIndex;
        links &= s->FNext != nullptr && s->FPrev != nullptr;
    }
    if (LinksOk)
        *LinksOk = links;
    // The list is in x order, not memory order: each pair's segments are asked for a few pairs
    // before they are intersected (in the sweep's order all the same).
    TLaggedRun<std::pair<int32_t, int32_t>, std::function<void(const std::pair<int32_t, int32_t>&)>> lagged(
        [&](const std::pair<int32_t, int32_t>& ij) {
            Flist[size_t(ij.first)]->AddIntersectionsWith(Flist[size_t(ij.second)], true, scratch);
            MoveItems(result, scratch);
        });
    if (ForEachSweepCandidate(boxes, SnapDist, 2 * double(SnapDist) + 64,
                              [&](int32_t i, const std::vector<int32_t>& js) {
                                  for (int32_t j : js)
                                      if (contour[size_t(i)] != contour[size_t(j)] &&
                                          TQRSegment::BoundsMeet(boxes[size_t(i)], boxes[size_t(j)], SnapDist)) {
                                          PrefetchWholeSeg(Flist[size_t(i)]);
                                          PrefetchWholeSeg(Flist[size_t(j)]);
                                          lagged.Put({i, j});
                                      }
                              })) {
        lagged.Finish();
        return result;
    }
    ForEachXOverlapPair(Flist, test);
    return result;
}

int32_t TSegList::GetFirstIntersectionPtPastXval(TIntersectionList& TL, float Xval)
{
    if (TL.empty())
        return -1;
    int32_t lo = 0, hi = int32_t(TL.size()) - 1;
    if (TL[size_t(hi)]->GetIntersectionPt().X < Xval)
        return -1;
    while (lo < hi) {
        const int32_t m = (lo + hi) / 2;
        if (TL[size_t(m)]->GetIntersectionPt().X < Xval)
            lo = m + 1;
        else
            hi = m;
    }
    return lo;
}

uint64_t& NearbyCrossingLookups()
{
    static thread_local uint64_t lookups = 0;
    return lookups;
}

bool TSegList::InsertMissingIntersectionPts(TIntersectionList& aIntersectionList, const std::vector<TBounds2D>* Boxes)
{
    // InsertMissingIntersectionPtsPlain's records, found point by point: the records of one crossing
    // point (bit for bit) are gathered, each (segment, parameter) they name listed once with the
    // segment it is paired with; a segment near the point is measured once and asks the set of
    // records seen once a member, where the plain search asks once for every side of every record
    // there. The records added are the same, in another order in the list, which the duplicate
    // removal's sort by segments and parameters does not see; where a record has a parameter that is
    // not a number or no segment (whose order could show), or a measured parameter is not a number,
    // the plain search runs instead.
    CV_ASSERT(!Boxes || Boxes->size() == Flist.size(), QRSegUtilsPipelineUnit);
    if (aIntersectionList.empty())
        return false;
    TCrossingPointMembers<TQRSegment> points;
    if (!points.Build(aIntersectionList))
        return InsertMissingIntersectionPtsPlain(aIntersectionList, Boxes);
    const std::vector<TPointF>& pts = points.Points();
    const TPointBoxGrid grid(pts);
    std::vector<int32_t> near;
    TCrossingPairSet seen(2 * aIntersectionList.size());
    auto insert = [&seen](const TQRSegment* a, float ta, const TQRSegment* b, float tb) {
        return InsertPairSeen(seen, a, ta, b, tb);
    };
    for (const auto& p : aIntersectionList)
        insert(p->Seg1, p->T1, p->Seg2, p->T2);
    TIntersectionList added;
    bool found = false;
    for (size_t i = 0; i < Flist.size(); ++i) {
        TQRSegment* s = Flist[i];
        const TBounds2D& box = Boxes ? (*Boxes)[i] : s->FBounds;
        const float lo = box.Min.X - SnapDist, hi = box.Max.X + SnapDist;
        grid.Query(double(lo), double(box.Min.Y) - SnapDist, double(hi), double(box.Max.Y) + SnapDist, near);
        for (int32_t k : near) {
            const TPointF pt = pts[size_t(k)];
            if (pt.X < lo || pt.X > hi || !PtInBoundsTol(pt, box, SnapDist))
                continue;
            if (points.AllName(size_t(k), s))
                continue; // every record of the point names s
            if (!s->IsNearPt(pt, SnapDist))
                continue;
            const float t = s->GetClosestTValue(pt, SnapDist2);
            if (std::isnan(t))
                return InsertMissingIntersectionPtsPlain(aIntersectionList, Boxes);
            if (t < 0)
                continue;
            found = true;
            for (auto* e = points.MembersBegin(size_t(k)); e != points.MembersEnd(size_t(k)); ++e) {
                if (e->S == s || e->Partner == s)
                    continue; // each record naming it there names s too
                ++NearbyCrossingLookups();
                if (!insert(s, t, e->S, e->T))
                    continue;
                TQRSegment *a = s, *b = e->S;
                float ta = t, tb = e->T;
                if (Ident(b, a) < 0) {
                    std::swap(a, b);
                    std::swap(ta, tb);
                }
                auto p = std::make_unique<TIntersectionPt>();
                p->Seg1 = a;
                p->Seg2 = b;
                p->T1 = ta;
                p->T2 = tb;
                added.push_back(std::move(p));
            }
        }
    }
    MoveItems(aIntersectionList, added);
    return found;
}

bool TSegList::InsertMissingIntersectionPtsPlain(TIntersectionList& aIntersectionList,
                                                 const std::vector<TBounds2D>* Boxes)
{
    CV_ASSERT(!Boxes || Boxes->size() == Flist.size(), QRSegUtilsPipelineUnit);
    std::vector<TIntersectionPt*> byX;
    for (auto& p : aIntersectionList)
        byX.push_back(p.get());
    // by x, on the copied coordinates
    StableSortByKey(
        byX, [](TIntersectionPt* p) { return p->GetIntersectionPt().X; }, [](float a, float b) { return a < b; });
    TIntersectionList added;
    std::vector<TPointF> pts;
    pts.reserve(byX.size());
    for (TIntersectionPt* p : byX)
        pts.push_back(p->GetIntersectionPt());
    // The points of each segment's x range (widened by the snap distance), in x order, are those
    // a grid finds in its box.
    const TPointBoxGrid grid(pts);
    std::vector<int32_t> near;
    // Points near several segments, and segments near several points, give the same record again
    // and again: only the first of equal records (same segments in identity order, same
    // parameters) is added, as the duplicate removal keeps no other. The keys seen sit in a table
    // of open addressing (by serial number) that grows at half full; a parameter that is not a
    // number makes no key (such records never count as equal).
    TCrossingPairSet seen;
    auto insert = [&seen](const TQRSegment* a, float ta, const TQRSegment* b, float tb) {
        return InsertPairSeen(seen, a, ta, b, tb);
    };
    for (const auto& p : aIntersectionList)
        insert(p->Seg1, p->T1, p->Seg2, p->T2);
    auto addOrdered = [&](TQRSegment* a, TQRSegment* b, float ta, float tb) {
        ++NearbyCrossingLookups();
        if (!insert(a, ta, b, tb))
            return;
        auto p = std::make_unique<TIntersectionPt>();
        if (Ident(b, a) < 0) {
            std::swap(a, b);
            std::swap(ta, tb);
        }
        p->Seg1 = a;
        p->Seg2 = b;
        p->T1 = ta;
        p->T2 = tb;
        added.push_back(std::move(p));
    };
    bool found = false;
    // With the boxes beside the list, a segment is read only when a point lies near its box: the
    // list is in sweep order, so reading each segment would be a cache miss apiece.
    for (size_t i = 0; i < Flist.size(); ++i) {
        TQRSegment* s = Flist[i];
        const TBounds2D& box = Boxes ? (*Boxes)[i] : s->FBounds;
        const float lo = box.Min.X - SnapDist, hi = box.Max.X + SnapDist;
        grid.Query(double(lo), double(box.Min.Y) - SnapDist, double(hi), double(box.Max.Y) + SnapDist, near);
        // Records share points, and those of one point lie next to each other in x order: the
        // segment's answer for the last point (bit for bit the same) is taken again.
        TPointF lastPt{};
        float lastT = 0;
        bool haveLast = false, lastNear = false;
        for (int32_t k : near) {
            TIntersectionPt* ip = byX[size_t(k)];
            const TPointF pt = pts[size_t(k)];
            if (pt.X < lo || pt.X > hi)
                continue;
            if (s == ip->Seg1 || s == ip->Seg2 || !PtInBoundsTol(pt, box, SnapDist))
                continue;
            if (!haveLast || std::memcmp(&pt, &lastPt, sizeof pt) != 0) {
                lastPt = pt;
                haveLast = true;
                lastNear = s->IsNearPt(pt, SnapDist);
                lastT = lastNear ? s->GetClosestTValue(pt, SnapDist2) : 0;
            }
            if (!lastNear)
                continue;
            const float t = lastT;
            if (t >= 0) {
                found = true;
                addOrdered(s, ip->Seg1, t, ip->T1);
                addOrdered(s, ip->Seg2, t, ip->T2);
            }
        }
    }
    MoveItems(aIntersectionList, added);
    return found;
}

void TSegList::RemoveDuplicateIntersectionPts(TIntersectionList& L)
{
    if (L.size() < 2)
        return;
    for (auto& p : L)
        if (Ident(p->Seg2, p->Seg1) < 0)
            p->ReOrder(p->Seg2);
    for (auto& p : L)
        CV_ASSERT(Ident(p->Seg1, p->Seg2) <= 0, QRSegUtilsPipelineUnit);
    struct TKey {
        uint64_t S1, S2;
        float T1, T2;
    };
    SerialBucketSortByKey(
        L,
        [](const std::unique_ptr<TIntersectionPt>& p) {
            return TKey{SerialKey(p->Seg1), SerialKey(p->Seg2), p->T1, p->T2};
        },
        [](const TKey& k) { return k.S1; },
        [](const TKey& a, const TKey& b) {
            if (a.S1 != b.S1)
                return a.S1 < b.S1;
            if (a.S2 != b.S2)
                return a.S2 < b.S2;
            if (a.T1 != b.T1)
                return a.T1 < b.T1;
            return a.T2 < b.T2;
        },
        [](const TKey& k) { return !std::isnan(k.T1) && !std::isnan(k.T2); });
    // Each point is compared with its neighbour in the sorted order; the later of a matching pair
    // goes, all in one compaction.
    std::vector<bool> drop(L.size(), false);
    for (size_t i = L.size() - 1; i > 0; --i) {
        const auto& a = L[i - 1];
        const auto& b = L[i];
        if (a->Seg1 == b->Seg1 && a->Seg2 == b->Seg2 && std::fabs(double(a->T1) - b->T1) <= 1e-10 &&
            std::fabs(double(a->T2) - b->T2) <= 1e-10)
            drop[i] = true;
    }
    size_t keep = 0;
    for (size_t i = 0; i < L.size(); ++i)
        if (!drop[i])
            L[keep++] = std::move(L[i]);
    L.resize(keep);
}

TCrossingPtList TSegList::BuildCrossingPtList(TIntersectionList& L)
{
    RemoveDuplicateIntersectionPts(L);
    // Two crossing points per record (on its first segment, then on its second), put in order by
    // segment serial number and parameter on keys copied from the records, and made in that order.
    struct TPtEntry {
        std::pair<uint64_t, float> K;
        size_t I;
    };
    const size_t m = L.size();
    std::vector<TPointF> pts;
    pts.reserve(m);
    std::vector<TPtEntry> pe;
    pe.reserve(2 * m);
    bool numbers = true; // every parameter a number: the order is a strict weak order
    for (size_t k = 0; k < m; ++k) {
        const TIntersectionPt* p = L[k].get();
        pts.push_back(L[k]->GetIntersectionPt());
        pe.push_back({{SerialKey(p->Seg1), p->T1}, 2 * k});
        pe.push_back({{SerialKey(p->Seg2), p->T2}, 2 * k + 1});
        numbers = numbers && !std::isnan(p->T1) && !std::isnan(p->T2);
    }
    SerialBucketSort(
        pe, [](const TPtEntry& x) { return x.K.first; },
        [](const TPtEntry& a, const TPtEntry& b) {
            if (a.K.first != b.K.first)
                return a.K.first < b.K.first;
            return a.K.second < b.K.second;
        },
        numbers);
    TCrossingPtList r;
    r.reserve(2 * m);
    for (const TPtEntry& x : pe) {
        const size_t k = x.I / 2;
        TQRSegment* seg = x.I % 2 ? L[k]->Seg2 : L[k]->Seg1;
        r.push_back(std::make_unique<TCrossingPt>(TCrossingPt{seg, x.K.second, int32_t(k), pts[k]}));
    }
    return r;
}

void TSegList::SplitCrossingSegments(TCrossingPtList& cps, bool ClearFlag, bool* LinksOk, bool* AnyJunction)
{
    size_t i = 0;
    while (i < cps.size()) {
        TQRSegment* seg = cps[i]->Seg;
        size_t j = i;
        while (j < cps.size() && cps[j]->Seg == seg)
            ++j;
        float prevT = -1;
        TQRSegment* last = nullptr;
        for (size_t k = i; k < j; ++k) {
            TCrossingPt* cp = cps[k].get();
            if (cp->TVal == prevT) {
                cp->Seg = last;
            } else if (cp->TVal != 0) {
                last = seg->AddSplitChild(cp->TVal, cp->Pt);
                cp->Seg = last;
                prevT = cp->TVal;
            } else {
                last = seg->FPrev;
                cp->Seg = last;
                prevT = 0;
            }
        }
        if (prevT > 0 && prevT < 1)
            seg->AddSplitChild(1, seg->FEndPt);
        i = j;
    }
    for (auto& cp : cps)
        if (cp->Seg && cp->Seg->FLastSub)
            cp->Seg = cp->Seg->FLastSub;
    RelinkSubSegs(ClearFlag, false);
    ReplaceSplitSegs(false, LinksOk, AnyJunction);
}

TCrossingPairList TSegList::BuildCrossingPairlist(TCrossingPtList& cps)
{
    bool sorted = false;
    const std::vector<TQRSegment*> at = SegmentsInIndexOrder(cps, &sorted);
    TCrossingPairList r;
    r.reserve(at.size() / 2);
    for (size_t i = 0; i + 1 < at.size(); i += 2) {
        // points placed by index come two to a record; sorted ones are checked
        CV_ASSERT(!sorted || cps[i]->Index == cps[i + 1]->Index, QRSegUtilsPipelineUnit);
        auto p = std::make_unique<TCrossingPair>();
        TQRSegment* a = at[i];
        TQRSegment* b = at[i + 1];
        if (Ident(b, a) < 0)
            std::swap(a, b);
        p->SegA = a;
        p->SegB = b;
        r.push_back(std::move(p));
    }
    SerialBucketSortByKey(
        r,
        [](const std::unique_ptr<TCrossingPair>& p) {
            return std::pair<uint64_t, uint64_t>(SerialKey(p->SegA), SerialKey(p->SegB));
        },
        [](const std::pair<uint64_t, uint64_t>& k) { return k.first; },
        [](const std::pair<uint64_t, uint64_t>& a, const std::pair<uint64_t, uint64_t>& b) { return a < b; },
        [](const std::pair<uint64_t, uint64_t>&) { return true; });
    // Exact repeats follow each other after the sort: keep the first of each run.
    r.erase(std::unique(r.begin(), r.end(),
                        [](const auto& a, const auto& b) { return a->SegA == b->SegA && a->SegB == b->SegB; }),
            r.end());
    return r;
}

void TSegList::RemoveDuplicateCrossingPairs(TCrossingPairList& L)
{
    for (auto& p : L)
        if (Ident(p->SegB, p->SegA) < 0)
            std::swap(p->SegA, p->SegB);
    std::vector<TCrossingPair*> tmp;
    for (auto& p : L)
        tmp.push_back(p.get());
    std::stable_sort(tmp.begin(), tmp.end(), [](TCrossingPair* a, TCrossingPair* b) {
        if (int32_t c = Ident(a->SegA, b->SegA))
            return c < 0;
        return Ident(a->SegB, b->SegB) < 0;
    });
    for (size_t i = tmp.size(); i-- > 0;) {
        TCrossingPair* p = tmp[i];
        if (p->SegA && p->SegA == p->SegB) {
            p->SegA = p->SegB = nullptr;
        } else if (i > 0 && p->SegA && tmp[i - 1]->SegA == p->SegA && tmp[i - 1]->SegB == p->SegB) {
            p->SegA = p->SegB = nullptr;
        }
    }
}

TJunctionPtList TSegList::BuildJunctionPtList(TCrossingPairList* pairs)
{
    TJunctionPtList r;
    if (!pairs)
        return r;
    for (size_t i = 0; i < pairs->size(); ++i) {
        auto j = std::make_unique<TJunctionPt>();
        const TPointF e = (*pairs)[i]->SegA->FEndPt;
        j->X = RoundCurrent(e.X); // saturates: a crossing far off the grid stays far off
        j->Y = RoundCurrent(e.Y);
        j->IndexNo = int32_t(i);
        r.push_back(std::move(j));
    }
    TJunctionPtSnapper snapper(&r, 7);
    snapper.SnapJunctionPts();
    return r;
}

namespace {
// Whether each end of a segment that carries a junction number lies exactly on that junction.
class TJunctionEnds {
public:
    explicit TJunctionEnds(const TJunctionPtList& L) : FList(L), FIndex(L) {}
    bool At(const TQRSegment* s) const
    {
        return (s->FJ0 < 0 || On(s->FJ0, s->FStartPt)) && (s->FJ1 < 0 || On(s->FJ1, s->FEndPt));
    }

private:
    bool On(int32_t j, const TPointF& p) const
    {
        const int32_t k = FIndex.Find(j);
        return k >= 0 && p.X == float(FList[size_t(k)]->X) && p.Y == float(FList[size_t(k)]->Y);
    }
    const TJunctionPtList& FList;
    const TJunctionIndex FIndex;
};
} // namespace

bool TSegList::LinkDegenToValidAtJunctions(const TJunctionPtList& L)
{
    const TJunctionEnds ends(L);
    bool ok = true;
    for (TQRSegment* p : Flist) {
        if (ok && !ends.At(p))
            ok = false;
        if (p->FIsDegen)
            continue;
        for (TQRSegment* d = p->FNext; d && d != p && d->FIsDegen; d = d->FNext)
            d->FFirstSub = p;
        for (TQRSegment* d = p->FPrev; d && d != p && d->FIsDegen; d = d->FPrev)
            d->FLastSub = p;
    }
    return ok;
}

int32_t TSegList::FindJunctionIndex(const TJunctionPtList& L, int32_t JunctionNo)
{
    auto it = std::lower_bound(L.begin(), L.end(), JunctionNo,
                               [](const std::unique_ptr<TJunctionPt>& p, int32_t v) { return p->JunctionNo < v; });
    if (it == L.end() || (*it)->JunctionNo != JunctionNo)
        return -1;
    return int32_t(it - L.begin());
}

bool TSegList::ValidateSegIsAtJunction(const TQRSegment* Seg, const TJunctionPtList& L) const
{
    auto at = [&L](int32_t j, const TPointF& p) {
        const int32_t k = FindJunctionIndex(L, j);
        return k >= 0 && p.X == float(L[size_t(k)]->X) && p.Y == float(L[size_t(k)]->Y);
    };
    if (Seg->FJ0 >= 0 && !at(Seg->FJ0, Seg->FStartPt))
        return false;
    if (Seg->FJ1 >= 0 && !at(Seg->FJ1, Seg->FEndPt))
        return false;
    return true;
}

bool TSegList::ValidateSegsAreAtJunctions(const TJunctionPtList& L) const
{
    const TJunctionEnds ends(L);
    for (TQRSegment* s : Flist)
        if (!ends.At(s))
            return false;
    return true;
}

bool TSegList::ValidateSegsAreAtJunctionsAndLinks(const TJunctionPtList& L, bool& LinksOk) const
{
    const TJunctionEnds ends(L);
    bool links = true;
    for (TQRSegment* s : Flist) {
        if (!ends.At(s))
            return false;
        links &= s->FNext != nullptr && s->FPrev != nullptr;
    }
    LinksOk = links;
    return true;
}

bool TSegList::ValidateJunctionListOrder(const TJunctionPtList& L)
{
    for (size_t i = 1; i < L.size(); ++i)
        if (L[i]->JunctionNo < L[i - 1]->JunctionNo)
            return false;
    return true;
}

bool TSegList::ValidateJunctionToPairlist(const TJunctionPtList& J, const TCrossingPairList& P)
{
    for (auto& j : J)
        if (j->IndexNo >= int32_t(P.size()))
            return false;
    return true;
}

void TSegList::ReindexPairJunctionNo(TCrossingPairList& pairs, TJunctionPtList& junctions, bool SnapEndPts,
                                     bool* LinksOk)
{
    MergeJunctionsSharingSegs(pairs, junctions);
    for (auto& jp : junctions) {
        TCrossingPair* p = pairs[size_t(jp->IndexNo)].get();
        p->JunctionNo = jp->JunctionNo;
        if (SnapEndPts && p->SegA && p->SegB) {
            TQRSegment* nA = p->SegA->FNext;
            TQRSegment* nB = p->SegB->FNext;
            const float x = float(jp->X), y = float(jp->Y);
            p->SegA->SnapEndPtTo(x, y, 20);
            p->SegB->SnapEndPtTo(x, y, 20);
            if (nA)
                nA->SnapStartPtTo(x, y, 20);
            if (nB)
                nB->SnapStartPtTo(x, y, 20);
        }
    }
    // junction numbers lie close together: one bucket per number
    SerialBucketSort(
        junctions, [](const std::unique_ptr<TJunctionPt>& j) { return uint64_t(int64_t(j->JunctionNo)); },
        JunctionNoLess);
    Check(ValidateJunctionListOrder(junctions), __LINE__, "Junctionlist not sorted");
    Check(LinkDegenToValidAtJunctions(junctions), __LINE__);
    for (size_t i = pairs.size(); i-- > 0;) {
        TCrossingPair* p = pairs[i].get();
        TQRSegment* a = p->SegA;
        TQRSegment* b = p->SegB;
        if (a && a->FIsDegen) {
            a->FJ1 = -1;
            a = a->FFirstSub;
        }
        if (b && b->FIsDegen) {
            b->FJ1 = -1;
            b = b->FFirstSub;
        }
        p->SegA = a;
        p->SegB = b;
        TQRSegment* sa = nullptr;
        TQRSegment* sb = nullptr;
        if (a && b) {
            auto succ = [](TQRSegment* s) {
                TQRSegment* n = s->FNext;
                if (n && n->FIsDegen) {
                    n->FJ0 = -1;
                    n = n->FLastSub;
                }
                return n;
            };
            sa = succ(a);
            sb = succ(b);
        }
        if (a && b && sa && sb) {
            a->FJ1 = b->FJ1 = sa->FJ0 = sb->FJ0 = p->JunctionNo;
            auto join = [](TQRSegment* s, TQRSegment* n) {
                if (s->FNext == n)
                    return;
                TQRSegment* d1 = s->FNext;
                TQRSegment* dk = n->FPrev;
                s->FNext = n;
                n->FPrev = s;
                dk->FNext = d1;
                d1->FPrev = dk;
            };
            join(a, sa);
            join(b, sb);
            CV_ASSERT(a->FNext == sa && b->FNext == sb, QRSegUtilsPipelineUnit);
        } else {
            p->SegA = nullptr;
            p->SegB = nullptr;
        }
    }
    if (SnapEndPts) {
        for (auto& jp : junctions) {
            TCrossingPair* p = pairs[size_t(jp->IndexNo)].get();
            if (!p->SegA)
                continue;
            CV_ASSERT(p->SegB != nullptr, QRSegUtilsPipelineUnit);
            TQRSegment* ends[2] = {p->SegA, p->SegB};
            const float x = float(jp->X), y = float(jp->Y);
            for (TQRSegment* s : ends) {
                CV_ASSERT(s->FJ1 == jp->JunctionNo && s->FNext->FJ0 == jp->JunctionNo, QRSegUtilsPipelineUnit);
                if (s->FEndPt.X != x || s->FEndPt.Y != y)
                    s->SnapEndPtTo(x, y, 20);
                if (s->FNext->FStartPt.X != x || s->FNext->FStartPt.Y != y)
                    s->FNext->SnapStartPtTo(x, y, 20);
            }
        }
    }
    if (LinksOk)
        Check(ValidateSegsAreAtJunctionsAndLinks(junctions, *LinksOk), __LINE__);
    else
        Check(ValidateSegsAreAtJunctions(junctions), __LINE__);
}

void TSegList::IntersectSegs(std::unique_ptr<TCrossingPairList>& aPairList,
                             std::unique_ptr<TJunctionPtList>& aJunctionList)
{
    aPairList.reset();
    aJunctionList.reset();
    TIntersectionList inter = BuildIntersectionList();
    Check(ValidateSegList(), __LINE__);
    if (InsertMissingIntersectionPts(inter))
        Check(ValidateSegList(), __LINE__);
    TCrossingPtList cps = BuildCrossingPtList(inter);
    Check(ValidateSegList(), __LINE__);
    SplitCrossingSegments(cps, true);
    Check(ValidateSegList(), __LINE__);
    auto pairs = std::make_unique<TCrossingPairList>(BuildCrossingPairlist(cps));
    Check(ValidateSegList(), __LINE__);
    auto junctions = std::make_unique<TJunctionPtList>(BuildJunctionPtList(pairs.get()));
    Check(ValidateSegList(), __LINE__);
    Check(ValidateSegsAreAtJunctions(*junctions), __LINE__, "Segs not at junction");
    ReindexPairJunctionNo(*pairs, *junctions, true);
    Check(ValidateSegsAreAtJunctions(*junctions), __LINE__, "Segs not at junction");
    Check(ValidateSegList(), __LINE__, "Invalid SegList");
    DeleteDegenSegs();
    Check(ValidateSegList(), __LINE__);
    aPairList = std::move(pairs);
    aJunctionList = std::move(junctions);
}

void TSegList::IntersectContourSegs(std::unique_ptr<TCrossingPairList>& aPairList,
                                    std::unique_ptr<TJunctionPtList>& aJunctionList, bool CheckGeo)
{
    aPairList.reset();
    aJunctionList.reset();
    // Each check runs once after the last step that can change what it checks: the intersection,
    // crossing, pair and junction records leave the segments' links alone, ReindexPairJunctionNo
    // ends with the junction check, and unlinking degenerate pieces moves no surviving end.
    std::vector<TBounds2D> boxes; // no step between the two moves a segment or reorders the list
    bool linksOk = false;
    TIntersectionList inter = BuildContourIntersectionList(&boxes, &linksOk);
    Check(linksOk, __LINE__);
    InsertMissingIntersectionPts(inter, &boxes);
    TCrossingPtList cps = BuildCrossingPtList(inter);
    bool anyJunction = true;
    SplitCrossingSegments(cps, true, &linksOk, &anyJunction);
    Check(linksOk, __LINE__);
    auto pairs = std::make_unique<TCrossingPairList>(BuildCrossingPairlist(cps));
    auto junctions = std::make_unique<TJunctionPtList>(BuildJunctionPtList(pairs.get()));
    // The pair and junction records set no junction number on a segment: with none on the list
    // there is nothing to find away from its junction.
    if (anyJunction)
        Check(ValidateSegsAreAtJunctions(*junctions), __LINE__);
    ReindexPairJunctionNo(*pairs, *junctions, true, &linksOk);
    Check(linksOk, __LINE__);
    DeleteDegenSegs();
    if (CheckGeo) {
        bool geoOk = false;
        Check(ValidateSegListAndGeo(geoOk), __LINE__);
        if (!geoOk)
            ValidateSegGeo(); // raises its own error
    } else {
        Check(ValidateSegList(), __LINE__);
    }
    aPairList = std::move(pairs);
    aJunctionList = std::move(junctions);
}

// --- Preparation and overlaps ---------------------------------------------------------------

void TSegList::PreprocessSegments()
{
    for (TQRSegment* s : Flist) {
        if (!s->FNext)
            continue;
        TQRSegment* L = s->ValidatePrev();
        TQRSegment* R = s->FNext->ValidateNext();
        if (!L || !R)
            continue;
        if (!(L->FEndPt == R->FStartPt)) {
            const float mx = float((double(L->FEndPt.X) + R->FStartPt.X) / 2);
            const float my = float((double(L->FEndPt.Y) + R->FStartPt.Y) / 2);
            L->SnapEndPtTo(mx, my, 0);
            R->SnapStartPtTo(mx, my, 0);
        }
        if (!L->FIsLine) {
            double best = SnapDist2;
            float x, y;
            if (SegNearestUpdateXY(L->FStartPt.X, L->FStartPt.Y, L->FEndPt.X, L->FEndPt.Y, L->FCurvePt.X, L->FCurvePt.Y,
                                   best, x, y))
                L->MakeLine(L->FStartPt, L->FEndPt, 1);
        }
    }
}

void TSegList::RecalcOverlappingSegs()
{
    std::vector<TKeyedBox> v;
    for (TQRSegment* s : Flist) {
        s->FOverlapCount = 0;
        if (!s->FIsDegen)
            v.push_back(KeyedBoxOf(s));
    }
    CountEqualBoxOverlaps(v);
}

void TSegList::UpdateContoursSkipListsAndOverlaps(bool ZeroCounts)
{
    for (auto& c : FContourlist)
        c->ClearSegList();
    TIdentitySet sorted;
    sorted.Capacity(int32_t(Flist.size()));
    std::vector<TKeyedBox> v;
    v.reserve(Flist.size());
    for (TQRSegment* s : Flist) {
        CV_ASSERT(s->FContourIndex >= 0 && s->FContourIndex < int32_t(FContourlist.size()), QRSegUtilsPipelineUnit);
        sorted.Add(s);
        s->FOverlapCount = 0;
        if (!s->FIsDegen)
            v.push_back(KeyedBoxOf(s));
    }
    sorted.SortObjects();
    // Each contour's box and area, summed in list order as GetBounds sums them.
    std::vector<TBounds2D> box(FContourlist.size(), EmptyBounds2D);
    std::vector<float> area(FContourlist.size(), 0.0f);
    // A ring's segments go to the contour of its first; each segment belongs to one ring, so the
    // contour numbers set on the way are never read back by this walk. The walk reaches every
    // segment of the list through links it found set, so it checks the back links on the way.
    bool prevsSet = true;
    while (!sorted.IsEmpty()) {
        auto* first = static_cast<TQRSegment*>(sorted.First());
        const size_t ci = size_t(first->FContourIndex);
        TSegContour* c = FContourlist[ci].get();
        TQRSegment* s = first;
        do {
            CV_ASSERT_MSG(s != nullptr && sorted.RemoveObj(s), QRSegUtilsPipelineUnit,
                          QStringLiteral("Invalid linking"));
            c->FList.push_back(s);
            c->FValid = false;
            box[ci] = BoundsUnion(box[ci], s->FBounds);
            area[ci] += s->SignedArea();
            s->FContourIndex = c->FIndexNo;
            if (s->FJ0 >= 0) {
                c->FSortedSkipEntrylist.push_back({s->FJ0, int32_t(c->FSkipList.size()), s});
                c->FSkipList.push_back(s);
            }
            prevsSet &= s->FPrev != nullptr;
            if (ZeroCounts)
                s->FWindingCount = 0;
            s = s->FNext;
        } while (s != first);
    }
    CV_ASSERT(prevsSet, QRSegUtilsPipelineUnit); // ValidateSegList
    for (size_t k = 0; k < FContourlist.size(); ++k) {
        FContourlist[k]->SortSkipEntries();
        FContourlist[k]->SetBoundsAndArea(box[k], area[k]);
    }
    CountEqualBoxOverlaps(v);
}

// --- Winding counts -------------------------------------------------------------------------

bool TSegList::SetSegCrossOverCount(TCrossingPairList& pairs, TJunctionPtList& junctions)
{
    CV_ASSERT(ValidateJunctionToPairlist(junctions, pairs), QRSegUtilsPipelineUnit);
    bool any = false;
    size_t i = 0;
    while (i < junctions.size()) {
        const int32_t jno = junctions[i]->JunctionNo;
        TSegPtrs segs;
        size_t k = i;
        for (; k < junctions.size() && junctions[k]->JunctionNo == jno; ++k) {
            if (k > i)
                CV_ASSERT(junctions[k]->JunctionNo >= junctions[k - 1]->JunctionNo, QRSegUtilsPipelineUnit);
            if (junctions[k]->IndexNo < 0)
                continue;
            TCrossingPair* p = pairs[size_t(junctions[k]->IndexNo)].get();
            for (TQRSegment* s : {p->SegA, p->SegB})
                if (s && std::find(segs.begin(), segs.end(), s) == segs.end())
                    segs.push_back(s);
        }
        if (k < junctions.size())
            CV_ASSERT(junctions[k]->JunctionNo >= jno, QRSegUtilsPipelineUnit);
        for (size_t a = 0; a < segs.size(); ++a)
            for (size_t b = a + 1; b < segs.size(); ++b) {
                CV_ASSERT(!segs[a]->FIsDegen && !segs[b]->FIsDegen, QRSegUtilsPipelineUnit);
                if (TQRSegment::SegCrossoverCounts(segs[a], segs[b]))
                    any = true;
            }
        i = k;
    }
    return any;
}

void TSegList::SetIntersectingContoursWindingCount(bool CountsZeroed)
{
    for (auto& c : FContourlist)
        c->FWindingDelta = 0;
    if (!CountsZeroed)
        for (TQRSegment* s : Flist)
            s->FWindingCount = 0;
    const TWindingIndexOn indexOn(FContourlist);
    // A pair whose bounds do not meet is passed over at once; the rest go in the order of a
    // double loop (a contour's segment counts keep the last pair's values).
    std::vector<TBounds2D> bounds;
    for (auto& c : FContourlist)
        bounds.push_back(c->GetBounds());
    const auto pairs = LayeredOverlappingBoxPairs(bounds, 5);
    if (FPlainPairWinding || !AddCrossingPairWindingsDeferred(pairs))
        for (const auto& [i, j] : pairs)
            AddCrossingPairWinding(FContourlist[size_t(i)].get(), FContourlist[size_t(j)].get());
    ApplyContourWindingDeltas();
}

// AddCrossingPairWinding over all pairs, with the same counts, flags and deltas at the end, but
// without walking both skip lists for every pair. Per pair, only the segments leaving a shared
// junction get a delta; a skip list's running sum then changes only there, so the counts it adds
// pair by pair are the running sum of all pairs' deltas, taken once at the end. The flags and
// deltas a pair leaves (the running sum and the deltas of its last pair, or zero when that pair
// had no crossing) are set at the end from each contour's last pair. False, with nothing
// changed, when the skip lists are not in the shape this relies on (every skip entry listed once,
// no degenerate segment, each the successor of its predecessor): the caller takes the plain loop.
bool TSegList::AddCrossingPairWindingsDeferred(const std::vector<std::pair<int32_t, int32_t>>& pairs)
{
    const size_t nc = FContourlist.size();
    std::vector<int32_t> first(nc + 1, 0); // contour k's skip list: [first[k], first[k + 1]) of sum
    for (size_t k = 0; k < nc; ++k) {
        const TSegContour* c = FContourlist[k].get();
        if (c->SortedSkipEntryList().size() != c->FSkipList.size())
            return false;
        for (const TSortedSkipEntry& e : c->SortedSkipEntryList())
            if (e.SkipIndex < 0 || size_t(e.SkipIndex) >= c->FSkipList.size() ||
                c->FSkipList[size_t(e.SkipIndex)] != e.Seg)
                return false;
        for (const TQRSegment* s : c->FSkipList)
            if (s->FIsDegen || (s->FPrev && s->FPrev->FNext != s))
                return false;
        first[k + 1] = first[k] + int32_t(c->FSkipList.size());
    }
    std::vector<const std::vector<TSortedSkipEntry>*> lists;
    for (const auto& c : FContourlist)
        lists.push_back(&c->SortedSkipEntryList());
    const TSharedJunctions shared(
        lists, [](const TSortedSkipEntry& e) { return e.Jout; }, [](const TSortedSkipEntry& e) { return e.SkipIndex; });
    std::vector<int32_t> sum(static_cast<size_t>(first[nc]), 0); // deltas of all pairs, by skip position
    // The last pair a contour took part in: -1 none, 0 no crossing, 1 its deltas in last[k].
    std::vector<int8_t> lastKind(nc, -1);
    std::vector<std::vector<std::pair<int32_t, int32_t>>> last(nc); // (skip index, delta), ascending
    std::vector<std::pair<int32_t, int32_t>> hits;
    // The first skip segment clear of overlaps and the running sum there, as UpdateWindingCount.
    auto firstClear = [](const TSegContour* c, const std::vector<std::pair<int32_t, int32_t>>& deltas,
                         int32_t& flag) -> TQRSegment* {
        for (size_t i = 0; i < c->FSkipList.size(); ++i)
            if (c->FSkipList[i]->FOverlapCount == 0) {
                flag = 0;
                for (const auto& [k, d] : deltas)
                    if (size_t(k) <= i)
                        flag += d;
                return c->FSkipList[i];
            }
        return nullptr;
    };
    for (const auto& [i, j] : pairs) {
        TSegContour* c1 = FContourlist[size_t(i)].get();
        TSegContour* c2 = FContourlist[size_t(j)].get();
        if (!BoundsOverlapTol(c1->GetBounds(), c2->GetBounds(), 5))
            continue;
        const auto& B = c2->SortedSkipEntryList();
        if (i != j)
            shared.Hits(i, j, hits);
        else
            MatchSkipEntries(
                c1->SortedSkipEntryList(), B, [](const TSortedSkipEntry& e) { return e.Jout; },
                [](const TSortedSkipEntry& e) { return e.SkipIndex; }, hits);
        // Only these segments take deltas in this pair (each is its predecessor's successor).
        for (const auto& [k, q] : hits) {
            c1->FSkipList[size_t(k)]->FWindingDelta = 0;
            B[size_t(q)].Seg->FWindingDelta = 0;
        }
        bool any = false;
        for (const auto& [k, q] : hits) {
            TQRSegment* s = c1->FSkipList[size_t(k)];
            const TSortedSkipEntry& e = B[size_t(q)];
            if (s->FPrev && e.Seg->FPrev && TQRSegment::SegCrossoverCounts(s->FPrev, e.Seg->FPrev))
                any = true;
        }
        if (!any) {
            lastKind[size_t(i)] = lastKind[size_t(j)] = 0;
            AddContourPairWinding(c1, c2, false);
            continue;
        }
        auto record = [&](int32_t k, int32_t skip, TQRSegment* s) {
            auto& L = last[size_t(k)];
            L.emplace_back(skip, s->FWindingDelta);
        };
        last[size_t(i)].clear();
        last[size_t(j)].clear();
        for (const auto& [k, q] : hits) {
            record(i, k, c1->FSkipList[size_t(k)]);
            record(j, B[size_t(q)].SkipIndex, B[size_t(q)].Seg);
        }
        int32_t flag[2] = {0, 0};
        TQRSegment* sFirst[2] = {nullptr, nullptr};
        for (int side = 0; side < 2; ++side) {
            const int32_t k = side ? j : i;
            auto& L = last[size_t(k)];
            // A segment met twice in the pair holds one delta (its sum over both meetings).
            std::sort(L.begin(), L.end());
            L.erase(std::unique(L.begin(), L.end()), L.end());
            lastKind[size_t(k)] = 1;
            for (const auto& [skip, d] : L)
                sum[size_t(first[size_t(k)] + skip)] += d;
            sFirst[side] = firstClear(FContourlist[size_t(k)].get(), L, flag[side]);
        }
        if (!sFirst[0] || !sFirst[1])
            continue;
        c1->FWindingDelta += c2->GetWindingCount(sFirst[0]->Eval(0.5f)) / 2 - flag[0];
        c2->FWindingDelta += c1->GetWindingCount(sFirst[1]->Eval(0.5f)) / 2 - flag[1];
    }
    for (size_t k = 0; k < nc; ++k) {
        if (lastKind[k] < 0)
            continue;
        const TSegContour* c = FContourlist[k].get();
        const auto& L = last[k];
        size_t h = 0;
        int32_t run = 0, lastRun = 0;
        for (size_t i = 0; i < c->FSkipList.size(); ++i) {
            TQRSegment* s = c->FSkipList[i];
            run += sum[size_t(first[k]) + i];
            s->FWindingCount += run;
            int32_t d = 0;
            if (lastKind[k] == 1 && h < L.size() && size_t(L[h].first) == i)
                d = L[h++].second;
            lastRun += d;
            s->FWindingDelta = d;
            s->FFlag = lastKind[k] == 1 ? lastRun : 0;
        }
    }
    return true;
}

void TSegList::AddCrossingPairWinding(TSegContour* c1, TSegContour* c2)
{
    if (!BoundsOverlapTol(c1->GetBounds(), c2->GetBounds(), 5))
        return;
    for (TSegContour* c : {c1, c2})
        for (TQRSegment* s : c->FSkipList) {
            s->FWindingDelta = 0;
            s->FFlag = 0;
        }
    bool any = false;
    const auto& A = c1->SortedSkipEntryList();
    const auto& B = c2->SortedSkipEntryList();
    if (A.size() == c1->FSkipList.size()) {
        // The junctions the two share, in the order of the loop below.
        static thread_local std::vector<std::pair<int32_t, int32_t>> hits;
        MatchSkipEntries(
            A, B, [](const TSortedSkipEntry& e) { return e.Jout; },
            [](const TSortedSkipEntry& e) { return e.SkipIndex; }, hits);
        for (const auto& [k, q] : hits) {
            TQRSegment* s = c1->FSkipList[size_t(k)];
            const TSortedSkipEntry& e = B[size_t(q)];
            if (s->FPrev && e.Seg->FPrev && TQRSegment::SegCrossoverCounts(s->FPrev, e.Seg->FPrev))
                any = true;
        }
    } else {
        for (TQRSegment* s : c1->FSkipList)
            for (const TSortedSkipEntry& e : c2->GetFilteredSkipEntrys(s->FJ0))
                if (s->FPrev && e.Seg->FPrev && TQRSegment::SegCrossoverCounts(s->FPrev, e.Seg->FPrev))
                    any = true;
    }
    if (!any) {
        AddContourPairWinding(c1, c2, false);
        return;
    }
    TQRSegment* s1 = c1->UpdateWindingCount();
    TQRSegment* s2 = c2->UpdateWindingCount();
    if (!s1 || !s2)
        return;
    c1->FWindingDelta += c2->GetWindingCount(s1->Eval(0.5f)) / 2 - s1->FFlag;
    c2->FWindingDelta += c1->GetWindingCount(s2->Eval(0.5f)) / 2 - s2->FFlag;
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

TContourFacts FactsOf(TSegContour* c) { return {c->GetBounds(), c->GetTotalArea(), {}, false}; }

void PairWinding(TSegContour* c1, TSegContour* c2, TContourFacts& f1, TContourFacts& f2)
{
    if (!BoundsEqualTol(f1.Bounds, f2.Bounds, 2)) {
        const bool second = std::fabs(f2.Area) < std::fabs(f1.Area);
        TSegContour* small = second ? c2 : c1;
        TSegContour* other = second ? c1 : c2;
        TContourFacts& fs = second ? f2 : f1;
        const TContourFacts& fo = second ? f1 : f2;
        if (!fs.HavePt) {
            fs.Pt = small->GetNonOverlappingSegPt();
            fs.HavePt = true;
        }
        // GetWindingCount's own first test: a point off the other's box counts 0.
        if (other->GetCount() >= 2 && PtInBoundsTol(fs.Pt, fo.Bounds, 2))
            small->FWindingDelta += other->GetWindingCount(fs.Pt) / 2;
        return;
    }
    if (f1.Area <= 0 && f2.Area <= 0)
        c2->FWindingDelta -= 2;
    else if (f1.Area > 0 && f2.Area > 0)
        c2->FWindingDelta += 2;
}
} // namespace

void TSegList::AddContourPairWinding(TSegContour* c1, TSegContour* c2, bool TestOverlap)
{
    if (TestOverlap && !BoundsOverlapTol(c1->GetBounds(), c2->GetBounds(), 5))
        return;
    TContourFacts f1 = FactsOf(c1), f2 = FactsOf(c2);
    PairWinding(c1, c2, f1, f2);
}

void TSegList::SetNonIntersectingContoursWindingCount(bool CountsZeroed)
{
    for (auto& c : FContourlist) {
        c->FWindingDelta = 0;
        bool valid = false;
        for (TQRSegment* s : c->FList)
            if (s->FFlag != -1) {
                valid = true;
                break;
            }
        c->FInvalidContour = !valid;
    }
    if (!CountsZeroed)
        for (TQRSegment* s : Flist)
            s->FWindingCount = 0;
    const TWindingIndexOn indexOn(FContourlist);
    // Only contours whose bounds meet change each other's count (the pair test's first check).
    std::vector<TBounds2D> bounds;
    std::vector<TSegContour*> valid;
    std::vector<TContourFacts> facts;
    for (auto& c : FContourlist)
        if (!c->FInvalidContour) {
            valid.push_back(c.get());
            facts.push_back(FactsOf(c.get()));
            bounds.push_back(facts.back().Bounds);
        }
    for (const auto& [i, j] : LayeredOverlappingBoxPairs(bounds, 5))
        PairWinding(valid[size_t(i)], valid[size_t(j)], facts[size_t(i)], facts[size_t(j)]);
    ApplyContourWindingDeltas();
}

void TSegList::ApplyContourWindingDeltas()
{
    for (auto& c : FContourlist) {
        if (c->GetTotalArea() < 0)
            c->FWindingDelta -= 2;
        const int32_t delta = c->FWindingDelta;
        if (!c->FSkipList.empty()) {
            TQRSegment* f = c->FSkipList[0];
            int32_t w = f->FWindingCount + delta;
            // The walk follows the links; the contour's list holds the ring in link order (or
            // nearly), so reading a few segments ahead in it lets the misses of a long ring overlap
            // instead of waiting on each other. The hint reads nothing the walk depends on.
            const TSegPtrs& L = c->FList;
            const size_t n = L.size();
            size_t at = size_t(std::find(L.begin(), L.end(), f) - L.begin());
            TQRSegment* s = f;
            do {
                if (n > PrefetchAhead) {
                    at = at + 1 < n ? at + 1 : 0;
                    PrefetchSeg(L[at + PrefetchAhead < n ? at + PrefetchAhead : at + PrefetchAhead - n]);
                }
                if (s->FJ0 >= 0)
                    w = s->FWindingCount + delta;
                s->FWindingCount = w;
                s = s->FNext;
            } while (s && s != f);
        } else {
            for (TQRSegment* s : c->FList)
                s->FWindingCount += delta;
        }
    }
}

// --- Relinking ------------------------------------------------------------------------------

std::vector<TJunctionSeg> TSegList::BuildJunctionSegList()
{
    std::vector<TJunctionSeg> r;
    for (TQRSegment* s : Flist)
        if (s->FJ0 >= 0 && s->FJ1 >= 0)
            r.push_back({std::min(s->FJ0, s->FJ1), std::max(s->FJ0, s->FJ1), s, s->FJ1 < s->FJ0});
    std::stable_sort(r.begin(), r.end(), [](const TJunctionSeg& a, const TJunctionSeg& b) {
        if (a.JL != b.JL)
            return a.JL < b.JL;
        if (a.JH != b.JH)
            return a.JH < b.JH;
        return !a.Flipped && b.Flipped;
    });
    return r;
}

void TSegList::RelinkEmptyContours()
{
    const std::vector<TJunctionSeg> js = BuildJunctionSegList();
    size_t i = 0;
    while (i < js.size()) {
        size_t j = i;
        TSegPtrs unflipped, flipped;
        while (j < js.size() && js[j].JL == js[i].JL && js[j].JH == js[i].JH) {
            (js[j].Flipped ? flipped : unflipped).push_back(js[j].Seg);
            ++j;
        }
        while (!unflipped.empty() && !flipped.empty()) {
            TQRSegment* A = unflipped.front();
            unflipped.erase(unflipped.begin());
            auto it = std::find_if(flipped.begin(), flipped.end(), [A](TQRSegment* B) { return B->IsMirrorSeg(A); });
            if (it == flipped.end())
                continue;
            TQRSegment* B = *it;
            flipped.erase(it);
            TQRSegment* pa = A->FPrev;
            TQRSegment* na = A->FNext;
            TQRSegment* pb = B->FPrev;
            TQRSegment* nb = B->FNext;
            auto isAB = [A, B](TQRSegment* s) { return s == A || s == B; };
            if (pa && nb && !isAB(pa) && !isAB(nb)) {
                pa->FNext = nb;
                nb->FPrev = pa;
            }
            if (pb && na && !isAB(pb) && !isAB(na)) {
                pb->FNext = na;
                na->FPrev = pb;
            }
            A->FNext = B;
            B->FPrev = A;
            B->FNext = A;
            A->FPrev = B;
            A->FContourIndex = CutOutMark;
            B->FContourIndex = CutOutMark;
        }
        i = j;
    }
    CV_ASSERT(ValidateSegList(), QRSegUtilsPipelineUnit);
}

void TSegList::RelinkDoublebackSegs()
{
    for (TQRSegment* S : Flist) {
        if (S->FContourIndex == CutOutMark)
            continue;
        TQRSegment* N = S->FNext;
        if (!N || N == S || N->FContourIndex == CutOutMark || S->FIsDegen || N->FIsDegen ||
            S->IsDifferentFromReverse(N))
            continue;
        TQRSegment* back = S;
        TQRSegment* fwd = N;
        for (;;) {
            TQRSegment* pb = back->FPrev;
            TQRSegment* nf = fwd->FNext;
            if (!pb || !nf || pb == fwd || nf == back || pb == nf || pb->FContourIndex == CutOutMark ||
                nf->FContourIndex == CutOutMark || pb->FIsDegen || nf->FIsDegen || pb->IsDifferentFromReverse(nf))
                break;
            back = pb;
            fwd = nf;
        }
        TQRSegment* before = back->FPrev;
        TQRSegment* after = fwd->FNext;
        if (before && after && before != fwd) {
            before->FNext = after;
            after->FPrev = before;
        }
        back->FPrev = fwd;
        fwd->FNext = back;
        for (TQRSegment* s = back;;) {
            s->FContourIndex = CutOutMark;
            if (s == fwd)
                break;
            s = s->FNext;
        }
    }
}

TQRSegment* TSegList::GetNextJunctionSeg(TQRSegment* c, TJunctionPtList& junctions, TCrossingPairList& pairs,
                                         const TJunctionIndex* index, const TJunctionExits* table)
{
    // Called once a segment of every rebuilt ring: the scratch lists keep their room between calls.
    static thread_local TSegPtrs exits;
    static thread_local std::vector<TSortedSeg> cand;
    exits.clear();
    cand.clear();
    auto addExits = [&](int32_t indexNo) {
        if (indexNo < 0)
            return;
        TCrossingPair* p = pairs[size_t(indexNo)].get();
        if (!p->SegA || !p->SegB)
            return;
        for (TQRSegment* s : {p->SegA->FNext, p->SegB->FNext})
            if (s && std::find(exits.begin(), exits.end(), s) == exits.end())
                exits.push_back(s);
    };
    size_t count = 0;
    if (TQRSegment* const* segs = table ? table->SegsOf(c->FJ1, count) : nullptr) {
        // Two per pair, both nil for an entry without a complete pair: the pairs' order and skips.
        for (size_t k = 0; k < count; ++k)
            if (segs[k])
                if (TQRSegment* s = segs[k]->FNext; s && std::find(exits.begin(), exits.end(), s) == exits.end())
                    exits.push_back(s);
    } else if (const int32_t* nos = index ? index->IndexNosOf(c->FJ1, count) : nullptr) {
        for (size_t k = 0; k < count; ++k)
            addExits(nos[k]);
    } else {
        const int32_t k0 = index ? index->Find(c->FJ1) : FindJunctionIndex(junctions, c->FJ1);
        if (k0 >= 0)
            for (size_t k = size_t(k0); k < junctions.size() && junctions[k]->JunctionNo == c->FJ1; ++k)
                addExits(junctions[k]->IndexNo);
    }
    if (exits.empty())
        return c->FNext;
    // With one way on left unwalked there is no angle to compare.
    size_t openCount = 0;
    TQRSegment* open = LastUnwalkedWay<TQRSegment>(exits, openCount);
    if (openCount <= 1)
        return open;
    for (TQRSegment* s : exits)
        if (s->FContourIndex < 0)
            cand.push_back({s, s->GetSegExitAngle(c, 0), int32_t(cand.size())});
    InsertionSort(cand, [](const TSortedSeg& a, const TSortedSeg& b) -> int32_t {
        if (std::fabs(double(a.Angle) - b.Angle) > 0.0872664626)
            return SignOf(double(a.Angle) - b.Angle);
        if (a.Seg == b.Seg)
            return 0;
        TQRSegment* top = TQRSegment::GetTopExitSegsParallel(a.Seg, b.Seg);
        if (top == a.Seg)
            return -1;
        if (top == b.Seg)
            return 1;
        return SignOf(double(a.Seg->FWindingCount) - b.Seg->FWindingCount);
    });
    return cand[0].Seg;
}

void TSegList::RebuildLinkedContours(TWCLookup& lookup, TJunctionPtList& junctions, TCrossingPairList& pairs,
                                     bool ZeroCounts)
{
    const TJunctionIndex index(junctions);
    std::optional<TJunctionExits> table;
    if (!FPlainJunctionExits)
        table.emplace(junctions, pairs, index);
    // The lookup finds a segment by its slot, or else by its list index; the list indices are
    // set back by the check at the end.
    if (!lookup.IndexBySlot(Flist))
        ReIndex();
    auto takeOut = [&lookup](TQRSegment* s) { lookup.Take(s); };
    // The start does not change which ring a segment ends up in; take the first.
    while (TQRSegment* a = lookup.First()) {
        auto cont = std::make_unique<TSegContour>();
        cont->FIndexNo = int32_t(FContourlist.size());
        TSegContour* C = cont.get();
        FContourlist.push_back(std::move(cont));
        a->FContourIndex = -1;
        // The ring's box and area, summed as it is filled (GetBounds' sums, in list order): the
        // winding stage that follows reads them, and no point moves in between.
        TBounds2D box = EmptyBounds2D;
        float area = 0;
        auto add = [&](TQRSegment* s) {
            C->AddSeg(s);
            box = BoundsUnion(box, s->FBounds);
            area += s->SignedArea();
        };
        TQRSegment* c = a;
        for (;;) {
            TQRSegment* next;
            if (c->FJ1 < 0) {
                next = c->FNext;
                if (!next || next->FContourIndex >= 0)
                    break;
            } else {
                next = GetNextJunctionSeg(c, junctions, pairs, &index, table ? &*table : nullptr);
                if (!next) {
                    if (PtDistSqr(c->FEndPt, a->FStartPt) < 1.0) {
                        if (c->FNext != a)
                            TQRSegment::RelinkSegments(c, a->FPrev);
                        takeOut(a);
                        add(a);
                        break;
                    }
                    next = c->FNext;
                    if (!next || next->FContourIndex >= 0)
                        break;
                }
            }
            if (next != a && !next->FIsDegen && !a->FIsDegen && !next->IsDifferentFrom(a)) {
                if (c->FNext != a)
                    TQRSegment::RelinkSegments(c, a->FPrev);
                takeOut(a);
                add(a);
                break;
            }
            if (next != c->FNext)
                TQRSegment::RelinkSegments(c, next->FPrev);
            takeOut(next);
            add(next);
            if (next == a)
                break;
            c = next;
        }
        C->SetBoundsAndArea(box, area);
        CV_ASSERT_MSG(a->FContourIndex == C->FIndexNo, QRSegUtilsPipelineUnit, QStringLiteral("Invalid linking"));
        for (TQRSegment* s : C->FList) {
            CV_ASSERT_MSG(s->FNext && s->FPrev && s->FNext->FPrev == s && s->FPrev->FNext == s, QRSegUtilsPipelineUnit,
                          QStringLiteral("Invalid linking"));
            CV_ASSERT_MSG(s->FNext->FContourIndex == C->FIndexNo && s->FPrev->FContourIndex == C->FIndexNo,
                          QRSegUtilsPipelineUnit, QStringLiteral("Invalid linking"));
        }
    }
    CV_ASSERT(ReIndexValidatingLinks(ZeroCounts), QRSegUtilsPipelineUnit);
}

} // namespace qrseg
