// Pointer interaction on the editing frame's canvas, driven with QTest on the offscreen window:
// selection by click and band, transform-box drags with the Alt duplicate, hit priority, the wheel,
// the Space pan, the bounded wait of a release, and the live key state.
#include "EditingFrameFixtures.h"
#include "editor/view/SelectionPointer.h"
#include "editor/job/CutJob.h"
#include "editor/view/LiveKeyState.h"
#include "foundation/hub/Datalists.h"
#include "render/canvas/CustomCursorDataClass.h"
#include "render/gl/GLLayerManagerClass.h"
#include "foundation/base/FloatMath.h"
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>
#include <set>

namespace {

// Moves are whole screen pixels at one pixel per millimetre, so job points agree to float rounding.
constexpr float PointerTol = 1e-3f;

} // namespace

// Fixture for the pointer tests. Real Qt mouse events go to the canvas widget Pb, and the results
// are read back from the frame: selection, job bounds, edit mode and undo count. Screen pixels and
// job millimetres are one to one, so a pointer travel of 30 pixels is expected as 30 in job
// bounds.
class PointerTest : public CanvasTest {
protected:
    // Runs also after a failed ASSERT. The key query may hold references to locals of the test
    // body, as the Space test's does with its key set, so it is emptied before the base class
    // takes the frame down.
    void TearDown() override
    {
        SetAsyncKeyStateQuery({});
        EditingFrameTest::TearDown();
    }
    // Press, two moves (midpoint, then the end) and release. The modifiers of the release come
    // first and are separate from those of the press and moves, so a test can bring in Alt at the
    // release alone; a key held throughout has to be passed twice.
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers releaseMods = {}, Qt::KeyboardModifiers mods = {})
    {
        QTest::mousePress(Pb, Qt::LeftButton, mods, from);
        const QPoint mid = (from + to) / 2;
        for (QPoint p : {mid, to})
            Move(p, Qt::LeftButton, mods);
        QTest::mouseRelease(Pb, Qt::LeftButton, releaseMods, to);
    }
    // Job point of the canvas origin: the view offset negated.
    TPointF ViewOrigin() const { return Frame->View().ScreenVM()->toPt(0, 0); }
};

// The point (300, 250) is off the square, and press and release share it, so the gesture spans no
// area. Down being false shows that the release ended the gesture.
TEST_F(PointerTest, ClickOnEmptyCanvasClearsTheSelection)
{
    TShape* s = AddShape(MakeRectShape(50, 50, 100, 100), true);
    ASSERT_EQ(Frame->SelCount(), 1);
    QTest::mouseClick(Pb, Qt::LeftButton, {}, QPoint(300, 250));
    EXPECT_FALSE(s->Selected);
    EXPECT_EQ(Frame->SelCount(), 0);
    EXPECT_FALSE(Frame->Pointer().Down);
}

// The press lands on an unselected shape while another is selected: the selection is replaced, not
// extended. The bounds are checked because a press on a shape can also begin a move, and without
// travel that must shift nothing.
TEST_F(PointerTest, ClickSelectsOnlyTheShapeAndLeavesItInPlace)
{
    TShape* a = AddShape(MakeRectShape(50, 50, 100, 100), true);
    TShape* b = AddShape(MakeRectShape(150, 50, 200, 100));
    QTest::mouseClick(Pb, Qt::LeftButton, {}, QPoint(175, 75));
    EXPECT_FALSE(a->Selected);
    EXPECT_TRUE(b->Selected);
    EXPECT_EQ(Frame->SelCount(), 1);
    EXPECT_NEAR(b->JobBounds().Min.X, 150, PointerTol);
    EXPECT_NEAR(b->JobBounds().Min.Y, 50, PointerTol);
}

