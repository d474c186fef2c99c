// The properties panel of the tool box: the colour wheel and its events, the colour dialog, the
// colour menu, fill or stroke, the eye dropper, the tool and dash indicators with their menus, the
// size and position edits, proportional resize and layer marks, and the switch between the colour
// and layers views. The hub records what the panel sets; actions are counted.
#include "ToolBoxFixtures.h"
#include "controls/kit/ControlOpacity.h"
#include "shell/dialogs/ColorWheelClassSR.h"
#include "shell/dialogs/KestoHexClrDlg.h"
#include "shell/dialogs/LayerFrame.h"
#include "text/ui/PaintBoxWidget.h"
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <cmath>

using namespace toolboxtest;

namespace {

// Counts the runs of each published action.
struct ActionCounter {
    int Runs = 0;
    // Has the signature an action procedure needs; the sender does not matter for counting and is
    // ignored.
    void Run(QObject*) { ++Runs; }
};

// No editing frame answers here, so the panel shows what a test publishes and rebuilds, and Owner
// records what the panel writes. Change and preview events are counted apart, which lets a test
// tell one final change from the steps of a drag.
class PropertiesPanelTest : public ToolBoxTest {
protected:
    void SetUp() override
    {
        ToolBoxTest::SetUp();
        Box->OnColorChange = [this](QObject* s) {
            ++Changes;
            EXPECT_EQ(s, Box.get());
            // Read inside the event, so a test can prove that the panel already holds the new
            // colour when it raises the change.
            ChangedTo = Box->CurrentColor();
        };
        Box->OnColorPreview = [this](QObject*) { ++Previews; };
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
    }
    void TearDown() override
    {
        // Several tests leave a popup open on purpose; it must not outlive the box or keep the
        // mouse.
        for (QMenu* m : Box->findChildren<QMenu*>())
            m->hide();
        ToolBoxTest::TearDown();
    }
    // Publishes values as Publish does, with every "AID_" name bound to its counter.
    void PublishCounted(const std::vector<std::pair<const char*, QVariant>>& Values)
    {
        // Runs first, because the action list built below then replaces the one in the hub. The
        // value beside an "AID_" name plays no part in binding the counter.
        Publish(Values);
        auto actions = std::make_unique<TActionDatalist>();
        // The address of a map entry is handed to the action. Entries of a std::map stay where
        // they are when others are added, so an address from an earlier call remains good; a
        // vector could move them.
        for (const auto& [name, v] : Values)
            if (QString::fromLatin1(name).startsWith("AID_"))
                actions->PublishAction(PropID(name), TActionProc(&Counters[name], &ActionCounter::Run));
        GlobalPropertyHub().ActionPub().Update(std::move(actions), nullptr);
    }
    QAction* Item(QMenu* Menu, const char* Name) const
    {
        QAction* a = Menu->findChild<QAction*>(QString::fromLatin1(Name));
        EXPECT_NE(a, nullptr) << Name;
        return a;
    }
    // The wheel's device pixels as logical points of its paint box.
    QPoint Logical(TPointF Device) const
    {
        // The wheel works in device pixels and mouse events in logical points. At a ratio of 2, a
        // device x of 101 gives 50.5 and rounds to 51, so a point can be off by up to half a
        // logical pixel.
        const qreal k = Box->PaintBoxColSel->devicePixelRatioF();
        return QPoint(int(std::lround(Device.X / k)), int(std::lround(Device.Y / k)));
    }
    // Where the hue marker would stand for the hue h.
    QPoint HuePoint(float h) const
    {
        // Asks the wheel itself by setting the hue for a moment and putting the old one back, so
        // the test repeats none of the wheel's geometry. The hue must be restored, or a drag would
        // start with the marker already at its goal.
        TColorWheelDrawerSR& w = *Box->ColWheel();
        const float keep = w.CurrHue();
        w.SetCurrHue(h);
        const QPoint p = Logical(w.GetCurrScreenHuePoint());
        w.SetCurrHue(keep);
        return p;
    }
    void MoveHeld(QPoint To, Qt::KeyboardModifiers Mods = Qt::NoModifier)
    {
        QWidget* pb = Box->PaintBoxColSel;
        // The event's own button is none and the left button stands in the held state, as Qt
        // reports a move during a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(To), pb->mapToGlobal(QPointF(To)), Qt::NoButton, Qt::LeftButton,
                         Mods);
        QApplication::sendEvent(pb, &move);
    }
    // Drags the hue marker to the hue h.
    void DragHueTo(float h, Qt::KeyboardModifiers Mods = Qt::NoModifier)
    {
        // The press has to hit the marker where it stands now, since a press beside it moves
        // nothing. The same modifiers go with press, move and release, like a key held down for
        // the whole drag.
        const QPoint from = Logical(Box->ColWheel()->GetCurrScreenHuePoint());
        const QPoint to = HuePoint(h);
        QTest::mousePress(Box->PaintBoxColSel, Qt::LeftButton, Mods, from);
        MoveHeld(to, Mods);
        QTest::mouseRelease(Box->PaintBoxColSel, Qt::LeftButton, Mods, to);
    }

