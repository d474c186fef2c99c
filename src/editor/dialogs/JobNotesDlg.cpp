// The job-notes dialog. The notes memo keeps the Tab key as a typed tab character, so notes can hold
// simple columns; the other memos are filled by the caller.
#include "editor/dialogs/JobNotesDlg.h"

#include "foundation/text/TransText.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The layout is installed on the tab, so the memo fills the whole page without a margin. Qt
// parenting gives both the layout and the memo to the tab, so callers keep a plain pointer and
// must not delete it.
QPlainTextEdit* MakeMemo(QWidget* tab, const char* name)
{
    auto* m = new QPlainTextEdit(tab);
    m->setObjectName(QString::fromLatin1(name));
    auto* lay = new QVBoxLayout(tab);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(m);
    return m;
}

} // namespace

TJobNotesDlg::TJobNotesDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("JobNotesFrm"));
    setWindowTitle(TransStr(QStringLiteral("(__Job Notes and Statistics__)")));
    // The flags are replaced as a whole, so title-bar buttons not listed here, such as maximize,
    // are not asked for.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    resize(364, 528);
    auto* root = new QVBoxLayout(this);
    PageTabs = new QTabWidget(this);
    PageTabs->setObjectName(QStringLiteral("TabControl1"));
    root->addWidget(PageTabs);

    TabItemNotes = new QWidget(PageTabs);
    TabItemNotes->setObjectName(QStringLiteral("TabItemNotes"));
    MemoNotes = MakeMemo(TabItemNotes, "MemoNotes");
    QFont f = MemoNotes->font();
    f.setPixelSize(15);
    MemoNotes->setFont(f);
    MemoNotes->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    MemoNotes->setTabChangesFocus(false);
    // A child of the viewport rather than of the layout, so it lies over the text area without
    // taking room from it. It lets the mouse through, so a click on the hint lands in the memo,
    // gives it the focus and thereby hides the hint.
    NotesPlaceholder = new QWidget(MemoNotes->viewport());
    NotesPlaceholder->setObjectName(QStringLiteral("Layout1"));
    NotesPlaceholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* pl = new QVBoxLayout(NotesPlaceholder);
    auto* placeholderText = new QLabel(TransStr(QStringLiteral("(__(Enter your job notes here)__)")), NotesPlaceholder);
    placeholderText->setObjectName(QStringLiteral("Label1"));
    placeholderText->setAlignment(Qt::AlignCenter);
    placeholderText->setStyleSheet(QStringLiteral("color: rgba(0, 0, 0, 166)"));
    pl->addWidget(placeholderText);
    NotesPlaceholder->resize(300, 60);
    PageTabs->addTab(TabItemNotes, TransStr(QStringLiteral("(__Job Notes__)")));

    TabItemStats = new QWidget(PageTabs);
    TabItemStats->setObjectName(QStringLiteral("TabItemStats"));
    MemoStats = MakeMemo(TabItemStats, "MemoStats");
    MemoStats->setStyleSheet(QStringLiteral("color: #404040"));
    MemoStats->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoStats->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoStats->setLineWrapMode(QPlainTextEdit::NoWrap);
    PageTabs->addTab(TabItemStats, TransStr(QStringLiteral("(__Job Statistics__)")));

    TabItemCutHist = new QWidget(PageTabs);
    TabItemCutHist->setObjectName(QStringLiteral("TabItemCutHist"));
    MemoCutLog = MakeMemo(TabItemCutHist, "MemoCutLog");
    MemoCutLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoCutLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoCutLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    PageTabs->addTab(TabItemCutHist, TransStr(QStringLiteral("(__Cut History__)")));
    // Index 2 is the cut history because its tab is added third; CopyClick relies on the same
    // order.
    PageTabs->tabBar()->setTabTextColor(2, QColor::fromRgba(0xFF404040));
    PageTabs->setCurrentIndex(0);

    auto* buttons = new QHBoxLayout();
    CopyButton = new QPushButton(TransStr(QStringLiteral("(__Copy__)")), this);
    CopyButton->setObjectName(QStringLiteral("Button1"));
    buttons->addWidget(CopyButton);
    buttons->addStretch();
    dAccept = new QPushButton(TransStr(QStringLiteral("(__Update__)")), this);
    dAccept->setObjectName(QStringLiteral("dAccept"));
    dAccept->setEnabled(false);
    dCancel = new QPushButton(TransStr(QStringLiteral("(__Cancel__)")), this);
    dCancel->setObjectName(QStringLiteral("dCancel"));
    buttons->addWidget(dAccept);
    buttons->addWidget(dCancel);
    root->addLayout(buttons);

    connect(dAccept, &QPushButton::clicked, this, [this] { dAcceptClick(); });
    connect(dCancel, &QPushButton::clicked, this, [this] { dCancelClick(); });
    connect(CopyButton, &QPushButton::clicked, this, [this] { CopyClick(); });
    // This fires for setPlainText as well as for typing, which is why Connect disables "Update"
    // again as its last step.
    connect(MemoNotes, &QPlainTextEdit::textChanged, this, [this] { MemoNotesChangeTracking(); });
    MemoNotes->installEventFilter(this);
}

