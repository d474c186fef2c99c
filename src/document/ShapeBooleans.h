#pragma once
// The one road for the boolean operations on shapes. Each entry names the engine its operation
// uses: the flat Bezier welder over Clipper (weld, colour weld, the clips, the knife's slice; by
// the document editor, ShapeDocEditorWeld.cpp), the geometry welder (the self weld) and the
// contour manager (the cutting contour's self weld, union and offset). Their tolerances are here,
// once. Which shapes take part, where the results go and what they keep is the caller's.
// Job millimetres.
#include "curves/BezierCurve.h"
#include "foundation/base/ReleaseObjClass.h"
#include "foundation/geometry/Geometry2D.h"
#include <cstdint>
#include <memory>
#include <vector>

class TBezierShape;
class TCompoundGeo;
class TGeoCurve;
class TShape;
class TShapeDocEditor;

class TShapeBooleans {
public:
    // A shape whose bounds come this close to a clip's takes part in it.
    static constexpr float ClipOverlapTolMM = 0.5f;
    // Self weld: point tolerance of a shape's outline, of its quadratic approximation, and of the
    // welded outline's path.
    static constexpr float SelfWeldPointTol = 1e-4f;
    static constexpr float SelfWeldQuadTol = 0.5f;
    static constexpr float SelfWeldPathTol = 0.25f;

    // --- Flat welder ---------------------------------------------------------------------------------
    // The union of flat shapes: black results of no one source (the caller colours them); nil or
    // empty when nothing welds.
    static TRefPtr<TRefList> Weld(const TReleaseList* Flat);
    // One shape per colour, the upper colours cutting the lower; with BaseCol (not 0) the shape of
    // that colour becomes the union of all.
    static TRefPtr<TRefList> ColorWeld(const TReleaseList* Flat, uint32_t BaseCol);
    // The cutter's welded outline: the first solid curve of the union of its pieces; nil when none.
    static TBezierCurvePtr ClipOutline(TShape* Cutter);
    // Each flat shape clipped by Clip with Op (a TWeldOp value); results (or the untouched shape)
    // go to Dst. True when any shape gave something.
    static bool Clip(TBezierCurve* Clip, uint8_t Op, const TReleaseList* Flat, TReleaseList* Dst);
    // The hittable (selected, or all) shapes of List touching Clip, clipped in place by Op; the
    // clip curve is released.
    static void ClipList(TShapeDocEditor& Ed, TRefList* List, TBezierCurvePtr& Clip, uint8_t Op, bool AllSelected);
    // The shape cut along the line P1-P2: its pieces (or the shape itself when the line misses it)
    // go to Dest. False when the shape cannot be cut.
    static bool Slice(const TPointF& P1, const TPointF& P2, TShape* Shape, TReleaseList* Dest);

    // --- Geometry welder ---------------------------------------------------------------------------
    // The solid outlines of Leaves welded each by the simple (or the alternate) rule, then united:
    // one black shape; nil when nothing welds. Leaves without a solid outline go to Unused, in order.
    static TRefPtr<TBezierShape> SelfWeld(const std::vector<TShape*>& Leaves, bool Alternate,
                                          std::vector<TShape*>* Unused);

    // --- Contour manager ----------------------------------------------------------------------------
    // A closed outline welded with itself (non-zero winding, else even-odd).
    static std::unique_ptr<TGeoCurve> SelfWeldOutline(TGeoCurve* G, bool Winding);
    // The union of the outlines.
    static std::unique_ptr<TGeoCurve> UniteOutlines(TCompoundGeo* G);
    // Each outline offset by OffsetMM (negative shrinks; open lines only with Lines), then united.
    static std::unique_ptr<TGeoCurve> OffsetOutlines(TCompoundGeo* G, float OffsetMM, bool Holes, bool SharpCorners,
                                                     bool Lines);
    // The cutting contour around Base: its closed outlines offset and united; without Holes only
    // the outer rings.
    static std::unique_ptr<TGeoCurve> CuttingContour(TCompoundGeo* Base, float OffsetMM, bool Holes, bool SharpCorners);
};
