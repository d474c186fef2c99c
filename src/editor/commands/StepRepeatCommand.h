#pragma once
// The step-and-repeat command (AID_StepRepeat, AID_TileArray, AID_RotArray, tools tcStepRepeat,
// tcTileArray, tcRotArray): the selection replaced by copies laid out by the dialog (a tile array
// or rotated copies), optionally with cut grid lines, as one undo step.
#include "foundation/geometry/Geometry2D.h"
#include "foundation/geometry/MatrixClass.h"
#include <QObject>
#include <cstdint>
#include <memory>
#include <vector>

class ICommandRegistry;
class IEditorHost;
class IShapeListChange;
class QPainter;
class TShape;
class TStepRepDlg;

class TStepRepeatCommand {
public:
    // The tool numbers of step and repeat, the tile array and the rotated array.
    static constexpr int32_t tcStepRepeat = 26;
    static constexpr int32_t tcTileArray = 33;
    static constexpr int32_t tcRotArray = 34;

    TStepRepeatCommand(IEditorHost& Host, IShapeListChange& Change);
    ~TStepRepeatCommand();
    TStepRepeatCommand(const TStepRepeatCommand&) = delete;
    TStepRepeatCommand& operator=(const TStepRepeatCommand&) = delete;

    // Declares the three actions and tools in Commands.
    void Install(ICommandRegistry& Commands);

    // Mode 0 tile array only, 1 rotated copies only, -1 both tabs as the last run left them.
    void DoStepRepeat(int32_t Mode);
    // Made at the first run and kept between runs; nil before.
    TStepRepDlg* StepRepDialog() const { return FStepRepDlg.get(); }
    // Draws Shapes (those still in the working list and drawable) through M onto Canvas.
    void RenderAffineSelection(const std::vector<TShape*>& Shapes, QPainter& Canvas, const TRectF& ClipRect,
                               const IMatrix& M);

private:
    void DoStepRepeatAction(QObject*);
    void DoTileArrayAction(QObject*);
    void DoRotArrayAction(QObject*);

    IEditorHost& FHost;
    IShapeListChange& FChange;
    std::unique_ptr<TStepRepDlg> FStepRepDlg;
};
