// Shape kinds: bounds, tools and dashes, walks, groups, logos and logo groups, and their stored
// forms.
#include "DocFixtures.h"
#include "document/files/ShapeLoaders.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include <gtest/gtest.h>
#include <functional>
#include <limits>

namespace {

QByteArray ShapeBytes(TShape* s)
{
    ResetRecordIDCounter();
    TMemoryStream ms;
    s->SaveToStream(ms);
    return ms.Data();
}

TRefPtr<TShape> LoadShape(const QByteArray& b)
{
    TMemoryStream ms(b);
    TRHeader h;
    if (!ReadChunkHeader(ms, h))
        return nullptr;
    return LoadShapeFromHeader(h, ms);
}

int CountChunks(const QByteArray& body, uint32_t kind)
{
    int n = 0;
    TMemoryStream ms(body);
    ms.SetPosition(20);
    TRHeader h;
    while (ReadChunkHeader(ms, h)) {
        n += h.RType == kind;
        if (h.RType != rtBegin && h.RType != rtEnd)
            ms.SetPosition(ms.Position() + h.RLen);
    }
    return n;
}

class ShapesTest : public ::testing::Test {
protected:
    void SetUp() override { ResetShapeUnitState(); }
    void TearDown() override { ResetShapeUnitState(); }
};

} // namespace

TEST_F(ShapesTest, HorizontalLineGetsAHairOfHeight)
{
    auto line = MakeLineShape(0, 0, 10, 0);
    // 0.05 mm is added on each side exactly; floats compared within one ulp of the sums.
    EXPECT_FLOAT_EQ(line->JobBounds().Min.X, 0);
    EXPECT_FLOAT_EQ(line->JobBounds().Min.Y, -0.05f);
    EXPECT_FLOAT_EQ(line->JobBounds().Max.X, 10);
    EXPECT_FLOAT_EQ(line->JobBounds().Max.Y, 0.05f);
    auto v = MakeLineShape(3, 0, 3, 8);
    EXPECT_FLOAT_EQ(v->JobBounds().Min.X, 2.95f);
    EXPECT_FLOAT_EQ(v->JobBounds().Max.X, 3.05f);
}

TEST_F(ShapesTest, DashPresetReplacesCustomStrokeInTheJobPath)
{
    auto line = MakeLineShape(0, 0, 10, 0);
    auto stroke = std::make_unique<TShapeStrokeBrush>();
    stroke->SetCustomDash({1, 2, 3}, 0);
    line->SetStrokeBrush(std::move(stroke));
    line->SetDashNo(-1);
    EXPECT_EQ(line->BuildJobGraphicsPath(nullptr)->FDashArray, (std::vector<float>{1, 2, 3}));
    line->SetDashNo(2);
    EXPECT_EQ(line->StrokeBrush(), nullptr);
    const auto p = line->BuildJobGraphicsPath(nullptr);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->FDashArray, (std::vector<float>{5, 5}));
    EXPECT_EQ(p->FSrcRef, line.Get());
}

TEST_F(ShapesTest, ColourDropsFillOfSolidAndRecoloursStrokeOfOpenShape)
{
    auto solid = MakeRectShape(0, 0, 2, 2);
    solid->SetFillBrush(std::make_unique<TShapeFillBrush>());
    solid->SetCol(0x80FF0000);
    EXPECT_EQ(solid->FillBrush(), nullptr);
    auto open = MakeLineShape(0, 0, 5, 5);
    open->SetStrokeBrush(std::make_unique<TShapeStrokeBrush>());
    open->SetCol(0x40112233);
    ASSERT_TRUE(open->StrokeBrush());
    EXPECT_EQ(open->StrokeBrush()->Color, 0xFF112233u);
}

TEST_F(ShapesTest, ZorderNumbersGroupBeforeItsChildren)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(0, 0, 1, 1)));
    g->AddChild(TRefPtr<TShape>(MakeRectShape(2, 0, 3, 1)));
    int32_t index = 0;
    g->RecalcZorder(index);
    EXPECT_EQ(g->Zorder, 0);
    EXPECT_EQ(g->GetChild(0)->Zorder, 1);
    EXPECT_EQ(g->GetChild(1)->Zorder, 2);
    EXPECT_EQ(index, 3);
}

