// Which hub actions the frame offers in which job state: a table of states, each with the whole set
// of actions offered then.
#include "EditingFrameFixtures.h"
#include "controls/panels/KestoPopupToolForm.h"
#include "document/GroupShape.h"
#include "editor/commands/CommandTables.h"
#include "editor/commands/StepRepeatCommand.h"
#include "editor/dialogs/ToolPaletteDlg.h"
#include "editor/view/ToolCommand.h"
#include "foundation/hub/Datalists.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <functional>
#include <map>

namespace {

// Every action the frame and its commands offer.
const char* const OfferedActionNames[] = {"AID_Undo",
                                          "AID_Redo",
                                          "AID_SelectAll",
                                          "AID_ZoomMode",
                                          "AID_ZoomIn",
                                          "AID_ZoomOut",
                                          "AID_ZoomToAll",
                                          "AID_ZoomToSel",
                                          "AID_JobNotes",
                                          "AID_cbPaste",
                                          "AID_AddText",
                                          "AID_SelByColor",
                                          "AID_SelectByColor",
                                          "AID_AddLayer",
                                          "AID_DelLayer",
                                          "AID_ArcText",
                                          "AID_Export",
                                          "AID_Weld",
                                          "AID_WeldAlt",
                                          "AID_CombinePaths",
                                          "AID_BreakPaths",
                                          "AID_UngroupPaths",
                                          "AID_PathText",
                                          "AID_PunchOut",
                                          "AID_Trim",
                                          "AID_SliceWeld",
                                          "AID_XorWeld",
                                          "AID_IntersectWeld",
                                          "AID_LayerWeld",
                                          "AID_BaseWeld",
                                          "AID_WarpMesh",
                                          "AID_WarpFlag",
                                          "AID_WarpGlobe",
                                          "AID_WarpTube",
                                          "AID_WarpCircle",
                                          "AID_Warp3D",
                                          "AID_ConeWarp",
                                          "AID_TileArray",
                                          "AID_RotArray",
                                          "AID_StepRepeat",
                                          "AID_Flatten",
                                          "AID_MakePrintAndCutLogo",
                                          "AID_ReleasePrintAndCut",
                                          "AID_Rotate",
                                          "AID_AddWeedbox",
                                          "AID_cbCut",
                                          "AID_cbCopy",
                                          "AID_MirrorX",
                                          "AID_MirrorY",
                                          "AID_SendToFront",
                                          "AID_SendToBack",
                                          "AID_Group",
                                          "AID_Ungroup",
                                          "AID_MoveToPageCenter",
                                          "AID_MoveToCutOrigin",
                                          "AID_Duplicate",
                                          "AID_Delete",
                                          "AID_SendToPrint"};

// Turns a hub name into the numeric id that the datalists are keyed by. It serves action names
// (AID_) and property names (PID_) alike, so the tables in this test can stay readable text.
int32_t CommandOfferId(const char* Name) { return PropNameToID(QString::fromLatin1(Name)); }

// The general commands offered whenever the document is open and no registration-mark job is on.
const QStringList CommandOfferGeneral = {"AID_SelectAll",  "AID_ZoomMode",     "AID_ZoomIn",   "AID_ZoomOut",
                                         "AID_ZoomToAll",  "AID_ZoomToSel",    "AID_JobNotes", "AID_AddText",
                                         "AID_SelByColor", "AID_SelectByColor"};
// With a selection, outside cut mode and any registration-mark job.
const QStringList CommandOfferSelected = {
    "AID_Weld",          "AID_WeldAlt",     "AID_CombinePaths", "AID_BreakPaths",       "AID_UngroupPaths",
    "AID_PathText",      "AID_PunchOut",    "AID_Trim",         "AID_SliceWeld",        "AID_XorWeld",
    "AID_IntersectWeld", "AID_Rotate",      "AID_cbCut",        "AID_cbCopy",           "AID_MirrorX",
    "AID_MirrorY",       "AID_SendToFront", "AID_SendToBack",   "AID_MoveToPageCenter", "AID_MoveToCutOrigin",
    "AID_Duplicate",     "AID_Delete"};
// With a selection outside cut mode.
const QStringList CommandOfferDrawing = {"AID_LayerWeld", "AID_BaseWeld",           "AID_WarpMesh",   "AID_WarpFlag",
                                         "AID_WarpGlobe", "AID_WarpTube",           "AID_WarpCircle", "AID_Warp3D",
                                         "AID_ConeWarp",  "AID_TileArray",          "AID_RotArray",   "AID_StepRepeat",
                                         "AID_Flatten",   "AID_MakePrintAndCutLogo"};
// Without cut mode.
const QStringList CommandOfferNoCut = {"AID_AddLayer", "AID_ArcText"};

// Builds a group of two 10 by 10 rectangles with a gap of 10 between them: x = 0 gives one from 0
// to 10 and one from 20 to 30. With Arms true the group stands for a registration mark, and adding
// it to the document is what turns a table row into a registration-mark job.
TRefPtr<TShape> CommandOfferGroup(float x, bool Arms)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(x, 0, x + 10, 10)));
    g->AddChild(TRefPtr<TShape>(MakeRectShape(x + 20, 0, x + 30, 10)));
    // Comes after both AddChild calls so that the bounds take in both rectangles.
    g->RecalcBounds();
    if (Arms)
        g->SetIsArms(true);
    return TRefPtr<TShape>(g);
}

} // namespace

