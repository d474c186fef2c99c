// The real page host in the main window: offline, the web face starts on the generated recent-files
// page, and a host call of that page reaches the window; the same call from a frame inside it does
// not.
#include "MainWindowFixture.h"

#include "shell/services/KestoAPIUtils.h"
#include "shell/web/WebView.h"
#include "shell/web/BrowserHost.h"

#include <QFile>
#include <QOpenGLContext>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdlib>

namespace {
// The engine's switches must be set before it starts; the page-view module is the build's.
const bool KEngineReady = [] {
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    SetWebViewModulePath(QStringLiteral(CORVANE_WEBVIEW_MODULE));
    return true;
}();

// Whether Qt WebEngine's libraries are mapped into this process.
bool WebEngineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

bool WaitUntil(const std::function<bool()>& Done, int Ms) { return QTest::qWaitFor(Done, Ms); }
} // namespace

class WebFaceTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(KEngineReady);
        MainWindowTest::SetUp();
        TMainWindow::NoBrowser = false;
    }
    IWebView* View() const { return Win->Browser()->View(); }
    bool PageLoaded(const QString& Marker)
    {
        bool done = false, ok = false;
        View()->RunJavaScript(Marker, [&](const QVariant& v) {
            ok = v.toBool();
            done = true;
        });
        WaitUntil([&] { return done; }, 5000);
        return ok;
    }
};

TEST_F(WebFaceTest, OfflineStartPageHostCallReachesTheWindowAndAFrameOnesDoNot)
{
    Open();
    ASSERT_NE(Win->Browser(), nullptr);
    ASSERT_NE(View(), nullptr);
    ASSERT_TRUE(WaitUntil(
        [&] { return View()->Url().toString().endsWith(QStringLiteral("RecentFiles/recentfiles.html")); }, 15000))
        << View()->Url().toString().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return PageLoaded(QStringLiteral("document.readyState === 'complete'")); }, 15000));

    // A frame of the page asks first: nothing reaches the window.
    View()->RunJavaScript(QStringLiteral("var f = document.createElement('iframe');"
                                         "f.srcdoc = \"<script>location.href='hostapp:x?action=from_frame'</script>\";"
                                         "document.body.appendChild(f);"),
                          nullptr);
    WaitUntil([] { return false; }, 800);
    EXPECT_TRUE(Win->LastHostCall().isEmpty()) << Win->LastHostCall().toStdString();

    View()->RunJavaScript(QStringLiteral("location.href = 'hostapp:x?action=a&&tab=b'"), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !Win->LastHostCall().isEmpty(); }, 5000));
    EXPECT_EQ(Win->LastHostCall(), QStringLiteral("hostapp:x?action=a&&tab=b"));
    EXPECT_EQ(Win->LastHostCallLines(), (QStringList{QStringLiteral("action=a"), QStringLiteral("tab=b")}));
    // The call was cancelled: the start page is still shown.
    EXPECT_TRUE(View()->Url().toString().endsWith(QStringLiteral("recentfiles.html")));
    // The home page's offline copy is shown by its side cell.
    Win->LoadWebPage(0);
    ASSERT_TRUE(
        WaitUntil([&] { return View()->Url().toString().endsWith(QStringLiteral("OfflinePages/index.html")); }, 15000));
    // It is one of the program's own pages: its calls reach the window.
    const QString call = QStringLiteral("hostapp:x?action=c&&tab=d");
    const QString script = QStringLiteral("if (location.pathname.endsWith('/OfflinePages/index.html') && "
                                          "document.readyState === 'complete') location.href = '") +
                           call + QLatin1Char('\'');
    EXPECT_TRUE(WaitUntil(
        [&] {
            View()->RunJavaScript(script, nullptr);
            return WaitUntil([&] { return Win->LastHostCall() == call; }, 500);
        },
        15000))
        << Win->LastHostCall().toStdString();
}

// WebEngine's processes take most of a second to come up: the window shows first, with the page
// host's place empty, and the host starts once the window takes input.
TEST_F(WebFaceTest, ThePageHostStartsOnlyOnceTheWindowShows)
{
    Win = std::make_unique<TMainWindow>();
    EXPECT_EQ(Win->Browser(), nullptr);
    EXPECT_EQ(Win->findChild<QWidget*>(QStringLiteral("wBrowser")), nullptr);
    Win->resize(1200, 800);
    Win->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Win.get()));
    ASSERT_TRUE(WaitUntil([&] { return Win->Browser() != nullptr; }, 15000));
    ASSERT_NE(View(), nullptr);
    QWidget* view = Win->findChild<QWidget*>(QStringLiteral("wBrowser"));
    EXPECT_EQ(view, View()->Widget());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(WaitUntil(
        [&] { return View()->Url().toString().endsWith(QStringLiteral("RecentFiles/recentfiles.html")); }, 15000))
        << View()->Url().toString().toStdString();
}

