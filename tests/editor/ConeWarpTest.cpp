// The cone warp: the dialog's corrections of the cup and the artwork, its previews, and the frame's
// command (warp group, alignment mark, one undo step) driven through the scripted dialog service.
#include "EditingFrameFixtures.h"

#include "controls/kit/ValueEdit.h"
#include "document/BezierShape.h"
#include "document/warp/WarpCone2D.h"
#include "document/WarpedShape.h"
#include "editor/dialogs/ConeWarpDlg.h"
#include "foundation/hub/Datalists.h"
#include "foundation/text/TransText.h"

#include <QCheckBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr double Pi = std::numbers::pi;

// Types a length as the user would and confirms it with Enter.
void Type(TValueEdit* e, double mm)
{
    e->setText(GlobalWorkSpace().LenToStr(mm, udoUnits | udoEditable));
    QTest::keyClick(e, Qt::Key_Return);
}

QImage SolidPicture(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

// Pixels that are clearly red (the artwork), optionally only in columns [x0, x1).
int RedPixels(const QImage& img, int x0 = 0, int x1 = -1)
{
    if (x1 < 0)
        x1 = img.width();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = x0; x < x1; ++x) {
            const QColor c = img.pixelColor(x, y);
            n += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    return n;
}

class ConeWarpDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobalWorkSpace();
        // As the editing frame sets it up: one job unit is one millimetre.
        GlobalWorkSpace().SetWorksheetScale(1);
        GlobalWorkSpace().SetUnitType(utMM);
        Picture = SolidPicture(200, 100, Qt::red);
        Dlg = std::make_unique<TConeWarpDlg>();
    }
    void TearDown() override
    {
        Dlg.reset();
        ResetGlobalWorkSpace();
    }
    QImage Picture;
    std::unique_ptr<TConeWarpDlg> Dlg;
};

} // namespace

// --- The dialog ------------------------------------------------------------------------------------------

TEST_F(ConeWarpDialogTest, StartsWithTheDefaultCupAndTheArtworkCentredAcrossTheBand)
{
    Dlg->Connect({100, 50}, &Picture, 0, nullptr);
    // Exact: the start values are whole millimetres and the circumferences their multiples of pi.
    EXPECT_EQ(Dlg->csEditTop->Value(), 120);
    EXPECT_EQ(Dlg->csBottom->Value(), 100);
    EXPECT_NEAR(Dlg->csTopCirc->Value(), 120 * Pi, 1e-9);
    EXPECT_EQ(Dlg->csLength->Value(), 130);
    EXPECT_EQ(Dlg->csJobWidth->Value(), 110);
    EXPECT_TRUE(Dlg->cAutoCenter->isChecked());
    EXPECT_FALSE(Dlg->csJobPosY->isEnabled());
    EXPECT_FALSE(Dlg->cAddTopAlign->isChecked());
    EXPECT_TRUE(Dlg->Is3DView());
    // The wider top flips the band; 110 x 55 mm sits in the middle of the 130 mm band.
    EXPECT_TRUE(Dlg->Cone()->Flipped());
    EXPECT_NEAR(Dlg->Cone()->RHeight(), 130, 1e-3);
    EXPECT_NEAR(Dlg->csJobPosY->Value(), (130 - 55) / 2.0, 1e-4);
    // The artwork rectangle is symmetric about the band's middle and 55/130 of it tall (float
    // band values: 1e-5).
    const TRectF& j = Dlg->ArtworkRect();
    EXPECT_NEAR(j.Left + j.Right, 1, 1e-5);
    EXPECT_NEAR(j.Bottom - j.Top, 55.0 / 130, 1e-5);
    EXPECT_EQ(Dlg->Cone()->JPos().Left, j.Left);
}

