// The Clipper2 layer over Clipper 6.4: results compared as rings up to start vertex and order.
#include "weld/clipper/Clipper2Layer.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <sstream>

namespace {

// Give t < b for the positive area. A non-zero z0 numbers the corners in order: z0 = 1 puts Z 1 at
// (l,t), 2 at (r,t), 3 at (r,b) and 4 at (l,b), so a result vertex or a callback edge can be
// traced back to its corner. With z0 = 0 the four corners have Z 0.
TPath64 Clipper2LayerRect(int64_t l, int64_t t, int64_t r, int64_t b, int64_t z0 = 0)
{
    // Counter-clockwise in a y-up frame: positive area.
    return {TPoint64(l, t, z0), TPoint64(r, t, z0 ? z0 + 1 : 0), TPoint64(r, b, z0 ? z0 + 2 : 0),
            TPoint64(l, b, z0 ? z0 + 3 : 0)};
}

// Works on its own copy, so the caller's ring stays as it was. Z travels with its vertex, and the
// sign of the area flips, which turns an outer ring into a hole ring.
TPath64 Reversed(TPath64 p)
{
    std::reverse(p.begin(), p.end());
    return p;
}

std::string Text(const TPath64& p)
{
    std::ostringstream s;
    for (const auto& q : p)
        s << "(" << q.X << "," << q.Y << "," << q.Z << ")";
    return s.str();
}

// Z is compared by name here, so a ring in the right place but with wrong Z values does not pass.
bool Exact(const TPoint64& a, const TPoint64& b) { return a.X == b.X && a.Y == b.Y && a.Z == b.Z; }

// Same vertices (with Z) in the same cyclic order, from any start vertex.
bool SameRing(const TPath64& a, const TPath64& b)
{
    if (a.size() != b.size())
        return false;
    const size_t n = a.size();
    // Tries each shift s of b against a. For a = A B C and b = C A B the match comes at s = 1.
    // Direction counts: a ring and its reverse differ unless the reverse happens to be a rotation.
    for (size_t s = 0; s < n; ++s) {
        bool ok = true;
        for (size_t i = 0; i < n && ok; ++i)
            ok = Exact(a[i], b[(i + s) % n]);
        if (ok)
            return true;
    }
    // Two empty rings are equal; the loop above never runs for them.
    return n == 0;
}

::testing::AssertionResult SameRings(const TPaths64& got, const TPaths64& want)
{
    // A wanted ring can be matched once, so a ring that comes out twice must also be wanted twice.
    // Taking the first free match is enough, because rings that match the same ring also match
    // each other.
    std::vector<bool> used(want.size(), false);
    bool ok = got.size() == want.size();
    for (size_t i = 0; ok && i < got.size(); ++i) {
        bool found = false;
        // Setting found together with used[j] ends the inner loop, so one result ring cannot use
        // up two wanted ones.
        for (size_t j = 0; j < want.size() && !found; ++j)
            if (!used[j] && SameRing(got[i], want[j]))
                used[j] = found = true;
        ok = found;
    }
    if (ok)
        return ::testing::AssertionSuccess();
    auto r = ::testing::AssertionFailure() << "got:";
    for (const auto& p : got)
        r << "\n  " << Text(p);
    r << "\nwant:";
    for (const auto& p : want)
        r << "\n  " << Text(p);
    return r;
}

// Looks up by position alone, so that the caller can check the Z it finds. A missing vertex
// records a failure but does not stop the test; the caller then goes on with a default point.
TPoint64 Find(const TPath64& p, int64_t x, int64_t y)
{
    for (const auto& q : p)
        if (q.X == x && q.Y == y)
            return q;
    ADD_FAILURE() << "no vertex at " << x << "," << y << " in " << Text(p);
    return {};
}

} // namespace

