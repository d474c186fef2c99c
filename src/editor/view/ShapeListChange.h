#pragma once
// The shape-list change bracket as the rooms hold it: every change of the working list runs between
// BeginChange and EndChange, and only the outermost pair records one undo step. TShapeListUndo
// (ShapeListUndo.h) is the frame's; each room is handed it when the frame makes it.
#include <memory>

class TShapeUndo;
class TUndoStateObject;

class IShapeListChange {
public:
    virtual ~IShapeListChange() = default;
    // Opens a bracket; the outermost one snapshots the list (and the document state when asked).
    virtual void BeginChange(bool IncludeDocState) = 0;
    // Only the selected top-level shapes change (moves and other transforms).
    virtual void BeginSelectionChange() = 0;
    // Shapes are added; no other shape changes but its selection mark.
    virtual void BeginAddingShapes(bool IncludeDocState) = 0;
    // Closes a bracket; the outermost one records a step when StoreUndo (and a document is current).
    virtual void EndChange(bool StoreUndo) = 0;
    // After a failure: the outermost bracket puts the list back and records nothing.
    virtual void AbortChange() = 0;
    // After an undo or redo of Step (nil: a command's own call, which copies nothing): the list,
    // the page media in force, the selection and the view refreshed.
    virtual void AfterUndo(TShapeUndo* Step) = 0;
    // State objects carried by the step the outermost bracket records (set between Begin and End).
    virtual void SetOldUndoStateObj(std::unique_ptr<TUndoStateObject> v) = 0;
    virtual void SetNewUndoStateObj(std::unique_ptr<TUndoStateObject> v) = 0;
};

// Runs Change inside one bracket that records a step; a failure aborts the bracket.
template <class TChange>
void ChangeShapeList(IShapeListChange& Bracket, bool IncludeDocState, TChange&& Change)
{
    Bracket.BeginChange(IncludeDocState);
    try {
        Change();
    } catch (...) {
        Bracket.AbortChange();
        throw;
    }
    Bracket.EndChange(true);
}
