#pragma once
// The crossing records a weld has seen, as (segment, parameter, segment, parameter) keys: both
// engines' nearby-crossing steps add a record only when its key is new, since the later duplicate
// removal would keep no other. Segments are given as nonzero numbers (an address or a serial)
// already in the order the duplicate removal puts them.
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
        FTable.resize(n);
    }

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
        if (2 * (FUsed + 1) > FTable.size()) {
            std::vector<TKey> old(FTable.size() * 2);
            old.swap(FTable);
            for (const TKey& e : old)
                if (e.A)
                    FTable[FreeSlot(e)] = e;
        }
        size_t h = Hash(k) & (FTable.size() - 1);
        for (; FTable[h].A; h = (h + 1) & (FTable.size() - 1))
            if (FTable[h] == k)
                return false;
        FTable[h] = k;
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
    size_t FreeSlot(const TKey& k) const
    {
        size_t h = Hash(k) & (FTable.size() - 1);
        while (FTable[h].A)
            h = (h + 1) & (FTable.size() - 1);
        return h;
    }
    std::vector<TKey> FTable;
    size_t FUsed = 0;
};
