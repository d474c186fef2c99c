/*
 * Shows a list of cutters in a one-column grid and edits that list directly. The edit, remove and
 * connection handlers take the active cutter, run a modal dialog, write the result to the list and
 * call Refresh, which resets cell count, active cell and caption. The list holds the state,
 * including which cutter is active; the grid mirrors it and calls back into PaintCell for drawing
 * and CellClick for selection. Connect has to run before the dialog is shown, since the
 * constructor does not fill the grid.
 */
#include "shell/cutter/SelKestoCutterDlg.h"

#include "cutting/KestoCuttersClass.h"
#include "cutting/ui/WifiUsbDlg.h"
#include "foundation/text/TransText.h"
#include "foundation/text/TransMan.h"
#include "foundation/ui/ModalWrappers.h"
#include "shell/cutter/AddKestoCutterDlg.h"
#include "text/GridRenderClass.h"
#include "text/ui/PaintBoxWidget.h"
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>
#include <QScrollArea>
#include <QStyle>
#include <cmath>

namespace {

constexpr uint32_t KActiveColor = 0xFF0080FF;

QColor Argb(uint32_t c) { return QColor::fromRgba(c); }

} // namespace

// A Talvo on TCP with the host cutter1 and the alias Shop gives: TALVO   (WIFI - cutter1) -
// "Shop".
QString CutterDescLine(const TKestoCutter& C)
{
    const QByteArray& port = C.PortID();
    QString r = C.IsTalvo() ? QStringLiteral("TALVO") : QStringLiteral("MERIXA");
    r += QStringLiteral("   ");
    if (port.contains("<porttype>TCP")) {
        const qsizetype h = port.indexOf("<host>");
        if (h >= 0) {
            // The host starts after the six characters of its tag and runs to the next angle
            // bracket. Without one, mid gets -1 and takes the rest of the text.
            const qsizetype from = h + 6;
            const qsizetype end = port.indexOf('<', from);
            const QByteArray host = port.mid(from, end < 0 ? -1 : end - from);
            r += QStringLiteral("(WIFI - ") + QString::fromLatin1(host) + QLatin1Char(')');
        } else {
            r += QStringLiteral("(WIFI)");
        }
    } else if (port.contains("<porttype>USB")) {
        r += QStringLiteral("(USB)");
    } else {
        r += TransStr(QStringLiteral("(__(Not set)__)"));
    }
    if (!C.UserAlias().isEmpty())
        r += QStringLiteral(" -  \"") + C.UserAlias() + QLatin1Char('"');
    return r;
}

QString CutterConnectionText(const TKestoCutter& C)
{
    const QByteArray& port = C.PortID();
    if (port.contains("USB"))
        return TransStr(QStringLiteral("(__USB Port__)"));
    if (port.contains("TCP")) {
        const QString host = C.GetWifiHost();
        // A network port without a host still shows as WIFI, just without the brackets.
        return host.isEmpty() ? QStringLiteral("WIFI") : QStringLiteral("WIFI (") + host + QLatin1Char(')');
    }
    return TransStr(QStringLiteral("(__(not connected)__)"));
}

// A null List falls back to the program-wide one, so FList is never null; the dialog does not own
// it.
TSelectCutterDlg::TSelectCutterDlg(QWidget* parent, TCutterList* List)
    : QDialog(parent), FList(List ? List : &GlobalCutterList())
{
    setObjectName(QStringLiteral("SelCutterFrm"));
    setWindowTitle(QStringLiteral("Select Cutter"));
    setFixedSize(614, 290);

    lbSelect = new QLabel(QStringLiteral("Select Cutter"), this);
    lbSelect->setObjectName(QStringLiteral("lbSelect"));
    lbSelect->setGeometry(12, 8, 440, 22);
    sbGrid = new QScrollArea(this);
    sbGrid->setObjectName(QStringLiteral("sbGrid"));
    sbGrid->setGeometry(12, 36, 450, 242);
    sbGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sbGrid->setWidgetResizable(false);
    pbGrid = new TPaintBoxWidget;
    pbGrid->setObjectName(QStringLiteral("pbGrid"));
    // The viewport is laid out only when shown: its width is the area's less frame and scroll bar.
    pbGrid->resize(sbGrid->width() - 2 * sbGrid->frameWidth() - style()->pixelMetric(QStyle::PM_ScrollBarExtent), 0);
    // The scroll area takes ownership of pbGrid here, which is why it was made without a parent.
    sbGrid->setWidget(pbGrid);

    auto button = [this](const char* name, const char* text, int y) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(476, y, 126, 30);
        // Otherwise a focused button would take Enter away from dSelect, the default button.
        b->setAutoDefault(false);
        return b;
    };
    dAdd = button("dAdd", "Add Cutter", 36);
    dRem = button("dRem", "Remove", 74);
    dEditCutter = button("dEditCutter", "Edit / Rename", 112);
    dPort = button("dPort", "Connection", 150);
    dSelect = button("dSelect", "OK", 248);
    dSelect->setDefault(true);
    dCancel = button("dCancel", "Cancel", 210);
    dCancel->hide();

    // FormCreate: one column of cells as wide as the paint box, 32 high, without the grid's frame.
    FGrid = std::make_unique<TGridRender>(int(std::lround(pbGrid->width())), 32, 1);
    FGrid->SetClientPB(pbGrid);
    FGrid->OnCellRender = [this](int i, QPainter& c, const QRectF& r) { PaintCell(i, c, r); };
    FGrid->OnCellClick = [this](int i) { CellClick(i); };
    FGrid->SetDontDrawActiveFrame(true);

    connect(dAdd, &QPushButton::clicked, this, [this] { dAddClick(); });
    connect(dRem, &QPushButton::clicked, this, [this] { dRemClick(); });
    connect(dEditCutter, &QPushButton::clicked, this, [this] { dEditCutterClick(); });
    connect(dPort, &QPushButton::clicked, this, [this] { dPortClick(); });
    connect(dSelect, &QPushButton::clicked, this, [this] { dSelectClick(); });
    connect(dCancel, &QPushButton::clicked, this, [this] { dCancelClick(); });
}

