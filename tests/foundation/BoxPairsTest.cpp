// The sweep that finds overlapping boxes against the double loop over all pairs it replaces in the
// weld engines: the same pairs in the same order on seeded boxes, with touching, inverted and NaN
// boxes among them.
#include "foundation/geometry/BoxPairs.h"
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <algorithm>
#include <iterator>
#include <random>

namespace {

std::vector<std::pair<int32_t, int32_t>> AllPairs(const std::vector<TBounds2D>& b, float tol)
{
    std::vector<std::pair<int32_t, int32_t>> r;
    for (int32_t i = 0; i < int32_t(b.size()); ++i)
        for (int32_t j = i + 1; j < int32_t(b.size()); ++j)
            if (BoundsOverlapTol(b[size_t(i)], b[size_t(j)], tol))
                r.emplace_back(i, j);
    return r;
}

TEST(BoxPairs, SameAsTheDoubleLoopOnRandomBoxes)
{
    std::mt19937 rng(909);
    std::uniform_int_distribution<int> pos(0, 1000), size(0, 120), kind(0, 19);
    for (int trial = 0; trial < 30; ++trial) {
        std::vector<TBounds2D> boxes;
        const int n = trial * 13;
        for (int k = 0; k < n; ++k) {
            // Integer corners so that boxes exactly tol apart occur.
            const float x = float(pos(rng)), y = float(pos(rng));
            TBounds2D b{{x, y}, {x + float(size(rng)), y + float(size(rng))}};
            switch (kind(rng)) {
            case 0: // inverted: the test normalizes
                std::swap(b.Min, b.Max);
                break;
            case 1: b.Max.X = std::numeric_limits<float>::quiet_NaN(); break;
            case 2: // a container of everything
                b = {{-10, -10}, {2000, 2000}};
                break;
            case 3: // exactly tol to the right of the previous box
                if (!boxes.empty() && !std::isnan(boxes.back().Max.X))
                    b = {{boxes.back().Max.X + 5, y}, {boxes.back().Max.X + 40, y + 10}};
                break;
            default: break;
            }
            boxes.push_back(b);
        }
        EXPECT_EQ(OverlappingBoxPairs(boxes, 5), AllPairs(boxes, 5)) << "trial " << trial;
    }
}

// The grid behind the pairs at the weld engines' scale (coordinates near 2^24, where float sums
// round), with points as boxes, boxes reaching to infinity and a few containers among many small
// boxes.
TEST(BoxPairs, SameAsTheDoubleLoopAtGridScaleWithInfiniteBoxes)
{
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> pos(1.6e7f, 1.7e7f), size(0, 2e4f);
    std::uniform_int_distribution<int> kind(0, 39);
    for (int trial = 0; trial < 10; ++trial) {
        std::vector<TBounds2D> boxes;
        for (int k = 0; k < 400; ++k) {
            const float x = pos(rng), y = pos(rng);
            TBounds2D b{{x, y}, {x + size(rng), y + size(rng)}};
            switch (kind(rng)) {
            case 0: b.Max.X = INFINITY; break;
            case 1: b.Min.Y = -INFINITY; break;
            case 2: b = {{1.6e7f, 1.6e7f}, {1.7e7f, 1.7e7f}}; break;
            case 3: b.Max = b.Min; break;
            case 4: // exactly tol above the previous box
                if (!boxes.empty() && std::isfinite(boxes.back().Max.Y))
                    b = {{boxes.back().Min.X, boxes.back().Max.Y + 5},
                         {boxes.back().Min.X + 3, boxes.back().Max.Y + 9}};
                break;
            default: break;
            }
            boxes.push_back(b);
        }
        EXPECT_EQ(OverlappingBoxPairs(boxes, 5), AllPairs(boxes, 5)) << "trial " << trial;
    }
}

} // namespace

