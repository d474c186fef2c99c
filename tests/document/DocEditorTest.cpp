// The document editor: documents, hit and draw rules, hide and lock, the layers panel round trip,
// queries, bounds, the clipboard check and the tool box's hint.
#include "DocFixtures.h"
#include "document/LayerTreeProxy.h"
#include "document/ShapeDocEditor.h"
#include "document/TextShapes.h"
#include "document/warp/WarpPresets.h"
#include "document/warp/WarpShape.h"
#include "document/WarpedShape.h"
#include "foundation/hub/Datalists.h"
#include "foundation/hub/MessageBus.h"
#include "foundation/hub/PropertyHub.h"
#include "render/canvas/PageSizeDrawer.h"
#include "render/canvas/PrinterMetrics.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Fixture that gives a test one editor with one current document. The shape unit, paper sizes,
// property hub and layer tree live outside the editor, so they are reset around each test. Doc is
// a plain pointer, valid while the editor holds the document. Ed is a member and is destroyed
// after TearDown has run.
class DocEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process-wide state is reset before the document is made, because CreateNewDoc writes
        // the default paper size, and cut mode or rows left by an earlier test would change the
        // results.
        ResetShapeUnitState();
        ResetPaperSizes();
        ResetGlobalPropertyHub();
        GlobalLayerTree().ClearAll();
        auto doc = Ed.CreateNewDoc();
        Doc = doc.Get();
        // Detach passes the creating share to the editor's list and leaves doc empty, which is why
        // Doc was taken first. SetCurrDoc takes a share of its own, so Borrow adds one for it.
        Ed.MDocAddDoc(doc.Detach());
        Ed.SetCurrDoc(TRefObj::Borrow(Doc));
    }
    void TearDown() override
    {
        // The panel rows refer to shapes, so they are dropped here while the editor and its
        // documents still exist.
        GlobalLayerTree().ClearAll();
        ResetShapeUnitState();
        ResetPaperSizes();
    }

    // Appends a shape to the current document; the document holds it.
    TShape* Add(TRefPtr<TShape> s, int32_t layer = 0)
    {
        // The raw pointer is taken before Detach empties s. It stays usable as long as the shape
        // is in the list, so it must not be used after the list is emptied or the shape deleted.
        TShape* raw = s.Get();
        raw->SetLayerID(layer);
        Doc->ShapeList()->Add(s.Detach());
        return raw;
    }
    TLayer* AddLayer(int32_t id)
    {
        // A new document already has one layer, so the first layer added here is at index 1 and
        // shapes added with the default layer id 0 belong to the one before it.
        auto l = MakeRef<TLayer>();
        l->LayerID = id;
        TLayer* raw = l.Get();
        Doc->LayerList()->Add(l.Detach());
        return raw;
    }
    TLayer* LayerAt(int32_t i) const { return Doc->LayerList()->ItemAs<TLayer>(i); }

    TShapeDocEditor Ed;
    TShapeDoc* Doc = nullptr;
};

TRefPtr<TShape> Rect(float x0, float y0, float x1, float y1, uint32_t col = 0xFF0000FF)
{
    return TRefPtr<TShape>(MakeRectShape(x0, y0, x1, y1, col));
}

} // namespace

// --- Documents ----------------------------------------------------------------------------------------

TEST_F(DocEditorTest, NewDocumentTakesTheMatFromThePreferences)
{
    Ed.Prefs().DefUseMat = true;
    Ed.Prefs().DefPageWidth = 300;
    Ed.Prefs().DefPageHeight = 600;
    auto doc = Ed.CreateNewDoc();
    EXPECT_TRUE(DefaultPaperSize().Enabled);
    EXPECT_TRUE(DefaultPaperSize().IsMat);
    EXPECT_TRUE(doc->pSDD()->UseMat);
    EXPECT_EQ(doc->pSDD()->MatWidthMM, 300.0f);
    EXPECT_EQ(doc->pSDD()->MatHeightMM, 600.0f);
    // The count of one is the fixture's document. The caller of CreateNewDoc keeps the new
    // document until it is passed to MDocAddDoc.
    EXPECT_EQ(Ed.MDocList().Count(), 1); // not added

    Ed.Prefs().DefUseMat = false;
    EXPECT_FALSE(Ed.CreateNewDoc()->pSDD()->UseMat);
}

