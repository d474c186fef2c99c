/*
 * Computes with cubic Bezier curves, and with a few quadratic curves and straight lines: building,
 * splitting, bounds, turning angles, flattening and ray crossings. A cubic carries both its
 * control points and its polynomial coefficients, and some functions read one form and some the
 * other, so whoever changes one must recompute the other before passing the curve on. Most
 * searches for a special parameter are reduced to a quadratic equation. The splitting functions
 * build on these searches and return how many of their output curves they have filled. No state is
 * shared between calls.
 */
#include "curves/BezUtils.h"
#include "curves/numeric/RootSolver.h"
#include "foundation/geometry/PtMath.h"
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;

using ptmath::Cross;

// Turns one coordinate of the control points into A t^3 + B t^2 + C t + D. Evenly spaced points 0,
// 1, 2, 3 give A = B = 0 and C = 3, a plain line. The sums run in double so that nearly equal
// floats lose less when subtracted.
void CalcCoeff(float p0, float p1, float p2, float p3, TCubicCoeffs& c)
{
    c.A = float(double(p3) - p0 + 3 * (double(p1) - p2));
    c.B = float(3 * (double(p0) - 2 * double(p1) + p2));
    c.C = float(3 * (double(p1) - p0));
    c.D = p0;
}

void CalcPts(const TCubicCoeffs& c, float& p0, float& p1, float& p2, float& p3)
{
    p0 = c.D;
    p1 = float(c.D + double(c.C) / 3);
    p2 = float(c.D + 2 * double(c.C) / 3 + double(c.B) / 3);
    p3 = float(double(c.D) + c.C + c.B + c.A);
}

// Rounds to the nearest integer, halves to even.
inline double RoundEven(double x) { return std::nearbyint(x); }

} // namespace

void BzrCalcCoeffs(TCubicBezier& Bzr)
{
    CalcCoeff(Bzr.Pts[0].X, Bzr.Pts[1].X, Bzr.Pts[2].X, Bzr.Pts[3].X, Bzr.xc);
    CalcCoeff(Bzr.Pts[0].Y, Bzr.Pts[1].Y, Bzr.Pts[2].Y, Bzr.Pts[3].Y, Bzr.yc);
}

void BzrCalcPts(TCubicBezier& Bzr)
{
    CalcPts(Bzr.xc, Bzr.Pts[0].X, Bzr.Pts[1].X, Bzr.Pts[2].X, Bzr.Pts[3].X);
    CalcPts(Bzr.yc, Bzr.Pts[0].Y, Bzr.Pts[1].Y, Bzr.Pts[2].Y, Bzr.Pts[3].Y);
}

// Second derivative, 6 A t + 2 B for each coordinate; it needs current coefficients.
TPointF BzrEvalGrad2(const TCubicBezier& Bzr, float t)
{
    return TPointF(float(6 * double(Bzr.xc.A) * t + 2 * double(Bzr.xc.B)),
                   float(6 * double(Bzr.yc.A) * t + 2 * double(Bzr.yc.B)));
}

TPointF BzrStartTangent(const TCubicBezier& Bzr)
{
    const TPointF* P = Bzr.Pts;
    // When the first handle is shorter than a hundredth of the distance from P[1] to P[2], its
    // direction is mostly rounding noise or zero, so the direction to P[2] is used. The factor is
    // 10000 because the distances are squared. If the first three points coincide, the result is a
    // zero vector.
    if (double(PtDistSqr(P[1], P[2])) > 10000.0 * PtDistSqr(P[0], P[1]))
        return TPointF(P[2].X - P[0].X, P[2].Y - P[0].Y);
    return TPointF(P[1].X - P[0].X, P[1].Y - P[0].Y);
}

TPointF BzrEndTangent(const TCubicBezier& Bzr)
{
    const TPointF* P = Bzr.Pts;
    // The mirror case at the end; the result still points in the direction of travel.
    if (double(PtDistSqr(P[3], P[1])) > 10000.0 * PtDistSqr(P[3], P[2]))
        return TPointF(P[3].X - P[1].X, P[3].Y - P[1].Y);
    return TPointF(P[3].X - P[2].X, P[3].Y - P[2].Y);
}

