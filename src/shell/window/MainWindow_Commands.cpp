// The main window's command set: the menu bar from "MenuTree.txt", plain-key shortcuts of the
// canvas, publication to the hub as owner 0, the property setter, the language, the idle pass, the
// document commands and the help, legal, about and update commands.
#include "shell/window/MainWindow.h"

#include "controls/menu/MenuTree.h"
#include "controls/panels/KestoPopupToolForm.h"
#include "controls/panels/KestoSideBtnForm.h"
#include "controls/menu/MenuActionBridge.h"
#include "controls/panels/PanelShapes.h"
#include "controls/menu/RecentFileUtils.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "editor/EditingFrame.h"
#include "foundation/hub/Data.h"
#include "foundation/hub/Datalists.h"
#include "foundation/units/GlobalUnits.h"
#include "foundation/base/LogClass.h"
#include "foundation/hub/MessageBus.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransMan.h"
#include "foundation/text/TransText.h"
#include "foundation/ui/ModalWrappers.h"
#include "foundation/ui/PlatformExtensions.h"
#include "render/canvas/PageSizeDrawer.h"
#include "render/canvas/PrinterMetrics.h"
#include "render/canvas/SharedBitmapClass.h"
#include "shell/services/KestoAPIUtils.h"
#include "shell/services/KestoUserStateUtils.h"
#include "shell/services/ShellFolders.h"
#include "shell/services/Startup.h"
#include "shell/web/BrowserHost.h"
#include "shell/dialogs/PreferencesDlg.h"
#include "shell/toolbox/ToolBox.h"
#include "shell/window/MainHubOwner.h"
#include "shell/window/ShellOnline.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>

#include <utility>

namespace {
// The three language tables run in parallel: one index picks the code, the hub property and the
// menu item of the same language, so index 2 is "de", PID_bLngDE and MID_LngDE. The loops below
// use the literal 7, so a new language needs an entry at the same place in all three and a change
// to each loop.
const char* const KLangCodes[7] = {"en", "it", "de", "fr", "es", "nl", "da"};
const char* const KLangProps[7] = {"PID_bLngEN", "PID_bLngIT", "PID_bLngDE", "PID_bLngFR",
                                   "PID_bLngES", "PID_bLngNL", "PID_bLngDA"};
const char* const KLangMenus[7] = {"MID_LngEN", "MID_LngIT", "MID_LngDE", "MID_LngFR",
                                   "MID_LngES", "MID_LngNL", "MID_LngDA"};
// The index is also the position in the global list of recent files: entry 0 belongs to
// PID_sRecentDoc_01 and MID_Recent_01.
const char* const KRecentProps[4] = {"PID_sRecentDoc_01", "PID_sRecentDoc_02", "PID_sRecentDoc_03",
                                     "PID_sRecentDoc_04"};
const char* const KRecentMenus[4] = {"MID_Recent_01", "MID_Recent_02", "MID_Recent_03", "MID_Recent_04"};

// The user's stored language, else (none stored yet) the one the translator runs in.
QString CurrentLangCode()
{
    const QString stored = KestoApi() ? KestoApi()->GetUserLangCode() : QString();
    return stored.isEmpty() ? TransMan().CurrentLang() : stored;
}

} // namespace

// The tree is a global one, not a member of the window. It can be null, so callers test the result
// before they use it.
TMenuDataTree* TMainWindow::MenuModel() const { return GlobalMenuTree(); }

// --- Menus -----------------------------------------------------------------------------------------

