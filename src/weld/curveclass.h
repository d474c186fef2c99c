/*
 * Holds outlines as heap segments that point at one another, and declares the steps that pair,
 * cut, order and count them. Flatten and UnFlatten take the world bounds and map segments to the
 * grid and back. BuildIntersectionList compares two segments and returns records; the small record
 * classes and the Compare functions serve to put crossings, junctions and skip entries in order,
 * and a contour gathers segments for bounds, area and winding counts. Records and contours refer
 * to segments by raw pointer, so a segment has to outlive whatever still refers to it.
 */
#pragma once
// The plain-quadratic weld engine: segments (a line or one quadratic Bezier arc) on the 2^24 grid,
// linked into rings; contours, spans, the curve list with its intersection and winding pipeline,
// and the curve welder (weld, self-weld and offset). Classes share names with the rational-quadratic
// engine, so they live in namespace curveclass.
#include "foundation/Geometry2D.h"
#include "curves/RootSolver.h"
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace curveclass {

class TQSegment;
class TCurveContour;
class TCurveList;
class TSpanList;

using TSegVec = std::vector<TQSegment*>;

// Grid constants (grid units).
inline constexpr float SnapDist = 128.0f;
// The square of SnapDist, 128 * 128 = 16384, to be changed together with it. A squared distance
// can be held against it without a root: an offset of (100, 79) gives 16241 and lies within, (100,
// 80) gives 16400 and lies outside.
inline constexpr float SnapDist2 = 16384.0f;
// 2^24, the limit up to which a float holds every whole number; 16777217 already rounds to
// 16777216. A larger grid would let neighbouring grid points fall together. SnapDist is 1/131072
// of it.
inline constexpr float GridSize = 16777216.0f;
// Positive on purpose of the sign test in LastUnwalkedWay: that counts negative contour numbers as
// free, so a segment carrying this mark is passed over as a way on.
inline constexpr int32_t DeletedContourIndex = 1000000000;
// A mark, not a sum: adding a winding delta to it gives a plain number that no comparison with the
// mark recognizes. It differs by one from DeletedContourIndex, and both fit in an int32_t.
inline constexpr int32_t OverlapWindingCount = 999999999;

// Numbered on from osNone, so osNormal is 1 and osSmooth is 5; a style inserted in the middle
// shifts the values of those after it.
enum TOutlineStyle : int32_t { osNone = 0, osNormal, osMitre, osRound, osClipped, osSmooth };

// Process-wide: while true the multi weld stops after its winding counts and the contour offset
// returns its raw offset unwelded.
bool& RawOffsetOnly();

// Identity order: segments carry a serial number given at creation.
uint64_t NextSerial();

// ----------------------------------------------------------------------------------------------
class TQSegment {
public:
    // When set, the walk in TWindingTree steps straight to the end point and does not read
    // FCurvePt.
    bool FIsLine = false;
    // Stored beside the points, as FBounds is. The fields are public, and a direct write to a
    // point leaves these values as they were; CalcCoeffs and CalcBounds are private, so only the
    // class's own methods can call them to bring both in line.
    float FAx = 0, FBx = 0, FCx = 0, FAy = 0, FBy = 0, FCy = 0;
    TPointF FStartPt{}, FCurvePt{}, FEndPt{};
    // For a curve, TWindingTree widens a run's box by both corners of these bounds as well as by
    // the control point. The box must hold the whole run, because a point outside it is counted by
    // a single step from the run's first to its last point.
    TBounds2D FBounds{};
    // Links own nothing and the class declares no destructor, so the neighbours' links must be
    // changed before a linked segment is freed.
    TQSegment* FNext = nullptr;
    TQSegment* FPrev = nullptr;
    bool FIsDegen = false;
    int32_t FIndexNo = -1;
    int32_t FFlag = 0;
    float FSplitVal = 1.0f;
    TQSegment* FParentSeg = nullptr;
    TQSegment* FLastSub = nullptr;
    TQSegment* FFirstSub = nullptr;
    int32_t FJ1 = -1;
    int32_t FJ0 = -1;
    int32_t FWindingCount = 0;
    int32_t FWindingDelta = 0;
    // Negative means that no ring has taken the segment yet; LastUnwalkedWay looks for exactly
    // that.
    int32_t FContourIndex = -1;
    int32_t FOverlapCount = 0;
    // Drawn anew for every object constructed, so a geometric copy has its own place in the order
    // of IdentityCompare. Being const, it cannot change while a sorted list relies on it.
    const uint64_t FSerial = NextSerial();

    TQSegment() = default;
    // A member-wise copy would repeat the serial number and claim the same neighbours, so lists
    // hold pointers and copies go through the named methods below.
    TQSegment(const TQSegment&) = delete;
    TQSegment& operator=(const TQSegment&) = delete;

    static TQSegment* CreateLine(const TPointF& aPt1, const TPointF& aPt2, float Tol);
    static TQSegment* CreateQSpline(const TPointF& aPt1, const TPointF& aPt2, const TPointF& aPt3, float Tol);

    // Properties
    bool IsLine() const { return FIsLine; }
    bool IsDegen() const { return FIsDegen; }
    const TPointF& StartPt() const { return FStartPt; }
    const TPointF& CurvePt() const { return FCurvePt; }
    const TPointF& Endpt() const { return FEndPt; }
    const TBounds2D& Bounds() const { return FBounds; }
    float JT0() const;
    float JT1() const;
    void SetJT0(float v);
    void SetJT1(float v);
    TQSegment* ValidatePrev() { return GetValidLeft(); }
    TQSegment* ValidateNext() { return GetValidRight(); }

    // Point setters
    void AssignLine(const TPointF& P0, const TPointF& P2, float Tol);
    void AssignCurve(const TPointF& P0, const TPointF& P1, const TPointF& P2, float Tol);
    void UpdateControlPts(const TPointF& aPta, const TPointF& aPtb, const TPointF& aPtc);
    void ReverseDirection();
    void SnapStartPtTo(float x, float y, float TolRatio);
    void SnapEndPtTo(float x, float y, float TolRatio);
    void ShrinkToDegenPt(const TPointF& aPt);
    bool SnapCurveToLine(float MaxTol);
    void TransformFromOrigin(float Alpha, float Dx, float Dy);
    bool SmoothJoinWithNext(float MaxAngle);

    // Grid mapping
    void Flatten(const TBounds2D& aWorldBounds);
    void UnFlatten(const TBounds2D& aWorldBounds);

    // Evaluation
    TPointF Eval(float T) const;
    TPointF EvalGrad(float T) const;
    TPointF EvalOffset(float T, float Offset) const;
    TPointF GetExitGradient() const;
    TPointF GetEntryGradient() const;
    TPointF GetExitPt() const;
    TPointF GetEntryPt() const;
    TPointF GetExitPt1() const;
    TPointF GetEntryPt1() const;
    void GetCoeffs(float& Ax, float& Bx, float& Cx, float& Ay, float& By, float& Cy) const;
    void ConvertToBzr(TPointF& Pt1, TPointF& Pt2, TPointF& Pt3, TPointF& Pt4) const;
    static TPointF GetBPointFromMidPt(const TPointF& aPt1, const TPointF& aPtM, const TPointF& aPt3);

    // Copies (new segments owned by the caller)
    TQSegment* Copy(float Tol) const;
    TQSegment* ExactCopy() const;
    TQSegment* ShiftedCopy(float Dx, float Dy) const;
    TQSegment* ReverseCopy() const;
    TQSegment* SplitSeg(float T1, float T2, float Tol) const;
    void SplitinTwo(float T, TQSegment*& SL, TQSegment*& SR, float Tol) const;

    // Sub-segments and links
    TQSegment* AddSplitChild(float SplitT, const TPointF& SplitPt);
    void AddSubSeg(TQSegment* aSeg);
    void ReleaseSubSegs(bool DestroySegs);
    void UnLink();
    static void RelinkSegments(TQSegment* Seg1, TQSegment* Seg2);
    static bool ValidLinks(const TQSegment* Seg1, const TQSegment* Seg2);
    // A nil aSeg equals a nil link, so the answer is true for it on a segment with an open end;
    // test for nil first where that matters.
    bool IsLinkedto(const TQSegment* aSeg) const { return aSeg == FPrev || aSeg == FNext; }
    TQSegment* GetNonDegen();
    TQSegment* GetValidLeft();
    TQSegment* GetValidRight();
    TQSegment* GetFirstSegWithDifferentFlag(int32_t aFlagVal);

    // Measures
    float SignedArea() const;
    static float GetDoubleSegArea(const TQSegment* Seg1, const TQSegment* Seg2);
    float GetLength() const;
    float EvalApproxLength(float T) const;
    float EvalCurvature(float T) const;
    float GetTurningPt() const;
    float GetSuggestedSplitPt() const;
    float GetAngularMidPt() const;
    int32_t GetAngularTransitions(const TPointF& cPt, const TPointF& LightGR, float& T1, float& T2) const;
    int32_t GetTangentPts(const TPointF& aPt, float& T1, float& T2) const;
    float GetVertexAngle() const;
    // An angle equal to TolRad counts as sharp.
    bool IsSharpVertex(float TolRad) const { return GetVertexAngle() >= TolRad; }

    // Queries
    float GetClosestTValue(const TPointF& aPt, float MinDist2) const;
    float GetClosestTValueFast(const TPointF& aPt, float MinDist2) const;
    // A product of two grid coordinates reaches 2^24 * 2^24 = 2^48, past the 24 significant bits
    // of a float but within the 53 of a double.
    double GetFieldValue(const TPointF& aPt) const;
    bool PtInSegment(const TPointF& pt) const;
    bool IsNearPt(const TPointF& aPt, float MinDist) const;
    QString GetStatus() const;

    // Intersections (new list of new records; the caller owns both)
    std::vector<class TIntersectionPt*> BuildIntersectionList(TQSegment* Seg2, bool IncludeEndPts);
    bool BoundsIntersect(const TQSegment* Seg2, float Tol) const;
    bool PossiblyIntersectNeighbor(const TQSegment* Seg2) const;
    sfloat4 GetFieldFunction(const TQSegment* DstSeg) const;

    // Rays
    bool IntersectRay(const TPointF& Pt1, const TPointF& Pt2, double& T1, double& T2) const;
    float IntersectRayOnce(const TPointF& Pt1, const TPointF& Pt2, TPointF& aPt, double& SqrDist) const;
    bool ExtendToRay(const TPointF& Pt1, const TPointF& Pt2, double& T1, double& T2) const;
    bool RayIntersects(const TPointF& Pt1, const TPointF& Pt2, double& T1, double& T2) const;
    bool RayHitsSeg(const TPointF& Pt1, const TPointF& Pt2, double& T) const;

    // Geometric comparisons
    bool IsSameGeometry(const TQSegment* aSeg) const;
    bool IsEqualSeg(const TQSegment* aSeg) const;
    // The same test as IsEqualSeg, so its answer alone does not tell a mirrored segment from an
    // equal one.
    bool IsMirrorSeg(const TQSegment* aSeg) const { return IsEqualSeg(aSeg); }
    bool IsDifferentFrom(const TQSegment* aValidSeg) const;
    bool IsDifferentFromReverse(const TQSegment* aReverseSeg) const;
    bool IsCrossingMirror(TQSegment* aSeg);
    bool IsCrossingEqualSeg(TQSegment* aSeg);
    bool IsEqualValidSeg(TQSegment* aSeg);

    // Direction tests
    static bool AreSegmentsHeadOn(const TQSegment* Seg1, const TQSegment* Seg2);
    static bool AreSegmentsHeadOnAway(const TQSegment* Seg1, const TQSegment* Seg2);
    static bool AreEntrySegmentsParallel(const TQSegment* Seg1, const TQSegment* Seg2);
    static bool AreExitSegmentsParallel(const TQSegment* Seg1, const TQSegment* Seg2);

    // Top-segment rules
    static TQSegment* GetTopEffectiveSeg(TQSegment* Seg1, TQSegment* Seg2);
    static TQSegment* GetTopExitSegs(TQSegment* Seg1, TQSegment* Seg2);
    // The parallel exit case is the general rule of GetTopEffectiveSeg; a change there changes
    // this too. The entry case has a function of its own.
    static TQSegment* GetTopExitSegsParallel(TQSegment* Seg1, TQSegment* Seg2) { return GetTopEffectiveSeg(Seg1, Seg2); }
    static TQSegment* GetTopEntrySegs(TQSegment* Seg1, TQSegment* Seg2);
    static TQSegment* GetTopEntrySegsParallel(TQSegment* Seg1, TQSegment* Seg2);
    static TQSegment* GetTopEntryReverseSegs(TQSegment* Seg1, TQSegment* Seg2R);
    static TQSegment* GetTopExitReverseSegs(TQSegment* Seg1, TQSegment* Seg2R);
    static TQSegment* GetTopEntryRaySegs(TQSegment* Seg1, TQSegment* Seg2, const TPointF& Pt1, const TPointF& Pt2, bool Rev2);
    static TQSegment* GetTopExitRaySegs(TQSegment* Seg1, TQSegment* Seg2, const TPointF& Pt1, const TPointF& Pt2, bool Rev2);
    bool IsOnTop(TQSegment* aSeg);

    // Exit angles
    float GetSegExitAngle(TQSegment* SegIn, float SnapTol);
    float GetRayExitAngle(const TPointF& v0) const;

    // Crossing classification
    static bool SegCrossoverCounts(TQSegment* Seg1, TQSegment* Seg2);

    // Offsets (new pieces owned by the caller)
    TQSegment* OffsetCopy(float Offset, float Tol) const;
    // Dropping the returned list frees none of its pieces: hand them on to an owner or pass the
    // list to FreeSegs.
    TSegVec BuildOffsetSegList(float Offset, float MaxErr, float Tol) const;
    bool GetOffsetCuspRange(float Offset, float& t0, float& t1) const;
    static TSegVec ApproximateArc(const TPointF& Pt0, float Alpha, float Theta, float Offset, float MaxErr, float Tol);
    static TSegVec BuildRoundCorner(const TPointF& Pt0, float Alpha, float Theta, float Offset, float MaxErr, float Tol);
    static TSegVec BuildBluntCorner(const TPointF& Pt1, const TPointF& Pt2, const TPointF& Gr1, const TPointF& Gr2,
                                    float Alpha, float Theta, float Offset, float MaxErr, float Tol);
    static TSegVec BuildSharpCorner(const TPointF& Pt1, const TPointF& Pt2, const TPointF& Gr1, const TPointF& Gr2,
                                    float Alpha, float Theta, float Offset, float MaxErr, float kradius, float Tol);
    static TSegVec BuildQuadrCorner(const TPointF& Pt1, const TPointF& Pt2, const TPointF& Gr1, const TPointF& Gr2,
                                    float Alpha, float Theta, float Offset, float MaxErr, float kradius, float Tol);
    static TSegVec BuildQuadrCorner1(const TPointF& Pt1, const TPointF& Pt2, const TPointF& Gr1, const TPointF& Gr2,
                                     float Alpha, float Theta, float Offset, float MaxErr, float K1, float K2, float Tol);
    static TSegVec BuildGenericCorner(const TQSegment* Seg1, const TQSegment* Seg2, float Offset);
    static float GetBluntCornerOffshoot(float Alpha, float Offset);
    static float GetSharpCornerOffshoot(float Alpha, float Offset, float KRadius);
    static TPointF GetAdjustedCurvePt(const TPointF& aPt1, const TPointF& aPt2, const TPointF& aPt3, const TPointF& aNewPt3);

private:
    void CalcCoeffs();
    void CalcBounds();
    static void AddRefinedOffset(TSegVec& List, TQSegment* Piece, TQSegment* OffPiece, float Offset, float MaxErr2, float Tol);
    bool IsOffsetWithinError(const TQSegment* OffPiece, float Offset, float MaxErr2) const;
    // TIntersectionPt is known here because the return type of BuildIntersectionList names it with
    // the word class, which declares it in this namespace ahead of its definition. Without that
    // word a forward declaration is needed.
    void AddEndPtIntersections(std::vector<TIntersectionPt*>& L, TQSegment* Seg2);
    void AddIntersectionAt(std::vector<TIntersectionPt*>& L, double t, TQSegment* Other);
};

// Orders by creation instead of by address, so a sort that falls back on it repeats from run to
// run as long as segments are created in the same order. Zero comes back only for the same object
// or two nils.
inline int IdentityCompare(const TQSegment* a, const TQSegment* b)
{
    if (a == b)
        return 0;
    // Nil sorts before every segment: (nil, s) gives -1 and (s, nil) gives 1. Two nils were caught
    // above.
    if (!a || !b)
        return a ? 1 : -1;
    // Relies on serial numbers being unique; two objects sharing one would each be placed after
    // the other, which is no valid order for a sort.
    return a->FSerial < b->FSerial ? -1 : 1;
}

// GetValidLeft / GetValidRight of a segment that may be nil.
inline TQSegment* ValidLeftOf(TQSegment* s) { return s ? s->GetValidLeft() : nullptr; }
// Nil passes through, so calls can be chained past the end of an open run.
inline TQSegment* ValidRightOf(TQSegment* s) { return s ? s->GetValidRight() : nullptr; }

// Frees every segment of a list and clears it.
void FreeSegs(TSegVec& L);

// ----------------------------------------------------------------------------------------------
// Record classes of the engine.
class TIntersectionPt {
public:
    TPointF FPt{};
    bool FValid = false;
    TQSegment* Seg1 = nullptr;
    TQSegment* Seg2 = nullptr;
    float T1 = 0, T2 = 0;
    TPointF GetIntersectionPt();
    bool ReOrder(const TQSegment* FirstSeg);
};

class TCrossingPt {
public:
    TQSegment* Seg = nullptr;
    // A NaN here leaves a comparison by this value without a strict weak order; SerialBucketSort
    // takes Bucketed as false for such input.
    float TVal = 0;
    // SegmentsInIndexOrder expects two points for each index and puts those of index k at 2k and
    // 2k + 1: indices 1, 0, 1, 0 on segments a, b, c, d give b, d, a, c. A negative index, or one
    // used a third time, makes it sort instead.
    int32_t Index = 0;
    TPointF Pt{};
};

class TCrossingPair {
public:
    TQSegment* SegA = nullptr;
    TQSegment* SegB = nullptr;
    // Starts below any valid position, so a pair not yet numbered cannot pass for one at junction
    // 0.
    int32_t JunctionNo = -1;
};

class TJunctionSeg {
public:
    int32_t JL = 0, JH = 0;
    TQSegment* Seg = nullptr;
    bool Flipped = false;
};

// Carries what MatchSkipEntries asks of an entry, a junction number and a skip index. With (Jout,
// SkipIndex) of (3, 7), (5, 2), (5, 4) against a list whose Jout values are 5, 5, 9, the hits are
// (2, 0), (2, 1), (4, 0) and (4, 1), the second number being the position in the other list.
class TSortedSkipEntry {
public:
    int32_t Jout = 0;
    int32_t SkipIndex = 0;
    TQSegment* Seg = nullptr;
};

// Keeping the angle with its segment lets a sort compare stored numbers rather than work the angle
// out at each comparison.
class TSortedSeg {
public:
    TQSegment* Seg = nullptr;
    float Angle = 0;
    int32_t index = 0;
};

// Sort orders (negative: a before b).
int CompareSkipEntries(const TSortedSkipEntry* a, const TSortedSkipEntry* b);
// These give a sign, while std::sort wants a yes or no: pass a wrapper testing for < 0, as a bare
// int would read 1 as "before" too.
int CompareSortedSegs(const TSortedSeg* a, const TSortedSeg* b);
int CompareSegBounds(const TQSegment* a, const TQSegment* b);
// If this order is given to SerialBucketSort, the number passed along must be its leading key,
// since entries are laid out by number before the order is asked.
int CompareCrossingPts(const TCrossingPt* a, const TCrossingPt* b);
int CompareJunctionSegs(const TJunctionSeg* a, const TJunctionSeg* b);
int CompareIntersectionPts(const TIntersectionPt* a, const TIntersectionPt* b);

// Quadrant of V around Pt and the winding step between two vertices (4 per full turn).
int32_t QuadrantOf(const TPointF& V, const TPointF& Pt);
// In the inline pair of these names in QuarterTurns.h, a step from quadrant 3 to 0 wraps and
// counts 1. A half turn takes its sign from a cross product: from (1, 1) to (-1, -2) around the
// origin it is 1 * -2 - (-1) * 1 = -1, so the step is -2.
int32_t QuadrantStep(const TPointF& V1, int32_t q1, const TPointF& V2, int32_t q2, const TPointF& Pt);

// ----------------------------------------------------------------------------------------------
class TCurveContour {
public:
    // Destroying the contour destroys only the pointers, not the segments. A winding walk such as
    // TWindingTree's starts from the last segment's end, so the list must be in path order and
    // closed.
    TSegVec FList;
    TSegVec FSkipList;
    // MatchSkipEntries needs ascending Jout, and its hits name positions in the list, so
    // reordering the list makes earlier hits wrong. The entries are owned here: clearing the list
    // ends any raw pointer to them, and the contour can be moved but not copied.
    std::vector<std::unique_ptr<TSortedSkipEntry>> FSortedSkipEntrylist;
    int32_t FIndexNo = 0;
    bool FValid = false;
    TQSegment* FNonOverlappingSeg = nullptr;
    TBounds2D FBounds = EmptyBounds2D;
    // In grid units an area can reach 2^48, where neighbouring floats lie 2^25 apart, so small
    // contributions to a large sum are lost.
    float FTotalArea = 0;
    int32_t FWindingDelta = 0;
    bool FInvalidContour = false;
    bool FDontdraw = false;

    TQSegment* GetItem(int32_t index) const;
    TQSegment* Items(int32_t index) const { return GetItem(index); }
    int32_t IndexNo() const { return FIndexNo; }
    // Signed to match the index of GetItem; the cast holds for lists below 2^31 segments.
    int32_t GetCount() const { return int32_t(FList.size()); }
    int32_t Count() const { return GetCount(); }
    TBounds2D GetBounds();
    float GetTotalArea();
    // Hands out a copy, which does not follow later changes to the contour, unlike the reference
    // that a segment's Bounds returns.
    TBounds2D Bounds() { return GetBounds(); }
    float TotalArea() { return GetTotalArea(); }

    void ClearSegList();
    void AddSeg(TQSegment* aSeg);
    void FlagSegs(int32_t FlagValue);
    void MarkSegcontourIndex();
    std::vector<TSortedSkipEntry*> GetFilteredSkipEntrys(int32_t Jno) const;
    TQSegment* UpdateWindingCount();
    int32_t GetFinalWindingCount() const;
    TPointF GetNonOverlappingSegPt();
    TPointF GetPtOutsideBounds(const TBounds2D& B, float Tol) const;
    int32_t GetWindingCount(const TPointF& Pt);

private:
    void CalcBoundsAndArea();
};

} // namespace curveclass
