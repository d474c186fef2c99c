/*
 * Checks a shared 2D affine matrix object: the flags, scale, angle and skew derived from its six
 * floats, its mapping of points and bounds both ways, and its products and in-place changes.
 * Matrices are built through the Create overloads and used through IMatrix, so a change made
 * through one reference is seen by the others, and Clone gives a separate object. Singular input
 * has fixed fallback results, whereas null factors and Skew raise assertions. Exact comparison is
 * used where the arithmetic allows it, and a tolerance where rotation or division rounds.
 */
#include "foundation/geometry/MatrixClass.h"
#include "platform/Exceptions.h"
#include "support/Near.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

using corvane::test::Near;

namespace {
constexpr double kMatrixClassPi = std::numbers::pi;
// Rotations go through float cos/sin of a float angle: a few 1e-7 off.
constexpr double kRotTol = 1e-6;

// A point maps to x' = a*x + c*y + e and y' = b*x + d*y + f, so e and f are the translation.
IMatrix Mat(float a, float b, float c, float d, float e, float f)
{
    return TMatrixObj::Create(TViewMatrix(a, b, c, d, e, f));
}
} // namespace

TEST(MatrixFlags, DerivedFromTheSixValues)
{
    // A translation costs only the identity flag, and a mirrored axis also loses the orthogonal
    // and unit-scale flags. The last scale equals the length of the image of (1, 1), which is (1,
    // 1.5), divided by the square root of 2: about 1.275.
    const struct {
        TViewMatrix M;
        TMatrixFlags Flags;
        float Scale;
    } cases[] = {
        {IdentityViewMatrix, mfOrthogonal | mfRightAngle | mfUniScale | mfIdentity, 1},
        {TViewMatrix(2, 0, 0, 2, 0, 0), mfOrthogonal | mfRightAngle, 2},
        {TViewMatrix(-1, 0, 0, 1, 0, 0), mfRightAngle, 1},
        {TViewMatrix(0, 1, -1, 0, 0, 0), mfRightAngle | mf90Deg, 1},
        {TViewMatrix(1, 0, 0, 1, 3, 0), mfOrthogonal | mfRightAngle | mfUniScale, 1},
        {TViewMatrix(1, 0.5f, 0, 1, 0, 0), 0, float(std::sqrt(0.5 * (1 + 1.5 * 1.5)))},
    };
    for (const auto& c : cases) {
        const IMatrix m = TMatrixObj::Create(c.M);
        EXPECT_EQ(int(m->GetFlags()), int(c.Flags)) << c.M.em11 << " " << c.M.em12;
        EXPECT_TRUE(Near(m->GetScale(), c.Scale, 1e-6));
    }
    const IMatrix id = TMatrixObj::Create();
    EXPECT_EQ(id->GetScale(), 1);
    EXPECT_EQ(id->GetInvScale(), 1);
    EXPECT_EQ(id->GetAngle(), 0);
    EXPECT_EQ(id->GetSkew(), 0);
    const IMatrix zero = Mat(0, 0, 0, 0, 5, 5);
    EXPECT_EQ(zero->GetScale(), 1); // a collapsed matrix reports scale 1
}

TEST(MatrixFlags, RecomputedAfterChanges)
{
    const IMatrix m = TMatrixObj::Create();
    EXPECT_TRUE(m->GetFlags() & mfIdentity);
    // GetFlags was already read above, so a result kept from that call must not survive the
    // change.
    m->Translate(1, 0);
    EXPECT_FALSE(m->GetFlags() & mfIdentity);
    m->Resize(3, 3);
    EXPECT_TRUE(Near(m->GetScale(), 3, 1e-6));
    EXPECT_TRUE(Near(m->GetInvScale(), 1.0 / 3, 1e-7));
    m->Rotate(float(kMatrixClassPi / 2));
    EXPECT_TRUE(m->GetFlags() & mf90Deg);
    // Rotation by +90 degrees: the x axis maps to +y, the reported angle is 2 pi - pi/2.
    EXPECT_TRUE(Near(m->GetAngle(), 1.5 * kMatrixClassPi, kRotTol));
    // A shear of the y axis shows as skew.
    const IMatrix shear = Mat(1, 0, 1, 1, 0, 0);
    // The y axis maps to (1, 1), which leans 45 degrees away from (0, 1).
    EXPECT_TRUE(Near(shear->GetSkew(), kMatrixClassPi / 4, kRotTol));
    EXPECT_TRUE(Near(Mat(2, 0, 0, 2, 0, 0)->GetSkew(), 0, kRotTol));
}

