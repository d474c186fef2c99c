#pragma once
// The shape-list undo's kept copies (ShapeListUndo.h): for each shape of the working list, the
// frozen copy that the newest undo step holds of it while the two still match. Steps share such
// copies instead of copying every shape again; a copy held by a step is never changed. The working
// list never holds a kept copy itself, so commands keep editing its shapes in place. A group's copy
// may hold the very members of the list's group (copy on write): before a bracket may edit that
// group, the copy takes member copies of its own.
#include "document/ShapeBase.h"
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct TShapeTwins {
    struct TEntry {
        TRefPtr<TShape> Live; // a share, so the key never names a freed or reused address
        TRefPtr<TShape> Copy;
    };
    std::unordered_map<const TShape*, TEntry> Map;
    // The shapes an open selection bracket changes (with shares), and whether the open bracket is one.
    std::vector<TRefPtr<TShape>> TouchedShares;
    std::unordered_set<const TShape*> Touched;
    bool Targeted = false;
    bool NextTargeted = false;
    // Step copies of groups that hold the members of a list group, which have not changed since.
    struct TSharedMembers {
        TRefPtr<TShape> Live; // a list group, or a shape that may become one again
        TRefPtr<TShape> Copy; // a group held by steps
    };
    std::vector<TSharedMembers> SharedMembers;

    bool IsTouched(const TShape* s) const { return Touched.count(s) > 0; }
    // The kept copy of s when it still matches s, else nil.
    TShape* MatchingCopy(const TShape* s) const;
    void ClearTouched()
    {
        TouchedShares.clear();
        Touched.clear();
        Targeted = false;
    }
};

// Whether a and b agree in kind, shape block, name, marks and object id, children included. Deep
// data (curves, texts, pictures) is not compared: it changes only inside a bracket, whose end
// renews the copies of what it changed. Members that are the same shapes match.
bool SameShapeState(const TShape& a, const TShape& b);
// Drops the entries of shapes that are not in list.
void PruneKeptCopies(TShapeTwins& twins, const TRefList* list);
// The shape and all its descendants.
int64_t CountShapeTree(const TShape* s);
