// The online service object and its HTTP helpers against a loop-back HTTPS server: version order,
// the update list read as JSON or refused, the newest package of our platform, the one-minute
// online cache, https-only addresses, the language code kept across runs, and downloads that leave
// no file behind when they fail.
#include "shell/services/KestoAPIUtils.h"
#include "support/Installed.h"

#include "LoopbackHttps.h"
#include "platform/Exceptions.h"
#include "shell/services/GetHttpUtils.h"
#include "shell/services/KestoUserStateUtils.h"
#include "shell/services/ShellSettings.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

TEST(VersionOrder, ComparesThreeNumbersPartByPart)
{
    struct Case {
        const char* a;
        const char* b;
        bool smaller;
    };
    // Parts compare as numbers: 9 is below 10 although "9" sorts after "1" as text. The first part
    // that differs decides, so 2.0.0 is not below 1.99.99.
    const Case cases[] = {
        {"1.2.9", "1.2.10", true},     {"1.9.9", "1.10.0", true},     {"2.0.0", "2.0.0", false},
        {"1.2.3.9", "1.2.3.1", false}, {"1.2.3.1", "1.2.3.9", false}, // the fourth part is ignored
        {"1.2", "1.0.3", true},                                       // 1.2 reads as 1, 0, 2
        {"7", "0.0.8", true},                                         // 7 reads as 0, 0, 7
        {"1.2.12rc", "1.2.13", true},  {"", "0.0.1", true},           {"0.0.1", "", false},
        {" 3.1.0", "3.1.1", true},     {"2.0.0", "1.99.99", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TKestoApi::aStrVersionIsSmaller(c.a, c.b), c.smaller) << c.a << " < " << c.b;
}

TEST(UpdateList, ReadsPackagesAndRefusesWhatIsNotJson)
{
    const auto list = TKestoApi::BuildSoftwareVersionInfoList(R"({"data":[{"id":7,"name":"Corvane",
        "platform":"Windows","version":"1.4.2","released_date":"2026-03-01T10:00:00Z","is_latest":true,
        "url":"https://dl.example/c.exe","force_update":false,"release_notes_text":{"lines":["a","b"]}}]})");
    // Ends the test on any other count, because the lines below index the first entry.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->ID, 7);
    EXPECT_EQ(list[0]->Version, "1.4.2");
    EXPECT_TRUE(list[0]->IsLatest);
    // The "Z" in the text means UTC, so the result does not depend on the machine's time zone.
    EXPECT_EQ(list[0]->ReleaseDate, QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(list[0]->ReleaseNotesText.lines, (QStringList{"a", "b"}));

    // JSON null is a valid answer without packages. A top-level array is valid JSON as well but
    // has the wrong shape, and it throws just as the HTML page does.
    EXPECT_TRUE(TKestoApi::BuildSoftwareVersionInfoList("null").empty());
    EXPECT_THROW(TKestoApi::BuildSoftwareVersionInfoList("<html>502 Bad Gateway</html>"), EConvertError);
    EXPECT_THROW(TKestoApi::BuildSoftwareVersionInfoList("[1,2]"), EConvertError);
}

// Each test gets a new server, cache folder and service object, so kept answers and request counts
// start from nothing.
class OnlineServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Server.Ok)
            CORVANE_NOT_INSTALLED("no loop-back HTTPS server (openssl missing?)");
        ASSERT_TRUE(Cache.isValid());
        Api = std::make_unique<TKestoApi>(Cache.path());
        TOnlineAddresses a = TOnlineAddresses::Defaults();
        // Just scheme, host and port: the request path is TKestoApi::KUpdatePath, the key under
        // which SetList stores its answer.
        a.UpdateServer = Server.Url("");
        a.OnlineProbe = Server.Url("/probe");
        Api->SetAddresses(a);
        // The running version that the packages in these tests are measured against.
        Api->SetVersionOverride("1.2.3");
        // Time stands still at Now until a test adds to it, in milliseconds, so the sixty-second
        // rule can be tested without waiting.
        Api->SetClock([this] { return Now; });
        Server.Answers["/probe"] = {200, "<html>hello</html>"};
    }
    // Replaces the answer for the requests that follow; the status can be an error while the body
    // is still a list.
    void SetList(const QByteArray& json, int status = 200) { Server.Answers[TKestoApi::KUpdatePath] = {status, json}; }

    TLoopbackHttps Server;
    // Declared before Api, so it is destroyed after it: the state Api writes when freed still
    // finds its folder.
    QTemporaryDir Cache;
    std::unique_ptr<TKestoApi> Api;
    int64_t Now = 5000;
};

