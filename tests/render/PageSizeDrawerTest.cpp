// Page and mat drawer: media rectangles from the paper records, and the drawn media.
#include "render/canvas/PageSizeDrawer.h"
#include "render/PixelProbe.h"
#include "render/canvas/PrinterMetrics.h"
#include <gtest/gtest.h>
#include <QPainter>

using corvane::test::BlankImage;
using corvane::test::PixelNear;
using corvane::test::Pixel;

namespace {

class PageDrawerTest : public ::testing::Test {
protected:
    void SetUp() override { ResetPaperSizes(); }
    void TearDown() override { ResetPaperSizes(); }
};

void UseMatRecord()
{
    DefaultPaperSize() = MakePaperSize(304.8f, 381, true);
    DefaultPaperSize().IsMat = true;
}

} // namespace

TEST_F(PageDrawerTest, NewDrawerHasTheDefaultMat)
{
    TPageDrawer d;
    EXPECT_EQ(d.MatBounds(), TRectF(-10, -20, 314.8f, 391));
    EXPECT_EQ(d.InnerArea(), TRectF(0, 0, 304.8f, 381));
    EXPECT_EQ(d.FullArea(), d.MatBounds());
    EXPECT_TRUE(d.UseMat());
    EXPECT_FALSE(d.UsePaper());
    EXPECT_FALSE(d.IsTooBig());
    EXPECT_FLOAT_EQ(d.GridFreqMM(), 6.35f);
}

TEST_F(PageDrawerTest, AlternativeLookHasItsOwnDefaults)
{
    TPageDrawer d;
    d.SetIsKVRMode(true);
    d.SetDefaults();
    EXPECT_FLOAT_EQ(d.MatRadius(), 20);
    EXPECT_EQ(d.ColMatEdge(), 0xFFE0E1E3u);
    EXPECT_EQ(d.ColPaperBG(), 0xFFFFFFFFu);
    EXPECT_EQ(d.MatBounds(), TRectF(-20, -35, 324.8f, 401));
}

TEST_F(PageDrawerTest, PaperOnTheMatSetsTheInnerArea)
{
    UseMatRecord();
    UserPaperSize() = MakePaperSize(210, 297, true);
    TPageDrawer d;
    d.ApplyCurrPageMediaSettings();
    EXPECT_TRUE(d.UseMat());
    EXPECT_TRUE(d.UsePaper());
    EXPECT_EQ(d.PaperBounds(), TRectF(0, 0, 210, 297));
    EXPECT_EQ(d.InnerArea(), TRectF(0, 0, 210, 297));
    EXPECT_EQ(d.FullArea(), TRectF(-10, -20, 314.8f, 391)); // the union with the mat bounds
}

TEST_F(PageDrawerTest, PaperAloneAndNeither)
{
    UserPaperSize() = MakePaperSize(100, 50, true);
    UserPaperSize().Margins = TRectF(5, 5, 5, 5);
    TPageDrawer d;
    d.ApplyCurrPageMediaSettings(); // default record zero: no mat
    EXPECT_FALSE(d.UseMat());
    EXPECT_EQ(d.InnerArea(), TRectF(5, 5, 95, 45));
    EXPECT_EQ(d.FullArea(), TRectF(0, 0, 100, 50));
    UserPaperSize() = TPaperSize();
    UseMatRecord();
    DefaultPaperSize().IsMat = false;
    d.ApplyCurrPageMediaSettings();
    EXPECT_EQ(d.InnerArea(), d.MatArea());
    EXPECT_EQ(d.FullArea(), d.MatArea());
}

TEST_F(PageDrawerTest, JobOutsideTheInnerAreaIsTooBig)
{
    TPageDrawer d;
    d.SetJobBounds(TRectF(-1, 0, 10, 10));
    d.UpdateCalculatedValues();
    EXPECT_TRUE(d.IsTooBig());
    d.SetJobBounds(TRectF(0, 0, 10, 10));
    d.UpdateCalculatedValues();
    EXPECT_FALSE(d.IsTooBig());
    d.SetJobBounds(TRectF());
    d.UpdateCalculatedValues();
    EXPECT_FALSE(d.IsTooBig()); // an empty job never is
}

