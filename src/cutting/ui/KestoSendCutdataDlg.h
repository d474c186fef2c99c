#pragma once
// The transfer dialog: writes a cutter command text to a borrowed device with a progress bar and
// an abort button. The transfer starts 50 ms after the dialog is shown; blocks then go out one per
// timer tick (2048 bytes for USB; a network device takes the rest at once), so the dialog's own
// modal loop keeps the abort button working and no nested event loop is run. Every byte is
// written; the caller learns whether the job completed, was aborted or failed (a device lost, a
// short write or an error).
#include <QByteArray>
#include <QDialog>

class TIODevice;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

enum TSendOutcome { soNotRun, soCompleted, soAborted, soFailed };

class TFormSendCutfile : public QDialog {
public:
    static constexpr int32_t KUsbBlockSize = 2048;

    explicit TFormSendCutfile(QWidget* parent = nullptr);
    ~TFormSendCutfile() override;

    QByteArray FPltData;         // the command text to send
    TIODevice* FIODev = nullptr; // borrowed
    bool FPainted = false;

    // How the last transfer ended. The modal result says the same: mrOk completed, mrAbort
    // aborted, mrCancel failed or not run.
    TSendOutcome Outcome() const { return FOutcome; }
    // The bytes written so far.
    qsizetype BytesSent() const { return FPos; }

    QLabel* LabelConnection;
    QProgressBar* ProgressBar1;
    QPushButton* Button1;
    QWidget* Path1;
    QWidget* PaintBox1;
    QTimer* Timer1;

    void Button1Click();
    void Timer1Timer();

    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void SendNextBlock();
    void Finish(TSendOutcome outcome);

    TSendOutcome FOutcome = soNotRun;
    bool FRunning = false;
    qsizetype FPos = 0;
    QTimer* FBlockTimer;
};
