// The layers panel over a real document: rows and hit codes, the look of hidden, locked, selected and
// active rows, presses on the cell buttons, drags of shapes and layers with their drop targets,
// renaming in place, and the notifications that carry every change back into the document.
#include "controls/kit/ValueEntryFlag.h"
#include "document/LayerDocFixture.h"
#include "document/LayerTreeProxy.h"
#include "document/ShapeDocEditor.h"
#include "shell/dialogs/LayerFrame.h"
#include "text/ui/PaintBoxWidget.h"
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// Two layers: layer 0 "Cut" with shapes A and B, layer 1 "Print" with shape C. The tree's
// notifications write back into the document and rebuild the tree, as the editing frame does.
class LayersPanel : public LayerDocTest {
protected:
    // The callbacks go onto the tree before the panel exists. They use Panel only when they fire,
    // so nothing may trigger them until it has been created below.
    void SetUp() override
    {
        LayerDocTest::SetUp();
        LayerAt(0)->LayerName = QStringLiteral("Cut");
        auto print = MakeRef<TLayer>();
        print->LayerID = 1;
        print->index = 1;
        print->LayerName = QStringLiteral("Print");
        // Detach hands the pointer's reference over to the layer list, so print must not be used
        // after this line.
        Doc->LayerList()->Add(print.Detach());
        A = Named(Add(0, 10, 0xFFFF0000), "A");
        B = Named(Add(0, 10, 0xFF00FF00), "B");
        C = Named(Add(1, 10, 0xFF0000FF), "C");
        Ed.RefreshProxyLayers();
        TLayerTree& t = GlobalLayerTree();
        // The order matters: the user's edit sits in the tree, so selection and shape order are
        // written to the document first. Only then is the tree rebuilt from the document and the
        // panel made to read the new rows. Rebuilding first would lose the edit.
        t.OnUserTreeChanged = [this] {
            ++TreeChanges;
            Ed.UpdateLayerSelectionFromProxy();
            Ed.RebuildShapeListZOrderFromProxy();
            Ed.RefreshProxyLayers();
            Panel->RefreshLayers();
        };
        // A selection change leaves the set of rows alone, so it is written back without
        // rebuilding the tree or refreshing the panel.
        t.OnUserSelChanged = [this] {
            ++SelChanges;
            Ed.UpdateLayerSelectionFromProxy();
        };
        Panel = std::make_unique<TFrameLayers>();
        Panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Panel.get()));
        Panel->RefreshLayers();
        // Two layer rows and three shape rows. The tests address rows by these positions: 0 Cut, 1
        // A, 2 B, 3 Print, 4 C.
        ASSERT_EQ(Panel->RowCount(), 5);
    }
    void TearDown() override
    {
        // The panel goes before the base fixture takes down what the panel shows.
        Panel.reset();
        // The value entry flag outlives the panel, and a test may end with a rename still open, so
        // it is cleared here to keep it from leaking into the next test.
        SetValueEntryActive(false);
        LayerDocTest::TearDown();
    }
    static TShape* Named(TShape* s, const char* name)
    {
        s->SetName(QLatin1String(name));
        return s;
    }
    // Looks the item up by position in the current tree. Fetch it again after a rebuild, since the
    // same index can then stand for another item.
    TTreeItem& Row(int32_t i) const { return *GlobalLayerTree().Items[size_t(i)]; }
    // The names of the rows, top to bottom.
    QStringList RowNames() const
    {
        QStringList out;
        for (int32_t i = 0; i < Panel->RowCount(); ++i)
            out << Panel->RowLook(i).Name;
        return out;
    }
    QWidget* Box() const { return Panel->pbLayers; }
    // A point in the middle of a row at x.
    QPoint At(int32_t row, int x = 150) const { return QPoint(x, row * 30 + 15); }
    // A move event has no button of its own, so the held left button goes into the buttons
    // argument; that is what marks it as a drag. sendEvent delivers at once, so the panel's state
    // can be checked as soon as this returns.
    void Move(QPoint to)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(to), Box()->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(Box(), &move);
    }
    // Presses and moves but does not release, so a test can look at the drop target and cursor in
    // mid-drag and then release where it likes.
    void Drag(QPoint from, QPoint to)
    {
        QTest::mousePress(Box(), Qt::LeftButton, {}, from);
        // A first step of 8 units towards the target passes the five-unit click limit before the
        // real move. From row 4 (y 135) to y 2 it goes to 127; with equal heights it steps
        // upwards.
        Move(QPoint(from.x(), from.y() + (to.y() > from.y() ? 8 : -8)));
        Move(to);
    }

    TShape *A = nullptr, *B = nullptr, *C = nullptr;
    std::unique_ptr<TFrameLayers> Panel;
    int TreeChanges = 0, SelChanges = 0;
};

} // namespace

