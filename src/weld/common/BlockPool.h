#pragma once
// Equal-sized blocks for engine records that are made and freed by the hundred thousand (segments,
// crossing records): carved from large chunks in order, freed blocks reused last-in first-out.
// Records made one after the other sit side by side, and no per-block call reaches malloc. All
// chunks but one go back once the last block is freed. Chunks start on a cache line. Safe to share
// between threads (a short spin lock: the engines run one weld at a time).
#include <cstddef>
#include <memory>
#include <atomic>
#include <vector>

class TBlockPool {
public:
    // blockSize: bytes of one record (rounded up to the strictest alignment of new).
    explicit TBlockPool(size_t blockSize, size_t blocksPerChunk = 4096);
    TBlockPool(const TBlockPool&) = delete;
    TBlockPool& operator=(const TBlockPool&) = delete;

    // A block of at least the pool's block size; throws std::bad_alloc like new.
    void* Allocate();
    // Gives back a block this pool handed out; nil is ignored.
    void Free(void* p);

    size_t BlockSize() const { return FBlockSize; }
    size_t LiveBlocks() const;
    size_t ChunkCount() const;

private:
    struct TFreeBlock {
        TFreeBlock* Next;
    };
    struct TChunkFree {
        void operator()(std::byte* p) const;
    };
    class THold {
    public:
        explicit THold(std::atomic_flag& f);
        ~THold() { FFlag.clear(std::memory_order_release); }

    private:
        std::atomic_flag& FFlag;
    };
    const size_t FBlockSize;
    const size_t FChunkBytes;
    mutable std::atomic_flag FLock = ATOMIC_FLAG_INIT;
    std::vector<std::unique_ptr<std::byte[], TChunkFree>> FChunks;
    std::byte* FBump = nullptr; // next unused block of the newest chunk
    std::byte* FBumpEnd = nullptr;
    TFreeBlock* FFree = nullptr;
    size_t FLive = 0;
};

// Class-scope operator new and delete of a record type T over one process-wide pool of its size
// (never destroyed, so records freed during static destruction are still safe).
template <class T>
TBlockPool& PoolOf()
{
    static TBlockPool* pool = new TBlockPool(sizeof(T));
    return *pool;
}

#define CORVANE_POOLED_RECORD(T)                                                                                       \
    static void* operator new(std::size_t n) { return n <= sizeof(T) ? PoolOf<T>().Allocate() : ::operator new(n); }   \
    static void operator delete(void* p, std::size_t n)                                                                \
    {                                                                                                                  \
        if (n <= sizeof(T))                                                                                            \
            PoolOf<T>().Free(p);                                                                                       \
        else                                                                                                           \
            ::operator delete(p);                                                                                      \
    }
