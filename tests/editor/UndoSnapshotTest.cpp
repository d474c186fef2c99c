// What the undo steps copy and what holders of shapes see across commands: a move of the selection
// copies only the moved shapes, undo and redo put back exactly what was there (every shape's stored
// bytes, marks and id), and a shape held across a command is still the list's shape or, once the
// list let it go, still alive in its holder.
#include "EditingFrameFixtures.h"
#include "editor/view/SelectionPointer.h"
#include "document/files/DocBody.h"
#include "document/GroupShape.h"
#include "editor/job/PrintAndCut.h"
#include "editor/nodes/NodeEditing.h"
#include "editor/nodes/NodeEditor.h"
#include "foundation/hub/Datalists.h"
#include "foundation/geometry/MatrixClass.h"
#include "platform/Stream.h"
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <map>
#include <random>
#include <string>

namespace {

// One shape as the document stores it, with the marks and id that undo also restores.
QByteArray ShapeImage(TShape* s)
{
    // Stored records carry a running number: each image starts it afresh.
    ResetRecordIDCounter();
    TMemoryStream ms;
    s->SaveToStream(ms);
    QByteArray out = ms.Data();
    out += QByteArray::number(s->Selected) + ' ' + QByteArray::number(s->Zorder) + ' ' + QByteArray::number(s->Flag) +
           ' ' + QByteArray::number(s->GetID());
    for (int32_t i = 0; i < s->GetCount(); ++i)
        out += '{' + ShapeImage(s->GetChild(i)) + '}';
    return out;
}

std::vector<QByteArray> ListImage(const TRefList* list)
{
    std::vector<QByteArray> out;
    for (int32_t i = 0; i < list->Count(); ++i)
        out.push_back(ShapeImage(ShapeAt(*list, i)));
    return out;
}

// Empty when both lists are alike, else where they first differ (the images are long bytes).
std::string Differs(const std::vector<QByteArray>& got, const std::vector<QByteArray>& want)
{
    if (got.size() != want.size())
        return "count " + std::to_string(got.size()) + " instead of " + std::to_string(want.size());
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "shape " + std::to_string(i) + ": " + got[i].right(40).toHex().toStdString() + " instead of " +
                   want[i].right(40).toHex().toStdString();
    return {};
}

TRefPtr<TShape> MakePair(float x)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(x, 0, x + 4, 4)));
    g->AddChild(TRefPtr<TShape>(MakeRectShape(x + 5, 0, x + 9, 4, 0xFF00FF00)));
    g->RecalcBounds();
    return TRefPtr<TShape>(g);
}

} // namespace

class UndoSnapshotTest : public CanvasTest {
protected:
    TShape* At(int32_t i) const { return ShapeAt(*Frame->ShapeList(), i); }
    int32_t Count() const { return Frame->ShapeList()->Count(); }
    int32_t Steps() const { return Doc()->UndoList()->Count(); }
    bool Run(const char* name)
    {
        TActionDatalist actions;
        Frame->Publish_Actions(&actions, false);
        TActionProc p = actions.GetAction(PropID(name));
        if (!p)
            return false;
        p(nullptr);
        return true;
    }
    // n shapes in one recorded change, none selected.
    void Fill(int32_t n)
    {
        Frame->ShapeListUndo().BeginChange(false);
        for (int32_t i = 0; i < n; ++i) {
            const float x = float(i % 100) * 12, y = float(i / 100) * 12;
            AddShapeOwned(*Frame->ShapeList(),
                          i % 10 == 9 ? MakePair(x) : TRefPtr<TShape>(MakeRectShape(x, y, x + 10, y + 10)));
        }
        Frame->SetShapeAutoIDs();
        Frame->ShapeListUndo().EndChange(true);
        Frame->DoSelectionChanged();
    }
    // The arrow key as the user presses it, into the focused key catcher.
    void Arrow(Qt::Key key)
    {
        QLineEdit* e = Frame->KeyCatcher();
        e->setFocus();
        QTest::keyClick(e, key);
    }
};

// --- Copies per change ------------------------------------------------------------------------------------

