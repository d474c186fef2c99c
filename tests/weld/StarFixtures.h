#pragma once
// The self-crossing star polygon {n/k} of the weld tests (n points on a circle of radius r about
// (c, c), each joined to the k-th next, on whole units), as one ring of a geometry curve or as one
// contour of the rational engine on its grid.
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "weld/qrseg/QRSegUtils.h"
#include <algorithm>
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

// Rings that cross themselves: two pieces of one ring, not neighbours, crossing properly, each
// piece's ends farther than tol from the other's line (pieces that touch or run along one another
// are not counted). Pieces in order of their left ends, each met with those its box reaches.
inline size_t RingsCrossingThemselves(const std::vector<std::vector<TPointF>>& rings, double tol)
{
    struct TPiece {
        TPointF a, b;
    };
    auto side = [](const TPiece& p, const TPointF& q) {
        const double dx = double(p.b.X) - p.a.X, dy = double(p.b.Y) - p.a.Y, l = std::hypot(dx, dy);
        return l > 0 ? (dx * (double(q.Y) - p.a.Y) - dy * (double(q.X) - p.a.X)) / l : 0.0;
    };
    size_t n = 0;
    for (const auto& r : rings) {
        std::vector<TPiece> v;
        for (size_t i = 0; i < r.size(); ++i)
            v.push_back({r[i], r[(i + 1) % r.size()]});
        auto lo = [](const TPiece& p) { return std::min(p.a.X, p.b.X); };
        std::sort(v.begin(), v.end(), [&](const TPiece& x, const TPiece& y) { return lo(x) < lo(y); });
        bool crosses = false;
        for (size_t i = 0; i < v.size() && !crosses; ++i)
            for (size_t j = i + 1; j < v.size() && lo(v[j]) <= std::max(v[i].a.X, v[i].b.X) && !crosses; ++j) {
                const double s1 = side(v[i], v[j].a), s2 = side(v[i], v[j].b);
                const double s3 = side(v[j], v[i].a), s4 = side(v[j], v[i].b);
                crosses = std::fabs(s1) > tol && std::fabs(s2) > tol && std::fabs(s3) > tol && std::fabs(s4) > tol &&
                          (s1 > 0) != (s2 > 0) && (s3 > 0) != (s4 > 0);
            }
        n += crosses ? 1 : 0;
    }
    return n;
}

} // namespace startest
