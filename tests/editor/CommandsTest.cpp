// The frame's document commands through the hub: clipboard, duplicate, group, layers, select by
// colour and the style properties; each checked before, after one undo and after redo.
#include "EditingFrameFixtures.h"
#include "document/BezierShape.h"
#include "document/GroupShape.h"
#include "document/LayerTreeProxy.h"
#include "document/ShapeDoc.h"
#include "editor/commands/EditCommands.h"
#include "editor/dialogs/ColorPickDlg.h"
#include "editor/job/CutJob.h"
#include "foundation/hub/Datalists.h"
#include <QTest>

namespace {

// Gives the id under which the hub lists an action (AID_) and by which a TData object names a
// property (PID_), so the tests can use plain names for both.
int32_t CommandsId(const char* name) { return PropNameToID(QString::fromLatin1(name)); }

// Job bounds compare exactly: clones copy the frame and a 12.7 mm shift of small whole numbers is
// exact within float rounding of one operation (checked with FLOAT_EQ, 4 ulps).
void CommandsExpectBounds(const TShape* s, float x0, float y0, float x1, float y1)
{
    EXPECT_FLOAT_EQ(s->JobBounds().Min.X, x0);
    EXPECT_FLOAT_EQ(s->JobBounds().Min.Y, y0);
    EXPECT_FLOAT_EQ(s->JobBounds().Max.X, x1);
    EXPECT_FLOAT_EQ(s->JobBounds().Max.Y, y1);
}

// Run, Undo and Redo all go through the action list the frame publishes, so a test fails when a
// command is not offered as well as when its result is wrong. Shapes are read with At() after an
// undo or redo, so the checks do not depend on the list still holding the same objects.
class CommandsTest : public EditingFrameTest {
protected:
    // Runs an action as the hub offers it; false when it is not offered now.
    bool Run(const char* name)
    {
        // The list is filled afresh on each call, so the answer follows the selection and document
        // of this moment and not those of an earlier call.
        TActionDatalist actions;
        Frame->Publish_Actions(&actions, false);
        TActionProc p = actions.GetAction(CommandsId(name));
        if (!p)
            return false;
        p(nullptr);
        return true;
    }
    bool Offered(const char* name)
    {
        TActionDatalist actions;
        Frame->Publish_Actions(&actions, false);
        // Only looks the id up and runs nothing, so it can ask about commands that would change
        // the design.
        return actions.Has(CommandsId(name));
    }
    // Tests compare this with a count taken after their setup, so whatever the setup itself
    // records does not matter.
    int32_t Steps() const { return Doc()->UndoList()->Count(); }
    TShape* At(int32_t i) const { return ShapeAt(*Frame->ShapeList(), i); }
    int32_t Count() const { return Frame->ShapeList()->Count(); }
    // A failing ASSERT leaves only this helper; the test body goes on with its own checks
    // afterwards. Redo below behaves the same.
    void Undo() { ASSERT_TRUE(Run("AID_Undo")); }
    // Empties the design without an undo step, for the next case of a table.
    void RemoveAllShapes()
    {
        Frame->ShapeListUndo().BeginChange(false);
        // Taking index 0 until the list is empty needs no index correction as items move up.
        // Extract leaves the list's reference with the caller, hence the Release.
        while (Count() > 0)
            Frame->ShapeList()->Extract(0)->Release();
        Frame->ShapeListUndo().EndChange(true);
    }
    void Redo() { ASSERT_TRUE(Run("AID_Redo")); }
};

// Two 10 x 10 rectangles with a gap of 10 between them: for x = 100 they span 100..110 and
// 120..130, so the group covers 100..130 by 0..10.
TRefPtr<TShape> MakeGroupOf(float x)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(x, 0, x + 10, 10)));
    g->AddChild(TRefPtr<TShape>(MakeRectShape(x + 20, 0, x + 30, 10)));
    // The group's bounds follow from its children, so this comes after both are added.
    g->RecalcBounds();
    return TRefPtr<TShape>(g);
}

} // namespace

// --- Clipboard and duplicate ------------------------------------------------------------------------

TEST_F(CommandsTest, PasteRightAfterCopyPutsTheCopiesOnTheOriginals)
{
    AddShape(MakeRectShape(0, 0, 10, 10), true);
    AddShape(MakeRectShape(20, 5, 30, 15), true);
    // Not selected, so it must not be copied: the paste below adds two shapes to these three, not
    // three.
    AddShape(MakeRectShape(50, 0, 60, 10));
    const int32_t steps = Steps();
    // Nothing has been copied yet in this test, so there is nothing to paste. This relies on each
    // test starting with an empty clipboard.
    EXPECT_FALSE(Offered("AID_cbPaste"));
    ASSERT_TRUE(Run("AID_cbCopy"));
    EXPECT_EQ(Steps(), steps); // copying changes nothing
    ASSERT_TRUE(Run("AID_cbPaste"));
    ASSERT_EQ(Count(), 5);
    EXPECT_EQ(Steps(), steps + 1);
    // The copies are appended in the order of their originals, so indices 3 and 4 stand for 0 and
    // 1.
    CommandsExpectBounds(At(3), 0, 0, 10, 10);
    CommandsExpectBounds(At(4), 20, 5, 30, 15);
    // The selection passes from the originals to the copies; had the originals kept theirs, the
    // count would be 4.
    EXPECT_EQ(Frame->SelCount(), 2);
    EXPECT_TRUE(At(3)->Selected && At(4)->Selected);

    Undo();
    EXPECT_EQ(Count(), 3);
    Redo();
    ASSERT_EQ(Count(), 5);
    CommandsExpectBounds(At(4), 20, 5, 30, 15);
    // The clipboard keeps its shapes: a second paste lands on the same place again.
    ASSERT_TRUE(Run("AID_cbPaste"));
    ASSERT_EQ(Count(), 7);
    CommandsExpectBounds(At(6), 20, 5, 30, 15);
}

