/*
 * Drives the bottom tool bar and its popup balloons without a real mouse: the tests call the
 * form's mouse handlers directly and read back buttons, layouts, hints and fade state. What is
 * available comes from the global property hub, so a test publishes names first and then calls
 * ValidateBtns to bring the buttons in line. Top buttons stand for a group of popup tools and take
 * over the action of one of them. Fades run on the real animation, so tests either wait in the
 * event loop or stop the fade to jump to its end.
 */
#include "controls/kit/ControlOpacity.h"
#include "controls/kit/FloatAnimation.h"
#include "controls/panels/KestoPopupToolForm.h"
#include "controls/panels/PanelShapes.h"
#include "foundation/hub/Datalists.h"
#include "foundation/hub/PropertyHub.h"
#include <QDir>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Each test gets a fresh hub and a new form whose tool area sits in a visible host window. The hub
// is global, so it is reset on both sides to keep published names from leaking into other tests.
struct ToolBarTest : ::testing::Test {
    void SetUp() override
    {
        ResetGlobalPropertyHub();
        Form = std::make_unique<TKestoPopupToolForm>();
        // The main window docks the area into its client area.
        Host.resize(600, 200);
        // The area is moved before Host is shown, because Qt shows children along with their
        // parent, while a child added to a visible window stays hidden until it is shown itself.
        Form->LayoutBottomTools()->setParent(&Host);
        Form->LayoutBottomTools()->move(0, 40);
        Host.show();
    }
    void TearDown() override
    {
        // Puts the area back among the form's Qt children, so that it is deleted with the form and
        // not left behind under Host.
        Form->LayoutBottomTools()->setParent(Form.get());
        Form.reset();
        ResetGlobalPropertyHub();
    }
    // Replaces everything published before, so Publish({}) withdraws all names. Names starting
    // with AID_ go to the action list, the rest to the data list. The buttons don't change until
    // ValidateBtns is called.
    void Publish(const QStringList& names)
    {
        auto props = std::make_unique<TPublishedDatalist>();
        auto actions = std::make_unique<TActionDatalist>();
        for (const QString& n : names) {
            // The action procedure is empty because these tests only ask whether an action is
            // published and never run it.
            if (n.startsWith("AID_"))
                actions->PublishAction(PropNameToID(n), TActionProc());
            else
                props->PublishData(PropNameToID(n), true);
        }
        GlobalPropertyHub().PropPub().Update(std::move(props), nullptr);
        GlobalPropertyHub().ActionPub().Update(std::move(actions), nullptr);
    }
    TIconBtnPB* Top(const char* icon) const
    {
        for (TIconBtnPB* b : Form->TopButtons())
            if (b->ToolName() == icon)
                return b;
        // ADD_FAILURE is used because FAIL returns without a value and so can't be used in a
        // function that returns a pointer.
        ADD_FAILURE() << "no top button " << icon;
        return nullptr;
    }
    QWidget Host;
    std::unique_ptr<TKestoPopupToolForm> Form;
};
} // namespace

TEST(ToolRows, IconCaptionAndIdNameSplitAtTheFirstTwoCommas)
{
    const TToolRow r = ParsePopupRow("select,(__Touch Select__),PID_bTightSelModeOff");
    EXPECT_EQ(r.Icon, "select");
    EXPECT_EQ(r.Caption, "(__Touch Select__)");
    EXPECT_EQ(r.IdName, "PID_bTightSelModeOff");
    EXPECT_EQ(ParsePopupRow("lonely").Icon, "lonely");
    EXPECT_EQ(ParsePopupRow("a,b").Caption, "b");
    EXPECT_EQ(ParsePopupRow("a,b,c,d").IdName, "c,d");
}

