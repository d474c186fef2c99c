// One self-crossing ring through the geometry welder's union: star polygons {n/k} (n points on a
// circle, each joined to the k-th next) against Clipper's even-odd union of the same polygon (the
// union cleans each shape by the alternate weld first), the crossing search on such a star, whose
// neighbouring edges run within the snap distance of each other, and the even-odd weld's marks of
// contours lying inside others, by index against every pair.
#include "weld/job/GeoWelder.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "weld/QSegFixtures.h"
#include "weld/StarFixtures.h"
#include <clipper.hpp>
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace {

using startest::OneRingGeos;
using startest::StarPolygonPoints;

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
        const auto pts = StarPolygonPoints(c.n, c.k, c.r, 5000);
        auto geos = OneRingGeos(pts);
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
        const auto pts = StarPolygonPoints(n, 7, 2.8e6, 8.4e6);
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

// Lines through one grid point meet there in one crossing point for every two of them; a line
// through that point is asked about each other line there once, not once for every record of the
// point that names it.
TEST(SelfCrossingUnion, NearbyCrossingsAskOncePerSegmentAtAPoint)
{
    const TPointF dirs[] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}, {2, 1}, {1, 2}, {2, -1}, {1, -2}};
    for (const int lines : {4, 6, 8}) {
        const TPointF p{8388608, 8388608};
        const float reach = 65536; // half length of each line, grid units
        curveclass::TCurveList src;
        // Each line closed by a far corner of its own, so that the corners' edges cross each other
        // far from the point and from the lines, two at a time.
        for (int i = 0; i < lines; ++i) {
            const TPointF d = dirs[i];
            const float r = reach * (1 + float(i) / 8);
            const TPointF a{p.X - r * d.X, p.Y - r * d.Y}, b{p.X + r * d.X, p.Y + r * d.Y};
            const TPointF far{p.X + 2.5e6f + 1e4f * float(i * i), p.Y - 2e6f - 3.7e4f * float(i)};
            src.AddLine(a, b, 0);
            src.AddLine(b, far, 0);
            src.AddLine(far, a, 0);
            src.CloseCurrentContour();
        }
        curveclass::TCurveWelder w;
        w.FDeleteEmptySegs = true;
        w.PrepareSource(&src);
        auto L = src.CopyCurvelist();
        L->PreprocessSegments();
        L->RebuildContourlist();
        curveclass::TIntersectionList IL = L->BuildIntersectionList();
        size_t atP = 0;
        for (const auto& I : IL)
            atP += I->GetIntersectionPt() == p ? 1 : 0;
        ASSERT_EQ(atP, size_t(lines * (lines - 1) / 2)) << lines << " lines: every two cross at the point";
        const uint64_t before = curveclass::NearbyCrossingLookups();
        L->InsertMissingIntersectionPts(IL);
        const uint64_t asked = curveclass::NearbyCrossingLookups() - before;
        EXPECT_LE(asked, uint64_t(lines * (lines - 1))) << lines << " lines";
        EXPECT_GT(asked, 0u) << lines << " lines";
    }
}

// Petals meeting in one point: every pair of them touches there, so the ring rebuild, choosing
// the way on at that junction once a petal, finds each petal's leaving segment once for every pair
// it is in. Each way is checked against those listed before it through a table, not a scan of them.
TEST(SelfCrossingUnion, JunctionWaysAreListedWithoutScanningEachOther)
{
    for (const int k : {12, 24}) {
        const double cx = 8388608, cy = 8388608, r = 2e6;
        curveclass::TCurveList src;
        for (int i = 0; i < k; ++i) {
            const double a = 2 * M_PI * i / k, w = 0.6 * 2 * M_PI / k;
            qsegtest::AddPointRing(
                src, {{float(cx), float(cy)},
                      {float(std::lround(cx + r * std::cos(a))), float(std::lround(cy + r * std::sin(a)))},
                      {float(std::lround(cx + r * std::cos(a + w))), float(std::lround(cy + r * std::sin(a + w)))}});
        }
        curveclass::TCurveWelder w;
        w.FDeleteEmptySegs = true;
        w.PrepareSource(&src);
        const uint64_t before = curveclass::JunctionWayChecks();
        auto r2 = w.MultiWeld(&src);
        const uint64_t checks = curveclass::JunctionWayChecks() - before;
        ASSERT_TRUE(r2) << k;
        EXPECT_FALSE(r2->FContourlist.empty()) << k;
        // k passes through the point, each over at most k * k arriving ways, each checked about once
        EXPECT_LE(checks, uint64_t(2 * k * k * k)) << k;
        EXPECT_GT(checks, uint64_t(k * k)) << k;
    }
}

