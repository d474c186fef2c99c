// The frame's hook-ups of its stateful tools: node edits, pen curves, warp edits, brush and knife
// strokes become one undo step each (none when nothing changed), driven with QTest pointer events
// into the canvas at one pixel per millimetre. Brush and knife strokes are handed in directly as the
// brush tool would at its release, in native canvas pixels.
#include "EditingFrameFixtures.h"
#include "document/warp/WarpPresets.h"
#include "editor/commands/PathCommands.h"
#include "curves/BezierCurve.h"
#include "document/warp/WarpShape.h"
#include "document/WarpedShape.h"
#include "editor/nodes/NodeEditing.h"
#include "editor/nodes/NodeEditor.h"
#include "foundation/hub/Datalists.h"
#include "platform/PathData.h"
#include "weld/clipper/ClipperFlatBezierUtils.h"
#include <QPaintEvent>
#include <QRegion>
#include <QTest>

namespace {

// Points travel as whole pixels at one pixel per millimetre: job values agree to float rounding.
constexpr float ToolHookupTol = 1e-3f;

std::vector<TPointF> HookupJobPoints(const TShape* s)
{
    std::vector<TPointF> pts;
    const TBezierCurve* c = s ? s->GetBzr() : nullptr;
    for (int32_t i = 0; c && i < c->PtCount(); ++i) {
        TPointF p;
        int32_t flags = 0;
        c->GetJobPt(i, p, flags);
        pts.push_back(p);
    }
    return pts;
}

bool HasPoint(const std::vector<TPointF>& pts, TPointF p)
{
    for (const TPointF& q : pts)
        if (std::fabs(q.X - p.X) < ToolHookupTol && std::fabs(q.Y - p.Y) < ToolHookupTol)
            return true;
    return false;
}

} // namespace

class ToolHookupTest : public CanvasTest {
protected:
    bool Run(const char* name)
    {
        TActionDatalist actions;
        Frame->Publish_Actions(&actions, false);
        TActionProc p = actions.GetAction(PropID(name));
        if (!p)
            return false;
        p(nullptr);
        return true;
    }
    void Undo() { ASSERT_TRUE(Run("AID_Undo")); }
    void Redo() { ASSERT_TRUE(Run("AID_Redo")); }
    int32_t Steps() const { return Doc()->UndoList()->Count(); }
    int32_t Count() const { return Frame->ShapeList()->Count(); }
    TShape* At(int32_t i) const { return ShapeAt(*Frame->ShapeList(), i); }
    void Drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(Pb, button, {}, from);
        const QPoint mid = (from + to) / 2;
        for (QPoint p : {mid, to})
            Move(p, button);
        QTest::mouseRelease(Pb, button, {}, to);
    }
    void Click(QPoint p, Qt::MouseButton button = Qt::LeftButton) { QTest::mouseClick(Pb, button, {}, p); }
    void Hover(QPoint p) { Move(p, Qt::NoButton); }
    bool SetBoolProperty(const char* name)
    {
        TDataBool d(PropID(name), true);
        return Frame->SetProperty(&d);
    }
    bool Published(const char* name)
    {
        TPublishedDatalist props;
        Frame->Publish_Properties(&props, 0);
        return props.Find(PropID(name)) != nullptr;
    }
};

// --- Node editing --------------------------------------------------------------------------------------------