TEST_F(UndoSnapshotTest, NudgeInALargeDocumentCopiesOnlyTheNudgedShape)
{
    GlobalDocEditor()->SetNudgeValue(1);
    Fill(10000);
    TShape* s = At(5000);
    Frame->SelectShape(s, false);
    const int32_t steps = Steps();

    // The first nudge after the selection changed keeps the shape as selected before the move, and
    // as moved: two copies of that one shape.
    Arrow(Qt::Key_Right);
    ASSERT_EQ(Steps(), steps + 1);
    EXPECT_EQ(Frame->ShapeListUndo().LastChangeCopies().Shapes, 2);
    EXPECT_EQ(Frame->ShapeListUndo().LastChangeCopies().AllShapes, 2);
    // Later nudges of the same selection copy the shape once, as moved.
    for (Qt::Key k : {Qt::Key_Down, Qt::Key_Left, Qt::Key_Up}) {
        Arrow(k);
        EXPECT_EQ(Frame->ShapeListUndo().LastChangeCopies().Shapes, 1);
        EXPECT_EQ(Frame->ShapeListUndo().LastChangeCopies().AllShapes, 1);
    }
    ASSERT_EQ(Steps(), steps + 4);
    EXPECT_EQ(At(5000), s);

    // Undo and redo give the list its own copy of the one shape that differs.
    ASSERT_TRUE(Run("AID_Undo"));
    EXPECT_EQ(Frame->ShapeListUndo().LastChangeCopies().Shapes, 1);
    ASSERT_TRUE(Run("AID_Redo"));
    EXPECT_EQ(Frame->ShapeListUndo().LastChangeCopies().Shapes, 1);

    // A group moves as one shape with its children.
    TShape* g = At(9);
    ASSERT_EQ(g->GetCount(), 2);
    Frame->SelectShape(g, false);
    Arrow(Qt::Key_Right);
    Arrow(Qt::Key_Right);
    EXPECT_EQ(Frame->ShapeListUndo().LastChangeCopies().Shapes, 1);
    EXPECT_EQ(Frame->ShapeListUndo().LastChangeCopies().AllShapes, 3);
}

TEST_F(UndoSnapshotTest, TransformOfTheSelectionCopiesTheSelectedShapes)
{
    Fill(200);
    for (int32_t i : {3, 50, 120})
        At(i)->Selected = true;
    Frame->DoSelectionChanged();
    Frame->TransformSelection(TMatrixObj::Create(), true); // identity: a step all the same
    Frame->TransformSelection(TMatrixObj::Create(), true);
    EXPECT_EQ(Frame->ShapeListUndo().LastChangeCopies().Shapes, 3);
}

TEST_F(UndoSnapshotTest, ShapeChangedOutsideABracketIsCopiedAgain)
{
    Fill(50);
    At(10)->Selected = true;
    Frame->DoSelectionChanged();
    Arrow(Qt::Key_Right);
    // Recoloured without a bracket (as a careless command would): the next step must not reuse the
    // copy it kept from before, or undo would bring back the old colour.
    At(20)->SetCol(0xFFABCDEF);
    const std::vector<QByteArray> before = ListImage(Frame->ShapeList());
    Arrow(Qt::Key_Right);
    // The recoloured shape as it is now, and the moved one.
    EXPECT_EQ(Frame->ShapeListUndo().LastChangeCopies().Shapes, 2);
    ASSERT_TRUE(Run("AID_Undo"));
    EXPECT_EQ(Differs(ListImage(Frame->ShapeList()), before), "");
    EXPECT_EQ(At(20)->Col(), 0xFFABCDEFu);
}

// A command on every shape (here recolouring all of them) shares the copies the step before kept of
// the shapes as they were: each shape is copied once, as changed.
TEST_F(UndoSnapshotTest, CommandOnEveryShapeCopiesEachShapeOnce)
{
    Fill(300);
    for (int32_t i = 0; i < Count(); ++i)
        At(i)->Selected = true;
    Frame->DoSelectionChanged();
    const std::vector<QByteArray> start = ListImage(Frame->ShapeList());
    Frame->SetSelColor(0xFF102030);
    const std::vector<QByteArray> first = ListImage(Frame->ShapeList());
    for (uint32_t col : {0xFF405060u, 0xFF708090u}) {
        const int32_t steps = Steps();
        Frame->SetSelColor(col);
        ASSERT_EQ(Steps(), steps + 1);
        EXPECT_EQ(Frame->ShapeListUndo().LastChangeCopies().Shapes, 300);
    }
    const std::vector<QByteArray> last = ListImage(Frame->ShapeList());
    ASSERT_TRUE(Run("AID_Undo"));
    ASSERT_TRUE(Run("AID_Undo"));
    EXPECT_EQ(Differs(ListImage(Frame->ShapeList()), first), "");
    ASSERT_TRUE(Run("AID_Undo"));
    EXPECT_EQ(Differs(ListImage(Frame->ShapeList()), start), "");
    for (int32_t k = 0; k < 3; ++k)
        ASSERT_TRUE(Run("AID_Redo"));
    EXPECT_EQ(Differs(ListImage(Frame->ShapeList()), last), "");
    // A failed command on every shape gives the list back as it was, and the steps stay whole.
    Frame->ShapeListUndo().BeginChange(false);
    for (int32_t i = 0; i < Count(); ++i)
        At(i)->SetCol(0xFF000001);
    Frame->ShapeListUndo().AbortChange();
    EXPECT_EQ(Differs(ListImage(Frame->ShapeList()), last), "");
    At(0)->SetCol(0xFF000002); // the list's own shapes again, not a step's copies
    ASSERT_TRUE(Run("AID_Undo"));
    ASSERT_TRUE(Run("AID_Redo"));
    EXPECT_EQ(Differs(ListImage(Frame->ShapeList()), last), "");
}

