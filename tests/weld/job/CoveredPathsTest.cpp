// The contour manager's union leaves out, before Clipper's sweep, the paths lying inside other
// paths: the region stays the same, and the sweep's crossings follow the outline, not the pairs
// of overlapping shapes. Job millimetres; the integer frame is 0.001 mm.
#include "weld/job/GeoContourManager.h"
#include "weld/job/clipper_curve_utils.h"
#include "weld/GeoCurveFixtures.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

using geotest::AddSquare;
using geotest::Geo;

namespace {

// A regular n-gon of radius r round (cx, cy), turning left or right.
std::unique_ptr<TGeoCurve> Polygon(double cx, double cy, double r, int n, bool clockwise)
{
    return Geo([&](TGeoCurve& g) {
        for (int i = 0; i < n; ++i) {
            const double a = (clockwise ? -1 : 1) * 2 * M_PI * i / n;
            g.RawLineto({float(cx + r * std::cos(a)), float(cy + r * std::sin(a))});
        }
        g.CloseCurrentContour(true);
    });
}

std::unique_ptr<TGeoCurve> Circle(float x, float y, float r)
{
    return Geo([&](TGeoCurve& g) { g.RawAddCircle({x, y}, r); });
}

// A "C": a square with a notch cut into its right side (no point sees all of it).
std::unique_ptr<TGeoCurve> Notched(float x, float y, float s)
{
    return Geo([&](TGeoCurve& g) {
        for (const TPointF& p : std::initializer_list<TPointF>{{x, y},
                                                               {x + s, y},
                                                               {x + s, y + s / 3},
                                                               {x + s / 3, y + s / 3},
                                                               {x + s / 3, y + 2 * s / 3},
                                                               {x + s, y + 2 * s / 3},
                                                               {x + s, y + s},
                                                               {x, y + s}})
            g.RawLineto(p);
        g.CloseCurrentContour(true);
    });
}

// Sets DropCoveredPaths for a scope and puts it back whatever happens.
struct TDropSwitch {
    const bool Saved = TClipperMan::DropCoveredPaths();
    explicit TDropSwitch(bool on) { TClipperMan::DropCoveredPaths() = on; }
    ~TDropSwitch() { TClipperMan::DropCoveredPaths() = Saved; }
};

struct TWeld {
    std::unique_ptr<TGeoCurve> Result;
    uint64_t LeftOut = 0, Crossings = 0;
};

TWeld WeldWith(TCompoundGeo* geos, bool drop)
{
    TDropSwitch sw(drop);
    const uint64_t out0 = TClipperMan::CoveredPathsLeftOut(), cross0 = TClipperMan::SweepCrossings();
    TGeoContourManager m;
    TWeld w;
    w.Result = m.WeldGeos(geos, true);
    w.LeftOut = TClipperMan::CoveredPathsLeftOut() - out0;
    w.Crossings = TClipperMan::SweepCrossings() - cross0;
    return w;
}

using TNode = std::vector<float>; // x, y, kind (start flags aside), weight

std::vector<std::vector<TNode>> Rings(const TGeoCurve* g) { return geotest::RingNodeSets(g); }

// Whether every node of a has a node of b of its kind and weight within tol (mm) in x and y.
bool NodesNear(const std::vector<TNode>& a, const std::vector<TNode>& b, float tol)
{
    for (const TNode& p : a) {
        auto it = std::lower_bound(b.begin(), b.end(), TNode{p[0] - tol, -1e30f, -1e30f, -1e30f});
        bool found = false;
        for (; it != b.end() && (*it)[0] <= p[0] + tol && !found; ++it)
            found = std::fabs((*it)[1] - p[1]) <= tol && (*it)[2] == p[2] && (*it)[3] == p[3];
        if (!found)
            return false;
    }
    return true;
}

// The same rings, up to order and start points, where a crossing's vertex may sit one grid step
// away (Clipper rounds a crossing to the grid within the band of the sweep it falls in, and the
// bands follow the vertices of every path swept); rings equal node for node are matched first.
void ExpectSameRings(const TGeoCurve* fast, const TGeoCurve* full, const std::string& what)
{
    auto a = Rings(fast), b = Rings(full);
    ASSERT_EQ(a.size(), b.size()) << what;
    std::vector<std::vector<TNode>> onlyA, onlyB;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(onlyA));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(onlyB));
    ASSERT_EQ(onlyA.size(), onlyB.size()) << what;
    const float step = 0.0015f; // 1.5 grid steps
    std::vector<char> used(onlyB.size(), 0);
    for (const auto& r : onlyA) {
        bool matched = false;
        for (size_t k = 0; k < onlyB.size() && !matched; ++k) {
            matched =
                !used[k] && onlyB[k].size() == r.size() && NodesNear(r, onlyB[k], step) && NodesNear(onlyB[k], r, step);
            used[k] = used[k] || matched;
        }
        EXPECT_TRUE(matched) << what << ": a ring of " << r.size() << " nodes has no match";
    }
}

