/*
 * Does the arithmetic of affine frames held as an origin and two edge vectors: building, storing,
 * inverting, composing and fitting them, and mapping corners through them. The six numbers are
 * those of a TViewMatrix in another order, so converting between the two is a plain copy. The same
 * record also serves as a corner triple whose last two fields are points, so callers must keep
 * track of which reading a value has. Inverting or fitting a degenerate input falls back to the
 * identity frame.
 */
#include "foundation/geometry/PosVector.h"
#include "foundation/base/FloatMath.h"
#include "foundation/geometry/PtMath.h"
#include "platform/Stream.h"
#include <cmath>

namespace {
using ptmath::P32;
// Signed area of the parallelogram spanned by the two vectors; it is zero when they are parallel
// or one of them is zero.
inline double Det(const TPosVector& f)
{
    return double(f.WidthVec.X) * f.HeightVec.Y - double(f.HeightVec.X) * f.WidthVec.Y;
}
// The linear part of f applied to the vector v.
inline TPointF LinearMap(const TPosVector& f, const TPointF& v)
{
    // OriginPt is left out because a vector is a difference of two points, in which the
    // translation cancels.
    return P32(double(v.X) * f.WidthVec.X + double(v.Y) * f.HeightVec.X,
               double(v.X) * f.WidthVec.Y + double(v.Y) * f.HeightVec.Y);
}
} // namespace

void WritePosVector(TStream& s, const TPosVector& f)
{
    for (const TPointF* p : {&f.OriginPt, &f.WidthVec, &f.HeightVec}) {
        s.WriteF32(p->X);
        s.WriteF32(p->Y);
    }
}

TPosVector ReadPosVector(TStream& s)
{
    TPosVector f;
    // The member order must match the list in WritePosVector, since the stream holds bare floats
    // without tags.
    for (TPointF* p : {&f.OriginPt, &f.WidthVec, &f.HeightVec}) {
        p->X = s.ReadF32();
        p->Y = s.ReadF32();
    }
    return f;
}

TPosVector MakePosVector(float w, float h, float x, float y) { return {{x, y}, {w, 0}, {0, h}}; }

TPosVector MakePosVectorRot(float w, float h, float x, float y, float angle, float skew)
{
    // The skew is a ratio rather than an angle: skew 0.5 with height 10 gives the height vector
    // (5, 10) before rotation.
    return {{x, y}, PtRotate(TPointF(w, 0), angle), PtRotate(TPointF(float(double(skew) * h), h), angle)};
}

TPosVector BoundsToPosVec(const TBounds2D& b, bool asCorners)
{
    TPosVector f{b.Min, {BoundsWidth(b), 0}, {0, BoundsHeight(b)}};
    // Turns the vectors into corner points. For Min (10, 20), width 30 and height 40, (30, 0)
    // becomes (40, 20) and (0, 40) becomes (10, 60).
    if (asCorners) {
        f.WidthVec = PtAdd(b.Min, f.WidthVec);
        f.HeightVec = PtAdd(b.Min, f.HeightVec);
    }
    return f;
}

TPointF PosVecFromPt(const TPosVector& f, const TPointF& p)
{
    const float dx = p.X - f.OriginPt.X, dy = p.Y - f.OriginPt.Y; // rounded to 32 bits
    const double det = Det(f);
    // Written as a negated comparison so that a NaN determinant also takes this exit.
    if (!(std::fabs(det) > 1e-10))
        return {2147483648.0f, 2147483648.0f};
    const TPointF& w = f.WidthVec;
    const TPointF& h = f.HeightVec;
    // Solves u WidthVec + v HeightVec = (dx, dy) by Cramer's rule. With origin (10, 20), width (2,
    // 0), height (0, 4) and p = (14, 28), the determinant is 8 and the result is (2, 2).
    return P32((double(dx) * h.Y - double(dy) * h.X) / det, (double(dy) * w.X - double(dx) * w.Y) / det);
}

float PosVecScale(const TPosVector& f)
{
    // The sum of both vectors is the image of the diagonal (1, 1), whose own length is the square
    // root of 2, hence the factor. Vectors (3, 0) and (0, 4) give 5 * 0.7071, about 3.54.
    const double x = double(f.WidthVec.X) + f.HeightVec.X, y = double(f.WidthVec.Y) + f.HeightVec.Y;
    return float(std::sqrt(x * x + y * y) * 0.7071067811865476);
}

TPosVector PosVecCompose(const TPosVector& a, const TPosVector& b)
{
    // The origin is a point and takes the full mapping through b; the two vectors take the linear
    // part alone.
    return {PosVecToPt(b, a.OriginPt), LinearMap(b, a.WidthVec), LinearMap(b, a.HeightVec)};
}

TPosVector PosVecInverse(const TPosVector& f)
{
    const double det = Det(f);
    if (std::fabs(det) < 1e-10)
        return IdentityPosVector;
    const TPointF& o = f.OriginPt;
    const TPointF& w = f.WidthVec;
    const TPointF& h = f.HeightVec;
    // The new origin is the old one negated and sent through the inverted linear part. Origin (10,
    // 20) with vectors (2, 0) and (0, 4) gives origin (-5, -5) with vectors (0.5, 0) and (0,
    // 0.25).
    return {P32((double(o.Y) * h.X - double(o.X) * h.Y) / det, (double(o.X) * w.Y - double(o.Y) * w.X) / det),
            P32(h.Y / det, -w.Y / det), P32(-h.X / det, w.X / det)};
}

