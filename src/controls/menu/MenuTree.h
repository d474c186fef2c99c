#pragma once
// Menus as data: the menu definition file ("MenuTree.txt", tab-separated lines of parent menu id,
// menu id, action or property id, caption and shortcut) read into a tree of items, the menu bar
// and context popups built from it, shortcut lookup, and the items' visible, enabled and checked
// states mirrored onto the Qt actions made for them. The file is outside input: malformed lines
// are skipped; duplicate ids and unknown parents raise EAssertionFailed and end the load.
#include "foundation/base/MouseData.h"
#include <QHash>
#include <QKeySequence>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QObject;

class TMenuItemData {
public:
    TMenuItemData() = default;
    TMenuItemData(const TMenuItemData&) = delete;
    TMenuItemData& operator=(const TMenuItemData&) = delete;

    // The Qt action built for this item by RebuildTopMenuB (for a sub-menu its menu action).
    QAction* MenuCtrl() const;
    void SetMenuCtrl(QAction* a);
    bool HasVisSubItems() const { return FHasSubItems; }
    void SetHasVisSubItems(bool v) { FHasSubItems = v; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v);
    int32_t GroupNo() const { return FGroupNo; }
    void SetGroupNo(int32_t v) { FGroupNo = v; }
    const QString& MenuCaption() const { return FMenuCaption; }
    void SetMenuCaption(const QString& v);
    const QString& MenuShortCut() const { return FMenuShortCut; }
    void SetMenuShortCut(const QString& v) { FMenuShortCut = v; }
    int32_t ParID() const { return FParID; }
    void SetParID(int32_t v) { FParID = v; }
    int32_t TID() const { return FTID; }
    void SetTID(int32_t v) { FTID = v; }
    int32_t ActionID() const { return FActionID; }
    void SetActionID(int32_t v) { FActionID = v; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool v);
    bool Checked() const { return FChecked; }
    void SetChecked(bool v);
    // One of a choice of items (the languages): only the chosen one shows a mark; a switch keeps its
    // box when off.
    bool OneOfAChoice() const { return FOneOfAChoice; }
    void SetOneOfAChoice(bool v) { FOneOfAChoice = v; }
    int32_t ChildCount() const { return int32_t(FChildList.size()); }
    TMenuItemData* GetChildData(int32_t index) const;
    TMenuItemData* ParentData() const { return FParentData; }
    void SetParentData(TMenuItemData* v) { FParentData = v; }
    bool IsTopMenu() const { return FIsTopMenu; }
    void SetIsTopMenu(bool v) { FIsTopMenu = v; }
    const QString& MenuMID() const { return FMenuMID; }
    void SetMenuMID(const QString& v) { FMenuMID = v; }
    bool IsSeparator() const { return FMenuCaption == QLatin1String("-"); }

    // Stores both flags without touching the Qt action.
    void SetState(bool aIsChecked, bool aIsEnabled);
    void AddChild(TMenuItemData* aMD);
    void ClearChildren() { FChildList.clear(); }

private:
    QPointer<QAction> FMenuItem;
    bool FHasSubItems = false;
    bool FEnabled = true;
    int32_t FGroupNo = 0;
    QString FMenuCaption;
    QString FMenuShortCut;
    int32_t FParID = 0;
    int32_t FTID = 0;
    int32_t FActionID = 0;
    bool FVisible = true;
    bool FChecked = false;
    bool FOneOfAChoice = false;
    std::vector<TMenuItemData*> FChildList; // borrowed: the tree owns every item
    TMenuItemData* FParentData = nullptr;
    bool FIsTopMenu = false;
    QString FMenuMID;
};

using TMenuDataClickProc = std::function<void(TMenuItemData* Sender, int32_t TID)>;

class TMenuDataTree {
public:
    TMenuDataTree();
    ~TMenuDataTree();
    TMenuDataTree(const TMenuDataTree&) = delete;
    TMenuDataTree& operator=(const TMenuDataTree&) = delete;

    // Frees both dictionaries and every item, the root too.
    void FreeMenuDataList();
    // Reads the definition lines; false when none was accepted.
    bool LoadMenuStructureFromStringListExt(const QStringList& sl);
    void AddMenuData(std::unique_ptr<TMenuItemData> md);
    TMenuItemData* AddMenuItem(int32_t aTID, int32_t aParID, int32_t aGroupNo, const QString& aCaption,
                               const QString& aMID, const QString& aShortCut, int32_t aActionID);
    void BuildChildTreeStructure();

