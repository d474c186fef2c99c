// Randomised cross-check of the plain-quadratic welds against Clipper on polygons (fixed seeds):
// the union by winding and the even-odd weld must cover the same area as Clipper's union.
#include "weld/curveclass.h"
#include <clipper.hpp>
#include <gtest/gtest.h>
#include <cmath>
#include <random>

using namespace curveclass;

namespace {
// The corners lie on one circle in rising angle order, so the ring is convex and runs
// counter-clockwise, apart from the rounding.
std::vector<TPointF> RandomPolygon(std::mt19937& rng)
{
    std::uniform_real_distribution<double> pos(0, 1000000), rad(50000, 300000);
    std::uniform_int_distribution<int> corners(3, 6);
    const double cx = pos(rng), cy = pos(rng), r = rad(rng);
    const int n = corners(rng);
    std::vector<TPointF> p;
    for (int i = 0; i < n; ++i) {
        // The jitter stays below 0.3 rad while the even steps are at least 2 pi / 6 = 1.047 rad,
        // so neighbouring corners can't swap places.
        const double a = 2 * M_PI * i / n + 0.3 * std::uniform_real_distribution<double>(0, 1)(rng);
        // Whole coordinates of at most about 1.3 million are exact in a float, so the welder and
        // Clipper get identical points.
        p.push_back({float(std::nearbyint(cx + r * std::cos(a))), float(std::nearbyint(cy + r * std::sin(a)))});
    }
    return p;
}

// Area is signed: Clipper orients holes against their outlines, so the plain sum subtracts them.
double ClipperArea(const std::vector<std::vector<TPointF>>& polys, ClipperLib::PolyFillType fill)
{
    ClipperLib::Clipper c;
    for (const auto& p : polys) {
        ClipperLib::Path path;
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

TEST(CurveWelderRandom, WeldsAgreeWithClipperOnPolygons)
{
    std::mt19937 rng(20261212);
    int checked = 0;
    for (int round = 0; round < 60; ++round) {
        std::vector<std::vector<TPointF>> polys;
        // Two, three or four polygons, in turn.
        const int count = 2 + round % 3;
        for (int k = 0; k < count; ++k)
            polys.push_back(RandomPolygon(rng));
        TCurveList src;
        for (const auto& p : polys) {
            // The modulo adds the closing edge: with three corners the last line runs from corner
            // 2 to corner 0.
            for (size_t i = 0; i < p.size(); ++i)
                src.AddLine(p[i], p[(i + 1) % p.size()], 0);
            src.CloseCurrentContour();
        }
        TCurveWelder w;
        w.FDeleteEmptySegs = true;
        w.PrepareSource(&src);
        const double expectUnion = ClipperArea(polys, ClipperLib::pftNonZero);
        const double expectEvenOdd = ClipperArea(polys, ClipperLib::pftEvenOdd);
        auto u = w.MultiWeld(&src);
        ASSERT_TRUE(u);
        double au = 0;
        // The union sum takes only non-empty contours whose final winding count is 0; the even-odd
        // sum further down takes every contour.
        for (auto& c : u->FContourlist)
            if (c->GetCount() > 0 && c->GetFinalWindingCount() == 0)
                au += c->GetTotalArea();
        // junction snapping moves points by up to a 128-unit cell: areas agree within 0.1 %
        EXPECT_NEAR(au, expectUnion, expectUnion * 1e-3) << "round " << round;
        auto e = w.AlternateWeld(&src);
        ASSERT_TRUE(e);
        double ae = 0;
        for (auto& c : e->FContourlist)
            ae += c->GetTotalArea();
        EXPECT_NEAR(ae, expectEvenOdd, expectEvenOdd * 1e-3) << "round " << round;
        ++checked;
    }
    EXPECT_EQ(checked, 60);
}

// Corners are drawn independently, so edges of one ring may cross and its direction is arbitrary.
// Even-odd filling depends only on crossing parity, so neither needs sorting out first.
TEST(CurveWelderRandom, EvenOddWeldOfSelfCrossingPolygons)
{
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> pos(0, 1000000);
    for (int round = 0; round < 80; ++round) {
        // One or two rings with five to seven corners: round 5 gives two rings of seven.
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
        // The tolerance is relative, at 0.2 % twice that of the convex polygons: an expected area
        // of 5e11 may be off by 1e9.
        EXPECT_NEAR(ae, expect, expect * 2e-3) << "round " << round;
    }
}
