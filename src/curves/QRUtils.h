#pragma once
// Rational quadratic (conic) pieces: start A, control point B, end C and weight w. Free functions
// for evaluation, splitting, conversion, lengths, areas and crossings, and TQRSpline, one arc as an
// object with a cached implicit equation.
#include "curves/BezUtils.h"
#include "curves/FunctionApproximator.h"
#include "foundation/geometry/PtMath.h"
#include <memory>
#include <vector>

// Inline: the reducers ask them per piece at fixed parameters.
inline TPointF QREval(const TPointF& A, const TPointF& B, const TPointF& C, float t, float w)
{
    if (w == 1) {
        const double td = t;
        return TPointF(float(A.X + 2 * td * (double(B.X) - A.X) + td * td * (double(A.X) - 2.0 * B.X + C.X)),
                       float(A.Y + 2 * td * (double(B.Y) - A.Y) + td * td * (double(A.Y) - 2.0 * B.Y + C.Y)));
    }
    const double s = 1 - double(t);
    const double u = float(2 * double(t) * s * w);
    const double v = float(double(t) * t);
    const double k = float(1 / (s * s + double(t) * t + 2 * s * t * w));
    return TPointF(float(A.X + ((double(B.X) - A.X) * u + (double(C.X) - A.X) * v) * k),
                   float(A.Y + ((double(B.Y) - A.Y) * u + (double(C.Y) - A.Y) * v) * k));
}

inline TPointF QREvalGrad(const TPointF& A, const TPointF& B, const TPointF& C, float t, float w)
{
    const double td = t;
    if (w == 1)
        return TPointF(float(2 * (td * (double(A.X) - 2.0 * B.X + C.X) + (double(B.X) - A.X))),
                       float(2 * (td * (double(A.Y) - 2.0 * B.Y + C.Y) + (double(B.Y) - A.Y))));
    const double D = 1 - 2 * td * (td - 1) * (double(w) - 1);
    const double kb = -2 * double(w) * (2 * td - 1) / (D * D);
    const double kc = 2 * td * (td * (double(w) - 1) + 1) / (D * D);
    return TPointF(float((double(B.X) - A.X) * kb + (double(C.X) - A.X) * kc),
                   float((double(B.Y) - A.Y) * kb + (double(C.Y) - A.Y) * kc));
}
TPointF QREvalGr2(const TPointF& A, const TPointF& B, const TPointF& C, float t, float w);
double QRCurvature(const TPointF& A, const TPointF& B, const TPointF& C, float t, float w);
double QRRadius(const TPointF& A, const TPointF& B, const TPointF& C, float t, float w);

// Left piece (A, L1, M), right piece (M, R1, C), both with weight wNew.
void QRSplitHalf(const TPointF& A, const TPointF& B, const TPointF& C, float w, TPointF& L1, TPointF& M, TPointF& R1,
                 float& wNew);
void QRLeftPart(const TPointF& A, const TPointF& B, const TPointF& C, float t, float w, TPointF& P0, TPointF& P1,
                TPointF& P2, float& wOut);
void QRSubSpline(const TPointF& A, const TPointF& B, const TPointF& C, float t0, float t1, float w, TPointF& P0,
                 TPointF& P1, TPointF& P2, float& wOut);
void QRSplitAt(const TPointF& A, const TPointF& B, const TPointF& C, float t, float w, TPointF& L0, TPointF& L1,
               TPointF& L2, TPointF& R0, TPointF& R1, TPointF& R2, float& wL, float& wR);

TCubicBezier QRToBzr(const TPointF& A, const TPointF& B, const TPointF& C, float w);
bool BzrToQR(const TCubicBezier& Bz, TPointF& A, TPointF& B, TPointF& C, float& w);
float QRWeightFromBzrAreaRatio(double a, double b);
float QRWeightFromAreaRatio(double a, double b);
float QRAreaRatioFromWeight(float w);

