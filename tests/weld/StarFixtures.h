#pragma once
// The self-crossing star polygon {n/k} of the weld tests (n points on a circle of radius r about
// (c, c), each joined to the k-th next, on whole units), as one ring of a geometry curve or as one
// contour of the rational engine on its grid.
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "weld/qrseg/QRSegUtils.h"
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace startest {

inline std::vector<TPointF> StarPolygonPoints(int n, int k, double r, double c)
{
    std::vector<TPointF> p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * double((int64_t(k) * i) % n) / n;
        p.emplace_back(float(std::lround(c + r * std::cos(a))), float(std::lround(c + r * std::sin(a))));
    }
    return p;
}

// One shape of one closed ring through pts.
inline TRefPtr<TCompoundGeo> OneRingGeos(const std::vector<TPointF>& pts)
{
    auto geos = MakeRef<TCompoundGeo>();
    auto g = std::make_unique<TGeoCurve>(nullptr);
    g->BeginUpdate(1e-4f);
    for (const TPointF& q : pts)
        g->RawLineto(q);
    g->CloseCurrentContour(true);
    g->EndUpdate();
    geos->AddCurve(std::move(g));
    return geos;
}

// pts scaled to the engine's grid, added to L as one closed contour of lines.
inline void AddScaledRing(qrseg::TSegList& L, const std::vector<TPointF>& pts, float scale)
{
    for (size_t i = 0; i < pts.size(); ++i) {
        const TPointF a(pts[i].X * scale, pts[i].Y * scale);
        const TPointF b(pts[(i + 1) % pts.size()].X * scale, pts[(i + 1) % pts.size()].Y * scale);
        L.AddLine(a, b, 1);
    }
    L.CloseCurrentContour();
    L.RebuildContourlist();
}

} // namespace startest
