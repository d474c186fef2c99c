/*
 * Judges what becomes of a navigation, which pages count as the program's own, and whether a
 * request merely repeats the last one. JudgeNavigation keeps no state and takes the page's
 * standing as an argument, which IsOwnPage can supply; only TRequestDebounce remembers anything
 * between calls.
 */
#include "shell/services/HostNavigation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QUrl>

bool IsHostCallUrl(const QString& Url) { return Url.contains(QLatin1String("hostapp:")); }

bool IsInstallerUrl(const QString& Url)
{
    const QString up = Url.toUpper();
    return up.startsWith(QLatin1String("HTTP")) &&
           (up.endsWith(QLatin1String(".PKG")) || up.endsWith(QLatin1String(".EXE")));
}

bool IsWebScheme(const QString& Scheme)
{
    static const QStringList schemes{QStringLiteral("http"),  QStringLiteral("https"), QStringLiteral("file"),
                                     QStringLiteral("about"), QStringLiteral("data"),  QStringLiteral("blob")};
    return schemes.contains(Scheme.toLower());
}

TNavigationDecision JudgeNavigation(const QString& Url, bool IsMainFrame, bool FromOwnPage)
{
    TNavigationDecision d;
    const bool hostCall = IsHostCallUrl(Url);
    const bool installer = IsInstallerUrl(Url);
    // Tested before the scheme, because an https address containing "hostapp:" would otherwise be
    // followed.
    if (hostCall || installer) {
        d.Accept = false;
        d.Post = IsMainFrame && FromOwnPage;
        d.HostCall = hostCall;
        return d;
    }
    d.Accept = IsWebScheme(QUrl(Url).scheme());
    return d;
}

bool IsOwnPage(const QUrl& PageUrl, const QStringList& TrustedFolders, const QString& ProductHost)
{
    if (PageUrl.isLocalFile()) {
        // The canonical path is empty for a file that does not exist, so such a page is not an own
        // page.
        const QString path = QFileInfo(PageUrl.toLocalFile()).canonicalFilePath();
        if (path.isEmpty())
            return false;
        for (const QString& folder : TrustedFolders) {
            const QString root = QFileInfo(folder).canonicalFilePath();
            // The added slash keeps a folder "pages" from also matching its neighbour "pages2".
            if (!root.isEmpty() && path.startsWith(root + QLatin1Char('/')))
                return true;
        }
        return false;
    }
    // An address without a port counts as 443, so only a different explicit port is refused.
    return !ProductHost.isEmpty() && PageUrl.scheme() == QLatin1String("https") && PageUrl.userInfo().isEmpty() &&
           PageUrl.port(443) == 443 && PageUrl.host().compare(ProductHost, Qt::CaseInsensitive) == 0;
}

static int64_t MonotonicMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

TRequestDebounce::TRequestDebounce() { FRqStart = Now(); }

void TRequestDebounce::SetClock(std::function<int64_t()> NowMs)
{
    FClock = std::move(NowMs);
    // Times from two clocks cannot be compared, so the window starts afresh on the new one.
    FRqStart = Now();
}

int64_t TRequestDebounce::Now() const { return FClock ? FClock() : MonotonicMs(); }

bool TRequestDebounce::AcceptRequest(const QString& Rq)
{
    const int64_t now = Now();
    // A dropped repeat does not move the window: the same request at 0, 6 and 12 ms is accepted,
    // dropped and accepted again.
    if (Rq == FLastRq && now - FRqStart < KWindowMs)
        return false;
    FLastRq = Rq;
    FRqStart = now;
    return true;
}
