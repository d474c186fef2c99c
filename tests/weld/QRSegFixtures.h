#pragma once
// Shared fixtures of the rational-quadratic engine's tests: polygons on the grid and the area of the
// contours with a given final winding count.
#include "weld/qrseg/QRSegUtils.h"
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

} // namespace qrtest
