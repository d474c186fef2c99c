// What the web host lets pages do: host calls and installer links are never followed and reach the
// main window only from the main frame of the program's own pages; unknown schemes are refused;
// a repeated request within 10 ms is dropped.
#include "shell/services/HostNavigation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

TEST(HostNavigation, HostCallsAndInstallersAreCancelledAndPostedOnlyFromOwnMainFrames)
{
    // "accept" lets the browser follow the address, "post" hands it to the main window. No row
    // sets both: what is posted is also cancelled.
    struct Case {
        const char* url;
        bool mainFrame;
        bool own;
        bool accept;
        bool post;
    };
    // The marker alone decides, so "?action" is posted although DecodeHostCall would refuse it,
    // and "hostapp:" counts inside a query too. An installer is a web address that ends in ".exe"
    // or ".pkg" in either case: "a.exe?x=1" ends otherwise and is followed like a page, as is the
    // file: row.
    const Case cases[] = {
        {"hostapp:x?action=a&&tab=b", true, true, false, true},
        {"hostapp:x?action", true, true, false, true},
        {"hostapp:x?action=a", false, true, false, false}, // an iframe
        {"hostapp:x?action=a", true, false, false, false}, // a foreign page
        {"https://a/b?x=hostapp:y", true, true, false, true},
        {"https://dl.example/setup.EXE", true, true, false, true},
        {"http://dl.example/a.pkg", true, true, false, true},
        {"https://dl.example/setup.exe", true, false, false, false},
        {"https://dl.example/a.exe?x=1", true, true, true, false},
        {"file:///tmp/tool.exe", true, true, true, false},
        {"https://example.org/", true, false, true, false},
        {"about:blank", false, false, true, false},
        {"mailto:someone@example.org", true, true, false, false},
        {"ms-settings:network", true, true, false, false},
        {"javascript:alert(1)", true, true, false, false},
    };
    for (const Case& c : cases) {
        const TNavigationDecision d = JudgeNavigation(c.url, c.mainFrame, c.own);
        EXPECT_EQ(d.Accept, c.accept) << c.url;
        EXPECT_EQ(d.Post, c.post) << c.url;
    }
}

TEST(HostNavigation, OwnPagesAreTrustedFilesAndTheProductHost)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkpath("Offline");
    QDir(root.path()).mkpath("Other");
    // Tells whether the file was really written, so that a failed set-up is not taken for a
    // refused page.
    auto touch = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("<html></html>") > 0;
    };
    const QString offline = root.filePath("Offline");
    ASSERT_TRUE(touch(offline + "/home.html"));
    ASSERT_TRUE(touch(root.filePath("Other/evil.html")));
    // The link's path lies inside the trusted folder while its target does not, so comparing path
    // texts is not enough; the real file has to be looked up.
    ASSERT_TRUE(QFile::link(root.filePath("Other/evil.html"), offline + "/link.html"));
    const QStringList trusted{offline};
    const QString host = "www.product.test";

    EXPECT_TRUE(IsOwnPage(QUrl::fromLocalFile(offline + "/home.html"), trusted, host));
    EXPECT_FALSE(IsOwnPage(QUrl::fromLocalFile(offline + "/../Other/evil.html"), trusted, host));
    EXPECT_FALSE(IsOwnPage(QUrl::fromLocalFile(offline + "/link.html"), trusted, host)); // leads out
    EXPECT_FALSE(IsOwnPage(QUrl::fromLocalFile(root.filePath("Other/evil.html")), trusted, host));
    // "OfflineSibling" begins with the trusted folder's path but is another folder, so the match
    // must end at a path separator.
    EXPECT_FALSE(IsOwnPage(QUrl::fromLocalFile(offline + "Sibling/x.html"), trusted, host));

    EXPECT_TRUE(IsOwnPage(QUrl("https://www.product.test/kvr/home"), trusted, host));
    EXPECT_TRUE(IsOwnPage(QUrl("https://WWW.Product.Test/"), trusted, host));
    // From here one thing at a time differs from the accepted address: scheme, port, a longer host
    // that merely begins with ours, a user name, and last no product host at all.
    EXPECT_FALSE(IsOwnPage(QUrl("http://www.product.test/"), trusted, host));
    EXPECT_FALSE(IsOwnPage(QUrl("https://www.product.test:8443/"), trusted, host));
    EXPECT_FALSE(IsOwnPage(QUrl("https://www.product.test.evil.example/"), trusted, host));
    EXPECT_FALSE(IsOwnPage(QUrl("https://user@www.product.test/"), trusted, host));
    EXPECT_FALSE(IsOwnPage(QUrl("https://www.product.test/"), trusted, QString()));
    EXPECT_FALSE(IsOwnPage(QUrl(), trusted, host));
}

TEST(HostNavigation, RepeatWithinTenMillisecondsIsDropped)
{
    int64_t now = 1000;
    TRequestDebounce d;
    // The clock reads "now" by reference, so the test moves time by changing the variable and
    // needs no sleep.
    d.SetClock([&now] { return now; });
    EXPECT_TRUE(d.AcceptRequest("hostapp:x?action=a"));
    now += 9;
    // 1009 - 1000 is 9 ms, too soon. The refused request does not restart the wait, or the one at
    // 1010 would be refused as well.
    EXPECT_FALSE(d.AcceptRequest("hostapp:x?action=a"));
    now += 1; // 10 ms after the first accepted one
    EXPECT_TRUE(d.AcceptRequest("hostapp:x?action=a"));
    EXPECT_TRUE(d.AcceptRequest("hostapp:x?action=b")); // another request at once
    // Same millisecond as the last accepted "a", yet accepted: just the latest request is
    // remembered, and that was "b".
    EXPECT_TRUE(d.AcceptRequest("hostapp:x?action=a"));
}