namespace {

using namespace curveclass;

void AddRing(TCurveList& L, const std::vector<TPointF>& p, float bulge = 0) { qsegtest::AddPointRing(L, p, bulge); }

// The even-odd weld's result, segment by segment in list order with its contour.
std::vector<std::array<float, 8>> EvenOddWeld(TCurveList& src, bool deleteEmpty, bool indexed,
                                              uint64_t* steps = nullptr)
{
    IndexedSpanContainment() = indexed;
    TCurveWelder w;
    w.FDeleteEmptySegs = deleteEmpty;
    w.PrepareSource(&src);
    const uint64_t before = SpanContainmentSteps();
    auto r = w.AlternateWeld(&src);
    if (steps)
        *steps = SpanContainmentSteps() - before;
    IndexedSpanContainment() = true;
    std::vector<std::array<float, 8>> out;
    if (r)
        for (const TQSegment* q : r->List())
            out.push_back({q->FStartPt.X, q->FStartPt.Y, q->FCurvePt.X, q->FCurvePt.Y, q->FEndPt.X, q->FEndPt.Y,
                           float(q->FIsLine), float(q->FContourIndex)});
    return out;
}

// A star {n/7} of radius 4,800 (the benchmark's field) through the geometry welder's union: its
// rings point for point, and the containment work it took.
std::vector<std::vector<std::array<float, 3>>> GeoStarUnion(int n, bool indexed, uint64_t& steps)
{
    const auto pts = StarPolygonPoints(n, 7, 4800, 5000);
    auto geos = OneRingGeos(pts);
    IndexedSpanContainment() = indexed;
    const uint64_t before = SpanContainmentSteps();
    TGeoWelder w;
    auto r = w.SimpleWeldGeos(geos.Get(), 0);
    steps = SpanContainmentSteps() - before;
    IndexedSpanContainment() = true;
    std::vector<std::vector<std::array<float, 3>>> rings;
    if (r)
        for (int32_t k = 0; k < r->ContourCount(); ++k) {
            const TGeoContour* c = r->GetContour(k);
            rings.emplace_back();
            for (int32_t i = c->StartIndex(); i <= c->EndIndex(); ++i) {
                const TCurvePt& p = r->Nodes()[size_t(i)];
                rings.back().push_back({p.Pt.X, p.Pt.Y, float(p.ct)});
            }
        }
    return rings;
}

} // namespace

