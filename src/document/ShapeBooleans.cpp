// The boolean operations on shapes, each by the engine it has always used. Job millimetres.
#include "document/ShapeBooleans.h"

#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "document/BezierShape.h"
#include "document/ShapeDocEditor.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "weld/job/CurveConverters.h"
#include "weld/job/GeoContourManager.h"
#include "weld/job/GeoWelder.h"

// --- Flat welder ---------------------------------------------------------------------------------------

TRefPtr<TRefList> TShapeBooleans::Weld(const TReleaseList* Flat)
{
    return TShapeDocEditor::WeldFlatShapes(Flat, false);
}

TRefPtr<TRefList> TShapeBooleans::ColorWeld(const TReleaseList* Flat, uint32_t BaseCol)
{
    return TShapeDocEditor::DoColorWeld(Flat, BaseCol);
}

TBezierCurvePtr TShapeBooleans::ClipOutline(TShape* Cutter)
{
    if (!Cutter)
        return nullptr;
    auto pieces = MakeRef<TRefList>();
    Cutter->FlattenTo(*pieces);
    TRefPtr<TRefList> welded = Weld(pieces.Get());
    for (int32_t i = 0; welded && i < welded->Count(); ++i)
        if (TBezierCurve* g = ShapeAt(*welded, i)->GetBzrGeo(); g && g->IsSolid())
            return g->Clone();
    return nullptr;
}

bool TShapeBooleans::Clip(TBezierCurve* Clip, uint8_t Op, const TReleaseList* Flat, TReleaseList* Dst)
{
    return TShapeDocEditor::bwPerformClipOp(Clip, Op, Flat, Dst);
}

void TShapeBooleans::ClipList(TShapeDocEditor& Ed, TRefList* List, TBezierCurvePtr& Clip, uint8_t Op, bool AllSelected)
{
    TShape* noClipShape = nullptr;
    Ed.PunchOutShapes(List, noClipShape, Clip, Op, AllSelected, false);
}

bool TShapeBooleans::Slice(const TPointF& P1, const TPointF& P2, TShape* Shape, TReleaseList* Dest)
{
    return TShapeDocEditor::DoShapeSliceOp(P1, P2, Shape, Dest);
}

// --- Geometry welder -----------------------------------------------------------------------------------

TRefPtr<TBezierShape> TShapeBooleans::SelfWeld(const std::vector<TShape*>& Leaves, bool Alternate,
                                               std::vector<TShape*>* Unused)
{
    auto geos = MakeRef<TCompoundGeo>();
    TBounds2D frame = InvalidBounds;
    for (TShape* leaf : Leaves) {
        TBezierCurve* bz = leaf->GetBzr();
        std::unique_ptr<TGPGraphicsPath> path = bz && bz->IsSolid() ? leaf->BuildJobGraphicsPath(nullptr) : nullptr;
        std::unique_ptr<TGeoCurve> q;
        if (path) {
            TGeoCurve g;
            g.BeginUpdate(SelfWeldPointTol);
            g.RawAddPath(path.get());
            g.EndUpdate();
            g.SetClosed(true);
            q = g.BuildQuadGeo(SelfWeldQuadTol, nullptr);
            TShapeDocEditor::GeoFixWinding(q);
        }
        if (!q) {
            if (Unused)
                Unused->push_back(leaf);
            continue;
        }
        frame = BoundsUnion(frame, q->JobBounds());
        geos->AddCurve(std::move(q));
    }
    if (geos->GeoCount() == 0)
        return nullptr;
    TGeoWelder welder;
    welder.SetCommandFrame(frame);
    auto welded = MakeRef<TCompoundGeo>();
    for (int32_t i = 0; i < geos->GeoCount(); ++i) {
        TGeoCurve* g = geos->GetGeoCurve(i);
        if (auto r = Alternate ? welder.AltWeldGeo(g) : welder.SimpleWeldGeo(g))
            welded->AddCurve(std::move(r));
    }
    std::unique_ptr<TGeoCurve> united;
    if (welded->GeoCount() == 1)
        united = TGeoCurve::Clone(welded->GetGeoCurve(0));
    else if (welded->GeoCount() > 1)
        united = welder.SimpleWeldGeos(welded.Get(), 0);
    std::unique_ptr<TGPGraphicsPath> path = united ? united->BuildPath(SelfWeldPathTol, nullptr) : nullptr;
    return path ? PathDataToBezierShape(path.get()) : nullptr;
}

// --- Contour manager -----------------------------------------------------------------------------------

std::unique_ptr<TGeoCurve> TShapeBooleans::SelfWeldOutline(TGeoCurve* G, bool Winding)
{
    return GeoSelfWeld(G, Winding);
}

std::unique_ptr<TGeoCurve> TShapeBooleans::UniteOutlines(TCompoundGeo* G) { return CompoundGeoWeld(G); }

std::unique_ptr<TGeoCurve> TShapeBooleans::OffsetOutlines(TCompoundGeo* G, float OffsetMM, bool Holes,
                                                          bool SharpCorners, bool Lines)
{
    return CompoundGeoOffsetWeld(G, OffsetMM, Holes, SharpCorners, Lines);
}

std::unique_ptr<TGeoCurve> TShapeBooleans::CuttingContour(TCompoundGeo* Base, float OffsetMM, bool Holes,
                                                          bool SharpCorners)
{
    std::unique_ptr<TGeoCurve> g = OffsetOutlines(Base, OffsetMM, Holes, SharpCorners, false);
    if (g && !Holes) {
        TGeoContourManager m;
        if (std::unique_ptr<TGeoCurve> outer = m.RemoveInnerHoles(g.get()))
            g = std::move(outer);
    }
    return g;
}