TEST_F(DocEditorTest, OpenDocumentsAreFoundByIdAndByFileNameInAnyCase)
{
    Doc->SetDocFilename(QStringLiteral("/tmp/Sign.KVR"));
    auto other = MakeRef<TShapeDoc>();
    other->SetDocFilename(QStringLiteral("/tmp/other.kvr"));
    TShapeDoc* o = other.Get();
    // The flag is raised first so that finding it false afterwards can only be the effect of
    // adding the document.
    Ed.SetDocTabsValid(true);
    Ed.MDocAddDoc(other.Detach());
    EXPECT_FALSE(Ed.DocTabsValid());
    EXPECT_EQ(Ed.GetMDocByFilename(QStringLiteral("/TMP/sign.kvr")), Doc);
    EXPECT_EQ(Ed.GetMDocByFilename(QString()), nullptr);
    EXPECT_EQ(Ed.GetMDocByDocID(o->DocID()), o);
    EXPECT_EQ(Ed.GetMDocByDocID(-1), nullptr);

    // An extra share keeps the document alive after it leaves the list, since its count and id are
    // still read below. The Release at the end of the test gives this share back.
    TRefObj::Borrow(o);
    const int32_t before = o->RefCount();
    Ed.SetDocTabsValid(true);
    Ed.MDocRemDoc(o);
    EXPECT_EQ(o->RefCount(), before - 1);
    EXPECT_FALSE(Ed.DocTabsValid());
    EXPECT_EQ(Ed.GetMDocByDocID(o->DocID()), nullptr);
    // Raised again so that a second removal which wrongly cleared the flag would show.
    Ed.SetDocTabsValid(true);
    Ed.MDocRemDoc(o); // not listed any more: nothing happens
    EXPECT_TRUE(Ed.DocTabsValid());
    o->Release();
}

TEST_F(DocEditorTest, SettingTheCurrentDocumentAgainGivesTheSurplusShareBack)
{
    // The count includes the list's share and the current document's share. Setting the same
    // document again brings in one more, so an unchanged count means that one was given back.
    const int32_t held = Doc->RefCount();
    Ed.SetCurrDoc(TRefObj::Borrow(Doc));
    EXPECT_EQ(Doc->RefCount(), held);
    EXPECT_EQ(Ed.CurrShapeList(), Doc->ShapeList());

    // With no current document its share is gone, but the list still holds the document, so Doc
    // can still be read.
    Ed.SetCurrDoc(nullptr);
    EXPECT_EQ(Doc->RefCount(), held - 1);
    EXPECT_EQ(Ed.CurrShapeList(), nullptr);
    EXPECT_FALSE(Ed.IsValid());
}

// --- Hit and draw rules -------------------------------------------------------------------------------

TEST_F(DocEditorTest, NothingIsHitOutsideCutModeWithoutAShapeButEverythingInCutMode)
{
    Ed.BeginCanHit();
    EXPECT_FALSE(Ed.CanHit(nullptr));
    EXPECT_FALSE(Ed.CanDrw(nullptr));
    Ed.SetIsCutMode(true);
    EXPECT_TRUE(ShapeUnit().GlobalCutMode);
    EXPECT_TRUE(GlobalPropertyHub().StateHasChanged());
    Ed.BeginCanHit();
    EXPECT_TRUE(Ed.CanHit(nullptr));
    // In cut mode a lock does not stop a hit, unlike outside it, where a locked shape is drawn but
    // not hit.
    TShape* s = Add(Rect(0, 0, 10, 10));
    s->SetIsLocked(true);
    EXPECT_TRUE(Ed.CanHit(s));
}

// Hidden, on the layer or on the shape, stops both drawing and hitting, while locked stops hitting
// only. Each row sets a single flag, so a failure points at one rule.
TEST_F(DocEditorTest, LayerAndShapeFlagsDecideDrawingAndHitting)
{
    struct TCase {
        const char* name;
        bool layerLocked, layerHidden, shapeLocked, shapeHidden;
        bool draw, hit;
    };
    const TCase cases[] = {
        {"plain", false, false, false, false, true, true},
        {"locked layer", true, false, false, false, true, false},
        {"hidden layer", false, true, false, false, false, false},
        {"locked shape", false, false, true, false, true, false},
        {"hidden shape", false, false, false, true, false, false},
    };
    TLayer* l = AddLayer(7);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying the list leaves one shape per case. The pointer from the previous round is dead
        // from here on.
        Doc->ShapeList()->FreeRefs();
        TShape* s = Add(Rect(0, 0, 10, 10), 7);
        l->IsLocked = c.layerLocked;
        l->IsHidden = c.layerHidden;
        s->SetIsLocked(c.shapeLocked);
        s->SetIsHidden(c.shapeHidden);
        // Must follow the flag changes, because layer flags are remembered between calls of
        // BeginCanHit. Without it the hidden layer case could be answered with the flags of the
        // locked layer case before it.
        Ed.BeginCanHit();
        EXPECT_EQ(Ed.CanDrw(s), c.draw);
        EXPECT_EQ(Ed.CanHit(s), c.hit);
    }
}

TEST_F(DocEditorTest, LayerFlagsAreReadAgainAfterBeginCanHit)
{
    TLayer* l = AddLayer(7);
    TShape* s = Add(Rect(0, 0, 10, 10), 7);
    Ed.BeginCanHit();
    EXPECT_TRUE(Ed.CanHit(s));
    l->IsLocked = true;
    EXPECT_TRUE(Ed.CanHit(s)); // cached for the walk
    Ed.BeginCanHit();
    EXPECT_FALSE(Ed.CanHit(s));
}

// --- Selection ----------------------------------------------------------------------------------------

