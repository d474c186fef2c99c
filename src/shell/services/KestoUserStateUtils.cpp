/*
 * Turns text from web pages into values the shell can use. ParseFlatJson and DecodeHostCall both
 * produce name=value lines, so HostCallValue reads the output of either, and ParseUserAvatar
 * builds the user record that way. No state passes from one call to the next, and unusable input
 * shows up as nullopt, null or an empty text. The decoders leave control and path characters in
 * the values; CleanUserValue and SafeAvatarName take them out and must run before a value goes
 * into the settings file or a file name.
 */
#include "shell/services/KestoUserStateUtils.h"

#include <QUrl>

QString TUserAvatarRec::FullName() const
{
    if (lastName.isEmpty())
        return firstName;
    // With no first name the last name stands alone, without a leading blank.
    if (firstName.isEmpty())
        return lastName;
    return firstName + QLatin1Char(' ') + lastName;
}

static int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    // -1 rather than 0, so that PercentDecode can tell a bad digit from a real "0".
    return -1;
}

QString PercentDecode(const QString& Text)
{
    QString out;
    out.reserve(Text.size());
    const qsizetype n = Text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = Text.at(i);
        if (c != QLatin1Char('%')) {
            out.append(c);
            ++i;
            continue;
        }
        // Two characters must follow the "%": in "ab%4" n is 4 and i is 2, so only 1 remains and
        // the result is "ab".
        if (n - i - 1 < 2)
            break;
        const int hi = HexDigit(Text.at(i + 1));
        const int lo = HexDigit(Text.at(i + 2));
        if (hi >= 0 && lo >= 0)
            out.append(QChar(char16_t(hi * 16 + lo)));
        // Skips the whole escape whether or not it was valid: "%41" adds 4 * 16 + 1 = 65, an "A",
        // while "%4G" adds nothing.
        i += 3;
    }
    return out;
}

QString UrlDecode(const QString& Text)
{
    // "+" is a literal plus here, as in the pages' encodeURIComponent output.
    return QUrl::fromPercentEncoding(Text.toUtf8());
}

std::optional<QStringList> ParseFlatJson(const QString& Text, bool UrlDecodeFirst)
{
    const QString s = UrlDecodeFirst ? UrlDecode(Text) : Text;
    QStringList lines;
    bool found = false;
    bool inQuotes = false;
    bool afterColon = false;
    QString key;
    QString value;
    for (const QChar c : s) {
        if (c == QLatin1Char('"')) {
            // Quotes only switch this flag, so colons, commas and braces inside a string, as in a
            // web address, stay part of the text.
            inQuotes = !inQuotes;
            continue;
        }
        if (inQuotes) {
            (afterColon ? value : key).append(c);
            continue;
        }
        const char16_t u = c.unicode();
        if (u == ':') {
            afterColon = true;
        } else if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-') {
            if (afterColon)
                value.append(c);
        } else if (u == ',' || u == '}') {
            // A pair is stored only at a comma or closing brace, and an empty value stores no
            // line, so it looks like a missing key to the caller. {"a":true,"b":-1.5} gives a=1
            // and b=-15.
            if (!key.isEmpty() && !value.isEmpty()) {
                if (value == QLatin1String("true"))
                    value = QStringLiteral("1");
                else if (value == QLatin1String("false"))
                    value = QStringLiteral("0");
                lines.append(key + QLatin1Char('=') + value);
                found = true;
            }
            key.clear();
            value.clear();
            afterColon = false;
        }
    }
    if (!found)
        return std::nullopt;
    return lines;
}

std::unique_ptr<TUserAvatarRec> ParseUserAvatar(const QString& Text, bool UrlDecodeFirst)
{
    // A cheap test on the raw text. A lone "avatarUrl" passes it too, which is why the avatar
    // value itself is checked again below.
    if (Text.isEmpty() || !Text.contains(QLatin1String("avatar")))
        return nullptr;
    const auto list = ParseFlatJson(Text, UrlDecodeFirst);
    if (!list)
        return nullptr;
    const QString avatar = HostCallValue(*list, QStringLiteral("avatar"));
    if (avatar.isEmpty())
        return nullptr;
    auto rec = std::make_unique<TUserAvatarRec>();
    rec->firstName = HostCallValue(*list, QStringLiteral("firstName"));
    rec->lastName = HostCallValue(*list, QStringLiteral("lastName"));
    rec->avatar = avatar;
    rec->avatarUrl = HostCallValue(*list, QStringLiteral("avatarUrl"));
    rec->languageCode = HostCallValue(*list, QStringLiteral("languageCode"));
    // ParseFlatJson has already turned true into 1.
    rec->signedIn = HostCallValue(*list, QStringLiteral("signedIn")) == QLatin1String("1");
    rec->isPremiumSubscriber = HostCallValue(*list, QStringLiteral("isPremiumSubscriber")) == QLatin1String("1");
    rec->usernameUnique = HostCallValue(*list, QStringLiteral("username"));
    return rec;
}

std::optional<QStringList> DecodeHostCall(const QString& Url)
{
    static const QString tag = QStringLiteral("hostapp:");
    const qsizetype at = Url.indexOf(tag);
    if (at < 0)
        return std::nullopt;
    const QString rest = Url.mid(at + tag.size());
    const qsizetype q = rest.indexOf(QLatin1Char('?'));
    if (q < 0)
        return std::nullopt;
    // "hostapp:open?x=1&&y=a&b" ends up as the lines x=1 and y=a&b; percent escapes are left for
    // the caller to decode.
    const QString query = rest.mid(q + 1);
    if (!query.contains(QLatin1Char('=')))
        return std::nullopt;
    // The pairs become lines, as a string list's text would: line breaks also end a line, and a
    // break at the very end makes no empty last line.
    QString text = query;
    text.replace(QStringLiteral("&&"), QStringLiteral("\n"));
    // The pair CR LF has to go before the lone CR, or one line break would become two with an
    // empty line between.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return std::nullopt;
    return lines;
}

QString HostCallValue(const QStringList& Lines, const QString& Name)
{
    for (const QString& line : Lines) {
        // Splitting at the first "=" lets a value hold more of them: "a=b=c" gives "b=c". A
        // matching line without "=" ends the search with an empty text.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? line : line.left(eq);
        if (name.compare(Name, Qt::CaseInsensitive) == 0)
            return eq < 0 ? QString() : line.mid(eq + 1);
    }
    return QString();
}

QString CleanUserValue(const QString& Text)
{
    QString out;
    out.reserve(Text.size());
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        // Besides the ASCII controls and DEL this drops 0x80 to 0x9F, which includes the line
        // break U+0085, and the Unicode line and paragraph separators.
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029)
            continue;
        out.append(c);
    }
    return out;
}

QString SafeAvatarName(const QString& Name)
{
    QString out;
    for (const QChar c : Name) {
        const char16_t u = c.unicode();
        // Dots and slashes fall out, so "../a.b" becomes "ab". The result can be empty, which
        // FetchAvatarPicture takes as no picture.
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-')
            out.append(c);
    }
    return out;
}
