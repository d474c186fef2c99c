#pragma once
// Flattening of shape paths into polylines, path tests, and the polyline builders of cut geometry
// (dash pieces, parallel offset lines, removal of close points).
#include "cutting/SimpleContour.h"

// One polyline per figure of the path, the curves flattened within Tol mm; empty for a path of
// fewer than 2 points.
TSimpleContourVec FlattenPathToContours(const TPathData* pd, float Tol);

class TFMPathUtil {
public:
    static std::vector<std::unique_ptr<TPathData>> ExtractSubPaths(const TPathData* pd);
    static bool IsCompoundPath(const TPathData* pd);
    static bool IsPathClosed(const TPathData* pd, float MinDist);
    static bool IsPathACircle(const TPathData* pd, float ReqRadius, float MaxErr);
};

class TRawGeoPathBuilder {
public:
    // The dash pieces of a contour from its dash array; nullopt when the contour or its dash
    // array (dash and gap) is missing.
    static std::optional<TSimpleContourVec> BuildDashArrayContour(const TSimpleContour* sc);
    static std::optional<TSimpleContourVec> BuildDashContour(const TSimpleContour* sc, float BlackW, float WhiteW);
    static bool BuildOffsetContours(const TSimpleContour* sc, float Offset, std::unique_ptr<TSimpleContour>& TopSc,
                                    std::unique_ptr<TSimpleContour>& BottomSC);
    static void CalcOffsetPts(const TPointF& p0, const TPointF& p1, const TPointF& p2, float offset, TPointF& pt1,
                              TPointF& pt2, TPointF& pb1, TPointF& pb2);
    static bool RemoveClosePts(TSimpleContour* sc, float MinDist);
    static bool RemoveClosePtsList(TSimpleContourVec& TL, float MinDist);
};