TEST_F(DocEditorTest, SelectionOperationsSelectExactlyTheirShapesAndReport)
{
    // The two shapes differ in both tool and layer, so selecting tool 2, toggling and selecting
    // layer 0 each leave exactly one of them selected, and a wrong match is seen at once.
    TShape* cut = Add(Rect(0, 0, 10, 10));
    cut->SetToolNo(2);
    TShape* fold = Add(Rect(0, 0, 10, 10), 3);
    fold->SetToolNo(1);
    int reports = 0;
    Ed.OnSelectionUpdated = [&](TShapeDocEditor* sender) {
        EXPECT_EQ(sender, &Ed);
        ++reports;
    };
    Ed.UpdateSel_SelectTool(2);
    EXPECT_TRUE(cut->Selected);
    EXPECT_FALSE(fold->Selected);
    Ed.UpdateSel_Toggle();
    EXPECT_FALSE(cut->Selected);
    EXPECT_TRUE(fold->Selected);
    Ed.UpdateSel_SelLayerID(0);
    EXPECT_TRUE(cut->Selected);
    EXPECT_FALSE(fold->Selected);
    Ed.UpdateSel_SelectAll();
    EXPECT_EQ(Ed.GetSelectedItems().size(), 2u);
    // One report came from each of the four calls: select tool, toggle, select layer and select
    // all.
    EXPECT_EQ(reports, 4);

    // Everything is selected at this point. Deselecting the locked shape leaves only the other one
    // selected, so the deletion below removes that one and keeps fold.
    fold->SetIsLocked(true);
    EXPECT_EQ(Ed.UnSelectLockedShapes(Doc->ShapeList()), 1);
    EXPECT_FALSE(fold->Selected);
    EXPECT_EQ(Ed.UnSelectLockedShapes(nullptr), 0);

    Ed.DeleteAndFreeSelection();
    ASSERT_EQ(Doc->ShapeList()->Count(), 1);
    EXPECT_EQ(ShapeAt(*Doc->ShapeList(), 0), fold);
}

// --- Hide and lock ------------------------------------------------------------------------------------

TEST_F(DocEditorTest, HidingNothingStillRunsTheWholeChangeFrame)
{
    Add(Rect(0, 0, 10, 10));
    QStringList calls;
    Ed.OnBeginShapeChange = [&](bool v) { calls << QStringLiteral("begin %1").arg(v); };
    Ed.OnEndShapeChange = [&](bool v) { calls << QStringLiteral("end %1").arg(v); };
    // The handler gets a null editor here, whereas the selection operations pass the editor
    // itself. Handlers must therefore not rely on the argument.
    Ed.OnSelectionUpdated = [&](TShapeDocEditor* s) { calls << (s ? "sel editor" : "sel nil"); };
    Ed.OnDoRedraw = [&] { calls << "redraw"; };
    Ed.UA_HideSelected();
    EXPECT_EQ(calls, (QStringList{"begin 0", "end 0", "sel nil", "redraw"}));
    EXPECT_TRUE(GlobalPropertyHub().StateHasChanged());
}

TEST_F(DocEditorTest, HideLockAndTheirUndoingReportOnlyRealChanges)
{
    TShape* a = Add(Rect(0, 0, 10, 10));
    TShape* b = Add(Rect(0, 0, 10, 10));
    a->Selected = true;
    // Holds the argument of the latest OnEndShapeChange, which tells whether the operation altered
    // anything. It is overwritten by each call, so it has to be checked before the next one.
    bool changed = false;
    Ed.OnEndShapeChange = [&](bool v) { changed = v; };
    Ed.UA_HideSelected();
    EXPECT_TRUE(changed);
    EXPECT_TRUE(a->IsHidden());
    EXPECT_FALSE(b->IsHidden());
    // The shape is still selected but already hidden, so a second hide changes nothing and reports
    // false.
    Ed.UA_HideSelected();
    EXPECT_FALSE(changed);
    Ed.UA_LockSelected();
    EXPECT_TRUE(changed && a->IsLocked() && !b->IsLocked());
    Ed.UA_UnhideAll();
    EXPECT_TRUE(changed);
    EXPECT_FALSE(a->IsHidden());
    Ed.UA_UnlockAll();
    EXPECT_TRUE(changed);
    Ed.UA_UnlockAll();
    EXPECT_FALSE(changed);

    // The previous call reported false, so no lock was left. A true now can only come from the
    // layer, which shows that unlocking covers layers as well as shapes.
    LayerAt(0)->IsLocked = true; // the only locked item
    Ed.UA_UnlockAll();
    EXPECT_TRUE(changed);
    EXPECT_FALSE(LayerAt(0)->IsLocked);
}

// --- Layers panel -------------------------------------------------------------------------------------

TEST_F(DocEditorTest, RefreshWithNoActiveLayerActivatesTheLast)
{
    AddLayer(1);
    ASSERT_EQ(Doc->LayerList()->Count(), 2);
    Ed.RefreshProxyLayers();
    TLayerTree& t = GlobalLayerTree();
    ASSERT_EQ(t.Layers.size(), 2u);
    // No layer was active before the refresh, so it picks the last of the two and sets the flag in
    // the document as well as in the panel.
    EXPECT_FALSE(LayerAt(0)->IsActive);
    EXPECT_TRUE(LayerAt(1)->IsActive);
    EXPECT_TRUE(t.Layers[1]->IsActive);
    EXPECT_EQ(t.ActiveLayer(), t.Layers[1].get());
    EXPECT_EQ(t.Layers[0]->Name, QStringLiteral("Layer 1"));
    EXPECT_EQ(t.Layers[1]->Name, QStringLiteral("Layer 2"));
}

