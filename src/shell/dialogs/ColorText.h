#pragma once
// Colour values typed by the user: six hexadecimal digits "RRGGBB" and decimal channels 0..255.
// Anything else (signs, prefixes, blanks, other lengths) is refused and leaves the output alone.
#include <QString>
#include <cstdint>

// Exactly six hexadecimal digits (either case) as an opaque colour.
bool HexTextToColor(const QString& Text, uint32_t& Col);
// "RRGGBB" in upper case; alpha dropped.
QString ColorToHexText(uint32_t Col);
// One to three decimal digits of a value up to 255.
bool ChannelTextToValue(const QString& Text, uint32_t& Value);
