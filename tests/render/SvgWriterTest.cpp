// SVG document writer and metafile to SVG: exact texts where the format is fixed, well-formed
// documents that Qt's SVG renderer loads and draws as written.
#include "platform/Stream.h"
#include "support/Installed.h"
#include "render/MetafileFixtures.h"
#include "render/gmf/GMFClass.h"
#include "render/svg/GMFWriterSVG.h"
#include "render/PixelProbe.h"
#include "render/svg/QVSVDocument.h"
#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using corvane::test::PixelNear;
using corvane::test::Square;
using corvane::test::Pen;
using corvane::test::Gradient;

namespace {

QByteArray SvgWriterWrite(TGMFMetafile& gmf) { return corvane::test::WriteWith<TGMFWriterSVG>(gmf); }

::testing::AssertionResult WellFormed(const QByteArray& xml)
{
    QXmlStreamReader r(xml);
    // The reader also reports its end when it meets an error, so the loop stops on bad input, and
    // only hasError tells the two cases apart.
    while (!r.atEnd())
        r.readNext();
    if (r.hasError())
        return ::testing::AssertionFailure() << r.errorString().toStdString() << " at line " << r.lineNumber();
    return ::testing::AssertionSuccess();
}

// The document drawn by Qt's SVG renderer at 4 pixels per millimetre.
QImage Render(const QByteArray& svg, int wmm, int hmm)
{
    QSvgRenderer r(svg);
    EXPECT_TRUE(r.isValid());
    // The renderer stretches the view box over the whole image, so the size passed in must be the
    // page size. A point in millimetres is then found at four times its coordinates.
    QImage img(wmm * 4, hmm * 4, QImage::Format_ARGB32_Premultiplied);
    // What the document leaves unpainted stays white, which the probes of the bare page rely on.
    img.fill(Qt::white);
    QPainter p(&img);
    r.render(&p);
    // The painter has to let go of the image before it is returned.
    p.end();
    return img;
}

} // namespace

