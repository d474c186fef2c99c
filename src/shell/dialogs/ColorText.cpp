/*
 * Converts between typed colour text and numbers; the parsers check the whole text before writing,
 * so a refused one leaves the output untouched.
 */
#include "shell/dialogs/ColorText.h"

bool HexTextToColor(const QString& Text, uint32_t& Col)
{
    if (Text.size() != 6)
        return false;
    uint32_t v = 0;
    for (QChar ch : Text) {
        const char16_t c = ch.unicode();
        uint32_t d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            return false;
        // Shifts in four bits per digit, the first digit ending up highest.
        v = v << 4 | d;
    }
    Col = 0xFF000000u | v;
    return true;
}

QString ColorToHexText(uint32_t Col)
{
    // Padded with zeros: 0xFF00000A gives "00000A".
    return QStringLiteral("%1").arg(Col & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

bool ChannelTextToValue(const QString& Text, uint32_t& Value)
{
    if (Text.isEmpty() || Text.size() > 3)
        return false;
    uint32_t v = 0;
    for (QChar ch : Text) {
        if (ch.unicode() < u'0' || ch.unicode() > u'9')
            return false;
        // With three digits at most, v cannot pass 999.
        v = v * 10 + (ch.unicode() - u'0');
    }
    if (v > 255)
        return false;
    Value = v;
    return true;
}
