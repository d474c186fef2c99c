// Every tool hook-up driven through the frame's canvas with real pointer events, and the document's
// body compared byte for byte: one undo gives back the bytes before the change, one redo the bytes
// after it.
#include "EditingFrameFixtures.h"
#include "document/warp/WarpPresets.h"
#include "editor/commands/NewShapeTool.h"
#include "editor/commands/TextCommands.h"
#include "PrintCutFixtures.h"
#include "editor/commands/PathCommands.h"
#include "document/WarpedShape.h"
#include "editor/nodes/NodeEditing.h"
#include "editor/nodes/NodeEditor.h"
#include "editor/freehand/FreehandDrawing.h"
#include "editor/freehand/MouseEraser.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "document/BezierShape.h"
#include "document/GroupShape.h"
#include "document/LogoGroup.h"
#include "document/LogoShape.h"
#include "controls/kit/ValueEdit.h"
#include "text/ui/QuickFontDlg.h"
#include "text/TextComposeClass.h"
#include "text/ui/TextArcPathDlg.h"
#include <QRadioButton>
#include <QCheckBox>
#include <QComboBox>
#include <QTextEdit>
#include <QTest>
#include <QWindow>

namespace {

class ToolUndoRoundTripTest : public CanvasTest {
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        ResetEraserSettings();
        TMouseEraser::OutlineWelder = nullptr;
    }
    void TearDown() override
    {
        ResetEraserSettings();
        CanvasTest::TearDown();
    }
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
    // The body as a save writes it (the job type brought up to date first).
    QByteArray Saved()
    {
        Frame->UpdateDocJobType();
        return SaveBody(Doc());
    }
    int32_t Steps() const { return Doc()->UndoList()->Count(); }
    int32_t Count() const { return Frame->ShapeList()->Count(); }
    TShape* At(int32_t i) const { return ShapeAt(*Frame->ShapeList(), i); }
    // Presses at the first point, moves through the others in steps of about 2 pixels, releases at
    // the last.
    void Stroke(std::vector<QPoint> pts, Qt::KeyboardModifiers mods = {})
    {
        QTest::mousePress(Pb, Qt::LeftButton, mods, pts.front());
        for (size_t i = 1; i < pts.size(); ++i) {
            const QPoint a = pts[i - 1], b = pts[i];
            const int n = std::max(1, int(std::ceil(std::hypot(b.x() - a.x(), b.y() - a.y()) / 2)));
            for (int k = 1; k <= n; ++k)
                Move(a + (b - a) * k / n, Qt::LeftButton, mods);
        }
        QTest::mouseRelease(Pb, Qt::LeftButton, mods, pts.back());
    }
    // Runs Change and checks that it recorded one step whose undo and redo give back the exact
    // bodies before and after it.
    void ExpectExactRoundTrip(const std::function<void()>& Change)
    {
        const QByteArray before = Saved();
        const int32_t steps = Steps();
        Change();
        const QByteArray after = Saved();
        ASSERT_EQ(Steps(), steps + 1);
        ASSERT_NE(after, before);
        ASSERT_TRUE(Run("AID_Undo"));
        EXPECT_EQ(Saved(), before) << "undo";
        ASSERT_TRUE(Run("AID_Redo"));
        EXPECT_EQ(Saved(), after) << "redo";
        ASSERT_TRUE(Run("AID_Undo"));
        EXPECT_EQ(Saved(), before) << "second undo";
    }
};

} // namespace

TEST_F(ToolUndoRoundTripTest, SketchStroke)
{
    AddShape(MakeRectShape(300, 200, 320, 220), true);
    TDataBool on(PropID("PID_bEditMode_Sketch"), true);
    ASSERT_TRUE(Frame->SetProperty(&on));
    ExpectExactRoundTrip([&] { Stroke({{20, 50}, {120, 80}, {220, 60}}); });
}

TEST_F(ToolUndoRoundTripTest, EveryBrushStroke)
{
    // Tools 18 vector brush, 19 eraser, 20 hole remover, 21 slice brush, 22 knife.
    for (int32_t tool = 18; tool <= 22; ++tool) {
        SCOPED_TRACE(tool);
        Frame->ShapeList()->FreeRefs();
        AddShape(MakeRectShape(40, 40, 160, 160));
        // A ring: the hole remover needs a hole.
        TGPGraphicsPath rings;
        rings.AddRectF(TRectF(200, 40, 300, 140));
        rings.AddRectF(TRectF(230, 70, 270, 110));
        TRefPtr<TBezierShape> ring = PathDataToBezierShape(&rings);
        ASSERT_TRUE(ring);
        ring->SetIsSolid(true);
        AddShape(TRefPtr<TShape>(ring));
        ASSERT_TRUE(Frame->CommandTables().PerformTool(tool));
        ASSERT_EQ(Frame->EditMode(), TEditMode::Brush);
        EraserBrushSize = 20;
        ExpectExactRoundTrip([&] { Stroke({{20, 100}, {250, 90}, {380, 100}}); });
        Frame->SetEditMode(TEditMode::Object);
    }
}

