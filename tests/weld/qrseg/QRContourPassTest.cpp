// The one-walk contour update after the crossings are split in (contours, skip lists and overlap
// marks together) against the three steps it stands for, run one after another: every contour's
// segments, skip list and sorted skip entries and every segment's contour number and overlap mark
// agree on seeded scenes with crossings and shared edges. The boxes and areas the contour walks
// leave behind for the winding stages equal those summed afresh over each contour's segments.
#include "weld/QRSegFixtures.h"
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace {

using namespace qrseg;

// Polygons on a coarse lattice (edges through other edges' crossings), circles and squares that
// share an edge (overlapping segments).
void AddScene(TSegList& L, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> cell(0, 10), sides(3, 6), kind(0, 2);
    const float step = 300000; // grid units between lattice points
    auto at = [&] { return TPointF{2e6f + step * float(cell(rng)), 2e6f + step * float(cell(rng))}; };
    for (int k = 0; k < 16; ++k) {
        switch (kind(rng)) {
        case 0: qrtest::AddLatticePolygon(L, sides(rng), at); break;
        case 1: {
            const TPointF c = at();
            qrtest::AddCircle(L, c.X, c.Y, step * 1.5);
            break;
        }
        default: {
            const TPointF c = at();
            qrtest::AddSquare(L, c.X, c.Y, step);
            qrtest::AddSquare(L, c.X + step, c.Y, step);
            break;
        }
        }
    }
    L.RebuildContourlist();
}

std::unique_ptr<TSegList> UpToContourUpdate(TSegList& Src, bool oneWalk)
{
    auto [L, pairs, junctions] = qrtest::SplitCopy(Src);
    if (oneWalk) {
        L->UpdateContoursSkipListsAndOverlaps();
    } else {
        L->UpdateContoursWithNewSegs();
        L->BuildContourskiplists();
        L->RecalcOverlappingSegs();
    }
    return std::move(L);
}

std::vector<size_t> Positions(const TSegPtrs& segs, const std::map<const TQRSegment*, size_t>& pos)
{
    std::vector<size_t> r;
    for (const TQRSegment* s : segs)
        r.push_back(pos.at(s));
    return r;
}

// Each contour's stored box and area against a contour filled with the same segments and summed
// afresh (exact: the same sums in the same order).
void ExpectBoxesAndAreasFresh(TSegList& L, uint32_t seed, const char* stage)
{
    for (size_t k = 0; k < L.ContourList().size(); ++k) {
        TSegContour& c = *L.ContourList()[k];
        TSegContour fresh;
        for (TQRSegment* s : c.FList)
            fresh.FList.push_back(s);
        const TBounds2D b = c.GetBounds(), f = fresh.GetBounds();
        EXPECT_EQ(b.Min, f.Min) << stage << " seed " << seed << " contour " << k;
        EXPECT_EQ(b.Max, f.Max) << stage << " seed " << seed << " contour " << k;
        EXPECT_EQ(c.GetTotalArea(), fresh.GetTotalArea()) << stage << " seed " << seed << " contour " << k;
    }
}

TEST(QRContourPass, OneWalkEqualsTheThreeSteps)
{
    bool overlaps = false, skips = false;
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        TSegList src;
        AddScene(src, seed);
        auto a = UpToContourUpdate(src, false);
        auto b = UpToContourUpdate(src, true);
        ASSERT_EQ(a->List().size(), b->List().size()) << "seed " << seed;
        std::map<const TQRSegment*, size_t> pa, pb;
        for (size_t i = 0; i < a->List().size(); ++i) {
            pa[a->List()[i]] = i;
            pb[b->List()[i]] = i;
            const TQRSegment* s = a->List()[i];
            const TQRSegment* t = b->List()[i];
            ASSERT_EQ(s->FStartPt, t->FStartPt) << "seed " << seed << " segment " << i;
            EXPECT_EQ(s->FContourIndex, t->FContourIndex) << "seed " << seed << " segment " << i;
            EXPECT_EQ(s->FOverlapCount, t->FOverlapCount) << "seed " << seed << " segment " << i;
            overlaps = overlaps || s->FOverlapCount > 0;
        }
        ASSERT_EQ(a->ContourList().size(), b->ContourList().size()) << "seed " << seed;
        for (size_t k = 0; k < a->ContourList().size(); ++k) {
            const TSegContour& c = *a->ContourList()[k];
            const TSegContour& d = *b->ContourList()[k];
            EXPECT_EQ(Positions(c.FList, pa), Positions(d.FList, pb)) << "seed " << seed << " contour " << k;
            EXPECT_EQ(Positions(c.FSkipList, pa), Positions(d.FSkipList, pb)) << "seed " << seed << " contour " << k;
            ASSERT_EQ(c.FSortedSkipEntrylist.size(), d.FSortedSkipEntrylist.size()) << "seed " << seed;
            for (size_t e = 0; e < c.FSortedSkipEntrylist.size(); ++e) {
                const TSortedSkipEntry &x = c.FSortedSkipEntrylist[e], &y = d.FSortedSkipEntrylist[e];
                EXPECT_EQ(x.Jout, y.Jout) << "seed " << seed << " contour " << k << " entry " << e;
                EXPECT_EQ(x.SkipIndex, y.SkipIndex) << "seed " << seed << " contour " << k << " entry " << e;
                EXPECT_EQ(pa.at(x.Seg), pb.at(y.Seg)) << "seed " << seed << " contour " << k << " entry " << e;
            }
            skips = skips || c.FSkipList.size() > 1;
        }
    }
    EXPECT_TRUE(overlaps) << "no scene had segments running over each other";
    EXPECT_TRUE(skips) << "no contour met a junction";
}

