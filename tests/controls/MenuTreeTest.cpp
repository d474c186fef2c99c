/*
 * Checks the menu definition tree from text lines to Qt actions. Tab-separated lines are loaded
 * into a TMenuDataTree, whose items are then found by id or by shortcut, grouped by separators and
 * mirrored into a menu bar or a popup. A click on a mirrored action comes back through one handler
 * with the item and its id. Most cases share the small KSmall definition, one reads the shipped
 * menu file, and others build their own faulty or very deep trees. Loading comes first in the menu
 * bar and popup cases, since actions are built from the loaded items.
 */
#include "controls/menu/MenuTree.h"
#include "foundation/hub/PropertyHub.h"
#include "platform/Exceptions.h"
#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

namespace {

// Decodes each literal as UTF-8, so the tabs and captions reach the loader just as written here.
QStringList Lines(std::initializer_list<const char*> l)
{
    QStringList r;
    for (const char* s : l)
        r << QString::fromUtf8(s);
    return r;
}

// The fields are parent id, menu id, action id, caption and an optional shortcut. Several lines
// are odd on purpose: an action "x", a separator under an unknown parent followed by a second
// separator, a shortcut written with blanks, and two items that both name R. Tests index the
// children by position (under FILE: New 0, Save 1, separator 2, Exit 3), so adding or moving a
// line here shifts their expectations.
const QStringList KSmall = Lines({
    "MID_MainMenu\tMID_FILE\t\tFILE",
    "MID_FILE\tMID_NewDoc\tAID_NewDoc\tNew\tCtrl+N",
    "MID_FILE\tMID_Save\tx\tSave",
    "MID_WRONG\t\t\t-",
    "\t\t\t-",
    "MID_FILE\tMID_Exit\tAID_Exit\tExit\tShift + Ctrl + Q",
    "MID_MainMenu\tMID_VIEW\t\tVIEW",
    "MID_VIEW\tMID_Rulers\tPID_bRulers\tRulers\tR",
    "MID_VIEW\tMID_Align\tPID_bAlignRight\tRight\tR",
});

// The path is built from the folder named in CORVANE_TEST_DATA, two levels up and down again:
// /src/tests/data gives /src/resources/System/MenuTree.txt. With the variable unset the folder is
// empty and QDir falls back to the working directory, so the result then depends on where the test
// is run.
QString ShippedMenuFile()
{
    const QByteArray data = qgetenv("CORVANE_TEST_DATA");
    return QDir::cleanPath(
        QDir(QString::fromLocal8Bit(data)).absoluteFilePath(QStringLiteral("../../resources/System/MenuTree.txt")));
}

// Goes through ExtractChildItems, so the captions keep the order in which the tree returns the
// children. The parent is looked up by the id of its name, which is why the top menus, whose
// parent id is 0, can't be listed this way.
std::vector<QString> Captions(const TMenuDataTree& t, const char* parent)
{
    std::vector<QString> r;
    for (TMenuItemData* md : t.ExtractChildItems(PropNameToID(QString::fromLatin1(parent))))
        r.push_back(md->MenuCaption());
    return r;
}

} // namespace

