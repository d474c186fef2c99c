// The editing frame's core: set-up and docking, the shape-list change bracket, the queries.
#include "EditingFrameFixtures.h"
#include "document/GroupShape.h"
#include "editor/commands/NewShapeTool.h"
#include <QLineEdit>
#include <QPainter>
#include <stdexcept>

// Drives a docked TEditingFrame through its public calls and checks the working shape list, the
// document's undo and redo lists, the selection answers and the dialogs it raises. The fixture's
// AddShape wraps its insertion in a change bracket and so records one undo step per shape, which
// is why tests that count steps take a base number after their set-up. Tests of a bracket itself
// call AddShapeOwned directly between BeginChange and EndChange. Undo and redo are reached as
// published actions: Publish_Actions fills a list, and the handler is looked up by id and called.
TEST_F(EditingFrameTest, DockingPutsCanvasAndKeyCatcherIntoTheLayout)
{
    QWidget* pb = Window->findChild<QWidget*>(QStringLiteral("PaintBox1"));
    auto* edit = Window->findChild<QLineEdit*>(QStringLiteral("Edit1"));
    ASSERT_NE(pb, nullptr);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(pb->parentWidget(), Window.get());
    EXPECT_TRUE(pb->isVisible());
    EXPECT_LT(edit->y(), 0); // outside the visible area
    // The client rectangle is in device pixels and the widget's width in logical ones, so the
    // width is scaled and rounded up: 401 at a ratio of 1.25 is 501.25 and gives 502.
    EXPECT_EQ(Frame->GetClientRect().Right, int32_t(std::ceil(pb->width() * pb->devicePixelRatioF())));
    // The editor holds one default document as soon as the frame is docked, so tests can use Doc()
    // without opening anything.
    EXPECT_EQ(GlobalDocEditor()->MDocList().Count(), 1);
    EXPECT_TRUE(Doc()->IsDefJob());
    EXPECT_FALSE(Frame->HasShapes());
}

TEST_F(EditingFrameTest, NestedBracketsRecordOneStepWithTheStateBeforeTheOuterBegin)
{
    Frame->ShapeListUndo().BeginChange(false);
    AddShapeOwned(*Frame->ShapeList(), MakeRectShape(0, 0, 10, 10));
    Frame->ShapeListUndo().BeginChange(true);
    AddShapeOwned(*Frame->ShapeList(), MakeRectShape(20, 0, 30, 10));
    Frame->ShapeListUndo().EndChange(false); // inner: records nothing whatever it is told
    EXPECT_EQ(Doc()->UndoList()->Count(), 0);
    Frame->ShapeListUndo().EndChange(true);
    ASSERT_EQ(Doc()->UndoList()->Count(), 1);
    auto* step = Doc()->UndoList()->ItemAs<TShapeUndoShapeList>(0);
    // The first rectangle went in before the inner BeginChange, so a snapshot taken there would
    // hold one shape. An empty old list shows that the outer call took it.
    EXPECT_EQ(step->OldList()->Count(), 0);
    EXPECT_EQ(step->NewList()->Count(), 2);
    EXPECT_TRUE(Doc()->GetChanged());
    EXPECT_EQ(Frame->ShapeListUndo().OpenBrackets(), 0);
}

TEST_F(EditingFrameTest, BracketClosedWithoutUndoLeavesTheListsAndChangedFlag)
{
    Frame->ShapeListUndo().BeginChange(true);
    AddShapeOwned(*Frame->ShapeList(), MakeRectShape(0, 0, 10, 10));
    // Closing with false only skips the recording. It is no rollback: the rectangle added inside
    // the bracket stays in the list.
    Frame->ShapeListUndo().EndChange(false);
    EXPECT_EQ(Doc()->UndoList()->Count(), 0);
    EXPECT_EQ(Doc()->RedoList()->Count(), 0);
    EXPECT_FALSE(Doc()->GetChanged());
    EXPECT_EQ(Frame->ShapeList()->Count(), 1);
}

