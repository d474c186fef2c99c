// Render canvas: fill rules, gradients on the unit square, clip stack, bitmaps through a matrix.
// Probes sit well inside filled areas, so antialiasing does not reach them; the fuzz of 2 covers
// rounding in premultiplied pixels, the larger fuzz of gradient probes covers interpolation.
#include "render/canvas/RenderCanvas.h"
#include "render/MetafileFixtures.h"
#include "render/PixelProbe.h"
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <cmath>
#include <cstring>
#include <random>

using corvane::test::BlankImage;
using corvane::test::PixelNear;
using corvane::test::Pixel;
using corvane::test::SquarePath;

namespace {

constexpr uint32_t kRenderCanvasRed = 0xFFFF0000, kRenderCanvasBlue = 0xFF0000FF, kRenderCanvasNone = 0x00000000;

TMatrix UnitTo(float x, float y, float w, float h)
{
    TMatrix m;
    m.m11 = w;
    m.m22 = h;
    m.m31 = x;
    m.m32 = y;
    return m;
}

TBrush TwoColourGradient(TGradientStyle style, float o0, float o1)
{
    TBrush b;
    b.Kind = TBrushKind::Gradient;
    b.Gradient.Style = style;
    b.Gradient.Points = {{kRenderCanvasRed, o0}, {kRenderCanvasBlue, o1}};
    return b;
}

} // namespace

TEST(RenderCanvas, SameOrientationHoleShowsUnderEvenOddOnly)
{
    TPathData p = SquarePath(10, 10, 90, 90);
    p.AddPath(SquarePath(30, 30, 70, 70));
    for (bool winding : {false, true}) {
        QImage img = BlankImage(100, 100);
        {
            TRenderCanvas rc(&img);
            rc.FillPath(&p, kRenderCanvasRed, 1, winding);
        }
        EXPECT_TRUE(PixelNear(img, 20, 20, kRenderCanvasRed, 2)) << "winding " << winding;
        EXPECT_TRUE(PixelNear(img, 50, 50, winding ? kRenderCanvasRed : kRenderCanvasNone, 2)) << "winding " << winding;
        EXPECT_TRUE(PixelNear(img, 95, 95, kRenderCanvasNone, 2));
    }
}

TEST(RenderCanvas, FillGeometryIgnoresPointsOutsideAFigure)
{
    TPathData p;
    p.LineTo({50, 50}); // before any move-to
    p.MoveTo({0, 0});
    p.LineTo({10, 0});
    p.LineTo({10, 10});
    p.ClosePath();
    p.LineTo({100, 100}); // after a close
    const QPainterPath qp = TRenderCanvas::FillGeometry(p, true);
    EXPECT_EQ(qp.fillRule(), Qt::WindingFill);
    EXPECT_EQ(qp.boundingRect(), QRectF(0, 0, 10, 10));
    EXPECT_EQ(TRenderCanvas::FillGeometry(p, false).fillRule(), Qt::OddEvenFill);
}

namespace {

// Seeded paths of line figures of 1 to 12 points: repeated points, points near zero, closes,
// lines outside a figure, now and then a curve or a point that is not finite.
TPathData SeededLinePath(std::mt19937& rng)
{
    std::uniform_real_distribution<float> coord(-5.0f, 105.0f);
    std::uniform_int_distribution<int> pick(0, 99);
    const float tiny[] = {0.0f, 1e-13f, -1e-13f, 1e-30f};
    auto point = [&]() -> TPointF {
        const int k = pick(rng);
        if (k < 4)
            return {tiny[k], tiny[(k + 1) % 4]};
        return {coord(rng), coord(rng)};
    };
    TPathData p;
    const int figures = 1 + pick(rng) % 4;
    for (int f = 0; f < figures; ++f) {
        if (pick(rng) < 5)
            p.LineTo(point()); // outside a figure
        TPointF at = point();
        p.MoveTo(at);
        const int lines = pick(rng) % 12;
        for (int i = 0; i < lines; ++i) {
            const int k = pick(rng);
            if (k < 15)
                p.LineTo(at); // the point before again
            else if (k < 17)
                p.CurveTo(point(), point(), point());
            else if (k < 18)
                p.LineTo({std::nanf(""), 1.0f});
            else
                p.LineTo(at = point());
        }
        if (pick(rng) < 60)
            p.ClosePath();
    }
    return p;
}

QImage DrawnGeometry(const QPainterPath& qp, bool stroke)
{
    QImage img(110, 110, QImage::Format_ARGB32_Premultiplied);
    img.fill(0);
    QPainter c(&img);
    c.setRenderHint(QPainter::Antialiasing);
    if (stroke) {
        QPen pen(QColor(20, 40, 200), 1);
        pen.setStyle(Qt::DashLine);
        c.strokePath(qp, pen);
    } else {
        c.fillPath(qp, QColor(200, 30, 30));
    }
    return img;
}

} // namespace

