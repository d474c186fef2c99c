// Graphics layer drawing context, pens, bitmaps and matrix conversions. Pixel probes sit inside
// filled areas or on pixel-centred lines; a fuzz of 2 covers premultiplied rounding.
#include "foundation/geometry/PosVector.h"
#include "render/gl/GLGraphics.h"
#include "render/PixelProbe.h"
#include "render/canvas/RenderCanvas.h"
#include <QPainter>
#include <QRegion>
#include <functional>
#include <utility>
#include <vector>

using corvane::test::BlankImage;
using corvane::test::Pixel;
using corvane::test::PixelNear;

namespace {

constexpr uint32_t kGLGraphicsRed = 0xFFFF0000, kBlue = 0xFF0000FF, kNone = 0;

// The bounding box of the pixels with any alpha.
QRect PaintedBox(const QImage& img)
{
    // Starts as a null rectangle, and uniting a null rectangle with a pixel gives that pixel. An
    // image with nothing painted therefore returns an empty box.
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 0)
                box |= QRect(x, y, 1, 1);
    return box;
}

std::unique_ptr<TGLBitmap> Bitmap(int w, int h, uint32_t fill = 0)
{
    auto b = std::make_unique<TGLBitmap>();
    b->SetSize(w, h);
    b->Clear(fill);
    return b;
}

} // namespace

TEST(GLGraphics, PenJoinAndDashFollowWidthStyleAndScale)
{
    // Pen conversion works without a painter, and the custom dash then keeps its unscaled lengths
    // 4 and 5.
    TGLGraphics none(nullptr, false);
    TGLPen pen(kGLGraphicsRed, 2.4f);
    EXPECT_EQ(none.PenToStroke(pen).Join, TStrokeJoin::Bevel);
    // The join changes between 2.4 and 2.5: the thinner line is bevelled, and 2.5 itself is
    // already mitred.
    pen.PenWidth = 2.5f;
    EXPECT_EQ(none.PenToStroke(pen).Join, TStrokeJoin::Miter);
    pen.DashStyle = dsMedDash;
    EXPECT_EQ(none.PenToStroke(pen).Dash, TStrokeDash::Solid);
    pen.DashStyle = dsDash;
    EXPECT_EQ(none.PenToStroke(pen).Dash, TStrokeDash::Dash);
    pen.DashStyle = dsDot;
    EXPECT_EQ(none.PenToStroke(pen).Dash, TStrokeDash::Dot);
    pen.DashStyle = dsLongDash;
    EXPECT_EQ(none.PenToStroke(pen).CustomDash, (std::vector<float>{4, 5})); // no canvas

    struct Case {
        double scale;
        std::vector<float> dash;
    } cases[] = {{1, {4, 5}}, {2, {8, 10}}, {1.5, {6, 8}}}; // Round(7.5) = 8, Round(6) = 6
    for (const auto& k : cases) {
        QImage img = BlankImage(10, 10);
        // The device pixel ratio is what CanvasScale reports, and pen still has the dsLongDash
        // style set above.
        img.setDevicePixelRatio(k.scale);
        QPainter p(&img);
        TGLGraphics gr(&p, false);
        EXPECT_FLOAT_EQ(gr.CanvasScale(), float(k.scale));
        const TStrokeBrush s = gr.PenToStroke(pen);
        EXPECT_EQ(s.Dash, TStrokeDash::Custom);
        EXPECT_EQ(s.CustomDash, k.dash) << k.scale;
        EXPECT_EQ(s.DashOffset, 0.0f);
    }
    TGLPen solid(kBlue, 3);
    solid.DashStyle = dsDot;
    // Sets colour and width and also resets the dash, so the earlier dsDot does not carry over.
    solid.SetSolidPen(kGLGraphicsRed, 1);
    EXPECT_EQ(solid.DashStyle, dsSolid);
    EXPECT_EQ(solid.PenCol, kGLGraphicsRed);
}

