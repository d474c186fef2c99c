#pragma once
// The flat Bezier welder: shapes of lines and cubic segments are flattened into integer polygons
// whose vertices name, in Z, the flat point they come from; the clipper does the boolean work; the
// result polygons are rebuilt into segments, runs of vertices from one source curve refitted as
// one piece of that curve.
#include "foundation/geometry/Geometry2D.h"
#include "foundation/geometry/MatrixClass.h"
#include "platform/PathData.h"
#include "weld/clipper/Clipper2Layer.h"
#include <memory>
#include <vector>

// Operation codes of the shape document's boolean commands.
enum TWeldOp { woNone, woWeldAll, woIntersect, woPunchOut, woXOR, woSlice, woHolePunch };

class TFlatBezierShape;

// One line or cubic segment.
class TFlatBezierSeg {
public:
    static std::unique_ptr<TFlatBezierSeg> CreateLine(const TPointF& Pt1, const TPointF& Pt2);
    static std::unique_ptr<TFlatBezierSeg> CreateCurve(const TPointF& Pt1, const TPointF& Pt2, const TPointF& Pt3,
                                               const TPointF& Pt4);
    std::unique_ptr<TFlatBezierSeg> Clone() const;

    TPointF Eval(float T) const;
    TPointF FirstDerivative(float T) const;
    TPointF SecondDerivative(float T) const;
    // The parameter in Lo..Hi of the point nearest to P (Newton steps until the squared distance D
    // is at most S); D stays 2147483648 for a line.
    float ClosestT(const TPointF& P, float Lo, float Hi, float S, float& D) const;

    TFlatBezierShape* Parent = nullptr;
    const void* SrcRef = nullptr;
    int32_t SrcID = 0;
    TPointF Pta, Ptb, Ptc, Ptd;
    bool IsLine = false;
    bool IsFirst = false; // begins a new contour
    uint32_t Col = 0;
};
using TFlatBezierSegList = std::vector<std::unique_ptr<TFlatBezierSeg>>;

// A shape of the welder: its contours one after the other in one segment list.
class TFlatBezierShape {
public:
    TFlatBezierShape() = default;
    TFlatBezierShape(const TFlatBezierShape&) = delete;
    TFlatBezierShape& operator=(const TFlatBezierShape&) = delete;

    const TFlatBezierSegList& Segs() const { return FSegs; }
    // Control-polygon bounds, cached.
    TBounds2D GetBounds();
    void Clear();
    // nullptr in, nullptr out.
    static std::unique_ptr<TFlatBezierShape> Clone(const TFlatBezierShape* s);
    // Appends the segments (moved out of the list with ATakeOwnership, else copies).
    void AppendContour(TFlatBezierSegList& ASegList, bool ATakeOwnership);
    void Transform(const IMatrix& TM);
    static std::unique_ptr<TFlatBezierShape> CreateFromPathData(const TPathData* pd, const void* ASrcRef);

    const void* SrcRef = nullptr;
    bool IsOpen = false;
    bool FillWinding = false; // false: even-odd; true: non-zero
    uint32_t Color = 0;
    bool IsClip = false;

private:
    TFlatBezierSegList FSegs;
    TBounds2D FBounds = EmptyBounds2D;
    bool FBoundsValid = false;
};
using TFlatBezierShapeList = std::vector<std::unique_ptr<TFlatBezierShape>>;

// One point of the flattening.
struct TFlatPt {
    TPointF Pt;            // exact point on the segment (mm)
    float T = 0;           // its parameter on the segment
    TFlatBezierSeg* Seg = nullptr; // the source segment
    int64_t Z = 0;         // index in the welder's flat sequence
};
using TFlatContour = std::vector<std::unique_ptr<TFlatPt>>;

// The flattened form of one shape with its self-weld caches.
class TFlatShape {
public:
    explicit TFlatShape(TFlatBezierShape* ASrcBz);

    int Count() const { return int(FList.size()); }
    const std::vector<std::unique_ptr<TFlatContour>>& List() const { return FList; }
    std::vector<std::unique_ptr<TFlatContour>>& List() { return FList; }
    TFlatContour* GetContours(int index) const;
    void Clear() { FList.clear(); }
    TFillRule FillRule() const { return FillWinding ? frNonZero : frEvenOdd; }
    TBounds2D GetBounds() const;
    // One integer path per contour of two or more points.
    TPaths64 BuildPaths(float AScale) const;
    int CalcTreeMaxLevelDepth() const;
    TPaths64 ExtractTreePaths(bool AllowSolid, bool AllowHoles) const;
    TPaths64 ExtractHolePathsForLevel(int ALevel) const;

    TFlatBezierShape* SrcShape;
    bool IsOpen = false;
    bool FillWinding = false;
    uint32_t Color = 0;
    bool IsClip = false;
    TPaths64 CachedPaths;
    std::unique_ptr<TPolyTree64> CachedPathTree;
    int32_t ColIndex = 0;

private:
    std::vector<std::unique_ptr<TFlatContour>> FList;
};
using TFlatShapeList = std::vector<TFlatShape*>;

