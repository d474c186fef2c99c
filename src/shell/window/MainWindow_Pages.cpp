// The web face: the page catalogue (online pages with the version query, offline copies while the
// computer is offline), the start page, the back and forward arrows, the page commands and the
// pages' calls to the host.
#include "shell/window/MainWindow.h"

#include "controls/panels/KestoSideBtnForm.h"
#include "controls/menu/RecentFileUtils.h"
#include "editor/EditingFrame.h"
#include "foundation/base/LogClass.h"
#include "foundation/text/TransText.h"
#include "foundation/hub/RecordDumper.h"
#include "foundation/ui/ModalWrappers.h"
#include "shell/services/KestoUserStateUtils.h"
#include "shell/services/ShellFolders.h"
#include "shell/web/WebView.h"
#include "shell/web/BrowserHost.h"
#include "shell/window/ShellOnline.h"

#include <QApplication>
#include <QLineEdit>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QToolButton>

namespace {
// One row of the page catalogue. The texts are kept untranslated and go through TransStr when a
// page is written, so they follow the language in use at that moment.
struct TPageEntry {
    const char* Name;    // the "open_embedded_tab" name
    const char* Path;    // on the product web site
    const char* Offline; // the offline page's file name
    // The offline page's texts, in the chosen language.
    const char* Title;
    const char* Heading;
    const char* Text;
};
// The row number is the page index that LoadWebPage and GetOfflinePage take, so the order matters:
// row 0 is the offline start page, and row 3 is opened before a design download. The bounds 6 and
// 7 are written out in the methods below and must change along with the table.
const TPageEntry KPages[7] = {
    {"home", "", "index.html", "(__Home__)", "(__Welcome to Corvane__)",
     "(__Design, weld and cut vinyl artwork for your Talvo or Merixa cutter. Press DESIGN in the side panel to open "
     "the design area; your recent designs open from the File menu.__)"},
    {"tutorials", "/tutorials/", "tutorials.html", "(__Tutorials__)", "(__Tutorials__)",
     "(__Step-by-step tutorials are shown here when the computer is online.__)"},
    {"inspiration", "/inspiration/", "inspiration.html", "(__Inspiration__)", "(__Inspiration__)",
     "(__Project ideas are shown here when the computer is online.__)"},
    {"design-library", "/design-library/", "design-library.html", "(__Design Library__)", "(__Design Library__)",
     "(__The design library is available when the computer is online.__)"},
    {"material-library", "/material-library/", "material-library.html", "(__Material Library__)",
     "(__Material Library__)", "(__Cut settings for materials are shown here when the computer is online.__)"},
    {"kesto-cutter", "/kesto-cutter/", "kesto-cutter.html", "(__Cutter__)", "(__Your cutter__)",
     "(__Connect a Talvo cutter over USB or Wi-Fi, or a Merixa cutter over USB, then send designs from the design "
     "area.__)"},
    {"my-page", "/my-page/", "my-page.html", "(__My Page__)", "(__My Page__)",
     "(__Your account page is available when the computer is online.__)"},
};

// The shipped template of the offline pages; the pages made from it go to the data folder.
QString OfflineTemplate()
{
    // The empty folder name is tested first because QDir would take it as the current directory.
    const QString dir = GetResourceSubDir(QStringLiteral("web/Offline"));
    const QString f = dir.isEmpty() ? QString() : QDir(dir).filePath(QStringLiteral("page.template"));
    return !f.isEmpty() && QFileInfo(f).isFile() ? f : QString();
}

// Pages are written here, and RefreshOfflinePage recognises them by this same folder.
QString OfflineDir() { return GetAppDataDir() + QStringLiteral("/OfflinePages"); }

QString FileUrl(const QString& Path)
{
    return Path.contains(QStringLiteral("file://")) ? Path
                                                    : QStringLiteral("file://") + QFileInfo(Path).absoluteFilePath();
}

// Returns what follows the first equals sign of the first matching line, so "title=a=b" gives
// "a=b". A missing name and an empty value both give an empty string.
QString PairValue(const QStringList& Lines, const QString& Name)
{
    const QString prefix = Name + QLatin1Char('=');
    for (const QString& l : Lines)
        if (l.startsWith(prefix))
            return l.mid(prefix.size());
    return QString();
}
} // namespace

