#pragma once
// Euler spirals (clothoids: curvature linear in arc length) between two points with tangent
// angles, bi-arcs between the same data, and the approximation of a spiral by conic pieces.
// Angles are radians; theta(s) = theta0 + K0 s + gamma s^2 / 2.
#include "curves/BezUtils.h"
#include "curves/QRUtils.h"
#include <memory>

double NormAngle2Pi(double x);
double FracMod(double a, double b);
// Counter-clockwise angle from a to b in [0, 2 pi).
double AngleFromTo(double a, double b);

struct TComplexPair {
    double re = 0;
    double im = 0;
};
TComplexPair ComplexMake(double re, double im);
TComplexPair ComplexAdd(const TComplexPair& a, const TComplexPair& b);
TComplexPair ComplexSub(const TComplexPair& a, const TComplexPair& b);
TComplexPair ComplexScale(double x, const TComplexPair& z);
TComplexPair ComplexMul(const TComplexPair& a, const TComplexPair& b);
TComplexPair ComplexDiv(const TComplexPair& a, const TComplexPair& b);

// Fresnel integrals C(x), S(x) of cos/sin(pi t^2 / 2), relative accuracy 6e-8, odd in x.
void Fresnel(double x, double& C, double& S);

// Start estimates for the spiral from (0, 0) to (1, 0) with tangent angles a (start) and b (end)
// against the chord: 2 blocks (L, then K0) of 11 x 11, rows a, columns b, from -135 to +135 degrees
// in steps of 27 degrees.
extern const double EulerStartTable[2][11][11];
void EulerLUTLookup(double a, double b, double& K0, double& L);

struct TEulerSpiralParams {
    TPointF start_pt;
    TPointF end_Pt;
    double start_angle = 0;
    double end_angle = 0;
    double K0 = 0;
    double K2 = 0;
    double gamma = 0;
    double L = 0;
    double turningAngle = 0;
    double error = 0;
    double psi = 0;
};

struct TBiArcParams {
    int32_t flag = 0;
    TPointF Start_pt;
    TPointF End_pt;
    double start_angle = 0, end_angle = 0;
    double K1 = 0, K2 = 0;
    double L1 = 0, L2 = 0;
    double E = 0;
    double R1 = 0, R2 = 0;
    int32_t dir1 = 0, dir2 = 0;
    TPointF Mid_pt;
    TPointF center1;
    TPointF center2;
};

class TBiArc {
public:
    // Raises EAssertionFailed when no bi-arc family gives positive lengths.
    TBiArc(const TPointF& Start_pt, const TPointF& end_Pt, double Start_Angle, double End_angle);
    void set_start_params(const TPointF& Pt, double Angle);
    void set_end_params(const TPointF& Pt, double Angle);
    double L() const { return FParams.L1 + FParams.L2; }
    double compute_arclength(double t0, double t1, double k) const;
    double compute_join_theta(double k1, double k2) const;
    void compute_biarc_params();
    void compute_other_stuff();
    const TBiArcParams& Params() const { return FParams; }

private:
    TBiArcParams FParams;
};

class TEulerSpiral {
public:
    TEulerSpiral(const TPointF& StartPt, const TPointF& EndPt, double StartAngle, double EndAngle, bool UseLUT);
    TEulerSpiral(const TPointF& StartPt, double StartAngle, double k0, double gamma, double L, bool UseLUT);
    ~TEulerSpiral();

    void Set_Start_params(const TPointF& StartPt, double StartAngle);
    void Set_End_Params(const TPointF& EndPt, double EndAngle);
    void Set_Params(const TPointF& StartPt, const TPointF& EndPt, double StartAngle, double EndAngle);
    void Compute_es_Params();
    TPointF compute_end_pt(double k0, double gamma, double L, bool normalized) const;
    TPointF compute_end_pt(double arclength, bool normalized) const;
    TPointF compute_es_point(const TEulerSpiralParams& es_params, double arclength, bool normalized);
    double compute_error(double k0, double l) const;
    void ComputeSpiral(TPoint2DArray& spiral, double ds, int32_t Npts) const;
    // Tangent angle at arc length s.
    double Theta(double s) const;

    const TEulerSpiralParams& Params() const { return fparams; }
    const TBiArc* BiArcEstimate() const { return _bi_arc_estimate.get(); }
    bool UseLUT() const { return FUseLUT; }

private:
    std::unique_ptr<TBiArc> _bi_arc_estimate;
    bool FUseLUT = false;
    TEulerSpiralParams fparams;
};

class TQRSpiral {
public:
    // Conic pieces of the spiral leaving Pt0 along G0 and arriving at Pt1 along G1, within Tol.
    TQRSplineList BuildSpiral(const TPointF& Pt0, const TPointF& Pt1, const TPointF& G0, const TPointF& G1, double Tol);
    // Conic pieces of es within Tol, each then scaled by Scale about the origin.
    TQRSplineList ApproxEulerSpiral(const TEulerSpiral& es, double Tol, double Scale);

private:
    void ApproxSpiralPiece(TQRSplineList& list, const TEulerSpiral& es, double s0, double s1, double Tol, int& budget);
};

// One Newton step towards the parameter of the point of Bz nearest to P, clamped to [0, 1].
float BzrNewtonNearestT(const TCubicBezier& Bz, const TPointF& P, float t);