// The curve lies inside the hull of its control points, so this box contains it but may be larger
// than the curve.
TBounds2D BzrCPBounds(const TCubicBezier& Bzr)
{
    TBounds2D b = MakeBounds(Bzr.Pts[0], Bzr.Pts[0]);
    for (int i = 1; i < 4; ++i)
        b = BoundsAddPt(b, Bzr.Pts[i]);
    return b;
}

// Grows S by the ends and, where needed, by the points at which a coordinate turns back. Heights
// 0, 4, 4, 0 have their derivative zero at t = 0.5, where the curve is at 3, so the box grows to 3
// and not to 4.
TBounds2D BzrBounds(const TCubicBezier& Bzr, const TBounds2D& S)
{
    TBounds2D R = BoundsAddPt(BoundsAddPt(S, Bzr.Pts[0]), Bzr.Pts[3]);
    const TPointF* P = Bzr.Pts;
    auto grow = [&](const TCubicCoeffs& c) {
        float r1, r2;
        const int n = QuadRootsInMargin(3 * c.A, 2 * c.B, c.C, 0.0001f, r1, r2);
        if (n >= 1)
            R = BoundsAddPt(R, BzrEval(Bzr, r1));
        if (n >= 2)
            R = BoundsAddPt(R, BzrEval(Bzr, r2));
    };
    // If both handles lie within S on this axis, the curve cannot leave the box by more than its
    // ends, and the root search is skipped.
    if (P[1].X < S.Min.X || P[1].X > S.Max.X || P[2].X < S.Min.X || P[2].X > S.Max.X)
        grow(Bzr.xc);
    if (P[1].Y < S.Min.Y || P[1].Y > S.Max.Y || P[2].Y < S.Min.Y || P[2].Y > S.Max.Y)
        grow(Bzr.yc);
    return R;
}

// Signed area swept by the line from the origin to the curve. For a straight cubic with even
// spacing the weights add up to half of Cross(P[0], P[3]), the triangle with the origin. A single
// open curve depends on where the origin is; the sum around a closed outline does not.
float BzrSignedArea(const TCubicBezier& Bzr)
{
    const TPointF* P = Bzr.Pts;
    return float(0.05 * Cross(P[0], P[3]) + 0.3 * (Cross(P[0], P[1]) + Cross(P[2], P[3])) +
                 0.15 * (Cross(P[0], P[2]) + Cross(P[1], P[2]) + Cross(P[1], P[3])));
}

TCubicCoeffs HermiteToCubic(float p0, float p1, float m0, float m1)
{
    TCubicCoeffs c;
    c.D = p0;
    c.C = m0;
    // From the end conditions A + B = e and 3 A + 2 B = g follow A = g - 2 e and B = 3 e - g.
    const float e = float(double(p1) - m0 - p0);
    const float g = float(double(m1) - m0);
    c.A = float(double(g) - 2 * double(e));
    c.B = float(3 * double(e) - g);
    return c;
}

// dS and dE are derivatives by t, not handles: the first handle comes out a third of dS long.
TCubicBezier BzrFromPts(const TPointF& S, const TPointF& E, const TPointF& dS, const TPointF& dE)
{
    TCubicBezier b;
    b.xc = HermiteToCubic(S.X, E.X, dS.X, dE.X);
    b.yc = HermiteToCubic(S.Y, E.Y, dS.Y, dE.Y);
    BzrCalcPts(b);
    return b;
}

// The curve passes Q1 at t = 1/3 and Q2 at t = 2/3, whatever the distances between the points. The
// factors below are the solved equations for these two parameters.
TCubicBezier BzrThrough4Pts(const TPointF& Q0, const TPointF& Q1, const TPointF& Q2, const TPointF& Q3)
{
    TCubicBezier b;
    auto coord = [](float q0, float q1, float q2, float q3, TCubicCoeffs& c) {
        const double d1 = double(q1) - q0, d2 = double(q2) - q0, d3 = double(q3) - q0;
        c.A = float(13.5 * d1 - 13.5 * d2 + 4.5 * d3);
        c.B = float(-22.5 * d1 + 18 * d2 - 4.5 * d3);
        c.C = float(9 * d1 - 4.5 * d2 + d3);
        c.D = q0;
    };
    coord(Q0.X, Q1.X, Q2.X, Q3.X, b.xc);
    coord(Q0.Y, Q1.Y, Q2.Y, Q3.Y, b.yc);
    BzrCalcPts(b);
    return b;
}

