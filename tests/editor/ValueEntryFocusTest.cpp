// While a value field of the tool box or the layers panel is being edited, the drawing area does not
// take the keyboard focus when the mouse moves over it.
#include "EditingFrameFixtures.h"
#include "controls/kit/ValueEntryFlag.h"

TEST_F(EditingFrameTest, MouseOverTheDrawingAreaLeavesAnActiveValueEntryAlone)
{
    int enters = 0;
    Frame->ConnectToLayout(
        Window.get(), [&] { ++enters; }, nullptr);
    Frame->CanvasMouseMove(0, 100, 100);
    EXPECT_EQ(enters, 1);
    SetValueEntryActive(true);
    Frame->CanvasMouseMove(0, 120, 100);
    EXPECT_EQ(enters, 1);
    SetValueEntryActive(false);
    Frame->CanvasMouseMove(0, 140, 100);
    EXPECT_EQ(enters, 2);
}