// The first Shift click adds b to the selected a; the second takes a out again and leaves b alone.
TEST_F(PointerTest, ShiftClickTogglesWithoutStartingADrag)
{
    TShape* a = AddShape(MakeRectShape(50, 50, 100, 100), true);
    TShape* b = AddShape(MakeRectShape(150, 50, 200, 100));
    QTest::mouseClick(Pb, Qt::LeftButton, Qt::ShiftModifier, QPoint(175, 75));
    EXPECT_TRUE(a->Selected);
    EXPECT_TRUE(b->Selected);
    EXPECT_EQ(Frame->SelCount(), 2);
    QTest::mouseClick(Pb, Qt::LeftButton, Qt::ShiftModifier, QPoint(75, 75));
    EXPECT_FALSE(a->Selected);
    EXPECT_EQ(Frame->SelCount(), 1);
    EXPECT_NEAR(a->JobBounds().Min.X, 50, PointerTol);
}

// HitTest gives 2 on an outline and 1 inside. The point (50, 75) lies on the left edge of the
// small square and inside the big one, so the lower shape wins by its better hit. At (75, 75) both
// give 1, and the later shape in the list is taken.
TEST_F(PointerTest, OutlineHitBeatsInsideHitAndTiesGoToTheTop)
{
    TShape* small = AddShape(MakeRectShape(50, 50, 100, 100));
    TShape* big = AddShape(MakeRectShape(20, 20, 200, 200)); // on top
    ASSERT_EQ(small->HitTest(50, 75, 1), 2);
    ASSERT_EQ(big->HitTest(50, 75, 1), 1);
    EXPECT_EQ(Frame->ShapeAtPoint(50, 75), small);
    EXPECT_EQ(Frame->ShapeAtPoint(75, 75), big);
    EXPECT_EQ(Frame->ShapeAtPoint(300, 250), nullptr);
}

TEST_F(PointerTest, InCutModeOnlyTheActiveColourCanBeHit)
{
    AddShape(MakeRectShape(50, 50, 100, 100, 0xFFFF0000));
    AddShape(MakeRectShape(150, 50, 200, 100, 0xFF00FF00));
    // With absolute placement the job is cut where the design stands, so (75, 75) and (175, 75)
    // still point at the two squares after the move to the mat.
    GlobalDocEditor()->SetpSendToOriginMethod(sendAbsolutePos);
    GlobalDocEditor()->SetIsCutMode(true);
    Frame->CutJob().BackupShapes();
    Frame->CutJob().MoveToMatOrigin(false);
    ASSERT_EQ(Frame->GetActiveCellColor(), 0xFF00FF00u); // green sorts first
    EXPECT_EQ(Frame->ShapeAtPoint(75, 75), nullptr);
    ASSERT_NE(Frame->ShapeAtPoint(175, 75), nullptr);
    // Compared by colour, not by pointer: in cut mode the frame's list holds the cut job's clones,
    // not the shapes added above.
    EXPECT_EQ(Frame->ShapeAtPoint(175, 75)->Col(), 0xFF00FF00u);
    // Undone in reverse order: the design's shapes come back first, then cut mode is left.
    Frame->CutJob().RestoreShapes();
    GlobalDocEditor()->SetIsCutMode(false);
}

// The travel is 30 right and 20 down, so the corner goes from (50, 50) to (80, 70). The drag has
// two move events yet records one undo step, and the shape in the list is still the same object.
TEST_F(PointerTest, DragMovesTheSelectionInOneUndoStep)
{
    TShape* s = AddShape(MakeRectShape(50, 50, 100, 100), true);
    const int32_t steps = Doc()->UndoList()->Count();
    Drag(QPoint(75, 75), QPoint(105, 95));
    ASSERT_EQ(Frame->ShapeList()->Count(), 1);
    TShape* moved = ShapeAt(*Frame->ShapeList(), 0);
    EXPECT_EQ(moved, s);
    EXPECT_NEAR(moved->JobBounds().Min.X, 80, PointerTol);
    EXPECT_NEAR(moved->JobBounds().Min.Y, 70, PointerTol);
    EXPECT_EQ(Doc()->UndoList()->Count(), steps + 1);
}