bool TMainWindow::HasOfflinePage(int Index) const { return Index >= 0 && Index <= 6 && !OfflineTemplate().isEmpty(); }

// Writes the page anew at each call and returns its file address, or an empty string when the
// index is out of range, the template is missing or the writing fails.
QString TMainWindow::GetOfflinePage(int Index)
{
    if (!HasOfflinePage(Index))
        return QString();
    const TPageEntry& p = KPages[Index];
    const QString lang = TransMan().CurrentLang();
    // The keys are the placeholder names filled into the template. Without a chosen language the
    // page is marked as English.
    const QHash<QString, QString> texts{
        {QStringLiteral("LANG"), lang.isEmpty() ? QStringLiteral("en") : lang},
        {QStringLiteral("TITLE"), TransStr(QString::fromUtf8(p.Title))},
        {QStringLiteral("HEADING"), TransStr(QString::fromUtf8(p.Heading))},
        {QStringLiteral("TEXT"), TransStr(QString::fromUtf8(p.Text))},
        {QStringLiteral("NOTE"),
         TransStr(QStringLiteral(
             "(__Offline page. Corvane\u2122 shows the online pages when the computer is connected.__)"))},
    };
    const QString f =
        WriteFilledPage(OfflineTemplate(), OfflineDir() + QLatin1Char('/') + QString::fromLatin1(p.Offline), texts);
    return f.isEmpty() ? QString() : FileUrl(f);
}

// Rewrites and reloads the offline page now on show, so that its texts follow the current
// language. It leaves online pages and other local files alone.
void TMainWindow::RefreshOfflinePage()
{
    // Without a browser the address last asked for stands in for the page on show.
    const QUrl shown(FBrowser ? FBrowser->GetCurrURL() : FLastNavUrl);
    if (!shown.isLocalFile())
        return;
    const QFileInfo file(shown.toLocalFile());
    // The recent-files page is a local file too, but lies in another folder, and
    // RefreshRecentFilesPage looks after it.
    if (file.absoluteDir() != QDir(OfflineDir()))
        return;
    for (int i = 0; i < 7; ++i)
        if (file.fileName() == QLatin1String(KPages[i].Offline)) {
            // The same address: loaded again whatever the last navigation was.
            const QString url = GetOfflinePage(i);
            if (!url.isEmpty())
                SetBrowserURL(url);
            return;
        }
}

// The match is exact, including case; -1 stands for an unknown name.
int TMainWindow::PageIndexOfName(const QString& Name)
{
    for (int i = 0; i < 7; ++i)
        if (Name == QLatin1String(KPages[i].Name))
            return i;
    return -1;
}

// Begins with a question mark, as for an address without a query. NavigateTo swaps it for an
// ampersand when there already is one.
QString TMainWindow::GetVersionQuery() const
{
    return QStringLiteral("?version=") + TKestoApi::GetCurrentSoftwareVersion() + QStringLiteral("&OS=Windows");
}

void TMainWindow::CreateBrowser()
{
    // The start page asks whether the computer is online (a request that may take seconds): it is
    // chosen when the host starts.
    FBrowserPending = !NoBrowser;
    LoadUserSection();
}

// Chooses the first page and never returns an empty string. Online it is the product page with the
// version query; offline it is a local page, and a blank page is the last resort.
QString TMainWindow::StartPageUrl(bool Online)
{
    // An empty address means no product page is known, and the query must not be added to it.
    QString url = ProductPage(FSettings.ShowWelcomePage ? QStringLiteral("/welcome-new-user") : QString());
    if (!url.isEmpty())
        url += GetVersionQuery();
    LogMsg(QStringLiteral("Default Web Page:\r\n") + url);
    if (!Online) {
        // Offline: the recent-files page when there is one, else the offline home page.
        if (!FMRUPageURL.isEmpty() && QFileInfo(FMRUPageURL).isFile())
            url = FileUrl(FMRUPageURL);
        else
            url = GetOfflinePage(0);
    }
    if (url.isEmpty())
        url = QStringLiteral("about:blank");
    LogMsg(QStringLiteral("Create Browser\t") + url);
    return url;
}

