#pragma once
// The job-notes dialog: the user's notes of a job (editable), the statistics report and the cut
// history (both read-only as far as the document is concerned: only the notes are ever stored).
#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;

class TJobNotesDlg : public QDialog {
public:
    explicit TJobNotesDlg(QWidget* parent = nullptr);
    ~TJobNotesDlg() override;

    // Shows the notes and the history; a job without history shows no history tab. "Update" stays
    // disabled until the notes are edited.
    void Connect(const QString& ANotes, const QString& ACutLog);
    void dAcceptClick();
    void dCancelClick();
    // Selects the current tab's text and copies it to the clipboard.
    void CopyClick();
    void MemoNotesChangeTracking();
    void MemoNotesEnter();
    void MemoNotesExit();

    QTabWidget* PageTabs = nullptr;
    QWidget* TabItemNotes = nullptr;
    QWidget* TabItemStats = nullptr;
    QWidget* TabItemCutHist = nullptr;
    QPlainTextEdit* MemoNotes = nullptr;
    QPlainTextEdit* MemoStats = nullptr;
    QPlainTextEdit* MemoCutLog = nullptr;
    QWidget* NotesPlaceholder = nullptr;
    QPushButton* dAccept = nullptr;
    QPushButton* dCancel = nullptr;
    QPushButton* CopyButton = nullptr;
    // The notes taken by "Update"; empty otherwise.
    QString JobNotes;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};
