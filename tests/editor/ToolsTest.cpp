// The create-shape tool on the offscreen canvas (one pixel per millimetre from the origin), the
// custom-shape dialog's outlines and its bad input, and the tool dispatcher with its palette.
#include "EditingFrameFixtures.h"
#include "controls/kit/ValueEdit.h"
#include "editor/commands/NewShapeTool.h"
#include "editor/dialogs/CustomNewShapes.h"
#include "editor/dialogs/ToolPaletteDlg.h"
#include "foundation/hub/Datalists.h"
#include "platform/PathData.h"
#include "render/gl/GLLayerManagerClass.h"
#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <cmath>

namespace {

// Built-in outlines span 100.0096 units, so a 100 mm shape is 100.01 mm; positions are whole pixels.
constexpr float ToolsTol = 0.02f;

} // namespace

class ToolsTest : public CanvasTest {
protected:
    void Press(QPoint p, Qt::MouseButton b = Qt::LeftButton) { QTest::mousePress(Pb, b, {}, p); }
    void Release(QPoint p, Qt::KeyboardModifiers mods = {}) { QTest::mouseRelease(Pb, Qt::LeftButton, mods, p); }
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {})
    {
        QTest::mousePress(Pb, Qt::LeftButton, mods, from);
        Move((from + to) / 2, Qt::LeftButton, mods);
        Move(to, Qt::LeftButton, mods);
        Release(to, mods);
    }
    void Click(QPoint p) { Drag(p, p); }
    int32_t Count() const { return Frame->ShapeList()->Count(); }
    TShape* Last() const { return ShapeAt(*Frame->ShapeList(), Count() - 1); }
    void ExpectBox(const TShape* s, float x, float y, float w, float h)
    {
        ASSERT_NE(s, nullptr);
        const TBounds2D b = s->JobBounds();
        EXPECT_NEAR(b.Min.X, x, ToolsTol);
        EXPECT_NEAR(b.Min.Y, y, ToolsTol);
        EXPECT_NEAR(b.Max.X - b.Min.X, w, ToolsTol);
        EXPECT_NEAR(b.Max.Y - b.Min.Y, h, ToolsTol);
    }
    // The one new shape is one undo step: gone after undo, back (same box) after redo.
    void ExpectOneStep(int32_t before)
    {
        ASSERT_EQ(Count(), before + 1);
        const TBounds2D b = Last()->JobBounds();
        const QString name = Last()->Name();
        Frame->dUndoClick();
        EXPECT_EQ(Count(), before);
        Frame->dRedoClick();
        ASSERT_EQ(Count(), before + 1);
        EXPECT_EQ(Last()->Name(), name);
        EXPECT_EQ(Last()->JobBounds(), b);
    }
    // Answers the custom-shape dialog: Prepare fills it in, then Apply.
    void ApplyDialog(std::function<void(TCustomNewShapesDlg&)> Prepare)
    {
        Dialogs->PushFormHandler([Prepare](QDialog& d) {
            auto& dlg = dynamic_cast<TCustomNewShapesDlg&>(d);
            if (Prepare)
                Prepare(dlg);
            dlg.dApplyClick();
            return dlg.result() == QDialog::Accepted ? mrOk : mrCancel;
        });
    }
};

TEST_F(ToolsTest, DragCreatesTheKindsShapeOverTheDraggedBoxSelectedAndOpaque)
{
    // The current colour comes from the selection; its alpha byte is cleared here on purpose.
    auto coloured = MakeRectShape(200, 200, 210, 210);
    coloured->SetCol(0x00336699);
    AddShape(std::move(coloured), true);
    ASSERT_EQ(Frame->CurrSelColor(), 0x00336699u);
    Frame->NewShapes().SetNewShapeMode(1);
    ASSERT_EQ(Frame->EditMode(), TEditMode::NewShape);
    Drag({10, 10}, {40, 30});
    ASSERT_EQ(Count(), 2);
    EXPECT_FALSE(ShapeAt(*Frame->ShapeList(), 0)->Selected);
    TShape* s = Last();
    EXPECT_EQ(s->Name(), QStringLiteral("(__Square__)"));
    ExpectBox(s, 10, 10, 30, 20);
    EXPECT_TRUE(s->Selected);
    EXPECT_EQ(Frame->SelCount(), 1);
    EXPECT_EQ(s->Col(), 0xFF336699u);
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    EXPECT_FLOAT_EQ(Frame->NewShapes().LastNewWidth(), 30);
    EXPECT_FLOAT_EQ(Frame->NewShapes().LastNewHeight(), 20);
    EXPECT_EQ(Frame->LayerMan()->Findlayer(107), nullptr);
    ExpectOneStep(1);
}

