// The freehand sketch and the vector brush driven through the frame's offscreen canvas with real
// pointer events: the shapes they make, one undo step each, the right button and Esc, Ctrl snapping
// of brush strokes, the Shift resize with its tool bar, and a failing outline welder.
#include "EditingFrameFixtures.h"
#include "document/BezierShape.h"
#include "editor/freehand/FreehandDrawing.h"
#include "editor/freehand/MouseEraser.h"
#include "editor/freehand/SketchTool.h"
#include "editor/job/CutJob.h"
#include "foundation/hub/Datalists.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "render/gl/GLLayerManagerClass.h"
#include <QDoubleSpinBox>
#include "foundation/text/TransText.h"
#include <QLabel>
#include <stdexcept>

namespace {

// Sends synthesized mouse and key events to the canvas and then reads the shape list, the undo
// list and the edit mode to see what a stroke did. A tool has to be active before its stroke,
// entered through a frame property or a tool number; the fixture then plays a list of points as a
// press, small moves and a release. Results are read from the frame's current list, and one shared
// check runs undo and redo over the new shape. Brush settings and the outline welder live outside
// the fixture, so they are reset around each test.
int32_t FreehandToolsId(const char* n) { return PropNameToID(QString::fromLatin1(n)); }

} // namespace

class FreehandToolsTest : public CanvasTest {
protected:
    void SetUp() override
    {
        // The welder is a static member, so a replacement set by one test would still be in place
        // for the next one unless it is cleared here.
        CanvasTest::SetUp();
        ResetEraserSettings();
        TMouseEraser::OutlineWelder = nullptr;
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a failed ASSERT, so a throwing welder is removed
        // although its test stopped halfway.
        TMouseEraser::OutlineWelder = nullptr;
        ResetEraserSettings();
        CanvasTest::TearDown();
    }
    // Presses at the first point, moves through the others in steps of about 2 pixels, releases at
    // the last.
    void Stroke(std::vector<QPoint> pts, Qt::KeyboardModifiers mods = {})
    {
        // The list needs at least one point, since front() and back() of an empty vector are
        // undefined. With a single point the stroke is a press and a release without a move.
        QTest::mousePress(Pb, Qt::LeftButton, mods, pts.front());
        for (size_t i = 1; i < pts.size(); ++i) {
            const QPoint a = pts[i - 1], b = pts[i];
            // From (20, 50) to (220, 60) the distance is 200.25, so ceil(100.12) gives 101 moves.
            // The minimum of 1 keeps two equal points from dividing by zero below and still sends
            // one move.
            const int n = std::max(1, int(std::ceil(std::hypot(b.x() - a.x(), b.y() - a.y()) / 2)));
            // Starts at 1 because the point a has been sent already, and at k == n the sum is
            // exactly b. Multiplying before dividing keeps rounding from adding up along the way.
            for (int k = 1; k <= n; ++k)
                Move(a + (b - a) * k / n, Qt::LeftButton, mods);
        }
        QTest::mouseRelease(Pb, Qt::LeftButton, mods, pts.back());
    }
    int32_t Count() const { return Frame->ShapeList()->Count(); }
    // Null for an empty list, so tests assert the count before they use the result.
    TShape* Last() const { return Count() ? ShapeAt(*Frame->ShapeList(), Count() - 1) : nullptr; }
    // The new shape is one undo step: gone after undo, back with the same bounds after redo.
    void ExpectOneStep(int32_t before)
    {
        // An ASSERT leaves only this helper, not the test that called it. It guards the
        // dereference of Last() in the next line.
        ASSERT_EQ(Count(), before + 1);
        // The bounds are copied by value and Last() is asked again after the redo, so nothing
        // depends on the shape's pointer surviving the undo.
        const TBounds2D b = Last()->JobBounds();
        const int32_t steps = Doc()->UndoList()->Count();
        Frame->dUndoClick();
        EXPECT_EQ(Count(), before);
        Frame->dRedoClick();
        ASSERT_EQ(Count(), before + 1);
        EXPECT_EQ(Last()->JobBounds(), b);
        // Undo followed by redo must leave the undo list at its old length: the redo may neither
        // lose the step nor record another.
        EXPECT_EQ(Doc()->UndoList()->Count(), steps);
    }
    static bool PathIsClosed(TShape* s)
    {
        // Only the last entry decides, so with several contours the last one counts. A null or
        // empty path is reported as not closed.
        std::unique_ptr<TGPGraphicsPath> p = s->BuildJobGraphicsPath(nullptr);
        return p && !p->Entries().empty() && p->Entries().back().Kind == TPathPointKind::Close;
    }
    void EnterSketch()
    {
        TDataBool on(FreehandToolsId("PID_bEditMode_Sketch"), true);
        // The helper returns void because the ASSERT macros need it. Entering has to give both the
        // mode and its mode object, which the strokes rely on.
        ASSERT_TRUE(Frame->SetProperty(&on));
        ASSERT_EQ(Frame->EditMode(), TEditMode::Sketch);
        ASSERT_NE(Frame->Freehand().SketchMode(), nullptr);
    }
};

