// The arrange commands driven through a stand-in host: what they ask of the frame's change bracket
// when they change nothing, that a selection of registration marks alone is left where it is, and
// that the layer-marks flag groups through whatever group command the host has installed.
#include "SelectionFakeHost.h"
#include "document/DocFixtures.h"
#include "editor/commands/ArrangeCommands.h"
#include "foundation/hub/PropertyHub.h"
#include <gtest/gtest.h>

namespace {

using TArrLog = std::vector<std::string>;

// The group command a host may have installed: the selected shapes become one selected group.
struct TArrFakeGroupCommand {
    TSelectionFakeHost* Host = nullptr;
    void Run(QObject*)
    {
        Host->Log.push_back("Group");
        std::vector<TShape*> taken;
        for (int32_t i = Host->List->Count() - 1; i >= 0; --i)
            if (Host->At(i)->Selected) {
                taken.insert(taken.begin(), Host->At(i));
                Host->List->Extract(i);
            }
        auto g = MakeRef<TGroupShape>();
        for (TShape* s : taken) {
            s->Selected = false;
            g->AddChild(TRefPtr<TShape>(s));
            s->Release();
        }
        g->RecalcBounds();
        g->Selected = true;
        AddShapeOwned(*Host->List, TRefPtr<TShape>(g));
    }
};

class ArrangeUnitTest : public ::testing::Test {
protected:
    TSelectionFakeHost Host;
    TArrangeCommands Arrange{Host, Host, Host};
};

TEST_F(ArrangeUnitTest, ACommandThatMovesNothingRecordsNoStep)
{
    Host.InnerArea = MakeBoundsXY(0, 0, 200, 100);
    TShape* a = Host.Add(TRefPtr<TShape>(MakeRectShape(10, 10, 20, 20)), true);
    TShape* b = Host.Add(TRefPtr<TShape>(MakeRectShape(10, 40, 30, 50)), true);
    TShape* c = Host.Add(TRefPtr<TShape>(MakeRectShape(50, 50, 60, 60)), false);

    Arrange.OrderSelection(false); // a and b are at the back already
    EXPECT_EQ(Host.TakeLog(), (TArrLog{"Begin", "End(no step)"}));
    EXPECT_EQ(Host.At(0), a);
    EXPECT_EQ(Host.At(1), b);
    EXPECT_EQ(Host.At(2), c);

    Arrange.AlignSelection(0); // both start at x 10
    EXPECT_EQ(Host.TakeLog(), (TArrLog{"Begin", "End(no step)"}));

    Arrange.SetSelPosX(10); // the selection starts there: not even a transform
    Arrange.SetSelPosY(10);
    EXPECT_EQ(Host.TakeLog(), TArrLog{});

    Arrange.AlignSelection(2); // right edges: a moves 10 mm
    EXPECT_EQ(Host.TakeLog(), (TArrLog{"Begin", "UndoDone", "End(step)"}));
    EXPECT_FLOAT_EQ(a->JobBounds().Min.X, 20);
    EXPECT_FLOAT_EQ(b->JobBounds().Min.X, 10);
    EXPECT_FLOAT_EQ(c->JobBounds().Min.X, 50);
}

TEST_F(ArrangeUnitTest, RegistrationMarksAloneStayWhereTheyAre)
{
    Host.InnerArea = MakeBoundsXY(0, 0, 200, 100);
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(5, 5, 15, 15)));
    g->AddChild(TRefPtr<TShape>(MakeRectShape(150, 80, 160, 90)));
    g->pGD()->GroupType = GroupTypePageMarks;
    g->RecalcBounds();
    TShape* marks = Host.Add(TRefPtr<TShape>(g), true);
    Host.Add(TRefPtr<TShape>(MakeRectShape(50, 50, 60, 60)), false);
    const TBounds2D before = marks->JobBounds();

    const std::pair<const char*, std::function<void()>> commands[] = {
        {"to front", [&] { Arrange.OrderSelection(true); }},
        {"to back", [&] { Arrange.OrderSelection(false); }},
        {"mirror x", [&] { Arrange.MirrorRotateSelection(0); }},
        {"mirror y", [&] { Arrange.MirrorRotateSelection(1); }},
        {"rotate", [&] { Arrange.MirrorRotateSelection(2); }},
        {"align left", [&] { Arrange.AlignSelection(0); }},
        {"page top", [&] { Arrange.AlignSelection(13); }},
        {"width", [&] { Arrange.SetSelWidth(50, true); }},
        {"position", [&] { Arrange.SetSelPosX(70); }},
        {"page centre", [&] { Arrange.CenterSelectionOnPage(); }},
        {"cut origin", [&] { Arrange.MoveSelectionToCutOrigin(); }},
    };
    for (const auto& [name, run] : commands) {
        marks->Selected = true;
        run();
        // The marks leave the selection (one refresh) and nothing else happens.
        EXPECT_EQ(Host.TakeLog(), TArrLog{"SelectionChanged"}) << name;
        EXPECT_FALSE(marks->Selected) << name;
        EXPECT_EQ(Host.At(0), marks) << name;
        EXPECT_FLOAT_EQ(marks->JobBounds().Min.X, before.Min.X) << name;
        EXPECT_FLOAT_EQ(marks->JobBounds().Max.Y, before.Max.Y) << name;
    }
}

TEST_F(ArrangeUnitTest, LayerMarksGroupThroughTheInstalledGroupCommand)
{
    // The group command is looked up in the tables the commands were declared in.
    Arrange.Install(Host);
    Host.Add(TRefPtr<TShape>(MakeRectShape(10, 10, 20, 20)), true);
    Host.Add(TRefPtr<TShape>(MakeRectShape(30, 10, 40, 20)), true);

    // No group command: two plain shapes cannot carry the flag, so no step.
    Arrange.SetLayerMarks(true);
    EXPECT_EQ(Host.TakeLog(), (TArrLog{"Begin", "SelectionChanged", "Redraw", "End(no step)"}));
    EXPECT_EQ(Host.List->Count(), 2);

    TArrFakeGroupCommand group{&Host};
    Host.SetActionHandler(PropID("AID_Group"), TActionProc(&group, &TArrFakeGroupCommand::Run));
    Arrange.SetLayerMarks(true);
    EXPECT_EQ(Host.TakeLog(), (TArrLog{"Begin", "Group", "Recount", "SelectionChanged", "Redraw", "End(step)"}));
    ASSERT_EQ(Host.List->Count(), 1);
    auto* g = dynamic_cast<TGroupShape*>(Host.At(0));
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->IsLayer());

    // Off again: one step, and no grouping for a single shape.
    Arrange.SetLayerMarks(false);
    EXPECT_EQ(Host.TakeLog(), (TArrLog{"Begin", "SelectionChanged", "Redraw", "End(step)"}));
    EXPECT_FALSE(g->IsLayer());
}

TEST_F(ArrangeUnitTest, InstallPutsEachActionUnderItsOwnGuard)
{
    Arrange.Install(Host);
    for (const char* aid : {"AID_SendToFront", "AID_SendToBack", "AID_MirrorX", "AID_MirrorY", "AID_Rotate",
                            "AID_MoveToPageCenter", "AID_MoveToCutOrigin"}) {
        const TActionProc h = Host.ActionHandler(PropID(aid));
        ASSERT_TRUE(h) << aid;
        h(nullptr); // nothing selected: the command stops at once
        EXPECT_EQ(Host.TakeLog(), TArrLog{std::string("Guard ") + aid}) << aid;
    }
}

} // namespace
