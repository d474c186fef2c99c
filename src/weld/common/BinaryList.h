#pragma once
// A list of objects kept in identity order (a serial number given at construction), searched by
// bisection. Both weld engines use it as a shrinking set of segments or contours.
#include <cstddef>
#include <cstdint>
#include <vector>

// Base of every object that an identity-ordered list holds: a serial number that never repeats in
// one run of the program, so the order is total and does not depend on memory addresses.
class TSerialObj {
public:
    TSerialObj();
    TSerialObj(const TSerialObj&);
    TSerialObj& operator=(const TSerialObj&) { return *this; }
    virtual ~TSerialObj() = default;
    uint64_t SerialId() const { return FSerialId; }

private:
    uint64_t FSerialId;
};

// -1, 0 or +1 by serial number (a nil reference sorts first). Inline: every identity sort calls it.
inline int32_t CompareIdentity(const TSerialObj* a, const TSerialObj* b)
{
    const uint64_t x = a ? a->SerialId() : 0;
    const uint64_t y = b ? b->SerialId() : 0;
    return x < y ? -1 : (x > y ? 1 : 0);
}
inline bool IdentityLess(const TSerialObj* a, const TSerialObj* b) { return CompareIdentity(a, b) < 0; }

class TBinaryList {
public:
    int32_t Count() const { return int32_t(FItems.size()); }
    TSerialObj* Items(int32_t i) const { return FItems[size_t(i)]; }
    TSerialObj* First() const { return FItems.front(); }
    bool IsEmpty() const { return FItems.empty(); }
    void Add(TSerialObj* aObj) { FItems.push_back(aObj); }
    void Delete(int32_t i) { FItems.erase(FItems.begin() + i); }
    void Clear() { FItems.clear(); }
    void Capacity(int32_t n) { FItems.reserve(size_t(n)); }

    // Index of aObj, or -1. The list must be sorted.
    int32_t FindIndex(const TSerialObj* aObj) const;
    // Deletes aObj when found.
    bool RemoveObj(const TSerialObj* aObj);
    void SortObjects();

private:
    bool Find(const TSerialObj* aObj, int32_t& Index) const;
    std::vector<TSerialObj*> FItems;
};

// The same identity order for a set that only shrinks once filled: a removal marks its slot
// instead of shifting the rest, so emptying it costs n log n rather than n^2. The serial numbers
// are kept beside the objects, so sorting and searching never touch the objects themselves.
class TIdentitySet {
public:
    void Add(TSerialObj* aObj)
    {
        FItems.push_back({KeyOf(aObj), aObj});
        FGone.push_back(false);
        ++FLive;
    }
    void Capacity(int32_t n)
    {
        FItems.reserve(size_t(n));
        FGone.reserve(size_t(n));
    }
    // Call once, after the last Add and before the first removal.
    void SortObjects();
    bool IsEmpty() const { return FLive == 0; }
    int32_t Count() const { return FLive; }
    // The held object of lowest identity; nil when empty.
    TSerialObj* First() const;
    // False when aObj is not held (never added or already removed).
    bool RemoveObj(const TSerialObj* aObj);
    bool Contains(const TSerialObj* aObj) const;

private:
    struct TEntry {
        uint64_t Key;
        TSerialObj* Obj;
    };
    static uint64_t KeyOf(const TSerialObj* a) { return a ? a->SerialId() : 0; }
    // Index of the first entry of aObj's key.
    size_t LowerBound(const TSerialObj* aObj) const;
    std::vector<TEntry> FItems;
    std::vector<bool> FGone;
    // When the serial numbers held lie close together: the first entry of each number from
    // FKey0 on (-1 for none), so a search is one look-up instead of a bisection.
    std::vector<int32_t> FSlot;
    uint64_t FKey0 = 0;
    mutable size_t FFirst = 0;
    int32_t FLive = 0;
};