TEST_F(OnlineServices, TheNewestPackageOfOurPlatformWinsAndTheEarliestAmongEquals)
{
    // Package 1 equals the running 1.2.3 and is no update. Package 2 has the highest number, but
    // "windows" does not match "Windows", as case counts. Package 3 then leads with 1.3.0, package
    // 4 is equal and does not replace it, and package 5 with 1.2.4 is lower.
    SetList(R"({"data":[
        {"id":1,"platform":"Windows","version":"1.2.3","url":"https://a/1"},
        {"id":2,"platform":"windows","version":"9.9.9","url":"https://a/2"},
        {"id":3,"platform":"Windows","version":"1.3.0","url":"https://a/3"},
        {"id":4,"platform":"Windows","version":"1.3.0","url":"https://a/4"},
        {"id":5,"platform":"Windows","version":"1.2.4","url":"https://a/5"}]})");
    auto p = Api->GetLatestUpdateVersion();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->ID, 3);

    // The list is asked for again on each check, so the new answer counts at once although the
    // clock has not moved.
    SetList(R"({"data":[{"id":1,"platform":"Windows","version":"1.2.3","url":"https://a/1"}]})");
    EXPECT_FALSE(Api->GetLatestUpdateVersion()); // only the running version itself

    SetList("");
    EXPECT_FALSE(Api->GetLatestUpdateVersion()); // an empty answer
}

TEST_F(OnlineServices, AnyBodyIsReadWhateverTheStatus)
{
    // Status 500 with a proper list in the body: the package is still found, so the status does
    // not enter the decision.
    SetList(R"({"data":[{"id":9,"platform":"Windows","version":"2.0.0","url":"https://a/9"}]})", 500);
    auto p = Api->GetLatestUpdateVersion();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->ID, 9);
}

TEST_F(OnlineServices, ANonJsonAnswerMakesTheCheckFail)
{
    SetList("<html>Service Unavailable</html>", 503);
    // It is the body that throws here, not the 503. RunUpdateCheck below turns the same exception
    // into Failed and hands out no package.
    EXPECT_THROW(Api->GetLatestUpdateVersion(), EConvertError);
    std::unique_ptr<TSoftwareVersionInfo> pkg;
    EXPECT_EQ(RunUpdateCheck(*Api, pkg), TUpdateCheckResult::Failed);
    EXPECT_FALSE(pkg);
}

