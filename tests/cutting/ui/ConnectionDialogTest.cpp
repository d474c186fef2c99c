/*
 * Drives the connection dialog through its two routes, the USB search and the step-by-step network
 * guide, and checks the port identifier and modal result that each leaves behind. Most tests call
 * the mouse handlers directly, with messages going to a scripted dialog service instead of the
 * screen. USB cases search a fake device tree, and network cases replace the rule that picks the
 * TCP port so that the dialog connects to a local listener. ConnectionPort carries the outcome: a
 * usable identifier after success, "x" when no port is set or an attempt failed. The last tests
 * cover placement, window shape and the guide's pictures.
 */
#include "cutting/ui/WifiUsbDlg.h"
#include "cutting/DeafListener.h"
#include "cutting/LoopbackListener.h"
#include "cutting/TCPDeviceClass.h"
#include "cutting/UsbFakeTree.h"
#include "cutting/LogCapture.h"
#include "foundation/ui/ModalWrappers.h"
#include <QElapsedTimer>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Gives each test a scripted dialog service and a log capture. Both the service and the TCP port
// rule are global settings, so TearDown resets them before the next test.
class ConnectionDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto s = std::make_unique<TScriptedDialogService>();
        // The service takes ownership on the next line, so this plain pointer is kept for reading
        // the recorded messages and is valid only until TearDown.
        FService = s.get();
        SetDialogService(std::move(s));
    }
    void TearDown() override
    {
        SetDialogService(nullptr);
        SetCutterTcpPortFunc(nullptr);
    }
    QString LogText() const { return FLog.Text(); }

    TScriptedDialogService* FService;
    TLogCapture FLog;
};

} // namespace

TEST_F(ConnectionDialog, UsbSearchTakesTheLastCutterAndSkipsOtherPrinters)
{
    TUsbFakeTree tree;
    tree.Add(0, "0483", "5750", "VORNAL-A");
    // This one has the same vendor and product ids as the cutters, so only its name can rule it
    // out.
    tree.Add(1, "0483", "5750", "OTHERPRINTER");
    tree.Add(2, "0483", "5750", "vrn32-B");
    TUsbWifiDlg dlg;
    dlg.Connect("x");
    dlg.UsbChoiceMouseUp();
    EXPECT_EQ(dlg.result(), mrOk);
    // Both lp0 and lp2 carry a cutter's name and the later node wins. The lower-case "vrn32" shows
    // that the name check ignores case.
    EXPECT_EQ(dlg.ConnectionPort, CutterPortID("vrn32-B"));
    EXPECT_TRUE(dlg.UsbChoice->isEnabled());
    EXPECT_TRUE(FService->Messages.empty());
    const QString log = LogText();
    for (const char* name : {"VORNAL-A", "OTHERPRINTER", "vrn32-B"})
        EXPECT_TRUE(log.contains(QLatin1String(name))) << name << " is logged";
    EXPECT_TRUE(log.contains(QStringLiteral("Enumerate USB")));
    // The log runs from lp2 down to lp0, and lp0 is still listed although lp2 already matched.
    EXPECT_LT(log.indexOf(QLatin1String("vrn32-B")), log.indexOf(QLatin1String("VORNAL-A"))) << "logged last to first";
}

TEST_F(ConnectionDialog, NoCutterWarnsAndMarksTheAttemptFailed)
{
    TUsbFakeTree tree;
    tree.Add(0, "0483", "5750", "OTHERPRINTER");
    TUsbWifiDlg dlg;
    dlg.Connect(EncodeTcpPortID("10.0.0.2", 8080));
    FService->PushMessageResult(mrOk);
    dlg.UsbChoiceMouseUp();
    ASSERT_EQ(FService->Messages.size(), 1u);
    EXPECT_TRUE(FService->Messages[0].Msg.startsWith(QStringLiteral("No Device detected!\r\n\r\nPlease ensure")));
    EXPECT_EQ(FService->Messages[0].DlgType, mtWarning);
    // The failed search replaces the stored network address with "x" and hides the mark of the
    // current connection type.
    EXPECT_EQ(dlg.ConnectionPort, "x");
    EXPECT_FALSE(dlg.rUsbType->isVisibleTo(&dlg));
    EXPECT_TRUE(LogText().contains(QLatin1String("OTHERPRINTER")));
    // Closing right after: OK with "x", so the caller clears the stored port.
    dlg.pbCloseMouseUp();
    EXPECT_EQ(dlg.result(), mrOk);
}