TEST_F(ToolUndoRoundTripTest, NodeDragAndNodeDelete)
{
    AddShape(MakeRectShape(200, 200, 220, 220));
    AddShape(MakeLineShape(50, 50, 150, 50), true);
    Frame->SetEditMode(TEditMode::Node);
    ASSERT_NE(Frame->NodeEditing().NodeEditor(), nullptr);
    ExpectExactRoundTrip([&] {
        QTest::mousePress(Pb, Qt::LeftButton, {}, QPoint(150, 50));
        Move({160, 60}, Qt::LeftButton);
        Move({170, 70}, Qt::LeftButton);
        QTest::mouseRelease(Pb, Qt::LeftButton, {}, QPoint(170, 70));
    });
    ASSERT_TRUE(Run("AID_Redo"));
    ASSERT_EQ(Frame->EditMode(), TEditMode::Node);
    ExpectExactRoundTrip([&] {
        QTest::mouseClick(Pb, Qt::LeftButton, {}, QPoint(170, 70));
        QTest::mouseDClick(Pb, Qt::LeftButton, {}, QPoint(170, 70));
        QTest::mouseRelease(Pb, Qt::LeftButton, {}, QPoint(170, 70));
    });
}

TEST_F(ToolUndoRoundTripTest, PenCurve)
{
    AddShape(MakeRectShape(300, 200, 320, 220), true);
    Frame->SetEditMode(TEditMode::Pen);
    ExpectExactRoundTrip([&] {
        for (QPoint p : {QPoint(50, 50), QPoint(150, 50), QPoint(150, 120)})
            QTest::mouseClick(Pb, Qt::LeftButton, {}, p);
        ASSERT_TRUE(Frame->ProcessEnterPress());
    });
}

TEST_F(ToolUndoRoundTripTest, WarpNodeDrag)
{
    AddShape(MakeRectShape(100, 100, 200, 200), true);
    Frame->PathOps().WarpSelection(TWarpPreset::Mesh);
    ASSERT_NE(Frame->NodeEditing().CurrWarpShape(), nullptr);
    QPoint node(-1, -1);
    for (int y = 80; y <= 220 && node.x() < 0; ++y)
        for (int x = 80; x <= 220 && node.x() < 0; ++x)
            if (Frame->NodeEditing().CurrWarpShape()->GetNodeAt({float(x), float(y)}, 0.125f) >= 0)
                node = QPoint(x, y);
    ASSERT_GE(node.x(), 0);
    ExpectExactRoundTrip([&] { Stroke({node, node + QPoint(-30, -25)}); });
}

TEST_F(ToolUndoRoundTripTest, PageMarksOnAndOffAndPageOff)
{
    AddShape(MakeRectShape(50, 50, 60, 60), true);
    const auto set = [&](const char* pid, bool v) {
        TDataBool d(PropID(pid), v);
        ASSERT_TRUE(Frame->SetProperty(&d));
    };
    {
        SCOPED_TRACE("marks on");
        ExpectExactRoundTrip([&] { set("PID_bUsePageMarks", true); });
    }
    ASSERT_TRUE(Run("AID_Redo"));
    {
        SCOPED_TRACE("marks off");
        ExpectExactRoundTrip([&] { set("PID_bUsePageMarks", false); });
    }
    ASSERT_TRUE(Run("AID_Redo"));
    set("PID_bUsePageMarks", true);
    {
        SCOPED_TRACE("page off");
        ExpectExactRoundTrip([&] { set("PID_bPageIsPaper", false); });
    }
    ASSERT_TRUE(Run("AID_Redo"));
    {
        SCOPED_TRACE("page on");
        ExpectExactRoundTrip([&] { set("PID_bPageIsPaper", true); });
    }
    // Marks on while the page is off switch the page on with them.
    {
        SCOPED_TRACE("marks on, page off");
        ExpectExactRoundTrip([&] { set("PID_bUsePageMarks", true); });
    }
}

