#pragma once
// The step-and-repeat dialog: copies of a selection as a tile array centred on the page or as a ring
// of rotated copies around the page centre. Lengths are job millimetres on a page from (0, 0) to
// (page width, page height), y downwards; each copy is one frame mapping the source onto it. The
// typed quantities and gaps are held within the edits' limits, so no layout can grow without bound.
#include "foundation/geometry/Geometry2D.h"
#include "foundation/geometry/MatrixClass.h"
#include "foundation/geometry/PosVector.h"
#include <QDialog>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QPainter;
class QPushButton;
class QTabWidget;
class QWidget;
class TValueEdit;

struct TGridLine {
    TPointF StartPt;
    TPointF EndPt;
};
using TGridLineArray = std::vector<TGridLine>;

// Draws the selected shapes through Matrix (job millimetres to the painter's pixels).
using TRenderAffineSelProc = std::function<void(QPainter& Canvas, const TRectF& ClipRect, const IMatrix& Matrix)>;

// --- Layouts (the dialog's Apply and preview share them) ------------------------------------------
// One frame per copy, rows outer and columns inner; empty when the source has no extent or a
// quantity is below 1. Every tile has the source's size, so each frame is a pure translation (a
// one-line source has no corner triple to map from).
std::vector<TPosVector> TileArrayFrames(const TBounds2D& Src, float PageW, float PageH, int32_t nx, int32_t ny,
                                        float gx, float gy);
// The rectangle of copy (i, j) of a tile array, for the preview.
TBounds2D TileArrayCell(const TBounds2D& Src, float PageW, float PageH, int32_t nx, int32_t ny, float gx, float gy,
                        int32_t i, int32_t j);
// The grid lines through the middle of every gap and half a gap outside the outer copies.
TGridLineArray TileArrayGrid(const TBounds2D& Src, float PageW, float PageH, int32_t nx, int32_t ny, float gx,
                             float gy);
// The quad (p0 .. p3) of copy k of n at radius r around the page centre.
std::array<TPointF, 4> RotatedCopyQuad(const TBounds2D& Src, float PageW, float PageH, int32_t n, float r, int32_t k);
// One frame per rotated copy; empty when the source has no extent or n < 2. A source without
// height (or width) is framed as if it were one unit high (wide), on both sides of the mapping.
std::vector<TPosVector> RotatedCopyFrames(const TBounds2D& Src, float PageW, float PageH, int32_t n, float r);
// The radius at which the copies' inner edges, each widened by the gap, form a regular n-gon.
float AutoRotRadius(float w, float gap, int32_t n);

class TStepRepDlg : public QDialog {
public:
    explicit TStepRepDlg(QWidget* parent = nullptr);
    ~TStepRepDlg() override;

    void Connect(float aPW, float aPH, const TBounds2D& aSrcJobBounds);
    // Builds the selected tab's result and closes with 1; HasResult stays false when the layout
    // gives nothing (no extent, a zero quantity, fewer than two rotated copies).
    void dAcceptClick();
    void dCancelClick();
    void dAutoArrayClick();
    // Mode 0 only the tile tab, 1 only the rotated tab; anything else leaves the tabs as they are.
    void ApplyMode(int32_t Mode);

    int32_t TileCountX() const;
    int32_t TileCountY() const;
    int32_t RotCount() const;
    QString ArrayInfoText() const;
    QString RadInfoText() const;

    QTabWidget* ModeTabs = nullptr;
    TValueEdit* csXC = nullptr;
    TValueEdit* csYC = nullptr;
    TValueEdit* csXGap = nullptr;
    TValueEdit* csYGap = nullptr;
    QCheckBox* cWantGrid = nullptr;
    QPushButton* dAutoArray = nullptr;
    QLabel* lbArrayInfo = nullptr;
    TValueEdit* csRotQty = nullptr;
    TValueEdit* csRotGap = nullptr;
    QLabel* lbspacing = nullptr;
    QCheckBox* cAutoRad = nullptr;
    TValueEdit* csRadius = nullptr;
    QLabel* lbRadInfo = nullptr;
    QWidget* Preview = nullptr;
    QPushButton* dAccept = nullptr;
    QPushButton* dCancel = nullptr;
    QCheckBox* cSolidView = nullptr;
    QLabel* lbPageSz = nullptr;

    TBounds2D FSrcBounds = InvalidBounds;
    float FPageW = 0;
    float FPageH = 0;
    TRenderAffineSelProc OnRenderAffineProc;
    // The result of Apply: one matrix per copy, then the grid lines (empty unless asked).
    std::vector<IMatrix> TransformedCopyMatrixList;
    bool HasResult = false;
    TGridLineArray GridLines;

    void PaintPreview(QPainter& Canvas, const QRectF& Box);

private:
    class TPreviewBox;
    void ClearResult();
    bool BuildTileResult();
    bool BuildRotResult();
    void UpdateArrayInfo();
    void UpdateRadInfo();
    void RepaintPreview();
};
