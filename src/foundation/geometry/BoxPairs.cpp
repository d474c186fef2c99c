#include "foundation/geometry/BoxPairs.h"
#include <algorithm>
#include <cmath>
#include <cstdint>

size_t TBoxGridFrame::CellX(double x) const
{
    return size_t(std::clamp(std::floor((x - X0) / Cell), 0.0, double(Nx - 1)));
}

size_t TBoxGridFrame::CellY(double y) const
{
    return size_t(std::clamp(std::floor((y - Y0) / Cell), 0.0, double(Ny - 1)));
}

TBoxGridFrame BoxGridFrame(const std::vector<TBounds2D>& boxes, const std::vector<int32_t>& finite, double pad)
{
    TBoxGridFrame g;
    double x1 = -INFINITY, y1 = -INFINITY;
    g.X0 = g.Y0 = INFINITY;
    std::vector<double> sizes;
    sizes.reserve(finite.size());
    for (int32_t i : finite) {
        const TBounds2D& q = boxes[size_t(i)];
        g.X0 = std::min(g.X0, double(q.Min.X));
        g.Y0 = std::min(g.Y0, double(q.Min.Y));
        x1 = std::max(x1, double(q.Max.X));
        y1 = std::max(y1, double(q.Max.Y));
        sizes.push_back(std::max(double(q.Max.X) - q.Min.X, double(q.Max.Y) - q.Min.Y));
    }
    const size_t m = finite.size();
    std::nth_element(sizes.begin(), sizes.begin() + std::ptrdiff_t(m / 2), sizes.end());
    const double w = x1 - g.X0, h = y1 - g.Y0;
    g.Cell = std::max({sizes[m / 2] + pad, std::sqrt(w * h / double(m)), std::max(w, h) / double(m), 1e-30});
    g.Nx = size_t(w / g.Cell) + 1;
    g.Ny = size_t(h / g.Cell) + 1;
    while (g.Nx * g.Ny > 4 * m + 16) {
        g.Cell *= 1.5;
        g.Nx = size_t(w / g.Cell) + 1;
        g.Ny = size_t(h / g.Cell) + 1;
    }
    return g;
}

