#pragma once
// What the node editing hook-ups need of the editing frame beyond IEditorHost and the view
// (IGLViewLayer). The frame implements it.
#include "editor/view/EditMode.h"
#include "foundation/base/MouseData.h"
#include <cstdint>
#include <memory>

class TShape;
class TUndoStateObject;

class INodeEditingHost {
public:
    virtual ~INodeEditingHost() = default;
    // Numbers the list's shapes (a node edit finds its shape again by its id).
    virtual int32_t SetShapeAutoIDs() = 0;
    virtual bool FindShapeByID(int32_t aID, TShape*& aShape, int32_t& Index) const = 0;
    // A pointer record at native canvas point (X, Y): job point and tolerance.
    virtual TMouseData MakeMouseData(TShiftState Shift, float X, float Y) const = 0;
};
