/*
 * Lets the user pick how the cutter is reached and leaves the choice in ConnectionPort. The start
 * page offers USB, which searches the printer ports, and WIFI, which leads through four steps (0
 * to 3) to an address that is tested by connecting. Both device jobs run on a worker through
 * TDeviceCheckDlg, and their results are read after its Run has returned. A device found closes
 * the dialog with mrOk and its encoded port; a failed attempt sets ConnectionPort to "x", which
 * makes the close button answer mrOk too. SetWifiStep alone switches the step pages, and the
 * window's shape follows the panel rOuter.
 */
#include "cutting/ui/WifiUsbDlg.h"
#include "cutting/ui/DeviceCheckDlg.h"
#include "cutting/PosixIO.h"
#include "cutting/TCPDeviceClass.h"
#include "foundation/base/LogClass.h"
#include "foundation/text/TransMan.h"
#include "foundation/text/TransText.h"
#include "foundation/ui/ModalWrappers.h"
#include "foundation/ui/WindowBackdrop.h"
#include "platform/gui/FormFont.h"
#include <QFile>
#include <atomic>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

void TWifiDlgClickArea::mouseReleaseEvent(QMouseEvent* e)
{
    // The release must fall inside the area, so a press can be taken back by dragging off it
    // before letting go.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnMouseUp)
        OnMouseUp();
}

void TWifiDlgClickArea::enterEvent(QEnterEvent*)
{
    if (OnEnter)
        OnEnter();
}

void TWifiDlgClickArea::leaveEvent(QEvent*)
{
    if (OnLeave)
        OnLeave();
}

void TWifiDlgClickArea::paintEvent(QPaintEvent*)
{
    // An area without a glyph is an invisible button laid over other widgets.
    if (FGlyph == gNone)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? Opacity : 0.2);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QRectF r = QRectF(rect()).adjusted(6, 6, -6, -6);
    QPainterPath g;
    switch (FGlyph) {
    case gLeft:
        // For the 40 by 60 arrow area r runs from (6, 6) to (34, 54), so the line goes from (27,
        // 6) to the tip at (13, 30) and back to (27, 54).
        g.moveTo(r.center().x() + r.width() / 4, r.top());
        g.lineTo(r.center().x() - r.width() / 4, r.center().y());
        g.lineTo(r.center().x() + r.width() / 4, r.bottom());
        break;
    case gRight:
    case gEnter:
        g.moveTo(r.center().x() - r.width() / 4, r.top());
        g.lineTo(r.center().x() + r.width() / 4, r.center().y());
        g.lineTo(r.center().x() - r.width() / 4, r.bottom());
        break;
    case gClose:
        g.moveTo(r.topLeft());
        g.lineTo(r.bottomRight());
        g.moveTo(r.topRight());
        g.lineTo(r.bottomLeft());
        break;
    case gNone: break;
    }
    p.drawPath(g);
}

void TWifiDlgPicture::SetOpacity(float v)
{
    Opacity = v;
    update();
}

void TWifiDlgPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
    const QColor ink(0x30, 0x30, 0x30), mark(0x1e, 0x88, 0xe5);
    // The two choice pictures are drawn with the hover opacity; the screen pictures below ignore
    // it.
    if (FKind == pkUSB || FKind == pkWifi) {
        p.setOpacity(Opacity);
        p.setPen(QPen(ink, 4));
        if (FKind == pkUSB) {
            p.drawRoundedRect(QRectF(r.center().x() - 18, r.top() + 10, 36, r.height() * 0.45), 4, 4);
            p.drawLine(QPointF(r.center().x(), r.top() + 10 + r.height() * 0.45),
                       QPointF(r.center().x(), r.bottom() - 6));
        } else {
            for (int i = 1; i <= 3; ++i) {
                const qreal d = 24.0 * i;
                // Qt counts arc angles in sixteenths of a degree from three o'clock: a start of 45
                // and a span of 90 degrees give the upper quarter. The radii are 24, 48 and 72
                // around the dot, 20 pixels below the middle.
                p.drawArc(QRectF(r.center().x() - d, r.center().y() - d + 20, 2 * d, 2 * d), 45 * 16, 90 * 16);
            }
            p.setBrush(ink);
            p.drawEllipse(QPointF(r.center().x(), r.center().y() + 20), 5, 5);
        }
        return;
    }
    p.setPen(QPen(ink, 2));
    p.setBrush(QColor(0xf4, 0xf4, 0xf4));
    p.drawRoundedRect(r, 8, 8);
    // The three screens share this frame; each branch draws its boxes and leaves in target the one
    // to be marked at the end.
    const QRectF screen = r.adjusted(14, 14, -14, -14);
    p.setBrush(Qt::white);
    p.drawRect(screen);
    QRectF target;
    if (FKind == pkSettings) {
        for (int i = 0; i < 3; ++i)
            p.drawRect(
                QRectF(screen.left() + 10 + i * screen.width() / 3, screen.top() + 10, screen.width() / 3 - 20, 24));
        // The same box as the loop's third. At 300 by 222 the screen starts at x 18 and is 264
        // wide, so the boxes start at 28, 116 and 204, and the one at 204 is marked.
        target = QRectF(screen.left() + 10 + 2 * screen.width() / 3, screen.top() + 10, screen.width() / 3 - 20, 24);
    } else if (FKind == pkWifiScreen) {
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF(screen.left() + 10, screen.top() + 10 + i * 30, screen.width() - 20, 22));
        target = QRectF(screen.left() + 10, screen.top() + 10, screen.width() - 20, 22);
    } else {
        p.drawRect(QRectF(screen.left() + 10, screen.top() + 10, screen.width() - 20, 22));
        target = QRectF(screen.left() + 10, screen.top() + 40, screen.width() - 20, 22);
        p.drawRect(target);
    }
    p.setPen(QPen(mark, 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(target.adjusted(-3, -3, 3, 3), 4, 4);
}

namespace {

// The replaceable port rule, one for the whole process. As a static inside the function it exists
// from the first call on, whatever the order of static initialisation.
std::function<uint16_t(const QString&)>& PortFunc()
{
    static std::function<uint16_t(const QString&)> f;
    return f;
}

QWidget* Box(QWidget* parent, const char* name, const QString& style)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    // A plain QWidget paints its style sheet's background only with this attribute.
    w->setAttribute(Qt::WA_StyledBackground);
    // The style is bound to the object name, so child widgets don't inherit the border or
    // background; names must therefore be unique among nested boxes.
    w->setStyleSheet(QStringLiteral("#%1 { %2 }").arg(QLatin1String(name), style));
    return w;
}

QLabel* Text(QWidget* parent, const char* name, const QString& text, const QRect& geo, int pt, bool bold = false)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geo);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    QFont f = l->font();
    // Points are turned into pixels at 96 per inch before FormPixels: 14 points give about 18.67.
    f.setPixelSize(FormPixels(pt * 96 / 72.0));
    f.setBold(bold);
    l->setFont(f);
    return l;
}

// Captions of steps 0 to 2, indexed by the step; step 3 has the address entry in their place.
const char* const KStepTexts[3] = {
    "(__Select \"SETTINGS\" on your cutter screen__)",
    "(__Select \"WIFI\"__)",
    "(__Connect to the appropriate network__)",
};

const QString KOuterStyle = QStringLiteral("background-color: #3c3c3c; border-radius: 18px;");

} // namespace

// A function that was set decides alone. TestTcpConnection asks on the worker and
// pbEnterWifiMouseUp on the window's thread, so that function must work on both and must not be
// replaced during a check.
uint16_t CutterTcpPort(const QString& Host)
{
    if (PortFunc())
        return PortFunc()(Host);
    return Host == QLatin1String("127.0.0.1") ? 9100 : 8080;
}

