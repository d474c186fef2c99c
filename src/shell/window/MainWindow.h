#pragma once
// The main window: the web face (the page host fills the window) and the editing face (the editing
// frame's canvas inside LayoutGL), switched by the docked side panel; the menu bar built from
// "MenuTree.txt"; the settings, cutter list and user sections; the hub's owner 0 with its idle pass
// that republishes commands and refreshes menus, buttons and caption once per state change.
// Pixels of the window's client area.
#include <QHash>
#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/base/CutTool.h"
#include "foundation/base/ReleaseObjClass.h"
#include "shell/services/ShellSettings.h"

class QImage;
class QLabel;
class TMSvgObj;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTabBar;
class QUrl;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QToolButton;
class TActionDatalist;
class TBrowser;
class TFileDialog;
class TGPGraphicsPath;
class TIODevice;
class TCutterTests;
class QVariantAnimation;
class TData;
class TToolBox;
class TKestoPopupToolForm;
class TKestoSideBtnForm;
class TMenuDataTree;
class TMenuItemData;
class TMessagingSystem;
class TPublishedDatalist;
class TShapeBox;
class TSingleInstanceServer;
class TEditingFrame;
class TTextLabel;
class TUserAvatarRec;

class TMainWindow : public QMainWindow {
public:
    // FormCreate and SetupMainForm; then the side panel, popup tool bar and editing frame are made.
    // StartFiles (the command line's, by CommandLineFiles) are opened when the window is first shown.
    explicit TMainWindow(const QStringList& StartFiles = {}, QWidget* parent = nullptr);
    ~TMainWindow() override;
    TMainWindow(const TMainWindow&) = delete;
    TMainWindow& operator=(const TMainWindow&) = delete;

    // --- Faces ---------------------------------------------------------------------------------
    void ShowEditor();
    void SetupEditArea();
    bool IsEditMode() const;
    void LeaveCutMode();
    void DoEditModeChanged();
    void DoEditFadeChanged();
    void DoSetParentCtrlVis(const QString& ItemName, bool SetVis, bool VisVal, float Alpha);
    void DoToolBtnClick(QObject* Sender);
    void DoEditAreaEnter();
    // Object, pan and zoom buttons and zoom to all (bottom right of the editing face).
    void pbObjModeClick();
    void pbPanClick();
    void pbZoomClick();
    void PathZoomAllClick();

    // --- Settings and user ---------------------------------------------------------------------
    void LoadSettings();
    // False (after a line in the log) when the file could not be written.
    bool SaveSettings();
    void LoadCutters();
    bool SaveCutters();
    // Writes the cutter list and the settings when the list differs from Before (a dialog changed it),
    // so that a cutter set up in this session outlives a crash.
    void KeepCutterChanges(const QStringList& Before);
    void LoadUserSection();
    void SaveUserSection();
    void DoUserChanged(const QString& UserText);
    const TMainSettings& Settings() const { return FSettings; }

    // --- Commands, menus and idle pass ---------------------------------------------------------
    void BuildTopMenuBar();
    void TranslateMenuCaptions();
    void UpdateTopMenuBar();
    void DoMenuDataClick(TMenuItemData* Item, int32_t ID);
    // The canvas's key intercept: plain-key shortcuts of the menus while the drawing area has focus.
    bool DoKeyIntercept(uint16_t& Key, QChar& KeyChar, Qt::KeyboardModifiers Shift, QString& ShortCut);
    void RepublishAll();
    void PublishProperties(TPublishedDatalist* Datalist, int32_t AddMode);
    void PublishActions(TActionDatalist* Datalist, bool Replace);
    // Whether the online commands are offered: the service object's WasOnline, but while the page
    // host waits to start only an answer already had (a probe holds back the input while it runs).
    bool OfferOnline() const;
    bool SetProperty(const TData* D);
    void SetCurrLanguage(const QString& Code, bool Notify);
    void RetranslateAll();
    void DoIdle();
    void DoSetPrefs();
    void DoAbout();
    void DoCheckForUpdates();
    void DoOnlineHelp();
    void DoShowEULA();
    void DoPrivacyPolicy();
    void DoTermsConditions();
    void DoGetEdgeBrowser();

