/*
 * Formats, times and stores log lines, in memory and, with autosave on, in a file. Initialize has
 * to run before lines can reach the file, because it picks the file name and opens the writer;
 * until then log keeps them in memory only. LogLock guards the writer and the lines, and since
 * this mutex cannot be locked twice by one thread, methods that call log or ClearLog let go of it
 * first. LogMsg passes its text to the one logger that SetAppLogger installed.
 */
#include "foundation/base/LogClass.h"
#include "foundation/base/AppFolders.h"
#include "platform/Exceptions.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

TAppLogger::TAppLogger(const QString& aPath, const QString& aLogName)
{
    applogPath = aPath.isEmpty() ? GetLocalAppDataFolder() + QStringLiteral("/Brimcote") : aPath;
    appLogName = aLogName.isEmpty() ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() : aLogName;
    // The program path is empty while no QCoreApplication exists, so a fixed name takes over.
    if (appLogName.isEmpty())
        appLogName = QStringLiteral("corvane");
    // Reading a QElapsedTimer that was never started is undefined, and both Initialize and resetSW
    // read it through NowMs.
    FTimer.start();
}

TAppLogger::~TAppLogger()
{
    QMutexLocker lock(&LogLock);
    CloseWriter();
}

int64_t TAppLogger::NowMs() const { return FClock ? FClock() : FTimer.elapsed(); }

// Minutes wrap at 60, hours are dropped and nothing is zero-padded: 3725042 ms with a delta of 7
// gives "2:5:42", a tab, "7" and a tab.
QString TAppLogger::FormatTimerPrefix(int64_t elapsedMs, int64_t deltaMs)
{
    const int64_t minutes = (elapsedMs / 60000) % 60;
    const int64_t seconds = (elapsedMs / 1000) % 60;
    const int64_t ms = elapsedMs % 1000;
    return QStringLiteral("%1:%2:%3\t%4\t").arg(minutes).arg(seconds).arg(ms).arg(deltaMs);
}

void TAppLogger::OpenWriter()
{
    auto f = std::make_unique<QFile>(logfilename);
    // A new log is readable by the user only.
    if (!f->open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(logfilename, f->errorString()));
    // Reached only after a successful open, so a non-null fWriter means an open file. Callers hold
    // LogLock.
    fWriter = std::move(f);
}

void TAppLogger::CloseWriter()
{
    if (fWriter) {
        fWriter->flush();
        fWriter->close();
        fWriter.reset();
    }
}

void TAppLogger::WriteLine(const QString& line)
{
    fWriter->write((line + QStringLiteral("\r\n")).toUtf8());
    fWriter->flush();
}

void TAppLogger::Initialize()
{
    const QString base = applogPath + QLatin1Char('/') + appLogName;
    if (fUseSingleFile)
        logfilename = base + QStringLiteral(".log");
    else
        logfilename =
            base + QDateTime::currentDateTime().toString(QStringLiteral("_yyMMdd_HHmmss")) + QStringLiteral(".log");
    QDir().mkpath(applogPath);
    FStartMs = NowMs();
    flastms = 0;
    FStopWatchRunning = true;
    {
        QMutexLocker lock(&LogLock);
        LogLines.clear();
    }
    try {
        {
            QMutexLocker lock(&LogLock);
            OpenWriter();
        }
        // This also removes the file opened just above; ClearLog closes it, deletes it and opens
        // it anew, so the run starts with an empty log.
        if (fAutoDeletePreviousLog)
            ClearLog(true);
        log(QStringLiteral("log utility object created ------------") +
                QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            true);
        log(logfilename, true);
    } catch (const std::exception& e) {
        // If the open failed, fWriter is still null and this line goes to memory only.
        log(QStringLiteral("log create error ") + QString::fromUtf8(e.what()), true);
    }
}