TEST(SvgNumbersAndColours, TextBuilders)
{
    EXPECT_EQ(FormatSvgNumber(2.5), "2.5");
    EXPECT_EQ(FormatSvgNumber(100), "100");
    EXPECT_EQ(TSVGDocQV::BuildColStr(0xFF00FF00), "#00ff00");
    EXPECT_EQ(TSVGDocQV::BuildColStr(0xFFFF8000), "#ff8000");
    EXPECT_EQ(TSVGDocQV::BuildColOpacity(0xFF00FF00), "1");
    EXPECT_EQ(TSVGDocQV::BuildColStr(0x80000000), "#000000");
    // The colour text drops the alpha, which is written separately as a fraction: 0x80 is 128, and
    // 128 / 255 gives 0.501961.
    EXPECT_EQ(TSVGDocQV::BuildColOpacity(0x80000000), "0.501961");
    // Nonzero winding is the SVG default, so only the even-odd rule needs text.
    EXPECT_EQ(TSVGDocQV::BuildFillMode(true, ";"), "");
    EXPECT_EQ(TSVGDocQV::BuildFillMode(false, ";"), "fill-rule:evenodd;");
    // The input is the origin followed by the two axis vectors, while SVG wants the translation
    // last: the origin (5,6) moves to the end.
    EXPECT_EQ(TSVGDocQV::BuildMatrixTransform({{5, 6}, {1, 2}, {3, 4}}), "matrix(1,2,3,4,5,6)");
    EXPECT_EQ(TSVGDocQV::BuildGradStop(0xFF0000FF, 0.25f),
              "<stop style=\"stop-color:#0000ff;stop-opacity:1;\" offset=\"0.25\" />");
    EXPECT_EQ(XmlEscape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&apos;");
}

TEST(SvgPathData, TokensAndASingleClosingZ)
{
    EXPECT_EQ(TSVGDocQV::BuildPathStr(Square(0, 0, 1, 1).get()), "M0 0 L1 0 L1 1 L0 1z");
    TPathData p;
    p.MoveTo({0, 0});
    p.LineTo({2.5f, 0});
    p.ClosePath();
    // The second close directly after the first must not add another z.
    p.ClosePath();
    EXPECT_EQ(TSVGDocQV::BuildPathStr(&p), "M0 0 L2.5 0z");
    TPathData c;
    c.MoveTo({0, 0});
    c.CurveTo({1, 0}, {1, 1}, {0, 1});
    // A cubic takes three points, and this entry stands alone at the end of the path. Writing it
    // would leave a C with too few coordinates.
    c.Entries().push_back({TPathPointKind::CurveTo, {9, 9}}); // incomplete cubic: skipped
    EXPECT_EQ(TSVGDocQV::BuildPathStr(&c), "M0 0 C1 0 1 1 0 1");
    EXPECT_EQ(TSVGDocQV::BuildPathStr(nullptr), "");
}

TEST(SvgStrokes, WidthDashesAndRoundJoins)
{
    auto s = Pen(0xFF102030, 0.5f);
    EXPECT_EQ(TSVGDocQV::BuildStrokeTags(s.get()), "stroke:#102030;stroke-width:0.5;");
    // Dash lengths are multiples of the pen width, while SVG expects absolute lengths: 2 and 1 at
    // a width of 0.5 become 1 and 0.5.
    s->SetCustomDash({2, 1}, 0);
    s->Join = TStrokeJoin::Round;
    EXPECT_EQ(TSVGDocQV::BuildStrokeTags(s.get()),
              "stroke:#102030;stroke-width:0.5;stroke-dasharray:1, 0.5;stroke-linejoin:round;");
    s->SetCustomDash({2}, 0); // one entry: solid
    s->Join = TStrokeJoin::Bevel;
    EXPECT_EQ(TSVGDocQV::BuildStrokeTags(s.get()), "stroke:#102030;stroke-width:0.5;");
    EXPECT_EQ(TSVGDocQV::BuildStrokeTags(nullptr), "");
}

TEST(SvgDocument, EmptyPageHeaderAndDefinitionsBlock)
{
    TMemoryStream ms;
    TSVGDocQV doc;
    // The page is given in millimetres. The view box repeats the same numbers, which makes one
    // user unit one millimetre, so coordinates are written unscaled.
    doc.SetPageSize(210, 297);
    doc.BeginDocSaving(&ms);
    doc.EndSaving();
    // Compared byte for byte, including the CRLF line ends and the definitions block, which is
    // written even when empty.
    const QByteArray want = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n"
                            "<!-- Creator: Brimcote SVG Engine 2.0 -->\r\n"
                            "<svg\r\n"
                            " width=\"210mm\"\r\n"
                            " height=\"297mm\"\r\n"
                            " viewBox=\"0 0 210 297\"\r\n"
                            " version=\"1.1\"\r\n"
                            " xmlns:xlink=\"http://www.w3.org/1999/xlink\"\r\n"
                            " xmlns=\"http://www.w3.org/2000/svg\"\r\n"
                            " xmlns:svg=\"http://www.w3.org/2000/svg\">\r\n"
                            "<defs>\r\n"
                            "</defs>\r\n"
                            "</svg>\r\n";
    EXPECT_EQ(ms.Data(), want);
    TSVGDocQV noStream;
    noStream.EndSaving(); // nothing to write to: nothing happens
}

TEST(SvgDocument, GradientsStoreStopsAndAPlacedGradient)
{
    TSVGDocQV doc;
    TGradient radial;
    radial.Style = TGradientStyle::Radial;
    radial.Points = {{0xFFFF0000, 0}, {0xFF0000FF, 1}};
    // The frame holds three absolute points: the origin and the ends of the two axes. The axis
    // vectors are differences, (11-1, 0) and (0, 7-2), which gives matrix(10,0,0,5,1,2).
    const QString id = doc.StoreGradRef(radial, {{1, 2}, {11, 2}, {1, 7}});
    // A gradient takes two numbers from the counter, one for the stops and one for the placed
    // gradient that refers to them. The returned id is the second, the one a fill has to use.
    EXPECT_EQ(id, "radialGradient2");
    // The stops of a radial gradient are turned round: red at position 0 is written at offset 1.
    // SVG counts radial offsets from the centre outwards, so position 0 of the source is the rim.
    const QStringList want = {
        "<linearGradient id=\"linearGradient1\">\r\n"
        "\t<stop style=\"stop-color:#0000ff;stop-opacity:1;\" offset=\"0\" />\r\n"
        "\t<stop style=\"stop-color:#ff0000;stop-opacity:1;\" offset=\"1\" />\r\n"
        "</linearGradient>",
        "<radialGradient id=\"radialGradient2\" xlink:href=\"#linearGradient1\"",
        "\tcx=\"0.5\" cy=\"0.5\" fx=\"0.5\" fy=\"0.5\" r=\"0.5\" gradientUnits=\"userSpaceOnUse\"",
        "\tgradientTransform=\"matrix(10,0,0,5,1,2)\" />"};
    EXPECT_EQ(doc.Defs(), want);

    // The style is left at its default, which gives a linear gradient.
    TGradient linear;
    linear.Points = {{0xFFFF0000, 0}, {0xFF0000FF, 1}};
    EXPECT_EQ(doc.StoreGradRef(linear, {{0, 0}, {4, 0}, {0, 4}}), "linearGradient4");
    // The radial gradient filled entries 0 to 3, so this one starts at index 4. A stops block is a
    // single entry with line breaks inside it.
    EXPECT_TRUE(doc.Defs()[4].startsWith("<linearGradient id=\"linearGradient3\">\r\n"));
    EXPECT_EQ(doc.Defs()[5], "<linearGradient id=\"linearGradient4\"");
    EXPECT_EQ(doc.Defs()[6], "\txlink:href=\"#linearGradient3\"");
    EXPECT_EQ(doc.Defs()[7], "x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\" gradientUnits=\"userSpaceOnUse\" "
                             "gradientTransform=\"matrix(4,0,0,4,0,0)\" />");
    TGradient none;
    none.Points.clear();
    // Without stops there is no id. A caller must test for the empty text before it builds a url()
    // from it.
    EXPECT_EQ(doc.StoreGradRef(none, {}), "");
}

TEST(SvgDocument, ClipPathsCarryTheirFillRule)
{
    TSVGDocQV doc;
    EXPECT_EQ(doc.StoreClipPath(Square(0, 0, 1, 1).get()), "clip1");
    // The same outline gets a second entry, since clip paths are not merged. Passing false selects
    // the even-odd rule, which has to be written out because nonzero is the default.
    EXPECT_EQ(doc.StoreClipPath(Square(0, 0, 1, 1).get(), false), "clip2");
    // Null gives no id and, as the list below shows, leaves no definition behind.
    EXPECT_EQ(doc.StoreClipPath(nullptr), "");
    const QStringList want = {"<clipPath clipPathUnits=\"userSpaceOnUse\" id=\"clip1\">",
                              "\t<path d=\"M0 0 L1 0 L1 1 L0 1z\"/>",
                              "</clipPath>",
                              "<clipPath clipPathUnits=\"userSpaceOnUse\" id=\"clip2\">",
                              "\t<path clip-rule=\"evenodd\" d=\"M0 0 L1 0 L1 1 L0 1z\"/>",
                              "</clipPath>"};
    EXPECT_EQ(doc.Defs(), want);
}

TEST(SvgDocument, ImageDataIsBase64PngInLinesOf76)
{
    QImage img(40, 30, QImage::Format_ARGB32_Premultiplied);
    // The varied pixels keep the PNG large enough to need several lines. They are opaque, so
    // converting to and from premultiplied form loses nothing; x * y reaches 1131 and is cut to a
    // byte.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            img.setPixel(x, y, qRgba(x * 6, y * 8, (x * y) & 0xFF, 255));
    const QString data = TSVGDocQV::BuildImageData64(&img);
    const QStringList lines = data.split("\r\n");
    ASSERT_GT(lines.size(), 1);
    // The last line is left out because it may be shorter.
    for (int i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 76);
    // PNG is lossless, so once the line breaks are removed the decoded picture must match exactly.
    const QImage back = QImage::fromData(QByteArray::fromBase64(lines.join("").toLatin1()), "PNG");
    EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32_Premultiplied), img);
    EXPECT_EQ(TSVGDocQV::BuildImageData64(nullptr), "");
}

