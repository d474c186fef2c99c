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

// Stems: pieces of a ring (longer than 4 tol) lying, but for tol at either end, within tol of a
// run of consecutive pieces of the same ring going the other way. The ring goes out and comes
// back along one path there (a zero-area spike, or a ring touching itself along a stretch), and a
// cutter would cut it twice. Two pieces diverging from a shared point are not counted unless the
// whole of one stays within tol of the other.
inline size_t RingStems(const std::vector<std::vector<TPointF>>& rings, double tol)
{
    struct TPiece {
        TPointF a, b;
        size_t at;
        float lo, hi;
    };
    // the stretch of q (as parameters) lying within tol of p, p's ends grown by tol
    auto near = [tol](const TPiece& p, const TPiece& q, double& t0, double& t1) {
        const double dx = double(p.b.X) - p.a.X, dy = double(p.b.Y) - p.a.Y, l = std::hypot(dx, dy);
        if (l == 0)
            return false;
        auto off = [&](const TPointF& v) { return (dx * (double(v.Y) - p.a.Y) - dy * (double(v.X) - p.a.X)) / l; };
        auto along = [&](const TPointF& v) { return (dx * (double(v.X) - p.a.X) + dy * (double(v.Y) - p.a.Y)) / l; };
        t0 = 0, t1 = 1;
        auto clip = [&](double f0, double f1, double lo, double hi) {
            if (std::fabs(f1 - f0) < 1e-12) {
                if (f0 < lo || f0 > hi)
                    t1 = -1;
                return;
            }
            double u0 = (lo - f0) / (f1 - f0), u1 = (hi - f0) / (f1 - f0);
            if (u0 > u1)
                std::swap(u0, u1);
            t0 = std::max(t0, u0);
            t1 = std::min(t1, u1);
        };
        clip(off(q.a), off(q.b), -tol, tol);
        clip(along(q.a), along(q.b), -tol, l + tol);
        return t1 > t0;
    };
    size_t n = 0;
    for (const auto& r : rings) {
        const size_t m = r.size();
        std::vector<TPiece> v;
        for (size_t i = 0; i < m; ++i) {
            const TPointF &a = r[i], &b = r[(i + 1) % m];
            v.push_back({a, b, i, std::min(a.X, b.X), std::max(a.X, b.X)});
        }
        std::sort(v.begin(), v.end(), [](const TPiece& x, const TPiece& y) { return x.lo < y.lo; });
        // for each piece, the stretches other pieces going the other way cover, by their place
        std::vector<std::vector<std::pair<size_t, std::pair<double, double>>>> cover(m);
        for (size_t i = 0; i < v.size(); ++i)
            for (size_t j = i + 1; j < v.size() && v[j].lo <= v[i].hi + tol; ++j) {
                const TPiece &p = v[i], &q = v[j];
                if (std::min(q.a.Y, q.b.Y) > std::max(p.a.Y, p.b.Y) + tol ||
                    std::min(p.a.Y, p.b.Y) > std::max(q.a.Y, q.b.Y) + tol)
                    continue;
                if ((double(p.b.X) - p.a.X) * (double(q.b.X) - q.a.X) +
                        (double(p.b.Y) - p.a.Y) * (double(q.b.Y) - q.a.Y) >=
                    0)
                    continue;
                double t0, t1;
                if (near(p, q, t0, t1))
                    cover[q.at].push_back({p.at, {t0, t1}});
                if (near(q, p, t0, t1))
                    cover[p.at].push_back({q.at, {t0, t1}});
            }
        for (size_t j = 0; j < m; ++j) {
            const double len = std::hypot(double(r[(j + 1) % m].X) - r[j].X, double(r[(j + 1) % m].Y) - r[j].Y);
            auto& c = cover[j];
            if (len <= 4 * tol || c.empty())
                continue;
            std::sort(c.begin(), c.end());
            // runs of consecutive pieces (the last piece runs on into the first)
            std::vector<std::vector<std::pair<double, double>>> runs;
            for (size_t k = 0; k < c.size(); ++k) {
                if (k == 0 || c[k].first != c[k - 1].first + 1)
                    runs.emplace_back();
                runs.back().push_back(c[k].second);
            }
            if (runs.size() > 1 && c.front().first == 0 && c.back().first == m - 1) {
                runs.front().insert(runs.front().end(), runs.back().begin(), runs.back().end());
                runs.pop_back();
            }
            double best = 0;
            for (auto& iv : runs) {
                std::sort(iv.begin(), iv.end());
                double sum = 0, lo = 0, hi = 0;
                for (const auto& x : iv) {
                    if (x.first > hi) {
                        sum += hi - lo;
                        lo = x.first;
                    }
                    hi = std::max(hi, x.second);
                }
                best = std::max(best, sum + hi - lo);
            }
            n += best * len >= len - 2 * tol ? 1 : 0;
        }
    }
    return n;
}

} // namespace startest
