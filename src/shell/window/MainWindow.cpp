// The main window's life cycle: creation, docking of the side panel, popup tool bar and editing
// frame, the two faces, the settings and user sections, closing and shutdown.
#include "shell/window/MainWindow.h"

#include "controls/menu/AppIdleHook.h"
#include "controls/menu/MenuTree.h"
#include "controls/panels/KestoPopupToolForm.h"
#include "controls/panels/KestoSideBtnForm.h"
#include "controls/panels/PanelShapes.h"
#include "controls/menu/RecentFileUtils.h"
#include "controls/kit/ControlOpacity.h"
#include "controls/kit/IconToolBtnClass.h"
#include "controls/kit/ToolIcons.h"
#include "cutting/GenericIODevice.h"
#include "editor/job/CutJob.h"
#include "shell/cutter/CutterTests.h"
#include "cutting/KestoCuttersClass.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "editor/EditingFrame.h"
#include "editor/view/SelectionInfoLayer.h"
#include "editor/job/DesignFiles.h"
#include "editor/dialogs/ToolPaletteDlg.h"
#include "shell/toolbox/ToolBox.h"
#include "foundation/base/LogClass.h"
#include "foundation/units/GlobalUnits.h"
#include "foundation/hub/MessageBus.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransMan.h"
#include "foundation/text/TransText.h"
#include "foundation/ui/ModalWrappers.h"
#include "foundation/ui/PlatformExtensions.h"
#include "foundation/ui/WindowMessages.h"
#include "render/canvas/PageSizeDrawer.h"
#include "render/canvas/PrinterMetrics.h"
#include "platform/gui/PathDataQt.h"
#include "shell/services/KestoAPIUtils.h"
#include "shell/services/KestoUserStateUtils.h"
#include "shell/services/ShellFolders.h"
#include "shell/services/SingleInstance.h"
#include "shell/services/Startup.h"
#include "shell/web/WebView.h"
#include "shell/web/BrowserHost.h"
#include "shell/window/MainHubOwner.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include "platform/SaveFile.h"
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <cmath>

namespace {
TMainWindow* GMainForm = nullptr;

constexpr int KTitleHeight = 34;
constexpr int KBottomToolsX = 145; // the bottom tool bar's left edge in the client area
// The window's smallest height: the least the first placement gives on a small screen.
constexpr int KMinWindowHeight = 300;
constexpr int KZoomGap = 6; // between the edit-tools panel and the zoom buttons below it

TPathData IconPath(const QString& Name)
{
    TPathData p;
    p.FromSvg(GetToolIconPathString(Name));
    return p;
}

// Outlines of the view-mode buttons (48 x 48 box, y down).
const char* const KPanIcon =
    "M24,4 L30,12 L26,12 L26,22 L36,22 L36,18 L44,24 L36,30 L36,26 L26,26 L26,36 L30,36 L24,44 "
    "L18,36 L22,36 L22,26 L12,26 L12,30 L4,24 L12,18 L12,22 L22,22 L22,12 L18,12 Z";
const char* const KZoomIcon =
    "M33,20 C33,27.18 27.18,33 20,33 C12.82,33 7,27.18 7,20 C7,12.82 12.82,7 20,7 C27.18,7 33,12.82 33,20 Z "
    "M29,20 C29,15.03 24.97,11 20,11 C15.03,11 11,15.03 11,20 C11,24.97 15.03,29 20,29 C24.97,29 29,24.97 29,20 Z "
    "M29,27 L44,42 L41,45 L26,30 Z";
// Outlines of the title strip's buttons (48 x 48 box, y down).
const char* const KUndoIcon = "M4,20 L18,7 L18,15 C32,15 44,22 44,40 C39,30 31,25 18,25 L18,33 Z";
const char* const KRedoIcon = "M44,20 L30,7 L30,15 C16,15 4,22 4,40 C9,30 17,25 30,25 L30,33 Z";
const char* const KHomeIcon = "M24,5 L45,24 L39,24 L39,43 L29,43 L29,30 L19,30 L19,43 L9,43 L9,24 L3,24 Z";
const char* const KBackIcon = "M4,24 L21,8 L21,18 L44,18 L44,30 L21,30 L21,40 Z";
const char* const KForwardIcon = "M44,24 L27,8 L27,18 L4,18 L4,30 L27,30 L27,40 Z";

// An outline filled in the icons' colour; the disabled look is Qt's own.
QIcon OutlineIcon(const char* Svg)
{
    TPathData d;
    d.FromSvg(QString::fromLatin1(Svg));
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(PathDataToPainterPath(d), QColor(0x5A, 0x5B, 0x5E));
    p.end();
    return QIcon(pm);
}

const char* const KZoomAllIcon = "M4,4 L16,4 L16,8 L8,8 L8,16 L4,16 Z M44,4 L44,16 L40,16 L40,8 L32,8 L32,4 Z "
                                 "M44,44 L32,44 L32,40 L40,40 L40,32 L44,32 Z M4,44 L4,32 L8,32 L8,40 L16,40 L16,44 Z";

TShapeBox* MakeIconBox(QWidget* Parent, const QString& Name, const QString& Icon, const QString& Hint)
{
    auto* b = new TShapeBox(Parent, Name, TShapeBox::skPath);
    TPathData path;
    if (Icon == QLatin1String("pan"))
        path.FromSvg(QString::fromLatin1(KPanIcon));
    else if (Icon == QLatin1String("zoom"))
        path.FromSvg(QString::fromLatin1(KZoomIcon));
    else if (Icon == QLatin1String("zoomall"))
        path.FromSvg(QString::fromLatin1(KZoomAllIcon));
    else
        path = IconPath(Icon);
    b->SetPath(path);
    b->SetWholeBoxHit(true); // the magnifier's and the corners' middles are empty
    b->Fill = 0xFF404040;
    b->setToolTip(TransStr(Hint));
    b->setCursor(Qt::PointingHandCursor);
    b->resize(30, 30);
    return b;
}
} // namespace

bool TMainWindow::NoBrowser = false;

TMainWindow* MainForm() { return GMainForm; }

