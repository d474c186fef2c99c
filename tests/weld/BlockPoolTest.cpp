// The record pool against plain bookkeeping of what it handed out: live blocks never overlap, are
// aligned for any record, are reused after a free, and all chunks but one go back once everything
// is freed; records with the pool as their class operator new keep their values.
#include "weld/common/BlockPool.h"
#include "weld/qseg/curveclass.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

TEST(BlockPool, LiveBlocksNeverOverlapThroughSeededAllocAndFree)
{
    for (const size_t size : {size_t(1), size_t(24), size_t(40), size_t(152), size_t(200)}) {
        TBlockPool pool(size, 64); // small chunks, so many chunk boundaries are crossed
        std::mt19937 rng{static_cast<uint32_t>(size)};
        std::map<uintptr_t, std::vector<unsigned char>> live; // start -> bytes written there
        for (int step = 0; step < 20000; ++step) {
            if (live.empty() || rng() % 3 != 0) {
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
                pool.Free(reinterpret_cast<void*>(it->first));
                live.erase(it);
            }
            ASSERT_EQ(pool.LiveBlocks(), live.size());
        }
        for (auto& [a, bytes] : live)
            pool.Free(reinterpret_cast<void*>(a));
        EXPECT_EQ(pool.LiveBlocks(), 0u);
        EXPECT_EQ(pool.ChunkCount(), 1u) << "chunks kept after the last free";
    }
}

TEST(BlockPool, FreedBlockIsReusedFirstAndPoolRestartsWhenEmpty)
{
    TBlockPool pool(48, 4);
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 48) << "blocks are carved in order";
    pool.Free(a);
    EXPECT_EQ(pool.Allocate(), a) << "last freed, first reused";
    pool.Free(nullptr); // ignored
    std::vector<void*> more;
    for (int k = 0; k < 10; ++k)
        more.push_back(pool.Allocate());
    EXPECT_EQ(pool.ChunkCount(), 3u);
    pool.Free(a);
    pool.Free(b);
    for (void* p : more)
        pool.Free(p);
    EXPECT_EQ(pool.ChunkCount(), 1u);
    EXPECT_EQ(pool.Allocate(), a) << "the kept chunk starts afresh";
    pool.Free(a);
}

TEST(BlockPool, ThreadsSharingOnePoolGetDistinctBlocks)
{
    TBlockPool pool(32, 16);
    constexpr int kPerThread = 5000;
    std::vector<std::vector<void*>> got(4);
    std::vector<std::thread> threads;
    for (auto& mine : got)
        threads.emplace_back([&pool, &mine] {
            for (int k = 0; k < kPerThread; ++k) {
                mine.push_back(pool.Allocate());
                if (k % 3 == 2) { // free some, so the free list is shared too
                    pool.Free(mine.back());
                    mine.pop_back();
                }
            }
        });
    for (auto& t : threads)
        t.join();
    std::set<void*> all;
    for (auto& mine : got)
        all.insert(mine.begin(), mine.end());
    size_t held = 0;
    for (auto& mine : got)
        held += mine.size();
    EXPECT_EQ(all.size(), held);
    EXPECT_EQ(pool.LiveBlocks(), held);
    for (void* p : all)
        pool.Free(p);
    EXPECT_EQ(pool.LiveBlocks(), 0u);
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