TEST_F(PointerTest, AltAtTheReleaseOfAMoveDuplicatesAndOneUndoRestores)
{
    AddShape(MakeRectShape(50, 50, 100, 100), true);
    AddShape(MakeRectShape(150, 150, 180, 180));
    const int32_t steps = Doc()->UndoList()->Count();
    // Alt is down only at the release, so both moves run as a plain drag and the release alone
    // decides on a duplicate. The source then stands at 50 again and the copy, at 80, is appended
    // behind the second shape, at index 2.
    Drag(QPoint(75, 75), QPoint(105, 95), Qt::AltModifier);
    ASSERT_EQ(Frame->ShapeList()->Count(), 3);
    TShape* source = ShapeAt(*Frame->ShapeList(), 0);
    TShape* copy = ShapeAt(*Frame->ShapeList(), 2);
    EXPECT_NEAR(source->JobBounds().Min.X, 50, PointerTol);
    EXPECT_FALSE(source->Selected);
    EXPECT_NEAR(copy->JobBounds().Min.X, 80, PointerTol);
    EXPECT_NEAR(copy->JobBounds().Min.Y, 70, PointerTol);
    EXPECT_TRUE(copy->Selected);
    EXPECT_EQ(Frame->SelCount(), 1);
    ASSERT_EQ(Doc()->UndoList()->Count(), steps + 1);

    // Undo is fetched from the frame's published actions and called as a command would be.
    // Afterwards the shapes are read from the list again, since the copy is no longer in it.
    TActionDatalist actions;
    Frame->Publish_Actions(&actions, false);
    TActionProc undo = actions.GetAction(PropNameToID(QStringLiteral("AID_Undo")));
    ASSERT_TRUE(undo);
    undo(nullptr);
    ASSERT_EQ(Frame->ShapeList()->Count(), 2);
    EXPECT_NEAR(ShapeAt(*Frame->ShapeList(), 0)->JobBounds().Min.X, 50, PointerTol);
    EXPECT_NEAR(ShapeAt(*Frame->ShapeList(), 1)->JobBounds().Min.X, 150, PointerTol);
}

TEST_F(PointerTest, RubberBandSelectsWhatItTouchesAndShiftKeepsTheSelection)
{
    TShape* a = AddShape(MakeRectShape(50, 50, 100, 100));
    TShape* b = AddShape(MakeRectShape(150, 50, 200, 100));
    TShape* c = AddShape(MakeRectShape(250, 200, 300, 250));
    // The band covers x 20 to 160 and y 20 to 120: all of a, the left 10 of b, and nothing of c,
    // which starts at (250, 200).
    Drag(QPoint(20, 20), QPoint(160, 120));
    EXPECT_TRUE(a->Selected);
    EXPECT_TRUE(b->Selected); // touched, not inside
    EXPECT_FALSE(c->Selected);
    EXPECT_EQ(Frame->SelCount(), 2);

    // Shift is passed for the release and for the press with its moves, so it is held for the
    // whole band and c joins a and b. The same band without Shift then leaves c alone.
    Drag(QPoint(240, 190), QPoint(320, 270), Qt::ShiftModifier, Qt::ShiftModifier);
    EXPECT_TRUE(a->Selected);
    EXPECT_TRUE(c->Selected);
    EXPECT_EQ(Frame->SelCount(), 3);

    Drag(QPoint(240, 190), QPoint(320, 270));
    EXPECT_FALSE(a->Selected);
    EXPECT_TRUE(c->Selected);
    EXPECT_EQ(Frame->SelCount(), 1);
}

TEST_F(PointerTest, WheelScrolls64PixelsVerticallyOrWithCtrlHorizontally)
{
    struct Case {
        Qt::KeyboardModifiers Mods;
        int Delta;
        float Dx, Dy;
    };
    // (Shift with the wheel zooms; the viewport tests cover it.)
    for (const Case& c : {Case{{}, 120, 0, 64}, Case{{}, -120, 0, -64}, Case{Qt::ControlModifier, 120, 64, 0}}) {
        // Read anew for each case because the scrolls add up on the same view.
        const TPointF before = ViewOrigin();
        // The turn is in the vertical angle delta in all cases, also with Ctrl, so the sideways
        // scroll comes from the modifier and not from the event's axis. sendEvent delivers at
        // once, so the view can be read right after it.
        QWheelEvent e(QPointF(100, 100), Pb->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, c.Delta), Qt::NoButton,
                      c.Mods, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(Pb, &e);
        const TPointF after = ViewOrigin();
        EXPECT_NEAR(after.X - before.X, c.Dx, PointerTol) << c.Delta << " " << int(c.Mods);
        EXPECT_NEAR(after.Y - before.Y, c.Dy, PointerTol) << c.Delta << " " << int(c.Mods);
    }
}

