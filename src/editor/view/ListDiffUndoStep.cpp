/*
 * Compares two states of a list and records what turns one into the other. Equal elements are
 * paired through the sorted search list, unpaired ones are cloned into the remove and insert
 * lists, and the order of the kept ones is packed into runs. Run positions count kept elements
 * only, which is why a record is applied by erasing first, then permuting, then inserting. The
 * work items only borrow their data.
 */
#include "editor/view/ListDiffUndoStep.h"

std::vector<std::pair<int32_t, int32_t>> TListDiffUndoStep::ExpandPermuteList() const
{
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (const auto& p : PermuteList) {
        // The run {2, 5, -3} expands to (2, 5), (3, 4), (4, 3).
        const int32_t n = std::abs(p.RunCount);
        for (int32_t k = 0; k < n; ++k)
            pairs.emplace_back(p.OldIndex + k, p.RunCount > 0 ? p.NewIndex + k : p.NewIndex - k);
    }
    return pairs;
}

TListDiffSearchList::TListDiffSearchList(std::vector<TListDiffWorkItem>& aItemList)
{
    // FList points into aItemList, so that vector must outlive this object and must not be resized
    // meanwhile.
    FList.reserve(aItemList.size());
    for (size_t i = 0; i < aItemList.size(); ++i) {
        aItemList[i].Index = int32_t(i);
        aItemList[i].InUse = false;
        FList.push_back(&aItemList[i]);
    }
    std::sort(FList.begin(), FList.end(),
              [](const TListDiffWorkItem* a, const TListDiffWorkItem* b) { return a->Data->CompareData(*b->Data) < 0; });
}

int32_t TListDiffSearchList::FindFirstUnused(const TULData* aData, bool Consume)
{
    if (!aData)
        return -1;
    auto lo = std::lower_bound(FList.begin(), FList.end(), aData,
                               [](const TListDiffWorkItem* it, const TULData* d) { return it->Data->CompareData(*d) < 0; });
    TListDiffWorkItem* best = nullptr;
    // The sort leaves equal elements in no fixed order, so the whole equal range is scanned for
    // the lowest unused Index.
    for (auto it = lo; it != FList.end() && (*it)->Data->CompareData(*aData) == 0; ++it)
        if (!(*it)->InUse && (!best || (*it)->Index < best->Index))
            best = *it;
    if (!best)
        return -1;
    if (Consume)
        best->InUse = true;
    return best->Index;
}

std::unique_ptr<TListDiffUndoStep> BuildListStateChange(const TULDataRefs* OldDataList, const TULDataRefs* NewDataList)
{
    if (!OldDataList || !NewDataList)
        return nullptr;
    auto sc = std::make_unique<TListDiffUndoStep>();
    std::vector<TListDiffWorkItem> olds(OldDataList->size()), news(NewDataList->size());
    for (size_t i = 0; i < olds.size(); ++i) {
        olds[i].Data = (*OldDataList)[i];
        olds[i].OldIndex = int32_t(i);
        olds[i].NewIndex = -1;
    }
    for (size_t j = 0; j < news.size(); ++j)
        news[j].Data = (*NewDataList)[j];
    sc->OldCount = int32_t(olds.size());
    sc->NewCount = int32_t(news.size());

    // Matching: equal elements pair up in position order.
    {
        TListDiffSearchList search(olds);
        // Old A B A and new A A C pair old 0 with new 0 and old 2 with new 1; B is then removed at
        // 1 and C inserted at 2.
        for (size_t j = 0; j < news.size(); ++j) {
            news[j].NewIndex = int32_t(j);
            news[j].OldIndex = search.FindFirstUnused(news[j].Data, true);
            if (news[j].OldIndex >= 0)
                olds[size_t(news[j].OldIndex)].NewIndex = int32_t(j);
        }
    }
    for (const TListDiffWorkItem& o : olds)
        if (o.NewIndex < 0)
            sc->RemoveList.push_back({o.OldIndex, o.Data->CloneData()});
    for (const TListDiffWorkItem& n : news)
        if (n.OldIndex < 0)
            sc->InsertList.push_back({n.NewIndex, n.Data->CloneData()});

    // The reordering of the kept elements, as runs.
    std::vector<int32_t> newKeptPos(news.size(), -1);
    // Numbers the kept elements in new order, skipping inserted ones, so that both sides of a pair
    // use the same 0-based count.
    int32_t k = 0;
    for (size_t j = 0; j < news.size(); ++j)
        if (news[j].OldIndex >= 0)
            newKeptPos[j] = k++;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    int32_t kept = 0;
    for (const TListDiffWorkItem& o : olds) {
        if (o.NewIndex < 0)
            continue;
        const int32_t m = newKeptPos[size_t(o.NewIndex)];
        if (m < 0)
            throw EAssertionFailed(QString(), QString::fromLatin1(UndoDataItemUnit), 400);
        pairs.emplace_back(kept++, m);
    }
    // With fewer than two kept elements there is no order to record.
    if (pairs.size() < 2)
        return sc;
    bool reordered = false;
    for (size_t i = 1; i < pairs.size(); ++i)
        reordered = reordered || pairs[i].first != pairs[i].second;
    if (!reordered && pairs[0].first == pairs[0].second)
        return sc;
    TListDiffRun run{pairs[0].first, pairs[0].second, 1};
    // The direction stays 0 until a second element joins the run; a run of one therefore keeps
    // RunCount 1.
    int32_t dir = 0;
    auto emitRun = [&] {
        if (dir == -1)
            run.RunCount = -run.RunCount;
        sc->PermuteList.push_back(run);
    };
    // New positions 2, 1, 0, 3 step by -1, -1, then 3, which gives the runs {0, 2, -3} and {3, 3,
    // 1}.
    for (size_t i = 1; i < pairs.size(); ++i) {
        const int32_t d = pairs[i].second - pairs[i - 1].second;
        if (std::abs(d) == 1 && (dir == 0 || d == dir)) {
            dir = d;
            ++run.RunCount;
        } else {
            emitRun();
            run = {pairs[i].first, pairs[i].second, 1};
            dir = 0;
        }
    }
    // The loop emits a run only when the next one starts, so the last is still open here.
    emitRun();
    return sc;
}
