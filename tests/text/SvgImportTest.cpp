// First stage of the SVG import: creator resolution, size and scale, the metafile tree in
// millimetres with brushes, gradients, dashes, uses and images, and hostile documents.
#include "SvgTestUtil.h"
#include "support/Near.h"
#include "render/canvas/RenderCanvas.h"
#include "text/SVGMetafileClassHelper.h"
#include "text/SvgImportNote.h"
#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>
#include <QLocale>
#include <clocale>
#include <cmath>
#include <functional>

using corvane::test::Near;
using svgtest::Doc;
using svgtest::DumpPath;
using svgtest::PngDataUri;

namespace {
TRefPtr<TMSvgObj> Import(const QByteArray& text, float dpi = 90, bool withImages = true)
{
    return LoadSvgMetafile(text, dpi, withImages);
}

// The first node in document order whose id is the given one.
TMSvgObj* FindNode(TMSvgObj* n, const QString& id)
{
    if (!n)
        return nullptr;
    if (n->SvgID() == id)
        return n;
    for (int i = 0; i < n->ChildrenCount(); ++i)
        if (TMSvgObj* f = FindNode(n->GetChild(i), id))
            return f;
    return nullptr;
}

int CountNodes(const TMSvgObj* n)
{
    int c = n ? 1 : 0;
    for (int i = 0; n && i < n->ChildrenCount(); ++i)
        c += CountNodes(n->GetChild(i));
    return c;
}

} // namespace

TEST(SvgImportDpi, CreatorWordsDecide)
{
    EXPECT_EQ(GetSvgDefaultDpi(""), 90);
    EXPECT_EQ(GetSvgDefaultDpi("<!-- Inkscape --><svg/>"), 90);
    EXPECT_EQ(GetSvgDefaultDpi("Adobe Illustrator, Inkscape"), 72);
    EXPECT_EQ(GetSvgDefaultDpi("Brimcote and Adobe"), 90);
    EXPECT_EQ(GetSvgDefaultDpi("CorelDRAW"), 90);
    EXPECT_EQ(GetSvgDefaultDpi("<svg/>"), 72);
    EXPECT_EQ(GetSvgStreamDpi("\xEF\xBB\xBF<!-- Inkscape -->"), 90);
}

TEST(SvgImportScale, SizeUnitsAgainstTheViewBox)
{
    struct {
        const char* attrs;
        float scale;
        bool fromSize;
    } cases[] = {
        {"width='100mm' height='50mm' viewBox='0 0 200 100'", 0.5f, true},
        {"width='4in' height='4in' viewBox='0 0 400 400'", 0.254f, true},
        {"width='100%' height='100%' viewBox='0 0 400 400'", 0.2822222f, false},
        {"width='100%' height='50mm' viewBox='0 0 400 400'", 0.2822222f, false},
        {"width='100mm' height='80%' viewBox='0 0 400 400'", 0.2822222f, false},
        {"width='500' height='500' viewBox='0 0 400 400'", 0.2822222f, true},
        {"width='10cm' height='1cm' viewBox='0 0 100 10'", 1.0f, true},
        {"width='72pt' height='72pt' viewBox='0 0 72 72'", 0.3527778f, true},
        {"width='90px' height='90px' viewBox='0 0 90 90'", 0.2822222f, true},
        {"width='100mm' height='50mm' viewBox='0,0,200,100'", 0.2822222f, false},
        {"width='100mm' height='50mm'", 0.2822222f, false},
        {"width='100mm' viewBox='0 0 200 100'", 0.2822222f, false},
    };
    for (const auto& c : cases) {
        TSvgSizeReader sr(90);
        EXPECT_EQ(sr.LoadJobSize(Doc("", c.attrs)), c.fromSize) << c.attrs;
        // 1e-6: single-precision quotients.
        EXPECT_TRUE(Near(sr.JobScale().X, c.scale, 1e-6)) << c.attrs;
    }
}

