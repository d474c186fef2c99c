// The main window as a person meets it: settings read and written back, the menu bar from its
// definition, the faces and what each publishes, the caption, a design file from the command line
// shown, selected, moved and closed with the save question, plain-key shortcuts and the language.
#include "MainWindowFixture.h"
#include "editor/job/DesignFiles.h"

#include "document/ShapeDoc.h"
#include "controls/menu/RecentFileUtils.h"
#include "platform/IniFile.h"
#include "support/SmallMount.h"
#include "foundation/text/TransText.h"
#include "controls/kit/FloatAnimation.h"
#include "controls/panels/PanelShapes.h"
#include "shell/services/KestoAPIUtils.h"
#include "shell/toolbox/ToolBox.h"
#include "cutting/KestoCuttersClass.h"
#include "cutting/TCPDeviceClass.h"
#include "cutting/ui/WifiUsbDlg.h"
#include <QScreen>
#include <QCheckBox>
#include <QDoubleSpinBox>

#include <QCloseEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace {
void WriteText(const QString& File, const QByteArray& Text)
{
    QDir().mkpath(QFileInfo(File).path());
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Text);
}

// Printers by name only, counting every question (enumerating them is what costs).
class TCountingPrinters : public IPrinterService {
public:
    QStringList Printers() const override
    {
        ++Queries;
        return {QStringLiteral("Office")};
    }
    IPrinterDevice* ActivePrinter() override
    {
        ++Queries;
        return nullptr;
    }
    bool ExecPageSetupDialog(TPointF&) override { return false; }
    mutable int Queries = 0;
};

} // namespace

// Closing onto a full data folder: the settings, cutter list and recent files it could not write are
// named to the user in one message, and the files that were there stay as they were.
TEST_F(MainWindowTest, AClosingThatCannotWriteItsFilesTellsTheUser)
{
    Open();
    const QString data = QFileInfo(SettingsFile()).path();
    TSmallMount disk(data, "size=64k");
    if (!disk.Mounted())
        GTEST_SKIP() << "this system does not let the test mount a small disk";
    WriteText(SettingsFile(), "[main]\nForce=80\n");
    disk.Fill(data + "/filler");
    Dialogs->Messages.clear();
    EXPECT_TRUE(Win->close());
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    const QString msg = Dialogs->Messages[0].Msg;
    EXPECT_EQ(Dialogs->Messages[0].DlgType, mtError);
    EXPECT_TRUE(msg.startsWith(TransStr(QStringLiteral(
        "(__These files could not be saved while closing; the disk may be full or read-only:__)"))))
        << msg.toStdString();
    EXPECT_TRUE(msg.contains(SettingsFile())) << msg.toStdString();
    EXPECT_TRUE(msg.contains(GetCutterListFile())) << msg.toStdString();
    EXPECT_EQ(TMemIniFile(SettingsFile()).ReadInteger("main", "Force"), 80);
}

TEST_F(MainWindowTest, SettingsOutOfRangeAreClampedAndWrittenBackClamped)
{
    WriteText(SettingsFile(),
              "[main]\nForce=500\nSpeed=-3\nBladeType=7\nGlobalUnitType=4\nBladeOS=90\n[other]\nKeep=1\n");
    Open();
    EXPECT_EQ(Win->Settings().DefToolForceSpeeds.Force, 160);
    EXPECT_EQ(Win->Settings().DefToolForceSpeeds.Speed, 0);
    EXPECT_EQ(Win->Settings().DefBladeType, 2);
    EXPECT_EQ(Win->Settings().DefBladeOffsetSteps, 80);
    // Feet are not a start-up unit: the frame keeps its default (inches).
    EXPECT_EQ(GlobalWorkSpace().UnitType(), utIn);
    EXPECT_TRUE(Win->close());
    TMemIniFile ini(SettingsFile());
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("main"), QStringLiteral("Force"), -1), 160);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("main"), QStringLiteral("Speed"), -1), 0);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("main"), QStringLiteral("BladeType"), -1), 2);
    EXPECT_EQ(ini.ReadString(QStringLiteral("other"), QStringLiteral("Keep"), QString()), QStringLiteral("1"));
}

