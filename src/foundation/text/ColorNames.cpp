/*
 * Maps a 24-bit RGB colour to the closest entry of a fixed table and gives that entry's translated
 * name. ColorNameOf asks NearestNamedColor for an index, then passes the key of that row through
 * TransStr. The search is a plain scan over the whole table, and the table is constant, so the
 * functions here keep no state between calls. NamedColor gives direct access by index for callers
 * that walk the table.
 */
#include "foundation/text/ColorNames.h"
#include "foundation/text/TransText.h"

namespace {

// The row number is the index that callers see, so inserting or moving a row changes what existing
// indexes mean. Row order also settles ties: Aqua and Cyan share 0x00FFFF, so the search returns
// Aqua, and Cyan can be reached only through NamedColor. NamedColorCount has to change together
// with the rows: too many rows don't compile, while too few would leave zeroed entries with a null
// Key.
const TNamedColor Colors[NamedColorCount] = {
    {0x000000, "(__Black__)"},
    {0x404040, "(__Gray 25%__)"},
    {0x808080, "(__Gray 50%__)"},
    {0xC0C0C0, "(__Gray 75%__)"},
    {0xFFFFFF, "(__White__)"},
    {0xC71585, "(__Medium Violet Red__)"},
    {0xFF1493, "(__Deep Pink__)"},
    {0xDB7093, "(__Pale Violet Red__)"},
    {0xFF69B4, "(__Hot Pink__)"},
    {0xFFB6C1, "(__Light Pink__)"},
    {0xFFC0CB, "(__Pink__)"},
    {0x8B0000, "(__Dark Red__)"},
    {0xFF0000, "(__Red__)"},
    {0xB22222, "(__Firebrick__)"},
    {0xDC143C, "(__Crimson__)"},
    {0xCD5C5C, "(__Indian Red__)"},
    {0xF08080, "(__Light Coral__)"},
    {0xFA8072, "(__Salmon__)"},
    {0xE9967A, "(__Dark Salmon__)"},
    {0xFFA07A, "(__Light Salmon__)"},
    {0xFF4500, "(__Orange Red__)"},
    {0xFF6347, "(__Tomato__)"},
    {0xFF8C00, "(__Dark Orange__)"},
    {0xFF7F50, "(__Coral__)"},
    {0xFFA500, "(__Orange__)"},
    {0xBDB76B, "(__Dark Khaki__)"},
    {0xFFD700, "(__Gold__)"},
    {0xF0E68C, "(__Khaki__)"},
    {0xFFDAB9, "(__Peach Puff__)"},
    {0xFFFF00, "(__Yellow__)"},
    {0xEEE8AA, "(__Pale Goldenrod__)"},
    {0xFFE4B5, "(__Moccasin__)"},
    {0xFFEFD5, "(__PapayaWhip__)"},
    {0xFAFAD2, "(__Goldenrod Yellow__)"},
    {0xFFFACD, "(__Lemon Chiffon__)"},
    {0xFFFFE0, "(__Light Yellow__)"},
    {0x800000, "(__Maroon__)"},
    {0xA52A2A, "(__Brown__)"},
    {0x8B4513, "(__Saddle Brown__)"},
    {0xA0522D, "(__Sienna__)"},
    {0xD2691E, "(__Chocolate__)"},
    {0xB8860B, "(__Dark Goldenrod__)"},
    {0xCD853F, "(__Peru__)"},
    {0xBC8F8F, "(__Rosy Brown__)"},
    {0xDAA520, "(__Goldenrod__)"},
    {0xF4A460, "(__Sandy Brown__)"},
    {0xD2B48C, "(__Tan__)"},
    {0xDEB887, "(__Burlywood__)"},
    {0xF5DEB3, "(__Wheat__)"},
    {0xFFDEAD, "(__Navajo White__)"},
    {0xFFE4C4, "(__Bisque__)"},
    {0xFFEBCD, "(__Blanched Almond__)"},
    {0xFFF8DC, "(__Cornsilk__)"},
    {0x006400, "(__Dark Green__)"},
    {0x008000, "(__Green__)"},
    {0x556B2F, "(__Dark Olive Green__)"},
    {0x228B22, "(__Forest Green__)"},
    {0x2E8B57, "(__Sea Green__)"},
    {0x808000, "(__Olive__)"},
    {0x6B8E23, "(__Olive Drab__)"},
    {0x3CB371, "(__Medium Sea Green__)"},
    {0x32CD32, "(__Lime Green__)"},
    {0x00FF00, "(__Lime__)"},
    {0x00FF7F, "(__Spring Green__)"},
    {0x00FA9A, "(__Medium Spring Green__)"},
    {0x8FBC8F, "(__Dark Sea Green__)"},
    {0x66CDAA, "(__Medium Aquamarine__)"},
    {0x9ACD32, "(__Yellow Green__)"},
    {0x7CFC00, "(__Lawn Green__)"},
    {0x7FFF00, "(__Chartreuse__)"},
    {0x90EE90, "(__Light Green__)"},
    {0xADFF2F, "(__Green Yellow__)"},
    {0x98FB98, "(__Pale Green__)"},
    {0x008080, "(__Teal__)"},
    {0x008B8B, "(__Dark Cyan__)"},
    {0x20B2AA, "(__Light Sea Green__)"},
    {0x5F9EA0, "(__Cadet Blue__)"},
    {0x00CED1, "(__Dark Turquoise__)"},
    {0x48D1CC, "(__Medium Turquoise__)"},
    {0x40E0D0, "(__Turquoise__)"},
    {0x00FFFF, "(__Aqua__)"},
    {0x00FFFF, "(__Cyan__)"},
    {0x7FFFD4, "(__Aquamarine__)"},
    {0xAFEEEE, "(__Pale Turquoise__)"},
    {0xE0FFFF, "(__LightCyan__)"},
    {0x191970, "(__Midnight Blue__)"},
    {0x000080, "(__Navy__)"},
    {0x00008B, "(__Dark Blue__)"},
    {0x0000CD, "(__Medium Blue__)"},
    {0x0000FF, "(__Blue__)"},
    {0x4169E1, "(__Royal Blue__)"},
    {0x4682B4, "(__Steel Blue__)"},
    {0x1E90FF, "(__Dodger Blue__)"},
    {0x00BFFF, "(__Deep Sky Blue__)"},
    {0x6495ED, "(__Cornflower Blue__)"},
    {0x87CEEB, "(__SkyBlue__)"},
    {0x87CEFA, "(__Light Sky Blue__)"},
    {0xB0C4DE, "(__Light Steel Blue__)"},
    {0xADD8E6, "(__Light Blue__)"},
    {0xB0E0E6, "(__Powder Blue__)"},
};

} // namespace