TCubicBezier BzrThroughPtsAtT(const TPointF& Q0, const TPointF& Q1, const TPointF& Q2, const TPointF& Q3, float t1, float t2)
{
    // B(t) = (1-t)^3 P0 + 3t(1-t)^2 P1 + 3t^2(1-t) P2 + t^3 P3; solve the 2x2 system per coordinate.
    TCubicBezier b;
    b.Pts[0] = Q0;
    b.Pts[3] = Q3;
    const double a = t1, c = t2;
    // Becomes zero if t1 equals t2 or either is 0 or 1, so the two parameters must differ and lie
    // strictly between the ends.
    const float den = float(3 * a * (a - 1) * (a - c) * c * (c - 1));
    auto solve = [&](double p0, double q1, double q2, double p3, float& p1, float& p2) {
        const double s1 = 1 - a, s2 = 1 - c;
        // right-hand sides after moving the end terms over
        const double r1 = q1 - s1 * s1 * s1 * p0 - a * a * a * p3;
        const double r2 = q2 - s2 * s2 * s2 * p0 - c * c * c * p3;
        // [3a s1^2, 3a^2 s1; 3c s2^2, 3c^2 s2] [p1 p2]^T = [r1 r2]^T by Cramer's rule; the
        // determinant is -3 times 3 a (a-1)(a-c) c (c-1).
        const double n1 = r2 * a * a * s1 - r1 * c * c * s2;
        const double n2 = r1 * c * s2 * s2 - r2 * a * s1 * s1;
        p1 = SafeDivS(float(n1), den);
        p2 = SafeDivS(float(n2), den);
    };
    solve(Q0.X, Q1.X, Q2.X, Q3.X, b.Pts[1].X, b.Pts[2].X);
    solve(Q0.Y, Q1.Y, Q2.Y, Q3.Y, b.Pts[1].Y, b.Pts[2].Y);
    BzrCalcCoeffs(b);
    return b;
}

// Gives the same curve as a cubic: each handle goes two thirds of the way from its end to B.
// Points 0, 3, 6 become 0, 2, 4, 6.
TCubicBezier BzrFromQuad(const TPointF& A, const TPointF& B, const TPointF& C)
{
    TCubicBezier b;
    b.Pts[0] = A;
    b.Pts[1] = PtLerp(A, B, 0.6666667f);
    b.Pts[2] = PtLerp(C, B, 0.6666667f);
    b.Pts[3] = C;
    BzrCalcCoeffs(b);
    return b;
}

void BzrSplit(const TCubicBezier& Bzr, float t, TCubicBezier& L, TCubicBezier& R)
{
    const TPointF* P = Bzr.Pts;
    const TPointF p01 = PtLerp(P[0], P[1], t), p12 = PtLerp(P[1], P[2], t), p23 = PtLerp(P[2], P[3], t);
    const TPointF p012 = PtLerp(p01, p12, t), p123 = PtLerp(p12, p23, t);
    const TPointF M = PtLerp(p012, p123, t);
    // The ends are copied before anything is written, so L or R may be the same object as Bzr.
    const TPointF p0 = P[0], p3 = P[3];
    L.Pts[0] = p0;
    L.Pts[1] = p01;
    L.Pts[2] = p012;
    L.Pts[3] = M;
    R.Pts[0] = M;
    R.Pts[1] = p123;
    R.Pts[2] = p23;
    R.Pts[3] = p3;
    BzrCalcCoeffs(L);
    BzrCalcCoeffs(R);
}

float BzrTurnAngle(const TCubicBezier& Bzr, float a, float b)
{
    const float s1 = PtTriArea(Bzr.Pts[0], Bzr.Pts[1], Bzr.Pts[2]);
    const float s2 = PtTriArea(Bzr.Pts[1], Bzr.Pts[2], Bzr.Pts[3]);
    // The larger of the two triangles decides which way the control polygon turns.
    const float s = std::fabs(s1) > std::fabs(s2) ? s1 : s2;
    double turn = PtAngleBetween(BzrEvalGrad(Bzr, a), BzrEvalGrad(Bzr, b));
    // The angle between two directions cannot show a turn of more than half a circle. If its sign
    // disagrees with the polygon, a full turn is added or taken away: -90 degrees on a polygon
    // turning the positive way becomes 270.
    if (s >= 0 && turn < 0)
        turn += kTwoPi;
    else if (s < 0 && turn > 0)
        turn -= kTwoPi;
    return float(turn);
}

