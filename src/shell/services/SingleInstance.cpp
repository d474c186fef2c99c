#include "shell/services/SingleInstance.h"

#include "foundation/base/LogClass.h"
#include "foundation/ui/WindowMessages.h"
#include "shell/services/ShellFolders.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QtEndian>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#endif
#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#endif

QByteArray BuildCopyDataBuffer(const QStringList& Params)
{
    QByteArray out;
    auto put = [&out](char16_t c) {
        out.append(char(c & 0xFF));
        out.append(char(c >> 8));
    };
    for (const QString& p : Params) {
        for (const QChar c : p)
            put(c.unicode());
        put(0);
    }
    put(0);
    return out;
}

QByteArray EncodeHandOver(const QStringList& Params, uint32_t Tag)
{
    QByteArray buffer = BuildCopyDataBuffer(Params);
    if (uint64_t(buffer.size()) + KHandOverHeaderBytes > KHandOverMaxBytes) {
        // Cut to the cap, still far past any path's length: the receiver refuses it as no file,
        // where an empty command line would ask for one with the Open dialog.
        const qsizetype chars = qsizetype((KHandOverMaxBytes - KHandOverHeaderBytes) / 2) - 2;
        buffer = BuildCopyDataBuffer({Params.join(QLatin1Char(' ')).left(chars)});
    }
    QByteArray out(KHandOverHeaderBytes, '\0');
    qToLittleEndian<uint32_t>(Tag, out.data());
    qToLittleEndian<uint32_t>(uint32_t(buffer.size()), out.data() + 4);
    return out + buffer;
}

QStringList CopyDataStrings(const void* Data, uint32_t cbData)
{
    const auto* bytes = static_cast<const uint8_t*>(Data);
    const uint32_t n = Data ? cbData / 2 : 0;
    auto at = [bytes](uint32_t i) { return char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)); };
    QStringList strings;
    uint32_t pos = 0;
    while (pos < n && at(pos) != 0) {
        QString part;
        while (pos < n && at(pos) != 0)
            part.append(QChar(at(pos++)));
        ++pos; // past the NUL (or past the end)
        strings.append(part);
    }
    return strings;
}

QStringList CommandLineFiles(const QStringList& Params, const QString& BaseDir)
{
    // Not cleaned: "gone/../a.kvr" is no file where the folder "gone" is missing.
    const QDir base(BaseDir.isEmpty() ? QDir::currentPath() : BaseDir);
    auto absolute = [&base](const QString& Name) { return base.absoluteFilePath(Name); };
    const QString joined = Params.join(QLatin1Char(' '));
    if (!joined.isEmpty() && QFileInfo(absolute(joined)).isFile())
        return {absolute(joined)};
    QStringList files;
    for (const QString& p : Params)
        if (!p.isEmpty())
            files.append(absolute(p));
    return files;
}

int64_t HandOverBytesWanted(const QByteArray& Have)
{
    if (Have.size() < qsizetype(KHandOverHeaderBytes))
        return KHandOverHeaderBytes;
    const uint32_t tag = qFromLittleEndian<uint32_t>(Have.constData());
    const uint32_t count = qFromLittleEndian<uint32_t>(Have.constData() + 4);
    if (tag != KHandOverTag || count > KHandOverMaxBytes - KHandOverHeaderBytes)
        return -1;
    return int64_t(KHandOverHeaderBytes) + count;
}

bool HandleCopyDataMessage(TMessage& Msg, const std::function<void(const QStringList&)>& Open)
{
    if (Msg.Msg != WM_COPYDATA || Msg.LParam == 0)
        return false;
    const auto* cds = reinterpret_cast<const TCopyDataStruct*>(Msg.LParam);
    if (cds->dwData != KHandOverTag)
        return false;
    const QStringList strings = CopyDataStrings(cds->lpData, cds->cbData);
    if (Open)
        Open(strings);
    Msg.Result = 1;
    return true;
}

