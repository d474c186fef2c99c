// Warped shapes and warped groups: how shapes become warped copies, follow their warp, flatten,
// draw their pictures through the mesh, export, and store themselves.
#include "DocFixtures.h"
#include "curves/GeoCurveClass.h"
#include "document/files/ShapeLoaders.h"
#include "document/TextShapes.h"
#include "document/warp/WarpCoons.h"
#include "document/WarpedShape.h"
#include "render/gl/GLCanvasEx.h"
#include "render/gl/GLGraphics.h"
#include "render/gl/GLLayer.h"
#include "render/gmf/GMFClass.h"
#include "render/canvas/PrinterMetrics.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <random>

namespace {

// Single-precision outlines fitted within the warp's tolerance of 0.25 mm.
constexpr float kFitTol = 0.25f;

// A Coons warp over the source bounds; preset 1 maps every point onto itself, the others bend.
TRefPtr<TWarpShape> MakeCoons(const TBounds2D& src, int32_t preset)
{
    // The preset is chosen first, then the warp is fitted to the source bounds, and only then does
    // it get its frame in job space. Each caller receives a warp with both frames set.
    auto w = TRefPtr<TWarpShape>::Adopt(TWarpShapeCoon::NewInstance());
    w->ResetPreset(preset);
    w->RecalcJtmFromSrc(src);
    // The job frame carries a 200 x 200 square onto the source bounds. For a source of 100 x 50
    // that is a scale of 0.5 along x and 0.25 along y.
    w->SetJobJTM(AffineBoundsToBounds(MakeBoundsXY(0, 0, 200, 200), src));
    return w;
}

// Curves compared by their stored form (points, frame and flags).
QByteArray WarpedShapeCurveBytes(const TBezierCurve* c)
{
    // A null curve leaves the stream empty, so two missing curves compare as equal. Tests that
    // depend on an outline being present assert that separately.
    TMemoryStream ms;
    if (c)
        c->SaveToStream(&ms);
    return ms.Data();
}

// Compares warps by what they store, not by address, so a copied or reloaded warp can be matched
// with its source. A warp that yields no stream counts as empty bytes.
QByteArray WarpBytes(const TWarpShape* w)
{
    auto ms = w->SaveToStream();
    return ms ? ms->Data() : QByteArray();
}

// An opaque picture of one colour.
ISharedBM MakeFlatPicture(int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(colour);
    return TSharedBM::Create(img);
}

// A warped group made the way the warp command makes it: the warp over the shapes' bounds, a warped
// copy of each, the outlines rebuilt.
TRefPtr<TWarpedGroup> WarpShapes(std::initializer_list<TShape*> shapes, int32_t preset)
{
    // The list holds plain pointers, often to temporaries made in the call itself. Those live
    // until the end of the calling expression, which is long enough because the group keeps warped
    // copies and not the shapes passed in. At least one shape is needed, or the warp would be
    // built over InvalidBounds.
    TBounds2D b = InvalidBounds;
    for (TShape* s : shapes)
        b = BoundsUnion(b, s->JobBounds());
    auto g = MakeRef<TWarpedGroup>();
    // The warp must be in the group before the loop below, because every copy is handed g->Warp()
    // as its parent.
    g->SetWarp(MakeCoons(b, preset));
    for (TShape* s : shapes)
        g->AddShape(s->WarpClone(g->Warp()));
    // WarpClone leaves a copy with a source but no outline. This call bends the sources through
    // the warp, and before it Curve() of a fresh member is null.
    g->RebuildWarpedShapes();
    return g;
}

// A logo of a red 20 x 20 picture shown at (10, 10)-(90, 90).
TRefPtr<TLogoShape> MakeBigLogo()
{
    // The base curve has the size of the picture, 0 to 20, and the frame set below places it.
    // Scaled by 4 and moved by 10, the far corner lands at 20 x 4 + 10 = 90.
    const ISharedBM bm = MakeFlatPicture(20, 20, qRgba(255, 0, 0, 255));
    auto logo = MakeRef<TLogoShape>(bm, MakeRectCurve(0, 0, 20, 20), nullptr);
    logo->Transform({{10, 10}, {4, 0}, {0, 4}});
    return logo;
}

// Gives null when the member is of another class. Callers use the result directly, so they ask
// only for indices they know to hold warped shapes.
TWarpedShape* Member(const TWarpedGroup& g, int32_t i) { return dynamic_cast<TWarpedShape*>(g.ShapeItem(i)); }

// Each side is compared separately, so a failure names the edge that moved.
void ExpectBoundsNear(const TBounds2D& a, const TBounds2D& b, float tol)
{
    EXPECT_NEAR(a.Min.X, b.Min.X, tol);
    EXPECT_NEAR(a.Min.Y, b.Min.Y, tol);
    EXPECT_NEAR(a.Max.X, b.Max.X, tol);
    EXPECT_NEAR(a.Max.Y, b.Max.Y, tol);
}

// The header has to be read first: it is passed to the loader together with the stream, which then
// stands at the start of the payload. A header that cannot be read gives null, the same answer as
// a failed load.
TRefPtr<TShape> WarpedShapeLoadObject(const QByteArray& b)
{
    TMemoryStream ms(b);
    TRHeader h;
    if (!ReadChunkHeader(ms, h))
        return nullptr;
    return LoadShapeFromHeader(h, ms);
}

// Record numbering and picture names start afresh before every save. Without that, the bytes would
// depend on what had been saved earlier, and the comparisons of a first and a second save would
// fail for equal shapes.
QByteArray WarpedShapeObjectBytes(TShape* s)
{
    ResetRecordIDCounter();
    SharedImages().ResetNames();
    TMemoryStream ms;
    s->SaveToStream(ms);
    return ms.Data();
}

// One chunk found in stored bytes. At is the offset of its header, so the payload starts at At +
// ChunkHeaderSize.
struct TChunkPos {
    qsizetype At;
    TRHeader H;
};

// Lists chunks in stored order, with nested ones in the same flat list. The walk ends at the first
// header that cannot be read, which is also how it stops at the end of the data.
std::vector<TChunkPos> Chunks(const QByteArray& b)
{
    std::vector<TChunkPos> out;
    TMemoryStream ms(b);
    TRHeader h;
    while (ReadChunkHeader(ms, h)) {
        // The stream already stands behind the header here, so the header size is taken off again
        // to get the chunk's start.
        out.push_back({qsizetype(ms.Position()) - ChunkHeaderSize, h});
        // Only the payload of other chunks is skipped. After rtBegin and rtEnd the walk goes
        // straight on to the next header, which is how it gets inside nested objects.
        if (h.RType != rtBegin && h.RType != rtEnd)
            ms.SetPosition(ms.Position() + h.RLen);
    }
    return out;
}

// The shape unit and the paper sizes are shared by the whole test program, so they are reset on
// both sides of each test. No test then sees settings left by another or leaves its own behind.
class WarpedShapeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetShapeUnitState();
        ResetPaperSizes();
        // Assigned after the reset so that this is the value the test runs with. The area reaches
        // 1000 to each side of the origin, far beyond the shapes drawn here.
        ShapeUnit().CutAreaRect = TRectF(-1000, -1000, 1000, 1000);
    }
    void TearDown() override
    {
        ResetShapeUnitState();
        ResetPaperSizes();
    }

    static QImage Draw(TShape* s, const TDrawState& ds) { return DrawShapeToImage(s, ds); }
};

} // namespace

