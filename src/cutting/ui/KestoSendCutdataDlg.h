#pragma once
// The transfer dialog: writes a cutter command text to a borrowed device with a progress bar and
// an abort button. The transfer starts 50 ms after the dialog is shown. Blocks are 2048 bytes for
// USB; a network device takes the whole text as one write. The window's thread never waits on the
// device: each block is handed over with BeginWrite and passed on in steps (ContinueWrite) whenever
// the device can take more, or every KStepMS, from the dialog's own modal loop (no nested loop), so
// the window keeps painting and the progress bar follows the bytes the device took. Abort ends the
// transfer at once (or right after the step under way) and drops what the device has not taken; a
// device that takes nothing for its stall time-out fails the transfer. The device's OpenDevice at
// the start (a network cutter that went away is connected again) runs on a worker thread; an abort
// meanwhile makes it give up and ends the transfer as aborted, and an abort before the start sends
// nothing. A block is done once the device took its last byte. Every byte is written; the
// caller learns whether the job completed, was aborted or failed (a device lost, a stall or an error).
#include <QByteArray>
#include <QDialog>
#include <memory>

class TDeviceTask;
class TIODevice;
class QLabel;
class QProgressBar;
class QPushButton;
class QSocketNotifier;
class QTimer;
class QWidget;

enum TSendOutcome { soNotRun, soCompleted, soAborted, soFailed };

class TSendCutfileDlg : public QDialog {
public:
    static constexpr int32_t KUsbBlockSize = 2048;
    // How often a pending write is looked at when the device gives no readiness to wait for.
    static constexpr int32_t KStepMS = 10;

    explicit TSendCutfileDlg(QWidget* parent = nullptr);
    ~TSendCutfileDlg() override;

    QByteArray FPltData;         // the command text to send
    TIODevice* FIODev = nullptr; // borrowed
    bool FPainted = false;

    // How the last transfer ended. The modal result says the same: mrOk completed, mrAbort
    // aborted, mrCancel failed or not run.
    TSendOutcome Outcome() const { return FOutcome; }
    // The bytes the device took so far.
    qsizetype BytesSent() const { return FPos + FBlockTaken; }

    QLabel* LabelConnection;
    QProgressBar* Progress;
    QPushButton* AbortButton;
    QWidget* CutterPicture;
    QWidget* PaintWatch;
    QTimer* StartDelayTimer;

    void AbortButtonClick();
    void StartDelayTimeout();

    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

    // True while the device's OpenDevice runs on the worker.
    bool Opening() const { return FOpenTask != nullptr; }

private:
    void OpenDone();
    void SendNextBlock();
    void StepBlock();
    void WaitForDevice();
    void DropNotifier();
    void ShowProgress();
    void AbortNow();
    void Finish(TSendOutcome outcome);

    TSendOutcome FOutcome = soNotRun;
    bool FRunning = false;
    bool FInStep = false;      // inside a device call: an abort waits until it returns
    qsizetype FPos = 0;        // the bytes of the blocks done
    qsizetype FBlockLen = 0;   // the block under way
    qsizetype FBlockTaken = 0; // what the device took of it
    QTimer* FBlockTimer;
    QTimer* FStepTimer;
    QSocketNotifier* FNotifier = nullptr;
    std::unique_ptr<TDeviceTask> FOpenTask;
};
