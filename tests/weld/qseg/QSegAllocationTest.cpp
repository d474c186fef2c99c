// The even-odd weld's heap blocks, counted on the test's own thread by replacing the global
// operator new of this test program. The crossing records come from block pools; what is left on
// the heap are the stage's lists, which should be made once per junction or ring, not grown entry
// by entry or made afresh at every step of the ring walk.
#include "weld/qseg/curveclass.h"
#include "weld/QSegFixtures.h"
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <set>
#include <vector>

namespace {
thread_local uint64_t tQSegAllocations = 0;
} // namespace

void* operator new(std::size_t n)
{
    ++tQSegAllocations;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }

namespace {

using namespace curveclass;

// The star {n/k} on whole units (radius 0.96 n, as the bench's stars), on the engine's grid at 1024
// grid units a unit: its neighbouring edges run within the snap distance of each other near the rim,
// so a dozen crossings meet in each junction there.
std::unique_ptr<TCurveList> StarList(int n, int k)
{
    auto L = std::make_unique<TCurveList>();
    const double r = 0.96 * n, c = r + 200;
    std::vector<TPointF> p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * double((int64_t(k) * i) % n) / n;
        p.push_back({float(1024 * std::lround(c + r * std::cos(a))), float(1024 * std::lround(c + r * std::sin(a)))});
    }
    qsegtest::AddPointRing(*L, p);
    return L;
}

TEST(QSegAllocation, EvenOddWeldOfAStarMakesAFewHeapBlocksPerPiece)
{
    struct TCase {
        int n, k;
    };
    for (const TCase c : {TCase{1000, 7}, TCase{2001, 5}, TCase{2000, 3}}) {
        auto src = StarList(c.n, c.k);
        TCurveWelder w;
        w.FDeleteEmptySegs = true;
        w.PrepareSource(src.get());
        const uint64_t before = tQSegAllocations;
        auto r = w.AlternateWeld(src.get());
        const uint64_t blocks = tQSegAllocations - before;
        ASSERT_TRUE(r);
        ASSERT_GT(r->ContourCount(), 0);
        // lists sized once per junction and ring: a few blocks for each piece of the rings (it took
        // about thirteen when the buckets grew span by span and each step of the walk made its own)
        EXPECT_LE(blocks, 6 * r->Flist.size()) << "star {" << c.n << "/" << c.k << "}";
    }
}

// The ring rebuilds gather each ring before they list it: a contour's list is one block of the
// ring's length, not grown piece by piece (a ring of 24 pieces took six blocks), and the contours
// themselves come from a block pool. The welds' results show it as lists holding no spare room.
TEST(QSegAllocation, RingRebuildsSizeEachContourListOnce)
{
    // separate rings of 24 pieces: a block for each ring's list, a few for the list of contours
    TCurveList L;
    const int rings = 64;
    for (int i = 0; i < rings; ++i)
        qsegtest::AddGridRing(L, float(100000 * (i % 8) + 50000), float(100000 * (i / 8) + 50000), 30000, 24, 0.1f);
    const uint64_t before = tQSegAllocations;
    L.RebuildContourlist();
    const uint64_t blocks = tQSegAllocations - before;
    ASSERT_EQ(L.ContourCount(), rings);
    EXPECT_LE(blocks, uint64_t(rings) + 24);

    // the rings each weld rebuilds (the even-odd weld's walk of spans, the union's walk by winding)
    struct TCase {
        int n, k;
        bool Union;
    };
    for (const TCase c : {TCase{500, 3, false}, TCase{1000, 7, false}, TCase{500, 3, true}, TCase{1001, 5, true}}) {
        auto src = StarList(c.n, c.k);
        TCurveWelder w;
        w.FDeleteEmptySegs = true;
        w.PrepareSource(src.get());
        auto r = w.AlternateWeld(src.get());
        ASSERT_TRUE(r);
        if (c.Union) {
            TCurveWelder u;
            u.FDeleteEmptySegs = true;
            u.PrepareSource(r.get());
            r = u.MultiWeld(r.get());
            ASSERT_TRUE(r);
        }
        ASSERT_GT(r->ContourCount(), 10);
        size_t spare = 0;
        for (const auto& ring : r->FContourlist)
            spare += ring->FList.capacity() - ring->FList.size();
        EXPECT_EQ(spare, 0u) << "star {" << c.n << "/" << c.k << "}" << (c.Union ? " union" : "");
    }
}