// An empty function brings the built-in ports back.
void SetCutterTcpPortFunc(std::function<uint16_t(const QString&)> f) { PortFunc() = std::move(f); }

TUsbWifiDlg::TUsbWifiDlg(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("UsbWifiDlg"));
    resize(482, 410);

    // The dialog is the panel alone (its rounded outline as the window's shape); the owner's
    // window is dimmed by a layer of its own while the dialog shows.
    rBack = new TWindowBackdrop(parent, this, QColor(0, 0, 0, 38));
    rBack->setObjectName(QStringLiteral("rBack"));
    rOuter = Box(this, "rOuter", KOuterStyle);
    rOuter->setGeometry(0, 0, 482, 348);
    // From here on a move or resize of the panel reaches eventFilter, which fits the window to it.
    rOuter->installEventFilter(this);
    QWidget* card = Box(rOuter, "Rectangle3", QStringLiteral("background-color: white; border-radius: 15px;"));
    card->setGeometry(6, 6, 470, 336);
    LayoutType = new QWidget(card);
    LayoutType->setObjectName(QStringLiteral("LayoutType"));
    LayoutType->setGeometry(0, 0, 470, 336);

    rUsbType =
        Box(LayoutType, "rUsbType", QStringLiteral("background-color: rgba(30, 136, 229, 51); border-radius: 12px;"));
    // The highlight behind a choice: x 48 is the USB side and 267 the WIFI side, the same
    // positions as the two click areas. Connect moves it between them.
    rUsbType->setGeometry(48, 60, 169, 201);
    Text(LayoutType, "Label2", QStringLiteral("CONNECT TO NEW MACHINE"), QRect(0, 16, 470, 30), 14, true);
    PathUSB = new TWifiDlgPicture(TWifiDlgPicture::pkUSB, LayoutType);
    PathUSB->setObjectName(QStringLiteral("PathUSB"));
    PathUSB->setGeometry(58, 70, 149, 140);
    lbUSB = Text(LayoutType, "lbUSB", QStringLiteral("Connect with USB"), QRect(48, 220, 169, 30), 11);
    Pathwifi = new TWifiDlgPicture(TWifiDlgPicture::pkWifi, LayoutType);
    Pathwifi->setObjectName(QStringLiteral("Pathwifi"));
    Pathwifi->setGeometry(277, 70, 149, 140);
    Text(LayoutType, "Label5", QStringLiteral("Connect with WIFI"), QRect(267, 220, 169, 30), 11);
    Text(LayoutType, "Label3", QStringLiteral("Choose how you wish to connect to your cutter"), QRect(0, 280, 470, 30),
         10);
    // Created after the pictures and texts it covers, so it lies on top and gets the mouse.
    UsbChoice = new TWifiDlgClickArea(TWifiDlgClickArea::gNone, LayoutType);
    UsbChoice->setObjectName(QStringLiteral("PaintBox1"));
    UsbChoice->setGeometry(48, 60, 169, 201);
    UsbChoice->OnMouseUp = [this] { UsbChoiceMouseUp(); };
    UsbChoice->OnEnter = [this] { PathUSB->SetOpacity(0.75f); };
    UsbChoice->OnLeave = [this] { PathUSB->SetOpacity(0.5f); };
    WifiChoice = new TWifiDlgClickArea(TWifiDlgClickArea::gNone, LayoutType);
    WifiChoice->setObjectName(QStringLiteral("PaintBox2"));
    WifiChoice->setGeometry(267, 60, 169, 201);
    WifiChoice->OnMouseUp = [this] { WifiChoiceMouseUp(); };
    WifiChoice->OnEnter = [this] { Pathwifi->SetOpacity(0.75f); };
    WifiChoice->OnLeave = [this] { Pathwifi->SetOpacity(0.5f); };

    for (int i = 0; i < 4; ++i) {
        const QByteArray name = "circ" + QByteArray::number(i + 1);
        circ[i] = Box(rOuter, name.constData(), QStringLiteral("background-color: white; border-radius: 6px;"));
        // The dots start at x 199, 223, 247 and 271 and end at 283, centred on 241, half the
        // panel's width. At y 380 they lie below the panel's first height of 348 and are clipped
        // until SetWifiStep makes it 410 high.
        circ[i]->setGeometry(241 - 42 + i * 24, 380, 12, 12);
        circ[i]->setProperty("opacity", 0.5);
    }

    // A child of the dialog, not of the panel, so SetWifiStep places it by the panel's position.
    LayoutWifi = new QWidget(this);
    LayoutWifi->setObjectName(QStringLiteral("LayoutWifi"));
    LayoutWifi->setGeometry(3, 3, 476, 360);
    lbTopCaption = Text(LayoutWifi, "lbTopCaption", QString(), QRect(0, 12, 476, 30), 14, true);
    tbBottom = Text(LayoutWifi, "tbBottom", QString(), QRect(20, 282, 436, 50), 11);
    pbLeftwifi = new TWifiDlgClickArea(TWifiDlgClickArea::gLeft, LayoutWifi);
    pbLeftwifi->setObjectName(QStringLiteral("pbLeftwifi"));
    pbLeftwifi->setGeometry(8, 150, 40, 60);
    pbRightwifi = new TWifiDlgClickArea(TWifiDlgClickArea::gRight, LayoutWifi);
    pbRightwifi->setObjectName(QStringLiteral("pbRightwifi"));
    pbRightwifi->setGeometry(428, 150, 40, 60);
    for (TWifiDlgClickArea* a : {pbLeftwifi, pbRightwifi}) {
        // Captures the pointer by value: the loop variable is gone when the mouse enters.
        a->OnEnter = [a] {
            a->Opacity = 1.0f;
            a->update();
        };
        a->OnLeave = [a] {
            a->Opacity = 0.5f;
            a->update();
        };
    }
    pbLeftwifi->OnMouseUp = [this] { pbLeftwifiMouseUp(); };
    pbRightwifi->OnMouseUp = [this] { pbRightwifiMouseUp(); };

    // Never shown; it only holds the place that SetWifiStep gives to the three step pictures.
    rectSVG = new QWidget(LayoutWifi);
    rectSVG->setObjectName(QStringLiteral("rectSVG"));
    rectSVG->setGeometry(88, 48, 300, 222);
    rectSVG->setVisible(false);
    svgSettings = new TWifiDlgPicture(TWifiDlgPicture::pkSettings, LayoutWifi);
    svgWifi = new TWifiDlgPicture(TWifiDlgPicture::pkWifiScreen, LayoutWifi);
    svgIP = new TWifiDlgPicture(TWifiDlgPicture::pkIPScreen, LayoutWifi);
    svgSettings->setObjectName(QStringLiteral("svgSettings"));
    svgWifi->setObjectName(QStringLiteral("svgWifi"));
    svgIP->setObjectName(QStringLiteral("svgIP"));
    rectIP = Box(svgIP, "rectIP", QStringLiteral("border: 3px solid #1e88e5; border-radius: 4px;"));
    // Frames the address row of the picture: at 300 by 222 that row spans x 28 to 272 and y 58 to
    // 80, and this box x 20 to 280 and y 50 to 84.
    rectIP->setGeometry(20, 50, 260, 34);

    rectWifi = Box(LayoutWifi, "rectWifi", QStringLiteral("background-color: white;"));
    // Covers tbBottom (y 282 to 332) with its white area from 276 to 338, so the text of an
    // earlier step doesn't show through in step 3.
    rectWifi->setGeometry(20, 276, 436, 62);
    Text(rectWifi, "Label1", QStringLiteral("Type in the cutter's IP Address:"), QRect(0, 0, 436, 24), 10);
    RectEnter = Box(rectWifi, "RectEnter", QStringLiteral("border: 2px solid #1e88e5;"));
    RectEnter->setGeometry(98, 26, 204, 32);
    EditIP = new QLineEdit(rectWifi);
    EditIP->setObjectName(QStringLiteral("EditIP"));
    EditIP->setPlaceholderText(QStringLiteral("xxx.xxx.xxx.xxx"));
    EditIP->setGeometry(100, 28, 200, 28);
    EditIP->setMaxLength(64);
    connect(EditIP, &QLineEdit::textChanged, this, [this] { EditIPChangeTracking(); });
    // Enter in the address is the arrow beside it (the dialog has no default button).
    connect(EditIP, &QLineEdit::returnPressed, this, [this] {
        if (pbEnterWifi->isEnabled())
            pbEnterWifiMouseUp();
    });
    pbEnterWifi = new TWifiDlgClickArea(TWifiDlgClickArea::gEnter, rectWifi);
    pbEnterWifi->setObjectName(QStringLiteral("pbEnterWifi"));
    pbEnterWifi->setGeometry(308, 24, 36, 36);
    // Matches the empty address; EditIPChangeTracking enables it as soon as the text has the form
    // of an address.
    pbEnterWifi->setEnabled(false);
    pbEnterWifi->OnMouseUp = [this] { pbEnterWifiMouseUp(); };
    pbEnterWifi->OnEnter = [this] {
        pbEnterWifi->Opacity = 0.75f;
        pbEnterWifi->update();
    };
    pbEnterWifi->OnLeave = [this] {
        pbEnterWifi->Opacity = 0.5f;
        pbEnterWifi->update();
    };

    pbClose = new TWifiDlgClickArea(TWifiDlgClickArea::gClose, this);
    pbClose->setObjectName(QStringLiteral("pbClose"));
    pbClose->setGeometry(482 - 34, 6, 28, 28);
    pbClose->Opacity = 0.75f;
    pbClose->OnMouseUp = [this] { pbCloseMouseUp(); };
    pbClose->OnEnter = [this] {
        pbClose->Opacity = 1.0f;
        pbClose->update();
    };
    pbClose->OnLeave = [this] {
        pbClose->Opacity = 0.75f;
        pbClose->update();
    };

    TimerFlash = new QTimer(this);
    TimerFlash->setObjectName(QStringLiteral("TimerFlash"));
    TimerFlash->setInterval(1000);
    connect(TimerFlash, &QTimer::timeout, this, [this] { TimerFlashTimer(); });
    TimerFlash->start();

    // The start page.
    rUsbType->setVisible(false);
    LayoutWifi->setVisible(false);
    svgSettings->setVisible(false);
    svgWifi->setVisible(false);
    svgIP->setVisible(false);
    LayoutType->setVisible(true);
    // Needed once by hand, as the panel got its size before the event filter was installed.
    FitShapeToPanel();
}

