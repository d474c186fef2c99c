/*
 * Drives TMemIniFile from raw bytes to lookups, edits and the file written back. Typical cases put
 * bytes in a fresh temporary folder, load them through the constructor, call UpdateFile, and then
 * compare the bytes on disk or load them into a second object. What the load found out about the
 * text, reported by Unreadable and LegacyLines, decides whether UpdateFile first keeps a copy of
 * the old file, and KeptAside names that copy. An update that cannot be completed raises
 * EWriteError, and on a full disk the old file must still be there byte for byte.
 */
#include "platform/IniFile.h"
#include "platform/Exceptions.h"
#include "support/SmallMount.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The QFile closes on return, so the bytes are on disk before the caller loads them. The name is
// fixed: a second call for the same folder replaces the earlier content.
QString WriteBytes(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.filePath(QStringLiteral("test.ini"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

} // namespace

TEST(IniFile, KeepsOrderRepeatedNamesAndBareLines)
{
    TMemIniFile ini;
    ini.SetText(QStringLiteral("[Messages]\nR=Open\nZebra\nL=Ouvrir\nR=Open\nL=Second\n; comment\n\n[Other]\nA=1\n"));
    EXPECT_EQ(ini.ReadSections(), (QStringList{"Messages", "Other"}));
    // The section is found whatever its case. The blank line and the `;` line are left out, while
    // a repeated entry and a line without `=` stay in place.
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("messages")),
              (QStringList{"R=Open", "Zebra", "L=Ouvrir", "R=Open", "L=Second"}));
    // A line without `=` counts as a name of its own, so Zebra is listed, and R and L appear once
    // for each line that has them.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Messages")), (QStringList{"R", "Zebra", "L", "R", "L"}));
    // The first of repeated names answers a lookup.
    EXPECT_EQ(ini.ReadString(QStringLiteral("MESSAGES"), QStringLiteral("l")), QStringLiteral("Ouvrir"));
}

TEST(IniFile, ReadsByByteOrderMarkAndUtf8WithoutOne)
{
    const QString text = QStringLiteral("[S]\nName=Grüße ✓\n");
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // The length is given with the bytes, so the array holds just the two mark bytes, FF FE for
    // little endian.
    QByteArray utf16le("\xFF\xFE", 2);
    // Low byte first: ü (U+00FC) becomes FC 00 and ✓ (U+2713) becomes 13 27. Every character here
    // fits one 16-bit unit, so no surrogates arise.
    for (QChar c : text) {
        utf16le.append(char(c.unicode() & 0xFF));
        utf16le.append(char(c.unicode() >> 8));
    }
    const Case cases[] = {
        {"utf-8 without mark", text.toUtf8()},
        {"utf-8 with mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"utf-16 le", utf16le},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        TMemIniFile ini(WriteBytes(dir, c.bytes));
        EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("Name")), QStringLiteral("Grüße ✓")) << c.what;
    }
}

TEST(IniFile, UpdateFileRoundTripsUtf8)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    {
        TMemIniFile ini(path);
        ini.WriteString(QStringLiteral("Main"), QStringLiteral("Name"), QStringLiteral("Ødegård"));
        ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("Count"), -7);
        ini.WriteBool(QStringLiteral("Second"), QStringLiteral("On"), true);
        ini.WriteFloat(QStringLiteral("Second"), QStringLiteral("F"), 0.1);
        ini.UpdateFile();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The layout is fixed here: CRLF line ends, one blank line between sections, true as 1 and 0.1
    // without extra digits. The literal is split after \x98 because a hex escape takes in all hex
    // digits that follow, and the d and e of "deg" would be read as part of it.
    EXPECT_EQ(f.readAll(), QByteArray("[Main]\r\nName=\xC3\x98"
                                      "deg\xC3\xA5rd\r\nCount=-7\r\n\r\n[Second]\r\nOn=1\r\nF=0.1\r\n"));
    TMemIniFile back(path);
    EXPECT_EQ(back.ReadString(QStringLiteral("Main"), QStringLiteral("Name")), QStringLiteral("Ødegård"));
    EXPECT_EQ(back.ReadInteger(QStringLiteral("Main"), QStringLiteral("Count")), -7);
    EXPECT_TRUE(back.ReadBool(QStringLiteral("Second"), QStringLiteral("On")));
    EXPECT_DOUBLE_EQ(back.ReadFloat(QStringLiteral("Second"), QStringLiteral("F")), 0.1);
}