// Finds the roots of a t^2 + b t + c strictly between m and 1 - m, smaller first, and returns
// their number; unused outputs stay -1. A double root inside the range counts as two.
int QuadRootsInMargin(float a, float b, float c, float m, float& r1, float& r2)
{
    r1 = -1;
    r2 = -1;
    if (IsZeroUlps(a)) {
        if (IsZeroUlps(b))
            return 0;
        const float r = float(-double(c) / b);
        if (m < r && r < 1 - m) {
            r1 = r;
            return 1;
        }
        return 0;
    }
    const float h = float(-double(b) / 2);
    const float disc = float(double(h) * h - double(a) * c);
    if (disc < 0)
        return 0;
    const double s = std::sqrt(double(disc));
    // Taking the sum of larger size avoids subtracting nearly equal numbers; the other root
    // follows from the product c / a. For 8, -8, 1.5: h = 4, s = 2, q = 6, so the roots are 0.75
    // and 0.25.
    const double q = std::fabs(h - s) > std::fabs(h + s) ? h - s : h + s;
    float root1 = float(q / a);
    // With c = 0 one root is 0, and q may be 0 as well, so the division is skipped.
    float root2 = IsZeroUlps(c) ? 0.0f : float(c / q);
    const bool ok1 = !(root1 > 1 - m);
    const bool ok2 = !(root2 > 1 - m);
    if (ok2 && root2 > m) {
        if (ok1 && root1 > m) {
            r1 = std::fmin(root1, root2);
            r2 = std::fmax(root1, root2);
            return 2;
        }
        r1 = root2;
        return 1;
    }
    if (ok1 && root1 > m) {
        r1 = root1;
        return 1;
    }
    return 0;
}

int BzrInflexionTs(const TCubicBezier& Bzr, float& t1, float& t2)
{
    const TPointF* P = Bzr.Pts;
    const double ax = double(P[1].X) - P[0].X, ay = double(P[1].Y) - P[0].Y;
    const double bx = double(P[2].X) - 2.0 * P[1].X + P[0].X, by = double(P[2].Y) - 2.0 * P[1].Y + P[0].Y;
    const double cx = double(P[3].X) - 3.0 * P[2].X + 3.0 * P[1].X - P[0].X;
    const double cy = double(P[3].Y) - 3.0 * P[2].Y + 3.0 * P[1].Y - P[0].Y;
    // An inflexion is where the first and second derivatives are parallel. Their cross product
    // would be of third degree, but its cubic terms cancel, which leaves these three coefficients.
    // Roots right at the ends are left out by the margin.
    return QuadRootsInMargin(float(Cross(bx, by, cx, cy)), float(Cross(ax, ay, cx, cy)), float(Cross(ax, ay, bx, by)),
                             0.0001f, t1, t2);
}

bool BzrChordParallelTs(const TCubicBezier& Bzr, double& t1, double& t2)
{
    const double xA = Bzr.xc.A, xB = Bzr.xc.B, xC = Bzr.xc.C;
    const double yA = Bzr.yc.A, yB = Bzr.yc.B, yC = Bzr.yc.C;
    sfloat4 c{};
    // Sets the cross product of the chord and the derivative to zero. The chord is A + B + C in
    // each coordinate, and c holds the constant term first.
    c[0] = yC * (xA + xB) - xC * (yA + yB);
    c[1] = 2 * (yB * (xA + xC) - xB * (yA + yC));
    c[2] = 3 * (yA * (xB + xC) - xA * (yB + yC));
    return QuadRootsInRange(c, t1, t2, 0.01);
}

