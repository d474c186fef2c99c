#pragma once
// The 2D affine matrix object. Matrices are held and passed as IMatrix (a shared pointer to the
// abstract interface); every operation that yields a matrix returns a new object.
//   x' = em11 x + em21 y + edx
//   y' = em12 x + em22 y + edy
#include "foundation/geometry/Geometry2D.h"
#include "platform/PathData.h"
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

using TMatrixArray = std::array<float, 6>;

struct TViewMatrix {
    float em11 = 1, em12 = 0, em21 = 0, em22 = 1, edx = 0, edy = 0;
    constexpr TViewMatrix() = default;
    constexpr TViewMatrix(float m11, float m12, float m21, float m22, float dx, float dy)
        : em11(m11), em12(m12), em21(m21), em22(m22), edx(dx), edy(dy)
    {
    }
    explicit constexpr TViewMatrix(const TMatrixArray& m) : TViewMatrix(m[0], m[1], m[2], m[3], m[4], m[5]) {}
    // The same six values as an array, in field order.
    constexpr TMatrixArray M() const { return {em11, em12, em21, em22, edx, edy}; }
    friend constexpr bool operator==(const TViewMatrix&, const TViewMatrix&) = default;
};

inline constexpr TViewMatrix IdentityViewMatrix{1, 0, 0, 1, 0, 0};

// (x, y) through m, in doubles rounded once to 32 bits: TMatrixObj::toPt.
inline TPointF MapByView(const TViewMatrix& m, float x, float y)
{
    return TPointF(float(double(m.em11) * x + double(m.em21) * y + m.edx),
                   float(double(m.em12) * x + double(m.em22) * y + m.edy));
}

// Set of matrix properties (bits 0 to 7). Only the first four and mf90Deg are ever derived.
enum TMatrixFlag : uint8_t {
    mfOrthogonal = 1 << 0, // no rotation or skew, both axes scaled positively
    mfRightAngle = 1 << 1, // axes map onto axes (possibly flipped or swapped)
    mfUniScale = 1 << 2,   // orthogonal with unit scale on both axes
    mfIdentity = 1 << 3,   // unit scale and no translation
    mfXflip = 1 << 4,
    mfYflip = 1 << 5,
    mf90Deg = 1 << 6, // a quarter turn: the diagonal terms vanish
    mfSkewed = 1 << 7,
};
using TMatrixFlags = uint8_t;

class IMatrixIntf;
using IMatrix = std::shared_ptr<IMatrixIntf>;

class IMatrixIntf {
public:
    virtual ~IMatrixIntf() = default;

    virtual TPointF toPt(float x, float y) const = 0;
    virtual TPointF toPt(const TPointF& p) const = 0;
    // Inverse mapping; a singular matrix maps every point to (0, 0).
    virtual TPointF InvtoPt(float x, float y) const = 0;
    virtual TPointF InvtoPt(const TPointF& p) const = 0;
    // Mapped coordinates through RoundHalfDown.
    virtual TPoint toPoint(float x, float y) const = 0;
    virtual TPoint toPoint(const TPointF& p) const = 0;
    // Bounds of the four mapped corners.
    virtual TBounds2D toBounds(float x1, float y1, float x2, float y2) const = 0;
    virtual TBounds2D toBounds(const TBounds2D& b) const = 0;
    virtual TBounds2D InvtoBounds(float x1, float y1, float x2, float y2) const = 0;
    virtual TBounds2D InvtoBounds(const TBounds2D& b) const = 0;
    virtual TRect toRect(float x1, float y1, float x2, float y2) const = 0;
    virtual TRect toRect(const TBounds2D& b) const = 0;
    virtual TRect toRect(const TRect& r) const = 0;
    virtual IMatrix Clone() const = 0;
    // False for null; else true only when all six values are exactly equal.
    virtual bool Equals(const IMatrix& m) const = 0;
    // The inverse; the identity for a singular matrix.
    virtual IMatrix Inverse() const = 0;
    virtual TMatrixArray GetMatrixArray() const = 0;
    virtual TViewMatrix GetViewMatrix() const = 0;
    virtual TMatrixFlags GetFlags() const = 0;
    virtual float GetScale() const = 0;
    virtual float GetInvScale() const = 0;
    // Rotation in radians, 0 to 2 pi.
    virtual float GetAngle() const = 0;
    virtual float GetSkew() const = 0;
    virtual void Transform(std::vector<TPointF>& pts) const = 0;
    // The matrix followed by a rotation about the origin.
    virtual void Rotate(float angle) = 0;
    // em11, em12, edx times sx; em21, em22, edy times sy.
    virtual void Scale(float sx, float sy) = 0;
    // em11 times sx, em22 times sy.
    virtual void Resize(float sx, float sy) = 0;
    // Not implemented: always raises EAssertionFailed.
    virtual void Skew(float ax, float ay) = 0;
    virtual void Translate(float dx, float dy) = 0;
    virtual void TranslateTo(float dx, float dy) = 0;
};

