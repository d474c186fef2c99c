// Start-up pieces before the main window: the translator's folder and language, the splash that a
// timer ends, the event guard, and the update command's questions.
#include "shell/services/Startup.h"
#include "support/Installed.h"

#include "foundation/text/TransMan.h"
#include "foundation/ui/ModalWrappers.h"
#include "foundation/ui/PlatformExtensions.h"
#include "platform/Exceptions.h"
#include "shell/services/KestoAPIUtils.h"
#include "shell/services/ShellFolders.h"

#include "LoopbackHttps.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QtCore/qtestsupport_core.h>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QWindow>
#include <QLabel>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
// A program folder with "Resources/System" and the given language files.
struct TProgramDir {
    QTemporaryDir Dir;
    // The override is set last, after each QFile has left its scope and so closed its file, so the
    // first look-up already finds complete language files.
    explicit TProgramDir(const QStringList& langs)
    {
        QDir(Dir.path()).mkpath("Resources/System");
        for (const QString& code : langs) {
            QFile f(Dir.filePath("Resources/System/" + code + ".lng"));
            f.open(QIODevice::WriteOnly);
            f.write("[Messages]\r\nHello=Hallo\r\n");
        }
        SetProgramDirOverride(Dir.path());
    }
    // This body runs before the member Dir is destroyed, so the override is gone before the folder
    // it names is deleted.
    ~TProgramDir() { SetProgramDirOverride(QString()); }
};

// Puts a scripted dialog service in place for one scope. Ownership passes to SetDialogService
// through the unique_ptr; Service stays a plain pointer for queueing answers and reading messages,
// and must not be deleted here.
struct TScriptedDialogs {
    TScriptedDialogService* Service = new TScriptedDialogService;
    TScriptedDialogs() { SetDialogService(std::unique_ptr<IDialogService>(Service)); }
    ~TScriptedDialogs() { SetDialogService(nullptr); }
};
} // namespace

TEST(Folders, ResourcesAreFoundBesideTheProgramOrNotAtAll)
{
    TProgramDir prog({"en"});
    EXPECT_EQ(GetResourceSubDir("System"), prog.Dir.filePath("Resources/System"));
    // A trailing backslash is kept as a forward slash rather than dropped, so callers can append a
    // file name to the result directly.
    EXPECT_EQ(GetResourceSubDir("System\\"), prog.Dir.filePath("Resources/System/"));
    EXPECT_EQ(GetResourceFile("en.lng"), prog.Dir.filePath("Resources/System/en.lng"));
    EXPECT_EQ(GetResourceFile("missing.rtf"), "");
    EXPECT_EQ(GetResourceSubDir("web/Offline"), "");
    // The override now names a folder that does not exist, so even en.lng, found a moment ago,
    // gives an empty string. The destructor of prog resets the override afterwards.
    SetProgramDirOverride(prog.Dir.filePath("nowhere"));
    EXPECT_EQ(GetResourceDir(), "");
    EXPECT_EQ(GetResourceFile("en.lng"), "");
}

TEST(Folders, TheLegalTextsMayBeOpenedWithTheirProgram)
{
    TProgramDir prog({"en"});
    const QString eula = prog.Dir.filePath("Resources/System/EULA.rtf");
    QFile f(eula);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\\rtf1 }");
    f.close();
    QUrl target;
    EXPECT_TRUE(IsShellOpenAllowed(GetResourceFile("EULA.rtf"), target));
    // The expected target is the canonical path, since the temporary folder may itself be reached
    // through a symbolic link and the plain path would then differ.
    EXPECT_EQ(target, QUrl::fromLocalFile(QFileInfo(eula).canonicalFilePath()));
}

TEST(Translation, AnEmptyStoredCodeMeansEnglishAndAStoredOneIsUsed)
{
    TProgramDir prog({"en", "de"});
    QTemporaryDir cache;
    TKestoApi api(cache.path());
    SetupTranslation(&api);
    EXPECT_EQ(TransMan().BaseDir(), prog.Dir.filePath("Resources/System"));
    EXPECT_EQ(TransMan().CurrentLang(), "en");
    api.SetUserLangCode("de");
    // A newly stored code takes effect through another SetupTranslation call, which is why each
    // change here is followed by one.
    SetupTranslation(&api);
    EXPECT_EQ(TransMan().CurrentLang(), "de");
    api.SetUserLangCode("xx"); // not installed: the language stays
    SetupTranslation(&api);
    EXPECT_EQ(TransMan().CurrentLang(), "de");
    // Without an API object there is no stored code, so the language goes back to English even
    // though "de" was current.
    SetupTranslation(nullptr);
    EXPECT_EQ(TransMan().CurrentLang(), "en");
}