// --- Making warped copies -------------------------------------------------------------------------

TEST_F(WarpedShapeTest, PathShapeWarpsIntoACopyWhoseSourceIsItsOutline)
{
    auto rect = MakeRectShape(10, 20, 50, 40, 0xFF445566);
    auto fill = std::make_unique<TShapeFillBrush>();
    fill->Kind = TBrushKind::Gradient;
    rect->SetFillBrush(std::move(fill));
    rect->SetGradPva({{0, 0}, {1, 0}, {0, 1}});
    rect->Transform({{5, 0}, {1, 0}, {0, 1}}); // curve frame moves 5 mm right
    rect->SetName(QStringLiteral("r"));
    // Built after the move, so the warp covers the job bounds from x = 15 to 55 and not the 10 to
    // 50 of the unmoved rectangle.
    auto warp = MakeCoons(rect->JobBounds(), 1);
    TRefPtr<TShape> c = rect->WarpClone(warp.Get());
    auto* w = dynamic_cast<TWarpedShape*>(c.Get());
    ASSERT_TRUE(w);
    // A fresh copy has only its source. The outline stays null until RebuildWarp or
    // RebuildWarpedShapes runs.
    EXPECT_FALSE(w->Curve());
    ASSERT_TRUE(w->SrcBz());
    EXPECT_EQ(WarpedShapeCurveBytes(w->SrcBz()), WarpedShapeCurveBytes(rect->Curve()));
    // Equal content at a different address: the copy has a curve of its own, so later changes to
    // the rectangle's curve do not reach it.
    EXPECT_NE(w->SrcBz(), rect->Curve());
    EXPECT_EQ(w->ParentWarp(), warp.Get());
    EXPECT_EQ(w->Col(), 0xFF445566u);
    EXPECT_EQ(w->Name(), QStringLiteral("r"));
    ASSERT_TRUE(w->FillBrush());
    // The gradient frame is carried into job space; the gradient spans the shape's job bounds.
    EXPECT_EQ(w->GradPva().OriginPt, TPointF(5, 0));
    EXPECT_EQ(w->GradSrcBounds().Min, rect->JobBounds().Min);
    EXPECT_EQ(w->GradSrcBounds().Max, rect->JobBounds().Max);
    EXPECT_FALSE(MakeRef<TBezierShape>()->WarpClone(warp.Get()));
}

TEST_F(WarpedShapeTest, LogoWarpsIntoAPictureCopyPlacedByItsCorners)
{
    auto logo = MakeBigLogo();
    logo->pLD()->WantClip = true;
    logo->pLD()->BleedOS = 2;
    auto warp = MakeCoons(logo->JobBounds(), 1);
    TRefPtr<TShape> c = logo->WarpClone(warp.Get());
    auto* w = dynamic_cast<TWarpedShape*>(c.Get());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->FillSBM(), logo->Image());
    EXPECT_TRUE(w->WantClip());
    EXPECT_EQ(w->BleedOS(), 2);
    // These are three corner points, not an origin with two axis vectors as in the frame passed to
    // Transform: the picture's origin, its corner along x and its corner along y. With scale 4 and
    // offset 10, 20 becomes 90.
    const TPosVector expected{{10, 10}, {90, 10}, {10, 90}};
    EXPECT_EQ(w->GradPva(), expected);
    EXPECT_EQ(WarpedShapeCurveBytes(w->SrcBz()), WarpedShapeCurveBytes(logo->BaseCurve()));
    EXPECT_FALSE(w->Curve());
    // A logo made from a picture alone, without a base curve, has nothing to bend, so the result
    // is null, just as for a path shape without a curve.
    EXPECT_FALSE(MakeRef<TLogoShape>(logo->Image())->WarpClone(warp.Get()));
}

TEST_F(WarpedShapeTest, RebuildingBendsTheSourceThroughTheWarpAndTakesItsFrame)
{
    auto rect = MakeRectShape(0, 0, 100, 50);
    auto flat = WarpShapes({rect.Get()}, 1);
    ASSERT_EQ(flat->Shapes().Count(), 1);
    TWarpedShape* m = Member(*flat, 0);
    ASSERT_TRUE(m->Curve());
    // The plain square maps every point onto itself: the outline keeps its place.
    ExpectBoundsNear(m->JobBounds(), rect->JobBounds(), kFitTol);
    // After a rebuild the shape and its curve both carry the warp's job frame. Later moves rely on
    // this, since they can change the frames and leave the fitted points alone.
    EXPECT_EQ(m->JTM(), flat->Warp()->JobJTM());
    EXPECT_EQ(m->Curve()->JTM(), flat->Warp()->JobJTM());
    ExpectBoundsNear(flat->JobBounds(), rect->JobBounds(), kFitTol);

    auto bent = WarpShapes({rect.Get()}, 2);
    const TBounds2D b = Member(*bent, 0)->JobBounds();
    // The deviations of all four sides are added up, so the check does not depend on which side
    // the preset bends. The total must exceed 1 mm, well above the 0.25 mm the fitting may cause.
    EXPECT_GT(std::fabs(b.Min.Y - 0) + std::fabs(b.Max.Y - 50) + std::fabs(b.Min.X) + std::fabs(b.Max.X - 100), 1.0f);
    // Without a source or a parent warp nothing changes.
    auto lone = MakeRef<TWarpedShape>(MakeRectCurve(0, 0, 1, 1));
    // The address is kept because a rebuild would install a new curve. The same pointer afterwards
    // shows that the call did nothing.
    const TBezierCurve* before = lone->Curve();
    lone->RebuildWarp();
    EXPECT_EQ(lone->Curve(), before);
}

