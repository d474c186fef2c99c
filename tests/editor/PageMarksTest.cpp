// Page and page-marks switches of the frame through the hub, the page-marks group they build and
// remove, and the page-size message. The default page is A4 with 15 mm margins, so its printable
// area is (15, 15)-(195, 282) and the marks frame (16, 16)-(194, 281).
#include "PrintCutFixtures.h"
#include "editor/DeveloperPanel.h"
#include "document/GroupShape.h"
#include "editor/commands/PageMarkCommands.h"
#include "document/LogoGroup.h"
#include "document/ShapeDoc.h"
#include "editor/commands/ArrangeCommands.h"
#include "foundation/hub/MessageBus.h"
#include "render/canvas/PageSizeDrawer.h"

namespace {

// Flips the page and page-marks switches by property name and checks that everything they touch
// moves together: the workspace paper size, the document settings and the marks group in the shape
// list. Switching, undo, redo, deleting and reordering are checked with the same two expectations,
// marks on and marks off. Step counts read just before an action show whether it recorded one undo
// step or none, so the order of reading and switching matters.
class PageMarksTest : public PrintCutFrameTest {
protected:
    // Walks the top-level list only, so a marks group nested in another group would not be
    // counted. A result of 2 would mean that a repeated switch-on built a duplicate.
    int32_t PageMarkGroups() const
    {
        int32_t n = 0;
        for (int32_t i = 0; i < Count(); ++i)
            n += TEditingFrame::IsPageMarksGroup(At(i)) ? 1 : 0;
        return n;
    }
    // Marks on: the flags in all three places and the group first in the list.
    void ExpectMarksOn(const char* when)
    {
        SCOPED_TRACE(when);
        EXPECT_TRUE(GetHasPageMarks());
        EXPECT_TRUE(UserPaperSize().Enabled);
        EXPECT_TRUE(Doc()->pSDD()->UsePage);
        EXPECT_TRUE(Doc()->pSDD()->HasPageMarks);
        EXPECT_EQ(PageMarkGroups(), 1);
        // Guards At(0) against an empty list. A failed assertion leaves only this helper; the
        // calling test carries on.
        ASSERT_GT(Count(), 0);
        EXPECT_TRUE(TEditingFrame::IsPageMarksGroup(At(0)));
    }
    // The page can outlive the marks, so the caller says which state it expects: true after the
    // marks alone went, false after the page went too or an undo reached back before both.
    void ExpectMarksOff(const char* when, bool pageOn)
    {
        SCOPED_TRACE(when);
        EXPECT_FALSE(GetHasPageMarks());
        EXPECT_FALSE(Doc()->pSDD()->HasPageMarks);
        EXPECT_EQ(UserPaperSize().Enabled, pageOn);
        EXPECT_EQ(Doc()->pSDD()->UsePage, pageOn);
        EXPECT_EQ(PageMarkGroups(), 0);
    }
    // Counts "MSG_PageSizeChanged" while alive.
    struct PostCounter {
        int32_t N = 0;
        PostCounter()
        {
            // The handler captures this, so the subscription must not outlive the counter; the
            // destructor ends it under the same key.
            TMessageBus::Global().Subscribe(this, MSG_PageSizeChanged, [this](const QString&) { ++N; });
        }
        ~PostCounter() { TMessageBus::Global().Unsubscribe(this); }
    };
};

} // namespace

// --- Marks on ---------------------------------------------------------------------------------------

