/*
 * Checks application folder paths, the settings file, the executable check and version parsing.
 * The folder tests share a fixture that redirects the XDG variables before each test, so paths
 * resolve inside a temporary folder. They go from building a path, which creates nothing, to a
 * settings file that is written, read back by a second object, and refused when its folder cannot
 * be made. The last two tests need no fixture.
 */
#include "foundation/base/AppFolders.h"
#include "platform/Exceptions.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "QStringPrint.h"

namespace {

// Points both application-data folders into a temporary folder for one test.
class AppFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOldConfig = qgetenv("XDG_CONFIG_HOME");
        FOldData = qgetenv("XDG_DATA_HOME");
        // Both old values have to be read before this point, or TearDown would put the temporary
        // paths back. Neither folder is created here.
        qputenv("XDG_CONFIG_HOME", FDir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", FDir.filePath(QStringLiteral("data")).toUtf8());
    }
    void TearDown() override
    {
        // A variable that was unset comes back empty, which the XDG rules treat the same way.
        qputenv("XDG_CONFIG_HOME", FOldConfig);
        qputenv("XDG_DATA_HOME", FOldData);
    }
    QString Config() const { return FDir.filePath(QStringLiteral("config")); }
    QTemporaryDir FDir;
    QByteArray FOldConfig, FOldData;
};

} // namespace

TEST_F(AppFolders, FoldersFollowXdg)
{
    EXPECT_EQ(GetRoamingAppDataFolder(), Config());
    EXPECT_EQ(GetLocalAppDataFolder(), FDir.filePath(QStringLiteral("data")));
}

TEST_F(AppFolders, AssetPathJoinsTheGivenParts)
{
    struct Case {
        QString app, set;
        TAssetType kind;
        QString expected;
    };
    // An empty app or set drops out together with its slash: "" and "Y" with atData give
    // /appdata/Y/Z.ini. The cast 9 ends up under other.
    const Case cases[] = {
        {"X", "Y", atUsrSetting, "/X/settings/Y/Z.ini"},
        {"", "", atUsrSetting, "/settings/Z.ini"},
        {"X", "", atResource, "/X/resources/Z.ini"},
        {"", "Y", atData, "/appdata/Y/Z.ini"},
        {"X", "Y", atTemp, "/X/tmp/Y/Z.ini"},
        {"X", "", TAssetType(9), "/X/other/Z.ini"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetAssetFilePath(c.app, c.set, c.kind, "Z.ini"), Config() + c.expected) << c.expected.toStdString();
    EXPECT_FALSE(QDir(Config()).exists()) << "builds the path only";
}

TEST_F(AppFolders, SettingsFileCreatesItsFolderAndWritesFloatsWithPoint)
{
    // German writes a decimal comma, so the texts read back below would differ if WriteFloat
    // followed the default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        TAppMemIniFile ini("Corvane", "online", "state.ini");
        EXPECT_EQ(ini.getFileName(), Config() + "/Corvane/settings/online/state.ini");
        EXPECT_TRUE(QDir(Config() + "/Corvane/settings/online").exists());
        ini.WriteFloat("S", "A", 2.5);
        ini.WriteFloat("S", "B", 3);
        ini.WriteFloat("S", "C", 2.675);
        ini.WriteString("S", "Name", QStringLiteral("Café"));
        EXPECT_FALSE(QFile::exists(ini.getFileName())) << "nothing written before UpdateFile";
        ini.UpdateFile();
    }
    QLocale::setDefault(QLocale::c());
    TAppMemIniFile back("Corvane", "online", "state.ini");
    EXPECT_EQ(back.ReadString("S", "A"), "2.50");
    EXPECT_EQ(back.ReadString("S", "B"), "3.00");
    // 2.675 has no exact binary form, so it may round to 2.67 or 2.68; only the length is checked.
    EXPECT_EQ(back.ReadString("S", "C").size(), 4);
    EXPECT_DOUBLE_EQ(back.ReadFloat("S", "A"), 2.5);
    EXPECT_EQ(back.ReadString("S", "Name"), QStringLiteral("Café"));
}

TEST_F(AppFolders, SettingsFileFolderFailureRaises)
{
    // A file where the application folder should be.
    QDir().mkpath(Config());
    QFile blocker(Config() + "/Blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        // Blocked is a plain file, so no settings folder can be made below it and the constructor
        // throws. FAIL returns without throwing, so the catch does not take it for the expected
        // error.
        TAppMemIniFile ini("Blocked", "", "x.ini");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Error Cannot create file folder " + Config() + "/Blocked/settings/x.ini");
    }
}

TEST(ExeFile, RecognisesOnlyTheMzMark)
{
    QTemporaryDir dir;
    struct Case {
        QByteArray bytes;
        bool expected;
    };
    const Case cases[] = {{"MZ\x90", true}, {"MZ", true}, {"M", false}, {"ZM", false}, {"", false}};
    int i = 0;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::number(i++));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        // Closing flushes the buffered bytes before IsExeFile reads the path.
        f.close();
        EXPECT_EQ(IsExeFile(path), c.expected) << c.bytes.toStdString();
    }
    EXPECT_FALSE(IsExeFile(dir.filePath("missing")));
}

TEST(AppVersion, FourPartVersionSkipsTheThirdNumber)
{
    int32_t a = -1, b = -1, c = -1;
    QString text = "unchanged";
    EXPECT_TRUE(ParseFileVersion("2.1.0.57", a, b, c, text));
    EXPECT_EQ(text, "2.1.57");
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 57);
    EXPECT_TRUE(ParseFileVersion("0.1.0", a, b, c, text));
    EXPECT_EQ(text, "0.1.0");
    // Set back so that a rejected text can be seen to leave it alone. The list covers too few
    // parts, a letter, too many parts and a number that is too large.
    a = -1;
    for (const char* bad : {"", "1.2", "1.x.3", "1.2.3.4.5", "70000.1.2"}) {
        EXPECT_FALSE(ParseFileVersion(bad, a, b, c, text)) << bad;
        EXPECT_EQ(a, -1);
    }
    // The version is process-wide, so it is kept here and put back at the end.
    const QString old = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(GetAppVersionStr(), "Undefined Version");
    QCoreApplication::setApplicationVersion("3.4.5.6");
    EXPECT_EQ(GetAppVersionStr(), "3.4.6");
    QCoreApplication::setApplicationVersion(old);
}
