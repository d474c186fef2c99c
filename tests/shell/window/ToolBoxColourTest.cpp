// The main window hands the selection's colour ("SELCOLORCHANGEDNOTIFYMSG") to the tool box's colour
// panel; a value it cannot read changes nothing.
#include "MainWindowFixture.h"
#include "controls/panels/PanelShapes.h"
#include "shell/toolbox/ToolBox.h"

TEST_F(MainWindowTest, SelectionColourMessageReachesTheToolBoxSwatch)
{
    Open();
    TToolBox* box = Win->ToolBox();
    ASSERT_NE(box, nullptr);
    int changes = 0;
    box->OnColorChange = box->OnColorPreview = [&](QObject*) { ++changes; };
    TMessageBus::Global().Post(SELCOLORCHANGEDNOTIFYMSG, QStringLiteral("$FF123456"));
    EXPECT_EQ(box->CurrentColor(), 0xFF123456u);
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
    f->BeginShapeListChange(false);
    AddShapeOwned(*f->ShapeList(), MakeRectShape(10, 10, 40, 40, 0xFF0000FF));
    ShapeAt(*f->ShapeList(), 0)->Selected = true;
    f->EndShapeListChange(true);
    f->DoSelectionChanged();
    Idle();
    TToolBox* box = Win->ToolBox();
    box->SetCurrentColor(0xFF22AA44);
    ASSERT_TRUE(bool(box->OnColorChange));
    box->OnColorChange(box);
    EXPECT_EQ(ShapeAt(*f->ShapeList(), 0)->Col(), 0xFF22AA44u);
    // The swatch follows the selection, with no change raised back.
    Idle();
    EXPECT_EQ(box->CurrentColor(), 0xFF22AA44u);
}
