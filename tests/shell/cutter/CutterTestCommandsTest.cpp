// The cutter test commands end to end: the editing frame and the tool box as the main window has
// them, scripted questions, a QTcpServer on 127.0.0.1 as the network cutter and the fake sysfs
// tree for a USB cutter. The transfer dialog runs for real; every wait is bounded.
#include "cutting/DeafListener.h"
#include "cutting/IODeviceFactory.h"
#include "cutting/KestoCuttersClass.h"
#include "cutting/TCPDeviceClass.h"
#include "cutting/UsbFakeTree.h"
#include "cutting/ui/KestoSendCutdataDlg.h"
#include "editor/EditingFrameFixtures.h"
#include "editor/job/CutJob.h"
#include "foundation/hub/Datalists.h"
#include "cutting/ui/WifiUsbDlg.h"
#include "shell/cutter/AddKestoCutterDlg.h"
#include "shell/cutter/CutterCommands.h"
#include "shell/cutter/CutterTests.h"
#include "shell/cutter/SelKestoCutterDlg.h"
#include "shell/services/ShellFolders.h"
#include "shell/toolbox/ToolBox.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// The network cutter: takes one connection and keeps what arrives until the sender closes.
class TCutterPeer {
public:
    // Port 0 lets the system pick a free port, so PortID() means something only once listen() has
    // run here. The check is EXPECT because the fatal ASSERT macros return from the function and
    // cannot be used in a constructor.
    TCutterPeer()
    {
        EXPECT_TRUE(FServer.listen(QHostAddress::LocalHost, 0));
        // The handlers run only while an event loop turns, on the same thread as the command under
        // test. Bytes may still sit in the socket after a command returns, hence WaitClosed()
        // before Data is compared.
        QObject::connect(&FServer, &QTcpServer::newConnection, &FServer, [this] {
            while (QTcpSocket* s = FServer.nextPendingConnection()) {
                ++Connections;
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { Data += s->readAll(); });
                // Whatever is still buffered is read before Closed is set, so Data is complete
                // once WaitClosed() returns true.
                QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
                    Data += s->readAll();
                    Closed = true;
                });
            }
        });
    }
    QByteArray PortID() const { return EncodeTcpPortID("127.0.0.1", FServer.serverPort()); }
    // Runs the event loop until the sender closed; false when it never did (a bound for a hang only).
    bool WaitClosed()
    {
        // Closed is never set back, so a peer can be waited on for one connection only. A later
        // connection to the same peer would find the flag already true.
        return QTest::qWaitFor([this] { return Closed; }, 30000);
    }

    QByteArray Data;
    bool Closed = false;
    // Counted when the event loop accepts a connection, not when the sender connects. A test that
    // expects zero must therefore turn the loop for a moment first.
    int Connections = 0;

private:
    // The sockets are children of the server and go with it. Declared last, it is destroyed first,
    // while Data and Closed, which the handlers write, still exist.
    QTcpServer FServer;
};

} // namespace