TEST_F(ToolBarTest, BuildsTwelveTopButtonsAndFiftyFivePopupToolsWithSeparatorIds)
{
    ASSERT_EQ(Form->TopButtons().size(), 12u);
    EXPECT_EQ(Form->PopupButtons().size(), 55u);
    // A popup tool's id is 100 times the index of its row list plus its position in that list, and
    // a separator uses up a position.
    EXPECT_EQ(Form->PopupButtonByTool(205)->ToolName(), "custompoly"); // 204 is the separator
    EXPECT_EQ(Form->PopupButtonByTool(204), nullptr);
    EXPECT_EQ(Form->PopupButtonByTool(409)->ToolName(), "colorweld");
    EXPECT_EQ(Form->PopupButtonByTool(1107)->ActionID(), uint32_t(PropNameToID("AID_ConeWarp")));
    EXPECT_EQ(Form->PopupButtonByTool(205)->ParentTID(), 2);
    // The hundreds of a tool id count the row lists, not the balloon tags: tool 400 belongs to the
    // button with tag 5, as there is no balloon with tag 4.
    EXPECT_EQ(Form->PopupButtonByTool(400)->ParentTID(), 5);
    EXPECT_EQ(Top("nodeedit")->ActionID(), 524686709u);
    EXPECT_EQ(Top("contour")->ActionID(), uint32_t(PropNameToID("AID_MakePrintAndCutLogo")));
    EXPECT_EQ(Top("weld")->ToolID(), 5);
    EXPECT_EQ(Form->LayoutForTag(11), nullptr);
    EXPECT_EQ(Form->LayoutForTag(4), nullptr);
    EXPECT_EQ(Form->LayoutForTag(14)->objectName(), "LayoutWarp");
    EXPECT_EQ(Form->LayoutForTag(2)->width(), 7 * 36 + 4);
    // 21 + 504 + 26.5 - 10 is 541.5, which the cast cuts to 541.
    EXPECT_EQ(Form->BottomToolbar()->width(), int(21 + 12 * 42 + 53 / 2.0 - 10));
    for (TIconBtnPB* b : Form->TopButtons())
        EXPECT_NE(b->SrcIcon(), nullptr) << b->ToolName().toStdString();
}

// The balloons show the rows the form was handed, in their order, a "|" a gap; a balloon handed
// no rows stays empty.
TEST(PopupToolForm, ShowsTheRowsItWasHanded)
{
    // This test doesn't use the fixture, so it resets the hub itself, here and at the end.
    ResetGlobalPropertyHub();
    const std::vector<QStringList> rows = {{"pen,(__Pen tool__),PID_bEditMode_Pen"},
                                           {"weld,(__Weld__),AID_Weld", "|", "wflag,Flag,AID_WarpFlag"}};
    TKestoPopupToolForm form(rows);
    EXPECT_EQ(form.PopupRows(), rows);
    ASSERT_EQ(form.PopupButtons().size(), 3u);
    struct {
        int32_t Tool;
        const char* Icon;
        const char* Caption;
        const char* Id;
        int Balloon;
    } const expected[] = {{0, "pen", "(__Pen tool__)", "PID_bEditMode_Pen", 0},
                          {100, "weld", "(__Weld__)", "AID_Weld", 1},
                          {102, "wflag", "Flag", "AID_WarpFlag", 1}};
    for (const auto& e : expected) {
        TIconBtnPB* b = form.PopupButtonByTool(e.Tool);
        ASSERT_NE(b, nullptr) << e.Tool;
        EXPECT_EQ(b->ToolName(), e.Icon);
        EXPECT_EQ(b->OrigToolHint(), e.Caption);
        EXPECT_EQ(b->ActionID(), uint32_t(PropNameToID(e.Id)));
        EXPECT_EQ(b->ParentTID(), e.Balloon);
        EXPECT_EQ(b->objectName(), QStringLiteral("PopupBtn_%1").arg(e.Tool));
    }
    EXPECT_EQ(form.PopupButtonByTool(101), nullptr);
    // Two buttons of 36 and 4 more give 76. Only two row lists were handed over, so the balloon
    // with tag 14 has no rows and no width.
    EXPECT_EQ(form.LayoutForTag(1)->width(), 2 * 36 + 4);
    EXPECT_EQ(form.LayoutForTag(14)->width(), 0);
    ResetGlobalPropertyHub();
}

TEST_F(ToolBarTest, ButtonsFollowTheHubAndGroupButtonsTakeTheirFirstAvailableTool)
{
    Publish({"PID_bEditMode_NewCircle", "PID_bEditMode_NewStar", "AID_WarpFlag"});
    Form->ValidateBtns();
    EXPECT_FALSE(Form->PopupButtonByTool(200)->isEnabled());
    EXPECT_TRUE(Form->PopupButtonByTool(201)->isEnabled());
    TIconBtnPB* shapes = Top("square");
    EXPECT_TRUE(shapes->isEnabled());
    // Tool 200 is not published, so the group takes 201, the first that is. The star, 203, is
    // published too but comes later.
    EXPECT_EQ(shapes->SubBtn(), Form->PopupButtonByTool(201));
    EXPECT_EQ(shapes->ActionID(), uint32_t(PropNameToID("PID_bEditMode_NewCircle")));
    EXPECT_EQ(Top("unknown")->ActionID(), uint32_t(PropNameToID("AID_WarpFlag")));
    EXPECT_FALSE(Top("nodeedit")->isEnabled());
    EXPECT_FALSE(Top("pen")->isEnabled()); // nothing of its popup is published

    // The user picks the star; it stays the current tool while published.
    int clicks = 0;
    QObject* clicked = nullptr;
    Form->SetOnToolBtnClick([&](QObject* s) {
        ++clicks;
        clicked = s;
    });
    // The handler receives the popup button itself, and the group button above it adopts that
    // tool, although the circle is still available and comes first.
    Form->ToolButtonMouseDown(Form->PopupButtonByTool(203));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(clicked, Form->PopupButtonByTool(203));
    EXPECT_EQ(shapes->ActiveTID(), 203);
    EXPECT_EQ(shapes->ActionID(), uint32_t(PropNameToID("PID_bEditMode_NewStar")));

    Publish({});
    Form->ValidateBtns();
    EXPECT_FALSE(shapes->isEnabled());                         // all of its tools unpublished
    // With nothing available there is no first tool to fall back to, so the choice stays and only
    // the button is disabled.
    EXPECT_EQ(shapes->SubBtn(), Form->PopupButtonByTool(203)); // keeps the last chosen tool
    EXPECT_FALSE(Form->PopupButtonByTool(500)->isEnabled());   // "x" is never published
}