TEST_F(ShapesTest, WindingFillSkipsLogos)
{
    auto g = MakeRef<TGroupShape>();
    auto logo = MakeLogo(MakePicture(3, 3, 1), true);
    TLogoShape* rawLogo = logo.Get();
    g->AddChild(TRefPtr<TShape>(logo));
    g->AddChild(TRefPtr<TShape>(MakeRectShape(0, 0, 1, 1)));
    EXPECT_TRUE(g->SetWindingFillRecurs(true));
    EXPECT_TRUE(g->IsWindingFill());
    EXPECT_TRUE(g->GetChild(1)->IsWindingFill());
    EXPECT_FALSE(rawLogo->IsWindingFill());
    EXPECT_FALSE(rawLogo->SetWindingFillRecurs(true));
}

TEST_F(ShapesTest, MatchingShapesSkipGroupChildrenWhenGroupsAreNotAllowed)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(0, 0, 1, 1)));
    auto open = MakeLineShape(0, 0, 4, 0);
    {
        TRefPtr<TRefList> list = MakeRef<TRefList>();
        g->ExtractMatchingShapeRefs(*list, true, true, false, true, true, true);
        EXPECT_EQ(list->Count(), 0);
        g->ExtractMatchingShapeRefs(*list, true, true, true, true, true, true);
        EXPECT_EQ(list->Count(), 2);
        open->ExtractMatchingShapeRefs(*list, true, true, true, true, false, true);
        EXPECT_EQ(list->Count(), 2);
        open->ExtractMatchingShapeRefs(*list, true, true, true, true, true, false);
        EXPECT_EQ(list->Count(), 3);
    }
}

TEST_F(ShapesTest, DrawStateIsRestoredAfterAGroupChangedIt)
{
    TDrawState ds;
    auto saved = ds.Clone();
    ds.ForceDashedGeo = true;
    ds.IsLogoOnly = true;
    ds.RestoreFrom(saved.get());
    EXPECT_FALSE(ds.ForceDashedGeo);
    EXPECT_FALSE(ds.IsLogoOnly);
    ds.RestoreFrom(nullptr);
}

// --- Groups -------------------------------------------------------------------------------------------

TEST_F(ShapesTest, RegistrationMarkGroupIsPaddedAndKeepsMarksUpright)
{
    auto g = MakeRef<TGroupShape>();
    g->SetIsArms(true);
    EXPECT_EQ(g->GD().GroupType, GroupTypeArms);
    g->AddChild(TRefPtr<TShape>(MakeRectShape(100, 50, 120, 60)));
    g->RecalcBounds();
    EXPECT_EQ(g->JobBounds(), MakeBoundsXY(87.5f, 37.5f, 132.5f, 72.5f));

    const TBounds2D before = g->JobBounds();
    g->Transform({{0, 0}, {0, 1}, {-1, 0}}); // a quarter turn is refused
    EXPECT_EQ(g->JobBounds(), before);
    g->Transform({{10, 5}, {1, 0}, {0, 1}});
    EXPECT_EQ(g->GetChild(0)->JobBounds(), MakeBoundsXY(110, 55, 130, 65));
    g->Transform({{0, 0}, {-1, 0}, {0, 1}});
    EXPECT_EQ(g->GetChild(0)->JobBounds(), MakeBoundsXY(-130, 55, -110, 65));
}

TEST_F(ShapesTest, RegistrationJobPathsStartAtTheOrigin)
{
    auto g = MakeRef<TGroupShape>();
    g->SetIsArms(true);
    g->AddChild(TRefPtr<TShape>(MakeLogo(MakePicture(4, 4, 2), true)));
    auto tool = MakeRectShape(0, 0, 2, 2);
    tool->SetToolNo(2);
    g->AddChild(TRefPtr<TShape>(tool));
    g->Transform({{100, 50}, {1, 0}, {0, 1}});
    const auto paths = g->BuildJobGraphicPathsForARMS();
    ASSERT_EQ(paths.size(), 2u);
    TBounds2D b = InvalidBounds;
    for (const auto& p : paths)
        b = BoundsUnion(b, RectFToBounds(p->GetBounds()));
    // The group's bounds include 12.5 mm of padding, so the job starts 12.5 mm inside.
    EXPECT_FLOAT_EQ(b.Min.X, 12.5f);
    EXPECT_FLOAT_EQ(b.Min.Y, 12.5f);
}