TEST_F(ConnectionDialog, ARefusedNodeNamesItsGroupInTheWarning)
{
    TUsbFakeTree tree;
    tree.Add(0, "0483", "5750", "VORNAL1");
    TUsbWifiDlg dlg;
    {
        TNoAccessScope noAccess(tree.Node(0));
        dlg.UsbChoiceMouseUp();
    }
    ASSERT_EQ(FService->Messages.size(), 1u);
    const QString msg = FService->Messages[0].Msg;
    EXPECT_TRUE(msg.startsWith(QStringLiteral("No Device detected!")));
    // The group's name differs between machines, so the check stops at its opening quote.
    EXPECT_TRUE(msg.contains(QStringLiteral("add your user to the group \""))) << msg.toStdString();
    EXPECT_EQ(dlg.ConnectionPort, "x");
}

TEST_F(ConnectionDialog, AddressTextRules)
{
    // The check looks at the shape of the text, not at number ranges: 999 passes, and so does an
    // empty group in the middle. An empty last group, a missing or fifth group, four digits, a
    // letter or a leading space fail.
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"192.168.0.7", true}, {"1..2.3", true},      {"999.1.1.1", true}, {"1.2.3.", false}, {"1.2.3", false},
        {"1.2.3.4.5", false},  {"1.2.3.4444", false}, {"1.2.3.a", false},  {"", false},       {" 1.2.3.4", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TUsbWifiDlg::IsIPAddressText(QString::fromLatin1(c.text)), c.ok) << c.text;
    // Either "vornal" or "vrn32" may stand anywhere inside the port name, in any case. "VRN3" is
    // one character short.
    EXPECT_TRUE(TUsbWifiDlg::IsCutterPortName("\\\\?\\USB#VID_0483&PID_5750#vornal9#"));
    EXPECT_TRUE(TUsbWifiDlg::IsCutterPortName("xVRN32x"));
    EXPECT_FALSE(TUsbWifiDlg::IsCutterPortName("VRN3"));
    EXPECT_FALSE(TUsbWifiDlg::IsCutterPortName(""));
    EXPECT_EQ(CutterTcpPort("127.0.0.1"), 9100);
    EXPECT_EQ(CutterTcpPort("127.0.0.2"), 8080);
}

TEST_F(ConnectionDialog, TheEnterButtonFollowsTheTypedText)
{
    TUsbWifiDlg dlg;
    dlg.WifiChoiceMouseUp();
    EXPECT_EQ(dlg.WifiStep(), 0);
    dlg.EditIP->setText("1.2.3.");
    EXPECT_FALSE(dlg.pbEnterWifi->isEnabled());
    dlg.EditIP->setText("1..2.3");
    EXPECT_TRUE(dlg.pbEnterWifi->isEnabled());
    // Enabled, but no such host: the test fails without a connection attempt.
    dlg.pbEnterWifiMouseUp();
    ASSERT_EQ(FService->Messages.size(), 1u);
    EXPECT_EQ(
        FService->Messages[0].Msg,
        QStringLiteral(
            "Unable to connect to:\r\n\r\n1..2.3\r\n\r\nPlease ensure machine is turned on and within range of the router"));
    // A failed address test also leaves "x", and the dialog does not end with OK, so another
    // address can be tried.
    EXPECT_EQ(dlg.ConnectionPort, "x");
    EXPECT_NE(dlg.result(), mrOk);
}

TEST_F(ConnectionDialog, ATestedAddressBecomesTheNetworkPort)
{
    TLoopbackListener listener;
    // Leads the dialog to the listener's port instead of the one the default rule would give.
    SetCutterTcpPortFunc([&](const QString&) { return listener.Port(); });
    TUsbWifiDlg dlg;
    dlg.Connect(EncodeTcpPortID("127.0.0.1", 1234));
    EXPECT_TRUE(dlg.rUsbType->isVisibleTo(&dlg));
    // The mark's position tells the stored type: 267 for a network port, 48 for a USB port.
    EXPECT_EQ(dlg.rUsbType->x(), 267);
    dlg.WifiChoiceMouseUp();
    EXPECT_EQ(dlg.WifiStep(), 3) << "the stored address opens the last step";
    EXPECT_EQ(dlg.EditIP->text(), "127.0.0.1");
    EXPECT_TRUE(dlg.EditIP->isEnabled());
    // Opening the guide on a stored network address changes nothing yet. The port is replaced only
    // once the test has succeeded.
    EXPECT_EQ(dlg.ConnectionPort, EncodeTcpPortID("127.0.0.1", 1234));
    dlg.pbEnterWifiMouseUp();
    EXPECT_EQ(dlg.result(), mrOk);
    EXPECT_EQ(dlg.ConnectionPort, EncodeTcpPortID("127.0.0.1", listener.Port())) << "the port comes from the rule";
    EXPECT_TRUE(FService->Messages.empty());
}