namespace {

// Answers the next contour dialog with Apply after Setup.
void AnswerContour(TScriptedDialogService* Dialogs, std::function<void(TOffsetContourDlg&)> Setup)
{
    Dialogs->PushFormHandler([Setup](QDialog& d) -> TModalResult {
        auto* dlg = dynamic_cast<TOffsetContourDlg*>(&d);
        if (!dlg || !ShowAndCompute(*dlg))
            return mrCancel;
        if (Setup)
            Setup(*dlg);
        dlg->dApply->click();
        return dlg->result() == 1 ? 1 : mrCancel;
    });
}

} // namespace

TEST_F(ToolUndoRoundTripTest, CuttingContoursAndTheirRelease)
{
    struct Case {
        const char* name;
        bool cutOnly, dieCut, toFront;
        float offset;
    };
    for (const Case& k : {Case{"kiss", false, false, false, 1}, Case{"die", false, true, false, 1},
                          Case{"kiss inside", false, false, false, -2}, Case{"editable", true, false, false, 1},
                          Case{"editable on top", true, false, true, 1}}) {
        SCOPED_TRACE(k.name);
        Frame->ShapeList()->FreeRefs();
        AddShape(TRefPtr<TShape>(MakeLogo(MakePicture(20, 10, 1), true)), true);
        AddShape(MakeRectShape(30, 0, 40, 10), true);
        AddShape(MakeRectShape(100, 100, 110, 110));
        AnswerContour(Dialogs, [k](TOffsetContourDlg& d) {
            (k.cutOnly ? d.rCutOnly : d.rPrintAndCut)->setChecked(true);
            d.cDieCut->setChecked(k.dieCut);
            d.cSendToFront->setChecked(k.toFront);
            d.csOS->SetValue(k.offset);
            d.UpdateContour();
        });
        ExpectExactRoundTrip([&] { ASSERT_TRUE(Run("AID_MakePrintAndCutLogo")); });
    }
    // The release of a logo's cut curve and of a logo group with one member and with two.
    for (int32_t members : {1, 2}) {
        SCOPED_TRACE(members);
        Frame->ShapeList()->FreeRefs();
        AddShape(MakeRectShape(100, 100, 110, 110));
        AddShape(TRefPtr<TShape>(MakeLogo(MakePicture(20, 10, 1), true)), true);
        auto inner = MakeRef<TRefList>();
        for (int32_t i = 0; i < members; ++i)
            AddShapeOwned(*inner, TRefPtr<TShape>(MakeRectShape(200 + 20 * i, 0, 210 + 20 * i, 10)));
        auto lg = MakeRef<TLogoGroup>(MakeRectCurve(195, -5, 235, 15), inner.Get());
        lg->RecalcBounds();
        AddShape(TRefPtr<TShape>(lg), true);
        AddShape(MakeRectShape(300, 100, 310, 110));
        ExpectExactRoundTrip([&] { ASSERT_TRUE(Run("AID_ReleasePrintAndCut")); });
    }
}

TEST_F(ToolUndoRoundTripTest, AddAndEditText)
{
    GlobalWorkSpace().SetWorksheetScale(1);
    GlobalWorkSpace().SetUnitType(utMM);
    TQuickTextDlg* q = Frame->Text().QuickTextDialog();
    q->FontName = QStringLiteral("DejaVu Sans");
    q->FontSize = 20;
    q->FontAlign = 0;
    const auto answer = [&](const QString& text, float size, int align) {
        Dialogs->PushFormHandler([=](QDialog& d) {
            auto* f = dynamic_cast<TQuickTextDlg*>(&d);
            if (!f)
                return mrCancel;
            f->TextInput->setPlainText(text);
            f->csEditFontSize->SetValue(size);
            f->cFontAlign1->setCurrentIndex(align);
            f->dAcceptClick();
            return mrOk;
        });
    };
    AddShape(MakeRectShape(0, 0, 10, 10));
    answer(QStringLiteral("Cut"), 20, 0);
    ExpectExactRoundTrip([&] { ASSERT_TRUE(Run("AID_AddText")); });
    ASSERT_TRUE(Run("AID_Redo"));
    answer(QStringLiteral("Vinyl"), 12, 2);
    ExpectExactRoundTrip([&] { ASSERT_TRUE(Run("AID_AddText")); });
}

