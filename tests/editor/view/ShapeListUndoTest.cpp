// The shape-list change bracket through a stand-in frame: what it asks of the frame when a bracket
// is aborted and when its step is undone, which the frame's own tests see only through its effects.
#include "../../document/DocFixtures.h"
#include "document/DocUndo.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "../FakeEditorHost.h"
#include "editor/view/ShapeListUndo.h"
#include "editor/view/ViewHost.h"
#include "editor/view/ShapeTwins.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The working list is the current document's; every call the bracket makes of the frame is logged.
class TFakeUndoFrame : public TFakeEditorHost, public IViewHost {
public:
    std::vector<std::string> Log;

    TFakeUndoFrame() { CurrentColor = 0xFF000000; }
    void BeginChange(bool) override { Log.push_back("host Begin"); }
    void BeginSelectionChange() override { Log.push_back("host BeginSelection"); }
    void BeginAddingShapes(bool) override { Log.push_back("host BeginAdding"); }
    void EndChange(bool) override { Log.push_back("host End"); }
    void AbortChange() override { Log.push_back("host Abort"); }
    void DoSelectionChanged() override { Log.push_back("SelectionChanged"); }
    void doRedraw() override { Log.push_back("Redraw"); }
    void SetEditMode(TEditMode) override { Log.push_back("SetEditMode"); }
    void StoreEditMode(TEditMode M) override
    {
        Mode = M;
        Log.push_back("StoreEditMode " + std::to_string(int(M)));
    }
    void RecountSelection() override { Log.push_back("RecountSelection"); }
    void RebuildTransformBox(bool ShowInfo) override { Log.push_back(ShowInfo ? "Box shown" : "Box hidden"); }

    // IViewHost: the bracket's part is logged, the selection pointer's is not used.
    void UpdateUndoButtons() override { Log.push_back("UndoButtons"); }
    void SetCursor(TCursor) override {}
    std::unique_ptr<TDrawState> MakeDrawState() const override { return nullptr; }
    TShape* ShapeAtPoint(float, float) override { return nullptr; }
    bool IsShapeSelectable(TShape*) override { return false; }
    bool TightSelMode() const override { return false; }
    bool SetProperty(const TData*) override { return false; }
    void RepaintCutThumbs() override {}
    uint32_t FinishedBackgroundPixel(int32_t, int32_t) override { return 0; }
};

class ShapeListUndoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreeGlobalDocEditor();
        TShapeDocEditor& ed = EnsureGlobalDocEditor();
        Frame.Doc = &ed;
        auto doc = MakeRef<TShapeDoc>();
        Doc = doc.Get();
        Frame.List = doc->ShapeList();
        ed.MDocAddDoc(doc.Detach());
        ed.SetCurrDoc(TRefObj::Borrow(Doc));
        // The node editing's part after an undo is logged too.
        Undo.SetToolsAfterUndo([this](TShapeUndo* Step) { Frame.Log.push_back(Step ? "SyncTools step" : "SyncTools"); });
    }
    void TearDown() override
    {
        Undo.ReleaseSnapshots();
        FreeGlobalDocEditor();
    }
    TShape* Add(float x, bool Selected)
    {
        TRefPtr<TBezierShape> s = MakeRectShape(x, 0, x + 10, 10);
        s->Selected = Selected;
        AddShapeOwned(*Frame.List, TRefPtr<TShape>(s));
        return s.Get();
    }

    TShapeDoc* Doc = nullptr;
    TFakeUndoFrame Frame;
    TShapeListUndo Undo{Frame, Frame};
};

} // namespace

TEST_F(ShapeListUndoTest, AnAbortPutsTheOpeningsListAndEditModeBackWithoutEnteringTheMode)
{
    TShape* kept = Add(0, true);
    Undo.BeginChange(false);
    Undo.BeginChange(false); // nested: only the outermost one acts
    Add(20, false);
    kept->Selected = false;
    Frame.Mode = TEditMode::Node;
    Frame.Log.clear();

    Undo.AbortChange();
    EXPECT_EQ(Undo.OpenBrackets(), 1);
    EXPECT_TRUE(Frame.Log.empty());
    EXPECT_EQ(Frame.List->Count(), 2);

    Undo.AbortChange();
    EXPECT_EQ(Undo.OpenBrackets(), 0);
    // The mode goes back as a field (the frame's SetEditMode would leave and enter tools), then the
    // selection is counted again and the box shown for the selected shape, all redrawn.
    EXPECT_EQ(Frame.Log, (std::vector<std::string>{"StoreEditMode " + std::to_string(int(TEditMode::Object)),
                                                   "RecountSelection", "Box shown", "Redraw"}));
    EXPECT_EQ(Frame.Mode, TEditMode::Object);
    ASSERT_EQ(Frame.List->Count(), 1);
    // The list holds a copy of its own of the opening's shape, selected as it was then.
    EXPECT_TRUE(ShapeAt(*Frame.List, 0)->Selected);
    EXPECT_EQ(Doc->UndoList()->Count(), 0);
}

TEST_F(ShapeListUndoTest, AnUndoneStepPutsBackItsModeAndToolsAndTheListCopiesOnlyTheChangedShape)
{
    TShape* still = Add(0, false);
    TShape* moved = Add(20, true);
    Undo.BeginSelectionChange();
    Frame.Mode = TEditMode::Node;
    TPosVector t = IdentityPosVector;
    t.OriginPt = TPointF(5, 0);
    moved->Transform(t);
    Frame.Log.clear();
    Undo.EndChange(true);
    EXPECT_EQ(Frame.Log, std::vector<std::string>{"UndoButtons"});
    ASSERT_EQ(Doc->UndoList()->Count(), 1);

    auto* step = static_cast<TShapeUndo*>(Doc->UndoList()->Extract(0));
    Doc->RedoList()->Add(step);
    Frame.Log.clear();
    step->IsPerformingRedo = false;
    step->Apply(false);
    EXPECT_EQ(Frame.Log, (std::vector<std::string>{"SelectionChanged",
                                                   "StoreEditMode " + std::to_string(int(TEditMode::Object)),
                                                   "SyncTools step", "Redraw"}));
    // The unchanged shape comes back as the list's own shape; only the moved one is copied.
    EXPECT_EQ(Undo.LastChangeCopies().Shapes, 1);
    ASSERT_EQ(Frame.List->Count(), 2);
    auto* sl = static_cast<TShapeUndoShapeList*>(step);
    EXPECT_EQ(ShapeAt(*Frame.List, 0), still);
    EXPECT_NE(ShapeAt(*Frame.List, 1), ShapeAt(*sl->OldList(), 1));
    EXPECT_TRUE(SameShapeState(*ShapeAt(*Frame.List, 1), *ShapeAt(*sl->OldList(), 1)));

    // A command's own call copies nothing and leaves the mode alone.
    Frame.Log.clear();
    Undo.AfterUndo(nullptr);
    EXPECT_EQ(Frame.Log, (std::vector<std::string>{"SelectionChanged", "SyncTools", "Redraw"}));
}
