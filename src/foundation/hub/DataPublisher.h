#pragma once
// Change events and the data publisher. A publisher holds the current data list; Update hands it a
// complete new list, and the publisher works out what was removed, changed and added and signals
// that, in this order, at the outermost end of its update bracket. The lists handed to observers
// are freed right after the signal: observers must not keep them or their values.
#include "foundation/hub/Datalists.h"
#include "foundation/hub/MultiEvent.h"
#include <memory>

class QObject;

enum TDataStatus : uint8_t { dsNone, dsRefresh, dsAdded, dsRemoved, dsChanged, dsPreview };
enum TDataCatagory : uint8_t { dcProperties, dcSettings, dcActions, dcOther };

// A set of TDataStatus in one byte.
struct TDataStatusSet {
    uint8_t Bits = 0;
    constexpr bool Has(TDataStatus s) const { return (Bits >> s) & 1u; }
    constexpr void Include(TDataStatus s) { Bits |= uint8_t(1u << s); }
    constexpr bool Empty() const { return Bits == 0; }
};

using TDatalistChangeEvent =
    TDelegate<void(TDataList* NewData, TDataList* ALLData, TDataStatus Status, TDataCatagory DataCat, QObject* Sender)>;

// The multicast event of data lists.
class TDataListHook : public TMultiEvent<TDatalistChangeEvent> {
public:
    // Stores the arguments, signals every observer, then clears the stored lists and sender.
    void Signal(TDataList* NewData, TDataList* AllData, TDataStatus DataStatus, TDataCatagory DataCat,
                QObject* aSender);

    TDataList* NewData() const { return FNewData; }
    TDataList* AllData() const { return FAllData; }
    TDataStatus Status() const { return FStatus; }
    TDataCatagory DataCat() const { return FDataCat; }
    QObject* Sender() const { return FSender; }

private:
    TDataList* FNewData = nullptr;
    TDataList* FAllData = nullptr;
    TDataCatagory FDataCat = dcProperties;
    TDataStatus FStatus = dsNone;
    QObject* FSender = nullptr;
};

class TDataPublisher {
public:
    TDataPublisher() = default;
    TDataPublisher(const TDataPublisher&) = delete;
    TDataPublisher& operator=(const TDataPublisher&) = delete;
    virtual ~TDataPublisher();

    // The current values (null before the first Update and after an Update with null).
    TDataList* CurrentData() const { return FPublishedData.get(); }
    TDataCatagory DataCatagory() const { return FDataCat; }
    void SetDataCatagory(TDataCatagory Value) { FDataCat = Value; }
    const TDatalistChangeEvent& OnDataChanged() const { return FOnDataChanged; }
    void SetOnDataChanged(const TDatalistChangeEvent& Value) { FOnDataChanged = Value; }

    // Takes NewData as the current list and signals the differences from the previous one.
    void Update(std::unique_ptr<TDataList> NewData, QObject* Sender);
    // Takes NewData as the preview list and signals dsPreview.
    void Preview(std::unique_ptr<TDataList> NewData, QObject* Sender);
    // Signals dsRefresh with the current list.
    void Refresh(QObject* Sender);

    // The update bracket; signals go out at the outermost EndUpdate. Calling Update, Preview or
    // Refresh from inside a signal of the same publisher fails an assertion (the lists being
    // signalled would be freed under the observer).
    void BeginUpdate();
    void EndUpdate(QObject* Sender);
    bool Updating() const { return FUpdating > 0; }

protected:
    virtual void DoDataChanged(TDataList* NewData, TDataList* AllData, TDataStatus Status, TDataCatagory DataCat,
                               QObject* Sender);

private:
    void FreeChangeLists();
    void Diff(std::unique_ptr<TDataList> NewData);
    void Signal(QObject* Sender);

    std::unique_ptr<TDataList> FPublishedData;
    int32_t FUpdating = 0;
    bool FSignalling = false;
    TDataStatusSet FStatusSet;
    TDataCatagory FDataCat = dcProperties;
    std::unique_ptr<TDataList> FAddedData;   // links into FPublishedData
    std::unique_ptr<TDataList> FChangedData; // links into FPublishedData
    std::unique_ptr<TDataList> FRemovedData; // owns the removed old values, or links into FOldData
    std::unique_ptr<TDataList> FPreviewData;
    std::unique_ptr<TDataList> FOldData;
    TDatalistChangeEvent FOnDataChanged;
};

// A publisher with a multicast hook for any number of observers.
class TDataDispatcher : public TDataPublisher {
public:
    TDataDispatcher() = default;
    ~TDataDispatcher() override;

    TDataListHook& OnDataChangeEvent() { return FOnChangeHook; }

    // A counted bracket for attaching observers: the outermost HookEndUpdate calls every observer
    // attached since the outermost HookBeginUpdate, newest first, with the current list as dsRefresh,
    // so late subscribers get the present state. An unmatched HookEndUpdate does nothing.
    void HookBeginUpdate();
    void HookEndUpdate(QObject* Sender);

protected:
    void DoDataChanged(TDataList* NewData, TDataList* AllData, TDataStatus Status, TDataCatagory DataCat,
                       QObject* Sender) override;

private:
    TDataListHook FOnChangeHook;
    int32_t FHookUpdate = 0;
    int32_t FTempCount = 0;
};