TEST_F(PageMarksTest, MarksOnBuildsOneGroupFramingThePrintableAreaInOneStep)
{
    AddShape(MakeRectShape(50, 50, 60, 60), true);
    const int32_t steps = Steps();
    SetBool("PID_bUsePageMarks", true);
    ExpectMarksOn("after marks on");
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    // Only the new group is selected.
    EXPECT_TRUE(At(0)->Selected);
    // The rectangle was added first but now sits at index 1, because the marks group is put in
    // front of it.
    EXPECT_FALSE(At(1)->Selected);

    // The unchecked cast relies on index 0 holding the marks group, as verified above; the
    // children's types are not known yet, so they are cast with a check.
    auto* g = static_cast<TGroupShape*>(At(0));
    ASSERT_EQ(g->GetCount(), 2);
    auto* logo = dynamic_cast<TLogoGroup*>(g->GetChild(0));
    auto* frame = dynamic_cast<TBezierShape*>(g->GetChild(1));
    ASSERT_NE(logo, nullptr);
    ASSERT_NE(frame, nullptr);
    // The frame rectangle and the 1 mm corner line are built from whole millimetres: exact.
    EXPECT_EQ(frame->JobBounds(), MakeBoundsXY(16, 16, 194, 281));
    EXPECT_TRUE(frame->IsWireframe());
    EXPECT_FALSE(frame->IsSolid());
    EXPECT_EQ(frame->Col(), 0xFFFFFFFFu);
    ASSERT_NE(logo->CutCurve(), nullptr);
    // The corner line runs from (16, 16) to (17, 16): 1 mm wide and with no height, starting at
    // the frame's own corner.
    EXPECT_EQ(logo->CutCurve()->JobBounds(), MakeBoundsXY(16, 16, 17, 16));
    ASSERT_EQ(logo->InnerList().Count(), 1);
    EXPECT_EQ(ShapeAt(logo->InnerList(), 0)->Col(), 0xFFFFFF0Fu);

    // A second switch-on keeps the one group and records nothing.
    SetBool("PID_bUsePageMarks", true);
    EXPECT_EQ(PageMarkGroups(), 1);
    EXPECT_EQ(Steps(), steps + 1);

    Undo();
    // Switching the marks on also switched the page on within the same step, so a single undo
    // takes both back.
    ExpectMarksOff("after undo", false);
    EXPECT_EQ(Count(), 1);
    Redo();
    ExpectMarksOn("after redo");
}

TEST_F(PageMarksTest, PageTooSmallForMarksSwitchesFlagsOnWithoutGroupOrStep)
{
    // Printable area 30 x 30: the frame would be 28 mm, under the 40 mm minimum.
    UserPaperSize() = MakePaperSize(60, 60, false);
    // The rectangle type carries four margin widths here, not corners: 60 - 15 - 15 leaves 30 each
    // way.
    UserPaperSize().Margins = TRectF(15, 15, 15, 15);
    Doc()->ApplyCurrentPageMedia();
    const int32_t steps = Steps();
    SetBool("PID_bUsePageMarks", true);
    // The flags follow the switch even when no group can be built, so a set flag is no proof that
    // a group exists. The list is unchanged, and no undo step is recorded.
    EXPECT_EQ(PageMarkGroups(), 0);
    EXPECT_TRUE(GetHasPageMarks());
    EXPECT_TRUE(UserPaperSize().Enabled);
    EXPECT_EQ(Steps(), steps);
}

TEST_F(PageMarksTest, BuildPageMarksGroupRefusesFramesUnderFortyMillimetres)
{
    // The limit is inclusive: 40 passes and 39.9 does not. Each side is tried short with the other
    // at 100, which shows that both must reach the minimum. Invalid bounds give null as well.
    const struct {
        TBounds2D F;
        bool Built;
    } cases[] = {
        {MakeBoundsXY(0, 0, 40, 40), true},
        {MakeBoundsXY(0, 0, 39.9f, 100), false},
        {MakeBoundsXY(0, 0, 100, 39.9f), false},
        {InvalidBounds, false},
    };
    for (const auto& c : cases) {
        TRefPtr<TGroupShape> g = TPageMarkCommands::BuildPageMarksGroup(c.F);
        EXPECT_EQ(g != nullptr, c.Built) << c.F.Max.X << " x " << c.F.Max.Y;
        if (g) {
            EXPECT_TRUE(g->IsPageMarksGroup());
            EXPECT_TRUE(g->Selected);
        }
    }
}

// --- Marks and page off ----------------------------------------------------------------------------

