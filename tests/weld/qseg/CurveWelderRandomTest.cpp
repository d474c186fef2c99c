// Randomised cross-checks of the plain-quadratic engine (fixed seeds): welds of polygons and of
// quadratic circles against Clipper, the even-odd weld of grid rectangles sharing edges against
// exact cell counts, and contour offsets in every corner style against Clipper's offsets.
#include "weld/qseg/curveclass.h"
#include <clipper.hpp>
#include <gtest/gtest.h>
#include <cmath>
#include <array>
#include <random>

using namespace curveclass;

namespace {
// Builds a convex, counter-clockwise ring: the corners lie on one circle at rising angles.
// Coordinates stay between -300,000 and 1,300,000, where a float holds whole numbers exactly.
std::vector<TPointF> RandomPolygon(std::mt19937& rng)
{
    std::uniform_real_distribution<double> pos(0, 1000000), rad(50000, 300000);
    std::uniform_int_distribution<int> corners(3, 6);
    const double cx = pos(rng), cy = pos(rng), r = rad(rng);
    const int n = corners(rng);
    std::vector<TPointF> p;
    for (int i = 0; i < n; ++i) {
        // The jitter stays below 0.3 rad while the smallest step, with six corners, is about 1.05
        // rad, so corners cannot change order and the ring cannot cross itself.
        const double a = 2 * M_PI * i / n + 0.3 * std::uniform_real_distribution<double>(0, 1)(rng);
        p.push_back({float(std::nearbyint(cx + r * std::cos(a))), float(std::nearbyint(cy + r * std::sin(a)))});
    }
    return p;
}

// Net area of the union of all rings under the given fill rule. Clipper gives outer rings a
// positive area and holes a negative one, so the plain sum already subtracts the holes.
double ClipperArea(const std::vector<std::vector<TPointF>>& polys, ClipperLib::PolyFillType fill)
{
    ClipperLib::Clipper c;
    for (const auto& p : polys) {
        ClipperLib::Path path;
        // cInt is an integer type, so the cast drops fractions. Polygon corners are whole already;
        // sampled circle points can move by less than one unit towards zero.
        for (const TPointF& q : p)
            path.push_back(ClipperLib::IntPoint(ClipperLib::cInt(q.X), ClipperLib::cInt(q.Y)));
        c.AddPath(path, ClipperLib::ptSubject, true);
    }
    ClipperLib::Paths sol;
    c.Execute(ClipperLib::ctUnion, sol, fill, fill);
    double a = 0;
    for (const auto& s : sol)
        a += ClipperLib::Area(s);
    return a;
}
} // namespace

// Welds two to four convex rings by winding and by even-odd, and compares each total area with
// Clipper's result for the matching fill rule.
TEST(CurveWelderRandom, WeldsAgreeWithClipperOnPolygons)
{
    std::mt19937 rng(20261212);
    int checked = 0;
    for (int round = 0; round < 60; ++round) {
        std::vector<std::vector<TPointF>> polys;
        const int count = 2 + round % 3;
        for (int k = 0; k < count; ++k)
            polys.push_back(RandomPolygon(rng));
        TCurveList src;
        for (const auto& p : polys) {
            // The modulo closes the ring: with four corners the last line runs from p[3] back to
            // p[0].
            for (size_t i = 0; i < p.size(); ++i)
                src.AddLine(p[i], p[(i + 1) % p.size()], 0);
            src.CloseCurrentContour();
        }
        TCurveWelder w;
        w.FDeleteEmptySegs = true;
        w.PrepareSource(&src);
        // The reference areas come from polys, not from src, so nothing PrepareSource does to the
        // source can shift them.
        const double expectUnion = ClipperArea(polys, ClipperLib::pftNonZero);
        const double expectEvenOdd = ClipperArea(polys, ClipperLib::pftEvenOdd);
        auto u = w.MultiWeld(&src);
        ASSERT_TRUE(u);
        double au = 0;
        // Only rings with final winding count 0 bound the union. A ring lying inside another of
        // the same direction is also returned, with count 2, and would add its area a second time.
        for (auto& c : u->FContourlist)
            if (c->GetCount() > 0 && c->GetFinalWindingCount() == 0)
                au += c->GetTotalArea();
        // junction snapping moves points by up to a 128-unit cell: areas agree within 0.1 %
        EXPECT_NEAR(au, expectUnion, expectUnion * 1e-3) << "round " << round;
        // Runs on the same prepared source as MultiWeld, so this check also depends on the first
        // weld leaving src intact.
        auto e = w.AlternateWeld(&src);
        ASSERT_TRUE(e);
        double ae = 0;
        // No winding filter here: every ring of the even-odd result counts, and holes lower the
        // sum through their negative area.
        for (auto& c : e->FContourlist)
            ae += c->GetTotalArea();
        EXPECT_NEAR(ae, expectEvenOdd, expectEvenOdd * 1e-3) << "round " << round;
        ++checked;
    }
    EXPECT_EQ(checked, 60);
}

