// The layers panel model: rows, cell presses, shape selection and drag-and-drop moves.
#include "document/LayerTreeProxy.h"
#include "foundation/base/MouseData.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <tuple>

namespace {

// Layers 10 ("A", index 0) and 20 ("B", index 1), both expanded; shapes a1, a2 on A and b1 on B.
void Fill(TLayerTree& t, int32_t shapesOnA = 2)
{
    t.ClearAll();
    for (auto [id, name, idx] : {std::tuple{10, "A", 0}, std::tuple{20, "B", 1}}) {
        auto l = std::make_unique<TLayerObj>();
        l->LayerID = id;
        l->Name = name;
        l->index = idx;
        l->Expanded = true;
        t.Layers.push_back(std::move(l));
    }
    auto add = [&](int32_t layer, const char* name) {
        auto s = std::make_unique<TLayerTreeShape>();
        s->LayerID = layer;
        s->Name = name;
        t.Shapes.push_back(std::move(s));
    };
    for (int32_t i = 0; i < shapesOnA; ++i)
        add(10, i == 0 ? "a1" : "a2");
    add(20, "b1");
    t.RebuildTreeItems();
}

QStringList Rows(const TLayerTree& t)
{
    QStringList out;
    for (const auto& r : t.Items)
        out << (r->isLayer ? r->LayerRef->Name : "  " + r->ShapeRef->Name);
    return out;
}

} // namespace

TEST(LayerTree, RowsFollowLayersAndExpansion)
{
    TLayerTree t;
    Fill(t);
    EXPECT_EQ(Rows(t), (QStringList{"A", "  a1", "  a2", "B", "  b1"}));
    bool tree = true, sel = false;
    EXPECT_TRUE(t.ClickCellBtn(0, ltcExpand, 0, tree, sel));
    EXPECT_FALSE(tree);
    EXPECT_TRUE(sel);
    EXPECT_EQ(Rows(t), (QStringList{"A", "B", "  b1"}));
    EXPECT_FALSE(t.ClickCellBtn(9, ltcName, 0, tree, sel));
}

TEST(LayerTree, FirstActiveLayerWins)
{
    TLayerTree t;
    Fill(t);
    t.Layers[0]->IsActive = true;
    t.Layers[1]->IsActive = true;
    t.RebuildTreeItems();
    EXPECT_EQ(t.ActiveLayer(), t.Layers[0].get());
    EXPECT_FALSE(t.Layers[1]->IsActive);
}

TEST(LayerTree, HiddenLayerShowsItsShapesHiddenAndRefusesTheirCells)
{
    TLayerTree t;
    Fill(t);
    bool tree = false, sel = false;
    ASSERT_TRUE(t.ClickCellBtn(0, ltcName, 0, tree, sel)); // select layer A
    EXPECT_TRUE(t.Layers[0]->Selected);
    ASSERT_TRUE(t.ClickCellBtn(0, ltcVisible, 0, tree, sel));
    EXPECT_TRUE(tree);
    EXPECT_TRUE(t.Items[1]->IsHidden());
    EXPECT_FALSE(t.Items[1]->ShapeRef->Hidden);
    EXPECT_FALSE(t.ClickCellBtn(1, ltcVisible, 0, tree, sel));
    EXPECT_FALSE(t.Items[1]->ShapeRef->Hidden);
    EXPECT_FALSE(t.Layers[0]->Selected); // layer rows lose their selection all the same
    EXPECT_TRUE(t.ClickCellBtn(4, ltcLock, 0, tree, sel));
    EXPECT_TRUE(t.Items[4]->IsLocked());
}

TEST(LayerTree, NamePressOfAnEmptyDocumentLayerSelectsIt)
{
    TLayerTree t;
    Fill(t, 0);
    t.Shapes.clear();
    t.RebuildTreeItems();
    bool tree = false, sel = false;
    EXPECT_TRUE(t.ClickCellBtn(1, ltcName, 0, tree, sel));
    EXPECT_TRUE(t.Layers[1]->Selected);
    EXPECT_EQ(t.ActiveLayer(), t.Layers[1].get());
    EXPECT_TRUE(sel);
}

TEST(LayerTree, ShapeSelectionWithModifiers)
{
    TLayerTree t;
    Fill(t);
    TLayerTreeShape* a1 = t.Shapes[0].get();
    TLayerTreeShape* a2 = t.Shapes[1].get();
    TLayerTreeShape* b1 = t.Shapes[2].get();
    EXPECT_TRUE(t.SetSelShape(a1, 0));
    EXPECT_FALSE(t.SetSelShape(a1, 0)); // already selected: a multiple selection survives
    EXPECT_TRUE(t.SetSelShape(b1, ssShift));
    EXPECT_TRUE(a2->Selected);
    EXPECT_FALSE(t.SetSelShape(a2, ssShift)); // inside the range: nothing changes
    EXPECT_TRUE(t.SetSelShape(a2, ssCtrl));
    EXPECT_FALSE(a2->Selected);
    EXPECT_TRUE(t.SetSelShape(a2, 0));
    EXPECT_FALSE(a1->Selected);
    EXPECT_FALSE(b1->Selected);
}

TEST(LayerTree, NoShapeDeselectsEveryShape)
{
    TLayerTree t;
    Fill(t);
    EXPECT_FALSE(t.SetSelShape(nullptr, 0)); // nothing was selected
    t.Shapes[0]->Selected = true;
    t.Shapes[2]->Selected = true;
    EXPECT_TRUE(t.SetSelShape(nullptr, ssCtrl));
    for (const auto& s : t.Shapes)
        EXPECT_FALSE(s->Selected);
}

TEST(LayerTree, LayerDropsMoveBelowTheNearestOtherLayer)
{
    TLayerTree t;
    Fill(t);
    // Row 3 is layer B: dropped above the first row it goes to the top.
    EXPECT_TRUE(t.DragDropLayerItem(3, 0));
    EXPECT_EQ(Rows(t), (QStringList{"B", "  b1", "A", "  a1", "  a2"}));
    // Dropped onto its own place: the order stays.
    EXPECT_TRUE(t.DragDropLayerItem(0, 1));
    EXPECT_EQ(Rows(t), (QStringList{"B", "  b1", "A", "  a1", "  a2"}));
    EXPECT_TRUE(t.DragDropLayerItem(0, 5)); // below everything
    EXPECT_EQ(Rows(t), (QStringList{"A", "  a1", "  a2", "B", "  b1"}));
    EXPECT_FALSE(t.DragDropLayerItem(1, 0)); // a shape row is not a layer
}

TEST(LayerTree, SelectedShapesMoveTogetherIntoTheTargetLayer)
{
    TLayerTree t;
    Fill(t);
    t.Shapes[0]->Selected = true; // a1
    t.Shapes[1]->Selected = true; // a2
    // Dropped below b1 (row 5): they join B after b1, in their order.
    EXPECT_TRUE(t.DragDropShapeItems(1, 5));
    EXPECT_EQ(Rows(t), (QStringList{"A", "B", "  b1", "  a1", "  a2"}));
    EXPECT_EQ(t.Shapes[1]->LayerID, 20);
    // Into a collapsed layer: the shapes join it and are not shown.
    t.Layers[0]->Expanded = false;
    t.RebuildTreeItems();
    EXPECT_TRUE(t.DragDropShapeItems(3, 1));
    EXPECT_EQ(Rows(t), (QStringList{"A", "B", "  b1"}));
    EXPECT_EQ(t.Shapes[0]->LayerID, 10);
    EXPECT_FALSE(t.DragDropShapeItems(0, 1)); // a layer row is not a shape
}
