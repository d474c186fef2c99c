// The settings file's section "main": values out of range are clamped (upper bound first), the
// start-up unit takes only mm, cm and inches, a missing file changes nothing, other sections
// survive a save, and an empty cutter list gets the stored kind's default cutter.
#include "shell/services/ShellSettings.h"

#include "cutting/KestoCuttersClass.h"
#include "cutting/LogCapture.h"
#include "platform/IniFile.h"
#include "shell/services/KestoUserStateUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Writes the bytes as given, with no change of line ends or encoding, which the tests on old
// encodings depend on. The name is fixed, so a second call in the same folder replaces the first
// file.
QString WriteIni(const QTemporaryDir& dir, const QByteArray& text)
{
    const QString file = dir.filePath("CorvaneSettings.ini");
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return file;
}
} // namespace

TEST(MainSettings, OutOfRangeValuesLoadClampedAndAreWrittenBackClamped)
{
    QTemporaryDir dir;
    // Force=500 comes down to 160 and Speed=-3 goes up to 0, while Force1=160 sits on the limit
    // and passes unchanged. The [user] section is there to show that saving "main" leaves it
    // alone.
    const QString file = WriteIni(dir, "[main]\r\nForce=500\r\nSpeed=-3\r\nBladeType=7\r\nBladeOS=99\r\n"
                                       "Overcut=-1\r\nForce1=160\r\nSpeed2=14\r\n[user]\r\nuserName=Ann\r\n");
    TCutterList cutters;
    TMainSettings s;
    ASSERT_TRUE(LoadMainSettings(file, s, cutters, 0));
    EXPECT_EQ(s.DefToolForceSpeeds.Force, 160);
    EXPECT_EQ(s.DefToolForceSpeeds.Speed, 0);
    EXPECT_EQ(s.DefBladeType, 2);
    EXPECT_EQ(s.DefBladeOffsetSteps, 80);
    EXPECT_EQ(s.DefOC40, 0);
    EXPECT_EQ(s.DefToolForceSpeeds.Force1, 160);
    EXPECT_EQ(s.DefToolForceSpeeds.Speed2, 13);

    // The third argument is the unit to store. The last one is the rulers setting, and nullopt
    // means there is none to write.
    SaveMainSettings(file, s, 0, std::nullopt);
    const TMemIniFile back(file);
    EXPECT_EQ(back.ReadString("main", "Force"), "160");
    EXPECT_EQ(back.ReadString("main", "Speed"), "0");
    EXPECT_EQ(back.ReadString("main", "BladeType"), "2");
    EXPECT_EQ(back.ReadString("user", "userName"), "Ann");
    EXPECT_FALSE(back.ValueExists("main", "Rulers")); // only written with the editing frame
}

TEST(MainSettings, DefaultsOfMissingKeysAndTheStartUnit)
{
    QTemporaryDir dir;
    TCutterList cutters;
    {
        const QString file = WriteIni(dir, "[main]\r\nGlobalUnitType=4\r\n");
        TMainSettings s;
        ASSERT_TRUE(LoadMainSettings(file, s, cutters, 0));
        EXPECT_FALSE(s.StartUnitType.has_value()); // feet leave the start-up unit alone
        // The keys are absent from the file, so these are the values the loader falls back on; 10
        // steps are 0.25 mm.
        EXPECT_EQ(s.DefBladeOffsetSteps, 10);
        EXPECT_EQ(s.DefOC40, 40);
        EXPECT_TRUE(s.DefUseBC);
        EXPECT_TRUE(s.DefUseFS);
        EXPECT_TRUE(s.ShowWelcomePage);
        EXPECT_FALSE(s.WantRulers);
    }
    for (int unit : {0, 1, 3}) {
        const QString file = WriteIni(dir, "[main]\r\nGlobalUnitType=" + QByteArray::number(unit) + "\r\n");
        TMainSettings s;
        ASSERT_TRUE(LoadMainSettings(file, s, cutters, 0));
        // An empty optional is not equal to any number, so this also checks that the unit was set
        // at all.
        EXPECT_EQ(s.StartUnitType, unit);
    }
}

