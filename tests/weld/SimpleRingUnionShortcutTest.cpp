// The union of many shapes takes a shape that is one ring that cannot cross or touch itself
// without the alternate weld: the ring test on its own, and whole unions with the shortcut against
// the union through the alternate weld for every shape (node for node, exactly).
#include "weld/job/GeoWelder.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "GeoCurveFixtures.h"
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <vector>

using namespace geotest;

namespace {

struct ShortcutScope {
    bool saved = TGeoWelder::SkipSimpleAltWeld();
    explicit ShortcutScope(bool v) { TGeoWelder::SkipSimpleAltWeld() = v; }
    ~ShortcutScope() { TGeoWelder::SkipSimpleAltWeld() = saved; }
};

std::vector<TPointF> RegularPolygon(double cx, double cy, double r, int n, bool round, bool clockwise, double phase)
{
    std::vector<TPointF> p;
    for (int i = 0; i < n; ++i) {
        const double a = (clockwise ? -1 : 1) * 2 * M_PI * i / n + phase;
        double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        if (round) {
            x = std::round(x);
            y = std::round(y);
        }
        p.push_back({float(x), float(y)});
    }
    return p;
}

std::unique_ptr<TGeoCurve> PolygonGeo(const std::vector<TPointF>& p)
{
    return Geo([&](TGeoCurve& g) {
        for (const TPointF& q : p)
            g.RawLineto(q);
        g.CloseCurrentContour(true);
    });
}

// A circle of four conic quarters, the way a drawn circle comes in (clockwise when asked).
std::unique_ptr<TGeoCurve> CircleGeo(float x, float y, float r, bool clockwise)
{
    const float w = float(M_SQRT1_2);
    return Geo([&](TGeoCurve& g) {
        TPointF p[4] = {{x + r, y}, {x, y + r}, {x - r, y}, {x, y - r}};
        TPointF q[4] = {{x + r, y + r}, {x - r, y + r}, {x - r, y - r}, {x + r, y - r}};
        if (clockwise) {
            std::swap(p[1], p[3]);
            std::swap(q[0], q[3]);
            std::swap(q[1], q[2]);
        }
        for (int i = 0; i < 4; ++i)
            g.RawCurveto(p[i], q[i], p[(i + 1) % 4], w);
        g.CloseCurrentContour(true);
    });
}

// Every node of a against b, exactly (position and kind).
void ExpectSameNodes(TGeoCurve* a, TGeoCurve* b, const std::string& what)
{
    ASSERT_EQ(a == nullptr, b == nullptr) << what;
    if (!a)
        return;
    ASSERT_EQ(a->ContourCount(), b->ContourCount()) << what;
    ASSERT_EQ(a->NodeCount(), b->NodeCount()) << what;
    for (int32_t i = 0; i < a->NodeCount(); ++i) {
        const TCurvePt *p = a->GetNode(i), *q = b->GetNode(i);
        ASSERT_TRUE(p->Pt == q->Pt && p->ct == q->ct) << what << " node " << i;
    }
}

void ExpectSameUnion(TCompoundGeo* geos, const std::string& what)
{
    std::unique_ptr<TGeoCurve> fast, full;
    {
        ShortcutScope on(true);
        TGeoWelder w;
        fast = w.SimpleWeldGeos(geos, 0);
    }
    {
        ShortcutScope off(false);
        TGeoWelder w;
        full = w.SimpleWeldGeos(geos, 0);
    }
    ASSERT_TRUE(full) << what;
    ExpectSameNodes(fast.get(), full.get(), what);
}

bool SimpleRing(TGeoCurve* g)
{
    TGeoWelder w;
    if (!w.SetCommandFrame(g->JobBoundsCP()))
        return false;
    auto L = w.ConvertGeoToBigCurveList(g, false);
    return L && TGeoWelder::IsSingleSimpleRing(*L);
}

} // namespace

TEST(SimpleRingUnionShortcut, RingTestAcceptsOnlySingleRingsThatKeepApart)
{
    struct Case {
        const char* name;
        std::unique_ptr<TGeoCurve> geo;
        bool simple;
    };
    std::vector<Case> cases;
    cases.push_back({"counter-clockwise 64-gon", PolygonGeo(RegularPolygon(0, 0, 100, 64, false, false, 0)), true});
    cases.push_back({"clockwise 64-gon", PolygonGeo(RegularPolygon(0, 0, 100, 64, false, true, 0)), true});
    cases.push_back({"square", PolygonGeo({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), true});
    cases.push_back({"triangle", PolygonGeo({{0, 0}, {10, 0}, {0, 10}}), true});
    cases.push_back({"circle of conics", CircleGeo(5, 5, 40, false), true});
    cases.push_back({"clockwise circle", CircleGeo(5, 5, 40, true), true});
    cases.push_back(
        {"square with a point on its side", PolygonGeo({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}), true});
    cases.push_back({"notched square", PolygonGeo({{0, 0}, {10, 0}, {10, 10}, {5, 5}, {0, 10}}), true});
    cases.push_back({"pentagram",
                     PolygonGeo({{10, 0}, {-8.09f, 5.878f}, {3.09f, -9.511f}, {3.09f, 9.511f}, {-8.09f, -5.878f}}),
                     false});
    cases.push_back({"bow tie", PolygonGeo({{0, 0}, {10, 10}, {10, 0}, {0, 10}}), false});
    cases.push_back({"sliver (corner under 30 degrees)", PolygonGeo({{0, 0}, {10, 0}, {0, 1}}), false});
    // the grid unit is about 1.8e-6 mm here: the tongue's tip runs about 170 units from the left side
    cases.push_back({"tongue reaching to a side",
                     PolygonGeo({{0, 0}, {10, 0}, {10, 3}, {3e-4f, 3}, {3e-4f, 7}, {10, 7}, {10, 10}, {0, 10}}),
                     false});
    cases.push_back({"square with a hole", Geo([](TGeoCurve& g) {
                         AddSquare(g, 0, 0, 10, false);
                         AddSquare(g, 2, 2, 3, true);
                     }),
                     false});
    cases.push_back({"two squares", Geo([](TGeoCurve& g) {
                         AddSquare(g, 0, 0, 10, false);
                         AddSquare(g, 20, 0, 10, false);
                     }),
                     false});
    // the last side is about 280 units, under four snap distances (512), and above the length
    // under which the conversion drops a piece (3.5e-4 mm)
    cases.push_back({"square with a short piece", PolygonGeo({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5e-4f}}), false});
    for (auto& c : cases)
        EXPECT_EQ(SimpleRing(c.geo.get()), c.simple) << c.name;
}

