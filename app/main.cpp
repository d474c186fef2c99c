// Corvane entry point: the heap on huge pages (the program starts itself once more for it), one
// instance per user from the first moment (a later start hands its command line over and ends), the
// log, the online services and the translator, the splash, then the main window. Qt WebEngine is not
// linked: the page host loads it with its page-view module once the window shows.
#include "shell/services/KestoAPIUtils.h"
#include "shell/services/SingleInstance.h"
#include "shell/services/Startup.h"
#include "shell/window/MainWindow.h"
#include "foundation/base/LogClass.h"
#include "platform/HugePageHeap.h"

#include <QTimer>
#include <cstdio>
#include <memory>

namespace {
void Say(const char* Line)
{
    LogMsg(QString::fromLatin1(Line));
    std::fputs(Line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    // Large imports and opens touch far fewer fresh pages with the heap on huge pages.
    RestartWithHugePageHeap(argv);
    TCorvaneApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));

    // The files the command line names (one name a shell split at its blanks, or each parameter),
    // by their full paths: the running instance's folder may be another (and may hold a file of
    // that name that is not meant).
    const QStringList params = QCoreApplication::arguments().mid(1);
    const QStringList startFiles = CommandLineFiles(params);

    // The instance is claimed before anything else: a start that comes while this one is still
    // starting hands its files over, and it waits here until the window is up.
    TSingleInstanceServer handOver;
    if (!handOver.Claim(startFiles))
        return 0;

    StartAppLog();
    CreateKestoApi();
    SetupTranslation(KestoApi());
    LogMsg(QStringLiteral("Param : ") + params.join(QLatin1Char(' ')));

    bool ok = false;
    const int splashMs = qEnvironmentVariableIntValue("CORVANE_SPLASH_MS", &ok);
    std::unique_ptr<TMainWindow> mainForm;
    ShowSplash(ok ? splashMs : KSplashMs, [&] {
        mainForm = std::make_unique<TMainWindow>(startFiles);
        // For the start-up benchmark: "shown" once the window is exposed and takes input, "ready"
        // once what waited for that (page host, printers) has started and the loop is free again.
        if (qEnvironmentVariableIsSet("CORVANE_QUIT_WHEN_READY"))
            WhenReadyForInput(mainForm.get(), [win = mainForm.get()] {
                Say("shown");
                auto* poll = new QTimer(win);
                QObject::connect(poll, &QTimer::timeout, win, [win, poll] {
                    if (!win->StartedAfterShowing())
                        return;
                    poll->stop();
                    Say("ready");
                    QCoreApplication::quit();
                });
                poll->start(0);
            });
        mainForm->show();
        handOver.Attach(mainForm.get(), mainForm->MsgSystem());
    });
    const int rc = app.exec();
    handOver.Close();
    mainForm.reset();
    FreeKestoApi();
    return rc;
}