static QString UserSuffix()
{
#ifdef Q_OS_UNIX
    return QString::number(uint64_t(::getuid()));
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

#ifdef Q_OS_UNIX
// A real folder (not a link) of this user that no group or other user may enter; otherwise another
// user could listen in our place.
static bool IsPrivateFolder(const QByteArray& Path)
{
    struct stat st {};
    return ::lstat(Path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}
#endif

QString PrivateInstanceFolder(const QString& Parent)
{
    if (Parent.isEmpty())
        return QString();
    const QString dir = QDir(Parent).filePath(QStringLiteral("corvane-") + UserSuffix());
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(dir);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        LogMsg(QStringLiteral("Single instance: cannot make %1: %2").arg(dir, qt_error_string(errno)));
        return QString();
    }
    if (!IsPrivateFolder(path)) {
        LogMsg(QStringLiteral("Single instance: %1 is not a private folder of this user; not used").arg(dir));
        return QString();
    }
#else
    if (!QDir().mkpath(dir))
        return QString();
#endif
    return dir;
}

QString FallbackInstanceRecord() { return QDir(GetAppDataDir()).filePath(QStringLiteral("InstanceFolder.txt")); }

#ifdef Q_OS_UNIX
namespace {
// The folder named in Record when the record is this user's own, closed to everyone else, and names
// a private folder of this user made by FallbackInstanceFolder in Parent; else empty.
QString RecordedInstanceFolder(const QString& Parent, const QString& Record)
{
    const QByteArray recordPath = QFile::encodeName(Record);
    struct stat st {};
    if (::lstat(recordPath.constData(), &st) != 0)
        return QString();
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0 || st.st_size > 4096) {
        LogMsg(QStringLiteral("Single instance: %1 is not a private file of this user; not used").arg(Record));
        return QString();
    }
    QFile f(Record);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QString dir = QFile::decodeName(f.readAll().trimmed());
    const QString prefix = QStringLiteral("corvane-") + UserSuffix() + QLatin1Char('-');
    const QFileInfo info(dir);
    if (!info.isAbsolute() || QDir::cleanPath(info.path()) != QDir::cleanPath(Parent) ||
        !info.fileName().startsWith(prefix) || info.fileName().size() != prefix.size() + 6)
        return QString();
    return IsPrivateFolder(QFile::encodeName(dir)) ? dir : QString();
}

// Writes Dir into Record, readable and writable by this user only, replacing it whole.
bool WriteInstanceRecord(const QString& Record, const QString& Dir)
{
    const QString temp = Record + QStringLiteral(".new");
    QFile::remove(temp);
    QFile f(temp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        return false;
    const QByteArray text = QFile::encodeName(Dir) + '\n';
    const bool written = f.write(text) == text.size() && f.flush();
    f.close();
    if (!written || ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(Record).constData()) != 0) {
        QFile::remove(temp);
        return false;
    }
    return true;
}
} // namespace
#endif

QString FallbackInstanceFolder(const QString& Parent, const QString& Record)
{
#ifdef Q_OS_UNIX
    if (Parent.isEmpty() || Record.isEmpty())
        return QString();
    // Two starts at once make and record one folder, not two.
    QDir().mkpath(QFileInfo(Record).path());
    QLockFile lock(Record + QStringLiteral(".lock"));
    if (!lock.tryLock(2000)) {
        LogMsg(QStringLiteral("Single instance: cannot lock %1").arg(Record));
        return QString();
    }
    const QString known = RecordedInstanceFolder(Parent, Record);
    if (!known.isEmpty())
        return known;
    // mkdtemp makes the folder with mode 0700 under a name nobody can know beforehand.
    QByteArray path = QFile::encodeName(QDir(Parent).filePath(QStringLiteral("corvane-") + UserSuffix())) + "-XXXXXX";
    if (!::mkdtemp(path.data())) {
        LogMsg(QStringLiteral("Single instance: cannot make a folder in %1: %2").arg(Parent, qt_error_string(errno)));
        return QString();
    }
    const QString dir = QFile::decodeName(path);
    if (!WriteInstanceRecord(Record, dir)) {
        LogMsg(QStringLiteral("Single instance: cannot write %1").arg(Record));
        ::rmdir(path.constData());
        return QString();
    }
    LogMsg(QStringLiteral("Single instance: using %1").arg(dir));
    return dir;
#else
    Q_UNUSED(Parent);
    Q_UNUSED(Record);
    return QString();
#endif
}

