/*
 * Cuts, measures, converts and intersects conic arcs given as three points and a weight, computing
 * in double and rounding to float on output. Points and derivatives come from QREval and
 * QREvalGrad, and the cutting routines build on QRLeftPart, which gets a right-hand piece by
 * running the arc from C to A. Questions about a line, a direction or an extreme become a
 * quadratic in the parameter, with coefficients stored constant term first. Weight 1 is a parabola
 * with simpler formulas, and weight 0 marks a piece that has collapsed to a line or a point.
 * Parameter searches answer -1 when nothing is found in the arc.
 */
#include "curves/QRUtils.h"
#include "curves/numeric/FastRoots.h"
#include "curves/numeric/RootSolver.h"
#include "foundation/geometry/PtMath.h"
#include <algorithm>
#include <cmath>

namespace {

using ptmath::Cross;
using ptmath::Sub;
using ptmath::Mid;
using ptmath::Len;
// Signed doubled triangle area.
inline double Area2(const TPointF& a, const TPointF& b, const TPointF& c)
{
    return (double(b.X) - a.X) * (double(c.Y) - a.Y) - (double(c.X) - a.X) * (double(b.Y) - a.Y);
}

void QuadLeft(const TPointF& A, const TPointF& B, const TPointF& C, float t, TPointF& P0, TPointF& P1, TPointF& P2)
{
    std::array<TPointF, 3> f, l;
    QuadSplit(t, A, B, C, f, l);
    P0 = f[0];
    P1 = f[1];
    P2 = f[2];
}

// Extreme parameter of one coordinate (a, b, c of A, B, C).
float ExtremeParam(double a, double b, double c, float w)
{
    // The derivative's numerator, negated and halved; its positive denominator cannot affect the
    // roots. At weight 1 the quadratic term vanishes: a = 0, b = 1, c = 0 leaves -1 + 2t, so t =
    // 0.5.
    if (!FastSolveQuadratic(double(w) * (a - b), a - c + 2 * double(w) * (b - a), (double(w) - 1) * (a - c)))
        return -1;
    // The solver hands its roots back through this shared result, so they are read before anything
    // else is solved.
    const TFastRootResult& r = FastRootResult();
    if (r.Count == 1) {
        const double t = r.Roots[0];
        return t > 0 && t < 1 ? float(t) : -1;
    }
    // Roots at or below 0 are moved to 1 so that min picks the smallest positive one: -1 and 0.4
    // become 1 and 0.4, giving 0.4. If neither is positive, the 1 fails the range test below and
    // the answer is -1.
    double t0 = r.Roots[0] <= 0 ? 1 : r.Roots[0];
    double t1 = r.Roots[1] <= 0 ? 1 : r.Roots[1];
    const double t = std::min(t0, t1);
    return t > 1e-5 && t < 0.99999 ? float(t) : -1;
}

// 10-point Gauss-Legendre nodes and weights (as 32-bit floats).
const float kGLx[5] = {0.14887434f, 0.43339539f, 0.67940957f, 0.86506337f, 0.97390653f};
// Each weight serves a node and its mirror image, so five entries cover ten nodes. These five add
// up to 1, the full rule to 2, the length of [-1, 1].
const float kGLw[5] = {0.29552422f, 0.26926672f, 0.21908636f, 0.14945135f, 0.06667134f};

} // namespace

// Second derivative with respect to t. At weight 1 it is the constant 2(A - 2B + C); otherwise the
// quotient rule leaves the cube of the denominator D below.
TPointF QREvalGr2(const TPointF& A, const TPointF& B, const TPointF& C, float t, float w)
{
    if (w == 1)
        return TPointF(float(2 * (double(A.X) - 2.0 * B.X + C.X)), float(2 * (double(A.Y) - 2.0 * B.Y + C.Y)));
    const double td = t, u = double(w) - 1;
    const double D = 1 - 2 * td * (td - 1) * u;
    const double kA = 4 * double(w) * (6 * td * (td - 1) * u - 1 + 2 * double(w));
    const double kC = -2 * (2 * td * td * (2 * td * u + 3) * u + 1);
    const double D3 = D * D * D;
    return TPointF(float(-((double(B.X) - A.X) * kA + (double(C.X) - A.X) * kC) / D3),
                   float(-((double(B.Y) - A.Y) * kA + (double(C.Y) - A.Y) * kC) / D3));
}