TEST(IniFile, ReadsFloatsWithEitherSeparator)
{
    TMemIniFile ini;
    // A point or a single comma is the decimal separator. D has both, so it is not taken as a
    // number with a thousands mark but gives the default, as do text and a missing key. The
    // default of -1 cannot be mistaken for 2.5.
    ini.SetText(QStringLiteral("[S]\nA=2.50\nB=2,50\nC=abc\nD=1.000,5\n"));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "A", -1), 2.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "B", -1), 2.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "C", -1), -1);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "D", -1), -1);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "Missing", -1), -1);
}

TEST(IniFile, EraseAndDeleteKeepTheRest)
{
    TMemIniFile ini;
    ini.SetText(QStringLiteral("[A]\nx=1\ny=2\n[B]\nz=3\n"));
    ini.DeleteKey("A", "X");
    ini.EraseSection("b");
    // The header of A stays with its remaining line; both removals matched names written in the
    // other case.
    EXPECT_EQ(ini.GetStrings(), (QStringList{"[A]", "y=2"}));
    EXPECT_FALSE(ini.SectionExists("B"));
    EXPECT_TRUE(ini.ValueExists("a", "Y"));
}

// Loading from a folder that does not exist is no error and gives an empty object; the failure
// shows only when UpdateFile has to write there.
TEST(IniFile, UnwritableTargetThrowsAndMissingFileIsEmpty)
{
    QTemporaryDir dir;
    TMemIniFile ini(dir.filePath(QStringLiteral("no/such/folder/x.ini")));
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    ini.WriteString("A", "b", "c");
    EXPECT_THROW(ini.UpdateFile(), EWriteError);
}

TEST(IniFile, AnUpdateGivesBackWhatIsNoSettingAsWritten)
{
    QTemporaryDir dir;
    // Holds what an update could lose: a comment and a key before the first section, an indented
    // comment, a key the program does not know, a `#` line, doubled blank lines and a section with
    // only a comment.
    const QByteArray before = "; written by hand\r\norphan=1\r\n\r\n[main]\r\nForce=10\r\n  ; tuned for vinyl\r\n"
                              "Unknown=keep me\r\n\r\n# not ours either\r\nSpeed=3\r\n\r\n\r\n[extra]\r\n; only a note\r\n";
    const QString path = WriteBytes(dir, before);
    {
        TMemIniFile ini(path);
        EXPECT_EQ(ini.ReadSections(), (QStringList{"main", "extra"}));
        // Only `;` starts a comment, with or without spaces before it. A `#` line is therefore
        // listed as a bare name, and orphan=1 belongs to no section.
        EXPECT_EQ(ini.ReadSection("main"), (QStringList{"Force", "Unknown", "# not ours either", "Speed"}));
        EXPECT_TRUE(ini.ReadSectionValues("extra").isEmpty());
        EXPECT_FALSE(ini.ValueExists("main", "; tuned for vinyl"));
        ini.WriteInteger("main", "Force", 20);
        ini.WriteInteger("main", "Speed", 4);
        ini.UpdateFile();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray after = f.readAll();
    QByteArray expected = before;
    // Besides the two new values a single thing changes: the two blank lines before [extra] become
    // one. The single blank lines elsewhere stay.
    expected.replace("Force=10", "Force=20").replace("Speed=3\r\n\r\n\r\n", "Speed=4\r\n\r\n");
    EXPECT_EQ(after, expected);
    // Written again unchanged, the bytes stay the same.
    {
        TMemIniFile again(path);
        again.UpdateFile();
    }
    // An open QFile cannot be opened again, and this one has already been read to its end.
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), after);
}

TEST(IniFile, LegacyEightBitLinesReadWithoutReplacementCharacters)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        QString name, note;
    } cases[] = {
        {"latin-1 file", "[S]\r\nName=J\xFCrgen\r\n; f\xFCr M\xE4rz\r\n", QString::fromUtf8("Jürgen"),
         QString::fromUtf8("; für März")},
        {"utf-8 value, latin-1 comment", "[S]\r\nName=J\xC3\xBCrgen\r\n; f\xFCr M\xE4rz\r\n",
         QString::fromUtf8("Jürgen"), QString::fromUtf8("; für März")},
        {"windows-1252 signs", "[S]\r\nName=\x80 5 \x96 \x93ok\x94\r\n; \x81\r\n",
         QString::fromUtf8("€ 5 – “ok”"), QString(QStringLiteral("; ")) + QChar(0x81)},
        // Each line on its own whatever ends it: a legacy line beside UTF-8 ones.
        {"carriage returns only", "[S]\rName=Caf\xC3\xA9\r; f\xFCr M\xE4rz\r", QString::fromUtf8("Café"),
         QString::fromUtf8("; für März")},
        {"mixed line ends", "[S]\nName=Caf\xC3\xA9\r\n; f\xFCr M\xE4rz\r", QString::fromUtf8("Café"),
         QString::fromUtf8("; für März")},
    };
    // Each line is decoded on its own: one that is valid UTF-8 is read as such, another as
    // Windows-1252. So C3 BC and a lone FC both give ü in the second case. 80, 96, 93 and 94 give
    // the euro sign, the dash and the quotes, and 81, which has no sign in that code page, stays
    // as U+0081.
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = WriteBytes(dir, c.bytes);
        TMemIniFile ini(path);
        EXPECT_EQ(ini.ReadString("S", "Name"), c.name) << c.what;
        ini.UpdateFile();
        TMemIniFile back(path);
        EXPECT_EQ(back.ReadString("S", "Name"), c.name) << c.what;
        EXPECT_EQ(back.GetStrings(), (QStringList{"[S]", "Name=" + c.name, c.note})) << c.what;
        // U+FFFD is what a UTF-8 decoder puts in place of bytes it cannot read; finding it would
        // mean that a character was lost.
        EXPECT_FALSE(back.GetStrings().join('\n').contains(QChar(0xFFFD))) << c.what;
    }
}

