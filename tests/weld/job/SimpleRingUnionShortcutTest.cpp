// The union of many shapes takes a shape that is one ring that cannot cross or touch itself
// without the alternate weld: the ring test on its own, and whole unions with the shortcut against
// the union through the alternate weld for every shape (node for node, exactly).
#include "weld/job/GeoWelder.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "weld/GeoCurveFixtures.h"
#include "weld/UnionBothWays.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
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

std::unique_ptr<TGeoCurve> ShortcutPolygonGeo(const std::vector<TPointF>& p)
{
    return Geo([&](TGeoCurve& g) {
        for (const TPointF& q : p)
            g.RawLineto(q);
        g.CloseCurrentContour(true);
    });
}

// A circle of four conic quarters, the way a drawn circle comes in (clockwise when asked).
std::unique_ptr<TGeoCurve> ShortcutCircleGeo(float x, float y, float r, bool clockwise)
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

void SimpleRingUnionShortcutExpectSameUnion(TCompoundGeo* geos, const std::string& what)
{
    const auto [fast, full] = UnionBothWays(geos, TGeoWelder::SkipSimpleAltWeld());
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
    cases.push_back(
        {"counter-clockwise 64-gon", ShortcutPolygonGeo(RegularPolygon(0, 0, 100, 64, false, false, 0)), true});
    cases.push_back({"clockwise 64-gon", ShortcutPolygonGeo(RegularPolygon(0, 0, 100, 64, false, true, 0)), true});
    cases.push_back({"square", ShortcutPolygonGeo({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), true});
    cases.push_back({"triangle", ShortcutPolygonGeo({{0, 0}, {10, 0}, {0, 10}}), true});
    cases.push_back({"circle of conics", ShortcutCircleGeo(5, 5, 40, false), true});
    cases.push_back({"clockwise circle", ShortcutCircleGeo(5, 5, 40, true), true});
    cases.push_back(
        {"square with a point on its side", ShortcutPolygonGeo({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}), true});
    cases.push_back({"notched square", ShortcutPolygonGeo({{0, 0}, {10, 0}, {10, 10}, {5, 5}, {0, 10}}), true});
    cases.push_back(
        {"pentagram",
         ShortcutPolygonGeo({{10, 0}, {-8.09f, 5.878f}, {3.09f, -9.511f}, {3.09f, 9.511f}, {-8.09f, -5.878f}}), false});
    cases.push_back({"bow tie", ShortcutPolygonGeo({{0, 0}, {10, 10}, {10, 0}, {0, 10}}), false});
    cases.push_back({"sliver (corner under 30 degrees)", ShortcutPolygonGeo({{0, 0}, {10, 0}, {0, 1}}), false});
    // the grid unit is about 1.8e-6 mm here: the tongue's tip runs about 170 units from the left side
    cases.push_back({"tongue reaching to a side",
                     ShortcutPolygonGeo({{0, 0}, {10, 0}, {10, 3}, {3e-4f, 3}, {3e-4f, 7}, {10, 7}, {10, 10}, {0, 10}}),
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
    cases.push_back(
        {"square with a short piece", ShortcutPolygonGeo({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5e-4f}}), false});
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
                g = ShortcutPolygonGeo(RegularPolygon(x, y, r, corners(rng), k <= 2, k % 2 == 1, phase(rng)));
            else if (k <= 6)
                g = ShortcutCircleGeo(float(x), float(y), float(r), k == 6);
            else if (k == 7)
                g = ShortcutPolygonGeo({{float(x), float(y)},
                                        {float(x + r), float(y)},
                                        {float(x + r), float(y + r)},
                                        {float(x + r / 2), float(y + r / 3)},
                                        {float(x), float(y + r)}});
            else if (k == 8)
                g = ShortcutPolygonGeo({{float(x), float(y)},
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
                g = ShortcutPolygonGeo(p);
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
        SimpleRingUnionShortcutExpectSameUnion(geos.Get(), "round " + std::to_string(round));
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
    geos->AddCurve(ShortcutCircleGeo(20, 20, 10, false));
    geos->AddCurve(ShortcutCircleGeo(20, 20, 10, true));
    geos->AddCurve(ShortcutPolygonGeo(RegularPolygon(20, 20, 5, 6, false, false, 0)));
    geos->AddCurve(ShortcutPolygonGeo({{30, 30}, {35, 30}, {40, 30}, {40, 40}, {30, 40}}));
    geos->AddCurve(ShortcutPolygonGeo({{30, 30}, {30, 40}, {40, 40}, {40, 35}, {40, 30}}));
    geos->AddCurve(ShortcutPolygonGeo({{0, 0}, {10, 0}, {10, 3}, {3e-4f, 3}, {3e-4f, 7}, {10, 7}, {10, 10}, {0, 10}}));
    SimpleRingUnionShortcutExpectSameUnion(geos.Get(), "grid of squares");
}

namespace {

// Two small anchor squares hold the union's bounds at [0,100] mm, so the grid is the same for every
// case: a grid unit is 500 / 2^24 mm and a snap distance (128 units) about 3.8e-3 mm.
constexpr double kGridUnitMM = 500.0 / 16777216.0;
constexpr float kSnapMM = float(128 * kGridUnitMM);

void AddRing(TGeoCurve& g, const std::vector<TPointF>& p)
{
    for (const TPointF& q : p)
        g.RawLineto(q);
    g.CloseCurrentContour(true);
}

// p run from its k-th point, backwards when asked.
std::vector<TPointF> Turned(std::vector<TPointF> p, int k, bool backwards)
{
    if (backwards)
        std::reverse(p.begin(), p.end());
    std::rotate(p.begin(), p.begin() + k, p.end());
    return p;
}

bool SimpleInAnchoredFrame(TGeoCurve* g)
{
    TGeoWelder w;
    if (!w.SetCommandFrame(MakeBoundsXY(0, 0, 100, 100)))
        return false;
    auto L = w.ConvertGeoToBigCurveList(g, false);
    return L && TGeoWelder::IsSingleSimpleRing(*L);
}

void ExpectSameAnchoredUnion(std::unique_ptr<TGeoCurve> g, const std::string& what)
{
    auto geos = MakeRef<TCompoundGeo>();
    geos->AddCurve(Geo([](TGeoCurve& a) { AddSquare(a, 0, 0, 1, false); }));
    geos->AddCurve(Geo([](TGeoCurve& a) { AddSquare(a, 99, 99, 1, false); }));
    geos->AddCurve(std::move(g));
    SimpleRingUnionShortcutExpectSameUnion(geos.Get(), what);
}

// A ring around the slot of width w between two arms (x = 40 and x = 40 + w), opening upwards.
std::vector<TPointF> Slotted(float w)
{
    return {{20, 20}, {60, 20}, {60, 60}, {40 + w, 60}, {40 + w, 30}, {40, 30}, {40, 60}, {20, 60}};
}

} // namespace

// Rings at the edges of the ring test and of the weld's own tests, each alone with the anchors.
TEST(SimpleRingUnionShortcut, RingsAtTheEdgesOfTheRingTestUnionTheSame)
{
    struct Case {
        std::string name;
        std::function<void(TGeoCurve&)> build;
        bool simple;
    };
    const std::vector<TPointF> jointRing = {{56.8f, 41.4f}, {48.5f, 28.1f}, {41.2f, 33.8f},
                                            {36.8f, 46.2f}, {39.4f, 67.2f}, {57.3f, 65.5f}};
    std::vector<Case> cases = {
        // the line's start lies in the wedge of the curve's control triangle at the joint (74
        // degrees apart there): the weld checks the pair and records the joint
        {"line into a curve that turns back past it",
         [&](TGeoCurve& c) {
             for (const TPointF& p : jointRing)
                 c.RawLineto(p);
             c.RawCurveto({62.6f, 60.4f}, {50.5f, 53.3f}, {56.8f, 41.4f}, 1);
             c.CloseCurrentContour(true);
         },
         true},
        {"curve that turns back past the line after it",
         [&](TGeoCurve& c) {
             c.RawCurveto({56.8f, 41.4f}, {50.5f, 53.3f}, {62.6f, 60.4f}, 1);
             for (auto it = jointRing.rbegin(); it != jointRing.rend(); ++it)
                 c.RawLineto(*it);
             c.CloseCurrentContour(true);
         },
         true},
        // the arms' boxes, grown by two snap distances each, meet up to a slot of four
        {"slot 3.99 snap distances wide", [](TGeoCurve& c) { AddRing(c, Slotted(3.99f * kSnapMM)); }, false},
        {"slot 4.01 snap distances wide", [](TGeoCurve& c) { AddRing(c, Slotted(4.01f * kSnapMM)); }, true},
        {"clockwise slot 4.01 snap distances wide",
         [](TGeoCurve& c) { AddRing(c, Turned(Slotted(4.01f * kSnapMM), 3, true)); }, true},
        {"strip 4 snap distances high",
         [](TGeoCurve& c) {
             AddRing(c, {{20, 20}, {80, 20}, {80, 20 + 4 * kSnapMM}, {20, 20 + 4 * kSnapMM}});
         },
         false},
        {"strip 4.5 snap distances high",
         [](TGeoCurve& c) {
             AddRing(c, {{20, 20}, {80, 20}, {80, 20 + 4.5f * kSnapMM}, {20, 20 + 4.5f * kSnapMM}});
         },
         true},
        // three pieces: every two meet, so only the joints keep them apart
        {"triangle with sides of six snap distances",
         [](TGeoCurve& c) {
             AddRing(c, {{20, 20}, {20 + 6 * kSnapMM, 20}, {20 + 3 * kSnapMM, 20 + 5.1f * kSnapMM}});
         },
         true},
        {"three curves",
         [](TGeoCurve& c) {
             c.RawCurveto({20, 20}, {40, 10}, {60, 20}, 1);
             c.RawCurveto({60, 20}, {70, 40}, {40, 60}, 1);
             c.RawCurveto({40, 60}, {10, 50}, {20, 20}, 1);
             c.CloseCurrentContour(true);
         },
         true},
        // the curve's highest point is inside its piece, not at an end
        {"curve bulging past its ends",
         [](TGeoCurve& c) {
             c.RawCurveto({20, 50}, {40, 90}, {60, 50}, 1);
             c.RawLineto({40, 30});
             c.CloseCurrentContour(true);
         },
         true},
        // leftmost by the control box is the curve, by the curve itself the corner at x = 15
        {"curve bulging left, a corner further left than the curve",
         [](TGeoCurve& c) {
             c.RawCurveto({30, 60}, {10, 50}, {30, 40}, 1);
             for (TPointF p : std::vector<TPointF>{{30, 20}, {15, 10}, {50, 10}, {50, 60}})
                 c.RawLineto(p);
             c.CloseCurrentContour(true);
         },
         true},
        // control points under a grid unit off the chord: the copies are lines
        {"nearly straight curves",
         [](TGeoCurve& c) {
             c.RawLineto({20, 20});
             c.RawCurveto({20, 20}, {40, float(20 - 0.6 * kGridUnitMM)}, {60, 20}, 1);
             c.RawLineto({60, 60});
             c.RawCurveto({60, 60}, {40, float(60 + 0.6 * kGridUnitMM)}, {20, 60}, 1);
             c.CloseCurrentContour(true);
         },
         true},
    };
    for (const Case& c : cases) {
        auto g = Geo(c.build);
        EXPECT_EQ(SimpleInAnchoredFrame(g.get()), c.simple) << c.name;
        ExpectSameAnchoredUnion(std::move(g), c.name);
    }
}

// Rings whose leftmost piece ties (several pieces on x = 20), from every start and both ways round.
TEST(SimpleRingUnionShortcut, RingsWithTiedLeftEdgesUnionTheSameFromEveryStart)
{
    const std::vector<std::vector<TPointF>> rings = {
        {{20, 20}, {60, 20}, {60, 80}, {20, 80}, {20, 60}, {40, 50}, {20, 40}},
        {{20, 20}, {30, 20}, {40, 20}, {40, 30}, {40, 40}, {30, 40}, {20, 40}, {20, 30}}};
    for (const auto& ring : rings)
        for (int k = 0; k < int(ring.size()); ++k)
            for (bool backwards : {false, true}) {
                const std::string what = std::to_string(ring.size()) + " corners from " + std::to_string(k) +
                                         (backwards ? " backwards" : "");
                auto g = Geo([&](TGeoCurve& c) { AddRing(c, Turned(ring, k, backwards)); });
                ASSERT_TRUE(SimpleInAnchoredFrame(g.get())) << what;
                ExpectSameAnchoredUnion(std::move(g), what);
            }
}

// A command frame chosen for smaller shapes: the rings reach past the 2^24 grid (up to 1.8 times).
TEST(SimpleRingUnionShortcut, RingsBeyondTheCommandFrameUnionTheSame)
{
    for (float far : {25.f, 30.f, 45.f, 70.f}) {
        auto geos = MakeRef<TCompoundGeo>();
        geos->AddCurve(Geo([&](TGeoCurve& a) { AddRing(a, {{20, 20}, {far, 21}, {far, far}, {21, far}}); }));
        geos->AddCurve(Geo([&](TGeoCurve& a) {
            AddRing(a, {{far - 3, far - 3}, {far + 2, far - 2}, {far, far + 4}});
        }));
        geos->AddCurve(ShortcutCircleGeo(far - 1, far - 1, 3, false));
        std::unique_ptr<TGeoCurve> fast, full;
        {
            ShortcutScope on(true);
            TGeoWelder w;
            ASSERT_TRUE(w.SetCommandFrame(MakeBoundsXY(0, 0, 10, 10)));
            int simple = 0;
            for (const auto& g : geos->List()) {
                auto L = w.ConvertGeoToBigCurveList(g.get(), false);
                simple += L && TGeoWelder::IsSingleSimpleRing(*L);
            }
            EXPECT_EQ(simple, 3) << far;
            fast = w.SimpleWeldGeos(geos.Get(), 0);
        }
        {
            ShortcutScope off(false);
            TGeoWelder w;
            ASSERT_TRUE(w.SetCommandFrame(MakeBoundsXY(0, 0, 10, 10)));
            full = w.SimpleWeldGeos(geos.Get(), 0);
        }
        ASSERT_TRUE(full) << far;
        ExpectSameNodes(fast.get(), full.get(), "reaching to " + std::to_string(far));
    }
}

// Small random rings of 3 to 8 pieces, lines and curves bent up to 3 chord lengths off, from a
// snap distance to 30 mm across, alone or with a square over them.
TEST(SimpleRingUnionShortcut, RandomSmallRingsUnionTheSame)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> U(0, 1);
    int simple = 0;
    for (int it = 0; it < 3000; ++it) {
        const int n = 3 + int(U(rng) * 6);
        const double scale = std::pow(10.0, -2.5 + 3.5 * U(rng));
        std::vector<TPointF> p;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * (i + 0.8 * U(rng)) / n, r = scale * (0.3 + 0.7 * U(rng));
            p.push_back({float(50 + r * std::cos(a)), float(50 + r * std::sin(a))});
        }
        if (U(rng) < 0.5)
            std::reverse(p.begin(), p.end());
        const double curveChance = U(rng), bend = U(rng) < 0.5 ? 0.6 : 3.0;
        auto g = Geo([&](TGeoCurve& c) {
            for (int i = 0; i < n; ++i) {
                const TPointF A = p[size_t(i)], B = p[size_t((i + 1) % n)];
                if (U(rng) < curveChance) {
                    const double t = 0.5 + (U(rng) - 0.5) * bend, o = (U(rng) - 0.5) * 2 * bend;
                    c.RawCurveto(A,
                                 {float(A.X + t * (B.X - A.X) - o * (B.Y - A.Y)),
                                  float(A.Y + t * (B.Y - A.Y) + o * (B.X - A.X))},
                                 B, 1);
                } else {
                    c.RawLineto(A);
                    c.RawLineto(B);
                }
            }
            c.CloseCurrentContour(true);
        });
        simple += SimpleInAnchoredFrame(g.get());
        auto geos = MakeRef<TCompoundGeo>();
        geos->AddCurve(Geo([](TGeoCurve& a) { AddSquare(a, 0, 0, 1, false); }));
        geos->AddCurve(Geo([](TGeoCurve& a) { AddSquare(a, 99, 99, 1, false); }));
        geos->AddCurve(std::move(g));
        if (it % 3 == 0)
            geos->AddCurve(Geo([&](TGeoCurve& a) {
                AddSquare(a, float(50 - scale * U(rng)), float(50 - scale * U(rng)), float(scale * U(rng)),
                          U(rng) < 0.5);
            }));
        SimpleRingUnionShortcutExpectSameUnion(geos.Get(), "random ring " + std::to_string(it));
        if (HasFailure())
            return;
    }
    EXPECT_GT(simple, 600); // the shortcut was examined, not just compared with itself
}