TEST_F(DocEditorTest, RefreshDoesNothingInCutMode)
{
    Add(Rect(0, 0, 10, 10));
    // Outside cut mode the same refresh would fill the shape rows and activate a layer. Here
    // neither happens, so the document is left as it was.
    Ed.SetIsCutMode(true);
    Ed.RefreshProxyLayers();
    EXPECT_TRUE(GlobalLayerTree().Shapes.empty());
    EXPECT_FALSE(LayerAt(0)->IsActive);
}

// The tool number names plain shapes only: tool 2 gives "Cut Contour" for a rectangle, but a
// picture or text with tool 2 keeps the name of its kind. The type tells a picture with a cut line
// (3) from one without (2).
TEST_F(DocEditorTest, UnnamedShapesShowTheirKindAndType)
{
    struct TCase {
        TRefPtr<TShape> shape;
        int32_t tool;
        const char* name;
        int32_t type;
    };
    const ISharedBM bm = MakePicture(4, 4, 1);
    auto pageMarks = MakeRef<TGroupShape>();
    pageMarks->SetGroupType(GroupTypePageMarks);
    TReleaseList members;
    members.Add(MakeRectShape(0, 0, 1, 1).Detach());
    std::vector<TCase> cases;
    cases.push_back({Rect(0, 0, 1, 1), 0, "Shape", 0});
    cases.push_back({Rect(0, 0, 1, 1), 2, "Cut Contour", 0});
    cases.push_back({Rect(0, 0, 1, 1), 1, "Fold Contour", 0});
    cases.push_back({Rect(0, 0, 1, 1), 5, "Die-Cut Contour", 0});
    cases.push_back({TRefPtr<TShape>(MakeRef<TGroupShape>()), 0, "Group", 4});
    cases.push_back({TRefPtr<TShape>(pageMarks), 0, "Page marks", 1});
    cases.push_back({TRefPtr<TShape>(MakeLogo(bm, false)), 2, "Image", 2});
    cases.push_back({TRefPtr<TShape>(MakeLogo(bm, true)), 2, "Image", 3});
    cases.push_back(
        {TRefPtr<TShape>(MakeRef<TLogoGroup>(MakeRectCurve(0, 0, 1, 1), &members)), 0, "Logo Group", 3});
    cases.push_back({TRefPtr<TShape>(MakeRef<TSimpleText>(MakeRectCurve(0, 0, 1, 1))), 2, "Text", 0});
    cases.push_back({TRefPtr<TShape>(MakeRef<TSimpleArcText>(MakeRectCurve(0, 0, 1, 1))), 0, "Arc-Text", 0});
    cases.push_back({TRefPtr<TShape>(MakeRef<TSimplePathText>(MakeRectCurve(0, 0, 1, 1))), 0, "Text", 0});
    const char* warpNames[] = {"Mesh Warp", "Globe Warp", "Flag Warp", "Tube Warp",
                               "Arc Warp",  "3D Warp",    "Cone Warp", "Distortion"};
    // There are eight warp types but the preset index wraps at six, and the type is then set by
    // hand. For w = 7 preset 1 is built, the type becomes 7 and the name must be "Distortion", so
    // the name follows the type and not the preset.
    for (int32_t w = 0; w <= 7; ++w) {
        auto group = MakeRef<TWarpedGroup>();
        TRefPtr<TWarpShape> warp =
            MakePresetWarp(static_cast<TWarpPreset>(w % 6), MakeBoundsXY(0, 0, 1, 1));
        warp->SetWarpType(w);
        group->SetWarp(warp);
        cases.push_back({TRefPtr<TShape>(group), 0, warpNames[w], 5});
    }
    for (TCase& c : cases) {
        c.shape->SetToolNo(c.tool);
        // Passes a copy of the pointer, so the table keeps its own share and the row's source can
        // be compared with it later.
        Add(c.shape);
    }
    // A name that was set wins over the name of the kind. This shape is added last, hence the
    // extra row and the check of the last one.
    TShape* named = Add(Rect(0, 0, 1, 1));
    named->SetName(QStringLiteral("my sign"));
    Ed.RefreshProxyLayers();
    const TLayerTree& t = GlobalLayerTree();
    ASSERT_EQ(t.Shapes.size(), cases.size() + 1);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(t.Shapes[i]->Name, QString::fromLatin1(cases[i].name));
        EXPECT_EQ(t.Shapes[i]->ShapeType, cases[i].type);
        EXPECT_EQ(t.Shapes[i]->Src.Get(), cases[i].shape.Get());
    }
    EXPECT_EQ(t.Shapes.back()->Name, QStringLiteral("my sign"));
}

