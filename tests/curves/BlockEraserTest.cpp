// The square sweep of the block eraser: caps on axis-parallel and diagonal strokes, corners
// turned at bends, and nothing for a single point.
#include "curves/EraserClass.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>

TEST(BlockEraser, SinglePointGivesNothing)
{
    TBlockEraser be;
    EXPECT_TRUE(be.BuildPolyline({{5, 5}}, 1).empty());
    EXPECT_TRUE(be.BuildPolyline({}, 1).empty());
}

TEST(BlockEraser, StraightStrokesGiveTheSweptBox)
{
    struct Case {
        TPoint2DArray pts, expected;
    };
    const Case cases[] = {
        {{{0, 0}, {10, 0}}, {{-1, 1}, {-1, -1}, {11, -1}, {11, 1}, {-1, 1}}},
        {{{0, 0}, {10, 10}}, {{-1, -1}, {1, -1}, {11, 9}, {11, 11}, {9, 11}, {-1, 1}, {-1, -1}}},
    };
    for (const Case& k : cases) {
        TBlockEraser be;
        EXPECT_EQ(be.BuildPolyline(k.pts, 1), k.expected);
    }
}

TEST(BlockEraser, BendKeepsTheOuterCornerAndClosesTheRing)
{
    TBlockEraser be;
    // Right, then down (y grows): the outer corner of the square at the bend stays on the ring.
    const TPoint2DArray poly = be.BuildPolyline({{0, 0}, {10, 0}, {10, 10}}, 1);
    ASSERT_GT(poly.size(), 4u);
    EXPECT_EQ(poly.front(), poly.back());
    bool outer = false;
    for (const TPointF& p : poly)
        outer |= p == TPointF(11, -1);
    EXPECT_TRUE(outer);
    for (const TPointF& p : poly) {
        EXPECT_GE(p.X, -1);
        EXPECT_LE(p.X, 11);
        EXPECT_GE(p.Y, -1);
        EXPECT_LE(p.Y, 11);
    }
}

TEST(BlockEraser, QuadrantsAndCornerSteps)
{
    EXPECT_EQ(TBlockEraser::DirQuadrant({0, 0}), 0);
    EXPECT_EQ(TBlockEraser::DirQuadrant({1, 1}), 1);
    EXPECT_EQ(TBlockEraser::DirQuadrant({1, 0}), 2);
    EXPECT_EQ(TBlockEraser::DirQuadrant({0, -1}), 3);
    EXPECT_EQ(TBlockEraser::DirQuadrant({-1, 1}), 4);
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(TBlockEraser::PrevCorner(TBlockEraser::NextCorner(k)), k);
    EXPECT_EQ(TBlockEraser::NextCorner(4), 1);
    EXPECT_EQ(TBlockEraser::PrevCorner(1), 4);
    EXPECT_EQ(TBlockEraser::NextCorner(0), 0);
}

namespace {

int Winding(const TPoint2DArray& poly, TPointF p)
{
    int w = 0;
    for (size_t i = 0; i + 1 < poly.size(); ++i) {
        const TPointF a = poly[i], b = poly[i + 1];
        const float cross = (b.X - a.X) * (p.Y - a.Y) - (p.X - a.X) * (b.Y - a.Y);
        if (a.Y <= p.Y && b.Y > p.Y && cross > 0)
            ++w;
        else if (a.Y > p.Y && b.Y <= p.Y && cross < 0)
            --w;
    }
    return w;
}

// Brute force: the square of half side R swept along the polyline covers P when some point of a
// segment lies within R of P on both axes (the segments sampled finely).
float SweepDist(const TPoint2DArray& pts, TPointF p)
{
    float best = 1e9f;
    for (size_t i = 0; i + 1 < pts.size(); ++i)
        for (int k = 0; k <= 400; ++k) {
            const float t = k / 400.0f;
            const float x = pts[i].X + t * (pts[i + 1].X - pts[i].X), y = pts[i].Y + t * (pts[i + 1].Y - pts[i].Y);
            best = std::min(best, std::max(std::fabs(p.X - x), std::fabs(p.Y - y)));
        }
    return best;
}

} // namespace

TEST(BlockEraser, SweepCoversTheSquareSweptAlongRandomStrokes)
{
    // Mild bends as a brush stroke makes them, with repeated points as a smoothed path holds them
    // (control points on their end points). Points within 0.1 of the border are not judged (the
    // sampling of the brute force).
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 r(seed);
        std::uniform_real_distribution<float> uni(0, 1);
        const float R = 1 + 4 * uni(r);
        TPoint2DArray pts{{0, 0}};
        float dir = 6.2831853f * uni(r);
        const int n = 2 + int(r() % 5);
        for (int i = 1; i < n; ++i) {
            if (seed % 2 == 0 && r() % 3 == 0)
                pts.push_back(pts.back());
            const float len = 2 * R + 20 * uni(r);
            pts.push_back({pts.back().X + len * std::cos(dir), pts.back().Y + len * std::sin(dir)});
            dir += (uni(r) - 0.5f) * 1.2f;
        }
        TBlockEraser be;
        const TPoint2DArray poly = be.BuildPolyline(pts, R);
        ASSERT_GT(poly.size(), 3u) << seed;
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (const TPointF& p : pts) {
            x0 = std::min(x0, p.X), y0 = std::min(y0, p.Y), x1 = std::max(x1, p.X), y1 = std::max(y1, p.Y);
        }
        int wrong = 0;
        for (int k = 0; k < 1500; ++k) {
            const TPointF p{x0 - R - 1 + (x1 - x0 + 2 * R + 2) * uni(r), y0 - R - 1 + (y1 - y0 + 2 * R + 2) * uni(r)};
            const float d = SweepDist(pts, p);
            if (std::fabs(d - R) < 0.1f)
                continue;
            wrong += (Winding(poly, p) != 0) != (d < R) ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0) << "seed " << seed << " points " << pts.size();
    }
}

TEST(BlockEraser, RepeatedPointsAreTakenOnce)
{
    TBlockEraser be;
    // A stroke with a repeated point gives the outline of the stroke without the repeat.
    EXPECT_EQ(be.BuildPolyline({{0, 0}, {0, 0}, {10, 0}, {10, 0}}, 1), be.BuildPolyline({{0, 0}, {10, 0}}, 1));
    // One that never moves is the square around its point, closed.
    const TPoint2DArray dab = be.BuildPolyline({{5, 5}, {5, 5}, {5, 5}}, 1);
    ASSERT_EQ(dab.size(), 5u);
    EXPECT_EQ(dab.front(), dab.back());
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(std::fabs(dab[i].X - 5), 1) << i;
        EXPECT_FLOAT_EQ(std::fabs(dab[i].Y - 5), 1) << i;
    }
}