// Arc length from 0 to t (3-point Gauss rule) and from t0 to t1 (10-point rule).
float QRLength(const TPointF& A, const TPointF& B, const TPointF& C, float t, float w);
float QRLengthBetween(const TPointF& A, const TPointF& B, const TPointF& C, float t0, float t1, float w);
TBounds2D QRBounds(const TPointF& A, const TPointF& B, const TPointF& C, float w);
TBounds2D QRCPBounds(const TPointF& A, const TPointF& B, const TPointF& C);
float QRSignedArea(const TPointF& A, const TPointF& B, const TPointF& C, float w);
// F(x, y) = a x^2 + b xy + c y^2 + d x + e y relative to A; positive between chord and arc.
void QRFieldCoeffs(const TPointF& A, const TPointF& B, const TPointF& C, float w, double& a, double& b, double& c,
                   double& d, double& e);
float QRBzrFitError(const TPointF& A, const TPointF& B, const TPointF& C, float w, const TCubicBezier& Bz);
// The same, with the field coefficients it measures by (QRFieldCoeffs) in Field; false in Measured
// where it needs none (weight under 0.1).
float QRBzrFitError(const TPointF& A, const TPointF& B, const TPointF& C, float w, const TCubicBezier& Bz,
                    double (&Field)[5], bool& Measured);
float QRXExtremeParam(const TPointF& A, const TPointF& B, const TPointF& C, float w);
float QRYExtremeParam(const TPointF& A, const TPointF& B, const TPointF& C, float w);
float QRTangentParam(const TPointF& A, const TPointF& B, const TPointF& C, const TPointF& D, float w);
float QRWeightFromShoulder(const TPointF& A, const TPointF& B, const TPointF& C, const TPointF& P);
float QRWeightThroughPt(const TPointF& A, const TPointF& B, const TPointF& C, const TPointF& P);
// Crossings of the axis ray from P: RayDir 0 towards -x, 1 +x, 2 -y, 3 +y.
int QRRayCrossingCount(const TPointF& A, const TPointF& B, const TPointF& C, const TPointF& P, float w, float Tol,
                       int RayDir);

struct TQRSplitRec {
    TPointF A, B, C;
    float w = 0;
};
// Cuts the arc by y = V (Horizontal) or x = V within a band of Tol: 0 no contact, 1 not cut,
// 2 or 3 pieces written to Recs.
int QRSplitAtLine(const TPointF& A, const TPointF& B, const TPointF& C, float w, float V, float Tol, bool Horizontal,
                  TQRSplitRec (&Recs)[3]);

// One conic arc. A piece with weight below 0.01, or B on A or C, is a line: weight 0, B at the
// chord midpoint.
class TQRSpline {
public:
    TQRSpline(const TPointF& aPta, const TPointF& aPtb, const TPointF& aPtc, float aW);
    // Field: QRFieldCoeffs(aPta, aPtb, aPtc, aW), taken as they are unless the piece is a line.
    TQRSpline(const TPointF& aPta, const TPointF& aPtb, const TPointF& aPtc, float aW, const double (&Field)[5]);
    // Without the field (its coefficients stay zero): for a piece asked only for its points, weight,
    // turn and area, as a reducer asks its input pieces (their clones and merges work out their own).
    struct TNoField {};
    TQRSpline(const TPointF& aPta, const TPointF& aPtb, const TPointF& aPtc, float aW, TNoField);
    // Fields worked out from the points on this thread (CalcField), for tests of the work done.
    static int64_t FieldsWorkedOut();
    virtual ~TQRSpline() = default;
    // Pieces are made and dropped by the hundred thousand (smoothing, reducing): freed blocks are
    // kept per thread, up to BlocksKept() (as many as the reducer's input of a long traced contour),
    // for the next ones.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
    // Blocks taken from the heap on this thread (none kept to reuse), and the most kept per thread.
    static int64_t BlocksFromHeap();
    // Pieces allocated one by one (operator new) on this thread, kept blocks reused or not.
    static int64_t PiecesAllocated();
    static int BlocksKept();

