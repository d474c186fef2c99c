/*
 * Lays out a fixed-size dialog by hand and keeps two model pictures in step with two radio
 * buttons. A click on a picture only checks its button; the button's toggled signal then leads to
 * rMerixaChange, which sets both opacities and requests the repaint that reads them. The buttons
 * are thus the single record of the choice. Accept and Cancel end the dialog with mrOk or
 * mrCancel.
 */
#include "shell/cutter/AddKestoCutterDlg.h"

#include "foundation/ui/ModalWrappers.h"
#include "text/ui/PaintBoxWidget.h"
#include "foundation/text/TransText.h"
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>

void PaintCutterModelPicture(QPainter& P, const QRectF& Rect, bool IsTalvo, float Opacity)
{
    // A cutter seen from the front: the body, its roller slot and, for the wide Talvo, the stand.
    P.save();
    P.setRenderHint(QPainter::Antialiasing);
    // Scales the opacity the painter came with instead of replacing it; restore() brings the old
    // one back. It acts on each fill separately, so at 0.6 the body shows through the slot drawn
    // over it.
    P.setOpacity(P.opacity() * Opacity);
    const double w = Rect.width(), h = Rect.height();
    // All measures are fractions of Rect. For 100 by 70 the body is 90 by 19.6, starting at y
    // 26.6, or at y 21 with the stand, whose legs then reach from 40.6 to 63 and stay inside the
    // picture.
    const QRectF body(Rect.left() + w * 0.05, Rect.top() + h * (IsTalvo ? 0.30 : 0.38), w * 0.90, h * 0.28);
    QPainterPath path;
    path.addRoundedRect(body, h * 0.06, h * 0.06);
    P.fillPath(path, QColor(0xFF909090));
    P.fillRect(QRectF(body.left() + w * 0.08, body.bottom() - h * 0.08, w * 0.74, h * 0.03), QColor(0xFF505050));
    P.fillRect(QRectF(body.right() - w * 0.16, body.top() + h * 0.05, w * 0.08, h * 0.08), QColor(0xFFD0D0D0));
    if (IsTalvo) {
        P.fillRect(QRectF(body.left() + w * 0.10, body.bottom(), w * 0.04, h * 0.32), QColor(0xFF909090));
        P.fillRect(QRectF(body.right() - w * 0.14, body.bottom(), w * 0.04, h * 0.32), QColor(0xFF909090));
    }
    P.restore();
}

TAddKestoModelDlg::TAddKestoModelDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmAddKestoModel"));
    setWindowTitle(QStringLiteral("Add Cutter.."));
    setFixedSize(287, 260);

    lbModel = new QLabel(QStringLiteral("Cutter Model"), this);
    lbModel->setObjectName(QStringLiteral("lbModel"));
    lbModel->setGeometry(12, 8, 263, 20);
    PathMerixa = new TPaintBoxWidget(this);
    PathMerixa->setObjectName(QStringLiteral("PathMerixa"));
    PathMerixa->setGeometry(24, 32, 100, 70);
    PathMerixa->setCursor(Qt::PointingHandCursor);
    PathTalvo = new TPaintBoxWidget(this);
    PathTalvo->setObjectName(QStringLiteral("PathTalvo"));
    PathTalvo->setGeometry(160, 32, 100, 70);
    PathTalvo->setCursor(Qt::PointingHandCursor);
    rMerixa = new QRadioButton(QStringLiteral("Merixa"), this);
    rMerixa->setObjectName(QStringLiteral("rMerixa"));
    rMerixa->setGeometry(40, 106, 100, 22);
    rTalvo = new QRadioButton(QStringLiteral("Talvo"), this);
    rTalvo->setObjectName(QStringLiteral("rTalvo"));
    rTalvo->setGeometry(176, 106, 100, 22);
    // The group is exclusive by default, so checking one button unchecks the other.
    auto* group = new QButtonGroup(this);
    group->setObjectName(QStringLiteral("grCutter"));
    group->addButton(rMerixa);
    group->addButton(rTalvo);
    rMerixa->setChecked(true);

    lbDesc = new QLabel(QStringLiteral("Description"), this);
    lbDesc->setObjectName(QStringLiteral("lbDesc"));
    lbDesc->setGeometry(12, 140, 263, 20);
    EditUserAlias = new QLineEdit(this);
    EditUserAlias->setObjectName(QStringLiteral("EditUserAlias"));
    EditUserAlias->setPlaceholderText(TransStr(QStringLiteral("(__Enter a name for this cutter..__)")));
    EditUserAlias->setGeometry(12, 164, 263, 26);

    dAccept = new QPushButton(QStringLiteral("Accept"), this);
    dAccept->setObjectName(QStringLiteral("dAccept"));
    dAccept->setGeometry(60, 216, 100, 30);
    // Enter in the description field therefore accepts the dialog.
    dAccept->setDefault(true);
    dCancel = new QPushButton(QStringLiteral("Cancel"), this);
    dCancel->setObjectName(QStringLiteral("dCancel"));
    dCancel->setGeometry(175, 216, 100, 30);

    // The opacity is read when painting happens, not when the handler is set, so a changed value
    // needs only an update().
    PathMerixa->OnPaint = [this](QPainter& p) {
        PaintCutterModelPicture(p, QRectF(PathMerixa->rect()), false, FMerixaOpacity);
    };
    PathTalvo->OnPaint = [this](QPainter& p) {
        PaintCutterModelPicture(p, QRectF(PathTalvo->rect()), true, FTalvoOpacity);
    };
    PathMerixa->OnMouseDown = [this](QMouseEvent* e) {
        if (e->button() == Qt::LeftButton)
            PathMerixaMouseDown();
    };
    PathTalvo->OnMouseDown = [this](QMouseEvent* e) {
        if (e->button() == Qt::LeftButton)
            PathTalvoMouseDown();
    };
    // A switch toggles both buttons and runs the handler twice. It reads both states afresh each
    // time, so the last run leaves the right opacities.
    connect(rMerixa, &QRadioButton::toggled, this, [this](bool) { rMerixaChange(); });
    connect(rTalvo, &QRadioButton::toggled, this, [this](bool) { rMerixaChange(); });
    connect(dAccept, &QPushButton::clicked, this, [this] { dAcceptClick(); });
    connect(dCancel, &QPushButton::clicked, this, [this] { dCancelClick(); });
    // The default was checked before the signals were connected, so the opacities are taken from
    // the buttons once here.
    rMerixaChange();
}

void TAddKestoModelDlg::rMerixaChange()
{
    FMerixaOpacity = rMerixa->isChecked() ? 1.0f : 0.6f;
    FTalvoOpacity = rTalvo->isChecked() ? 1.0f : 0.6f;
    PathMerixa->update();
    PathTalvo->update();
}

// Goes through the button so that picture and choice cannot differ; if it is already checked, no
// signal follows and nothing is repainted.
void TAddKestoModelDlg::PathMerixaMouseDown() { rMerixa->setChecked(true); }

void TAddKestoModelDlg::PathTalvoMouseDown() { rTalvo->setChecked(true); }

// Ends the dialog without checking the alias, so the caller must expect an empty one.
void TAddKestoModelDlg::dAcceptClick() { done(mrOk); }

// Escape ends through QDialog::reject and does not come here, so clean-up added here would be
// missed.
void TAddKestoModelDlg::dCancelClick() { done(mrCancel); }
