/*
 * Runs a web page in a view handed in by the caller, with a profile of its own, and decides which
 * navigations go through. THostPage passes the engine's navigation requests to its TBrowser, which
 * judges them by the address and by whether the page on show is its own, then posts wanted ones on
 * the message bus. FGeneratedPage and FLeavingOwnPage carry that ownership between loads. The
 * scheme has to be registered before the first profile starts the engine. The functions at the end
 * only build script text.
 */
#include "shell/web/uBrowserEmbed.h"

#include "foundation/LogClass.h"
#include "foundation/MessageBus.h"
#include "shell/services/KestoUserStateUtils.h"

#include <QDir>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace {
// A function, not a global: the scheme is registered during static initialisation of the program,
// possibly before this unit's globals exist.
QByteArray HostScheme() { return QByteArrayLiteral("hostapp"); }

// Host calls never load anything: a request that gets past the navigation check (an image, a
// script) is refused.
class THostAppSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};
// How the engine shows a page loaded from text: its data: address, then about:blank.
bool IsGeneratedPageUrl(const QUrl& url)
{
    // An empty address also fits a page that has loaded nothing yet, so callers pair this test
    // with FGeneratedPage.
    return url.isEmpty() || url.scheme() == QLatin1String("data") || url == QUrl(QStringLiteral("about:blank"));
}
} // namespace

class THostPage : public QWebEnginePage {
public:
    THostPage(QWebEngineProfile* profile, TBrowser* owner, QObject* parent)
        : QWebEnginePage(profile, parent), FOwner(owner)
    {
    }
    // From here on requests are refused, so none reaches a TBrowser that is being destroyed.
    void Detach() { FOwner = nullptr; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (!FOwner)
            return false;
        return FOwner->WebBrowserBeforeNavigate(url, isMainFrame, type == NavigationTypeRedirect);
    }

private:
    TBrowser* FOwner;
};

void RegisterHostAppScheme()
{
    // An unknown scheme comes back with an empty name, so equal names mean it is already
    // registered and a second call does nothing.
    if (QWebEngineUrlScheme::schemeByName(HostScheme()).name() == HostScheme())
        return;
    QWebEngineUrlScheme scheme(HostScheme());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(scheme);
}

