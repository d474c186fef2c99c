#pragma once
// The model behind the layers panel: proxies of the document's layers and top-level shapes, the
// visible rows built from them, and the panel's clicks, selections and drag-and-drop moves carried
// out on the proxies only. The document editor fills the model and writes the proxies back.
#include "foundation/base/ReleaseObjClass.h"
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TLayerObj {
public:
    int32_t LayerID = 0;
    QString Name;
    bool Selected = false;
    bool IsActive = false;
    bool Expanded = false;
    bool Locked = false;
    bool Hidden = false;
    int32_t index = 0;
    // A share of the document layer: while the row lives its address names no other object.
    TRefPtr<TRefObj> Src;
};

// A top-level document shape as the panel sees it.
class TLayerTreeShape {
public:
    int32_t LayerID = 0;
    QString Name;
    uint32_t Color = 0;
    bool Locked = false;
    bool Hidden = false;
    int32_t ToolNo = 0;
    int32_t index = 0;
    TLayerObj* LayerRef = nullptr;
    bool Selected = false;
    // A share of the document shape: while the row lives its address names no other object, so a
    // row whose shape left the list is told apart from a new shape made after it.
    TRefPtr<TRefObj> Src;
    int32_t ShapeType = 0;
};

class TTreeItem {
public:
    int32_t index = 0;
    bool isLayer = false;
    TLayerObj* LayerRef = nullptr;
    TLayerTreeShape* ShapeRef = nullptr;
    TLayerObj* ParLayerRef = nullptr;

    // A shape row shows hidden (locked) also when its layer is.
    bool IsHidden() const;
    bool IsLocked() const;
};

enum TLayerTreeCell : int32_t { ltcName = 0, ltcVisible = 1, ltcLock = 2, ltcExpand = 3 };

class TLayerTree {
public:
    using TNotifyEvent = std::function<void()>;

    std::vector<std::unique_ptr<TLayerObj>> Layers;
    std::vector<std::unique_ptr<TLayerTreeShape>> Shapes;
    std::vector<std::unique_ptr<TTreeItem>> Items;

    TNotifyEvent OnUserTreeChanged;
    TNotifyEvent OnUserSelChanged;

    TLayerObj* ActiveLayer() const { return FActiveLayer; }
    // True when anything changed.
    bool SetActiveLayer(TLayerObj* L);

    void ClearAll();
    TLayerObj* FindLayer(int32_t LayerID) const;
    void ReassignShapeLayers();
    void RebuildLayerOrder();
    void RebuildTreeItems();
    // A press on a cell of a row; SubIndex is a TLayerTreeCell.
    bool ClickCellBtn(int32_t Index, int32_t SubIndex, uint16_t Shift, bool& TreeChanged, bool& SelChanged);
    // Null deselects every shape; true when the selection changed.
    bool SetSelShape(TLayerTreeShape* S, uint16_t Shift);
    // Moves after a drag from row firstIndex to the gap above row targetIndex.
    bool DragDropLayerItem(int32_t firstIndex, int32_t targetIndex);
    bool DragDropShapeItems(int32_t firstIndex, int32_t targetIndex);

private:
    void SortShapes();
    TTreeItem* Row(int32_t i) const { return (i >= 0 && i < int32_t(Items.size())) ? Items[size_t(i)].get() : nullptr; }

    TLayerObj* FActiveLayer = nullptr;
};

// The process-wide model (made on first use).
TLayerTree& GlobalLayerTree();
