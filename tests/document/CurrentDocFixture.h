#pragma once
// A test with a current document: a new document made current in the test's own document editor,
// the shape unit's state reset first.
#include "DocFixtures.h"
#include "document/ShapeBase.h"
#include "document/ShapeDocEditor.h"
#include <gtest/gtest.h>

class TCurrentDocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetShapeUnitState();
        auto doc = MakeRef<TShapeDoc>();
        Doc = doc.Get();
        Ed.MDocAddDoc(doc.Detach());
        Ed.SetCurrDoc(TRefObj::Borrow(Doc));
    }
    // Adds S to the document's list, selected unless told otherwise.
    TShape* Add(TRefPtr<TShape> s, bool selected = true)
    {
        s->Selected = selected;
        TShape* raw = s.Get();
        Doc->ShapeList()->Add(s.Detach());
        return raw;
    }
    TRefList& List() { return *Doc->ShapeList(); }

    TShapeDocEditor Ed;
    TShapeDoc* Doc = nullptr;
};
