#pragma once
// The cut panel's blade choice: its numbers are the rows of ComboBoxBladeTool and the settings'
// "BladeType".

#include <cstdint>

enum class TBladeChoice : int32_t {
    StandardBlade = 0, // the house blade, its fixed offset
    Pen = 1,           // a drawing pen: no offset, no overcut
    CustomBlade = 2,   // the offset typed in NumBC
};