TEST(RenderCanvas, FillGeometryOfLineFiguresIsThePointByPointPath)
{
    std::mt19937 rng(20261217);
    const int64_t wholeBefore = TRenderCanvas::FiguresAddedWhole();
    for (int n = 0; n < 3000; ++n) {
        const TPathData p = SeededLinePath(rng);
        const bool winding = n % 2 == 0;
        const QPainterPath got = TRenderCanvas::FillGeometry(p, winding);
        const QPainterPath want = TRenderCanvas::PointByPointFillGeometry(p, winding);
        ASSERT_EQ(got.fillRule(), want.fillRule()) << "path " << n;
        ASSERT_EQ(got.elementCount(), want.elementCount()) << "path " << n;
        for (int i = 0; i < got.elementCount(); ++i) {
            const QPainterPath::Element a = got.elementAt(i), b = want.elementAt(i);
            ASSERT_EQ(a.type, b.type) << "path " << n << " element " << i;
            ASSERT_EQ(std::memcmp(&a.x, &b.x, sizeof a.x), 0) << "path " << n << " element " << i;
            ASSERT_EQ(std::memcmp(&a.y, &b.y, sizeof a.y), 0) << "path " << n << " element " << i;
        }
        ASSERT_EQ(got.boundingRect(), want.boundingRect()) << "path " << n;
        if (n % 10 == 0) {
            for (bool stroke : {false, true})
                ASSERT_EQ(DrawnGeometry(got, stroke), DrawnGeometry(want, stroke)) << "path " << n << " stroke " << stroke;
        }
    }
    // The seeded paths include figures taken whole.
    EXPECT_GT(TRenderCanvas::FiguresAddedWhole(), wholeBefore);
}

TEST(RenderCanvas, FillGeometryTakesLineFiguresOfFivePointsWhole)
{
    auto figure = [](TPathData& p, int points, float y) {
        p.MoveTo({0, y});
        for (int i = 1; i < points; ++i)
            p.LineTo({float(i * 10), y + float(i % 2) * 5});
        p.ClosePath();
    };
    TPathData two;
    figure(two, 5, 0);
    figure(two, 7, 20);
    int64_t before = TRenderCanvas::FiguresAddedWhole();
    TRenderCanvas::FillGeometry(two, true);
    EXPECT_EQ(TRenderCanvas::FiguresAddedWhole() - before, 2);

    // A figure of four points (lineTo may mark the path convex) or a curve: point by point.
    TPathData small;
    figure(small, 5, 0);
    figure(small, 4, 20);
    TPathData curved;
    figure(curved, 6, 0);
    curved.CurveTo({1, 1}, {2, 2}, {3, 0});
    // A repeated point does not count: four points once it is dropped.
    TPathData repeated;
    repeated.MoveTo({0, 0});
    repeated.LineTo({10, 0});
    repeated.LineTo({10, 0});
    repeated.LineTo({10, 10});
    repeated.LineTo({0, 10});
    before = TRenderCanvas::FiguresAddedWhole();
    for (const TPathData* p : {&small, &curved, &repeated})
        TRenderCanvas::FillGeometry(*p, false);
    EXPECT_EQ(TRenderCanvas::FiguresAddedWhole(), before);
}

TEST(RenderCanvas, GradientFillNeedsAPathAndOpacity)
{
    QImage img = BlankImage(50, 50);
    TRenderCanvas rc(&img);
    TBrush b = TwoColourGradient(TGradientStyle::Linear, 0, 1);
    TPathData two;
    two.MoveTo({0, 0});
    two.LineTo({50, 50});
    EXPECT_FALSE(rc.FillPathLinearGradient(&two, true, &b, UnitTo(0, 0, 50, 50), 1));
    const TPathData sq = SquarePath(0, 0, 50, 50);
    EXPECT_FALSE(rc.FillPathLinearGradient(&sq, true, &b, UnitTo(0, 0, 50, 50), 0));
    EXPECT_FALSE(rc.FillPathRadialGradient(&sq, true, &b, UnitTo(0, 0, 50, 50), 1)); // wrong style
    TBrush solid = TBrush::MakeSolid(kRenderCanvasRed);
    EXPECT_FALSE(rc.FillPathLinearGradient(&sq, true, &solid, UnitTo(0, 0, 50, 50), 1));
    EXPECT_TRUE(PixelNear(img, 25, 25, kRenderCanvasNone, 0));
}

