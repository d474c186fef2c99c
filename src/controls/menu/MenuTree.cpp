/*
 * Turns definition lines into a flat list that owns every item, then derives child pointers and
 * the id and shortcut dictionaries from it in BuildChildTreeStructure. That step must follow the
 * adding of items, because the menu bar is built from the child pointers. RebuildTopMenuB makes
 * the Qt actions and links them to the items, whose setters pass later state changes on. A click
 * travels back by id: the action's data is looked up in the tree and the item found goes to the
 * click callback. The shortcut functions convert between text, a 16-bit value and a Qt key
 * sequence.
 */
#include "controls/menu/MenuTree.h"
#include "foundation/hub/PropertyHub.h"
#include "platform/Exceptions.h"
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>

namespace {

const char KUnit[] = "MenuTree";
// Menus nest a few levels; a definition nesting deeper is cut there rather than recursing without
// bound.
constexpr int KMaxMenuDepth = 32;
const QString KMainMenu = QStringLiteral("MID_MainMenu");

struct TKeyName {
    uint16_t Code;
    const char* Name;
    Qt::Key QtKey;
};

// Serves both directions: KeyName reads the names, TextToShortCut searches through KeyName, and
// ShortCutToKeySequence takes the Qt key. Names must differ by more than letter case, or the text
// of one key would be read back as another.
const TKeyName KKeyNames[] = {
    {0x08, "BkSp", Qt::Key_Backspace}, {0x09, "Tab", Qt::Key_Tab},     {0x0D, "Enter", Qt::Key_Return},
    {0x1B, "Esc", Qt::Key_Escape},     {0x20, "Space", Qt::Key_Space}, {0x21, "PgUp", Qt::Key_PageUp},
    {0x22, "PgDn", Qt::Key_PageDown},  {0x23, "End", Qt::Key_End},     {0x24, "Home", Qt::Key_Home},
    {0x25, "Left", Qt::Key_Left},      {0x26, "Up", Qt::Key_Up},       {0x27, "Right", Qt::Key_Right},
    {0x28, "Down", Qt::Key_Down},      {0x2D, "Ins", Qt::Key_Insert},  {0x2E, "Del", Qt::Key_Delete},
    {0x6B, "+", Qt::Key_Plus},
};

// The modifier bits lie above the low byte, so masking with 0xFF leaves the key code alone.
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scCommand = 0x1000;

QString KeyName(uint16_t code)
{
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z'))
        return QString(QChar(code));
    // Twelve consecutive codes: 0x71 gives 0x71 - 0x70 + 1 = 2, so "F2".
    if (code >= 0x70 && code <= 0x7B)
        return QStringLiteral("F%1").arg(code - 0x70 + 1);
    for (const TKeyName& k : KKeyNames)
        if (k.Code == code)
            return QLatin1String(k.Name);
    return QString();
}

// The dictionary key of a shortcut text: blanks removed, upper-cased.
QString ShortCutKey(const QString& s)
{
    QString r = s;
    r.remove(QLatin1Char(' '));
    return r.toUpper();
}

// A definition line's fields: tabs (and any stray line break) separate them; a break at the very
// end starts no further field.
QStringList SplitFields(const QString& line)
{
    // The pair \r\n comes first in the pattern so that it counts as one separator and not as two
    // with an empty field between. "a\tb\r\n" splits into "a", "b" and an empty field, which is
    // then dropped.
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\t\r\n]"));
    QStringList f = line.split(breaks);
    if (f.size() > 1 && f.last().isEmpty())
        f.removeLast();
    return f;
}

// An "x" in the action column means that the item has no action, stored as 0.
int32_t IdOfName(const QString& name) { return name == QLatin1String("x") ? 0 : PropNameToID(name); }

} // namespace

// ---- TMenuItemData ---------------------------------------------------------------------------

QAction* TMenuItemData::MenuCtrl() const { return FMenuItem.data(); }

void TMenuItemData::SetMenuCtrl(QAction* a) { FMenuItem = a; }

void TMenuItemData::SetEnabled(bool v)
{
    // The flag is stored even without an action, and MakeAction applies it when one is built
    // later.
    FEnabled = v;
    if (FMenuItem)
        FMenuItem->setEnabled(v);
}