class CutterTestCommands : public EditingFrameTest {
protected:
    // The base fixture comes first because Frame, Window, Dir and Dialogs are used from here on.
    // The cutter list and the current cutter ID are global, so they are set back before each test
    // and do not carry over from an earlier one.
    void SetUp() override
    {
        EditingFrameTest::SetUp();
        ResetGlobalCutterList();
        GlobalCurrentCutterID() = 0;
        ToolBox = std::make_unique<TToolBox>();
        // The shipped patterns beside a stand-in program.
        ASSERT_TRUE(QDir(Dir.path()).mkpath("prog/Resources/System"));
        // Working on copies lets a test delete or overwrite a pattern without touching the source
        // resources.
        for (const char* n : {"BladeCal_Small.plt", "BladeCal_Large.plt"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_SOURCE_RESOURCES "/System/") + n,
                                    Path(QStringLiteral("prog/Resources/System/")) + n));
        SetProgramDirOverride(Path("prog"));
        // The host holds plain pointers into this fixture and a callback on it. A test sets Port
        // before a command and can read there afterwards the port that the command chose.
        TCutterTests::THost h;
        h.Frame = Frame.get();
        h.ToolBox = ToolBox.get();
        h.PortID = &Port;
        h.SetDefBladeOffsetSteps = [this](int32_t v) { DefBladeOffsetSteps = v; };
        h.Parent = Window.get();
        Tests = std::make_unique<TCutterTests>(h);
    }
    void TearDown() override
    {
        // The commands go first because their host points at the tool box, the frame and the
        // window. The shapes are put back while the frame still exists, and the base fixture is
        // torn down last.
        Tests.reset();
        if (GlobalDocEditor() && GlobalDocEditor()->IsCutMode())
            Frame->CutJob().RestoreShapes();
        ToolBox.reset();
        SetProgramDirOverride(QString());
        ResetGlobalCutterList();
        EditingFrameTest::TearDown();
    }
    // A configured, active cutter on Port.
    void AddCutter(const QByteArray& PortID)
    {
        // An empty PortID is allowed and gives a cutter without a port. Making the new cutter the
        // active one matters, since the area and force tests take their port from the active
        // cutter.
        const int32_t i = GlobalCutterList().AddNewCutter(true, QStringLiteral("Shop"));
        GlobalCutterList().GetCutter(i)->SetPortID(PortID);
        GlobalCutterList().SetActiveCutterIndex(i);
    }
    // The transfer dialog runs for real when it is shown.
    void LetTransferRun()
    {
        // The handler stands in for showing the next form. The cast to a reference throws if a
        // different dialog turns up, so a wrong form cannot pass unnoticed.
        Dialogs->PushFormHandler([this](QDialog& f) {
            auto& s = dynamic_cast<TSendCutfileDlg&>(f);
            // With the dialog as its context, the timer is dropped when the dialog is destroyed,
            // so a finished transfer leaves no late call behind.
            QTimer::singleShot(20000, &s, [&s] { s.done(99); }); // a hang ends the test, not the run
            const int r = s.exec();
            Outcome = s.Outcome();
            return r;
        });
    }
    void EnterCutMode()
    {
        // The backup has to precede the move to the mat, because the move shifts the shapes and
        // TearDown() restores them from that backup.
        GlobalDocEditor()->SetpSendToOriginMethod(sendAbsolutePos);
        GlobalDocEditor()->SetIsCutMode(true);
        Frame->CutJob().BackupShapes();
        Frame->CutJob().MoveToMatOrigin(false);
    }
    QString LastMessage() const { return Dialogs->Messages.empty() ? QString() : Dialogs->Messages.back().Msg; }

    std::unique_ptr<TToolBox> ToolBox;
    std::unique_ptr<TCutterTests> Tests;
    QByteArray Port;
    // -1 marks that no offset was handed over. Tests set it back to -1 before a command to see
    // whether the callback ran.
    int32_t DefBladeOffsetSteps = -1;
    // Stays soNotRun unless the transfer dialog was really shown, so soCompleted also proves that
    // it ran.
    TSendOutcome Outcome = soNotRun;
};

TEST_F(CutterTestCommands, BladeTestSendsTheMirroredPatternAndClosesTheDevice)
{
    // Each size gets a fresh peer because Closed, Data and Connections only ever accumulate.
    for (bool large : {false, true}) {
        SCOPED_TRACE(large ? "large" : "small");
        TCutterPeer peer;
        Port = peer.PortID();
        Dialogs->PushMessageResult(mrYes);
        LetTransferRun();
        Tests->DoBladeTest(large);
        ASSERT_TRUE(peer.WaitClosed()) << "the device is closed after the test";
        // The expected bytes come from the same read and mirror functions, so this checks what
        // reaches the wire, not whether the mirroring is right. The emptiness check keeps two
        // empty texts from counting as a match.
        const QByteArray expected = FlipBladeTestText(ReadBladeTestFile(
            Path(QStringLiteral("prog/Resources/System/")) + (large ? "BladeCal_Large.plt" : "BladeCal_Small.plt")));
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(peer.Data, expected);
        EXPECT_EQ(Outcome, soCompleted);
        EXPECT_EQ(peer.Connections, 1);
        ASSERT_FALSE(Dialogs->Messages.empty());
        EXPECT_EQ(Dialogs->Messages.back().Msg, QStringLiteral("Perform Blade test?\r\n\r\nEnsure machine is ready!"));
        Dialogs->Messages.clear();
    }
}

