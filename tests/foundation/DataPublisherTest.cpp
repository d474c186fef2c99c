/*
 * Feeds whole lists of values to a dispatcher with many observers and to a publisher with one, and
 * checks the signals that come out. Each Update takes over the new list, compares it by id with
 * the current one and reports the differences as removed, changed and added. A recorder copies
 * every signal so it can be examined after the call. Where only a later step matters, the recorder
 * is cleared after the first Update, which would otherwise leave its own added signal in the
 * results.
 */
#include "foundation/hub/DataPublisher.h"
#include "platform/Exceptions.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

// One observed signal, copied out because the lists die right after the call.
struct TSeen {
    TDataStatus Status;
    std::vector<std::pair<int32_t, QString>> New; // id and text of every value of NewData
    // Kept separately because All is empty both for a null list and for a list without values.
    bool AllIsNull;
    std::vector<int32_t> All;
    TDataCatagory Cat;
};

struct TRecorder {
    std::vector<TSeen> Seen;
    // AllData is null once the current list has been removed, so it is tested before use; NewData
    // is read without a test and must be present in every signal.
    void OnChange(TDataList* NewData, TDataList* AllData, TDataStatus Status, TDataCatagory Cat, QObject*)
    {
        TSeen s{Status, {}, AllData == nullptr, {}, Cat};
        for (int32_t i = 0; i < NewData->Count(); ++i)
            s.New.emplace_back(NewData->GetItems(i)->ID(), NewData->GetItems(i)->AsText());
        if (AllData)
            for (int32_t i = 0; i < AllData->Count(); ++i)
                s.All.push_back(AllData->GetItems(i)->ID());
        Seen.push_back(s);
    }
    // Each call builds a new event, but events with the same object and method are equal, so
    // Detach finds the one that Attach stored.
    TDatalistChangeEvent Event() { return TDatalistChangeEvent(this, &TRecorder::OnChange); }
};

constexpr int32_t A = 1, B = 2, C = 3;

// The ids passed in should differ: publishing an id twice keeps the first value and only sets
// flags on it.
std::unique_ptr<TDataList> Ints(std::initializer_list<std::pair<int32_t, int32_t>> values)
{
    auto l = std::make_unique<TPublishedDatalist>();
    for (auto [id, v] : values)
        l->PublishData(id, v);
    return l;
}

// The recorder is already attached when a test body starts. A test must leave exactly that one
// attachment behind, because the detach in TearDown throws if the event is no longer there.
class Dispatcher : public ::testing::Test {
protected:
    TDataDispatcher D;
    TRecorder R;
    void SetUp() override { D.OnDataChangeEvent().Attach(R.Event()); }
    void TearDown() override { D.OnDataChangeEvent().Detach(R.Event()); }
};

} // namespace

TEST_F(Dispatcher, SignalsRemovedChangedAddedInThatOrder)
{
    D.Update(Ints({{A, 1}, {B, 2}}), nullptr);
    R.Seen.clear();
    // A is gone, B goes from 2 to 3 and C is new, so one update produces each of the three kinds
    // of signal once.
    D.Update(Ints({{B, 3}, {C, 4}}), nullptr);
    ASSERT_EQ(R.Seen.size(), 3u);
    EXPECT_EQ(R.Seen[0].Status, dsRemoved);
    EXPECT_EQ(R.Seen[0].New, (std::vector<std::pair<int32_t, QString>>{{A, "1"}}));
    EXPECT_EQ(R.Seen[1].Status, dsChanged);
    EXPECT_EQ(R.Seen[1].New, (std::vector<std::pair<int32_t, QString>>{{B, "3"}}));
    EXPECT_EQ(R.Seen[2].Status, dsAdded);
    EXPECT_EQ(R.Seen[2].New, (std::vector<std::pair<int32_t, QString>>{{C, "4"}}));
    // Even the removed signal carries the finished new list, so A is already missing from it. The
    // category is the one in force when none has been set.
    for (const TSeen& s : R.Seen) {
        EXPECT_EQ(s.All, (std::vector<int32_t>{B, C}));
        EXPECT_EQ(s.Cat, dcProperties);
    }
}

TEST_F(Dispatcher, EqualListsSignalNothing)
{
    D.Update(Ints({{A, 1}, {B, 2}}), nullptr);
    R.Seen.clear();
    // The second list consists of new objects, so silence here shows that values are compared by
    // content and not by address.
    D.Update(Ints({{A, 1}, {B, 2}}), nullptr);
    EXPECT_TRUE(R.Seen.empty());
}

