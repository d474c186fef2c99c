#pragma once
// Contour trees over each contour's rational quadratic pieces: every contour gets the index of the
// contour it lies in (GroupNo, -1 at top level) and its depth (TempFlag). Used to keep only the
// outermost contours of a curve.
#include "foundation/geometry/Geometry2D.h"
#include "foundation/base/ReleaseObjClass.h"
#include <memory>
#include <vector>

class TGeoCurve;
class TGeoContour;
class TCompoundGeo;
class TQRSpline;
using TQRSplineList = std::vector<std::unique_ptr<TQRSpline>>;

class TQRGeoContour {
public:
    explicit TQRGeoContour(TGeoContour* AContour);
    virtual ~TQRGeoContour();

    const TQRSplineList& Segs() const { return FSegs; }
    TGeoContour* GC() const { return FGC; }
    int32_t Count() const { return int32_t(FSegs.size()); }
    bool IsClosedEnough() const;
    // 0 outside the bounds, 1 outside, 2 inside, 3 on the border (within t x b).
    int32_t HitTest(const TPointF& P, float t, float b) const;
    // 0 not inside, 2 inside, 3 undecided (every tested point on the border).
    int32_t Contains(const TQRGeoContour* I, float t) const;

    int32_t IndexNo = 0;
    int32_t GroupNo = -1;
    int32_t TempFlag = 0;
    float JobArea = 0;
    TBounds2D Bounds = EmptyBounds2D;

protected:
    TQRSplineList FSegs;
    TGeoContour* FGC = nullptr;
};

// Gives every contour its parent (GroupNo) and depth (TempFlag); JobArea becomes the absolute area
// of its pieces (0 when the contour is not closed enough).
void BuildQRContourTree(const std::vector<TQRGeoContour*>& L);

// The outermost contours of Curve, each as a curve of its own, added to Geo (created when nil);
// Geo is returned unchanged for a nil curve or one without contours.
TRefPtr<TCompoundGeo> ExtractOuterContours(TGeoCurve* Curve, TRefPtr<TCompoundGeo> Geo);