void TMainWindow::BuildTopMenuBar()
{
    // Fills a new tree completely before it replaces the global one, so a definition that can't be
    // read leaves the tree and the saved captions as they were.
    LogMsg(QStringLiteral("BuildTopMenuBar"));
    auto model = std::make_unique<TMenuDataTree>();
    const QString dir = GetResourceSubDir(QStringLiteral("System"));
    const QString path = dir.isEmpty() ? QString() : QDir(dir).filePath(QStringLiteral("MenuTree.txt"));
    QStringList lines;
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        LogMsg(QStringLiteral("Loading Menu:\t") + path);
        lines = ReadMenuDefinitionFile(path);
    } else {
        // Minimal menu for when the definition file is absent. The fields are separated by tabs:
        // parent, item, action, caption, shortcut. MID_FILE has an empty action field because it
        // only holds other items.
        lines << QStringLiteral("MID_MainMenu\tMID_FILE\t\tFILE")
              << QStringLiteral("MID_FILE\tMID_NewDoc\tAID_NewDoc\tNew\tCtrl+N");
    }
    if (lines.isEmpty() || !model->LoadMenuStructureFromStringListExt(lines))
        return;
    // The plain pointer is taken before the model is moved away below. The steps after the move
    // depend on the global holder keeping that same object alive.
    TMenuDataTree* tree = model.get();
    FMenuOrigCaptions.clear();
    for (int32_t i = 0; i < tree->GetMenuDataCount(); ++i)
        if (TMenuItemData* md = tree->GetMenuItemData(i)) {
            // Captions are saved here, before the first translation overwrites them.
            // TranslateMenuCaptions() falls back on this copy.
            FMenuOrigCaptions.insert(md->TID(), md->MenuCaption());
            // The languages are one choice.
            if (md->ParentData() && md->ParentData()->MenuMID() == QLatin1String("MID_Language"))
                md->SetOneOfAChoice(true);
        }
    SetGlobalMenuTree(std::move(model));
    // DoKeyIntercept() calls this same handler, so a shortcut key and a mouse click take one path.
    tree->SetOnMenuDataClick([this](TMenuItemData* Item, int32_t ID) { DoMenuDataClick(Item, ID); });
    // Translation changes only the model, so it comes before the bar is built from it.
    // UpdateTopMenuBar() follows because it puts the file names into the recent items, whose
    // captions the translation has just reset.
    TranslateMenuCaptions();
    tree->RebuildTopMenuB(FMenuBar);
    UpdateTopMenuBar();
    tree->SetPopupMenu(FMenuTreePopup);
}

void TMainWindow::TranslateMenuCaptions()
{
    // Rewrites the captions in the model and leaves the bar alone. A caller has to rebuild the bar
    // and then run UpdateTopMenuBar(), or the recent items keep the definition's captions instead
    // of file names.
    TMenuDataTree* tree = MenuModel();
    if (!tree)
        return;
    for (int32_t i = 0; i < tree->GetMenuDataCount(); ++i) {
        TMenuItemData* md = tree->GetMenuItemData(i);
        if (!md || md->IsSeparator())
            continue;
        // A language without a caption for the item shows the definition's own (not the last
        // language's).
        const QString t = TransMan().TranslateMenu(md->MenuMID());
        md->SetMenuCaption(!t.isEmpty() ? t : FMenuOrigCaptions.value(md->TID(), md->MenuCaption()));
    }
}

void TMainWindow::UpdateTopMenuBar()
{
    TMenuDataTree* tree = MenuModel();
    if (!tree)
        return;
    LogMsg(QStringLiteral("UpdateTopMenuBar"));
    // This pass over the hub's state runs first, so the visibility rules below have the last word
    // on the items they name.
    UpdateMenuItemStates(*tree, GlobalPropertyHub());
    const bool E = IsEditMode();
    // Cut mode counts here only while editing. With FCutMode set but no edit mode, the cutting
    // menu stays hidden.
    const bool C = E && FCutMode;
    // The menu comes from a text file and may lack any of these items, as the built-in two-line
    // menu does, so each one is looked up before it is set.
    auto vis = [tree](const char* mid, bool v) {
        if (tree->FindMenuData(PropID(mid)))
            tree->SetMenuVisible(PropID(mid), v);
    };
    vis("MID_AddWeedbox", C && !UserPaperSize().Enabled);
    vis("MID_Pages", !E);
    vis("MID_EDIT", E);
    vis("MID_PATHS", E);
    vis("MID_VIEW", E);
    vis("MID_ARRANGE", E);
    vis("MID_CUTTING", C);
    vis("MID_LEGAL", !E);
    TMruList* mru = GlobalMruList();
    for (int i = 0; i < 4; ++i) {
        TMenuItemData* md = tree->FindMenuData(PropID(KRecentMenus[i]));
        if (!md)
            continue;
        // Positions past the end of the list give null, which hides the item. With two recent
        // files, items 01 and 02 show and 03 and 04 are hidden. A first job named "A & B" gets the
        // caption "1. A && B".
        TMruItem* item = mru && i < mru->Count() ? mru->GetItem(i) : nullptr;
        md->SetVisible(item != nullptr);
        if (item)
            // The name's own '&' are doubled: a menu item takes '&' as the mark of a shortcut letter.
            md->SetMenuCaption(QString::number(i + 1) + QStringLiteral(". ") +
                               QString(item->JobName).replace(QLatin1Char('&'), QStringLiteral("&&")));
    }
    // Without an editing frame there are no rulers to ask, so the tick shows the stored wish that
    // DoMenuDataClick() keeps in the settings.
    if (tree->FindMenuData(PropID("MID_ShowRulers")))
        tree->SetMenuIsChecked(PropID("MID_ShowRulers"), FFrame ? FFrame->View().RulersShown() : FSettings.WantRulers);
    for (int i = 0; i < 7; ++i)
        vis(KLangMenus[i], TransMan().IsLngInstalled(QString::fromLatin1(KLangCodes[i])));
    tree->UpdateMenuSubItemVisibleState();
}