// Keyboard only: Enter in the address box tests the address as the arrow beside it does, and does
// nothing while the text is no address.
TEST_F(ConnectionDialog, EnterInTheAddressBoxTestsTheAddress)
{
    TLoopbackListener listener;
    SetCutterTcpPortFunc([&](const QString&) { return listener.Port(); });
    struct TCase {
        const char* Text;
        bool Accepted;
    } cases[] = {{"127.0.0.1", true}, {"127.0.0.", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        TUsbWifiDlg dlg;
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        dlg.WifiChoiceMouseUp();
        // With no stored address the guide opens at step 0, and the address box is enabled only at
        // the last step, so the test jumps there.
        dlg.SetWifiStep(3);
        dlg.EditIP->setText(QString::fromLatin1(c.Text));
        QTest::keyClick(dlg.EditIP, Qt::Key_Return);
        EXPECT_TRUE(FService->Messages.empty());
        if (c.Accepted) {
            EXPECT_EQ(dlg.result(), mrOk);
            EXPECT_EQ(dlg.ConnectionPort, EncodeTcpPortID("127.0.0.1", listener.Port()));
        } else {
            // A QDialog may take Return as a click on its default button. Staying open with "x"
            // shows that the key neither closed the dialog nor started a test.
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_EQ(dlg.ConnectionPort, "x");
        }
    }
}

TEST_F(ConnectionDialog, ARefusedAddressWarnsWithinTheTestTimeOut)
{
    // Nothing listens on this port, so the connect is refused, unlike in the next test, where it
    // stays unanswered.
    const uint16_t closed = TLoopbackListener::ClosedPort();
    SetCutterTcpPortFunc([&](const QString&) { return closed; });
    TUsbWifiDlg dlg;
    dlg.WifiChoiceMouseUp();
    dlg.SetWifiStep(3);
    dlg.EditIP->setText("127.0.0.1");
    QElapsedTimer t;
    t.start();
    dlg.pbEnterWifiMouseUp();
    // Ten times the 1 s connect time-out: a refusal is never waited on past it.
    EXPECT_LT(t.elapsed(), 10 * 1000);
    ASSERT_EQ(FService->Messages.size(), 1u);
    EXPECT_TRUE(FService->Messages[0].Msg.contains(QLatin1String("127.0.0.1")));
    EXPECT_EQ(dlg.ConnectionPort, "x");
}

// Testing an address that never answers (its listen queue is full) keeps the event loop turning:
// the waiting window shows, and Cancel there ends the test as a failed one.
TEST_F(ConnectionDialog, AnAddressThatNeverAnswersKeepsTheWindowTurningUntilCancel)
{
    TDeafListener deaf;
    ASSERT_TRUE(deaf.Full());
    SetCutterTcpPortFunc([&](const QString&) { return deaf.Port(); });
    TUsbWifiDlg dlg;
    dlg.WifiChoiceMouseUp();
    dlg.SetWifiStep(3);
    dlg.EditIP->setText("127.0.0.1");
    // turns counts timer ticks, and shownAt keeps the tick at which the waiting window was first
    // seen, or -1 before that.
    int turns = 0, shownAt = -1;
    QElapsedTimer sinceCancel;
    QTimer tick;
    tick.setInterval(5);
    // Runs from the event loop inside pbEnterWifiMouseUp. The waiting window is looked up by
    // object name because the test holds no pointer to it, and the valid sinceCancel timer stops a
    // second click.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++turns;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("FormDeviceCheck") && w->isVisible() && !sinceCancel.isValid()) {
                if (shownAt < 0)
                    shownAt = turns;
                // Cancel is pressed two ticks after the first sighting, for example at tick 62 if
                // the window was seen at tick 60. This proves that the loop keeps turning while
                // the window is up.
                if (turns - shownAt >= 2) {
                    sinceCancel.start();
                    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("ButtonCancel")), Qt::LeftButton);
                }
            }
    });
    // Has to be started before the handler is called, since that call returns only when the
    // connection test has ended.
    tick.start();
    QElapsedTimer sinceEnter;
    sinceEnter.start();
    dlg.pbEnterWifiMouseUp();
    // A value of -1 means that Cancel was never clicked, which the assertion below turns into a
    // failure.
    const qint64 endMs = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
    const qint64 totalMs = sinceEnter.elapsed();
    tick.stop();
    EXPECT_GE(shownAt, 1) << "the waiting window never showed while the event loop turned";
    ASSERT_GE(endMs, 0);
    // Ordering: the cancel ended the test before the connect's own time-out could (the connect
    // looks for a cancel every 20 ms; the window shows after 300 ms).
    EXPECT_LT(totalMs, TUsbWifiDlg::KTestConnectTimeoutMS);
    ASSERT_EQ(FService->Messages.size(), 1u);
    EXPECT_TRUE(FService->Messages[0].Msg.startsWith(QLatin1String("Unable to connect to:")));
    EXPECT_EQ(dlg.ConnectionPort, "x");
    EXPECT_NE(dlg.result(), mrOk);
}