// Finds where the tangent has covered a given share of the turn. The share counts back from the
// end: f = 1 aims at the start direction and f = 0 at the end direction.
float BzrTAtTurnFraction(const TCubicBezier& Bzr, float f)
{
    // Taken slightly inside the ends, because the derivative at an end is zero when its handle
    // coincides with the end point.
    const TPointF T0 = BzrEvalGrad(Bzr, 0.001f), T1 = BzrEvalGrad(Bzr, 0.999f);
    const double phi = std::atan2(double(T0.Y), double(T0.X)) + (1 - double(f)) * PtAngleBetween(T0, T1);
    const double tau = std::tan(phi);
    const double kappa = std::tan(std::atan2(double(T0.X), double(T0.Y)) +
                                  (1 - double(f)) * PtAngleBetween(TPointF(T0.Y, T0.X), TPointF(T1.Y, T1.X)));
    const TCubicCoeffs &x = Bzr.xc, &y = Bzr.yc;
    float a, b, c;
    // tau is the wanted slope as y over x and kappa as x over y. The smaller one is used, so a
    // nearly vertical or horizontal tangent brings no huge factor into the equation.
    if (std::fabs(kappa) > std::fabs(tau)) {
        a = float(3 * (y.A - tau * x.A));
        b = float(2 * (y.B - tau * x.B));
        c = float(y.C - tau * x.C);
    } else {
        a = float(3 * (x.A - kappa * y.A));
        b = float(2 * (x.B - kappa * y.B));
        c = float(x.C - kappa * y.C);
    }
    const double disc = double(b) * b - 4.0 * a * c;
    if (disc < 0 || IsZeroUlps(a))
        return 0.5f;
    const double s = std::sqrt(disc);
    double u = (s - b) / (2.0 * a);
    // A first root outside 0 to 1 is marked negative so that the second is tried. A result too
    // close to an end, or no usable root, gives the middle, so callers get a value within 0.001 to
    // 0.999.
    if (u > 1)
        u = -1;
    if (u < 0)
        u = (-b - s) / (2.0 * a);
    if (u > 0.999)
        u = -1;
    else if (u < 0.001)
        u = 0;
    return (u > 0 && u < 1) ? float(u) : 0.5f;
}

bool BzrIsTiny(const TCubicBezier& Bzr, float tol)
{
    const TBounds2D b = BzrCPBounds(Bzr);
    return tol > b.Max.X - b.Min.X && tol > b.Max.Y - b.Min.Y;
}

int BzrFlattenCount(const TPointF& P0, const TPointF& P1, const TPointF& P2, const TPointF& P3, float tol)
{
    const double vx = (3.0 * P1.X - P0.X) - (3.0 * P2.X - P3.X);
    const double vy = (3.0 * P1.Y - P0.Y) - (3.0 * P2.Y - P3.Y);
    const float len = float(std::sqrt(vx * vx + vy * vy));
    // The vector is the curve's cubic part, which a quadratic piece cannot follow. That error
    // falls with the cube of the number of pieces, hence the cube root below: length 160 at
    // tolerance 1 gives 8, so 2 pieces.
    const double ratio = len / (double(tol) * 20);
    // A zero or negative tolerance must not raise: no length gives one piece, any length many.
    if (std::isnan(ratio) || ratio < 0)
        return 1;
    if (!(ratio < 1e18))
        return 1000000;
    const double n = RoundEven(PowerS(float(ratio), 0.33333334f));
    return n <= 0 ? 1 : int(n);
}

// Returns the number of pieces written; a tiny curve gives 0 and leaves the outputs untouched.
int BzrSplitAtInflexions(const TCubicBezier& Bzr, float tol, TCubicBezier& O1, TCubicBezier& O2, TCubicBezier& O3)
{
    if (BzrIsTiny(Bzr, tol))
        return 0;
    float t1, t2;
    int n = BzrInflexionTs(Bzr, t1, t2);
    const double tol2 = double(tol) * tol;
    // An inflexion near an end counts only if it is at least tol away from that end; otherwise the
    // split would leave a sliver.
    auto usable = [&](float t) {
        if (t >= 0.2f && t <= 0.8f)
            return true;
        const TPointF p = BzrEval(Bzr, t);
        if (t < 0.2f)
            return double(PtDistSqr(p, Bzr.Pts[0])) >= tol2;
        return double(PtDistSqr(p, Bzr.Pts[3])) >= tol2;
    };
    // t2 is judged first, so that when t1 is dropped the value moved into its place is either a
    // tested one or no longer counted.
    if (n == 2 && !usable(t2))
        n = 1;
    if (n >= 1 && !usable(t1)) {
        t1 = t2;
        --n;
    }
    if (n == 0) {
        O1 = Bzr;
        return 1;
    }
    if (n == 1) {
        BzrSplit(Bzr, t1, O1, O2);
        return 2;
    }
    BzrSplit(Bzr, t1, O1, O2);
    const TCubicBezier rest = O2;
    // t2 belongs to the whole curve and must be rescaled to the remainder: with t1 = 0.25 and t2 =
    // 0.75 the second cut is at 0.5 / 0.75 = 0.667.
    BzrSplit(rest, float((double(t2) - t1) / (1.0 - t1)), O2, O3);
    return 3;
}

