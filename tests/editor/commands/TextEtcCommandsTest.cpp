// The text, step-and-repeat, cone warp and page-marks units driven through a fake host (no editing
// frame): what a command does with the host's tables and its change bracket when it changes
// nothing. Dialogs are answered by the scripted dialog service (unscripted forms cancel).
#include "../../document/DocFixtures.h"
#include "document/ShapeDocEditor.h"
#include "editor/commands/ConeWarpCommand.h"
#include "editor/commands/PageMarkCommands.h"
#include "editor/commands/StepRepeatCommand.h"
#include "editor/commands/TextCommands.h"
#include "FakeCommandsHost.h"
#include "editor/view/ToolCommand.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/ui/ModalWrappers.h"
#include <QStringList>
#include <gtest/gtest.h>

namespace textetc_test {

// Names one installed handler as a text row. The expected lists are built with these same
// functions, so the order of installation is checked by comparing plain strings: tool number 7
// gives "tool 7".
QString ActionRow(int32_t AID) { return QStringLiteral("action %1").arg(AID); }
QString ActionRow(const char* Name) { return ActionRow(PropID(Name)); }
QString ToolRow(int32_t ToolNo) { return QStringLiteral("tool %1").arg(ToolNo); }

// The working list and every call a unit makes of the host, counted.
class TFakeHost : public TFakeCommandsHost {
public:
    // Holds the reference to the working list; the host's List is only a raw pointer to it, set in
    // the constructor.
    TRefPtr<TRefList> OwnList = MakeRef<TRefList>();
    // Begins counts all three ways of opening a change, so a zero means that none of them was
    // called.
    int32_t Begins = 0, Ends = 0, StoredSteps = 0, Aborts = 0, Failures = 0;
    int32_t SelectionRefreshes = 0, Redraws = 0, NodeEditExits = 0;
    // ActionRow and ToolRow, in installation order.
    QStringList Installed;

    TFakeHost()
    {
        List = OwnList.Get();
        CurrentColor = 0;
        SelColor = 0xFF000000u;
        InnerArea = MakeBoundsXY(0, 0, 300, 200);
    }
    TShape* Add(TRefPtr<TShape> S, bool Selected)
    {
        // The raw pointer is read before the move, because S no longer holds the shape afterwards.
        // The list owns the shape, so the returned pointer is good only while the shape stays in
        // it.
        S->Selected = Selected;
        TShape* raw = S.Get();
        AddShapeOwned(*List, std::move(S));
        return raw;
    }

    void BeginChange(bool) override { ++Begins; }
    void BeginSelectionChange() override { ++Begins; }
    void BeginAddingShapes(bool) override { ++Begins; }
    void EndChange(bool StoreUndo) override
    {
        ++Ends;
        // Each close counts in Ends, but only one that stores an undo step counts here.
        StoredSteps += StoreUndo ? 1 : 0;
    }
    void AbortChange() override { ++Aborts; }
    void Guard(const QString&, const std::function<void()>& F) override
    {
        try {
            // An exception from the command ends here and is counted, so the caller goes on as
            // after a normal return.
            F();
        } catch (...) {
            ++Failures;
        }
    }
    void DoSelectionChanged() override { ++SelectionRefreshes; }
    void doRedraw() override { ++Redraws; }
    void SetActionHandler(int32_t AID, TActionProc Handler) override
    {
        // The row is kept beside the handler because the rows show the order of the calls, and a
        // second install of the same action would add a second row.
        Installed << ActionRow(AID);
        Actions[AID] = Handler;
    }
    void SetToolHandler(int32_t ToolNo, std::function<void()> Handler) override
    {
        Installed << ToolRow(ToolNo);
        Tools[ToolNo] = std::move(Handler);
    }
    void ExitNodeEdit() override { ++NodeEditExits; }
    bool HasPagemarks(bool OnlyIfSelected) const override
    {
        // Only the list's own entries are looked at, not the children of groups. With
        // OnlyIfSelected, a marks group that is not selected does not count.
        for (int32_t i = 0; i < List->Count(); ++i)
            if (At(i)->IsPageMarksGroup() && (!OnlyIfSelected || At(i)->Selected))
                return true;
        return false;
    }
    // The frame's viewport: its zooms to all are counted.
    TFakeDrawingView View;
};

class TextEtcUnitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Host.Doc = &EnsureGlobalDocEditor();
        auto s = std::make_unique<TScriptedDialogService>();
        // Taken before ownership moves to the dialog service slot; the tests read FormsShown
        // through it, and it must not be used once TearDown has replaced the service.
        Dialogs = s.get();
        SetDialogService(std::move(s));
    }
    void TearDown() override { SetDialogService(nullptr); }

    TFakeHost Host;
    TScriptedDialogService* Dialogs = nullptr;
};