TEST(RenderCanvas, LinearGradientRunsAlongUnitSquareX)
{
    QImage img = BlankImage(100, 20);
    TBrush b = TwoColourGradient(TGradientStyle::Linear, 0.2f, 0.8f);
    const TPathData sq = SquarePath(0, 0, 100, 20);
    {
        TRenderCanvas rc(&img);
        EXPECT_TRUE(rc.FillPathLinearGradient(&sq, true, &b, UnitTo(0, 0, 100, 20), 1));
    }
    EXPECT_EQ(b.Gradient.StartPosition, TPointF(0, 0.5f));
    EXPECT_EQ(b.Gradient.StopPosition, TPointF(1, 0.5f));
    EXPECT_TRUE(PixelNear(img, 5, 10, kRenderCanvasRed, 2));
    EXPECT_TRUE(PixelNear(img, 18, 10, kRenderCanvasRed, 2));
    EXPECT_TRUE(PixelNear(img, 85, 10, kRenderCanvasBlue, 2));
    EXPECT_TRUE(PixelNear(img, 95, 10, kRenderCanvasBlue, 2));
    const QColor mid = img.pixelColor(50, 10);
    EXPECT_NEAR(mid.red(), 128, 20);
    EXPECT_NEAR(mid.blue(), 128, 20);
}

TEST(RenderCanvas, GradientFollowsTheMatrixAndOpacity)
{
    // A matrix that turns the axis vertical: the colour changes with y, not x.
    QImage img = BlankImage(20, 100);
    TBrush b = TwoColourGradient(TGradientStyle::Linear, 0, 1);
    TMatrix gm;
    gm.m11 = 0;
    gm.m12 = 100; // unit x -> canvas y
    gm.m21 = 20;
    gm.m22 = 0; // unit y -> canvas x
    const TPathData sq = SquarePath(0, 0, 20, 100);
    {
        TRenderCanvas rc(&img);
        EXPECT_TRUE(rc.FillPathLinearGradient(&sq, true, &b, gm, 0.5f));
    }
    // Alpha 255 * 0.5 truncated to 127. The colour moves 2.55 per pixel: 1.5 px from an end the
    // probe is within 4 of the end colour (fuzz 6 with the premultiplied rounding).
    EXPECT_TRUE(PixelNear(img, 10, 1, 0x7FFF0000, 6));
    EXPECT_TRUE(PixelNear(img, 10, 98, 0x7F0000FF, 6));
    EXPECT_EQ(Pixel(img, 2, 50), Pixel(img, 17, 50));
}

TEST(RenderCanvas, RadialGradientHasOffsetZeroOnTheRim)
{
    QImage img = BlankImage(100, 100);
    TBrush b = TwoColourGradient(TGradientStyle::Radial, 0, 1);
    const TPathData sq = SquarePath(0, 0, 100, 100);
    {
        TRenderCanvas rc(&img);
        TBrush unchanged = b;
        rc.FillPathGR(&sq, &unchanged, 1, UnitTo(0, 0, 100, 100), true);
        EXPECT_EQ(unchanged.Gradient.Style, TGradientStyle::Radial);
    }
    EXPECT_TRUE(PixelNear(img, 50, 50, kRenderCanvasBlue, 8)); // centre: offset 1
    EXPECT_TRUE(PixelNear(img, 2, 2, kRenderCanvasRed, 2));    // outside the circle: clamped rim colour
}