void TMainWindow::DoMenuDataClick(TMenuItemData* Item, int32_t ID)
{
    (void)Item;
    // Returns the focus to the key catcher, one of the widgets DoKeyIntercept() accepts, so
    // plain-key shortcuts work again after a menu click.
    FKeyCatcher->setFocus();
    LogMsg(QStringLiteral("menu click ") + QString::number(ID));
    TMenuDataTree* tree = MenuModel();
    // The item is looked up again by its ID in the present tree and the pointer passed in is not
    // used. An ID the tree doesn't know is ignored.
    TMenuItemData* md = tree ? tree->FindMenuData(ID) : nullptr;
    if (!md)
        return;
    // The rulers item is handled here instead of through its action. The model's tick, the setting
    // and the frame change together, and StateChanged() makes the next idle pass publish
    // PID_bRulers anew.
    if (ID == PropID("MID_ShowRulers")) {
        const bool on = !md->Checked();
        md->SetChecked(on);
        FSettings.WantRulers = on;
        if (FFrame)
            FFrame->View().SetRulersShown(on);
        GlobalPropertyHub().StateChanged();
        return;
    }
    ExecuteMenuActionFor(md->ActionID());
}

void TMainWindow::ExecuteMenuActionFor(int32_t ID)
{
    // Zero stands for an item without an action, such as a parent menu. Other IDs run with the
    // window's hub owner as the sender.
    if (ID != 0)
        ExecuteMenuAction(ID, FHubOwner.get());
}

bool TMainWindow::DoKeyIntercept(uint16_t& Key, QChar& KeyChar, Qt::KeyboardModifiers Shift, QString& ShortCut)
{
    // Returns true for keys it leaves alone: the focus is elsewhere, Ctrl or Meta is held, or the
    // key has no shortcut text. After a menu lookup it returns false, whether or not an item
    // matched. Only a match that ran has Key and KeyChar cleared.
    ShortCut.clear();
    // The focus is in another control (an edit of a panel): its keys are its own.
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus != FKeyCatcher && !(FFrame && focus == FFrame->KeyCatcher()) &&
        !(FFrame && focus == FFrame->Canvas()))
        return true;
    TMenuDataTree* tree = MenuModel();
    if (!tree)
        return false;
    // Combinations with Ctrl or Meta are not looked up here, and ShortCut stays empty for them.
    // Shift and Alt go on to the lookup.
    if (Shift & (Qt::ControlModifier | Qt::MetaModifier))
        return true;
    const QString s = ShortCutToText(KeyToShortCut(Key, KeyChar, ShiftStateFromQt(Shift, Qt::NoButton)));
    // The caller gets the text without spaces and in capitals, so "Page Up" would become "PAGEUP".
    // The menu lookup below uses the unchanged text.
    ShortCut = QString(s).remove(QLatin1Char(' ')).toUpper();
    if (ShortCut.isEmpty())
        return true;
    TMenuItemData* md = tree->FindMenuFromShortCut(s);
    // A disabled or hidden item doesn't react to its key. The key is cleared before the handler
    // runs, so it is already marked as used while the command works.
    if (md && md->Enabled() && md->Visible() && tree->OnMenuDataClick()) {
        Key = 0;
        KeyChar = QChar();
        tree->OnMenuDataClick()(md, md->TID());
    }
    return false;
}

// --- Publication ---------------------------------------------------------------------------------------