// Whether a file can be made in Dir (write permission alone says nothing for root or on /proc).
static bool CanMakeFilesIn(const QString& Dir)
{
    QTemporaryFile probe(QDir(Dir).filePath(QStringLiteral(".corvane-probe-XXXXXX")));
    return probe.open();
}

static QString InstanceFolder()
{
    // A runtime folder in which the marker and the socket cannot be made would leave every start
    // waiting for an instance that can never answer, and then running on its own.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && CanMakeFilesIn(runtime))
        return runtime;
    const QString own = PrivateInstanceFolder(QDir::tempPath());
    if (!own.isEmpty())
        return own;
    // The usual name was taken by someone else: a name nobody else can know or take.
    return FallbackInstanceFolder(QDir::tempPath(), FallbackInstanceRecord());
}

QString HandOverServerName()
{
    const QString folder = InstanceFolder();
    if (folder.isEmpty())
        return QString();
    return folder + QLatin1Char('/') + KInstanceMutexName + QLatin1Char('-') + UserSuffix();
}

QString InstanceMarkerFile()
{
    const QString name = HandOverServerName();
    return name.isEmpty() ? QString() : name + QStringLiteral(".lock");
}

TInstanceMarker::TInstanceMarker(const QString& LockFile)
{
    if (LockFile.isEmpty())
        return;
    FLock = std::make_unique<QLockFile>(LockFile);
    FLock->setStaleLockTime(0);
    FLock->tryLock(0);
}

TInstanceMarker::~TInstanceMarker() = default;

bool TInstanceMarker::Held() const { return FLock && FLock->isLocked(); }

bool TInstanceMarker::TryHold() { return FLock && (FLock->isLocked() || FLock->tryLock(0)); }

bool LocalPeerIsSameUser(const QLocalSocket& Socket)
{
#ifdef Q_OS_LINUX
    const qintptr fd = Socket.socketDescriptor();
    if (fd < 0)
        return false;
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    if (::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return false;
    return cred.uid == ::getuid();
#else
    Q_UNUSED(Socket);
    return true;
#endif
}

bool CheckSingleInstance(const QStringList& Params, const QString& ServerName, int TimeoutMs)
{
    if (ServerName.isEmpty())
        return true; // no safe place to meet another instance: this one runs on its own
    QLocalSocket socket;
    socket.connectToServer(ServerName);
    if (!socket.waitForConnected(TimeoutMs))
        return true;
    // A socket of this name that another user made is not our instance: never tell it anything.
    if (!LocalPeerIsSameUser(socket))
        return true;
    socket.write(EncodeHandOver(Params));
    if (!socket.waitForBytesWritten(TimeoutMs) && socket.bytesToWrite() > 0)
        return true;
    // The answer only says the payload arrived; this process ends either way.
    socket.waitForReadyRead(TimeoutMs);
    socket.disconnectFromServer();
    return false;
}

TSingleInstanceServer::TSingleInstanceServer(QObject* Parent) : QObject(Parent) {}

TSingleInstanceServer::~TSingleInstanceServer() { Close(); }

bool TSingleInstanceServer::IsListening() const { return FServer && FServer->isListening(); }

bool TSingleInstanceServer::HoldsMarker() const { return FMarker && FMarker->Held(); }

bool TSingleInstanceServer::Claim(const QStringList& Params, const QString& Name, int TimeoutMs)
{
    if (Name.isEmpty()) {
        LogMsg(QStringLiteral("Single instance: no private name; this start runs on its own"));
        return true;
    }
    FMarker = std::make_unique<TInstanceMarker>(Name + QStringLiteral(".lock"));
    const QDeadlineTimer deadline(std::max(0, TimeoutMs));
    for (;;) {
        if (FMarker->TryHold()) {
            if (Listen(nullptr, nullptr, Name))
                return true;
            // An instance whose marker file was removed under it still answers on the name.
            if (!CheckSingleInstance(Params, Name, int(std::max<qint64>(1, deadline.remainingTime())))) {
                FMarker.reset();
                return false;
            }
            LogMsg(QStringLiteral("Single instance: not listening; later starts run on their own"));
            return true;
        }
        // Another live start holds the marker and listens right after taking it.
        if (!CheckSingleInstance(Params, Name, int(std::max<qint64>(1, deadline.remainingTime()))))
            return false;
        if (deadline.hasExpired()) {
            LogMsg(QStringLiteral("Single instance: the running instance does not answer; this start runs on its own"));
            return true;
        }
        QThread::msleep(20);
    }
}

void TSingleInstanceServer::Close()
{
    if (FServer)
        FServer->close();
    FServer.reset();
}

bool TSingleInstanceServer::Listen(QWidget* Window, TMessagingSystem* MsgSystem, const QString& Name)
{
    Close();
    Attach(Window, MsgSystem);
    if (Name.isEmpty())
        return false;
    // With user-only access the socket is made aside and renamed into place, which would silently
    // take a live instance's name: ask first whether anyone answers there.
    {
        QLocalSocket probe;
        probe.connectToServer(Name);
        if (probe.waitForConnected(500))
            return false;
    }
    QLocalServer::removeServer(Name); // a socket left by a dead instance
    FServer = std::make_unique<QLocalServer>();
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(Name)) {
        LogMsg(QStringLiteral("Single instance: cannot listen: ") + FServer->errorString());
        FServer.reset();
        return false;
    }
    connect(FServer.get(), &QLocalServer::newConnection, this, &TSingleInstanceServer::OnNewConnection);
    return true;
}