TEST(GLGraphics, IntegerShapesDrawThroughPixelCentres)
{
    QImage img = BlankImage(40, 40);
    {
        // gr borrows p, so p is declared first and destroyed last; leaving the block ends the
        // painting before the pixels are read.
        QPainter p(&img);
        TGLGraphics gr(&p, false);
        TGLPen pen(kGLGraphicsRed, 1);
        gr.IntDrawLine(&pen, TPoint(2, 5), TPoint(20, 5));
        gr.IntFillRect(kBlue, TRect(10, 10, 15, 15));
        gr.IntDrawRect(&pen, TRect(20, 20, 30, 30));
        gr.IntDrawLine(&pen, TPoint(1, 1), TPoint(1, 1)); // nothing
    }
    // A 1-pixel line through the centres of row 5: row 5 fully painted, rows 4 and 6 untouched.
    EXPECT_TRUE(PixelNear(img, 10, 5, kGLGraphicsRed, 2));
    EXPECT_TRUE(PixelNear(img, 10, 4, kNone, 0));
    EXPECT_TRUE(PixelNear(img, 10, 6, kNone, 0));
    // Filled rectangles cover whole pixels, right and bottom exclusive.
    EXPECT_TRUE(PixelNear(img, 10, 10, kBlue, 0));
    EXPECT_TRUE(PixelNear(img, 14, 14, kBlue, 0));
    EXPECT_TRUE(PixelNear(img, 15, 12, kNone, 0));
    EXPECT_TRUE(PixelNear(img, 12, 15, kNone, 0));
    // Rectangle outline on the pixels of its edges.
    EXPECT_TRUE(PixelNear(img, 25, 20, kGLGraphicsRed, 2));
    // Unlike a fill, the outline includes the right edge itself: x = 30 is painted, and the inside
    // at (25, 25) is not.
    EXPECT_TRUE(PixelNear(img, 30, 25, kGLGraphicsRed, 2));
    EXPECT_TRUE(PixelNear(img, 25, 25, kNone, 0));
    EXPECT_TRUE(PixelNear(img, 1, 1, kNone, 0));
}

TEST(GLGraphics, DashedRectangleIsFourLines)
{
    // Each edge starts its own dot pattern, so all four corners carry a dot.
    QImage img = BlankImage(40, 40);
    {
        QPainter p(&img);
        TGLGraphics gr(&p, false);
        TGLPen pen(kGLGraphicsRed, 1);
        pen.DashStyle = dsDot;
        gr.IntDrawRect(&pen, TRect(5, 5, 30, 27));
    }
    // The points are corners or pixels right beside one. Alpha above 100 of 255 asks for a visible
    // dot without requiring full coverage.
    for (auto [x, y] : {std::pair{5, 5}, {29, 5}, {5, 27}, {30, 5}, {30, 26}})
        EXPECT_GT(qAlpha(img.pixel(x, y)), 100) << x << "," << y;
}

TEST(GLGraphics, NothingDrawsWithoutColourPenOrExtent)
{
    QImage img = BlankImage(20, 20);
    {
        QPainter p(&img);
        TGLGraphics gr(&p, false);
        // The colour decides: with colour 0 this pen draws nothing, although its width is 3.
        TGLPen clear(0, 3);
        gr.FillRect(0, TRectF(0, 0, 20, 20));
        // Left equals right here, and top equals bottom in the ellipse below, so neither has an
        // area.
        gr.FillRect(kGLGraphicsRed, TRectF(5, 5, 5, 15));
        gr.FillEllipse(kGLGraphicsRed, TRectF(5, 5, 15, 5));
        gr.DrawRect(&clear, TRectF(2, 2, 18, 18));
        gr.DrawLine(nullptr, TPointF(0, 0), TPointF(20, 20));
        gr.FillPolygon(kGLGraphicsRed, TGLPolygon{{0, 0}, {10, 10}});
        gr.DrawPolygon(&clear, TGLPolygon{{0, 0}});
        gr.DrawPath(&clear, nullptr);
        TGLPath empty;
        gr.FillPath(kGLGraphicsRed, &empty);
        // An empty string draws no background either, even with a background colour given.
        gr.DrawText(QString(), TPointF(10, 10), kGLGraphicsRed, 0, 0, 0, kBlue);
    }
    EXPECT_TRUE(PaintedBox(img).isEmpty());
    TGLGraphics none(nullptr, false);
    none.FillRect(kGLGraphicsRed, TRectF(0, 0, 5, 5));
    float w = 1, h = 1;
    EXPECT_FALSE(none.MeasureText("x", w, h));
    EXPECT_EQ(w, 0.0f);
}