TEST_F(ToolHookupTest, NodeDragIsOneUndoStepAndUndoReturnsToNodeEditingOnTheRestoredShape)
{
    TShape* s = AddShape(MakeRectShape(50, 50, 150, 150), true);
    const int32_t before = Steps();
    ASSERT_TRUE(Published("PID_bEditMode_Node"));
    ASSERT_TRUE(SetBoolProperty("PID_bEditMode_Node"));
    ASSERT_EQ(Frame->EditMode(), TEditMode::Node);
    ASSERT_NE(Frame->NodeEditing().NodeEditor(), nullptr);
    EXPECT_EQ(Frame->NodeEditing().NodeEditShape(), s);

    Drag({150, 50}, {170, 40});
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_TRUE(HasPoint(HookupJobPoints(At(0)), {170, 40}));
    EXPECT_FALSE(HasPoint(HookupJobPoints(At(0)), {150, 50}));
    EXPECT_EQ(Frame->EditMode(), TEditMode::Node);

    Undo();
    EXPECT_TRUE(HasPoint(HookupJobPoints(At(0)), {150, 50}));
    EXPECT_EQ(Frame->EditMode(), TEditMode::Node);
    ASSERT_NE(Frame->NodeEditing().NodeEditor(), nullptr);
    // The editor works on the list's shape (a restored copy), showing the restored curve.
    EXPECT_EQ(Frame->NodeEditing().NodeEditShape(), At(0));
    auto edited = Frame->NodeEditing().NodeEditor()->BuildCurrentBezierCurve();
    ASSERT_NE(edited, nullptr);
    TPointF p;
    int32_t flags = 0;
    bool restored = false;
    for (int32_t i = 0; i < edited->PtCount(); ++i)
        restored = restored || (edited->GetJobPt(i, p, flags) && std::fabs(p.X - 150) < ToolHookupTol &&
                                std::fabs(p.Y - 50) < ToolHookupTol);
    EXPECT_TRUE(restored);

    Redo();
    EXPECT_TRUE(HasPoint(HookupJobPoints(At(0)), {170, 40}));
    EXPECT_EQ(Frame->NodeEditing().NodeEditShape(), At(0));

    // A second drag after the redo edits the shape as it now is: one more step.
    Drag({170, 40}, {180, 30});
    EXPECT_EQ(Steps(), before + 2);
    EXPECT_TRUE(HasPoint(HookupJobPoints(At(0)), {180, 30}));
    EXPECT_TRUE(HasPoint(HookupJobPoints(At(0)), {150, 150}));
}

TEST_F(ToolHookupTest, NodeEditThatChangesNothingRecordsNoStep)
{
    AddShape(MakeRectShape(50, 50, 150, 150), true);
    Frame->SetEditMode(TEditMode::Node);
    const int32_t before = Steps();
    // A click on a node selects it without moving it; a drag back to where it started moves it
    // nowhere either.
    Click({150, 50});
    Drag({150, 50}, {150, 50});
    EXPECT_EQ(Steps(), before);
    EXPECT_EQ(Frame->EditMode(), TEditMode::Node);
}

TEST_F(ToolHookupTest, NodeEditWhoseShapeVanishedRecordsNoStep)
{
    AddShape(MakeRectShape(50, 50, 150, 150), true);
    Frame->SetEditMode(TEditMode::Node);
    // The shape leaves the list behind the editor's back (as a command that did not end node
    // editing would take it).
    Frame->ShapeListUndo().BeginChange(false);
    Frame->ShapeList()->Extract(0)->Release();
    Frame->ShapeListUndo().EndChange(true);
    const int32_t before = Steps();
    Drag({150, 50}, {170, 40});
    EXPECT_EQ(Steps(), before);
    EXPECT_EQ(Count(), 0);
}

TEST_F(ToolHookupTest, ShapeChangedBehindTheEditorIsNeverOverwrittenWithTheOldCurve)
{
    AddShape(MakeRectShape(50, 50, 150, 150), true);
    Frame->SetEditMode(TEditMode::Node);
    ASSERT_NE(Frame->NodeEditing().NodeEditor(), nullptr);
    // A command moves the shape 20 mm to the right while the editor still shows the old curve.
    Frame->NudgeSelection(39, 20);
    const int32_t before = Steps();
    // A drag from the old corner node: node editing ends, and the press finds empty canvas.
    Drag({50, 50}, {30, 30});
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    EXPECT_EQ(Frame->NodeEditing().NodeEditor(), nullptr);
    EXPECT_EQ(Steps(), before);
    EXPECT_NEAR(At(0)->JobBounds().Min.X, 70, ToolHookupTol);
    EXPECT_TRUE(HasPoint(HookupJobPoints(At(0)), {70, 50}));
}