TEST_F(ToolBarTest, HoverFadesTheBalloonInAndASecondButtonFadesOutThenIn)
{
    TIconBtnPB* pen = Top("pen");
    TIconBtnPB* weld = Top("weld");
    Form->ToolButtonMouseEnter(pen);
    EXPECT_EQ(pen->HotLevel(), 1);
    ASSERT_EQ(Form->CurrLayout(), Form->LayoutForTag(1));
    EXPECT_TRUE(Form->FadeAni()->Running());
    // StopValue gives the direction of the fade: 1 shows the balloon, 0 hides it.
    EXPECT_EQ(Form->FadeAni()->StopValue, 1);
    EXPECT_DOUBLE_EQ(Form->FadeAni()->Delay, 0); // the first popup ever fades in at once
    EXPECT_DOUBLE_EQ(Form->FadeAni()->Duration, 0.2);
    EXPECT_EQ(Form->pbToolPopup()->x(), Form->BottomToolbar()->x() + pen->x() + 21 + 8);
    EXPECT_EQ(Form->pbToolPopup()->width(), 3 * 36 + 18);
    // Generous bound: a 0.2 s fade on a loaded machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(!Form->FadeAni()->Running()); }, 30000));
    EXPECT_EQ(Form->PopupFadeLevel(), 1);
    EXPECT_TRUE(Form->pbToolPopup()->isVisible());
    EXPECT_TRUE(Form->PathHide()->HitTest());

    Form->ToolButtonMouseLeave(pen);
    Form->ToolButtonMouseEnter(weld);
    // Going from one button to another takes two fades. The old balloon has to disappear before
    // CurrLayout changes, which is why the test waits for the new layout before it checks the
    // second fade.
    EXPECT_EQ(Form->FadeAni()->StopValue, 0); // the first fades out from full
    EXPECT_DOUBLE_EQ(Form->FadeAni()->Duration, 0.2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(Form->CurrLayout() == Form->LayoutForTag(5)); }, 30000));
    EXPECT_DOUBLE_EQ(Form->FadeAni()->Delay, 0.1); // every later popup waits 0.1 s
    EXPECT_EQ(Form->FadeAni()->StopValue, 1);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bool(Form->PopupFadeLevel() == 1 && !Form->FadeAni()->Running()); }, 30000));

    // Hiding is a fade as well. The layout, the visibility and the hit test of PathHide are only
    // checked once CurrLayout has become null.
    Form->HidePopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(Form->CurrLayout() == nullptr); }, 30000));
    EXPECT_FALSE(Form->pbToolPopup()->isVisible());
    EXPECT_FALSE(Form->PathHide()->HitTest());
}

TEST_F(ToolBarTest, ReenteringDuringAFadeOutReversesFromTheCurrentLevel)
{
    TIconBtnPB* pen = Top("pen");
    Form->ToolButtonMouseEnter(pen);
    Form->FadeAni()->Stop(); // jump to fully shown
    ASSERT_EQ(Form->PopupFadeLevel(), 1);
    Form->HidePopup();
    ASSERT_EQ(Form->FadeAni()->StopValue, 0);
    // Lets the fade-out make some progress first, so that the way back is clearly shorter than a
    // full fade.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(Form->PopupFadeLevel() < 0.9f); }, 30000));
    Form->ToolButtonMouseEnter(pen);
    // Read before the event loop runs again, so this is still the level at which the reversal
    // started. At 0.75 a quarter of the way is left, and 0.2 s shrinks to 0.05 s.
    const float level = Form->PopupFadeLevel();
    EXPECT_EQ(Form->FadeAni()->StopValue, 1);
    // The reversal takes the configured time scaled by the distance left (float level: 1e-6).
    EXPECT_NEAR(Form->FadeAni()->Duration, 0.2 * (1 - level), 1e-6);
    EXPECT_EQ(Form->CurrLayout(), Form->LayoutForTag(1));
}