// "BladeOS" stays in cutter steps (1/40 mm); the window reads and writes millimetres.
TEST(MainSettings, BladeOffsetIsStoredInStepsAndReadInMillimetres)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("s.ini");
    TMainSettings s;
    // 0.375 mm times 40 steps per millimetre is 15.
    s.SetDefBladeOffsetMM(0.375);
    EXPECT_EQ(s.DefBladeOffsetSteps, 15);
    SaveMainSettings(file, s, 0, std::nullopt);
    EXPECT_EQ(TMemIniFile(file).ReadString("main", "BladeOS"), "15");
    TCutterList cutters;
    TMainSettings back;
    ASSERT_TRUE(LoadMainSettings(file, back, cutters, 0));
    // 15 / 40 is 0.375, which a double holds exactly, so a plain comparison works.
    EXPECT_EQ(back.DefBladeOffsetMM(), 0.375);

    TMainSettings fresh;
    ASSERT_TRUE(LoadMainSettings(WriteIni(dir, "[main]\r\n"), fresh, cutters, 0));
    EXPECT_EQ(fresh.DefBladeOffsetMM(), double(TCutSettings::KDefaultBladeOffsetMM));
}

// A first start (no file) holds the cutter values an empty "main" section reads.
TEST(MainSettings, WithoutAFileTheCutterValuesAreThoseOfAnEmptySection)
{
    QTemporaryDir dir;
    TCutterList cutters;
    // Not loaded from anywhere, so it shows the struct's own starting values. They have to agree
    // with the loader's fallbacks: changing a default in one place alone makes a first start
    // differ from a later one, and this test fail.
    const TMainSettings fresh;
    TMainSettings read;
    ASSERT_TRUE(LoadMainSettings(WriteIni(dir, "[main]\r\n"), read, cutters, 0));
    EXPECT_EQ(fresh.DefUseFS, read.DefUseFS);
    EXPECT_EQ(fresh.DefBladeOffsetSteps, read.DefBladeOffsetSteps);
    EXPECT_EQ(fresh.DefOC40, read.DefOC40);
    EXPECT_EQ(fresh.DefUseBC, read.DefUseBC);
    EXPECT_EQ(fresh.DefBladeType, read.DefBladeType);
    EXPECT_EQ(fresh.DefToolForceSpeeds.UseForce, read.DefToolForceSpeeds.UseForce);
    EXPECT_EQ(fresh.DefToolForceSpeeds.UseSpeed, read.DefToolForceSpeeds.UseSpeed);
    EXPECT_EQ(fresh.ShowWelcomePage, read.ShowWelcomePage);
}

TEST(MainSettings, AMissingFileChangesNothing)
{
    QTemporaryDir dir;
    TCutterList cutters;
    TMainSettings s;
    // A value that is not the default, so a load that reset the settings would show.
    s.DefToolForceSpeeds.Force = 33;
    EXPECT_FALSE(LoadMainSettings(dir.filePath("none.ini"), s, cutters, 0));
    EXPECT_EQ(s.DefToolForceSpeeds.Force, 33);
    // The default cutter for an empty list is not added either when there is no file.
    EXPECT_EQ(cutters.Count(), 0);
}

TEST(MainSettings, AnEmptyCutterListGetsTheStoredKindAndTheIdsFollowTheList)
{
    QTemporaryDir dir;
    // The port is stored as tagged text in one value. CutterID names the kind of cutter to create
    // when the list is empty.
    const QString file =
        WriteIni(dir, "[main]\r\nCutterID=2\r\nPortID=<porttype>TCP</porttype><host>10.0.0.5</host>\r\n");
    TCutterList cutters;
    TMainSettings s;
    ASSERT_TRUE(LoadMainSettings(file, s, cutters, 0));
    ASSERT_EQ(cutters.Count(), 1);
    EXPECT_TRUE(cutters.GetCutter(0)->IsTalvo());
    // The two ids are taken from the list after the cutter was added, so the settings and the
    // list's current cutter agree.
    EXPECT_EQ(s.CutterID, cutters.GetCurrentCutterTypeID());
    EXPECT_EQ(s.PortID, cutters.GetCurrentPortID());

    // Unit 3 and rulers shown: with a value in the last argument the "Rulers" key is written, as 1
    // for true.
    SaveMainSettings(file, s, 3, true);
    const TMemIniFile back(file);
    EXPECT_EQ(back.ReadString("main", "GlobalUnitType"), "3");
    EXPECT_EQ(back.ReadString("main", "Rulers"), "1");
}

TEST(MainSettings, ANoneCutterIdIsWrittenAsOne)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("s.ini");
    TMainSettings s;
    // Zero stands for no cutter. It is changed while writing, so the file does not hold a 0.
    s.CutterID = 0;
    SaveMainSettings(file, s, 0, std::nullopt);
    EXPECT_EQ(TMemIniFile(file).ReadString("main", "CutterID"), "1");
}