// Points are in list coordinates, so row 1 spans y 30 to 59 and its middle is 45. A point between
// cells gives lhNone but still reports its row; only a point outside all rows gives row -1.
TEST_F(LayersPanel, RowsFollowTheTreeAndPartsGiveTheirHitCodes)
{
    EXPECT_EQ(RowNames(), QStringList({"Cut", "A", "B", "Print", "C"}));
    EXPECT_EQ(Box()->height(), 5 * 30);
    const int w = Box()->width();
    const struct {
        int32_t Row;
        float X, Y;
        int32_t Code;
    } cases[] = {
        {0, 16, 15, lhVisible},        {0, 40, 15, lhLock}, {0, 64, 15, lhExpand},
        {0, 80, 15, lhName},           {0, 2, 15, lhNone},  {0, 76, 15, lhNone},
        {0, float(w - 1), 15, lhNone}, {0, 80, 2, lhNone}, // above the 24-high name box of a 30-high row
        {1, 16, 45, lhVisible},        {1, 40, 45, lhLock}, {1, 56, 45, lhNone}, // a shape has no expand button
        {1, 66, 45, lhTool},           {1, 88, 45, lhKind}, {1, 110, 45, lhName},
        {1, 100, 45, lhNone},
    };
    for (const auto& c : cases) {
        // -2 is neither a row nor the "no row" answer, so a HitTest that failed to set the row
        // would be noticed.
        int32_t row = -2;
        EXPECT_EQ(Panel->HitTest(c.X, c.Y, row), c.Code) << c.X << "," << c.Y;
        EXPECT_EQ(row, c.Row) << c.X << "," << c.Y;
    }
    int32_t row = 0;
    // Five rows of 30 end at 149, which makes 150 the first position below the list.
    EXPECT_EQ(Panel->HitTest(80, 150, row), lhNone);
    EXPECT_EQ(row, -1) << "one past the last row";
    EXPECT_EQ(Panel->HitTest(80, -1, row), lhNone);
    EXPECT_EQ(row, -1);
}

