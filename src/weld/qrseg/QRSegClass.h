#pragma once
// The edge of the rational-quadratic weld engine: a line or one conic piece (start, control point,
// end, weight) on the engine's 2^24 integer grid, linked into chains through Next and Prev, with
// the bookkeeping of the weld pipeline. Also the records built from intersections, and the corner
// builders of offsets. The plain-quadratic engine reuses these class names, hence the namespace.
#include "curves/numeric/RootSolver.h"
#include "foundation/geometry/Geometry2D.h"
#include "weld/common/BinaryList.h"
#include "weld/common/BlockPool.h"
#include "weld/common/InsertionSort.h"
#include <memory>
#include <vector>

namespace qrseg {

// Grid units of the engine.
inline constexpr double GridSize = 16777216.0;
inline constexpr float SnapDist = 128.0f;
inline constexpr float SnapDist2 = 16384.0f;
// FContourIndex of segments cut out of the geometry by the relinking stages.
inline constexpr int32_t CutOutMark = 1000000000;

// Corner style of an offset.
enum TOutlineStyle : uint8_t {
    osNone,    // as osNormal
    osNormal,  // quadratic corner with two shape factors
    osMitre,   // blunt bevel touching the arc
    osRound,   // circular arc
    osClipped, // mitre cut off at a radius
    osSmooth,  // quadratic corner with one shape factor
};

class TQRSegment;
using TSegPtrs = std::vector<TQRSegment*>;

// A list of segments that owns them (the engine's "new list of new segments").
class TSegRun {
public:
    TSegRun() = default;
    TSegRun(const TSegRun&) = delete;
    TSegRun& operator=(const TSegRun&) = delete;
    ~TSegRun();
    int32_t Count() const { return int32_t(Items.size()); }
    TQRSegment* operator[](int32_t i) const { return Items[size_t(i)]; }
    void Add(TQRSegment* s) { Items.push_back(s); }
    // Hands the segments to the caller; the run is left empty.
    TSegPtrs Release();
    TSegPtrs Items;
};
using TSegRunPtr = std::unique_ptr<TSegRun>;

struct TIntersectionPt;
using TIntersectionList = std::vector<std::unique_ptr<TIntersectionPt>>;

class TQRSegment : public TSerialObj {
public:
    TQRSegment();
    // Segments come from a block pool (a weld makes and drops them by the hundred thousand).
    CORVANE_POOLED_RECORD(TQRSegment)
    static std::unique_ptr<TQRSegment> CreateLine(const TPointF& aPt1, const TPointF& aPt2, float Tol);
    static std::unique_ptr<TQRSegment> CreateQSpline(const TPointF& aPt1, const TPointF& aPt2, const TPointF& aPt3,
                                                     float Tol, float aW);
    void MakeLine(const TPointF& aPt1, const TPointF& aPt2, float Tol);
    void MakeCurve(const TPointF& aPt1, const TPointF& aPt2, const TPointF& aPt3, float Tol, float aW);
    void UpdateWeight(float NewWeight);
    void ShrinkToDegenPt(const TPointF& aPt);

    // Properties.
    const TPointF& StartPt() const { return FStartPt; }
    const TPointF& CurvePt() const { return FCurvePt; }
    const TPointF& Endpt() const { return FEndPt; }
    float Weight() const { return FWeight; }
    void SetStartPt(const TPointF& p)
    {
        FStartPt = p;
        FValid = false;
    }
    void SetCurvePt(const TPointF& p)
    {
        FCurvePt = p;
        FValid = false;
    }
    void SetEndpt(const TPointF& p)
    {
        FEndPt = p;
        FValid = false;
    }
    void SetWeight(float w)
    {
        FWeight = w;
        FValid = false;
    }
    bool IsLine() const { return FIsLine; }
    bool IsDegen() const { return FIsDegen; }
    const TBounds2D& Bounds() const { return FBounds; }
    TQRSegment* Next() const { return FNext; }
    TQRSegment* Prev() const { return FPrev; }
    float JT0() const;
    float JT1() const;
    void SetJT0(float v);
    void SetJT1(float v);
    float Angle() { return GetAngle(); }

