#pragma once
// The geometry curve: a flat array of 12-byte weighted nodes in pure coordinates under a job frame
// (the JTM), cut into contours of lines and rational quadratic (conic) pieces. Nodes are added
// between BeginUpdate and EndUpdate; the outermost EndUpdate commits them and rebuilds the contours
// and the cached bounds (or leaves the bounds until asked for). TGeoContour is a view on a node range
// of its owner.
// Members that take weld segments are defined in weld/qrseg/GeoCurveClass_Segments.cpp and the
// drawing members in render/canvas/GeoCurveClass_Draw.cpp: link those libraries to use them.
#include "curves/FoundationDeps.h"
#include "foundation/base/ReleaseObjClass.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TStream;
class TQRSpline;
class TGPGraphicsPath;
class TRenderCanvas;
struct TCubicBezier;
using TQRSplineList = std::vector<std::unique_ptr<TQRSpline>>;
namespace qrseg {
class TQRSegment;
class TSegList;
enum TOutlineStyle : uint8_t;
} // namespace qrseg
// Weld segments made from contour pieces; the caller owns them.
using TQRSegmentList = std::vector<std::unique_ptr<qrseg::TQRSegment>>;

// Kind bits of TCurvePt::ct.
enum : uint8_t {
    ctControl = 1,     // off-curve control point of a conic; w holds its weight
    ctTangent = 2,     // smooth on-curve node
    ctStart = 4,       // first node of a contour
    ctLooped = 8,      // on a first node: the contour joins back to its start
    ctSplitPiece = 16, // marks pieces that a split cut from a closed contour; not interpreted
};

#pragma pack(push, 1)
struct TCurvePt {
    TPointF Pt;
    uint8_t ct = 0;
    uint16_t w = 0; // packed weight (EncodeNodeWeight); 0 on nodes that are not control points
    uint8_t Flag = 0;
};
#pragma pack(pop)
static_assert(sizeof(TCurvePt) == 12, "TCurvePt is a 12-byte record");

using TCurvePtArray = std::vector<TCurvePt>;
using pCurvept = TCurvePt*;

// Weights 0..2 in the lower half of the word (step 4/65535), 2..10 in the upper half (16/65535);
// above 10 stores 10, a negative weight stores 0.
uint16_t EncodeNodeWeight(float w);
float DecodeNodeWeight(uint16_t word);

// FNV-1a steps on a 32-bit hash (prime 16777619).
void InitHash(uint32_t& h);
void InitFNVHash(uint32_t& h);
void HashAddInt(uint32_t& h, int32_t v);
void HashAddBuffer(uint32_t& h, const void* data, int32_t len);

enum TCurveHitTestResult : int32_t { chtNone = 0, chtBounds = 1, chtInside = 2, chtBorder = 3 };

struct TCurrentNode {
    int32_t ContourIndex = -1;
    int32_t NodeIndex = -1;
    float TValue = -1.0f;
};

// The stored header of a curve: 74 bytes, followed by NodeCount node records of 12 bytes.
struct TGeoCurveRec {
    bool Filled = false;
    bool Closed = false;
    int32_t ColorNo = 0;
    int32_t GroupNo = 0;
    int32_t Flags = 0;
    TPosVector JTM = IdentityPosVector;
    int32_t NodeCount = 0;
    uint8_t Padding[32] = {};
};
inline constexpr int32_t GeoCurveRecSize = 74;
inline constexpr int32_t CurvePtRecSize = 12;

// Writes the header and the nodes, little-endian.
void WriteGeoCurveRec(TStream& s, const TGeoCurveRec& GCR, const TCurvePtArray& cpa);
// Reads a header and its node array. The stored data is outside input: a NodeCount that is
// negative or larger than the bytes left, a frame that fails CheckCurveFrame or nodes that fail
// CheckCurveNodes raise EReadError before anything is built (the stream position is then
// unspecified).
void ReadGeoCurveRec(TStream& s, TGeoCurveRec& GCR, TCurvePtArray& cpa);
// Whether a node array is one the builders can have made: finite positions, only known kind bits,
// and no control node that also starts or loops a contour.
bool CheckCurveNodes(const TCurvePtArray& cpa);
// Whether a frame (job transform) has only finite numbers.
bool CheckCurveFrame(const TPosVector& pv);

