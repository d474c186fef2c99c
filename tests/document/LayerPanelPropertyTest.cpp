// The layers panel round trip under random drags: layer and shape orders stay permutations, no
// shape is lost, moved shapes join their target layer, and the document follows the panel.
#include "LayerDocFixture.h"
#include "document/LayerTreeProxy.h"
#include "document/ShapeDocEditor.h"
#include "foundation/base/CutTool.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <set>

namespace {

// Drives a document and the shared layer tree in both directions: a refresh builds the tree from
// the document, the tree takes drags or renames, and RebuildShapeListZOrderFromProxy carries the
// result back. The tree is the global one that the fixture clears around each test, so a test has
// to refresh before it reads rows. The random tests use fixed seeds and stop at the first failing
// round, so a failure comes back under the same round number. The remaining tests pin row texts,
// the begin and end change callbacks, and a shape whose layer id matches no layer.
class LayerPanelTest : public LayerDocTest {};

// The model's own invariants after a rebuild.
void ExpectTreeSound(const TLayerTree& t, const std::set<const TLayerTreeShape*>& shapes, const std::string& where)
{
    for (size_t i = 0; i < t.Layers.size(); ++i)
        EXPECT_EQ(t.Layers[i]->index, int32_t(i)) << where;
    // Starts from the expected shapes and strikes out each one found, so a failure prints exactly
    // the lost pointers.
    EXPECT_EQ(std::set<const TLayerTreeShape*>(), [&] {
        std::set<const TLayerTreeShape*> missing = shapes;
        for (const auto& s : t.Shapes)
            missing.erase(s.get());
        return missing;
    }()) << where;
    // Erasing cannot notice a duplicate or an extra shape; the equal count rules those out.
    EXPECT_EQ(t.Shapes.size(), shapes.size()) << where;
    // Every shape is listed under its own layer, in z-order, when that layer is expanded.
    size_t rows = 0;
    // A layer gives one row, and an expanded one adds a row per shape. With 3 shapes on an
    // expanded layer and 2 on a collapsed one, that is 2 + 3 = 5 rows.
    for (const auto& l : t.Layers) {
        ++rows;
        if (l->Expanded)
            rows += size_t(std::count_if(t.Shapes.begin(), t.Shapes.end(),
                                         [&](const auto& s) { return s->LayerID == l->LayerID; }));
    }
    EXPECT_EQ(t.Items.size(), rows) << where;
    for (size_t i = 0; i < t.Items.size(); ++i) {
        const TTreeItem& r = *t.Items[i];
        EXPECT_EQ(r.index, int32_t(i)) << where;
        if (!r.isLayer) {
            EXPECT_EQ(r.ShapeRef->LayerID, r.ParLayerRef->LayerID) << where;
        }
    }
}

} // namespace

TEST_F(LayerPanelTest, RandomDragsKeepEveryLayerAndShape)
{
    std::mt19937 rng(5111);
    // The new document already has a layer with id 0, so these three make the four counted below,
    // and rng() % 4 always picks an existing layer.
    for (int id = 1; id < 4; ++id) {
        auto l = MakeRef<TLayer>();
        l->LayerID = id;
        Doc->LayerList()->Add(l.Detach());
    }
    std::set<TShape*> docShapes;
    for (int i = 0; i < 14; ++i)
        docShapes.insert(Add(int32_t(rng() % 4)));
    for (int round = 0; round < 300; ++round) {
        const std::string where = "round " + std::to_string(round);
        // The flags go on the document before the refresh, because the tree takes its state from
        // there. A selected shape can thus sit on a collapsed layer and have no row; it is still
        // expected to move.
        for (int32_t i = 0; i < Doc->LayerList()->Count(); ++i)
            LayerAt(i)->IsNotExpanded = rng() % 4 == 0;
        for (int32_t i = 0; i < Doc->ShapeList()->Count(); ++i)
            ShapeAt(*Doc->ShapeList(), i)->Selected = rng() % 4 == 0;
        Ed.RefreshProxyLayers();
        TLayerTree& t = GlobalLayerTree();
        // Taken after the refresh and compared by address, so a drag has to move the existing tree
        // objects and not recreate them.
        std::set<const TLayerTreeShape*> proxies;
        for (const auto& s : t.Shapes)
            proxies.insert(s.get());
        const int32_t rows = int32_t(t.Items.size());
        // The source is a row but the target is a gap, which has one more position: 10 rows give
        // from 0 to 9 and to 0 to 10, where 10 is below the last row.
        const int32_t from = int32_t(rng() % uint32_t(rows)), to = int32_t(rng() % uint32_t(rows + 1));
        const bool layerDrag = t.Items[size_t(from)]->isLayer;
        // The layer above the drop gap takes the selected shapes.
        int32_t target = -1;
        // Walks up from the row above the gap to the nearest layer row. With rows A, a1, B and to
        // = 2 it passes a1 and finds A. With to = 0 it does not run and target stays -1, an id no
        // layer has, so a successful drop of selected shapes there would fail the check.
        for (int32_t i = std::min(to - 1, rows - 1); i >= 0 && target < 0; --i)
            if (t.Items[size_t(i)]->isLayer)
                target = t.Items[size_t(i)]->LayerRef->LayerID;
        std::vector<const TLayerTreeShape*> selected;
        for (const auto& s : t.Shapes)
            if (s->Selected)
                selected.push_back(s.get());
        // The row at from need not be selected: a shape drag moves the selected shapes, wherever
        // the grabbed row is.
        const bool moved = layerDrag ? t.DragDropLayerItem(from, to) : t.DragDropShapeItems(from, to);
        ExpectTreeSound(t, proxies, where);
        if (moved && !layerDrag) {
            for (const TLayerTreeShape* s : selected)
                EXPECT_EQ(s->LayerID, target) << where;
            // Moved shapes keep their relative order.
            std::vector<const TLayerTreeShape*> after;
            for (const auto& s : t.Shapes)
                if (s->Selected)
                    after.push_back(s.get());
            EXPECT_EQ(after, selected) << where;
        }
        // Runs after a refused drag too, which must leave the document just as complete.
        Ed.RebuildShapeListZOrderFromProxy();
        // The document holds the same shapes and layers, ordered as the panel shows them.
        std::set<TShape*> now;
        for (int32_t i = 0; i < Doc->ShapeList()->Count(); ++i)
            now.insert(ShapeAt(*Doc->ShapeList(), i));
        EXPECT_EQ(now, docShapes) << where;
        EXPECT_EQ(Doc->LayerList()->Count(), 4) << where;
        for (int32_t i = 0; i < Doc->LayerList()->Count(); ++i)
            EXPECT_EQ(LayerAt(i)->index, i) << where;
        for (int32_t i = 1; i < Doc->ShapeList()->Count(); ++i) {
            const TShape* a = ShapeAt(*Doc->ShapeList(), i - 1);
            const TShape* b = ShapeAt(*Doc->ShapeList(), i);
            // The order is by layer first, then by Zorder inside the layer. The strict comparison
            // also rejects two shapes of one layer with the same Zorder: (0, 3) before (1, 0)
            // passes, (1, 2) before (1, 2) does not.
            EXPECT_TRUE(a->LayerIndex < b->LayerIndex || (a->LayerIndex == b->LayerIndex && a->Zorder < b->Zorder))
                << where;
        }
        // Each round starts from the document the last one left, so going on after a failure would
        // only repeat its damage.
        if (HasFailure())
            return;
    }
}

