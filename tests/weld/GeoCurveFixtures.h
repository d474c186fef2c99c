#pragma once
// Shared fixtures of the tests that weld, group and tree geometry curves: a curve built by a
// function between BeginUpdate and EndUpdate, and square rings (job millimetres).
#include "curves/GeoCurveClass.h"
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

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

// The rings of g as sets of nodes (x, y, kind with the start flags aside, weight), each sorted and
// the list sorted: equal when the rings are the same up to their order and start points.
inline std::vector<std::vector<std::vector<float>>> RingNodeSets(const TGeoCurve* g)
{
    std::vector<std::vector<std::vector<float>>> rings;
    for (int32_t k = 0; g && k < g->ContourCount(); ++k) {
        const TGeoContour* c = g->GetContour(k);
        std::vector<std::vector<float>> ring;
        for (int32_t i = c->StartIndex(); i <= c->EndIndex(); ++i) {
            const TCurvePt* p = g->GetNode(i);
            ring.push_back({p->Pt.X, p->Pt.Y, float(p->ct & ~(ctStart | ctLooped)), float(p->w)});
        }
        std::sort(ring.begin(), ring.end());
        rings.push_back(std::move(ring));
    }
    std::sort(rings.begin(), rings.end());
    return rings;
}

} // namespace geotest
