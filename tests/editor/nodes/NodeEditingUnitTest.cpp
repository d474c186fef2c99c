// The node-edit hook-ups driven through a fake host and view (no editing frame): the change bracket
// of strokes that change nothing or fail, and the edit mode an undo step leaves behind, which goes
// to the host without leaving or entering a mode.
#include "../../document/DocFixtures.h"
#include "document/ShapeDocEditor.h"
#include "editor/nodes/NodeEditing.h"
#include "editor/view/SelectionInfoLayer.h"
#include "editor/nodes/NodeEditingHost.h"
#include "../FakeEditorHost.h"
#include "../IdentityView.h"
#include "editor/view/ViewInterfaces.h"
#include "platform/PathData.h"
#include "weld/clipper/ClipperFlatBezierUtils.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace node_editing_test {

// The working list and a log of every bracket, mode and refresh call.
class TFakeHost : public TFakeEditorHost, public INodeEditingHost {
public:
    TRefPtr<TRefList> OwnList = MakeRef<TRefList>();
    std::vector<std::string> Log;
    bool FreehandToolThere = true;
    int32_t Failures = 0;

    TFakeHost()
    {
        List = OwnList.Get();
        CurrentColor = 0xFF000000;
    }
    TShape* Add(TRefPtr<TShape> S, bool Selected)
    {
        S->Selected = Selected;
        TShape* raw = S.Get();
        AddShapeOwned(*List, std::move(S));
        return raw;
    }
    int32_t Count(const std::string& Entry) const { return int32_t(std::count(Log.begin(), Log.end(), Entry)); }

    // IEditorHost and the bracket
    void BeginChange(bool) override { Log.push_back("Begin"); }
    void BeginSelectionChange() override { Log.push_back("Begin"); }
    void BeginAddingShapes(bool) override { Log.push_back("Begin"); }
    void EndChange(bool StoreUndo) override { Log.push_back(StoreUndo ? "End(step)" : "End(no step)"); }
    void AbortChange() override { Log.push_back("Abort"); }
    // As the frame's: a failure is caught and counted.
    void Guard(const QString&, const std::function<void()>& F) override
    {
        try {
            F();
        } catch (...) {
            ++Failures;
        }
    }
    void SetEditMode(TEditMode Value) override
    {
        Log.push_back("SetEditMode " + std::to_string(int(Value)));
        Mode = Value;
    }
    void RebuildTransformBox(bool ShowInfo) override
    {
        Log.push_back(ShowInfo ? "RebuildTransformBox(info)" : "RebuildTransformBox");
    }
    void StoreEditMode(TEditMode Value) override
    {
        Log.push_back("StoreEditMode " + std::to_string(int(Value)));
        Mode = Value;
    }

    // INodeEditingHost
    int32_t SetShapeAutoIDs() override { return 0; }
    bool FindShapeByID(int32_t, TShape*& aShape, int32_t& Index) const override
    {
        aShape = nullptr;
        Index = -1;
        return false;
    }
    TMouseData MakeMouseData(TShiftState Shift, float X, float Y) const override
    {
        TMouseData md{};
        md.Pt = {X, Y};
        md.Tol = 1;
        md.Shift = Shift;
        return md;
    }
    // Layer 220, which the node editor hides when it starts (nothing to draw on here).
    TSelectionInfoLayer SelectionInfo{*this};
};

// A path shape whose flattening raises, as a failing welder input would.
class TRaisingShape : public TBezierShape {
public:
    using TBezierShape::TBezierShape;
    void FlattenTo(TRefList&) const override { throw std::runtime_error("welder failed"); }
};

std::unique_ptr<TPathData> Square(float x0, float y0, float x1, float y1)
{
    auto p = std::make_unique<TPathData>();
    p->MoveTo({x0, y0});
    p->LineTo({x1, y0});
    p->LineTo({x1, y1});
    p->LineTo({x0, y1});
    p->ClosePath();
    return p;
}

class NodeEditingUnitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Host.Doc = &EnsureGlobalDocEditor();
        // The freehand drawing's answer, as it sets it when it is handed the node editing.
        Editing.SetFreehandToolCheck([this](TEditMode) { return Host.FreehandToolThere; });
    }

    TFakeHost Host;
    corvane::test::TIdentityView View;
    TNodeEditing Editing{Host, Host, View, Host, Host.SelectionInfo};
};

} // namespace node_editing_test

using namespace node_editing_test;

TEST_F(NodeEditingUnitTest, StrokesThatChangeNothingCloseTheirBracketWithoutAStepAndEmptyOnesOpenNone)
{
    TShape* a = Host.Add(MakeRectShape(40, 40, 100, 100), true);
    // Nothing to draw or cut: no bracket at all.
    Editing.ApplyBrushStroke(nullptr, true, false, woNone);
    TPathData dot;
    dot.MoveTo({50, 50});
    dot.LineTo({50, 50});
    Editing.ApplyKnifeCut(&dot);
    Editing.ApplyKnifeCut(nullptr);
    EXPECT_EQ(Host.Count("Begin"), 0);
    // A clip and a cut that miss the shape: one balanced bracket each, no step.
    Editing.ApplyBrushStroke(Square(250, 200, 300, 250).get(), false, false, woPunchOut);
    TPathData miss;
    miss.MoveTo({0, 200});
    miss.LineTo({390, 200});
    Editing.ApplyKnifeCut(&miss);
    EXPECT_EQ(Host.Count("Begin"), 2);
    EXPECT_EQ(Host.Count("End(no step)"), 2);
    EXPECT_EQ(Host.Count("End(step)"), 0);
    EXPECT_EQ(Host.Count("Abort"), 0);
    EXPECT_EQ(Host.Failures, 0);
    ASSERT_EQ(Host.List->Count(), 1);
    EXPECT_EQ(ShapeAt(*Host.List, 0), a);
}

TEST_F(NodeEditingUnitTest, AFailingClipAbortsItsBracketAndIsCaughtByTheGuard)
{
    Host.Add(TRefPtr<TShape>(MakeRef<TRaisingShape>(MakeRectCurve(40, 40, 160, 160))), true);
    Editing.ApplyBrushStroke(Square(20, 100, 300, 200).get(), false, false, woPunchOut);
    EXPECT_EQ(Host.Failures, 1);
    EXPECT_EQ(Host.Count("Begin"), 1);
    EXPECT_EQ(Host.Count("Abort"), 1);
    EXPECT_EQ(Host.Count("End(no step)") + Host.Count("End(step)"), 0);
}

TEST_F(NodeEditingUnitTest, AnUndoStepLeavesItsModeThroughTheHostWithoutAModeChange)
{
    // A pen curve is never half-recorded: the pen falls back to object mode.
    Host.Mode = TEditMode::Pen;
    Editing.SyncEditToolsAfterUndo(nullptr);
    EXPECT_EQ(Host.Mode, TEditMode::Object);
    // Sketch and brush modes stay while their tool is there.
    for (TEditMode mode : {TEditMode::Sketch, TEditMode::Brush}) {
        Host.Mode = mode;
        Host.FreehandToolThere = true;
        Editing.SyncEditToolsAfterUndo(nullptr);
        EXPECT_EQ(Host.Mode, mode);
        // Without it they fall back to object mode, the box rebuilt for the selection.
        Host.FreehandToolThere = false;
        Editing.SyncEditToolsAfterUndo(nullptr);
        EXPECT_EQ(Host.Mode, TEditMode::Object);
    }
    // Node mode with nothing to edit falls back too.
    Host.Add(MakeRectShape(40, 40, 100, 100), true);
    Host.Mode = TEditMode::Node;
    Editing.SyncEditToolsAfterUndo(nullptr);
    EXPECT_EQ(Host.Mode, TEditMode::Object);
    const std::string object = "StoreEditMode " + std::to_string(int(TEditMode::Object));
    EXPECT_EQ(Host.Log, (std::vector<std::string>{object, object, "RebuildTransformBox", object,
                                                  "RebuildTransformBox", object, "RebuildTransformBox(info)"}));
    EXPECT_EQ(Editing.NodeEditor(), nullptr);
    EXPECT_EQ(Editing.CurrWarpShape(), nullptr);
}