TEST_F(FreehandToolsTest, SketchStrokeBecomesOneSelectedOutlineShapeAndOneUndoStep)
{
    // Added as selected so that the deselection on entering the mode can be seen, and in green so
    // that the stroke's colour cannot be mistaken for it.
    AddShape(TRefPtr<TShape>(MakeRectShape(300, 200, 320, 220, 0xFF00FF00)), true);
    Frame->SetSelColor(0xFF123456);
    EnterSketch();
    EXPECT_EQ(Frame->SelCount(), 0); // entering the mode deselects
    Stroke({{20, 50}, {220, 60}});
    ASSERT_EQ(Count(), 2);
    TShape* s = Last();
    EXPECT_TRUE(s->Selected);
    EXPECT_EQ(Frame->SelCount(), 1);
    EXPECT_TRUE(s->IsWireframe());
    EXPECT_EQ(s->Col(), 0xFF123456u);
    EXPECT_FALSE(PathIsClosed(s));
    // The stroke runs from the press to the release point (1 px/mm).
    const TBounds2D b = s->JobBounds();
    EXPECT_NEAR(b.Min.X, 20, 0.01);
    EXPECT_NEAR(b.Max.X, 220, 0.01);
    // A sketch is good for one stroke: the release goes back to object mode and drops the mode
    // object.
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    EXPECT_EQ(Frame->Freehand().SketchMode(), nullptr);
    // The rectangle was there before, so the undo has to leave one shape, not none.
    ExpectOneStep(1);
}

TEST_F(FreehandToolsTest, SketchClosesOnItsStartWithin28ScreenPixels)
{
    // The scale is in pixels per millimetre and the gap is in screen pixels between press and
    // release.
    struct Case {
        float scale;
        int gap;
        bool closed;
    };
    // 28 lies on the limit and still closes, 30 is past it. At scale 2 the 26 pixels are only 13
    // mm in the job.
    for (const Case& k : {Case{1, 28, true}, Case{1, 30, false}, Case{2, 26, true}}) {
        Frame->View().SetViewTransform(k.scale, 0, 0);
        // Entered anew on each pass, because the stroke before has ended the mode. Earlier shapes
        // stay in the list, so the count is compared with the one read here.
        EnterSketch();
        const int32_t before = Count();
        Stroke({{20, 20}, {220, 20}, {220, 220}, {20, 220}, {20, 20 + k.gap}});
        ASSERT_EQ(Count(), before + 1) << k.gap;
        EXPECT_EQ(PathIsClosed(Last()), k.closed) << k.scale << " " << k.gap;
        if (k.closed) {
            // The end lies exactly on the start: the outline starts at the press point.
            std::unique_ptr<TGPGraphicsPath> p = Last()->BuildJobGraphicsPath(nullptr);
            // At scale 2 the press at pixel 20 is 10 mm, so the outline has to start at (10, 10).
            EXPECT_EQ(p->Entries().front().Point, TPointF(20 / k.scale, 20 / k.scale));
            // The closing entry carries a point of its own; it is compared without tolerance
            // because a leftover gap would show here.
            EXPECT_EQ(p->Entries().back().Point, p->Entries().front().Point);
        }
    }
}

