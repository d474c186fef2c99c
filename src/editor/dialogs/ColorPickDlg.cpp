// The job-colour picker: rows of swatches in a scroll box, a sample and the colour's name.
#include "editor/dialogs/ColorPickDlg.h"

#include "foundation/text/ColorNames.h"
#include "foundation/text/TransText.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Shows a list of colours and lets the user take one. SetJobColors fills the list and sizes the
// paint box, whose paint and mouse events TColListBox hands on to the dialog. A press turns its
// height into a row, marks that row in ActiveCol and passes its colour to SetSample. The sample is
// what SampleColor answers, and it changes before anything is accepted, so a caller has to look at
// the dialog's result (1 accepted, 2 cancelled) before using it.
QColor Opaque(uint32_t c) { return QColor::fromRgba(c | 0xFF000000u); }

class TColListBox : public QWidget {
public:
    explicit TColListBox(TColorPickDlg* form) : FForm(form) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        FForm->pbJobColsPaint(p);
    }
    void mousePressEvent(QMouseEvent* e) override { FForm->pbJobColsMouseDown(float(e->position().y())); }
    // Qt delivers an ordinary press before the double click, so the row is already picked when
    // this accepts.
    void mouseDoubleClickEvent(QMouseEvent*) override { FForm->pbJobColsDblClick(); }

private:
    TColorPickDlg* FForm;
};

} // namespace

TColorPickDlg::TColorPickDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormColPic"));
    setWindowTitle(TransStr(QStringLiteral("(__Select Color__)")));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    resize(252, 281);
    auto* lay = new QVBoxLayout(this);
    FScroll = new QScrollArea(this);
    FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The box keeps its own fixed size, so a long list scrolls instead of being squeezed into the
    // view.
    FScroll->setWidgetResizable(false);
    FScroll->setStyleSheet(QStringLiteral("QScrollArea { background: white; border: 1px solid silver; }"));
    FPaintBox = new TColListBox(this);
    FPaintBox->setObjectName(QStringLiteral("pbJobCols"));
    FPaintBox->setFixedSize(220, 0);
    FScroll->setWidget(FPaintBox);
    lay->addWidget(FScroll, 1);
    auto* row = new QHBoxLayout();
    FSampleBox = new QWidget(this);
    FSampleBox->setObjectName(QStringLiteral("Rectangle1"));
    FSampleBox->setFixedSize(24, 24);
    FSampleName = new QLabel(this);
    FSampleName->setObjectName(QStringLiteral("Label1"));
    row->addWidget(FSampleBox);
    row->addWidget(FSampleName, 1);
    lay->addLayout(row);
    auto* buttons = new QHBoxLayout();
    auto* accept = new QPushButton(TransStr(QStringLiteral("(__Accept__)")), this);
    accept->setObjectName(QStringLiteral("dAccept"));
    auto* cancel = new QPushButton(TransStr(QStringLiteral("(__Cancel__)")), this);
    cancel->setObjectName(QStringLiteral("dCancel"));
    // No default button: Enter in the list must not accept a colour the user did not see picked.
    accept->setAutoDefault(false);
    cancel->setAutoDefault(false);
    connect(accept, &QPushButton::clicked, this, [this] { dAcceptClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { dCancelClick(); });
    buttons->addStretch(1);
    buttons->addWidget(accept);
    buttons->addWidget(cancel);
    lay->addLayout(buttons);
    // Has to come after the sample box and label are made, since it writes to both.
    SetSample(0xFF000000);
}

void TColorPickDlg::SetJobColors(std::vector<uint32_t> TL)
{
    // The index belongs to the old list and could lie outside the new one.
    ActiveCol = -1;
    FColList = std::move(TL);
    FPaintBox->setFixedHeight(RowHeight * int(FColList.size()));
}

void TColorPickDlg::SetSample(uint32_t Col)
{
    // Forces full alpha: 0x00FF0000 is kept as 0xFFFF0000.
    FSample = Col | 0xFF000000u;
    FSampleBox->setStyleSheet(
        QStringLiteral("background: %1; border: 1px solid silver;").arg(Opaque(FSample).name(QColor::HexRgb)));
    FSampleName->setText(ColorNameOf(FSample));
}

void TColorPickDlg::pbJobColsPaint(QPainter& P)
{
    const int w = FPaintBox->width();
    for (size_t i = 0; i < FColList.size(); ++i) {
        const int y = RowHeight * int(i);
        // Half transparent and drawn first, so the swatch and the name stay readable on top of it.
        if (int32_t(i) == ActiveCol)
            P.fillRect(QRect(0, y, w, RowHeight), QColor::fromRgba(0x800080FFu));
        P.fillRect(QRect(4, y + 4, 16, 16), Opaque(FColList[i]));
        P.setPen(Qt::black);
        P.drawText(QRect(24, y + 4, w - 24, 16), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   ColorNameOf(FColList[i] | 0xFF000000u));
    }
}

void TColorPickDlg::pbJobColsMouseDown(float Y)
{
    // The cast below cuts towards zero, so without this test -5 / 24 would count as row 0.
    if (Y < 0)
        return;
    // With rows of 24 pixels, Y = 50 gives 2.08 and so row 2.
    const int32_t row = int32_t(Y / RowHeight);
    if (row < int32_t(FColList.size())) {
        ActiveCol = row;
        SetSample(FColList[size_t(row)]);
    } else {
        ActiveCol = -1; // the sample keeps its colour
    }
    FPaintBox->update();
}

void TColorPickDlg::pbJobColsDblClick() { dAcceptClick(); }

void TColorPickDlg::keyPressEvent(QKeyEvent* e)
{
    // Taken here so that Esc ends with 2 like the Cancel button; QDialog's own handling would
    // reject with 0.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        dCancelClick();
        return;
    }
    QDialog::keyPressEvent(e);
}