void TSingleInstanceServer::OnNewConnection()
{
    while (QLocalSocket* socket = FServer ? FServer->nextPendingConnection() : nullptr) {
        if (!LocalPeerIsSameUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
        timer->start(FReadTimeoutMs);
        if (socket->bytesAvailable() > 0)
            ReadFrom(socket);
    }
}

void TSingleInstanceServer::ReadFrom(QLocalSocket* Socket)
{
    // What has arrived so far is kept on the socket; the header is read once it is whole, and then
    // exactly the buffer's byte count, never more.
    QByteArray have = Socket->property("cvHandOver").toByteArray();
    int64_t want = HandOverBytesWanted(have);
    while (want > have.size()) {
        const QByteArray more = Socket->read(want - have.size());
        if (more.isEmpty())
            break;
        have += more;
        want = HandOverBytesWanted(have);
    }
    if (want < 0) {
        LogMsg(QStringLiteral("Single instance: hand-over refused"));
        Socket->abort();
        return;
    }
    if (have.size() < want) {
        Socket->setProperty("cvHandOver", have);
        return;
    }
    const uint32_t tag = qFromLittleEndian<uint32_t>(have.constData());
    Socket->setProperty("cvHandOver", QVariant());
    disconnect(Socket, &QLocalSocket::readyRead, this, nullptr);
    Socket->write("\x01", 1);
    Socket->flush();
    Socket->disconnectFromServer();
    // Delivered from the event loop: opening a file may run a dialog, which must not run inside
    // the socket's signal.
    FHeld.push_back({have.mid(KHandOverHeaderBytes), tag});
    QTimer::singleShot(0, this, [this] { Deliver(); });
}

void TSingleInstanceServer::Attach(QWidget* Window, TMessagingSystem* MsgSystem)
{
    FWindow = Window;
    FMsgSystem = MsgSystem;
    if (MsgSystem && !FHeld.empty())
        QTimer::singleShot(0, this, [this] { Deliver(); });
}

void TSingleInstanceServer::Deliver()
{
    // Oldest first, one at a time: a hand-over that arrives while one is being opened (under its
    // dialogs) takes its turn after those already here.
    while (!FHeld.empty()) {
        auto* msgSystem = static_cast<TMessagingSystem*>(FMsgSystem.data());
        if (!msgSystem)
            return; // held until a window is attached
        const THeldHandOver next = FHeld.front();
        FHeld.erase(FHeld.begin());
        if (FWindow) {
            if (FWindow->isMinimized())
                FWindow->showNormal();
            FWindow->raise();
            FWindow->activateWindow();
        }
        TCopyDataStruct cds;
        cds.dwData = next.Tag;
        cds.cbData = uint32_t(next.Buffer.size());
        cds.lpData = next.Buffer.constData();
        msgSystem->SendMessage(WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&cds));
    }
}