// --- Moving, scaling, copying ---------------------------------------------------------------------

TEST_F(WarpedShapeTest, MovingAGroupMovesTheWarpAndTheOutlinesWithoutRefitting)
{
    auto g = WarpShapes({MakeRectShape(0, 0, 100, 50).Get(), MakeRectShape(20, 60, 40, 80).Get()}, 3);
    const TBounds2D before = g->JobBounds();
    const TBezierCurve* curve0 = Member(*g, 0)->Curve();
    // A copy of the points taken before the move, since the curve itself stays in use and would
    // show its later state.
    const auto pure0 = Member(*g, 0)->Curve()->ClonePts();
    const TPointF origin = g->Warp()->JobJTM().OriginPt;
    g->Transform({{10, -5}, {1, 0}, {0, 1}});
    // The same curve object must still be there. Together with the unchanged PurePt values below,
    // this shows that a move only touches frames and does not fit the outline again.
    EXPECT_EQ(Member(*g, 0)->Curve(), curve0);
    const auto pureAfter = Member(*g, 0)->Curve()->ClonePts();
    ASSERT_EQ(pureAfter.size(), pure0.size());
    for (size_t i = 0; i < pure0.size(); ++i)
        EXPECT_EQ(pureAfter[i].PurePt, pure0[i].PurePt);
    EXPECT_EQ(g->Warp()->JobJTM().OriginPt, TPointF(origin.X + 10, origin.Y - 5));
    EXPECT_EQ(Member(*g, 0)->JTM(), g->Warp()->JobJTM());
    // Translations of single-precision bounds: exact to a few units in the last place of 100.
    ExpectBoundsNear(g->JobBounds(),
                     MakeBoundsXY(before.Min.X + 10, before.Min.Y - 5, before.Max.X + 10, before.Max.Y - 5), 1e-3f);
    // The warp's own geometry has to survive the move too, or the next rebuild would have nothing
    // to bend through.
    EXPECT_TRUE(g->Warp()->WarpGeo());
}

TEST_F(WarpedShapeTest, StrokeScaleFollowsEveryFrameOfTheChain)
{
    auto g = WarpShapes({MakeRectShape(0, 0, 100, 50).Get()}, 1);
    TWarpedShape* m = Member(*g, 0);
    // Source frame (1), the warp's source square (x2 of 100 mm) and its job frame (x0.5) cancel.
    EXPECT_NEAR(m->CalcJtmWarpChainScale(), 1, 1e-5);
    // Only the job frame grows, along x from 0.5 to 1.5. The product becomes 1 x 2 x 1.5 = 3.
    g->Transform({{0, 0}, {3, 0}, {0, 3}});
    EXPECT_NEAR(m->CalcJtmWarpChainScale(), 3, 1e-4);
    // With neither curve nor warp there is no frame to multiply, and the scale is exactly 1, so a
    // stroke keeps its thickness.
    EXPECT_EQ(MakeRef<TWarpedShape>()->CalcJtmWarpChainScale(), 1);
}

TEST_F(WarpedShapeTest, CloneOfAGroupHasItsOwnWarpThatItsMembersFollow)
{
    auto g = WarpShapes({MakeRectShape(0, 0, 100, 50).Get(), MakeBigLogo().Get()}, 2);
    g->SetName(QStringLiteral("warp"));
    g->SetLayerID(3);
    TRefPtr<TShape> c = g->Clone();
    auto* gc = dynamic_cast<TWarpedGroup*>(c.Get());
    ASSERT_TRUE(gc);
    EXPECT_EQ(gc->Name(), QStringLiteral("warp"));
    EXPECT_EQ(gc->LayerID(), 3);
    ASSERT_EQ(gc->Shapes().Count(), 2);
    // The cloned group needs a warp of its own with the same content. With a shared one, moving
    // the clone would also move the frame that the original's members follow.
    EXPECT_NE(gc->Warp(), g->Warp());
    EXPECT_EQ(WarpBytes(gc->Warp()), WarpBytes(g->Warp()));
    EXPECT_TRUE(gc->Warp()->WarpGeo());
    for (int32_t i = 0; i < 2; ++i) {
        // Cloned members must point at the clone's warp. One still tied to the original's warp
        // would be bent by the wrong group at its next rebuild.
        EXPECT_EQ(Member(*gc, i)->ParentWarp(), gc->Warp());
        EXPECT_EQ(WarpedShapeCurveBytes(Member(*gc, i)->Curve()), WarpedShapeCurveBytes(Member(*g, i)->Curve()));
    }
    EXPECT_EQ(Member(*gc, 1)->FillSBM(), Member(*g, 1)->FillSBM());
    // Moving the copy leaves the original where it was.
    const TBounds2D before = g->JobBounds();
    gc->Transform({{50, 0}, {1, 0}, {0, 1}});
    EXPECT_EQ(g->JobBounds().Min, before.Min);
}

TEST_F(WarpedShapeTest, CopiesOutliveTheirGroup)
{
    TRefPtr<TShape> copy;
    {
        // The group is released at the closing brace while the copied member lives on. The copy
        // therefore has to keep its parent warp alive by itself, because RebuildWarp below still
        // reads it.
        auto g = WarpShapes({MakeRectShape(0, 0, 100, 50).Get()}, 2);
        copy = Member(*g, 0)->Clone();
    }
    auto* w = dynamic_cast<TWarpedShape*>(copy.Get());
    ASSERT_TRUE(w && w->ParentWarp());
    w->RebuildWarp();
    EXPECT_TRUE(w->Curve());
}

// --- Flattening -----------------------------------------------------------------------------------