// Frees the grid while pbGrid, which it was given, still exists; the base class destructor deletes
// the child widgets later. Being defined here, it also lets the header merely forward-declare
// TGridRender.
TSelectCutterDlg::~TSelectCutterDlg() { FGrid.reset(); }

void TSelectCutterDlg::Connect() { Refresh(); }

void TSelectCutterDlg::Refresh()
{
    // While the counter is above 0, CellClick returns at once, so a callback during this setup
    // cannot change the active cutter. The cell count goes first, because the active index refers
    // to the new cells.
    ++FIgnorecount;
    FGrid->SetCellCount(FList->Count());
    FGrid->SetActiveCell(FList->ActiveCutter() ? FList->ActiveCutterIndex() : -1);
    --FIgnorecount;
    UpdateCaption();
}

void TSelectCutterDlg::UpdateCaption()
{
    setWindowTitle(TransStr(QStringLiteral("(__Select Cutter:__)")) + QStringLiteral("  ") +
                   FList->GetCurrentCutterDesc());
    FGrid->SetActiveCell(FList->ActiveCutter() ? FList->ActiveCutterIndex() : -1);
    pbGrid->update();
}

void TSelectCutterDlg::CellClick(int CellIndex)
{
    // An index without a cutter is ignored too and leaves the active cutter as it is.
    if (FIgnorecount > 0 || !FList->GetCutter(CellIndex))
        return;
    FList->SetActiveCutterIndex(CellIndex);
    UpdateCaption();
}

void TSelectCutterDlg::dAddClick()
{
    TAddKestoModelDlg d(this);
    TransMan().TranslateForm(&d);
    d.setStyleSheet(styleSheet());
    if (ShowFormModal(&d) == mrOk) {
        const int32_t i = FList->AddNewCutter(d.rTalvo->isChecked(), d.EditUserAlias->text());
        FList->SetActiveCutterIndex(i);
    }
    Refresh();
}

void TSelectCutterDlg::dEditCutterClick()
{
    TKestoCutter* c = FList->ActiveCutter();
    if (!c)
        return;
    TAddKestoModelDlg d(this);
    TransMan().TranslateForm(&d);
    d.setStyleSheet(styleSheet());
    d.setWindowTitle(TransStr(QStringLiteral("(__Edit Cutter Details..__)")));
    (c->IsTalvo() ? d.rTalvo : d.rMerixa)->setChecked(true);
    d.EditUserAlias->setText(c->UserAlias());
    if (ShowFormModal(&d) == mrOk) {
        // The dialog is modal, but the list is global: look the cutter up again.
        if (TKestoCutter* a = FList->ActiveCutter()) {
            a->SetIsTalvo(d.rTalvo->isChecked());
            // Read after SetIsTalvo, so the maximum width follows the model just chosen.
            a->SetMaxWidth(a->IsTalvo() ? TKestoCutter::KTalvoMaxWidth : TKestoCutter::KMerixaMaxWidth);
            a->SetUserAlias(d.EditUserAlias->text());
        }
    }
    Refresh();
}