// The shapes of a busy union: rounded and exact polygons of 3 to 64 corners both ways round, circles,
// concave, star-shaped and self-crossing shapes and shapes with holes, overlapping at random.
TEST(SimpleRingUnionShortcut, UnionIsTheSameAsThroughTheAlternateWeld)
{
    std::mt19937 rng(34);
    std::uniform_real_distribution<double> pos(0, 400), rad(2, 60), phase(0, 2 * M_PI);
    std::uniform_int_distribution<int> corners(3, 64), kind(0, 10);
    int simpleShapes = 0;
    for (int round = 0; round < 12; ++round) {
        auto geos = MakeRef<TCompoundGeo>();
        const int count = 20 + 15 * round;
        for (int i = 0; i < count; ++i) {
            const double x = pos(rng), y = pos(rng), r = rad(rng);
            const int k = kind(rng);
            std::unique_ptr<TGeoCurve> g;
            if (k <= 4)
                g = PolygonGeo(RegularPolygon(x, y, r, corners(rng), k <= 2, k % 2 == 1, phase(rng)));
            else if (k <= 6)
                g = CircleGeo(float(x), float(y), float(r), k == 6);
            else if (k == 7)
                g = PolygonGeo({{float(x), float(y)},
                                {float(x + r), float(y)},
                                {float(x + r), float(y + r)},
                                {float(x + r / 2), float(y + r / 3)},
                                {float(x), float(y + r)}});
            else if (k == 8)
                g = PolygonGeo({{float(x), float(y)},
                                {float(x + r), float(y + r)},
                                {float(x + r), float(y)},
                                {float(x), float(y + r)}});
            else if (k == 10) {
                // star-shaped: a random radius at every corner
                std::vector<TPointF> p = RegularPolygon(x, y, r, corners(rng), false, false, phase(rng));
                std::uniform_real_distribution<double> f(0.4, 1.0);
                for (TPointF& q : p) {
                    const double t = f(rng);
                    q = {float(x + (q.X - x) * t), float(y + (q.Y - y) * t)};
                }
                g = PolygonGeo(p);
            } else
                g = Geo([&](TGeoCurve& c) {
                    AddSquare(c, float(x), float(y), float(r), false);
                    AddSquare(c, float(x + r / 4), float(y + r / 4), float(r / 2), true);
                });
            geos->AddCurve(std::move(g));
        }
        TGeoWelder probe;
        ASSERT_TRUE(probe.SetCommandFrame(geos->Bounds()));
        for (const auto& g : geos->List()) {
            auto L = probe.ConvertGeoToBigCurveList(g.get(), false);
            simpleShapes += L && TGeoWelder::IsSingleSimpleRing(*L);
        }
        ExpectSameUnion(geos.Get(), "round " + std::to_string(round));
    }
    EXPECT_GT(simpleShapes, 500); // the shortcut was taken, not just compared with itself
}

// Shapes that touch along whole edges and at corners (equal rings, shared sides), or nearly.
TEST(SimpleRingUnionShortcut, TouchingAndRepeatedRingsAreTheSame)
{
    auto geos = MakeRef<TCompoundGeo>();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            geos->AddCurve(Geo([&](TGeoCurve& g) { AddSquare(g, 10.0f * i, 10.0f * j, 10, (i + j) % 2 == 1); }));
    geos->AddCurve(Geo([&](TGeoCurve& g) { AddSquare(g, 0, 0, 10, false); }));
    geos->AddCurve(CircleGeo(20, 20, 10, false));
    geos->AddCurve(CircleGeo(20, 20, 10, true));
    geos->AddCurve(PolygonGeo(RegularPolygon(20, 20, 5, 6, false, false, 0)));
    geos->AddCurve(PolygonGeo({{30, 30}, {35, 30}, {40, 30}, {40, 40}, {30, 40}}));
    geos->AddCurve(PolygonGeo({{30, 30}, {30, 40}, {40, 40}, {40, 35}, {40, 30}}));
    geos->AddCurve(PolygonGeo({{0, 0}, {10, 0}, {10, 3}, {3e-4f, 3}, {3e-4f, 7}, {10, 7}, {10, 10}, {0, 10}}));
    ExpectSameUnion(geos.Get(), "grid of squares");
}