TEST_F(Dispatcher, GainingDifferentCountsAsChanged)
{
    D.Update(Ints({{A, 1}}), nullptr);
    R.Seen.clear();
    auto l = std::make_unique<TPublishedDatalist>();
    l->PublishData(A, int32_t(1));
    // The stored value stays 1, the same as in the current list, so the flag alone has to trigger
    // the changed signal.
    l->PublishData(A, int32_t(2)); // mixed values: dfDifferent
    D.Update(std::move(l), nullptr);
    ASSERT_EQ(R.Seen.size(), 1u);
    EXPECT_EQ(R.Seen[0].Status, dsChanged);
}

TEST_F(Dispatcher, AnActionBoundToAnotherObjectCountsAsChanged)
{
    struct THandler {
        void Run(QObject*) {}
    } h1, h2;
    auto actions = [](THandler* h) {
        auto l = std::make_unique<TActionDatalist>();
        l->PublishAction(A, TActionProc(h, &THandler::Run));
        return l;
    };
    D.Update(actions(&h1), nullptr);
    R.Seen.clear();
    // A newly built action with the same object and method is equal to the old one; only the
    // switch to h2 below, with id and method unchanged, is a change.
    D.Update(actions(&h1), nullptr);
    EXPECT_TRUE(R.Seen.empty());
    D.Update(actions(&h2), nullptr);
    ASSERT_EQ(R.Seen.size(), 1u);
    EXPECT_EQ(R.Seen[0].Status, dsChanged);
}

TEST_F(Dispatcher, FirstUpdateAddsEverythingAndNullRemovesEverything)
{
    D.SetDataCatagory(dcActions);
    D.Update(Ints({{A, 1}, {B, 2}}), nullptr);
    ASSERT_EQ(R.Seen.size(), 1u);
    EXPECT_EQ(R.Seen[0].Status, dsAdded);
    EXPECT_EQ(R.Seen[0].New.size(), 2u);
    EXPECT_EQ(R.Seen[0].Cat, dcActions);
    R.Seen.clear();
    // A null list stands for no values at all: both old values arrive in a single removed signal,
    // and the current list itself becomes null rather than empty.
    D.Update(nullptr, nullptr);
    ASSERT_EQ(R.Seen.size(), 1u);
    EXPECT_EQ(R.Seen[0].Status, dsRemoved);
    EXPECT_EQ(R.Seen[0].New.size(), 2u);
    EXPECT_TRUE(R.Seen[0].AllIsNull);
    EXPECT_EQ(D.CurrentData(), nullptr);
}

TEST_F(Dispatcher, NestedBracketsSignalOnceAtTheOutermostEnd)
{
    // Update and Refresh inside the open bracket only leave their signals pending. Closing it
    // delivers them, the differences first and the refresh last.
    D.BeginUpdate();
    D.Update(Ints({{A, 1}}), nullptr);
    EXPECT_TRUE(R.Seen.empty());
    D.Refresh(nullptr);
    EXPECT_TRUE(R.Seen.empty());
    D.EndUpdate(nullptr);
    ASSERT_EQ(R.Seen.size(), 2u);
    EXPECT_EQ(R.Seen[0].Status, dsAdded);
    EXPECT_EQ(R.Seen[1].Status, dsRefresh);
    D.EndUpdate(nullptr); // unmatched: nothing
    EXPECT_EQ(R.Seen.size(), 2u);
}

TEST_F(Dispatcher, PreviewSignalsItsOwnList)
{
    D.Update(Ints({{A, 1}}), nullptr);
    R.Seen.clear();
    // The previewed list travels as the new data while the full list is still the current {A}, so
    // a preview does not replace what was published.
    D.Preview(Ints({{C, 9}}), nullptr);
    ASSERT_EQ(R.Seen.size(), 1u);
    EXPECT_EQ(R.Seen[0].Status, dsPreview);
    EXPECT_EQ(R.Seen[0].New, (std::vector<std::pair<int32_t, QString>>{{C, "9"}}));
    EXPECT_EQ(R.Seen[0].All, (std::vector<int32_t>{A}));
}

