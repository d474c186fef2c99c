#pragma once
// The editable Bezier curve of path shapes: stored points with flag words in pure coordinates
// under a job frame, contours derived from the flags, the stored record, traversal, bounds, hit
// testing and node editing helpers.
#include "curves/BezierSegClass.h"
#include "curves/FoundationDeps.h"
#include "foundation/geometry/GLTypes.h"
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

class TStream;
class TBezierCurve;
class TBezierContour;

// Flag bits of a stored point.
enum : int32_t {
    bzNodeTypeMask = 7,   // 0 none, 1 on-curve, 2 first control point, 3 second control point
    bzFirstPt = 0x10,     // first point of a contour
    bzLastPt = 0x20,      // last point of a contour
    bzClosed = 0x80,      // the contour ending here is closed
    bzSelected = 0x100,   // selected in the node editor
    bzSmooth = 0x200,     // tangent continuous node
    bzSymmetric = 0x400,  // tangent continuous with equal handle lengths
    bzLoopHandle = 0x800, // control point of the piece closing a looped contour
};

class TBezierCurvePoint : public TULData {
public:
    TBezierCurvePoint() = default;
    TBezierCurvePoint(const TPointF& pt, int32_t flag) : PurePt(pt), Flag(flag) {}

    std::unique_ptr<TBezierCurvePoint> Clone() const { return std::make_unique<TBezierCurvePoint>(PurePt, Flag); }
    std::unique_ptr<TULData> CloneData() const override { return Clone(); }
    // Flag difference first, then the signs of the X and Y differences.
    int32_t Compare(const TBezierCurvePoint& P) const;
    int32_t CompareData(const TULData& Data) const override;
    bool IsNodeBzCpt() const { return NodeType() == 2 || NodeType() == 3; }
    int32_t NodeType() const { return Flag & bzNodeTypeMask; }
    void SetNodeType(int32_t v) { Flag = (Flag & ~bzNodeTypeMask) | (v & bzNodeTypeMask); }

    TPointF PurePt;
    int32_t Flag = 0;
};

// The points held in place, one block per curve.
using TBezierCurvePointList = std::vector<TBezierCurvePoint>;

using TBezierAddCubicSegProc =
    std::function<void(const TPointF& c0, const TPointF& c1, const TPointF& c2, const TPointF& c3)>;
using TBezierAddLineSegProc = std::function<void(const TPointF& Pt1, const TPointF& Pt2)>;
using TBezierStartContourProc = std::function<void()>;
using TBezierCloseContourProc = std::function<void()>;

class TBezierContour {
public:
    TBezierContour(TBezierCurve* aOwner, int32_t aStart, int32_t aEnd);
    virtual ~TBezierContour() = default;

    TBezierCurve* Owner() const { return FOwner; }
    int32_t StartIndex() const { return FStartIndex; }
    int32_t EndIndex() const { return FEndIndex; }
    bool IsClosed() const;
    void SetIsClosed(bool value);
    bool IsLoop() const;

    const TBezierCurvePoint* GetPurePt(int32_t index) const;
    bool GetJobPt(int32_t index, TPointF& JPt, int32_t& Flags) const;

    virtual void AutoCalcNodeTangentFlags();
    virtual bool IteratePts(bool UseJobSpace, const TBezierAddCubicSegProc& OnAddBzrSeg,
                            const TBezierAddLineSegProc& OnAddLineSeg, const TBezierStartContourProc& OnStartCurr,
                            const TBezierCloseContourProc& OnCloseCurr, bool AutoClose);
    // The same walk with each point mapped once (map(const TBezierCurvePoint&) gives a TPointF) and
    // callables instead of std::function: cubic(c0, c1, c2, c3), line(p1, p2), start() before each
    // figure, close() after a closing point (or the last one with AutoClose). False when the contour
    // has no segment.
    template <class Map, class Cubic, class Line, class Start, class Close>
    bool ForEachSegment(const Map& map, Cubic&& cubic, Line&& line, Start&& start, Close&& close, bool AutoClose);
    // -1 far away, 0 not hit, 1 inside (solid curves), 2 on the outline within 5 Tol.
    virtual int32_t HitTest(const TPointF& PurePt, float Tol);

    TBounds2D PureBounds();
    TBounds2D JobBounds();
    void InvalidateBounds(bool pure, bool job);

    void Rewind() { FIPos = FStartIndex; }
    bool NextPt(const TBezierCurvePoint*& P);
    bool NextLoopPt(int32_t index, const TBezierCurvePoint*& P) const;
    bool PrevLoopPt(int32_t index, const TBezierCurvePoint*& P) const;
    int32_t NextLoopIndex(int32_t index) const;
    int32_t PrevLoopIndex(int32_t index) const;
    void AutoClose();

private:
    TBounds2D CalcBounds(bool job, bool& ok);

