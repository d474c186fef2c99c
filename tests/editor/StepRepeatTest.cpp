// Step and repeat: the tile array and rotated-copy layouts, the dialog's automatic values and
// summaries, and the frame's command that replaces the selection by the copies in one undo step.
#include "EditingFrameFixtures.h"
#include "controls/kit/ValueEdit.h"
#include "document/BezierShape.h"
#include "document/ShapeDoc.h"
#include "editor/dialogs/StepRepDlg.h"
#include "foundation/hub/Datalists.h"
#include "foundation/text/UserLocale.h"
#include "render/canvas/PageSizeDrawer.h"
#include <QPushButton>
#include <QCheckBox>
#include <QPainter>
#include <QTabWidget>
#include <cmath>
#include <random>

namespace {

// Turns an action's name into the numeric ID under which the frame publishes it, so the tests can
// look actions up by readable names.
int32_t StepRepeatId(const char* name) { return PropNameToID(QString::fromLatin1(name)); }

// Layout positions are sums and products of a few floats; 1e-3 mm is far below a cutter's step
// and above the rounding of page-sized single-precision values.
constexpr float TolMM = 1e-3f;

float Dist(const TPointF& a, const TPointF& b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

// Fixture for the dialog and command tests. Its helpers read the frame's shape list, undo list and
// printable area on each call and cache nothing, so the same expression can be checked before and
// after a command or an undo.
class StepRepeatTest : public EditingFrameTest {
protected:
    // Fetch the shape again after a command or an undo rather than keeping the pointer: the
    // command swaps the selected shapes for copies, so an old pointer no longer stands for what is
    // in the list.
    TShape* At(int32_t i) const { return ShapeAt(*Frame->ShapeList(), i); }
    int32_t Count() const { return Frame->ShapeList()->Count(); }
    int32_t Steps() const { return Doc()->UndoList()->Count(); }
    float PageW() const { return BoundsWidth(Frame->GetInnerArea()); }
    float PageH() const { return BoundsHeight(Frame->GetInnerArea()); }
    // Answers the dialog: Setup changes it as a user would, then Apply is pressed.
    void ScriptApply(std::function<void(TStepRepDlg&)> Setup = nullptr)
    {
        // Queue this before running the command, because the dialog is opened and answered inside
        // PerformTool. Setup is captured by value since ScriptApply has already returned, and its
        // parameter is gone, by the time the handler runs.
        Dialogs->PushFormHandler([Setup](QDialog& d) {
            // The cast is to a reference, so a dialog of another type throws std::bad_cast instead
            // of being answered by mistake.
            auto& f = dynamic_cast<TStepRepDlg&>(d);
            if (Setup)
                Setup(f);
            // Calls the accept handler directly and then passes on whatever result the dialog set
            // for itself, so the command sees the outcome of the real accept code and not an
            // assumed OK.
            f.dAcceptClick();
            return TModalResult(f.result());
        });
    }
};

} // namespace

// --- Layouts ---------------------------------------------------------------------------------------------

TEST(StepRepeatLayout, TilesAreTranslationsEvenOfALineWithoutHeight)
{
    // The bounds have width but no height, so a layout that scaled by the source's size would
    // divide by zero here.
    const TBounds2D line = MakeBoundsXY(10, 30, 60, 30); // a 50 mm horizontal line
    const auto frames = TileArrayFrames(line, 300, 200, 3, 1, 6.35f, 6.35f);
    ASSERT_EQ(frames.size(), 3u);
    // Three 50 mm lines and two gaps take 162.7 mm, which leaves x0 = (300 - 162.7) / 2 = 68.65.
    // The copies therefore start at 68.65, 125 and 181.35 mm, and with no height to centre they
    // lie at half of 200, y = 100.
    const float x0 = (300 - (150 + 2 * 6.35f)) / 2;
    for (size_t j = 0; j < frames.size(); ++j) {
        // Unit axes mean a pure translation, with neither scale nor rotation. They are compared
        // exactly because a translation needs no arithmetic on the axes.
        EXPECT_EQ(frames[j].WidthVec, TPointF(1, 0));
        EXPECT_EQ(frames[j].HeightVec, TPointF(0, 1));
        const TPointF start = PosVecToPt(frames[j], line.Min);
        EXPECT_NEAR(start.X, x0 + float(j) * (50 + 6.35f), TolMM) << j;
        EXPECT_NEAR(start.Y, 100, TolMM) << j;
    }
}

TEST(StepRepeatLayout, NothingWithoutExtentOrQuantity)
{
    // The source must lack both width and height to be refused; a line, which lacks just one, is
    // still laid out. A quantity of zero gives no tiles, and a ring of one copy gives no frames
    // either.
    EXPECT_TRUE(TileArrayFrames(MakeBoundsXY(5, 5, 5, 5), 300, 200, 2, 2, 1, 1).empty());
    EXPECT_TRUE(TileArrayFrames(MakeBoundsXY(0, 0, 10, 10), 300, 200, 0, 2, 1, 1).empty());
    EXPECT_TRUE(RotatedCopyFrames(MakeBoundsXY(0, 0, 10, 10), 300, 200, 1, 20).empty());
    EXPECT_TRUE(RotatedCopyFrames(MakeBoundsXY(5, 5, 5, 5), 300, 200, 6, 20).empty());
}

TEST(StepRepeatLayout, GridLinesRunThroughTheGapsAndHalfAGapOutside)
{
    // The vertical lines come first, then the horizontal ones: (2 + 1) + (1 + 1) = 5. The first
    // stands half a gap before the array, at 28 - 2 = 26, and the next follow in steps of width
    // plus gap, 20 + 4 = 24.
    const TBounds2D src = MakeBoundsXY(0, 0, 20, 10);
    const auto lines = TileArrayGrid(src, 100, 100, 2, 1, 4, 4);
    ASSERT_EQ(lines.size(), 5u); // three vertical, two horizontal
    // Array 44 x 10 centred: x from 28 to 72, y from 45 to 55.
    EXPECT_NEAR(lines[0].StartPt.X, 26, TolMM);
    EXPECT_NEAR(lines[1].StartPt.X, 50, TolMM);
    EXPECT_NEAR(lines[2].StartPt.X, 74, TolMM);
    EXPECT_NEAR(lines[3].StartPt.Y, 43, TolMM);
    EXPECT_NEAR(lines[4].StartPt.Y, 57, TolMM);
    // Horizontal lines run on to the outermost vertical line at 74, not just to the array's edge
    // at 72, so the grid closes at its corners.
    EXPECT_NEAR(lines[3].EndPt.X, 74, TolMM);
}

TEST(StepRepeatLayout, RotatedCopiesOfALineKeepItsLengthAroundTheCentre)
{
    // A copy's width lies along the tangent and its height along the radius. Copy 0 of this
    // horizontal line thus stands upright at x = 100 + 30, from y = 40 to y = 60.
    const TBounds2D line = MakeBoundsXY(0, 0, 20, 0);
    const int32_t n = 6;
    const float r = 30;
    const auto frames = RotatedCopyFrames(line, 200, 100, n, r);
    ASSERT_EQ(frames.size(), size_t(n));
    for (int32_t k = 0; k < n; ++k) {
        const TPointF a = PosVecToPt(frames[size_t(k)], line.Min);
        const TPointF b = PosVecToPt(frames[size_t(k)], line.Max);
        EXPECT_NEAR(Dist(a, b), 20, TolMM) << k;
        // The line lies on the inner circle of radius r, tangential to it.
        const TPointF mid((a.X + b.X) / 2, (a.Y + b.Y) / 2);
        EXPECT_NEAR(Dist(mid, {100, 50}), r, TolMM) << k;
        // Compares the same end of the line in each earlier copy, to catch copies stacked on one
        // another. That end is sqrt(30² + 10²) = 31.6 mm from the centre, so neighbours 60 degrees
        // apart are also 31.6 mm apart, far above the limit of 1.
        for (int32_t m = 0; m < k; ++m)
            EXPECT_GT(Dist(PosVecToPt(frames[size_t(m)], line.Min), a), 1) << k << " lies on " << m;
    }
    // The first copy lies to the right of the centre, across the x axis.
    EXPECT_NEAR(PosVecToPt(frames[0], line.Min).X, 130, TolMM);
    EXPECT_NEAR(PosVecToPt(frames[0], line.Max).X, 130, TolMM);
}

TEST(StepRepeatLayout, RotatedCopiesOfAVerticalLineAreSpokes)
{
    // With height but no width the copies are purely radial. The source's Max.Y end sits on the
    // inner circle at 100 + 30 = 130, its Min.Y end 15 mm further out at 145, and both stay at the
    // centre's y of 50.
    const TBounds2D line = MakeBoundsXY(0, 0, 0, 15);
    const auto frames = RotatedCopyFrames(line, 200, 100, 4, 30);
    ASSERT_EQ(frames.size(), 4u);
    // Copy 0 points along +x from radius 30 outwards (the line's top end outside).
    const TPointF top = PosVecToPt(frames[0], line.Min), bottom = PosVecToPt(frames[0], line.Max);
    EXPECT_NEAR(top.X, 145, TolMM);
    EXPECT_NEAR(bottom.X, 130, TolMM);
    EXPECT_NEAR(top.Y, 50, TolMM);
    EXPECT_NEAR(bottom.Y, 50, TolMM);
}

TEST(StepRepeatLayout, AutomaticRadiusMakesTheInnerEdgesARegularPolygon)
{
    // The radius is the distance from the centre to the middle of a polygon side, half the width
    // over tan(pi / n): 10 / 0.57735 = 17.3205 for six copies and 10 / 1 = 10 for four. One copy
    // forms no polygon, and the result is 0.
    EXPECT_NEAR(AutoRotRadius(20, 0, 6), 10 / std::tan(3.14159265358979 / 6), 1e-4);
    EXPECT_NEAR(AutoRotRadius(20, 0, 4), 10, 1e-4);
    EXPECT_FLOAT_EQ(AutoRotRadius(20, 0, 1), 0);
}

// --- Dialog ------------------------------------------------------------------------------------------------

TEST_F(StepRepeatTest, AutoFitFillsThePageLessFiveMillimetresAndKeepsTheLimits)
{
    TStepRepDlg dlg;
    // Five millimetres off each side leave 294.8 mm. With the default gap of 6.35 the count is the
    // whole part of (294.8 + gap) / (size + gap): 301.15 / 56.35 = 5.3 gives 5 columns, and 301.15
    // / 26.35 = 11.4 gives 11 rows.
    dlg.Connect(304.8f, 304.8f, MakeBoundsXY(0, 0, 50, 20));
    dlg.dAutoArrayClick();
    EXPECT_EQ(dlg.TileCountX(), 5);
    EXPECT_EQ(dlg.TileCountY(), 11);
    // Without gaps 294 of these 1 mm squares would fit each way, so the counts that come out are
    // the limits themselves, 30 columns and 50 rows.
    dlg.Connect(304.8f, 304.8f, MakeBoundsXY(0, 0, 1, 1));
    dlg.csXGap->SetValue(0);
    dlg.csYGap->SetValue(0);
    dlg.dAutoArrayClick();
    EXPECT_EQ(dlg.TileCountX(), 30);
    EXPECT_EQ(dlg.TileCountY(), 50);
}

// The grid summary names a single copy in the singular.
TEST_F(StepRepeatTest, GridSummaryNamesOneCopyInTheSingular)
{
    TStepRepDlg dlg;
    dlg.Connect(300, 300, MakeBoundsXY(0, 0, 20, 10));
    const struct {
        int32_t nx, ny;
        QString start;
    } cases[] = {{1, 1, QStringLiteral("1 copy, ")}, {2, 3, QStringLiteral("6 copies, ")}, {1, 2, QStringLiteral("2 copies, ")}};
    // The number named is the product of columns and rows, so 1 by 2 is already plural. Just the
    // start of the text is compared, which leaves the rest of the summary free to change.
    for (const auto& c : cases) {
        dlg.csXC->SetValue(c.nx);
        dlg.csYC->SetValue(c.ny);
        EXPECT_TRUE(dlg.ArrayInfoText().startsWith(c.start)) << dlg.ArrayInfoText().toStdString();
    }
}

TEST_F(StepRepeatTest, RotatedSummaryNamesCopiesAndTheirAngle)
{
    TStepRepDlg dlg;
    dlg.Connect(300, 300, MakeBoundsXY(0, 0, 20, 10));
    // The summary follows the user's locale, so the expected text takes its decimal separator from
    // there; a fixed point would fail on systems that use a comma.
    const QString dot = UserLocale().decimalPoint();
    const struct {
        int32_t n;
        QString text;
    } cases[] = {{6, QStringLiteral("6 copies, 60 Degrees")},
                 {7, QStringLiteral("7 copies, 51") + dot + QStringLiteral("4 Degrees")},
                 {3, QStringLiteral("3 copies, 120 Degrees")}};
    // The angle is 360 / n, shown with at most one decimal here: 360 / 7 = 51.43 reads 51.4, while
    // 60 and 120 carry no decimal. Setting the quantity is enough, as the text is asked for
    // straight afterwards.
    for (const auto& c : cases) {
        dlg.csRotQty->SetValue(c.n);
        EXPECT_EQ(dlg.RadInfoText(), c.text) << c.n;
    }
}

TEST_F(StepRepeatTest, AutomaticRadiusFillsTheRadiusEditWhileChecked)
{
    TStepRepDlg dlg;
    dlg.Connect(300, 300, MakeBoundsXY(0, 0, 20, 10));
    // Six copies are the default, so the 20 mm width gives 10 / tan(30 degrees) = 17.3205. The
    // edit shows the computed value but is locked while the box is ticked.
    EXPECT_NEAR(dlg.csRadius->Value(), 17.3205, 1e-3);
    EXPECT_FALSE(dlg.csRadius->isEnabled());
    // Unticking swaps the roles: the radius edit opens for typing and the gap edit is locked. The
    // gap's range reaches below zero, so negative gaps are valid values.
    dlg.cAutoRad->setChecked(false);
    EXPECT_TRUE(dlg.csRadius->isEnabled());
    EXPECT_FALSE(dlg.csRotGap->isEnabled());
    EXPECT_DOUBLE_EQ(dlg.csRotGap->ValueMin(), -149);
}

// --- Command ------------------------------------------------------------------------------------------------

TEST_F(StepRepeatTest, DefaultsReplaceTheSelectionByOneCopyCentredOnThePage)
{
    AddShape(MakeRectShape(5, 7, 15, 27), true);
    // Taken after the shape is added, so that setting up the document does not count towards the
    // one step expected from the command.
    const int32_t before = Steps();
    ScriptApply();
    // Tool 26 opens the dialog with both layouts; 33 opens it for tiles and 34 for rotated copies.
    // Untouched, the dialog yields a single tile, so the result is a plain move to the centre.
    ASSERT_TRUE(Frame->CommandTables().PerformTool(26));
    EXPECT_EQ(Dialogs->FormsShown, 1);
    ASSERT_EQ(Count(), 1);
    const TBounds2D b = At(0)->JobBounds();
    EXPECT_NEAR(b.Min.X, (PageW() - 10) / 2, TolMM);
    EXPECT_NEAR(b.Min.Y, (PageH() - 20) / 2, TolMM);
    EXPECT_NEAR(BoundsWidth(b), 10, TolMM);
    EXPECT_NEAR(BoundsHeight(b), 20, TolMM);
    EXPECT_TRUE(At(0)->Selected);
    EXPECT_EQ(Frame->SelCount(), 1);
    EXPECT_EQ(Steps(), before + 1);

    // One undo must both remove the copy and bring back the original at its old place, which shows
    // that the replacement was recorded as a single step.
    Frame->dUndoClick();
    ASSERT_EQ(Count(), 1);
    EXPECT_FLOAT_EQ(At(0)->JobBounds().Min.X, 5);
    EXPECT_FLOAT_EQ(At(0)->JobBounds().Min.Y, 7);
}

TEST_F(StepRepeatTest, ThreeColumnsOfAHorizontalLineGiveThreeLinesSideBySide)
{
    AddShape(MakeLineShape(0, 10, 50, 10), true);
    // Just the column count changes; one row and the 6.35 mm gap are the defaults that the
    // expected positions below rely on.
    ScriptApply([](TStepRepDlg& f) { f.csXC->SetValue(3); });
    ASSERT_TRUE(Frame->CommandTables().PerformTool(33));
    ASSERT_EQ(Count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        const TBounds2D b = At(i)->JobBounds();
        EXPECT_NEAR(BoundsWidth(b), 50, TolMM) << i;
        // The middle of the bounds is compared, not an edge, because a line's bounds are given a
        // small height with the line in their middle.
        EXPECT_NEAR((b.Min.Y + b.Max.Y) / 2, PageH() / 2, TolMM) << i;
        // None on another: each starts one length and one gap after the last.
        if (i > 0) {
            EXPECT_NEAR(b.Min.X - At(i - 1)->JobBounds().Min.X, 50 + 6.35f, TolMM) << i;
        }
    }
}

TEST_F(StepRepeatTest, RotatedCopiesOfALineAreRingedAroundThePageCentre)
{
    AddShape(MakeLineShape(0, 10, 20, 10), true);
    ScriptApply([](TStepRepDlg& f) { EXPECT_EQ(f.ModeTabs->currentIndex(), 1); });
    ASSERT_TRUE(Frame->CommandTables().PerformTool(34));
    ASSERT_EQ(Count(), 6);
    const TPointF c(PageW() / 2, PageH() / 2);
    for (int32_t i = 0; i < 6; ++i) {
        // The ends are read from the curve itself because the bounds of a turned line do not give
        // its length. GetJobPt also fills fa and fb, which are not checked.
        TBezierCurve* bz = At(i)->GetBzr();
        ASSERT_NE(bz, nullptr);
        TPointF a, b;
        int32_t fa = 0, fb = 0;
        ASSERT_TRUE(bz->GetJobPt(0, a, fa));
        ASSERT_TRUE(bz->GetJobPt(bz->PtCount() - 1, b, fb));
        EXPECT_NEAR(Dist(a, b), 20, TolMM) << i;
        // A line's bounds are 0.1 mm high with the line in their middle, so it lies 0.05 mm outside
        // the inner circle of the automatic radius.
        EXPECT_NEAR(Dist(TPointF((a.X + b.X) / 2, (a.Y + b.Y) / 2), c), 10 / std::tan(3.14159265 / 6) + 0.05, 2e-3)
            << i;
    }
}

TEST_F(StepRepeatTest, ModesShowOnlyTheirTabAndTheStepCommandLeavesThemAsTheyWere)
{
    AddShape(MakeRectShape(0, 0, 10, 10), true);
    auto cancelWith = [&](std::function<void(TStepRepDlg&)> check) {
        Dialogs->PushFormHandler([check](QDialog& d) {
            check(dynamic_cast<TStepRepDlg&>(d));
            return mrCancel;
        });
    };
    // Each cancelWith call queues the answer for one later PerformTool, so the calls must stay
    // paired with the commands in the same order.
    cancelWith([](TStepRepDlg& f) {
        EXPECT_TRUE(f.ModeTabs->isTabVisible(0));
        EXPECT_TRUE(f.ModeTabs->isTabVisible(1));
    });
    Frame->CommandTables().PerformTool(26);
    cancelWith([](TStepRepDlg& f) {
        EXPECT_TRUE(f.ModeTabs->isTabVisible(0));
        EXPECT_FALSE(f.ModeTabs->isTabVisible(1));
    });
    Frame->CommandTables().PerformTool(33);
    // Two answers are queued ahead for the two commands after the loop. Tool 26 is run last on
    // purpose: it showed both tabs at first, but after 34 it shows just the ring tab, because it
    // does not reset what the previous command left.
    for (int32_t tool : {34, 26})
        cancelWith([tool](TStepRepDlg& f) {
            EXPECT_FALSE(f.ModeTabs->isTabVisible(0)) << tool;
            EXPECT_TRUE(f.ModeTabs->isTabVisible(1)) << tool;
            EXPECT_EQ(f.ModeTabs->currentIndex(), 1) << tool;
        });
    Frame->CommandTables().PerformTool(34);
    Frame->CommandTables().PerformTool(26);
    EXPECT_EQ(Dialogs->FormsShown, 4);
    EXPECT_EQ(Count(), 1);
    EXPECT_FLOAT_EQ(At(0)->JobBounds().Min.X, 0);
}

TEST_F(StepRepeatTest, GridLinesBecomeOneCutGridShapeAfterTheCopies)
{
    AddShape(MakeRectShape(0, 0, 20, 10), true);
    ScriptApply([](TStepRepDlg& f) {
        f.csXC->SetValue(2);
        f.cWantGrid->setChecked(true);
    });
    Frame->CommandTables().PerformTool(33);
    ASSERT_EQ(Count(), 3);
    TShape* grid = At(2);
    EXPECT_EQ(grid->Name(), QStringLiteral("Cut Grid Lines"));
    EXPECT_EQ(grid->ToolNo(), 2);
    EXPECT_EQ(grid->Col(), 0xFF0080FFu);
    ASSERT_NE(grid->GetBzr(), nullptr);
    EXPECT_FALSE(grid->GetBzr()->IsSolid());
    // Each grid line is a contour of its own: three vertical and two horizontal for a 2 by 1
    // array. The shape is not solid, since open lines enclose nothing to fill.
    EXPECT_EQ(grid->GetBzr()->ContourCount(), 5);
    EXPECT_TRUE(grid->Selected);
}

TEST_F(StepRepeatTest, CancelOrNothingToCopyLeavesTheDocumentAlone)
{
    AddShape(MakeRectShape(0, 0, 20, 10), false);
    const int32_t before = Steps();
    Frame->CommandTables().PerformTool(26); // nothing selected: no dialog
    EXPECT_EQ(Dialogs->FormsShown, 0);
    // The flag is set on the shape behind the frame's back, so DoSelectionChanged has to follow to
    // let the frame know about the new selection.
    At(0)->Selected = true;
    Frame->DoSelectionChanged();
    Dialogs->PushFormHandler([](QDialog&) { return mrCancel; });
    Frame->CommandTables().PerformTool(26);
    EXPECT_EQ(Dialogs->FormsShown, 1);
    // Here Apply is pressed, but zero columns produce no frames. The command must then keep the
    // selection, as replacing it by an empty set of copies would delete it.
    ScriptApply([](TStepRepDlg& f) { f.csXC->SetValue(0); });
    Frame->CommandTables().PerformTool(26);
    EXPECT_EQ(Count(), 1);
    EXPECT_FLOAT_EQ(At(0)->JobBounds().Min.X, 0);
    EXPECT_EQ(Steps(), before);
}

TEST_F(StepRepeatTest, TheCommandsArePublishedWithASelection)
{
    AddShape(MakeRectShape(0, 0, 20, 10), true);
    TActionDatalist actions;
    Frame->Publish_Actions(&actions, false);
    for (const char* aid : {"AID_StepRepeat", "AID_TileArray", "AID_RotArray"})
        EXPECT_TRUE(actions.Has(StepRepeatId(aid))) << aid;
    ScriptApply();
    // Calls the published action as a menu or button would. The count of shown forms then proves
    // that it really leads to the dialog and is not merely registered.
    actions.GetAction(StepRepeatId("AID_TileArray"))(nullptr);
    EXPECT_EQ(Dialogs->FormsShown, 1);
}

TEST_F(StepRepeatTest, ThePreviewDrawsTheSelectionThroughEachCopy)
{
    AddShape(MakeRectShape(0, 0, 20, 10, 0xFF0000FF), true);
    QImage painted;
    Dialogs->PushFormHandler([&](QDialog& d) {
        auto& f = dynamic_cast<TStepRepDlg&>(d);
        f.csXC->SetValue(2);
        // The image and the rectangle handed to PaintPreview have the same size. The painter is
        // created after the fill and ends when the handler returns, so the drawing is complete
        // before the pixels are read.
        painted = QImage(403, 436, QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::white);
        QPainter p(&painted);
        f.PaintPreview(p, QRectF(0, 0, 403, 436));
        return mrCancel;
    });
    Frame->CommandTables().PerformTool(33);
    // The image stays null if the handler never ran, so this separates a dialog that did not open
    // from a preview that drew nothing.
    ASSERT_FALSE(painted.isNull());
    int32_t blue = 0;
    for (int32_t y = 0; y < painted.height(); ++y)
        for (int32_t x = 0; x < painted.width(); ++x) {
            const QColor c = painted.pixelColor(x, y);
            if (c.blue() > 200 && c.red() < 80 && c.green() < 80)
                ++blue;
        }
    EXPECT_GT(blue, 0); // the copies are drawn in the shape's colour
}

TEST_F(StepRepeatTest, NotOfferedOnTheClonesOfACutJob)
{
    AddShape(MakeRectShape(0, 0, 20, 10), true);
    // The mode belongs to the global editor and would outlast this test, so it is switched back
    // before the expectations. No dialog answer is queued because the command has to stop before
    // opening one.
    GlobalDocEditor()->SetIsCutMode(true);
    Frame->CommandTables().PerformTool(26);
    GlobalDocEditor()->SetIsCutMode(false);
    EXPECT_EQ(Dialogs->FormsShown, 0);
    EXPECT_EQ(Count(), 1);
}

// --- Hand-computed layouts of random sources -------------------------------------------------------------

TEST(StepRepeatLayout, RandomSourcesLandWhereTheLayoutFormulasPutThem)
{
    std::mt19937 rng(2705);
    // Sizes start at 0.5 and rings at 3, which keeps the cases that give no frames out of this
    // test. Sources may lie at negative positions, since the layout must not depend on where the
    // source was.
    std::uniform_real_distribution<float> pos(-50, 150), size(0.5f, 60), gap(0, 20), radius(0, 80);
    std::uniform_int_distribution<int32_t> count(1, 5), ring(3, 12);
    const float pw = 304.8f, ph = 215.9f;
    for (int32_t trial = 0; trial < 40; ++trial) {
        const float x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
        const TBounds2D src = MakeBoundsXY(x, y, x + w, y + h);
        // Tiles: copy (i, j) starts at the centred origin plus whole steps of size and gap.
        const int32_t nx = count(rng), ny = count(rng);
        const float gx = gap(rng), gy = gap(rng);
        const auto tiles = TileArrayFrames(src, pw, ph, nx, ny, gx, gy);
        ASSERT_EQ(tiles.size(), size_t(nx * ny));
        // Worked out in double so the expected value does not share the layout's rounding. The
        // origin may be negative: five 50 mm columns with 15 mm gaps take 310 mm, so x0 = (304.8 -
        // 310) / 2 = -2.6. The layout stays centred and is not clamped to the page.
        const double x0 = (pw - (nx * double(w) + (nx - 1) * double(gx))) / 2;
        const double y0 = (ph - (ny * double(h) + (ny - 1) * double(gy))) / 2;
        for (int32_t i = 0; i < ny; ++i)
            for (int32_t j = 0; j < nx; ++j) {
                // Tiles are stored row by row: with three columns, row 1 and column 2 is index 1 *
                // 3 + 2 = 5.
                const TPosVector& f = tiles[size_t(i * nx + j)];
                const TPointF tl = PosVecToPt(f, src.Min), br = PosVecToPt(f, src.Max);
                EXPECT_NEAR(tl.X, x0 + j * (double(w) + gx), TolMM) << trial;
                EXPECT_NEAR(tl.Y, y0 + i * (double(h) + gy), TolMM) << trial;
                EXPECT_NEAR(br.X - tl.X, w, TolMM) << trial;
                EXPECT_NEAR(br.Y - tl.Y, h, TolMM) << trial;
            }
        // Rotated copies: the top edge on the outer circle r + h, the bottom edge on the inner
        // circle r, copy k turned by k * 360 / n degrees about the page centre.
        const int32_t n = ring(rng);
        // Radius and height together can reach past the page's edge, and a small radius can make
        // copies overlap. The radius is used as given in both cases.
        const float r = radius(rng);
        const auto rot = RotatedCopyFrames(src, pw, ph, n, r);
        ASSERT_EQ(rot.size(), size_t(n));
        for (int32_t k = 0; k < n; ++k) {
            // Corners are first placed as for copy 0, on the +x side of the centre, then turned
            // and moved to the page centre. With n = 4 and k = 1 the corner (r + h, -w / 2) turns
            // by 90 degrees to (w / 2, r + h).
            const double a = k * 2 * 3.14159265358979323846 / n, cs = std::cos(a), sn = std::sin(a);
            auto expect = [&](double px, double py) {
                return TPointF(float(px * cs - py * sn + pw / 2), float(px * sn + py * cs + ph / 2));
            };
            const TPointF want[] = {expect(r + h, -w / 2.0), expect(r + h, w / 2.0), expect(r, -w / 2.0),
                                    expect(r, w / 2.0)};
            // The order must match want entry by entry: Min, then the corner with Max.X, then the
            // one with Max.Y, then Max. Checking four corners also catches a mirrored copy, which
            // keeps its lengths.
            const TPointF got[] = {
                PosVecToPt(rot[size_t(k)], src.Min), PosVecToPt(rot[size_t(k)], {src.Max.X, src.Min.Y}),
                PosVecToPt(rot[size_t(k)], {src.Min.X, src.Max.Y}), PosVecToPt(rot[size_t(k)], src.Max)};
            // Page-sized single-precision products: 2e-3 mm.
            for (int32_t c = 0; c < 4; ++c)
                EXPECT_LT(Dist(got[c], want[c]), 2e-3f) << trial << " copy " << k << " corner " << c;
        }
    }
}

// --- Undo and redo ---------------------------------------------------------------------------------------

TEST_F(StepRepeatTest, UndoAndRedoGiveBackTheExactDocumentForTilesWithGridAndForRings)
{
    AddShape(MakeRectShape(3, 4, 23, 14, 0xFF0000FF), true);
    AddShape(MakeLineShape(30, 5, 60, 25), true);
    AddShape(MakeRectShape(80, 80, 90, 90), false);
    auto saved = [&] {
        // Brings the job type up to date before each save, so that two snapshots differ by the
        // document's content and not by whether this value had been refreshed.
        Frame->UpdateDocJobType();
        return SaveBody(Doc());
    };
    const std::function<void(TStepRepDlg&)> setups[] = {
        [](TStepRepDlg& f) {
            // Both setups run through tool 26, so each picks its tab itself instead of relying on
            // the one that happens to be current.
            f.ModeTabs->setCurrentIndex(0);
            f.csXC->SetValue(3);
            f.csYC->SetValue(2);
            f.cWantGrid->setChecked(true);
        },
        [](TStepRepDlg& f) {
            f.ModeTabs->setCurrentIndex(1);
            f.csRotQty->SetValue(5);
        },
    };
    for (const auto& setup : setups) {
        // The second round starts from the redone result of the first. Its command needs a
        // selection to do anything, so redo has to restore the selected state as well as the
        // shapes.
        const QByteArray before = saved();
        const int32_t steps = Steps();
        ScriptApply(setup);
        Frame->CommandTables().PerformTool(26);
        const QByteArray after = saved();
        ASSERT_EQ(Steps(), steps + 1);
        // Without this check a command that changed nothing would pass the undo and redo
        // comparisons below.
        ASSERT_NE(after, before);
        Frame->dUndoClick();
        EXPECT_EQ(saved(), before);
        Frame->dRedoClick();
        EXPECT_EQ(saved(), after);
    }
}

// A page with margins has its printable area away from the job origin: the copies are laid out
// on that area, not on a rectangle of its size at the origin.
TEST_F(StepRepeatTest, CopiesAreLaidOutOnThePrintableAreaOfAPageWithMargins)
{
    UserPaperSize() = MakePaperSize(210, 297, true);
    UserPaperSize().Margins = TRectF(20, 30, 10, 15);
    // The new paper has to reach both the document and the page drawer before the inner area is
    // read. The assertions on its corner make sure that the area really lies off the origin, as
    // the test would otherwise prove nothing.
    Doc()->ApplyCurrentPageMedia();
    if (TPageDrawer* pd = Frame->GetPageDrawer())
        pd->ApplyCurrPageMediaSettings();
    const TBounds2D inner = Frame->GetInnerArea();
    ASSERT_FLOAT_EQ(inner.Min.X, 20);
    ASSERT_FLOAT_EQ(inner.Min.Y, 30);
    const TPointF c((inner.Min.X + inner.Max.X) / 2, (inner.Min.Y + inner.Max.Y) / 2);

    // One copy centred on the area; Auto Fit keeps every copy 5 mm inside it, with its grid.
    AddShape(MakeRectShape(0, 0, 20, 10), true);
    ScriptApply();
    Frame->CommandTables().PerformTool(33);
    ASSERT_EQ(Count(), 1);
    TBounds2D b = At(0)->JobBounds();
    EXPECT_NEAR((b.Min.X + b.Max.X) / 2, c.X, TolMM);
    EXPECT_NEAR((b.Min.Y + b.Max.Y) / 2, c.Y, TolMM);

    // Runs on the copy left by the first command, which is selected. Auto Fit is clicked through
    // its button, so the button's connection is tested too.
    ScriptApply([](TStepRepDlg& f) {
        f.dAutoArray->click();
        f.cWantGrid->setChecked(true);
    });
    Frame->CommandTables().PerformTool(33);
    ASSERT_GT(Count(), 2);
    for (int32_t i = 0; i < Count(); ++i) {
        b = At(i)->JobBounds();
        // The grid is the last shape and lies half a gap outside the copies, so its margin shrinks
        // to 5 - 3.175 = 1.825 mm, less the tolerance.
        const float m = i == Count() - 1 ? 5 - 6.35f / 2 - TolMM : 5 - TolMM; // the grid lies half a gap out
        EXPECT_GE(b.Min.X, inner.Min.X + m) << i;
        EXPECT_GE(b.Min.Y, inner.Min.Y + m) << i;
        EXPECT_LE(b.Max.X, inner.Max.X - m) << i;
        EXPECT_LE(b.Max.Y, inner.Max.Y - m) << i;
    }

    // Rotated copies ring the area's centre.
    Frame->ShapeList()->FreeRefs();
    AddShape(MakeRectShape(0, 0, 20, 10), true);
    ScriptApply([](TStepRepDlg& f) { f.csRotQty->SetValue(4); });
    // Exactly four shapes must result: the grid box ticked in the previous run must not add a grid
    // to a ring.
    Frame->CommandTables().PerformTool(34);
    ASSERT_EQ(Count(), 4);
    // Starts as the empty value for the union. With four copies each has an opposite partner, so
    // the middle of the joint bounds is the ring's centre; with three copies it would not be.
    TBounds2D ring = InvalidBounds;
    for (int32_t i = 0; i < 4; ++i)
        ring = BoundsUnion(ring, At(i)->JobBounds());
    EXPECT_NEAR((ring.Min.X + ring.Max.X) / 2, c.X, TolMM);
    EXPECT_NEAR((ring.Min.Y + ring.Max.Y) / 2, c.Y, TolMM);
}

// The cut grid joins the copies' layer: on another layer it could be hidden or locked while the
// copies are not.
TEST_F(StepRepeatTest, TheCutGridLiesOnTheLayerOfTheCopies)
{
    // Hides the layers that exist so far, so a grid placed on one of them would fail the CanDrw
    // check at the end.
    for (int32_t i = 0; i < Doc()->LayerList()->Count(); ++i)
        static_cast<TLayer*>(Doc()->LayerList()->Items(i))->IsHidden = true;
    const int32_t lid = Doc()->NextFreeLayerID();
    auto layer = MakeRef<TLayer>();
    layer->LayerID = lid;
    Doc()->LayerList()->Add(TRefObj::Borrow(layer.Get()));
    Doc()->SetActiveLayer(lid);
    // The source is put on the new layer explicitly, so the test does not depend on where AddShape
    // places a shape.
    AddShape(MakeRectShape(0, 0, 20, 10), true)->SetLayerID(lid);
    ScriptApply([](TStepRepDlg& f) {
        f.csXC->SetValue(2);
        f.cWantGrid->setChecked(true);
    });
    Frame->CommandTables().PerformTool(33);
    ASSERT_EQ(Count(), 3);
    // Indices 0 and 1 are the copies and 2 is the grid; all three must share the layer and be
    // drawable.
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(At(i)->LayerID(), lid) << i;
        EXPECT_TRUE(GlobalDocEditor()->CanDrw(At(i))) << i;
    }
}
