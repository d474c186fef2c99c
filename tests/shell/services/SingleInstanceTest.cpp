// The hand-over of a second start: the payload's form, the receiver's rules (our tag only, never
// past the byte count, at most 64 KiB, an unterminated string ends at the end), the listener
// (same user only, a dead socket replaced, a live one left alone) and two real processes.
#include "shell/services/SingleInstance.h"

#include "foundation/ui/WindowMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QtCore/qtestsupport_core.h>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::string_literals;

namespace {
QByteArray Utf16Le(const std::u16string& s)
{
    QByteArray out;
    for (char16_t c : s) {
        out.append(char(c & 0xFF));
        out.append(char(c >> 8));
    }
    return out;
}

QByteArray Header(uint32_t tag, uint32_t count)
{
    QByteArray h(8, '\0');
    qToLittleEndian<uint32_t>(tag, h.data());
    qToLittleEndian<uint32_t>(count, h.data() + 4);
    return h;
}

template <class Pred>
bool WaitFor(Pred pred, int ms)
{
    return QTest::qWaitFor(pred, ms);
}

// A main window stand-in: the message hook with the receiver registered for message 74.
struct TReceiver {
    QWidget Window;
    TMessagingSystem* Msg = new TMessagingSystem(&Window);
    QStringList Opened;
    std::vector<intptr_t> Results;
    TReceiver()
    {
        Msg->RegisterMessageHandler(WM_COPYDATA, [this](TMessage& m) {
            HandleCopyDataMessage(m, [this](const QStringList& s) { Opened.append(s.join(QLatin1Char(' '))); });
            Results.push_back(m.Result);
        });
    }
};
} // namespace

TEST(HandOverPayload, HoldsEveryParameterWithItsNulAndOneMoreNul)
{
    EXPECT_EQ(BuildCopyDataBuffer({"a", "bc"}), Utf16Le(u"a\0bc\0\0"s));
    EXPECT_EQ(BuildCopyDataBuffer({}), Utf16Le(u"\0"s)); // cbData 2
    const QByteArray wire = EncodeHandOver({QString::fromUtf8("d\xC3\xA9")});
    EXPECT_EQ(wire.left(8), Header(KHandOverTag, 8));
    EXPECT_EQ(wire.mid(8), Utf16Le(u"d\u00e9\0\0"s));
}

TEST(HandOverPayload, AnOverLongCommandLineIsCutToTheCapNotHandedOverEmpty)
{
    const QString big(40000, QLatin1Char('x')); // 80 KB of UTF-16
    const QByteArray wire = EncodeHandOver({big, QStringLiteral("y")});
    ASSERT_EQ(wire.size(), qsizetype(KHandOverMaxBytes));
    const QStringList strings = CopyDataStrings(wire.constData() + 8, uint32_t(wire.size() - 8));
    ASSERT_EQ(strings.size(), 1);
    const QString joined = strings.front();
    EXPECT_EQ(joined, big.left(joined.size()));
    EXPECT_GT(joined.size(), 30000); // no path is that long: the receiver refuses it
    EXPECT_EQ(HandOverBytesWanted(wire), wire.size());
}

TEST(HandOverPayload, StringsAreReadInOrderAndNeverPastTheCount)
{
    struct Case {
        std::u16string buffer;
        uint32_t count; // bytes the reader may use
        QStringList strings;
    };
    const Case cases[] = {
        {u"C:\\My\0Design\0File.kvr\0\0"s, 0, {"C:\\My", "Design", "File.kvr"}},
        {u"\0"s, 0, {}},
        {u"one\0\0two\0\0"s, 0, {"one"}}, // the first empty string ends the list
        {u"abc"s, 0, {"abc"}},            // unterminated: ends at the end
        {u"abc\0def"s, 0, {"abc", "def"}},
        {u"abcdef\0\0"s, 6, {"abc"}}, // a count shorter than the text
        {u"ab\0\0"s, 5, {"ab"}},      // an odd last byte is ignored
        {u""s, 0, {}},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = Utf16Le(c.buffer);
        const uint32_t count = c.count ? c.count : uint32_t(bytes.size());
        // Only the counted bytes are handed over, so a read past them would touch freed memory
        // under the sanitizers.
        const QByteArray exact = bytes.left(count);
        EXPECT_EQ(CopyDataStrings(exact.constData(), count), c.strings);
    }
    EXPECT_EQ(CopyDataStrings(nullptr, 10), QStringList());
}

