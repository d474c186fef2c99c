#pragma once
// The "Build Cutting Contours" dialog: previews the welded outline of the given shapes, offset by
// the chosen amount (job millimetres; negative shrinks), and hands that contour to the caller. The
// preview maps job p to p x FVS + (FVSX, FVSY) native pixels. The shapes are borrowed; an offset
// that fails leaves no contour, and Apply stays disabled while there is none.
#include "foundation/geometry/Geometry2D.h"
#include "foundation/base/ReleaseObjClass.h"
#include <QDialog>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QMouseEvent;
class QPainter;
class QPushButton;
class QRadioButton;
class QToolButton;
class TValueEdit;
class TCompoundGeo;
class TGeoCurve;
class TNativePaintboxWrapper;
class TShape;

class TOffsetContourDlg : public QDialog {
public:
    explicit TOffsetContourDlg(QWidget* parent = nullptr);
    ~TOffsetContourDlg() override;

    // Keeps the Bezier and logo shapes of the list (others are ignored) and fits the preview to them.
    void Connect(const TReleaseList* BzrShapeList);

    // The contour of the last computation, owned here; the caller may take it (nil when none).
    std::unique_ptr<TGeoCurve> FFinalGeo;
    // The welded closed outlines of the shapes, then their open lines (built once).
    TRefPtr<TCompoundGeo> FBaseGeos;

    void BuildBaseGeos();
    // Offsets the base geometry by the options; a failure leaves no contour.
    void UpdateContour();
    // Offset value (mm), "Sharp" corners, "Include Holes", cut only, die cut with custom dash, and
    // the cut-only colour (opaque).
    double OffsetValue() const;
    bool SharpCorners() const;
    bool WantHoles() const;
    bool IsCutOnly() const;
    bool IsDieCut() const;
    bool UseCustomDash() const;
    bool SendToFront() const;
    uint32_t ContourColor() const;
    // Selects the colour (alpha ignored), adding it to the list when it is not there.
    void SetContourColor(uint32_t Col);

    // Preview view.
    float FVS = 1, FVSX = 0, FVSY = 0;
    // 0 none, 1 zoom, 2 pan.
    int32_t FZoomPanMode = 0;
    // 1 until the first contour is computed (on the first paint of FirstPaintProbe).
    int32_t FirstContourPending = 1;
    TBounds2D FInShapeBounds = InvalidBounds;
    const std::vector<TShape*>& Shapes() const { return FShapelist; }
    void FitToBounds(TBounds2D B);
    void DZoomInClick();
    void DZoomOutClick();
    void DZoomAllClick();
    void SetZoomPanMode(int32_t Mode);
    // Native pixel size of the preview.
    int32_t NativeWidth() const;
    int32_t NativeHeight() const;
    // Mouse in the preview, native pixels.
    void PreviewMouseDown(Qt::MouseButton Button, float X, float Y);
    void PreviewMouseMove(float X, float Y);
    void PreviewMouseUp(Qt::MouseButton Button, float X, float Y);
    // Paints the preview in native pixels.
    void PaintPreview(QPainter& Canvas);
    // The first paint of FirstPaintProbe starts the first computation (once the dialog is on screen).
    void FirstPaintProbePaint();
    int32_t PreviewPaints() const { return FPreviewPaints; }

    // Components (findChild finds each by its object name).
    QWidget* Preview = nullptr;
    QWidget* FirstPaintProbe = nullptr;
    QRadioButton* rPrintAndCut = nullptr;
    QRadioButton* rCutOnly = nullptr;
    QWidget* rPrintCut = nullptr;
    TValueEdit* csOS = nullptr;
    QComboBox* cbCornerStyle = nullptr;
    QCheckBox* cWantHoles = nullptr;
    QCheckBox* cDieCut = nullptr;
    QCheckBox* cUseCustomDash = nullptr;
    QLabel* lbColor = nullptr;
    QComboBox* cbColor = nullptr;
    QCheckBox* cSendToFront = nullptr;
    QCheckBox* CWireframe = nullptr;
    QToolButton* DPan = nullptr;
    QToolButton* dZoom = nullptr;
    QToolButton* DZoomIn = nullptr;
    QToolButton* DZoomOut = nullptr;
    QToolButton* DZoomAll = nullptr;
    QPushButton* dApply = nullptr;
    QPushButton* dCancle = nullptr;

private:
    void rPrintAndCutChange();
    void cDieCutChange();
    void RepaintPreview();
    void DrawContour(QPainter& Canvas, uint32_t Col, bool Wireframe, bool CutOnly);
    void DrawShapes(QPainter& Canvas, bool Wireframe);
    void UpdatePreviewCursor();

    std::vector<TShape*> FShapelist;
    std::unique_ptr<TNativePaintboxWrapper> FPB;
    int32_t FFirstX = 0, FFirstY = 0, FLastX = 0, FLastY = 0;
    bool FMD = false;
    bool FPainting = false;
    int32_t FPreviewPaints = 0;
};