TEST_F(CutterTestCommands, BladeTestWithoutPortOrConsentSendsNothing)
{
    TCutterPeer peer;
    // Port is still empty here, so the command stops at the warning before it asks for consent. In
    // the second half the port is set and the question is the second message in the list.
    Tests->DoBladeTest(false);
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].Msg, QStringLiteral("Port Not Set!"));
    EXPECT_EQ(Dialogs->Messages[0].DlgType, mtWarning);

    Port = peer.PortID();
    Dialogs->PushMessageResult(mrNo);
    Tests->DoBladeTest(false);
    EXPECT_EQ(Dialogs->Messages.size(), 2u);
    EXPECT_EQ(Dialogs->FormsShown, 0);
    // Without this turn of the event loop the peer could not have accepted anything, and a count
    // of zero would prove nothing.
    QTest::qWait(50);
    EXPECT_EQ(peer.Connections, 0);
}

TEST_F(CutterTestCommands, AMissingOrEmptyPatternEndsTheBladeTestWithAMessage)
{
    TCutterPeer peer;
    Port = peer.PortID();
    const QString small = Path("prog/Resources/System/BladeCal_Small.plt");
    // In the second pass the file is already gone, so the result of remove() is ignored. The six
    // bytes written then are only line breaks and blanks, which must count as an empty pattern.
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty" : "missing");
        QFile::remove(small);
        if (empty) {
            // The file is closed and flushed at the end of this block, before the command reads
            // it.
            QFile f(small);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("\r\n  \r\n");
        }
        Dialogs->Messages.clear();
        Dialogs->PushMessageResult(mrYes);
        Tests->DoBladeTest(false);
        // The first message is the question answered with Yes, the second the report on the
        // pattern.
        ASSERT_EQ(Dialogs->Messages.size(), 2u);
        EXPECT_EQ(Dialogs->Messages[1].Msg,
                  QStringLiteral("The blade test pattern is missing or empty:\r\nBladeCal_Small.plt"));
        EXPECT_EQ(Dialogs->FormsShown, 0);
    }
    QTest::qWait(50);
    EXPECT_EQ(peer.Connections, 0) << "no device was opened";
}

TEST_F(CutterTestCommands, ARefusedPortIsReportedWithinAboutTwoSeconds)
{
    // A server is opened only to learn a free port number. It closes at the end of the inner
    // block, so a connect to that port is refused rather than left unanswered.
    quint16 closedPort = 0;
    {
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost, 0));
        closedPort = s.serverPort();
    }
    Port = EncodeTcpPortID("127.0.0.1", closedPort);
    Dialogs->PushMessageResult(mrYes);
    QElapsedTimer t;
    t.start();
    Tests->DoBladeTest(true);
    // Ten times the 2000 ms connect time-out: a refusal is never waited on past it.
    EXPECT_LT(t.elapsed(), 10 * 2000);
    EXPECT_EQ(LastMessage(), QStringLiteral("Can't Open Device - make sure it is turned on and Online!"));
    EXPECT_EQ(Dialogs->Messages.back().DlgType, mtInformation);
    EXPECT_EQ(Dialogs->FormsShown, 0);
}

// Reaching a cutter that never answers the connect (its listen queue is full; the device's clock
// stands still) keeps the event loop turning; Cancel in the window that shows ends it as a device
// that cannot be opened.
TEST_F(CutterTestCommands, ACutterThatNeverAnswersKeepsTheWindowTurningUntilCancel)
{
    TDeafListener deaf;
    ASSERT_TRUE(deaf.Full());
    Port = EncodeTcpPortID("127.0.0.1", deaf.Port());
    // Every clock reading is 1000, so the device measures an elapsed time of 0 and its own
    // time-out never comes. Only Cancel can then end the wait. The factory may return null, which
    // is passed on unchanged.
    Tests->Host().MakeDevice = [](const QByteArray& PortID) {
        std::unique_ptr<TIODevice> d = CreateIODeviceFromPortID(PortID);
        if (d)
            d->SetClock([] { return int64_t(1000); });
        return d;
    };
    Dialogs->PushMessageResult(mrYes);
    int turns = 0, shownAt = -1;
    bool cancelled = false;
    QTimer tick;
    tick.setInterval(5);
    // This runs inside the command's own wait, which is what proves that the loop still turns.
    // Cancel is pressed ten ticks after the window was first seen: seen at tick 3, it is pressed
    // at tick 13. The flag keeps a later tick from clicking again.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++turns;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("FormDeviceCheck") && w->isVisible() && !cancelled) {
                if (shownAt < 0)
                    shownAt = turns;
                if (turns - shownAt >= 10) {
                    cancelled = true;
                    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("ButtonCancel")), Qt::LeftButton);
                }
            }
    });
    tick.start();
    Tests->DoBladeTest(false);
    tick.stop();
    // The counter is raised before the window is looked for, so the earliest possible value is 1,
    // and -1 means it was never seen.
    EXPECT_GE(shownAt, 1) << "the check's window never showed while the event loop turned";
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(LastMessage(), QStringLiteral("Can't Open Device - make sure it is turned on and Online!"));
    EXPECT_EQ(Dialogs->FormsShown, 0);
}

