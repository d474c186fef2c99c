#pragma once
// Shared fixtures of the geometry curve tests: a polyline and a circle of conic quarters, built
// between BeginUpdate and EndUpdate (flat tolerance 1e-4).
#include "curves/GeoCurveClass.h"
#include <initializer_list>
#include <memory>

namespace curvetest {

// The points as lines; loop closes the contour, closedCurve marks the curve closed.
inline std::unique_ptr<TGeoCurve> Polyline(std::initializer_list<TPointF> pts, bool loop, bool closedCurve = false)
{
    auto g = std::make_unique<TGeoCurve>();
    g->SetClosed(closedCurve);
    g->BeginUpdate(1e-4f);
    for (const TPointF& p : pts)
        g->RawLineto(p);
    g->CloseCurrentContour(loop);
    g->EndUpdate();
    return g;
}

inline std::unique_ptr<TGeoCurve> Circle(float r, const TPointF& c = {0, 0})
{
    auto g = std::make_unique<TGeoCurve>();
    g->BeginUpdate(1e-4f);
    g->RawAddCircle(c, r);
    g->EndUpdate();
    return g;
}

} // namespace curvetest
