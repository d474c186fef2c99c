/*
 * Builds the colour dialog around one current colour, held by the wheel component, which every
 * input is funnelled into. Typed hex or R,G,B text, a palette press and a job row all end in the
 * wheel's SetSelectedColor, while a drag is read back from the drawer. A real change rewrites the
 * entries and then raises one event, from which the dialog refreshes the name, the swatch and the
 * active job row. Rewriting the hex entry also fires its textChanged, so the paths re-enter each
 * other; they settle because an unchanged colour returns early and FTag blocks nested hex
 * handling.
 */
#include "shell/dialogs/KestoHexClrDlg.h"

#include "foundation/text/ColorNames.h"
#include "shell/dialogs/ColorText.h"
#include "foundation/ui/ModalWrappers.h"
#include "text/ui/PaintBoxWidget.h"
#include <QIntValidator>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <cmath>

namespace {

// Sizing, painting and hit-testing of the job list share this height, so a press lands on the row
// that was drawn there.
constexpr int kJobRow = 24;

// The first hexadecimal entry among the component's own, depth first.
TPackEdit* FindHexEdit(QObject* Root)
{
    for (QObject* child : Root->children()) {
        if (auto* e = dynamic_cast<TPackEdit*>(child); e && e->EditType() == etHex)
            return e;
        if (TPackEdit* found = FindHexEdit(child))
            return found;
    }
    return nullptr;
}

} // namespace

TPackEdit::TPackEdit(TPackEditType Type, QWidget* parent) : QLineEdit(parent), FEditType(Type)
{
    // Validators let unfinished text stand, an empty entry for instance, so the text is parsed
    // again before it is applied. A plain text entry gets no limit.
    if (Type == etHex) {
        setMaxLength(6);
        setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,6}")), this));
    } else if (Type == etNumeric) {
        setMaxLength(3);
        setValidator(new QIntValidator(0, 255, this));
    }
}

// --- TPackColorWheel ---------------------------------------------------------------------------------

TPackColorWheel::TPackColorWheel(QWidget* parent)
    : QWidget(parent), FWheel(std::make_unique<TColorWheelDrawerSR>(175, 1))
{
    setObjectName(QStringLiteral("TMSFNCColorWheel1"));
    resize(350, 175);
    WheelBox = new TPaintBoxWidget(this);
    WheelBox->setObjectName(QStringLiteral("WheelBox"));
    WheelBox->setGeometry(0, 0, 175, 175);
    const auto edit = [this](TPackEditType type, const char* name, const QString& caption, int y) {
        auto* l = new QLabel(caption, this);
        l->setGeometry(190, y, 40, 24);
        auto* e = new TPackEdit(type, this);
        e->setObjectName(QLatin1String(name));
        e->setGeometry(235, y, 100, 24);
        return e;
    };
    EditHex = edit(etHex, "EditHex", QStringLiteral("Hex"), 20);
    EditR = edit(etNumeric, "EditR", QStringLiteral("R"), 60);
    EditG = edit(etNumeric, "EditG", QStringLiteral("G"), 90);
    EditB = edit(etNumeric, "EditB", QStringLiteral("B"), 120);
    // Done directly because SetSelectedColor would return early for the initial white and leave
    // the entries empty.
    FWheel->SetNewColor(FColor);
    ShowColorInEdits();

    WheelBox->OnPaint = [this](QPainter& p) { FWheel->RenderToCanvas(0xFFF0F0F0, p); };
    // Qt reports logical positions but the drawer works in device pixels: at a ratio of 1.5, (100,
    // 40) becomes (150, 60).
    const auto devicePos = [this](QMouseEvent* e) { return e->position() * WheelBox->devicePixelRatioF(); };
    // A press only repaints; the colour is read back on a move or release that the drawer reports
    // as a change.
    WheelBox->OnMouseDown = [this, devicePos](QMouseEvent* e) {
        const QPointF d = devicePos(e);
        if (FWheel->MouseDown(float(d.x()), float(d.y())) != TColorWheelSRNode::None)
            WheelBox->update();
    };
    WheelBox->OnMouseMove = [this, devicePos](QMouseEvent* e) {
        const QPointF d = devicePos(e);
        if (FWheel->MouseMove(float(d.x()), float(d.y()), e->modifiers() & Qt::ShiftModifier))
            WheelChanged();
    };
    WheelBox->OnMouseUp = [this, devicePos](QMouseEvent* e) {
        const QPointF d = devicePos(e);
        if (FWheel->MouseUp(float(d.x()), float(d.y()), e->modifiers() & Qt::ShiftModifier))
            WheelChanged();
        WheelBox->update();
    };
    QObject::connect(EditHex, &QLineEdit::returnPressed, this, [this] {
        uint32_t c = 0;
        if (HexTextToColor(EditHex->text(), c))
            SetSelectedColor(c);
    });
    // This also fires when an entry loses focus unedited; the colour is then the same and
    // SetSelectedColor raises nothing.
    for (TPackEdit* e : {EditR, EditG, EditB})
        QObject::connect(e, &QLineEdit::editingFinished, this, [this] { ApplyRgbEdits(); });
}