TEST(RenderCanvas, FillPathGRLeavesTheBrushAlone)
{
    QImage img = BlankImage(40, 40);
    TBrush b = TwoColourGradient(TGradientStyle::Linear, 0, 1);
    b.Gradient.StartPosition = TPointF(0, 0);
    b.Gradient.StopPosition = TPointF(0, 1);
    const TPathData sq = SquarePath(0, 0, 40, 40);
    TRenderCanvas rc(&img);
    rc.FillPathGR(&sq, &b, 1, UnitTo(0, 0, 40, 40), true);
    EXPECT_EQ(b.Gradient.StopPosition, TPointF(0, 1));
    // Axis along x of the unit square: 6.4 colour steps per pixel, so 1.5 px in is within 10 of red.
    EXPECT_TRUE(PixelNear(img, 1, 20, kRenderCanvasRed, 12));
    EXPECT_EQ(Pixel(img, 20, 2), Pixel(img, 20, 37));
    rc.FillPathGR(nullptr, &b, 1, UnitTo(0, 0, 40, 40), true);
    rc.FillPathGR(&sq, nullptr, 1, UnitTo(0, 0, 40, 40), true);
}

TEST(RenderCanvas, OrdinaryGradientFillIsPlacedOnThePathBounds)
{
    QImage img = BlankImage(100, 100);
    TBrush b = TwoColourGradient(TGradientStyle::Linear, 0, 1); // top to bottom by default
    const TPathData sq = SquarePath(20, 40, 80, 60);
    {
        TRenderCanvas rc(&img);
        rc.FillPath(&sq, b, 1, true);
    }
    EXPECT_TRUE(PixelNear(img, 50, 40, kRenderCanvasRed, 16));
    EXPECT_TRUE(PixelNear(img, 50, 59, kRenderCanvasBlue, 16));
    EXPECT_EQ(Pixel(img, 25, 50), Pixel(img, 75, 50));
}

TEST(RenderCanvas, ClipStackLimitsDrawingUntilPopped)
{
    QImage img = BlankImage(100, 100);
    TRenderCanvas rc(&img);
    rc.PopClip(); // nothing pushed: no effect
    EXPECT_EQ(rc.ClipCount(), 0);
    const TPathData left = SquarePath(0, 0, 50, 100), top = SquarePath(0, 0, 100, 50), all = SquarePath(0, 0, 100, 100);
    rc.ClipPath(&left, true);
    rc.ClipPath(&top, true);
    EXPECT_EQ(rc.ClipCount(), 2);
    rc.FillPath(&all, kRenderCanvasRed, 1, true);
    EXPECT_TRUE(PixelNear(img, 25, 25, kRenderCanvasRed, 2));
    EXPECT_TRUE(PixelNear(img, 75, 25, kRenderCanvasNone, 2));
    EXPECT_TRUE(PixelNear(img, 25, 75, kRenderCanvasNone, 2));
    rc.PopClip();
    rc.FillPath(&all, kRenderCanvasBlue, 1, true);
    EXPECT_TRUE(PixelNear(img, 25, 75, kRenderCanvasBlue, 2));
    EXPECT_TRUE(PixelNear(img, 75, 75, kRenderCanvasNone, 2));
    rc.ClipPath(&top, true);
    rc.ClearAllClipPaths();
    EXPECT_EQ(rc.ClipCount(), 0);
    rc.FillPath(&all, 0xFF00FF00, 1, true);
    EXPECT_TRUE(PixelNear(img, 75, 75, 0xFF00FF00, 2));
}

TEST(RenderCanvas, ClipHonoursItsFillRuleAndSurvivesStateRestore)
{
    QImage img = BlankImage(100, 100);
    TRenderCanvas rc(&img);
    TPathData ring = SquarePath(0, 0, 100, 100);
    ring.AddPath(SquarePath(25, 25, 75, 75));
    const int state = rc.SaveState();
    rc.ClipPath(&ring, false);
    TMatrix shift;
    shift.m31 = 1000; // pushed off the image
    rc.SetMatrix(shift);
    rc.RestoreState(state);
    EXPECT_EQ(rc.GetMatrix(), TMatrix());
    const TPathData all = SquarePath(0, 0, 100, 100);
    rc.FillPath(&all, kRenderCanvasRed, 1, true);
    EXPECT_TRUE(PixelNear(img, 10, 10, kRenderCanvasRed, 2));
    EXPECT_TRUE(PixelNear(img, 50, 50, kRenderCanvasNone, 2));
}

TEST(RenderCanvas, ClipUsesTheMatrixAtPushTime)
{
    QImage img = BlankImage(100, 100);
    TRenderCanvas rc(&img);
    TMatrix m;
    m.m31 = 50;
    rc.SetMatrix(m);
    const TPathData clip = SquarePath(0, 0, 50, 50); // device (50, 0)-(100, 50)
    rc.ClipPath(&clip, true);
    rc.SetMatrix(TMatrix());
    const TPathData all = SquarePath(0, 0, 100, 100);
    rc.FillPath(&all, kRenderCanvasRed, 1, true);
    EXPECT_TRUE(PixelNear(img, 75, 25, kRenderCanvasRed, 2));
    EXPECT_TRUE(PixelNear(img, 25, 25, kRenderCanvasNone, 2));
}

