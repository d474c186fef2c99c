/*
 * Carries a start from its first log line to a window ready for input, and runs the update dialog.
 * ShowSplash and WhenReadyForInput return at once and call their continuation later from the event
 * loop, so both need a running application object. TCorvaneApplication guards event dispatch, so
 * an exception thrown in such a continuation is logged and shown instead of leaving the loop. The
 * splash constructor already asks for translated text, so SetupTranslation belongs before it.
 */
#include "shell/services/Startup.h"

#include "foundation/base/LogClass.h"
#include "foundation/text/TransMan.h"
#include "foundation/text/TransText.h"
#include "foundation/base/AppFolders.h"
#include "foundation/ui/ModalWrappers.h"
#include "foundation/ui/PlatformExtensions.h"
#include "platform/Exceptions.h"
#include "platform/gui/FormFont.h"
#include "shell/services/KestoAPIUtils.h"
#include "shell/services/ShellFolders.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <execinfo.h>

void StartAppLog()
{
    auto logger = std::make_unique<TAppLogger>();
    // Taken before the move, which leaves the unique_ptr empty.
    TAppLogger* raw = logger.get();
    SetAppLogger(std::move(logger));
    raw->Initialize();
    LogMsg(QStringLiteral("App Started: ") + QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    LogMsg(QStringLiteral("Version:\t") + GetAppVersionStr());
    LogMsg(QString(), false);
    LogMsg(QStringLiteral("Setup API"));
}

void SetupTranslation(TKestoApi* Api)
{
    const QString folder = GetResourceSubDir(QStringLiteral("System"));
    TransMan().SetBaseDir(folder);
    // A null Api and an empty code both end as "en", so SetCurrLang is not handed an empty code.
    QString lang = Api ? Api->GetUserLangCode() : QString();
    if (lang.isEmpty())
        lang = QStringLiteral("en");
    TransMan().SetCurrLang(lang);
}

QString CheckedLanguageCode(const QString& Code)
{
    // " DE " is looked up, and returned, as "de"; an empty result means blank input or a language
    // that is not installed.
    const QString code = Code.trimmed().toLower();
    return !code.isEmpty() && TransMan().IsLngInstalled(code) ? code : QString();
}

TFormKestoSplash::TFormKestoSplash(QWidget* Parent) : QWidget(Parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FormKestoSplash"));
    // Must precede the mask and the centring, which both read rect().
    setFixedSize(840, 610);
    // The card's rounded outline is the window's shape: corners left transparent would show black
    // on a desktop without a compositor.
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 12, 12);
    setMask(QRegion(card.toFillPolygon().toPolygon()));
    auto* layout = new QVBoxLayout(this);
    // The stretch takes the spare height and pushes the label to the bottom, above the 40 pixel
    // gap.
    layout->addStretch(1);
    lbinfo = new QLabel(QStringLiteral("Loading..."), this);
    lbinfo->setObjectName(QStringLiteral("lbinfo"));
    lbinfo->setAlignment(Qt::AlignCenter);
    layout->addWidget(lbinfo);
    layout->addSpacing(40);
    FormCreate();
    // On a 1920x1080 screen at the origin this is (959, 539) - (419, 304), so the top left corner
    // lands at (540, 235). Without a primary screen the position is left to the window system.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TFormKestoSplash::FormCreate()
{
    // Failing to build the version text must not stop the start: the label then keeps
    // "Loading...". The date is the executable's modification time.
    try {
        const QDate date = QFileInfo(QCoreApplication::applicationFilePath()).lastModified().date();
        lbinfo->setText(TransStr(QStringLiteral("(__Version:__)")) + QLatin1Char(' ') + GetAppVersionStr() +
                        QStringLiteral(" (") + TransMan().TranslateLongDate(date) + QLatin1Char(')'));
    } catch (...) {
    }
}

void TFormKestoSplash::paintEvent(QPaintEvent*)
{
    // The splash picture is the program's product artwork; until it ships, a plain card with the name.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xFF, 0xFF));
    p.drawRect(rect());
    QFont f = font();
    f.setPointSize(40);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0xD0, 0x20, 0x30));
    // Cutting 120 pixels off the bottom centres the name 60 pixels above the card's middle, clear
    // of the label.
    p.drawText(rect().adjusted(0, 0, 0, -120), Qt::AlignCenter, QStringLiteral("Corvane\u2122"));
}

void ShowSplash(int DurationMs, std::function<void()> Then)
{
    LogMsg(QStringLiteral("Show Splash"));
    // A splash of no duration would never be seen: no window is made (and mapped, and unmapped);
    // start-up goes on from the event loop as it would after the timer.
    if (DurationMs <= 0) {
        QTimer::singleShot(0, qApp, [then = std::move(Then)] {
            if (then)
                then();
        });
        return;
    }
    auto* splash = new TFormKestoSplash();
    TransMan().TranslateForm(splash);
    splash->show();
    // The splash is the timer's context object, so destroying it early also cancels Then. It is
    // hidden before Then runs, and deleteLater keeps it alive until this lambda has returned.
    QTimer::singleShot(std::max(0, DurationMs), splash, [splash, then = std::move(Then)] {
        splash->hide();
        splash->deleteLater();
        if (then)
            then();
    });
}

