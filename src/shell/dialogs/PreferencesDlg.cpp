/*
 * Builds a two-page dialog of preferences and translates between its widgets and plain values. The
 * constructor creates the controls with usable defaults, connects their signals, then brings the
 * dependent ones into line by hand. LoadFromPrefs and StoreToPrefs cover the same fields; language
 * and unit travel outside them, through SetLngCode, GetLngCode and the unit conversions. Picking a
 * mat writes its size into the page edits, except while IgnoreCount is above zero. Accept commits
 * half-typed text before closing, so the values are read once the dialog has returned mrOk.
 */
#include "shell/dialogs/PreferencesDlg.h"

#include "controls/kit/ValueEdit.h"
#include "document/ShapeDocEditor.h"
#include "foundation/ui/ModalWrappers.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The row number is also the combo box index, so the order matters to SetLngCode and to the
// fallback in GetLngCode.
struct TLngRow {
    const char* Name; // the language's own name for itself (UTF-8), the same in every language
    // Lower case, because SetLngCode lowers its argument before comparing; a row with capitals
    // would never be found.
    const char* Code;
};
// Dutch is offered as the menus offer it.
constexpr TLngRow kLanguages[] = {{"English", "en"},       {"Italiano", "it"},     {"Deutsch", "de"},
                                  {"Fran\u00e7ais", "fr"}, {"Espa\u00f1ol", "es"}, {"Nederlands", "nl"},
                                  {"Dansk", "da"}};

// cbMatSizeChange copies W and H into the page edits, so a new row has to fit their ranges: 100 to
// 630 mm wide and 100 to 3000 mm high.
struct TMatRow {
    const char* Name;
    float W, H; // mm
};
// Sizes are inches times 25.4: 4.5in x 6in gives 114.3 x 152.4. The first row doubles as the
// answer when no mat is selected. The names are what the preferences store; after a rename,
// SetMatSize no longer finds the old one.
constexpr TMatRow kMats[] = {{"12in x 12in", 304.8f, 304.8f},
                             {"12in x 24in", 304.8f, 609.6f},
                             {"4.5in x 6in", 114.3f, 152.4f},
                             {"12in x 15in", 304.8f, 381.0f},
                             {"24in x 24in", 609.6f, 609.6f}};

// The order is fixed by UnitItemOf and UnitOfItem, which use the positions 0, 1 and 2 directly.
const char* const kUnitItems[] = {"Inches", "Metric (mm)", "Metric (cm)"};

// A bold title and its explanation, named Name and Name + "Sub".
QLabel* Heading(QWidget* parent, const char* name, const QString& title, const QString& sub, QVBoxLayout* into)
{
    auto* t = new QLabel(title, parent);
    t->setObjectName(QLatin1String(name));
    QFont f = t->font();
    f.setBold(true);
    t->setFont(f);
    into->addWidget(t);
    auto* s = new QLabel(sub, parent);
    s->setObjectName(QLatin1String(name) + QStringLiteral("Sub"));
    s->setWordWrap(true);
    into->addWidget(s);
    return t;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& text)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

// A millimetre edit limited to lo..hi. Type, limits and step are set first, so the value arrives
// at an edit that is already configured. The defaults passed below lie inside their limits, such
// as 6.35 in 1 to 500 for the nudge.
TValueEdit* LengthEdit(QWidget* parent, const char* name, double value, double lo, double hi, double step)
{
    auto* e = new TValueEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->SetValueType(vtLength);
    e->SetValueMin(lo);
    e->SetValueMax(hi);
    e->SetIncrement(step);
    e->SetValue(value);
    return e;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

TDashLine::TDashLine(QWidget* parent) : QWidget(parent) { setMinimumHeight(12); }

void TDashLine::SetDash(std::vector<float> dash)
{
    FDash = std::move(dash);
    update();
}

// One stroke across the full width at half the height. Without a pattern the pen stays solid; with
// one, Qt multiplies each entry by the pen width, so an entry of 9.45 at thickness 2 comes out
// 18.9 long.
void TDashLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Flat caps end each dash exactly at its length; Qt's default square caps would add half a
    // thickness at both ends and eat into the gaps.
    QPen pen(Qt::black, FThickness, Qt::SolidLine, Qt::FlatCap);
    if (!FDash.empty()) {
        QList<qreal> pattern;
        for (float v : FDash)
            pattern << qreal(v);
        pen.setDashPattern(pattern);
    }
    p.setPen(pen);
    const double y = height() / 2.0;
    p.drawLine(QPointF(0, y), QPointF(width(), y));
}

