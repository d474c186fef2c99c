// The new-shape tool driven through a fake host (no editing frame): choosing a kind only asks for
// edit mode 14; the drag places one shape in one bracket, sized in job millimetres through the view.
#include "../../document/DocFixtures.h"
#include "FakeCommandsHost.h"
#include "editor/commands/NewShapeTool.h"
#include "editor/view/EditorHost.h"
#include "editor/view/PointerState.h"
#include "foundation/ui/ModalWrappers.h"
#include "platform/PathData.h"
#include <gtest/gtest.h>

namespace newshape_test {

// The working list and the host calls a change of kind could make, counted.
class TFakeHost : public TFakeCommandsHost {
public:
    TRefPtr<TRefList> OwnList = MakeRef<TRefList>();
    int32_t Begins = 0, Ends = 0, Redraws = 0, SelectionRefreshes = 0, ModeChanges = 0;
    std::vector<TShape*> Selected; // SelectShape's shapes, in order

    TFakeHost()
    {
        List = OwnList.Get();
        CurrentColor = 0;
        SelColor = 0x00FF0000;
    }
    void BeginChange(bool) override { ++Begins; }
    void BeginSelectionChange() override { ++Begins; }
    void BeginAddingShapes(bool) override { ++Begins; }
    void EndChange(bool) override { ++Ends; }
    void AbortChange() override { ++Ends; }
    void DoSelectionChanged() override { ++SelectionRefreshes; }
    void doRedraw() override { ++Redraws; }
    void SetEditMode(TEditMode Value) override
    {
        ++ModeChanges;
        Mode = Value;
    }
    // Two device pixels per millimetre, no offset; no layer manager, so no preview is drawn.
    TFakeDrawingView View = [] {
        TFakeDrawingView v;
        v.Scale = 2;
        return v;
    }();
    TRect GetClientRect() override { return TRect(0, 0, 400, 300); }
    bool SelectShape(TShape* Shape, bool) override
    {
        Selected.push_back(Shape);
        return true;
    }
};

class NewShapeToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto s = std::make_unique<TScriptedDialogService>();
        Dialogs = s.get();
        SetDialogService(std::move(s));
    }
    void TearDown() override { SetDialogService(nullptr); }

    TFakeHost Host;
    TScriptedDialogService* Dialogs = nullptr;
};

} // namespace newshape_test

using namespace newshape_test;

TEST_F(NewShapeToolTest, ChoosingAKindAsksForModeFourteenAndTouchesNothingElse)
{
    TNewShapeTool tool(Host, Host, Host, Host.View);
    AddShapeOwned(*Host.List, MakeRectShape(0, 0, 10, 10));
    tool.SetNewShapeMode(4);
    EXPECT_EQ(tool.NewShapeMode(), 4);
    EXPECT_EQ(Host.Mode, TEditMode::NewShape);
    EXPECT_EQ(Host.ModeChanges, 1);
    // The heart's outline fills the 100 x 100 box.
    const std::unique_ptr<TPathData> p = tool.NewShapePath();
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->GetBounds().Width(), 100, 0.01);
    EXPECT_NEAR(p->GetBounds().Height(), 100, 0.01);
    // A cancelled custom-shape dialog keeps the kind and the last size and asks for nothing.
    tool.SetLastNewSize(30, 20);
    tool.SetNewShapeMode(11);
    EXPECT_EQ(Dialogs->FormsShown, 1);
    EXPECT_EQ(tool.NewShapeMode(), 4);
    EXPECT_FLOAT_EQ(tool.LastNewWidth(), 30);
    EXPECT_FLOAT_EQ(tool.LastNewHeight(), 20);
    EXPECT_EQ(Host.ModeChanges, 1);
    EXPECT_EQ(Host.Begins + Host.Ends + Host.Redraws + Host.SelectionRefreshes, 0);
    EXPECT_EQ(Host.List->Count(), 1);
}

TEST_F(NewShapeToolTest, ADragPlacesOneShapeInOneStepAndAClickPlacesTheLastSize)
{
    TNewShapeTool tool(Host, Host, Host, Host.View);
    tool.SetNewShapeMode(1);
    // The frame's press sets the shared state, then the tool's: pixels (20, 20) are (10, 10) mm.
    Host.Pointer.Down = true;
    Host.Pointer.FirstPt = Host.Pointer.LastPt = {10, 10};
    tool.BeginNewShape(20, 20);
    // Shift squares the drag on the smaller offset: (80, 50) becomes (50, 50), 25 mm.
    tool.TrackNewShape(80, 50, ssLeft | ssShift);
    EXPECT_TRUE(Host.Pointer.HasMoved);
    EXPECT_FLOAT_EQ(Host.Pointer.LastX, 50);
    EXPECT_FLOAT_EQ(Host.Pointer.LastY, 50);
    tool.FinishNewShape(50, 50, ssShift);
    EXPECT_FALSE(Host.Pointer.Down);
    ASSERT_EQ(Host.List->Count(), 1);
    TShape* s = ShapeAt(*Host.List, 0);
    EXPECT_NEAR(s->JobBounds().Min.X, 10, 0.01);
    EXPECT_NEAR(s->JobBounds().Max.X, 25, 0.01);
    EXPECT_NEAR(s->JobBounds().Max.Y, 25, 0.01);
    EXPECT_EQ(s->Col(), 0xFFFF0000u);
    EXPECT_EQ(s->Name(), TNewShapeTool::KindMarker(1));
    EXPECT_EQ(Host.Selected, std::vector<TShape*>{s});
    EXPECT_FLOAT_EQ(tool.LastNewWidth(), 15);
    EXPECT_EQ(Host.Begins, 1);
    EXPECT_EQ(Host.Ends, 1);
    EXPECT_EQ(Host.Redraws, 1);
    EXPECT_EQ(Host.Mode, TEditMode::Object);
    // A click (under 5 pixels of travel) places the last size at the press point.
    Host.Pointer.Down = true;
    Host.Pointer.FirstPt = Host.Pointer.LastPt = {40, 40};
    tool.BeginNewShape(80, 80);
    tool.TrackNewShape(83, 82, ssLeft);
    EXPECT_FALSE(Host.Pointer.HasMoved);
    tool.FinishNewShape(83, 82, 0);
    ASSERT_EQ(Host.List->Count(), 2);
    TShape* c = ShapeAt(*Host.List, 1);
    EXPECT_NEAR(c->JobBounds().Min.X, 40, 0.01);
    EXPECT_NEAR(BoundsWidth(c->JobBounds()), 15, 0.01);
    EXPECT_NEAR(BoundsHeight(c->JobBounds()), 15, 0.01);
    EXPECT_EQ(Host.Begins, 2);
    EXPECT_EQ(Host.Ends, 2);
}