TMainWindow::TMainWindow(const QStringList& StartFiles, QWidget* parent) : QMainWindow(parent), FStartFiles(StartFiles)
{
    GMainForm = this;
    setObjectName(QStringLiteral("KestoProtoMainFrm"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    FormCreate();
    // The forms the main block makes after the main window: the side panel, the popup tool bar and
    // the editing frame (it finds the document editor SetupMainForm made).
    FSide = std::make_unique<TKestoSideBtnForm>();
    FPopup = std::make_unique<TKestoPopupToolForm>();
    FFrame = std::make_unique<TEditingFrame>();
    // The window's own key sink hands its keys to the canvas, as the frame's catcher does.
    FFrame->AttachKeyCatcher(FKeyCatcher);
    // The percentage beside the zoom buttons follows the view.
    if (auto* percent = FLayoutZoom->findChild<TTextLabel*>(QStringLiteral("Label100pc")))
        FFrame->View().SetOnZoomPercent([percent](int32_t p) { percent->SetText(QString::number(p) + QLatin1Char('%')); });
    FToolBox = std::make_unique<TToolBox>();
    FToolBox->SetPortType(FSettings.PortID);
    FToolBox->SetCutterID(FSettings.CutterID);
    // The bottom bar sets the smallest size; the first placement, made before the window is, holds it.
    setMinimumSize(SmallestWindowSize());
    SetInitialWindowSize();
    // What the first face does not need waits until the window shows and takes input: the page
    // view's module (the web engine's libraries and its OpenGL context), the page host, then the
    // printers (each step lets the input queued meanwhile through first).
    WhenReadyForInput(this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (FBrowserPending && !FClosed)
                LoadWebViewModule();
            QTimer::singleShot(0, this, [this] {
                StartBrowser();
                QTimer::singleShot(0, this, [this] {
                    if (FToolBox && !FClosed)
                        FToolBox->SetupPrinters();
                });
            });
        });
    });
}

bool TMainWindow::StartedAfterShowing() const
{
    return !FBrowserPending && (!FToolBox || FToolBox->PrintersSetUp());
}

TMainWindow::~TMainWindow()
{
    if (!FClosed)
        Shutdown();
    // The docked pieces belong to their forms: take them back before the window's children go.
    FToolBox.reset();
    FFrame.reset();
    FPopup.reset();
    FSide.reset();
    if (GMainForm == this)
        GMainForm = nullptr;
}

// --- Creation --------------------------------------------------------------------------------------

