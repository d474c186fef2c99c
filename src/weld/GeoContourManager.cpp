// Contour manager: Clipper-based self-weld, weld, closed offsets and outer contours.
#include "weld/GeoContourManager.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "weld/GeoGroupUtils.h"
#include "weld/GeoWelder.h"
#include "weld/clipper_curve_utils.h"
#include <cmath>

using namespace ClipperLib;

namespace {
// Sets the engine's raw-offset flag for a scope and restores the previous value on every path.
struct RawOffsetGuard {
    // Holds the earlier value rather than assuming false, so nested guards unwind correctly.
    bool saved;
    RawOffsetGuard() : saved(curveclass::RawOffsetOnly()) { curveclass::RawOffsetOnly() = true; }
    ~RawOffsetGuard() { curveclass::RawOffsetOnly() = saved; }
};

// A looped contour or one with no points (end index below start) counts as closed. Otherwise the
// two end points are compared by squared distance, so 0.01 means a gap of at most 0.1.
bool ContourClosedInFact(TGeoContour* GC)
{
    if (GC->IsLooped() || GC->EndIndex() < GC->StartIndex())
        return true;
    TGeoCurve* o = GC->Owner();
    return PtDistSqr(o->JobPt(GC->StartIndex()), o->JobPt(GC->EndIndex())) <= 0.01f;
}
} // namespace

TGeoContourManager::TGeoContourManager() = default;
TGeoContourManager::~TGeoContourManager() = default;

void TGeoContourManager::SetRawGeo(TRefPtr<TCompoundGeo> Value)
{
    if (Value.Get() == FRawGeo.Get())
        return;
    FRawGeo = std::move(Value);
}

// The floor of 0.1 keeps the division finite: an input of 0 gives a scale of 0.1 and an inverse of
// about 10. The inverse is taken from the stored scale, not from v, so the two stay matched.
void TGeoContourManager::SetIntScale(double v)
{
    FIntScale = float(std::max(0.1, v));
    FInvIntScale = 1.0 / FIntScale;
}

// Each operation gets its own instance with the settings copied in at that moment; later setter
// calls do not reach an instance already made.
std::unique_ptr<TClipperMan> TGeoContourManager::NewClipperMan() const
{
    auto cm = std::make_unique<TClipperMan>();
    cm->SetIntScale(FIntScale);
    cm->SetFlatTolMM(FFlatTolMM);
    cm->SetMinFlatDist(FMinFlatDist);
    cm->SetStrictSimple(FStrictSimple);
    return cm;
}

std::unique_ptr<TGeoCurve> TGeoContourManager::Geo_SelfWeldQuick(TGeoCurve* SrcGeo, PolyFillType pft, bool SkipSinglePaths)
{
    if (!SrcGeo)
        return nullptr;
    const TBounds2D jb = SrcGeo->JobBounds();
    // Both sides must be under 0.2 to be rejected, so a thin 0.1 by 5 shape still goes on.
    if (BoundsWidth(jb) < 0.2f && BoundsHeight(jb) < 0.2f)
        return nullptr;
    if (!SrcGeo->Closed()) {
        // A single open contour is enough to return the whole curve as an unwelded copy.
        for (int32_t i = 0; i < SrcGeo->ContourCount(); ++i)
            if (!ContourClosedInFact(SrcGeo->GetContour(i)))
                return SrcGeo->JobClone();
    }
    // This shortcut runs no union: pft has no effect and self-crossings stay. Only the direction
    // is normalised, so that the contour ends up with non-negative area.
    if (SkipSinglePaths && SrcGeo->ContourCount() == 1) {
        std::unique_ptr<TGeoCurve> copy = SrcGeo->JobClone();
        try {
            const float area = SrcGeo->Closed() ? copy->GetContour(0)->JobArea() : SrcGeo->GetContour(0)->JobArea();
            copy->SetClosed(true);
            if (area < 0)
                copy->GetContour(0)->ReverseDirection();
        } catch (...) {
            if (SrcGeo->Closed())
                return nullptr;
            throw;
        }
        return copy;
    }
    // The copy is taken as closed; the source itself is never changed.
    std::unique_ptr<TGeoCurve> job = SrcGeo->JobClone();
    job->SetClosed(true);
    auto cm = NewClipperMan();
    TMiniSegList segs;
    // The same segs list must go to both flatten and unflatten, since the way back to curves reads
    // what flattening recorded.
    Paths paths = cm->FlattenGeoPaths(job.get(), segs);
    Paths welded = cm->WeldPaths(paths, pft);
    auto r = cm->UnflattenGeoPaths(welded, segs);
    if (r) {
        r->SetColorNo(SrcGeo->ColorNo());
        r->SetFilled(SrcGeo->Filled());
        r->SetClosed(true);
    }
    return r;
}

std::unique_ptr<TGeoCurve> TGeoContourManager::WeldGeos(TCompoundGeo* cg, bool WantHoles)
{
    if (!cg)
        return nullptr;
    auto cm = NewClipperMan();
    TMiniSegList segs;
    // Begin, add and end must run in this order on one instance. All the geos share one segs list
    // because the union mixes their paths.
    cm->BeginClipper();
    for (const auto& g : cg->List())
        cm->AddToClipper(cm->FlattenGeoPaths(g.get(), segs, {0, 0}));
    Paths sol = cm->EndClipper(pftNonZero);
    return WantHoles ? cm->UnflattenGeoPaths(sol, segs) : cm->UnflattenGeoPathsNoHoles(sol, segs);
}