// The undo steps of a large design hold no more than the preferences allow, as the undo list counts
// them; the newest step always stays, and every step kept still undoes and redoes exactly.
TEST_F(UndoSnapshotTest, UndoOfALargeDesignStaysWithinItsMemory)
{
    GlobalDocEditor()->Prefs().UndoMemoryMB = 16;
    // 120 outlines of 1,000 points: a copy of them all is several megabytes.
    Frame->ShapeListUndo().BeginChange(false);
    for (int32_t i = 0; i < 120; ++i) {
        TBezierCurvePtr c = NewBezierCurve();
        c->BeginUpdate();
        c->MoveTo({float(i * 20), 0});
        for (int32_t k = 1; k < 1000; ++k)
            c->Lineto({float(i * 20) + float(k % 7), float(k) * 0.5f});
        c->EndUpdate();
        auto s = MakeRef<TBezierShape>(std::move(c));
        s->RecalcBounds();
        AddShapeOwned(*Frame->ShapeList(), TRefPtr<TShape>(s));
    }
    Frame->SetShapeAutoIDs();
    Frame->ShapeListUndo().EndChange(true);
    for (int32_t i = 0; i < Count(); ++i)
        At(i)->Selected = true;
    Frame->DoSelectionChanged();
    const int64_t budget = int64_t(16) << 20;
    ASSERT_GT(Doc()->UndoBytes(), budget / 8);
    // Per step: the list as the step opened and closed.
    std::map<const TReleaseObj*, std::pair<std::vector<QByteArray>, std::vector<QByteArray>>> seen;
    for (int32_t k = 0; k < 16; ++k) {
        std::vector<QByteArray> pre = ListImage(Frame->ShapeList());
        if (k % 2)
            Frame->SetSelColor(0xFF000000u | uint32_t(k * 0x10101));
        else
            Frame->TransformSelection(TMatrixObj::Create(), true);
        const TReleaseObj* step = Doc()->UndoList()->Items(Steps() - 1);
        seen[step] = {std::move(pre), ListImage(Frame->ShapeList())};
        ASSERT_GE(Steps(), 1);
        EXPECT_LE(Doc()->UndoBytes(), budget) << k;
    }
    EXPECT_LT(Steps(), 17);
    std::vector<const TReleaseObj*> kept;
    while (Steps() > 0) {
        const TReleaseObj* step = Doc()->UndoList()->Items(Steps() - 1);
        kept.push_back(step);
        ASSERT_TRUE(Run("AID_Undo"));
        if (seen.count(step)) {
            ASSERT_EQ(Differs(ListImage(Frame->ShapeList()), seen[step].first), "") << "undo " << kept.size();
        }
    }
    EXPECT_EQ(Count(), 0); // the first step, which added the design, is the last to go
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        ASSERT_TRUE(Run("AID_Redo"));
        if (seen.count(*it)) {
            ASSERT_EQ(Differs(ListImage(Frame->ShapeList()), seen[*it].second), "");
        }
    }
    EXPECT_EQ(Differs(ListImage(Frame->ShapeList()), seen[kept.front()].second), "");
}

// --- Exact undo and redo ------------------------------------------------------------------------------------

