/*
 * Keeps a document's layers and shapes in drawing-list order and derives from them the flat rows
 * that a layer panel shows. Layers and Shapes own the objects; the rows in Items hold plain
 * pointers into them and are thrown away and rebuilt after a reorder or an expand. Clicks change
 * flags on a layer or shape and report whether the tree or the selection changed. Drops renumber
 * the index fields, sort by them, and then rebuild the rows. That order matters, because a rebuild
 * renumbers shapes from their current positions.
 */
#include "document/LayerTreeProxy.h"

#include "foundation/base/MouseData.h"

#include <algorithm>

// A shape row is also hidden through its parent layer, whatever its own flag says; a layer row
// depends on its own flag alone.
bool TTreeItem::IsHidden() const
{
    if (isLayer)
        return LayerRef && LayerRef->Hidden;
    if (ShapeRef && ShapeRef->Hidden)
        return true;
    return ParLayerRef && ParLayerRef->Hidden;
}

bool TTreeItem::IsLocked() const
{
    if (isLayer)
        return LayerRef && LayerRef->Locked;
    if (ShapeRef && ShapeRef->Locked)
        return true;
    return ParLayerRef && ParLayerRef->Locked;
}

// Null deactivates every layer. The result tells whether an IsActive flag changed, not whether
// FActiveLayer did.
bool TLayerTree::SetActiveLayer(TLayerObj* L)
{
    FActiveLayer = L;
    bool changed = false;
    for (auto& l : Layers)
        if (l.get() != L && l->IsActive) {
            l->IsActive = false;
            changed = true;
        }
    if (L && !L->IsActive) {
        L->IsActive = true;
        changed = true;
    }
    return changed;
}

void TLayerTree::ClearAll()
{
    Items.clear();
    Shapes.clear();
    Layers.clear();
    // Must be reset here: RebuildTreeItems returns early without layers and would leave the
    // pointer dangling.
    FActiveLayer = nullptr;
}

TLayerObj* TLayerTree::FindLayer(int32_t LayerID) const
{
    for (const auto& l : Layers)
        if (l->LayerID == LayerID)
            return l.get();
    return nullptr;
}

// Makes the present vector order the official one and resolves LayerID to a pointer, null when no
// layer has that id. Index changes not yet sorted into Shapes are lost here.
void TLayerTree::ReassignShapeLayers()
{
    for (size_t i = 0; i < Shapes.size(); ++i) {
        Shapes[i]->index = int32_t(i);
        Shapes[i]->LayerRef = FindLayer(Shapes[i]->LayerID);
    }
}

void TLayerTree::RebuildLayerOrder()
{
    if (Layers.size() > 1)
        std::stable_sort(Layers.begin(), Layers.end(),
                         [](const auto& a, const auto& b) { return a->index < b->index; });
}

// Orders by layer first, then by index within the layer, so LayerRef must be up to date. Shapes
// without a layer count as layer -1.
void TLayerTree::SortShapes()
{
    std::stable_sort(Shapes.begin(), Shapes.end(), [](const auto& a, const auto& b) {
        const int32_t la = a->LayerRef ? a->LayerRef->index : -1, lb = b->LayerRef ? b->LayerRef->index : -1;
        return la != lb ? la < lb : a->index < b->index;
    });
}

