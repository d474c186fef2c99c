#pragma once
// The working set of the rational-quadratic weld engine: segment contours, the segment list with
// its intersection, junction and winding stages, and the welder that runs them for self-welds,
// unions and offsets. All geometry is on the 2^24 grid (Flatten before, UnFlatten after).
#include "weld/common/CurveSnap.h"
#include "weld/common/WindingTree.h"
#include "weld/qrseg/QRSegClass.h"
#include <QStringList>
#include <memory>
#include <span>
#include <vector>

class TLookupList;

namespace qrseg {

class TSpanList;
class TJunctionExits;

// Look-ups of the records seen that the search for segments through other pairs' crossings made
// on this thread since it started (one a record it would add).
uint64_t& NearbyCrossingLookups();

struct TSortedSkipEntry {
    CORVANE_POOLED_RECORD(TSortedSkipEntry)
    int32_t Jout = 0;
    int32_t SkipIndex = 0;
    TQRSegment* Seg = nullptr;
};

// The segments of one contour of a segment list (not owned), with its skip list: the segments
// that start at a junction.
class TSegContour {
public:
    TSegContour() = default;
    void AddSeg(TQRSegment* aSeg);
    void ClearSegList();
    void FlagSegs(int32_t FlagValue);
    TQRSegment* GetItem(int32_t index) const;
    TQRSegment* Items(int32_t index) const { return GetItem(index); }
    int32_t GetCount() const { return int32_t(FList.size()); }
    int32_t Count() const { return GetCount(); }
    TBounds2D GetBounds();
    // Takes the box and area a walk that filled the list in order summed as GetBounds does.
    void SetBoundsAndArea(const TBounds2D& Bounds, float Area);
    TBounds2D Bounds() { return GetBounds(); }
    float GetTotalArea();
    float TotalArea() { return GetTotalArea(); }
    int32_t GetFinalWindingCount() const;
    void MarkSegcontourIndex();
    // Sorts the skip entries by junction, stably (MarkSegcontourIndex's last step).
    void SortSkipEntries();
    // The entries of junction Jno in contour order (a view into the sorted list).
    std::span<const TSortedSkipEntry> GetFilteredSkipEntrys(int32_t Jno) const;
    TQRSegment* UpdateWindingCount();
    TPointF GetNonOverlappingSegPt();
    // Quarter turns of the contour around Pt (+4 per counter-clockwise turn).
    int32_t GetWindingCount(const TPointF& Pt);
    // While on, long contours count windings through boxes over their segments (built on first
    // use); the winding stages switch it on for their run, when no segment moves.
    void SetWindingIndex(bool On);

    int32_t IndexNo() const { return FIndexNo; }
    void SetIndexNo(int32_t v) { FIndexNo = v; }
    int32_t WindingDelta() const { return FWindingDelta; }
    void SetWindingDelta(int32_t v) { FWindingDelta = v; }
    bool DontDraw() const { return FDontdraw; }
    void SetDontDraw(bool v) { FDontdraw = v; }
    bool InvalidContour() const { return FInvalidContour; }
    void SetInvalidContour(bool v) { FInvalidContour = v; }
    const TSegPtrs& SkipList() const { return FSkipList; }
    const std::vector<TSortedSkipEntry>& SortedSkipEntryList() const { return FSortedSkipEntrylist; }
    const TSegPtrs& List() const { return FList; }

