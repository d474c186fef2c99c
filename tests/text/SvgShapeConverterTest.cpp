// Second stage of the SVG import: metafile tree to groups, Bezier shapes and logos; colours by
// layer, by fill or by stroke; native brushes; shared images; bad input adds nothing.
#include "SvgTestUtil.h"
#include "support/Installed.h"
#include "support/Near.h"
#include "document/BezierShape.h"
#include "render/canvas/SVGMetafileClass.h"
#include "text/SVGMetafileClassHelper.h"
#include "text/SvgShapeConverter.h"
#include "text/SvgImportNote.h"
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>

using corvane::test::Near;

namespace {
TRefPtr<TMSvgObj> Node() { return MakeRef<TMSvgObj>(); }

// A node with a closed rectangle path (job millimetres).
TRefPtr<TMSvgObj> RectNode(float x, float y, float w, float h)
{
    TRefPtr<TMSvgObj> n = Node();
    auto p = std::make_unique<TGPGraphicsPath>();
    // TRectF is built from two corners, so the size is added to the origin: RectNode(30, 0, 10,
    // 10) spans 30 to 40 in x and 0 to 10 in y.
    p->AddRectF(TRectF{x, y, x + w, y + h});
    n->SetShapePath(std::move(p));
    return n;
}

// A 10 mm square that converts by fill in any case. With layer left at 0 it counts as having no
// colour layer, and a conversion by layers drops it.
TRefPtr<TMSvgObj> FilledRect(float x, float y, uint32_t col, uint32_t layer = 0)
{
    TRefPtr<TMSvgObj> n = RectNode(x, y, 10, 10);
    n->SetFill(std::make_unique<TBrush>(TBrush::MakeSolid(col)));
    // Brush and flat colour hold the same value, so the colour of the resulting shape does not
    // tell which of the two was read.
    n->SetFlatColor(col);
    n->SetColorLayer(layer);
    return n;
}

// The temporary copy takes a reference of its own and Detach gives that one up to the parent, so
// the caller's handle stays usable afterwards.
void Add(TMSvgObj* parent, const TRefPtr<TMSvgObj>& child) { parent->AddChild(TRefPtr<TMSvgObj>(child).Detach()); }

// Both casts give null for a shape of another kind, so the tests assert on the result before they
// use it.
TGroupShape* AsGroup(TShape* s) { return dynamic_cast<TGroupShape*>(s); }
TBezierShape* AsBezier(TShape* s) { return dynamic_cast<TBezierShape*>(s); }

std::shared_ptr<TSharedMSvgBM> Bitmap(int w, int h, QRgb c)
{
    auto img = std::make_unique<QImage>(w, h, QImage::Format_ARGB32_Premultiplied);
    // A number passed to fill is written as the raw pixel, premultiplied in this format. The
    // colours used here are opaque, where premultiplied and plain values are equal.
    img->fill(c);
    return std::make_shared<TSharedMSvgBM>(std::move(img));
}

TRefPtr<TMSvgImageObj> ImageNode(const ISharedMSvgBM& bm, float scale, float dx, float dy)
{
    // Precondition: bm and the picture in it must be there, as its size is read below. The bounds
    // stay in pixels, while the placement is in job millimetres, scaled and then moved by dx and
    // dy.
    TRefPtr<TMSvgImageObj> n = MakeRef<TMSvgImageObj>();
    n->imgSharedBM = bm;
    const QImage* img = bm->BM();
    n->imgBounds = TRectF{0, 0, float(img->width()), float(img->height())};
    n->imgPureRect = TRectF{dx, dy, dx + scale * img->width(), dy + scale * img->height()};
    return n;
}
} // namespace

