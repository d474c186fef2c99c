// The cutter dialogs on real widgets offscreen: the removal prompt's description line, removing,
// adding, editing and connecting cutters, and choosing one by a click in the grid. Dialogs opened
// from the selection dialog are answered by the scripted dialog service.
#include "cutting/KestoCuttersClass.h"
#include "cutting/ui/WifiUsbDlg.h"
#include "foundation/ui/ModalWrappers.h"
#include "shell/cutter/AddKestoCutterDlg.h"
#include "shell/cutter/SelKestoCutterDlg.h"
#include "text/GridRenderClass.h"
#include "text/ui/PaintBoxWidget.h"
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Port IDs are flat strings of tags. The three constants cover a WIFI port with an address, one
// whose host tag is absent, and a USB port, so the texts can be checked with and without an
// address.
const QByteArray KTcpShop = "<porttype>TCP</porttype><host>10.0.0.7</host><portno>8080</portno>";
const QByteArray KTcpNoHost = "<porttype>TCP</porttype><portno>8080</portno>";
const QByteArray KUsb = "<porttype>USB</porttype><vid>0483</vid><pid>5750</pid><portname>P</portname>";

// The cutter list and the dialog service are both global, so the fixture resets them on each side
// of every test. The dialogs under test reach the same list through those globals, which is why no
// list is passed to them.
class CutterDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests count indexes from 0, so the list has to be empty whatever ran earlier in the
        // process.
        ResetGlobalCutterList();
        auto s = std::make_unique<TScriptedDialogService>();
        // The raw pointer has to be taken before the move, because s is null afterwards. Dialogs
        // does not own the service, it only lets tests queue answers and read what was asked.
        Dialogs = s.get();
        SetDialogService(std::move(s));
    }
    void TearDown() override
    {
        SetDialogService(nullptr);
        ResetGlobalCutterList();
    }
    TCutterList& List() { return GlobalCutterList(); }
    // Adds a cutter with a port and makes it the active one.
    TKestoCutter* Add(bool Talvo, const QString& Alias, const QByteArray& Port)
    {
        // The returned index serves both the port and the activation, so after several calls the
        // last cutter added is the active one. A test that needs another one active sets the index
        // itself afterwards.
        const int32_t i = List().AddNewCutter(Talvo, Alias);
        List().GetCutter(i)->SetPortID(Port);
        List().SetActiveCutterIndex(i);
        return List().GetCutter(i);
    }
    TScriptedDialogService* Dialogs = nullptr;
};

} // namespace

TEST_F(CutterDialogsTest, RemovingATcpCutterAsksWithItsDescriptionLine)
{
    Add(true, QStringLiteral("Shop"), KTcpShop);
    TSelectCutterDlg d;
    d.Connect();
    // The answer has to be queued before the click, since dRemClick asks and acts on the reply
    // before it returns.
    Dialogs->PushMessageResult(mrYes);
    d.dRemClick();
    // An assert rather than an expect, because the next lines index Messages[0].
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].Msg,
              QStringLiteral("Remove this Cutter?\r\n\r\nTALVO   (WIFI - 10.0.0.7) -  \"Shop\""));
    EXPECT_EQ(Dialogs->Messages[0].DlgType, mtConfirmation);
    EXPECT_EQ(Dialogs->Messages[0].Buttons, TMsgDlgButtons(mbYes | mbNo));
    EXPECT_EQ(List().Count(), 0);
    // Removing the only cutter leaves no active one, and that shows as a null pointer.
    EXPECT_EQ(List().ActiveCutter(), nullptr);
}

TEST_F(CutterDialogsTest, DescriptionLineNamesModelConnectionAndAlias)
{
    struct Case {
        bool Talvo;
        QString Alias;
        QByteArray Port;
        QString Line;
    };
    // An empty port reads as "Not set", a missing host drops the address with its dash, and an
    // empty alias drops the whole quoted tail.
    const Case cases[] = {
        {false, "Shop", KTcpShop, "MERIXA   (WIFI - 10.0.0.7) -  \"Shop\""},
        {true, "Shop", KTcpNoHost, "TALVO   (WIFI) -  \"Shop\""},
        {true, "Desk", KUsb, "TALVO   (USB) -  \"Desk\""},
        {false, "Desk", QByteArray(), "MERIXA   (Not set) -  \"Desk\""},
        {true, QString(), KUsb, "TALVO   (USB)"},
        // The host runs to the next tag, whatever follows it.
        {true, "a", "<porttype>TCP</porttype><host>192.168.1.20", "TALVO   (WIFI - 192.168.1.20) -  \"a\""},
    };
    for (const Case& c : cases) {
        TKestoCutter k;
        k.SetIsTalvo(c.Talvo);
        k.SetUserAlias(c.Alias);
        k.SetPortID(c.Port);
        // The port is printed on failure to help tell which row of the table broke.
        EXPECT_EQ(CutterDescLine(k), c.Line) << c.Port.constData();
    }
}

