#pragma once
// Equal-sized blocks for engine records that are made and freed by the hundred thousand (segments,
// crossing records): carved from large chunks in order, freed blocks reused last-in first-out, so
// records made one after the other sit side by side and no block costs a call into malloc.
// A pool belongs to one thread and takes no lock or atomic operation for that thread's own
// blocks: a block freed by another thread is handed back to its owner's list under a lock (each
// chunk starts with a header naming its pool). All chunks but one go back once the pool's last
// block is freed, to a shared stock of empty chunks (up to 64 MB) that the next chunk any pool
// needs comes from, so the pages of one weld's records serve the next weld's; a pool whose thread
// has ended goes when its last block comes back.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

class TBlockPool {
public:
    // blockSize: bytes of one record (rounded up to the strictest alignment of new). The pool
    // belongs to the thread that constructs it.
    explicit TBlockPool(size_t blockSize);
    // Frees the chunks; every block must have been freed.
    ~TBlockPool();
    TBlockPool(const TBlockPool&) = delete;
    TBlockPool& operator=(const TBlockPool&) = delete;

    // A block of at least the pool's block size; owner thread only. Throws std::bad_alloc.
    void* Allocate();
    // Gives back a block of any pool, from any thread; nil is ignored.
    static void Free(void* p);

    size_t BlockSize() const { return FBlockSize; }
    // Blocks handed out and not yet given back (as far as the owner has taken back remote frees).
    size_t LiveBlocks() const;
    size_t ChunkCount() const;
    // Chunks all pools took from the heap (not from the stock of empty ones) since the process began.
    static uint64_t ChunksFromHeap();
    static constexpr size_t ChunkBytes = size_t(1) << 18; // chunks are aligned to their size

    // The end of the owner thread (see PoolOf): the chunks, and the pool itself (made with new),
    // go when the last block comes back.
    void Orphan();

private:
    struct TFreeBlock {
        TFreeBlock* Next;
    };
    void NewChunk();
    void ReleaseChunks(size_t keep);
    void TakeRemote();

    const size_t FBlockSize;
    const void* const FOwnerTag;
    // Owner thread only.
    std::vector<std::byte*> FChunks;
    std::byte* FBump = nullptr; // next unused block of the newest chunk
    std::byte* FBumpEnd = nullptr;
    TFreeBlock* FFree = nullptr;
    size_t FLive = 0;
    // Blocks freed by other threads, taken back by the owner when its own list runs dry.
    mutable std::mutex FRemoteLock;
    TFreeBlock* FRemote = nullptr;
    size_t FRemoteCount = 0;
    bool FOrphaned = false;
    std::atomic<bool> FHasRemote{false};
};

// The calling thread's pool for records of type T, made on first use. It outlives its thread
// until its last block is freed, so a record freed late (from another thread, or during static
// destruction) still finds its pool.
template <class T>
TBlockPool& PoolOf()
{
    struct THolder {
        TBlockPool* Pool = new TBlockPool(sizeof(T));
        ~THolder() { Pool->Orphan(); }
    };
    static thread_local THolder holder;
    return *holder.Pool;
}

// Class-scope operator new and delete of a record type T over the calling thread's pool. Under
// AddressSanitizer records come from the general heap, so a use after free stays visible.
#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_POOL_PASSTHROUGH 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_POOL_PASSTHROUGH 1
#endif
#endif

#ifdef CORVANE_POOL_PASSTHROUGH
#define CORVANE_POOLED_RECORD(T)
#else
#define CORVANE_POOLED_RECORD(T)                                                                                       \
    static void* operator new(std::size_t n) { return n <= sizeof(T) ? PoolOf<T>().Allocate() : ::operator new(n); }   \
    static void operator delete(void* p, std::size_t n)                                                                \
    {                                                                                                                  \
        if (n <= sizeof(T))                                                                                            \
            TBlockPool::Free(p);                                                                                       \
        else                                                                                                           \
            ::operator delete(p);                                                                                      \
    }
#endif