// Which contours the even-odd weld keeps as solid and which as holes comes from the contours that
// hold each one: found through the index, the marks (and so the weld) are those of the test of
// every pair, on stars, rings nested many deep, rings repeated (kept as duplicates when empty
// pieces stay), curved rings and seeded self-crossing polygons.
TEST(SelfCrossingUnion, IndexedContainmentMarksAsEveryPair)
{
    struct Case {
        const char* name;
        std::function<void(TCurveList&)> build;
    };
    const std::vector<Case> cases = {
        {"star {500/7}", [](TCurveList& L) { AddRing(L, StarPolygonPoints(500, 7, 2.8e6, 8.4e6)); }},
        {"star {1000/7}", [](TCurveList& L) { AddRing(L, StarPolygonPoints(1000, 7, 2.8e6, 8.4e6)); }},
        {"star {300/11} curved", [](TCurveList& L) { AddRing(L, StarPolygonPoints(300, 11, 2.8e6, 8.4e6), 40); }},
        {"nested rings of many sides",
         [](TCurveList& L) {
             for (int k = 0; k < 40; ++k) {
                 std::vector<TPointF> p;
                 const int n = 64;
                 for (int i = 0; i < n; ++i) {
                     const double a = 2 * M_PI * i / n, r = 6e6 - 1.4e5 * k;
                     p.push_back(
                         {float(std::lround(8e6 + r * std::cos(a))), float(std::lround(8e6 + r * std::sin(a)))});
                 }
                 AddRing(L, p);
             }
         }},
        {"repeated and nested squares",
         [](TCurveList& L) {
             for (int k = 0; k < 3; ++k)
                 AddRing(L, {{1e6, 1e6}, {5e6, 1e6}, {5e6, 5e6}, {1e6, 5e6}});
             AddRing(L, {{2e6, 2e6}, {4e6, 2e6}, {4e6, 4e6}, {2e6, 4e6}});
             AddRing(L, {{2e6, 2e6}, {4e6, 2e6}, {4e6, 4e6}, {2e6, 4e6}});
             AddRing(L, {{2.5e6, 2.5e6}, {3e6, 2.5e6}, {3e6, 3e6}, {2.5e6, 3e6}});
             AddRing(L, {{3e6, 0.5e6}, {6e6, 0.5e6}, {6e6, 3e6}, {3e6, 3e6}});
         }},
        {"repeated rings marked as overlapping",
         [](TCurveList& L) {
             // (as a multi weld marks them): equal rings of overlapping pieces are duplicates
             for (int k = 0; k < 4; ++k)
                 AddRing(L, {{1e6, 1e6}, {5e6, 1e6}, {5e6, 5e6}, {1e6, 5e6}});
             for (int k = 0; k < 3; ++k)
                 AddRing(L, {{2e6, 2e6}, {4e6, 2e6}, {4e6, 4e6}, {2e6, 4e6}});
             AddRing(L, {{7e6, 1e6}, {9e6, 1e6}, {9e6, 3e6}, {7e6, 3e6}});
             for (int k = 0; k < 2; ++k)
                 AddRing(L, {{2.5e6, 2.5e6}, {3e6, 2.5e6}, {3e6, 3e6}, {2.5e6, 3e6}});
             for (TQSegment* q : L.List())
                 q->FOverlapCount = 1;
         }},
        {"seeded self-crossing polygons",
         [](TCurveList& L) {
             std::mt19937 rng(55);
             std::uniform_real_distribution<double> pos(1e6, 9e6);
             for (int k = 0; k < 12; ++k) {
                 std::vector<TPointF> p;
                 for (int i = 0; i < 9; ++i)
                     p.push_back({float(std::nearbyint(pos(rng))), float(std::nearbyint(pos(rng)))});
                 AddRing(L, p);
             }
         }},
    };
    for (const Case& c : cases)
        for (const bool deleteEmpty : {true, false}) {
            TCurveList src;
            c.build(src);
            const auto byIndex = EvenOddWeld(src, deleteEmpty, true);
            const auto byPairs = EvenOddWeld(src, deleteEmpty, false);
            ASSERT_FALSE(byPairs.empty()) << c.name;
            ASSERT_EQ(byIndex.size(), byPairs.size()) << c.name << " deleteEmpty " << deleteEmpty;
            for (size_t i = 0; i < byIndex.size(); ++i)
                ASSERT_EQ(byIndex[i], byPairs[i]) << c.name << " deleteEmpty " << deleteEmpty << " segment " << i;
        }
    // The geometry welder's union of a star in the benchmark's field, where the even-odd weld
    // leaves many rings.
    uint64_t steps = 0;
    const auto byIndex = GeoStarUnion(1250, true, steps);
    const auto byPairs = GeoStarUnion(1250, false, steps);
    EXPECT_GT(byPairs.size(), 1u);
    EXPECT_EQ(byIndex, byPairs);
}

// The containment marks of a star {n/7} in the benchmark's field (through the geometry welder's
// union, where the even-odd weld leaves many rings) look at a number of boxes and spans that
// grows with n, not with the n^2 pairs of its rings and pieces.
TEST(SelfCrossingUnion, ContainmentWorkGrowsWithThePoints)
{
    for (const int n : {1250, 2500, 5000, 10000}) {
        uint64_t steps = 0;
        EXPECT_FALSE(GeoStarUnion(n, true, steps).empty()) << n;
        EXPECT_LE(steps, 4u * uint64_t(n)) << "{" << n << "/7}";
    }
}