TEST(Clipper2Layer, UnionOfTwoSquaresKeepsCornerZAndMarksCrossings)
{
    TClipper64 c;
    int calls = 0;
    c.SetZCallback([&](const TPoint64&, const TPoint64&, const TPoint64&, const TPoint64&, TPoint64& pt) {
        ++calls;
        // A value no input corner has, so crossings stand out from kept corners in the result.
        pt.Z = -1;
    });
    c.AddSubject(Clipper2LayerRect(0, 0, 10, 10, 1)); // Z 1..4
    c.AddSubject(Clipper2LayerRect(5, 5, 15, 15, 5)); // Z 5..8
    TPaths64 sol;
    ASSERT_TRUE(c.Execute(ctUnion, frNonZero, sol));
    ASSERT_EQ(sol.size(), 1u);
    // The corners (10,10) with Z 3 and (5,5) with Z 5 lie inside the other square and vanish. The
    // sides cross at (10,5) and (5,10), the two vertices with Z -1.
    const TPath64 want = {TPoint64(0, 0, 1),   TPoint64(10, 0, 2), TPoint64(10, 5, -1), TPoint64(15, 5, 6),
                          TPoint64(15, 15, 7), TPoint64(5, 15, 8), TPoint64(5, 10, -1), TPoint64(0, 10, 4)};
    EXPECT_TRUE(SameRings(sol, {want}));
    EXPECT_GT(Area(sol[0]), 0.0);
    // 100 + 100 - 25 for the overlap counted twice.
    EXPECT_DOUBLE_EQ(Area(sol[0]), 175.0);
    // A lower bound, because the callback may run more than once for the same crossing.
    EXPECT_GE(calls, 2);
}

TEST(Clipper2Layer, WithoutCallbackCrossingsGetZeroZ)
{
    TClipper64 c;
    c.AddSubject(Clipper2LayerRect(0, 0, 10, 10, 1));
    c.AddClip(Clipper2LayerRect(5, 5, 15, 15, 5));
    TPaths64 sol;
    ASSERT_TRUE(c.Execute(ctIntersection, frNonZero, sol));
    // (5,5) is the clip's first corner and (10,10) the subject's third, so they keep Z 5 and 3.
    // The other two vertices are crossings, which stay at 0 with no callback set.
    const TPath64 want = {TPoint64(5, 5, 5), TPoint64(10, 5, 0), TPoint64(10, 10, 3), TPoint64(5, 10, 0)};
    EXPECT_TRUE(SameRings(sol, {want}));
}

TEST(Clipper2Layer, CallbackReceivesTheCrossingEdges)
{
    TClipper64 c;
    int bad = 0;
    c.SetZCallback([&](const TPoint64& b1, const TPoint64& t1, const TPoint64& b2, const TPoint64& t2, TPoint64& pt) {
        // One edge is the square's right side (Z 2 and 3), the other a long side of the bar.
        const int64_t s1 = b1.Z + t1.Z, s2 = b2.Z + t2.Z;
        // Edges are told apart by the sum of their end Z values: the right side gives 2 + 3 = 5,
        // the bar's sides 21, 23, 25 and 23. Exactly one of the two edges must give 5; both or
        // neither counts as bad. The order of the two edges is left open here.
        if (!((s1 == 5) != (s2 == 5)))
            ++bad;
        pt.Z = 100 + s1 + s2; // depends only on the edges: the same answer each time
    });
    c.AddSubject(Clipper2LayerRect(0, 0, 10, 10, 1)); // Z 1..4, right side (10,0)-(10,10) has Z 2, 3
    c.AddClip(Clipper2LayerRect(5, 4, 20, 6, 10));    // Z 10..13, long sides 10-11 and 12-13
    TPaths64 sol;
    ASSERT_TRUE(c.Execute(ctIntersection, frNonZero, sol));
    EXPECT_EQ(bad, 0);
    // The crossing with the side 10-11 gets 100 + 5 + 21 = 126, the one with 12-13 gets 100 + 5 +
    // 25 = 130. A callback given the wrong edges would therefore show up in the result as well as
    // in the counter.
    const TPath64 want = {TPoint64(5, 4, 10), TPoint64(10, 4, 100 + 5 + 21), TPoint64(10, 6, 100 + 5 + 25),
                          TPoint64(5, 6, 13)};
    EXPECT_TRUE(SameRings(sol, {want}));
}

TEST(Clipper2Layer, EmptyInputSucceedsWithEmptySolution)
{
    TClipper64 c;
    // Starts with a ring in it, to show that Execute empties the result rather than adding to it.
    TPaths64 sol{Clipper2LayerRect(0, 0, 1, 1)};
    EXPECT_TRUE(c.Execute(ctUnion, frNonZero, sol));
    EXPECT_TRUE(sol.empty());
    c.AddSubject(TPath64{{0, 0}, {5, 0}}); // degenerate polygon
    EXPECT_TRUE(c.Execute(ctUnion, frNonZero, sol));
    EXPECT_TRUE(sol.empty());
}

