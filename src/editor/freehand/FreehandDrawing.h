#pragma once
// The editing frame's freehand drawing: sketch mode (11) with its sketcher, and brush mode (15)
// with the brush tool, its tool bar (LEraserTools) and the pointer cases of both. A sketch stroke
// records one undo step at its release; a brush stroke's outline goes to ApplyBrushPayload. A tool
// whose outline builder fails at the release is logged and shown, and the document stays as it
// was. The frame owns it and feeds it the pointer events of those modes.
#include "editor/view/EditMode.h"
#include "foundation/base/MouseData.h"
#include "foundation/geometry/Geometry2D.h"
#include <QPointer>
#include <QString>
#include <QWidget>
#include <Qt>
#include <cstdint>
#include <memory>

class ICommandRegistry;
class IEditorHost;
class IShapeListChange;
class IGLViewLayer;
class TNodeEditing;
class TMouseEraser;
class TPathData;
class TSketchTool;

class TFreehandDrawing {
public:
    // The tool numbers of the brushes, in the order of their kinds 0-4 (SelectBrushTool).
    static constexpr int32_t tcVectorBrush = 18;
    static constexpr int32_t tcEraserBrush = 19;
    static constexpr int32_t tcHoleEraser = 20;
    static constexpr int32_t tcSliceBrush = 21;
    static constexpr int32_t tcKnife = 22;

    // Change is the frame's change bracket; NodeEditing commits the brush strokes and knife cuts and
    // asks this room whether a sketch or brush mode still has its tool.
    TFreehandDrawing(IEditorHost& Host, IShapeListChange& Change, IGLViewLayer& View, TNodeEditing& NodeEditing);
    ~TFreehandDrawing();
    TFreehandDrawing(const TFreehandDrawing&) = delete;
    TFreehandDrawing& operator=(const TFreehandDrawing&) = delete;

    // Declares the brush tools (tcVectorBrush to the knife, as far as HasBrushKind) in Commands.
    void Install(ICommandRegistry& Commands);

    // Mode 11: each stroke becomes a new outline shape, one undo step per stroke. Nothing in a
    // registration-mark job.
    void doSketchmode();
    TSketchTool* SketchMode() const { return FSketchMode.get(); }
    // Mode 15: Kind 0 vector brush, 1 eraser brush, 2 hole remover, 3 slice brush, 4 knife; other
    // kinds are a vector brush captioned "Custom Brush". A kind whose document change is not
    // available (HasBrushKind) starts nothing.
    void SelectBrushTool(int32_t Kind);
    static bool HasBrushKind(int32_t Kind);
    TMouseEraser* MouseEraser() const { return FMouseEraser.get(); }
    // The sketcher for mode 11, the brush for mode 15.
    bool HasFreehandTool(TEditMode Mode) const;
    // The brush tool bar (LEraserTools), shown over the canvas while a brush is on.
    QWidget* EraserTools() const { return FEraserTools; }
    void cSquareBrushChange();
    void ComboTrackBarBrushRadChange();
    // Puts a brush stroke's outline (native screen pixels) into the document for the brush type
    // (1 vector brush: a new solid shape), one undo step; false for a type it cannot apply.
    bool ApplyBrushPayload(const TPathData& Path, int32_t BrushType);
    // Drops the brush and the sketcher without drawing (the frame's tear-down).
    void FreeTools();

    // --- The frame's edit modes ----------------------------------------------------------------------
    // Leaving mode 11 or 15 for NewMode frees the tool; true when the canvas is to be redrawn.
    bool LeaveFreehandMode(TEditMode NewMode);
    void EnterFreehandMode(TEditMode NewMode);
    QString FreehandModeHint(TEditMode Mode) const;

    // --- Pointer (P native canvas pixels, JP job millimetres): true when the event was theirs -------
    bool FreehandPress(Qt::MouseButton Button, TShiftState Shift, const TPointF& P, const TPointF& JP);
    bool FreehandMove(TShiftState Shift, const TPointF& P, const TPointF& JP);
    bool FreehandRelease(Qt::MouseButton Button, TShiftState Shift, const TPointF& P, const TPointF& JP);

private:
    void BuildEraserTools();
    void FreeMouseEraser();

    IEditorHost& FHost;
    IShapeListChange& FChange;
    TNodeEditing& FNodeEditing;
    IGLViewLayer& FView;
    std::unique_ptr<TSketchTool> FSketchMode;
    std::unique_ptr<TMouseEraser> FMouseEraser;
    QPointer<QWidget> FEraserTools;
};