// Lines read as Windows-1252 are a guess: the file as written is kept aside by the first update,
// which writes UTF-8, so the next one keeps nothing.
TEST(IniFile, AFileWithLegacyLinesIsKeptAsideBeforeItIsReplaced)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        bool legacy;
    } cases[] = {
        {"legacy line, CR only", "[S]\rName=Caf\xC3\xA9\r; f\xFCr M\xE4rz\r", true},
        {"legacy line, CRLF", "[S]\r\nName=J\xFCrgen\r\n", true},
        {"all UTF-8", "[S]\r\nName=Caf\xC3\xA9\r\n", false},
        {"all ASCII, CR only", "[S]\rName=Cafe\r", false},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = WriteBytes(dir, c.bytes);
        TMemIniFile ini(path);
        // Legacy lines and an unreadable file are separate states: a guessed code page still gives
        // text, so only LegacyLines is set.
        EXPECT_FALSE(ini.Unreadable()) << c.what;
        EXPECT_EQ(ini.LegacyLines(), c.legacy) << c.what;
        ini.UpdateFile();
        if (c.legacy) {
            EXPECT_EQ(ini.KeptAside(), path + ".legacy") << c.what;
            QFile kept(path + ".legacy");
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << c.what;
            // The copy holds the original bytes, not the decoded text, so a wrong guess can still
            // be undone.
            EXPECT_EQ(kept.readAll(), c.bytes) << c.what;
        } else {
            EXPECT_TRUE(ini.KeptAside().isEmpty()) << c.what;
            EXPECT_FALSE(QFile::exists(path + ".legacy")) << c.what;
        }
        TMemIniFile back(path);
        EXPECT_FALSE(back.LegacyLines()) << c.what;
        back.UpdateFile();
        EXPECT_TRUE(back.KeptAside().isEmpty()) << c.what;
    }
}

TEST(IniFile, AnUpdateOnAFullDiskThrowsAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    // Declared after dir, so it is destroyed before the temporary folder that holds the mount
    // point is removed.
    TSmallMount disk(dir.filePath(QStringLiteral("small")), "size=64k");
    if (!disk.Mounted())
        GTEST_SKIP() << "this system does not let the test mount a small disk";
    const QString path = dir.filePath(QStringLiteral("small/settings.ini"));
    const QByteArray old = "; mine\r\n[main]\r\nForce=10\r\n";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    // The disk is filled only now, since the old file needed room on it first.
    disk.Fill(dir.filePath(QStringLiteral("small/filler")));
    TMemIniFile ini(path);
    ini.WriteInteger("main", "Force", 20);
    EXPECT_THROW(ini.UpdateFile(), EWriteError);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
}

