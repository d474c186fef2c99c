#pragma once
// Shared steps of the plain-quadratic weld tests.
#include "weld/qseg/curveclass.h"
#include <cmath>
#include <memory>
#include <vector>

namespace qsegtest {

// A closed ring through p. With bulge > 0 every side is a quadratic whose control point stands off
// the side's middle by its length / bulge, on the grid.
inline void AddPointRing(curveclass::TCurveList& L, const std::vector<TPointF>& p, float bulge = 0)
{
    for (size_t i = 0; i < p.size(); ++i) {
        const TPointF &a = p[i], &b = p[(i + 1) % p.size()];
        if (bulge > 0)
            L.AddQSpline(
                a,
                {std::round((a.X + b.X) / 2 + (b.Y - a.Y) / bulge), std::round((a.Y + b.Y) / 2 - (b.X - a.X) / bulge)},
                b, 0);
        else
            L.AddLine(a, b, 0);
    }
    L.CloseCurrentContour();
}

// A ring of n corners on a circle, rounded to the engine's grid, starting at angle phase; reversed
// runs it clockwise; bulge as for AddPointRing.
inline void AddGridRing(curveclass::TCurveList& L, float cx, float cy, float r, int n, float phase,
                        bool reversed = false, float bulge = 0)
{
    std::vector<TPointF> p;
    for (int i = 0; i < n; ++i) {
        const float a = 6.2831853f * float(reversed ? n - i : i) / float(n) + phase;
        p.push_back({std::round(cx + r * std::cos(a)), std::round(cy + r * std::sin(a))});
    }
    AddPointRing(L, p, bulge);
}

// The even-odd weld's first steps, as it runs them: src prepared, copied, and the copy's crossings
// found into pairs and junctions.
inline std::unique_ptr<curveclass::TCurveList> CrossingStage(curveclass::TCurveList& src,
                                                             curveclass::TCrossingPairList& pairs,
                                                             curveclass::TJunctionList& junctions)
{
    curveclass::TCurveWelder w;
    w.FDeleteEmptySegs = true;
    w.PrepareSource(&src);
    auto L = src.CopyCurvelist();
    L->IntersectSegs(pairs, junctions);
    return L;
}

// The multi weld's steps up to and including the crossing winding, as it runs them; the crossing
// pairs and junctions are left for the ring rebuild. indexable, if given, says whether the winding
// could use its junction index.
inline std::unique_ptr<curveclass::TCurveList> WindingStage(curveclass::TCurveList& src,
                                                            curveclass::TCrossingPairList& pairs,
                                                            curveclass::TJunctionList& junctions,
                                                            bool* indexable = nullptr)
{
    curveclass::TCurveWelder w;
    w.FDeleteEmptySegs = true;
    w.PrepareSource(&src);
    auto L = src.CopyCurvelist();
    L->PreprocessSegments();
    L->RebuildContourlist();
    L->IntersectContourSegs(pairs, junctions);
    L->UpdateContoursWithNewSegs();
    L->BuildContourskiplists();
    L->RecalcOverlappingSegs();
    if (indexable)
        *indexable = L->SkipListsIndexable();
    L->SetIntersectingContoursWindingCount();
    return L;
}

} // namespace qsegtest