    bool FJobBoundsValid = false;
    bool FPureBoundsValid = false;
    TBounds2D FPureBounds = InvalidBounds;
    TBounds2D FJobBounds = InvalidBounds;
    int32_t FStartIndex;
    int32_t FEndIndex;
    TBezierCurve* FOwner;
    int32_t FIPos;
};

struct TBezierCurveFree {
    void operator()(TBezierCurve* c) const;
};
// Holds one count of a curve and gives it back (Free) when it goes.
using TBezierCurvePtr = std::unique_ptr<TBezierCurve, TBezierCurveFree>;

class TBezierCurve {
public:
    TBezierCurve();
    TBezierCurve(const TBezierCurve&) = delete;
    TBezierCurve& operator=(const TBezierCurve&) = delete;

    // Null-safe reference counting: a new curve has count 0 and dies on its first Free.
    static TBezierCurve* Borrow(TBezierCurve* c);
    static void Free(TBezierCurve* c);
    int32_t RefCount() const { return FRefCount; }

    void BeginUpdate();
    void EndUpdate();
    void AddPurePt(const TPointF& Pt, int32_t Flag);
    void AddJobPt(const TPointF& Pt, int32_t Flag);
    void MoveTo(const TPointF& Pt, bool JobSpace = false);
    void Lineto(const TPointF& Pt, bool JobSpace = false);
    void Lineto(const TPointF& Pt1, const TPointF& Pt2, bool JobSpace = false);
    void CloseCurrent(bool AutoClose);
    void ClearAll();
    // Room for Count points in all, so that adding up to that many does not grow the list again.
    void ReservePts(int32_t Count) { OwnPoints().reserve(size_t(std::max(Count, 0))); }

    const TPosVector& JTM() const { return FJTM; }
    void SetJTM(const TPosVector& Value);
    // The inverse of the frame, worked out when asked (the identity until SetJTM).
    TPosVector InvJTM() const { return FJTMSet ? PosVecInverse(FJTM) : IdentityPosVector; }
    // A point to change: the curve first takes its own copy of points it shares.
    TBezierCurvePoint* GetPurePt(int32_t index);
    const TBezierCurvePoint* GetPurePt(int32_t index) const;
    bool GetJobPt(int32_t index, TPointF& JPt, int32_t& Flags) const;
    TBezierContour* GetContour(int32_t index) const;
    int32_t PtCount() const { return FPoints ? int32_t(FPoints->size()) : 0; }
    int32_t ContourCount() const { return int32_t(FContours.size()); }
    const TBezierCurvePointList& Points() const { return FPoints ? *FPoints : NoPoints(); }
    // True when this curve and Other read the same block of points (a copy not yet changed).
    bool SharesPointsWith(const TBezierCurve& Other) const { return FPoints && FPoints == Other.FPoints; }
    void InvalidateBounds();
    bool IsValid() const;
    bool IsClosed() const;
    bool IsForceClose() const { return FIsForceClose; }
    void SetIsForceClose(bool v) { FIsForceClose = v; }
    bool IsSolid() const { return FIsSolid; }
    void SetIsSolid(bool v) { FIsSolid = v; }
    bool IsWindingFill() const { return FIsWinding; }
    void SetIsWindingFill(bool v) { FIsWinding = v; }
    uint32_t Color() const { return FColor; }
    void SetColor(uint32_t v) { FColor = v; }
    int32_t FirstIndex() const { return FFirstIndex; }

    // The stored record: N, frame, force-close and solid marks, then N points (30 + 12 N bytes).
    void SaveToStream(TStream* MS) const;
    bool LoadFromStream(TStream* MS);
    // A new curve loaded from the stream; null when loading fails.
    static TBezierCurvePtr LoadBezierFromStream(TStream* MS);

    bool IteratePts(bool UseJobSpace, const TBezierAddCubicSegProc& OnAddBzrSeg, const TBezierAddLineSegProc& OnAddLineSeg,
                    const TBezierStartContourProc& OnStartCurr, const TBezierCloseContourProc& OnCloseCurr);
    TBounds2D PureBounds();
    TBounds2D JobBounds();
    int32_t PureHitTest(const TPointF& PurePt, float Tol);
    int32_t JobHitTest(const TPointF& JobPt, float JobTol);
    void TransformPurePts(const IMatrix& TM);
    void Normalize();
    TBezierCurvePointList ClonePts() const;
    virtual TBezierCurvePtr Clone() const;
    void CloneTo(TBezierCurve* Dst) const;
    bool EqualTo(const TBezierCurve* Bz2, bool IncludeJobSpace) const;

protected:
    virtual ~TBezierCurve();
    virtual std::unique_ptr<TBezierContour> CreateContour(int32_t aStart, int32_t aEnd);
    void CopyInto(TBezierCurve& dst) const;
    TPointF ToPure(const TPointF& Pt, bool JobSpace) const;
    bool CoincidesWithLast(const TPointF& p) const;
    void ForgetOpenContour() { FFirstIndex = -1; }

private:
    friend class TBezierContour;
    friend struct TBezierCurveFree;
    void RebuildContours();
    void AddContour(int32_t a, int32_t b);
    // The points to change: a block shared with copies is copied first.
    TBezierCurvePointList& OwnPoints();
    static const TBezierCurvePointList& NoPoints();

