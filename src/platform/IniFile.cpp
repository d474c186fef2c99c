#include "platform/IniFile.h"
#include "platform/Exceptions.h"
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include "platform/SaveFile.h"
#include <QStringDecoder>
#include <cmath>
#include <optional>

TMemIniFile::TMemIniFile(const QString& fileName) : FFileName(fileName) { LoadFromFile(); }

void TMemIniFile::Rename(const QString& fileName, bool reload)
{
    FFileName = fileName;
    FUnreadable = false;
    FLegacyLines = false;
    if (reload) {
        Clear();
        LoadFromFile();
    }
}

void TMemIniFile::LoadFromFile()
{
    if (FFileName.isEmpty())
        return;
    QFile f(FFileName);
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly))
        throw EReadError(QStringLiteral("Cannot open file \"%1\". %2").arg(FFileName, f.errorString()));
    bool readable = true, legacy = false;
    QString text = DecodeText(f.readAll(), &readable, &legacy);
    // NULs are no text of ours: what reads around them is kept, the bytes themselves only in the
    // copy UpdateFile keeps aside.
    if (!readable)
        text.remove(QChar(0));
    SetText(text);
    FUnreadable = !readable;
    FLegacyLines = legacy;
}

namespace {

// Windows-1252 at 0x80..0x9F; the five bytes it leaves undefined keep their own code point.
constexpr char16_t KCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString DecodeLegacy8Bit(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = uint8_t(bytes[i]);
        out[i] = QChar(b >= 0x80 && b < 0xA0 ? KCp1252High[b - 0x80] : char16_t(b));
    }
    return out;
}

bool IsBlankOrComment(const QString& trimmed) { return trimmed.isEmpty() || trimmed.front() == QChar(';'); }