TEST_F(ToolHookupTest, RemovingEveryNodeDeletesTheShapeInOneStepAndEndsNodeEditing)
{
    AddShape(MakeRectShape(200, 200, 220, 220));
    AddShape(MakeLineShape(50, 50, 150, 50), true);
    Frame->SetEditMode(TEditMode::Node);
    ASSERT_NE(Frame->NodeEditing().NodeEditor(), nullptr);
    const int32_t before = Steps();
    // A double click on an anchor deletes it; one node left is no path. As the platform delivers
    // it: a click, the double click (a press carrying "double"), then its release.
    Click({150, 50});
    QTest::mouseDClick(Pb, Qt::LeftButton, {}, QPoint(150, 50));
    QTest::mouseRelease(Pb, Qt::LeftButton, {}, QPoint(150, 50));
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    EXPECT_EQ(Frame->NodeEditing().NodeEditor(), nullptr);

    Undo();
    ASSERT_EQ(Count(), 2);
    EXPECT_TRUE(HasPoint(HookupJobPoints(At(1)), {150, 50}));
    EXPECT_EQ(Frame->EditMode(), TEditMode::Node);
    EXPECT_EQ(Frame->NodeEditing().NodeEditShape(), At(1));

    Redo();
    EXPECT_EQ(Count(), 1);
    // Nothing is left to edit: object mode.
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    EXPECT_EQ(Frame->NodeEditing().NodeEditor(), nullptr);
}

// Delete or Backspace in node editing with a node chosen deletes that node: the shape stays, node
// editing goes on, one undo step brings the node back. With no node chosen they end node editing
// and delete the selection, the edited shape with it: no outline or node of the removed shape stays
// on the canvas, and one undo step brings the shape back.
TEST_F(ToolHookupTest, DeleteKeyInNodeEditingDeletesTheChosenNodeOrElseTheShape)
{
    for (const uint16_t key : {uint16_t(46), uint16_t(8)}) { // Delete and Backspace
        for (const bool nodeChosen : {true, false}) {
            SCOPED_TRACE(std::to_string(key) + (nodeChosen ? " a node chosen" : " no node chosen"));
            Frame->SetEditMode(TEditMode::Object);
            while (Count() > 0) {
                Frame->ShapeListUndo().BeginChange(false);
                Frame->ShapeList()->Extract(0)->Release();
                Frame->ShapeListUndo().EndChange(true);
            }
            AddShape(MakeRectShape(200, 200, 220, 220));
            AddShape(MakeRectShape(50, 50, 150, 150), true);
            Frame->SetEditMode(TEditMode::Node);
            ASSERT_NE(Frame->NodeEditing().NodeEditor(), nullptr);
            Click(nodeChosen ? QPoint(150, 50) : QPoint(100, 100));
            const int32_t before = Steps();
            uint16_t k = key;
            QChar ch;
            Frame->KeyCatcherKeyDown(k, ch, Qt::NoModifier);
            EXPECT_EQ(k, 0);
            EXPECT_EQ(Steps(), before + 1);
            if (nodeChosen) {
                ASSERT_EQ(Count(), 2);
                EXPECT_EQ(Frame->EditMode(), TEditMode::Node);
                EXPECT_EQ(Frame->NodeEditing().NodeEditShape(), At(1));
                const std::vector<TPointF> pts = HookupJobPoints(At(1));
                EXPECT_FALSE(HasPoint(pts, {150, 50}));
                for (TPointF kept : {TPointF{50, 50}, TPointF{150, 150}, TPointF{50, 150}})
                    EXPECT_TRUE(HasPoint(pts, kept)) << kept.X << "," << kept.Y;
                Undo();
                ASSERT_EQ(Count(), 2);
                EXPECT_TRUE(HasPoint(HookupJobPoints(At(1)), {150, 50}));
            } else {
                EXPECT_EQ(Count(), 1);
                EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
                EXPECT_EQ(Frame->NodeEditing().NodeEditor(), nullptr);
                EXPECT_EQ(Frame->NodeEditing().NodeEditShape(), nullptr);
                Undo();
                EXPECT_EQ(Count(), 2);
            }
        }
    }
}

// Nodes chosen with a band all go at once; a contour keeps at least one node.
TEST_F(ToolHookupTest, DeleteKeyDeletesEveryNodeChosenWithABand)
{
    AddShape(MakeRectShape(50, 50, 150, 150), true);
    Frame->SetEditMode(TEditMode::Node);
    ASSERT_NE(Frame->NodeEditing().NodeEditor(), nullptr);
    // A band round the two right-hand corners.
    Drag({140, 40}, {160, 160});
    ASSERT_EQ(Frame->NodeEditing().NodeEditor()->CountSelected(), 2);
    const int32_t before = Steps();
    uint16_t k = 46;
    QChar ch;
    Frame->KeyCatcherKeyDown(k, ch, Qt::NoModifier);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(Steps(), before + 1);
    ASSERT_EQ(Count(), 1);
    const std::vector<TPointF> pts = HookupJobPoints(At(0));
    EXPECT_FALSE(HasPoint(pts, {150, 50}));
    EXPECT_FALSE(HasPoint(pts, {150, 150}));
    EXPECT_TRUE(HasPoint(pts, {50, 50}));
    EXPECT_TRUE(HasPoint(pts, {50, 150}));
    EXPECT_EQ(Frame->EditMode(), TEditMode::Node);
}