    int32_t FRefCount = 0;
    // Shared with the curve's copies until one of them changes its points (copy on write).
    std::shared_ptr<TBezierCurvePointList> FPoints;
    std::vector<std::unique_ptr<TBezierContour>> FContours;
    TPosVector FJTM = IdentityPosVector;
    bool FIsForceClose = false;
    bool FIsSolid = false;
    bool FJTMSet = false; // the frame came through SetJTM
    int32_t FUpdateCount = 0;
    bool FJobBoundsValid = false;
    bool FPureBoundsValid = false;
    TBounds2D FPureBounds = InvalidBounds;
    TBounds2D FJobBounds = InvalidBounds;
    int32_t FFirstIndex = -1;
    bool FIsWinding = false;
    uint32_t FColor = 0;
};

class TBezierNodeCurve : public TBezierCurve {
public:
    void BezierTo(const TPointF& Pt1, const TPointF& Pt2, const TPointF& Pt3, bool JobSpace = false);
    void BezierTo(const TPointF& Pt0, const TPointF& Pt1, const TPointF& Pt2, const TPointF& Pt3,
                  bool JobSpace = false);
    void AppendBezierCurve(TBezierCurve* aSrc);
    void AppendBezierContour(TBezierContour* aSrcContour);
    TBezierCurvePtr Clone() const override;

    static std::unique_ptr<TBezierNodeCurve, TBezierCurveFree> New()
    {
        return std::unique_ptr<TBezierNodeCurve, TBezierCurveFree>(new TBezierNodeCurve());
    }

protected:
    ~TBezierNodeCurve() override = default;

private:
    void AppendCallbacks(TBezierAddCubicSegProc& bz, TBezierAddLineSegProc& ln, TBezierStartContourProc& st,
                         TBezierCloseContourProc& cl);
};

template <class Map, class Cubic, class Line, class Start, class Close>
bool TBezierContour::ForEachSegment(const Map& map, Cubic&& cubic, Line&& line, Start&& start, Close&& close,
                                    bool AutoClose)
{
    if (!FOwner || FStartIndex >= FEndIndex)
        return false;
    const TBezierCurvePointList& pts = FOwner->Points();
    int32_t at = FStartIndex;
    auto next = [&](const TBezierCurvePoint*& P) {
        P = nullptr;
        if (at < FStartIndex || at > FEndIndex)
            return false;
        P = at >= 0 && at < int32_t(pts.size()) ? &pts[size_t(at)] : nullptr;
        ++at;
        return P != nullptr;
    };
    const TBezierCurvePoint* p = nullptr;
    if (!next(p)) {
        FIPos = at;
        return true;
    }
    const TBezierCurvePoint* cur = p;
    TPointF curPt = map(*cur);
    start();
    while (next(p)) {
        if (p->Flag & bzFirstPt) {
            cur = p;
            curPt = map(*cur);
            start();
            continue;
        }
        if (p->NodeType() == 2) {
            const TBezierCurvePoint *c = nullptr, *e = nullptr;
            if (!next(c) || !next(e))
                break;
            const TPointF endPt = map(*e);
            cubic(curPt, map(*p), map(*c), endPt);
            cur = e;
            curPt = endPt;
        } else {
            const TPointF pt = map(*p);
            line(curPt, pt);
            cur = p;
            curPt = pt;
        }
        const int32_t F = cur->Flag;
        const bool isLast = at > FEndIndex;
        if ((F & bzClosed) || (AutoClose && ((F & bzLastPt) || isLast)))
            close();
    }
    FIPos = at;
    return true;
}

// A new curve (count 0) owned through the holder.
inline TBezierCurvePtr NewBezierCurve() { return TBezierCurvePtr(new TBezierCurve()); }

using TBezierNodeCurvePtr = std::unique_ptr<TBezierNodeCurve, TBezierCurveFree>;

// A new node curve from segment records (pure coordinates) under the frame JTM; flat segments
// become lines, a gap before a curved segment starts a new contour. Null for a null list.
TBezierNodeCurvePtr BezierSegsToCurve(const TBezierSegList* Segs, const TPosVector& JTM);
