// Arrange and placement commands on the offscreen frame: drawing order, mirror and quarter turn,
// alignment and distribution, size and position values, page centre, cut origin and layer marks.
// Each command is checked after it runs, after one undo and after redo. Shape bounds are compared
// within 0.01 mm: the rectangles are exact in float and the frames move them by sums of a few
// millimetre values, so only rounding of the affine maps can show.
#include "EditingFrameFixtures.h"
#include "document/GroupShape.h"
#include "editor/commands/ArrangeCommands.h"
#include "editor/job/CutJob.h"
#include "foundation/hub/Datalists.h"
#include <cmath>
#include <limits>

namespace {

constexpr float Tol = 0.01f;

// Actions (AID_) and properties (PID_) share this lookup from name to number, so a test can hold
// plain strings in its case tables and print them when a check fails.
int32_t Id(const char* name) { return PropNameToID(QString::fromLatin1(name)); }

// Builds a group of two 10 x 10 squares with a gap of 10 between them, so its bounds are 30 x 10
// from (x, y). With pageMarks the group carries the registration-mark type, which the arrange
// commands have to leave alone.
TRefPtr<TShape> MakeGroup(float x, float y, bool pageMarks = false)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(x, y, x + 10, y + 10)));
    g->AddChild(TRefPtr<TShape>(MakeRectShape(x + 20, y, x + 30, y + 10)));
    if (pageMarks)
        g->pGD()->GroupType = GroupTypePageMarks;
    // The children were added one by one, so the group's own bounds are computed here, before a
    // test reads them or places the group in the list.
    g->RecalcBounds();
    return TRefPtr<TShape>(g);
}

::testing::AssertionResult BoundsNear(const TBounds2D& a, const TBounds2D& e)
{
    // A NaN coordinate makes its comparison false, so a shape with broken bounds counts as a
    // mismatch and can't slip through.
    if (std::fabs(a.Min.X - e.Min.X) <= Tol && std::fabs(a.Min.Y - e.Min.Y) <= Tol &&
        std::fabs(a.Max.X - e.Max.X) <= Tol && std::fabs(a.Max.Y - e.Max.Y) <= Tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.Min.X << ", " << a.Min.Y << ")-(" << a.Max.X << ", " << a.Max.Y
                                         << ") expected (" << e.Min.X << ", " << e.Min.Y << ")-(" << e.Max.X << ", "
                                         << e.Max.Y << ")";
}

// Fixture for the tests below. Commands run either through the published actions and properties,
// as the user interface would reach them, or directly on Frame->Arrange() where the command isn't
// offered or its numeric code is of interest.
class ArrangeTest : public EditingFrameTest {
protected:
    TShape* At(int32_t i) const { return ShapeAt(*Frame->ShapeList(), i); }
    // The bounds are in list order, which is also the drawing order from back to front. A
    // reordering therefore shows up as a permutation of the same boxes, and a move as changed
    // boxes at the same index.
    std::vector<TBounds2D> AllBounds() const
    {
        std::vector<TBounds2D> r;
        for (int32_t i = 0; i < Frame->ShapeList()->Count(); ++i)
            r.push_back(At(i)->JobBounds());
        return r;
    }
    void ExpectBounds(const std::vector<TBounds2D>& e, const char* when) const
    {
        const std::vector<TBounds2D> a = AllBounds();
        // The loop below indexes both vectors, so a differing count has to stop here. The
        // assertion leaves just this helper; the calling test goes on.
        ASSERT_EQ(a.size(), e.size()) << when;
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_TRUE(BoundsNear(a[i], e[i])) << when << ", shape " << i;
    }
    // Publishes the actions afresh on each call, so the command must be on offer in the frame's
    // present state. If it is missing, the assertion returns before the lookup result is called.
    void Run(const char* aid)
    {
        TActionDatalist actions;
        Frame->Publish_Actions(&actions, false);
        ASSERT_TRUE(actions.Has(Id(aid))) << aid;
        actions.GetAction(Id(aid))(nullptr);
    }
    void Undo() { Run("AID_Undo"); }
    void Redo() { Run("AID_Redo"); }
    int32_t Steps() const { return Doc()->UndoList()->Count(); }
    // Checks the list after the command (one more step), after its undo and after its redo.
    void ExpectStep(int32_t stepsBefore, const std::vector<TBounds2D>& before, const std::vector<TBounds2D>& after)
    {
        // The step count is read before Undo and Redo run, so it reflects the command alone. The
        // helper ends after the redo, which leaves the document in the "after" state; a test that
        // goes on from here builds on that.
        EXPECT_EQ(Steps(), stepsBefore + 1);
        ExpectBounds(after, "after the command");
        Undo();
        ExpectBounds(before, "after undo");
        Redo();
        ExpectBounds(after, "after redo");
    }
    // Expects SetProperty to return true, also for values that then change nothing, such as a
    // position of 3e38 or the position the selection already has. The return value says that the
    // property was handled, not that a shape moved.
    void SetFloat(const char* pid, float v)
    {
        TDataFloat d(Id(pid), v);
        EXPECT_TRUE(Frame->SetProperty(&d));
    }
    void SetBool(const char* pid, bool v)
    {
        TDataBool d(Id(pid), v);
        EXPECT_TRUE(Frame->SetProperty(&d));
    }
};

} // namespace

