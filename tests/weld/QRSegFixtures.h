#pragma once
// Shared fixtures of the rational-quadratic engine's tests: polygons and circles on the grid and the
// area of the contours with a given final winding count.
#include "weld/qrseg/QRSegUtils.h"
#include <cmath>
#include <initializer_list>
#include <vector>

namespace qrtest {

// Adds a closed polygon of lines (grid units) as one contour.
inline void AddPolygon(qrseg::TSegList& L, std::initializer_list<TPointF> pts)
{
    std::vector<TPointF> v(pts);
    for (size_t i = 0; i < v.size(); ++i)
        L.AddLine(v[i], v[(i + 1) % v.size()], 1);
    L.CloseCurrentContour();
}

inline void AddSquare(qrseg::TSegList& L, float x, float y, float size)
{
    AddPolygon(L, {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}});
}

// A circle of four exact conic quarters (weight sqrt(1/2)), counter-clockwise, as one contour.
inline void AddCircle(qrseg::TSegList& L, double cx, double cy, double r)
{
    const float w = float(std::sqrt(0.5));
    const TPointF p[4] = {
        {float(cx + r), float(cy)}, {float(cx), float(cy + r)}, {float(cx - r), float(cy)}, {float(cx), float(cy - r)}};
    const TPointF c[4] = {{float(cx + r), float(cy + r)},
                          {float(cx - r), float(cy + r)},
                          {float(cx - r), float(cy - r)},
                          {float(cx + r), float(cy - r)}};
    for (int i = 0; i < 4; ++i)
        L.AddQSpline(p[i], c[i], p[(i + 1) % 4], w, 1);
    L.CloseCurrentContour();
}

// Total area of the contours whose final winding count is count; n receives how many there are.
inline double AreaOfCount(qrseg::TSegList& L, int32_t count, int* n = nullptr)
{
    double a = 0;
    int k = 0;
    for (auto& c : L.ContourList())
        if (c->GetFinalWindingCount() == count) {
            a += c->GetTotalArea();
            ++k;
        }
    if (n)
        *n = k;
    return a;
}

// The area of a weld's result: every ring of an even-odd weld, the rings of final winding count 0
// of a weld by winding.
inline double OutlineArea(qrseg::TSegList& R, bool evenOdd)
{
    double a = 0;
    for (auto& c : R.ContourList())
        if (evenOdd || c->GetFinalWindingCount() == 0)
            a += c->GetTotalArea();
    return a;
}

} // namespace qrtest