TEST_F(PageMarksTest, PageOffRemovesMarksAndPageInOneStepPostingOnce)
{
    AddShape(MakeRectShape(50, 50, 60, 60));
    SetBool("PID_bUsePageMarks", true);
    const int32_t steps = Steps();
    // Created after the marks went on, so only messages from the page switch are counted.
    PostCounter posts;
    SetBool("PID_bPageIsPaper", false);
    ExpectMarksOff("after page off", false);
    // Two things go, marks and page, yet listeners hear of it once.
    EXPECT_EQ(posts.N, 1);
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(Count(), 1);
    Undo();
    ExpectMarksOn("after undo");
    Redo();
    ExpectMarksOff("after redo", false);
}

TEST_F(PageMarksTest, MarksOffKeepsThePage)
{
    SetBool("PID_bUsePageMarks", true);
    SetBool("PID_bUsePageMarks", false);
    // The marks switch had turned the page on, but turning the marks off does not turn it back
    // off.
    ExpectMarksOff("after marks off", true);
    Undo();
    ExpectMarksOn("after undo");
}

TEST_F(PageMarksTest, MarksGroupMovedBehindAGroupIsStillRemoved)
{
    // A group numbers its children in Zorder, so the marks group's Zorder is no list index here.
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(50, 50, 60, 60)));
    g->AddChild(TRefPtr<TShape>(MakeRectShape(70, 50, 80, 60)));
    g->RecalcBounds();
    AddShape(TRefPtr<TShape>(g));
    SetBool("PID_bUsePageMarks", true);
    ASSERT_TRUE(TEditingFrame::IsPageMarksGroup(At(0)));
    At(0)->Selected = false;
    At(1)->Selected = true;
    // The selection flags were written straight into the shapes, so the frame is told before a
    // command works on the selection.
    Frame->DoSelectionChanged();
    // Moves the selected group from index 1 to 0, which pushes the marks group to index 1.
    Frame->Arrange().OrderSelection(false);
    ASSERT_TRUE(TEditingFrame::IsPageMarksGroup(At(1)));
    SetBool("PID_bUsePageMarks", false);
    ExpectMarksOff("after marks off", true);
    // The group of two rectangles counts as one entry; with no marks group left, it is the one
    // that survived.
    EXPECT_EQ(Count(), 1);
}

TEST_F(PageMarksTest, DeletingTheMarksGroupClearsTheFlags)
{
    AddShape(MakeRectShape(50, 50, 60, 60));
    SetBool("PID_bUsePageMarks", true);
    // Delete acts on the selection, so this makes sure it will take the marks group and not the
    // rectangle.
    ASSERT_TRUE(At(0)->Selected);
    ASSERT_TRUE(Run("AID_Delete"));
    ExpectMarksOff("after delete", true);
    Undo();
    ExpectMarksOn("after undo");
}

TEST_F(PageMarksTest, SyncPageMarksFlagReportsOnlyAChange)
{
    SetBool("PID_bUsePageMarks", true);
    EXPECT_FALSE(Frame->PageMarks().SyncPageMarksFlag());
    // The group goes without the flags following.
    Frame->ShapeList()->Extract(0)->Release();
    // The flags still say on while the list holds no marks group. This call clears them and
    // returns true; the next finds both in agreement and returns false.
    EXPECT_TRUE(Frame->PageMarks().SyncPageMarksFlag());
    EXPECT_FALSE(GetHasPageMarks());
    EXPECT_FALSE(Doc()->pSDD()->HasPageMarks);
    EXPECT_FALSE(Frame->PageMarks().SyncPageMarksFlag());
}

// --- Page on, registration-mark jobs, page size ------------------------------------------------------

TEST_F(PageMarksTest, PageOnIsOneStepAndASecondSwitchRecordsNothing)
{
    // The single step and single message below are only meaningful if the page starts off.
    ASSERT_FALSE(UserPaperSize().Enabled);
    const int32_t steps = Steps();
    PostCounter posts;
    SetBool("PID_bPageIsPaper", true);
    EXPECT_TRUE(UserPaperSize().Enabled);
    EXPECT_TRUE(Doc()->pSDD()->UsePage);
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(posts.N, 1);
    SetBool("PID_bPageIsPaper", true);
    EXPECT_EQ(Steps(), steps + 1);
    Undo();
    EXPECT_FALSE(UserPaperSize().Enabled);
    EXPECT_FALSE(Doc()->pSDD()->UsePage);
}