TEST_F(ToolUndoRoundTripTest, UndoAndRedoNeverLeaveAFreehandModeWithoutItsTool)
{
    // Sketch (mode 11) and each brush (mode 15), ended with the stroke or kept on.
    for (bool keep : {false, true}) {
        GlobalDocEditor()->Prefs().KeepDrawCurves = keep;
        GlobalDocEditor()->Prefs().KeepDrawVBrush = keep;
        GlobalDocEditor()->Prefs().KeepDrawErase = keep;
        GlobalDocEditor()->Prefs().KeepDrawKnife = keep;
        for (int32_t tool : {0, 18, 19, 22}) {
            SCOPED_TRACE(testing::Message() << "keep " << keep << " tool " << tool);
            Frame->SetEditMode(TEditMode::Object);
            Frame->ShapeList()->FreeRefs();
            AddShape(MakeRectShape(40, 40, 160, 160));
            if (tool == 0) {
                TDataBool on(PropID("PID_bEditMode_Sketch"), true);
                ASSERT_TRUE(Frame->SetProperty(&on));
            } else {
                ASSERT_TRUE(Frame->CommandTables().PerformTool(tool));
                EraserBrushSize = 20;
            }
            const int32_t steps = Steps();
            Stroke({{20, 100}, {120, 90}, {220, 100}});
            ASSERT_EQ(Steps(), steps + 1);
            for (const char* action : {"AID_Undo", "AID_Redo"}) {
                ASSERT_TRUE(Run(action));
                const TEditMode mode = Frame->EditMode();
                EXPECT_TRUE(mode != TEditMode::Sketch || Frame->Freehand().SketchMode() != nullptr) << action;
                EXPECT_TRUE(mode != TEditMode::Brush || Frame->Freehand().MouseEraser() != nullptr) << action;
            }
        }
    }
}

TEST_F(ToolUndoRoundTripTest, NodeDragOnATurnedAndScaledShapeLandsUnderThePointer)
{
    TShape* s = AddShape(MakeRectShape(0, 0, 50, 30), true);
    // Turned by 30 degrees, scaled by 1.5 and moved: the corner (50, 0) lies at c.
    const float a = 0.5235988f, k = 1.5f;
    const TPointF at{120, 60};
    s->Transform(TPosVector{at, {k * std::cos(a), k * std::sin(a)}, {-k * std::sin(a), k * std::cos(a)}});
    s->RecalcBounds();
    const QPoint c(int(std::lround(at.X + 50 * k * std::cos(a))), int(std::lround(at.Y + 50 * k * std::sin(a))));
    Frame->DoSelectionChanged();
    Frame->SetEditMode(TEditMode::Node);
    ASSERT_NE(Frame->NodeEditing().NodeEditor(), nullptr);
    const QPoint to = c + QPoint(15, 25);
    ExpectExactRoundTrip([&] {
        QTest::mousePress(Pb, Qt::LeftButton, {}, c);
        Move(c + QPoint(5, 10), Qt::LeftButton);
        Move(to, Qt::LeftButton);
        QTest::mouseRelease(Pb, Qt::LeftButton, {}, to);
    });
    ASSERT_TRUE(Run("AID_Redo"));
    // The corner lies under the release point (the press was within half a pixel of it).
    const TBezierCurve* bz = At(0)->GetBzr();
    ASSERT_NE(bz, nullptr);
    float best = 1e9f;
    for (int32_t i = 0; i < bz->PtCount(); ++i) {
        TPointF p;
        int32_t flags = 0;
        bz->GetJobPt(i, p, flags);
        best = std::min(best, std::hypot(p.X - float(to.x()), p.Y - float(to.y())));
    }
    EXPECT_LT(best, 1.0f);
}

TEST_F(ToolUndoRoundTripTest, ArcAndPathTextNewAndEdited)
{
    // The text-fit dialog answered with OK in DejaVu Sans (the defaults name a font not installed).
    const auto answer = [&](float size) {
        Dialogs->PushFormHandler([size](QDialog& d) {
            auto* f = dynamic_cast<TTextFitDlg*>(&d);
            if (!f || !f->TextObj())
                return mrCancel;
            f->TextObj()->SetFontName(QStringLiteral("DejaVu Sans"));
            f->TextObj()->SetFontSize(size);
            f->TextObj()->InvalidateGlyphs();
            f->TextObj()->InvalidatePureTextPath();
            return mrOk;
        });
    };
    AddShape(MakeRectShape(100, 100, 150, 150), true);
    answer(6);
    ExpectExactRoundTrip([&] { ASSERT_TRUE(Run("AID_PathText")); });
    ASSERT_TRUE(Run("AID_Redo"));
    answer(8);
    ExpectExactRoundTrip([&] { ASSERT_TRUE(Run("AID_PathText")); });
    for (int32_t i = 0; i < Count(); ++i)
        At(i)->Selected = false;
    Frame->DoSelectionChanged();
    answer(12);
    ExpectExactRoundTrip([&] { ASSERT_TRUE(Run("AID_ArcText")); });
    ASSERT_TRUE(Run("AID_Redo"));
    answer(9);
    ExpectExactRoundTrip([&] { ASSERT_TRUE(Run("AID_ArcText")); });
}

