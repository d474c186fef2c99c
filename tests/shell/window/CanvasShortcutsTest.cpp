// Every shortcut of the shipped menu definition works from the canvas. The canvas is focused the way
// a person focuses it, by clicking on it (a shape, or the empty mat), and each key combination is
// pressed on the widget that then has the focus; the command is seen by the change it makes.
// Combinations with Ctrl pass the invisible key catcher on to the menu bar; plain keys, function
// keys and Shift+PgUp/PgDn go through the canvas's key handler to the menu item.
#include "MainWindowFixture.h"

#include "controls/menu/MenuTree.h"
#include "controls/kit/ValueEdit.h"
#include "controls/panels/PanelShapes.h"
#include "shell/toolbox/ToolBox.h"
#include "document/GroupShape.h"
#include "document/ShapeDoc.h"
#include "document/files/KvrArchive.h"
#include "foundation/hub/Datalists.h"
#include "platform/Stream.h"
#include "render/gl/GLGraphics.h"
#include "render/gl/GLLayerManagerClass.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <functional>
#include <map>
#include <set>

namespace {

// Job millimetres; the view is 2 screen pixels per millimetre from the origin, so a click lands on
// a whole pixel and bounds compare within float rounding of exact corners.
constexpr float Tol = 0.01f;

TRefPtr<TShape> RectA() { return TRefPtr<TShape>(MakeRectShape(20, 20, 60, 50)); }
TRefPtr<TShape> RectB() { return TRefPtr<TShape>(MakeRectShape(40, 30, 90, 70)); }

// A right triangle with its right angle at the top left: mirrored, its inside moves to the right.
TRefPtr<TShape> Triangle()
{
    return TRefPtr<TShape>(MakeRef<TBezierShape>(MakePolyline({{20, 20}, {80, 20}, {20, 80}}, true)));
}

bool SameBox(const TBounds2D& a, const TBounds2D& b)
{
    return std::fabs(a.Min.X - b.Min.X) < Tol && std::fabs(a.Min.Y - b.Min.Y) < Tol &&
           std::fabs(a.Max.X - b.Max.X) < Tol && std::fabs(a.Max.Y - b.Max.Y) < Tol;
}

} // namespace

class CanvasShortcutsTest : public MainWindowTest {
protected:
    void OpenEditor()
    {
        Open();
        Win->ShowEditor();
        Win->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Win.get()));
        F = Win->EditFrame();
        Pb = F->Canvas();
        Idle();
    }
    // The canvas pixel of a job point under the frame's current view.
    QPoint Px(float jx, float jy) const
    {
        const qreal dpr = Pb->devicePixelRatioF();
        const TPointF p = F->View().ScreenVM()->toPt(jx, jy);
        return QPoint(qRound(p.X / dpr), qRound(p.Y / dpr));
    }
    // The working list becomes Shapes (one recorded change), nothing selected, object mode, the
    // view at 2 px/mm from the origin.
    void Reset(std::vector<TRefPtr<TShape>> Shapes)
    {
        F->doObjectmode();
        F->View().SetViewTransform(2, 0, 0);
        F->ShapeListUndo().BeginChange(false);
        F->ShapeList()->FreeRefs();
        for (auto& s : Shapes) {
            s->Selected = false;
            AddShapeOwned(*F->ShapeList(), std::move(s));
        }
        F->ShapeListUndo().EndChange(true);
        F->DoSelectionChanged();
        Idle();
    }
    void Click(float jx, float jy, Qt::KeyboardModifiers Mods = {})
    {
        QTest::mouseClick(Pb, Qt::LeftButton, Mods, Px(jx, jy));
        Idle();
    }
    // Clicks A, then Shift-clicks B: both selected.
    void SelectBoth()
    {
        Click(25, 25);
        Click(85, 65, Qt::ShiftModifier);
        ASSERT_EQ(F->SelCount(), 2);
    }
    void Trigger(const char* aid)
    {
        ASSERT_TRUE(Published(aid)) << aid;
        GlobalPropertyHub().TriggerAction(PropID(aid), nullptr);
        Idle();
    }
    // Presses the shortcut written as the menu definition writes it, on the focused widget.
    void Press(const QString& Text)
    {
        const QKeySequence seq = ShortCutToKeySequence(TextToShortCut(Text));
        ASSERT_EQ(seq.count(), 1) << Text.toStdString();
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        QTest::keyClick(w, seq[0].key(), seq[0].keyboardModifiers());
        Idle();
    }
    int32_t Count() const { return F->ShapeList()->Count(); }
    TShape* Shape(int32_t i) const { return ShapeAt(*F->ShapeList(), i); }
    TBounds2D Box(int32_t i) const { return Shape(i)->JobBounds(); }
    bool PublishedBool(const char* id) const
    {
        bool v = false;
        GlobalPropertyHub().PeekPropVal(PropID(id), v);
        return v;
    }

    TEditingFrame* F = nullptr;
    QWidget* Pb = nullptr;
};