TBrowser::TBrowser(QWebEngineView* WebBrowserFMX, QWidget* Form, QWidget* ParentControl, const QString& StartUrl,
                   const TBrowserSettings& Settings)
    : FView(WebBrowserFMX), FForm(Form), FParentControl(ParentControl), FSettings(Settings)
{
    // Without a view there is no page or profile either; the other methods test for that
    // themselves.
    if (!FView)
        return;
    // An unnamed profile is off the record: cookies and cache stay in memory and end with it.
    FProfile = FSettings.StorageName.isEmpty() ? std::make_unique<QWebEngineProfile>()
                                               : std::make_unique<QWebEngineProfile>(FSettings.StorageName);
    // Installing does not pass ownership, so the handler is made a child of the profile and goes
    // with it.
    FProfile->installUrlSchemeHandler(HostScheme(), new THostAppSchemeHandler(FProfile.get()));
    FPage = new THostPage(FProfile.get(), this, FView);
    FPage->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    FView->setPage(FPage);
    QObject::connect(FPage, &QWebEnginePage::loadFinished, FPage, [this](bool) {
        // Cleared after a failed load too, or the page still showing would stay barred from host
        // calls.
        FLeavingOwnPage = false;
        if (FGeneratedPage && !IsGeneratedPageUrl(FPage->url()))
            FGeneratedPage = false;
    });
    if (FParentControl) {
        FView->setParent(FParentControl);
        if (!FParentControl->layout()) {
            auto* layout = new QVBoxLayout(FParentControl);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        FParentControl->layout()->addWidget(FView);
    }
    FView->setVisible(true);
    if (!StartUrl.isEmpty())
        SetURL(StartUrl);
}

TBrowser::~TBrowser()
{
    // The page must be deleted before its profile, which the engine requires to outlive it.
    if (FPage) {
        FPage->Detach();
        delete FPage.data();
    }
    FProfile.reset();
}

void TBrowser::SetURL(const QString& Url)
{
    if (!FPage)
        return;
    // Both flags describe the previous navigation; until the new page arrives, the one on show is
    // judged by its address alone.
    FGeneratedPage = false;
    FLeavingOwnPage = false;
    // A local path is a file; anything else is read as the URL it is.
    const QUrl url = QDir::isAbsolutePath(Url) ? QUrl::fromLocalFile(Url) : QUrl(Url);
    FPage->load(url);
}

void TBrowser::SetHtml(const QString& Html)
{
    if (!FPage)
        return;
    // The address of a page made from text does not tell whose it is, so this flag records it.
    FGeneratedPage = true;
    FPage->setHtml(Html, QUrl(QStringLiteral("about:blank")));
}

QString TBrowser::GetCurrURL() const { return FPage ? FPage->url().toString() : QString(); }

// The script runs asynchronously: true means no exception was thrown, not that the script worked.
// It is also returned when there is no page.
bool TBrowser::ExecJS(const QString& Script)
{
    if (!FPage)
        return true;
    try {
        FPage->runJavaScript(Script);
    } catch (...) {
        return false;
    }
    return true;
}

void TBrowser::SetVisibleState(bool Visible)
{
    if (FView)
        FView->setVisible(Visible);
    if (FParentControl)
        FParentControl->setVisible(Visible);
}

// Lines is left untouched when the address does not decode.
bool TBrowser::DecodeHostCall(const QString& Url, QStringList& Lines)
{
    const auto lines = ::DecodeHostCall(Url);
    if (!lines)
        return false;
    Lines = *lines;
    return true;
}

bool TBrowser::IsOwnCurrentPage() const
{
    if (!FPage)
        return false;
    const QUrl page = FPage->url();
    if (FGeneratedPage && IsGeneratedPageUrl(page))
        return true;
    return IsOwnPage(page, FSettings.TrustedFolders, FSettings.ProductHost);
}

// Returns whether the engine may follow the address; posting it on the bus is a separate outcome.
// The debounce is asked only about host calls to be posted, so other posts never pass through it.
bool TBrowser::WebBrowserBeforeNavigate(const QUrl& Url, bool IsMainFrame, bool IsRedirect)
{
    const QString text = Url.toString(QUrl::FullyEncoded);
    const bool own = !IsRedirect && !FLeavingOwnPage && IsOwnCurrentPage();
    const TNavigationDecision d = JudgeNavigation(text, IsMainFrame, own);
    if (d.Post && (!d.HostCall || FDebounce.AcceptRequest(text)))
        TMessageBus::Global().Post(URLNOTIFYMSG, text);
    else if (!d.Accept && !d.Post && (d.HostCall || IsInstallerUrl(text)))
        LogMsg(QStringLiteral("Web: host call refused from ") + (FPage ? FPage->url().toString() : QString()));
    // While the main frame is on its way to a page that is not ours, the page still shows ours:
    // a redirect of that navigation to a host call must not count as our page's.
    if (d.Accept && IsMainFrame)
        FLeavingOwnPage = !IsGeneratedPageUrl(Url) && !IsOwnPage(Url, FSettings.TrustedFolders, FSettings.ProductHost);
    return d.Accept;
}

QString HostScriptSignIn()
{
    return QStringLiteral("window.handleHostAppMessage({\"action\": \"sign_in_user\",\"data\": {}})");
}

QString HostScriptSignOut()
{
    return QStringLiteral("window.handleHostAppMessage({\"action\": \"sign_out_user\",\"data\": {}})");
}

QString HostScriptUpdateLanguage(const QString& LanguageCode)
{
    // The code is pasted into a quoted script literal, so one that SafeAvatarName would alter
    // gives an empty string, as does one of 17 characters; 16 still fit.
    if (LanguageCode.isEmpty() || LanguageCode.size() > 16 || SafeAvatarName(LanguageCode) != LanguageCode)
        return QString();
    return QStringLiteral("window.handleHostAppMessage({ action: 'update_user_language', data: { language_code: '") +
           LanguageCode + QStringLiteral("' }});");
}