TEST_F(ToolsTest, ClickPlacesTheLastSizeAtThePressPoint)
{
    // After a 30 x 20 mm drag a click of any kind makes 30 x 20 mm.
    Frame->NewShapes().SetNewShapeMode(1);
    Drag({10, 10}, {40, 30});
    Frame->NewShapes().SetNewShapeMode(4);
    Click({50, 60});
    ExpectBox(Last(), 50, 60, 30, 20);
    EXPECT_EQ(Last()->Name(), QStringLiteral("(__Heart__)"));
    ExpectOneStep(1);

    // A wobble of 4 pixels or less is still a click.
    Frame->NewShapes().SetNewShapeMode(5);
    Drag({70, 70}, {74, 74});
    ExpectBox(Last(), 70, 70, 30, 20);
    EXPECT_EQ(Last()->Name(), QStringLiteral("(__Star__)"));
    ExpectOneStep(2);
}

TEST_F(ToolsTest, ClickAfterATinyDragPlaces100mm)
{
    // At 2 px/mm a 6 px drag is 3 mm: under 5 mm, so the next click makes 100 x 100 mm.
    Frame->View().SetViewTransform(2, 0, 0);
    Frame->NewShapes().SetNewShapeMode(1);
    Drag({20, 20}, {26, 26});
    ASSERT_FLOAT_EQ(Frame->NewShapes().LastNewWidth(), 3);
    Frame->NewShapes().SetNewShapeMode(2);
    Click({40, 30});
    ExpectBox(Last(), 20, 15, 100.0096f, 100.0096f);
    EXPECT_EQ(Last()->Name(), QStringLiteral("(__Circle__)"));
    ExpectOneStep(1);
}

TEST_F(ToolsTest, ShiftDragMakesASquareOnTheSmallerOffset)
{
    struct Case {
        QPoint To;
        float X, Y, Side;
    } cases[] = {
        {{60, 30}, 10, 10, 20},  // 50 right, 20 down
        {{40, -40}, 10, 10, 30}, // 30 right, 50 up: the square lies right and below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Side);
        const int32_t before = Count();
        Frame->NewShapes().SetNewShapeMode(1);
        Drag({10, 10}, c.To, Qt::ShiftModifier);
        ASSERT_EQ(Count(), before + 1);
        ExpectBox(Last(), c.X, c.Y, c.Side, c.Side);
    }
}

TEST_F(ToolsTest, HoverPreviewFollowsThePointerAndEndsWithTheMode)
{
    Frame->NewShapes().SetNewShapeMode(3);
    Move({30, 40}, Qt::NoButton);
    EXPECT_NE(Frame->LayerMan()->Findlayer(107), nullptr);
    // A right press leaves the mode and creates nothing.
    Press({30, 40}, Qt::RightButton);
    QTest::mouseRelease(Pb, Qt::RightButton, {}, QPoint(30, 40));
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    EXPECT_EQ(Frame->LayerMan()->Findlayer(107), nullptr);
    EXPECT_EQ(Count(), 0);
}