// --- Order -------------------------------------------------------------------------------------------

TEST_F(ArrangeTest, BringToFrontAndSendToBackKeepTheMovedShapesInTheirOrder)
{
    const struct {
        const char* Aid;
        // Old list indices in their new order, back to front. Shapes 1 and 3 are the selected
        // ones: to the front gives 0, 2, 4, 1, 3, and to the back gives 1, 3, 0, 2, 4, with 1
        // still before 3 both times.
        std::vector<int> Order;
    } cases[] = {{"AID_SendToFront", {0, 2, 4, 1, 3}}, {"AID_SendToBack", {1, 3, 0, 2, 4}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Aid);
        // The test framework has already called SetUp once for the whole test. Tearing down and
        // setting up again gives each case an empty frame and undo list, and the framework's own
        // TearDown closes the last one.
        TearDown();
        SetUp();
        std::vector<TBounds2D> before;
        for (int i = 0; i < 5; ++i) {
            AddShape(MakeRectShape(20.0f * i, 0, 20.0f * i + 10, 10), i == 1 || i == 3);
            before.push_back(At(i)->JobBounds());
        }
        std::vector<TBounds2D> after;
        for (int i : c.Order)
            after.push_back(before[size_t(i)]);
        // Read after the shapes are in place, so whatever adding them does to the undo list
        // doesn't count towards the command's one step.
        const int32_t steps = Steps();
        Run(c.Aid);
        // Depth follows the new order, so commands that sort by Zorder keep it.
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_EQ(At(i)->Zorder, i);
        ExpectStep(steps, before, after);
    }
}

// In a large list, each command moves each list entry a few times at most (taking the selection
// out or sorting by depth one entry at a time moved every entry behind it each time).
TEST_F(ArrangeTest, OrderGroupAndUngroupMoveEachListEntryAFewTimes)
{
    // 300 pairs make a list of 600 entries, half of them selected. Grouping turns the 300 selected
    // into one beside the 300 others, 301 in all; ungrouping 300 groups of two gives 600 shapes
    // beside the 300 others, 900 in all.
    constexpr int kPairs = 300;
    const struct {
        const char* Aid;
        bool Groups; // the selected shapes are groups of two
        int32_t Count; // shapes in the list after the command
    } cases[] = {{"AID_SendToFront", false, 2 * kPairs},
                 {"AID_SendToBack", false, 2 * kPairs},
                 {"AID_Group", false, kPairs + 1},
                 {"AID_Ungroup", true, 3 * kPairs}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Aid);
        TearDown();
        SetUp();
        // Every other shape selected, so the selection lies all through the list.
        for (int i = 0; i < kPairs; ++i) {
            // Lays the pairs out in rows of 20, 15 mm apart. Groups are 30 mm wide and so overlap
            // their neighbours, which doesn't matter here because only counts are checked.
            const float x = float(i % 20) * 15, y = float(i / 20) * 15;
            AddShape(c.Groups ? MakeGroup(x, y) : TRefPtr<TShape>(MakeRectShape(x, y, x + 5, y + 5)), true);
            AddShape(MakeRectShape(x + 6, y, x + 11, y + 5));
        }
        // The counter runs on over the life of the list, so the work of the command is the
        // difference between two readings.
        const int64_t shifted = Frame->ShapeList()->EntriesShifted();
        Run(c.Aid);
        EXPECT_EQ(Frame->ShapeList()->Count(), c.Count);
        // The limit is 1200 moved entries. Taking the 300 selected entries out one at a time from
        // the start would move 599 - 2k entries for the k-th, 90000 in total, so the limit clearly
        // separates linear from quadratic work.
        EXPECT_LE(Frame->ShapeList()->EntriesShifted() - shifted, 4 * kPairs);
    }
}

TEST_F(ArrangeTest, OrderKeepsGroupsWholeAndNumbersTheirChildren)
{
    AddShape(MakeGroup(0, 0), true);
    AddShape(MakeRectShape(100, 0, 110, 10));
    Run("AID_SendToFront");
    ASSERT_EQ(Frame->ShapeList()->Count(), 2);
    EXPECT_TRUE(At(1)->IsGroup());
    EXPECT_EQ(At(0)->Zorder, 0);
    EXPECT_EQ(At(1)->Zorder, 1);
    // Depth numbers run through groups: the rectangle has 0, the group 1, and the numbering goes
    // on into its children, so the second child ends at 3.
    EXPECT_EQ(At(1)->GetChild(1)->Zorder, 3);
}

