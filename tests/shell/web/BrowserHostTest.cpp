// The web page host in a real Qt WebEngine page (offscreen, offline pages only): host calls from
// the main frame of the program's own pages are cancelled and posted once; malformed ones are
// posted undecoded; an iframe, a foreign page or a redirect posts nothing; installer links are
// cancelled; unknown schemes go nowhere; the host's scripts reach window.handleHostAppMessage.
#include "shell/web/WebView.h"
#include "shell/web/BrowserHost.h"

#include "foundation/hub/MessageBus.h"

#include <QApplication>
#include <QDir>
#include <QtCore/qtestsupport_core.h>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {
// The engine's switches must be set before it starts; the page-view module is the build's.
const bool KEngineReady = [] {
    // The final 0 keeps a value that the environment already holds. The lambda runs while the
    // program's statics are set up, hence before the first test can start the engine.
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    SetWebViewModulePath(QStringLiteral(CORVANE_WEBVIEW_MODULE));
    return true;
}();

// Events keep running while it waits, which the engine needs to make progress. It returns as soon
// as the predicate holds and gives false on time-out.
template <class Pred>
bool WaitFor(Pred pred, int ms)
{
    return QTest::qWaitFor(pred, ms);
}

// The predicate never holds, so this runs events for the full time. Tests that expect no post use
// it to give an unwanted one the chance to arrive.
void Pump(int ms)
{
    WaitFor([] { return false; }, ms);
}

// Each test gets its own folder tree, browser and list of posts. A test loads a page, sets
// location.href through Run and then looks at Posts, with StillLoaded telling whether the page
// survived the attempt.
class BrowserHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(KEngineReady);
        ASSERT_TRUE(Root.isValid());
        QDir(Root.path()).mkpath("Offline");
        QDir(Root.path()).mkpath("Foreign");
        Offline = Root.filePath("Offline");
        TBrowserSettings s;
        s.StorageName.clear(); // nothing stored by tests
        // Only Offline is listed; Foreign sits beside it and supplies the pages that have no right
        // to call the host.
        s.TrustedFolders = {Offline};
        s.ProductHost = "www.product.test";
        Parent.resize(400, 300);
        Browser = std::make_unique<TBrowser>(&Parent, &Parent, QString(), s);
        ASSERT_NE(Browser->View(), nullptr);
        // The bus is global and the handler captures the fixture, so TearDown has to unsubscribe
        // before the fixture goes.
        TMessageBus::Global().Subscribe(this, URLNOTIFYMSG, [this](const QString& t) { Posts.append(t); });
    }
    void TearDown() override
    {
        TMessageBus::Global().Unsubscribe(this);
        Browser.reset();
    }
    // Writes the page and returns its full path; the folder must exist, which SetUp sees to. The
    // script at the end sets window.marker, which a different document would lack, and StillLoaded
    // relies on that.
    QString Page(const QString& folder, const QString& name, const QString& body)
    {
        const QString path = Root.filePath(folder + "/" + name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(("<!doctype html><html><head><meta charset='utf-8'></head><body>" + body +
                 "<script>window.marker = 1;</script></body></html>")
                    .toUtf8());
        return path;
    }
    // Gives the page's own load result, or false when nothing finishes within 15 seconds, since ok
    // starts as false.
    bool Load(const QString& path)
    {
        bool done = false, ok = false;
        // Set before the load starts, so that a quick finish is not missed, and removed afterwards
        // because it refers to locals of this call.
        Browser->OnLoadFinished = [&](bool r) {
            done = true;
            ok = r;
        };
        Browser->SetURL(path);
        WaitFor([&] { return done; }, 15000);
        Browser->OnLoadFinished = nullptr;
        return ok;
    }
    // Turns the engine's delayed answer into a plain return value. On time-out the result stays an
    // invalid QVariant, whose toBool() is false, so StillLoaded then counts the page as lost.
    QVariant Run(const QString& js)
    {
        QVariant result;
        bool done = false;
        Browser->View()->RunJavaScript(js, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        WaitFor([&] { return done; }, 10000);
        return result;
    }
    // Unlike Load, it tells only whether loading ended, not whether it succeeded.
    bool LoadGenerated(const QString& html)
    {
        bool done = false;
        Browser->OnLoadFinished = [&](bool) { done = true; };
        Browser->SetHtml(html);
        WaitFor([&] { return done; }, 15000);
        Browser->OnLoadFinished = nullptr;
        return done;
    }
    // The page is still the one that was loaded (the navigation was cancelled).
    bool StillLoaded() { return Run("window.marker === 1").toBool(); }

    QTemporaryDir Root;
    QString Offline;
    QWidget Parent;
    std::unique_ptr<TBrowser> Browser;
    QStringList Posts;
};
} // namespace