void TMainWindow::BuildPieces()
{
    FMenuBar = new QMenuBar(this);
    FMenuBar->setObjectName(QStringLiteral("MenuBar1"));
    setMenuBar(FMenuBar);
    FMenuTreePopup = new QMenu(this);

    FRoot = new QWidget(this);
    FRoot->setObjectName(QStringLiteral("Root"));
    setCentralWidget(FRoot);
    // The pieces are placed by hand once the client area has its size.
    FRoot->installEventFilter(this);

    // Invisible focus sinks: the canvas's keys arrive through the editing frame's own catcher.
    FKeyCatcher = new QLineEdit(FRoot);
    FKeyCatcher->setObjectName(QStringLiteral("Edit1"));
    FKeyCatcher->setProperty("Tag", -666);
    FKeyCatcher->setGeometry(0, -200, 10, 10);
    QObject::connect(FKeyCatcher, &QLineEdit::textChanged, FKeyCatcher, [this](const QString& t) {
        if (!t.isEmpty())
            FKeyCatcher->clear();
    });
    FdBtnFocus = new QPushButton(FRoot);
    FdBtnFocus->setObjectName(QStringLiteral("dBtnFocus"));
    FdBtnFocus->setGeometry(0, -200, 10, 10);

    // Title strip: undo, redo and home at the left, the signed-in user at the right.
    FltTitle = new QWidget(FRoot);
    FltTitle->setObjectName(QStringLiteral("ltTitle"));
    FLayoutUndo = new QWidget(FltTitle);
    FLayoutUndo->setObjectName(QStringLiteral("LayoutUndo"));
    auto makeBtn = [this](const QString& name, const QString& text, const QString& hint, const char* icon) {
        auto* b = new QToolButton(FLayoutUndo);
        b->setObjectName(name);
        b->setText(text);
        b->setIcon(OutlineIcon(icon));
        b->setIconSize(QSize(22, 22));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setToolTip(TransStr(hint));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    FdUndo = makeBtn(QStringLiteral("dUndo"), QStringLiteral("\u21B6"), QStringLiteral("(__Undo__)"), KUndoIcon);
    FdRedo = makeBtn(QStringLiteral("dRedo"), QStringLiteral("\u21B7"), QStringLiteral("(__Redo__)"), KRedoIcon);
    FdHome = makeBtn(QStringLiteral("dHome"), QStringLiteral("\u2302"), QStringLiteral("(__Return to Web Pages__)"),
                     KHomeIcon);
    FdUndo->setEnabled(false);
    FdRedo->setEnabled(false);
    FdUndo->setGeometry(0, 2, 30, 30);
    FdRedo->setGeometry(32, 2, 30, 30);
    FdHome->setGeometry(64, 2, 30, 30);
    FLayoutUndo->resize(96, KTitleHeight);
    QObject::connect(FdUndo, &QToolButton::clicked, FdUndo,
                     [] { GlobalPropertyHub().TriggerAction(PropID("AID_Undo"), nullptr); });
    QObject::connect(FdRedo, &QToolButton::clicked, FdRedo,
                     [] { GlobalPropertyHub().TriggerAction(PropID("AID_Redo"), nullptr); });
    QObject::connect(FdHome, &QToolButton::clicked, FdHome, [this] {
        if (FSide)
            FSide->ReturnToWebBrowser();
    });

    FrUser = new QWidget(FltTitle);
    FrUser->setObjectName(QStringLiteral("rUser"));
    FLbUserName = new TTextLabel(FrUser, QStringLiteral("LbUserName"));
    FLbUserName->Alignment = Qt::AlignRight | Qt::AlignVCenter;
    FLbUserName->setGeometry(0, 0, 160, KTitleHeight);
    SetControlOpacity(FLbUserName, 0);
    FlbSignIn = new TTextLabel(FrUser, QStringLiteral("lbSignIn"));
    FlbSignIn->SetText(TransStr(QStringLiteral("(__SIGN IN__)")));
    FlbSignIn->Alignment = Qt::AlignRight | Qt::AlignVCenter;
    FlbSignIn->setGeometry(0, 0, 160, KTitleHeight);
    FrUser->resize(170, KTitleHeight);

    // Web face: back and forward arrows in the title strip.
    FPathWebBack =
        makeBtn(QStringLiteral("PathWebBack"), QStringLiteral("\u2190"), QStringLiteral("(__Back__)"), KBackIcon);
    FPathWebForward = makeBtn(QStringLiteral("PathWebForward"), QStringLiteral("\u2192"),
                              QStringLiteral("(__Forward__)"), KForwardIcon);
    FPathWebBack->setParent(FltTitle);
    FPathWebForward->setParent(FltTitle);
    FPathWebBack->setGeometry(60, 2, 30, 30);
    FPathWebForward->setGeometry(92, 2, 30, 30);
    FPathWebBack->setEnabled(false);
    FPathWebForward->setEnabled(false);
    QObject::connect(FPathWebBack, &QToolButton::clicked, FPathWebBack, [this] { PathWebBackClick(); });
    QObject::connect(FPathWebForward, &QToolButton::clicked, FPathWebForward, [this] { PathWebForwardClick(); });

    FLayoutwb = new QWidget(FRoot);
    FLayoutwb->setObjectName(QStringLiteral("Layoutwb"));
    FLayoutBrowser = new QWidget(FLayoutwb);
    FLayoutBrowser->setObjectName(QStringLiteral("LayoutBrowser"));
    // The page view comes with the page host, which starts once the window shows (StartBrowser).
    if (NoBrowser) {
        FOfflineLabel = new QLabel(FLayoutBrowser);
        FOfflineLabel->setObjectName(QStringLiteral("wBrowser"));
        FOfflineLabel->setAlignment(Qt::AlignCenter);
    }

    // Editing face: the canvas's place and the mode buttons at the bottom right.
    FLayoutGL = new QWidget(FRoot);
    FLayoutGL->setObjectName(QStringLiteral("LayoutGL"));
    FLayoutGL->installEventFilter(this);
    FLayoutEPB = new QWidget(FLayoutGL);
    FLayoutEPB->setObjectName(QStringLiteral("LayoutEPB"));
    // Document tabs above the canvas: a close button on each, reordering by dragging.
    FMyTabs = new QTabBar(FLayoutGL);
    FMyTabs->setObjectName(QStringLiteral("MyTabs"));
    FMyTabs->setTabsClosable(true);
    FMyTabs->setMovable(true);
    FMyTabs->setExpanding(false);
    FMyTabs->setDocumentMode(true);
    FMyTabs->setUsesScrollButtons(true);
    FMyTabs->setFocusPolicy(Qt::NoFocus);
    QObject::connect(FMyTabs, &QTabBar::currentChanged, FMyTabs, [this](int i) { MyTabsChangeTab(i); });
    QObject::connect(FMyTabs, &QTabBar::tabCloseRequested, FMyTabs, [this](int i) { MyTabsCloseTab(i); });
    QObject::connect(FMyTabs, &QTabBar::tabMoved, FMyTabs, [this](int, int) { MyTabsReorderTab(); });
    FMyTabsAdd = new QToolButton(FLayoutGL);
    FMyTabsAdd->setObjectName(QStringLiteral("MyTabsInsert"));
    FMyTabsAdd->setText(QStringLiteral("+"));
    FMyTabsAdd->setAutoRaise(true);
    FMyTabsAdd->setFocusPolicy(Qt::NoFocus);
    FMyTabsAdd->setToolTip(TransStr(QStringLiteral("(__New__)")));
    QObject::connect(FMyTabsAdd, &QToolButton::clicked, FMyTabsAdd, [this] {
        QApplication::processEvents();
        ActNewDoc(nullptr);
        GlobalPropertyHub().StateChanged();
    });
    FLayoutZoom = new QWidget(FLayoutGL);
    FLayoutZoom->setObjectName(QStringLiteral("LayoutZoom"));
    FLayoutZoom->resize(4 * 34 + 50, 36);
    FpbObjMode =
        MakeIconBox(FLayoutZoom, QStringLiteral("pbObjMode"), QStringLiteral("select"), QStringLiteral("(__Select__)"));
    FpbPan = MakeIconBox(FLayoutZoom, QStringLiteral("pbPan"), QStringLiteral("pan"), QStringLiteral("(__Pan__)"));
    FpbZoom = MakeIconBox(FLayoutZoom, QStringLiteral("pbZoom"), QStringLiteral("zoom"), QStringLiteral("(__Zoom__)"));
    FPathZoomAll = MakeIconBox(FLayoutZoom, QStringLiteral("PathZoomAll"), QStringLiteral("zoomall"),
                               QStringLiteral("(__Zoom to All__)"));
    FpbObjMode->move(0, 3);
    FpbPan->move(34, 3);
    FpbZoom->move(68, 3);
    FPathZoomAll->move(102, 3);
    auto* label100 = new TTextLabel(FLayoutZoom, QStringLiteral("Label100pc"));
    label100->SetText(QStringLiteral("100%"));
    label100->Color = 0xFF5A5B5E; // the icons' colour while editing
    label100->setGeometry(136, 3, 46, 30);
    label100->FitToWidth = true; // up to the largest zoom
    FpbObjMode->OnMouseDown = [this](TShapeBox*, QMouseEvent*) { pbObjModeClick(); };
    FpbPan->OnMouseDown = [this](TShapeBox*, QMouseEvent*) { pbPanClick(); };
    FpbZoom->OnMouseDown = [this](TShapeBox*, QMouseEvent*) { pbZoomClick(); };
    FPathZoomAll->OnMouseDown = [this](TShapeBox*, QMouseEvent*) { PathZoomAllClick(); };
    FRectPanBar = new QWidget(FLayoutZoom);
    FRectPanBar->setObjectName(QStringLiteral("RectPanBar"));
    FRectPanBar->setGeometry(34, 33, 30, 3);
    FRectPanBar->setStyleSheet(QStringLiteral("background:#d03030"));
    FRectZoomBar = new QWidget(FLayoutZoom);
    FRectZoomBar->setObjectName(QStringLiteral("RectZoomBar"));
    FRectZoomBar->setGeometry(68, 33, 30, 3);
    FRectZoomBar->setStyleSheet(QStringLiteral("background:#d03030"));
}

void TMainWindow::FormCreate()
{
    BuildPieces();
    setWindowTitle(QStringLiteral("Corvane\u2122"));
    setAcceptDrops(true);
    LogMsg(QStringLiteral("Create MainFrm"));
    LogMsg(QLocale().toString(1.23) + QStringLiteral(" default number format"));
    QLocale::setDefault(QLocale::system());
    LogMsg(QLocale().toString(1.23) + QStringLiteral("using system locale"));
    TransMan().TranslateForm(this);
    SetupMainForm();
    setStyleSheet(QStringLiteral("QMainWindow{background:#ffffff}"));
    FLayoutGL->hide();
    FLayoutUndo->hide();
    FRectPanBar->hide();
    FRectZoomBar->hide();
    SetInitialWindowSize();
    FLayoutwb->show();
    if (FBrowser)
        FBrowser->SetVisibleState(true);
}

QRect TMainWindow::InitialWindowRect(const QSize& Screen)
{
    const int W = Screen.width(), H = Screen.height();
    const int w = int(std::lround(W * 0.75));
    // A screen less than 380 pixels high would give no usable height: the window keeps 300 of it.
    const int h = std::max(int(std::lround(H - 80.0)), std::min(H, 300));
    const int left = int(std::trunc((W - w) / 2.0));
    const int top = int(std::trunc(std::max(0.0, (H - 60.0 - h) / 2.0)));
    return QRect(left, top, w, h);
}

void TMainWindow::SetInitialWindowSize()
{
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect g = s->availableGeometry();
        const QRect r = InitialWindowRect(g.size()).translated(g.topLeft());
        // The place is the frame's (a top-level's move places its frame): the title bar stays on the
        // screen. The size is the client area's; the height left over holds the frame. A smallest size
        // larger than the screen's share centres the window on a screen it fits on.
        const QSize z = r.size().expandedTo(minimumSize());
        QPoint p = r.topLeft();
        if (z.width() > r.width() && z.width() <= g.width())
            p.setX(g.left() + (g.width() - z.width()) / 2);
        if (z.height() > r.height() && z.height() <= g.height())
            p.setY(g.top() + (g.height() - z.height()) / 2);
        resize(z);
        move(p);
    } else {
        resize(1400, 900);
    }
}