TEST_F(ToolHookupTest, ClickOnAnotherCurvesOutlineSwitchesTheEditorToIt)
{
    TShape* a = AddShape(MakeRectShape(50, 50, 100, 100), true);
    TShape* b = AddShape(MakeRectShape(200, 50, 250, 100));
    Frame->SetEditMode(TEditMode::Node);
    ASSERT_EQ(Frame->NodeEditing().NodeEditShape(), a);
    // Empty canvas: the editor stays on its shape.
    Click({150, 200});
    EXPECT_EQ(Frame->NodeEditing().NodeEditShape(), a);
    // On b's left edge.
    Click({200, 75});
    EXPECT_EQ(Frame->EditMode(), TEditMode::Node);
    EXPECT_EQ(Frame->NodeEditing().NodeEditShape(), b);
    EXPECT_TRUE(b->Selected);
    EXPECT_FALSE(a->Selected);
}

TEST_F(ToolHookupTest, NodeModeNeedsOneCurveOrWarpAndEscapeEndsIt)
{
    // Nothing selected, or two shapes: no node editing.
    Frame->SetEditMode(TEditMode::Node);
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    AddShape(MakeRectShape(50, 50, 100, 100), true);
    AddShape(MakeRectShape(150, 50, 200, 100), true);
    EXPECT_FALSE(Published("PID_bEditMode_Node"));
    Frame->SetEditMode(TEditMode::Node);
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    EXPECT_EQ(Frame->NodeEditing().NodeEditor(), nullptr);

    Frame->SelectShape(At(0), false);
    Frame->SetEditMode(TEditMode::Node);
    ASSERT_EQ(Frame->EditMode(), TEditMode::Node);
    uint16_t key = 27; // VK_ESCAPE
    QChar ch;
    Frame->KeyCatcherKeyDown(key, ch, {});
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    EXPECT_EQ(Frame->NodeEditing().NodeEditor(), nullptr);
}

// --- Pen ------------------------------------------------------------------------------------------------------

TEST_F(ToolHookupTest, PenCurveFinishedWithEnterIsOneOpenCurveShape)
{
    AddShape(MakeRectShape(300, 200, 350, 250), true);
    Frame->SetSelColor(0x00336699);
    const int32_t before = Steps();
    ASSERT_TRUE(SetBoolProperty("PID_bEditMode_Pen"));
    ASSERT_EQ(Frame->EditMode(), TEditMode::Pen);
    EXPECT_EQ(Frame->SelCount(), 0);
    EXPECT_TRUE(GlobalDocEditor()->MouseInfoHint().contains(QStringLiteral("Pen Tool")));
    for (QPoint p : {QPoint(50, 50), QPoint(150, 50), QPoint(150, 120)})
        Click(p);
    // Adding nodes records nothing until the curve is finished.
    EXPECT_EQ(Steps(), before);
    uint16_t key = 13; // VK_RETURN
    QChar ch;
    Frame->KeyCatcherKeyDown(key, ch, {});
    EXPECT_EQ(key, 0);
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    ASSERT_EQ(Count(), 2);
    auto* made = dynamic_cast<TBezierShape*>(At(1));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Name(), QStringLiteral("(__Curve__)"));
    EXPECT_EQ(made->Col(), 0xFF336699u);
    EXPECT_EQ(made->LayerID(), GlobalDocEditor()->GetActiveLayerID());
    EXPECT_FALSE(made->IsSolid());
    EXPECT_TRUE(made->Selected);
    EXPECT_EQ(Frame->SelCount(), 1);
    const auto pts = HookupJobPoints(made);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_TRUE(HasPoint(pts, {150, 120}));

    Undo();
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    EXPECT_EQ(Frame->NodeEditing().NodeEditor(), nullptr);
    Redo();
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(HookupJobPoints(At(1)).size(), 3u);
}