void TMainWindow::RepublishAll()
{
    // Builds two complete lists and hands their ownership to the hub. Properties go first because
    // the action part reads two of them back from the hub; in the other order it would decide on
    // the values of the pass before.
    TPropertyHub& hub = GlobalPropertyHub();
    auto props = std::make_unique<TPublishedDatalist>();
    PublishProperties(props.get(), 0);
    hub.PropPub().Update(std::move(props), this);
    auto actions = std::make_unique<TActionDatalist>();
    // Both start as false, so the action is offered only when the hub reports both the cut mode
    // and shapes on the page.
    bool cutMode = false, onPage = false;
    hub.PeekPropVal(PropID("PID_bIsCutMode"), cutMode);
    hub.PeekPropVal(PropID("PID_bShapesOnPage"), onPage);
    if (cutMode && onPage)
        actions->PublishAction(PropID("AID_SendToCut"), TActionProc(this, &TMainWindow::ActSendToCut), true);
    PublishActions(actions.get(), true);
    hub.ActionPub().Update(std::move(actions), this);
}

void TMainWindow::PublishProperties(TPublishedDatalist* Datalist, int32_t AddMode)
{
    // These four work as triggers, not as states: they are published as false, and setting one
    // makes SetProperty() open the file at that position.
    for (const char* id : KRecentProps)
        Datalist->PublishData(PropID(id), false);
    // At most one of the seven is true. A code that is not in the table leaves them all false.
    const QString lang = CurrentLangCode();
    for (int i = 0; i < 7; ++i)
        Datalist->PublishData(PropID(KLangProps[i]), lang == QLatin1String(KLangCodes[i]));
    if (IsEditMode())
        Datalist->PublishData(PropID("PID_bRulers"), FFrame && FFrame->View().RulersShown());
    if (FFrame)
        FFrame->Publish_Properties(Datalist, AddMode);
}

bool TMainWindow::OfferOnline() const
{
    // While the browser is still pending, the answer comes from the service's own probe, and no
    // service object means offline. Afterwards the shell's remembered state decides.
    if (FBrowserPending)
        return KestoApi() && KestoApi()->ProbedOnline();
    return ShellWasOnline();
}

void TMainWindow::PublishActions(TActionDatalist* Datalist, bool Replace)
{
    using M = TMainWindow;
    // Presence in the list is what makes a command available. One that can't run now is simply
    // left out, and DoIdle() reads Undo and Redo in the same way, by asking whether the hub has
    // the action.
    auto pub = [&](const char* id, void (M::*fn)(QObject*)) {
        Datalist->PublishAction(PropID(id), TActionProc(this, fn), true);
    };
    const bool edit = IsEditMode();
    pub("AID_NewDoc", &M::ActNewDoc);
    pub("AID_OpenDoc", &M::ActOpenDoc);
    pub("AID_RecentDocs", &M::ActRecentDocs);
    pub("AID_SelectCutter", &M::ActSelectCutter);
    pub("AID_SetPrefs", &M::ActSetPrefs);
    // Asked once, so all the tests in this pass agree. Several commands ask ShellOnline() again
    // when they run, because the connection may have changed by then.
    const bool online = OfferOnline();
    if (online) {
        pub("AID_DoUserPortal", &M::ActUserPortal);
        pub("AID_MyAccount", &M::ActMyAccount);
        pub("AID_WelcomePage", &M::ActWelcomePage);
        pub("AID_CalibrateCutter", &M::ActCalibrateCutter);
        pub("AID_CheckForUpdates", &M::ActCheckForUpdates);
    }
    // Outside edit mode, Close is offered only if there is something to close: an unchanged
    // document without shapes doesn't count. In edit mode it is published further down whatever
    // the document holds.
    TShapeDoc* doc = GlobalDocEditor() ? GlobalDocEditor()->CurrDoc() : nullptr;
    if (doc && (doc->GetChanged() || doc->ShapeList()->Count() > 0))
        pub("AID_Close", &M::ActCloseDoc);
    pub("AID_Exit", &M::ActExit);
    pub("AID_DoUrlEULA", &M::ActShowEULA);
    pub("AID_DoUrlPrivacyPolicy", &M::ActPrivacyPolicy);
    pub("AID_DoUrlTermsConditions", &M::ActTermsConditions);
    if (online)
        pub("AID_DoUrlGetEdgeOnWin", &M::ActGetEdgeBrowser);
    // Matches the two branches of DoOnlineHelp(): the support page when online, else the manual on
    // disk. With neither, the command is not offered.
    if (online || !GetResourceFile(QStringLiteral("KVR-Manual.pdf")).isEmpty())
        pub("AID_DoOnlineHelp", &M::ActOnlineHelp);
    pub("AID_About", &M::ActAbout);
    if (FCutMode) {
        pub("AID_SetConnection", &M::ActSetConnection);
        pub("AID_TransmitPLT", &M::ActTransmitPLT);
        PublishCutterTests(Datalist);
    }
    if (!FCutMode) {
        pub("AID_GotoDesignLibrary", &M::ActGotoDesignLibrary);
        if (ImportAvailable())
            pub("AID_Import", &M::ActImport);
    }
    if (!FCutMode && edit) {
        pub("AID_SaveDoc", &M::ActSaveDoc);
        pub("AID_SaveAsDoc", &M::ActSaveAsDoc);
    }
    if (edit) {
        pub("AID_Close", &M::ActCloseDoc);
        if (FToolBox)
            FToolBox->Publish_Actions(Datalist, Replace);
    } else {
        void (M::*urls[7])(QObject*) = {&M::ActShowURL0, &M::ActShowURL1, &M::ActShowURL2, &M::ActShowURL3,
                                        &M::ActShowURL4, &M::ActShowURL5, &M::ActShowURL6};
        // The index ties the action's name, the method and the offline page together:
        // AID_ShowURL_3 runs ActShowURL3 and needs page 3 on disk or a connection. The Latin-1
        // bytes live only until the end of the pub() call, so the pointer must not be kept.
        for (int i = 0; i < 7; ++i)
            if (HasOfflinePage(i) || online)
                pub(QStringLiteral("AID_ShowURL_%1").arg(i).toLatin1().constData(), urls[i]);
        if ((FBrowser || FBrowserPending) && online) {
            // The sign-in label decides which of the two commands is offered. isVisibleTo()
            // answers for the label within the window, so the result is right even while the
            // window itself is hidden.
            if (FlbSignIn->isVisibleTo(this))
                pub("AID_UserWebSignIn", &M::ActSignIn);
            else
                pub("AID_UserWebSignOut", &M::ActSignOut);
        }
    }
    if (FFrame)
        FFrame->Publish_Actions(Datalist, Replace);
}

