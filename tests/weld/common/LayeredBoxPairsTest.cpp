// The levelled grid of box pairs against the double loop over all pairs: the same pairs in the
// same order where box sizes spread over many scales (slivers, rings and containers of everything),
// at the weld grid's scale where float sums round, and in the corner cases of its cell sizing.
#include "weld/common/LayeredBoxPairs.h"
#include "foundation/geometry/BoxPairs.h"
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

using TPairs = std::vector<std::pair<int32_t, int32_t>>;

TPairs AllPairs(const std::vector<TBounds2D>& b, float tol)
{
    TPairs r;
    for (int32_t i = 0; i < int32_t(b.size()); ++i)
        for (int32_t j = i + 1; j < int32_t(b.size()); ++j)
            if (BoundsOverlapTol(b[size_t(i)], b[size_t(j)], tol))
                r.emplace_back(i, j);
    return r;
}

// Sizes spread over five orders of magnitude: points, slivers, typical boxes, large rings and
// containers, plus inverted boxes and boxes exactly tol apart (integer corners).
std::vector<TBounds2D> MixedScaleBoxes(std::mt19937& rng, int n, float origin)
{
    std::uniform_int_distribution<int> pos(0, 100000), kind(0, 19), scale(0, 5);
    std::vector<TBounds2D> boxes;
    for (int k = 0; k < n; ++k) {
        const float x = origin + float(pos(rng)), y = origin + float(pos(rng));
        const float s = std::pow(10.0f, float(scale(rng)));
        std::uniform_int_distribution<int> side(0, int(s));
        TBounds2D b{{x, y}, {x + float(side(rng)), y + float(side(rng))}};
        switch (kind(rng)) {
        case 0: std::swap(b.Min, b.Max); break;
        case 1: b.Max = b.Min; break;
        case 2: b = {{origin - 10, origin - 10}, {origin + 100010, origin + 100010}}; break;
        case 3: // exactly tol to the right of the previous box
            if (!boxes.empty())
                b = {{std::max(boxes.back().Max.X, boxes.back().Min.X) + 5, y},
                     {std::max(boxes.back().Max.X, boxes.back().Min.X) + 40, y + 10}};
            break;
        default: break;
        }
        boxes.push_back(b);
    }
    return boxes;
}

TEST(LayeredBoxPairs, SameAsTheDoubleLoopOnBoxesOfEveryScale)
{
    std::mt19937 rng(2718);
    for (int trial = 0; trial < 24; ++trial) {
        // Near the origin and at the weld grid's scale, where coordinates are large floats.
        const float origin = trial % 2 ? 1.6e7f : 0.0f;
        const auto boxes = MixedScaleBoxes(rng, trial * 37, origin);
        for (float tol : {0.0f, 5.0f, 128.0f}) {
            const TPairs want = AllPairs(boxes, tol);
            EXPECT_EQ(LayeredOverlappingBoxPairs(boxes, tol), want) << "trial " << trial << " tol " << tol;
            EXPECT_EQ(OverlappingBoxPairs(boxes, tol), want) << "trial " << trial << " tol " << tol;
        }
    }
}

// Degenerate fields: nothing, one box, every box the same point, all boxes on one line (a field
// of no height), and a NaN or infinite box (handed whole to the plain grid).
TEST(LayeredBoxPairs, DegenerateFieldsAndNonFiniteBoxes)
{
    const std::vector<std::vector<TBounds2D>> cases{
        {},
        {{{1, 1}, {2, 2}}},
        std::vector<TBounds2D>(40, TBounds2D{{7, 7}, {7, 7}}),
        {{{0, 3}, {1, 3}}, {{1, 3}, {5, 3}}, {{9, 3}, {9, 3}}, {{5.5f, 3}, {8, 3}}, {{-100, 3}, {100, 3}}},
        {{{0, 0}, {1, 1}}, {{0, NAN}, {1, 1}}, {{0.5f, 0.5f}, {3, 3}}},
        {{{0, 0}, {1, 1}}, {{0, 0}, {INFINITY, 1}}, {{5, 0.5f}, {6, 3}}, {{-INFINITY, -1}, {0, 0}}},
    };
    for (size_t k = 0; k < cases.size(); ++k)
        for (float tol : {0.0f, 1.0f})
            EXPECT_EQ(LayeredOverlappingBoxPairs(cases[k], tol), AllPairs(cases[k], tol)) << "case " << k;
}

} // namespace