TEST_F(EditingFrameTest, UndoAndRedoRestoreTheSnapshots)
{
    // Two calls give two steps, so a single undo takes back only the second rectangle and leaves
    // one step to redo.
    AddShape(MakeRectShape(0, 0, 10, 10));
    AddShape(MakeRectShape(20, 0, 30, 10));
    TActionDatalist actions;
    Frame->Publish_Actions(&actions, false);
    TActionProc undo = actions.GetAction(PropNameToID(QStringLiteral("AID_Undo")));
    ASSERT_TRUE(undo);
    undo(nullptr);
    EXPECT_EQ(Frame->ShapeList()->Count(), 1);
    EXPECT_EQ(Doc()->RedoList()->Count(), 1);
    // A published list reflects the moment it was filled. Redo was not yet possible when the first
    // one was made, so a second is needed after the undo.
    TActionDatalist again;
    Frame->Publish_Actions(&again, false);
    TActionProc redo = again.GetAction(PropNameToID(QStringLiteral("AID_Redo")));
    ASSERT_TRUE(redo);
    redo(nullptr);
    EXPECT_EQ(Frame->ShapeList()->Count(), 2);
}

TEST_F(EditingFrameTest, QueriesWithoutSelectionGiveTheNeutralAnswers)
{
    AddShape(MakeRectShape(0, 0, 10, 10, 0xFF112233));
    // With nothing selected the answer is a fixed dark grey, not the colour of the unselected
    // rectangle.
    EXPECT_EQ(Frame->GetCurrentColor(), 0xFF202020u);
    EXPECT_EQ(Frame->ListSelectedShapes(), nullptr);
    EXPECT_EQ(Frame->GetSelectedShape(false), nullptr);
    // No selection gives invalid bounds rather than an empty box at the origin, so a caller has to
    // test BoundsValid before using the corners.
    EXPECT_FALSE(BoundsValid(Frame->GetSelectedJobBounds()));
    EXPECT_FALSE(Frame->IsArmsJob());
}

TEST_F(EditingFrameTest, SelectionQueriesFollowListOrder)
{
    AddShape(MakeRectShape(0, 0, 10, 10, 0), true); // colour 0 does not count as a colour
    AddShape(MakeRectShape(20, 0, 30, 10, 0xFF112233), true);
    EXPECT_EQ(Frame->SelCount(), 2);
    EXPECT_EQ(Frame->GetCurrentColor(), 0xFF112233u);
    // Passing true asks for the shape only if it is the sole one selected, so two selected shapes
    // give null. Passing false gives the first in list order, here the one whose colour is 0.
    EXPECT_EQ(Frame->GetSelectedShape(true), nullptr);
    EXPECT_EQ(Frame->GetSelectedShape(false), ShapeAt(*Frame->ShapeList(), 0));
    auto list = Frame->ListSelectedShapes();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size(), 2u);
    // The box is the union of both rectangles, 0 to 10 and 20 to 30, and so spans the gap between
    // them: 0 to 30.
    const TBounds2D b = Frame->GetSelectedJobBounds();
    EXPECT_FLOAT_EQ(b.Min.X, 0);
    EXPECT_FLOAT_EQ(b.Max.X, 30);
}

TEST_F(EditingFrameTest, NewShapeSizeStartsFromTheUnit)
{
    // Nothing stored: inches, two inches in millimetres.
    EXPECT_FLOAT_EQ(Frame->NewShapes().LastNewWidth(), 50.8f);
    EXPECT_EQ(GlobalWorkSpace().UnitType(), utIn);
    // StartUnitType takes effect while a frame is constructed, so it must be set before the new
    // frame is made. This frame is never docked, which shows that the constructor alone sets the
    // unit and the starting size.
    Frame.reset();
    TEditingFrame::StartUnitType = 0;
    Frame = std::make_unique<TEditingFrame>();
    EXPECT_EQ(GlobalWorkSpace().UnitType(), utMM);
    EXPECT_FLOAT_EQ(Frame->NewShapes().LastNewWidth(), 50.0f);
    EXPECT_FLOAT_EQ(Frame->NewShapes().LastNewHeight(), 50.0f);
}

TEST_F(EditingFrameTest, ArmsJobNeedsExactlyOneRegistrationMarkGroup)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(0, 0, 10, 10)));
    g->SetIsArms(true);
    AddShape(TRefPtr<TShape>(g));
    EXPECT_TRUE(Frame->IsArmsJob());
    // The marked group is still in the list, but a second top-level shape of any kind is enough to
    // turn the answer to false.
    AddShape(MakeRectShape(20, 0, 30, 10));
    EXPECT_FALSE(Frame->IsArmsJob());
}

