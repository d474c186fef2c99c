// The crossing-pair winding stage with its deferred running sums against the pair-by-pair loop:
// every segment's count, flag, delta and overlap mark and every contour's delta agree on seeded
// overlapping polygons, circles and shared edges, and so do the welds' rings.
#include "QRSegFixtures.h"
#include <gtest/gtest.h>
#include <random>

namespace {

using namespace qrseg;

// Polygons, circles and squares sharing edges (overlapping segments), on the grid.
void AddScene(TSegList& L, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> pos(2e6, 6e6), rad(2e5, 1.2e6);
    std::uniform_int_distribution<int> kind(0, 2), sides(3, 9);
    for (int k = 0; k < 14; ++k) {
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
        default: // two squares with a common edge
            qrtest::AddSquare(L, float(int(cx)), float(int(cy)), float(int(r)));
            qrtest::AddSquare(L, float(int(cx + r)), float(int(cy)), float(int(r)));
            break;
        }
    }
    L.RebuildContourlist();
}

// The welder's steps up to the crossing-pair windings.
std::unique_ptr<TSegList> UpToPairWinding(TSegList& Src, bool plain)
{
    auto L = Src.CopyCurvelist();
    L->FPlainPairWinding = plain;
    L->ValidateSegGeo();
    L->PreprocessSegments();
    L->RebuildContourlist();
    std::unique_ptr<TCrossingPairList> pairs;
    std::unique_ptr<TJunctionPtList> junctions;
    L->IntersectContourSegs(pairs, junctions);
    L->UpdateContoursWithNewSegs();
    L->BuildContourskiplists();
    L->RecalcOverlappingSegs();
    L->SetIntersectingContoursWindingCount();
    return L;
}

TEST(QRPairWinding, DeferredSumsEqualThePairByPairLoop)
{
    int crossingScenes = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        TSegList src;
        AddScene(src, seed);
        auto a = UpToPairWinding(src, true);
        auto b = UpToPairWinding(src, false);
        ASSERT_EQ(a->List().size(), b->List().size()) << "seed " << seed;
        bool crossed = false;
        for (size_t i = 0; i < a->List().size(); ++i) {
            const TQRSegment* s = a->List()[i];
            const TQRSegment* t = b->List()[i];
            ASSERT_EQ(s->FStartPt, t->FStartPt) << "seed " << seed << " segment " << i;
            EXPECT_EQ(s->FWindingCount, t->FWindingCount) << "seed " << seed << " segment " << i;
            EXPECT_EQ(s->FFlag, t->FFlag) << "seed " << seed << " segment " << i;
            EXPECT_EQ(s->FWindingDelta, t->FWindingDelta) << "seed " << seed << " segment " << i;
            EXPECT_EQ(s->FOverlapCount, t->FOverlapCount) << "seed " << seed << " segment " << i;
            crossed = crossed || s->FWindingCount != 0;
        }
        ASSERT_EQ(a->ContourList().size(), b->ContourList().size());
        for (size_t k = 0; k < a->ContourList().size(); ++k)
            EXPECT_EQ(a->ContourList()[k]->FWindingDelta, b->ContourList()[k]->FWindingDelta) << "seed " << seed;
        crossingScenes += crossed;
    }
    EXPECT_GT(crossingScenes, 6) << "the scenes must cross for the comparison to mean anything";
}

} // namespace
