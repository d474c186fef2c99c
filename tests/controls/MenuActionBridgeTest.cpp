/*
 * Checks how a menu command reaches what is published in a property hub, and how menu items
 * reflect it. BridgePublish fills the hub with an optional action and two properties.
 * ExecuteMenuAction then runs a published action, or sends the opposite of a published Boolean to
 * the publisher, while UpdateMenuItemStates enables and checks the items from the same hub.
 */
#include "controls/menu/MenuTree.h"
#include "controls/menu/MenuActionBridge.h"
#include "foundation/hub/PropertyHub.h"
#include <QMenuBar>
#include <gtest/gtest.h>

namespace {

// Stands in for the receiver of property changes and records each ID with its value. A value that
// is not Boolean fails the test on arrival.
struct TPublisher : IPropPublisher {
    std::vector<std::pair<int32_t, bool>> Received;
    std::unique_ptr<TData> GetPropData(int32_t) override { return nullptr; }
    bool SetPropData(const TData* D) override
    {
        bool v = false;
        EXPECT_TRUE(D->Get(v)) << "a Boolean value";
        Received.emplace_back(D->ID(), v);
        return true;
    }
    void SetPropBatch(const TDataList*) override {}
};

struct TCommands {
    int Runs = 0;
    // Starts as a non-null marker that is never dereferenced, so a null found later proves that
    // Run was called with null.
    QObject* Sender = reinterpret_cast<QObject*>(1);
    void Run(QObject* s)
    {
        ++Runs;
        Sender = s;
    }
};

const int32_t AID_Undo = PropNameToID("AID_Undo");
const int32_t PID_bRulers = PropNameToID("PID_bRulers");
const int32_t PID_sRecent = PropNameToID("PID_sRecentDoc_01");

// Each call replaces both published lists as a whole. Passing null for cmds therefore withdraws an
// action published earlier. The action refers to cmds, which must live as long as it can be run.
void BridgePublish(TPropertyHub& hub, TCommands* cmds, bool rulers)
{
    auto actions = std::make_unique<TActionDatalist>();
    if (cmds)
        actions->PublishAction(AID_Undo, TActionProc(cmds, &TCommands::Run));
    hub.ActionPub().Update(std::move(actions), nullptr);
    auto props = std::make_unique<TPublishedDatalist>();
    props->PublishData(PID_bRulers, rulers);
    props->PublishData(PID_sRecent, QStringLiteral("/home/u/job.kvr"));
    hub.PropPub().Update(std::move(props), nullptr);
}

} // namespace

TEST(MenuActions, ActionsRunOnlyWhilePublished)
{
    TPropertyHub hub;
    TPublisher pub;
    TCommands cmds;
    EXPECT_FALSE(ExecuteMenuAction(0, &pub, hub));
    EXPECT_FALSE(ExecuteMenuAction(AID_Undo, &pub, hub)) << "an unpublished action gives false";
    EXPECT_EQ(cmds.Runs, 0);
    BridgePublish(hub, &cmds, true);
    EXPECT_TRUE(ExecuteMenuAction(AID_Undo, &pub, hub));
    EXPECT_EQ(cmds.Runs, 1);
    EXPECT_EQ(cmds.Sender, nullptr);
    EXPECT_TRUE(pub.Received.empty());
}

TEST(MenuActions, BooleanPropertiesAreToggledThroughThePublisher)
{
    TPropertyHub hub;
    TPublisher pub;
    EXPECT_FALSE(ExecuteMenuAction(PID_bRulers, &pub, hub)) << "not published";
    BridgePublish(hub, nullptr, true);
    // The result tells whether an action ran, so a toggle gives false even though it was
    // delivered. The published value is true, so false is what the publisher receives.
    EXPECT_FALSE(ExecuteMenuAction(PID_bRulers, &pub, hub));
    ASSERT_EQ(pub.Received.size(), 1u);
    EXPECT_EQ(pub.Received[0], std::make_pair(PID_bRulers, false));
    EXPECT_FALSE(ExecuteMenuAction(PID_sRecent, &pub, hub)) << "a file name is not toggled";
    EXPECT_FALSE(ExecuteMenuAction(PID_bRulers, nullptr, hub));
    EXPECT_EQ(pub.Received.size(), 1u);
}

TEST(MenuActions, ItemStatesFollowWhatIsPublished)
{
    TMenuDataTree t;
    ASSERT_TRUE(t.LoadMenuStructureFromStringListExt({
        "MID_MainMenu\tMID_EDIT\t\tEDIT",
        "MID_EDIT\tMID_Undo\tAID_Undo\tUndo",
        "MID_EDIT\tMID_Redo\tAID_Redo\tRedo",
        "MID_EDIT\tMID_Rulers\tPID_bRulers\tRulers",
        "MID_EDIT\tMID_Grid\tPID_bGrid\tGrid",
        "MID_EDIT\tMID_Recent\tPID_sRecentDoc_01\tRecent",
    }));
    QMenuBar bar;
    // The menu is built before any state is updated, because the checks through MenuCtrl() need
    // the Qt objects made for the items.
    t.RebuildTopMenuB(&bar);
    auto item = [&](const char* mid) { return t.FindMenuData(PropNameToID(mid)); };
    TPropertyHub hub;
    // Disabled by hand, so an update that touched the items of an empty hub would be noticed.
    item("MID_EDIT")->SetEnabled(false);
    UpdateMenuItemStates(t, hub);
    EXPECT_FALSE(item("MID_EDIT")->Enabled()) << "nothing happens before anything is published";

    TCommands cmds;
    item("MID_Undo")->SetChecked(true);
    BridgePublish(hub, &cmds, true);
    UpdateMenuItemStates(t, hub);
    EXPECT_TRUE(item("MID_EDIT")->Enabled());
    EXPECT_TRUE(item("MID_Undo")->Enabled());
    EXPECT_TRUE(item("MID_Undo")->Checked()) << "an action's check mark is left alone";
    // Redo was never published, so it is disabled both in the tree's data and in the Qt menu.
    EXPECT_FALSE(item("MID_Redo")->Enabled());
    EXPECT_FALSE(item("MID_Redo")->MenuCtrl()->isEnabled());
    EXPECT_TRUE(item("MID_Rulers")->Enabled());
    EXPECT_TRUE(item("MID_Rulers")->Checked());
    EXPECT_TRUE(item("MID_Rulers")->MenuCtrl()->isChecked());
    EXPECT_FALSE(item("MID_Grid")->Enabled());
    // Being published is enough to enable an item; the check mark follows Boolean properties only,
    // so a file name leaves it off.
    EXPECT_TRUE(item("MID_Recent")->Enabled());
    EXPECT_FALSE(item("MID_Recent")->Checked());

    // Withdraws the action and turns the property off, to show that states are also taken back.
    BridgePublish(hub, nullptr, false);
    UpdateMenuItemStates(t, hub);
    EXPECT_FALSE(item("MID_Undo")->Enabled());
    EXPECT_FALSE(item("MID_Rulers")->Checked());
}