// One row of the table below: area is the sum over the result's rings, count their number, and
// name labels a failure.
struct BoolCase {
    const char* name;
    TClipType op;
    double area;
    size_t count;
};

TEST(Clipper2Layer, BooleanOperationsGiveExpectedAreas)
{
    // Subject 0..10 square, clip 5..15 square: overlap 25.
    const BoolCase cases[] = {
        {"union", ctUnion, 175, 1},
        {"intersection", ctIntersection, 25, 1},
        {"difference", ctDifference, 75, 1},
        {"xor", ctXor, 150, 2},
        {"none", ctNone, 0, 0},
    };
    for (const auto& k : cases) {
        // A new object for each row, since added paths stay in it from one Execute to the next.
        TClipper64 c;
        c.AddSubject(Clipper2LayerRect(0, 0, 10, 10));
        c.AddClip(Clipper2LayerRect(5, 5, 15, 15));
        TPaths64 sol;
        ASSERT_TRUE(c.Execute(k.op, frNonZero, sol)) << k.name;
        // The xor row expects two rings: the two L-shaped remainders of 75 each, which meet only
        // at the crossings (10,5) and (5,10). The none row still has to succeed, with nothing in
        // the result.
        EXPECT_EQ(sol.size(), k.count) << k.name;
        EXPECT_DOUBLE_EQ(Area(sol), k.area) << k.name;
        // None of these results has a hole, so a negative ring here would mean a wrong
        // orientation, which the summed area could hide.
        for (const auto& p : sol)
            EXPECT_GT(Area(p), 0.0) << k.name;
    }
}

TEST(Clipper2Layer, FillRuleDecidesWhetherNestedSameOrientationSquareIsAHole)
{
    // Both squares turn the same way, so the winding number is 1 in the frame and 2 in the inner
    // square. Even-odd leaves the 2 unfilled and makes a hole, 900 - 100 = 800; non-zero fills it
    // and the inner edges disappear.
    TPaths64 input = {Clipper2LayerRect(0, 0, 30, 30), Clipper2LayerRect(10, 10, 20, 20)};
    TClipper64 c;
    c.AddSubject(input);
    TPaths64 evenOdd, nonZero;
    ASSERT_TRUE(c.Execute(ctUnion, frEvenOdd, evenOdd));
    // Runs again on the paths added above; Execute does not use them up.
    ASSERT_TRUE(c.Execute(ctUnion, frNonZero, nonZero));
    EXPECT_TRUE(SameRings(evenOdd, {Clipper2LayerRect(0, 0, 30, 30), Reversed(Clipper2LayerRect(10, 10, 20, 20))}));
    EXPECT_DOUBLE_EQ(Area(evenOdd), 800.0);
    EXPECT_TRUE(SameRings(nonZero, {Clipper2LayerRect(0, 0, 30, 30)}));
}

TEST(Clipper2Layer, PositiveAndNegativeFillRules)
{
    TClipper64 c;
    c.AddSubject(Reversed(Clipper2LayerRect(0, 0, 10, 10))); // winding -1
    TPaths64 pos, neg;
    ASSERT_TRUE(c.Execute(ctUnion, frPositive, pos));
    ASSERT_TRUE(c.Execute(ctUnion, frNegative, neg));
    EXPECT_TRUE(pos.empty());
    ASSERT_EQ(neg.size(), 1u);
    // The absolute value leaves open which way the ring turns under the negative rule.
    EXPECT_DOUBLE_EQ(std::fabs(Area(neg[0])), 100.0);
}

