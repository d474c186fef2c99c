// The contour manager: closed offsets cleaned by a Clipper union, quick self-weld, weld of
// compounds and removal of inner holes. Job millimetres; the integer frame is 0.001 mm.
#include "weld/job/GeoContourManager.h"
#include "weld/job/clipper_curve_utils.h"
#include "weld/GeoCurveFixtures.h"
#include "weld/group/GeoGroupUtils.h"
#include "foundation/geometry/PosVector.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "curves/QRUtils.h"
#include "support/Near.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <utility>
#include <vector>

using corvane::test::Near;

using geotest::Geo;
using geotest::AddSquare;

namespace {
// Distance range of the rebuilt curve from a centre, sampled on every piece.
void RadiusRange(TGeoCurve* g, TPointF c, double& lo, double& hi)
{
    lo = 1e30;
    hi = 0;
    for (int32_t i = 0; i < g->ContourCount(); ++i)
        for (const auto& q : g->GetContour(i)->GetJobQRSplineList())
            for (float t : {0.0f, 0.25f, 0.5f, 0.75f}) {
                const double d = std::sqrt(double(PtDistSqr(q->Eval(t), c)));
                lo = std::min(lo, d);
                hi = std::max(hi, d);
            }
}
} // namespace

TEST(ContourManagerOffset, ThresholdOfTheOffset)
{
    auto sq = Geo([](TGeoCurve& g) { AddSquare(g, 0, 0, 20, false); });
    TGeoContourManager m;
    // |val| below flat tolerance + 2 grid steps (0.102 mm): an unchanged copy
    auto same = m.Geo_OffsetWeld(sq.get(), 0.1f, false);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->Nodes().size(), sq->Nodes().size());
    EXPECT_EQ(same->JobBounds(), sq->JobBounds());
    auto grown = m.Geo_OffsetWeld(sq.get(), 0.11f, false);
    ASSERT_TRUE(grown);
    // round corners: the bounds grow by the offset on every side (grid 0.001 mm)
    EXPECT_TRUE(Near(grown->JobBounds().Min, {-0.11f, -0.11f}, 2e-3));
    EXPECT_TRUE(Near(grown->JobBounds().Max, {20.11f, 20.11f}, 2e-3));
}

TEST(ContourManagerOffset, CircleInsets)
{
    auto circle = Geo([](TGeoCurve& g) { g.RawAddCircle({0, 0}, 5); });
    TGeoContourManager m;
    EXPECT_EQ(m.Geo_OffsetWeld(circle.get(), -5.01f, false), nullptr); // narrower than twice the inset
    auto small = m.Geo_OffsetWeld(circle.get(), -4, false);
    ASSERT_TRUE(small);
    ASSERT_EQ(small->ContourCount(), 1);
    double lo, hi;
    RadiusRange(small.get(), {0, 0}, lo, hi);
    // diameter 2 within the tolerances of the engine and the flattening (0.1 mm flatness)
    EXPECT_NEAR(lo, 1.0, 0.02);
    EXPECT_NEAR(hi, 1.0, 0.02);
}

TEST(ContourManagerOffset, HolesOnlyWhenAllowed)
{
    auto ring = Geo([](TGeoCurve& g) {
        AddSquare(g, 0, 0, 40, false);
        AddSquare(g, 10, 10, 20, true);
    });
    TGeoContourManager m;
    auto noHoles = m.Geo_OffsetWeld(ring.get(), 1, false);
    ASSERT_TRUE(noHoles);
    EXPECT_EQ(noHoles->ContourCount(), 1);
    auto withHoles = m.Geo_OffsetWeld(ring.get(), 1, true);
    ASSERT_TRUE(withHoles);
    ASSERT_EQ(withHoles->ContourCount(), 2);
    // the outline grows by 1 (round corners), the hole shrinks by 1 (sharp inner corners)
    const double outer = 40 * 40 + 4 * 40 * 1 + M_PI, hole = 18 * 18;
    EXPECT_NEAR(std::fabs(withHoles->JobAreaTotal()), outer - hole, 0.05);
    // the raw-offset flag of the engine is restored
    EXPECT_FALSE(curveclass::RawOffsetOnly());
}

