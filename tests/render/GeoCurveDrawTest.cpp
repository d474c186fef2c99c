// Stroking geometry curves: every piece of a visible contour is drawn, contours outside the clip
// bounds are skipped. Probes sit on the middle of 4-pixel strokes, away from antialiased edges.
#include "curves/GeoCurveClass.h"
#include "render/PixelProbe.h"
#include "render/canvas/RenderCanvas.h"

using corvane::test::BlankImage;
using corvane::test::PixelNear;

namespace {
constexpr uint32_t kGeoCurveDrawRed = 0xFFFF0000, kGeoCurveDrawNone = 0x00000000;
}

TEST(GeoCurveDraw, StrokesVisibleContoursWithTheCanvasPen)
{
    TGeoCurve g;
    g.BeginUpdate(1e-4f);
    g.RawAddBox(MakeBoundsXY(10, 10, 50, 50));
    g.RawAddCircle({75, 30}, 15);
    g.RawAddBox(MakeBoundsXY(200, 200, 220, 220)); // outside the clip bounds
    g.EndUpdate();
    QImage img = BlankImage(100, 60);
    {
        TRenderCanvas c(&img);
        c.SetPen(kGeoCurveDrawRed, 4);
        g.DrawTo(&c, MakeBoundsXY(0, 0, 100, 60), nullptr);
    }
    EXPECT_TRUE(PixelNear(img, 30, 10, kGeoCurveDrawRed, 2)) << "top edge";
    EXPECT_TRUE(PixelNear(img, 10, 30, kGeoCurveDrawRed, 2)) << "closing chord";
    EXPECT_TRUE(PixelNear(img, 30, 30, kGeoCurveDrawNone, 2)) << "inside stays empty";
    EXPECT_TRUE(PixelNear(img, 90, 30, kGeoCurveDrawRed, 2)) << "circle, right";
    EXPECT_TRUE(PixelNear(img, 75, 15, kGeoCurveDrawRed, 2)) << "circle, top";
    EXPECT_TRUE(PixelNear(img, 75, 30, kGeoCurveDrawNone, 2));
}
