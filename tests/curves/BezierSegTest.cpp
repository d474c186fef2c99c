/*
 * Checks cubic Bezier segments on small shapes whose results can be worked out by hand. Segments
 * are built from a line or four points, then measured, split at a parameter, or passed as a list
 * through a point-mapping function. The warp cases follow the first-segment mark from source list
 * to result, since later pieces must not repeat it.
 */
#include "curves/BezierSegClass.h"
#include "support/Near.h"
#include <cmath>

using corvane::test::Near;

TEST(BezierSeg, LineRecords)
{
    TBezierSeg s;
    s.CreateLine({0, 0}, {3, 0});
    EXPECT_TRUE(Near(s.PtB(), TPointF(1, 0), 1e-6));
    EXPECT_TRUE(Near(s.PtC(), TPointF(2, 0), 1e-6));
    EXPECT_TRUE(s.FIsLine);
    EXPECT_EQ(s.GetSignedArea(), 0);
    EXPECT_TRUE(s.IsFlat(0.001f));
    TBezierSeg v;
    v.CreateLine({1, 0}, {1, 2});
    // Half the cross product of the end points: (1 * 2 - 0 * 1) / 2 = 1, so a line through the
    // origin gives 0.
    EXPECT_EQ(v.GetSignedArea(), 1);
    TBezierSeg c;
    c.Create({0, 0}, {1, 1}, {2, 0}, {3, 0});
    EXPECT_FALSE(c.IsFlat(0.001f));
    EXPECT_TRUE(c.IsDegen(20));
    EXPECT_FALSE(c.IsDegen(1));
}

TEST(BezierSeg, SplitWritesOnlyTheCurveParts)
{
    TBezierSeg s;
    s.Create({0, 0}, {1, 2}, {3, 2}, {4, 0});
    TBezierSeg l, r;
    // Values set before the split show which fields it leaves alone: the flags must survive, while
    // the counts go from 2 to 1.
    l.FUpdatecount = 2;
    r.FUpdatecount = 2;
    l.FIsFirst = true;
    r.FIsLine = true;
    s.Split(0.5f, l, r);
    EXPECT_EQ(l.FUpdatecount, 1);
    EXPECT_EQ(r.FUpdatecount, 1);
    EXPECT_TRUE(l.FIsFirst);
    EXPECT_TRUE(r.FIsLine);
    // At t = 0.5 the weights are 1, 3, 3, 1 over 8: x = (3 + 9 + 4) / 8 = 2, y = (6 + 6) / 8 =
    // 1.5.
    EXPECT_TRUE(Near(l.PtD(), TPointF(2, 1.5f), 1e-6));
}

TEST(BezierSeg, WarpWithIdentityKeepsOneSegmentEach)
{
    TBezierSegList segs(2);
    segs[0].Create({0, 0}, {1, 2}, {3, 2}, {4, 0});
    segs[0].FIsFirst = true;
    segs[1].CreateLine({4, 0}, {8, 0});
    auto w = WarpBezierSegs(&segs, 0.01f, [](const TPointF& p) { return p; });
    ASSERT_TRUE(w);
    ASSERT_EQ(w->size(), 2u);
    EXPECT_TRUE((*w)[0].FIsFirst);
    EXPECT_FALSE((*w)[1].FIsFirst);
    // The source was a line, but its warped piece is not marked as one, even under the identity.
    EXPECT_FALSE((*w)[1].FIsLine);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Near((*w)[0].FBz.Pts[i], segs[0].FBz.Pts[i], 1e-5));
}

TEST(BezierSeg, StrongWarpSubdividesAndMarksOnlyFirstPieces)
{
    TBezierSegList segs(2);
    segs[0].CreateLine({0, 0}, {10, 0});
    segs[0].FIsFirst = true;
    segs[1].CreateLine({0, 5}, {10, 5});
    segs[1].FIsFirst = true;
    auto bend = [](const TPointF& p) {
        // X from 0 to 10 becomes 0 to 5 radians, too much turn for one cubic within 0.01.
        const double a = p.X * 0.5; // wrap round a circle
        const double r = 10 + p.Y;
        return TPointF(float(r * std::cos(a)), float(r * std::sin(a)));
    };
    auto w = WarpBezierSegs(&segs, 0.01f, bend);
    ASSERT_TRUE(w);
    EXPECT_GT(w->size(), 2u);
    int firsts = 0;
    for (const auto& s : *w)
        firsts += s.FIsFirst ? 1 : 0;
    // One mark per source segment, however many pieces each yields.
    EXPECT_EQ(firsts, 2);
    EXPECT_TRUE((*w)[0].FIsFirst);
}

TEST(BezierSeg, WarpOfNothingIsNull)
{
    TBezierSegList empty;
    EXPECT_FALSE(WarpBezierSegs(nullptr, 1, [](const TPointF& p) { return p; }));
    EXPECT_FALSE(WarpBezierSegs(&empty, 1, [](const TPointF& p) { return p; }));
    TBezierSegList one(1);
    // A valid segment, so only the empty function can cause the null result.
    one[0].CreateLine({0, 0}, {1, 1});
    EXPECT_FALSE(WarpBezierSegs(&one, 1, TWarpPointFunc()));
}
