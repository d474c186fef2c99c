/*
 * Checks TAppLogger on a clock the tests advance by hand and in a temporary folder, so prefixes
 * and files can be compared exactly. A message passes through log, gains a time prefix unless told
 * otherwise, is kept in Lines and also goes to the file while auto save is on. Options that decide
 * which files are created or deleted are set between Make and Initialize. The last test covers the
 * global logger that LogMsg writes to and SetAppLogger owns.
 */
#include "foundation/base/LogClass.h"
#include "platform/Exceptions.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "QStringPrint.h"

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The assertion only ends this helper, not the calling test. The file is closed on return, so its
// bytes are written before a logger looks at the folder.
void Touch(const QString& path, const QByteArray& bytes = "old")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class Log : public ::testing::Test {
protected:
    std::unique_ptr<TAppLogger> Make()
    {
        auto l = std::make_unique<TAppLogger>(FDir.path(), QStringLiteral("corvane"));
        // The clock reads FNow through the fixture, so a logger must not be used after the fixture
        // is gone. It is set before Initialize so that the header lines use it too.
        l->SetClock([this] { return FNow; });
        return l;
    }
    QTemporaryDir FDir;
    // In milliseconds. The start is not zero, so a prefix of 0:0:0 shows that time counts from the
    // logger's start.
    int64_t FNow = 1000;
};

} // namespace

TEST(LogFormat, PrefixShowsMinutesSecondsMillisecondsAndDelta)
{
    struct Case {
        int64_t elapsed, delta;
        const char* expected;
    };
    // Fields are not padded with zeros, and the delta stays in plain milliseconds: 61000 ms past
    // three hours gives 1:1:0 with 61000 beside it.
    const Case cases[] = {
        {2 * 60000 + 5 * 1000 + 37, 120, "2:5:37\t120\t"},
        {0, 0, "0:0:0\t0\t"},
        {59 * 60000 + 59999, 1, "59:59:999\t1\t"},
        {60 * 60000 + 3001, 5, "0:3:1\t5\t"}, // whole hours are not shown
        {3 * 3600000 + 61000, 61000, "1:1:0\t61000\t"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TAppLogger::FormatTimerPrefix(c.elapsed, c.delta), QString::fromUtf8(c.expected));
}

TEST_F(Log, TimedLinesCarryElapsedTimeAndDelta)
{
    auto l = Make();
    l->Initialize();
    const int before = int(l->Lines().size());
    FNow += 2 * 60000 + 5 * 1000 + 37; // since start
    l->log(QStringLiteral("first"));
    FNow += 120;
    l->log(QStringLiteral("untimed"), false);
    FNow += 30;
    l->log(QString());
    FNow += 10;
    // Elapsed is now 125037 + 120 + 30 + 10 = 125197 ms, shown as 2:5:197.
    l->log(QStringLiteral("second"));
    const QStringList lines = l->Lines().mid(before);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("2:5:37\t125037\tfirst"));
    EXPECT_EQ(lines[1], QStringLiteral("untimed"));
    EXPECT_EQ(lines[2], QString()) << "an empty text is an empty line";
    // The delta counts from the empty line, which also took a prefix time.
    EXPECT_EQ(lines[3], QStringLiteral("2:5:197\t10\tsecond"));
}

TEST_F(Log, InitializeStartsAFreshUserOnlyFileWithItsHeader)
{
    const QString file = FDir.filePath(QStringLiteral("corvane.log"));
    Touch(file, "previous run\r\n");
    auto l = Make();
    l->Initialize();
    EXPECT_EQ(l->Filename(), file);
    const QStringList lines = QString::fromUtf8(ReadAll(file)).split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("0:0:0\t0\tlog utility object created ------------20")))
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("0:0:0\t0\t") + file);
    EXPECT_EQ(lines[2], QString());
    EXPECT_EQ(QFileInfo(file).permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    l->log(QStringLiteral("two\r\nlines"));
    EXPECT_TRUE(ReadAll(file).endsWith("two\r\nlines\r\n"));
    EXPECT_FALSE(ReadAll(file).startsWith("\xEF\xBB\xBF"));
}