std::vector<std::pair<int32_t, int32_t>> OverlappingBoxPairs(const std::vector<TBounds2D>& boxes, float tol)
{
    std::vector<std::pair<int32_t, int32_t>> pairs;
    const int32_t n = int32_t(boxes.size());
    const double t = tol;
    // The boxes normalized once; meets() is BoundsOverlapTol on them.
    std::vector<TBounds2D> b(boxes.size());
    auto meets = [&b, t](int32_t i, int32_t j) {
        const TBounds2D &p = b[size_t(i)], &q = b[size_t(j)];
        return !(q.Min.X > p.Max.X + t || q.Min.Y > p.Max.Y + t || p.Min.X > q.Max.X + t || p.Min.Y > q.Max.Y + t);
    };
    // 0: in the grid, 1: wide (met with every box), 2: NaN (met with every box, last)
    std::vector<uint8_t> kind(size_t(n), 0);
    std::vector<int32_t> finite, wide, unordered;
    for (int32_t i = 0; i < n; ++i) {
        b[size_t(i)] = BoundsNormalize(boxes[size_t(i)]);
        const TBounds2D& q = b[size_t(i)];
        if (std::isnan(q.Min.X) || std::isnan(q.Max.X) || std::isnan(q.Min.Y) || std::isnan(q.Max.Y)) {
            kind[size_t(i)] = 2;
            unordered.push_back(i);
        } else if (std::isfinite(q.Min.X) && std::isfinite(q.Max.X) && std::isfinite(q.Min.Y) &&
                   std::isfinite(q.Max.Y)) {
            finite.push_back(i);
        } else {
            kind[size_t(i)] = 1;
        }
    }
    // A uniform grid about as fine as a typical box: each box is entered in the cells it covers and
    // meets the boxes of the cells its widened range covers. A box that would cover many cells is
    // wide: it meets every box directly.
    std::vector<std::vector<int32_t>> cells;
    TBoxGridFrame g;
    size_t& nx = g.Nx;
    auto cx = [&g](double x) { return g.CellX(x); };
    auto cy = [&g](double y) { return g.CellY(y); };
    if (!finite.empty()) {
        g = BoxGridFrame(b, finite, std::fabs(t));
        const size_t ny = g.Ny;
        constexpr size_t MaxCells = 64;
        cells.resize(nx * ny);
        for (int32_t i : finite) {
            const TBounds2D& q = b[size_t(i)];
            const size_t ax = cx(q.Min.X), bx = cx(q.Max.X), ay = cy(q.Min.Y), by = cy(q.Max.Y);
            if ((bx - ax + 1) * (by - ay + 1) > MaxCells) {
                kind[size_t(i)] = 1;
                continue;
            }
            for (size_t y = ay; y <= by; ++y)
                for (size_t x = ax; x <= bx; ++x)
                    cells[y * nx + x].push_back(i);
        }
    }
    for (int32_t i = 0; i < n; ++i)
        if (kind[size_t(i)] == 1)
            wide.push_back(i);
    // Room for the rounding of the overlap test's sums.
    auto slack = [t](double v) { return 1e-9 * (std::fabs(v) + std::fabs(t)) + 1e-30; };
    // The pairs of each box with the later boxes, in ascending order, box by box: the list comes
    // out in the order of a double loop.
    std::vector<int32_t> seen(size_t(n), -1), js;
    for (int32_t i = 0; i < n; ++i) {
        if (kind[size_t(i)] == 2)
            continue;
        js.clear();
        if (kind[size_t(i)] == 1) {
            for (int32_t j = i + 1; j < n; ++j)
                if (kind[size_t(j)] != 2 && meets(i, j))
                    js.push_back(j);
        } else {
            const TBounds2D& q = b[size_t(i)];
            const double lx = q.Min.X - t, hx = q.Max.X + t, ly = q.Min.Y - t, hy = q.Max.Y + t;
            const size_t ax = cx(lx - slack(lx)), bx = cx(hx + slack(hx)), ay = cy(ly - slack(ly)),
                         by = cy(hy + slack(hy));
            for (size_t y = ay; y <= by; ++y)
                for (size_t x = ax; x <= bx; ++x)
                    for (int32_t j : cells[y * nx + x])
                        if (j > i && seen[size_t(j)] != i) {
                            seen[size_t(j)] = i;
                            if (meets(i, j))
                                js.push_back(j);
                        }
            for (auto it = std::upper_bound(wide.begin(), wide.end(), i); it != wide.end(); ++it)
                if (meets(i, *it))
                    js.push_back(*it);
            std::sort(js.begin(), js.end());
        }
        for (int32_t j : js)
            pairs.emplace_back(i, j);
    }
    if (!unordered.empty()) {
        for (int32_t u : unordered)
            for (int32_t i = 0; i < n; ++i)
                if (i != u && (kind[size_t(i)] != 2 || i > u) && meets(u, i))
                    pairs.emplace_back(std::min(u, i), std::max(u, i));
        std::sort(pairs.begin(), pairs.end());
    }
    return pairs;
}

inline uint32_t TSweepCandidates::BandOf(double y) const
{
    // clamped first, the quotient is at least 0, where truncation is the floor
    return uint32_t(std::clamp((y - FY0) / FH, 0.0, double(FBands - 1)));
}