TEST_F(BrowserHost, AnOfflinePagesHostCallIsCancelledAndReachesTheHost)
{
    ASSERT_TRUE(Load(Page("Offline", "home.html", "home")));
    // The value of the script does not matter here; the assignment starts the navigation that the
    // host has to catch.
    Run("location.href = 'hostapp:x?action=a&&tab=b'");
    ASSERT_TRUE(WaitFor([&] { return !Posts.isEmpty(); }, 30000));
    EXPECT_EQ(Posts, QStringList{"hostapp:x?action=a&&tab=b"});
    QStringList lines;
    ASSERT_TRUE(TBrowser::DecodeHostCall(Posts.first(), lines));
    // The part up to the question mark is dropped and the rest split at the double ampersand, so
    // this call gives two lines.
    EXPECT_EQ(lines, (QStringList{"action=a", "tab=b"}));
    EXPECT_TRUE(StillLoaded());
    EXPECT_TRUE(Browser->GetCurrURL().endsWith("/Offline/home.html"));
}

TEST_F(BrowserHost, AMalformedHostCallIsCancelledAndPostedButNotDecoded)
{
    ASSERT_TRUE(Load(Page("Offline", "home.html", "home")));
    // The argument has no equals sign, which makes the call malformed. It is still posted as it
    // stands, and it is left to DecodeHostCall to turn it down.
    Run("location.href = 'hostapp:x?action'");
    ASSERT_TRUE(WaitFor([&] { return !Posts.isEmpty(); }, 30000));
    EXPECT_EQ(Posts, QStringList{"hostapp:x?action"});
    QStringList lines;
    EXPECT_FALSE(TBrowser::DecodeHostCall(Posts.first(), lines));
    EXPECT_TRUE(StillLoaded());
}

TEST_F(BrowserHost, AnIframePostsNothing)
{
    ASSERT_TRUE(
        Load(Page("Offline", "frames.html",
                  "<iframe srcdoc=\"<script>location.href='hostapp:x?action=from_frame'</script>\"></iframe>")));
    // Gives the frame's script time to run and a wrongly accepted call time to arrive before the
    // main frame makes its own.
    Pump(800);
    // The main frame's call afterwards arrives alone: the frame's was refused, not late.
    Run("location.href = 'hostapp:x?action=from_main'");
    ASSERT_TRUE(WaitFor([&] { return !Posts.isEmpty(); }, 30000));
    // A second pause catches a straggler that comes after the main frame's post, so the list below
    // is complete.
    Pump(200);
    EXPECT_EQ(Posts, QStringList{"hostapp:x?action=from_main"});
}

TEST_F(BrowserHost, AForeignPagePostsNothing)
{
    // The page itself loads although its folder is not listed; only its calls to the host are
    // refused.
    ASSERT_TRUE(Load(Page("Foreign", "evil.html", "evil")));
    Run("location.href = 'hostapp:x?action=open_link_in_browser&&url=file:///etc/passwd'");
    // An installer link is the other kind of navigation that gets posted for the program's own
    // pages, so it is tried from here as well.
    Run("location.href = 'https://dl.invalid/setup.EXE'");
    Pump(1000);
    EXPECT_TRUE(Posts.isEmpty());
    EXPECT_TRUE(StillLoaded()); // and nothing was followed
}