// With split, the turns of an S-shaped curve add up instead of cancelling, because each piece
// between inflexions counts by its size.
float BzrTotalTurn(const TCubicBezier& Bzr, bool split)
{
    if (!split)
        return BzrTurnAngle(Bzr, 0, 1);
    TCubicBezier o[3];
    const int n = BzrSplitAtInflexions(Bzr, 0.01f, o[0], o[1], o[2]);
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += std::fabs(BzrTurnAngle(o[i], 0, 1));
    return float(sum);
}

// Decides the number of pieces for BzrSplitByTurn: a turn of 1.5 rad gives 1, 2.5 rad gives 2
// (quotient 1.28) and 4 rad gives 3 (quotient 2.04).
int BzrTurnPieceCount(const TCubicBezier& Bzr)
{
    // BzrTurnAngle(Bzr, 0, 1) without its arc tangent where the end tangents are less than a right
    // angle apart (positive dot): the angle's size is then at most pi / 2 < 1.96, and its sign is the
    // cross product's as long as the float angle cannot underflow to zero (an infinite dot comes with
    // a cross product that is infinite or not a number); a full turn added or taken away (the control
    // polygon turning the other way) leaves at least 3 pi / 2 >= 3.92.
    const TPointF a = BzrEvalGrad(Bzr, 0), b = BzrEvalGrad(Bzr, 1);
    const double c = Cross(a.X, a.Y, b.X, b.Y), d = double(a.X) * b.X + double(a.Y) * b.Y;
    if (d > 0 && (c == 0 || std::fabs(c) >= 0x1p-100 * d)) {
        const float s1 = PtTriArea(Bzr.Pts[0], Bzr.Pts[1], Bzr.Pts[2]);
        const float s2 = PtTriArea(Bzr.Pts[1], Bzr.Pts[2], Bzr.Pts[3]);
        const float s = std::fabs(s1) > std::fabs(s2) ? s1 : s2;
        return (s >= 0 && c < 0) || (s < 0 && c > 0) ? 3 : 1;
    }
    // One piece per 1.96 rad of turn, at most three; a turn that is not a number splits nothing.
    const double k = std::fabs(double(BzrTotalTurn(Bzr, false))) / 1.96;
    return k >= 2 ? 3 : (k >= 1 ? 2 : 1);
}

int BzrSplitByTurn(const TCubicBezier& Bzr, TCubicBezier& O1, TCubicBezier& O2, TCubicBezier& O3)
{
    const int n = BzrTurnPieceCount(Bzr);
    if (n == 1) {
        O1 = Bzr;
        return 1;
    }
    if (n == 2) {
        double r1, r2;
        float t;
        // Cuts where the tangent is parallel to the chord, preferring the root nearer the middle
        // when both are inside; otherwise cuts at half the turn.
        if (BzrChordParallelTs(Bzr, r1, r2)) {
            t = float(r1);
            if (r1 > 0 && r1 < 1 && r2 > 0 && r2 < 1 && std::fabs(r2 - 0.5) < std::fabs(r1 - 0.5))
                t = float(r2);
        } else
            t = BzrTAtTurnFraction(Bzr, 0.5f);
        BzrSplit(Bzr, t, O1, O2);
        return 2;
    }
    float t1 = BzrTAtTurnFraction(Bzr, 1.0f / 6), t2 = BzrTAtTurnFraction(Bzr, 5.0f / 6);
    // The shares count from the end of the curve, so the cut for 1/6 normally comes after the one
    // for 5/6.
    if (t1 > t2)
        std::swap(t1, t2);
    BzrSplit(Bzr, t1, O1, O2);
    // Both searches may fall back to 0.5; then there is a single cut and O3 stays unwritten.
    if (double(t2) - t1 < 1e-6)
        return 2;
    const TCubicBezier rest = O2;
    BzrSplit(rest, float((double(t2) - t1) / (1.0 - t1)), O2, O3);
    return 3;
}

