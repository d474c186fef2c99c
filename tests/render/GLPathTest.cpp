/*
 * Checks a path by the list of entries it builds up: lines, curves and closes go into a TGLPath,
 * and the tests read back kinds, points, flags and bounds. A figure stays open until it is closed
 * or a piece starts elsewhere, and that decides whether the next piece gets a MoveTo of its own.
 * Two further tests cover the rectangle helpers and the data base class, whose clone and compare
 * throw.
 */
#include "platform/Exceptions.h"
#include "foundation/geometry/GLPathObject.h"
#include "foundation/geometry/GLTypes.h"
#include <gtest/gtest.h>

using K = TPathPointKind;

namespace {
std::vector<K> Kinds(const TPathData& p)
{
    std::vector<K> k;
    for (const auto& e : p.Entries())
        k.push_back(e.Kind);
    return k;
}
} // namespace

TEST(GLPath, PathDataIsCreatedByTheFirstAdd)
{
    TGLPath p;
    EXPECT_EQ(p.PathData(), nullptr);
    p.StartPath();
    ASSERT_NE(p.PathData(), nullptr);
    EXPECT_TRUE(p.PathData()->IsEmpty());
}

TEST(GLPath, JoiningLinesShareOneFigure)
{
    TGLPath p;
    p.AddLine({0, 0}, {10, 0});
    p.AddLine({10, 0}, {10, 10});
    EXPECT_EQ(Kinds(*p.PathData()), (std::vector<K>{K::MoveTo, K::LineTo, K::LineTo}));
    p.AddLine({11, 0}, {10, 10}); // starts elsewhere: a second figure
    EXPECT_EQ(Kinds(*p.PathData()), (std::vector<K>{K::MoveTo, K::LineTo, K::LineTo, K::MoveTo, K::LineTo}));
}

TEST(GLPath, CloseEndsTheFigureSoTheNextPieceMoves)
{
    TGLPath p;
    p.AddBezier({0, 0}, {1, 1}, {2, 1}, {3, 0});
    p.ClosePath();
    EXPECT_FALSE(p.InPath());
    p.AddLine({0, 0}, {5, 5}); // equals the figure's start, yet the figure is closed
    EXPECT_EQ(Kinds(*p.PathData()),
              (std::vector<K>{K::MoveTo, K::CurveTo, K::CurveTo, K::CurveTo, K::Close, K::MoveTo, K::LineTo}));
    // Entry 0 is the MoveTo and entries 1 to 3 are the curve's points, so index 3 is its end
    // point.
    EXPECT_EQ(p.PathData()->Points(3).Point, TPointF(3, 0));
}

TEST(GLPath, CloneCopiesFlagsAndDataAndReleaseDetaches)
{
    TGLPath p;
    p.SetFillWinding(true);
    p.AddLine({0, 0}, {1, 0});
    auto c = p.Clone();
    EXPECT_TRUE(c->FillWinding());
    EXPECT_TRUE(c->InPath());
    EXPECT_EQ(*c->PathData(), *p.PathData());
    EXPECT_NE(c->PathData(), p.PathData());
    auto data = p.ReleasePathData();
    EXPECT_EQ(p.PathData(), nullptr);
    EXPECT_EQ(data->Count(), 2);
}

TEST(GLTypes, BaseDataItemIsAbstract)
{
    TULData d;
    EXPECT_THROW(d.CloneData(), EAbstractError);
    EXPECT_THROW(d.CompareData(d), EAbstractError);
}

TEST(GLTypes, RectangleHelpers)
{
    TRect d;
    EXPECT_FALSE(GLRectIntersect(d, TRect(0, 0, 5, 5), TRect(6, 6, 9, 9)));
    // Without overlap the result is reset to this invalid rectangle, not left as the crossed
    // corners (6, 6, 5, 5).
    EXPECT_EQ(d, TRect(0, 0, -1, -1));
    // A shared edge still counts as an intersection: left is max(0, 5) and right is min(5, 9),
    // which gives width 0.
    EXPECT_TRUE(GLRectIntersect(d, TRect(0, 0, 5, 5), TRect(5, 0, 9, 5)));
    EXPECT_EQ(d.Width(), 0);
    EXPECT_TRUE(GLRectIsValid(TRect(5, 5, 5, 5)));
    EXPECT_TRUE(GLRectIsEmpty(TRect(5, 5, 5, 5)));
    // The accumulator starts out invalid, so the first point sets both corners.
    TRect acc = GLEmptyAccumRect;
    EXPECT_FALSE(GLRectIsValid(acc));
    GLRectAddXY(3, 4, acc);
    EXPECT_EQ(acc, TRect(3, 4, 3, 4));
    EXPECT_EQ(GLRectRound(0.5f, 1.5f, 2.5f, 2.6f), TRect(0, 2, 2, 3)); // halves to even
}

TEST(GLPath, BoundsAndTransform)
{
    TGLPath p;
    TBounds2D b;
    EXPECT_FALSE(p.GetPathBounds(b));
    EXPECT_EQ(b, EmptyBounds2D);
    p.AddLine({1, 2}, {5, -1});
    ASSERT_TRUE(p.GetPathBounds(b));
    EXPECT_EQ(b, MakeBoundsXY(1, -1, 5, 2));
    p.Transform(TMatrixObj::Create(2.0f, 2.0f, 10.0f, 0.0f));
    // Scale first, then offset: 5 * 2 + 10 = 20 and -1 * 2 + 0 = -2.
    EXPECT_EQ(p.PathData()->Points(1).Point, TPointF(20, -2));
    p.Transform(nullptr);
    EXPECT_EQ(p.PathData()->Points(1).Point, TPointF(20, -2));
}