// A seeded mix of moves (keys and transforms), recolouring, duplicating and deleting, then undo to
// the start and redo to the end: every state the user saw comes back byte for byte.
TEST_F(UndoSnapshotTest, UndoAndRedoOfMixedCommandsRestoreEveryStateExactly)
{
    GlobalDocEditor()->SetNudgeValue(0.5f);
    Fill(40);
    std::mt19937 rng(47);
    // Per recorded step: the list at its opening (what undo restores) and at its end (redo).
    std::vector<std::vector<QByteArray>> opened, closed;
    const int32_t start = Steps();
    for (int32_t round = 0; round < 60; ++round) {
        if (Count() == 0)
            break;
        TShape* s = At(int32_t(rng() % uint32_t(Count())));
        Frame->SelectShape(s, false);
        if (rng() % 3 == 0)
            Frame->SelectShape(At(int32_t(rng() % uint32_t(Count()))), true);
        const int32_t before = Steps();
        std::vector<QByteArray> pre = ListImage(Frame->ShapeList());
        switch (rng() % 6) {
        case 0: Arrow(Qt::Key_Right); break;
        case 1: Arrow(Qt::Key_Up); break;
        case 2: {
            IMatrix m = TMatrixObj::Create();
            m->Translate(3, -2);
            Frame->TransformSelection(m, true);
            break;
        }
        case 3: Frame->SetSelColor(0xFF000000u | (rng() & 0xFFFFFFu)); break;
        case 4: ASSERT_TRUE(Run("AID_Duplicate")); break;
        default: ASSERT_TRUE(Run("AID_Delete")); break;
        }
        if (Steps() == before + 1) {
            opened.push_back(std::move(pre));
            closed.push_back(ListImage(Frame->ShapeList()));
        } else {
            ASSERT_EQ(Steps(), before) << "round " << round;
        }
    }
    const int32_t recorded = Steps() - start;
    ASSERT_EQ(size_t(recorded), opened.size());
    ASSERT_GT(recorded, 30);
    for (int32_t k = recorded - 1; k >= 0; --k) {
        ASSERT_TRUE(Run("AID_Undo"));
        ASSERT_EQ(Differs(ListImage(Frame->ShapeList()), opened[size_t(k)]), "") << "undo of step " << k;
    }
    for (int32_t k = 0; k < recorded; ++k) {
        ASSERT_TRUE(Run("AID_Redo"));
        ASSERT_EQ(Differs(ListImage(Frame->ShapeList()), closed[size_t(k)]), "") << "redo of step " << k;
    }
}

TEST_F(UndoSnapshotTest, FailedMoveOfTheSelectionPutsBackTheListAsItWas)
{
    Fill(30);
    At(4)->Selected = true;
    At(7)->Selected = true;
    Frame->DoSelectionChanged();
    Arrow(Qt::Key_Right);
    const std::vector<QByteArray> before = ListImage(Frame->ShapeList());
    TShape* untouched = At(0);
    const int32_t steps = Steps();
    Frame->ShapeListUndo().BeginSelectionChange();
    At(4)->Transform({{5, 5}, {1, 0}, {0, 1}});
    Frame->ShapeListUndo().AbortChange();
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(Differs(ListImage(Frame->ShapeList()), before), "");
    EXPECT_EQ(At(0), untouched);
    // The list's shapes are its own again: a later move and its undo leave the earlier step whole.
    Arrow(Qt::Key_Down);
    ASSERT_TRUE(Run("AID_Undo"));
    EXPECT_EQ(Differs(ListImage(Frame->ShapeList()), before), "");
    ASSERT_TRUE(Run("AID_Undo"));
    ASSERT_TRUE(Run("AID_Redo"));
    EXPECT_EQ(Differs(ListImage(Frame->ShapeList()), before), "");
}

