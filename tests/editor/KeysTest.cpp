// Keyboard, context menu and selection feedback of the offscreen frame: arrow nudges, Esc, Delete
// and Enter, the key catcher, the edit popup, the selection description on layer 220, the selection
// colour notice and the colouring of the selection. Changes are checked after the command, after one
// undo and after redo. Positions are compared within 0.001 mm: a nudge adds one float to exact
// rectangle corners, so only float rounding can show.
#include "EditingFrameFixtures.h"
#include "editor/view/SelectionInfoLayer.h"
#include "controls/menu/MenuTree.h"
#include "document/GroupShape.h"
#include "document/TextShapes.h"
#include "foundation/hub/Datalists.h"
#include "render/gl/GLLayer.h"
#include "render/gl/GLLayerManagerClass.h"
#include <QLineEdit>
#include <QMenu>
#include <cmath>

namespace {

constexpr float KeysTol = 0.001f;

// Turns an id name such as "AID_Undo" or "MID_Cut" into the number that the published actions and
// the menu tree are both keyed by.
int32_t KeysId(const char* name) { return PropNameToID(QString::fromLatin1(name)); }

// Children are 10 x 10 and start 20 apart from x = 0, so three of them span 0 to 50. All have the
// colour 0xFF00FF00, which the recolouring test expects back after undo. With an empty name
// SetName is not called at all.
TRefPtr<TShape> KeysMakeGroup(int children, const QString& name = QString())
{
    auto g = MakeRef<TGroupShape>();
    for (int i = 0; i < children; ++i)
        g->AddChild(TRefPtr<TShape>(MakeRectShape(20.0f * i, 0, 20.0f * i + 10, 10, 0xFF00FF00)));
    if (!name.isEmpty())
        g->SetName(name);
    // Comes after the loop so that the bounds take in every child.
    g->RecalcBounds();
    return TRefPtr<TShape>(g);
}

// The helpers go through the frame as its user interface does: keys through the key handler, undo
// and redo through the published actions. Shapes are addressed by their index in the frame's shape
// list.
class KeysTest : public CanvasTest {
protected:
    // An index is a place in the current list, not an identity: once shape 0 is deleted, At(0)
    // gives the shape that was At(1).
    TShape* At(int32_t i) const { return ShapeAt(*Frame->ShapeList(), i); }
    int32_t Steps() const { return Doc()->UndoList()->Count(); }
    // Publishes the actions anew on each call, so a command is found only if the frame offers it
    // in its present state. A failed ASSERT leaves only this helper, and the calling test goes on.
    void Run(const char* aid)
    {
        TActionDatalist actions;
        Frame->Publish_Actions(&actions, false);
        ASSERT_TRUE(actions.Has(KeysId(aid))) << aid;
        actions.GetAction(KeysId(aid))(nullptr);
    }
    // The handler gets the local key by reference and may change it. A result of 0 means the frame
    // consumed the key; the unchanged code means it was left to the caller.
    uint16_t Press(uint16_t key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QChar ch;
        Frame->KeyCatcherKeyDown(key, ch, mods);
        return key;
    }
    // Left edge in job millimetres, independent of the view's zoom.
    float Left(int32_t i) const { return At(i)->JobBounds().Min.X; }
    float Top(int32_t i) const { return At(i)->JobBounds().Min.Y; }
};

// --- Keys -------------------------------------------------------------------------------------------------

TEST_F(KeysTest, ArrowKeysNudgeTheSelectionByTheNudgeValueInOneStepEach)
{
    GlobalDocEditor()->SetNudgeValue(2.5f);
    AddShape(MakeRectShape(10, 10, 20, 20), true);
    AddShape(MakeRectShape(50, 10, 60, 20), false);
    struct Case {
        uint16_t key;
        float dx, dy;
    };
    // Y grows downwards, so key 38 subtracts from Top and key 40 adds to it. Each pass ends with a
    // redo and the next starts from there: the left edge goes 10, 7.5, then the top edge 10, 7.5,
    // then both come back to 10.
    for (const Case c : {Case{37, -2.5f, 0}, Case{38, 0, -2.5f}, Case{39, 2.5f, 0}, Case{40, 0, 2.5f}}) {
        // Read again in each pass, because the previous key has already moved the shape.
        const float x0 = Left(0), y0 = Top(0);
        const int32_t steps = Steps();
        EXPECT_EQ(Press(c.key), 0) << c.key;
        // One press makes exactly one undo step, which is why a single AID_Undo below has to bring
        // back the full 2.5 mm.
        EXPECT_EQ(Steps(), steps + 1) << c.key;
        EXPECT_NEAR(Left(0), x0 + c.dx, KeysTol) << c.key;
        EXPECT_NEAR(Top(0), y0 + c.dy, KeysTol) << c.key;
        EXPECT_NEAR(Left(1), 50, KeysTol) << "unselected shape stays";
        Run("AID_Undo");
        EXPECT_NEAR(Left(0), x0, KeysTol) << c.key << " after undo";
        EXPECT_NEAR(Top(0), y0, KeysTol) << c.key << " after undo";
        Run("AID_Redo");
        EXPECT_NEAR(Left(0), x0 + c.dx, KeysTol) << c.key << " after redo";
        EXPECT_NEAR(Top(0), y0 + c.dy, KeysTol) << c.key << " after redo";
    }
}

TEST_F(KeysTest, ShiftArrowMovesOneScreenPixel)
{
    // Four pixels per millimetre make one pixel 1 / 4 = 0.25 mm, so the left edge goes from 10 to
    // 10.25 whatever the nudge value is.
    Frame->View().SetViewTransform(4, 0, 0);
    AddShape(MakeRectShape(10, 10, 20, 20), true);
    EXPECT_EQ(Press(39, Qt::ShiftModifier), 0);
    EXPECT_NEAR(Left(0), 10.25f, KeysTol);
}

TEST_F(KeysTest, CtrlKeysAndArrowsWithoutSelectionChangeNothing)
{
    GlobalDocEditor()->SetNudgeValue(2.5f);
    AddShape(MakeRectShape(10, 10, 20, 20), true);
    const int32_t steps = Steps();
    // With Ctrl held, the arrow and Delete codes come back unchanged: the frame neither nudges nor
    // deletes and leaves the combination to the caller.
    EXPECT_EQ(Press(37, Qt::ControlModifier), 37);
    EXPECT_EQ(Press(46, Qt::ControlModifier), 46);
    EXPECT_EQ(Frame->ShapeList()->Count(), 1);
    EXPECT_NEAR(Left(0), 10, KeysTol);
    // Writing Selected on a shape does not go through the frame, so DoSelectionChanged has to
    // follow before the key is tried.
    At(0)->Selected = false;
    Frame->DoSelectionChanged();
    EXPECT_EQ(Press(39), 0) << "an arrow is consumed even with nothing selected";
    // A nudge of nothing must not leave an empty undo step, or the next undo would seem to do
    // nothing.
    EXPECT_EQ(Steps(), steps);
    EXPECT_NEAR(Left(0), 10, KeysTol);
}

TEST_F(KeysTest, DeleteRunsThePublishedActionOnlyWhenOffered)
{
    AddShape(MakeRectShape(10, 10, 20, 20), true);
    AddShape(MakeRectShape(30, 10, 40, 20), false);
    // Key 46 is consumed and removes the selected shape. The other one moves up to index 0, hence
    // the left edge of 30 below.
    EXPECT_EQ(Press(46), 0);
    ASSERT_EQ(Frame->ShapeList()->Count(), 1);
    EXPECT_NEAR(Left(0), 30, KeysTol);
    Run("AID_Undo");
    EXPECT_EQ(Frame->ShapeList()->Count(), 2);
    Run("AID_Redo");
    EXPECT_EQ(Frame->ShapeList()->Count(), 1);
    // Nothing selected: Delete is not offered and Backspace stays with the caller.
    EXPECT_EQ(Press(8), 8);
    EXPECT_EQ(Frame->ShapeList()->Count(), 1);
}

TEST_F(KeysTest, EscReturnsToObjectModeAndEnterWithoutPenIsLeftAlone)
{
    // Starts from a mode other than Object, so that the change made by Esc (27) can be seen.
    Frame->SetEditMode(TEditMode::Zoom);
    EXPECT_EQ(Press(27), 0);
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    // False says that Enter was not used. The key handler then hands 13 back untouched, just as it
    // does with 65, a key it has no command for.
    EXPECT_FALSE(Frame->ProcessEnterPress());
    EXPECT_EQ(Press(13), 13);
    EXPECT_EQ(Press(65), 65);
}

TEST_F(KeysTest, InterceptorSeesKeysFirst)
{
    AddShape(MakeRectShape(10, 10, 20, 20), true);
    // The interceptor claims a key by returning true. This one claims 39 without changing Key
    // itself, yet Press gives 0, so it is the frame that clears a claimed key.
    Frame->ConnectToLayout(Window.get(), nullptr,
                           [](uint16_t& Key, QChar&, Qt::KeyboardModifiers, QString&) { return Key == 39; });
    AddShape(MakeRectShape(10, 10, 20, 20), true);
    EXPECT_EQ(Press(39), 0);
    EXPECT_NEAR(Left(0), 10, KeysTol) << "a claimed key does nothing more";
}

TEST_F(KeysTest, KeyCatcherFeedsKeysToTheFrameAndStaysEmpty)
{
    GlobalDocEditor()->SetNudgeValue(2.5f);
    AddShape(MakeRectShape(10, 10, 20, 20), true);
    QLineEdit* e = Frame->KeyCatcher();
    ASSERT_NE(e, nullptr);
    // Sends a real Qt key event to the edit, where Press calls the handler directly. The nudge
    // then moves the left edge from 10 to 10 + 2.5 = 12.5.
    QTest::keyClick(e, Qt::Key_Right);
    EXPECT_NEAR(Left(0), 12.5f, KeysTol);
    QTest::keyClicks(e, QStringLiteral("xy"));
    // Characters that are no command must not pile up in the edit, which serves only to receive
    // keys.
    EXPECT_TRUE(e->text().isEmpty());
}

// --- Context menu ------------------------------------------------------------------------------------------

class EditPopupTest : public KeysTest {
protected:
    // Installs a global menu tree holding ids and captions but no popup menu; a test that needs
    // one hands it over with SetPopupMenu.
    void SetUp() override
    {
        KeysTest::SetUp();
        auto tree = std::make_unique<TMenuDataTree>();
        // Order, Edit and Paths have no entry here, so the submenu titles do not come from this
        // tree. Add Weedbox, Rotate and Center to Page are present, yet the expected texts of the
        // top level, Edit and Paths leave them out: an entry in the tree alone does not put an
        // item there.
        const std::pair<const char*, const char*> items[] = {{"MID_SelectALL", "Select All"},
                                                             {"MID_Group", "Group"},
                                                             {"MID_Ungroup", "Ungroup"},
                                                             {"MID_BringToFront", "Bring to Front"},
                                                             {"MID_SendToBack", "Send to Back"},
                                                             {"MID_Cut", "Cut"},
                                                             {"MID_Copy", "Copy"},
                                                             {"MID_Paste", "Paste"},
                                                             {"MID_Duplicate", "Add Copy"},
                                                             {"MID_Delete", "Delete (DEL)"},
                                                             {"MID_Weld", "Weld"},
                                                             {"MID_CombinePaths", "Combine Paths"},
                                                             {"MID_BreakPaths", "Break Paths"},
                                                             {"MID_UngroupPaths", "Ungroup Paths"},
                                                             {"MID_Mirror", "Mirror Horizontal"},
                                                             {"MID_MirrorVert", "Mirror Vertical"},
                                                             {"MID_AddWeedbox", "Add Weedbox"},
                                                             {"MID_MoveToOrigin", "Move to Cut Origin"},
                                                             {"MID_Rotate90", "Rotate"},
                                                             {"MID_CenterOnPage", "Center to Page"}};
        for (const auto& [mid, caption] : items)
            tree->AddMenuItem(KeysId(mid), 0, 0, QString::fromLatin1(caption), QString::fromLatin1(mid), QString(), 0);
        // The raw pointer has to be taken before the move hands ownership to the global tree. It
        // is valid as long as that tree stays installed.
        Tree = tree.get();
        SetGlobalMenuTree(std::move(tree));
    }
    // The tree was given a bare pointer to Popup, so the tree goes first, then the menu, and the
    // frame's fixture last.
    void TearDown() override
    {
        SetGlobalMenuTree(nullptr);
        Popup.reset();
        KeysTest::TearDown();
    }
    // Lists one level only: a separator becomes "-" and a submenu shows as its title, so its
    // contents need a call of their own on menu().
    static QStringList Texts(const QMenu* m)
    {
        QStringList r;
        for (QAction* a : m->actions())
            r << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return r;
    }
    TMenuDataTree* Tree = nullptr;
    std::unique_ptr<QMenu> Popup;
};

// The captions are all there; the missing SetPopupMenu call alone makes the build give false.
TEST_F(EditPopupTest, WithoutAPopupMenuNothingIsBuilt) { EXPECT_FALSE(Frame->BuildEditPopup()); }

TEST_F(EditPopupTest, DesignJobMenuHoldsTheEditItemsInGroups)
{
    Popup = std::make_unique<QMenu>();
    Tree->SetPopupMenu(Popup.get());
    ASSERT_TRUE(Frame->BuildEditPopup());
    EXPECT_EQ(Texts(Popup.get()), (QStringList{"Select All", "Group", "Ungroup", "-", "Order", "Edit", "Paths", "-",
                                               "Mirror Horizontal", "Mirror Vertical", "-", "Move to Cut Origin"}));
    const QList<QAction*> acts = Popup->actions();
    // Separators count as actions: Select All is 0, the first separator 3, Order 4, Edit 5 and
    // Paths 6.
    ASSERT_NE(acts[5]->menu(), nullptr);
    EXPECT_EQ(Texts(acts[5]->menu()), (QStringList{"Cut", "Copy", "Paste", "-", "Add Copy", "Delete (DEL)"}));
    ASSERT_NE(acts[6]->menu(), nullptr);
    EXPECT_EQ(Texts(acts[6]->menu()), (QStringList{"Weld", "-", "Combine Paths", "Break Paths", "Ungroup Paths"}));
    // Built again it does not grow.
    ASSERT_TRUE(Frame->BuildEditPopup());
    // Nine entries and three separators. Without clearing the menu first, the second build would
    // give 24.
    EXPECT_EQ(Popup->actions().size(), 12);
}

TEST_F(EditPopupTest, ContextMenuEventShowsOnlyAtAPositivePoint)
{
    Popup = std::make_unique<QMenu>();
    Tree->SetPopupMenu(Popup.get());
    // The Y of 50 is positive, so the X of 0 is enough to keep the menu closed.
    GlobalDocEditor()->LastScreenPopupPt = TPointF(0, 50);
    GlobalDocEditor()->OnDoEditContextMenu(GlobalDocEditor());
    EXPECT_FALSE(Popup->isVisible());
    GlobalDocEditor()->LastScreenPopupPt = TPointF(40, 50);
    GlobalDocEditor()->OnDoEditContextMenu(GlobalDocEditor());
    // The call has returned with the menu still up, so it opens the menu without waiting for a
    // choice; a blocking call would hang the test here.
    EXPECT_TRUE(Popup->isVisible());
    Popup->hide();
}

// --- Selection description -----------------------------------------------------------------------------------

TEST_F(KeysTest, DescriptionNamesTheSelection)
{
    AddShape(MakeRectShape(0, 0, 10, 10), true);
    EXPECT_EQ(Frame->SelectionInfo().SelectionInfoText(), QStringLiteral("Curve"));
    // The tool's label shows in the next query without a DoSelectionChanged in between.
    At(0)->SetToolNo(2);
    EXPECT_EQ(Frame->SelectionInfo().SelectionInfoText(), QStringLiteral("Curve [Cut]"));
    // A selected group counts as one item whatever it holds: the rectangle and a group of two give
    // 2, not 3.
    AddShape(KeysMakeGroup(2), true);
    EXPECT_EQ(Frame->SelectionInfo().SelectionInfoText(), QStringLiteral("2 items"));
}

TEST_F(KeysTest, DescriptionOfGroupsAndTexts)
{
    // A name of its own puts the group on three lines, the first of them empty; the count is that
    // of the children.
    TShape* g = AddShape(KeysMakeGroup(3, QStringLiteral("Letters")), true);
    EXPECT_EQ(Frame->SelectionInfo().SelectionInfoText(), QStringLiteral("\r\nGroup (3 items)\r\nLetters"));
    auto* grp = static_cast<TGroupShape*>(g);
    // The name "Group" counts as no name, so the text falls back to one line without the leading
    // break.
    grp->SetName(QStringLiteral("Group"));
    grp->SetIsArms(true);
    EXPECT_EQ(Frame->SelectionInfo().SelectionInfoText(), QStringLiteral("Print and Cut Group (3 items)"));
    // The group type wins over both the arms flag and the count: the flag is still set, but "(3
    // items)" is gone.
    grp->pGD()->GroupType = GroupTypePageMarks;
    EXPECT_EQ(Frame->SelectionInfo().SelectionInfoText(), QStringLiteral("Scan Marks (Print and Cut)"));
    // Each kind is described only while it is selected alone; with the group still selected the
    // text would be a count of items.
    g->Selected = false;
    auto t = MakeRef<TSimpleText>(MakeRectCurve(0, 0, 10, 10));
    t->SetFontName(QStringLiteral("Arial"));
    // Styles follow the font name in a fixed order and the tool comes last in brackets. The arc
    // text further down has no style and no tool set, so both parts drop out.
    t->SetFontBold(true);
    t->SetFontItalic(true);
    t->SetToolNo(2);
    AddShape(TRefPtr<TShape>(t), true);
    EXPECT_EQ(Frame->SelectionInfo().SelectionInfoText(), QStringLiteral("Text (Arial, Bold, Italic) [Cut]"));
    auto a = MakeRef<TSimpleArcText>(MakeRectCurve(0, 0, 10, 10));
    a->SetFontName(QStringLiteral("Arial"));
    At(1)->Selected = false;
    AddShape(TRefPtr<TShape>(a), true);
    EXPECT_EQ(Frame->SelectionInfo().SelectionInfoText(), QStringLiteral("Arc-Text (Arial)"));
    // One item is "1 item".
    At(2)->Selected = false;
    AddShape(KeysMakeGroup(1, QStringLiteral("Group")), true);
    EXPECT_EQ(Frame->SelectionInfo().SelectionInfoText(), QStringLiteral("Group (1 item)"));
}

TEST_F(KeysTest, DescriptionLiesBelowTheBoxOnLayer220)
{
    AddShape(MakeRectShape(100, 50, 160, 90), true);
    // A missing layer and a layer of another class both give null here, so the ASSERT covers the
    // two cases.
    auto* layer = dynamic_cast<TVectorLayer*>(Frame->LayerMan()->Findlayer(220));
    ASSERT_NE(layer, nullptr);
    // The loop keeps the last text it meets, so this check relies on the description being drawn
    // after any other text on the layer.
    const TGLSimpleText* text = nullptr;
    for (int i = 0; i < layer->GLMetafile()->Count(); ++i)
        if (auto* t = dynamic_cast<const TGLSimpleText*>(layer->GLMetafile()->GetItem(i)))
            text = t;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text(), QStringLiteral("Curve"));
    // One pixel per millimetre: centred under the bottom edge, 55 px (72 for a small box) below, or
    // further where half the face's line is more than 8 px: its near edge 47 (64) px below.
    EXPECT_NEAR(text->Pos().X, 130, 0.01);
    const float below = text->Pos().Y - 90, half = text->TextHeight() / 2;
    // With half a line of 8 px both terms agree: 47 + 8 = 55. With 10 px the second wins: 47 + 10
    // = 57. Either box size is accepted, since the test does not say which one counts as small.
    EXPECT_TRUE(std::fabs(below - std::max(55.0f, 47.0f + half)) < 0.01f ||
                std::fabs(below - std::max(72.0f, 64.0f + half)) < 0.01f)
        << below << " with a line of " << text->TextHeight();
    At(0)->Selected = false;
    Frame->DoSelectionChanged();
    // With nothing selected the layer itself is gone, not just emptied.
    EXPECT_EQ(Frame->LayerMan()->Findlayer(220), nullptr);
}