TEST(ContourManagerWeld, SelfWeldQuickSizeLimits)
{
    TGeoContourManager m;
    auto tiny = Geo([](TGeoCurve& g) { AddSquare(g, 0, 0, 0.1f, false); });
    EXPECT_EQ(m.Geo_SelfWeldQuick(tiny.get(), ClipperLib::pftNonZero, false), nullptr);
    auto thin = Geo([](TGeoCurve& g) {
        g.RawLineto({0, 0});
        g.RawLineto({0.1f, 0});
        g.RawLineto({0.1f, 5});
        g.RawLineto({0, 5});
        g.CloseCurrentContour(true);
    });
    auto r = m.Geo_SelfWeldQuick(thin.get(), ClipperLib::pftNonZero, false);
    ASSERT_TRUE(r);
    EXPECT_NEAR(std::fabs(r->JobAreaTotal()), 0.5, 1e-3);
    EXPECT_TRUE(r->Closed());
}

TEST(ContourManagerWeld, BowTieSelfWeldKeepsTheSourceFlags)
{
    auto bow = Geo([](TGeoCurve& g) {
        g.RawLineto({0, 0});
        g.RawLineto({10, 10});
        g.RawLineto({10, 0});
        g.RawLineto({0, 10});
        g.CloseCurrentContour(true);
    });
    bow->SetClosed(false);
    TGeoContourManager m;
    auto r = m.Geo_SelfWeldQuick(bow.get(), ClipperLib::pftNonZero, false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ContourCount(), 2);
    EXPECT_NEAR(std::fabs(r->JobAreaTotal()), 50, 1e-3);
    EXPECT_FALSE(bow->Closed()); // the source keeps its open flag
}

TEST(ContourManagerWeld, WeldGeosWithAndWithoutHoles)
{
    auto geos = MakeRef<TCompoundGeo>();
    geos->AddCurve(Geo([](TGeoCurve& g) {
        AddSquare(g, 0, 0, 40, false);
        AddSquare(g, 10, 10, 20, true);
    }));
    geos->AddCurve(Geo([](TGeoCurve& g) { AddSquare(g, 30, 30, 20, false); }));
    TGeoContourManager m;
    auto holes = m.WeldGeos(geos.Get(), true);
    ASSERT_TRUE(holes);
    EXPECT_EQ(holes->ContourCount(), 2);
    auto outer = m.WeldGeos(geos.Get(), false);
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->ContourCount(), 1);
    EXPECT_NEAR(std::fabs(outer->JobAreaTotal()), 1600 + 400 - 100, 1e-2);
}

TEST(ContourManagerHoles, RemoveInnerHolesKeepsOutlines)
{
    auto g = Geo([](TGeoCurve& c) {
        AddSquare(c, 0, 0, 100, false);
        AddSquare(c, 20, 20, 60, true);
        AddSquare(c, 40, 40, 20, false);
        AddSquare(c, 200, 0, 10, false);
    });
    TGeoContourManager m;
    auto r = m.RemoveInnerHoles(g.get());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ContourCount(), 2);
    EXPECT_NEAR(r->JobAreaTotal(), 10000 + 100, 1e-2);
    EXPECT_EQ(m.RemoveInnerHoles(nullptr), nullptr);
}

TEST(ContourManagerOpenLines, OutlineWithSquareOrRoundCaps)
{
    auto line = Geo([](TGeoCurve& g) {
        g.RawLineto({0, 0});
        g.RawLineto({10, 0});
    });
    line->SetClosed(false);
    TGeoContourManager m;
    auto square = m.Geo_OffsetWeldOpen(line.get(), 1);
    ASSERT_TRUE(square);
    ASSERT_EQ(square->ContourCount(), 1);
    EXPECT_TRUE(square->Closed());
    // a 10 x 2 band; square caps stand out by two thirds of the offset at each end
    EXPECT_NEAR(std::fabs(square->JobAreaTotal()), 20 + 2 * 2 * (2.0 / 3), 0.02);
    m.SetLineCapRound(true);
    auto round = m.Geo_OffsetWeldOpen(line.get(), 1);
    ASSERT_TRUE(round);
    EXPECT_NEAR(std::fabs(round->JobAreaTotal()), 20 + M_PI, 0.02);
    EXPECT_NEAR(round->JobBounds().Min.X, -1, 0.01);
    EXPECT_NEAR(round->JobBounds().Max.X, 11, 0.01);
}