// Fixture for the offer tests. A set-up brings the frame into a state through AddShape, Run or
// PublishShapesOnPage, and Offered then reads back what the frame publishes in that state. The
// helpers are public because the set-ups are lambdas outside the class that get the fixture as a
// parameter.
class CommandOfferTest : public EditingFrameTest {
public:
    // The table's set-ups reach these through a reference.
    using EditingFrameTest::AddShape;
    using EditingFrameTest::Frame;

protected:
    // Switches cut mode off while the editor still exists, then lets the base class take the frame
    // down. The mode is set on the global editor, so this keeps one table row's cut mode from
    // reaching the next. The table test also calls this by hand between rows, so it has to work in
    // the middle of a test as well as at its end.
    void TearDown() override
    {
        if (GlobalDocEditor())
            GlobalDocEditor()->SetIsCutMode(false);
        EditingFrameTest::TearDown();
    }
public:
    // Publishes the frame's actions into a new datalist and returns, sorted, the names found
    // there. It can only see names that are in OfferedActionNames; an action outside that list
    // would go unnoticed here, which is why EveryCommandIsDeclaredOnce checks that the list is
    // complete.
    QStringList Offered()
    {
        TActionDatalist actions;
        Frame->Publish_Actions(&actions, false);
        QStringList names;
        for (const char* n : OfferedActionNames)
            if (actions.Has(CommandOfferId(n)))
                names << QString::fromLatin1(n);
        names.sort();
        return names;
    }
    // Runs an action the way a hub client would: publish, look up, call. The action must be
    // offered in the present state, or the lookup yields an empty function and the assertion
    // fails. That assertion leaves only this helper, not the calling test, so the row's comparison
    // still runs afterwards.
    void Run(const char* Name)
    {
        TActionDatalist actions;
        Frame->Publish_Actions(&actions, false);
        const TActionProc run = actions.GetAction(CommandOfferId(Name));
        ASSERT_TRUE(run) << Name;
        run(nullptr);
    }
    // Publishes a single property, PID_bShapesOnPage, to the global hub, and hands the list over
    // to it. The printing rows depend on this value as well as on the document and the cut mode.
    void PublishShapesOnPage(bool On)
    {
        auto props = std::make_unique<TPublishedDatalist>();
        props->PublishData(CommandOfferId("PID_bShapesOnPage"), On);
        GlobalPropertyHub().PropPub().Update(std::move(props), nullptr);
    }
};

