// The print-and-cut room on its own, through a fake host: what it asks of the frame (brackets,
// steps, refresh, node editing) is seen directly, without an editing frame.
#include "document/DocFixtures.h"
#include "editor/job/PrintAndCut.h"
#include "editor/job/PrintAndCutHost.h"
#include "editor/view/EditorHost.h"
#include "foundation/base/CutTool.h"
#include <gtest/gtest.h>

namespace {

class TFakePrintCutHost : public IEditorHost, public IPrintAndCutHost {
public:
    TFakePrintCutHost() : List(MakeRef<TRefList>()) {}
    TRefPtr<TRefList> List;
    int32_t Opened = 0, Stored = 0, Unstored = 0, Aborted = 0, NodeExits = 0, Redraws = 0;

    TRefList* ShapeList() const override { return List.Get(); }
    std::unique_ptr<std::vector<TShape*>> GetSelectedShapeList() const override { return ListSelectedShapes(); }
    std::unique_ptr<std::vector<TShape*>> ListSelectedShapes() const override
    {
        auto v = std::make_unique<std::vector<TShape*>>();
        for (int32_t i = 0; i < List->Count(); ++i)
            if (ShapeAt(*List, i)->Selected)
                v->push_back(ShapeAt(*List, i));
        return v->empty() ? nullptr : std::move(v);
    }
    TShape* GetSelectedShape(bool) const override { return nullptr; }
    int32_t SelCount() const override { return ListSelectedShapes() ? int32_t(ListSelectedShapes()->size()) : 0; }
    void BeginShapeListChange(bool) override { ++Opened; }
    void BeginSelectionChange() override { ++Opened; }
    void BeginAddingShapes(bool) override { ++Opened; }
    void EndShapeListChange(bool StoreUndo) override { ++(StoreUndo ? Stored : Unstored); }
    void AbortShapeListChange() override { ++Aborted; }
    void Guard(const QString&, const std::function<void()>& F) override { F(); }
    void DoSelectionChanged() override {}
    void doRedraw() override { ++Redraws; }
    uint32_t GetCurrentColor() const override { return 0xFF000000; }
    TEditMode EditMode() const override { return TEditMode::Object; }
    void SetEditMode(TEditMode) override {}
    void SetActionHandler(int32_t AID, TActionProc Handler) override { Actions.push_back({AID, bool(Handler)}); }
    void SetToolHandler(int32_t, std::function<void()>) override {}
    std::vector<std::pair<int32_t, bool>> Actions;

    bool IsCutMode() const override { return false; }
    bool DeselectPageMarks() override { return false; }
    TPageDrawer* GetPageDrawer() const override { return nullptr; }
    void ExitNodeEdit() override { ++NodeExits; }
    void CenterSelectionOnPage() override {}
    bool doZoomAll(float) override { return false; }
    void BeginRenderHold() override {}
    void EndRenderHold() override {}
};

} // namespace

TEST(PrintAndCutRoom, InstallPutsItsTwoActionsIntoTheHostsTable)
{
    TFakePrintCutHost host;
    TPrintAndCut unit(host, host);
    unit.Install();
    ASSERT_EQ(host.Actions.size(), 2u);
    EXPECT_TRUE(host.Actions[0].second);
    EXPECT_TRUE(host.Actions[1].second);
    EXPECT_NE(host.Actions[0].first, host.Actions[1].first);
}

TEST(PrintAndCutRoom, ReleaseWithoutASelectedLogoClosesItsBracketWithoutAStep)
{
    TFakePrintCutHost host;
    TRefPtr<TBezierShape> rect = MakeRectShape(0, 0, 10, 10);
    rect->Selected = true;
    host.List->Add(TRefPtr<TShape>(rect.Get()).Detach());
    host.List->Add(MakeRectShape(20, 0, 30, 10).Detach());
    TPrintAndCut unit(host, host);
    unit.ReleasePrintAndCut();
    EXPECT_EQ(host.Opened, 1);
    EXPECT_EQ(host.Stored, 0);
    EXPECT_EQ(host.Unstored, 1);
    ASSERT_EQ(host.List->Count(), 2);
    EXPECT_EQ(ShapeAt(*host.List, 0), rect.Get());
}

TEST(PrintAndCutRoom, ReleaseOfASelectedLogoIsOneStepWithItsCutCurveOnTop)
{
    TFakePrintCutHost host;
    TRefPtr<TLogoShape> logo = MakeLogo(MakePicture(8, 6, 1), true);
    logo->Selected = true;
    TLogoShape* raw = logo.Get();
    host.List->Add(logo.Detach());
    TPrintAndCut unit(host, host);
    unit.ReleasePrintAndCut();
    EXPECT_EQ(host.Opened, 1);
    EXPECT_EQ(host.Stored, 1);
    EXPECT_EQ(host.Unstored, 0);
    ASSERT_EQ(host.List->Count(), 2);
    EXPECT_EQ(ShapeAt(*host.List, 0), raw);
    EXPECT_EQ(raw->ToolNo(), ctPrintOnly);
    EXPECT_EQ(ShapeAt(*host.List, 1)->ToolNo(), ctCut);
    EXPECT_TRUE(ShapeAt(*host.List, 1)->Selected);
}

TEST(PrintAndCutRoom, AnImportThatGivesNothingOpensNoBracket)
{
    TFakePrintCutHost host;
    TPrintAndCut unit(host, host);
    EXPECT_EQ(unit.InsertSVGGroup(nullptr), nullptr);
    EXPECT_EQ(unit.InsertSVGShapes(QByteArray(), false, 90), nullptr);
    EXPECT_EQ(host.Opened, 0);
    EXPECT_EQ(host.NodeExits, 2);
    EXPECT_EQ(host.List->Count(), 0);
}