TEST(ContourManagerOpenLines, OutlineOfALineInAJobFrameLiesAroundTheJobLine)
{
    // Raw line (0,0)-(10,0) under a frame that doubles it and moves it to x = 100: the job line
    // runs from (100,0) to (120,0); its round-capped outline by 1 mm spans 99..121 by -1..1.
    const TPosVector pv{{100, 0}, {2, 0}, {0, 2}};
    auto line = std::make_unique<TGeoCurve>(&pv);
    line->BeginUpdate(1e-4f);
    line->RawLineto({0, 0});
    line->RawLineto({10, 0});
    line->EndUpdate();
    line->SetClosed(false);
    TGeoContourManager m;
    m.SetLineCapRound(true);
    auto o = m.Geo_OffsetWeldOpen(line.get(), 1);
    ASSERT_TRUE(o);
    const TBounds2D b = o->JobBounds();
    // 0.01 mm: the caps are plain quadratics within the 0.1 mm conversion tolerance of the bounds.
    EXPECT_NEAR(b.Min.X, 99, 0.01);
    EXPECT_NEAR(b.Max.X, 121, 0.01);
    EXPECT_NEAR(b.Min.Y, -1, 0.01);
    EXPECT_NEAR(b.Max.Y, 1, 0.01);
    EXPECT_NEAR(std::fabs(o->JobAreaTotal()), 40 + M_PI, 0.05);
}

TEST(ContourManagerOpenLines, RefusedOffsets)
{
    auto line = Geo([](TGeoCurve& g) {
        g.RawLineto({0, 0});
        g.RawLineto({10, 0});
    });
    line->SetClosed(false);
    TGeoContourManager m;
    EXPECT_EQ(m.Geo_OffsetWeldOpen(line.get(), -1), nullptr);
    EXPECT_EQ(m.Geo_OffsetWeldOpen(line.get(), 0.2f), nullptr); // below 2 x 0.1 + 2 grid steps
    EXPECT_EQ(m.Geo_OffsetWeldOpen(nullptr, 1), nullptr);
    auto closed = Geo([](TGeoCurve& g) { AddSquare(g, 0, 0, 10, false); });
    EXPECT_EQ(m.Geo_Offset_OpenLine(closed->GetContour(0), 1, false), nullptr);
}

TEST(ContourManagerUnique, CopiesAreOffsetOnceAndPlacedAgain)
{
    auto raw = MakeRef<TCompoundGeo>();
    raw->AddCurve(Geo([](TGeoCurve& g) { AddSquare(g, 0, 0, 10, false); }));
    raw->AddCurve(Geo([](TGeoCurve& g) { AddSquare(g, 50, 0, 10, false); }));
    TGeoContourManager m;
    m.SetRawGeo(raw);
    ASSERT_TRUE(m.BuildUniqueGeoList());
    ASSERT_EQ(m.UniqueGeoList().size(), 1u);
    m.Rebuild_Offsets(1, false, false);
    auto r = m.WeldOffsets(false);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->ContourCount(), 2);
    EXPECT_NEAR(std::fabs(r->JobAreaTotal()), 2 * (100 + 40 + M_PI), 0.1);
    EXPECT_NEAR(r->JobBounds().Max.X, 61, 0.01);
    TGeoContourManager empty;
    EXPECT_FALSE(empty.BuildUniqueGeoList());
}

