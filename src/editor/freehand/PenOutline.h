#pragma once
// The pen outline maker: the closed outline of the area a pen of a given half-width sweeps along a
// contour (both sides offset with the pen's corner style, joined straight across at the ends), an
// optional dash pattern first, and rings inside, on or outside closed contours. Job units; the
// offsets run on the segment welder's 2^24 grid laid over the contour's bounds grown on each side.
#include "curves/FoundationDeps.h"
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TGeoContour;
class TGeoCurve;
namespace qrseg {
class TQRSegment;
class TSegRun;
enum TOutlineStyle : uint8_t;
} // namespace qrseg
using TQRSegmentList = std::vector<std::unique_ptr<qrseg::TQRSegment>>;

struct TPenDash {
    float BlackSpace = 0; // drawn length
    float WhiteSpace = 0; // gap length
};
using TPenDashArray4 = std::array<TPenDash, 5>;

struct TOffsetPen {
    float PenWidth = 0;    // half the stroke width (each side lies this far from the contour)
    int32_t BaseShift = 0; // closed contours: -1 ring inside, 0 centred, 1 outside (clamped)
    qrseg::TOutlineStyle CornerStyle{};
    int32_t DashCount = 0; // used entries of DashArray; 0 is solid
    TPenDashArray4 DashArray{};
};

// Zero-fills the pen; corners osNormal.
void InitOffsetPen(TOffsetPen& Pen);

class TPenOutlineMaker {
public:
    TPenOutlineMaker() = default;

    // The outline as a new curve (no job frame), or nil for a contour whose bounds have no extent.
    // The open outline lets an offsetter failure through to the caller.
    std::unique_ptr<TGeoCurve> BuildPenPath(TGeoContour* aContour, const TOffsetPen& aPen, float Tol);
    // A closed contour offset once by +PenWidth (nothing when that fails); an open one as above.
    std::unique_ptr<TGeoCurve> OffsetClosedContour(TGeoContour* aContour, const TOffsetPen& aPen, float Tol);
    // The dash pieces as open contours (the pattern stretched as BuildPenPath does when
    // ScaleToFit); nil for nil, no dashes, no extent or a pattern of no length.
    std::unique_ptr<TGeoCurve> Build_Dash_Path(TGeoContour* aContour, int32_t DashCount,
                                               const TPenDashArray4& DashArray, bool ScaleToFit, float Tol);

    // Appends to aDstCurve the start cap (scaled by 0.75 PenWidth, turned against the start
    // tangent, at the contour's start) and the end cap (scaled alike, along the end tangent, at its
    // end). Either cap may be nil.
    void AddLineCap(TGeoContour* aSrcContour, TGeoCurve* aDstCurve, const TGeoCurve* aStartCap,
                    const TGeoCurve* aEndCap, const TOffsetPen& aPen, float Tol);
    // The contours of aLineCap scaled by PenWidth, turned along the end tangent and moved to the
    // contour's end; nil for nil.
    std::unique_ptr<TGeoCurve> BuildEndCap(TGeoContour* aSrcContour, const TGeoCurve* aLineCap, const TOffsetPen& aPen,
                                           float Tol);

    bool DoQuick() const { return FDoQuick; }
    void SetDoQuick(bool v) { FDoQuick = v; }
    float MinPenRatio() const { return FMinRatio; }
    void SetMinPenRatio(float v) { FMinRatio = v; }
    const TBounds2D& JobBounds() const { return FJobBounds; }

private:
    // B (with control points) grown by its larger side on every side; false without extent.
    bool SetupGrid(TGeoContour* aContour);
    // The dash lengths for a contour of length L; empty when the pattern has no length.
    static std::vector<float> DashLengths(const TOffsetPen& Pen, float L, bool ScaleToFit);
    // The contour's job segments on the grid; k becomes the grid scale (grid units per job unit).
    TQRSegmentList GridSegments(TGeoContour* aContour, double& k) const;
    // One side (or ring) offset by Offset grid units with the pen's corners.
    std::unique_ptr<qrseg::TSegRun> OffsetRun(const TQRSegmentList& Segs, float Offset, float MaxErr,
                                              bool Closed) const;
    // The run's segments mapped back and appended as one closed contour.
    void AppendClosedRun(TGeoCurve* Dst, qrseg::TSegRun& Run) const;
    void AppendOpenOutline(TGeoCurve* Dst, TGeoContour* aContour);
    void AppendRingOutline(TGeoCurve* Dst, TGeoContour* aContour);

    TOffsetPen FPen{};
    float FTol = 0;
    TBounds2D FJobBounds{};
    bool FDoQuick = false;
    float FMinRatio = 0.0005f;
};
