// The cutting-contour dialog offscreen: the contour it computes from its shapes and options, the
// Apply button that follows it, and the preview's zoom and pan.
#include "PrintCutFixtures.h"
#include "curves/GeoCurveClass.h"
#include "controls/kit/ValueEdit.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "platform/gui/PathDataQt.h"
#include <QCheckBox>
#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace {

// Offsets are built from quadratics flattened at 0.1 mm and rebuilt on a 0.001 mm grid; 0.15 mm
// covers that on every edge.
constexpr float ContourTol = 0.15f;

class OffsetContourDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobalWorkSpace();
        Shapes = MakeRef<TRefList>();
    }
    TShape* Add(TRefPtr<TShape> s)
    {
        TShape* raw = s.Get();
        AddShapeOwned(*Shapes, std::move(s));
        return raw;
    }
    QPainterPath ContourPath(const TOffsetContourDlg& dlg) const
    {
        std::unique_ptr<TGPGraphicsPath> p = dlg.FFinalGeo->BuildPath(0.01f, nullptr);
        return p ? PathDataToPainterPath(*p, false) : QPainterPath();
    }
    static void ExpectBoundsNear(const TBounds2D& b, float x0, float y0, float x1, float y1)
    {
        EXPECT_NEAR(b.Min.X, x0, ContourTol);
        EXPECT_NEAR(b.Min.Y, y0, ContourTol);
        EXPECT_NEAR(b.Max.X, x1, ContourTol);
        EXPECT_NEAR(b.Max.Y, y1, ContourTol);
    }
    TRefPtr<TRefList> Shapes;
};

// A 30 x 30 square with a 10 x 10 hole, even-odd.
TRefPtr<TShape> MakeRing()
{
    TBezierCurvePtr c = NewBezierCurve();
    c->BeginUpdate();
    c->MoveTo({0, 0});
    c->Lineto({30, 0});
    c->Lineto({30, 30});
    c->Lineto({0, 30});
    c->CloseCurrent(true);
    c->MoveTo({10, 10});
    c->Lineto({20, 10});
    c->Lineto({20, 20});
    c->Lineto({10, 20});
    c->CloseCurrent(true);
    c->EndUpdate();
    c->SetIsSolid(true);
    c->SetIsForceClose(true);
    return TRefPtr<TShape>(MakeRef<TBezierShape>(std::move(c)));
}

} // namespace

// --- The contour ---------------------------------------------------------------------------------------

TEST_F(OffsetContourDlgTest, FirstPaintComputesTheOffsetOutlineAndEnablesApply)
{
    Add(TRefPtr<TShape>(MakeRectShape(0, 0, 10, 10)));
    TOffsetContourDlg dlg;
    dlg.Connect(Shapes.Get());
    EXPECT_EQ(dlg.FirstContourPending, 1);
    EXPECT_FALSE(dlg.dApply->isEnabled());
    EXPECT_EQ(dlg.FFinalGeo, nullptr);
    ASSERT_TRUE(ShowAndCompute(dlg));
    ASSERT_NE(dlg.FFinalGeo, nullptr);
    EXPECT_TRUE(dlg.dApply->isEnabled());
    // Offset 0: the outline itself.
    ExpectBoundsNear(dlg.FFinalGeo->JobBounds(), 0, 0, 10, 10);

    dlg.csOS->SetValue(2);
    dlg.UpdateContour();
    ASSERT_NE(dlg.FFinalGeo, nullptr);
    ExpectBoundsNear(dlg.FFinalGeo->JobBounds(), -2, -2, 12, 12);
}

// The box whose first paint starts the computation stands beside Apply: it shows nothing that could
// pass for a button.
TEST_F(OffsetContourDlgTest, ComputationTriggerBesideApplyShowsNothing)
{
    Add(TRefPtr<TShape>(MakeRectShape(0, 0, 10, 10)));
    TOffsetContourDlg dlg;
    dlg.Connect(Shapes.Get());
    ASSERT_TRUE(ShowAndCompute(dlg));
    const QImage img = dlg.grab().toImage();
    const QRect box = dlg.FirstPaintProbe->geometry();
    const QRgb ground = img.pixel(box.left() - 4, box.center().y());
    int marked = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (img.pixel(x, y) != ground)
                ++marked;
    EXPECT_EQ(marked, 0);
}

