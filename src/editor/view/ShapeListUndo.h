#pragma once
// The shape-list change bracket of the editing frame and its undo snapshots. Every change of the
// working list runs between BeginChange and EndChange; only the outermost pair snapshots the list
// and records one undo step. Steps hold frozen copies of the shapes, shared between steps while a
// shape stays as it was (ShapeTwins.h); after an undo, a redo or an abort the list takes back its
// own shapes that still match and copies only the others. The frame owns one, reaches it as
// ShapeListUndo() and hands it to its rooms as their IShapeListChange; it reads the working list and
// the edit mode through IEditorHost and the rest through IViewHost.
#include "editor/view/EditMode.h"
#include "editor/view/ShapeListChange.h"
#include "document/ShapeBase.h"
#include <cstdint>
#include <functional>
#include <memory>

class IEditorHost;
class IViewHost;
class TShapeUndo;
class TUndoDocState;
class TUndoStateObject;
struct TShapeTwins;

class TShapeListUndo final : public IShapeListChange {
public:
    TShapeListUndo(IEditorHost& Host, IViewHost& Frame);
    ~TShapeListUndo();
    TShapeListUndo(const TShapeListUndo&) = delete;
    TShapeListUndo& operator=(const TShapeListUndo&) = delete;

    // Opens a bracket; the outermost one snapshots the list (and the document state when asked).
    void BeginChange(bool IncludeDocState) override;
    // Opens a bracket for a command that changes only the selected top-level shapes (moves and
    // other transforms): the step then copies those and shares the unchanged ones with the step
    // before. Nested in another bracket it is an ordinary inner opening.
    void BeginSelectionChange() override;
    // Opens a bracket for a command that adds shapes and changes no other shape but its selection
    // mark: the step shares the other shapes with the step before. Nested, an ordinary opening.
    void BeginAddingShapes(bool IncludeDocState) override;
    // Closes a bracket; the outermost one records a step when StoreUndo (and a document is current).
    void EndChange(bool StoreUndo) override;
    // Closes a bracket after a failure: the outermost one puts the list (and the document state when
    // it was taken) back as it was at the opening and records nothing.
    void AbortChange() override;
    // Brackets open now.
    int32_t OpenBrackets() const { return FOpenBrackets; }
    // State objects carried by the step the outermost bracket records (set between Begin and End).
    void SetOldUndoStateObj(std::unique_ptr<TUndoStateObject> v) override;
    void SetNewUndoStateObj(std::unique_ptr<TUndoStateObject> v) override;
    // After an undo or redo of Step (nil: a command's own call, which copies nothing): the list takes
    // back its own shapes, the page follows, the edit mode and the tools are put back, all redrawn.
    void AfterUndo(TShapeUndo* Step) override;
    // What puts the node editor or the warp back after an undo or redo of a step (the node editing
    // room's, set by the frame when it makes that room).
    void SetToolsAfterUndo(std::function<void(TShapeUndo*)> Sync) { FToolsAfterUndo = std::move(Sync); }
    // Forgets the kept copies of every shape (All) or of those the open selection bracket touched.
    void DropKeptCopies(bool All);
    // Forgets the step group copies sharing members with a list group when nothing else holds the
    // group (it can no longer change) or the copy (no step has it), as a closed document leaves them.
    void DropUnheldSharedMembers();
    // Gives up the snapshot, the kept copies and the pending states (the frame's clean-up).
    void ReleaseSnapshots();

    // Deep shape copies made for undo (snapshots and the working list's own copies after an undo,
    // redo or failure): top-level shapes, and all shapes with their children counted.
    struct TShapeCopyCount {
        int64_t Shapes = 0;
        int64_t AllShapes = 0;
    };
    // Since the last outermost opening, undo or redo; and since the object was made.
    TShapeCopyCount LastChangeCopies() const { return FLastChangeCopies; }
    TShapeCopyCount TotalShapeCopies() const { return FTotalCopies; }

private:
    // Keep: a new kept copy of every shape (the end of a command other than a selection change);
    // ShareKept and ShareAll (openings of a selection change and of another command) and
    // ShareUntouched (the end of a selection change): the kept copies of the shapes that still
    // match them, new kept copies of the others.
    enum class TSnapshotUse { Keep, ShareKept, ShareAll, ShareUntouched };
    // A new list of copies of the working list's shapes, as Use says.
    TRefList* SnapshotShapeList(TSnapshotUse Use);
    TRefPtr<TShape> CountedClone(const TShape* S);
    // A copy of S for a step (SIsLive) or for the list (S is a step's): a group's copy holds S's
    // members until CopySharedMembers gives the step's group copies of its own.
    TRefPtr<TShape> SnapshotClone(TShape* S, bool SIsLive);
    // Before a bracket edits shapes in place: the step groups that share members with every list
    // group (All) or with the touched ones take their own member copies.
    void CopySharedMembers(bool All);
    // The working list holds the frozen copies of Frozen (after an undo, a redo or an aborted
    // bracket): each becomes a shape of the list's own, reusing the shape it was copied from while
    // that still matches it (AvoidTouched: never one the open bracket may have changed, which for
    // a bracket other than a selection change is any).
    void ThawShapeList(const TRefList* Frozen, bool AvoidTouched);

    IEditorHost& FHost;
    IViewHost& FFrame;
    std::function<void(TShapeUndo*)> FToolsAfterUndo;
    int32_t FOpenBrackets = 0;
    TRefList* FOldList = nullptr; // the outermost opening's snapshot, one share
    TEditMode FOldEditMode = TEditMode::Object;
    std::unique_ptr<TUndoDocState> FOldDocState;
    std::unique_ptr<TUndoStateObject> FOldUndoStateObj;
    std::unique_ptr<TUndoStateObject> FNewUndoStateObj;
    std::unique_ptr<TShapeTwins> FTwins;
    TShapeCopyCount FLastChangeCopies;
    TShapeCopyCount FTotalCopies;
};