TEST(GLGraphics, PathsAndPolygonsFillAndStroke)
{
    QImage img = BlankImage(60, 60);
    {
        QPainter p(&img);
        TGLGraphics gr(&p, false);
        TGLPath path;
        path.AddRectangle(TRectF(5, 5, 25, 25));
        gr.FillPath(kGLGraphicsRed, &path);
        TGLPen pen(kBlue, 2);
        gr.DrawPolygon(&pen, TGLPolygon{{35, 35}, {55, 35}, {55, 55}});
        gr.FillPolygon(kGLGraphicsRed, TGLPolygon{{35, 5}, {55, 5}, {55, 25}, {35, 25}});
        // Brush and stroke each keep their own last colour: the red fill that came after the
        // polygon outline did not change the blue stroke.
        EXPECT_EQ(gr.RenderCanvas()->Brush().Color, kGLGraphicsRed);
        EXPECT_EQ(gr.RenderCanvas()->Stroke().Color, kBlue);
    }
    EXPECT_TRUE(PixelNear(img, 15, 15, kGLGraphicsRed, 0));
    EXPECT_TRUE(PixelNear(img, 45, 15, kGLGraphicsRed, 0));
    EXPECT_TRUE(PixelNear(img, 45, 35, kBlue, 2)); // the polygon is closed: its top edge
    EXPECT_TRUE(PixelNear(img, 45, 45, kBlue, 2)); // closing edge along the diagonal
    // (50, 40) lies inside the triangle, about 7 pixels from the diagonal and 5 from the top edge,
    // well clear of the 2-pixel stroke.
    EXPECT_TRUE(PixelNear(img, 50, 40, kNone, 0)); // not filled
}

TEST(GLGraphics, TextIsAnchoredByItsOutlineBounds)
{
    // Bottom centre on Pt: checked on the painted pixels' box, whatever the glyph widths are.
    QImage img = BlankImage(200, 100);
    {
        QPainter p(&img);
        TGLGraphics gr(&p, false);
        gr.SetCurrFont(QString(), 30, 0);
        gr.DrawText("HHHH", TPointF(100, 60), kGLGraphicsRed, 0, 1, 2, 0);
    }
    const QRect box = PaintedBox(img);
    ASSERT_FALSE(box.isEmpty());
    // bottom() is the last painted row, so 1 is added to get the lower edge as a coordinate. The
    // horizontal centre below adds 1 to right() for the same reason.
    EXPECT_NEAR(box.bottom() + 1, 60, 1.5); // antialiased edge: within 1.5 px
    EXPECT_NEAR((box.left() + box.right() + 1) / 2.0, 100, 1.5);

    // A background fills the outline's box under the text.
    QImage bg = BlankImage(200, 100);
    {
        QPainter p(&bg);
        TGLGraphics gr(&p, false);
        gr.SetCurrFont(QString(), 30, 0);
        gr.DrawText("HHHH", TPointF(100, 60), kGLGraphicsRed, 0, 1, 2, kBlue);
    }
    EXPECT_EQ(PaintedBox(bg), box);
    // Counts pure blue pixels, which shows that the background is visible around the letters.
    // 32-bit rows in QImage have no padding, so the pixels can be read as one run.
    EXPECT_GT(std::count_if(reinterpret_cast<const uint32_t*>(bg.constBits()),
                            reinterpret_cast<const uint32_t*>(bg.constBits()) + bg.width() * bg.height(),
                            [](uint32_t c) { return c == 0xFF0000FF; }),
              0);
}