TEST(UserSection, PageTextsCannotAddLinesOrSections)
{
    QTemporaryDir dir;
    const QString file = WriteIni(dir, "[main]\r\nForce=20\r\n");
    TUserAvatarRec user;
    user.signedIn = true;
    // With its line breaks kept, this name would open a second [main] section and set Force to
    // 160. Cleaned, it is "Ann[main]Force=160" and stays one value.
    user.firstName = "Ann\r\n[main]\r\nForce=160";
    user.lastName = "Lee";
    user.usernameUnique = "ann\n7";
    user.SVGLocalFilename = "/home/a/avatars/a1.svg";
    SaveUserSection(file, &user);
    const TMemIniFile back(file);
    EXPECT_EQ(back.ReadString("main", "Force"), "20");
    // The sections are the original one and the new [user]; nothing in the name has added another.
    EXPECT_EQ(back.ReadSections(), (QStringList{"main", "user"}));
    const auto u = LoadUserSection(file);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->userName, "Ann[main]Force=160 Lee");
    EXPECT_EQ(u->usernameUnique, "ann7");
    // A path keeps its slashes, unlike an avatar name.
    EXPECT_EQ(u->svgicon, "/home/a/avatars/a1.svg");

    // A null user writes the signed-out state, after which loading gives no user at all.
    SaveUserSection(file, nullptr); // signed out: the texts are emptied
    EXPECT_FALSE(LoadUserSection(file));
    EXPECT_EQ(TMemIniFile(file).ReadString("user", "userName"), "");
}

TEST(UserSection, AvatarNamesNeverLeaveTheFolderAndTheDefaultIsNotFetched)
{
    QTemporaryDir dir;
    const QString avatars = dir.filePath("avatars");
    TUserAvatarRec user;
    // "default" stands for no picture of one's own, so the result is an empty path even though an
    // address is given.
    user.avatar = "default";
    user.avatarUrl = "https://127.0.0.1:1/a.svg";
    EXPECT_EQ(FetchAvatarPicture(user, avatars), "");

    QDir().mkpath(avatars);
    // Placed under the cleaned name beforehand, so the fetch finds it in the folder and needs no
    // download.
    QFile have(avatars + "/etcpasswd.svg");
    ASSERT_TRUE(have.open(QIODevice::WriteOnly));
    have.write("<svg/>");
    have.close();
    user.avatar = "../../etc/passwd";
    EXPECT_EQ(FetchAvatarPicture(user, avatars), avatars + "/etcpasswd.svg"); // cut, then found

    user.avatar = "new_one";
    user.avatarUrl = "http://127.0.0.1:1/a.svg"; // not https: not fetched
    EXPECT_EQ(FetchAvatarPicture(user, avatars), "");
    EXPECT_FALSE(QFile::exists(avatars + "/new_one.svg"));
}

TEST(MainSettings, ClosingKeepsCommentsUnknownKeysAndLegacyText)
{
    QTemporaryDir dir;
    // FC and E9 are "ü" and "é" in the older one-byte encoding and are not valid UTF-8 where they
    // stand, so a reader expecting UTF-8 alone would lose them.
    const QString file = WriteIni(dir, "; my cutter at the shop\r\n[main]\r\nForce=90\r\n; J\xFCrgen's settings\r\n"
                                       "Tuning=J\xFCrgen\r\n\r\n[user]\r\nsignedIn=0\r\n[mine]\r\nx=\xE9t\xE9\r\n");
    TCutterList cutters;
    TMainSettings s;
    ASSERT_TRUE(LoadMainSettings(file, s, cutters, 0));
    // What closing writes: the main section, then the user section.
    SaveMainSettings(file, s, 0, std::nullopt);
    SaveUserSection(file, nullptr);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // fromUtf8 puts U+FFFD where bytes are not valid UTF-8, so its absence shows that the file was
    // rewritten as UTF-8 throughout.
    EXPECT_FALSE(text.contains(QChar(0xFFFD)));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    const auto at = [&lines](const QString& l) { return lines.indexOf(l); };
    // The exact positions show that nothing was reordered. [main] was the second line and is now
    // at index 2, not 1, so the save has put one line in front of the section.
    EXPECT_EQ(at("; my cutter at the shop"), 0);
    EXPECT_EQ(at("[main]"), 2);
    EXPECT_EQ(at("Force=90"), 3);
    EXPECT_EQ(at(QString::fromUtf8("; Jürgen's settings")), 4);
    EXPECT_EQ(at(QString::fromUtf8("Tuning=Jürgen")), 5);
    EXPECT_LT(at("[main]"), at("[user]"));
    EXPECT_LT(at("[user]"), at("[mine]"));
    EXPECT_EQ(at(QString::fromUtf8("x=été")), at("[mine]") + 1);
    // "BladeOS" was not in the file; the save adds it with its default of 10 steps.
    EXPECT_GT(at("BladeOS=10"), at("Tuning=Jürgen")) << "new keys go after the kept ones";
}

