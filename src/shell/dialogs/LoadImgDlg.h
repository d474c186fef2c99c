#pragma once
// The "Import Image" dialog shown before a picture file is imported: a preview with the picture's
// size in pixels, the choice between Print and Cut (traced into cut contours) and Background Image
// (placed as it is), and the resolution to place it at. The resolution choice is remembered for the
// rest of the run (not stored). Preview sizes are logical units of the preview box.
#include <QDialog>
#include <QImage>
#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TPaintBoxWidget;

// The resolution items: index 0 is automatic (0 dpi), then 72, 96, 150, 200 and 300 dpi.
float ImageInDPIOfItem(int32_t Item);
// The remembered item and its resolution in dots per inch (0: automatic).
int32_t ImageInLastDPIIndex();
float ImageInDPI();
void SetImageInResolution(int32_t Item, float DPI);
// Back to item 0, automatic (tests).
void ResetImageInState();

class TImageImportDlg : public QDialog {
public:
    explicit TImageImportDlg(QWidget* parent = nullptr);
    // Remembers the chosen resolution, also when the dialog was cancelled.
    ~TImageImportDlg() override;

    // The picture stays the caller's; null shows no preview.
    void Connect(const QImage* Bitmap);
    void dNextClick();
    void dBackClick();
    // Either choice's radio button changed.
    void ChoiceChange();
    const QImage* Preview() const { return FPrev.get(); }
    // After OK: trace it (Print and Cut) or place it as a background picture.
    bool IsPrintAndCut() const;

    TPaintBoxWidget* PreviewBox;
    QTabWidget* OptionsPages;
    QPushButton* dBack;
    QPushButton* dNext;
    QLabel* lbImgInf;
    QRadioButton* rPrintAndCut;
    QRadioButton* rCutOnly;
    QLabel* LbDrawToolInfo;
    QLabel* CutOnlyInfo;
    QFrame* rPrintCut;
    QFrame* rCutBox;
    QWidget* AreaPrintCut;
    QWidget* AreaCutOnly;
    QComboBox* cbDPI;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPreview();
    void StoreResolution();

    const QImage* FSrcBM = nullptr;
    std::unique_ptr<QImage> FPrev;
};