TUsbWifiDlg::~TUsbWifiDlg()
{
    // A backdrop under another widget is not deleted with the dialog's children, so it is deleted
    // here; one that is a child is left to Qt.
    if (rBack && rBack->parentWidget() != this)
        delete rBack.data();
}

void TUsbWifiDlg::FitShapeToPanel()
{
    // The window ends where the panel does: a window manager that ignores the shape paints the rest
    // of the window black.
    resize(rOuter->geometry().right() + 1, rOuter->geometry().bottom() + 1);
    QPainterPath outline;
    // The radius must equal the one in KOuterStyle, or the corners are cut off or show the window
    // behind them.
    outline.addRoundedRect(QRectF(rOuter->geometry()), 18, 18);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

bool TUsbWifiDlg::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == rOuter && (Event->type() == QEvent::Resize || Event->type() == QEvent::Move))
        FitShapeToPanel();
    return QDialog::eventFilter(Watched, Event);
}

void TUsbWifiDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (rBack)
        rBack->Cover();
}

void TUsbWifiDlg::hideEvent(QHideEvent* e)
{
    if (rBack)
        rBack->Uncover();
    QDialog::hideEvent(e);
}

// Takes over the present connection: it marks the matching side and stays in ConnectionPort, where
// WifiChoiceMouseUp looks for a host. With another port type no highlight is changed.
void TUsbWifiDlg::Connect(const QByteArray& sPort)
{
    ConnectionPort = sPort;
    const QByteArray kind = ExtractTagValue(sPort, "porttype");
    if (kind == "USB") {
        rUsbType->move(48, rUsbType->y());
        rUsbType->setVisible(true);
    } else if (kind == "TCP") {
        rUsbType->move(267, rUsbType->y());
        rUsbType->setVisible(true);
    }
}

