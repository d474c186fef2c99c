#pragma once
// The web page host: the bridge between the embedded pages (Qt WebEngine, in the page-view module
// of WebView.h) and the program. Pages ask the host for something by navigating to a "hostapp:"
// URL; the host cancels every such navigation and posts the URL as "URLNOTIFYMSG" only when the main
// frame of one of the program's own pages asked (offline pages, generated pages, the configured
// product host), and never on a redirect. Installer links are treated alike. Any other scheme than
// the web's own is refused, so no page hands an unknown scheme to the desktop. The host calls the
// page with ExecJS.
#include "shell/services/HostNavigation.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class IWebView;
class QUrl;
class QWidget;

struct TBrowserSettings {
    // The persistent profile's name (cookies and cache live under it); empty: nothing is stored.
    QString StorageName = QStringLiteral("kestowebcache");
    // Folders whose local pages are the program's own (offline pages, generated pages).
    QStringList TrustedFolders;
    // Host of the product's own https pages.
    QString ProductHost;
};

class TBrowser {
public:
    // Makes the page view (CreateWebView, named "wBrowser") in ParentControl, which it fills, and shows
    // it; the start URL is loaded when not empty. Without a place (both null) or without the page-view
    // module the host has no view and every call does nothing.
    TBrowser(QWidget* Form, QWidget* ParentControl, const QString& StartUrl,
             const TBrowserSettings& Settings = TBrowserSettings());
    // Frees the view, its page and profile.
    ~TBrowser();
    TBrowser(const TBrowser&) = delete;
    TBrowser& operator=(const TBrowser&) = delete;

    void SetURL(const QString& Url);
    // A generated page; it counts as the program's own.
    void SetHtml(const QString& Html);
    QString GetCurrURL() const;
    // Runs the script in the current page without waiting for a result; true also without a browser.
    bool ExecJS(const QString& Script);
    void SetVisibleState(bool Visible);
    void ResizeBrowser() {}

    static bool DecodeHostCall(const QString& Url, QStringList& Lines);

    // The navigation handler: whether the browser may follow Url; posts host calls and installer
    // links when the page may make them.
    bool WebBrowserBeforeNavigate(const QUrl& Url, bool IsMainFrame, bool IsRedirect);
    bool IsOwnCurrentPage() const;

    // The page view (null without the module) and its widget.
    IWebView* View() const { return FView.get(); }
    QWidget* ViewWidget() const;
    // Called when the page's address changes and when a load ends (after the host's own handling).
    std::function<void(const QUrl&)> OnUrlChanged;
    std::function<void(bool)> OnLoadFinished;
    TRequestDebounce& Debounce() { return FDebounce; }
    const TBrowserSettings& Settings() const { return FSettings; }
    void SetSettings(const TBrowserSettings& S) { FSettings = S; }

private:
    QPointer<QWidget> FForm;
    QPointer<QWidget> FParentControl;
    TBrowserSettings FSettings;
    TRequestDebounce FDebounce;
    std::unique_ptr<IWebView> FView;
    bool FGeneratedPage = false;
    bool FLeavingOwnPage = false;
};

// The host's calls into the pages (window.handleHostAppMessage).
QString HostScriptSignIn();
QString HostScriptSignOut();
// Empty for a code that is not a plain language code (letters, digits, "-" and "_", at most 16),
// so page text can never become script.
QString HostScriptUpdateLanguage(const QString& LanguageCode);