// A description of several lines (a named group: an empty line, "Group (7 items)", the name) keeps
// its near edge where one line's is, clear of the width's dimension text.
TEST_F(KeysTest, DescriptionOfSeveralLinesStaysClearOfTheDimensionTexts)
{
    // "Group" gives one line and "Letters" three, so the same check runs over the short and the
    // tall description.
    for (const QString& name : {QStringLiteral("Group"), QStringLiteral("Letters")}) {
        SCOPED_TRACE(name.toStdString());
        TShape* g = AddShape(KeysMakeGroup(7, name), true);
        auto* layer = dynamic_cast<TVectorLayer*>(Frame->LayerMan()->Findlayer(220));
        ASSERT_NE(layer, nullptr);
        const TGLSimpleText* description = nullptr;
        std::vector<const TGLSimpleText*> others;
        for (int i = 0; i < layer->GLMetafile()->Count(); ++i)
            if (auto* t = dynamic_cast<const TGLSimpleText*>(layer->GLMetafile()->GetItem(i))) {
                // Told apart by its text, since the description and the dimension values are of
                // the same class on the same layer.
                if (t->Text() == Frame->SelectionInfo().SelectionInfoText())
                    description = t;
                else
                    others.push_back(t);
            }
        ASSERT_NE(description, nullptr);
        ASSERT_FALSE(others.empty()); // the width and height values
        const TRect& d = description->BoundsRect();
        for (const TGLSimpleText* t : others) {
            const TRect& o = t->BoundsRect();
            // Two boxes are apart if one lies wholly beyond the other on at least one axis. The
            // comparisons are strict, so boxes that merely touch count as overlapping.
            const bool apart = o.Right < d.Left || d.Right < o.Left || o.Bottom < d.Top || d.Bottom < o.Top;
            EXPECT_TRUE(apart) << "over \"" << t->Text().toStdString() << "\"";
        }
        // The first group stays in the list, so it has to be deselected or the second pass would
        // describe two items.
        g->Selected = false;
        Frame->DoSelectionChanged();
    }
}