TEST_F(DocEditorTest, ASelectedShapeClearsTheLayerSelection)
{
    // The layer and the shape are both selected before the refresh. The shape wins, and the layer
    // loses its selection in the document too, not just in the panel.
    LayerAt(0)->Selected = true;
    Add(Rect(0, 0, 1, 1))->Selected = true;
    Ed.RefreshProxyLayers();
    EXPECT_FALSE(LayerAt(0)->Selected);
    EXPECT_FALSE(GlobalLayerTree().Layers[0]->Selected);
    EXPECT_TRUE(GlobalLayerTree().Shapes[0]->Selected);
}

TEST_F(DocEditorTest, DroppingALayerAboveTheFirstRowMovesItToTheTop)
{
    TLayer* top = LayerAt(0);
    TLayer* moved = AddLayer(1);
    moved->LayerName = QStringLiteral("Back");
    TShape* a = Add(Rect(0, 0, 1, 1), 0);
    TShape* b = Add(Rect(0, 0, 1, 1), 1);
    Ed.RefreshProxyLayers();
    TLayerTree& t = GlobalLayerTree();
    const int32_t row = 2; // layer 0, its shape, then layer 1
    ASSERT_TRUE(t.Items[row]->isLayer);
    ASSERT_TRUE(t.DragDropLayerItem(row, 0));
    // The drop reorders the panel only. This call carries the new order back to the document's
    // layers and shapes.
    Ed.RebuildShapeListZOrderFromProxy();
    EXPECT_EQ(LayerAt(0), moved);
    EXPECT_EQ(LayerAt(1), top);
    EXPECT_EQ(moved->LayerName, QStringLiteral("Back"));
    EXPECT_EQ(top->LayerName, QString()); // the default name is not written back: it follows the language
    // The shapes follow their layers.
    ASSERT_EQ(Doc->ShapeList()->Count(), 2);
    EXPECT_EQ(ShapeAt(*Doc->ShapeList(), 0), b);
    EXPECT_EQ(ShapeAt(*Doc->ShapeList(), 1), a);
    // LayerIndex is the position of the shape's layer, not its id: b keeps layer id 1 but gets
    // index 0, because that layer is now first.
    EXPECT_EQ(b->LayerIndex, 0);
    EXPECT_EQ(a->LayerIndex, 1);
}

TEST_F(DocEditorTest, PanelEditsOfShapeRowsReachTheShapes)
{
    TShape* a = Add(Rect(0, 0, 1, 1));
    TShape* b = Add(Rect(0, 0, 1, 1));
    Ed.RefreshProxyLayers();
    TLayerTree& t = GlobalLayerTree();
    t.Shapes[0]->Hidden = true;
    t.Shapes[1]->Locked = true;
    t.Shapes[1]->Name = QStringLiteral("renamed");
    // Only the index values are exchanged, while the rows keep their places in Shapes. The rebuild
    // orders by index, so b comes first, and the edits of each row must still reach the shape it
    // stands for.
    std::swap(t.Shapes[0]->index, t.Shapes[1]->index);
    Ed.RebuildShapeListZOrderFromProxy();
    EXPECT_TRUE(a->IsHidden());
    EXPECT_TRUE(b->IsLocked());
    EXPECT_EQ(b->Name(), QStringLiteral("renamed"));
    EXPECT_EQ(ShapeAt(*Doc->ShapeList(), 0), b);
}

TEST_F(DocEditorTest, PanelSelectionSelectsShapesAndSetsTheActiveLayer)
{
    AddLayer(1);
    TShape* a = Add(Rect(0, 0, 1, 1));
    TShape* b = Add(Rect(0, 0, 1, 1), 1);
    // Selected beforehand, so the test also shows that a plain click on the row of a takes the
    // selection away from b.
    b->Selected = true;
    Ed.RefreshProxyLayers();
    TLayerTree& t = GlobalLayerTree();
    // Results that ClickCellBtn hands back through references. This test does not need them.
    bool tree = false, sel = false;
    ASSERT_TRUE(t.ClickCellBtn(1, ltcName, 0, tree, sel)); // the row of a
    t.Layers[0]->Locked = true;
    t.SetActiveLayer(t.Layers[0].get());
    EXPECT_TRUE(Ed.UpdateLayerSelectionFromProxy());
    EXPECT_TRUE(a->Selected);
    EXPECT_FALSE(b->Selected);
    EXPECT_TRUE(LayerAt(0)->IsActive);
    EXPECT_FALSE(LayerAt(1)->IsActive);
    EXPECT_TRUE(LayerAt(0)->IsLocked);

    Ed.SetCurrDoc(nullptr);
    EXPECT_FALSE(Ed.UpdateLayerSelectionFromProxy());
}

TEST_F(DocEditorTest, ZOrderIsRenumberedThroughGroups)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(Rect(0, 0, 1, 1));
    g->AddChild(Rect(0, 0, 1, 1));
    Add(Rect(0, 0, 1, 1));
    Add(TRefPtr<TShape>(g));
    TShape* last = Add(Rect(0, 0, 1, 1));
    // Numbering starts at 0 and goes into a group before passing on: first shape 0, group 1, its
    // children 2 and 3, last shape 4. The result, 5, is the next free number.
    EXPECT_EQ(Ed.RecalcZOrder(), 5);
    EXPECT_EQ(g->Zorder, 1);
    EXPECT_EQ(g->GetChild(1)->Zorder, 3);
    EXPECT_EQ(last->Zorder, 4);
}