// Offsets each contour alone, cleans the result with its own union, then merges the surviving
// paths in main. A contour that fails or vanishes is skipped without stopping the others.
std::unique_ptr<TGeoCurve> TGeoContourManager::Geo_OffsetWeld(TGeoCurve* SrcGeo, float val, bool AllowHoles)
{
    if (!SrcGeo)
        return nullptr;
    // With a flat tolerance of 0.01 and an inverse scale of 0.001, T is 0.012; a smaller offset
    // returns a plain clone, holes included even when AllowHoles is false.
    const double T = FFlatTolMM + 2 * FInvIntScale;
    if (std::fabs(val) < T)
        return SrcGeo->Clone();
    TMiniSegList segs;
    TGeoWelder welder;
    Clipper main;
    main.ZFillFunction(&TClipperMan::ZFill);
    main.PreserveCollinear(true);
    main.StrictlySimple(true);
    auto cm = NewClipperMan();
    RawOffsetGuard guard;
    for (int32_t i = 0; i < SrcGeo->ContourCount(); ++i) {
        TGeoContour* GC = SrcGeo->GetContour(i);
        welder.SetBigScale(1.0);
        const float A = GC->JobArea();
        const TBounds2D B = GC->JobBounds();
        if (A < 0 && !AllowHoles)
            continue;
        // Area sign and offset sign decide together: a positive val grows a positive contour but
        // shrinks a hole.
        const bool shrinking = double(A) * val < 0;
        if (shrinking) {
            // A 10 by 4 contour with inverse scale 0.001 gives m = 4.002, so an inward offset of
            // 2.1 (4.2 in total) leaves nothing and is skipped.
            const double m = std::min(BoundsWidth(B), BoundsHeight(B)) + 2 * FInvIntScale;
            if (2 * std::fabs(double(val)) > m)
                continue;
        }
        // Holes wind negatively, so they need the negative fill rule here and a reversed solution
        // below. They then reach main still negative, where a hole's -1 cancels the outer's +1 and
        // leaves the area empty.
        const PolyFillType F = A < 0 ? pftNegative : pftPositive;
        auto single = std::make_unique<TGeoCurve>(&SrcGeo->JTM());
        single->BeginUpdate(1e-4f);
        single->RawAddContour(GC, nullptr);
        single->EndUpdate();
        single->SetClosed(true);
        single->SetIsThinLine(SrcGeo->IsThinLine());
        std::unique_ptr<TGeoCurve> off = welder.OffsetGeo(single.get(), val, float(FInvIntScale), FOffsetStyle);
        single.reset();
        if (!off)
            continue;
        try {
            Paths paths = cm->FlattenGeoPaths(off.get(), segs);
            Clipper c;
            c.ZFillFunction(&TClipperMan::ZFill);
            c.PreserveCollinear(true);
            c.StrictlySimple(true);
            c.ReverseSolution(A < 0);
            c.AddPaths(paths, ptSubject, true);
            Paths sol;
            if (c.Execute(ctUnion, sol, F, F) && !sol.empty()) {
                for (const Path& p : sol) {
                    // A shrunken path is tested against the source bounds with a margin of |val| -
                    // T, for example 0.988 for an offset of 1 and T of 0.012. Paths that fail are
                    // dropped before they reach main.
                    if (shrinking && !BoundsInsideTol(cm->RealPathBounds(p), B, float(std::fabs(double(val)) - T)))
                        continue;
                    main.AddPath(p, ptSubject, true);
                }
            }
        } catch (const clipperException&) {
            // this contour's paths are dropped
        }
    }
    Paths result;
    bool ok = false;
    try {
        ok = main.Execute(ctUnion, result, pftPositive, pftPositive);
    } catch (const clipperException&) {
        ok = false;
    }
    if (!ok)
        return nullptr;
    auto r = cm->UnflattenGeoPaths(result, segs);
    if (r)
        r->SetColorNo(SrcGeo->ColorNo());
    return r;
}

// Copies only the top nodes of the closed-contour tree and never visits their children, so islands
// inside holes go as well as the holes. Returns null when there are no top nodes.
std::unique_ptr<TGeoCurve> TGeoContourManager::RemoveInnerHoles(TGeoCurve* G)
{
    if (!G)
        return nullptr;
    TGeoNodeGrouper gr;
    TGeoContourNodeList top = gr.BuildNodeTreeFastOnlyClosed(G, false);
    if (top.empty())
        return nullptr;
    auto r = std::make_unique<TGeoCurve>(&G->JTM());
    r->BeginUpdate(1e-4f);
    for (const auto& n : top)
        r->RawAddContour(n->GC(), nullptr);
    r->EndUpdate();
    r->SetColorNo(G->ColorNo());
    r->SetClosed(true);
    r->SetFilled(G->Filled());
    return r;
}