// Without a settings file the tool box starts as an empty "main" section reads: the cutter's own
// force and speed (no zero row on the panel), the standard offset for the custom blade.
TEST_F(MainWindowTest, AFirstStartUsesTheCuttersOwnSettings)
{
    ASSERT_FALSE(QFileInfo::exists(SettingsFile()));
    Open();
    TToolBox& box = *Win->ToolBox();
    EXPECT_TRUE(box.UseCuttersSettings());
    EXPECT_TRUE(box.LayoutForceSpeed->isHidden());
    EXPECT_DOUBLE_EQ(box.CustomBladeOffset(), double(TCutSettings::KDefaultBladeOffsetMM));
    EXPECT_TRUE(Win->close());
    TMemIniFile ini(SettingsFile());
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("main"), QStringLiteral("UseFSOncutter"), false));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("main"), QStringLiteral("BladeOS"), -1),
              TCutSettings::KDefaultBladeOffsetSteps);
}

TEST_F(MainWindowTest, StoredMetricUnitIsTheStartUnit)
{
    WriteText(SettingsFile(), "[main]\nGlobalUnitType=0\n");
    Open();
    EXPECT_EQ(GlobalWorkSpace().UnitType(), utMM);
}

TEST_F(MainWindowTest, WithoutMenuDefinitionTheMenuBarHoldsFileNew)
{
    QFile::remove(ProgDir + QStringLiteral("/Resources/System/MenuTree.txt"));
    Open();
    const QList<QAction*> tops = Win->MenuBar1()->actions();
    QStringList visible;
    for (QAction* a : tops)
        if (a->isVisible())
            visible << QString(a->text()).remove(QLatin1Char('&'));
    ASSERT_EQ(visible, QStringList{QStringLiteral("FILE")});
    QMenu* file = TopMenu(QStringLiteral("FILE"))->menu();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->actions().size(), 1);
    EXPECT_EQ(QString(file->actions()[0]->text()).remove(QLatin1Char('&')), QStringLiteral("New"));
    EXPECT_EQ(file->actions()[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    EXPECT_TRUE(file->actions()[0]->isEnabled());
}

TEST_F(MainWindowTest, EachFacePublishesItsOwnCommandsAndMenus)
{
    Open();
    // Web face: the page commands (offline copies are shipped), no document commands.
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(Published(QStringLiteral("AID_ShowURL_%1").arg(i).toLatin1().constData())) << i;
    EXPECT_FALSE(Published("AID_SaveDoc"));
    EXPECT_TRUE(Published("AID_NewDoc"));
    EXPECT_TRUE(TopMenu(QStringLiteral("PAGES"))->isVisible());
    EXPECT_FALSE(TopMenu(QStringLiteral("EDIT"))->isVisible());

    Win->ShowEditor();
    Idle();
    EXPECT_TRUE(Win->LayoutGL()->isVisible());
    EXPECT_FALSE(Win->Layoutwb()->isVisible());
    EXPECT_FALSE(Published("AID_ShowURL_0"));
    EXPECT_TRUE(Published("AID_SaveDoc"));
    EXPECT_TRUE(Published("AID_SelectAll")); // the editing frame's own
    EXPECT_FALSE(TopMenu(QStringLiteral("PAGES"))->isVisible());
    EXPECT_TRUE(TopMenu(QStringLiteral("EDIT"))->isVisible());
    // A second ShowEditor changes nothing.
    QWidget* epb = Win->LayoutEPB();
    Win->ShowEditor();
    EXPECT_EQ(Win->LayoutEPB(), epb);
    EXPECT_TRUE(Win->HaveEditArea());

    // Home returns to the web face.
    Win->dHome()->click();
    Idle();
    EXPECT_TRUE(Win->Layoutwb()->isVisible());
    EXPECT_FALSE(Win->LayoutGL()->isVisible());
    EXPECT_TRUE(Published("AID_ShowURL_3"));
}

TEST_F(MainWindowTest, ChangedUntitledDocumentGivesStarredCaptionAndUndoButton)
{
    Open();
    Win->ShowEditor();
    Idle();
    EXPECT_EQ(Win->windowTitle(), QStringLiteral("Corvane\u2122 - [Untitled]"));
    EXPECT_FALSE(Win->dUndo()->isEnabled());
    TEditingFrame* f = Win->EditFrame();
    f->ShapeListUndo().BeginChange(false);
    AddShapeOwned(*f->ShapeList(), MakeRectShape(10, 10, 60, 40));
    f->ShapeListUndo().EndChange(true);
    Idle();
    EXPECT_EQ(Win->windowTitle(), QStringLiteral("Corvane\u2122 - [*Untitled]"));
    EXPECT_TRUE(Win->dUndo()->isEnabled());
    Win->dUndo()->click();
    Idle();
    EXPECT_EQ(f->ShapeList()->Count(), 0);
    EXPECT_TRUE(Win->dRedo()->isEnabled());
}

TEST_F(MainWindowTest, DesignFileFromCommandLineShowsSelectsMovesAndAsksOnClose)
{
    // A design file made and saved by a first session.
    const QString file = Dir.filePath(QStringLiteral("card.kvr"));
    ASSERT_NO_FATAL_FAILURE(SaveRectInAFirstSession(file, 20, 20, 120, 80));

    Open(file);
    TEditingFrame* f = Win->EditFrame();
    EXPECT_TRUE(Win->IsEditMode());
    EXPECT_TRUE(Win->LayoutGL()->isVisible());
    ASSERT_EQ(f->ShapeList()->Count(), 1);
    EXPECT_EQ(Win->windowTitle(), QStringLiteral("Corvane\u2122 - [card.kvr]"));

    // Select the rectangle with a click on its middle and drag it 40 px right.
    f->View().SetViewTransform(2, 0, 0);
    QWidget* pb = f->Canvas();
    const qreal dpr = pb->devicePixelRatioF();
    auto at = [&](float jx, float jy) { return QPoint(qRound(jx * 2 / dpr), qRound(jy * 2 / dpr)); };
    const TBounds2D before = ShapeAt(*f->ShapeList(), 0)->JobBounds();
    QTest::mousePress(pb, Qt::LeftButton, {}, at(70, 50));
    for (int i = 1; i <= 10; ++i) {
        QMouseEvent move(QEvent::MouseMove, at(70 + 4 * i, 50), pb->mapToGlobal(at(70 + 4 * i, 50)), Qt::NoButton,
                         Qt::LeftButton, {});
        QCoreApplication::sendEvent(pb, &move);
    }
    QTest::mouseRelease(pb, Qt::LeftButton, {}, at(110, 50));
    Idle();
    EXPECT_EQ(f->SelCount(), 1);
    const TBounds2D after = ShapeAt(*f->ShapeList(), 0)->JobBounds();
    EXPECT_NEAR(after.Min.X - before.Min.X, 40, 1.0);
    EXPECT_NEAR(after.Min.Y - before.Min.Y, 0, 1.0);
    EXPECT_EQ(Win->windowTitle(), QStringLiteral("Corvane\u2122 - [*card.kvr]"));

    // Zoom to all with its button: the view changes and the whole shape is on the canvas.
    Win->PathZoomAllClick();
    EXPECT_NE(f->View().ViewScale(), 2.0f);
    const float S = f->View().ViewScale();
    EXPECT_GE(after.Min.X * S + f->View().ViewX(), 0);
    EXPECT_GE(after.Min.Y * S + f->View().ViewY(), 0);
    EXPECT_LE(after.Max.X * S + f->View().ViewX(), pb->width() * dpr);
    EXPECT_LE(after.Max.Y * S + f->View().ViewY(), pb->height() * dpr);

    // Closing asks to save the change: Cancel keeps the window and the document.
    Dialogs->PushMessageResult(mrCancel);
    EXPECT_FALSE(Win->close());
    EXPECT_TRUE(Win->isVisible());
    EXPECT_EQ(GlobalDocEditor()->MDocList().Count(), 1);
    // No: the window closes and the file keeps its first state.
    Dialogs->PushMessageResult(mrNo);
    EXPECT_TRUE(Win->close());
}

TEST_F(MainWindowTest, PlainKeyOnTheCanvasRunsItsMenuItem)
{
    Open();
    Win->ShowEditor();
    Idle();
    TEditingFrame* f = Win->EditFrame();
    ASSERT_FALSE(f->WireFrameMode());
    f->KeyCatcher()->setFocus();
    QTest::keyClick(f->KeyCatcher(), Qt::Key_W);
    EXPECT_TRUE(f->WireFrameMode());
    // With Ctrl the key is the menu bar's (Ctrl+W welds): the canvas does not toggle wire frame.
    QTest::keyClick(f->KeyCatcher(), Qt::Key_W, Qt::ControlModifier);
    Idle();
    EXPECT_TRUE(f->WireFrameMode());
    // Rulers: R toggles the item and the frame's rulers.
    const bool rulers = f->View().RulersShown();
    QTest::keyClick(f->KeyCatcher(), Qt::Key_R);
    EXPECT_NE(f->View().RulersShown(), rulers);
}

// The window's and the canvas's key catchers hold the focus out of sight. Their caret's blink asks
// them to repaint twice a second; a catcher is never drawn, so that must not wake the window, which
// would composite itself again each time while the program sits idle.
TEST_F(MainWindowTest, TheHiddenKeyCatchersCaretDoesNotRepaintTheWindow)
{
    struct TUpdateCount : QObject {
        int N = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            N += e->type() == QEvent::UpdateRequest;
            return false;
        }
    } updates;
    Open();
    for (const bool editor : {false, true}) {
        SCOPED_TRACE(editor ? "the canvas's catcher" : "the window's catcher");
        if (editor)
            Win->ShowEditor();
        // The editing face's own fade-in and first settling repaint the window: done before the
        // count (a loaded machine reaches it while they still run).
        TKestoSideBtnForm* side = Win->SidePanel();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return (!editor || side->EditFade() >= 1) && !side->EditAni()->Running() &&
                       !side->SideAni()->Running() && !side->CellAni()->Running() && !side->DesLibAni()->Running() &&
                       (!editor || !Win->EditFrame()->View().ResizeSettlePending());
            },
            20000));
        Idle();
        QLineEdit* catcher = editor ? Win->EditFrame()->KeyCatcher() : Win->KeyCatcher();
        catcher->setFocus();
        Idle();
        QCoreApplication::processEvents(); // what the idle pass changed is painted before the count
        ASSERT_TRUE(catcher->isVisible());
        ASSERT_TRUE(catcher->hasFocus());
        Win->installEventFilter(&updates);
        updates.N = 0;
        catcher->update(); // what each blink of the caret asks for
        QCoreApplication::processEvents();
        Win->removeEventFilter(&updates);
        EXPECT_EQ(updates.N, 0);
    }
}