// The replaced key query reports key 32 as down, also during and after the release, yet the pan
// lasts one drag and object mode is back. The view moves by the pointer's travel: 230 - 200 = 30
// and 190 - 200 = -10.
TEST_F(PointerTest, SpaceHeldPansForOneDragThenObjectModeReturns)
{
    std::set<int32_t> down{32};
    SetAsyncKeyStateQuery([&down](int32_t k) { return down.count(k) > 0; });
    TShape* s = AddShape(MakeRectShape(50, 50, 100, 100));
    const TPointF before = ViewOrigin();
    Drag(QPoint(200, 200), QPoint(230, 190));
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    EXPECT_NEAR(ViewOrigin().X - before.X, 30, PointerTol);
    EXPECT_NEAR(ViewOrigin().Y - before.Y, -10, PointerTol);
    EXPECT_EQ(Frame->LayerMan()->ScrollOffsetX(), 0); // settled at the release
    EXPECT_FALSE(s->Selected);
    EXPECT_NEAR(s->JobBounds().Min.X, 50, PointerTol); // the shapes stay, the view moves
}

// The counterpart of the Space pan: a mode entered by doPanmode outlives the release and ends only
// when object mode is asked for, which also clears the hint text.
TEST_F(PointerTest, PanModeStaysAfterADragWithoutSpace)
{
    Frame->doPanmode();
    ASSERT_EQ(Frame->EditMode(), TEditMode::Pan);
    EXPECT_FALSE(GlobalDocEditor()->MouseInfoHint().isEmpty());
    const TPointF before = ViewOrigin();
    Drag(QPoint(200, 200), QPoint(180, 200));
    EXPECT_EQ(Frame->EditMode(), TEditMode::Pan);
    EXPECT_NEAR(ViewOrigin().X - before.X, -20, PointerTol);
    Frame->doObjectmode();
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    EXPECT_TRUE(GlobalDocEditor()->MouseInfoHint().isEmpty());
}

TEST_F(PointerTest, ModesWhoseToolsAreNotRunningFallBackToObjectMode)
{
    for (TEditMode mode : {TEditMode::Node, TEditMode::Sketch, TEditMode::Brush}) {
        // Each round starts from Pan, so ending in Object proves a fall-back and not just a mode
        // that never changed.
        Frame->SetEditMode(TEditMode::Pan);
        Frame->SetEditMode(mode);
        EXPECT_EQ(Frame->EditMode(), TEditMode::Object) << static_cast<int32_t>(mode);
    }
    Frame->SetEditMode(TEditMode::EyeDropper);
    EXPECT_EQ(Frame->EditMode(), TEditMode::EyeDropper);
    EXPECT_TRUE(GlobalDocEditor()->MouseInfoHint().contains(QStringLiteral("Eye dropper")));
    // A press in eye-dropper mode with no colour picked only returns to object mode.
    TShape* s = AddShape(MakeRectShape(50, 50, 100, 100));
    QTest::mouseClick(Pb, Qt::LeftButton, {}, QPoint(300, 250));
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    EXPECT_FALSE(s->Selected);
}

// A result of 0 stands for no colour. The first point is on the canvas but beside the square; the
// second has a negative x, left of the canvas edge.
TEST_F(PointerTest, EyeDropperPicksNothingOffTheShapes)
{
    AddShape(MakeRectShape(50, 50, 100, 100));
    EXPECT_EQ(Frame->SelectionPointer().PickCanvasColor({300, 250}), 0u);
    EXPECT_EQ(Frame->SelectionPointer().PickCanvasColor({-10, 75}), 0u);
}

