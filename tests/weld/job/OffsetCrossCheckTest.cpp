// Offsets of concave polygons cross-checked against Clipper's own round-joined offset (areas),
// through the engine's full path (self-weld and weld) and through the contour manager.
#include "weld/job/GeoContourManager.h"
#include "weld/job/GeoWelder.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include <clipper.hpp>
#include <gtest/gtest.h>
#include <cmath>

namespace {
std::vector<TPointF> Star(int n, double r1, double r2)
{
    std::vector<TPointF> p;
    for (int i = 0; i < 2 * n; ++i) {
        const double a = M_PI * i / n, r = i % 2 ? r2 : r1;
        p.push_back({float(50 + r * std::cos(a)), float(50 + r * std::sin(a))});
    }
    return p;
}

std::unique_ptr<TGeoCurve> CrossCheckPoly(const std::vector<TPointF>& p)
{
    auto g = std::make_unique<TGeoCurve>(nullptr);
    g->BeginUpdate(1e-4f);
    for (const TPointF& q : p)
        g->RawLineto(q);
    g->CloseCurrentContour(true);
    g->EndUpdate();
    return g;
}

double OffsetCrossCheckClipperOffsetArea(const std::vector<TPointF>& p, double d)
{
    const double s = 10000; // 0.0001 mm
    ClipperLib::Path path;
    for (const TPointF& q : p)
        path.push_back(
            ClipperLib::IntPoint(ClipperLib::cInt(std::llround(q.X * s)), ClipperLib::cInt(std::llround(q.Y * s))));
    ClipperLib::ClipperOffset co;
    co.ArcTolerance = 0.001 * s;
    co.AddPath(path, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    ClipperLib::Paths sol;
    co.Execute(sol, d * s);
    double a = 0;
    for (const auto& x : sol)
        a += ClipperLib::Area(x);
    return a / (s * s);
}
} // namespace

TEST(OffsetCrossCheck, StarsAgreeWithClipper)
{
    struct Case {
        int n;
        double r1, r2, d;
    } cases[] = {{5, 40, 15, 2}, {5, 40, 15, -2}, {7, 30, 20, 4}, {6, 40, 10, -3}, {5, 40, 15, 12}};
    for (const Case& c : cases) {
        const auto p = Star(c.n, c.r1, c.r2);
        const double expect = OffsetCrossCheckClipperOffsetArea(p, c.d);
        auto g = CrossCheckPoly(p);
        ASSERT_GT(g->JobAreaTotal(), 0);
        // the engine's own offset with self-weld and weld
        auto geos = MakeRef<TCompoundGeo>();
        geos->AddCurve(CrossCheckPoly(p));
        TGeoWelder w;
        auto r = w.OffsetGeos(geos.Get(), float(c.d), 0.01f, curveclass::osRound);
        ASSERT_TRUE(r) << c.n << " " << c.d;
        // the pieces lie within 0.025 mm of the true offset: areas agree within 0.2 %
        EXPECT_NEAR(std::fabs(r->JobAreaTotal()), expect, expect * 2e-3) << c.n << " " << c.d;
        // the contour manager: raw offset cleaned by a Clipper union (flatness 0.1 mm)
        TGeoContourManager m;
        auto r2 = m.Geo_OffsetWeld(g.get(), float(c.d), false);
        ASSERT_TRUE(r2) << c.n << " " << c.d;
        EXPECT_NEAR(std::fabs(r2->JobAreaTotal()), expect, expect * 2e-3) << c.n << " " << c.d;
    }
}

// A flat ellipse inset by more than its tightest radius of curvature (b^2/a = 2.5): the raw offset
// has swallowtails at both ends, which the self-weld or the Clipper clean-up must cut away.
TEST(OffsetCrossCheck, EllipseInsetPastItsCusps)
{
    auto g = std::make_unique<TGeoCurve>(nullptr);
    g->BeginUpdate(1e-4f);
    g->RawAddCircle({0, 0}, 1);
    g->EndUpdate();
    TPosVector pv = IdentityPosVector;
    pv.WidthVec = {40, 0};
    pv.HeightVec = {0, 10};
    g->TransformPts(pv);
    std::vector<TPointF> flat;
    for (int i = 0; i < 1000; ++i) {
        const double a = 2 * M_PI * i / 1000;
        flat.push_back({float(40 * std::cos(a)), float(10 * std::sin(a))});
    }
    for (double d : {-4.0, -8.0, 3.0}) {
        const double expect = OffsetCrossCheckClipperOffsetArea(flat, d);
        auto geos = MakeRef<TCompoundGeo>();
        geos->AddCurve(g->Clone());
        TGeoWelder w;
        auto r = w.OffsetGeos(geos.Get(), float(d), 0.01f, curveclass::osRound);
        ASSERT_TRUE(r) << d;
        EXPECT_NEAR(std::fabs(r->JobAreaTotal()), expect, expect * 3e-3) << d;
        TGeoContourManager m;
        auto r2 = m.Geo_OffsetWeld(g.get(), float(d), false);
        ASSERT_TRUE(r2) << d;
        EXPECT_NEAR(std::fabs(r2->JobAreaTotal()), expect, expect * 3e-3) << d;
    }
}
