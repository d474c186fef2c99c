#pragma once
// The program-wide flag that a value field of the tool box or the layers panel is being edited:
// set when such a field gets the focus, cleared when it loses it. While it is set the editing frame
// leaves the keyboard focus where it is when the mouse enters the drawing area.
bool IsValueEntryActive();
void SetValueEntryActive(bool Value);