// Counts zeroed in the contour walk: the same counts, deltas and flags from the winding stage
// as with its own clearing pass, whatever the counts held before.
TEST(QRContourPass, CountsZeroedInTheWalkGiveTheSameWindings)
{
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        TSegList src;
        AddScene(src, seed);
        auto [A, pairsA, junctionsA] = qrtest::SplitCopy(src);
        auto [B, pairsB, junctionsB] = qrtest::SplitCopy(src);
        ASSERT_EQ(A->List().size(), B->List().size());
        for (size_t i = 0; i < A->List().size(); ++i)
            A->List()[i]->FWindingCount = B->List()[i]->FWindingCount = int32_t(i % 7) - 3;
        A->UpdateContoursSkipListsAndOverlaps();
        A->SetIntersectingContoursWindingCount();
        B->UpdateContoursSkipListsAndOverlaps(true);
        B->SetIntersectingContoursWindingCount(true);
        for (size_t i = 0; i < A->List().size(); ++i) {
            const TQRSegment* a = A->List()[i];
            const TQRSegment* b = B->List()[i];
            ASSERT_EQ(a->FWindingCount, b->FWindingCount) << "seed " << seed << " segment " << i;
            ASSERT_EQ(a->FWindingDelta, b->FWindingDelta) << "seed " << seed << " segment " << i;
            ASSERT_EQ(a->FFlag, b->FFlag) << "seed " << seed << " segment " << i;
        }
        ASSERT_EQ(A->ContourList().size(), B->ContourList().size());
        for (size_t k = 0; k < A->ContourList().size(); ++k)
            EXPECT_EQ(A->ContourList()[k]->FWindingDelta, B->ContourList()[k]->FWindingDelta) << "seed " << seed;
    }
}

// Counts zeroed by the ring rebuild's closing pass: the same final windings as with the winding
// stage's own clearing pass.
TEST(QRContourPass, CountsZeroedByTheRebuildGiveTheSameWindings)
{
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        TSegList src;
        AddScene(src, seed);
        auto [A, pairsA, junctionsA] = qrtest::SplitCopy(src);
        auto [B, pairsB, junctionsB] = qrtest::SplitCopy(src);
        for (bool zeroed : {false, true}) {
            TSegList& L = zeroed ? *B : *A;
            L.UpdateContoursSkipListsAndOverlaps();
            L.SetIntersectingContoursWindingCount();
            L.ClearContourlist();
            auto lookup = L.BuildWCLookupList(true);
            L.RebuildLinkedContours(*lookup, zeroed ? *junctionsB : *junctionsA, zeroed ? *pairsB : *pairsA, zeroed);
            if (zeroed) {
                for (const TQRSegment* s : L.List())
                    ASSERT_EQ(s->FWindingCount, 0) << "seed " << seed;
            }
            L.SetNonIntersectingContoursWindingCount(zeroed);
        }
        ASSERT_EQ(A->List().size(), B->List().size());
        for (size_t i = 0; i < A->List().size(); ++i) {
            ASSERT_EQ(A->List()[i]->FWindingCount, B->List()[i]->FWindingCount) << "seed " << seed << " segment " << i;
            ASSERT_EQ(A->List()[i]->FIndexNo, int32_t(i));
            ASSERT_EQ(B->List()[i]->FIndexNo, int32_t(i));
        }
        ASSERT_EQ(A->ContourList().size(), B->ContourList().size());
        for (size_t k = 0; k < A->ContourList().size(); ++k)
            EXPECT_EQ(A->ContourList()[k]->GetFinalWindingCount(), B->ContourList()[k]->GetFinalWindingCount())
                << "seed " << seed << " contour " << k;
    }
}

TEST(QRContourPass, WalksLeaveTheContoursBoxesAndAreas)
{
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        TSegList src;
        AddScene(src, seed);
        auto [L, pairs, junctions] = qrtest::SplitCopy(src);
        L->UpdateContoursSkipListsAndOverlaps();
        ExpectBoxesAndAreasFresh(*L, seed, "after the split");
        L->SetIntersectingContoursWindingCount();
        L->ClearContourlist();
        auto lookup = L->BuildWCLookupList(true);
        L->RebuildLinkedContours(*lookup, *junctions, *pairs);
        ASSERT_GT(L->ContourList().size(), 1u) << "seed " << seed;
        ExpectBoxesAndAreasFresh(*L, seed, "after the ring rebuild");
    }
}

} // namespace
