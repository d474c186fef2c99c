// How shapes draw under a draw state, record wireframes and write themselves into the export
// metafile.
#include "DocFixtures.h"
#include "render/gl/GLCanvasEx.h"
#include "render/gl/GLGraphics.h"
#include "render/gl/GLLayer.h"
#include "render/gmf/GMFClass.h"
#include "render/canvas/PrinterMetrics.h"
#include <gtest/gtest.h>

namespace {

// Checks shapes along three paths: drawing into an image under a draw state, recording wireframe
// primitives, and adding records to an export metafile. The drawing tests sample single pixels or
// count those matching a predicate, while the export tests read records back by index and cast
// them to the expected type. Several tests change the state behind ShapeUnit(), which is shared,
// so it is reset both before and after each test. A test that needs another cut area or a render
// filter sets it before it draws.
class DrawExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetShapeUnitState();
        ResetPaperSizes();
        // Wide enough to hold the whole 100 x 100 picture, so that no shape counts as outside the
        // available area unless a test narrows the rectangle.
        ShapeUnit().CutAreaRect = TRectF(-1000, -1000, 1000, 1000);
    }
    void TearDown() override
    {
        ResetShapeUnitState();
        ResetPaperSizes();
    }

    // Draws the shape into a 100 x 100 transparent picture (view matrix: identity).
    QImage Draw(TShape* s, const TDrawState& ds) { return DrawShapeToImage(s, ds); }

    // Visits every pixel, so an expected count of 0 rules out a stray one anywhere in the picture,
    // which sampling single points cannot do.
    static int CountPixels(const QImage& img, const std::function<bool(QRgb)>& pred)
    {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += pred(img.pixel(x, y)) ? 1 : 0;
        return n;
    }
};

} // namespace

TEST_F(DrawExportTest, SolidCutShapeIsANavyLineOnScreenAndAbsentInFinalOutput)
{
    auto s = MakeRectShape(10, 10, 90, 90, 0xFFFF0000);
    s->SetToolNo(2);
    TDrawState editing;
    const QImage screen = Draw(s.Get(), editing);
    // No fill inside, no red anywhere; the outline is navy (blue only, no red or green).
    EXPECT_EQ(qAlpha(screen.pixel(50, 50)), 0);
    EXPECT_EQ(CountPixels(screen, [](QRgb p) { return qAlpha(p) > 0 && qRed(p) > 0; }), 0);
    // The outline is 4 x 80 = 320 units long, so a line one pixel wide gives roughly 320 pixels;
    // 200 leaves room for how the line is rasterised.
    EXPECT_GT(CountPixels(screen, [](QRgb p) { return qAlpha(p) > 0 && qBlue(p) > 0; }), 200);
    TDrawState final;
    final.IsFinal = true;
    EXPECT_EQ(CountPixels(Draw(s.Get(), final), [](QRgb p) { return qAlpha(p) > 0; }), 0);
}

TEST_F(DrawExportTest, PlainShapeIsFilledWithItsColour)
{
    // The colour is laid out as alpha, red, green, blue, the same as QRgb, so an opaque fill can
    // be compared directly with the pixel read back.
    auto s = MakeRectShape(10, 10, 90, 90, 0xFFFF0000);
    TDrawState editing;
    EXPECT_EQ(Draw(s.Get(), editing).pixel(50, 50), 0xFFFF0000u);
    TDrawState noState;
    noState.FSignature = 0; // not a draw state: nothing is drawn
    EXPECT_EQ(qAlpha(Draw(s.Get(), noState).pixel(50, 50)), 0);
}

