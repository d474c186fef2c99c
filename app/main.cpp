// Corvane entry point: one instance per user (a later start hands its command line over and ends),
// the log, the online services and the translator, the splash, then the main window.
#include "shell/services/KestoAPIUtils.h"
#include "shell/services/SingleInstance.h"
#include "shell/services/Startup.h"
#include "shell/web/uBrowserEmbed.h"
#include "shell/window/NewKestoMainDlg.h"
#include "foundation/LogClass.h"

#include <QFileInfo>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    RegisterHostAppScheme();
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
        // For the start-up benchmark: say "ready" and end once the window takes input.
        if (qEnvironmentVariableIsSet("CORVANE_QUIT_WHEN_READY"))
            WhenReadyForInput(mainForm.get(), [] {
                std::fputs("ready\n", stdout);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        mainForm->show();
        mainForm->ListenForHandOvers();
    });
    const int rc = app.exec();
    mainForm.reset();
    FreeKestoApi();
    return rc;
}
