#pragma once
// One running instance per user. A second start hands the files its command line names to the
// running main window over a per-user local socket and ends; the running window receives them as
// the copy-data window message (74) and opens them (CommandLineFiles).
// Wire form of a hand-over: the tag (uint32, little-endian), the buffer's byte count (uint32,
// little-endian), then the buffer: every parameter in UTF-16LE followed by a NUL, then one more NUL.
// The receiver distrusts all of it: only a peer of the same user is heard, the whole payload is at
// most 64 KiB, another tag is dropped unread, nothing is read past the byte count, and a string
// without its NUL ends at the end of the buffer.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLocalServer;
class QLocalSocket;
class QLockFile;
class QWidget;
class TMessagingSystem;
struct TMessage;

constexpr uint32_t WM_COPYDATA = 74;
// The program's hand-over tag ("KVRH"), the same in sender and receiver.
constexpr uint32_t KHandOverTag = 0x4B565248u;
constexpr uint32_t KHandOverHeaderBytes = 8;
constexpr uint32_t KHandOverMaxBytes = 64 * 1024; // header and buffer
// The running instance's marker name; the socket and lock names are made from it per user.
inline const QString KInstanceMutexName = QStringLiteral("DOHFcfdg-ZY657NO4-X987-14N8-L3H8-VS9A2G330B29");

// The copy-data record a hand-over reaches the window with (LParam of message 74 points at it).
struct TCopyDataStruct {
    uint64_t dwData = 0;          // the tag, zero-extended
    uint32_t cbData = 0;          // bytes in lpData
    const void* lpData = nullptr; // UTF-16LE characters
};

// Every parameter followed by a NUL, then one more NUL, as UTF-16LE bytes (2 N bytes).
QByteArray BuildCopyDataBuffer(const QStringList& Params);
// Tag, byte count and buffer. A command line that would take the whole payload over the cap is
// joined and cut to fit: a name longer than any path, which the running window refuses.
QByteArray EncodeHandOver(const QStringList& Params, uint32_t Tag = KHandOverTag);
// The strings of a copy-data buffer: read until an empty string, never past cbData bytes (an odd
// last byte is ignored); an unterminated string ends at the end.
QStringList CopyDataStrings(const void* Data, uint32_t cbData);

// The files a command line names, in order: the parameters joined with single blanks when that
// names a file (a name a shell split at its blanks), otherwise each parameter (a file manager's
// selected files). Each is made absolute in BaseDir (the current folder when empty), its "." and
// ".." left for the file system to resolve; empty parameters name nothing. Whether each is a file
// is for the opener to see.
QStringList CommandLineFiles(const QStringList& Params, const QString& BaseDir = QString());

// How many bytes of a hand-over the receiver takes, judged from what has arrived: the header's 8
// until it is whole, then header and buffer; -1 when the tag is another or the whole payload would
// be over the cap (the peer is then dropped unread).
int64_t HandOverBytesWanted(const QByteArray& Have);

// The receiving side of message 74 (the main window's WMCopyDataHandler): for our tag, Open gets
// the buffer's strings (also none) and the message result becomes 1; another tag is left alone.
bool HandleCopyDataMessage(TMessage& Msg, const std::function<void(const QStringList&)>& Open);

// The per-user names: a socket (in $XDG_RUNTIME_DIR when set, else in PrivateInstanceFolder of the
// temporary folder, or where another user took that, in FallbackInstanceFolder; with the user id in
// its name) and the instance marker's lock file beside it. Both are empty when no private folder
// can be had; the program then runs without the hand-over.
QString HandOverServerName();
QString InstanceMarkerFile();
// "corvane-<uid>" in Parent, made with mode 0700 when missing. Empty (and logged) unless what is
// there is a folder, not a link, owned by this user, that no group or other user may enter.
QString PrivateInstanceFolder(const QString& Parent);
// The folder used where PrivateInstanceFolder is refused: "corvane-<uid>-" and six random
// characters in Parent, made by mkdtemp, its path kept in Record (a file only this user may read or
// write) and used again while it is still a private folder of this user; otherwise a new one is
// made and recorded. Empty (and logged) when none can be had.
QString FallbackInstanceFolder(const QString& Parent, const QString& Record);
// Where FallbackInstanceFolder keeps its record: in the user's application-data folder.
QString FallbackInstanceRecord();

// Marks the running instance for as long as it lives; never waited on. An empty LockFile marks
// nothing.
class TInstanceMarker {
public:
    explicit TInstanceMarker(const QString& LockFile = InstanceMarkerFile());
    ~TInstanceMarker();
    bool Held() const;
    // Takes the marker when it is free (or its holder is dead); true when held afterwards.
    bool TryHold();

private:
    std::unique_ptr<QLockFile> FLock;
};

// The hand-over step of Claim: true when this process is to continue (no running instance of this
// user answered, or no name); false after the command line was handed over. Waits at most TimeoutMs for each step.
bool CheckSingleInstance(const QStringList& Params, const QString& ServerName = HandOverServerName(),
                         int TimeoutMs = 3000);

// The running instance's listener. Each complete hand-over raises (or restores) Window and is
// delivered to MsgSystem as message 74 from the event loop, after the sender has had its answer.
// Hand-overs that arrive while there is no MsgSystem yet are held and delivered, in the order they
// came, once one is attached.
class TSingleInstanceServer : public QObject {
public:
    explicit TSingleInstanceServer(QObject* Parent = nullptr);
    ~TSingleInstanceServer() override;

    // A start's first step, before its splash and window: takes the instance marker (Name + ".lock")
    // and listens at once, so a start that comes while this one is still starting hands over to it.
    // When another live start holds the marker (or answers on Name without it), Params are handed
    // to it and the result is false (this start ends). True otherwise: this start runs, as the instance when it holds the marker,
    // on its own when Name is empty or the holder does not answer within TimeoutMs.
    bool Claim(const QStringList& Params, const QString& Name = HandOverServerName(), int TimeoutMs = 3000);
    bool HoldsMarker() const;
    // Listens on Name (user-only access). A socket left by a dead instance is removed first; false
    // for an empty Name, when another instance is listening or the socket cannot be made. Window
    // and MsgSystem may be null until Attach.
    bool Listen(QWidget* Window, TMessagingSystem* MsgSystem, const QString& Name = HandOverServerName());
    // The window hand-overs go to from now on; those held are delivered from the event loop.
    void Attach(QWidget* Window, TMessagingSystem* MsgSystem);
    void Close();
    bool IsListening() const;
    // Hand-overs received and not yet delivered.
    int HeldCount() const { return int(FHeld.size()); }
    // Tests: how long a peer may take to send its payload (5000 ms by default).
    void SetReadTimeout(int Ms) { FReadTimeoutMs = Ms; }

private:
    struct THeldHandOver {
        QByteArray Buffer;
        uint32_t Tag = 0;
    };
    void OnNewConnection();
    void ReadFrom(QLocalSocket* Socket);
    void Deliver();

    std::unique_ptr<TInstanceMarker> FMarker;
    std::unique_ptr<QLocalServer> FServer;
    QPointer<QWidget> FWindow;
    QPointer<QObject> FMsgSystem; // a TMessagingSystem
    std::vector<THeldHandOver> FHeld;
    int FReadTimeoutMs = 5000;
};

// True when the peer of a connected local socket runs as this user (always true where the platform
// cannot tell).
bool LocalPeerIsSameUser(const QLocalSocket& Socket);
