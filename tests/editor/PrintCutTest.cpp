// Print-and-cut work of the frame: cutting contours through the scripted contour dialog, the release
// of logo cut curves, and the logo, bitmap and SVG inserts. Each change is checked after the
// command, one undo and redo.
#include "PrintCutFixtures.h"
#include "controls/kit/ValueEdit.h"
#include "document/GroupShape.h"
#include "editor/job/PrintAndCut.h"
#include "document/LogoGroup.h"
#include "document/LogoShape.h"
#include "document/ShapeDoc.h"
#include "foundation/text/TransText.h"
#include <QCheckBox>
#include <QRadioButton>

namespace {

// Contours are flattened at 0.1 mm and rebuilt on a 0.001 mm grid; 0.15 mm covers that per edge.
constexpr float PrintCutContourTol = 0.15f;

void PrintCutExpectBoundsNear(const TBounds2D& b, float x0, float y0, float x1, float y1, float tol)
{
    EXPECT_NEAR(b.Min.X, x0, tol);
    EXPECT_NEAR(b.Min.Y, y0, tol);
    EXPECT_NEAR(b.Max.X, x1, tol);
    EXPECT_NEAR(b.Max.Y, y1, tol);
}

class PrintCutTest : public PrintCutFrameTest {
protected:
    // Names of the list in order, for before/after comparisons.
    std::vector<TShape*> Entries() const
    {
        std::vector<TShape*> v;
        for (int32_t i = 0; i < Count(); ++i)
            v.push_back(At(i));
        return v;
    }
    void SelectOnly(std::initializer_list<int32_t> indices)
    {
        for (int32_t i = 0; i < Count(); ++i)
            At(i)->Selected = false;
        for (int32_t i : indices)
            At(i)->Selected = true;
        Frame->DoSelectionChanged();
    }
};

} // namespace

// --- Editable contour --------------------------------------------------------------------------------------

TEST_F(PrintCutTest, EditableContourLandsBelowTheLowestSelectedShapeOrOnTop)
{
    for (bool toFront : {false, true}) {
        SCOPED_TRACE(toFront ? "bring to front" : "below the selection");
        Frame->ShapeList()->FreeRefs();
        AddShape(MakeRectShape(100, 100, 110, 110));
        AddShape(MakeRectShape(0, 0, 10, 10));
        AddShape(MakeRectShape(200, 200, 210, 210));
        SelectOnly({1});
        const int32_t steps = Steps();
        ScriptContourDialog([toFront](TOffsetContourDlg& d) {
            d.rCutOnly->setChecked(true);
            d.SetContourColor(0xFF0000);
            d.cSendToFront->setChecked(toFront);
            d.csOS->SetValue(2);
            d.UpdateContour();
        });
        ASSERT_TRUE(Run("AID_MakePrintAndCutLogo"));
        EXPECT_EQ(Steps(), steps + 1);
        ASSERT_EQ(Count(), 4);
        const int32_t at = toFront ? 3 : 1;
        auto* c = dynamic_cast<TBezierShape*>(At(at));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Col(), 0xFFFF0000u);
        EXPECT_TRUE(c->IsSolid());
        EXPECT_TRUE(c->Selected);
        EXPECT_EQ(Frame->SelCount(), 1);
        PrintCutExpectBoundsNear(c->JobBounds(), -2, -2, 12, 12, PrintCutContourTol);
        // The source shape stays, deselected.
        EXPECT_EQ(At(toFront ? 1 : 2)->JobBounds(), MakeBoundsXY(0, 0, 10, 10));
        Undo();
        EXPECT_EQ(Count(), 3);
        Redo();
        EXPECT_EQ(Count(), 4);
        EXPECT_EQ(At(at)->Col(), 0xFFFF0000u);
    }
}

