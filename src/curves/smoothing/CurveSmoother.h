#pragma once
// Smoothing and fitting of sampled points (pen strokes, traced outlines): the weighted cubic
// smoothing spline, point filters, per-point profile arrays and split searches, and the fitters
// that turn points into cubic Beziers, conic (QR) splines, spirals, polynomials and quintics.
// Every operation is static; TDataSmoother is never instantiated.
#include "curves/BezUtils.h"
#include "curves/QRUtils.h"
#include "curves/numeric/RootSolver.h"
#include <optional>
#include <vector>

// One knot of a plane spline; the cubic piece starting at this knot is
// x(t) = ax s^3 + bx s^2 + cx s + dx with s = t - t(knot), y likewise.
struct TSplinePt {
    double t = 0;
    double Sig = 0; // 0 keeps the curve on the point; larger lets it move further
    double x = 0, y = 0;
    double ax = 0, bx = 0, cx = 0, dx = 0;
    double ay = 0, by = 0, cy = 0, dy = 0;
};
using TSplinePtArray = std::vector<TSplinePt>;

// Polynomial coefficients, entry k for t^k.
using TPolyVector = std::vector<double>;

// x(t) = sum cx[k] t^k, y likewise, k = 0..5, t in 0..1; entry 6 is 0.
struct TQuintic {
    sfloat4 cx{};
    sfloat4 cy{};
};
using TQuinticArray = std::vector<TQuintic>;

TPointF EvalQuintic(const TQuintic& Q, double t);

// The last step of the recursive range splitters: recurse into [i1, l], [l, r] and [r, i2], or into
// the halves at mid when the chosen range is the whole range.
template <typename TSplit>
void SplitRangeAt(int32_t i1, int32_t i2, int32_t mid, int32_t l, int32_t r, TSplit& Split)
{
    if (l == i1 && r == i2) {
        Split(i1, mid);
        Split(mid, i2);
        return;
    }
    if (i1 < l)
        Split(i1, l);
    Split(l, r);
    if (r < i2)
        Split(r, i2);
}

class TDataSmoother {
public:
    TDataSmoother() = delete;

    // --- Smoothing spline and filters ---
    static void CalcSmoothSpline(TSplinePtArray& S, float Lamda);
    // The same solve without the shorter road CalcSmoothSpline takes for knots one apart with one
    // weight inside (factored rows kept per thread); for the tests that compare their bits.
    static void CalcSmoothSplineGeneral(TSplinePtArray& S, float Lamda);
    // CalcSmoothSpline of knots the caller made one apart (t(i) = i) with one weight inside: the
    // shorter road without its checks (the same bits).
    static void CalcSmoothSplineUnitKnots(TSplinePtArray& S, float Lamda);
    // The same, and where the shorter road is taken (four knots or more; true) each inner knot's
    // value read back as floats into values[1..n-2]: the end of the piece before it (at span 1)
    // and its own start, halved, as the knots' coefficients give them. False: nothing read back.
    static bool CalcSmoothSplineUnitKnots(TSplinePtArray& S, float Lamda, TPointF* values);
    // Bytes of work rows the calling thread keeps for its next solve (bounded whatever it solved).
    static size_t KeptWorkBytes();
    // Rows of the knots-one-apart road's factorisation the calling thread has worked out (its table
    // keeps them for later solves; rows that repeat earlier ones are copied, not worked out).
    static int64_t UnitRowsFactored();
    // Parameter span of piece j as the spline computes it: t(j+1) - t(j), at least 0.001 in size.
    static double PieceSpan(const TSplinePtArray& S, int32_t j);
    // Knot value of interior knot k: mean of the end of piece k - 1 and the start of piece k.
    static double KnotValueX(const TSplinePtArray& S, int32_t k);
    static double KnotValueY(const TSplinePtArray& S, int32_t k);
    static void Smooth_Bilaplacian(TPoint2DArray& Pts, int32_t Level);
    static void SmoothArray_3ptAverage(Sarray& ss, int32_t Level);
    static TPoint2DArray SmoothCubicPts(const TPoint2DArray& Pts, const Sarray& SmoothArray);

    // --- Per-point arrays ---
    static Sarray BuildLarray(const TPoint2DArray& Pts);
    static Sarray BuildTarray(const TPoint2DArray& Pts, int32_t i1, int32_t i2);
    static Sarray BuildKarray(const TPoint2DArray& Pts);
    static Sarray BuildAngleArray(const TPoint2DArray& Pts);
    static Sarray BuildDeltaArray(const Sarray& ss);
    static Sarray BuildCulmativeArray(const Sarray& ss, float MinStep);
    static TPoint2DArray CopyPtRange(const TPoint2DArray& Pts, int32_t i1, int32_t i2);
    static TPointF GetGradient(const TPoint2DArray& Pts, int32_t index);

    // --- Split searches ---
    static int32_t GetIntervalMax(const Sarray& sa, int32_t i1, int32_t i2);
    static int32_t GetLeftMin(const Sarray& sa, int32_t i1, int32_t i2, int32_t i);
    static int32_t GetRightMin(const Sarray& sa, int32_t i1, int32_t i2, int32_t i);
    static int32_t GetLeftZero(const Sarray& aa, int32_t imin, int32_t i);
    static int32_t GetRightZero(const Sarray& aa, int32_t i, int32_t imax);
    static int32_t TraverseRight(int32_t i1, int32_t i2, float TargetVal, const Sarray& ss);
    static int32_t TraverseLeft(int32_t i1, int32_t i2, float TargetVal, const Sarray& ss);