class TGeoCurve;
class TGeoContour;
class TGeoPt;

using TWarpPointFunc = std::function<TPointF(const TPointF&)>;
using TGeoPtList = std::vector<std::unique_ptr<TGeoPt>>;

// One contour: the inclusive node range [StartIndex, EndIndex] of its owner.
class TGeoContour {
public:
    TGeoContour(TGeoCurve* aOwner, int32_t aStartIndex, int32_t aEndIndex);

    TGeoCurve* Owner() const { return FOwner; }
    int32_t StartIndex() const { return FStartIndex; }
    int32_t EndIndex() const { return FEndIndex; }
    int32_t ContourIndex() const { return FContourIndex; }
    bool IsLooped() const { return FIsLooped; }
    void SetIsLooped(bool v) { FIsLooped = v; }

    // --- Navigation --------------------------------------------------------------------------
    pCurvept GetNode(int32_t i) const;
    int32_t GetPrevI(int32_t i) const;
    int32_t GetNextI(int32_t i) const;
    pCurvept GetPrevNode(int32_t i) const;
    pCurvept GetNextNode(int32_t i) const;
    int32_t GetNextPivot(int32_t i) const;
    int32_t GetPrevPivot(int32_t i) const;
    void GetNodeNeighbors(int32_t i, int32_t& iLt, int32_t& iLp, int32_t& iLtp, int32_t& iRt, int32_t& iRp,
                          int32_t& iRtp) const;
    int32_t DecodeTValue(float& Tval) const;

    // --- Pieces ------------------------------------------------------------------------------
    // Node Index must be a control point (assertion otherwise).
    bool GetRawQR(int32_t Index, TPointF& Pa, TPointF& Pb, TPointF& Pc, float& w) const;
    bool GetJobQR(int32_t Index, TPointF& Pa, TPointF& Pb, TPointF& Pc, float& w) const;
    TQRSplineList GetRawQRSplineList() const;
    TQRSplineList GetJobQRSplineList() const;
    TQRSplineList GetJobReducedQRSplineList(float MaxErr) const;
    TQRSplineList GetRawReducedQRSplineList(float MaxErr, bool DoFast) const;

    // --- Bounds, lengths, areas --------------------------------------------------------------
    TBounds2D RawBounds();
    TBounds2D RawBoundsCP();
    TBounds2D JobBounds();
    TBounds2D JobBoundsCP();
    TBounds2D CalcCustomBounds(const TPosVector& pv) const;
    float RawLength();
    float JobLength();
    float RawArea();
    float JobArea();
    bool IsClosed() const;
    bool IsClosedLine() const;

    // --- Pieces as weld segments, evaluation -------------------------------------------------
    std::unique_ptr<qrseg::TQRSegment> GetRawSegment(int32_t i) const;
    std::unique_ptr<qrseg::TQRSegment> GetJobSegment(int32_t i) const;
    int32_t GetStartingTIndex() const;
    int32_t GetEndingTIndex() const;
    void RawEvaluate(float TVal, TPointF& pt, TPointF& Gr) const;
    void JobEvaluate(float TVal, TPointF& pt, TPointF& Gr) const;
    float JobEvaluateCurvature(float TVal) const;
    TQRSegmentList GetJobQRSegmentList() const;
    TQRSegmentList GetRawQRSegmentList() const;

