/*
 * Turns successive complete data lists into events about what was removed, changed and added.
 * Update compares the new list with the one it replaces, the change lists and a status set hold
 * the outcome, and the outermost EndUpdate sends it and then frees those lists. BeginUpdate and
 * EndUpdate calls nest and must pair up. The dispatcher passes an event to the single handler
 * first and then to its hook, and can bring late observers up to date.
 */
#include "foundation/hub/DataPublisher.h"
#include "platform/Exceptions.h"

static const char* const KUnit = "QVSrc\\Legacy\\DataPublisher";

void TDataListHook::Signal(TDataList* NewData, TDataList* AllData, TDataStatus DataStatus, TDataCatagory DataCat,
                           QObject* aSender)
{
    FNewData = NewData;
    FAllData = AllData;
    FStatus = DataStatus;
    FDataCat = DataCat;
    FSender = aSender;
    // A destructor does the clearing, so the stored pointers go even when an observer throws.
    struct TClear {
        TDataListHook* H;
        ~TClear()
        {
            H->FNewData = nullptr;
            H->FAllData = nullptr;
            H->FSender = nullptr;
        }
    } clear{this};
    SignalAll(FNewData, FAllData, FStatus, FDataCat, FSender);
}

TDataPublisher::~TDataPublisher()
{
    FreeChangeLists();
    FPublishedData.reset();
}

void TDataPublisher::FreeChangeLists()
{
    // Link lists before the lists that own their values.
    FAddedData.reset();
    FChangedData.reset();
    FRemovedData.reset();
    FOldData.reset();
    FPreviewData.reset();
}

void TDataPublisher::BeginUpdate()
{
    // FUpdating is already back to 0 while signals go out, so this flag, not the count, catches an
    // observer that starts another update.
    Assert(!FSignalling, KUnit, 0, QStringLiteral("Update while signalling"));
    if (FUpdating == 0) {
        FStatusSet = {};
        FreeChangeLists();
    }
    ++FUpdating;
}

void TDataPublisher::EndUpdate(QObject* Sender)
{
    if (FUpdating <= 0)
        return;
    if (--FUpdating > 0)
        return;
    FSignalling = true;
    try {
        Signal(Sender);
    } catch (...) {
        // A throwing observer ends the round: the remaining statuses are not sent, but flag and
        // lists are reset so that a later update can start.
        FSignalling = false;
        FreeChangeLists();
        throw;
    }
    FSignalling = false;
    FreeChangeLists();
}

void TDataPublisher::Signal(QObject* Sender)
{
    TDataList* all = FPublishedData.get();
    if (FStatusSet.Has(dsRemoved))
        DoDataChanged(FRemovedData.get(), all, dsRemoved, FDataCat, Sender);
    if (FStatusSet.Has(dsChanged))
        DoDataChanged(FChangedData.get(), all, dsChanged, FDataCat, Sender);
    if (FStatusSet.Has(dsAdded))
        DoDataChanged(FAddedData.get(), all, dsAdded, FDataCat, Sender);
    if (FStatusSet.Has(dsRefresh))
        DoDataChanged(all, all, dsRefresh, FDataCat, Sender);
    if (FStatusSet.Has(dsPreview))
        DoDataChanged(FPreviewData.get(), all, dsPreview, FDataCat, Sender);
}

void TDataPublisher::DoDataChanged(TDataList* NewData, TDataList* AllData, TDataStatus Status, TDataCatagory DataCat,
                                   QObject* Sender)
{
    // Refresh passes the current list as NewData, so it needs a list to have been published
    // before.
    Assert(NewData != nullptr, KUnit, 150);
    if (FOnDataChanged)
        FOnDataChanged(NewData, AllData, Status, DataCat, Sender);
}

void TDataPublisher::Update(std::unique_ptr<TDataList> NewData, QObject* Sender)
{
    BeginUpdate();
    try {
        Diff(std::move(NewData));
    } catch (...) {
        // The count is taken back by hand, because EndUpdate would signal a half-finished
        // comparison.
        --FUpdating;
        if (FUpdating == 0)
            FreeChangeLists();
        throw;
    }
    EndUpdate(Sender);
}

