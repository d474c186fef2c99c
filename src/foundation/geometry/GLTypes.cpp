/*
 * Integer rectangle and point helpers that treat all four edges as part of the rectangle. A
 * rectangle with Left equal to Right is therefore valid, can be hit and can overlap, although
 * GLRectIsEmpty also calls it empty. Bounds are gathered by starting from GLEmptyAccumRect and
 * adding points or rectangles to it.
 */
#include "foundation/geometry/GLTypes.h"
#include "platform/Exceptions.h"
#include <algorithm>
#include <cmath>

std::unique_ptr<TULData> TULData::CloneData() const { throw EAbstractError(); }

int32_t TULData::CompareData(const TULData&) const { throw EAbstractError(); }

namespace {
// Round to nearest, halves to even.
int32_t RoundI(float v) { return int32_t(std::nearbyint(double(v))); }
} // namespace

TRect GLRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) { return TRect(Left, Top, Right, Bottom); }

TRect GLRectRound(float x1, float y1, float x2, float y2)
{
    // Each edge is rounded by itself: 2.5 becomes 2 and 3.5 becomes 4 in the default rounding
    // mode.
    return TRect(RoundI(x1), RoundI(y1), RoundI(x2), RoundI(y2));
}

bool GLRectIsValid(const TRect& R) { return R.Right >= R.Left && R.Bottom >= R.Top; }

bool GLRectIsEmpty(const TRect& R) { return !(R.Left < R.Right && R.Top < R.Bottom); }

TRect GLRectInflate(const TRect& R, int32_t d)
{
    // Growing an inverted rectangle could make it valid: (0,0,-1,-1) by 1 would become
    // (-1,-1,0,0). A negative d can turn a valid one invalid.
    if (!GLRectIsValid(R))
        return R;
    return TRect(R.Left - d, R.Top - d, R.Right + d, R.Bottom + d);
}

bool GLRectIntersect(TRect& D, const TRect& A, const TRect& B)
{
    // The new value is complete before it is assigned, so D may be the same object as A or B.
    D = TRect(std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
              std::min(A.Bottom, B.Bottom));
    // Rectangles that only share an edge still intersect, with zero width or height.
    if (GLRectIsValid(D))
        return true;
    D = TRect(0, 0, -1, -1);
    return false;
}

bool GLPtInRect(const TPoint& P, const TRect& R)
{
    return R.Left <= P.X && P.X <= R.Right && R.Top <= P.Y && P.Y <= R.Bottom;
}

bool GLRectsOverlap(const TRect& A, const TRect& B)
{
    return A.Left <= B.Right && B.Left <= A.Right && A.Top <= B.Bottom && B.Top <= A.Bottom;
}

void GLRectAddXY(int32_t x, int32_t y, TRect& R)
{
    // On GLEmptyAccumRect the first point (3,4) sets both corners, giving (3,4,3,4).
    R.Left = std::min(R.Left, x);
    R.Right = std::max(R.Right, x);
    R.Top = std::min(R.Top, y);
    R.Bottom = std::max(R.Bottom, y);
}

void GLRectAddPt(const TPoint& P, TRect& R) { GLRectAddXY(P.X, P.Y, R); }

bool GLRectUnionInto(const TRect& A, TRect& R)
{
    // The corners of an inverted rectangle would stretch R although it covers nothing.
    if (!GLRectIsValid(A))
        return false;
    GLRectAddXY(A.Left, A.Top, R);
    GLRectAddXY(A.Right, A.Bottom, R);
    return true;
}

TPoint GLPoint(int32_t x, int32_t y) { return TPoint(x, y); }

TPoint GLPointRoundXY(float x, float y) { return TPoint(RoundI(x), RoundI(y)); }

TPoint GLPointRound(const TPointF& P) { return GLPointRoundXY(P.X, P.Y); }