// Signed curvature, cross(v, a) / |v|^3: positive where the arc turns from +x towards +y. A
// vanishing gradient, as when the points coincide, gives 0 instead of a division by zero.
double QRCurvature(const TPointF& A, const TPointF& B, const TPointF& C, float t, float w)
{
    const TPointF v = QREvalGrad(A, B, C, t, w), a = QREvalGr2(A, B, C, t, w);
    const float s2 = float(double(v.X) * v.X + double(v.Y) * v.Y);
    const float h = float(std::pow(double(s2), 1.5));
    if (h == 0)
        return 0;
    return (double(v.X) * a.Y - double(v.Y) * a.X) / h;
}

// Signed reciprocal of QRCurvature. A result of 0 stands for no curvature (a straight stretch),
// not for a tiny radius, so callers must test for it before comparing sizes.
double QRRadius(const TPointF& A, const TPointF& B, const TPointF& C, float t, float w)
{
    const TPointF v = QREvalGrad(A, B, C, t, w), a = QREvalGr2(A, B, C, t, w);
    const float s2 = float(double(v.X) * v.X + double(v.Y) * v.Y);
    const float h = float(std::pow(double(s2), 1.5));
    const double cr = double(v.X) * a.Y - double(v.Y) * a.X;
    return cr == 0 ? 0 : h / cr;
}

// Closed form of a cut at t = 0.5, giving both halves the same weight. With w = 3, k is 0.75 and
// wNew is sqrt(2), the same as QRLeftPart yields at 0.5. The weight must stay above -1, or the
// divisions and the root break down.
void QRSplitHalf(const TPointF& A, const TPointF& B, const TPointF& C, float w, TPointF& L1, TPointF& M, TPointF& R1,
                 float& wNew)
{
    const double wd = w, k = wd / (1 + wd);
    M = TPointF(float((A.X + 2 * wd * B.X + C.X) / (2 * (wd + 1))), float((A.Y + 2 * wd * B.Y + C.Y) / (2 * (wd + 1))));
    L1 = TPointF(float(A.X + (double(B.X) - A.X) * k), float(A.Y + (double(B.Y) - A.Y) * k));
    R1 = TPointF(float(C.X + (double(B.X) - C.X) * k), float(C.Y + (double(B.Y) - C.Y) * k));
    wNew = float(std::sqrt((1 + wd) / 2));
}

void QRLeftPart(const TPointF& A, const TPointF& B, const TPointF& C, float t, float w, TPointF& P0, TPointF& P1,
                TPointF& P2, float& wOut)
{
    // Both ends are answered exactly: t = 1 returns the arc unrounded, and t = 0 returns the point
    // A three times with weight 0.
    if (t == 1) {
        P0 = A;
        P1 = B;
        P2 = C;
        wOut = w;
        return;
    }
    if (t == 0) {
        P0 = P1 = P2 = A;
        wOut = 0;
        return;
    }
    if (w == 1) {
        QuadLeft(A, B, C, t, P0, P1, P2);
        wOut = 1;
        return;
    }
    const double td = t, wd = w;
    P0 = A;
    P2 = QREval(A, B, C, t, w);
    // q is the weight blended from 1 to w at t. P1 slides along AB by w t / q, and dividing q by
    // the root of the denominator at t rescales the piece so its end weights are 1 again. For w =
    // 3, t = 0.5: q = 2, r = 0.75, wOut = 2 / sqrt(2).
    const double q = 1 + td * (wd - 1);
    // q reaches 0 for w = 0 at t near 1; P1 then stays at B.
    const double r = std::fabs(q) > 1e-10 ? wd * td / q : 1;
    P1 = TPointF(float(A.X + (double(B.X) - A.X) * r), float(A.Y + (double(B.Y) - A.Y) * r));
    wOut = float(q / std::sqrt(1 - 2 * td * (td - 1) * (wd - 1)));
}