TEST_F(MainWindowTest, UnknownPropertyIsNotHandled)
{
    Open();
    TDataBool d(PropID("PID_bNoSuchThing"), true);
    EXPECT_FALSE(Win->SetProperty(&d));
}

TEST_F(MainWindowTest, LanguageSwitchTranslatesMenusAndFallsBackToEnglish)
{
    Open();
    Win->SetCurrLanguage(QStringLiteral("de"), false);
    Idle();
    EXPECT_NE(TopMenu(QStringLiteral("Datei")), nullptr);
    EXPECT_EQ(TransMan().CurrentLang(), QStringLiteral("de"));
    bool german = false;
    EXPECT_TRUE(GlobalPropertyHub().PeekPropVal(PropID("PID_bLngDE"), german));
    EXPECT_TRUE(german);
    // A language without its file: the translator falls back to English, the choice is kept.
    QFile::remove(ProgDir + QStringLiteral("/Resources/System/it.lng"));
    TransMan().ReloadInstalledLanguages();
    Win->SetCurrLanguage(QStringLiteral("it"), false);
    Idle();
    EXPECT_EQ(TransMan().CurrentLang(), QStringLiteral("en"));
    EXPECT_NE(TopMenu(QStringLiteral("File")), nullptr);
    // The Italian item is hidden while its file is missing.
    TMenuItemData* it = Win->MenuModel()->FindMenuData(PropID("MID_LngIT"));
    ASSERT_NE(it, nullptr);
    EXPECT_FALSE(it->Visible());
}

