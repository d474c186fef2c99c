#pragma once
// Shared helpers of the text tests: circles as geometry curves and measures of outline paths.
#include "curves/GeoCurveClass.h"
#include "foundation/geometry/Geometry2D.h"
#include "platform/PathData.h"
#include <memory>

namespace texttest {

// A closed circle of radius r around (cx, cy).
inline std::unique_ptr<TGeoCurve> Circle(float r, float cx = 0, float cy = 0)
{
    auto c = std::make_unique<TGeoCurve>();
    c->BeginUpdate(1e-4f);
    c->RawAddCircle({cx, cy}, r);
    c->EndUpdate();
    return c;
}

// Bounds of every point of the path, control points included.
inline TBounds2D PathBounds(const TPathData* p)
{
    TBounds2D b = InvalidBounds;
    for (const TPathPoint& e : p->Entries())
        if (e.Kind != TPathPointKind::Close)
            b = BoundsAddPt(b, e.Point);
    return b;
}

// Number of figures (move-tos).
inline int Figures(const TPathData* p)
{
    int n = 0;
    for (const TPathPoint& e : p->Entries())
        n += e.Kind == TPathPointKind::MoveTo;
    return n;
}

} // namespace texttest