void QRSubSpline(const TPointF& A, const TPointF& B, const TPointF& C, float t0, float t1, float w, TPointF& P0,
                 TPointF& P1, TPointF& P2, float& wOut)
{
    // The tail of the arc is the left part of the reversed arc up to 1 - t0; its points are then
    // stored backwards to restore the direction. The weight does not depend on direction.
    if (t1 == 1) {
        TPointF q0, q1, q2;
        QRLeftPart(C, B, A, float(1 - double(t0)), w, q0, q1, q2, wOut);
        P0 = q2;
        P1 = q1;
        P2 = q0;
        return;
    }
    if (t0 == 0) {
        QRLeftPart(A, B, C, t1, w, P0, P1, P2, wOut);
        return;
    }
    // Weights within 0.01 of 1 are treated as a parabola, which two plain cuts handle. The second
    // cut works on what is left after t0, so t1 is rescaled: 0.25 and 0.75 give 0.5 / 0.75 = 2/3.
    if (std::fabs(double(w) - 1) < 0.01) {
        std::array<TPointF, 3> f, l, f2, l2;
        QuadSplit(t0, A, B, C, f, l);
        QuadSplit(float((double(t1) - t0) / (1 - double(t0))), l[0], l[1], l[2], f2, l2);
        P0 = f2[0];
        P1 = f2[1];
        P2 = f2[2];
        wOut = 1;
        return;
    }
    // In general the piece is rebuilt from geometry: its ends lie on the arc, its control point is
    // where the end tangents meet, and its weight follows from one more point M on it.
    P0 = QREval(A, B, C, t0, w);
    P2 = QREval(A, B, C, t1, w);
    const TPointF M = QREval(A, B, C, float((double(t0) + t1) / 2), w);
    const TPointF T0 = QREvalGrad(A, B, C, t0, w), T1 = QREvalGrad(A, B, C, t1, w);
    // Set before the tangent test so that parallel tangents, which have no meeting point, leave a
    // straight piece.
    P1 = Mid(P0, P2);
    wOut = 0;
    const double det = double(T1.X) * T0.Y - double(T0.X) * T1.Y;
    if (std::fabs(det) < 1e-10)
        return;
    // P0 + a T0 = P2 + b T1
    const double dx = double(P2.X) - P0.X, dy = double(P2.Y) - P0.Y;
    // Crossing both sides of the equation with T1 removes b.
    const double a = (double(T1.X) * dy - double(T1.Y) * dx) / det;
    P1 = TPointF(float(P0.X + a * T0.X), float(P0.Y + a * T0.Y));
    // The three areas are M's barycentric coordinates up to a common factor, and |s1| / (2 sqrt(s0
    // s2)) is the same for every inner point of the arc, so M need not be the shoulder. A
    // parabola's middle has shares 1/4, 1/2, 1/4, giving 0.5 / (2 * 0.25) = 1.
    const double s0 = Area2(M, P0, P1), s2 = Area2(M, P1, P2), s1 = Area2(P0, P2, M);
    // A zero product would divide by zero: such a piece stays a line.
    if (s0 * s2 > 0)
        wOut = float(std::fabs(s1) / (2 * std::sqrt(s0 * s2)));
}