    TSegPtrs FList;
    TSegPtrs FSkipList;
    std::vector<TSortedSkipEntry> FSortedSkipEntrylist;
    int32_t FIndexNo = 0;
    bool FValid = false;
    TQRSegment* FNonOverlappingSeg = nullptr;
    TBounds2D FBounds{};
    float FTotalArea = 0;
    int32_t FWindingDelta = 0;
    bool FInvalidContour = false;
    bool FDontdraw = false;

private:
    bool FUseWindTree = false;
    TWindingTree<TQRSegment> FWindTree;
};
using TSegContourList = std::vector<std::unique_ptr<TSegContour>>;

using TCrossingPtList = std::vector<std::unique_ptr<TCrossingPt>>;
using TCrossingPairList = std::vector<std::unique_ptr<TCrossingPair>>;

// Segments bucketed by winding count, each bucket in identity order, for the ring rebuild: it
// starts each ring at the first segment still held in the bucket of lowest count and takes out
// every segment it links. One flat array with a mark per segment, so a take-out is a look-up by the
// segment's index in its list (FIndexNo as ReIndex sets it, or its slot as IndexBySlot sets it)
// instead of a search of its bucket.
class TWCLookup {
public:
    TWCLookup();
    ~TWCLookup();
    TWCLookup(const TWCLookup&) = delete;
    TWCLookup& operator=(const TWCLookup&) = delete;
    // Segs: the list's segments in list order, Keys: each one's bucket key, Held: whether it is
    // in the lookup at all.
    void Build(const TSegPtrs& Segs, const std::vector<int32_t>& Keys, const std::vector<uint8_t>& Held);
    // Build with each held segment's serial number already read (Serials by list index).
    void Build(const TSegPtrs& Segs, const std::vector<int32_t>& Keys, const std::vector<uint8_t>& Held,
               const std::vector<uint64_t>& Serials);
    // The first segment still held in the lowest bucket that holds one; nil when all are taken.
    TQRSegment* First();
    // Takes s out; false when it is not held (never put in, or taken already).
    bool Take(TQRSegment* s);
    int32_t Count() const { return FLive; }
    // Sets each held segment's FIndexNo to its slot and every other one's to -1 (Segs: the list
    // the lookup was built from, same order), so a take-out reads one slot instead of the index
    // table and then the slot. False, with nothing set, when Segs is not that list's size.
    bool IndexBySlot(const TSegPtrs& Segs) const;
    // For checks: the buckets by ascending key, each an identity set of the segments it still
    // holds (made on the first call; later take-outs do not show in it).
    TLookupList& List() const;
    TIdentitySet* Bucket(int32_t key) const;

private:
    int32_t SlotOf(TQRSegment* s) const;
    TQRSegment* SegAt(size_t k) const { return reinterpret_cast<TQRSegment*>(FSegs[k] & ~uintptr_t(1)); }
    bool IsGone(size_t k) const { return (FSegs[k] & 1) != 0; }
    std::vector<int32_t> FKeys;
    std::vector<int32_t> FStart;       // bucket b holds slots [FStart[b], FStart[b + 1])
    std::vector<uintptr_t> FSegs;      // by bucket, then identity; low bit set once taken out
    std::vector<int32_t> FSlotOfIndex; // list index -> slot, -1 when not held
    size_t FBucket = 0;                // no live segment in the buckets before it
    std::vector<int32_t> FCursor;      // per bucket: no live segment before this slot
    int32_t FLive = 0;
    mutable std::unique_ptr<TLookupList> FView;
};

class TSegList {
public:
    TSegList();
    ~TSegList();
    TSegList(const TSegList&) = delete;
    TSegList& operator=(const TSegList&) = delete;

    TSegPtrs& List() { return Flist; }
    TSegContourList& ContourList() { return FContourlist; }

    // Building (the list owns every segment it holds).
    TQRSegment* AddLine(const TPointF& pt1, const TPointF& pt2, float Tol);
    TQRSegment* AddQSpline(const TPointF& Pta, const TPointF& ptB, const TPointF& ptC, float w, float Tol);
    int32_t AddSegment(TQRSegment* seg);
    void CloseCurrentContour();
    void AddContourCopy(TSegContour* acontour);
    void AddContourCopyClean(TSegContour* acontour);

