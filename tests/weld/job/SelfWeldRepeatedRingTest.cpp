// A ring that runs the same path round more than once fills the region of that path once: the
// geometry welder's self-weld returns the boundary of the ring's filled region (its positive
// windings, as Clipper's union gives it), and its offsets are those of the path once round. A ring
// that goes round once stays as it is.
#include "weld/job/GeoWelder.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "weld/job/clipper_curve_utils.h"
#include "weld/StarFixtures.h"
#include <clipper.hpp>
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kRepScale = 64; // Clipper's grid per field unit

ClipperLib::Paths RepRingPaths(const std::vector<TPointF>& p)
{
    ClipperLib::Path path;
    for (const TPointF& q : p)
        path.emplace_back(ClipperLib::cInt(std::llround(q.X * kRepScale)),
                          ClipperLib::cInt(std::llround(q.Y * kRepScale)));
    return {path};
}

ClipperLib::Paths RepGeoPaths(TGeoCurve* g)
{
    if (!g)
        return {};
    TClipperMan m;
    m.SetIntScale(kRepScale);
    m.SetFlatTolMM(0.002f);
    TMiniSegList segs;
    return m.FlattenGeoPaths(g, segs);
}

ClipperLib::Paths RepUnion(const ClipperLib::Paths& in, ClipperLib::PolyFillType f)
{
    ClipperLib::Clipper c;
    c.AddPaths(in, ClipperLib::ptSubject, true);
    ClipperLib::Paths sol;
    c.Execute(ClipperLib::ctUnion, sol, f, f);
    return sol;
}

double RepArea(const ClipperLib::Paths& ps)
{
    double a = 0;
    for (const auto& p : ps)
        a += ClipperLib::Area(p);
    return a / (kRepScale * kRepScale);
}

double RepPerimeter(const std::vector<TPointF>& p)
{
    double s = 0;
    for (size_t i = 0; i < p.size(); ++i)
        s += std::hypot(double(p[(i + 1) % p.size()].X - p[i].X), double(p[(i + 1) % p.size()].Y - p[i].Y));
    return s;
}

struct TRepCase {
    const char* name;
    std::vector<TPointF> lap; // the path once round
    int times;
    std::vector<TPointF> Points() const
    {
        std::vector<TPointF> r;
        for (int t = 0; t < times; ++t)
            r.insert(r.end(), lap.begin(), lap.end());
        return r;
    }
};

std::vector<TRepCase> RepCases()
{
    return {
        {"square traced twice", {{0, 0}, {2000, 0}, {2000, 2000}, {0, 2000}}, 2},
        {"triangle traced three times", {{0, 0}, {3000, 0}, {1000, 2000}}, 3},
        // starting halfway along an edge, so the ring's first point is no corner
        {"square traced twice from an edge's middle", {{1000, 0}, {2000, 0}, {2000, 2000}, {0, 2000}, {0, 0}}, 2},
        {"simple ring", {{0, 0}, {2000, 0}, {2000, 800}, {900, 1400}, {0, 2000}}, 1},
        {"star {5/2}", startest::StarPolygonPoints(5, 2, 800, 1000), 1},
    };
}

} // namespace

// Ring count and area against Clipper's union; the weld snaps a star's crossings to its grid, well
// within a thousandth of a unit along the outline.
TEST(SelfWeldRepeatedRing, SelfWeldGivesTheFilledRegionOnce)
{
    for (const TRepCase& c : RepCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<TPointF> pts = c.Points();
        auto geos = startest::OneRingGeos(pts);
        TGeoWelder w;
        auto r = w.SelfWeldGeo(geos->GetGeoCurve(0));
        ASSERT_TRUE(r);
        const ClipperLib::Paths want = RepUnion(RepRingPaths(pts), ClipperLib::pftPositive);
        const ClipperLib::Paths got = RepGeoPaths(r.get());
        const double tol = 1e-3 * RepPerimeter(c.lap);
        EXPECT_EQ(got.size(), want.size());
        EXPECT_NEAR(std::fabs(RepArea(got)), RepArea(want), tol);
        // the rings read even-odd cover the same region
        EXPECT_NEAR(RepArea(RepUnion(got, ClipperLib::pftEvenOdd)), RepArea(want), tol);
    }
}

// Grown and shrunk, by the shapes' offset and by the one ring's, a ring traced more than once
// gives what its path once round gives.
TEST(SelfWeldRepeatedRing, OffsetsAreThoseOfThePathOnceRound)
{
    for (const TRepCase& c : RepCases()) {
        if (c.times == 1)
            continue;
        for (const double d : {20.0, -20.0}) {
            SCOPED_TRACE(std::string(c.name) + ", distance " + std::to_string(d));
            auto many = startest::OneRingGeos(c.Points());
            auto once = startest::OneRingGeos(c.lap);
            TGeoWelder w;
            const ClipperLib::Paths wantGeos =
                RepGeoPaths(w.OffsetGeos(once.Get(), float(d), 0.01f, curveclass::osRound).get());
            const ClipperLib::Paths gotGeos =
                RepGeoPaths(w.OffsetGeos(many.Get(), float(d), 0.01f, curveclass::osRound).get());
            const ClipperLib::Paths wantGeo =
                RepGeoPaths(w.OffsetGeo(once->GetGeoCurve(0), float(d), 0.01f, curveclass::osRound).get());
            const ClipperLib::Paths gotGeo =
                RepGeoPaths(w.OffsetGeo(many->GetGeoCurve(0), float(d), 0.01f, curveclass::osRound).get());
            ASSERT_EQ(wantGeos.size(), 1u);
            ASSERT_EQ(wantGeo.size(), 1u);
            EXPECT_EQ(gotGeos.size(), wantGeos.size());
            EXPECT_EQ(gotGeo.size(), wantGeo.size());
            const double tol = 1e-3 * RepPerimeter(c.lap);
            EXPECT_NEAR(RepArea(gotGeos), RepArea(wantGeos), tol);
            EXPECT_NEAR(RepArea(gotGeo), RepArea(wantGeo), tol);
        }
    }
}
