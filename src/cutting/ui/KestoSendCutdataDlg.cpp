/*
 * Sends FPltData to FIODev as a chain of short steps, each started by an event. Showing the dialog
 * starts StartDelayTimer, its time-out opens the device on a worker, and OpenDone goes on with
 * SendNextBlock. StepBlock then passes the block on, waiting through WaitForDevice while the
 * device is full and starting FBlockTimer when a block is done. FRunning guards the chain, so a
 * late timer or notifier call finds nothing to do after the end. Every ending goes through Finish,
 * which stops the timers, sets the outcome and closes the dialog.
 */
#include "cutting/ui/KestoSendCutdataDlg.h"
#include "cutting/DeviceTask.h"
#include "cutting/GenericIODevice.h"
#include "foundation/base/LogClass.h"
#include "foundation/ui/ModalWrappers.h"
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The grey outline of a cutter seen from the front.
class TCutterPicture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(8, 8, -8, -8);
        QPainterPath body;
        body.addRoundedRect(r.adjusted(0, r.height() * 0.25, 0, 0), 6, 6);
        body.addRoundedRect(QRectF(r.left() + r.width() * 0.1, r.top(), r.width() * 0.8, r.height() * 0.3), 4, 4);
        p.fillPath(body, QColor(0x90, 0x90, 0x90));
    }
};

// The paint box over the picture: notes that it was painted.
class TPaintBox : public QWidget {
public:
    // Keeps a reference to the caller's flag, not a copy, so the flag must outlive the painting of
    // this widget.
    TPaintBox(bool& painted, QWidget* parent) : QWidget(parent), FPainted(painted) {}

protected:
    // Draws nothing, so the picture below stays visible.
    void paintEvent(QPaintEvent*) override { FPainted = true; }

private:
    bool& FPainted;
};

} // namespace

TSendCutfileDlg::TSendCutfileDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormSendCutfile"));
    setFixedSize(312, 244);

    CutterPicture = new TCutterPicture(this);
    CutterPicture->setObjectName(QStringLiteral("Path1"));
    CutterPicture->setMinimumHeight(90);
    PaintWatch = new TPaintBox(FPainted, CutterPicture);
    PaintWatch->setObjectName(QStringLiteral("PaintBox1"));
    // The box lies over the picture and would otherwise take its mouse events.
    PaintWatch->setAttribute(Qt::WA_TransparentForMouseEvents);

    LabelConnection = new QLabel(QStringLiteral("KESTO MERIXA CUTTER"), this);
    LabelConnection->setObjectName(QStringLiteral("LabelConnection"));
    LabelConnection->setAlignment(Qt::AlignCenter);
    QFont f(QStringLiteral("Calibri"));
    f.setPointSize(13);
    LabelConnection->setFont(f);

    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("ProgressBar1"));
    Progress->setFixedSize(255, 20);
    Progress->setTextVisible(false);
    Progress->setValue(0);

    AbortButton = new QPushButton(QStringLiteral("Abort"), this);
    AbortButton->setObjectName(QStringLiteral("Button1"));
    connect(AbortButton, &QPushButton::clicked, this, [this] { AbortButtonClick(); });

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(CutterPicture, 1);
    lay->addWidget(LabelConnection);
    lay->addWidget(Progress, 0, Qt::AlignHCenter);
    lay->addWidget(AbortButton, 0, Qt::AlignHCenter);

    StartDelayTimer = new QTimer(this);
    StartDelayTimer->setObjectName(QStringLiteral("Timer1"));
    StartDelayTimer->setSingleShot(true);
    StartDelayTimer->setInterval(50); // started when shown: the dialog is on screen when the transfer starts
    connect(StartDelayTimer, &QTimer::timeout, this, [this] { StartDelayTimeout(); });

    FBlockTimer = new QTimer(this);
    FBlockTimer->setSingleShot(true);
    // A zero interval fires once the event loop has handled what was pending, which gives clicks
    // and painting a turn between blocks.
    FBlockTimer->setInterval(0);
    connect(FBlockTimer, &QTimer::timeout, this, [this] { SendNextBlock(); });

    FStepTimer = new QTimer(this);
    // Single shot: each pending step arms it again in WaitForDevice, so no tick comes while no
    // write is pending.
    FStepTimer->setSingleShot(true);
    FStepTimer->setInterval(KStepMS);
    connect(FStepTimer, &QTimer::timeout, this, [this] { StepBlock(); });
}