void TUsbWifiDlg::SetFormPosFrom(int L, int T, int W, int H)
{
    // The panel is centred over the area; the area itself is dimmed by rBack while shown.
    move(L + (W - rOuter->width()) / 2, T + (H - rOuter->height()) / 2);
}

bool TUsbWifiDlg::IsCutterPortName(const QString& Name)
{
    if (Name.isEmpty())
        return false;
    QString u = Name;
    for (QChar& c : u)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return u.contains(QLatin1String("VORNAL")) || u.contains(QLatin1String("VRN32"));
}

bool TUsbWifiDlg::IsIPAddressText(const QString& Text)
{
    int dots = 0, digits = 0;
    for (QChar c : Text) {
        if (c == QLatin1Char('.')) {
            if (++dots > 3)
                return false;
            // Each dot starts a new part, so the count of digits is per part. "192.168.1" fails
            // with two dots, and "192.168.1." fails because no digit follows the last one.
            digits = 0;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            if (++digits > 3)
                return false;
        } else {
            return false;
        }
    }
    return dots == 3 && digits > 0;
}

// A probe: connects with a time-out and hangs up again whatever came out, so nothing stays open.
// It runs on a worker and touches no widget; Stop lets it end early.
bool TUsbWifiDlg::TestTcpConnection(const QString& Host, const std::function<bool()>& Stop)
{
    if (Host.isEmpty() || !IsIPAddressText(Host))
        return false;
    TTcpClient client;
    const bool ok = client.Connect(Host, CutterTcpPort(Host), KTestConnectTimeoutMS, true, Stop);
    client.Disconnect();
    return ok;
}

