/*
 * Keeps values in a vector sorted by ascending id, found by binary search or through an optional
 * hash table. A list either owns its values or merely links to those of another list; FReadOnly
 * marks the linking mode, and the first value put into an empty list selects it. Inserting or
 * deleting drops the hash table, which must then be requested again. The publishing classes merge
 * values of the same id into one entry and note in its flags whether it was met again and whether
 * the values differed.
 */
#include "foundation/hub/Datalists.h"
#include "foundation/hub/LookupList.h"
#include "platform/Exceptions.h"

static const char* const KDatalistsUnit = "CoreLib\\CoreObjects\\Datalists";

TDataList::~TDataList() { Clear(); }

// Frees a value taken out of an owning list and leaves a linked one to its owner.
void TDataList::Own(TData* Data) const
{
    if (!FReadOnly)
        delete Data;
}

void TDataList::DropHash()
{
    FCached = false;
    FHashTable.clear();
}

void TDataList::Clear()
{
    DropHash();
    while (!FList.empty())
        DeleteAt(Count() - 1);
}

// Finds the first position whose id is not below ID, which on a miss is where ID must be inserted.
// With ids 10, 20, 30, asking for 20 gives index 1 and true, 25 gives index 2 and false. It relies
// on ascending order, so the id of a listed value must not be changed.
bool TDataList::FindIndex(int32_t ID, int32_t& Index) const
{
    int32_t lo = 0;
    int32_t hi = Count();
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (FList[size_t(mid)]->ID() < ID)
            lo = mid + 1;
        else
            hi = mid;
    }
    Index = lo;
    return lo < Count() && FList[size_t(lo)]->ID() == ID;
}

TData* TDataList::Find(int32_t ID) const
{
    if (FCached && !FHashTable.empty()) {
        const int32_t size = int32_t(FHashTable.size());
        int32_t slot = LookupDetail::HashSlot(ID, size);
        for (int32_t n = 0; n < size; ++n) {
            TData* d = FHashTable[size_t(slot)];
            // An empty slot proves the id absent: entries are not deleted singly, so probe chains
            // have no gaps.
            if (!d)
                return nullptr;
            if (d->ID() == ID)
                return d;
            slot = (slot + 1) % size;
        }
        return nullptr;
    }
    int32_t index;
    return FindIndex(ID, index) ? FList[size_t(index)] : nullptr;
}

bool TDataList::HasRange(int32_t LowID, int32_t HighID) const
{
    int32_t index;
    if (FindIndex(LowID, index))
        return LowID <= HighID;
    // On a miss, index holds the first id above LowID, so one test decides: with ids 10 and 20,
    // the range 12 to 18 fails because 20 is above 18.
    return index < Count() && FList[size_t(index)]->ID() <= HighID;
}

TData* TDataList::GetItems(int32_t Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    return FList[size_t(Index)];
}

void TDataList::InsertAt(int32_t Index, TData* Data)
{
    DropHash();
    FList.insert(FList.begin() + Index, Data);
}

void TDataList::DeleteAt(int32_t Index)
{
    DropHash();
    TData* d = FList[size_t(Index)];
    FList.erase(FList.begin() + Index);
    Own(d);
}

// An empty list switches to owning here; a list that already holds links fails the assertion,
// since mixing the two would make it free foreign values or leak its own.
void TDataList::RequireKeepMode(int Line)
{
    if (FList.empty())
        FReadOnly = false;
    Assert(!FReadOnly, KDatalistsUnit, Line);
}

int32_t TDataList::AddKeep(std::unique_ptr<TData> xNewdata)
{
    RequireKeepMode(510);
    if (!xNewdata)
        return -1;
    int32_t index;
    if (FindIndex(xNewdata->ID(), index))
        return -1; // the duplicate goes with xNewdata
    InsertAt(index, xNewdata.release());
    return index;
}

// The caller keeps ownership even when the link is refused with -1 for a null or an id already
// listed. The value must outlive its use here, as searches read its id.
int32_t TDataList::AddLink(TData* NewDataRef)
{
    if (FList.empty())
        FReadOnly = true;
    Assert(FReadOnly, KDatalistsUnit, 538);
    if (!NewDataRef)
        return -1;
    int32_t index;
    if (FindIndex(NewDataRef->ID(), index))
        return -1;
    InsertAt(index, NewDataRef);
    return index;
}