void TMenuItemData::SetMenuCaption(const QString& v)
{
    FMenuCaption = v;
    if (FMenuItem && !FMenuItem->isSeparator())
        FMenuItem->setText(v);
}

void TMenuItemData::SetVisible(bool v)
{
    FVisible = v;
    if (FMenuItem)
        FMenuItem->setVisible(v);
}

void TMenuItemData::SetChecked(bool v)
{
    FChecked = v;
    if (FMenuItem) {
        // The action is made checkable before setChecked so that the mark can show. An item
        // outside a choice becomes checkable when first checked and stays so, which keeps its
        // empty box when it is switched off.
        if (v)
            FMenuItem->setCheckable(true);
        else if (FOneOfAChoice)
            FMenuItem->setCheckable(false); // the item chosen before shows no empty box
        FMenuItem->setChecked(v);
    }
}

TMenuItemData* TMenuItemData::GetChildData(int32_t index) const
{
    if (index < 0 || index >= ChildCount())
        return nullptr;
    return FChildList[size_t(index)];
}

void TMenuItemData::SetState(bool aIsChecked, bool aIsEnabled)
{
    FChecked = aIsChecked;
    FEnabled = aIsEnabled;
}

void TMenuItemData::AddChild(TMenuItemData* aMD)
{
    // Does not look for duplicates; BuildChildTreeStructure clears the child lists before it adds
    // anything.
    FChildList.push_back(aMD);
    aMD->SetParentData(this);
}

// ---- TMenuDataTree ---------------------------------------------------------------------------

QMenu* TMenuDataTree::puCurrGroup() const { return FpuCurrGroup.data(); }

QMenu* TMenuDataTree::PopupMenu() const { return FPopupMenu.data(); }

void TMenuDataTree::SetPopupMenu(QMenu* v) { FPopupMenu = v; }

TMenuDataTree::TMenuDataTree() : FContext(std::make_unique<QObject>())
{
    auto root = std::make_unique<TMenuItemData>();
    root->SetTID(0);
    // The negative parent id keeps the root from being attached to a parent itself.
    root->SetParID(-1);
    FMenuDataList.push_back(std::move(root));
}

TMenuDataTree::~TMenuDataTree()
{
    FContext.reset(); // disconnects every click handler of actions that outlive the tree
    FreeMenuDataList();
}

void TMenuDataTree::FreeMenuDataList()
{
    // The dictionaries hold borrowed pointers to the items, so they are emptied along with the
    // list.
    FShortCutDic.clear();
    FToolDic.clear();
    FLoadedTIDs.clear();
    FDictionariesBuilt = false;
    FMenuDataList.clear();
}

TMenuItemData* TMenuDataTree::GetMenuItemData(int32_t index) const
{
    if (index < 0 || index >= GetMenuDataCount())
        return nullptr;
    return FMenuDataList[size_t(index)].get();
}

void TMenuDataTree::AddMenuData(std::unique_ptr<TMenuItemData> md)
{
    if (!md)
        return;
    CV_ASSERT_MSG(md->TID() != 0, KUnit, QStringLiteral("TID 0 is reserved for Root node!"));
    // Negative ids may repeat, which separators rely on: they are all added with -1.
    CV_ASSERT_MSG(md->TID() <= 0 || !FLoadedTIDs.contains(md->TID()), KUnit,
                  QStringLiteral("TID already loaded ") + QString::number(md->TID()));
    if (md->TID() > 0)
        FLoadedTIDs.insert(md->TID());
    FMenuDataList.push_back(std::move(md));
}

TMenuItemData* TMenuDataTree::AddMenuItem(int32_t aTID, int32_t aParID, int32_t aGroupNo, const QString& aCaption,
                                          const QString& aMID, const QString& aShortCut, int32_t aActionID)
{
    auto md = std::make_unique<TMenuItemData>();
    md->SetTID(aTID);
    md->SetParID(aParID);
    md->SetGroupNo(aGroupNo);
    md->SetMenuCaption(aCaption);
    md->SetMenuMID(aMID);
    md->SetMenuShortCut(aShortCut);
    md->SetActionID(aActionID);
    // The pointer stays valid after the move and when the list grows, because the item itself
    // never moves on the heap.
    TMenuItemData* raw = md.get();
    AddMenuData(std::move(md));
    return raw;
}