TEST_F(BrowserHost, ARedirectToAHostCallPostsNothing)
{
    // A loop-back web server that sends every request on to a host call.
    QTcpServer server;
    // Port 0 lets the system pick a free one, which serverPort() then reports, so parallel runs do
    // not collide.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    int served = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        // One signal can stand for several waiting connections, so they are taken until none is
        // left.
        while (QTcpSocket* s = server.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, &served] {
                // A request may arrive in pieces. They are collected in a property of the socket
                // until the blank line that ends the headers, and only then is it answered.
                s->setProperty("req", s->property("req").toByteArray() + s->readAll());
                if (!s->property("req").toByteArray().contains("\r\n\r\n"))
                    return;
                ++served;
                s->write("HTTP/1.1 302 Found\r\nLocation: hostapp:x?action=open_link_in_browser&&url=x\r\n"
                         "Content-Length: 0\r\nConnection: close\r\n\r\n");
                // The socket closes only after the written answer has gone out, so the reply is
                // not cut short.
                s->disconnectFromHost();
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    // From a generated page: local files may not reach the network at all.
    ASSERT_TRUE(LoadGenerated("<html><body>generated</body></html>"));
    Run(QString("location.href = 'http://127.0.0.1:%1/go'").arg(server.serverPort()));
    // Without proof that the server was asked, an empty list of posts would say nothing about the
    // redirect.
    ASSERT_TRUE(WaitFor([&] { return served > 0; }, 30000));
    Pump(800);
    EXPECT_TRUE(Posts.isEmpty());
}

TEST_F(BrowserHost, AWayOutThatEndsAsADownloadLeavesTheOwnPageItsHostCalls)
{
    // The answer is a file to save: the page stays, and so must its right to call the host.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    int served = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = server.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, &served] {
                s->setProperty("req", s->property("req").toByteArray() + s->readAll());
                if (!s->property("req").toByteArray().contains("\r\n\r\n"))
                    return;
                ++served;
                // The attachment header makes the engine treat the answer as a download instead of
                // a new page; the length of 3 matches the body "abc".
                s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                         "Content-Disposition: attachment; filename=x.bin\r\nContent-Length: 3\r\n"
                         "Connection: close\r\n\r\nabc");
                s->disconnectFromHost();
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    // A generated page: local files may not reach the network at all.
    ASSERT_TRUE(LoadGenerated("<html><body>generated<script>window.marker = 1;</script></body></html>"));
    Run(QString("location.href = 'http://127.0.0.1:%1/file.bin'").arg(server.serverPort()));
    ASSERT_TRUE(WaitFor([&] { return served > 0; }, 30000));
    Pump(800);
    // Checked before the host call, so that a failure here points to a lost page and not to a lost
    // right.
    ASSERT_TRUE(StillLoaded());
    Run("location.href = 'hostapp:x?action=after'");
    ASSERT_TRUE(WaitFor([&] { return !Posts.isEmpty(); }, 30000));
    EXPECT_EQ(Posts, QStringList{"hostapp:x?action=after"});
}

TEST_F(BrowserHost, InstallerLinksOfOwnPagesAreCancelledAndPosted)
{
    ASSERT_TRUE(Load(Page("Offline", "home.html", "home")));
    // The ending is in capitals, so the test also shows that installer links are recognised
    // whatever their case.
    Run("location.href = 'https://dl.invalid/Corvane-setup.EXE'");
    ASSERT_TRUE(WaitFor([&] { return !Posts.isEmpty(); }, 30000));
    EXPECT_EQ(Posts, QStringList{"https://dl.invalid/Corvane-setup.EXE"});
    EXPECT_TRUE(StillLoaded());
}