    // --- Documents and files -------------------------------------------------------------------
    // Opens any file kind on the editing face: design files directly, others through the import
    // road; an empty name shows the open dialog.
    void LoadFile(const QString& FileName);
    // The idle pass opens the queued files in the order they came (drops, hand-overs under a
    // dialog); an empty name is refused.
    void QueueLoadFile(const QString& FileName);
    const QStringList& PendingLoadFiles() const { return FPendingLoadFiles; }
    // The strings a later start handed over: the files they name (CommandLineFiles) opened as
    // OpenStartFiles does; naming none asks for a file with the Open dialog (unless one is open).
    void OpenHandedOver(const QStringList& Params);
    // Files a start names, in order: opened now, or queued behind a dialog or the files already
    // waiting. A name that is no file is refused with a line in the log (Road says whose); where
    // several were named, those are named to the user once the others opened.
    void OpenStartFiles(const QStringList& Names, const QString& Road);
    static bool HasAcceptedExt(const QString& FileName);
    bool AcceptsDrop(const QStringList& Files) const;
    // Import: File when given, else the import dialog's choice; SVG files through the SVG options
    // dialog, pictures through the image import dialog and the trace wizard.
    void DoImport(const QString& File = QString());
    // Runs the SVG options dialog: true with a tree to insert (or AsPicture for print and cut).
    bool CheckSvg(const QString& File, bool& AsPicture, TRefPtr<TMSvgObj>& Tree, bool& Marks, bool& Gradients);
    // Takes the tree over: its parts go as they turn into shapes.
    void DoImportSVG(TRefPtr<TMSvgObj> Tree, bool Marks, bool Gradients);
    // A picture file (or an SVG drawn at 2000 x 2000); null when it cannot be read.
    static std::unique_ptr<QImage> LoadImageFile(const QString& File);
    void DoImportImage(const QString& File);
    void RebuildDocTabs();
    void SyncActiveTab();
    void MyTabsChangeTab(int Index);
    void MyTabsCloseTab(int Index);
    void MyTabsReorderTab();
    QTabBar* MyTabs() const { return FMyTabs; }
    // The recent-files page in the data folder's "RecentFiles" (templates from the program's
    // archive) in the current language; its path, or empty when it cannot be made.
    bool EnsureRecentTemplates();
    QString BuildRecentFilesPage();
    // The page made again (after a language switch); shown again when it is the page up.
    void RefreshRecentFilesPage();
    void DoRecentDocs();
    void OpenRecentFile(const QString& FileName);
    // Design library: name=value lines of a page's list, one https SVG or ZIP address, a file.
    void DownloadDesignLibFiles(const QStringList& Lines);
    void DownloadDesignLibFile(const QString& Url, const QString& Title);
    void DoDesignLibSVG(const QString& FileName, const QString& Title);

    // --- Web pages ---------------------------------------------------------------------------
    // The page catalogue: 0-6 the site's pages (their offline copies while offline), 101 the
    // recent-files page; below -1 a blank page.
    void LoadWebPage(int Index);
    // The offline page of 0-6 written to the data folder's "OfflinePages" from the shipped
    // template in the current language: its address, or empty when it cannot be made.
    bool HasOfflinePage(int Index) const;
    QString GetOfflinePage(int Index);
    // The offline page up made again (after a language switch) and shown again.
    void RefreshOfflinePage();
    // TemplateFile's "(NAME)" marks filled with Texts, each escaped, written to OutFile; OutFile,
    // or empty when it cannot be made.
    static QString WriteFilledPage(const QString& TemplateFile, const QString& OutFile,
                                   const QHash<QString, QString>& Texts);
    static int PageIndexOfName(const QString& Name);
    QString GetVersionQuery() const;
    void NavigateTo(const QString& Url, bool AddVersion);
    void SetBrowserURL(const QString& Url);
    const QString& LastNavUrl() const { return FLastNavUrl; }
    void ResetSideCells();
    void DoShowURL(int Index);
    void DoWelcomePage();
    void DoMyAccount();
    void DoCalibrateCutter();
    void DoUserPortal();
    void DoSignIn();
    void DoSignOut();
    void PathWebBackClick();
    void PathWebForwardClick();
    // A page's call to the host ("URLNOTIFYMSG").
    void DoMSG_URLNotification(const QString& Url);
    const QString& LastHostCall() const { return FLastHostCall; }
    const QStringList& LastHostCallLines() const { return FLastHostCallLines; }

