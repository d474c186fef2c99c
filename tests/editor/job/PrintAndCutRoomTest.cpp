// The print-and-cut room on its own, through a fake host: what it asks of the frame (brackets,
// steps, refresh, node editing) is seen directly, without an editing frame.
#include "document/DocFixtures.h"
#include "editor/job/PrintAndCut.h"
#include "editor/commands/ArrangeCommands.h"
#include "../commands/FakeCommandsHost.h"
#include "FakeJobRoomHost.h"
#include "foundation/base/CutTool.h"
#include <gtest/gtest.h>

namespace {

// Only counts what the room asks for: no list is saved, so an abort here restores nothing.
// Whichever way a bracket is opened it adds to Opened, so balance means Opened equals Stored plus
// Unstored plus Aborted.
class TFakePrintCutHost : public TFakeJobRoomHost {
public:
    TFakePrintCutHost()
    {
        // OwnList is built before this body runs, so its pointer is ready. Both hosts must share
        // it; SwapShapeList would move only this host's pointer, not ArrangeHost's.
        List = OwnList.Get();
        ArrangeHost.List = List;
        CurrentColor = 0xFF000000;
    }
    TRefPtr<TRefList> OwnList = MakeRef<TRefList>();
    int32_t Opened = 0, Stored = 0, Unstored = 0, Aborted = 0, NodeExits = 0, Redraws = 0;
    std::vector<std::pair<int32_t, bool>> Installed;
    // The arrange commands the room centres an import with, on the same list.
    TFakeCommandsHost ArrangeHost;
    // Must stay below ArrangeHost, as members are built in declaration order and this one takes
    // that host for all three of its parameters.
    TArrangeCommands Arrange{ArrangeHost, ArrangeHost, ArrangeHost};
    TFakeDrawingView View;

    void BeginChange(bool) override { ++Opened; }
    void BeginSelectionChange() override { ++Opened; }
    void BeginAddingShapes(bool) override { ++Opened; }
    void EndChange(bool StoreUndo) override { ++(StoreUndo ? Stored : Unstored); }
    void AbortChange() override { ++Aborted; }
    void doRedraw() override { ++Redraws; }
    // Keeps only whether the handler can be called; the handler itself is dropped.
    void SetActionHandler(int32_t AID, TActionProc Handler) override { Installed.push_back({AID, bool(Handler)}); }
    void ExitNodeEdit() override { ++NodeExits; }
};

} // namespace

TEST(PrintAndCutRoom, InstallPutsItsTwoActionsIntoTheHostsTable)
{
    TFakePrintCutHost host;
    TPrintAndCut unit(host, host, host, host.View, host.Arrange);
    unit.Install(host);
    ASSERT_EQ(host.Installed.size(), 2u);
    EXPECT_TRUE(host.Installed[0].second);
    EXPECT_TRUE(host.Installed[1].second);
    EXPECT_NE(host.Installed[0].first, host.Installed[1].first);
}

// The selected shape is a plain rectangle, so there is nothing to release. The bracket is opened
// all the same and must be closed with EndChange(false), which leaves one opened, one unstored and
// the list as it was.
TEST(PrintAndCutRoom, ReleaseWithoutASelectedLogoClosesItsBracketWithoutAStep)
{
    TFakePrintCutHost host;
    TRefPtr<TBezierShape> rect = MakeRectShape(0, 0, 10, 10);
    rect->Selected = true;
    host.List->Add(TRefPtr<TShape>(rect.Get()).Detach());
    host.List->Add(MakeRectShape(20, 0, 30, 10).Detach());
    TPrintAndCut unit(host, host, host, host.View, host.Arrange);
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
    // Taken before Detach hands the logo to the list, so the test can check that index 0 still
    // holds the same object.
    TLogoShape* raw = logo.Get();
    host.List->Add(logo.Detach());
    TPrintAndCut unit(host, host, host, host.View, host.Arrange);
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
    TPrintAndCut unit(host, host, host, host.View, host.Arrange);
    EXPECT_EQ(unit.InsertSVGGroup(nullptr), nullptr);
    EXPECT_EQ(unit.InsertSVGShapes(QByteArray(), false, 90), nullptr);
    EXPECT_EQ(host.Opened, 0);
    // Leaving node editing does not depend on the import's result: two calls that return null
    // still count two exits.
    EXPECT_EQ(host.NodeExits, 2);
    EXPECT_EQ(host.List->Count(), 0);
}