TEST_F(FreehandToolsTest, ShortStrokeStillMakesAShapeWhenZoomedIn)
{
    Frame->View().SetViewTransform(4, 0, 0);
    EnterSketch();
    // The 20 pixels are less than the 28 within which a sketch closes on its start, yet the shape
    // must keep the full width of the stroke.
    Stroke({{100, 100}, {120, 100}});
    ASSERT_EQ(Count(), 1);
    // 20 pixels at 4 px/mm are 5 mm.
    const TBounds2D b = Last()->JobBounds();
    EXPECT_NEAR(b.Max.X - b.Min.X, 5, 0.01);
}

TEST_F(FreehandToolsTest, RightButtonOrEscLeavesSketchModeWithoutAShape)
{
    EnterSketch();
    // The release follows as well, so that no button counts as held when the sketch is entered
    // again.
    QTest::mousePress(Pb, Qt::RightButton, {}, QPoint(50, 50));
    QTest::mouseRelease(Pb, Qt::RightButton, {}, QPoint(50, 50));
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    EXPECT_EQ(Frame->Freehand().SketchMode(), nullptr);
    EnterSketch();
    // Keys go to the frame's key catcher, not to the canvas widget that gets the mouse events.
    QTest::keyClick(Frame->KeyCatcher(), Qt::Key_Escape);
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    EXPECT_EQ(Count(), 0);
    // Entering and leaving the mode twice must not record an undo step either.
    EXPECT_EQ(Doc()->UndoList()->Count(), 0);
}

TEST_F(FreehandToolsTest, VectorBrushPaintsOneSolidSelectedShape)
{
    // 18 is the number that starts the vector brush throughout these tests.
    ASSERT_TRUE(Frame->CommandTables().HasToolHandler(18));
    for (int32_t tool = 19; tool <= 22; ++tool) // eraser, hole remover, slice brush, knife
        EXPECT_TRUE(Frame->CommandTables().HasToolHandler(tool)) << tool;
    Frame->SetSelColor(0xFF336699);
    ASSERT_TRUE(Frame->CommandTables().PerformTool(18));
    ASSERT_EQ(Frame->EditMode(), TEditMode::Brush);
    ASSERT_NE(Frame->Freehand().MouseEraser(), nullptr);
    ASSERT_NE(Frame->Freehand().EraserTools(), nullptr);
    EXPECT_TRUE(Frame->Freehand().EraserTools()->isVisible());
    EXPECT_EQ(EraserBrushType, 1);
    // The size is a diameter: 20 gives the band from 90 to 110 around y = 100. It is set after the
    // tool has started, because a starting brush takes the tool bar's size.
    EraserBrushSize = 20;
    Stroke({{100, 100}, {200, 100}});
    ASSERT_EQ(Count(), 1);
    TShape* s = Last();
    EXPECT_TRUE(s->Selected);
    EXPECT_FALSE(s->IsWireframe());
    EXPECT_EQ(s->Col(), 0xFF336699u);
    // A band of radius 10 around the stroke with round ends; the outline is refit within a
    // quarter of a pixel. The stroke ends at the last recorded move, at most one 5-pixel step
    // before the release point.
    const TBounds2D b = s->JobBounds();
    EXPECT_NEAR(b.Min.X, 90, 0.5);
    // The last recorded point is at least x = 195; the radius of 10 makes 205, less 0.5 for the
    // refit. The upper limit is 200 + 10 + 0.5.
    EXPECT_GE(b.Max.X, 204.5);
    EXPECT_LE(b.Max.X, 210.5);
    EXPECT_NEAR(b.Min.Y, 90, 0.5);
    EXPECT_NEAR(b.Max.Y, 110, 0.5);
    // The brush stays on by the preference's default.
    EXPECT_EQ(Frame->EditMode(), TEditMode::Brush);
    // Runs while the brush is still active, so undo and redo are also shown to work in brush mode.
    ExpectOneStep(0);
}