// The parameters joined name one file when that is a file (a name a shell split at its blanks);
// otherwise each parameter names one (a file manager's selected files), in order. Names are made
// absolute in the folder given.
TEST(HandOverPayload, ACommandLineNamesOneSplitFileOrEachParameter)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* n : {"a.kvr", "b.kvr", "my design.kvr", "my", "design.kvr"}) {
        QFile f(dir.filePath(QString::fromUtf8(n)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir("a folder"));
    const QString d = dir.path();
    auto at = [&d](const char* n) { return QDir(d).filePath(QString::fromUtf8(n)); };
    const struct {
        QStringList Params;
        QStringList Files;
    } cases[] = {
        {{}, {}},
        {{""}, {}},
        {{"a.kvr"}, {at("a.kvr")}},
        {{"a.kvr", "b.kvr"}, {at("a.kvr"), at("b.kvr")}},
        {{"b.kvr", "gone.kvr", "a.kvr"}, {at("b.kvr"), at("gone.kvr"), at("a.kvr")}},
        {{"my", "design.kvr"}, {at("my design.kvr")}}, // the joined name wins over its parts
        {{"a", "folder"}, {at("a"), at("folder")}},    // a folder is no file
        // Not cleaned before the file system is asked: through a folder that is missing, "..." is no file.
        {{at("a.kvr"), "", "gone/../b.kvr"}, {at("a.kvr"), d + "/gone/../b.kvr"}},
        {{"a.kvr  gone/../b.kvr"}, {d + "/a.kvr  gone/../b.kvr"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandLineFiles(c.Params, d), c.Files) << c.Params.join('|').toStdString();
}

TEST(HandOverReceiver, OpensOurTagOnlyAndAnswersOne)
{
    QStringList opened;
    auto load = [&opened](const QStringList& t) { opened.append(t); };
    const QByteArray buffer = BuildCopyDataBuffer({"a", "b"});
    TCopyDataStruct cds;
    cds.cbData = uint32_t(buffer.size());
    cds.lpData = buffer.constData();
    TMessage m;
    m.Msg = WM_COPYDATA;
    m.LParam = reinterpret_cast<intptr_t>(&cds);

    cds.dwData = 0x12345678;
    EXPECT_FALSE(HandleCopyDataMessage(m, load));
    EXPECT_EQ(m.Result, 0);
    EXPECT_TRUE(opened.isEmpty());

    cds.dwData = KHandOverTag;
    EXPECT_TRUE(HandleCopyDataMessage(m, load));
    EXPECT_EQ(m.Result, 1);
    EXPECT_EQ(opened, (QStringList{"a", "b"}));

    // The tag is 32 bits zero-extended: a value with high bits set is another tag.
    cds.dwData = (uint64_t(1) << 32) | KHandOverTag;
    EXPECT_FALSE(HandleCopyDataMessage(m, load));
}

class HandOverServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Name = Dir.filePath("handover");
        Server.SetReadTimeout(1500);
        ASSERT_TRUE(Server.Listen(&Receiver.Window, Receiver.Msg, Name));
    }
    // Sends raw bytes as a peer would and waits until the server has closed the connection.
    void Send(const QByteArray& bytes, int pieces = 1)
    {
        QLocalSocket s;
        s.connectToServer(Name);
        ASSERT_TRUE(s.waitForConnected(2000));
        const qsizetype step = (bytes.size() + pieces - 1) / std::max(1, pieces);
        for (qsizetype at = 0; at < bytes.size(); at += step) {
            s.write(bytes.mid(at, step));
            s.flush();
            WaitFor([] { return false; }, 30);
        }
        WaitFor([&s] { return s.state() == QLocalSocket::UnconnectedState; }, 30000);
        WaitFor([] { return false; }, 50); // the delivery runs from the event loop
    }
    QTemporaryDir Dir;
    QString Name;
    TReceiver Receiver;
    TSingleInstanceServer Server;
};

TEST_F(HandOverServer, DeliversAPayloadAsMessage74)
{
    Send(EncodeHandOver({"/home/u/My", "Design.kvr"}));
    EXPECT_EQ(Receiver.Opened, QStringList{"/home/u/My Design.kvr"});
    ASSERT_EQ(Receiver.Results.size(), 1u);
    EXPECT_EQ(Receiver.Results[0], 1);
}

TEST_F(HandOverServer, APayloadInPiecesIsDeliveredOnce)
{
    Send(EncodeHandOver({"piece.kvr"}), 5);
    EXPECT_EQ(Receiver.Opened, QStringList{"piece.kvr"});
}

TEST_F(HandOverServer, AnEmptyCommandLineStillReachesTheWindow)
{
    Send(EncodeHandOver({}));
    EXPECT_EQ(Receiver.Opened, QStringList{""}); // the window refuses it and only comes forward
}

TEST_F(HandOverServer, AnotherTagOrAnOverLongCountOpensNothing)
{
    const QByteArray buffer = BuildCopyDataBuffer({"x.kvr"});
    Send(Header(0xDEADBEEF, uint32_t(buffer.size())) + buffer);
    Send(Header(KHandOverTag, KHandOverMaxBytes) + buffer); // header + count over 64 KiB
    Send(Header(KHandOverTag, 0xFFFFFFF0u) + buffer);
    EXPECT_TRUE(Receiver.Opened.isEmpty());
    // The listener still serves a good peer afterwards.
    Send(EncodeHandOver({"ok.kvr"}));
    EXPECT_EQ(Receiver.Opened, QStringList{"ok.kvr"});
}

TEST_F(HandOverServer, APeerThatStopsShortIsDroppedAfterTheTimeOut)
{
    const QByteArray wire = EncodeHandOver({"short.kvr"});
    QLocalSocket s;
    s.connectToServer(Name);
    ASSERT_TRUE(s.waitForConnected(2000));
    s.write(wire.left(wire.size() - 4));
    s.flush();
    EXPECT_TRUE(WaitFor([&s] { return s.state() == QLocalSocket::UnconnectedState; }, 30000));
    EXPECT_TRUE(Receiver.Opened.isEmpty());
}

TEST_F(HandOverServer, BytesAfterThePayloadAreNotRead)
{
    Send(EncodeHandOver({"a.kvr"}) + QByteArray(100000, 'z'));
    EXPECT_EQ(Receiver.Opened, QStringList{"a.kvr"});
}

TEST_F(HandOverServer, ASecondListenerOnALiveNameIsRefused)
{
    TReceiver other;
    TSingleInstanceServer second;
    EXPECT_FALSE(second.Listen(&other.Window, other.Msg, Name));
    EXPECT_TRUE(Server.IsListening());
}

TEST(HandOverListen, ADeadSocketIsRemoved)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath("dead");
    // A socket file whose process is gone: bound, never listened on, closed without unlinking.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    ASSERT_LT(size_t(path.size()), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(name));

    TReceiver r;
    TSingleInstanceServer server;
    ASSERT_TRUE(server.Listen(&r.Window, r.Msg, name));
    QLocalSocket s;
    s.connectToServer(name);
    EXPECT_TRUE(s.waitForConnected(2000));
}