TEST(MatrixMapping, PointsForwardAndBack)
{
    const IMatrix m = Mat(2, 1, -1, 3, 10, 20);
    EXPECT_EQ(m->toPt(1, 2), TPointF(10 + 2 - 2, 20 + 1 + 6));
    EXPECT_EQ(m->InvtoPt(m->toPt(TPointF(1, 2))), TPointF(1, 2));
    EXPECT_EQ(m->toPoint(0.25f, 0.25f), TPoint(10, 21)); // (10.25, 21) -> halves down
    // Point (0, 0) maps to (0.5, -0.5). Both halves go to the lower integer, 0 and -1; rounding
    // away from zero would give 1 and -1.
    EXPECT_EQ(TMatrixObj::Create(1, 1, 0.5f, -0.5f)->toPoint(TPointF(0, 0)), TPoint(0, -1));

    std::vector<TPointF> pts{{0, 0}, {1, 0}};
    m->Transform(pts);
    EXPECT_EQ(pts[0], TPointF(10, 20));
    EXPECT_EQ(pts[1], TPointF(12, 21));

    const IMatrix rot = TMatrixObj::Create();
    rot->Rotate(float(kMatrixClassPi / 2));
    EXPECT_TRUE(Near(rot->toPt(1, 0), TPointF(0, 1), kRotTol));
}

TEST(MatrixMapping, SingularMatrices)
{
    const IMatrix m = Mat(0, 0, 0, 0, 5, 5);
    EXPECT_TRUE(m->Inverse()->Equals(TMatrixObj::Create()));
    // The two fallbacks differ: Inverse returns the identity, yet InvtoPt returns the origin and
    // not the point it was given.
    EXPECT_EQ(m->InvtoPt(7, 9), TPointF(0, 0));
    // A singular second factor leaves the first unchanged.
    const IMatrix a = Mat(2, 0, 0, 3, 1, 1);
    // The second factor has determinant 1*4 - 2*2 = 0.
    EXPECT_TRUE(TMatrixObj::Create(a, Mat(1, 2, 2, 4, 0, 0))->Equals(a));
}

TEST(MatrixMapping, BoundsAndRects)
{
    // The corners map to 0.5 and 10.5, and halves go down, hence 0 and 10.
    EXPECT_EQ(TMatrixObj::Create(10, 10, 0.5f, 0.5f)->toRect(MakeBoundsXY(0, 0, 1, 1)), TRect(0, 0, 10, 10));
    const IMatrix flip = Mat(-1, 0, 0, 2, 0, 0);
    // Negating x turns 1..3 into -1..-3, so the ends must be swapped to keep Min below Max; y
    // doubles from 1..2 to 2..4.
    EXPECT_EQ(flip->toBounds(1, 1, 3, 2), MakeBoundsXY(-3, 2, -1, 4));
    EXPECT_EQ(flip->InvtoBounds(MakeBoundsXY(-3, 2, -1, 4)), MakeBoundsXY(1, 1, 3, 2));
    EXPECT_EQ(flip->toRect(TRect(1, 1, 3, 2)), TRect(-3, 2, -1, 4));
    // A rotation by 45 degrees: the bounds hold all four corners.
    const IMatrix rot = TMatrixObj::Create();
    rot->Rotate(float(kMatrixClassPi / 4));
    // The corners land on (0, 0), (0.707, 0.707), (0, 1.414) and (-0.707, 0.707), so each side of
    // the bounds comes from a different corner.
    const TBounds2D b = rot->toBounds(MakeBoundsXY(0, 0, 1, 1));
    EXPECT_TRUE(Near(b.Min, TPointF(float(-std::sqrt(0.5)), 0), kRotTol));
    EXPECT_TRUE(Near(b.Max, TPointF(float(std::sqrt(0.5)), float(std::sqrt(2.0))), kRotTol));
    // Built from bounds, the matrix maps the unit square onto them: size 3 by 6 at origin (1, 2).
    EXPECT_EQ(TMatrixObj::Create(MakeBoundsXY(1, 2, 4, 8))->GetViewMatrix(), TViewMatrix(3, 0, 0, 6, 1, 2));
}