TEST_F(PrintCutTest, CancelledOrEmptyDialogChangesNothing)
{
    AddShape(MakeRectShape(0, 0, 10, 10), true);
    AddShape(MakeLineShape(20, 0, 40, 10));
    const auto before = Entries();
    const int32_t steps = Steps();
    ScriptContourDialog(nullptr, false);
    ASSERT_TRUE(Run("AID_MakePrintAndCutLogo"));
    EXPECT_EQ(Entries(), before);
    EXPECT_EQ(Steps(), steps);
    // Only an open line selected: Apply stays disabled, so the dialog cannot close with a result.
    SelectOnly({1});
    ScriptContourDialog(nullptr, true);
    ASSERT_TRUE(Run("AID_MakePrintAndCutLogo"));
    EXPECT_EQ(Dialogs->FormsShown, 2);
    EXPECT_EQ(Entries(), before);
    EXPECT_EQ(Steps(), steps);
}

// --- Print-and-cut groups ------------------------------------------------------------------------------

TEST_F(PrintCutTest, KissCutGroupPrintsTheLogoWithoutItsCutCurveAndDropsCutShapes)
{
    TRefPtr<TLogoShape> logo = MakeLogo(MakePicture(20, 10, 1), true);
    AddShape(TRefPtr<TShape>(logo), true);
    TRefPtr<TBezierShape> cutShape = MakeRectShape(30, 0, 40, 10);
    cutShape->SetToolNo(2);
    AddShape(TRefPtr<TShape>(cutShape), true);
    AddShape(MakeRectShape(100, 100, 110, 110));
    const int32_t steps = Steps();
    ScriptContourDialog([](TOffsetContourDlg& d) {
        d.csOS->SetValue(1);
        d.UpdateContour();
    });
    ASSERT_TRUE(Run("AID_MakePrintAndCutLogo"));
    EXPECT_EQ(Steps(), steps + 1);
    ASSERT_EQ(Count(), 2);
    auto* g = dynamic_cast<TGroupShape*>(At(1));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Name(), TransStr(QStringLiteral("(__Kiss-Cut Group__)")));
    EXPECT_TRUE(g->Selected);
    ASSERT_EQ(g->GetCount(), 2);
    auto* printed = dynamic_cast<TLogoShape*>(g->GetChild(0));
    ASSERT_NE(printed, nullptr);
    EXPECT_EQ(printed->CutCurve(), nullptr);
    EXPECT_EQ(printed->ToolNo(), 0);
    auto* contour = dynamic_cast<TBezierShape*>(g->GetChild(1));
    ASSERT_NE(contour, nullptr);
    EXPECT_EQ(contour->Col(), 0xFF0080FFu);
    EXPECT_TRUE(contour->IsSolid());
    EXPECT_EQ(contour->ToolNo(), 2);
    // The contour welds the logo's cut curve (-1..21 x -1..11) and the cut shape, grown by 1.
    PrintCutExpectBoundsNear(contour->JobBounds(), -2, -2, 41, 12, PrintCutContourTol);
    EXPECT_EQ(g->JobBounds(), contour->JobBounds());
    EXPECT_TRUE(UserPaperSize().Enabled);
    Undo();
    ASSERT_EQ(Count(), 3);
    EXPECT_NE(dynamic_cast<TLogoShape*>(At(0)), nullptr);
    Redo();
    EXPECT_EQ(Count(), 2);
}

TEST_F(PrintCutTest, DieCutGroupKeepsCutShapesDropsPerforationsAndDashesItsContour)
{
    for (bool customDash : {false, true}) {
        SCOPED_TRACE(customDash ? "custom dash" : "preset dash");
        Frame->ShapeList()->FreeRefs();
        TRefPtr<TBezierShape> cut = MakeRectShape(0, 0, 10, 10);
        cut->SetToolNo(2);
        AddShape(TRefPtr<TShape>(cut), true);
        TRefPtr<TBezierShape> perf = MakeRectShape(20, 0, 30, 10);
        perf->SetToolNo(5);
        AddShape(TRefPtr<TShape>(perf), true);
        ScriptContourDialog([customDash](TOffsetContourDlg& d) {
            d.cDieCut->setChecked(true);
            d.cUseCustomDash->setChecked(customDash);
        });
        ASSERT_TRUE(Run("AID_MakePrintAndCutLogo"));
        ASSERT_EQ(Count(), 1);
        auto* g = dynamic_cast<TGroupShape*>(At(0));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->Name(), TransStr(QStringLiteral("(__Die-Cut Group__)")));
        ASSERT_EQ(g->GetCount(), 2);
        EXPECT_EQ(g->GetChild(0)->ToolNo(), 2);
        auto* contour = dynamic_cast<TBezierShape*>(g->GetChild(1));
        ASSERT_NE(contour, nullptr);
        EXPECT_EQ(contour->Col(), 0xFF008000u);
        EXPECT_FALSE(contour->IsSolid());
        EXPECT_EQ(contour->ToolNo(), 5);
        EXPECT_EQ(contour->DashNo(), customDash ? 3 : 1);
    }
}