    // --- Queries -----------------------------------------------------------------------------
    float CalcLengthTo(float Tval) const;
    float CalcTValFromLen(float TargetLength) const;
    float JobFindLengthTvalue(float TargetLength);
    float GetTReferenceVal(const TPointF& RefPt0, const TPointF& RefPt1);
    // Where text starts: on a closed contour the crossing of the vertical centre line nearest the
    // top, on the way out of a hollow contour; the first piece of an open one.
    float GetAutoRefTVal(const IMatrix& TM);
    // Of a closed contour that runs out along a line and back over it (DumpHollow's outline of an
    // open contour), the local index of its far end; 0 for any other contour.
    int32_t HollowTurnIndex() const;
    // On a hollow contour, the parameter of the same point on the way out; otherwise TVal.
    float OutwardTVal(float TVal) const;
    TCurveHitTestResult HitTest(const TPointF& aPt, float Tol, float BorderRadius);
    bool NearestPt(const TPointF& aPt, float& TParam, float& MinDist2, float& Rx, float& Ry);
    bool GetHCrossingRange(float x1, float x2, float yval, float& minx, float& maxx);
    bool GetVCrossingRange(float y1, float y2, float Xval, float& miny, float& maxy);

    // --- Operations --------------------------------------------------------------------------
    std::unique_ptr<TGPGraphicsPath> BuildPath(bool Closed, float MaxErr2, const IMatrix& TM) const;
    void AddToPath(TGPGraphicsPath* Path, bool Closed, float MaxErr2, const IMatrix& TM) const;
    void AddToClippedPath(TGPGraphicsPath* Path, bool Closed, float MaxErr2, const TBounds2D& B,
                          const IMatrix& TM) const;
    void DrawToClippedCanvas(TRenderCanvas* aCanvas, const TBounds2D& ClipBounds, const IMatrix& TM) const;
    static void DrawCurveDataTo(TRenderCanvas* aCanvas, const TPointF& Pa, const TPointF& Pb, const TPointF& Pc,
                                float w, float MaxErr2);
    // Appends the job segments as one closed chain; the list takes them over.
    void AddToSegList(qrseg::TSegList* aSegList) const;
    std::unique_ptr<qrseg::TSegList> GetJobSegList() const;
    std::unique_ptr<TGeoCurve> Outline(float Offset, qrseg::TOutlineStyle OffsetStyle);
    std::unique_ptr<TGeoCurve> Outline2(float Offset1, float Offset2, qrseg::TOutlineStyle OffsetStyle);
    void ReverseDirection();
    void Flatten(TGeoCurve* DstGeo, float AngleTol, const IMatrix& TM) const;
    void FlattenQuads(TGeoCurve* DstGeo, float JobTol, const IMatrix& TM) const;
    void Warp(TGeoCurve* DstGeo, float JobTol, const TWarpPointFunc& aWarpFunc, const IMatrix& TM) const;
    void DumpHollow(TGeoCurve* DstGeo, const IMatrix& TM) const;
    void Split(TGeoCurve* TopCurve, TGeoCurve* BottomCurve, float SplitVal, float Tol, bool Horizontal, bool Connect);
    void JobAppendLengthArray(TGeoCurve* DstCurve, const TSingleArray& LA, float Tol) const;
    TGeoPtList JobGetGeoPtList(float StartLen, float LenStep) const;

    // --- Maintenance by the owner ------------------------------------------------------------
    void UpdateTangentFlags();
    void SetContourIndex(int32_t v) { FContourIndex = v; }
    void InvalidateJobCaches();
    void InvalidateAllCaches();

private:
    friend class TGeoCurve;
    void CalcBounds();
    void CalcJobBounds();
    void CalcLengths();
    void CalcAreas();
    bool IsControl(int32_t i) const;

    TGeoCurve* FOwner;
    int32_t FStartIndex;
    int32_t FEndIndex;
    bool FBoundsValid = false;
    bool FJobBoundsValid = false;
    TBounds2D FJobBounds = InvalidBounds;
    TBounds2D FRawBounds = InvalidBounds;
    TBounds2D FJobBoundsCP = InvalidBounds;
    TBounds2D FRawBoundsCP = InvalidBounds;
    float FRawLength = -1;
    float FJobLength = -1;
    float FRawArea = 0;
    float FJobArea = 0;
    int32_t FContourIndex = -1;
    bool FIsLooped = false;
};

// A point sampled along a contour.
class TGeoPt {
public:
    float RunLen() const { return FRunLen; }
    void SetRunLen(float v) { FRunLen = v; }
    float Normal() const { return FNormal; }
    void SetNormal(float v) { FNormal = v; }
    float Tval() const { return FTVal; }
    void SetTval(float v) { FTVal = v; }
    TPointF JobPt() const { return FJPt; }
    void SetJobPt(const TPointF& v) { FJPt = v; }

private:
    float FRunLen = 0;
    float FNormal = 0;
    float FTVal = 0;
    TPointF FJPt;
};