TEST_F(ToolHookupTest, PenCurveClosedOnItsFirstNodeIsSolid)
{
    Frame->SetEditMode(TEditMode::Pen);
    for (QPoint p : {QPoint(50, 50), QPoint(150, 50), QPoint(150, 150), QPoint(50, 50)})
        Click(p);
    // The close offers "Close and finish" under the pointer; take it.
    const TNodeEditStateBase* editor = Frame->NodeEditing().NodeEditor();
    const TContextMiniMenu* m = editor ? editor->MiniMenu() : nullptr;
    ASSERT_NE(m, nullptr);
    ASSERT_GE(m->ItemCount(), 1);
    const TRect& b = m->Items(0)->Bounds;
    const QPoint row(int(m->PopupX() + (b.Left + b.Right) / 2), int(m->PopupY() + (b.Top + b.Bottom) / 2));
    Hover(row);
    Click(row);
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    ASSERT_EQ(Count(), 1);
    auto* made = dynamic_cast<TBezierShape*>(At(0));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsSolid());
    EXPECT_TRUE(made->IsClosed());
}

TEST_F(ToolHookupTest, PenWithFewerThanTwoNodesMakesNothing)
{
    const int32_t before = Steps();
    Frame->SetEditMode(TEditMode::Pen);
    Click({50, 50});
    EXPECT_TRUE(Frame->ProcessEnterPress());
    EXPECT_EQ(Steps(), before);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    // Outside the pen, Enter is not taken.
    EXPECT_FALSE(Frame->ProcessEnterPress());
}

// --- Brush and knife strokes ----------------------------------------------------------------------------------

namespace {

// A closed square stroke outline in native canvas pixels.
std::unique_ptr<TPathData> SquareStroke(float x0, float y0, float x1, float y1)
{
    auto p = std::make_unique<TPathData>();
    p->MoveTo({x0, y0});
    p->LineTo({x1, y0});
    p->LineTo({x1, y1});
    p->LineTo({x0, y1});
    p->ClosePath();
    return p;
}

float ToolHookupArea(const TBounds2D& b) { return (b.Max.X - b.Min.X) * (b.Max.Y - b.Min.Y); }

// A path shape whose flattening raises, as a failing welder input would.
class TRaisingShape : public TBezierShape {
public:
    using TBezierShape::TBezierShape;
    void FlattenTo(TRefList&) const override { throw std::runtime_error("welder failed"); }
    TRefPtr<TShape> Clone() const override
    {
        auto c = MakeRef<TRaisingShape>(GetBzr()->Clone());
        CopyBaseTo(c.Get());
        return c;
    }
};

} // namespace

TEST_F(ToolHookupTest, VectorBrushStrokeIsOneNewSolidShapeSelectedAlone)
{
    TShape* old = AddShape(MakeRectShape(200, 200, 250, 250), true);
    Frame->SetSelColor(0x00124578);
    const int32_t before = Steps();
    // The view is shifted: the stroke's native pixels reach job millimetres through it.
    Frame->View().SetViewTransform(2, 10, 20);
    Frame->NodeEditing().ApplyBrushStroke(SquareStroke(50, 60, 150, 120).get(), true, false, woNone);
    EXPECT_EQ(Steps(), before + 1);
    ASSERT_EQ(Count(), 2);
    auto* made = dynamic_cast<TBezierShape*>(At(1));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsSolid());
    EXPECT_FALSE(made->IsWireframe());
    EXPECT_EQ(made->Col(), 0xFF124578u);
    EXPECT_EQ(made->LayerID(), GlobalDocEditor()->GetActiveLayerID());
    EXPECT_TRUE(made->Selected);
    EXPECT_FALSE(old->Selected);
    EXPECT_EQ(Frame->SelCount(), 1);
    const TBounds2D b = made->JobBounds();
    EXPECT_NEAR(b.Min.X, 20, ToolHookupTol);
    EXPECT_NEAR(b.Min.Y, 20, ToolHookupTol);
    EXPECT_NEAR(b.Max.X, 70, ToolHookupTol);
    EXPECT_NEAR(b.Max.Y, 50, ToolHookupTol);
    Undo();
    EXPECT_EQ(Count(), 1);
    Redo();
    EXPECT_EQ(Count(), 2);
}

