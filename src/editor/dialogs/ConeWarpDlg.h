#pragma once
// The "Cone Warp" dialog: the user sets a cup (top and bottom diameters or circumferences, side
// length) and the artwork's width and place on its unrolled side, and sees the result unrolled (2D)
// or on the cup (3D). Lengths are millimetres, angles degrees; the preview paints in native pixels.
// Typed values are corrected here (a rim difference beyond the side length, an artwork wider than
// the band's middle arc or taller than the band), so "Apply" always hands back a usable cone.
#include "document/warp/WarpCone2D.h"
#include <QDialog>
#include <QImage>
#include <functional>

class QCheckBox;
class QLabel;
class QPainter;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabBar;
class TValueEdit;

class TConeWarpDlg : public QDialog {
public:
    explicit TConeWarpDlg(QWidget* parent = nullptr);
    ~TConeWarpDlg() override;

    // ASrcSize: the artwork in mm; ASrcImg its picture (borrowed; may be null for no preview);
    // ConeData: earlier settings, or null for the start cup (top 120, bottom 100, length 130 mm,
    // artwork 110 mm wide).
    void Connect(const TPointF& ASrcSize, const QImage* ASrcImg, int32_t APad, const TWarpCone2DRec* ConeData);

    // Brings the cone in line with the edits and writes the corrected values back.
    void UpdateParams();
    // The preview as it would be painted into a W x H native-pixel surface.
    QImage RenderPreview(int32_t W, int32_t H);
    // A point of the frustum's surface (u around, v down from the top edge) on the 3D preview of the
    // given native size.
    TPointF Project3D(float u, float v, int32_t W, int32_t H) const;

    const TWarpShapeCone2D* Cone() const { return FWC.Get(); }
    // The artwork's rectangle in band coordinates.
    const TRectF& ArtworkRect() const { return JPos; }
    bool Is3DView() const;

    // Results, valid after "Apply" (modal result 1).
    TWarpCone2DRec WarpRes;
    bool UseTopAlignPt = false;
    TPointF TopAlignPt{0, 0};

    // Components, named as their objectName.
    QRadioButton* rDiameter = nullptr;
    QRadioButton* rCircumfrance = nullptr;
    TValueEdit* csEditTop = nullptr;
    TValueEdit* csBottom = nullptr;
    TValueEdit* csTopCirc = nullptr;
    TValueEdit* csBotCirc = nullptr;
    TValueEdit* csLength = nullptr;
    TValueEdit* csJobWidth = nullptr;
    TValueEdit* csJobPosY = nullptr;
    QCheckBox* cAutoCenter = nullptr;
    QCheckBox* cAddTopAlign = nullptr;
    QCheckBox* c3Dview = nullptr;
    QPushButton* ResetSizeButton = nullptr;
    QPushButton* FullSizeButton = nullptr;
    QTabBar* ViewTabs = nullptr;
    QSlider* YRotationSlider = nullptr;
    QSlider* XRotationSlider = nullptr;
    QSpinBox* XRotationBox = nullptr;
    QSpinBox* YRotationBox = nullptr;
    QWidget* Preview = nullptr;
    QWidget* rGrad = nullptr;
    QLabel* lbTop = nullptr;
    QLabel* lbBottom = nullptr;
    QLabel* lbLength = nullptr;
    QLabel* lbArtwork = nullptr;
    QLabel* lbWidth = nullptr;
    QLabel* lbPosY = nullptr;
    QLabel* lbXRot = nullptr;
    QLabel* lbYRot = nullptr;
    QPushButton* dAccept = nullptr;
    QPushButton* dCancel = nullptr;

    void ResetSizeClick();
    void FullSizeClick();
    void dAcceptClick();
    // Rotation drag in the 3D view, native pixels.
    void PreviewMouseDown(float X, float Y);
    void PreviewMouseMove(float X, float Y);
    void PreviewMouseUp();

    // Colours of the preview backdrop.
    static constexpr uint32_t Backdrop3D = 0xFF5A6F75;
    static constexpr uint32_t Backdrop2D = 0xFFE4E4E4;

private:
    void EditChanged();
    void rDiameterChange();
    void cAutoCenterChange();
    void c3DviewChange();
    void Repaint();
    void BuildReductions();
    void BuildGradTexture();
    void Paint2D(QImage& Dst);
    void Paint3D(QImage& Dst);
    // The reduction of the artwork with at least PixelWidth pixels across (the full picture when
    // none is that small).
    const QImage& ReductionFor(float PixelWidth) const;
    // The surface point of (u, v) of the artwork rectangle R (clamped), projected.
    TPointF MeshPoint3D(const TRectF& R, float u, float v, int32_t W, int32_t H) const;

    TPointF FSrcSize{0, 0};
    const QImage* FSrcBM = nullptr;
    QImage FSrcBM2, FSrcBM4, FSrcBM8, FSrcBMPad;
    QImage FGradBM;
    int32_t FPad = 0;
    TRefPtr<TWarpShapeCone2D> FWC;
    TPointF FFirstPt{0, 0};
    int32_t FFirstRX = 0, FFirstRY = 0;
    bool FMD = false;
    TRectF JPos{0, 0, 0, 0};
    int32_t FIgnoreCount = 0;
    bool FPainted = false;
};