QSize TMainWindow::SmallestWindowSize() const
{
    const QWidget* tools = FPopup ? FPopup->LayoutBottomTools() : nullptr;
    return {std::max(minimumWidth(), tools ? KBottomToolsX + tools->width() + 4 : 0),
            std::max(minimumHeight(), KMinWindowHeight)};
}

void TMainWindow::SetupMainForm()
{
    TMessageBus& bus = TMessageBus::Global();
    bus.Subscribe(this, URLNOTIFYMSG, [this](const QString& t) { DoMSG_URLNotification(t); });
    bus.Subscribe(this, SELCOLORCHANGEDNOTIFYMSG, [this](const QString& v) {
        if (uint32_t c = 0; FToolBox && TToolBox::ColorFromSelColorMsg(v, c))
            FToolBox->SetCurrentColor(c);
    });
    FHubOwner = std::make_shared<THubOwner>(this);
    GlobalPropertyHub().RegisterOrical(0, FHubOwner);
    LoadCutters();
    LoadSettings();
    LogMsg(QStringLiteral("Setup Language"));
    TransMan().TranslateForm(this);

    const QString mruDir = GetAppDataDir() + QStringLiteral("/RecentFiles");
    SetGlobalMruList(std::make_unique<TMruList>(mruDir + QLatin1Char('/')));
    LogMsg(QStringLiteral("GlobalMRULoad ") + mruDir);
    GlobalMruList()->LoadRecentFileList();
    LogMsg(QStringLiteral("Done: ") + QString::number(GlobalMruList()->Count()) + QStringLiteral(" files"));
    FMRUPageURL = BuildRecentFilesPage();

    CreateBrowser();
    AppIdleSubscribe(this, TIdleEvent(FHubOwner.get(), &THubOwner::Idle));

    if (!GlobalDocEditor()) {
        TShapeDocEditor& ed = EnsureGlobalDocEditor();
        ed.PageDrawer()->SetIsKVRMode(true);
        ed.PageDrawer()->SetDefaults();
        ed.Prefs().LoadFromFile(GetPrefsFile());
    }
    // Start-up unit before the editing frame reads it.
    TEditingFrame::StartUnitType = FSettings.StartUnitType.value_or(-1);

    FMsgSystem = new TMessagingSystem(this);
    FMsgSystem->RegisterMessageHandler(WM_COPYDATA, [this](TMessage& m) {
        // Under an open dialog (a save question above all) a file opened now would change the
        // current document behind it: the idle pass opens the files once the dialog is gone.
        HandleCopyDataMessage(m, [this](const QStringList& p) { OpenHandedOver(p); });
    });
}

bool TMainWindow::ListenForHandOvers()
{
    FHandOver = std::make_unique<TSingleInstanceServer>();
    return FHandOver->Listen(this, FMsgSystem);
}

// --- Showing and docking -----------------------------------------------------------------------------

void TMainWindow::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TMainWindow::FormShow()
{
    LogMsg(QStringLiteral("FormShow"));
    TMessageBus::Global().Post(MSG_SizeUnitsChanged, GlobalWorkSpace().UnitSymbol());
    BuildTopMenuBar();

    // Side panel.
    FSide->pbLeft()->setParent(FRoot);
    FSide->pbLeft()->installEventFilter(this);
    FSide->LayoutDebug()->setParent(FRoot);
    FSide->LayoutDebug()->hide();
    FSide->LayoutDesLib()->setParent(FRoot);
    FSide->SideTabPath()->setParent(FRoot);
    FSide->OnEditModeChanged = [this](QObject*) { DoEditModeChanged(); };
    FSide->OnEditFadeChanged = [this](QObject*) { DoEditFadeChanged(); };
    FSide->OnSetParentCtrlVis = [this](const QString& n, bool s, bool v, float a) { DoSetParentCtrlVis(n, s, v, a); };
    FSide->OnLoadWebPageProc = [this](int i) { LoadWebPage(i); };
    FSide->pbLeft()->show();
    FSide->SetupBtnState(0);
    PlacePieces();
    FSide->DoResized();
    FSide->LayoutDesLib()->hide();

    // Popup tool bar.
    QWidget* tools = FPopup->LayoutBottomTools();
    tools->setParent(FRoot);
    tools->move(KBottomToolsX, tools->y());
    PlaceEditTools();
    tools->raise();
    // Every button and balloon of the bar stays inside the window.
    setMinimumSize(SmallestWindowSize());
    if (FPopup->lbToolHint())
        FPopup->lbToolHint()->hide();
    FPopup->SetOnToolBtnClick([this](QObject* s) { DoToolBtnClick(s); });
    FPopup->SetOnToolAreaEnter([this](QObject* s) {
        if (FSide)
            FSide->OnPopupOnBottomToolEnter(s);
    });
    tools->hide();

    DockToolBox();

    GlobalPropertyHub().StateChanged();
    FSide->SideTabPath()->raise();
    FSide->LayoutDesLib()->raise();
    FSide->pbLeft()->raise();
    RetranslateAll();
    FKeyCatcher->setFocus();
    if (!FStartFiles.isEmpty())
        OpenStartFiles(FStartFiles, QStringLiteral("Start"));
    GlobalPropertyHub().StateChanged();
}