TEST(MenuTree, ReadsItemsIdsAndSeparators)
{
    TMenuDataTree t;
    ASSERT_TRUE(t.LoadMenuStructureFromStringListExt(KSmall));
    const TMenuItemData* save = t.FindMenuData(PropNameToID("MID_Save"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->ActionID(), 0) << "\"x\" is no action";
    EXPECT_EQ(save->ParID(), PropNameToID("MID_FILE"));
    EXPECT_EQ(save->MenuMID(), "MID_Save");
    const TMenuItemData* file = t.FindMenuData(PropNameToID("MID_FILE"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->ParID(), 0);
    EXPECT_EQ(file->ParentData(), t.FindMenuData(0));
    // The separator with a wrong parent lands under FILE; the second one in a row is dropped.
    ASSERT_EQ(file->ChildCount(), 4);
    EXPECT_TRUE(file->GetChildData(2)->IsSeparator());
    // All separators share the id -1, so they can only be reached by their position under a
    // parent.
    EXPECT_EQ(file->GetChildData(2)->TID(), -1);
    EXPECT_EQ(file->GetChildData(3)->MenuCaption(), "Exit");
    // The group number goes up at each separator: New and Save come before it in group 0, Exit
    // after it in group 1.
    EXPECT_EQ(file->GetChildData(3)->GroupNo(), 1);
    EXPECT_EQ(file->GetChildData(4), nullptr);
    EXPECT_EQ(t.FindMenuData(PropNameToID("MID_NewDoc"))->ActionID(), PropNameToID("AID_NewDoc"));
    // The root is an item of its own with id 0, and its parent id of -1 marks that nothing lies
    // above it.
    EXPECT_EQ(t.FindMenuData(0)->TID(), 0);
    EXPECT_EQ(t.FindMenuData(0)->ParID(), -1);
    EXPECT_EQ(t.FindMenuData(-1), nullptr) << "separators carry -1 but are never found";
}

TEST(MenuTree, MalformedLinesAreSkipped)
{
    TMenuDataTree t;
    // The load returns false when no line yields an item. These four are a blank line, two lines
    // of empty fields and one with too few fields.
    EXPECT_FALSE(t.LoadMenuStructureFromStringListExt(Lines({"", "\t\t\t", "\t\t\t\t", "a\tb\tc"})));
    EXPECT_FALSE(t.LoadMenuStructureFromStringListExt(QStringList()));
    TMenuDataTree u;
    ASSERT_TRUE(u.LoadMenuStructureFromStringListExt(Lines({
        "MID_MainMenu\tMID_A\t\tA",
        "MID_A\t\tAID_X\tNo id",     // no menu id
        "\tMID_B\tAID_X\tNo parent", // no parent
        "MID_A\tMID_C\tAID_C\t",     // no caption
        "MID_A\tMID_D\tAID_D",       // three fields
        "MID_A\tMID_E\tAID_E\tE\tCtrl+E\textra\tfields",
    })));
    // The count includes the root, so a loop over GetMenuDataCount visits it as well.
    EXPECT_EQ(u.GetMenuDataCount(), 3) << "root, A and E";
    EXPECT_EQ(u.FindMenuData(PropNameToID("MID_E"))->MenuShortCut(), "Ctrl+E");
}

TEST(MenuTree, DefinitionErrorsRaise)
{
    // A menu id may occur once in a tree. The second MID_A raises although its caption differs.
    TMenuDataTree dup;
    EXPECT_THROW(
        dup.LoadMenuStructureFromStringListExt(Lines({"MID_MainMenu\tMID_A\t\tA", "MID_MainMenu\tMID_A\t\tB"})),
        EAssertionFailed);
    TMenuDataTree orphan;
    // A try block is used here because the message is checked too. It names the missing parent by
    // its number, not by its text, and only the start is compared, so more may follow.
    try {
        orphan.LoadMenuStructureFromStringListExt(Lines({"MID_Nowhere\tMID_A\t\tA"}));
        FAIL() << "an unknown parent must raise";
    } catch (const EAssertionFailed& e) {
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("Cant find parent ") + QString::number(PropNameToID("MID_Nowhere"))));
    }
    TMenuDataTree root;
    // With every id 0 the call collides with the root, which exists before anything has been
    // loaded.
    EXPECT_THROW(root.AddMenuItem(0, 0, 0, "x", "x", "", 0), EAssertionFailed);
}

TEST(MenuTree, ShortcutsAreFoundWithoutBlanksInAnyCaseAndTheFirstKeepsAKey)
{
    TMenuDataTree t;
    ASSERT_TRUE(t.LoadMenuStructureFromStringListExt(KSmall));
    // The definition spells this "Shift + Ctrl + Q". Blanks are dropped from the item's text and
    // case is ignored, so the compact lower-case form finds it.
    EXPECT_EQ(t.FindMenuFromShortCut("shift+ctrl+q"), t.FindMenuData(PropNameToID("MID_Exit")));
    EXPECT_EQ(t.FindMenuFromShortCut("ctrl+n"), t.FindMenuData(PropNameToID("MID_NewDoc")));
    EXPECT_EQ(t.FindMenuFromShortCut("r"), t.FindMenuData(PropNameToID("MID_Rulers")));
    EXPECT_EQ(t.FindMenuFromShortCut("Shift + Ctrl + Q"), nullptr) << "blanks of the argument stay";
    TMenuDataTree empty;
    EXPECT_EQ(empty.FindMenuFromShortCut("R"), nullptr);
}