TEST(SvgShapeConverter, RootWithOneGroupOfThreePathsGivesOneGroupOfThreeShapes)
{
    TRefPtr<TMSvgObj> root = Node(), g = Node();
    root->SetName("file.svg");
    // The squares start at 0, 20 and 40, so the right edge of the last one, and of the group, is
    // 50.
    for (int i = 0; i < 3; ++i)
        Add(g.Get(), FilledRect(20.0f * i, 0, 0xFF112233));
    Add(root.Get(), g);
    TRefPtr<TGroupShape> r = ConvertSvgTree(root.Get(), false, false);
    ASSERT_TRUE(r);
    // The only group under the root becomes the result itself. A second level around it would give
    // a count of 1 here.
    ASSERT_EQ(r->GetCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(AsBezier(r->GetChild(i))) << i;
    // The name was set on the root and not on g, so it has to survive the folding of the two
    // levels into one.
    EXPECT_EQ(r->Name(), "file.svg");
    // Bounds of the three 10 mm squares side by side (exact: corners are whole numbers).
    EXPECT_TRUE(Near(r->JobBounds().Min, {0, 0}, 1e-4));
    EXPECT_TRUE(Near(r->JobBounds().Max, {50, 10}, 1e-4));
    // The group gets no offset or scale of its own.
    EXPECT_EQ(r->JTM(), IdentityPosVector);
}

TEST(SvgShapeConverter, RootWithTwoPathsGivesTwoGroupsOfOneShape)
{
    TRefPtr<TMSvgObj> root = Node();
    Add(root.Get(), FilledRect(0, 0, 0xFF0000FF));
    Add(root.Get(), FilledRect(30, 0, 0xFF00FF00));
    TRefPtr<TGroupShape> r = ConvertSvgTree(root.Get(), false, false);
    ASSERT_TRUE(r);
    // With more than one child under the root each child gets a group, even a single leaf. Tests
    // with two root children therefore reach a shape through GetChild(i)->GetChild(0), those with
    // one through GetChild(0).
    ASSERT_EQ(r->GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        TGroupShape* g = AsGroup(r->GetChild(i));
        ASSERT_TRUE(g);
        ASSERT_EQ(g->GetCount(), 1);
        EXPECT_TRUE(AsBezier(g->GetChild(0)));
    }
    // The different colours also show that the children keep the order of the tree.
    EXPECT_EQ(r->GetChild(0)->GetChild(0)->Col(), 0xFF0000FFu);
    EXPECT_EQ(r->GetChild(1)->GetChild(0)->Col(), 0xFF00FF00u);
}

TEST(SvgShapeConverter, LayerColoursLeaveOutNodesWithoutALayer)
{
    TRefPtr<TMSvgObj> root = Node(), g = Node(), empty = Node();
    // Fill and layer differ on purpose: the shape's colour below can be 0xFFAA0000 only if the
    // layer was read and not the fill.
    Add(g.Get(), FilledRect(0, 0, 0xFF101010, 0xFFAA0000));
    Add(g.Get(), FilledRect(20, 0, 0xFF202020, 0));
    Add(root.Get(), g);
    // A group all of whose paths have no layer is dropped.
    Add(empty.Get(), FilledRect(0, 50, 0xFF303030, 0));
    Add(empty.Get(), FilledRect(20, 50, 0xFF303030, 0));
    Add(root.Get(), empty);
    TRefPtr<TGroupShape> r = ConvertSvgTree(root.Get(), true, false);
    ASSERT_TRUE(r);
    // Of the four leaves one has a layer. Since the second group is dropped, the first is the only
    // one left and becomes the result, so the count is of shapes, not of groups.
    ASSERT_EQ(r->GetCount(), 1);
    TBezierShape* s = AsBezier(r->GetChild(0));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Col(), 0xFFAA0000u);
    EXPECT_TRUE(s->IsSolid());
    EXPECT_TRUE(s->Curve()->IsForceClose());
    EXPECT_FALSE(s->IsWireframe());
}

TEST(SvgShapeConverter, FlatColourForFillsStrokeColourAndWireframeForStrokes)
{
    TRefPtr<TMSvgObj> root = Node();
    Add(root.Get(), FilledRect(0, 0, 0xFF445566));
    // The outline is the same kind of closed rectangle as the filled one's, so only the brushes
    // and the flat colour can make one shape a wireframe and the other not.
    TRefPtr<TMSvgObj> stroked = RectNode(30, 0, 10, 10);
    TStrokeBrush st;
    st.Color = 0xFF0A0B0C;
    stroked->SetStroke(std::make_unique<TStrokeBrush>(st));
    Add(root.Get(), stroked);
    TRefPtr<TGroupShape> r = ConvertSvgTree(root.Get(), false, true);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->GetCount(), 2);
    TBezierShape* filled = AsBezier(r->GetChild(0)->GetChild(0));
    TBezierShape* line = AsBezier(r->GetChild(1)->GetChild(0));
    ASSERT_TRUE(filled && line);
    EXPECT_EQ(filled->Col(), 0xFF445566u);
    EXPECT_FALSE(filled->IsWireframe());
    EXPECT_EQ(line->Col(), 0xFF0A0B0Cu);
    EXPECT_TRUE(line->IsWireframe());
    // StoreNativeFills copies the solid stroke.
    ASSERT_TRUE(line->StrokeBrush());
    EXPECT_EQ(line->StrokeBrush()->Color, 0xFF0A0B0Cu);
}

