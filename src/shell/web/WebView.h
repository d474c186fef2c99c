#pragma once
// The page view the web page host drives. Its one implementation lives in the page-view module
// (`libcorvane_webview.so` beside the program), the only code that links Qt WebEngine: the module,
// and the engine with its OpenGL context, load at the first CreateWebView, so nothing of the engine
// runs before a page is wanted.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>

class QWidget;

class IWebView {
public:
    virtual ~IWebView() = default;
    // The view widget (a child of the parent it was made with; hidden until shown).
    virtual QWidget* Widget() const = 0;
    virtual void Load(const QUrl& Url) = 0;
    virtual void SetHtml(const QString& Html, const QUrl& BaseUrl) = 0;
    virtual QUrl Url() const = 0;
    // Runs Script in the current page; Done (may be empty) gets the result later.
    virtual void RunJavaScript(const QString& Script, std::function<void(const QVariant&)> Done) = 0;
    virtual bool CanGoBack() const = 0;
    virtual bool CanGoForward() const = 0;
    virtual void Back() = 0;
    virtual void Forward() = 0;

    // Set by the owner: the page's address changed; a load ended (true: it succeeded).
    std::function<void(const QUrl&)> UrlChanged;
    std::function<void(bool)> LoadFinished;
};

struct TWebViewOptions {
    // The persistent profile's name (cookies and cache live under it); empty: nothing is stored.
    QString StorageName;
    // A scheme pages use to call the host: registered with the engine, its resource requests fail.
    QByteArray HostScheme;
    // The view widget's object name.
    QString ObjectName;
    // Asked for every navigation: whether the view may follow Url. Without it nothing is followed.
    std::function<bool(const QUrl& Url, bool IsMainFrame, bool IsRedirect)> AcceptNavigation;
};

// Makes a view as a child of Parent, loading the module (and the engine) on the first call; null
// when the module cannot be loaded (logged). The module stays loaded until the program ends.
std::unique_ptr<IWebView> CreateWebView(QWidget* Parent, const TWebViewOptions& Options);

// Makes the OpenGL share context and loads the module (and the engine's libraries) once; true when
// it is loaded. CreateWebView calls it; a caller may run it a step ahead, so the two blocks of work
// come in two turns of the event loop with the input queued meanwhile between them.
bool LoadWebViewModule();

// Whether the module has been loaded in this process (the engine with it).
bool WebViewModuleLoaded();

// Where CreateWebView looks for the module: the program's folder unless set (empty: back to it).
void SetWebViewModulePath(const QString& Path);

// The module's one entry point: a new view, owned by the caller.
using TCreateWebViewFn = IWebView* (*)(QWidget* Parent, const TWebViewOptions* Options);
#define CORVANE_WEBVIEW_ENTRY "CorvaneCreateWebView"