TEST(HandOverListen, TheSocketIsTheUsersOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath("private");
    TReceiver r;
    TSingleInstanceServer server;
    ASSERT_TRUE(server.Listen(&r.Window, r.Msg, name));
    const QFile::Permissions p = QFileInfo(name).permissions();
    EXPECT_FALSE(p & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
}

TEST(HandOverListen, NoRunningInstanceMeansThisOneContinues)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(CheckSingleInstance({"x.kvr"}, dir.filePath("nobody"), 500));
}

TEST(HandOverNames, ArePerUserAndCarryTheMarkerName)
{
    const QString name = HandOverServerName();
    EXPECT_TRUE(name.contains(KInstanceMutexName));
    EXPECT_TRUE(name.endsWith(QLatin1Char('-') + QString::number(::getuid())));
    EXPECT_EQ(InstanceMarkerFile(), name + ".lock");
}

namespace {
// XDG_RUNTIME_DIR unset, TMPDIR pointed at a folder of the test's and the user's data folder at
// Data (the test's own by default), restored afterwards.
struct TNoRuntimeDir {
    QByteArray Runtime = qgetenv("XDG_RUNTIME_DIR");
    QByteArray Tmp = qgetenv("TMPDIR");
    QByteArray DataHome = qgetenv("XDG_DATA_HOME");
    bool HadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    bool HadTmp = qEnvironmentVariableIsSet("TMPDIR");
    bool HadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    explicit TNoRuntimeDir(const QString& tmp, const QString& Data = QString())
    {
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(tmp));
        qputenv("XDG_DATA_HOME", QFile::encodeName(Data.isEmpty() ? tmp + "/data" : Data));
    }
    ~TNoRuntimeDir()
    {
        HadRuntime ? qputenv("XDG_RUNTIME_DIR", Runtime) : qunsetenv("XDG_RUNTIME_DIR");
        HadTmp ? qputenv("TMPDIR", Tmp) : qunsetenv("TMPDIR");
        HadDataHome ? qputenv("XDG_DATA_HOME", DataHome) : qunsetenv("XDG_DATA_HOME");
    }
};

