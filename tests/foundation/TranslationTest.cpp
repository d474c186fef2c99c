/*
 * Checks the path of a text from a language file to the screen. TTransMan finds the .lng files in
 * its base folder and loads one of them; the R= and L= pairs under [Messages] go into a
 * TTransWordList, which becomes the global list that TransStr consults. TransStr strips the (__
 * and __) markers, looks up what is between them and falls back to that text. Placeholders, long
 * dates, months and colour names build on this lookup. The word list is global, so each test that
 * sets it must put it back to null.
 */
#include "foundation/text/ColorNames.h"
#include "foundation/text/TransMan.h"
#include "foundation/text/TransText.h"
#include "foundation/text/TransWordList.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "QStringPrint.h"

namespace {

// ASSERT_TRUE leaves only this helper when the file cannot be opened, and the calling test goes
// on. The file is opened without text mode, so the line endings arrive on disk exactly as written.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A language folder with a French and a German file, and the global word list reset around each test.
class Translation : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetTransWordList(nullptr);
        // The two files differ on purpose: this one has a UTF-8 byte order mark and CRLF line
        // ends, the German one has neither and an upper-case name. "Open" appears twice to show
        // that the first pair wins.
        WriteFile(FDir.filePath("fr.lng"), "\xEF\xBB\xBF[Messages]\r\n"
                                           "R=Version:\r\nL=Version :\r\n"
                                           "R=Open\r\nL=Ouvrir\r\n"
                                           "R=Open\r\nL=Second\r\n"
                                           "R=Empty\r\nL=\r\n"
                                           "R=Lines\r\nL=un\\ndeux\\tx\\\\y\\65\r\n"
                                           "R=[count] files in [name]\r\nL=Dans [name] : [count] fichiers\r\n"
                                           "R=Febrary\r\nL=février\r\n"
                                           "R=Group\r\nL=Grouper\r\n"
                                           "R=Group{noun}\r\nL=Groupe\r\n"
                                           "[Menu]\r\nMID_FILE.TC=&Fichier\\nLigne\r\n");
        WriteFile(FDir.filePath("DE.lng"), "[Messages]\nR=Open\nL=Öffnen\n");
        WriteFile(FDir.filePath("notes.txt"), "x");
        // Set once the files exist. Tests that add a language later call ReloadInstalledLanguages
        // before choosing it.
        FMan.SetBaseDir(FDir.path());
    }
    void TearDown() override { SetTransWordList(nullptr); }
    // Members are destroyed in reverse order, so the folder outlives the manager that reads from
    // it.
    QTemporaryDir FDir;
    TTransMan FMan;
};

} // namespace

TEST(TransWords, ReadingRulePairsSourceAndTranslationLines)
{
    struct Case {
        const char* what;
        QStringList lines;
        QString open; // translation of "Open", empty when none
    };
    // An R line opens a pair and the next L line closes it, even when that L is empty. In between,
    // lines with another letter, lines too short to count and comments are passed over, but a
    // longer line without an equals sign drops the open pair.
    const Case cases[] = {
        {"plain pair", {"R=Open", "L=Ouvrir"}, "Ouvrir"},
        {"empty translation adds nothing", {"R=Open", "L="}, ""},
        {"another letter keeps the pair", {"R=Open", "X=1", "L=Ouvrir"}, "Ouvrir"},
        {"a line without equals sign breaks it", {"R=Open", "Zebra", "L=Ouvrir"}, ""},
        {"short lines and comments are skipped", {"R=Open", "", "x", ";L=No", "L=Ouvrir"}, "Ouvrir"},
        {"the translation line ends the pair", {"R=Open", "L=", "L=Ouvrir"}, ""},
        {"first pair wins", {"R=Open", "L=Ouvrir", "R=Open", "L=Autre"}, "Ouvrir"},
    };
    for (const Case& c : cases) {
        TTransWordList list;
        list.LoadFromSL(c.lines);
        const TTransWord* w = list.FindWord("Open");
        // A missing word gives a null QString, which Qt compares as equal to the empty text in the
        // table.
        EXPECT_EQ(w ? w->LngVal : QString(), c.open) << c.what;
    }
    TTransWordList list;
    EXPECT_EQ(list.FindWord(QString()), nullptr);
    // A null word is ignored and not stored, so the count stays 0. Asking an empty list for item 0
    // gives null.
    list.AddWord(nullptr);
    EXPECT_EQ(list.GetWordCount(), 0);
    EXPECT_EQ(list.GetWordItem(0), nullptr);
}