// Length of the quadratic curve that passes through M at t = 0.5; M is a point on the curve, not
// its control point. The squared speed is P t^2 + Q t + R, and its root is integrated in closed
// form. S = 0, M = 1, E = 4 on a line gives P = 64, Q = R = 0 and length 4.
float QuadBzrLength(const TPointF& S, const TPointF& M, const TPointF& E)
{
    const float ax = float(2.0 * S.X - 4.0 * M.X + 2.0 * E.X), ay = float(2.0 * S.Y - 4.0 * M.Y + 2.0 * E.Y);
    const float dx = float(-3.0 * S.X + 4.0 * M.X - E.X), dy = float(-3.0 * S.Y + 4.0 * M.Y - E.Y);
    const double P = 4 * (double(ax) * ax + double(ay) * ay);
    const double Q = 4 * (double(ax) * dx + double(ay) * dy);
    const double R = double(dx) * dx + double(dy) * dy;
    auto chords = [&] { return float(std::sqrt(double(PtDistSqr(S, M))) + std::sqrt(double(PtDistSqr(M, E)))); };
    // M is then almost exactly halfway between S and E, so the curve is its chord, and dividing by
    // powers of P would be unstable.
    if (std::fabs(P) < 0.0001)
        return float(std::sqrt(double(PtDistSqr(S, E))));
    const double G = Q * Q - 4 * P * R;
    const double sP = std::sqrt(P), sPQR = std::sqrt(P + Q + R), sR = std::sqrt(R);
    const double arg1 = 2 * sP + Q / sP + 2 * sPQR;
    const double arg2 = Q / sP + 2 * sR;
    double L;
    if (G == 0) // both logarithm terms vanish; the arguments may be 0
        L = (2 * sP * (2 * P + Q) * sPQR - 2 * sP * Q * sR) / (8 * std::pow(P, 1.5));
    else {
        // Where rounding spoils the logarithms, the two chords through M stand in for the length.
        if (!(arg1 > 0) || !(arg2 > 0))
            return chords();
        L = (2 * sP * (2 * P + Q) * sPQR - G * std::log(arg1) - (2 * sP * Q * sR - G * std::log(arg2))) /
            (8 * std::pow(P, 1.5));
    }
    if (!std::isfinite(L))
        return chords();
    return float(L);
}

// Counts where the curve crosses the horizontal ray running from (X, Y) towards smaller x. The bit
// masks settle the simple cases without solving an equation.
int QuadRayCrossings(const TPointF& Q0, const TPointF& Q1, const TPointF& Q2, double X, double Y)
{
    const int m = (Q0.Y > Y ? 1 : 0) | (Q1.Y > Y ? 2 : 0) | (Q2.Y > Y ? 4 : 0);
    if (m == 0 || m == 7)
        return 0;
    const int o = (Q0.X > X ? 1 : 0) | (Q1.X > X ? 2 : 0) | (Q2.X > X ? 4 : 0);
    if (o == 7)
        return 0;
    // All points are at or left of X and the ends lie on different sides of Y, so there is exactly
    // one crossing. Masks 2 and 5 have both ends on the same side, where there may be none or two.
    if (o == 0 && m != 2 && m != 5)
        return 1;
    const double y0 = Q0.Y, y1 = Q1.Y, y2 = Q2.Y;
    const double x0 = Q0.X, x1 = Q1.X, x2 = Q2.X;
    sfloat4 c{};
    c[0] = y0 - Y;
    c[1] = 2 * (y1 - y0);
    c[2] = y0 - 2 * y1 + y2;
    double r[2];
    if (!QuadRootsInRange(c, r[0], r[1], 0))
        return 0;
    int n = 0;
    for (double t : r)
        if (t >= 0 && t * t * (x0 - 2 * x1 + x2) + 2 * t * (x1 - x0) + x0 < X)
            ++n;
    return n;
}