TEST(Translation, OnlyInstalledLanguageCodesCount)
{
    TProgramDir prog({"en", "de"});
    // Sets the translator up on this test's folder, so the codes below are checked against en.lng
    // and de.lng.
    SetupTranslation(nullptr);
    // Case is ignored on the way in and the result is the lower-case code. The cases after it give
    // an empty string, even where a valid "de" is part of the text: the whole string has to be a
    // code.
    EXPECT_EQ(CheckedLanguageCode("DE"), "de");
    EXPECT_EQ(CheckedLanguageCode("fr"), "");
    EXPECT_EQ(CheckedLanguageCode("../de"), "");
    EXPECT_EQ(CheckedLanguageCode("de'});alert(1);//"), "");
    EXPECT_EQ(CheckedLanguageCode(""), "");
}

TEST(Splash, ATimerEndsItAndStartUpGoesOn)
{
    QElapsedTimer t; // for the lower bound below only
    // Started before ShowSplash, so the time read in the callback includes the whole delay of the
    // splash.
    t.start();
    bool done = false;
    int64_t at = 0;
    ShowSplash(120, [&] {
        done = true;
        at = t.elapsed();
    });
    // Counts only splash windows that are visible; each comparison adds 0 or 1 to n.
    auto splashes = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->objectName() == "FormKestoSplash" && w->isVisible();
        return n;
    };
    EXPECT_EQ(splashes(), 1);
    EXPECT_FALSE(done); // ShowSplash returns at once; the event loop keeps running
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    EXPECT_GE(at, 120); // a timer fires late under load, never early
    // A widget released with deleteLater goes away when its DeferredDelete event is delivered.
    // Sending those events here keeps the count from depending on when the loop gets to them.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(splashes(), 0);
}

// A splash of no duration (the start-up benchmark's) would never be seen: no window is made, and
// start-up still goes on from the event loop, not inside the call.
TEST(Splash, OneOfNoDurationIsNeverMadeAndStartUpGoesOnFromTheLoop)
{
    // Unlike the count in the test above, this one includes hidden windows, so a splash that was
    // created but not shown would be noticed too.
    auto splashes = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->objectName() == "FormKestoSplash";
        return n;
    };
    // Clears windows an earlier test may have left waiting for deletion; otherwise they would be
    // counted as made here.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(splashes(), 0);
    // Zero and a negative duration must act alike. The checks right after the call prove that the
    // callback has not run inside it, and the wait proves that it runs later.
    for (const int ms : {0, -5}) {
        bool done = false;
        ShowSplash(ms, [&] { done = true; });
        EXPECT_EQ(splashes(), 0) << ms;
        EXPECT_FALSE(done) << ms;
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 20000)) << ms;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The card is an opaque window shaped to its rounded outline: see-through corners would be black on a
// desktop without a compositor.
// The start-up's "ready" point: after the window is first exposed and the input queued before that
// has been delivered; once only; never for a window that was not shown.
TEST(ReadyForInput, ComesOnceAfterTheFirstExposureAndTheInputQueuedBeforeIt)
{
    // The key handler and the ready callback write to the same list, so the list shows the order
    // in which they ran.
    struct TKeyLog : QWidget {
        QStringList Log;
        void keyPressEvent(QKeyEvent*) override { Log << "key"; }
    } w;
    w.resize(200, 100);
    WhenReadyForInput(&w, [&] { w.Log << "ready"; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.Log.isEmpty()); // not shown yet

    w.show();
    // postEvent takes ownership of the event, so it has to come from new. It is queued before the
    // loop runs again, hence "key" must be logged ahead of "ready".
    QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Log.contains("ready"); }, 20000));
    EXPECT_EQ(w.Log, QStringList({"key", "ready"}));

    // Brings about a second exposure. The callback belongs to the first one, so the count must
    // still be 1 at the end.
    w.hide();
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.windowHandle() && w.windowHandle()->isExposed(); }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Log.count("ready"), 1);
}

TEST(ReadyForInput, AWindowGoneBeforeShowingCallsNothing)
{
    int calls = 0;
    auto* w = new QWidget;
    WhenReadyForInput(w, [&] { ++calls; });
    // The callback is dropped together with its widget: neither the deletion nor the events
    // handled afterwards may run it.
    delete w;
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
    WhenReadyForInput(nullptr, [&] { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(Splash, IsAnOpaqueCardShapedToItsRoundedOutline)
{
    TFormKestoSplash splash;
    EXPECT_FALSE(splash.testAttribute(Qt::WA_TranslucentBackground));
    const QRegion shape = splash.mask();
    // mask() returns an empty region when no mask was set. Stopping here tells a missing shape
    // apart from a wrong one.
    ASSERT_FALSE(shape.isEmpty());
    EXPECT_TRUE(shape.contains(splash.rect().center()));
    EXPECT_TRUE(shape.contains(QPoint(splash.width() / 2, 1)));
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(splash.width() - 1, splash.height() - 1)));
    // grab() renders the widget without showing it. The conversion gives a format with an alpha
    // channel, where 255 means fully opaque.
    const QImage img = splash.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(img.pixel(splash.width() / 2, 3)), 255);
}