TEST_F(OffsetContourDlgTest, SharpCornersAreMitredAndRoundCornersAreNot)
{
    Add(TRefPtr<TShape>(MakeRectShape(0, 0, 10, 10)));
    TOffsetContourDlg dlg;
    dlg.Connect(Shapes.Get());
    dlg.csOS->SetValue(2);
    // (-1.8, -1.8) lies 2.55 mm from the corner: outside a round corner of radius 2, inside a mitre.
    const QPointF corner(-1.8, -1.8);
    dlg.UpdateContour();
    ASSERT_NE(dlg.FFinalGeo, nullptr);
    EXPECT_FALSE(ContourPath(dlg).contains(corner));
    dlg.cbCornerStyle->setCurrentIndex(1);
    ASSERT_NE(dlg.FFinalGeo, nullptr);
    EXPECT_TRUE(ContourPath(dlg).contains(corner));
    EXPECT_TRUE(dlg.SharpCorners());
}

TEST_F(OffsetContourDlgTest, HolesStayOnlyWithIncludeHoles)
{
    Add(MakeRing());
    TOffsetContourDlg dlg;
    dlg.Connect(Shapes.Get());
    dlg.UpdateContour();
    ASSERT_NE(dlg.FFinalGeo, nullptr);
    EXPECT_EQ(dlg.FFinalGeo->ContourCount(), 1);
    EXPECT_TRUE(ContourPath(dlg).contains(QPointF(15, 15)));
    dlg.cWantHoles->setChecked(true);
    ASSERT_NE(dlg.FFinalGeo, nullptr);
    EXPECT_EQ(dlg.FFinalGeo->ContourCount(), 2);
    EXPECT_FALSE(ContourPath(dlg).contains(QPointF(15, 15)));
}

TEST_F(OffsetContourDlgTest, SeveralShapesWeldIntoOneOutline)
{
    Add(TRefPtr<TShape>(MakeRectShape(0, 0, 10, 10)));
    Add(TRefPtr<TShape>(MakeRectShape(5, 5, 15, 15)));
    TOffsetContourDlg dlg;
    dlg.Connect(Shapes.Get());
    dlg.UpdateContour();
    ASSERT_NE(dlg.FFinalGeo, nullptr);
    EXPECT_EQ(dlg.FFinalGeo->ContourCount(), 1);
    ExpectBoundsNear(dlg.FFinalGeo->JobBounds(), 0, 0, 15, 15);
}

// Bad input loses nothing: no contour means no Apply.
TEST_F(OffsetContourDlgTest, NoContourKeepsApplyDisabled)
{
    const struct {
        const char* Name;
        std::function<TRefPtr<TShape>()> Make;
        double Offset;
    } cases[] = {
        {"only open curves", [] { return TRefPtr<TShape>(MakeLineShape(0, 0, 50, 20)); }, 2},
        {"shrunk away", [] { return TRefPtr<TShape>(MakeRectShape(0, 0, 4, 4)); }, -2.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Shapes = MakeRef<TRefList>();
        Add(c.Make());
        TOffsetContourDlg dlg;
        dlg.Connect(Shapes.Get());
        dlg.csOS->SetValue(c.Offset);
        ASSERT_TRUE(ShowAndCompute(dlg));
        EXPECT_EQ(dlg.FFinalGeo, nullptr);
        EXPECT_FALSE(dlg.dApply->isEnabled());
        dlg.dApply->click();
        EXPECT_NE(dlg.result(), 1);
    }
}

TEST_F(OffsetContourDlgTest, LogoUsesItsCutCurveAndOtherKindsAreIgnored)
{
    TRefPtr<TLogoShape> logo = MakeLogo(MakePicture(20, 10, 1), true);
    Add(TRefPtr<TShape>(logo));
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(100, 100, 110, 110)));
    g->RecalcBounds();
    Add(TRefPtr<TShape>(g));
    TOffsetContourDlg dlg;
    dlg.Connect(Shapes.Get());
    ASSERT_EQ(dlg.Shapes().size(), 1u);
    dlg.UpdateContour();
    ASSERT_NE(dlg.FFinalGeo, nullptr);
    // The cut curve is the picture grown by one pixel (1 mm under the identity frame).
    ExpectBoundsNear(dlg.FFinalGeo->JobBounds(), -1, -1, 21, 11);
}

// --- Options and preview ----------------------------------------------------------------------------------

