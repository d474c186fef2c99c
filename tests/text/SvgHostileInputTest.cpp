// Hostile documents: clip paths fanning out through uses, coordinates and transforms at the edges
// of the number range, text full of entity starts, style rules multiplied onto every element.
// Each must give a tree or nil quickly, with bounded memory.
#include "SvgTestUtil.h"
#include "render/canvas/RenderCanvas.h"
#include "text/SVGMetafileClassHelper.h"
#include "text/SVGXMLUtils.h"
#include "text/SvgReader.h"
#include <gtest/gtest.h>
#include <QImage>

using svgtest::Doc;

TEST(SvgHostileRefs, ClipPathsFanningOutThroughUsesStopOnTheWorkBudget)
{
    // Each clip path holds ten uses of the next: 10^11 rectangles if every reference were built.
    QByteArray defs;
    const int levels = 12;
    for (int k = 0; k < levels; ++k) {
        defs += "<clipPath id='c" + QByteArray::number(k) + "'>";
        if (k == levels - 1)
            defs += "<rect width='1' height='1'/>";
        else
            for (int j = 0; j < 10; ++j)
                defs += "<use xlink:href='#c" + QByteArray::number(k + 1) + "'/>";
        defs += "</clipPath>";
    }
    const QByteArray doc = Doc(("<defs>" + defs +
                                "</defs><rect id='r' width='5' height='5' clip-path='url(#c0)'/>"
                                "<rect id='s' width='2' height='2' clip-path='url(#c" +
                                QByteArray::number(levels - 1) + ")'/>")
                                   .constData(),
                               "width='10mm' height='10mm' viewBox='0 0 10 10'");
    TSvgLoadCounts counts;
    auto tree = LoadSvgMetafile(doc, 90, false, &counts);
    // The budget ends the walk (10^11 outlines without it); each refusal after it counts one more.
    EXPECT_GT(counts.refWork, kSvgMaxRefWork);
    EXPECT_LE(counts.refWork, 2 * kSvgMaxRefWork);
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->ChildrenCount(), 2);
    EXPECT_NE(tree->GetChild(0)->ShapePath(), nullptr); // the shape stays, whatever its clip
}

