// The cutter tests hooked into the real main window the way its seam describes (the test plays the
// hook): the tool box's "Force Test" and "Area Test" buttons reach a network cutter listening on
// 127.0.0.1, and the blade actions are published for the hub.
#include "MainWindowFixture.h"
#include "controls/panels/PanelShapes.h"
#include "cutting/TCPDeviceClass.h"
#include "cutting/ui/KestoSendCutdataDlg.h"
#include "foundation/hub/Datalists.h"
#include "shell/cutter/CutterTests.h"
#include "shell/toolbox/ToolBox.h"
#include <QCheckBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Plays a network cutter with a local TCP server, registers it as the active cutter, and routes
// the tool box callbacks to one TCutterTests object. Bytes that object sends collect in Data, and
// Closed turns true when the sender hangs up. Both change only while the Qt event loop turns, so a
// test presses a button, lets the loop run and then compares.
class CutterSeamTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Port 0 lets the system pick a free port, so the cutter can be registered only after this
        // call, when serverPort() is known.
        ASSERT_TRUE(Server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&Server, &QTcpServer::newConnection, &Server, [this] {
            while (QTcpSocket* s = Server.nextPendingConnection()) {
                // A job may arrive in several pieces, so each read is appended.
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { Data += s->readAll(); });
                QObject::connect(s, &QTcpSocket::disconnected, s, [this] { Closed = true; });
            }
        });
        const int32_t i = GlobalCutterList().AddNewCutter(true, QStringLiteral("Shop"));
        GlobalCutterList().GetCutter(i)->SetPortID(EncodeTcpPortID("127.0.0.1", Server.serverPort()));
        GlobalCutterList().SetActiveCutterIndex(i);
        Open();
        Win->ShowEditor();
        Idle();
        // The hook: what the main window does once it carries the cutter tests.
        TCutterTests::THost h;
        h.Frame = Win->EditFrame();
        h.ToolBox = Win->ToolBox();
        // Shared by address: the force test leaves the port it used here, and a test can empty it
        // to act as if none were set.
        h.PortID = &PortID;
        h.Parent = Win.get();
        Tests = std::make_unique<TCutterTests>(h);
        Win->ToolBox()->OnSendAreaTest = [this](QObject*) { Tests->DoOnSendAreaTest(); };
        Win->ToolBox()->OnSendForceTest = [this](QObject*) { Tests->DoOnSendForceTest(); };
        Win->ToolBox()->LayoutCutTools()->show(); // cut mode shows it
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion ended SetUp early, before the window was opened.
        if (Win && Win->ToolBox()) {
            // The callbacks dereference Tests, so they are cleared before it is reset.
            Win->ToolBox()->OnSendAreaTest = nullptr;
            Win->ToolBox()->OnSendForceTest = nullptr;
        }
        Tests.reset();
        MainWindowTest::TearDown();
    }
    void LetTransferRun()
    {
        Dialogs->PushFormHandler([](QDialog& f) {
            // Ends a stuck transfer dialog with code 99 after 20 seconds; with the dialog as
            // context, the timer cannot fire once it is destroyed.
            QTimer::singleShot(20000, &f, [&f] { f.done(99); });
            return f.exec();
        });
    }

    QTcpServer Server;
    QByteArray Data;
    bool Closed = false;
    QByteArray PortID;
    std::unique_ptr<TCutterTests> Tests;
};

} // namespace

TEST_F(CutterSeamTest, ForceTestButtonSendsTheForceTestToTheCutter)
{
    TToolBox* box = Win->ToolBox();
    box->cNoFS->setChecked(false);
    box->SetToolForceSpeeds({90, 6, 0, 0, 0, 0, true, true});
    // Answers are queued before the click because the question opens while the click is handled.
    Dialogs->PushMessageResult(mrYes);
    LetTransferRun();
    QTest::mousePress(box->dForceTest, Qt::LeftButton, Qt::NoModifier, box->dForceTest->rect().center());
    QTest::mouseRelease(box->dForceTest, Qt::LeftButton, Qt::NoModifier, box->dForceTest->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([this] { return Closed; }, 30000)) << "the device is closed after the test";
    EXPECT_EQ(PortID, GlobalCutterList().GetCurrentPortID());
    EXPECT_EQ(Data, Tests->BuildForceTestPltFile());
    // The expected bytes come from the same builder, so this separately pins force 90 to the
    // "!FS90;" command.
    EXPECT_TRUE(Data.contains("!FS90;")) << Data.left(200).constData();
    ASSERT_FALSE(Dialogs->Messages.empty());
    EXPECT_TRUE(Dialogs->Messages.back().Msg.endsWith("Tool = Blade\r\nForce = 90\r\nSpeed = 6"));
}

TEST_F(CutterSeamTest, AreaTestButtonWithoutShapesOnThePageAsksNothing)
{
    TToolBox* box = Win->ToolBox();
    QTest::mousePress(box->AreaTestButton, Qt::LeftButton, Qt::NoModifier, box->AreaTestButton->rect().center());
    QTest::mouseRelease(box->AreaTestButton, Qt::LeftButton, Qt::NoModifier, box->AreaTestButton->rect().center());
    EXPECT_TRUE(Dialogs->Messages.empty());
    // Gives wrongly sent bytes time to arrive; without it Data would be empty regardless.
    QTest::qWait(50);
    EXPECT_TRUE(Data.isEmpty());
}

TEST_F(CutterSeamTest, BladeActionsArePublishedForTheHub)
{
    TActionDatalist list;
    Tests->PublishActions(&list);
    PortID.clear();
    list.GetAction(PropID("AID_BladeTest"))(nullptr);
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].Msg, QStringLiteral("Port Not Set!"));
}