    // --- Bezier fitting ---
    static TCubicBezier FitFreeBzr(const TPoint2DArray& Pts, const Sarray& Ta, int32_t i1, int32_t i2);
    static TCubicBezier FitConstrainedBz(const TPoint2DArray& Pts, const Sarray& Ta, int32_t i1, int32_t i2, const TPointF& G0,
                                 const TPointF& G1);
    static float FitBzr(const TPoint2DArray& Pts, const Sarray& La, int32_t I1, int32_t I2, TCubicBezier& Bz);
    static float FitBzr(const TPoint2DArray& Pts, const Sarray& La, int32_t I1, int32_t I2, const TPointF& Gr1,
                        const TPointF& Gr2, TCubicBezier& Bz);
    static TCubicBezierArray FitBzrs(const TPoint2DArray& Pts, float Tol);
    static TCubicBezierArray SmoothBzrInterpolate(const TPoint2DArray& Pts, float Smoothness, float Acuracy, float Lamda);
    static TCubicBezierArray SmoothBzrInterpolateApproxSharp(const TPoint2DArray& Pts, float Accuracy);
    static TCubicBezierArray SmoothBzrInterpolateWithinTol(const TPoint2DArray& Pts, float Accuracy, int32_t FixedNo);
    // Rewrites t, Sig and the coefficients of Spline.
    static TCubicBezierArray SplineToBzrs(TSplinePtArray& Spline);

    // --- QR spline and spiral fitting (null results are nullptr / nullopt) ---
    static std::unique_ptr<TQRSpline> FitQRSpline(const TPoint2DArray& Pts, int32_t I1, int32_t I2, float MaxErr2);
    static TQRSplineList FitQRSplines(const TPoint2DArray& Pts, float MaxErr2);
    static std::optional<TQRSplineList> FitQRSpirals(const TPoint2DArray& Pts, int32_t I1, int32_t I2, float MaxErr2);
    static TQRSplineList FitQRSpiralSplines(const TPoint2DArray& Pts, float MaxErr2);
    static TQRSplineList BzrsToQRSplines(const TCubicBezierArray& Bza);
    static std::optional<TQRSplineList> QRSmoothRange(const TQRSplineList& TL, float SampleLength, float Smoothing);
    static std::optional<TQRSplineList> QRSmoothConnect(const TPointF& StartPt, const TPointF& EndPt,
                                                        const TPointF& StartGr, const TPointF& EndGr, float K0,
                                                        float K1);
    static bool BuildNormalizedEntryBzrs(const TPointF& StartPt, const TPointF& StartGr, const TPointF& EndPt,
                                         const TPointF& EndGr, float K0, float K1, float ChordLength, TCubicBezier& Bza,
                                         TCubicBezier& Bzb, float& Scale, float& Angle);

    // --- Polynomials and quintics ---
    static void FitPoly(const TPoint2DArray& Pts, const Sarray& Ta, int32_t i1, int32_t i2, int32_t Deg,
                        TPolyVector& Cx, TPolyVector& Cy);
    static void FitPolyEndPts(const TPoint2DArray& Pts, const Sarray& Ta, int32_t i1, int32_t i2, int32_t Deg,
                              TPolyVector& Cx, TPolyVector& Cy);
    static double EvalPoly(double t, const TPolyVector& v);
    static double EvalPolyGr(double t, const TPolyVector& v);
    static double EvalPolyGr2(double t, const TPolyVector& v);
    static double EvalPolyCurvature(double t, const TPolyVector& vx, const TPolyVector& vy);
    static void AdaptivePolyFilter(const TPoint2DArray& Pts, const Sarray& Ta, const Sarray& sa, float da, int32_t Deg,
                                   TPoint2DArray& NewPts, TPoint2DArray& NewGr);
    static TQuintic FitConstrainedQuintic(const TPoint2DArray& Pts, const Sarray& Ta, int32_t i1, int32_t i2,
                                          const TPointF& G0, const TPointF& G1);
    static float FitQuintic(const TPoint2DArray& Pts, const Sarray& La, int32_t I1, int32_t I2, TQuintic& Q);
    static TQuinticArray FitQuintics(const TPoint2DArray& Pts, float MaxErr2);
    static TQuintic FitSmoothQuintic(const TPointF& Pt0, const TPointF& Pt1, const TPointF& v0, const TPointF& v1,
                                     float Tol);

    // Quintic frame of 19 points (centre 9) behind FitSmoothQuintic; public for tests.
    using TQuinticFrame = std::array<TPointF, 19>;
    static void InitQuinticFrame(TQuinticFrame& F, const TPointF& Pt0, const TPointF& Pt1, const TPointF& v0,
                                 const TPointF& v1);
    static float RelaxQuinticFrame(TQuinticFrame& F, int32_t L);
    static void FillQuinticFrameMidpoints(TQuinticFrame& F, int32_t L);
    static void RefineQuinticFrame(TQuinticFrame& F, float Tol);
    static TQuintic FitQuinticToFrame(const TQuinticFrame& F);

private:
    // unitKnown: the knots are one apart with one inner weight (not checked again).
    // values: the unit road's knot values read back there (see CalcSmoothSplineUnitKnots); false
    // where that road was not taken.
    static bool SolveSmoothSpline(TSplinePtArray& S, float Lamda, bool unitRoad, bool unitKnown = false,
                                  TPointF* values = nullptr);
    static void SolvePentadiagonal(int32_t N, double* U, double* V, double* W, double* qx, double* qy);
};

// Smallest tolerance the fitters accept: smaller (or non-positive) tolerances are raised to it so
// that every recursive split ends.
inline constexpr float kMinFitTol = 1e-6f;
inline constexpr float kMinFitTol2 = 1e-12f;
