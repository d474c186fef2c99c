/*
 * Holds one plain flag, false at start; the last set wins.
 */
#include "controls/kit/ValueEntryFlag.h"

namespace {
bool GValueEntryActive = false;
}

bool IsValueEntryActive() { return GValueEntryActive; }

void SetValueEntryActive(bool Value) { GValueEntryActive = Value; }