// Handed over as an import is: the step copies the new group itself and the one shape whose mark
// changed (the former selection, as selected and as deselected), sharing the members and the other
// shapes; commands after it
// (moving the group, recolouring it, ungrouping it) copy the members before they edit them, so
// undo and redo through all of them bring back every state byte for byte.
TEST_F(UndoSnapshotTest, AddedGroupSharesItsMembersWithTheStepAndLaterEditsUndoExactly)
{
    GlobalDocEditor()->SetNudgeValue(1);
    Fill(30);
    Frame->SelectShape(At(3), false);
    const int32_t kMembers = 2000;
    auto g = MakeRef<TGroupShape>();
    for (int32_t i = 0; i < kMembers; ++i) {
        const float x = float(i % 50) * 6, y = 200 + float(i / 50) * 6;
        g->AddChild(i % 100 == 7 ? MakePair(x) : TRefPtr<TShape>(MakeRectShape(x, y, x + 4, y + 4)));
    }
    std::vector<std::vector<QByteArray>> states{ListImage(Frame->ShapeList())};
    const int32_t start = Steps();
    TShape* added = Frame->PrintAndCut().HandOverSvgShapes(std::move(g), false);
    ASSERT_NE(added, nullptr);
    ASSERT_EQ(Steps(), start + 1);
    EXPECT_EQ(Frame->ShapeListUndo().LastChangeCopies().Shapes, 3);
    EXPECT_EQ(Frame->ShapeListUndo().LastChangeCopies().AllShapes, 3);
    states.push_back(ListImage(Frame->ShapeList()));

    // Each command edits the group's members in place.
    const std::vector<std::function<void()>> edits = {
        [&] { Arrow(Qt::Key_Right); },
        [&] { Frame->SetSelColor(0xFF123456u); },
        [&] { Arrow(Qt::Key_Down); },
        [&] { ASSERT_TRUE(Run("AID_UngroupPaths")); },
    };
    for (size_t k = 0; k < edits.size(); ++k) {
        edits[k]();
        ASSERT_EQ(Steps(), start + 2 + int32_t(k)) << "command " << k;
        states.push_back(ListImage(Frame->ShapeList()));
        ASSERT_NE(states.back(), states[states.size() - 2]) << "command " << k;
    }
    const int32_t recorded = int32_t(states.size()) - 1;
    for (int32_t k = recorded - 1; k >= 0; --k) {
        ASSERT_TRUE(Run("AID_Undo"));
        ASSERT_EQ(Differs(ListImage(Frame->ShapeList()), states[size_t(k)]), "") << "undo to state " << k;
    }
    for (int32_t k = 1; k <= recorded; ++k) {
        ASSERT_TRUE(Run("AID_Redo"));
        ASSERT_EQ(Differs(ListImage(Frame->ShapeList()), states[size_t(k)]), "") << "redo to state " << k;
    }
    // Back to the import and a new move from there: the import's state is still whole.
    for (int32_t k = recorded; k > 1; --k)
        ASSERT_TRUE(Run("AID_Undo"));
    ASSERT_EQ(Differs(ListImage(Frame->ShapeList()), states[1]), "");
    Frame->SelectShape(At(Count() - 1), false);
    Arrow(Qt::Key_Left);
    ASSERT_TRUE(Run("AID_Undo"));
    EXPECT_EQ(Differs(ListImage(Frame->ShapeList()), states[1]), "");
    ASSERT_TRUE(Run("AID_Undo"));
    EXPECT_EQ(Differs(ListImage(Frame->ShapeList()), states[0]), "");
}

// --- Holders across commands ------------------------------------------------------------------------------

TEST_F(UndoSnapshotTest, ShapesHeldAcrossANudgeAndItsUndoAreStillTheListsShapes)
{
    Fill(20);
    TShape* moved = At(5);
    TShape* other = At(6);
    Frame->SelectShape(moved, false);
    Arrow(Qt::Key_Right);
    // The nudge edits the shape in place: both pointers still name the list's shapes.
    EXPECT_EQ(At(5), moved);
    EXPECT_EQ(At(6), other);
    ASSERT_TRUE(Run("AID_Undo"));
    // Undo brings back a copy of the moved shape; the untouched one is the same shape as before.
    EXPECT_EQ(At(6), other);
    TShape* found = nullptr;
    int32_t index = -1;
    ASSERT_TRUE(Frame->FindShapeByID(At(5)->GetID(), found, index));
    EXPECT_EQ(index, 5);
}