// Creates the page host at most once, on the first call of PageHost or when called directly. With
// NoBrowser set the pending flag was never raised, so nothing is created.
void TMainWindow::StartBrowser()
{
    if (!FBrowserPending || FClosed)
        return;
    // Lowered before the host is built, so that a call arriving during construction can not start
    // a second one.
    FBrowserPending = false;
    TBrowserSettings s;
    s.StorageName = QStringLiteral("kestowebcache");
    // The two folders hold the pages the program writes itself: the offline pages and the
    // recent-files page.
    s.TrustedFolders = {OfflineDir(), GetAppDataDir() + QStringLiteral("/RecentFiles")};
    if (KestoApi())
        s.ProductHost = KestoApi()->Addresses().ProductHost;
    FBrowser = std::make_unique<TBrowser>(this, FLayoutBrowser, QString(), s);
    FBrowser->OnUrlChanged = [this](const QUrl& u) { wBrowserNavigateComplete(u); };
    FBrowser->OnLoadFinished = [this](bool) { UpdateWebArrows(); };
    // The face may have changed while the host waited.
    FBrowser->SetVisibleState(!FLayoutwb->isHidden());
    // The start page depends on whether the computer is online: a request that may take seconds,
    // asked without holding back the input. A page asked for meanwhile is the page shown.
    FStartPageDue = true;
    // The answer may arrive much later, so everything is checked again: another page may have been
    // asked for, the window may have closed, or the host may be gone.
    auto show = [this](bool Online) {
        if (!FStartPageDue || FClosed || !FBrowser)
            return;
        FStartPageDue = false;
        FBrowser->SetURL(StartPageUrl(Online));
    };
    // With no service object there is nobody to ask, and the offline start page is shown at once.
    if (KestoApi())
        KestoApi()->IsOnlineLater(this, show);
    else
        show(false);
}

// Callers reach the host through here when they need it, which starts it on first use. The result
// is null without a browser or when the window closed before the host was started, so it must be
// tested.
TBrowser* TMainWindow::PageHost()
{
    StartBrowser();
    return FBrowser.get();
}

void TMainWindow::wBrowserNavigateComplete(const QUrl& Url)
{
    // A host call is a message from a page and not a page of its own, so the last completed
    // address stays as it was.
    if (Url.toString().contains(QStringLiteral("hostapp:")))
        return;
    // NavigateTo compares against this to avoid loading the page already on show.
    FLastNavcomplete = FBrowser ? FBrowser->GetCurrURL() : Url.toString();
    UpdateWebArrows();
}

void TMainWindow::UpdateWebArrows()
{
    // Both the host and its view can be absent; the arrows are then disabled.
    IWebView* view = FBrowser ? FBrowser->View() : nullptr;
    const bool back = view && view->CanGoBack();
    const bool fwd = view && view->CanGoForward();
    FPathWebBack->setEnabled(back);
    FPathWebForward->setEnabled(fwd);
}

void TMainWindow::PathWebBackClick()
{
    if (IWebView* view = FBrowser ? FBrowser->View() : nullptr)
        view->Back();
}

void TMainWindow::PathWebForwardClick()
{
    if (IWebView* view = FBrowser ? FBrowser->View() : nullptr)
        view->Forward();
}