void TMainWindow::DockToolBox()
{
    QWidget* edit = FToolBox->LayoutEditTools();
    edit->setParent(FLayoutGL);
    edit->move(FLayoutGL->width() + 10, 0);
    edit->hide();
    FToolBox->SetCutterID(GlobalCutterList().GetCurrentCutterTypeID());
    FToolBox->SetPortType(GlobalCutterList().GetCurrentPortID());
    FToolBox->UpdateComboIcons();
    QWidget* cut = FToolBox->LayoutCutTools();
    cut->setParent(FLayoutGL);
    PlaceCutTools();
    FToolBox->UpdateCurrentCutter();
    const TMainSettings& S = FSettings;
    FToolBox->SetToolForceSpeeds(S.DefToolForceSpeeds);
    FToolBox->SetCustomBladeOffset(S.DefBladeOffsetMM());
    FToolBox->SetUseCuttersSettings(S.DefUseFS);
    FToolBox->SetBladeToolIndex(static_cast<TBladeChoice>(S.DefBladeType));
    cut->hide(); // cut mode shows it
    PlaceEditTools();
    // A colour picked in the tool box (or previewed while dragging the wheel) goes to the selection.
    FToolBox->OnColorChange =
        FToolBox->OnColorPreview = [this](QObject*) { FFrame->SetSelColor(FToolBox->CurrentColor()); };
    FToolBox->OnMirrorChange = [this](QObject*) { FFrame->CutJob().MirrorAllShapes(); };
    FToolBox->OnWeedBoxChange = [this](QObject*) {
        GlobalDocEditor()->SetAutoweedBox(FToolBox->AutoWeedBox());
        FFrame->doRedraw();
    };
    WireSendRoad();
}

void TMainWindow::resizeEvent(QResizeEvent* e) { QMainWindow::resizeEvent(e); }

bool TMainWindow::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FRoot && Event->type() == QEvent::Resize) {
        PlacePieces();
        if (FSide)
            FSide->DoResized();
    }
    if (Watched == FLayoutGL && Event->type() == QEvent::Resize)
        PlaceEditPieces();
    // The side panel opening or shutting moves the tabs along.
    if (FSide && Watched == FSide->pbLeft() &&
        (Event->type() == QEvent::Resize || Event->type() == QEvent::Show || Event->type() == QEvent::Hide)) {
        PlaceEditPieces();
        PlaceBrowser();
    }
    // A tab added, closed or renamed asks the tab bar's parent for a new layout.
    if (Watched == FLayoutGL && Event->type() == QEvent::LayoutRequest)
        PlaceNewTabButton();
    return QMainWindow::eventFilter(Watched, Event);
}

void TMainWindow::PlacePieces()
{
    if (!FRoot)
        return;
    const int W = FRoot->width(), H = FRoot->height();
    FltTitle->setGeometry(0, 0, W, KTitleHeight);
    FLayoutUndo->move(60, 0);
    FrUser->move(W - FrUser->width() - 10, 0);
    const int top = KTitleHeight;
    FLayoutwb->setGeometry(0, top, W, H - top);
    PlaceBrowser();
    const int x = FCutThumbsVisible ? 55 : FLayoutGL->x(); // the cut-colour list keeps its column
    FLayoutGL->setGeometry(x, top, std::max(0, W - 4 - x), std::max(0, H - 4 - top));
    PlaceEditPieces();
    PlaceJobLayers();
    if (FSide && FSide->pbLeft()->parent() == FRoot) {
        QWidget* pb = FSide->pbLeft();
        pb->setGeometry(0, top, pb->width(), std::max(0, H - top));
        FSide->LayoutDesLib()->setGeometry(FSide->LayoutDesLib()->x(), top, FSide->LayoutDesLib()->width(),
                                           std::max(0, H - top));
        FSide->SideTabPath()->move(pb->x() + pb->width() - 7, pb->y() + 50);
    }
    PlaceEditTools();
}

// The page starts right of the side panel (100 px open, 55 px shut), so it follows the panel's width
// as well as the window's size.
void TMainWindow::PlaceBrowser()
{
    if (!FRoot)
        return;
    const int W = FLayoutwb->width(), H = FLayoutwb->height();
    const int sideW = FSide && FSide->pbLeft()->parent() == FRoot ? FSide->pbLeft()->width() : 55;
    FLayoutBrowser->setGeometry(sideW, 0, std::max(0, W - sideW), std::max(0, H));
    if (QWidget* view = FBrowser ? FBrowser->ViewWidget() : nullptr)
        view->setGeometry(0, 0, FLayoutBrowser->width(), FLayoutBrowser->height());
    if (FOfflineLabel)
        FOfflineLabel->setGeometry(0, 0, FLayoutBrowser->width(), FLayoutBrowser->height());
}