    void OpenUrlInBrowser(const QString& Url);
    bool ConfirmDlg(const QString& Text);
    void InfoDlg(const QString& Text);

    // --- Pieces (tests and the docked forms) ---------------------------------------------------
    TEditingFrame* EditFrame() const { return FFrame.get(); }
    TKestoSideBtnForm* SidePanel() const { return FSide.get(); }
    TKestoPopupToolForm* PopupTools() const { return FPopup.get(); }
    TToolBox* ToolBox() const { return FToolBox.get(); }
    TMenuDataTree* MenuModel() const;
    QMenuBar* MenuBar1() const { return FMenuBar; }
    QWidget* LayoutGL() const { return FLayoutGL; }
    QWidget* Layoutwb() const { return FLayoutwb; }
    QWidget* LayoutEPB() const { return FLayoutEPB; }
    QWidget* LayoutZoom() const { return FLayoutZoom; }
    QWidget* LayoutUndo() const { return FLayoutUndo; }
    QLineEdit* KeyCatcher() const { return FKeyCatcher; }
    QToolButton* dUndo() const { return FdUndo; }
    QToolButton* dRedo() const { return FdRedo; }
    QToolButton* dHome() const { return FdHome; }
    TTextLabel* LbUserName() const { return FLbUserName; }
    TTextLabel* lbSignIn() const { return FlbSignIn; }
    TBrowser* Browser() const { return FBrowser.get(); }
    // What waits until the window takes input (page host, printers) has started.
    bool StartedAfterShowing() const;
    TMessagingSystem* MsgSystem() const { return FMsgSystem; }
    bool HaveEditArea() const { return FHaveEditArea; }
    bool CutMode() const { return FCutMode; }
    // Tests: listens for hand-overs of later starts here (the program's main block claims the
    // instance before the window exists and attaches the window to its listener).
    bool ListenForHandOvers();
    // Three quarters of the screen's width, its height less 80, centred across and near the top: the
    // top left is the frame's, the size the client area's.
    static QRect InitialWindowRect(const QSize& Screen);
    // Tests: no web page host (it needs WebEngine's processes).
    static bool NoBrowser;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FormCreate();
    void SetupMainForm();
    void SetInitialWindowSize();
    QSize SmallestWindowSize() const;
    void FormShow();
    // The queued files in order while no dialog is open, then the message naming those that could
    // not be opened.
    void OpenPendingFiles();
    // The error box of a file that gives nothing: the name shown for it and one line saying why.
    static void ShowImportRefusal(const QString& Name, const QString& Why);
    bool FormCloseQuery();
    // Writes the preferences, settings, cutter list and recent files; the files it could not
    // write are named to the user in one message.
    void FormClose();
    // Unsaved (when given) gets the recent-files list when it could not be written.
    void Shutdown(QStringList* Unsaved = nullptr);
    void BuildPieces();
    void PlacePieces();
    void PlaceBrowser();
    void PlaceEditPieces();
    void PlaceNewTabButton();
    // The edit-tools panel at the right of LayoutGL and the bottom tool bar, by one rule at every
    // window size: how far they are in follows the editing face's fade and the edit-to-cut value.
    void PlaceEditTools();
    // The cut-mode panel at LayoutGL's right edge, its view ending above the zoom buttons.
    void PlaceCutTools();
    // Marks the page host to start (StartBrowser) and shows the signed-in user.
    void CreateBrowser();
    // The page the host starts on: the product page online, else the recent-files page or the offline
    // home page.
    QString StartPageUrl(bool Online);
    // Starts the page host once (WebEngine's processes take most of a second to come up): after
    // the window first shows and takes input, or at once when a page is asked for before that.
    void StartBrowser();
    // The page host, started if it was still waiting; null without one.
    TBrowser* PageHost();
    void DockToolBox();
    void UpdateUserDisplay(const QString& Name, bool SignedIn);
    QString CaptionText() const;
    // Runs a menu item's or tool button's action id through the hub (a property id is toggled).
    void ExecuteMenuActionFor(int32_t ID);
    // Action handlers as the hub calls them.
    void ActNewDoc(QObject*);
    void ActOpenDoc(QObject*);
    void ActSaveDoc(QObject*);
    void ActSaveAsDoc(QObject*);
    void ActCloseDoc(QObject*);
    void ActExit(QObject*);
    void ActAbout(QObject*);
    void ActCheckForUpdates(QObject*);
    void ActOnlineHelp(QObject*);
    void ActShowEULA(QObject*);
    void ActPrivacyPolicy(QObject*);
    void ActTermsConditions(QObject*);
    void ActGetEdgeBrowser(QObject*);
    void ActShowURL0(QObject*);
    void ActShowURL1(QObject*);
    void ActShowURL2(QObject*);
    void ActShowURL3(QObject*);
    void ActShowURL4(QObject*);
    void ActShowURL5(QObject*);
    void ActShowURL6(QObject*);
    void ActRecentDocs(QObject*);
    void ActSetPrefs(QObject*);
    void ActGotoDesignLibrary(QObject*);
    void ActWelcomePage(QObject*);
    void ActMyAccount(QObject*);
    void ActCalibrateCutter(QObject*);
    void ActUserPortal(QObject*);
    void ActSignIn(QObject*);
    void ActSignOut(QObject*);
    void ActImport(QObject*);
    // Whether every dialog of the import road is built.
    static bool ImportAvailable();
    void wBrowserNavigateComplete(const QUrl& Url);
    void UpdateWebArrows();