TEST_F(ShapesTest, UsedColoursAreSortedWithoutDuplicates)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(0, 0, 1, 1, 0xFF0000FF)));
    g->AddChild(TRefPtr<TShape>(MakeRectShape(0, 0, 1, 1, 0xFFFF0000)));
    g->AddChild(TRefPtr<TShape>(MakeRectShape(0, 0, 1, 1, 0xFF0000FF)));
    EXPECT_EQ(g->ExtractUsedColors(), (std::vector<uint32_t>{0xFF0000FF, 0xFFFF0000}));
}

TEST_F(ShapesTest, RedundantWrapperGroupIsDissolved)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(0, 0, 1, 1)));
    auto inner = MakeRef<TGroupShape>();
    inner->AddChild(TRefPtr<TShape>(MakeRectShape(5, 5, 6, 6)));
    TGroupShape* rawInner = inner.Get();
    auto wrapper = MakeRef<TGroupShape>();
    wrapper->AddChild(TRefPtr<TShape>(inner));
    g->AddChild(TRefPtr<TShape>(wrapper));
    g->AddChild(TRefPtr<TShape>(MakeRectShape(2, 2, 3, 3)));
    g->FilterRedundantGroups();
    ASSERT_EQ(g->GetCount(), 3);
    EXPECT_EQ(g->GetChild(2), rawInner);
}

TEST_F(ShapesTest, GroupHitOverEmptySpaceIsZero)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(0, 0, 1, 1)));
    EXPECT_EQ(g->HitTest(500, 500, 0.1f), 0);
    EXPECT_GT(g->HitTest(0.5f, 0.5f, 0.1f), 0);
}

TEST_F(ShapesTest, GroupWithAFailingChildIsDropped)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(0, 0, 1, 1)));
    g->AddChild(TRefPtr<TShape>(MakeRectShape(2, 0, 3, 1)));
    g->RecalcBounds();
    const QByteArray b = ShapeBytes(g.Get());
    auto back = LoadShape(b);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetCount(), 2);
    EXPECT_EQ(ShapeBytes(back.Get()), b);
    // Break the second child's curve chunk length to zero: that child fails, so does the group.
    QByteArray broken = b;
    const qsizetype second = b.lastIndexOf(QByteArray::fromHex("ad9c4e1e00000000"
                                                               "0b000000"));
    ASSERT_GT(second, 0);
    std::memset(broken.data() + second + 12, 0, 4);
    EXPECT_FALSE(LoadShape(broken));
}

// --- Bezier stored form -------------------------------------------------------------------------------

TEST_F(ShapesTest, BezierShapeRoundTripsByteForByte)
{
    auto doc = MakeRichDoc();
    TShape* line = ShapeAt(*doc->ShapeList(), 1);
    const QByteArray b = ShapeBytes(line);
    auto back = LoadShape(b);
    ASSERT_TRUE(back);
    auto* bz = static_cast<TBezierShape*>(back.Get());
    ASSERT_TRUE(bz->StrokeBrush());
    EXPECT_EQ(bz->StrokeBrush()->CustomDash, (std::vector<float>{2, 1, 0.5f}));
    EXPECT_EQ(bz->StrokeBrush()->Color, 0xFF123456u);
    // A brush read from a body starts as Solid, so its Kind entry is no longer written; from then
    // on the bytes stay the same.
    const QByteArray second = ShapeBytes(bz);
    EXPECT_EQ(second.size(), b.size() - 23);
    auto third = LoadShape(second);
    ASSERT_TRUE(third);
    EXPECT_EQ(ShapeBytes(third.Get()), second);
}

TEST_F(ShapesTest, ShapeWithoutCurvePointsIsNotStored)
{
    auto s = MakeRef<TBezierShape>(NewBezierCurve());
    // The curve chunk is empty, so the shape reads back without a curve and is dropped.
    const QByteArray b = ShapeBytes(s.Get());
    EXPECT_FALSE(LoadShape(b));
}

