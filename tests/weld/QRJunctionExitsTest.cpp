// The ring rebuild reading each junction's exits from the flat table against reading them from the
// crossing pairs: the same rings, segment for segment, on seeded scenes of crossing circles,
// polygons, squares sharing edges and circles that all touch at one point (a junction of many pairs).
#include "QRSegFixtures.h"
#include <gtest/gtest.h>
#include <random>

namespace {

using namespace qrseg;

void AddScene(TSegList& L, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> pos(2e6, 6e6), rad(2e5, 1.2e6);
    std::uniform_int_distribution<int> kind(0, 3), sides(3, 9);
    for (int k = 0; k < 16; ++k) {
        const double cx = pos(rng), cy = pos(rng), r = rad(rng);
        switch (kind(rng)) {
        case 0: qrtest::AddCircle(L, cx, cy, r); break;
        case 1: {
            const int n = sides(rng);
            for (int i = 0; i < n; ++i) {
                const double a = 2 * M_PI * i / n, b = 2 * M_PI * (i + 1) / n;
                L.AddLine({float(cx + r * std::cos(a)), float(cy + r * std::sin(a))},
                          {float(cx + r * std::cos(b)), float(cy + r * std::sin(b))}, 1);
            }
            L.CloseCurrentContour();
            break;
        }
        case 2: // two squares with a common edge
            qrtest::AddSquare(L, float(int(cx)), float(int(cy)), float(int(r)));
            qrtest::AddSquare(L, float(int(cx + r)), float(int(cy)), float(int(r)));
            break;
        default: // three circles through the point (cx, cy), crossing a square there
            for (double f : {0.5, 0.8, 1.0})
                qrtest::AddCircle(L, cx + f * r, cy, f * r);
            qrtest::AddSquare(L, float(int(cx - r / 4)), float(int(cy - r / 4)), float(int(r / 2)));
            break;
        }
    }
    L.RebuildContourlist();
}

// The welder's union steps, with the ring rebuild's exits read one way or the other.
std::unique_ptr<TSegList> Weld(TSegList& Src, bool plain)
{
    auto L = Src.CopyCurvelist();
    L->FPlainJunctionExits = plain;
    L->ValidateSegGeo();
    L->PreprocessSegments();
    L->RebuildContourlist();
    std::unique_ptr<TCrossingPairList> pairs;
    std::unique_ptr<TJunctionPtList> junctions;
    L->IntersectContourSegs(pairs, junctions);
    L->ValidateSegGeo();
    L->UpdateContoursSkipListsAndOverlaps();
    L->SetIntersectingContoursWindingCount();
    L->ClearContourlist();
    L->RelinkEmptyContours();
    L->ValidateSegGeo();
    auto lookup = L->BuildWCLookupList(true);
    L->RebuildLinkedContours(*lookup, *junctions, *pairs);
    return L;
}

TEST(QRJunctionExits, TableGivesTheRingsOfThePairs)
{
    int rebuilt = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        TSegList src;
        AddScene(src, seed);
        auto a = Weld(src, true);
        auto b = Weld(src, false);
        ASSERT_EQ(a->ContourList().size(), b->ContourList().size()) << "seed " << seed;
        for (size_t k = 0; k < a->ContourList().size(); ++k) {
            const auto& p = a->ContourList()[k]->List();
            const auto& q = b->ContourList()[k]->List();
            ASSERT_EQ(p.size(), q.size()) << "seed " << seed << " ring " << k;
            // Bit-equal points: both walks must pick the same segments in the same order.
            for (size_t i = 0; i < p.size(); ++i) {
                EXPECT_EQ(p[i]->FStartPt, q[i]->FStartPt) << "seed " << seed << " ring " << k << " segment " << i;
                EXPECT_EQ(p[i]->FEndPt, q[i]->FEndPt) << "seed " << seed << " ring " << k << " segment " << i;
            }
        }
        rebuilt += a->ContourList().size() != src.ContourList().size();
    }
    EXPECT_GT(rebuilt, 6) << "the scenes must cross for the comparison to mean anything";
}

} // namespace