TEST(SvgShapeConverter, NativeFillsKeepGradientFrameAndCustomDash)
{
    TRefPtr<TMSvgObj> root = Node(), g = Node();
    TRefPtr<TMSvgObj> n = RectNode(0, 0, 10, 10);
    TBrush grad;
    // Only the kind is set: the test follows the brush and its frame through the conversion, not
    // the colours of the gradient.
    grad.Kind = TBrushKind::Gradient;
    n->SetFill(std::make_unique<TBrush>(grad));
    // The frame lies off the origin and is 8 long one way and 6 the other, so swapped axes or a
    // fall back to the identity would fail the comparison.
    const TPosVector frame{{1, 2}, {9, 2}, {1, 8}};
    n->SetGradientPosVector(frame);
    TStrokeBrush st;
    st.SetCustomDash({2, 1}, 0);
    n->SetStroke(std::make_unique<TStrokeBrush>(st));
    // The tree is converted by layers below, where a node without a layer colour would be left
    // out, gradient or not.
    n->SetColorLayer(0xFF00AA00);
    Add(g.Get(), n);
    Add(g.Get(), FilledRect(20, 0, 0xFF000000, 0xFF0000AA));
    Add(root.Get(), g);
    TRefPtr<TGroupShape> r = ConvertSvgTree(root.Get(), true, true);
    ASSERT_TRUE(r);
    TBezierShape* s = AsBezier(r->GetChild(0));
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->FillBrush());
    EXPECT_EQ(s->FillBrush()->Kind, TBrushKind::Gradient);
    EXPECT_EQ(s->GradPva(), frame);
    // A custom dash reads as number -1; the stroke brush checked next says that it is a custom
    // one.
    EXPECT_EQ(s->DashNo(), -1);
    ASSERT_TRUE(s->StrokeBrush());
    EXPECT_EQ(s->StrokeBrush()->Dash, TStrokeDash::Custom);
    // Without StoreNativeFills nothing is copied.
    TRefPtr<TGroupShape> plain = ConvertSvgTree(root.Get(), true, false);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(AsBezier(plain->GetChild(0))->FillBrush());
    EXPECT_FALSE(AsBezier(plain->GetChild(0))->StrokeBrush());
}

TEST(SvgShapeConverter, ImagesShareOneBitmapAndReuseTheCollection)
{
    // The collection is shared by all tests of the program. It must be empty here for the counts
    // below to hold, and it is cleared again at the end for the tests that follow.
    SharedImages().Clear();
    auto bm = Bitmap(20, 10, 0xFF336699);
    TRefPtr<TMSvgObj> root = Node();
    Add(root.Get(), ImageNode(bm, 0.5f, 0, 0));
    Add(root.Get(), ImageNode(bm, 1.0f, 40, 0));
    TRefPtr<TGroupShape> r = ConvertSvgTree(root.Get(), false, false);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->GetCount(), 2);
    auto* a = dynamic_cast<TLogoShape*>(r->GetChild(0)->GetChild(0));
    auto* b = dynamic_cast<TLogoShape*>(r->GetChild(1)->GetChild(0));
    ASSERT_TRUE(a && b);
    // The pointers are compared, not the pixels: two logos of different scale must hold the very
    // same image object.
    EXPECT_EQ(a->Image().get(), b->Image().get());
    EXPECT_EQ(SharedImages().Count(), 1);
    // 20 x 10 pixels at 0.5 mm per pixel.
    EXPECT_TRUE(Near(a->JobBounds().Max, {10, 5}, 1e-4));
    EXPECT_TRUE(Near(b->JobBounds().Min, {40, 0}, 1e-4));
    EXPECT_TRUE(Near(b->JobBounds().Max, {60, 10}, 1e-4));

    // A second tree with an image of the same pixels gets the held image.
    TRefPtr<TMSvgObj> root2 = Node();
    // Bitmap makes a new container with a new picture, so only a match by content can lead to the
    // image already held. The count staying at 1 shows that nothing was added.
    Add(root2.Get(), ImageNode(Bitmap(20, 10, 0xFF336699), 1, 0, 0));
    TRefPtr<TGroupShape> r2 = ConvertSvgTree(root2.Get(), false, false);
    ASSERT_TRUE(r2);
    auto* c = dynamic_cast<TLogoShape*>(r2->GetChild(0));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Image().get(), a->Image().get());
    EXPECT_EQ(SharedImages().Count(), 1);
    SharedImages().Clear();
}