TEST_F(ToolUndoRoundTripTest, BrushStrokeKeepsItsScreenSizeAtEveryZoom)
{
    // A round brush 20 pixels wide dragged 200 pixels to the right: the band covers the drag
    // grown by the brush radius on screen, whatever the zoom; in job millimetres through the view.
    for (const float scale : {0.5f, 2.0f, 5.0f}) {
        SCOPED_TRACE(scale);
        Frame->SetEditMode(TEditMode::Object);
        Frame->ShapeList()->FreeRefs();
        Frame->View().SetViewTransform(scale, 10, 20);
        ASSERT_TRUE(Frame->CommandTables().PerformTool(18));
        EraserBrushSize = 20;
        ExpectExactRoundTrip([&] { Stroke({{50, 100}, {250, 100}}); });
        ASSERT_TRUE(Run("AID_Redo"));
        ASSERT_EQ(Count(), 1);
        const TBounds2D b = At(0)->JobBounds();
        // The outline is fitted in pixels within a fraction of one: half a pixel in job units.
        const float tol = 0.5f / scale;
        EXPECT_NEAR(b.Min.X, (40 - 10) / scale, tol);
        // Pointer travel under the 5-pixel step after the last recorded point is not recorded.
        EXPECT_GE(b.Max.X, (255 - 10) / scale - tol);
        EXPECT_LE(b.Max.X, (260 - 10) / scale + tol);
        EXPECT_NEAR(b.Min.Y, (90 - 20) / scale, tol);
        EXPECT_NEAR(b.Max.Y, (110 - 20) / scale, tol);
    }
}

// Undo and redo pressed while a button is held on the canvas wait for the release: the drag goes on
// as it began (an undone step's tool coming back must not turn a move into the drawing of a new
// shape), and the keys work again once the button is up. The events go through the window, as the
// system delivers them.
TEST_F(ToolUndoRoundTripTest, UndoAndRedoDuringADragLeaveTheDragAsItBegan)
{
    QWindow* w = Window->windowHandle();
    ASSERT_NE(w, nullptr);
    const auto at = [&](QPoint p) { return Pb->mapTo(Window.get(), p); };
    const auto drag = [&](QPoint from, QPoint to, const std::function<void()>& Midway) {
        QTest::mousePress(w, Qt::LeftButton, {}, at(from));
        QTest::mouseMove(w, at((from + to) / 2));
        Midway();
        QTest::mouseMove(w, at(to));
        QTest::mouseRelease(w, Qt::LeftButton, {}, at(to));
    };
    for (const char* key : {"AID_Undo", "AID_Redo"}) {
        SCOPED_TRACE(key);
        Frame->ShapeList()->FreeRefs();
        Doc()->UndoList()->FreeRefs();
        Doc()->RedoList()->FreeRefs();
        // A square drawn with the tool: its step opens in the tool's mode.
        Frame->NewShapes().SetNewShapeMode(1);
        drag({100, 100}, {150, 150}, [] {});
        ASSERT_EQ(Count(), 1);
        ASSERT_EQ(Frame->EditMode(), TEditMode::Object);
        if (std::string(key) == "AID_Redo") {
            // Something to redo: a move undone.
            drag({125, 125}, {135, 125}, [] {});
            ASSERT_TRUE(Run("AID_Undo"));
        }
        const int32_t steps = Steps();
        const QByteArray held = Saved();
        drag({125, 125}, {200, 200}, [&] {
            ASSERT_TRUE(Run(key));
            EXPECT_TRUE(Saved() == held) << "nothing changes while the button is held";
        });
        ASSERT_EQ(Count(), 1);
        EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
        EXPECT_EQ(Steps(), steps + 1) << "the move is one step";
        const TBounds2D b = At(0)->JobBounds();
        EXPECT_NEAR(b.Min.X, 175, 0.5);
        EXPECT_NEAR(b.Min.Y, 175, 0.5);
        EXPECT_NEAR(b.Max.X - b.Min.X, 50, 0.5);
        // With the button up the key works.
        ASSERT_TRUE(Run("AID_Undo"));
        EXPECT_TRUE(Saved() == held) << "undo after the release";
    }
}