    // Null for a negative id; the root for 0.
    TMenuItemData* FindMenuData(int32_t aTID) const;
    // The item whose shortcut key equals sShortcut upper-cased; null before the dictionary exists.
    TMenuItemData* FindMenuFromShortCut(const QString& sShortcut) const;
    std::vector<TMenuItemData*> ExtractChildItems(int32_t aParID) const;
    int32_t GetMenuDataCount() const { return int32_t(FMenuDataList.size()); }
    TMenuItemData* GetMenuItemData(int32_t index) const;

    void SetMenuVisible(int32_t aTID, bool Value);
    void SetMenuIsChecked(int32_t aTID, bool Value);
    void ShowMenu(int32_t aTID, bool Visible);

    // Rebuilds the menu bar's menus from the items with parent 0 (null clears only the links).
    void RebuildTopMenuB(QMenuBar* MenuBar);

    void puBeginPopup(QMenu* aPopup);
    void puAdd(int32_t aMID);
    void puBeginGroup(const QString& aCaption);
    void puEndGroup();
    bool puEndPopup();
    // Shows the popup at a screen point without waiting for it (no nested event loop).
    void ShowPopup(int Sx, int Sy);
    void ShowPopupRmbMenu() {}
    QMenu* puCurrGroup() const;

    void UpdateMenuSubItemVisibleState();

    const QHash<QString, TMenuItemData*>& ShortCutDictionary() const { return FShortCutDic; }
    const QHash<int32_t, TMenuItemData*>& ToolIDDictionary() const { return FToolDic; }
    const TMenuDataClickProc& OnMenuDataClick() const { return FOnMenuDataClick; }
    void SetOnMenuDataClick(TMenuDataClickProc v) { FOnMenuDataClick = std::move(v); }
    QMenu* PopupMenu() const;
    void SetPopupMenu(QMenu* v);

private:
    QAction* MakeAction(TMenuItemData* md, QObject* parent);
    void BuildMenu(QMenu* menu, TMenuItemData* parent, int depth);
    void ConnectClick(QAction* a);
    bool UpdateAvailability(TMenuItemData* md, int depth);
    void TidySeparators(TMenuItemData* top);

    std::vector<std::unique_ptr<TMenuItemData>> FMenuDataList;
    QHash<QString, TMenuItemData*> FShortCutDic;
    QHash<int32_t, TMenuItemData*> FToolDic;
    QSet<int32_t> FLoadedTIDs;
    bool FDictionariesBuilt = false;
    TMenuDataClickProc FOnMenuDataClick;
    QPointer<QMenu> FPopupMenu;
    QPointer<QMenu> FpuCurrGroup;
    std::vector<QPointer<QMenu>> FpuGroupStack;
    std::vector<QPointer<QMenu>> FBuiltMenus;    // menus made for the menu bar
    std::vector<QPointer<QMenu>> FPopupSubMenus; // sub-menus made for the popup
    std::unique_ptr<QObject> FContext;           // receiver of the actions' clicks; gone with the tree
};

// The application's menu tree (null until the main window makes one).
TMenuDataTree* GlobalMenuTree();
void SetGlobalMenuTree(std::unique_ptr<TMenuDataTree> tree);

// Shortcut values as the menu file's texts stand for them: a virtual-key code in the low byte,
// Shift 0x2000, Ctrl 0x4000, Alt 0x8000, Command 0x1000.
using TShortCut = uint16_t;
// Key 0: the character decides (space 0x20, "+" 0x6B, digits and capitals their code, small letters
// the capital's); then the modifiers of Shift.
TShortCut KeyToShortCut(uint16_t Key, QChar KeyChar, TShiftState Shift);
// "Shift+Ctrl+Z", "F2", "+", "Shift+PgUp"; empty for 0 or a key without a name.
QString ShortCutToText(TShortCut ShortCut);
// The inverse of ShortCutToText (blanks and letter case ignored); 0 when the text is not a shortcut.
TShortCut TextToShortCut(const QString& Text);
QKeySequence ShortCutToKeySequence(TShortCut ShortCut);

// The definition file's lines (UTF-8, a byte-order mark honoured); empty when it cannot be read.
// Files above 1 MiB are refused.
QStringList ReadMenuDefinitionFile(const QString& FileName);
