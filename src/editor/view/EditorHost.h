#pragma once
// The editing frame as a command sees it: the working list and its selection, the change bracket
// that makes one undo step of a command, the refresh after a change, the current colour and edit
// mode, and the tables a command installs its handlers in. The frame implements it; the commands
// (editor/commands) and the job rooms (editor/job) hold a reference for the frame's lifetime.
// A room that needs more of the frame declares its own small interface beside it.
#include "editor/view/CommandRow.h"
#include "editor/view/EditMode.h"
#include "foundation/hub/Data.h"
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TRefList;
class TShape;

class IEditorHost {
public:
    virtual ~IEditorHost() = default;

    // --- The working list (top-level shapes, in list order) and its selection -----------------------
    virtual TRefList* ShapeList() const = 0;
    // The selected shapes in list order (in cut mode only the active colour's, unless a
    // registration-mark job); nil when none. The list owns nothing.
    virtual std::unique_ptr<std::vector<TShape*>> GetSelectedShapeList() const = 0;
    // Every selected shape; nil when none.
    virtual std::unique_ptr<std::vector<TShape*>> ListSelectedShapes() const = 0;
    virtual TShape* GetSelectedShape(bool SingleOnly) const = 0;
    virtual int32_t SelCount() const = 0;

    // --- The change bracket: one undo step per outermost Begin/End ----------------------------------
    virtual void BeginShapeListChange(bool IncludeDocState) = 0;
    // Only the selected top-level shapes change (moves and other transforms).
    virtual void BeginSelectionChange() = 0;
    // Shapes are added; no other shape changes but its selection mark.
    virtual void BeginAddingShapes(bool IncludeDocState) = 0;
    virtual void EndShapeListChange(bool StoreUndo) = 0;
    // After a failure: the outermost bracket puts the list back and records nothing.
    virtual void AbortShapeListChange() = 0;
    // Runs an entry point so that no failure leaves it (logged, shown, open bracket aborted).
    virtual void Guard(const QString& What, const std::function<void()>& F) = 0;

    // --- Refresh ---------------------------------------------------------------------------------
    virtual void DoSelectionChanged() = 0;
    virtual void doRedraw() = 0;

    // --- Current colour and edit mode --------------------------------------------------------------
    virtual uint32_t GetCurrentColor() const = 0;
    virtual TEditMode EditMode() const = 0;
    virtual void SetEditMode(TEditMode Value) = 0;

    // --- Handler tables ----------------------------------------------------------------------------
    // An action is offered only while its condition holds and it has a handler (empty removes it).
    virtual void SetActionHandler(int32_t AID, TActionProc Handler) = 0;
    // Tool numbers of the tool palette and the tool box (TToolCommand).
    virtual void SetToolHandler(int32_t ToolNo, std::function<void()> Handler) = 0;
    // Declares one command. By default its handlers go into the tables above; a host that offers
    // actions keeps the row and its condition as well.
    virtual void AddCommand(TCommandRow Row);
};

// Runs Change inside one bracket of Host that records a step; a failure aborts the bracket.
template <class TChange>
void ChangeShapeList(IEditorHost& Host, bool IncludeDocState, TChange&& Change)
{
    Host.BeginShapeListChange(IncludeDocState);
    try {
        Change();
    } catch (...) {
        Host.AbortShapeListChange();
        throw;
    }
    Host.EndShapeListChange(true);
}