TEST_F(ToolHookupTest, EraserWithASelectionClipsOnlyTheSelectedShapes)
{
    TShape* a = AddShape(MakeRectShape(40, 40, 160, 160), true);
    TShape* b = AddShape(MakeRectShape(180, 40, 260, 160));
    const float areaA = ToolHookupArea(a->JobBounds());
    const int32_t before = Steps();
    // A band across both shapes: the lower part of a is erased, b is left alone.
    Frame->NodeEditing().ApplyBrushStroke(SquareStroke(20, 100, 300, 200).get(), false, Frame->SelCount() == 0,
                                          woPunchOut);
    EXPECT_EQ(Steps(), before + 1);
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(At(1), b); // untouched shapes keep their place in depth
    const TBounds2D r = At(0)->JobBounds();
    EXPECT_NEAR(r.Min.Y, 40, ToolHookupTol);
    EXPECT_NEAR(r.Max.Y, 100, 0.01f); // the welder's grid rounds (1e-2 mm)
    EXPECT_LT(ToolHookupArea(r), areaA);
    Undo();
    ASSERT_EQ(Count(), 2);
    EXPECT_NEAR(At(0)->JobBounds().Max.Y, 160, ToolHookupTol);
    Redo();
    EXPECT_NEAR(At(0)->JobBounds().Max.Y, 100, 0.01f);
}

TEST_F(ToolHookupTest, EraserWithNothingSelectedClipsEveryHittableShape)
{
    AddShape(MakeRectShape(40, 40, 160, 160));
    AddShape(MakeRectShape(180, 40, 260, 160));
    Frame->NodeEditing().ApplyBrushStroke(SquareStroke(20, 100, 300, 200).get(), false, Frame->SelCount() == 0,
                                          woPunchOut);
    ASSERT_EQ(Count(), 2);
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_NEAR(At(i)->JobBounds().Max.Y, 100, 0.01f) << i;
}

TEST_F(ToolHookupTest, StrokesThatChangeNothingRecordNoStep)
{
    TShape* a = AddShape(MakeRectShape(40, 40, 100, 100), true);
    const int32_t before = Steps();
    // Far from the shape, a nil path, a single point.
    Frame->NodeEditing().ApplyBrushStroke(SquareStroke(250, 200, 300, 250).get(), false, false, woPunchOut);
    Frame->NodeEditing().ApplyBrushStroke(nullptr, true, false, woNone);
    TPathData dot;
    dot.MoveTo({50, 50});
    Frame->NodeEditing().ApplyKnifeCut(&dot);
    Frame->NodeEditing().ApplyKnifeCut(nullptr);
    TPathData miss;
    miss.MoveTo({0, 200});
    miss.LineTo({390, 200});
    Frame->NodeEditing().ApplyKnifeCut(&miss);
    EXPECT_EQ(Steps(), before);
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(At(0), a);
}

TEST_F(ToolHookupTest, RaisingWelderAtABrushStrokeLeavesTheDocumentAsItWas)
{
    auto raising = MakeRef<TRaisingShape>(MakeRectCurve(40, 40, 160, 160));
    AddShape(TRefPtr<TShape>(raising), true);
    const int32_t before = Steps();
    const size_t shown = Dialogs->Messages.size();
    Frame->NodeEditing().ApplyBrushStroke(SquareStroke(20, 100, 300, 200).get(), false, false, woPunchOut);
    EXPECT_EQ(Steps(), before);
    EXPECT_EQ(Frame->ShapeListUndo().OpenBrackets(), 0);
    ASSERT_EQ(Count(), 1);
    EXPECT_NEAR(At(0)->JobBounds().Max.Y, 160, ToolHookupTol);
    EXPECT_EQ(Dialogs->Messages.size(), shown + 1);
}

TEST_F(ToolHookupTest, KnifeWithNothingSelectedCutsEveryShapeAndSelectsOneSide)
{
    AddShape(MakeRectShape(50, 50, 150, 100));
    AddShape(MakeRectShape(200, 50, 300, 100));
    const int32_t before = Steps();
    // Only the first and last points count.
    TPathData stroke;
    stroke.MoveTo({20, 75});
    stroke.LineTo({200, 90});
    stroke.LineTo({380, 75});
    Frame->NodeEditing().ApplyKnifeCut(&stroke);
    EXPECT_EQ(Steps(), before + 1);
    ASSERT_EQ(Count(), 4);
    int32_t selectedAbove = 0, selectedBelow = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        const TBounds2D b = At(i)->JobBounds();
        const bool above = (b.Min.Y + b.Max.Y) / 2 < 75;
        EXPECT_NEAR(above ? b.Max.Y : b.Min.Y, 75, 0.01f) << i;
        (above ? selectedAbove : selectedBelow) += At(i)->Selected ? 1 : 0;
    }
    // The pieces on the right of the line's direction (screen y grows downwards: above it).
    EXPECT_EQ(selectedAbove, 2);
    EXPECT_EQ(selectedBelow, 0);
    EXPECT_EQ(Frame->SelCount(), 2);
    Undo();
    EXPECT_EQ(Count(), 2);
    Redo();
    EXPECT_EQ(Count(), 4);
}

