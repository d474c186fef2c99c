/*
 * Checks how property names become numeric ids and how TPropertyHub routes values and actions by
 * those ids. The id tests look at the flag bits and the sign that a prefix gives. The hub tests
 * bring values in along two paths: a list handed over through Update on PropPub() or ActionPub()
 * and read back by the Peek calls, or an owner registered under a number and asked by SetProperty
 * or GetDataCopy. TOwner, TCountedBool and TCommands record what the hub does with them. The hub
 * tests build a hub of their own, except the last, which uses the process-wide one.
 */
#include "foundation/hub/PropertyHub.h"
#include "platform/Exceptions.h"
#include <gtest/gtest.h>

TEST(PropIds, NamesHashToTheDocumentedIds)
{
    // Pins the hash to an exact number, so a changed algorithm shows even if the flag bits stay
    // right. 1351270046 minus 0x40000000 leaves 277528222, which is below 0x20000000, so of the
    // two flags tested below only 0x40000000 is set.
    EXPECT_EQ(PropNameToID("AID_Undo"), 1351270046);
    EXPECT_EQ(PropNameToID(""), 0);
    // An AIDS_ prefix sets both flag bits, and the bare prefix with nothing after it is enough.
    for (const char* name : {"AIDS_Paste", "AIDS_", "AIDS_SelectAll"}) {
        const int32_t id = PropNameToID(name);
        EXPECT_EQ(id & 0x60000000, 0x60000000) << name;
        EXPECT_TRUE(IsActionID(id)) << name;
    }
    const int32_t pid = PropNameToID("PID_Zoom");
    EXPECT_GT(pid, 0);
    EXPECT_EQ(pid & 0x60000000, 0);
    // PIDS_ sets the 0x20000000 bit alone, so the plural prefix marks a list without making the id
    // an action.
    EXPECT_EQ(PropNameToID("PIDS_Zoom") & 0x60000000, 0x20000000);
    EXPECT_EQ(PropNameToID("aid_Undo") & 0x40000000, 0); // prefixes are case-sensitive
}

TEST(PropIds, LeadingLMakesANegativeListId)
{
    const int32_t id = PropNameToID("LPID_Layers");
    EXPECT_LT(id, 0);
    // Each flag starts as the opposite of the expected answer, so a DecodePropID that left one
    // unwritten would fail here.
    bool negative = false, action = true, list = false;
    DecodePropID(id, negative, action, list);
    EXPECT_TRUE(negative);
    EXPECT_FALSE(action);
    EXPECT_TRUE(list);
    // The "L" is removed before hashing and before the prefix tests.
    EXPECT_EQ(-id, (PropNameToID("PID_Layers") | 0x20000000));
    // L in front of an action prefix gives all three flags at once. The decode of PID_X that
    // follows starts with all three true, so it must clear every one of them.
    DecodePropID(PropNameToID("LAID_Undo"), negative, action, list);
    EXPECT_TRUE(negative && action && list);
    DecodePropID(PropNameToID("PID_X"), negative, action, list);
    EXPECT_FALSE(negative || action || list);
}

// U+0141 and U+0041 share the low byte 0x41 and differ only in the high byte, 0x01 against 0x00. A
// hash that dropped the high byte would give both the same id.
TEST(PropIds, HashCoversBothBytesOfEachUtf16Unit)
{
    // Names differing only in a high byte must (here) differ in their ids.
    EXPECT_NE(PropNameToID(QString(QChar(0x0141))), PropNameToID(QString(QChar(0x0041))));
}

namespace {

// A property owner whose behaviour the test sets through its fields. GetPropData answers 42 under
// whatever id it is asked for, so a 42 in a test can be traced to the owner and not to a published
// list.
struct TOwner : IPropQuery {
    int Calls = 0;
    int32_t LastID = 0;
    bool Answer = true;
    bool Throws = false;
    std::unique_ptr<TData> GetPropData(int32_t PayloadID) override { return std::make_unique<TDataInt>(PayloadID, 42); }
    bool SetPropData(const TData* D) override
    {
        // The call is recorded before the throw, so Calls and LastID also cover calls that fail.
        ++Calls;
        LastID = D->ID();
        if (Throws)
            throw Exception("owner failed");
        return Answer;
    }
};

// Counts instances to show that the hub frees what it is handed.
struct TCountedBool : TDataBool {
    // One counter for the whole process, so a test sets it to 0 before it relies on it.
    static inline int Alive = 0;
    TCountedBool(int32_t id, bool v) : TDataBool(id, v) { ++Alive; }
    ~TCountedBool() override { --Alive; }
};

struct TCommands {
    int Undo = 0;
    // Starts as a non-null dummy that is never dereferenced. A null found here after a trigger
    // therefore proves that the sender was passed on and not just left at its initial value.
    QObject* LastSender = reinterpret_cast<QObject*>(1);
    void DoUndo(QObject* Sender)
    {
        ++Undo;
        LastSender = Sender;
    }
};

const int32_t AID_Undo = PropNameToID("AID_Undo");
const int32_t PID_Size = PropNameToID("PID_Size");
const int32_t PID_Flag = PropNameToID("PID_Flag");

} // namespace