// --- Queries ------------------------------------------------------------------------------------------

TEST_F(DocEditorTest, JobColoursAreDistinctOpaqueAndAscending)
{
    // Differs from the next colour only in the top byte. Both become 0xFFFF0000, so the list has
    // two entries, with 0xFF00FF00 first as the smaller number.
    Add(Rect(0, 0, 1, 1, 0x00FF0000));
    Add(Rect(0, 0, 1, 1, 0xFFFF0000));
    auto g = MakeRef<TGroupShape>();
    g->AddChild(Rect(0, 0, 1, 1, 0xFF00FF00));
    g->SetCol(0xFF00FF00);
    Add(TRefPtr<TShape>(g));
    EXPECT_EQ(Ed.ExtractJobColors(), (std::vector<uint32_t>{0xFF00FF00, 0xFFFF0000}));
    EXPECT_TRUE(Ed.ExtractSelectedJobColors().empty());
}

TEST_F(DocEditorTest, ShapesOnThePageCountOnlyTheActiveColourInCutMode)
{
    // The default page drawer's inner area is the 304.8 x 381 mm mat.
    Add(Rect(400, 0, 410, 10, 0xFF0000FF)); // off the mat
    EXPECT_FALSE(Ed.IsAnyShapesOnPage());
    Add(Rect(10, 10, 20, 20, 0xFFFF0000));
    EXPECT_TRUE(Ed.IsAnyShapesOnPage());
    Ed.SetIsCutMode(true);
    // The one shape of this colour starts at x = 400, beyond the mat's 304.8. The shape on the mat
    // has the other colour and no longer counts, so the answer turns false.
    Ed.SetActiveCol(0xFF0000FF);
    EXPECT_FALSE(Ed.IsAnyShapesOnPage());
    Ed.SetActiveCol(0xFFFF0000);
    EXPECT_TRUE(Ed.IsAnyShapesOnPage());
}

TEST_F(DocEditorTest, PageTypeFollowsModeAndJobKind)
{
    Ed.RecalcDocPageType();
    EXPECT_EQ(Doc->PageType(), TShapePageType::Unknown);
    EXPECT_FALSE(Doc->IsCutJob());
    Add(Rect(0, 0, 1, 1));
    Ed.RecalcDocPageType();
    EXPECT_EQ(Doc->PageType(), TShapePageType::CutOnly);
    Doc->SetIsArmsLogo(true);
    Ed.RecalcDocPageType();
    EXPECT_EQ(Doc->PageType(), TShapePageType::PrintAndCut);
    // In cut mode the logo flag is not enough for print and cut, so the type falls back to cut
    // only. The job flag set below brings print and cut back even in this mode.
    Ed.SetIsCutMode(true);
    Ed.RecalcDocPageType();
    EXPECT_EQ(Doc->PageType(), TShapePageType::CutOnly);
    EXPECT_TRUE(Doc->IsCutJob());
    Doc->SetIsArmsJob(true);
    Ed.RecalcDocPageType();
    EXPECT_EQ(Doc->PageType(), TShapePageType::PrintAndCut);
}

TEST_F(DocEditorTest, AllShapeRefsOpenGroupsButLeaveMarkGroupsOut)
{
    TShape* plain = Add(Rect(0, 0, 1, 1));
    auto g = MakeRef<TGroupShape>();
    TRefPtr<TShape> held = Rect(0, 0, 1, 1);
    // Taken before the move empties held. The result lists this child in place of its group, while
    // the child of the marks group is missing altogether.
    TShape* child = held.Get();
    g->AddChild(std::move(held));
    Add(TRefPtr<TShape>(g));
    auto marks = MakeRef<TGroupShape>();
    marks->SetIsArms(true);
    marks->AddChild(Rect(0, 0, 1, 1));
    Add(TRefPtr<TShape>(marks));
    EXPECT_EQ(Ed.GetAllShapeRefs(), (std::vector<TShape*>{plain, child}));
}

TEST_F(DocEditorTest, SelectedShapesThatGiveNoPathAreDeselected)
{
    TShape* path = Add(Rect(0, 0, 1, 1));
    TShape* empty = Add(TRefPtr<TShape>(MakeRef<TGroupShape>()));
    path->Selected = empty->Selected = true;
    // Passing true deselects the shapes that gave no path, here the group without children. With
    // nothing selected the result is null rather than an empty list, so callers have to check it.
    const TRefPtr<TRefList> l = Ed.ExtractSelectedBezierShapes(true);
    ASSERT_TRUE(l);
    ASSERT_EQ(l->Count(), 1);
    EXPECT_NE(ShapeAt(*l, 0), path); // a clone
    EXPECT_TRUE(path->Selected);
    EXPECT_FALSE(empty->Selected);
    path->Selected = false;
    EXPECT_FALSE(Ed.ExtractSelectedBezierShapes(false));
}

