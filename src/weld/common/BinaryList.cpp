#include "weld/common/BinaryList.h"
#include <QtGlobal>
#include <algorithm>
#include <atomic>

namespace {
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
    std::sort(FItems.begin(), FItems.end(), IdentityLess);
    FFirst = 0;
}

TSerialObj* TIdentitySet::First() const
{
    while (FFirst < FItems.size() && FGone[FFirst])
        ++FFirst;
    return FFirst < FItems.size() ? FItems[FFirst] : nullptr;
}

bool TIdentitySet::RemoveObj(const TSerialObj* aObj)
{
    auto it = std::lower_bound(FItems.begin(), FItems.end(), aObj, IdentityLess);
    for (; it != FItems.end() && *it == aObj; ++it) {
        const size_t i = size_t(it - FItems.begin());
        if (!FGone[i]) {
            FGone[i] = true;
            --FLive;
            return true;
        }
    }
    return false;
}