TEST_F(FreehandToolsTest, EraserStrokeAcrossARectangleCutsItInOneStep)
{
    // A 200 x 100 rectangle at one pixel per millimetre, an eraser band 20 wide straight down
    // through its middle: the middle is gone, both sides stay, in one undo step.
    Frame->ShapeListUndo().BeginChange(false);
    AddShapeOwned(*Frame->ShapeList(), MakeRectShape(50, 50, 250, 150));
    // The rectangle gets its own undo step, and the steps are counted after it, so the check below
    // sees the eraser's step alone.
    Frame->ShapeListUndo().EndChange(true);
    const int32_t steps = Doc()->UndoList()->Count();
    // Shows that the point hits the rectangle beforehand; otherwise the null after the stroke
    // would prove nothing.
    ASSERT_NE(Frame->ShapeAtPoint(150, 100), nullptr);
    ASSERT_TRUE(Frame->CommandTables().PerformTool(19));
    ASSERT_EQ(EraserBrushType, 2);
    EraserBrushSize = 20;
    // Starts and ends 30 pixels outside the rectangle, so the round ends lie clear of it. The band
    // covers x from 140 to 160, leaving the points probed at 100 and 200 well inside the two
    // halves.
    Stroke({{150, 20}, {150, 180}});
    EXPECT_TRUE(Dialogs->Messages.empty());
    EXPECT_EQ(Doc()->UndoList()->Count(), steps + 1);
    Frame->doObjectmode();
    EXPECT_EQ(Frame->ShapeAtPoint(150, 100), nullptr);
    EXPECT_NE(Frame->ShapeAtPoint(100, 100), nullptr);
    EXPECT_NE(Frame->ShapeAtPoint(200, 100), nullptr);
    Frame->dUndoClick();
    EXPECT_NE(Frame->ShapeAtPoint(150, 100), nullptr);
    Frame->dRedoClick();
    EXPECT_EQ(Frame->ShapeAtPoint(150, 100), nullptr);
}

TEST_F(FreehandToolsTest, BrushEndsWithTheStrokeUnlessKeptOn)
{
    // With the preference off, the release ends the tool, while the brush test above finds it
    // still active by default.
    GlobalDocEditor()->Prefs().KeepDrawVBrush = false;
    ASSERT_TRUE(Frame->CommandTables().PerformTool(18));
    Stroke({{100, 100}, {150, 100}});
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    EXPECT_EQ(Frame->Freehand().MouseEraser(), nullptr);
    // The eraser object is gone by now, but the tool bar still exists and is merely hidden.
    EXPECT_FALSE(Frame->Freehand().EraserTools()->isVisible());
}

TEST_F(FreehandToolsTest, CtrlSnapsBrushMovesWithin15Pixels)
{
    // Pairs the pixel moved to with the point the brush is expected to store.
    struct Case {
        QPoint to;
        TPointF recorded;
    };
    // Both moves start from the press at (100, 100). Ten pixels off the horizontal snap back to y
    // = 100 and keep x = 140; twenty pixels off are recorded as they are.
    for (const Case& k : {Case{{140, 110}, {140, 100}}, Case{{140, 120}, {140, 120}}}) {
        ASSERT_TRUE(Frame->CommandTables().PerformTool(18));
        QTest::mousePress(Pb, Qt::LeftButton, Qt::ControlModifier, QPoint(100, 100));
        Move(k.to, Qt::LeftButton, Qt::ControlModifier);
        ASSERT_NE(Frame->Freehand().MouseEraser(), nullptr);
        // Read while the button is still down, since the release turns the recorded points into a
        // shape.
        EXPECT_EQ(Frame->Freehand().MouseEraser()->ErasePts()->LastPoint(), k.recorded);
        QTest::mouseRelease(Pb, Qt::LeftButton, Qt::ControlModifier, k.to);
    }
    EXPECT_EQ(Count(), 2);
}