bool TMenuDataTree::LoadMenuStructureFromStringListExt(const QStringList& sl)
{
    if (sl.isEmpty())
        return false;
    bool any = false;
    bool haveLast = false;
    int32_t lastParID = 0;
    bool lastWasSeparator = false;
    int32_t group = 0;
    // The group number rises at each accepted separator and returns to 0 when the parent changes.
    // For New, "-", "-", Quit under one parent, New is in group 0, the first separator and Quit
    // are in group 1, and the second separator is dropped.
    for (const QString& line : sl) {
        const QStringList f = SplitFields(line);
        if (f.size() < 4 || f[3].isEmpty())
            continue;
        const QString& caption = f[3];
        if (caption == QLatin1String("-")) {
            if (lastWasSeparator)
                continue; // two separators in a row count as one
            ++group;
            // A separator's own parent field is not read: it joins the parent of the last accepted
            // line, or the root when it comes first.
            AddMenuItem(-1, haveLast ? lastParID : 0, group, caption, QString(), QString(), 0);
            lastWasSeparator = true;
            any = haveLast = true;
            continue;
        }
        if (f[0].isEmpty() || f[1].isEmpty())
            continue;
        const int32_t parID = f[0] == KMainMenu ? 0 : PropNameToID(f[0]);
        if (haveLast && parID != lastParID)
            group = 0;
        AddMenuItem(PropNameToID(f[1]), parID, group, caption, f[1], f.size() > 4 ? f[4] : QString(), IdOfName(f[2]));
        lastParID = parID;
        lastWasSeparator = false;
        any = haveLast = true;
    }
    if (!any)
        return false;
    // Covers the whole list, so a second load adds its items to those already present and relinks
    // them all.
    BuildChildTreeStructure();
    UpdateMenuSubItemVisibleState();
    UpdateMenuSubItemVisibleState();
    return true;
}

void TMenuDataTree::BuildChildTreeStructure()
{
    // The id dictionary first, so that finding parents stays a look-up on long definitions.
    FToolDic.clear();
    for (const auto& md : FMenuDataList) {
        // Without this a repeated build would list each child twice.
        md->ClearChildren();
        if (md->TID() > 0 && !FToolDic.contains(md->TID()))
            FToolDic.insert(md->TID(), md.get());
    }
    TMenuItemData* parent = nullptr;
    for (const auto& md : FMenuDataList) {
        if (md->ParID() < 0)
            continue;
        // Siblings usually follow each other, so the last parent is kept and looked up again only
        // when the id changes. A parent may stand after its children in the list, since the id
        // dictionary is already complete.
        if (!parent || parent->TID() != md->ParID())
            parent = FindMenuData(md->ParID());
        CV_ASSERT_MSG(parent != nullptr, KUnit, QStringLiteral("Cant find parent ") + QString::number(md->ParID()));
        parent->AddChild(md.get());
    }
    FShortCutDic.clear();
    for (const auto& md : FMenuDataList) {
        if (!md->MenuShortCut().isEmpty()) {
            const QString key = ShortCutKey(md->MenuShortCut());
            // The first item naming a key keeps it; MakeAction relies on this to decide which item
            // shows the shortcut.
            if (!FShortCutDic.contains(key))
                FShortCutDic.insert(key, md.get());
        }
    }
    FDictionariesBuilt = true;
}

TMenuItemData* TMenuDataTree::FindMenuData(int32_t aTID) const
{
    if (aTID < 0)
        return nullptr;
    if (TMenuItemData* md = FToolDic.value(aTID, nullptr))
        return md;
    // The scan finds what the dictionary lacks: the root, whose id is 0, and items added since the
    // last build.
    for (const auto& md : FMenuDataList)
        if (md->TID() == aTID)
            return md.get();
    return nullptr;
}