TEST(GLGraphics, TextRotationBelowHalfADegreeIsIgnored)
{
    // Ten letters make the line long enough for a tiny turn to change pixels at its ends.
    const auto draw = [](float angle) {
        QImage img = BlankImage(300, 120);
        QPainter p(&img);
        TGLGraphics gr(&p, false);
        gr.SetCurrFont(QString(), 30, 0);
        gr.DrawText("HHHHHHHHHH", TPointF(150, 60), kGLGraphicsRed, angle, 1, 1, 0);
        p.end();
        return img;
    };
    const QImage flat = draw(0);
    // Half a degree is 0.5 * pi / 180 = 0.00873 rad, so 0.008 is drawn flat and 0.009 is turned.
    EXPECT_EQ(draw(0.008f), flat);
    EXPECT_NE(draw(0.009f), flat);
}

TEST(GLGraphics, FontStateKeepsValuesForEmptyArguments)
{
    QImage img = BlankImage(10, 10);
    QPainter p(&img);
    TGLGraphics gr(&p, false);
    gr.SetCurrFont("DejaVu Sans", 20, 0);
    // The empty name and the size of 0 leave the earlier values in place, and the style reads back
    // as 0 although 3 is passed here.
    gr.SetCurrFont(QString(), 0, 3);
    QString name;
    float size = 0;
    int32_t style = 9;
    gr.GetCurrFont(name, size, style);
    EXPECT_EQ(name, "DejaVu Sans");
    EXPECT_EQ(size, 20.0f);
    EXPECT_EQ(style, 0);
    TGLGraphics none(nullptr, false);
    // Without a painter the outputs are overwritten with empty values; the earlier name and size
    // do not survive.
    none.GetCurrFont(name, size, style);
    EXPECT_TRUE(name.isEmpty());
    EXPECT_EQ(size, 0.0f);
}

TEST(GLGraphics, CreateFromBitmapOwnsItsPainter)
{
    EXPECT_EQ(TGLGraphics::CreateFromBitmap(nullptr), nullptr);
    TGLBitmap empty;
    EXPECT_EQ(TGLGraphics::CreateFromBitmap(&empty), nullptr);
    auto bm = Bitmap(30, 20);
    {
        auto gr = TGLGraphics::CreateFromBitmap(bm.get());
        ASSERT_NE(gr, nullptr);
        EXPECT_EQ(gr->ViewBounds(), MakeBoundsXY(0, 0, 30, 20));
        ASSERT_NE(gr->StockPen(), nullptr);
        EXPECT_EQ(gr->StockPen()->PenCol, 0xFF000000u);
        EXPECT_EQ(gr->StockPen()->PenWidth, 1.0f);
        gr->IntFillRect(kGLGraphicsRed, TRect(0, 0, 10, 10));
    }
    EXPECT_TRUE(PixelNear(*bm->BM(), 5, 5, kGLGraphicsRed, 0));
    QImage img = BlankImage(5, 5);
    QPainter p(&img);
    TGLGraphics gr(&p, false);
    // The bounds for a painter passed in from outside are 8000 x 8000 here, not the 5 x 5 of the
    // image.
    EXPECT_EQ(gr.ViewBounds(), MakeBoundsXY(0, 0, 8000, 8000));
}