    // Evaluation and measures.
    TPointF Eval(float T) const;
    TPointF EvalGrad(float T) const;
    float EvalCurvature(float T) const;
    TPointF EvalOffset(float T, float Offset) const;
    float CalcLength(float T0, float T1) const;
    float GetLength() const { return CalcLength(0, 1); }
    float EvalApproxLength(float T) const { return CalcLength(0, T); }
    float SignedArea() const;
    float GetAngle();
    float GetSuggestedSplitPt() const;
    float GetTangentPt(const TPointF& Gr) const;
    TPointF GetExitGradient() const;
    TPointF GetEntryGradient() const;
    TPointF GetExitPt() const;
    TPointF GetEntryPt() const;
    TPointF GetExitPt1() const;
    TPointF GetEntryPt1() const;

    // Grid mapping.
    double Flatten(const TBounds2D& aWorldBounds);
    void UnFlatten(const TBounds2D& aWorldBounds);

    // Reshaping.
    void SnapStartPtTo(float x, float y, float TolRatio);
    void SnapEndPtTo(float x, float y, float TolRatio);
    static TPointF GetAdjustedCurvePt(const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& d, float& w);
    static TPointF GetOptimalAdjustedMidPt(const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& d,
                                           float& w, float& splitval);

    // Splitting and sub-segments.
    std::unique_ptr<TQRSegment> SplitSeg(float T1, float T2, float Tol) const;
    void SplitinTwo(float T, std::unique_ptr<TQRSegment>& SL, std::unique_ptr<TQRSegment>& SR, float Tol) const;
    // The child belongs to whoever replaces the parent with its children.
    TQRSegment* AddSplitChild(float SplitT, const TPointF& SplitPt);
    void AddSubSeg(TQRSegment* aSeg);
    void ReleaseSubSegs(bool DestroySegs);

    // Copies (owned by the caller).
    std::unique_ptr<TQRSegment> Copy(float Tol) const;
    std::unique_ptr<TQRSegment> ExactCopy() const;
    std::unique_ptr<TQRSegment> ShiftedCopy(float Dx, float Dy) const;
    std::unique_ptr<TQRSegment> ReverseCopy() const;
    void Reverse();

    // Links and chains.
    void UnLink();
    void InsertNext(TQRSegment* aNextSeg);
    void InsertPrev(TQRSegment* aPrevSeg);
    bool IsLinkedto(const TQRSegment* aSeg) const { return aSeg == FPrev || aSeg == FNext; }
    static bool ValidLinks(const TQRSegment* Seg1, const TQRSegment* Seg2);
    static void RelinkSegments(TQRSegment* Seg1, TQRSegment* Seg2);
    static TQRSegment* GetLeftMost(TQRSegment* Seg);
    static TQRSegment* GetRightMost(TQRSegment* Seg);
    // The chain's segments (not owned by the list).
    static TSegPtrs DumpLinkedSegsToList(TQRSegment* Seg);
    static void FreeLinkedSegs(TQRSegment* Seg);
    static void ReverseLinkedSegs(TQRSegment* Seg);
    static TQRSegment* DeleteDegenSegs(TQRSegment* Seg);
    static bool IsClosedLoop(TQRSegment* Seg);
    static TQRSegment* GetActiveSeg(TQRSegment* RootSeg, float TVal, float& T);
    TQRSegment* GetNonDegen();
    TQRSegment* GetValidLeft();
    TQRSegment* GetValidRight();
    TQRSegment* ValidatePrev() { return GetValidLeft(); }
    TQRSegment* ValidateNext() { return GetValidRight(); }
    bool BoundsIntersect(const TQRSegment* Seg2, float Tol) const;
    // BoundsIntersect on two boxes (each widened by Tol).
    static bool BoundsMeet(const TBounds2D& a, const TBounds2D& b, float Tol);

    // Point relations.
    float GetClosestTValue(const TPointF& aPt, float MinDist2);
    int32_t HitTest(const TPointF& Pt, float Tol);
    bool IsNearPt(const TPointF& aPt, float MinDist);
    bool IsPtNear(const TPointF& Pt, float MaxErr) { return (HitTest(Pt, MaxErr) & 1) != 0; }
    bool AreAllPtsNear(const TPoint2DArray& Pts, float MaxErr);
    bool PtInSegment(const TPointF& pt);
    double GetFieldValue(const TPointF& aPt);
    sfloat4 GetFieldCoeffs();
    double QuadFieldValue(const TPointF& aPt) const;
    sfloat4 GetFieldFunction(TQRSegment* DstSeg);

