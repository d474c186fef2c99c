#pragma once
// Conversions between shape paths, editable Bezier curves and quadratic geometry curves, and
// one-shot wrappers of the contour manager for the weld and cutting-contour commands.
#include "curves/BezierCurve.h"
#include "foundation/geometry/MatrixClass.h"
#include <memory>

class TGPGraphicsPath;
class TGeoCurve;
class TCompoundGeo;

TBezierCurvePtr PathToBzCurve(const TGPGraphicsPath* path);
std::unique_ptr<TGPGraphicsPath> BzCurveToPath(TBezierCurve* curve, const IMatrix& TM);
std::unique_ptr<TGeoCurve> BezierCurveToQuadGeo(TBezierCurve* curve);
TBezierCurvePtr GeoToBzCurve(TGeoCurve* G);
std::unique_ptr<TGeoCurve> GeoSelfWeld(TGeoCurve* SrcGeo, bool Winding);
std::unique_ptr<TGeoCurve> CompoundGeoWeld(TCompoundGeo* cg);
std::unique_ptr<TGeoCurve> CompoundGeoOffsetWeld(TCompoundGeo* geo, float Offset2, bool AllowHoles, bool NormalCorners,
                                                 bool WantLines);