// A real folder of this user, not a link, closed to everyone else.
bool IsOwnPrivateFolder(const QString& Dir)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(Dir).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 0777) == 0700;
}
} // namespace

TEST(HandOverNames, WithoutARuntimeFolderTheyLiveInAFolderOnlyThisUserOwns)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    TNoRuntimeDir env(tmp.path());
    const QString own = tmp.filePath("corvane-" + QString::number(::getuid()));
    const QString name = HandOverServerName();
    EXPECT_EQ(QFileInfo(name).absolutePath(), own) << name.toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(InstanceMarkerFile(), name + ".lock");
    // The folder is used again as it is on the next start.
    EXPECT_EQ(HandOverServerName(), name);
    TReceiver r;
    TSingleInstanceServer server;
    EXPECT_TRUE(server.Listen(&r.Window, r.Msg));
}

TEST(HandOverNames, ARuntimeFolderWhereNothingCanBeMadeIsPassedOverForAPrivateOne)
{
    struct Case {
        const char* what;
        std::function<QString(const QString&)> make; // the runtime folder, made in the test's folder
    } cases[] = {
        {"a folder of the system's", [](const QString&) { return QStringLiteral("/proc/1"); }},
        {"a folder without write access",
         [](const QString& tmp) {
             const QString dir = tmp + "/runtime";
             QDir().mkpath(dir);
             ::chmod(QFile::encodeName(dir).constData(), 0500);
             return dir;
         }},
    };
    for (const Case& c : cases) {
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        TNoRuntimeDir env(tmp.path());
        const QString runtime = c.make(tmp.path());
        if (!QFileInfo(runtime).isDir() || QFile(runtime + "/probe").open(QIODevice::WriteOnly))
            continue; // root may write there anyway: the case cannot be made here
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        const QString name = HandOverServerName();
        ASSERT_FALSE(name.isEmpty()) << c.what;
        EXPECT_EQ(QFileInfo(name).absolutePath(), tmp.filePath("corvane-" + QString::number(::getuid())))
            << c.what << ": " << name.toStdString();
        // The first start holds the marker and listens; a later start reaches it.
        TReceiver r;
        TSingleInstanceServer first;
        ASSERT_TRUE(first.Claim({}, name, 500)) << c.what;
        EXPECT_TRUE(first.HoldsMarker()) << c.what;
        ASSERT_TRUE(first.IsListening()) << c.what;
        first.Attach(&r.Window, r.Msg);
        QLocalSocket s;
        s.connectToServer(HandOverServerName());
        ASSERT_TRUE(s.waitForConnected(2000)) << c.what;
        s.write(EncodeHandOver({"x.kvr"}));
        s.flush();
        EXPECT_TRUE(WaitFor([&r] { return !r.Opened.isEmpty(); }, 30000)) << c.what;
        EXPECT_EQ(r.Opened, QStringList{"x.kvr"}) << c.what;
        first.Close();
        if (runtime.startsWith(tmp.path()))
            ::chmod(QFile::encodeName(runtime).constData(), 0700); // so that the folder can go
    }
}