void TAppLogger::log(const QString& s, bool UseTimer)
{
    if (!fActive)
        return;
    QMutexLocker lock(&LogLock);
    try {
        QString prefix;
        if (FStopWatchRunning) {
            // The stopwatch advances for untimed lines too, so a delta counts from the previous
            // line of either kind. With lines at 100, 250 (untimed) and 400 ms, the last one shows
            // 150.
            const int64_t now = ElapsedMs();
            prefix = FormatTimerPrefix(now, now - flastms);
            flastms = now;
        }
        const QString line = (s.isEmpty() || !UseTimer) ? s : prefix + s;
        if (fautoSave && fWriter)
            WriteLine(line);
        LogLines << line;
    } catch (...) {
        // A line that cannot be written is lost; logging never fails its caller.
    }
}

void TAppLogger::resetSW()
{
    if (!fActive)
        return;
    {
        QMutexLocker lock(&LogLock);
        FStartMs = NowMs();
        flastms = 0;
        FStopWatchRunning = true;
    }
    // Called after the block above has released LogLock, since log takes it again and would
    // otherwise deadlock.
    log(QStringLiteral("timer reset"), true);
}

void TAppLogger::ClearLog(bool ClearOldLogs)
{
    QMutexLocker lock(&LogLock);
    const bool wasOpen = fWriter != nullptr;
    // Closed before deletion, because some platforms refuse to remove an open file.
    CloseWriter();
    QString error;
    if (!logfilename.isEmpty() && QFile::exists(logfilename)) {
        QFile f(logfilename);
        if (!f.remove())
            error = f.errorString();
    }
    if (error.isEmpty() && ClearOldLogs) {
        // Only this program's own logs: the fixed name and its dated copies.
        const QRegularExpression own(
            QStringLiteral("^%1(_\\d{6}_\\d{6})?\\.log$").arg(QRegularExpression::escape(appLogName)));
        const QDir dir(applogPath);
        const QStringList entries = dir.entryList({QStringLiteral("*.log")}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& name : entries) {
            // For the name "app", app.log and app_123456_123456.log match, while app_old.log is
            // left alone.
            if (!own.match(name).hasMatch())
                continue;
            QFile f(dir.filePath(name));
            if (!f.remove()) {
                error = f.errorString();
                break;
            }
        }
    }
    // Reopened before a deletion error is thrown, so logging to the file can go on after the
    // failure.
    if (wasOpen)
        OpenWriter();
    if (!error.isEmpty())
        throw EInOutError(error);
    LogLines.clear();
}

QStringList TAppLogger::GetCurrentLogFile()
{
    QMutexLocker lock(&LogLock);
    QStringList result;
    if (!fautoSave)
        return LogLines;
    CloseWriter();
    QFile f(logfilename);
    if (f.open(QIODevice::ReadOnly)) {
        QString text = QString::fromUtf8(f.readAll());
        f.close();
        // The last line's ending is cut first, or the split would add an empty entry: "a", CR LF,
        // "b", CR LF gives two lines, not three.
        if (text.endsWith(QStringLiteral("\r\n")))
            text.chop(2);
        if (!text.isEmpty())
            result = text.split(QStringLiteral("\r\n"));
    }
    try {
        OpenWriter();
    } catch (const EInOutError&) {
        // Logging goes on in memory.
    }
    return result;
}

QStringList TAppLogger::Lines() const
{
    QMutexLocker lock(&LogLock);
    return LogLines;
}

namespace {
std::unique_ptr<TAppLogger>& GlobalLogger()
{
    static std::unique_ptr<TAppLogger> logger;
    return logger;
}
} // namespace

TAppLogger* GetAppLogger() { return GlobalLogger().get(); }

void SetAppLogger(std::unique_ptr<TAppLogger> Logger)
{
    auto& g = GlobalLogger();
    if (Logger.get() == g.get()) {
        // Two unique_ptrs now own the same object; letting go of this one keeps the logger from
        // being deleted on return.
        Logger.release();
        return;
    }
    // The global pointer is emptied before the old logger dies, so a LogMsg call during its
    // destruction finds null and does nothing.
    std::unique_ptr<TAppLogger> old = std::move(g);
    old.reset();
    g = std::move(Logger);
}

void LogMsg(const QString& Text, bool UseTimer)
{
    if (TAppLogger* l = GetAppLogger())
        l->log(Text, UseTimer);
}