TEST_F(CutterTestCommands, BladeTestReachesAUsbCutterThroughSysfs)
{
    // No peer is needed here: the device node is a plain file in the fake tree, and the bytes sent
    // are read back from it. They are compared with the text the command itself loads, already
    // mirrored.
    TUsbFakeTree tree;
    tree.Add(0, "0483", "5750", "VORNAL1", TUsbFakeTree::nkFile);
    Port = CutterPortID("VORNAL1");
    Dialogs->PushMessageResult(mrYes);
    LetTransferRun();
    Tests->DoBladeTest(false);
    EXPECT_EQ(Outcome, soCompleted);
    EXPECT_EQ(tree.ReadNodeFile(0), Tests->LoadBladeTestPltFile(false));
}

TEST_F(CutterTestCommands, EnteringTheResultSetsTheBladeOffset)
{
    // 0.3 mm is 12 units, unlike any of the expected results, so a box that was not updated shows
    // up in the first case.
    ToolBox->NumBC->setValue(0.3);
    struct Case {
        const char* Code;
        bool Large;
        // Fortieths of a millimetre. The letter counts in fours and the digit is added: B2 is 1 *
        // 4 + 2 = 6 steps of 0.025 mm, so from the large pattern's 0.6 mm it gives 0.75 mm, and
        // 0.75 * 40 = 30.
        int32_t Bc40; // -1: unchanged
    };
    // B2 large: 0.75 mm = 30 units; A1 small: 0.225 mm = 9 units; C3 small: 0.475 mm = 19 units.
    for (const Case& c : {Case{"b-2", true, 30}, Case{"A1", false, 9}, Case{"c 3", false, 19}, Case{"E1", false, -1},
                          Case{"", false, -1}}) {
        SCOPED_TRACE(c.Code);
        DefBladeOffsetSteps = -1;
        // The box keeps its value from one case to the next. The two rejected codes must therefore
        // leave the 0.475 mm set by "c 3".
        const double before = ToolBox->NumBC->value();
        const QString code = QString::fromLatin1(c.Code);
        Dialogs->PushFormHandler([code](QDialog& f) {
            auto& d = dynamic_cast<TBladeTestResultDlg&>(f);
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Enter Blade Test Result"));
            EXPECT_EQ(d.lbPrompt->text(), QStringLiteral("Please enter the best value, e.g. \"B2\""));
            EXPECT_TRUE(d.EditCode->text().isEmpty());
            d.EditCode->setText(code);
            return mrOk;
        });
        Tests->DoEnterBladeTestResult(c.Large);
        EXPECT_EQ(DefBladeOffsetSteps, c.Bc40);
        if (c.Bc40 < 0)
            EXPECT_EQ(ToolBox->NumBC->value(), before);
        else
            EXPECT_NEAR(ToolBox->NumBC->value(), c.Bc40 / 40.0, 0.0005) << "the box shows the offset";
    }
    // A cancelled box changes nothing.
    DefBladeOffsetSteps = -1;
    // D3 is a valid code, so only the cancelled result can keep the offset from being set.
    Dialogs->PushFormHandler([](QDialog& f) {
        dynamic_cast<TBladeTestResultDlg&>(f).EditCode->setText("D3");
        return mrCancel;
    });
    Tests->DoEnterBladeTestResult(false);
    EXPECT_EQ(DefBladeOffsetSteps, -1);
}

