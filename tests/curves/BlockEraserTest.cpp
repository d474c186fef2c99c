// The square sweep of the block eraser: caps on axis-parallel and diagonal strokes, corners
// turned at bends, and nothing for a single point.
#include "curves/EraserClass.h"

#include <gtest/gtest.h>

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
