#pragma once
// Human names of colours: the (translated) name of the nearest of 100 named colours.
#include <QString>
#include <cstdint>

inline constexpr int32_t NamedColorCount = 100;

struct TNamedColor {
    uint32_t Color;  // 0x00RRGGBB
    const char* Key; // translation key with its "(__" "__)" markers
};

// The named colours in their fixed order.
const TNamedColor& NamedColor(int32_t Index);

// Index of the nearest named colour by the sum of squared component differences (the first of
// equally near ones), -1 when none is found. The top byte (alpha) of Color is ignored.
int32_t NearestNamedColor(uint32_t Color);

// The name of the nearest named colour in the current language.
QString ColorNameOf(uint32_t Color);
