#include "foundation/text/ColorNames.h"
#include "foundation/text/TransMan.h"
#include "foundation/text/TransWordList.h"
#include <gtest/gtest.h>
#include <set>

TEST(ColorNames, ExactColoursGiveTheirNamesWhateverTheAlpha)
{
    EXPECT_EQ(ColorNameOf(0xFFFFFF), "White");
    EXPECT_EQ(ColorNameOf(0xFFFFFFFF), "White");
    EXPECT_EQ(ColorNameOf(0x000000), "Black");
    EXPECT_EQ(ColorNameOf(0x80000000), "Black");
    EXPECT_EQ(ColorNameOf(0xFF0000), "Red");
    EXPECT_EQ(ColorNameOf(0xC0C0C0), "Gray 75%");
    EXPECT_EQ(ColorNameOf(0xB0E0E6), "Powder Blue");
    EXPECT_EQ(ColorNameOf(0x00FFFF), "Aqua"); // shared with Cyan: the first row wins
}

TEST(ColorNames, EveryRowIsFoundByItsOwnValue)
{
    for (int32_t i = 0; i < NamedColorCount; ++i) {
        const int32_t found = NearestNamedColor(NamedColor(i).Color | 0xAB000000u);
        // Only Cyan shares its value, with Aqua one row earlier.
        EXPECT_EQ(found, i == 81 ? 80 : i) << NamedColor(i).Key;
    }
}

TEST(ColorNames, NearestRowByComponentDistance)
{
    EXPECT_EQ(ColorNameOf(0x0A0A0A), "Black");
    EXPECT_EQ(ColorNameOf(0xFE0101), "Red");
    EXPECT_EQ(ColorNameOf(0x7F7F80), "Gray 50%");
    // 0x202020 lies midway between Black (0) and Gray 25% (0x40): the lower index wins.
    EXPECT_EQ(NearestNamedColor(0x202020), 0);
    // Every colour has a name; seeded random colours spread over many of them.
    std::set<int32_t> used;
    uint32_t seed = 12345;
    for (int n = 0; n < 20000; ++n) {
        seed = seed * 1664525u + 1013904223u;
        const int32_t i = NearestNamedColor(seed);
        ASSERT_GE(i, 0);
        ASSERT_LT(i, NamedColorCount);
        used.insert(i);
    }
    EXPECT_GT(used.size(), 50u);
}

TEST(ColorNames, KeysCarryTranslationMarkers)
{
    std::set<std::string> keys;
    for (int32_t i = 0; i < NamedColorCount; ++i) {
        const std::string key = NamedColor(i).Key;
        EXPECT_EQ(key.rfind("(__", 0), 0u) << key;
        EXPECT_EQ(key.substr(key.size() - 3), "__)") << key;
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), size_t(NamedColorCount));
}

TEST(ColorNames, NamesAreInTheCurrentLanguage)
{
    TTransMan::BuildWordList({"R=Red", "L=Rot", "R=Light Sky Blue", "L=Hellhimmelblau"});
    EXPECT_EQ(ColorNameOf(0xF00808), "Rot");
    EXPECT_EQ(ColorNameOf(0x87CEFA), "Hellhimmelblau");
    EXPECT_EQ(ColorNameOf(0x000000), "Black"); // no translation: the English name
    SetTransWordList(nullptr);
    EXPECT_EQ(ColorNameOf(0xFF0000), "Red");
}
