// The record pool against plain bookkeeping of what it handed out: live blocks never overlap, are
// aligned for any record, are reused after a free (also a free from another thread), and all
// chunks but one go back once everything is freed; records with the pool as their class operator
// new keep their values, also when made on a thread that has ended.
#include "weld/common/BlockPool.h"
#include "weld/qrseg/QRSegClass.h"
#include "weld/qseg/curveclass.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

TEST(BlockPool, LiveBlocksNeverOverlapThroughSeededAllocAndFree)
{
    for (const size_t size : {size_t(1), size_t(24), size_t(40), size_t(152), size_t(200)}) {
        TBlockPool pool(size);
        std::mt19937 rng{static_cast<uint32_t>(size)};
        std::map<uintptr_t, std::vector<unsigned char>> live; // start -> bytes written there
        // Enough blocks to fill more than one chunk.
        const size_t steps = 3 * TBlockPool::ChunkBytes / pool.BlockSize();
        for (size_t step = 0; step < steps; ++step) {
            if (live.empty() || rng() % 4 != 0) {
                auto* p = static_cast<unsigned char*>(pool.Allocate());
                const uintptr_t a = reinterpret_cast<uintptr_t>(p);
                ASSERT_EQ(a % alignof(std::max_align_t), 0u);
                // Brute force: no held block shares a byte with the new one.
                auto next = live.lower_bound(a);
                if (next != live.end()) {
                    ASSERT_GE(next->first, a + size) << "size " << size;
                }
                if (next != live.begin()) {
                    ASSERT_LE(std::prev(next)->first + size, a) << "size " << size;
                }
                std::vector<unsigned char> fill(size);
                for (auto& b : fill)
                    b = static_cast<unsigned char>(rng());
                std::copy(fill.begin(), fill.end(), p);
                live[a] = std::move(fill);
            } else {
                auto it = std::next(live.begin(), std::ptrdiff_t(rng() % live.size()));
                // What was written is still there: no other block was carved over it.
                ASSERT_TRUE(
                    std::equal(it->second.begin(), it->second.end(), reinterpret_cast<unsigned char*>(it->first)));
                TBlockPool::Free(reinterpret_cast<void*>(it->first));
                live.erase(it);
            }
            ASSERT_EQ(pool.LiveBlocks(), live.size());
        }
        EXPECT_GE(pool.ChunkCount(), 2u) << "no chunk boundary was crossed";
        for (auto& [a, bytes] : live)
            TBlockPool::Free(reinterpret_cast<void*>(a));
        EXPECT_EQ(pool.LiveBlocks(), 0u);
        EXPECT_EQ(pool.ChunkCount(), 1u) << "chunks kept after the last free";
    }
}

TEST(BlockPool, FreedBlockIsReusedFirstAndPoolRestartsWhenEmpty)
{
    TBlockPool pool(48);
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 48) << "blocks are carved in order";
    TBlockPool::Free(a);
    EXPECT_EQ(pool.Allocate(), a) << "last freed, first reused";
    TBlockPool::Free(nullptr); // ignored
    std::vector<void*> more;
    const size_t perChunk = TBlockPool::ChunkBytes / 48;
    for (size_t k = 0; k < 2 * perChunk; ++k)
        more.push_back(pool.Allocate());
    EXPECT_EQ(pool.ChunkCount(), 3u);
    TBlockPool::Free(a);
    TBlockPool::Free(b);
    for (void* p : more)
        TBlockPool::Free(p);
    EXPECT_EQ(pool.ChunkCount(), 1u);
    EXPECT_EQ(pool.Allocate(), a) << "the kept chunk starts afresh";
    TBlockPool::Free(a);
}

// A burst of records after another's takes the chunks the first one gave back, from any pool of
// any record size, not fresh ones from the heap (whose pages the system would have to map again).
TEST(BlockPool, ChunksGivenBackServeTheNextBurst)
{
    const size_t sizes[][2] = {{48, 48}, {48, 24}, {32, 96}};
    for (const auto& sz : sizes) {
        std::vector<void*> blocks;
        {
            TBlockPool first(sz[0]);
            const size_t n = 6 * (TBlockPool::ChunkBytes / sz[0]);
            for (size_t k = 0; k < n; ++k)
                blocks.push_back(first.Allocate());
            ASSERT_GE(first.ChunkCount(), 6u);
            for (void* p : blocks)
                TBlockPool::Free(p);
            EXPECT_EQ(first.ChunkCount(), 1u);
        }
        blocks.clear();
        TBlockPool second(sz[1]);
        const uint64_t before = TBlockPool::ChunksFromHeap();
        const size_t n = 6 * ((TBlockPool::ChunkBytes - 64) / ((sz[1] + 15) / 16 * 16));
        for (size_t k = 0; k < n; ++k)
            blocks.push_back(second.Allocate());
        EXPECT_GE(second.ChunkCount(), 6u) << sz[0] << " then " << sz[1];
        EXPECT_EQ(TBlockPool::ChunksFromHeap() - before, 0u) << sz[0] << " then " << sz[1];
        for (void* p : blocks)
            TBlockPool::Free(p);
    }
}

