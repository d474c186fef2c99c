#pragma once
// The pointer record the editing frame fills for every press, move and release.
#include "platform/Types.h"
#include <QtCore/qnamespace.h>
#include <cstdint>

// Shift state bits (one bit per state, 16 bits in all).
enum TShiftStateFlag : uint16_t {
    ssShift = 1u << 0,
    ssAlt = 1u << 1,
    ssCtrl = 1u << 2,
    ssLeft = 1u << 3,
    ssRight = 1u << 4,
    ssMiddle = 1u << 5,
    ssDouble = 1u << 6,
    ssTouch = 1u << 7,
    ssPen = 1u << 8,
    ssCommand = 1u << 9,
    ssHorizontal = 1u << 10,
};
using TShiftState = uint16_t;

struct TMouseData {
    uint8_t EventType = 0;
    int32_t ZoneID = 0;
    float Tol = 0;         // job millimetres per screen pixel
    TShiftState Shift = 0; // TShiftStateFlag bits
    uint8_t Flags = 0;
    uint32_t Time = 0;
    uint32_t HoverTime = 0;
    TPointF Pt; // the job point
};

// The shift state of a Qt input event.
inline TShiftState ShiftStateFromQt(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons, bool DoubleClick = false)
{
    TShiftState s = 0;
    if (Modifiers & Qt::ShiftModifier)
        s |= ssShift;
    if (Modifiers & Qt::AltModifier)
        s |= ssAlt;
    if (Modifiers & Qt::ControlModifier)
        s |= ssCtrl;
    if (Modifiers & Qt::MetaModifier)
        s |= ssCommand;
    if (Buttons & Qt::LeftButton)
        s |= ssLeft;
    if (Buttons & Qt::RightButton)
        s |= ssRight;
    if (Buttons & Qt::MiddleButton)
        s |= ssMiddle;
    if (DoubleClick)
        s |= ssDouble;
    return s;
}