TEST(MenuTree, KeysBecomeShortcutTexts)
{
    // A row gives either a key code or a character, with the other one 0, plus the modifier set.
    // The text is what the shortcut must turn into; an empty text means that the key has no name.
    struct Case {
        uint16_t key;
        char16_t ch;
        TShiftState shift;
        const char* text;
    } cases[] = {
        {0, u'+', 0, "+"},
        {0, u'r', 0, "R"},
        {0, u'7', 0, "7"},
        {0, u' ', 0, "Space"},
        {0, u'z', ssShift | ssCtrl, "Shift+Ctrl+Z"},
        {0x71, 0, 0, "F2"},
        {0x21, 0, ssShift, "Shift+PgUp"},
        {0x22, 0, ssShift, "Shift+PgDn"},
        {0x2E, 0, ssAlt, "Alt+Del"},
        {0, u'#', 0, ""},
    };
    for (const Case& c : cases) {
        const TShortCut sc = KeyToShortCut(c.key, QChar(c.ch), c.shift);
        EXPECT_EQ(ShortCutToText(sc), QString::fromLatin1(c.text)) << c.text;
        // An empty text can't lead back to a key, so the row for '#' is checked in one direction
        // only.
        if (*c.text) {
            EXPECT_EQ(TextToShortCut(QString::fromLatin1(c.text)), sc) << c.text;
        }
    }
    // Parsing tolerates blanks and lower case, unlike the argument of FindMenuFromShortCut, where
    // blanks prevent a match.
    EXPECT_EQ(TextToShortCut("shift + ctrl + z"), KeyToShortCut(0, u'Z', ssShift | ssCtrl));
    // A text that is incomplete or has an unknown modifier gives 0 as a whole; the part that could
    // be read is not kept.
    EXPECT_EQ(TextToShortCut("Ctrl+"), 0);
    EXPECT_EQ(TextToShortCut("Hyper+A"), 0);
    EXPECT_EQ(ShortCutToKeySequence(TextToShortCut("Shift+Ctrl+Z")), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(ShortCutToKeySequence(TextToShortCut("Shift+PgDn")), QKeySequence(Qt::SHIFT | Qt::Key_PageDown));
    EXPECT_EQ(ShortCutToKeySequence(TextToShortCut("+")), QKeySequence(Qt::Key_Plus));
}

TEST(MenuTree, TheShippedDefinitionHoldsTheWholeMenu)
{
    const QStringList lines = ReadMenuDefinitionFile(ShippedMenuFile());
    ASSERT_FALSE(lines.isEmpty()) << ShippedMenuFile().toStdString();
    TMenuDataTree t;
    ASSERT_TRUE(t.LoadMenuStructureFromStringListExt(lines));
    EXPECT_EQ(Captions(t, "MID_MainMenu").size(), 0u) << "top menus have parent id 0";
    std::vector<QString> top;
    for (TMenuItemData* md : t.ExtractChildItems(0))
        top.push_back(md->MenuCaption());
    EXPECT_EQ(top,
              (std::vector<QString>{"File", "PAGES", "VIEW", "EDIT", "PATHS", "ARRANGE", "CUTTING", "LEGAL", "HELP"}));
    // Group numbers of FILE: New .. Import file 0, the first separator and Save, Save As 1, then 2.
    const TMenuItemData* file = t.FindMenuData(PropNameToID("MID_FILE"));
    ASSERT_NE(file, nullptr);
    std::vector<int> groups;
    // FILE needs at least eight entries for this loop and the checks after it, because
    // GetChildData gives null past the last child.
    for (int i = 0; i < 7; ++i)
        groups.push_back(file->GetChildData(i)->GroupNo());
    EXPECT_EQ(groups, (std::vector<int>{0, 0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(file->GetChildData(7)->GroupNo(), 2);
    EXPECT_TRUE(file->GetChildData(7)->IsSeparator());
    EXPECT_EQ(t.FindMenuFromShortCut("SHIFT+CTRL+Z"), t.FindMenuData(PropNameToID("MID_Redo")));
    EXPECT_EQ(t.FindMenuFromShortCut("R"), t.FindMenuData(PropNameToID("MID_ShowRulers")));
    EXPECT_EQ(t.FindMenuFromShortCut("SHIFT+PGDN"), t.FindMenuData(PropNameToID("MID_SendToBack")));
    EXPECT_EQ(t.FindMenuFromShortCut("+"), t.FindMenuData(PropNameToID("MID_Duplicate")));
    EXPECT_EQ(t.FindMenuData(PropNameToID("MID_HELP"))->ActionID(), 0);
    // An item's action may be a property id as well as an AID name; the tree treats both as plain
    // ids.
    EXPECT_EQ(t.FindMenuData(PropNameToID("MID_Recent_03"))->ActionID(), PropNameToID("PID_sRecentDoc_03"));
    EXPECT_EQ(t.FindMenuData(PropNameToID("MID_Recent_03"))->MenuCaption(), "<$03>");
    EXPECT_EQ(Captions(t, "MIDP_Warps").size(), 6u);
    EXPECT_EQ(Captions(t, "MID_Language").size(), 7u);
    EXPECT_EQ(Captions(t, "MID_CalBlade").size(), 5u);
    // The portal and legal texts, between CUTTING and HELP.
    EXPECT_EQ(t.FindMenuData(PropNameToID("MID_DoUrlEULA"))->ActionID(), PropNameToID("AID_DoUrlEULA"));
    // Every shortcut text of the file converts to a shortcut and back to the same text, and runs
    // the item that names it: no two items name the same key.
    for (int i = 0; i < t.GetMenuDataCount(); ++i) {
        TMenuItemData* md = t.GetMenuItemData(i);
        const QString sc = md->MenuShortCut();
        if (!sc.isEmpty()) {
            // This holds the file to the exact spelling that ShortCutToText produces. "shift +
            // ctrl + z" would parse, but come back as "Shift+Ctrl+Z" and fail.
            EXPECT_EQ(ShortCutToText(TextToShortCut(sc)), sc);
            EXPECT_EQ(t.FindMenuFromShortCut(sc), md) << sc.toStdString() << " of " << md->MenuMID().toStdString();
        }
    }
}

TEST(MenuTree, TheMenuBarMirrorsTheTreeAndClicksReachTheHandler)
{
    TMenuDataTree t;
    ASSERT_TRUE(t.LoadMenuStructureFromStringListExt(KSmall));
    std::vector<int32_t> clicked;
    // The handler stores into a local by reference, so clicked has to outlive every click made
    // through this tree.
    t.SetOnMenuDataClick([&](TMenuItemData* md, int32_t tid) {
        EXPECT_EQ(md->TID(), tid);
        clicked.push_back(tid);
    });
    QMenuBar bar;
    t.RebuildTopMenuB(&bar);
    ASSERT_EQ(bar.actions().size(), 2);
    TMenuItemData* file = t.FindMenuData(PropNameToID("MID_FILE"));
    EXPECT_TRUE(file->IsTopMenu());
    EXPECT_EQ(file->MenuCtrl(), bar.actions()[0]);
    QMenu* fileMenu = bar.actions()[0]->menu();
    ASSERT_NE(fileMenu, nullptr);
    // The menu has one action per child in the same order, separators included, so tree positions
    // and action positions match.
    ASSERT_EQ(fileMenu->actions().size(), 4);
    EXPECT_TRUE(fileMenu->actions()[2]->isSeparator());
    QAction* exitAction = fileMenu->actions()[3];
    EXPECT_EQ(exitAction->text(), "Exit");
    EXPECT_EQ(exitAction->shortcut(), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Q));
    // A shortcut with modifiers works anywhere in the window.
    EXPECT_EQ(exitAction->shortcutContext(), Qt::WindowShortcut);
    TMenuItemData* rulers = t.FindMenuData(PropNameToID("MID_Rulers"));
    // With Qt::WidgetShortcut the key fires only while the action's own widget has the focus, so
    // typing R elsewhere in the window doesn't set off the menu item.
    EXPECT_EQ(rulers->MenuCtrl()->shortcutContext(), Qt::WidgetShortcut) << "single keys are shown only";
    // R runs the rulers item, the first to name it: the later item does not show the key.
    EXPECT_EQ(rulers->MenuCtrl()->shortcut(), QKeySequence(Qt::Key_R));
    EXPECT_TRUE(t.FindMenuData(PropNameToID("MID_Align"))->MenuCtrl()->shortcut().isEmpty());
    // trigger() emits the same signal as a click, so the bar need not be shown.
    exitAction->trigger();
    EXPECT_EQ(clicked, std::vector<int32_t>{PropNameToID("MID_Exit")});
    // The setters reach the Qt action.
    rulers->SetChecked(true);
    EXPECT_TRUE(rulers->MenuCtrl()->isChecked());
    t.SetMenuVisible(PropNameToID("MID_Exit"), false);
    EXPECT_FALSE(exitAction->isVisible());
    rulers->SetEnabled(false);
    EXPECT_FALSE(rulers->MenuCtrl()->isEnabled());
    rulers->SetMenuCaption("Rulers!");
    EXPECT_EQ(rulers->MenuCtrl()->text(), "Rulers!");
    // A rebuild links the items to the new actions only.
    t.RebuildTopMenuB(&bar);
    EXPECT_NE(rulers->MenuCtrl(), nullptr);
    // A null bar unlinks the items, which leaves no item pointing at an action that is gone.
    t.RebuildTopMenuB(nullptr);
    EXPECT_EQ(rulers->MenuCtrl(), nullptr);
}

TEST(MenuTree, PopupsAddVisibleItemsSeparatorsAndGroups)
{
    TMenuDataTree t;
    ASSERT_TRUE(t.LoadMenuStructureFromStringListExt(KSmall));
    QMenu popup;
    t.puBeginPopup(&popup);
    // puEndPopup tells whether there is anything to show, and ShowPopup then leaves an empty popup
    // closed.
    EXPECT_FALSE(t.puEndPopup()) << "an empty popup";
    t.ShowPopup(10, 10);
    EXPECT_FALSE(popup.isVisible());

    t.SetMenuVisible(PropNameToID("MID_Save"), false);
    t.puBeginPopup(nullptr); // keeps the popup it has
    t.puAdd(PropNameToID("MID_NewDoc"));
    t.puAdd(PropNameToID("MID_Save")); // hidden: nothing
    t.puAdd(-1);
    // From here on puAdd fills the submenu "Order" instead of the popup itself, until the group
    // ends.
    t.puBeginGroup("Order");
    EXPECT_NE(t.puCurrGroup(), nullptr);
    t.puAdd(PropNameToID("MID_Exit"));
    // A group with an empty caption adds no entry, and the single puEndGroup after it leaves no
    // group open.
    t.puBeginGroup("");
    t.puEndGroup();
    EXPECT_EQ(t.puCurrGroup(), nullptr);
    t.puAdd(PropNameToID("MID_Unknown"));
    EXPECT_TRUE(t.puEndPopup());
    // Three entries remain: New, the separator and the submenu "Order". The hidden Save, the group
    // without a caption and the unknown id have left nothing behind.
    ASSERT_EQ(popup.actions().size(), 3);
    EXPECT_EQ(popup.actions()[0]->text(), "New");
    EXPECT_TRUE(popup.actions()[1]->isSeparator());
    ASSERT_NE(popup.actions()[2]->menu(), nullptr);
    EXPECT_EQ(popup.actions()[2]->menu()->title(), "Order");
    EXPECT_EQ(popup.actions()[2]->menu()->actions().size(), 1);

    std::vector<int32_t> clicked;
    // Set after the popup was built, and the click still arrives, so the handler is looked up at
    // click time and not when the action is made.
    t.SetOnMenuDataClick([&](TMenuItemData*, int32_t tid) { clicked.push_back(tid); });
    popup.actions()[0]->trigger();
    EXPECT_EQ(clicked, std::vector<int32_t>{PropNameToID("MID_NewDoc")});
}

TEST(MenuTree, SubItemStatesAndSeparatorTidying)
{
    TMenuDataTree t;
    // Children by position: A holds One 0, separator 1, Two 2 and separator 3; B holds Hidden 0,
    // separator 1 and Disabled 2.
    ASSERT_TRUE(t.LoadMenuStructureFromStringListExt(Lines({
        "MID_MainMenu\tMID_A\t\tA",
        "MID_A\tMID_A1\tAID_1\tOne",
        "MID_A\t\t\t-",
        "MID_A\tMID_A2\tAID_2\tTwo",
        "MID_A\t\t\t-",
        "MID_MainMenu\tMID_B\t\tB",
        "MID_B\tMID_B1\tAID_3\tHidden",
        "MID_B\t\t\t-",
        "MID_B\tMID_B2\tAID_4\tDisabled",
    })));
    QMenuBar bar;
    t.RebuildTopMenuB(&bar);
    TMenuItemData* a = t.FindMenuData(PropNameToID("MID_A"));
    TMenuItemData* b = t.FindMenuData(PropNameToID("MID_B"));
    t.SetMenuVisible(PropNameToID("MID_B1"), false);
    t.FindMenuData(PropNameToID("MID_B2"))->SetEnabled(false);
    // Works from the current item states, so it has to run after they have been changed.
    t.UpdateMenuSubItemVisibleState();
    EXPECT_TRUE(a->HasVisSubItems());
    EXPECT_FALSE(b->HasVisSubItems()) << "every item hidden or disabled";
    EXPECT_TRUE(a->GetChildData(1)->Visible());
    EXPECT_FALSE(a->GetChildData(3)->Visible()) << "no trailing separator";
    EXPECT_FALSE(a->GetChildData(3)->MenuCtrl()->isVisible());
    EXPECT_FALSE(b->GetChildData(1)->Visible()) << "nothing visible before it";
    // With One hidden, separator 1 has nothing visible before it. The second pass hides what the
    // first had left visible, so the states are worked out anew on each call.
    t.SetMenuVisible(PropNameToID("MID_A1"), false);
    t.UpdateMenuSubItemVisibleState();
    EXPECT_FALSE(a->GetChildData(1)->Visible());
}

TEST(MenuTree, ReadingTheFileRefusesWhatIsNotThere)
{
    // A missing file gives an empty list instead of an exception, and loading an empty list
    // returns false.
    EXPECT_TRUE(ReadMenuDefinitionFile(QStringLiteral("/nonexistent/MenuTree.txt")).isEmpty());
}

TEST(MenuTree, ADefinitionNestedTooDeeplyIsCutInTheMenuBar)
{
    QStringList lines{"MID_MainMenu\tMID_L0\t\tL0"};
    // Builds one chain in which each level is the only child of the one before. QString::arg
    // replaces both %2 marks, so i = 1 gives parent MID_L0, id MID_L1 and caption L1.
    for (int i = 1; i <= 5000; ++i)
        lines << QStringLiteral("MID_L%1\tMID_L%2\tAID_X\tL%2").arg(i - 1).arg(i);
    TMenuDataTree t;
    ASSERT_TRUE(t.LoadMenuStructureFromStringListExt(lines));
    QMenuBar bar;
    t.RebuildTopMenuB(&bar);
    t.UpdateMenuSubItemVisibleState();
    int depth = 0;
    // Follows the first action of each menu downwards and counts the menus that have entries. It
    // stops at an action without a submenu or at an empty menu.
    for (QMenu* m = bar.actions()[0]->menu(); m && !m->actions().isEmpty(); m = m->actions()[0]->menu())
        ++depth;
    // The two bounds allow some play around the cut-off, so the test fixes neither the exact level
    // nor how the last menu is counted.
    EXPECT_LE(depth, 33);
    EXPECT_GE(depth, 30);
    // The cut affects only the Qt menus: the deepest item is still found in the tree, but has no
    // action.
    EXPECT_EQ(t.FindMenuData(PropNameToID("MID_L5000"))->MenuCtrl(), nullptr);
}
