#pragma once
// The process-wide online service object: whether the computer is online (probed at most once a
// minute), the newest software package the update service offers, the running version, and the
// user's language code kept across runs. Addresses are settings of its state file; every request
// is https with a time-out. The update answer is outside input: it is read as JSON or refused.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;

struct TReleaseNotesText {
    QStringList lines;
};

// One software package of the update list.
struct TSoftwareVersionInfo {
    int32_t ID = 0;
    QString Name;
    QString SoftwarePlatform; // "platform"
    QString Version;          // major.minor.build
    QString Description;
    QString VersionType;
    QDateTime ReleaseDate; // "released_date", UTC
    QString ReleaseNotes;
    QString Filename;
    bool IsLatest = false;
    QString URL;
    QString FileHash;
    bool ForceUpdate = false;
    TReleaseNotesText ReleaseNotesText;
};
using TSoftwareVersionInfoList = std::vector<std::unique_ptr<TSoftwareVersionInfo>>;

// Where the services live; kept in the state file's section "Services".
struct TOnlineAddresses {
    QString UpdateServer;   // https origin of "/api/v1/software-packages"
    QString OnlineProbe;    // https page of a large public site
    QString ProductHost;    // host of the product's own web pages
    QString UpdatePlatform; // the packages' "platform" for this program
    QString AccountHost;    // the user's account pages
    QString PortalHost;     // the software portal
    QString SupportHost;    // the support pages
    static TOnlineAddresses Defaults();
};

class TKestoApi {
public:
    static inline const QString KUpdatePath = QStringLiteral("/api/v1/software-packages");
    static constexpr int64_t KOnlineCacheMs = 60000;

    // Logs, keeps the cache folder and reads the state file when the folder is set.
    explicit TKestoApi(const QString& CacheDir);
    // Writes the state file.
    ~TKestoApi();
    TKestoApi(const TKestoApi&) = delete;
    TKestoApi& operator=(const TKestoApi&) = delete;

    // "<cache folder>/KestoApiState.ini"; empty without a cache folder.
    QString StateFile() const;
    void LoadState();
    void SaveState();

    QString GetUserLangCode() const { return FUserLangCode; }
    void SetUserLangCode(const QString& Code) { FUserLangCode = Code; }

    const TOnlineAddresses& Addresses() const { return FAddresses; }
    void SetAddresses(const TOnlineAddresses& A) { FAddresses = A; }

    bool IsOnline();
    bool WasOnline();
    // The last probe's answer; false before any. Never probes.
    bool ProbedOnline() const { return FProbed && FLastOnlineCheckRes; }
    // IsOnline without waiting: Done gets the answer from the event loop (at once when the last probe
    // is still fresh), unless Context has gone by then. A probe made so is a probe as IsOnline's
    // (counted, cached); while it is out, IsOnline answers the last answer (false before any).
    void IsOnlineLater(QObject* Context, std::function<void(bool)> Done);
    bool OnlineProbeOut() const { return FProbeOut; }
    // Body of an https GET; empty for an empty or non-https URL and on any failure.
    QString DownloadFromAPI(const QString& Url);

    // major.minor.build of the running program; empty without version information.
    static QString GetCurrentSoftwareVersion();
    // A older than B, each read as three numbers (see the reader); equal is not smaller.
    static bool aStrVersionIsSmaller(const QString& A, const QString& B);
    // The "data" packages of the answer; none for JSON null. Throws EConvertError when the text is
    // not a JSON object.
    static TSoftwareVersionInfoList BuildSoftwareVersionInfoList(const QString& Json);

    // The newest package of our platform newer than the running version (the earliest among equals),
    // or null. Throws EConvertError when the answer is not JSON.
    std::unique_ptr<TSoftwareVersionInfo> GetLatestUpdateVersion();
    // Null when offline; else GetLatestUpdateVersion's package when it is newer. Throws as that does.
    std::unique_ptr<TSoftwareVersionInfo> CheckForAutoUpdateToDownload();

    // Tests: the millisecond clock of the online cache, and the running version in place of the
    // program's.
    void SetClock(std::function<int64_t()> NowMs) { FClock = std::move(NowMs); }
    void SetVersionOverride(const QString& V) { FVersionOverride = V; }
    int32_t ProbeCount() const { return FProbeCount; }

private:
    int64_t Now() const;
    QString RunningVersion() const;

    QString FCacheDir;
    QString FUserLangCode;
    TOnlineAddresses FAddresses = TOnlineAddresses::Defaults();
    bool FProbed = false;
    int64_t FLastOnlineCheck = 0;
    bool FLastOnlineCheckRes = false;
    int32_t FProbeCount = 0;
    bool FProbeOut = false;
    std::unique_ptr<QObject> FProbeOwner;
    QString FVersionOverride;
    std::function<int64_t()> FClock;
};

// Creates the global service object once (cache folder: local application data, "Brimcote",
// "KVRCache"); a second call does nothing.
void CreateKestoApi();
// The global service object; null before CreateKestoApi.
TKestoApi* KestoApi();
// Frees it (writing its state); start-up calls it when the program ends.
void FreeKestoApi();

// A package address the program hands to the desktop: https with a host only.
bool IsSafePackageUrl(const QString& Url);

// The outcome of the update command.
enum class TUpdateCheckResult { Offline, Failed, UpToDate, Available };
// Runs the check: Failed when the answer is not the JSON list (an error page, a proxy's text).
TUpdateCheckResult RunUpdateCheck(TKestoApi& Api, std::unique_ptr<TSoftwareVersionInfo>& Package);