TPackColorWheel::~TPackColorWheel() = default;

// Alpha is forced first so that the comparison sees opaque colours only. FColor must be stored
// before the entries are rewritten: their textChanged can call back in here, and the early return
// is what ends that loop.
void TPackColorWheel::SetSelectedColor(uint32_t Col)
{
    Col |= 0xFF000000u;
    if (Col == FColor)
        return;
    FColor = Col;
    FWheel->SetNewColor(Col);
    ShowColorInEdits();
    WheelBox->update();
    if (OnSelectedColorChanged)
        OnSelectedColorChanged(FColor);
}

// Takes the colour from the drawer after a drag without handing it back through SetNewColor, since
// RGB cannot carry everything HSV does: a grey has no hue. The repaint comes before the comparison
// because a marker can move while the RGB value stays the same.
void TPackColorWheel::WheelChanged()
{
    const uint32_t c = FWheel->GetCurrColor();
    WheelBox->update();
    if (c == FColor)
        return;
    FColor = c;
    ShowColorInEdits();
    if (OnSelectedColorChanged)
        OnSelectedColorChanged(FColor);
}

void TPackColorWheel::ShowColorInEdits()
{
    const QString hex = ColorToHexText(FColor);
    // Ignoring case leaves a typed "ff8000" as it is, so the caret does not jump and no
    // textChanged is fired.
    if (EditHex->text().compare(hex, Qt::CaseInsensitive) != 0)
        EditHex->setText(hex);
    const int shifts[] = {16, 8, 0};
    TPackEdit* edits[] = {EditR, EditG, EditB};
    for (int i = 0; i < 3; ++i) {
        const QString v = QString::number((FColor >> shifts[i]) & 255);
        if (edits[i]->text() != v)
            edits[i]->setText(v);
    }
}

// All three channels must parse before anything is applied; one failure puts the entries back to
// FColor. For example 255, 128 and 0 combine to 0xFFFF8000.
void TPackColorWheel::ApplyRgbEdits()
{
    uint32_t c = 0xFF000000u;
    const int shifts[] = {16, 8, 0};
    TPackEdit* edits[] = {EditR, EditG, EditB};
    for (int i = 0; i < 3; ++i) {
        uint32_t v = 0;
        if (!ChannelTextToValue(edits[i]->text(), v)) {
            ShowColorInEdits();
            return;
        }
        c |= v << shifts[i];
    }
    SetSelectedColor(c);
}

// --- TColorSelector ----------------------------------------------------------------------------------

TColorSelector::TColorSelector(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TMSFNCColorSelector1"));
    resize(352, 88);
}

const std::vector<uint32_t>& TColorSelector::StandardColors()
{
    // Black, maroon, green, olive, navy, purple, teal, silver; grey, red, lime, yellow, blue, fuchsia,
    // aqua, white.
    static const std::vector<uint32_t> colors{0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
                                              0xFF008080, 0xFFC0C0C0, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                                              0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
    return colors;
}

// Raises no event, so the dialog can move the mark without starting another round of changes. The
// forced alpha matters because painting compares whole ARGB values.
void TColorSelector::SetSelectedColor(uint32_t Col)
{
    FSelected = Col | 0xFF000000u;
    update();
}

QRectF TColorSelector::CellRect(int32_t Index) const
{
    const double w = width() / 8.0, h = height() / 2.0;
    return QRectF((Index % 8) * w, (Index / 8) * h, w, h);
}

// The far edges are excluded, as x equal to the width would give column 8, the first cell of the
// next row. At 352 by 88 a cell is 44 square, so (100, 50) is row 1, column 2, index 10.
int32_t TColorSelector::CellAt(QPointF P) const
{
    if (P.x() < 0 || P.y() < 0 || P.x() >= width() || P.y() >= height())
        return -1;
    return int32_t(P.y() / (height() / 2.0)) * 8 + int32_t(P.x() / (width() / 8.0));
}

void TColorSelector::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const auto& colors = StandardColors();
    for (int32_t i = 0; i < int32_t(colors.size()); ++i) {
        // The inset of 3 leaves room for the selection ring, drawn 2 wide at an inset of 1.
        const QRectF r = CellRect(i).adjusted(3, 3, -3, -3);
        p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
        p.setBrush(QColor::fromRgba(colors[size_t(i)]));
        p.drawRoundedRect(r, 3, 3);
        if (colors[size_t(i)] == FSelected) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor::fromRgba(0xFF0080FF), 2));
            p.drawRoundedRect(CellRect(i).adjusted(1, 1, -1, -1), 4, 4);
        }
    }
}