TEST(GMFWriterSVG, EmptyMetafileWritesHeaderAndEmptyDefinitions)
{
    TGMFMetafile gmf;
    gmf.FPageSize = {210, 297};
    const QByteArray svg = SvgWriterWrite(gmf);
    EXPECT_TRUE(svg.contains(" width=\"210mm\"\r\n height=\"297mm\"\r\n viewBox=\"0 0 210 297\"\r\n"));
    EXPECT_TRUE(svg.endsWith("<defs>\r\n</defs>\r\n</svg>\r\n"));
    EXPECT_TRUE(WellFormed(svg));
    TGMFWriterSVG none(nullptr);
    TMemoryStream ms;
    // A missing metafile or a missing stream is reported as false.
    EXPECT_FALSE(none.WriteToStream(&ms));
    EXPECT_FALSE(TGMFWriterSVG(&gmf).WriteToStream(nullptr));
}

TEST(GMFWriterSVG, ShapesBecomeStyledPaths)
{
    TGMFMetafile gmf;
    gmf.FPageSize = {20, 20};
    // The false after the colour selects the even-odd fill, which appears in the first expected
    // style. The shapes drawn with true have no fill-rule.
    gmf.AddShape(Square(0, 0, 1, 1), 0xFFFF0000, false, nullptr, Pen(0xFF0000FF, 0.25f), nullptr);
    // Leaves no line at all: three shapes go in and two paths come out.
    gmf.AddShape(Square(0, 0, 1, 1), 0, true, nullptr, nullptr, nullptr); // neither fill nor stroke
    // The shape type does not alter the output; a cut line is written like any other stroked path.
    gmf.AddShape(Square(0, 0, 1, 1), 0, true, nullptr, Pen(0xFF000000, 1), nullptr)->FShapeType = TGmfShapeType::Cut;
    TMemoryStream ms;
    TGMFWriterSVG w(&gmf);
    ASSERT_TRUE(w.WriteToStream(&ms));
    const QStringList want = {
        "<path style=\"fill:#ff0000;fill-rule:evenodd;stroke:#0000ff;stroke-width:0.25;\" d=\"M0 0 L1 0 L1 1 L0 1z\"/>",
        "<path style=\"fill:none;stroke:#000000;stroke-width:1;\" d=\"M0 0 L1 0 L1 1 L0 1z\"/>"};
    // The document stays with the writer after the write, so its lines can still be read here.
    EXPECT_EQ(w.SVG()->CanvasLines(), want);
}

