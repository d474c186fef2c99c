/*
 * Holds the coordinate values that drawing and path code pass around, with conversions to and from
 * Qt's types for the float point, size and edge rectangle. Two rectangle layouts exist side by
 * side, one storing four edges and one storing an origin with extents, so the same four numbers
 * mean different areas in each. Nothing here reorders or checks edges; a rectangle keeps whatever
 * it was given.
 */
#pragma once
// Point, size and rectangle records of the platform: 32-bit floats (and integers), plain values.
#include <cstdint>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

struct TPointF {
    float X = 0;
    float Y = 0;
    constexpr TPointF() = default;
    constexpr TPointF(float x, float y) : X(x), Y(y) {}
    // Narrows Qt's coordinates to float, so 0.1 does not survive a round trip through ToQt
    // exactly; being explicit keeps that loss visible at the call.
    explicit TPointF(const QPointF& p) : X(float(p.x())), Y(float(p.y())) {}
    QPointF ToQt() const { return QPointF(X, Y); }
    // Compares exactly, unlike QPointF's tolerant operator; a NaN coordinate makes a point unequal
    // even to itself.
    friend constexpr bool operator==(const TPointF& a, const TPointF& b) { return a.X == b.X && a.Y == b.Y; }
};

struct TSizeF {
    float Width = 0;
    float Height = 0;
    constexpr TSizeF() = default;
    constexpr TSizeF(float w, float h) : Width(w), Height(h) {}
    explicit TSizeF(const QSizeF& s) : Width(float(s.width())), Height(float(s.height())) {}
    QSizeF ToQt() const { return QSizeF(Width, Height); }
    friend constexpr bool operator==(const TSizeF& a, const TSizeF& b)
    {
        return a.Width == b.Width && a.Height == b.Height;
    }
};

struct TRectF {
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;
    constexpr TRectF() = default;
    constexpr TRectF(float l, float t, float r, float b) : Left(l), Top(t), Right(r), Bottom(b) {}
    explicit TRectF(const QRectF& r)
        : Left(float(r.left())), Top(float(r.top())), Right(float(r.right())), Bottom(float(r.bottom()))
    {
    }
    // Built from two corners because QRectF's four-number constructor takes a width and height,
    // not the right and bottom edges.
    QRectF ToQt() const { return QRectF(QPointF(Left, Top), QPointF(Right, Bottom)); }
    constexpr float Width() const { return Right - Left; }
    constexpr float Height() const { return Bottom - Top; }
    constexpr TPointF TopLeft() const { return {Left, Top}; }
    constexpr TPointF BottomRight() const { return {Right, Bottom}; }
    // Written as negated comparisons so that a NaN edge counts as empty too. Zero width (Left 5,
    // Right 5) and reversed edges are also empty.
    constexpr bool IsEmpty() const { return !(Right > Left) || !(Bottom > Top); }
    friend constexpr bool operator==(const TRectF& a, const TRectF& b)
    {
        return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
    }
};

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    constexpr TPoint() = default;
    constexpr TPoint(int32_t x, int32_t y) : X(x), Y(y) {}
    friend constexpr bool operator==(const TPoint& a, const TPoint& b) { return a.X == b.X && a.Y == b.Y; }
};

// Integer rectangle; Right and Bottom are exclusive.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    constexpr TRect() = default;
    constexpr TRect(int32_t l, int32_t t, int32_t r, int32_t b) : Left(l), Top(t), Right(r), Bottom(b) {}
    // With Left 2 and Right 5 the width is 3, covering columns 2, 3 and 4; QRect's right() would
    // be 4 for the same area. Reversed edges give a negative result.
    constexpr int32_t Width() const { return Right - Left; }
    constexpr int32_t Height() const { return Bottom - Top; }
    friend constexpr bool operator==(const TRect& a, const TRect& b)
    {
        return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
    }
};

// X, Y, Width, Height as 32-bit floats.
struct TGPRectF {
    float X = 0;
    float Y = 0;
    // An extent, not an edge: a TRectF from Left 10 to Right 30 corresponds to X 10 and Width 20
    // here.
    float Width = 0;
    float Height = 0;
    constexpr TGPRectF() = default;
    constexpr TGPRectF(float x, float y, float w, float h) : X(x), Y(y), Width(w), Height(h) {}
    friend constexpr bool operator==(const TGPRectF& a, const TGPRectF& b)
    {
        return a.X == b.X && a.Y == b.Y && a.Width == b.Width && a.Height == b.Height;
    }
};