TEST_F(MainWindowTest, HostCallOnTheBusReachesTheWindow)
{
    Open();
    TMessageBus::Global().Post(URLNOTIFYMSG, QStringLiteral("hostapp:x?action=a&&tab=b"));
    QCoreApplication::processEvents();
    EXPECT_EQ(Win->LastHostCall(), QStringLiteral("hostapp:x?action=a&&tab=b"));
    EXPECT_TRUE(Win->LastHostCallLines().contains(QStringLiteral("action=a")));
    EXPECT_TRUE(Win->LastHostCallLines().contains(QStringLiteral("tab=b")));
}

TEST(MainWindowPlacement, ThreeQuartersOfTheScreenNearTheTop)
{
    struct Case {
        QSize Screen;
        QRect Window;
    } cases[] = {
        {{1920, 1080}, {240, 10, 1440, 1000}}, {{1280, 720}, {160, 10, 960, 640}}, {{800, 70}, {100, 0, 600, 70}}};
    for (const Case& c : cases)
        EXPECT_EQ(TMainWindow::InitialWindowRect(c.Screen), c.Window) << c.Screen.width();
}

// The first placement puts the window's frame, title bar and all, where the screen's share says:
// the title bar never lies above the top of the screen.
TEST_F(MainWindowTest, FirstPlacementPutsTheFrameNotTheClientAreaOnTheScreen)
{
    Win = std::make_unique<TMainWindow>();
    Win->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Win.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Win->StartedAfterShowing(); }, 20000));
    const QRect avail = Win->screen()->availableGeometry();
    const QRect want = TMainWindow::InitialWindowRect(avail.size()).translated(avail.topLeft());
    EXPECT_EQ(Win->frameGeometry().topLeft(), want.topLeft());
    EXPECT_EQ(Win->size(), want.size().expandedTo(Win->minimumSize()));
    EXPECT_GE(Win->frameGeometry().top(), avail.top());
    EXPECT_GE(Win->frameGeometry().left(), avail.left());
}

