#pragma once
// The crossing records a weld has seen, as (segment, parameter, segment, parameter) keys: both
// engines' nearby-crossing steps add a record only when its key is new, since the later duplicate
// removal would keep no other. Segments are given as nonzero numbers (an address or a serial)
// already in the order the duplicate removal puts them.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

class TCrossingPairSet {
public:
    // Room for about expected keys before the table first grows.
    explicit TCrossingPairSet(size_t expected = 0)
    {
        size_t n = size_t(1) << 6;
        while (n < 2 * expected)
            n *= 2;
        // The storage the last set of this thread left behind, when it is large enough.
        std::vector<TKey>& spare = Spare();
        if (spare.capacity() >= n)
            FTable.swap(spare);
        Table(n);
    }
    // The table's storage waits for the next set of this thread (up to kKeepBytes), so a weld's
    // set after another's fills pages already mapped instead of fresh ones (a star's set is tens
    // of megabytes).
    ~TCrossingPairSet()
    {
        std::vector<TKey>& spare = Spare();
        if (FTable.capacity() * sizeof(TKey) <= kKeepBytes && FTable.capacity() > spare.capacity())
            FTable.swap(spare);
    }
    TCrossingPairSet(const TCrossingPairSet&) = delete;
    TCrossingPairSet& operator=(const TCrossingPairSet&) = delete;

    // Tables of fresh storage the sets made, over all threads (a set that reuses a spare makes none).
    static uint64_t TablesMade() { return Made().load(std::memory_order_relaxed); }

    // True when the key is new (and now held); a parameter that is not a number makes no key, so
    // such records are always new (they never count as equal).
    bool Insert(uint64_t a, float ta, uint64_t b, float tb)
    {
        if (std::isnan(ta) || std::isnan(tb))
            return true;
        TKey k;
        k.A = a;
        k.B = b;
        ta = ta == 0 ? 0.0f : ta; // -0 and 0 are equal
        tb = tb == 0 ? 0.0f : tb;
        std::memcpy(&k.TA, &ta, sizeof ta);
        std::memcpy(&k.TB, &tb, sizeof tb);
        if (2 * (FUsed + 1) > FMask + 1)
            Grow();
        TKey* const t = FTable.data();
        size_t h = Hash(k) & FMask;
        for (; t[h].A; h = (h + 1) & FMask)
            if (t[h] == k)
                return false;
        t[h] = k;
        ++FUsed;
        return true;
    }

private:
    struct TKey {
        uint64_t A = 0, B = 0; // A 0: an empty slot
        uint32_t TA = 0, TB = 0;
        bool operator==(const TKey&) const = default;
    };
    static size_t Hash(const TKey& k)
    {
        uint64_t h = k.A * 0x9E3779B97F4A7C15ull;
        h ^= k.B + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
        h ^= (uint64_t(k.TA) << 32 | k.TB) * 0xC2B2AE3D27D4EB4Full;
        return size_t(h ^ (h >> 29));
    }
    // Twice the slots, the keys held put in again.
    void Grow()
    {
        std::vector<TKey> used;
        used.reserve(FUsed);
        for (const TKey& e : FTable)
            if (e.A)
                used.push_back(e);
        Table(FTable.size() * 2);
        for (const TKey& e : used)
            FTable[FreeSlot(e)] = e;
    }
    size_t FreeSlot(const TKey& k) const
    {
        size_t h = Hash(k) & (FTable.size() - 1);
        while (FTable[h].A)
            h = (h + 1) & (FTable.size() - 1);
        return h;
    }
    static constexpr size_t kKeepBytes = size_t(64) << 20;
    static std::vector<TKey>& Spare()
    {
        static thread_local std::vector<TKey> spare;
        return spare;
    }
    static std::atomic<uint64_t>& Made()
    {
        static std::atomic<uint64_t> made{0};
        return made;
    }
    // n empty slots, in the storage held when it has room.
    void Table(size_t n)
    {
        if (FTable.capacity() < n) {
            std::vector<TKey>().swap(FTable);
            FTable.reserve(n);
            Made().fetch_add(1, std::memory_order_relaxed);
        }
        FTable.assign(n, TKey{});
        FMask = n - 1;
    }
    std::vector<TKey> FTable;
    size_t FMask = 0; // the table's size (a power of two) less one
    size_t FUsed = 0;
};