// An index outside the table, such as -1 or 100, falls back to row 0, Black, so the reference is
// valid for any input.
const TNamedColor& NamedColor(int32_t Index) { return Colors[Index >= 0 && Index < NamedColorCount ? Index : 0]; }

int32_t NearestNamedColor(uint32_t Color)
{
    const int r = int((Color >> 16) & 0xFF), g = int((Color >> 8) & 0xFF), b = int(Color & 0xFF);
    int32_t best = -1;
    // The largest real distance is 3 * 255 * 255 = 195075, between black and white. Starting above
    // it lets the first row win at once, so the result is -1 only for an empty table.
    int bestDist = 196608; // more than any real distance
    for (int32_t i = 0; i < NamedColorCount; ++i) {
        const uint32_t c = Colors[i].Color;
        const int dr = int((c >> 16) & 0xFF) - r, dg = int((c >> 8) & 0xFF) - g, db = int(c & 0xFF) - b;
        // Squared differences are enough for comparing, so no square root is taken. For 0xFE0000
        // the row Red, 0xFF0000, gives 1 and is chosen.
        const int dist = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the earlier row on a tie. 0x202020 is 3 * 32 * 32 = 3072
        // away from both Black and 0x404040, and Black wins.
        if (dist < bestDist) {
            bestDist = dist;
            best = i;
        }
    }
    return best;
}

QString ColorNameOf(uint32_t Color)
{
    const int32_t index = NearestNamedColor(Color);
    // The key goes to TransStr with its markers still on. An index of -1 would give a null string
    // instead of reading before the table.
    return index < 0 ? QString() : TransStr(QString::fromLatin1(Colors[index].Key));
}