// Indexes 0 to 6 are catalogue pages, 101 is the recent-files page and anything below -1 shows a
// blank page. Index -1 and other unknown numbers do nothing: -2 blanks the page, while -1 and 7
// leave it alone.
void TMainWindow::LoadWebPage(int Index)
{
    // Without a page host (tests) the navigation is only recorded.
    if (!PageHost() && !NoBrowser)
        return;
    if (Index < -1) {
        SetBrowserURL(QStringLiteral("about:blank"));
        return;
    }
    QString url;
    if (Index >= 0 && Index <= 6)
        url = ProductPage(QString::fromLatin1(KPages[Index].Path));
    else if (Index == 100)
        url = QString(); // no sample-files folder is defined
    else if (Index == 101)
        url = FMRUPageURL.isEmpty() ? QString() : FileUrl(FMRUPageURL);
    else
        return;
    // Just the online pages carry the version query; a local file is loaded by its plain address.
    bool addVersion = Index < 100;
    // Other numbers below 100 have already returned, so the index is a valid catalogue row here.
    if (Index < 100 && !ShellOnline()) {
        url = GetOfflinePage(Index);
        addVersion = false;
    }
    LogMsg(QStringLiteral("VisitURL:\t") + QString::number(Index) + QLatin1Char('\t') + url);
    // An empty address, as when the offline page could not be written, is ignored by NavigateTo.
    NavigateTo(url, addVersion);
    if (Index < 100) {
        // The focus goes to one control, waiting events are handled, and it then moves on to the
        // key catcher, where it stays.
        FdBtnFocus->setFocus();
        QApplication::processEvents();
        FKeyCatcher->setFocus();
    }
}

void TMainWindow::RefreshRecentFilesPage()
{
    const QUrl shown(FBrowser ? FBrowser->GetCurrURL() : FLastNavUrl);
    // Decided before the page is rebuilt, because the rebuild replaces FMRUPageURL and the
    // comparison needs the path that is on show.
    const bool up = !FMRUPageURL.isEmpty() && shown.isLocalFile() &&
                    QFileInfo(shown.toLocalFile()) == QFileInfo(FMRUPageURL);
    FMRUPageURL = BuildRecentFilesPage();
    // The same address: loaded again whatever the last navigation was.
    if (up && !FMRUPageURL.isEmpty())
        SetBrowserURL(FileUrl(FMRUPageURL));
}

// The usual way to a page: adds the version query if asked and skips an address that is already
// loaded. Callers that need a reload use SetBrowserURL instead.
void TMainWindow::NavigateTo(const QString& Url, bool AddVersion)
{
    if (Url.isEmpty() || (!PageHost() && !NoBrowser))
        return;
    QString url = Url;
    const QString q = GetVersionQuery();
    // An address that already contains the query is not given it twice.
    if (AddVersion && !url.contains(q)) {
        if (!url.contains(QLatin1Char('?'))) {
            url += q;
            // A host ending in a slash joined to a path starting with one leaves a double slash.
            // The six characters ".com//" shrink to five; just the first place is changed.
            const int i = url.indexOf(QStringLiteral(".com//"));
            if (i >= 0)
                url.replace(i, 6, QStringLiteral(".com/"));
        } else {
            // The leading question mark is dropped: "?a=1" becomes "?a=1&version=2.0&OS=Windows"
            // for version 2.0.
            url += QLatin1Char('&') + q.mid(1);
        }
    }
    LogMsg(QStringLiteral("Nav:\t") + url);
    // Compares with the address last completed, not the one last asked for, so a page that never
    // arrived can be requested again.
    if (url != FLastNavcomplete)
        SetBrowserURL(url);
}

// Loads without comparing addresses. The address is recorded even when there is no host, and the
// two refresh methods read it in that case.
void TMainWindow::SetBrowserURL(const QString& Url)
{
    FLastNavUrl = Url;
    // Cancels a start page still waiting for the online answer, which would otherwise replace this
    // page when it arrives.
    FStartPageDue = false;
    if (TBrowser* host = PageHost())
        host->SetURL(Url);
}

// Clears the chosen side button without switching between the web and edit faces. The earlier
// state of the guard is restored, so a caller that had already set it keeps it.
void TMainWindow::ResetSideCells()
{
    if (!FSide)
        return;
    const bool was = FSide->NoEditSwitching();
    FSide->SetNoEditSwitching(true);
    FSide->SetupBtnState(-1);
    FSide->SetNoEditSwitching(was);
}