// The clipboard must survive the undo and redo of the cut: the paste at the end still finds the
// shape that was cut before them.
TEST_F(CommandsTest, CutMovesTheSelectionToTheClipboardInOneStep)
{
    AddShape(MakeRectShape(0, 0, 10, 10), true);
    AddShape(MakeRectShape(20, 0, 30, 10));
    const int32_t steps = Steps();
    ASSERT_TRUE(Run("AID_cbCut"));
    ASSERT_EQ(Count(), 1);
    CommandsExpectBounds(At(0), 20, 0, 30, 10);
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(GlobalDocEditor()->Clipboard()->Count(), 1);
    Undo();
    EXPECT_EQ(Count(), 2);
    Redo();
    EXPECT_EQ(Count(), 1);
    ASSERT_TRUE(Run("AID_cbPaste"));
    ASSERT_EQ(Count(), 2);
    // The cut shape returns to its old place on the page but not in the list: it was index 0 and
    // is now last.
    CommandsExpectBounds(At(1), 0, 0, 10, 10);
}

TEST_F(CommandsTest, DuplicatePutsCopiesHalfAnInchLowerAndSelectsOnlyThem)
{
    AddShape(MakeRectShape(0, 0, 10, 10), true);
    AddShape(MakeRectShape(20, 0, 30, 10), true);
    const int32_t steps = Steps();
    ASSERT_TRUE(Run("AID_Duplicate"));
    ASSERT_EQ(Count(), 4);
    EXPECT_EQ(Steps(), steps + 1);
    // Only Y moves: 0..10 becomes 12.7..22.7 while X stays 0..10. A paste, by contrast, adds no
    // shift.
    CommandsExpectBounds(At(2), 0, 12.7f, 10, 22.7f);
    CommandsExpectBounds(At(3), 20, 12.7f, 30, 22.7f);
    EXPECT_FALSE(At(0)->Selected || At(1)->Selected);
    EXPECT_EQ(Frame->SelCount(), 2);
    Undo();
    ASSERT_EQ(Count(), 2);
    // The originals must not have taken part in the shift, so their bounds are checked too, not
    // just the count.
    CommandsExpectBounds(At(1), 20, 0, 30, 10);
    Redo();
    ASSERT_EQ(Count(), 4);
    CommandsExpectBounds(At(3), 20, 12.7f, 30, 22.7f);
}

// The two kinds of command refuse differently: actions are not offered at all, while a style
// property is accepted and has no effect on the design.
TEST_F(CommandsTest, CommandsWithoutSelectionChangeNothingAndRecordNoStep)
{
    AddShape(MakeRectShape(0, 0, 10, 10));
    const int32_t steps = Steps();
    const char* names[] = {"AID_cbCopy", "AID_cbCut", "AID_Duplicate", "AID_Group", "AID_UngroupPaths"};
    for (const char* n : names)
        EXPECT_FALSE(Offered(n)) << n;
    TDataInt tool(CommandsId("PID_iToolNo"), 2);
    // True here means that the frame handled the property, not that a shape changed; the checks
    // below cover the latter.
    EXPECT_TRUE(Frame->SetProperty(&tool));
    TDataInt dash(CommandsId("PID_iDashNo"), 1);
    EXPECT_TRUE(Frame->SetProperty(&dash));
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(At(0)->ToolNo(), 0);
    EXPECT_EQ(At(0)->DashNo(), 0);
    EXPECT_EQ(Count(), 1);
}

TEST_F(CommandsTest, RegistrationMarkJobIsNeitherCopiedNorDuplicated)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(0, 0, 10, 10)));
    // The flag is set on the group alone, and that is enough to bar the whole selected job from
    // the commands below.
    g->SetIsArms(true);
    AddShape(TRefPtr<TShape>(g), true);
    const int32_t steps = Steps();
    for (const char* n : {"AID_cbCopy", "AID_cbCut", "AID_Duplicate", "AID_Group", "AID_SelectByColor"})
        EXPECT_FALSE(Offered(n)) << n;
    TDataBool solid(CommandsId("PID_bSolidFill"), false);
    EXPECT_TRUE(Frame->SetProperty(&solid));
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(Count(), 1);
    // The pointer itself is compared: a refused copy does not even create a clipboard, so there is
    // no object whose Count() could be asked.
    EXPECT_EQ(GlobalDocEditor()->Clipboard(), nullptr);
}