TEST_F(CanvasShortcutsTest, EveryShortcutOfTheMenuDefinitionRunsItsCommandFromTheCanvas)
{
    OpenEditor();
    // State the rows keep between their set-up and their check.
    int32_t n0 = 0;
    bool b0 = false;
    TBounds2D box0{};
    const QString savedFile = Dir.filePath(QStringLiteral("walk.kvr"));
    auto both = [&] {
        Reset({RectA(), RectB()});
        SelectBoth();
    };
    auto one = [&] {
        Reset({RectA(), RectB()});
        Click(25, 25);
        ASSERT_EQ(F->SelCount(), 1);
    };

    struct TRow {
        std::function<void()> Setup, Check;
    };
    const std::map<QString, TRow> rows = {
        {"MID_NewDoc",
         {[&] {
              Reset({RectA()});
              Click(25, 25);
              n0 = int32_t(GlobalDocEditor()->MDocList().Count());
          },
          [&] { EXPECT_EQ(int32_t(GlobalDocEditor()->MDocList().Count()), n0 + 1); }}},
        {"MID_OpenDoc",
         {[&] {
              Reset({RectA()});
              Click(25, 25);
              n0 = Dialogs->FileDialogsShown;
          },
          [&] { EXPECT_EQ(Dialogs->FileDialogsShown, n0 + 1); }}},
        {"MID_Import",
         {[&] {
              Reset({RectA()});
              Click(25, 25);
              n0 = Dialogs->FileDialogsShown;
          },
          [&] { EXPECT_EQ(Dialogs->FileDialogsShown, n0 + 1); }}},
        {"MID_Save",
         {[&] {
              Reset({RectA()});
              Click(25, 25);
              Dialogs->PushFileHandler([&](TFileDialog& d) {
                  d.FileName = savedFile;
                  return true;
              });
          },
          [&] { EXPECT_TRUE(QFileInfo(savedFile).isFile()); }}},
        {"MID_ShowRulers",
         {[&] {
              Reset({RectA()});
              Click(150, 150);
              b0 = F->View().RulersShown();
          },
          [&] { EXPECT_NE(F->View().RulersShown(), b0); }}},
        {"MID_ShowWireFrame",
         {[&] {
              Reset({RectA()});
              Click(150, 150);
              b0 = F->WireFrameMode();
          },
          [&] { EXPECT_NE(F->WireFrameMode(), b0); }}},
        {"MID_ZoomMode",
         {[&] {
              Reset({RectA()});
              Click(150, 150);
          },
          [&] { EXPECT_EQ(F->EditMode(), TEditMode::Zoom); }}},
        {"MID_ZoomIn",
         {[&] {
              Reset({RectA()});
              Click(150, 150);
          },
          [&] { EXPECT_GT(F->View().ViewScale(), 2); }}},
        {"MID_ZoomOut",
         {[&] {
              Reset({RectA()});
              Click(150, 150);
          },
          [&] { EXPECT_LT(F->View().ViewScale(), 2); }}},
        {"MID_ZoomToAll",
         {[&] {
              Reset({RectA()});
              Click(150, 150);
          },
          [&] { EXPECT_NE(F->View().ViewScale(), 2); }}},
        {"MID_Undo",
         {[&] {
              one();
              Trigger("AID_Delete");
              ASSERT_EQ(Count(), 1);
          },
          [&] { EXPECT_EQ(Count(), 2); }}},
        {"MID_Redo",
         {[&] {
              one();
              Trigger("AID_Delete");
              Trigger("AID_Undo");
              ASSERT_EQ(Count(), 2);
          },
          [&] { EXPECT_EQ(Count(), 1); }}},
        {"MID_SelectALL",
         {[&] {
              Reset({RectA(), RectB()});
              Click(150, 150);
              ASSERT_EQ(F->SelCount(), 0);
          },
          [&] { EXPECT_EQ(F->SelCount(), 2); }}},
        {"MID_Duplicate", {one, [&] { EXPECT_EQ(Count(), 3); }}},
        {"MID_Cut",
         {one,
          [&] {
              EXPECT_EQ(Count(), 1);
              ASSERT_NE(GlobalDocEditor()->Clipboard(), nullptr);
              EXPECT_EQ(GlobalDocEditor()->Clipboard()->Count(), 1);
          }}},
        {"MID_Copy",
         {[&] {
              one();
              GlobalDocEditor()->SetClipboard(nullptr);
              Idle();
              ASSERT_FALSE(Published("AID_cbPaste"));
          },
          [&] {
              EXPECT_EQ(Count(), 2);
              EXPECT_TRUE(Published("AID_cbPaste")) << "EDIT > Paste is offered after a copy";
          }}},
        {"MID_Paste",
         {[&] {
              one();
              Trigger("AID_cbCopy");
          },
          [&] { EXPECT_EQ(Count(), 3); }}},
        {"MID_UsePageMarks",
         {[&] {
              Reset({RectA()});
              Click(25, 25);
              b0 = PublishedBool("PID_bUsePageMarks");
          },
          [&] {
              EXPECT_NE(PublishedBool("PID_bUsePageMarks"), b0);
              // Marks off again: the rows after this one cut from the mat.
              GlobalPropertyHub().SetProperty(std::make_unique<TDataBool>(PropID("PID_bUsePageMarks"), b0), 0);
              Idle();
              ASSERT_EQ(PublishedBool("PID_bUsePageMarks"), b0);
          }}},
        {"MID_Weld", {both, [&] { EXPECT_EQ(Count(), 1); }}},
        {"MID_CombinePaths", {both, [&] { EXPECT_EQ(Count(), 1); }}},
        {"MID_BreakPaths",
         {[&] {
              both();
              Trigger("AID_CombinePaths");
              ASSERT_EQ(Count(), 1);
              Click(25, 25);
              ASSERT_EQ(F->SelCount(), 1);
          },
          [&] { EXPECT_EQ(Count(), 2); }}},
        {"MID_UngroupPaths",
         {[&] {
              both();
              Trigger("AID_Group");
              ASSERT_EQ(Count(), 1);
          },
          [&] {
              EXPECT_EQ(Count(), 2);
              EXPECT_FALSE(Shape(0)->IsGroup());
          }}},
        {"MID_Rotate90",
         {one,
          [&] {
              const TBounds2D b = Box(0);
              EXPECT_NEAR(b.Max.X - b.Min.X, 30, Tol);
              EXPECT_NEAR(b.Max.Y - b.Min.Y, 40, Tol);
          }}},
        {"MID_Mirror",
         {[&] {
              Reset({Triangle()});
              Click(25, 25);
              ASSERT_EQ(F->SelCount(), 1);
              ASSERT_GE(Shape(0)->HitTest(30, 65, 0.5f), 1);
          },
          [&] {
              EXPECT_LT(Shape(0)->HitTest(30, 65, 0.5f), 1) << "the inside moved to the right";
              EXPECT_GE(Shape(0)->HitTest(70, 65, 0.5f), 1);
          }}},
        {"MID_Group",
         {both,
          [&] {
              EXPECT_EQ(Count(), 1);
              EXPECT_TRUE(Shape(0)->IsGroup());
          }}},
        {"MID_Ungroup",
         {[&] {
              both();
              Trigger("AID_Group");
              ASSERT_EQ(Count(), 1);
          },
          [&] { EXPECT_EQ(Count(), 2); }}},
        {"MID_BringToFront",
         {[&] {
              one();
              box0 = Box(0);
          },
          [&] { EXPECT_TRUE(SameBox(Box(Count() - 1), box0)); }}},
        {"MID_SendToBack",
         {[&] {
              Reset({RectA(), RectB()});
              Click(85, 65);
              ASSERT_EQ(F->SelCount(), 1);
              box0 = Box(1);
          },
          [&] { EXPECT_TRUE(SameBox(Box(0), box0)); }}},
        {"MID_AddWeedbox",
         {[&] {
              // The cut job takes the selected shapes that lie inside the mat's cutting area.
              const TBounds2D inner = F->GetInnerArea();
              const float x = inner.Min.X + 10, y = inner.Min.Y + 10;
              Reset({TRefPtr<TShape>(MakeRectShape(x, y, x + 40, y + 30))});
              Click(x + 5, y + 5);
              ASSERT_EQ(F->SelCount(), 1);
              QElapsedTimer t;
              t.start();
              while (Win->SidePanel()->EditFade() < 1 && t.elapsed() < 5000)
                  QTest::qWait(5);
              Win->SetCutMode(true);
              Idle();
              ASSERT_TRUE(Win->CutMode());
              ASSERT_EQ(Count(), 1);
              const TBounds2D b = Box(0);
              Click((b.Min.X + b.Max.X) / 2, (b.Min.Y + b.Max.Y) / 2);
              ASSERT_EQ(F->SelCount(), 1);
              n0 = Count();
          },
          [&] {
              EXPECT_EQ(Count(), n0 + 1);
              Win->SetCutMode(false);
              Idle();
          }}},
        {"MID_MoveToOrigin",
         {[&] {
              one();
              box0 = Box(0);
          },
          [&] {
              const TBounds2D b = Box(0);
              EXPECT_FALSE(SameBox(b, box0));
              EXPECT_NEAR(b.Max.X - b.Min.X, 40, Tol);
              EXPECT_NEAR(b.Max.Y - b.Min.Y, 30, Tol);
          }}},
        {"MID_Left", {both, [&] { EXPECT_NEAR(Box(0).Min.X, Box(1).Min.X, Tol); }}},
        {"MID_CenterX",
         {both, [&] { EXPECT_NEAR(Box(0).Min.X + Box(0).Max.X, Box(1).Min.X + Box(1).Max.X, 2 * Tol); }}},
        {"MID_Top", {both, [&] { EXPECT_NEAR(Box(0).Min.Y, Box(1).Min.Y, Tol); }}},
        {"MID_CenterY",
         {both, [&] { EXPECT_NEAR(Box(0).Min.Y + Box(0).Max.Y, Box(1).Min.Y + Box(1).Max.Y, 2 * Tol); }}},
        {"MID_Bottom", {both, [&] { EXPECT_NEAR(Box(0).Max.Y, Box(1).Max.Y, Tol); }}},
    };

    TMenuDataTree* tree = Win->MenuModel();
    ASSERT_NE(tree, nullptr);
    std::set<QString> walked;
    for (int32_t i = 0; i < tree->GetMenuDataCount(); ++i) {
        TMenuItemData* md = tree->GetMenuItemData(i);
        if (!md || md->MenuShortCut().isEmpty())
            continue;
        const QString mid = md->MenuMID();
        const QString key = md->MenuShortCut();
        // A key given to two items belongs to the first (Align Right shares R with the rulers).
        if (TMenuItemData* owner = tree->FindMenuFromShortCut(QString(key).remove(QLatin1Char(' '))); owner != md) {
            ASSERT_NE(owner, nullptr) << mid.toStdString();
            EXPECT_TRUE(rows.count(owner->MenuMID())) << mid.toStdString() << " shares its key with another item";
            continue;
        }
        const auto row = rows.find(mid);
        if (row == rows.end()) {
            ADD_FAILURE() << "no check for " << mid.toStdString() << " (" << key.toStdString() << ")";
            continue;
        }
        SCOPED_TRACE((mid + QStringLiteral(" ") + key).toStdString());
        row->second.Setup();
        if (HasFatalFailure())
            return;
        // The click put the keyboard focus on the canvas's key catcher.
        ASSERT_EQ(QApplication::focusWidget(), F->KeyCatcher());
        Press(key);
        row->second.Check();
        walked.insert(mid);
    }
    for (const auto& r : rows)
        EXPECT_TRUE(walked.count(r.first)) << r.first.toStdString() << " has no shortcut in the menu definition";
}

