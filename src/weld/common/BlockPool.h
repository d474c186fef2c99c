#pragma once
// Fixed-size blocks carved from large chunks, for the records a weld makes by the hundred
// thousand (segments, split pieces): one pop or bump per allocation instead of the general heap's
// bin search and coalescing. Blocks are handed out in no meaningful address order, so nothing may
// sort or hash by them. Thread-safe (one lock per call); the chunks go back to the heap once every
// block is free (all but the first). Under AddressSanitizer every block is a plain heap allocation, so misuse stays
// visible.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class TBlockPool {
public:
    // BlockSize and Align: of the record (Align a power of two); BlocksPerChunk: blocks per heap
    // allocation.
    TBlockPool(size_t BlockSize, size_t Align, size_t BlocksPerChunk);
    ~TBlockPool();
    TBlockPool(const TBlockPool&) = delete;
    TBlockPool& operator=(const TBlockPool&) = delete;

    void* Allocate();
    // p: a block of this pool, or nil (ignored).
    void Free(void* p);

    // For tests and diagnostics.
    size_t LiveBlocks() const;
    size_t Chunks() const;
    size_t BlockSize() const { return FBlockSize; }

private:
    struct TFreeBlock {
        TFreeBlock* Next;
    };
    // Called with no block live (or on destruction).
    void ReleaseChunks(bool KeepFirst);

    const size_t FBlockSize;
    const size_t FAlign;
    const size_t FBlocksPerChunk;
    mutable std::mutex FLock;
    std::vector<void*> FChunks;
    TFreeBlock* FFree = nullptr;
    char* FBump = nullptr;    // next unused block of the newest chunk
    char* FBumpEnd = nullptr; // end of the newest chunk
    size_t FLive = 0;
};