namespace {
// Imported and drawn onto a small picture, as the import preview does.
void ImportAndDraw(const QByteArray& doc)
{
    auto tree = LoadSvgMetafile(doc, 90, true);
    if (!tree)
        return;
    QImage img(200, 150, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    TRenderCanvas canvas(&img);
    DrawSvgObj(tree.Get(), canvas);
}
} // namespace

TEST(SvgHostileNumbers, NumbersAtTheEdgesOfTheRangeImportAndDrawQuickly)
{
    // Coordinates, radii, transforms, stroke widths and dashes beyond single precision, beyond
    // double, or of no size at all, under an ordinary page and under one of absurd scale: each
    // gives a tree or nil and draws without a crash or a hang.
    const char* bodies[] = {
        "<path d='M0 0 L1e300 0 L0 1e300 z'/>",
        "<path d='M0 0 L3e38 0 L0 3e38 z'/>",
        "<path d='M0 0 L-1e300 5 L1e300 5 z' fill='url(#g)'/><linearGradient id='g'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/></linearGradient>",
        "<path d='M1e30 1e30 L1.1e30 1e30 L1e30 1.1e30 z' fill='url(#g)'/><linearGradient id='g'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/></linearGradient>",
        "<g transform='scale(1e300)'><rect width='10' height='10'/></g>",
        "<g transform='scale(1e300) scale(0)'><rect width='10' height='10' fill='url(#g)'/></g><linearGradient id='g'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/></linearGradient>",
        "<rect width='1e300' height='1e300' stroke='red' stroke-width='1e300'/>",
        "<rect width='100' height='3.3e38' fill='url(#g)'/><linearGradient id='g'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/></linearGradient>",
        "<circle r='1e300' fill='url(#g)'/><radialGradient id='g' r='1e300'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/></radialGradient>",
        "<path d='M0 0 L200 0 L200 150' stroke='red' stroke-dasharray='0.00001 0.00001'/>",
        "<path d='M0 0 L200 0 L200 150' stroke='red' stroke-dasharray='0 0'/>",
        "<path d='M0 0 L200 0 L200 150' stroke='red' stroke-dasharray='-1 -1'/>",
        "<rect width='100' height='100' fill='url(#g)' stroke='red' stroke-dasharray='0.00001 0.00001'/><linearGradient id='g'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/></linearGradient>",
        "<path d='M0 0 A1e300 1e-300 45 1 1 100 100'/>",
        "<path d='M0 0 A1e-300 1e-300 0 1 1 1e300 1e300'/>",
        "<path d='M0 0 a 1e308 1e308 0 1 1 1e308 -1e308 z'/>",
        "<path d='M 0 0 L nan nan L inf inf L 1e999 -1e999 z'/>",
        "<g transform='rotate(1e300) skewX(90) matrix(1e308 1e308 1e308 1e308 1e308 1e308)'><rect width='5' height='5'/></g>",
        "<path d='M0 0 L10 0 L10 10 z' transform='translate(1e308 1e308)' fill='url(#g)'/><linearGradient id='g'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/></linearGradient>",
    };
    for (const char* b : bodies) {
        for (const char* root : {"width='100mm' height='100mm' viewBox='0 0 100 100'",
                                 "width='1e300mm' height='1e-300mm' viewBox='0 0 1e-300 1e300'"}) {
            // A hang shows as the test's own time-out.
            ImportAndDraw(Doc(b, root));
        }
    }
}

TEST(SvgHostileText, AmpersandsWithoutSemicolonsScanInLinearTime)
{
    // Each "&" once looked for its ";" to the end of the text: quadratic in the text's length.
    const QByteArray doc =
        "<!DOCTYPE svg [<!ENTITY a 'x'>]><svg><desc>" + QByteArray(3000000, '&') + "&a;</desc></svg>";
    QByteArray out;
    int64_t scanned = 0;
    ASSERT_TRUE(ExpandSvgEntities(doc, out, kSvgMaxEntityGrowth, &scanned));
    // At most a name's length past each "&" (to the end of the text, about 4.5e12 bytes, before).
    EXPECT_LE(scanned, 256 * int64_t(doc.size()));
    EXPECT_TRUE(out.endsWith("&x</desc></svg>"));
}

TEST(SvgHostileText, RuleDeclarationsCopiedOntoElementsAreCapped)
{
    // 20000 copies of one rule on each of 250 elements: five million attributes (gigabytes) if
    // all were copied; the document is refused before the first copy instead.
    const QByteArray rules = QByteArray(".a{fill:red}").repeated(20000);
    TSvgReader r;
    EXPECT_FALSE(r.LoadFromBuffer("<svg><style>" + rules + "</style>" + QByteArray("<rect class='a'/>").repeated(250) +
                                  "</svg>"));
    EXPECT_EQ(r.Parser().CopiedDeclarations(), 0);
    // One element naming the class over and over is refused as early.
    EXPECT_FALSE(r.LoadFromBuffer("<svg><style>" + rules + "</style><rect class='" + QByteArray("a ").repeated(300) +
                                  "'/></svg>"));
    EXPECT_EQ(r.Parser().CopiedDeclarations(), 0);
    // A rule within the element's share on many elements: the copies stop at a few per byte of
    // text, about as much work as reading it.
    const QByteArray many = "<svg><style>" + QByteArray(".b{fill:red}").repeated(1000) + "</style>" +
                            QByteArray("<rect class='b'/>").repeated(5000) + "</svg>";
    EXPECT_FALSE(r.LoadFromBuffer(many));
    EXPECT_GT(r.Parser().CopiedDeclarations(), 0);
    EXPECT_LE(r.Parser().CopiedDeclarations(), kSvgRuleCopiesPerByte * many.size());
    // An ordinary document of many styled elements stays within the caps, every copy made.
    const QByteArray styled = "<rect class='a' style='fill:red;stroke:blue;stroke-width:2;opacity:1;fill-opacity:0.5;"
                              "stroke-opacity:1;fill-rule:evenodd;stroke-linejoin:round'/>";
    EXPECT_TRUE(r.LoadFromBuffer("<svg><style>.a{stroke:green}</style>" + styled.repeated(20000) + "</svg>"));
    EXPECT_EQ(r.Parser().CopiedDeclarations(), 20000);
}

TEST(SvgHostileText, ManyFillsNamingIdsDoNotEachWalkAllOfDefs)
{
    // 30000 fills naming an id that is not there, over defs of 30000 elements: each once walked
    // all of defs (37 s here). A pattern of an image among them must still be replaced.
    QByteArray defs = "<defs>";
    for (int i = 0; i < 30000; ++i)
        defs += "<g id='g" + QByteArray::number(i) + "'/>";
    defs += "<pattern id='P1' xlink:href='#P0'/><pattern id='P0'><use xlink:href='#I1'/></pattern>"
            "<rect id='I1' width='8' height='4' xlink:href='NWXImgLinkTAG_0' qvimageindex='0'/></defs>";
    const QByteArray doc =
        Doc((defs + QByteArray("<rect fill='url(#nope)'/>").repeated(30000) + "<path id='filled' fill='url(#P1)'/>")
                .constData());
    auto x = TRefPtr<TSvgXmlObj>::Adopt(new TSvgXmlObj(doc));
    x->ReplacePatternImages();
    // Defs are walked about once, not once per fill (about 9e8 visits).
    EXPECT_LE(x->DefsNodesWalked(), 3 * 30010);
    QByteArray out;
    ASSERT_TRUE(x->WriteText(out));
    EXPECT_FALSE(out.contains("id=\"filled\""));
    EXPECT_TRUE(out.contains("<rect fill=\"url(#NWXImgLinkTAG_0)\" qvimageindex=\"0\" width=\"8\" height=\"4\"/>"));
}

TEST(SvgHostileText, HugeDashArrayIsNotCopiedOntoEveryElement)
{
    // A million dash numbers on the root once went with the inherited draw data to every element
    // of the walk (about a millisecond each); the array keeps its first kSvgMaxDashes entries.
    const QByteArray doc = "<svg stroke='red' stroke-dasharray='" + QByteArray("1 2 ").repeated(500000) + "'>" +
                           QByteArray("<rect width='1' height='1'/>").repeated(20000) + "</svg>";
    // The work is bounded by the array's cap, checked below.
    auto tree = LoadSvgMetafile(doc, 90, false);
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->ChildrenCount(), 20000);
    const TStrokeBrush* st = tree->GetChild(0)->Stroke();
    ASSERT_TRUE(st);
    EXPECT_EQ(st->CustomDash.size(), kSvgMaxDashes);
}