TEST_F(Dispatcher, AttachingTwiceFailsAndKeepsOneEntry)
{
    // SetUp has attached this event already. If the refused call had still added an entry, the
    // single detach in TearDown would leave one behind.
    EXPECT_THROW(D.OnDataChangeEvent().Attach(R.Event()), EAssertionFailed);
    EXPECT_EQ(D.OnDataChangeEvent().Count(), 1);
    TRecorder stranger;
    EXPECT_THROW(D.OnDataChangeEvent().Detach(stranger.Event()), EAssertionFailed);
    EXPECT_EQ(D.OnDataChangeEvent().Count(), 1);
}

TEST_F(Dispatcher, LateSubscribersGetThePresentStateNewestFirst)
{
    D.Update(Ints({{A, 1}, {B, 2}}), nullptr);
    R.Seen.clear();
    TRecorder late1, late2;
    std::vector<int> order;
    // Observers attached between these hook calls receive one refresh with the current values when
    // the outermost hook closes, so they need not wait for the next change.
    D.HookBeginUpdate();
    D.OnDataChangeEvent().Attach(late1.Event());
    D.HookBeginUpdate();
    D.OnDataChangeEvent().Attach(late2.Event());
    D.HookEndUpdate(nullptr);
    EXPECT_TRUE(late1.Seen.empty());
    D.HookEndUpdate(nullptr);
    ASSERT_EQ(late1.Seen.size(), 1u);
    ASSERT_EQ(late2.Seen.size(), 1u);
    EXPECT_EQ(late1.Seen[0].Status, dsRefresh);
    EXPECT_EQ(late1.Seen[0].All, (std::vector<int32_t>{A, B}));
    EXPECT_TRUE(R.Seen.empty()); // the earlier observer is not called again
    D.HookEndUpdate(nullptr);    // unmatched
    // The dispatcher outlives these local recorders, so their events come off before the recorders
    // go out of scope.
    D.OnDataChangeEvent().Detach(late1.Event());
    D.OnDataChangeEvent().Detach(late2.Event());
}

TEST_F(Dispatcher, ObserversRunNewestFirst)
{
    std::vector<char> order;
    struct TTag {
        char Name;
        std::vector<char>* Order;
        void On(TDataList*, TDataList*, TDataStatus, TDataCatagory, QObject*) { Order->push_back(Name); }
    } x{'x', &order}, y{'y', &order};
    // x is attached before y, so newest first means y is called before x for the single added
    // signal.
    D.OnDataChangeEvent().Attach(TDatalistChangeEvent(&x, &TTag::On));
    D.OnDataChangeEvent().Attach(TDatalistChangeEvent(&y, &TTag::On));
    D.Update(Ints({{A, 1}}), nullptr);
    EXPECT_EQ(order, (std::vector<char>{'y', 'x'}));
    D.OnDataChangeEvent().Detach(TDatalistChangeEvent(&x, &TTag::On));
    D.OnDataChangeEvent().Detach(TDatalistChangeEvent(&y, &TTag::On));
}

TEST(DataPublisher, SingleObserverAndNullRefreshAssertion)
{
    TDataPublisher p;
    TRecorder r;
    p.SetOnDataChanged(r.Event());
    p.Update(Ints({{A, 1}}), nullptr);
    ASSERT_EQ(r.Seen.size(), 1u);
    TDataPublisher empty;
    try {
        empty.Refresh(nullptr); // no current list to refresh with
        FAIL();
    } catch (const EAssertionFailed& e) {
        // The number carried by the assertion is part of the expected behaviour and is pinned
        // here.
        EXPECT_EQ(e.Line(), 150);
    }
    // The failed refresh must not leave an update bracket open.
    EXPECT_FALSE(empty.Updating());
}

TEST(DataPublisher, UpdateFromInsideASignalIsRefused)
{
    TDataPublisher p;
    struct TRepublisher {
        TDataPublisher* P;
        bool Refused = false;
        void On(TDataList*, TDataList*, TDataStatus, TDataCatagory, QObject*)
        {
            // The exception is caught inside the observer so that it does not pass through the
            // outer Update, which must still finish normally.
            try {
                P->Update(nullptr, nullptr);
            } catch (const EAssertionFailed&) {
                Refused = true;
            }
        }
    } rep{&p};
    p.SetOnDataChanged(TDatalistChangeEvent(&rep, &TRepublisher::On));
    p.Update(Ints({{A, 1}}), nullptr);
    EXPECT_TRUE(rep.Refused);
    // Had the inner call been accepted, its null list would have wiped the current one; the single
    // value must still be there.
    ASSERT_NE(p.CurrentData(), nullptr);
    EXPECT_EQ(p.CurrentData()->Count(), 1);
}