// Each row compares the complete set, so an action offered too many fails just as a missing one
// does. For example, the empty document expects the 10 general names plus the 2 of
// CommandOfferNoCut, 12 in all; one selected shape adds 22, 14 and AID_Undo, which makes 49.
TEST_F(CommandOfferTest, EachJobStateOffersItsCommands)
{
    const struct {
        const char* State;
        // Takes the fixture as a parameter since the lambdas capture nothing.
        std::function<void(CommandOfferTest&)> Setup;
        QStringList Expected;
    } cases[] = {
        {"an empty document", [](CommandOfferTest&) {}, CommandOfferGeneral + CommandOfferNoCut},
        {"one shape, nothing selected", [](CommandOfferTest& t) { t.AddShape(MakeRectShape(0, 0, 10, 10)); },
         CommandOfferGeneral + CommandOfferNoCut + QStringList{"AID_Undo"}},
        {"one shape selected", [](CommandOfferTest& t) { t.AddShape(MakeRectShape(0, 0, 10, 10), true); },
         CommandOfferGeneral + CommandOfferNoCut + CommandOfferSelected + CommandOfferDrawing +
             QStringList{"AID_Undo"}},
        {"one shape selected off the web face",
         [](CommandOfferTest& t) {
             // The only difference from the row before, and it adds exactly AID_Export.
             t.Frame->IsNotWebView = true;
             t.AddShape(MakeRectShape(0, 0, 10, 10), true);
         },
         CommandOfferGeneral + CommandOfferNoCut + CommandOfferSelected + CommandOfferDrawing +
             QStringList{"AID_Undo", "AID_Export"}},
        {"two shapes selected",
         [](CommandOfferTest& t) {
             // Both shapes are added as selected, because AID_Group is not expected in the row
             // with a single selected shape.
             t.AddShape(MakeRectShape(0, 0, 10, 10), true);
             t.AddShape(MakeRectShape(20, 0, 30, 10), true);
         },
         CommandOfferGeneral + CommandOfferNoCut + CommandOfferSelected + CommandOfferDrawing +
             QStringList{"AID_Undo", "AID_Group"}},
        {"a group beside the selected shape",
         [](CommandOfferTest& t) {
             // The group itself is left unselected and the selected shape is a plain rectangle,
             // yet AID_Ungroup is expected. The offer therefore follows from a group being in the
             // document, not from the group being selected. The rectangle at 100 lies clear of the
             // group, which ends at 30.
             t.AddShape(CommandOfferGroup(0, false));
             t.AddShape(MakeRectShape(100, 0, 110, 10), true);
         },
         CommandOfferGeneral + CommandOfferNoCut + CommandOfferSelected + CommandOfferDrawing +
             QStringList{"AID_Undo", "AID_Ungroup"}},
        {"one shape selected in cut mode",
         [](CommandOfferTest& t) {
             // The selection is made before cut mode goes on. Compared with the same shape outside
             // cut mode, the names of CommandOfferDrawing and CommandOfferNoCut drop out and
             // AID_AddWeedbox comes in, which leaves 10 + 22 + 2 = 34 names.
             t.AddShape(MakeRectShape(0, 0, 10, 10), true);
             GlobalDocEditor()->SetIsCutMode(true);
         },
         CommandOfferGeneral + CommandOfferSelected + QStringList{"AID_Undo", "AID_AddWeedbox"}},
        {"a copied shape",
         [](CommandOfferTest& t) {
             // Has to be selected, since AID_cbCopy is offered only with a selection and Run fails
             // on an action that is not offered.
             t.AddShape(MakeRectShape(0, 0, 10, 10), true);
             t.Run("AID_cbCopy");
         },
         CommandOfferGeneral + CommandOfferNoCut + CommandOfferSelected + CommandOfferDrawing +
             QStringList{"AID_Undo", "AID_cbPaste"}},
        {"a step undone",
         [](CommandOfferTest& t) {
             // Two shapes make two undoable steps. Undoing one leaves the other, so both AID_Undo
             // and AID_Redo are expected; with a single shape there would be no step left to undo.
             t.AddShape(MakeRectShape(0, 0, 10, 10));
             t.AddShape(MakeRectShape(20, 0, 30, 10));
             t.Run("AID_Undo");
         },
         CommandOfferGeneral + CommandOfferNoCut + QStringList{"AID_Undo", "AID_Redo"}},
        {"two layers", [](CommandOfferTest& t) { t.Run("AID_AddLayer"); },
         CommandOfferGeneral + CommandOfferNoCut + QStringList{"AID_Undo", "AID_DelLayer"}},
        {"a selected logo",
         [](CommandOfferTest& t) { t.AddShape(TRefPtr<TShape>(MakeLogo(MakePicture(8, 6, 1), true)), true); },
         CommandOfferGeneral + CommandOfferNoCut + CommandOfferSelected + CommandOfferDrawing +
             QStringList{"AID_Undo", "AID_ReleasePrintAndCut"}},
        {"a registration-mark job, selected", [](CommandOfferTest& t) { t.AddShape(CommandOfferGroup(0, true), true); },
         QStringList{"AID_Undo", "AID_SelectAll", "AID_ZoomMode", "AID_ZoomIn", "AID_ZoomOut", "AID_ZoomToAll",
                     "AID_ZoomToSel", "AID_JobNotes", "AID_MirrorX", "AID_MirrorY", "AID_SendToFront", "AID_SendToBack",
                     "AID_MoveToPageCenter", "AID_MoveToCutOrigin"}},
        {"a registration-mark job in cut mode with shapes on the page",
         [](CommandOfferTest& t) {
             // Added without selecting it, so the mirror and send-to-front or back actions of the
             // row before are not expected here.
             t.AddShape(CommandOfferGroup(0, true));
             GlobalDocEditor()->SetIsCutMode(true);
             t.PublishShapesOnPage(true);
         },
         QStringList{"AID_Undo", "AID_SelectAll", "AID_ZoomMode", "AID_ZoomIn", "AID_ZoomOut", "AID_ZoomToAll",
                     "AID_ZoomToSel", "AID_JobNotes", "AID_MoveToPageCenter", "AID_SendToPrint"}},
        {"a registration-mark job in cut mode, nothing on the page",
         [](CommandOfferTest& t) {
             t.AddShape(CommandOfferGroup(0, true));
             GlobalDocEditor()->SetIsCutMode(true);
             // Publishes false outright instead of leaving the property alone, because the row
             // before published true to the same global hub. Only AID_SendToPrint disappears as a
             // result.
             t.PublishShapesOnPage(false);
         },
         QStringList{"AID_Undo", "AID_SelectAll", "AID_ZoomMode", "AID_ZoomIn", "AID_ZoomOut", "AID_ZoomToAll",
                     "AID_ZoomToSel", "AID_JobNotes", "AID_MoveToPageCenter"}},
    };
    // The rows run in one test body and are compared with EXPECT, so a failing row does not keep
    // the later ones from running.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.State);
        // The framework has already called SetUp once, so the first pass discards that unused
        // frame. Every later pass discards the frame of the row before, and the framework's own
        // TearDown takes the last one. The calls stay paired only if this order is kept.
        TearDown();
        SetUp();
        c.Setup(*this);
        QStringList expected = c.Expected;
        // Offered returns its names sorted, so the expected ones are sorted too and the order
        // within the table does not matter. A name listed twice in a row would still fail, as
        // Offered reports each name once.
        expected.sort();
        EXPECT_EQ(Offered(), expected);
    }
}