TEST(SvgShapeConverter, ImageWithoutBitmapOrForeignContainerGivesNoShape)
{
    auto bm = Bitmap(4, 4, 0xFF000000);
    (void)bm->ReplaceBM(nullptr);
    // The container holds an int, which is no picture. With the bitmap taken out as well, the
    // conversion has nothing to draw from and must turn the node down.
    bm->SetReplacedContainer(std::make_shared<int>(7));
    // The placement rectangle comes from a live bitmap; the node then gets the emptied one.
    TRefPtr<TMSvgImageObj> foreign = ImageNode(Bitmap(4, 4, 0xFF000000), 1, 0, 0);
    foreign->imgSharedBM = bm;
    TRefPtr<TMSvgObj> only = Node();
    Add(only.Get(), foreign);
    // The second node never had a bitmap. Both cases hang in one tree, so a nil result shows that
    // neither gave a shape.
    Add(only.Get(), MakeRef<TMSvgImageObj>());
    EXPECT_FALSE(ConvertSvgTree(only.Get(), false, false));
    SharedImages().Clear();
}

TEST(SvgShapeConverter, BadInputAddsNothing)
{
    // Nothing to convert gives nil and not an empty group, both for a null tree and for a node
    // without path or children. Callers can rely on testing the pointer.
    EXPECT_FALSE(ConvertSvgTree(nullptr, false, false));
    EXPECT_FALSE(ConvertSvgTree(Node().Get(), false, false));
    // Paths of one point, zero-area lines and empty groups convert to nothing.
    TRefPtr<TMSvgObj> root = Node(), dot = Node(), sub = Node();
    auto p = std::make_unique<TGPGraphicsPath>();
    p->MoveTo({5, 5});
    dot->SetShapePath(std::move(p));
    Add(root.Get(), dot);
    Add(root.Get(), RectNode(3, 3, 0, 0));
    // A group has to be seen as empty after its children were tried, since it does have two of
    // them.
    Add(sub.Get(), Node());
    Add(sub.Get(), Node());
    Add(root.Get(), sub);
    EXPECT_FALSE(ConvertSvgTree(root.Get(), false, false));

    // Three ways for a text to fail: no bytes at all, no XML, and well-formed XML whose top
    // element is not svg.
    EXPECT_FALSE(ImportSvgShapes(QByteArray(), 90, false));
    EXPECT_FALSE(ImportSvgShapes("this is not svg", 90, false));
    EXPECT_FALSE(ImportSvgShapes("<html><body/></html>", 90, false));
}

TEST(SvgShapeConverter, ImportTextGivesShapesInMillimetres)
{
    // 90 dpi: one user unit is 25.4 / 90 mm; the design-library road colours by the file's fills.
    const QByteArray svg = svgtest::Doc("<rect x='0' y='0' width='90' height='45' fill='#ff0000'/>"
                                        "<path d='M 0 100 L 90 100' stroke='#0000ff' fill='none'/>");
    TRefPtr<TGroupShape> r = ImportSvgShapes(svg, 90, false);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->GetCount(), 2);
    // Both elements sit directly under the root, so each has a group of its own around it. The
    // rectangle's 90 by 45 units are one inch by half an inch, 25.4 by 12.7 mm.
    TShape* rect = r->GetChild(0)->GetChild(0);
    TShape* line = r->GetChild(1)->GetChild(0);
    EXPECT_EQ(rect->Col(), 0xFFFF0000u);
    // With fill='none' the stroke gives the colour. The file's #0000ff has no alpha, and the
    // shape's colour comes out opaque.
    EXPECT_EQ(line->Col(), 0xFF0000FFu);
    EXPECT_TRUE(line->IsWireframe());
    // Tolerance: single-precision job coordinates of values near 25 mm.
    EXPECT_TRUE(Near(rect->JobBounds().Max, {25.4f, 12.7f}, 1e-3));
    // The import gets only bytes and a resolution, no file name, so the group stays unnamed.
    EXPECT_TRUE(r->Name().isEmpty());
}

