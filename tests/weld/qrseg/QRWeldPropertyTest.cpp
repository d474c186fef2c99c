// Seeded property checks: the union of random axis-parallel rectangles by MultiWeld has exactly
// the area computed by coordinate compression.
#include "weld/qrseg/QRSegUtils.h"
#include "weld/QRSegFixtures.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <cmath>
#include <random>

using namespace qrseg;
using namespace qrtest;

namespace {

// Feeds seeded random shapes to the welder and compares the resulting areas with an independent
// reference: a cell count for rectangles, closed formulas for circles and round offsets, and
// Clipper for triangles. Each trial draws its shapes, adds them as closed contours, rebuilds the
// contour list, welds, and sums contour areas. The last two tests have no reference area and check
// only that welds and offsets of tangled input finish with valid lists. Because the generators
// have fixed seeds, adding or reordering a draw changes the trials that follow it.
struct TRectI {
    int x0, y0, x1, y1;
};

// Cuts the plane along every rectangle edge and adds up the cells that count as covered. For
// squares 0..2 and 1..3 on both axes the cuts are 0, 1, 2, 3: six unit cells are covered once and
// one twice, so the union is 7 and the even-odd area 6.
double CoverArea(const std::vector<TRectI>& R, bool evenOdd)
{
    std::vector<int> xs, ys;
    for (auto& r : R) {
        xs.insert(xs.end(), {r.x0, r.x1});
        ys.insert(ys.end(), {r.y0, r.y1});
    }
    // Repeated coordinates can stay in the lists, since they only produce cells of zero width or
    // height, which add nothing.
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    double a = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i)
        for (size_t j = 0; j + 1 < ys.size(); ++j) {
            // The centre of a cell with area never lies on a rectangle edge, because every edge is
            // itself a cut. The strict comparisons below therefore decide coverage without ties.
            const double cx = (xs[i] + xs[i + 1]) / 2.0, cy = (ys[j] + ys[j + 1]) / 2.0;
            int cover = 0;
            for (auto& r : R)
                cover += cx > r.x0 && cx < r.x1 && cy > r.y0 && cy < r.y1;
            if (evenOdd ? cover % 2 == 1 : cover > 0)
                a += double(xs[i + 1] - xs[i]) * (ys[j + 1] - ys[j]);
        }
    return a;
}

// Appends the rectangles to rects in lattice units and returns the same shapes as contours scaled
// by 10000, so one lattice cell is 1e8 in grid area. The largest coordinate, (90 + 40) * 10000 =
// 1.3e6, is still exact in a float.
std::unique_ptr<TSegList> RandomRects(std::mt19937& rng, int n, std::vector<TRectI>& rects)
{
    std::uniform_int_distribution<int> pos(1, 90), size(5, 40);
    auto L = std::make_unique<TSegList>();
    for (int k = 0; k < n; ++k) {
        // Braced initialisers are evaluated left to right, so x0 is drawn before y0 and the
        // sequence does not depend on the compiler.
        TRectI r{pos(rng), pos(rng), 0, 0};
        r.x1 = r.x0 + size(rng);
        r.y1 = r.y0 + size(rng);
        rects.push_back(r);
        const float s = 10000;
        const TPointF p[4] = {{r.x0 * s, r.y0 * s}, {r.x1 * s, r.y0 * s}, {r.x1 * s, r.y1 * s}, {r.x0 * s, r.y1 * s}};
        for (int i = 0; i < 4; ++i)
            L->AddLine(p[i], p[(i + 1) % 4], 1);
        L->CloseCurrentContour();
    }
    L->RebuildContourlist();
    return L;
}

// Welds 2, 3 or 4 rectangles in turn. An exception is reported with its trial number and the loop
// goes on, so one bad draw does not hide the others.
TEST(WeldProperty, AlternateWeldOfRandomRectanglesHasTheEvenOddArea)
{
    std::mt19937 rng(4711);
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<TRectI> rects;
        auto L = RandomRects(rng, 2 + trial % 3, rects);
        TSegWelder W;
        std::unique_ptr<TSegList> R;
        try {
            R = W.AlternateWeld(L.get());
        } catch (const std::exception& e) {
            ADD_FAILURE() << "trial " << trial << ": " << e.what();
            continue;
        }
        ASSERT_TRUE(R);
        double a = 0;
        for (auto& c : R->ContourList())
            a += c->GetTotalArea();
        // Solids positive, holes negative; tolerance as in the union test.
        const double expect = CoverArea(rects, true) * 1e8;
        EXPECT_NEAR(a, expect, expect * 1e-6) << "trial " << trial;
    }
}

