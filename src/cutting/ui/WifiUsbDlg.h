#pragma once
// The connection dialog: the user picks USB, where the program looks for the cutter itself, or the
// network, where a four-step guide leads to the cutter's address, which is tested before it is
// taken. The result, ConnectionPort, is a port identifier, "x" for a failed or abandoned attempt,
// or the text passed to Connect when the user decided nothing. The typed address is outside input:
// it only becomes a port identifier after it parsed and a connection to it succeeded. The USB
// search and the connection test run on a worker thread (TDeviceCheckDlg) while the window keeps
// turning; a cancel there counts as finding nothing.
#include "cutting/UsbDeviceClass.h"
#include "foundation/ui/WindowBackdrop.h"
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>

class QTimer;

// A transparent click area with hover callbacks; OnMouseUp fires for a left release inside it.
class TWifiDlgClickArea : public QWidget {
public:
    enum TGlyph { gNone, gLeft, gRight, gEnter, gClose };
    TWifiDlgClickArea(TGlyph glyph, QWidget* parent) : QWidget(parent), FGlyph(glyph) {}
    std::function<void()> OnMouseUp, OnEnter, OnLeave;
    float Opacity = 0.5f;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    TGlyph FGlyph;
};

// The pictures of the form: the two connection kinds and the cutter's screens of the guide, each
// screen with a blue mark on the button or field to use.
class TWifiDlgPicture : public QWidget {
public:
    enum TKind { pkUSB, pkWifi, pkSettings, pkWifiScreen, pkIPScreen };
    TWifiDlgPicture(TKind kind, QWidget* parent) : QWidget(parent), FKind(kind) {}
    float Opacity = 0.5f;
    void SetOpacity(float v);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TKind FKind;
};

class TUsbWifiDlg : public QDialog {
public:
    static constexpr int32_t KTestConnectTimeoutMS = 1000;

    explicit TUsbWifiDlg(QWidget* parent = nullptr);
    ~TUsbWifiDlg() override;

    QByteArray ConnectionPort;

    void Connect(const QByteArray& sPort);
    void SetFormPosFrom(int L, int T, int W, int H);

    // The click handlers, as the click areas call them.
    void UsbChoiceMouseUp();
    void WifiChoiceMouseUp();
    void pbRightwifiMouseUp();
    void pbLeftwifiMouseUp();
    void pbEnterWifiMouseUp();
    void pbCloseMouseUp();
    void EditIPChangeTracking();
    void TimerFlashTimer();

    int32_t WifiStep() const { return FWifiStep; }
    void SetWifiStep(int32_t a);
    // The found port (owned by the dialog), null when no cutter answered.
    TUsbPortNameItem* SearchUsbCutter();

    static bool IsCutterPortName(const QString& Name);
    // Digits and exactly three dots, at most three digits a group, a digit in the last group.
    static bool IsIPAddressText(const QString& Text);
    // A connect of at most KTestConnectTimeoutMS; Stop, looked at while it waits, gives up.
    static bool TestTcpConnection(const QString& Host, const std::function<bool()>& Stop = {});

    QPointer<TWindowBackdrop> rBack; // on the owner's window
    QWidget* rOuter;
    QWidget* LayoutType;
    TWifiDlgPicture* PathUSB;
    QLabel* lbUSB;
    TWifiDlgPicture* Pathwifi;
    TWifiDlgClickArea* UsbChoice;
    TWifiDlgClickArea* WifiChoice;
    QWidget* rUsbType;
    QWidget* LayoutWifi;
    QLabel* lbTopCaption;
    QLabel* tbBottom;
    TWifiDlgClickArea* pbRightwifi;
    TWifiDlgClickArea* pbLeftwifi;
    QWidget* rectWifi;
    QLineEdit* EditIP;
    TWifiDlgClickArea* pbEnterWifi;
    TWifiDlgPicture* svgSettings;
    TWifiDlgPicture* svgWifi;
    TWifiDlgPicture* svgIP;
    QWidget* rectIP;
    QWidget* rectSVG;
    QWidget* RectEnter;
    TWifiDlgClickArea* pbClose;
    QTimer* TimerFlash;
    QWidget* circ[4];

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void FitShapeToPanel();
    int32_t FWifiStep = -1;
    TUsbPortNameList FCurrUsbItems;
    TUsbEnumReport FLastUsbReport;
};

// The cutter's TCP port for an address: 9100 for "127.0.0.1", else 8080. Tests redirect it.
uint16_t CutterTcpPort(const QString& Host);
void SetCutterTcpPortFunc(std::function<uint16_t(const QString&)> f);
