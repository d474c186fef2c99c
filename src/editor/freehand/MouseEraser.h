#pragma once
// The freehand brush tool of the editing frame (vector brush, eraser, hole remover, slice brush,
// knife): records one stroke per press in the view's native screen pixels, shows it live on
// screen layers 200 (stroke) and 201 (brush cursor), and at the release turns it into one outline
// path, the payload, still in screen pixels. The frame maps the payload to job coordinates and
// applies it to the document.
#include "foundation/geometry/Geometry2D.h"
#include "foundation/geometry/MatrixClass.h"
#include "foundation/base/MouseData.h"
#include "platform/PathData.h"
#include <functional>
#include <memory>

class IGLViewLayer;
class QImage;
class TGLGraphics;
class TGLLayer;

// Brush settings shared by every brush tool; the frame writes them when a brush is chosen and
// when its tool bar changes, so size and shape carry over from one brush to the next.
extern float EraserBrushSize;   // diameter in screen pixels (40); a Shift-drag sets 0.25 to 100
extern bool EraserIsRound;      // round brush, else an axis-parallel square (true)
extern bool EraserStraightLine; // the stroke is the line from press to release (false)
extern bool EraserKnifeMode;    // knife tool (false)
extern int32_t EraserBrushType; // 1 vector brush, 2 eraser, 3 hole remover, 4 slice brush, 5 knife (0)
extern float EraserMinStep;     // pointer travel that records a point, pixels (5)
extern float EraserSmoothVal;   // smoothing accuracy, pixels (7)
extern float EraserCornerAngle; // turn in degrees that ends a smoothing run (66)
// Puts every setting back to its start value.
void ResetEraserSettings();

class TMouseEraser {
public:
    static constexpr int32_t StrokeLayerID = 200;
    static constexpr int32_t CursorLayerID = 201;

    explicit TMouseEraser(IGLViewLayer* AVL);
    ~TMouseEraser();
    TMouseEraser(const TMouseEraser&) = delete;
    TMouseEraser& operator=(const TMouseEraser&) = delete;

    // True when the press is taken (left button and a view). Shift at the press starts a resize
    // drag of the brush instead of a stroke.
    bool BeginMouseMove(const TPointF& ScreenPt, TShiftState Shift);
    // True when the view should be repainted.
    bool DoMouseMove(const TPointF& ScreenPt, TShiftState Shift);
    // Ends the stroke at the last moved-to point and builds the payload; true when one exists.
    // An outline builder that fails raises through, with no payload left.
    bool EndMouseMove(const TPointF& ScreenPt, TShiftState Shift);
    void DoMouseHover(const TPointF& ScreenPt, TShiftState Shift);
    void DoMouseLeave();
    void HideLayers();
    void ClearPayload();
    bool HasPayload() const { return FWeldedPath != nullptr; }
    // Still owned by the tool.
    const TPathData* PeekPayload() const { return FWeldedPath.get(); }
    std::unique_ptr<TPathData> ReleasePayload();

    IGLViewLayer* VL() const { return FVL; }
    // The view's matrix, or an identity matrix.
    IMatrix VM() const;
    // The frame's record of whether the last press was taken.
    bool IsCaptured = false;

    // State for the frame and for tests.
    bool IsStroking() const { return FEraseMD; }
    const TPathData* ErasePts() const { return FErasePts.get(); }
    const TPathData* EraseSmoothPts() const { return FEraseSmoothPts.get(); }
    const QImage* EraseBM() const { return FEraseBM.get(); }
    TPointF ScreenLP() const { return FEraseScreenLP; }
    TPointF ScreenCP() const { return FEraseScreenCP; }

    // Self-weld of the swept outline (winding fill); SelfWeldPathData unless a test replaces it.
    static std::function<std::unique_ptr<TPathData>(const TPathData* Outline, bool FillWinding)> OutlineWelder;

private:
    bool IsFreehand() const { return !EraserStraightLine && !EraserKnifeMode; }
    float Radius() const { return EraserBrushSize / 2; }
    void CreateStrokeLayer(int32_t ID);
    std::unique_ptr<TGLLayer> BuildCursorLayer(int32_t ID) const;
    void ShowCursorLayer(bool Show);
    void ShowStrokeLayer(bool Show);
    float GetViewScale() const;
    void BuildPayload();
    void PaintStrokeLayer(TGLGraphics* GR);
    void PaintDab(const TPointF& P);
    void PaintSegment(const TPointF& A, const TPointF& B);

    IGLViewLayer* FVL;
    std::unique_ptr<QImage> FEraseBM;
    TPointF FEraseScreenLP;
    TPointF FEraseScreenCP;
    bool FEraseMD = false;
    std::unique_ptr<TPathData> FErasePts;
    std::unique_ptr<TPathData> FEraseSmoothPts;
    std::unique_ptr<TPathData> FWeldedPath;
};