TEST(SvgImportScale, PercentSizeImportsLikeNoSize)
{
    const char* body = "<rect x='0' y='0' width='480' height='360' fill='none' stroke='black'/>"
                       "<path d='M40 40 L440 40 L240 320 Z'/>";
    for (float dpi : {90.f, 72.f}) {
        auto plain = Import(Doc(body, "viewBox='0 0 480 360'"), dpi);
        auto percent = Import(Doc(body, "width='100%' height='100%' viewBox='0 0 480 360'"), dpi);
        ASSERT_TRUE(plain);
        ASSERT_TRUE(percent);
        const float mm = 480 * 25.4f / dpi;
        EXPECT_TRUE(Near(plain->JobViewBounds().Right, mm, 1e-3)) << dpi;
        EXPECT_EQ(percent->JobViewBounds(), plain->JobViewBounds()) << dpi;
        EXPECT_EQ(percent->JobGeoBounds().Min, plain->JobGeoBounds().Min) << dpi;
        EXPECT_EQ(percent->JobGeoBounds().Max, plain->JobGeoBounds().Max) << dpi;
        ASSERT_EQ(percent->ChildrenCount(), 2);
        ASSERT_EQ(plain->ChildrenCount(), 2);
        // The unsized frame stroke: one user unit in both.
        ASSERT_TRUE(percent->GetChild(0)->Stroke());
        ASSERT_TRUE(plain->GetChild(0)->Stroke());
        EXPECT_EQ(percent->GetChild(0)->Stroke()->Thickness, plain->GetChild(0)->Stroke()->Thickness) << dpi;
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(DumpPath(percent->GetChild(i)->ShapePath()), DumpPath(plain->GetChild(i)->ShapePath())) << i;
    }
}

TEST(SvgImportScale, DecimalPointWhateverTheLocale)
{
    const QLocale savedQt;
    const std::string savedC = std::setlocale(LC_ALL, nullptr);
    const QByteArray doc = Doc("", "width='210.5mm' height='10mm' viewBox='0 0 421 20'");
    TSvgSizeReader c(90);
    ASSERT_TRUE(c.LoadJobSize(doc));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    TSvgSizeReader de(90);
    ASSERT_TRUE(de.LoadJobSize(doc));
    auto tree = Import(doc);
    QLocale::setDefault(savedQt);
    std::setlocale(LC_ALL, savedC.c_str());
    EXPECT_EQ(c.JobScale().X, 0.5f);
    EXPECT_EQ(de.JobScale().X, c.JobScale().X);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->JobViewBounds().Right, 210.5f);
}

TEST(SvgImportTree, GeometryInMillimetresFromTheViewBoxCorner)
{
    auto tree = Import(Doc("<g id='g'><path id='a' d='M10 20 L30 20 L30 40 Z'/><rect id='b' x='10' y='20' width='10' "
                           "height='10'/><circle id='c' cx='50' cy='50' r='10'/></g>",
                           "width='100mm' height='100mm' viewBox='10 20 200 200'"));
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->ViewBounds(), TRectF(10, 20, 210, 220));
    // The view box scaled on all four sides.
    EXPECT_EQ(tree->JobViewBounds(), TRectF(5, 10, 105, 110));
    ASSERT_EQ(tree->ChildrenCount(), 1);
    TMSvgObj* g = tree->GetChild(0);
    EXPECT_EQ(g->SvgID(), "g");
    EXPECT_EQ(g->ShapePath(), nullptr);
    ASSERT_EQ(g->ChildrenCount(), 3);
    EXPECT_EQ(DumpPath(g->GetChild(0)->ShapePath()), "M0 0 L10 0 L10 10 Z");
    EXPECT_EQ(DumpPath(g->GetChild(1)->ShapePath()), "M0 0 L5 0 L5 5 L0 5 Z");
    const TBounds2D jb = tree->JobGeoBounds();
    EXPECT_EQ(jb.Min, TPointF(0, 0));
    EXPECT_EQ(jb.Max, TPointF(25, 20)); // the circle reaches (60, 60) user units
    EXPECT_TRUE(g->GetChild(0)->ShapePath()->FFillWinding);
    EXPECT_EQ(g->GetChild(0)->Fill()->Color, 0xFF000000u);
    EXPECT_EQ(g->GetChild(0)->FlatColor(), 0xFF000000u);
}

