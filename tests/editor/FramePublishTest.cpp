// The frame on the hub: which actions are offered when, the published state and the setter.
#include "EditingFrameFixtures.h"
#include "document/GroupShape.h"
#include "foundation/hub/Datalists.h"
#include "render/canvas/PageSizeDrawer.h"

namespace {

// Has the frame publish its actions and properties into datalists, checks by id what is offered
// for a given selection, and feeds single values back through SetProperty. Ids are computed from
// name strings, so publishing and lookup meet only if both use the same spelling. A list holds
// what was true when it was filled, so a test that changes the shapes or the selection publishes
// again. The setter tests read their results from the shape unit, the document, the work space and
// the page drawer.
int32_t FramePublishId(const char* name) { return PropNameToID(QString::fromLatin1(name)); }

// Builds two squares of side 10 with a gap of 10 between them, so the group spans x to x + 30: for
// x = 0 they cover 0 to 10 and 20 to 30. The bounds are recalculated after both children are in,
// so that they take in both.
TRefPtr<TShape> FramePublishMakeGroup(float x)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(x, 0, x + 10, 10)));
    g->AddChild(TRefPtr<TShape>(MakeRectShape(x + 20, 0, x + 30, 10)));
    g->RecalcBounds();
    return TRefPtr<TShape>(g);
}

} // namespace

TEST_F(EditingFrameTest, ActionIdsAreMadeFromTheirNames)
{
    // Literal numbers pin the mapping from name to id. The other tests go through the same
    // function on both sides and would not notice if it changed.
    EXPECT_EQ(FramePublishId("AID_Ungroup"), 1354011018);
    EXPECT_EQ(FramePublishId("AID_Undo"), 1351270046);
    EXPECT_EQ(FramePublishId("PID_fMarkPadding"), 17829277);
}

TEST_F(EditingFrameTest, WithoutSelectionOnlyTheGeneralCommandsAreOffered)
{
    AddShape(MakeRectShape(0, 0, 10, 10));
    // An empty handler takes the command out of the frame's table, which sets up the last check of
    // this test.
    Frame->CommandTables().SetActionHandler(FramePublishId("AID_JobNotes"), TActionProc());
    TActionDatalist actions;
    Frame->Publish_Actions(&actions, false);
    // Adding the rectangle recorded a step, so undo is possible; nothing has been undone, so redo
    // is not.
    EXPECT_TRUE(actions.Has(FramePublishId("AID_Undo")));
    EXPECT_FALSE(actions.Has(FramePublishId("AID_Redo")));
    EXPECT_TRUE(actions.Has(FramePublishId("AID_SelectAll")));
    EXPECT_TRUE(actions.Has(FramePublishId("AID_ZoomToSel")));
    EXPECT_FALSE(actions.Has(FramePublishId("AID_Delete")));
    EXPECT_FALSE(actions.Has(FramePublishId("AID_Ungroup")));
    // Commands without a handler stay unpublished even when their condition holds.
    EXPECT_FALSE(actions.Has(FramePublishId("AID_JobNotes")));
}

TEST_F(EditingFrameTest, UngroupIsOfferedWithAnySelectionOnceAGroupExists)
{
    AddShape(MakeRectShape(100, 0, 110, 10), true);
    TActionDatalist before;
    Frame->Publish_Actions(&before, false);
    EXPECT_FALSE(before.Has(FramePublishId("AID_Ungroup")));
    EXPECT_TRUE(before.Has(FramePublishId("AID_Delete")));

    // The group goes in unselected and the plain rectangle stays selected. The offer therefore
    // depends on two separate facts: something is selected, and the list holds a group somewhere.
    AddShape(FramePublishMakeGroup(0), false);
    TActionDatalist after;
    Frame->Publish_Actions(&after, false);
    EXPECT_TRUE(after.Has(FramePublishId("AID_Ungroup"))); // the selected shape is no group
}

TEST_F(EditingFrameTest, UngroupPutsTheChildrenInTheGroupsPlaceInOneStep)
{
    AddShape(FramePublishMakeGroup(0), true);
    AddShape(MakeRectShape(100, 0, 110, 10));
    const int32_t steps = Doc()->UndoList()->Count();
    TActionDatalist actions;
    Frame->Publish_Actions(&actions, false);
    TActionProc ungroup = actions.GetAction(FramePublishId("AID_Ungroup"));
    ASSERT_TRUE(ungroup);
    ungroup(nullptr);
    // Two entries become three: the group's slot is filled by its two children and the rectangle
    // moves back by one. The left edges 0, 20 and 100 prove the order.
    ASSERT_EQ(Frame->ShapeList()->Count(), 3);
    EXPECT_FLOAT_EQ(ShapeAt(*Frame->ShapeList(), 0)->JobBounds().Min.X, 0);
    EXPECT_FLOAT_EQ(ShapeAt(*Frame->ShapeList(), 1)->JobBounds().Min.X, 20);
    EXPECT_FLOAT_EQ(ShapeAt(*Frame->ShapeList(), 2)->JobBounds().Min.X, 100);
    // The selection passes from the group to its former children; the rectangle stays unselected.
    EXPECT_EQ(Frame->SelCount(), 2);
    EXPECT_EQ(Doc()->UndoList()->Count(), steps + 1);
}

