// Path, Bezier and geometry curve conversions and the contour manager's one-shot wrappers.
#include "weld/job/CurveConverters.h"
#include "curves/CompoundGeo.h"
#include "curves/GLBezierPath.h"
#include "curves/GeoCurveClass.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "weld/job/GeoContourManager.h"

// Turns graphics paths, Bezier curves and geometry curves into one another, and runs single weld
// and offset jobs on a contour manager made for the call. Geometry becomes a Bezier curve by way
// of a path; a Bezier curve becomes quadratic geometry by way of a path and a temporary curve.
// Each function returns null for a null source, and what it does return belongs to the caller.
TBezierCurvePtr PathToBzCurve(const TGPGraphicsPath* path)
{
    if (!path)
        return nullptr;
    TBezierCurvePtr c = NewBezierCurve();
    c->BeginUpdate();
    int32_t inGroup = 0;
    for (const TPathPoint& p : path->Entries()) {
        switch (p.Kind) {
        case TPathPointKind::MoveTo:
            c->MoveTo(p.Point, true);
            inGroup = 0;
            break;
        case TPathPointKind::LineTo:
            c->Lineto(p.Point, true);
            inGroup = 0;
            break;
        case TPathPointKind::CurveTo:
            // Curve points come in threes and get the kinds 2, 3, 3, so six in a row give
            // 2,3,3,2,3,3. Any other entry restarts the count.
            c->AddPurePt(p.Point, inGroup % 3 == 0 ? 2 : 3);
            ++inGroup;
            break;
        case TPathPointKind::Close:
            c->CloseCurrent(false);
            c->SetIsForceClose(true);
            inGroup = 0;
            break;
        }
    }
    c->EndUpdate();
    // Set whether or not the path had a Close entry, so GeoToBzCurve also marks open geometry this
    // way.
    c->SetIsSolid(true);
    c->SetIsForceClose(true);
    return c;
}

std::unique_ptr<TGPGraphicsPath> BzCurveToPath(TBezierCurve* curve, const IMatrix& TM)
{
    if (!curve)
        return nullptr;
    return BezierCurveToPathData(curve, TM ? TM : TMatrixObj::Create());
}

std::unique_ptr<TGeoCurve> BezierCurveToQuadGeo(TBezierCurve* curve)
{
    // One point spans no segment, so there is nothing to convert.
    if (!curve || curve->PtCount() <= 1)
        return nullptr;
    std::unique_ptr<TGPGraphicsPath> path = BzCurveToPath(curve, nullptr);
    TGeoCurve G(nullptr);
    G.BeginUpdate(1e-4f);
    G.RawAddPath(path.get());
    G.EndUpdate();
    G.SetClosed(curve->IsForceClose() || curve->IsSolid());
    return G.BuildQuadGeo(0.0525f, nullptr);
}

TBezierCurvePtr GeoToBzCurve(TGeoCurve* G)
{
    if (!G)
        return nullptr;
    std::unique_ptr<TGPGraphicsPath> path = G->BuildPath(0.25f, nullptr);
    if (!path)
        return nullptr;
    return PathToBzCurve(path.get());
}

std::unique_ptr<TGeoCurve> GeoSelfWeld(TGeoCurve* SrcGeo, bool Winding)
{
    if (!SrcGeo)
        return nullptr;
    TGeoContourManager m;
    // Passing false sends even a single contour through the weld, so that its self-crossings are
    // resolved.
    return m.Geo_SelfWeldQuick(SrcGeo, Winding ? ClipperLib::pftNonZero : ClipperLib::pftEvenOdd, false);
}

std::unique_ptr<TGeoCurve> CompoundGeoWeld(TCompoundGeo* cg)
{
    if (!cg)
        return nullptr;
    TGeoContourManager m;
    return m.WeldGeos(cg, true);
}

std::unique_ptr<TGeoCurve> CompoundGeoOffsetWeld(TCompoundGeo* geo, float Offset2, bool AllowHoles, bool NormalCorners,
                                                 bool WantLines)
{
    if (!geo)
        return nullptr;
    TGeoContourManager m;
    if (NormalCorners)
        m.SetOffsetStyle(curveclass::osNormal);
    auto tmp = MakeRef<TCompoundGeo>();
    for (const auto& g : geo->List()) {
        std::unique_ptr<TGeoCurve> r;
        // Thin lines have no area to offset; they get an outline around them, or are left out when
        // lines are not wanted.
        if (g->IsThinLine()) {
            if (WantLines)
                r = m.Geo_OffsetWeldOpen(g.get(), Offset2);
        } else {
            r = m.Geo_OffsetWeld(g.get(), Offset2, AllowHoles);
        }
        if (r)
            tmp->AddCurve(std::move(r));
    }
    // The offsets were made curve by curve and may overlap, so a final weld unites them.
    return m.WeldGeos(tmp.Get(), AllowHoles);
}
