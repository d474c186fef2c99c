#pragma once
// Shared fixtures of the rational-quadratic engine's tests: polygons and circles on the grid and the
// area of the contours with a given final winding count.
#include "weld/qrseg/QRSegUtils.h"
#include <cmath>
#include <initializer_list>
#include <memory>
#include <random>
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

// A circle of four exact conic quarters (weight sqrt(1/2)), counter-clockwise, as one contour.
inline void AddCircle(qrseg::TSegList& L, double cx, double cy, double r)
{
    const float w = float(std::sqrt(0.5));
    const TPointF p[4] = {
        {float(cx + r), float(cy)}, {float(cx), float(cy + r)}, {float(cx - r), float(cy)}, {float(cx), float(cy - r)}};
    const TPointF c[4] = {{float(cx + r), float(cy + r)},
                          {float(cx - r), float(cy + r)},
                          {float(cx - r), float(cy - r)},
                          {float(cx + r), float(cy - r)}};
    for (int i = 0; i < 4; ++i)
        L.AddQSpline(p[i], c[i], p[(i + 1) % 4], w, 1);
    L.CloseCurrentContour();
}

// A regular n-gon of lines around (cx, cy), counter-clockwise, as one contour.
inline void AddRegularPolygon(qrseg::TSegList& L, double cx, double cy, double r, int n)
{
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n, b = 2 * M_PI * (i + 1) / n;
        L.AddLine({float(cx + r * std::cos(a)), float(cy + r * std::sin(a))},
                  {float(cx + r * std::cos(b)), float(cy + r * std::sin(b))}, 1);
    }
    L.CloseCurrentContour();
}

// A polygon of n corners drawn at random from a lattice (edges run through other edges'
// crossings); at() gives the next lattice point.
template <class At>
void AddLatticePolygon(qrseg::TSegList& L, int n, At at)
{
    std::vector<TPointF> v;
    for (int i = 0; i < n; ++i)
        v.push_back(at());
    for (int i = 0; i < n; ++i)
        L.AddLine(v[size_t(i)], v[size_t((i + 1) % n)], 1);
    L.CloseCurrentContour();
}

// Seeded overlapping shapes on the grid: circles, regular polygons, squares with a common edge
// (overlapping segments) and, with touching set, three circles through one point crossing a square
// there (a junction of many pairs). The contour list is rebuilt.
inline void AddSeededScene(qrseg::TSegList& L, uint32_t seed, int shapes, bool touching)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> pos(2e6, 6e6), rad(2e5, 1.2e6);
    std::uniform_int_distribution<int> kind(0, touching ? 3 : 2), sides(3, 9);
    for (int k = 0; k < shapes; ++k) {
        const double cx = pos(rng), cy = pos(rng), r = rad(rng);
        switch (kind(rng)) {
        case 0: AddCircle(L, cx, cy, r); break;
        case 1: AddRegularPolygon(L, cx, cy, r, sides(rng)); break;
        case 2:
            AddSquare(L, float(int(cx)), float(int(cy)), float(int(r)));
            AddSquare(L, float(int(cx + r)), float(int(cy)), float(int(r)));
            break;
        default:
            for (double f : {0.5, 0.8, 1.0})
                AddCircle(L, cx + f * r, cy, f * r);
            AddSquare(L, float(int(cx - r / 4)), float(int(cy - r / 4)), float(int(r / 2)));
            break;
        }
    }
    L.RebuildContourlist();
}

// A copy of Src taken through a weld's first steps: checked, preprocessed, every crossing split,
// with the crossing pairs and junctions the later steps need.
struct TSplitCopy {
    std::unique_ptr<qrseg::TSegList> L;
    std::unique_ptr<qrseg::TCrossingPairList> Pairs;
    std::unique_ptr<TJunctionPtList> Junctions;
};

inline TSplitCopy SplitCopy(qrseg::TSegList& Src)
{
    TSplitCopy r;
    r.L = Src.CopyCurvelist();
    r.L->ValidateSegGeo();
    r.L->PreprocessSegments();
    r.L->RebuildContourlist();
    r.L->IntersectContourSegs(r.Pairs, r.Junctions);
    return r;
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

// The area of a weld's result: every ring of an even-odd weld, the rings of final winding count 0
// of a weld by winding.
inline double OutlineArea(qrseg::TSegList& R, bool evenOdd)
{
    double a = 0;
    for (auto& c : R.ContourList())
        if (evenOdd || c->GetFinalWindingCount() == 0)
            a += c->GetTotalArea();
    return a;
}

} // namespace qrtest