// Same scheme as the even-odd test, but only contours of final winding count 0 enter the sum;
// contours with another count are not part of the union's boundary.
TEST(WeldProperty, UnionOfRandomRectanglesHasTheExactArea)
{
    std::mt19937 rng(20261212);
    std::uniform_int_distribution<int> pos(1, 90), size(5, 40);
    int checked = 0;
    for (int trial = 0; trial < 60; ++trial) {
        std::vector<TRectI> rects;
        TSegList L;
        const int n = 2 + trial % 3;
        for (int k = 0; k < n; ++k) {
            // Coordinates on a coarse lattice (multiples of 10000 grid units) so that edges either
            // coincide exactly or lie far apart.
            TRectI r{pos(rng), pos(rng), 0, 0};
            r.x1 = r.x0 + size(rng);
            r.y1 = r.y0 + size(rng);
            rects.push_back(r);
            const float s = 10000;
            const TPointF p[4] = {
                {r.x0 * s, r.y0 * s}, {r.x1 * s, r.y0 * s}, {r.x1 * s, r.y1 * s}, {r.x0 * s, r.y1 * s}};
            for (int i = 0; i < 4; ++i)
                L.AddLine(p[i], p[(i + 1) % 4], 1);
            L.CloseCurrentContour();
        }
        L.RebuildContourlist();
        TSegWelder W;
        std::unique_ptr<TSegList> R;
        try {
            R = W.MultiWeld(&L);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "trial " << trial << ": " << e.what();
            continue;
        }
        ASSERT_TRUE(R);
        double a = 0;
        for (auto& c : R->ContourList())
            if (c->GetFinalWindingCount() == 0)
                a += c->GetTotalArea();
        // Contour areas are sums of 32-bit segment terms of about 1e12: relative 1e-6 covers their
        // rounding, while a lost or doubled piece would be off by at least 1e8 (one lattice cell).
        const double expect = CoverArea(rects, false) * 1e8;
        EXPECT_NEAR(a, expect, expect * 1e-6) << "trial " << trial;
        ++checked;
    }
    // A trial that threw has skipped the counter, so this also demands that every one of the 60
    // welds finished.
    EXPECT_EQ(checked, 60);
}

} // namespace

