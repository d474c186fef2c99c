/*
 * Declares the three layers of the contour rebuild and the state they share. A TSpanList owns its
 * spans and contours, while segments, junctions and crossing pairs are borrowed. Spans refer to
 * one another by position in that list and contours hold plain pointers to them, so clearing or
 * rebuilding the spans leaves existing contours with dead pointers.
 */
#pragma once
// Spans: runs of segments from one junction to the next, chained into new closed contours at the
// junctions (coincident spans first, then the sharpest turn), sorted into solids and holes, and
// dumped as re-linked copies. Used by the alternate weld.
#include "weld/qrseg/QRSegUtils.h"

namespace qrseg {

class TSpanList;

class TSegSpan : public TSerialObj {
public:
    TSegSpan() = default;
    // One missing link is enough: the start of a walk already has a NextIndex and still counts as
    // available.
    bool Available() const { return NextIndex == -1 || PrevIndex == -1; }
    int32_t StartJunctionNo() const { return HighStart ? JH : JL; }
    int32_t EndJunctionNo() const { return HighStart ? JL : JH; }
    std::unique_ptr<TQRSegment> GetEntrySegCopy(int32_t JunctionNo) const;
    std::unique_ptr<TQRSegment> GetExitSegCopy(int32_t JunctionNo) const;
    bool IsEqualto(const TSegSpan* Span1, bool OnlyMirrors = false) const;
    int32_t GetMinOverlap() const;
    bool PtInBoundsRect(const TPointF& Pt);
    bool PtNearStartPt(const TPointF& Pt, float Tol);
    void AccWindingRes(int32_t& WindingRes, const TPointF& Pt);
    void DumpSegCopies(TSegPtrs& TL, bool SpanFlip) const;
    void LinkTo(TSegSpan* Span1);
    void LinkLoop(TSegSpan* Span1);
    TBounds2D Bounds();
    float Area();
    float EffectiveArea();

    float FArea = 0;
    bool FAreaValid = false;
    bool FBoundsValid = false;
    TBounds2D FBounds{};
    // JL and JH are the lower and higher junction number of the two ends, both -1 for a ring that
    // meets no junction.
    int32_t JL = -1;
    int32_t JH = -1;
    // Position in the list of TSpanList. NextIndex and PrevIndex are such positions too, with -1
    // for no link.
    int32_t SpanIndex = 0;
    int32_t NextIndex = -1;
    int32_t PrevIndex = -1;
    int32_t ContourIndex = -1;
    // StartSeg and EndSeg are the first and last segment in FNext order, both included and not
    // owned.
    TQRSegment* StartSeg = nullptr;
    TQRSegment* EndSeg = nullptr;
    // Set when the first segment starts at JH.
    bool HighStart = false;
    // Marks the span from which BuildContourList collects a chain.
    bool IsFirst = false;
    // Set when the contour travels from JH to JL.
    bool IsReversed = false;

private:
    bool SegsEndAt(int32_t J) const { return J == EndJunctionNo(); }
};

class TSpanContour {
public:
    void AddSpanChain(const std::vector<std::unique_ptr<TSegSpan>>& TL, int32_t FirstIndex);
    void BuildRelinkedCopy(TSegPtrs& TL) const;
    bool EqualTo(TSpanContour* Other);
    bool IsInside(TSpanContour* Other);
    bool PtInContour(const TPointF& Pt);
    int32_t OverlapCount() const;
    TBounds2D Bounds();
    float TotalArea();
    const std::vector<TSegSpan*>& List() const { return FList; }

    TBounds2D FBounds{};
    float FTotalArea = 0;
    bool FBoundsValid = false;
    bool FAreaValid = false;
    std::vector<TSegSpan*> FList; // not owned
    int32_t FIndexNo = 0;
    bool FDeleted = false;
    bool FSolid = true;
    // Position of an equal contour in the sorted list of MarkDeletedContours, or -1.
    int32_t FDuplicateIndex = -1;
};

class TSpanList {
public:
    // All three lists are borrowed.
    TSpanList(TSegPtrs* aSegList, TJunctionPtList* aJunctionList, TCrossingPairList* aPairList);

    int32_t GetCount() const { return int32_t(FSpanList.size()); }
    TSegSpan* GetItem(int32_t index) const { return FSpanList[size_t(index)].get(); }
    std::vector<std::unique_ptr<TSpanContour>>& ContourList() { return FContourlist; }
    bool DeleteEmptys() const { return FDeleteEmptys; }
    void SetDeleteEmptys(bool v) { FDeleteEmptys = v; }
    bool DontReverse() const { return FDontReverse; }
    void SetDontReverse(bool v) { FDontReverse = v; }
    std::vector<TSegPtrs>& SegBuckets() { return FSegBuckets; }

    void Clear();
    void BuildSpanlist();
    void BuildJunctionBuckets();
    void LinkClosedContours();
    void LinkAllOpenContours();
    void AppendNonIntersectingSpans();
    void BuildContourList();
    void MarkDeletedContours();
    // The re-linked copies, owned by the caller.
    TSegRunPtr BuildRelinkedContours();
    std::vector<TSegSpan*> GetFilteredSpanList(int32_t JunctionNo) const;
    TSegSpan* GetNextAvailableSpan(TSegSpan* CurrentSpan, bool ReverseDir);
    TSegSpan* GetNextAvailableSpanNoReverse(TSegSpan* CurrentSpan);
    TQRSegment* GetNextUnusedClockwiseSegStep(TQRSegment* CurrentSeg);
    bool ValidateSegList() const;

private:
    TSegSpan* ChooseSpan(TSegSpan* CurrentSpan, int32_t J, std::vector<TSegSpan*> cand);

    TSegPtrs* FSegList;
    TJunctionPtList* FJunctionList;
    TCrossingPairList* FPairList;
    std::vector<std::unique_ptr<TSegSpan>> FSpanList;
    // Indexed by junction number: the spans that touch it.
    std::vector<std::vector<TSegSpan*>> FJBucketList;
    // Indexed by junction number: the segments that start there.
    std::vector<TSegPtrs> FSegBuckets;
    std::vector<std::unique_ptr<TSpanContour>> FContourlist;
    bool FDeleteEmptys = false;
    // Keeps LinkClosedContours from joining coincident spans out and back.
    bool FDontReverse = false;
};

} // namespace qrseg
