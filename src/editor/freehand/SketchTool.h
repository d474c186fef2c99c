#pragma once
// The freehand sketcher of the editing frame: captures one stroke per press (job coordinates),
// traces it live into the view's background bitmap and appends the finished stroke to the
// document as a new, selected outline shape. The view matrix comes from the owner's callback.
// The background is taken as far as it is drawn: a drawing still going on is not waited for, and
// the owner has the trace drawn again over what the drawing brings (DrawTraceAgain).
#include "foundation/geometry/Geometry2D.h"
#include "foundation/geometry/MatrixClass.h"
#include "foundation/base/MouseData.h"
#include <QLineF>
#include <functional>
#include <memory>
#include <vector>

class TLayerManager;
class TRefList;
class TShapeDoc;
class TSketchBuilder;

class TSketchTool {
public:
    // Colour of the live trace.
    static constexpr uint32_t TraceColor = 0xFF0080FF;

    TSketchTool(TLayerManager* ALayerMan, TShapeDoc* aDoc);
    ~TSketchTool();
    TSketchTool(const TSketchTool&) = delete;
    TSketchTool& operator=(const TSketchTool&) = delete;

    // Starts a stroke; false (nothing captured) without a layer manager with a background image.
    bool BeginMouseCapture(const TPointF& JobPt2, Qt::MouseButton Button, TShiftState Shift);
    // True while capturing with the button down.
    bool DoMouseCapture(const TPointF& JobPt2, TShiftState Shift);
    // The stroke's trace so far drawn again into the background (after a drawing landed under it).
    void DrawTraceAgain();
    // Ends the stroke; true when a stroke was being captured (whether or not it made a shape).
    bool EndMouseCapture(const TPointF& JobPt2, Qt::MouseButton Button, TShiftState Shift);

    // The view matrix (job to screen pixels): the callback's, or an identity matrix.
    IMatrix GetVM() const;
    void SetOnGetVM(std::function<IMatrix()> f) { FOnGetVM = std::move(f); }

    // The list new shapes go to: the callback's (the editing frame's working list, which differs
    // from the document's in cut mode), else the document's.
    void SetOnGetShapeList(std::function<TRefList*()> f) { FOnGetShapeList = std::move(f); }
    TLayerManager* LM() const { return FLM; }
    TShapeDoc* Doc() const { return FDoc; }
    bool Capturing() const { return FCapturing; }
    bool ShapesChanged() const { return FShapesChanged; }
    uint32_t DefCol() const { return FDefaultCol; }
    void SetDefCol(uint32_t v) { FDefaultCol = v; }
    // The builder of the current stroke; nil between strokes.
    const TSketchBuilder* Sketch() const { return FSketch.get(); }

private:
    TLayerManager* FLM;
    TShapeDoc* FDoc;
    bool FCapturing = false;
    bool FShapesChanged = false;
    std::unique_ptr<TSketchBuilder> FSketch;
    bool FMD = false;
    TPointF FLP;
    std::vector<QLineF> FTrace; // the stroke's traced segments, screen pixels
    uint32_t FDefaultCol = 0xFF000000;
    std::function<IMatrix()> FOnGetVM;
    std::function<TRefList*()> FOnGetShapeList;
};
