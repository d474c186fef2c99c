// Layered pictures: recordings replayed as layers on several threads and laid over the base in order
// give the same pixels for any number of threads, the direct drawing's pixels for one layer, and
// within rounding of it for many.
#include "render/gl/LayeredPicture.h"
#include "render/gl/PaintRecording.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

constexpr int kPictureSide = 200;

QImage WhitePicture()
{
    QImage img(kPictureSide, kPictureSide, QImage::Format_ARGB32_Premultiplied);
    img.fill(0xFFFFFFFF);
    return img;
}

// As the preview's graphics set its painter up.
void PreparePreviewPainter(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setClipRect(QRect(0, 0, kPictureSide, kPictureSide));
}

// Shape i of a dense seeded drawing: thin dashed and solid polylines across the whole picture,
// translucent and opaque fills, overlapping many times over.
void DrawDenseShape(QPainter& p, int i)
{
    std::mt19937 rng(uint32_t(1234 + i));
    std::uniform_real_distribution<double> at(-10, kPictureSide + 10);
    QPainterPath path;
    path.moveTo(at(rng), at(rng));
    for (int k = 0; k < 6; ++k)
        path.lineTo(at(rng), at(rng));
    const QColor colour = QColor::fromRgb(int(rng() % 256), int(rng() % 256), int(rng() % 256), i % 3 ? 255 : 110);
    switch (i % 3) {
    case 0:
        path.closeSubpath();
        p.fillPath(path, colour);
        break;
    case 1: {
        QPen pen(colour, 0.6);
        pen.setStyle(Qt::DashLine);
        p.strokePath(path, pen);
        break;
    }
    default:
        p.strokePath(path, QPen(colour, 1.7));
        break;
    }
}

QImage DrawnDirectly(int Shapes)
{
    QImage img = WhitePicture();
    QPainter p(&img);
    PreparePreviewPainter(p);
    for (int i = 0; i < Shapes; ++i)
        DrawDenseShape(p, i);
    return img;
}

// The same shapes as layers of PerLayer shapes, replayed on Threads threads.
QImage DrawnInLayers(int Shapes, int PerLayer, int Threads, int* Layers = nullptr)
{
    TLayeredPicture picture(WhitePicture(), Threads);
    for (int first = 0; first < Shapes; first += PerLayer) {
        auto rec = std::make_unique<TPaintRecording>(WhitePicture());
        {
            QPainter p(rec.get());
            PreparePreviewPainter(p);
            for (int i = first; i < std::min(Shapes, first + PerLayer); ++i)
                DrawDenseShape(p, i);
        }
        EXPECT_TRUE(rec->Faithful());
        EXPECT_TRUE(rec->SourceOverOnly());
        picture.Add(std::move(rec));
    }
    if (Layers)
        *Layers = picture.Layers();
    QImage img = picture.Finish();
    EXPECT_TRUE(picture.Ready());
    EXPECT_LE(picture.Threads(), Threads);
    return img;
}

int MaxChannelDifference(const QImage& A, const QImage& B)
{
    int most = 0;
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x) {
            const QRgb a = A.pixel(x, y), b = B.pixel(x, y);
            for (int shift = 0; shift < 32; shift += 8)
                most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
        }
    return most;
}

} // namespace

TEST(LayeredPicture, OneLayerIsTheDirectDrawing)
{
    int layers = 0;
    EXPECT_EQ(DrawnInLayers(60, 60, 3, &layers), DrawnDirectly(60));
    EXPECT_EQ(layers, 1);
}

TEST(LayeredPicture, ThePixelsDependOnTheLayersNotOnTheThreads)
{
    const QImage one = DrawnInLayers(300, 17, 1);
    for (const int threads : {2, 3, 8}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(DrawnInLayers(300, 17, threads), one);
    }
}

TEST(LayeredPicture, ManyLayersDifferFromTheDirectDrawingOnlyByRounding)
{
    // 300 shapes over 200 x 200 pixels: each pixel lies under dozens of blends.
    const QImage direct = DrawnDirectly(300);
    for (const int perLayer : {1, 7, 50}) {
        SCOPED_TRACE(perLayer);
        const QImage layered = DrawnInLayers(300, perLayer, 4);
        EXPECT_NE(layered, WhitePicture());
        // A few levels in 255 (1, 2 and 3 here), where a layer laid wrongly is off by far more.
        EXPECT_LE(MaxChannelDifference(layered, direct), 4);
    }
}

