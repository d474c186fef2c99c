#pragma once
// Polyline contours in job millimetres: the form of cut geometry that flattening, cutting order,
// blade compensation and the command encoder pass between them.
#include "foundation/base/FloatMath.h"
#include "foundation/geometry/Geometry2D.h"
#include "foundation/geometry/MatrixClass.h"
#include "platform/PathData.h"
#include <QByteArray>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class TSimplePt {
public:
    float x = 0;
    float y = 0;
    int32_t Flag = 0; // bit 0: split point

    TSimplePt() = default;
    TSimplePt(float rx, float ry) : x(rx), y(ry) {}
    static TSimplePt create_from(float rx, float ry) { return TSimplePt(rx, ry); }
    static TSimplePt create_pt(const TPointF& aPt) { return TSimplePt(aPt.X, aPt.Y); }
    TPointF Pt() const { return TPointF(x, y); }
};

// One stretch of a contour between split points.
class TSimpleSpan {
public:
    int32_t i1 = 0;
    int32_t i2 = 0;
    const TSimplePt* sp1 = nullptr; // not owned; valid until the contour's points change
    const TSimplePt* sp2 = nullptr;
    int32_t Zone = -1;
    TBounds2D Bounds = InvalidBounds;
    bool IsSmall = false;
};

// AngleBetweenXY(x1, y1, x2, y2) from atan2(y1, x1) and atan2(y2, x2) in double, with the same
// rounding: for callers that measure each direction once and turn between it and several others.
inline float TurnBetweenDirections(double from, double to)
{
    constexpr double kPi = 3.141592653589793238462643383279502884;
    double r = to - from;
    if (r > kPi)
        r -= 2 * kPi;
    else if (r < -kPi)
        r += 2 * kPi;
    return float(r);
}

// atan2(ey, ex) in double. An axis-parallel edge's direction is one of the values a conforming
// atan2 gives exactly (+-0, +-pi/2, +-pi, whatever the length) and is taken without calling it;
// every other direction calls atan2 and counts in TSimpleContour::DirectionsMeasured.
double EdgeDirection(float ex, float ey);

class TSimpleContour;
using TSimpleContourVec = std::vector<std::unique_ptr<TSimpleContour>>;
using TSimpleSpanVec = std::vector<std::unique_ptr<TSimpleSpan>>;

class TSimpleContour {
public:
    TSimpleContour() = default;
    static std::unique_ptr<TSimpleContour> create() { return std::make_unique<TSimpleContour>(); }

    std::vector<TSimplePt>& List() { return FList; }
    const std::vector<TSimplePt>& List() const { return FList; }
    int32_t Count() const { return int32_t(FList.size()); }

    int32_t BlockNo() const { return FBlockNo; }
    void SetBlockNo(int32_t v) { FBlockNo = v; }
    int32_t Flag() const { return FFlag; }
    void SetFlag(int32_t v) { FFlag = v; }
    int32_t ToolNo() const { return FToolNo; }
    void SetToolNo(int32_t v) { FToolNo = v; }
    const std::vector<float>& DashArray() const { return FDashArray; }
    void SetDashArray(const std::vector<float>& v) { FDashArray = v; }

    void Clear();
    void InvalidateBounds() { FValidBounds = false; }

    // Appends unless the point equals the last one exactly.
    void AddPt(float x, float y);
    void AddPt(const TPointF& p) { AddPt(p.X, p.Y); }
    TSimplePt* GetPts(int32_t index);
    const TSimplePt* GetPts(int32_t index) const;
    TPointF PtAt(int32_t index) const { return FList[size_t(index)].Pt(); }
    TPointF FirstPt() const { return FList.front().Pt(); }
    TPointF LastPt() const { return FList.back().Pt(); }