// Grown convex polygons with round corners have the area A + P d + pi d^2 (Steiner's formula).
TEST(ContourManagerOffset, GrownConvexPolygonsFollowSteinersFormula)
{
    std::mt19937 rng(4242);
    std::uniform_real_distribution<double> rad(5, 40), jitter(0, 0.5);
    TGeoContourManager m;
    for (int round = 0; round < 20; ++round) {
        const int n = 3 + round % 5;
        const double r = rad(rng);
        std::vector<TPointF> p;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * (i + jitter(rng)) / n;
            p.push_back({float(r * std::cos(a)), float(r * std::sin(a))});
        }
        auto g = Geo([&](TGeoCurve& c) {
            for (const TPointF& q : p)
                c.RawLineto(q);
            c.CloseCurrentContour(true);
        });
        double A = 0, P = 0;
        for (int i = 0; i < n; ++i) {
            const TPointF a = p[size_t(i)], b = p[size_t((i + 1) % n)];
            A += (double(a.X) * b.Y - double(b.X) * a.Y) / 2;
            P += std::sqrt(double(PtDistSqr(a, b)));
        }
        const double d = 1.5;
        auto r2 = m.Geo_OffsetWeld(g.get(), float(d), false);
        ASSERT_TRUE(r2) << round;
        ASSERT_EQ(r2->ContourCount(), 1) << round;
        // the arcs are quadratic pieces within 0.025 mm and the grid is 0.001 mm
        EXPECT_NEAR(std::fabs(r2->JobAreaTotal()), A + P * d + M_PI * d * d, 0.05 * P * 0.025 + 0.05) << round;
    }
}

// Shapes meeting at single points weld into rings that do not touch themselves: squares meeting
// corner to corner stay apart, and a hole whose corner touches the outline stays a hole, so the
// outer-outline pass keeps the outline without it.
TEST(ContourManagerWeld, ShapesMeetingAtAPointStayApartRings)
{
    struct Row {
        const char* name;
        std::function<void(TCompoundGeo&)> build;
        int rings;
        double filled; // the area of the rings with holes
        int outlines;
        double outlineArea; // of the outlines alone
    };
    const Row rows[] = {
        {"staircase of three squares",
         [](TCompoundGeo& c) {
             for (int i = 0; i < 3; ++i)
                 c.AddCurve(Geo([i](TGeoCurve& g) { AddSquare(g, 10.0f * i, 10.0f * i, 10, false); }));
         },
         3, 300, 3, 300},
        {"five cells of a chequer, the corners meeting the middle",
         [](TCompoundGeo& c) {
             c.AddCurve(Geo([](TGeoCurve& g) {
                 for (const auto& [x, y] : {std::pair{0, 0}, {20, 0}, {10, 10}, {0, 20}, {20, 20}})
                     AddSquare(g, float(x), float(y), 10, false);
             }));
         },
         5, 500, 5, 500},
        {"frame with a hole in its corner touching the outline at a point",
         [](TCompoundGeo& c) {
             c.AddCurve(Geo([](TGeoCurve& g) {
                 AddSquare(g, 0, 0, 30, false);
                 g.RawLineto({0, 0});
                 g.RawLineto({10, 20});
                 g.RawLineto({20, 10});
                 g.CloseCurrentContour(true);
             }));
         },
         2, 750, 1, 900},
        {"bar with diamond holes whose tips touch its lower edge",
         [](TCompoundGeo& c) {
             c.AddCurve(Geo([](TGeoCurve& g) {
                 g.RawLineto({0, 0});
                 g.RawLineto({90, 0});
                 g.RawLineto({90, 30});
                 g.RawLineto({0, 30});
                 g.CloseCurrentContour(true);
                 for (int i = 0; i < 3; ++i) {
                     const float x = 30.0f * i + 15;
                     g.RawLineto({x, 0});
                     g.RawLineto({x - 5, 5});
                     g.RawLineto({x, 10});
                     g.RawLineto({x + 5, 5});
                     g.CloseCurrentContour(true);
                 }
             }));
         },
         4, 2550, 1, 2700},
        {"cells of a lattice meeting corner to corner, with holes",
         [](TCompoundGeo& c) {
             const char* cells[] = {"##..####", "#..##...", "#.#.#.#.", ".#####..",
                                    ".###.###", ".##.##..", "##...##.", "#.....#."};
             c.AddCurve(Geo([&](TGeoCurve& g) {
                 for (int y = 0; y < 8; ++y)
                     for (int x = 0; x < 8; ++x)
                         if (cells[y][x] == '#')
                             AddSquare(g, 10.0f * x, 10.0f * y, 10, false);
             }));
         },
         5, 3400, 3, 3600},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto geos = MakeRef<TCompoundGeo>();
        row.build(*geos);
        TGeoContourManager m;
        auto all = m.WeldGeos(geos.Get(), true);
        ASSERT_TRUE(all);
        EXPECT_EQ(all->ContourCount(), row.rings);
        EXPECT_NEAR(all->JobAreaTotal(), row.filled, 1e-2);
        for (int32_t i = 0; i < all->ContourCount(); ++i) {
            // no ring passes a point twice
            const TGeoContour* c = all->GetContour(i);
            std::vector<std::pair<float, float>> pts;
            for (int32_t k = c->StartIndex(); k <= c->EndIndex(); ++k)
                if ((all->Nodes()[size_t(k)].ct & ctControl) == 0)
                    pts.emplace_back(all->Nodes()[size_t(k)].Pt.X, all->Nodes()[size_t(k)].Pt.Y);
            if (pts.size() > 1 && pts.front() == pts.back())
                pts.pop_back();
            std::sort(pts.begin(), pts.end());
            EXPECT_EQ(std::adjacent_find(pts.begin(), pts.end()), pts.end()) << "ring " << i;
        }
        auto outer = m.WeldGeos(geos.Get(), false);
        ASSERT_TRUE(outer);
        EXPECT_EQ(outer->ContourCount(), row.outlines);
        EXPECT_NEAR(std::fabs(outer->JobAreaTotal()), row.outlineArea, 1e-2);
    }
}