// --- Selection colour -------------------------------------------------------------------------------------------

TEST_F(KeysTest, SelectingAnotherColourPostsItOnce)
{
    QStringList posted;
    TMessageBus::Global().Subscribe(this, SELCOLORCHANGEDNOTIFYMSG, [&](const QString& t) { posted << t; });
    AddShape(MakeRectShape(0, 0, 10, 10, 0xFF0000FF), true);
    AddShape(MakeRectShape(20, 0, 30, 10, 0xFF112233), false);
    AddShape(MakeRectShape(40, 0, 50, 10, 0xFF112233), false);
    // Lets notices caused by adding the shapes arrive before the list is cleared, so that they are
    // not counted below.
    QCoreApplication::processEvents();
    posted.clear();
    At(0)->Selected = false;
    At(1)->Selected = true;
    Frame->UpdateSelColor();
    QCoreApplication::processEvents();
    // The notice carries the colour as "$" and eight hex digits, alpha first.
    EXPECT_EQ(posted, QStringList{QStringLiteral("$FF112233")});
    EXPECT_EQ(Frame->CurrSelColor(), 0xFF112233u);
    At(1)->Selected = false;
    // Another shape but the same colour: the selection changes, the colour does not, and the count
    // of notices stays at 1.
    At(2)->Selected = true;
    Frame->UpdateSelColor();
    QCoreApplication::processEvents();
    EXPECT_EQ(posted.size(), 1);
    EXPECT_EQ(Frame->SelCount(), 1);
    // The handler holds a reference to the local list, so it must be gone before the test returns.
    // The checks above are all EXPECT, so a failing one still gets here.
    TMessageBus::Global().Unsubscribe(this);
}