TEST(Splash, ShowsTheVersionLine)
{
    TFormKestoSplash splash;
    EXPECT_EQ(splash.size(), QSize(840, 610));
    EXPECT_TRUE(splash.lbinfo->text().startsWith("Version: ")) << splash.lbinfo->text().toStdString();
}

TEST(EventGuard, AFailureIsShownAndNeverReachesTheLoop)
{
    TScriptedDialogs dialogs;
    // The answer is queued before the dispatch because the guard shows its message during the
    // call, with no user there to close it.
    dialogs.Service->PushMessageResult(mrOk);
    // The lambda only throws, so its return type is written out; it would otherwise be deduced as
    // void. The guard turns the exception into false and one error message with the exception's
    // text.
    const bool result = TCorvaneApplication::GuardedDispatch([]() -> bool { throw EConvertError("Bad value"); });
    EXPECT_FALSE(result);
    ASSERT_EQ(dialogs.Service->Messages.size(), 1u);
    EXPECT_EQ(dialogs.Service->Messages[0].Msg, "Bad value");
    EXPECT_EQ(dialogs.Service->Messages[0].DlgType, mtError);
    EXPECT_TRUE(TCorvaneApplication::GuardedDispatch([] { return true; }));
    // The trace of the failure is still there after a later dispatch that succeeded.
    EXPECT_FALSE(TCorvaneApplication::StackTrace().isEmpty());
}

// Runs the update command against a local HTTPS server. SetUp points the API at it and records
// opened addresses instead of opening them; each test then supplies the answer for the update path
// and the dialog results.
class UpdateCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Server.Ok)
            CORVANE_NOT_INSTALLED("no loop-back HTTPS server (openssl missing?)");
        Api = std::make_unique<TKestoApi>(QString());
        TOnlineAddresses a = TOnlineAddresses::Defaults();
        a.UpdateServer = Server.Url("");
        a.OnlineProbe = Server.Url("/probe");
        Api->SetAddresses(a);
        // A fixed own version makes the comparison independent of the build: 1.1.0 in an answer is
        // newer than 1.0.0.
        Api->SetVersionOverride("1.0.0");
        Server.Answers["/probe"] = {200, "up"};
        SetShellUrlOpener([this](const QUrl& u) {
            Opened.append(u.toString());
            return true;
        });
    }
    // The opener captures this fixture, so it has to be removed before the fixture is destroyed.
    void TearDown() override { SetShellUrlOpener(nullptr); }
    // Declared before Api, so the server is destroyed after the API object that talks to it.
    TLoopbackHttps Server;
    std::unique_ptr<TKestoApi> Api;
    QStringList Opened;
};

TEST_F(UpdateCommand, ANewerPackageIsOpenedOnYesAndTheProgramMayClose)
{
    Server.Answers[TKestoApi::KUpdatePath] = {
        200,
        R"({"data":[{"platform":"Windows","version":"1.1.0","released_date":"2026-05-04T00:00:00Z","url":"https://dl.example/c.exe"}]})"};
    TScriptedDialogs dialogs;
    // Two messages come up, so two answers are queued. After both are Yes the address from the
    // answer has been opened and the close callback has run.
    dialogs.Service->PushMessageResult(mrYes);
    dialogs.Service->PushMessageResult(mrYes);
    bool closed = false;
    DoCheckForUpdates(*Api, [&closed] { closed = true; });
    ASSERT_EQ(dialogs.Service->Messages.size(), 2u);
    EXPECT_TRUE(dialogs.Service->Messages[0].Msg.contains("Newer version available!"));
    EXPECT_TRUE(dialogs.Service->Messages[0].Msg.contains("Version: \t1.1.0"));
    EXPECT_EQ(Opened, QStringList{"https://dl.example/c.exe"});
    EXPECT_TRUE(closed);
}

TEST_F(UpdateCommand, ANonJsonAnswerSaysTheCheckFailed)
{
    // An error page must not be read as an empty package list, which would wrongly report "up to
    // date"; the next test covers that real empty list.
    Server.Answers[TKestoApi::KUpdatePath] = {502, "<html>Bad Gateway</html>"};
    TScriptedDialogs dialogs;
    dialogs.Service->PushMessageResult(mrOk);
    DoCheckForUpdates(*Api, nullptr);
    ASSERT_EQ(dialogs.Service->Messages.size(), 1u);
    EXPECT_TRUE(dialogs.Service->Messages[0].Msg.contains("update check failed"));
    EXPECT_FALSE(dialogs.Service->Messages[0].Msg.contains("up to date"));
    EXPECT_TRUE(Opened.isEmpty());
}

TEST_F(UpdateCommand, NoNewerPackageSaysUpToDate)
{
    Server.Answers[TKestoApi::KUpdatePath] = {200, R"({"data":[]})"};
    TScriptedDialogs dialogs;
    dialogs.Service->PushMessageResult(mrOk);
    DoCheckForUpdates(*Api, nullptr);
    ASSERT_EQ(dialogs.Service->Messages.size(), 1u);
    EXPECT_TRUE(dialogs.Service->Messages[0].Msg.contains("Your version is up to date!"));
}