    const TPointF& Pta() const { return FPta; }
    const TPointF& Ptb() const { return FPtb; }
    const TPointF& Ptc() const { return FPtc; }
    float w() const { return FW; }
    float Area() { return GetArea(); }
    float Angle() { return GetAngle(); }
    float GetArea();
    float GetAngle();
    TBounds2D CPBounds() const { return GetCPBounds(); }
    TBounds2D GetCPBounds() const { return QRCPBounds(FPta, FPtb, FPtc); }
    bool IsLine() const { return FIsline; }
    void SetIsLine(bool v) { FIsline = v; }
    int32_t Flag() const { return FFlag; }
    void SetFlag(int32_t v) { FFlag = v; }

    std::unique_ptr<TQRSpline> Clone() const;
    void Transform(const IMatrix& TM);
    void ScaleBy(float Scale);
    TPointF Eval(float T) const;
    TPointF EvalGrad(float T) const;
    TPointF EvalGr2(float T) const;
    double EvalCurvature(float T) const;
    TPointF EvalOffset(float T, float Offset) const;
    TPointF StartGr() const;
    TPointF EndGr() const;
    TPointF MidPt() const;
    float EstimateLength(float T) const;
    float CalcLength(float T0, float T1) const;
    float GetLengthParam(float aLength, float Tol) const;
    float SplitAtLength(float aLength, float Tol, std::unique_ptr<TQRSpline>& QLeft,
                        std::unique_ptr<TQRSpline>& QRight) const;
    float GetOptimalSplitPt() const;
    float GetOptimalSplitPtBetween(float T0, float T1) const;
    bool IsPtNear(const TPointF& Pt, double Tol2) const;
    double ApproxDist2(const TPointF& Pt) const;
    float GetClosestPt(const TPointF& Pt, float& MaxDist2) const;
    int32_t HitTest(const TPointF& Pt, float Tol) const;
    bool IsInTightBounds(const TPointF& Pt, float Tol) const;
    int32_t Get_CrossingCount(const TPointF& aPt, float Tol, int RayDir) const;
    int32_t GetTurningPts(double& T1, double& T2) const;
    int32_t GetInflexionPts(double& T0, double& T1) const;
    bool GetInvalidOffsetRanges(float Offset, float& Ta0, float& Ta1, float& Tb0, float& Tb1);
    bool BuildOffsetCopy(float Offset, std::unique_ptr<TQRSpline>& NewSeg, float& MidVal);
    bool IsOffsetWithinTol(const TQRSpline& aOldSeg, float T0, float T1, float Offset, double Tol2) const;
    void FieldCoeffs(double& a, double& b, double& c, double& d, double& e) const;

private:
    void CalcField();
    // A weight under 0.01 or a control point on an end makes the piece the straight line between
    // its ends (its middle point halfway); true when it did.
    bool MakeLineIfDegenerate();
    void Field(const TPointF& Pt, double& F, double& gx, double& gy) const;

    float FW;
    TPointF FPtc;
    TPointF FPtb;
    TPointF FPta;
    double Fa = 0, Fb = 0, Fc = 0, Fd = 0, Fe = 0;
    float FArea = 0;
    float FAngle = 0;
    bool FIsline = false;
    int32_t FFlag = 0;
};

inline TPointF TQRSpline::Eval(float T) const
{
    if (FIsline)
        return PtLerp(FPta, FPtc, T);
    return QREval(FPta, FPtb, FPtc, T, FW);
}

inline TPointF TQRSpline::EvalGrad(float T) const
{
    if (FIsline)
        return ptmath::Sub(FPtc, FPta);
    return QREvalGrad(FPta, FPtb, FPtc, T, FW);
}

using TQRSplineList = std::vector<std::unique_ptr<TQRSpline>>;