TEST(HandOverNames, AUsualFolderTakenBySomeoneElseIsNeverUsedAndTheHandOverMovesToAnUnguessableOne)
{
    struct Case {
        const char* what;
        std::function<bool(const QByteArray&)> make; // false: the case cannot be made here
    } cases[] = {
        {"open to the group", [](const QByteArray& p) { return ::mkdir(p.constData(), 0750) == 0 && ::chmod(p.constData(), 0750) == 0; }},
        {"open to everyone", [](const QByteArray& p) { return ::mkdir(p.constData(), 0777) == 0 && ::chmod(p.constData(), 01777) == 0; }},
        {"a link to a private folder",
         [](const QByteArray& p) {
             const QByteArray target = p + "-target";
             return ::mkdir(target.constData(), 0700) == 0 && ::symlink(target.constData(), p.constData()) == 0;
         }},
        {"a file", [](const QByteArray& p) { return QFile(QFile::decodeName(p)).open(QIODevice::WriteOnly); }},
        {"another user's", [](const QByteArray& p) {
             // Only root can give a folder away; elsewhere this case cannot be made.
             return ::geteuid() == 0 && ::mkdir(p.constData(), 0700) == 0 && ::chown(p.constData(), 65534, 65534) == 0;
         }},
    };
    for (const Case& c : cases) {
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        TNoRuntimeDir env(tmp.path());
        const QString ownName = tmp.filePath("corvane-" + QString::number(::getuid()));
        const QByteArray own = QFile::encodeName(ownName);
        if (!c.make(own)) {
            EXPECT_STRNE(c.what, "open to the group") << "the plain cases can always be made";
            continue;
        }
        EXPECT_TRUE(PrivateInstanceFolder(tmp.path()).isEmpty()) << c.what;
        // The hand-over still has a place: a private folder of this user beside the taken one,
        // under a name with more than the user id in it, the same on every start.
        const QString name = HandOverServerName();
        ASSERT_FALSE(name.isEmpty()) << c.what;
        const QString folder = QFileInfo(name).absolutePath();
        EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(tmp.path()).absoluteFilePath()) << c.what;
        EXPECT_NE(folder, ownName) << c.what;
        EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QFileInfo(ownName).fileName() + "-")) << c.what;
        EXPECT_TRUE(IsOwnPrivateFolder(folder)) << c.what;
        EXPECT_EQ(HandOverServerName(), name) << c.what;
        EXPECT_EQ(InstanceMarkerFile(), name + ".lock") << c.what;
        // A first start holds the marker and listens there; a later start reaches it.
        TInstanceMarker marker;
        EXPECT_TRUE(marker.Held()) << c.what;
        TReceiver r;
        TSingleInstanceServer server;
        ASSERT_TRUE(server.Listen(&r.Window, r.Msg)) << c.what;
        QLocalSocket s;
        s.connectToServer(HandOverServerName());
        EXPECT_TRUE(s.waitForConnected(2000)) << c.what;
        s.write(EncodeHandOver({"x.kvr"}));
        s.flush();
        EXPECT_TRUE(WaitFor([&r] { return !r.Opened.isEmpty(); }, 30000)) << c.what;
        EXPECT_EQ(r.Opened, QStringList{"x.kvr"}) << c.what;
        EXPECT_EQ(QDir(ownName).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList())
            << c.what << ": nothing is made inside";
    }
}

TEST(HandOverNames, TheFallbackFolderIsRandomPerUserAndARecordThatCannotBeTrustedIsReplaced)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString parent = tmp.path();
    const QString record = tmp.filePath("data/InstanceFolder.txt");
    const QString first = FallbackInstanceFolder(parent, record);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(IsOwnPrivateFolder(first));
    EXPECT_EQ(FallbackInstanceFolder(parent, record), first);
    // Only this user may read the record, so no one else learns the name.
    EXPECT_EQ(QFileInfo(record).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
              QFile::Permissions());
    // Another record (another user's data folder) gets another name.
    const QString other = FallbackInstanceFolder(parent, tmp.filePath("other/InstanceFolder.txt"));
    EXPECT_FALSE(other.isEmpty());
    EXPECT_NE(other, first);

    QString used = first; // the folder the record names now
    struct Case {
        const char* what;
        std::function<void()> spoil;
    } cases[] = {
        {"the folder opened to the group", [&] { ::chmod(QFile::encodeName(used).constData(), 0750); }},
        {"the folder gone", [&] { QDir(used).removeRecursively(); }},
        {"the record names a folder elsewhere",
         [&] {
             QFile f(record);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(QFile::encodeName(tmp.filePath("elsewhere")));
         }},
        {"the record readable by others",
         [&] { ::chmod(QFile::encodeName(record).constData(), 0644); }},
        {"the record a link", [&] {
             const QString target = tmp.filePath("target.txt");
             QFile::remove(target);
             ASSERT_TRUE(QFile::rename(record, target));
             ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(record).constData()), 0);
         }},
    };
    for (const Case& c : cases) {
        c.spoil();
        const QString next = FallbackInstanceFolder(parent, record);
        ASSERT_FALSE(next.isEmpty()) << c.what;
        EXPECT_NE(next, used) << c.what;
        EXPECT_TRUE(IsOwnPrivateFolder(next)) << c.what;
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(record).constData(), &st), 0) << c.what;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;
        EXPECT_EQ(FallbackInstanceFolder(parent, record), next) << c.what;
        used = next;
    }
}

