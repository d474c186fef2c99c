// The new-shape tool driven through a fake host (no editing frame): choosing a kind only asks for
// edit mode 14; the list, the change bracket and the view are the pointer handlers' business.
#include "../../document/DocFixtures.h"
#include "editor/commands/NewShapeHost.h"
#include "editor/commands/NewShapeTool.h"
#include "editor/view/EditorHost.h"
#include "foundation/ui/ModalWrappers.h"
#include "platform/PathData.h"
#include <gtest/gtest.h>

namespace newshape_test {

// The working list and the host calls a change of kind could make, counted.
class TFakeHost : public IEditorHost, public INewShapeHost {
public:
    TRefPtr<TRefList> List = MakeRef<TRefList>();
    int32_t Begins = 0, Ends = 0, Redraws = 0, SelectionRefreshes = 0, ModeChanges = 0;
    TEditMode Mode = TEditMode::Object;

    TRefList* ShapeList() const override { return List.Get(); }
    std::unique_ptr<std::vector<TShape*>> GetSelectedShapeList() const override { return nullptr; }
    std::unique_ptr<std::vector<TShape*>> ListSelectedShapes() const override { return nullptr; }
    TShape* GetSelectedShape(bool) const override { return nullptr; }
    int32_t SelCount() const override { return 0; }
    void BeginShapeListChange(bool) override { ++Begins; }
    void BeginSelectionChange() override { ++Begins; }
    void BeginAddingShapes(bool) override { ++Begins; }
    void EndShapeListChange(bool) override { ++Ends; }
    void AbortShapeListChange() override { ++Ends; }
    void Guard(const QString&, const std::function<void()>& F) override { F(); }
    void DoSelectionChanged() override { ++SelectionRefreshes; }
    void doRedraw() override { ++Redraws; }
    uint32_t GetCurrentColor() const override { return 0; }
    TEditMode EditMode() const override { return Mode; }
    void SetEditMode(TEditMode Value) override
    {
        ++ModeChanges;
        Mode = Value;
    }
    void SetActionHandler(int32_t, TActionProc) override {}
    void SetToolHandler(int32_t, std::function<void()>) override {}
    bool IsArmsJob() const override { return false; }
    bool IsCutMode() const override { return false; }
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
    TNewShapeTool tool(Host, Host);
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