TEST(GMFWriterSVG, GradientFillAddsTwoDefinitions)
{
    TGMFMetafile gmf;
    gmf.FPageSize = {20, 20};
    // Origin, end of the x axis and end of the y axis, as absolute points. Here the gradient spans
    // the whole square.
    const TPosVector frame{{0, 0}, {10, 0}, {0, 10}};
    gmf.AddShape(Square(0, 0, 10, 10), 0, true, Gradient(TGradientStyle::Linear, {{0xFFFF0000, 0}, {0xFF0000FF, 1}}),
                 nullptr, &frame);
    TMemoryStream ms;
    TGMFWriterSVG w(&gmf);
    ASSERT_TRUE(w.WriteToStream(&ms));
    // Number 1 went to the stops; the fill refers to the placed gradient, number 2.
    EXPECT_TRUE(w.SVG()->CanvasLines()[0].startsWith("<path style=\"fill:url(#linearGradient2);"));
    EXPECT_EQ(w.SVG()->Defs().size(), 4); // the stops entry and the three lines of the placed gradient
    EXPECT_TRUE(WellFormed(ms.Data()));
}

TEST(GMFWriterSVG, GradientWithoutColoursFillsNothing)
{
    // No stops give no gradient id; an empty style would let SVG paint the shape black.
    TGMFMetafile gmf;
    gmf.FPageSize = {20, 20};
    const TPosVector frame{{0, 0}, {10, 0}, {0, 10}};
    gmf.AddShape(Square(2, 2, 12, 12), 0, false, Gradient(TGradientStyle::Linear, {}), nullptr, &frame);
    gmf.AddShape(Square(2, 2, 12, 12), 0, true, Gradient(TGradientStyle::Radial, {}), Pen(0xFF0000FF, 0.5f), &frame);
    TMemoryStream ms;
    TGMFWriterSVG w(&gmf);
    ASSERT_TRUE(w.WriteToStream(&ms));
    // With no usable gradient the fill is stated as none, with or without a stroke. The first
    // shape still gets a path even though it paints nothing.
    const QStringList want = {
        "<path style=\"fill:none;fill-rule:evenodd;\" d=\"M2 2 L12 2 L12 12 L2 12z\"/>",
        "<path style=\"fill:none;stroke:#0000ff;stroke-width:0.5;\" d=\"M2 2 L12 2 L12 12 L2 12z\"/>"};
    EXPECT_EQ(w.SVG()->CanvasLines(), want);
    EXPECT_TRUE(w.SVG()->Defs().isEmpty());
    const QImage img = Render(ms.Data(), 20, 20);
    // Pixel 28 is at 7 mm, well inside the square from 2 to 12.
    EXPECT_TRUE(PixelNear(img, 28, 28, 0xFFFFFFFF, 8)); // inside the square: not painted
}