TEST_F(BrowserHost, UnknownSchemesGoNowhere)
{
    ASSERT_TRUE(Load(Page("Offline", "home.html", "home")));
    Run("location.href = 'corvane-unknown:do-something'");
    // mailto is a well-known scheme, yet it is treated like the invented one: neither posted nor
    // followed.
    Run("location.href = 'mailto:someone@example.org'");
    Pump(600);
    EXPECT_TRUE(Posts.isEmpty());
    EXPECT_TRUE(StillLoaded());
}

TEST_F(BrowserHost, AGeneratedPageIsTheProgramsOwn)
{
    // This page comes from SetHtml and lies in no listed folder, but it still counts as the
    // program's own.
    ASSERT_TRUE(LoadGenerated("<html><body>recent files</body></html>"));
    Run("location.href = 'hostapp:x?action=do_recent_file&&key=%2Ftmp%2Fa.kvr'");
    ASSERT_TRUE(WaitFor([&] { return !Posts.isEmpty(); }, 30000));
    // The key keeps its %2F escapes: the post carries the address as written, without decoding it.
    EXPECT_EQ(Posts, QStringList{"hostapp:x?action=do_recent_file&&key=%2Ftmp%2Fa.kvr"});
}

TEST_F(BrowserHost, TheSignInScriptReachesThePagesEntryPoint)
{
    ASSERT_TRUE(Load(Page("Offline", "account.html",
                          "<script>window.got = null; window.handleHostAppMessage = function (m) {"
                          " window.got = JSON.stringify(m); };</script>")));
    ASSERT_TRUE(Browser->ExecJS(HostScriptSignIn()));
    // ExecJS reports only success, so the page is asked repeatedly until its handler has stored
    // the message.
    ASSERT_TRUE(WaitFor([&] { return Run("window.got").toString().contains("sign_in_user"); }, 30000));
    EXPECT_EQ(Run("window.got").toString(), R"({"action":"sign_in_user","data":{}})");

    ASSERT_TRUE(Browser->ExecJS(HostScriptUpdateLanguage("de")));
    // The sign-in message is still in window.got at first, so the wait looks for the new action's
    // name and not just for any value.
    ASSERT_TRUE(WaitFor([&] { return Run("window.got").toString().contains("update_user_language"); }, 30000));
    EXPECT_EQ(Run("window.got").toString(), R"({"action":"update_user_language","data":{"language_code":"de"}})");
}

TEST(HostScripts, AreTheExactTextsAndRefuseALanguageCodeThatIsNotOne)
{
    EXPECT_EQ(HostScriptSignIn(), R"(window.handleHostAppMessage({"action": "sign_in_user","data": {}}))");
    EXPECT_EQ(HostScriptSignOut(), R"(window.handleHostAppMessage({"action": "sign_out_user","data": {}}))");
    EXPECT_EQ(HostScriptUpdateLanguage("fr"),
              "window.handleHostAppMessage({ action: 'update_user_language', data: { language_code: 'fr' }});");
    // The quote would end the string in the script and let the rest run as code, so such a
    // language code gives an empty script.
    EXPECT_EQ(HostScriptUpdateLanguage("x'}});alert(1);//"), "");
    EXPECT_EQ(HostScriptUpdateLanguage(""), "");
}

TEST(BrowserWithoutView, DoesNothingAndExecJsStillAnswersTrue)
{
    // Without parent widgets no view is created, and every call below has to cope with that.
    TBrowser b(nullptr, nullptr, "https://www.product.test/");
    EXPECT_EQ(b.View(), nullptr);
    EXPECT_TRUE(b.ExecJS("1"));
    EXPECT_EQ(b.GetCurrURL(), "");
    // These two calls return nothing to compare; they only have to come back without a view to act
    // on.
    b.SetURL("https://x/");
    b.SetVisibleState(false);
}
