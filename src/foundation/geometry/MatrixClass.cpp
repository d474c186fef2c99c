/*
 * Implements the 2D affine matrix object and the free functions that multiply, invert and export
 * its six values. Points, bounds and rectangles are mapped straight from FM. Scale, angle, skew
 * and flags are computed together by Update when a getter asks for them, and kept until FChanged
 * is set again. A method that alters FM must therefore set FChanged, or the getters go on
 * returning values for the old matrix. Products are taken in doubles and rounded to float at the
 * end.
 */
#include "foundation/geometry/MatrixClass.h"
#include "foundation/base/FloatMath.h"
#include "platform/Exceptions.h"
#include <cmath>
#include <numbers>

static const char* const kMatrixClassUnit = "QVSrc\\Common\\GLGraphics3\\General\\MatrixClass";

TViewMatrix ViewMatrixInverse(const TViewMatrix& v)
{
    // The threshold is absolute, so a uniform scale below about 1e-6 already counts as singular,
    // its determinant being the square of the scale. Example: scale (2, 4) with translation (10,
    // 20) has determinant 8 and inverts to scale (0.5, 0.25) with translation (-5, -5).
    const double det = double(v.em11) * v.em22 - double(v.em12) * v.em21;
    if (std::fabs(det) < 1e-12)
        return IdentityViewMatrix;
    const double k = 1.0 / det;
    return TViewMatrix(float(v.em22 * k), float(-v.em12 * k), float(-v.em21 * k), float(v.em11 * k),
                       float((double(v.em21) * v.edy - double(v.em22) * v.edx) * k),
                       float((double(v.em12) * v.edx - double(v.em11) * v.edy) * k));
}

TViewMatrix ViewMatrixMultiply(const TViewMatrix& m, const TViewMatrix& n)
{
    // The products of two floats are exact in double, so this is an exact test without tolerance.
    // When it holds, n's translation is dropped along with its linear part.
    if (double(n.em11) * n.em22 == double(n.em12) * n.em21)
        return m;
    return TViewMatrix(float(double(m.em11) * n.em11 + double(m.em12) * n.em21),
                       float(double(m.em11) * n.em12 + double(m.em12) * n.em22),
                       float(double(m.em21) * n.em11 + double(m.em22) * n.em21),
                       float(double(m.em21) * n.em12 + double(m.em22) * n.em22),
                       float(double(m.edx) * n.em11 + double(m.edy) * n.em21 + n.edx),
                       float(double(m.edx) * n.em12 + double(m.edy) * n.em22 + n.edy));
}

TMatrix MatrixObjToMatrix(const IMatrix& m)
{
    TMatrix r;
    if (!m)
        return r;
    // Six of the entries are overwritten; the third column keeps what TMatrix's default
    // constructor gave it.
    const TViewMatrix v = m->GetViewMatrix();
    r.m11 = v.em11;
    r.m12 = v.em12;
    r.m21 = v.em21;
    r.m22 = v.em22;
    r.m31 = v.edx;
    r.m32 = v.edy;
    return r;
}

// --- Construction ------------------------------------------------------------------------------

TMatrixObj::TMatrixObj() : FM(IdentityViewMatrix) {}

TMatrixObj::TMatrixObj(float w, float h, float dx, float dy) : FM(w, 0, 0, h, dx, dy) {}

TMatrixObj::TMatrixObj(const TViewMatrix& vm) : FM(vm) {}

// Bounds from (10, 20) to (30, 60) give scale (20, 40) and translation (10, 20), so (1, 1) lands
// on (30, 60).
TMatrixObj::TMatrixObj(const TBounds2D& b) : FM(b.Max.X - b.Min.X, 0, 0, b.Max.Y - b.Min.Y, b.Min.X, b.Min.Y) {}

TMatrixObj::TMatrixObj(const TMatrixArray& m1, const TMatrixArray& m2)
    : FM(ViewMatrixMultiply(TViewMatrix(m1), TViewMatrix(m2)))
{
}

static const TMatrixArray& CheckedArray(const IMatrix& m, int line, const char* message, TMatrixArray& store)
{
    // The assertion has to come before the dereference on the next step. Line and message are
    // passed on to identify which operand was null.
    Assert(bool(m), kMatrixClassUnit, line, QString::fromLatin1(message));
    store = m->GetMatrixArray();
    return store;
}

TMatrixObj::TMatrixObj(const IMatrix& m1, const IMatrix& m2)
{
    TMatrixArray a1, a2;
    // m1 is checked first, so two null operands are reported as M1.
    CheckedArray(m1, 696, "M1 is Nil", a1);
    CheckedArray(m2, 697, "M2 is Nil", a2);
    FM = ViewMatrixMultiply(TViewMatrix(a1), TViewMatrix(a2));
}

