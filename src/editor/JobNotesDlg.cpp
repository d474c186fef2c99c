// The job-notes dialog. The notes memo keeps the Tab key as a typed tab character, so notes can hold
// simple columns; the other memos are filled by the caller.
#include "editor/JobNotesDlg.h"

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

// The layout is installed on tab and the memo is its child, so the memo fills the whole page and
// is deleted with it. The caller must not delete it.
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

TJobNotesFrm::TJobNotesFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("JobNotesFrm"));
    setWindowTitle(TransStr(QStringLiteral("(__Job Notes and Statistics__)")));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    resize(364, 528);
    auto* root = new QVBoxLayout(this);
    TabControl1 = new QTabWidget(this);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    root->addWidget(TabControl1);

    TabItemNotes = new QWidget(TabControl1);
    TabItemNotes->setObjectName(QStringLiteral("TabItemNotes"));
    MemoNotes = MakeMemo(TabItemNotes, "MemoNotes");
    QFont f = MemoNotes->font();
    f.setPixelSize(15);
    MemoNotes->setFont(f);
    MemoNotes->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    MemoNotes->setTabChangesFocus(false);
    // The hint is a child of the memo's viewport, so it lies over the text area. No layout manages
    // it there, which is why it gets a fixed size below.
    Layout1 = new QWidget(MemoNotes->viewport());
    Layout1->setObjectName(QStringLiteral("Layout1"));
    // A click on the hint must reach the memo beneath: that click gives the memo the focus, and
    // the focus hides the hint.
    Layout1->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* pl = new QVBoxLayout(Layout1);
    Label1 = new QLabel(TransStr(QStringLiteral("(__(Enter your job notes here)__)")), Layout1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setStyleSheet(QStringLiteral("color: rgba(0, 0, 0, 166)"));
    pl->addWidget(Label1);
    Layout1->resize(300, 60);
    TabControl1->addTab(TabItemNotes, TransStr(QStringLiteral("(__Job Notes__)")));

    TabItemStats = new QWidget(TabControl1);
    TabItemStats->setObjectName(QStringLiteral("TabItemStats"));
    MemoStats = MakeMemo(TabItemStats, "MemoStats");
    MemoStats->setStyleSheet(QStringLiteral("color: #404040"));
    MemoStats->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoStats->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoStats->setLineWrapMode(QPlainTextEdit::NoWrap);
    TabControl1->addTab(TabItemStats, TransStr(QStringLiteral("(__Job Statistics__)")));

    TabItemCutHist = new QWidget(TabControl1);
    TabItemCutHist->setObjectName(QStringLiteral("TabItemCutHist"));
    MemoCutLog = MakeMemo(TabItemCutHist, "MemoCutLog");
    MemoCutLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoCutLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoCutLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    TabControl1->addTab(TabItemCutHist, TransStr(QStringLiteral("(__Cut History__)")));
    // Tab 2 is the cut history, by the order of the addTab calls above: notes 0, statistics 1, cut
    // history 2. Button1Click counts on the same order.
    TabControl1->tabBar()->setTabTextColor(2, QColor::fromRgba(0xFF404040));
    TabControl1->setCurrentIndex(0);

    auto* buttons = new QHBoxLayout();
    Button1 = new QPushButton(TransStr(QStringLiteral("(__Copy__)")), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    buttons->addWidget(Button1);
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
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(MemoNotes, &QPlainTextEdit::textChanged, this, [this] { MemoNotesChangeTracking(); });
    // The memo reports no focus change by signal, so eventFilter watches its events to show and
    // hide the hint.
    MemoNotes->installEventFilter(this);
}

TJobNotesFrm::~TJobNotesFrm() = default;

// Fills the dialog before it is shown. Empty notes leave the memo and its hint as they are. The
// statistics memo is not touched here.
void TJobNotesFrm::Connect(const QString& ANotes, const QString& ACutLog)
{
    if (!ANotes.isEmpty()) {
        MemoNotes->setPlainText(ANotes);
        Layout1->hide();
    }
    // Without a log the tab is hidden and not removed, so the page numbers stay valid for
    // Button1Click.
    if (!ACutLog.isEmpty())
        MemoCutLog->setPlainText(ACutLog);
    else
        TabControl1->setTabVisible(TabControl1->indexOf(TabItemCutHist), false);
    // Filling the memo counts as no edit.
    dAccept->setEnabled(false);
}

// Runs on each change of the text, including a setPlainText from code. The button stays enabled
// even if the user types the old text back, since nothing is compared.
void TJobNotesFrm::MemoNotesChangeTracking() { dAccept->setEnabled(true); }

void TJobNotesFrm::MemoNotesEnter() { Layout1->hide(); }

// The hint returns only if the memo is left empty. A single blank or tab counts as text and keeps
// it hidden.
void TJobNotesFrm::MemoNotesExit() { Layout1->setVisible(MemoNotes->toPlainText().isEmpty()); }

// JobNotes is written only on this path, so after a cancel it still holds what it held before. The
// dialog then closes with result 1, which is QDialog::Accepted, and the caller can test for that
// before reading JobNotes.
void TJobNotesFrm::dAcceptClick()
{
    JobNotes = MemoNotes->toPlainText();
    done(1);
}

void TJobNotesFrm::dCancelClick() { reject(); }

// Copies the whole text of the open tab to the clipboard, whatever was selected before. The
// selection made on the way only shows the user what was taken.
void TJobNotesFrm::Button1Click()
{
    // Indexed by tab number, so the order must match the order in which the constructor adds the
    // tabs.
    QPlainTextEdit* memos[] = {MemoNotes, MemoStats, MemoCutLog};
    const int32_t tab = TabControl1->currentIndex();
    // currentIndex gives -1 when there is no current tab; the upper limit guards the three-entry
    // array.
    if (tab < 0 || tab > 2)
        return;
    memos[tab]->selectAll();
    if (QClipboard* cb = QGuiApplication::clipboard())
        cb->setText(memos[tab]->toPlainText());
}

bool TJobNotesFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == MemoNotes) {
        if (Event->type() == QEvent::FocusIn)
            MemoNotesEnter();
        else if (Event->type() == QEvent::FocusOut)
            MemoNotesExit();
    }
    // The filter only watches. Passing the base result on lets the memo still receive its focus
    // events, without which it would show no cursor.
    return QDialog::eventFilter(Watched, Event);
}
