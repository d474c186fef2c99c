// Corvane entry point: one instance per user (a later start hands its command line over and ends),
// the log, the online services and the translator, the splash, then the main window. Qt WebEngine is
// not linked: the page host loads it with its page-view module once the window shows.
#include "shell/services/KestoAPIUtils.h"
#include "shell/services/SingleInstance.h"
#include "shell/services/Startup.h"
#include "shell/window/NewKestoMainDlg.h"
#include "foundation/LogClass.h"

#include <QFileInfo>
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
    TCorvaneApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));

    const QStringList params = QCoreApplication::arguments().mid(1);
    TInstanceMarker marker;
    if (!CheckSingleInstance(params))
        return 0;

    StartAppLog();
    CreateKestoApi();
    SetupTranslation(KestoApi());

    // The command line names one file; its parts are joined as a shell split it.
    const QString file = params.join(QLatin1Char(' '));
    LogMsg(QStringLiteral("Param : ") + file);
    const QString startFile = !file.isEmpty() && QFileInfo(file).isFile() ? file : QString();

    bool ok = false;
    const int splashMs = qEnvironmentVariableIntValue("CORVANE_SPLASH_MS", &ok);
    std::unique_ptr<TKestoProtoMainFrm> mainForm;
    ShowSplash(ok ? splashMs : KSplashMs, [&] {
        mainForm = std::make_unique<TKestoProtoMainFrm>(startFile);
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
        mainForm->ListenForHandOvers();
    });
    const int rc = app.exec();
    mainForm.reset();
    FreeKestoApi();
    return rc;
}