TUsbPortNameItem* TUsbWifiDlg::SearchUsbCutter()
{
    // Starts from an empty report, so refusals of an earlier search don't turn up in the next
    // message.
    FLastUsbReport = TUsbEnumReport();
    // Replacing the list drops the items of the search before, so a pointer returned earlier must
    // not be used any more.
    FCurrUsbItems = EnumUsbPrinterPorts(QStringLiteral("VID_0483&PID_5750"), &FLastUsbReport);
    LogMsg(QStringLiteral("Enumerate USB - - - - - - - - - - - - - - - - - - - - - - - -\n"), true);
    TUsbPortNameItem* result = nullptr;
    // Backwards, because erasing entry i shifts only the entries after it, which are done. With a
    // cutter, another printer and a second cutter, the second cutter becomes the result, the
    // printer is erased and the first cutter merely stays in the list.
    for (qsizetype i = qsizetype(FCurrUsbItems.size()) - 1; i >= 0; --i) {
        TUsbPortNameItem* it = FCurrUsbItems[size_t(i)].get();
        LogMsg(QString::fromLatin1(it->PortName) + QLatin1Char('\t') + QString::number(it->vid) + QLatin1Char('\t') +
                   QString::number(it->pid) + QLatin1Char('\t') + QFile::decodeName(it->PortFileName),
               true);
        if (!IsCutterPortName(QString::fromLatin1(it->PortName)))
            FCurrUsbItems.erase(FCurrUsbItems.begin() + i);
        else if (!result)
            result = it;
    }
    LogMsg(QStringLiteral(" - - - - - - - - - - - - - - - - - - - - - - - -"), true);
    return result;
}

