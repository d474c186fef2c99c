/*
 * Keeps an embedded page view inside a widget and decides, for each navigation the view asks
 * about, whether it may go ahead and whether the program hears of it. The view calls back through
 * functions set in the constructor: one judges a navigation before it happens, the others report a
 * new address and the end of a load. Two flags link these steps: one marks a page made from text,
 * the other a main frame that is leaving for a foreign page. Both feed the test of whether a
 * request comes from one of the program's own pages.
 */
#include "shell/web/BrowserHost.h"

#include "foundation/base/LogClass.h"
#include "foundation/hub/MessageBus.h"
#include "shell/services/KestoUserStateUtils.h"
#include "shell/web/WebView.h"

#include <QDir>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace {
// How the engine shows a page loaded from text: its data: address, then about:blank.
bool IsGeneratedPageUrl(const QUrl& url)
{
    return url.isEmpty() || url.scheme() == QLatin1String("data") || url == QUrl(QStringLiteral("about:blank"));
}
} // namespace

TBrowser::TBrowser(QWidget* Form, QWidget* ParentControl, const QString& StartUrl, const TBrowserSettings& Settings)
    : FForm(Form), FParentControl(ParentControl), FSettings(Settings)
{
    TWebViewOptions options;
    options.StorageName = FSettings.StorageName;
    options.HostScheme = QByteArrayLiteral("hostapp");
    options.ObjectName = QStringLiteral("wBrowser");
    options.AcceptNavigation = [this](const QUrl& Url, bool IsMainFrame, bool IsRedirect) {
        return WebBrowserBeforeNavigate(Url, IsMainFrame, IsRedirect);
    };
    // The form is only the fallback parent; a view placed there is not added to a layout.
    QWidget* place = FParentControl ? FParentControl.data() : FForm.data();
    if (place)
        FView = CreateWebView(place, options);
    if (!FView)
        return;
    FView->UrlChanged = [this](const QUrl& Url) {
        if (OnUrlChanged)
            OnUrlChanged(Url);
    };
    FView->LoadFinished = [this](bool Ok) {
        // Cleared whether the load succeeded or failed, since no departure is pending any more.
        FLeavingOwnPage = false;
        // The mark outlives the generated page's own load, whose address still passes the test,
        // and drops once a load ends elsewhere.
        if (FGeneratedPage && !IsGeneratedPageUrl(FView->Url()))
            FGeneratedPage = false;
        if (OnLoadFinished)
            OnLoadFinished(Ok);
    };
    QWidget* view = FView->Widget();
    if (FParentControl && view) {
        if (!FParentControl->layout()) {
            auto* layout = new QVBoxLayout(FParentControl);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        FParentControl->layout()->addWidget(view);
    }
    if (view)
        view->setVisible(true);
    if (!StartUrl.isEmpty())
        SetURL(StartUrl);
}

// The view goes first, while the members its callbacks reach through this still exist.
TBrowser::~TBrowser() { FView.reset(); }

QWidget* TBrowser::ViewWidget() const { return FView ? FView->Widget() : nullptr; }

void TBrowser::SetURL(const QString& Url)
{
    if (!FView)
        return;
    // With the mark off, about:blank loaded from here does not count as a generated page.
    FGeneratedPage = false;
    FLeavingOwnPage = false;
    // A local path is a file; anything else is read as the URL it is.
    const QUrl url = QDir::isAbsolutePath(Url) ? QUrl::fromLocalFile(Url) : QUrl(Url);
    FView->Load(url);
}

void TBrowser::SetHtml(const QString& Html)
{
    if (!FView)
        return;
    // Set before the view gets the text, so requests made during loading already find it.
    FGeneratedPage = true;
    FView->SetHtml(Html, QUrl(QStringLiteral("about:blank")));
}

QString TBrowser::GetCurrURL() const { return FView ? FView->Url().toString() : QString(); }

bool TBrowser::ExecJS(const QString& Script)
{
    if (!FView)
        return true;
    try {
        FView->RunJavaScript(Script, nullptr);
    } catch (...) {
        // Only an exception from the call itself gives false; with no result callback, a script's
        // outcome is not reported.
        return false;
    }
    return true;
}

void TBrowser::SetVisibleState(bool Visible)
{
    if (QWidget* view = ViewWidget())
        view->setVisible(Visible);
    if (FParentControl)
        FParentControl->setVisible(Visible);
}

bool TBrowser::DecodeHostCall(const QString& Url, QStringList& Lines)
{
    // The leading :: picks the free function; without it the member would be found instead. Lines
    // stays untouched on failure.
    const auto lines = ::DecodeHostCall(Url);
    if (!lines)
        return false;
    Lines = *lines;
    return true;
}

bool TBrowser::IsOwnCurrentPage() const
{
    if (!FView)
        return false;
    const QUrl page = FView->Url();
    // Both halves are needed: the mark may be stale after the page moved on, and the address alone
    // would admit any blank or data: page.
    if (FGeneratedPage && IsGeneratedPageUrl(page))
        return true;
    return IsOwnPage(page, FSettings.TrustedFolders, FSettings.ProductHost);
}

bool TBrowser::WebBrowserBeforeNavigate(const QUrl& Url, bool IsMainFrame, bool IsRedirect)
{
    const QString text = Url.toString(QUrl::FullyEncoded);
    // Must be worked out before the flag is updated below. For example, once a main-frame move to
    // a foreign page is accepted, a host call arriving before the load ends gets own = false,
    // though the view may still show our address.
    const bool own = !IsRedirect && !FLeavingOwnPage && IsOwnCurrentPage();
    const TNavigationDecision d = JudgeNavigation(text, IsMainFrame, own);
    // The debounce is asked only about host calls due for posting; other posts skip it. A repeat
    // it drops is not logged as refused, because Post is still true.
    if (d.Post && (!d.HostCall || FDebounce.AcceptRequest(text)))
        TMessageBus::Global().Post(URLNOTIFYMSG, text);
    else if (!d.Accept && !d.Post && (d.HostCall || IsInstallerUrl(text)))
        LogMsg(QStringLiteral("Web: host call refused from ") + GetCurrURL());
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
    // The code lands inside a quoted script string, so one that filtering would alter is rejected,
    // not repaired. Sixteen characters pass the length test, seventeen give an empty script.
    if (LanguageCode.isEmpty() || LanguageCode.size() > 16 || SafeAvatarName(LanguageCode) != LanguageCode)
        return QString();
    return QStringLiteral("window.handleHostAppMessage({ action: 'update_user_language', data: { language_code: '") +
           LanguageCode + QStringLiteral("' }});");
}