TEST(Clipper2Layer, TreeGivesLevelsAndHoles)
{
    TClipper64 c;
    // Going inwards the winding is 1, then 0, then 1 again: a square, its hole and an island in
    // the hole. The fourth square stands apart.
    c.AddSubject({Clipper2LayerRect(0, 0, 100, 100), Reversed(Clipper2LayerRect(10, 10, 90, 90)),
                  Clipper2LayerRect(20, 20, 80, 80), Clipper2LayerRect(200, 0, 210, 10)});
    TPolyTree64 tree;
    TPaths64 open;
    ASSERT_TRUE(c.Execute(ctUnion, frNonZero, tree, open));
    EXPECT_TRUE(open.empty());
    EXPECT_EQ(tree.Level(), 0);
    EXPECT_FALSE(tree.IsHole());
    ASSERT_EQ(tree.Count(), 2);
    // The order of the two outer rings is not fixed, so the nested one is recognised by having a
    // child.
    const TPolyPath64* big = tree.Child(0)->Count() ? tree.Child(0) : tree.Child(1);
    const TPolyPath64* small = big == tree.Child(0) ? tree.Child(1) : tree.Child(0);
    EXPECT_EQ(small->Count(), 0);
    EXPECT_EQ(big->Level(), 1);
    EXPECT_FALSE(big->IsHole());
    EXPECT_TRUE(SameRing(big->Polygon(), Clipper2LayerRect(0, 0, 100, 100)));
    ASSERT_EQ(big->Count(), 1);
    const TPolyPath64* hole = big->Child(0);
    EXPECT_EQ(hole->Parent(), big);
    // Levels alternate: the root is 0, outer rings 1, holes 2, islands in holes 3. The root is not
    // a hole although its level is even.
    EXPECT_EQ(hole->Level(), 2);
    EXPECT_TRUE(hole->IsHole());
    EXPECT_LT(Area(hole->Polygon()), 0.0);
    ASSERT_EQ(hole->Count(), 1);
    EXPECT_EQ(hole->Child(0)->Level(), 3);
    EXPECT_FALSE(hole->Child(0)->IsHole());
    // An index past the last child gives null, not an exception.
    EXPECT_EQ(hole->Child(5), nullptr);
    // The flat form of the tree equals the flat solution.
    TPaths64 flat;
    ASSERT_TRUE(c.Execute(ctUnion, frNonZero, flat));
    EXPECT_TRUE(SameRings(PolyTreeToPaths64(tree), flat));
}

TEST(Clipper2Layer, OpenSubjectsAreClippedAndReturnedApart)
{
    TClipper64 c;
    // The line runs from x = -5 to 15 at y = 5, so the clip square should keep the piece from 0 to
    // 10.
    c.AddOpenSubject(TPath64{{-5, 5, 1}, {15, 5, 2}});
    c.AddClip(Clipper2LayerRect(0, 0, 10, 10));
    TPaths64 closed, open;
    ASSERT_TRUE(c.Execute(ctIntersection, frNonZero, closed, open));
    EXPECT_TRUE(closed.empty());
    ASSERT_EQ(open.size(), 1u);
    ASSERT_EQ(open[0].size(), 2u);
    // The piece may come back in either direction, hence the smaller and the larger X.
    const int64_t x0 = std::min(open[0][0].X, open[0][1].X), x1 = std::max(open[0][0].X, open[0][1].X);
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(x1, 10);
    EXPECT_EQ(open[0][0].Y, 5);

    // The closed-only form works with open subjects present and drops their results.
    c.AddSubject(Clipper2LayerRect(5, 5, 8, 8));
    TPaths64 onlyClosed;
    ASSERT_TRUE(c.Execute(ctIntersection, frNonZero, onlyClosed));
    EXPECT_TRUE(SameRings(onlyClosed, {Clipper2LayerRect(5, 5, 8, 8)}));

    TPolyTree64 tree;
    ASSERT_TRUE(c.Execute(ctIntersection, frNonZero, tree, open));
    EXPECT_EQ(tree.Count(), 1);
    // open already held one path from the first run, so a size of 1 also shows that it is
    // replaced, not added to.
    EXPECT_EQ(open.size(), 1u);
}

TEST(Clipper2Layer, DefaultsKeepCollinearVerticesAndPositiveOuters)
{
    // (5,0) lies on the straight side from (0,0) to (10,0). By default it stays, with its Z;
    // without collinear vertices four corners are left.
    TPath64 sq = {{0, 0, 1}, {5, 0, 2}, {10, 0, 3}, {10, 10, 4}, {0, 10, 5}};
    TClipper64 c;
    EXPECT_TRUE(c.PreserveCollinear());
    EXPECT_FALSE(c.ReverseSolution());
    c.AddSubject(sq);
    TPaths64 sol;
    ASSERT_TRUE(c.Execute(ctUnion, frNonZero, sol));
    EXPECT_TRUE(SameRings(sol, {sq}));

    c.SetPreserveCollinear(false);
    ASSERT_TRUE(c.Execute(ctUnion, frNonZero, sol));
    ASSERT_EQ(sol.size(), 1u);
    EXPECT_EQ(sol[0].size(), 4u);

    // The settings act on the next Execute; the path does not have to be added again.
    c.SetReverseSolution(true);
    ASSERT_TRUE(c.Execute(ctUnion, frNonZero, sol));
    ASSERT_EQ(sol.size(), 1u);
    EXPECT_LT(Area(sol[0]), 0.0);
}