TEST_F(FreehandToolsTest, ShiftDragResizesTheBrushAndItsToolBar)
{
    ASSERT_TRUE(Frame->CommandTables().PerformTool(18));
    // The spin box is looked up by its object name, so renaming it in the tool bar makes this
    // null.
    auto* size = Frame->Freehand().EraserTools()->findChild<QDoubleSpinBox*>(QStringLiteral("ComboTrackBarBrushRad"));
    ASSERT_NE(size, nullptr);
    QTest::mousePress(Pb, Qt::LeftButton, Qt::ShiftModifier, QPoint(100, 100));
    Move(QPoint(130, 100), Qt::LeftButton, Qt::ShiftModifier);
    QTest::mouseRelease(Pb, Qt::LeftButton, Qt::ShiftModifier, QPoint(130, 100));
    // The drag covers 30 pixels and the size ends at twice that. The tool bar has to show the same
    // value, as the next brush starts from it.
    EXPECT_FLOAT_EQ(EraserBrushSize, 60);
    EXPECT_DOUBLE_EQ(size->value(), 60);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Frame->EditMode(), TEditMode::Brush); // a resize is no stroke: the brush stays
    // The next brush starts with the tool bar's size.
    QTest::mousePress(Pb, Qt::RightButton, {}, QPoint(100, 100));
    // The press alone leaves the mode, before the release arrives.
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    EXPECT_EQ(Frame->Freehand().MouseEraser(), nullptr);
    QTest::mouseRelease(Pb, Qt::RightButton, {}, QPoint(100, 100)); // no button left held for later tests
    ASSERT_TRUE(Frame->CommandTables().PerformTool(18));
    EXPECT_FLOAT_EQ(EraserBrushSize, 60);
}

TEST_F(FreehandToolsTest, FailingWelderAtTheReleaseLeavesTheDocumentAsItWas)
{
    // Gives the document one shape to keep, so both an added and a lost shape would change the
    // count.
    AddShape(TRefPtr<TShape>(MakeRectShape(10, 10, 50, 50, 0xFF0000FF)), false);
    const int32_t steps = Doc()->UndoList()->Count();
    // Called when the release builds the outline. Qt does not support exceptions that leave an
    // event handler, so the frame has to catch this one and report it as a message.
    TMouseEraser::OutlineWelder = [](const TPathData*, bool) -> std::unique_ptr<TPathData> {
        throw std::runtime_error("weld failed");
    };
    ASSERT_TRUE(Frame->CommandTables().PerformTool(18));
    // Taken just before the stroke, so that only messages from the stroke are counted.
    const size_t shown = Dialogs->Messages.size();
    Stroke({{100, 100}, {200, 120}});
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Doc()->UndoList()->Count(), steps);
    // Asserted because back() of an empty list is undefined.
    ASSERT_EQ(Dialogs->Messages.size(), shown + 1);
    EXPECT_EQ(Dialogs->Messages.back().DlgType, mtError);
    EXPECT_EQ(Frame->ShapeList()->Count(), 1);
    // The brush is still there for the next stroke, which works once the welder does.
    ASSERT_NE(Frame->Freehand().MouseEraser(), nullptr);
    // Null selects the normal welding again, the state the fixture starts with.
    TMouseEraser::OutlineWelder = nullptr;
    Stroke({{100, 100}, {200, 120}});
    EXPECT_EQ(Count(), 2);
}