// Signals are connected only after all controls exist: handlers such as cUseMatChange reach for
// labels and edits made later than the box that triggers them, and those pointers are unset until
// then.
TPreferencesDlg::TPreferencesDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PreferencesFrm"));
    setWindowTitle(QStringLiteral("Preferences and Settings"));
    setFixedSize(362, 549);
    auto* root = new QVBoxLayout(this);
    PageTabs = new QTabWidget(this);
    PageTabs->setObjectName(QStringLiteral("TabControl1"));
    root->addWidget(PageTabs, 1);

    // --- General Options ----------------------------------------------------------------------------
    TabItemGeneral = new QWidget;
    TabItemGeneral->setObjectName(QStringLiteral("TabItemGeneral"));
    PageTabs->addTab(TabItemGeneral, QStringLiteral("General Options"));
    auto* gen = new QVBoxLayout(TabItemGeneral);
    Heading(TabItemGeneral, "lbGeneral", QStringLiteral("General preferences"),
            QStringLiteral("Choose how you want to work"), gen);
    auto* genForm = new QFormLayout;
    gen->addLayout(genForm);
    cbLng_NT = new QComboBox(TabItemGeneral);
    cbLng_NT->setObjectName(QStringLiteral("cbLng_NT"));
    for (const TLngRow& r : kLanguages)
        cbLng_NT->addItem(QString::fromUtf8(r.Name));
    cbLng_NT->setCurrentIndex(0);
    genForm->addRow(Label(TabItemGeneral, "lbLanguage", QStringLiteral("Language")), cbLng_NT);
    cbUnits = new QComboBox(TabItemGeneral);
    cbUnits->setObjectName(QStringLiteral("cbUnits"));
    for (const char* u : kUnitItems)
        cbUnits->addItem(QLatin1String(u));
    cbUnits->setCurrentIndex(0);
    genForm->addRow(Label(TabItemGeneral, "lbUnits", QStringLiteral("Measuring Units")), cbUnits);

    Heading(TabItemGeneral, "lbDefPage", QStringLiteral("Default Page Settings"),
            QStringLiteral("Choose the settings used to create new jobs."), gen);
    auto* pageForm = new QFormLayout;
    gen->addLayout(pageForm);
    cUseMat = Check(TabItemGeneral, "cUseMat", QStringLiteral("Use Mat"));
    cUseMat->setChecked(true);
    pageForm->addRow(cUseMat);
    cbMatSize = new QComboBox(TabItemGeneral);
    cbMatSize->setObjectName(QStringLiteral("cbMatSize"));
    for (const TMatRow& m : kMats)
        cbMatSize->addItem(QLatin1String(m.Name));
    cbMatSize->setCurrentIndex(0);
    lbMatSize = Label(TabItemGeneral, "lbMatSize", QStringLiteral("Default Mat Size"));
    pageForm->addRow(lbMatSize, cbMatSize);
    csDefPageWidth = LengthEdit(TabItemGeneral, "csDefPageWidth", 304.8, 100, 630, 1);
    lbDefPageWidth = Label(TabItemGeneral, "lbDefPageWidth", QStringLiteral("Default Page Width"));
    pageForm->addRow(lbDefPageWidth, csDefPageWidth);
    csDefPageHeight = LengthEdit(TabItemGeneral, "csDefPageHeight", 304.8, 100, 3000, 1);
    lbDefPageHeight = Label(TabItemGeneral, "lbDefPageHeight", QStringLiteral("Default Page Height"));
    pageForm->addRow(lbDefPageHeight, csDefPageHeight);
    auto* marginRow = new QHBoxLayout;
    cSmallMargins = Check(TabItemGeneral, "cSmallMargins", QStringLiteral("Small Page Margins"));
    marginRow->addWidget(cSmallMargins);
    lbmarginwarn = Label(TabItemGeneral, "lbmarginwarn", QStringLiteral("!!"));
    lbmarginwarn->setStyleSheet(QStringLiteral("color: #9F0B0B; font-weight: bold;"));
    lbmarginwarn->setToolTip(
        QStringLiteral("Note - Ensure your printer can print borderless or this close to the edge to fit the marks!"));
    lbmarginwarn->setVisible(false);
    marginRow->addWidget(lbmarginwarn);
    marginRow->addStretch(1);
    pageForm->addRow(marginRow);
    csNudge = LengthEdit(TabItemGeneral, "csNudge", 6.35, 1, 500, 1);
    csNudge->setToolTip(
        QStringLiteral("When you press the arrow keys, this value decides how much to move the selected objects by."));
    pageForm->addRow(Label(TabItemGeneral, "lbNudge", QStringLiteral("Keyboard Nudge (move amount)")), csNudge);
    gen->addStretch(1);

    // --- Editor Options -----------------------------------------------------------------------------
    TabItemEditor = new QWidget;
    TabItemEditor->setObjectName(QStringLiteral("TabItemEditor"));
    PageTabs->addTab(TabItemEditor, QStringLiteral("Editor Options"));
    auto* ed = new QVBoxLayout(TabItemEditor);
    Heading(TabItemEditor, "lbMouseEditing", QStringLiteral("Mouse Editing"),
            QStringLiteral("Specify whether a tool stays active after an action."), ed);
    cKeepDrawShapes = Check(TabItemEditor, "cKeepDrawShapes", QStringLiteral("Drawing Shapes"));
    cKeepDrawCurves = Check(TabItemEditor, "cKeepDrawCurves", QStringLiteral("Drawing Curves"));
    cKeepDrawKnife = Check(TabItemEditor, "cKeepDrawKnife", QStringLiteral("Knife Tool"));
    cKeepDrawEraser = Check(TabItemEditor, "cKeepDrawEraser", QStringLiteral("Eraser Brush"));
    cKeepDrawVBrush = Check(TabItemEditor, "cKeepDrawVBrush", QStringLiteral("Vector Brush"));
    cKeepDrawZoom = Check(TabItemEditor, "cKeepDrawZoom", QStringLiteral("Zoom Mode"));
    cShowMouseHints = Check(TabItemEditor, "cShowMouseHints", QStringLiteral("Show Hints (for mouse actions)"));
    // The check boxes sit closer together, leaving the page room for the longer texts below.
    auto* keep = new QVBoxLayout;
    keep->setSpacing(2);
    ed->addLayout(keep);
    for (QCheckBox* c : {cKeepDrawShapes, cKeepDrawCurves, cKeepDrawKnife, cKeepDrawEraser, cKeepDrawVBrush,
                         cKeepDrawZoom, cShowMouseHints})
        keep->addWidget(c);
    Heading(TabItemEditor, "lbDashLines", QStringLiteral("User defined dash lines"),
            QStringLiteral("Select a custom dash size to use (fold/die cutting)"), ed);
    auto* dashForm = new QFormLayout;
    ed->addLayout(dashForm);
    csCustomDashBlack = LengthEdit(TabItemEditor, "csCustomDashBlack", 5, 0, 50.8, 1);
    csCustomDashBlack->SetSpinButtonsVisible(true);
    dashForm->addRow(Label(TabItemEditor, "lbDashLen", QStringLiteral("Custom Dash Length")), csCustomDashBlack);
    csCustomDashWhite = LengthEdit(TabItemEditor, "csCustomDashWhite", 5, 0, 50.8, 1);
    csCustomDashWhite->SetSpinButtonsVisible(true);
    csCustomDashWhite->installEventFilter(this);
    dashForm->addRow(Label(TabItemEditor, "lbDashGap", QStringLiteral("Custom Dash Gap")), csCustomDashWhite);
    DashSample = new TDashLine(TabItemEditor);
    DashSample->setObjectName(QStringLiteral("Line1"));
    ed->addWidget(DashSample);
    Heading(TabItemEditor, "lbUndo", QStringLiteral("Undo"),
            QStringLiteral("The memory the undo steps of a design may use; beyond it the oldest steps are "
                           "forgotten (the last one always stays)."),
            ed);
    auto* undoForm = new QFormLayout;
    ed->addLayout(undoForm);
    seUndoMemory = new QSpinBox(TabItemEditor);
    seUndoMemory->setObjectName(QStringLiteral("seUndoMemory"));
    seUndoMemory->setRange(TPreferenceData::MinUndoMemoryMB, TPreferenceData::MaxUndoMemoryMB);
    seUndoMemory->setSingleStep(64);
    seUndoMemory->setSuffix(QStringLiteral(" MB"));
    // A value typed below the least becomes the least, not the value shown before.
    seUndoMemory->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    undoForm->addRow(Label(TabItemEditor, "lbUndoMemory", QStringLiteral("Undo Memory")), seUndoMemory);
    ed->addStretch(1);

    // --- Buttons ------------------------------------------------------------------------------------
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    dAccept = new QPushButton(QStringLiteral("Accept"), this);
    dAccept->setObjectName(QStringLiteral("dAccept"));
    dAccept->setDefault(true);
    dAccept->setAutoDefault(true);
    dCancel = new QPushButton(QStringLiteral("Cancel"), this);
    dCancel->setObjectName(QStringLiteral("dCancel"));
    // With auto-default off, focus on Cancel does not make it the default button, and Enter still
    // goes to Accept.
    dCancel->setAutoDefault(false);
    buttons->addWidget(dAccept);
    buttons->addWidget(dCancel);
    root->addLayout(buttons);

    QObject::connect(dAccept, &QPushButton::clicked, this, [this] { dAcceptClick(); });
    QObject::connect(dCancel, &QPushButton::clicked, this, [this] { dCancelClick(); });
    QObject::connect(cbMatSize, &QComboBox::currentIndexChanged, this, [this] { cbMatSizeChange(); });
    QObject::connect(cUseMat, &QCheckBox::toggled, this, [this] { cUseMatChange(); });
    QObject::connect(cSmallMargins, &QCheckBox::toggled, this, [this] { cSmallMarginsChange(); });
    // Only a change made while FSettingLng is zero is the user's choice; SetLngCode raises it
    // because setCurrentIndex emits the same signal as a pick from the list.
    QObject::connect(cbLng_NT, &QComboBox::currentIndexChanged, this, [this] {
        if (FSettingLng == 0)
            FLngChosen = true;
    });
    csCustomDashBlack->SetOnUserDataChanged([this](TValueEdit*) { UpdateDashLine(); });
    csCustomDashWhite->SetOnUserDataChanged([this](TValueEdit*) { UpdateDashLine(); });
    // The initial states were set before anything was connected, so the handlers are run once by
    // hand: the ticked mat box enables the mat list and disables the page edits.
    cUseMatChange();
    UpdateDashLine();
}