    // Line and segment intersections.
    bool IntersectRay(const TPointF& Pt1, const TPointF& Pt2, double& T1, double& T2) const;
    float IntersectRayOnce(const TPointF& Pt1, const TPointF& Pt2, TPointF& aPt, float& SqrDist) const;
    // nil for a nil Seg2.
    std::unique_ptr<TIntersectionList> BuildIntersectionList(TQRSegment* Seg2, bool IncludeEndPts);
    // BuildIntersectionList into L, which must be empty (the tests read what is listed so far).
    void AddIntersectionsWith(TQRSegment* Seg2, bool IncludeEndPts, TIntersectionList& L);
    bool PossiblyIntersectNeighbor(const TQRSegment* Seg2) const;

    // Coincidence tests.
    bool IsEqualSeg(const TQRSegment* aSeg) const;
    bool IsMirrorSeg(const TQRSegment* aSeg) const { return IsEqualSeg(aSeg); }
    bool IsDifferentFrom(const TQRSegment* aValidSeg) const;
    bool IsDifferentFromReverse(const TQRSegment* aReverseSeg) const;
    bool IsCrossingMirror(TQRSegment* aSeg);
    static bool AreExitSegmentsParallel(const TQRSegment* Seg1, const TQRSegment* Seg2);
    static bool AreSegmentsHeadOnAway(const TQRSegment* Seg1, const TQRSegment* Seg2);

    // Which of two segments meeting at a point is on top.
    static TQRSegment* GetTopEffectiveSeg(TQRSegment* S1, TQRSegment* S2);
    static TQRSegment* GetTopExitSegsParallel(TQRSegment* S1, TQRSegment* S2) { return GetTopEffectiveSeg(S1, S2); }
    static TQRSegment* GetTopEntrySegsParallel(TQRSegment* Seg1, TQRSegment* Seg2);
    static TQRSegment* GetTopEntrySegs(TQRSegment* Seg1, TQRSegment* Seg2);
    static TQRSegment* GetTopExitSegs(TQRSegment* Seg1, TQRSegment* Seg2);
    static TQRSegment* GetTopEntryReverseSegs(TQRSegment* Seg1, TQRSegment* Seg2R);
    static TQRSegment* GetTopExitReverseSegs(TQRSegment* Seg1, TQRSegment* Seg2R);
    static TQRSegment* GetTopEntryRaySegs(TQRSegment* Seg1, TQRSegment* Seg2, const TPointF& Pt1, const TPointF& Pt2,
                                          bool Rev2);
    static TQRSegment* GetTopExitRaySegs(TQRSegment* Seg1, TQRSegment* Seg2, const TPointF& Pt1, const TPointF& Pt2,
                                         bool Rev2);
    float GetSegExitAngle(TQRSegment* SegIn, float SnapTol);
    static bool SegCrossoverCounts(TQRSegment* Seg1, TQRSegment* Seg2);

    // Offsets.
    bool BuildOffsetCopy(float Offset, float Tol, std::unique_ptr<TQRSegment>& NewSeg, float& MidVal);
    std::unique_ptr<TQRSegment> OffsetCopy(float Offset, float Tol);
    TSegRunPtr BuildOffsetSegList(float Offset, float MaxErr, float Tol, bool ForceSplit);
    int32_t GetTurningPts(double& T1, double& T2);
    double FindCurvatureRadiusParam(double T0, double T1, double Radius) const;

    // Corner pieces.
    static float GetSharpCornerOffshoot(float Alpha, float Offset, float KRadius);
    static float GetBluntCornerOffshoot(float Alpha, float Offset);
    static TSegRunPtr BuildSharpCorner(const TPointF& Pt1, const TPointF& Pt2, const TPointF& Gr1, const TPointF& Gr2,
                                       double Alpha, double Theta, double Offset, double MaxErr, double kradius,
                                       float Tol);
    static TSegRunPtr BuildBluntCorner(const TPointF& Pt1, const TPointF& Pt2, const TPointF& Gr1, const TPointF& Gr2,
                                       double Alpha, double Theta, double Offset, double MaxErr, float Tol);
    static TSegRunPtr BuildQuadrCorner(const TPointF& Pt1, const TPointF& Pt2, const TPointF& Gr1, const TPointF& Gr2,
                                       double Alpha, double Theta, double Offset, double MaxErr, double kradius,
                                       float Tol);
    static TSegRunPtr BuildQuadrCorner1(const TPointF& Pt1, const TPointF& Pt2, const TPointF& Gr1, const TPointF& Gr2,
                                        double Alpha, double Theta, double Offset, double MaxErr, double K1, double K2,
                                        float Tol);
    static TSegRunPtr BuildRoundCorner(const TPointF& Pt0, double Alpha, double Theta, double Offset, double MaxErr,
                                       float Tol);
    static TSegRunPtr ApproximateArc(const TPointF& Pt0, double Alpha, double Theta, double Offset, double MaxErr,
                                     float Tol);
    static TSegRunPtr BuildGenericCorner(TQRSegment* Seg1, TQRSegment* Seg2, float Offset);