TEST(GMFWriterSVG, IdenticalPicturesShareOneDefinition)
{
    TGMFMetafile gmf;
    gmf.FPageSize = {20, 20};
    QImage pic(4, 2, QImage::Format_ARGB32_Premultiplied);
    pic.fill(QColor(0, 128, 255));
    // The two bitmaps are separate objects with equal pixels, so sharing them depends on content
    // and not on the pointer. The frame gives the origin and the size of one pixel: at 0.5 mm
    // each, 4 x 2 pixels cover 2 x 1 mm.
    gmf.AddImage(TSharedBM::Create(pic), {{1, 1}, {0.5f, 0}, {0, 0.5f}}, nullptr, false);
    gmf.AddImage(TSharedBM::Create(pic), {{10, 10}, {1, 0}, {0, 1}}, Square(10, 10, 12, 12), false);
    TMemoryStream ms;
    TGMFWriterSVG w(&gmf);
    ASSERT_TRUE(w.WriteToStream(&ms));
    const QByteArray svg = ms.Data();
    EXPECT_EQ(svg.count("<image "), 1);
    EXPECT_EQ(svg.count("xlink:href=\"#Image1\""), 2);
    // Images and clips draw from one counter, so the clip after Image1 is clip2. The clip sits on
    // a surrounding group because its outline is in page coordinates. On the use element itself
    // the matrix would move it too, from 10-12 to 20-22.
    const QStringList want = {"<use transform=\"matrix(0.5,0,0,0.5,1,1)\"", "xlink:href=\"#Image1\"/>",
                              "<g clip-path=\"url(#clip2)\">",
                              " <use transform=\"matrix(1,0,0,1,10,10)\" xlink:href=\"#Image1\"/>", "</g>"};
    EXPECT_EQ(w.SVG()->CanvasLines(), want);
    EXPECT_TRUE(svg.contains("<image width=\"4\" height=\"2\" id=\"Image1\"\r\n"));
    // The false passed with the clipped picture selects the even-odd rule for its clip path.
    EXPECT_TRUE(svg.contains("clip-rule=\"evenodd\""));
    EXPECT_TRUE(WellFormed(svg));

    // A second write starts from a fresh document: the same ids again.
    TMemoryStream again;
    // Counters and definitions must not carry over from the first write; otherwise the ids would
    // go on from 3 and the texts would differ.
    ASSERT_TRUE(w.WriteToStream(&again));
    EXPECT_EQ(again.Data(), svg);
}

