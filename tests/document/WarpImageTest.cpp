// Warped pictures: the colour blend, both triangle rasterisers, triangle clipping, picture meshes
// through a warp chain, and the regular warp mesh with its stream.
#include "document/warp/WarpChain.h"
#include "document/warp/WarpClipMesh.h"
#include "document/warp/WarpCone2D.h"
#include "document/warp/WarpCoons.h"
#include "document/warp/WarpMesh.h"
#include "platform/Stream.h"
#include "support/Near.h"

#include <QImage>
#include <QPainter>
#include <cmath>

using corvane::test::Near;

namespace {

QImage Blank(int w, int h, uint32_t c = 0)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

// Each pixel a different opaque colour: x in red, y in green.
QImage Gradient(int w, int h)
{
    QImage img = Blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, 0xFF000000u | uint32_t(x & 255) << 16 | uint32_t(y & 255) << 8);
    return img;
}

int WarpImageCountPixels(const QImage& img, uint32_t c)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) == c;
    return n;
}

TVertexArray Trig(TPointF a, TPointF b, TPointF c)
{
    // Texture coordinates equal to the positions: an identity mapping.
    return {TVertex2{a.X, a.Y, a.X, a.Y}, TVertex2{b.X, b.Y, b.X, b.Y}, TVertex2{c.X, c.Y, c.X, c.Y}};
}

} // namespace

TEST(WarpPixels, BlendIsExactPerChannel)
{
    for (uint32_t w : {0u, 1u, 77u, 128u, 255u})
        EXPECT_EQ(BlendARGB(0x12345678, 0x12345678, w), 0x12345678u);
    EXPECT_EQ(BlendARGB(0xFFFFFFFF, 0x00000000, 255), 0xFFFFFFFFu);
    EXPECT_EQ(BlendARGB(0xFFFFFFFF, 0x00000000, 0), 0x00000000u);
    // 255 * 128 / 255 = 128 and 128 * 128 / 255 = 64.25, truncated to 64.
    EXPECT_EQ(BlendARGB(0x00FF0080, 0x00000000, 128), 0x00800040u);
    EXPECT_EQ(BlendARGB(0x00000000, 0xFF000000, 128), 0x7F000000u);
}

TEST(WarpPixels, TrianglesOffTheBitmapOrFlatPaintNothing)
{
    const QImage src = Blank(8, 8, 0xFF00FF00);
    const TPixelData s = TPixelData::MapConst(src);
    for (bool precise : {false, true}) {
        QImage dst = Blank(20, 20);
        const TPixelData d = TPixelData::Map(dst);
        auto draw = [&](const TVertexArray& t) {
            precise ? DrawTexturedTrianglePrecise(t, s, d, true) : DrawTexturedTriangle(t, s, d, true);
        };
        draw(Trig({-10, 2}, {-2, 5}, {-6, 9})); // left of the bitmap
        draw(Trig({2, -10}, {8, -3}, {5, -1})); // above it
        if (!precise)
            draw(Trig({1, 5}, {9, 5}, {15, 5})); // no height: no scanline
        EXPECT_EQ(WarpImageCountPixels(dst, 0), 400) << precise;
        // Across the right edge: only inside pixels, nothing written out of bounds.
        draw(Trig({10, 2}, {60, 10}, {10, 18}));
        const int painted = 400 - WarpImageCountPixels(dst, 0);
        EXPECT_GT(painted, 60) << precise;
        EXPECT_LT(painted, 10 * 17 + 20) << precise;
    }
}

TEST(WarpPixels, BothRasterisersCoverTheSameTriangle)
{
    // A right triangle of legs 40: 800 pixels of area. The two rasterisers sample differently (pixel
    // centres against corners, inclusive span ends), so their counts agree within an edge's worth.
    const QImage src = Blank(4, 4, 0xFF336699);
    const TPixelData s = TPixelData::MapConst(src);
    QImage a = Blank(64, 64), b = Blank(64, 64);
    const TVertexArray t{TVertex2{10, 10, 1, 1}, TVertex2{50, 10, 2, 1}, TVertex2{10, 50, 1, 2}};
    DrawTexturedTriangle(t, s, TPixelData::Map(a), false);
    DrawTexturedTrianglePrecise(t, s, TPixelData::Map(b), false);
    const int na = WarpImageCountPixels(a, 0xFF336699), nb = WarpImageCountPixels(b, 0xFF336699);
    EXPECT_TRUE(Near(na, 800, 90)) << na;
    EXPECT_TRUE(Near(nb, 800, 90)) << nb;
    EXPECT_TRUE(Near(na, nb, 90));
}