int BzrRayCrossings(const TPointF& P0, const TPointF& P1, const TPointF& P2, const TPointF& P3, const TPointF& Pt,
                    float tol, float grid)
{
    const double X = Pt.X, Y = Pt.Y, g = grid;
    const TPointF P[4] = {P0, P1, P2, P3};
    bool below = true, above = true, right = true;
    for (const TPointF& p : P) {
        below = below && p.Y < Y - g;
        above = above && p.Y > Y + g;
        right = right && p.X > X + g;
    }
    // Being wholly to the left is no reason to leave, since the ray runs that way. The margin g
    // allows for the snapping below; grid must not be zero.
    if (below || above || right)
        return 0;
    // The ray is moved two thirds of a cell off a grid line while the curve's heights are snapped
    // onto grid lines. With grid 1 and Y = 5.2 it runs at 5.667, so no joint lies on it, and a
    // crossing at a joint is not counted twice or missed.
    const double yStar = RoundEven(Y / g) * g + g * 0.6666666666666666;
    int n = BzrFlattenCount(P0, P1, P2, P3, tol);
    if (n > 32)
        n = 32;
    TCubicBezier b;
    b.Pts[0] = P0;
    b.Pts[1] = P1;
    b.Pts[2] = P2;
    b.Pts[3] = P3;
    BzrCalcCoeffs(b);
    auto snap = [&](TPointF p) {
        p.Y = float(RoundEven(p.Y / g) * g);
        return p;
    };
    int count = 0;
    TPointF s0 = BzrEval(b, 0);
    for (int i = 0; i < n; ++i) {
        const TPointF mp = BzrEval(b, float((i + 0.5) / n));
        const TPointF s1 = BzrEval(b, float(double(i + 1) / n));
        // The control point that makes the quadratic pass mp halfway: heights 0, 3, 2 give (12 - 0
        // - 2) / 2 = 5.
        const TPointF c(float((4.0 * mp.X - s0.X - s1.X) / 2), float((4.0 * mp.Y - s0.Y - s1.Y) / 2));
        count += QuadRayCrossings(snap(s0), snap(c), snap(s1), X, yStar);
        s0 = s1;
    }
    return count;
}

// Returns 0 if the line lies beyond tol on one side of the level, 1 if it touches the level
// without needing a cut, and 2 if it is cut. The segments are written only for 2.
int SplitLineAtLevel(const TPointF& A, const TPointF& B, float v, float tol, bool horizontal, TPointF (&Seg1)[2],
                     TPointF (&Seg2)[2])
{
    const double ca = horizontal ? A.Y : A.X, cb = horizontal ? B.Y : B.X;
    if ((ca < v - double(tol) && cb < v - double(tol)) || (ca > v + double(tol) && cb > v + double(tol)))
        return 0;
    const double a = ca - v, b = cb - v;
    if (std::fabs(a) <= tol && std::fabs(b) <= tol)
        return 1;
    // An end within tol counts as lying on the level, so a line that merely starts or ends there
    // is not cut into a tiny piece.
    const double a1 = std::fabs(a) <= tol ? 0 : a, b1 = std::fabs(b) <= tol ? 0 : b;
    if ((a1 <= 0 && b1 <= 0) || (a1 >= 0 && b1 >= 0))
        return 1;
    if (std::fabs(ca - v) < 1e-8)
        return 1;
    // For ends at 2 and 10 and level 4, t is 2 / 8 = 0.25.
    const float t = float(-(ca - v) / (cb - ca));
    const TPointF X = PtLerp(A, B, t);
    Seg1[0] = A;
    Seg1[1] = X;
    Seg2[0] = X;
    Seg2[1] = B;
    return 2;
}

bool BzrTangentApex(const TCubicBezier& Bzr, TPointF& Apex)
{
    const TPointF e = BzrEndTangent(Bzr);
    // The end tangent is reversed so that both directions point from the ends into the curve's
    // side, towards where they may meet.
    return TangentMeetPt(Bzr.Pts[0], BzrStartTangent(Bzr), Bzr.Pts[3], TPointF(-e.X, -e.Y), Apex);
}
