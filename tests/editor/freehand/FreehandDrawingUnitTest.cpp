// The freehand drawing driven through a fake host and view (no editing frame): the brush tools it
// installs, the commit each brush type's payload goes to, and a brush whose mode the host refuses.
#include "editor/freehand/FreehandDrawing.h"
#include "editor/nodes/NodeEditing.h"
#include "editor/nodes/NodeEditingHost.h"
#include "editor/view/SelectionInfoLayer.h"
#include "../FakeEditorHost.h"
#include "editor/freehand/MouseEraser.h"
#include "editor/view/EditorHost.h"
#include "editor/view/ToolCommand.h"
#include "../IdentityView.h"
#include "editor/view/ViewInterfaces.h"
#include "document/ShapeBase.h"
#include "platform/PathData.h"
#include "weld/clipper/ClipperFlatBezierUtils.h"
#include <QWidget>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace freehand_drawing_test {

// A selection count without shapes, the tool table, the host and canvas widgets, and a log of the calls.
class TFakeHost : public TFakeEditorHost, public INodeEditingHost {
public:
    // Returned by SelCount, so a test can choose between clipping all shapes and clipping the
    // selected ones without making any.
    int32_t Selected = 0;
    // When set, a request for brush mode is logged but Mode keeps its old value.
    bool RefuseBrushMode = false;
    std::vector<std::string> Log;
    std::vector<int32_t> ToolOrder;
    // The two possible parents of the brush tool bar; which one it has tells whether the bar is in
    // use on the canvas or put away.
    QWidget HostWidget;
    QWidget CanvasWidget;

    TFakeHost() { CurrentColor = 0xFF000000; }
    int32_t SelCount() const override { return Selected; }
    void BeginChange(bool) override { Log.push_back("Begin"); }
    void BeginSelectionChange() override { Log.push_back("Begin"); }
    void BeginAddingShapes(bool) override { Log.push_back("Begin"); }
    void EndChange(bool) override { Log.push_back("End"); }
    void AbortChange() override { Log.push_back("Abort"); }
    void Guard(const QString& What, const std::function<void()>& F) override
    {
        // Logged before the call, so the guard's entry stands ahead of whatever the guarded
        // function logs. Nothing is caught here, so an exception would reach the test.
        Log.push_back("Guard " + What.toStdString());
        F();
    }
    // As the frame's: leaving brush mode goes through the freehand drawing; brush mode may be refused.
    void SetEditMode(TEditMode Value) override
    {
        // Logged before the refusal, so a refused request still shows in the log.
        Log.push_back("SetEditMode " + std::to_string(int(Value)));
        if (Value == TEditMode::Brush && RefuseBrushMode)
            return;
        // The drawing is told while Mode still holds the old mode. The pointer is null when no
        // drawing is attached, and then only Mode changes.
        if (Drawing)
            Drawing->LeaveFreehandMode(Value);
        Mode = Value;
    }
    void SetToolHandler(int32_t ToolNo, std::function<void()> Handler) override
    {
        // Keeps the order of installation; the base class stores the handler, which a test can
        // then run from Tools.
        ToolOrder.push_back(ToolNo);
        TFakeEditorHost::SetToolHandler(ToolNo, std::move(Handler));
    }
    // The interface wants a mutable widget from a const method, hence the cast; the widget itself
    // is a plain member and not const.
    QWidget* Host() const override { return const_cast<QWidget*>(&HostWidget); }
    QWidget* Canvas() const override { return const_cast<QWidget*>(&CanvasWidget); }
    bool SelectShape(TShape*, bool) override { return false; }

    // INodeEditingHost: the node editing below is only watched.
    int32_t SetShapeAutoIDs() override { return 0; }
    bool FindShapeByID(int32_t, TShape*&, int32_t&) const override { return false; }
    TMouseData MakeMouseData(TShiftState, float, float) const override { return TMouseData(); }

    TFreehandDrawing* Drawing = nullptr;
    TSelectionInfoLayer SelectionInfo{*this};
};

