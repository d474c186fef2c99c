// The block pool behind the weld segments against a plain model of the live blocks: every block is
// aligned, no two live blocks share a byte (each keeps what was written into it until it is freed),
// the live count follows the model, and the pool gives its chunks back once all blocks are free.
#include "weld/common/BlockPool.h"
#include "weld/qrseg/QRSegClass.h"
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <thread>

namespace {

// A block's bytes all hold its tag while it lives.
void Stamp(void* p, size_t n, unsigned char tag) { std::memset(p, tag, n); }
bool Holds(const void* p, size_t n, unsigned char tag)
{
    const auto* c = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (c[i] != tag)
            return false;
    return true;
}

TEST(BlockPool, LiveBlocksAreAlignedDisjointAndKeepTheirContents)
{
    // Record sizes and alignments as the engine's (odd sizes round up to the alignment).
    const struct {
        size_t Size, Align, PerChunk;
    } cases[] = {{200, 16, 256}, {24, 8, 3}, {1, 1, 1}, {64, 64, 17}};
    for (const auto& c : cases) {
        TBlockPool pool(c.Size, c.Align, c.PerChunk);
        std::mt19937 rng(unsigned(c.Size * 31 + c.PerChunk));
        std::map<char*, unsigned char> live; // the model: block -> tag
        for (int step = 0; step < 20000; ++step) {
            // Grow for a while, then shrink to nothing, twice: the pool must reuse and release.
            const int phase = (step / 5000) % 2;
            const bool alloc = live.empty() || (std::uniform_int_distribution<int>(0, 9)(rng) < (phase ? 3 : 7));
            if (alloc) {
                auto* p = static_cast<char*>(pool.Allocate());
                ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % c.Align, 0u);
                auto next = live.lower_bound(p);
                if (next != live.end()) {
                    ASSERT_GE(next->first, p + c.Size) << "overlaps a live block";
                }
                if (next != live.begin()) {
                    ASSERT_LE(std::prev(next)->first + c.Size, p) << "overlaps a live block";
                }
                const auto tag = static_cast<unsigned char>(rng());
                Stamp(p, c.Size, tag);
                live[p] = tag;
            } else {
                auto it = live.begin();
                std::advance(it, std::uniform_int_distribution<size_t>(0, live.size() - 1)(rng));
                ASSERT_TRUE(Holds(it->first, c.Size, it->second)) << "a live block was overwritten";
                pool.Free(it->first);
                live.erase(it);
            }
            ASSERT_EQ(pool.LiveBlocks(), live.size());
        }
        for (auto& [p, tag] : live) {
            ASSERT_TRUE(Holds(p, c.Size, tag));
            pool.Free(p);
        }
        EXPECT_EQ(pool.LiveBlocks(), 0u);
        EXPECT_LE(pool.Chunks(), 1u) << "chunks kept after every block was freed";
        pool.Free(nullptr); // ignored
        EXPECT_EQ(pool.LiveBlocks(), 0u);
    }
}

// Blocks made on one thread and freed on another, from both sides at once.
TEST(BlockPool, BlocksMayBeFreedOnAnotherThread)
{
    TBlockPool pool(48, 16, 64);
    std::vector<void*> a(4000), b(4000);
    std::thread ta([&] {
        for (auto& p : a)
            p = pool.Allocate();
    });
    std::thread tb([&] {
        for (auto& p : b)
            p = pool.Allocate();
    });
    ta.join();
    tb.join();
    std::thread fa([&] {
        for (void* p : b)
            pool.Free(p);
    });
    std::thread fb([&] {
        for (void* p : a)
            pool.Free(p);
    });
    fa.join();
    fb.join();
    EXPECT_EQ(pool.LiveBlocks(), 0u);
    EXPECT_LE(pool.Chunks(), 1u);
}

// Segments made and dropped through the pool keep their geometry and links.
TEST(BlockPool, SegmentsThroughThePoolKeepTheirValues)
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

} // namespace
