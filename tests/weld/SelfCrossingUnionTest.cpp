// One self-crossing ring through the geometry welder's union: star polygons {n/k} (n points on a
// circle, each joined to the k-th next) against Clipper's even-odd union of the same polygon (the
// union cleans each shape by the alternate weld first), and the crossing search on such a star,
// whose neighbouring edges run within the snap distance of each other.
#include "weld/job/GeoWelder.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "QSegFixtures.h"
#include <clipper.hpp>
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

namespace {

std::vector<TPointF> SelfCrossingStarPoints(int n, int k, double r, double c)
{
    std::vector<TPointF> p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * double((int64_t(k) * i) % n) / n;
        p.emplace_back(float(std::lround(c + r * std::cos(a))), float(std::lround(c + r * std::sin(a))));
    }
    return p;
}

double ClipperEvenOddArea(const std::vector<TPointF>& p)
{
    ClipperLib::Path path;
    for (const TPointF& q : p)
        path.emplace_back(ClipperLib::cInt(std::llround(q.X * 1024)), ClipperLib::cInt(std::llround(q.Y * 1024)));
    ClipperLib::Clipper c;
    c.AddPath(path, ClipperLib::ptSubject, true);
    ClipperLib::Paths sol;
    c.Execute(ClipperLib::ctUnion, sol, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    double a = 0;
    for (const auto& s : sol)
        a += ClipperLib::Area(s);
    return a / (1024.0 * 1024.0);
}

} // namespace

TEST(SelfCrossingUnion, StarPolygonsWeldToClippersEvenOddRegion)
{
    struct Case {
        int n, k;
        double r;
    } cases[] = {{5, 2, 300}, {7, 3, 300}, {50, 7, 1000}, {500, 7, 4800}, {5000, 7, 4800}};
    for (const Case& c : cases) {
        const auto pts = SelfCrossingStarPoints(c.n, c.k, c.r, 5000);
        auto geos = MakeRef<TCompoundGeo>();
        auto g = std::make_unique<TGeoCurve>(nullptr);
        g->BeginUpdate(1e-4f);
        for (const TPointF& q : pts)
            g->RawLineto(q);
        g->CloseCurrentContour(true);
        g->EndUpdate();
        geos->AddCurve(std::move(g));
        TGeoWelder w;
        auto r = w.SimpleWeldGeos(geos.Get(), 0);
        ASSERT_TRUE(r) << "{" << c.n << "/" << c.k << "}";
        // outlines less holes (the job area is summed in single precision)
        const double expect = ClipperEvenOddArea(pts);
        EXPECT_NEAR(r->JobAreaTotal(), expect, expect * 2e-5) << "{" << c.n << "/" << c.k << "}";
    }
}

// Crossings lying within the snap distance of a third segment are added for that segment too; where
// many edges run that close (a star's neighbours), each such record is listed once, not once for
// every crossing point and segment that lead to it.
TEST(SelfCrossingUnion, MissingCrossingsAreAddedOnce)
{
    for (const int n : {2000, 5000}) {
        curveclass::TCurveList src;
        const auto pts = SelfCrossingStarPoints(n, 7, 2.8e6, 8.4e6);
        for (size_t i = 0; i < pts.size(); ++i)
            src.AddLine(pts[i], pts[(i + 1) % pts.size()], 0);
        src.CloseCurrentContour();
        curveclass::TCurveWelder w;
        w.FDeleteEmptySegs = true;
        w.PrepareSource(&src);
        auto L = src.CopyCurvelist();
        L->PreprocessSegments();
        L->RebuildContourlist();
        curveclass::TIntersectionList IL = L->BuildIntersectionList();
        const size_t swept = IL.size();
        ASSERT_TRUE(L->InsertMissingIntersectionPts(IL)) << n;
        EXPECT_GT(IL.size(), swept) << n;
        std::set<std::tuple<const void*, const void*, float, float>> seen;
        size_t repeats = 0;
        for (const auto& I : IL) {
            const bool inOrder = curveclass::IdentityCompare(I->Seg1, I->Seg2) <= 0;
            const auto key = inOrder
                                 ? std::tuple<const void*, const void*, float, float>{I->Seg1, I->Seg2, I->T1, I->T2}
                                 : std::tuple<const void*, const void*, float, float>{I->Seg2, I->Seg1, I->T2, I->T1};
            repeats += seen.insert(key).second ? 0 : 1;
        }
        EXPECT_EQ(repeats, 0u) << n;
    }
}
