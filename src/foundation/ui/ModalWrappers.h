#pragma once
// Modal dialogs, message boxes and file dialogs, run through one dialog service that tests can
// script, and the modal depth that tells other code a dialog is open.
#include <QFlags>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QDialog;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : uint32_t {
    mbYes = 0x1,
    mbNo = 0x2,
    mbOK = 0x4,
    mbCancel = 0x8,
    mbAbort = 0x10,
    mbRetry = 0x20,
    mbIgnore = 0x40,
    mbAll = 0x80,
    mbNoToAll = 0x100,
    mbYesToAll = 0x200,
    mbHelp = 0x400,
    mbClose = 0x800,
};
using TMsgDlgButtons = QFlags<TMsgDlgBtn>;
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

// Modal results; a dialog ends with QDialog::done(result). Closing it otherwise is mrCancel.
using TModalResult = int32_t;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
                       mrClose = 8, mrHelp = 9, mrTryAgain = 10, mrContinue = 11, mrAll = 12, mrNoToAll = 13,
                       mrYesToAll = 14;

enum TFileDialogKind { fdOpen, fdSave };

// An open or save dialog. Filter is "description|*.a;*.b|description|*.c"; FilterIndex counts
// from 1. Execute runs it through the dialog service and fills FileName, Files and FilterIndex.
class TFileDialog {
public:
    explicit TFileDialog(TFileDialogKind kind) : Kind(kind) {}
    virtual ~TFileDialog() = default;
    bool Execute();

    TFileDialogKind Kind;
    QString Title;
    QString Filter;
    int32_t FilterIndex = 1;
    QString DefaultExt; // without the dot
    QString InitialDir;
    QString FileName;
    QStringList Files;
    bool MultiSelect = false;
    bool OverwritePrompt = true;
};

class TOpenDialog : public TFileDialog {
public:
    TOpenDialog() : TFileDialog(fdOpen) {}
};

class TSaveDialog : public TFileDialog {
public:
    TSaveDialog() : TFileDialog(fdSave) {}
};

// "desc|*.a;*.b|desc2|*.c" as Qt name filters: "desc (*.a *.b)", "desc2 (*.c)".
QStringList ConvertDialogFilter(const QString& filter);

class IDialogService {
public:
    virtual ~IDialogService() = default;
    virtual TModalResult MessageDlg(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                                    int32_t helpCtx) = 0;
    virtual TModalResult ShowModal(QDialog& form) = 0;
    virtual bool RunFileDialog(TFileDialog& dialog) = 0;
};

// QMessageBox, QDialog::exec and QFileDialog.
class TQtDialogService : public IDialogService {
public:
    TModalResult MessageDlg(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int32_t helpCtx) override;
    TModalResult ShowModal(QDialog& form) override;
    bool RunFileDialog(TFileDialog& dialog) override;
};

// Answers dialogs from queues and records what was asked, for tests. An unscripted message box
// answers mrNone, an unscripted form mrCancel and an unscripted file dialog false.
class TScriptedDialogService : public IDialogService {
public:
    struct TMessageCall {
        QString Msg;
        TMsgDlgType DlgType;
        TMsgDlgButtons Buttons;
        int32_t DepthDuringCall;
        int32_t CursorDuringCall; // the program's override cursor's shape, -1 for none
    };
    void PushMessageResult(TModalResult r) { FMessageResults.push_back(r); }
    // The handler may change the form (as a user would) and returns its modal result.
    void PushFormHandler(std::function<TModalResult(QDialog&)> h) { FFormHandlers.push_back(std::move(h)); }
    // A file dialog answer: the handler fills the dialog's fields and returns whether it was accepted.
    void PushFileHandler(std::function<bool(TFileDialog&)> h) { FFileHandlers.push_back(std::move(h)); }

    TModalResult MessageDlg(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int32_t helpCtx) override;
    TModalResult ShowModal(QDialog& form) override;
    bool RunFileDialog(TFileDialog& dialog) override;

    std::vector<TMessageCall> Messages;
    int32_t FormsShown = 0;
    int32_t FileDialogsShown = 0;

private:
    std::deque<TModalResult> FMessageResults;
    std::deque<std::function<TModalResult(QDialog&)>> FFormHandlers;
    std::deque<std::function<bool(TFileDialog&)>> FFileHandlers;
};

// The one road every dialog takes: it runs each inside BeginModal/EndModal (also when the dialog
// raises) on the service set (the Qt one unless another was set), so code that waits while a
// dialog is open sees every dialog, whoever shows it. Null restores the Qt service.
IDialogService& DialogService();
void SetDialogService(std::unique_ptr<IDialogService> service);

bool InModalDialog();
int32_t ModalDepth();
void BeginModal();
void EndModal();

// The dialog service's three roads with a null check: false or mrNone for null.
bool ExecuteDialogModal(TFileDialog* dialog);
TModalResult ModalMessageDlg(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int32_t helpCtx = 0);
TModalResult ShowFormModal(QDialog* form);