// A screen the window's smallest size fits on, though that size is wider than the first placement's
// share of it: the whole frame stays on the screen (run on a 1024x768 screen by its own test entry).
TEST_F(MainWindowTest, WindowGrownToItsSmallestSizeStaysOnTheScreen)
{
    Win = std::make_unique<TMainWindow>();
    Win->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Win.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Win->StartedAfterShowing(); }, 20000));
    const QRect avail = Win->screen()->availableGeometry();
    const QRect frame = Win->frameGeometry();
    if (frame.width() > avail.width() || frame.height() > avail.height())
        GTEST_SKIP() << "the window's smallest size is larger than this screen";
    ASSERT_GT(Win->minimumWidth(), TMainWindow::InitialWindowRect(avail.size()).width())
        << "on this screen the smallest size does not widen the window";
    EXPECT_TRUE(avail.contains(frame)) << frame.left() << "," << frame.top() << " " << frame.width() << "x"
                                       << frame.height() << " on " << avail.width() << "x" << avail.height();
}

TEST_F(MainWindowTest, RecentFilesFillTheFourItems)
{
    Open();
    TMruList* mru = GlobalMruList();
    ASSERT_NE(mru, nullptr);
    for (int i = 0; i < 2; ++i) {
        auto* item = new TMruItem;
        item->JobFilename = Dir.filePath(QStringLiteral("job%1.kvr").arg(i));
        item->JobName = QStringLiteral("Job %1").arg(i);
        mru->AddMru(item, false);
    }
    Idle();
    TMenuDataTree* tree = Win->MenuModel();
    QStringList captions;
    for (const char* mid : {"MID_Recent_01", "MID_Recent_02", "MID_Recent_03", "MID_Recent_04"}) {
        TMenuItemData* md = tree->FindMenuData(PropID(mid));
        ASSERT_NE(md, nullptr);
        captions << (md->Visible() ? md->MenuCaption() : QStringLiteral("-"));
    }
    EXPECT_EQ(captions[0].left(3), QStringLiteral("1. "));
    EXPECT_EQ(captions[1].left(3), QStringLiteral("2. "));
    EXPECT_EQ(captions.mid(2), (QStringList{QStringLiteral("-"), QStringLiteral("-")}));
}

