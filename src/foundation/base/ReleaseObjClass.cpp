/*
 * Carries out the share counting of TReleaseObj and the editing of lists whose entries each hold
 * one share. Adding, inserting, extracting and moving entries leave the counts alone, because the
 * share passes along with the pointer. Only AddRefs takes new shares, and FreeRefs gives back
 * those still in the list.
 */
#include "foundation/base/ReleaseObjClass.h"
#include "platform/Exceptions.h"
#include <algorithm>

static const char* const KReleaseObjClassUnit = "QVSrc\\Common\\GLGraphics3\\General\\ReleaseObjClass";

int32_t TReleaseObj::AddRef() { return FRefCount.fetch_add(1, std::memory_order_acq_rel) + 1; }

int32_t TReleaseObj::Release()
{
    // fetch_sub yields the old count, hence the extra -1: from 2 it gives 1, and from 0, the
    // owner's share alone, it gives -1 and destroys the object. The result stays in a local
    // because the members are gone after the delete.
    const int32_t n = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n < 0)
        delete this;
    return n;
}

void TReleaseObj::Destroy()
{
    Assert(RefCount() < 0, KReleaseObjClassUnit, 204);
    delete this;
}

int32_t TReleaseList::Add(TReleaseObj* Item)
{
    FItems.push_back(Item);
    return Count() - 1;
}

void TReleaseList::Insert(int32_t Index, TReleaseObj* Item)
{
    if (Index < 0 || Index > Count())
        throw EArgumentOutOfRange(QStringLiteral("List index out of bounds (%1)").arg(Index));
    // Counts the entries pushed back: inserting at 2 in a list of 5 adds 3.
    FShifted += Count() - Index;
    FItems.insert(FItems.begin() + Index, Item);
}

void TReleaseList::InsertAll(int32_t Index, const std::vector<TReleaseObj*>& Items)
{
    if (Index < 0 || Index > Count())
        throw EArgumentOutOfRange(QStringLiteral("List index out of bounds (%1)").arg(Index));
    if (!Items.empty())
        FShifted += Count() - Index;
    FItems.insert(FItems.begin() + Index, Items.begin(), Items.end());
}

TReleaseObj* TReleaseList::Extract(int32_t Index)
{
    // at() throws for a bad index, a negative one included since it converts to a huge size_t,
    // before anything changes.
    TReleaseObj* item = FItems.at(size_t(Index));
    FShifted += Count() - Index - 1;
    FItems.erase(FItems.begin() + Index);
    return item;
}

std::vector<TReleaseObj*> TReleaseList::ExtractIf(const std::function<bool(TReleaseObj*)>& Take)
{
    std::vector<TReleaseObj*> taken;
    size_t kept = 0;
    for (size_t i = 0; i < FItems.size(); ++i) {
        TReleaseObj* item = FItems[i];
        if (Take(item)) {
            taken.push_back(item);
            continue;
        }
        if (kept != i)
            ++FShifted;
        // Kept entries slide down over the gaps: taking b from a, b, c, d moves c to 1 and d to 2,
        // which counts two shifts.
        FItems[kept++] = item;
    }
    FItems.resize(kept);
    return taken;
}

int32_t TReleaseList::IndexOf(const TReleaseObj* Item) const
{
    // Compares pointers, so an object entered twice yields its first position.
    const auto it = std::find(FItems.begin(), FItems.end(), Item);
    return it == FItems.end() ? -1 : int32_t(it - FItems.begin());
}

void TReleaseList::Exchange(int32_t A, int32_t B) { std::swap(FItems.at(size_t(A)), FItems.at(size_t(B))); }

void TReleaseList::Move(int32_t CurIndex, int32_t NewIndex)
{
    if (CurIndex == NewIndex)
        return;
    // Both positions are checked first, so a bad move leaves the entry where it was.
    for (const int32_t index : {CurIndex, NewIndex})
        if (index < 0 || index >= Count())
            throw EArgumentOutOfRange(QStringLiteral("List index out of bounds (%1)").arg(index));
    TReleaseObj* item = Extract(CurIndex);
    // NewIndex is the final position, counted after the removal: moving 0 to 2 in A, B, C, D gives
    // B, C, A, D.
    Insert(NewIndex, item);
}

void TReleaseList::FreeRefs()
{
    // Entries are taken out before their release, so a destructor that looks at this list sees
    // only the entries still held.
    while (!FItems.empty()) {
        TReleaseObj* item = FItems.back();
        FItems.pop_back();
        TReleaseObj::FreeRelease(item);
    }
}

void TRefList::AddRefs(const TReleaseList* TL)
{
    if (!TL)
        return;
    // By index up to the starting count, so that AddRefs(this) doubles the list safely.
    const int32_t n = TL->Count();
    for (int32_t i = 0; i < n; ++i) {
        TReleaseObj* item = TL->Items(i);
        // Null entries are copied as null, which keeps the positions in step with TL.
        if (item)
            item->AddRef();
        Add(item);
    }
}
