// XML pre-processing of imported SVG text: private data, embedded images and image patterns.
#include "SvgTestUtil.h"
#include "text/SVGXMLUtils.h"
#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>

using svgtest::Doc;

namespace {
// Builds small SVG documents in memory, runs the pre-processing on them and checks the written
// text by substrings. PngUri makes a real picture of a chosen size, so the sizes expected in the
// output can be read off the call. Preprocess takes a document through the steps and back to text;
// a test that also needs the image list asks for the object and releases it itself. Decoding
// limits, unparsable text and the style helper are tested by direct calls.
QByteArray PngUri(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(qRgb(10, 20, 30));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return "data:image/png;base64," + bytes.toBase64();
}

// The steps change one shared document, so their order is part of what is tested. With keep set,
// the object passes to the caller, who must call Release; otherwise it is released here once out
// is filled.
QByteArray Preprocess(const QByteArray& text, TSvgXmlObj** keep = nullptr)
{
    auto* x = new TSvgXmlObj(text);
    x->RemoveAdobeaipfs();
    x->ExtractImages();
    x->ReplacePatternImages();
    x->ReplaceImageShapes();
    QByteArray out;
    // ASSERT macros return without a value and cannot be used in a function that returns one, so a
    // failed write is only recorded and out is still handed back.
    EXPECT_TRUE(x->WriteText(out));
    if (keep)
        *keep = x;
    else
        x->Release();
    return out;
}
} // namespace

TEST(SvgPreprocess, EmbeddedPngBecomesAnIndexedRect)
{
    // The style holds "fill=red" with an equals sign; that declaration must vanish while its
    // neighbours stay. The second image has neither size nor position and must still get the next
    // index, 1.
    const QByteArray body =
        "<image x='1' y='2' width='64' height='32' transform='scale(2)' style='stroke:none;fill=red;opacity:1' "
        "xlink:href='" +
        PngUri(64, 32) + "'/><image xlink:href='" + PngUri(2, 2) + "'/>";
    TSvgXmlObj* x = nullptr;
    const QByteArray out = Preprocess(Doc(body.constData()), &x);
    // The kept attributes in their fixed order.
    EXPECT_TRUE(out.contains("<rect width=\"64\" height=\"32\" x=\"1\" y=\"2\" transform=\"scale(2)\" "
                             "imginfo=\"IMG_PNG(64 x 32)\" xlink:href=\"NWXImgLinkTAG_0\" qvimageindex=\"0\" "
                             "style=\"stroke:none;opacity:1\" fill=\"#a0a0a0\"/>"))
        << out.toStdString();
    // These repeat parts of the long match, so a failure there can be traced to one attribute.
    EXPECT_TRUE(out.contains("imginfo=\"IMG_PNG(64 x 32)\""));
    EXPECT_TRUE(out.contains("xlink:href=\"NWXImgLinkTAG_0\""));
    EXPECT_TRUE(out.contains("qvimageindex=\"0\""));
    EXPECT_TRUE(out.contains("qvimageindex=\"1\""));
    EXPECT_TRUE(out.contains("fill=\"#a0a0a0\""));
    EXPECT_TRUE(out.contains("transform=\"scale(2)\""));
    EXPECT_TRUE(out.contains("style=\"stroke:none;opacity:1\""));
    EXPECT_FALSE(out.contains("<image"));
    ASSERT_EQ(x->SvgImages().Count(), 2);
    EXPECT_EQ(x->SvgImages().GetImage(0)->BM()->width(), 64);
    // Only indexes 0 and 1 exist; one past the end gives null.
    EXPECT_EQ(x->SvgImages().GetImage(5), nullptr);
    x->Release();
}

TEST(SvgPreprocess, ExternalOrBrokenImagesStayUnindexedRects)
{
    // One reference names a file, the other has characters outside the base64 alphabet. Neither
    // yields a picture, so neither may get an index, yet the file name stays as text.
    const QByteArray out = Preprocess(Doc("<image x='3' width='5' height='5' xlink:href='file.png'/>"
                                          "<image width='5' height='5' xlink:href='data:image/png;base64,!!!!'/>"));
    EXPECT_FALSE(out.contains("<image"));
    EXPECT_TRUE(out.contains("xlink:href=\"file.png\""));
    EXPECT_FALSE(out.contains("qvimageindex"));
}