TEST(GLGraphics, BitmapsDrawBlendCloneAndRelease)
{
    auto dst = Bitmap(20, 20);
    auto src = Bitmap(5, 5, kGLGraphicsRed);
    // The 5 x 5 source at (2, 3) covers columns 2 to 6 and rows 3 to 7, so (6, 7) is its last
    // pixel and (7, 8) is outside.
    dst->Draw(2, 3, src.get());
    EXPECT_TRUE(PixelNear(*dst->BM(), 2, 3, kGLGraphicsRed, 0));
    EXPECT_TRUE(PixelNear(*dst->BM(), 6, 7, kGLGraphicsRed, 0));
    EXPECT_TRUE(PixelNear(*dst->BM(), 7, 8, kNone, 0));
    dst->Blend(10, 10, src.get(), 0.5f);
    EXPECT_TRUE(PixelNear(*dst->BM(), 12, 12, 0x80FF0000, 2));
    TGLBitmap none;
    dst->Draw(0, 0, &none); // empty source: nothing
    dst->Draw(0, 0, nullptr);

    // The clone has its own pixels: clearing dst afterwards leaves the red in copy.
    auto copy = dst->Clone();
    dst->Clear(kBlue);
    EXPECT_TRUE(PixelNear(*copy->BM(), 2, 3, kGLGraphicsRed, 0));
    EXPECT_EQ(copy->Bounds(), TRect(0, 0, 20, 20));

    QImage* before = copy->BM();
    copy->SetSize(20, 20); // same size: kept
    EXPECT_EQ(copy->BM(), before);
    EXPECT_TRUE(PixelNear(*copy->BM(), 2, 3, kGLGraphicsRed, 0));
    copy->SetSize(8, 4);
    EXPECT_EQ(copy->GetWidth(), 8);
    EXPECT_EQ(copy->GetHeight(), 4);

    // Ownership of the image passes to the caller, and the bitmap is left as if it had no size.
    std::unique_ptr<QImage> released = copy->ReleaseBM();
    ASSERT_NE(released, nullptr);
    EXPECT_EQ(copy->BM(), nullptr);
    EXPECT_EQ(copy->GetWidth(), 0);
    EXPECT_EQ(copy->Bounds(), TRect(0, 0, 0, 0));
}

TEST(GLGraphics, GrayFrostGivesHalfAlphaGrey)
{
    auto bm = Bitmap(3, 1);
    // A dark and a white pixel end up equal, so the result does not depend on their colour; the
    // third pixel stays transparent as Bitmap created it.
    bm->BM()->setPixel(0, 0, 0xFF123456);
    bm->BM()->setPixel(1, 0, 0xFFFFFFFF);
    bm->GrayFrost();
    const auto* line = reinterpret_cast<const uint32_t*>(bm->BM()->constScanLine(0));
    EXPECT_EQ(line[0], 0x80777777u); // alpha 128, grey 119 in every colour channel
    EXPECT_EQ(line[1], 0x80777777u);
    EXPECT_EQ(line[2], 0x00000000u);
}

TEST(GLGraphics, SharedBitmapReplaceHandsBackThePrevious)
{
    auto first = Bitmap(2, 2);
    TGLBitmap* raw = first.get();
    ISharedGLBMRef s = TSharedGLBM::Create(std::move(first));
    EXPECT_EQ(s->BM(), raw);
    // Ownership of the first bitmap comes back through old, so raw still points to a live object,
    // and the shared object now owns the new one.
    std::unique_ptr<TGLBitmap> old = s->ReplaceBM(Bitmap(3, 3));
    EXPECT_EQ(old.get(), raw);
    EXPECT_EQ(s->BM()->GetWidth(), 3);
}

