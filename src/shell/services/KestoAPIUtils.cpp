/*
 * Keeps the online services' addresses and the user's language in an ini file, remembers whether
 * the network answered, and finds the newest update package. RunUpdateCheck drives the main path:
 * IsOnline, then CheckForAutoUpdateToDownload, which has GetLatestUpdateVersion download the JSON
 * list, parse it and pick one package. Downloads report failure as empty text, while a malformed
 * list throws. The state is loaded on construction and saved on destruction, so the global object
 * must be released with FreeKestoApi at a moment when files can still be written.
 */
#include "shell/services/KestoAPIUtils.h"

#include "foundation/base/LogClass.h"
#include "foundation/base/AppFolders.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "shell/services/GetHttpUtils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPointer>
#include <QUrl>

namespace {
const QString KStateSection = QStringLiteral("FApiState");
const QString KServicesSection = QStringLiteral("Services");

// Swallows whatever logging throws, so a failing log cannot break a constructor or a network
// check.
void ApiLog(const QString& Text)
{
    try {
        LogMsg(Text);
    } catch (...) {
    }
}

int64_t KestoAPIUtilsMonotonicMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

// Leading blanks, an optional sign, then digits up to the first other character; empty gives 0.
int32_t LeadingInt(const QString& s)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i) == QLatin1Char(' '))
        ++i;
    bool neg = false;
    if (i < s.size() && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+'))) {
        neg = s.at(i) == QLatin1Char('-');
        ++i;
    }
    int64_t v = 0;
    while (i < s.size() && s.at(i) >= QLatin1Char('0') && s.at(i) <= QLatin1Char('9')) {
        // Stopping at 2147483648, one above INT32_MAX, keeps the 64-bit product from overflowing
        // however many digits follow, and still lets a negative number reach INT32_MIN.
        // "9999999999" ends as 2147483647 and "-9999999999" as -2147483648.
        v = std::min<int64_t>(v * 10 + (s.at(i).unicode() - '0'), int64_t(INT32_MAX) + 1);
        ++i;
    }
    if (neg)
        v = -v;
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

struct TVersion3 {
    int32_t a = 0, b = 0, c = 0;
};

TVersion3 ReadVersion(QString s)
{
    TVersion3 v;
    auto takeBeforePoint = [&s]() {
        const qsizetype p = s.indexOf(QLatin1Char('.'));
        if (p < 0)
            return QString();
        const QString piece = s.left(p);
        s.remove(0, p + 1);
        return piece;
    };
    v.a = LeadingInt(takeBeforePoint());
    v.b = LeadingInt(takeBeforePoint());
    const qsizetype p = s.indexOf(QLatin1Char('.'));
    v.c = LeadingInt(p < 0 ? s : s.left(p));
    return v;
}

// Accepts a number where text is expected, written with 17 digits so that the double's value
// survives. A missing key, null, a boolean, an array or an object gives empty text.
QString JsonText(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    return QString();
}

std::unique_ptr<TSoftwareVersionInfo> PackageFromJson(const QJsonObject& o)
{
    auto p = std::make_unique<TSoftwareVersionInfo>();
    const double id = o.value(QLatin1String("id")).toDouble(0);
    // Converting a double outside the range of int32_t is undefined in C++, so such an id becomes
    // 0, the same as a missing one.
    p->ID = (id >= INT32_MIN && id <= INT32_MAX) ? int32_t(id) : 0;
    p->Name = JsonText(o, "name");
    p->SoftwarePlatform = JsonText(o, "platform");
    p->Version = JsonText(o, "version");
    p->Description = JsonText(o, "description");
    p->VersionType = JsonText(o, "version_type");
    const QString date = JsonText(o, "released_date");
    if (!date.isEmpty()) {
        QDateTime dt = QDateTime::fromString(date, Qt::ISODateWithMs);
        // A date without an offset is parsed as local time; it is relabelled as UTC without moving
        // the clock, so 10:00 stays 10:00. One marked +02:00 skips this and becomes 08:00 below.
        if (dt.isValid() && dt.timeSpec() == Qt::LocalTime)
            dt.setTimeSpec(Qt::UTC);
        p->ReleaseDate = dt.toUTC();
    }
    p->ReleaseNotes = JsonText(o, "release_notes");
    p->Filename = JsonText(o, "filename");
    p->IsLatest = o.value(QLatin1String("is_latest")).toBool(false);
    p->URL = JsonText(o, "url");
    p->FileHash = JsonText(o, "file_hash");
    p->ForceUpdate = o.value(QLatin1String("force_update")).toBool(false);
    // A missing or mistyped member gives an empty object or array at each step, so the loop simply
    // has nothing to do.
    const QJsonArray lines =
        o.value(QLatin1String("release_notes_text")).toObject().value(QLatin1String("lines")).toArray();
    for (const QJsonValue& l : lines)
        if (l.isString())
            p->ReleaseNotesText.lines.append(l.toString());
    return p;
}

