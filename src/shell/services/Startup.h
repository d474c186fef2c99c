#pragma once
// The start-up pieces that stand before the main window: the log and its first lines, the
// translator's folder and language, the splash (shown for a fixed time by a timer, never by a busy
// loop), the guard around all event dispatch, and the update command's dialogs.
#include <QApplication>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class TKestoApi;

// Creates the program-wide log (default folder and name), initialises it and writes the start lines:
// "App Started: " and the time, "Version:\t" and the version, an empty line, "Setup API".
void StartAppLog();

// The translator's base folder := the "System" resources; language := the stored code of Api, "en"
// when it is empty (or when there is no service object). The language's result is not checked.
void SetupTranslation(TKestoApi* Api);

// A language code as pages and the translator may take it: the code in lower case when its language
// file is installed, else empty (a page's text never chooses a file or enters a script unchecked).
QString CheckedLanguageCode(const QString& Code);

// The splash: a frameless 840 x 610 window centred on the screen with the version line in lbinfo.
class TFormKestoSplash : public QWidget {
public:
    explicit TFormKestoSplash(QWidget* Parent = nullptr);
    QLabel* lbinfo = nullptr;
    // "(__Version:__)" translated, the version and the program file's date; "Loading..." on failure.
    void FormCreate();

protected:
    void paintEvent(QPaintEvent* e) override;
};

// Logs "Show Splash", shows a splash and after DurationMs hides and frees it and calls Then. The
// event loop runs meanwhile; the caller returns at once. With no duration (0 or less) no splash is
// made and Then runs from the event loop.
constexpr int KSplashMs = 4000;
void ShowSplash(int DurationMs, std::function<void()> Then);

// Calls Then once, after Window is first exposed on the screen and the event loop has come round
// again (input queued meanwhile has been taken). Nothing happens when Window goes first.
void WhenReadyForInput(QWidget* Window, std::function<void()> Then);

// The application object: every event is dispatched inside one guard that logs an escaping
// exception with a stack trace and shows its message, so no exception reaches the event loop.
class TCorvaneApplication : public QApplication {
public:
    TCorvaneApplication(int& argc, char** argv);
    bool notify(QObject* Receiver, QEvent* Event) override;
    // Runs Dispatch inside the guard; false when it raised.
    static bool GuardedDispatch(const std::function<bool()>& Dispatch);
    // What the guard does with a caught failure: log it with a stack trace and show its message.
    static void ReportException(const QString& What);
    static QString StackTrace();
};

// The update command (offered while the last online test succeeded): asks about a newer package,
// opens its https address and offers to close the program; says when the check failed or the
// version is up to date. CloseMainForm runs when the user agrees to close.
void DoCheckForUpdates(TKestoApi& Api, const std::function<void()>& CloseMainForm);