void TUsbWifiDlg::UsbChoiceMouseUp()
{
    rUsbType->move(48, rUsbType->y());
    rUsbType->setVisible(true);
    // The check turns the event loop, so a second click could otherwise start another search
    // inside this one.
    UsbChoice->setEnabled(false);
    TUsbPortNameItem* item = nullptr;
    {
        // The enumeration opens each printer node once; the window turns meanwhile.
        TDeviceCheckDlg check(this);
        TransMan().TranslateForm(&check);
        // The worker writes item, FCurrUsbItems and FLastUsbReport; this thread reads them only
        // after Run, when the worker has ended. The job always says true and reports a missing
        // cutter through item. The cancel function is empty, so after a cancel Run waits for the
        // search to end, and the item is dropped.
        if (!check.Run(
                [this, &item] {
                    item = SearchUsbCutter();
                    return true;
                },
                [] {}))
            item = nullptr;
    }
    UsbChoice->setEnabled(true);
    if (item) {
        // Encoded into a value of its own, so ConnectionPort doesn't depend on the list of items.
        ConnectionPort = item->EncodeAsString();
        done(mrOk);
        return;
    }
    QString msg = TransStr(QStringLiteral(
        "(__No Device detected!\\n\\nPlease ensure machine is turned on\\nand the USB cable is plugged in__)"));
    // Adds one paragraph for each group that would give access, after the general advice.
    for (const QString& group : FLastUsbReport.DeniedGroups)
        msg +=
            QStringLiteral("\r\n\r\n") +
            TransStrSubst(
                QStringLiteral(
                    "(__A cutter was found, but access to it was refused: add your user to the group \"[group]\" and log in again.__)"),
                {group});
    ModalMessageDlg(msg, mtWarning, mbOK);
    rUsbType->setVisible(false);
    ConnectionPort = "x";
}

void TUsbWifiDlg::WifiChoiceMouseUp()
{
    const QByteArray host = ExtractTagValue(ConnectionPort, "host");
    // A usable TCP address from before skips the instructions and opens the entry with the address
    // filled in. Otherwise the old connection is given up and the steps start at 0.
    if (ExtractTagValue(ConnectionPort, "porttype") == "TCP" && !host.isEmpty() &&
        IsIPAddressText(QString::fromLatin1(host))) {
        // Setting the text also runs EditIPChangeTracking, which enables the arrow, so the old
        // address can be confirmed at once.
        EditIP->setText(QString::fromLatin1(host));
        SetWifiStep(3);
    } else {
        ConnectionPort = "x";
        SetWifiStep(0);
    }
}

void TUsbWifiDlg::pbRightwifiMouseUp()
{
    // SetWifiStep disables this arrow at step 3 and the left one at step 0, so the check keeps
    // both within the steps.
    if (pbRightwifi->isEnabled())
        SetWifiStep(FWifiStep + 1);
}

void TUsbWifiDlg::pbLeftwifiMouseUp()
{
    if (pbLeftwifi->isEnabled())
        SetWifiStep(FWifiStep - 1);
}

void TUsbWifiDlg::EditIPChangeTracking() { pbEnterWifi->setEnabled(IsIPAddressText(EditIP->text())); }