    // Drop, when given, flags contours (by their place in the contour list) that the copy leaves out.
    std::unique_ptr<TSegList> CopyCurvelist(const std::vector<char>* Drop = nullptr);
    std::unique_ptr<TSegList> ExactCopy();
    TBounds2D CalcBounds() const;
    double Flatten(const TBounds2D& aBounds);
    void UnFlatten(const TBounds2D& aBounds);

    void ReIndex();
    void FlagContours();
    void ClearContourlist();
    void RebuildContourlist();
    void RebuildSingleContour();
    void UpdateContoursWithNewSegs();
    void BuildContourskiplists();
    // UpdateContoursWithNewSegs, BuildContourskiplists and RecalcOverlappingSegs in one walk of
    // the list and one of the rings, with the same contours, skip lists and overlap marks.
    // ZeroCounts: also sets every segment's winding count to 0 on the way.
    void UpdateContoursSkipListsAndOverlaps(bool ZeroCounts = false);

    void DeleteMatchingSegs(int32_t aContourIndex);
    void DeleteExtraWindingContours(int32_t aWindingCount, float MinArea);
    void DeleteDegenSegs();
    // LinksOk, when given, receives ValidateSegList's answer for the list it leaves (it changes
    // no link, so each segment it keeps or adds is checked as it passes); AnyJunction whether a
    // segment of that list has a junction number (FJ0 or FJ1 not negative).
    void ReplaceSplitSegs(bool KeepParents, bool* LinksOk = nullptr, bool* AnyJunction = nullptr);
    void RelinkSubSegs(bool ClearFlags, bool KeepParents);

    std::unique_ptr<TWCLookup> BuildWCLookupList(bool ClearContourIndex);

    bool ValidateSegList() const;
    // ReIndex, answering ValidateSegList's check on the way; ZeroCounts also sets every
    // segment's winding count to 0.
    bool ReIndexValidatingLinks(bool ZeroCounts = false);
    bool ValidateSegGeo() const;
    // ValidateSegList's answer, with GeoOk whether ValidateSegGeo would pass, in one pass.
    bool ValidateSegListAndGeo(bool& GeoOk) const;
    bool ValidateNoDegens() const;
    bool ValidateSegLinkOrder() const;
    bool ValidateSegsZeroWC() const;