struct TCase {
    const char* Name;
    std::function<TRefPtr<TCompoundGeo>()> Make;
    bool LeavesOut; // whether paths are to be left out
};

TRefPtr<TCompoundGeo> Crowd(
    uint32_t seed, int n, double field,
    const std::function<std::unique_ptr<TGeoCurve>(std::mt19937&, double, double, double)>& shape)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> pos(0, field), rad(field / 60, field / 6);
    auto geos = MakeRef<TCompoundGeo>();
    for (int i = 0; i < n; ++i) {
        const double x = pos(rng), y = pos(rng), r = rad(rng);
        geos->AddCurve(shape(rng, x, y, r));
    }
    return geos;
}

} // namespace

// Crowded fields of convex shapes, both ways round, and fields where a shape that does not wind
// once round its middle (a hole, a notch) keeps every path in the sweep.
TEST(CoveredPaths, UnionIsTheSameRegionWithCoveredPathsLeftOut)
{
    const std::vector<TCase> cases = {
        {"polygons",
         [] {
             return Crowd(7, 300, 300, [](std::mt19937& rng, double x, double y, double r) {
                 return Polygon(x, y, r, std::uniform_int_distribution<int>(3, 40)(rng), false);
             });
         },
         true},
        {"clockwise polygons",
         [] {
             return Crowd(11, 300, 300, [](std::mt19937& rng, double x, double y, double r) {
                 return Polygon(x, y, r, std::uniform_int_distribution<int>(3, 40)(rng), true);
             });
         },
         true},
        {"circles",
         [] {
             return Crowd(13, 250, 300, [](std::mt19937&, double x, double y, double r) {
                 return Circle(float(x), float(y), float(r));
             });
         },
         true},
        {"64-gons on the grid", // vertices on whole millimetres: many crossings at grid points
         [] {
             return Crowd(17, 300, 300, [](std::mt19937&, double x, double y, double r) {
                 return Geo([&](TGeoCurve& g) {
                     for (int i = 0; i < 64; ++i) {
                         const double a = 2 * M_PI * i / 64;
                         g.RawLineto({float(std::round(x + r * std::cos(a))), float(std::round(y + r * std::sin(a)))});
                     }
                     g.CloseCurrentContour(true);
                 });
             });
         },
         true},
        {"a shape with a hole among them",
         [] {
             auto geos = Crowd(19, 200, 300,
                               [](std::mt19937&, double x, double y, double r) { return Polygon(x, y, r, 24, false); });
             geos->AddCurve(Geo([](TGeoCurve& g) {
                 AddSquare(g, 100, 100, 100, false);
                 AddSquare(g, 120, 120, 60, true);
             }));
             return geos;
         },
         false},
        {"a notched shape among them",
         [] {
             auto geos = Crowd(23, 200, 300,
                               [](std::mt19937&, double x, double y, double r) { return Polygon(x, y, r, 24, false); });
             geos->AddCurve(Notched(120, 120, 60));
             return geos;
         },
         false},
        {"squares sharing sides and nested", // touching paths are never left out
         [] {
             auto geos = MakeRef<TCompoundGeo>();
             geos->AddCurve(Geo([](TGeoCurve& g) { AddSquare(g, 0, 0, 100, false); }));
             geos->AddCurve(Geo([](TGeoCurve& g) { AddSquare(g, 0, 0, 50, false); }));   // shares two sides
             geos->AddCurve(Geo([](TGeoCurve& g) { AddSquare(g, 40, 40, 20, false); })); // well inside
             geos->AddCurve(Geo([](TGeoCurve& g) { AddSquare(g, 100, 0, 30, false); })); // touches outside
             geos->AddCurve(Geo([](TGeoCurve& g) { AddSquare(g, 20, 20, 10, false); })); // inside two
             return geos;
         },
         true},
        {"copies and rings a grid step inside each other", // too near to be left out, bar the last
         [] {
             auto geos = MakeRef<TCompoundGeo>();
             for (int k = 0; k < 3; ++k)
                 geos->AddCurve(Polygon(50, 50, 40, 32, false));
             for (int k = 1; k <= 3; ++k)
                 geos->AddCurve(Polygon(50, 50, 40 - 0.001 * k, 32, false));
             geos->AddCurve(Polygon(50, 50, 30, 32, false));
             geos->AddCurve(Polygon(75, 50, 20, 32, false)); // crosses the outline
             return geos;
         },
         true},
    };
    for (const TCase& c : cases) {
        const auto geos = c.Make();
        const TWeld fast = WeldWith(geos.Get(), true), full = WeldWith(geos.Get(), false);
        ASSERT_TRUE(full.Result) << c.Name;
        ASSERT_TRUE(fast.Result) << c.Name;
        EXPECT_EQ(full.LeftOut, 0u) << c.Name;
        if (c.LeavesOut)
            EXPECT_GT(fast.LeftOut, 0u) << c.Name;
        else
            EXPECT_EQ(fast.LeftOut, 0u) << c.Name;
        EXPECT_EQ(fast.Result->ContourCount(), full.Result->ContourCount()) << c.Name;
        EXPECT_NEAR(fast.Result->JobAreaTotal(), full.Result->JobAreaTotal(),
                    1e-6 * std::fabs(full.Result->JobAreaTotal()))
            << c.Name;
        ExpectSameRings(fast.Result.get(), full.Result.get(), c.Name);
    }
}