TMenuItemData* TMenuDataTree::FindMenuFromShortCut(const QString& sShortcut) const
{
    if (!FDictionariesBuilt)
        return nullptr;
    // The stored keys contain no blanks and the argument is only upper-cased, so callers pass text
    // without blanks, as ShortCutKey yields.
    return FShortCutDic.value(sShortcut.toUpper(), nullptr);
}

std::vector<TMenuItemData*> TMenuDataTree::ExtractChildItems(int32_t aParID) const
{
    std::vector<TMenuItemData*> r;
    for (const auto& md : FMenuDataList)
        if (md->ParID() == aParID)
            r.push_back(md.get());
    return r;
}

void TMenuDataTree::SetMenuVisible(int32_t aTID, bool Value)
{
    if (TMenuItemData* md = FindMenuData(aTID))
        md->SetVisible(Value);
}

void TMenuDataTree::SetMenuIsChecked(int32_t aTID, bool Value)
{
    if (TMenuItemData* md = FindMenuData(aTID))
        md->SetChecked(Value);
}

void TMenuDataTree::ShowMenu(int32_t aTID, bool Visible)
{
    TMenuItemData* md = FindMenuData(aTID);
    if (md && md->Visible() != Visible)
        md->SetVisible(Visible);
}

void TMenuDataTree::ConnectClick(QAction* a)
{
    // The lambda captures no item pointer and looks the id up at click time, so an action that
    // outlives its item finds nothing instead of a dangling pointer. FContext as receiver ends the
    // connection with the tree.
    QObject::connect(a, &QAction::triggered, FContext.get(), [this, a] {
        const int32_t tag = a->data().toInt();
        TMenuItemData* md = FindMenuData(tag);
        if (md && FOnMenuDataClick)
            FOnMenuDataClick(md, tag);
    });
}

QAction* TMenuDataTree::MakeAction(TMenuItemData* md, QObject* parent)
{
    auto* a = new QAction(parent);
    if (md->IsSeparator()) {
        a->setSeparator(true);
    } else {
        a->setText(md->MenuCaption());
        const TShortCut sc = TextToShortCut(md->MenuShortCut());
        // A key runs the first item that names it: a later item naming the same key does not show it.
        const bool runsThis = !FDictionariesBuilt || FindMenuFromShortCut(ShortCutKey(md->MenuShortCut())) == md;
        if (sc != 0 && runsThis) {
            a->setShortcut(ShortCutToKeySequence(sc));
            // Single keys belong to the main window's key handler (the canvas); the menu only
            // shows them. Combinations with Ctrl or Command fire from the menu bar.
            a->setShortcutContext((sc & (scCtrl | scCommand)) ? Qt::WindowShortcut : Qt::WidgetShortcut);
        }
    }
    a->setData(md->TID() > 0 ? md->TID() : md->ActionID());
    a->setEnabled(md->Enabled());
    a->setVisible(md->Visible());
    if (md->Checked()) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    ConnectClick(a);
    md->SetMenuCtrl(a);
    return a;
}

void TMenuDataTree::BuildMenu(QMenu* menu, TMenuItemData* parent, int depth)
{
    // The top menu's entries are depth 1. A sub-menu met at depth 32 is still created, but the
    // call for depth 33 returns at once and leaves it empty.
    if (depth > KMaxMenuDepth)
        return;
    for (int32_t i = 0; i < parent->ChildCount(); ++i) {
        TMenuItemData* c = parent->GetChildData(i);
        c->SetIsTopMenu(false);
        if (c->ChildCount() > 0 && !c->IsSeparator()) {
            auto* sub = new QMenu(c->MenuCaption(), menu);
            // A sub-menu's action gets no click handler, so opening it reports nothing to the
            // callback.
            QAction* a = sub->menuAction();
            a->setData(c->TID() > 0 ? c->TID() : c->ActionID());
            a->setEnabled(c->Enabled());
            a->setVisible(c->Visible());
            c->SetMenuCtrl(a);
            menu->addMenu(sub);
            BuildMenu(sub, c, depth + 1);
        } else {
            menu->addAction(MakeAction(c, menu));
        }
    }
}