TEST_F(DrawExportTest, LogoGroupNeverDrawsFoldOrCutMembers)
{
    TReleaseList members;
    auto cut = MakeRectShape(10, 10, 40, 40, 0xFFFF0000);
    cut->SetToolNo(2);
    members.Add(cut.Detach());
    members.Add(MakeRectShape(60, 60, 90, 90, 0xFF00FF00).Detach());
    auto g = MakeRef<TLogoGroup>(MakeRectCurve(5, 5, 95, 95), &members);
    TDrawState final;
    final.IsFinal = true;
    const QImage img = Draw(g.Get(), final);
    EXPECT_EQ(img.pixel(75, 75), 0xFF00FF00u);
    EXPECT_EQ(CountPixels(img, [](QRgb p) { return qAlpha(p) > 0 && qRed(p) > 0; }), 0);
    // Outside the available area the members are hidden, only the dashed outline shows.
    ShapeUnit().CutAreaRect = TRectF(0, 0, 50, 50);
    TDrawState editing;
    // This is the centre of the green member (60 to 90), opaque in the first drawing. The area now
    // ends at 50, so the same point must be transparent.
    EXPECT_EQ(qAlpha(Draw(g.Get(), editing).pixel(75, 75)), 0);
}

TEST_F(DrawExportTest, WireframeRecordsOnePathPrimitive)
{
    TGLCanvasEx cex;
    cex.BeginRecording(1);
    MakeRectShape(0, 0, 5, 5)->DrawWFToCex(&cex, nullptr, nullptr, 0xFF000000, 0xFFFFFFFF, 1);
    MakeLogo(MakePicture(3, 3, 1), true)->DrawWFToCex(&cex, nullptr, nullptr, 0xFF000000, 0xFFFFFFFF, 1);
    const auto prims = cex.EndRecording();
    ASSERT_TRUE(prims);
    EXPECT_EQ(prims->Count(), 2);
}

TEST_F(DrawExportTest, OpenShapeExportsWithAHalfPointStrokeOfItsColour)
{
    TGMFMetafile gmf;
    auto line = MakeLineShape(0, 0, 10, 0);
    line->SetCol(0xFF336699);
    line->AddToGMF(&gmf, nullptr);
    ASSERT_EQ(gmf.Count(), 1);
    auto* rec = dynamic_cast<TGMFShapeObj*>(gmf.GetGItems(0));
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->FillBrush(), nullptr);
    ASSERT_TRUE(rec->Stroke());
    // Half a point in millimetres: 0.5 x 25.4 / 72 = 0.17638889. The comparison is exact, so the
    // export must arrive at the very same float.
    EXPECT_EQ(rec->Stroke()->Thickness, 0.17638889f);
    EXPECT_EQ(rec->Stroke()->Color, 0xFF336699u);
}

TEST_F(DrawExportTest, ExportRecordTypeFollowsTheTool)
{
    struct Case {
        int32_t tool;
        TGmfShapeType type;
        bool filled;
    };
    // Fold, cut and perforation (1, 2, 5) export without a fill; their Vis counterparts (3, 4, 6)
    // keep it, as tool 0 does. The unfilled tools are not a contiguous range of numbers.
    const Case cases[] = {{0, TGmfShapeType::Default, true}, {1, TGmfShapeType::Fold, false},
                          {2, TGmfShapeType::Cut, false},    {3, TGmfShapeType::VisFold, true},
                          {4, TGmfShapeType::VisCut, true},  {5, TGmfShapeType::Perf, false},
                          {6, TGmfShapeType::VisPerf, true}};
    for (const Case& c : cases) {
        // A new metafile for each case keeps this case's record at index 0.
        TGMFMetafile gmf;
        auto s = MakeRectShape(0, 0, 4, 4, 0xFF00AA00);
        s->SetToolNo(c.tool);
        s->AddToGMF(&gmf, nullptr);
        auto* rec = dynamic_cast<TGMFShapeObj*>(gmf.GetGItems(0));
        ASSERT_TRUE(rec) << c.tool;
        EXPECT_EQ(rec->FShapeType, c.type) << c.tool;
        EXPECT_EQ(rec->FillBrush() != nullptr, c.filled) << c.tool;
    }
}

TEST_F(DrawExportTest, LogoExportsItsPictureAndACutRecord)
{
    TGMFMetafile gmf;
    auto logo = MakeLogo(MakePicture(4, 4, 7), true);
    logo->SetWantClip(true);
    logo->SetWantBleed(true);
    logo->SetInnerBleed(true); // BleedOS 0: no bleed band, but the inner band
    logo->AddToGMF(&gmf, nullptr);
    // The order matters to the casts below: picture first, then the inner band, then the cut
    // outline. An outer bleed band would make a fourth record.
    ASSERT_EQ(gmf.Count(), 3);
    EXPECT_TRUE(dynamic_cast<TGMFImageObj*>(gmf.GetGItems(0)));
    auto* inner = dynamic_cast<TGMFShapeObj*>(gmf.GetGItems(1));
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->Stroke()->Thickness, 3.0f);
    auto* cut = dynamic_cast<TGMFShapeObj*>(gmf.GetGItems(2));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->FShapeType, TGmfShapeType::Cut);
    EXPECT_EQ(cut->Stroke()->Color, 0xFF0080FFu);
}