// Sole owner of the shared object; empty before CreateKestoApi and after FreeKestoApi.
std::unique_ptr<TKestoApi>& GlobalApi()
{
    static std::unique_ptr<TKestoApi> api;
    return api;
}
} // namespace

TOnlineAddresses TOnlineAddresses::Defaults()
{
    TOnlineAddresses a;
    a.UpdateServer = QStringLiteral("https://updates.brimcote.com");
    a.OnlineProbe = QStringLiteral("https://www.wikipedia.org/");
    a.ProductHost = QStringLiteral("www.brimcote.com");
    a.UpdatePlatform = QStringLiteral("Windows");
    a.AccountHost = QStringLiteral("account.brimcote.com");
    a.PortalHost = QStringLiteral("software.brimcote.com");
    a.SupportHost = QStringLiteral("support.brimcote.com");
    return a;
}

TKestoApi::TKestoApi(const QString& CacheDir) : FCacheDir(CacheDir)
{
    ApiLog(QStringLiteral("API Create:\t") + CacheDir);
    LoadState();
}

TKestoApi::~TKestoApi()
{
    // An exception leaving a destructor would end the program.
    try {
        SaveState();
    } catch (...) {
    }
}

// Without a cache folder the path is empty, which turns both LoadState and SaveState into no-ops.
QString TKestoApi::StateFile() const
{
    return FCacheDir.isEmpty() ? QString() : QDir(FCacheDir).filePath(QStringLiteral("KestoApiState.ini"));
}

void TKestoApi::LoadState()
{
    const QString file = StateFile();
    // With no file yet, the members keep the values they were constructed with.
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    TMemIniFile ini(file);
    FUserLangCode = ini.ReadString(KStateSection, QStringLiteral("UserLangID"));
    // Each address missing from the file falls back to its own default, so a file that names only
    // some of them still works.
    const TOnlineAddresses d = TOnlineAddresses::Defaults();
    FAddresses.UpdateServer = ini.ReadString(KServicesSection, QStringLiteral("UpdateServer"), d.UpdateServer);
    FAddresses.OnlineProbe = ini.ReadString(KServicesSection, QStringLiteral("OnlineProbe"), d.OnlineProbe);
    FAddresses.ProductHost = ini.ReadString(KServicesSection, QStringLiteral("ProductHost"), d.ProductHost);
    FAddresses.UpdatePlatform = ini.ReadString(KServicesSection, QStringLiteral("UpdatePlatform"), d.UpdatePlatform);
    FAddresses.AccountHost = ini.ReadString(KServicesSection, QStringLiteral("AccountHost"), d.AccountHost);
    FAddresses.PortalHost = ini.ReadString(KServicesSection, QStringLiteral("PortalHost"), d.PortalHost);
    FAddresses.SupportHost = ini.ReadString(KServicesSection, QStringLiteral("SupportHost"), d.SupportHost);
}

void TKestoApi::SaveState()
{
    const QString file = StateFile();
    // Creates the folder on the first save; mkpath also succeeds when it already exists.
    if (file.isEmpty() || !QDir().mkpath(FCacheDir))
        return;
    TMemIniFile ini(file);
    ini.WriteString(KStateSection, QStringLiteral("UserLangID"), FUserLangCode);
    ini.WriteString(KServicesSection, QStringLiteral("UpdateServer"), FAddresses.UpdateServer);
    ini.WriteString(KServicesSection, QStringLiteral("OnlineProbe"), FAddresses.OnlineProbe);
    ini.WriteString(KServicesSection, QStringLiteral("ProductHost"), FAddresses.ProductHost);
    ini.WriteString(KServicesSection, QStringLiteral("UpdatePlatform"), FAddresses.UpdatePlatform);
    ini.WriteString(KServicesSection, QStringLiteral("AccountHost"), FAddresses.AccountHost);
    ini.WriteString(KServicesSection, QStringLiteral("PortalHost"), FAddresses.PortalHost);
    ini.WriteString(KServicesSection, QStringLiteral("SupportHost"), FAddresses.SupportHost);
    try {
        // Read before UpdateFile so that the message describes the file as it was loaded.
        const bool unreadable = ini.Unreadable();
        ini.UpdateFile();
        if (!ini.KeptAside().isEmpty())
            ApiLog((unreadable ? QStringLiteral("API state file could not be read, kept as ")
                               : QStringLiteral("API state file held lines in an older encoding, kept as ")) +
                   ini.KeptAside());
    } catch (const Exception& e) {
        ApiLog(QStringLiteral("API state not saved: ") + e.Message());
    }
}

