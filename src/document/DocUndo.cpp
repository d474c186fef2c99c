#include "document/DocUndo.h"

void TCustomUndoData::Apply()
{
    if (const auto link = UndoHandler.lock())
        if (*link)
            (*link)->ApplyUndoState(this);
}

TUndoDocState::~TUndoDocState() { TRefList::Return(LayerRefs); }

TShapeUndo::~TShapeUndo() { TRefList::Return(FShapeList); }

void TShapeUndo::SetShapeList(TRefList* list)
{
    if (list == FShapeList)
        return;
    TRefList::Return(FShapeList);
    FShapeList = list;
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
    TShapeUndo::Apply(perform);
    if (FDestShapes) {
        FDestShapes->FreeRefs();
        FDestShapes->AddRefs(perform ? FNewList : FOldList);
    }
    if (FOnAfterchange)
        FOnAfterchange(this);
}

void TShapeUndoShapeList::SetNewStateObj(std::unique_ptr<TUndoStateObject> v)
{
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