// Rebuilding keeps a vertex's piece tag when a point of the piece found by a few Newton steps is
// near enough, without solving for the nearest point: the welded and offset curves are the same
// as with the solve at every vertex (also far from the origin, where floats are coarser).
TEST(ContourManagerRebuild, SameCurvesAsSolvingAtEveryVertex)
{
    std::mt19937 rng(55);
    std::uniform_real_distribution<float> pos(0, 60), rad(2, 15), bend(-8, 8);
    auto nodesOf = [](const TGeoCurve* g) {
        std::vector<float> v;
        if (g)
            for (const TCurvePt& p : g->Nodes())
                v.insert(v.end(), {p.Pt.X, p.Pt.Y, float(p.ct), float(p.w)});
        return v;
    };
    int compared = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        auto geos = MakeRef<TCompoundGeo>();
        for (int k = 0; k < 8; ++k) {
            // odd rounds far from the origin, where the float arithmetic is coarser
            const float far = round % 2 ? 9000.0f : 0.0f;
            const float x = pos(rng) + far, y = pos(rng) + far, r = rad(rng), b = bend(rng);
            if (k % 2 == 0)
                geos->AddCurve(Geo([&](TGeoCurve& g) { g.RawAddCircle({x, y}, r); }));
            else // a curved triangle of plain quadratics
                geos->AddCurve(Geo([&](TGeoCurve& g) {
                    g.RawLineto({x, y});
                    g.RawCurveto({x, y}, {x + r, y + b}, {x + 2 * r, y}, 1.0f);
                    g.RawCurveto({x + 2 * r, y}, {x + r + b, y + r}, {x + r, y + 2 * r}, 1.0f);
                    g.RawCurveto({x + r, y + 2 * r}, {x - b, y + r}, {x, y}, 1.0f);
                    g.CloseCurrentContour(true);
                }));
        }
        std::vector<float> results[2];
        for (const bool check : {false, true}) {
            TClipperMan::CheckEveryRunPoint() = check;
            TGeoContourManager m;
            auto welded = m.WeldGeos(geos.Get(), true);
            auto grown = m.Geo_OffsetWeld(welded.get(), 1.5f, true);
            auto shrunk = m.Geo_OffsetWeld(welded.get(), -0.75f, true);
            for (const TGeoCurve* g : {welded.get(), grown.get(), shrunk.get()}) {
                const auto v = nodesOf(g);
                results[check].insert(results[check].end(), v.begin(), v.end());
                results[check].push_back(-1e9f);
            }
            TClipperMan::CheckEveryRunPoint() = false;
        }
        ASSERT_EQ(results[0].size(), results[1].size());
        EXPECT_EQ(results[0], results[1]);
        compared += results[0].size() > 100;
    }
    EXPECT_EQ(compared, 12);
}