void TLayerTree::RebuildTreeItems()
{
    Items.clear();
    if (Layers.empty())
        return;
    FActiveLayer = nullptr;
    ReassignShapeLayers();
    SortShapes();
    // Shapes of a layer the document does not have sort first; they get no row, and they must not
    // stop the walk of every layer behind them.
    size_t cursor = 0;
    while (cursor < Shapes.size() && !Shapes[cursor]->LayerRef)
        ++cursor;
    // Layers must already be in index order, as the shapes are; otherwise the single cursor stalls
    // on a shape of another layer and later shapes get no rows.
    for (auto& l : Layers) {
        if (l->IsActive) {
            // When several layers are flagged active, the first keeps the flag and the others lose
            // it.
            if (!FActiveLayer)
                FActiveLayer = l.get();
            else
                l->IsActive = false;
        }
        auto row = std::make_unique<TTreeItem>();
        row->index = int32_t(Items.size());
        row->isLayer = true;
        row->LayerRef = l.get();
        Items.push_back(std::move(row));
        while (cursor < Shapes.size() && Shapes[cursor]->LayerID == l->LayerID) {
            if (l->Expanded) {
                auto s = std::make_unique<TTreeItem>();
                s->index = int32_t(Items.size());
                s->ShapeRef = Shapes[cursor].get();
                s->ParLayerRef = l.get();
                Items.push_back(std::move(s));
            }
            // Advances for collapsed layers too, so their shapes are passed over and the next
            // layer finds its own.
            ++cursor;
        }
    }
}

bool TLayerTree::ClickCellBtn(int32_t Index, int32_t SubIndex, uint16_t Shift, bool& TreeChanged, bool& SelChanged)
{
    TreeChanged = false;
    SelChanged = false;
    TTreeItem* row = Row(Index);
    if (!row)
        return false;
    if (row->isLayer) {
        TLayerObj* L = row->LayerRef;
        if (!L)
            return false;
        switch (SubIndex) {
        case ltcVisible:
            L->Hidden = !L->Hidden;
            TreeChanged = true;
            return true;
        case ltcLock:
            L->Locked = !L->Locked;
            TreeChanged = true;
            return true;
        case ltcExpand:
            L->Expanded = !L->Expanded;
            // Frees the row that was clicked, so only L may be used from here on.
            RebuildTreeItems();
            SelChanged = true;
            return true;
        default: {
            bool changed = SetActiveLayer(L);
            for (auto& r : Items)
                if (r->isLayer && r->LayerRef)
                    r->LayerRef->Selected = false;
            for (auto& s : Shapes)
                if (s->Selected) {
                    s->Selected = false;
                    changed = true;
                }
            L->Selected = true;
            SelChanged = changed;
            return true;
        }
        }
    }
    for (auto& r : Items)
        if (r->isLayer && r->LayerRef)
            r->LayerRef->Selected = false;
    TLayerTreeShape* S = row->ShapeRef;
    if (!S)
        return false;
    if (SubIndex == ltcVisible || SubIndex == ltcLock) {
        if (row->ParLayerRef && row->ParLayerRef->Hidden)
            return false;
        if (SubIndex == ltcVisible)
            S->Hidden = !S->Hidden;
        else
            S->Locked = !S->Locked;
        TreeChanged = true;
        return true;
    }
    SelChanged = SetSelShape(S, Shift);
    return SelChanged;
}

bool TLayerTree::SetSelShape(TLayerTreeShape* S, uint16_t Shift)
{
    if (!S) {
        // A press beside every row: nothing stays selected.
        bool changed = false;
        for (auto& s : Shapes)
            if (s->Selected) {
                s->Selected = false;
                changed = true;
            }
        return changed;
    }
    // Ctrl is tested before Shift, so with both held the shape is just toggled.
    if (Shift & ssCtrl) {
        S->Selected = !S->Selected;
        return true;
    }
    if (Shift & ssShift) {
        int32_t p = -1, f = -1, l = -1;
        for (size_t i = 0; i < Shapes.size(); ++i) {
            if (Shapes[i].get() == S)
                p = int32_t(i);
            if (Shapes[i]->Selected) {
                if (f < 0)
                    f = int32_t(i);
                l = int32_t(i);
            }
        }
        // Extends the selection by positions in Shapes, which includes shapes of collapsed layers.
        // With 2 and 5 selected, a press on 8 adds 6 to 8, a press on 0 adds 0 and 1, and a press
        // on 3 changes nothing. With nothing selected it falls through to a plain press.
        if (f >= 0 && p >= 0) {
            bool changed = false;
            auto select = [&](int32_t a, int32_t b) {
                for (int32_t i = a; i <= b; ++i)
                    if (!Shapes[size_t(i)]->Selected) {
                        Shapes[size_t(i)]->Selected = true;
                        changed = true;
                    }
            };
            if (p < f)
                select(p, f);
            else if (p > l)
                select(l + 1, p);
            return changed;
        }
    }
    // A plain press on a selected shape keeps the whole multiple selection.
    if (S->Selected)
        return false;
    for (auto& s : Shapes)
        s->Selected = false;
    S->Selected = true;
    return true;
}