TEST(SvgImportTree, UsePlacesItsTargetInItsOwnUserSpace)
{
    auto tree = Import(Doc("<defs><symbol id='s'><rect width='2' height='2'/></symbol><rect id='unused'/></defs>"
                           "<g transform='scale(2)'><use id='u' xlink:href='#s' x='5' y='1'/></g>"
                           "<g transform='rotate(90)'><use xlink:href='#s' x='5'/></g>",
                           "width='100mm' height='100mm' viewBox='0 0 100 100'"));
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->ChildrenCount(), 2);
    // Nothing of defs makes a node by itself.
    EXPECT_EQ(FindNode(tree.Get(), "unused"), nullptr);
    const TMSvgObj* sym = tree->GetChild(0)->GetChild(0);
    ASSERT_EQ(sym->ChildrenCount(), 1);
    EXPECT_EQ(DumpPath(sym->GetChild(0)->ShapePath()), "M10 2 L14 2 L14 6 L10 6 Z");
    // x = 5 then a quarter turn: the rectangle lands at y 5..7, x -2..0.
    const TRectF r = tree->GetChild(1)->GetChild(0)->GetChild(0)->ShapePath()->GetBounds();
    EXPECT_TRUE(Near(r.Left, -2, 1e-5));
    EXPECT_TRUE(Near(r.Top, 5, 1e-5));
}

TEST(SvgImportTree, UseOfItsOwnAncestorGivesNoNodeAndFanOutIsCapped)
{
    auto tree = Import(Doc("<g id='a'><rect width='1' height='1'/><use xlink:href='#a'/></g><use xlink:href='#u2'/>"
                           "<use id='u2' xlink:href='#u2'/>"));
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->GetChild(0)->ChildrenCount(), 1);

    // Each level uses the previous one ten times: 10^8 nodes if nothing stopped it.
    QByteArray body = "<defs><g id='l0'><rect width='1' height='1'/></g>";
    for (int i = 1; i <= 8; ++i) {
        body += "<g id='l" + QByteArray::number(i) + "'>";
        for (int k = 0; k < 10; ++k)
            body += "<use xlink:href='#l" + QByteArray::number(i - 1) + "'/>";
        body += "</g>";
    }
    body += "</defs><use xlink:href='#l8'/>";
    auto big = Import(Doc(body.constData()));
    ASSERT_TRUE(big);
    EXPECT_LE(CountNodes(big.Get()), kSvgMaxNodes + 1); // the node cap bounds the work
}

// Uses that double at each level over a square beside 200 empty defs: every expansion of the square
// walks 202 elements of which two make nodes, so the node cap alone would let 2^14 expansions walk
// 3.3 million elements. The walk stops at its element bound, on the dialog's road (with pictures) and the design
// library's (without) alike.
TEST(SvgImportTree, UsesFanningOutOverElementsWithoutNodesStopAtTheWalkBound)
{
    const int kLevels = 14, kIdle = 200;
    const QByteArray doc = svgtest::UseChainSvg(kLevels, kIdle);
    for (bool withImages : {true, false}) {
        TSvgLoadCounts counts;
        auto tree = LoadSvgMetafile(doc, 90, withImages, &counts);
        ASSERT_TRUE(tree);
        EXPECT_EQ(counts.useElements, kSvgMaxUseElements);
        // Each square comes with its group and about one level's group above it (that group and its
        // two uses): three nodes per kIdle + 5 elements walked, plus the groups still open.
        EXPECT_LE(CountNodes(tree.Get()), 3 * kSvgMaxUseElements / (kIdle + 3) + 2 * kLevels + 2);
        EXPECT_GT(CountNodes(tree.Get()), kSvgMaxUseElements / (kIdle + 5));
    }
    // An ordinary chain stays whole: 2^6 squares, every element of it walked once per use.
    TSvgLoadCounts small;
    auto whole = LoadSvgMetafile(svgtest::UseChainSvg(6), 90, false, &small);
    ASSERT_TRUE(whole);
    EXPECT_LT(small.useElements, kSvgMaxUseElements);
    int squares = 0;
    std::function<void(const TMSvgObj*)> walk = [&](const TMSvgObj* n) {
        squares += n->ShapePath() ? 1 : 0;
        for (int i = 0; i < n->ChildrenCount(); ++i)
            walk(n->GetChild(i));
    };
    walk(whole.Get());
    EXPECT_EQ(squares, 64);
}