TEST_F(MainWindowTest, SignedInUserIsGreetedAndStoredOnce)
{
    Open();
    const QString user = QStringLiteral(
        R"({"firstName":"Ada","lastName":"Byron","avatar":"default","signedIn":true,"usernameUnique":"ada","languageCode":"en"})");
    Win->DoUserChanged(user);
    EXPECT_EQ(Win->LbUserName()->Text(), QStringLiteral("Hi Ada Byron"));
    EXPECT_FALSE(Win->lbSignIn()->isVisibleTo(Win.get()));
    TMemIniFile ini(SettingsFile());
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("user"), QStringLiteral("signedIn"), false));
    EXPECT_EQ(ini.ReadString(QStringLiteral("user"), QStringLiteral("userName"), QString()),
              QStringLiteral("Ada Byron"));
    // The built-in picture: nothing was fetched or stored.
    EXPECT_EQ(ini.ReadString(QStringLiteral("user"), QStringLiteral("svgicon"), QStringLiteral("x")), QString());
    // The same text again changes nothing, even after the file changed.
    QFile::remove(SettingsFile());
    Win->DoUserChanged(user);
    EXPECT_FALSE(QFileInfo::exists(SettingsFile()));
}

TEST_F(MainWindowTest, AboutShowsTheVersionLine)
{
    Open();
    GlobalPropertyHub().TriggerAction(PropID("AID_About"), nullptr);
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_TRUE(Dialogs->Messages[0].Msg.startsWith(QStringLiteral("Corvane\u2122\r\n\r\nVersion: ")))
        << Dialogs->Messages[0].Msg.toStdString();
    EXPECT_EQ(Dialogs->Messages[0].DlgType, mtInformation);
}

TEST_F(MainWindowTest, ClosingWithdrawsEverythingPublished)
{
    Open();
    ASSERT_TRUE(Published("AID_NewDoc"));
    EXPECT_TRUE(Win->close());
    EXPECT_FALSE(Published("AID_NewDoc"));
    EXPECT_EQ(GlobalPropertyHub().FindOrical(0), nullptr);
    // A late idle pass after closing does nothing.
    GlobalPropertyHub().StateChanged();
    Win->DoIdle();
    EXPECT_FALSE(Published("AID_NewDoc"));
}

TEST_F(MainWindowTest, ToolBoxSlidesInOnTheEditingFaceAndCarriesTheStoredCutSettings)
{
    WriteText(SettingsFile(), "[main]\nForce=120\nSpeed=5\nBladeOS=20\nUseFSOncutter=0\n");
    Open();
    ASSERT_NE(Win->ToolBox(), nullptr);
    QWidget* tools = Win->ToolBox()->LayoutEditTools();
    EXPECT_EQ(tools->parentWidget(), Win->LayoutGL());
    EXPECT_FALSE(tools->isVisibleTo(Win.get()));
    Win->ShowEditor();
    // The fade-in runs on its own clock: a tick of it after the value set below would set it back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Win->SidePanel()->EditAni()->Running(); }, 20000));
    Win->SidePanel()->SetEditFade(1);
    Idle();
    EXPECT_TRUE(tools->isVisibleTo(Win.get()));
    // Fully in: its right edge 20 pixels inside the drawing area.
    EXPECT_EQ(tools->x() + tools->width(), Win->LayoutGL()->width() - 20);
    EXPECT_DOUBLE_EQ(Win->ToolBox()->NumBC->value(), 0.5);
    EXPECT_FALSE(Win->ToolBox()->cNoFS->isChecked());
    Win->SidePanel()->SetEditFade(0.5);
    EXPECT_GT(tools->x() + tools->width(), Win->LayoutGL()->width() - 20);
    // Closing writes back what the tool box holds.
    Win->ToolBox()->NumBC->setValue(0.75);
    EXPECT_TRUE(Win->close());
    TMemIniFile ini(SettingsFile());
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("main"), QStringLiteral("Force"), -1), 120);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("main"), QStringLiteral("Speed"), -1), 5);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("main"), QStringLiteral("BladeOS"), -1), 30);
}

TEST_F(MainWindowTest, CutterListThatDoesNotReadIsNotOverwrittenWhenClosing)
{
    const QByteArray broken = "count=2\ncutter_0={\"broken\n";
    WriteText(GetCutterListFile(), broken);
    Open();
    EXPECT_EQ(GlobalCutterList().Count(), 0);
    EXPECT_TRUE(Win->close());
    QFile f(GetCutterListFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), broken);
}

