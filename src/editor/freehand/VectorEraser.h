#pragma once
// Outline builders of the vector brushes, in screen pixels: smoothing of a recorded stroke into
// cubic runs (cut at sharp turns), and the outline of a round or square brush swept along it.
// Every result is new and the caller's; nil means nothing to build.
#include "platform/PathData.h"
#include <memory>

class TGeoCurve;

class TVectorEraser {
public:
    // Cubic runs through the recorded points within SmoothVal; a run ends where the stroke turns
    // by more than CnrAngle degrees. Nil for fewer than two points.
    static std::unique_ptr<TPathData> SmoothSketchPoints(const TPathData* pdRaw, float SmoothVal, float CnrAngle);
    // The outline of the brush swept along the smoothed path's stored points (end and control
    // points alike, as a polyline); one point gives the dab.
    static std::unique_ptr<TPathData> BuildBoxPoints(const TPathData* pdSmooth, float Radius, bool isRound);
    // The round brush's band (pen of half-width Radius with round corners) plus a circle at each end.
    static std::unique_ptr<TGeoCurve> BuildSketchPtGeoRound(const TPathData* pdSmooth, float Radius);
    // The closed outline of a square of half side Radius swept from Pt1 to Pt2.
    static std::unique_ptr<TPathData> BuildRealtimeBoxLine(const TPointF& Pt1, const TPointF& Pt2, float Radius);
};
