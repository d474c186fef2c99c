#include "weld/common/BlockPool.h"
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

namespace {
constexpr size_t kAlign = alignof(std::max_align_t);
constexpr size_t kHeader = 64; // the owning pool, then padding to a cache line
constexpr std::align_val_t kChunkAlign{TBlockPool::ChunkBytes};

size_t RoundUp(size_t n) { return (std::max(n, sizeof(void*)) + kAlign - 1) / kAlign * kAlign; }

const void* ThreadTag()
{
    static thread_local char tag;
    return &tag;
}

// Empty chunks the pools gave back, handed to the next pool (of any record type or thread) that
// needs one: their pages stay mapped, so the records of one weld after another's take no fresh
// memory from the system (a star's offset makes some hundred megabytes of records). At most
// kSpareChunks are kept; beyond that chunks go back to the heap. Made once and never destroyed,
// as pools give chunks back until the last thread ends.
constexpr size_t kSpareChunks = 256; // 64 MB
struct TSpareChunks {
    std::mutex Lock;
    std::vector<std::byte*> List;
};
TSpareChunks& Spares()
{
    static TSpareChunks* spares = [] {
        auto* s = new TSpareChunks;
        s->List.reserve(kSpareChunks); // giving a chunk back never allocates
        return s;
    }();
    return *spares;
}
std::atomic<uint64_t> gChunksFromHeap{0};

TBlockPool* OwnerOf(void* p)
{
    const auto chunk = reinterpret_cast<uintptr_t>(p) & ~(uintptr_t(TBlockPool::ChunkBytes) - 1);
    return *reinterpret_cast<TBlockPool**>(chunk);
}
} // namespace

TBlockPool::TBlockPool(size_t blockSize) : FBlockSize(RoundUp(blockSize)), FOwnerTag(ThreadTag())
{
    if (FBlockSize > (ChunkBytes - kHeader) / 16)
        throw std::invalid_argument("TBlockPool: block too large for its chunks");
}

TBlockPool::~TBlockPool() { ReleaseChunks(0); }

uint64_t TBlockPool::ChunksFromHeap() { return gChunksFromHeap.load(std::memory_order_relaxed); }

void TBlockPool::NewChunk()
{
    std::byte* c = nullptr;
    {
        TSpareChunks& spares = Spares();
        const std::lock_guard<std::mutex> hold(spares.Lock);
        if (!spares.List.empty()) {
            c = spares.List.back();
            spares.List.pop_back();
        }
    }
    if (!c) {
        c = static_cast<std::byte*>(::operator new(ChunkBytes, kChunkAlign));
        gChunksFromHeap.fetch_add(1, std::memory_order_relaxed);
    }
    *reinterpret_cast<TBlockPool**>(c) = this;
    FChunks.push_back(c);
    FBump = c + kHeader;
    FBumpEnd = FBump + (ChunkBytes - kHeader) / FBlockSize * FBlockSize;
}

void TBlockPool::ReleaseChunks(size_t keep)
{
    if (FChunks.size() > keep) {
        TSpareChunks& spares = Spares();
        const std::lock_guard<std::mutex> hold(spares.Lock);
        while (FChunks.size() > keep) {
            if (spares.List.size() < kSpareChunks)
                spares.List.push_back(FChunks.back());
            else
                ::operator delete(FChunks.back(), kChunkAlign);
            FChunks.pop_back();
        }
    }
    FFree = nullptr;
    if (FChunks.empty()) {
        FBump = FBumpEnd = nullptr;
    } else {
        FBump = FChunks.front() + kHeader;
        FBumpEnd = FBump + (ChunkBytes - kHeader) / FBlockSize * FBlockSize;
    }
}

void TBlockPool::TakeRemote()
{
    const std::lock_guard<std::mutex> hold(FRemoteLock);
    TFreeBlock* tail = FRemote;
    while (tail && tail->Next)
        tail = tail->Next;
    if (tail) {
        tail->Next = FFree;
        FFree = FRemote;
    }
    FLive -= FRemoteCount;
    FRemote = nullptr;
    FRemoteCount = 0;
    FHasRemote.store(false, std::memory_order_relaxed);
}

void* TBlockPool::Allocate()
{
    if (!FFree && FHasRemote.load(std::memory_order_acquire))
        TakeRemote();
    void* p;
    if (FFree) {
        p = FFree;
        FFree = FFree->Next;
    } else {
        if (FBump == FBumpEnd)
            NewChunk();
        p = FBump;
        FBump += FBlockSize;
    }
    ++FLive;
    return p;
}

void TBlockPool::Free(void* p)
{
    if (!p)
        return;
    TBlockPool* pool = OwnerOf(p);
    auto* b = static_cast<TFreeBlock*>(p);
    if (pool->FOwnerTag == ThreadTag() && !pool->FOrphaned) { // the owner thread
        b->Next = pool->FFree;
        pool->FFree = b;
        if (--pool->FLive == 0) // nothing out, so nothing waits in the remote list either
            pool->ReleaseChunks(1);
        return;
    }
    bool gone = false;
    {
        const std::lock_guard<std::mutex> hold(pool->FRemoteLock);
        if (pool->FOrphaned) {
            gone = --pool->FLive == 0;
            if (gone)
                pool->ReleaseChunks(0);
        } else {
            b->Next = pool->FRemote;
            pool->FRemote = b;
            ++pool->FRemoteCount;
            pool->FHasRemote.store(true, std::memory_order_release);
        }
    }
    if (gone) // the last block of a pool whose thread has ended
        delete pool;
}

void TBlockPool::Orphan()
{
    bool gone;
    {
        const std::lock_guard<std::mutex> hold(FRemoteLock);
        FLive -= FRemoteCount;
        FRemote = nullptr;
        FRemoteCount = 0;
        FOrphaned = true;
        gone = FLive == 0;
        if (gone)
            ReleaseChunks(0);
    }
    if (gone)
        delete this;
}

size_t TBlockPool::LiveBlocks() const
{
    const std::lock_guard<std::mutex> hold(FRemoteLock);
    return FLive - FRemoteCount;
}

size_t TBlockPool::ChunkCount() const { return FChunks.size(); }