// Skips the search, so the caller must append in ascending id order, and to a list that is empty
// or already owning.
int32_t TDataList::RawAppendSortedKeep(std::unique_ptr<TData> xNewdata)
{
    if (!xNewdata)
        return -1;
    if (FList.empty())
        FReadOnly = false; // the first value chooses the mode, so the list owns what it appends
    DropHash();
    FList.push_back(xNewdata.release());
    return Count() - 1;
}

void TDataList::Remove(int32_t ID)
{
    int32_t index;
    if (FindIndex(ID, index))
        DeleteAt(index);
}

// Matches the pointer as well as the id, so another object with the same id stays put. A linking
// list drops the link but returns null, having no ownership to hand over.
std::unique_ptr<TData> TDataList::Release(TData* aData)
{
    if (!aData)
        return nullptr;
    int32_t index;
    if (!FindIndex(aData->ID(), index) || FList[size_t(index)] != aData)
        return nullptr;
    DropHash();
    FList.erase(FList.begin() + index);
    return FReadOnly ? nullptr : std::unique_ptr<TData>(aData);
}

void TDataList::Assign(const TDataList* aDatalist)
{
    if (!aDatalist || aDatalist == this)
        return;
    if (FList.empty()) {
        if (aDatalist->FList.empty())
            return;
        FReadOnly = true;
        DropHash();
        // The source is already sorted, so its pointers are taken over in one go; it remains the
        // owner of what it owned.
        FList = aDatalist->FList;
        return;
    }
    Assert(FReadOnly, KDatalistsUnit, 612);
    for (TData* d : aDatalist->FList)
        AddLink(d);
}

void TDataList::CopyDuplicatesFrom(const TDataList* aDataList)
{
    if (aDataList == this)
        return;
    // Clear must run under the old mode: switching to owning first would delete values that were
    // only linked.
    Clear();
    FReadOnly = false;
    if (!aDataList)
        return;
    for (const TData* d : aDataList->FList)
        if (std::unique_ptr<TData> copy = d->Copy())
            RawAppendSortedKeep(std::move(copy));
}

// Moves every value over and leaves the source empty. Where both lists hold an id, the value
// already here wins and the source's is freed: {1, 3} plundering {2, 3} ends as {1, 2, 3}.
void TDataList::Plunder(TDataList* aSrcDatalist)
{
    Assert(aSrcDatalist != nullptr, KDatalistsUnit, 662, QStringLiteral("No Datalist"));
    Assert(!aSrcDatalist->FReadOnly, KDatalistsUnit, 665, QStringLiteral("Src Must not be ReadOnly"));
    if (FList.empty())
        FReadOnly = false;
    Assert(!FReadOnly, KDatalistsUnit, 666, QStringLiteral("Dst Must Not be ReadOnly"));
    if (aSrcDatalist == this)
        return;
    aSrcDatalist->DropHash();
    while (!aSrcDatalist->FList.empty()) {
        std::unique_ptr<TData> d(aSrcDatalist->FList.back());
        aSrcDatalist->FList.pop_back();
        if (!Find(d->ID()))
            AddKeep(std::move(d));
    }
}

// The flags sit in the values themselves, so setting them through a linking list also shows in the
// owner's list.
void TDataList::SetFlag(TDataFlag Att, bool SetAtt)
{
    for (TData* d : FList) {
        if (SetAtt)
            d->IncludeFlag(Att);
        else
            d->ExcludeFlag(Att);
    }
}

bool TDataList::Filter(TDataFlags Mask, TFilterMode FilterMode)
{
    bool deleted = false;
    // Going backwards keeps the indexes still to be visited valid after a deletion.
    for (int32_t i = Count() - 1; i >= 0; --i) {
        const bool match = FList[size_t(i)]->Flags().Contains(Mask);
        // True for a match when matches are to go, and for a non-match when non-matches are to go.
        if (match == (FilterMode == fmRemoveMatches)) {
            DeleteAt(i);
            deleted = true;
        }
    }
    return deleted;
}