// Unlike the registration mark job above, page marks do not stop the command from being offered.
// It runs, drops them from the selection and then has nothing left to duplicate, so no step is
// recorded.
TEST_F(CommandsTest, PageMarksAloneAreDeselectedNotCopied)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(0, 0, 10, 10)));
    g->SetGroupType(GroupTypePageMarks);
    g->RecalcBounds();
    AddShape(TRefPtr<TShape>(g), true);
    AddShape(MakeRectShape(20, 0, 30, 10));
    const int32_t steps = Steps();
    ASSERT_TRUE(Run("AID_Duplicate"));
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Frame->SelCount(), 0);
    EXPECT_EQ(Steps(), steps);
}

// --- Group --------------------------------------------------------------------------------------------

TEST_F(CommandsTest, GroupTakesTheLowestShapesLayerAndDepthAboveAGroupWithChildren)
{
    // The children use up depth numbers, so list index and Zorder part ways: x has index 1 but
    // Zorder 3, a has index 2 but Zorder 4.
    AddShape(MakeGroupOf(100));                             // Zorder 0, children 1 and 2
    TShape* x = AddShape(MakeRectShape(0, 50, 10, 60)); // 3
    TShape* a = AddShape(MakeRectShape(0, 0, 10, 10), true);
    // The two shapes get different layers so that the group's layer shows which of them it came
    // from.
    a->SetLayerID(2);
    TShape* b = AddShape(MakeRectShape(20, 0, 30, 10), true);
    b->SetLayerID(3);
    // Read before the command runs: the group takes the frame's current colour, not one from its
    // children.
    const uint32_t newCol = Frame->GetCurrentColor();
    const int32_t steps = Steps();
    ASSERT_TRUE(Run("AID_Group"));
    ASSERT_EQ(Count(), 3);
    EXPECT_EQ(Steps(), steps + 1);
    // The list index of the lowest shape (2) would sort the group below x (Zorder 3).
    EXPECT_EQ(At(1), x);
    auto* g = dynamic_cast<TGroupShape*>(At(2));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->LayerID(), 2);
    EXPECT_EQ(g->Col(), newCol);
    ASSERT_EQ(g->GetCount(), 2);
    // Compared by pointer: grouping moves the selected shapes into the group in list order and
    // makes no copies.
    EXPECT_EQ(g->GetChild(0), a);
    EXPECT_EQ(g->GetChild(1), b);
    // The union of 0..10 and 20..30 in X, with the gap included.
    CommandsExpectBounds(g, 0, 0, 30, 10);
    EXPECT_TRUE(g->Selected);
    EXPECT_EQ(Frame->SelCount(), 1);

    Undo();
    ASSERT_EQ(Count(), 4);
    // Index 3 is b again, with its own layer 3 and not the group's layer 2.
    EXPECT_EQ(At(3)->LayerID(), 3);
    Redo();
    ASSERT_EQ(Count(), 3);
    EXPECT_TRUE(dynamic_cast<TGroupShape*>(At(2)) != nullptr);
    EXPECT_EQ(At(2)->GetCount(), 2);
}

// --- Layers ------------------------------------------------------------------------------------------

TEST_F(CommandsTest, AddLayerMovesTheSelectionOntoANewActiveLayer)
{
    TShape* a = AddShape(MakeRectShape(0, 0, 10, 10), true);
    AddShape(MakeRectShape(20, 0, 30, 10));
    const int32_t layers = Doc()->LayerList()->Count();
    const int32_t steps = Steps();
    ASSERT_TRUE(Run("AID_AddLayer"));
    ASSERT_EQ(Doc()->LayerList()->Count(), layers + 1);
    const int32_t id = Doc()->GetActiveLayerID();
    // The new layer is appended, so the old count is its index.
    EXPECT_EQ(Doc()->LayerList()->ItemAs<TLayer>(layers)->LayerID, id);
    EXPECT_EQ(a->LayerID(), id);
    // The unselected shape stays on the layer it had.
    EXPECT_NE(At(1)->LayerID(), id);
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_TRUE(Doc()->GetChanged());

    Undo();
    EXPECT_EQ(Doc()->LayerList()->Count(), layers);
    EXPECT_NE(At(0)->LayerID(), id);
    Redo();
    EXPECT_EQ(Doc()->LayerList()->Count(), layers + 1);
    // Redo must bring the layer back under the same id, or the shape would refer to a layer that
    // is not there.
    EXPECT_EQ(At(0)->LayerID(), id);
}