// The palette shows its group labels and, under each, its tools' buttons in their order, with
// their object names, captions and tool numbers.
TEST_F(CommandOfferTest, ThePaletteShowsItsGroupsAndButtonsInOrder)
{
    TToolPaletteDlg* pal = Frame->CommandTables().ShowToolPalette();
    ASSERT_NE(pal, nullptr);
    QStringList shown;
    // The labels and buttons sit in the layout of the scroll area's inner widget, so the walk
    // starts there.
    auto* scroll = pal->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QLayout* col = scroll->widget()->layout();
    ASSERT_NE(col, nullptr);
    // Walks the layout by index, since the order on display is what is being tested. Items that
    // hold no widget, such as spacers, give a null pointer; qobject_cast passes null through, so
    // they are skipped, as are widgets of other kinds.
    for (int i = 0; i < col->count(); ++i) {
        QWidget* w = col->itemAt(i)->widget();
        // A label is written as its text in brackets, a button as object name, caption and tool
        // number: "dArc Arc Text 1" is the button dArc with the caption "Arc Text" and the Tag 1.
        if (auto* label = qobject_cast<QLabel*>(w))
            shown << QStringLiteral("[%1]").arg(label->text());
        else if (auto* b = qobject_cast<QPushButton*>(w))
            shown << QStringLiteral("%1 %2 %3").arg(b->objectName(), b->text()).arg(b->property("Tag").toInt());
    }
    // The order is that of the groups, not of the tool numbers: 23 follows 17 in the welding
    // group, and 5 comes only in the last group.
    const QStringList expected = {"[Create...]",
                                  "dArc Arc Text 1",
                                  "dPathtext Path Text 2",
                                  "[Distort..]",
                                  "dConeWarp Fit to Cone 3",
                                  "dWarpMesh Mesh 6",
                                  "dWarpFlag Flag 7",
                                  "dWarpGlobe Globe 8",
                                  "dWarpSkirt Tube 9",
                                  "dWarpCirc Arc Warp 10",
                                  "dWarp3D 3D Projection 11",
                                  "[Welding]",
                                  "dWeld Weld 12",
                                  "dPunchOut Punch out 13",
                                  "dTrim Trim 14",
                                  "dSliceWeld Slice Weld 15",
                                  "dIntersect Intersect 16",
                                  "dXorWeld XOR Weld 17",
                                  "dFlatten Flatten 23",
                                  "[Brush Tools]",
                                  "dVectorBrush Vector Brush 18",
                                  "dEraserBrush Eraser Brush 19",
                                  "dHoleErase Hole Erase 20",
                                  "dSliceBrush Slice Brush 21",
                                  "dSlice Knife Tool 22",
                                  "[Geo Layers]",
                                  "dColWeld Layer Weld 24",
                                  "dBaseWeld Base Weld 25",
                                  "[TODO:]",
                                  "Button4 Export 5",
                                  "dStickyNote + Sticky Note 27",
                                  "Button1 Step Repeat 26",
                                  "Button2 Nest 29",
                                  "Button3 Print Page 28"};
    EXPECT_EQ(shown, expected);
    // The placeholders stay disabled whatever is installed for them.
    Frame->CommandTables().SetToolHandler(TStepRepeatCommand::tcStepRepeat, [] {});
    // Needed so that the checks below see the button states as they are after the handler was
    // installed.
    pal->RefreshButtons();
    for (const char* name : {"Button1", "Button2", "Button3", "dStickyNote"})
        EXPECT_FALSE(pal->findChild<QPushButton*>(QString::fromLatin1(name))->isEnabled()) << name;
    // The counterpart to the disabled buttons: it shows that the refresh does not simply disable
    // everything. The tool is enabled although nothing has been drawn or selected in this test.
    EXPECT_TRUE(pal->findChild<QPushButton*>(QStringLiteral("dWarpMesh"))->isEnabled());
}