namespace {

// Compares the union of two circles with the exact formula for each way they can lie: apart, one
// inside the other, or crossing.
TEST(WeldProperty, UnionOfTwoRandomCircles)
{
    std::mt19937 rng(99);
    // Centres lie within 1.8e6 of 4e6 and radii stay at or below 1.2e6, so coordinates run from
    // about 1e6 to 7e6: positive, and small enough for a float to hold whole units.
    std::uniform_real_distribution<double> off(-1.8e6, 1.8e6), rad(0.5e6, 1.2e6);
    for (int trial = 0; trial < 30; ++trial) {
        const double r1 = std::round(rad(rng)), r2 = std::round(rad(rng));
        const double dx = std::round(off(rng)), dy = std::round(off(rng));
        TSegList L;
        AddCircle(L, 4e6, 4e6, r1);
        AddCircle(L, 4e6 + dx, 4e6 + dy, r2);
        L.RebuildContourlist();
        const double d = std::hypot(dx, dy);
        double expect;
        if (d >= r1 + r2) {
            expect = M_PI * (r1 * r1 + r2 * r2);
        } else if (d <= std::fabs(r1 - r2)) {
            // The smaller circle lies inside the larger and adds nothing.
            expect = M_PI * std::max(r1, r2) * std::max(r1, r2);
        } else {
            // The law of cosines gives each circle's half angle towards the crossing points, and
            // the lens is the sum of the two circular segments r^2 (a - sin(2a)/2). For r1 = r2 =
            // d = 1 both angles are pi/3, each segment is 0.614, the lens 1.228 and the union
            // 5.055. The branches before this one ensure that d is above zero and the acos
            // arguments lie within -1 to 1.
            const double a1 = std::acos((d * d + r1 * r1 - r2 * r2) / (2 * d * r1));
            const double a2 = std::acos((d * d + r2 * r2 - r1 * r1) / (2 * d * r2));
            const double lens = r1 * r1 * (a1 - std::sin(2 * a1) / 2) + r2 * r2 * (a2 - std::sin(2 * a2) / 2);
            expect = M_PI * (r1 * r1 + r2 * r2) - lens;
        }
        TSegWelder W;
        std::unique_ptr<TSegList> R;
        try {
            R = W.MultiWeld(&L);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "trial " << trial << ": " << e.what();
            continue;
        }
        ASSERT_TRUE(R);
        double a = 0;
        for (auto& c : R->ContourList())
            if (c->GetFinalWindingCount() == 0)
                a += c->GetTotalArea();
        // The split conic pieces and the snapped junctions move the outline by a few grid units;
        // 1e-5 of the area is about 30 units along the circumference.
        EXPECT_NEAR(a, expect, expect * 1e-5) << "trial " << trial << " d " << d << " r " << r1 << " " << r2;
    }
}

// The outward offset of a convex polygon has a known area: the polygon itself, a strip of width d
// along each edge, and a piece at each corner. The test adds these up and compares them with the
// single contour that the welder returns.
TEST(WeldProperty, RoundOffsetOfRandomConvexPolygons)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> ang(0, 2 * M_PI), rad(1e6, 2e6), dist(2e4, 3e5);
    for (int trial = 0; trial < 30; ++trial) {
        // A convex polygon: points on an ellipse at sorted random angles.
        std::vector<double> t;
        const int n = 3 + trial % 6;
        for (int i = 0; i < n; ++i)
            t.push_back(ang(rng));
        // Sorted angles make the ring run counter-clockwise and, up to rounding to whole units,
        // convex. The area formula needs both.
        std::sort(t.begin(), t.end());
        const double ra = rad(rng), rb = rad(rng);
        std::vector<TPointF> pts;
        for (double a : t)
            pts.push_back({float(std::round(5e6 + ra * std::cos(a))), float(std::round(5e6 + rb * std::sin(a)))});
        TSegList L;
        for (size_t i = 0; i < pts.size(); ++i)
            L.AddLine(pts[i], pts[(i + 1) % pts.size()], 1);
        L.CloseCurrentContour();
        L.RebuildContourlist();
        // This also drops rings of negative area. A skipped trial draws no distance, so the
        // polygons after it depend on this threshold.
        if (L.ContourList().empty() || L.ContourList()[0]->GetTotalArea() < 1e10)
            continue; // a sliver; nothing to measure
        TSegContour* c = L.ContourList()[0].get();
        double perim = 0;
        for (TQRSegment* s : c->List())
            perim += s->GetLength();
        const double d = std::round(dist(rng));
        TSegWelder W;
        W.SetOffsetStyle(osRound);
        std::unique_ptr<TSegList> R;
        try {
            R = W.OffsetContour(c, float(d), 2, true);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "trial " << trial << ": " << e.what();
            continue;
        }
        ASSERT_TRUE(R);
        // Growing a convex shape can neither split it nor open a hole, so exactly one contour may
        // come back.
        ASSERT_EQ(R->ContourList().size(), 1u) << "trial " << trial;
        // Corners turning by less than the welder's corner angle (25 degrees) are joined by
        // extending the offset lines (a mitre, d^2 tan(a/2)); the others get round arcs (d^2 a/2).
        double corners = 0;
        // The angle is the turn between the incoming and outgoing edge. For a square each turn is
        // pi/2, so the four round corners add 4 * d^2 * pi/4 = pi d^2, one full circle. A turn of
        // 0.4 is below 25 degrees and adds d^2 tan(0.2) = 0.2027 d^2 instead of 0.2 d^2.
        for (size_t i = 0; i < pts.size(); ++i) {
            const TPointF& p0 = pts[(i + pts.size() - 1) % pts.size()];
            const TPointF& p1 = pts[i];
            const TPointF& p2 = pts[(i + 1) % pts.size()];
            const double a = std::fabs(PtAngleBetween({p1.X - p0.X, p1.Y - p0.Y}, {p2.X - p1.X, p2.Y - p1.Y}));
            corners += a < W.OffsetCornerAngle() ? d * d * std::tan(a / 2) : d * d * a / 2;
        }
        const double expect = c->GetTotalArea() + perim * d + corners;
        // Arcs within MaxErr 2 of their circles and float area terms: 1e-5 relative.
        EXPECT_NEAR(R->ContourList()[0]->GetTotalArea(), expect, expect * 1e-5) << "trial " << trial;
    }
}

} // namespace

