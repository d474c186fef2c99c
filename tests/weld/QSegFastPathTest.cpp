// The plain-quadratic engine's fast paths against the plain ones they replace, on seeded random
// inputs built to hit the cases each shortcut could get wrong: many segments on one small lattice
// (equal boxes with equal, reversed and different geometry, -0 beside +0), repeated rings.
#include "weld/qseg/curveclass.h"
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace curveclass;

namespace {

// Lines and quadratics between points of a 6 x 6 lattice (spacing 1000 grid units), so that many
// boxes repeat: copies, reversed copies, and curves whose control points differ inside one box.
std::unique_ptr<TCurveList> LatticeSegments(uint32_t seed, size_t count)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, 5), kind(0, 9);
    auto pt = [&] { return TPointF{float(pick(rng) * 1000), float(pick(rng) * 1000)}; };
    auto L = std::make_unique<TCurveList>();
    std::vector<std::pair<TPointF, TPointF>> made;
    for (size_t i = 0; i < count; ++i) {
        const int k = kind(rng);
        TPointF a = pt(), b = pt();
        if (k < 3 && !made.empty()) { // repeat or reverse an earlier line
            const auto& e = made[std::uniform_int_distribution<size_t>(0, made.size() - 1)(rng)];
            a = k == 0 ? e.second : e.first;
            b = k == 0 ? e.first : e.second;
        }
        if (k == 3) { // the same box as a line from -0
            a = TPointF{-0.0f, a.Y};
        }
        if (k >= 8) {
            const TPointF c{std::min(a.X, b.X) + float(pick(rng) % 2) * std::fabs(b.X - a.X),
                            std::min(a.Y, b.Y) + float(pick(rng) % 2) * std::fabs(b.Y - a.Y)};
            L->AddQSpline(a, c, b, 0);
        } else {
            L->AddLine(a, b, 0);
            made.emplace_back(a, b);
        }
        if (i % 7 == 6)
            L->CloseCurrentContour();
    }
    L->CloseCurrentContour();
    return L;
}

TEST(QSegFastPath, OverlapMarksFromHashedBoxesMatchTheSortedGrouping)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        auto L = LatticeSegments(seed, 20 + seed * 25);
        L->RecalcOverlappingSegsBySort();
        std::vector<int32_t> bySort;
        for (const TQSegment* s : L->Flist)
            bySort.push_back(s->FOverlapCount);
        for (TQSegment* s : L->Flist)
            s->FOverlapCount = -7; // stale marks must be cleared
        L->RecalcOverlappingSegs();
        int marked = 0;
        for (size_t k = 0; k < L->Flist.size(); ++k) {
            ASSERT_EQ(L->Flist[k]->FOverlapCount, bySort[k]) << "seed " << seed << " segment " << k;
            marked += bySort[k] > 0;
        }
        EXPECT_GT(marked, 0) << "seed " << seed << ": the lattice should repeat some segments";
    }
}

} // namespace