// --- Release ---------------------------------------------------------------------------------------------

TEST_F(PrintCutTest, ReleasingALogoAppendsItsCutCurveAsACutShape)
{
    TRefPtr<TLogoShape> logo = MakeLogo(MakePicture(20, 10, 1), true);
    logo->Transform(TPosVector{{50, 60}, {1, 0}, {0, 1}});
    AddShape(TRefPtr<TShape>(logo), true);
    AddShape(MakeRectShape(0, 0, 5, 5));
    const int32_t steps = Steps();
    ASSERT_TRUE(Run("AID_ReleasePrintAndCut"));
    EXPECT_EQ(Steps(), steps + 1);
    ASSERT_EQ(Count(), 3);
    auto* l = dynamic_cast<TLogoShape*>(At(0));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->CutCurve(), nullptr);
    EXPECT_EQ(l->ToolNo(), 0);
    EXPECT_FALSE(l->Selected);
    auto* c = dynamic_cast<TBezierShape*>(At(2));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Name(), TransStr(QStringLiteral("(__Cut Contours__)")));
    EXPECT_EQ(c->ToolNo(), 2);
    EXPECT_TRUE(c->Selected);
    EXPECT_EQ(c->Col(), l->Col());
    // The cut curve (one pixel round the picture) under the logo's frame: whole millimetres, exact.
    EXPECT_EQ(c->JobBounds(), MakeBoundsXY(49, 59, 71, 71));
    Undo();
    ASSERT_EQ(Count(), 2);
    ASSERT_NE(static_cast<TLogoShape*>(At(0))->CutCurve(), nullptr);
    EXPECT_EQ(At(0)->ToolNo(), 2);
    Redo();
    EXPECT_EQ(Count(), 3);
}

TEST_F(PrintCutTest, ReleasingALogoGroupRestoresItsMembersAndPutsTheContourOnTop)
{
    auto members = MakeRef<TRefList>();
    AddShapeOwned(*members, TRefPtr<TShape>(MakeRectShape(0, 0, 10, 10)));
    auto single = MakeRef<TLogoGroup>(MakeRectCurve(-2, -2, 12, 12), members.Get());
    AddShapeOwned(*members, TRefPtr<TShape>(MakeRectShape(20, 0, 30, 10)));
    auto pair = MakeRef<TLogoGroup>(MakeRectCurve(-2, -2, 32, 12), members.Get());
    // A plain group first: its children take Zorder numbers that are no list indices.
    auto plain = MakeRef<TGroupShape>();
    plain->AddChild(TRefPtr<TShape>(MakeRectShape(100, 0, 110, 10)));
    plain->AddChild(TRefPtr<TShape>(MakeRectShape(120, 0, 130, 10)));
    plain->RecalcBounds();
    AddShape(TRefPtr<TShape>(plain));
    TShape* singleRaw = AddShape(TRefPtr<TShape>(single), true);
    TShape* top = AddShape(MakeRectShape(200, 0, 210, 10));
    (void)singleRaw;
    ASSERT_TRUE(Run("AID_ReleasePrintAndCut"));
    // [plain, member, top, contour]: the member takes the group's place, the contour the top.
    ASSERT_EQ(Count(), 4);
    EXPECT_EQ(At(0), plain.Get());
    EXPECT_EQ(At(1)->JobBounds(), MakeBoundsXY(0, 0, 10, 10));
    EXPECT_FALSE(At(1)->Selected);
    EXPECT_EQ(At(2), top);
    EXPECT_EQ(At(3)->Name(), TransStr(QStringLiteral("(__Cut Contours__)")));
    EXPECT_EQ(At(3)->JobBounds(), MakeBoundsXY(-2, -2, 12, 12));
    EXPECT_EQ(At(3)->ToolNo(), 2);
    Undo();
    ASSERT_EQ(Count(), 3);
    EXPECT_NE(dynamic_cast<TLogoGroup*>(At(1)), nullptr);

    // Several members come back as one group above the rest, followed by the contour.
    Frame->ShapeList()->FreeRefs();
    AddShape(TRefPtr<TShape>(pair), true);
    AddShape(MakeRectShape(200, 0, 210, 10));
    ASSERT_TRUE(Run("AID_ReleasePrintAndCut"));
    ASSERT_EQ(Count(), 3);
    auto* g = dynamic_cast<TGroupShape*>(At(1));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetCount(), 2);
    EXPECT_EQ(g->JobBounds(), MakeBoundsXY(0, 0, 30, 10));
    EXPECT_EQ(At(2)->JobBounds(), MakeBoundsXY(-2, -2, 32, 12));
}

