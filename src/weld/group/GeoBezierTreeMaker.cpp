// One Bezier curve per outline with its holes.
#include "weld/group/GeoBezierTreeMaker.h"
#include "curves/GLBezierPath.h"
#include "curves/GeoCurveClass.h"
#include "curves/QRUtils.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include <cmath>
#include <map>

// Splits a Bezier curve of several contours by rebuilding it as a geometry curve, pairing each
// rebuilt contour with the Bezier contour of the same index and handing the pairs to
// BuildQRContourTree. The GroupNo and TempFlag read back from the pairs then decide which contour
// opens a new curve and which joins one as a hole. The pairs only point at contours, so both
// curves must outlive them.
TBezierGeoContour::TBezierGeoContour(TGeoContour* AGeoContour, TBezierContour* AContour) : TQRGeoContour(nullptr), FBC(AContour)
{
    FGC = AGeoContour;
    if (!AGeoContour)
        return;
    SignedArea = AGeoContour->JobArea();
    JobArea = std::fabs(SignedArea);
    Bounds = AGeoContour->JobBounds();
    FSegs = AGeoContour->GetJobQRSplineList();
}

void SplitBezierOuterGroups(TBezierCurve* Curve, std::vector<TBezierCurvePtr>& List)
{
    if (!Curve || Curve->ContourCount() == 0)
        return;
    if (Curve->ContourCount() == 1) {
        List.push_back(Curve->Clone());
        return;
    }
    std::unique_ptr<TGPGraphicsPath> path = BezierCurveToPathData(Curve, nullptr);
    if (!path)
        return;
    TGeoCurve geo(nullptr);
    geo.BeginUpdate(1e-4f);
    geo.RawAddPath(path.get());
    geo.EndUpdate();
    // Pairing goes by index, so a differing count would match contours wrongly; List is then left
    // unchanged.
    if (geo.ContourCount() != Curve->ContourCount())
        return;
    std::vector<std::unique_ptr<TBezierGeoContour>> own;
    std::vector<TQRGeoContour*> L;
    for (int32_t i = 0; i < geo.ContourCount(); ++i) {
        own.push_back(std::make_unique<TBezierGeoContour>(geo.GetContour(i), Curve->GetContour(i)));
        L.push_back(own.back().get());
    }
    BuildQRContourTree(L);
    std::map<int32_t, std::unique_ptr<TBezierNodeCurve, TBezierCurveFree>> started;
    auto start = [&](int32_t i) {
        auto c = TBezierNodeCurve::New();
        c->SetJTM(Curve->JTM());
        c->BeginUpdate();
        c->AppendBezierContour(own[size_t(i)]->BC());
        started[i] = std::move(c);
    };
    // Outlines are all started before a hole is placed, since a hole may have a lower index than
    // its outline.
    for (size_t i = 0; i < own.size(); ++i)
        if (own[i]->GroupNo < 0 || own[i]->TempFlag % 2 == 0)
            start(int32_t(i));
    for (size_t i = 0; i < own.size(); ++i) {
        if (own[i]->GroupNo < 0 || own[i]->TempFlag % 2 == 0)
            continue;
        auto it = started.find(own[i]->GroupNo);
        // A hole whose group has no started curve becomes a curve of its own instead of being
        // lost.
        if (it != started.end())
            it->second->AppendBezierContour(own[i]->BC());
        else
            start(int32_t(i));
    }
    for (auto& [i, c] : started) {
        c->EndUpdate();
        List.push_back(TBezierCurvePtr(c.release()));
    }
}