TJobNotesDlg::~TJobNotesDlg() = default;

void TJobNotesDlg::Connect(const QString& ANotes, const QString& ACutLog)
{
    if (!ANotes.isEmpty()) {
        MemoNotes->setPlainText(ANotes);
        NotesPlaceholder->hide();
    }
    // The history tab is hidden, not removed, so the tab indexes stay as CopyClick expects them.
    if (!ACutLog.isEmpty())
        MemoCutLog->setPlainText(ACutLog);
    else
        PageTabs->setTabVisible(PageTabs->indexOf(TabItemCutHist), false);
    // Filling the memo counts as no edit.
    dAccept->setEnabled(false);
}

// The text is not compared with what was loaded: typing a letter and deleting it again still
// leaves "Update" enabled.
void TJobNotesDlg::MemoNotesChangeTracking() { dAccept->setEnabled(true); }

void TJobNotesDlg::MemoNotesEnter() { NotesPlaceholder->hide(); }

// The hint returns only when the memo is completely empty; a single space keeps it hidden.
void TJobNotesDlg::MemoNotesExit() { NotesPlaceholder->setVisible(MemoNotes->toPlainText().isEmpty()); }

// The text is taken before the dialog closes, so the caller finds it once the result is 1. Notes
// that were cleared also give an empty string, so the result, not the string, tells an update from
// a cancel.
void TJobNotesDlg::dAcceptClick()
{
    JobNotes = MemoNotes->toPlainText();
    done(1);
}

void TJobNotesDlg::dCancelClick() { reject(); }

void TJobNotesDlg::CopyClick()
{
    // The order must match the order in which the constructor adds the tabs, since the tab index
    // picks the memo.
    QPlainTextEdit* memos[] = {MemoNotes, MemoStats, MemoCutLog};
    const int32_t tab = PageTabs->currentIndex();
    // QTabWidget reports -1 when there is no current tab.
    if (tab < 0 || tab > 2)
        return;
    // The selection only shows the user what was taken; the copy below uses the memo's full text.
    memos[tab]->selectAll();
    if (QClipboard* cb = QGuiApplication::clipboard())
        cb->setText(memos[tab]->toPlainText());
}

// Focus changes are watched, not consumed: the base result is returned, so the memo still handles
// its own focus events.
bool TJobNotesDlg::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == MemoNotes) {
        if (Event->type() == QEvent::FocusIn)
            MemoNotesEnter();
        else if (Event->type() == QEvent::FocusOut)
            MemoNotesExit();
    }
    return QDialog::eventFilter(Watched, Event);
}