void TMenuDataTree::RebuildTopMenuB(QMenuBar* MenuBar)
{
    // The links go first, so that state changes no longer reach the old actions, which live on
    // until the event loop deletes them.
    for (const auto& md : FMenuDataList)
        md->SetMenuCtrl(nullptr);
    if (!MenuBar)
        return;
    // A rebuild is asked for by a click in these very menus (a language chosen from the menu bar):
    // the old menus and items go once that click has returned, never during it.
    for (QAction* a : MenuBar->actions()) {
        MenuBar->removeAction(a);
        // Only the plain items made with the bar as parent are deleted here. The action of a
        // drop-down menu belongs to its QMenu and goes with it through FBuiltMenus.
        if (a->parent() == MenuBar)
            a->deleteLater();
    }
    for (const QPointer<QMenu>& m : FBuiltMenus)
        if (m)
            m->deleteLater();
    FBuiltMenus.clear();
    // Walks the full list, so top menus appear in definition order; the root is left out by its
    // parent id of -1.
    for (const auto& md : FMenuDataList) {
        if (md->ParID() != 0)
            continue;
        md->SetIsTopMenu(true);
        if (md->ChildCount() > 0 && !md->IsSeparator()) {
            auto* menu = new QMenu(md->MenuCaption(), MenuBar);
            FBuiltMenus.emplace_back(menu);
            QAction* a = menu->menuAction();
            a->setData(md->TID() > 0 ? md->TID() : md->ActionID());
            a->setEnabled(md->Enabled());
            a->setVisible(md->Visible());
            md->SetMenuCtrl(a);
            MenuBar->addMenu(menu);
            BuildMenu(menu, md.get(), 1);
        } else {
            MenuBar->addAction(MakeAction(md.get(), MenuBar));
        }
    }
}

void TMenuDataTree::puBeginPopup(QMenu* aPopup)
{
    if (aPopup)
        FPopupMenu = aPopup;
    FpuGroupStack.clear();
    FpuCurrGroup = nullptr;
    if (!FPopupMenu)
        return;
    FPopupMenu->clear();
    // Nested sub-menus are children of the outer ones and die with them; their QPointer is then
    // null and the delete does nothing.
    for (const QPointer<QMenu>& m : FPopupSubMenus)
        delete m.data();
    FPopupSubMenus.clear();
}

void TMenuDataTree::puAdd(int32_t aMID)
{
    if (!FPopupMenu)
        return;
    QMenu* group = FpuCurrGroup ? FpuCurrGroup.data() : FPopupMenu.data();
    if (aMID <= 0) {
        group->addSeparator();
        return;
    }
    TMenuItemData* md = FindMenuData(aMID);
    if (!md || !md->Visible())
        return;
    // The popup gets an action of its own, and the item's link keeps pointing at the menu bar's
    // action. The popup is thus a snapshot: later changes to the item's state do not reach it.
    auto* a = new QAction(md->MenuCtrl() ? md->MenuCtrl()->text() : md->MenuCaption(), group);
    a->setData(md->TID());
    a->setEnabled(md->Enabled());
    if (md->Checked()) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    ConnectClick(a);
    group->addAction(a);
}

void TMenuDataTree::puBeginGroup(const QString& aCaption)
{
    // Nothing is pushed for an empty caption, so such a call takes no puEndGroup.
    if (!FPopupMenu || aCaption.isEmpty())
        return;
    QMenu* group = FpuCurrGroup ? FpuCurrGroup.data() : FPopupMenu.data();
    auto* sub = new QMenu(aCaption, group);
    FPopupSubMenus.emplace_back(sub);
    group->addMenu(sub);
    FpuGroupStack.emplace_back(sub);
    FpuCurrGroup = sub;
}

void TMenuDataTree::puEndGroup()
{
    if (!FpuGroupStack.empty())
        FpuGroupStack.pop_back();
    // With groups A and B open, ending B makes A current again. Ending A leaves no current group,
    // and puAdd then writes to the popup itself; a further call changes nothing.
    FpuCurrGroup = FpuGroupStack.empty() ? nullptr : FpuGroupStack.back().data();
}