// The command works on the active layer and not on the selection. Before it runs, the added layer
// holds a (selected) and the shape at 40 (not selected), while the shape at 20 is on the first
// layer; so one shape of three remains.
TEST_F(CommandsTest, DeleteLayerRemovesItsShapesSelectedOrNotAndActivatesTheOther)
{
    TShape* a = AddShape(MakeRectShape(0, 0, 10, 10), true);
    const int32_t first = a->LayerID();
    AddShape(MakeRectShape(20, 0, 30, 10), false);
    ASSERT_TRUE(Run("AID_AddLayer")); // a moves onto the new layer
    const int32_t added = Doc()->GetActiveLayerID();
    // The layer is set explicitly, so the case does not depend on which layer a new shape is
    // given.
    AddShape(MakeRectShape(40, 0, 50, 10), false)->SetLayerID(added);
    ASSERT_EQ(Doc()->LayerList()->Count(), 2);
    const int32_t steps = Steps();
    ASSERT_TRUE(Run("AID_DelLayer"));
    ASSERT_EQ(Count(), 1);
    CommandsExpectBounds(At(0), 20, 0, 30, 10);
    ASSERT_EQ(Doc()->LayerList()->Count(), 1);
    EXPECT_EQ(Doc()->GetActiveLayerID(), first);
    EXPECT_EQ(Steps(), steps + 1);
    // One layer left: deleting is not offered.
    EXPECT_FALSE(Offered("AID_DelLayer"));

    Undo();
    // One undo returns both shapes and their layer together, since one step held them all.
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(Doc()->LayerList()->Count(), 2);
    Redo();
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Doc()->LayerList()->Count(), 1);
}

// --- Select by colour --------------------------------------------------------------------------------

TEST_F(CommandsTest, OneColourDesignSelectsByColourWithoutADialog)
{
    AddShape(MakeRectShape(0, 0, 10, 10, 0xFF00FF00));
    AddShape(MakeRectShape(20, 0, 30, 10, 0xFF00FF00));
    const int32_t steps = Steps();
    ASSERT_TRUE(Run("AID_SelectByColor"));
    // No form handler is pushed in this test: with a single colour there is nothing to choose.
    EXPECT_EQ(Dialogs->FormsShown, 0);
    EXPECT_EQ(Frame->SelCount(), 2);
    // Selecting is not an edit and leaves the undo list alone.
    EXPECT_EQ(Steps(), steps);
}

TEST_F(CommandsTest, SelectByColourOffersTheDesignsColoursAndTakesThePickedRow)
{
    AddShape(MakeRectShape(0, 0, 10, 10, 0xFFFF0000));
    AddShape(MakeRectShape(20, 0, 30, 10, 0xFF00FF00));
    AddShape(MakeRectShape(40, 0, 50, 10, 0xFF0000FF));
    AddShape(MakeRectShape(60, 0, 70, 10, 0xFF00FF00));
    std::vector<uint32_t> listed;
    // The handler acts as the user while the form is open, and its return value is the form's
    // result. The colour list is copied out so it can be checked after the command has returned.
    Dialogs->PushFormHandler([&](QDialog& d) {
        auto& f = dynamic_cast<TColorPickDlg&>(d);
        listed = f.ColList();
        // Rows are 24 px: the second row, then accept.
        QTest::mouseClick(f.pbJobCols(), Qt::LeftButton, {}, QPoint(10, 24 + 12));
        EXPECT_EQ(f.ActiveCol, 1);
        f.dAcceptClick();
        return f.result();
    });
    ASSERT_TRUE(Run("AID_SelectByColor"));
    // The colours come in ascending numeric order, not in the order the shapes were added (red,
    // green, blue, green), and green is listed once.
    EXPECT_EQ(listed, (std::vector<uint32_t>{0xFF0000FF, 0xFF00FF00, 0xFFFF0000}));
    EXPECT_EQ(Frame->SelCount(), 2);
    EXPECT_TRUE(At(1)->Selected && At(3)->Selected);
}

// With several shapes selected the command works within the selection. Both are red, so there is
// no choice to offer, and the red shape at 60 must not be added.
TEST_F(CommandsTest, SelectByColourNarrowsSeveralSelectedToTheirColourWithoutDialog)
{
    AddShape(MakeRectShape(0, 0, 10, 10, 0xFFFF0000), true);
    AddShape(MakeRectShape(20, 0, 30, 10, 0xFFFF0000), true);
    AddShape(MakeRectShape(40, 0, 50, 10, 0xFF0000FF));
    AddShape(MakeRectShape(60, 0, 70, 10, 0xFFFF0000));
    ASSERT_TRUE(Run("AID_SelectByColor"));
    EXPECT_EQ(Dialogs->FormsShown, 0);
    EXPECT_EQ(Frame->SelCount(), 2);
    EXPECT_FALSE(At(3)->Selected);
}

TEST_F(CommandsTest, EscOrCancelInTheColourDialogAnswersFalse)
{
    AddShape(MakeRectShape(0, 0, 10, 10, 0xFFFF0000), true);
    AddShape(MakeRectShape(20, 0, 30, 10, 0xFF00FF00));
    const auto viaKeys = [](QDialog& d) {
        auto& f = dynamic_cast<TColorPickDlg&>(d);
        // A row is clicked first, so Esc has to discard a pick that was already made.
        QTest::mouseClick(f.pbJobCols(), Qt::LeftButton, {}, QPoint(10, 12));
        QTest::keyClick(&f, Qt::Key_Escape);
        return f.result();
    };
    const auto viaCancel = [](QDialog& d) {
        auto& f = dynamic_cast<TColorPickDlg&>(d);
        f.dCancelClick();
        return f.result();
    };
    // Each lambda has a type of its own, so both are wrapped in std::function to share one list.
    // Each round pushes its own handler and opens one dialog, which gives the 2 counted below.
    for (const auto& h :
         {std::function<TModalResult(QDialog&)>(viaKeys), std::function<TModalResult(QDialog&)>(viaCancel)}) {
        Dialogs->PushFormHandler(h);
        uint32_t col = 123;
        EXPECT_FALSE(Frame->EditCommands().PickJobColor(col, false));
    }
    EXPECT_EQ(Dialogs->FormsShown, 2);
}

