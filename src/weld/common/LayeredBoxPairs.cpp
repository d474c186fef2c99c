#include "weld/common/LayeredBoxPairs.h"
#include "foundation/geometry/BoxPairs.h"
#include <algorithm>
#include <cmath>

namespace {

// One level of the grid: cells of side Cell from (X0, Y0), the boxes of each cell as a slice of
// Items (Start has one more entry than there are cells).
struct TLevel {
    double Cell = 1;
    size_t Nx = 1, Ny = 1;
    std::vector<int32_t> Start;
    std::vector<int32_t> Items;
};

} // namespace

std::vector<std::pair<int32_t, int32_t>> LayeredOverlappingBoxPairs(const std::vector<TBounds2D>& boxes, float tol)
{
    const size_t n = boxes.size();
    std::vector<TBounds2D> b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = BoundsNormalize(boxes[i]);
        const TBounds2D& q = b[i];
        if (!std::isfinite(q.Min.X) || !std::isfinite(q.Min.Y) || !std::isfinite(q.Max.X) || !std::isfinite(q.Max.Y))
            return OverlappingBoxPairs(boxes, tol);
    }
    std::vector<std::pair<int32_t, int32_t>> pairs;
    if (n < 2)
        return pairs;
    const double t = tol;
    // BoundsOverlapTol on the normalized boxes, in the same arithmetic.
    auto meets = [&b, t](size_t i, size_t j) {
        const TBounds2D &p = b[i], &q = b[j];
        return !(q.Min.X > p.Max.X + t || q.Min.Y > p.Max.Y + t || p.Min.X > q.Max.X + t || p.Min.Y > q.Max.Y + t);
    };
    double x0 = b[0].Min.X, y0 = b[0].Min.Y, x1 = b[0].Max.X, y1 = b[0].Max.Y, smallest = INFINITY;
    std::vector<double> size(n);
    for (size_t i = 0; i < n; ++i) {
        const TBounds2D& q = b[i];
        x0 = std::min(x0, double(q.Min.X));
        y0 = std::min(y0, double(q.Min.Y));
        x1 = std::max(x1, double(q.Max.X));
        y1 = std::max(y1, double(q.Max.Y));
        size[i] = std::max(double(q.Max.X) - q.Min.X, double(q.Max.Y) - q.Min.Y);
        smallest = std::min(smallest, size[i]);
    }
    const double w = x1 - x0, h = y1 - y0;
    // The finest cells are no smaller than the smallest box and few enough (about 12 n at most)
    // for the finest level to stay small; each level doubles the cell.
    const double cell0 =
        std::max({smallest, std::sqrt(w * h / (4.0 * double(n))), std::max(w, h) / (4.0 * double(n)), 1e-30});
    std::vector<uint8_t> levelOf(n);
    uint8_t top = 0;
    for (size_t i = 0; i < n; ++i) {
        uint8_t l = 0;
        for (double c = cell0; size[i] > c && l < 60; c *= 2)
            ++l;
        levelOf[i] = l;
        top = std::max(top, l);
    }
    std::vector<TLevel> levels(size_t(top) + 1);
    for (size_t l = 0; l < levels.size(); ++l) {
        TLevel& L = levels[l];
        L.Cell = std::ldexp(cell0, int(l));
        L.Nx = size_t(w / L.Cell) + 1;
        L.Ny = size_t(h / L.Cell) + 1;
    }
    auto cellX = [x0](const TLevel& L, double x) {
        return size_t(std::clamp(std::floor((x - x0) / L.Cell), 0.0, double(L.Nx - 1)));
    };
    auto cellY = [y0](const TLevel& L, double y) {
        return size_t(std::clamp(std::floor((y - y0) / L.Cell), 0.0, double(L.Ny - 1)));
    };
    // Each box in the cells its own extent covers on its level (at most two by two), counted first.
    std::vector<std::vector<int32_t>> fill(levels.size());
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t l = 0; l < levels.size(); ++l) {
            TLevel& L = levels[l];
            if (pass == 0) {
                L.Start.assign(L.Nx * L.Ny + 1, 0);
            } else {
                for (size_t c = 1; c < L.Start.size(); ++c)
                    L.Start[c] += L.Start[c - 1];
                L.Items.resize(size_t(L.Start.back()));
                fill[l].assign(L.Start.begin(), L.Start.end() - 1);
            }
        }
        for (size_t i = 0; i < n; ++i) {
            TLevel& L = levels[levelOf[i]];
            const TBounds2D& q = b[i];
            const size_t ax = cellX(L, q.Min.X), bx = cellX(L, q.Max.X), ay = cellY(L, q.Min.Y), by = cellY(L, q.Max.Y);
            for (size_t y = ay; y <= by; ++y)
                for (size_t x = ax; x <= bx; ++x) {
                    const size_t c = y * L.Nx + x;
                    if (pass == 0)
                        ++L.Start[c + 1];
                    else
                        L.Items[size_t(fill[levelOf[i]][c]++)] = int32_t(i);
                }
        }
    }
    // Room for the rounding of the overlap test's sums.
    auto slack = [t](double v) { return 1e-9 * (std::fabs(v) + std::fabs(t)) + 1e-30; };
    std::vector<int32_t> seen(n, -1);
    std::vector<uint8_t> used(levels.size(), 0);
    for (size_t i = 0; i < n; ++i)
        used[levelOf[i]] = 1;
    // A pair is found by the box on the finer level (by the lower index on equal levels).
    for (size_t i = 0; i < n; ++i) {
        const TBounds2D& q = b[i];
        const double lx = q.Min.X - t, hx = q.Max.X + t, ly = q.Min.Y - t, hy = q.Max.Y + t;
        const double slx = lx - slack(lx), shx = hx + slack(hx), sly = ly - slack(ly), shy = hy + slack(hy);
        for (size_t l = levelOf[i]; l < levels.size(); ++l) {
            if (!used[l])
                continue;
            const TLevel& L = levels[l];
            const bool same = l == levelOf[i];
            const size_t ax = cellX(L, slx), bx = cellX(L, shx), ay = cellY(L, sly), by = cellY(L, shy);
            for (size_t y = ay; y <= by; ++y)
                for (size_t x = ax; x <= bx; ++x) {
                    const size_t c = y * L.Nx + x;
                    for (int32_t k = L.Start[c]; k < L.Start[c + 1]; ++k) {
                        const int32_t j = L.Items[size_t(k)];
                        if (size_t(j) == i || (same && size_t(j) < i) || seen[size_t(j)] == int32_t(i))
                            continue;
                        seen[size_t(j)] = int32_t(i);
                        if (meets(i, size_t(j)))
                            pairs.emplace_back(std::min(int32_t(i), j), std::max(int32_t(i), j));
                    }
                }
        }
    }
    // The order of a double loop: bucket by the first index, then sort each (short) bucket.
    std::vector<int32_t> start(n + 1, 0);
    for (const auto& p : pairs)
        ++start[size_t(p.first) + 1];
    for (size_t k = 1; k <= n; ++k)
        start[k] += start[k - 1];
    std::vector<std::pair<int32_t, int32_t>> sorted(pairs.size());
    {
        std::vector<int32_t> at(start.begin(), start.end() - 1);
        for (const auto& p : pairs)
            sorted[size_t(at[size_t(p.first)]++)] = p;
    }
    for (size_t k = 0; k < n; ++k)
        std::sort(sorted.begin() + start[k], sorted.begin() + start[k + 1]);
    return sorted;
}