TEST_F(ArrangeTest, OrderThatChangesNothingRecordsNoStep)
{
    AddShape(MakeRectShape(0, 0, 10, 10), true);
    AddShape(MakeRectShape(20, 0, 30, 10), false);
    AddShape(MakeRectShape(40, 0, 50, 10), true);
    const int32_t steps = Steps();
    Frame->Arrange().OrderSelection(false); // shapes 0 and 2 to the back: 0, 2, 1
    EXPECT_EQ(Steps(), steps + 1);
    Frame->Arrange().OrderSelection(false); // already there
    // The list is 0, 2, 1 here. To the front makes it 1, 0, 2 and to the back restores 0, 2, 1, so
    // both calls change the order and record a step each.
    Frame->Arrange().OrderSelection(true);
    Frame->Arrange().OrderSelection(false);
    EXPECT_EQ(Steps(), steps + 3);
    Frame->Arrange().OrderSelection(false);
    EXPECT_EQ(Steps(), steps + 3);
}

// --- Commands with nothing to work on ------------------------------------------------------------------

TEST_F(ArrangeTest, EmptyOrRegistrationMarkSelectionChangesNothing)
{
    // In both passes the list holds the same three shapes. What differs is whether the
    // registration-mark group is selected, and a selection made up of nothing else has to behave
    // like an empty one.
    for (bool marks : {false, true}) {
        SCOPED_TRACE(marks ? "registration marks" : "empty");
        TearDown();
        SetUp();
        AddShape(MakeRectShape(0, 0, 10, 10));
        AddShape(MakeGroup(40, 40, true), marks);
        AddShape(MakeRectShape(70, 80, 90, 100));
        const std::vector<TBounds2D> before = AllBounds();
        const int32_t steps = Steps();
        // Called directly because without a selection these actions aren't published, so Run would
        // stop at its assertion. Both size calls and both position calls use values that differ
        // from the present ones, so a command that did run would show in the bounds.
        const std::function<void()> commands[] = {
            [&] { Frame->Arrange().OrderSelection(true); },
            [&] { Frame->Arrange().OrderSelection(false); },
            [&] { Frame->Arrange().MirrorRotateSelection(0); },
            [&] { Frame->Arrange().MirrorRotateSelection(1); },
            [&] { Frame->Arrange().MirrorRotateSelection(2); },
            [&] { Frame->Arrange().AlignSelection(0); },
            [&] { Frame->Arrange().AlignSelection(6); },
            [&] { Frame->Arrange().AlignSelection(14); },
            [&] { Frame->Arrange().SetSelWidth(50, true); },
            [&] { Frame->Arrange().SetSelHeight(50, false); },
            [&] { Frame->Arrange().SetSelPosX(3); },
            [&] { Frame->Arrange().SetSelPosY(3); },
            [&] { Frame->Arrange().CenterSelectionOnPage(); },
            [&] { Frame->Arrange().MoveSelectionToCutOrigin(); },
        };
        for (const auto& cmd : commands) {
            cmd();
            ExpectBounds(before, "after a command");
            EXPECT_EQ(Steps(), steps);
        }
    }
}

TEST_F(ArrangeTest, ArrangeCommandsArePublishedWithASelection)
{
    AddShape(MakeRectShape(0, 0, 10, 10));
    const char* aids[] = {"AID_SendToFront", "AID_SendToBack",       "AID_MirrorX",        "AID_MirrorY",
                          "AID_Rotate",      "AID_MoveToPageCenter", "AID_MoveToCutOrigin"};
    TActionDatalist none;
    Frame->Publish_Actions(&none, false);
    for (const char* a : aids)
        EXPECT_FALSE(none.Has(Id(a))) << a;
    // Setting the flag alone tells the frame nothing; DoSelectionChanged has to follow before the
    // actions are published again.
    At(0)->Selected = true;
    Frame->DoSelectionChanged();
    // A second, fresh list, so that what it holds comes from this publish call alone.
    TActionDatalist some;
    Frame->Publish_Actions(&some, false);
    for (const char* a : aids)
        EXPECT_TRUE(some.Has(Id(a))) << a;
    TPublishedDatalist props;
    Frame->Publish_Properties(&props, pmAddNew);
    EXPECT_TRUE(props.Has(Id("PID_bAlignLeft")));
    EXPECT_TRUE(props.Has(Id("PID_bPgAlignBottom")));
    EXPECT_FALSE(props.Has(Id("PID_bDistributeX"))); // needs two shapes
}

// --- Mirror and quarter turn ------------------------------------------------------------------------