// Works through the side panel instead of loading the page directly, and does nothing while the
// panel is in edit mode.
void TMainWindow::DoShowURL(int Index)
{
    if (FSide && !FSide->EditMode())
        FSide->GoToCellPB(Index);
}

void TMainWindow::DoWelcomePage()
{
    ResetSideCells();
    NavigateTo(ProductPage(QStringLiteral("/welcome-new-user/")), true);
}

// The panel is brought back to the web face and its events are handled before the buttons are
// cleared and the page is loaded. DoCalibrateCutter keeps the same order.
void TMainWindow::DoMyAccount()
{
    if (!ShellOnline())
        return;
    if (FSide)
        FSide->ReturnToWebBrowser();
    QApplication::processEvents();
    ResetSideCells();
    NavigateTo(HostPage(KestoApi()->Addresses().AccountHost, QStringLiteral("/corvane")), true);
}

void TMainWindow::DoCalibrateCutter()
{
    if (!ShellOnline())
        return;
    if (FSide)
        FSide->ReturnToWebBrowser();
    QApplication::processEvents();
    ResetSideCells();
    NavigateTo(ProductPage(QStringLiteral("/calibration/")), true);
}

void TMainWindow::DoUserPortal()
{
    if (!ShellOnline())
        return;
    if (FSide)
        FSide->ReturnToWebBrowser();
    QApplication::processEvents();
    NavigateTo(HostPage(KestoApi()->Addresses().PortalHost, QStringLiteral("/")), true);
}

void TMainWindow::DoSignIn()
{
    // The script runs inside the page on show, so it acts on that page's own session.
    if (TBrowser* host = PageHost())
        host->ExecJS(HostScriptSignIn());
}

void TMainWindow::DoSignOut()
{
    if (TBrowser* host = PageHost())
        host->ExecJS(HostScriptSignOut());
}