TEST(SvgImportTree, FillsStrokesAndDashes)
{
    const float s = 0.5f;
    auto tree = Import(Doc("<path id='noFill' d='M0 0 L10 0 L10 10 Z' fill='none' stroke='red' stroke-width='2' "
                           "stroke-dasharray='5'/>"
                           "<path id='dash' d='M0 0 L10 0' stroke='#00f' stroke-dasharray='5 3' stroke-opacity='0.5'/>"
                           "<path id='pattern' d='M0 0 L10 0 L0 10 Z' fill='url(#pat)'/><pattern id='pat'/>"
                           "<path id='eo' d='M0 0 L10 0 L0 10 Z' fill-rule='evenodd' fill-opacity='0.25'/>"
                           "<text id='txt'>Hi</text>"
                           "<rect id='clear' width='10' height='10' fill='transparent' stroke='red'/>",
                           "width='100mm' height='100mm' viewBox='0 0 200 200' color='green'"));
    ASSERT_TRUE(tree);
    TMSvgObj* nf = FindNode(tree.Get(), "noFill");
    EXPECT_EQ(nf->Fill(), nullptr);
    ASSERT_NE(nf->Stroke(), nullptr);
    EXPECT_EQ(nf->Stroke()->Color, 0xFFFF0000u);
    EXPECT_EQ(nf->Stroke()->Dash, TStrokeDash::Solid);
    EXPECT_EQ(nf->Stroke()->Join, TStrokeJoin::Round);
    // The kept rule: raw width times hypot of the diagonal, times s, halved.
    EXPECT_TRUE(Near(nf->Stroke()->Thickness, std::sqrt(2.0) * s, 1e-6));
    TMSvgObj* d = FindNode(tree.Get(), "dash");
    ASSERT_NE(d->Stroke(), nullptr);
    EXPECT_EQ(d->Stroke()->Dash, TStrokeDash::Custom);
    EXPECT_EQ(d->Stroke()->CustomDash, (std::vector<float>{5 * s, 3 * s}));
    EXPECT_EQ(d->StrokeOpacity(), 0.5f);
    EXPECT_EQ(d->Stroke()->Thickness, 1.0f);
    // No fill given anywhere: the root's colour.
    EXPECT_EQ(d->Fill()->Color, 0xFF008000u);
    TMSvgObj* p = FindNode(tree.Get(), "pattern");
    EXPECT_EQ(p->Fill()->Kind, TBrushKind::Solid);
    EXPECT_EQ(p->Fill()->Color, 0xFF008000u);
    TMSvgObj* eo = FindNode(tree.Get(), "eo");
    EXPECT_FALSE(eo->ShapePath()->FFillWinding);
    EXPECT_EQ(eo->FillOpacity(), 0.25f);
    TMSvgObj* txt = FindNode(tree.Get(), "txt");
    ASSERT_NE(txt, nullptr);
    EXPECT_EQ(txt->ShapePath(), nullptr);
    // A transparent fill paints nothing: the outline alone.
    TMSvgObj* clear = FindNode(tree.Get(), "clear");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->Fill(), nullptr);
    ASSERT_NE(clear->Stroke(), nullptr);
    EXPECT_EQ(clear->Stroke()->Color, 0xFFFF0000u);
}