// An unnamed shape shows a text for its kind in the tree. Writing the tree back has to tell that
// text from a name typed by the user, or the shape would keep the old kind text after its tool
// changes.
TEST_F(LayerPanelTest, TheKindTextOfAnUnnamedShapeIsNotStoredAsItsName)
{
    TShape* unnamed = Add(0);
    unnamed->SetToolNo(2);
    TShape* named = Add(0);
    named->SetName(QStringLiteral("sign"));
    TShape* renamed = Add(0);
    Ed.RefreshProxyLayers();
    TLayerTree& t = GlobalLayerTree();
    ASSERT_EQ(t.Shapes[0]->Name, QStringLiteral("Cut Contour"));
    t.Shapes[2]->Name = QStringLiteral("typed in the panel");
    // Row 0 is the layer and rows 1 to 3 are the shapes, so 4 is the gap below the last one. The
    // call returns true even though the order stays.
    ASSERT_TRUE(t.DragDropShapeItems(1, 4)); // nothing selected: a reorder that moves nothing
    Ed.RebuildShapeListZOrderFromProxy();
    EXPECT_TRUE(unnamed->Name().isEmpty());
    EXPECT_EQ(named->Name(), QStringLiteral("sign"));
    EXPECT_EQ(renamed->Name(), QStringLiteral("typed in the panel"));
    // The row follows the shape's kind again.
    unnamed->SetToolNo(1);
    Ed.RefreshProxyLayers();
    EXPECT_EQ(GlobalLayerTree().Shapes[0]->Name, QStringLiteral("Fold Contour"));
}