    // Intersection and winding stages.
    void IntersectSegs(std::unique_ptr<TCrossingPairList>& aPairList, std::unique_ptr<TJunctionPtList>& aJunctionList);
    // CheckGeo: ends with ValidateSegGeo as well, in the pass of the last link check.
    void IntersectContourSegs(std::unique_ptr<TCrossingPairList>& aPairList,
                              std::unique_ptr<TJunctionPtList>& aJunctionList, bool CheckGeo = false);
    TIntersectionList BuildIntersectionList();
    // Boxes, when given, receives the segments' boxes in the order the sweep leaves the list;
    // LinksOk, when given, ValidateSegList's answer (the sweep changes no link).
    TIntersectionList BuildContourIntersectionList(std::vector<TBounds2D>* Boxes = nullptr, bool* LinksOk = nullptr);
    // Boxes, when given, holds every segment's box in list order (read instead of the segments).
    bool InsertMissingIntersectionPts(TIntersectionList& aIntersectionList,
                                      const std::vector<TBounds2D>* Boxes = nullptr);
    // The same search record by record (the reference the search point by point is checked against).
    bool InsertMissingIntersectionPtsPlain(TIntersectionList& aIntersectionList,
                                           const std::vector<TBounds2D>* Boxes = nullptr);
    static void RemoveDuplicateIntersectionPts(TIntersectionList& aIntersectionList);
    TCrossingPtList BuildCrossingPtList(TIntersectionList& aIntersectionList);
    // LinksOk and AnyJunction, when given, as ReplaceSplitSegs gives them for the list at the end.
    void SplitCrossingSegments(TCrossingPtList& aCrossingPtList, bool ClearFlag, bool* LinksOk = nullptr,
                               bool* AnyJunction = nullptr);
    TCrossingPairList BuildCrossingPairlist(TCrossingPtList& aCrossingPtList);
    static void RemoveDuplicateCrossingPairs(TCrossingPairList& aCrossingPairList);
    TJunctionPtList BuildJunctionPtList(TCrossingPairList* aCrossingPairList);
    // LinksOk, when given, receives ValidateSegList's answer at the end, read in the pass of the
    // last junction check.
    void ReindexPairJunctionNo(TCrossingPairList& aPairs, TJunctionPtList& aJunctions, bool SnapEndPts,
                               bool* LinksOk = nullptr);
    void PreprocessSegments();
    void RecalcOverlappingSegs();
    bool SetSegCrossOverCount(TCrossingPairList& aPairs, TJunctionPtList& aJunctions);
    // CountsZeroed: every segment's winding count is 0 already (UpdateContoursSkipListsAndOverlaps
    // with ZeroCounts, nothing in between), so the pass that clears them is left out.
    void SetIntersectingContoursWindingCount(bool CountsZeroed = false);
    // CountsZeroed: every segment's winding count is 0 already (RebuildLinkedContours with
    // ZeroCounts, nothing in between), so the pass that clears them is left out.
    void SetNonIntersectingContoursWindingCount(bool CountsZeroed = false);
    std::vector<TJunctionSeg> BuildJunctionSegList();
    void RelinkEmptyContours();
    void RelinkDoublebackSegs();
    // ZeroCounts: the closing pass over the list also sets every segment's winding count to 0.
    void RebuildLinkedContours(TWCLookup& LookupList, TJunctionPtList& Junctionlist, TCrossingPairList& Pairlist,
                               bool ZeroCounts = false);
    void RebuildAternatingContours(TSpanList& SpanList);
    std::unique_ptr<TSpanList> BuildSegSpanList(TCrossingPairList& Pairs, TJunctionPtList& Junctions);
    // Frees every segment and contour and takes NewSegs (linked rings) as the list's segments.
    void ReplaceSegs(TSegPtrs NewSegs);
    static int32_t GetFirstIntersectionPtPastXval(TIntersectionList& TL, float Xval);
    bool ValidateSegIsAtJunction(const TQRSegment* Seg, const TJunctionPtList& aJunctionlist) const;
    bool ValidateSegsAreAtJunctions(const TJunctionPtList& aJunctionlist) const;
    // ValidateSegsAreAtJunctions; when it holds, LinksOk receives ValidateSegList's answer.
    bool ValidateSegsAreAtJunctionsAndLinks(const TJunctionPtList& aJunctionlist, bool& LinksOk) const;
    static bool ValidateJunctionListOrder(const TJunctionPtList& aJunctionList);
    static bool ValidateJunctionToPairlist(const TJunctionPtList& aJunctionlist, const TCrossingPairList& aPairlist);

    // Offset joins.
    static int32_t GetCornerType(const TPointF& v1, const TPointF& v2, float Angle, float Offset, float maxErr,
                                 float MinLength, float CornerAngle);
    static TSegRunPtr BuildOffsetCorner(const TPointF& P0, const TPointF& P1, const TPointF& P2, const TPointF& Gr1,
                                        const TPointF& Gr2, float Alpha, float Offset, float MaxErr, float K1, float K2,
                                        TOutlineStyle Style);
    // The older corner pass over raw offset pieces with closed links (the welder does not use it).
    void AddOffsetCorners(float Offset, float MaxErr, TOutlineStyle OutlineStyle, float MinLength, float JoinRatio,
                          float CornerAngle, float KRadius1, float KRadius2);
    void AddOffsetCorner(TQRSegment* s, TQRSegment* n, float Alpha, float Offset, float K1, float K2, float MaxErr,
                         TOutlineStyle Style);
    static void MeetOffsetPieces(TQRSegment* p, TQRSegment* q);
    static bool TrimAtIntersection(TQRSegment* p, TQRSegment* q);
    static bool AbsorbTrailingLine(TQRSegment* p, TQRSegment* line, float tol);
    static bool AbsorbLeadingLine(TQRSegment* line, TQRSegment* q, float tol);

