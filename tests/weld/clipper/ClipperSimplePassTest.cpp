// Clipper's strictly-simple result (rings touching themselves at a vertex are cut there), built
// by the O(n log n) pass for path results: the same rings in the same order as Clipper's own
// pairwise pass, with work bounded by the vertices.
#include "weld/clipper/ClipperSimplePass.h"
#include "weld/job/clipper_curve_utils.h"
#include <gtest/gtest.h>
#include <clipper.hpp>
#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>

using namespace ClipperLib;

namespace {

struct UnionRun {
    Paths strict, loose;
};

// The union as the contour manager runs it (Z fill, collinear points kept), strict and not.
UnionRun Union(const Paths& in, PolyFillType fill, bool reverse, bool byPairs)
{
    UnionRun r;
    for (const bool strict : {true, false}) {
        SimplePassByPairs() = byPairs;
        Clipper c;
        c.ZFillFunction(&TClipperMan::ZFill);
        c.PreserveCollinear(true);
        c.StrictlySimple(strict);
        c.ReverseSolution(reverse);
        c.AddPaths(in, ptSubject, true);
        c.Execute(ctUnion, strict ? r.strict : r.loose, fill, fill);
        SimplePassByPairs() = false;
    }
    return r;
}

Path ClipperSimplePassRect(cInt x, cInt y, cInt w, cInt h, cInt z, bool clockwise = false)
{
    Path p{{x, y, z}, {x + w, y, z}, {x + w, y + h, z}, {x, y + h, z}};
    if (clockwise)
        std::swap(p[1], p[3]);
    return p;
}

// Inputs whose unions touch themselves: lattice cells (diagonal neighbours meet at a corner),
// lattice triangles, diamonds whose tips meet, and frames whose holes touch their outline.
Paths SimplePassCase(int kind, uint32_t seed)
{
    std::mt19937 rng(seed);
    Paths in;
    switch (kind) {
    case 0: { // cells of an 8 x 8 lattice, about half of them
        std::bernoulli_distribution on(0.45);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (on(rng))
                    in.push_back(ClipperSimplePassRect(x * 10, y * 10, 10, 10, y * 8 + x + 1, (x + y) % 3 == 0));
        break;
    }
    case 1: { // triangles with corners on a 6 x 6 lattice
        std::uniform_int_distribution<int> at(0, 5);
        for (int k = 0; k < 12; ++k) {
            Path t;
            for (int i = 0; i < 3; ++i)
                t.push_back({cInt(at(rng) * 20), cInt(at(rng) * 20), cInt(k + 1)});
            in.push_back(t);
        }
        break;
    }
    case 2: { // diamonds centred on lattice points, tips one lattice step out
        std::bernoulli_distribution on(0.5);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x)
                if (on(rng)) {
                    const cInt cx = x * 20, cy = y * 20;
                    in.push_back({{cx + 10, cy, 1}, {cx, cy + 10, 2}, {cx - 10, cy, 3}, {cx, cy - 10, 4}});
                }
        break;
    }
    default: { // frames of a lattice cell with holes that reach the frame's edge or corner
        std::uniform_int_distribution<int> at(0, 3);
        for (int k = 0; k < 6; ++k) {
            const cInt x = cInt(at(rng)) * 30, y = cInt(at(rng)) * 30;
            in.push_back(ClipperSimplePassRect(x, y, 40, 40, 1));
            in.push_back(ClipperSimplePassRect(x + cInt(at(rng)) * 10, y + cInt(at(rng)) * 10, 10, 10, 2, true));
        }
        break;
    }
    }
    return in;
}

bool RingTouchesItself(const Path& p)
{
    std::set<std::pair<cInt, cInt>> seen;
    for (const IntPoint& q : p)
        if (!seen.insert({q.X, q.Y}).second)
            return true;
    return false;
}

} // namespace

TEST(StrictlySimpleUnion, SameRingsAsClippersOwnPass)
{
    int cut = 0, cases = 0;
    for (int kind = 0; kind < 4; ++kind)
        for (uint32_t seed = 1; seed <= 40; ++seed)
            for (const PolyFillType fill : {pftNonZero, pftEvenOdd, pftPositive})
                for (const bool reverse : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << "kind " << kind << " seed " << seed << " fill " << fill << " reverse " << reverse);
                    const Paths in = SimplePassCase(kind, seed);
                    const UnionRun fast = Union(in, fill, reverse, false), pairs = Union(in, fill, reverse, true);
                    ASSERT_EQ(fast.strict.size(), pairs.strict.size());
                    for (size_t i = 0; i < fast.strict.size(); ++i) {
                        ASSERT_EQ(fast.strict[i].size(), pairs.strict[i].size()) << "ring " << i;
                        for (size_t j = 0; j < fast.strict[i].size(); ++j) {
                            const IntPoint &a = fast.strict[i][j], &b = pairs.strict[i][j];
                            ASSERT_TRUE(a.X == b.X && a.Y == b.Y && a.Z == b.Z) << "ring " << i << " point " << j;
                        }
                        EXPECT_FALSE(RingTouchesItself(fast.strict[i])) << "ring " << i;
                    }
                    ++cases;
                    cut += std::count_if(fast.loose.begin(), fast.loose.end(), RingTouchesItself) > 0;
                }
    // The inputs do make rings that touch themselves without the pass.
    EXPECT_GT(cut, cases / 4);
}