TEST_F(WarpedShapeTest, FlatteningAWarpedPictureMovesTheParentWarpIntoItsChain)
{
    auto g = WarpShapes({MakeBigLogo().Get()}, 2);
    TWarpedShape* m = Member(*g, 0);
    const TBounds2D before = m->JobBounds();
    // The list is reference counted, so listRef owns it and the plain reference is only a shorter
    // way to write it. The same pair is used in the tests below.
    auto listRef = MakeRef<TRefList>();
    TRefList& list = *listRef;
    g->FlattenTo(list);
    ASSERT_EQ(list.Count(), 1);
    auto* f = dynamic_cast<TWarpedShape*>(ShapeAt(list, 0));
    ASSERT_TRUE(f);
    // The detached shape has neither parent warp nor source. Its outline is final, and the chain
    // remains only to tell how the picture is bent.
    EXPECT_FALSE(f->ParentWarp());
    EXPECT_FALSE(f->SrcBz());
    ASSERT_TRUE(f->WarpStack());
    ASSERT_EQ(f->WarpStack()->Count(), 1);
    TWarpShape* last = f->WarpStack()->GetWarp(0);
    // The chain holds a copy of the warp, equal in content. The group can then change or disappear
    // without affecting the detached picture.
    EXPECT_NE(last, g->Warp());
    EXPECT_EQ(WarpBytes(last), WarpBytes(g->Warp()));
    // The outline is in job space under the identity frame, where it was.
    EXPECT_EQ(f->JTM(), IdentityPosVector);
    EXPECT_EQ(f->Curve()->JTM(), IdentityPosVector);
    ExpectBoundsNear(f->JobBounds(), before, 1e-3f);
    EXPECT_EQ(f->FillSBM(), m->FillSBM());

    // Moving the detached picture moves its texture through the last warp of its chain.
    const TPointF origin = last->JobJTM().OriginPt;
    // The outline has no parent warp to follow any more, so Transform has to move the last warp of
    // the chain along with it. Otherwise the picture would stay behind while its outline moves by
    // 7.
    f->Transform({{7, 0}, {1, 0}, {0, 1}});
    EXPECT_EQ(last->JobJTM().OriginPt, TPointF(origin.X + 7, origin.Y));

    // Warping it again keeps the first warp and bends the already bent outline.
    auto second = MakeCoons(f->JobBounds(), 3);
    TRefPtr<TShape> again = f->WarpClone(second.Get());
    auto* a = dynamic_cast<TWarpedShape*>(again.Get());
    ASSERT_TRUE(a);
    // The new warp becomes the parent and is not added to the chain, so the count below stays 1.
    // It would enter the chain only when the shape is flattened again.
    EXPECT_EQ(a->ParentWarp(), second.Get());
    ASSERT_TRUE(a->WarpStack());
    EXPECT_EQ(a->WarpStack()->Count(), 1);
    // The moved outline, normalised into job space.
    const TBounds2D moved = f->Curve()->JobBounds();
    ExpectBoundsNear(a->SrcBz()->JobBounds(), moved, 1e-3f);
    EXPECT_EQ(a->SrcBz()->JTM(), IdentityPosVector);
    // As with every fresh warped copy, the outline waits for a rebuild. The bent outline of the
    // first warp now serves as the source.
    EXPECT_FALSE(a->Curve());
}

TEST_F(WarpedShapeTest, FlatteningAWarpedOutlineGivesAPathShapeWithAScaledStroke)
{
    auto rect = MakeRectShape(0, 0, 100, 50, 0xFF0000FF);
    rect->SetToolNo(2);
    auto g = WarpShapes({rect.Get()}, 1);
    TWarpedShape* m = Member(*g, 0);
    // The stroke is given to the member after warping, so its 0.5 is the thickness that the
    // flattening below has to rescale.
    auto stroke = std::make_unique<TShapeStrokeBrush>();
    stroke->Thickness = 0.5f;
    m->SetStrokeBrush(std::move(stroke));
    g->Transform({{0, 0}, {2, 0}, {0, 2}});
    auto listRef = MakeRef<TRefList>();
    TRefList& list = *listRef;
    g->FlattenTo(list);
    ASSERT_EQ(list.Count(), 1);
    auto* b = dynamic_cast<TBezierShape*>(ShapeAt(list, 0));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->ClassID(), cidBezierShape);
    EXPECT_EQ(b->ToolNo(), 2);
    EXPECT_EQ(b->Col(), 0xFF0000FFu);
    ASSERT_TRUE(b->StrokeBrush());
    // The chain scale (2 after the group grew twice) times the inverse mean scale of the frame.
    const float expected = 0.5f * m->CalcJtmWarpChainScale() / PosVecScale(m->JTM());
    // Once doubled, the frame maps 200 x 200 onto 200 x 100, which is a scale of 1 along x and 0.5
    // along y. The mean lies between them, so 0.5 x 2 divided by it gives a thickness between 1
    // and 2.
    EXPECT_NEAR(b->StrokeBrush()->Thickness, expected, 1e-5);
    EXPECT_GT(b->StrokeBrush()->Thickness, 0.5f);
    // The stored form includes the frame, so the flat shape keeps the member's curve together with
    // its frame. That is why the stroke is divided by the frame's scale.
    EXPECT_EQ(WarpedShapeCurveBytes(b->Curve()), WarpedShapeCurveBytes(m->Curve()));
}

TEST_F(WarpedShapeTest, GeoExtractionHandsOutMembersOrTheirFlatForms)
{
    auto g = WarpShapes({MakeRectShape(0, 0, 100, 50).Get(), MakeBigLogo().Get()}, 2);
    auto refsRef = MakeRef<TRefList>();
    TRefList& refs = *refsRef;
    EXPECT_TRUE(g->ExtractGeoChildRefs(refs, false));
    // The call leaves this mark in the group's Flag, so extraction is not free of side effects on
    // the shapes it is asked about.
    EXPECT_EQ(g->Flag, 666);
    ASSERT_EQ(refs.Count(), 2);
    // Without cloning, the list receives the members themselves, so changing an entry changes the
    // group.
    EXPECT_EQ(ShapeAt(refs, 0), g->ShapeItem(0));
    auto clonesRef = MakeRef<TRefList>();
    TRefList& clones = *clonesRef;
    EXPECT_TRUE(g->ExtractGeoChildRefs(clones, true));
    ASSERT_EQ(clones.Count(), 2);
    // The flat forms differ by kind: a plain outline becomes a path shape, while a picture stays a
    // warped shape because it still needs its warp chain to be drawn.
    EXPECT_EQ(ShapeAt(clones, 0)->ClassID(), cidBezierShape);
    EXPECT_EQ(ShapeAt(clones, 1)->ClassID(), cidWarpShape);
    // An ordinary group passes the question on to the warped group inside it.
    auto outer = MakeRef<TGroupShape>();
    outer->AddChild(TRefPtr<TShape>(g));
    outer->AddChild(TRefPtr<TShape>(MakeRectShape(0, 0, 1, 1)));
    auto viaGroupRef = MakeRef<TRefList>();
    EXPECT_TRUE(outer->ExtractGeoChildRefs(*viaGroupRef, false));
    // Two members from the warped group plus the plain rectangle. The warped group itself is not
    // in the list.
    EXPECT_EQ(viaGroupRef->Count(), 3);
}