    int Changes = 0, Previews = 0;
    uint32_t ChangedTo = 0;
    // Keyed by action name; an action that was never bound or run reads as 0 runs.
    std::map<std::string, ActionCounter> Counters;
};

} // namespace

// --- Colour -------------------------------------------------------------------------------------------------

TEST_F(PropertiesPanelTest, SetCurrentColorShowsTheColourOpaqueAndRaisesNoEvent)
{
    // The alpha of 0x80 is replaced by 0xFF and the red, green and blue bytes stay. No event may
    // follow: the main window calls this with the selection's colour, and an event would send that
    // colour back as if the user had picked it.
    Box->SetCurrentColor(0x80FF8000);
    EXPECT_EQ(Box->CurrentColor(), 0xFFFF8000u);
    EXPECT_EQ(Box->rFillCol->Fill, 0xFFFF8000u);
    EXPECT_EQ(Box->lbCol->Text(), "#FF8000");
    EXPECT_EQ(Changes, 0);
    EXPECT_EQ(Previews, 0);
    // Back at 0, so whatever opened an update inside the call also closed it.
    EXPECT_EQ(Box->UpdateCount(), 0);
    EXPECT_TRUE(Owner->Sets.empty());
    // The alpha byte 0x12 is dropped and the digits are written in capitals.
    EXPECT_EQ(TToolBox::ColorHexText(0x12ab34cd), "#AB34CD");
}

TEST_F(PropertiesPanelTest, SelectionColourMessageTextIsReadStrictly)
{
    // Accepted is a "$" followed by one to eight hex digits of either case. Nine digits would not
    // fit 32 bits and are refused, as are a leading blank, a sign and a "$" alone. Short text is
    // not filled up: "$FF" gives 0x000000FF, with an alpha of 0.
    const struct {
        const char* Text;
        bool Ok;
        uint32_t Col;
    } cases[] = {
        {"$FF00FF00", true, 0xFF00FF00},
        {"$ff0000c0", true, 0xFF0000C0},
        {"$FF", true, 0xFF},
        {"", false, 0},
        {"$", false, 0},
        {"FF00FF00", false, 0},
        {"$1FF00FF00", false, 0},
        {"$FF00FG00", false, 0},
        {" $FF", false, 0},
        {"$-1", false, 0},
    };
    for (const auto& c : cases) {
        // Starts at a value no case yields, so the check below also proves that refused text
        // leaves the output untouched.
        uint32_t col = 0xDEADBEEF;
        EXPECT_EQ(TToolBox::ColorFromSelColorMsg(QString::fromLatin1(c.Text), col), c.Ok) << c.Text;
        EXPECT_EQ(col, c.Ok ? c.Col : 0xDEADBEEFu) << c.Text;
    }
}

TEST_F(PropertiesPanelTest, DraggingTheHueMarkerPreviewsAndReleaseRaisesOneChange)
{
    Box->SetCurrentColor(0xFFFF0000);
    Box->PaintBoxColSel->repaint();
    // One press, one move, one release: the move accounts for the previews and the release for the
    // single change.
    DragHueTo(0.3f);
    EXPECT_EQ(Changes, 1);
    EXPECT_GE(Previews, 1) << "the wheel was painted during the drag";
    // OldColor keeps the colour from before the press, while CurrentColor has moved on with the
    // marker.
    EXPECT_EQ(Box->OldColor(), 0xFFFF0000u);
    EXPECT_NE(Box->CurrentColor(), 0xFFFF0000u);
    EXPECT_EQ(ChangedTo, Box->CurrentColor());
    EXPECT_EQ(Box->rFillCol->Fill, Box->CurrentColor());
    EXPECT_EQ(Box->lbCol->Text(), TToolBox::ColorHexText(Box->CurrentColor()));
    EXPECT_EQ(Box->UpdateCount(), 0);

    // A press beside the markers moves nothing and raises nothing.
    Changes = Previews = 0;
    // The corner of the paint box lies outside the ring, so no marker is hit.
    QTest::mouseClick(Box->PaintBoxColSel, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(Changes, 0);
    EXPECT_EQ(Previews, 0);
}

TEST_F(PropertiesPanelTest, ShiftAndTheSnapBoxSnapTheHueOnlyWhenExactlyOneIsOn)
{
    // Hue 0.3 lies between two of the 24 fixed hues; the tolerance covers the whole-pixel pointer
    // on a ring of about 70 pixels radius (1 pixel is about 0.0025 of a turn).
    const struct {
        // The two switches work as an exclusive or: Shift reverses what the box says for that
        // drag, so with the box checked Shift gives free hues.
        bool Shift, SnapBox, Snapped;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, false}};
    for (const auto& c : cases) {
        // Every case starts from red again, so a drag never begins at the hue the case before it
        // ended on.
        Box->SetCurrentColor(0xFFFF0000);
        Box->cSnapCol->setChecked(c.SnapBox);
        DragHueTo(0.3f, c.Shift ? Qt::ShiftModifier : Qt::NoModifier);
        const float h = Box->ColWheel()->CurrHue();
        // A full turn has 24 steps, so a snapped hue times 24 is a whole number: 7/24 gives 7,
        // while the hue 0.3 gives 7.2 and would fail the check.
        const float steps = h * 24;
        if (c.Snapped)
            EXPECT_NEAR(steps, std::nearbyint(steps), 1e-3) << c.Shift << c.SnapBox;
        else
            EXPECT_NEAR(h, 0.3f, 0.01f) << c.Shift << c.SnapBox;
    }
}

