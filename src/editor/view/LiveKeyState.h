#pragma once
// The live key state behind IsKeyDownAsync and IsShiftDown: an application event filter that
// records which keys are down (Space for the temporary pan, Shift, Ctrl, Alt), so the pointer
// handlers can ask about keys that arrived at another widget. Keys are Windows virtual-key codes.
#include <cstdint>

class QKeyEvent;

// Installs the filter on the running application (once) and routes both key queries through it.
// Without an application it does nothing.
void InstallLiveKeyState();
// Takes the filter out and restores the default queries.
void RemoveLiveKeyState();
// The recorded state of a virtual key (32 Space, 16/160/161 Shift, 17/162/163 Ctrl, 18/164/165 Alt).
bool LiveKeyDown(int32_t vKey);
// The virtual-key code of a Qt key event; 0 for keys the state does not track.
int32_t VirtualKeyOf(const QKeyEvent& e);