// Overlapping 64-gons (corners on the unit grid) grown as the offset dialog grows them, on a 1/1024
// grid within 0.01: the grown region is one outline. Two faults each left a ring of three pieces,
// a few thousandths across, inside the filled region (a crumb the cutter cuts): a trim at an inner
// corner at the end of one side lying within the snap distance of the other, where the two nearly
// parallel sides cross further on; and, at a joint of nearly equal directions, a piece shorter
// than half the gap turned back by meeting its neighbour in the middle of the gap.
TEST(ContourManagerOffset, GrownOverlappingPolygonsLeaveNoCrumbInside)
{
    struct Gon {
        double x, y, r;
    };
    const std::vector<Gon> trimmed{{1994, 5014, 69.9228}, {1782, 5100, 175.9792}, {1700, 4944, 131.8287}};
    const std::vector<Gon> snapped{{5858, 319, 91.7214},   {5189, 1917, 129.6651}, {4724, 812, 196.477},
                                   {6016, 263, 111.6666},  {4981, 912, 174.2608},  {5589, 622, 172.4149},
                                   {5208, 1438, 161.1861}, {5207, 2180, 81.4086},  {5375, 757, 94.7812},
                                   {4460, 708, 105.6824},  {5116, 1932, 63.2711},  {5280, 913, 186.8156},
                                   {5758, 453, 161.3643},  {5309, 1155, 146.3896}, {5379, 1699, 164.8477},
                                   {5146, 2051, 160.5361}};
    struct Row {
        const char* name;
        const std::vector<Gon>& gons;
        double sx; // the x of every corner is multiplied by this
        float distance;
    };
    const Row rows[] = {{"a side trimmed at its end", trimmed, 1, 200},
                        {"a side trimmed at its end, mirrored", trimmed, -1, 200},
                        {"a short piece turned back", snapped, 1, 100}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto geos = MakeRef<TCompoundGeo>();
        for (const Gon& g : row.gons)
            geos->AddCurve(Geo([&](TGeoCurve& c) {
                for (int i = 0; i < 64; ++i) {
                    const double a = 2 * M_PI * i / 64;
                    c.RawLineto({float(row.sx * double(std::lround(g.x + g.r * std::cos(a)))),
                                 float(std::lround(g.y + g.r * std::sin(a)))});
                }
                c.CloseCurrentContour(true);
            }));
        TGeoContourManager m;
        m.SetIntScale(1024);
        m.SetFlatTolMM(0.01f);
        auto base = MakeRef<TCompoundGeo>();
        for (const auto& g : geos->List())
            base->AddCurve(m.Geo_SelfWeldQuick(g.get(), ClipperLib::pftNonZero, false));
        auto welded = m.WeldGeos(base.Get(), true);
        ASSERT_TRUE(welded);
        ASSERT_EQ(welded->ContourCount(), 1);
        auto grown = m.Geo_OffsetWeld(welded.get(), row.distance, true);
        ASSERT_TRUE(grown);
        auto one = MakeRef<TCompoundGeo>();
        one->AddCurve(std::move(grown));
        auto outline = m.WeldGeos(one.Get(), true);
        ASSERT_TRUE(outline);
        for (const TGeoCurve* g : {one->List().front().get(), outline.get()}) {
            EXPECT_EQ(g->ContourCount(), 1);
            for (int32_t i = 0; i < g->ContourCount(); ++i)
                EXPECT_GT(g->GetContour(i)->JobArea(), 0) << "ring " << i << " of " << g->ContourCount();
        }
    }
}
