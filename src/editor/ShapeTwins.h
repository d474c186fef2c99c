#pragma once
// The editing frame's kept copies: for each shape of the working list, the frozen copy that the
// newest undo step holds of it while the two still match. Steps share such copies instead of
// copying every shape again; a copy held by a step is never changed. The working list never holds
// a kept copy itself, so commands keep editing its shapes in place.
#include "document/ShapeBase.h"
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct TShapeTwins {
    struct TEntry {
        TRefPtr<TTestShape> Live; // a share, so the key never names a freed or reused address
        TRefPtr<TTestShape> Copy;
    };
    std::unordered_map<const TTestShape*, TEntry> Map;
    // The shapes an open selection bracket changes (with shares), and whether the open bracket is one.
    std::vector<TRefPtr<TTestShape>> TouchedShares;
    std::unordered_set<const TTestShape*> Touched;
    bool Targeted = false;
    bool NextTargeted = false;

    bool IsTouched(const TTestShape* s) const { return Touched.count(s) > 0; }
    // The kept copy of s when it still matches s, else nil.
    TTestShape* MatchingCopy(const TTestShape* s) const;
    void ClearTouched()
    {
        TouchedShares.clear();
        Touched.clear();
        Targeted = false;
    }
};

// Whether a and b agree in kind, shape block, name, marks and object id, children included. Deep
// data (curves, texts, pictures) is not compared: it changes only inside a bracket, whose end
// renews the copies of what it changed.
bool SameShapeState(const TTestShape& a, const TTestShape& b);
// Drops the entries of shapes that are not in list.
void PruneKeptCopies(TShapeTwins& twins, const TRefList* list);
// The shape and all its descendants.
int64_t CountShapeTree(const TTestShape* s);
