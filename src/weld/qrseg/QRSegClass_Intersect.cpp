// Point relations, intersections, coincidence, top-of tests and crossing classification of
// TQRSegment.
#include "curves/numeric/BrentOptim.h"
#include "curves/QRUtils.h"
#include "foundation/base/FloatMath.h"
#include "foundation/geometry/PtMath.h"
#include "platform/Exceptions.h"
#include "weld/qrseg/QRSegClass.h"
#include <algorithm>
#include <cmath>

namespace qrseg {

namespace {
// Answers geometric questions about segments that are either a line or an arc with start, control
// and end points and a weight. Point tests combine the sign and gradient of the arc's implicit
// field with distances measured against its chord. Intersection code turns each pair into a
// polynomial of degree four or less, and every root is then checked against the other segment
// before it is listed. The top-of tests order segments that meet at a junction, and the crossing
// classification builds on them to write winding deltas and overlap counts into the segments.
// Methods that read the field or the bounds call Validate first.
const char* const QRSegClassIntersectUnit = "QRSegClass";
constexpr double Pi = 3.14159265358979323846;

using ptmath::f32::Sub;
using ptmath::Cross;
using ptmath::Dot;
// The tolerance applies to each axis separately, so the accepted area is a square: with tol 10,
// points (10, 10) apart agree although they are about 14.1 apart.
bool QRSegClassIntersectAgreeTol(const TPointF& a, const TPointF& b, double tol)
{
    return std::fabs(double(a.X) - b.X) <= tol && std::fabs(double(a.Y) - b.Y) <= tol;
}

using Poly = std::array<double, 6>;

// Whether the control triangles of two curves (each holds its curve) lie more than d apart: along
// x or y, or across a side of either triangle.
bool HullsApart(const TPointF* a, const TPointF* b, double d)
{
    auto lo = [](const TPointF* p, auto c) { return std::min({c(p[0]), c(p[1]), c(p[2])}); };
    auto hi = [](const TPointF* p, auto c) { return std::max({c(p[0]), c(p[1]), c(p[2])}); };
    // The unary plus turns both lambdas into plain function pointers. Without it they would have
    // two unrelated types and could not share one initializer list.
    for (auto c : {+[](const TPointF& p) { return double(p.X); }, +[](const TPointF& p) { return double(p.Y); }})
        if (hi(a, c) + d < lo(b, c) || hi(b, c) + d < lo(a, c))
            return true;
    // Each side of p with q wholly beyond it, away from p's third corner (either way for a flat p).
    auto across = [d](const TPointF* p, const TPointF* q) {
        for (int k = 0; k < 3; ++k) {
            const TPointF &s = p[k], &e = p[(k + 1) % 3], &o = p[(k + 2) % 3];
            const double nx = -(double(e.Y) - s.Y), ny = double(e.X) - s.X;
            // The normal (nx, ny) is not scaled to unit length, so d is multiplied by the length
            // of the side instead. This spares a division and stays defined for a side of zero
            // length.
            const double reach = d * std::sqrt(nx * nx + ny * ny);
            const double side = nx * (double(o.X) - s.X) + ny * (double(o.Y) - s.Y);
            // The third corner rules out the side on which p itself lies. For a flat p the value
            // is 0 and both directions stay open. A side of zero length gives v = 0 and reach = 0,
            // so the strict tests below prove nothing from it.
            bool above = side <= 0, below = side >= 0;
            for (int m = 0; m < 3 && (above || below); ++m) {
                const double v = nx * (double(q[m].X) - s.X) + ny * (double(q[m].Y) - s.Y);
                above = above && v > reach;
                below = below && v < -reach;
            }
            if (above || below)
                return true;
        }
        return false;
    };
    // Both calls are needed, because the line that separates two triangles may run along a side of
    // just one of them.
    return across(a, b) || across(b, a);
}

// Coefficients run from the constant term upwards. Two quadratics give at most degree 4, so slot 5
// of the result stays 0.
Poly Mul(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    Poly r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[size_t(i + j)] += a[size_t(i)] * b[size_t(j)];
    return r;
}
// Keeps the three-slot form, with a zero on top, so that the result can go straight into Mul: {1,
// 4, 3} becomes {4, 6, 0}.
std::array<double, 3> Deriv(const std::array<double, 3>& a) { return {a[1], 2 * a[2], 0}; }

// Compares exactly, so it catches a contact found twice with identical parameters but not one that
// differs by a rounding step.
bool Listed(const TIntersectionList& L, float t1, float t2)
{
    for (auto& p : L)
        if (p->T1 == t1 && p->T2 == t2)
            return true;
    return false;
}

// The list owns the new item, but the item holds plain pointers to the segments, which must
// therefore outlive any use of them through the list.
void AddItem(TIntersectionList& L, TQRSegment* S, TQRSegment* O, float t1, float t2)
{
    auto p = std::make_unique<TIntersectionPt>();
    p->Seg1 = S;
    p->Seg2 = O;
    p->T1 = t1;
    p->T2 = t2;
    L.push_back(std::move(p));
}
// Roots in [0, 1] of c0 + c1 t + ... + c4 t^4. Polynomials whose top terms vanish are solved at
// their true degree (the quartic root object needs a cubic or quartic).
int UnitRoots(const sfloat4& c, sfloat4& roots)
{
    double scale = 0;
    for (int i = 0; i < 5; ++i)
        scale = std::max(scale, std::fabs(c[size_t(i)]));
    // An all-zero polynomial vanishes for every t. It is reported as having no roots, since there
    // is no single place to name.
    if (scale == 0)
        return 0;
    int deg = 4;
    // The cutoff is relative to the largest coefficient: with a scale of 1e6, top terms up to 1e-6
    // count as rounding noise. Dividing by such a term would send roots far off.
    while (deg > 0 && std::fabs(c[size_t(deg)]) <= 1e-12 * scale)
        --deg;
    if (deg > 2) {
        TBrentQuarticRootObj solver(c);
        return solver.GetClampedRoots(0, 1, roots);
    }
    double r[2];
    const int n = deg == 0 ? 0 : SolveQuadratic(c[0], c[1], deg == 2 ? c[2] : 0.0, r, 0);
    int k = 0;
    for (int i = 0; i < n; ++i)
        if (r[i] >= 0 && r[i] <= 1)
            roots[size_t(k++)] = r[i];
    return k;
}
} // namespace

// Returns the parameter of the nearest point, or -1 if that point is too far away. MinDist2 is a
// squared distance. A line needs a distance strictly below the limit, while a curve also accepts
// one equal to it.
float TQRSegment::GetClosestTValue(const TPointF& aPt, float MinDist2)
{
    if (FIsLine) {
        const float t = ClampS(PtProjectParam(FStartPt, FEndPt, aPt), 0, 1);
        return PtDistSqr(aPt, Eval(t)) < MinDist2 ? t : -1;
    }
    // A negative weight bends the curve to the far side of the chord, out of the control triangle,
    // so the quick rejection is kept to positive weights.
    if (FWeight > 0) {
        // The arc lies in its control triangle: a point well beyond the reach from the triangle's box
        // is beyond it from every point the search below can evaluate (the margin covers the
        // rounding of Eval), so the answer is no point.
        const double reach = std::sqrt(double(MinDist2)) + 256 + 1e-5 * (std::fabs(aPt.X) + std::fabs(aPt.Y));
        const double x0 = std::min({FStartPt.X, FCurvePt.X, FEndPt.X}),
                     x1 = std::max({FStartPt.X, FCurvePt.X, FEndPt.X});
        const double y0 = std::min({FStartPt.Y, FCurvePt.Y, FEndPt.Y}),
                     y1 = std::max({FStartPt.Y, FCurvePt.Y, FEndPt.Y});
        if (aPt.X < x0 - reach || aPt.X > x1 + reach || aPt.Y < y0 - reach || aPt.Y > y1 + reach)
            return -1;
    }
    // The ends are measured first because the nearest point can be an end where the distance has
    // no stationary point. On a tie the start is kept.
    double bestT = 0;
    double best = PtDistSqr(FStartPt, aPt);
    const double dEnd = PtDistSqr(FEndPt, aPt);
    if (dEnd < best) {
        best = dEnd;
        bestT = 1;
    }
    // Moving the origin to aPt makes the squared distance C·C for a curve point C. It is
    // stationary where C·C' = 0, and that is the polynomial built in k.
    const std::array<double, 2> a{double(FStartPt.X) - aPt.X, double(FStartPt.Y) - aPt.Y};
    const std::array<double, 2> b{double(FCurvePt.X) - aPt.X, double(FCurvePt.Y) - aPt.Y};
    const std::array<double, 2> c{double(FEndPt.X) - aPt.X, double(FEndPt.Y) - aPt.Y};
    sfloat4 k{};
    // Near weight 1 the curve is treated as a plain parabola a + 2pt + qt². Half the derivative of
    // its squared length is the cubic ap + (aq + 2pp)t + 3pq t² + qq t³. It proposes candidates,
    // whose distances are still measured through Eval.
    if (std::fabs(FWeight - 1.0) < 0.01) {
        double ap = 0, aq = 0, pp = 0, pq = 0, qq = 0;
        for (int i = 0; i < 2; ++i) {
            const double p = b[size_t(i)] - a[size_t(i)], q = a[size_t(i)] - 2 * b[size_t(i)] + c[size_t(i)];
            ap += a[size_t(i)] * p;
            aq += a[size_t(i)] * q;
            pp += p * p;
            pq += p * q;
            qq += q * q;
        }
        k[0] = ap;
        k[1] = aq + 2 * pp;
        k[2] = 3 * pq;
        k[3] = qq;
    } else {
        const double w = FWeight;
        // This is the denominator (1-t)² + 2wt(1-t) + t², multiplied out in powers of t.
        const std::array<double, 3> D{1, 2 * w - 2, 2 - 2 * w};
        const auto dD = Deriv(D);
        for (int i = 0; i < 2; ++i) {
            const double ai = a[size_t(i)], bi = b[size_t(i)], ci = c[size_t(i)];
            const std::array<double, 3> N{ai, -2 * ai + 2 * w * bi, ai - 2 * w * bi + ci};
            const auto dN = Deriv(N);
            const Poly p1 = Mul(dN, D), p2 = Mul(N, dD);
            std::array<double, 3> G{};
            // G is the numerator of the derivative of N/D. The t³ terms of N'D and ND' are both
            // 2·N[2]·D[2] and cancel, so three coefficients are enough and N times G stays a
            // quartic.
            for (int j = 0; j < 3; ++j)
                G[size_t(j)] = p1[size_t(j)] - p2[size_t(j)];
            const Poly term = Mul(N, G);
            for (int j = 0; j < 5; ++j)
                k[size_t(j)] += term[size_t(j)];
        }
    }
    sfloat4 roots{};
    const int n = UnitRoots(k, roots);
    for (int i = 0; i < n; ++i) {
        const double t = roots[size_t(i)];
        // Roots at exactly 0 or 1 are skipped, as both ends have already been measured. The others
        // may be nearest or farthest points, so each one has to beat the best distance so far.
        if (t > 0 && t < 1) {
            const double d = PtDistSqr(Eval(float(t)), aPt);
            if (d < best) {
                best = d;
                bestT = t;
            }
        }
    }
    return best > MinDist2 ? -1.0f : float(bestT);
}

// Returns a bit set: 1 means near the curve, 2 that the later position tests against the chord
// were reached, 4 that the field is positive at Pt. A line or nearly flat arc answers just 1 or 0.
int32_t TQRSegment::HitTest(const TPointF& Pt, float Tol)
{
    Validate();
    // The arc rises w / (1 + w) of the control point's height above the chord. At weight 0.1 that
    // is about 9 percent, so below it the chord stands in for the arc.
    if (FIsLine || FWeight < 0.1f) {
        double best = double(Tol) * Tol;
        float x, y;
        return SegNearestUpdateXY(FStartPt.X, FStartPt.Y, FEndPt.X, FEndPt.Y, Pt.X, Pt.Y, best, x, y) ? 1 : 0;
    }
    const double dx = double(Pt.X) - FStartPt.X, dy = double(Pt.Y) - FStartPt.Y;
    const TField f = Field();
    const double F = FieldAt(f, Pt);
    const int32_t inside = F > 0 ? 4 : 0;
    const double gx = 2 * f.a * dx + f.b * dy + f.d;
    const double gy = f.b * dx + 2 * f.c * dy + f.e;
    // Estimates the distance as |F| divided by the gradient length, squared and multiplied out so
    // that a zero gradient causes no division. With F = 20 and gradient (6, 8) the estimate is 2,
    // so Tol 2 gives 400 >= 400 and the point is near.
    const bool near = double(Tol) * Tol * (gx * gx + gy * gy) >= F * F;
    const TPointF ch = Sub(FEndPt, FStartPt);
    const double L = std::sqrt(Dot(ch, ch));
    // With both ends on one point the chord has no direction, and the divisions by L below would
    // fail. The near bit is not reported in this case.
    if (L == 0)
        return inside;
    double hc = Cross(ch, Sub(FCurvePt, FStartPt)) / L;
    double hp = Cross(ch, Sub(Pt, FStartPt)) / L;
    // Flips both heights if needed, so that the control point is on the positive side and the
    // tests below need no case for the direction of the bend.
    if (hc <= 0) {
        hc = -hc;
        hp = -hp;
    }
    const double ap = Dot(ch, Sub(Pt, FStartPt)) / L, ac = Dot(ch, Sub(FCurvePt, FStartPt)) / L;
    const double w = FWeight;
    if (hp < -Tol)
        return inside;
    // Compares the height with the arc's top at w·hc / (w + 1). For w = 1 and hc = 100 the top is
    // 50: with Tol 5 a height of 56 gives 102 > 100 and leaves here, while 55 gives exactly 100
    // and goes on.
    if ((w + 1) * (hp - Tol) > w * hc)
        return 2;
    // The point must lie beyond both the chord's end and the foot of the control point, because an
    // arc whose control point overhangs the chord can reach past that end.
    if ((ap < -Tol && ap < ac - Tol) || (ap > L + Tol && ap > ac + Tol))
        return inside + 2;
    return inside + 2 + (near ? 1 : 0);
}

// For a curve this is the near bit of HitTest. For a line the nearest point is measured directly,
// and a distance of exactly MinDist does not count.
bool TQRSegment::IsNearPt(const TPointF& aPt, float MinDist)
{
    if (!FIsLine)
        return (HitTest(aPt, MinDist) & 1) != 0;
    const float t = ClampS(PtProjectParam(FStartPt, FEndPt, aPt), 0, 1);
    return PtDistSqr(aPt, Eval(t)) < double(MinDist) * MinDist;
}

// Applies the position tests of HitTest as grounds for refusal. All points go through the field
// test first, since the field covers the whole conic and the second pass is what ties them to this
// stretch of it. An empty list passes unless the chord has zero length.
bool TQRSegment::AreAllPtsNear(const TPoint2DArray& Pts, float MaxErr)
{
    Validate();
    const double e2 = double(MaxErr) * MaxErr;
    const TField f = Field();
    for (const TPointF& P : Pts) {
        const double dx = double(P.X) - FStartPt.X, dy = double(P.Y) - FStartPt.Y;
        const double F = FieldAt(f, P);
        const double gx = 2 * f.a * dx + f.b * dy + f.d;
        const double gy = f.b * dx + 2 * f.c * dy + f.e;
        if (F * F > e2 * (gx * gx + gy * gy))
            return false;
    }
    const TPointF ch = Sub(FEndPt, FStartPt);
    const double L = std::sqrt(Dot(ch, ch));
    if (L == 0)
        return false;
    const double hc0 = Cross(ch, Sub(FCurvePt, FStartPt)) / L;
    // Gives the side on which the control point lies, so that heights in the loop count as
    // positive towards the bulge.
    const double sg = hc0 < 0 ? -1 : 1;
    const double hc = hc0 * sg;
    const double ac = Dot(ch, Sub(FCurvePt, FStartPt)) / L;
    const double w = FWeight;
    for (const TPointF& P : Pts) {
        const double hp = Cross(ch, Sub(P, FStartPt)) / L * sg;
        const double ap = Dot(ch, Sub(P, FStartPt)) / L;
        if (hp < -MaxErr || (w + 1) * (hp - MaxErr) > w * std::fabs(hc) || (ap < -MaxErr && ap < ac - MaxErr) ||
            (ap > L + MaxErr && ap > ac + MaxErr))
            return false;
    }
    return true;
}

// Tests the area between arc and chord, which a line does not have. The triangle test is needed
// because the field's sign describes the whole conic, including parts beyond the ends of this arc.
bool TQRSegment::PtInSegment(const TPointF& pt)
{
    if (FIsLine)
        return false;
    Validate();
    return PtInBoundsTol(pt, FBounds, 0) && PtInTriangle(FStartPt, FCurvePt, FEndPt, pt) && GetFieldValue(pt) < 0;
}

// The sign is the reverse of FieldAt, so a negative value here matches the positive field that
// HitTest reports with bit 4.
double TQRSegment::GetFieldValue(const TPointF& aPt)
{
    Validate();
    return -FieldAt(aPt);
}

// The coefficients apply to offsets from FStartPt, not to absolute coordinates, and keep the sign
// of FieldAt rather than that of GetFieldValue.
sfloat4 TQRSegment::GetFieldCoeffs()
{
    Validate();
    const TField f = Field();
    sfloat4 r{};
    r[0] = f.a;
    r[1] = f.b;
    r[2] = f.c;
    r[3] = f.d;
    r[4] = f.e;
    return r;
}

// Treats the curve as a plain parabola and does not use FWeight. The result is 0 on the parabola
// and negative on its inner side. A line, or a curve too flat to divide by, falls back to the
// negated side of the chord.
double TQRSegment::QuadFieldValue(const TPointF& aPt) const
{
    if (!FIsLine) {
        const double x0 = FStartPt.X, y0 = FStartPt.Y, x1 = FCurvePt.X, y1 = FCurvePt.Y, x2 = FEndPt.X, y2 = FEndPt.Y;
        const double ky = y0 - 2 * y1 + y2, kx = x0 - 2 * x1 + x2;
        // Solves u(t) = pu, giving t = o ± √r, then multiplies the gaps in v at both solutions: T²
        // - rU². No root is taken, so a negative r is fine. For (0,0), (1,1), (2,0), the point (1,
        // 0.25) gives -0.5, (1, 0.5) gives 0 and (1, 1) gives 1.
        auto calc = [](double k, double u0, double u1, double pu, double kv, double v0, double v1, double pv) {
            const double m = 2 * (u1 - u0);
            const double o = SafeDivD(-m, 2 * k);
            const double r = SafeDivD(m * m - 4 * k * (u0 - pu), 4 * k * k);
            const double mv = 2 * (v1 - v0);
            const double T = pv - v0 - kv * o * o - kv * r - mv * o;
            const double U = 2 * kv * o + mv;
            return T * T - r * U * U;
        };
        // The coordinate with the larger second difference is the one solved for, because calc
        // divides by it.
        if (std::fabs(ky) > std::fabs(kx) && std::fabs(ky) >= 1e-10)
            return calc(ky, y0, y1, aPt.Y, kx, x0, x1, aPt.X);
        if (std::fabs(kx) >= std::fabs(ky) && std::fabs(kx) >= 1e-10)
            return calc(kx, x0, x1, aPt.X, ky, y0, y1, aPt.Y);
    }
    return -double(PtSideOfLine(FStartPt, FEndPt, aPt));
}

// Returns the field of DstSeg along this curve as a quartic in t, constant term first. The field
// is multiplied by the square of this curve's denominator, which makes it a true polynomial, so
// five samples at t = 0, 1/4, 1/2, 3/4 and 1 fix it.
sfloat4 TQRSegment::GetFieldFunction(TQRSegment* DstSeg)
{
    Validate();
    DstSeg->Validate();
    const double w = FWeight;
    const TPointF A = FStartPt, B = FCurvePt, C = FEndPt;
    auto comb = [&](double ka, double kb, double kc, double den) {
        return TPointF(float((ka * A.X + kb * B.X + kc * C.X) / den), float((ka * A.Y + kb * B.Y + kc * C.Y) / den));
    };
    // These are the denominators at the quarter points and at the middle. At t = 1/4 the point
    // weights are 9, 6w and 1 over 16, which add up to (6w + 10) / 16 = (3w + 5) / 8. For w = 1
    // both factors are 1.
    const double q = (3 * w + 5) / 8, h = (w + 1) / 2;
    const TField f = DstSeg->Field();
    const double g0 = DstSeg->FieldAt(f, A);
    const double g1 = DstSeg->FieldAt(f, comb(9, 6 * w, 1, 6 * w + 10)) * q * q;
    const double g2 = DstSeg->FieldAt(f, comb(1, 2 * w, 1, 2 * w + 2)) * h * h;
    const double g3 = DstSeg->FieldAt(f, comb(1, 6 * w, 9, 6 * w + 10)) * q * q;
    const double g4 = DstSeg->FieldAt(f, C);
    sfloat4 r{};
    // These rows turn the five evenly spaced samples into power coefficients. They hold just for
    // this spacing, so the sample points and the rows must change together.
    r[4] = 32.0 / 3 * (g0 - 4 * g1 + 6 * g2 - 4 * g3 + g4);
    r[3] = -16.0 / 3 * (5 * g0 - 18 * g1 + 24 * g2 - 14 * g3 + 3 * g4);
    r[2] = 2.0 / 3 * (35 * g0 - 104 * g1 + 114 * g2 - 56 * g3 + 11 * g4);
    r[1] = 1.0 / 3 * (-25 * g0 + 48 * g1 - 36 * g2 + 16 * g3 - 3 * g4);
    r[0] = g0;
    return r;
}

// T1 and T2 are parameters on this segment, with -1 for none. When a curve is met twice, T1 is the
// smaller. For a curve, Pt1 and Pt2 stand for an endless line, so a hit may lie beyond either of
// them.
bool TQRSegment::IntersectRay(const TPointF& Pt1, const TPointF& Pt2, double& T1, double& T2) const
{
    T1 = -1;
    T2 = -1;
    if (FIsLine) {
        double t, u;
        const bool ok = SegIntersectParamsD(FStartPt, FEndPt, Pt1, Pt2, t, u);
        if (ok)
            T1 = t;
        return ok;
    }
    const TPointF Dl = Sub(Pt2, Pt1);
    // Each cross product is the control point's scaled distance from the line, so the curve meets
    // the line where their weighted blend is 0. With w = 1 and values 3, -5, 3 the equation is 3 -
    // 16t + 16t² = 0, with roots 0.25 and 0.75.
    const double sA = Cross(Dl, Sub(FStartPt, Pt1)), sB = Cross(Dl, Sub(FCurvePt, Pt1)),
                 sC = Cross(Dl, Sub(FEndPt, Pt1));
    const double w = FWeight;
    double roots[2] = {-1, -1};
    const int n = SolveQuadratic(sA, 2 * (w * sB - sA), sA - 2 * w * sB + sC, roots, 0);
    if (n == 1) {
        if (roots[0] >= 0 && roots[0] <= 1)
            T1 = roots[0];
    } else if (n == 2) {
        double kept[2];
        int k = 0;
        for (int i = 0; i < 2; ++i)
            if (roots[i] >= 0 && roots[i] <= 1)
                kept[k++] = roots[i];
        if (k >= 1)
            T1 = kept[0];
        if (k == 2) {
            T2 = kept[1];
            if (T2 < T1)
                std::swap(T1, T2);
        }
    }
    return T1 >= 0;
}

// Picks the meeting point nearer to Pt1; on an exact tie the second one is taken. When it returns
// -1, aPt and SqrDist are left unchanged.
float TQRSegment::IntersectRayOnce(const TPointF& Pt1, const TPointF& Pt2, TPointF& aPt, float& SqrDist) const
{
    double T1, T2;
    if (!IntersectRay(Pt1, Pt2, T1, T2))
        return -1;
    const TPointF p1 = Eval(float(T1));
    const double d1 = PtDistSqr(Pt1, p1);
    TPointF p2;
    double d2 = 1e20;
    if (T2 >= 0) {
        p2 = Eval(float(T2));
        d2 = PtDistSqr(Pt1, p2);
    }
    if (d2 > d1) {
        aPt = p1;
        SqrDist = float(d1);
        return float(T1);
    }
    aPt = p2;
    SqrDist = float(d2);
    return float(T2);
}

// Checks a candidate parameter x of this segment before listing it. The root may belong to the
// endless line or whole conic behind O, so the point must also lie within snap distance of O
// itself.
void TQRSegment::AddIntersectionAt(float x, TQRSegment* O, TIntersectionList& L)
{
    // Allows a little rounding past the ends before clamping: 1.00005 becomes 1, while 1.001 is
    // dropped.
    if (x < -1e-4f || x > 1.0001f)
        return;
    x = ClampS(x, 0, 1);
    const TPointF P = Eval(x);
    // Meetings close to any of the four ends are the business of AddEndPtContacts. Listing them
    // here too would add a second item with slightly different parameters, which Listed would not
    // catch.
    if (PtDistSqr(P, FStartPt) < SnapDist2 || PtDistSqr(P, FEndPt) < SnapDist2 ||
        PtDistSqr(P, O->FStartPt) < SnapDist2 || PtDistSqr(P, O->FEndPt) < SnapDist2)
        return;
    const float t = O->GetClosestTValue(P, SnapDist2);
    if (t == -1)
        return;
    if (Listed(L, x, t))
        return;
    AddItem(L, this, O, x, t);
}

// Tests each end of either segment against the other one. A shared corner is found from both
// sides: if this segment ends where O starts, the first test adds (1, 0) and the last finds the
// same pair, which Listed stops.
void TQRSegment::AddEndPtContacts(TQRSegment* O, TIntersectionList& L)
{
    // A shared end point is met exactly at that end: the projection of a line's own end point can
    // come out a rounding step short of 1, which would list one contact twice.
    auto closest = [](TQRSegment* S, const TPointF& P) {
        if (P == S->FStartPt)
            return 0.0f;
        if (P == S->FEndPt)
            return 1.0f;
        return S->GetClosestTValue(P, SnapDist2);
    };
    float t = closest(this, O->FStartPt);
    if (t > -1)
        AddItem(L, this, O, t, 0);
    t = closest(this, O->FEndPt);
    if (t > -1 && !Listed(L, t, 1))
        AddItem(L, this, O, t, 1);
    t = closest(O, FStartPt);
    if (t > -1 && !Listed(L, 0, t))
        AddItem(L, this, O, 0, t);
    t = closest(O, FEndPt);
    if (t > -1 && !Listed(L, 1, t))
        AddItem(L, this, O, 1, t);
}

// A null Seg2 gives a null result, whereas two segments that do not meet give an empty list.
std::unique_ptr<TIntersectionList> TQRSegment::BuildIntersectionList(TQRSegment* Seg2, bool IncludeEndPts)
{
    if (!Seg2)
        return nullptr;
    auto result = std::make_unique<TIntersectionList>();
    AddIntersectionsWith(Seg2, IncludeEndPts, *result);
    return result;
}

// L should be empty on entry, because its size is read below as the number of end contacts between
// these two segments. The items may name either segment as Seg1, so callers that need a fixed
// order use ReOrder.
void TQRSegment::AddIntersectionsWith(TQRSegment* Seg2, bool IncludeEndPts, TIntersectionList& L)
{
    Validate();
    Seg2->Validate();
    // Two curves whose hulls lie further apart than any contact or crossing found below (within
    // the snap distance of the other curve, with the rounding margin GetClosestTValue allows) have
    // none: this spares the quartic.
    if (!FIsLine && !Seg2->FIsLine && FWeight > 0 && Seg2->FWeight > 0) {
        const TPointF a[3] = {FStartPt, FCurvePt, FEndPt}, b[3] = {Seg2->FStartPt, Seg2->FCurvePt, Seg2->FEndPt};
        double far = 0;
        for (const TPointF* h : {a, b})
            for (int k = 0; k < 3; ++k)
                far = std::max(far, std::fabs(double(h[k].X)) + std::fabs(double(h[k].Y)));
        if (HullsApart(a, b, 2 * (SnapDist + 256 + 1e-5 * far)))
            return;
    }
    // As a cosine this is about 0.4 degrees.
    const float par = 0.999975f;
    if (IncludeEndPts) {
        // Coinciding segments have no single crossing point, so the overlap is counted on both and
        // nothing is listed.
        if (IsSameSeg(Seg2)) {
            ++FOverlapCount;
            ++Seg2->FOverlapCount;
            return;
        }
        // When this segment lies on Seg2's predecessor and its own successor lies on Seg2, the two
        // paths run together through the joint. The shared corner is then part of an overlap and
        // not a contact. The next test covers the opposite order.
        TQRSegment* P = Seg2->FPrev;
        if (P && P != this && Seg2 != FNext && IsSameSeg(P) && FNext && FNext->IsSameSeg(Seg2))
            return;
        TQRSegment* Q = Seg2->FNext;
        if (Q && Q != this && Seg2 != FPrev && IsSameSeg(Q) && FPrev && FPrev->IsSameSeg(Seg2))
            return;
        AddEndPtContacts(Seg2, L);
        if (L.size() == 2 && FIsLine && Seg2->FIsLine) {
            const bool t1 = (L[0]->T1 == 0 && L[1]->T1 == 1) || (L[0]->T1 == 1 && L[1]->T1 == 0);
            const bool t2 = (L[0]->T2 == 0 && L[1]->T2 == 1) || (L[0]->T2 == 1 && L[1]->T2 == 0);
            if (t1 || t2)
                return;
        }
    }
    const TPointF dir = Sub(FEndPt, FStartPt);
    if (FIsLine) {
        // A straight line meets a conic at most twice, so two end contacts leave nothing further
        // to find.
        if (L.size() == 2)
            return;
        if (!Seg2->FIsLine) {
            if (L.size() == 1) {
                // If the line leaves the shared end along the curve's tangent, both possible
                // meetings fall together at that end and no second one exists. T2 = 0 is the
                // curve's start, hence the exit gradient; T2 = 1 is its end.
                if (L[0]->T2 == 0 && VecsParallelCos(dir, Seg2->GetExitGradient(), par))
                    return;
                if (L[0]->T2 == 1 && VecsParallelCos(dir, Seg2->GetEntryGradient(), par))
                    return;
            }
            double T1, T2;
            // The roles are swapped so that the curve is the one solved for. Items added here
            // therefore have the curve as Seg1 and this line as Seg2.
            Seg2->IntersectRay(FStartPt, FEndPt, T1, T2);
            if (T1 > -1)
                Seg2->AddIntersectionAt(float(T1), this, L);
            if (T2 > -1)
                Seg2->AddIntersectionAt(float(T2), this, L);
        } else if (L.empty()) {
            double T1, T2;
            IntersectRay(Seg2->FStartPt, Seg2->FEndPt, T1, T2);
            if (T1 > -1)
                AddIntersectionAt(float(T1), Seg2, L);
        }
        return;
    }
    if (Seg2->FIsLine) {
        const TPointF d2 = Sub(Seg2->FEndPt, Seg2->FStartPt);
        if (L.size() == 1) {
            if (L[0]->T1 == 0 && VecsParallelCos(d2, GetExitGradient(), par))
                return;
            if (L[0]->T1 == 1 && VecsParallelCos(d2, GetEntryGradient(), par))
                return;
        }
        double T1, T2;
        IntersectRay(Seg2->FStartPt, Seg2->FEndPt, T1, T2);
        if (T1 > -1)
            AddIntersectionAt(float(T1), Seg2, L);
        if (T2 > -1)
            AddIntersectionAt(float(T2), Seg2, L);
        return;
    }
    sfloat4 roots{};
    // The field of Seg2 along this curve is zero where this curve meets the whole conic of Seg2.
    // AddIntersectionAt then drops the meetings that are off Seg2's own arc.
    const int n = UnitRoots(GetFieldFunction(Seg2), roots);
    for (int i = 0; i < n; ++i)
        if (roots[size_t(i)] > -0.1 && roots[size_t(i)] < 1.1)
            AddIntersectionAt(float(roots[size_t(i)]), Seg2, L);
    return;
}

// Expects Seg2 to start where this segment ends; that shared point is not itself tested. Two lines
// qualify if the second doubles back, as with (0,0) to (100,0) followed by a return to (40,0).
bool TQRSegment::PossiblyIntersectNeighbor(const TQRSegment* Seg2) const
{
    if (FIsLine && Seg2->FIsLine)
        return VecsAlignedCos(Sub(FEndPt, FStartPt), Sub(Seg2->FStartPt, Seg2->FEndPt), 0.999975f);
    if (FIsLine)
        return PtInTriangleOriented(Seg2->FEndPt, Seg2->FCurvePt, Seg2->FStartPt, FStartPt);
    if (Seg2->FIsLine)
        return PtInTriangleOriented(FStartPt, FCurvePt, FEndPt, Seg2->FEndPt);
    return SegMayCrossTriangle(FStartPt, FCurvePt, FEndPt, Seg2->FCurvePt, Seg2->FEndPt);
}

// Compares start with start and end with end, so a segment and its reversed copy do not match
// unless their ends nearly coincide. The weight is not compared.
bool TQRSegment::IsSameSeg(const TQRSegment* aSeg) const
{
    if (FIsLine != aSeg->FIsLine)
        return false;
    if (!QRSegClassIntersectAgreeTol(FStartPt, aSeg->FStartPt, 10) ||
        !QRSegClassIntersectAgreeTol(FEndPt, aSeg->FEndPt, 10))
        return false;
    return FIsLine || QRSegClassIntersectAgreeTol(FCurvePt, aSeg->FCurvePt, 10);
}

// Looks at the kind and the control point alone, so any two lines are equal here. Callers have to
// compare the ends themselves, as IsDifferentFrom does.
bool TQRSegment::IsEqualSeg(const TQRSegment* aSeg) const
{
    if (FIsLine)
        return aSeg->FIsLine;
    return !aSeg->FIsLine && QRSegClassIntersectAgreeTol(FCurvePt, aSeg->FCurvePt, 10);
}

// The ends must match exactly, while the control points may differ by up to 10 on each axis. The
// identity test comes first, so comparing a segment with itself skips the assertion.
bool TQRSegment::IsDifferentFrom(const TQRSegment* aValidSeg) const
{
    if (aValidSeg == this)
        return false;
    CV_ASSERT(!FIsDegen && !aValidSeg->FIsDegen, QRSegClassIntersectUnit);
    return !(FStartPt == aValidSeg->FStartPt && FEndPt == aValidSeg->FEndPt && IsEqualSeg(aValidSeg));
}

// Compares against a segment that runs the other way, so start is matched with end.
bool TQRSegment::IsDifferentFromReverse(const TQRSegment* aReverseSeg) const
{
    if (aReverseSeg == this)
        return false;
    CV_ASSERT(!FIsDegen && !aReverseSeg->FIsDegen, QRSegClassIntersectUnit);
    return !(FStartPt == aReverseSeg->FEndPt && FEndPt == aReverseSeg->FStartPt && IsMirrorSeg(aReverseSeg));
}

bool TQRSegment::IsCrossingMirror(TQRSegment* aSeg)
{
    if (aSeg == this)
        return false;
    TQRSegment* a = GetNonDegen();
    TQRSegment* b = aSeg->GetNonDegen();
    if (!a || !b)
        return false;
    // The argument has to leave from the exact point where this segment arrives.
    // SegCrossoverCounts also asks this across its two paths, so both must pass through the same
    // junction point.
    CV_ASSERT(a->FEndPt == b->FStartPt, QRSegClassIntersectUnit);
    return a->FStartPt == b->FEndPt && IsMirrorSeg(b);
}

bool TQRSegment::AreExitSegmentsParallel(const TQRSegment* Seg1, const TQRSegment* Seg2)
{
    CV_ASSERT(!Seg1->FIsDegen && !Seg2->FIsDegen, QRSegClassIntersectUnit);
    return VecsAlignedCos(Sub(Seg1->GetExitPt(), Seg1->FStartPt), Sub(Seg2->GetExitPt(), Seg2->FStartPt), 0.999975f);
}

// The first direction is turned round before the comparison, so this holds for two departures that
// point away from each other.
bool TQRSegment::AreSegmentsHeadOnAway(const TQRSegment* Seg1, const TQRSegment* Seg2)
{
    CV_ASSERT(!Seg1->FIsDegen && !Seg2->FIsDegen, QRSegClassIntersectUnit);
    return VecsAlignedCos(Sub(Seg1->FStartPt, Seg1->GetExitPt()), Sub(Seg2->GetExitPt(), Seg2->FStartPt), 0.999975f);
}

// Decides between two segments taken to leave the same point. If their ends nearly meet, within 10
// units, the signed areas decide; otherwise the far ends and the bulges do.
TQRSegment* TQRSegment::GetTopEffectiveSeg(TQRSegment* S1, TQRSegment* S2)
{
    if (PtDistSqr(S1->FEndPt, S2->FEndPt) < 100)
        return double(S1->SignedArea()) - S2->SignedArea() > 0 ? S1 : S2;
    // Half the cross product of the ends is the area of the triangle from the origin to the chord.
    // Taking it away makes the value independent of where the segment lies and leaves the signed
    // bulge.
    auto bulge = [](const TQRSegment* s) {
        return s->FIsLine ? 0.0 : double(s->SignedArea()) - Cross(s->FStartPt, s->FEndPt) / 2;
    };
    const double d1 = bulge(S1), d2 = bulge(S2);
    const double e = PtSideOfLine(S1->FStartPt, S1->FEndPt, S2->FEndPt);
    const double f = PtSideOfLine(S2->FStartPt, S2->FEndPt, S1->FEndPt);
    // True when the other segment's end lies inside this one's bulge. There the chord gives the
    // wrong order, because the arc passes on the other side of that end.
    const bool in1 = !S1->FIsLine && e * d1 <= 0 && S1->QuadFieldValue(S2->FEndPt) < 0;
    const bool in2 = !S2->FIsLine && f * d2 <= 0 && S2->QuadFieldValue(S1->FEndPt) < 0;
    const bool right = e <= 0;
    // Neither bulge is positive and at least one is negative. The next branch takes two
    // non-negative bulges, which includes two lines, and what remains after it has bulges of
    // opposite sign.
    if (d1 * d2 >= 0 && (d1 < 0 || d2 < 0)) {
        if (right)
            return in2 ? S1 : S2;
        return in1 ? S2 : S1;
    }
    if (d1 >= 0 && d2 >= 0) {
        if (right)
            return in1 ? S1 : S2;
        return in2 ? S2 : S1;
    }
    if (right) {
        if (d2 >= 0)
            return S2;
        return (in1 || in2) ? S1 : S2;
    }
    if (d1 >= 0)
        return S1;
    return (in1 || in2) ? S2 : S1;
}

// The top of two arrivals is the one on the right in the direction of travel, as for departures
// and as GetTopEntryRaySegs measures it. Seen from the junction the reversed copies swap sides, so
// the arrival whose reversed copy is NOT the top departure is the top arrival.
TQRSegment* TQRSegment::GetTopEntrySegsParallel(TQRSegment* Seg1, TQRSegment* Seg2)
{
    auto r1 = Seg1->ReverseCopy();
    auto r2 = Seg2->ReverseCopy();
    // The reversed copies are destroyed on return, so the answer is given in terms of the original
    // segments.
    return GetTopEffectiveSeg(r1.get(), r2.get()) == r1.get() ? Seg2 : Seg1;
}

TQRSegment* TQRSegment::GetTopEntrySegs(TQRSegment* Seg1, TQRSegment* Seg2)
{
    CV_ASSERT(!Seg1->FIsDegen && !Seg2->FIsDegen, QRSegClassIntersectUnit);
    // Arrivals from clearly different directions are ordered by their entry tangents, as
    // GetTopExitSegs orders departures: the chords the parallel rule compares can point elsewhere
    // (a piece that runs round a sharp bend arrives from the side its chord leaves to).
    const TPointF J = Seg1->FEndPt, E1 = Seg1->GetEntryPt(), E2 = Seg2->GetEntryPt();
    const TPointF u = Sub(E1, J), v = Sub(E2, J);
    // Within 5 degrees of the same or of opposite directions the side test is too sensitive to
    // rounding, so the parallel rule decides instead.
    if (!VecsAlignedDeg(u, v, 5) && !VecsAlignedDeg(u, {-v.X, -v.Y}, 5))
        return PtLeftOfLine(J, E1, E2) ? Seg2 : Seg1;
    return GetTopEntrySegsParallel(Seg1, Seg2);
}

// Returns null when the two depart in opposite directions, as neither is then on top. A caller
// that compares the result with its first segment reads that as not on top.
TQRSegment* TQRSegment::GetTopExitSegs(TQRSegment* Seg1, TQRSegment* Seg2)
{
    CV_ASSERT(Seg1->FStartPt == Seg2->FStartPt, QRSegClassIntersectUnit);
    CV_ASSERT(!Seg1->FIsDegen && !Seg2->FIsDegen, QRSegClassIntersectUnit);
    const TPointF S = Seg1->FStartPt, X1 = Seg1->GetExitPt(), X2 = Seg2->GetExitPt();
    if (VecsAlignedDeg(Sub(X1, S), Sub(X2, S), 5))
        return GetTopExitSegsParallel(Seg1, Seg2);
    if (AreSegmentsHeadOnAway(Seg1, Seg2))
        return nullptr;
    return PtLeftOfLine(S, X1, X2) ? Seg1 : Seg2;
}

// The temporary reversed copy dies with this call, so a win for it is reported as Seg2R.
TQRSegment* TQRSegment::GetTopEntryReverseSegs(TQRSegment* Seg1, TQRSegment* Seg2R)
{
    auto c = Seg2R->ReverseCopy();
    TQRSegment* r = GetTopEntrySegs(Seg1, c.get());
    return r == c.get() ? Seg2R : r;
}

TQRSegment* TQRSegment::GetTopExitReverseSegs(TQRSegment* Seg1, TQRSegment* Seg2R)
{
    auto c = Seg2R->ReverseCopy();
    TQRSegment* r = GetTopExitSegs(Seg1, c.get());
    // A null from GetTopExitSegs differs from the copy and is passed on as it is.
    return r == c.get() ? Seg2R : r;
}

// Seg itself, or where Rev a reversed copy of it, kept alive by Keep.
static TQRSegment* ReversedIf(TQRSegment* Seg, bool Rev, std::unique_ptr<TQRSegment>& Keep)
{
    if (!Rev)
        return Seg;
    Keep = Seg->ReverseCopy();
    return Keep.get();
}

// Orders two arrivals at Pt1 by their angle from the direction Pt2 to Pt1, and the larger angle
// wins. With Rev2, Seg2 is a departure viewed as an arrival, but the result still names Seg2
// itself.
TQRSegment* TQRSegment::GetTopEntryRaySegs(TQRSegment* Seg1, TQRSegment* Seg2, const TPointF& Pt1, const TPointF& Pt2,
                                           bool Rev2)
{
    CV_ASSERT(!Seg1->FIsDegen && !Seg2->FIsDegen, QRSegClassIntersectUnit);
    std::unique_ptr<TQRSegment> rc;
    TQRSegment* s2 = ReversedIf(Seg2, Rev2, rc);
    const TPointF E1 = Seg1->GetEntryPt(), E2 = s2->GetEntryPt();
    if (VecsAlignedDeg(Sub(Pt1, E1), Sub(Pt1, E2), 5)) {
        TQRSegment* r = GetTopEntrySegsParallel(Seg1, s2);
        CV_ASSERT(r != nullptr, QRSegClassIntersectUnit);
        return r == s2 ? Seg2 : r;
    }
    const TPointF ref = Sub(Pt1, Pt2);
    const float a1 = PtAngleBetween(ref, Sub(E1, Pt1)), a2 = PtAngleBetween(ref, Sub(E2, Pt1));
    CV_ASSERT(a1 != a2, QRSegClassIntersectUnit);
    return a1 > a2 ? Seg1 : Seg2;
}

// Counterpart for departures from Pt2, with Pt1 to Pt2 as the incoming direction. Here the smaller
// angle wins: 0.5 beats 1.0, while for arrivals 1.0 would win.
TQRSegment* TQRSegment::GetTopExitRaySegs(TQRSegment* Seg1, TQRSegment* Seg2, const TPointF& Pt1, const TPointF& Pt2,
                                          bool Rev2)
{
    CV_ASSERT(!Seg1->FIsDegen && !Seg2->FIsDegen, QRSegClassIntersectUnit);
    std::unique_ptr<TQRSegment> rc;
    TQRSegment* s2 = ReversedIf(Seg2, Rev2, rc);
    const TPointF X1 = Seg1->GetExitPt(), X2 = s2->GetExitPt();
    if (VecsAlignedDeg(Sub(X1, Pt2), Sub(X2, Pt2), 5)) {
        TQRSegment* r = GetTopExitSegsParallel(Seg1, s2);
        return r == s2 ? Seg2 : r;
    }
    const TPointF ref = Sub(Pt2, Pt1);
    const float a1 = PtAngleBetween(ref, Sub(X1, Pt2)), a2 = PtAngleBetween(ref, Sub(X2, Pt2));
    CV_ASSERT(a1 != a2, QRSegClassIntersectUnit);
    return a1 < a2 ? Seg1 : Seg2;
}

// Gives the turn from the end of SegIn into this segment, where 0 means straight on. A non-zero
// SnapTol rounds to its nearest multiple: 0.26 with a step of 0.1 becomes 0.3.
float TQRSegment::GetSegExitAngle(TQRSegment* SegIn, float SnapTol)
{
    float a = PtAngleBetween(SegIn->GetEntryGradient(), Sub(GetExitPt(), FStartPt));
    if (SnapTol != 0)
        a = float(std::nearbyint(a / SnapTol) * SnapTol);
    // Pi and -Pi are the same direction, straight back. The sign is therefore chosen by which of
    // the two segments is on top, so that a sort by angle puts it on the correct side.
    if (std::fabs(std::fabs(double(a)) - Pi) > 1e-6)
        return a;
    return GetTopEntryReverseSegs(SegIn, this) == this ? float(-Pi) : float(Pi);
}

// Compares how two paths pass one junction, with arrivals L1, L2 and departures R1, R2. Returns
// true if it changed the winding deltas, which go on the departures with opposite signs. A path
// with no usable arrival or departure gives false.
bool TQRSegment::SegCrossoverCounts(TQRSegment* Seg1, TQRSegment* Seg2)
{
    TQRSegment* L1 = Seg1->GetValidLeft();
    TQRSegment* L2 = Seg2->GetValidLeft();
    TQRSegment* R1 = Seg1->FNext ? Seg1->FNext->GetValidRight() : nullptr;
    TQRSegment* R2 = Seg2->FNext ? Seg2->FNext->GetValidRight() : nullptr;
    if (!L1 || !L2 || !R1 || !R2)
        return false;
    const TPointF J = L1->FEndPt;
    const TPointF E1 = L1->GetEntryPt(), E2 = L2->GetEntryPt();
    const TPointF X1 = R1->GetExitPt(), X2 = R2->GetExitPt();
    const bool sameIn = !L1->IsDifferentFrom(L2);
    const bool sameOut = !R1->IsDifferentFrom(R2);
    // A path that returns the way it came does not pass through the junction, so it cannot cross
    // the other one.
    if (L1->IsCrossingMirror(R1) || L2->IsCrossingMirror(R2))
        return false;
    auto winding = [&](int a, int b) {
        R1->FWindingDelta += a;
        R2->FWindingDelta += b;
        return true;
    };
    auto overlap = [](TQRSegment* X, TQRSegment* Y) {
        X->FOverlapCount = 1;
        Y->FOverlapCount = 1;
    };
    // A shared side counts as half a crossing. If path 1 is on top where the paths merge, that
    // adds (1, -1). If path 2 is on top where they part, that adds another (1, -1), making the (2,
    // -2) of a full crossing. If path 1 is on top again, the two halves cancel.
    if (sameIn) {
        overlap(L1, L2);
        if (sameOut) {
            overlap(R1, R2);
            return false;
        }
        return GetTopExitRaySegs(R1, R2, E1, J, false) == R1 ? winding(-1, 1) : winding(1, -1);
    }
    if (sameOut) {
        overlap(R1, R2);
        return GetTopEntryRaySegs(L1, L2, J, X1, false) == L1 ? winding(1, -1) : winding(-1, 1);
    }
    // Path 2 leaves along the way path 1 came in, so the shared piece runs in opposite directions.
    // L2 is then compared with R1 as if it were a departure.
    if (L1->IsCrossingMirror(R2)) {
        overlap(L1, R2);
        if (L2->IsCrossingMirror(R1)) {
            overlap(L2, R1);
            return false;
        }
        return GetTopExitRaySegs(R1, L2, E1, J, true) == R1 ? winding(1, -1) : winding(-1, 1);
    }
    if (L2->IsCrossingMirror(R1)) {
        overlap(L2, R1);
        return GetTopExitRaySegs(R2, L1, E2, J, true) == R2 ? winding(-1, 1) : winding(1, -1);
    }
    const TPointF dIn = Sub(J, E1);
    // A negative cosine means that the arm lies on the side of the junction from which path 1
    // arrives. Such arms are compared as arrivals and the others as departures, reversing a copy
    // where its direction does not fit.
    const float c1 = PtCosAngle(dIn, Sub(X1, J)), cB = PtCosAngle(dIn, Sub(E2, J)), cO = PtCosAngle(dIn, Sub(X2, J));
    auto topIn = [](TQRSegment* X, TQRSegment* Y, bool rev) {
        return (rev ? GetTopEntryReverseSegs(X, Y) : GetTopEntrySegs(X, Y)) == X;
    };
    auto topOut = [](TQRSegment* X, TQRSegment* Y) { return GetTopExitSegs(X, Y) == X; };
    if (c1 < 0) {
        if (cB < 0) {
            // Path 1 turns back here, so its two arms form a wedge. f tells whether L2 lies inside
            // it and g below whether R2 does. The paths cross when exactly one of them is inside.
            const bool f = topIn(L1, L2, false) && topIn(L2, R1, true);
            if (cO < 0) {
                const bool g = topIn(L1, R2, true) && topOut(R1, R2);
                if (f != g)
                    return f ? winding(2, -2) : winding(-2, 2);
            } else if (f) {
                return winding(2, -2);
            }
        } else if (cO < 0 && topIn(L1, R2, true) && topOut(R1, R2)) {
            return winding(-2, 2);
        }
        return false;
    }
    if (cB < 0) {
        // Path 1 goes on forward and L2 comes in beside L1. The paths cross if the one on top
        // before the junction is not on top after it.
        const bool f = topIn(L1, L2, false);
        if (cO < 0) {
            if (f != topIn(L1, R2, true))
                return f ? winding(2, -2) : winding(-2, 2);
        } else if (f != topOut(R1, R2)) {
            return f ? winding(2, -2) : winding(-2, 2);
        }
        return false;
    }
    // L2 comes from ahead, so its reversed copy is ranked against R1 as a departure. R2 is then
    // ranked on whichever side it leaves, and a differing answer means a crossing.
    const bool h = GetTopExitRaySegs(R1, L2, E1, J, true) == R1;
    if (cO < 0) {
        const bool k = topIn(L1, R2, true);
        if (h != k)
            return k ? winding(-2, 2) : winding(2, -2);
    } else if (h != (GetTopExitRaySegs(R1, R2, E1, J, false) == R1)) {
        return h ? winding(2, -2) : winding(-2, 2);
    }
    return false;
}

// The point is worked out once and kept, so later changes to T1 or T2 have no effect on it. A
// parameter of exactly 0 or 1 returns the stored end point, so the result matches that corner
// without rounding.
TPointF TIntersectionPt::GetIntersectionPt()
{
    if (FValid)
        return FPt;
    if (T1 == 0)
        FPt = Seg1->FStartPt;
    else if (T1 == 1)
        FPt = Seg1->FEndPt;
    else if (T2 == 0)
        FPt = Seg2->FStartPt;
    else if (T2 == 1)
        FPt = Seg2->FEndPt;
    else
        FPt = Seg1->Eval(T1);
    FValid = true;
    return FPt;
}

// Makes FirstSeg the first segment and returns true if it had to swap. FirstSeg should be one of
// the two, since any other pointer also causes a swap. A point already worked out remains correct.
bool TIntersectionPt::ReOrder(TQRSegment* FirstSeg)
{
    if (Seg1 == FirstSeg)
        return false;
    std::swap(Seg1, Seg2);
    std::swap(T1, T2);
    return true;
}

int32_t CompareSortedSegs(const TSortedSeg& a, const TSortedSeg& b)
{
    // The limit is 5 degrees in radians. Closer angles are settled by the parallel rule, which
    // puts the top segment first.
    if (std::fabs(double(a.Angle) - b.Angle) > 0.08726646)
        return SignOf(double(a.Angle) - b.Angle);
    if (a.Seg == b.Seg)
        return 0;
    return TQRSegment::GetTopExitSegsParallel(a.Seg, b.Seg) == a.Seg ? -1 : 1;
}

// The comparison need not be transitive, which std::sort would require: at 0, 4 and 8 degrees the
// neighbours are ordered by the parallel rule, but the outer two by angle.
void SortSortedSegs(std::vector<TSortedSeg>& L) { InsertionSort(L, CompareSortedSegs); }

} // namespace qrseg