TRefPtr<TShape> PageMarksGroup()
{
    // The type given to the group makes it page marks; its single child is an ordinary rectangle.
    auto g = MakeRef<TGroupShape>();
    g->AddChild(MakeRectShape(10, 10, 20, 20));
    g->SetGroupType(GroupTypePageMarks);
    return TRefPtr<TShape>(g);
}

} // namespace textetc_test

using namespace textetc_test;

TEST_F(TextEtcUnitTest, EachUnitInstallsItsHandlersInTheFramesOrder)
{
    // Constructing the units installs nothing by itself; the rows follow the order of the three
    // Install calls below. There are seven actions but six tools, since AddText has no tool row.
    TTextCommands text(Host, Host, Host);
    TStepRepeatCommand step(Host, Host);
    TConeWarpCommand cone(Host, Host);
    text.Install(Host);
    step.Install(Host);
    cone.Install(Host);
    // Each command's action, then its tool.
    EXPECT_EQ(Host.Installed,
              QStringList({ActionRow("AID_AddText"), ActionRow("AID_ArcText"), ToolRow(TTextCommands::tcArcText),
                           ActionRow("AID_PathText"), ToolRow(TTextCommands::tcPathText), ActionRow("AID_StepRepeat"),
                           ToolRow(TStepRepeatCommand::tcStepRepeat), ActionRow("AID_TileArray"), ToolRow(TStepRepeatCommand::tcTileArray),
                           ActionRow("AID_RotArray"), ToolRow(TStepRepeatCommand::tcRotArray), ActionRow("AID_ConeWarp"),
                           ToolRow(TConeWarpCommand::tcConeWarp)}));
}

TEST_F(TextEtcUnitTest, ACancelledTextDialogOpensNoBracketAndLeavesTheListAlone)
{
    TTextCommands text(Host, Host, Host);
    TShape* rect = Host.Add(MakeRectShape(0, 0, 50, 50), false);
    // No answer is scripted, so the form is shown once and cancelled. Node editing is left all the
    // same, but no change is opened.
    text.AddText();
    EXPECT_EQ(Dialogs->FormsShown, 1);
    EXPECT_EQ(Host.NodeEditExits, 1);
    EXPECT_EQ(Host.Begins, 0);
    EXPECT_EQ(Host.SelectionRefreshes, 0);
    ASSERT_EQ(Host.List->Count(), 1);
    EXPECT_EQ(ShapeAt(*Host.List, 0), rect);
}

TEST_F(TextEtcUnitTest, TextOnPathWithoutASelectionAndAnyTextOfARegistrationMarkJobShowNoDialog)
{
    TTextCommands text(Host, Host, Host);
    // The list is still empty, so this call leaves node editing and then stops before its dialog.
    text.TextOnPath();
    EXPECT_EQ(Dialogs->FormsShown, 0);
    EXPECT_EQ(Host.Begins, 0);
    // A selected shape is added together with the registration marks, so a missing selection
    // cannot be what stops the three calls. They return before leaving node editing, which keeps
    // that count at 1.
    Host.Arms = true;
    Host.Add(MakeRectShape(0, 0, 50, 50), true);
    text.AddText();
    text.TextOnArc();
    text.TextOnPath();
    EXPECT_EQ(Dialogs->FormsShown, 0);
    EXPECT_EQ(Host.NodeEditExits, 1); // the first call's only
    EXPECT_EQ(Host.Begins, 0);
    EXPECT_EQ(Host.List->Count(), 1);
}