TEST_F(OffsetContourDlgTest, OptionControlsFollowTheChosenOption)
{
    TOffsetContourDlg dlg;
    EXPECT_TRUE(dlg.rPrintAndCut->isChecked());
    EXPECT_TRUE(dlg.cDieCut->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.cbColor->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.cUseCustomDash->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.rPrintCut->y(), 75);
    dlg.cDieCut->setChecked(true);
    EXPECT_TRUE(dlg.cUseCustomDash->isVisibleTo(&dlg));
    EXPECT_TRUE(dlg.IsDieCut());
    dlg.rCutOnly->setChecked(true);
    EXPECT_FALSE(dlg.cDieCut->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.cUseCustomDash->isVisibleTo(&dlg));
    EXPECT_TRUE(dlg.cbColor->isVisibleTo(&dlg));
    EXPECT_TRUE(dlg.cSendToFront->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.rPrintCut->y(), 182);
    // A die cut only counts for print and cut.
    EXPECT_FALSE(dlg.IsDieCut());
    EXPECT_EQ(dlg.ContourColor(), 0xFF000000u);
    dlg.SetContourColor(0x12345678);
    EXPECT_EQ(dlg.ContourColor(), 0xFF345678u);
}

TEST_F(OffsetContourDlgTest, ZoomClicksStepAboutTheCentreAndADragFitsTheRectangle)
{
    Add(TRefPtr<TShape>(MakeRectShape(0, 0, 100, 100)));
    TOffsetContourDlg dlg;
    dlg.Connect(Shapes.Get());
    const float w = float(dlg.NativeWidth());
    const float k = (w + 140) / w;
    const float vs = dlg.FVS;
    // Fitted to the bounds grown by 10 and 5 more: 130 mm across the preview.
    EXPECT_NEAR(vs, w / 130, 1e-4f);
    dlg.dZoom->click();
    EXPECT_EQ(dlg.FZoomPanMode, 1);
    // Drags of up to 8 pixels are clicks: left zooms in, right zooms out.
    dlg.PreviewMouseDown(Qt::LeftButton, 100, 100);
    dlg.PreviewMouseUp(Qt::LeftButton, 108, 105);
    EXPECT_NEAR(dlg.FVS, vs * k, vs * 1e-4f);
    dlg.PreviewMouseDown(Qt::RightButton, 100, 100);
    dlg.PreviewMouseUp(Qt::RightButton, 100, 100);
    EXPECT_NEAR(dlg.FVS, vs, vs * 1e-4f);
    // A larger drag fits the view to the dragged job rectangle and leaves zoom mode.
    const float sx = dlg.FVSX, sy = dlg.FVSY, s = dlg.FVS;
    dlg.PreviewMouseDown(Qt::LeftButton, 100, 100);
    dlg.PreviewMouseMove(200, 150);
    dlg.PreviewMouseUp(Qt::LeftButton, 200, 150);
    EXPECT_EQ(dlg.FZoomPanMode, 0);
    EXPECT_FALSE(dlg.dZoom->isChecked());
    const float bw = 100 / s + 10; // the dragged width in mm, grown by 5 on each side
    EXPECT_NEAR(dlg.FVS, std::min(w / bw, float(dlg.NativeHeight()) / (50 / s + 10)), 1e-3f);
    // The dragged rectangle's centre lands in the preview's centre.
    const float cx = ((150 - sx) / s), cy = ((125 - sy) / s);
    EXPECT_NEAR(cx * dlg.FVS + dlg.FVSX, w / 2, 0.01f);
    EXPECT_NEAR(cy * dlg.FVS + dlg.FVSY, float(dlg.NativeHeight()) / 2, 0.01f);
}

TEST_F(OffsetContourDlgTest, FitShowsTheWholeContourOfALargeOffset)
{
    Add(TRefPtr<TShape>(MakeRectShape(0, 0, 100, 100)));
    TOffsetContourDlg dlg;
    dlg.Connect(Shapes.Get());
    ASSERT_TRUE(ShowAndCompute(dlg));
    const float w = float(dlg.NativeWidth()), h = float(dlg.NativeHeight());
    for (const float offset : {2.0f, 30.0f}) {
        dlg.csOS->SetValue(offset);
        dlg.UpdateContour();
        ASSERT_NE(dlg.FFinalGeo, nullptr);
        dlg.DZoomAll->click();
        const TBounds2D b = dlg.FFinalGeo->JobBounds();
        for (const TPointF& p : {b.Min, b.Max}) {
            const float x = p.X * dlg.FVS + dlg.FVSX, y = p.Y * dlg.FVS + dlg.FVSY;
            EXPECT_GE(x, 0) << offset;
            EXPECT_LE(x, w) << offset;
            EXPECT_GE(y, 0) << offset;
            EXPECT_LE(y, h) << offset;
        }
        // A small offset keeps the fit of the shapes grown by 10 and 5 more.
        if (offset == 2.0f) {
            EXPECT_NEAR(dlg.FVS, std::min(w, h) / 130, 1e-4f);
        }
    }
}

