// The sweep that finds overlapping boxes against the double loop over all pairs it replaces in the
// weld engines: the same pairs in the same order on seeded boxes, with touching, inverted and NaN
// boxes among them.
#include "foundation/BoxPairs.h"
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