TEST_F(CutterDialogsTest, GridConnectionTextFollowsThePort)
{
    // The grid has its own wording, separate from the prompt's: a USB port is "USB Port" here and
    // "USB" there, and an empty port is "(not connected)" rather than "Not set".
    const std::pair<QByteArray, QString> cases[] = {
        {QByteArray(), "(not connected)"},
        {KUsb, "USB Port"},
        {KTcpNoHost, "WIFI"},
        {KTcpShop, "WIFI (10.0.0.7)"},
    };
    for (const auto& [port, text] : cases) {
        TKestoCutter k;
        k.SetPortID(port);
        EXPECT_EQ(CutterConnectionText(k), text) << port.constData();
    }
}

TEST_F(CutterDialogsTest, RemovingKeepsANeighbourActive)
{
    // Active is the index to remove, NewActive the index expected in the shortened list. Removing
    // index 1 from A, B, C leaves A, C, so index 1 stays active but now means C.
    struct Case {
        int Active;
        int NewActive;
        QString NewActiveAlias;
    };
    // The last of three makes the second active; the first makes the new first active.
    for (const Case& c : {Case{2, 1, "B"}, Case{0, 0, "B"}, Case{1, 1, "C"}}) {
        // SetUp runs once per test, not per round. Without this reset the second round would start
        // with the two cutters left by the first and end with four instead of two.
        ResetGlobalCutterList();
        Add(false, "A", KUsb);
        Add(true, "B", KTcpShop);
        Add(false, "C", QByteArray());
        // Add has left C active, so the wanted index is set before the dialog connects.
        List().SetActiveCutterIndex(c.Active);
        TSelectCutterDlg d;
        d.Connect();
        Dialogs->PushMessageResult(mrYes);
        d.dRemClick();
        ASSERT_EQ(List().Count(), 2);
        EXPECT_EQ(List().ActiveCutterIndex(), c.NewActive);
        EXPECT_EQ(List().ActiveCutter()->UserAlias(), c.NewActiveAlias);
        // Grid cells and list entries share their indexes, so the grid has to shrink and move its
        // active cell together with the list.
        EXPECT_EQ(d.Grid()->CellCount(), 2);
        EXPECT_EQ(d.Grid()->ActiveCell(), c.NewActive);
    }
}

TEST_F(CutterDialogsTest, AnsweringNoRemovesNothing)
{
    Add(false, "A", KUsb);
    TSelectCutterDlg d;
    d.Connect();
    Dialogs->PushMessageResult(mrNo);
    d.dRemClick();
    EXPECT_EQ(List().Count(), 1);
    EXPECT_EQ(List().ActiveCutterIndex(), 0);
}

TEST_F(CutterDialogsTest, WithoutAnActiveCutterEditRemoveAndConnectionDoNothing)
{
    Add(false, "A", KUsb);
    // The dialog starts with one cutter and loses it while open, which brings it to the state
    // without an active cutter.
    Dialogs->PushMessageResult(mrYes);
    TSelectCutterDlg d;
    d.Connect();
    d.dRemClick();
    ASSERT_EQ(List().Count(), 0);
    // The removal above has already asked once, so the later clicks are measured against this
    // count and not against zero.
    const size_t asked = Dialogs->Messages.size();
    QTest::mouseClick(d.dEditCutter, Qt::LeftButton);
    QTest::mouseClick(d.dRem, Qt::LeftButton);
    QTest::mouseClick(d.dPort, Qt::LeftButton);
    EXPECT_EQ(Dialogs->Messages.size(), asked);
    EXPECT_EQ(Dialogs->FormsShown, 0);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Select Cutter:  No Cutter Selected."));
}