TEST_F(PrintCutTest, ReleasingALogoWithoutCutCurveOnlyClearsItsTool)
{
    TRefPtr<TLogoShape> logo = MakeLogo(MakePicture(20, 10, 1), false);
    AddShape(TRefPtr<TShape>(logo), true);
    ASSERT_TRUE(Run("AID_ReleasePrintAndCut"));
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(At(0)->ToolNo(), 0);
}

// --- Inserts ---------------------------------------------------------------------------------------------

TEST_F(PrintCutTest, InsertLogoScalesByResolutionOrFitsAndCentresWithoutOne)
{
    // A 300 x 150 pixel picture with a base outline on its pixels and a cut outline one pixel out.
    const ISharedBM bm = MakePicture(300, 150, 3);
    TGPGraphicsPath base, cut;
    base.AddRectF(TRectF(0, 0, 300, 150));
    cut.AddRectF(TRectF(-1, -1, 301, 151));
    Frame->PrintAndCut().InsertLogo(QStringLiteral("logo.png"), bm, &base, &cut, 1.5f, 2, true, false, true, 0xFF123456, 300);
    ASSERT_EQ(Count(), 1);
    auto* logo = dynamic_cast<TLogoShape*>(At(0));
    ASSERT_NE(logo, nullptr);
    // The logo's extent is its cut outline, 302 x 152 pixels from (-1, -1); pixel (0, 0) lands on
    // the origin. Float scaling: 1e-4 mm.
    const float px = 25.4f / 300;
    EXPECT_NEAR(logo->JobBounds().Min.X, -px, 1e-4f);
    EXPECT_NEAR(logo->JobBounds().Min.Y, -px, 1e-4f);
    EXPECT_NEAR(BoundsWidth(logo->JobBounds()), 302 * px, 1e-4f);
    EXPECT_NEAR(BoundsHeight(logo->JobBounds()), 152 * px, 1e-4f);
    EXPECT_EQ(logo->Name(), QStringLiteral("logo.png"));
    EXPECT_EQ(logo->Col(), 0xFF123456u);
    EXPECT_EQ(logo->ToolNo(), 2);
    EXPECT_TRUE(logo->WantBleed());
    EXPECT_TRUE(logo->InnerBleed());
    EXPECT_FLOAT_EQ(logo->OffetVal(), 1.5f);
    EXPECT_TRUE(logo->Selected);
    EXPECT_EQ(Frame->SelCount(), 1);

    // Without a resolution: the 302 x 152 outline fits 127 mm wide, centred in the printable area.
    Frame->PrintAndCut().InsertLogo(QStringLiteral("logo2.png"), bm, &base, &cut, 0, 0, false, false, false, 0xFF000000, 0);
    ASSERT_EQ(Count(), 2);
    const TBounds2D b = At(1)->JobBounds();
    const TBounds2D inner = Frame->GetInnerArea();
    // Fitting scales pixels to millimetres in float: 1e-3 mm.
    EXPECT_NEAR(BoundsWidth(b), 127, 1e-3f);
    EXPECT_NEAR(BoundsHeight(b), 152 * 127.0f / 302, 1e-3f);
    EXPECT_NEAR((b.Min.X + b.Max.X) / 2, (inner.Min.X + inner.Max.X) / 2, 1e-3f);
    EXPECT_NEAR((b.Min.Y + b.Max.Y) / 2, (inner.Min.Y + inner.Max.Y) / 2, 1e-3f);
    EXPECT_FALSE(At(0)->Selected);
    EXPECT_TRUE(At(1)->Selected);

    // A tall picture is held by the height of the box.
    const ISharedBM tall = MakePicture(100, 300, 4);
    TGPGraphicsPath tallBase;
    tallBase.AddRectF(TRectF(0, 0, 100, 300));
    Frame->PrintAndCut().InsertLogo(QStringLiteral("tall.png"), tall, &tallBase, nullptr, 0, 0, false, false, false, 0, 5);
    ASSERT_EQ(Count(), 3);
    EXPECT_NEAR(BoundsHeight(At(2)->JobBounds()), 152.4f, 1e-3f);
    EXPECT_NEAR(BoundsWidth(At(2)->JobBounds()), 152.4f / 3, 1e-3f);
}

