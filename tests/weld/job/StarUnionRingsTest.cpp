// The union of one star polygon {n/k} through the geometry welder against Clipper 6.4.2's even-odd
// union of the same polygon (the union cleans each shape by its even-odd weld first): ring count and
// area. Where n and k share a factor the star runs one polygon round several times; even-odd, an odd
// number of laps fills it once and an even number leaves nothing. On a one-lap star every edge runs
// close to the rim, so the rim is a band of thin cells touching at points.
#include "weld/job/GeoWelder.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "weld/StarFixtures.h"
#include <clipper.hpp>
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

struct TRings {
    size_t count = 0;
    double area = 0; // outlines less holes
};

TRings ClipperEvenOdd(const std::vector<TPointF>& p)
{
    ClipperLib::Path path;
    for (const TPointF& q : p)
        path.emplace_back(ClipperLib::cInt(std::llround(q.X * 1024)), ClipperLib::cInt(std::llround(q.Y * 1024)));
    ClipperLib::Clipper c;
    c.AddPath(path, ClipperLib::ptSubject, true);
    ClipperLib::Paths sol;
    c.Execute(ClipperLib::ctUnion, sol, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    TRings r{sol.size(), 0};
    for (const auto& s : sol)
        r.area += ClipperLib::Area(s) / (1024.0 * 1024.0);
    return r;
}

TRings GeoUnion(const std::vector<TPointF>& p)
{
    auto geos = startest::OneRingGeos(p);
    TGeoWelder w;
    auto u = w.SimpleWeldGeos(geos.Get(), 0);
    TRings r;
    if (u)
        for (int32_t i = 0; i < u->ContourCount(); ++i) {
            ++r.count;
            r.area += u->GetContour(i)->JobArea();
        }
    return r;
}

struct TStar {
    int n, k;
    double r, c;
};

// The rings of the geometry welder's union, each as its points in job units.
std::vector<std::vector<TPointF>> GeoUnionRings(const std::vector<TPointF>& p)
{
    auto geos = startest::OneRingGeos(p);
    TGeoWelder w;
    auto u = w.SimpleWeldGeos(geos.Get(), 0);
    std::vector<std::vector<TPointF>> rings;
    if (u)
        for (int32_t i = 0; i < u->ContourCount(); ++i) {
            TGeoContour* c = u->GetContour(i);
            auto& r = rings.emplace_back();
            for (int32_t j = c->StartIndex(); j <= c->EndIndex(); ++j)
                r.push_back(u->JobPt(j));
        }
    return rings;
}

double RingArea(const std::vector<TPointF>& r)
{
    double a = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        const TPointF& p = r[i];
        const TPointF& q = r[(i + 1) % r.size()];
        a += (double(p.X) * q.Y - double(q.X) * p.Y) / 2;
    }
    return a;
}

// Points at which a ring runs out and straight back (its neighbours there are one point).
size_t Spikes(const std::vector<TPointF>& r)
{
    size_t n = 0;
    for (size_t i = 0; i < r.size() && r.size() > 2; ++i)
        if (r[(i + r.size() - 1) % r.size()] == r[(i + 1) % r.size()])
            ++n;
    return n;
}

} // namespace

TEST(StarUnionRings, StarsOfSeveralLapsGiveClippersRings)
{
    const TStar stars[] = {
        {500, 5, 1000, 1200},  {1000, 5, 4800, 5000}, {1500, 3, 4800, 5000},    {5000, 5, 4800, 5000},
        {5000, 5, 5000, 7300}, {7000, 7, 5000, 5200}, {20000, 5, 19200, 19400}, {3000, 3, 2500, 12345},
        {1000, 2, 4800, 5000}, {2000, 4, 1000, 3000}, // even laps: nothing is left even-odd
    };
    for (const TStar& s : stars) {
        const auto pts = startest::StarPolygonPoints(s.n, s.k, s.r, s.c);
        const TRings want = ClipperEvenOdd(pts), got = GeoUnion(pts);
        const std::string name = "{" + std::to_string(s.n) + "/" + std::to_string(s.k) + "} r " + std::to_string(s.r);
        EXPECT_EQ(got.count, want.count) << name;
        EXPECT_NEAR(got.area, want.area, std::max(1.0, want.area * 2e-5)) << name;
    }
}

// Stars whose points are all distinct: the same region as Clipper's even-odd union.
TEST(StarUnionRings, StarsOfOneLapGiveClippersArea)
{
    const TStar stars[] = {{501, 5, 1000, 1200}, {2003, 3, 4800, 5000}, {5001, 7, 5000, 7000}, {10001, 5, 9600, 9800}};
    for (const TStar& s : stars) {
        const auto pts = startest::StarPolygonPoints(s.n, s.k, s.r, s.c);
        const TRings want = ClipperEvenOdd(pts), got = GeoUnion(pts);
        EXPECT_NEAR(got.area, want.area, want.area * 2e-5) << "{" << s.n << "/" << s.k << "}";
        EXPECT_GE(got.count, 1u) << "{" << s.n << "/" << s.k << "}";
    }
}

// The rim's cells are thinner than the weld's snap distance, so the sides of some snap onto one
// path: such a cell must vanish, not stay as a ring of no area or a spike the knife cuts out and
// back along.
TEST(StarUnionRings, ThinCellsLeaveNoSpikeOrEmptyRing)
{
    const TStar stars[] = {{5000, 7, 4800, 5000}, {5000, 7, 5000, 5000}};
    for (const TStar& s : stars) {
        const auto rings = GeoUnionRings(startest::StarPolygonPoints(s.n, s.k, s.r, s.c));
        size_t spikes = 0, empty = 0;
        for (const auto& r : rings) {
            spikes += Spikes(r);
            empty += std::fabs(RingArea(r)) < 1e-6 ? 1 : 0;
        }
        EXPECT_GT(rings.size(), 0u);
        EXPECT_EQ(spikes, 0u) << "{" << s.n << "/" << s.k << "} r " << s.r;
        EXPECT_EQ(empty, 0u) << "{" << s.n << "/" << s.k << "} r " << s.r;
    }
}