// --- Logos --------------------------------------------------------------------------------------------

TEST_F(ShapesTest, LogoWithOnlyABitmapIsBoundedByThePicture)
{
    auto logo = MakeRef<TLogoShape>(MakePicture(8, 4, 1));
    logo->Transform({{10, 20}, {2, 0}, {0, 2}});
    EXPECT_EQ(logo->JobBounds(), MakeBoundsXY(10, 20, 26, 28));
    EXPECT_FALSE(logo->BuildJobGraphicsPath(nullptr));
    EXPECT_EQ(logo->HitTest(15, 22, 0.1f), -1);
    TRefPtr<TRefList> flat = MakeRef<TRefList>();
    logo->FlattenTo(*flat);
    ASSERT_EQ(flat->Count(), 1);
    EXPECT_EQ(ShapeAt(*flat, 0)->ClassID(), uint32_t(cidLogoShape));
}

TEST_F(ShapesTest, LogoWhoseBitmapIsGoneHasEmptyBounds)
{
    const ISharedBM bm = MakePicture(4, 4, 201);
    auto logo = MakeRef<TLogoShape>(bm);
    logo->Image()->ReplaceBM(nullptr);
    logo->RecalcBounds();
    EXPECT_EQ(logo->JobBounds(), InvalidBounds);
}

TEST_F(ShapesTest, LogoFlattensIntoPictureAndToolColouredCutPath)
{
    auto logo = MakeLogo(MakePicture(4, 4, 1), true);
    logo->SetToolNo(0);
    TRefPtr<TRefList> flat = MakeRef<TRefList>();
    logo->FlattenTo(*flat);
    ASSERT_EQ(flat->Count(), 2);
    TShape* cut = ShapeAt(*flat, 1);
    EXPECT_EQ(cut->ClassID(), uint32_t(cidBezierShape));
    EXPECT_EQ(cut->ToolNo(), 2);
    EXPECT_EQ(cut->Col(), 0xFF0080FFu);
    EXPECT_EQ(ShapeAt(*flat, 0)->ToolNo(), 0);
}

TEST_F(ShapesTest, TwoLogosOnOneBitmapStoreOnePictureAndShareItAfterLoading)
{
    auto doc = MakeRef<TShapeDoc>();
    const ISharedBM bm = MakePicture(6, 5, 9);
    doc->ShapeList()->Add(MakeLogo(bm, true).Detach());
    doc->ShapeList()->Add(MakeLogo(bm, false).Detach());
    const QByteArray first = SaveBody(doc.Get());
    EXPECT_EQ(CountChunks(first, rtBitmap), 1);
    EXPECT_EQ(CountChunks(first, rtBitmapRef), 1);
    EXPECT_EQ(SaveBody(doc.Get()), first);

    SharedImages().Clear();
    auto back = LoadBody(first);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->ShapeList()->Count(), 2);
    auto* a = static_cast<TLogoShape*>(ShapeAt(*back->ShapeList(), 0));
    auto* b = static_cast<TLogoShape*>(ShapeAt(*back->ShapeList(), 1));
    ASSERT_TRUE(a->Image());
    EXPECT_EQ(a->Image(), b->Image());
    EXPECT_EQ(SaveBody(back.Get()), first);
}

TEST_F(ShapesTest, LogoGroupHoldsUnselectedCopiesAndFlattensWithItsCutPath)
{
    TReleaseList shapes;
    auto s = MakeRectShape(0, 0, 2, 2);
    s->Selected = true;
    TShape* raw = s.Get();
    shapes.Add(s.Detach());
    auto g = MakeRef<TLogoGroup>(MakeRectCurve(-1, -1, 3, 3), &shapes);
    EXPECT_TRUE(raw->Selected);
    ASSERT_EQ(g->InnerList().Count(), 1);
    EXPECT_NE(ShapeAt(g->InnerList(), 0), raw);
    EXPECT_FALSE(ShapeAt(g->InnerList(), 0)->Selected);
    TRefPtr<TRefList> flat = MakeRef<TRefList>();
    g->FlattenTo(*flat);
    ASSERT_EQ(flat->Count(), 2);
    EXPECT_EQ(ShapeAt(*flat, 1)->ToolNo(), 2);
    EXPECT_EQ(ShapeAt(*flat, 1)->Col(), 0xFF0080FFu);
}