// One piece of a cut contour.
struct TSliceSeg {
    TPath64 Path;
    TPoint64 StartPt, EndPt;
    // Direction of the last edge: 0 = +x, 1 = +y, 2 = -x, 3 = -y.
    int32_t Dir = 0;
    explicit TSliceSeg(TPath64 path);
};

// One area of a slice result: the outer loop and the holes inside it.
struct TAreaPath {
    TPath64 Path;
    TPaths64 ChildPaths;
    double Area = 0;
    int32_t TopFlags = 0; // bit 0: reaches above the cut line; bit 1: below it
};

class TFlatWelder {
public:
    TFlatWelder();
    ~TFlatWelder();
    TFlatWelder(const TFlatWelder&) = delete;
    TFlatWelder& operator=(const TFlatWelder&) = delete;

    float FlatTolerance() const { return FFlatTol; }
    void SetFlatTolerance(float v) { FFlatTol = v; }
    float BigScale() const { return FBigScale; }
    void SetBigScale(float v) { FBigScale = v; }
    bool FallBackToLines() const { return FFallbackToLines; }
    void SetFallBackToLines(bool v) { FFallbackToLines = v; }
    bool CheckFitValues() const { return FCheckFitValues; }
    void SetCheckFitValues(bool v) { FCheckFitValues = v; }
    const TFlatBezierShapeList& BzShapes() const { return FBzShapes; }
    const std::vector<std::unique_ptr<TFlatShape>>& FlatShapes() const { return FFlatshapes; }
    const std::vector<TFlatPt*>& FlatSequece() const { return FFlatSequence; }
    TClipper64& Clipper() { return FClipper; }

    // Flattens the shape; the welder keeps it (and frees it at its end when it owns it).
    TFlatShape* AddBzShape(std::unique_ptr<TFlatBezierShape> aBzShape);
    TFlatShape* AddBzShape(TFlatBezierShape* aBzShape, bool AssumeOwnership);
    void SelfWeldShape(TFlatShape* fs, bool AsTree);
    void SelfWeldShapes(const TFlatShapeList* list, bool AsTree);

    // The boolean operations; nullptr list = all flat shapes. Results belong to the caller.
    std::unique_ptr<TFlatBezierShapeList> WeldAll(const TFlatShapeList* list = nullptr);
    std::unique_ptr<TFlatBezierShapeList> DoSelfWeld(const TFlatShapeList* list = nullptr);
    std::unique_ptr<TFlatBezierShapeList> ClipEach(TWeldOp WeldOp, const TFlatShapeList* list = nullptr);
    std::unique_ptr<TFlatBezierShapeList> ClipHolesEach(const TFlatShapeList* list = nullptr);
    std::unique_ptr<TFlatBezierShapeList> ColorLayerWeld(uint32_t ABaseCol, const TFlatShapeList* list = nullptr);

    // Cuts the shape along the segment aPt1-aPt2 into separate shapes (nullptr for a cut shorter
    // than 1 mm). The welder keeps a clone of the shape.
    std::unique_ptr<TFlatBezierShapeList> SliceBzShape(const TFlatBezierShape* InBzShape, const TPointF& aPt1, const TPointF& aPt2);
    // Whether the cut can touch bounds B at all (margin 0.2 mm).
    static bool SliceIntersectionTest(const TPointF& APt1, const TPointF& APt2, const TBounds2D& B);
    // The steps of a slice along y between x0 and x1 (millimetres).
    std::unique_ptr<TFlatBezierShapeList> SliceFlatShape(float x0, float x1, float y, TFlatShape* shape);
    TPaths64 CutAtLine(float x0, float x1, float y, const TFlatShape* shape) const;
    static TPaths64 AddCutChords(const TPaths64& pieces);
    static TPaths64 JoinSlicePieces(const TPaths64& pieces);
    static std::vector<TAreaPath> GroupSliceAreas(int64_t yL, const TPaths64& loops);

    // Rebuilds segments from result paths.
    std::unique_ptr<TFlatBezierShape> UnFlattenPaths(const TPaths64& APaths, bool AClosed, const TFlatBezierShape* ASrcBzShape);
    std::unique_ptr<TFlatBezierSegList> UnFlattenPath(const TPath64& APath, bool AClosed);

private:
    TFlatShapeList ShapesOf(const TFlatShapeList* list) const;
    // The flat point a Z names, nullptr for none.
    const TFlatPt* FlatOf(int64_t z) const;
    bool FitRun(const TPath64& p, const std::vector<TPointF>& pts, int A, int R, int L, int E, TFlatBezierSegList& out);

    float FFlatTol = 0.1f;
    float FBigScale = 1000;
    bool FFallbackToLines = true;
    bool FCheckFitValues = true;
    TFlatBezierShapeList FBzShapes;
    std::vector<TFlatPt*> FFlatSequence;
    std::vector<std::unique_ptr<TFlatShape>> FFlatshapes;
    TClipper64 FClipper;
};

std::unique_ptr<TFlatBezierShape> PathDataToBzShape(const TPathData* pd, const void* ASrcRef);
std::unique_ptr<TPathData> BzSegsToPathData(const TFlatBezierSegList& list, bool AClose);