// The node editing's commits, logged into the host's log instead of made.
class TWatchedNodeEditing : public TNodeEditing {
public:
    // One fake stands in for every host the node editing asks for. Its log is held by reference,
    // so commits and host calls fall into one sequence, and the host must outlive this object.
    TWatchedNodeEditing(TFakeHost& Host, IGLViewLayer& View) : TNodeEditing(Host, Host, View, Host, Host.SelectionInfo), FLog(Host.Log) {}
    void ApplyBrushStroke(const TPathData* Path, bool AsNewShape, bool AllSelected, uint8_t ClipOp) override
    {
        // A null path is written as -1, which keeps it apart from an empty path with 0 points.
        FLog.push_back("Stroke " + std::to_string(Path ? Path->Count() : -1) + (AsNewShape ? " new" : " clip") +
                       (AllSelected ? " all" : " selected") + " op" + std::to_string(ClipOp));
    }
    void ApplyKnifeCut(const TPathData* Path) override
    {
        FLog.push_back("Knife " + std::to_string(Path ? Path->Count() : -1));
    }

private:
    std::vector<std::string>& FLog;
};

class FreehandDrawingUnitTest : public ::testing::Test {
protected:
    // The host is built before the drawing, so the link back to it can only be made here.
    void SetUp() override { Host.Drawing = &Drawing; }
    void TearDown() override
    {
        // The tools are freed while the host and its widgets still exist. The eraser settings are
        // global, so without the reset one test's brush type and knife mode would carry over into
        // the next.
        Drawing.FreeTools();
        ResetEraserSettings();
    }

    // The order of these members matters: the node editing takes the host and view, and the
    // drawing takes all three. Destruction runs the other way, so the drawing goes first.
    TFakeHost Host;
    corvane::test::TIdentityView View;
    TWatchedNodeEditing NodeEditing{Host, View};
    TFreehandDrawing Drawing{Host, Host, View, NodeEditing};
};

// A path of the given number of points: Line(3) runs through (0, 0), (10, 5) and (20, 10), and
// Line(1) is only the starting move.
TPathData Line(int32_t Points)
{
    TPathData p;
    p.MoveTo({0, 0});
    for (int32_t i = 1; i < Points; ++i)
        p.LineTo({float(10 * i), float(5 * i)});
    return p;
}

} // namespace freehand_drawing_test

using namespace freehand_drawing_test;

TEST_F(FreehandDrawingUnitTest, EachBrushTypesPayloadGoesToItsCommit)
{
    // Types 0 and 6 lie just outside the valid range and must return false. Type 1 adds a new
    // shape, 2 to 4 clip with their own operation, and 5 is the knife.
    const TPathData path = Line(3);
    // Nothing selected: the clips take every shape.
    for (int32_t type = 0; type <= 6; ++type)
        EXPECT_EQ(Drawing.ApplyBrushPayload(path, type), type >= 1 && type <= 5) << type;
    // Type 2 is sent again with only the selection count changed, so its entry turns from "clip
    // all" into "clip selected".
    Host.Selected = 2;
    EXPECT_TRUE(Drawing.ApplyBrushPayload(path, 2));
    // A payload of one point goes nowhere.
    EXPECT_FALSE(Drawing.ApplyBrushPayload(Line(1), 1));
    // Six entries for nine payloads: the two types out of range and the single point reached no
    // commit.
    EXPECT_EQ(Host.Log, (std::vector<std::string>{
                            "Stroke 3 new all op" + std::to_string(woNone),
                            "Stroke 3 clip all op" + std::to_string(woPunchOut),
                            "Stroke 3 clip all op" + std::to_string(woHolePunch),
                            "Stroke 3 clip all op" + std::to_string(woSlice),
                            "Knife 3",
                            "Stroke 3 clip selected op" + std::to_string(woPunchOut),
                        }));
}

