#pragma once
// Arrange and placement commands: drawing order, mirror and quarter turn, alignment and
// distribution, the tool box's size and position values, centring on the page, the move to the
// cutter's origin corner and the layer-marks flag. Job millimetres, y grows downwards.
// Registration-mark groups never take part: they are deselected first, so a selection of marks
// alone changes nothing. A command that would change nothing records no undo step.
#include "foundation/geometry/Geometry2D.h"
#include "foundation/geometry/PosVector.h"
#include <cstdint>

class ICommandsHost;
class ICommandRegistry;
class IEditorHost;
class IShapeListChange;
class QObject;
class TData;
class TPublishedDatalist;
class TShape;

class TArrangeCommands {
public:
    TArrangeCommands(IEditorHost& Host, IShapeListChange& Change, ICommandsHost& Arrange);
    TArrangeCommands(const TArrangeCommands&) = delete;
    TArrangeCommands& operator=(const TArrangeCommands&) = delete;

    // Declares the arrange actions in Commands, whose installed AID_Group it then uses.
    void Install(ICommandRegistry& Commands);
    // The align and distribute switches, offered while something is selected.
    void PublishAlignProperties(TPublishedDatalist* Datalist);
    // Align, size, position and layer-mark ids; false for any other id.
    bool SetArrangeProperty(const TData* Data);

    // Align modes: 0 left, 1 centre x, 2 right, 3 top, 4 centre y, 5 bottom among the selection,
    // 6 and 7 distribute along x and y, 10-15 modes 0-5 against the page area.
    void OrderSelection(bool ToFront);
    void MirrorRotateSelection(int32_t Kind); // 0 mirror horizontally, 1 vertically, 2 quarter turn
    void AlignSelection(int32_t Mode);
    void SetSelWidth(float Value, bool Proportional);
    void SetSelHeight(float Value, bool Proportional);
    void SetSelPosX(float X);
    void SetSelPosY(float Y);
    void SetLayerMarks(bool On);
    void MoveSelectionToCutOrigin();
    void CenterSelectionOnPage();
    // Unites the bounds of every layer-mark group at or below Shape, grown by 11 mm, into Bounds.
    static void AddLayerMarkBounds(const TShape* Shape, TBounds2D& Bounds);

private:
    // The selection through F, one step; nothing for a frame that moves nothing or that would take
    // a selected shape past the float range.
    void TransformSelectionChecked(const TPosVector& F);
    void DeselectRegistrationMarks();
    void KeepActiveColorSelected();
    bool OfActiveColor(const TShape* s) const;
    void DoSendToFront(QObject*);
    void DoSendToBack(QObject*);
    void DoMirrorX(QObject*);
    void DoMirrorY(QObject*);
    void DoRotate(QObject*);
    void DoMoveToPageCenter(QObject*);
    void DoMoveToCutOrigin(QObject*);

    IEditorHost& FHost;
    IShapeListChange& FChange;
    ICommandRegistry* FRegistry = nullptr; // the tables Install declared the commands in
    ICommandsHost& FArrange;
};