bool TMenuDataTree::puEndPopup()
{
    // Groups left open are closed here, so they cannot leak into the next popup.
    FpuGroupStack.clear();
    FpuCurrGroup = nullptr;
    return FPopupMenu && !FPopupMenu->actions().isEmpty();
}

void TMenuDataTree::ShowPopup(int Sx, int Sy)
{
    if (FPopupMenu && !FPopupMenu->actions().isEmpty())
        FPopupMenu->popup(QPoint(Sx, Sy));
}

// Whether md has a usable child, visiting children in order up to the first one.
bool TMenuDataTree::UpdateAvailability(TMenuItemData* md, int depth)
{
    // Because the search stops at the first usable child, sub-menus after it are not visited and
    // keep their earlier flags.
    TMenuItemData* found = nullptr;
    for (int32_t i = 0; i < md->ChildCount() && !found && depth <= KMaxMenuDepth; ++i) {
        TMenuItemData* c = md->GetChildData(i);
        if (c->IsSeparator())
            continue; // a separator offers nothing to choose
        if (c->ChildCount() > 0) {
            // A sub-menu counts by what it contains: it is usable when something below it is,
            // whatever its own visible flag says.
            UpdateAvailability(c, depth + 1);
            if (c->HasVisSubItems())
                found = c;
        } else if (c->Visible() && c->Enabled()) {
            found = c;
        }
    }
    md->SetHasVisSubItems(found != nullptr);
    // Only a usable sub-menu switches this item on. A usable plain child leaves the enabled flag
    // as it was, and nothing is disabled here.
    if (found && found->ChildCount() > 0)
        md->SetEnabled(true);
    return found != nullptr;
}

void TMenuDataTree::TidySeparators(TMenuItemData* top)
{
    // For "-", A, "-", hidden B, "-", C, "-" the first separator is hidden because nothing visible
    // precedes it, the second is shown, and the third is hidden because the last shown entry is a
    // separator. The fourth is shown at first and hidden after the loop as a trailing one, leaving
    // A, "-", C.
    bool visibleBefore = false;
    TMenuItemData* lastShown = nullptr;
    for (int32_t i = 0; i < top->ChildCount(); ++i) {
        TMenuItemData* c = top->GetChildData(i);
        if (c->IsSeparator()) {
            const bool show = visibleBefore && lastShown && !lastShown->IsSeparator();
            c->SetVisible(show);
            if (show)
                lastShown = c;
        } else if (c->Visible()) {
            visibleBefore = true;
            lastShown = c;
        }
    }
    if (lastShown && lastShown->IsSeparator())
        lastShown->SetVisible(false);
}

void TMenuDataTree::UpdateMenuSubItemVisibleState()
{
    for (auto it = FMenuDataList.rbegin(); it != FMenuDataList.rend(); ++it) {
        TMenuItemData* md = it->get();
        // RebuildTopMenuB sets this flag on items with parent 0, and BuildMenu clears it on nested
        // ones. Separators are tidied only among the direct children of a top menu.
        if (!md->IsTopMenu())
            continue;
        UpdateAvailability(md, 1);
        if (md->Visible() && md->ChildCount() > 0)
            TidySeparators(md);
    }
}

// ---- globals and shortcuts --------------------------------------------------------------------

namespace {
std::unique_ptr<TMenuDataTree>& GlobalTreeRef()
{
    static std::unique_ptr<TMenuDataTree> tree;
    return tree;
}
} // namespace

TMenuDataTree* GlobalMenuTree() { return GlobalTreeRef().get(); }

// The previous tree is destroyed here, so pointers obtained from GlobalMenuTree or from its items
// are invalid afterwards.
void SetGlobalMenuTree(std::unique_ptr<TMenuDataTree> tree) { GlobalTreeRef() = std::move(tree); }