TEST_F(ShapesTest, LogoGroupWithMembersAndNoOutlineRoundTrips)
{
    TReleaseList shapes;
    shapes.Add(MakeRectShape(0, 0, 2, 2).Detach());
    auto g = MakeRef<TLogoGroup>(nullptr, &shapes);
    const QByteArray b = ShapeBytes(g.Get());
    auto back = LoadShape(b);
    ASSERT_TRUE(back);
    EXPECT_EQ(static_cast<TLogoGroup*>(back.Get())->InnerList().Count(), 1);
    EXPECT_EQ(ShapeBytes(back.Get()), b);
}

TEST_F(ShapesTest, LogoGroupWithAMemberOfUnknownClassFails)
{
    TReleaseList shapes;
    shapes.Add(MakeRectShape(0, 0, 2, 2).Detach());
    auto g = MakeRef<TLogoGroup>(MakeRectCurve(-1, -1, 3, 3), &shapes);
    QByteArray b = ShapeBytes(g.Get());
    const qsizetype member = b.indexOf(QByteArray::fromHex("ad9c4e1ef3030000"));
    ASSERT_GT(member, 0);
    b[member + 4] = char(0x99); // class 1011 becomes 1177: skipped, so the member is missing
    EXPECT_FALSE(LoadShape(b));
}

TEST_F(ShapesTest, ColourGroupHoldsClonesOfOneColourOnly)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(0, 0, 1, 1, 0xFF0000FF)));
    auto inner = MakeRef<TGroupShape>();
    inner->AddChild(TRefPtr<TShape>(MakeRectShape(5, 5, 6, 6, 0xFFFF0000)));
    inner->AddChild(TRefPtr<TShape>(MakeRectShape(7, 7, 8, 8, 0xFF0000FF)));
    g->AddChild(TRefPtr<TShape>(inner));
    auto blue = g->CloneColGroup(0xFF0000FF);
    ASSERT_TRUE(blue);
    ASSERT_EQ(blue->GetCount(), 2);
    EXPECT_EQ(blue->GetChild(1)->GetCount(), 1);
    EXPECT_EQ(blue->JobBounds(), MakeBoundsXY(0, 0, 8, 8));
    EXPECT_FALSE(g->CloneColGroup(0xFF00FF00));
    TRefPtr<TRefList> reds = MakeRef<TRefList>();
    g->ExtractColShapes(0xFFFF0000, *reds);
    EXPECT_EQ(reds->Count(), 1);
    EXPECT_EQ(g->GetFirstShapeCol(), 0xFF0000FFu);
}

// A copy that holds the group's own members stores the same bytes and holds the very members;
// copying the members then gives it shapes of its own, nested groups included, with the same bytes.
TEST_F(ShapesTest, GroupCopySharesItsMembersUntilTheyAreCopied)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(0, 0, 1, 1, 0xFF0000FF)));
    auto inner = MakeRef<TGroupShape>();
    inner->AddChild(TRefPtr<TShape>(MakeRectShape(5, 5, 6, 6, 0xFFFF0000)));
    inner->AddChild(TRefPtr<TShape>(MakeRectShape(7, 7, 8, 8, 0xFF0000FF)));
    inner->RecalcBounds();
    g->AddChild(TRefPtr<TShape>(inner));
    g->SetName(QStringLiteral("art"));
    g->SetIsLayer(true);
    g->RecalcBounds();
    const QByteArray bytes = ShapeBytes(g.Get());

    TRefPtr<TGroupShape> c = g->CloneSharingMembers();
    ASSERT_TRUE(c);
    ASSERT_NE(c.Get(), g.Get());
    EXPECT_EQ(ShapeBytes(c.Get()), bytes);
    ASSERT_EQ(c->GetCount(), 2);
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_EQ(c->GetChild(i), g->GetChild(i)) << i;

    EXPECT_EQ(c->CopyMembers(), 4) << "the rectangle, the inner group and its two rectangles";
    EXPECT_EQ(ShapeBytes(c.Get()), bytes);
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_NE(c->GetChild(i), g->GetChild(i)) << i;
    // Now the original's members change alone.
    g->Transform({{10, 0}, {1, 0}, {0, 1}});
    EXPECT_EQ(ShapeBytes(c.Get()), bytes);
    EXPECT_NE(ShapeBytes(g.Get()), bytes);
}