// Drives the dialog on its own, without the frame. A row is y / 24, so y = 30 hits row 1 (green).
TEST_F(CommandsTest, ColourDialogClickBelowTheRowsClearsTheHighlightButKeepsTheSample)
{
    TColorPickDlg f;
    f.SetJobColors({0xFF0000FF, 0xFF00FF00, 0xFFFF0000});
    f.pbJobColsMouseDown(30);
    EXPECT_EQ(f.ActiveCol, 1);
    EXPECT_EQ(f.SampleColor(), 0xFF00FF00u);
    // 3 * 24 + 5 = 77 lies below the three rows, which end at 72: no row is active any more, yet
    // the sample still shows the last colour picked.
    f.pbJobColsMouseDown(3 * 24 + 5);
    EXPECT_EQ(f.ActiveCol, -1);
    EXPECT_EQ(f.SampleColor(), 0xFF00FF00u);
    // The list is as tall as its rows: 3 * 24 = 72.
    EXPECT_EQ(f.pbJobCols()->height(), 72);
}

TEST_F(CommandsTest, AcceptWithoutAClickAnswersTheFirstSelectedColourOpaque)
{
    // The alpha byte is 0 here and must come back as FF: 0x00FF0000 is answered as 0xFFFF0000.
    AddShape(MakeRectShape(0, 0, 10, 10, 0x00FF0000), true);
    AddShape(MakeRectShape(20, 0, 30, 10, 0xFF00FF00));
    Dialogs->PushFormHandler([](QDialog& d) {
        static_cast<TColorPickDlg&>(d).dAcceptClick();
        return d.result();
    });
    uint32_t col = 0;
    ASSERT_TRUE(Frame->EditCommands().PickJobColor(col, false));
    EXPECT_EQ(col, 0xFFFF0000u);
}

// --- Style properties ----------------------------------------------------------------------------------

TEST_F(CommandsTest, DashMakesAnOutlineAndSolidFillResetsTheDash)
{
    auto* s = static_cast<TBezierShape*>(AddShape(MakeRectShape(0, 0, 10, 10), true));
    TDataBool solidOn(CommandsId("PID_bSolidFill"), true);
    ASSERT_TRUE(Frame->SetProperty(&solidOn));
    ASSERT_TRUE(s->IsSolid() || static_cast<TBezierShape*>(At(0))->IsSolid());
    s = static_cast<TBezierShape*>(At(0));
    const int32_t steps = Steps();
    TDataInt dash(CommandsId("PID_iDashNo"), 2);
    ASSERT_TRUE(Frame->SetProperty(&dash));
    EXPECT_EQ(Steps(), steps + 1);
    // Setting the dash switched the solid fill off without a second command.
    EXPECT_FALSE(s->IsSolid());
    EXPECT_EQ(s->DashNo(), 2);
    // The same dash again changes nothing and records nothing.
    ASSERT_TRUE(Frame->SetProperty(&dash));
    EXPECT_EQ(Steps(), steps + 1);

    Undo();
    s = static_cast<TBezierShape*>(At(0));
    EXPECT_TRUE(s->IsSolid());
    // A single undo returns the fill and dash 0 together, which shows that both changes were in
    // one step.
    EXPECT_EQ(s->DashNo(), 0);
    Redo();
    s = static_cast<TBezierShape*>(At(0));
    EXPECT_FALSE(s->IsSolid());

    // The other direction: filling again takes the dash from 2 back to 0.
    ASSERT_TRUE(Frame->SetProperty(&solidOn));
    s = static_cast<TBezierShape*>(At(0));
    EXPECT_TRUE(s->IsSolid());
    EXPECT_EQ(s->DashNo(), 0);
}