#include "weld/clipper/Clipper2Layer.h"

namespace {

// Gives the same triangles to the welder and to Clipper and compares the union areas. Triangles
// bring slanted edges, whose crossings seldom fall on whole grid units, unlike those of the
// rectangles.
TEST(WeldProperty, UnionOfRandomTrianglesMatchesClipper)
{
    std::mt19937 rng(31337);
    std::uniform_int_distribution<int> coord(100, 900);
    int checked = 0;
    for (int trial = 0; trial < 60; ++trial) {
        TSegList L;
        TPaths64 paths;
        const int n = 2 + trial % 3;
        for (int k = 0; k < n; ++k) {
            TPointF p[3];
            for (auto& q : p)
                q = {float(coord(rng) * 1000), float(coord(rng) * 1000)};
            double area2 = double(p[1].X - p[0].X) * (p[2].Y - p[0].Y) - double(p[2].X - p[0].X) * (p[1].Y - p[0].Y);
            if (std::fabs(area2) < 1e10)
                continue; // a sliver
            // Swapping two corners turns a clockwise triangle round, so every triangle winds the
            // same way and overlaps add up instead of cancelling.
            if (area2 < 0)
                std::swap(p[1], p[2]);
            TPath64 path;
            for (int i = 0; i < 3; ++i) {
                L.AddLine(p[i], p[(i + 1) % 3], 1);
                // Coordinates are multiples of 1000 up to 900000, exact both as float and as
                // integer, so the two engines start from identical shapes.
                path.push_back(TPoint64(int64_t(p[i].X), int64_t(p[i].Y)));
            }
            L.CloseCurrentContour();
            paths.push_back(path);
        }
        // Slivers were left out above, so fewer than two triangles may remain, and then there is
        // no union to test.
        if (paths.size() < 2)
            continue;
        // The engine merges points closer than its 128-unit snap distance (a vertex that near
        // another triangle's edge becomes a touch); such near-contacts are not what this checks.
        bool nearContact = false;
        // Going through ordered pairs tests the corners of each triangle against the edges of the
        // other in both directions. The limit of 1000 leaves a wide margin over the snap distance.
        for (size_t a = 0; a < paths.size(); ++a)
            for (size_t b = 0; b < paths.size(); ++b)
                if (a != b)
                    for (auto& v : paths[a])
                        for (int i = 0; i < 3; ++i) {
                            const TPoint64& e0 = paths[b][size_t(i)];
                            const TPoint64& e1 = paths[b][size_t((i + 1) % 3)];
                            if (PtSegDist({float(e0.X), float(e0.Y)}, {float(e1.X), float(e1.Y)},
                                          {float(v.X), float(v.Y)}) < 1000)
                                nearContact = true;
                        }
        if (nearContact)
            continue;
        L.RebuildContourlist();
        TClipper64 clip;
        clip.AddSubject(paths);
        TPaths64 sol;
        clip.Execute(ctUnion, frNonZero, sol);
        const double expect = Area(sol);
        TSegWelder W;
        std::unique_ptr<TSegList> R;
        try {
            R = W.MultiWeld(&L);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "trial " << trial << ": " << e.what();
            continue;
        }
        ASSERT_TRUE(R);
        double a = 0;
        for (auto& c : R->ContourList())
            if (c->GetFinalWindingCount() == 0)
                a += c->GetTotalArea();
        // Crossing points are snapped to whole grid units (Clipper rounds them too) and areas are
        // 32-bit sums: 1e-5 relative.
        EXPECT_NEAR(a, std::fabs(expect), std::fabs(expect) * 1e-5) << "trial " << trial;
        ++checked;
    }
    // Slivers and near contacts drop trials without a failure. This floor keeps the test from
    // passing with hardly anything compared.
    EXPECT_GT(checked, 40);
}

} // namespace