TEST_F(ToolHookupTest, KnifeWithASelectionCutsOnlyTheSelectedShapes)
{
    AddShape(MakeRectShape(50, 50, 150, 100), true);
    TShape* b = AddShape(MakeRectShape(200, 50, 300, 100));
    TPathData stroke;
    stroke.MoveTo({20, 75});
    stroke.LineTo({380, 75});
    Frame->NodeEditing().ApplyKnifeCut(&stroke);
    ASSERT_EQ(Count(), 3);
    EXPECT_NE(Frame->ShapeList()->IndexOf(b), -1);
}

// In a large list, a knife cut or a brush clip moves each list entry a few times at most (taking the
// cut shapes out one at a time moved every entry behind each of them).
TEST_F(ToolHookupTest, KnifeAndBrushClipThroughManyShapesMoveEachListEntryAFewTimes)
{
    constexpr int kPairs = 300;
    constexpr float kEnd = kPairs * 15 + 10;
    for (const bool knife : {true, false}) {
        SCOPED_TRACE(knife ? "knife" : "brush clip");
        Frame->ShapeList()->FreeRefs();
        for (int i = 0; i < kPairs; ++i) {
            const float x = float(i) * 15;
            AddShape(MakeRectShape(x, 50, x + 10, 100));
            AddShape(MakeRectShape(x, 200, x + 10, 250)); // away from the stroke: stays whole
        }
        const int64_t shifted = Frame->ShapeList()->EntriesShifted();
        if (knife) {
            TPathData stroke;
            stroke.MoveTo({-10, 75});
            stroke.LineTo({kEnd, 75});
            Frame->NodeEditing().ApplyKnifeCut(&stroke);
        } else {
            Frame->NodeEditing().ApplyBrushStroke(SquareStroke(-10, 60, kEnd, 90).get(), false, true, woPunchOut);
        }
        // The knife splits each crossed shape in two; the clip leaves one shape with two outlines.
        EXPECT_EQ(Count(), (knife ? 3 : 2) * kPairs);
        EXPECT_LE(Frame->ShapeList()->EntriesShifted() - shifted, 4 * kPairs);
    }
}

// --- Warp editing -------------------------------------------------------------------------------------------

TEST_F(ToolHookupTest, WarpNodeDragIsOneStepAndUndoReturnsToWarpEditing)
{
    AddShape(MakeRectShape(100, 100, 200, 200), true);
    Frame->PathOps().WarpSelection(TWarpPreset::Mesh);
    ASSERT_EQ(Frame->EditMode(), TEditMode::Node);
    ASSERT_NE(Frame->NodeEditing().CurrWarpShape(), nullptr);
    auto* g = dynamic_cast<TWarpedGroup*>(At(0));
    ASSERT_NE(g, nullptr);
    const TBounds2D b0 = g->JobBounds();
    // A warp node on the canvas, searched pixel by pixel over the group and its margin; a handle
    // takes a press within 8 pixels, the search within 1.
    QPoint node(-1, -1);
    for (int y = 80; y <= 220 && node.x() < 0; ++y)
        for (int x = 80; x <= 220 && node.x() < 0; ++x)
            if (Frame->NodeEditing().CurrWarpShape()->GetNodeAt({float(x), float(y)}, 0.125f) >= 0)
                node = QPoint(x, y);
    ASSERT_GE(node.x(), 0);
    const int32_t before = Steps();
    // A drag of one pixel is no edit.
    Drag(node, node + QPoint(1, 0));
    EXPECT_EQ(Steps(), before);

    Drag(node, node + QPoint(-30, -25));
    EXPECT_EQ(Steps(), before + 1);
    auto* g1 = dynamic_cast<TWarpedGroup*>(At(0));
    ASSERT_NE(g1, nullptr);
    const TBounds2D b1 = g1->JobBounds();
    EXPECT_GT(ToolHookupArea(b1), ToolHookupArea(b0));
    EXPECT_EQ(Frame->EditMode(), TEditMode::Node);

    Undo();
    auto* g2 = dynamic_cast<TWarpedGroup*>(At(0));
    ASSERT_NE(g2, nullptr);
    EXPECT_NEAR(ToolHookupArea(g2->JobBounds()), ToolHookupArea(b0), 0.01f);
    EXPECT_EQ(Frame->EditMode(), TEditMode::Node);
    ASSERT_NE(Frame->NodeEditing().CurrWarpShape(), nullptr);
    // The warp being edited is the restored one: the node is back where it was.
    EXPECT_GE(Frame->NodeEditing().CurrWarpShape()->GetNodeAt({float(node.x()), float(node.y())}, 1), 0);
    Redo();
    EXPECT_NEAR(ToolHookupArea(At(0)->JobBounds()), ToolHookupArea(b1), 0.01f);

    // The right button leaves warp editing.
    Click({350, 280}, Qt::RightButton);
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    EXPECT_EQ(Frame->NodeEditing().CurrWarpShape(), nullptr);
}

