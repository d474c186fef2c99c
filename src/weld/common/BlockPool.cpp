#include "weld/common/BlockPool.h"
#include <algorithm>
#include <new>
#include <thread>

namespace {
constexpr size_t kAlign = alignof(std::max_align_t);
constexpr std::align_val_t kChunkAlign{64};
size_t RoundUp(size_t n) { return (std::max(n, sizeof(void*)) + kAlign - 1) / kAlign * kAlign; }
} // namespace

void TBlockPool::TChunkFree::operator()(std::byte* p) const { ::operator delete[](p, kChunkAlign); }

TBlockPool::THold::THold(std::atomic_flag& f) : FFlag(f)
{
    while (FFlag.test_and_set(std::memory_order_acquire))
        std::this_thread::yield();
}

TBlockPool::TBlockPool(size_t blockSize, size_t blocksPerChunk)
    : FBlockSize(RoundUp(blockSize)), FChunkBytes(RoundUp(blockSize) * std::max<size_t>(blocksPerChunk, 1))
{
}

void* TBlockPool::Allocate()
{
    const THold hold(FLock);
    if (FFree) {
        TFreeBlock* b = FFree;
        FFree = b->Next;
        ++FLive;
        return b;
    }
    if (FBump == FBumpEnd) {
        // Left uninitialised: blocks are constructed into.
        FChunks.emplace_back(static_cast<std::byte*>(::operator new[](FChunkBytes, kChunkAlign)));
        FBump = FChunks.back().get();
        FBumpEnd = FBump + FChunkBytes;
    }
    void* p = FBump;
    FBump += FBlockSize;
    ++FLive;
    return p;
}

void TBlockPool::Free(void* p)
{
    if (!p)
        return;
    const THold hold(FLock);
    auto* b = static_cast<TFreeBlock*>(p);
    b->Next = FFree;
    FFree = b;
    if (--FLive == 0) {
        // Everything is back: keep the first chunk for the next run, start it afresh.
        FChunks.resize(1);
        FFree = nullptr;
        FBump = FChunks.front().get();
        FBumpEnd = FBump + FChunkBytes;
    }
}

size_t TBlockPool::LiveBlocks() const
{
    const THold hold(FLock);
    return FLive;
}

size_t TBlockPool::ChunkCount() const
{
    const THold hold(FLock);
    return FChunks.size();
}