namespace {

// Random polygons with conic and line edges, self-intersecting more often than not: the self-weld
// and the welded offset in every corner style finish without a consistency failure and give
// closed rings. Coordinates keep a margin so offsets stay inside the positive grid.
TEST(WeldProperty, RandomContoursSelfWeldAndOffsetCleanly)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> coord(300, 800);
    std::uniform_real_distribution<double> offd(-60000, 60000);
    for (int trial = 0; trial < 150; ++trial) {
        TSegList L;
        const int n = 3 + trial % 7;
        std::vector<TPointF> p;
        for (int i = 0; i < n; ++i)
            p.push_back({float(coord(rng) * 1000), float(coord(rng) * 1000)});
        for (int i = 0; i < n; ++i) {
            // The control point is drawn for straight edges too, so the choice between line and
            // conic does not shift the random sequence.
            const TPointF c{float(coord(rng) * 1000), float(coord(rng) * 1000)};
            if (trial % 3 == 0 && i % 2 == 0)
                L.AddQSpline(p[size_t(i)], c, p[size_t((i + 1) % n)], 0.8f, 1);
            else
                L.AddLine(p[size_t(i)], p[size_t((i + 1) % n)], 1);
        }
        L.CloseCurrentContour();
        L.RebuildContourlist();
        if (L.ContourList().empty())
            continue;
        TSegWelder W;
        // The cast steps through the style values 0 to 5, one per trial.
        W.SetOffsetStyle(TOutlineStyle(trial % 6));
        const float off = float(offd(rng));
        try {
            // The self-weld and the offset share one welder and one input contour, so the first
            // call must leave both fit for the second.
            auto S = W.SelfWeldContour(L.ContourList()[0].get());
            ASSERT_TRUE(S);
            EXPECT_TRUE(S->ValidateSegList()) << trial;
            auto R = W.OffsetContour(L.ContourList()[0].get(), off, 5, true);
            ASSERT_TRUE(R);
            EXPECT_TRUE(R->ValidateSegList()) << trial;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "trial " << trial << ": " << e.what();
        }
    }
}

// Outlines chains of 2 to 7 segments that are never closed, lines and conics in turn and free to
// cross themselves, and asks for a valid, non-empty result in each style value.
TEST(WeldProperty, RandomOpenRunsOutlineCleanly)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> coord(200, 800);
    for (int trial = 0; trial < 150; ++trial) {
        TSegRun run;
        const int n = 2 + trial % 6;
        TPointF prev{float(coord(rng) * 1000), float(coord(rng) * 1000)};
        for (int i = 0; i < n; ++i) {
            const TPointF nx{float(coord(rng) * 1000), float(coord(rng) * 1000)};
            const TPointF c{float(coord(rng) * 1000), float(coord(rng) * 1000)};
            // release() ends the unique_ptr's ownership, so from here on the temporary no longer
            // frees the segment it created.
            if (i % 2 == 1)
                run.Add(TQRSegment::CreateQSpline(prev, c, nx, 1, 1).release());
            else
                run.Add(TQRSegment::CreateLine(prev, nx, 1).release());
            // The next segment starts where this one ended, which keeps the run connected.
            prev = nx;
        }
        TSegWelder W;
        W.SetOffsetStyle(TOutlineStyle(trial % 6));
        try {
            // The two distances have opposite signs, one for each side of the run, so the outline
            // encloses a band even where the run itself encloses nothing.
            auto R = W.OffsetOpenSegs(run.Items, 20000, -20000, 5, true);
            ASSERT_TRUE(R);
            EXPECT_TRUE(R->ValidateSegList()) << trial;
            EXPECT_FALSE(R->ContourList().empty()) << trial;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "trial " << trial << ": " << e.what();
        }
    }
}

} // namespace