TEST(BlockPool, BlocksFreedByAnotherThreadGoBackToTheirPool)
{
    TBlockPool pool(32);
    std::vector<void*> mine;
    for (int k = 0; k < 20000; ++k)
        mine.push_back(pool.Allocate());
    // Half freed by other threads at once (they lock the owner's remote list), half here.
    std::vector<void*> theirs(mine.begin(), mine.begin() + 10000);
    mine.erase(mine.begin(), mine.begin() + 10000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&theirs, t] {
            for (size_t k = size_t(t); k < theirs.size(); k += 4)
                TBlockPool::Free(theirs[k]);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(pool.LiveBlocks(), mine.size());
    // The owner reuses exactly the blocks the others gave back before carving new ones.
    std::set<void*> back(theirs.begin(), theirs.end());
    for (size_t k = 0; k < theirs.size(); ++k) {
        void* p = pool.Allocate();
        ASSERT_EQ(back.erase(p), 1u) << "block " << k << " was not one given back";
    }
    EXPECT_EQ(pool.LiveBlocks(), mine.size() + theirs.size());
    for (void* p : theirs)
        TBlockPool::Free(p);
    for (void* p : mine)
        TBlockPool::Free(p);
    EXPECT_EQ(pool.LiveBlocks(), 0u);
    EXPECT_EQ(pool.ChunkCount(), 1u);
}

TEST(BlockPool, RecordsOfAnEndedThreadAreFreedElsewhere)
{
    // Segments made on a worker that has ended, freed here: the worker's pool takes them back.
    curveclass::TOwnedSegs segs;
    std::thread([&segs] {
        for (int k = 0; k < 5000; ++k)
            segs.push_back(curveclass::TQSegment::CreateLine({float(k), 0}, {float(k) + 10, 5}, 0.01f));
    }).join();
    for (const auto& s : segs)
        EXPECT_FLOAT_EQ(s->Endpt().X - s->StartPt().X, 10.0f);
    segs.clear(); // must neither crash nor touch freed chunks
    SUCCEED();
}

TEST(BlockPool, PooledSegmentsKeepGeometryAndSerialOrder)
{
    using namespace curveclass;
    TOwnedSegs segs;
    for (int k = 0; k < 3000; ++k) {
        const float x = float(k);
        segs.push_back(k % 2 ? TQSegment::CreateLine({x, 0}, {x + 100, 50}, 0.01f)
                             : TQSegment::CreateQSpline({x, 0}, {x + 50, 80}, {x + 100, 0}, 0.01f));
        if (k % 5 == 4)
            segs.erase(segs.begin() + (k * 7919) % long(segs.size())); // frees mid-run, reused next
    }
    for (size_t k = 1; k < segs.size(); ++k)
        EXPECT_LT(IdentityCompare(segs[k - 1].get(), segs[k].get()), 0) << "identity follows creation, not address";
    for (const TSegPtr& s : segs) {
        EXPECT_FLOAT_EQ(s->Endpt().X - s->StartPt().X, 100.0f);
        EXPECT_EQ(s->FNext, nullptr);
        EXPECT_EQ(s->FJ0, -1);
    }
}

TEST(BlockPool, RationalSegmentsThroughThePoolKeepTheirValues)
{
    std::vector<std::unique_ptr<qrseg::TQRSegment>> segs;
    for (int i = 0; i < 2000; ++i) {
        segs.push_back(qrseg::TQRSegment::CreateLine({float(i), 0}, {float(i), 10}, 0));
        if (i % 3 == 0)
            segs.erase(segs.begin() + i / 2); // holes for the next segments to fill
    }
    for (size_t k = 1; k < segs.size(); ++k) {
        EXPECT_NE(segs[k].get(), segs[k - 1].get());
        EXPECT_EQ(segs[k]->StartPt().Y, 0.0f);
        EXPECT_EQ(segs[k]->Endpt().Y, 10.0f);
        EXPECT_EQ(segs[k]->StartPt().X, segs[k]->Endpt().X);
    }
}