TEST_F(PrintCutTest, InsertLogoBMPlacesPixelsAtTheOriginWith96DpiByDefault)
{
    const ISharedBM bm = MakePicture(200, 100, 5);
    const struct {
        float Dpi, PerPixel;
    } cases[] = {{0, 25.4f / 96}, {-5, 25.4f / 96}, {254, 0.1f}};
    for (const auto& c : cases) {
        Frame->ShapeList()->FreeRefs();
        Frame->PrintAndCut().InsertLogoBM(QStringLiteral("pic"), bm, c.Dpi);
        ASSERT_EQ(Count(), 1) << c.Dpi;
        EXPECT_NE(dynamic_cast<TLogoShape*>(At(0)), nullptr);
        EXPECT_FLOAT_EQ(At(0)->JobBounds().Min.X, 0);
        EXPECT_FLOAT_EQ(At(0)->JobBounds().Min.Y, 0);
        EXPECT_FLOAT_EQ(BoundsWidth(At(0)->JobBounds()), 200 * c.PerPixel) << c.Dpi;
        EXPECT_FLOAT_EQ(BoundsHeight(At(0)->JobBounds()), 100 * c.PerPixel) << c.Dpi;
        EXPECT_TRUE(At(0)->Selected);
    }
    // No picture: nothing.
    Frame->ShapeList()->FreeRefs();
    Frame->PrintAndCut().InsertLogoBM(QStringLiteral("none"), nullptr, 96);
    EXPECT_EQ(Count(), 0);
}

TEST_F(PrintCutTest, InsertSVGShapesAddsOneCentredGroupInOneStep)
{
    AddShape(MakeRectShape(0, 0, 5, 5), true);
    const int32_t steps = Steps();
    // 90 units per inch: the 90 x 45 rectangle is 25.4 x 12.7 mm.
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
                           "<rect x='10' y='10' width='90' height='45' fill='#ff0000'/>"
                           "<rect x='110' y='10' width='45' height='45' fill='#0000ff'/></svg>";
    TGroupShape* g = Frame->PrintAndCut().InsertSVGShapes(svg, false, 90);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(At(1), g);
    EXPECT_TRUE(g->Selected);
    EXPECT_FALSE(At(0)->Selected);
    EXPECT_EQ(Steps(), steps + 1);
    // Centred on the page's inner area (float rounding of the move: 1e-3 mm).
    const TBounds2D b = g->JobBounds(), inner = Frame->GetInnerArea();
    EXPECT_NEAR((b.Min.X + b.Max.X) / 2, (inner.Min.X + inner.Max.X) / 2, 1e-3f);
    EXPECT_NEAR((b.Min.Y + b.Max.Y) / 2, (inner.Min.Y + inner.Max.Y) / 2, 1e-3f);
    EXPECT_NEAR(BoundsWidth(b), 145 * 25.4f / 90, 1e-3f);
    Undo();
    EXPECT_EQ(Count(), 1);

    // Text that is no SVG gives nothing and changes nothing.
    const int32_t after = Steps();
    EXPECT_EQ(Frame->PrintAndCut().InsertSVGShapes(QByteArray("not an svg"), false, 90), nullptr);
    EXPECT_EQ(Frame->PrintAndCut().InsertSVGShapes(QByteArray(), false, 90), nullptr);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Steps(), after);
}