// Leaving warp editing repaints the places of the warp's handles: none is left on the canvas, also
// the handles outside the shape's selection frame.
TEST_F(ToolHookupTest, LeavingWarpEditingRepaintsWhereItsHandlesWere)
{
    Window->resize(900, 700);
    for (int i = 0; i < 1000 && (Pb->width() < 800 || Frame->View().ResizeSettlePending()); ++i)
        QTest::qWait(10);
    ASSERT_FALSE(Frame->View().ResizeSettlePending());
    Frame->View().SetViewTransform(1, 0, 0);
    AddShape(MakeRectShape(300, 250, 600, 430), true);
    Frame->PathOps().WarpSelection(TWarpPreset::Globe);
    ASSERT_EQ(Frame->EditMode(), TEditMode::Node);
    ASSERT_NE(Frame->NodeEditing().CurrWarpShape(), nullptr);
    const TBounds2D box = At(0)->JobBounds();
    // The handles of the warp, away from the shape's frame and its handles.
    std::vector<QPoint> handles;
    for (int y = 0; y < Pb->height(); ++y)
        for (int x = 0; x < Pb->width(); ++x)
            if ((x < box.Min.X - 12 || x > box.Max.X + 12 || y < box.Min.Y - 12 || y > box.Max.Y + 12) &&
                Frame->NodeEditing().CurrWarpShape()->GetNodeAt({float(x), float(y)}, 0.125f) >= 0)
                handles.push_back(QPoint(x, y));
    ASSERT_FALSE(handles.empty());
    QCoreApplication::processEvents();
    struct TPaintedRegion : QObject {
        QRegion Painted;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                Painted += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } hook;
    Pb->installEventFilter(&hook);
    uint16_t key = 27; // VK_ESCAPE
    QChar ch;
    Frame->KeyCatcherKeyDown(key, ch, {});
    ASSERT_EQ(Frame->EditMode(), TEditMode::Object);
    QTest::qWait(50);
    QCoreApplication::processEvents();
    Pb->removeEventFilter(&hook);
    for (const QPoint& h : handles)
        EXPECT_TRUE(hook.Painted.contains(h)) << h.x() << "," << h.y();
}

TEST_F(ToolHookupTest, ShiftHeldWhenNodeEditingStartsAllowsAppendingNodes)
{
    AddShape(MakeLineShape(50, 50, 150, 50), true);
    Frame->SetEditMode(TEditMode::Node);
    ASSERT_NE(Frame->NodeEditing().NodeEditor(), nullptr);
    EXPECT_FALSE(Frame->NodeEditing().NodeEditor()->CanAppend());
    Frame->SetEditMode(TEditMode::Object);
    QTest::keyPress(Pb, Qt::Key_Shift);
    Frame->SetEditMode(TEditMode::Node);
    QTest::keyRelease(Pb, Qt::Key_Shift);
    ASSERT_NE(Frame->NodeEditing().NodeEditor(), nullptr);
    EXPECT_TRUE(Frame->NodeEditing().NodeEditor()->CanAppend());
}