TEST(GMFWriterSVG, GroupNamesAreEscapedAndGroupsBalanced)
{
    TGMFMetafile gmf;
    gmf.FPageSize = {20, 20};
    gmf.EndGroup(); // no open group: dropped
    gmf.AddGroup("Tom & \"Jerry\" <1>");
    gmf.AddShape(Square(0, 0, 1, 1), 0xFF000000, true, nullptr, nullptr, nullptr);
    gmf.AddGroup("inner"); // left open: closed at the end
    TMemoryStream ms;
    TGMFWriterSVG w(&gmf);
    ASSERT_TRUE(w.WriteToStream(&ms));
    EXPECT_EQ(w.SVG()->CanvasLines().first(), "<g id=\"Tom &amp; &quot;Jerry&quot; &lt;1&gt;\">");
    // Two groups were opened, so two closings are right. A third would mean that the stray
    // EndGroup had been written after all.
    EXPECT_EQ(w.SVG()->CanvasLines().count("</g>"), 2);
    EXPECT_TRUE(WellFormed(ms.Data()));
    QXmlStreamReader r(ms.Data());
    // readNextStartElement also returns false at an end tag, which is not yet the end of the
    // document, so the second condition keeps the loop going. The body therefore has to check for
    // a start element itself.
    while (r.readNextStartElement() || !r.atEnd()) {
        if (r.isStartElement() && r.name() == QLatin1String("g")) {
            // The parser undoes the escaping, so the name must come back as it was given.
            EXPECT_EQ(r.attributes().value("id").toString(), "Tom & \"Jerry\" <1>");
            break;
        }
        // The svg element has to be entered, since skipping it would skip the group inside it as
        // well. Other elements are passed over whole.
        if (r.isStartElement() && r.name() != QLatin1String("svg") && r.name() != QLatin1String("defs"))
            r.skipCurrentElement();
    }
}

TEST(GMFWriterSVG, GroupNamesWithControlCharactersStayWellFormed)
{
    // XML 1.0 has no form for most control characters; tabs and line breaks survive as references.
    TGMFMetafile gmf;
    gmf.FPageSize = {20, 20};
    // The literal is split because b is a hexadecimal digit: written in one piece, the escape
    // would take it in and become \x01b.
    gmf.AddGroup(QStringLiteral("a\x01"
                                "b\tc\r\nd") +
                 QChar(0xFFFF));
    gmf.EndGroup();
    TMemoryStream ms;
    TGMFWriterSVG w(&gmf);
    ASSERT_TRUE(w.WriteToStream(&ms));
    // The character 1 and the noncharacter U+FFFF are dropped. Tab, CR and LF become references
    // because a parser turns them into spaces when they stand raw in an attribute.
    EXPECT_EQ(w.SVG()->CanvasLines().first(), "<g id=\"ab&#9;c&#13;&#10;d\">");
    EXPECT_TRUE(WellFormed(ms.Data()));
    QXmlStreamReader r(ms.Data());
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("g")) {
            EXPECT_EQ(r.attributes().value("id").toString(), "ab\tc\r\nd");
        }
    }
}