TEST_F(CutterTestCommands, AreaTestTravelsTheJobOutline)
{
    TCutterPeer peer;
    AddCutter(peer.PortID());
    // 100 by 50 mm. The placing on the mat moves the corners, so the checks below compare the
    // extents and not the positions.
    AddShape(MakeRectShape(10, 20, 110, 70, 0xFFFF0000));
    EnterCutMode();
    Dialogs->PushMessageResult(mrYes);
    LetTransferRun();
    Tests->DoOnSendAreaTest();
    ASSERT_TRUE(peer.WaitClosed());
    // The frame places the job on the mat (Y from the mat's far edge); bounds are float corners.
    TBounds2D job;
    // Rebuilt after the transfer from the same shapes, which are still in cut mode and on the mat.
    // The call also fills in the bounds.
    const QByteArray text = Tests->BuildAreaTestPltFile(job);
    EXPECT_NEAR(job.Max.X - job.Min.X, 100, 1e-3);
    EXPECT_NEAR(job.Max.Y - job.Min.Y, 50, 1e-3);
    EXPECT_EQ(peer.Data, text);
    EXPECT_EQ(text, AreaTestText(job));
    EXPECT_EQ(Port, peer.PortID()) << "the port comes from the active cutter";
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].Msg, QStringLiteral("Perform Area Test?\r\n\r\n") +
                                            GlobalWorkSpace().SizeToStr({job.Max.X, job.Max.Y}, udoUnits))
        << "the size is the right and bottom edges";
}

TEST_F(CutterTestCommands, AreaTestWithoutCutterOrJobSendsNothing)
{
    AddShape(MakeRectShape(10, 20, 110, 70));
    EnterCutMode();
    // No is the answer to adding a cutter, and the command ends there with this single message.
    Dialogs->PushMessageResult(mrNo);
    Tests->DoOnSendAreaTest();
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].Msg, QStringLiteral("No Cutters installed!\r\n\r\nWould you like to add one?"));
    // A cutter without a port: the connection dialog (cancelled) and then "Port Not Set!".
    AddCutter(QByteArray());
    Dialogs->Messages.clear();
    // The connection dialog is cancelled, so the port stays empty and the second message reports
    // it.
    Dialogs->PushFormHandler([](QDialog&) { return mrCancel; });
    Dialogs->PushMessageResult(mrYes);
    Tests->DoOnSendAreaTest();
    EXPECT_EQ(Dialogs->FormsShown, 1);
    ASSERT_EQ(Dialogs->Messages.size(), 2u);
    EXPECT_EQ(Dialogs->Messages[1].Msg, QStringLiteral("Port Not Set!"));
    // Nothing on the page: no question at all.
    Frame->CutJob().RestoreShapes();
    // Cut mode is left with the shapes restored before the list is emptied, so that entering it
    // again backs up an empty page.
    GlobalDocEditor()->SetIsCutMode(false);
    Frame->ShapeList()->FreeRefs();
    EnterCutMode();
    Dialogs->Messages.clear();
    // The cutter has a port now, so a missing one cannot be what stops the command. The empty
    // message list shows that the empty page alone does.
    GlobalCutterList().GetCutter(0)->SetPortID("<porttype>TCP</porttype><host>127.0.0.1</host><portno>1</portno>");
    Tests->DoOnSendAreaTest();
    EXPECT_TRUE(Dialogs->Messages.empty());
}