TEST_F(PageMarksTest, RegistrationMarkJobIgnoresBothSwitches)
{
    auto arms = MakeRef<TGroupShape>();
    arms->SetIsArms(true);
    arms->AddChild(TRefPtr<TShape>(MakeRectShape(50, 50, 60, 60)));
    arms->RecalcBounds();
    AddShape(TRefPtr<TShape>(arms));
    // Without this precondition the unchanged counts below would say nothing about
    // registration-mark jobs.
    ASSERT_TRUE(Frame->IsArmsJob());
    const int32_t steps = Steps();
    SetBool("PID_bUsePageMarks", true);
    SetBool("PID_bPageIsPaper", true);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Steps(), steps);
    EXPECT_FALSE(GetHasPageMarks());
    EXPECT_FALSE(UserPaperSize().Enabled);
}

TEST_F(PageMarksTest, PageSizeMessageCarriesTheMediaIntoDocumentAndDrawer)
{
    UserPaperSize() = MakePaperSize(300, 400, true);
    UserPaperSize().Margins = TRectF(10, 10, 10, 10);
    TMessageBus::Global().Post(MSG_PageSizeChanged);
    EXPECT_TRUE(Doc()->pSDD()->UsePage);
    EXPECT_FLOAT_EQ(Doc()->pSDD()->PageWidthMM, 300);
    EXPECT_FLOAT_EQ(Doc()->pSDD()->PageHeightMM, 400);
    // The inner area is the page less its margins: 300 - 10 = 290 and 400 - 10 = 390.
    EXPECT_EQ(Frame->GetInnerArea(), MakeBoundsXY(10, 10, 290, 390));
}

TEST_F(PageMarksTest, PrintAndCutMarginsFollowTheLogosOnAPage)
{
    TPageDrawer* pd = GlobalDocEditor()->PageDrawer();
    Frame->PageMarks().UpdateIsPrintAndCutMargins();
    EXPECT_FALSE(pd->IsPrintAndCut());
    AddShape(TRefPtr<TShape>(MakeLogo(MakePicture(20, 10, 1), true)));
    UserPaperSize().Enabled = true;
    // The page was enabled directly in the paper size, so the update is called by hand. By now
    // there is both a logo and a page, where the first call had no logo.
    Frame->PageMarks().UpdateIsPrintAndCutMargins();
    EXPECT_TRUE(pd->IsPrintAndCut());
}

TEST_F(PageMarksTest, DiagnosticUnitBoxesSwitchTheWorkspaceUnit)
{
    QStringList posted;
    TMessageBus::Global().Subscribe(this, MSG_SizeUnitsChanged, [&](const QString& t) { posted << t; });
    Frame->DeveloperPanel().MillimetreUnitsCheckChange(true);
    EXPECT_EQ(GlobalWorkSpace().UnitType(), utMM);
    Frame->DeveloperPanel().CentimetreUnitsCheckChange(true);
    EXPECT_EQ(GlobalWorkSpace().UnitType(), utCm);
    // Read while centimetres are current, since the symbol changes with the unit and is compared
    // only at the end.
    const QString cm = GlobalWorkSpace().GetUnitSymbol();
    Frame->DeveloperPanel().CentimetreUnitsCheckChange(false);
    // Clearing the centimetre box goes to inches, not back to the millimetres chosen before it.
    EXPECT_EQ(GlobalWorkSpace().UnitType(), utIn);
    // Three calls have been made but only two messages arrived: choosing millimetres first posted
    // none. Each message carries the symbol of the new unit.
    EXPECT_EQ(posted, QStringList({cm, GlobalWorkSpace().GetUnitSymbol()}));
    Frame->DeveloperPanel().MillimetreUnitsCheckChange(false);
    EXPECT_EQ(GlobalWorkSpace().UnitType(), utIn);
    // The handler holds a reference to the local list, so it must be removed before the test
    // returns.
    TMessageBus::Global().Unsubscribe(this);
}
