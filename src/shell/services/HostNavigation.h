#pragma once
// What the web page host does with a navigation: host calls ("hostapp:" anywhere in the URL) and
// installer links (web addresses ending ".PKG" or ".EXE") are never followed; they are handed to the
// main window only when the main frame of one of the program's own pages asked (offline pages,
// generated pages, the configured product host). Other schemes than the web's own are refused, so
// no page can hand an unknown scheme to the desktop.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QUrl;

struct TNavigationDecision {
    bool Accept = true;    // let the browser follow it
    bool Post = false;     // hand the URL to the main window ("URLNOTIFYMSG")
    bool HostCall = false; // a host call: posts are debounced
};

bool IsHostCallUrl(const QString& Url);
// Begins with "HTTP" and ends with ".PKG" or ".EXE", in any letter case.
bool IsInstallerUrl(const QString& Url);
// http, https, file, about, data, blob.
bool IsWebScheme(const QString& Scheme);

TNavigationDecision JudgeNavigation(const QString& Url, bool IsMainFrame, bool FromOwnPage);

// The program's own pages: a local file inside one of TrustedFolders (checked on the real path, so
// ".." and links do not lead out), or an https page of ProductHost on the default port.
bool IsOwnPage(const QUrl& PageUrl, const QStringList& TrustedFolders, const QString& ProductHost);

// Drops a request equal to the last accepted one within 10 ms of it (a browser may report one
// navigation twice); any other request is accepted and restarts the clock.
class TRequestDebounce {
public:
    static constexpr int64_t KWindowMs = 10;
    TRequestDebounce();
    bool AcceptRequest(const QString& Rq);
    // Tests: a millisecond clock in place of the monotonic one.
    void SetClock(std::function<int64_t()> NowMs);

private:
    int64_t Now() const;
    std::function<int64_t()> FClock;
    QString FLastRq;
    int64_t FRqStart = 0;
};