TShortCut KeyToShortCut(uint16_t Key, QChar KeyChar, TShiftState Shift)
{
    // The character matters only when Key is 0. A small "z" is 122 - 32 = 90, or 0x5A, the code of
    // "Z"; with Shift and Ctrl held the result is 0x5A + 0x2000 + 0x4000 = 0x605A. A character
    // outside the known ones leaves just the modifier bits.
    TShortCut r = Key;
    if (Key == 0) {
        const ushort c = KeyChar.unicode();
        if (c == ' ')
            r = 0x20;
        else if (c == '+')
            r = 0x6B;
        else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
            r = c;
        else if (c >= 'a' && c <= 'z')
            r = TShortCut(c - 32);
    }
    if (Shift & ssShift)
        r |= scShift;
    if (Shift & ssAlt)
        r |= scAlt;
    if (Shift & ssCtrl)
        r |= scCtrl;
    if (Shift & ssCommand)
        r |= scCommand;
    return r;
}

QString ShortCutToText(TShortCut ShortCut)
{
    // The key is named first, since modifiers without a named key give an empty text. The modifier
    // order is fixed, so 0x605A reads "Shift+Ctrl+Z".
    const QString name = KeyName(ShortCut & 0xFF);
    if (name.isEmpty())
        return QString();
    QString r;
    if (ShortCut & scShift)
        r += QLatin1String("Shift+");
    if (ShortCut & scCtrl)
        r += QLatin1String("Ctrl+");
    if (ShortCut & scAlt)
        r += QLatin1String("Alt+");
    if (ShortCut & scCommand)
        r += QLatin1String("Cmd+");
    return r + name;
}

TShortCut TextToShortCut(const QString& Text)
{
    QString t = ShortCutKey(Text);
    TShortCut mods = 0;
    const std::pair<QLatin1String, TShortCut> prefixes[] = {{QLatin1String("SHIFT+"), scShift},
                                                            {QLatin1String("CTRL+"), scCtrl},
                                                            {QLatin1String("ALT+"), scAlt},
                                                            {QLatin1String("CMD+"), scCommand}};
    // Repeats until no prefix matches, so modifiers may come in any order: "Ctrl + Shift + z" also
    // gives 0x605A. A prefix is removed only when text remains behind it, so "Ctrl++" leaves "+"
    // and yields 0x406B, while "Ctrl+" alone matches no key and gives 0.
    for (bool again = true; again;) {
        again = false;
        for (const auto& [p, bit] : prefixes)
            if (t.size() > p.size() && t.startsWith(p)) {
                mods |= bit;
                t.remove(0, p.size());
                again = true;
            }
    }
    if (t.isEmpty())
        return 0;
    // Searching through KeyName keeps one source of names for both directions.
    for (uint16_t code = 1; code < 0x100; ++code)
        if (KeyName(code).toUpper() == t)
            return TShortCut(code | mods);
    return 0;
}

QKeySequence ShortCutToKeySequence(TShortCut ShortCut)
{
    const uint16_t code = ShortCut & 0xFF;
    int key = 0;
    // Qt uses the same codes for digits and capital letters, and its function keys are
    // consecutive, so 0x71 becomes Key_F1 + 1, which is F2.
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z'))
        key = code;
    else if (code >= 0x70 && code <= 0x7B)
        key = Qt::Key_F1 + (code - 0x70);
    else
        for (const TKeyName& k : KKeyNames)
            if (k.Code == code)
                key = k.QtKey;
    if (key == 0)
        return QKeySequence();
    Qt::KeyboardModifiers m;
    if (ShortCut & scShift)
        m |= Qt::ShiftModifier;
    if (ShortCut & scCtrl)
        m |= Qt::ControlModifier;
    if (ShortCut & scAlt)
        m |= Qt::AltModifier;
    if (ShortCut & scCommand)
        m |= Qt::MetaModifier;
    return QKeySequence(QKeyCombination(m, Qt::Key(key)));
}

QStringList ReadMenuDefinitionFile(const QString& FileName)
{
    QFile f(FileName);
    // The limit is 1,048,576 bytes, and a file of exactly that size is still read.
    if (!f.open(QIODevice::ReadOnly) || f.size() > (1 << 20))
        return QStringList();
    QString text = QString::fromUtf8(f.readAll());
    // A mark left in place would become part of the first line's parent id, which would then match
    // no name.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineBreak);
    // Drops just the empty piece behind a final line break; blank lines elsewhere stay and are
    // skipped by the loader for want of fields.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