TEST_F(FreehandToolsTest, BrushPropertyAndHintFollowTheBrush)
{
    // The property leads to the same brush mode as tool 18.
    TDataBool on(FreehandToolsId("PID_bEditMode_Vecbrush"), true);
    ASSERT_TRUE(Frame->SetProperty(&on));
    EXPECT_EQ(Frame->EditMode(), TEditMode::Brush);
    // The expected text goes through the translation too, so the check does not depend on the
    // language.
    EXPECT_EQ(Frame->Freehand().EraserTools()->findChild<QLabel*>(QStringLiteral("lbBrushType"))->text(),
              TransStr(QStringLiteral("(__Vector Brush__)")));
    TPublishedDatalist list;
    Frame->Publish_Properties(&list, pmAddNew);
    // Starts as false, so the check passes only if Get really writes the published value.
    bool b = false;
    ASSERT_NE(list.Find(FreehandToolsId("PID_bEditMode_Vecbrush")), nullptr);
    ASSERT_TRUE(list.Find(FreehandToolsId("PID_bEditMode_Vecbrush"))->Get(b));
    EXPECT_TRUE(b);
    QTest::keyClick(Frame->KeyCatcher(), Qt::Key_Escape);
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    EXPECT_EQ(Frame->Freehand().MouseEraser(), nullptr);
}

TEST_F(FreehandToolsTest, SketchInCutModeGoesToTheWorkingListWithItsUndoStep)
{
    GlobalDocEditor()->SetIsCutMode(true);
    // Puts the document's shapes aside; the frame then works on another list, which is why both
    // lists are counted below.
    Frame->CutJob().BackupShapes();
    TRefList* docList = Frame->CutJob().SavedShapes();
    ASSERT_NE(docList, nullptr);
    const int32_t docCount = docList->Count();
    EnterSketch();
    Stroke({{20, 50}, {220, 60}});
    EXPECT_EQ(Frame->ShapeList()->Count(), 1);
    EXPECT_EQ(docList->Count(), docCount); // the list waiting aside is untouched
    // The step is recorded in the document's own undo list although the shape went to the working
    // list.
    EXPECT_EQ(Doc()->UndoList()->Count(), 1);
    Frame->dUndoClick();
    EXPECT_EQ(Frame->ShapeList()->Count(), 0);
    // Brings the shapes back before cut mode is switched off, the reverse of the order above.
    Frame->CutJob().RestoreShapes();
    GlobalDocEditor()->SetIsCutMode(false);
}

TEST_F(FreehandToolsTest, EscDuringAStrokeDropsItAndTheReleaseDoesNothing)
{
    // Selected on purpose: if the events after Esc were taken as an object drag, this rectangle
    // would move and its bounds would change.
    AddShape(TRefPtr<TShape>(MakeRectShape(10, 10, 50, 50, 0xFF0000FF)), true);
    const int32_t steps = Doc()->UndoList()->Count();
    const TBounds2D was = Last()->JobBounds();
    // Each pass ends in object mode through Esc, so the brush starts from the same state as the
    // sketch.
    for (const bool sketch : {true, false}) {
        if (sketch)
            EnterSketch();
        else
            ASSERT_TRUE(Frame->CommandTables().PerformTool(18));
        QTest::mousePress(Pb, Qt::LeftButton, {}, QPoint(100, 100));
        Move(QPoint(140, 100), Qt::LeftButton);
        QTest::keyClick(Frame->KeyCatcher(), Qt::Key_Escape);
        EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
        // The button is still held, so object mode now gets a move and a release whose press it
        // never handled. Both must pass without effect.
        Move(QPoint(180, 100), Qt::LeftButton);
        QTest::mouseRelease(Pb, Qt::LeftButton, {}, QPoint(180, 100));
        EXPECT_EQ(Count(), 1) << sketch;
        EXPECT_EQ(Doc()->UndoList()->Count(), steps) << sketch;
        EXPECT_EQ(Last()->JobBounds(), was) << sketch;
    }
}