TEST_F(PointerTest, DoubleClickOnASelectedShapeKeepsObjectModeAndTheShapeInPlace)
{
    TShape* s = AddShape(MakeRectShape(50, 50, 100, 100), true);
    // As the platform delivers it: a click, then the double click (a press carrying "double"),
    // then its release.
    QTest::mouseClick(Pb, Qt::LeftButton, {}, QPoint(75, 75));
    // On a widget mouseDClick sends only the double-click event without a release, so the pointer
    // is still down on the next line and the release has to be sent separately.
    QTest::mouseDClick(Pb, Qt::LeftButton, {}, QPoint(75, 75));
    EXPECT_TRUE(Frame->Pointer().Down);
    QTest::mouseRelease(Pb, Qt::LeftButton, {}, QPoint(75, 75));
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    EXPECT_TRUE(s->Selected);
    EXPECT_FALSE(Frame->Pointer().Down);
    EXPECT_NEAR(s->JobBounds().Min.X, 50, PointerTol);
}

TEST_F(PointerTest, ReleaseOnAHiddenCanvasReturns)
{
    TShape* s = AddShape(MakeRectShape(50, 50, 100, 100), true);
    Window->hide();
    // The frame's handlers are called directly, because a hidden window gets no paint that could
    // finish a drag step.
    Frame->CanvasMouseDown(Qt::LeftButton, ssLeft, 75, 75);
    Frame->CanvasMouseMove(ssLeft, 95, 75);
    EXPECT_FALSE(Frame->HasPainted()); // the drag step waits for a paint that never comes
    // Arrives while the step to 95 is still waiting. The final 80 is 50 + (105 - 75); stopping at
    // the first step would have given 70.
    Frame->CanvasMouseMove(ssLeft, 105, 75);
    Frame->CanvasMouseUp(Qt::LeftButton, 0, 105, 75);
    // The release gives up its wait although no paint came, and the flag is set again so that
    // later moves are not held back.
    EXPECT_TRUE(Frame->HasPainted());
    EXPECT_FALSE(Frame->Pointer().Down);
    EXPECT_NEAR(s->JobBounds().Min.X, 80, PointerTol); // the release applies the last point
}

TEST_F(PointerTest, LiveKeyStateFollowsKeyEventsOfAnyWidget)
{
    InstallLiveKeyState();
    EXPECT_FALSE(IsKeyDownAsync(32));
    QTest::keyPress(Frame->KeyCatcher(), Qt::Key_Space);
    EXPECT_TRUE(IsKeyDownAsync(32));
    // Shift goes down while Space is held, so the two keys are tracked side by side. Each is
    // released again before the final checks.
    QTest::keyPress(Frame->KeyCatcher(), Qt::Key_Shift);
    EXPECT_TRUE(IsShiftDown());
    EXPECT_TRUE(IsKeyDownAsync(161)); // either Shift key
    QTest::keyRelease(Frame->KeyCatcher(), Qt::Key_Shift);
    QTest::keyRelease(Frame->KeyCatcher(), Qt::Key_Space);
    EXPECT_FALSE(IsKeyDownAsync(32));
    EXPECT_FALSE(IsShiftDown());
}

// These properties act like buttons: setting one enters its mode even with the value false. Each
// step asks for a mode other than the current one, so each switch shows.
TEST_F(PointerTest, ModePropertiesSwitchWhateverTheirValue)
{
    auto id = [](const char* n) { return PropNameToID(QString::fromLatin1(n)); };
    TDataBool pan(id("PID_bEditMode_Pan"), false);
    EXPECT_TRUE(Frame->SetProperty(&pan));
    EXPECT_EQ(Frame->EditMode(), TEditMode::Pan);
    TDataBool eye(id("PID_bEditMode_EyeDropper"), false);
    EXPECT_TRUE(Frame->SetProperty(&eye));
    EXPECT_EQ(Frame->EditMode(), TEditMode::EyeDropper);
    TDataBool obj(id("PID_bEditMode_Obj"), false);
    EXPECT_TRUE(Frame->SetProperty(&obj));
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    // Through its property sketch mode holds, whereas a bare SetEditMode(Sketch) drops back to
    // object mode in the fall-back test above.
    TDataBool sketch(id("PID_bEditMode_Sketch"), false);
    EXPECT_TRUE(Frame->SetProperty(&sketch));
    EXPECT_EQ(Frame->EditMode(), TEditMode::Sketch);
}