bool TMainWindow::SetProperty(const TData* D)
{
    // Returns true once an ID has been dealt with. The window's own recent-file and language IDs
    // are tried first, then the frame; what neither takes is logged and reported as false.
    if (!D)
        return false;
    const int32_t id = D->ID();
    for (int i = 0; i < 4; ++i)
        if (id == PropID(KRecentProps[i])) {
            TMruList* mru = GlobalMruList();
            // A position past the list or a file that is no longer on disk opens nothing. The ID
            // still counts as handled, so the frame is not asked about it.
            if (mru && i < mru->Count() && QFileInfo(mru->GetItem(i)->JobFilename).isFile())
                LoadFile(mru->GetItem(i)->JobFilename);
            return true;
        }
    for (int i = 0; i < 7; ++i)
        if (id == PropID(KLangProps[i])) {
            SetCurrLanguage(QString::fromLatin1(KLangCodes[i]), true);
            return true;
        }
    if (FFrame && FFrame->SetProperty(D))
        return true;
    LogMsg(QStringLiteral("Set Prop: ") + QString::number(id) + QStringLiteral("  ") + D->AsText());
    return false;
}

void TMainWindow::SetCurrLanguage(const QString& Code, bool Notify)
{
    const QString code = Code.isEmpty() ? QStringLiteral("en") : Code;
    // Choosing the language already in use ends here, before the costly retranslation. The
    // comparison is with the user's stored code when there is one, not with the translator's.
    if (code == CurrentLangCode())
        return;
    // If the translator takes neither the wanted language nor English, the method leaves before
    // anything is stored or redrawn.
    if (!TransMan().SetCurrLang(code) && !TransMan().SetCurrLang(QStringLiteral("en")))
        return;
    LogMsg(QStringLiteral("SetCurrLanguage: ") + code);
    if (KestoApi()) {
        KestoApi()->SetUserLangCode(code);
        KestoApi()->SaveState();
    }
    // The web page is told only on request, for a signed-in user with a connection. An empty
    // checked code or a missing page host skips the script, and the program's own language still
    // changes.
    if (Notify && FUser && FUser->signedIn && ShellOnline()) {
        const QString checked = CheckedLanguageCode(code);
        TBrowser* host = checked.isEmpty() ? nullptr : PageHost();
        if (host)
            host->ExecJS(HostScriptUpdateLanguage(checked));
    }
    // Runs after the translator has switched, since all texts are fetched from it anew.
    // StateChanged() comes last and lets the next idle pass publish the new language properties.
    RetranslateAll();
    RefreshRecentFilesPage();
    RefreshOfflinePage();
    GlobalPropertyHub().StateChanged();
}

