#pragma once
// How far an offset's outline lies from the exact offset of filled polygons. The exact round offset
// by D of a region is every point within D of it, so each point of its outline lies exactly D from
// the region: a sample's error is its distance to the region (0 inside a polygon) less D. Segments
// and rings are found through a uniform grid, so a sample costs about the segments near it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace offset_distance {

struct TPt {
    double x = 0, y = 0;
};
using TRingPts = std::vector<TPt>;

class TExactOffset {
public:
    TExactOffset(const std::vector<TRingPts>& rings, double dist, double cell = 64)
        : FRings(rings), FDist(dist), FCell(cell)
    {
        double x0 = std::numeric_limits<double>::max(), y0 = x0, x1 = -x0, y1 = -x0;
        for (const TRingPts& r : rings)
            for (const TPt& p : r) {
                x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
                x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
            }
        FX0 = x0 - cell, FY0 = y0 - cell;
        FNx = std::max(1, int((x1 - FX0) / cell) + 2);
        FNy = std::max(1, int((y1 - FY0) / cell) + 2);
        FSegCells.assign(size_t(FNx) * size_t(FNy), {});
        FRingCells.assign(size_t(FNx) * size_t(FNy), {});
        for (size_t ri = 0; ri < rings.size(); ++ri) {
            const TRingPts& r = rings[ri];
            double rx0 = std::numeric_limits<double>::max(), ry0 = rx0, rx1 = -rx0, ry1 = -rx0;
            for (size_t i = 0; i < r.size(); ++i) {
                const TPt a = r[i], b = r[(i + 1) % r.size()];
                FSegs.push_back({a, b});
                ForCells(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y),
                         [&](size_t c) { FSegCells[c].push_back(uint32_t(FSegs.size() - 1)); });
                rx0 = std::min(rx0, a.x), ry0 = std::min(ry0, a.y), rx1 = std::max(rx1, a.x), ry1 = std::max(ry1, a.y);
            }
            FRingBox.push_back({rx0, ry0, rx1, ry1});
            ForCells(rx0, ry0, rx1, ry1, [&](size_t c) { FRingCells[c].push_back(uint32_t(ri)); });
        }
    }

    // The sample's distance to the filled polygons less the offset distance: positive outside the
    // exact outline, negative inside it.
    double Error(TPt p) const { return DistanceToRegion(p) - FDist; }
    double Distance() const { return FDist; }

    double DistanceToRegion(TPt p) const
    {
        if (Inside(p))
            return 0;
        double best2 = std::numeric_limits<double>::max();
        for (double r = FDist + FCell;; r *= 2) {
            ForCells(p.x - r, p.y - r, p.x + r, p.y + r, [&](size_t c) {
                for (const uint32_t s : FSegCells[c])
                    best2 = std::min(best2, SegDist2(p, FSegs[s].a, FSegs[s].b));
            });
            if (best2 <= r * r || r > 1e7)
                return std::sqrt(best2);
        }
    }

private:
    struct TSeg {
        TPt a, b;
    };
    struct TBox {
        double x0, y0, x1, y1;
    };

    template <class F> void ForCells(double x0, double y0, double x1, double y1, F&& f) const
    {
        const int i0 = std::clamp(int((x0 - FX0) / FCell), 0, FNx - 1), i1 = std::clamp(int((x1 - FX0) / FCell), 0, FNx - 1);
        const int j0 = std::clamp(int((y0 - FY0) / FCell), 0, FNy - 1), j1 = std::clamp(int((y1 - FY0) / FCell), 0, FNy - 1);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i)
                f(size_t(j) * size_t(FNx) + size_t(i));
    }

    static double SegDist2(TPt p, TPt a, TPt b)
    {
        const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
        double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double qx = a.x + t * dx - p.x, qy = a.y + t * dy - p.y;
        return qx * qx + qy * qy;
    }

    bool Inside(TPt p) const
    {
        bool in = false;
        ForCells(p.x, p.y, p.x, p.y, [&](size_t c) {
            for (const uint32_t ri : FRingCells[c]) {
                const TBox& b = FRingBox[ri];
                if (in || p.x < b.x0 || p.x > b.x1 || p.y < b.y0 || p.y > b.y1)
                    continue;
                const TRingPts& r = FRings[ri];
                bool odd = false;
                for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++)
                    if ((r[i].y > p.y) != (r[j].y > p.y) &&
                        p.x < (r[j].x - r[i].x) * (p.y - r[i].y) / (r[j].y - r[i].y) + r[i].x)
                        odd = !odd;
                in = odd;
            }
        });
        return in;
    }

    const std::vector<TRingPts>& FRings;
    double FDist, FCell, FX0 = 0, FY0 = 0;
    int FNx = 1, FNy = 1;
    std::vector<TSeg> FSegs;
    std::vector<TBox> FRingBox;
    std::vector<std::vector<uint32_t>> FSegCells, FRingCells;
};

// The largest errors of an outline's samples, outside and inside the exact outline.
struct TDeviation {
    double Outside = 0, Inside = 0;
    double Nearest = std::numeric_limits<double>::max(); // the least |error| of any sample
    size_t Samples = 0;
    void Add(double e)
    {
        Outside = std::max(Outside, e);
        Inside = std::max(Inside, -e);
        Nearest = std::min(Nearest, std::fabs(e));
        ++Samples;
    }
    double Largest() const { return std::max(Outside, Inside); }
    // A ring's samples: a ring wholly inside the exact outline that comes nowhere near it (no sample
    // within a tenth of the distance: a crumb left inside the filled offset) is counted apart
    // instead of as an outline's error.
    size_t StrayRings = 0;
    void AddRing(const TDeviation& ring, double dist)
    {
        if (ring.Samples > 0 && ring.Outside <= 0 && ring.Nearest > dist / 10) {
            ++StrayRings;
            return;
        }
        Outside = std::max(Outside, ring.Outside);
        Inside = std::max(Inside, ring.Inside);
        Samples += ring.Samples;
    }
};

} // namespace offset_distance
