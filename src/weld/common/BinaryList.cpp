/*
 * Hands out serial numbers to objects and uses them as sort and search keys for two containers of
 * plain pointers, neither of which deletes the objects. The list bisects the objects' own numbers
 * and closes the gap on removal. The set copies each number into its entry, sorts once, then
 * answers look-ups from a slot table or by bisection. Both must be filled, then sorted, then
 * searched.
 */
#include "weld/common/BinaryList.h"
#include <QtGlobal>
#include <algorithm>
#include <atomic>

namespace {
// Starts at 1 because a null pointer compares as 0, so no object ties with null.
std::atomic<uint64_t> NextSerial{1};
}

TSerialObj::TSerialObj() : FSerialId(NextSerial.fetch_add(1, std::memory_order_relaxed)) {}

// A copy is a new object with its own identity.
TSerialObj::TSerialObj(const TSerialObj&) : TSerialObj() {}

bool TBinaryList::Find(const TSerialObj* aObj, int32_t& Index) const
{
    if (FItems.empty()) {
        Index = -1;
        return false;
    }
    int32_t lo = 0;
    int32_t hi = Count() - 1;
    int32_t probe = hi;
    // The last item is probed first, so a key beyond the end stops after one comparison, with lo
    // equal to hi.
    do {
        const int32_t c = CompareIdentity(aObj, FItems[size_t(probe)]);
        if (c == 0) {
            Index = probe;
            return true;
        }
        if (c > 0)
            lo = probe;
        else
            hi = probe;
        probe = (lo + hi) / 2;
    } while (hi - lo >= 2);
    // With two or more items the loop never probes index 0, so lo still has to be compared here.
    Index = lo;
    if (FItems[size_t(lo)] == aObj)
        return true;
    if (FItems[size_t(hi)] == aObj) {
        // Only an unsorted list gets here.
        qWarning("TBinaryList: list not sorted");
        return false;
    }
    return false;
}

int32_t TBinaryList::FindIndex(const TSerialObj* aObj) const
{
    int32_t i;
    return Find(aObj, i) ? i : -1;
}

bool TBinaryList::RemoveObj(const TSerialObj* aObj)
{
    int32_t i;
    if (!Find(aObj, i))
        return false;
    Delete(i);
    return true;
}

void TBinaryList::SortObjects()
{
    if (FItems.size() > 1)
        std::sort(FItems.begin(), FItems.end(), IdentityLess);
}

void TIdentitySet::SortObjects()
{
    // Entries move here but FGone does not, so a mark set earlier would end up on another object.
    FFirst = 0;
    FSlot.clear();
    if (FItems.empty())
        return;
    uint64_t lo = FItems.front().Key, hi = lo;
    for (const TEntry& e : FItems) {
        lo = std::min(lo, e.Key);
        hi = std::max(hi, e.Key);
    }
    // Bounds the table by the entry count: 10 entries allow a spread of up to 144, and anything
    // wider is sorted by comparison, leaving FSlot empty.
    if (hi - lo > 8 * uint64_t(FItems.size()) + 64) {
        std::sort(FItems.begin(), FItems.end(), [](const TEntry& a, const TEntry& b) { return a.Key < b.Key; });
        return;
    }
    // Serial numbers close together (objects made in one run): a counting sort, whose counts
    // also give each number's first entry. Entries of one number are one object, so their order
    // does not matter.
    FKey0 = lo;
    FSlot.assign(size_t(hi - lo) + 2, 0);
    for (const TEntry& e : FItems)
        ++FSlot[size_t(e.Key - lo) + 1];
    // Keys 7, 5, 7 give counts 0, 1, 0, 2, which become starts 0, 1, 1, 3; the finished table is
    // 0, -1, 1.
    for (size_t k = 1; k < FSlot.size(); ++k)
        FSlot[k] += FSlot[k - 1];
    std::vector<TEntry> sorted(FItems.size());
    std::vector<int32_t> fill(FSlot.begin(), FSlot.end() - 1);
    for (const TEntry& e : FItems)
        sorted[size_t(fill[size_t(e.Key - lo)]++)] = e;
    FItems = std::move(sorted);
    // FSlot[k] is where number lo + k starts; -1 where it has no entry.
    FSlot.pop_back();
    for (size_t k = 0; k < FSlot.size(); ++k)
        if (fill[k] == FSlot[k])
            FSlot[k] = -1;
}

TSerialObj* TIdentitySet::First() const
{
    // Marks are never cleared, so FFirst only moves forward and repeated calls share one pass over
    // the entries.
    while (FFirst < FItems.size() && FGone[FFirst])
        ++FFirst;
    return FFirst < FItems.size() ? FItems[FFirst].Obj : nullptr;
}

size_t TIdentitySet::LowerBound(const TSerialObj* aObj) const
{
    const uint64_t key = KeyOf(aObj);
    if (!FSlot.empty()) {
        // Returning the size makes the callers' loops end at once.
        if (key < FKey0 || key - FKey0 >= FSlot.size())
            return FItems.size();
        const int32_t i = FSlot[size_t(key - FKey0)];
        return i < 0 ? FItems.size() : size_t(i);
    }
    return size_t(
        std::lower_bound(FItems.begin(), FItems.end(), key, [](const TEntry& e, uint64_t k) { return e.Key < k; }) -
        FItems.begin());
}

bool TIdentitySet::RemoveObj(const TSerialObj* aObj)
{
    // An object added twice has adjacent entries, and each call removes one of them.
    for (size_t i = LowerBound(aObj); i < FItems.size() && FItems[i].Obj == aObj; ++i)
        if (!FGone[i]) {
            FGone[i] = true;
            --FLive;
            return true;
        }
    return false;
}

bool TIdentitySet::Contains(const TSerialObj* aObj) const
{
    for (size_t i = LowerBound(aObj); i < FItems.size() && FItems[i].Obj == aObj; ++i)
        if (!FGone[i])
            return true;
    return false;
}