TPreferencesDlg::~TPreferencesDlg() = default;

bool TPreferencesDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the dash gap commits it (the edit's own handling) and moves on to the next control.
    if (watched == csCustomDashWhite && event->type() == QEvent::KeyPress) {
        // The zero timer defers the move until the event loop runs again, when the edit has dealt
        // with the key. With the dialog as its context, the call is dropped if the dialog is gone
        // by then.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            QTimer::singleShot(0, this, [this] {
                // If handling the key has already moved the focus, stepping again would skip a
                // control.
                if (csCustomDashWhite->hasFocus())
                    focusNextChild();
            });
    }
    return QDialog::eventFilter(watched, event);
}

// Case does not matter: "DE" selects Deutsch. For a code outside the table, say "PT", the shown
// language stays and "pt" is kept. An empty code keeps nothing. Each call first forgets the
// earlier kept code and the user's earlier choice.
void TPreferencesDlg::SetLngCode(const QString& Code)
{
    const QString code = Code.toLower();
    ++FSettingLng;
    FKeptLngCode.clear();
    FLngChosen = false;
    bool found = false;
    for (int i = 0; i < int(std::size(kLanguages)); ++i)
        if (code == QLatin1String(kLanguages[i].Code)) {
            cbLng_NT->setCurrentIndex(i);
            found = true;
        }
    if (!found && !code.isEmpty())
        FKeptLngCode = code;
    --FSettingLng;
}