// Cuts at t into two pieces that both run in the direction of the arc. At t = 0 or 1 one side is a
// point with weight 0 and the other is the whole arc with its weight untouched.
void QRSplitAt(const TPointF& A, const TPointF& B, const TPointF& C, float t, float w, TPointF& L0, TPointF& L1,
               TPointF& L2, TPointF& R0, TPointF& R1, TPointF& R2, float& wL, float& wR)
{
    if (t == 0) {
        L0 = L1 = L2 = A;
        wL = 0;
        R0 = A;
        R1 = B;
        R2 = C;
        wR = w;
        return;
    }
    if (t == 1) {
        L0 = A;
        L1 = B;
        L2 = C;
        wL = w;
        R0 = R1 = R2 = C;
        wR = 0;
        return;
    }
    // The same parabola shortcut as in QRSubSpline: both pieces get weight exactly 1, even if w
    // was 1.005.
    if (std::fabs(double(w) - 1) < 0.01) {
        L0 = A;
        L1 = PtLerp(A, B, t);
        R1 = PtLerp(B, C, t);
        L2 = R0 = PtLerp(L1, R1, t);
        R2 = C;
        wL = wR = 1;
        return;
    }
    QRLeftPart(A, B, C, t, w, L0, L1, L2, wL);
    TPointF q0, q1, q2;
    // The right piece is the left part of the reversed arc, read backwards. The joint is thus
    // evaluated once from each side, so L2 and R0 agree only to float rounding.
    QRLeftPart(C, B, A, float(1 - double(t)), w, q0, q1, q2, wR);
    R0 = q2;
    R1 = q1;
    R2 = q0;
}

// The cubic shares the arc's ends, end tangents and middle point. At weight 1 the factor k is 2/3
// and the cubic is exactly the parabola; at other weights it is an approximation.
TCubicBezier QRToBzr(const TPointF& A, const TPointF& B, const TPointF& C, float w)
{
    TCubicBezier b;
    const double k = 4 * double(w) / (3 * (double(w) + 1));
    b.Pts[0] = A;
    b.Pts[1] = TPointF(float(A.X + (double(B.X) - A.X) * k), float(A.Y + (double(B.Y) - A.Y) * k));
    b.Pts[2] = TPointF(float(C.X + (double(B.X) - C.X) * k), float(C.Y + (double(B.Y) - C.Y) * k));
    b.Pts[3] = C;
    // The coefficients derive from Pts, so this has to follow the last point written.
    BzrCalcCoeffs(b);
    return b;
}

// Keeps the cubic's ends, puts B where its end tangents meet and picks the weight by comparing
// areas. On false the outputs have not been written.
bool BzrToQR(const TCubicBezier& Bz, TPointF& A, TPointF& B, TPointF& C, float& w)
{
    TPointF apex;
    if (!BzrTangentApex(Bz, apex))
        return false;
    A = Bz.Pts[0];
    C = Bz.Pts[3];
    B = apex;
    // T is 20 times the signed area of triangle ABC and N is 20 times the area between cubic and
    // chord, so N / T is the filled share. For points (0,0), (0,2), (1,2), (3,0) with apex (0,3):
    // N = 60, T = 90, share 2/3, which is a parabola's. A flat triangle has no share and gets
    // weight 1.
    const double T = 10 * ((double(B.Y) - A.Y) * (double(C.X) - A.X) - (double(B.X) - A.X) * (double(C.Y) - A.Y));
    double x[4], y[4];
    for (int i = 0; i < 4; ++i) {
        x[i] = double(Bz.Pts[i].X) - A.X;
        y[i] = double(Bz.Pts[i].Y) - A.Y;
    }
    const double N = 3 * (x[3] * (y[1] + 2 * y[2]) + x[2] * (y[1] - 2 * y[3]) - x[1] * (y[2] + y[3]));
    w = std::fabs(T) < 1e-8 ? 1.0f : FAEval(FABzrAreaRatioToWeight, float(N / T));
    return true;
}

// A vanishing divisor gives weight 0, a line, unlike BzrToQR, which falls back to 1.
float QRWeightFromBzrAreaRatio(double a, double b)
{
    return std::fabs(b) < 1e-20 ? 0.0f : FAEval(FABzrAreaRatioToWeight, float(a / b));
}

float QRWeightFromAreaRatio(double a, double b)
{
    return std::fabs(b) < 1e-20 ? 0.0f : FAEval(FAAreaRatioToWeight, float(a / b));
}

float QRAreaRatioFromWeight(float w) { return FAEval(FAWeightToAreaRatio, w); }