TEST_F(WarpedShapeTest, GroupHitTestsZorderAndColourWalkItsMembers)
{
    auto g = WarpShapes({MakeRectShape(0, 0, 40, 40).Get(), MakeRectShape(60, 0, 100, 40).Get()}, 1);
    // The first point lies in the left square, the second in the gap between x = 40 and 60, and
    // the third outside the group. Only for the last is the exact answer -1 required; a miss
    // within the group's bounds may be any value up to 0.
    EXPECT_GT(g->HitTest(20, 20, 0.5f), 0);
    EXPECT_LE(g->HitTest(50, 20, 0.5f), 0);
    EXPECT_EQ(g->HitTest(500, 20, 0.5f), -1);
    // The counter is passed by reference and runs on through the members: the group takes 5, its
    // members 6 and 7, and 8 is left for the next shape.
    int32_t z = 5;
    g->RecalcZorder(z);
    EXPECT_EQ(g->Zorder, 5);
    EXPECT_EQ(g->ShapeItem(1)->Zorder, 7);
    EXPECT_EQ(z, 8);
    g->SetColRecurs(0xFF00AA00);
    EXPECT_EQ(g->ShapeItem(0)->Col(), 0xFF00AA00u);
    EXPECT_FALSE(g->HasLogoChildren());
    // The answer depends on the tool number as well: a member without a picture counts once its
    // tool number is 2.
    g->ShapeItem(1)->SetToolNo(2);
    EXPECT_TRUE(g->HasLogoChildren());
}

// --- Drawing and export ---------------------------------------------------------------------------

TEST_F(WarpedShapeTest, WarpedPictureDrawsOpaqueFaintOrNotAtAllByView)
{
    auto g = WarpShapes({MakeBigLogo().Get()}, 1);
    TDrawState final;
    final.IsFinal = true;
    TDrawState wire;
    wire.IsWireFrame = true;
    TDrawState cutOnly;
    cutOnly.IsCutOnly = true;
    // Alpha at the centre: 255, 0.13 x 255 = 33 (one step of rounding either way), none.
    EXPECT_EQ(qAlpha(Draw(g.Get(), final).pixel(50, 50)), 255);
    EXPECT_EQ(qRed(Draw(g.Get(), final).pixel(50, 50)), 255);
    EXPECT_NEAR(qAlpha(Draw(g.Get(), wire).pixel(50, 50)), 33, 2);
    const QImage none = Draw(g.Get(), cutOnly);
    // Every pixel is looked at, since a stray edge would be missed by testing the centre alone.
    // ASSERT ends the test at the first painted pixel, so a failure does not print thousands of
    // lines.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(qAlpha(none.pixel(x, y)), 0) << x << "," << y;
    // Outside the outline nothing is painted.
    EXPECT_EQ(qAlpha(Draw(g.Get(), final).pixel(5, 5)), 0);
}

TEST_F(WarpedShapeTest, WarpedGradientFillsItsOutlineThroughTheMesh)
{
    auto rect = MakeRectShape(10, 10, 90, 90, 0xFF000000);
    auto fill = std::make_unique<TShapeFillBrush>();
    fill->Kind = TBrushKind::Gradient;
    fill->Gradient.Points = {{0xFFFF0000, 0}, {0xFF0000FF, 1}};
    rect->SetFillBrush(std::move(fill));
    // The gradient runs from x = 10 to 90. At x = 15 it has covered 5 / 80 = 0.06, leaving red at
    // about 239, and at x = 85 blue has reached about 239. The limit of 200 used below leaves room
    // for rounding and sampling.
    rect->SetGradPva({{10, 10}, {90, 10}, {10, 90}});
    auto g = WarpShapes({rect.Get()}, 1);
    TWarpedShape* m = Member(*g, 0);
    EXPECT_EQ(m->MakeGradientTexture().width(), 256);
    TDrawState final;
    final.IsFinal = true;
    const QImage img = Draw(g.Get(), final);
    // Left edge red, right edge blue (a linear gradient across x), nothing outside.
    EXPECT_GT(qRed(img.pixel(15, 50)), 200);
    EXPECT_GT(qBlue(img.pixel(85, 50)), 200);
    EXPECT_EQ(qAlpha(img.pixel(5, 50)), 0);
}

TEST_F(WarpedShapeTest, WireframeOfAWarpedGroupRecordsOnlyTheWarpMesh)
{
    auto g = WarpShapes({MakeRectShape(0, 0, 100, 50).Get(), MakeRectShape(0, 60, 100, 80).Get()}, 2);
    TGLCanvasEx withWarp;
    withWarp.BeginRecording(1);
    g->DrawWFToCex(&withWarp, nullptr, nullptr, 0xFF000000, 0xFFFFFFFF, 1);
    auto prims = withWarp.EndRecording();
    TGLCanvasEx meshOnly;
    meshOnly.BeginRecording(1);
    g->Warp()->Cex_DrawMesh(&meshOnly, g->Warp()->JobJTM());
    auto mesh = meshOnly.EndRecording();
    ASSERT_TRUE(prims && mesh);
    // The second canvas records the mesh alone at the same scale. Equal counts mean that neither
    // rectangle added a path of its own while the group had a warp.
    EXPECT_EQ(prims->Count(), mesh->Count());
    // Without a warp the members record themselves, one path each.
    g->SetWarp(nullptr);
    TGLCanvasEx members;
    members.BeginRecording(1);
    g->DrawWFToCex(&members, nullptr, nullptr, 0xFF000000, 0xFFFFFFFF, 1);
    EXPECT_EQ(members.EndRecording()->Count(), 2);
}

