#pragma once
// The difference between an old and a new state of one list of comparable elements, as a compact
// change record: removed elements (old positions and copies), inserted elements (new positions
// and copies) and the reordering of the shared elements as runs. A record applies either way.
#include "foundation/geometry/GLTypes.h"
#include "platform/Exceptions.h"
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

// A run of the reordering: |RunCount| elements at old positions OldIndex, OldIndex + 1, ... go to
// NewIndex, NewIndex + 1, ... (RunCount > 0) or NewIndex, NewIndex - 1, ... (RunCount < 0).
inline constexpr const char* UndoDataItemUnit = "QVSrc\\Common\\GLGraphics3\\General\\UndoDataItemClass";

struct TListDiffRun {
    int32_t OldIndex = 0;
    int32_t NewIndex = 0;
    int32_t RunCount = 0;
};

struct TListDiffElement {
    int32_t Index = 0;
    std::unique_ptr<TULData> RawData;
};

struct TListDiffUndoStep {
    std::vector<TListDiffElement> RemoveList; // old positions, ascending
    std::vector<TListDiffRun> PermuteList;
    std::vector<TListDiffElement> InsertList; // new positions, ascending
    int32_t OldCount = 0;
    int32_t NewCount = 0;

    bool IsEmpty() const { return RemoveList.empty() && PermuteList.empty() && InsertList.empty(); }
    // Single (old, new) pairs of the runs.
    std::vector<std::pair<int32_t, int32_t>> ExpandPermuteList() const;
};

// A work item while a change is built.
struct TListDiffWorkItem {
    const TULData* Data = nullptr;
    int32_t OldIndex = -1;
    int32_t NewIndex = -1;
    bool InUse = false;
    int32_t Index = 0;
};

// The old list's work items sorted by their data, for matching equal elements in position order.
class TListDiffSearchList {
public:
    explicit TListDiffSearchList(std::vector<TListDiffWorkItem>& aItemList);
    // The position of the first unused item equal to aData, or -1; with Consume it is marked used.
    int32_t FindFirstUnused(const TULData* aData, bool Consume);

private:
    std::vector<TListDiffWorkItem*> FList;
};

using TULDataRefs = std::vector<const TULData*>;

// Null when either list is null. The lists are only read.
std::unique_ptr<TListDiffUndoStep> BuildListStateChange(const TULDataRefs* OldDataList, const TULDataRefs* NewDataList);

// Applies a record to a list that owns its elements: DoApply turns the old state into the new one,
// else back. A list of the wrong count is left alone (a redo on a list already at the new count
// fails its consistency check).
template <class T>
void ApplyStateChange(std::vector<std::unique_ptr<T>>* CurrList, const TListDiffUndoStep* SC, bool DoApply)
{
    if (!CurrList || !SC)
        return;
    auto& L = *CurrList;
    if (int32_t(L.size()) != (DoApply ? SC->OldCount : SC->NewCount)) {
        if (DoApply && int32_t(L.size()) == SC->NewCount)
            throw EAssertionFailed(QStringLiteral("ApplyRedo - count mismatch"), QString::fromLatin1(UndoDataItemUnit),
                                   285);
        return;
    }
    // Redo takes out the removed elements, reorders, puts in the inserted ones; undo the reverse.
    const auto& out = DoApply ? SC->RemoveList : SC->InsertList;
    const auto& in = DoApply ? SC->InsertList : SC->RemoveList;
    for (auto it = out.rbegin(); it != out.rend(); ++it)
        L.erase(L.begin() + it->Index);
    const auto pairs = SC->ExpandPermuteList();
    if (!pairs.empty()) {
        std::vector<std::unique_ptr<T>> aside = std::move(L);
        L.clear();
        L.resize(aside.size());
        for (const auto& [o, n] : pairs)
            L[size_t(DoApply ? n : o)] = std::move(aside[size_t(DoApply ? o : n)]);
    }
    for (const auto& c : in) {
        std::unique_ptr<TULData> d = c.RawData->CloneData();
        L.insert(L.begin() + c.Index, std::unique_ptr<T>(static_cast<T*>(d.release())));
    }
}
