#pragma once
// The boolean operations on shapes, each by the engine it has always used: the flat Bezier welder
// over Clipper (weld, colour weld, the clips, the knife's slice), the geometry welder (the self
// weld, the self weld of a path) and the contour manager (the cutting contour's self weld, union
// and offset). Their tolerances are here, once. Which shapes take part, where the results go and
// what they keep is the caller's. Job millimetres.
#include "curves/BezierCurve.h"
#include "foundation/base/ReleaseObjClass.h"
#include "foundation/geometry/Geometry2D.h"
#include <cstdint>
#include <memory>
#include <vector>

class TBezierShape;
class TCompoundGeo;
class TFlatBezierShape;
class TGeoCurve;
class TGPGraphicsPath;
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
    // A path's outline: point tolerance and that of its quadratic approximation.
    static constexpr float PathPointTol = 1e-4f;
    static constexpr float PathQuadTol = 0.25f;

    // --- Flat welder ---------------------------------------------------------------------------------
    // Operations are TWeldOp values (weld/clipper/ClipperFlatBezierUtils.h) passed as a byte.
    // The union of flat shapes: black results of no one source (the caller colours them); nil or
    // empty when nothing welds.
    static TRefPtr<TRefList> Weld(const TReleaseList* Flat);
    // Each flat shape welded with itself: its pieces keep their shape's attributes and frame.
    static TRefPtr<TRefList> WeldEachWithItself(const TReleaseList* Flat);
    // One shape per colour, the upper colours cutting the lower; with BaseCol (not 0) the shape of
    // that colour becomes the union of all.
    static TRefPtr<TRefList> ColorWeld(const TReleaseList* Flat, uint32_t BaseCol);
    // The cutter's welded outline: the first solid curve of the union of its pieces; nil when none.
    static TBezierCurvePtr ClipOutline(TShape* Cutter);
    // Each flat shape clipped by Clip with Op (ClipShape); results (or the untouched shape) go to
    // Dst. True when any shape gave something.
    static bool Clip(TBezierCurve* Clip, uint8_t Op, const TReleaseList* Flat, TReleaseList* Dst);
    // The shape clipped by the solid Clip with Op, its flattened pieces each on its own: results go
    // to Dst, the shape itself when it lies apart from the clip (none for an intersection) or
    // when an open outline meets an operation it cannot take. False when the shape cannot be
    // clipped.
    static bool ClipShape(TBezierCurve* Clip, uint8_t Op, TShape* Shape, TReleaseList* Dst);
    // The hittable (selected, or all) shapes of List touching Clip, clipped in place by Op; the
    // clip curve is released.
    static void ClipList(TShapeDocEditor& Ed, TRefList* List, TBezierCurvePtr& Clip, uint8_t Op, bool AllSelected);
    // ClipList with the shape the clip came from: that shape leaves the list and its share is
    // released (the variable cleared) unless KeepClipShape. The sources leave the list only once the
    // results exist; the clip curve is released even when the welder raises.
    static void ClipListByShape(TShapeDocEditor& Ed, TRefList* List, TShape*& ClipShape, TBezierCurvePtr& Clip,
                                uint8_t Op, bool AllSelected, bool KeepClipShape);
    // The top visible shape of List (hittable, selected or all) as a clip: Clip gets the first
    // closed outline of its weld. Nil (and no clip) when nothing is visible.
    static TShape* TopShapeAsClip(TShapeDocEditor& Ed, const TReleaseList* List, bool AllSelected,
                                  TBezierCurvePtr& Clip);
    // The shape cut along the line P1-P2: its pieces (or the shape itself when the line misses it)
    // go to Dest. False when the shape cannot be cut.
    static bool Slice(const TPointF& P1, const TPointF& P2, TShape* Shape, TReleaseList* Dest);

    // --- The flat welder's shapes --------------------------------------------------------------------
    // The curve's job outline as a welder shape whose source is the curve.
    static std::unique_ptr<TFlatBezierShape> CurveToWelderShape(TBezierCurve* Curve);
    // The shape's outline as a welder shape whose source is the shape; nil without an outline.
    static std::unique_ptr<TFlatBezierShape> ShapeToWelderShape(TShape* Shape);
    // FromCurve: the welder shape was made from a bare curve (the new curve's colour is black).
    static TBezierCurvePtr WelderShapeToCurve(const TFlatBezierShape* W, bool FromCurve = false);
    // A document shape that keeps Source's attributes and frame; without a source a plain black
    // path. The caller names the source, since the welder keeps it untyped.
    static TRefPtr<TShape> WelderShapeToShape(const TFlatBezierShape* W, TShape* Source = nullptr,
                                              bool FromCurve = false);

    // --- Geometry welder ---------------------------------------------------------------------------
    // The solid outlines of Leaves welded each by the simple (or the alternate) rule, then united:
    // one black shape; nil when nothing welds. Leaves without a solid outline go to Unused, in order.
    static TRefPtr<TBezierShape> SelfWeld(const std::vector<TShape*>& Leaves, bool Alternate,
                                          std::vector<TShape*>* Unused);
    // The path's quadratic outline welded with itself (non-zero winding, else even-odd); nil for
    // no path.
    static std::unique_ptr<TGeoCurve> SelfWeldPath(const TGPGraphicsPath* Path, bool Winding);
    // The path as one closed outline, as it stands or as its quadratic approximation.
    static std::unique_ptr<TGeoCurve> PathToOutline(const TGPGraphicsPath* Path, bool AsQuad);
    // An outline of negative area reversed.
    static void FixOutlineWinding(std::unique_ptr<TGeoCurve>& G);
    // The path mirrored into a medium of that height (y becomes MediaHeight - y).
    static void FlipPathY(TGPGraphicsPath* Path, float MediaHeight);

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