float QRLength(const TPointF& A, const TPointF& B, const TPointF& C, float t, float w)
{
    const double td = t;
    // The nodes of [-1, 1] are moved to [0, t], and the weights add up to 2, hence the factor t /
    // 2 at the end.
    const double s = 5.0 / 9 * Len(QREvalGrad(A, B, C, float(0.887299 * td), w)) +
                     8.0 / 9 * Len(QREvalGrad(A, B, C, float(0.5 * td), w)) +
                     5.0 / 9 * Len(QREvalGrad(A, B, C, float(0.112702 * td), w));
    return float(s * td / 2);
}

float QRLengthBetween(const TPointF& A, const TPointF& B, const TPointF& C, float t0, float t1, float w)
{
    // Centre and half-width of the range; nodes are taken in pairs either side of m. With t1 below
    // t0, c and therefore the length come out negative.
    const double c = (double(t1) - t0) / 2, m = (double(t0) + t1) / 2;
    double sum = 0;
    for (int i = 0; i < 5; ++i)
        sum += kGLw[i] * (Len(QREvalGrad(A, B, C, float(m + c * kGLx[i]), w)) +
                          Len(QREvalGrad(A, B, C, float(m - c * kGLx[i]), w)));
    return float(c * sum);
}

// Box of the arc itself: the two ends plus the points where x or y turns back. A parameter of -1
// means that coordinate has no inner extreme, so the ends already bound it.
TBounds2D QRBounds(const TPointF& A, const TPointF& B, const TPointF& C, float w)
{
    TBounds2D b = BoundsAddPt(MakeBounds(A, A), C);
    const float tx = QRXExtremeParam(A, B, C, w), ty = QRYExtremeParam(A, B, C, w);
    if (tx > 0)
        b = BoundsAddPt(b, QREval(A, B, C, tx, w));
    if (ty > 0)
        b = BoundsAddPt(b, QREval(A, B, C, ty, w));
    return b;
}

// Box of the three control points. It needs no root solving and encloses the arc for weights of 0
// or more, though often loosely.
TBounds2D QRCPBounds(const TPointF& A, const TPointF& B, const TPointF& C)
{
    return BoundsAddPt(BoundsAddPt(MakeBounds(A, A), B), C);
}

// Area swept about the origin from A to C, not the area over the chord: Cross(A, C) / 2 is the
// origin's triangle, and the rest is the arc's share of ABC. Adding it over the consecutive pieces
// of a closed contour gives the enclosed area.
float QRSignedArea(const TPointF& A, const TPointF& B, const TPointF& C, float w)
{
    if (w == 1)
        return float((2 * Cross(A, B) + 2 * Cross(B, C) + Cross(A, C)) / 6);
    return float(double(PtTriArea(A, B, C)) * QRAreaRatioFromWeight(w) + Cross(A, C) / 2);
}

// With barycentric coordinates ta, tb, tc, F is 4 w^2 ta tc - tb^2 times the squared doubled
// triangle area. For A (0,0), B (1,1), C (2,0), w = 1 it is -4x^2 + 8x - 8y: 0 at the shoulder (1,
// 0.5) and 4 at the chord's middle (1, 0). There is no constant term because A is the origin.
void QRFieldCoeffs(const TPointF& A, const TPointF& B, const TPointF& C, float w, double& a, double& b, double& c,
                   double& d, double& e)
{
    const double bx = double(B.X) - A.X, by = double(B.Y) - A.Y, cx = double(C.X) - A.X, cy = double(C.Y) - A.Y;
    const double k = 4 * double(w) * w;
    const double X = k * (bx * cy - cx * by);
    a = -k * by * (by - cy) - cy * cy;
    b = 2 * cx * cy + k * (2 * bx * by - cx * by - bx * cy);
    c = -k * bx * (bx - cx) - cx * cx;
    d = -by * X;
    e = bx * X;
}