TEST(WarpPixels, IdentityTextureCopiesThePicture)
{
    const QImage src = Gradient(64, 64);
    const TPixelData s = TPixelData::MapConst(src);
    QImage dst = Blank(64, 64);
    const TPixelData d = TPixelData::Map(dst);
    // Two triangles over the whole square, texture = position (pixel centres at +0.5).
    DrawTexturedTriangle(Trig({0, 0}, {64, 0}, {0, 64}), s, d, false);
    DrawTexturedTriangle(Trig({64, 64}, {64, 0}, {0, 64}), s, d, false);
    int wrong = 0;
    for (int y = 2; y < 62; ++y)
        for (int x = 2; x < 62; ++x)
            wrong += dst.pixel(x, y) != src.pixel(x, y);
    EXPECT_EQ(wrong, 0);
}

TEST(WarpClip, InsideOutsideAndCutTriangles)
{
    const TClipRectD R{0, 0, 100, 100};
    TRawTrigList out;
    const TVertexArray inside{TVertex2{10, 10, 1, 2}, TVertex2{90, 20, 3, 4}, TVertex2{30, 80, 5, 6}};
    TClippedMesh::AddRawClippedTrigTo(&out, inside, R);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::memcmp(&out[0].VA, &inside, sizeof inside), 0);
    out.clear();
    TClippedMesh::AddRawClippedTrigTo(&out, Trig({120, 10}, {150, 20}, {130, 80}), R);
    EXPECT_TRUE(out.empty());
    TClippedMesh::AddRawClippedTrigTo(nullptr, inside, R); // no list: nothing, no crash

    // Cut by the right side: a fan whose texture coordinates follow the uncut triangle's mapping.
    const TVertexArray cut{TVertex2{50, 10, 0, 0}, TVertex2{150, 50, 200, 0}, TVertex2{50, 90, 0, 160}};
    TClippedMesh::AddRawClippedTrigTo(&out, cut, R);
    ASSERT_GE(out.size(), 2u);
    double area = 0;
    for (const TRawTrig& t : out) {
        for (const auto& v : t.VA) {
            EXPECT_LE(v.x, 100.001f);
            // The affine map of the source triangle: u = 2 (x - 50), v = 2 (y - 10) - (x - 50) * 0.8... solved:
            // u depends on x only along the base; check against barycentric reconstruction instead.
            const double e1x = 100, e1y = 40, e2x = 0, e2y = 80, det = e1x * e2y - e2x * e1y;
            const double dx = v.x - 50.0, dy = v.y - 10.0;
            const double b = (dx * e2y - e2x * dy) / det, c = (e1x * dy - dx * e1y) / det;
            EXPECT_TRUE(Near(v.u, b * 200, 0.05)) << v.x << "," << v.y;
            EXPECT_TRUE(Near(v.v, c * 160, 0.05)) << v.x << "," << v.y;
        }
        area += 0.5 * std::fabs((t.VA[1].x - t.VA[0].x) * (t.VA[2].y - t.VA[0].y) -
                                (t.VA[2].x - t.VA[0].x) * (t.VA[1].y - t.VA[0].y));
    }
    // The part left of x = 100: a trapezoid of heights 80 and 40 over 50 units.
    EXPECT_TRUE(Near(area, 50 * (80 + 40) / 2.0, 0.5));
}