// The element opacity multiplies the fill and stroke opacities the preview draws with, and an
// element's opacity reaches its children; an opacity of 0 leaves the shape unpainted and unseen.
TEST(SvgImportTree, ElementOpacityReachesFillAndStrokeOpacities)
{
    auto tree = Import(Doc("<rect id='half' width='10' height='10' fill='red' stroke='blue' opacity='0.5'/>"
                           "<rect id='both' width='10' height='10' fill='red' fill-opacity='0.5' "
                           "style='opacity:0.5'/>"
                           "<g opacity='0.5'><g opacity='0.5'><rect id='nested' width='10' height='10' "
                           "stroke='blue' stroke-opacity='0.5'/></g></g>"
                           "<rect id='gone' width='24' height='24' style='opacity:0'/>"
                           "<rect id='noneFill' width='24' height='24' fill='red' fill-opacity='0'/>"
                           "<rect id='plain' width='10' height='10' fill='red'/>"));
    ASSERT_TRUE(tree);
    const struct {
        const char* id;
        float fill, stroke;
        bool painted, unseen;
    } cases[] = {
        {"half", 0.5f, 0.5f, true, false},       {"both", 0.25f, 0.5f, true, false},
        {"nested", 0.25f, 0.125f, true, false},  {"gone", 0, 0, false, true},
        {"noneFill", 0, 1, false, true},         {"plain", 1, 1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        TMSvgObj* n = FindNode(tree.Get(), QString::fromLatin1(c.id));
        ASSERT_NE(n, nullptr);
        EXPECT_FLOAT_EQ(n->FillOpacity(), c.fill);
        EXPECT_FLOAT_EQ(n->StrokeOpacity(), c.stroke);
        EXPECT_EQ(n->Fill() != nullptr || n->Stroke() != nullptr, c.painted);
        EXPECT_EQ(SvgNodeTransparent(n), c.unseen);
    }
    const TSvgFlattening f = CountSvgFlattening(tree.Get());
    EXPECT_EQ(f.Transparent, 2);
    EXPECT_EQ(f.Translucent, 3);
    EXPECT_EQ(f.Gradients, 0);
}

TEST(SvgImportNotes, TextElementsOfAnyPrefixAreFound)
{
    const struct {
        const char* svg;
        bool text;
    } cases[] = {
        {"<svg><text>A</text></svg>", true},
        {"<svg><text\n x='1'>A</text></svg>", true},
        {"<svg:svg><svg:text/></svg:svg>", true},
        {"<svg><my-ns.2:text>A</my-ns.2:text></svg>", true},
        {"<svg><rect/></svg><text>", true},
        {"<svg><textPath/><texture/><context/></svg>", false},
        {"<svg><desc>some text here</desc></svg>", false},
        {"<svg><2a:text>A</2a:text></svg>", false},
        {"<svg>< text>A</svg>", false},
        {"text", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SvgHoldsText(QByteArray(c.svg)), c.text) << c.svg;
}

TEST(SvgImportNotes, PictureElementsOfAnyPrefixAreFound)
{
    const struct {
        const char* svg;
        bool pictures;
    } cases[] = {
        {"<svg><image href='a.png'/></svg>", true},
        {"<svg:svg><svg:image/></svg:svg>", true},
        {"<svg><image\tx='1'></image></svg>", true},
        {"<svg><imageset/><feImage/><text>image</text></svg>", false},
        {"<svg><rect/></svg>", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SvgHoldsPictures(QByteArray(c.svg)), c.pictures) << c.svg;
}

TEST(SvgImportTree, DashArraysThatDrawNoDashesLeaveTheStrokeSolid)
{
    // A negative entry makes the whole list invalid, and entries that add up to nothing give no
    // dashes: both strokes stay solid, as any SVG renderer draws them.
    const struct {
        const char* dashes;
        bool dashed;
    } cases[] = {
        {"5 3", true}, {"20,40,-20", false}, {"-1 -1", false}, {"0 0", false}, {"0 4", true}, {"4 0 0", true},
    };
    for (const auto& c : cases) {
        auto tree =
            Import(Doc(QByteArray("<path id='p' d='M0 0 L10 0' stroke='red' stroke-dasharray='") + c.dashes + "'/>"));
        ASSERT_TRUE(tree) << c.dashes;
        TMSvgObj* n = FindNode(tree.Get(), "p");
        ASSERT_NE(n, nullptr);
        ASSERT_NE(n->Stroke(), nullptr);
        EXPECT_EQ(n->Stroke()->Dash, c.dashed ? TStrokeDash::Custom : TStrokeDash::Solid) << c.dashes;
        EXPECT_EQ(n->Stroke()->CustomDash.empty(), !c.dashed) << c.dashes;
    }
}

TEST(SvgImportTree, GradientFillGetsAFrameInMillimetresAndAFlatColour)
{
    auto tree =
        Import(Doc("<linearGradient id='lg' x1='0' y1='0' x2='100' y2='0' gradientUnits='userSpaceOnUse'>"
                   "<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/></linearGradient>"
                   "<radialGradient id='rg'><stop offset='0' stop-color='#fff'/><stop offset='1' stop-color='#000'/>"
                   "</radialGradient>"
                   "<g fill='url(#lg)'><rect id='r' width='100' height='40'/></g>"
                   "<rect id='far' x='20000' y='20000' width='100' height='40' fill='url(#lg)'/>"
                   "<rect id='rad' width='10' height='10' fill='url(#rg)'/>",
                   "width='100mm' height='100mm' viewBox='0 0 100 100'"));
    ASSERT_TRUE(tree);
    TMSvgObj* r = FindNode(tree.Get(), "r");
    ASSERT_NE(r->Fill(), nullptr);
    EXPECT_EQ(r->Fill()->Kind, TBrushKind::Gradient);
    EXPECT_EQ(r->Fill()->Gradient.Points.size(), 2u);
    EXPECT_EQ(r->GradientPosVector().OriginPt, TPointF(0, 0));
    EXPECT_EQ(r->GradientPosVector().WidthVec, TPointF(100, 0));
    // The flat colour is the mean of a red-to-blue ramp: about half of each (8 levels for the
    // antialiased edges and the ramp's discrete steps).
    const uint32_t fc = r->FlatColor();
    EXPECT_EQ(fc >> 24, 255u);
    EXPECT_TRUE(Near((fc >> 16) & 255, 127, 8));
    EXPECT_TRUE(Near(fc & 255, 127, 8));
    EXPECT_TRUE(Near((fc >> 8) & 255, 0, 2));
    // A node 20 m from the origin is rendered over its own bounds only, with the same result.
    TMSvgObj* far = FindNode(tree.Get(), "far");
    EXPECT_EQ(far->Fill()->Kind, TBrushKind::Gradient);
    TMSvgObj* rad = FindNode(tree.Get(), "rad");
    EXPECT_EQ(rad->Fill()->Gradient.Style, TGradientStyle::Radial);
    // Radial stops run from the last to the first.
    EXPECT_EQ(rad->Fill()->Gradient.Points[0].Color, 0xFF000000u);
    EXPECT_EQ(rad->Fill()->Gradient.Points[0].Offset, 0.0f);
    EXPECT_NE(rad->FlatColor(), 0u);
}

TEST(SvgImportTree, FarNodeFlatColourMatchesANearOne)
{
    auto tree =
        Import(Doc("<linearGradient id='lg' x1='0' y1='0' x2='1' y2='0'>"
                   "<stop offset='0' stop-color='#ff0000'/><stop offset='1' stop-color='#ff0000'/></linearGradient>"
                   "<rect id='far' x='40000' y='30000' width='20' height='20' fill='url(#lg)'/>",
                   "width='100mm' height='100mm' viewBox='0 0 100 100'"));
    ASSERT_TRUE(tree);
    EXPECT_EQ(FindNode(tree.Get(), "far")->FlatColor(), 0xFFFF0000u);
}

TEST(SvgImportTree, ClipPathIsPlacedLikeTheShape)
{
    auto tree = Import(Doc("<clipPath id='c'><rect width='10' height='10'/></clipPath>"
                           "<g transform='translate(10 0)'><path id='p' d='M0 0 L5 5' clip-path='url(#c)'/></g>",
                           "width='100mm' height='100mm' viewBox='0 0 200 200'"));
    ASSERT_TRUE(tree);
    TMSvgObj* p = FindNode(tree.Get(), "p");
    ASSERT_NE(p->ClipPath(), nullptr);
    EXPECT_EQ(DumpPath(p->ClipPath()), "M5 0 L10 0 L10 5 L5 5 Z");
}

// Masks, clip paths and markers only define coverage or decoration: their own content (here a picture
// and a square) is never drawn where they stand. The shape that refers to them still imports.
TEST(SvgImportTree, DefinitionContentMakesNoNode)
{
    const QByteArray uri = PngDataUri(64, 32, qRgb(255, 255, 255));
    for (const char* tag : {"mask", "clipPath", "marker"}) {
        SCOPED_TRACE(tag);
        const QByteArray t(tag);
        const QByteArray body = "<" + t + " id='m'><g><image id='mimg' width='64' height='32' xlink:href='" + uri +
                                "'/><rect id='mrect' width='80' height='80'/></g></" + t +
                                "><g mask='url(#m)' clip-path='url(#m)'><path id='p' d='M0 0 L5 0 L5 5 Z'/></g>";
        auto tree = Import(Doc(body.constData(), "width='100mm' height='100mm' viewBox='0 0 100 100'"));
        ASSERT_TRUE(tree);
        EXPECT_EQ(FindNode(tree.Get(), "mimg"), nullptr);
        EXPECT_EQ(FindNode(tree.Get(), "mrect"), nullptr);
        EXPECT_FALSE(tree->HasImages());
        EXPECT_NE(FindNode(tree.Get(), "p"), nullptr);
        EXPECT_EQ(tree->JobGeoBounds().Max, TPointF(5, 5));
    }
}

// Patterns and symbols are templates: their content is drawn only as a paint or through a use, never
// where the element stands (a symbol nested inside what a use takes is no target either). The shape
// filled with the pattern and the use of the symbol import, at the use's place.
TEST(SvgImportTree, TemplateContentImportsOnlyWhereReferred)
{
    const struct {
        const char* name;
        const char* body;
        bool placed;             // the square with id "u" is placed through a use
        float minLeft, maxRight; // left and right edges of the job's geometry in millimetres
    } cases[] = {
        {"pattern outside defs",
         "<pattern id='m' width='10' height='10' patternUnits='userSpaceOnUse'><rect id='t' width='5' height='5' "
         "fill='blue'/></pattern><rect id='p' x='20' y='20' width='60' height='60' fill='url(#m)'/>",
         false, 20, 80},
        {"symbol outside defs, not used",
         "<symbol id='m'><rect id='t' x='90' width='5' height='5'/></symbol><path id='p' d='M0 0 L5 0 L5 5 Z'/>", false,
         0, 5},
        {"symbol used once",
         "<symbol id='m'><rect id='u' width='5' height='5'/></symbol><path id='p' d='M0 0 L5 0 L5 5 Z'/>"
         "<use xlink:href='#m' x='40'/>",
         true, 0, 45},
        {"symbol inside a used group",
         "<g id='g'><symbol id='m'><rect id='t' x='90' width='5' height='5'/></symbol>"
         "<path id='p' d='M0 0 L5 0 L5 5 Z'/></g><use xlink:href='#g' x='10'/>",
         false, 0, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tree = Import(Doc(c.body, "width='100mm' height='100mm' viewBox='0 0 100 100'"));
        ASSERT_TRUE(tree);
        EXPECT_EQ(FindNode(tree.Get(), "t"), nullptr);
        EXPECT_NE(FindNode(tree.Get(), "p"), nullptr);
        EXPECT_EQ(FindNode(tree.Get(), "u") != nullptr, c.placed);
        EXPECT_NEAR(tree->JobGeoBounds().Min.X, c.minLeft, 1e-3);
        EXPECT_NEAR(tree->JobGeoBounds().Max.X, c.maxRight, 1e-3);
    }
}

// display="none" (as attribute, style or class rule) leaves the element and all it holds out, also
// when a use names it: no shapes to cut for art that does not show.
TEST(SvgImportTree, UndisplayedContentMakesNoNode)
{
    const struct {
        const char* name;
        const char* body;
    } cases[] = {
        {"group attribute", "<g display='none'><rect id='t' x='90' width='5' height='5'/></g>"},
        {"leaf style", "<rect id='t' x='90' width='5' height='5' style='fill:red;display:none'/>"},
        {"class rule",
         "<style>.h{display:none}</style><g class='h'><g><rect id='t' x='90' width='5' height='5'/></g></g>"},
        {"through a use",
         "<defs><rect id='t' x='90' width='5' height='5' display='none'/></defs><use xlink:href='#t'/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray body = QByteArray(c.body) + "<path id='p' d='M0 0 L5 0 L5 5 Z'/>";
        auto tree = Import(Doc(body.constData(), "width='100mm' height='100mm' viewBox='0 0 100 100'"));
        ASSERT_TRUE(tree);
        EXPECT_EQ(FindNode(tree.Get(), "t"), nullptr);
        EXPECT_NE(FindNode(tree.Get(), "p"), nullptr);
        EXPECT_NEAR(tree->JobGeoBounds().Max.X, 5, 1e-3);
    }
}

// visibility="hidden" (or collapse) is inherited: a hidden shape gives no outline, while a child that
// sets visibility="visible" again shows inside a hidden group.
TEST(SvgImportTree, HiddenShapesGiveNoOutline)
{
    const struct {
        const char* name;
        const char* body;
        float maxRight; // right edge of the job's geometry in millimetres
    } cases[] = {
        {"attribute", "<rect id='t' x='90' width='5' height='5' visibility='hidden'/>", 5},
        {"style", "<rect id='t' x='90' width='5' height='5' style='visibility:collapse'/>", 5},
        {"inherited", "<g visibility='hidden'><g><rect id='t' x='90' width='5' height='5'/></g></g>", 5},
        {"shown again",
         "<g visibility='hidden'><rect id='t' x='90' width='5' height='5'/>"
         "<rect id='u' x='40' width='5' height='5' visibility='visible'/></g>",
         45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray body = QByteArray(c.body) + "<path id='p' d='M0 0 L5 0 L5 5 Z'/>";
        auto tree = Import(Doc(body.constData(), "width='100mm' height='100mm' viewBox='0 0 100 100'"));
        ASSERT_TRUE(tree);
        const TMSvgObj* t = FindNode(tree.Get(), "t");
        EXPECT_TRUE(!t || !t->ShapePath());
        const TMSvgObj* u = FindNode(tree.Get(), "u");
        EXPECT_TRUE(!u || u->ShapePath());
        EXPECT_NEAR(tree->JobGeoBounds().Max.X, c.maxRight, 1e-3);
    }
}

TEST(SvgImportTree, EmbeddedImagesBecomeImageNodes)
{
    const QByteArray uri = PngDataUri(64, 32, qRgb(0, 200, 0));
    const QByteArray body = "<image id='img' x='10' y='20' width='64' height='32' xlink:href='" + uri +
                            "'/><image id='ext' x='0' y='0' width='5' height='5' xlink:href='file.png'/>";
    auto tree = Import(Doc(body.constData(), "width='100mm' height='100mm' viewBox='0 0 100 100'"));
    ASSERT_TRUE(tree);
    EXPECT_TRUE(tree->HasImages());
    auto* img = dynamic_cast<TMSvgImageObj*>(FindNode(tree.Get(), "img"));
    ASSERT_NE(img, nullptr);
    ASSERT_TRUE(img->imgSharedBM);
    EXPECT_EQ(img->imgBounds, TRectF(0, 0, 64, 32));
    EXPECT_EQ(img->imgPureRect, TRectF(10, 20, 74, 52));
    // Bitmap pixel (64, 32) lands on the far corner of the placed rectangle.
    const TPointF corner = img->imgTotalTransform().Map({64, 32});
    EXPECT_TRUE(Near(corner, TPointF(74, 52), 1e-4));
    // An image that is not embedded becomes a plain rect, filled like any shape.
    TMSvgObj* ext = FindNode(tree.Get(), "ext");
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(dynamic_cast<TMSvgImageObj*>(ext), nullptr);
    EXPECT_NE(ext->ShapePath(), nullptr);
    // Without images the reader never sees a rect for it.
    auto plain = Import(Doc(body.constData()), 90, false);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->HasImages());
}

// SVG 2 writes the picture's link as plain href: an embedded picture so written imports as the picture,
// as with xlink:href, never as a filled box.
TEST(SvgImportTree, EmbeddedImagesAreReadUnderEitherSpellingOfTheLink)
{
    const QByteArray uri = PngDataUri(64, 32, qRgb(0, 200, 0));
    for (const char* attr : {"xlink:href", "href"}) {
        SCOPED_TRACE(attr);
        const QByteArray body = "<image id='img' x='10' y='20' width='64' height='32' " + QByteArray(attr) + "='" + uri +
                                "'/><rect id='r' width='5' height='5' fill='#ff0000'/>";
        auto tree = Import(Doc(body.constData(), "width='100mm' height='100mm' viewBox='0 0 100 100'"));
        ASSERT_TRUE(tree);
        EXPECT_TRUE(tree->HasImages());
        auto* img = dynamic_cast<TMSvgImageObj*>(FindNode(tree.Get(), "img"));
        ASSERT_NE(img, nullptr);
        ASSERT_TRUE(img->imgSharedBM);
        EXPECT_EQ(img->imgPureRect, TRectF(10, 20, 74, 52));
        EXPECT_NE(FindNode(tree.Get(), "r"), nullptr);
    }
}

TEST(SvgImportTree, BadInputGivesNil)
{
    for (const char* t : {"", "plain text", "<html/>", "<svg", "<svg><g></svg>"})
        EXPECT_FALSE(Import(t)) << t;
    // Nested entities: expanded once, so the tree is small and quick.
    const QByteArray laughs = "<!DOCTYPE svg [<!ENTITY a 'lol'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;'>"
                              "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;'>]><svg><desc>&c;&c;&c;</desc><rect/></svg>";
    auto t = Import(laughs);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->ChildrenCount(), 2);
}
