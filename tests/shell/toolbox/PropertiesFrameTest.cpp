// The properties panel over the real editing frame and its document, wired as the main window wires
// them: the hub's owner is the frame, the colour events go to its SetSelColor, the selection's colour
// comes back through "SELCOLORCHANGEDNOTIFYMSG", and the idle pass republishes and rebuilds. Covers
// the tool and dash menus, the colour pick, the More menu's selection, lock and hide commands and
// the layers panel hosted in the layers view.
#include "ToolBoxFixtures.h"
#include "controls/menu/RecentFileUtils.h"
#include "controls/kit/ValueEntryFlag.h"
#include "document/DocFixtures.h"
#include "document/LayerTreeProxy.h"
#include "editor/EditingFrame.h"
#include "shell/dialogs/KestoHexClrDlg.h"
#include "shell/dialogs/LayerFrame.h"
#include "text/ui/PaintBoxWidget.h"
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QTemporaryDir>

using namespace toolboxtest;

namespace {

// The hub's owner 0 as the main window is: property sets go to the editing frame.
class FrameOwner : public IPropQuery {
public:
    // Reads through the hub's owner give nothing here; what the panel shows is published by
    // Republish or arrives as a colour message.
    std::unique_ptr<TData> GetPropData(int32_t) override { return nullptr; }
    // Without a frame the set is refused with false, the same answer the frame can give for a
    // property it does not take.
    bool SetPropData(const TData* D) override { return Frame && Frame->SetProperty(D); }
    // Borrowed: the fixture owns the frame and sets this pointer before the owner is registered.
    TEditingFrame* Frame = nullptr;
};

// A test changes the document or triggers a control, calls Republish and then reads the panel,
// because published values reach the panel on a rebuild. The selection's colour is the exception:
// it comes over the bus, so the swatch can be read straight after a selection change.
class PropertiesFrameTest : public ToolBoxTest {
protected:
    void SetUp() override
    {
        // Has to run first: the colour hooks below are put on Box, which this class does not
        // create itself.
        ToolBoxTest::SetUp();
        ResetShapeUnitState();
        ASSERT_TRUE(Dir.isValid());
        // The recent-file list lives under this test's temporary directory, so runs share no
        // cache; TearDown takes it out again.
        SetGlobalMruList(std::make_unique<TMruList>(Dir.path() + QStringLiteral("/cache/")));
        FrameWindow = std::make_unique<QWidget>();
        FrameWindow->resize(400, 300);
        Frame = std::make_unique<TEditingFrame>();
        Frame->ConnectToLayout(FrameWindow.get(), nullptr, nullptr);
        FrameWindow->show();
        auto owner = std::make_shared<FrameOwner>();
        owner->Frame = Frame.get();
        GlobalPropertyHub().RegisterOrical(0, owner);
        // Preview and final change run the same handler, so a drag recolours the selected shapes
        // while it is still going on. The handler reads CurrentColor, not the sender.
        Box->OnColorChange = Box->OnColorPreview = [this](QObject*) { Frame->SetSelColor(Box->CurrentColor()); };
        // The way back from the frame. Text that does not parse leaves the swatch as it was.
        // SetCurrentColor raises no colour event, so an answer from the frame does not start
        // another round through SetSelColor.
        TMessageBus::Global().Subscribe(&BusTag, SELCOLORCHANGEDNOTIFYMSG, [this](const QString& v) {
            if (uint32_t c = 0; TToolBox::ColorFromSelColorMsg(v, c))
                Box->SetCurrentColor(c);
        });
        // The tests send mouse events and ask for visibility, both of which need the window to be
        // on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
    }
    void TearDown() override
    {
        // Goes first, because the handler writes to Box: a message sent while the frame is being
        // destroyed must not reach it. The address of BusTag is the key under which SetUp
        // subscribed.
        TMessageBus::Global().Unsubscribe(&BusTag);
        // A test may end with a popup still open, as the More menu test does; an open popup takes
        // the mouse and would last into the teardown.
        for (QMenu* m : Box->findChildren<QMenu*>())
            m->hide();
        // The frame goes before the window it was connected to.
        Frame.reset();
        FrameWindow.reset();
        SetGlobalMruList(nullptr);
        // The value entry flag is global, and editing a layer name turns it on; the next test must
        // start with it off.
        SetValueEntryActive(false);
        ToolBoxTest::TearDown();
    }
    // The idle pass: republish the frame's properties and actions, then rebuild the tool box.
    void Republish()
    {
        // Each pass fills fresh lists and hands them over whole, so a property the frame no longer
        // adds is gone from the hub rather than stale. That is how the indicators vanish once
        // nothing is selected. Rebuild comes last because it has to see both the new properties
        // and the new actions.
        auto props = std::make_unique<TPublishedDatalist>();
        Frame->Publish_Properties(props.get(), pmAddNew);
        GlobalPropertyHub().PropPub().Update(std::move(props), nullptr);
        auto actions = std::make_unique<TActionDatalist>();
        Frame->Publish_Actions(actions.get(), true);
        GlobalPropertyHub().ActionPub().Update(std::move(actions), nullptr);
        Rebuild();
    }
    TShape* AddShape(TRefPtr<TShape> s, bool select, int32_t layer = 0)
    {
        // The raw pointer is taken before the reference is moved into the shape list; it is what
        // the test keeps, and it stays good while the list holds the shape.
        TShape* raw = s.Get();
        raw->Selected = select;
        raw->SetLayerID(layer);
        // The insertion is bracketed as one change of the shape list. The selection flag was
        // written straight into the shape, so the frame is told afterwards through
        // DoSelectionChanged.
        Frame->ShapeListUndo().BeginChange(false);
        AddShapeOwned(*Frame->ShapeList(), std::move(s));
        Frame->ShapeListUndo().EndChange(true);
        Frame->DoSelectionChanged();
        return raw;
    }
    TShape* Named(TShape* s, const char* Name)
    {
        s->SetName(QLatin1String(Name));
        return s;
    }
    QAction* Item(QMenu* Menu, const char* Name) const
    {
        // Looked up by object name and not by text, so translation cannot break it. A name that is
        // not found is reported together with that name.
        QAction* a = Menu->findChild<QAction*>(QString::fromLatin1(Name));
        EXPECT_NE(a, nullptr) << Name;
        return a;
    }
    QStringList Selected() const
    {
        // The names come in the order of the shape list, not in the order of selecting, so the
        // expected lists below follow the order of adding.
        QStringList out;
        for (int32_t i = 0; i < Frame->ShapeList()->Count(); ++i)
            if (TShape* s = ShapeAt(*Frame->ShapeList(), i); s->Selected)
                out << s->Name();
        return out;
    }
    void SelectOnly(std::initializer_list<TShape*> Shapes)
    {
        // The flags are settled first and the frame is told once at the end, so it never sees a
        // half-changed selection. An empty list clears the selection.
        for (int32_t i = 0; i < Frame->ShapeList()->Count(); ++i)
            ShapeAt(*Frame->ShapeList(), i)->Selected = false;
        for (TShape* s : Shapes)
            s->Selected = true;
        Frame->DoSelectionChanged();
    }
    TShapeDoc* Doc() const { return GlobalDocEditor()->CurrDoc(); }
    TLayer* LayerAt(int32_t i) const { return Doc()->LayerList()->ItemAs<TLayer>(i); }
    // The hosted layers panel's rows and events.
    TFrameLayers* Panel() const { return Box->LayerFrame(); }
    QWidget* Rows() const { return Panel()->pbLayers; }
    // Rows are 30 pixels high and the point is the middle of one: row 3 gives y = 105. The default
    // x of 150 keeps clear of the tool dot, which the last test hits at x = 66.
    QPoint Row(int32_t row, int x = 150) const { return QPoint(x, row * 30 + 15); }
    // Layers and their shapes stand in one flat list of rows, each layer followed by its shapes,
    // so an index into this result is also the argument for Row.
    QStringList RowNames() const
    {
        QStringList out;
        for (int32_t i = 0; i < Panel()->RowCount(); ++i)
            out << Panel()->RowLook(i).Name;
        return out;
    }
    void MoveHeld(QPoint To)
    {
        // A move event has no button of its own; the held left button goes into the buttons state,
        // which is what tells a drag from a hover.
        QMouseEvent move(QEvent::MouseMove, QPointF(To), Rows()->mapToGlobal(QPointF(To)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(Rows(), &move);
    }

    QTemporaryDir Dir;
    std::unique_ptr<QWidget> FrameWindow;
    std::unique_ptr<TEditingFrame> Frame;
    // Its value is never read; its address identifies this fixture's subscription.
    int BusTag = 0;
};

} // namespace

TEST_F(PropertiesFrameTest, ToolAndDashMenusRestyleOnlyTheSelectedShapes)
{
    TShape* a = Named(AddShape(MakeRectShape(0, 0, 10, 10, 0xFFFF0000), true), "A");
    TShape* b = Named(AddShape(MakeRectShape(20, 0, 30, 10, 0xFF00FF00), false), "B");
    // B's numbers are read instead of assumed, so the later comparison holds whatever defaults a
    // new shape has.
    const int32_t toolB = b->ToolNo(), dashB = b->DashNo();
    Republish();
    // The indicators must show first, or their disappearance at the end of the test would prove
    // nothing.
    ASSERT_TRUE(Box->ToolIndicatorBox->isVisibleTo(Box->rProperties()));
    ASSERT_TRUE(Box->LayoutDash->isVisibleTo(Box->rProperties()));

    Item(Box->PopupMenuTool, "MenuItemTool1")->trigger();
    Item(Box->PopupMenuDash, "MenuItemDash2")->trigger();
    // The shapes change as soon as the items are triggered; the panel's labels follow after the
    // next Republish.
    EXPECT_EQ(a->ToolNo(), 1);
    EXPECT_EQ(a->DashNo(), 2);
    EXPECT_EQ(b->ToolNo(), toolB);
    EXPECT_EQ(b->DashNo(), dashB);
    Republish();
    EXPECT_EQ(Box->lbToolText->Text(), "Fold / Score");
    EXPECT_EQ(Box->ToolIndicator->Fill, 0xFFC0C000u);
    EXPECT_EQ(Box->lbDashText->Text(), "Large dash");

    // Nothing selected: the frame publishes no tool and no dash, the indicators go.
    SelectOnly({});
    Republish();
    EXPECT_FALSE(Box->ToolIndicatorBox->isVisibleTo(Box->rProperties()));
    EXPECT_FALSE(Box->LayoutDash->isVisibleTo(Box->rProperties()));
}

TEST_F(PropertiesFrameTest, SelectionColourShowsInTheSwatchAndAPickedColourRecoloursTheSelection)
{
    TShape* a = Named(AddShape(MakeRectShape(0, 0, 10, 10, 0xFFFF0000), false), "A");
    TShape* b = Named(AddShape(MakeRectShape(20, 0, 30, 10, 0xFF00C000), false), "B");
    // No Republish here: the selection change alone has to bring the colour to the swatch text,
    // where the alpha byte is dropped, so 0xFF00C000 reads "#00C000".
    SelectOnly({b});
    EXPECT_EQ(Box->lbCol->Text(), "#00C000");
    SelectOnly({a});
    EXPECT_EQ(Box->lbCol->Text(), "#FF0000");

    std::vector<uint32_t> offered;
    // Queued before the click, since the click opens the dialog and this handler then plays the
    // user. The offered list is read before a colour is picked, so it shows the document as it
    // was.
    Dialogs->PushFormHandler([&](QDialog& d) {
        auto& f = dynamic_cast<THexColorDlg&>(d);
        offered = f.ColList();
        f.ColorWheel->SetSelectedColor(0xFF2050A0);
        return mrOk;
    });
    Click(Box->rFillCol);
    // Both shapes' colours are offered although A alone is selected, and B's green comes before
    // A's red although A was added first.
    EXPECT_EQ(offered, std::vector<uint32_t>({0xFF00C000, 0xFFFF0000})) << "the job's colours";
    // The pick travels from the dialog through OnColorChange to SetSelColor, which touches the
    // selected shape and leaves B alone.
    EXPECT_EQ(a->Col(), 0xFF2050A0u);
    EXPECT_EQ(b->Col(), 0xFF00C000u);
    EXPECT_EQ(Box->lbCol->Text(), "#2050A0");
}

TEST_F(PropertiesFrameTest, MoreMenuSelectsLocksAndHidesThroughTheDocumentEditor)
{
    auto cut = MakeRectShape(0, 0, 10, 10);
    // Tools 2, 1 and 5 are the ones the three select-by-tool items in the table below look for,
    // one shape each.
    cut->SetToolNo(2);
    auto fold = MakeRectShape(20, 0, 30, 10);
    fold->SetToolNo(1);
    auto die = MakeRectShape(40, 0, 50, 10);
    die->SetToolNo(5);
    Named(AddShape(cut, false), "Cut");
    TShape* f = Named(AddShape(fold, true), "Fold");
    Named(AddShape(die, false), "Die");
    // Needed before the first trigger, because the items run actions the frame has to publish
    // first.
    Republish();
    QMenu* more = Box->PopupMenuMore;

    Item(more, "MenuItemSelectAll")->trigger();
    EXPECT_EQ(Selected(), QStringList({"Cut", "Fold", "Die"}));
    // SelCount is asked of the frame itself, so setting the flags on the shapes without telling
    // the frame would not pass.
    EXPECT_EQ(Frame->SelCount(), 3) << "the frame heard of it";
    SelectOnly({f});
    Item(more, "MenuItemInvertSel")->trigger();
    EXPECT_EQ(Selected(), QStringList({"Cut", "Die"}));
    const struct {
        const char* Item;
        const char* Shape;
    } byTool[] = {{"MenuItemSelCut", "Cut"}, {"MenuItemSelFold", "Fold"}, {"MenuItemSelDieCut", "Die"}};
    // Each command replaces the selection and does not add to it: the first pass starts with Cut
    // and Die selected and must end with Cut alone.
    for (const auto& c : byTool) {
        Item(more, c.Item)->trigger();
        EXPECT_EQ(Selected(), QStringList({c.Shape})) << c.Item;
    }

    // The loop left Die selected, so Fold is picked again before the lock. The same is done before
    // the hide, which keeps that step independent of what locking and unlocking do to the
    // selection.
    Item(more, "MenuItemSelFold")->trigger();
    Item(more, "MenuItemLockSelected")->trigger();
    EXPECT_TRUE(f->IsLocked());
    Item(more, "MenuItemUnlockAll")->trigger();
    EXPECT_FALSE(f->IsLocked());
    Item(more, "MenuItemSelFold")->trigger();
    Item(more, "MenuItemHideSelected")->trigger();
    EXPECT_TRUE(f->IsHidden());
    Item(more, "MenuItemUnhideAll")->trigger();
    EXPECT_FALSE(f->IsHidden());

    // "More.." opens the menu below itself.
    QTest::mousePress(Box->lbMore, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(more->isVisible());
}

TEST_F(PropertiesFrameTest, SelectCurrentLayerNeedsAnActiveLayerAndTakesLayerZero)
{
    Named(AddShape(MakeRectShape(0, 0, 10, 10), false, 0), "A");
    Named(AddShape(MakeRectShape(20, 0, 30, 10), false, 0), "B");
    TRefPtr<TLayer> second = MakeRef<TLayer>();
    // The id is set before any shape refers to it; C joins this layer through the number 1.
    second->LayerID = 1;
    Doc()->LayerList()->Add(second.Detach());
    Named(AddShape(MakeRectShape(40, 0, 50, 10), true, 1), "C");
    Republish();
    // Clears both flags, so the first trigger meets no active layer whatever adding the layers
    // left behind.
    for (int32_t i = 0; i < 2; ++i)
        LayerAt(i)->IsActive = false;
    QAction* item = Item(Box->PopupMenuMore, "MenuItemSelCurrLayer");

    item->trigger();
    // C was selected from the start. It is still selected, so the command did nothing, rather than
    // clearing the selection because it found no layer.
    EXPECT_EQ(Selected(), QStringList({"C"})) << "no active layer: nothing happens";
    LayerAt(0)->IsActive = true;
    // No Republish between the triggers: the command looks up the active layer when it runs.
    item->trigger();
    EXPECT_EQ(Selected(), QStringList({"A", "B"})) << "layer 0 is a layer like any other";
    LayerAt(0)->IsActive = false;
    LayerAt(1)->IsActive = true;
    item->trigger();
    EXPECT_EQ(Selected(), QStringList({"C"}));
}

TEST_F(PropertiesFrameTest, LayersViewHostsThePanelOverTheDocument)
{
    Named(AddShape(MakeRectShape(0, 0, 10, 10), false), "A");
    TShape* c = Named(AddShape(MakeRectShape(20, 0, 30, 10), true), "C");
    Republish();
    Click(Box->lbLayers);
    ASSERT_TRUE(Box->ShowsLayers());
    EXPECT_TRUE(Panel()->IsDARK);
    EXPECT_EQ(Panel()->IconColor, 0xFFD0D0D0u);
    EXPECT_EQ(Box->rLayer->Fill, 0xFF5A5B5Eu);
    EXPECT_TRUE(Box->rLayer->isAncestorOf(Panel()->sbLayers));
    EXPECT_EQ(Panel()->sbLayers->mapTo(Box->rLayer, QPoint(0, 0)), QPoint(0, 0));
    EXPECT_EQ(Panel()->sbLayers->size(), Box->rLayer->size()) << "the list fills its host";
    EXPECT_TRUE(Panel()->sbLayers->isVisible());
    // A layer's row comes before the rows of its shapes, which stand in list order here.
    EXPECT_EQ(RowNames(), QStringList({"Layer 1", "A", "C"}));

    // "-" is enabled only while the frame publishes the delete; "+" adds a layer and takes the
    // selected shape along, and the next rebuild shows it.
    EXPECT_FALSE(Box->dDelLayer->isEnabled());
    Click(Box->dAddLayer);
    // An assertion, because the steps below reach into the second layer.
    ASSERT_EQ(Doc()->LayerList()->Count(), 2);
    EXPECT_EQ(c->LayerID(), 1);
    Republish();
    EXPECT_TRUE(Box->dDelLayer->isEnabled());
    EXPECT_EQ(RowNames(), QStringList({"Layer 1", "A", "Layer 2", "C"}));

    // A shape dragged to the very top targets row 1 and joins the first layer.
    QTest::mousePress(Rows(), Qt::LeftButton, {}, Row(3));
    // C is row 3, pressed at y = 105. The drag goes in two moves: 8 pixels up to y = 97, still
    // inside row 3, then to y = 2 at the top.
    MoveHeld(QPoint(150, Row(3).y() - 8));
    MoveHeld(QPoint(150, 2));
    // y = 2 lies on row 0, the row of the layer itself. A shape cannot stand above its layer, so
    // the target is the row below it.
    EXPECT_EQ(Panel()->HotCellIndex(), 1);
    QTest::mouseRelease(Rows(), Qt::LeftButton, {}, QPoint(150, 2));
    EXPECT_EQ(c->LayerID(), 0);
    Republish();
    // Layer 2 is empty now and is row 3 again, the row the renaming below double-clicks.
    EXPECT_EQ(RowNames(), QStringList({"Layer 1", "C", "A", "Layer 2"}));
    EXPECT_EQ(ShapeAt(*Frame->ShapeList(), 0), c) << "the document's order follows the panel";

    // Escape keeps a layer's old name; Enter stores a new one.
    const QString oldName = LayerAt(1)->LayerName;
    QTest::mouseDClick(Rows(), Qt::LeftButton, {}, Row(3));
    ASSERT_TRUE(Panel()->EditShowing());
    // The open name edit counts as a value entry, so it has to raise the shared flag.
    EXPECT_TRUE(IsValueEntryActive());
    Panel()->EditName->setText(QStringLiteral("Outlines"));
    QTest::keyClick(Panel()->EditName, Qt::Key_Escape);
    EXPECT_FALSE(Panel()->EditShowing());
    EXPECT_EQ(LayerAt(1)->LayerName, oldName) << "Escape keeps the old name";
    EXPECT_EQ(Panel()->RowLook(3).Name, QStringLiteral("Layer 2"));
    QTest::mouseDClick(Rows(), Qt::LeftButton, {}, Row(3));
    Panel()->EditName->setText(QStringLiteral("Outlines"));
    QTest::keyClick(Panel()->EditName, Qt::Key_Return);
    // Checked before Republish: Enter writes the name into the layer at once, and the row is
    // checked again after the rebuild.
    EXPECT_EQ(LayerAt(1)->LayerName, QStringLiteral("Outlines"));
    Republish();
    EXPECT_EQ(Panel()->RowLook(3).Name, QStringLiteral("Outlines"));
}

TEST_F(PropertiesFrameTest, LayersPanelToolDotOpensTheToolMenuAndRightPressTheEditMenu)
{
    Named(AddShape(MakeRectShape(0, 0, 10, 10), true), "A");
    Republish();
    Click(Box->lbLayers);
    int menus = 0;
    GlobalDocEditor()->OnDoEditContextMenu = [&](TShapeDocEditor*) { ++menus; };

    // Row 1 is the shape A, and x = 66 falls on its tool dot.
    QTest::mousePress(Rows(), Qt::LeftButton, {}, Row(1, 66));
    QTest::mouseRelease(Rows(), Qt::LeftButton, {}, Row(1, 66));
    EXPECT_TRUE(Box->PopupMenuTool->isVisible());
    // An open popup would take the next press, and the right press below would not reach the rows.
    Box->PopupMenuTool->hide();

    // Row 0 is the layer's own row, so the menu request is not tied to a shape. Press and release
    // together must raise one request, not two.
    QTest::mousePress(Rows(), Qt::RightButton, {}, Row(0));
    QTest::mouseRelease(Rows(), Qt::RightButton, {}, Row(0));
    EXPECT_EQ(menus, 1);
    // The editor keeps the popup point in screen coordinates, so the row's point is mapped to the
    // screen before it is compared.
    const QPoint screen = Rows()->mapToGlobal(Row(0));
    EXPECT_EQ(GlobalDocEditor()->LastScreenPopupPt.X, float(screen.x()));
    EXPECT_EQ(GlobalDocEditor()->LastScreenPopupPt.Y, float(screen.y()));
}