namespace {

// Watches a window's native surface for its first exposure.
class TExposeWatch : public QObject {
public:
    // Window becomes the parent and so owns the watch; if it is destroyed before its first
    // exposure, Then is not called.
    TExposeWatch(QWidget* Window, std::function<void()> Then) : QObject(Window), FWindow(Window), FThen(std::move(Then))
    {
        Window->installEventFilter(this);
        Attach();
    }
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // A widget may have no QWindow yet, or get another one when its native handle changes, so
        // both events look for the surface again.
        if (Watched == FWindow && (Event->type() == QEvent::WinIdChange || Event->type() == QEvent::Show))
            Attach();
        else if (Watched == FSurface && Event->type() == QEvent::Expose && FSurface->isExposed())
            Fire();
        // Watching only: the events still reach their receivers.
        return false;
    }

private:
    void Attach()
    {
        QWindow* surface = FWindow->windowHandle();
        if (!surface || surface == FSurface)
            return;
        if (FSurface)
            FSurface->removeEventFilter(this);
        FSurface = surface;
        FSurface->installEventFilter(this);
        // A surface that is already exposed may send no further Expose event, so its state is
        // checked here as well.
        if (FSurface->isExposed())
            Fire();
    }
    void Fire()
    {
        // Later exposures, as after hiding and showing again, must not queue Then a second time.
        if (FFired)
            return;
        FFired = true;
        // Queued: the loop first delivers what the window system sent with the exposure.
        QTimer::singleShot(0, this, [this] {
            if (FThen)
                FThen();
            deleteLater();
        });
    }
    QWidget* FWindow;
    QWindow* FSurface = nullptr;
    std::function<void()> FThen;
    bool FFired = false;
};

} // namespace

void WhenReadyForInput(QWidget* Window, std::function<void()> Then)
{
    // With a null Window, Then is dropped, not called.
    if (Window)
        new TExposeWatch(Window, std::move(Then));
}

TCorvaneApplication::TCorvaneApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    FitApplicationFontToForms();
}

bool TCorvaneApplication::notify(QObject* Receiver, QEvent* Event)
{
    // A modal dialog's nested loop dispatches through here too, so an exception raised under it is
    // caught at the innermost level and the dialog's loop goes on.
    return GuardedDispatch([&] { return QApplication::notify(Receiver, Event); });
}

bool TCorvaneApplication::GuardedDispatch(const std::function<bool()>& Dispatch)
{
    try {
        return Dispatch();
    } catch (const Exception& e) {
        ReportException(e.Message());
    } catch (const std::exception& e) {
        ReportException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ReportException(QStringLiteral("Unknown exception"));
    }
    // After an exception the event counts as not handled.
    return false;
}

QString TCorvaneApplication::StackTrace()
{
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    // May return null when memory runs out; raw addresses are then printed in hex. The names share
    // one block with the array, so a single free releases everything.
    char** names = ::backtrace_symbols(frames, n);
    QString out;
    for (int i = 0; i < n; ++i)
        out += QStringLiteral("  ") +
               (names ? QString::fromLocal8Bit(names[i]) : QString::number(quintptr(frames[i]), 16)) +
               QStringLiteral("\r\n");
    ::free(names);
    return out;
}

void TCorvaneApplication::ReportException(const QString& What)
{
    static bool reporting = false;
    // Logged before the flag is tested, so nested failures are recorded too. The handler has
    // already unwound the stack, so the trace shows where the exception was caught.
    LogMsg(QStringLiteral("Exception: ") + What + QStringLiteral("\r\n") + StackTrace(), false);
    if (reporting)
        return; // a failure while the message shows is only logged
    reporting = true;
    // Nothing may escape from here: the flag would stay set and later exceptions would get no
    // message.
    try {
        ModalMessageDlg(What, mtError, mbOK);
    } catch (...) {
    }
    reporting = false;
}

void DoCheckForUpdates(TKestoApi& Api, const std::function<void()>& CloseMainForm)
{
    std::unique_ptr<TSoftwareVersionInfo> package;
    switch (RunUpdateCheck(Api, package)) {
    case TUpdateCheckResult::Offline: return;
    case TUpdateCheckResult::Failed:
        ModalMessageDlg(TransStr(QStringLiteral("(__The update check failed. Please try again later.__)")), mtWarning,
                        mbOK);
        return;
    case TUpdateCheckResult::UpToDate:
        ModalMessageDlg(TransStr(QStringLiteral("(__Your version is up to date!__)")), mtInformation, mbOK);
        return;
    // Only this result reaches the code below, which dereferences package, so RunUpdateCheck must
    // have filled it.
    case TUpdateCheckResult::Available: break;
    }
    // The release time is made local before its date is taken: 23:30 UTC on 1 May reads as 2 May
    // at UTC+2.
    const QString ask = TransStr(QStringLiteral("(__Newer version available!__)")) + QStringLiteral("\r\n\r\n") +
                        TransStr(QStringLiteral("(__Version:__)")) + QStringLiteral(" \t") + package->Version +
                        QStringLiteral(", ") + TransStr(QStringLiteral("(__Release Date:__)")) + QLatin1Char(' ') +
                        QLocale().toString(package->ReleaseDate.toLocalTime().date(), QLocale::ShortFormat) +
                        QStringLiteral("\r\n\r\n") +
                        TransStr(QStringLiteral("(__Would you like to download it now?__)"));
    if (ModalMessageDlg(ask, mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    LogMsg(QStringLiteral("OpenUrlInBrowser\t") + package->URL.trimmed());
    PlatformExtensions().ShellOpen(package->URL.trimmed());
    const QString close =
        TransStr(QStringLiteral(
            "(__Note: after downloading you will need to close this program before you install it!__)")) +
        QStringLiteral("\r\n\r\n") + TransStr(QStringLiteral("(__Close program now?__)"));
    // An empty CloseMainForm is allowed; answering Yes then closes nothing.
    if (ModalMessageDlg(close, mtConfirmation, mbYes | mbNo) == mrYes && CloseMainForm)
        CloseMainForm();
}