    void Validate();
    // The curve's implicit equation a x² + b xy + c y² + d x + e y = 0, with x and y taken from the
    // start point; worked out from the points when asked (a line has only d and e).
    struct TField {
        double a = 0, b = 0, c = 0, d = 0, e = 0;
    };
    TField Field() const;
    double FieldAt(const TField& f, const TPointF& P) const;
    double FieldAt(const TPointF& P) const { return FieldAt(Field(), P); }

    // Fields, in the engine's terms; the pipeline reads and writes them directly. The links and
    // counters every pipeline pass reads come first, right after the identity, so a pass that
    // visits segments out of memory order mostly touches one cache line of each.
    TQRSegment* FNext = nullptr;
    TQRSegment* FPrev = nullptr;
    int32_t FJ0 = -1;
    int32_t FJ1 = -1;
    int32_t FWindingCount = 0;
    int32_t FFlag = 0;
    int32_t FIndexNo = -1;
    int32_t FWindingDelta = 0;
    int32_t FContourIndex = -1;
    int32_t FOverlapCount = 0;
    bool FIsLine = false;
    bool FIsDegen = false;
    bool FValid = false;
    TBounds2D FBounds{};
    TPointF FStartPt;
    TPointF FEndPt;
    TPointF FCurvePt;
    float FWeight = 0;
    float FAngle = 0;
    float FSplitVal = 1;
    float FLastOffsetSplitVal = 0;
    TQRSegment* FLastSub = nullptr;
    TQRSegment* FParentSeg = nullptr;
    TQRSegment* FFirstSub = nullptr;

private:
    bool IsSameSeg(const TQRSegment* aSeg) const;
    void AddIntersectionAt(float x, TQRSegment* O, TIntersectionList& L);
    void AddEndPtContacts(TQRSegment* O, TIntersectionList& L);
    bool FindOffsetRanges(float Offset, float& R0s, float& R0e, float& R1s, float& R1e);
    bool IsGoodOffsetCopy(TQRSegment* aCopy, float Offset, float MaxErr);
    static void AddOffsetPieces(TSegRun& List, std::unique_ptr<TQRSegment> Src, std::unique_ptr<TQRSegment> aCopy,
                                float Offset, float MaxErr, float Tol);
};

// The curve's equation is worked out when asked, not stored: keep the record from growing back.
static_assert(sizeof(void*) != 8 || sizeof(TQRSegment) <= 152, "a rational segment stays within 152 bytes");

// One intersection of two segments.
struct TIntersectionPt {
    CORVANE_POOLED_RECORD(TIntersectionPt)
    TPointF FPt;
    bool FValid = false;
    TQRSegment* Seg1 = nullptr;
    TQRSegment* Seg2 = nullptr;
    float T1 = 0;
    float T2 = 0;
    TPointF GetIntersectionPt();
    bool ReOrder(TQRSegment* FirstSeg);
};

// One side of an intersection.
struct TCrossingPt {
    CORVANE_POOLED_RECORD(TCrossingPt)
    TQRSegment* Seg = nullptr;
    float TVal = 0;
    int32_t Index = 0;
    TPointF Pt;
};

// The two segments that end at one crossing after splitting.
struct TCrossingPair {
    CORVANE_POOLED_RECORD(TCrossingPair)
    TQRSegment* SegA = nullptr;
    TQRSegment* SegB = nullptr;
    int32_t JunctionNo = -1;
};

struct TJunctionSeg {
    int32_t JL = 0;
    int32_t JH = 0;
    TQRSegment* Seg = nullptr;
    bool Flipped = false;
};

struct TSortedSeg {
    TQRSegment* Seg = nullptr;
    float Angle = 0;
    int32_t index = 0;
};

// The sorted segment order is not transitive (near angles fall back to a top test), so lists of
// TSortedSeg are ordered by a stable insertion sort with it, never by std::sort.
int32_t CompareSortedSegs(const TSortedSeg& a, const TSortedSeg& b);
void SortSortedSegs(std::vector<TSortedSeg>& L);

inline int32_t SignOf(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

} // namespace qrseg