TEST_F(Log, CleanUpDeletesOnlyOwnLogs)
{
    // A log counts as the logger's own with the bare name or with two groups of six digits after
    // it; corvane_backup.log shares the start but must survive.
    const QStringList own{"corvane.log", "corvane_260101_120000.log"};
    const QStringList others{"mycorvane.log", "corvane-notes.log", "corvane_backup.log", "corvane.txt", "other.log"};
    for (const QString& n : own + others)
        Touch(FDir.filePath(n));
    auto l = Make();
    l->SetUseSingleFile(false);
    l->Initialize();
    QStringList left = QDir(FDir.path()).entryList(QDir::Files, QDir::Name);
    QStringList expected = others;
    expected << QFileInfo(l->Filename()).fileName();
    expected.sort();
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(QFileInfo(l->Filename()).fileName().contains(QRegularExpression("^corvane_\\d{6}_\\d{6}\\.log$")));
}

TEST_F(Log, WithoutAutoSaveTheFileStopsAndLinesComeFromMemory)
{
    auto l = Make();
    l->SetAutoDeletePrevLogs(false);
    l->Initialize();
    l->log(QStringLiteral("on file"));
    EXPECT_EQ(l->GetCurrentLogFile().last(), QStringLiteral("0:0:0\t0\ton file"));
    l->SetAutoSave(false);
    l->log(QStringLiteral("memory only"), false);
    EXPECT_FALSE(ReadAll(l->Filename()).contains("memory only"));
    EXPECT_EQ(l->GetCurrentLogFile().last(), QStringLiteral("memory only"));
    // The file is still writable after it was read.
    l->SetAutoSave(true);
    l->log(QStringLiteral("again"), false);
    EXPECT_TRUE(ReadAll(l->Filename()).endsWith("again\r\n"));
}

TEST_F(Log, ClearLogEmptiesFileAndLinesAndResetRestartsTimer)
{
    auto l = Make();
    l->Initialize();
    FNow += 500;
    l->log(QStringLiteral("x"));
    l->ClearLog(false);
    EXPECT_TRUE(l->Lines().isEmpty());
    EXPECT_EQ(ReadAll(l->Filename()), QByteArray());
    FNow += 700;
    // The restart writes its own line at zero, so the 1200 ms before it vanish and y shows 40.
    // While inactive, neither log nor resetSW adds a line.
    l->resetSW();
    FNow += 40;
    l->log(QStringLiteral("y"));
    EXPECT_EQ(l->Lines(), (QStringList{"0:0:0\t0\ttimer reset", "0:0:40\t40\ty"}));
    l->SetActive(false);
    l->log(QStringLiteral("z"));
    l->resetSW();
    EXPECT_EQ(l->Lines().size(), 2);
}

TEST_F(Log, OpenFailureIsLoggedInMemory)
{
    // The log folder is a file: nothing can be opened there.
    const QString blocker = FDir.filePath(QStringLiteral("blocker"));
    Touch(blocker);
    // Built without the test clock, so the message text is compared but not its time. The failed
    // open must not raise, and later lines are still kept.
    TAppLogger l(blocker, QStringLiteral("corvane"));
    l.Initialize();
    ASSERT_EQ(l.Lines().size(), 1);
    EXPECT_TRUE(l.Lines()[0].contains(QStringLiteral("\tlog create error "))) << l.Lines()[0].toStdString();
    l.log(QStringLiteral("still kept"));
    EXPECT_EQ(l.Lines().size(), 2);
}

TEST_F(Log, GlobalLoggerLifetime)
{
    SetAppLogger(nullptr);
    LogMsg(QStringLiteral("nobody listens")); // does nothing, raises nothing
    auto first = Make();
    first->Initialize();
    TAppLogger* raw = first.get();
    SetAppLogger(std::move(first));
    EXPECT_EQ(GetAppLogger(), raw);
    // This is a second unique_ptr to the same object. Plain move assignment would delete it and
    // keep a dangling pointer, so SetAppLogger has to recognise it.
    SetAppLogger(std::unique_ptr<TAppLogger>(raw)); // the current one again stays alive
    ASSERT_EQ(GetAppLogger(), raw);
    LogMsg(QStringLiteral("hello"), false);
    EXPECT_EQ(raw->Lines().last(), QStringLiteral("hello"));
    // Frees the logger while the fixture its clock reads still exists; raw must not be used after
    // this.
    SetAppLogger(nullptr);
    EXPECT_EQ(GetAppLogger(), nullptr);
    LogMsg(QStringLiteral("after free"));
}