// Handles every address a page sends to the host. A host call is decoded into name=value lines and
// chosen by its action; a plain web address is treated as a possible download.
void TMainWindow::DoMSG_URLNotification(const QString& Url)
{
    // A page call under an open dialog (a save question above all) or during a file's opening or
    // insert could change the current document behind it: the idle pass replays it afterwards.
    if (InModalDialog() || FLoadingFile) {
        // Kept whole and in order of arrival, so the replay goes through the same checks as a
        // fresh call.
        FPendingHostCalls << Url;
        return;
    }
    FLastHostCall = Url;
    // Emptied first, so that an address which does not decode leaves no lines of an earlier call
    // behind.
    FLastHostCallLines.clear();
    if (!PageHost() && !NoBrowser)
        return;
    QStringList lines;
    if (!TBrowser::DecodeHostCall(Url, lines)) {
        if (Url.toUpper().startsWith(QStringLiteral("HTTP"))) {
            LogMsg(QStringLiteral("External Download:\t") + MaskSecrets(Url));
            // Looks at the last four characters only, so a query after the file name means no
            // download is offered.
            const QString tail = Url.right(4).toUpper();
            // Installers are handed to the system browser only over https, after asking.
            if ((tail == QStringLiteral(".PKG") || tail == QStringLiteral(".EXE")) &&
                Url.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive) &&
                ConfirmDlg(TransStr(QStringLiteral("(__Would you like to download this update now?\\n\\nNote: you will "
                                                   "need to close the program before you run the update.__)"))))
                OpenUrlInBrowser(Url);
        }
        return;
    }
    FLastHostCallLines = lines;
    // The lines can carry user data from the page, so they pass through MaskSecrets before
    // reaching the log.
    LogMsg(QStringLiteral(" - - - - - - - - - - - - - - - - - - - - - - - -hostapp\r\n") +
           MaskSecrets(lines.join(QStringLiteral("\r\n"))));
    // A call without an action gives an empty string, which matches no branch; unknown actions are
    // ignored the same way.
    const QString action = PairValue(lines, QStringLiteral("action"));
    if (action == QLatin1String("download_multiple_files_to_design_screen")) {
        // The list comes from the page, so both a failed parse and an empty list end without a
        // download.
        if (const auto files = ParseFlatJson(PairValue(lines, QStringLiteral("files")), true);
            files && !files->isEmpty()) {
            LogMsg(QStringLiteral("\r\n") + MaskSecrets(files->join(QStringLiteral("\r\n"))) + QStringLiteral("\r\n"));
            DownloadDesignLibFiles(*files);
        }
    } else if (action == QLatin1String("dismiss_new_user")) {
        // Read by StartPageUrl, so the change shows when a start page is next chosen; the current
        // page stays.
        FSettings.ShowWelcomePage = false;
    } else if (action == QLatin1String("open_embedded_tab")) {
        const int index = PageIndexOfName(PairValue(lines, QStringLiteral("tab")));
        // A tab name missing from the catalogue leaves both the page and the side buttons
        // untouched.
        if (index >= 0) {
            ResetSideCells();
            LoadWebPage(index);
        }
    } else if (action == QLatin1String("update_user_data")) {
        DoUserChanged(PairValue(lines, QStringLiteral("user")));
    } else if (action == QLatin1String("update_host_messenger_state")) {
        // Accepted; the state carries nothing the host keeps.
    } else if (action == QLatin1String("do_recent_file")) {
        // Only a document of the recent-files list is opened from a page.
        const QString file = UrlDecode(PairValue(lines, QStringLiteral("key")));
        int index = -1;
        // The name must be in the list and still exist on disk; a file deleted since then is
        // ignored.
        if (!file.isEmpty() && GlobalMruList() && GlobalMruList()->FindMruItem(file, index) && QFileInfo(file).isFile())
            OpenRecentFile(file);
    } else if (action == QLatin1String("download_to_design_screen")) {
        const QString url = PairValue(lines, QStringLiteral("url"));
        if (!url.isEmpty()) {
            // Brings up the design library page before the download begins.
            LoadWebPage(3);
            DownloadDesignLibFile(url, PercentDecode(PairValue(lines, QStringLiteral("title"))));
        }
    } else if (action == QLatin1String("open_link_in_browser")) {
        const QString url = PairValue(lines, QStringLiteral("url"));
        // Only web addresses leave the program; a page never opens a local file or another scheme.
        if (url.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive) ||
            url.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive))
            OpenUrlInBrowser(url);
    } else if (action == QLatin1String("do_sample_logo")) {
        // No sample-logo folder is defined: nothing to import.
    } else if (action == QLatin1String("loadkestologo")) {
        if (FSide) {
            // Presses the edit button as the user would and handles the resulting events before
            // the panel's sticky expansion is turned off.
            FSide->PathEditBtnMouseDown();
            QApplication::processEvents();
            FSide->SetStickyExpand(false);
        }
    }
}

// These handlers pass a fixed side cell to DoShowURL, so they share its rule of doing nothing in
// edit mode.
void TMainWindow::ActShowURL0(QObject*) { DoShowURL(0); }
void TMainWindow::ActShowURL1(QObject*) { DoShowURL(1); }
void TMainWindow::ActShowURL2(QObject*) { DoShowURL(2); }
void TMainWindow::ActShowURL3(QObject*) { DoShowURL(3); }
void TMainWindow::ActShowURL4(QObject*) { DoShowURL(4); }
void TMainWindow::ActShowURL5(QObject*) { DoShowURL(5); }
void TMainWindow::ActShowURL6(QObject*) { DoShowURL(6); }
// Uses the same cell as ActShowURL3, so the two must be changed together.
void TMainWindow::ActGotoDesignLibrary(QObject*) { DoShowURL(3); }
void TMainWindow::ActWelcomePage(QObject*) { DoWelcomePage(); }
void TMainWindow::ActMyAccount(QObject*) { DoMyAccount(); }
void TMainWindow::ActCalibrateCutter(QObject*) { DoCalibrateCutter(); }
void TMainWindow::ActUserPortal(QObject*) { DoUserPortal(); }
void TMainWindow::ActSignIn(QObject*) { DoSignIn(); }
void TMainWindow::ActSignOut(QObject*) { DoSignOut(); }
void TMainWindow::ActRecentDocs(QObject*) { DoRecentDocs(); }
