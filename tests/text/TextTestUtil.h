#pragma once
// Shared helpers of the text tests: circles as geometry curves, measures of outline paths and
// where the glyphs of a composed text stand.
#include "curves/GeoCurveClass.h"
#include "foundation/geometry/Geometry2D.h"
#include "platform/PathData.h"
#include "text/FontGlyphExtractor.h"
#include "text/TextComposeClass.h"
#include <cmath>
#include <memory>
#include <vector>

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

// Where an inked glyph of a composed text stands: the angle its baseline runs at and the middle of
// its ink, in the order the glyphs are set.
struct TPlacedGlyph {
    double angle;
    TPointF middle;
};

// Recovered from the pure text path, which holds every inked glyph's own outline in turn, turned,
// scaled and moved: two points of a glyph far apart give its turn. Empty when the path is not made
// of the glyphs' outlines point for point.
inline std::vector<TPlacedGlyph> PlacedGlyphs(const TTextComposeShape& c)
{
    std::vector<TPlacedGlyph> out;
    if (!c.PureTextPath() || !c.Glyphs())
        return out;
    const std::vector<TPathPoint>& placed = c.PureTextPath()->Entries();
    size_t at = 0;
    for (int32_t i = 0; i < c.Glyphs()->Count(); ++i) {
        const TPathData* own = c.Glyphs()->ItemAs<TPureGlyphBox>(i)->PurePath();
        if (!own || own->IsEmpty())
            continue;
        const std::vector<TPathPoint>& e = own->Entries();
        if (at + e.size() > placed.size())
            return {};
        size_t far = 0;
        double best = 0;
        TBounds2D ink = InvalidBounds;
        for (size_t k = 0; k < e.size(); ++k) {
            if (e[k].Kind == TPathPointKind::Close)
                continue;
            ink = BoundsAddPt(ink, placed[at + k].Point);
            const double d = std::hypot(double(e[k].Point.X) - e[0].Point.X, double(e[k].Point.Y) - e[0].Point.Y);
            if (d > best) {
                best = d;
                far = k;
            }
        }
        const TPointF e0 = e[0].Point, e1 = e[far].Point, p0 = placed[at].Point, p1 = placed[at + far].Point;
        const double a =
            std::atan2(double(p1.Y) - p0.Y, double(p1.X) - p0.X) - std::atan2(double(e1.Y) - e0.Y, double(e1.X) - e0.X);
        out.push_back({std::remainder(a, 2 * 3.14159265358979323846),
                       {(ink.Min.X + ink.Max.X) / 2, (ink.Min.Y + ink.Max.Y) / 2}});
        at += e.size();
    }
    if (at != placed.size())
        return {};
    return out;
}

} // namespace texttest