// Corners in random order give rings that may cross themselves and run either way round, so one
// ring alone can already have regions covered twice, which even-odd leaves out.
TEST(CurveWelderRandom, EvenOddWeldOfSelfCrossingPolygons)
{
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> pos(0, 1000000);
    for (int round = 0; round < 80; ++round) {
        std::vector<std::vector<TPointF>> polys(1 + round % 2);
        for (auto& p : polys)
            for (int i = 0; i < 5 + round % 3; ++i)
                p.push_back({float(std::nearbyint(pos(rng))), float(std::nearbyint(pos(rng)))});
        TCurveList src;
        for (const auto& p : polys) {
            for (size_t i = 0; i < p.size(); ++i)
                src.AddLine(p[i], p[(i + 1) % p.size()], 0);
            src.CloseCurrentContour();
        }
        TCurveWelder w;
        w.FDeleteEmptySegs = true;
        w.PrepareSource(&src);
        const double expect = ClipperArea(polys, ClipperLib::pftEvenOdd);
        auto e = w.AlternateWeld(&src);
        ASSERT_TRUE(e);
        double ae = 0;
        for (auto& c : e->FContourlist)
            ae += c->GetTotalArea();
        EXPECT_NEAR(ae, expect, expect * 2e-3) << "round " << round;
    }
}

namespace {
// A circle of plain quadratic arcs on whole grid units (counter-clockwise), and its sampled polygon.
std::vector<TPointF> RandomAddCircle(TCurveList& L, TPointF c, float r)
{
    // Only the points of these pieces are used. The list gets new segments built from rounded
    // points, and arc keeps ownership of its own.
    TOwnedSegs arc = TQSegment::ApproximateArc(c, float(2 * M_PI), 0.3f, r, 0.5f, 1.0f);
    auto rnd = [](TPointF q) { return TPointF{std::nearbyint(q.X), std::nearbyint(q.Y)}; };
    const TPointF first = rnd(arc.front()->FStartPt);
    TPointF prev = first;
    std::vector<TPointF> poly;
    for (size_t i = 0; i < arc.size(); ++i) {
        // The last arc ends on the stored first point instead of its own rounded end, because
        // float error over the full turn could leave the two a unit apart and the ring open.
        const TPointF e = i + 1 == arc.size() ? first : rnd(arc[i]->FEndPt);
        TQSegment* q = L.AddQSpline(prev, rnd(arc[i]->FCurvePt), e, 1.0f);
        // Samples t = 0 to 31/32 and leaves out t = 1, which the next arc adds as its own start.
        // Sampling the rounded segment q keeps the polygon on the curve that is welded.
        for (int k = 0; k < 32; ++k)
            poly.push_back(q->Eval(k / 32.0f));
        prev = e;
    }
    arc.clear();
    L.CloseCurrentContour();
    return poly;
}
} // namespace