    TQRSegment* FFirstSeg = nullptr;
    TQRSegment* FLastSeg = nullptr;
    // The crossing-pair windings pair by pair, as the reference for checks of the deferred sums.
    bool FPlainPairWinding = false;
    // The ring rebuild reads every junction's exits from the crossing pairs, as the reference for
    // checks of the flat table of segments per junction.
    bool FPlainJunctionExits = false;

private:
    // Points every degenerate segment to its valid neighbours (FFirstSub ahead, FLastSub behind),
    // answering ValidateSegsAreAtJunctions(Junctions) on the way (the links it sets are not what
    // that check reads).
    bool LinkDegenToValidAtJunctions(const TJunctionPtList& Junctions);
    static int32_t FindJunctionIndex(const TJunctionPtList& L, int32_t JunctionNo);
    // index: the junctions' number index, when the caller holds one; table: the segments at each
    // junction, read instead of the pairs when it has them.
    TQRSegment* GetNextJunctionSeg(TQRSegment* c, TJunctionPtList& junctions, TCrossingPairList& pairs,
                                   const TJunctionIndex* index = nullptr, const TJunctionExits* table = nullptr);
    void AddCrossingPairWinding(TSegContour* c1, TSegContour* c2);
    bool AddCrossingPairWindingsDeferred(const std::vector<std::pair<int32_t, int32_t>>& pairs);
    void AddContourPairWinding(TSegContour* c1, TSegContour* c2, bool TestOverlap = true);
    void ApplyContourWindingDeltas();
    void AddContourCopyImpl(TSegContour* acontour, bool Clean);
    std::unique_ptr<TSegList> CopyRing(TQRSegment* first, bool KeepMarks, bool& ok);

    TSegPtrs Flist;
    TSegContourList FContourlist;
};

// Drives the engine.
class TSegWelder {
public:
    TSegWelder();
    ~TSegWelder();

    bool DeleteEmptySegs() const { return FDeleteEmptySegs; }
    void SetDeleteEmptySegs(bool v) { FDeleteEmptySegs = v; }
    float OffsetCornerAngle() const { return FOffsetCornerAngle; }
    void SetOffsetCornerAngle(float v) { FOffsetCornerAngle = v; }
    float OffsetSharpRadius() const { return FOffsetSharpRadius; }
    void SetOffsetSharpRadius(float v) { FOffsetSharpRadius = v; }
    float OffsetSharpRadius2() const { return FOffsetSharpRadius2; }
    void SetOffsetSharpRadius2(float v) { FOffsetSharpRadius2 = v; }
    float OffsetJoinRatio() const { return FOffsetJoinRatio; }
    void SetOffsetJoinRatio(float v) { FOffsetJoinRatio = v; }
    TOutlineStyle OffsetStyle() const { return FOffsetStyle; }
    void SetOffsetStyle(TOutlineStyle v) { FOffsetStyle = v; }
    TSegList* DebugCurvelist() const { return FDebugcurvelist.get(); }
    // Text buffer for diagnostic dumps; the operations leave it empty.
    QStringList& StatusDump() { return FStatusDump; }

