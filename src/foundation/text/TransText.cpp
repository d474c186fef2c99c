/*
 * Turns marked English texts into the current language: the markers come off, the rest is the key
 * looked up in the global word list, and escapes are decoded last, in the translation or in the
 * key that stands in for it. The word list keeps translations undecoded, so each lookup decodes
 * afresh. Substitution takes the placeholder names from the English key, so a translation may
 * reorder, repeat or drop them.
 */
#include "foundation/text/TransText.h"
#include "foundation/text/TransWordList.h"

namespace {
QString RemoveMarkers(const QString& S)
{
    QString key = S;
    const qsizetype open = key.indexOf(QStringLiteral("(__"));
    if (open >= 0)
        key.remove(open, 3);
    const qsizetype close = key.indexOf(QStringLiteral("__)"));
    if (close >= 0)
        key.remove(close, 3);
    return key;
}

// The key without a trailing context "{...}".
QString WithoutContext(const QString& key)
{
    if (!key.endsWith(QLatin1Char('}')))
        return key;
    // A key that is nothing but "{noun}" has its brace at 0 and stays whole rather than becoming
    // empty; "Group{noun}" has it at 5 and gives "Group".
    const qsizetype open = key.lastIndexOf(QLatin1Char('{'));
    return open > 0 ? key.left(open) : key;
}

bool TransTextIsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
} // namespace

QString DecodeEscapes(const QString& text)
{
    if (!text.contains(QLatin1Char('\\')))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        // A backslash at the very end has nothing to escape and is copied as it is.
        if (c != QLatin1Char('\\') || i + 1 >= n) {
            out += c;
            continue;
        }
        const QChar d = text[i + 1];
        // "\65" gives 6 * 10 + 5 = 65, the letter "A". The loop's own ++i passes the backslash, so
        // i += 2 passes just the digits. With a single digit the last branch keeps the backslash
        // and the digit follows on the next turn.
        if (i + 2 < n && TransTextIsDigit(d) && TransTextIsDigit(text[i + 2])) {
            out += QChar((d.unicode() - '0') * 10 + (text[i + 2].unicode() - '0'));
            i += 2;
        } else if (d == QLatin1Char('\\')) {
            out += QLatin1Char('\\');
            ++i;
        } else if (d == QLatin1Char('n')) {
            out += QStringLiteral("\r\n");
            ++i;
        } else if (d == QLatin1Char('t')) {
            out += QLatin1Char('\t');
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

QString TransLookup(const QString& key)
{
    if (key.isEmpty())
        return QString();
    if (const TTransWordList* list = GetTransWordList())
        if (const TTransWord* w = list->FindWord(key); w && !w->LngVal.isEmpty())
            return DecodeEscapes(w->LngVal);
    return DecodeEscapes(WithoutContext(key));
}

QString TransStr(const QString& S) { return TransLookup(RemoveMarkers(S)); }

QStringList ExtractBracketNames(const QString& S)
{
    QStringList names;
    if (!S.contains(QLatin1Char('[')) || !S.contains(QLatin1Char(']')))
        return names;
    bool open = false;
    QString name;
    for (QChar c : S) {
        if (c == QLatin1Char('[')) {
            open = true;
            // A second "[" starts the name over, so "[a[b]" yields "b" alone; a "[" that is not
            // closed yields nothing.
            name.clear();
        } else if (c == QLatin1Char(']')) {
            if (open)
                names << name;
            open = false;
        } else if (open) {
            name += c;
        }
    }
    return names;
}

QString TransStrSubst(const QString& S, const QStringList& Args)
{
    const QString key = RemoveMarkers(S);
    const QStringList names = ExtractBracketNames(key);
    // Escapes are decoded here, before Args go in, so a backslash in an argument, as in a path,
    // stays as given.
    const QString text = TransLookup(key);
    if (names.isEmpty())
        return text;
    QString out;
    QString name;
    bool open = false;
    for (QChar c : text) {
        if (c == QLatin1Char('[')) {
            open = true;
            name.clear();
        } else if (c == QLatin1Char(']')) {
            if (open) {
                // With the key "[a] of [b]", Args "1" and "2" and the translation "[b]/[a]", the
                // result is "2/1". The first name that matches decides the position; a name the
                // key lacks, or one without an argument, leaves nothing in the output.
                for (qsizetype i = 0; i < names.size(); ++i)
                    if (names[i].compare(name, Qt::CaseInsensitive) == 0) {
                        if (i < Args.size())
                            out += Args[i];
                        break;
                    }
            }
            open = false;
        } else if (open) {
            name += c;
        } else {
            out += c;
        }
    }
    return out;
}