// Every action is declared by exactly one row with its handler installed, a tool number by at most
// one; every palette button and every action of the popup tool bar has its row.
TEST_F(CommandOfferTest, EveryCommandIsDeclaredOnce)
{
    // Counts rows per action name and per tool number. A row may carry either or both: a null
    // Action or a Tool of tcNone means that side is absent and is not counted.
    std::map<QString, int> actions;
    std::map<int32_t, int> tools;
    for (const TCommandRow& r : Frame->CommandTables().Commands()) {
        if (r.Action)
            ++actions[QString::fromLatin1(r.Action)];
        if (r.Tool != tcNone)
            ++tools[r.Tool];
    }
    for (const auto& [name, n] : actions)
        EXPECT_EQ(n, 1) << name.toStdString();
    for (const auto& [tool, n] : tools)
        EXPECT_EQ(n, 1) << "tool " << tool;
    // The list of offered actions above is the whole list.
    EXPECT_EQ(actions.size(), std::size(OfferedActionNames));
    // Must stay after the size check, because operator[] inserts a zero count for a name it does
    // not find and would change the size. Equal sizes together with each listed name found once
    // mean that the list and the table hold the same actions.
    for (const char* n : OfferedActionNames) {
        EXPECT_EQ(actions[QString::fromLatin1(n)], 1) << n;
        EXPECT_TRUE(Frame->CommandTables().HasActionHandler(CommandOfferId(n))) << n;
    }

    TToolPaletteDlg* pal = Frame->CommandTables().ShowToolPalette();
    const QList<QPushButton*> buttons = pal->findChildren<QPushButton*>();
    // Without this the loop below would pass on a palette that has no buttons.
    ASSERT_FALSE(buttons.isEmpty());
    // A button whose Tag has no row reads a count of 0 and fails. The disabled placeholders are
    // included, so they need a row as well.
    for (QPushButton* b : buttons)
        EXPECT_EQ(tools[b->property("Tag").toInt()], 1) << b->objectName().toStdString();

    // Counts the actions actually checked, so that the test cannot pass merely because no popup
    // row was recognised as one.
    int popupActions = 0;
    for (const QStringList& popup : TKestoPopupToolForm::StandardPopupRows())
        for (const QString& text : popup) {
            const TToolRow row = ParsePopupRow(text);
            // Popup rows whose id is not an action name have no entry to look for in the action
            // counts.
            if (!row.IdName.startsWith(QStringLiteral("AID_")))
                continue;
            ++popupActions;
            EXPECT_EQ(actions[row.IdName], 1) << row.IdName.toStdString();
        }
    EXPECT_GT(popupActions, 0);
}

