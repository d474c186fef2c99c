/*
 * Keeps pairs of source text and translation in the order they were added and finds them by source
 * text. The vector owns the words and the hash holds each word's index in it, so the two must
 * change together. Loading feeds the pairs through the same add step as single words, and one
 * global slot owns the list that text lookups read.
 */
#include "foundation/text/TransWordList.h"
#include "foundation/text/TransText.h"
#include <QStringDecoder>

std::unique_ptr<TTransWord> TTransWordList::NewWord(const QString& aRawVal, const QString& aLngVal)
{
    return std::make_unique<TTransWord>(TTransWord{aRawVal, aLngVal});
}

void TTransWordList::AddWord(std::unique_ptr<TTransWord> aTW)
{
    if (!aTW || FHashList.contains(aTW->RawVal))
        return;
    // The index is taken before the push, when the size is still the new word's position.
    FHashList.insert(aTW->RawVal, int(FWordList.size()));
    FWordList.push_back(std::move(aTW));
}

const TTransWord* TTransWordList::FindWord(const QString& sKey) const
{
    if (sKey.isEmpty())
        return nullptr;
    const auto it = FHashList.constFind(sKey);
    return it == FHashList.constEnd() ? nullptr : FWordList[size_t(*it)].get();
}

const TTransWord* TTransWordList::GetWordItem(int index) const
{
    return index >= 0 && index < GetWordCount() ? FWordList[size_t(index)].get() : nullptr;
}

void TTransWordList::ClearAll()
{
    while (!FWordList.empty())
        FWordList.pop_back();
    FHashList.clear();
}

void TTransWordList::LoadFromSL(const QStringList& SL)
{
    QString pending;
    bool hasPending = false;
    for (const QString& line : SL) {
        // The length test also guards line[1] below. Lines skipped here leave a waiting source
        // text in place, so a comment may stand between the two halves of a pair.
        if (line.size() <= 1 || line.startsWith(QLatin1Char(';')))
            continue;
        if (line[1] != QLatin1Char('=')) {
            // Any other line breaks the pair: "R=Yes", "junk", "L=Ja" adds nothing.
            hasPending = false;
            continue;
        }
        const QChar kind = line[0];
        const QString rest = line.mid(2);
        if (kind == QLatin1Char('R')) {
            pending = rest;
            hasPending = true;
        } else if (kind == QLatin1Char('L')) {
            if (hasPending && !rest.isEmpty())
                AddWord(NewWord(pending, rest));
            // A source text takes one translation line at most, even an empty one; a further "L="
            // is ignored until the next "R=".
            hasPending = false;
        }
    }
}

namespace {
// Windows-1252 for 0x80..0x9F (0 where the code page has no character).
const char16_t Cp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                 0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool ToCp1252Byte(char16_t c, char& out)
{
    // 0x80..0x9F pass through as themselves, so bytes without a Windows-1252 character, such as
    // 0x81, survive too.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF) || (c >= 0x80 && c <= 0x9F)) {
        out = char(c);
        return true;
    }
    // U+0160 stands at index 10 and gives 0x80 + 10 = 0x8A. The 0 entries cannot match, since c =
    // 0 has already returned above.
    for (int i = 0; i < 32; ++i)
        if (Cp1252High[i] == c) {
            out = char(0x80 + i);
            return true;
        }
    return false;
}
} // namespace

QString TTransWordList::DecodeLngStr(const QString& s)
{
    QByteArray bytes;
    bool bytesOk = true;
    for (QChar c : s) {
        char b;
        if (!ToCp1252Byte(c.unicode(), b)) {
            // One character without a byte keeps the whole text as it came; it is not re-read in
            // part.
            bytesOk = false;
            break;
        }
        bytes.append(b);
    }
    QString text = s;
    if (bytesOk) {
        // U+00C3 U+00A4 become the bytes C3 A4, which decode to the single character U+00E4.
        QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString decoded = dec.decode(bytes);
        if (!dec.hasError() && !decoded.isEmpty())
            text = decoded;
    }
    return DecodeEscapes(text);
}

namespace {
std::unique_ptr<TTransWordList>& GlobalWordList()
{
    static std::unique_ptr<TTransWordList> list;
    return list;
}
} // namespace

TTransWordList* GetTransWordList() { return GlobalWordList().get(); }

// Destroys the list set before, so pointers to it or to its words must not be kept across this
// call.
void SetTransWordList(std::unique_ptr<TTransWordList> list) { GlobalWordList() = std::move(list); }
