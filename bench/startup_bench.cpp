// Start-up of the real program: from starting the process to its main window shown and taking input
// (the program says "shown" once the window is exposed and the event loop has come round after the
// input queued meanwhile), and to "ready": what waited for that (the page host, the printers) has
// started and the loop is free again. The splash is left out (CORVANE_SPLASH_MS=0): it waits by design. One
// private settings folder for all runs; the first run (which makes the folders and caches) is not
// counted. Prints every run and the least, beside the goal of one second.
// Usage: startup_bench [runs, default 5] [program, default ../bin/corvane beside this program]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Milliseconds from start to the "shown" and "ready" lines; negative for a line never said.
struct TRun {
    double Shown = -1, Ready = -1;
};

TRun RunOnce(const QString& Program, const QProcessEnvironment& Env)
{
    QProcess p;
    p.setProcessEnvironment(Env);
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    p.start(Program, {});
    TRun run;
    QByteArray out;
    while (clock.elapsed() < 60000 && run.Ready < 0) {
        if (!p.waitForReadyRead(1000) && p.state() == QProcess::NotRunning)
            break;
        out += p.readAllStandardOutput();
        const double now = double(clock.nsecsElapsed()) / 1e6;
        if (run.Shown < 0 && out.contains("shown\n"))
            run.Shown = now;
        if (out.contains("ready\n"))
            run.Ready = now;
    }
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QString program = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                     : QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/corvane");
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(dir);
        env.insert(QString::fromLatin1(name), dir);
    }
    QFile::setPermissions(env.value(QStringLiteral("XDG_RUNTIME_DIR")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("CORVANE_SPLASH_MS"), QStringLiteral("0"));
    env.insert(QStringLiteral("CORVANE_QUIT_WHEN_READY"), QStringLiteral("1"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")) && !env.contains(QStringLiteral("DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!env.contains(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")))
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    // WebEngine refuses its sandbox as root.
    if (::geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));

    std::printf("start-up of %s (%s)\n", qPrintable(QDir::cleanPath(program)),
                qPrintable(env.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("X display"))));
    if (RunOnce(program, env).Ready < 0) {
        std::printf("  the program never said ready\n");
        return 1;
    }
    double shown = 1e300, ready = 1e300;
    for (int r = 0; r < runs; ++r) {
        const TRun run = RunOnce(program, env);
        if (run.Shown < 0 || run.Ready < 0) {
            std::printf("  run %d: the program never said shown and ready\n", r + 1);
            return 1;
        }
        shown = std::min(shown, run.Shown);
        ready = std::min(ready, run.Ready);
        std::printf("  run %d: shown %7.1f ms  ready %7.1f ms\n", r + 1, run.Shown, run.Ready);
    }
    std::printf("start to main window shown and taking input: least of %d %6.3f s  goal 1 s  ratio %5.2f\n", runs,
                shown / 1000, shown / 1000);
    std::printf("start to page host and printers started, loop free: least of %d %6.3f s\n", runs, ready / 1000);
    return 0;
}
