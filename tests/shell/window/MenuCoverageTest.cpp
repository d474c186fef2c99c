// Every command of the shipped menu definition is carried out by some part of the program: across
// the faces and states a person meets (web face, editing face with shapes and a text selected,
// cut mode), each action id of "MenuTree.txt" is published at least once, except the ones that
// only exist while the computer is online.
#include "MainWindowFixture.h"

#include "controls/menu/MenuTree.h"
#include "editor/job/PrintAndCut.h"
#include "render/canvas/SharedBitmapClass.h"

#include <QImage>

#include <QMenu>

#include <functional>
#include <map>
#include <set>

namespace {
std::set<int32_t> PublishedActions()
{
    std::set<int32_t> ids;
    if (const TDataList* list = GlobalPropertyHub().ActionPub().CurrentData())
        for (int32_t i = 0; i < list->Count(); ++i)
            ids.insert(list->GetItems(i)->ID());
    return ids;
}
} // namespace

TEST_F(MainWindowTest, EveryMenuCommandIsPublishedInSomeState)
{
    Open();
    std::set<int32_t> seen = PublishedActions();
    auto take = [&] {
        Idle();
        const std::set<int32_t> now = PublishedActions();
        seen.insert(now.begin(), now.end());
    };
    // Editing face, empty.
    Win->ShowEditor();
    take();
    // Two selected rectangles, then one, then a group.
    TEditingFrame* f = Win->EditFrame();
    f->ShapeListUndo().BeginChange(false);
    AddShapeOwned(*f->ShapeList(), MakeRectShape(10, 10, 60, 40));
    AddShapeOwned(*f->ShapeList(), MakeRectShape(40, 20, 90, 70));
    f->ShapeListUndo().EndChange(true);
    GlobalPropertyHub().TriggerAction(PropID("AID_SelectAll"), nullptr);
    take();
    GlobalPropertyHub().TriggerAction(PropID("AID_Group"), nullptr);
    take();
    GlobalPropertyHub().TriggerAction(PropID("AID_cbCopy"), nullptr);
    take();
    GlobalPropertyHub().TriggerAction(PropID("AID_Undo"), nullptr);
    take();
    // Cut mode (the send road's own state), once the editing face has faded in: a fade below 1
    // keeps cut mode off.
    (void)QTest::qWaitFor([&] { return Win->SidePanel()->EditFade() >= 1; }, 30000);
    Win->SetCutMode(true);
    ASSERT_TRUE(Win->CutMode());
    take();
    Win->SetCutMode(false);
    take();
    // A placed picture selected on a printed sheet.
    f->PrintAndCut().InsertLogoBM(QStringLiteral("pic"),
                    std::make_shared<TSharedBM>(std::make_unique<QImage>(40, 20, QImage::Format_ARGB32)), 96);
    GlobalPropertyHub().SetProperty(std::make_unique<TDataBool>(PropID("PID_bPageIsPaper"), true), 0);
    GlobalPropertyHub().TriggerAction(PropID("AID_SelectAll"), nullptr);
    take();

    // Only online: the portal, account, welcome and calibration pages, the browser download, the
    // update check (each published after a successful online probe).
    const std::set<QString> onlineOnly = {"AID_DoUserPortal",    "AID_MyAccount",         "AID_WelcomePage",
                                          "AID_CalibrateCutter", "AID_DoUrlGetEdgeOnWin", "AID_CheckForUpdates",
                                          "AID_DoOnlineHelp"};
    QStringList missing;
    TMenuDataTree* tree = Win->MenuModel();
    ASSERT_NE(tree, nullptr);
    for (int32_t i = 0; i < tree->GetMenuDataCount(); ++i) {
        TMenuItemData* md = tree->GetMenuItemData(i);
        if (!md || !IsActionID(md->ActionID()))
            continue;
        if (seen.count(md->ActionID()))
            continue;
        const QString mid = md->MenuMID();
        bool online = false;
        for (const QString& name : onlineOnly)
            online = online || PropNameToID(name) == md->ActionID();
        if (!online)
            missing << mid;
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
}

// A key shown beside a menu item runs that item: on the real window's menu bar no key is shown on
// two items, and the key's look-up (what a key press on the canvas runs) gives the item showing it.
TEST_F(MainWindowTest, EveryKeyShownInTheMenuRunsItsOwnItem)
{
    Open();
    Win->ShowEditor();
    Idle();
    TMenuDataTree* tree = Win->MenuModel();
    ASSERT_NE(tree, nullptr);
    std::map<QString, QStringList> shownOn;
    QStringList wrong;
    std::function<void(QMenu*)> walk = [&](QMenu* m) {
        for (QAction* a : m->actions()) {
            if (a->menu()) {
                walk(a->menu());
                continue;
            }
            if (a->isSeparator() || a->shortcut().isEmpty())
                continue;
            const QString caption = QString(a->text()).remove(QLatin1Char('&'));
            shownOn[a->shortcut().toString()] << caption;
            TMenuItemData* md = tree->FindMenuData(a->data().toInt());
            if (!md || tree->FindMenuFromShortCut(md->MenuShortCut()) != md)
                wrong << caption + QStringLiteral(" (") + a->shortcut().toString() + QLatin1Char(')');
        }
    };
    for (QAction* top : Win->MenuBar1()->actions())
        if (top->menu())
            walk(top->menu());
    ASSERT_TRUE(shownOn.count(QStringLiteral("R")));
    EXPECT_EQ(shownOn[QStringLiteral("R")], QStringList{QStringLiteral("Show Rulers")});
    for (const auto& [key, items] : shownOn)
        EXPECT_EQ(items.size(), 1) << key.toStdString() << ": " << items.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral(", ")).toStdString();
}
