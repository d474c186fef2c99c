#pragma once
// The new-shape tool's kind, outline and last size (edit mode 14). Built-in outlines sit in a box of
// about 100 x 100 units (y downwards) and are scaled to the dragged or last size in job millimetres.
// Kinds 1-5 (square, circle, ellipse, heart, star) enter mode 14 at once; 10-12 go through the
// custom-shape dialog (StartCustomShape). The frame's mode-14 pointer handlers call the drag: a drag
// sizes the shape (Shift: a square), a click places the last size; OverlayOutline previews it.
#include "foundation/base/MouseData.h"
#include <QString>
#include <cstdint>
#include <memory>

class ICommandRegistry;
class IDrawingView;
class IEditorHost;
class IShapeListChange;
class ICommandsHost;
class TCustomNewShapesDlg;
class TPathData;
class TPublishedDatalist;

class TNewShapeTool {
public:
    TNewShapeTool(IEditorHost& Host, IShapeListChange& Change, ICommandsHost& ShapeHost, IDrawingView& View);
    ~TNewShapeTool();
    TNewShapeTool(const TNewShapeTool&) = delete;
    TNewShapeTool& operator=(const TNewShapeTool&) = delete;

    void SetNewShapeMode(int32_t Kind);
    int32_t NewShapeMode() const { return FNewShapeMode; }
    void StartCustomShape(int32_t Kind);
    TCustomNewShapesDlg* CustomShapeDialog() const { return FCustShapeDlg.get(); }
    // The current kind's outline in a box of about 100 x 100; nil for a custom kind without a path.
    std::unique_ptr<TPathData> NewShapePath() const;
    // The last placed or chosen size, job millimetres.
    float LastNewWidth() const { return FLastNewWidth; }
    float LastNewHeight() const { return FLastNewHeight; }
    void SetLastNewSize(float W, float H);
    // The size a click places: the last one, or 100 x 100 when either side is under 5 mm.
    void ClickSize(float& W, float& H) const;
    // The mode switches of the kinds the job allows, each published True.
    void PublishNewShapeProperties(TPublishedDatalist* Datalist);
    // The new-shape kind a mode switch stands for, or 0.
    static int32_t NewShapeKindOfProperty(int32_t ID);
    // The marker string a created shape is named with; its translation labels the hover preview.
    static QString KindMarker(int32_t Kind);
    static void ScalePath(TPathData& P, float SX, float SY);

    // --- The drag of mode 14: press, move and release, native canvas pixels ---------------------------
    void BeginNewShape(int32_t X, int32_t Y);
    void TrackNewShape(int32_t X, int32_t Y, TShiftState Shift);
    // Adds the shape, one undo step, and leaves mode 14 unless the preferences keep it.
    void FinishNewShape(int32_t X, int32_t Y, TShiftState Shift);
    void DrawNewShapePreview(bool Show);
    // Entering mode 14: nothing stays selected and the edit overlays go.
    void EnterNewShapeMode();

private:
    IEditorHost& FHost;
    IShapeListChange& FChange;
    ICommandsHost& FShapeHost;
    IDrawingView& FView;
    std::unique_ptr<TCustomNewShapesDlg> FCustShapeDlg;
    int32_t FNewShapeMode = 0;
    float FLastNewWidth = 50;
    float FLastNewHeight = 50;
};