TEST_F(ConnectionDialog, GuideStepsMoveWithTheArrowsBetweenTheEnds)
{
    TUsbWifiDlg dlg;
    dlg.Connect("<porttype>USB</porttype>");
    EXPECT_EQ(dlg.rUsbType->x(), 48);
    EXPECT_TRUE(dlg.LayoutType->isVisibleTo(&dlg));
    dlg.WifiChoiceMouseUp();
    // Choosing the network route drops a stored USB port at once, whereas a stored network address
    // is kept.
    EXPECT_EQ(dlg.ConnectionPort, "x");
    EXPECT_FALSE(dlg.LayoutType->isVisibleTo(&dlg));
    EXPECT_TRUE(dlg.LayoutWifi->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.pbLeftwifi->isEnabled());
    EXPECT_TRUE(dlg.svgSettings->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.tbBottom->text(), "Select \"SETTINGS\" on your cutter screen");
    // The handler is called although its button is disabled, so it has to check the lower end
    // itself. The extra call at step 3 below does the same for the upper end.
    dlg.pbLeftwifiMouseUp();
    EXPECT_EQ(dlg.WifiStep(), 0);
    for (int step = 1; step <= 3; ++step) {
        dlg.pbRightwifiMouseUp();
        EXPECT_EQ(dlg.WifiStep(), step);
        EXPECT_TRUE(dlg.pbLeftwifi->isEnabled());
    }
    EXPECT_FALSE(dlg.pbRightwifi->isEnabled());
    EXPECT_TRUE(dlg.svgIP->isVisibleTo(&dlg));
    EXPECT_TRUE(dlg.rectWifi->isVisibleTo(&dlg));
    // The dot of the current step is drawn at 0.75 opacity and the others at 0.5.
    EXPECT_EQ(dlg.circ[3]->property("opacity").toDouble(), 0.75);
    EXPECT_EQ(dlg.circ[0]->property("opacity").toDouble(), 0.5);
    dlg.pbRightwifiMouseUp();
    EXPECT_EQ(dlg.WifiStep(), 3);
    dlg.pbLeftwifiMouseUp();
    EXPECT_EQ(dlg.WifiStep(), 2);
    EXPECT_FALSE(dlg.EditIP->isEnabled());
    EXPECT_EQ(dlg.tbBottom->text(), "Connect to the appropriate network");
    EXPECT_EQ(dlg.lbTopCaption->text(), "CONNECT YOUR CUTTER WITH WIFI");
}

TEST_F(ConnectionDialog, ClosingWithoutADecisionCancels)
{
    TUsbWifiDlg dlg;
    dlg.Connect(EncodeTcpPortID("10.0.0.2", 8080));
    dlg.pbCloseMouseUp();
    // No attempt was made, so closing rejects and keeps the stored port. After a failed search,
    // closing gives OK with "x" instead.
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(dlg.ConnectionPort, EncodeTcpPortID("10.0.0.2", 8080));
}