TSendCutfileDlg::~TSendCutfileDlg()
{
    FOpenTask.reset(); // cancels and waits: the worker never outlives the dialog
}

void TSendCutfileDlg::AbortButtonClick()
{
    // The flag is set first because the later checks in OpenDone, SendNextBlock and StepBlock read
    // it when the transfer can't be ended right here.
    if (FIODev)
        FIODev->SetAborted(true);
    if (!FRunning && FOutcome == soNotRun) {
        // Pressed before the transfer started (the start clears the device's flag): nothing is sent.
        StartDelayTimer->stop();
        LogMsg(QStringLiteral("Send: aborted by the user before the transfer started"));
        Finish(soAborted);
        return;
    }
    if (FOpenTask) {
        FOpenTask->Cancel(); // OpenDone ends the transfer as aborted
        return;
    }
    // Between device calls the transfer ends here and now; inside one, as soon as it returns.
    if (FRunning && !FInStep)
        AbortNow();
}

void TSendCutfileDlg::StartDelayTimeout()
{
    StartDelayTimer->stop();
    if (FRunning)
        return;
    // The bar counts in int, so the size is capped at INT32_MAX; ShowProgress caps its value the
    // same way.
    Progress->setMaximum(int(std::min<qsizetype>(FPltData.size(), INT32_MAX)));
    // Nothing to send or no device counts as a failure, not as a completed job.
    if (FPltData.isEmpty() || !FIODev) {
        Finish(soFailed);
        return;
    }
    FRunning = true;
    FPos = FBlockLen = FBlockTaken = 0;
    // Clears an abort left from an earlier use of the device, which would end this transfer at its
    // first check.
    FIODev->SetAborted(false);
    Progress->setValue(0);
    FIODev->ResetOpenCancel();
    FOpenTask = std::make_unique<TDeviceTask>(
        *FIODev, [](TIODevice& d) { return d.OpenDevice(); },
        [this] {
            // The worker calls this, so OpenDone is queued to the dialog's thread, where widgets
            // and timers may be touched. With the dialog as context, Qt drops the call if the
            // dialog is gone.
            QMetaObject::invokeMethod(
                this, [this] { OpenDone(); }, Qt::QueuedConnection);
        });
}

void TSendCutfileDlg::OpenDone()
{
    // Goes on only for an open that has really ended; a call with no task left does nothing.
    if (!FOpenTask || !FOpenTask->Finished())
        return;
    FOpenTask->Wait();
    const bool opened = FOpenTask->Result();
    FOpenTask.reset();
    FIODev->ResetOpenCancel();
    // Asked before the result: an abort makes the open give up, and that must be told as aborted
    // rather than as a device that could not be opened.
    if (FIODev->Aborted()) {
        AbortNow();
        return;
    }
    if (!opened) {
        LogMsg(QStringLiteral("Send: the device could not be opened"));
        Finish(soFailed);
        return;
    }
    SendNextBlock();
}

void TSendCutfileDlg::SendNextBlock()
{
    if (!FRunning)
        return;
    if (FIODev->Aborted()) {
        AbortNow();
        return;
    }
    qsizetype n = FPltData.size() - FPos;
    // A text of 5000 bytes goes to a USB device as blocks of 2048, 2048 and 904; for ioTCP n stays
    // 5000.
    if (FIODev->DeviceKind() != ioTCP && n > KUsbBlockSize)
        n = KUsbBlockSize;
    FBlockLen = n;
    FBlockTaken = 0;
    try {
        FIODev->BeginWrite(FPltData.mid(FPos, n));
    } catch (...) {
        LogMsg(QStringLiteral("Send: write failed after %1 of %2 bytes").arg(FPos).arg(FPltData.size()));
        Finish(soFailed);
        return;
    }
    StepBlock();
}