// The pieces inside LayoutGL keep to its edges whenever it changes size (the window's resize, the
// cut-colour column coming and going).
void TMainWindow::PlaceEditPieces()
{
    const int tabsH = 24;
    // The tabs start right of the side panel, open or shut, so that it never covers a tab's name.
    int tabsX = 5;
    if (FSide && FSide->pbLeft()->parent() == FRoot && FSide->pbLeft()->isVisibleTo(FRoot)) {
        const QWidget* side = FSide->pbLeft();
        tabsX = std::max(tabsX, side->x() + side->width() - FLayoutGL->x() + 5);
    }
    // They end before the design panel (SEND DESIGN at its top), leaving room for the new-tab button;
    // tabs that do not fit scroll.
    int tabsEnd = FLayoutGL->width() - 35;
    if (FToolBox && FToolBox->LayoutEditTools()->parent() == FLayoutGL)
        tabsEnd = std::min(tabsEnd, FLayoutGL->width() - FToolBox->LayoutEditTools()->width() - 20 - 30);
    FMyTabs->setGeometry(tabsX, 0, std::max(0, tabsEnd - tabsX), tabsH);
    PlaceNewTabButton();
    if (FHaveEditArea) {
        const int epbY = FCutMode ? 0 : tabsH; // cut mode has no tabs
        FLayoutEPB->setGeometry(5, epbY, std::max(0, FLayoutGL->width() - 10),
                                std::max(0, FLayoutGL->height() - 5 - epbY));
    }
    FLayoutZoom->move(FLayoutGL->width() - FLayoutZoom->width() - 20, FLayoutGL->height() - FLayoutZoom->height() - 10);
    PlaceCutTools();
    PlaceEditTools();
    FLayoutZoom->raise();
}

void TMainWindow::PlaceCutTools()
{
    if (!FToolBox || FToolBox->LayoutCutTools()->parent() != FLayoutGL)
        return;
    QWidget* cut = FToolBox->LayoutCutTools();
    cut->move(FLayoutGL->width() - cut->width() - 15, 10);
    FToolBox->SetCutToolsViewHeight(std::max(1, FLayoutZoom->y() - KZoomGap - cut->y()));
}

void TMainWindow::PlaceEditTools()
{
    // In: 1 when the editing face stands and cut mode is off, 0 when either is away.
    const float fade = FSide ? FSide->EditFade() : 1.0f;
    const float in = std::clamp(fade, 0.0f, 1.0f) * (1 - std::clamp(FEditToCutValue, 0.0f, 1.0f));
    // The bottom bar's top when fully in (A) and out (B), in FRoot's pixels.
    const bool barDocked = FPopup && FPopup->LayoutBottomTools()->parent() == FRoot;
    const bool sideDocked = FSide && FSide->pbLeft()->parent() == FRoot;
    const float bottom = float(sideDocked ? FSide->pbLeft()->y() + FSide->pbLeft()->height() : FRoot->height());
    const float A = barDocked ? bottom - float(FPopup->LayoutBottomTools()->height()) + 5 : bottom, B = bottom + 10;
    if (FToolBox && FToolBox->LayoutEditTools()->parent() == FLayoutGL) {
        QWidget* tools = FToolBox->LayoutEditTools();
        const float W = float(FLayoutGL->width()), w = float(tools->width());
        tools->move(int(std::lround(in * (W - w - 20) + (1 - in) * (W + 10))), tools->y());
        // It ends above the zoom buttons, and above the bottom bar where a narrow window puts the bar
        // beneath it; what does not fit scrolls.
        int end = FLayoutZoom->y() - KZoomGap;
        if (barDocked) {
            const QWidget* strip = FPopup->BottomToolbar();
            const int panelLeft = FLayoutGL->x() + int(W - w - 20);
            if (KBottomToolsX + strip->x() + strip->width() > panelLeft)
                end = std::min(end, int(A) + strip->y() - FLayoutGL->y() - KZoomGap);
        }
        FToolBox->SetEditToolsViewHeight(std::max(1, end - tools->y()));
    }
    if (barDocked) {
        QWidget* bar = FPopup->LayoutBottomTools();
        bar->move(KBottomToolsX, int(std::lround(A + (B - A) * (1 - in))));
        // The selection's description keeps out from under the bar.
        if (QWidget* pb = FFrame ? FFrame->Canvas() : nullptr) {
            const QWidget* strip = FPopup->BottomToolbar();
            const QRect onPb(pb->mapFromGlobal(strip->mapToGlobal(QPoint(0, 0))), strip->size());
            FFrame->SelectionInfo().SetCoveredArea(onPb & pb->rect());
        }
    }
}

// The new-tab button stands right after the last tab (or at the right end when the tabs fill the bar).
void TMainWindow::PlaceNewTabButton()
{
    const int last = FMyTabs->count() - 1;
    const int tabsRight = last >= 0 ? FMyTabs->tabRect(last).right() + 1 : 0;
    const int x = std::min(FMyTabs->x() + std::min(tabsRight, FMyTabs->width()) + 2, FLayoutGL->width() - 30);
    FMyTabsAdd->setGeometry(std::max(0, x), 0, 24, FMyTabs->height());
}

// --- Faces --------------------------------------------------------------------------------------------

bool TMainWindow::IsEditMode() const { return FSide && FSide->EditMode(); }

void TMainWindow::DoEditModeChanged()
{
    FSide->SetStickyExpand(false);
    FFrame->IsNotWebView = FSide->EditMode();
    if (FSide->EditMode()) {
        if (FBrowser)
            FBrowser->SetVisibleState(false);
        FLayoutwb->hide();
        FLayoutGL->show();
        FLayoutGL->lower();
        const TViewport::TBatch batch(FFrame->View());
        SetupEditArea();
        FFrame->View().doZoomAll(FSide->pbLeft()->isVisible() ? 25 : 0);
    } else {
        FPopup->LayoutBottomTools()->hide();
        FLayoutGL->hide();
        LeaveCutMode();
        FLayoutwb->show();
        FLayoutwb->lower();
        if (FBrowser)
            FBrowser->SetVisibleState(true);
        // Designs saved or opened meanwhile: the recent-files page lists them when it shows again.
        if (const TMruList* mru = GlobalMruList(); mru && !FMRUPageURL.isEmpty() && mru->Revision() != FMRUPageRevision)
            RefreshRecentFilesPage();
        if (TToolPaletteDlg* vod = FFrame->CommandTables().ToolPalette())
            reinterpret_cast<QWidget*>(vod)->hide();
    }
    FLayoutUndo->setVisible(FLayoutGL->isVisible());
    FrUser->setVisible(FLayoutwb->isVisible());
    FPathWebBack->setVisible(FLayoutwb->isVisible());
    FPathWebForward->setVisible(FLayoutwb->isVisible());
    GlobalPropertyHub().StateChanged();
}