TEST_F(TextEtcUnitTest, StepRepeatWithNothingSelectedOrCancelledOpensNoBracket)
{
    TStepRepeatCommand step(Host, Host);
    TShape* rect = Host.Add(MakeRectShape(0, 0, 50, 50), false);
    // The rectangle is in the list but not selected, so the command returns before it even creates
    // its dialog.
    step.DoStepRepeat(0);
    EXPECT_EQ(Dialogs->FormsShown, 0);
    EXPECT_EQ(step.StepRepDialog(), nullptr);
    // With a selection the dialog is created and shown. It still exists after the cancel, while
    // the list and the change count stay as they were.
    rect->Selected = true;
    step.DoStepRepeat(0);
    EXPECT_EQ(Dialogs->FormsShown, 1);
    EXPECT_NE(step.StepRepDialog(), nullptr);
    EXPECT_EQ(Host.Begins, 0);
    ASSERT_EQ(Host.List->Count(), 1);
    EXPECT_EQ(ShapeAt(*Host.List, 0), rect);
}

TEST_F(TextEtcUnitTest, ConeWarpWithoutASelectionOrOnARegistrationMarkJobShowsNoDialog)
{
    TConeWarpCommand cone(Host, Host);
    TShape* rect = Host.Add(MakeRectShape(0, 0, 50, 50), false);
    // This call is stopped by the missing selection and the next one by the registration marks
    // alone, so each condition is tried by itself.
    cone.ConeWarpSelection();
    rect->Selected = true;
    Host.Arms = true;
    cone.ConeWarpSelection();
    EXPECT_EQ(Dialogs->FormsShown, 0);
    // The same call now reaches its dialog, which shows that the zero above came from the two
    // conditions. The dialog is cancelled, so no change is opened.
    Host.Arms = false;
    cone.ConeWarpSelection();
    EXPECT_EQ(Dialogs->FormsShown, 1);
    EXPECT_EQ(Host.Begins, 0);
    ASSERT_EQ(Host.List->Count(), 1);
    EXPECT_EQ(ShapeAt(*Host.List, 0), rect);
}

TEST_F(TextEtcUnitTest, PageMarksSwitchedOffWithoutAGroupOrOnARegistrationMarkJobChangeNothing)
{
    TPageMarkCommands marks(Host, Host, Host.View);
    Host.Add(MakeRectShape(0, 0, 50, 50), true);
    marks.UpdatePageMarks(false, false);
    // The result tells whether the property was taken, not whether anything changed: this one is
    // declined, while the two below return true although the registration marks keep the list as
    // it is.
    EXPECT_FALSE(marks.SetPageMediaProperty(std::make_unique<TDataBool>(PropID("PID_bTightSelMode"), true).get()));
    Host.Arms = true;
    EXPECT_TRUE(marks.SetPageMediaProperty(std::make_unique<TDataBool>(PropID("PID_bUsePageMarks"), true).get()));
    EXPECT_TRUE(marks.SetPageMediaProperty(std::make_unique<TDataBool>(PropID("PID_bPageIsPaper"), false).get()));
    EXPECT_EQ(Host.Begins, 0);
    EXPECT_EQ(Host.SelectionRefreshes, 0);
    EXPECT_EQ(Host.List->Count(), 1);
}

TEST_F(TextEtcUnitTest, RemovingPageMarksTakesEveryMarksGroupAndNothingElse)
{
    TPageMarkCommands marks(Host, Host, Host.View);
    // The marks groups stand on both sides of the rectangle, one selected and one not, and the
    // rectangle is selected too. Removal therefore has to go by group type, and has to cope with
    // indices that shift: once entry 0 is gone, the second group moves from 2 to 1.
    Host.Add(PageMarksGroup(), false);
    TShape* rect = Host.Add(MakeRectShape(0, 0, 50, 50), true);
    Host.Add(PageMarksGroup(), true);
    marks.RemovePageMarksGroups();
    ASSERT_EQ(Host.List->Count(), 1);
    EXPECT_EQ(ShapeAt(*Host.List, 0), rect);
    EXPECT_EQ(Host.Begins, 0); // the caller holds the bracket
}