    std::unique_ptr<TSegList> SelfWeldContour(TSegContour* SrcContour);
    std::unique_ptr<TSegList> MultiWeld(TSegList* SrcList);
    // The union of the list's rings: the contours of final winding count 0 are MultiWeld's. Where
    // every ring winds once round a centre of its own (see StarTurn) and all turn the same way, a
    // ring lying inside others is left out first (it adds nothing to the union's outline), so the
    // contours of other counts are those of the rings kept.
    std::unique_ptr<TSegList> UnionWeld(TSegList* SrcList);
    std::unique_ptr<TSegList> AlternateWeld(TSegList* SrcList);
    std::unique_ptr<TSegList> OffsetContour(TSegContour* SrcContour, float Offset, float MaxErr, bool WeldResult);
    // nil for an empty run (nothing to outline).
    std::unique_ptr<TSegList> OffsetOpenSegs(const TSegPtrs& TL, float Offset1, float Offset2, float MaxErr,
                                             bool WeldResult);
    TSegRunPtr OffsetSegLine(const TSegPtrs& SrcSegs, float Offset, float MaxErr, bool Closed);
    TSegRunPtr OffsetSegLineQuick(const TSegPtrs& SrcSegs, float Offset, float MaxErr, bool Closed);
    static TSegRunPtr ReverseSegs(const TSegPtrs* TL);
    static float CalcSeglineArea(const TSegPtrs& TL);
    // +-k when every step of the ring (a curve through its control point, bowing away) turns one
    // way round the mean of its segments' starts and it winds k >= 1 times round it; else 0. The
    // centre goes to CentreX, CentreY when given.
    static int32_t MonotoneTurns(TSegContour* Contour, double* CentreX = nullptr, double* CentreY = nullptr);
    // The outline of the region a ring of lines fills when it winds two or more times left round a
    // centre, every step that way (MonotoneTurns >= 2): one simple ring, turning left; else empty.
    static std::vector<TPointF> CrossingRingOutline(TSegContour* Contour);
    // Outward offsets that offset the outline of a crossing ring's region (CrossingRingOutline)
    // instead of welding the ring's own raw offset (see OffsetContour).
    int32_t UnionFirstOffsets() const { return FUnionFirstOffsets; }
    // Every ring's offset welds its own raw offset, crossing or not, as the reference for checks.
    bool FRawOffsetOfCrossingRings = false;

private:
    void SetDefaults();
    // Recut: pieces the crossing search leaves crossing away from a junction are cut again.
    void SelfWeld(TSegList& L, bool Recut = false);
    std::unique_ptr<TSegList> WeldCopy(std::unique_ptr<TSegList> L);
    std::unique_ptr<TSegList> CopyContourToSegList(TSegContour* SrcContour);
    std::unique_ptr<TSegList> BuildRawOffsetContour(TSegContour* contour, float Offset, float MaxErr);
    void JoinOffsetPieces(TSegList& L, float Offset, float MaxErr);
    void CleanOffsetJoins(TSegList& L, float Offset, float MaxErr);
    void AddOffsetPiecesOf(TSegList& L, TQRSegment* src, float Offset, float MaxErr, bool ForceSplit,
                           int32_t CodeBefore, int32_t CodeAfter);
    void AddCornerPieces(TSegList& L, TQRSegment* A, TQRSegment* B, float Offset, float MaxErr);
    int32_t JointCode(TQRSegment* A, TQRSegment* B, float Offset, float MaxErr) const;

    bool FDeleteEmptySegs = false;
    float FOffsetCornerAngle = 0.43633232f;
    float FOffsetSharpRadius = 2.0f;
    float FOffsetSharpRadius2 = 3.0f;
    float FOffsetJoinRatio = 0.5f;
    TOutlineStyle FOffsetStyle = osNormal;
    int32_t FUnionFirstOffsets = 0;
    QStringList FStatusDump;
    std::unique_ptr<TSegList> FDebugcurvelist;
};

// Whether two pieces of a split list cross away from their ends, where junction snapping moved an
// end across a nearby piece and no junction stands for the crossing.
bool PiecesCrossAwayFromEnds(const TSegPtrs& list);
// Replaces L's segments by fresh copies of its rings (links only, no junctions or marks), for
// another crossing search.
void CopyRingsAfresh(TSegList& L);

} // namespace qrseg