// A connection set up in a session is on disk at once, not only when the window closes; a list file
// that did not read stays beside it, through every later save.
TEST_F(MainWindowTest, CutterSetUpInASessionIsWrittenAtOnceAndAnUnreadListStaysKept)
{
    const QByteArray broken = "count=2\ncutter_0={\"broken\n";
    WriteText(GetCutterListFile(), broken);
    Open();
    ASSERT_EQ(GlobalCutterList().Count(), 0);
    GlobalCutterList().SetActiveCutterIndex(GlobalCutterList().AddNewCutter(true, QStringLiteral("Shop")));
    auto readAll = [](const QString& File) {
        QFile f(File);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    for (const int port : {8080, 9100}) {
        SCOPED_TRACE(port);
        const QByteArray id = EncodeTcpPortID("10.0.0.7", port);
        Dialogs->PushFormHandler([&id](QDialog& d) {
            dynamic_cast<TUsbWifiDlg&>(d).ConnectionPort = id;
            return TModalResult(mrOk);
        });
        Win->DoOnConfigurePort();
        ASSERT_EQ(GlobalCutterList().ActiveCutter()->PortID(), id);
        EXPECT_EQ(readAll(GetCutterListFile()), (GlobalCutterList().SaveToStringList().join(QLatin1Char('\n')) +
                                                 QLatin1Char('\n'))
                                                    .toUtf8());
        EXPECT_EQ(readAll(GetCutterListFile() + QStringLiteral(".bak")), broken);
    }
    EXPECT_TRUE(Win->close());
    EXPECT_EQ(readAll(GetCutterListFile() + QStringLiteral(".bak")), broken);
}

// The first window needs no printer: the window is built without asking for one, and the printer
// list fills in once it has shown and the event loop has come round.
TEST_F(MainWindowTest, PrintersAreAskedForOnlyOnceTheWindowTakesInput)
{
    auto service = std::make_unique<TCountingPrinters>();
    TCountingPrinters* printers = service.get();
    SetPrinterService(std::move(service));
    Win = std::make_unique<TMainWindow>();
    EXPECT_EQ(printers->Queries, 0);
    EXPECT_EQ(Win->ToolBox()->cbPrinter->count(), 0);
    Win->resize(1200, 800);
    Win->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Win.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Win->ToolBox()->cbPrinter->count() == 1; }, 20000));
    EXPECT_GT(printers->Queries, 0);
    Win.reset();
    SetPrinterService(nullptr);
}

// Whether the computer is online is a request that may take seconds: the window is built without it
// (the page host's start page asks once the window has shown).
TEST_F(MainWindowTest, TheWindowIsBuiltWithoutAskingWhetherTheComputerIsOnline)
{
    const TOfflineServicesApi api;
    Win = std::make_unique<TMainWindow>();
    EXPECT_EQ(KestoApi()->ProbeCount(), 0);
    Win.reset();
}

// The probe waits for its request in a loop of its own that holds back the input: the idle passes
// that run before the page host starts (whose start page asks, once the window takes input) offer
// the online commands from no answer rather than ask.
TEST_F(MainWindowTest, IdlePassesBeforeThePageHostStartsDoNotAskWhetherTheComputerIsOnline)
{
    const TOfflineServicesApi api;
    TMainWindow::NoBrowser = false; // the page host waits to start
    Win = std::make_unique<TMainWindow>();
    for (int pass = 0; pass < 3; ++pass)
        Idle();
    EXPECT_EQ(KestoApi()->ProbeCount(), 0);
    for (const char* id : {"AID_CheckForUpdates", "AID_MyAccount", "AID_WelcomePage", "AID_UserWebSignIn"})
        EXPECT_FALSE(Published(id)) << id;
    EXPECT_TRUE(Published("AID_NewDoc"));
    Win.reset();
}