// The conditions read the job state alone: print-and-cut printing is offered only for a
// registration-mark job in cut mode, before the cut stage, with shapes on the page.
TEST_F(CommandOfferTest, PrintingIsOfferedOnlyForAPrintReadyJob)
{
    const TCommandRow* print = nullptr;
    // Action is tested for null first because a row may have none. Wrapping it in QByteArray makes
    // the comparison one of text; two plain char pointers would be compared by address.
    for (const TCommandRow& r : Frame->CommandTables().Commands())
        if (r.Action && QByteArray(r.Action) == "AID_SendToPrint")
            print = &r;
    // These two assertions stop the test before the calls below would go through a null row or a
    // null condition.
    ASSERT_NE(print, nullptr);
    ASSERT_NE(print->When, nullptr);
    // Builds a job state by hand, so the condition is tested without a frame state, document or
    // hub property behind it. Fields not named here keep their defaults.
    const auto state = [](bool Arms, bool Cut, bool CutStage, bool OnPage) {
        TJobState s;
        s.ArmsJob = Arms;
        s.CutMode = Cut;
        s.DrawCutStage = CutStage;
        s.ShapesOnPage = OnPage;
        return s;
    };
    // The first state meets all four requirements. Each of the following four differs from it in
    // one flag, in the order of the parameters, so a failure points to the one requirement that is
    // not being honoured.
    EXPECT_TRUE(print->When(state(true, true, false, true)));
    EXPECT_FALSE(print->When(state(false, true, false, true)));
    EXPECT_FALSE(print->When(state(true, false, false, true)));
    EXPECT_FALSE(print->When(state(true, true, true, true)));
    EXPECT_FALSE(print->When(state(true, true, false, false)));
}