// A state that comes from the layer keeps its icon on the shape's row but at opacity 0, while a
// shape's own state is drawn in full. C is hidden only through Print and B by itself, so the two
// cases can be compared side by side.
TEST_F(LayersPanel, HiddenLayerShowsOnItsRowAndItsShapesIconsVanish)
{
    LayerAt(1)->IsHidden = true;
    LayerAt(0)->IsLocked = true;
    B->SetIsHidden(true);
    // Document changes reach a row in two steps: the tree is rebuilt from the document, then the
    // panel reads the tree.
    Ed.RefreshProxyLayers();
    Panel->RefreshLayers();
    const TLayerRowLook print = Panel->RowLook(3), c = Panel->RowLook(4), b = Panel->RowLook(2),
                        cut = Panel->RowLook(0);
    EXPECT_EQ(print.VisIcon, 1);
    EXPECT_EQ(print.VisOpacity, 1);
    EXPECT_EQ(c.VisIcon, 1);
    EXPECT_EQ(c.VisOpacity, 0) << "the layer row shows it";
    EXPECT_EQ(c.LockOpacity, 0.25f);
    EXPECT_EQ(b.VisIcon, 1);
    EXPECT_EQ(b.VisOpacity, 1) << "hidden by itself";
    EXPECT_EQ(b.LockIcon, 3);
    EXPECT_EQ(b.LockOpacity, 0) << "locked through its layer";
    EXPECT_EQ(b.NameColor, 0xFF808080u);
    EXPECT_EQ(cut.LockIcon, 3);
    EXPECT_EQ(cut.LockOpacity, 1);
    EXPECT_EQ(cut.VisIcon, 0);
    EXPECT_EQ(cut.VisOpacity, 0.7f);
    // A's eye, in the normal visible state, is fainter than the 0.7 of a layer row.
    EXPECT_EQ(Panel->RowLook(1).VisOpacity, 0.25f);
    EXPECT_FALSE(cut.TopLine);
    // The line separates a layer from the rows above it, so the first row has none.
    EXPECT_TRUE(print.TopLine);
    EXPECT_EQ(cut.ExpandIcon, 4);
}

TEST_F(LayersPanel, ActiveLayerSelectionKindsToolsAndEmptyNames)
{
    Ed.RefreshProxyLayers();
    TLayerTree& t = GlobalLayerTree();
    t.SetActiveLayer(Row(3).LayerRef);
    // These values are set on the tree's items and not on the document, so only the panel is
    // refreshed; a rebuild of the tree would read the document again.
    Row(1).ShapeRef->Selected = true;
    Row(1).ShapeRef->ToolNo = 2;
    Row(2).ShapeRef->ShapeType = 2;
    Row(2).ShapeRef->Name.clear();
    Panel->RefreshLayers();
    const TLayerRowLook a = Panel->RowLook(1), b = Panel->RowLook(2), print = Panel->RowLook(3);
    EXPECT_TRUE(print.Bold);
    EXPECT_TRUE(print.ActiveMark);
    EXPECT_EQ(print.NameColor, 0xFF000050u);
    EXPECT_FALSE(Panel->RowLook(0).Bold);
    EXPECT_EQ(a.Background, 0x200080FFu);
    EXPECT_EQ(a.ToolColor, 0xFF0000C0u);
    EXPECT_EQ(a.KindIcon, -1);
    EXPECT_EQ(a.KindColor & 0xFFFFFF, 0xFF0000u) << "a colour box in the shape's colour";
    EXPECT_EQ(b.KindIcon, 17);
    EXPECT_EQ(b.ToolColor, 0u);
    // The number counts from one: row 2 gives "Item 3".
    EXPECT_EQ(b.Name, QStringLiteral("Item 3")) << "an empty name shows its row's position";
    EXPECT_EQ(b.Background, 0xFFFFFFFFu);
    // RowLook reads the flag when called, so the dark colours show without a refresh.
    Panel->IsDARK = true;
    EXPECT_EQ(Panel->RowLook(1).Background, 0xFF707070u);
    EXPECT_EQ(Panel->RowLook(2).Background, 0xFF5A5B5Eu);
    EXPECT_EQ(Panel->RowLook(3).NameColor, 0xFF99D9EAu);
    // The selected row's translucent blue over white, a pixel right of the short name.
    Panel->IsDARK = false;
    const QImage shot = Box()->grab().toImage();
    const double s = Box()->devicePixelRatioF();
    // The grabbed image is in device pixels, hence the factor s. Heights 45 and 75 are the middles
    // of selected row 1 and unselected row 2.
    const QColor sel = shot.pixelColor(int((Box()->width() - 4) * s), int(45 * s));
    const QColor plain = shot.pixelColor(int((Box()->width() - 4) * s), int(75 * s));
    EXPECT_EQ(plain.rgb(), 0xFFFFFFFFu);
    // 0x20 of 0x0080FF over white: (223, 239, 255) within a step of rounding.
    EXPECT_NEAR(sel.red(), 223, 1);
    // Alpha 0x20 is 32 of 255, so white keeps 223 in each channel; green gains 128 * 32 / 255,
    // about 16, which gives 239.
    EXPECT_NEAR(sel.green(), 239, 1);
    EXPECT_EQ(sel.blue(), 255);
}

