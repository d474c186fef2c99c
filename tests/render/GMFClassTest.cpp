// Graphics metafile: adding records, sharing images, transforming and filtering records.
#include "render/gmf/GMFClass.h"
#include "render/MetafileFixtures.h"
#include "support/Near.h"
#include <gtest/gtest.h>
#include <QImage>

using corvane::test::Near;
using corvane::test::Square;

namespace {

// Each call builds its own QImage, so two calls with the same arguments give equal pixels that
// were never shared, which the sharing test needs.
ISharedBM GMFClassPicture(int w, int h, uint32_t argb)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // fromRgba keeps the alpha byte; the QColor(QRgb) constructor would ignore it and make the
    // picture opaque.
    img.fill(QColor::fromRgba(argb));
    return TSharedBM::Create(img);
}

std::unique_ptr<TStrokeBrush> GMFClassPen(float width)
{
    auto s = std::make_unique<TStrokeBrush>();
    s->Thickness = width;
    return s;
}

} // namespace

TEST(GraphicsMetafile, StartsEmptyAt300Dpi)
{
    TGMFMetafile gmf;
    EXPECT_EQ(gmf.Count(), 0);
    EXPECT_EQ(gmf.FPageSize, TPointF(0, 0));
    // The resolution is held in dots per millimetre: 300 / 25.4 = 11.811024.
    EXPECT_FLOAT_EQ(gmf.FOutputDPI, 11.811024f);
    EXPECT_EQ(gmf.GetGItems(0), nullptr);
}

