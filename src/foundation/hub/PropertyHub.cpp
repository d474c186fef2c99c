/*
 * Turns names into ids and routes reads, writes and action calls by those ids. Published values
 * live in two dispatchers, one for properties and one for actions, and the action bit of an id
 * picks which one is read. Owner id 0 stands for the published values; other owner ids lead to
 * registered objects, which are asked directly. The hub itself is reached through a single lazily
 * created instance.
 */
#include "foundation/hub/PropertyHub.h"
#include "platform/Exceptions.h"

static const char* const KPropertyHubUnit = "CoreLib\\CoreObjects\\PropertyOrical";

int32_t PropNameToID(const QString& Name)
{
    if (Name.isEmpty())
        return 0;
    QStringView text(Name);
    const bool list = text.startsWith(u'L');
    if (list)
        text = text.mid(1);
    // The hash runs over the text without its leading L, so "LPIDS_X" gets exactly the negated id
    // of "PIDS_X". Any name starting with a capital L is treated this way, whatever follows.
    uint32_t hash = 2166136261u;
    for (QChar ch : text) {
        const char16_t unit = ch.unicode();
        for (uint32_t byte : {uint32_t(unit & 0xFF), uint32_t(unit >> 8)}) {
            hash ^= byte;
            hash *= 16777619u;
        }
    }
    uint32_t id = hash & 0x1FFFFFFFu;
    const bool aids = text.startsWith(u"AIDS_");
    if (aids || text.startsWith(u"AID_"))
        id |= 0x40000000u;
    if (list || aids || text.startsWith(u"PIDS_"))
        id |= 0x20000000u;
    // The id uses bits 0 to 30 at most, so it fits a positive int32_t and negating it cannot
    // overflow.
    return list ? -int32_t(id) : int32_t(id);
}

void DecodePropID(int32_t ID, bool& IsNegative, bool& IsAction, bool& IsList)
{
    IsNegative = ID < 0;
    // Subtracting in unsigned arithmetic stays defined for the lowest int32_t, whose absolute
    // value does not fit a signed one.
    const uint32_t a = IsNegative ? uint32_t(0) - uint32_t(ID) : uint32_t(ID);
    IsAction = (a & 0x40000000u) != 0;
    IsList = (a & 0x20000000u) != 0 || IsNegative;
}

bool IsActionID(int32_t ID)
{
    bool negative, action, list;
    DecodePropID(ID, negative, action, list);
    return action;
}

TPropertyHub::TPropertyHub()
    : FPublishedProps(std::make_unique<TDataDispatcher>()), FActionPub(std::make_unique<TDataDispatcher>())
{
}

TPropertyHub::~TPropertyHub()
{
    FPublishedProps.reset();
    FActionPub.reset();
    FOricalList.Clear();
}

void TPropertyHub::RegisterOrical(int32_t ID, std::shared_ptr<IPropQuery> aOrical)
{
    if (ID < 0 || !aOrical)
        return;
    // Add refuses an id that is present, so without this removal the former owner would stay
    // registered.
    FOricalList.Remove(ID);
    FOricalList.Add(ID, std::move(aOrical));
}

void TPropertyHub::UnRegisterOrical(int32_t ID) { FOricalList.Remove(ID); }

std::shared_ptr<IPropQuery> TPropertyHub::FindOrical(int32_t ID) const { return FOricalList.Find(ID); }

bool TPropertyHub::SetProperty(std::unique_ptr<TData> D, int32_t OwnerID)
{
    if (!D)
        return false;
    // Held for the call, so an owner that unregisters itself while handling stays alive.
    const std::shared_ptr<IPropQuery> owner = FindOrical(OwnerID);
    return owner ? owner->SetPropData(D.get()) : false;
}

void TPropertyHub::LazySetbatchProps(IPropQuery* aOrical, const TDataList* Datalist)
{
    if (!aOrical || !Datalist)
        return;
    // The list keeps its values; the owner just gets a pointer to each for the duration of the
    // call.
    for (int32_t i = 0; i < Datalist->Count(); ++i)
        aOrical->SetPropData(Datalist->GetItems(i));
}

void TPropertyHub::TriggerAction(int32_t AID, QObject* Sender)
{
    const TDataAction* action = PeekActionVal(AID);
    if (!action)
        return;
    // A copy: the handler may republish the actions, which frees the published value.
    const TActionProc handler = action->Value();
    if (handler)
        handler(Sender);
}

TDataList* TPropertyHub::GetPublishedProplist() const { return FPublishedProps->CurrentData(); }

TData* TPropertyHub::PeekPublishedData(int32_t OwnerID, int32_t PayloadID) const
{
    if (OwnerID != 0)
        return nullptr;
    const TDataList* list = IsActionID(PayloadID) ? FActionPub->CurrentData() : FPublishedProps->CurrentData();
    return list ? list->Find(PayloadID) : nullptr;
}

template <class T>
static bool Peek(const TPropertyHub& hub, int32_t PID, T& Value)
{
    // The type of Value selects the Get overload, and a value that cannot supply that type makes
    // the result false.
    const TData* d = hub.PeekPublishedData(0, PID);
    return d && d->Get(Value);
}

bool TPropertyHub::PeekPropVal(int32_t PID, int32_t& Value) const { return Peek(*this, PID, Value); }
bool TPropertyHub::PeekPropVal(int32_t PID, uint32_t& Value) const { return Peek(*this, PID, Value); }
bool TPropertyHub::PeekPropVal(int32_t PID, bool& Value) const { return Peek(*this, PID, Value); }
bool TPropertyHub::PeekPropVal(int32_t PID, float& Value) const { return Peek(*this, PID, Value); }

TDataAction* TPropertyHub::PeekActionVal(int32_t AID) const
{
    // The cast gives null both when nothing is published under the id and when the value there is
    // not an action.
    return dynamic_cast<TDataAction*>(PeekPublishedData(0, AID));
}

std::unique_ptr<TData> TPropertyHub::GetDataCopy(int32_t OwnerID, int32_t PayloadID) const
{
    // Until properties have been published the answer is null for all requests, including those
    // for a registered owner or an action id.
    if (!FPublishedProps->CurrentData())
        return nullptr;
    if (OwnerID != 0) {
        const std::shared_ptr<IPropQuery> owner = FindOrical(OwnerID);
        return owner ? owner->GetPropData(PayloadID) : nullptr;
    }
    const TData* d = PeekPublishedData(0, PayloadID);
    return d ? d->Copy() : nullptr;
}

int32_t TPropertyHub::GetUniquePropID()
{
    // The counter moves before the check, so the first id is 10001 and a failing call has already
    // advanced it.
    ++FNextID;
    Assert(FNextID <= 10999, KPropertyHubUnit, 166);
    return FNextID;
}

static std::unique_ptr<TPropertyHub>& GlobalHub()
{
    static std::unique_ptr<TPropertyHub> hub;
    return hub;
}

TPropertyHub& GlobalPropertyHub()
{
    std::unique_ptr<TPropertyHub>& hub = GlobalHub();
    if (!hub)
        hub = std::make_unique<TPropertyHub>();
    return *hub;
}

// The former hub is destroyed here, so references obtained earlier from GlobalPropertyHub must not
// be used afterwards. Owners, publications and the id counter start afresh.
void ResetGlobalPropertyHub() { GlobalHub() = std::make_unique<TPropertyHub>(); }