// UTF-16 without a mark: settings text is mostly ASCII, so one byte of nearly every pair is zero,
// and always the same one; which one gives the byte order. A file of zeros (a write cut short) is
// neither.
std::optional<QStringConverter::Encoding> Utf16WithoutMark(QByteArrayView bytes)
{
    const qsizetype pairs = bytes.size() / 2;
    if (pairs < 2)
        return std::nullopt;
    qsizetype zeroFirst = 0, zeroSecond = 0;
    for (qsizetype i = 0; i < pairs; ++i) {
        zeroFirst += bytes[2 * i] == 0;
        zeroSecond += bytes[2 * i + 1] == 0;
    }
    if (zeroSecond * 2 >= pairs && zeroFirst * 8 < zeroSecond)
        return QStringConverter::Utf16LE;
    if (zeroFirst * 2 >= pairs && zeroSecond * 8 < zeroFirst)
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

// A surrogate without its partner: Qt's UTF-16 decoder passes them through.
bool HasLoneSurrogate(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

// Decodes as enc; *clean turns false on a sequence the encoding does not allow.
QString DecodeAs(QStringConverter::Encoding enc, QByteArrayView bytes, bool* clean)
{
    QStringDecoder dec(enc, QStringConverter::Flag::Stateless);
    QString text = dec.decode(bytes);
    if ((dec.hasError() || HasLoneSurrogate(text)) && clean)
        *clean = false;
    if (!text.isEmpty() && text.front() == QChar(0xFEFF))
        text.remove(0, 1);
    return text;
}

} // namespace

QString TMemIniFile::DecodeText(const QByteArray& bytes, bool* readable, bool* legacy)
{
    if (legacy)
        *legacy = false;
    bool clean = true;
    QString text;
    if (auto enc = QStringConverter::encodingForData(bytes))
        text = DecodeAs(*enc, bytes, &clean);
    else if (auto utf16 = Utf16WithoutMark(bytes))
        text = DecodeAs(*utf16, bytes, &clean);
    else {
        QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = dec.decode(bytes);
        if (dec.hasError()) {
            // Without a mark and not all UTF-8: each line that is no UTF-8 is legacy 8-bit text
            // (files written by older programs, or edited by hand, mix the two). A line ends where
            // SetText ends it: at CR, LF or CRLF.
            text.clear();
            qsizetype start = 0;
            while (start < bytes.size()) {
                qsizetype end = start;
                while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
                    ++end;
                if (end < bytes.size())
                    end += bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1;
                const QByteArrayView line(bytes.constData() + start, end - start);
                QStringDecoder lineDec(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
                const QString t = lineDec.decode(line);
                if (lineDec.hasError() && legacy)
                    *legacy = true;
                text += lineDec.hasError() ? DecodeLegacy8Bit(line) : t;
                start = end;
            }
        }
    }
    // No text of ours holds a NUL: such bytes are no settings file in any encoding we read.
    if (readable)
        *readable = clean && !text.contains(QChar(0));
    return text;
}

void TMemIniFile::SetText(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QChar('\r'), QChar('\n'));
    SetStrings(t.split(QChar('\n')));
}

void TMemIniFile::SetStrings(const QStringList& lines)
{
    Clear();
    TSection* cur = nullptr;
    for (const QString& raw : lines) {
        const QString s = raw.trimmed();
        // Comments, blank lines and lines before the first section are no settings; they are kept
        // as written so that an update gives them back.
        if (!cur && !(s.startsWith(QChar('[')) && s.endsWith(QChar(']')))) {
            FPreamble << raw;
            continue;
        }
        if (IsBlankOrComment(s)) {
            TLine kept;
            kept.Name = raw;
            kept.Kept = true;
            cur->Lines.push_back(std::move(kept));
            continue;
        }
        if (s.front() == QChar('[') && s.back() == QChar(']')) {
            cur = &AddSection(s.mid(1, s.size() - 2).trimmed());
            continue;
        }
        TLine line;
        const int eq = int(s.indexOf(QChar('=')));
        if (eq >= 0) {
            line.Name = s.left(eq).trimmed();
            line.Value = s.mid(eq + 1);
            line.HasValue = true;
        } else {
            line.Name = s;
        }
        cur->Lines.push_back(std::move(line));
    }
    // The blank lines that end a block are the writer's own separators.
    while (!FPreamble.isEmpty() && FPreamble.back().trimmed().isEmpty())
        FPreamble.removeLast();
    for (TSection& sec : FSections)
        while (!sec.Lines.empty() && sec.Lines.back().Kept && sec.Lines.back().Name.trimmed().isEmpty())
            sec.Lines.pop_back();
}

QStringList TMemIniFile::GetStrings() const
{
    QStringList out = FPreamble;
    for (size_t i = 0; i < FSections.size(); ++i) {
        if (i > 0 || !FPreamble.isEmpty())
            out << QString();
        out << QLatin1Char('[') + FSections[i].Name + QLatin1Char(']');
        for (const TLine& l : FSections[i].Lines)
            out << (l.HasValue ? l.Name + QLatin1Char('=') + l.Value : l.Name);
    }
    return out;
}

void TMemIniFile::UpdateFile()
{
    FKeptAside.clear();
    if ((FUnreadable || FLegacyLines) && QFile::exists(FFileName)) {
        // The file's text could not be decoded, or was read by a guess: it is kept under another
        // name before this one replaces it, so that nothing of it is lost without a trace.
        const QString suffix = FUnreadable ? QStringLiteral(".unreadable") : QStringLiteral(".legacy");
        QString aside;
        for (int i = 0; i < 100 && aside.isEmpty(); ++i) {
            const QString name = FFileName + suffix + (i ? QStringLiteral("-%1").arg(i) : QString());
            if (!QFile::exists(name) && QFile::copy(FFileName, name))
                aside = name;
        }
        if (aside.isEmpty())
            throw EWriteError(
                QStringLiteral("Cannot keep the old file \"%1\" before replacing it.").arg(FFileName));
        FKeptAside = aside;
        FUnreadable = false;
        FLegacyLines = false;
    }
    QSaveFile f(FFileName);
    if (!f.open(QIODevice::WriteOnly))
        throw EWriteError(QStringLiteral("Cannot create file \"%1\". %2").arg(FFileName, f.errorString()));
    QString text;
    for (const QString& l : GetStrings())
        text += l + QStringLiteral("\r\n");
    const QByteArray bytes = text.toUtf8();
    if (f.write(bytes) != bytes.size() || !CommitSaveFile(f))
        throw EWriteError(QStringLiteral("Cannot create file \"%1\". %2").arg(FFileName, f.errorString()));
}

const TMemIniFile::TSection* TMemIniFile::FindSection(const QString& section) const
{
    const auto it = FIndex.constFind(section.toCaseFolded());
    return it == FIndex.cend() ? nullptr : &FSections[*it];
}

TMemIniFile::TSection* TMemIniFile::FindSection(const QString& section)
{
    return const_cast<TSection*>(std::as_const(*this).FindSection(section));
}

TMemIniFile::TSection& TMemIniFile::AddSection(const QString& section)
{
    // A section that appears twice is read as one.
    if (TSection* s = FindSection(section))
        return *s;
    FIndex.insert(section.toCaseFolded(), FSections.size());
    FSections.push_back(TSection{section, {}});
    return FSections.back();
}

void TMemIniFile::Reindex()
{
    FIndex.clear();
    for (size_t i = 0; i < FSections.size(); ++i)
        FIndex.insert(FSections[i].Name.toCaseFolded(), i);
}

int TMemIniFile::IndexOfName(const TSection& s, const QString& ident)
{
    for (size_t i = 0; i < s.Lines.size(); ++i)
        if (s.Lines[i].HasValue && s.Lines[i].Name.compare(ident, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QString TMemIniFile::ReadString(const QString& section, const QString& ident, const QString& def) const
{
    const TSection* s = FindSection(section);
    if (!s)
        return def;
    const int i = IndexOfName(*s, ident);
    return i < 0 ? def : s->Lines[size_t(i)].Value;
}

void TMemIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    TSection& s = AddSection(section);
    const int i = IndexOfName(s, ident);
    if (i >= 0)
        s.Lines[size_t(i)].Value = value;
    else
        s.Lines.push_back(TLine{ident, value, true});
}

int32_t TMemIniFile::ReadInteger(const QString& section, const QString& ident, int32_t def) const
{
    const QString v = ReadString(section, ident).trimmed();
    bool ok = false;
    int32_t r;
    if (v.startsWith(QLatin1Char('$')))
        r = int32_t(v.mid(1).toUInt(&ok, 16));
    else if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        r = int32_t(v.mid(2).toUInt(&ok, 16));
    else
        r = v.toInt(&ok);
    return ok ? r : def;
}

void TMemIniFile::WriteInteger(const QString& section, const QString& ident, int32_t value)
{
    WriteString(section, ident, QString::number(value));
}

bool TMemIniFile::ReadBool(const QString& section, const QString& ident, bool def) const
{
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TMemIniFile::ReadFloat(const QString& section, const QString& ident, double def) const
{
    QString v = ReadString(section, ident).trimmed();
    if (v.isEmpty())
        return def;
    // Either separator; a text with both (thousands grouping) is not a float of ours.
    if (v.contains(QLatin1Char(',')) && v.contains(QLatin1Char('.')))
        return def;
    v.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double r = v.toDouble(&ok);
    return ok && std::isfinite(r) ? r : def; // "inf" and "nan" are no settings of ours
}

void TMemIniFile::WriteFloat(const QString& section, const QString& ident, double value)
{
    WriteString(section, ident, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

bool TMemIniFile::SectionExists(const QString& section) const { return FindSection(section) != nullptr; }

bool TMemIniFile::ValueExists(const QString& section, const QString& ident) const
{
    const TSection* s = FindSection(section);
    return s && IndexOfName(*s, ident) >= 0;
}

QStringList TMemIniFile::ReadSections() const
{
    QStringList out;
    for (const TSection& s : FSections)
        out << s.Name;
    return out;
}

QStringList TMemIniFile::ReadSection(const QString& section) const
{
    QStringList out;
    if (const TSection* s = FindSection(section))
        for (const TLine& l : s->Lines)
            if (!l.Kept)
                out << l.Name;
    return out;
}

QStringList TMemIniFile::ReadSectionValues(const QString& section) const
{
    QStringList out;
    if (const TSection* s = FindSection(section))
        for (const TLine& l : s->Lines)
            if (!l.Kept)
                out << (l.HasValue ? l.Name + QLatin1Char('=') + l.Value : l.Name);
    return out;
}

void TMemIniFile::EraseSection(const QString& section)
{
    for (auto it = FSections.begin(); it != FSections.end(); ++it)
        if (it->Name.compare(section, Qt::CaseInsensitive) == 0) {
            FSections.erase(it);
            Reindex();
            return;
        }
}

void TMemIniFile::DeleteKey(const QString& section, const QString& ident)
{
    if (TSection* s = FindSection(section)) {
        const int i = IndexOfName(*s, ident);
        if (i >= 0)
            s->Lines.erase(s->Lines.begin() + i);
    }
}