namespace {

// The x sweep's candidates against its plain loop: exactly the boxes the loop reaches whose y
// range comes within the tolerance, in ascending order.
TEST(BoxPairs, SweepCandidatesAreTheLoopsPairsThatMeetInY)
{
    std::mt19937 rng(4545);
    std::uniform_int_distribution<int> pos(0, 200000), size(0, 6000), tall(0, 30);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<TBounds2D> boxes;
        for (int k = 0; k < trial * 40; ++k) {
            const float x = float(pos(rng)), y = float(pos(rng));
            const float h = tall(rng) == 0 ? 150000.0f : float(size(rng)); // a few very tall boxes
            boxes.push_back({{x, y}, {x + float(size(rng)), y + h}});
        }
        std::stable_sort(boxes.begin(), boxes.end(),
                         [](const TBounds2D& a, const TBounds2D& b) { return a.Min.X < b.Min.X; });
        const float xTol = 128;
        const double yTol = 320;
        std::vector<std::vector<int32_t>> got(boxes.size());
        ASSERT_TRUE(ForEachSweepCandidate(boxes, xTol, yTol,
                                          [&](int32_t i, const std::vector<int32_t>& js) { got[size_t(i)] = js; }));
        for (size_t i = 0; i < boxes.size(); ++i) {
            std::vector<int32_t> expect;
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                if (boxes[j].Min.X > boxes[i].Max.X + xTol)
                    break;
                if (double(boxes[j].Min.Y) <= double(boxes[i].Max.Y) + yTol &&
                    double(boxes[j].Max.Y) >= double(boxes[i].Min.Y) - yTol)
                    expect.push_back(int32_t(j));
            }
            // Rounding room may let in boxes a hair further away; none within the tolerance is missed.
            std::vector<int32_t> missed;
            std::set_difference(expect.begin(), expect.end(), got[i].begin(), got[i].end(), std::back_inserter(missed));
            EXPECT_TRUE(missed.empty()) << "trial " << trial << " box " << i;
            EXPECT_TRUE(std::is_sorted(got[i].begin(), got[i].end()));
            for (int32_t j : got[i])
                EXPECT_TRUE(j > int32_t(i) && !(boxes[size_t(j)].Min.X > boxes[i].Max.X + xTol));
        }
    }
    std::vector<TBounds2D> withNaN{{{0, 0}, {1, 1}}, {{0, NAN}, {1, 1}}};
    EXPECT_FALSE(ForEachSweepCandidate(withNaN, 1, 1, [](int32_t, const std::vector<int32_t>&) {}));
}

// The weld engines' rings depend on the exact candidate list, so the sweep must give, for every box
// i, exactly the boxes j > i that the float x loop reaches (Min.X of j not above Max.X of i + xTol
// in float) whose y range meets i's widened by yTol and by 1e-6 of each end's magnitude, in
// ascending order. The tables cover many sizes, tiny and huge boxes, coordinates on a coarse lattice
// (equal Min.X, ends tied on band edges), boxes spanning many bands and points.
TEST(BoxPairs, SweepCandidatesAreExactlyTheLoopsPairsInTheWidenedYRange)
{
    struct TCase {
        int N;
        double Scale;   // extent of the field
        double Lattice; // coordinates are multiples of this (0: any float)
        double Small;   // typical box size as a fraction of the field
        int TallOneIn;  // one box in this many is as tall as half the field (0: none)
        float XTol;
    };
    const TCase cases[] = {
        {0, 1000, 0, 0.01, 0, 1},      {1, 1000, 0, 0.01, 0, 1},         {2, 1000, 1, 0.5, 0, 0},
        {50, 1000, 10, 0.05, 5, 2},    {500, 1e4, 25, 0.01, 20, 5},      {3000, 1e4, 0, 0.002, 50, 4},
        {2000, 100, 1, 0.03, 0, 0.5f}, {1500, 1e-3, 0, 0.01, 10, 1e-6f}, {1500, 1.7e7, 4096, 0.001, 30, 128},
        {1000, 2e5, 0, 0.03, 3, 128},  {800, 1e4, 500, 0.0, 0, 0},       {2500, 1e4, 0, 0.2, 0, 10},
    };
    std::mt19937 rng(2718);
    std::uniform_real_distribution<double> u(0, 1);
    for (size_t c = 0; c < std::size(cases); ++c) {
        const TCase& tc = cases[c];
        auto at = [&](double v) { return float(tc.Lattice > 0 ? std::round(v / tc.Lattice) * tc.Lattice : v); };
        const double yTol = 2 * double(tc.XTol) + (c % 2 ? 64 : 0);
        std::vector<TBounds2D> boxes;
        for (int k = 0; k < tc.N; ++k) {
            const double x = u(rng) * tc.Scale, y = u(rng) * tc.Scale;
            double w = u(rng) * tc.Small * tc.Scale, h = u(rng) * tc.Small * tc.Scale;
            if (tc.TallOneIn && k % tc.TallOneIn == 0)
                h = tc.Scale * 0.5;
            if (k % 7 == 0)
                w = h = 0; // a point
            float x0 = at(x), y0 = at(y);
            if (k % 11 == 5 && !boxes.empty()) {
                // Same Min.X as the previous box, exactly yTol above it or within the rounding room
                // beyond that.
                const TBounds2D& p = boxes.back();
                x0 = p.Min.X;
                y0 = float(double(p.Max.Y) + yTol + (k % 2 ? 0.0 : 5e-7 * std::fabs(double(p.Max.Y))));
            }
            boxes.push_back({{x0, y0}, {std::max(x0, at(x + w)), std::max(y0, at(y + h))}});
        }
        std::stable_sort(boxes.begin(), boxes.end(),
                         [](const TBounds2D& a, const TBounds2D& b) { return a.Min.X < b.Min.X; });
        std::vector<std::vector<int32_t>> got(boxes.size());
        ASSERT_TRUE(ForEachSweepCandidate(boxes, tc.XTol, yTol,
                                          [&](int32_t i, const std::vector<int32_t>& js) { got[size_t(i)] = js; }));
        std::vector<int32_t> first, items;
        ASSERT_TRUE(SweepCandidates(boxes, tc.XTol, yTol, first, items));
        ASSERT_EQ(first.size(), boxes.size() + 1);
        for (size_t i = 0; i < boxes.size(); ++i) {
            const float reach = boxes[i].Max.X + tc.XTol;
            const double lo = double(boxes[i].Min.Y) - yTol - 1e-6 * std::fabs(double(boxes[i].Min.Y)),
                         hi = double(boxes[i].Max.Y) + yTol + 1e-6 * std::fabs(double(boxes[i].Max.Y));
            std::vector<int32_t> expect;
            for (size_t j = i + 1; j < boxes.size() && !(boxes[j].Min.X > reach); ++j)
                if (double(boxes[j].Min.Y) <= hi && double(boxes[j].Max.Y) >= lo)
                    expect.push_back(int32_t(j));
            ASSERT_EQ(got[i], expect) << "case " << c << " box " << i;
            ASSERT_EQ(std::vector<int32_t>(items.begin() + first[i], items.begin() + first[i + 1]), expect)
                << "case " << c << " box " << i;
        }
    }
}

} // namespace