// The offset dialog's road in a fixed field that fills up: each shape offset on its own, then all
// welded. Four times the shapes overlap about sixteen times as often, but the outline, and so
// the crossings left for the sweep once the covered paths are out, grows about as the shapes do.
TEST(CoveredPaths, SweepCrossingsGrowWithTheOutlineNotWithTheOverlaps)
{
    auto crossings = [](int n, bool drop) {
        std::mt19937 rng(20261214);
        std::uniform_real_distribution<double> pos(60, 940), rad(10, 60);
        TGeoContourManager m;
        auto each = MakeRef<TCompoundGeo>();
        for (int i = 0; i < n; ++i) {
            const double x = pos(rng), y = pos(rng), r = rad(rng);
            auto p = Polygon(x, y, r, 64, false);
            if (auto o = m.Geo_OffsetWeld(p.get(), 0.5f, true))
                each->AddCurve(std::move(o));
        }
        return WeldWith(each.Get(), drop).Crossings;
    };
    const uint64_t small = crossings(200, true), large = crossings(800, true);
    ASSERT_GT(small, 0u);
    // growth at most n^1.3 from 500 to 2,000 shapes (every path swept: about n^2)
    EXPECT_LE(double(large), double(small) * std::pow(4.0, 1.3)) << small << " -> " << large;
}
