/*
 * Counts the memory undo steps hold and puts their recorded state back. Counting walks shape trees
 * with one record of what has been seen, filled first from the previous step, so that shared
 * shapes and pictures are charged once. Applying a step sends the state snapshot to its handler,
 * then, for a list step, refills the live list and calls the callback. Steps keep their own shares
 * of their lists until destroyed, so one step can be undone and redone repeatedly.
 */
#include "document/DocUndo.h"
#include "document/ShapeBase.h"

#include <unordered_set>
#include <vector>

namespace {

// A list with its entries (one pointer each).
int64_t ListEntryBytes(const TRefList* list)
{
    return list ? int64_t(sizeof(TRefList)) + int64_t(list->Count()) * int64_t(sizeof(void*)) : 0;
}

int64_t StateBytes(const TCustomUndoData* d) { return d ? d->HeldBytes() : 0; }

void ForEachListShape(const TRefList* list, const std::function<void(const TShape*)>& f)
{
    if (list)
        for (int32_t i = 0; i < list->Count(); ++i)
            f(ShapeAt(*list, i));
}

// The shapes and pictures counted already.
struct THeld {
    std::unordered_set<const TShape*> Shapes;
    std::unordered_set<const ISharedBMIntf*> Pictures;
    std::vector<const ISharedBMIntf*> Scratch;

    // The bytes of the pictures s holds itself that are not held yet, which they then are.
    int64_t NewPictures(const TShape* s)
    {
        // Scratch is reused between calls to save allocations, so the last shape's pictures must
        // go first.
        Scratch.clear();
        s->AddHeldPictures(Scratch);
        int64_t n = 0;
        for (const ISharedBMIntf* p : Scratch)
            if (p && Pictures.insert(p).second)
                n += PictureBytes(p);
        return n;
    }
};

// Adds s and its descendants, with their pictures, to held.
void MarkHeld(const TShape* s, THeld& held)
{
    // A shape seen before ends the walk here, since its descendants were recorded with it.
    if (!s || !held.Shapes.insert(s).second)
        return;
    held.NewPictures(s);
    for (int32_t i = 0; i < s->GetCount(); ++i)
        MarkHeld(s->GetChild(i), held);
}

// The bytes of s and its descendants with their pictures that held does not hold yet, which it
// then does.
int64_t NewShapeBytes(const TShape* s, THeld& held)
{
    // The set also stops double charging within one step, where an unchanged shape sits in both
    // the old and the new list.
    if (!s || !held.Shapes.insert(s).second)
        return 0;
    int64_t n = s->HeldBytes() + held.NewPictures(s);
    for (int32_t i = 0; i < s->GetCount(); ++i)
        n += NewShapeBytes(s->GetChild(i), held);
    return n;
}

} // namespace

int64_t CountStepBytes(const TShapeUndo& step, const TShapeUndo* prev)
{
    THeld held;
    // This must run before the step is counted. If prev holds shapes A and B and the step holds A
    // and a copy of B with the same picture, only the records and the copy's own bytes are added.
    if (prev)
        prev->ForEachShape([&](const TShape* s) { MarkHeld(s, held); });
    int64_t n = step.RecordBytes();
    step.ForEachShape([&](const TShape* s) { n += NewShapeBytes(s, held); });
    return n;
}

void TCustomUndoData::Apply()
{
    // The lock fails once the handler has been destroyed, because the handler owns the only
    // lasting share of the link.
    if (const auto link = UndoHandler.lock())
        if (*link)
            (*link)->ApplyUndoState(this);
}

TUndoDocState::~TUndoDocState() { TRefList::Return(LayerRefs); }

int64_t TUndoDocState::HeldBytes() const
{
    int64_t n = int64_t(sizeof(*this)) + ListEntryBytes(LayerRefs);
    // Names are counted by capacity, two bytes for each UTF-16 unit.
    if (LayerRefs)
        for (int32_t i = 0; i < LayerRefs->Count(); ++i)
            n += int64_t(sizeof(TLayer)) + LayerRefs->ItemAs<TLayer>(i)->LayerName.capacity() * 2;
    return n;
}

TShapeUndo::~TShapeUndo() { TRefList::Return(FShapeList); }

void TShapeUndo::SetShapeList(TRefList* list)
{
    // Setting the same list again must not return the share that the step goes on using.
    if (list == FShapeList)
        return;
    TRefList::Return(FShapeList);
    FShapeList = list;
}

void TShapeUndo::ForEachShape(const std::function<void(const TShape*)>& f) const
{
    ForEachListShape(FShapeList, f);
}

int64_t TShapeUndo::RecordBytes() const
{
    return int64_t(sizeof(*this)) + ListEntryBytes(FShapeList) + StateBytes(BeforeState.get()) +
           StateBytes(AfterState.get());
}

void TShapeUndo::Apply(bool perform)
{
    IsPerformingRedo = perform;
    TCustomUndoData* state = perform ? AfterState.get() : BeforeState.get();
    if (state)
        state->Apply();
}

TShapeUndoShapeList::TShapeUndoShapeList(TRefList* destShapes, TRefList* oldList, TRefList* newList,
                                         TUndoAfterChange onDone)
    : FDestShapes(destShapes), FOldList(oldList), FNewList(newList), FOnAfterchange(std::move(onDone))
{
}

TShapeUndoShapeList::~TShapeUndoShapeList()
{
    TRefList::Return(FOldList);
    TRefList::Return(FNewList);
}

void TShapeUndoShapeList::Apply(bool perform)
{
    // The state goes first, so the callback at the end finds both the document state and the shape
    // list in place.
    TShapeUndo::Apply(perform);
    if (FDestShapes) {
        // The live list gets its own references; the step's lists stay untouched for the next undo
        // or redo.
        FDestShapes->FreeRefs();
        FDestShapes->AddRefs(perform ? FNewList : FOldList);
    }
    if (FOnAfterchange)
        FOnAfterchange(this);
}

void TShapeUndoShapeList::ForEachShape(const std::function<void(const TShape*)>& f) const
{
    TShapeUndo::ForEachShape(f);
    ForEachListShape(FOldList, f);
    ForEachListShape(FNewList, f);
}

int64_t TShapeUndoShapeList::RecordBytes() const
{
    // The base count includes the size of a plain TShapeUndo, which is already part of
    // sizeof(*this), so it is taken off once.
    int64_t n = TShapeUndo::RecordBytes() - int64_t(sizeof(TShapeUndo)) + int64_t(sizeof(*this)) +
                ListEntryBytes(FOldList) + ListEntryBytes(FNewList);
    for (const TUndoStateObject* o : {FOldState.get(), FNewState.get()})
        if (o)
            n += o->HeldBytes();
    return n;
}

void TShapeUndoShapeList::SetNewStateObj(std::unique_ptr<TUndoStateObject> v)
{
    // If v already points to the held object, two owners would delete it twice; v lets go and the
    // member stays the owner.
    if (v.get() == FNewState.get()) {
        (void)v.release();
        return;
    }
    FNewState = std::move(v);
}

void TShapeUndoShapeList::SetOldStateObj(std::unique_ptr<TUndoStateObject> v)
{
    if (v.get() == FOldState.get()) {
        (void)v.release();
        return;
    }
    FOldState = std::move(v);
}
