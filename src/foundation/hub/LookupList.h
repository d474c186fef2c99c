#pragma once
// Maps from a 32-bit id to an item, kept sorted by id with one pair per id. Finds use a binary
// search, or an open-addressing table built on request (BuildLookupTable) that every change drops.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct TIdItem {
    int32_t ID = 0;
    void* Data = nullptr;
};
using pIDItem = TIdItem*;

// Called with the id and item of each pair that Clear, Remove or RemoveRange take out.
using TDestroyItemProc = std::function<void(int32_t ID, void* Item)>;

namespace LookupDetail {
// Binary search whose first probe is the last pair (appending in ascending order stays cheap).
// True when found; Index is the pair's position or the insertion point.
template <class GetID>
bool FindIndex(int32_t count, GetID idAt, int32_t ID, int32_t& Index)
{
    Index = count;
    int32_t hi = count - 1;
    if (hi < 0) {
        Index = 0;
        return false;
    }
    int32_t lo = 0;
    int32_t mid = hi;
    do {
        const int32_t v = idAt(mid);
        if (ID == v) {
            Index = mid;
            return true;
        }
        if (ID > v)
            lo = mid;
        else
            hi = mid;
        mid = (lo + hi) / 2;
    } while (hi - lo >= 2);
    Index = lo;
    const int32_t atLo = idAt(lo);
    if (ID == atLo)
        return true;
    if (ID < atLo)
        return false;
    Index = lo + 1;
    return Index < count && idAt(Index) == ID;
}

// Home slot of an id in a table of size slots (-1 without a table): the fraction of the id's
// unsigned pattern times the golden ratio, scaled and rounded under the current rounding mode.
int32_t HashSlot(int32_t ID, int32_t size);

// Normalised table size for count pairs: 0 or less asks for 3 x count; always at least count + 1.
int32_t TableSize(int32_t requested, int32_t count);

// Table gets Size slots holding List's entries, each in the first free slot from its home, from the
// last entry back (an id listed twice keeps its last entry).
template <class TEntry>
void FillJumpTable(std::vector<TEntry*>& Table, std::vector<TEntry>& List, int32_t Size)
{
    Table.assign(size_t(Size), nullptr);
    for (int32_t i = int32_t(List.size()) - 1; i >= 0; --i) {
        TEntry* p = &List[size_t(i)];
        int32_t slot = HashSlot(p->ID, Size);
        while (Table[size_t(slot)] && Table[size_t(slot)]->ID != p->ID)
            slot = (slot + 1) % Size;
        if (!Table[size_t(slot)])
            Table[size_t(slot)] = p;
    }
}

// The entry with ID in a filled table, probing on from its home slot; nil when none.
template <class TEntry>
const TEntry* ProbeJumpTable(const std::vector<TEntry*>& Table, int32_t ID)
{
    const int32_t size = int32_t(Table.size());
    int32_t slot = HashSlot(ID, size);
    for (int32_t n = 0; n < size; ++n) {
        const TEntry* p = Table[size_t(slot)];
        if (!p)
            return nullptr;
        if (p->ID == ID)
            return p;
        slot = (slot + 1) % size;
    }
    return nullptr;
}
} // namespace LookupDetail

class TLookupList {
public:
    TLookupList() = default;
    TLookupList(const TLookupList&) = delete;
    TLookupList& operator=(const TLookupList&) = delete;
    // Removes every pair without a callback: the items are not freed.
    ~TLookupList() = default;

    // Inserts at the sorted position and returns it; -1 (nothing changes) when ID is present.
    int32_t Add(int32_t ID, void* Item);
    // Inserts, or replaces the item of a present id; returns the position.
    int32_t AddReplace(int32_t ID, void* Item);
    void* Find(int32_t ID) const;
    void Remove(int32_t ID, const TDestroyItemProc& OnFreeItem = {});
    // Removes every pair with FirstID <= ID <= LastID, from the last position to the first.
    void RemoveRange(int32_t FirstID, int32_t LastID, const TDestroyItemProc& OnFreeItem = {});
    void Clear(const TDestroyItemProc& OnFreeItem = {});

    int32_t Count() const { return int32_t(FList.size()); }
    // The id at a position, null when out of range.
    const int32_t* IDItems(int32_t Index) const;
    void* PtrItems(int32_t Index) const;
    bool Cached() const { return !FJumpArray.empty(); }
    void BuildLookupTable(int32_t Size = 0);
    bool IsSortedCorrectly() const;
    bool FindIndex(int32_t ID, int32_t& Index) const;

    // A ready-made callback that deletes each item as a T (null ignored).
    template <class T>
    static TDestroyItemProc DestroyObjectItem()
    {
        return [](int32_t, void* Item) { delete static_cast<T*>(Item); };
    }

private:
    void DropTable() { FJumpArray.clear(); }
    void RemoveAt(int32_t Index, const TDestroyItemProc& OnFreeItem);

    std::vector<TIdItem> FList;
    std::vector<pIDItem> FJumpArray; // an empty slot is null
};

// The same map over counted interface items: each pair holds one reference to its item.
template <class I>
class TLookupInterfaceList {
public:
    using TItem = std::shared_ptr<I>;
    struct TIdInterfaceItem {
        int32_t ID = 0;
        TItem Data;
    };

    TLookupInterfaceList() = default;
    TLookupInterfaceList(const TLookupInterfaceList&) = delete;
    TLookupInterfaceList& operator=(const TLookupInterfaceList&) = delete;
    ~TLookupInterfaceList() { Clear(); }

    int32_t Add(int32_t ID, TItem Item)
    {
        FJumpArray.clear();
        int32_t index;
        if (FindIndex(ID, index))
            return -1;
        FList.insert(FList.begin() + index, TIdInterfaceItem{ID, std::move(Item)});
        return index;
    }
    TItem Find(int32_t ID) const
    {
        if (!FJumpArray.empty()) {
            if (const TIdInterfaceItem* p = LookupDetail::ProbeJumpTable(FJumpArray, ID))
                return p->Data;
            return nullptr;
        }
        int32_t index;
        return FindIndex(ID, index) ? FList[size_t(index)].Data : nullptr;
    }
    TItem Items(int32_t Index) const
    {
        if (Index < 0 || Index >= Count())
            return nullptr;
        return FList[size_t(Index)].Data;
    }
    void Remove(int32_t ID)
    {
        FJumpArray.clear();
        int32_t index;
        if (FindIndex(ID, index)) {
            // Take the reference out first: releasing it may run code that looks at this list.
            TItem item = std::move(FList[size_t(index)].Data);
            FList.erase(FList.begin() + index);
        }
    }
    void Clear()
    {
        FJumpArray.clear();
        while (!FList.empty()) {
            TItem item = std::move(FList.back().Data);
            FList.pop_back();
        }
    }
    int32_t Count() const { return int32_t(FList.size()); }
    bool Cached() const { return !FJumpArray.empty(); }
    void BuildLookupTable(int32_t Size = 0)
    {
        LookupDetail::FillJumpTable(FJumpArray, FList, LookupDetail::TableSize(Size, Count()));
    }
    bool FindIndex(int32_t ID, int32_t& Index) const
    {
        return LookupDetail::FindIndex(
            Count(), [this](int32_t i) { return FList[size_t(i)].ID; }, ID, Index);
    }

private:
    std::vector<TIdInterfaceItem> FList;
    std::vector<TIdInterfaceItem*> FJumpArray;
};