TEST_F(CanvasShortcutsTest, StandardKeysWorkAfterABandSelection)
{
    OpenEditor();
    Reset({RectA(), RectB()});
    // Band-select both rectangles with a drag over the mat.
    QTest::mousePress(Pb, Qt::LeftButton, {}, Px(10, 10));
    for (int i = 1; i <= 10; ++i) {
        QMouseEvent move(QEvent::MouseMove, Px(10 + 9 * i, 10 + 7 * i), Pb->mapToGlobal(Px(10 + 9 * i, 10 + 7 * i)),
                         Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(Pb, &move);
    }
    QTest::mouseRelease(Pb, Qt::LeftButton, {}, Px(100, 80));
    Idle();
    ASSERT_EQ(F->SelCount(), 2);
    ASSERT_FALSE(Published("AID_cbPaste"));
    Press(QStringLiteral("Ctrl+C"));
    EXPECT_TRUE(Published("AID_cbPaste"));
    Press(QStringLiteral("Ctrl+V"));
    EXPECT_EQ(Count(), 4);
    // Undo takes the paste back, redo brings it again.
    Press(QStringLiteral("Ctrl+Z"));
    EXPECT_EQ(Count(), 2);
    Press(QStringLiteral("Shift+Ctrl+Z"));
    EXPECT_EQ(Count(), 4);
    Press(QStringLiteral("Ctrl+A"));
    EXPECT_EQ(F->SelCount(), 4);
    Press(QStringLiteral("Ctrl+X"));
    EXPECT_EQ(Count(), 0);
}

TEST_F(CanvasShortcutsTest, KeysStillReachTheCanvasAfterAMenuCommand)
{
    OpenEditor();
    Reset({RectA()});
    Click(25, 25);
    // A menu command takes the keyboard focus to the window's own key sink.
    Press(QStringLiteral("Ctrl+R"));
    ASSERT_EQ(QApplication::focusWidget(), Win->KeyCatcher());
    const bool wire = F->WireFrameMode();
    Press(QStringLiteral("W"));
    EXPECT_NE(F->WireFrameMode(), wire);
    Press(QStringLiteral("Ctrl+Z"));
    const TBounds2D b = Box(0);
    EXPECT_NEAR(b.Max.X - b.Min.X, 40, Tol) << "undone: the rectangle is upright again";
}

// A large design opened from a file is drawn in steps: the command returns with the view partly
// drawn, a key pressed meanwhile is handled at once (F3 zooms in), and the drawing, started again at
// the new view, ends with the pixels of one drawing.
TEST_F(CanvasShortcutsTest, AKeyIsTakenWhileAnOpenedDesignIsStillBeingDrawn)
{
    OpenEditor();
    auto doc = MakeRef<TShapeDoc>();
    for (int i = 0; i < 600; ++i) {
        const float x = float(10 + (i % 30) * 9), y = float(10 + (i / 30) * 9);
        doc->ShapeList()->Add(MakeRectShape(x, y, x + 12, y + 7, 0xFF000000u | uint32_t(i) * 0x10305u).Detach());
    }
    ResetRecordIDCounter();
    TMemoryStream body;
    doc->SaveToStream(body);
    QByteArray archive;
    ASSERT_TRUE(BuildKvrArchive(body.Data(), QByteArray(), archive));
    QFile f(Dir.filePath(QStringLiteral("many.kvr")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(archive) == archive.size());
    f.close();

    F->SetBackgroundStepShapes(50);
    F->KeyCatcher()->setFocus();
    Win->LoadFile(f.fileName());
    ASSERT_EQ(Count(), 600);
    ASSERT_TRUE(F->BackgroundPending());
    QWidget* w = QApplication::focusWidget();
    ASSERT_NE(w, nullptr);
    const float scale = F->View().ViewScale();
    const int64_t steps = F->BackgroundSteps();
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier));
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, Qt::Key_F3, Qt::NoModifier));
    QCoreApplication::processEvents();
    EXPECT_GT(F->View().ViewScale(), scale);
    EXPECT_LE(F->BackgroundSteps() - steps, 1); // the key came between two steps
    EXPECT_TRUE(F->BackgroundPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !F->BackgroundPending(); }, 30000));
    const QImage stepped = F->LayerMan()->BackgroundAsDrawn()->BM()->copy();
    F->SetBackgroundStepShapes(0);
    F->doRedraw();
    ASSERT_FALSE(F->BackgroundPending());
    EXPECT_EQ(stepped, F->LayerMan()->BackgroundAsDrawn()->BM()->copy());
}