TEST_F(WarpedShapeTest, ExportWritesTheBentPictureAndToolOutlines)
{
    auto logo = MakeBigLogo();
    logo->pLD()->WantClip = true;
    auto g = WarpShapes({logo.Get()}, 2);
    TGMFMetafile gmf;
    gmf.FOutputDPI = 2; // dots per millimetre: an 80 mm picture becomes about 160 pixels
    // The member is exported directly, because the group adds nothing to a metafile itself, as the
    // end of this test shows.
    Member(*g, 0)->AddToGMF(&gmf, nullptr);
    const auto images = gmf.ExtractImages();
    ASSERT_EQ(images.size(), 1u);
    ASSERT_TRUE(images[0]->Bitmap());
    EXPECT_LE(images[0]->Bitmap()->width(), 3000);
    EXPECT_TRUE(images[0]->ClipPath());
    // The image's corners cover the bent outline's job bounds (within a pixel of the texture).
    const TBounds2D placed = CornersBounds(images[0]->CalcPva(false));
    const TBounds2D outline = Member(*g, 0)->JobBounds();
    // At 2 dots per millimetre a pixel is 0.5 mm wide, so 1.5 mm allows for three pixels at each
    // side.
    ExpectBoundsNear(placed, outline, 1.5f);

    auto cut = MakeRectShape(0, 0, 40, 40);
    cut->SetToolNo(2);
    auto cg = WarpShapes({cut.Get()}, 2);
    TGMFMetafile tools;
    Member(*cg, 0)->AddToGMF(&tools, nullptr);
    ASSERT_EQ(tools.Count(), 1);
    auto* rec = dynamic_cast<TGMFShapeObj*>(tools.GetGItems(0));
    ASSERT_TRUE(rec && rec->Stroke());
    EXPECT_EQ(rec->Stroke()->Color, 0xFF0080FFu);
    EXPECT_NEAR(rec->Stroke()->Thickness, 0.0881944f, 1e-6);
    // A shape with a tool number of 2 is exported as an outline only: it has a stroke but no fill.
    EXPECT_FALSE(rec->FillBrush());
    // The group itself reaches export only through its flat forms.
    TGMFMetafile none;
    cg->AddToGMF(&none, nullptr);
    EXPECT_EQ(none.Count(), 0);
}

// --- Stored form ----------------------------------------------------------------------------------

TEST_F(WarpedShapeTest, GroupReloadsByteForByteAndGivesItsWarpToItsMembers)
{
    auto rect = MakeRectShape(0, 0, 100, 50);
    auto fill = std::make_unique<TShapeFillBrush>();
    fill->Kind = TBrushKind::Gradient;
    rect->SetFillBrush(std::move(fill));
    auto g = WarpShapes({rect.Get(), MakeBigLogo().Get()}, 2);
    g->SetName(QStringLiteral("envelope"));
    const QByteArray bytes = WarpedShapeObjectBytes(g.Get());
    TRefPtr<TShape> back = WarpedShapeLoadObject(bytes);
    auto* gb = dynamic_cast<TWarpedGroup*>(back.Get());
    ASSERT_TRUE(gb);
    EXPECT_EQ(gb->Name(), QStringLiteral("envelope"));
    ASSERT_EQ(gb->Shapes().Count(), 2);
    EXPECT_EQ(WarpBytes(gb->Warp()), WarpBytes(g->Warp()));
    // The warp's geometry has to be ready after loading, so that members can be rebuilt without
    // further preparation.
    EXPECT_TRUE(gb->Warp()->WarpGeo());
    for (int32_t i = 0; i < 2; ++i) {
        // Loaded members must refer to the very warp object of their group and not to an equal
        // one, or moving the group would leave them behind.
        EXPECT_EQ(Member(*gb, i)->ParentWarp(), gb->Warp());
        EXPECT_EQ(WarpedShapeCurveBytes(Member(*gb, i)->Curve()), WarpedShapeCurveBytes(Member(*g, i)->Curve()));
        EXPECT_EQ(WarpedShapeCurveBytes(Member(*gb, i)->SrcBz()), WarpedShapeCurveBytes(Member(*g, i)->SrcBz()));
    }
    EXPECT_EQ(Member(*gb, 1)->GradPva(), Member(*g, 1)->GradPva());
    ASSERT_TRUE(Member(*gb, 1)->FillSBM());
    EXPECT_EQ(Member(*gb, 0)->GradSrcBounds().Max, Member(*g, 0)->GradSrcBounds().Max);
    // A loaded fill brush starts from the reader's kind: the second save is the fixed point.
    const QByteArray second = WarpedShapeObjectBytes(gb);
    TRefPtr<TShape> third = WarpedShapeLoadObject(second);
    ASSERT_TRUE(third);
    // The first save is not compared, because the fill brush may change on its first reload. From
    // the second save on, loading and saving must reproduce every byte.
    EXPECT_EQ(WarpedShapeObjectBytes(third.Get()), second);
    // Without brushes the first save is the fixed point already.
    auto plain = WarpShapes({MakeRectShape(0, 0, 100, 50).Get(), MakeBigLogo().Get()}, 3);
    const QByteArray plainBytes = WarpedShapeObjectBytes(plain.Get());
    TRefPtr<TShape> plainBack = WarpedShapeLoadObject(plainBytes);
    ASSERT_TRUE(plainBack);
    EXPECT_EQ(WarpedShapeObjectBytes(plainBack.Get()), plainBytes);
}

TEST_F(WarpedShapeTest, FlattenedPictureKeepsItsChainThroughTheBody)
{
    auto g = WarpShapes({MakeBigLogo().Get()}, 2);
    auto listRef = MakeRef<TRefList>();
    TRefList& list = *listRef;
    g->FlattenTo(list);
    auto* f = dynamic_cast<TWarpedShape*>(ShapeAt(list, 0));
    ASSERT_TRUE(f);
    const QByteArray bytes = WarpedShapeObjectBytes(f);
    TRefPtr<TShape> back = WarpedShapeLoadObject(bytes);
    auto* fb = dynamic_cast<TWarpedShape*>(back.Get());
    ASSERT_TRUE(fb && fb->WarpStack());
    EXPECT_EQ(fb->WarpStack()->Count(), 1);
    EXPECT_EQ(WarpBytes(fb->WarpStack()->GetWarp(0)), WarpBytes(f->WarpStack()->GetWarp(0)));
    // The chain, the outline and the picture have to come back complete, since a loss in any
    // stored part would show up as a different second save.
    EXPECT_EQ(WarpedShapeObjectBytes(fb), bytes);
    // Without a chain it reloads without one.
    TRefPtr<TShape> plain = WarpedShapeLoadObject(WarpedShapeObjectBytes(Member(*g, 0)));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(static_cast<TWarpedShape*>(plain.Get())->WarpStack());
}