    class THubOwner;
    std::shared_ptr<THubOwner> FHubOwner;
    std::unique_ptr<TEditingFrame> FFrame;
    std::unique_ptr<TKestoSideBtnForm> FSide;
    std::unique_ptr<TKestoPopupToolForm> FPopup;
    std::unique_ptr<TToolBox> FToolBox;
    std::unique_ptr<TBrowser> FBrowser;
    bool FBrowserPending = false;
    // The page host waits for the online answer to show its start page; no page was asked for since.
    bool FStartPageDue = false;
    std::unique_ptr<TSingleInstanceServer> FHandOver;
    std::unique_ptr<TUserAvatarRec> FUser;
    TMessagingSystem* FMsgSystem = nullptr; // owned by the window

    QMenuBar* FMenuBar = nullptr;
    QMenu* FMenuTreePopup = nullptr;
    QWidget* FRoot = nullptr;
    QWidget* FltTitle = nullptr;
    QWidget* FLayoutwb = nullptr;
    QWidget* FLayoutBrowser = nullptr;
    QLabel* FOfflineLabel = nullptr;
    QWidget* FLayoutGL = nullptr;
    QWidget* FLayoutEPB = nullptr;
    QWidget* FLayoutZoom = nullptr;
    TShapeBox* FpbObjMode = nullptr;
    TShapeBox* FpbPan = nullptr;
    TShapeBox* FpbZoom = nullptr;
    TShapeBox* FPathZoomAll = nullptr;
    QWidget* FRectPanBar = nullptr;
    QWidget* FRectZoomBar = nullptr;
    QWidget* FLayoutUndo = nullptr;
    QToolButton* FdUndo = nullptr;
    QToolButton* FdRedo = nullptr;
    QToolButton* FdHome = nullptr;
    QWidget* FrUser = nullptr;
    TTextLabel* FLbUserName = nullptr;
    TTextLabel* FlbSignIn = nullptr;
    QLineEdit* FKeyCatcher = nullptr;
    QPushButton* FdBtnFocus = nullptr;
    QTabBar* FMyTabs = nullptr;
    QToolButton* FMyTabsAdd = nullptr;
    QToolButton* FPathWebBack = nullptr;
    QToolButton* FPathWebForward = nullptr;

    TMainSettings FSettings;
    QStringList FStartFiles;
    QString FLastUserText;
    QString FLastNavcomplete;
    QString FLastHostCall;
    QStringList FLastHostCallLines;
    QStringList FPendingLoadFiles;
    QStringList FUnopenedFiles; // named by a start with several files, not files; told after the queue
    // Inside LoadFile or a design-library insert: files handed over and page calls wait.
    bool FLoadingFile = false;
    QStringList FPendingHostCalls; // page calls that came while a dialog was open
    QString FMRUPageURL;           // the generated recent-files page
    uint64_t FMRUPageRevision = 0; // the recent-files list's revision the page shows
    QString FLastNavUrl;
    int FIgnoreCount = 0; // tab events are ignored while above 0
    bool FProcessingLogo = false;
    bool FCutterFileUnread = false;            // the cutter list file exists but did not read
    QHash<int32_t, QString> FMenuOrigCaptions; // menu id -> caption of the definition
    bool FHaveEditArea = false;
    bool FCutMode = false;
    bool FShown = false;
    bool FClosed = false;