TEST(Hub, StartsEmptyAndStateChangedOnlyRaisesTheFlag)
{
    TPropertyHub hub;
    EXPECT_FALSE(hub.StateHasChanged());
    EXPECT_EQ(hub.GetPublishedProplist(), nullptr);
    hub.StateChanged();
    EXPECT_TRUE(hub.StateHasChanged());
    EXPECT_EQ(hub.GetPublishedProplist(), nullptr); // nothing republished: that is the idle pass's job
    EXPECT_EQ(hub.ActionPub().CurrentData(), nullptr);
    hub.SetStateHasChanged(false);
    EXPECT_FALSE(hub.StateHasChanged());
}

TEST(Hub, OwnersRegisterReplaceAndUnregister)
{
    TPropertyHub hub;
    auto first = std::make_shared<TOwner>();
    auto second = std::make_shared<TOwner>();
    // A negative owner number is refused without an error, and so is a null owner under a valid
    // number; the lookups after each call find nothing.
    hub.RegisterOrical(-1, first);
    EXPECT_EQ(hub.FindOrical(-1), nullptr);
    hub.RegisterOrical(0, nullptr);
    EXPECT_EQ(hub.FindOrical(0), nullptr);
    hub.RegisterOrical(0, first);
    // Registering under a number already in use replaces the earlier owner, with no unregister
    // call needed in between.
    hub.RegisterOrical(0, second);
    EXPECT_EQ(hub.FindOrical(0), second);
    EXPECT_EQ(first.use_count(), 1); // the replaced owner's reference was released
    hub.UnRegisterOrical(0);
    EXPECT_EQ(hub.FindOrical(0), nullptr);
    // Unregistering a number that has no owner does nothing.
    hub.UnRegisterOrical(0);
}

// SetProperty takes ownership of the value, so it has to be destroyed on every way out: no owner,
// accepted, refused and owner throwing. Alive is back at 0 after the first of these and again
// after the other three.
TEST(Hub, SetPropertyAsksTheOwnerAndAlwaysFreesTheValue)
{
    TPropertyHub hub;
    TCountedBool::Alive = 0;
    EXPECT_FALSE(hub.SetProperty(std::make_unique<TCountedBool>(PID_Flag, true), 0)); // no owner
    EXPECT_EQ(TCountedBool::Alive, 0);
    // A null value is answered with false, like a missing owner.
    EXPECT_FALSE(hub.SetProperty(nullptr, 0));

    auto owner = std::make_shared<TOwner>();
    hub.RegisterOrical(3, owner);
    EXPECT_TRUE(hub.SetProperty(std::make_unique<TCountedBool>(PID_Flag, true), 3));
    EXPECT_EQ(owner->LastID, PID_Flag);
    owner->Answer = false;
    EXPECT_FALSE(hub.SetProperty(std::make_unique<TCountedBool>(PID_Flag, true), 3));
    // The owner's exception passes through SetProperty to the caller, and the value is still freed
    // during unwinding.
    owner->Throws = true;
    EXPECT_THROW(hub.SetProperty(std::make_unique<TCountedBool>(PID_Flag, true), 3), Exception);
    EXPECT_EQ(TCountedBool::Alive, 0);
}

TEST(Hub, LazySetbatchPropsHandsEveryValueInOrder)
{
    TPropertyHub hub;
    TOwner owner;
    // The owner refuses each value, so the two calls counted below show that a refusal does not
    // stop the batch.
    owner.Answer = false;
    TPublishedDatalist l;
    l.PublishData(PID_Size, 1.5f);
    l.PublishData(PID_Flag, true);
    hub.LazySetbatchProps(&owner, &l);
    EXPECT_EQ(owner.Calls, 2);
    // The last id seen is that of the entry at index 1, which shows that values are handed over in
    // list order.
    EXPECT_EQ(owner.LastID, l.GetItems(1)->ID());
    EXPECT_EQ(l.Count(), 2); // the values stay in the list
}

TEST(Hub, PublishedActionsTriggerAndUnpublishedDoNothing)
{
    TPropertyHub hub;
    TCommands cmds;
    hub.TriggerAction(AID_Undo, nullptr); // nothing published: nothing happens
    EXPECT_EQ(hub.PeekActionVal(AID_Undo), nullptr);

    auto actions = std::make_unique<TActionDatalist>();
    actions->PublishAction(AID_Undo, TActionProc(&cmds, &TCommands::DoUndo));
    // Update takes over the list, so the pointer actions is empty afterwards and the hub is asked
    // for the entry instead.
    hub.ActionPub().Update(std::move(actions), nullptr);
    ASSERT_NE(hub.PeekActionVal(AID_Undo), nullptr);
    hub.TriggerAction(AID_Undo, nullptr);
    EXPECT_EQ(cmds.Undo, 1);
    EXPECT_EQ(cmds.LastSender, nullptr);
    EXPECT_EQ(hub.PeekPublishedData(5, AID_Undo), nullptr); // only owner 0 answers

    // Updating with null withdraws the whole list. The trigger after it leaves the count at 1.
    hub.ActionPub().Update(nullptr, nullptr); // withdrawn
    hub.TriggerAction(AID_Undo, nullptr);
    EXPECT_EQ(cmds.Undo, 1);
}

