#pragma once
// Reaching the cutter from the window without holding it: the readiness check before a send (and
// the connection dialog's probes) go on on a worker thread (TDeviceTask) while the window's event
// loop turns (user input waits). When that takes longer than KShowAfterMS, a small modal window
// says that the cutter is being reached and offers Cancel; Cancel, Escape or closing that window
// ends the work at once as a failure (an open under way gives up within TIODevice::KOpenLookMS and
// the device is closed).
#include "cutting/DeviceTask.h"
#include <QDialog>

class QLabel;
class QPushButton;

class TDeviceCheckDlg : public QDialog {
public:
    static constexpr int32_t KShowAfterMS = 300;

    explicit TDeviceCheckDlg(QWidget* parent = nullptr);
    ~TDeviceCheckDlg() override;

    QLabel* LabelWait;
    QPushButton* ButtonCancel;

    // Runs Job on a worker (what it uses stays untouched by the window's thread meanwhile); Cancel
    // asks it to give up. True when the job said so and the user did not cancel.
    bool Run(const TDeviceTask::TJob& Job, const std::function<void()>& Cancel);
    // Job(Dev), cancelled through Dev.CancelOpen; a cancelled device is closed.
    bool Run(TIODevice& Dev, const std::function<bool(TIODevice&)>& Job);
    bool Cancelled() const { return FCancelled; }
    // True while a check is under way.
    bool Running() const { return FTask != nullptr; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    TDeviceTask* FTask = nullptr;
    bool FCancelled = false;
};

// CheckDeviceReady of Dev through a TDeviceCheckDlg over Parent's window.
bool RunDeviceReadyCheck(QWidget* Parent, TIODevice& Dev);
