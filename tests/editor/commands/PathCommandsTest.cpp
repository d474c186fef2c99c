// The path commands against a small fake host: which commands open a bracket on unusable input
// (and then record nothing), which open none, what the handlers refuse before any bracket, and
// that the clip takes the shapes within the one overlap tolerance of the cutter.
#include "../../document/DocFixtures.h"
#include "document/ShapeBooleans.h"
#include "document/ShapeDocEditor.h"
#include "document/warp/WarpPresets.h"
#include "editor/commands/PathCommands.h"
#include "editor/commands/EditCommands.h"
#include "FakeCommandsHost.h"
#include "editor/view/EditorHost.h"
#include "foundation/hub/PropertyHub.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <map>

namespace {

// The working list is the current document's; brackets and refreshes are counted.
class TFakePathHost : public TFakeCommandsHost {
public:
    int32_t Begins = 0, Aborts = 0, Changed = 0, Redraws = 0, Recounts = 0, EditModeSets = 0;
    std::vector<bool> Ends;     // the store flag of each close
    bool PageMarksOnly = false; // DeselectPageMarks deselects everything

    TFakePathHost()
    {
        CurrentColor = SelColor = 0xFF0000FF;
        Mode = TEditMode::Node;
    }
    void BeginChange(bool) override { ++Begins; }
    void BeginSelectionChange() override { ++Begins; }
    void BeginAddingShapes(bool) override { ++Begins; }
    void EndChange(bool StoreUndo) override { Ends.push_back(StoreUndo); }
    void AbortChange() override { ++Aborts; }
    void DoSelectionChanged() override { ++Changed; }
    void doRedraw() override { ++Redraws; }
    void SetEditMode(TEditMode Value) override
    {
        Mode = Value;
        ++EditModeSets;
    }
    bool DeselectPageMarks() override
    {
        if (!PageMarksOnly)
            return false;
        for (int32_t i = 0; i < List->Count(); ++i)
            ShapeAt(*List, i)->Selected = false;
        return true;
    }
    void RecountSelection() override { ++Recounts; }
};

class PathCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetShapeUnitState();
        FreeGlobalDocEditor();
        TShapeDocEditor& ed = EnsureGlobalDocEditor();
        Host.Doc = &ed;
        auto doc = MakeRef<TShapeDoc>();
        Host.List = doc->ShapeList();
        TShapeDoc* raw = doc.Get();
        ed.MDocAddDoc(doc.Detach());
        ed.SetCurrDoc(TRefObj::Borrow(raw));
        Commands.Install(Host);
    }
    void TearDown() override { FreeGlobalDocEditor(); }

    TShape* Add(float x0, float y0, float x1, float y1, bool selected)
    {
        TRefPtr<TBezierShape> s = MakeRectShape(x0, y0, x1, y1);
        s->Selected = selected;
        Host.List->Add(TRefPtr<TShape>(s).Detach());
        return s.Get();
    }
    std::vector<TShape*> Shapes() const
    {
        std::vector<TShape*> v;
        for (int32_t i = 0; i < Host.List->Count(); ++i)
            v.push_back(ShapeAt(*Host.List, i));
        return v;
    }
    void Run(const char* AID) { Host.Actions.at(PropID(AID))(nullptr); }

    TFakePathHost Host;
    TEditCommands EditCommands{Host, Host, Host};
    TPathCommands Commands{Host, Host, EditCommands};
};

} // namespace

TEST_F(PathCommandsTest, WithoutASelectionSomeCommandsOpenNoBracketAndTheOthersRecordNothing)
{
    Add(0, 0, 20, 20, false);
    Add(10, 10, 30, 30, false);
    const std::vector<TShape*> before = Shapes();

    // These look at the selection before they open a bracket.
    Commands.WeldSelection();
    for (int32_t k = 1; k <= 5; ++k)
        Commands.ClipSelection(static_cast<TClipKind>(k));
    Commands.ColorWeldSelection(false, 0);
    Commands.WarpSelection(TWarpPreset::Mesh);
    EXPECT_EQ(Host.Begins, 0);
    EXPECT_TRUE(Host.Ends.empty());

    // These find nothing inside theirs: each closes it without a step.
    Commands.SelfWeldSelection(false);
    Commands.CombineSelection();
    Commands.BreakApartSelection();
    Commands.FlattenSelection();
    EXPECT_EQ(Host.Begins, 4);
    EXPECT_EQ(Host.Ends, std::vector<bool>(4, false));
    EXPECT_EQ(Host.Aborts, 0);
    EXPECT_EQ(Shapes(), before);
}

TEST_F(PathCommandsTest, ASelfWeldOfOnlyOpenLinesClosesItsBracketWithoutAStepAndKeepsTheLines)
{
    TRefPtr<TBezierShape> line = MakeLineShape(0, 0, 10, 10);
    line->Selected = true;
    Host.List->Add(TRefPtr<TShape>(line).Detach());
    const std::vector<TShape*> before = Shapes();
    Commands.SelfWeldSelection(true);
    EXPECT_EQ(Host.Begins, 1);
    EXPECT_EQ(Host.Ends, std::vector<bool>{false});
    EXPECT_EQ(Shapes(), before);
    EXPECT_TRUE(line->Selected);
}

TEST_F(PathCommandsTest, TheHandlersRefuseARegistrationMarkJobAndASelectionOfOnlyPageMarks)
{
    Add(0, 0, 20, 20, true);
    Add(10, 10, 30, 30, true);
    const std::vector<TShape*> before = Shapes();

    Host.Arms = true;
    for (const char* aid : {"AID_Weld", "AID_WeldAlt", "AID_CombinePaths", "AID_BreakPaths", "AID_AddWeedbox"})
        Run(aid);
    EXPECT_EQ(Host.Begins, 0);
    EXPECT_EQ(Host.EditModeSets, 0); // node editing goes on
    EXPECT_EQ(Shapes(), before);

    // Weld and combine leave page marks out: with nothing else selected, only the refresh is left.
    Host.Arms = false;
    Host.PageMarksOnly = true;
    for (const char* aid : {"AID_Weld", "AID_CombinePaths"}) {
        for (TShape* s : Shapes())
            s->Selected = true;
        const int32_t changed = Host.Changed;
        Run(aid);
        EXPECT_EQ(Host.Changed, changed + 1) << aid;
    }
    EXPECT_EQ(Host.Begins, 0);
    EXPECT_EQ(Shapes(), before);
}

TEST_F(PathCommandsTest, AClipTakesTheShapesWithinTheOverlapToleranceOfTheCutter)
{
    const float tol = TShapeBooleans::ClipOverlapTolMM;
    TShape* nearShape = Add(0, 0, 10 - 0.8f * tol, 10, true);
    TShape* farShape = Add(20 + 1.2f * tol, 0, 30, 10, true);
    TShape* cutter = Add(10, 0, 20, 10, true); // topmost: the cutter
    Commands.ClipSelection(TClipKind::Trim);
    EXPECT_EQ(Host.Ends, std::vector<bool>{true});
    const std::vector<TShape*> after = Shapes();
    EXPECT_EQ(std::count(after.begin(), after.end(), nearShape), 0); // clipped: a new shape stands for it
    EXPECT_EQ(std::count(after.begin(), after.end(), farShape), 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), cutter), 1); // a trim keeps the cutter
}