TEST(GMFWriterSVG, QtRendererDrawsTheDocument)
{
    TGMFMetafile gmf;
    gmf.FPageSize = {50, 25};
    gmf.AddShape(Square(2, 2, 12, 12), 0xFFFF0000, true, nullptr, nullptr, nullptr);
    // The frame matches the rectangle drawn with it, so the gradient runs from blue at 30 mm to
    // red at 48 mm.
    const TPosVector frame{{30, 15}, {48, 15}, {30, 23}};
    gmf.AddShape(Square(30, 15, 48, 23), 0, true, Gradient(TGradientStyle::Linear, {{0xFF0000FF, 0}, {0xFFFF0000, 1}}),
                 nullptr, &frame);
    QImage pic(10, 10, QImage::Format_ARGB32_Premultiplied);
    pic.fill(QColor(0, 0, 255));
    // A picture of 10 x 10 pixels over 10 x 10 mm.
    gmf.AddImage(TSharedBM::Create(pic), {{15, 2}, {1, 0}, {0, 1}}, nullptr, false);
    const QByteArray svg = SvgWriterWrite(gmf);
    ASSERT_TRUE(WellFormed(svg));
    const QImage img = Render(svg, 50, 25);
    // Fuzz 8 for the renderer's antialiasing; probes sit well inside the areas.
    EXPECT_TRUE(PixelNear(img, 28, 28, 0xFFFF0000, 8)); // red square
    // This is (1, 22.5) in millimetres, away from all three drawn areas.
    EXPECT_TRUE(PixelNear(img, 4, 90, 0xFFFFFFFF, 8));  // page
    EXPECT_TRUE(PixelNear(img, 70, 28, 0xFF0000FF, 8)); // picture
    // The picture covers 15 to 25 mm across, and the two probes are at 17.5 and 22.5 mm, one in
    // each half.
    EXPECT_TRUE(PixelNear(img, 90, 28, 0xFF0000FF, 8));
    // Pixel 52 is at 13 mm, one millimetre below the picture, so a picture drawn too tall would
    // show here.
    EXPECT_TRUE(PixelNear(img, 70, 52, 0xFFFFFFFF, 8)); // below it
    // Qt 6.4's renderer ignores clip-path (SVG Tiny), so the clip is checked in the text above.
    EXPECT_TRUE(PixelNear(img, 122, 76, 0xFF0000FF, 40)); // gradient start
    // The probes are at 30.5 and 47.5 mm, half a millimetre inside the ends. There the colours are
    // already mixed by 0.5 / 18, about 7 steps of 255, hence the wider tolerance of 40.
    EXPECT_TRUE(PixelNear(img, 190, 76, 0xFFFF0000, 40)); // gradient end
}