TEST(GLGraphics, BitmapDrawingIsNearestPixelWithAlpha)
{
    auto bm = Bitmap(2, 1);
    bm->BM()->setPixel(0, 0, kGLGraphicsRed);
    bm->BM()->setPixel(1, 0, kBlue);
    QImage img = BlankImage(20, 10);
    {
        QPainter p(&img);
        TGLGraphics gr(&p, false);
        // Each source pixel becomes 10 columns wide, so the seam lies between x = 9 and x = 10.
        // Smoothing would mix red and blue there, and the tolerance of 0 would catch it.
        gr.DrawBitmap(bm.get(), TRect(0, 0, 2, 1), TRect(0, 0, 20, 10), 1);
    }
    EXPECT_TRUE(PixelNear(img, 9, 5, kGLGraphicsRed, 0)); // no blend at the seam
    EXPECT_TRUE(PixelNear(img, 10, 5, kBlue, 0));
    QImage img2 = BlankImage(20, 10);
    {
        QPainter p(&img2);
        TGLGraphics gr(&p, false);
        gr.IntDrawBitmap(bm.get(), 5, 2, 1);
        gr.AffineDrawBitmap(bm.get(), TPosVector{}, 1);
    }
    EXPECT_TRUE(PixelNear(img2, 5, 2, kGLGraphicsRed, 0));
    EXPECT_TRUE(PixelNear(img2, 6, 2, kBlue, 0));
    EXPECT_TRUE(PixelNear(img2, 4, 2, kNone, 0));
}

// The bitmap's painter clips to the whole bitmap: Qt's raster engine then draws thin lines
// straight into the pixels (without a clip it goes through span lists at about twice the work).
TEST(GLGraphics, BitmapPainterClipsToTheWholeBitmap)
{
    auto bm = Bitmap(30, 20);
    auto gr = TGLGraphics::CreateFromBitmap(bm.get());
    ASSERT_NE(gr, nullptr);
    ASSERT_TRUE(gr->Canvas()->hasClipping());
    EXPECT_EQ(gr->Canvas()->clipBoundingRect(), QRectF(0, 0, 30, 20));
    EXPECT_EQ(gr->Canvas()->clipRegion(), QRegion(0, 0, 30, 20));
}