// A style set on a selected group goes to the group itself and to its children, still as one step
// however many shapes it reaches.
TEST_F(CommandsTest, ToolNumberAndFillRuleReachEveryChildInOneStep)
{
    TShape* g = AddShape(MakeGroupOf(0), true);
    const int32_t steps = Steps();
    TDataInt tool(CommandsId("PID_iToolNo"), 5);
    ASSERT_TRUE(Frame->SetProperty(&tool));
    EXPECT_EQ(Steps(), steps + 1);
    g = At(0);
    EXPECT_EQ(g->ToolNo(), 5);
    EXPECT_EQ(g->GetChild(1)->ToolNo(), 5);
    // The id alone decides the rule; the value it carries is not read.
    TDataBool winding(CommandsId("PID_bWindingFillOn"), false);
    ASSERT_TRUE(Frame->SetProperty(&winding));
    EXPECT_TRUE(At(0)->GetChild(0)->IsWindingFill());
    EXPECT_EQ(Steps(), steps + 2);

    // The steps come off in reverse order: the first undo takes back only the fill rule and leaves
    // tool 5, the second returns the tool to 0.
    Undo();
    EXPECT_FALSE(At(0)->GetChild(0)->IsWindingFill());
    EXPECT_EQ(At(0)->GetChild(0)->ToolNo(), 5);
    Undo();
    EXPECT_EQ(At(0)->GetChild(1)->ToolNo(), 0);
    Redo();
    EXPECT_EQ(At(0)->GetChild(1)->ToolNo(), 5);
}

// --- Undo in cut mode -------------------------------------------------------------------------------------

TEST_F(CommandsTest, UndoInCutModeBringsTheCellOfTheStepsColourForward)
{
    AddShape(MakeRectShape(10, 10, 20, 20, 0xFFFF0000));
    AddShape(MakeRectShape(50, 10, 60, 20, 0xFF0000FF));
    GlobalDocEditor()->SetIsCutMode(true);
    // The backup comes before the shapes are moved, so that RestoreShapes at the end can put the
    // design back.
    Frame->CutJob().BackupShapes();
    Frame->CutJob().MoveToMatOrigin(false);
    // One cell for each of the two colours. Red is cell 1 although its shape was added first.
    ASSERT_EQ(Frame->CutJob().Cells().size(), 2u);
    Frame->CutJob().SetActiveCell(1); // red: the step records it as its colour
    ASSERT_EQ(Frame->GetActiveCellColor(), 0xFFFF0000u);
    TDataInt tool(CommandsId("PID_iToolNo"), 2);
    ASSERT_TRUE(Frame->SetProperty(&tool));
    // Moves to the other cell on purpose: if cell 1 were still active, the check after the undo
    // would pass even if undo left the cell alone. The same is done again before the redo.
    Frame->CutJob().SetActiveCell(0);
    Undo();
    EXPECT_EQ(Frame->CutJob().ActiveCellIndex(), 1);
    Frame->CutJob().SetActiveCell(0);
    Redo();
    EXPECT_EQ(Frame->CutJob().ActiveCellIndex(), 1);
    // The setup is taken back in reverse order: shapes first, then the mode.
    Frame->CutJob().RestoreShapes();
    GlobalDocEditor()->SetIsCutMode(false);
}

// AID_SelByColor and AID_SelectByColor are two different commands. The first takes the colour of
// the selection and includes locked shapes; the second can ask for a colour and leaves locked
// shapes out.
TEST_F(CommandsTest, SelectAllTakesLockedShapesButSelectByColourNeverDoes)
{
    AddShape(MakeRectShape(0, 0, 10, 10, 0xFFFF0000));
    AddShape(MakeRectShape(20, 0, 30, 10, 0xFFFF0000))->SetIsLocked(true);
    AddShape(MakeRectShape(40, 0, 50, 10, 0xFF0000FF));
    ASSERT_TRUE(Run("AID_SelectAll"));
    EXPECT_EQ(Frame->SelCount(), 3);
    // Same colour as the selection's (the first selected shape's): locked shapes too.
    ASSERT_TRUE(Run("AID_SelByColor"));
    EXPECT_EQ(Frame->SelCount(), 2);
    EXPECT_TRUE(At(1)->Selected);

    Dialogs->PushFormHandler([](QDialog& d) {
        auto& f = static_cast<TColorPickDlg&>(d);
        // y = 25 falls in row 1 (24..47). Blue is listed above red because its value is lower.
        f.pbJobColsMouseDown(24 + 1); // red, the second row
        f.dAcceptClick();
        return d.result();
    });
    // The previous command left only red shapes selected; selecting all again gives the selection
    // two colours, so that the dialog opens.
    ASSERT_TRUE(Run("AID_SelectAll"));
    ASSERT_TRUE(Run("AID_SelectByColor")); // several selected: chosen among their colours
    EXPECT_EQ(Dialogs->FormsShown, 1);
    EXPECT_TRUE(At(0)->Selected);
    EXPECT_FALSE(At(1)->Selected); // locked
    EXPECT_FALSE(At(2)->Selected);
}

// --- Ungroup paths -------------------------------------------------------------------------------------