TEST(WarpPictureMesh, GridThroughAPlainMeshWarpCoversThePicture)
{
    auto coon = TRefPtr<TWarpShapeCoon>::Adopt(static_cast<TWarpShapeCoon*>(TWarpShapeCoon::NewInstance()));
    const TBounds2D src = MakeBoundsXY(0, 0, 100, 50);
    coon->RecalcJtmFromSrc(src);
    coon->ResetPreset(1);
    coon->SetJobJTM(PosVecInverse(coon->SrcJTM()));
    auto st = MakeRef<TWarpStack>();
    EXPECT_FALSE(st->BuildRawTrigMeshForImg(200, 100, false, IdentityPosVector, true, 0));
    st->PushWarp(coon.Detach());
    EXPECT_FALSE(st->BuildRawTrigMeshForImg(0, 0, false, IdentityPosVector, true, 0));
    // Picture pixels to job millimetres: 200 x 100 pixels over the 100 x 50 mm source.
    const TPosVector pix{{0, 0}, {0.5f, 0}, {0, 0.5f}};
    auto trigs = st->BuildRawTrigMeshForImg(200, 100, false, pix, true, 0);
    ASSERT_TRUE(trigs);
    EXPECT_EQ(trigs->size(), 800u);
    const TBounds2D b = TWarpStack::CalcTrigBounds(trigs.get());
    EXPECT_TRUE(Near(b.Min, TPointF{0, 0}, 1e-3));
    EXPECT_TRUE(Near(b.Max, TPointF{100, 50}, 1e-3));
    EXPECT_EQ(TWarpStack::CalcTrigBounds(nullptr), InvalidBounds);

    // The texture: the picture at its own resolution, placed back on the source.
    const QImage pic = Gradient(200, 100);
    QImage tex;
    TPosVector jtm;
    ASSERT_TRUE(TWarpStack::CalcImageWarpedTexture(pic, IdentityPosVector, 1, 3000, trigs.get(), tex, jtm));
    EXPECT_EQ(tex.width(), 202);
    EXPECT_EQ(tex.height(), 102);
    EXPECT_TRUE(Near(PosVecToPt(jtm, {1, 1}), TPointF{0, 0}, 1e-3));
    EXPECT_TRUE(Near(PosVecToPt(jtm, {201, 101}), TPointF{100, 50}, 1e-3));
    // Bilinear fetches at exact texel centres lean to the next texel (16.16 rounding): within one.
    const QRgb t = tex.pixel(1 + 150, 1 + 70);
    EXPECT_TRUE(Near(qRed(t), 150, 1));
    EXPECT_TRUE(Near(qGreen(t), 70, 1));
    // Never larger than the limit per side.
    ASSERT_TRUE(TWarpStack::CalcImageWarpedTexture(pic, IdentityPosVector, 100, 500, trigs.get(), tex, jtm));
    EXPECT_LE(tex.width(), 502);
    EXPECT_FALSE(TWarpStack::CalcImageWarpedTexture(QImage(), IdentityPosVector, 1, 3000, trigs.get(), tex, jtm));
    EXPECT_TRUE(tex.isNull());
}