TEST_F(ToolBarTest, NodeEditAndContourShowTheSecondHintLineAndNoBalloon)
{
    for (const char* icon : {"nodeedit", "contour"}) {
        TIconBtnPB* b = Top(icon);
        Form->ToolButtonMouseEnter(b);
        // isVisibleTo looks at the hidden state of the widgets up to Host, so the result doesn't
        // depend on whether the window is really on the screen.
        EXPECT_TRUE(Form->lbToolHint1()->isVisibleTo(&Host)) << icon;
        EXPECT_FALSE(Form->lbToolHint1()->Text().isEmpty()) << icon;
        EXPECT_TRUE(Form->lbToolHint()->Text().isEmpty()) << icon;
        EXPECT_TRUE(Form->HoverUnderline()->isVisibleTo(&Host)) << icon;
        EXPECT_EQ(Form->CurrLayout(), nullptr) << icon;
        EXPECT_FALSE(Form->FadeAni()->Running()) << icon;
        Form->ToolButtonMouseLeave(b);
        EXPECT_FALSE(Form->lbToolHint1()->isVisibleTo(&Host)) << icon;
    }
}

TEST_F(ToolBarTest, LeavingTheBarSidewaysOrDownHidesButUpKeepsTheBalloon)
{
    Form->ToolButtonMouseEnter(Top("pen"));
    // Ends the fade-in, so that any animation seen running below was started by the mouse move.
    Form->FadeAni()->Stop();
    Form->BottomToolbarMouseMove(100, 2); // above the buttons, toward the balloon
    EXPECT_FALSE(Form->FadeAni()->Running());
    Form->BottomToolbarMouseMove(100, 52); // below
    EXPECT_TRUE(Form->FadeAni()->Running());
    EXPECT_EQ(Form->FadeAni()->StopValue, 0);
}

TEST_F(ToolBarTest, RenderedBarShowsItsIconsAndBalloon)
{
    Form->ToolButtonMouseEnter(Top("square"));
    // Without this the grab would catch the balloon partly transparent and the fill colour would
    // not match.
    Form->FadeAni()->Stop();
    const QImage img = Host.grab().toImage();
    // The saved picture is only for looking at; the checks below use the image in memory.
    img.save(QDir::temp().filePath("corvane_toolbar.png"));
    // A white icon pixel somewhere on the bar, and the balloon's dark fill above it.
    const QPoint bar = Form->BottomToolbar()->mapTo(&Host, QPoint(0, 0));
    int white = 0;
    // Counts along a single row of pixels, 27 below the top of the bar. Asking for more than 20
    // white ones keeps a few stray pixels from passing as icons.
    for (int x = bar.x(); x < bar.x() + Form->BottomToolbar()->width(); ++x)
        white += QColor(img.pixel(x, bar.y() + 7 + 20)) == QColor(Qt::white);
    EXPECT_GT(white, 20);
    const QPoint balloon = Form->pbToolPopup()->mapTo(&Host, QPoint(20, 2));
    EXPECT_EQ(QColor(img.pixel(balloon)), QColor::fromRgba(0xFF585858));
}

TEST_F(ToolBarTest, RetranslationRecomputesEveryHintAndBalloonHintsFollowTheOption)
{
    TIconBtnPB* parked = Form->PopupButtonByTool(1000);
    // The marker text shows that the hints are set anew for top and popup buttons alike, including
    // one whose balloon has not been opened.
    parked->SetToolHint("stale");
    Top("pen")->SetToolHint("stale");
    Form->RetranslateBtns();
    EXPECT_EQ(parked->ToolHint(), "Eraser brush");
    EXPECT_EQ(Top("pen")->ToolHint(), "Draw");

    Form->ToolButtonMouseEnter(Form->PopupButtonByTool(100));
    EXPECT_EQ(Form->lbToolHint()->Text(), "Pen tool");
    EXPECT_TRUE(Form->lbToolHint()->isVisibleTo(&Host));
    // The option is checked on the next hover, so another button is entered before the label is
    // tested.
    Form->cBottomHint()->setChecked(false);
    Form->ToolButtonMouseEnter(Form->PopupButtonByTool(101));
    EXPECT_FALSE(Form->lbToolHint()->isVisibleTo(&Host));
}