// --- Mapping -----------------------------------------------------------------------------------

TPointF TMatrixObj::toPt(float x, float y) const { return MapByView(FM, x, y); }

TPointF TMatrixObj::toPt(const TPointF& p) const { return toPt(p.X, p.Y); }

TPointF TMatrixObj::InvtoPt(float x, float y) const
{
    const double det = double(FM.em11) * FM.em22 - double(FM.em12) * FM.em21;
    // With k at zero both offsets below become zero, which is how a singular matrix yields (0, 0)
    // without a division. Example: scale (2, 4), translation (10, 20) and input (14, 28) give k =
    // 0.125, c = 0.5, b = 1 and the result (2, 2).
    const double k = std::fabs(det) < 1e-12 ? 0.0 : 1.0 / det;
    const double c = k * (double(x) - FM.edx), b = k * (double(y) - FM.edy);
    return TPointF(float(FM.em22 * c - FM.em21 * b), float(FM.em11 * b - FM.em12 * c));
}

TPointF TMatrixObj::InvtoPt(const TPointF& p) const { return InvtoPt(p.X, p.Y); }

TPoint TMatrixObj::toPoint(float x, float y) const
{
    const TPointF p = toPt(x, y);
    return TPoint(RoundHalfDown(p.X), RoundHalfDown(p.Y));
}

TPoint TMatrixObj::toPoint(const TPointF& p) const { return toPoint(p.X, p.Y); }

TBounds2D TMatrixObj::toBounds(float x1, float y1, float x2, float y2) const
{
    // All four corners are needed because a rotated box can reach its extremes at any of them. The
    // unit square turned by 45 degrees has its diagonal corners at (0, 0) and (0, 1.414), while
    // the other two reach x = 0.707 and x = -0.707.
    TBounds2D b = MakeBoundsNorm(toPt(x1, y1), toPt(x2, y1));
    b = BoundsAddPt(b, toPt(x2, y2));
    return BoundsAddPt(b, toPt(x1, y2));
}

TBounds2D TMatrixObj::toBounds(const TBounds2D& b) const { return toBounds(b.Min.X, b.Min.Y, b.Max.X, b.Max.Y); }

TBounds2D TMatrixObj::InvtoBounds(float x1, float y1, float x2, float y2) const
{
    TBounds2D b = MakeBoundsNorm(InvtoPt(x1, y1), InvtoPt(x2, y1));
    b = BoundsAddPt(b, InvtoPt(x2, y2));
    return BoundsAddPt(b, InvtoPt(x1, y2));
}

TBounds2D TMatrixObj::InvtoBounds(const TBounds2D& b) const { return InvtoBounds(b.Min.X, b.Min.Y, b.Max.X, b.Max.Y); }

TRect TMatrixObj::toRect(float x1, float y1, float x2, float y2) const
{
    return BoundsToRect(toBounds(x1, y1, x2, y2));
}

TRect TMatrixObj::toRect(const TBounds2D& b) const { return BoundsToRect(toBounds(b)); }
TRect TMatrixObj::toRect(const TRect& r) const { return BoundsToRect(toBounds(RectToBounds(r))); }

// Copies the six values but not the derived ones; the new object starts with FChanged set and
// computes its own.
IMatrix TMatrixObj::Clone() const { return std::make_shared<TMatrixObj>(FM); }

bool TMatrixObj::Equals(const IMatrix& m) const
{
    if (!m)
        return false;
    // Reads the other matrix through the interface, so it need not be a TMatrixObj.
    const TViewMatrix o = m->GetViewMatrix();
    return FM.em11 == o.em11 && FM.em12 == o.em12 && FM.em21 == o.em21 && FM.em22 == o.em22 && FM.edx == o.edx &&
           FM.edy == o.edy;
}

IMatrix TMatrixObj::Inverse() const { return std::make_shared<TMatrixObj>(ViewMatrixInverse(FM)); }

void TMatrixObj::Transform(std::vector<TPointF>& pts) const
{
    for (auto& p : pts)
        p = toPt(p);
}

// --- Derived values ----------------------------------------------------------------------------