TEST(WarpPictureMesh, RenderClipsToTheView)
{
    TRawTrigList trigs{{Trig({0, 0}, {64, 0}, {0, 64})}, {Trig({64, 64}, {64, 0}, {0, 64})}};
    QImage canvas = Blank(40, 40, 0xFFFFFFFF);
    QPainter p(&canvas);
    TWarpStack::RenderWarpedImageClipped(&p, MakeBoundsXY(0, 0, 64, 64), MakeBoundsXY(10, 10, 30, 30), &trigs,
                                         Blank(64, 64, 0xFFFF0000), nullptr, true, 1);
    p.end();
    EXPECT_EQ(canvas.pixel(20, 20), 0xFFFF0000u);
    EXPECT_EQ(canvas.pixel(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.pixel(35, 35), 0xFFFFFFFFu);
}

TEST(WarpGridMesh, WindingFilterPicksTheFacesOfTheCup)
{
    const TBounds2D src = MakeBoundsXY(0, 0, 100, 100);
    auto identity = [](const TPointF& p) { return p; };
    auto mirrored = [](const TPointF& p) { return TPointF{100 - p.X, p.Y}; };
    const QImage pic = Blank(32, 32, 0xFF0000FF);
    struct Case {
        bool mirror;
        int winding;
        bool paints;
    } cases[] = {{false, 0, true}, {false, 1, true}, {false, -1, false}, {true, 1, false}, {true, -1, true}};
    for (const auto& c : cases) {
        auto m = MakeRef<TWarpMesh>(src, IdentityPosVector,
                                    c.mirror ? TWarpPointFunc(mirrored) : TWarpPointFunc(identity), 4);
        QImage dst = Blank(120, 120);
        m->WarpImageTo(pic, dst, TMatrixObj::Create(), true, c.winding, 0);
        EXPECT_EQ(WarpImageCountPixels(dst, 0xFF0000FF) > 5000, c.paints) << c.mirror << " " << c.winding;
    }
}

TEST(WarpGridMesh, ConePreviewSizeAndStream)
{
    auto cone = TRefPtr<TWarpShapeCone2D>::Adopt(static_cast<TWarpShapeCone2D*>(TWarpShapeCone2D::NewInstance()));
    cone->SetWarpData({80, 60, 100, 120, 20});
    cone->RecalcJtmFromSrc(MakeBoundsXY(0, 0, 120, 40));
    cone->RecalcState();
    TWarpShapeCone2D* c = cone.Get();
    auto m = MakeRef<TWarpMesh>(
        c->SrcBounds(), c->SrcJTM(), [c](const TPointF& p) { return c->PureWarpPtFunc(p); }, 40);
    EXPECT_EQ(m->Count(), 40);
    EXPECT_EQ(m->MeshPts().size(), 41u * 41u);
    // The artwork's middle arc is 120 mm long; its top and bottom edges are the longer arcs.
    EXPECT_GT(m->DstSize().X, 119);
    EXPECT_LT(m->DstSize().X, 135);
    EXPECT_TRUE(Near(m->DstSize().Y, 40, 0.5));

    TMemoryStream ms;
    m->SaveToStream(&ms);
    EXPECT_EQ(ms.Size(), 84 + 41 * 41 * 8);
    ms.SetPosition(0);
    auto back = TWarpMesh::LoadMeshFromStream(&ms);
    ASSERT_TRUE(back);
    TMemoryStream again;
    back->SaveToStream(&again);
    EXPECT_EQ(again.Data(), ms.Data());
    // Truncated points, a count above the limit, and a point count that does not fit load nothing.
    const QByteArray good = ms.Data();
    auto patched = [&](int offset, int32_t value) {
        QByteArray b = good;
        std::memcpy(b.data() + offset, &value, 4);
        return b;
    };
    for (const QByteArray& bad : {good.left(good.size() - 1), patched(16, 10001), patched(12, 42), patched(0, 0)}) {
        TMemoryStream s(bad);
        auto blank = TWarpMesh::CreateBlank();
        EXPECT_FALSE(blank->LoadFromStream(&s));
        EXPECT_TRUE(blank->MeshPts().empty());
    }
    QImage tex;
    TPosVector jtm;
    EXPECT_TRUE(m->CalcImageWarpTexture(Gradient(120, 40), IdentityPosVector, 2, 3000, true, 0, tex, jtm));
    EXPECT_GT(WarpImageCountPixels(tex, 0), 0); // transparent outside the bent band
    EXPECT_LT(WarpImageCountPixels(tex, 0), tex.width() * tex.height());
}

TEST(WarpPixels, SpansStartingBeyondTheIntegerRangeKeepTheirTexture)
{
    // Texel 0 black, texel 1 white; u falls from 1e6 at the far left to 0.5 at x = 0, so every pixel
    // drawn near x = 0 is black or clamped to the left texel. Rows near the top start left of
    // -2^31 px, where the span's start is clamped and skipped in one step.
    QImage src = Blank(2, 1);
    src.setPixel(0, 0, 0xFF000000u);
    src.setPixel(1, 0, 0xFFFFFFFFu);
    const TPixelData s = TPixelData::MapConst(src);
    for (bool bilinear : {false, true}) {
        QImage dst = Blank(16, 16);
        const TVertexArray t{TVertex2{-3e9f, 0, 1e6f + 0.5f, 0.5f}, TVertex2{3e9f, 0, -1e6f + 0.5f, 0.5f},
                             TVertex2{0, 20, 0.5f, 0.5f}};
        DrawTexturedTriangle(t, s, TPixelData::Map(dst), bilinear);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 16; ++x)
                EXPECT_EQ(dst.pixel(x, y), 0xFF000000u) << x << "," << y << " bilinear " << bilinear;
    }
}
