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
    // A dash under 0.1 mm cuts nothing, a gap under 0.05 mm leaves the line whole. A line that
    // would make more than kMaxDashPieces pieces is refused (nullopt) before any is made.
    static std::optional<TSimpleContourVec> BuildDashContour(const TSimpleContour* sc, float BlackW, float WhiteW);
    static constexpr double kMaxDashPieces = 8388608;
    // The pieces BuildDashArrayContour would make of sc (one for each period of dash and gap begun
    // over its finite length), without making them: 0 where it makes none, 1 where the line stays
    // whole or is no dashed line.
    static double DashPieces(const TSimpleContour* sc);
    static bool BuildOffsetContours(const TSimpleContour* sc, float Offset, std::unique_ptr<TSimpleContour>& TopSc,
                                    std::unique_ptr<TSimpleContour>& BottomSC);
    static void CalcOffsetPts(const TPointF& p0, const TPointF& p1, const TPointF& p2, float offset, TPointF& pt1,
                              TPointF& pt2, TPointF& pb1, TPointF& pb2);
    static bool RemoveClosePts(TSimpleContour* sc, float MinDist);
    static bool RemoveClosePtsList(TSimpleContourVec& TL, float MinDist);
};