int64_t TKestoApi::Now() const { return FClock ? FClock() : KestoAPIUtilsMonotonicMs(); }

// Answers from the last probe until it is older than KOnlineCacheMs, then probes again and blocks
// the caller for up to the download's 10 seconds.
bool TKestoApi::IsOnline()
{
    if (!FProbed || Now() - FLastOnlineCheck > KOnlineCacheMs) {
        FProbed = true;
        // Stamped before the download, whose local event loop still runs timers: a call arriving
        // from one of them gets the previous answer instead of starting a second probe. The
        // cache's age therefore counts from the start of the probe.
        FLastOnlineCheck = Now();
        ++FProbeCount;
        try {
            // Any non-empty body counts as online, even that of an HTTP error page.
            FLastOnlineCheckRes = !DownloadFromAPI(FAddresses.OnlineProbe).isEmpty();
        } catch (...) {
            FLastOnlineCheckRes = false;
        }
    }
    return FLastOnlineCheckRes;
}

// Done may run before this returns: a fresh cached answer, a probe already under way and a refused
// address are all answered on the spot. Only a new probe answers later, and its result refreshes
// the cache that IsOnline reads.
void TKestoApi::IsOnlineLater(QObject* Context, std::function<void(bool)> Done)
{
    // Watches Context without owning it; if it has been destroyed by the time the answer comes,
    // Done is not called.
    QPointer<QObject> context(Context);
    auto answer = [context, done = std::move(Done)](bool Online) {
        if (context && done)
            done(Online);
    };
    if (FProbeOut || (FProbed && Now() - FLastOnlineCheck <= KOnlineCacheMs)) {
        // The probe out answers the last answer as IsOnline does meanwhile.
        answer(FLastOnlineCheckRes);
        return;
    }
    FProbed = true;
    FLastOnlineCheck = Now();
    ++FProbeCount;
    FProbeOut = true;
    const QString url = FAddresses.OnlineProbe;
    // HttpGetTextLater would also take plain http, so the rule of DownloadFromAPI is repeated
    // here. The refusal is cached like any other answer.
    if (QUrl(url).scheme() != QLatin1String("https")) {
        ApiLog(QStringLiteral("API request refused (not https): ") + url);
        FProbeOut = false;
        FLastOnlineCheckRes = false;
        answer(false);
        return;
    }
    // The request hangs on this member and not on Context, so a probe still updates the cache when
    // its asker has gone. The handler below holds a bare this, and destroying the owner together
    // with this object cancels the request.
    if (!FProbeOwner)
        FProbeOwner = std::make_unique<QObject>();
    THttpLimits limits;
    limits.TimeoutMs = 10000;
    limits.MaxBytes = 2 * 1024 * 1024;
    HttpGetTextLater(
        url, FProbeOwner.get(),
        [this, answer](const QString& Text) {
            // Cleared, and the result stored, before answering, so Done can ask again and get the
            // new result.
            FProbeOut = false;
            FLastOnlineCheckRes = !Text.isEmpty();
            answer(FLastOnlineCheckRes);
        },
        limits);
}

// Gives the last known answer however old it is; only when nothing has been probed yet can it
// block, through IsOnline.
bool TKestoApi::WasOnline() { return FProbed ? FLastOnlineCheckRes : IsOnline(); }

// Every failure gives an empty string: no address, a scheme other than https, a transport error,
// or an answer above 2 MiB.
QString TKestoApi::DownloadFromAPI(const QString& Url)
{
    if (Url.isEmpty())
        return QString();
    const QUrl url(Url);
    if (url.scheme() != QLatin1String("https")) {
        ApiLog(QStringLiteral("API request refused (not https): ") + Url);
        return QString();
    }
    QString text;
    THttpLimits limits;
    limits.TimeoutMs = 10000;
    limits.MaxBytes = 2 * 1024 * 1024;
    if (!HttpGetText(Url, text, limits))
        return QString();
    return text;
}

QString TKestoApi::GetCurrentSoftwareVersion()
{
    int32_t major = 0, minor = 0, build = 0;
    QString text;
    if (!GetAppVersionNumbers(major, minor, build, text))
        return QString();
    return text;
}

QString TKestoApi::RunningVersion() const
{
    return FVersionOverride.isEmpty() ? GetCurrentSoftwareVersion() : FVersionOverride;
}

// Compares part by part as numbers, so "5.9.0" is smaller than "5.10.0", which a text comparison
// would reverse. Equal versions give false.
bool TKestoApi::aStrVersionIsSmaller(const QString& A, const QString& B)
{
    const TVersion3 a = ReadVersion(A);
    const TVersion3 b = ReadVersion(B);
    if (a.a != b.a)
        return a.a < b.a;
    if (a.b != b.b)
        return a.b < b.b;
    return a.c < b.c;
}