void TUsbWifiDlg::pbEnterWifiMouseUp()
{
    const QString text = EditIP->text();
    // Asked again here, so a call that doesn't come through the enabled arrow can't test a
    // malformed address.
    if (!IsIPAddressText(text)) {
        ConnectionPort = "x";
        return;
    }
    // Set on the window's thread and read on the worker, hence atomic. It and text are captured by
    // reference, which holds because Run returns only after the worker has ended.
    std::atomic<bool> stop{false};
    TDeviceCheckDlg check(this);
    TransMan().TranslateForm(&check);
    const bool reached = check.Run([&text, &stop] { return TestTcpConnection(text, [&stop] { return stop.load(); }); },
                                   [&stop] { stop = true; });
    if (reached) {
        // The port comes from the same rule as in the test, so what is stored is what was reached.
        ConnectionPort = EncodeTcpPortID(text.toLatin1(), CutterTcpPort(text));
        done(mrOk);
        return;
    }
    ModalMessageDlg(
        TransStr(QStringLiteral("(__Unable to connect to:\\n\\n__)")) + text +
            TransStr(QStringLiteral("(__\\n\\nPlease ensure machine is turned on and within range of the router__)")),
        mtWarning, mbOK);
    ConnectionPort = "x";
}

void TUsbWifiDlg::pbCloseMouseUp()
{
    if (ConnectionPort == "x")
        done(mrOk); // the caller learns that the connection was reset
    else
        reject();
}

void TUsbWifiDlg::TimerFlashTimer()
{
    // The property holds the state of the last tick and is false while unset: the first tick sets
    // it and draws the blue frame, the second takes the frame away, and so on.
    const bool solid = RectEnter->property("flashOn").toBool();
    RectEnter->setProperty("flashOn", !solid);
    RectEnter->setStyleSheet(solid ? QStringLiteral("#RectEnter { border: none; }")
                                   : QStringLiteral("#RectEnter { border: 2px solid #1e88e5; }"));
}

void TUsbWifiDlg::SetWifiStep(int32_t a)
{
    // The same step again is ignored, so nothing is laid out twice; a step outside -1 to 3 is
    // refused. -1 is only recorded and leaves the widgets as they are.
    if (a == FWifiStep || a < -1 || a > 3)
        return;
    FWifiStep = a;
    if (a < 0)
        return;
    LayoutType->setVisible(false);
    rOuter->resize(rOuter->width(), 410); // uncovers the step dots
    FitShapeToPanel(); // at once, also while hidden (a hidden panel's resize event waits for its showing)
    // After the resize, so the page sits 3 pixels inside the panel wherever that is.
    LayoutWifi->move(rOuter->pos() + QPoint(3, 3));
    LayoutWifi->setVisible(true);
    for (TWifiDlgPicture* p : {svgSettings, svgWifi, svgIP})
        p->setGeometry(rectSVG->geometry());
    svgSettings->raise();
    svgSettings->setVisible(a == 0);
    svgWifi->setVisible(a == 1);
    // Steps 2 and 3 share this picture; step 3 adds the frame around the address row and the entry
    // below.
    svgIP->setVisible(a == 2 || a == 3);
    rectWifi->setVisible(a == 3);
    rectIP->setVisible(a == 3);
    pbLeftwifi->setEnabled(a > 0);
    pbRightwifi->setEnabled(a < 3);
    for (int i = 0; i < 4; ++i) {
        circ[i]->setStyleSheet(
            QStringLiteral("#circ%1 { background-color: rgba(255, 255, 255, %2); border-radius: 6px; }")
                .arg(i + 1)
                .arg(i == a ? 191 : 128));
        circ[i]->setProperty("opacity", i == a ? 0.75 : 0.5);
    }
    lbTopCaption->setText(TransStr(QStringLiteral("(__CONNECT YOUR CUTTER WITH WIFI__)")));
    // Also the bound of KStepTexts: index 3 would read past its end.
    if (a <= 2)
        tbBottom->setText(TransStr(QLatin1String(KStepTexts[a])));
    LayoutWifi->update();
    // Enabled before the focus is set, as a disabled widget doesn't take it; in the other steps
    // the hidden entry stays disabled.
    EditIP->setEnabled(a == 3);
    if (a == 3)
        EditIP->setFocus();
}