void TMainWindow::DoEditFadeChanged()
{
    const float F = FSide->EditFade();
    const bool edit = FSide->EditMode();
    if (F < 1 && edit)
        SetCutMode(false);
    PlaceEditTools();
    if (FToolBox) {
        QWidget* tools = FToolBox->LayoutEditTools();
        tools->setVisible(F > 0 && edit);
        if (tools->isVisible())
            tools->raise();
    }
    const bool full = F >= 1 && edit;
    FLayoutZoom->setVisible(full);
    if (full)
        SetControlOpacity(FLayoutZoom, 1);
    QWidget* bar = FPopup->LayoutBottomTools();
    SetControlOpacity(bar, F);
    bar->setVisible(F > 0 && edit);
    if (bar->isVisible())
        bar->raise();
}

void TMainWindow::DoSetParentCtrlVis(const QString& ItemName, bool SetVis, bool VisVal, float Alpha)
{
    // Only the grey corner of the web face is served; it is not drawn in this window.
    (void)ItemName;
    (void)SetVis;
    (void)VisVal;
    (void)Alpha;
}

void TMainWindow::ShowEditor()
{
    if (IsEditMode() && FLayoutGL->isVisible() && !FLayoutwb->isVisible())
        return;
    FFrame->SetDontCreateTestShapes(true);
    {
        // The face's set-up fits and draws the view once.
        const TViewport::TBatch batch(FFrame->View());
        SetupEditArea();
        FSide->SetNoEditSwitching(false);
        FSide->RightTabRevealEditMode();
        if (!FSide->EditMode())
            FSide->SetEditMode(true);
    }
    QApplication::processEvents();
    FKeyCatcher->setFocus();
}

void TMainWindow::SetupEditArea()
{
    if (FHaveEditArea) {
        FFrame->View().doZoomAll(-20);
        return;
    }
    FLayoutEPB->setGeometry(5, 24, std::max(0, FLayoutGL->width() - 10), std::max(0, FLayoutGL->height() - 5 - 24));
    FHaveEditArea = true;
    FFrame->ConnectToLayout(
        FLayoutEPB, [this] { DoEditAreaEnter(); },
        [this](uint16_t& Key, QChar& KeyChar, Qt::KeyboardModifiers Shift, QString& ShortCut) {
            return DoKeyIntercept(Key, KeyChar, Shift, ShortCut);
        });
    FLayoutZoom->raise();
    FFrame->View().doZoomAll(-20);
    FFrame->View().SetRulersShown(FSettings.WantRulers);
}

void TMainWindow::DoEditAreaEnter()
{
    // A value being typed into the tool box keeps the focus.
    if (FFrame->KeyCatcher() && !ToolboxValueEntryActive())
        FFrame->KeyCatcher()->setFocus();
    if (GlobalDocEditor() && GlobalDocEditor()->IsCutMode())
        return;
    FPopup->HidePopup();
    FSide->OnPopupOnBottomToolEnter(FFrame->Canvas());
    if (FSide->EditMode() && !FSide->StickyExpand()) {
        if (FSide->pbLeft()->width() > 80)
            FSide->RevealSide();
        else
            FSide->SetDesLibSlideVal(0);
    }
}

void TMainWindow::DoToolBtnClick(QObject* Sender)
{
    auto* b = dynamic_cast<TIconBtnPB*>(Sender);
    if (!b)
        return;
    FPopup->HidePopup();
    FFrame->doObjectmode();
    if (b->ActionID() != 0)
        ExecuteMenuActionFor(b->ActionID());
}

void TMainWindow::pbObjModeClick()
{
    FFrame->SetEditMode(TEditMode::Object);
    FRectPanBar->hide();
    FRectZoomBar->hide();
}

void TMainWindow::pbPanClick()
{
    FRectZoomBar->hide();
    if (FRectPanBar->isVisible()) {
        FRectPanBar->hide();
        FFrame->doObjectmode();
    } else {
        FRectPanBar->show();
        FFrame->doPanmode();
    }
}

void TMainWindow::pbZoomClick()
{
    FRectPanBar->hide();
    if (FRectZoomBar->isVisible()) {
        FRectZoomBar->hide();
        FFrame->doObjectmode();
    } else {
        FRectZoomBar->show();
        FFrame->doZoommode();
    }
}

void TMainWindow::PathZoomAllClick()
{
    FRectPanBar->hide();
    FRectZoomBar->hide();
    FFrame->View().doZoomAll(25);
    FFrame->doObjectmode();
}

// --- Settings ----------------------------------------------------------------------------------------

void TMainWindow::LoadSettings()
{
    const QString file = GetSettingsFile();
    LogMsg(QStringLiteral("LoadSettings:\t") + file);
    if (LoadMainSettings(file, FSettings, GlobalCutterList(), int32_t(GlobalWorkSpace().UnitType())))
        LogMsg(QStringLiteral("DefForce=") + QString::number(FSettings.DefToolForceSpeeds.Force));
}