// Looks in three steps: a kept code the user has not overridden, then the row whose name equals
// the shown text, then the row at the same index if the counts agree. With nothing selected, or no
// match, the answer is "en".
QString TPreferencesDlg::GetLngCode() const
{
    if (!FKeptLngCode.isEmpty() && !FLngChosen)
        return FKeptLngCode;
    const int i = cbLng_NT->currentIndex();
    if (i < 0)
        return QStringLiteral("en");
    const QString text = cbLng_NT->itemText(i);
    for (const TLngRow& r : kLanguages)
        if (text == QString::fromUtf8(r.Name))
            return QLatin1String(r.Code);
    // A translated list keeps the table's order.
    if (cbLng_NT->count() == int(std::size(kLanguages)))
        return QLatin1String(kLanguages[i].Code);
    return QStringLiteral("en");
}

// The list keeps the table's order also when its items are translated ("12 in × 12 in"): the stored
// name picks its row and the row gives back the program's own name.
void TPreferencesDlg::SetMatSize(const QString& Name)
{
    // Stays -1 for an unknown name, which clears the selection. A changed index runs
    // cbMatSizeChange, so with IgnoreCount at zero this also rewrites the page width and height.
    int item = -1;
    for (int i = 0; i < int(std::size(kMats)); ++i)
        if (Name == QLatin1String(kMats[i].Name))
            item = i;
    cbMatSize->setCurrentIndex(item < cbMatSize->count() ? item : -1);
}