TEST_F(EditingFrameTest, AutoIdsNumberChildrenTwoAboveTheNumberBefore)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(0, 0, 10, 10)));
    g->AddChild(TRefPtr<TShape>(MakeRectShape(20, 0, 30, 10)));
    AddShape(TRefPtr<TShape>(g));
    AddShape(MakeRectShape(40, 0, 50, 10));
    // The group takes 1, its children 1 + 2 = 3 and 3 + 2 = 5, and the next top-level shape simply
    // 5 + 1 = 6. The result equals the last number given, not the number of shapes, which is four.
    EXPECT_EQ(Frame->SetShapeAutoIDs(), 6);
    auto* group = ShapeAt(*Frame->ShapeList(), 0);
    EXPECT_EQ(group->GetID(), 1);
    EXPECT_EQ(group->GetChild(0)->GetID(), 3);
    EXPECT_EQ(group->GetChild(1)->GetID(), 5);
    EXPECT_EQ(ShapeAt(*Frame->ShapeList(), 1)->GetID(), 6);
    TShape* found = nullptr;
    int32_t index = -1;
    EXPECT_TRUE(Frame->FindShapeByID(6, found, index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(Frame->FindShapeByID(3, found, index)); // children are not top-level
    // A miss overwrites both outputs, so the shape and index from the successful search above do
    // not linger.
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(index, -1);
}

TEST_F(EditingFrameTest, ColourPickRecolorsTheSelectionInOneStep)
{
    AddShape(MakeRectShape(0, 0, 10, 10, 0xFF000000), true);
    // Adding the rectangle already recorded a step, so the recolouring is measured from here.
    const int32_t steps = Doc()->UndoList()->Count();
    Frame->SetSelColor(0xFFFF0000);
    EXPECT_EQ(ShapeAt(*Frame->ShapeList(), 0)->Col(), 0xFFFF0000u);
    EXPECT_EQ(Doc()->UndoList()->Count(), steps + 1);
}

TEST_F(EditingFrameTest, ForwardedKeysGoToTheInterceptor)
{
    uint16_t seen = 0;
    // The fixture docked the frame without an interceptor; docking again into the same window
    // supplies one. It sees the key first, and its result says whether it took the key.
    Frame->ConnectToLayout(Window.get(), nullptr, [&](uint16_t& Key, QChar&, Qt::KeyboardModifiers, QString&) {
        seen = Key;
        return Key == 46;
    });
    uint16_t key = 46;
    QChar ch;
    Frame->KeyCatcherKeyDown(key, ch, Qt::NoModifier);
    EXPECT_EQ(seen, 46);
    // The key is passed by reference, and zero tells the caller that it was used up. The 65 below
    // is refused by the interceptor and comes back unchanged.
    EXPECT_EQ(key, 0); // taken
    key = 65;          // a key the frame has no use for
    Frame->KeyCatcherKeyDown(key, ch, Qt::NoModifier);
    EXPECT_EQ(key, 65);
}

TEST_F(EditingFrameTest, FailureInsideAnEntryPointPutsTheListBackAndSaysSo)
{
    AddShape(MakeRectShape(0, 0, 10, 10, 0xFF000000));
    const int32_t steps = Doc()->UndoList()->Count();
    Frame->Guard(QStringLiteral("test"), [&] {
        // The throw below skips any EndChange, so Guard itself has to close this bracket and put
        // the list back.
        Frame->ShapeListUndo().BeginChange(true);
        // The listed shape itself is altered here, so restoring the old colour needs a snapshot
        // that kept the shape's state and not merely a pointer to it.
        ShapeAt(*Frame->ShapeList(), 0)->SetCol(0xFFFF0000);
        AddShapeOwned(*Frame->ShapeList(), MakeRectShape(20, 0, 30, 10));
        throw std::runtime_error("(__Boom__)");
    });
    EXPECT_EQ(Frame->ShapeListUndo().OpenBrackets(), 0);
    ASSERT_EQ(Frame->ShapeList()->Count(), 1);
    EXPECT_EQ(ShapeAt(*Frame->ShapeList(), 0)->Col(), 0xFF000000u); // the snapshot came back
    EXPECT_EQ(Doc()->UndoList()->Count(), steps);
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    // The wrapping of parentheses and underscores is stripped from the exception text before it is
    // shown.
    EXPECT_EQ(Dialogs->Messages[0].Msg, QStringLiteral("Boom"));
    EXPECT_EQ(Dialogs->Messages[0].DlgType, mtError);
}

TEST_F(EditingFrameTest, PrintCornerMarksShowWhetherTheyFitTheCutArea)
{
    QImage img(200, 200, QImage::Format_ARGB32);
    // Unit scale and no offset make the rectangle's coordinates equal to image pixels, so the
    // sample points below can be read straight from it.
    const IMatrix M = TMatrixObj::Create(1.0f, 1.0f, 0.0f, 0.0f);
    const TRectF rect(20, 20, 180, 150);
    auto draw = [&] {
        // Each drawing starts on fresh white, because translucent ticks would otherwise blend with
        // those of the previous call.
        img.fill(Qt::white);
        QPainter p(&img);
        DrawPrintCornerMarks(rect, &p, M);
    };
    // Without a page the ticks are a translucent grey.
    UserPaperSize().Enabled = false;
    draw();
    const QRgb grey = img.pixel(25, 20);
    EXPECT_NE(grey, qRgb(255, 255, 255));
    EXPECT_EQ(qRed(grey), qGreen(grey));
    // With a page: inside the cut area black, partly outside red.
    UserPaperSize().Enabled = true;
    // The cut area ends at x = 100. The left tick sampled at 25 lies inside it, while the right
    // one at 175 lies beyond it and turns red.
    ShapeUnit().CutAreaRect = TRectF(0, 0, 100, 200);
    draw();
    EXPECT_EQ(img.pixel(25, 20), qRgb(0, 0, 0));    // top-left tick, inside
    EXPECT_EQ(img.pixel(175, 20), qRgb(255, 0, 0)); // top-right tick, outside
    EXPECT_EQ(img.pixel(25, 157), qRgb(0, 0, 0));   // the orientation triangle below the corner
    QPainter* none = nullptr;
    DrawPrintCornerMarks(rect, none, M); // no canvas: nothing
}

TEST_F(EditingFrameTest, UndoRestoresDocumentStateOnlyWhenTheBracketTookIt)
{
    for (bool withState : {true, false}) {
        // The page media in force is the shape unit's; the document takes it when a state is taken.
        ShapeUnit().CurrentMarkPadding = 3;
        // The padding is 3 when the bracket opens and 9 when it closes. Only a bracket opened with
        // true keeps the 3 for undo to bring back; with false, undo restores the shapes and leaves
        // the 9.
        Frame->ShapeListUndo().BeginChange(withState);
        ShapeUnit().CurrentMarkPadding = 9;
        AddShapeOwned(*Frame->ShapeList(), MakeRectShape(0, 0, 10, 10));
        Frame->ShapeListUndo().EndChange(true);
        const int32_t shapes = Frame->ShapeList()->Count();
        TActionDatalist actions;
        Frame->Publish_Actions(&actions, false);
        actions.GetAction(PropNameToID(QStringLiteral("AID_Undo")))(nullptr);
        EXPECT_EQ(Frame->ShapeList()->Count(), shapes - 1) << withState;
        EXPECT_FLOAT_EQ(ShapeUnit().CurrentMarkPadding, withState ? 3.0f : 9.0f) << withState;
        EXPECT_FLOAT_EQ(Doc()->pSDD()->MarkPaddingMM, withState ? 3.0f : 9.0f) << withState;
    }
}

TEST_F(EditingFrameTest, YesNoConfirmationAsksWithNoAsDefault)
{
    // The scripted service answers from a queue, so the reply has to be there before the question
    // is asked. It also keeps each message with its kind and buttons for the checks below.
    Dialogs->PushMessageResult(mrYes);
    EXPECT_EQ(TEditingFrame::GetYNConfirmation(QStringLiteral("Sure?")), mrYes);
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].DlgType, mtConfirmation);
    EXPECT_EQ(Dialogs->Messages[0].Buttons, TMsgDlgButtons(mbYes) | mbNo);
    EXPECT_EQ(Dialogs->Messages[0].DepthDuringCall, 1); // inside the modal depth
}