// Estimates a squared distance, so compare it with a squared tolerance. Below weight 0.1 it
// returns 0 with Measured false and Field unwritten; that 0 is not a perfect fit.
float QRBzrFitError(const TPointF& A, const TPointF& B, const TPointF& C, float w, const TCubicBezier& Bz,
                    double (&Field)[5], bool& Measured)
{
    Measured = false;
    if (w < 0.1f)
        return 0;
    double &a = Field[0], &b = Field[1], &c = Field[2], &d = Field[3], &e = Field[4];
    QRFieldCoeffs(A, B, C, w, a, b, c, d, e);
    Measured = true;
    double worst = 0;
    for (float t : {0.8f, 0.2f}) {
        const TPointF p = BzrEval(Bz, t);
        const double x = double(p.X) - A.X, y = double(p.Y) - A.Y;
        const double F = a * x * x + b * x * y + c * y * y + d * x + e * y;
        const double gx = 2 * a * x + b * y + d, gy = 2 * c * y + b * x + e;
        const double G = gx * gx + gy * gy;
        // F / |gradient| is the first-order distance from the conic, used here squared. Where the
        // gradient vanishes the estimate has no meaning and the sample counts as 0.
        const double err = std::fabs(G) > 1e-12 ? F * F / G : 0;
        worst = std::max(worst, err);
    }
    return float(1.4 * worst);
}

float QRBzrFitError(const TPointF& A, const TPointF& B, const TPointF& C, float w, const TCubicBezier& Bz)
{
    double field[5];
    bool measured;
    return QRBzrFitError(A, B, C, w, Bz, field, measured);
}

float QRXExtremeParam(const TPointF& A, const TPointF& B, const TPointF& C, float w)
{
    return ExtremeParam(A.X, B.X, C.X, w);
}

float QRYExtremeParam(const TPointF& A, const TPointF& B, const TPointF& C, float w)
{
    return ExtremeParam(A.Y, B.Y, C.Y, w);
}

// Parameter where the tangent is parallel to D, or -1. It solves cross(D, gradient) = 0 without
// the denominator. With D along the chord cc is 0, leaving 2 w cb (1 - 2t), so t = 0.5 at every
// weight.
float QRTangentParam(const TPointF& A, const TPointF& B, const TPointF& C, const TPointF& D, float w)
{
    auto cr = [&](const TPointF& V) { return double(D.X) * V.Y - double(D.Y) * V.X; };
    const double cc = cr(Sub(C, A)), cb = cr(Sub(B, A));
    sfloat4 k{};
    k[0] = 2 * double(w) * cb;
    k[1] = 2 * cc - 4 * double(w) * cb;
    k[2] = 2 * (double(w) - 1) * cc;
    double t1, t2;
    if (QuadRootsInRange(k, t1, t2, 0))
        return float(t1);
    return -1;
}

// The shoulder divides the line from the chord's middle M to B at r = w / (1 + w), solved here for
// w: halfway gives 1. Only distances are used, so P is taken to lie on that line on B's side. r of
// 0.99 or more, or B on M, returns 0.
float QRWeightFromShoulder(const TPointF& A, const TPointF& B, const TPointF& C, const TPointF& P)
{
    const TPointF M = Mid(A, C);
    const double a = PtDistSqr(M, B), b = PtDistSqr(M, P);
    if (a != 0) {
        const double r = std::sqrt(b / a);
        if (r < 0.99)
            return float(r / (1 - r));
    }
    return 0;
}

// Solves tb^2 = 4 w^2 ta tc for the weight: P with coordinates 1/4, 1/2, 1/4 gives 0.5 /
// sqrt(0.25) = 1. It returns -1 for a flat triangle, or when ta and tc differ in sign or one is
// nearly 0, as no weight then fits.
float QRWeightThroughPt(const TPointF& A, const TPointF& B, const TPointF& C, const TPointF& P)
{
    const double den = (double(C.X) - A.X) * (double(B.Y) - A.Y) - (double(B.X) - A.X) * (double(C.Y) - A.Y);
    if (std::fabs(den) < 1e-10)
        return -1;
    const double px = double(P.X) - A.X, py = double(P.Y) - A.Y;
    const double tc = (px * (double(B.Y) - A.Y) - py * (double(B.X) - A.X)) / den;
    const double tb = (py * (double(C.X) - A.X) - px * (double(C.Y) - A.Y)) / den;
    const double ta = 1 - tb - tc;
    const double q = 4 * ta * tc;
    if (q < 1e-10)
        return -1;
    return float(std::fabs(tb) / std::sqrt(q));
}