TEST_F(CutterDialogsTest, AddingTakesModelAndAliasAndMakesTheCutterActive)
{
    Add(false, "A", KUsb);
    TSelectCutterDlg d;
    d.Connect();
    // The handler plays the user: it fills in the dialog and returns the result it closes with.
    // The cast to a reference throws if some other dialog was opened, so a wrong form cannot pass
    // unnoticed.
    Dialogs->PushFormHandler([](QDialog& f) {
        auto& a = dynamic_cast<TAddKestoModelDlg&>(f);
        EXPECT_EQ(a.windowTitle(), QStringLiteral("Add Cutter.."));
        EXPECT_TRUE(a.rMerixa->isChecked()) << "Merixa is the default";
        // A press on the Talvo picture chooses it, as the radio button would.
        QTest::mousePress(a.PathTalvo, Qt::LeftButton);
        a.EditUserAlias->setText(QStringLiteral("Garage"));
        return mrOk;
    });
    QTest::mouseClick(d.dAdd, Qt::LeftButton);
    ASSERT_EQ(List().Count(), 2);
    EXPECT_EQ(List().ActiveCutterIndex(), 1);
    EXPECT_TRUE(List().ActiveCutter()->IsTalvo());
    EXPECT_EQ(List().ActiveCutter()->UserAlias(), QStringLiteral("Garage"));
    EXPECT_EQ(d.Grid()->CellCount(), 2);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Select Cutter:  TALVO (No connection set) - Garage"));
}

TEST_F(CutterDialogsTest, CancellingAddAddsNothingAndAnEmptyAliasGetsTheDefault)
{
    TSelectCutterDlg d;
    d.Connect();
    Dialogs->PushFormHandler([](QDialog&) { return mrCancel; });
    d.dAddClick();
    EXPECT_EQ(List().Count(), 0);
    // This handler touches nothing, so the defaults come through: Merixa and a generated alias.
    // The alias is "Cutter 1" because the cancelled add before it left the list empty.
    Dialogs->PushFormHandler([](QDialog&) { return mrOk; });
    d.dAddClick();
    ASSERT_EQ(List().Count(), 1);
    EXPECT_FALSE(List().ActiveCutter()->IsTalvo());
    EXPECT_EQ(List().ActiveCutter()->UserAlias(), QStringLiteral("Cutter 1"));
}

TEST_F(CutterDialogsTest, EditingShowsTheActiveCutterAndWritesItBack)
{
    Add(false, "A", KUsb);
    Add(true, "Shop", KTcpShop);
    TSelectCutterDlg d;
    d.Connect();
    Dialogs->PushFormHandler([](QDialog& f) {
        auto& a = dynamic_cast<TAddKestoModelDlg&>(f);
        EXPECT_EQ(a.windowTitle(), QStringLiteral("Edit Cutter Details.."));
        EXPECT_TRUE(a.rTalvo->isChecked());
        EXPECT_EQ(a.EditUserAlias->text(), QStringLiteral("Shop"));
        a.rMerixa->setChecked(true);
        a.EditUserAlias->setText(QStringLiteral("Back room"));
        return mrOk;
    });
    d.dEditCutterClick();
    // The pointer is used again after the second edit, which relies on editing changing the cutter
    // in place instead of replacing it.
    TKestoCutter* c = List().GetCutter(1);
    EXPECT_FALSE(c->IsTalvo());
    // The maximum width belongs to the model, so switching from Talvo to Merixa has to bring the
    // width along.
    EXPECT_EQ(c->MaxWidth(), TKestoCutter::KMerixaMaxWidth);
    EXPECT_EQ(c->UserAlias(), QStringLiteral("Back room"));
    EXPECT_EQ(c->PortID(), KTcpShop) << "editing keeps the connection";
    // Cancel changes nothing.
    Dialogs->PushFormHandler([](QDialog& f) {
        dynamic_cast<TAddKestoModelDlg&>(f).EditUserAlias->setText(QStringLiteral("lost"));
        return mrCancel;
    });
    d.dEditCutterClick();
    EXPECT_EQ(c->UserAlias(), QStringLiteral("Back room"));
}

TEST_F(CutterDialogsTest, ConnectionStoresTheChosenPortAndXClearsIt)
{
    Add(true, "Shop", KUsb);
    TSelectCutterDlg d;
    d.Connect();
    Dialogs->PushFormHandler([](QDialog& f) {
        auto& w = dynamic_cast<TUsbWifiDlg&>(f);
        EXPECT_EQ(w.ConnectionPort, KUsb) << "the dialog starts from the cutter's port";
        w.ConnectionPort = KTcpShop;
        return mrOk;
    });
    d.dPortClick();
    EXPECT_EQ(List().ActiveCutter()->PortID(), KTcpShop);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Select Cutter:  TALVO (WIFI on 10.0.0.7) - Shop"));
    Dialogs->PushFormHandler([](QDialog& f) {
        // The field is changed before cancelling, so the test fails if the caller takes
        // ConnectionPort without looking at the result.
        dynamic_cast<TUsbWifiDlg&>(f).ConnectionPort = KUsb;
        return mrCancel;
    });
    d.dPortClick();
    EXPECT_EQ(List().ActiveCutter()->PortID(), KTcpShop) << "a cancel keeps the port";
    Dialogs->PushFormHandler([](QDialog& f) {
        // The stored port is still the TCP one at this point, so an empty port afterwards shows
        // that it was cleared and not merely left alone.
        dynamic_cast<TUsbWifiDlg&>(f).ConnectionPort = "x";
        return mrOk;
    });
    d.dPortClick();
    EXPECT_TRUE(List().ActiveCutter()->PortID().isEmpty()) << "no usable port leaves none, not \"x\"";
}