TEST_F(ToolsTest, EnteringTheModeDeselectsAndKeepDrawShapesStaysInIt)
{
    AddShape(MakeRectShape(0, 0, 10, 10), true);
    Frame->DoSelectionChanged();
    ASSERT_EQ(Frame->SelCount(), 1);
    GlobalDocEditor()->Prefs().KeepDrawShapes = true;
    Frame->NewShapes().SetNewShapeMode(1);
    EXPECT_EQ(Frame->SelCount(), 0);
    Drag({20, 20}, {40, 40});
    Drag({50, 50}, {60, 70});
    EXPECT_EQ(Frame->EditMode(), TEditMode::NewShape);
    ASSERT_EQ(Count(), 3);
    ExpectBox(Last(), 50, 50, 10, 20);
    EXPECT_FALSE(ShapeAt(*Frame->ShapeList(), 1)->Selected);
}

TEST_F(ToolsTest, CustomPolygonKeepsItsDialogSizeOnAClick)
{
    ApplyDialog(nullptr); // 3 sides, radius 25.4 mm
    Frame->NewShapes().StartCustomShape(10);
    ASSERT_EQ(Frame->EditMode(), TEditMode::NewShape);
    EXPECT_EQ(Frame->NewShapes().NewShapeMode(), 10);
    // Width 2 R cos 30 = 43.99, height 1.5 R = 38.1 (single precision).
    EXPECT_NEAR(Frame->NewShapes().LastNewWidth(), 43.994f, 0.01f);
    EXPECT_NEAR(Frame->NewShapes().LastNewHeight(), 38.1f, 0.01f);
    Click({5, 5});
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(Last()->Name(), QStringLiteral("(__Polygon__)"));
    ExpectBox(Last(), 5, 5, 43.994f, 38.1f);
    ExpectOneStep(0);
}

TEST_F(ToolsTest, CustomDialogBuildsClampedOutlines)
{
    TCustomNewShapesDlg dlg;
    // Rounded rectangle 20 x 10 with radius 8: the radius drops to 5.
    dlg.csEditWidth->SetValue(20);
    dlg.csEditHeight->SetValue(10);
    dlg.csEditCnrRad->SetValue(8);
    auto rr = dlg.BuildRoundRectPath();
    EXPECT_EQ(rr->GetBounds(), TRectF(0, 0, 20, 10));
    float topStraight = 1e9f;
    for (const TPathPoint& p : rr->Entries())
        if (p.Kind != TPathPointKind::CurveTo && std::fabs(p.Point.Y) < 1e-4f)
            topStraight = std::min(topStraight, p.Point.X);
    EXPECT_NEAR(topStraight, 5, 1e-4f);

    // Star, 5 points: inner radius 100 % puts all ten corners on the circle, 0 % at the centre.
    dlg.SpinBoxStarCount->setValue(5);
    dlg.csEditStarRad->SetValue(10);
    for (const double ir : {100.0, 0.0}) {
        dlg.csEditStarIR->SetValue(ir);
        auto star = dlg.BuildStarPath();
        ASSERT_EQ(star->Count(), 5 * 2 + 1 + 1); // corners, the closing corner, the close
        for (int i = 0; i < 11; ++i) {
            const TPointF p = star->Points(i).Point;
            const float d = std::hypot(p.X - 10, p.Y - 10);
            EXPECT_NEAR(d, (i % 2 == 1) ? float(ir / 10) : 10.0f, 1e-4f) << i; // float trig
        }
    }

    // The side count has a ceiling; a huge count is held at it.
    dlg.SpinBoxPolyCount->setValue(100000000);
    EXPECT_EQ(dlg.SpinBoxPolyCount->value(), TCustomNewShapesDlg::MaxPolySides);
    EXPECT_EQ(dlg.BuildPolygonPath()->Count(), TCustomNewShapesDlg::MaxPolySides + 2);
}

TEST_F(ToolsTest, UnreadableDialogTextKeepsTheValueAndBuildsNothing)
{
    double kept = 0;
    ApplyDialog([&kept](TCustomNewShapesDlg& d) {
        kept = d.csEditPolyRad->Value();
        d.csEditPolyRad->setText(QStringLiteral("twelve"));
    });
    Frame->NewShapes().StartCustomShape(10);
    TCustomNewShapesDlg* dlg = Frame->NewShapes().CustomShapeDialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->CurrPath(), nullptr);
    EXPECT_EQ(dlg->csEditPolyRad->Value(), kept);
    EXPECT_NE(dlg->csEditPolyRad->text(), QStringLiteral("twelve"));
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Doc()->UndoList()->Count(), 0);
}