TEST(SvgShapeConverter, BitmapLogoAtNinetySixDpi)
{
    QImage img(200, 100, QImage::Format_ARGB32_Premultiplied);
    img.fill(0xFF808080);
    ISharedBM bm = TSharedBM::Create(img);
    TRefPtr<TLogoShape> logo = MakeBitmapLogoShape(bm, BitmapLogoFrame(0));
    ASSERT_TRUE(logo);
    // 200 and 100 pixels times 25.4 / 96 mm; single precision.
    EXPECT_TRUE(Near(logo->JobBounds().Min, {0, 0}, 1e-4));
    EXPECT_TRUE(Near(logo->JobBounds().Max, {52.9167f, 26.4583f}, 1e-3));
    EXPECT_FALSE(MakeBitmapLogoShape(nullptr, IdentityPosVector));
    // A holder without a picture is another case than no holder at all, and must give nil too.
    EXPECT_FALSE(MakeBitmapLogoShape(TSharedBM::Create(std::unique_ptr<QImage>()), IdentityPosVector));
    SharedImages().Clear();
}

TEST(SvgShapeConverter, RealCrashAndErrorFilesConvertOrGiveNil)
{
    const QString fixtures = "/usr/libexec/installed-tests/RSVG/fixtures";
    if (!QDir(fixtures).exists())
        CORVANE_NOT_INSTALLED("librsvg2-tests not installed");
    int files = 0;
    for (const char* set : {"crash", "errors", "render-crash"}) {
        QDir d(fixtures + "/" + set);
        for (const QString& name : d.entryList(QDir::Files)) {
            QFile f(d.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray data = f.readAll();
            TRefPtr<TMSvgObj> tree = LoadSvgMetafile(data, GetSvgStreamDpi(data), true);
            // The tree may be nil, which converts to nil. It is passed as a plain pointer, so it
            // stays whole and the same tree serves all four combinations.
            for (bool layers : {false, true})
                for (bool native : {false, true})
                    if (TRefPtr<TGroupShape> g = ConvertSvgTree(tree.Get(), layers, native)) {
                        EXPECT_TRUE(BoundsNotEmpty(g->JobBounds())) << set << "/" << name.toStdString();
                    }
            (void)ImportSvgShapes(data, 90, true);
            ++files;
        }
    }
    // A missing or empty directory lists no files and would let the loops pass without testing
    // anything.
    EXPECT_GT(files, 30);
    SharedImages().Clear();
}

namespace {
// The shapes of a result as text: kind, colour, bounds (to 1/1000 mm) and children, depth first.
std::string Outline(TShape* s)
{
    // Nil has a text of its own, so a conversion without a result can be compared like any other.
    if (!s)
        return "nil";
    // Rounding to whole thousandths keeps tiny float differences out of most comparisons: 12.7 mm
    // is written as 12700.
    const TBounds2D b = s->JobBounds();
    std::string out = (AsGroup(s)    ? "G"
                       : AsBezier(s) ? "B"
                                     : "L") +
                      std::to_string(s->Col()) + "[" + std::to_string(std::lround(b.Min.X * 1000)) + "," +
                      std::to_string(std::lround(b.Min.Y * 1000)) + "," + std::to_string(std::lround(b.Max.X * 1000)) +
                      "," + std::to_string(std::lround(b.Max.Y * 1000)) + "]";
    if (auto* g = AsGroup(s)) {
        out += "{";
        for (int32_t i = 0; i < g->GetCount(); ++i)
            out += Outline(g->GetChild(i)) + " ";
        out += "}";
    }
    return out + s->Name().toStdString();
}

// The most units one piece of the conversion can take: a node with its path, or a group's bounds
// pass over its children.
int64_t LargestUnit(const TMSvgObj* n)
{
    int64_t u = 1 + (n->ShapePath() ? n->ShapePath()->Count() : 0);
    // A root with 60 leaves counts as 61 here, for itself and the pass over its children. Work and
    // bounds pass are not added up, since they are separate pieces and only the larger one limits
    // a step.
    u = std::max<int64_t>(u, 1 + n->ChildrenCount());
    for (int32_t i = 0; i < n->ChildrenCount(); ++i)
        u = std::max(u, LargestUnit(n->GetChild(i)));
    return u;
}
} // namespace

// Converted in steps of any size, a tree gives exactly the shapes of the conversion in one go, and
// no step does more than its budget plus the largest single unit (a node with its path, or a
// group's bounds pass); a tree given up, which goes as it is converted, gives the same.
TEST(SvgShapeConverter, SteppedConversionGivesTheSameShapesInBoundedSteps)
{
    // Make builds a new tree at each call, because a run that gives its tree up uses it up.
    struct TCase {
        const char* Name;
        std::function<TRefPtr<TMSvgObj>()> Make;
    };
    auto longPath = [] {
        TRefPtr<TMSvgObj> n = Node();
        auto p = std::make_unique<TGPGraphicsPath>();
        p->MoveTo({0, 0});
        // Ten rows of 50 points, 3 mm apart, with every odd point 1 mm further: i = 51 gives x = 1
        // and y = 3 + 1 = 4. One node thus holds a piece of work far above the small budgets.
        for (int i = 1; i < 500; ++i)
            p->LineTo({float(i % 50), float(i / 50 * 3 + (i % 2))});
        p->CloseFigure();
        n->SetShapePath(std::move(p));
        n->SetFill(std::make_unique<TBrush>(TBrush::MakeSolid(0xFF102030)));
        n->SetColorLayer(0xFF102030);
        return n;
    };
    const TCase cases[] = {
        {"one leaf under the root",
         [] {
             TRefPtr<TMSvgObj> root = Node();
             Add(root.Get(), FilledRect(0, 0, 0xFF0000FF, 0xFF0000FF));
             return root;
         }},
        {"many leaves under the root",
         [] {
             TRefPtr<TMSvgObj> root = Node();
             // Each leaf has its own colour and its own cell of the grid, so a lost or swapped
             // shape changes the outline. Leaf 23 lies at x = 36, y = 24. Layer and fill are
             // equal, so both kinds of conversion keep it.
             for (int i = 0; i < 60; ++i)
                 Add(root.Get(), FilledRect(12.0f * (i % 10), 12.0f * (i / 10), 0xFF000000u + i, 0xFF000000u + i));
             return root;
         }},
        {"nested groups, chains of one child, empty and layerless groups",
         [&] {
             // Group a holds five groups of one to five leaves and the long path; chain reaches
             // its leaf through link. The empty group never gives a shape, the layerless one does
             // so only when converting by fill.
             TRefPtr<TMSvgObj> root = Node(), a = Node(), chain = Node(), link = Node(), empty = Node(),
                               layerless = Node();
             root->SetName("nested.svg");
             for (int i = 0; i < 5; ++i) {
                 TRefPtr<TMSvgObj> sub = Node();
                 for (int k = 0; k <= i; ++k)
                     Add(sub.Get(), FilledRect(15.0f * k, 15.0f * i, 0xFF112200u + k, 0xFF112200u + k));
                 Add(a.Get(), sub);
             }
             Add(a.Get(), longPath());
             Add(link.Get(), FilledRect(90, 90, 0xFF445566, 0xFF445566));
             Add(chain.Get(), link);
             Add(empty.Get(), Node());
             Add(empty.Get(), Node());
             Add(layerless.Get(), FilledRect(0, 120, 0xFF777777, 0));
             Add(layerless.Get(), FilledRect(20, 120, 0xFF777777, 0));
             for (const auto& n : {a, chain, empty, layerless})
                 Add(root.Get(), n);
             return root;
         }},
        {"nothing that converts",
         [] {
             TRefPtr<TMSvgObj> root = Node(), sub = Node();
             Add(sub.Get(), Node());
             Add(sub.Get(), RectNode(3, 3, 0, 0));
             Add(root.Get(), sub);
             return root;
         }},
    };
    for (const TCase& c : cases) {
        TRefPtr<TMSvgObj> tree = c.Make();
        const int64_t unit = LargestUnit(tree.Get());
        for (bool layers : {false, true}) {
            // The plain pointer leaves the tree whole, so it can serve as the reference here and
            // again for each stepped run below.
            const std::string whole = Outline(ConvertSvgTree(tree.Get(), layers, false).Get());
            // A budget of 1 stops as often as possible; 2 to the power of 40 is more than any of
            // these trees needs.
            for (int64_t budget : {int64_t(1), int64_t(7), int64_t(100), int64_t(1) << 40})
                for (bool givenUp : {false, true}) {
                    SCOPED_TRACE(std::string(c.Name) + (layers ? ", layers" : "") + ", budget " +
                                 std::to_string(budget) + (givenUp ? ", given up" : ""));
                    // The constructor chooses the mode: a handle passed as a temporary gives the
                    // tree up, a plain pointer only borrows it.
                    auto made = givenUp ? std::make_unique<TSvgTreeConversion>(c.Make(), layers, false)
                                        : std::make_unique<TSvgTreeConversion>(tree.Get(), layers, false);
                    TSvgTreeConversion& conv = *made;
                    int32_t steps = 0;
                    // Step returns true once the conversion is done. The limit turns a conversion
                    // that makes no progress into a failure instead of a hang.
                    while (!conv.Step(budget))
                        ASSERT_LT(++steps, 100000) << "the conversion does not end";
                    EXPECT_TRUE(conv.Done());
                    EXPECT_EQ(Outline(conv.TakeResult().Get()), whole);
                    // A single unit is not split, so a step may pass its budget by one unit: with
                    // a budget of 1 the long path still goes in one piece.
                    EXPECT_LE(conv.LongestStepWork(), budget + unit);
                    EXPECT_GE(conv.WorkDone(), conv.WorkEstimate());
                    // In a small tree one unit can be most of the work, so the number of steps is
                    // checked only where the estimate exceeds two of the largest units.
                    if (budget == 1 && conv.WorkEstimate() > 2 * unit) {
                        EXPECT_GT(conv.Steps(), 2);
                    }
                }
        }
    }
}

namespace {
// A node that counts its own end.
class TCountedSvgNode : public TMSvgObj {
public:
    explicit TCountedSvgNode(int* gone) : FGone(gone) {}

protected:
    // Protected, so a node cannot live on the stack or be deleted from outside; it ends when its
    // last reference is released, and that is what the count shows.
    ~TCountedSvgNode() override { ++*FGone; }

private:
    // Not owned: the counter has to outlive every node that points to it.
    int* FGone;
};
} // namespace

// A tree given up by its only holder goes as its shapes come: each converted part is dropped as the
// walk goes on, and only the root is left once the conversion is done. A tree someone else still
// holds is left whole. Both give the shapes the tree gives when kept.
TEST(SvgShapeConverter, ATreeGivenUpGoesAsItsShapesCome)
{
    constexpr int kGroups = 10, kLeaves = 8;
    int gone = 0;
    auto make = [&gone] {
        TRefPtr<TMSvgObj> root = MakeRef<TCountedSvgNode>(&gone);
        for (int g = 0; g < kGroups; ++g) {
            TRefPtr<TMSvgObj> group = MakeRef<TCountedSvgNode>(&gone);
            for (int k = 0; k < kLeaves; ++k) {
                TRefPtr<TMSvgObj> leaf = MakeRef<TCountedSvgNode>(&gone);
                auto p = std::make_unique<TGPGraphicsPath>();
                p->AddRectF(TRectF{12.0f * k, 12.0f * g, 12.0f * k + 10, 12.0f * g + 10});
                leaf->SetShapePath(std::move(p));
                leaf->SetFill(std::make_unique<TBrush>(TBrush::MakeSolid(0xFF204060)));
                leaf->SetFlatColor(0xFF204060);
                Add(group.Get(), leaf);
            }
            Add(root.Get(), group);
        }
        return root;
    };
    const std::string kept = Outline(ConvertSvgTree(make().Get(), false, false).Get());
    ASSERT_NE(kept, "nil");

    // The tree behind the kept outline was a temporary that has ended by now and counted its
    // nodes, so the count starts again.
    gone = 0;
    TRefPtr<TMSvgObj> tree = make();
    // The handle is moved away next. This plain pointer stays valid only as long as conv holds the
    // root, so the checks through it come while conv is alive.
    TMSvgObj* root = tree.Get();
    TSvgTreeConversion conv(std::move(tree), false, false);
    EXPECT_FALSE(tree);
    int lastGone = 0;
    bool halfSeen = false;
    while (!conv.Step(1)) {
        EXPECT_GE(gone, lastGone);
        lastGone = gone;
        // Doubling the work done avoids a division that would round. The bound is 10 * 9 / 4 = 22
        // of the 90 nodes below the root, well under half, as nodes need not go in step with the
        // work.
        if (!halfSeen && 2 * conv.WorkDone() >= conv.WorkEstimate()) {
            halfSeen = true;
            EXPECT_GE(gone, kGroups * (kLeaves + 1) / 4) << "half the work done, most of its part still held";
        }
    }
    // Without this the check at half the work could be skipped unnoticed.
    EXPECT_TRUE(halfSeen);
    // 10 groups of 8 leaves and the groups themselves make 90. The root would be the 91st and is
    // still held.
    EXPECT_EQ(gone, kGroups * (kLeaves + 1));
    EXPECT_EQ(root->ChildrenCount(), 0);
    EXPECT_EQ(Outline(conv.TakeResult().Get()), kept);

    gone = 0;
    TRefPtr<TMSvgObj> held = make();
    // Two handles now share the tree, so moving one of them into the call does not make the
    // conversion its only holder, and no node may go.
    TRefPtr<TMSvgObj> second = held;
    EXPECT_EQ(Outline(ConvertSvgTree(std::move(second), false, false).Get()), kept);
    EXPECT_EQ(gone, 0);
    EXPECT_EQ(held->ChildrenCount(), kGroups);
}

// A conversion dropped half way gives no result and leaves the tree as it was: converted again, it
// gives the same shapes.
TEST(SvgShapeConverter, SteppedConversionDroppedHalfWayGivesNothingAndLeavesTheTree)
{
    TRefPtr<TMSvgObj> root = Node();
    for (int i = 0; i < 40; ++i)
        Add(root.Get(), FilledRect(12.0f * (i % 8), 12.0f * (i / 8), 0xFF336699, 0xFF336699));
    const std::string before = Outline(ConvertSvgTree(root.Get(), true, false).Get());
    {
        TSvgTreeConversion conv(root.Get(), true, false);
        // 40 leaves, each a node with its path, cost more than 50 units, so this step has to stop
        // before the end.
        EXPECT_FALSE(conv.Step(50));
        EXPECT_FALSE(conv.Done());
        // Asked for too early, the result is nil and not a group with part of the shapes.
        EXPECT_FALSE(conv.TakeResult());
    }
    EXPECT_EQ(root->ChildrenCount(), 40);
    EXPECT_EQ(Outline(ConvertSvgTree(root.Get(), true, false).Get()), before);
}

// A shape the file leaves unseen by an opacity of 0 (an icon's sizing square) gives no shape, in every
// kind of conversion; a see-through one still converts.
TEST(SvgShapeConverter, ShapesUnseenForAnOpacityOfZeroAreLeftOut)
{
    for (const bool layers : {false, true}) {
        SCOPED_TRACE(layers ? "by colour layer" : "by fill");
        TRefPtr<TMSvgObj> root = Node();
        TRefPtr<TMSvgObj> sizing = RectNode(0, 0, 24, 24);
        sizing->SetFillOpacity(0);
        sizing->SetStrokeOpacity(0);
        Add(root.Get(), sizing);
        // The layer is set only for the run by layers, where a node with layer 0 would be dropped
        // and leave nothing to measure.
        TRefPtr<TMSvgObj> art = FilledRect(5, 5, 0xFF000000, layers ? 0xFF000000 : 0);
        art->SetFillOpacity(0.15f);
        Add(root.Get(), art);
        TRefPtr<TGroupShape> r = ConvertSvgTree(root.Get(), layers, false);
        ASSERT_TRUE(r);
        // The bounds tell which shapes came through: the art alone spans 5 to 15 in x, while with
        // the sizing square they would run from 0 to 24.
        const TBounds2D b = r->JobBounds();
        EXPECT_NEAR(b.Min.X, 5, 1e-3);
        EXPECT_NEAR(b.Max.X, 15, 1e-3) << "the sizing square is not there";
    }
}
