// The main window hands the selection's colour ("SELCOLORCHANGEDNOTIFYMSG") to the tool box's colour
// panel; a value it cannot read changes nothing.
#include "MainWindowFixture.h"
#include "controls/PanelShapes.h"
#include "shell/toolbox/KestoToolBox.h"

TEST_F(MainWindowTest, SelectionColourMessageReachesTheToolBoxSwatch)
{
    Open();
    TFormKestoToolboxes* box = Win->ToolBox();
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