// The grid's answer, filtered by the box, is exactly the brute-force list of points in the box, in
// ascending order, for clustered, spread and collinear point sets and boxes of every size.
TEST(PointBoxGrid, FindsEveryPointInABoxInIndexOrder)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> u(-1000, 1000), sz(0, 300);
    for (int shape = 0; shape < 3; ++shape) {
        std::vector<TPointF> pts;
        for (int i = 0; i < 2000; ++i) {
            const float x = u(rng), y = u(rng);
            if (shape == 0)
                pts.emplace_back(x, y);
            else if (shape == 1)
                pts.emplace_back(x * 0.01f + 500, y * 0.01f - 200); // one tight cluster
            else
                pts.emplace_back(x, 7.0f); // all on one line
        }
        pts.emplace_back(NAN, 0.0f); // in no box
        const TPointBoxGrid grid(pts);
        std::vector<int32_t> got;
        for (int q = 0; q < 300; ++q) {
            double x0 = u(rng), y0 = u(rng);
            if (shape == 1 && q % 2) { // boxes in and around the cluster
                x0 = 490 + u(rng) * 0.01;
                y0 = -210 + u(rng) * 0.01;
            }
            const double x1 = x0 + sz(rng) * (shape == 1 && q % 2 ? 0.02 : 1),
                         y1 = y0 + sz(rng) * (shape == 1 && q % 2 ? 0.02 : 1);
            grid.Query(x0, y0, x1, y1, got);
            std::vector<int32_t> in, want;
            for (int32_t i : got)
                if (pts[size_t(i)].X >= x0 && pts[size_t(i)].X <= x1 && pts[size_t(i)].Y >= y0 &&
                    pts[size_t(i)].Y <= y1)
                    in.push_back(i);
            for (size_t i = 0; i < pts.size(); ++i)
                if (pts[i].X >= x0 && pts[i].X <= x1 && pts[i].Y >= y0 && pts[i].Y <= y1)
                    want.push_back(int32_t(i));
            ASSERT_TRUE(std::is_sorted(got.begin(), got.end())) << shape << " " << q;
            EXPECT_EQ(in, want) << shape << " " << q;
        }
    }
}