TEST_F(ShapesTest, LayerMarksAreFourSquaresOutsideTheBounds)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(0, 0, 10, 10)));
    g->RecalcBounds();
    EXPECT_FALSE(g->BuildLayerMarks());
    g->SetIsLayer(true);
    const auto marks = g->BuildLayerMarks();
    ASSERT_TRUE(marks);
    EXPECT_EQ(marks->GetBounds(), TRectF(-11, -11, 21, 21));
}

TEST_F(ShapesTest, LogoChildrenAreFoundBelowOrdinaryGroups)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(0, 0, 1, 1)));
    EXPECT_FALSE(g->HasLogoChildren());
    auto inner = MakeRef<TGroupShape>();
    auto tool = MakeRectShape(0, 0, 1, 1);
    tool->SetToolNo(2);
    inner->AddChild(TRefPtr<TShape>(tool));
    g->AddChild(TRefPtr<TShape>(inner));
    EXPECT_TRUE(g->HasLogoChildren());
    EXPECT_TRUE(g->HasCutCurves());
    g->SetIsArms(true);
    EXPECT_FALSE(g->HasLogoChildren());
}

TEST_F(ShapesTest, WeldedPathOfChildrenCoversTheirUnion)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(0, 0, 10, 10)));
    g->AddChild(TRefPtr<TShape>(MakeRectShape(5, 5, 20, 15)));
    const auto p = g->BuildWeldedShapePath();
    ASSERT_TRUE(p);
    const TRectF r = p->GetBounds();
    // Quadratic refit (0.2 mm) and path tolerance (0.25 mm) bound the error.
    EXPECT_NEAR(r.Left, 0, 0.25);
    EXPECT_NEAR(r.Top, 0, 0.25);
    EXPECT_NEAR(r.Right, 20, 0.25);
    EXPECT_NEAR(r.Bottom, 15, 0.25);
}