TEST_F(UndoSnapshotTest, NodeEditorHoldsItsShapeAfterTheListDropsItAndNeverWritesToEither)
{
    AddShape(MakeRectShape(50, 50, 150, 150), true);
    AddShape(MakeRectShape(200, 50, 250, 100));
    Frame->SetShapeAutoIDs();
    Frame->SetEditMode(TEditMode::Node);
    ASSERT_NE(Frame->NodeEditing().NodeEditor(), nullptr);
    TShape* held = Frame->NodeEditing().NodeEditShape();
    ASSERT_EQ(held, At(0));
    const int32_t id = held->GetID();
    // A recorded change puts another shape of the same id in its place (as an undo does): the
    // editor's share keeps its shape readable.
    Frame->ShapeListUndo().BeginChange(false);
    TRefPtr<TShape> copy = held->Clone();
    Frame->ShapeList()->Extract(0)->Release();
    Frame->ShapeList()->Insert(0, copy.Detach());
    Frame->ShapeListUndo().EndChange(true);
    ASSERT_EQ(Frame->NodeEditing().NodeEditShape(), held);
    EXPECT_EQ(held->GetID(), id);
    EXPECT_NEAR(held->JobBounds().Min.X, 50, 1e-3);
    TShape* found = nullptr;
    int32_t index = -1;
    ASSERT_TRUE(Frame->FindShapeByID(id, found, index));
    EXPECT_EQ(found, At(0));
    EXPECT_NE(found, held);
    // The next press ends node editing on the dropped shape instead of writing its curve anywhere
    // (the test keeps a share of its own now: the editor lets go of the shape).
    const TRefPtr<TShape> keep(held);
    const std::vector<QByteArray> before = ListImage(Frame->ShapeList());
    const QByteArray heldBefore = ShapeImage(held);
    const int32_t steps = Steps();
    QTest::mouseClick(Pb, Qt::LeftButton, {}, {150, 50});
    EXPECT_EQ(Frame->NodeEditing().NodeEditShape(), nullptr);
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(Differs(ListImage(Frame->ShapeList()), before), "");
    EXPECT_EQ(ShapeImage(held), heldBefore);
}

TEST_F(UndoSnapshotTest, HoverOutlineHoldsItsShapeAfterAnUndoReplacesIt)
{
    AddShape(MakeRectShape(50, 50, 150, 150));
    Move({100, 100}, Qt::NoButton);
    TShape* hot = Frame->SelectionPointer().CurrHotShape();
    ASSERT_EQ(hot, At(0));
    ASSERT_TRUE(Run("AID_Undo"));
    EXPECT_EQ(Count(), 0);
    // The outline's shape left the list with the undo; its holder still reads it safely.
    ASSERT_EQ(Frame->SelectionPointer().CurrHotShape(), hot);
    EXPECT_NEAR(hot->JobBounds().Min.X, 50, 1e-3);
    Move({300, 250}, Qt::NoButton);
    EXPECT_EQ(Frame->SelectionPointer().CurrHotShape(), nullptr);
}

// A group made by the command stores as its copy and a reloaded group do (bounds and frame alike),
// so the copies an undo step keeps of it, and an ungroup taken back, give back its exact bytes.
TEST_F(UndoSnapshotTest, GroupMadeByTheCommandStoresAsItsCopyAndUngroupUndoesExactly)
{
    const auto stored = [](const TShape* s) {
        ResetRecordIDCounter();
        TMemoryStream ms;
        const_cast<TShape*>(s)->SaveToStream(ms);
        return ms.Data();
    };
    AddShape(MakeRectShape(20, 30, 60, 50), true);
    AddShape(MakeRectShape(100, 10, 140, 90), true);
    AddShape(MakeRectShape(200, 200, 210, 210));
    ASSERT_TRUE(Run("AID_Group"));
    TShape* g = nullptr;
    for (int32_t i = 0; i < Count(); ++i)
        if (dynamic_cast<TGroupShape*>(At(i)))
            g = At(i);
    ASSERT_NE(g, nullptr);
    TRefPtr<TShape> copy = g->Clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(stored(g), stored(copy.Get()));
    const std::vector<QByteArray> grouped = ListImage(Frame->ShapeList());
    Frame->SelectShape(g, false);
    ASSERT_TRUE(Run("AID_Ungroup"));
    const std::vector<QByteArray> ungrouped = ListImage(Frame->ShapeList());
    ASSERT_NE(Differs(ungrouped, grouped), "");
    ASSERT_TRUE(Run("AID_Undo"));
    EXPECT_EQ(Differs(ListImage(Frame->ShapeList()), grouped), "") << "undo of the ungroup";
    ASSERT_TRUE(Run("AID_Redo"));
    EXPECT_EQ(Differs(ListImage(Frame->ShapeList()), ungrouped), "") << "redo of the ungroup";
    ASSERT_TRUE(Run("AID_Undo"));
    ASSERT_TRUE(Run("AID_Undo"));
    ASSERT_TRUE(Run("AID_Redo"));
    EXPECT_EQ(Differs(ListImage(Frame->ShapeList()), grouped), "") << "redo of the group";
}
