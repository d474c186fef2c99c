#pragma once
// A traced boundary in floating point (source pixels, y down): one point per unit pixel edge, with
// a parametric cubic spline through the points (one cubic per step) and the measures the contour
// smoother chains together: chord-to-arc bending, curvature per point, a recursive Gaussian filter,
// spline pieces as cubic Beziers and the fit of a sharp corner where smoothing rounded one off.
#include "curves/BezUtils.h"
#include "curves/smoothing/CurveSmoother.h"
#include "foundation/geometry/Geometry2D.h"
#include <cstdint>
#include <memory>

struct TFragRange {
    int32_t FStartIndex = 0;
    int32_t FEndIndex = 0;
    int32_t FRangeType = 0; // 1 rising, -1 falling, 0 level
};
using TFragRangeArray = std::vector<TFragRange>;

class TRealFragment {
public:
    TRealFragment(uint16_t aColor, bool aIsClosed, TPoint2DArray aPts);

    std::unique_ptr<TRealFragment> Clone() const;
    // Appends all points of RF but its first (taken to be this fragment's last); drops the spline.
    void Append(const TRealFragment& RF);
    int32_t GetCount() const { return int32_t(FRawPts.size()); }
    // The spline's value at the point when a spline exists, else the raw point.
    TPointF GetPts(int32_t index) const;
    // Piece index over 0..1; the spline must exist and index < GetCount() - 1 ("Assertion failure").
    TCubicBezier GetBzr(int32_t index) const;
    float EvalQBzr(int32_t index) const;
    TPointF EvalGr(int32_t index) const;
    Sarray BuildLengthArray() const;
    Sarray BuildChordRatios(int32_t J1, int32_t J2, float MaxVal) const;
    // The same with the points' BuildLengthArray given.
    Sarray BuildChordRatios(int32_t J1, int32_t J2, float MaxVal, const Sarray& L) const;
    // The same into cra, sized to the points (every entry written, so storage it has is reused).
    void BuildChordRatiosInto(Sarray& cra, int32_t J1, int32_t J2, float MaxVal, const Sarray& L) const;
    static void AddupChordRatios(Sarray& cra, float MinVal, float MaxVal, float FixedVal, float Pwr);
    Sarray BuildQArray() const;
    // The same into q, sized to the points (every entry written, so storage it has is reused).
    void BuildQArrayInto(Sarray& q) const;
    static void SmoothSArray(Sarray& values, float Sig);
    // The same filter with the passes started from given values instead of zeros (the first value
    // of the forward pass, the last forward result for the backward pass).
    static void SmoothSArrayExtended(Sarray& values, float Sig);
    static void SubtractSArray(Sarray& values);
    void BuildSpline(float aSmoothness);
    // BuildSpline's pieces without its read back of the inner points (their values stay the raw
    // points) until ReadBackPoints: for a chain that reads only some points of its spline.
    void BuildSplinePieces(float aSmoothness);
    // BuildSpline's read back of the inner points first..last, from the pieces as solved.
    void ReadBackPoints(int32_t first, int32_t last);
    // BuildSpline's knots (points, weights and, with chordParams, chord parameters) without the
    // solve. Without them it is all UpdateSplineT reads of a spline (it sets parameters and points).
    void SetSplineKnots(float aSmoothness, bool chordParams);
    void UpdateSplineT();
    // SetSplineKnots(aSmoothness, false), UpdateSplineT and UpdateRawPts: the same pieces and
    // points, the knots written in one pass (one apart: the solve's shorter road without its
    // checks) and the points read back straight into FRawPts (the knots keep the old points until
    // the spline is built again).
    void SmoothRawPts(float aSmoothness);
    void UpdateRawPts();
    // Two Beziers meeting at a sharp corner, or empty.
    TCubicBezierArray FitCorner(int32_t ia, int32_t ib, int32_t ic, int32_t id, int32_t ie) const;

    bool HasSpline() const { return !FSpline.empty(); }
    // Replaces piece index by the part t..t2 of Bz (keeping the piece's parameter span) and
    // moves the point to the start of its new piece.
    void SetPieceFromBzr(int32_t index, const TCubicBezier& Bz, float t, float t2);

    bool FClosed = false;
    uint16_t FColor = 0;
    TPoint2DArray FRawPts;
    TSplinePtArray FSpline;

private:
    // GetBzr's coefficients without its control points.
    TCubicBezier GetBzrCoeffs(int32_t index) const;
};
