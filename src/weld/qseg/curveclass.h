#pragma once
// The plain-quadratic weld engine: segments (a line or one quadratic Bezier arc) on the 2^24 grid,
// linked into rings; contours, spans, the curve list with its intersection and winding pipeline,
// and the curve welder (weld, self-weld and offset). Classes share names with the rational-quadratic
// engine, so they live in namespace curveclass.
#include "foundation/geometry/Geometry2D.h"
#include "curves/numeric/RootSolver.h"
#include "weld/common/BlockPool.h"
#include "weld/common/CurveSnap.h"
#include "weld/common/WindingTree.h"
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace curveclass {

class TQSegment;
class TCurveContour;
class TCurveList;
class TSpanList;
class TStemFreeRings;
class TIntersectionPt;
class TCrossingPt;
class TCrossingPair;

using TSegVec = std::vector<TQSegment*>;
// A new segment, and a run of new segments, owned by the caller.
using TSegPtr = std::unique_ptr<TQSegment>;
using TOwnedSegs = std::vector<TSegPtr>;
// Record lists of the intersection stage; each owns its records.
using TIntersectionList = std::vector<std::unique_ptr<TIntersectionPt>>;
using TCrossingPtList = std::vector<std::unique_ptr<TCrossingPt>>;
using TCrossingPairList = std::vector<std::unique_ptr<TCrossingPair>>;

// Grid constants (grid units).
inline constexpr float SnapDist = 128.0f;
inline constexpr float SnapDist2 = 16384.0f;
inline constexpr float GridSize = 16777216.0f;
inline constexpr int32_t DeletedContourIndex = 1000000000;
inline constexpr int32_t OverlapWindingCount = 999999999;

enum TOutlineStyle : int32_t { osNone = 0, osNormal, osMitre, osRound, osClipped, osSmooth };

// Process-wide: while true the multi weld stops after its winding counts and the contour offset
// returns its raw offset unwelded.
bool& RawOffsetOnly();

// Identity order: segments carry a serial number given at creation.
uint64_t NextSerial();

// Process-wide, on by default: the winding of crossing contours reads each pair's shared junctions
// from one junction index and touches only the segments at them. Off: every pair walks both skip
// lists in full (the reference the indexed pass is checked against).
bool& IndexedCrossingWinding();

// Process-wide, on by default: the even-odd weld finds the contours that hold each contour from a
// grid of their bounds, and asks a contour of many spans about a point through an index of its
// spans by height. Off: every pair of contours is tested (the reference the indexed pass is
// checked against).
bool& IndexedSpanContainment();
// Work of the even-odd weld's containment marks on this thread since it started: pairs of contours
// or listed boxes looked at, and spans visited for a point.
uint64_t& SpanContainmentSteps();
// Pairs of segments whose boxes meet that the crossing sweep solved on this thread since it started.
uint64_t& SweepPairsSolved();
// Candidate pairs (boxes near in x) the crossing sweep between contours looked at on this thread
// since it started; a list of one contour has none.
uint64_t& ContourSweepCandidates();
// Look-ups of the records seen that the search for segments through other pairs' crossings made
// on this thread since it started (one a record it would add).
uint64_t& NearbyCrossingLookups();
// Checks of a way leaving a junction against the ways listed before it, made by the ring rebuild's
// choice of the way on, on this thread since it started.
uint64_t& JunctionWayChecks();
// Rings the stem cut searched (split at their own points and looked through for lines running back
// along each other), on this thread since it started.
uint64_t& StemRingsSearched();
// Rings whose search for lines running back along each other sorted all the ring's lines by their
// ends, on this thread since it started (a ring left unsplit, each piece starting where the one
// before it ends, sorts only its lines between points it passes twice).
uint64_t& StemMirrorSorts();
// Pairs of pieces the crossing search of a list with FEndsMeetOnce left out, on this thread since it
// started: lines that share one end, come nowhere else near each other, and where neither is the
// piece of lowest serial number ending there.
uint64_t& SharedEndPairsSkipped();

// The points where pieces of a list end, each with the lowest serial number of the pieces ending
// there (for lists with TCurveList::FEndsMeetOnce; off without a list).
class TSharedEnds {
public:
    explicit TSharedEnds(const TSegVec* List);
    bool On() const { return FOn; }
    // a and b are lines sharing one end, their other ends more than twice the snap distance off
    // the other line, and neither is the lowest piece there
    bool SkipPair(const TQSegment* a, const TQSegment* b) const;
    // s is a line ending at p, a point where pieces end
    bool EndsAt(const TQSegment* s, const TPointF& p) const;

private:
    struct TEnd {
        float X, Y;
        uint64_t Serial;
    };
    uint64_t LowestAt(const TPointF& p) const;
    // LowestAt the start (End false) or end of a listed piece, looked up by its serial number
    uint64_t LowestAtEndOf(const TQSegment* s, bool End) const;
    // the points in order with the lowest serial number at each, made when LowestAt first needs them
    void SortEnds() const;
    const TSegVec* FList = nullptr;
    mutable std::vector<TEnd> FEnds;
    mutable bool FSorted = false;
    // by serial number less FLo, where the list's numbers lie close together: the lowest serial
    // number at each piece's start and end (0: not known, asked of LowestAt)
    uint64_t FLo = 0;
    std::vector<uint64_t> FAtStart, FAtEnd;
    bool FOn = false;
};

// ----------------------------------------------------------------------------------------------
class TQSegment {
public:
    // Laid out by use: the fields every walk reads first, then the identity and counts, then the
    // geometry, so a walk over rings touches one cache line per segment where it can.
    TQSegment* FNext = nullptr;
    TQSegment* FPrev = nullptr;
    int32_t FJ0 = -1;
    int32_t FJ1 = -1;
    int32_t FContourIndex = -1;
    int32_t FWindingCount = 0;
    const uint64_t FSerial = NextSerial();
    int32_t FWindingDelta = 0;
    int32_t FFlag = 0;
    int32_t FOverlapCount = 0;
    int32_t FIndexNo = -1;
    bool FIsDegen = false;
    bool FIsLine = false;
    float FSplitVal = 1.0f;
    TBounds2D FBounds{};
    TPointF FStartPt{}, FEndPt{}, FCurvePt{};
    TQSegment* FParentSeg = nullptr;
    TQSegment* FLastSub = nullptr;
    TQSegment* FFirstSub = nullptr;

    TQSegment() = default;
    TQSegment(const TQSegment&) = delete;
    CORVANE_POOLED_RECORD(TQSegment)
    TQSegment& operator=(const TQSegment&) = delete;

    static TSegPtr CreateLine(const TPointF& aPt1, const TPointF& aPt2, float Tol);
    static TSegPtr CreateQSpline(const TPointF& aPt1, const TPointF& aPt2, const TPointF& aPt3, float Tol);

    // Power-basis coefficients, P(t) = (A t + B) t + C, from the control points (not stored, so
    // that a segment fills two cache lines).
    float CoefAx() const { return float(double(FStartPt.X) - 2.0 * FCurvePt.X + FEndPt.X); }
    float CoefBx() const { return float(2.0 * (double(FCurvePt.X) - FStartPt.X)); }
    float CoefCx() const { return FStartPt.X; }
    float CoefAy() const { return float(double(FStartPt.Y) - 2.0 * FCurvePt.Y + FEndPt.Y); }
    float CoefBy() const { return float(2.0 * (double(FCurvePt.Y) - FStartPt.Y)); }
    float CoefCy() const { return FStartPt.Y; }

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

    // Copies
    TSegPtr Copy(float Tol) const;
    TSegPtr ExactCopy() const;
    TSegPtr ShiftedCopy(float Dx, float Dy) const;
    TSegPtr ReverseCopy() const;
    TSegPtr SplitSeg(float T1, float T2, float Tol) const;
    void SplitinTwo(float T, TSegPtr& SL, TSegPtr& SR, float Tol) const;

    // Sub-segments and links
    TQSegment* AddSplitChild(float SplitT, const TPointF& SplitPt);
    void AddSubSeg(TQSegment* aSeg);
    void ReleaseSubSegs(bool DestroySegs);
    void UnLink();
    static void RelinkSegments(TQSegment* Seg1, TQSegment* Seg2);
    static bool ValidLinks(const TQSegment* Seg1, const TQSegment* Seg2);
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
    bool IsSharpVertex(float TolRad) const { return GetVertexAngle() >= TolRad; }

    // Queries
    float GetClosestTValue(const TPointF& aPt, float MinDist2) const
    {
        return FIsLine ? LineClosestTValue(aPt, MinDist2) : CurveClosestTValue(aPt, MinDist2);
    }
    // GetClosestTValue of a line.
    float LineClosestTValue(const TPointF& aPt, float MinDist2) const;
    float GetClosestTValueFast(const TPointF& aPt, float MinDist2) const;
    double GetFieldValue(const TPointF& aPt) const;
    bool PtInSegment(const TPointF& pt) const;
    bool IsNearPt(const TPointF& aPt, float MinDist) const;
    // IsNearPt(aPt, SnapDist) ? GetClosestTValue(aPt, SnapDist2) : -1; a line projects the point once.
    float NearPtParam(const TPointF& aPt) const
    {
        if (FIsLine) {
            // IsNearPt's projection and test are GetClosestTValue's (whose box test turns down only
            // points IsNearPt finds far): near exactly where that parameter is the answer.
            const float t = std::clamp(PtProjectParam(FStartPt, FEndPt, aPt), 0.0f, 1.0f);
            return PtDistSqr(aPt, PtLerp(FStartPt, FEndPt, t)) < SnapDist * SnapDist ? t : -1.0f;
        }
        return CurveNearPtParam(aPt);
    }
    // NearPtParam of a curve.
    float CurveNearPtParam(const TPointF& aPt) const;
    QString GetStatus() const;

    // Intersections
    TIntersectionList BuildIntersectionList(TQSegment* Seg2, bool IncludeEndPts);
    // The same into L (cleared first), so a caller testing many pairs reuses one list's storage.
    void BuildIntersectionsInto(TQSegment* Seg2, bool IncludeEndPts, TIntersectionList& L);
    bool BoundsIntersect(const TQSegment* Seg2, float Tol) const
    {
        const TBounds2D& b = Seg2->FBounds;
        return !(b.Min.X > FBounds.Max.X + Tol || b.Min.Y > FBounds.Max.Y + Tol || FBounds.Min.X - Tol > b.Max.X ||
                 FBounds.Min.Y - Tol > b.Max.Y);
    }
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
    static TQSegment* GetTopExitSegsParallel(TQSegment* Seg1, TQSegment* Seg2)
    {
        return GetTopEffectiveSeg(Seg1, Seg2);
    }
    static TQSegment* GetTopEntrySegs(TQSegment* Seg1, TQSegment* Seg2);
    static TQSegment* GetTopEntrySegsParallel(TQSegment* Seg1, TQSegment* Seg2);
    static TQSegment* GetTopEntryReverseSegs(TQSegment* Seg1, TQSegment* Seg2R);
    static TQSegment* GetTopExitReverseSegs(TQSegment* Seg1, TQSegment* Seg2R);
    static TQSegment* GetTopEntryRaySegs(TQSegment* Seg1, TQSegment* Seg2, const TPointF& Pt1, const TPointF& Pt2,
                                         bool Rev2);
    static TQSegment* GetTopExitRaySegs(TQSegment* Seg1, TQSegment* Seg2, const TPointF& Pt1, const TPointF& Pt2,
                                        bool Rev2);
    bool IsOnTop(TQSegment* aSeg);

    // Exit angles
    float GetSegExitAngle(TQSegment* SegIn, float SnapTol);
    float GetRayExitAngle(const TPointF& v0) const;

    // Crossing classification
    static bool SegCrossoverCounts(TQSegment* Seg1, TQSegment* Seg2);
    bool SimpleCrossover(TQSegment* aSeg);
    bool SimpleCrossoverTest(TQSegment* aSeg);
    static bool GetUniqueEntrySegs(TQSegment*& SegAIn, TQSegment*& SegBIn);
    static bool GetUniqueExitSegs(TQSegment*& SegAOut, TQSegment*& SegBOut);

    // Offsets
    TSegPtr OffsetCopy(float Offset, float Tol) const;
    TOwnedSegs BuildOffsetSegList(float Offset, float MaxErr, float Tol) const;
    bool GetOffsetCuspRange(float Offset, float& t0, float& t1) const;
    static TOwnedSegs ApproximateArc(const TPointF& Pt0, float Alpha, float Theta, float Offset, float MaxErr,
                                     float Tol);
    static TOwnedSegs BuildRoundCorner(const TPointF& Pt0, float Alpha, float Theta, float Offset, float MaxErr,
                                       float Tol);
    static TOwnedSegs BuildBluntCorner(const TPointF& Pt1, const TPointF& Pt2, const TPointF& Gr1, const TPointF& Gr2,
                                       float Alpha, float Theta, float Offset, float MaxErr, float Tol);
    static TOwnedSegs BuildSharpCorner(const TPointF& Pt1, const TPointF& Pt2, const TPointF& Gr1, const TPointF& Gr2,
                                       float Alpha, float Theta, float Offset, float MaxErr, float kradius, float Tol);
    static TOwnedSegs BuildQuadrCorner(const TPointF& Pt1, const TPointF& Pt2, const TPointF& Gr1, const TPointF& Gr2,
                                       float Alpha, float Theta, float Offset, float MaxErr, float kradius, float Tol);
    static TOwnedSegs BuildQuadrCorner1(const TPointF& Pt1, const TPointF& Pt2, const TPointF& Gr1, const TPointF& Gr2,
                                        float Alpha, float Theta, float Offset, float MaxErr, float K1, float K2,
                                        float Tol);
    static TOwnedSegs BuildGenericCorner(const TQSegment* Seg1, const TQSegment* Seg2, float Offset);
    static float GetBluntCornerOffshoot(float Alpha, float Offset);
    static float GetSharpCornerOffshoot(float Alpha, float Offset, float KRadius);
    static TPointF GetAdjustedCurvePt(const TPointF& aPt1, const TPointF& aPt2, const TPointF& aPt3,
                                      const TPointF& aNewPt3);

private:
    void CalcBounds();
    // The squared distance from aPt to the curve as a quartic in t, constant term first.
    std::array<double, 5> SquaredDistQuartic(const TPointF& aPt) const;
    static void AddRefinedOffset(TOwnedSegs& List, TSegPtr Piece, TSegPtr OffPiece, float Offset, float MaxErr2,
                                 float Tol, int32_t Depth = 0);
    bool IsOffsetWithinError(const TQSegment* OffPiece, float Offset, float MaxErr2) const;
    void AddEndPtIntersections(TIntersectionList& L, TQSegment* Seg2);
    void AddIntersectionAt(TIntersectionList& L, double t, TQSegment* Other);
    float CurveClosestTValue(const TPointF& aPt, float MinDist2) const;
};


inline float TQSegment::LineClosestTValue(const TPointF& aPt, float MinDist2) const
{
    // The nearest point lies in the box: a point more than twice the distance off it gives -1
    // whatever the rounding below.
    const double off = std::max({double(FBounds.Min.X) - aPt.X, double(aPt.X) - FBounds.Max.X,
                                 double(FBounds.Min.Y) - aPt.Y, double(aPt.Y) - FBounds.Max.Y});
    if (off > 0 && off * off > 4.0 * double(MinDist2))
        return -1.0f;
    const float t = std::clamp(PtProjectParam(FStartPt, FEndPt, aPt), 0.0f, 1.0f);
    return PtDistSqr(aPt, PtLerp(FStartPt, FEndPt, t)) < MinDist2 ? t : -1.0f;
}
static_assert(sizeof(void*) != 8 || sizeof(TQSegment) <= 128, "a segment fills at most two cache lines");

inline int IdentityCompare(const TQSegment* a, const TQSegment* b)
{
    if (a == b)
        return 0;
    if (!a || !b)
        return a ? 1 : -1;
    return a->FSerial < b->FSerial ? -1 : 1;
}

// GetValidLeft / GetValidRight of a segment that may be nil.
inline TQSegment* ValidLeftOf(TQSegment* s) { return s ? s->GetValidLeft() : nullptr; }
inline TQSegment* ValidRightOf(TQSegment* s) { return s ? s->GetValidRight() : nullptr; }

// Frees every segment of a list and clears it.
void FreeSegs(TSegVec& L);
// Hands the segments of a run to a list that owns them from then on (a curve list's Flist).
TSegVec ReleaseSegs(TOwnedSegs&& L);

// ----------------------------------------------------------------------------------------------
// Record classes of the engine.
class TIntersectionPt {
public:
    CORVANE_POOLED_RECORD(TIntersectionPt)
    TPointF FPt{};
    bool FValid = false;
    TQSegment* Seg1 = nullptr;
    TQSegment* Seg2 = nullptr;
    float T1 = 0, T2 = 0;
    // The point (worked out once; the passes over the records ask it again and again).
    TPointF GetIntersectionPt() { return FValid ? FPt : WorkOutPt(); }
    bool ReOrder(const TQSegment* FirstSeg)
    {
        if (FirstSeg == Seg1)
            return false;
        std::swap(Seg1, Seg2);
        std::swap(T1, T2);
        return true;
    }

private:
    TPointF WorkOutPt();
};

class TCrossingPt {
public:
    CORVANE_POOLED_RECORD(TCrossingPt)
    TQSegment* Seg = nullptr;
    float TVal = 0;
    int32_t Index = 0;
    TPointF Pt{};
};

class TCrossingPair {
public:
    CORVANE_POOLED_RECORD(TCrossingPair)
    TQSegment* SegA = nullptr;
    TQSegment* SegB = nullptr;
    int32_t JunctionNo = -1;
};

class TJunctionSeg {
public:
    int32_t JL = 0, JH = 0;
    TQSegment* Seg = nullptr;
    bool Flipped = false;
};

class TSortedSkipEntry {
public:
    CORVANE_POOLED_RECORD(TSortedSkipEntry)
    int32_t Jout = 0;
    int32_t SkipIndex = 0;
    TQSegment* Seg = nullptr;
};

class TSortedSeg {
public:
    TQSegment* Seg = nullptr;
    float Angle = 0;
    int32_t index = 0;
};

// Sort orders (negative: a before b).
int CompareSkipEntries(const TSortedSkipEntry* a, const TSortedSkipEntry* b);
int CompareSortedSegs(const TSortedSeg* a, const TSortedSeg* b);
int CompareSegBounds(const TQSegment* a, const TQSegment* b);
// The order of CompareSegBounds on the boxes themselves.
int CompareBoundsKeys(const TBounds2D& a, const TBounds2D& b);
int CompareCrossingPts(const TCrossingPt* a, const TCrossingPt* b);
int CompareJunctionSegs(const TJunctionSeg* a, const TJunctionSeg* b);
int CompareIntersectionPts(const TIntersectionPt* a, const TIntersectionPt* b);

// ----------------------------------------------------------------------------------------------
class TCurveContour {
public:
    CORVANE_POOLED_RECORD(TCurveContour)
    TSegVec FList;
    TSegVec FSkipList;
    std::vector<std::unique_ptr<TSortedSkipEntry>> FSortedSkipEntrylist;
    int32_t FIndexNo = 0;
    bool FValid = false;
    TQSegment* FNonOverlappingSeg = nullptr;
    TBounds2D FBounds = EmptyBounds2D;
    float FTotalArea = 0;
    int32_t FWindingDelta = 0;
    bool FInvalidContour = false;
    bool FDontdraw = false;
    // Set by the ring rebuild when it zeroed the winding counts of the segments it added (while
    // they were at hand); the winding of contours that do not cross then need not visit them all.
    bool FCountsCleared = false;

    TQSegment* GetItem(int32_t index) const;
    TQSegment* Items(int32_t index) const { return GetItem(index); }
    int32_t IndexNo() const { return FIndexNo; }
    int32_t GetCount() const { return int32_t(FList.size()); }
    int32_t Count() const { return GetCount(); }
    TBounds2D GetBounds();
    float GetTotalArea();
    TBounds2D Bounds() { return GetBounds(); }
    float TotalArea() { return GetTotalArea(); }

    void ClearSegList();
    void AddSeg(TQSegment* aSeg);
    // The list becomes Segs (added in order, their contour numbers already set to this one's).
    void SetSegList(const TSegVec& Segs);
    void FlagSegs(int32_t FlagValue);
    void MarkSegcontourIndex();
    // The entries of junction Jno in contour order (a view into the sorted list).
    std::span<const std::unique_ptr<TSortedSkipEntry>> GetFilteredSkipEntrys(int32_t Jno) const;
    TQSegment* UpdateWindingCount();
    int32_t GetFinalWindingCount() const;
    TPointF GetNonOverlappingSegPt();
    TPointF GetPtOutsideBounds(const TBounds2D& B, float Tol) const;
    int32_t GetWindingCount(const TPointF& Pt);
    // While on, long contours count windings through boxes over their segments (built on first
    // use); the winding stages switch it on for their run, when no segment moves.
    void SetWindingIndex(bool On);

private:
    void CalcBoundsAndArea();
    bool FUseWindTree = false;
    TWindingTree<TQSegment> FWindTree;
};

using TJunctionList = TJunctionPtList; // owns its points

// ----------------------------------------------------------------------------------------------
class TCurveList {
public:
    TSegVec Flist; // owned
    TQSegment* FFirstSeg = nullptr;
    TQSegment* FLastSeg = nullptr;
    std::vector<std::unique_ptr<TCurveContour>> FContourlist;
    bool FFullBounds = false;
    bool FIsThinLine = false;
    // Set on the even-odd weld's fresh copies, whose pieces already meet at their junctions: the
    // crossing search records one pair for each piece ending at a point another piece ends at (with
    // the piece of lowest serial number ending there), not one for every two of them.
    bool FEndsMeetOnce = false;
    // Rings known to hold no stem (borrowed, for a stem cut of the same tolerance): with
    // FNoteStemFree the cut notes each ring it finds nothing in, without it passes over rings noted.
    TStemFreeRings* FStemFree = nullptr;
    bool FNoteStemFree = false;

    TCurveList() = default;
    ~TCurveList();
    TCurveList(const TCurveList&) = delete;
    TCurveList& operator=(const TCurveList&) = delete;

    const TSegVec& List() const { return Flist; }
    int32_t ContourCount() const { return int32_t(FContourlist.size()); }
    TCurveContour* Contour(int32_t i) const { return FContourlist[size_t(i)].get(); }

    // Building
    TQSegment* AddLine(const TPointF& pt1, const TPointF& pt2, float Tol);
    TQSegment* AddQSpline(const TPointF& Pta, const TPointF& ptB, const TPointF& ptC, float Tol);
    int32_t AddSegment(TQSegment* seg);
    void CloseCurrentContour();
    void AddContourCopy(TCurveContour* acontour);
    void ReIndex();

    // Copies
    std::unique_ptr<TCurveList> CopyCurvelist() const;
    std::unique_ptr<TCurveList> ExactCopy();

    // Contour lists
    void ClearContourlist() { FContourlist.clear(); }
    void RebuildContourlist();
    void RebuildSingleContour();
    void RebuildOpenContourList();
    void BuildContourskiplists();
    void UpdateContoursWithNewSegs();

    // Grid mapping
    double Flatten(const TBounds2D& aBounds);
    void UnFlatten(const TBounds2D& aBounds);
    TBounds2D CalcBounds() const;

    // Intersection stage
    TIntersectionList BuildIntersectionList();
    TIntersectionList BuildContourIntersectionList();
    bool InsertMissingIntersectionPts(TIntersectionList& aList);
    // The same search record by record (the reference the search point by point is checked against).
    bool InsertMissingIntersectionPtsPlain(TIntersectionList& aList);
    void RemoveDuplicateIntersectionPts(TIntersectionList& aList);
    TCrossingPtList BuildCrossingPtList(TIntersectionList& aList);
    // The same list through RemoveDuplicateIntersectionPts and sorts that read the segments (the
    // reference the fused pass is checked against).
    TCrossingPtList BuildCrossingPtListPlain(TIntersectionList& aList);
    void SplitCrossingSegments(TCrossingPtList& aCrossingPtList, bool ClearFlag);
    TCrossingPairList BuildCrossingPairlist(TCrossingPtList& aCrossingPtList);
    // BuildCrossingPtList, SplitCrossingSegments and BuildCrossingPairlist in one pass over flat
    // entries (the pairs, the split list and the records kept are the same).
    TCrossingPairList SplitAndPairCrossings(TIntersectionList& aList, bool ClearFlag);
    void RemoveDuplicateCrossingPairs(TCrossingPairList& aCrossingPairList);
    TJunctionList BuildJunctionPtList(const TCrossingPairList& aPairList);
    void ReindexPairJunctionNo(TCrossingPairList& pairs, TJunctionList& junctions, bool SnapEndPts);
    void DeleteDegenSegs();
    void PreprocessSegments();
    void IntersectSegs(TCrossingPairList& aPairs, TJunctionList& aJunctions);
    void IntersectContourSegs(TCrossingPairList& aPairs, TJunctionList& aJunctions);
    // The segments between two junctions, in order of their junctions (held by value).
    std::vector<TJunctionSeg> BuildJunctionSegList() const;
    static int32_t FindJunctionIndex(int32_t JunctionNo, const TJunctionList& aList);

    // Checks
    bool ValidateSegList() const;
    bool ValidateNoDegens() const;
    bool ValidateSegsZeroWC() const;
    bool ValidateSegLinkOrder() const;
    static bool ValidateJunctionListOrder(const TJunctionList& aJunctionList);
    bool ValidateSegGeo();
    bool ValidateSegsAreAtJunctions(const TJunctionList& aJunctionlist) const;
    static bool ValidateSegIsAtJunction(const TQSegment* Seg, const TJunctionList& aJunctionlist);
    void DumpStatus(QStringList& sl) const;

    // Winding counts and relinking
    void RecalcOverlappingSegs();
    // The same marks through a stable sort of the boxes (the reference the hashed grouping is
    // checked against).
    void RecalcOverlappingSegsBySort();
    void SetIntersectingContoursWindingCount();
    // Whether the contours' skip lists have the shape the indexed crossing winding needs (sound
    // skip segments, each in one contour); otherwise the pair-by-pair pass runs.
    bool SkipListsIndexable() const;
    void SetNonIntersectingContoursWindingCount();
    bool SetSegCrossOverCount(const TCrossingPairList& aIntersectionList, const TJunctionList& aJunctionList);
    static bool ValidateJunctionToPairlist(const TJunctionList& aJunctionlist, const TCrossingPairList& aPairlist);
    // With ClearCounts, each segment's winding count is set to 0 as its ring takes it (the
    // winding of contours that do not cross starts from 0 and reads the mark).
    void RebuildLinkedContours(const TJunctionList& Junctionlist, const TCrossingPairList& Intersectionlist,
                               bool ClearContourIndex, bool ClearCounts = false);
    void RebuildAternatingContours(TSpanList* SpanList);
    std::unique_ptr<TSpanList> BuildSegSpanList(TCrossingPairList* IntersectionList, TJunctionList* JunctionList);
    void RelinkEmptyContours();
    void RelinkDoublebackSegs();
    // The rings as built, cut where they run out and back along one path: each line is split at
    // the points of its own ring lying within Tol of it (away from its ends), then lines that run
    // back along one another exactly are cut out, a ring splitting where it touched itself along a
    // stretch; a ring left with nothing goes. Curves are left as they are. Returns the cuts made.
    // After the first round only the rings a cut made are searched again (the others come out of a
    // search as they went in, so would again).
    size_t CutStems(float Tol);
    // One round; with Search, only the contours it marks are searched (the others are kept as they
    // are); Made, if given, marks each contour of the new list that a cut made.
    size_t CutStemsOnce(float Tol, const std::vector<char>* Search = nullptr, std::vector<char>* Made = nullptr);
    void DeleteMatchingSegs(int32_t aContourIndex);
    void DeleteExtraWindingContours(int32_t aWindingCount, float MinArea);

    // Offset joints
    static int32_t GetCornerType(const TPointF& v1, const TPointF& v2, float Angle, float Offset, float maxErr,
                                 float MinLength, float CornerAngle);
    static TOwnedSegs BuildOffsetCorner(const TPointF& P, const TPointF& PL, const TPointF& PR, const TPointF& gL,
                                        const TPointF& gR, float angle, float d, float e, float k1, float k2,
                                        TOutlineStyle style);
    static void MeetOffsetPieces(TQSegment* p, TQSegment* q);
    static bool AbsorbTrailingLine(TQSegment* p, TQSegment* q, float ratio, float dist);
    static bool AbsorbLeadingLine(TQSegment* p, TQSegment* q, float ratio, float dist);
    static bool TrimAtIntersection(TQSegment* p, TQSegment* q, float e);
    // A corner pass over an already offset ring (not used by the weld and offset paths).
    void AddOffsetCorners(float Offset, float MaxErr, TOutlineStyle OutlineStyle, float MinLength, float JoinRatio,
                          float CornerAngle, float KRadius1, float KRadius2);
    static void AddOffsetCorner(TQSegment* s, TQSegment* n, float angle, float Offset, float KRadius1, float KRadius2,
                                float MaxErr, TOutlineStyle style, float JoinRatio);

    // Ring numbering and crossing tests (not used by the weld and offset paths).
    void FlagContours();
    static void FlipCrossingPair(TQSegment* SegA, TQSegment* SegB);
    static bool TestCrossingPair(TQSegment* SegA, TQSegment* SegB);
    static bool GetEntryInfo(TQSegment* SegA, TQSegment* SegB, TPointF& P, TPointF& DA, TPointF& DB);
    static bool GetExitInfo(TQSegment* SegA, TQSegment* SegB, TPointF& P, TPointF& DA, TPointF& DB);
    static bool GetExitData(TQSegment* SegA, TQSegment* SegB, TPointF& P, TPointF& DA, TPointF& DB)
    {
        return GetExitInfo(SegA, SegB, P, DA, DB);
    }
    static TQSegment* GetTopSegment(TQSegment* SegA, TQSegment* SegB);

private:
    // BoundsOut: the segments' boxes in the list's order after the sweep, when asked for; EndsOut:
    // the shared ends the sweep used, when asked for.
    TIntersectionList SweepIntersections(bool BetweenContours, std::vector<TBounds2D>* BoundsOut = nullptr,
                                         TSharedEnds* EndsOut = nullptr);
    // SegBounds: the segments' boxes in list order (nil: read from the segments); Ends: the list's
    // shared ends as the sweep built them (nil: built here).
    bool InsertMissingPts(TIntersectionList& aList, const std::vector<TBounds2D>* SegBounds,
                          const TSharedEnds* Ends = nullptr);
    bool InsertMissingPtsPlain(TIntersectionList& aList, const std::vector<TBounds2D>* SegBounds);
    void SplitSegAtCrossings(TCrossingPtList& L, size_t first, size_t last);
    // A crossing point as a plain entry: I is 2k (record k's first segment) or 2k + 1 (its second).
    struct TFlatCrossingPt {
        TQSegment* Seg;
        float TVal;
        uint32_t I;
        TPointF Pt;
    };
    std::vector<TFlatCrossingPt> SortedCrossingPts(TIntersectionList& aList);
    TCrossingPairList PairsOfPieces(std::span<TQSegment* const> at);
    void RelinkSubSegs(bool ClearFlag);
    void ReplaceSplitSegs();
    void LinkDegenToValid();
    void RunIntersectionStage(bool BetweenContours, TCrossingPairList& aPairs, TJunctionList& aJunctions);
    void AddCrossingPairWinding(TCurveContour* c1, TCurveContour* c2);
    // SetIntersectingContoursWindingCount's pairs through a junction index; false (nothing done)
    // unless SkipListsIndexable().
    bool AddCrossingPairWindingsIndexed(const std::vector<std::pair<int32_t, int32_t>>& pairs);
    void AddContourPairWinding(TCurveContour* c1, TCurveContour* c2);
    void ApplyContourWindingDeltas();
    // index: the junctions' number index, when the caller holds one.
    TQSegment* GetNextJunctionSeg(TQSegment* seg, const TJunctionList& jl, const TCrossingPairList& pl,
                                  const TJunctionIndex* index = nullptr);
    // The choice among the segments leaving the junction seg arrives at: arrivals are the
    // segments arriving there, whose successors are the candidates.
    static TQSegment* NextJunctionSegOf(TQSegment* seg, std::span<TQSegment* const> arrivals);
};

// ----------------------------------------------------------------------------------------------
class TCurveWelder {
public:
    bool FDeleteEmptySegs = false;
    float FOffsetCornerAngle = 0.4363323f;
    float FOffsetSharpRadius = 2.0f;
    float FOffsetSharpRadius2 = 3.0f;
    float FOffsetJoinRatio = 0.5f;
    TOutlineStyle FOffsetStyle = osNormal;
    QStringList FStatusDump;
    std::unique_ptr<TCurveList> FDebugcurvelist;
    // Where set, the even-odd weld's stem cut notes there the rings it finds nothing in and the
    // union by winding's passes over them (a union of rings the even-odd weld made searches only
    // the rings it changed).
    std::shared_ptr<TStemFreeRings> FStemFreeRings;

    bool DeleteEmptySegs() const { return FDeleteEmptySegs; }
    void SetDeleteEmptySegs(bool v) { FDeleteEmptySegs = v; }
    TOutlineStyle OffsetStyle() const { return FOffsetStyle; }
    void SetOffsetStyle(TOutlineStyle v) { FOffsetStyle = v; }

    void PrepareSource(TCurveList* SrcList);
    std::unique_ptr<TCurveList> AlternateWeld(TCurveList* SrcList);
    std::unique_ptr<TCurveList> MultiWeld(TCurveList* SrcList);
    // The same weld of a list the caller gives up: it goes once copied, before the crossings are
    // looked for, so the new pieces take its memory.
    std::unique_ptr<TCurveList> MultiWeld(std::unique_ptr<TCurveList> SrcList);
    std::unique_ptr<TCurveList> SelfWeldContour(TCurveContour* SrcContour);
    void DebugSelfWeld(TCurveList* aCurvelist);
    std::unique_ptr<TCurveList> OffsetContour(TCurveContour* SrcContour, float Offset, float MaxErr, bool Thin);
    // The raw outline OffsetContour welds: the offset pieces joined and their joints cleaned, one
    // closed ring that may cross itself (nil where none can be made).
    std::unique_ptr<TCurveList> RawOffsetRing(TCurveContour* SrcContour, float Offset, float MaxErr);

    static void SelfWeld(TCurveList* L);

private:
    std::unique_ptr<TCurveList> WeldCopy(std::unique_ptr<TCurveList> L);
    std::unique_ptr<TCurveList> BuildRawOffsetContour(TCurveContour* SrcContour, float d, float e);
    void JoinOffsetPieces(TCurveList* List, float MaxErr);
    static void CleanUpJoints(TCurveList* List, float e);
};

// ----------------------------------------------------------------------------------------------
// Spans: runs of segments of one ring between two junctions (alternate weld).
class TSegSpan {
public:
    CORVANE_POOLED_RECORD(TSegSpan)
    float FArea = 0;
    bool FAreaValid = false;
    bool FBoundsValid = false;
    TBounds2D FBounds = EmptyBounds2D;
    int32_t JL = -1, JH = -1;
    int32_t SpanIndex = 0;
    int32_t NextIndex = -1, PrevIndex = -1;
    int32_t ContourIndex = -1;
    TQSegment* StartSeg = nullptr;
    TQSegment* EndSeg = nullptr;
    bool HighStart = false;
    bool IsFirst = false;
    bool IsReversed = false;

    bool Available() const { return NextIndex == -1 || PrevIndex == -1; }
    int32_t StartJunctionNo() const { return HighStart ? JH : JL; }
    int32_t EndJunctionNo() const { return HighStart ? JL : JH; }
    float GetArea();
    TBounds2D GetBounds();
    float GetEffectiveArea();
    void LinkTo(TSegSpan* Span1);
    void LinkLoop(TSegSpan* Span1);
    bool IsEqualto(TSegSpan* Span1);
    bool PtInBoundsRect(const TPointF& Pt) { return PtInBoundsTol(Pt, GetBounds(), 0); }
    bool PtNearStartPt(const TPointF& Pt, float Tol);
    int32_t GetMinOverlap() const;
    void AccWindingRes(int32_t& WindingRes, const TPointF& Pt);
    TSegPtr GetEntrySegCopy(int32_t JunctionNo) const;
    TSegPtr GetExitSegCopy(int32_t JunctionNo) const;
    void DumpSegCopies(TSegVec& TL, bool SpanFlip) const;
};

class TSpanContour {
public:
    CORVANE_POOLED_RECORD(TSpanContour)
    TBounds2D FBounds = EmptyBounds2D;
    float FTotalArea = 0;
    bool FBoundsValid = false, FAreaValid = false;
    std::vector<TSegSpan*> FList;
    int32_t FIndexNo = 0;
    bool FDeleted = false;
    bool FSolid = true;
    int32_t FDuplicateIndex = -1;

    void AddSpanChain(const std::vector<std::unique_ptr<TSegSpan>>& TL, int32_t FirstIndex);
    TBounds2D GetBounds();
    float GetTotalArea();
    int32_t OverlapCount() const;
    bool PtInContour(const TPointF& Pt);
    bool IsInside(TSpanContour* SpanContour);
    bool EqualTo(TSpanContour* Spancontour);
    void BuildRelinkedCopy(TSegVec& TL);
};

// Lists by junction number held in one block: list j is counted first (Count), the block laid
// out (Lay), then filled in order (Add); Clear empties every list and keeps their number.
template <class T>
class TJunctionBuckets {
public:
    size_t size() const { return FEnd.size(); }
    bool empty(size_t j) const { return FEnd[j] == FStart[j]; }
    std::span<T* const> operator[](size_t j) const { return {FItems.data() + FStart[j], FEnd[j] - FStart[j]}; }
    // n empty lists, none counted
    void Reset(size_t n)
    {
        FStart.assign(n + 1, 0);
        FEnd.assign(n, 0);
        FItems.clear();
    }
    void Count(size_t j) { ++FStart[j + 1]; }
    void Lay()
    {
        for (size_t j = 1; j < FStart.size(); ++j)
            FStart[j] += FStart[j - 1];
        FItems.assign(FStart.back(), nullptr);
        std::copy(FStart.begin(), FStart.end() - 1, FEnd.begin());
    }
    void Add(size_t j, T* x) { FItems[FEnd[j]++] = x; }
    void Clear()
    {
        if (!FEnd.empty())
            std::copy(FStart.begin(), FStart.end() - 1, FEnd.begin());
    }

private:
    std::vector<uint32_t> FStart, FEnd;
    std::vector<T*> FItems;
};

class TSpanList {
public:
    TSegVec* FSegList;
    TJunctionList* FJunctionList;
    TCrossingPairList* FPairList;
    std::vector<std::unique_ptr<TSegSpan>> FSpanList;
    TJunctionBuckets<TSegSpan> FJBucketList;
    TJunctionBuckets<TQSegment> FSegBuckets; // relinked copies leaving each junction
    std::vector<std::unique_ptr<TSpanContour>> FContourlist;
    bool FDeleteEmptys = false;
    bool FDontReverse = false;

    TSpanList(TSegVec* aSegList, TJunctionList* aJunctionList, TCrossingPairList* aPairList)
        : FSegList(aSegList), FJunctionList(aJunctionList), FPairList(aPairList)
    {
    }

    TSegSpan* GetItem(int32_t i) const { return FSpanList[size_t(i)].get(); }
    int32_t GetCount() const { return int32_t(FSpanList.size()); }
    void Clear() { FSpanList.clear(); }

    void BuildSpanlist();
    void BuildJunctionBuckets();
    void LinkClosedContours();
    void LinkAllOpenContours();
    void AppendNonIntersectingSpans();
    void BuildContourList();
    void MarkDeletedContours();
    TOwnedSegs BuildRelinkedContours();
    std::vector<TSegSpan*> GetFilteredSpanList(int32_t JunctionNo) const;
    TSegSpan* GetNextAvailableSpan(TSegSpan* CurrentSpan, bool ReverseDir);
    TSegSpan* GetNextAvailableSpanNoReverse(TSegSpan* CurrentSpan);
    TQSegment* GetNextUnusedClockwiseSegStep(TQSegment* CurrentSeg);
    bool ValidateSegList() const;

private:
    void StartSpan(TQSegment* S);
    void MarkEqualContours(std::vector<TSpanContour*>& col);
    void MarkContainedByPairs(const std::vector<TSpanContour*>& col);
    TSegSpan* ChooseBest(TSegSpan* CurrentSpan, int32_t J, const std::vector<TSegSpan*>& cands);
    // GetFilteredSpanList into r (cleared first)
    void FilteredSpansInto(int32_t JunctionNo, std::vector<TSegSpan*>& r) const;
    // GetNextUnusedClockwiseSegStep's entries and their order, reused from step to step
    std::vector<TSortedSeg> FExitEntries;
    std::vector<TSortedSeg*> FExitOrder;
    // the candidates of the span walk's next step and ChooseBest's exit copies, reused likewise
    std::vector<TSegSpan*> FCands;
    TOwnedSegs FExitCopies;
};

} // namespace curveclass
