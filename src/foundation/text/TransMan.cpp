/*
 * Finds language files in a folder and switches the program between them. SetBaseDir scans the
 * folder; SetCurrLang then resolves a code to a file, records what the old language showed, loads
 * the new file and finally exchanges Qt's own translator. Loading splits a file in two: its
 * messages replace the global word list, the other sections stay in AppTranslations for later
 * lookups. ShownTextNow works from the record of the last switch, so it is meaningful only after
 * SetCurrLang has succeeded.
 */
#include "foundation/text/TransMan.h"
#include "foundation/base/LogClass.h"
#include "foundation/text/TransText.h"
#include "foundation/text/TransWordList.h"
#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringDecoder>
#include <QTranslator>

TTransMan::TTransMan() = default;
TTransMan::~TTransMan() = default;

void TTransMan::SetBaseDir(const QString& Value)
{
    FBaseDir = Value;
    ReloadInstalledLanguages();
}

void TTransMan::ReloadInstalledLanguages()
{
    FInstalledLangs.clear();
    FLangFiles.clear();
    if (FBaseDir.isEmpty() || !QDir(FBaseDir).exists())
        return;
    const QStringList files = QDir(FBaseDir).entryList({QStringLiteral("*.lng")}, QDir::Files, QDir::Name);
    for (const QString& f : files) {
        // QDir matches name filters without regard to case, so this keeps only files with the
        // lower-case extension.
        if (!f.endsWith(QStringLiteral(".lng")))
            continue;
        const QString code = f.left(f.size() - 4).toLower();
        // Where file names are case-sensitive, "DE.lng" and "de.lng" both give the code "de"; the
        // first in name order wins. The map keeps the name as found, because the lower-case code
        // might not open the file.
        if (code.isEmpty() || FLangFiles.contains(code))
            continue;
        FLangFiles.insert(code, f);
        FInstalledLangs << code;
    }
    FInstalledLangs.sort();
}

bool TTransMan::IsLngInstalled(const QString& lngid) const
{
    return !lngid.isEmpty() && FInstalledLangs.contains(lngid.toLower());
}

QString TTransMan::GetLangFile(const QString& lngid) const
{
    // Only installed codes name a file: no separators or parent folders can come in this way.
    if (FBaseDir.isEmpty() || lngid.contains(QLatin1Char('/')) || lngid.contains(QLatin1Char('\\')) ||
        lngid.contains(QStringLiteral("..")) || !IsLngInstalled(lngid))
        return QString();
    const QString path = QDir(FBaseDir).filePath(FLangFiles.value(lngid.toLower()));
    return QFileInfo(path).isFile() ? path : QString();
}

bool TTransMan::SetCurrLang(const QString& lngid)
{
    if (lngid.isEmpty())
        return false;
    const QString file = GetLangFile(lngid);
    if (file.isEmpty())
        return false;
    // The record must be taken before loading, which replaces the word list that TransLookup and
    // this loop depend on. One shown text can stand for several words: if "Open" and "Unlock" both
    // read "Öffnen", that key holds both.
    QHash<QString, QStringList> before;
    QSet<QString> translated;
    const TTransWordList* words = GetTransWordList();
    for (int i = 0; words && i < words->GetWordCount(); ++i) {
        const TTransWord* w = words->GetWordItem(i);
        const QString shown = TransLookup(w->RawVal);
        before[shown].append(w->RawVal);
        if (shown != w->RawVal)
            translated.insert(w->RawVal);
    }
    if (!LoadTranslations(file))
        return false;
    // Members change only after a successful load, so a failed switch leaves the language and the
    // record of the previous switch intact.
    FShownBefore = std::move(before);
    FTranslatedBefore = std::move(translated);
    FCurrLangID = lngid;
    LoadQtTranslations(lngid);
    return true;
}

void TTransMan::LoadQtTranslations(const QString& lngid)
{
    // The old translator goes first, even if no new one can be loaded; otherwise Qt's texts would
    // stay in the language just left.
    if (FQtTranslator) {
        QCoreApplication::removeTranslator(FQtTranslator.get());
        FQtTranslator.reset();
    }
    if (!QCoreApplication::instance() || lngid.compare(QStringLiteral("en"), Qt::CaseInsensitive) == 0)
        return;
    auto t = std::make_unique<QTranslator>();
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!t->load(QStringLiteral("qtbase_") + lngid.toLower(), dir)) {
        LogMsg(QStringLiteral("Qt's texts stay English: no qtbase_") + lngid.toLower() + QStringLiteral(".qm in ") + dir);
        return;
    }
    // The application does not take ownership, so the translator has to be kept alive here for as
    // long as it is installed.
    if (QCoreApplication::installTranslator(t.get()))
        FQtTranslator = std::move(t);
}

bool TTransMan::HasQtTranslations() const { return FQtTranslator != nullptr; }

