// Colour values typed into the colour dialog: hexadecimal "RRGGBB" and decimal channels.
#include "FuzzSupport.h"
#include "shell/dialogs/ColorText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64)
        return 0;
    const QString text = fuzz::Utf8(data, size);
    // The top byte here is 0x12, so accepted text that left col unset would fail the opaque check,
    // and a refusal that wrote to it would show below.
    uint32_t col = 0x12345678;
    if (HexTextToColor(text, col)) {
        fuzz::Check(col >> 24 == 0xFF, "hex colour not opaque");
        fuzz::Check(ColorToHexText(col) == text.toUpper(), "hex colour does not round-trip");
    } else {
        fuzz::Check(col == 0x12345678, "refused hex text changed the colour");
    }
    // 999 lies above 255, so accepted text that never set v fails the range check too.
    uint32_t v = 999;
    if (ChannelTextToValue(text, v))
        fuzz::Check(v <= 255 && QString::number(v).size() <= text.size(), "channel out of range");
    else
        fuzz::Check(v == 999, "refused channel text changed the value");
    return 0;
}