TEST(InstanceMarker, TheFirstHoldsItAndALaterOneDoesNotWait)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lock = dir.filePath("marker.lock");
    auto first = std::make_unique<TInstanceMarker>(lock);
    EXPECT_TRUE(first->Held());
    TInstanceMarker second(lock); // a wait on the held lock would show as the test's own time-out
    EXPECT_FALSE(second.Held());
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(lock));
}

// Two real processes: this test program started again in the role of the running instance and of
// a second start. The roles run only when the environment names them.
namespace {
const char* RoleVar = "CORVANE_HANDOVER_ROLE";
const char* NameVar = "CORVANE_HANDOVER_NAME";
} // namespace

TEST(HandOverChild, DISABLED_Role)
{
    const QByteArray role = qgetenv(RoleVar);
    if (role.isEmpty())
        return; // runs only as a child of the two-process test
    const QString name = QString::fromLocal8Bit(qgetenv(NameVar));
    if (role == "claim") {
        // The program's first step: claim the instance, or hand over to its holder and end.
        const QStringList args = QCoreApplication::arguments();
        const qsizetype at = args.indexOf(QStringLiteral("--handover"));
        const QStringList params = at < 0 ? QStringList() : args.mid(at + 1);
        bool ok = false;
        const int timeout = qEnvironmentVariableIntValue("CORVANE_HANDOVER_TIMEOUT", &ok);
        TSingleInstanceServer server;
        const bool cont = server.Claim(params, name, ok ? timeout : 3000);
        std::printf("HOLDS:%d\n", server.HoldsMarker() ? 1 : 0);
        std::fflush(stdout);
        std::_Exit(cont ? 3 : 0);
    }
    if (role == "second") {
        // The main block's step: hand over and end at once, before any form exists.
        const QStringList args = QCoreApplication::arguments();
        const qsizetype at = args.indexOf(QStringLiteral("--handover"));
        const QStringList params = at < 0 ? QStringList() : args.mid(at + 1);
        const bool cont = CheckSingleInstance(params, name, 3000);
        std::fflush(stdout);
        std::_Exit(cont ? 3 : 0);
    }
    TReceiver r;
    TSingleInstanceServer server;
    ASSERT_TRUE(server.Listen(&r.Window, r.Msg, name));
    std::printf("LISTENING\n");
    std::fflush(stdout);
    WaitFor([&r] { return !r.Opened.isEmpty(); }, 15000);
    std::printf("OPENED:%s\n", r.Opened.isEmpty() ? "<none>" : r.Opened.first().toUtf8().constData());
    std::fflush(stdout);
    std::_Exit(0);
}

TEST(HandOverProcesses, ASecondStartHandsItsFileToTheFirstAndEndsWithZero)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(NameVar, dir.filePath("instance"));
    env.insert("QT_QPA_PLATFORM", "offscreen");

    QProcess first;
    QProcessEnvironment e1 = env;
    e1.insert(RoleVar, "first");
    first.setProcessEnvironment(e1);
    first.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=HandOverChild.DISABLED_Role", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(first.waitForStarted(5000));
    QByteArray out;
    ASSERT_TRUE(WaitFor(
        [&] {
            first.waitForReadyRead(50);
            out += first.readAllStandardOutput();
            return out.contains("LISTENING");
        },
        10000));

    QProcess second;
    QProcessEnvironment e2 = env;
    e2.insert(RoleVar, "second");
    second.setProcessEnvironment(e2);
    second.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=HandOverChild.DISABLED_Role", "--gtest_also_run_disabled_tests", "--handover",
                  "/home/u/My", "Design.kvr"});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    ASSERT_TRUE(first.waitForFinished(10000));
    out += first.readAllStandardOutput();
    EXPECT_TRUE(out.contains("OPENED:/home/u/My Design.kvr")) << out.toStdString();
}