// The hand-over of converted SVG shapes: the group (or its one member alone, under the group's
// name, unless it is a layer group) is added selected and centred, the others deselected, in one
// step; the view is fitted and the page drawn once, not again for the centring and the insert.
TEST_F(PrintCutTest, HandOverAddsTheShapesCentredInOneStepAndDrawsThePageOnce)
{
    struct TCase {
        int32_t Members;
        bool AsLayer;
        bool ArrivesAsGroup;
    };
    for (const TCase& c : {TCase{3, false, true}, TCase{1, false, false}, TCase{1, true, true}}) {
        SCOPED_TRACE(testing::Message() << c.Members << " members, as layer " << c.AsLayer);
        Frame->ShapeListUndo().BeginChange(false);
        Frame->ShapeList()->FreeRefs();
        Frame->ShapeListUndo().EndChange(false);
        AddShape(MakeRectShape(0, 0, 5, 5), true);
        auto g = MakeRef<TGroupShape>();
        g->SetName(QStringLiteral("art.svg"));
        for (int32_t i = 0; i < c.Members; ++i)
            g->AddChild(TRefPtr<TShape>(MakeRectShape(300 + 20 * float(i), 300, 310 + 20 * float(i), 310)));
        g->RecalcBounds();
        const int32_t steps = Steps();
        const int64_t renders = Frame->BackgroundRenders();
        TShape* s = Frame->PrintAndCut().HandOverSvgShapes(std::move(g), c.AsLayer);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Frame->BackgroundRenders() - renders, 1);
        EXPECT_EQ(Steps(), steps + 1);
        ASSERT_EQ(Count(), 2);
        EXPECT_EQ(At(1), s);
        EXPECT_TRUE(s->Selected);
        EXPECT_FALSE(At(0)->Selected);
        auto* group = dynamic_cast<TGroupShape*>(s);
        EXPECT_EQ(group != nullptr, c.ArrivesAsGroup);
        if (group)
            EXPECT_EQ(group->IsLayer(), c.AsLayer);
        else
            EXPECT_EQ(s->Name(), QStringLiteral("art.svg"));
        // Centred on the page's inner area (float rounding of the move: 1e-3 mm).
        const TBounds2D b = s->JobBounds(), inner = Frame->GetInnerArea();
        EXPECT_NEAR((b.Min.X + b.Max.X) / 2, (inner.Min.X + inner.Max.X) / 2, 1e-3f);
        EXPECT_NEAR((b.Min.Y + b.Max.Y) / 2, (inner.Min.Y + inner.Max.Y) / 2, 1e-3f);
        Undo();
        EXPECT_EQ(Count(), 1);
    }
}

namespace {

bool PrintCutBoundsNear(const TBounds2D& a, const TBounds2D& b, float tol)
{
    return std::fabs(a.Min.X - b.Min.X) <= tol && std::fabs(a.Min.Y - b.Min.Y) <= tol &&
           std::fabs(a.Max.X - b.Max.X) <= tol && std::fabs(a.Max.Y - b.Max.Y) <= tol;
}

} // namespace