TEST_F(OffsetContourDlgTest, PanDragMovesTheView)
{
    Add(TRefPtr<TShape>(MakeRectShape(0, 0, 100, 100)));
    TOffsetContourDlg dlg;
    dlg.Connect(Shapes.Get());
    dlg.DPan->click();
    EXPECT_EQ(dlg.FZoomPanMode, 2);
    const float sx = dlg.FVSX, sy = dlg.FVSY;
    dlg.PreviewMouseDown(Qt::LeftButton, 10, 10);
    dlg.PreviewMouseUp(Qt::LeftButton, 40, 30);
    EXPECT_FLOAT_EQ(dlg.FVSX, sx + 30);
    EXPECT_FLOAT_EQ(dlg.FVSY, sy + 20);
    dlg.DPan->click();
    EXPECT_EQ(dlg.FZoomPanMode, 0);
}

TEST_F(OffsetContourDlgTest, PreviewFillsTheCutOnlyContourInItsColourOverAVeil)
{
    Add(TRefPtr<TShape>(MakeRectShape(0, 0, 10, 10)));
    TOffsetContourDlg dlg;
    dlg.Connect(Shapes.Get());
    dlg.csOS->SetValue(2);
    dlg.UpdateContour();
    ASSERT_NE(dlg.FFinalGeo, nullptr);
    dlg.SetContourColor(0xFF0000);
    // Job (-1, 5) lies in the 2 mm band between the shape and its contour.
    const QPoint band(int(std::lround(-1 * dlg.FVS + dlg.FVSX)), int(std::lround(5 * dlg.FVS + dlg.FVSY)));
    for (bool cutOnly : {false, true})
        for (bool wf : {false, true}) {
            SCOPED_TRACE(QStringLiteral("cut only %1, wireframe %2").arg(cutOnly).arg(wf).toStdString());
            (cutOnly ? dlg.rCutOnly : dlg.rPrintAndCut)->setChecked(true);
            dlg.CWireframe->setChecked(wf);
            QImage img(dlg.NativeWidth(), dlg.NativeHeight(), QImage::Format_ARGB32);
            img.fill(Qt::black);
            {
                QPainter p(&img);
                const int32_t before = dlg.PreviewPaints();
                dlg.PaintPreview(p);
                EXPECT_EQ(dlg.PreviewPaints(), before + 1);
            }
            // The grey background under the white veil: lighter than E0, still grey.
            const QRgb corner = img.pixel(5, 5);
            EXPECT_GT(qRed(corner), 0xE0);
            EXPECT_EQ(qRed(corner), qGreen(corner));
            EXPECT_EQ(qRed(corner), qBlue(corner));
            // Only the cut-only view without wireframe fills the contour.
            EXPECT_EQ(img.pixel(band) == qRgb(255, 0, 0), cutOnly && !wf);
        }
}