TEST_F(DocEditorTest, PasteCompatibilityFollowsModeAndClipboardContents)
{
    const ISharedBM bm = MakePicture(4, 4, 2);
    // Puts a list with a single shape on the clipboard in place of the old contents, and hands
    // over the list's share.
    auto clipboardWith = [&](TRefPtr<TShape> s) {
        auto l = MakeRef<TRefList>();
        l->Add(s.Detach());
        Ed.SetClipboard(l.Detach());
    };
    EXPECT_FALSE(Ed.HasCompatibleCliboard()); // no clipboard
    clipboardWith(TRefPtr<TShape>(MakeLogo(bm, true)));
    Ed.SetIsCutMode(true);
    EXPECT_TRUE(Ed.HasCompatibleCliboard()); // empty document, even in cut mode
    Add(Rect(0, 0, 1, 1));
    EXPECT_FALSE(Ed.HasCompatibleCliboard()); // a logo in cut mode
    Doc->SetIsArmsLogo(true);
    EXPECT_TRUE(Ed.HasCompatibleCliboard());
    Doc->SetIsArmsLogo(false);
    clipboardWith(Rect(0, 0, 1, 1));
    EXPECT_TRUE(Ed.HasCompatibleCliboard());
    Doc->SetIsArmsJob(true);
    EXPECT_FALSE(Ed.HasCompatibleCliboard());
}

// --- Bounds -------------------------------------------------------------------------------------------

TEST_F(DocEditorTest, BoundsOfMatSelectionAndJob)
{
    const TBounds2D inner = Ed.GetInnerMatBounds();
    EXPECT_EQ(inner.Max.X, 304.8f);
    EXPECT_EQ(inner.Max.Y, 381.0f);
    const TBounds2D mat = Ed.GetMatBounds();
    // The outer mat is larger than the inner area by 20 at the left and right and by 35 at the
    // top, so its right edge is 304.8 + 20 = 324.8.
    EXPECT_EQ(mat.Min.X, -20.0f);
    EXPECT_EQ(mat.Min.Y, -35.0f);
    EXPECT_EQ(mat.Max.X, 324.8f);
    EXPECT_FALSE(BoundsValid(Ed.GetSelBounds()));
    // Lies beyond the mat's right edge. The selection and job bounds include it all the same,
    // while the shape bounds leave it out and so stay invalid.
    Add(Rect(500, 10, 520, 20))->Selected = true;
    EXPECT_EQ(Ed.GetSelBounds().Min.X, 500.0f);
    EXPECT_EQ(Ed.GetJobBounds().Max.X, 520.0f);
    EXPECT_FALSE(BoundsValid(Ed.GetShapeBounds())); // off the mat
    EXPECT_FALSE(BoundsValid(TShapeDocEditor::CalcTLShapeBounds(nullptr)));
}

TEST_F(DocEditorTest, AutoWeedBoxNeedsCutModeTheFlagAndShapesOfTheActiveColour)
{
    Add(Rect(10, 10, 20, 30, 0xFFFF0000));
    Add(Rect(50, 50, 60, 60, 0xFF0000FF));
    Ed.SetActiveCol(0xFFFF0000);
    Ed.SetIsCutMode(true);
    EXPECT_FALSE(BoundsValid(Ed.xCalcAutoWeedbox())); // flag off
    Ed.SetAutoweedBox(true);
    // The box is the shape of the active colour grown by 5 on each side: 10 - 5 = 5 and 20 + 5 =
    // 25 across, 10 - 5 = 5 and 30 + 5 = 35 down. Had the other shape counted, the right edge
    // would be 65.
    const TBounds2D b = Ed.xCalcAutoWeedbox();
    EXPECT_EQ(b.Min.X, 5.0f);
    EXPECT_EQ(b.Min.Y, 5.0f);
    EXPECT_EQ(b.Max.X, 25.0f);
    EXPECT_EQ(b.Max.Y, 35.0f);
    Ed.SetIsCutMode(false);
    EXPECT_FALSE(BoundsValid(Ed.xCalcAutoWeedbox()));
    // Grown by 5 this shape would put the left edge at 2 - 5 = -3, yet the edge must remain at 5.
    Add(Rect(2, 2, 4, 4, 0xFFFF0000)); // inside the mat but within 5 mm of its edge
    Ed.SetIsCutMode(true);
    EXPECT_EQ(Ed.xCalcAutoWeedbox().Min.X, 5.0f);
}

