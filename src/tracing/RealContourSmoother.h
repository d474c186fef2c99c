#pragma once
// Turns the staircase point chain of one traced boundary (source pixels) into a few smooth conic
// pieces: weighted smoothing splines, knots spread by accumulated bending, straightened runs and
// restored sharp corners, then one cubic per step merged into rational quadratic pieces.
#include "curves/QRUtils.h"
#include "tracing/RealContourClass.h"
#include <cstdint>

class TRealContourSmoother {
public:
    TRealContourSmoother();
    void SetDefaults();

    TCubicBezierArray SmoothClosedContour(const TRealFragment* Fr);
    // Changes the fragment's points and spline.
    TCubicBezierArray SmoothOpenContour(TRealFragment* Fr);
    TCubicBezierArray SmoothMiniContour(const TRealFragment* Fr) const;
    // Empty for an empty array.
    TQRSplineList BuildQSplines(const TCubicBezierArray& Bza) const;
    // Merges BuildQSplines has tried (conics in place of a range of pieces) since this smoother was made.
    int64_t MergeTries() const { return FMergeTries; }

    float FLapCount = 0;
    float FSplineSig = 3.0f;
    float FChordLevel = 2.0f;
    float FQSTol = 0.1f;
    float FQSFlat = 0.01f;
    float FEdgeTol = 0.012f;
    float FFlatTol = 0.02f;
    float FMaxDev = 2.0f;
    float FMaxSep = 8.0f;
    float FMaxAngle = 20.0f; // kept with the settings; unused
    bool FUseLogReducer = true;

    // Work state of the last chain: its bending, Hermite arcs and knots (every point below 64
    // points, where there is no bending measured and no arc, the pieces being the spline's).
    Sarray Fcra;
    TCubicBezierArray FBza;
    TIntArray FBZIa;
    // Spline storage lent to each doubled chain, so its knots are not zeroed anew every time.
    TSplinePtArray FSplineSpare;
    // The curvature row RunsAndCorners classes the points by (its storage kept between chains).
    Sarray FQArray;
    // The corners RunsAndCorners tries (one flag per run).
    std::vector<uint8_t> FNeedCorner;

private:
    mutable int64_t FMergeTries = 0;
    // u: the points' BuildLengthArray (read on chains of 64 points or more). allPoints: the spline's
    // every point is read back (else RunsAndCorners reads back those it reads).
    void PlaceKnots(TRealFragment* Fr, Sarray u, bool allPoints);
    // Straightened runs and restored corners, as far as pieces keepFirst..keepLast depend on them;
    // without allPoints the points they read are read back from the pieces first.
    void RunsAndCorners(TRealFragment* Fr, int32_t keepFirst, int32_t keepLast, bool allPoints);
    int32_t SearchBending(float x, int32_t lo) const;
    // SmoothOpenContour's work on a chain of more than four points, then its pieces first to
    // first + count - 1 only. Without allPoints (a chain dropped afterwards) the last spline's
    // points are read back only where its corners and straightened runs read them.
    TCubicBezierArray SmoothOpenPieces(TRealFragment* Fr, int32_t first, int32_t count, bool allPoints);
};