// Reads the table by index, not the item text. With no selection it gives "12in x 12in", so an
// unknown stored name is replaced by that on the next StoreToPrefs.
QString TPreferencesDlg::GetMatSizeStr() const
{
    const int i = cbMatSize->currentIndex();
    return i < 0 || i >= int(std::size(kMats)) ? QLatin1String(kMats[0].Name) : QLatin1String(kMats[i].Name);
}

TPointF TPreferencesDlg::GetMatSizePt() const
{
    const QString name = GetMatSizeStr();
    for (const TMatRow& m : kMats)
        if (name == QLatin1String(m.Name))
            return {m.W, m.H};
    return {kMats[0].W, kMats[0].H};
}

// Turns millimetres into stroke thicknesses at 96 units per inch: 5 mm is 5 * 96 / 25.4 = 18.9,
// which divided by a thickness of 2 gives 9.45. Both lengths must be above zero; if either is 0
// the pattern stays empty and the sample is a solid line.
void TPreferencesDlg::UpdateDashLine()
{
    const double len = csCustomDashBlack->Value(), gap = csCustomDashWhite->Value();
    std::vector<float> dash;
    if (len > 0 && gap > 0) {
        const float t = DashSample->StrokeThickness();
        dash = {float(len * 96 / 25.4 / t), float(gap * 96 / 25.4 / t)};
    }
    DashSample->SetDash(std::move(dash));
    // Hidden and shown again so that the new pattern shows at once.
    DashSample->hide();
    DashSample->show();
    DashSample->repaint();
}

// As a combo box index, -1 means no selection. UnitOfItem turns it into inches, so a unit the list
// lacks does not survive the round trip.
int32_t TPreferencesDlg::UnitItemOf(TUnitType Unit)
{
    switch (Unit) {
    case utIn: return 0;
    case utMM: return 1;
    case utCm: return 2;
    default: return -1;
    }
}

TUnitType TPreferencesDlg::UnitOfItem(int32_t Item) { return Item == 1 ? utMM : Item == 2 ? utCm : utIn; }