TEST_F(CommandsTest, UngroupPathsSplitsACompoundOutlineInOneStep)
{
    // One curve with two separate closed rectangles, which makes a single shape out of two
    // contours.
    TBezierCurvePtr c = NewBezierCurve();
    c->BeginUpdate();
    for (const TBounds2D& r : {MakeBoundsXY(0, 0, 10, 10), MakeBoundsXY(20, 0, 30, 10)}) {
        c->MoveTo(r.Min);
        c->Lineto({r.Max.X, r.Min.Y});
        c->Lineto(r.Max);
        // Three lines are enough, because closing the contour supplies the fourth side.
        c->Lineto({r.Min.X, r.Max.Y});
        c->CloseCurrent(true);
    }
    c->EndUpdate();
    c->SetIsSolid(true);
    // The curve is moved into the shape, so c must not be used after this line.
    AddShape(TRefPtr<TShape>(MakeRef<TBezierShape>(std::move(c))), true);
    AddShape(MakeRectShape(50, 0, 60, 10));
    const int32_t steps = Steps();
    ASSERT_TRUE(Run("AID_UngroupPaths"));
    ASSERT_EQ(Count(), 3);
    EXPECT_EQ(Steps(), steps + 1);
    // The parts take the place of the compound shape in the list: the untouched rectangle goes
    // from index 1 to 2 and stays last.
    CommandsExpectBounds(At(2), 50, 0, 60, 10);
    Undo();
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(At(0)->GetBzrGeo()->ContourCount(), 2);
    Redo();
    EXPECT_EQ(Count(), 3);
}

// --- Layers panel -----------------------------------------------------------------------------------------

TEST_F(CommandsTest, LayersPanelSelectionSelectsItsShapesWithoutAStep)
{
    AddShape(MakeRectShape(0, 0, 10, 10));
    AddShape(MakeRectShape(20, 0, 30, 10));
    // Fills the panel's tree from the shape list, so that row 1 stands for At(1). The test then
    // does what the panel would do on a click: it changes the row and calls the notification.
    GlobalDocEditor()->RefreshProxyLayers();
    TLayerTree& tree = GlobalLayerTree();
    ASSERT_EQ(tree.Shapes.size(), 2u);
    tree.Shapes[1]->Selected = true;
    const int32_t steps = Steps();
    ASSERT_TRUE(tree.OnUserSelChanged);
    tree.OnUserSelChanged();
    EXPECT_EQ(Frame->SelCount(), 1);
    EXPECT_TRUE(At(1)->Selected);
    EXPECT_EQ(Steps(), steps);
}

// The edited tree is written back to the document as one undoable step, which covers layer data
// such as the name and not only the shapes.
TEST_F(CommandsTest, LayersPanelTreeChangeIsOneStepWithTheLayerState)
{
    AddShape(MakeRectShape(0, 0, 10, 10));
    GlobalDocEditor()->RefreshProxyLayers();
    TLayerTree& tree = GlobalLayerTree();
    ASSERT_FALSE(tree.Layers.empty());
    tree.Layers[0]->Name = QStringLiteral("Outlines");
    const int32_t steps = Steps();
    tree.OnUserTreeChanged();
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(Doc()->LayerList()->ItemAs<TLayer>(0)->LayerName, QStringLiteral("Outlines"));
    Undo();
    // The test does not know the name the layer had before, so it only checks that the new one is
    // gone.
    EXPECT_NE(Doc()->LayerList()->ItemAs<TLayer>(0)->LayerName, QStringLiteral("Outlines"));
    Redo();
    EXPECT_EQ(Doc()->LayerList()->ItemAs<TLayer>(0)->LayerName, QStringLiteral("Outlines"));
}

