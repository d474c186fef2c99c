#pragma once
// The drawing surface shapes and previews paint on: a thin layer over QPainter (antialiased) that
// adds fills with a chosen fill rule, gradients placed by an affine matrix, a stack of clip paths
// and bitmaps drawn through a matrix.
#include "platform/PathData.h"
#include "platform/gui/Brush.h"
#include <QRect>
#include <cstdint>
#include <memory>
#include <vector>

class QColor;
class QPainter;
class QPainterPath;
class QPen;
class QTransform;

// $AARRGGBB to a Qt colour.
QColor ARGBToColor(uint32_t c);
// A stroke brush as a Qt pen (no pen for a brush of kind None).
QPen StrokeBrushToPen(const TStrokeBrush& s);
QTransform MatrixToQTransform(const TMatrix& m);
TMatrix QTransformToMatrix(const QTransform& t);

// A path of more entries than this many per pixel of the device's width plus height is filled and
// stroked without antialiasing: the antialiasing rasteriser's cost grows far faster than the
// entries, the plain one's about with the pixel rows each entry crosses.
inline constexpr int kRenderSmoothEntriesPerPixel = 4;

class TRenderCanvas {
public:
    // Draws with an active painter (not owned).
    explicit TRenderCanvas(QPainter* aCanvas);
    // Draws on a bitmap through a painter of its own.
    explicit TRenderCanvas(QImage* bm);
    // Pops all clips and ends drawing on an own painter.
    ~TRenderCanvas();
    TRenderCanvas(const TRenderCanvas&) = delete;
    TRenderCanvas& operator=(const TRenderCanvas&) = delete;

    QPainter* Canvas() const { return FCanvas; }
    // Path entries this canvas drew without antialiasing because they were too many.
    int64_t PlainPathEntries() const { return FPlainPathEntries; }
    // Clip paths the clip stack has set on the painter (each one is rasterized into a clip mask).
    int64_t ClipPathsSet() const { return FClipPathsSet; }

    // Saved painter state (matrix, clip, font); RestoreState goes back to the state saved under the
    // token, dropping any saved later. The clip paths of this canvas stay as they are.
    int SaveState();
    void RestoreState(int state);
    TMatrix GetMatrix() const;
    void SetMatrix(const TMatrix& m);

    void SetFill(uint32_t aCol);
    // Solid stroke of that colour and thickness, miter joins, flat caps.
    void SetPen(uint32_t aCol, float aThickness);
    TBrush& Brush() { return FBrush; }
    TStrokeBrush& Stroke() { return FStroke; }

    void FillRect(const TRectF& aRect, uint32_t aColor);
    void FillRect(const TRect& aRect, uint32_t aColor);
    void DrawLine(const TPointF& aPt1, const TPointF& aPt2, float aOpacity);
    void DrawLine(const TPointF& aPt1, const TPointF& aPt2, const TStrokeBrush& aBrush, float aOpacity);
    void DrawLine(const TPointF& aPt1, const TPointF& aPt2, uint32_t aColor, float aThickness, float aOpacity = 1);
    void DrawPath(const TPathData* aPath, uint32_t aColor, float aThickness, float aOpacity);
    void DrawPath(const TPathData* aPath, const TStrokeBrush& aStroke, float aOpacity);
    void FillPath(const TPathData* aPath, float aOpacity, bool windingFill);
    void FillPath(const TPathData* aPath, uint32_t aColor, float aOpacity, bool windingFill);
    void FillPath(const TPathData* aPath, const TBrush& aBrush, float aOpacity, bool windingFill);
    // Gradient fill placed by the matrix GM (unit square to canvas); aBrush is not changed.
    void FillPathGR(const TPathData* aPath, const TBrush* aBrush, float aOpacity, const TMatrix& GM, bool windingFill);
    // Sets the brush's axis to (0, 0.5)-(1, 0.5) and fills; false unless the brush is a linear
    // gradient, the path has more than two points and the opacity is above 0.
    bool FillPathLinearGradient(const TPathData* aPath, bool windingFill, TBrush* aBrush, const TMatrix& aGradMatrix,
                                float aOpacity);
    bool FillPathRadialGradient(const TPathData* aPath, bool windingFill, const TBrush* aBrush,
                                const TMatrix& aGradMatrix, float aOpacity);
    void DrawBitmap(const QImage* aBitmap, const TRectF& srcRect, const TRectF& dstRect, float aOpacity,
                    bool highSpeed);
    // TM applies before the current matrix; the matrix is the same afterwards.
    void DrawBitmapAffine(const QImage* aBitmap, const TRectF& srcRect, const TRectF& dstRect, const TMatrix& TM,
                          float aOpacity);
    static std::unique_ptr<TPathData> BuildEllipse(const TRectF& R);

    // Everything drawn afterwards shows only inside the path, until the matching PopClip.
    void ClipPath(const TPathData* aPath, bool windingFill);
    void PopClip();
    void ClearAllClipPaths();
    int ClipCount() const { return FClipCount; }

    // The fill geometry of a path: figures start at move-tos; points before the first move-to or
    // after a close are ignored until the next move-to.
    static QPainterPath FillGeometry(const TPathData& aPath, bool windingFill);
    // Figures FillGeometry has added as whole polygons (lines only, at least five points each),
    // on every thread since the program started.
    static int64_t FiguresAddedWhole();
    // The same geometry built point by point through QPainterPath's own calls, as FillGeometry
    // does for a path it cannot take a figure at a time.
    static QPainterPath PointByPointFillGeometry(const TPathData& aPath, bool windingFill);

private:
    void ApplyClips();
    void FillGeometryWith(const QPainterPath& geo, const TBrush& aBrush, float aOpacity, const TRectF& bounds);
    bool GradientFill(const TPathData* aPath, bool windingFill, const TBrush* aBrush, const TMatrix& gm, float aOpacity,
                      TGradientStyle style);

    QPainter* FCanvas = nullptr;
    std::unique_ptr<QPainter> FOwnPainter;
    int32_t FClipCount = 0;
    TBrush FBrush;
    TStrokeBrush FStroke;
    std::vector<QPainterPath> FClips;         // device coordinates
    std::unique_ptr<QPainterPath> FBaseClip;  // device coordinates
    QRect FBaseRect;                          // the base clip when it is a rectangle on whole pixels
    uint64_t FClipsApplied = 0;               // counts ApplyClips
    std::vector<uint64_t> FSavedClipsApplied; // that count at each SaveState
    int FSaveDepth = 0;
    int64_t FPlainPathEntries = 0;
    int64_t FClipPathsSet = 0;
    friend class TLongPathScope;
};