// A page asked for before the window has shown starts the host at once and is the page it shows.
TEST_F(WebFaceTest, APageAskedForBeforeTheWindowShowsStartsTheHostAtOnce)
{
    Win = std::make_unique<TMainWindow>();
    ASSERT_EQ(Win->Browser(), nullptr);
    Win->LoadWebPage(0);
    ASSERT_NE(Win->Browser(), nullptr);
    Win->resize(1200, 800);
    Win->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Win.get()));
    EXPECT_TRUE(
        WaitUntil([&] { return View()->Url().toString().endsWith(QStringLiteral("OfflinePages/index.html")); }, 15000))
        << View()->Url().toString().toStdString();
}

// Qt WebEngine and the OpenGL context it shares its pictures through load with the page host, not
// with the program: made and shown, the window has neither until the host starts.
TEST_F(WebFaceTest, NeitherWebEngineNorItsOpenGLContextLoadBeforeThePageHostStarts)
{
    if (WebViewModuleLoaded())
        GTEST_SKIP() << "a page host has started in this process already (CTest runs each test alone)";
    EXPECT_FALSE(WebEngineMapped());
    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr);
    Win = std::make_unique<TMainWindow>();
    Win->resize(1200, 800);
    Win->show();
    EXPECT_FALSE(WebEngineMapped());
    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Win->StartedAfterShowing(); }, 20000));
    EXPECT_TRUE(WebViewModuleLoaded());
    EXPECT_TRUE(WebEngineMapped());
    EXPECT_NE(QOpenGLContext::globalShareContext(), nullptr);
    ASSERT_NE(Win->Browser(), nullptr);
    EXPECT_NE(View(), nullptr);
}

// The engine's libraries with its OpenGL context, and the engine's own start, are two long blocks of
// work: each takes a turn of the event loop of its own, so input queued during the first is taken
// before the second begins.
TEST_F(WebFaceTest, TheEnginesLibrariesAndItsStartComeInTurnsOfTheirOwn)
{
    if (WebViewModuleLoaded())
        GTEST_SKIP() << "a page host has started in this process already (CTest runs each test alone)";
    Win = std::make_unique<TMainWindow>();
    Win->resize(1200, 800);
    Win->show();
    bool loadedWithoutHost = false;
    for (int turn = 0; turn < 100000 && !Win->StartedAfterShowing(); ++turn) {
        QCoreApplication::processEvents();
        loadedWithoutHost |= WebViewModuleLoaded() && !Win->Browser();
    }
    ASSERT_TRUE(Win->StartedAfterShowing());
    EXPECT_TRUE(loadedWithoutHost);
    ASSERT_NE(Win->Browser(), nullptr);
    EXPECT_NE(View(), nullptr);
}

// Whether the computer is online decides the start page, and asking may take seconds (a name server
// or a site that does not answer). The host starts without waiting for the answer, so its turn of
// the event loop ends and input is taken while the request is out; the answer then shows the page.
TEST_F(WebFaceTest, ThePageHostStartsWhileTheOnlineRequestIsStillOut)
{
    QTcpServer silent; // takes the request and holds it
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QTcpSocket* request = nullptr;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] { request = silent.nextPendingConnection(); });
    CreateKestoApi();
    struct TFree {
        ~TFree() { FreeKestoApi(); }
    } freeApi;
    TOnlineAddresses a = KestoApi()->Addresses();
    a.OnlineProbe = QStringLiteral("https://127.0.0.1:%1/probe").arg(silent.serverPort());
    a.ProductHost = QStringLiteral("127.0.0.1:1");
    KestoApi()->SetAddresses(a);
    Win = std::make_unique<TMainWindow>();
    Win->resize(1200, 800);
    Win->show();
    ASSERT_TRUE(WaitUntil([&] { return Win->Browser() != nullptr; }, 30000));
    ASSERT_TRUE(WaitUntil([&] { return request != nullptr; }, 5000));
    // The request is still out (the client has not given up on it) while the host exists.
    request->waitForReadyRead(0);
    EXPECT_EQ(request->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(KestoApi()->ProbeCount(), 1);
    // No answer but a closed connection: offline, the recent-files page.
    request->abort();
    EXPECT_TRUE(WaitUntil(
        [&] { return View()->Url().toString().endsWith(QStringLiteral("RecentFiles/recentfiles.html")); }, 15000))
        << View()->Url().toString().toStdString();
    EXPECT_EQ(KestoApi()->ProbeCount(), 1);
}