TEST_F(OffsetContourDlgTest, MouseOnThePreviewZoomsThroughItsEvents)
{
    Add(TRefPtr<TShape>(MakeRectShape(0, 0, 100, 100)));
    TOffsetContourDlg dlg;
    dlg.Connect(Shapes.Get());
    ASSERT_TRUE(ShowAndCompute(dlg));
    const float w = float(dlg.NativeWidth());
    const float vs = dlg.FVS;
    QTest::mouseClick(dlg.dZoom, Qt::LeftButton);
    ASSERT_EQ(dlg.FZoomPanMode, 1);
    QTest::mouseClick(dlg.Preview, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_NEAR(dlg.FVS, vs * (w + 140) / w, vs * 1e-4f);
    QTest::mouseClick(dlg.Preview, Qt::RightButton, {}, QPoint(100, 100));
    EXPECT_NEAR(dlg.FVS, vs, vs * 1e-4f);
    // Leaving zoom mode: a click changes nothing.
    QTest::mouseClick(dlg.dZoom, Qt::LeftButton);
    EXPECT_EQ(dlg.FZoomPanMode, 0);
    QTest::mouseClick(dlg.Preview, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_NEAR(dlg.FVS, vs, vs * 1e-4f);
}

namespace {

// Distance from P to the segment A-B.
float SegDist(TPointF p, TPointF a, TPointF b)
{
    const float l2 = PtDistSqr(a, b);
    const float t = l2 > 0 ? std::clamp(((p.X - a.X) * (b.X - a.X) + (p.Y - a.Y) * (b.Y - a.Y)) / l2, 0.0f, 1.0f) : 0;
    return std::sqrt(PtDistSqr(p, {a.X + t * (b.X - a.X), a.Y + t * (b.Y - a.Y)}));
}

// A convex quadrilateral's signed inside test and its distance from P (0 inside).
float QuadDist(const std::array<TPointF, 4>& q, TPointF p)
{
    bool inside = true;
    float sign = 0;
    for (int i = 0; i < 4; ++i) {
        const TPointF a = q[i], b = q[(i + 1) % 4];
        const float c = (b.X - a.X) * (p.Y - a.Y) - (b.Y - a.Y) * (p.X - a.X);
        if (sign == 0)
            sign = c;
        else if (c * sign < 0)
            inside = false;
    }
    if (inside)
        return 0;
    float d = 1e9f;
    for (int i = 0; i < 4; ++i)
        d = std::min(d, SegDist(p, q[i], q[(i + 1) % 4]));
    return d;
}

} // namespace

TEST_F(OffsetContourDlgTest, RoundContourOfMovedAndTurnedShapesIsTheirOffsetArea)
{
    // Brute force: with round corners the contour holds exactly the points within the offset of
    // some shape. Points within 0.2 mm of that border are not judged (the contour is rebuilt from
    // quadratics flattened at 0.1 mm).
    constexpr float Margin = 0.2f;
    // The offset edit shows millimetres, so every value set below is taken as it is.
    GlobalWorkSpace().SetWorksheetScale(1);
    GlobalWorkSpace().SetUnitType(utMM);
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        std::mt19937 r(seed);
        std::uniform_real_distribution<float> uni(0, 1);
        Shapes = MakeRef<TRefList>();
        std::vector<std::array<TPointF, 4>> quads;
        const int n = 1 + int(r() % 3);
        for (int i = 0; i < n; ++i) {
            const float w = 5 + 30 * uni(r), h = 5 + 30 * uni(r);
            TShape* s = Add(TRefPtr<TShape>(MakeRectShape(0, 0, w, h)));
            // Turned about its corner and moved: the contour must follow the job placement.
            const float a = 6.2831853f * uni(r), c = std::cos(a), sn = std::sin(a);
            const TPointF at{60 * uni(r), 60 * uni(r)};
            s->Transform(TPosVector{at, {c, sn}, {-sn, c}});
            s->RecalcBounds();
            const auto map = [&](float x, float y) { return TPointF{at.X + x * c - y * sn, at.Y + x * sn + y * c}; };
            quads.push_back({map(0, 0), map(w, 0), map(w, h), map(0, h)});
        }
        const float off = 0.5f + 4.5f * uni(r);
        TOffsetContourDlg dlg;
        dlg.Connect(Shapes.Get());
        dlg.csOS->SetValue(off);
        dlg.UpdateContour();
        ASSERT_NE(dlg.FFinalGeo, nullptr) << seed;
        const QPainterPath contour = ContourPath(dlg);
        const QRectF b = contour.boundingRect().adjusted(-2, -2, 2, 2);
        int judged = 0, wrong = 0;
        for (int k = 0; k < 3000; ++k) {
            const QPointF p(b.left() + b.width() * uni(r), b.top() + b.height() * uni(r));
            float d = 1e9f;
            for (const auto& q : quads)
                d = std::min(d, QuadDist(q, {float(p.x()), float(p.y())}));
            if (std::fabs(d - off) < Margin)
                continue;
            ++judged;
            wrong += contour.contains(p) != (d < off) ? 1 : 0;
        }
        EXPECT_GT(judged, 2500) << seed;
        EXPECT_EQ(wrong, 0) << "seed " << seed << " shapes " << n << " offset " << off;
    }
}

TEST_F(OffsetContourDlgTest, ContourOfAPlacedLogoFollowsItsFrame)
{
    GlobalWorkSpace().SetWorksheetScale(1);
    GlobalWorkSpace().SetUnitType(utMM);
    // A logo placed as an insert places it: 20 x 10 pixels at 0.5 mm each, moved to (40, 30).
    TRefPtr<TLogoShape> logo = MakeLogo(MakePicture(20, 10, 1), true);
    logo->Transform(TPosVector{{40, 30}, {0.5f, 0}, {0, 0.5f}});
    logo->RecalcBounds();
    Add(TRefPtr<TShape>(logo));
    TOffsetContourDlg dlg;
    dlg.Connect(Shapes.Get());
    dlg.csOS->SetValue(1);
    dlg.UpdateContour();
    ASSERT_NE(dlg.FFinalGeo, nullptr);
    // The cut curve (the picture grown by a pixel) in job millimetres, grown by 1.
    ExpectBoundsNear(dlg.FFinalGeo->JobBounds(), 40 - 0.5f - 1, 30 - 0.5f - 1, 50 + 0.5f + 1, 35 + 0.5f + 1);
}