TEST_F(ArrangeTest, MirrorAndTurnMoveTheCornerMarkerWithinTheBox)
{
    // A 40 x 20 box centred at (50, 50) with a 2 mm marker in its top-left corner.
    const struct {
        const char* Aid;
        // About the centre (50, 50), mirroring in x sends 30..32 to 68..70. For the turn, an
        // offset (x, y) from the centre becomes (-y, x): the marker's corner at (-20, -10) goes to
        // (10, -20), which is the point (60, 30).
        TBounds2D Box, Marker;
    } cases[] = {
        {"AID_MirrorX", MakeBoundsXY(30, 40, 70, 60), MakeBoundsXY(68, 40, 70, 42)},
        {"AID_MirrorY", MakeBoundsXY(30, 40, 70, 60), MakeBoundsXY(30, 58, 32, 60)},
        // Clockwise with y down: 20 x 40, same centre, the top-left corner at the top right.
        {"AID_Rotate", MakeBoundsXY(40, 30, 60, 70), MakeBoundsXY(58, 30, 60, 32)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Aid);
        TearDown();
        SetUp();
        AddShape(MakeRectShape(30, 40, 70, 60), true);
        AddShape(MakeRectShape(30, 40, 32, 42), true);
        // Not selected, so it must neither move nor pull the centre of the mirror or turn towards
        // itself.
        AddShape(MakeRectShape(100, 100, 110, 110), false);
        const std::vector<TBounds2D> before = AllBounds();
        const int32_t steps = Steps();
        Run(c.Aid);
        ExpectStep(steps, before, {c.Box, c.Marker, before[2]});
    }
}

// --- Align and distribute -------------------------------------------------------------------------------

TEST_F(ArrangeTest, AlignMovesEachShapeToTheUnionsEdgeOrCentre)
{
    const TBounds2D a = MakeBoundsXY(10, 10, 20, 30), b = MakeBoundsXY(40, 50, 80, 60);
    // Union (10, 10)-(80, 60), centre (45, 35).
    const struct {
        const char* Pid;
        // Each shape moves by its own distance and keeps its size. For the centre in x, 45 is the
        // middle of the union: A is 10 wide and goes to 40..50, B is 40 wide and goes to 25..65.
        TBounds2D A, B;
    } cases[] = {
        {"PID_bAlignLeft", MakeBoundsXY(10, 10, 20, 30), MakeBoundsXY(10, 50, 50, 60)},
        {"PID_bAlignCenterX", MakeBoundsXY(40, 10, 50, 30), MakeBoundsXY(25, 50, 65, 60)},
        {"PID_bAlignRight", MakeBoundsXY(70, 10, 80, 30), MakeBoundsXY(40, 50, 80, 60)},
        {"PID_bAlignTop", MakeBoundsXY(10, 10, 20, 30), MakeBoundsXY(40, 10, 80, 20)},
        {"PID_bAlignCenterY", MakeBoundsXY(10, 25, 20, 45), MakeBoundsXY(40, 30, 80, 40)},
        {"PID_bAlignBottom", MakeBoundsXY(10, 40, 20, 60), MakeBoundsXY(40, 50, 80, 60)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Pid);
        TearDown();
        SetUp();
        AddShape(MakeRectShape(a.Min.X, a.Min.Y, a.Max.X, a.Max.Y), true);
        AddShape(MakeRectShape(b.Min.X, b.Min.Y, b.Max.X, b.Max.Y), true);
        const std::vector<TBounds2D> before = AllBounds();
        const int32_t steps = Steps();
        SetBool(c.Pid, true);
        ExpectStep(steps, before, {c.A, c.B});
    }
}

TEST_F(ArrangeTest, DistributeLaysShapesOutWithEqualGapsInEdgeOrder)
{
    // Widths 10, 20, 10 over a union 100 wide: gaps of 30, the leftmost stays; list order is not
    // the order of the edges.
    AddShape(MakeRectShape(90, 0, 100, 10), true);
    AddShape(MakeRectShape(0, 20, 10, 30), true);
    // The one shape that moves. The union 0..100 less the widths 10 + 20 + 10 leaves 60 for two
    // gaps, so the middle shape starts at 10 + 30 = 40 instead of 45.
    AddShape(MakeRectShape(45, 40, 65, 50), true);
    // Stays out of the calculation because it isn't selected; if it counted, the union would reach
    // to 210 and the gaps would differ.
    AddShape(MakeRectShape(200, 0, 210, 10), false);
    const std::vector<TBounds2D> before = AllBounds();
    const int32_t steps = Steps();
    SetBool("PID_bDistributeX", true);
    ExpectStep(steps, before,
               {MakeBoundsXY(90, 0, 100, 10), MakeBoundsXY(0, 20, 10, 30), MakeBoundsXY(40, 40, 60, 50), before[3]});
}