class TGeoCurve {
public:
    // pv is the JTM; null means the identity frame.
    explicit TGeoCurve(const TPosVector* pv = nullptr);
    // Takes cpa over as the node array. Raises EReadError when the nodes fail CheckCurveNodes.
    static std::unique_ptr<TGeoCurve> CreateFromRec(const TGeoCurveRec& GCR, TCurvePtArray cpa);
    // A copy of aSrcCurve's nodes mapped through TM (identity for null), under the identity frame.
    static std::unique_ptr<TGeoCurve> CreateTransformedCopy(const TGeoCurve* aSrcCurve, const IMatrix& TM);
    ~TGeoCurve();
    TGeoCurve(const TGeoCurve&) = delete;
    TGeoCurve& operator=(const TGeoCurve&) = delete;

    void GetGeoRecData(TGeoCurveRec& GCR, TCurvePtArray& cpa) const;

    // --- Frame -------------------------------------------------------------------------------
    const TPosVector& JTM() const { return FTM; }
    void SetJTM(const TPosVector& Value);
    TPointF JobPt(int32_t Index) const;
    TPointF PureToJob(const TPointF& aPt) const;
    TPointF JobToPure(const TPointF& aPt) const;
    float PureTol(float JobTol) const;

    // --- Update protocol and primitive builders ------------------------------------------------
    void BeginUpdate(float PureMinTol);
    // Without boundsNow the outermost EndUpdate leaves the bounds to be worked out when first asked
    // for (a curve whose points are changed, or which is dropped, before they are read).
    void EndUpdate(bool boundsNow = true);
    int32_t UpdateCount() const { return FUpdateCount; }
    void RawLineto(const TPointF& aPt);
    void JobLineto(const TPointF& aPt);
    void RawCurveto(const TPointF& aPt1, const TPointF& aPt2, const TPointF& aPt3, float aWeight);
    void JobCurveto(const TPointF& aPt1, const TPointF& aPt2, const TPointF& aPt3, float aWeight);
    void RawAddTangent(const TPointF& aPt);
    void JobAddTangent(const TPointF& aPt);
    void RawAddCurvePt(const TPointF& aPt, float w);
    void JobAddCurvePt(const TPointF& aPt, float w);
    void CloseCurrentContour(bool AutoClose);
    void ClearAll();

    // --- Builders of whole pieces ----------------------------------------------------------------
    void RawAddQRSpline(const TQRSpline* Q);
    void JobAddQRSpline(const TQRSpline* Q);
    void RawAppendQRSplineList(const TQRSplineList& TL, bool AsNewContour, bool DoClose);
    void JobAppendQRSplineList(const TQRSplineList& TL, bool AsNewContour, bool DoClose);
    void RawAppendQRSegList(const std::vector<qrseg::TQRSegment*>& TL, bool AsNewContour, bool DoClose);
    void JobAppendQRSegList(const std::vector<qrseg::TQRSegment*>& TL, bool AsNewContour, bool DoClose);
    void RawAppendQRSegList(const TQRSegmentList& TL, bool AsNewContour, bool DoClose);
    void JobAppendQRSegList(const TQRSegmentList& TL, bool AsNewContour, bool DoClose);
    void RawAddSeg(const qrseg::TQRSegment* Seg);
    void JobAddSeg(const qrseg::TQRSegment* Seg);
    void RawAddSeglist(qrseg::TSegList* SegList, bool Reverse);
    void JobAddSeglist(qrseg::TSegList* SegList, bool Reverse);
    void RawAddBox(const TBounds2D& B);
    void JobAddBox(const TBounds2D& B);
    void RawAddCircle(const TPointF& Pt, float Radius);
    void RawAddPath(const TGPGraphicsPath* aPath);
    void RawAddBzr(const TCubicBezier& Bz, float MaxErr);
    void JobAddBzr(const TCubicBezier& Bz, float MaxErr);
    void RawAddContour(const TGeoContour* aContour, const IMatrix& TM);
    void JobAddContour(const TGeoContour* aContour, const IMatrix& TM);
    void RawAddCurve(const TGeoCurve* Curve, const IMatrix& TM);
    void JobAddCurve(const TGeoCurve* Curve, const IMatrix& TM);
    void AppendJobCurve(const TGeoCurve* aCurve, const TPosVector* SrcJTM);
    // Nodes made outside the builders (a split), appended to the pending nodes with no contour open.
    void AppendPendingNodes(const TCurvePtArray& nodes);