bool TMainWindow::SaveSettings()
{
    if (FToolBox) {
        TMainSettings& S = FSettings;
        S.DefToolForceSpeeds = FToolBox->ToolForceSpeeds();
        S.SetDefBladeOffsetMM(FToolBox->CustomBladeOffset());
        S.DefUseFS = FToolBox->UseCuttersSettings();
        S.DefBladeType = static_cast<int32_t>(FToolBox->BladeToolIndex());
    }
    std::optional<bool> rulers;
    if (FFrame)
        rulers = FFrame->View().RulersShown();
    try {
        SaveMainSettings(GetSettingsFile(), FSettings, int32_t(GlobalWorkSpace().UnitType()), rulers);
        return true;
    } catch (const std::exception& e) {
        LogMsg(QStringLiteral("Unable to Save Settings: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

void TMainWindow::LoadCutters()
{
    const QString file = GetCutterListFile();
    try {
        if (QFileInfo::exists(file)) {
            QStringList lines;
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
                throw std::runtime_error("open");
            const QByteArray bytes = f.readAll();
            lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
            for (QString& l : lines)
                if (l.endsWith(QLatin1Char('\r')))
                    l.chop(1);
            // A list that does not read is kept on disk: closing must not write an empty one over it.
            FCutterFileUnread = !GlobalCutterList().LoadFromStringList(lines) && !bytes.trimmed().isEmpty();
            if (FCutterFileUnread)
                LogMsg(QStringLiteral("Unable to Load Cutters: ") + file);
            FSettings.PortID = GlobalCutterList().GetCurrentPortID();
            FSettings.CutterID = GlobalCutterList().GetCurrentCutterTypeID();
            if (FToolBox) {
                FToolBox->SetPortType(FSettings.PortID);
                FToolBox->SetCutterID(FSettings.CutterID);
            }
        }
    } catch (...) {
        FCutterFileUnread = true;
        LogMsg(QStringLiteral("Unable to Load Cutters: ") + file);
    }
}

bool TMainWindow::SaveCutters()
{
    const QString file = GetCutterListFile();
    if (FCutterFileUnread) {
        // The file did not read at start: nothing of it is lost. Untouched, it stays as it is;
        // a list the user made replaces it, and the old file is kept beside it.
        if (GlobalCutterList().Count() == 0)
            return true;
        QFile::remove(file + QStringLiteral(".bak"));
        QFile::copy(file, file + QStringLiteral(".bak"));
    }
    try {
        const QStringList lines = GlobalCutterList().SaveToStringList();
        QSaveFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
            throw std::runtime_error("open");
        f.write(lines.join(QLatin1Char('\n')).toUtf8());
        f.write("\n");
        if (!CommitSaveFile(f))
            throw std::runtime_error("commit");
        // The file reads now: a later save must not copy it over the kept old one.
        FCutterFileUnread = false;
        return true;
    } catch (...) {
        LogMsg(QStringLiteral("Unable to Save Cutters: ") + file);
        return false;
    }
}

void TMainWindow::KeepCutterChanges(const QStringList& Before)
{
    if (GlobalCutterList().SaveToStringList() == Before)
        return;
    SaveCutters();
    SaveSettings();
}

void TMainWindow::UpdateUserDisplay(const QString& Name, bool SignedIn)
{
    if (SignedIn) {
        FLbUserName->SetText(TransStrSubst(QStringLiteral("(__Hi [name]__)"), {Name}));
        SetControlOpacity(FLbUserName, 0.6f);
        FlbSignIn->hide();
    } else {
        SetControlOpacity(FLbUserName, 0);
        FlbSignIn->show();
    }
}

void TMainWindow::LoadUserSection()
{
    if (const auto u = ::LoadUserSection(GetSettingsFile()))
        UpdateUserDisplay(u->userName, true);
}

void TMainWindow::SaveUserSection()
{
    try {
        ::SaveUserSection(GetSettingsFile(), FUser.get());
    } catch (const std::exception& e) {
        LogMsg(QStringLiteral("Unable to Save User: ") + QString::fromUtf8(e.what()));
    }
}

void TMainWindow::DoUserChanged(const QString& UserText)
{
    if (UserText.isEmpty() || UserText == FLastUserText)
        return;
    LogMsg(QStringLiteral("Change User:\t") + CleanUserValue(UserText));
    FLastUserText = UserText;
    FUser = ParseUserAvatar(UserText, true);
    if (!FUser)
        return;
    UpdateUserDisplay(FUser->FullName(), FUser->signedIn);
    if (FUser->signedIn) {
        FSettings.CutterID = GlobalCutterList().GetCurrentCutterTypeID();
        if (FToolBox)
            FToolBox->SetCutterID(FSettings.CutterID);
        const QString pic = FetchAvatarPicture(*FUser, GetAppDataDir() + QStringLiteral("/avatars"));
        FUser->SVGLocalFilename = pic;
    }
    SaveUserSection();
    if (FUser->signedIn && KestoApi()) {
        const QString code = CheckedLanguageCode(FUser->languageCode);
        LogMsg(QStringLiteral("Lng: ") + code + QStringLiteral(", curr=") + KestoApi()->GetUserLangCode());
        if (!code.isEmpty() && code != KestoApi()->GetUserLangCode())
            SetCurrLanguage(code, false);
    }
}

// --- Closing -------------------------------------------------------------------------------------------

void TMainWindow::closeEvent(QCloseEvent* e)
{
    if (FClosed) {
        e->accept();
        return;
    }
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
}

bool TMainWindow::FormCloseQuery()
{
    LeaveCutMode();
    TShapeDocEditor* ed = GlobalDocEditor();
    if (!ed || !FFrame)
        return true;
    while (ed->MDocList().Count() > 0) {
        TShapeDoc* doc = ed->CurrDoc();
        if (!FFrame->DesignFiles().SaveOffCurrentDoc())
            return false;
        ed->MDocRemDoc(doc);
        if (ed->MDocList().Count() > 0)
            FFrame->SetActiveDoc(TRefObj::Borrow(ed->MDocList().ItemAs<TShapeDoc>(ed->MDocList().Count() - 1)));
        else
            break;
    }
    return true;
}

void TMainWindow::FormClose()
{
    QStringList unsaved;
    if (TShapeDocEditor* ed = GlobalDocEditor())
        if (!ed->Prefs().SaveToFile(GetPrefsFile())) {
            LogMsg(QStringLiteral("Unable to Save Preferences: ") + GetPrefsFile());
            unsaved << GetPrefsFile();
        }
    if (!SaveSettings())
        unsaved << GetSettingsFile();
    if (!SaveCutters())
        unsaved << GetCutterListFile();
    Shutdown(&unsaved);
    // A full or read-only data folder: the user hears of it, not only the log.
    if (!unsaved.isEmpty())
        ModalMessageDlg(TransStr(QStringLiteral("(__These files could not be saved while closing; the disk may be full or "
                                                "read-only:__)")) +
                            QStringLiteral("\r\n\r\n") + unsaved.join(QStringLiteral("\r\n")),
                        mtError, mbOK);
}

void TMainWindow::Shutdown(QStringList* Unsaved)
{
    if (FClosed)
        return;
    FClosed = true;
    if (TMruList* mru = GlobalMruList())
        if (!mru->SaveRecentFileList()) {
            LogMsg(QStringLiteral("Unable to Save Recent Files: ") + mru->MruFilename());
            if (Unsaved)
                Unsaved->append(mru->MruFilename());
        }
    AppIdleUnsubscribe(this);
    SetGlobalMenuTree(nullptr);
    try {
        TMessageBus::Global().Unsubscribe(this);
    } catch (...) {
    }
    GlobalPropertyHub().PropPub().Update(nullptr, nullptr);
    GlobalPropertyHub().ActionPub().Update(nullptr, nullptr);
    GlobalPropertyHub().UnRegisterOrical(0);
    if (FHandOver)
        FHandOver->Close();
    FBrowser.reset();
    FBrowserPending = false;
}