TEST_F(ToolsTest, CancelLeavesModeAndKindAndOnlyTheAskedTabShows)
{
    Frame->NewShapes().SetNewShapeMode(4);
    Dialogs->PushFormHandler([](QDialog& d) {
        auto& dlg = dynamic_cast<TCustomNewShapesDlg&>(d);
        EXPECT_EQ(dlg.ShapeTabs->currentIndex(), 2);
        EXPECT_FALSE(dlg.ShapeTabs->isTabVisible(0));
        EXPECT_TRUE(dlg.ShapeTabs->isTabVisible(2));
        dlg.dCancelClick();
        return mrCancel;
    });
    Frame->NewShapes().StartCustomShape(12);
    EXPECT_EQ(Frame->EditMode(), TEditMode::NewShape);
    EXPECT_EQ(Frame->NewShapes().NewShapeMode(), 4);
    // An unknown custom kind does nothing.
    Frame->NewShapes().StartCustomShape(13);
    EXPECT_EQ(Dialogs->FormsShown, 1);
}

TEST_F(ToolsTest, DispatcherRunsInstalledToolsOnlyAndRestoresThePalette)
{
    int32_t ran = 0;
    // Tool 1 (text on arc) comes installed; this test puts its own in its place.
    Frame->CommandTables().SetToolHandler(1, nullptr);
    EXPECT_FALSE(Frame->CommandTables().PerformTool(4));
    Frame->CommandTables().SetToolHandler(26, nullptr);
    EXPECT_FALSE(Frame->CommandTables().PerformTool(26)); // no step and repeat installed
    TToolPaletteDlg* pal = Frame->CommandTables().ShowToolPalette();
    ASSERT_NE(pal, nullptr);
    EXPECT_TRUE(pal->CollapseCheck->isChecked());
    auto button = [pal](const char* name) { return pal->findChild<QPushButton*>(QString::fromLatin1(name)); };
    EXPECT_FALSE(button("dArc")->isEnabled());

    bool hiddenDuring = false;
    Frame->CommandTables().SetToolHandler(1, [&] {
        ++ran;
        hiddenDuring = !pal->isVisible();
    });
    EXPECT_TRUE(button("dArc")->isEnabled());
    EXPECT_FALSE(button("dStickyNote")->isEnabled());
    button("dArc")->click();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(hiddenDuring);
    EXPECT_TRUE(pal->isVisible());
    EXPECT_EQ(pal->windowTitle(), QStringLiteral("1"));

    // A hidden palette is not shown by a dialog tool.
    pal->hide();
    EXPECT_TRUE(Frame->CommandTables().PerformTool(1));
    EXPECT_FALSE(pal->isVisible());
    Frame->CommandTables().SetToolHandler(1, nullptr);
    EXPECT_FALSE(Frame->CommandTables().PerformTool(1));
    EXPECT_EQ(ran, 2);
}