TEST(SvgHostileText, FlatColoursOfManyLargeGradientNodesShareOnePixelBudget)
{
    // 2000 gradient-filled squares of a metre: each once rendered a million pixels for its flat
    // colour (18 s here). Past the tree's budget they render small, with the same mean colour.
    const QByteArray doc = "<svg width='1000mm' height='1000mm' viewBox='0 0 1000 1000'>"
                           "<linearGradient id='g' x1='0' y1='0' x2='1000' y2='0'>"
                           "<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/></linearGradient>" +
                           QByteArray("<rect width='1000' height='1000' fill='url(#g)'/>").repeated(2000) + "</svg>";
    TSvgLoadCounts counts;
    auto tree = LoadSvgMetafile(doc, 90, false, &counts);
    // Two billion pixels if each rendered in full; the budget, then a small picture for each.
    EXPECT_LE(counts.flatColorPixels, kSvgMaxFlatColorTotal + kSvgMaxFlatColorPixels + 2001 * kSvgMinFlatColorPixels);
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->ChildrenCount(), 2001); // the gradient outside defs makes a node of its own
    const uint32_t first = tree->GetChild(1)->FlatColor(), last = tree->GetChild(2000)->FlatColor();
    // The mean of red to blue, at full and at small resolution: within 8 per channel.
    for (int shift : {0, 8, 16, 24})
        EXPECT_NEAR(int((first >> shift) & 0xFF), int((last >> shift) & 0xFF), 8) << shift;
    EXPECT_NEAR(int((first >> 16) & 0xFF), 127, 8);
    EXPECT_NEAR(int(first & 0xFF), 127, 8);
}

TEST(SvgRefusalReason, EachUnreadableDocumentNamesWhyAndAReadableOneNone)
{
    QByteArray deep;
    for (int i = 0; i < kSvgMaxDepth + 5; ++i)
        deep += "<g>";
    for (int i = 0; i < kSvgMaxDepth + 5; ++i)
        deep += "</g>";
    QByteArray bomb = "<!DOCTYPE svg [<!ENTITY a '" + QByteArray(4096, 'x') + "'>]>" +
                      Doc(("<text>" + QByteArray("&a;").repeated(kSvgMaxEntityGrowth / 4000 + 1) + "</text>").constData());
    const struct {
        const char* Name;
        QByteArray Text;
        TSvgReadError Want;
    } cases[] = {
        {"empty", QByteArray(), TSvgReadError::Empty},
        {"words", QByteArray("no markup here"), TSvgReadError::Damaged},
        {"html root", QByteArray("<html><body/></html>"), TSvgReadError::Damaged},
        {"unclosed", QByteArray("<svg xmlns='http://www.w3.org/2000/svg'><rect"), TSvgReadError::Damaged},
        {"over the text cap", QByteArray(kSvgMaxTextBytes + 1, ' '), TSvgReadError::TooLarge},
        {"entity growth", bomb, TSvgReadError::TooComplex},
        {"depth", Doc(deep.constData()), TSvgReadError::TooComplex},
        {"elements", Doc(QByteArray("<g/>").repeated(2 * kSvgMaxElements + 1).constData()), TSvgReadError::TooComplex},
        {"fine", Doc("<rect width='5' height='5'/>"), TSvgReadError::None},
    };
    for (const auto& c : cases) {
        TSvgReadError why = TSvgReadError::None;
        const TRefPtr<TMSvgObj> tree = LoadSvgMetafile(c.Text, 90, true, nullptr, &why);
        EXPECT_EQ(tree != nullptr, c.Want == TSvgReadError::None) << c.Name;
        EXPECT_EQ(int(why), int(c.Want)) << c.Name;
        TSvgReader reader;
        EXPECT_EQ(reader.LoadFromBuffer(c.Text), c.Want == TSvgReadError::None) << c.Name;
        EXPECT_EQ(int(reader.ReadError()), int(c.Want)) << c.Name;
    }
}