TEST_F(WarpedShapeTest, AGroupWithoutLoadableMembersOrWarpFails)
{
    auto g = WarpShapes({MakeRectShape(0, 0, 100, 50).Get()}, 2);
    const QByteArray bytes = WarpedShapeObjectBytes(g.Get());
    // The untouched bytes must load. Only then do the failures below follow from the damage and
    // not from the setup.
    ASSERT_TRUE(WarpedShapeLoadObject(bytes));
    // Counts shape blocks in stored order: the first belongs to the group and the second to its
    // only member. The counter goes up only for such blocks, because the type is tested first.
    int blocks = 0;
    for (const TChunkPos& c : Chunks(bytes)) {
        // The member's shape block made unreadable (zero length): the member, then the group, fail.
        if (c.H.RType == rtShapeBlock && ++blocks == 2) {
            QByteArray b = bytes;
            // The payload is cut out and the four length bytes at offset 12 of the header are
            // cleared. Both are needed: with the old length left in place the reader would take
            // the following chunks for the block's content, and the damage would be a different
            // one.
            b.remove(c.At + ChunkHeaderSize, c.H.RLen);
            for (int i = 0; i < 4; ++i)
                b[c.At + 12 + i] = 0;
            EXPECT_FALSE(WarpedShapeLoadObject(b));
        }
        // The warp's stream naming an unknown warp id.
        if (c.H.RType == rtStream && c.H.RTag == tagGroupWarp) {
            QByteArray b = bytes;
            // The first payload byte belongs to the warp id, so changing it leaves every length
            // intact. The failure comes from the id and not from a broken structure.
            b[c.At + ChunkHeaderSize] = char(9);
            EXPECT_FALSE(WarpedShapeLoadObject(b));
        }
    }
    // Makes sure the member's block was really found. Otherwise the loop could finish without
    // trying the first kind of damage.
    EXPECT_EQ(blocks, 2);
    // A group that stores nothing at all: no members or no warp.
    auto empty = MakeRef<TWarpedGroup>();
    empty->SetWarp(MakeCoons(MakeBoundsXY(0, 0, 10, 10), 1));
    EXPECT_TRUE(WarpedShapeObjectBytes(empty.Get()).isEmpty());
}

TEST_F(WarpedShapeTest, ABadChainDropsOnlyItsShapeFromTheDocument)
{
    auto g = WarpShapes({MakeBigLogo().Get()}, 2);
    auto listRef = MakeRef<TRefList>();
    TRefList& list = *listRef;
    g->FlattenTo(list);
    auto doc = MakeRef<TShapeDoc>();
    // Detach passes the temporary's own reference to the document. The flat picture is still held
    // by the list, so Borrow is used for it.
    doc->ShapeList()->Add(MakeRectShape(0, 0, 5, 5).Detach());
    doc->ShapeList()->Add(TRefObj::Borrow(ShapeAt(list, 0)));
    const QByteArray body = SaveBody(doc.Get());
    // Both shapes load from the undamaged body, so the single shape left below is the result of
    // the altered chain.
    ASSERT_EQ(LoadBody(body)->ShapeList()->Count(), 2);
    qsizetype chainAt = -1;
    uint32_t chainLen = 0;
    TMemoryStream ms(body);
    // The body starts with a file header that is not a chunk, so the walk has to begin behind it.
    ms.SetPosition(DocFileHeaderSize);
    TRHeader h;
    while (ReadChunkHeader(ms, h)) {
        if (h.RType == rtStream && h.RTag == tagWarpChain) {
            // This is the start of the payload, since the header has just been read. The offsets
            // of the damage below count from here.
            chainAt = qsizetype(ms.Position());
            chainLen = h.RLen;
        }
        if (h.RType != rtBegin && h.RType != rtEnd)
            ms.SetPosition(ms.Position() + h.RLen);
    }
    ASSERT_GT(chainAt, 0);
    // Writes four bytes with the lowest first, so 100 becomes 64 00 00 00 in hexadecimal. The cast
    // to unsigned keeps the shifts well defined for negative values.
    auto put = [](QByteArray& b, qsizetype at, int32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char(uint32_t(v) >> (8 * i));
    };
    // Count 0 and 100, an entry longer than the stream, an unknown warp id.
    const std::pair<int, int32_t> faults[] = {{4, 0}, {4, 100}, {16, int32_t(chainLen)}, {12, 9}};
    // Each round damages a fresh copy of the body in one place. An entry length equal to the whole
    // stream cannot fit, because the length field at offset 16 already lies inside that stream.
    for (auto [off, v] : faults) {
        QByteArray b = body;
        put(b, chainAt + off, v);
        auto back = LoadBody(b);
        // The damage stays inside the chunk and its stored length is still right, so the reader
        // can pass over the shape and go on. The document must load with the rectangle alone.
        ASSERT_TRUE(back) << off;
        ASSERT_EQ(back->ShapeList()->Count(), 1) << off;
        EXPECT_EQ(ShapeAt(*back->ShapeList(), 0)->ClassID(), cidBezierShape);
    }
}

TEST_F(WarpedShapeTest, EveryTruncationOfAWarpedObjectLoadsNothingInADocument)
{
    auto g = WarpShapes({MakeRectShape(0, 0, 100, 50).Get(), MakeBigLogo().Get()}, 2);
    auto doc = MakeRef<TShapeDoc>();
    doc->ShapeList()->Add(TRefObj::Borrow(static_cast<TShape*>(g.Get())));
    auto listRef = MakeRef<TRefList>();
    TRefList& list = *listRef;
    g->FlattenTo(list);
    // Index 1 is the picture's flat form; index 0 holds the rectangle's. The body then covers both
    // a group with a warp and a shape with a chain.
    doc->ShapeList()->Add(TRefObj::Borrow(ShapeAt(list, 1)));
    const QByteArray body = SaveBody(doc.Get());
    auto full = LoadBody(body);
    ASSERT_TRUE(full);
    ASSERT_EQ(full->ShapeList()->Count(), 2);
    // The loop stops one byte short of the full body, which is known to load. Even a single
    // missing byte at the end must make the whole document fail, not just its last shape.
    for (qsizetype n = 0; n < body.size(); ++n)
        EXPECT_FALSE(LoadBody(body.left(n))) << n;
    // The objects alone, each truncation: nothing, and never a crash.
    const QByteArray group = WarpedShapeObjectBytes(g.Get());
    for (qsizetype n = 0; n < group.size(); ++n)
        EXPECT_FALSE(WarpedShapeLoadObject(group.left(n))) << n;
}