void TMainWindow::RetranslateAll()
{
    // Goes over the window's forms and then over the texts that code sets itself, which need to be
    // fetched again one by one.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        TransMan().TranslateForm(w);
        if (w != this) // kept dialogs: the texts code gave them in the language before
            TransMan().RetranslateShownTexts(w);
    }
    // The order matters: captions in the model, then the bar built from them, then the states,
    // which also restore the names of the recent files.
    TranslateMenuCaptions();
    if (TMenuDataTree* tree = MenuModel())
        tree->RebuildTopMenuB(FMenuBar);
    UpdateTopMenuBar();
    if (FSide)
        FSide->RetranslateCells();
    if (FPopup)
        FPopup->RetranslateBtns();
    if (FToolBox) {
        FToolBox->Retranslate();
        FToolBox->UpdateComboIcons();
    }
    FlbSignIn->SetText(TransStr(QStringLiteral("(__SIGN IN__)")));
    FdUndo->setToolTip(TransStr(QStringLiteral("(__Undo__)")));
    FdRedo->setToolTip(TransStr(QStringLiteral("(__Redo__)")));
    FdHome->setToolTip(TransStr(QStringLiteral("(__Return to Web Pages__)")));
    RebuildDocTabs(); // "Untitled" and the close buttons' hints
    if (FFrame)
        FFrame->SelectionInfo().Retranslate(); // the selection's caption on the canvas
}

QString TMainWindow::CaptionText() const
{
    TShapeDoc* doc = GlobalDocEditor() ? GlobalDocEditor()->CurrDoc() : nullptr;
    QString name = doc && !doc->DocFilename().isEmpty() ? QFileInfo(doc->DocFilename()).fileName()
                                                        : TransStr(QStringLiteral("(__Untitled__)"));
    if (doc && doc->GetChanged())
        name.prepend(QLatin1Char('*'));
    return QStringLiteral("Corvane\u2122 - [") + name + QLatin1Char(']');
}

void TMainWindow::DoIdle()
{
    // Does one kind of work per pass: waiting host calls first, then waiting files, and only then
    // the refresh of the interface. Each of the first two returns, so the refresh waits for a
    // later pass.
    if (FClosed)
        return;
    // Calls and files stay queued while a dialog is open or a file is loading, so they can't
    // change the document in the middle of either.
    if (!FPendingHostCalls.isEmpty() && !InModalDialog() && !FLoadingFile) {
        // The queue is emptied before the calls run. One that is added during the loop lands in
        // the fresh list and waits for a later pass, and the loop's own copy doesn't change under
        // it.
        const QStringList calls = std::exchange(FPendingHostCalls, QStringList());
        for (const QString& c : calls)
            DoMSG_URLNotification(c);
        return;
    }
    if ((!FPendingLoadFiles.isEmpty() || !FUnopenedFiles.isEmpty()) && !InModalDialog() && !FLoadingFile) {
        OpenPendingFiles();
        return;
    }
    TPropertyHub& hub = GlobalPropertyHub();
    if (!hub.StateHasChanged())
        return;
    if (TShapeDocEditor* ed = GlobalDocEditor())
        if (ed->PageDrawer())
            ed->PageDrawer()->SetUseTightMargins(ed->Prefs().UseTightMargins);
    // Comes before the menu, the popup and the Undo and Redo buttons, because the menu states and
    // the button checks below read the hub and would otherwise show the old state.
    RepublishAll();
    TMessageBus::Global().Post(MSG_REBUILDGUI);
    UpdateTopMenuBar();
    if (FPopup)
        FPopup->ValidateBtns();
    FdUndo->setEnabled(hub.PeekActionVal(PropID("AID_Undo")) != nullptr);
    FdRedo->setEnabled(hub.PeekActionVal(PropID("AID_Redo")) != nullptr);
    setWindowTitle(CaptionText());
    // Tabs are rebuilt only when the editor has marked them as no longer valid; the active tab is
    // brought in line in each refresh.
    if (TShapeDocEditor* ed = GlobalDocEditor(); ed && !ed->DocTabsValid())
        RebuildDocTabs();
    SyncActiveTab();
    // Pictures that the panels and views let go of since the change, and that no shape or step
    // holds, leave the collection.
    SharedImages().PurgeUnused();
    // Cleared at the end, so a change reported by the steps above belongs to this refresh and
    // doesn't start another one on every idle pass.
    hub.SetStateHasChanged(false);
}