TEST_F(DocEditorTest, MarkBoxGrowsTheLogosByTheMarkPaddingOutsideCutModeToo)
{
    Add(Rect(100, 100, 120, 110)); // not a logo
    TShape* logo = Add(TRefPtr<TShape>(MakeLogo(MakePicture(10, 10, 4), false)));
    // Moves the 10 x 10 picture to 50..60 across and 60..70 down. With a padding of 7 the box
    // becomes 43..67 and 53..77. The rectangle at 100..120 would have stretched it, so it is
    // evidently ignored.
    logo->Transform(MakePosVector(1, 1, 50, 60));
    ShapeUnit().CurrentMarkPadding = 7;
    EXPECT_FALSE(BoundsValid(Ed.CalcAutoMarkbox())); // flag off
    Ed.SetAutoweedBox(true);
    const TBounds2D b = Ed.CalcAutoMarkbox();
    EXPECT_EQ(b.Min.X, 43.0f);
    EXPECT_EQ(b.Min.Y, 53.0f);
    EXPECT_EQ(b.Max.X, 67.0f);
    EXPECT_EQ(b.Max.Y, 77.0f);
}

// --- Hint, hub and text -------------------------------------------------------------------------------

TEST_F(DocEditorTest, TheSameHintTwicePostsOnce)
{
    QStringList posted;
    // Its address serves as the subscriber's key, so it has to be the same for Subscribe and
    // Unsubscribe.
    const int owner = 0;
    TMessageBus::Global().Subscribe(&owner, MSG_MOUSEINFOHINT, [&](const QString& t) { posted << t; });
    Ed.SetMouseInfoHint(QStringLiteral("Drag to draw"));
    Ed.SetMouseInfoHint(QStringLiteral("Drag to draw"));
    Ed.SetMouseInfoHint(QString());
    // The bus is global and the handler refers to the local list, so leaving it subscribed would
    // let a later message write to a dead object.
    TMessageBus::Global().Unsubscribe(&owner);
    EXPECT_EQ(posted, (QStringList{"Drag to draw", QString()}));
}

TEST_F(DocEditorTest, NudgeValueIsThePreference)
{
    EXPECT_EQ(Ed.NudgeValue(), 6.35f);
    Ed.SetNudgeValue(2);
    EXPECT_EQ(Ed.Prefs().DefNudge, 2.0f);
}

TEST_F(DocEditorTest, PublishedPropertiesNameLayerGroupsOnlyForSelectedGroups)
{
    // Fills a fresh list on each call, so a property missing from the result was really not
    // published and is not hidden by an earlier answer. The values found point into the list and
    // end with it.
    auto pub = [&] {
        auto l = std::make_unique<TPublishedDatalist>();
        Ed.Publish_Properties(l.get());
        return l;
    };
    const int32_t marks = PropNameToID(QStringLiteral("PID_bLayerMarks"));
    TShape* r = Add(Rect(10, 10, 20, 20));
    r->Selected = true;
    auto l = pub();
    EXPECT_FALSE(l->Has(marks));
    auto* on = dynamic_cast<TDataBool*>(l->Find(PropNameToID(QStringLiteral("PID_bShapesOnPage"))));
    ASSERT_TRUE(on);
    EXPECT_TRUE(on->Value());
    auto g = MakeRef<TGroupShape>();
    g->SetIsLayer(true);
    Add(TRefPtr<TShape>(g))->Selected = true;
    l = pub();
    auto* m = dynamic_cast<TDataBool*>(l->Find(marks));
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->Value());
    // The layer group is still selected, but in cut mode the property is left out completely
    // instead of being published as false.
    Ed.SetIsCutMode(true);
    EXPECT_FALSE(pub()->Has(marks));
}

TEST(DocEditorText, CutLogLinesJoinWithCrLf)
{
    EXPECT_EQ(TShapeDocEditor::AddLineToStringList(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a\r\nb"));
}

TEST(DocEditorGlobal, TheGlobalEditorIsMadeOnceAndFreed)
{
    // Needs a process in which no global editor is left over. The fixture's tests use their own
    // editor, and this test frees the global one at its end.
    EXPECT_EQ(GlobalDocEditor(), nullptr);
    TShapeDocEditor& e = EnsureGlobalDocEditor();
    EXPECT_EQ(&EnsureGlobalDocEditor(), &e);
    EXPECT_EQ(GlobalDocEditor(), &e);
    FreeGlobalDocEditor();
    EXPECT_EQ(GlobalDocEditor(), nullptr);
}

// A process ended by exit() while the window is open (the web engine ends it so when it cannot
// start) runs the statics' destructors: the global editor, with its documents and the layers
// panel's rows, must not be freed after the statics it uses.
TEST(DocEditorGlobal, AProcessEndedWithTheEditorOpenExitsCleanly)
{
    // In this style the child process starts the test program afresh and runs this test alone, so
    // it does not inherit the state or threads of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit runs the destructors of statics but not those of locals. Code 3 is reported only
    // if they all finish, since a crash among them would end the child by a signal or with another
    // code. The empty pattern accepts whatever is printed.
    EXPECT_EXIT(
        {
            TShapeDocEditor& e = EnsureGlobalDocEditor();
            auto doc = e.CreateNewDoc();
            TShapeDoc* d = doc.Get();
            e.MDocAddDoc(doc.Detach());
            e.SetCurrDoc(TRefObj::Borrow(d));
            d->ShapeList()->Add(Rect(0, 0, 10, 10).Detach());
            e.RefreshProxyLayers();
            std::exit(3);
        },
        testing::ExitedWithCode(3), "");
}