TEST_F(DrawExportTest, PageMarksGroupIsLeftOutOfExportAndJobPaths)
{
    auto marks = MakeRef<TGroupShape>();
    marks->SetGroupType(GroupTypePageMarks);
    marks->AddChild(TRefPtr<TShape>(MakeRectShape(0, 0, 1, 1)));
    TGMFMetafile gmf;
    marks->AddToGMF(&gmf, nullptr);
    EXPECT_EQ(gmf.Count(), 0);
    EXPECT_FALSE(marks->BuildJobGraphicsPath(nullptr));
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(0, 0, 1, 1)));
    g->AddChild(TRefPtr<TShape>(marks));
    // The metafile is reused and still empty here, so the count below comes from this group alone,
    // and the nested page marks must add not even a begin and end pair.
    g->AddToGMF(&gmf, nullptr);
    EXPECT_EQ(gmf.Count(), 3); // begin group, the rectangle, end group
    std::vector<std::unique_ptr<TGPGraphicsPath>> paths;
    g->DumpJobGraphicPaths(paths, nullptr);
    EXPECT_EQ(paths.size(), 1u);
}

TEST_F(DrawExportTest, WeldedOutlineOfTwoLogosCoversBoth)
{
    auto g = MakeRef<TGroupShape>();
    g->SetIsArms(true);
    auto a = MakeLogo(MakePicture(10, 10, 11), true);
    auto b = MakeLogo(MakePicture(10, 10, 12), true);
    // Moves the second logo 5 to the right and leaves its axes unchanged, so the two outlines
    // overlap between x = 4 and x = 11.
    b->Transform({{5, 0}, {1, 0}, {0, 1}});
    g->AddChild(TRefPtr<TShape>(a));
    g->AddChild(TRefPtr<TShape>(b));
    const auto p = g->BuildWeldedShapePathNew();
    ASSERT_TRUE(p);
    const TRectF r = p->GetBounds();
    // The cut outlines are (-1, -1)-(11, 11) and (4, -1)-(16, 11); the quadratic fit and the
    // path tolerance (0.2 mm) bound the error.
    EXPECT_NEAR(r.Left, -1, 0.2);
    // The first logo alone would end at 11 and the second alone would start at 4, so only a weld
    // of both spans -1 to 16.
    EXPECT_NEAR(r.Right, 16, 0.2);
    EXPECT_NEAR(r.Top, -1, 0.2);
    EXPECT_NEAR(r.Bottom, 11, 0.2);
}

TEST_F(DrawExportTest, LogoRenderFilterSkipsTheLogosItRefuses)
{
    auto logo = MakeLogo(MakePicture(30, 30, 5), false);
    TDrawState editing;
    // Draws afresh on each call, so the same expression shows the effect of a filter installed
    // between two calls.
    const auto drawn = [&] { return CountPixels(Draw(logo.Get(), editing), [](QRgb p) { return qAlpha(p) > 0; }); };
    ASSERT_GT(drawn(), 100);
    // The cast relies on the filter being handed logos only, which holds here because this test
    // draws nothing else.
    ShapeUnit().LogoRenderFilter = [](const TShape* s) {
        return static_cast<const TLogoShape*>(s)->HasCutCurves();
    };
    EXPECT_EQ(drawn(), 0);
    // The filter is still installed: this logo has cut curves and passes, which shows that the
    // filter decides per logo and does not turn off all drawing.
    auto cut = MakeLogo(MakePicture(30, 30, 5), true);
    EXPECT_GT(CountPixels(Draw(cut.Get(), editing), [](QRgb p) { return qAlpha(p) > 0; }), 100);
}