// The even-odd weld's walk from span to span: each step's candidates and the copies of their first
// pieces it measures the turn with live in lists the walk keeps, so the steps make no block of their
// own (three or four a step before, a star's walk taking a thousand steps).
TEST(QSegAllocation, SpanWalkStepsMakeNoBlocks)
{
    for (const int k : {3, 7}) {
        auto src = StarList(500, k);
        TCrossingPairList pairs;
        TJunctionList junctions;
        auto L = qsegtest::CrossingStage(*src, pairs, junctions);
        TSpanList SL(&L->Flist, &junctions, &pairs);
        SL.BuildSpanlist();
        SL.BuildJunctionBuckets();
        SL.LinkClosedContours();
        ASSERT_GT(SL.GetCount(), 500);
        const uint64_t before = tQSegAllocations;
        SL.LinkAllOpenContours();
        // the walk's own lists (spans waiting, candidates, copies) as they grow to the largest step
        EXPECT_LE(tQSegAllocations - before, 24u) << "star {500/" << k << "}";
        size_t linked = 0;
        for (const auto& sp : SL.FSpanList)
            linked += sp->NextIndex >= 0;
        EXPECT_GT(linked, size_t(SL.GetCount()) / 2);
    }
}

// The union by winding of the even-odd weld's rings (as the geometry welder's union runs it): each
// ring's skip lists are sized once from a count and a short one sorted without scratch, and the
// segments between two junctions are listed by value, with one pair of lists for all the pairs of
// junctions (a block for each ring's lists, or for each such segment, grew and sorted before).
TEST(QSegAllocation, WindingUnionListsItsJunctionSegmentsOnce)
{
    auto src = StarList(500, 7);
    TCurveWelder w;
    w.FDeleteEmptySegs = true;
    w.PrepareSource(src.get());
    auto rings = w.AlternateWeld(src.get());
    ASSERT_TRUE(rings);
    auto L = rings->CopyCurvelist();
    TCrossingPairList pairs;
    TJunctionList junctions;
    L->PreprocessSegments();
    L->RebuildContourlist();
    L->IntersectContourSegs(pairs, junctions);
    L->UpdateContoursWithNewSegs();
    ASSERT_GT(L->FContourlist.size(), 100u);
    ASSERT_GT(junctions.size(), 100u);
    uint64_t before = tQSegAllocations;
    L->BuildContourskiplists();
    const uint64_t skipBlocks = tQSegAllocations - before;
    size_t withSkips = 0, longSkips = 0;
    for (const auto& c : L->FContourlist) {
        withSkips += !c->FSkipList.empty();
        longSkips += c->FSkipList.size() > 32;
    }
    ASSERT_GT(withSkips, 100u);
    // two lists a ring that meets another, the merge sort's scratch for a long one, and a few for
    // the skip entries' record pool taking another chunk
    EXPECT_LE(skipBlocks, 2 * withSkips + longSkips + 4);
    L->RecalcOverlappingSegs();
    before = tQSegAllocations;
    L->SetIntersectingContoursWindingCount();
    const uint64_t windBlocks = tQSegAllocations - before;
    // two lists a ring that meets another (the skips a pair touched, the running sums), sized once,
    // and a few dozen for the search of rings whose boxes meet and the list of shared junctions
    // (the entries and each ring's touched list grew entry by entry before: 629 blocks here)
    EXPECT_LE(windBlocks, 2 * withSkips + 96);
    L->ClearContourlist();
    before = tQSegAllocations;
    L->RelinkEmptyContours();
    // the list, and the two lists of one pair of junctions growing to the largest pair's
    EXPECT_LE(tQSegAllocations - before, 16u);
}

} // namespace