// --- Help, legal texts, about, updates ---------------------------------------------------------------------

void TMainWindow::OpenUrlInBrowser(const QString& Url)
{
    // Takes web addresses and local paths alike: the help and legal commands pass either one.
    // Blank text is ignored.
    const QString u = Url.trimmed();
    if (u.isEmpty())
        return;
    LogMsg(QStringLiteral("OpenUrlInBrowser\t") + u);
    PlatformExtensions().ShellOpen(u);
}

bool TMainWindow::ConfirmDlg(const QString& Text)
{
    // Only Yes gives true; any other way of leaving the dialog counts as a refusal.
    return ModalMessageDlg(Text, mtConfirmation, TMsgDlgButtons(mbYes) | mbNo) == mrYes;
}

void TMainWindow::InfoDlg(const QString& Text) { ModalMessageDlg(Text, mtInformation, TMsgDlgButtons(mbOK)); }

void TMainWindow::DoOnlineHelp()
{
    // The support page is preferred when there is a connection. Offline, the manual is opened from
    // disk, and if it isn't there the command only writes to the log.
    if (ShellOnline()) {
        OpenUrlInBrowser(QStringLiteral("https://") + KestoApi()->Addresses().ProductHost +
                         QStringLiteral("/kvr/support.php"));
        return;
    }
    const QString f = GetResourceFile(QStringLiteral("KVR-Manual.pdf"));
    LogMsg(QString(f.isEmpty() ? QStringLiteral("False") : QStringLiteral("True")) + QLatin1Char('\t') + f);
    if (!f.isEmpty())
        OpenUrlInBrowser(f);
}

void TMainWindow::DoShowEULA()
{
    // The licence is opened from disk even when online, unlike the privacy policy and the sales
    // terms.
    const QString f = GetResourceFile(QStringLiteral("EULA.rtf"));
    LogMsg(QStringLiteral("ShowEULA:\t") + f);
    if (!f.isEmpty())
        OpenUrlInBrowser(f);
    else
        LogMsg(QStringLiteral("File not found!"));
}

void TMainWindow::DoPrivacyPolicy()
{
    // Online the page on the product's site is shown, offline the copy on disk. Nothing opens if
    // the chosen source gives no address.
    const QString a = ShellOnline() ? ProductPage(QStringLiteral("/shared/legal/en/privacy.html"))
                                    : GetResourceFile(QStringLiteral("privacy-statement-policy.rtf"));
    if (a.isEmpty())
        return;
    LogMsg(QStringLiteral("View Privacy Policy:\r\n") + a);
    OpenUrlInBrowser(a);
}

void TMainWindow::DoTermsConditions()
{
    const QString a = ShellOnline() ? ProductPage(QStringLiteral("/shared/legal/en/terms_conditions_sale.html"))
                                    : GetResourceFile(QStringLiteral("terms-conditions-sale.rtf"));
    if (a.isEmpty())
        return;
    LogMsg(QStringLiteral("View Terms and Conditions:\r\n") + a);
    OpenUrlInBrowser(a);
}

void TMainWindow::DoGetEdgeBrowser()
{
    // The connection is asked for again here because it may have gone since the command was
    // published.
    if (ShellOnline())
        OpenUrlInBrowser(QStringLiteral("https://www.microsoft.com/en-us/edge"));
}