// Each click runs the whole loop: the panel changes the tree item, OnUserTreeChanged writes it to
// the document, and the rebuilt tree comes back to the panel. A press and its release together
// must notify just once.
TEST_F(LayersPanel, CellButtonsChangeTheDocumentThroughTheTree)
{
    QTest::mouseClick(Box(), Qt::LeftButton, {}, At(3, 16));
    EXPECT_EQ(TreeChanges, 1);
    EXPECT_TRUE(LayerAt(1)->IsHidden) << "the eye of layer Print";
    QTest::mouseClick(Box(), Qt::LeftButton, {}, At(1, 40));
    EXPECT_EQ(TreeChanges, 2);
    EXPECT_TRUE(A->IsLocked());
    // Collapsing a layer takes its shape rows away.
    QTest::mouseClick(Box(), Qt::LeftButton, {}, At(0, 64));
    EXPECT_EQ(Panel->RowCount(), 3);
    EXPECT_EQ(Box()->height(), 90);
    // C is still listed although its layer was hidden above: hiding keeps the rows, collapsing
    // removes them.
    EXPECT_EQ(RowNames(), QStringList({"Cut", "Print", "C"}));
}

TEST_F(LayersPanel, NamePressSelectsAndAPressBesideTheRowsClearsTheSelection)
{
    QTest::mouseClick(Box(), Qt::LeftButton, {}, At(2));
    EXPECT_EQ(SelChanges, 1);
    EXPECT_TRUE(B->Selected);
    EXPECT_FALSE(A->Selected);
    // Control adds C to the selection, where a plain press on B had selected B alone. This is the
    // second notification.
    QTest::mouseClick(Box(), Qt::LeftButton, Qt::ControlModifier, At(4));
    EXPECT_TRUE(C->Selected);
    EXPECT_TRUE(B->Selected);
    // The scroll box is taller than the five rows: a press below them deselects.
    QWidget* viewport = Panel->sbLayers->viewport();
    // Makes sure the next clicks really land below the list, in the empty part of the scroll box.
    ASSERT_GT(viewport->height(), Box()->height() + 10);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(100, Box()->height() + 5));
    EXPECT_EQ(SelChanges, 3);
    EXPECT_FALSE(B->Selected);
    EXPECT_FALSE(C->Selected);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(100, Box()->height() + 5));
    EXPECT_EQ(SelChanges, 3) << "nothing left to deselect";
}