// A size typed into the tool box and taken with Enter is undone and redone by the keys while the
// field still has the focus; while the typing is not yet taken, the keys edit the typed text.
TEST_F(CanvasShortcutsTest, UndoAndRedoKeysInASizeFieldAfterEnterTakeBackTheSize)
{
    OpenEditor();
    Reset({RectA(), RectB()});
    Click(25, 25);
    ASSERT_EQ(F->SelCount(), 1);
    QLineEdit* width = Win->ToolBox()->csEditWidth;
    // The tool box shows once the editor has faded in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return width->isVisible(); }, 30000));
    ASSERT_TRUE(width->isEnabled());
    const TBounds2D was = Box(0);
    const int32_t steps = GlobalDocEditor()->CurrDoc()->UndoList()->Count();
    width->setFocus();
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("3"));
    // Not yet taken: Ctrl+Z takes back the typing only.
    Press(QStringLiteral("Ctrl+Z"));
    EXPECT_EQ(Box(0), was);
    EXPECT_EQ(GlobalDocEditor()->CurrDoc()->UndoList()->Count(), steps);
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("3"));
    QTest::keyClick(width, Qt::Key_Return);
    Idle();
    ASSERT_EQ(GlobalDocEditor()->CurrDoc()->UndoList()->Count(), steps + 1);
    const TBounds2D sized = Box(0);
    ASSERT_NE(sized, was);
    ASSERT_EQ(QApplication::focusWidget(), width);
    Press(QStringLiteral("Ctrl+Z"));
    EXPECT_EQ(Box(0), was) << "undo from the field";
    Press(QStringLiteral("Shift+Ctrl+Z"));
    EXPECT_EQ(Box(0), sized) << "redo from the field";
}

