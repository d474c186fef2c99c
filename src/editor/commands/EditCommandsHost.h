#pragma once
// What the edit commands need of the editing frame beyond IEditorHost: the cut-mode and
// registration-mark state, the list command bracket, the selection helpers they call and a parent
// for their dialog. The frame implements it.
#include <QString>
#include <cstdint>
#include <functional>

class QWidget;
class TShape;
class TShapeUndo;

class IEditCommandsHost {
public:
    virtual ~IEditCommandsHost() = default;

    virtual bool IsCutMode() const = 0;
    // A registration-mark job: the list is one registration-mark group.
    virtual bool IsArmsJob() const = 0;
    virtual uint32_t GetActiveCellColor() const = 0;
    // The colour of the selection's first shape, as last posted.
    virtual uint32_t CurrSelColor() const = 0;
    // Deselects page-mark groups (the count follows); true when it deselected any.
    virtual bool DeselectPageMarks() = 0;
    // Selects exactly the shapes of colour Col and refreshes the selection.
    virtual void SelectShapesOfColor(uint32_t Col) = 0;
    // A command's own call (Step nil): the page media in force, the selection and the view refreshed.
    virtual void DoShapeListUndoDone(TShapeUndo* Step) = 0;
    // The frame's host widget, the parent of the commands' dialogs.
    virtual QWidget* Host() const = 0;
};