TEST_F(FreehandDrawingUnitTest, InstallPutsTheFiveBrushToolsInOrderEachStartingItsBrushUnderTheGuard)
{
    Drawing.Install(Host);
    EXPECT_EQ(Host.ToolOrder, (std::vector<int32_t>{TFreehandDrawing::tcVectorBrush, TFreehandDrawing::tcEraserBrush,
                                                    TFreehandDrawing::tcHoleEraser, TFreehandDrawing::tcSliceBrush,
                                                    TFreehandDrawing::tcKnife}));
    // Runs the handler as a click on the tool would. The log below holds only this call's two
    // entries, so Install itself asked nothing of the host.
    Host.Tools.at(TFreehandDrawing::tcKnife)();
    EXPECT_EQ(Host.Log, (std::vector<std::string>{"Guard SelectBrushTool",
                                                  "SetEditMode " + std::to_string(int(TEditMode::Brush))}));
    ASSERT_NE(Drawing.MouseEraser(), nullptr);
    EXPECT_TRUE(Drawing.HasFreehandTool(TEditMode::Brush));
    // The brush counts as a freehand tool for its own mode only.
    EXPECT_FALSE(Drawing.HasFreehandTool(TEditMode::Sketch));
    EXPECT_TRUE(EraserKnifeMode);
    EXPECT_EQ(EraserBrushType, 5);
    // The tool bar sits on the canvas while the brush is on.
    ASSERT_NE(Drawing.EraserTools(), nullptr);
    EXPECT_EQ(Drawing.EraserTools()->parentWidget(), &Host.CanvasWidget);
    EXPECT_FALSE(Drawing.EraserTools()->isHidden());
}

TEST_F(FreehandDrawingUnitTest, ABrushWhoseModeTheHostRefusesIsFreedAndItsToolBarStaysOff)
{
    Host.RefuseBrushMode = true;
    // The refusal shows only in the host's mode, which stays at Object. The eraser must then be
    // gone, while the tool bar has been created but stays hidden on the host widget.
    Drawing.SelectBrushTool(1);
    EXPECT_EQ(Host.Mode, TEditMode::Object);
    EXPECT_EQ(Drawing.MouseEraser(), nullptr);
    EXPECT_FALSE(Drawing.HasFreehandTool(TEditMode::Brush));
    ASSERT_NE(Drawing.EraserTools(), nullptr);
    EXPECT_EQ(Drawing.EraserTools()->parentWidget(), &Host.HostWidget);
    EXPECT_TRUE(Drawing.EraserTools()->isHidden());
    // A kind without its document change starts nothing.
    Drawing.SelectBrushTool(5);
    // The single entry is from the first call; the second returned before asking for a mode.
    EXPECT_EQ(Host.Log, (std::vector<std::string>{"SetEditMode " + std::to_string(int(TEditMode::Brush))}));
}

TEST_F(FreehandDrawingUnitTest, TheNodeEditingAsksThisRoomWhetherAnUndoneBrushStepStillHasItsBrush)
{
    // An undo into brush mode keeps the mode while the brush is on ...
    Drawing.SelectBrushTool(0);
    ASSERT_EQ(Host.Mode, TEditMode::Brush);
    // The same call is made twice in this test, and only the presence of the brush differs, so the
    // different outcome comes from the freehand drawing's answer.
    NodeEditing.SyncEditToolsAfterUndo(nullptr);
    EXPECT_EQ(Host.Mode, TEditMode::Brush);
    // ... and falls back to object mode once it is gone.
    Drawing.FreeTools();
    ASSERT_FALSE(Drawing.HasFreehandTool(TEditMode::Brush));
    NodeEditing.SyncEditToolsAfterUndo(nullptr);
    EXPECT_EQ(Host.Mode, TEditMode::Object);
}

TEST(FreehandDrawingHandOver, TheNodeEditingOutlivingTheFreehandDrawingNoLongerAsksIt)
{
    // Locals instead of the fixture, because here the drawing must be destroyed while the host and
    // the node editing live on.
    freehand_drawing_test::TFakeHost host;
    corvane::test::TIdentityView view;
    freehand_drawing_test::TWatchedNodeEditing editing{host, view};
    {
        TFreehandDrawing drawing{host, host, view, editing};
        host.Drawing = &drawing;
        drawing.SelectBrushTool(0);
        drawing.FreeTools();
        // Cleared before the drawing goes out of scope, since SetEditMode calls through this
        // pointer whenever it is not null.
        host.Drawing = nullptr;
    }
    // Set directly to stand for an undo back into brush mode; no drawing is left to start a brush.
    // The sync must fall back to object mode without reaching for the destroyed drawing.
    host.Mode = TEditMode::Brush;
    editing.SyncEditToolsAfterUndo(nullptr);
    EXPECT_EQ(host.Mode, TEditMode::Object);
    // This test has no fixture to clean up after it, so it resets the global eraser settings
    // itself.
    ResetEraserSettings();
}
