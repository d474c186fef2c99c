#pragma once
// "Send Artwork to Cutter": which artwork is sent (all of it on the page, or the selection) and how
// it is placed on the cutter, with a live preview of what will be cut. The dialog keeps no settings:
// the caller presets the controls and reads them back after Send. Preview sizes are logical pixels
// of the paint box. The preview's picture is kept: it is drawn again only when the box's size or
// device pixels, or the artwork or wireframe choice, change.
#include <QDialog>
#include <QImage>
#include <QTransform>
#include <functional>

class QCheckBox;
class QLabel;
class QPainter;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TPaintBoxWidget;

// Paints the preview into a vw x vh box; true when at least one shape would be sent.
using TRenderSendToCutPreview =
    std::function<bool(QPainter& Canvas, float vw, float vh, bool AllArtwork, bool WireFrame)>;

class TSendJobDlg : public QDialog {
public:
    explicit TSendJobDlg(QWidget* parent = nullptr);
    ~TSendJobDlg() override;

    TRenderSendToCutPreview OnRenderCutPreview;

    void SetIsPrintAndCut(bool Value);
    void dSendClick();
    void dCancelClick();
    void rSelOnlyChange();
    void cWireFramePrevChange();
    // Paints the preview and sets Send's state from what the event reported.
    void PreviewPaint(QPainter& Canvas);

    QTabWidget* OptionsPages;
    QRadioButton* rSelectAll;
    QRadioButton* rSelOnly;
    QRadioButton* rOrigin;
    QRadioButton* rKeepTogether;
    QRadioButton* rAbsolute;
    QCheckBox* cSendAsSameCol;
    QCheckBox* cWireFramePrev;
    TPaintBoxWidget* Preview;
    QPushButton* dSend;
    QPushButton* dCancel;
    QLabel* lbSentTitle;
    QLabel* lbSentHint;
    QLabel* lbPosTitle;
    QLabel* lbPosHint;

private:
    struct TKeptPreview {
        QImage Image; // device pixels of the box, with the device's pixel ratio
        QTransform Placed; // the device transform within whole pixels
        int Hints = 0;
        bool All = false, WireFrame = false, Any = false;
    };
    TKeptPreview FKept;
};