bool TSweepCandidates::Build(const std::vector<TBounds2D>& boxes, float xTol, double yTol)
{
    const size_t n = boxes.size();
    FBoxes = nullptr;
    FXTol = xTol;
    FYTol = yTol;
    FStart.assign(1, 0);
    FCursor.clear();
    FEntries.clear();
    if (n == 0) {
        FBoxes = &boxes;
        return true;
    }
    double y0 = boxes[0].Min.Y, y1 = boxes[0].Max.Y;
    std::vector<double> heights;
    heights.reserve(n);
    for (const TBounds2D& b : boxes) {
        if (std::isnan(b.Min.X) || std::isnan(b.Max.X) || std::isnan(b.Min.Y) || std::isnan(b.Max.Y))
            return false;
        y0 = std::min(y0, double(b.Min.Y));
        y1 = std::max(y1, double(b.Max.Y));
        heights.push_back(std::max(0.0, double(b.Max.Y) - b.Min.Y));
    }
    // Horizontal bands about as tall as a typical box plus the tolerance, at most 4 sqrt(n) of them.
    std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(n / 2), heights.end());
    const double span = y1 - y0;
    const size_t maxBands = size_t(4 * std::sqrt(double(n))) + 1;
    double h = std::max(heights[n / 2] + 2 * yTol, 1e-9);
    if (!std::isfinite(span) || !std::isfinite(h))
        return false;
    if (span / h > double(maxBands))
        h = span / double(maxBands);
    FY0 = y0;
    FH = h;
    FBands = std::min(maxBands, size_t(span / h) + 1);
    // Each band holds, in ascending order, the boxes whose y range (widened by yTol) meets it; a
    // box whose widened range is empty is in none.
    FStart.assign(FBands + 1, 0);
    std::vector<std::pair<uint32_t, uint32_t>> spans(n); // first and last band of each box
    for (size_t i = 0; i < n; ++i) {
        spans[i] = {BandOf(boxes[i].Min.Y - yTol), BandOf(boxes[i].Max.Y + yTol)};
        for (uint32_t b = spans[i].first; b <= spans[i].second; ++b)
            ++FStart[b + 1];
    }
    for (size_t b = 1; b <= FBands; ++b)
        FStart[b] += FStart[b - 1];
    FEntries.resize(FStart.back());
    FCursor.assign(FStart.begin(), FStart.end() - 1);
    for (size_t i = 0; i < n; ++i) {
        const TBounds2D& q = boxes[i];
        const uint32_t b0 = spans[i].first;
        for (uint32_t b = b0; b <= spans[i].second; ++b)
            FEntries[FCursor[b]++] = {uint32_t(i) | (b == b0 ? 0 : NotFirstBand), q.Min.X, q.Min.Y, q.Max.Y};
    }
    FCursor.assign(FStart.begin(), FStart.end() - 1);
    FBoxes = &boxes;
    return true;
}

void TSweepCandidates::Of(size_t i, std::vector<int32_t>& js)
{
    js.clear();
    const TBounds2D& a = (*FBoxes)[i];
    // The sweep reaches the boxes up to the first whose Min.X is above reach (the boxes are in
    // Min.X order, so within a band as well).
    const float reach = a.Max.X + FXTol;
    // Room for the rounding of the caller's float sums at this magnitude.
    const double lo = double(a.Min.Y) - FYTol - 1e-6 * std::fabs(double(a.Min.Y)),
                 hi = double(a.Max.Y) + FYTol + 1e-6 * std::fabs(double(a.Max.Y));
    const uint32_t b0 = BandOf(lo), b1 = BandOf(hi);
    for (uint32_t b = b0; b <= b1; ++b) {
        size_t k = FCursor[b];
        const size_t bandEnd = FStart[b + 1];
        while (k < bandEnd && (FEntries[k].Index & ~NotFirstBand) <= i)
            ++k;
        FCursor[b] = k;
        // A box in several of the bands asked is taken from the first of them.
        for (; k < bandEnd && !(reach < FEntries[k].MinX); ++k) {
            const TEntry& e = FEntries[k];
            if ((b == b0 || !(e.Index & NotFirstBand)) && double(e.MinY) <= hi && double(e.MaxY) >= lo)
                js.push_back(int32_t(e.Index & ~NotFirstBand));
        }
    }
    if (b1 > b0) {
        // a few candidates as a rule, each once: an insertion sort
        if (js.size() <= 32) {
            for (size_t a = 1; a < js.size(); ++a) {
                const int32_t x = js[a];
                size_t p = a;
                for (; p > 0 && js[p - 1] > x; --p)
                    js[p] = js[p - 1];
                js[p] = x;
            }
        } else {
            std::sort(js.begin(), js.end());
        }
    }
}

