#pragma once
// The property and action hub. Owners publish what they offer now: properties as typed values into
// PropPub, actions (only while they can run) into ActionPub; menus, buttons and edits read, trigger
// and set them by 32-bit ids made from names. Model changes only call StateChanged; the main
// window's idle pass republishes and clears the flag.
#include "foundation/hub/DataPublisher.h"
#include "foundation/hub/LookupList.h"
#include <QString>
#include <memory>

class QObject;

// The hub id of a property or action name: FNV-1a over the UTF-16LE bytes, low 29 bits; bit 30 for
// "AID_"/"AIDS_", bit 29 for "PIDS_"/"AIDS_" or a leading "L" (removed first; the id is then
// negated). The empty name gives 0.
int32_t PropNameToID(const QString& Name);
// The id of a Latin-1 property or action name (a literal in code).
inline int32_t PropID(const char* Name) { return PropNameToID(QString::fromLatin1(Name)); }
// IsNegative: ID < 0; on the absolute value IsAction is bit 30, IsList bit 29 (or IsNegative).
void DecodePropID(int32_t ID, bool& IsNegative, bool& IsAction, bool& IsList);
bool IsActionID(int32_t ID);

// A property owner registered with the hub.
class IPropQuery {
public:
    virtual ~IPropQuery() = default;
    // A new value owned by the caller, or null.
    virtual std::unique_ptr<TData> GetPropData(int32_t PayloadID) = 0;
    // Applies a property value; true when handled. The value stays the caller's.
    virtual bool SetPropData(const TData* D) = 0;
};

class IPropPublisher : public IPropQuery {
public:
    // Applies every value of the list.
    virtual void SetPropBatch(const TDataList* Datalist) = 0;
};

class TPropertyHub {
public:
    TPropertyHub();
    ~TPropertyHub();
    TPropertyHub(const TPropertyHub&) = delete;
    TPropertyHub& operator=(const TPropertyHub&) = delete;

    // Replaces any owner of ID; a negative ID or a null owner registers nothing.
    void RegisterOrical(int32_t ID, std::shared_ptr<IPropQuery> aOrical);
    void UnRegisterOrical(int32_t ID);
    std::shared_ptr<IPropQuery> FindOrical(int32_t ID) const;

    // Hands D to the owner of OwnerID; its answer is the result (false without an owner or for a
    // null D). The hub owns D and frees it in every case, also when the owner raises.
    bool SetProperty(std::unique_ptr<TData> D, int32_t OwnerID);
    // Calls aOrical's SetPropData for every value in list order, ignoring the answers.
    void LazySetbatchProps(IPropQuery* aOrical, const TDataList* Datalist);
    // Calls the published action's handler; nothing when the action is not published.
    void TriggerAction(int32_t AID, QObject* Sender);

    // Only marks the published state invalid.
    void StateChanged() { FStateInvalid = true; }
    bool StateHasChanged() const { return FStateInvalid; }
    void SetStateHasChanged(bool Value) { FStateInvalid = Value; }

    // The current property list (null before the first publication).
    TDataList* GetPublishedProplist() const;
    // The published value (action list for action ids, else property list); null unless OwnerID is
    // 0. The value stays the hub's.
    TData* PeekPublishedData(int32_t OwnerID, int32_t PayloadID) const;
    // True when the id is published and yields the asked type; Value is untouched otherwise.
    bool PeekPropVal(int32_t PID, int32_t& Value) const;
    bool PeekPropVal(int32_t PID, uint32_t& Value) const;
    bool PeekPropVal(int32_t PID, bool& Value) const;
    bool PeekPropVal(int32_t PID, float& Value) const;
    TDataAction* PeekActionVal(int32_t AID) const;
    // A copy owned by the caller: the owner's GetPropData for OwnerID != 0, else the published value.
    std::unique_ptr<TData> GetDataCopy(int32_t OwnerID, int32_t PayloadID) const;
    // Run-time ids 10001 to 10999; the next one fails an assertion.
    int32_t GetUniquePropID();

    TDataDispatcher& PropPub() { return *FPublishedProps; }
    TDataDispatcher& ActionPub() { return *FActionPub; }

private:
    TLookupInterfaceList<IPropQuery> FOricalList;
    bool FStateInvalid = false;
    std::unique_ptr<TDataDispatcher> FPublishedProps;
    std::unique_ptr<TDataDispatcher> FActionPub;
    int32_t FNextID = 10000;
};

// The process-wide hub, created on first use.
TPropertyHub& GlobalPropertyHub();
// Replaces the process-wide hub by a fresh one (tests).
void ResetGlobalPropertyHub();