QString TTransMan::ShownTextNow(const QString& ShownBefore) const
{
    if (ShownBefore.isEmpty())
        return QString();
    const auto it = FShownBefore.constFind(ShownBefore);
    // A word that was translated before was not on screen in its English form, so an English text
    // equal to it came from elsewhere and gets no answer. Other unknown texts are looked up as
    // English words.
    if (it == FShownBefore.constEnd())
        return FTranslatedBefore.contains(ShownBefore) ? QString() : TransLookup(ShownBefore);
    // Words shown alike before must read alike now.
    const QString now = TransLookup(it->front());
    // If "Öffnen" stood for "Open" and "Unlock", and these now read "Ouvrir" and "Déverrouiller",
    // the choice is ambiguous and the result is empty.
    for (const QString& raw : *it)
        if (TransLookup(raw) != now)
            return QString();
    return now;
}

bool TTransMan::LoadTranslations(const QString& aTranslationsFilename)
{
    QFile f(aTranslationsFilename);
    if (!f.open(QIODevice::ReadOnly)) {
        LogMsg(QStringLiteral("Language file not loaded: ") + aTranslationsFilename + QStringLiteral(" ") +
               f.errorString());
        return false;
    }
    const QByteArray bytes = f.readAll();
    f.close();
    // Looks for a Unicode signature at the start of the data; without one the file is read as
    // UTF-8. Stateless decoding reports a character cut off at the end as an error instead of
    // waiting for more bytes.
    const auto enc = QStringConverter::encodingForData(bytes);
    QStringDecoder dec(enc.value_or(QStringConverter::Utf8), QStringConverter::Flag::Stateless);
    QString text = dec.decode(bytes);
    if (dec.hasError()) {
        LogMsg(QStringLiteral("Language file not loaded (bad text encoding): ") + aTranslationsFilename);
        return false;
    }
    if (!text.isEmpty() && text.front() == QChar(0xFEFF))
        text.remove(0, 1);

    // Everything is built in locals from here, after the last step that can fail, and then handed
    // over.
    auto ini = std::make_unique<TMemIniFile>();
    ini->Rename(aTranslationsFilename, false);
    ini->SetText(text);
    const QStringList messages = ini->ReadSectionValues(QStringLiteral("Messages"));
    auto words = std::make_unique<TTransWordList>();
    words->LoadFromSL(messages);
    if (words->GetWordCount() > 0) {
        SetTransWordList(std::move(words));
        // The messages now live in the word list, so the copy in the ini data is dropped.
        ini->EraseSection(QStringLiteral("Messages"));
    } else {
        // A file without messages clears the list, so that words of the previous language do not
        // linger. BuildWordList differs: with no words it leaves the current list in place.
        SetTransWordList(nullptr);
    }
    AppTranslations = std::move(ini);
    return true;
}

void TTransMan::BuildWordList(const QStringList& messages)
{
    auto words = std::make_unique<TTransWordList>();
    words->LoadFromSL(messages);
    if (words->GetWordCount() > 0)
        SetTransWordList(std::move(words));
}

QString TTransMan::ReplaceLineEscapes(const QString& text)
{
    QString s = text;
    s.replace(QStringLiteral("\\n"), QStringLiteral("\r\n"));
    s.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
    return s;
}

QString TTransMan::TranslateMenu(const QString& sMID) const
{
    if (!AppTranslations)
        return QString();
    return ReplaceLineEscapes(AppTranslations->ReadString(QStringLiteral("Menu"), sMID + QStringLiteral(".TC")));
}

QString TTransMan::TranslateMonth12(int month) const
{
    static const char* const keys[12] = {"(__January__)",   "(__Febrary__)", "(__March__)",    "(__April__)",
                                         "(__May__)",       "(__June__)",    "(__July__)",     "(__August__)",
                                         "(__September__)", "(__October__)", "(__November__)", "(__December__)"};
    // Checked before indexing, since month 1 reads keys[0] and month 12 reads keys[11].
    if (month < 1 || month > 12)
        return QString();
    const QString name = TransStr(QString::fromLatin1(keys[month - 1]));
    // The February key is misspelt in every language file; untranslated, show the month right.
    if (month == 2 && name == QStringLiteral("Febrary"))
        return QStringLiteral("February");
    return name;
}

QString TTransMan::TranslateLongDate(const QDate& ADate) const
{
    // The values are passed in the order of the placeholders: day, month, year. The year is padded
    // to four digits, so 987 becomes "0987".
    if (!ADate.isValid())
        return QString();
    // The order and the punctuation are the language's: "10 December, 2026", "10. Dezember 2026".
    return TransStrSubst(QStringLiteral("(__[day] [month], [year]__)"),
                         {QString::number(ADate.day()), TranslateMonth12(ADate.month()),
                          QStringLiteral("%1").arg(ADate.year(), 4, 10, QLatin1Char('0'))});
}

TTransMan& TransMan()
{
    static TTransMan instance;
    return instance;
}
