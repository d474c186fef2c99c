#pragma once
// A document editor with one new document made current and the layers panel model cleared, for the
// tests of the layers panel and its model; shapes are added to a layer by id.
#include "document/DocFixtures.h"
#include "document/LayerTreeProxy.h"
#include "document/ShapeDocEditor.h"
#include <gtest/gtest.h>

class LayerDocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetShapeUnitState();
        GlobalLayerTree().ClearAll();
        auto doc = MakeRef<TShapeDoc>();
        Doc = doc.Get();
        Ed.MDocAddDoc(doc.Detach());
        Ed.SetCurrDoc(TRefObj::Borrow(Doc));
    }
    void TearDown() override
    {
        GlobalLayerTree().OnUserTreeChanged = nullptr;
        GlobalLayerTree().OnUserSelChanged = nullptr;
        GlobalLayerTree().ClearAll();
        ResetShapeUnitState();
    }
    // A 1 mm square on the layer (or as given), appended to the document's shapes.
    TShape* Add(int32_t layer, float size = 1, uint32_t col = 0xFF0000FF)
    {
        auto s = MakeRectShape(0, 0, size, size, col);
        s->SetLayerID(layer);
        TShape* raw = s.Get();
        Doc->ShapeList()->Add(s.Detach());
        return raw;
    }
    TLayer* LayerAt(int32_t i) const { return Doc->LayerList()->ItemAs<TLayer>(i); }

    TShapeDocEditor Ed;
    TShapeDoc* Doc = nullptr;
};