TEST_F(ArrangeTest, DistributeOfShapesAlreadyEvenlySpacedRecordsNoStep)
{
    AddShape(MakeRectShape(0, 0, 10, 10), true);
    AddShape(MakeRectShape(50, 0, 60, 10), true);
    const std::vector<TBounds2D> before = AllBounds();
    const int32_t steps = Steps();
    // Code 6 distributes in x. The union is 60 wide and the shapes take 20, so the one gap is 40
    // and the second shape belongs at 50, where it already is.
    Frame->Arrange().AlignSelection(6);
    // Code 7 distributes in y. The space left over is 10 - 20 = -10; with a negative gap the
    // second shape would stay at 0, but the gap doesn't go below zero, so it lands at 10, directly
    // after the first.
    Frame->Arrange().AlignSelection(7); // widths 20 over a height of 10: laid edge to edge, so this moves
    EXPECT_EQ(Steps(), steps + 1);
    ExpectBounds({before[0], MakeBoundsXY(50, 10, 60, 20)}, "after distribute");
}

TEST_F(ArrangeTest, AlignWithOneShapeOrAgainstThePageUsesThePageArea)
{
    // The expected values below derive from this area, also after the second SetUp, so the test
    // relies on each new frame having the same page.
    const TBounds2D P = Frame->GetInnerArea();
    ASSERT_TRUE(BoundsValid(P));
    // One shape aligns to the page.
    AddShape(MakeRectShape(30, 40, 50, 50), true);
    int32_t steps = Steps();
    // Code 2 aligns right. With a single shape its own bounds would be the union and nothing could
    // move, which is why the page takes the place of the union.
    Frame->Arrange().AlignSelection(2);
    ExpectStep(steps, {MakeBoundsXY(30, 40, 50, 50)}, {MakeBoundsXY(P.Max.X - 20, 40, P.Max.X, 50)});

    // Two shapes against the page move as one block.
    TearDown();
    SetUp();
    AddShape(MakeRectShape(30, 40, 50, 50), true);
    AddShape(MakeRectShape(60, 45, 70, 60), true);
    const std::vector<TBounds2D> before = AllBounds();
    steps = Steps();
    Frame->Arrange().AlignSelection(13); // page top
    // Taken from the top of the union, 40, and applied to both shapes. The second one, which
    // starts at 45, therefore ends 5 mm below the page top and not on it.
    const float dy = P.Min.Y - 40;
    ExpectStep(steps, before, {BoundsOffset(before[0], 0, dy), BoundsOffset(before[1], 0, dy)});
}

TEST_F(ArrangeTest, AlignTakesALineWhileTheUnionHasArea)
{
    AddShape(MakeRectShape(10, 20, 60, 20), true); // a horizontal line
    AddShape(MakeRectShape(30, 0, 40, 10), true);
    // Read back from the shape rather than written out, so the expected edge is the one the frame
    // itself reports for a rectangle without height. The union with the other shape still has
    // area, about 50 x 20, so the line doesn't stop the command.
    const TBounds2D line = At(0)->JobBounds();
    const int32_t steps = Steps();
    Frame->Arrange().AlignSelection(0);
    EXPECT_EQ(Steps(), steps + 1);
    ExpectBounds({line, MakeBoundsXY(line.Min.X, 0, line.Min.X + 10, 10)}, "after align left");
}

// --- Size and position --------------------------------------------------------------------------------

TEST_F(ArrangeTest, SizeValuesScaleFromTheTopLeftCorner)
{
    const struct {
        const char* Pid;
        bool Proportional;
        float Value;
        // The top-left corner (10, 20) stays put. A proportional width of 50 halves the 100 x 40
        // box to 50 x 20; without the proportion only the width changes and the height remains 40.
        TBounds2D After;
    } cases[] = {
        {"PID_fPageWidth", true, 50, MakeBoundsXY(10, 20, 60, 40)},
        {"PID_fPageWidth", false, 50, MakeBoundsXY(10, 20, 60, 60)},
        {"PID_fPageHeight", true, 20, MakeBoundsXY(10, 20, 60, 40)},
        {"PID_fPageHeight", false, 80, MakeBoundsXY(10, 20, 110, 100)},
        {"PID_fSelWidth", false, 200, MakeBoundsXY(10, 20, 210, 60)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Pid) + (c.Proportional ? " proportional" : ""));
        TearDown();
        SetUp();
        AddShape(MakeRectShape(10, 20, 110, 60), true); // 100 x 40
        // Set before the steps are counted, so that the count covers just the size change.
        SetBool("PID_bPropResize", c.Proportional);
        const int32_t steps = Steps();
        SetFloat(c.Pid, c.Value);
        ExpectStep(steps, {MakeBoundsXY(10, 20, 110, 60)}, {c.After});
    }
}

