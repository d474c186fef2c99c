// The edit commands driven through a stand-in host: a style change that changes nothing records
// no step, a command without a selection opens no bracket, and the leaf list leaves
// registration-mark groups out whole.
#include "SelectionFakeHost.h"
#include "document/DocFixtures.h"
#include "document/LayerTreeProxy.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "editor/commands/EditCommands.h"
#include "foundation/hub/PropertyHub.h"
#include <gtest/gtest.h>

namespace {

using TEditLog = std::vector<std::string>;

class EditUnitTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Install hands the layers panel's events to the commands, which go with the test.
        GlobalLayerTree().OnUserSelChanged = nullptr;
        GlobalLayerTree().OnUserTreeChanged = nullptr;
    }
    TSelectionFakeHost Host;
    TEditCommands Commands{Host, Host, Host};
};

TEST_F(EditUnitTest, AStepMarksTheHostsCurrentDocumentChangedAndNoOther)
{
    // The test's own document editor, handed over by the host; there is no process-wide one.
    FreeGlobalDocEditor();
    TShapeDocEditor own;
    auto doc = MakeRef<TShapeDoc>();
    TShapeDoc* raw = doc.Get();
    own.MDocAddDoc(doc.Detach());
    own.SetCurrDoc(TRefObj::Borrow(raw));
    Host.Doc = &own;
    Host.Add(TRefPtr<TShape>(MakeRectShape(0, 0, 10, 10)), true);
    ASSERT_FALSE(raw->GetChanged());

    const TDataInt same(PropID("PID_iDashNo"), 0);
    EXPECT_TRUE(Commands.SetStyleProperty(&same));
    EXPECT_FALSE(raw->GetChanged()); // no step, no change

    const TDataInt dashed(PropID("PID_iDashNo"), 3);
    EXPECT_TRUE(Commands.SetStyleProperty(&dashed));
    EXPECT_EQ(Host.TakeLog(), (TEditLog{"Guard PID_iDashNo", "Begin", "End(no step)", "Redraw", "Guard PID_iDashNo",
                                        "Begin", "End(step)", "Redraw"}));
    EXPECT_TRUE(raw->GetChanged());
    EXPECT_EQ(GlobalDocEditor(), nullptr);
    Host.Doc = nullptr;
}

TEST_F(EditUnitTest, AStyleThatChangesNothingRecordsNoStep)
{
    auto* sel = static_cast<TBezierShape*>(Host.Add(TRefPtr<TShape>(MakeRectShape(0, 0, 10, 10)), true));
    auto* other = static_cast<TBezierShape*>(Host.Add(TRefPtr<TShape>(MakeRectShape(20, 0, 30, 10)), false));
    ASSERT_EQ(sel->DashNo(), 0);

    const TDataInt same(PropID("PID_iDashNo"), 0);
    EXPECT_TRUE(Commands.SetStyleProperty(&same));
    EXPECT_EQ(Host.TakeLog(), (TEditLog{"Guard PID_iDashNo", "Begin", "End(no step)", "Redraw"}));

    const TDataInt dashed(PropID("PID_iDashNo"), 3);
    EXPECT_TRUE(Commands.SetStyleProperty(&dashed));
    EXPECT_EQ(Host.TakeLog(), (TEditLog{"Guard PID_iDashNo", "Begin", "End(step)", "Redraw"}));
    EXPECT_EQ(sel->DashNo(), 3);
    EXPECT_FALSE(sel->IsSolid());
    EXPECT_EQ(other->DashNo(), 0);

    // An id that is not a style is left to the frame's other setters.
    const TDataFloat notStyle(PropID("PID_fSelPosX"), 5);
    EXPECT_FALSE(Commands.SetStyleProperty(&notStyle));
    EXPECT_EQ(Host.TakeLog(), TEditLog{});

    // Without a selection the tool number opens no bracket.
    sel->Selected = false;
    Commands.SetSelToolNo(2);
    EXPECT_EQ(Host.TakeLog(), TEditLog{});
    EXPECT_EQ(sel->ToolNo(), other->ToolNo());
}

TEST_F(EditUnitTest, LeafListLeavesRegistrationGroupsOut)
{
    TShape* a = Host.Add(TRefPtr<TShape>(MakeRectShape(0, 0, 10, 10)), false);
    auto outer = MakeRef<TGroupShape>();
    auto b = MakeRectShape(20, 0, 30, 10);
    auto inner = MakeRef<TGroupShape>();
    auto c = MakeRectShape(40, 0, 50, 10);
    TShape* rawB = b.Get();
    TShape* rawC = c.Get();
    inner->AddChild(TRefPtr<TShape>(std::move(c)));
    outer->AddChild(TRefPtr<TShape>(std::move(b)));
    outer->AddChild(TRefPtr<TShape>(std::move(inner)));
    Host.Add(TRefPtr<TShape>(outer), false);
    auto arms = MakeRef<TGroupShape>();
    arms->AddChild(TRefPtr<TShape>(MakeRectShape(60, 0, 70, 10)));
    arms->SetIsArms(true);
    Host.Add(TRefPtr<TShape>(arms), false);
    TShape* e = Host.Add(TRefPtr<TShape>(MakeRectShape(80, 0, 90, 10)), false);

    const auto leaves = Commands.GetLeafShapeList();
    ASSERT_NE(leaves, nullptr);
    EXPECT_EQ(*leaves, (std::vector<TShape*>{a, rawB, rawC, e}));
    EXPECT_EQ(Host.TakeLog(), TEditLog{});
}

TEST_F(EditUnitTest, InstallFillsTheActionTableAndTheLayerPanelEvents)
{
    Commands.Install(Host);
    for (const char* aid : {"AID_cbCopy", "AID_cbCut", "AID_cbPaste", "AID_Duplicate", "AID_Group", "AID_UngroupPaths",
                            "AID_SelByColor", "AID_SelectByColor", "AID_AddLayer", "AID_DelLayer"})
        EXPECT_TRUE(Host.ActionHandler(PropID(aid))) << aid;
    EXPECT_TRUE(GlobalLayerTree().OnUserSelChanged);
    EXPECT_TRUE(GlobalLayerTree().OnUserTreeChanged);
}

} // namespace