TEST_F(PropertiesPanelTest, SnapIconTogglesTheHiddenSnapBox)
{
    // The check box is never shown and merely holds the state; the icon is its visible face, at
    // full opacity while snapping is on and at half while it is off.
    EXPECT_FALSE(Box->cSnapCol->isVisibleTo(Box->rProperties()));
    Click(Box->SnapColorIcon);
    EXPECT_TRUE(Box->cSnapCol->isChecked());
    EXPECT_FLOAT_EQ(ControlOpacity(Box->SnapColorIcon), 1.0f);
    Click(Box->SnapColorIcon);
    EXPECT_FALSE(Box->cSnapCol->isChecked());
    EXPECT_FLOAT_EQ(ControlOpacity(Box->SnapColorIcon), 0.5f);
}

TEST_F(PropertiesPanelTest, ColourDialogStartsAtTheSwatchAndOkAppliesTheChosenColour)
{
    Box->SetCurrentColor(0xFF00FF00);
    uint32_t shown = 0;
    // The handler plays the user: it first reads the colour the dialog opened with, then picks
    // another and answers OK. It is queued before the click because the click opens the dialog.
    Dialogs->PushFormHandler([&](QDialog& d) {
        auto& f = dynamic_cast<THexColorDlg&>(d);
        shown = f.ColorWheel->SelectedColor();
        f.ColorWheel->SetSelectedColor(0xFF123456);
        return mrOk;
    });
    Click(Box->rFillCol);
    // Proves that the dialog really came up; without it the handler's checks could be skipped
    // unnoticed.
    EXPECT_EQ(Dialogs->FormsShown, 1);
    EXPECT_EQ(shown, 0xFF00FF00u);
    EXPECT_EQ(Box->CurrentColor(), 0xFF123456u);
    EXPECT_EQ(Box->lbCol->Text(), "#123456");
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(ChangedTo, 0xFF123456u);

    // Cancel keeps everything; the hex text opens the dialog too.
    Dialogs->PushFormHandler([](QDialog& d) {
        dynamic_cast<THexColorDlg&>(d).ColorWheel->SetSelectedColor(0xFF654321);
        return mrCancel;
    });
    Click(Box->lbCol);
    EXPECT_EQ(Dialogs->FormsShown, 2);
    EXPECT_EQ(Box->CurrentColor(), 0xFF123456u);
    EXPECT_EQ(Changes, 1);
}

TEST_F(PropertiesPanelTest, ColourDialogRaisesNoChangeForTheColourItStartedWith)
{
    Box->SetCurrentColor(0xFF2040C0);
    // OK without touching the wheel. An event here would recolour the selection, and put a change
    // into the document, for nothing.
    Dialogs->PushFormHandler([](QDialog&) { return mrOk; });
    Click(Box->rFillCol);
    EXPECT_EQ(Box->CurrentColor(), 0xFF2040C0u);
    EXPECT_EQ(Changes, 0);
}

TEST_F(PropertiesPanelTest, ColourDialogComparesWithTheShownColourNotAnOlderWheelPress)
{
    // The wheel was dragged away from red, then the selection showed green; picking red again in
    // the dialog is a change for the green selection.
    Box->SetCurrentColor(0xFFFF0000);
    DragHueTo(0.5f);
    // Sets the trap: OldColor still holds red from the drag. Compared with that, the red picked
    // below would count as no change, while the swatch shows green.
    ASSERT_EQ(Box->OldColor(), 0xFFFF0000u);
    // The drag itself raised a change, which must not be counted for the dialog.
    Changes = 0;
    Box->SetCurrentColor(0xFF00FF00);
    Dialogs->PushFormHandler([](QDialog& d) {
        dynamic_cast<THexColorDlg&>(d).ColorWheel->SetSelectedColor(0xFFFF0000);
        return mrOk;
    });
    Click(Box->rFillCol);
    EXPECT_EQ(Box->CurrentColor(), 0xFFFF0000u);
    EXPECT_EQ(Changes, 1);
}