// The running action withdraws the list that holds its own entry. TriggerAction must therefore not
// depend on the published value once the call has begun, or it would touch freed memory.
TEST(Hub, AnActionMayRepublishWhileItRuns)
{
    TPropertyHub hub;
    struct TSelfRepublisher {
        TPropertyHub* Hub;
        int Runs = 0;
        void Run(QObject*)
        {
            ++Runs;
            Hub->ActionPub().Update(nullptr, nullptr); // frees the published action value
        }
    } r{&hub};
    auto actions = std::make_unique<TActionDatalist>();
    actions->PublishAction(AID_Undo, TActionProc(&r, &TSelfRepublisher::Run));
    hub.ActionPub().Update(std::move(actions), nullptr);
    hub.TriggerAction(AID_Undo, nullptr);
    EXPECT_EQ(r.Runs, 1);
    EXPECT_EQ(hub.PeekActionVal(AID_Undo), nullptr);
}

TEST(Hub, PeekReadsPublishedValuesOfTheAskedTypeOnly)
{
    TPropertyHub hub;
    auto props = std::make_unique<TPublishedDatalist>();
    props->PublishData(PID_Size, 2.5f);
    props->PublishData(PID_Flag, true);
    hub.PropPub().Update(std::move(props), nullptr);

    float f = 0;
    EXPECT_TRUE(hub.PeekPropVal(PID_Size, f));
    EXPECT_EQ(f, 2.5f);
    bool b = false;
    EXPECT_TRUE(hub.PeekPropVal(PID_Flag, b));
    EXPECT_TRUE(b);
    // The 77 is a marker: a read of the wrong type returns false and must leave the caller's
    // variable as it was. The stored value is a float, and it is not converted to an integer.
    int32_t i = 77;
    EXPECT_FALSE(hub.PeekPropVal(PID_Size, i));
    EXPECT_EQ(i, 77);
    uint32_t u = 5;
    EXPECT_FALSE(hub.PeekPropVal(PID_Size, u)); // no value class yields an unsigned integer
    EXPECT_FALSE(hub.PeekPropVal(PropNameToID("PID_None"), f));
    EXPECT_EQ(hub.PeekActionVal(PID_Size), nullptr); // not an action
}

TEST(Hub, GetDataCopyComesFromTheOwnerOrThePublishedList)
{
    TPropertyHub hub;
    auto owner = std::make_shared<TOwner>();
    hub.RegisterOrical(2, owner);
    // Owner 2 is registered and would answer 42, yet the result is null until a list has been
    // published.
    EXPECT_EQ(hub.GetDataCopy(2, PID_Size), nullptr); // nothing published yet
    auto props = std::make_unique<TPublishedDatalist>();
    // The published 9 differs from the owner's 42, so the text of a copy tells which source it
    // came from.
    props->PublishData(PID_Size, int32_t(9));
    hub.PropPub().Update(std::move(props), nullptr);

    auto fromOwner = hub.GetDataCopy(2, PID_Size);
    ASSERT_NE(fromOwner, nullptr);
    EXPECT_EQ(fromOwner->AsText(), "42");
    EXPECT_EQ(hub.GetDataCopy(7, PID_Size), nullptr); // no such owner
    // Number 0 reads the published list, although no owner is registered under it. The pointer
    // comparison at the end shows that the caller gets an object of its own and not the one in the
    // list.
    auto published = hub.GetDataCopy(0, PID_Size);
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(published->AsText(), "9");
    EXPECT_NE(published.get(), hub.PeekPublishedData(0, PID_Size));
}

TEST(Hub, UniqueIdsRunFrom10001To10999)
{
    TPropertyHub hub;
    EXPECT_EQ(hub.GetUniquePropID(), 10001);
    int32_t last = 0;
    // The first call gave 10001 and this loop makes 998 more, so the last id is 10001 + 998 =
    // 10999. The next call, the thousandth, must fail.
    for (int i = 2; i <= 999; ++i)
        last = hub.GetUniquePropID();
    EXPECT_EQ(last, 10999);
    // The exception is caught by hand because its line and unit are checked too. Both are fixed
    // values that the assertion carries, so they have to stay as they are when the hub's code
    // moves.
    try {
        hub.GetUniquePropID();
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Line(), 166);
        EXPECT_EQ(e.Unit(), "CoreLib\\CoreObjects\\PropertyOrical");
    }
}

TEST(Hub, GlobalInstanceResets)
{
    // The instance outlives this test, so without the reset the raised flag would still be there
    // for later tests in the same process.
    GlobalPropertyHub().StateChanged();
    EXPECT_TRUE(GlobalPropertyHub().StateHasChanged());
    ResetGlobalPropertyHub();
    EXPECT_FALSE(GlobalPropertyHub().StateHasChanged());
}
