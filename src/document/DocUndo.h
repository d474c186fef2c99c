#pragma once
// Undo of a design document by whole snapshots: a step holds the top-level shape list before and
// after one editing operation (lists of shared shape references) and optionally the document state
// (flags, page media, layers) around it. Snapshots never change once taken.
#include "document/files/DocRecords.h"
#include "foundation/base/ReleaseObjClass.h"
#include <cstdint>
#include <functional>
#include <memory>

class TCustomUndoData;
class TShape;

// Puts a state snapshot into effect. Snapshots reach their handler through a weak link, so a
// handler that is gone receives nothing.
class ICustomUndoHandler {
public:
    virtual void ApplyUndoState(TCustomUndoData* data) = 0;
    std::weak_ptr<ICustomUndoHandler*> UndoLink() const { return FUndoLink; }

protected:
    ICustomUndoHandler() = default;
    virtual ~ICustomUndoHandler() = default;

private:
    std::shared_ptr<ICustomUndoHandler*> FUndoLink = std::make_shared<ICustomUndoHandler*>(this);
};

class TCustomUndoData {
public:
    virtual ~TCustomUndoData() = default;
    // The handler's ApplyUndoState with this snapshot; nothing when the handler is gone.
    virtual void Apply();
    void SetUndoHandler(const ICustomUndoHandler* h)
    {
        UndoHandler = h ? h->UndoLink() : std::weak_ptr<ICustomUndoHandler*>();
    }

    // The bytes the snapshot holds (an estimate the undo budget counts).
    virtual int64_t HeldBytes() const { return int64_t(sizeof(*this)); }

    std::weak_ptr<ICustomUndoHandler*> UndoHandler;
};

// The document state: flags, page media and a list of layers of its own.
class TUndoDocState : public TCustomUndoData {
public:
    ~TUndoDocState() override;
    int64_t HeldBytes() const override;
    TDocShapeData DocShapeData;
    TShapePageSizeData ShapePageSize;
    TRefList* LayerRefs = nullptr; // one share held by the snapshot
};

// Extra state of the editing frame carried by a step.
class TUndoStateObject {
public:
    virtual ~TUndoStateObject() = default;
    virtual int64_t HeldBytes() const { return int64_t(sizeof(*this)); }
};

class TShapeUndo : public TRefObj {
public:
    TShapeUndo() = default;
    TRefList* ShapeList() const { return FShapeList; }
    // Returns the old list's share.
    void SetShapeList(TRefList* list);
    // Redo (perform) applies AfterState, undo BeforeState, each when present.
    virtual void Apply(bool perform);

    uint32_t ActiveCol = 0;
    std::unique_ptr<TCustomUndoData> BeforeState;
    int32_t BeforeEditMode = -1;
    std::unique_ptr<TCustomUndoData> AfterState;
    int32_t AfterEditMode = -1;
    bool IsPerformingRedo = false;

    // The shapes the step holds: each top-level shape of its lists (a shape in two lists twice).
    virtual void ForEachShape(const std::function<void(const TShape*)>& f) const;
    // The step's own records: itself, its list entries and its state snapshots, shapes left out.
    virtual int64_t RecordBytes() const;
    // What the step adds to the memory of its undo list: set by the document when the step joins
    // the list, renewed when the step before it goes (CountStepBytes).
    int64_t HeldBytes() const { return FHeldBytes; }
    void SetHeldBytes(int64_t v) { FHeldBytes = v; }

protected:
    ~TShapeUndo() override;
    TRefList* FShapeList = nullptr;
    int64_t FHeldBytes = 0;
};

using TUndoAfterChange = std::function<void(TShapeUndo* step)>;

// The step recorded for a change of the shape list.
class TShapeUndoShapeList : public TShapeUndo {
public:
    // destShapes is the live list (not owned); the shares of oldList and newList pass to the step.
    TShapeUndoShapeList(TRefList* destShapes, TRefList* oldList, TRefList* newList, TUndoAfterChange onDone);
    // The live list gets borrowed shares of the new list's shapes (redo) or the old list's (undo).
    void Apply(bool perform) override;

    TRefList* OldList() const { return FOldList; }
    TRefList* NewList() const { return FNewList; }
    TUndoStateObject* NewStateObj() const { return FNewState.get(); }
    void SetNewStateObj(std::unique_ptr<TUndoStateObject> v);
    TUndoStateObject* OldStateObj() const { return FOldState.get(); }
    void SetOldStateObj(std::unique_ptr<TUndoStateObject> v);
    void ForEachShape(const std::function<void(const TShape*)>& f) const override;
    int64_t RecordBytes() const override;

protected:
    ~TShapeUndoShapeList() override;

private:
    TRefList* FDestShapes;
    TRefList* FOldList;
    TRefList* FNewList;
    TUndoAfterChange FOnAfterchange;
    std::unique_ptr<TUndoStateObject> FNewState;
    std::unique_ptr<TUndoStateObject> FOldState;
};

// Most steps an undo list keeps; beyond it the second oldest goes (the oldest is kept).
inline constexpr int32_t MaxUndoSteps = 100;
// The memory an undo list may hold unless the preferences say otherwise (UndoMemoryMB).
inline constexpr int64_t DefaultUndoBudgetMB = 512;

// The bytes step holds that prev (the step before it in its undo list, may be nil) does not hold
// too: its records, each shape with its descendants once, unless prev holds that shape, and the
// pixels of each picture its shapes hold once, unless prev's shapes hold that picture. Steps share
// the copies of shapes that did not change and shapes share pictures by content, so a step counts
// only what it copied and the pictures it brought.
int64_t CountStepBytes(const TShapeUndo& step, const TShapeUndo* prev);
