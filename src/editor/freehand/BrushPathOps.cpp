// Path helpers of the vector brushes.
#include "editor/freehand/BrushPathOps.h"

#include "foundation/geometry/Geometry2D.h"
#include "weld/clipper/ClipperFlatBezierUtils.h"

#include <cmath>

// Turns a path into a self-welded copy by flattening it, welding the flat shape and rebuilding
// curves from the result, and splits straight lines into short steps. A null from one of the
// weld's stages ends it with a null result.
std::unique_ptr<TPathData> SelfWeldPathData(const TPathData* Path, bool FillWinding)
{
    if (!Path || Path->Count() <= 2)
        return nullptr;
    std::unique_ptr<TFlatBezierShape> bz = TFlatBezierShape::CreateFromPathData(Path, nullptr);
    if (!bz)
        return nullptr;
    bz->FillWinding = FillWinding;
    TFlatWelder welder;
    TFlatShape* fs = welder.AddBzShape(bz.get(), false);
    if (!fs)
        return nullptr;
    welder.SelfWeldShape(fs, false);
    std::unique_ptr<TFlatBezierShape> welded = welder.UnFlattenPaths(fs->CachedPaths, true, bz.get());
    if (!welded)
        return nullptr;
    std::unique_ptr<TPathData> out = BzSegsToPathData(welded->Segs(), true);
    if (!out || out->IsEmpty())
        return nullptr;
    return out;
}

void AddSubdividedLine(TPathData* Path, const TPointF& FromPt, const TPointF& ToPt, float MaxStep)
{
    if (!Path)
        return;
    const TPointF d = PtDelta(FromPt, ToPt);
    const float len = PtLength(d);
    // A length of 10 with MaxStep 4 gives ceil(2.5) = 3 steps; a MaxStep of zero or less gives one
    // line.
    const int32_t n = MaxStep > 0 ? int32_t(std::ceil(len / MaxStep)) : 1;
    if (n > 1) {
        // The last step takes ToPt itself, so rounding cannot shift the end.
        for (int32_t i = 1; i <= n; ++i)
            Path->LineTo(i == n ? ToPt : PtAdd(FromPt, PtScale(d, float(i) / float(n))));
    } else {
        Path->LineTo(ToPt);
    }
}