// The zoom row's buttons take a click anywhere on their square, as a user aims at an icon's middle:
// the magnifier's and the zoom-to-all corners' middles are empty, and a click there went nowhere.
TEST_F(MainWindowTest, ZoomRowButtonsTakeAClickInTheirMiddle)
{
    Open();
    Win->ShowEditor();
    Idle();
    TEditingFrame* f = Win->EditFrame();
    f->ShapeListUndo().BeginChange(false);
    AddShapeOwned(*f->ShapeList(), MakeRectShape(10, 10, 60, 40));
    f->ShapeListUndo().EndChange(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Win->LayoutZoom()->isVisible(); }, 30000));
    Idle();
    // A click as the window system delivers it: to the window, at the middle of the named button.
    auto clickMiddle = [&](const char* name) {
        QWidget* b = Win->LayoutZoom()->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_TRUE(b) << name;
        ASSERT_TRUE(b->isVisible()) << name;
        QTest::mouseClick(Win->windowHandle(), Qt::LeftButton, {}, b->mapTo(Win.get(), b->rect().center()));
        Idle();
    };
    clickMiddle("pbZoom");
    EXPECT_EQ(f->EditMode(), TEditMode::Zoom);
    clickMiddle("pbObjMode");
    EXPECT_NE(f->EditMode(), TEditMode::Zoom);
    f->View().SetViewTransform(40, -2000, -900);
    clickMiddle("PathZoomAll");
    EXPECT_NE(f->View().ViewScale(), 40.0f);
    EXPECT_NE(f->View().ViewX(), -2000.0f);
}

// A design named on the command line is shown whole at the program's start, as zoom to all shows it
// (the view was fitted to the empty page before the design came in, so a design larger than the page
// ran off the canvas).
TEST_F(MainWindowTest, DesignFromCommandLineIsShownWholeAtStart)
{
    const QString file = Dir.filePath(QStringLiteral("wide.kvr"));
    ASSERT_NO_FATAL_FAILURE(SaveRectInAFirstSession(file, 0, 0, 480, 480));

    Open(file);
    TEditingFrame* f = Win->EditFrame();
    ASSERT_EQ(f->ShapeList()->Count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Win->LayoutZoom()->isVisible(); }, 30000));
    Idle();
    const TBounds2D b = ShapeAt(*f->ShapeList(), 0)->JobBounds();
    QWidget* pb = f->Canvas();
    const float dpr = float(pb->devicePixelRatioF());
    const float S = f->View().ViewScale(), X = f->View().ViewX(), Y = f->View().ViewY();
    EXPECT_GE(b.Min.X * S + X, 0);
    EXPECT_GE(b.Min.Y * S + Y, 0);
    EXPECT_LE(b.Max.X * S + X, pb->width() * dpr);
    EXPECT_LE(b.Max.Y * S + Y, pb->height() * dpr);
    Win->PathZoomAllClick();
    EXPECT_NEAR(f->View().ViewScale(), S, S * 0.05f);
}

// The web page starts where the side panel ends. A window resized while the editor shows (the panel
// shut to its 55 px strip) and then taken back to the pages, where the panel is open again, put the
// page under the panel's right 45 px: the recent-files page lost its cards' left edges.
TEST_F(MainWindowTest, TheWebPageStartsRightOfTheOpenSidePanelAfterAResizeWhileDesigning)
{
    Open();
    TKestoSideBtnForm* side = Win->SidePanel();
    QWidget* page = Win->findChild<QWidget*>(QStringLiteral("LayoutBrowser"));
    ASSERT_NE(page, nullptr);
    Win->ShowEditor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return side->EditFade() >= 1; }, 30000));
    if (side->pbLeft()->width() >= 80)
        side->RevealSide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !side->SideAni()->Running() && side->pbLeft()->width() < 80; }, 30000));
    for (const QSize size : {QSize(1000, 700), QSize(1300, 850)}) {
        SCOPED_TRACE(size.width());
        Win->resize(size);
        QCoreApplication::processEvents();
        side->ReturnToWebBrowser();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !side->EditMode() && side->pbLeft()->width() == 100; }, 30000));
        Idle();
        const QRect onWindow(page->mapTo(Win.get(), QPoint(0, 0)), page->size());
        const QRect panel(side->pbLeft()->mapTo(Win.get(), QPoint(0, 0)), side->pbLeft()->size());
        EXPECT_EQ(onWindow.left(), panel.right() + 1);
        EXPECT_EQ(onWindow.right(),
                  Win->centralWidget()->mapTo(Win.get(), QPoint(Win->centralWidget()->width() - 1, 0)).x());
        // Back to the editor with the panel shut for the next size.
        Win->ShowEditor();
        ASSERT_TRUE(QTest::qWaitFor([&] { return side->EditFade() >= 1; }, 30000));
        if (side->pbLeft()->width() >= 80)
            side->RevealSide();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !side->SideAni()->Running() && side->pbLeft()->width() < 80; }, 30000));
    }
}