TEST(RenderCanvas, DrawBitmapAffineKeepsTheMatrix)
{
    QImage src = BlankImage(10, 10, kRenderCanvasBlue);
    QImage img = BlankImage(100, 100);
    TRenderCanvas rc(&img);
    TMatrix base;
    base.m31 = 5;
    base.m32 = 5;
    rc.SetMatrix(base);
    TMatrix tm;
    tm.m11 = 2;
    tm.m22 = 2;
    tm.m31 = 20;
    tm.m32 = 20;
    rc.DrawBitmapAffine(&src, TRectF(0, 0, 10, 10), TRectF(0, 0, 10, 10), tm, 1);
    EXPECT_EQ(rc.GetMatrix(), base);
    // TM first, then the base matrix: (0..10) -> (20..40) -> (25..45).
    EXPECT_TRUE(PixelNear(img, 35, 35, kRenderCanvasBlue, 2));
    EXPECT_TRUE(PixelNear(img, 22, 22, kRenderCanvasNone, 2));
    EXPECT_TRUE(PixelNear(img, 47, 47, kRenderCanvasNone, 2));
    rc.DrawBitmapAffine(nullptr, TRectF(0, 0, 10, 10), TRectF(0, 0, 10, 10), tm, 1);
}

TEST(RenderCanvas, DrawBitmapScalesWithOpacity)
{
    QImage src = BlankImage(2, 2, kRenderCanvasRed);
    QImage img = BlankImage(40, 40);
    {
        TRenderCanvas rc(&img);
        rc.DrawBitmap(&src, TRectF(0, 0, 2, 2), TRectF(10, 10, 30, 30), 0.5f, true);
    }
    EXPECT_TRUE(PixelNear(img, 20, 20, 0x80FF0000, 2));
    EXPECT_TRUE(PixelNear(img, 5, 5, kRenderCanvasNone, 0));
}

TEST(RenderCanvas, PenAndFillState)
{
    QImage img = BlankImage(10, 10);
    TRenderCanvas rc(&img);
    rc.SetPen(kRenderCanvasRed, 3);
    EXPECT_EQ(rc.Stroke().Color, kRenderCanvasRed);
    EXPECT_EQ(rc.Stroke().Thickness, 3.0f);
    EXPECT_EQ(rc.Stroke().Join, TStrokeJoin::Miter);
    EXPECT_EQ(rc.Stroke().Cap, TStrokeCap::Flat);
    EXPECT_EQ(rc.Stroke().Dash, TStrokeDash::Solid);
    rc.SetFill(kRenderCanvasBlue);
    EXPECT_EQ(rc.Brush().Kind, TBrushKind::Solid);
    EXPECT_EQ(rc.Brush().Color, kRenderCanvasBlue);
    const QPen pen = StrokeBrushToPen(rc.Stroke());
    EXPECT_EQ(pen.joinStyle(), Qt::MiterJoin);
    EXPECT_EQ(pen.capStyle(), Qt::FlatCap);
    EXPECT_EQ(pen.widthF(), 3.0);
}

TEST(RenderCanvas, StrokesAndRectangles)
{
    QImage img = BlankImage(60, 60);
    {
        TRenderCanvas rc(&img);
        rc.FillRect(TRect(0, 0, 10, 10), kRenderCanvasBlue);
        rc.DrawLine(TPointF(0, 30), TPointF(60, 30), kRenderCanvasRed, 4);
        const TPathData sq = SquarePath(40, 40, 55, 55);
        rc.DrawPath(&sq, 0xFF00FF00, 2, 1);
    }
    EXPECT_TRUE(PixelNear(img, 5, 5, kRenderCanvasBlue, 0));
    EXPECT_TRUE(PixelNear(img, 10, 5, kRenderCanvasNone, 0)); // right edge exclusive
    EXPECT_TRUE(PixelNear(img, 30, 30, kRenderCanvasRed, 2));
    EXPECT_TRUE(PixelNear(img, 30, 35, kRenderCanvasNone, 2));
    EXPECT_TRUE(PixelNear(img, 47, 40, 0xFF00FF00, 2));        // outline
    EXPECT_TRUE(PixelNear(img, 47, 47, kRenderCanvasNone, 2)); // not filled
}

