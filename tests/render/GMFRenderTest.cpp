// Metafile renderer: records drawn at a view scale, clips limited to their image, canvas state kept.
// Probes sit well inside areas; fuzz 2 covers premultiplied rounding, 40 gradient interpolation.
#include "render/gmf/GMFClass.h"
#include "render/MetafileFixtures.h"
#include "render/gmf/GMFRenderClass.h"
#include "render/PixelProbe.h"
#include "render/canvas/RenderCanvas.h"
#include <gtest/gtest.h>
#include <QPainter>

using corvane::test::BlankImage;
using corvane::test::PixelNear;
using corvane::test::Square;

TEST(GMFRenderer, DrawsShapesAndImagesAtTheViewScale)
{
    TGMFMetafile gmf;
    gmf.AddShape(Square(1, 1, 5, 5), 0xFFFF0000, true, nullptr, nullptr, nullptr);
    auto pen = std::make_unique<TStrokeBrush>();
    pen->Color = 0xFF000000;
    pen->Thickness = 1;
    gmf.AddShape(Square(10, 1, 20, 5), 0, true, nullptr, std::move(pen), nullptr);
    QImage pic(4, 4, QImage::Format_ARGB32_Premultiplied);
    pic.fill(QColor(0, 0, 255));
    // 4 x 4 pixels over 8 x 8 mm at (1, 10), clipped to its left half.
    gmf.AddImage(TSharedBM::Create(pic), {{1, 10}, {2, 0}, {0, 2}}, Square(1, 10, 5, 18), true);
    // A later record is not clipped.
    gmf.AddShape(Square(7, 10, 9, 12), 0xFF00FF00, true, nullptr, nullptr, nullptr);

    QImage img = BlankImage(100, 100, 0xFFFFFFFF);
    TGMFRenderer r;
    r.Render(&gmf, &img, 4); // 4 pixels per millimetre
    EXPECT_TRUE(PixelNear(img, 12, 12, 0xFFFF0000, 2));
    EXPECT_TRUE(PixelNear(img, 30, 30, 0xFFFFFFFF, 2));
    EXPECT_TRUE(PixelNear(img, 40, 4, 0xFF000000, 2));  // stroke on the top side (y = 1 mm)
    EXPECT_TRUE(PixelNear(img, 60, 12, 0xFFFFFFFF, 2)); // inside the unfilled outline
    EXPECT_TRUE(PixelNear(img, 10, 56, 0xFF0000FF, 2)); // picture inside the clip
    EXPECT_TRUE(PixelNear(img, 28, 56, 0xFFFFFFFF, 2)); // picture outside the clip
    EXPECT_TRUE(PixelNear(img, 32, 44, 0xFF00FF00, 2)); // later record
}

TEST(GMFRenderer, GradientFillFollowsItsFrame)
{
    TGMFMetafile gmf;
    auto grad = std::make_unique<TBrush>();
    grad->Kind = TBrushKind::Gradient;
    grad->Gradient.Points = {{0xFF0000FF, 0}, {0xFFFF0000, 1}};
    const TPosVector frame{{0, 0}, {20, 0}, {0, 10}};
    gmf.AddShape(Square(0, 0, 20, 10), 0, true, std::move(grad), nullptr, &frame);
    QImage img = BlankImage(100, 50, 0xFFFFFFFF);
    TGMFRenderer().Render(&gmf, &img, 5);
    EXPECT_TRUE(PixelNear(img, 2, 25, 0xFF0000FF, 40));
    EXPECT_TRUE(PixelNear(img, 97, 25, 0xFFFF0000, 40));
}

TEST(GMFRenderer, NothingToDrawLeavesTheCanvasAsItWas)
{
    QImage img = BlankImage(20, 20, 0xFFFFFFFF);
    QPainter p(&img);
    p.translate(3, 4);
    const QTransform before = p.transform();
    TGMFRenderer r;
    r.Render(nullptr, &p, 2);
    EXPECT_EQ(p.transform(), before);
    TGMFMetafile gmf;
    auto pen = std::make_unique<TStrokeBrush>();
    TGMFShapeObj* s = gmf.AddShape(Square(0, 0, 5, 5), 0xFF000000, true, nullptr, std::move(pen), nullptr);
    s->FShapePath.reset(); // a record without a path draws nothing, not even its stroke
    r.Render(&gmf, &p, 2);
    EXPECT_EQ(p.transform(), before);
    p.end();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_TRUE(PixelNear(img, x, y, 0xFFFFFFFF, 0));
    r.Render(&gmf, static_cast<TRenderCanvas*>(nullptr), 1);
    r.Render(&gmf, static_cast<QImage*>(nullptr), 1);
}

TEST(GMFRenderer, CallersRenderCanvasKeepsItsMatrix)
{
    QImage img = BlankImage(40, 40, 0xFFFFFFFF);
    TRenderCanvas canvas(&img);
    TMatrix m;
    m.m31 = 10; // shifted 10 pixels right
    canvas.SetMatrix(m);
    TGMFMetafile gmf;
    gmf.AddShape(Square(0, 0, 5, 5), 0xFFFF0000, true, nullptr, nullptr, nullptr);
    TGMFRenderer().Render(&gmf, &canvas, 2);
    EXPECT_EQ(canvas.GetMatrix(), m);
    EXPECT_TRUE(PixelNear(img, 15, 5, 0xFFFF0000, 2));
    EXPECT_TRUE(PixelNear(img, 5, 5, 0xFFFFFFFF, 2));
}