int QRRayCrossingCount(const TPointF& A, const TPointF& B, const TPointF& C, const TPointF& P, float w, float Tol,
                       int RayDir)
{
    // Work across y for a horizontal ray; a vertical ray exchanges the axes.
    const bool vertical = RayDir >= 2;
    const bool positive = RayDir == 1 || RayDir == 3;
    auto ax = [&](const TPointF& p) { return double(vertical ? p.Y : p.X); };
    auto ay = [&](const TPointF& p) { return double(vertical ? p.X : p.Y); };
    const double ya = ay(A), yb = ay(B), yc = ay(C), py = ay(P);
    const double xa = ax(A), xb = ax(B), xc = ax(C), px = ax(P);
    const double tol = Tol;
    // Cheap rejections on the control points: all on one side of the ray's line, or all behind P.
    if ((ya < py - tol && yb < py - tol && yc < py - tol) || (ya > py + tol && yb > py + tol && yc > py + tol))
        return 0;
    if (positive ? (xa < px - tol && xb < px - tol && xc < px - tol)
                 : (xa > px + tol && xb > px + tol && xc > px + tol))
        return 0;
    // Levels are rounded to multiples of tol and the ray sits two thirds of a step above one, so
    // no end lies on it, and an end shared by two pieces is on the same side for both. With tol
    // 0.5 and py 1.1 the ray is at 1.333; ends at 1.2 and 1.3 go to 1.0 and 1.5. Tol must not be
    // 0.
    auto snap = [&](double v) { return std::nearbyint(v / tol) * tol; };
    const double sa = snap(ya), sb = snap(yb), sc = snap(yc);
    const double Y = snap(py) + (2.0 / 3.0) * tol;
    const bool upA = sa > Y, upB = sb > Y, upC = sc > Y;
    if ((upA && upB && upC) || (!upA && !upB && !upC))
        return 0;
    auto far = [&](double x) { return positive ? x <= px : x > px; };
    const bool farA = far(xa), farB = far(xb), farC = far(xc);
    if (farA && farB && farC)
        return 0;
    // With every point ahead of P, where the crossing lies no longer matters. If A and C are on
    // opposite sides there is exactly one; if only B is apart there may be none or two, and the
    // quadratic must decide.
    if (!farA && !farB && !farC) {
        const bool onlyB = upB && !upA && !upC;
        const bool onlyAC = upA && upC && !upB;
        if (!onlyB && !onlyAC)
            return 1;
    }
    const double wd = w;
    sfloat4 k{};
    // Numerator minus Y times denominator, built from the rounded levels so that the roots agree
    // with the side flags above.
    k[0] = sa - Y;
    k[1] = 2 * (Y * (1 - wd) - sa + wd * sb);
    k[2] = 2 * (wd - 1) * Y + sa - 2 * wd * sb + sc;
    double r[2];
    if (!QuadRootsInRange(k, r[0], r[1], 0))
        return 0;
    int n = 0;
    for (double u : r) {
        if (u < 0)
            continue;
        const double s = 1 - u;
        const double num = s * s * xa + 2 * u * s * wd * xb + u * u * xc;
        const double D = s * s + 2 * u * s * wd + u * u;
        // Compares without dividing, which keeps the sense because D is positive for weights above
        // -1. The test is the exact opposite of far, so a crossing at P itself counts for the
        // negative directions only.
        if (positive ? num > px * D : num <= px * D)
            ++n;
    }
    return n;
}