TEST(SvgPreprocess, OversizedImagesAreNotDecoded)
{
    // A PNG header that claims 30000 x 30000 pixels is refused before decoding.
    bool png = false;
    // The last argument is a pixel limit and is inclusive: 300 x 300 is 90000 pixels, refused at
    // 89700 and accepted at 90000.
    EXPECT_EQ(DecodeImageDataUri(PngUri(300, 300), png, 300 * 299), nullptr);
    // The flag started as false, so the format is reported even for a refused picture.
    EXPECT_TRUE(png);
    EXPECT_NE(DecodeImageDataUri(PngUri(300, 300), png, 300 * 300), nullptr);
    // A payload in another format is not decoded, whatever its prefix says.
    const QByteArray svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='10' height='10'/></svg>";
    EXPECT_EQ(DecodeImageDataUri("data:image/png;base64," + svg.toBase64(), png), nullptr);
    // Qt reads BMP by itself, so a null result here comes from the format check and not from a
    // lacking decoder.
    QImage bmp(4, 4, QImage::Format_RGB32);
    bmp.fill(Qt::red);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    bmp.save(&b, "BMP");
    EXPECT_EQ(DecodeImageDataUri("data:image/jpeg;base64," + bytes.toBase64(), png), nullptr);
}

TEST(SvgPreprocess, PrivateDataIsEmptiedAndSwitchBecomesAGroup)
{
    const QByteArray out =
        Preprocess(Doc("<g i:extraneous='self' xmlns:i='x'><metadata><x/></metadata><rect id='keep'/></g>"
                       "<switch><rect id='s1'/><rect id='s2'/></switch><foreignObject><p/></foreignObject>"));
    // The marked group loses its private attribute but keeps its drawable child, whereas metadata
    // and foreignObject go together with what they contain.
    EXPECT_TRUE(out.contains("<qvdeleted/>"));
    EXPECT_FALSE(out.contains("metadata"));
    EXPECT_FALSE(out.contains("i:extraneous"));
    EXPECT_FALSE(out.contains("switch"));
    // Both children of the switch survive; none is chosen over the other.
    EXPECT_TRUE(out.contains("<g><rect id=\"s1\"/><rect id=\"s2\"/></g>"));
    EXPECT_TRUE(out.contains("id=\"keep\""));
    EXPECT_FALSE(out.contains("<p"));
}

TEST(SvgPreprocess, ImagePatternFillBecomesARectOfTheImage)
{
    // The image is reached through a chain: P1 has no content and refers to P0, whose use element
    // points to I1. The transform stands only on P1.
    const QByteArray defs = "<defs><pattern id='P1' xlink:href='#P0' patternTransform='translate(5 5)'/>"
                            "<pattern id='P0'><use xlink:href='#I1'/></pattern>"
                            "<image id='I1' width='8' height='4' xlink:href='" +
                            PngUri(8, 4) + "'/></defs>";
    const QByteArray out = Preprocess(Doc((defs + "<path id='filled' d='M0 0 L9 9' fill='url(#P1)'/>"
                                                  "<path id='styled' d='M0 0' style='fill:url(#P1)' fill='url(#P1)'/>"
                                                  "<path id='quoted' d='M0 0' style='fill:&quot;url(#P1)&quot;'/>")
                                              .constData()));
    // Width and height come from the image I1, the transform from P1 at the other end of the
    // chain.
    EXPECT_TRUE(out.contains("<rect fill=\"url(#NWXImgLinkTAG_0)\" qvimageindex=\"0\" width=\"8\" height=\"4\" "
                             "transform=\"translate(5 5)\"/>"));
    // The style form needs the quoted url; without quotes the node stays as it was.
    EXPECT_TRUE(out.contains("id=\"styled\""));
    // Replaced paths lose their id, so an absent id shows the replacement. The styled path stays
    // even though its fill attribute alone would qualify, as the style is looked at first.
    EXPECT_FALSE(out.contains("id=\"quoted\""));
    EXPECT_FALSE(out.contains("id=\"filled\""));
}

TEST(SvgPreprocess, LineBreaksInsideValuesBecomeBlanks)
{
    // The blank matters: without it "10" and "5" would run together into 105.
    const QByteArray out = Preprocess(Doc("<polyline points='0,0 10\n5 20,20'/>"));
    EXPECT_TRUE(out.contains("points=\"0,0 10 5 20,20\""));
}

TEST(SvgPreprocess, TextThatIsNotXmlLeavesNoDocument)
{
    // The group is never closed, so parsing fails. The object must still accept the later calls
    // and answer with zero images and a failed write.
    auto* x = new TSvgXmlObj("<svg><g></svg>");
    EXPECT_FALSE(x->HasDocument());
    x->RemoveAdobeaipfs();
    EXPECT_EQ(x->ExtractImages(), 0);
    QByteArray out;
    EXPECT_FALSE(x->WriteText(out));
    x->Release();
}

TEST(SvgPreprocess, RemoveStyleFillDropsTheDeclaration)
{
    // A declaration in the middle goes with one separator, a last one leaves the semicolon before
    // it. Only the form with an equals sign is dropped; "fill:red" is untouched.
    EXPECT_EQ(RemoveStyleFill("stroke:none;fill=red;opacity:1"), "stroke:none;opacity:1");
    EXPECT_EQ(RemoveStyleFill("stroke:none;fill=red"), "stroke:none;");
    EXPECT_EQ(RemoveStyleFill("fill:red"), "fill:red");
}