void TMatrixObj::Update() const
{
    // FChanged starts out true, so the first getter call on a new object computes everything. The
    // cached fields are mutable because the getters are const.
    if (!FChanged)
        return;
    const TPointF o = toPt(0, 0);

    // Differences rounded to 32 bits; the sum and its root in doubles, rounded once (so that the
    // identity reports exactly 1).
    const float diag = 0.70710677f;
    // The scale is the length of the mapped unit diagonal, with the mapped origin subtracted to
    // remove the translation. Scales 3 and 4 give the vector (2.12, 2.83) and so about 3.54, not a
    // separate factor per axis.
    const TPointF dp = toPt(diag, diag);
    const float ddx = dp.X - o.X, ddy = dp.Y - o.Y;
    float s = float(std::sqrt(double(ddx) * ddx + double(ddy) * ddy));
    // A diagonal that collapses to nothing reports scale 1, which also keeps the division for
    // FInvScale away from zero.
    if (s == 0)
        s = 1;
    FScale = s;
    FInvScale = SafeDivS(1, s);

    // If adding the off-diagonal magnitudes barely changes the diagonal sum, they are negligible
    // and the axes keep their places. The mirrored test further down finds swapped axes. Comparing
    // against the sum makes the tolerance relative to the size of the matrix.
    const float d = float(std::fabs(double(FM.em11)) + std::fabs(double(FM.em22)));
    const float od = float(std::fabs(double(FM.em12)) + std::fabs(double(FM.em21)));
    const float sum = float(double(d) + od);
    TMatrixFlags f = 0;
    if (UlpDist(d, sum) < 3) {
        // A flip, such as em11 = -1, misses mfOrthogonal but still gets mfRightAngle.
        if (FM.em11 > 0 && FM.em22 > 0)
            f |= mfOrthogonal;
        f |= mfRightAngle;
        if (UlpDist(FM.em11, 1) < 3 && UlpDist(FM.em22, 1) < 3) {
            f |= mfUniScale;
            if (UlpDist(FM.edx, 0) < 3 && UlpDist(FM.edy, 0) < 3)
                f |= mfIdentity;
        }
    } else if (UlpDist(od, sum) < 3) {
        f |= mfRightAngle | mf90Deg;
    }
    FFlags = f;

    // Subtracting the mapped origin leaves the images of the two unit axes, free of translation.
    const TPointF x = PtSub(toPt(1, 0), o), y = PtSub(toPt(0, 1), o);
    double angle = -std::atan2(double(x.Y), double(x.X));
    // Brings the negated atan2 result into 0 to 2 pi. Rotating the identity by pi/2 sends the x
    // axis to (0, 1), so the angle reads back as about 3 pi/2.
    if (angle < 0)
        angle += 2 * std::numbers::pi;
    const double skew = std::numbers::pi / 2 - (std::atan2(double(y.Y), double(y.X)) - angle);
    // If either value is not finite, for instance from a NaN in the matrix, both are stored as 0.
    if (std::isfinite(angle) && std::isfinite(skew)) {
        FAngle = float(angle);
        FSkew = float(skew);
    } else {
        FAngle = 0;
        FSkew = 0;
    }
    FChanged = false;
}

TMatrixFlags TMatrixObj::GetFlags() const
{
    Update();
    return FFlags;
}

float TMatrixObj::GetScale() const
{
    Update();
    return FScale;
}

float TMatrixObj::GetInvScale() const
{
    Update();
    return FInvScale;
}

float TMatrixObj::GetAngle() const
{
    Update();
    return FAngle;
}

float TMatrixObj::GetSkew() const
{
    Update();
    return FSkew;
}

// --- Changes -----------------------------------------------------------------------------------

void TMatrixObj::Rotate(float angle)
{
    const float c = float(std::cos(double(angle))), s = float(std::sin(double(angle)));
    // The rotation is the second factor, so the translation turns as well: (10, 0) becomes (0, 10)
    // after a quarter turn.
    FM = ViewMatrixMultiply(FM, TViewMatrix(c, s, -s, c, 0, 0));
    FChanged = true;
}

void TMatrixObj::Scale(float sx, float sy)
{
    FM.em11 *= sx;
    FM.em12 *= sx;
    FM.edx *= sx;
    FM.em21 *= sy;
    FM.em22 *= sy;
    FM.edy *= sy;
    FChanged = true;
}

// The translation stays as it is, so the mapped origin does not move. With width 20 at offset 10,
// a factor of 2 gives width 40 still at offset 10, where Scale would move the offset to 20.
void TMatrixObj::Resize(float sx, float sy)
{
    FM.em11 *= sx;
    FM.em22 *= sy;
    FChanged = true;
}

void TMatrixObj::Skew(float, float) { Assert(false, kMatrixClassUnit, 455, QStringLiteral("Not Implimented")); }

// The shift is added after the linear part and is not scaled by it: with scale 2, Translate(5, 0)
// sends x = 1 to 7.
void TMatrixObj::Translate(float dx, float dy)
{
    FM.edx += dx;
    FM.edy += dy;
    FChanged = true;
}

// Replaces the translation, so (0, 0) now maps exactly to (dx, dy).
void TMatrixObj::TranslateTo(float dx, float dy)
{
    FM.edx = dx;
    FM.edy = dy;
    FChanged = true;
}