void TDataList::SetCached(bool Value)
{
    DropHash();
    if (!Value)
        return;
    const int32_t size = LookupDetail::TableSize(0, Count());
    FHashTable.assign(size_t(size), nullptr);
    // Filled from the end, so if an id is listed twice the later entry gets the slot.
    for (int32_t i = Count() - 1; i >= 0; --i) {
        TData* d = FList[size_t(i)];
        int32_t slot = LookupDetail::HashSlot(d->ID(), size);
        for (int32_t n = 0; n < size; ++n) {
            TData* at = FHashTable[size_t(slot)];
            if (!at) {
                FHashTable[size_t(slot)] = d;
                break;
            }
            if (at->ID() == d->ID())
                break; // refused: an id already met
            slot = (slot + 1) % size;
        }
    }
    FCached = true;
}

// Publishing

template <class TClass, class TValue>
void TPublishedDatalist::PublishTyped(int32_t aID, const TValue& aValue, TPublishMode AddMode, int Line)
{
    RequireKeepMode(Line);
    int32_t index = 0;
    TData* present = nullptr;
    if (AddMode == pmAddNew) {
        // This search is used because it also yields the insertion index, which Find does not.
        if (FindIndex(aID, index))
            present = At(index);
    } else {
        present = Find(aID);
    }
    if (present) {
        present->IncludeFlag(dfCommon);
        if (!present->Flags().Has(dfDifferent) && present->Compare(aValue) != 0)
            present->IncludeFlag(dfDifferent);
        return;
    }
    if (AddMode == pmAddNew)
        InsertAt(index, new TClass(aID, aValue));
}

void TPublishedDatalist::PublishData(int32_t aID, int32_t aValue, TPublishMode AddMode)
{
    PublishTyped<TDataInt>(aID, aValue, AddMode, 764);
}

void TPublishedDatalist::PublishData(int32_t aID, float aValue, TPublishMode AddMode)
{
    PublishTyped<TDataFloat>(aID, aValue, AddMode, 816);
}

void TPublishedDatalist::PublishData(int32_t aID, bool aValue, TPublishMode AddMode)
{
    PublishTyped<TDataBool>(aID, aValue, AddMode, 926);
}

void TPublishedDatalist::PublishData(int32_t aID, const QString& aValue, TPublishMode AddMode)
{
    PublishTyped<TDataString>(aID, aValue, AddMode, 874);
}

void TPublishedDatalist::PublishData(std::unique_ptr<TData> xData, TPublishMode AddMode)
{
    RequireKeepMode(706);
    if (!xData)
        return;
    int32_t index = 0;
    TData* present = nullptr;
    if (AddMode == pmAddNew) {
        if (FindIndex(xData->ID(), index))
            present = At(index);
    } else {
        present = Find(xData->ID());
    }
    if (present) {
        present->IncludeFlag(dfCommon);
        if (!present->Flags().Has(dfDifferent) && present->Compare(xData.get()) != 0)
            present->IncludeFlag(dfDifferent);
        return; // xData is freed
    }
    if (AddMode == pmAddNew)
        InsertAt(index, xData.release());
}

// Keeps the entries published again since the last call, then clears the mark for the next round.
// A value inserted once and not met again goes too.
void TPublishedDatalist::Filter_Common_Data()
{
    Filter(TDataFlags{dfCommon}, fmRemoveNonMatches);
    SetFlag(dfCommon, false);
}

void TActionDatalist::PublishAction(int32_t aID, const TActionProc& aMethod, bool Replace)
{
    RequireKeepMode(1011);
    int32_t index;
    if (FindIndex(aID, index)) {
        TData* present = At(index);
        present->IncludeFlag(dfCommon);
        if (!Replace)
            return;
        if (auto* action = dynamic_cast<TDataAction*>(present)) {
            // The object stays in place, so its flags and links to it survive the new handler.
            action->SetEvent(aMethod);
            return;
        }
        // The id belongs to a value that is no action, so it makes way for a new action at the
        // same index.
        DeleteAt(index);
    }
    InsertAt(index, new TDataAction(aID, aMethod));
}

TActionProc TActionDatalist::GetAction(int32_t aID) const
{
    // The cast gives null for a missing id as well as for another type, and both return an empty
    // handler.
    if (auto* action = dynamic_cast<TDataAction*>(Find(aID)))
        return action->Value();
    return {};
}
