#pragma once
// The platform's path data: an ordered list of move, line, cubic and close entries with float
// points. A cubic is three CurveTo entries (two control points, then the end point); a Close entry
// carries the start point of its figure.
#include "platform/Types.h"
#include <QString>
#include <vector>

enum class TPathPointKind : uint8_t { MoveTo = 0, LineTo = 1, CurveTo = 2, Close = 3 };

struct TPathPoint {
    TPathPointKind Kind = TPathPointKind::MoveTo;
    TPointF Point;
    friend bool operator==(const TPathPoint& a, const TPathPoint& b) { return a.Kind == b.Kind && a.Point == b.Point; }
};

// 3x3 matrix applied to row vectors: x' = x m11 + y m21 + m31, y' = x m12 + y m22 + m32.
struct TMatrix {
    float m11 = 1, m12 = 0, m13 = 0;
    float m21 = 0, m22 = 1, m23 = 0;
    float m31 = 0, m32 = 0, m33 = 1;
    static constexpr TMatrix Identity() { return TMatrix(); }
    TPointF Map(const TPointF& p) const;
    friend bool operator==(const TMatrix&, const TMatrix&) = default;
};

class TPathData {
public:
    TPathData() = default;
    virtual ~TPathData() = default;
    TPathData(const TPathData&) = default;
    TPathData& operator=(const TPathData&) = default;

    void MoveTo(const TPointF& p);
    void LineTo(const TPointF& p);
    void CurveTo(const TPointF& c1, const TPointF& c2, const TPointF& end);
    // Appends a Close entry with the start point of the current figure (nothing on an empty path).
    void ClosePath();
    void Clear() { FPoints.clear(); }

    int Count() const { return int(FPoints.size()); }
    bool IsEmpty() const { return FPoints.empty(); }
    const TPathPoint& Points(int index) const { return FPoints.at(size_t(index)); }
    const std::vector<TPathPoint>& Entries() const { return FPoints; }
    std::vector<TPathPoint>& Entries() { return FPoints; }
    // The point of the last entry; (0, 0) for an empty path.
    TPointF LastPoint() const;

    void Assign(const TPathData& other) { FPoints = other.FPoints; }
    void AddPath(const TPathData& other);
    void Translate(float dx, float dy);
    void ApplyMatrix(const TMatrix& m);
    // Bounds of all points; an empty rectangle at the origin for an empty path.
    TRectF GetBounds() const;

    // A closed rectangle figure; with radii above zero its corners are quarter ellipses.
    void AddRectangle(const TRectF& r, float rx = 0, float ry = 0);
    // A closed ellipse figure inscribed in r (four cubic quarters).
    void AddEllipse(const TRectF& r);
    // Outlines of a line of text (needs the GUI part of the platform to be loaded; see
    // SetTextOutliner). The text's top-left is at the rectangle's top-left.
    bool AddText(const QString& text, const QString& family, float size, const TRectF& layout);

    // SVG path text ("M x,y L x,y C ... Z"); numbers without locale.
    QString ToSvg() const;
    // Parses M, L, H, V, C, S, Q, T, Z (absolute and relative); false on a malformed text (the path
    // keeps what was parsed before the fault).
    bool FromSvg(const QString& text);

    friend bool operator==(const TPathData& a, const TPathData& b) { return a.FPoints == b.FPoints; }

    using TextOutliner = bool (*)(TPathData& target, const QString& text, const QString& family, float size,
                                  const TRectF& layout);
    static void SetTextOutliner(TextOutliner fn);

private:
    TPointF FigureStart() const;
    std::vector<TPathPoint> FPoints;
};