TPosVector PosVecRotateScale(const TPosVector& f, float angle, float k)
{
    const double c = std::cos(double(angle)), s = std::sin(double(angle));
    // Turns and scales the vectors while the origin stays fixed, so the frame pivots on its own
    // origin. Width (2, 0) with a quarter turn and k = 3 becomes (0, 6).
    auto rs = [&](const TPointF& v) { return P32((v.X * c - v.Y * s) * k, (v.X * s + v.Y * c) * k); };
    return {f.OriginPt, rs(f.WidthVec), rs(f.HeightVec)};
}

bool PosVecEqual(const TPosVector& a, const TPosVector& b)
{
    // Tests squared distances with IsZeroUlps, whereas operator== on the struct compares the
    // coordinates exactly.
    return IsZeroUlps(PtDistSqr(a.OriginPt, b.OriginPt)) && IsZeroUlps(PtDistSqr(a.WidthVec, b.WidthVec)) &&
           IsZeroUlps(PtDistSqr(a.HeightVec, b.HeightVec));
}

TViewMatrix PosVecToViewMatrix(const TPosVector& f)
{
    return TViewMatrix(f.WidthVec.X, f.WidthVec.Y, f.HeightVec.X, f.HeightVec.Y, f.OriginPt.X, f.OriginPt.Y);
}

TPosVector ViewMatrixToPosVec(const TViewMatrix& v) { return {{v.edx, v.edy}, {v.em11, v.em12}, {v.em21, v.em22}}; }

IMatrix PosVecToMatrixObj(const TPosVector& f) { return TMatrixObj::Create(PosVecToViewMatrix(f)); }

TPosVector MatrixObjToPosVec(const IMatrix& m)
{
    if (!m)
        return IdentityPosVector;
    return ViewMatrixToPosVec(m->GetViewMatrix());
}

TCornerTriple BoundsToCorners(const TBounds2D& b) { return {b.Min, {b.Max.X, b.Min.Y}, {b.Min.X, b.Max.Y}}; }

static double Det3(double a1, double b1, double c1, double a2, double b2, double c2, double a3, double b3, double c3)
{
    return a1 * (b2 * c3 - b3 * c2) - b1 * (a2 * c3 - a3 * c2) + c1 * (a2 * b3 - a3 * b2);
}

TPosVector AffineFrom3Pts(const TCornerTriple& s, const TCornerTriple& d)
{
    const double x0 = s.OriginPt.X, y0 = s.OriginPt.Y, x1 = s.WidthVec.X, y1 = s.WidthVec.Y;
    const double x2 = s.HeightVec.X, y2 = s.HeightVec.Y;
    // Determinant of the rows (1, x_i, y_i), which is twice the signed area of the source
    // triangle; hence it vanishes for collinear corners.
    const double det = y0 * x2 - x0 * y2 - y0 * x1 + y2 * x1 + x0 * y1 - x2 * y1;
    if (std::fabs(det) < 1e-10)
        return IdentityPosVector;
    // Rows (1, x_i, y_i) against the destination coordinates, by Cramer's rule.
    auto solve = [&](double r0, double r1, double r2, double& o, double& kx, double& ky) {
        o = Det3(r0, x0, y0, r1, x1, y1, r2, x2, y2) / det;
        kx = Det3(1, r0, y0, 1, r1, y1, 1, r2, y2) / det;
        ky = Det3(1, x0, r0, 1, x1, r1, 1, x2, r2) / det;
    };
    double ox, a, b, oy, c, e;
    // The x and y outputs are independent systems over the same source rows. Mapping bounds (0,
    // 0)-(2, 2) onto (10, 10)-(14, 14) has det 4 and gives ox = 10, a = 2, b = 0.
    solve(d.OriginPt.X, d.WidthVec.X, d.HeightVec.X, ox, a, b);
    solve(d.OriginPt.Y, d.WidthVec.Y, d.HeightVec.Y, oy, c, e);
    // WidthVec collects the factors of the source x and HeightVec those of the source y, so the
    // solved pairs are regrouped here.
    return {P32(ox, oy), P32(a, c), P32(b, e)};
}

TPosVector AffineBoundsToBounds(const TBounds2D& a, const TBounds2D& b)
{
    return AffineFrom3Pts(BoundsToCorners(a), BoundsToCorners(b));
}

TCornerTriple PosVecMapCorners(const TPosVector& f, const TCornerTriple& t)
{
    return {PosVecToPt(f, t.OriginPt), PosVecToPt(f, t.WidthVec), PosVecToPt(f, t.HeightVec)};
}

static TPointF FourthCorner(const TCornerTriple& t)
{
    // Completes the parallelogram as P1 + P2 - P0: (0, 0), (4, 0) and (1, 3) give (5, 3).
    return P32(double(t.WidthVec.X) + t.HeightVec.X - t.OriginPt.X,
               double(t.WidthVec.Y) + t.HeightVec.Y - t.OriginPt.Y);
}

TTransformedBounds CornersToQuad(const TCornerTriple& t)
{
    // The fourth corner goes between P1 and P2 so that the points follow the outline instead of
    // crossing it.
    return {t.OriginPt, t.WidthVec, FourthCorner(t), t.HeightVec, t.OriginPt};
}

TBounds2D CornersBounds(const TCornerTriple& t)
{
    TBounds2D b{t.OriginPt, t.OriginPt};
    b = BoundsAddPt(b, t.WidthVec);
    b = BoundsAddPt(b, t.HeightVec);
    // The computed corner can be the outermost one; in a slanted box it may lie beyond the three
    // stored points.
    return BoundsAddPt(b, FourthCorner(t));
}

TBounds2D QuadBounds(const TTransformedBounds& q)
{
    TBounds2D b{q[0], q[0]};
    // Stops at four because the fifth point repeats q[0].
    for (int i = 1; i < 4; ++i)
        b = BoundsAddPt(b, q[size_t(i)]);
    return b;
}
