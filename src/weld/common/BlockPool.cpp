#include "weld/common/BlockPool.h"
#include <algorithm>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_POOL_PASSTHROUGH 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_POOL_PASSTHROUGH 1
#endif
#endif

namespace {
size_t RoundUp(size_t v, size_t a) { return (v + a - 1) / a * a; }
} // namespace

TBlockPool::TBlockPool(size_t BlockSize, size_t Align, size_t BlocksPerChunk)
    : FBlockSize(RoundUp(std::max(BlockSize, sizeof(TFreeBlock)), std::max(Align, alignof(TFreeBlock)))),
      FAlign(std::max(Align, alignof(TFreeBlock))), FBlocksPerChunk(std::max<size_t>(BlocksPerChunk, 1))
{
}

TBlockPool::~TBlockPool() { ReleaseChunks(false); }

void* TBlockPool::Allocate()
{
#ifdef CORVANE_POOL_PASSTHROUGH
    {
        const std::lock_guard<std::mutex> g(FLock);
        ++FLive;
    }
    return ::operator new(FBlockSize, std::align_val_t(FAlign));
#else
    const std::lock_guard<std::mutex> g(FLock);
    void* p;
    if (FFree) {
        p = FFree;
        FFree = FFree->Next;
    } else {
        if (FBump == FBumpEnd) {
            FChunks.reserve(FChunks.size() + 1); // the push below cannot throw after the chunk exists
            const size_t bytes = FBlockSize * FBlocksPerChunk;
            char* c = static_cast<char*>(::operator new(bytes, std::align_val_t(FAlign)));
            FChunks.push_back(c);
            FBump = c;
            FBumpEnd = c + bytes;
        }
        p = FBump;
        FBump += FBlockSize;
    }
    ++FLive;
    return p;
#endif
}

void TBlockPool::Free(void* p)
{
    if (!p)
        return;
#ifdef CORVANE_POOL_PASSTHROUGH
    ::operator delete(p, std::align_val_t(FAlign));
    const std::lock_guard<std::mutex> g(FLock);
    --FLive;
#else
    const std::lock_guard<std::mutex> g(FLock);
    auto* b = static_cast<TFreeBlock*>(p);
    b->Next = FFree;
    FFree = b;
    if (--FLive == 0)
        ReleaseChunks(true);
#endif
}

size_t TBlockPool::LiveBlocks() const
{
    const std::lock_guard<std::mutex> g(FLock);
    return FLive;
}

size_t TBlockPool::Chunks() const
{
    const std::lock_guard<std::mutex> g(FLock);
    return FChunks.size();
}

void TBlockPool::ReleaseChunks(bool KeepFirst)
{
    // The first chunk stays, so that a caller making and dropping one record at a time does not
    // take a chunk from the heap and give it back each time.
    const size_t keep = KeepFirst && !FChunks.empty() ? 1 : 0;
    for (size_t k = keep; k < FChunks.size(); ++k)
        ::operator delete(FChunks[k], std::align_val_t(FAlign));
    FChunks.resize(keep);
    FFree = nullptr;
    FBump = keep ? static_cast<char*>(FChunks[0]) : nullptr;
    FBumpEnd = keep ? FBump + FBlockSize * FBlocksPerChunk : nullptr;
}