TEST_F(ConnectionDialog, PlacedOverTheMainWindowWithThePanelCentred)
{
    QWidget owner;
    owner.setGeometry(100, 50, 1000, 800);
    TUsbWifiDlg dlg(&owner);
    // Centring the 482 by 348 panel gives x = 100 + 518 / 2 = 359 and y = 50 + 452 / 2 = 276.
    dlg.SetFormPosFrom(100, 50, 1000, 800);
    // The dialog is the panel, centred over the area and shaped to its rounded outline.
    EXPECT_EQ(dlg.pos() + dlg.rOuter->pos(), QPoint(100 + (1000 - 482) / 2, 50 + (800 - 348) / 2));
    // The rounded outline comes from the window's mask, not from a translucent background.
    EXPECT_FALSE(dlg.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(dlg.mask().contains(dlg.rOuter->geometry().center()));
    EXPECT_FALSE(dlg.mask().contains(dlg.rOuter->geometry().topLeft())); // the rounded corner
    EXPECT_FALSE(dlg.mask().contains(QPoint(240, 400)));                 // below the start page
    // The dimming layer belongs to the owner's window and covers it only while the dialog shows.
    ASSERT_NE(dlg.rBack, nullptr);
    EXPECT_EQ(dlg.rBack->parentWidget(), &owner);
    EXPECT_FALSE(dlg.rBack->isVisibleTo(&owner));
    owner.show();
    dlg.show();
    EXPECT_TRUE(dlg.rBack->isVisibleTo(&owner));
    EXPECT_EQ(dlg.rBack->geometry(), owner.rect());
    dlg.WifiChoiceMouseUp(); // the guide's taller panel takes the step dots into the shape
    // The dot's geometry is relative to the panel, so the panel's position is added to get dialog
    // coordinates, which the mask uses.
    EXPECT_TRUE(dlg.mask().contains(dlg.circ[0]->geometry().center() + dlg.rOuter->pos()));
    dlg.hide();
    EXPECT_FALSE(dlg.rBack->isVisibleTo(&owner));
}

// The window is as large as the panel it shows: a window manager that draws no window's shape (the
// start page under openbox) leaves no black band below the shorter start page.
TEST_F(ConnectionDialog, TheWindowIsTheSizeOfItsPanelOnEveryPage)
{
    QWidget owner;
    owner.setGeometry(100, 50, 1000, 800);
    TUsbWifiDlg dlg(&owner);
    dlg.SetFormPosFrom(100, 50, 1000, 800);
    // The panel sits at the dialog's origin, so equal sizes mean that no margin is left on any
    // side.
    EXPECT_EQ(dlg.rOuter->pos(), QPoint(0, 0));
    EXPECT_EQ(dlg.size(), QSize(482, 348)); // the start page
    EXPECT_EQ(dlg.size(), dlg.rOuter->size());
    dlg.WifiChoiceMouseUp(); // the guide, with its step dots
    // The guide's panel is 62 pixels taller than the start page, and the window has to grow with
    // it.
    EXPECT_EQ(dlg.size(), QSize(482, 410));
    EXPECT_EQ(dlg.size(), dlg.rOuter->size());
}

// Each step of the network guide shows its picture of the cutter's screen, also when the dialog was
// placed over a large window.
TEST_F(ConnectionDialog, GuideStepPicturesAreDrawnInsideThePanel)
{
    TUsbWifiDlg dlg;
    dlg.SetFormPosFrom(100, 50, 1600, 1000);
    dlg.WifiChoiceMouseUp();
    // The index is the step number. The last step, 3, is left out because it shows svgIP again.
    TWifiDlgPicture* pictures[] = {dlg.svgSettings, dlg.svgWifi, dlg.svgIP};
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        dlg.SetWifiStep(step);
        TWifiDlgPicture* shown = pictures[step];
        ASSERT_TRUE(shown->isVisibleTo(&dlg));
        EXPECT_TRUE(dlg.LayoutWifi->rect().contains(shown->geometry()));
        // The picture as the user sees it: the panel's image holds its dark outline.
        const QImage panel = dlg.LayoutWifi->grab().toImage();
        // The picture's geometry is relative to LayoutWifi, the widget that was grabbed, so it
        // indexes the image directly as long as the device pixel ratio is 1.
        const QRect r = shown->geometry();
        int ink = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qGray(panel.pixel(x, y)) < 0x60)
                    ++ink;
        // Asking for more than 200 dark pixels, with a grey value below 96 of 255, keeps a few
        // stray ones from passing as a picture.
        EXPECT_GT(ink, 200) << "the step picture is empty";
    }
}