TEST(MatrixObjects, CloneEqualsInverseProduct)
{
    const IMatrix m = Mat(2, 1, -1, 3, 10, 20);
    const IMatrix c = m->Clone();
    EXPECT_NE(c.get(), m.get());
    EXPECT_TRUE(c->Equals(m));
    // Moving by zero goes through a change without altering a value, and equality must survive
    // that.
    c->Translate(0, 0);
    EXPECT_TRUE(c->Equals(m));
    EXPECT_FALSE(m->Equals(nullptr));
    // The first value differs from 2 by a single float step, so Equals has to compare without a
    // tolerance.
    const IMatrix lastBit = Mat(std::nextafter(2.0f, 3.0f), 1, -1, 3, 10, 20);
    EXPECT_FALSE(m->Equals(lastBit));

    // m followed by its inverse is the identity within float rounding (det 7 is not a power of two).
    const IMatrix p = TMatrixObj::Create(m, m->Inverse());
    const TMatrixArray a = p->GetMatrixArray();
    const TMatrixArray id = IdentityViewMatrix.M();
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(Near(a[size_t(i)], id[size_t(i)], 1e-5)) << i;

    // Order of the product: scale first, then translate.
    const IMatrix st = TMatrixObj::Create(TMatrixObj::Create(2, 2, 0, 0), TMatrixObj::Create(1, 1, 5, 0));
    // (1, 1) is scaled to (2, 2) and then moved to (7, 2); the opposite order would give (12, 2).
    EXPECT_EQ(st->toPt(1, 1), TPointF(7, 2));
    EXPECT_EQ(TMatrixObj::Create(TMatrixObj::Create(2, 2, 0, 0)->GetMatrixArray(),
                                 TMatrixObj::Create(1, 1, 5, 0)->GetMatrixArray())
                  ->GetViewMatrix(),
              st->GetViewMatrix());
}

TEST(MatrixObjects, ChangesInPlace)
{
    const IMatrix m = Mat(1, 0, 0, 1, 1, 1);
    // Scale multiplies the translation too, so (1, 1) becomes (2, 3). Resize below touches only
    // the first four values and leaves (2, 3) in place.
    m->Scale(2, 3);
    EXPECT_EQ(m->GetViewMatrix(), TViewMatrix(2, 0, 0, 3, 2, 3));
    m->Resize(0.5f, 2);
    EXPECT_EQ(m->GetViewMatrix(), TViewMatrix(1, 0, 0, 6, 2, 3));
    m->Translate(1, -1);
    EXPECT_EQ(m->GetViewMatrix(), TViewMatrix(1, 0, 0, 6, 3, 2));
    m->TranslateTo(7, 8);
    EXPECT_EQ(m->GetViewMatrix(), TViewMatrix(1, 0, 0, 6, 7, 8));
}

TEST(MatrixObjects, FailuresAreAssertions)
{
    const IMatrix m = TMatrixObj::Create();
    try {
        m->Skew(1, 2);
        // Reached only if Skew returns normally; FAIL records the failure and leaves the test.
        FAIL();
    } catch (const EAssertionFailed& e) {
        // The reported line number and the text, exactly as spelled, are part of the expected
        // behaviour, so neither may be changed on its own.
        EXPECT_EQ(e.Line(), 455);
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Not Implimented")));
    }
    try {
        TMatrixObj::Create(IMatrix(), m);
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("M1 is Nil")));
        EXPECT_EQ(e.Line(), 696);
    }
    try {
        TMatrixObj::Create(m, IMatrix());
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("M2 is Nil")));
        EXPECT_EQ(e.Line(), 697);
    }
}

TEST(MatrixObjects, ToPlatformMatrix)
{
    const TMatrix t = MatrixObjToMatrix(Mat(2, 1, -1, 3, 10, 20));
    EXPECT_EQ(t.m11, 2);
    EXPECT_EQ(t.m12, 1);
    EXPECT_EQ(t.m21, -1);
    EXPECT_EQ(t.m22, 3);
    EXPECT_EQ(t.m31, 10);
    EXPECT_EQ(t.m32, 20);
    EXPECT_EQ(t.m33, 1);
    // x is 10 + 2*1 - 1*2 = 10 and y is 20 + 1*1 + 3*2 = 27, the same mapping as toPt.
    EXPECT_EQ(t.Map(TPointF(1, 2)), TPointF(10, 27));
    EXPECT_EQ(MatrixObjToMatrix(nullptr), TMatrix::Identity());
}