// The bare word null is a valid empty answer, and an object without a "data" array also gives an
// empty list. Anything else that is not a JSON object throws EConvertError, and entries of the
// array that are not objects are skipped.
TSoftwareVersionInfoList TKestoApi::BuildSoftwareVersionInfoList(const QString& Json)
{
    TSoftwareVersionInfoList list;
    if (Json.trimmed() == QLatin1String("null"))
        return list;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(Json.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw EConvertError(QStringLiteral("The update list is not a JSON object"));
    const QJsonArray data = doc.object().value(QLatin1String("data")).toArray();
    for (const QJsonValue& v : data)
        if (v.isObject())
            list.push_back(PackageFromJson(v.toObject()));
    return list;
}

std::unique_ptr<TSoftwareVersionInfo> TKestoApi::GetLatestUpdateVersion()
{
    const QString running = RunningVersion();
    QString base = FAddresses.UpdateServer;
    // However many slashes the configured address ends in, the joined address comes out the same.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // An empty server address is passed on as an empty string, which DownloadFromAPI answers
    // without any request.
    const QString answer = DownloadFromAPI(base.isEmpty() ? QString() : base + KUpdatePath);
    if (answer.isEmpty())
        return nullptr;
    TSoftwareVersionInfoList list = BuildSoftwareVersionInfoList(answer);
    std::unique_ptr<TSoftwareVersionInfo> candidate;
    for (auto& p : list) {
        // The platform must match exactly, including case. Running 5.2.0 with 5.1.9, 5.3.0 and
        // 5.4.1 on offer, the first is skipped, the second becomes the candidate and the third
        // replaces it; among equal versions the earliest listed stays.
        if (p->SoftwarePlatform != FAddresses.UpdatePlatform || !aStrVersionIsSmaller(running, p->Version))
            continue;
        // Moving leaves an empty slot in the list, which is not read again.
        if (!candidate || aStrVersionIsSmaller(candidate->Version, p->Version))
            candidate = std::move(p);
    }
    return candidate;
}

// Gives null when offline, when the list could not be fetched, or when nothing newer is offered;
// the exception for a malformed list passes through to the caller.
std::unique_ptr<TSoftwareVersionInfo> TKestoApi::CheckForAutoUpdateToDownload()
{
    if (!IsOnline())
        return nullptr;
    auto p = GetLatestUpdateVersion();
    if (p && aStrVersionIsSmaller(RunningVersion(), p->Version))
        return p;
    return nullptr;
}

// A second call does nothing, so the existing object and the pointers to it stay valid.
void CreateKestoApi()
{
    if (GlobalApi())
        return;
    ApiLog(QStringLiteral("Create Kesto API"));
    const QString dir = QDir(GetLocalAppDataFolder()).filePath(QStringLiteral("Brimcote/KVRCache"));
    ApiLog(QStringLiteral("API cache:\t") + dir);
    GlobalApi() = std::make_unique<TKestoApi>(dir);
    ApiLog(QStringLiteral("API created"));
}

TKestoApi* KestoApi() { return GlobalApi().get(); }

// Runs the destructor, which saves the state. Pointers obtained from KestoApi before this dangle
// afterwards, and KestoApi returns null until CreateKestoApi is called again.
void FreeKestoApi() { GlobalApi().reset(); }

bool IsSafePackageUrl(const QString& Url)
{
    // Strict mode rejects a malformed address instead of repairing it; only blanks at the ends are
    // forgiven. A user name or password before the host is refused as well.
    const QUrl url(Url.trimmed(), QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty();
}

// Callers must go by the result and not by Package: it can still hold a package when the result is
// UpToDate, because the address was empty, or Failed, because the address was refused.
TUpdateCheckResult RunUpdateCheck(TKestoApi& Api, std::unique_ptr<TSoftwareVersionInfo>& Package)
{
    // Drops a package left from an earlier check, so an early return cannot leave it in place.
    Package.reset();
    if (!Api.IsOnline())
        return TUpdateCheckResult::Offline;
    try {
        Package = Api.CheckForAutoUpdateToDownload();
    } catch (const Exception& e) {
        ApiLog(QStringLiteral("Update check failed: ") + e.Message());
        return TUpdateCheckResult::Failed;
    }
    if (!Package || Package->URL.isEmpty())
        return TUpdateCheckResult::UpToDate;
    if (!IsSafePackageUrl(Package->URL)) {
        ApiLog(QStringLiteral("Update check failed: package address is not https: ") + Package->URL);
        return TUpdateCheckResult::Failed;
    }
    return TUpdateCheckResult::Available;
}