bool SweepCandidates(const std::vector<TBounds2D>& boxes, float xTol, double yTol, std::vector<int32_t>& first,
                     std::vector<int32_t>& items)
{
    first.assign(1, 0);
    items.clear();
    return ForEachSweepCandidate(boxes, xTol, yTol, [&](int32_t, const std::vector<int32_t>& js) {
        items.insert(items.end(), js.begin(), js.end());
        first.push_back(int32_t(items.size()));
    });
}

TPointBoxGrid::TPointBoxGrid(const std::vector<TPointF>& pts)
{
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    size_t n = 0;
    for (const TPointF& p : pts) {
        if (std::isnan(p.X) || std::isnan(p.Y) || std::isinf(p.X) || std::isinf(p.Y))
            continue;
        x0 = std::min(x0, double(p.X));
        y0 = std::min(y0, double(p.Y));
        x1 = std::max(x1, double(p.X));
        y1 = std::max(y1, double(p.Y));
        ++n;
    }
    if (n == 0)
        return;
    // About one point a cell over the points' extent; a thin extent gets cells along its length.
    const double w = x1 - x0, h = y1 - y0;
    FH = std::max({std::sqrt(w * h / double(n)), std::max(w, h) / double(n), 1e-30});
    FX0 = x0;
    FY0 = y0;
    FNX = std::min(size_t(w / FH) + 1, 4 * n + 1);
    FNY = std::min(size_t(h / FH) + 1, 4 * n + 1);
    while (FNX * FNY > 4 * n + 16) {
        FH *= 1.5;
        FNX = size_t(w / FH) + 1;
        FNY = size_t(h / FH) + 1;
    }
    std::vector<size_t> cellOf(pts.size(), SIZE_MAX);
    FStart.assign(FNX * FNY + 1, 0);
    for (size_t i = 0; i < pts.size(); ++i) {
        const TPointF& p = pts[i];
        if (std::isnan(p.X) || std::isnan(p.Y) || std::isinf(p.X) || std::isinf(p.Y))
            continue;
        cellOf[i] = CellY(p.Y) * FNX + CellX(p.X);
        ++FStart[cellOf[i] + 1];
    }
    for (size_t k = 1; k < FStart.size(); ++k)
        FStart[k] += FStart[k - 1];
    FItems.resize(size_t(FStart.back()));
    std::vector<int32_t> fill(FStart.begin(), FStart.end() - 1);
    for (size_t i = 0; i < pts.size(); ++i)
        if (cellOf[i] != SIZE_MAX)
            FItems[size_t(fill[cellOf[i]]++)] = int32_t(i);
}

// The cell's floor: clamped to the grid first, the quotient is at least 0, where truncation is
// the floor (and one below 0 gives cell 0 either way).
size_t TPointBoxGrid::CellX(double x) const { return size_t(std::clamp((x - FX0) / FH, 0.0, double(FNX - 1))); }

size_t TPointBoxGrid::CellY(double y) const { return size_t(std::clamp((y - FY0) / FH, 0.0, double(FNY - 1))); }

void TPointBoxGrid::Query(double loX, double loY, double hiX, double hiY, std::vector<int32_t>& out,
                          bool Ascending) const
{
    out.clear();
    if (FNX == 0 || std::isnan(loX) || std::isnan(loY) || std::isnan(hiX) || std::isnan(hiY) || hiX < loX || hiY < loY)
        return;
    const size_t cx0 = CellX(loX), cx1 = CellX(hiX), cy0 = CellY(loY), cy1 = CellY(hiY);
    for (size_t cy = cy0; cy <= cy1; ++cy)
        for (size_t cx = cx0; cx <= cx1; ++cx) {
            const size_t k = cy * FNX + cx;
            out.insert(out.end(), FItems.begin() + FStart[k], FItems.begin() + FStart[k + 1]);
        }
    if (Ascending && (cx1 > cx0 || cy1 > cy0))
        std::sort(out.begin(), out.end());
}