TEST(RenderCanvas, BuildEllipseHasFourCubicQuarters)
{
    const auto p = TRenderCanvas::BuildEllipse(TRectF(0, 0, 100, 50));
    ASSERT_EQ(p->Count(), 14);
    EXPECT_EQ(p->Points(0).Point, TPointF(0, 25));
    EXPECT_EQ(p->Points(3).Point, TPointF(50, 0));
    EXPECT_EQ(p->Points(6).Point, TPointF(100, 25));
    EXPECT_EQ(p->Points(9).Point, TPointF(50, 50));
    EXPECT_EQ(p->Points(12).Point, TPointF(0, 25));
    EXPECT_EQ(p->Points(13).Kind, TPathPointKind::Close);
    // Control points 0.2761424 of the width (height) from the on-curve points.
    EXPECT_FLOAT_EQ(p->Points(2).Point.X, 50 - 27.61424f);
    EXPECT_FLOAT_EQ(p->Points(1).Point.Y, 25 - 13.80712f);
}

TEST(RenderCanvas, CanvasOverAPainterLeavesItBalanced)
{
    QImage img = BlankImage(20, 20);
    QPainter painter(&img);
    painter.setClipRect(0, 0, 10, 20);
    {
        TRenderCanvas rc(&painter);
        rc.SaveState();
        const TPathData top = SquarePath(0, 0, 20, 10);
        rc.ClipPath(&top, true);
        const TPathData all = SquarePath(0, 0, 20, 20);
        rc.FillPath(&all, kRenderCanvasRed, 1, true);
    }
    EXPECT_TRUE(painter.hasClipping());
    painter.fillRect(QRectF(0, 0, 20, 20), QColor::fromRgba(kRenderCanvasBlue));
    painter.end();
    EXPECT_TRUE(PixelNear(img, 5, 5, kRenderCanvasBlue, 0)); // the owner's clip is back
    EXPECT_TRUE(PixelNear(img, 5, 15, kRenderCanvasBlue, 0));
    EXPECT_TRUE(PixelNear(img, 15, 5, kRenderCanvasNone, 0));
}

// The owner may clip the painter after the canvas was made over it: a state restore or a
// matrix-drawn bitmap must not lift that clip, and the clip stack intersects it and gives it back.
TEST(RenderCanvas, OwnerClipSetLaterIsKept)
{
    const TPathData all = SquarePath(0, 0, 20, 20);
    for (int use = 0; use < 3; ++use) {
        QImage img = BlankImage(20, 20);
        QPainter painter(&img);
        {
            TRenderCanvas rc(&painter);
            painter.setClipRect(0, 0, 10, 20); // left half only
            if (use == 0) {
                rc.RestoreState(rc.SaveState());
            } else if (use == 1) {
                const QImage dot = BlankImage(1, 1, kRenderCanvasBlue);
                rc.DrawBitmapAffine(&dot, TRectF(0, 0, 1, 1), TRectF(0, 0, 1, 1), TMatrix(), 1);
            } else {
                const TPathData top = SquarePath(0, 0, 20, 10);
                rc.ClipPath(&top, true);
                rc.FillPath(&all, kRenderCanvasBlue, 1, true);
                rc.PopClip();
            }
            rc.FillPath(&all, kRenderCanvasRed, 1, true);
        }
        painter.end();
        EXPECT_TRUE(PixelNear(img, 5, 15, kRenderCanvasRed, 2)) << "case " << use;
        EXPECT_TRUE(PixelNear(img, 15, 5, kRenderCanvasNone, 2)) << "case " << use;
        EXPECT_TRUE(PixelNear(img, 15, 15, kRenderCanvasNone, 2)) << "case " << use;
    }
}