TEST_F(LayerPanelTest, EachRowShowsItsOwnShapesKindAmongShapesOfTheSameClass)
{
    // Shapes of one class alternate tools, cut outlines and names: no row may take another's.
    struct TRow {
        int32_t Tool;
        bool Logo, WithCut;
        // Name is given to the document's shape and Row is the text its tree entry must show: the
        // name itself if there is one, otherwise the text for its kind.
        const char* Name;
        const char* Row;
        int32_t Type;
    };
    // Fold comes back in the last entry after other tools, names and logos, so a text remembered
    // from an earlier shape of the same class would show up as a wrong row.
    const TRow rows[] = {
        {ctCut, false, false, "", "Cut Contour", 0},      {ctFold, false, false, "", "Fold Contour", 0},
        {ctPerf, false, false, "", "Die-Cut Contour", 0}, {ctCut, false, false, "sign", "sign", 0},
        {ctPrintOnly, false, false, "", "Shape", 0},         {ctCut, true, true, "", "Image", 3},
        {ctCut, true, false, "", "Image", 2},             {ctCut, true, true, "logo", "logo", 3},
        {ctFold, false, false, "", "Fold Contour", 0},
    };
    for (const TRow& r : rows) {
        TShape* s = nullptr;
        if (r.Logo) {
            auto logo = MakeLogo(MakePicture(4, 4, 1), r.WithCut);
            s = logo.Get();
            Doc->ShapeList()->Add(logo.Detach());
        } else {
            s = Add(0);
        }
        s->SetToolNo(r.Tool);
        s->SetName(QString::fromUtf8(r.Name));
    }
    Ed.RefreshProxyLayers();
    const TLayerTree& t = GlobalLayerTree();
    // Must stop the test on a mismatch, since the loops below index t.Shapes by the table's
    // positions.
    ASSERT_EQ(t.Shapes.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(t.Shapes[i]->Name, QString::fromUtf8(rows[i].Row)) << "row " << i;
        EXPECT_EQ(t.Shapes[i]->ShapeType, rows[i].Type) << "row " << i;
    }
    // Applying the panel back renames nothing.
    Ed.RebuildShapeListZOrderFromProxy();
    // Src leads from the tree entry to the document's shape, where an empty name must still be
    // empty and not hold the kind text.
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(static_cast<TShape*>(t.Shapes[i]->Src.Get())->Name(), QString::fromUtf8(rows[i].Name)) << "row " << i;
}

// Calls one of four operations per round on random flags. Each call must fire begin and end
// exactly once, even if it finds nothing to do, and end must say whether a flag really changed.
TEST_F(LayerPanelTest, HideAndLockAlwaysCloseTheirChangeBracketAndReportRealChanges)
{
    std::mt19937 rng(5118);
    for (int id = 1; id < 3; ++id) {
        auto l = MakeRef<TLayer>();
        l->LayerID = id;
        Doc->LayerList()->Add(l.Detach());
    }
    for (int i = 0; i < 8; ++i)
        Add(int32_t(rng() % 3));
    int depth = 0, begins = 0, ends = 0;
    bool reported = false;
    Ed.OnBeginShapeChange = [&](bool) { ++depth, ++begins; };
    Ed.OnEndShapeChange = [&](bool changed) { --depth, ++ends, reported = changed; };
    // The flags of every layer and shape, to see whether an operation changed any.
    auto snapshot = [&] {
        // Two flags per layer, then two per shape, in list order, so two snapshots match only if
        // no flag differs at its position.
        std::vector<bool> f;
        for (int32_t i = 0; i < Doc->LayerList()->Count(); ++i)
            f.insert(f.end(), {LayerAt(i)->IsHidden, LayerAt(i)->IsLocked});
        for (int32_t i = 0; i < Doc->ShapeList()->Count(); ++i)
            f.insert(f.end(), {ShapeAt(*Doc->ShapeList(), i)->IsHidden(), ShapeAt(*Doc->ShapeList(), i)->IsLocked()});
        return f;
    };
    for (int round = 0; round < 200; ++round) {
        // Set directly on the objects, which must not fire the callbacks: the counts below allow
        // one pair per round. Some rounds give an operation nothing to change, and end must then
        // report false.
        for (int32_t i = 0; i < Doc->LayerList()->Count(); ++i) {
            LayerAt(i)->IsHidden = rng() % 4 == 0;
            LayerAt(i)->IsLocked = rng() % 4 == 0;
        }
        for (int32_t i = 0; i < Doc->ShapeList()->Count(); ++i) {
            TShape* s = ShapeAt(*Doc->ShapeList(), i);
            s->Selected = rng() % 3 == 0;
            s->SetIsHidden(rng() % 4 == 0);
            s->SetIsLocked(rng() % 4 == 0);
        }
        const auto before = snapshot();
        switch (rng() % 4) {
        case 0: Ed.UA_HideSelected(); break;
        case 1: Ed.UA_LockSelected(); break;
        case 2: Ed.UA_UnhideAll(); break;
        default: Ed.UA_UnlockAll(); break;
        }
        EXPECT_EQ(depth, 0) << round;
        EXPECT_EQ(begins, round + 1) << round;
        EXPECT_EQ(ends, round + 1) << round;
        EXPECT_EQ(reported, snapshot() != before) << round;
        if (HasFailure())
            return;
    }
}

TEST_F(LayerPanelTest, AShapeOnAMissingLayerHidesNoOtherShape)
{
    // A damaged file can name a layer the document does not have.
    TShape* orphan = Add(99);
    // The orphan is already first in the list, so building rows must not stop at it and lose these
    // two.
    Add(0);
    Add(0);
    orphan->SetName(QStringLiteral("orphan"));
    Ed.RefreshProxyLayers();
    const TLayerTree& t = GlobalLayerTree();
    // The orphan keeps its entry in Shapes although it gets no row.
    ASSERT_EQ(t.Shapes.size(), 3u);
    // The layer row and its two shapes; the orphan has no row.
    ASSERT_EQ(t.Items.size(), 3u);
    EXPECT_TRUE(t.Items[0]->isLayer);
    for (size_t i = 1; i < 3; ++i) {
        ASSERT_FALSE(t.Items[i]->isLayer);
        EXPECT_NE(t.Items[i]->ShapeRef->Src.Get(), orphan);
    }
}
