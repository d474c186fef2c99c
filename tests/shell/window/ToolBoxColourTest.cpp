// The main window hands the selection's colour ("SELCOLORCHANGEDNOTIFYMSG") to the tool box's colour
// panel; a value it cannot read changes nothing.
#include "MainWindowFixture.h"
#include "controls/panels/PanelShapes.h"
#include "shell/toolbox/ToolBox.h"

// Both posts go to the same tool box in turn, so the second check can tell an ignored value from
// one that resets the swatch: 0xFF123456 must still stand after "#654321".
TEST_F(MainWindowTest, SelectionColourMessageReachesTheToolBoxSwatch)
{
    Open();
    TToolBox* box = Win->ToolBox();
    ASSERT_NE(box, nullptr);
    int changes = 0;
    // One counter serves both callbacks, so a change or a preview raised by either post makes the
    // final count non-zero.
    box->OnColorChange = box->OnColorPreview = [&](QObject*) { ++changes; };
    TMessageBus::Global().Post(SELCOLORCHANGEDNOTIFYMSG, QStringLiteral("$FF123456"));
    EXPECT_EQ(box->CurrentColor(), 0xFF123456u);
    // The label leaves out the alpha byte: 0xFF123456 reads "#123456".
    EXPECT_EQ(box->lbCol->Text(), "#123456");
    TMessageBus::Global().Post(SELCOLORCHANGEDNOTIFYMSG, QStringLiteral("#654321"));
    EXPECT_EQ(box->CurrentColor(), 0xFF123456u);
    EXPECT_EQ(changes, 0) << "a colour shown from elsewhere is not a change";
}

TEST_F(MainWindowTest, ColourPickedInTheToolBoxRecoloursTheSelection)
{
    Open();
    Win->ShowEditor();
    TEditingFrame* f = Win->EditFrame();
    f->ShapeListUndo().BeginChange(false);
    AddShapeOwned(*f->ShapeList(), MakeRectShape(10, 10, 40, 40, 0xFF0000FF));
    ShapeAt(*f->ShapeList(), 0)->Selected = true;
    f->ShapeListUndo().EndChange(true);
    // Selected was set directly on the shape, so the selection change is announced by hand.
    f->DoSelectionChanged();
    Idle();
    TToolBox* box = Win->ToolBox();
    box->SetCurrentColor(0xFF22AA44);
    ASSERT_TRUE(bool(box->OnColorChange));
    // Setting the colour above does not stand for a pick; the test raises the callback itself, as
    // the panel's owner would receive it.
    box->OnColorChange(box);
    EXPECT_EQ(ShapeAt(*f->ShapeList(), 0)->Col(), 0xFF22AA44u);
    // The swatch follows the selection, with no change raised back.
    Idle();
    EXPECT_EQ(box->CurrentColor(), 0xFF22AA44u);
}

// Each tab's selection shows its own colour in the panel when the tab is chosen.
TEST_F(MainWindowTest, ChoosingATabShowsItsSelectionsColour)
{
    Open();
    Win->ShowEditor();
    TEditingFrame* f = Win->EditFrame();
    // The shape list is fetched anew on each call, because the second call comes after the new
    // document is made.
    const auto addSelectedRect = [&](uint32_t Col) {
        f->ShapeListUndo().BeginChange(false);
        AddShapeOwned(*f->ShapeList(), MakeRectShape(10, 10, 40, 40, Col));
        ShapeAt(*f->ShapeList(), f->ShapeList()->Count() - 1)->Selected = true;
        f->ShapeListUndo().EndChange(true);
        f->DoSelectionChanged();
        Idle();
    };
    addSelectedRect(0xFFC00000);
    GlobalPropertyHub().TriggerAction(PropID("AID_NewDoc"), nullptr);
    Idle();
    addSelectedRect(0xFF0000C0);
    TToolBox* box = Win->ToolBox();
    ASSERT_EQ(Win->MyTabs()->count(), 2);
    // The new document's tab must be current, or choosing tab 0 below would be no switch.
    ASSERT_EQ(Win->MyTabs()->currentIndex(), 1);
    EXPECT_EQ(box->CurrentColor(), 0xFF0000C0u);
    Win->MyTabs()->setCurrentIndex(0);
    Idle();
    EXPECT_EQ(box->CurrentColor(), 0xFFC00000u);
    EXPECT_EQ(box->lbCol->Text(), "#C00000");
    Win->MyTabs()->setCurrentIndex(1);
    Idle();
    EXPECT_EQ(box->CurrentColor(), 0xFF0000C0u);
}