// The setters run their handlers at once, so IgnoreCount is raised for the whole fill. Being a
// counter, it stays above zero afterwards for a caller that has raised it too. Language and unit
// are not touched here.
void TPreferencesDlg::LoadFromPrefs(const TPreferenceData& Prefs)
{
    ++IgnoreCount;
    SetMatSize(Prefs.DefMatSize);
    cUseMat->setChecked(Prefs.DefUseMat);
    // toggled is emitted only when the state changes, so the handler is called directly to cover
    // an unchanged box as well.
    cUseMatChange();
    csDefPageWidth->SetValue(Prefs.DefPageWidth);
    csDefPageHeight->SetValue(Prefs.DefPageHeight);
    cSmallMargins->setChecked(Prefs.UseTightMargins);
    cSmallMarginsChange();
    cKeepDrawShapes->setChecked(Prefs.KeepDrawShapes);
    cKeepDrawCurves->setChecked(Prefs.KeepDrawCurves);
    cKeepDrawKnife->setChecked(Prefs.KeepDrawKnife);
    cKeepDrawEraser->setChecked(Prefs.KeepDrawErase);
    cKeepDrawVBrush->setChecked(Prefs.KeepDrawVBrush);
    cKeepDrawZoom->setChecked(Prefs.KeepDrawZoom);
    csCustomDashBlack->SetValue(Prefs.CustDashLen);
    csCustomDashWhite->SetValue(Prefs.CustDashGap);
    UpdateDashLine();
    csNudge->SetValue(Prefs.DefNudge);
    cShowMouseHints->setChecked(Prefs.ShowHints);
    // QSpinBox pulls a value outside its range to the nearer limit, so StoreToPrefs may write back
    // another number than was loaded.
    seUndoMemory->setValue(Prefs.UndoMemoryMB);
    --IgnoreCount;
}

// Mirrors LoadFromPrefs, so a preference added there belongs here too. Fields of Prefs without a
// control in this dialog, and the language and unit, are left as they were.
void TPreferencesDlg::StoreToPrefs(TPreferenceData& Prefs) const
{
    Prefs.ShowHints = cShowMouseHints->isChecked();
    Prefs.DefMatSize = GetMatSizeStr();
    Prefs.DefUseMat = cUseMat->isChecked();
    // Taken even while Use Mat disables the edits, so the page size is kept for when the mat is
    // switched off.
    Prefs.DefPageWidth = float(csDefPageWidth->Value());
    Prefs.DefPageHeight = float(csDefPageHeight->Value());
    Prefs.UseTightMargins = cSmallMargins->isChecked();
    Prefs.KeepDrawShapes = cKeepDrawShapes->isChecked();
    Prefs.KeepDrawCurves = cKeepDrawCurves->isChecked();
    Prefs.KeepDrawKnife = cKeepDrawKnife->isChecked();
    Prefs.KeepDrawErase = cKeepDrawEraser->isChecked();
    Prefs.KeepDrawVBrush = cKeepDrawVBrush->isChecked();
    Prefs.KeepDrawZoom = cKeepDrawZoom->isChecked();
    Prefs.CustDashLen = float(csCustomDashBlack->Value());
    Prefs.CustDashGap = float(csCustomDashWhite->Value());
    Prefs.DefNudge = float(csNudge->Value());
    Prefs.UndoMemoryMB = int32_t(seUndoMemory->value());
}

// The order matters: done() ends the modal run and the caller then reads the controls, so pending
// text has to become a value first. For the undo box interpretText also applies the correction to
// the nearest limit.
void TPreferencesDlg::dAcceptClick()
{
    // Text typed but not yet entered counts.
    for (TValueEdit* e : {csDefPageWidth, csDefPageHeight, csNudge, csCustomDashBlack, csCustomDashWhite})
        e->CommitText();
    seUndoMemory->interpretText();
    done(mrOk);
}

void TPreferencesDlg::dCancelClick() { done(mrCancel); }

// An empty selection counts too and gives 304.8 x 304.8. Picking 12in x 24in sets 304.8 wide and
// 609.6 high.
void TPreferencesDlg::cbMatSizeChange()
{
    if (IgnoreCount > 0)
        return;
    const TPointF sz = GetMatSizePt();
    csDefPageWidth->SetValue(sz.X);
    csDefPageHeight->SetValue(sz.Y);
}

void TPreferencesDlg::cUseMatChange()
{
    const bool mat = cUseMat->isChecked();
    lbMatSize->setEnabled(mat);
    cbMatSize->setEnabled(mat);
    for (QWidget* w : std::initializer_list<QWidget*>{lbDefPageWidth, csDefPageWidth, lbDefPageHeight, csDefPageHeight})
        w->setEnabled(!mat);
}

void TPreferencesDlg::cSmallMarginsChange() { lbmarginwarn->setVisible(cSmallMargins->isChecked()); }