    // --- Send road (MainWindow_Send.cpp) ---------------------------------------------------
public:
    // SEND DESIGN: the send-job dialog, then the animation into cut mode.
    void DoOnSendToCutter();
    // BACK TO DESIGN.
    void DoOnReturnToDesign();
    // SEND TO CUTTER: builds the job, sends it to the active cutter and writes the cut log.
    void DoOnSendCutFile();
    // SEND TO CUTTER with SAVE TO PLT FILE: the job's bytes into a ".plt" file.
    void DoOnSavePltFile();
    // Sends an existing ".plt" file as it is.
    void DoTransmitPltFile();
    void DoOnSelectCutter();
    void DoOnConfigurePort();
    bool CheckCutterInstalled();
    // The readiness check of FIODevice, on a worker thread while the window's event loop turns
    // (see TDeviceCheckDlg); false when it failed or the user cancelled it.
    bool OpenCutterDevice();
    // Makes the device of a send or cutter test from a port identifier; the default is
    // CreateIODeviceFromPortID (tests give the device a clock). Empty restores the default.
    using TDeviceFactory = std::function<std::unique_ptr<TIODevice>(const QByteArray& PortID)>;
    void SetDeviceFactory(TDeviceFactory Make) { FMakeDevice = std::move(Make); }
    // Cutter command text (7-bit bytes); empty when there is nothing to cut.
    QByteArray BuildCutPltFile();
    QByteArray BuildArmsPltFile();
    void UpdateToolPresence(const std::vector<std::unique_ptr<TGPGraphicsPath>>& List);
    void SetCutMode(bool Value);
    void SetCutThumbsVisible(bool Visible);
    void PlaceJobLayers();
    // 0.35 s, in-cubic; the start value is applied before it returns.
    void StartEditToCutAnimation(bool ToCut);
    void SetEditToCutValue(float V);
    float EditToCutValue() const { return FEditToCutValue; }
    QVariantAnimation* EditToCutAni() const { return FEditToCutAni; }
    bool CutThumbsVisible() const { return FCutThumbsVisible; }
    // The port identifier in use (the stored one, following the active cutter).
    const QByteArray& PortID() const { return FSettings.PortID; }
    TIODevice* IODevice() const { return FIODevice.get(); }
    // Whether the last job built has a contour for the head.
    bool HasJobTool(TJobTool Tool) const
    {
        return Tool >= jtFold && Tool <= jtPerf && (FJobTools >> (Tool - jtFold) & 1u) != 0;
    }
    // The cut-colour list while it is placed on the window (null otherwise).
    QWidget* JobLayersOnWindow() const;

private:
    // The transfer dialog over the current device; true when every byte went out. The device is
    // closed afterwards.
    bool SendToDevice(const QByteArray& Data, bool& Aborted);
    void WireSendRoad();
    void PublishCutterTests(TActionDatalist* Datalist);
    void ActSendToCut(QObject*);
    void ActSelectCutter(QObject*);
    void ActSetConnection(QObject*);
    void ActTransmitPLT(QObject*);
    std::unique_ptr<TIODevice> MakeDevice(const QByteArray& PortID) const;
    std::unique_ptr<TIODevice> FIODevice;
    TDeviceFactory FMakeDevice;
    std::unique_ptr<TCutterTests> FCutterTests;
    QVariantAnimation* FEditToCutAni = nullptr; // owned by the window
    bool FAniToCut = false;
    float FEditToCutValue = 0;
    bool FCutThumbsVisible = true;
    uint8_t FJobTools = 0; // one bit per TJobTool, jtFold the lowest
    QWidget* FJobLayers = nullptr; // the editing frame's scroll box of cut colours
    QWidget* FJobLayersHome = nullptr;
};

// The settings file's "main" values the window holds, as the tool box and the send road read them.
TMainWindow* MainForm();
