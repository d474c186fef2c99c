// The sweep that finds overlapping boxes against the double loop over all pairs it replaces in the
// weld engines: the same pairs in the same order on seeded boxes, with touching, inverted and NaN
// boxes among them.
#include "foundation/BoxPairs.h"
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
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
            case 1:
                b.Max.X = std::numeric_limits<float>::quiet_NaN();
                break;
            case 2: // a container of everything
                b = {{-10, -10}, {2000, 2000}};
                break;
            case 3: // exactly tol to the right of the previous box
                if (!boxes.empty() && !std::isnan(boxes.back().Max.X))
                    b = {{boxes.back().Max.X + 5, y}, {boxes.back().Max.X + 40, y + 10}};
                break;
            default:
                break;
            }
            boxes.push_back(b);
        }
        EXPECT_EQ(OverlappingBoxPairs(boxes, 5), AllPairs(boxes, 5)) << "trial " << trial;
    }
}

} // namespace