TEST_F(PrintCutTest, ReleasedCutShapesLieWhereTheScaledAndMovedCutCurvesLay)
{
    // A logo placed at half a millimetre per pixel, and a logo group moved and enlarged after it
    // was made: the cut shapes keep the cut curves' job placement.
    TRefPtr<TLogoShape> logo = MakeLogo(MakePicture(20, 10, 1), true);
    logo->Transform(TPosVector{{40, 30}, {0.5f, 0}, {0, 0.5f}});
    logo->RecalcBounds();
    AddShape(TRefPtr<TShape>(logo), true);
    auto members = MakeRef<TRefList>();
    AddShapeOwned(*members, TRefPtr<TShape>(MakeRectShape(0, 0, 10, 10)));
    AddShapeOwned(*members, TRefPtr<TShape>(MakeRectShape(20, 0, 30, 10)));
    auto lg = MakeRef<TLogoGroup>(MakeRectCurve(-2, -2, 32, 12), members.Get());
    lg->RecalcBounds();
    lg->Transform(TPosVector{{100, 50}, {2, 0}, {0, 2}});
    lg->RecalcBounds();
    AddShape(TRefPtr<TShape>(lg), true);
    const TBounds2D logoCut = logo->CutCurve()->JobBounds();
    const TBounds2D groupCut = lg->CutCurve()->JobBounds();
    ASSERT_TRUE(PrintCutBoundsNear(logoCut, MakeBoundsXY(39.5f, 29.5f, 50.5f, 35.5f), 1e-4));
    ASSERT_TRUE(PrintCutBoundsNear(groupCut, MakeBoundsXY(96, 46, 164, 74), 1e-4));
    ASSERT_TRUE(Run("AID_ReleasePrintAndCut"));
    std::vector<TBounds2D> cuts;
    for (int32_t i = 0; i < Count(); ++i)
        if (At(i)->Name() == TransStr(QStringLiteral("(__Cut Contours__)")))
            cuts.push_back(At(i)->JobBounds());
    ASSERT_EQ(cuts.size(), 2u);
    // Either order: scaled frames round in the last place.
    const bool logoFirst = PrintCutBoundsNear(cuts[0], logoCut, 1e-3);
    EXPECT_TRUE(PrintCutBoundsNear(cuts[logoFirst ? 0 : 1], logoCut, 1e-3));
    EXPECT_TRUE(PrintCutBoundsNear(cuts[logoFirst ? 1 : 0], groupCut, 1e-3));
}

TEST_F(PrintCutTest, LogosThatLoseTheirCutCurveAreBoundedByWhatTheyPrint)
{
    // The cut curve lies a pixel round the picture; once it is gone the logo's bounds are the
    // picture's own.
    TRefPtr<TLogoShape> logo = MakeLogo(MakePicture(20, 10, 1), true);
    logo->Transform(TPosVector{{50, 60}, {1, 0}, {0, 1}});
    AddShape(TRefPtr<TShape>(logo), true);
    ASSERT_EQ(logo->JobBounds(), MakeBoundsXY(49, 59, 71, 71));
    ASSERT_TRUE(Run("AID_ReleasePrintAndCut"));
    auto* released = dynamic_cast<TLogoShape*>(At(0));
    ASSERT_NE(released, nullptr);
    EXPECT_EQ(released->JobBounds(), MakeBoundsXY(50, 60, 70, 70));

    Frame->ShapeList()->FreeRefs();
    AddShape(TRefPtr<TShape>(MakeLogo(MakePicture(20, 10, 1), true)), true);
    ScriptContourDialog([](TOffsetContourDlg& d) {
        d.csOS->SetValue(2);
        d.UpdateContour();
    });
    ASSERT_TRUE(Run("AID_MakePrintAndCutLogo"));
    auto* g = dynamic_cast<TGroupShape*>(At(0));
    ASSERT_NE(g, nullptr);
    auto* printed = dynamic_cast<TLogoShape*>(g->GetChild(0));
    ASSERT_NE(printed, nullptr);
    EXPECT_EQ(printed->JobBounds(), MakeBoundsXY(0, 0, 20, 10));
}