// The percentage beside the zoom buttons says the zoom: F3 and F5 (and zoom to all) change it with
// the view, 100 % being the design at its real size on the screen.
TEST_F(CanvasShortcutsTest, TheZoomPercentageFollowsTheView)
{
    OpenEditor();
    Reset({RectA()});
    auto* label = Win->LayoutZoom()->findChild<TTextLabel*>(QStringLiteral("Label100pc"));
    ASSERT_NE(label, nullptr);
    auto shown = [&] { return label->Text(); };
    auto expected = [&] { return QString::number(F->View().ZoomPercent()) + QLatin1Char('%'); };
    // One device pixel a millimetre is a quarter of the real size at 96 dpi, give or take.
    const double realSize = Pb->logicalDpiX() / 25.4 * Pb->devicePixelRatioF();
    F->View().SetViewTransform(float(realSize), 0, 0);
    EXPECT_EQ(shown(), QStringLiteral("100%"));
    QWidget* w = F->KeyCatcher();
    w->setFocus();
    for (Qt::Key key : {Qt::Key_F3, Qt::Key_F3, Qt::Key_F5}) {
        SCOPED_TRACE(int(key));
        const QString before = shown();
        const float scale = F->View().ViewScale();
        QTest::keyClick(w, key);
        Idle();
        ASSERT_NE(F->View().ViewScale(), scale);
        EXPECT_EQ(shown(), expected());
        EXPECT_NE(shown(), before);
    }
    Win->PathZoomAllClick();
    Idle();
    EXPECT_EQ(shown(), expected());
}