TEST(LayeredPicture, LayOverIsSourceOverRoundedToTheNearest)
{
    struct TCase {
        QRgb Dest, Layer, Expected;
    };
    const TCase cases[] = {
        {0xFFFFFFFF, 0x00000000, 0xFFFFFFFF}, // clear: nothing changes
        {0xFFFFFFFF, 0xFF102030, 0xFF102030}, // opaque: replaces
        {0xFFFFFFFF, 0x80000000, 0xFF7F7F7F}, // half black over white: 255 * 127 / 255
        {0xFF204060, 0x40201008, 0xFF384050}, // red 0x20 + 0x20 * 191 / 255 = 32 + 23.97, blue 8 + 71.9
        {0x00000000, 0x80402010, 0x80402010}, // over clear: the layer
        {0x80808080, 0x80808080, 0xC0C0C0C0}, // 128 + 128 * 127 / 255 = 128 + 63.75
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(QString::number(c.Layer, 16).toStdString());
        QImage dest(3, 2, QImage::Format_ARGB32_Premultiplied), layer(3, 2, QImage::Format_ARGB32_Premultiplied);
        dest.fill(c.Dest);
        layer.fill(c.Layer);
        TLayeredPicture::LayOver(dest, layer);
        EXPECT_EQ(reinterpret_cast<const QRgb*>(dest.constScanLine(1))[2], c.Expected);
    }
}

TEST(LayeredPicture, LayOverGivesEachPixelItsOwnChannelsSum)
{
    // Runs of clear pixels between others, rows of widths not a multiple of four, and pixels whose
    // channels pass their alpha (the sum of a channel then runs into the next, as it always did).
    uint32_t seed = 11;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 4;
    };
    auto div255 = [](uint32_t x) {
        x += 128;
        return (x + (x >> 8)) >> 8;
    };
    for (const int w : {1, 3, 4, 7, 13, 64}) {
        SCOPED_TRACE(w);
        QImage dest(w, 9, QImage::Format_ARGB32_Premultiplied), layer(w, 9, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < dest.height(); ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t a = next() & 0xFF, da = next() & 0xFF;
                const uint32_t kind = next() % 8;
                uint32_t sp = 0;
                if (kind == 1)
                    sp = 0xFF000000u | (next() & 0xFFFFFF);
                else if (kind == 2)
                    sp = next() | (next() << 24); // channels past alpha
                else if (kind >= 3)
                    sp = (a << 24) | ((next() % (a + 1)) << 16) | ((next() % (a + 1)) << 8) | (next() % (a + 1));
                reinterpret_cast<QRgb*>(layer.scanLine(y))[x] = sp;
                reinterpret_cast<QRgb*>(dest.scanLine(y))[x] =
                    kind == 7 ? next() | (next() << 24)
                              : (da << 24) | ((next() % (da + 1)) << 16) | ((next() % (da + 1)) << 8) | (next() % (da + 1));
            }
        QImage expected = dest.copy();
        for (int y = 0; y < dest.height(); ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t sp = reinterpret_cast<const QRgb*>(layer.constScanLine(y))[x];
                QRgb& d = reinterpret_cast<QRgb*>(expected.scanLine(y))[x];
                if (sp == 0)
                    continue;
                const uint32_t inv = 255 - (sp >> 24);
                uint32_t out = 0;
                for (int shift = 0; shift < 32; shift += 8)
                    out |= (((sp >> shift) & 0xFF) + div255(((d >> shift) & 0xFF) * inv)) << shift;
                d = out;
            }
        TLayeredPicture::LayOver(dest, layer);
        for (int y = 0; y < dest.height(); ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(reinterpret_cast<const QRgb*>(dest.constScanLine(y))[x],
                          reinterpret_cast<const QRgb*>(expected.constScanLine(y))[x])
                    << x << "," << y;
    }
}

TEST(LayeredPicture, AnotherCompositionModeIsSaid)
{
    TPaintRecording rec(WhitePicture());
    {
        QPainter p(&rec);
        p.fillRect(QRect(0, 0, 10, 10), Qt::red);
        EXPECT_TRUE(rec.SourceOverOnly());
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillRect(QRect(2, 2, 4, 4), Qt::red);
    }
    EXPECT_FALSE(rec.SourceOverOnly());
}

TEST(LayeredPicture, DroppedUnfinishedItEnds)
{
    // Dropped with layers queued and under way: the threads stop between two calls and are joined.
    auto picture = std::make_unique<TLayeredPicture>(WhitePicture(), 2);
    for (int layer = 0; layer < 40; ++layer) {
        auto rec = std::make_unique<TPaintRecording>(WhitePicture());
        {
            QPainter p(rec.get());
            PreparePreviewPainter(p);
            for (int i = 0; i < 200; ++i)
                DrawDenseShape(p, layer * 200 + i);
        }
        picture->Add(std::move(rec));
    }
    EXPECT_FALSE(picture->Ready());
    picture.reset();
}