// Whatever the bitmap's painter draws, it gives the pixels an unclipped painter gives: thin lines
// solid and dashed, opaque and translucent, running up and down, off the edges; wide strokes,
// fills, pictures through a matrix, a picture in a clip path and drawing after the path was popped.
TEST(GLGraphics, BitmapDrawingKeepsThePixelsOfAnUnclippedPainter)
{
    constexpr int W = 160, H = 120;
    TPathData zigzag; // long segments up and down, some past the bitmap's edges
    {
        // A fixed seed gives the same line in every run. The multiplication below may overflow,
        // which is well defined for unsigned numbers: they wrap.
        uint32_t seed = 2026;
        auto next = [&](float range) {
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits divided by 2^24 give a number from 0 up to but not including 1,
            // which is spread from -0.1 to 0.9 of the range. A range of 192, as for x in the loop
            // below, gives about -19 to 173, past both edges of the 160-pixel width.
            return float(seed >> 8) / float(1u << 24) * range - range * 0.1f;
        };
        // Braces evaluate their elements from left to right, so x takes its number before y with
        // every compiler.
        zigzag.MoveTo({next(W), next(H)});
        for (int i = 0; i < 40; ++i)
            zigzag.LineTo({next(W * 1.2f), next(H * 1.2f)});
    }
    TPathData star;
    // The outline crosses itself and winds twice around the middle, so the two fill rules give
    // different results there.
    star.MoveTo({80, 10});
    star.LineTo({110, 110});
    star.LineTo({20, 45});
    star.LineTo({140, 45});
    star.LineTo({50, 110});
    star.ClosePath();
    TPathData curve;
    curve.MoveTo({5, 100});
    curve.CurveTo({40, -30}, {120, 160}, {155, 20});
    TPathData clip;
    clip.MoveTo({30, 20});
    clip.LineTo({130, 30});
    clip.LineTo({90, 100});
    clip.ClosePath();
    QImage picture(16, 16, QImage::Format_ARGB32_Premultiplied);
    // The format holds premultiplied colour, and setPixel stores the value as given. At (15, 0)
    // red is 240 with alpha 64 + 15 * 6 = 154, more than the format may hold, so qPremultiply
    // scales it down.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            picture.setPixel(x, y, qPremultiply(qRgba(x * 16, y * 16, 128, 64 + (x + y) * 6)));

    auto stroke = [](uint32_t colour, float width, std::vector<float> dash) {
        TStrokeBrush b;
        b.Color = colour;
        b.Thickness = width;
        // An empty list means a solid line and leaves the brush's dash settings at their defaults.
        if (!dash.empty())
            b.SetCustomDash(std::move(dash), 0.5f);
        return b;
    };
    // The lambdas take the canvas as an argument, so the same drawing code runs on the bitmap's
    // painter and on the reference painter. They hold the paths and the picture by reference, so
    // these have to outlive the list.
    const std::vector<std::pair<const char*, std::function<void(TRenderCanvas&)>>> cases = {
        {"thin solid line", [&](TRenderCanvas& rc) { rc.DrawPath(&zigzag, stroke(0xFF203040, 1, {}), 1); }},
        {"thin dashed line",
         [&](TRenderCanvas& rc) {
             rc.DrawPath(&zigzag, stroke(0xFF000000, 1, {3.1f, 1.55f}), 1);
         }},
        {"translucent dashed line",
         [&](TRenderCanvas& rc) {
             rc.DrawPath(&zigzag, stroke(0x80C02010, 1, {2, 1}), 0.7f);
         }},
        {"hairline under a pixel", [&](TRenderCanvas& rc) { rc.DrawPath(&curve, stroke(0xFF0000FF, 0.5f, {}), 1); }},
        {"wide round stroke",
         [&](TRenderCanvas& rc) {
             TStrokeBrush b = stroke(0xC000A000, 6, {});
             b.Join = TStrokeJoin::Round;
             rc.DrawPath(&curve, b, 1);
         }},
        {"fills, both rules",
         [&](TRenderCanvas& rc) {
             rc.FillPath(&star, 0xFF3060FF, 1, true);
             rc.FillPath(&star, 0x80FF6000, 0.5f, false);
         }},
        {"picture through a matrix",
         [&](TRenderCanvas& rc) {
             TMatrix m;
             m.m11 = 4.2f;
             m.m12 = 1.3f;
             m.m21 = -1.1f;
             m.m22 = 3.7f;
             m.m31 = 60;
             m.m32 = 10;
             const TRectF r(0, 0, 16, 16);
             rc.DrawBitmapAffine(&picture, r, r, m, 0.8f);
         }},
        {"a clipped picture, lines after it",
         [&](TRenderCanvas& rc) {
             // The triangle limits the drawing up to PopClip, which has to bring back the clip
             // that was there before: the magenta line after it runs past the triangle.
             rc.ClipPath(&clip, true);
             TMatrix m;
             m.m11 = m.m22 = 9;
             rc.DrawBitmapAffine(&picture, TRectF(0, 0, 16, 16), TRectF(0, 0, 16, 16), m, 1);
             rc.FillPath(&star, 0xFF00C0C0, 1, true);
             rc.DrawPath(&zigzag, stroke(0xFF000000, 1, {2, 1}), 1);
             rc.PopClip();
             rc.DrawPath(&zigzag, stroke(0xFFFF00FF, 1, {}), 1);
         }},
    };
    for (const auto& [name, draw] : cases) {
        SCOPED_TRACE(name);
        auto bm = Bitmap(W, H, 0xFFFFFFFF);
        {
            auto gr = TGLGraphics::CreateFromBitmap(bm.get());
            ASSERT_NE(gr, nullptr);
            draw(*gr->RenderCanvas());
        }
        QImage plain = BlankImage(W, H, 0xFFFFFFFF);
        {
            QPainter p(&plain);
            // The reference gets antialiasing and smooth pixmaps but no clip, so a difference in
            // the pixels would point to the way the bitmap's painter is set up.
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            TGLGraphics gr(&p, false);
            draw(*gr.RenderCanvas());
        }
        const QImage& got = *bm->BM();
        int differing = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                differing += got.pixel(x, y) != plain.pixel(x, y);
        EXPECT_EQ(differing, 0);
        EXPECT_NE(got, BlankImage(W, H, 0xFFFFFFFF)); // something was drawn
    }
}