// The drop index is the position a row would be inserted before. Height 2 lies in row 0, but a
// shape cannot stand above the first layer's row, so the index becomes 1.
TEST_F(LayersPanel, ShapeDraggedToTheVeryTopTargetsRowOneAndJoinsTheFirstLayer)
{
    Drag(At(4), QPoint(150, 2));
    EXPECT_TRUE(Panel->HasMoved());
    EXPECT_EQ(Panel->HotCellIndex(), 1);
    EXPECT_EQ(Box()->cursor().shape(), Qt::DragMoveCursor);
    Move(QPoint(150, -20));
    EXPECT_EQ(Panel->HotCellIndex(), 1) << "above the list: still under the first layer";
    QTest::mouseRelease(Box(), Qt::LeftButton, {}, QPoint(150, -20));
    EXPECT_EQ(TreeChanges, 1);
    EXPECT_EQ(C->LayerID(), 0);
    EXPECT_EQ(RowNames(), QStringList({"Cut", "C", "A", "B", "Print"}));
    // Shape 0 in the document is the topmost shape row in the panel.
    EXPECT_EQ(ShapeAt(*Doc->ShapeList(), 0), C) << "the document's order follows the panel";
    EXPECT_EQ(Box()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(Panel->HotCellIndex(), -1);
}

// A is row 1, so inserting it before row 2 would leave it where it is. The drag counts as moved,
// yet the release sends no notification at all.
TEST_F(LayersPanel, DropJustBelowItselfMovesNothing)
{
    Drag(At(1), At(2));
    EXPECT_TRUE(Panel->HasMoved());
    EXPECT_EQ(Panel->HotCellIndex(), -1) << "no indicator";
    QTest::mouseRelease(Box(), Qt::LeftButton, {}, At(2));
    EXPECT_EQ(TreeChanges, 0);
    EXPECT_EQ(RowNames(), QStringList({"Cut", "A", "B", "Print", "C"}));
    EXPECT_EQ(ShapeAt(*Doc->ShapeList(), 0), A);
}

TEST_F(LayersPanel, DragBelowTheLastRowTargetsTheEndAndKeepsTheIndicatorInView)
{
    Drag(At(1), QPoint(150, Box()->height() + 40));
    // Five is the row count, an insert position one past the last row. Rows there belong to Print,
    // which is why A changes its layer on release.
    EXPECT_EQ(Panel->HotCellIndex(), 5);
    // The indicator is lifted to 3 units above the bottom, then moved down by 1: blue at height - 2.
    const QImage shot = Box()->grab().toImage();
    const double s = Box()->devicePixelRatioF();
    const QColor c = shot.pixelColor(int(100 * s), int((Box()->height() - 2) * s));
    EXPECT_EQ(c.rgb(), 0xFF0080FFu);
    QTest::mouseRelease(Box(), Qt::LeftButton, {}, QPoint(150, Box()->height() + 40));
    EXPECT_EQ(A->LayerID(), 1);
    EXPECT_EQ(RowNames(), QStringList({"Cut", "B", "Print", "C", "A"}));
}

TEST_F(LayersPanel, PressAndReleaseWithinFiveUnitsIsAClick)
{
    QTest::mousePress(Box(), Qt::LeftButton, {}, At(1));
    // The pointer goes 40 units sideways but only 4 down, from 45 to 49. Only the vertical
    // distance counts towards a drag.
    Move(QPoint(190, 15 + 30 + 4));
    EXPECT_FALSE(Panel->HasMoved());
    EXPECT_EQ(Box()->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseRelease(Box(), Qt::LeftButton, {}, QPoint(190, 49));
    EXPECT_EQ(TreeChanges, 0);
    EXPECT_TRUE(A->Selected) << "the press selected";
}

// A layer can only be dropped at another layer's row. Row 1 is shape A, so the target goes up to
// Cut at row 0, and Print moves before it together with its shape.
TEST_F(LayersPanel, LayerDragTargetsTheNearestLayerAboveAndReordersTheDocument)
{
    Drag(At(3, 200), At(1, 200));
    EXPECT_EQ(Panel->HotCellIndex(), 0) << "the layer row at or above row 1";
    QTest::mouseRelease(Box(), Qt::LeftButton, {}, At(1, 200));
    EXPECT_EQ(TreeChanges, 1);
    EXPECT_EQ(RowNames(), QStringList({"Print", "C", "Cut", "A", "B"}));
    // LayerAt goes by position in the document's list, so index 0 now gives the moved layer.
    EXPECT_EQ(LayerAt(0)->LayerName, QStringLiteral("Print"));
}

// The edit covers the name box of its row: the top is row * 30, so 90 for row 3, and the left edge
// depends on whether the row is a layer or a shape.
TEST_F(LayersPanel, RenameInPlaceEnterStoresEscapeKeepsSameTextChangesNothing)
{
    QTest::mouseDClick(Box(), Qt::LeftButton, {}, At(3));
    ASSERT_TRUE(Panel->EditShowing());
    EXPECT_FALSE(Panel->EditName->isHidden());
    EXPECT_EQ(Panel->EditNameTag(), 3);
    EXPECT_EQ(Panel->EditName->text(), QStringLiteral("Print"));
    EXPECT_EQ(Panel->EditName->geometry().left(), 77);
    EXPECT_EQ(Panel->EditName->geometry().top(), 90);
    EXPECT_TRUE(IsValueEntryActive());
    EXPECT_EQ(Panel->RowLook(3).Background, 0xFFFFFFFFu);
    Panel->EditName->setText(QStringLiteral("Outlines"));
    QTest::keyClick(Panel->EditName, Qt::Key_Escape);
    EXPECT_FALSE(Panel->EditShowing());
    EXPECT_TRUE(Panel->EditName->isHidden());
    EXPECT_FALSE(IsValueEntryActive());
    EXPECT_EQ(LayerAt(1)->LayerName, QStringLiteral("Print")) << "Escape keeps the old name";
    EXPECT_EQ(TreeChanges, 0);

    QTest::mouseDClick(Box(), Qt::LeftButton, {}, At(3));
    ASSERT_TRUE(Panel->EditShowing());
    QTest::keyClick(Panel->EditName, Qt::Key_Return);
    EXPECT_EQ(TreeChanges, 0) << "the same text changes nothing";

    QTest::mouseDClick(Box(), Qt::LeftButton, {}, At(4));
    ASSERT_TRUE(Panel->EditShowing());
    EXPECT_EQ(Panel->EditName->geometry().left(), 105) << "a shape's name box";
    Panel->EditName->setText(QStringLiteral("Outline C"));
    // Key_Enter is the keypad's key and Key_Return the main one; both must store the name.
    QTest::keyClick(Panel->EditName, Qt::Key_Enter);
    EXPECT_EQ(TreeChanges, 1);
    EXPECT_EQ(C->Name(), QStringLiteral("Outline C"));
    EXPECT_EQ(Panel->RowLook(4).Name, QStringLiteral("Outline C"));
}

TEST_F(LayersPanel, PressElsewhereAppliesAnOpenRename)
{
    QTest::mouseDClick(Box(), Qt::LeftButton, {}, At(0));
    ASSERT_TRUE(Panel->EditShowing());
    Panel->EditName->setText(QStringLiteral("Blades"));
    // The press is on the eye cell of C, so applying the rename does not depend on pressing
    // another name.
    QTest::mouseClick(Box(), Qt::LeftButton, {}, At(4, 16));
    EXPECT_FALSE(Panel->EditShowing());
    EXPECT_EQ(LayerAt(0)->LayerName, QStringLiteral("Blades"));
}

TEST_F(LayersPanel, RightPressAndToolDotReachTheOwner)
{
    TPointF screen{-1, -1};
    int rightPresses = 0;
    Panel->OnRightClickNotify = [&](TPointF p) {
        screen = p;
        ++rightPresses;
    };
    int32_t toolRow = -1, toolSub = -1;
    Panel->OnClickToolNotify = [&](int32_t row, int32_t sub, TPointF) {
        toolRow = row;
        toolSub = sub;
    };
    QTest::mouseClick(Box(), Qt::RightButton, {}, At(2));
    EXPECT_EQ(rightPresses, 1);
    // The owner gets screen coordinates, not list coordinates, so the expected point is mapped the
    // same way.
    const QPoint g = Box()->mapToGlobal(At(2));
    EXPECT_EQ(screen.X, g.x());
    EXPECT_EQ(screen.Y, g.y());
    EXPECT_EQ(SelChanges, 0) << "a right press selects nothing";
    QTest::mouseClick(Box(), Qt::LeftButton, {}, At(4, 66));
    EXPECT_EQ(toolRow, 4);
    EXPECT_EQ(toolSub, lhTool);
    EXPECT_FALSE(Panel->IsPressed()) << "a tool dot starts no drag";
}

TEST_F(LayersPanel, RenameEditFollowsTheListsWidth)
{
    QTest::mouseDClick(Box(), Qt::LeftButton, {}, At(0));
    ASSERT_TRUE(Panel->EditShowing());
    // QRect's right() is left + width - 1, so adding 1 gives the true edge. It stays one unit
    // inside the list.
    EXPECT_EQ(Panel->EditName->geometry().right() + 1, Box()->width() - 1);
    Panel->sbLayers->resize(Panel->sbLayers->width() + 40, Panel->sbLayers->height());
    // Lets the events that follow from the resize run before the edit's width is read again.
    QCoreApplication::processEvents();
    EXPECT_EQ(Panel->EditName->geometry().right() + 1, Box()->width() - 1);
}

// The tree is rebuilt while a rename is open (a selection on the canvas expands a layer, a layer is
// added or deleted): the typed name still goes to the item that was double-pressed.
TEST_F(LayersPanel, OpenRenameFollowsItsItemWhenTheTreeIsRebuilt)
{
    // With Cut collapsed, Print is row 1. Expanding it later moves Print to row 3 and puts A in
    // row 1, so a rename stored by the old row number would hit A.
    LayerAt(0)->IsNotExpanded = true;
    Ed.RefreshProxyLayers();
    Panel->RefreshLayers();
    ASSERT_EQ(RowNames(), QStringList({"Cut", "Print", "C"}));
    QTest::mouseDClick(Box(), Qt::LeftButton, {}, At(1));
    ASSERT_TRUE(Panel->EditShowing());
    ASSERT_EQ(Panel->EditName->text(), QStringLiteral("Print"));
    Panel->EditName->setText(QStringLiteral("Outlines"));

    LayerAt(0)->IsNotExpanded = false; // rows now: Cut, A, B, Print, C
    Ed.RefreshProxyLayers();
    Panel->RefreshLayers();
    EXPECT_EQ(Panel->EditNameTag(), 3) << "the edit moves with its row";
    EXPECT_EQ(Panel->EditName->geometry().top(), 90);
    QTest::keyClick(Panel->EditName, Qt::Key_Return);
    EXPECT_EQ(LayerAt(1)->LayerName, QStringLiteral("Outlines"));
    EXPECT_EQ(A->Name(), QStringLiteral("A")) << "the row's new occupant keeps its name";
    EXPECT_EQ(TreeChanges, 1);
}

TEST_F(LayersPanel, RenameOfAnItemThatLeftTheTreeChangesNothing)
{
    QTest::mouseDClick(Box(), Qt::LeftButton, {}, At(4));
    ASSERT_TRUE(Panel->EditShowing());
    Panel->EditName->setText(QStringLiteral("Outline C"));
    // C goes (deleted elsewhere); a rebuild without RefreshLayers leaves the panel's rows stale.
    auto gone = TRefPtr<TReleaseObj>::Adopt(Doc->ShapeList()->Extract(Doc->ShapeList()->IndexOf(C)));
    C = nullptr;
    // D lands in row 4, where C was, so a rename applied by row number would wrongly give it the
    // typed text.
    Named(Add(1, 10, 0xFF00FFFF), "D");
    Ed.RefreshProxyLayers();
    QTest::keyClick(Panel->EditName, Qt::Key_Return);
    EXPECT_FALSE(Panel->EditShowing());
    EXPECT_EQ(TreeChanges, 0);
    EXPECT_EQ(RowNames(), QStringList({"Cut", "A", "B", "Print", "D"}));
    // With the panel refreshed, an open rename of a vanished item closes.
    QTest::mouseDClick(Box(), Qt::LeftButton, {}, At(4));
    ASSERT_TRUE(Panel->EditShowing());
    // Empties the tree while the edit is open; the following refresh must find the item gone, hide
    // the edit and clear the value entry flag.
    GlobalLayerTree().ClearAll();
    Panel->RefreshLayers();
    EXPECT_FALSE(Panel->EditShowing());
    EXPECT_TRUE(Panel->EditName->isHidden());
    EXPECT_FALSE(IsValueEntryActive());
}
