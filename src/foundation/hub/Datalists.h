#pragma once
// Data lists: typed values kept sorted by id, at most one value per id. A list either keeps (owns)
// its values or links to values owned elsewhere; the first value that enters an empty list chooses
// the mode, and adding in the other mode to a non-empty list fails an assertion.
#include "foundation/hub/Data.h"
#include <memory>
#include <vector>

enum TPublishMode { pmAddNew, pmUpdate };
enum TFilterMode { fmRemoveMatches, fmRemoveNonMatches };

class TDataList {
public:
    TDataList() = default;
    TDataList(const TDataList&) = delete;
    TDataList& operator=(const TDataList&) = delete;
    virtual ~TDataList();

    // True in link mode: the list refers to values owned elsewhere and never frees them.
    bool IsReadOnly() const { return FReadOnly; }
    int32_t Count() const { return int32_t(FList.size()); }

    // Deletes every value from the last to the first (freed in keep mode); the mode stays.
    void Clear();
    TData* Find(int32_t ID) const;
    bool Has(int32_t ID) const { return Find(ID) != nullptr; }
    // True when some value's id lies in [LowID, HighID].
    bool HasRange(int32_t LowID, int32_t HighID) const;
    // The value at a position; null when out of range.
    TData* GetItems(int32_t Index) const;

    // Inserts at the sorted place (keep mode) and returns the position; a present id gives -1 and
    // the new value is freed.
    int32_t AddKeep(std::unique_ptr<TData> xNewdata);
    // The same in link mode; a present id gives -1.
    int32_t AddLink(TData* NewDataRef);
    // Appends with no order, duplicate or mode check (an empty list goes into keep mode); the
    // caller guarantees ascending ids.
    int32_t RawAppendSortedKeep(std::unique_ptr<TData> xNewdata);
    // Deletes the value with that id (freed in keep mode).
    void Remove(int32_t ID);
    // When aData is this list's value for its id, takes it out without freeing it: in keep mode the
    // caller gets the ownership back; in link mode nothing is owned and null is returned.
    std::unique_ptr<TData> Release(TData* aData);
    // Fills with links to another list's values (ids already present keep their value).
    void Assign(const TDataList* aDatalist);
    // Clear, then a copy of every source value (keep mode).
    void CopyDuplicatesFrom(const TDataList* aDataList);
    // Moves every value of a keep-mode source into this keep-mode list; ids already here win and
    // the source's duplicates are freed. The source ends empty.
    void Plunder(TDataList* aSrcDatalist);
    // Includes or excludes one flag on every value.
    void SetFlag(TDataFlag Att, bool SetAtt);
    // Deletes the values whose flags contain every flag of Mask (or the others); true when any went.
    bool Filter(TDataFlags Mask, TFilterMode FilterMode);

    // While true, finds use a hash table; every change drops it, so set it again after changes.
    bool Cached() const { return FCached; }
    void SetCached(bool Value);

protected:
    // Binary search: found or not, and the position (the insertion point when not found).
    bool FindIndex(int32_t ID, int32_t& Index) const;
    void InsertAt(int32_t Index, TData* Data);
    void DeleteAt(int32_t Index);
    // Puts an empty list into keep mode, then asserts keep mode.
    void RequireKeepMode(int Line);
    TData* At(int32_t Index) const { return FList[size_t(Index)]; }

private:
    void DropHash();
    void Own(TData* Data) const;

    bool FReadOnly = false;
    std::vector<TData*> FList;
    std::vector<TData*> FHashTable;
    bool FCached = false;
};

// The list a property publisher fills.
class TPublishedDatalist : public TDataList {
public:
    // pmAddNew inserts a new value, or on a present id marks it dfCommon and, unless it already
    // has dfDifferent, dfDifferent when the values differ; the stored value is never overwritten.
    // pmUpdate only marks a present id and adds nothing.
    void PublishData(int32_t aID, int32_t aValue, TPublishMode AddMode = pmAddNew);
    void PublishData(int32_t aID, float aValue, TPublishMode AddMode = pmAddNew);
    void PublishData(int32_t aID, bool aValue, TPublishMode AddMode = pmAddNew);
    void PublishData(int32_t aID, const QString& aValue, TPublishMode AddMode = pmAddNew);
    void PublishData(int32_t aID, const char* aValue, TPublishMode AddMode = pmAddNew) = delete;
    // The list takes xData: inserted when pmAddNew finds its id absent, freed otherwise.
    void PublishData(std::unique_ptr<TData> xData, TPublishMode AddMode = pmAddNew);
    // Keeps only the values marked dfCommon, then clears that flag.
    void Filter_Common_Data();

private:
    template <class TClass, class TValue>
    void PublishTyped(int32_t aID, const TValue& aValue, TPublishMode AddMode, int Line);
};

// The list an action publisher fills.
class TActionDatalist : public TDataList {
public:
    // A present id is marked dfCommon; without Replace the first handler stays. With Replace an
    // action's handler is replaced, and a value of another class gives way to a new action.
    void PublishAction(int32_t aID, const TActionProc& aMethod, bool Replace = false);
    // The handler of the action with that id; an empty one when there is none.
    TActionProc GetAction(int32_t aID) const;
};