TEST_F(CutterDialogsTest, ClickingACellMakesThatCutterActiveAtOnce)
{
    Add(false, "A", KUsb);
    Add(true, "B", KTcpShop);
    Add(false, "C", QByteArray());
    // Starts away from the cell to be clicked, so that the click has to make the change.
    List().SetActiveCutterIndex(0);
    TSelectCutterDlg d;
    d.Connect();
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // Each cell is 32 pixels high, so three cutters give 96. The click positions below depend on
    // this.
    ASSERT_EQ(d.pbGrid->height(), 3 * 32);
    // y is 2 * 32 + 16 = 80, the middle of the third cell, which covers 64 to 95.
    QTest::mouseClick(d.pbGrid, Qt::LeftButton, Qt::NoModifier, QPoint(100, 2 * 32 + 16));
    EXPECT_EQ(List().ActiveCutterIndex(), 2);
    EXPECT_EQ(d.Grid()->ActiveCell(), 2);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Select Cutter:  MERIXA (No connection set) - C"));
    // Closing by the window's close box keeps the choice.
    d.close();
    EXPECT_EQ(List().ActiveCutterIndex(), 2);
    // A click below the cells changes nothing.
    d.show();
    // y is 101, past the 96 pixels of the three cells, so there is no cutter for it to select.
    QTest::mouseClick(d.pbGrid, Qt::LeftButton, Qt::NoModifier, QPoint(100, 3 * 32 + 5));
    EXPECT_EQ(List().ActiveCutterIndex(), 2);
}

TEST_F(CutterDialogsTest, TheGridPaintsEveryCutterWithoutTouchingTheList)
{
    Add(false, "A", KUsb);
    // With neither alias nor port this cutter gives the painter the least to draw, and its cell
    // must still not come out blank.
    Add(true, QString(), QByteArray());
    TSelectCutterDlg d;
    d.Connect();
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    const QImage img = d.pbGrid->grab().toImage();
    // Two cells make 64 logical pixels, but the grabbed image is measured in device pixels, hence
    // the ratio.
    ASSERT_EQ(img.height(), 64 * int(img.devicePixelRatio()));
    // Something besides white was drawn in both cells (the picture and the texts).
    for (int cell = 0; cell < 2; ++cell) {
        bool inked = false;
        // The scan leaves out two rows at the top and bottom of each cell, so a line along the
        // edge does not count. Lightness below 128 asks for a dark pixel, which a pale background
        // would not give. Both loops stop at the first hit.
        for (int y = cell * 32 + 2; y < cell * 32 + 30 && !inked; ++y)
            for (int x = 0; x < img.width() && !inked; ++x)
                inked = img.pixelColor(x, y).lightness() < 128;
        EXPECT_TRUE(inked) << "cell " << cell;
    }
    EXPECT_EQ(List().Count(), 2);
    EXPECT_EQ(List().ActiveCutterIndex(), 1);
}

TEST_F(CutterDialogsTest, AddDialogShowsTheChosenModelAtFullOpacity)
{
    TAddKestoModelDlg a;
    // Merixa is chosen by default, so it starts at full opacity and the other picture is dimmed to
    // 0.6. The two values swap whenever the choice changes, by radio button or by picture.
    EXPECT_FLOAT_EQ(a.MerixaOpacity(), 1.0f);
    EXPECT_FLOAT_EQ(a.TalvoOpacity(), 0.6f);
    a.rTalvo->setChecked(true);
    EXPECT_FLOAT_EQ(a.MerixaOpacity(), 0.6f);
    EXPECT_FLOAT_EQ(a.TalvoOpacity(), 1.0f);
    QTest::mousePress(a.PathMerixa, Qt::LeftButton);
    EXPECT_TRUE(a.rMerixa->isChecked());
    EXPECT_FLOAT_EQ(a.MerixaOpacity(), 1.0f);
    EXPECT_EQ(a.EditUserAlias->placeholderText(), QStringLiteral("Enter a name for this cutter.."));
    // The dialog is never shown or run here, so the result comes from the accept button's click
    // alone.
    QTest::mouseClick(a.dAccept, Qt::LeftButton);
    EXPECT_EQ(a.result(), mrOk);
}