TEST_F(PageDrawerTest, CutModeUsesThePrinterPaperWithMinimumMargins)
{
    UseMatRecord();
    UserPaperSize() = MakePaperSize(210, 297, true);
    PrinterPaperSize() = MakePaperSize(215.9f, 279.4f, true);
    PrinterPaperSize().Margins = TRectF(3, 3, 3, 3);
    TPageDrawer d;
    d.SetIsCutMode(true);
    d.ApplyCurrPageMediaSettings();
    EXPECT_EQ(d.PaperSize(), TPointF(215.9f, 279.4f));
    EXPECT_EQ(d.PaperArea(), TRectF(10, 15, 215.9f - 10, 279.4f - 15));
    d.SetUseTightMargins(true);
    d.ApplyCurrPageMediaSettings();
    EXPECT_EQ(d.PaperArea(), TRectF(5, 5, 215.9f - 5, 279.4f - 5));
    // Outside cut mode the user's page is used as it is.
    d.SetIsCutMode(false);
    d.ApplyCurrPageMediaSettings();
    EXPECT_EQ(d.PaperArea(), TRectF(0, 0, 210, 297));
}

TEST_F(PageDrawerTest, DrawsMatSurfaceBorderAndGrid)
{
    TPageDrawer d;
    // 1 pixel per millimetre, the mat's top-left border corner at (20, 30).
    QImage img = BlankImage(360, 440, 0xFFFFFFFF);
    QPainter p(&img);
    d.RenderMediaBG(&p, TMatrixObj::Create(1.0f, 1.0f, 30.0f, 50.0f));
    p.end();
    // Fuzz 2 for premultiplied rounding; probes away from the grid lines and corners.
    EXPECT_TRUE(PixelNear(img, 30 + 5, 50 + 5, 0xFFF0F0F0, 2));    // mat surface
    EXPECT_TRUE(PixelNear(img, 30 + 150, 50 - 10, 0xFF909090, 2)); // border above the cutting area
    EXPECT_TRUE(PixelNear(img, 5, 5, 0xFFFFFFFF, 0));              // outside the mat
    // Grid every 9.525 mm (6.35 x 1.5): the first line at x = round(30 + 9.525) + 0.5 covers
    // pixel 39 (colour index 1: $FFE0E0E0 at 80 % over the mat surface).
    const uint32_t g = Pixel(img, 40, 50 + 100);
    EXPECT_LT(qRed(g), 0xF0);
    EXPECT_TRUE(PixelNear(img, 44, 50 + 100, 0xFFF0F0F0, 2));
}

TEST_F(PageDrawerTest, PrintMarginsVeilTheUnprintableBorder)
{
    UserPaperSize() = MakePaperSize(100, 100, true);
    UserPaperSize().Margins = TRectF(10, 10, 10, 10);
    TPageDrawer d;
    d.ApplyCurrPageMediaSettings();
    QImage img = BlankImage(120, 120, 0xFFFFFFFF);
    QPainter p(&img);
    d.SetCanvas(&p, TMatrixObj::Create(1.0f, 1.0f, 10.0f, 10.0f));
    d.DrawPrintMargins(false);
    p.end();
    EXPECT_TRUE(PixelNear(img, 15, 60, 0xFFF4F4F4, 3)); // the border: $70E0E0E0 over white
    EXPECT_TRUE(PixelNear(img, 60, 60, 0xFFFFFFFF, 0)); // the printable area stays clear
}

TEST_F(PageDrawerTest, GridLinesSnapWithHalvesToEven)
{
    // The view puts the lines at x = 4.5, 8.5, 12.5 pixels: rounded halves to even, the lines sit
    // on pixel centres 4.5, 8.5 and 12.5 (columns 4, 8 and 12), not one column to the right.
    TPageDrawer d;
    QImage img = BlankImage(30, 30, 0xFFFFFFFF);
    QPainter p(&img);
    d.SetCanvas(&p, TMatrixObj::Create(1.0f, 1.0f, 0.5f, 0.0f));
    d.DrawGrid(TRectF(0, 0, 20, 20), 4, 1);
    p.end();
    for (int x : {4, 8, 12}) {
        EXPECT_LT(qRed(Pixel(img, x, 10)), 0xF8) << x;
        EXPECT_TRUE(PixelNear(img, x + 1, 10, 0xFFFFFFFF, 0)) << x;
    }
}