TEST_F(OnlineServices, UpdateCheckOutcomes)
{
    std::unique_ptr<TSoftwareVersionInfo> pkg;
    SetList(R"({"data":[{"id":1,"platform":"Windows","version":"1.3.0","url":"https://dl.example/c.exe"}]})");
    EXPECT_EQ(RunUpdateCheck(*Api, pkg), TUpdateCheckResult::Available);
    ASSERT_TRUE(pkg);
    EXPECT_EQ(pkg->URL, "https://dl.example/c.exe");

    // The package is newer than the running version, yet the result is Failed and not UpToDate, so
    // the user is not told that all is current.
    SetList(R"({"data":[{"id":1,"platform":"Windows","version":"1.3.0","url":"http://dl.example/c.exe"}]})");
    EXPECT_EQ(RunUpdateCheck(*Api, pkg), TUpdateCheckResult::Failed); // never opened without https

    SetList(R"({"data":[]})");
    EXPECT_EQ(RunUpdateCheck(*Api, pkg), TUpdateCheckResult::UpToDate);

    Server.Answers.remove("/probe");
    // The first check left an "online" answer that holds for a minute. Without this step the
    // removed probe would go unnoticed and the result would still be UpToDate.
    Now += 61000;
    EXPECT_EQ(RunUpdateCheck(*Api, pkg), TUpdateCheckResult::Offline);
}

TEST_F(OnlineServices, TheOnlineProbeIsKeptForSixtySeconds)
{
    EXPECT_TRUE(Api->WasOnline()); // no probe yet: WasOnline probes
    EXPECT_EQ(Api->ProbeCount(), 1);
    // The probe began at 5000, so this is 64000: 59 s later, and the kept answer serves without a
    // request.
    Now += 59000;
    EXPECT_TRUE(Api->IsOnline());
    EXPECT_EQ(Api->ProbeCount(), 1);
    EXPECT_EQ(Server.Requests.count("/probe"), 1);
    Now += 2000;                     // 61 s after the first probe began
    Server.Answers.remove("/probe"); // a 404 with an empty body: offline
    EXPECT_FALSE(Api->IsOnline());
    EXPECT_EQ(Api->ProbeCount(), 2);
    // With an answer at hand WasOnline repeats it and does not probe, so the count stays at 2.
    EXPECT_FALSE(Api->WasOnline());
    EXPECT_EQ(Api->ProbeCount(), 2);
}

// The probe without waiting answers from the event loop as IsOnline would, shares its count and its
// sixty seconds, answers the last answer while it is out, and calls nobody whose context has gone.
TEST_F(OnlineServices, TheOnlineProbeWithoutWaitingAnswersAsIsOnline)
{
    QObject context;
    QList<bool> answers;
    // Collects the answers in the order they come, which tells an answer given at once from one
    // given later by the event loop.
    auto ask = [&](QObject* c) { Api->IsOnlineLater(c, [&](bool online) { answers << online; }); };
    ask(&context);
    EXPECT_TRUE(Api->OnlineProbeOut());
    EXPECT_TRUE(answers.isEmpty()); // not inside the call
    // Nothing has been learned yet, so the last answer is false, although the server would answer
    // with a page.
    EXPECT_FALSE(Api->IsOnline());  // while it is out: the last answer, no second request
    ask(&context);                  // likewise
    // This false belongs to the second request. The first is still waiting for the probe and gets
    // its true afterwards, so the later request is answered first.
    EXPECT_EQ(answers, QList<bool>{false});
    // Waiting has to run the event loop, because the server answers from this same thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, 20000));
    EXPECT_EQ(answers, (QList<bool>{false, true}));
    EXPECT_FALSE(Api->OnlineProbeOut());
    EXPECT_EQ(Api->ProbeCount(), 1);
    EXPECT_EQ(Server.Requests.count("/probe"), 1);
    EXPECT_TRUE(Api->IsOnline()); // kept
    ask(&context);                // kept: at once
    EXPECT_EQ(answers.size(), 3);
    EXPECT_TRUE(answers.last());

    // Past the sixty seconds, so the next question sends a new probe instead of repeating the kept
    // answer.
    Now += 61000;
    Server.Answers.remove("/probe"); // a 404 with an empty body: offline
    {
        // Destroyed at the closing brace while its probe is still out. The lambda must not run
        // then, but the probe itself goes on and its result is kept.
        QObject gone;
        ask(&gone);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Api->OnlineProbeOut(); }, 20000));
    EXPECT_EQ(answers.size(), 3); // its context went first
    // Comes from the probe whose caller has gone; the counts below stay at 2, so no third request
    // was made.
    EXPECT_FALSE(Api->IsOnline());
    EXPECT_EQ(Api->ProbeCount(), 2);
    EXPECT_EQ(Server.Requests.count("/probe"), 2);
}

TEST_F(OnlineServices, OnlyHttpsAddressesAreAsked)
{
    EXPECT_EQ(Api->DownloadFromAPI(Server.Url("/probe")), "<html>hello</html>");
    // Same host, port and path with just the scheme changed. A refused address gives empty text
    // and no exception, so a caller cannot tell it from an empty answer.
    QString plain = Server.Url("/probe");
    plain.replace("https:", "http:");
    EXPECT_EQ(Api->DownloadFromAPI(plain), "");
    EXPECT_EQ(Api->DownloadFromAPI(""), "");
    EXPECT_EQ(Server.Requests.count("/probe"), 1);
}

TEST(OnlineState, TheLanguageCodeAndAddressesAreKeptAcrossRuns)
{
    // Both objects use this folder. The first must be gone before the second is made, since its
    // state reaches the file when it is freed.
    QTemporaryDir cache;
    {
        TKestoApi api(cache.path());
        EXPECT_EQ(api.GetUserLangCode(), "");
        api.SetUserLangCode("de");
        // Changes one address in a copy and sets the whole group again, so the other addresses
        // keep their values.
        TOnlineAddresses a = api.Addresses();
        a.UpdateServer = "https://updates.test";
        api.SetAddresses(a);
    } // written when freed
    TKestoApi again(cache.path());
    EXPECT_EQ(again.GetUserLangCode(), "de");
    EXPECT_EQ(again.Addresses().UpdateServer, "https://updates.test");
    EXPECT_TRUE(QFile(again.StateFile()).exists());
}