// Recs holds a usable result only for a return of 2 or 3; a single cut is written there before it
// may still be rejected with 1.
int QRSplitAtLine(const TPointF& A, const TPointF& B, const TPointF& C, float w, float V, float Tol, bool Horizontal,
                  TQRSplitRec (&Recs)[3])
{
    auto co = [&](const TPointF& p) { return double(Horizontal ? p.Y : p.X); };
    const double a = co(A), b = co(B), c = co(C), v = V, tol = Tol;
    if ((a < v - tol && b < v - tol && c < v - tol) || (a > v + tol && b > v + tol && c > v + tol))
        return 0;
    auto inBand = [&](double x) { return std::fabs(x - v) <= tol; };
    const bool aIn = inBand(a), cIn = inBand(c);
    if (aIn && cIn)
        return 1;
    // Points inside the band count as on the line, so an arc that merely touches it from one side
    // is reported as contact without a cut.
    const double oa = inBand(a) ? 0 : a - v, ob = inBand(b) ? 0 : b - v, oc = inBand(c) ? 0 : c - v;
    if ((oa <= 0 && ob <= 0 && oc <= 0) || (oa >= 0 && ob >= 0 && oc >= 0))
        return 1;
    const double wd = w;
    sfloat4 k{};
    k[0] = a - v;
    k[1] = 2 * (v * (1 - wd) - a + wd * b);
    k[2] = 2 * (wd - 1) * v + a - 2 * wd * b + c;
    double r0, r1;
    if (!QuadRootsInRange(k, r0, r1, 0))
        return (aIn || cIn) ? 1 : 0;
    double cuts[2];
    int n = 0;
    // Cuts at the very ends would make empty pieces, and a second root not above the first is
    // dropped, so cuts is strictly ascending.
    for (double r : {r0, r1})
        if (r > 1e-5 && r < 0.99999 && (n == 0 || r > cuts[n - 1]))
            cuts[n++] = r;
    if (n == 0)
        return 1;
    if (n == 2) {
        // The middle of each of the three spans shows whether that span stays within the band; a
        // cut beside such a span is dropped, since it would split off a piece that never leaves
        // the line.
        auto sampleIn = [&](double t) { return inBand(co(QREval(A, B, C, float(t), w))); };
        const bool s0 = sampleIn(cuts[0] / 2), s1 = sampleIn((cuts[0] + cuts[1]) / 2), s2 = sampleIn((cuts[1] + 1) / 2);
        if (!aIn) {
            if (s0) {
                cuts[0] = cuts[1];
                n = 1;
                if (s1 || (cIn && s2))
                    return 1;
            }
        } else if (s1) {
            if (cIn)
                return 1;
            n = 1;
        } else if (cIn && s2)
            n = 1;
    }
    if (n == 1) {
        TQRSplitRec &L = Recs[0], &R = Recs[1];
        QRSplitAt(A, B, C, float(cuts[0]), w, L.A, L.B, L.C, R.A, R.B, R.C, L.w, R.w);
        bool above = false, below = false;
        // R.A is left out because it is the joint L.C. The cut stands only if the pieces reach
        // beyond the band on both sides.
        for (const TPointF* p : {&L.A, &L.B, &L.C, &R.B, &R.C}) {
            above = above || co(*p) > v + tol;
            below = below || co(*p) < v - tol;
        }
        return above && below ? 2 : 1;
    }
    const float t0 = float(cuts[0]), t1 = float(cuts[1]);
    // The literal 0 and 1 send the outer pieces through QRSubSpline's one-sided shortcuts; only
    // the middle piece needs both cuts.
    QRSubSpline(A, B, C, 0, t0, w, Recs[0].A, Recs[0].B, Recs[0].C, Recs[0].w);
    QRSubSpline(A, B, C, t0, t1, w, Recs[1].A, Recs[1].B, Recs[1].C, Recs[1].w);
    QRSubSpline(A, B, C, t1, 1, w, Recs[2].A, Recs[2].B, Recs[2].C, Recs[2].w);
    return 3;
}