    std::unique_ptr<TSimpleContour> Clone() const;
    bool IsClosed() const;
    TBounds2D Bounds();
    void ReverseDirection();
    void CycleStartPt(int32_t index);
    int32_t GetBestHorizontalStartIndex(bool isXHorizontal) const;
    // Edge directions (atan2) measured on this thread so far by the start choice above and by the
    // blade compensation.
    static uint64_t& DirectionsMeasured();
    // Bounds worked out from the points (not the kept ones) on this thread so far.
    static uint64_t& BoundsMeasured();
    void AutoCycelToBestHorizontalStartPos(bool isXHorizontal);
    void RemoveDuplicatePts(float minDistMM2);
    void RemoveFirstColinearStartPt();
    bool CanAppend(const TSimpleContour* sc2, float Tol) const;
    void AppendContour(TSimpleContour* sc2, bool AsClone);

    void Offset(float Dx, float Dy);
    void Transform(const IMatrix& TM);
    void SetFlags(int32_t value);
    int32_t GetTopIndex() const;
    void SetTopmostStartPtIfClosed();
    void SetStartAtSplitPtIfClosed();
    float GetPtAngle(int32_t index) const;
    TPointF EntryVec() const;
    float FeedLen();
    std::vector<TPointF> BuildPoint2DList() const;
    void AddPoint2DPoints(const std::vector<TPointF>& TL);

    // Older compensation: arcs of AlphaSteps degrees at turns of 30 degrees and more.
    std::unique_ptr<TSimpleContour> AddBladeComp(const TPointF& ExitVector, float BladeOffset, float AlphaSteps) const;
    std::unique_ptr<TSimpleContour> AddOverCut(float OverCutValue) const;

    // Splitting into bands of y; split points carry bit 0 of their Flag.
    void InsertSplitPts(float Yval, float Tol);
    int32_t NextSplitPtFrom(int32_t index) const;
    float MeasureSplitHeight(int32_t index1, int32_t index2) const;
    TBounds2D MeasureSplitBounds(int32_t index1, int32_t index2) const;
    // Spans between split points; nullopt when there is nothing to split.
    std::optional<TSimpleSpanVec> BuildSplitSpanList();
    TSimpleContourVec BuildSplitContourList();
    void UnmarkSplitVertexes();
    void UnmarkShallowSplits3(float minDist, float blocksize);
    void JiggleSplitPositions(float maxDist);
    int32_t BestJigglePosition(int32_t index, float maxDist) const;


private:
    std::vector<TSimplePt> FList;
    int32_t FBlockNo = 0;
    bool FValidBounds = false;
    TBounds2D FCachedBounds = InvalidBounds;
    float FCachedFeedLen = 0;
    int32_t FFlag = 0;
    int32_t FToolNo = 0;
    std::vector<float> FDashArray;
};

class TSimpleContourList {
public:
    TSimpleContourList() = default;

    TSimpleContourVec& _List() { return FList; }
    const TSimpleContourVec& _List() const { return FList; }
    int32_t ContourCount() const { return int32_t(FList.size()); }
    int32_t MaxTool() const;

    void Clear();
    void AddContour(std::unique_ptr<TSimpleContour> c);
    void AddContours(TSimpleContourVec&& TL);
    // Removes the contour from the list and hands it to the caller; nullptr for a bad index.
    std::unique_ptr<TSimpleContour> DeleteContour(int32_t index);
    TSimpleContour* GetContour(int32_t index) const;
    std::unique_ptr<TSimpleContourList> Clone() const;
    void SetFlags(int32_t avalue);
    void InvalidateBounds();
    TBounds2D Bounds();
    void OffsetPltData(float Dx, float Dy);
    void Transform(const IMatrix& TM);

    // Reads cutter command text ("U" moves, "D" cuts); true when any contour was read.
    bool LoadFromPltFile(const QStringList& SL);
    bool LoadFromPltFileNew(const QByteArray& src, int32_t PlotterUnits);

private:
    TSimpleContourVec FList;
    TBounds2D FBounds = InvalidBounds;
    bool FValidBounds = false;
};
