#pragma once
// Shared fixtures of the tests that weld, group and tree geometry curves: a curve built by a
// function between BeginUpdate and EndUpdate, and square rings (job millimetres).
#include "curves/GeoCurveClass.h"
#include <functional>
#include <memory>
#include <utility>

namespace geotest {

// A curve with no frame, built by f (flat tolerance 1e-4).
inline std::unique_ptr<TGeoCurve> Geo(const std::function<void(TGeoCurve&)>& f)
{
    auto g = std::make_unique<TGeoCurve>(nullptr);
    g->BeginUpdate(1e-4f);
    f(*g);
    g->EndUpdate();
    return g;
}

// A square ring, counter-clockwise (an outline) or clockwise (a hole).
inline void AddSquare(TGeoCurve& g, float x, float y, float s, bool hole)
{
    TPointF p[4] = {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}};
    if (hole)
        std::swap(p[1], p[3]);
    for (const TPointF& q : p)
        g.RawLineto(q);
    g.CloseCurrentContour(true);
}

} // namespace geotest