TEST(TransWords, EscapesDecode)
{
    struct Case {
        QString in, out;
    };
    // A backslash with two digits is a decimal character code: \65 is A and \09 is a tab. One
    // digit, an unknown letter or a backslash at the end stays as it is. In the last case the
    // doubled backslash is used up first, so the n after it is plain text and no line break
    // appears.
    const Case cases[] = {
        {"a\\nb", "a\r\nb"}, {"a\\tb", "a\tb"},  {"a\\\\b", "a\\b"}, {"\\65x", "Ax"},  {"\\09", "\t"},
        {"\\6x", "\\6x"},    {"end\\", "end\\"}, {"\\q", "\\q"},     {"\\\\n", "\\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeEscapes(c.in), c.out) << c.in.toStdString();
    // Text read as single bytes from a UTF-8 file.
    EXPECT_EQ(TTransWordList::DecodeLngStr(QString::fromLatin1("f\xC3\xA9vrier\\n")), QStringLiteral("février\r\n"));
    EXPECT_EQ(TTransWordList::DecodeLngStr(QStringLiteral("déjà")), QStringLiteral("déjà")) << "not UTF-8: kept";
}

TEST(TransWords, MarkersAndFallbackWithoutLanguage)
{
    SetTransWordList(nullptr);
    // With no list loaded the key itself is the result, without its markers, and escapes in it are
    // still decoded.
    EXPECT_EQ(TransStr("(__Version:__)"), "Version:");
    EXPECT_EQ(TransStr("(__a\\tb__)"), "a\tb");
    EXPECT_EQ(TransStr("(__One__) and (__Two__)"), "One and (__Two__)") << "only the first markers go";
    EXPECT_EQ(TransStr(""), "");
}

TEST_F(Translation, InstalledLanguagesAreLowerCaseCodes)
{
    EXPECT_EQ(FMan.InstalledLanguages(), (QStringList{"de", "fr"}));
    EXPECT_TRUE(FMan.IsLngInstalled("DE"));
    EXPECT_TRUE(FMan.IsLngInstalled("de"));
    EXPECT_FALSE(FMan.IsLngInstalled(""));
    EXPECT_FALSE(FMan.IsLngInstalled("notes"));
    // The code is lower case but the path keeps the file's real name, which matters where file
    // names are case-sensitive.
    EXPECT_EQ(FMan.GetLangFile("de"), FDir.filePath("DE.lng"));
}

TEST_F(Translation, MessagesTranslateMarkedTexts)
{
    ASSERT_TRUE(FMan.SetCurrLang("fr"));
    EXPECT_EQ(FMan.CurrentLang(), "fr");
    EXPECT_EQ(TransStr("(__Version:__)"), "Version :");
    EXPECT_EQ(TransStr("(__Open__)"), "Ouvrir");
    EXPECT_EQ(TransStr("(__Missing key__)"), "Missing key");
    EXPECT_EQ(TransStr("(__Empty__)"), "Empty") << "an empty translation falls back to the key";
    EXPECT_EQ(TransStr("(__Lines__)"), "un\r\ndeux\tx\\yA");
    EXPECT_EQ(TransStr("(__open__)"), "open") << "keys match case-sensitively";
    // Messages are read into the word list, not kept in the INI.
    EXPECT_FALSE(FMan.Translations()->SectionExists("Messages"));
    // Menu texts come from the INI section by identifier and not from the word list. An unknown
    // identifier gives empty text, as there is no source text to fall back to.
    EXPECT_EQ(FMan.TranslateMenu("MID_FILE"), "&Fichier\r\nLigne");
    EXPECT_EQ(FMan.TranslateMenu("MID_NONE"), "");
    // A new language replaces the word list as a whole: "Version:" is missing from the German file
    // and reads as the key again, not as the French text.
    EXPECT_TRUE(FMan.SetCurrLang("DE"));
    EXPECT_EQ(TransStr("(__Open__)"), QStringLiteral("Öffnen"));
    EXPECT_EQ(TransStr("(__Version:__)"), "Version:");
}

// A trailing context in braces keeps texts written alike apart: the noun "Group{noun}" has its own
// translation beside the command "Group", and without one reads as the English text, never as the
// translation of the text without the context.
TEST_F(Translation, AContextTellsApartTextsWrittenAlike)
{
    struct Case {
        const char* lang; // empty: no language loaded
        const char* in;
        QString out;
    };
    // Only a brace group at the end with text before it counts as a context. "{noun}" alone and
    // "a{b}c" are therefore kept whole, while "a\tb{x}" loses its context and has its escape
    // decoded.
    const Case cases[] = {
        {"fr", "(__Group__)", "Grouper"},     {"fr", "(__Group{noun}__)", "Groupe"}, {"fr", "(__Open{verb}__)", "Open"},
        {"DE", "(__Group{noun}__)", "Group"}, {"", "(__Group{noun}__)", "Group"},    {"", "(__{noun}__)", "{noun}"},
        {"", "(__a{b}c__)", "a{b}c"},         {"", "(__a\\tb{x}__)", "a\tb"},
    };
    for (const Case& c : cases) {
        if (*c.lang)
            ASSERT_TRUE(FMan.SetCurrLang(c.lang));
        else
            SetTransWordList(nullptr);
        EXPECT_EQ(TransStr(c.in), c.out) << c.lang << " " << c.in;
    }
}

TEST_F(Translation, PlaceholdersFollowTheTranslationsOrder)
{
    ASSERT_TRUE(FMan.SetCurrLang("fr"));
    // Arguments are tied to names by their order in the source text: count is 3 and name is Docs.
    // The translation names them the other way round and each value still lands in its place.
    EXPECT_EQ(TransStrSubst("(__[count] files in [name]__)", {"3", "Docs"}), "Dans Docs : 3 fichiers");
    EXPECT_EQ(TransStrSubst("(__[count] files in [name]__)", {"3"}), "Dans  : 3 fichiers") << "beyond the arguments";
    SetTransWordList(nullptr);
    // a takes 1 and B takes 2; zz has no argument left and [b is never closed, so both turn into
    // nothing. The two spaces that stood before them remain at the end.
    EXPECT_EQ(TransStrSubst("(__[a] to [B] [zz] [b__)", {"1", "2"}), "1 to 2  ") << "unknown and unclosed names vanish";
    EXPECT_EQ(TransStrSubst("(__no names__)", {"1"}), "no names");
    // Doubled brackets still give the bare name b, and the stray closing bracket at the end adds
    // nothing.
    EXPECT_EQ(ExtractBracketNames("x[a]y[[b]]c]"), (QStringList{"a", "b"}));
    EXPECT_TRUE(ExtractBracketNames("[only open").isEmpty());
}

TEST_F(Translation, FailedLanguageKeepsTheCurrentOne)
{
    ASSERT_TRUE(FMan.SetCurrLang("fr"));
    WriteFile(FDir.filePath("xx.lng"), "[Messages]\nR=Open\nL=\xFF\xFE\xFD bad\x80\n");
    QFile::setPermissions(FDir.filePath("xx.lng"), QFile::Permissions()); // unreadable too, where that holds
    // Makes the manager look at the folder again, as the file was added after SetBaseDir.
    FMan.ReloadInstalledLanguages();
    EXPECT_FALSE(FMan.SetCurrLang("xx"));
    EXPECT_EQ(FMan.CurrentLang(), "fr");
    EXPECT_EQ(TransStr("(__Open__)"), "Ouvrir");
    // Apart from the empty and the unknown code, these are path fragments. "./fr" would even lead
    // to the real French file, so a code has to match an installed language and is not simply
    // joined to the folder.
    for (const char* code : {"", "it", "../fr", "fr/", "..", "./fr"})
        EXPECT_FALSE(FMan.SetCurrLang(code)) << code;
    EXPECT_EQ(FMan.CurrentLang(), "fr");
}

TEST_F(Translation, MonthsAndLongDates)
{
    // Without a language the English names and the pattern day month, year apply.
    EXPECT_EQ(FMan.TranslateLongDate(QDate(2026, 12, 10)), "10 December, 2026");
    EXPECT_EQ(FMan.TranslateMonth12(2), "February");
    // An invalid date and months outside 1 to 12 give empty text.
    EXPECT_EQ(FMan.TranslateLongDate(QDate()), "");
    EXPECT_EQ(FMan.TranslateMonth12(0), "");
    EXPECT_EQ(FMan.TranslateMonth12(13), "");
    ASSERT_TRUE(FMan.SetCurrLang("fr"));
    // Month 2 is looked up under the key "Febrary", as written in the French file, though it reads
    // "February" in English. Changing that key would lose the translation. The French file has no
    // date pattern, so the English order stays.
    EXPECT_EQ(FMan.TranslateLongDate(QDate(2026, 2, 1)), QStringLiteral("1 février, 2026"));
    // A language that writes its dates in its own order.
    WriteFile(FDir.filePath("zz.lng"),
              "[Messages]\nR=December\nL=Dezember\nR=[day] [month], [year]\nL=[day]. [month] [year]\n");
    FMan.ReloadInstalledLanguages();
    ASSERT_TRUE(FMan.SetCurrLang("zz"));
    // The pattern is itself a translatable text with three placeholders, so a language can move
    // the parts and change the punctuation. The year is padded to four digits, so 987 becomes
    // 0987.
    EXPECT_EQ(FMan.TranslateLongDate(QDate(2026, 12, 10)), QStringLiteral("10. Dezember 2026"));
    EXPECT_EQ(FMan.TranslateLongDate(QDate(987, 12, 1)), QStringLiteral("1. Dezember 0987"));
}

TEST(TransWords, ColourNamesComeInTheCurrentLanguage)
{
    auto words = std::make_unique<TTransWordList>();
    words->LoadFromSL({"R=Red", "L=Rouge"});
    // The global list takes ownership. This test has no fixture to tidy up after it, so it sets
    // the list back to null itself, and the last check relies on that.
    SetTransWordList(std::move(words));
    // The colour is looked up from red, green and blue with red in the highest byte, and its
    // English name then serves as the key into the word list.
    EXPECT_EQ(ColorNameOf(0xFF0000), "Rouge");
    EXPECT_EQ(ColorNameOf(0x000000), "Black") << "no translation: the English name";
    SetTransWordList(nullptr);
    EXPECT_EQ(ColorNameOf(0xFF0000), "Red");
}