TEST_F(CutterTestCommands, ForceTestCutsTheOutlineWithTheToolBoxSettings)
{
    TCutterPeer peer;
    AddCutter(peer.PortID());
    ToolBox->cNoFS->setChecked(false);
    // The summary shows which pair belongs to which tool: the blade gives 80 and 5, the first
    // pair, and the pen in the next test 40 and 3, the third.
    ToolBox->SetToolForceSpeeds({80, 5, 60, 4, 40, 3, true, true});
    ToolBox->SetBladeToolIndex(TBladeChoice::StandardBlade);
    Dialogs->PushMessageResult(mrYes);
    LetTransferRun();
    Tests->DoOnSendForceTest();
    ASSERT_TRUE(peer.WaitClosed());
    // The text depends on the current state of the tool box, so the settings must not change
    // between the transfer and this comparison.
    const QByteArray text = Tests->BuildForceTestPltFile();
    EXPECT_EQ(peer.Data, text);
    EXPECT_TRUE(text.startsWith("IN;"));
    EXPECT_TRUE(text.endsWith("U1800,0 !PG;!PG;"));
    EXPECT_TRUE(text.contains('D')) << "the outline is cut";
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(
        Dialogs->Messages[0].Msg,
        QStringLiteral(
            "Send Force Test to cutter?\r\n\r\nEnsure machine is ready!\r\n\r\nTool = Blade\r\nForce = 80\r\nSpeed = 5"));
}

TEST_F(CutterTestCommands, ForceTestSummaryFollowsTheChosenToolAndTheCuttersOwnSettings)
{
    TCutterPeer peer;
    AddCutter(peer.PortID());
    ToolBox->cNoFS->setChecked(false);
    ToolBox->SetToolForceSpeeds({80, 5, 60, 4, 40, 3, true, true});
    ToolBox->SetBladeToolIndex(TBladeChoice::Pen); // the pen
    // isVisibleTo() tells whether the box would show if its ancestor did, so the tool box need not
    // be on screen.
    ASSERT_TRUE(ToolBox->cbTool->isVisibleTo(ToolBox->RCutTB()));
    ToolBox->ShowTool(2);
    Dialogs->PushMessageResult(mrNo);
    Tests->DoOnSendForceTest();
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_TRUE(Dialogs->Messages[0].Msg.endsWith("\r\n\r\nTool = Pen\r\nForce = 40\r\nSpeed = 3"))
        << Dialogs->Messages[0].Msg.toStdString();
    // The device is already open when the question is asked. A No must therefore close it, and the
    // peer sees a connection that ends without a byte.
    ASSERT_TRUE(peer.WaitClosed()) << "a No closes the device too";
    EXPECT_TRUE(peer.Data.isEmpty());

    // "Use Cutter's Settings": no force or speed, the summary names only the tool.
    ToolBox->cNoFS->setChecked(true);
    EXPECT_FALSE(ToolBox->cbTool->isVisibleTo(ToolBox->RCutTB()));
    Dialogs->Messages.clear();
    Dialogs->PushMessageResult(mrNo);
    Tests->DoOnSendForceTest();
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_TRUE(Dialogs->Messages[0].Msg.endsWith("\r\n\r\nTool = Pen")) << Dialogs->Messages[0].Msg.toStdString();
    const QByteArray text = Tests->BuildForceTestPltFile();
    // An empty text would satisfy both checks below without proving anything, so it is ruled out
    // first.
    ASSERT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains("!FS")) << "no force";
    EXPECT_FALSE(text.contains("VS")) << "no speed";
}

TEST_F(CutterTestCommands, TheFiveCommandsArePublishedAsActions)
{
    TActionDatalist list;
    Tests->PublishActions(&list);
    for (const char* id :
         {"AID_BladeTest", "AID_BladeTestLarge", "AID_UpdateBladeTest", "AID_UpdateBladeTestLarge", "AID_AreaTest"})
        EXPECT_TRUE(bool(list.GetAction(PropID(id)))) << id;
    // The action runs the command: the blade test asks for a port first.
    list.GetAction(PropID("AID_BladeTestLarge"))(nullptr);
    EXPECT_EQ(LastMessage(), QStringLiteral("Port Not Set!"));
}

namespace {

// A device that opens but takes no byte, and counts its closes.
class TRefusingDevice : public TIODevice {
public:
    // The counter belongs to the test, because the device is handed over in a unique_ptr and may
    // be gone when the test looks at the count.
    explicit TRefusingDevice(int* Closes) : FCloses(Closes) { SetDeviceKind(ioTCP); }
    bool DeviceConnected() override { return true; }
    bool OpenDevice() override { return true; }
    void CloseDevice() override { ++*FCloses; }
    // Opening succeeds and every write fails, so the failure arises in the transfer and not in the
    // check before it.
    bool WriteData(const QByteArray&) override { return false; }
    bool ReadData(QByteArray&, int32_t) override { return false; }

private:
    int* FCloses;
};

} // namespace