// Embedded pictures share the design picture budget, charged from the sizes their headers declare
// before anything is decoded: a file whose pictures declare more is refused and says so; a
// picture over the per-picture cap alone is left out and counted.
TEST(SvgPictureBudget, PicturesAreChargedFromTheirDeclaredSizes)
{
    auto pictures = [](int count, uint32_t side) {
        QByteArray body = "<rect width='5' height='5' fill='red'/>";
        for (int i = 0; i < count; ++i)
            body += "<image x='1' y='1' width='4' height='4' xlink:href='" + svgtest::HeaderOnlyPngDataUri(side, side) +
                    "'/>";
        return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
               "width='10mm' height='10mm' viewBox='0 0 10 10'>" +
               body + "</svg>";
    };
    const struct {
        const char* Name;
        QByteArray Text;
        TSvgReadError Want;
        int32_t OverCap; // pictures left out, counted for the user
    } cases[] = {
        {"three of 36 M pixels (108 M)", pictures(3, 6000), TSvgReadError::None, 0},
        {"four of 36 M pixels (144 M)", pictures(4, 6000), TSvgReadError::PicturesTooLarge, 0},
        {"two of 64 M pixels, each over the per-picture cap", pictures(2, 8000), TSvgReadError::None, 2},
        {"one past the budget alone", pictures(1, 12000), TSvgReadError::PicturesTooLarge, 0},
    };
    for (const auto& c : cases) {
        TSvgReadError why = TSvgReadError::None;
        TSvgLoadCounts counts;
        const TRefPtr<TMSvgObj> tree = LoadSvgMetafile(c.Text, 90, true, &counts, &why);
        EXPECT_EQ(tree != nullptr, c.Want == TSvgReadError::None) << c.Name;
        EXPECT_EQ(int(why), int(c.Want)) << c.Name;
        if (tree) {
            EXPECT_EQ(counts.picturesOverCap, c.OverCap) << c.Name;
        }
    }
    EXPECT_EQ(kSvgMaxTotalImagePixels, 128'000'000);
}

// A reading cancelled before it starts stops at the first check of each stage: the whole load, the
// reader and its parser build no element, and a cancel is no refusal (no reason). Not cancelled, the
// same text reads in full.
TEST(SvgReadCancel, ACancelledReadingBuildsNoElementAndGivesNoReason)
{
    const QByteArray svg = svgtest::GroupedPathsSvg(20000, 100);
    const int32_t elements = 20000 + 20000 / 100 + 1;
    for (bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "not cancelled");
        const std::atomic<bool> cancel{cancelled};
        TSvgLoadCounts counts;
        counts.cancel = &cancel;
        TSvgReadError why = TSvgReadError::Damaged;
        const TRefPtr<TMSvgObj> tree = LoadSvgMetafile(svg, 90, true, &counts, &why);
        EXPECT_EQ(tree == nullptr, cancelled);
        EXPECT_EQ(int(why), int(TSvgReadError::None));
        EXPECT_EQ(counts.readerElements, cancelled ? 0 : elements);

        TSvgReader reader;
        reader.SetCancel(&cancel);
        EXPECT_EQ(reader.LoadFromBuffer(svg), !cancelled);
        EXPECT_EQ(int(reader.ReadError()), int(TSvgReadError::None));
        EXPECT_EQ(reader.Parser().ElementsBuilt(), cancelled ? 0 : elements);

        TSvgParser parser;
        parser.SetCancel(&cancel);
        EXPECT_EQ(parser.LoadFromBuffer(svg), !cancelled);
        EXPECT_EQ(int(parser.Error()), int(TSvgReadError::None));
        EXPECT_EQ(parser.ElementsBuilt(), cancelled ? 0 : elements);
    }
}
