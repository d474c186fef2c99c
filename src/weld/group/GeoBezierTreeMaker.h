#pragma once
// Splitting a Bezier curve into one curve per outline with its holes, by a contour tree over the
// contours' rational quadratic pieces.
#include "curves/BezierCurve.h"
#include "weld/group/GeoTreeMaker.h"
#include <vector>

class TBezierGeoContour : public TQRGeoContour {
public:
    TBezierGeoContour(TGeoContour* AGeoContour, TBezierContour* AContour);
    TBezierContour* BC() const { return FBC; }
    float SignedArea = 0;

private:
    TBezierContour* FBC;
};

// Appends to List one new curve per outline (contours at even depth) holding its holes (the
// contours at odd depth below it); a one-contour curve gives one clone. Nothing for a nil curve or
// one without contours.
void SplitBezierOuterGroups(TBezierCurve* Curve, std::vector<TBezierCurvePtr>& List);

// The name other units use for the same split: a new list (empty for a nil curve or one without contours).
inline std::vector<TBezierCurvePtr> SplitBzCurveByContainment(TBezierCurve* Curve)
{
    std::vector<TBezierCurvePtr> L;
    SplitBezierOuterGroups(Curve, L);
    return L;
}