TEST(GraphicsMetafile, AddShapeTakesPathBrushesAndGradientFrame)
{
    TGMFMetafile gmf;
    // Without a path nothing is added, even though a fill colour is given.
    EXPECT_EQ(gmf.AddShape(nullptr, 0xFFFF0000, true, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(gmf.Count(), 0);

    TGMFShapeObj* solid = gmf.AddShape(Square(0, 0, 1, 1), 0xFFFF0000, true, nullptr, nullptr, nullptr);
    ASSERT_TRUE(solid);
    ASSERT_TRUE(solid->FFillBrush);
    EXPECT_EQ(solid->FFillBrush->Kind, TBrushKind::Solid);
    EXPECT_EQ(solid->FFillBrush->Color, 0xFFFF0000u);
    EXPECT_TRUE(solid->FWindingFill);
    EXPECT_EQ(solid->FShapeType, TGmfShapeType::Default);

    // Colour 0 together with no brush means no fill, so the record keeps an empty fill brush and
    // just the stroke.
    TGMFShapeObj* outline = gmf.AddShape(Square(0, 0, 1, 1), 0, false, nullptr, GMFClassPen(0.5f), nullptr);
    EXPECT_FALSE(outline->FFillBrush);
    ASSERT_TRUE(outline->FStroke);

    // Six different numbers, so a swapped corner or coordinate in the stored frame would show.
    const TPosVector g{{1, 2}, {3, 4}, {5, 6}};
    auto grad = std::make_unique<TBrush>();
    grad->Kind = TBrushKind::Gradient;
    TGMFShapeObj* graded = gmf.AddShape(Square(0, 0, 1, 1), 0xFF00FF00, false, std::move(grad), nullptr, &g);
    EXPECT_EQ(graded->FFillBrush->Kind, TBrushKind::Gradient); // a given brush wins over the colour
    EXPECT_EQ(graded->FGradPva, g);
    EXPECT_EQ(gmf.Count(), 3);
    // An index outside 0 to Count() - 1 gives null. With three records, -1 and 3 are the nearest
    // wrong ones on either side.
    EXPECT_EQ(gmf.GetGItems(-1), nullptr);
    EXPECT_EQ(gmf.GetGItems(3), nullptr);
    // Records keep the order of adding, and the pointer AddShape returned is the stored record
    // itself.
    EXPECT_EQ(gmf.GetGItems(2), graded);
}

TEST(GraphicsMetafile, ImagesWithTheSamePixelsShareOneStoredBitmap)
{
    TGMFMetafile gmf;
    std::unique_ptr<TPathData> clip = Square(0, 0, 1, 1);
    // std::move is only a cast here. AddImage has to take the clip by rvalue reference and move
    // from it after its checks, since a by-value parameter would empty clip even on refusal.
    EXPECT_EQ(gmf.AddImage(nullptr, IdentityPosVector, std::move(clip), false), nullptr);
    EXPECT_TRUE(clip); // refused: the clip stays the caller's
    // A default-constructed bitmap is refused like a null one, and the same clip is offered again
    // to show that it survived the first refusal.
    EXPECT_EQ(gmf.AddImage(std::make_shared<TSharedBM>(), IdentityPosVector, std::move(clip), false), nullptr);
    EXPECT_TRUE(clip);

    TGMFImageObj* a = gmf.AddImage(GMFClassPicture(4, 2, 0xFF123456), IdentityPosVector, std::move(clip), true);
    ASSERT_TRUE(a);
    EXPECT_FALSE(clip);
    EXPECT_TRUE(a->FClipPath);
    EXPECT_TRUE(a->FClipWindingFill);
    TGMFImageObj* b = gmf.AddImage(GMFClassPicture(4, 2, 0xFF123456), IdentityPosVector, nullptr, false);
    // Both records hold the same bitmap pointer, although their pictures were built separately:
    // the match is made on the pixels.
    EXPECT_EQ(a->FSBM, b->FSBM);
    EXPECT_EQ(gmf.SharedImagesList().Count(), 1);
    a->SetImageRefID("Img1");
    // The name set through one record is read through the other, so it goes with the shared bitmap
    // and not with the record.
    EXPECT_EQ(b->ImageRefID(), "Img1");
}

TEST(GraphicsMetafile, ImageCornersWithAndWithoutFlip)
{
    TGMFMetafile gmf;
    // Pixels of 0.5 mm, picture 4 x 2 pixels at (10, 20).
    const TPosVector jtm{{10, 20}, {0.5f, 0}, {0, 0.5f}};
    TGMFImageObj* img = gmf.AddImage(GMFClassPicture(4, 2, 0xFF000000), jtm, nullptr, false);
    const TPosVector plain = img->CalcPva(false);
    EXPECT_EQ(plain.OriginPt, TPointF(10, 20));
    // CalcPva gives corner points, whereas the frame passed in holds steps per pixel: 10 + 4 * 0.5
    // = 12 across and 20 + 2 * 0.5 = 21 down.
    EXPECT_EQ(plain.WidthVec, TPointF(12, 20));
    EXPECT_EQ(plain.HeightVec, TPointF(10, 21));
    // Flipping starts at the bottom left corner and lets the height point to the top, so the two y
    // values 20 and 21 change places.
    const TPosVector flipped = img->CalcPva(true);
    EXPECT_EQ(flipped.OriginPt, TPointF(10, 21));
    EXPECT_EQ(flipped.WidthVec, TPointF(12, 21));
    EXPECT_EQ(flipped.HeightVec, TPointF(10, 20));
}

TEST(GraphicsMetafile, TransformMovesPathsGradientsClipsAndImageFrames)
{
    TGMFMetafile gmf;
    const TPosVector g{{0, 0}, {1, 0}, {0, 1}};
    TGMFShapeObj* s = gmf.AddShape(Square(0, 0, 1, 1), 0xFF000000, true, nullptr, GMFClassPen(0.25f), &g);
    TGMFImageObj* img = gmf.AddImage(GMFClassPicture(2, 2, 0xFF000000), IdentityPosVector, Square(0, 0, 2, 2), false);
    // Scale 2 with offset (5, 7): the square's corner (1, 1) goes to (2 + 5, 2 + 7) = (7, 9).
    gmf.Transform(TMatrixObj::Create(2.0f, 2.0f, 5.0f, 7.0f));
    EXPECT_EQ(s->FShapePath->Points(2).Point, TPointF(7, 9));
    EXPECT_EQ(s->FGradPva.WidthVec, TPointF(7, 7)); // mapped as a point, translation included
    EXPECT_FLOAT_EQ(s->FStroke->Thickness, 0.5f);
    EXPECT_EQ(img->FClipPath->Points(2).Point, TPointF(9, 11));
    EXPECT_EQ(img->FJTM.OriginPt, TPointF(5, 7));
    // An image frame holds step vectors, so these take the scale alone; the offset goes to
    // OriginPt. A gradient frame differs, as its three entries are points.
    EXPECT_EQ(img->FJTM.WidthVec, TPointF(2, 0));
    EXPECT_EQ(img->FJTM.HeightVec, TPointF(0, 2));
}

TEST(GraphicsMetafile, NearUnitScaleLeavesStrokesAlone)
{
    // GetScale of a 1.0005 scaling differs from 1 by less than the 0.001 threshold.
    TGMFMetafile gmf;
    TGMFShapeObj* s = gmf.AddShape(Square(0, 0, 1, 1), 0, true, nullptr, GMFClassPen(0.3f), nullptr);
    // Scaled strokes would come out at 0.30015, which EXPECT_FLOAT_EQ tells from 0.3. The path is
    // still mapped in full.
    gmf.Transform(TMatrixObj::Create(1.0005f, 1.0005f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(s->FStroke->Thickness, 0.3f);
    EXPECT_TRUE(Near(s->FShapePath->Points(2).Point, TPointF(1.0005f, 1.0005f), 1e-6));
}

TEST(GraphicsMetafile, ExtractAndHideByKind)
{
    TGMFMetafile gmf;
    EXPECT_TRUE(gmf.ExtractImages().empty());
    EXPECT_TRUE(gmf.ExtractGradients().empty());
    EXPECT_TRUE(gmf.ExtractClipPaths().empty());
    TGMFShapeObj* cut = gmf.AddShape(Square(0, 0, 1, 1), 0, true, nullptr, GMFClassPen(0.1f), nullptr);
    cut->FShapeType = TGmfShapeType::Cut;
    TGMFShapeObj* visCut = gmf.AddShape(Square(0, 0, 1, 1), 0, true, nullptr, GMFClassPen(0.1f), nullptr);
    visCut->FShapeType = TGmfShapeType::VisCut;
    TGMFShapeObj* mark = gmf.AddShape(Square(0, 0, 1, 1), 0xFF000000, true, nullptr, nullptr, nullptr);
    mark->FShapeType = TGmfShapeType::Mark;
    auto grad = std::make_unique<TBrush>();
    grad->Kind = TBrushKind::Gradient;
    TGMFShapeObj* graded = gmf.AddShape(Square(0, 0, 1, 1), 0, true, std::move(grad), nullptr, nullptr);
    TGMFImageObj* img = gmf.AddImage(GMFClassPicture(1, 1, 0xFF000000), IdentityPosVector, Square(0, 0, 1, 1), true);
    // Group records stand in the same list, so the extract calls below must pass over them.
    gmf.AddGroup("g");
    gmf.EndGroup();

    // The lists hold pointers to the metafile's own records, not copies.
    EXPECT_EQ(gmf.ExtractImages(), std::vector<TGMFImageObj*>{img});
    EXPECT_EQ(gmf.ExtractGradients(), std::vector<TGMFShapeObj*>{graded});
    EXPECT_EQ(gmf.ExtractClipPaths().size(), 1u); // the group's clip path is nil

    gmf.HideNonVisCutTools();
    EXPECT_TRUE(cut->Hidden);
    EXPECT_FALSE(visCut->Hidden);
    EXPECT_FALSE(mark->Hidden);
    gmf.HideImages();
    // Extraction skips hidden records, and a hidden image takes its clip path out of the list with
    // it.
    EXPECT_TRUE(gmf.ExtractImages().empty());
    EXPECT_TRUE(gmf.ExtractClipPaths().empty());
    // Clears both earlier hidings, the tool's and the image's.
    gmf.UnHideAll();
    EXPECT_FALSE(cut->Hidden);
    EXPECT_EQ(gmf.ExtractImages().size(), 1u);
}

TEST(GraphicsMetafile, ReverseGradientMirrorsColoursAndOffsets)
{
    TGMFShapeObj s(Square(0, 0, 1, 1));
    s.ReverseGradColors(); // no fill: nothing
    auto grad = std::make_unique<TBrush>();
    grad->Kind = TBrushKind::Gradient;
    // The middle offset is off centre, so reversing the colours without mirroring the offsets
    // would be noticed.
    grad->Gradient.Points = {{0xFF000001, 0.0f}, {0xFF000002, 0.25f}, {0xFF000003, 1.0f}};
    s.SetFillBrush(std::move(grad));
    s.ReverseGradColors();
    const auto& p = s.FFillBrush->Gradient.Points;
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].Color, 0xFF000003u);
    EXPECT_FLOAT_EQ(p[0].Offset, 0.0f);
    EXPECT_EQ(p[1].Color, 0xFF000002u);
    // Each offset becomes 1 minus itself while the order is reversed, which keeps the offsets
    // rising: 0, 0.25, 1 turns into 0, 0.75, 1.
    EXPECT_FLOAT_EQ(p[1].Offset, 0.75f);
    EXPECT_EQ(p[2].Color, 0xFF000001u);
    EXPECT_FLOAT_EQ(p[2].Offset, 1.0f);
    s.SetSimpleStroke(0xFF00FF00, 0.7f);
    EXPECT_EQ(s.FStroke->Color, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(s.FStroke->Thickness, 0.7f);
    s.SetSimpleFill(0xFF0000FF);
    EXPECT_EQ(s.FFillBrush->Kind, TBrushKind::Solid);
}