    // --- Caches --------------------------------------------------------------------------------
    void InvalidatePts();
    void Rebuild();
    // Curve bounds worked out (CalcBounds) on this thread, for tests of the work done.
    static int64_t BoundsWorkedOut();
    TBounds2D RawBounds();
    TBounds2D JobBounds();
    TBounds2D RawBoundsCP();
    TBounds2D JobBoundsCP();
    TPointF JobCenterPt();
    float JobAreaTotal();
    int32_t NodeCount() const { return int32_t(FNodes.size()); }
    const TCurvePtArray& Nodes() const { return FNodes; }
    pCurvept GetNode(int32_t index) { return &FNodes[size_t(index)]; }
    const TCurvePt* GetNode(int32_t index) const { return &FNodes[size_t(index)]; }
    int32_t ContourCount() const { return int32_t(FContourList.size()); }
    TGeoContour* GetContour(int32_t i) const { return FContourList[size_t(i)].get(); }
    uint32_t NodeCRC() { return GetNodeCRC(); }
    uint32_t GetNodeCRC();
    bool IsValid() const { return FValid; }
    float MinDist() const { return FMinDist; }
    int32_t AddReference() { return ++FReferences; }
    int32_t RemoveReference() { return --FReferences; }

    // --- Copies and derived geometry -------------------------------------------------------------
    static std::unique_ptr<TGeoCurve> Clone(const TGeoCurve* aCurve);
    std::unique_ptr<TGeoCurve> Clone() const { return Clone(this); }
    std::unique_ptr<TGeoCurve> JobClone() const;
    std::unique_ptr<TGeoCurve> ReverseClone() const;
    std::unique_ptr<TGeoCurve> BuildQuadGeo(float JobTol, const IMatrix& TM) const;
    std::unique_ptr<TGeoCurve> BuildFlatGeo(float AngleTol, const IMatrix& TM) const;
    std::unique_ptr<TGeoCurve> BuildWarpedGeo(float JobTol, const TWarpPointFunc& aWarpFunc, const IMatrix& TM) const;
    std::unique_ptr<TGeoCurve> ReduceContourNodes(float MaxRelErr, bool DoFast) const;
    std::unique_ptr<TGeoCurve> ReduceJobNodes(float MaxErr) const;

    // --- Changes in place ------------------------------------------------------------------------
    void TransformPts(const TPosVector& pv);
    void Normalize();
    void UpdateNode(int32_t i, const TCurvePt& cp);
    void Split(float SplitVal, float Tol, TGeoCurve* TopCurve, TGeoCurve* BottomCurve, bool Horizontal,
               bool ConnectContours);

    // --- Queries -------------------------------------------------------------------------------
    TCurveHitTestResult HitTest(const TPointF& aPt, float Tol, float BorderRadius);
    bool NearestPt(const TPointF& aPt, float& TParam, float& MinDist2, float& Rx, float& Ry);
    TCurrentNode GetNodeAt(const TPointF& aPt, float Tol);
    int32_t GetTValContourIndex(float TVal) const;
    TCurrentNode GetCurrentNodeFromTval(float T) const;
    bool GetHCrossingRange(float x1, float x2, float yVal, float& MinX, float& MaxX);
    bool GetVCrossingRange(float y1, float y2, float xVal, float& Miny, float& Maxy);
    TBounds2D CalcTransformedJobBounds(const TPosVector& pv) const;
    std::unique_ptr<TQRSpline> JobToPure(const TQRSpline& aQR) const;
    std::unique_ptr<TQRSpline> PureToJob(const TQRSpline& aQR) const;