TEST_F(ShapesTest, SharedPremultipliedPictureIsStillFoundByItsReference)
{
    // Half-transparent premultiplied pixels do not survive the trip through straight alpha
    // unchanged, so the reference must name the pixels the reader decodes.
    QImage img(5, 3, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            img.setPixel(x, y, qRgba(x * 20 + 3, y * 30 + 1, 77, 51));
    const ISharedBM bm = TSharedBM::Create(img);
    auto doc = MakeRef<TShapeDoc>();
    doc->ShapeList()->Add(MakeLogo(bm, true).Detach());
    doc->ShapeList()->Add(MakeLogo(bm, true).Detach());
    const QByteArray body = SaveBody(doc.Get());
    SharedImages().Clear();
    auto back = LoadBody(body);
    ASSERT_TRUE(back);
    auto* a = static_cast<TLogoShape*>(ShapeAt(*back->ShapeList(), 0));
    auto* b = static_cast<TLogoShape*>(ShapeAt(*back->ShapeList(), 1));
    ASSERT_TRUE(a->Image());
    EXPECT_EQ(a->Image(), b->Image());
}

// A transform that would take a shape's points past the float range leaves the shape as it was:
// the design still saves and reopens with it, byte for byte. A transform within range applies.
TEST_F(ShapesTest, TransformPastTheFloatRangeLeavesTheShapeAsItWas)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Frame {
        const char* what;
        TPosVector frame;
    };
    const Frame refused[] = {
        {"scaled by 1e37", {{0, 0}, {1e37f, 0}, {0, 1e37f}}},
        {"rotated and scaled by 3e36", {{0, 0}, {3e36f, 3e36f}, {-3e36f, 3e36f}}},
        {"moved to 3e38", {{3e38f, 0}, {1, 0}, {0, 1}}},
        {"moved to 1e31", {{1e31f, 1e31f}, {1, 0}, {0, 1}}},
        {"an endless scale", {{0, 0}, {inf, 0}, {0, 1}}},
        {"a scale of NaN", {{0, 0}, {1, 0}, {0, nan}}},
    };
    const ISharedBM bm = MakePicture(4, 3, 5);
    std::vector<std::pair<const char*, std::function<TRefPtr<TShape>()>>> kinds = {
        {"rectangle", [] { return TRefPtr<TShape>(MakeRectShape(0, 0, 10, 5)); }},
        {"line", [] { return TRefPtr<TShape>(MakeLineShape(0, 0, 20, 0)); }},
        {"logo", [&] { return TRefPtr<TShape>(MakeLogo(bm, true)); }},
    };
    for (const auto& [kind, make] : kinds)
        for (const Frame& f : refused) {
            SCOPED_TRACE(testing::Message() << kind << ", " << f.what);
            auto doc = MakeRef<TShapeDoc>();
            TRefPtr<TShape> s = make();
            TShape* shape = s.Get();
            doc->ShapeList()->Add(s.Detach());
            const QByteArray before = SaveBody(doc.Get());
            const TBounds2D bounds = shape->JobBounds();
            EXPECT_FALSE(shape->TransformKeepsFinite(f.frame));
            shape->Transform(f.frame);
            EXPECT_EQ(shape->JobBounds(), bounds);
            const QByteArray after = SaveBody(doc.Get());
            EXPECT_EQ(after, before);
            auto back = LoadBody(after);
            ASSERT_TRUE(back);
            ASSERT_EQ(back->ShapeList()->Count(), 1);
            EXPECT_EQ(ShapeAt(*back->ShapeList(), 0)->JobBounds(), bounds);

            const TPosVector twice{{5, 0}, {2, 0}, {0, 2}};
            ASSERT_TRUE(shape->TransformKeepsFinite(twice));
            shape->Transform(twice);
            EXPECT_NE(shape->JobBounds(), bounds);
            EXPECT_EQ(LoadBody(SaveBody(doc.Get()))->ShapeList()->Count(), 1);
        }
}

// A thin stroke with a custom dash is drawn at least one pixel (two for tools) wide on screen and
// never wider as the view zooms out: below one pixel per millimetre the pen stays at that width with
// its dashes at their length on screen (it used to grow as one over the scale, ten pixels wide at a
// tenth, each dash a fraction of a pixel, which took minutes to draw for a large design).
TEST_F(ShapesTest, ACustomDashedStrokeKeepsItsWidthOnScreenAtAnyZoom)
{
    for (const float s : {0.05f, 0.1f, 0.3f, 0.8f, 1.0f, 3.0f}) {
        SCOPED_TRACE(s);
        auto line = MakeLineShape(0, 20 / s, 190 / s, 20 / s);
        auto stroke = std::make_unique<TShapeStrokeBrush>();
        stroke->Color = 0xFF000000;
        stroke->Thickness = 0.25f;
        stroke->SetCustomDash({2, 1}, 0);
        line->SetStrokeBrush(std::move(stroke));
        line->SetIsSolid(false);
        TGLBitmap bm;
        bm.SetSize(200, 40);
        bm.Clear(0);
        {
            auto gr = TGLGraphics::CreateFromBitmap(&bm);
            TDrawState ds;
            gr->SetDrawState(&ds);
            line->DrawTo(gr.get(), TMatrixObj::Create(s, s, 0, 0));
        }
        const QImage img = bm.BM()->convertToFormat(QImage::Format_ARGB32);
        int widest = 0, bare = 0;
        for (int x = 5; x < 185; ++x) {
            int inked = 0;
            for (int y = 0; y < img.height(); ++y)
                inked += qAlpha(img.pixel(x, y)) > 0;
            widest = std::max(widest, inked);
            bare += inked == 0;
        }
        EXPECT_GE(widest, 1);
        EXPECT_LE(widest, 3); // a one-pixel line antialiased over two rows, three at most
        if (s >= 3) { // dashes of 6 px and gaps of 3 px: gaps show
            EXPECT_GT(bare, 30);
        }
    }
}