// Circles of quadratic arcs, overlapping or touching (outside or inside): both welds against Clipper
// on the sampled circles. Sampling 32 points per arc loses under 1e-5 of the area; 2e-3 absorbs
// junction snapping.
TEST(CurveWelderRandom, WeldsOfCirclesAgreeWithClipper)
{
    std::mt19937 rng(9);
    // The second centre lies at most 5,000,000 from the first, so the circles reach no further
    // than about 14,500,000. That is below 2^24, up to which floats hold every whole number.
    std::uniform_real_distribution<double> rad(300000, 2500000), ang(0, 2 * M_PI), pos(3000000, 7000000);
    for (int round = 0; round < 120; ++round) {
        std::vector<std::vector<TPointF>> polys;
        TCurveList src;
        const double r1 = rad(rng), r2 = rad(rng), a = ang(rng);
        const TPointF c1{float(std::nearbyint(pos(rng))), float(std::nearbyint(pos(rng)))};
        // every third round the second circle touches the first, from outside or from inside
        double dist = std::uniform_real_distribution<double>(0, r1 + r2)(rng);
        // The random distance is drawn even when it is replaced here, so each round uses up the
        // same draws. With radii 2,000,000 and 500,000 the centres end up 2,500,000 apart for
        // outside contact and 1,500,000 for inside contact. Rounding the centres and radii
        // afterwards can leave a gap or overlap of about a unit.
        if (round % 3 == 1)
            dist = r1 + r2;
        else if (round % 3 == 2)
            dist = std::fabs(r1 - r2);
        polys.push_back(RandomAddCircle(src, c1, float(std::nearbyint(r1))));
        polys.push_back(RandomAddCircle(
            src, {float(std::nearbyint(c1.X + dist * std::cos(a))), float(std::nearbyint(c1.Y + dist * std::sin(a)))},
            float(std::nearbyint(r2))));
        TCurveWelder w;
        w.FDeleteEmptySegs = true;
        w.PrepareSource(&src);
        const double expectUnion = ClipperArea(polys, ClipperLib::pftNonZero);
        const double expectEvenOdd = ClipperArea(polys, ClipperLib::pftEvenOdd);
        auto u = w.MultiWeld(&src);
        ASSERT_TRUE(u);
        double au = 0;
        for (auto& c : u->FContourlist)
            if (c->GetCount() > 0 && c->GetFinalWindingCount() == 0)
                au += c->GetTotalArea();
        EXPECT_NEAR(au, expectUnion, expectUnion * 2e-3) << "round " << round;
        auto e = w.AlternateWeld(&src);
        ASSERT_TRUE(e);
        double ae = 0;
        for (auto& c : e->FContourlist)
            ae += c->GetTotalArea();
        EXPECT_NEAR(ae, expectEvenOdd, expectEvenOdd * 2e-3) << "round " << round;
    }
}

namespace {
double ClipperOffsetArea(const std::vector<TPointF>& p, double d, ClipperLib::JoinType jt)
{
    ClipperLib::Path path;
    for (const TPointF& q : p)
        path.push_back(ClipperLib::IntPoint(ClipperLib::cInt(std::llround(q.X)), ClipperLib::cInt(std::llround(q.Y))));
    // The mitre limit of 1000 times the offset keeps Clipper from squaring off all but extremely
    // sharp corners, so jtMiter yields the full mitre point the bound needs. The arc tolerance
    // lets round joins deviate by up to 100 units.
    ClipperLib::ClipperOffset co(1000.0, 100);
    co.AddPath(path, jt, ClipperLib::etClosedPolygon);
    ClipperLib::Paths sol;
    co.Execute(sol, d);
    // Stays 0 when an inward offset uses up the whole polygon and Clipper returns no path.
    double a = 0;
    for (const auto& x : sol)
        a += ClipperLib::Area(x);
    return a;
}
} // namespace