void TColorSelector::mousePressEvent(QMouseEvent* e)
{
    const int32_t i = CellAt(e->position());
    if (i < 0 || i >= int32_t(StandardColors().size()))
        return;
    SetSelectedColor(StandardColors()[size_t(i)]);
    if (OnColorSelected)
        OnColorSelected(FSelected);
}

// --- THexColorDlg ------------------------------------------------------------------------------------------

THexColorDlg::THexColorDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HexClrFrm"));
    setWindowTitle(QStringLiteral("Select Color"));
    setFixedSize(550, 401);
    auto* ask = new QLabel(QStringLiteral("Enter the HEX value (or R,G,B values) and press Enter"), this);
    ask->setObjectName(QStringLiteral("Label1"));
    ask->setGeometry(16, 1, 360, 34);
    ask->setWordWrap(true);
    ColorWheel = new TPackColorWheel(this);
    ColorWheel->move(16, 36);
    ColorSelector = new TColorSelector(this);
    ColorSelector->setGeometry(16, 222, 352, 88);
    Swatch = new QWidget(this);
    Swatch->setObjectName(QStringLiteral("Rectangle1"));
    Swatch->setGeometry(16, 322, 60, 36);
    Swatch->setAutoFillBackground(true);
    lColorName = new QLabel(QStringLiteral("White"), this);
    lColorName->setObjectName(QStringLiteral("lColorName"));
    lColorName->setGeometry(88, 328, 260, 24);
    auto* inUse = new QLabel(QStringLiteral("Colors in use"), this);
    inUse->setObjectName(QStringLiteral("Label2"));
    inUse->setGeometry(384, 8, 151, 24);
    sbJobCols = new QScrollArea(this);
    sbJobCols->setObjectName(QStringLiteral("sbJobCols"));
    sbJobCols->setGeometry(384, 36, 151, 300);
    sbJobCols->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbJobCols->setWidgetResizable(false);
    // Created without a parent; setWidget hands its ownership to the scroll area.
    pbJobCols = new TPaintBoxWidget;
    pbJobCols->setObjectName(QStringLiteral("pbJobCols"));
    pbJobCols->resize(151, 0);
    sbJobCols->setWidget(pbJobCols);
    dApply = new QPushButton(QStringLiteral("Apply"), this);
    dApply->setObjectName(QStringLiteral("dApply"));
    dApply->setGeometry(356, 360, 86, 30);
    // With neither button auto-default, Enter in an entry applies the text instead of pressing a
    // button and closing the dialog.
    dApply->setAutoDefault(false);
    dCancel = new QPushButton(QStringLiteral("Cancel"), this);
    dCancel->setObjectName(QStringLiteral("dCancel"));
    dCancel->setGeometry(450, 360, 86, 30);
    dCancel->setAutoDefault(false);
    auto* hiddenEdit = new QLineEdit(this);
    hiddenEdit->setObjectName(QStringLiteral("TMSFNCEdit1"));
    hiddenEdit->hide();
    // The wheel's event is not connected yet, so the first swatch colour is fetched by hand.
    SetSwatch(ColorWheel->SelectedColor());

    if (TPackEdit* hex = FindHexEdit(ColorWheel))
        QObject::connect(hex, &QLineEdit::textChanged, this, [this](const QString& t) { HexTextChanged(t); });
    ColorWheel->OnSelectedColorChanged = [this](uint32_t c) { WheelColorChanged(c); };
    ColorSelector->OnColorSelected = [this](uint32_t c) { ColorSelectorSelected(c); };
    pbJobCols->OnPaint = [this](QPainter& p) { pbJobColsPaint(p); };
    pbJobCols->OnMouseDown = [this](QMouseEvent* e) { pbJobColsMouseDown(float(e->position().y())); };
    // Neither button touches the swatch, so SwatchColor still returns the last colour tried after
    // Cancel; the result code tells the two apart.
    QObject::connect(dApply, &QPushButton::clicked, this, [this] { done(mrOk); });
    QObject::connect(dCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

THexColorDlg::~THexColorDlg() = default;

void THexColorDlg::SetSwatch(uint32_t Col)
{
    FSwatch = Col | 0xFF000000u;
    QPalette pal = Swatch->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(FSwatch));
    Swatch->setPalette(pal);
    Swatch->update();
}