namespace {
// This test program started again in Role with the given hand-over parameters.
void StartChild(QProcess& Child, const char* Role, const QString& Name, const QStringList& Params,
                const QString& TimeoutMs = QString())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(NameVar, Name);
    env.insert(RoleVar, Role);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (!TimeoutMs.isEmpty())
        env.insert("CORVANE_HANDOVER_TIMEOUT", TimeoutMs);
    Child.setProcessEnvironment(env);
    Child.start(QCoreApplication::applicationFilePath(),
                QStringList{"--gtest_filter=HandOverChild.DISABLED_Role", "--gtest_also_run_disabled_tests", "--handover"} +
                    Params);
}

void SendAndWaitForTheAnswer(const QString& Name, const QStringList& Params)
{
    QLocalSocket s;
    s.connectToServer(Name);
    ASSERT_TRUE(s.waitForConnected(2000));
    s.write(EncodeHandOver(Params));
    s.flush();
    ASSERT_TRUE(WaitFor([&s] { return s.state() == QLocalSocket::UnconnectedState; }, 30000));
}
} // namespace

TEST(HandOverHeld, HandOversBeforeTheWindowWaitAndAreDeliveredInOrderOnceItIsAttached)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath("early");
    TSingleInstanceServer server;
    ASSERT_TRUE(server.Listen(nullptr, nullptr, name));
    for (const char* f : {"a.kvr", "b.kvr", "c.kvr"})
        SendAndWaitForTheAnswer(name, {f});
    EXPECT_TRUE(WaitFor([&server] { return server.HeldCount() == 3; }, 30000));
    TReceiver r;
    WaitFor([] { return false; }, 50);
    EXPECT_TRUE(r.Opened.isEmpty());
    server.Attach(&r.Window, r.Msg);
    EXPECT_TRUE(WaitFor([&r] { return r.Opened.size() == 3; }, 30000));
    EXPECT_EQ(r.Opened, (QStringList{"a.kvr", "b.kvr", "c.kvr"}));
    EXPECT_EQ(server.HeldCount(), 0);
    // Later ones go straight through.
    SendAndWaitForTheAnswer(name, {"d.kvr"});
    EXPECT_TRUE(WaitFor([&r] { return r.Opened.size() == 4; }, 30000));
    EXPECT_EQ(r.Opened.value(3), "d.kvr");
}

TEST(HandOverProcesses, AStartWhileTheFirstIsStillStartingHandsItsFileOverAndEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath("instance");
    // The first start's first step; its window does not exist yet.
    TSingleInstanceServer first;
    ASSERT_TRUE(first.Claim({"own.kvr"}, name, 1000));
    EXPECT_TRUE(first.HoldsMarker());
    EXPECT_TRUE(first.IsListening());

    QProcess second;
    StartChild(second, "claim", name, {"/home/u/My", "Design.kvr"});
    ASSERT_TRUE(second.waitForStarted(5000));
    ASSERT_TRUE(WaitFor([&] { return second.state() == QProcess::NotRunning; }, 15000)) << "the second start runs on";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().contains("HOLDS:0"));
    EXPECT_EQ(first.HeldCount(), 1);

    // The window comes up and gets the file.
    TReceiver r;
    first.Attach(&r.Window, r.Msg);
    EXPECT_TRUE(WaitFor([&r] { return !r.Opened.isEmpty(); }, 30000));
    EXPECT_EQ(r.Opened, QStringList{"/home/u/My Design.kvr"});
}

TEST(HandOverProcesses, AStartWhoseHolderNeverAnswersRunsOnItsOwnAfterTheWait)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath("instance");
    TInstanceMarker holder(name + ".lock"); // held, nobody listening
    ASSERT_TRUE(holder.Held());
    QProcess second;
    StartChild(second, "claim", name, {"x.kvr"}, "300");
    ASSERT_TRUE(second.waitForStarted(5000));
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 3);
    EXPECT_TRUE(second.readAllStandardOutput().contains("HOLDS:0"));
}

TEST(HandOverProcesses, AFreedMarkerIsTakenByTheNextStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath("instance");
    {
        TSingleInstanceServer earlier;
        ASSERT_TRUE(earlier.Claim({}, name, 1000));
    }
    QProcess next;
    StartChild(next, "claim", name, {"x.kvr"});
    ASSERT_TRUE(next.waitForStarted(5000));
    ASSERT_TRUE(next.waitForFinished(15000));
    EXPECT_EQ(next.exitCode(), 3);
    EXPECT_TRUE(next.readAllStandardOutput().contains("HOLDS:1"));
}