TEST(Clipper2Layer, ClearForgetsEverythingAdded)
{
    TClipper64 c;
    c.AddSubject(Clipper2LayerRect(0, 0, 10, 10));
    // One path of each kind is added, so a kind that Clear left behind could show up in the
    // results below.
    c.AddOpenSubject(TPath64{{0, 0}, {5, 5}});
    c.AddClip(Clipper2LayerRect(0, 0, 3, 3));
    c.Clear();
    TPaths64 closed, open;
    ASSERT_TRUE(c.Execute(ctUnion, frNonZero, closed, open));
    EXPECT_TRUE(closed.empty());
    EXPECT_TRUE(open.empty());
}

TEST(Clipper2Layer, CoordinatesBeyondRangeRaise)
{
    TClipper64 c;
    // The cast comes before the shift because 1 << 62 would overflow an int.
    const int64_t big = int64_t(1) << 62;
    c.AddSubject(TPath64{{0, 0}, {big, 0}, {big, big}});
    TPaths64 sol;
    // AddSubject stands outside this check, so the exception has to come from Execute.
    EXPECT_THROW(c.Execute(ctUnion, frNonZero, sol), EClipper2LibException);
}

TEST(Clipper2Layer, AreaPointInPolygonAndBounds)
{
    const TPath64 sq = Clipper2LayerRect(0, 0, 10, 10);
    EXPECT_DOUBLE_EQ(Area(sq), 100.0);
    EXPECT_DOUBLE_EQ(Area(Reversed(sq)), -100.0);
    EXPECT_TRUE(IsPositive(sq));
    EXPECT_DOUBLE_EQ(Area(TPath64{{0, 0}, {5, 5}}), 0.0);
    // The reversed inner square counts as a hole: 100 - 4 = 96.
    EXPECT_DOUBLE_EQ(Area(TPaths64{sq, Reversed(Clipper2LayerRect(2, 2, 4, 4))}), 96.0);

    EXPECT_EQ(PointInPolygon({5, 5}, sq), pipInside);
    EXPECT_EQ(PointInPolygon({15, 5}, sq), pipOutside);
    EXPECT_EQ(PointInPolygon({10, 5}, sq), pipOn);
    // A corner counts as on the outline, just like a point on a side. The next check shows that
    // the ring's direction does not matter.
    EXPECT_EQ(PointInPolygon({0, 0}, sq), pipOn);
    EXPECT_EQ(PointInPolygon({5, 5}, Reversed(sq)), pipInside);

    // Left and bottom come from the second rectangle, top and right from the first, so bounds
    // taken from a single path would fail.
    EXPECT_EQ(GetBounds(TPaths64{Clipper2LayerRect(3, -2, 7, 4), Clipper2LayerRect(-1, 0, 2, 9)}),
              TRect64(-1, -2, 7, 9));
    EXPECT_EQ(GetBounds(TPaths64{}), TRect64(0, 0, 0, 0));
    EXPECT_EQ(GetBounds(sq), TRect64(0, 0, 10, 10));

    TPaths64 a = {sq};
    AppendPaths(a, {Clipper2LayerRect(1, 1, 2, 2), Clipper2LayerRect(3, 3, 4, 4)});
    EXPECT_EQ(a.size(), 3u);
}