    // --- Output --------------------------------------------------------------------------------
    std::unique_ptr<TGPGraphicsPath> BuildPath(float MaxErr2, const IMatrix& TM) const;
    std::unique_ptr<TGPGraphicsPath> BuildClippedPath(float MaxErr2, const TBounds2D& ClipBounds, bool OnlySolid,
                                                      const IMatrix& TM) const;
    std::unique_ptr<TGPGraphicsPath> BuildSolidPath(float MaxErr2, bool& AllSolid, const IMatrix& TM) const;
    void DrawTo(TRenderCanvas* aCanvas, const TBounds2D& ClipBounds, const IMatrix& TM);

    // --- Carried properties ----------------------------------------------------------------------
    bool IsThinLine() const { return FIsThinLine; }
    void SetIsThinLine(bool v) { FIsThinLine = v; }
    bool Closed() const { return FClosed; }
    void SetClosed(bool v) { FClosed = v; }
    bool Filled() const { return FFilled; }
    void SetFilled(bool v) { FFilled = v; }
    int32_t ColorNo() const { return FColorNo; }
    void SetColorNo(int32_t v) { FColorNo = v; }
    const std::shared_ptr<ISharedObj>& FillData() const { return FFillData; }
    void SetFillData(std::shared_ptr<ISharedObj> v) { FFillData = std::move(v); }
    int32_t GroupNo() const { return FGroupNo; }
    void SetGroupNo(int32_t v) { FGroupNo = v; }
    int32_t TempFlag() const { return FTempFlag; }
    void SetTempFlag(int32_t v) { FTempFlag = v; }
    int32_t References() const { return FReferences; }
    void SetReferences(int32_t v) { FReferences = v; }

private:
    friend class TGeoContour;
    void AppendNode(const TPointF& aPt, uint8_t ct, uint16_t w);
    void CheckUpdate() const;
    void RebuildContours();
    void CalcBounds();
    void Commit(bool boundsNow = true);
    void Rebuild(bool boundsNow);
    // Copies the node records and rebuilds contours and bounds (copies that keep the structure).
    void TakeNodes(TCurvePtArray nodes);

    int32_t FReferences = 0;
    bool FFilled = true;
    bool FClosed = true;
    TPosVector FTM = IdentityPosVector;
    TPosVector FTMinv = IdentityPosVector;
    bool FValid = false;
    bool FBoundsValid = false;
    bool FJobBoundsValid = false;
    TBounds2D FRawBounds = InvalidBounds;
    TBounds2D FJobBounds = InvalidBounds;
    TBounds2D FRawBoundsCP = InvalidBounds;
    TBounds2D FJobBoundsCP = InvalidBounds;
    uint32_t FNodeCRC = 0;
    TCurvePtArray FNodes;
    TCurvePtArray FAppendList; // pending nodes; used only during an update
    std::vector<std::unique_ptr<TGeoContour>> FContourList;
    int32_t FFirstIndex = -1;
    int32_t FUpdateCount = 0;
    TPointF FLP;
    float FMinDist = 0;
    float FMinDist2 = 0;
    int32_t FColorNo = 0;
    std::shared_ptr<ISharedObj> FFillData;
    bool FIsThinLine = false;
    int32_t FGroupNo = 0;
    int32_t FTempFlag = 0;
};

// Asked per node by every contour walk: inline.
inline pCurvept TGeoContour::GetNode(int32_t i) const { return &FOwner->FNodes[size_t(i)]; }
inline bool TGeoContour::IsControl(int32_t i) const { return (FOwner->FNodes[size_t(i)].ct & ctControl) != 0; }
inline int32_t TGeoContour::GetPrevI(int32_t i) const
{
    if (i > FStartIndex)
        return i - 1;
    return FIsLooped ? FEndIndex : -1;
}
inline int32_t TGeoContour::GetNextI(int32_t i) const
{
    if (i < FEndIndex)
        return i + 1;
    return FIsLooped ? FStartIndex : -1;
}