// Looks up each new value by id in the old list and marks the old ones it meets; the unmarked rest
// was removed. Old 1=5, 2=7, 3=9 against new 1=5, 2=8, 4=1 gives added 4, changed 2 and removed 3.
void TDataPublisher::Diff(std::unique_ptr<TDataList> NewData)
{
    FreeChangeLists();
    FOldData = std::move(FPublishedData);
    FPublishedData = std::move(NewData);

    if (!FOldData) {
        FStatusSet.Include(dsAdded);
        FAddedData = std::make_unique<TDataList>();
        // A null NewData leaves this list empty, not null, which DoDataChanged insists on.
        FAddedData->Assign(FPublishedData.get());
        return;
    }
    if (!FPublishedData) {
        FStatusSet.Include(dsRemoved);
        FRemovedData = std::make_unique<TDataList>();
        // Links are enough here, as FOldData keeps the values alive until the signals are over.
        FRemovedData->Assign(FOldData.get());
        return;
    }

    // Publishing sets dfCommon too, and a mark left from then would hide a removed value from the
    // filter below.
    FOldData->SetFlag(dfCommon, false);
    auto added = std::make_unique<TDataList>();
    auto changed = std::make_unique<TDataList>();
    for (int32_t i = 0; i < FPublishedData->Count(); ++i) {
        TData* value = FPublishedData->GetItems(i);
        TData* old = FOldData->Find(value->ID());
        if (!old) {
            added->AddLink(value);
            continue;
        }
        old->IncludeFlag(dfCommon);
        // A value whose type changed compares as -2 and so counts as changed, as does a flip of
        // dfDifferent with the value unaltered.
        if (value->Compare(old) != 0 || value->Flags().Has(dfDifferent) != old->Flags().Has(dfDifferent))
            changed->AddLink(value);
    }
    if (added->Count() > 0) {
        FAddedData = std::move(added);
        FStatusSet.Include(dsAdded);
    }
    if (changed->Count() > 0) {
        FChangedData = std::move(changed);
        FStatusSet.Include(dsChanged);
    }
    FOldData->Filter(TDataFlags{dfCommon}, fmRemoveMatches);
    if (FOldData->Count() > 0) {
        FRemovedData = std::move(FOldData);
        FStatusSet.Include(dsRemoved);
    }
}

void TDataPublisher::Preview(std::unique_ptr<TDataList> NewData, QObject* Sender)
{
    BeginUpdate();
    FPreviewData = std::move(NewData);
    FStatusSet.Include(dsPreview);
    EndUpdate(Sender);
}

void TDataPublisher::Refresh(QObject* Sender)
{
    BeginUpdate();
    FStatusSet.Include(dsRefresh);
    EndUpdate(Sender);
}

// Dispatcher

TDataDispatcher::~TDataDispatcher() = default;

void TDataDispatcher::DoDataChanged(TDataList* NewData, TDataList* AllData, TDataStatus Status, TDataCatagory DataCat,
                                    QObject* Sender)
{
    TDataPublisher::DoDataChanged(NewData, AllData, Status, DataCat, Sender);
    FOnChangeHook.Signal(NewData, AllData, Status, DataCat, Sender);
}

void TDataDispatcher::HookBeginUpdate()
{
    if (FHookUpdate == 0)
        FTempCount = FOnChangeHook.Count();
    ++FHookUpdate;
}

void TDataDispatcher::HookEndUpdate(QObject* Sender)
{
    if (FHookUpdate <= 0)
        return;
    if (--FHookUpdate > 0)
        return;
    TDataList* current = CurrentData();
    // With 2 observers before the bracket and 4 now, indexes 3 and 2 are called.
    for (int32_t i = FOnChangeHook.Count() - 1; i >= FTempCount; --i) {
        // An observer may detach others during its call, so the index is checked against the
        // present count.
        if (i >= FOnChangeHook.Count())
            continue;
        const TDatalistChangeEvent observer = FOnChangeHook.GetEvent(i);
        observer(current, current, dsRefresh, DataCatagory(), Sender);
    }
}
