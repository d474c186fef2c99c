// The page-view module: IWebView over Qt WebEngine. Built as a module of its own and loaded by
// CreateWebView when the first page is wanted, so the engine's libraries and its start-up work stay
// out of the program's start. It links no library of the program: everything it needs to judge comes
// in through TWebViewOptions.
#include "shell/web/WebView.h"

#include <QPointer>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace {

// Host calls never load anything: a request that gets past the navigation check (an image, a
// script) is refused.
class THostSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

// Schemes are registered before the engine starts (the first profile); later ones are refused.
void RegisterScheme(const QByteArray& Name)
{
    if (Name.isEmpty() || QWebEngineUrlScheme::schemeByName(Name).name() == Name)
        return;
    QWebEngineUrlScheme scheme(Name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(scheme);
}

class TPage : public QWebEnginePage {
public:
    TPage(QWebEngineProfile* Profile, std::function<bool(const QUrl&, bool, bool)> Accept, QObject* Parent)
        : QWebEnginePage(Profile, Parent), FAccept(std::move(Accept))
    {
    }
    void Detach() { FAccept = nullptr; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        return FAccept && FAccept(url, isMainFrame, type == NavigationTypeRedirect);
    }

private:
    std::function<bool(const QUrl&, bool, bool)> FAccept;
};

class TWebEngineView final : public IWebView {
public:
    TWebEngineView(QWidget* Parent, const TWebViewOptions& Options)
    {
        RegisterScheme(Options.HostScheme);
        FView = new QWebEngineView(Parent);
        FView->setObjectName(Options.ObjectName);
        FView->hide();
        FProfile = Options.StorageName.isEmpty() ? std::make_unique<QWebEngineProfile>()
                                                 : std::make_unique<QWebEngineProfile>(Options.StorageName);
        if (!Options.HostScheme.isEmpty())
            FProfile->installUrlSchemeHandler(Options.HostScheme, new THostSchemeHandler(FProfile.get()));
        FPage = new TPage(FProfile.get(), Options.AcceptNavigation, FView);
        FPage->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        FView->setPage(FPage);
        QObject::connect(FPage, &QWebEnginePage::urlChanged, FPage, [this](const QUrl& u) {
            if (UrlChanged)
                UrlChanged(u);
        });
        QObject::connect(FPage, &QWebEnginePage::loadFinished, FPage, [this](bool ok) {
            if (LoadFinished)
                LoadFinished(ok);
        });
    }
    ~TWebEngineView() override
    {
        // The view takes its page (a child of it) along, before the page's profile goes. The view
        // may have gone with its parent already, the page with it.
        if (FPage) {
            FPage->Detach();
            QObject::disconnect(FPage, nullptr, nullptr, nullptr);
        }
        delete FView.data();
        delete FPage.data();
        FProfile.reset();
    }
    QWidget* Widget() const override { return FView; }
    void Load(const QUrl& Url) override
    {
        if (FPage)
            FPage->load(Url);
    }
    void SetHtml(const QString& Html, const QUrl& BaseUrl) override
    {
        if (FPage)
            FPage->setHtml(Html, BaseUrl);
    }
    QUrl Url() const override { return FPage ? FPage->url() : QUrl(); }
    void RunJavaScript(const QString& Script, std::function<void(const QVariant&)> Done) override
    {
        if (!FPage)
            return;
        if (Done)
            FPage->runJavaScript(Script, [done = std::move(Done)](const QVariant& v) { done(v); });
        else
            FPage->runJavaScript(Script);
    }
    bool CanGoBack() const override { return FPage && FPage->history()->canGoBack(); }
    bool CanGoForward() const override { return FPage && FPage->history()->canGoForward(); }
    void Back() override
    {
        if (FPage)
            FPage->triggerAction(QWebEnginePage::Back);
    }
    void Forward() override
    {
        if (FPage)
            FPage->triggerAction(QWebEnginePage::Forward);
    }

private:
    QPointer<QWebEngineView> FView;
    std::unique_ptr<QWebEngineProfile> FProfile;
    QPointer<TPage> FPage;
};

} // namespace

extern "C" Q_DECL_EXPORT IWebView* CorvaneCreateWebView(QWidget* Parent, const TWebViewOptions* Options)
{
    return Options ? new TWebEngineView(Parent, *Options) : nullptr;
}