TEST_F(CutterTestCommands, AFailedTransferIsReportedAndTheDeviceClosed)
{
    int closes = 0;
    Tests->Host().MakeDevice = [&closes](const QByteArray&) { return std::make_unique<TRefusingDevice>(&closes); };
    // The port only has to be set for the command to go on; the replaced MakeDevice ignores it.
    Port = "<porttype>TCP</porttype><host>127.0.0.1</host><portno>1</portno>";
    Dialogs->PushMessageResult(mrYes);
    LetTransferRun();
    Tests->DoBladeTest(false);
    EXPECT_EQ(Outcome, soFailed);
    EXPECT_EQ(LastMessage(), QStringLiteral("The cutter did not receive the whole job!"));
    EXPECT_EQ(Dialogs->Messages.back().DlgType, mtWarning);
    // At least one close is required; closing more than once is allowed.
    EXPECT_GE(closes, 1);
}

TEST_F(CutterTestCommands, NoCutterYesRunsTheSelectionAndTakesItsCutter)
{
    AddShape(MakeRectShape(10, 20, 110, 70));
    EnterCutMode();
    Dialogs->PushMessageResult(mrYes); // add one?
    // The handler for the inner dialog is queued before dAddClick(), which opens that dialog and
    // takes the handler at once. The new cutter then gets a port, so the area test goes straight
    // to its question.
    Dialogs->PushFormHandler([this](QDialog& f) {
        auto& sel = dynamic_cast<TSelectCutterDlg&>(f);
        Dialogs->PushFormHandler([](QDialog& a) {
            dynamic_cast<TAddKestoModelDlg&>(a).rTalvo->setChecked(true);
            return mrOk;
        });
        sel.dAddClick();
        GlobalCutterList().ActiveCutter()->SetPortID(
            "<porttype>TCP</porttype><host>127.0.0.1</host><portno>1</portno>");
        return mrOk;
    });
    // Answers are used in the order they were queued: the Yes above goes to adding a cutter, this
    // No to the area test.
    Dialogs->PushMessageResult(mrNo); // perform the area test?
    Tests->DoOnSendAreaTest();
    ASSERT_EQ(GlobalCutterList().Count(), 1);
    EXPECT_EQ(GlobalCurrentCutterID(), 2) << "the Talvo model";
    EXPECT_EQ(Port, GlobalCutterList().GetCurrentPortID());
    ASSERT_EQ(Dialogs->Messages.size(), 2u);
    EXPECT_TRUE(Dialogs->Messages[1].Msg.startsWith("Perform Area Test?"));
}

TEST_F(CutterTestCommands, ConnectionDialogResultReachesPortAndActiveCutter)
{
    const QByteArray usb = "<porttype>USB</porttype><vid>0483</vid><pid>5750</pid><portname>P</portname>";
    const QByteArray tcp = EncodeTcpPortID("10.0.0.7", 8080);
    // An accepted valid port replaces the old one, and an accepted text that is no port ID clears
    // it. Cancel, or OK with nothing chosen, keeps the USB port that every case starts from.
    struct Case {
        TModalResult Result;
        QByteArray Chosen;
        QByteArray Port; // afterwards, of the window and of the cutter
    };
    for (const Case& c : {Case{mrOk, tcp, tcp}, Case{mrOk, "x", QByteArray()}, Case{mrCancel, tcp, usb},
                          Case{mrOk, QByteArray(), usb}}) {
        SCOPED_TRACE(c.Chosen.constData());
        // The case before may have changed the cutter's port, so each case starts with a new list
        // holding one active USB cutter.
        ResetGlobalCutterList();
        AddCutter(usb);
        QByteArray port = usb;
        Dialogs->PushFormHandler([c](QDialog& f) {
            // Writes the choice straight into the dialog's result field, in place of working its
            // controls.
            dynamic_cast<TUsbWifiDlg&>(f).ConnectionPort = c.Chosen;
            return c.Result;
        });
        ConfigureCutterPort(Window.get(), GlobalCutterList(), port, ToolBox.get());
        EXPECT_EQ(port, c.Port);
        EXPECT_EQ(GlobalCutterList().ActiveCutter()->PortID(), c.Port);
    }
}