TEST_F(PropertiesPanelTest, ColourMenuCopiesAppliesAndSelectsTheSameColour)
{
    PublishCounted({{"AID_SelByColor", true}});
    // Nothing has been copied yet, so there is no colour to apply. Qt does not run a disabled
    // action on trigger, and the count stays at 0.
    EXPECT_FALSE(Box->MenuItemApplyColor->isEnabled());
    Box->MenuItemApplyColor->trigger();
    EXPECT_EQ(Changes, 0);

    // A transparent swatch colour is copied opaque.
    Box->rFillCol->Fill = 0x00336699;
    // Copy reads the fill of the swatch. The test wrote that fill directly, because
    // SetCurrentColor would have made the colour opaque before the copy could.
    Box->MenuItemCopyColor->trigger();
    EXPECT_EQ(Box->ColorBuffer(), 0xFF336699u);
    EXPECT_TRUE(Box->MenuItemApplyColor->isEnabled());
    // Moves the swatch away from the copied colour without an event, so the one change counted
    // below comes from applying it.
    Box->SetCurrentColor(0xFFFFFFFF);
    Box->MenuItemApplyColor->trigger();
    EXPECT_EQ(Box->CurrentColor(), 0xFF336699u);
    EXPECT_EQ(Box->lbCol->Text(), "#336699");
    EXPECT_EQ(Changes, 1);

    // Goes through the action published in the hub, not through a colour event.
    Box->MenuItemSelSameColor->trigger();
    EXPECT_EQ(Counters["AID_SelByColor"].Runs, 1);

    // A left press on the menu icon opens the menu (below it where the screen has room).
    QTest::mousePress(Box->ColorMenuIcon, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(Box->ColorMenu->isVisible());
}

TEST_F(PropertiesPanelTest, FillAndStrokeButtonsSetTheHubAndTheRebuildShowsIt)
{
    PublishCounted({{"PID_bSolidFill", true}});
    Rebuild();
    // A fill of 0 is fully transparent, so the marker that is not 0 shows which of the two is
    // active. The pair always mirrors the published value.
    EXPECT_NE(Box->eFillCol->Fill, 0u);
    EXPECT_EQ(Box->eStrokeCol->Fill, 0u);
    // A rebuild reads the hub and must not write back what it has just read.
    EXPECT_TRUE(Owner->Sets.empty());
    // The click writes to the hub and no more. The markers move when the new value is published
    // and rebuilt, which the test does by hand further down.
    Click(Box->pbStroke);
    EXPECT_FALSE(Owner->Bool("PID_bSolidFill"));
    Click(Box->pbFill);
    EXPECT_TRUE(Owner->Bool("PID_bSolidFill"));

    PublishCounted({{"PID_bSolidFill", false}});
    Rebuild();
    EXPECT_EQ(Box->eFillCol->Fill, 0u);
    EXPECT_NE(Box->eStrokeCol->Fill, 0u);

    // With the property unpublished there is nothing to set, so buttons, markers and labels are
    // all disabled together.
    PublishCounted({});
    Rebuild();
    for (QWidget* w : std::initializer_list<QWidget*>{Box->pbFill, Box->pbStroke, Box->eFillCol, Box->eStrokeCol,
                                                      Box->lbFill, Box->lbStroke})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // The earlier clicks were recorded too; they are dropped so that an empty record means this
    // click did nothing.
    Owner->Sets.clear();
    Click(Box->pbFill);
    EXPECT_TRUE(Owner->Sets.empty()) << "a disabled button sets nothing";
}

TEST_F(PropertiesPanelTest, EyeDropperSetsItsModeAndDimsWhileOn)
{
    PublishCounted({{"AID_SelectByColor", true}});
    Click(Box->dEyeDropper);
    // The click asks for the mode. The dimming to 0.4 follows the published value and not the
    // click, so the icon stays right when the mode is ended elsewhere.
    EXPECT_TRUE(Owner->Bool("PID_bEditMode_EyeDropper"));
    PublishCounted({{"PID_bEditMode_EyeDropper", true}, {"AID_SelectByColor", true}});
    Rebuild();
    EXPECT_FLOAT_EQ(ControlOpacity(Box->dEyeDropper), 0.4f);
    PublishCounted({{"PID_bEditMode_EyeDropper", false}, {"AID_SelectByColor", true}});
    Rebuild();
    EXPECT_FLOAT_EQ(ControlOpacity(Box->dEyeDropper), 1.0f);

    // Unlike the eye dropper beside it, this button runs a published action and sets no property.
    Click(Box->dSelectByColor);
    EXPECT_EQ(Counters["AID_SelectByColor"].Runs, 1);
}

// --- Tool and dash ------------------------------------------------------------------------------------------

TEST_F(PropertiesPanelTest, ToolIndicatorShowsThePublishedToolWithItsColour)
{
    // Tool 0 has no fill, just a grey outline, and takes its own text. The print variants 4 and 3
    // share the colours of 2 and 1, while 6 has a brighter green than 5. Numbers outside 0 to 6
    // show "None" without colours, and no menu item is checked.
    const struct {
        int32_t Tool;
        const char* Text;
        uint32_t Fill, Stroke;
        const char* Checked;
    } cases[] = {
        {0, "Default (Cut)", 0, 0xFF5A5B5E, "MenuItemTool0"},
        {2, "Cut tool", 0xFF0000C0, 0xFF0000C0, "MenuItemTool2"},
        {1, "Fold / Score", 0xFFC0C000, 0xFFC0C000, "MenuItemTool1"},
        {5, "Full cut  (perf)", 0xFF009000, 0xFF009000, "MenuItemTool5"},
        {4, "Cut + Print", 0xFF0000C0, 0xFF0000C0, "MenuItemCutPrint"},
        {3, "Fold + Print", 0xFFC0C000, 0xFFC0C000, "MenuItemFoldPrint"},
        {6, "Perf + Print", 0xFF00C000, 0xFF00C000, "MenuItemPerfPrint"},
        {7, "None", 0, 0, nullptr},
        {-1, "None", 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        Publish({{"PID_iToolNo", c.Tool}});
        Rebuild();
        EXPECT_TRUE(Box->ToolIndicatorBox->isVisibleTo(Box->rProperties())) << c.Tool;
        EXPECT_EQ(Box->lbToolText->Text(), c.Text) << c.Tool;
        EXPECT_EQ(Box->ToolIndicator->Fill, c.Fill) << c.Tool;
        EXPECT_EQ(Box->ToolIndicator->Stroke, c.Stroke) << c.Tool;
        // Goes through the whole menu, so the check mark of the previous case must be gone as
        // well. Separators carry no tool and are skipped.
        for (QAction* a : Box->PopupMenuTool->actions())
            if (!a->isSeparator()) {
                EXPECT_EQ(a->isChecked(), c.Checked && a->objectName() == c.Checked) << c.Tool;
            }
    }
    // The default tool is named after the page: on paper it prints instead of cutting, and label
    // and menu item have to change together.
    Publish({{"PID_iToolNo", 0}, {"PID_bPageIsPaper", true}});
    Rebuild();
    EXPECT_EQ(Box->lbToolText->Text(), "Default (Print)");
    EXPECT_EQ(Item(Box->PopupMenuTool, "MenuItemTool0")->text(), "Default (Print)");
    // No published tool hides the indicator, which differs from an unknown number: that keeps it
    // visible with the text "None".
    Publish({});
    Rebuild();
    EXPECT_FALSE(Box->ToolIndicatorBox->isVisibleTo(Box->rProperties()));
    EXPECT_TRUE(Owner->Sets.empty());
}

TEST_F(PropertiesPanelTest, ToolMenuListsTheToolsInOrderAndSetsTheChosenTool)
{
    // Separators are written as "-", so the grouping is checked along with the order. The menu
    // does not follow the tool numbers: tool 2 stands before tool 1.
    QStringList seen;
    for (QAction* a : Box->PopupMenuTool->actions())
        seen << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(seen, QStringList({"Default (Cut)", "-", "Cut tool", "Fold / Score", "Full cut  (perf)", "-",
                                 "Cut + Print", "Fold + Print", "Perf + Print"}));
    Publish({{"PID_iToolNo", 2}});
    Rebuild();
    // Any button but the right one opens the menu below the indicator.
    QTest::mousePress(Box->ToolIndicatorBox, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_FALSE(Box->PopupMenuTool->isVisible());
    QTest::mousePress(Box->ToolIndicatorBox, Qt::MiddleButton, {}, QPoint(5, 5));
    EXPECT_TRUE(Box->PopupMenuTool->isVisible());
    Box->PopupMenuTool->hide();
    // Works on the closed menu as well: the item writes its tool number to the hub and does not
    // need the popup.
    Item(Box->PopupMenuTool, "MenuItemTool5")->trigger();
    EXPECT_EQ(Owner->Int("PID_iToolNo"), 5);
    Item(Box->PopupMenuTool, "MenuItemPerfPrint")->trigger();
    EXPECT_EQ(Owner->Int("PID_iToolNo"), 6);
}

TEST_F(PropertiesPanelTest, IndicatorsAreDimmedUnlessTheMouseIsOverThem)
{
    // Both values are published so that the two indicators are shown and have something to dim.
    Publish({{"PID_iToolNo", 2}, {"PID_iDashNo", 1}});
    Rebuild();
    // Each control has its own resting opacity: 0.8 for the indicators and 0.7 for "More..". Enter
    // and leave are sent directly, so the result does not depend on where the real pointer is.
    for (auto [w, away] :
         {std::pair<QWidget*, float>{Box->ToolIndicatorBox, 0.8f}, {Box->LayoutDash, 0.8f}, {Box->lbMore, 0.7f}}) {
        EXPECT_FLOAT_EQ(ControlOpacity(w), away);
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(w, &enter);
        EXPECT_FLOAT_EQ(ControlOpacity(w), 1.0f);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w, &leave);
        EXPECT_FLOAT_EQ(ControlOpacity(w), away);
    }
}

TEST_F(PropertiesPanelTest, DashIndicatorShowsThePublishedStyleAndTheMenuSetsIt)
{
    // The image index is not the dash number: dash 1 uses image 6 and dash 2 image 3. An unknown
    // style such as 9 keeps the indicator visible, with "None" and the index -1.
    const struct {
        int32_t Dash;
        const char* Text;
        int Image;
    } cases[] = {
        {0, "Solid line", 2}, {1, "Small dash", 6}, {2, "Large dash", 3}, {3, "Custom dash", 7}, {9, "None", -1}};
    for (const auto& c : cases) {
        Publish({{"PID_iDashNo", c.Dash}});
        Rebuild();
        EXPECT_TRUE(Box->LayoutDash->isVisibleTo(Box->rProperties())) << c.Dash;
        EXPECT_EQ(Box->lbDashText->Text(), c.Text) << c.Dash;
        EXPECT_EQ(Box->DashGlyph->property("ImageIndex").toInt(), c.Image) << c.Dash;
    }
    // As with the tool, an unpublished property hides the indicator and an unknown value does not.
    Publish({});
    Rebuild();
    EXPECT_FALSE(Box->LayoutDash->isVisibleTo(Box->rProperties()));
    EXPECT_TRUE(Owner->Sets.empty());

    Publish({{"PID_iDashNo", 0}});
    Rebuild();
    QTest::mousePress(Box->LayoutDash, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(Box->PopupMenuDash->isVisible());
    Box->PopupMenuDash->hide();
    Item(Box->PopupMenuDash, "MenuItemDash2")->trigger();
    EXPECT_EQ(Owner->Int("PID_iDashNo"), 2);
}

// --- Size, position, proportional resize, layer marks -------------------------------------------------------

TEST_F(PropertiesPanelTest, SizeEditsFollowTheHubAndWriteWhatTheUserTypes)
{
    // Without published values the edits are disabled, since there is no selection size or
    // position to change.
    Publish({});
    Rebuild();
    for (TValueEdit* e : {Box->csEditWidth, Box->csEditHeight, Box->csEditLeft, Box->csEditTop})
        EXPECT_FALSE(e->isEnabled()) << e->objectName().toStdString();

    // The nudge value is expected again as the step of the left and top edits; the width edit
    // keeps its own step of 6.35.
    GlobalDocEditor()->SetNudgeValue(2.5f);
    Publish({{"PID_fSelWidth", 120.0f}, {"PID_fSelHeight", 80.0f}, {"PID_fSelPosX", 10.0f}, {"PID_fSelPosY", 20.0f}});
    Rebuild();
    EXPECT_TRUE(Box->csEditWidth->isEnabled());
    EXPECT_DOUBLE_EQ(Box->csEditWidth->Value(), 120.0);
    EXPECT_DOUBLE_EQ(Box->csEditHeight->Value(), 80.0);
    // The position edits take their values even while they are hidden, so switching to them needs
    // no further rebuild.
    EXPECT_DOUBLE_EQ(Box->csEditLeft->Value(), 10.0);
    EXPECT_DOUBLE_EQ(Box->csEditTop->Value(), 20.0);
    EXPECT_DOUBLE_EQ(Box->csEditWidth->Increment(), 6.35);
    EXPECT_DOUBLE_EQ(Box->csEditLeft->Increment(), 2.5);
    EXPECT_DOUBLE_EQ(Box->csEditTop->Increment(), 2.5);
    EXPECT_TRUE(Box->csEditWidth->isVisibleTo(Box->rProperties()));
    EXPECT_FALSE(Box->csEditLeft->isVisibleTo(Box->rProperties()));
    EXPECT_EQ(Box->lbSize1->Text(), "Width");
    EXPECT_EQ(Box->lbSize2->Text(), "Height");
    // Filling the edits from the hub must not look like typing, or every rebuild would write the
    // selection's size back.
    EXPECT_TRUE(Owner->Sets.empty());

    // Typing does write, and the edit keeps the focus afterwards, which the check after next
    // relies on.
    TypeInto(Box->csEditWidth, QStringLiteral("150"));
    EXPECT_FLOAT_EQ(Owner->Float("PID_fSelWidth"), 150.0f);
    EXPECT_TRUE(ToolboxValueEntryActive()) << "a size edit with the focus is a value entry";

    // "Position" shows the left and top edits at once, without waiting for the idle pass.
    Click(Box->cPosition);
    EXPECT_TRUE(Box->csEditLeft->isVisibleTo(Box->rProperties()));
    EXPECT_TRUE(Box->csEditTop->isVisibleTo(Box->rProperties()));
    EXPECT_FALSE(Box->csEditWidth->isVisibleTo(Box->rProperties()));
    // The position edits lie exactly where the size edits were, and the two labels are shared
    // between the pairs, so visibility and label texts have to switch together.
    EXPECT_EQ(Box->csEditLeft->geometry(), Box->csEditWidth->geometry());
    EXPECT_EQ(Box->lbSize1->Text(), "Left (x)");
    EXPECT_EQ(Box->lbSize2->Text(), "Top (y)");
    // A position may be negative; the sign and the fraction must reach the hub unchanged.
    TypeInto(Box->csEditTop, QStringLiteral("-12.5"));
    EXPECT_FLOAT_EQ(Owner->Float("PID_fSelPosY"), -12.5f);
}

TEST_F(PropertiesPanelTest, ProportionalLockAndLayerMarksMirrorTheHubAndSetItOnlyWhenTheUserActs)
{
    EXPECT_TRUE(Box->cPropResize->isChecked()) << "checked at start";
    // This check box, too, holds the state without being shown; PropLock is what the user clicks.
    EXPECT_FALSE(Box->cPropResize->isVisibleTo(Box->rProperties()));
    EXPECT_FALSE(Box->cIsLayer->isVisibleTo(Box->rProperties()));

    Publish({{"PID_bPropResize", true}, {"PID_bLayerMarks", true}});
    Rebuild();
    EXPECT_TRUE(Box->cPropResize->isEnabled());
    EXPECT_TRUE(Box->PropLock->isEnabled());
    EXPECT_TRUE(Box->cIsLayer->isEnabled());
    EXPECT_TRUE(Box->cIsLayer->isChecked());
    // The rebuild has just set the boxes from the hub. Their change handlers must stay quiet
    // during that, or the panel would write back what it read.
    EXPECT_TRUE(Owner->Sets.empty());

    // The click goes to the lock, which unchecks the hidden box, and it is that change which
    // reaches the hub.
    Click(Box->PropLock);
    EXPECT_FALSE(Box->cPropResize->isChecked());
    EXPECT_FALSE(Owner->Bool("PID_bPropResize"));
    // The same kind of call a rebuild may make, but outside a rebuild it counts as the user's act
    // and is written to the hub.
    Box->cIsLayer->setChecked(false);
    EXPECT_FALSE(Owner->Bool("PID_bLayerMarks"));

    Publish({});
    Rebuild();
    EXPECT_FALSE(Box->cPropResize->isEnabled());
    EXPECT_FALSE(Box->PropLock->isEnabled());
    EXPECT_FALSE(Box->cIsLayer->isEnabled());
    // Drops the sets recorded above, so that an empty record speaks for the disabled lock alone.
    Owner->Sets.clear();
    Click(Box->PropLock);
    EXPECT_TRUE(Owner->Sets.empty()) << "a disabled lock sets nothing";
}

// --- Colour view or layers view -----------------------------------------------------------------------------

TEST_F(PropertiesPanelTest, LayersTabMovesTheIndicatorsAndGrowsThePanel)
{
    Publish({{"PID_iToolNo", 2}, {"PID_iDashNo", 1}});
    Rebuild();
    // Kept to show that the panel grows downwards: its height goes from 396 to 442, and its top
    // stays where it was.
    const int propsY = Box->rProperties()->y();
    Click(Box->lbLayers);
    EXPECT_TRUE(Box->cLayers->isChecked());
    EXPECT_TRUE(Box->ShowsLayers());
    EXPECT_TRUE(Box->LayoutLayers->isVisibleTo(Box->rProperties()));
    EXPECT_FALSE(Box->LayoutColPick->isVisibleTo(Box->rProperties()));
    EXPECT_EQ(Box->rProperties()->height(), 442);
    EXPECT_EQ(Box->lbColorPicker->Color, 0xFF404040u);
    EXPECT_EQ(Box->lbLayers->Color, 0xFF5A5B5Eu);
    EXPECT_EQ(Box->RectTabMarker->x(), 75);
    // There is one set of indicators, which moves between the two views; its positions are
    // relative to the new parent. Qt hides a widget when its parent changes, so the switch has to
    // show it again, and that is checked below.
    EXPECT_EQ(Box->ToolIndicatorBox->parentWidget(), Box->LayoutLayers);
    EXPECT_EQ(Box->ToolIndicatorBox->pos(), QPoint(77, 325));
    // The dash indicator stands 2 pixels below the tool indicator, so its place depends on that
    // one's height.
    EXPECT_EQ(Box->LayoutDash->pos(), QPoint(77, 325 + Box->ToolIndicatorBox->height() + 2));
    EXPECT_TRUE(Box->ToolIndicatorBox->isVisibleTo(Box->rProperties()));
    EXPECT_TRUE(Box->LayoutDash->isVisibleTo(Box->rProperties()));
    // QRect::bottom() is the last row inside the rectangle, so 441 is the lower edge of a panel
    // 442 pixels high.
    EXPECT_EQ(Box->LayoutSize->geometry().bottom(), 441) << "the size row stays at the bottom";
    EXPECT_EQ(Box->rProperties()->y(), propsY);

    Click(Box->lbColorPicker);
    EXPECT_FALSE(Box->cLayers->isChecked());
    EXPECT_TRUE(Box->LayoutColPick->isVisibleTo(Box->rProperties()));
    EXPECT_FALSE(Box->LayoutLayers->isVisibleTo(Box->rProperties()));
    EXPECT_EQ(Box->rProperties()->height(), 396);
    EXPECT_EQ(Box->lbColorPicker->Color, 0xFF5A5B5Eu);
    EXPECT_EQ(Box->lbLayers->Color, 0xFF404040u);
    EXPECT_EQ(Box->RectTabMarker->x(), 0);
    EXPECT_EQ(Box->ToolIndicatorBox->parentWidget(), Box->LayoutColPick);
    // Back in the colour view the indicators take their places from widgets of that view and not
    // from fixed numbers.
    EXPECT_EQ(Box->ToolIndicatorBox->pos(), Box->LayoutToolSel->pos());
    EXPECT_EQ(Box->LayoutDash->pos(), QPoint(Box->LayoutToolSel->x(), Box->pbStroke->y()));
    EXPECT_EQ(Box->LayoutSize->geometry().bottom(), 395);

    // Without a published tool the indicator stays hidden across the switch; published later, it
    // shows and takes the mouse in the layers view.
    Publish({});
    Rebuild();
    Click(Box->lbLayers);
    EXPECT_FALSE(Box->ToolIndicatorBox->isVisibleTo(Box->rProperties()));
    EXPECT_FALSE(Box->LayoutDash->isVisibleTo(Box->rProperties()));
    Publish({{"PID_iToolNo", 2}, {"PID_iDashNo", 1}});
    Rebuild();
    // A masked widget neither draws nor takes the mouse outside its mask. The indicators were
    // hidden at the switch, so the mask has to be extended when a later rebuild shows them.
    EXPECT_TRUE(Box->LayoutLayers->mask().contains(Box->ToolIndicatorBox->geometry().center()));
    EXPECT_TRUE(Box->LayoutLayers->mask().contains(Box->LayoutDash->geometry().center()));
    const QPoint onTool = Box->ToolIndicatorBox->mapTo(&Main, QPoint(5, 5));
    // childAt finds the topmost visible child at that point, which proves that nothing lies over
    // the indicator and that the mask lets the pointer through.
    EXPECT_EQ(Main.childAt(onTool), Box->ToolIndicatorBox);
}

TEST_F(PropertiesPanelTest, PointerOverAWheelMarkerShowsTheHand)
{
    // A move with no button held: hovering over the marker changes the cursor, and no drag starts.
    const QPoint marker = Logical(Box->ColWheel()->GetCurrScreenHuePoint());
    QMouseEvent over(QEvent::MouseMove, QPointF(marker), Box->PaintBoxColSel->mapToGlobal(QPointF(marker)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Box->PaintBoxColSel, &over);
    EXPECT_EQ(Box->PaintBoxColSel->cursor().shape(), Qt::PointingHandCursor);
    // The corner is off every marker, so the hand must give way to the arrow again and not stick.
    QMouseEvent away(QEvent::MouseMove, QPointF(1, 1), Box->PaintBoxColSel->mapToGlobal(QPointF(1, 1)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Box->PaintBoxColSel, &away);
    EXPECT_EQ(Box->PaintBoxColSel->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(PropertiesPanelTest, MenuTextsAndIndicatorsFollowTheLanguage)
{
    Publish({{"PID_iToolNo", 2}});
    Rebuild();
    auto words = std::make_unique<TTransWordList>();
    // The words come in pairs, "R=" with the source text and "L=" with its translation. Texts
    // without a pair here are not checked.
    words->LoadFromSL({"R=Cut tool", "L=Schneidmesser", "R=Select All", "L=Alles markieren", "R=Hide / Show",
                       "L=Aus / Ein", "R=COLOR PICKER", "L=FARBE"});
    SetTransWordList(std::move(words));
    Box->Retranslate();
    // The list is taken away right after use. The checks below then show that the translated texts
    // were stored in the controls and are not looked up when read.
    SetTransWordList(nullptr);
    EXPECT_EQ(Item(Box->PopupMenuTool, "MenuItemTool2")->text(), "Schneidmesser");
    EXPECT_EQ(Item(Box->PopupMenuMore, "MenuItemSelectAll")->text(), "Alles markieren");
    EXPECT_EQ(Box->PopupMenuMore->findChild<QMenu*>("MenuItemHideShow")->title(), "Aus / Ein");
    // The label changes without a new Rebuild, so Retranslate has to redo the text of the tool
    // shown at the moment, not just the menus.
    EXPECT_EQ(Box->lbToolText->Text(), "Schneidmesser");
    EXPECT_EQ(Box->lbColorPicker->Text(), "FARBE");
    // With no list set the texts return to English, so each translation has to start from the
    // source text; starting from "Schneidmesser" would leave no way back.
    Box->Retranslate();
    EXPECT_EQ(Item(Box->PopupMenuTool, "MenuItemTool2")->text(), "Cut tool");
}