namespace {

// Writes no byte order mark. M (U+004D) becomes 4D 00 in little endian and 00 4D in big endian;
// these zero bytes are what the reader has to go by.
QByteArray Utf16Bytes(const QString& text, bool bigEndian)
{
    QByteArray out;
    for (QChar c : text) {
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        out.append(bigEndian ? hi : lo);
        out.append(bigEndian ? lo : hi);
    }
    return out;
}

// A file that cannot be opened gives an empty array. The callers all expect some bytes, so a
// missing file fails their comparison.
QByteArray FileBytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(IniFile, Utf16WithoutAMarkIsKnownByItsZeroBytesAndWrittenBackAsUtf8)
{
    const QString text = QStringLiteral("; mine\r\n[main]\r\nForce=80\r\nName=Grüße\r\n");
    for (bool big : {false, true}) {
        QTemporaryDir dir;
        const QString path = WriteBytes(dir, Utf16Bytes(text, big));
        TMemIniFile ini(path);
        EXPECT_FALSE(ini.Unreadable()) << big;
        EXPECT_EQ(ini.ReadInteger("main", "Force"), 80) << big;
        EXPECT_EQ(ini.ReadString("main", "Name"), QStringLiteral("Grüße")) << big;
        ini.WriteInteger("main", "Speed", 5);
        ini.UpdateFile();
        // The encoding on disk changes, but the text was decoded without loss, so no copy is kept.
        EXPECT_TRUE(ini.KeptAside().isEmpty()) << big;
        // The output has no mark, the new key goes to the end of its section, and a blank line now
        // parts the leading comment from [main].
        EXPECT_EQ(FileBytesOf(path), QByteArray("; mine\r\n\r\n[main]\r\nForce=80\r\nName=Grüße\r\nSpeed=5\r\n")) << big;
    }
}

TEST(IniFile, AFileThatCannotBeDecodedIsKeptAsideBeforeItIsReplaced)
{
    QByteArray badUtf16("\xFF\xFE", 2);
    badUtf16 += Utf16Bytes(QStringLiteral("[main]\r\nForce=80\r\n"), false);
    // The unit after it is the `;` of the next line, which is no low surrogate, so the pair stays
    // broken while the lines around it can still be read.
    badUtf16 += QByteArray("\x00\xD8", 2); // a high surrogate without its low one
    badUtf16 += Utf16Bytes(QStringLiteral("; note\r\n"), false);
    const struct {
        const char* what;
        QByteArray bytes;
        int force; // what still reads
    } cases[] = {
        {"zeros only (a write cut short)", QByteArray(4096, '\0'), 0},
        {"text ending in zeros", QByteArray("[main]\r\nForce=80\r\n") + QByteArray(64, '\0'), 80},
        {"utf-16 with a broken pair", badUtf16, 80},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = WriteBytes(dir, c.bytes);
        TMemIniFile ini(path);
        EXPECT_TRUE(ini.Unreadable()) << c.what;
        // With zeros only there is no key to find and the default of 0 comes back; the other two
        // still give the 80 written before the damage.
        EXPECT_EQ(ini.ReadInteger("main", "Force"), c.force) << c.what;
        ini.WriteInteger("main", "Speed", 5);
        ini.UpdateFile();
        EXPECT_EQ(ini.KeptAside(), path + ".unreadable") << c.what;
        EXPECT_EQ(FileBytesOf(path + ".unreadable"), c.bytes) << c.what;
        const TMemIniFile back(path);
        EXPECT_FALSE(back.Unreadable()) << c.what;
        EXPECT_EQ(back.ReadInteger("main", "Speed"), 5) << c.what;
        // Kept once: the file now on disk is readable.
        ini.UpdateFile();
        // KeptAside tells of the latest update only: the name set by the first one is gone again,
        // while the copy itself stays on disk.
        EXPECT_TRUE(ini.KeptAside().isEmpty()) << c.what;
        EXPECT_EQ(FileBytesOf(path + ".unreadable"), c.bytes) << c.what;

        // A second unreadable file never replaces the one kept before.
        WriteBytes(dir, c.bytes);
        TMemIniFile again(path);
        again.UpdateFile();
        // The plain name is taken by the first copy, so a number is added to it.
        EXPECT_EQ(again.KeptAside(), path + ".unreadable-1") << c.what;
        EXPECT_EQ(FileBytesOf(path + ".unreadable-1"), c.bytes) << c.what;
    }
}

TEST(IniFile, AnUnreadableFileThatCannotBeKeptIsNotReplaced)
{
    QTemporaryDir dir;
    TSmallMount disk(dir.filePath(QStringLiteral("small")), "size=64k");
    if (!disk.Mounted())
        GTEST_SKIP() << "this system does not let the test mount a small disk";
    const QString path = dir.filePath(QStringLiteral("small/settings.ini"));
    // The zeros make the file unreadable and also large: 16 KiB fits the 64 KiB disk once, but a
    // copy finds no room after the fill.
    const QByteArray old = QByteArray("[main]\r\nForce=80\r\n") + QByteArray(16 * 1024, '\0');
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    disk.Fill(dir.filePath(QStringLiteral("small/filler")));
    TMemIniFile ini(path);
    // Checked first because only an unreadable file needs the copy; otherwise the throw below
    // could come from writing the new text alone.
    ASSERT_TRUE(ini.Unreadable());
    EXPECT_THROW(ini.UpdateFile(), EWriteError);
    EXPECT_EQ(FileBytesOf(path), old);
}