// Carriage returns alone end the lines of a file mixing UTF-8 with an older program's line: each
// line keeps its own text through a start and a close, and the file as written is kept aside.
TEST(MainSettings, CarriageReturnLinesKeepTheirTextThroughAStartAndAClose)
{
    QTemporaryDir dir;
    // "ü" is the single byte FC while "é" is the UTF-8 pair C3 A9. One encoding for the whole file
    // would spoil one of the two, so each line has to be decoded by itself.
    const QByteArray bytes = "[main]\rForce=90\r; J\xFCrgen's settings\r[mine]\rx=Caf\xC3\xA9\r";
    const QString file = WriteIni(dir, bytes);
    // Created before the load, so that messages from loading and from saving are both caught.
    TLogCapture log;
    TCutterList cutters;
    TMainSettings s;
    ASSERT_TRUE(LoadMainSettings(file, s, cutters, 0));
    EXPECT_EQ(s.DefToolForceSpeeds.Force, 90);
    SaveMainSettings(file, s, 0, std::nullopt);
    SaveUserSection(file, nullptr);
    const TMemIniFile back(file);
    EXPECT_EQ(back.ReadString("mine", "x"), QString::fromUtf8("Café"));
    EXPECT_TRUE(back.GetStrings().contains(QString::fromUtf8("; Jürgen's settings")));
    QFile kept(file + ".legacy");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The copy holds the bytes from before the first save, including the lone carriage returns.
    EXPECT_EQ(kept.readAll(), bytes);
    EXPECT_TRUE(log.Text().contains("older encoding, kept as " + file + ".legacy")) << log.Text().toStdString();
}

// A settings file another program saved as UTF-16 without a mark keeps its values through a load
// and a save; one that cannot be decoded is kept aside, with a line in the log, before the save
// replaces it.
TEST(MainSettings, Utf16WithoutAMarkKeepsItsValuesAndUnreadableTextIsKeptAside)
{
    QTemporaryDir dir;
    QByteArray utf16;
    // Low byte first, high byte second, and no byte order mark in front, so the reader has to
    // recognise the encoding from the content.
    for (QChar c : QStringLiteral("[main]\r\nForce=80\r\nSpeed=7\r\n")) {
        utf16.append(char(c.unicode() & 0xFF));
        utf16.append(char(c.unicode() >> 8));
    }
    const QString file = WriteIni(dir, utf16);
    TCutterList cutters;
    TMainSettings s;
    ASSERT_TRUE(LoadMainSettings(file, s, cutters, 0));
    EXPECT_EQ(s.DefToolForceSpeeds.Force, 80);
    EXPECT_EQ(s.DefToolForceSpeeds.Speed, 7);
    SaveMainSettings(file, s, 0, std::nullopt);
    EXPECT_EQ(TMemIniFile(file).ReadInteger("main", "Force"), 80);
    // Decoding succeeded, so no copy had to be set aside.
    EXPECT_FALSE(QFile::exists(file + ".unreadable"));

    // 2048 zero bytes give no readable text in any encoding. WriteIni puts them over the same
    // file, so "file" now names the unreadable one.
    const QByteArray zeros(2048, '\0');
    WriteIni(dir, zeros);
    TLogCapture log;
    TMainSettings d;
    // Loading still returns true, because the file exists; the log line is what tells that its
    // values were not read.
    ASSERT_TRUE(LoadMainSettings(file, d, cutters, 0));
    EXPECT_TRUE(log.Text().contains("Settings file cannot be read")) << log.Text().toStdString();
    SaveMainSettings(file, d, 0, std::nullopt);
    QFile kept(file + ".unreadable");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), zeros);
    EXPECT_TRUE(log.Text().contains("kept as " + file + ".unreadable")) << log.Text().toStdString();
    // The save has put a new, readable file in place, so the next start does not meet the same
    // trouble.
    EXPECT_FALSE(TMemIniFile(file).Unreadable());
}