TEST_F(ArrangeTest, SizesBelowATenthOfAMillimetreOrNotFiniteChangeNothing)
{
    AddShape(MakeRectShape(10, 20, 110, 60), true);
    const int32_t steps = Steps();
    // The small values are refused on either side of zero. NaN needs care in the code under test,
    // since it compares false with every limit, and infinity passes a check for a minimum size
    // alone.
    for (float v : {0.05f, -0.05f, 0.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
        Frame->Arrange().SetSelWidth(v, true);
        Frame->Arrange().SetSelHeight(v, false);
    }
    ExpectBounds({MakeBoundsXY(10, 20, 110, 60)}, "after tiny sizes");
    EXPECT_EQ(Steps(), steps);
}

TEST_F(ArrangeTest, SizesAndPositionsPastTheFloatRangeChangeNothing)
{
    AddShape(MakeRectShape(10, 20, 110, 60), true);
    const int32_t steps = Steps();
    // 3e38 is itself a finite float, the largest being about 3.4e38, so testing the input for
    // finiteness isn't enough to refuse it.
    Frame->Arrange().SetSelWidth(3e38f, true);
    Frame->Arrange().SetSelHeight(3e38f, false);
    Frame->Arrange().SetSelWidth(-3e38f, false);
    SetFloat("PID_fSelPosX", 3e38f);
    SetFloat("PID_fSelPosY", -3e38f);
    ExpectBounds({MakeBoundsXY(10, 20, 110, 60)}, "after sizes past the float range");
    EXPECT_EQ(Steps(), steps);
    // Shows that the refused values left the shape and the command in a usable state, and that the
    // limit doesn't reach ordinary sizes.
    Frame->Arrange().SetSelWidth(200, false); // a size within range still applies
    ExpectBounds({MakeBoundsXY(10, 20, 210, 60)}, "after a width of 200");
}

TEST_F(ArrangeTest, PositionValuesMoveTheSelectionsTopLeftCorner)
{
    AddShape(MakeRectShape(10, 20, 30, 30), true);
    AddShape(MakeRectShape(20, 25, 40, 50), true);
    const std::vector<TBounds2D> before = AllBounds();
    int32_t steps = Steps();
    // The union's corner is at (10, 20), so x = 100 moves both shapes by 90 and keeps their
    // distance to each other.
    SetFloat("PID_fSelPosX", 100);
    ExpectStep(steps, before, {BoundsOffset(before[0], 90, 0), BoundsOffset(before[1], 90, 0)});
    steps = Steps();
    // Zero is a valid position, unlike a size of zero. The move starts from the redone state of
    // the previous step, so the offsets add up to (90, -20).
    SetFloat("PID_fSelPosY", 0);
    ExpectStep(steps, {BoundsOffset(before[0], 90, 0), BoundsOffset(before[1], 90, 0)},
               {BoundsOffset(before[0], 90, -20), BoundsOffset(before[1], 90, -20)});
    // The current position again moves nothing and records nothing.
    steps = Steps();
    SetFloat("PID_fSelPosX", 100);
    SetFloat("PID_fSelPosY", 0);
    EXPECT_EQ(Steps(), steps);
}

// --- Page centre and cut origin -------------------------------------------------------------------------

TEST_F(ArrangeTest, CenterToPageCentresTheSelectionsBounds)
{
    const TBounds2D P = Frame->GetInnerArea();
    AddShape(MakeRectShape(10, 20, 30, 30), true);
    AddShape(MakeRectShape(20, 25, 50, 60), true); // union (10, 20)-(50, 60)
    const std::vector<TBounds2D> before = AllBounds();
    // 30 and 40 are the centre of the union (10, 20)-(50, 60).
    const float dx = (P.Min.X + P.Max.X) / 2 - 30, dy = (P.Min.Y + P.Max.Y) / 2 - 40;
    const int32_t steps = Steps();
    Run("AID_MoveToPageCenter");
    ExpectStep(steps, before, {BoundsOffset(before[0], dx, dy), BoundsOffset(before[1], dx, dy)});
}

TEST_F(ArrangeTest, MoveToCutOriginLeavesRoomForLayerMarks)
{
    const TBounds2D P = Frame->GetInnerArea();
    for (bool layerMarks : {false, true}) {
        SCOPED_TRACE(layerMarks ? "with a layer-mark group" : "plain");
        TearDown();
        SetUp();
        AddShape(MakeRectShape(100, 100, 120, 110), true);
        // A layer-mark group inside another group, not selected, reaching further down.
        auto outer = MakeRef<TGroupShape>();
        // Nested one level down, so the command has to look for layer marks inside groups and not
        // just at the top of the list.
        auto inner = MakeRef<TGroupShape>();
        inner->AddChild(TRefPtr<TShape>(MakeRectShape(90, 100, 110, 130)));
        inner->SetIsLayer(layerMarks);
        inner->RecalcBounds();
        outer->AddChild(TRefPtr<TShape>(inner));
        // Stretches the outer group far to the right and down. If the outer group's bounds were
        // used instead of the marked inner group's, the expected offsets would not come out.
        outer->AddChild(TRefPtr<TShape>(MakeRectShape(300, 300, 310, 310)));
        outer->RecalcBounds();
        AddShape(TRefPtr<TShape>(outer), false);
        const std::vector<TBounds2D> before = AllBounds();
        // Widened bounds: (79, 89)-(121, 141) with the marks.
        const TBounds2D b = layerMarks ? MakeBoundsXY(79, 89, 121, 141) : MakeBoundsXY(100, 100, 120, 110);
        // The bottom-left corner of these bounds goes 5 mm inside the bottom-left corner of the
        // page; y runs down, so the bottom is Max.Y.
        const float dx = P.Min.X + 5 - b.Min.X, dy = P.Max.Y - 5 - b.Max.Y;
        const int32_t steps = Steps();
        Run("AID_MoveToCutOrigin");
        // The group influences where the selection goes but, not being selected, stays where it
        // is.
        ExpectStep(steps, before, {BoundsOffset(before[0], dx, dy), before[1]});
    }
}

// --- Layer marks ---------------------------------------------------------------------------------------

TEST_F(ArrangeTest, LayerMarksFlagASelectedGroupInOneStep)
{
    AddShape(MakeGroup(0, 0), true);
    const int32_t steps = Steps();
    SetBool("PID_bLayerMarks", true);
    // Looks the shape up again on each call, so the check doesn't depend on undo and redo keeping
    // the same object in the list.
    auto isLayer = [&] { return static_cast<TGroupShape*>(At(0))->IsLayer(); };
    EXPECT_TRUE(isLayer());
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_TRUE(Doc()->GetChanged());
    Undo();
    EXPECT_FALSE(isLayer());
    Redo();
    EXPECT_TRUE(isLayer());
    SetBool("PID_bLayerMarks", true); // already on
    EXPECT_EQ(Steps(), steps + 1);
}

TEST_F(ArrangeTest, LayerMarksOnASingleShapeThatIsNoGroupChangesNothing)
{
    AddShape(MakeRectShape(0, 0, 10, 10), true);
    const int32_t steps = Steps();
    // A lone rectangle is not wrapped in a group to carry the marks, in contrast to a selection of
    // several shapes, which is grouped first.
    Frame->Arrange().SetLayerMarks(true);
    EXPECT_EQ(Steps(), steps);
    EXPECT_FALSE(At(0)->IsGroup());
}

// --- Cut mode and registration-mark jobs ------------------------------------------------------------------

namespace {

class ArrangeCutTest : public ArrangeTest {
protected:
    // Runs at the end of each test, also after a failed assertion. The shapes are restored while
    // Frame still exists, and cut mode is switched off because it belongs to the global editor and
    // would otherwise carry over into later tests.
    void TearDown() override
    {
        Frame->CutJob().RestoreShapes();
        GlobalDocEditor()->SetIsCutMode(false);
        ArrangeTest::TearDown();
    }
    void SelectAll()
    {
        for (int32_t i = 0; i < Frame->ShapeList()->Count(); ++i)
            At(i)->Selected = true;
        Frame->DoSelectionChanged();
    }
};

} // namespace

TEST_F(ArrangeCutTest, InCutModeOnlyShapesOfTheActiveColourAreArranged)
{
    const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF;
    AddShape(MakeRectShape(10, 10, 20, 20, red));
    AddShape(MakeRectShape(30, 10, 40, 20, blue));
    AddShape(MakeRectShape(50, 10, 60, 20, red));
    AddShape(MakeRectShape(70, 10, 80, 20, blue));
    // Both cut tests enter the job in this order: switch the mode on, back up the shapes, then
    // place them on the mat. The backup comes first so that TearDown can bring back the shapes as
    // they were before placement.
    GlobalDocEditor()->SetIsCutMode(true);
    Frame->CutJob().BackupShapes();
    Frame->CutJob().MoveToMatOrigin(false);
    ASSERT_TRUE(Frame->IsCutMode());
    const uint32_t active = Frame->GetActiveCellColor();
    // Either colour may come first in the job. The expected lists below are built from whichever
    // is active, so the test doesn't fix the cutting order.
    ASSERT_TRUE(active == red || active == blue);

    // Everything selected, yet only the active colour goes to the back.
    SelectAll();
    // Both lists keep the list order and are filled after the placement on the mat. Their
    // concatenation, active colour first, is the expected order from back to front.
    std::vector<TBounds2D> others, actives;
    for (int32_t i = 0; i < Frame->ShapeList()->Count(); ++i)
        (At(i)->Col() == active ? actives : others).push_back(At(i)->JobBounds());
    const std::vector<TBounds2D> before = AllBounds();
    std::vector<TBounds2D> after = actives;
    after.insert(after.end(), others.begin(), others.end());
    Frame->Arrange().OrderSelection(false);
    ExpectBounds(after, "after send to back");

    // A mirror deselects the other colour and leaves it where it is.
    SelectAll();
    const std::vector<TBounds2D> placed = AllBounds();
    Frame->Arrange().MirrorRotateSelection(1);
    for (int32_t i = 0; i < Frame->ShapeList()->Count(); ++i) {
        EXPECT_EQ(At(i)->Selected, At(i)->Col() == active) << i;
        if (At(i)->Col() != active) {
            EXPECT_TRUE(BoundsNear(At(i)->JobBounds(), placed[size_t(i)])) << i;
        }
    }
}

TEST_F(ArrangeCutTest, RegistrationMarkJobCentresItsOneShapeButNeitherTurnsNorReorders)
{
    UserPaperSize().Enabled = true;
    // A shape with the print tool makes a print-and-cut job.
    auto s = MakeRectShape(30, 30, 60, 60);
    s->SetToolNo(4);
    AddShape(std::move(s));
    GlobalDocEditor()->SetIsCutMode(true);
    Frame->CutJob().BackupShapes();
    Frame->CutJob().MoveToMatOrigin(true);
    // Without a registration-mark job the refusals further down would have no meaning, so the test
    // stops here if the setup didn't produce one.
    ASSERT_TRUE(Frame->IsArmsJob());
    ASSERT_EQ(Frame->ShapeList()->Count(), 1);
    // Clears the selection, so that the centring command has to pick the job's one shape by
    // itself; the check after it expects that shape to be selected.
    for (int32_t i = 0; i < Frame->ShapeList()->Count(); ++i)
        At(i)->Selected = false;
    Frame->DoSelectionChanged();

    TActionDatalist actions;
    Frame->Publish_Actions(&actions, false);
    EXPECT_TRUE(actions.Has(Id("AID_MoveToPageCenter"))); // offered without a selection
    EXPECT_FALSE(actions.Has(Id("AID_Rotate")));

    const TBounds2D P = Frame->GetInnerArea();
    const TBounds2D b = At(0)->JobBounds();
    const int32_t steps = Steps();
    Frame->Arrange().CenterSelectionOnPage();
    EXPECT_TRUE(At(0)->Selected);
    const float dx = (P.Min.X + P.Max.X) / 2 - (b.Min.X + b.Max.X) / 2;
    const float dy = (P.Min.Y + P.Max.Y) / 2 - (b.Min.Y + b.Max.Y) / 2;
    EXPECT_TRUE(BoundsNear(At(0)->JobBounds(), BoundsOffset(b, dx, dy)));

    const std::vector<TBounds2D> centred = AllBounds();
    const int32_t afterCentre = Steps();
    // The placement may already have centred the shape, and then no step is due.
    EXPECT_EQ(afterCentre, steps + ((dx != 0 || dy != 0) ? 1 : 0));
    // The shape is selected by now, so these three calls do nothing because of the kind of job and
    // not for want of a selection.
    Frame->Arrange().MirrorRotateSelection(2);
    Frame->Arrange().OrderSelection(true);
    Frame->Arrange().SetSelWidth(10, true);
    ExpectBounds(centred, "after turn, order and size");
    EXPECT_EQ(Steps(), afterCentre);
}

TEST_F(ArrangeTest, LayerMarksOnSeveralShapesGroupThemFirstInOneStep)
{
    AddShape(MakeGroup(0, 0), true);
    AddShape(MakeRectShape(50, 0, 60, 10), true);
    // Stays in the list as it is, so the pointer can still be used after the command has regrouped
    // the others.
    TShape* other = AddShape(MakeGroup(0, 50), false);
    const int32_t count = Frame->ShapeList()->Count();
    const int32_t steps = Steps();
    Frame->Arrange().SetLayerMarks(true);
    // The two selected shapes became one group, which carries the marks; the other group does not.
    EXPECT_EQ(Frame->ShapeList()->Count(), count - 1);
    TGroupShape* marked = nullptr;
    // The new group is found by its selection, which the command must have passed on to it. The
    // cast gives null if the selected shape is no group, and the assertion below catches that.
    for (int32_t i = 0; i < Frame->ShapeList()->Count(); ++i)
        if (At(i)->Selected)
            marked = dynamic_cast<TGroupShape*>(At(i));
    ASSERT_NE(marked, nullptr);
    // Two children, not three: the group that was selected goes in whole and isn't split into its
    // own two squares.
    EXPECT_EQ(marked->GetCount(), 2);
    EXPECT_TRUE(marked->IsLayer());
    EXPECT_FALSE(static_cast<TGroupShape*>(other)->IsLayer());
    // Grouping and marking count as one step, so a single undo takes back both. Clearing the marks
    // afterwards is a step of its own.
    EXPECT_EQ(Steps(), steps + 1);
    Frame->Arrange().SetLayerMarks(false);
    EXPECT_FALSE(marked->IsLayer());
    EXPECT_EQ(Steps(), steps + 2);
}