TEST_F(WarpedShapeTest, ByteFlipsInWarpedObjectsNeverCrashLoadingDrawingOrExport)
{
    auto doc = MakeRef<TShapeDoc>();
    auto g = WarpShapes({MakeRectShape(0, 0, 40, 20).Get(), MakeBigLogo().Get()}, 2);
    // Flattening comes before Detach, which empties g. The flat shapes stay alive in flatRef while
    // the document holds them as well.
    auto flatRef = MakeRef<TRefList>();
    g->FlattenTo(*flatRef);
    doc->ShapeList()->Add(g.Detach());
    doc->ShapeList()->Add(TRefObj::Borrow(ShapeAt(*flatRef, 1)));
    const QByteArray body = SaveBody(doc.Get());
    // The seed is fixed and the generator's sequence is laid down by the C++ standard. The numbers
    // are reduced with % and not by a distribution, whose results may differ between libraries, so
    // a failing round can be repeated.
    std::mt19937 rng(19);
    TDrawState final;
    final.IsFinal = true;
    int loaded = 0;
    for (int round = 0; round < 300; ++round) {
        QByteArray b = body;
        // One to three flips, each turning over a single bit of a random byte. Two may hit the
        // same bit and cancel out, which merely gives an undamaged round.
        const int flips = 1 + int(rng() % 3);
        for (int k = 0; k < flips; ++k)
            b[qsizetype(rng() % uint32_t(b.size()))] ^= char(1 << (rng() % 8));
        auto back = LoadBody(b);
        // Refusing a damaged body is a valid outcome. Only bodies that still load go on to drawing
        // and export.
        if (!back)
            continue;
        ++loaded;
        for (int32_t i = 0; i < back->ShapeList()->Count(); ++i) {
            TShape* s = ShapeAt(*back->ShapeList(), i);
            // The image is dropped on purpose: damaged values may draw anything, and the test only
            // asks that drawing comes to an end.
            Draw(s, final);
            TGMFMetafile gmf;
            gmf.FOutputDPI = 1;
            s->AddToGMF(&gmf, nullptr);
            // Rebuilding fits the outlines anew from the loaded sources and warp, a path that
            // drawing and export of stored outlines need not take.
            if (auto* wg = dynamic_cast<TWarpedGroup*>(s))
                wg->RebuildWarpedShapes();
        }
    }
    // Without at least one body that loads, the loop would have tested nothing beyond the loader.
    EXPECT_GT(loaded, 0);
}

// Writes a fuzz seed of the document body holding text shapes, a warped group and a detached warped
// picture when CORVANE_FUZZ_SEED_DIR is set.
TEST_F(WarpedShapeTest, SeedCorpusCanBeWritten)
{
    const QByteArray dir = qgetenv("CORVANE_FUZZ_SEED_DIR");
    // An unset variable and an empty one are treated alike. In a normal run the test is skipped
    // and writes no file.
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVANE_FUZZ_SEED_DIR not set";
    // The text shapes need their loaders registered before LoadBody below, which must bring back
    // all five shapes.
    RegisterShapeLoader(cidSimpleText, &TSimpleText::LoadShapeFromStream);
    RegisterShapeLoader(cidArcText, &TSimpleArcText::LoadShapeFromStream);
    RegisterShapeLoader(cidPathText, &TSimplePathText::LoadShapeFromStream);
    auto doc = MakeRef<TShapeDoc>();
    auto text = MakeRef<TSimpleText>(MakeRectCurve(0, 0, 20, 5));
    text->SetUserText(QStringLiteral("two\r\nlines"));
    text->SetFontSize(4.5f);
    doc->ShapeList()->Add(text.Detach());
    auto arc = MakeRef<TSimpleArcText>(MakeRectCurve(0, 10, 20, 15));
    arc->SetUserText(QStringLiteral("arc"));
    doc->ShapeList()->Add(arc.Detach());
    auto path = MakeRef<TSimplePathText>(MakeRectCurve(0, 20, 20, 25));
    path->SetUserText(QStringLiteral("path"));
    // The base path is an open line of two points. They are added between BeginUpdate and
    // EndUpdate, and the contour is ended with false so that no closing segment joins the last
    // point to the first.
    auto geo = std::make_unique<TGeoCurve>();
    geo->SetClosed(false);
    geo->BeginUpdate(1e-4f);
    geo->RawLineto({0, 0});
    geo->RawLineto({30, 5});
    geo->CloseCurrentContour(false);
    geo->EndUpdate();
    path->SetBaseGeo(std::move(geo));
    doc->ShapeList()->Add(path.Detach());
    auto g = WarpShapes({MakeRectShape(0, 30, 40, 50).Get(), MakeBigLogo().Get()}, 2);
    auto flatRef = MakeRef<TRefList>();
    g->FlattenTo(*flatRef);
    doc->ShapeList()->Add(g.Detach());
    doc->ShapeList()->Add(TRefObj::Borrow(ShapeAt(*flatRef, 1)));
    const QByteArray body = SaveBody(doc.Get());
    // The seed is read back before it is written: three texts, the warped group and the detached
    // picture make five shapes. A body that loses one is not saved.
    auto back = LoadBody(body);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->ShapeList()->Count(), 5);
    const QString root = QString::fromLocal8Bit(dir) + QStringLiteral("/document_body");
    // Opening a file does not create missing folders, so the path is made first. An existing
    // folder is no error.
    QDir().mkpath(root);
    QFile f(root + QStringLiteral("/texts_warps.cdoc"));
    // WriteOnly empties an existing file, so a repeated run replaces the seed. The file is flushed
    // and closed when f goes out of scope.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(body);
}