TEST(PackageUrl, OnlyHttpsWithAHostIsHandedToTheDesktop)
{
    // Each refused address below breaks one rule: wrong scheme, no host between the slashes, or a
    // user name and password in front of the host.
    EXPECT_TRUE(IsSafePackageUrl("https://dl.example/Corvane-1.3.0.exe"));
    EXPECT_FALSE(IsSafePackageUrl("http://dl.example/Corvane.exe"));
    EXPECT_FALSE(IsSafePackageUrl("file:///tmp/x.exe"));
    EXPECT_FALSE(IsSafePackageUrl("https:///nohost"));
    EXPECT_FALSE(IsSafePackageUrl("https://user:pw@dl.example/x"));
    EXPECT_FALSE(IsSafePackageUrl("javascript:alert(1)"));
}

class Downloads : public OnlineServices {};

TEST_F(Downloads, AFileIsWrittenWhole)
{
    Server.Answers["/a.svg"] = {200, "<svg/>"};
    const QString target = Cache.filePath("a.svg");
    ASSERT_TRUE(DownloadURLToFile(Server.Url("/a.svg"), target));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "<svg/>");
}

TEST_F(Downloads, FailuresLeaveNoFileAndAnEmptyUrlTouchesNothing)
{
    const QString target = Cache.filePath("t.svg");
    // Puts an older file in place, so the checks can tell "left alone" from "removed".
    auto put = [&target] {
        QFile f(target);
        f.open(QIODevice::WriteOnly);
        f.write("old");
    };
    put();
    // With no address nothing is attempted, so the older file stays. Each failure after this one
    // removes it, so a caller must not count on the previous copy surviving a failed download.
    EXPECT_FALSE(DownloadURLToFile("", target));
    EXPECT_TRUE(QFile::exists(target));

    EXPECT_FALSE(DownloadURLToFile(Server.Url("/missing"), target)); // 404, empty body
    EXPECT_FALSE(QFile::exists(target));

    put();
    QString plain = Server.Url("/a.svg");
    plain.replace("https:", "http:");
    EXPECT_FALSE(DownloadURLToFile(plain, target)); // https required
    EXPECT_FALSE(QFile::exists(target));

    // 5000 bytes against a limit of 1000. The target is already gone by now, so a file found
    // afterwards could only be a part of this download.
    Server.Answers["/big"] = {200, QByteArray(5000, 'x')};
    THttpLimits small;
    small.MaxBytes = 1000;
    EXPECT_FALSE(DownloadURLToFile(Server.Url("/big"), target, true, small));
    EXPECT_FALSE(QFile::exists(target));
}

TEST(HttpTimeouts, ASilentServerEndsInTime)
{
    // The system completes the connection, so the client gets past connecting and then waits in
    // the TLS handshake; the time-out has to cover that phase too.
    QTcpServer silent; // accepts, never answers the TLS hello
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    THttpLimits limits;
    limits.TimeoutMs = 300;
    QElapsedTimer t;
    t.start();
    QString text;
    EXPECT_FALSE(HttpGetText(QString("https://127.0.0.1:%1/x").arg(silent.serverPort()), text, limits));
    EXPECT_TRUE(text.isEmpty());
    // Ends by its 300 ms time-out (a coarse timer may fire 5% early), well before fifty times it.
    EXPECT_GE(t.elapsed(), 280);
    EXPECT_LT(t.elapsed(), 50 * 300);
}

TEST_F(Downloads, AMissingAvatarPictureIsFetchedOnceOverHttps)
{
    Server.Answers["/av/a1.svg"] = {200, "<svg id='a1'/>"};
    TUserAvatarRec user;
    user.avatar = "a1";
    user.avatarUrl = Server.Url("/av/a1.svg");
    // The test does not create this folder; the fetch has to do so before it can write.
    const QString avatars = Cache.filePath("avatars");
    const QString file = FetchAvatarPicture(user, avatars);
    EXPECT_EQ(file, avatars + "/a1.svg");
    // The file on disk is the sole memory of the earlier fetch: a picture that changes under the
    // same avatar name is not loaded again.
    EXPECT_EQ(FetchAvatarPicture(user, avatars), file); // already there: not fetched again
    EXPECT_EQ(Server.Requests.count("/av/a1.svg"), 1);

    // 1048577 bytes, one more than 1 MiB, so the refusal is tested right at the edge.
    Server.Answers["/av/big.svg"] = {200, QByteArray(1024 * 1024 + 1, 'x')};
    user.avatar = "big";
    user.avatarUrl = Server.Url("/av/big.svg");
    EXPECT_EQ(FetchAvatarPicture(user, avatars), ""); // over the cap: no file
    EXPECT_FALSE(QFile::exists(avatars + "/big.svg"));
}