TEST_F(KeysTest, SetSelColorMakesTheCurrentColourOpaqueAndRecolorsInOneStep)
{
    AddShape(MakeRectShape(0, 0, 10, 10, 0xFF000000), true);
    AddShape(KeysMakeGroup(2), true);
    AddShape(MakeRectShape(0, 30, 10, 40, 0xFF0000FF), false);
    const int32_t steps = Steps();
    // The alpha is 0 on purpose: the current colour becomes 0xFFFF0000, while the shapes receive
    // the value as passed, 0x00FF0000.
    Frame->SetSelColor(0x00FF0000);
    // Looks the shapes up by index on each call, so no pointer is carried across undo and redo.
    // The last line guards the unselected shape.
    auto check = [&](uint32_t a, uint32_t g, const char* when) {
        EXPECT_EQ(At(0)->Col(), a) << when;
        EXPECT_EQ(At(1)->GetChild(0)->Col(), g) << when;
        EXPECT_EQ(At(1)->GetChild(1)->Col(), g) << when;
        EXPECT_EQ(At(2)->Col(), 0xFF0000FFu) << when;
    };
    EXPECT_EQ(Frame->CurrSelColor(), 0xFFFF0000u);
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_TRUE(Doc()->GetChanged());
    check(0x00FF0000u, 0x00FF0000u, "after the command");
    Run("AID_Undo");
    check(0xFF000000u, 0xFF00FF00u, "after undo");
    Run("AID_Redo");
    check(0x00FF0000u, 0x00FF0000u, "after redo");
}

} // namespace
