/*
 * Runs a blocking device job on a worker and returns its answer as a bool while the window's
 * events go on. The first Run hands the job to a TDeviceTask and turns a local event loop; the
 * second fits that to a device, and RunDeviceReadyCheck to one fixed job. The Cancel button,
 * Escape and closing the window all meet in reject(), which sets FCancelled and asks the task to
 * stop. Run then waits for the worker and reports a cancelled job as false.
 */
#include "cutting/ui/DeviceCheckDlg.h"
#include "foundation/base/LogClass.h"
#include "foundation/text/TransMan.h"
#include "foundation/text/TransText.h"
#include "foundation/ui/ModalWrappers.h"
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TDeviceCheckDlg::TDeviceCheckDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormDeviceCheck"));
    setWindowModality(Qt::ApplicationModal);
    LabelWait = new QLabel(TransStr(QStringLiteral("(__Connecting to the cutter...__)")), this);
    LabelWait->setObjectName(QStringLiteral("LabelWait"));
    LabelWait->setAlignment(Qt::AlignCenter);
    setWindowTitle(LabelWait->text());
    auto* busy = new QProgressBar(this);
    busy->setObjectName(QStringLiteral("BusyBar"));
    // Minimum and maximum both 0 make Qt show a moving busy bar, as nothing tells how far the job
    // is.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(220, 12);
    ButtonCancel = new QPushButton(TransStr(QStringLiteral("(__Cancel__)")), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { reject(); });
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(LabelWait);
    lay->addWidget(busy, 0, Qt::AlignHCenter);
    lay->addWidget(ButtonCancel, 0, Qt::AlignHCenter);
    setFixedSize(sizeHint().expandedTo(QSize(280, 110)));
}

TDeviceCheckDlg::~TDeviceCheckDlg() = default;

bool TDeviceCheckDlg::Run(const TDeviceTask::TJob& Job, const std::function<void()>& Cancel)
{
    // The loops below handle events, so a second call can arrive during a check; it returns false
    // and leaves the state of the first alone.
    if (FTask)
        return false;
    FCancelled = false;
    BeginModal();
    QEventLoop loop;
    bool ok = false;
    {
        // Declared after the loop: the worker is joined before the loop it posts to goes away.
        TDeviceTask task(Job, Cancel,
                         [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
        FTask = &task;
        // A quick check shows nothing; user input meanwhile waits until it ended.
        QTimer showLater;
        showLater.setSingleShot(true);
        QObject::connect(&showLater, &QTimer::timeout, &loop, &QEventLoop::quit);
        showLater.start(KShowAfterMS);
        if (!task.Finished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!task.Finished() && !FCancelled) {
            show();
            raise();
            activateWindow();
            ButtonCancel->setFocus();
            // quit() merely wakes the loop; Finished() decides whether to go round again.
            while (!task.Finished())
                loop.exec();
        }
        // After a cancel too, Run stays here until the job has returned, so what Job and Cancel
        // hold by reference needs to live no longer than this call.
        task.Wait();
        FTask = nullptr;
        // A cancel outranks a job that still succeeded.
        ok = task.Result() && !FCancelled;
    }
    hide();
    EndModal();
    if (FCancelled)
        LogMsg(QStringLiteral("Reaching the cutter cancelled by the user"));
    return ok;
}

bool TDeviceCheckDlg::Run(TIODevice& Dev, const std::function<bool(TIODevice&)>& Job)
{
    // Clears a cancel request left from before, so that it does not end this open; the same call
    // at the end does it for the next user of the device.
    Dev.ResetOpenCancel();
    const bool ok = Run([&Dev, &Job] { return Job(Dev); }, [&Dev] { Dev.CancelOpen(); });
    if (FCancelled) {
        try {
            Dev.CloseDevice();
        } catch (...) {
        }
    }
    Dev.ResetOpenCancel();
    return ok;
}

void TDeviceCheckDlg::reject()
{
    if (!FTask) {
        QDialog::reject();
        return;
    }
    // The worker gives up at its next look; the window goes at once.
    FCancelled = true;
    FTask->Cancel();
    hide();
}

void TDeviceCheckDlg::closeEvent(QCloseEvent* e)
{
    if (FTask) {
        // Qt must not close the window itself here: reject() hides it while Run is still using the
        // dialog.
        e->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(e);
}

bool RunDeviceReadyCheck(QWidget* Parent, TIODevice& Dev)
{
    TDeviceCheckDlg dlg(Parent ? Parent->window() : nullptr);
    TransMan().TranslateForm(&dlg);
    return dlg.Run(Dev, CheckDeviceReady);
}
