/*
 * Keeps id/item pairs in one vector sorted by id, with an optional hash table of pointers into
 * that vector. Add, AddReplace, Remove, RemoveRange and Clear first drop the table, then work on
 * the vector; BuildLookupTable fills it again on request. Find probes the table while one exists
 * and otherwise falls back to the binary search. Items are untyped pointers that this code never
 * frees itself: a removed pair goes to the caller's callback.
 */
#include "foundation/hub/LookupList.h"
#include "platform/Exceptions.h"
#include <algorithm>
#include <cmath>
#include <climits>

static const char* const KLookupListUnit = "QVSrc\\Common\\GLGraphics3\\General\\LookupList";

int32_t LookupDetail::HashSlot(int32_t ID, int32_t size)
{
    if (size <= 0)
        return -1;
    // The unsigned cast keeps the product, and so the fraction, from going negative for negative
    // ids. With ID 2 and size 9, x is about 1.236, the fraction 0.236, scaled 2.12, giving slot 2.
    const double u = double(uint32_t(ID));
    const double x = u * 0.6180339887498949;
    const double frac = x - std::trunc(x);
    // nearbyint rounds under the current rounding mode; a value rounding up to size wraps to 0.
    return int32_t(int64_t(std::nearbyint(frac * size)) % size);
}

int32_t LookupDetail::TableSize(int32_t requested, int32_t count)
{
    int64_t size = requested < 0 ? 0 : requested;
    if (size == 0)
        size = 3 * int64_t(count);
    // At least one slot must stay empty, because the probing loop in FillJumpTable has no counter
    // and ends at a free slot or an equal id. A request of 4 for 10 pairs becomes 11.
    if (size < int64_t(count) + 1)
        size = int64_t(count) + 1;
    return int32_t(std::min<int64_t>(size, INT32_MAX));
}

bool TLookupList::FindIndex(int32_t ID, int32_t& Index) const
{
    return LookupDetail::FindIndex(
        Count(), [this](int32_t i) { return FList[size_t(i)].ID; }, ID, Index);
}

int32_t TLookupList::Add(int32_t ID, void* Item)
{
    // The table points into FList, and an insert can move those pairs, so it must go before the
    // vector changes. It is dropped even when the id turns out to be present.
    DropTable();
    int32_t index;
    if (FindIndex(ID, index))
        return -1;
    FList.insert(FList.begin() + index, TIdItem{ID, Item});
    return index;
}

int32_t TLookupList::AddReplace(int32_t ID, void* Item)
{
    DropTable();
    int32_t index;
    if (FindIndex(ID, index)) {
        FList[size_t(index)].Data = Item;
        return index;
    }
    FList.insert(FList.begin() + index, TIdItem{ID, Item});
    // With the table dropped, this runs the binary search again and so checks that the pair landed
    // where a search finds it.
    Assert(Find(ID) == Item, KLookupListUnit, 549);
    return index;
}

void* TLookupList::Find(int32_t ID) const
{
    if (!FJumpArray.empty()) {
        const int32_t size = int32_t(FJumpArray.size());
        Assert(size <= 999998, KLookupListUnit, 253);
        if (const TIdItem* p = LookupDetail::ProbeJumpTable(FJumpArray, ID))
            return p->Data;
        return nullptr;
    }
    int32_t index;
    return FindIndex(ID, index) ? FList[size_t(index)].Data : nullptr;
}

void TLookupList::RemoveAt(int32_t Index, const TDestroyItemProc& OnFreeItem)
{
    // The pair is copied and erased before the callback runs, so the callback sees a list that no
    // longer holds it.
    const TIdItem pair = FList[size_t(Index)];
    FList.erase(FList.begin() + Index);
    if (OnFreeItem)
        OnFreeItem(pair.ID, pair.Data);
}

void TLookupList::Remove(int32_t ID, const TDestroyItemProc& OnFreeItem)
{
    DropTable();
    int32_t index;
    if (FindIndex(ID, index))
        RemoveAt(index, OnFreeItem);
}

void TLookupList::RemoveRange(int32_t FirstID, int32_t LastID, const TDestroyItemProc& OnFreeItem)
{
    DropTable();
    for (int32_t i = Count() - 1; i >= 0; --i) {
        if (i >= Count()) // a callback may have changed the list
            continue;
        const int32_t id = FList[size_t(i)].ID;
        if (id >= FirstID && id <= LastID)
            RemoveAt(i, OnFreeItem);
    }
}

void TLookupList::Clear(const TDestroyItemProc& OnFreeItem)
{
    DropTable();
    // The count is read afresh on each pass, so pairs that a callback adds meanwhile are removed
    // too.
    while (!FList.empty())
        RemoveAt(Count() - 1, OnFreeItem);
}

const int32_t* TLookupList::IDItems(int32_t Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    return &FList[size_t(Index)].ID;
}

void* TLookupList::PtrItems(int32_t Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    return FList[size_t(Index)].Data;
}

void TLookupList::BuildLookupTable(int32_t Size)
{
    LookupDetail::FillJumpTable(FJumpArray, FList, LookupDetail::TableSize(Size, Count()));
}

bool TLookupList::IsSortedCorrectly() const
{
    for (size_t i = 1; i < FList.size(); ++i)
        if (FList[i].ID < FList[i - 1].ID)
            return false;
    return true;
}