// A path of far more entries than the picture has pixels to show is filled and stroked plain (every
// pixel the colour or untouched, the entries counted), a short one keeps its antialiased edges.
TEST(RenderCanvas, PathsLongerThanThePictureShowsAreDrawnWithoutAntialiasing)
{
    struct Case {
        const char* name;
        int points;
        bool stroke;
        bool plain;
    } cases[] = {{"short fill", 200, false, false},
                 {"long fill", 20000, false, true},
                 {"short stroke", 200, true, false},
                 {"long stroke", 20000, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> d(0, 100);
        TPathData path;
        path.MoveTo(TPointF(d(rng), d(rng)));
        for (int i = 1; i < c.points; ++i)
            path.LineTo(TPointF(d(rng), d(rng)));
        path.ClosePath();
        QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        TRenderCanvas rc(&img);
        if (c.stroke)
            rc.DrawPath(&path, kRenderCanvasBlue, 1, 1);
        else
            rc.FillPath(&path, kRenderCanvasBlue, 1, false);
        // Within 2 of the colour or of white per channel (rounding of the stroker), else a blend.
        auto near = [](QRgb p, QRgb q) {
            return std::abs(qRed(p) - qRed(q)) <= 2 && std::abs(qGreen(p) - qGreen(q)) <= 2 &&
                   std::abs(qBlue(p) - qBlue(q)) <= 2;
        };
        int blends = 0, blue = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                blue += near(p, 0xFF0000FFu);
                blends += !near(p, 0xFF0000FFu) && !near(p, 0xFFFFFFFFu);
            }
        EXPECT_GT(blue, 0);
        EXPECT_EQ(blends == 0, c.plain) << blends << " blended pixels";
        EXPECT_EQ(rc.PlainPathEntries(), c.plain ? path.Count() : 0);
        EXPECT_TRUE(rc.Canvas()->testRenderHint(QPainter::Antialiasing)) << "the hint is put back";
    }
}

// Under a rectangle clip of the owner (the view's strip, the bitmap's bounds), a picture drawn in a
// pushed clip path sets only that path: the rectangle comes back as a rectangle when the path is
// popped, and drawing the picture (a saved and restored state) leaves the painter's clip as it is.
// Each clip path set costs a clip mask as large as the path.
TEST(RenderCanvas, AClippedPictureUnderARectangleSetsOnlyItsOwnClipPath)
{
    QImage img = BlankImage(100, 100);
    QPainter p(&img);
    p.setClipRect(QRect(10, 10, 80, 80));
    TRenderCanvas rc(&p);
    const TPathData left = SquarePath(0, 0, 50, 100), all = SquarePath(0, 0, 100, 100);
    QImage picture(4, 4, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor::fromRgba(kRenderCanvasRed));
    TMatrix m;
    m.m11 = m.m22 = 25; // the picture over the whole image
    rc.ClipPath(&left, true);
    rc.DrawBitmapAffine(&picture, TRectF(0, 0, 4, 4), TRectF(0, 0, 4, 4), m, 1);
    EXPECT_EQ(rc.ClipPathsSet(), 1);
    rc.PopClip();
    EXPECT_EQ(rc.ClipPathsSet(), 1);
    EXPECT_EQ(p.clipRegion(), QRegion(10, 10, 80, 80));
    rc.FillPath(&all, kRenderCanvasBlue, 1, true);
    p.end();
    EXPECT_TRUE(PixelNear(img, 30, 50, kRenderCanvasBlue, 2)); // drawn over the picture
    EXPECT_TRUE(PixelNear(img, 5, 50, kRenderCanvasNone, 2));  // outside the rectangle: nothing
    EXPECT_TRUE(PixelNear(img, 70, 95, kRenderCanvasNone, 2));
}

// A clip path pushed after a saved state still holds once that state is restored.
TEST(RenderCanvas, ClipPushedAfterASaveHoldsAfterItsRestore)
{
    QImage img = BlankImage(100, 100);
    QPainter p(&img);
    p.setClipRect(QRect(0, 0, 100, 100));
    TRenderCanvas rc(&p);
    const TPathData left = SquarePath(0, 0, 50, 100), all = SquarePath(0, 0, 100, 100),
                    band = SquarePath(0, 0, 100, 20);
    const int state = rc.SaveState();
    rc.ClipPath(&left, true);
    rc.RestoreState(state);
    rc.FillPath(&all, kRenderCanvasRed, 1, true);
    rc.PopClip();
    rc.FillPath(&band, kRenderCanvasBlue, 1, true);
    p.end();
    EXPECT_TRUE(PixelNear(img, 25, 50, kRenderCanvasRed, 2));
    EXPECT_TRUE(PixelNear(img, 75, 50, kRenderCanvasNone, 2));
    EXPECT_TRUE(PixelNear(img, 75, 10, kRenderCanvasBlue, 2)); // popped: the whole rectangle again
}
