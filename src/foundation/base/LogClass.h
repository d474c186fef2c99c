#pragma once
// The program's log: one UTF-8 text file per run (CR LF lines, flushed at once), a copy of every
// line in memory, and a stopwatch whose elapsed time prefixes timed lines as
// "minutes:seconds:milliseconds<TAB>delta-ms<TAB>text".
#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QFile;

class TAppLogger {
public:
    // aPath empty: the local application-data folder + "Brimcote"; aLogName empty: the program's
    // file name without extension. Opens nothing.
    explicit TAppLogger(const QString& aPath = QString(), const QString& aLogName = QString());
    ~TAppLogger();
    TAppLogger(const TAppLogger&) = delete;
    TAppLogger& operator=(const TAppLogger&) = delete;

    // Opens the log file (created readable by the user only), deleting earlier logs when
    // AutoDeletePrevLogs is set, and starts the stopwatch.
    void Initialize();
    void log(const QString& s, bool UseTimer = true);
    void resetSW();
    // Deletes the current file and, with ClearOldLogs, this program's earlier logs ("<name>.log"
    // and "<name>_yymmdd_hhnnss.log" only); empties the lines; reopens the file when it was open.
    // Throws EInOutError when a file cannot be deleted.
    void ClearLog(bool ClearOldLogs);
    // The lines of the current log: the file's when AutoSave is on, else the in-memory lines.
    QStringList GetCurrentLogFile();
    // Every line since the last ClearLog.
    QStringList Lines() const;

    bool Active() const { return fActive; }
    void SetActive(bool v) { fActive = v; }
    const QString& Filename() const { return logfilename; }
    bool AutoSave() const { return fautoSave; }
    void SetAutoSave(bool v) { fautoSave = v; }
    bool UseSingleFile() const { return fUseSingleFile; }
    void SetUseSingleFile(bool v) { fUseSingleFile = v; }
    bool AutoDeletePrevLogs() const { return fAutoDeletePreviousLog; }
    void SetAutoDeletePrevLogs(bool v) { fAutoDeletePreviousLog = v; }
    const QString& LogPath() const { return applogPath; }
    const QString& LogName() const { return appLogName; }

    // Tests: a clock in milliseconds that replaces the monotonic one of the stopwatch.
    void SetClock(std::function<int64_t()> nowMs) { FClock = std::move(nowMs); }

    // The timed prefix for an elapsed time and a delta, both in milliseconds.
    static QString FormatTimerPrefix(int64_t elapsedMs, int64_t deltaMs);

private:
    int64_t NowMs() const;
    int64_t ElapsedMs() const { return NowMs() - FStartMs; }
    void OpenWriter();
    void CloseWriter();
    void WriteLine(const QString& line);

    bool fActive = true;
    QString logfilename;
    QString applogPath;
    QString appLogName;
    bool fautoSave = true;
    bool fUseSingleFile = true;
    bool fAutoDeletePreviousLog = true;
    bool FStopWatchRunning = false;
    int64_t FStartMs = 0;
    int64_t flastms = 0;
    QStringList LogLines;
    mutable QMutex LogLock;
    std::unique_ptr<QFile> fWriter;
    QElapsedTimer FTimer;
    std::function<int64_t()> FClock;
};

// The program-wide logger; null until start-up makes one.
TAppLogger* GetAppLogger();
// Makes Logger the program-wide logger (taking it), freeing the previous one; the current logger
// passed again stays alive.
void SetAppLogger(std::unique_ptr<TAppLogger> Logger);
// Logs through the program-wide logger; does nothing while there is none.
void LogMsg(const QString& Text, bool UseTimer = true);