TEST_F(ConeWarpDialogTest, TypedValuesAreCorrectedToAUsableCup)
{
    struct Case {
        const char* What;
        TPointF Size;
        double Top, Bottom, Length, Width, Pos;
        bool Auto;
        double WantTop, WantBottom, WantWidth, WantPos;
    };
    // Middle arc of equal 60 mm rims: the circumference plus half the 0.1 mm rim difference the
    // cone assumes (radius 60 pi x 100 / 0.1, band 100 mm).
    const double arc60 = 60 * Pi + 0.05;
    const Case cases[] = {
        {"artwork wider than the middle arc is cut to it", {100, 20}, 60, 60, 100, 300, 0, true, 60, 60, arc60, -1},
        {"artwork taller than the band is scaled to the band", {10, 100}, 100, 120, 130, 50, 0, true, 100, 120, 13, 0},
        {"a place past the bottom edge is pulled back", {100, 50}, 100, 120, 130, 100, 120, false, 100, 120, 100, 80},
        {"a place inside the band is kept", {100, 50}, 100, 120, 130, 100, 20, false, 100, 120, 100, 20},
        {"a top wider than the side allows is narrowed",
         {100, 50},
         300,
         20,
         10,
         10,
         0,
         true,
         2 * (10 + 10 - 0.001),
         20,
         10,
         -1},
        {"a rim under 1 mm is raised to 1 mm", {100, 50}, 0, 100, 130, 50, 0, true, 1, 100, 50, 52.5},
        {"a bottom wider than the side allows is narrowed",
         {100, 50},
         20,
         300,
         10,
         10,
         0,
         true,
         20,
         2 * (10 + 10 - 0.001),
         10,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Dlg = std::make_unique<TConeWarpDlg>();
        Dlg->Connect(c.Size, &Picture, 0, nullptr);
        Dlg->cAutoCenter->setChecked(c.Auto);
        Type(Dlg->csEditTop, c.Top);
        Type(Dlg->csBottom, c.Bottom);
        Type(Dlg->csLength, c.Length);
        Type(Dlg->csJobWidth, c.Width);
        if (!c.Auto)
            Type(Dlg->csJobPosY, c.Pos);
        // Float rounding of the band values (radii up to 190 m for the near-cylinder).
        EXPECT_NEAR(Dlg->csEditTop->Value(), c.WantTop, 1e-3);
        EXPECT_NEAR(Dlg->csBottom->Value(), c.WantBottom, 1e-3);
        EXPECT_NEAR(Dlg->csTopCirc->Value(), c.WantTop * Pi, 1e-2);
        EXPECT_NEAR(Dlg->csJobWidth->Value(), c.WantWidth, 2e-3);
        if (c.WantPos >= 0) {
            EXPECT_NEAR(Dlg->csJobPosY->Value(), c.WantPos, 1e-3);
        }
        // What Apply hands back is what the edits show.
        Dlg->dAccept->click();
        EXPECT_EQ(Dlg->result(), 1);
        EXPECT_NEAR(Dlg->WarpRes.TopDiameterMM, Dlg->csEditTop->Value(), 1e-4);
        EXPECT_NEAR(Dlg->WarpRes.BottomDiameterMM, Dlg->csBottom->Value(), 1e-4);
        EXPECT_NEAR(Dlg->WarpRes.ArtworkWidthMM, Dlg->csJobWidth->Value(), 1e-4);
        EXPECT_NEAR(Dlg->WarpRes.ArtworkTopMM, Dlg->csJobPosY->Value(), 1e-4);
        // The artwork never leaves the band.
        const TRectF& j = Dlg->ArtworkRect();
        EXPECT_GE(j.Left, -1e-6f);
        EXPECT_LE(j.Right, 1 + 1e-6f);
        EXPECT_GE(j.Top, -1e-6f);
        EXPECT_LE(j.Bottom, 1 + 1e-5f);
    }
}

TEST_F(ConeWarpDialogTest, CircumferencesAndDiametersStayInStep)
{
    Dlg->Connect({100, 50}, &Picture, 0, nullptr);
    Dlg->rCircumfrance->setChecked(true);
    EXPECT_FALSE(Dlg->csEditTop->isVisibleTo(Dlg.get()));
    EXPECT_TRUE(Dlg->csTopCirc->isVisibleTo(Dlg.get()));
    Type(Dlg->csTopCirc, 300);
    Type(Dlg->csBotCirc, 250);
    // Float rounding of the circumference divided by pi.
    EXPECT_NEAR(Dlg->csEditTop->Value(), 300 / Pi, 1e-4);
    EXPECT_NEAR(Dlg->csBottom->Value(), 250 / Pi, 1e-4);
    EXPECT_NEAR(Dlg->Cone()->WarpData().TopDiameterMM, 300 / Pi, 1e-4);
    // Known settings come back as they were stored.
    TWarpCone2DRec rec{80, 90, 110, 70, 12};
    TConeWarpDlg again;
    again.Connect({100, 50}, &Picture, 0, &rec);
    EXPECT_NEAR(again.csBotCirc->Value(), 90 * Pi, 1e-4);
    EXPECT_EQ(again.csLength->Value(), 110);
    EXPECT_NEAR(again.csJobWidth->Value(), 70, 1e-4);
}

TEST_F(ConeWarpDialogTest, ResetAndFullSizeButtons)
{
    Dlg->Connect({100, 50}, &Picture, 0, nullptr);
    Dlg->ResetSizeButton->click();
    EXPECT_NEAR(Dlg->csJobWidth->Value(), 100, 1e-4);
    // Full size: as wide as the band allows (130 mm tall band, artwork 2:1) within the edit's 300.
    Dlg->FullSizeButton->click();
    EXPECT_NEAR(Dlg->csJobWidth->Value(), 260, 1e-3);
    EXPECT_NEAR(Dlg->csJobPosY->Value(), 0, 1e-4);
}

TEST_F(ConeWarpDialogTest, PreviewsShowTheArtworkOnTheBandAndOnTheCupsFront)
{
    Dlg->Connect({100, 50}, &Picture, 0, nullptr);
    const int W = 614, H = 539;
    // 3D: the artwork faces the viewer, around the middle column.
    QImage front = Dlg->RenderPreview(W, H);
    EXPECT_GT(RedPixels(front, W / 2 - 20, W / 2 + 20), 1000);
    EXPECT_EQ(front.pixelColor(2, 2).rgba(), QColor::fromRgba(TConeWarpDlg::Backdrop3D).rgba());
    // The projection puts the front of the cup's middle on the centre column.
    const TPointF mid = Dlg->Project3D(0.5f, 0.5f, W, H);
    EXPECT_NEAR(mid.X, W / 2.0, 1e-3);
    // Turned half round, the artwork is behind the cup and not painted through it.
    Dlg->XRotationSlider->setValue(180);
    EXPECT_EQ(RedPixels(Dlg->RenderPreview(W, H)), 0);
    Dlg->XRotationSlider->setValue(0);

    // 2D: the band with the artwork inside it, on the light backdrop.
    Dlg->ViewTabs->setCurrentIndex(1);
    EXPECT_FALSE(Dlg->Is3DView());
    QImage flat = Dlg->RenderPreview(W, H);
    EXPECT_EQ(flat.pixelColor(2, 2).rgba(), QColor::fromRgba(TConeWarpDlg::Backdrop2D).rgba());
    EXPECT_GT(RedPixels(flat), 2000);
    EXPECT_EQ(RedPixels(flat, 0, 20), 0);
}

TEST_F(ConeWarpDialogTest, TransparentArtworkLetsTheCupAndTheGridShowThrough)
{
    // A clear picture paints nothing over what the previews show without one.
    QImage clear(200, 100, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    TConeWarpDlg none;
    none.Connect({100, 50}, nullptr, 0, nullptr);
    Dlg->Connect({100, 50}, &clear, 0, nullptr);
    EXPECT_EQ(Dlg->RenderPreview(614, 539), none.RenderPreview(614, 539));
    none.ViewTabs->setCurrentIndex(1);
    Dlg->ViewTabs->setCurrentIndex(1);
    EXPECT_EQ(Dlg->RenderPreview(614, 539), none.RenderPreview(614, 539));
}

TEST_F(ConeWarpDialogTest, DraggingTheCupTurnsIt)
{
    Dlg->Connect({100, 50}, &Picture, 0, nullptr);
    Dlg->PreviewMouseDown(100, 100);
    Dlg->PreviewMouseMove(150, 75);
    Dlg->PreviewMouseUp();
    // 0.4 degrees per pixel from the start values 0 and 20.
    EXPECT_EQ(Dlg->XRotationSlider->value(), 20);
    EXPECT_EQ(Dlg->YRotationSlider->value(), 10);
    EXPECT_EQ(Dlg->XRotationBox->value(), 20);
}

// --- The command -----------------------------------------------------------------------------------------

namespace {

class ConeWarpCommandTest : public EditingFrameTest {
protected:
    void SetUp() override
    {
        EditingFrameTest::SetUp();
        GlobalWorkSpace().SetUnitType(utMM);
    }
    TShape* At(int32_t i) const { return ShapeAt(*Frame->ShapeList(), i); }
    int32_t Count() const { return Frame->ShapeList()->Count(); }
    int32_t Steps() const { return Doc()->UndoList()->Count(); }
    bool Published(const char* name)
    {
        TActionDatalist actions;
        Frame->Publish_Actions(&actions, false);
        return bool(actions.GetAction(PropID(name)));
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
    // A red 100 x 50 mm rectangle centred on (100, 75), selected.
    TShape* AddArtwork()
    {
        auto s = MakeRectShape(50, 50, 150, 100, 0xFFFF0000);
        s->SetIsSolid(true);
        return AddShape(s, true);
    }
    // Answers the next dialog: sets the cup, the mark, and applies.
    void ScriptApply(double Top, double Bottom, double Length, bool Mark)
    {
        Dialogs->PushFormHandler([=](QDialog& d) {
            auto* dlg = dynamic_cast<TConeWarpDlg*>(&d);
            if (!dlg)
                return mrCancel;
            Type(dlg->csEditTop, Top);
            Type(dlg->csBottom, Bottom);
            Type(dlg->csLength, Length);
            dlg->cAddTopAlign->setChecked(Mark);
            dlg->dAccept->click();
            return TModalResult(dlg->result());
        });
    }
    void CheckTopMark(double Top, double Bottom, double Length);
};

std::vector<TPointF> JobPoints(TBezierShape* s)
{
    std::vector<TPointF> out;
    for (int32_t i = 0; i < s->Curve()->PtCount(); ++i) {
        TPointF p;
        int32_t f = 0;
        if (s->Curve()->GetJobPt(i, p, f))
            out.push_back(p);
    }
    return out;
}

} // namespace

// The top edge lies half the band above the artwork's centre (100, 75), whichever rim is wider.
void ConeWarpCommandTest::CheckTopMark(double Top, double Bottom, double Length)
{
    AddArtwork();
    const int32_t stepsBefore = Steps();
    ASSERT_TRUE(Published("AID_ConeWarp"));
    ScriptApply(Top, Bottom, Length, true);
    ASSERT_TRUE(Run("AID_ConeWarp"));
    ASSERT_EQ(Count(), 2);
    auto* group = dynamic_cast<TWarpedGroup*>(At(0));
    ASSERT_NE(group, nullptr);
    auto* cone = dynamic_cast<TWarpShapeCone2D*>(group->Warp());
    ASSERT_NE(cone, nullptr);
    EXPECT_NEAR(cone->WarpData().TopDiameterMM, Top, 1e-4);
    EXPECT_EQ(cone->Flipped(), Top > Bottom);
    EXPECT_TRUE(group->Selected);

    auto* mark = dynamic_cast<TBezierShape*>(At(1));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->Col(), 0xFF808080u);
    EXPECT_EQ(mark->ToolNo(), 3);
    EXPECT_EQ(mark->LayerID(), group->LayerID());
    EXPECT_EQ(mark->Name(), TransStr(QStringLiteral("(__alignment mark__)")));
    EXPECT_TRUE(mark->Selected);
    EXPECT_TRUE(mark->IsSolid());
    EXPECT_TRUE(mark->IsClosed());
    // Tip on the top edge's middle, base 6 mm above; 0.01 mm for the float band geometry at radii
    // of several hundred millimetres.
    const double topY = 75 - Length / 2;
    const std::vector<TPointF> pts = JobPoints(mark);
    ASSERT_GE(pts.size(), 3u);
    EXPECT_NEAR(pts[0].X, 100, 0.01);
    EXPECT_NEAR(pts[0].Y, topY, 0.01);
    const TBounds2D b = mark->JobBounds();
    EXPECT_NEAR(BoundsWidth(b), 8, 0.01);
    EXPECT_NEAR(BoundsHeight(b), 6, 0.01);
    EXPECT_NEAR(b.Min.Y, topY - 6, 0.01);
    EXPECT_NEAR(b.Max.Y, topY, 0.01);
    EXPECT_NEAR((b.Min.X + b.Max.X) / 2, 100, 0.01);
    EXPECT_EQ(Steps(), stepsBefore + 1);

    // One undo gives the artwork back, one redo the group and the mark.
    ASSERT_TRUE(Run("AID_Undo"));
    ASSERT_EQ(Count(), 1);
    EXPECT_NE(dynamic_cast<TBezierShape*>(At(0)), nullptr);
    EXPECT_TRUE(BoundsEqualTol(At(0)->JobBounds(), MakeBoundsXY(50, 50, 150, 100), 1e-4f));
    ASSERT_TRUE(Run("AID_Redo"));
    ASSERT_EQ(Count(), 2);
    EXPECT_NE(dynamic_cast<TWarpedGroup*>(At(0)), nullptr);
    EXPECT_EQ(At(1)->Col(), 0xFF808080u);
    EXPECT_TRUE(BoundsEqualTol(At(1)->JobBounds(), b, 1e-4f));
}

TEST_F(ConeWarpCommandTest, TopMarkOnABandWithTheWiderRimOnTop) { CheckTopMark(120, 100, 130); }

TEST_F(ConeWarpCommandTest, TopMarkOnABandWithTheWiderRimAtTheBottom) { CheckTopMark(80, 100, 120); }

TEST_F(ConeWarpCommandTest, WarpGroupIsCentredOnTheArtworkWithoutAMark)
{
    AddArtwork();
    ScriptApply(120, 100, 130, false);
    ASSERT_TRUE(Frame->CommandTables().PerformTool(3));
    ASSERT_EQ(Count(), 1);
    auto* group = dynamic_cast<TWarpedGroup*>(At(0));
    ASSERT_NE(group, nullptr);
    // The band is symmetric about the artwork's vertical centre line. The artwork keeps its true
    // size: 110 mm (the start width) along the middle radius 715 mm, so its outer edge at radius
    // 742.5 mm spans a chord of 2 x 742.5 x sin(55 / 715). 0.05 mm: float band geometry.
    const TBounds2D b = group->JobBounds();
    EXPECT_NEAR((b.Min.X + b.Max.X) / 2, 100, 0.05);
    EXPECT_NEAR(BoundsWidth(b), 2 * 742.5 * std::sin(55.0 / 715), 0.05);
    EXPECT_GT(b.Min.Y, 75 - 65);
    EXPECT_LT(b.Max.Y, 75 + 65);
    EXPECT_EQ(Dialogs->FormsShown, 1);
}

TEST_F(ConeWarpCommandTest, CancelOrNoSelectionChangesNothing)
{
    // No selection: the action is not offered and the tool shows no dialog.
    TShape* art = AddArtwork();
    art->Selected = false;
    Frame->DoSelectionChanged();
    EXPECT_FALSE(Published("AID_ConeWarp"));
    EXPECT_TRUE(Frame->CommandTables().PerformTool(3));
    EXPECT_EQ(Dialogs->FormsShown, 0);

    art->Selected = true;
    Frame->DoSelectionChanged();
    const int32_t steps = Steps();
    // An unscripted form answers Cancel.
    ASSERT_TRUE(Run("AID_ConeWarp"));
    EXPECT_EQ(Dialogs->FormsShown, 1);
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(At(0), art);
    EXPECT_EQ(Steps(), steps);
}

TEST_F(ConeWarpCommandTest, WarpGroupAndMarkStayOnTheArtworksLayer)
{
    AddArtwork();
    ASSERT_TRUE(Run("AID_AddLayer")); // the selection moves onto the new layer
    const int32_t id = Doc()->GetActiveLayerID();
    ASSERT_EQ(At(0)->LayerID(), id);
    ScriptApply(120, 100, 130, true);
    ASSERT_TRUE(Run("AID_ConeWarp"));
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(At(0)->LayerID(), id);
    EXPECT_EQ(At(1)->LayerID(), id);
}

TEST_F(ConeWarpCommandTest, AStraightLineBendsIntoAnArcAlongTheBand)
{
    // A line's bounds are 0.1 mm tall, so it is artwork like any other: 110 mm (the start width)
    // along the middle radius of 715 mm. Chord 2 x 715 x sin(55 / 715), sagitta 715 x (1 -
    // cos(55 / 715)); 0.05 mm for the float band geometry.
    AddShape(MakeLineShape(10, 40, 90, 40), true);
    ScriptApply(120, 100, 130, false);
    ASSERT_TRUE(Run("AID_ConeWarp"));
    ASSERT_EQ(Count(), 1);
    auto* group = dynamic_cast<TWarpedGroup*>(At(0));
    ASSERT_NE(group, nullptr);
    const TBounds2D b = group->JobBounds();
    EXPECT_NEAR(BoundsWidth(b), 2 * 715 * std::sin(55.0 / 715), 0.05);
    EXPECT_NEAR(BoundsHeight(b), 715 * (1 - std::cos(55.0 / 715)), 0.05);
    EXPECT_NEAR((b.Min.X + b.Max.X) / 2, 50, 0.05);
}

// The band is the frustum unrolled: its width is the side length, its inner and outer arcs are the
// narrow and the wide rim's circumference, and the artwork keeps its proportions within it.
TEST_F(ConeWarpDialogTest, RandomCupsGiveTheBandOfTheUnrolledFrustum)
{
    std::mt19937 rng(2723);
    std::uniform_real_distribution<double> rim(20, 280), side(60, 290), width(20, 300);
    Dlg->Connect(TPointF(200, 100), &Picture, 0, nullptr);
    for (int trial = 0; trial < 30; ++trial) {
        double top = rim(rng), bot = rim(rng);
        if (std::fabs(top - bot) < 2)
            bot = top + 5; // a cylinder has no finite band
        const double len = std::max(side(rng), std::fabs(top - bot) / 2 + 1);
        Type(Dlg->csEditTop, top);
        Type(Dlg->csBottom, bot);
        Type(Dlg->csLength, len);
        Type(Dlg->csJobWidth, width(rng));
        // The edits show two decimals, so the cup is what they hold.
        top = Dlg->csEditTop->Value();
        bot = Dlg->csBottom->Value();
        const TWarpShapeCone2D* c = Dlg->Cone();
        ASSERT_NE(c, nullptr);
        const double r = c->Radius(), rh = c->RHeight(), a = c->Alpha();
        const double narrow = std::min(top, bot), wide = std::max(top, bot);
        // Single-precision radii up to a few metres: 1e-4 relative.
        EXPECT_NEAR(rh, Dlg->csLength->Value(), 1e-4 * rh) << trial;
        EXPECT_NEAR(a * r, Pi * narrow, 1e-4 * Pi * narrow) << trial;
        EXPECT_NEAR(a * (r + rh), Pi * wide, 1e-4 * Pi * wide) << trial;
        EXPECT_EQ(c->Flipped(), top > bot) << trial;
        // The artwork (2:1) fits the middle arc and the band's width.
        const double w = Dlg->csJobWidth->Value(), y = Dlg->csJobPosY->Value();
        EXPECT_LE(w, a * (r + rh / 2) + 0.01) << trial; // 0.01: the edit's two decimals
        EXPECT_LE(y + w / 2, rh + 0.01) << trial;
        EXPECT_GE(y, 0) << trial;
    }
}

TEST_F(ConeWarpCommandTest, UndoAndRedoGiveBackTheExactDocument)
{
    AddArtwork();
    AddShape(MakeRectShape(200, 10, 220, 30), false);
    auto saved = [&] {
        Frame->UpdateDocJobType();
        return SaveBody(Doc());
    };
    const QByteArray before = saved();
    ScriptApply(120, 90, 140, true);
    ASSERT_TRUE(Run("AID_ConeWarp"));
    const QByteArray after = saved();
    ASSERT_NE(after, before);
    ASSERT_TRUE(Run("AID_Undo"));
    EXPECT_EQ(saved(), before);
    ASSERT_TRUE(Run("AID_Redo"));
    EXPECT_EQ(saved(), after);
}
