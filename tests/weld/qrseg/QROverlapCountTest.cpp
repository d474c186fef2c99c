// The overlap marks of segments with equal boxes against the double loop over all pairs: seeded
// lists where many lines share a box (repeats, reversals, a line and a curve in one box, boxes at
// 0 and -0) get the same count per segment.
#include "weld/qrseg/QRSegUtils.h"
#include <gtest/gtest.h>
#include <random>

namespace {

using namespace qrseg;

std::vector<int32_t> BruteOverlapCounts(const TSegPtrs& L)
{
    std::vector<int32_t> r(L.size(), 0);
    auto key = [](const TQRSegment* s) {
        const TBounds2D& b = s->Bounds();
        return std::array<float, 4>{b.Min.X, b.Min.Y, b.Max.X, b.Max.Y};
    };
    for (size_t a = 0; a < L.size(); ++a)
        for (size_t b = a + 1; b < L.size(); ++b) {
            if (L[a]->IsDegen() || L[b]->IsDegen() || key(L[a]) != key(L[b]))
                continue;
            if (!L[a]->IsDifferentFrom(L[b]) || !L[a]->IsDifferentFromReverse(L[b])) {
                ++r[a];
                ++r[b];
            }
        }
    return r;
}

TEST(QROverlapCount, SameCountsAsTheDoubleLoop)
{
    std::mt19937 rng(606);
    std::uniform_int_distribution<int> coord(-2, 2), kind(0, 5);
    for (int trial = 0; trial < 20; ++trial) {
        TSegList L;
        const int n = 10 + trial * 15;
        for (int k = 0; k < n; ++k) {
            // A small grid (in units of 1000), so that boxes repeat often.
            TPointF a{float(coord(rng) * 1000), float(coord(rng) * 1000)};
            TPointF b{float(coord(rng) * 1000), float(coord(rng) * 1000)};
            if (a == b)
                b.X += 1000;
            switch (kind(rng)) {
            case 0: std::swap(a, b); break;                            // the reverse
            case 1: a.X = a.X == 0 ? -0.0f : a.X; break;               // -0 against 0
            case 2: L.AddQSpline(a, {a.X, b.Y}, b, 0.7f, 1); continue; // a curve in a line's box
            default: break;
            }
            L.AddLine(a, b, 1);
        }
        L.CloseCurrentContour();
        L.RecalcOverlappingSegs();
        const std::vector<int32_t> want = BruteOverlapCounts(L.List());
        int shared = 0;
        for (size_t i = 0; i < L.List().size(); ++i) {
            EXPECT_EQ(L.List()[i]->FOverlapCount, want[i]) << "trial " << trial << " segment " << i;
            shared += want[i] > 0;
        }
        if (trial > 3) {
            EXPECT_GT(shared, 0) << "trial " << trial << " has no repeated box to compare";
        }
    }
}

} // namespace
