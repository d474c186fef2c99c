#pragma once
// SVG path data ("d" attributes): parsed into sub-paths of segments in absolute user units
// (doubles), then written into path data with moves, lines, cubics and closes only: quadratics
// are raised to cubics, smooth pieces get reflected control points and arcs become cubics of at
// most 45 degrees. Malformed text is read up to the first byte that does not fit.
#include "platform/PathData.h"
#include "text/SvgCore.h"
#include <memory>
#include <vector>

enum class TSvgPathSegType : uint8_t {
    stUnknown,
    stMove,
    stLine,
    stHorz,
    stVert,
    stArc,
    stQBezier,
    stCBezier,
    stQSpline,
    stCSpline,
    stClose
};

class TSvgPath;
class TSvgSubPath;

struct TArcInfo {
    TRectWH rec; // the unrotated ellipse's bounding rectangle
    TPointD startPos;
    TPointD endPos;
    double rectAngle = 0; // rotation in radians
    bool sweepClockW = false;
};

class TSvgPathSeg {
public:
    TSvgPathSeg(TSvgSubPath* parent, int idx, const TPointD& firstPt, TSvgPathSegType t, int extend)
        : fParent(parent), fIdx(idx), fFirstPt(firstPt), fSegType(t), fExtend(extend)
    {
    }
    virtual ~TSvgPathSeg() = default;

    TSvgSubPath* Parent() const { return fParent; }
    const TPathD& CtrlPts() const { return fCtrlPts; }
    TPathD& CtrlPts() { return fCtrlPts; }
    const TPointD& FirstPt() const { return fFirstPt; }
    int Index() const { return fIdx; }
    TSvgPathSegType SegType() const { return fSegType; }
    bool IsCurved() const;
    // The last control point before the final end point (curved kinds).
    virtual TPointD GetLastCtrlPt() const;
    // Nothing for null path data.
    virtual void WriteToPathData(TPathData* pd) const;

    TArcInfo fArcInfo; // arcs only

protected:
    // The previous segment's last control point when it is of the matching family, else FirstPt.
    TPointD GetPrevCtrlPt() const;
    // Control point of every end point of a smooth quadratic segment.
    TPathD SmoothQuadCtrls() const;

    TSvgSubPath* fParent;
    int fIdx;
    TPointD fFirstPt;
    TSvgPathSegType fSegType;
    TPathD fCtrlPts;
    int fExtend; // points per parameter set
    // A smooth quadratic's last control point depends on every segment of its chain; it is kept once
    // known so that long chains need neither deep recursion nor quadratic time.
    mutable TPointD fLastCtrl;
    mutable bool fLastCtrlKnown = false;
};

class TSvgSubPath {
public:
    explicit TSvgSubPath(TSvgPath* parent) : fParent(parent) {}
    int Count() const { return int(fSegs.size()); }
    TSvgPath* Parent() const { return fParent; }
    // Raises on a bad index.
    TSvgPathSeg* GetSeg(int index) const;
    // (0, 0) without segments.
    TPointD GetFirstPt() const;
    TSvgPathSeg* AddSeg(TSvgPathSegType t, const TPointD& startPt, const TPathD& pts);
    TSvgPathSeg* AddASeg(const TPointD& startPt, const TPointD& endPt, const TRectWH& rec, double angle,
                         bool sweepClockW);
    TSvgPathSeg* AddZSeg(const TPointD& startPt, const TPointD& firstPt);
    void WriteToPathData(TPathData* pd) const;

    bool isClosed = false;

private:
    TSvgPath* fParent;
    std::vector<std::unique_ptr<TSvgPathSeg>> fSegs;
};

class TSvgPath {
public:
    // Clears, then reads as much of the text as fits the grammar.
    void Parse(const QByteArray& text);
    void Clear() { fSubPaths.clear(); }
    int Count() const { return int(fSubPaths.size()); }
    // Raises on a bad index.
    TSvgSubPath* GetPath(int index) const;
    std::unique_ptr<TPathData> BuildPathData() const;
    void WriteToPathData(TPathData* pd) const;

private:
    TSvgSubPath* AddPath();
    std::vector<std::unique_ptr<TSvgSubPath>> fSubPaths;
};

// --- Writing point lists -----------------------------------------------------------------------
TPointF PointDToF(const TPointD& p);
// The last point of pd ((0, 0) when empty) within 0.001 of p on both axes; false for null.
bool IsSamePathPoint(const TPathData* pd, const TPointD& p);
void AddCBezierPts(TPathData* pd, const TPathD& pts);
void AddQBezierPts(TPathData* pd, const TPathD& pts);
void AddCSplinePts(TPathData* pd, const TPathD& pts);
// Cubic points of the arc a1..a2 (radians, towards +y) on the ellipse inscribed in rect.
TPathD ArcToCubicPts(const TRectWH& rect, double a1, double a2);
TPointD LerpPointD(const TPointD& a, const TPointD& b, double t);
// The unrotated bounding rectangle of the arc's ellipse (SVG 1.1 F.6.5/F.6.6); empty when a
// radius is 0 or the end points coincide.
TRectWH GetSvgArcRect(const TPointD& p1, const TPointD& p2, double rx, double ry, double angleRad, bool largeArc,
                      bool sweep);