void TMainWindow::DoAbout()
{
    QString version;
    try {
        // The date shown is the last modification of the program file, so copying or replacing
        // that file can change it.
        const QDateTime t = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
        version = TransStr(QStringLiteral("(__Version:__)")) + QLatin1Char(' ') +
                  TKestoApi::GetCurrentSoftwareVersion() + QStringLiteral(" , (") +
                  TransMan().TranslateLongDate(t.date()) + QLatin1Char(')');
    } catch (...) {
        version.clear();
    }
    const QString text = QStringLiteral("Corvane\u2122\r\n\r\n") + version + QStringLiteral("\r\n\r\n") +
                         QStringLiteral("\u00A9 Brimcote. ") +
                         TransStr(QStringLiteral("(__Design-and-cut software for Talvo and Merixa cutters.__)"));
    InfoDlg(text);
}

void TMainWindow::DoCheckForUpdates()
{
    // The leading :: selects the free function. Without it the name would find this member, which
    // takes no arguments. The callback lets the update close the window in the normal way.
    if (KestoApi())
        ::DoCheckForUpdates(*KestoApi(), [this] { close(); });
}

// These methods have the QObject* signature that the action list needs and ignore the sender, so
// the Do methods can also be called directly.
void TMainWindow::ActAbout(QObject*) { DoAbout(); }
void TMainWindow::ActCheckForUpdates(QObject*) { DoCheckForUpdates(); }
void TMainWindow::ActOnlineHelp(QObject*) { DoOnlineHelp(); }
void TMainWindow::ActShowEULA(QObject*) { DoShowEULA(); }
void TMainWindow::ActPrivacyPolicy(QObject*) { DoPrivacyPolicy(); }
void TMainWindow::ActTermsConditions(QObject*) { DoTermsConditions(); }
void TMainWindow::ActGetEdgeBrowser(QObject*) { DoGetEdgeBrowser(); }

// --- Preferences ------------------------------------------------------------------------------------------

void TMainWindow::DoSetPrefs()
{
    // Nothing is applied unless the dialog ends with OK. The values are then taken over in turn:
    // unit, preferences, margins and language, followed by the notices to the rest of the program.
    TShapeDocEditor* ed = GlobalDocEditor();
    if (!ed)
        return;
    TPreferencesDlg dlg(this);
    TransMan().TranslateForm(&dlg);
    // Held up while code fills the controls and lowered again before the dialog is shown. The two
    // steps must stay paired.
    ++dlg.IgnoreCount;
    dlg.SetLngCode(TransMan().CurrentLang());
    // A negative index means the present unit has no entry in the list, and the selection is left
    // as it is.
    if (const int32_t item = TPreferencesDlg::UnitItemOf(GlobalWorkSpace().UnitType()); item >= 0)
        dlg.cbUnits->setCurrentIndex(item);
    dlg.LoadFromPrefs(ed->Prefs());
    --dlg.IgnoreCount;
    if (ShowFormModal(&dlg) != mrOk)
        return;
    const QString lng = dlg.GetLngCode();
    const TUnitType unit = TPreferencesDlg::UnitOfItem(dlg.cbUnits->currentIndex());
    if (int32_t(unit) >= 0)
        GlobalWorkSpace().SetUnitType(unit);
    // A reference to the editor's own preferences, so storing the dialog's values changes the live
    // settings at once, even if the write to disk fails.
    TPreferenceData& prefs = ed->Prefs();
    dlg.StoreToPrefs(prefs);
    // Written at once: a session ended by the system never reaches the write at closing.
    if (!prefs.SaveToFile(GetPrefsFile()))
        LogMsg(QStringLiteral("Unable to Save Preferences: ") + GetPrefsFile());
    // The same margin applies to all four sides: 5 with tight margins, 15 without. The page drawer
    // is told as well, so both agree before the redraw at the end.
    const float m = prefs.UseTightMargins ? 5.0f : 15.0f;
    UserPaperSize().Margins = TRectF(m, m, m, m);
    if (ed->PageDrawer())
        ed->PageDrawer()->SetUseTightMargins(prefs.UseTightMargins);
    // Passes false, so the web page is not told of a language chosen here, unlike one chosen
    // through the language properties.
    if (!lng.isEmpty() && lng != TransMan().CurrentLang())
        SetCurrLanguage(lng, false);
    TMessageBus::Global().Post(MSG_SizeUnitsChanged, GlobalWorkSpace().UnitSymbol());
    GlobalPropertyHub().StateChanged();
    // Rulers and size labels are drawn in the unit; the margins may have changed too.
    if (FFrame)
        FFrame->doRedraw();
}

void TMainWindow::ActSetPrefs(QObject*) { DoSetPrefs(); }
