// The real page host in the main window: offline, the web face starts on the generated recent-files
// page, and a host call of that page reaches the window; the same call from a frame inside it does
// not.
#include "MainWindowFixture.h"

#include "shell/web/uBrowserEmbed.h"

#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdlib>

namespace {
// The engine's switches and the "hostapp" scheme must be set before the application object exists.
const bool KEngineReady = [] {
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    RegisterHostAppScheme();
    return true;
}();

bool WaitUntil(const std::function<bool()>& Done, int Ms) { return QTest::qWaitFor(Done, Ms); }
} // namespace

class WebFaceTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(KEngineReady);
        MainWindowTest::SetUp();
        TKestoProtoMainFrm::NoBrowser = false;
    }
    QWebEngineView* View() const { return Win->Browser()->WebBrowserFMX(); }
    bool PageLoaded(const QString& Marker)
    {
        bool done = false, ok = false;
        View()->page()->runJavaScript(Marker, [&](const QVariant& v) {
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
    ASSERT_TRUE(WaitUntil(
        [&] { return View()->url().toString().endsWith(QStringLiteral("RecentFiles/recentfiles.html")); }, 15000))
        << View()->url().toString().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return PageLoaded(QStringLiteral("document.readyState === 'complete'")); }, 15000));

    // A frame of the page asks first: nothing reaches the window.
    View()->page()->runJavaScript(
        QStringLiteral("var f = document.createElement('iframe');"
                       "f.srcdoc = \"<script>location.href='hostapp:x?action=from_frame'</script>\";"
                       "document.body.appendChild(f);"));
    WaitUntil([] { return false; }, 800);
    EXPECT_TRUE(Win->LastHostCall().isEmpty()) << Win->LastHostCall().toStdString();

    View()->page()->runJavaScript(QStringLiteral("location.href = 'hostapp:x?action=a&&tab=b'"));
    ASSERT_TRUE(WaitUntil([&] { return !Win->LastHostCall().isEmpty(); }, 5000));
    EXPECT_EQ(Win->LastHostCall(), QStringLiteral("hostapp:x?action=a&&tab=b"));
    EXPECT_EQ(Win->LastHostCallLines(), (QStringList{QStringLiteral("action=a"), QStringLiteral("tab=b")}));
    // The call was cancelled: the start page is still shown.
    EXPECT_TRUE(View()->url().toString().endsWith(QStringLiteral("recentfiles.html")));
    // The home page's offline copy is shown by its side cell.
    Win->LoadWebPage(0);
    EXPECT_TRUE(
        WaitUntil([&] { return View()->url().toString().endsWith(QStringLiteral("web/Offline/index.html")); }, 15000));
}

// WebEngine's processes take most of a second to come up: the window shows first, with the page
// host's place empty, and the host starts once the window takes input.
TEST_F(WebFaceTest, ThePageHostStartsOnlyOnceTheWindowShows)
{
    Win = std::make_unique<TKestoProtoMainFrm>(QString());
    EXPECT_EQ(Win->Browser(), nullptr);
    auto* view = Win->findChild<QWebEngineView*>(QStringLiteral("wBrowser"));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isHidden());
    Win->resize(1200, 800);
    Win->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Win.get()));
    ASSERT_TRUE(WaitUntil([&] { return Win->Browser() != nullptr; }, 15000));
    EXPECT_EQ(View(), view);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(WaitUntil(
        [&] { return view->url().toString().endsWith(QStringLiteral("RecentFiles/recentfiles.html")); }, 15000))
        << view->url().toString().toStdString();
}

// A page asked for before the window has shown starts the host at once and is the page it shows.
TEST_F(WebFaceTest, APageAskedForBeforeTheWindowShowsStartsTheHostAtOnce)
{
    Win = std::make_unique<TKestoProtoMainFrm>(QString());
    ASSERT_EQ(Win->Browser(), nullptr);
    Win->LoadWebPage(0);
    ASSERT_NE(Win->Browser(), nullptr);
    Win->resize(1200, 800);
    Win->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Win.get()));
    EXPECT_TRUE(
        WaitUntil([&] { return View()->url().toString().endsWith(QStringLiteral("web/Offline/index.html")); }, 15000))
        << View()->url().toString().toStdString();
}