void TSelectCutterDlg::dRemClick()
{
    TKestoCutter* c = FList->ActiveCutter();
    if (!c)
        return;
    const QString q =
        TransStr(QStringLiteral("(__Remove this Cutter?__)")) + QStringLiteral("\r\n\r\n") + CutterDescLine(*c);
    if (ModalMessageDlg(q, mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    // The index is read after the question has been answered, and c is not used once the cutter is
    // removed.
    const int32_t i = FList->ActiveCutterIndex();
    FList->RemoveCutter(i);
    // The next cutter moves into the gap: of three, removing index 0 leaves 0 active, removing
    // index 2 gives min(2, 1) = 1, and removing the only cutter gives -1.
    FList->SetActiveCutterIndex(FList->Count() == 0 ? -1 : std::min(i, FList->Count() - 1));
    Refresh();
}

void TSelectCutterDlg::dPortClick()
{
    TKestoCutter* c = FList->ActiveCutter();
    if (!c)
        return;
    TUsbWifiDlg d(this);
    TransMan().TranslateForm(&d);
    d.Connect(c->PortID());
    QRect area;
    if (OwnerArea)
        area = OwnerArea();
    else if (QWidget* w = parentWidget())
        area = w->window()->geometry();
    else
        area = geometry();
    d.SetFormPosFrom(area.left(), area.top(), area.width(), area.height());
    if (ShowFormModal(&d) == mrOk) {
        if (TKestoCutter* a = FList->ActiveCutter()) {
            // "x" is the dialog's word for no usable port: the cutter then has none.
            a->SetPortID(d.ConnectionPort == "x" ? QByteArray() : d.ConnectionPort);
        }
    }
    Refresh();
}

void TSelectCutterDlg::dSelectClick() { done(mrOk); }

void TSelectCutterDlg::dCancelClick() { done(mrCancel); }

void TSelectCutterDlg::PaintCell(int CellIndex, QPainter& Canvas, const QRectF& CellRect)
{
    const TKestoCutter* c = FList->GetCutter(CellIndex);
    if (CellIndex < 0 || !c)
        return;
    const bool active = CellIndex == FList->ActiveCutterIndex();
    // Opacity, font and pen change below; save and restore keep those changes out of the next
    // cell.
    Canvas.save();
    Canvas.fillRect(CellRect.adjusted(-1, -1, 1, 1), Qt::white);
    if (active) {
        // Lays a 5 percent tint over the white. The opacity has to go back to 1, or later drawing
        // would be faint as well.
        Canvas.setOpacity(0.05);
        Canvas.fillRect(CellRect.adjusted(-1, -1, 1, 1), Argb(KActiveColor));
        Canvas.setOpacity(1);
    }
    QFont f = Canvas.font();
    f.setBold(active);
    Canvas.setFont(f);
    if (active) {
        const QRectF r = CellRect.adjusted(1, 1, -1, -1);
        // A pen one unit wide, centred on a half coordinate, fills one row exactly: a cell from 0
        // to 32 gives r.bottom() 31 and y 30.5, covering 30 to 31.
        const double y = std::round(r.bottom()) - 0.5;
        Canvas.setOpacity(0.31);
        Canvas.setPen(QPen(Argb(KActiveColor), 1));
        Canvas.drawLine(QPointF(std::round(r.left()), y), QPointF(std::round(r.right()), y));
        Canvas.setOpacity(1);
    }
    // Centred on a cell 32 high: the picture reaches 8 units beyond it above and below.
    const QRectF pic(CellRect.left() + 2, CellRect.top() - 8, 48, 48);
    PaintCutterModelPicture(Canvas, pic, c->IsTalvo(), 1);

    const Qt::Alignment al = Qt::AlignLeft | Qt::AlignVCenter;
    // Each column is placed from the one before. Counted from the cell's left edge, the model
    // takes 58 to 123, the connection 128 to 263, and the alias starts at 275.
    QRectF box(pic.right() + 8, CellRect.top(), 65, CellRect.height());
    Canvas.setPen(Qt::black);
    Canvas.drawText(box, al, c->IsTalvo() ? QStringLiteral("TALVO") : QStringLiteral("MERIXA"));

    box = QRectF(box.right() + 5, CellRect.top(), 135, CellRect.height());
    const bool noPort = c->PortID().isEmpty();
    const uint32_t connCol = active ? (noPort ? 0xFF808080 : 0xFF505050) : (noPort ? 0xFFC0C0C0 : 0xFF707070);
    // f is a copy, so each change has to be set on the painter again. The connection stays regular
    // even in the active row; the alias follows the active state.
    f.setBold(false);
    Canvas.setFont(f);
    Canvas.setPen(Argb(connCol));
    Canvas.drawText(box, al, CutterConnectionText(*c));

    if (!c->UserAlias().isEmpty()) {
        f.setBold(active);
        Canvas.setFont(f);
        // The alias takes what is left of the cell; max keeps the width from going negative in a
        // narrow one.
        box = QRectF(box.right() + 12, CellRect.top(), std::max(0.0, CellRect.right() - box.right() - 12),
                     CellRect.height());
        Canvas.setPen(Argb(active ? 0xFF002040 : 0xFF000000));
        Canvas.drawText(box, al, c->UserAlias());
    }
    Canvas.restore();
}