void TSendCutfileDlg::StepBlock()
{
    if (!FRunning)
        return;
    FStepTimer->stop();
    // A socket that can take data keeps signalling, so the notifier is off during the step and is
    // turned on again only when the write is still pending.
    if (FNotifier)
        FNotifier->setEnabled(false);
    TWriteState state = wsFailed;
    // While this is set, AbortButtonClick leaves the ending to the Aborted() check below, so
    // CancelWrite is not called from inside ContinueWrite.
    FInStep = true;
    try {
        state = FIODev->ContinueWrite();
        // Clamped to the block, so BytesSent() can't run past the bytes handed over.
        FBlockTaken = std::clamp<qsizetype>(FIODev->BytesTaken(), 0, FBlockLen);
    } catch (...) {
        state = wsFailed;
    }
    FInStep = false;
    if (state == wsDone) {
        // The block moves into FPos and its own counts go to 0 together; otherwise BytesSent()
        // would count it twice. With FPos 2048 and a block of 2048 taken, the sum stays 4096.
        FPos += FBlockLen;
        FBlockLen = FBlockTaken = 0;
    }
    ShowProgress();
    // The order of these checks settles the outcome: a failed step is a failure even with the
    // abort flag set, and an abort wins over completion even after the last byte.
    if (state == wsFailed) {
        LogMsg(QStringLiteral("Send: write failed after %1 of %2 bytes").arg(BytesSent()).arg(FPltData.size()));
        Finish(soFailed);
        return;
    }
    if (FIODev->Aborted()) {
        AbortNow();
        return;
    }
    if (state == wsPending) {
        WaitForDevice();
        return;
    }
    if (FPos >= FPltData.size()) {
        Finish(soCompleted);
        return;
    }
    FBlockTimer->start(); // the next block after the pending events, the abort click among them
}

void TSendCutfileDlg::WaitForDevice()
{
    int fd = -1;
    try {
        fd = FIODev->WaitHandle();
    } catch (...) {
        fd = -1;
    }
    // The device may have a new descriptor or none (-1) by now; a notifier on the old one must go
    // before another is made.
    if (FNotifier && FNotifier->socket() != fd)
        DropNotifier();
    if (fd >= 0 && !FNotifier) {
        FNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
        connect(FNotifier, &QSocketNotifier::activated, this, [this] { StepBlock(); });
    }
    if (FNotifier)
        FNotifier->setEnabled(true);
    // Also on a timer: stalls and an emptying send queue give no readiness to wait for.
    FStepTimer->start();
}

void TSendCutfileDlg::DropNotifier()
{
    // Off before the device may close the descriptor; deleted later, as this may run in its signal.
    if (FNotifier) {
        FNotifier->setEnabled(false);
        FNotifier->deleteLater();
        FNotifier = nullptr;
    }
}

void TSendCutfileDlg::ShowProgress()
{
    Progress->setValue(int(std::min<qsizetype>(BytesSent(), INT32_MAX)));
    // Cleared with each update asked for, so FPainted tells whether the box was painted since the
    // last progress.
    FPainted = false;
    PaintWatch->update();
}

void TSendCutfileDlg::AbortNow()
{
    // Keeps a second abort from ending the transfer twice.
    if (!FRunning)
        return;
    DropNotifier();
    // Only a block under way has something to drop. What the device took is read before
    // CancelWrite, so the count shown and logged includes the part of the block already taken.
    if (FBlockLen > 0) {
        try {
            FBlockTaken = std::clamp<qsizetype>(FIODev->BytesTaken(), 0, FBlockLen);
            FIODev->CancelWrite();
        } catch (...) {
        }
    }
    ShowProgress();
    LogMsg(QStringLiteral("Send: aborted by the user after %1 of %2 bytes").arg(BytesSent()).arg(FPltData.size()));
    Finish(soAborted);
}

void TSendCutfileDlg::Finish(TSendOutcome outcome)
{
    // Cleared first, so that whatever runs during the steps below sees the transfer as over.
    FRunning = false;
    FBlockTimer->stop();
    FStepTimer->stop();
    DropNotifier();
    FOutcome = outcome;
    // Only a USB device is closed here; one of another kind is left as it is for its owner. A
    // failure to close does not change the outcome.
    if (FIODev && FIODev->DeviceKind() == ioUSB) {
        try {
            FIODev->CloseDevice();
        } catch (...) {
        }
    }
    done(outcome == soCompleted ? mrOk : outcome == soAborted ? mrAbort : mrCancel);
}

void TSendCutfileDlg::reject()
{
    // Closing the window during a transfer, or before it started while shown, aborts it.
    if (FRunning || (FOutcome == soNotRun && isVisible())) {
        AbortButtonClick();
        return;
    }
    if (FOutcome == soNotRun)
        StartDelayTimer->stop();
    QDialog::reject();
}

void TSendCutfileDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The outcome test keeps a dialog that is shown again after its transfer from sending the text
    // a second time.
    if (FOutcome == soNotRun && !FRunning && !StartDelayTimer->isActive())
        StartDelayTimer->start();
}

void TSendCutfileDlg::closeEvent(QCloseEvent* e)
{
    // Before the start this falls through: Qt's handler calls reject() on a visible dialog, and
    // that aborts there.
    if (FRunning) {
        AbortButtonClick();
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}