TEST_F(EditingFrameTest, DeleteRemovesTheSelectionAsOneStep)
{
    AddShape(MakeRectShape(0, 0, 10, 10), true);
    AddShape(MakeRectShape(20, 0, 30, 10));
    TActionDatalist actions;
    Frame->Publish_Actions(&actions, false);
    TActionProc del = actions.GetAction(FramePublishId("AID_Delete"));
    ASSERT_TRUE(del);
    // The two additions have recorded steps of their own, so the count is taken just before the
    // deletion.
    const int32_t steps = Doc()->UndoList()->Count();
    del(nullptr);
    EXPECT_EQ(Frame->ShapeList()->Count(), 1);
    EXPECT_EQ(Frame->SelCount(), 0);
    EXPECT_EQ(Doc()->UndoList()->Count(), steps + 1);
}

TEST_F(EditingFrameTest, RegistrationMarkJobOffersNoEditingOfItsGroup)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(0, 0, 10, 10)));
    g->SetIsArms(true);
    AddShape(TRefPtr<TShape>(g), true);
    TActionDatalist actions;
    Frame->Publish_Actions(&actions, false);
    // The group is selected, which would normally be enough for both commands. They are withheld
    // because the job consists of the registration mark group alone.
    EXPECT_FALSE(actions.Has(FramePublishId("AID_Delete")));
    EXPECT_FALSE(actions.Has(FramePublishId("AID_Ungroup")));
    EXPECT_TRUE(actions.Has(FramePublishId("AID_SelectAll")));
}

TEST_F(EditingFrameTest, UnequalToolNumbersPublishTheFirstMarkedDifferent)
{
    TShape* a = AddShape(MakeRectShape(0, 0, 10, 10), true);
    TShape* b = AddShape(MakeRectShape(20, 0, 30, 10), true);
    // The numbers are set on the shapes directly, without a bracket, and publishing reads them as
    // they stand at that moment.
    a->SetToolNo(1);
    b->SetToolNo(2);
    TPublishedDatalist props;
    Frame->Publish_Properties(&props, pmAddNew);
    TData* d = props.Find(FramePublishId("PID_iToolNo"));
    ASSERT_NE(d, nullptr);
    int32_t v = 0;
    ASSERT_TRUE(d->Get(v));
    // With unequal values the first selected shape in list order supplies the number, and
    // dfDifferent tells the reader that it does not hold for the whole selection.
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(d->Flags().Has(dfCommon));
    EXPECT_TRUE(d->Flags().Has(dfDifferent));
    int32_t count = 0;
    ASSERT_TRUE(props.Find(FramePublishId("PID_iSelCount"))->Get(count));
    EXPECT_EQ(count, 2);
    // The position starts at -1 so that the expected 0 can only come from the published value.
    float w = 0, x = -1;
    ASSERT_TRUE(props.Find(FramePublishId("PID_fSelWidth"))->Get(w));
    EXPECT_FLOAT_EQ(w, 30); // the transform box around both squares
    ASSERT_TRUE(props.Find(FramePublishId("PID_fSelPosX"))->Get(x));
    EXPECT_FLOAT_EQ(x, 0);
    bool inches = false;
    ASSERT_TRUE(props.Find(FramePublishId("PID_bUnitsIN"))->Get(inches));
    EXPECT_TRUE(inches);
    // Alignment is offered with a selection now that its command is there.
    EXPECT_NE(props.Find(FramePublishId("PID_bAlignLeft")), nullptr);
}

TEST_F(EditingFrameTest, MarkPaddingIsClampedAsTheToolBoxExpects)
{
    // This is not a plain clamp to the nearest limit: 50.8 is accepted as it is, yet 60 falls back
    // to 25.4 and not to 50.8. Negative values become 0.
    const struct {
        float In, Stored;
    } cases[] = {{60, 25.4f}, {-3, 0}, {10, 10}, {50.8f, 50.8f}};
    for (const auto& c : cases) {
        TDataFloat d(FramePublishId("PID_fMarkPadding"), c.In);
        EXPECT_TRUE(Frame->SetProperty(&d));
        EXPECT_FLOAT_EQ(ShapeUnit().CurrentMarkPadding, c.Stored) << c.In;
        // The setter has to write both places, the shape unit in force and the document's own
        // data, or the two would disagree.
        EXPECT_FLOAT_EQ(Doc()->pSDD()->MarkPaddingMM, c.Stored) << c.In;
    }
}

TEST_F(EditingFrameTest, UnitPropertiesSwitchWhateverTheirValue)
{
    QString posted;
    TMessageBus::Global().Subscribe(this, MSG_SizeUnitsChanged, [&](const QString& t) { posted = t; });
    // The value is false on purpose: the id alone chooses the unit, so even false switches to
    // millimetres.
    TDataBool mm(FramePublishId("PID_bUnitsMM"), false);
    EXPECT_TRUE(Frame->SetProperty(&mm));
    EXPECT_EQ(GlobalWorkSpace().UnitType(), utMM);
    // The message arrives before SetProperty returns; no event loop runs in between.
    EXPECT_EQ(posted, GlobalWorkSpace().GetUnitSymbol());
    // The bus is global and the handler refers to a local variable, so the subscription must end
    // before this test body does.
    TMessageBus::Global().Unsubscribe(this);
}

TEST_F(EditingFrameTest, SetterLeavesUnknownIdsToTheCaller)
{
    EXPECT_FALSE(Frame->SetProperty(nullptr));
    TDataBool other(FramePublishId("PID_bSomethingElse"), true);
    // False means that the id is not the frame's, which lets the caller offer the value elsewhere.
    // A null pointer gets the same answer.
    EXPECT_FALSE(Frame->SetProperty(&other));
    TDataBool grid(FramePublishId("PID_bShowPageGrid"), true);
    EXPECT_TRUE(Frame->SetProperty(&grid));
    EXPECT_TRUE(Frame->GetPageDrawer()->UseGrid());
}