TEST(SvgDocument, PatternInlineImageAndUrlFill)
{
    TSVGDocQV doc;
    QImage img(2, 2, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::red);
    // Without an image id no pattern is made, and no number is used up: the next call still gets
    // ImgPattern1.
    EXPECT_EQ(doc.StoreImagePattern("", 2, 2, IdentityPosVector), "");
    // The size is the tile in image pixels, and the frame scales it to the page: 2 x 3 at 0.5
    // gives a tile of 1 x 1.5 mm at (1,2). The image is only referred to by its id, which is not
    // checked.
    EXPECT_EQ(doc.StoreImagePattern("Image7", 2, 3, {{1, 2}, {0.5f, 0}, {0, 0.5f}}), "ImgPattern1");
    const QStringList want = {
        "<pattern id=\"ImgPattern1\"",
        "x=\"0\" y=\"0\" width=\"2\" height=\"3\" viewBox=\"0 0 2 3\" patternUnits=\"userSpaceOnUse\" "
        "patternTransform=\"matrix(0.5,0,0,0.5,1,2)\">",
        "\t<use xlink:href=\"#Image7\"/>", "</pattern>"};
    EXPECT_EQ(doc.Defs(), want);
    // This embeds the data in the drawing itself instead of the definitions. It takes three lines,
    // so the path that follows is the fourth.
    doc.DrawImage(&img, {{0, 0}, {1, 0}, {0, 1}}, "clip1");
    doc.DrawPathFillUrl(Square(0, 0, 1, 1).get(), "ImgPattern1");
    ASSERT_EQ(doc.CanvasLines().size(), 4);
    EXPECT_EQ(doc.CanvasLines()[0],
              "<image width=\"2\" height=\"2\" x=\"0\" y=\"0\" transform=\"matrix(1,0,0,1,0,0)\"");
    EXPECT_EQ(doc.CanvasLines()[1], "clip-path=\"url(#clip1)\"");
    EXPECT_TRUE(doc.CanvasLines()[2].startsWith("xlink:href=\"data:image/png;base64,"));
    EXPECT_EQ(doc.CanvasLines()[3], "<path fill=\"url(#ImgPattern1)\" stroke=\"none\" d=\"M0 0 L1 0 L1 1 L0 1z\"/>");
    TMemoryStream ms;
    doc.BeginDocSaving(&ms);
    doc.EndSaving();
    // Checks the syntax only. Image7 and clip1 are not defined in this document, and the parser
    // does not follow references.
    EXPECT_TRUE(WellFormed(ms.Data()));
}

// librsvg, a full SVG 1.1 renderer, reads what we write.
TEST(GMFWriterSVG, RsvgRendersTheDocument)
{
    // The lookup goes through the PATH and gives an empty text when the program is absent.
    const QString rsvg = QStandardPaths::findExecutable("rsvg-convert");
    if (rsvg.isEmpty())
        CORVANE_NOT_INSTALLED("rsvg-convert (librsvg2-bin) not installed");
    TGMFMetafile gmf;
    gmf.FPageSize = {50, 25};
    gmf.AddShape(Square(2, 2, 12, 12), 0xFFFF0000, true, nullptr, nullptr, nullptr);
    gmf.AddShape(Square(30, 5, 40, 15), 0xFF00FF00, true, nullptr, nullptr, nullptr);
    // The folder and the files in it are removed when this object is destroyed, so the result has
    // to be loaded before the test ends.
    QTemporaryDir dir;
    const QString in = dir.filePath("drawing.svg"), out = dir.filePath("drawing.png");
    QFile f(in);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(SvgWriterWrite(gmf));
    // Closing flushes the data to disk; the converter would otherwise be able to read an
    // incomplete file.
    f.close();
    QProcess p;
    // 101.6 dpi: 4 pixels per millimetre.
    p.start(rsvg, {"--dpi-x", "101.6", "--dpi-y", "101.6", "-b", "white", "-o", out, in});
    // The exit code means something only once the process has finished, so a timeout after 30
    // seconds ends the test here.
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QImage img(out);
    ASSERT_FALSE(img.isNull());
    // The page of 50 x 25 mm at 4 pixels per millimetre gives 200 x 100, which shows that the
    // millimetre sizes in the header are honoured.
    EXPECT_EQ(img.width(), 200);
    EXPECT_EQ(img.height(), 100);
    // Fuzz 8 for antialiasing; probes sit well inside the areas.
    EXPECT_TRUE(PixelNear(img, 28, 28, 0xFFFF0000, 8));  // red square
    // This is (35, 10) in millimetres, the centre of the green square.
    EXPECT_TRUE(PixelNear(img, 140, 40, 0xFF00FF00, 8)); // green square
    // At (27.5, 17.5) mm neither square is hit. The white comes from the background option passed
    // to the converter, as the document paints no page of its own.
    EXPECT_TRUE(PixelNear(img, 110, 70, 0xFFFFFFFF, 8)); // page
}
