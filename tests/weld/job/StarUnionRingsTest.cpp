// The union of one star polygon {n/k} through the geometry welder against Clipper 6.4.2's even-odd
// union of the same polygon (the union cleans each shape by its even-odd weld first): ring count and
// area. Where n and k share a factor the star runs one polygon round several times; even-odd, an odd
// number of laps fills it once and an even number leaves nothing. On a one-lap star every edge runs
// close to the rim, so the rim is a band of thin cells touching at points.
#include "weld/job/GeoWelder.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "weld/StarFixtures.h"
#include "weld/qseg/curveclass.h"
#include <clipper.hpp>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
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

// "{n/k} r radius", for the failure messages.
std::string StarName(const TStar& s)
{
    return "{" + std::to_string(s.n) + "/" + std::to_string(s.k) + "} r " + std::to_string(s.r);
}

// Stars whose unions' stem cuts the work counts below are taken on.
const TStar kStemCutStars[] = {{500, 3, 480, 680}, {2000, 3, 1920, 2120}, {1001, 5, 961, 1161}, {1000, 7, 960, 1160}};

using TRing = std::vector<TPointF>;

// The rings of the geometry welder's union, each as its points in job units.
std::vector<TRing> GeoUnionRings(const std::vector<TPointF>& p)
{
    auto geos = startest::OneRingGeos(p);
    TGeoWelder w;
    auto u = w.SimpleWeldGeos(geos.Get(), 0);
    std::vector<TRing> rings;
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

ClipperLib::Paths ToClipperPaths(const std::vector<TRing>& rings)
{
    ClipperLib::Paths ps;
    for (const TRing& r : rings) {
        ClipperLib::Path p;
        for (const TPointF& q : r)
            p.emplace_back(ClipperLib::cInt(std::llround(q.X * 1024)), ClipperLib::cInt(std::llround(q.Y * 1024)));
        ps.push_back(std::move(p));
    }
    return ps;
}

ClipperLib::Paths ClipperEvenOddPaths(const ClipperLib::Paths& in, bool strictlySimple = false)
{
    ClipperLib::Clipper c;
    c.StrictlySimple(strictlySimple);
    c.AddPaths(in, ClipperLib::ptSubject, true);
    ClipperLib::Paths sol;
    c.Execute(ClipperLib::ctUnion, sol, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    return sol;
}

double PathsArea(const ClipperLib::Paths& ps)
{
    double a = 0;
    for (const auto& p : ps)
        a += ClipperLib::Area(p);
    return a / (1024.0 * 1024.0);
}

// The area where the even-odd regions of a and b differ.
double XorArea(const ClipperLib::Paths& a, const ClipperLib::Paths& b)
{
    ClipperLib::Clipper c;
    c.AddPaths(a, ClipperLib::ptSubject, true);
    c.AddPaths(b, ClipperLib::ptClip, true);
    ClipperLib::Paths sol;
    c.Execute(ClipperLib::ctXor, sol, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    double s = 0;
    for (const auto& p : sol)
        s += std::fabs(ClipperLib::Area(p));
    return s / (1024.0 * 1024.0);
}

// The rings cut at every point at which they touch themselves, pieces of no area dropped: each
// cell one ring, whether an engine walks cells that touch at a point as one ring or as several
// (both are valid outlines; Clipper's strictly simple form cuts the same points). xy gives a
// point's coordinates, exact in double.
template <class TPath, class TXY>
size_t CanonicalRingCount(const std::vector<TPath>& rings, TXY xy)
{
    using TKey = std::pair<double, double>;
    size_t n = 0;
    auto close = [&n](const std::vector<TKey>& loop) {
        double a = 0;
        for (size_t i = 0; i < loop.size(); ++i) {
            const TKey& p = loop[i];
            const TKey& q = loop[(i + 1) % loop.size()];
            a += p.first * q.second - q.first * p.second;
        }
        if (loop.size() >= 3 && std::fabs(a) > 1e-9)
            ++n;
    };
    for (const TPath& r : rings) {
        std::vector<TKey> open;
        std::map<TKey, size_t> at; // a point's place on the open run
        for (const auto& p : r) {
            const TKey k = xy(p);
            const auto it = at.find(k);
            if (it == at.end()) {
                at.emplace(k, open.size());
                open.push_back(k);
                continue;
            }
            const size_t j = it->second;
            const std::vector<TKey> loop(open.begin() + std::ptrdiff_t(j), open.end());
            for (size_t i = j + 1; i < open.size(); ++i)
                at.erase(open[i]);
            open.resize(j + 1);
            close(loop);
        }
        close(open);
    }
    return n;
}

size_t CanonicalRingCount(const std::vector<TRing>& rings)
{
    return CanonicalRingCount(rings, [](const TPointF& p) { return std::make_pair(double(p.X), double(p.Y)); });
}

size_t CanonicalRingCount(const ClipperLib::Paths& rings)
{
    return CanonicalRingCount(
        rings, [](const ClipperLib::IntPoint& p) { return std::make_pair(double(p.X) / 1024, double(p.Y) / 1024); });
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
        const std::string name = StarName(s);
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

// The even-odd weld links the spans between junctions into closed chains. A chain that comes back
// to its first span's far junction before its near one closes the spans after the first there (it
// took the first span back, linked it to itself and left another chain open: the weld failed and
// the union kept the star as drawn, crossing itself).
TEST(StarUnionRings, EvenOddWeldClosesEveryChainOnOneLapStars)
{
    const TStar stars[] = {{1000, 7, 960, 1160}, {1500, 7, 2250, 2450}, {2000, 7, 3000, 3200}};
    for (const TStar& s : stars) {
        const auto pts = startest::StarPolygonPoints(s.n, s.k, s.r, s.c);
        auto geos = startest::OneRingGeos(pts);
        TGeoWelder frame;
        ASSERT_TRUE(frame.SetCommandFrame(geos->Bounds()));
        auto L = frame.ConvertGeoToBigCurveList(geos->GetGeoCurve(0), false);
        curveclass::TCurveWelder w;
        w.FDeleteEmptySegs = true;
        w.PrepareSource(L.get());
        std::unique_ptr<curveclass::TCurveList> r;
        EXPECT_NO_THROW(r = w.AlternateWeld(L.get())) << "{" << s.n << "/" << s.k << "} r " << s.r;
        EXPECT_TRUE(r && r->FContourlist.size() > 1) << "{" << s.n << "/" << s.k << "} r " << s.r;
    }
}

// The union of one-lap stars {n/k} against Clipper's even-odd union on its 1/1024 grid. Every edge
// of such a star runs within a unit or so of the rim, so the rim is a band of cells a fraction of
// a unit thick touching at points, most of them thinner than the weld's snap distance (128 grid
// units of a frame five times the star's size: 0.04 units at radius 500, 1.5 at 20,000), which
// merges or closes them where Clipper keeps them. So the rings are checked for what the snap
// distance leaves fixed: the area, the region up to a few snap distances along the rim, no ring of
// no area or running out and back, and no more cells than Clipper's, counted in the form that does
// not depend on how cells touching at a point are walked (no cell cut in two along a seam).
TEST(StarUnionRings, OneLapStarFamilyAgreesWithClipperWithinTheSnapDistance)
{
    const TStar stars[] = {
        {500, 7, 480, 680},       {500, 3, 1000, 1500},     {1000, 7, 960, 1160},  {1001, 5, 2000, 2300},
        {1500, 7, 2250, 2450},    {2000, 3, 1920, 2120},    {2000, 7, 3000, 3200}, {3001, 5, 2880, 3080},
        {5000, 7, 4800, 5000},    {5000, 3, 5000, 7300},    {7001, 5, 6720, 6920}, {10000, 7, 9600, 9800},
        {20000, 3, 19200, 19400}, {20000, 7, 19200, 19400},
    };
    for (const TStar& s : stars) {
        const std::string name = StarName(s);
        const auto pts = startest::StarPolygonPoints(s.n, s.k, s.r, s.c);
        TGeoWelder frame;
        ASSERT_TRUE(frame.SetCommandFrame(startest::OneRingGeos(pts)->Bounds()));
        const double band = 2 * M_PI * s.r * curveclass::SnapDist / frame.BigScale(); // rim x snap distance
        const auto ours = GeoUnionRings(pts);
        const ClipperLib::Paths want = ClipperEvenOddPaths(ToClipperPaths({pts}));
        const ClipperLib::Paths got = ToClipperPaths(ours);
        double area = 0;
        size_t empty = 0;
        for (const TRing& r : ours) {
            area += RingArea(r);
            empty += std::fabs(RingArea(r)) < 1e-6 ? 1 : 0;
        }
        size_t spikes = 0;
        for (const TRing& r : ours)
            spikes += Spikes(r);
        EXPECT_NEAR(std::fabs(area), std::fabs(PathsArea(want)), 0.25 * band) << name;
        EXPECT_LE(XorArea(got, want), 4 * band) << name;
        EXPECT_EQ(empty, 0u) << name;
        EXPECT_EQ(spikes, 0u) << name;
        EXPECT_EQ(startest::RingStems(ours, curveclass::SnapDist / 8 / frame.BigScale()), 0u) << name;
        EXPECT_LE(CanonicalRingCount(ours), CanonicalRingCount(want)) << name;
    }
}

// Where a thin cell's sides come to lie within a fraction of the snap distance of each other but
// do not meet at the same points (a piece runs past a point of its ring unsplit), the ring runs
// out and back along one path: a stem of no area, a ring of three points in a row, or a ring
// touching itself along a stretch, which a cutter would cut twice. The union cuts them out (a
// ring touching itself along a stretch parts there); the region stays Clipper's within the band
// and no ring crosses itself.
TEST(StarUnionRings, UnionLeavesNoStem)
{
    const TStar stars[] = {
        {500, 7, 480, 680},    {800, 7, 768, 968},   {1000, 7, 1200, 1400}, {1000, 7, 2000, 2323},
        {1100, 7, 2200, 2523}, {850, 3, 3400, 3600}, {1200, 7, 576, 776},   {1150, 7, 2300, 2623},
    };
    for (const TStar& s : stars) {
        const std::string name = StarName(s);
        const auto pts = startest::StarPolygonPoints(s.n, s.k, s.r, s.c);
        TGeoWelder frame;
        ASSERT_TRUE(frame.SetCommandFrame(startest::OneRingGeos(pts)->Bounds()));
        const double snap = curveclass::SnapDist / frame.BigScale(), band = 2 * M_PI * s.r * snap;
        const auto ours = GeoUnionRings(pts);
        const ClipperLib::Paths want = ClipperEvenOddPaths(ToClipperPaths({pts}));
        double area = 0;
        for (const TRing& r : ours)
            area += RingArea(r);
        ASSERT_GT(ours.size(), 0u) << name;
        EXPECT_EQ(startest::RingStems(ours, snap / 8), 0u) << name;
        EXPECT_NEAR(std::fabs(area), std::fabs(PathsArea(want)), band) << name;
        EXPECT_LE(XorArea(ToClipperPaths(ours), want), 4 * band) << name;
        EXPECT_EQ(startest::RingsCrossingThemselves(ours, 1 / frame.BigScale()), 0u) << name;
    }
}

// The even-odd weld alone (as a shape is cleaned before a union, and as the even-odd weld command
// hands it back) leaves no stem either.
TEST(StarUnionRings, EvenOddWeldLeavesNoStem)
{
    const TStar stars[] = {
        {521, 5, 500, 700}, {549, 5, 527, 727}, {570, 7, 547, 747}, {598, 5, 1615, 1815}, {675, 7, 324, 524}};
    for (const TStar& s : stars) {
        const std::string name = StarName(s);
        const auto pts = startest::StarPolygonPoints(s.n, s.k, s.r, s.c);
        auto geos = startest::OneRingGeos(pts);
        TGeoWelder w;
        ASSERT_TRUE(w.SetCommandFrame(geos->Bounds()));
        const double snap = curveclass::SnapDist / w.BigScale(), band = 2 * M_PI * s.r * snap;
        std::vector<TRing> ours;
        if (auto g = w.AltWeldGeos(geos.Get()))
            for (int32_t i = 0; i < g->ContourCount(); ++i) {
                TGeoContour* c = g->GetContour(i);
                auto& r = ours.emplace_back();
                for (int32_t j = c->StartIndex(); j <= c->EndIndex(); ++j)
                    r.push_back(g->JobPt(j));
            }
        ASSERT_GT(ours.size(), 0u) << name;
        const ClipperLib::Paths want = ClipperEvenOddPaths(ToClipperPaths({pts}));
        EXPECT_EQ(startest::RingStems(ours, snap / 8), 0u) << name;
        EXPECT_LE(XorArea(ToClipperPaths(ours), want), 4 * band) << name;
        EXPECT_EQ(startest::RingsCrossingThemselves(ours, 1 / w.BigScale()), 0u) << name;
    }
}

// The stem count itself: a stem out and back (its way back one piece past a point of the way out),
// a cell hanging on a stem, and three points in a row are stems; a sharp spike, a thin cell wider
// than the tolerance and a zigzag whose middle piece each neighbour covers only in part are not.
TEST(StarUnionRings, StemCountTellsStemsFromThinCells)
{
    using P = TPointF;
    const struct {
        const char* name;
        std::vector<P> ring;
        size_t stems;
    } cases[] = {
        {"stem out and back", {P(0, 0), P(10, 0), P(10, 10), P(5, 10), P(5, 4), P(5, 7), P(5, 10.005f), P(0, 10)}, 3},
        {"cell on a stem",
         {P(0, 0), P(10, 0), P(10, 10), P(5, 10), P(5, 7), P(6, 6), P(5, 5), P(4, 6), P(5, 7.002f), P(5, 10.004f),
          P(0, 10)},
         2},
        {"three points in a row", {P(0, 0), P(4, 0.001f), P(10, 0)}, 3},
        {"sharp spike", {P(0, 0), P(10, 0), P(10, 10), P(5, 10), P(5.2f, 0.5f), P(5.4f, 10), P(0, 10)}, 0},
        {"thin cell", {P(0, 0), P(10, 0), P(10, 0.1f), P(0, 0.1f)}, 0},
        {"zigzag", {P(0, 0), P(10, 0.5f), P(1, 0.4f), P(11, 0.9f), P(11, 5), P(0, 5)}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(startest::RingStems({c.ring}, 0.01), c.stems) << c.name;
}

// Junction snapping moves piece ends by up to a few snap distances; on a one-lap star, whose
// neighbouring edges run closer than that, an end can move across another piece where no junction
// stands. The even-odd weld and the union must still hand back rings that do not cross themselves
// (beyond a grid unit), as a cutter follows them.
TEST(StarUnionRings, OneLapStarRingsDoNotCrossThemselves)
{
    const TStar stars[] = {
        {1000, 7, 960, 1160},  {1001, 5, 2000, 2300}, {2000, 7, 3000, 3200},
        {5000, 7, 4800, 5000}, {5000, 3, 5000, 7300},
    };
    for (const TStar& s : stars) {
        const std::string name = StarName(s);
        const auto pts = startest::StarPolygonPoints(s.n, s.k, s.r, s.c);
        auto geos = startest::OneRingGeos(pts);
        TGeoWelder frame;
        ASSERT_TRUE(frame.SetCommandFrame(geos->Bounds()));
        const double unit = 1 / frame.BigScale(); // one grid unit in job units
        std::vector<TRing> evenOdd;
        TGeoWelder w;
        if (auto g = w.AltWeldGeos(geos.Get()))
            for (int32_t i = 0; i < g->ContourCount(); ++i) {
                TGeoContour* c = g->GetContour(i);
                auto& r = evenOdd.emplace_back();
                for (int32_t j = c->StartIndex(); j <= c->EndIndex(); ++j)
                    r.push_back(g->JobPt(j));
            }
        const auto ours = GeoUnionRings(pts);
        EXPECT_GT(evenOdd.size(), 0u) << name;
        EXPECT_GT(ours.size(), 0u) << name;
        EXPECT_EQ(startest::RingsCrossingThemselves(evenOdd, unit), 0u) << name << " (even-odd weld)";
        EXPECT_EQ(startest::RingsCrossingThemselves(ours, unit), 0u) << name << " (union)";
    }
}

// The search again from fresh copies of the rings, whose pieces meet at every junction, leaves out
// the pairs that only share an end (one pair a piece there stays); the rings still do not cross
// themselves at all.
TEST(StarUnionRings, SearchAgainLeavesOutPiecesMeetingOnlyAtTheirEnds)
{
    const TStar stars[] = {{1000, 7, 960, 1160}, {5000, 7, 4800, 5000}, {7001, 5, 6720, 6920}};
    for (const TStar& s : stars) {
        const std::string name = StarName(s);
        const auto pts = startest::StarPolygonPoints(s.n, s.k, s.r, s.c);
        const uint64_t before = curveclass::SharedEndPairsSkipped();
        const auto ours = GeoUnionRings(pts);
        EXPECT_GT(curveclass::SharedEndPairsSkipped(), before) << name;
        EXPECT_GT(ours.size(), 0u) << name;
        EXPECT_EQ(startest::RingsCrossingThemselves(ours, 0), 0u) << name;
    }
}

// The union of one shape takes the rings its even-odd weld made; the union's stem cut searches only
// the rings the union changed, not again those the even-odd weld searched and left as they were.
// Counted as the rings the whole union searches less those its even-odd weld alone searches.
TEST(StarUnionRings, UnionSearchesForStemsOnlyRingsItChanged)
{
    // {500/3}: the union leaves every ring as the even-odd weld made it
    for (const TStar& s : kStemCutStars) {
        const std::string name = StarName(s);
        const auto pts = startest::StarPolygonPoints(s.n, s.k, s.r, s.c);
        auto geos = startest::OneRingGeos(pts);
        uint64_t before = curveclass::StemRingsSearched();
        TGeoWelder alone;
        auto evenOdd = alone.AltWeldGeo(geos->GetGeoCurve(0));
        const uint64_t evenOddSearched = curveclass::StemRingsSearched() - before;
        ASSERT_TRUE(evenOdd) << name;
        before = curveclass::StemRingsSearched();
        TGeoWelder w;
        auto u = w.SimpleWeldGeos(geos.Get(), 0);
        const uint64_t searched = curveclass::StemRingsSearched() - before;
        ASSERT_TRUE(u) << name;
        ASSERT_GE(searched, evenOddSearched) << name;
        const uint64_t unionSearched = searched - evenOddSearched;
        // the union's own stem cut: the few rings it joined or split, not all of them again
        EXPECT_LE(10 * unionSearched, uint64_t(u->ContourCount()))
            << name << ": " << unionSearched << " of " << u->ContourCount() << " rings";
        if (s.n == 500) {
            EXPECT_EQ(unionSearched, 0u) << name;
        }
    }
}

// The stem cut looks for lines running back along each other by sorting all a ring's lines by their
// ends only where the ring was split at its own points (or does not run on from where each piece
// ends): the even-odd weld's cells and its long rim rings, which pass points where cells touch
// twice, are searched at each line's neighbours and among the few lines between such points. No
// ring of the stars {n/3} is split at its own points.
TEST(StarUnionRings, StemCutSortsOnlyRingsSplitAtTheirOwnPoints)
{
    for (const TStar& s : kStemCutStars) {
        const std::string name = StarName(s);
        const auto pts = startest::StarPolygonPoints(s.n, s.k, s.r, s.c);
        auto geos = startest::OneRingGeos(pts);
        const uint64_t searchedBefore = curveclass::StemRingsSearched();
        const uint64_t sortsBefore = curveclass::StemMirrorSorts();
        TGeoWelder w;
        auto u = w.SimpleWeldGeos(geos.Get(), 0);
        ASSERT_TRUE(u) << name;
        const uint64_t searched = curveclass::StemRingsSearched() - searchedBefore;
        const uint64_t sorts = curveclass::StemMirrorSorts() - sortsBefore;
        ASSERT_GT(searched, 0u) << name;
        EXPECT_LE(10 * sorts, searched) << name << ": " << sorts << " sorts for " << searched << " rings searched";
        if (s.k == 3) {
            EXPECT_EQ(sorts, 0u) << name << ": " << searched << " rings searched";
        }
    }
}
