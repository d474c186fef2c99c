#pragma once
// The add/edit cutter dialog: the model (Merixa or Talvo, each with its picture) and the user's
// alias for it. The caller reads rTalvo and EditUserAlias after OK; the dialog changes nothing.
#include <QDialog>

class QLabel;
class QPainter;
class QRectF;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TPaintBoxWidget;

class TAddKestoModelDlg : public QDialog {
public:
    explicit TAddKestoModelDlg(QWidget* parent = nullptr);

    // Either radio button changed: the checked model's picture at full opacity, the other at 0.6.
    void rMerixaChange();
    void PathMerixaMouseDown();
    void PathTalvoMouseDown();
    void dAcceptClick();
    void dCancelClick();

    // The picture opacities as last set (tests and painting).
    float MerixaOpacity() const { return FMerixaOpacity; }
    float TalvoOpacity() const { return FTalvoOpacity; }

    QRadioButton* rMerixa;
    QRadioButton* rTalvo;
    TPaintBoxWidget* PathMerixa;
    TPaintBoxWidget* PathTalvo;
    QLineEdit* EditUserAlias;
    QPushButton* dAccept;
    QPushButton* dCancel;
    QLabel* lbModel;
    QLabel* lbDesc;

private:
    float FMerixaOpacity = 1;
    float FTalvoOpacity = 0.6f;
};

// The drawn picture of a cutter model (a side view in grey) into Rect.
void PaintCutterModelPicture(QPainter& P, const QRectF& Rect, bool IsTalvo, float Opacity);