TEST(StrictlySimpleUnion, WorkGrowsWithTheVerticesNotTheirSquare)
{
    // A staircase of squares, each meeting the next at a corner, and a long bar with diamond
    // holes whose tips touch its lower edge (Clipper keeps these apart itself), and a bar under a
    // row of 300 copies of crossing triangles: without the pass, one ring of over 20,000 vertices
    // touching itself at hundreds of points.
    enum Input { Staircase, BarWithHoles, TrianglesOnABar };
    for (const Input input : {Staircase, BarWithHoles, TrianglesOnABar}) {
        SCOPED_TRACE(input == Staircase      ? "staircase"
                     : input == BarWithHoles ? "bar with holes"
                                             : "triangles on a bar");
        const int k = input == TrianglesOnABar ? 300 : 4000;
        Paths in;
        if (input == BarWithHoles)
            in.push_back(ClipperSimplePassRect(0, 0, cInt(k) * 30, 30, 1));
        if (input == TrianglesOnABar)
            in.push_back(ClipperSimplePassRect(-10, -10, cInt(k) * 120 + 20, 11, 1));
        const Paths triangles = SimplePassCase(1, 1);
        for (int i = 0; i < k; ++i) {
            const cInt x = cInt(i) * 30 + 15;
            if (input == Staircase)
                in.push_back(ClipperSimplePassRect(i * 10, i * 10, 10, 10, i + 1));
            else if (input == BarWithHoles)
                in.push_back({{x, 0, 2}, {x - 5, 5, 2}, {x, 10, 2}, {x + 5, 5, 2}});
            else
                for (Path t : triangles) {
                    for (IntPoint& v : t)
                        v.X += cInt(i) * 120;
                    in.push_back(t);
                }
        }
        const uint64_t before = SimplePassSteps();
        const UnionRun run = Union(in, pftNonZero, false, false);
        const uint64_t steps = SimplePassSteps() - before;
        size_t vertices = 0;
        for (const Path& p : run.strict) {
            vertices += p.size();
            EXPECT_FALSE(RingTouchesItself(p));
        }
        EXPECT_GE(run.strict.size(), size_t(input == BarWithHoles ? 1 + k : k));
        // O(n log n): each vertex is tested once and renamed at most log2(n) times.
        EXPECT_LE(steps, 20 * vertices) << vertices << " vertices";
        const size_t touching = size_t(std::count_if(run.loose.begin(), run.loose.end(), RingTouchesItself));
        if (input == TrianglesOnABar) {
            EXPECT_GT(touching, size_t(k));
            EXPECT_GT(steps, 0u);
        }
    }
}

TEST(StrictlySimpleUnion, RingsWithNoSharedPointAreNotWalkedAgain)
{
    // A ring of many vertices touching nothing, beside a few squares meeting at corners (or
    // overlapping squares, which touch nowhere): the pass's work is that of the touching squares.
    struct Row {
        const char* what;
        bool corners; // the squares meet at corners (a ring touching itself)
        int squares;
    };
    for (const Row& row : {Row{"no ring touches itself", false, 40}, Row{"a staircase touches itself", true, 40}}) {
        SCOPED_TRACE(row.what);
        Paths in;
        Path big;
        const int m = 20000;
        for (int i = 0; i < m; ++i) {
            const double a = 6.283185307179586 * i / m;
            big.push_back(
                {cInt(std::llround(1e6 + 4e5 * std::cos(a))), cInt(std::llround(1e6 + 4e5 * std::sin(a))), 1});
        }
        in.push_back(big);
        for (int i = 0; i < row.squares; ++i)
            in.push_back(ClipperSimplePassRect(i * 10, row.corners ? i * 10 : 0, row.corners ? 10 : 15, 10, i + 2));
        const uint64_t before = SimplePassSteps();
        Clipper c;
        c.ZFillFunction(&TClipperMan::ZFill);
        c.PreserveCollinear(true);
        c.StrictlySimple(true);
        c.AddPaths(in, ptSubject, true);
        Paths out;
        ASSERT_TRUE(c.Execute(ctUnion, out, pftNonZero, pftNonZero));
        const uint64_t steps = SimplePassSteps() - before;
        size_t vertices = 0;
        for (const Path& p : out) {
            vertices += p.size();
            EXPECT_FALSE(RingTouchesItself(p));
        }
        ASSERT_GE(vertices, size_t(m));
        EXPECT_EQ(out.size(), size_t(row.corners ? 1 + row.squares : 2));
        if (row.corners)
            EXPECT_LE(steps, 20u * 4 * row.squares);
        else
            EXPECT_EQ(steps, 0u);
    }
}