class TMatrixObj : public IMatrixIntf {
public:
    TMatrixObj();
    TMatrixObj(float w, float h, float dx, float dy);
    explicit TMatrixObj(const TViewMatrix& vm);
    // The unit square onto b.
    explicit TMatrixObj(const TBounds2D& b);
    // m1 applied first, then m2.
    TMatrixObj(const TMatrixArray& m1, const TMatrixArray& m2);
    // The same product of two matrices; raises EAssertionFailed when either is null.
    TMatrixObj(const IMatrix& m1, const IMatrix& m2);

    // The constructors, returned as IMatrix.
    template <typename... Args>
    static IMatrix Create(const Args&... args)
    {
        return std::make_shared<TMatrixObj>(args...);
    }

    TPointF toPt(float x, float y) const override;
    TPointF toPt(const TPointF& p) const override;
    TPointF InvtoPt(float x, float y) const override;
    TPointF InvtoPt(const TPointF& p) const override;
    TPoint toPoint(float x, float y) const override;
    TPoint toPoint(const TPointF& p) const override;
    TBounds2D toBounds(float x1, float y1, float x2, float y2) const override;
    TBounds2D toBounds(const TBounds2D& b) const override;
    TBounds2D InvtoBounds(float x1, float y1, float x2, float y2) const override;
    TBounds2D InvtoBounds(const TBounds2D& b) const override;
    TRect toRect(float x1, float y1, float x2, float y2) const override;
    TRect toRect(const TBounds2D& b) const override;
    TRect toRect(const TRect& r) const override;
    IMatrix Clone() const override;
    bool Equals(const IMatrix& m) const override;
    IMatrix Inverse() const override;
    TMatrixArray GetMatrixArray() const override { return FM.M(); }
    TViewMatrix GetViewMatrix() const override { return FM; }
    TMatrixFlags GetFlags() const override;
    float GetScale() const override;
    float GetInvScale() const override;
    float GetAngle() const override;
    float GetSkew() const override;
    void Transform(std::vector<TPointF>& pts) const override;
    void Rotate(float angle) override;
    void Scale(float sx, float sy) override;
    void Resize(float sx, float sy) override;
    void Skew(float ax, float ay) override;
    void Translate(float dx, float dy) override;
    void TranslateTo(float dx, float dy) override;
    // Does nothing.
    void RestrictSize() {}

private:
    void Update() const;

    TViewMatrix FM;
    // Derived values, brought up to date on the first read after a change.
    mutable TMatrixFlags FFlags = 0;
    mutable float FScale = 1;
    mutable float FInvScale = 1;
    mutable bool FChanged = true;
    mutable float FAngle = 0;
    mutable float FSkew = 0;
};

TViewMatrix ViewMatrixInverse(const TViewMatrix& v);
// m applied first, then n; m unchanged when n's linear part is singular.
TViewMatrix ViewMatrixMultiply(const TViewMatrix& m, const TViewMatrix& n);
inline TMatrixArray ViewMatrixMultiply(const TMatrixArray& m, const TMatrixArray& n)
{
    return ViewMatrixMultiply(TViewMatrix(m), TViewMatrix(n)).M();
}
// The platform's 3x3 row-vector matrix; the identity for null.
TMatrix MatrixObjToMatrix(const IMatrix& m);