// The active index belongs to the old list and is dropped. The scroll area does not resize its
// widget, so the height is set here: 5 colours give 120 pixels.
void THexColorDlg::SetJobColors(std::vector<uint32_t> List)
{
    FColList = std::move(List);
    ActiveCol = -1;
    pbJobCols->resize(pbJobCols->width(), kJobRow * int(FColList.size()));
    pbJobCols->update();
}

// Runs for typing and for the wheel's own rewriting of the entry. Fewer than six digits are
// ignored, so typing "ff8000" acts on the last digit only. After a drag or a job row press the
// wheel already has the colour and returns early, and this call is what moves the palette mark.
// FTag stops a rewrite caused from here from entering again.
void THexColorDlg::HexTextChanged(const QString& Text)
{
    uint32_t c = 0;
    if (FTag != 0 || Text.size() < 6 || !HexTextToColor(Text.left(6), c))
        return;
    ++FTag;
    SetSwatch(c);
    ColorWheel->SetSelectedColor(c);
    ColorSelector->SetSelectedColor(c);
    --FTag;
}

void THexColorDlg::ColorSelectorSelected(uint32_t Col)
{
    ColorWheel->SetSelectedColor(Col);
    // Needed when the wheel already had this colour, as it then raises no event.
    SetSwatch(ColorWheel->SelectedColor());
}

void THexColorDlg::WheelColorChanged(uint32_t Col)
{
    lColorName->setText(ColorNameOf(Col));
    // The swatch shows the wheel's colour however it was reached.
    SetSwatch(Col);
    // A job row stays highlighted only while the wheel shows its colour. Alpha is masked off
    // because list entries are stored as given: 0x00FF0000 must match 0xFFFF0000.
    if (ActiveCol >= 0 && ActiveCol < int32_t(FColList.size()) &&
        (FColList[size_t(ActiveCol)] & 0xFFFFFF) != (Col & 0xFFFFFF)) {
        ActiveCol = -1;
        pbJobCols->update();
    }
}

void THexColorDlg::pbJobColsPaint(QPainter& P)
{
    P.setRenderHint(QPainter::Antialiasing, false);
    const int w = pbJobCols->width();
    for (int32_t i = 0; i < int32_t(FColList.size()); ++i) {
        const int top = i * kJobRow;
        // The half-transparent highlight goes first so that the swatch and the name lie on top of
        // it.
        if (i == ActiveCol)
            P.fillRect(QRectF(0, top, w, kJobRow), QColor::fromRgba(0x800080FF));
        const QRectF swatch(4, 4 + top, 16, 16);
        P.fillRect(swatch, QColor::fromRgba(0xFF000000u | FColList[size_t(i)]));
        P.setPen(Qt::black);
        P.drawText(QRectF(24, swatch.top(), w - 24, 16), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   ColorNameOf(FColList[size_t(i)]));
    }
}

void THexColorDlg::pbJobColsMouseDown(float Y)
{
    // Negative values are caught before truncation, which would turn -0.4 into row 0; a Y of 50
    // gives row 2.
    const int32_t row = Y < 0 ? -1 : int32_t(std::trunc(Y / kJobRow));
    if (row >= 0 && row < int32_t(FColList.size())) {
        // Set before the wheel changes, so that WheelColorChanged compares the new colour with
        // this row and keeps it active.
        ActiveCol = row;
        const uint32_t c = 0xFF000000u | FColList[size_t(row)];
        ColorWheel->SetSelectedColor(c);
        SetSwatch(c);
    } else {
        // A press outside the rows clears the highlight but leaves the colour alone.
        ActiveCol = -1;
    }
    pbJobCols->update();
}