// Offsets of random star polygons, outwards and inwards, in every corner style: each corner lies
// between the round arc and the mitre point, so the area lies between Clipper's round and mitre
// offsets (within 1e-3 for the arc and join tolerances).
TEST(CurveWelderRandom, OffsetCornersLieBetweenRoundAndMitre)
{
    std::mt19937 rng(21);
    std::uniform_int_distribution<int> corners(3, 12);
    std::uniform_real_distribution<double> rr(1500000, 4000000), jit(0, 0.5), off(-900000, 900000);
    for (int round = 0; round < 300; ++round) {
        const int n = corners(rng);
        std::vector<TPointF> p;
        for (int i = 0; i < n; ++i) {
            // Jitter below half a step keeps the angles rising, and even with three corners the
            // gap between neighbours stays under 180 degrees. The ring therefore runs
            // counter-clockwise around its centre at (8e6, 8e6).
            const double a = 2 * M_PI * (i + jit(rng)) / n, r = rr(rng);
            p.push_back({float(std::nearbyint(8e6 + r * std::cos(a))), float(std::nearbyint(8e6 + r * std::sin(a)))});
        }
        double d = off(rng);
        // OffsetContour returns null for very small offsets, which the assertion below would
        // report as a failure. Small negative values become +1000 too.
        if (std::fabs(d) < 1000)
            d = 1000;
        // Cycles through the style values 0 to 5, so each gets 50 of the 300 rounds.
        const TOutlineStyle style = TOutlineStyle(round % 6);
        TCurveList src;
        for (size_t i = 0; i < p.size(); ++i)
            src.AddLine(p[i], p[(i + 1) % p.size()], 0);
        src.CloseCurrentContour();
        // OffsetContour takes a single contour, so the contour list must be built from the added
        // segments before Contour(0) is asked for.
        src.RebuildContourlist();
        TCurveWelder w;
        w.FOffsetStyle = style;
        auto r = w.OffsetContour(src.Contour(0), float(d), 200, false);
        ASSERT_TRUE(r) << "round " << round;
        double got = 0;
        for (auto& c : r->FContourlist)
            got += c->GetTotalArea();
        double lo = ClipperOffsetArea(p, d, ClipperLib::jtRound), hi = ClipperOffsetArea(p, d, ClipperLib::jtMiter);
        // Outwards the mitre area is the larger one. Inwards it is the smaller, since a mitre at a
        // reflex corner removes more than an arc does, so the bounds have to be swapped.
        if (lo > hi)
            std::swap(lo, hi);
        // The floor of 1e9 takes over when hi is below 1e12; without it the tolerance would shrink
        // to nothing where an inward offset leaves little or no area.
        const double tol = std::max(1e9, std::fabs(hi) * 1e-3);
        EXPECT_GE(got, lo - tol) << "round " << round << " style " << int(style);
        EXPECT_LE(got, hi + tol) << "round " << round << " style " << int(style);
    }
}

// Rectangles on a coarse grid share edges, corners and whole sides; the even-odd weld must cover
// exactly the cells covered an odd number of times (1e-3: junction snapping).
TEST(CurveWelderRandom, EvenOddWeldOfRectanglesSharingEdges)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> c(0, 8);
    const float s = 100000;
    for (int round = 0; round < 800; ++round) {
        std::vector<std::array<int, 4>> R;
        // Draws without width or height are thrown away and repeated, so the loop runs until the
        // round has its two to seven real rectangles.
        while (R.size() < size_t(2 + round % 6)) {
            int x0 = c(rng), x1 = c(rng), y0 = c(rng), y1 = c(rng);
            if (x0 == x1 || y0 == y1)
                continue;
            // Sorting the corners makes every ring below counter-clockwise and lets the cell test
            // rely on r[0] < r[2] and r[1] < r[3].
            R.push_back({std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)});
        }
        TCurveList src;
        for (auto& r : R) {
            const std::vector<TPointF> p{
                {r[0] * s, r[1] * s}, {r[2] * s, r[1] * s}, {r[2] * s, r[3] * s}, {r[0] * s, r[3] * s}};
            for (size_t i = 0; i < p.size(); ++i)
                src.AddLine(p[i], p[(i + 1) % p.size()], 0);
            src.CloseCurrentContour();
        }
        double expect = 0;
        for (int cx = 0; cx < 8; ++cx)
            for (int cy = 0; cy < 8; ++cy) {
                int n = 0;
                // Half-open ranges give a cell at a shared edge to one side only. Rectangles
                // spanning x 0 to 3 and 2 to 5 in one row both cover cell 2, which drops out,
                // leaving cells 0, 1, 3 and 4, or 4e10.
                for (auto& r : R)
                    n += r[0] <= cx && r[2] > cx && r[1] <= cy && r[3] > cy;
                expect += n % 2 ? double(s) * s : 0;
            }
        TCurveWelder w;
        w.FDeleteEmptySegs = true;
        w.PrepareSource(&src);
        auto e = w.AlternateWeld(&src);
        ASSERT_TRUE(e);
        double ae = 0;
        for (auto& cc : e->FContourlist)
            ae += cc->GetTotalArea();
        // The expected area is 0 when the rectangles cancel out, as two identical ones do. Taking
        // at least one cell, 1e10, as the base keeps the tolerance at 1e7 or more.
        EXPECT_NEAR(ae, expect, std::max(expect, 1e10) * 1e-3) << "round " << round;
    }
}