TEST(Clipper2Layer, RectClipOfConvexPaths)
{
    const TRect64 r(0, 0, 10, 10);
    // Inside: unchanged, Z kept.
    EXPECT_TRUE(SameRing(RectClip(r, Clipper2LayerRect(2, 2, 5, 5, 1)), Clipper2LayerRect(2, 2, 5, 5, 1)));
    // Outside: nothing.
    EXPECT_TRUE(RectClip(r, Clipper2LayerRect(20, 20, 30, 30)).empty());
    // Overlapping square: the overlap, with Z 0 at new vertices.
    const TPath64 got = RectClip(r, Clipper2LayerRect(5, 5, 15, 15, 1));
    EXPECT_DOUBLE_EQ(Area(got), 25.0);
    // (5,5) is an input corner and keeps its Z, while (10,10) is a corner of the clip rectangle
    // and has none to take over.
    EXPECT_EQ(Find(got, 5, 5).Z, 1);
    EXPECT_EQ(Find(got, 10, 10).Z, 0);
    // A triangle over the corner: a quadrilateral along the edges.
    const TPath64 tri = {{-10, 5}, {5, -10}, {20, 20}};
    // The triangle's sides lie on x + y = -5, y = 2x - 20 and y = x/2 + 10. The last two pass
    // through the corners (10,0) and (0,10), so the overlap is the whole rectangle.
    const TPath64 clipped = RectClip(r, tri);
    EXPECT_GT(Area(clipped), 0.0);
    for (const auto& p : clipped) {
        EXPECT_GE(p.X, 0);
        EXPECT_LE(p.X, 10);
        EXPECT_GE(p.Y, 0);
        EXPECT_LE(p.Y, 10);
    }
    // Equal to the general intersection for a convex input.
    TClipper64 c;
    c.AddSubject(tri);
    c.AddClip(Clipper2LayerRect(0, 0, 10, 10));
    TPaths64 sol;
    ASSERT_TRUE(c.Execute(ctIntersection, frNonZero, sol));
    ASSERT_EQ(sol.size(), 1u);
    EXPECT_NEAR(Area(clipped), Area(sol[0]), 2.0); // both round crossings to whole units
    // A path with nothing left is dropped from the result, so two paths go in and one comes out.
    EXPECT_EQ(RectClip(r, TPaths64{tri, Clipper2LayerRect(50, 50, 60, 60)}).size(), 1u);
}

TEST(Clipper2Layer, CallbackGetsTheSubjectEdgeFirst)
{
    // Subject vertices have Z 1..4, clip vertices Z 10..13; both arrangements of the two squares,
    // so that either edge may come first in Clipper's scan.
    const TPath64 clips[] = {Clipper2LayerRect(5, 5, 15, 15, 10), Clipper2LayerRect(-5, -5, 5, 5, 10),
                             Clipper2LayerRect(5, -5, 15, 5, 10), Clipper2LayerRect(-5, 5, 5, 15, 10)};
    for (const auto& clip : clips) {
        TClipper64 c;
        int calls = 0, bad = 0;
        c.SetZCallback(
            [&](const TPoint64& b1, const TPoint64& t1, const TPoint64& b2, const TPoint64& t2, TPoint64& pt) {
                ++calls;
                // The first edge must have both ends from the subject (Z below 10), the second
                // both from the clip (Z 10 or more).
                if (b1.Z >= 10 || t1.Z >= 10 || b2.Z < 10 || t2.Z < 10)
                    ++bad;
                pt.Z = -1;
            });
        c.AddSubject(Clipper2LayerRect(0, 0, 10, 10, 1));
        c.AddClip(clip);
        TPaths64 sol;
        ASSERT_TRUE(c.Execute(ctIntersection, frNonZero, sol));
        // Without this, a callback that never ran would pass the check on bad.
        EXPECT_GE(calls, 2) << Text(clip);
        EXPECT_EQ(bad, 0) << Text(clip);

        // An open subject line (Z 1, 2) through the clip's middle, in both directions.
        const TRect64 b = GetBounds(clip);
        const int64_t cx = (b.Left + b.Right) / 2, cy = (b.Top + b.Bottom) / 2;
        // Slightly slanted, so the line is not horizontal. For the first clip the centre is
        // (10,10) and the line runs from (-10,11) to (30,9), entering and leaving through the
        // vertical sides.
        const TPoint64 p0(cx - 20, cy + 1, 1), p1(cx + 20, cy - 1, 2);
        for (const auto& line : {TPath64{p0, p1}, TPath64{p1, p0}}) {
            // Clear drops the clip too, so it is added again below. The callback stays set, as the
            // count of calls further down requires.
            c.Clear();
            calls = bad = 0;
            c.AddOpenSubject(line);
            c.AddClip(clip);
            TPaths64 open;
            ASSERT_TRUE(c.Execute(ctIntersection, frNonZero, sol, open));
            EXPECT_EQ(open.size(), 1u) << Text(clip);
            EXPECT_GE(calls, 2) << Text(clip);
            EXPECT_EQ(bad, 0) << Text(clip) << " line " << Text(line);
        }
    }
}