// Hidden shapes can be neither seen nor clicked, so hiding them in the panel drops them from the
// selection: nothing unseen is moved or deleted afterwards. Shapes left visible stay selected.
TEST_F(CommandsTest, HidingInTheLayersPanelDeselectsWhatItHides)
{
    const struct {
        const char* Name;
        bool LayerRow; // the layer's visibility cell, else the first shape's
        bool FirstSelected, SecondSelected;
    } cases[] = {
        {"layer", true, false, false},
        {"shape", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        RemoveAllShapes();
        // The "layer" case leaves this layer hidden, and removing the shapes does not change that,
        // so it is shown again before the next case.
        Doc()->LayerList()->ItemAs<TLayer>(0)->IsHidden = false;
        AddShape(MakeRectShape(0, 0, 10, 10), true);
        AddShape(MakeRectShape(20, 0, 30, 10), true);
        Frame->DoSelectionChanged();
        GlobalDocEditor()->RefreshProxyLayers();
        TLayerTree& tree = GlobalLayerTree();
        int32_t row = -1;
        // Finds the first layer row, or the row whose source is the first shape. The loop ends at
        // the first match, and row stays -1 when there is none, which the assert below catches.
        for (int32_t i = 0; i < int32_t(tree.Items.size()) && row < 0; ++i)
            if (c.LayerRow ? tree.Items[size_t(i)]->isLayer
                           : (tree.Items[size_t(i)]->ShapeRef && tree.Items[size_t(i)]->ShapeRef->Src.Get() == At(0)))
                row = i;
        ASSERT_GE(row, 0);
        bool treeChanged = false, selChanged = false;
        // The click changes only the tree and reports through the two flags what kind of change it
        // was; the frame learns of it through the notification called below.
        ASSERT_TRUE(tree.ClickCellBtn(row, ltcVisible, 0, treeChanged, selChanged));
        ASSERT_TRUE(treeChanged);
        tree.OnUserTreeChanged();
        EXPECT_EQ(At(0)->Selected, c.FirstSelected);
        EXPECT_EQ(At(1)->Selected, c.SecondSelected);
        EXPECT_EQ(Frame->SelCount(), int32_t(c.FirstSelected) + int32_t(c.SecondSelected));
        // The panel's own selection marks must follow the shapes, or the next notification from
        // the panel would select the hidden ones again.
        for (const auto& r : tree.Shapes)
            EXPECT_EQ(r->Selected, static_cast<TShape*>(r->Src.Get())->Selected);
        // The result is ignored because the "layer" case has nothing selected. There both shapes
        // remain; in the "shape" case the visible second one is deleted and one remains.
        Run("AID_Delete");
        EXPECT_EQ(Count(), c.SecondSelected ? 1 : 2) << "only what is seen is deleted";
    }
}

TEST_F(CommandsTest, LayersPanelOutOfStepWithTheListIsRebuiltNotApplied)
{
    AddShape(MakeRectShape(0, 0, 10, 10), true);
    AddShape(MakeRectShape(20, 0, 30, 10));
    GlobalDocEditor()->RefreshProxyLayers();
    ASSERT_TRUE(Run("AID_Delete")); // the panel was not told: its first row names a freed shape
    TLayerTree& tree = GlobalLayerTree();
    const int32_t steps = Steps();
    // The tree still has two rows while the list has one shape. The frame drops the tree's
    // changes, records nothing and builds the rows anew.
    tree.OnUserTreeChanged();
    EXPECT_EQ(Steps(), steps);
    ASSERT_EQ(tree.Shapes.size(), 1u);
    EXPECT_EQ(tree.Shapes[0]->Src.Get(), At(0));
    // The rebuilt tree matches the list again, so a further notification must do no harm to the
    // remaining shape.
    tree.OnUserSelChanged();
    EXPECT_EQ(Count(), 1);
}

// A row of a deleted shape, applied after a new shape was made: the new shape may sit where the
// deleted one lived, and the row must not act on it. Each case changes the stale first row as a
// press on its cell would, then tells the frame; the new shape keeps its state and the panel is
// rebuilt from the list instead.
TEST_F(CommandsTest, LayersPanelRowOfADeletedShapeNeverActsOnANewShape)
{
    const struct {
        const char* Name;
        void (*Press)(TLayerTreeShape& row);
        bool Tree; // the tree-change notification, else the selection one
    } cases[] = {
        {"hide", [](TLayerTreeShape& row) { row.Hidden = true; }, true},
        {"lock", [](TLayerTreeShape& row) { row.Locked = true; }, true},
        {"rename", [](TLayerTreeShape& row) { row.Name = QStringLiteral("Renamed"); }, true},
        {"select", [](TLayerTreeShape& row) { row.Selected = true; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        RemoveAllShapes();
        AddShape(MakeRectShape(0, 0, 10, 10), true);
        AddShape(MakeRectShape(20, 0, 30, 10));
        GlobalDocEditor()->RefreshProxyLayers();
        // Kept as an untyped address: it is only compared after the shape is gone, never followed.
        const void* gone = At(0);
        ASSERT_TRUE(Run("AID_Delete")); // the panel is not told
        // Shapes made now may take the deleted shape's memory; the one that does (else the first)
        // goes into the document.
        std::vector<TRefPtr<TShape>> made;
        // The shapes made so far stay alive in the vector, so each new one needs memory of its
        // own. That gives up to 64 chances to land on the freed address; releasing each at once
        // could hand out the same block every time.
        for (int32_t i = 0; i < 64; ++i) {
            made.emplace_back(MakeRectShape(40, 0, 50, 10));
            if (made.back().Get() == gone) {
                std::swap(made.front(), made.back());
                break;
            }
        }
        TShape* fresh = AddShape(made.front());
        // Drops the spare shapes; the document keeps its own reference to the one that was added.
        made.clear();
        ASSERT_FALSE(fresh->Selected);
        TLayerTree& tree = GlobalLayerTree();
        // One shape deleted and one added leaves two in the list, as many as the stale tree has
        // rows. Comparing counts therefore cannot show that the tree is out of date.
        ASSERT_EQ(tree.Shapes.size(), 2u);
        c.Press(*tree.Shapes[0]);
        const int32_t steps = Steps();
        if (c.Tree)
            tree.OnUserTreeChanged();
        else
            tree.OnUserSelChanged();
        // All the states are checked in each case, so a press that reaches the new shape in
        // another way is noticed as well.
        EXPECT_FALSE(fresh->IsHidden());
        EXPECT_FALSE(fresh->IsLocked());
        EXPECT_NE(fresh->Name(), QStringLiteral("Renamed"));
        EXPECT_FALSE(fresh->Selected);
        EXPECT_EQ(Steps(), steps);
        ASSERT_EQ(Count(), 2);
        // The rows now come from the list, so the pressed state of the stale row must be gone from
        // the panel too.
        ASSERT_EQ(tree.Shapes.size(), 2u);
        for (const auto& row : tree.Shapes) {
            EXPECT_FALSE(row->Hidden);
            EXPECT_FALSE(row->Locked);
            EXPECT_NE(row->Name, QStringLiteral("Renamed"));
        }
    }
}