// The switches are published True while shapes can be drawn, whichever kind (if any) is being drawn;
// setting one starts its kind whatever the value.
TEST_F(ToolsTest, ModeSwitchesStartTheirKindAndArePublishedTrue)
{
    const char* names[] = {"PID_bEditMode_NewSquare",  "PID_bEditMode_NewCircle",  "PID_bEditMode_NewEllipse",
                           "PID_bEditMode_NewHeart",   "PID_bEditMode_NewStar",    "PID_bEditMode_NewStar6",
                           "PID_bEditMode_CustomPoly", "PID_bEditMode_CustomRect", "PID_bEditMode_CustomStar"};
    auto expectAllTrue = [&](const char* when) {
        TPublishedDatalist props;
        Frame->Publish_Properties(&props, pmAddNew);
        for (const char* name : names) {
            const TData* d = props.Find(PropNameToID(QString::fromLatin1(name)));
            ASSERT_NE(d, nullptr) << name << " " << when;
            bool on = false;
            ASSERT_TRUE(d->Get(on)) << name << " " << when;
            EXPECT_TRUE(on) << name << " " << when;
        }
    };
    Frame->doObjectmode();
    expectAllTrue("in object mode");
    TDataBool star(PropNameToID(QStringLiteral("PID_bEditMode_NewStar")), false);
    EXPECT_TRUE(Frame->SetProperty(&star));
    EXPECT_EQ(Frame->EditMode(), TEditMode::NewShape);
    EXPECT_EQ(Frame->NewShapes().NewShapeMode(), 5);
    expectAllTrue("while stars are drawn");
    // A custom kind's switch goes through the dialog.
    ApplyDialog(nullptr);
    TDataBool rect(PropNameToID(QStringLiteral("PID_bEditMode_CustomRect")), true);
    EXPECT_TRUE(Frame->SetProperty(&rect));
    EXPECT_EQ(Frame->NewShapes().NewShapeMode(), 11);
    EXPECT_EQ(Dialogs->FormsShown, 1);
    Click({10, 10});
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(Last()->Name(), QStringLiteral("(__Rounded rectangle__)"));
    ExpectBox(Last(), 10, 10, 25.4f, 25.4f);
}

// Every new-shape switch is published while shapes can be drawn, and setting it starts its kind;
// a click then places that kind's outline under its name.
TEST_F(ToolsTest, EveryNewShapeSwitchIsOfferedAndStartsItsKind)
{
    const struct {
        const char* Name;
        int32_t Kind;
        const char* ShapeName;
        bool InCutMode;
    } cases[] = {
        {"PID_bEditMode_NewSquare", 1, "(__Square__)", true},
        {"PID_bEditMode_NewCircle", 2, "(__Circle__)", true},
        {"PID_bEditMode_NewEllipse", 3, "(__Ellipse__)", false},
        {"PID_bEditMode_NewHeart", 4, "(__Heart__)", false},
        {"PID_bEditMode_NewStar", 5, "(__Star__)", false},
        {"PID_bEditMode_NewStar6", 5, "(__Star__)", false},
        {"PID_bEditMode_CustomPoly", 10, "(__Polygon__)", false},
        {"PID_bEditMode_CustomRect", 11, "(__Rounded rectangle__)", false},
        {"PID_bEditMode_CustomStar", 12, "(__Custom Star__)", false},
    };
    auto published = [&](const char* name) {
        TPublishedDatalist props;
        Frame->Publish_Properties(&props, pmAddNew);
        return props.Find(PropNameToID(QString::fromLatin1(name))) != nullptr;
    };
    for (const auto& c : cases) {
        Frame->doObjectmode();
        EXPECT_TRUE(published(c.Name)) << c.Name;
        if (c.Kind >= 10)
            ApplyDialog(nullptr);
        TDataBool on(PropNameToID(QString::fromLatin1(c.Name)), true);
        EXPECT_TRUE(Frame->SetProperty(&on)) << c.Name;
        EXPECT_EQ(Frame->EditMode(), TEditMode::NewShape) << c.Name;
        EXPECT_EQ(Frame->NewShapes().NewShapeMode(), c.Kind) << c.Name;
        const int32_t before = Count();
        Click({100 + 10 * Count(), 100});
        ASSERT_EQ(Count(), before + 1) << c.Name;
        EXPECT_EQ(Last()->Name(), QString::fromLatin1(c.ShapeName)) << c.Name;
    }
    // Cut mode draws only squares and circles.
    Frame->doObjectmode();
    GlobalDocEditor()->SetIsCutMode(true);
    for (const auto& c : cases)
        EXPECT_EQ(published(c.Name), c.InCutMode) << c.Name << " in cut mode";
    GlobalDocEditor()->SetIsCutMode(false);
}