bool TLayerTree::DragDropLayerItem(int32_t firstIndex, int32_t targetIndex)
{
    TTreeItem* src = Row(firstIndex);
    if (!src || !src->isLayer || !src->LayerRef)
        return false;
    TLayerObj* M = src->LayerRef;
    TLayerObj* A = nullptr;
    // Finds the nearest other layer above the drop position; with none, the moved layer goes
    // first. With three collapsed layers in rows 0, 1 and 2, dragging row 0 to target 2 finds row
    // 1, giving the order 1, 0, 2.
    for (int32_t i = std::min(targetIndex - 1, int32_t(Items.size()) - 1); i >= 0; --i) {
        TTreeItem* r = Row(i);
        if (r->isLayer && r->LayerRef && r->LayerRef != M) {
            A = r->LayerRef;
            break;
        }
    }
    std::vector<TLayerObj*> before, after;
    bool passed = A == nullptr;
    for (auto& l : Layers) {
        if (l.get() == M)
            continue;
        (passed ? after : before).push_back(l.get());
        if (l.get() == A)
            passed = true;
    }
    int32_t n = 0;
    for (TLayerObj* l : before)
        l->index = n++;
    M->index = n++;
    for (TLayerObj* l : after)
        l->index = n++;
    RebuildLayerOrder();
    RebuildTreeItems();
    return true;
}

// Moves every selected shape, keeping their relative order; the dragged row only has to be a shape
// row. A drop above the first layer row is refused.
bool TLayerTree::DragDropShapeItems(int32_t firstIndex, int32_t targetIndex)
{
    TTreeItem* src = Row(firstIndex);
    if (!src || src->isLayer || !src->ShapeRef)
        return false;
    const int32_t from = std::min(targetIndex - 1, int32_t(Items.size()) - 1);
    TLayerObj* L = nullptr;
    for (int32_t i = from; i >= 0; --i)
        if (Row(i)->isLayer) {
            L = Row(i)->LayerRef;
            break;
        }
    if (!L)
        return false;
    // The anchor may lie in an earlier layer, as when dropping right below a layer row; the moved
    // shapes then come first in the target layer. With shapes a, b, c in rows 1 to 3 and a
    // selected, target 3 makes b the anchor and gives b, a, c.
    TLayerTreeShape* A = nullptr;
    for (int32_t i = from; i >= 0; --i) {
        TTreeItem* r = Row(i);
        if (!r->isLayer && r->ShapeRef && !r->ShapeRef->Selected) {
            A = r->ShapeRef;
            break;
        }
    }
    std::vector<TLayerTreeShape*> head, sel, tail;
    bool passed = A == nullptr;
    for (auto& s : Shapes) {
        if (s->Selected) {
            sel.push_back(s.get());
            continue;
        }
        (passed ? tail : head).push_back(s.get());
        if (s.get() == A)
            passed = true;
    }
    int32_t n = 0;
    for (TLayerTreeShape* s : head)
        s->index = n++;
    for (TLayerTreeShape* s : sel) {
        s->index = n++;
        s->LayerRef = L;
        s->LayerID = L->LayerID;
    }
    for (TLayerTreeShape* s : tail)
        s->index = n++;
    // Has to run before the rebuild, which would otherwise overwrite the new indexes with the old
    // positions.
    SortShapes();
    RebuildTreeItems();
    return true;
}

TLayerTree& GlobalLayerTree()
{
    static TLayerTree tree;
    return tree;
}
