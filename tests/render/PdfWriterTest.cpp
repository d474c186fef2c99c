// PDF object writer, content canvas, document skeleton, images and shadings: exact bytes where the
// format is fixed, and a consistent cross-reference table.
#include "platform/Stream.h"
#include "support/Installed.h"
#include "render/PdfCheck.h"
#include "render/pdf/QVPDFCanvas.h"
#include "render/pdf/QVPDFDocument.h"
#include "render/pdf/QVPDFEngine.h"
#include "render/pdf/QVPDFImageUtils.h"
#include "render/svg/QVSVDocument.h"
#include <gtest/gtest.h>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <QImage>
#include <QFile>
#include <QTemporaryDir>
#include <zlib.h>

using corvane::test::XrefMatchesObjects;

namespace {

QByteArray Inflate(const QByteArray& z)
{
    // The output is limited to 1 MiB. uncompress reads the capacity from len and puts the real
    // length there; damaged or larger data gives an empty array, which then fails the caller's
    // comparison.
    QByteArray out(1 << 20, Qt::Uninitialized);
    uLongf len = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(z.constData()),
                   uLong(z.size())) != Z_OK)
        return QByteArray();
    out.resize(qsizetype(len));
    return out;
}

// The bytes of object n, from "n 0 obj" to its "endobj".
QByteArray ObjectText(const QByteArray& pdf, int n)
{
    // The leading line break keeps a search for object 7 from stopping at "17 0 obj"; it is
    // skipped again below, so the result starts with the number. An object that is not found gives
    // an empty array.
    const QByteArray head = "\n" + QByteArray::number(n) + " 0 obj\r\n";
    qsizetype at = pdf.indexOf(head);
    if (at < 0)
        return QByteArray();
    at += 1;
    return pdf.mid(at, pdf.indexOf("endobj", at) + 6 - at);
}

// The raw stream data of object n.
QByteArray StreamData(const QByteArray& pdf, int n)
{
    const QByteArray obj = ObjectText(pdf, n);
    // 11 is the length of the searched text, so s is the first data byte. The end is searched from
    // the back because the data is binary, and the line break before "endstream" belongs to the
    // writer, not to the data.
    const qsizetype s = obj.indexOf(">>\nstream\r\n") + 11;
    const qsizetype e = obj.lastIndexOf("\nendstream");
    return obj.mid(s, e - s);
}

// Pairs of an ARGB colour and an offset, kept in the order given; nothing is sorted.
TGradientPoints Points(std::initializer_list<std::pair<uint32_t, float>> pts)
{
    TGradientPoints out;
    for (auto [c, o] : pts)
        out.push_back({c, o});
    return out;
}

} // namespace

TEST(PdfNumbers, SixDecimalsWithoutTrailingZeros)
{
    struct Case {
        double v;
        const char* text;
    };
    // The float 841.88977f is really 841.8897705..., which rounds up to 841.889771. Only zeros
    // after the point are trimmed, so 100 stays whole, and a tiny negative value rounds to zero
    // but keeps its sign.
    const Case cases[] = {{2.5, "2.5"},
                          {3, "3"},
                          {0.1234567, "0.123457"},
                          {841.88977f, "841.889771"},
                          {-0.0000001, "-0"},
                          {-12.25, "-12.25"},
                          {0, "0"},
                          {100, "100"},
                          {1.0 / 3, "0.333333"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatPdfNumber(c.v), QByteArray(c.text)) << c.v;
    EXPECT_EQ(PdfObjRef(5), "5 0 R");
}

TEST(PdfNumbers, PointAsSeparatorUnderACommaLocale)
{
    // QCoreApplication takes the C locale from the environment; exported numbers must not follow it.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // The same locale has different names on different systems. setlocale returns null for a name
    // it does not know and leaves the locale as it was, so trying them in turn does no harm.
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"};
    bool comma = false;
    for (const char* n : names)
        if (std::setlocale(LC_NUMERIC, n)) {
            char buf[16];
            // A locale that can be set need not use a comma, so a number is printed to find out.
            // The loop stops with the comma locale still in force, which the formatting below
            // relies on.
            std::snprintf(buf, sizeof buf, "%.1f", 2.5);
            comma = std::strcmp(buf, "2,5") == 0;
            if (comma)
                break;
        }
    if (!comma) {
        // The locale belongs to the whole process, so it is put back on this path too, before
        // other tests run.
        std::setlocale(LC_NUMERIC, saved.c_str());
        CORVANE_NOT_INSTALLED(
            "no locale with a decimal comma (scripts/test.sh builds de_DE into LOCPATH; package locales)");
    }
    // Both numbers are formatted under the comma locale and checked only after the old one is
    // back, so a failing check cannot leave the locale changed.
    const QByteArray pdf = FormatPdfNumber(841.88977f);
    const QString svg = FormatSvgNumber(-0.125);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(pdf, "841.889771");
    EXPECT_EQ(svg, "-0.125");
}

TEST(PdfEngine, HeaderObjectsAndTableInObjectNumberOrder)
{
    TMemoryStream ms;
    TPdfEngineQV e;
    e.BeginSaving(&ms);
    e.SaveHeader();
    EXPECT_EQ(ms.Position(), 12); // "%PDF-1.5" and its empty line
    // Takes the numbers 1 to 3 before the objects are started. The table then has four entries,
    // the free entry 0 included.
    for (int i = 0; i < 3; ++i)
        e.GetUnusedObjID();
    // Written out of order: 2, 3, 1.
    for (int id : {2, 3, 1}) {
        // The true flags put "<<" after the object's head and ">>" before its end, so the text
        // saved between them is only the inside of the dictionary.
        e.StartObj(id, true);
        e.SaveToStream("/A " + QByteArray::number(id));
        e.CloseObj(true);
    }
    e.SaveXREFAndTrailer(2, 1);
    const QByteArray pdf = ms.Data();
    EXPECT_TRUE(pdf.startsWith("%PDF-1.5\r\n\r\n2 0 obj\r\n<</A 2\r\n>>\nendobj\n\r\n3 0 obj"));
    EXPECT_TRUE(XrefMatchesObjects(pdf));
    EXPECT_TRUE(pdf.contains("xref\r\n0 4\r\n0000000000 65535 f\r\n"));
    // The first "xref" in the file is the table itself; the one inside "startxref" comes later, so
    // indexOf gives the offset that the last lines must name.
    EXPECT_TRUE(pdf.endsWith("trailer\r\n<<\r\n/Size 4\r\n/Root 2 0 R\r\n/Info 1 0 R\r\n>>\r\nstartxref\r\n" +
                             QByteArray::number(pdf.indexOf("xref\r\n")) + "\r\n%%EOF\r\n"));
    e.EndSaving();
    // Ending the save starts the numbering again, so one engine can write another file.
    EXPECT_EQ(e.GetUnusedObjID(), 1);
}

TEST(PdfEngine, NothingIsWrittenWithoutAStream)
{
    TPdfEngineQV e;
    // With a null stream the engine does not enter the saving state, and the calls below record no
    // object offsets.
    e.BeginSaving(nullptr);
    EXPECT_FALSE(e.Saving());
    e.SaveHeader();
    e.StartObj(1, false);
    e.SaveXREFAndTrailer(1, 1);
    EXPECT_EQ(e.RecordedCount(), 0);
}

TEST(PdfEngine, FlateRoundTripAndShadingNames)
{
    const QByteArray data = QByteArray("stripes ").repeated(100);
    const QByteArray z = TPdfEngineQV::FlateCompress(data);
    EXPECT_LT(z.size(), data.size());
    EXPECT_EQ(Inflate(z), data);

    TMemoryStream ms;
    TPdfEngineQV e;
    e.BeginSaving(&ms);
    // Takes number 1, so that the first shading becomes object 2. A shading's name is "Sh"
    // followed by its object number, which is why the links read "/Sh2 2 0 R".
    e.GetUnusedObjID();
    EXPECT_EQ(e.StartNewShadingObj(), "Sh2");
    e.CloseObj(true);
    EXPECT_EQ(e.StartNewShadingObj(), "Sh3");
    e.CloseObj(true);
    EXPECT_EQ(e.ShadingLinks(), "/Sh2 2 0 R /Sh3 3 0 R");
}

TEST(PdfCanvas, OperatorLines)
{
    TPdfCanvas c;
    // Channels are divided by 255, so 0x80 becomes 128 / 255 = 0.501961. The alpha byte is not
    // written: the half transparent black below gives a plain "0 0 0 RG".
    c.SetFillCol(0xFFFF8000);
    c.SetStrokeCol(0x80000000);
    c.SetDash({3, 1.5f});
    // An empty dash list is written as "[] 0 d", which returns to a solid line.
    c.SetDash({});
    c.SetLineJoin(TStrokeJoin::Round);
    c.SetLineJoin(TStrokeJoin::Bevel);
    c.SetLineCap(TStrokeCap::Round);
    c.SetLineCap(TStrokeCap::Flat);
    // 2.8346457 is 72 / 25.4, points per millimetre. The negative factor turns the y axis over and
    // the last value moves it up by the page height, so y = 0 lands at the top and y = 297 at
    // about 0.
    c.ConcatToCTM(2.8346457f, 0, 0, -2.8346457f, 0, 841.88977f);
    c.DoClip(false);
    c.DoFillStroke(true);
    c.DrawXObject(1, 2, 3, 4, "Img1");
    c.Rectangle(0, 0, 10, 5.5f);
    // Thirteen calls give seventeen lines. The clip adds "W*" and then "n", which ends the path
    // without painting it. The image adds four: its size and position go into a matrix between "q"
    // and "Q", so that the scaling does not reach later drawing.
    const QList<QByteArray> want = {"1 0.501961 0 rg",
                                    "0 0 0 RG",
                                    "[3 1.5 ] 0 d",
                                    "[] 0 d",
                                    "1 j",
                                    "0 j",
                                    "1 J",
                                    "0 J",
                                    "2.834646 0 0 -2.834646 0 841.889771 cm",
                                    "W*",
                                    "n",
                                    "b",
                                    "q",
                                    "3 0 0 4 1 2 cm",
                                    "/Img1 Do",
                                    "Q",
                                    "0 0 10 5.5 re"};
    EXPECT_EQ(c.CmdList(), want);
    EXPECT_TRUE(c.Text().endsWith("0 0 10 5.5 re\r\n"));
    // An unused canvas still gives a stream, of size zero.
    EXPECT_EQ(TPdfCanvas().SaveCanvasStream()->Size(), 0);
}

TEST(PdfCanvas, PathOperatorsDropAnIncompleteCubic)
{
    TPathData p;
    p.MoveTo({0, 0});
    p.LineTo({1, 0});
    p.CurveTo({1, 1}, {0, 1}, {0, 0.5f});
    p.ClosePath();
    // An incomplete cubic at the end: two CurveTo entries only.
    p.Entries().push_back({TPathPointKind::CurveTo, {5, 5}});
    // A cubic takes three CurveTo entries, so these two cannot form one and no operator is written
    // for them.
    p.Entries().push_back({TPathPointKind::CurveTo, {6, 6}});
    TPdfCanvas c;
    AddPathToPdfCanvas(&p, &c);
    // A null path or a null canvas adds nothing. The list is compared after all three calls, so it
    // would show any extra line.
    AddPathToPdfCanvas(nullptr, &c);
    AddPathToPdfCanvas(&p, nullptr);
    const QList<QByteArray> want = {"0 0 m", "1 0 l", "1 1 0 1 0 0.5 c", "h"};
    EXPECT_EQ(c.CmdList(), want);
}

TEST(PdfCanvas, EllipseIsFourQuarterArcs)
{
    TPdfCanvas c;
    c.Ellipse(0, 0, 2, 2);
    // One move and four curves. The box from 0 to 2 has its centre at (1, 1) and radius 1, and the
    // control points lie 0.552285 from the arc ends, hence 1 - 0.552285 = 0.447715 and 1.552285.
    // The last curve ends at the start point (0, 1).
    ASSERT_EQ(c.CmdList().size(), 5);
    EXPECT_EQ(c.CmdList()[0], "0 1 m");
    EXPECT_EQ(c.CmdList()[1], "0 0.447715 0.447715 0 1 0 c");
    EXPECT_EQ(c.CmdList()[4], "0.447715 2 0 1.552285 0 1 c");
}

TEST(PdfDocument, SkeletonWithoutImagesOrShadings)
{
    TMemoryStream ms;
    TPDFDocQV doc;
    EXPECT_FLOAT_EQ(doc.PageWidth(), 297);
    EXPECT_FLOAT_EQ(doc.PageHeight(), 210);
    doc.BeginDocSaving(&ms);
    // The two lines with their line breaks make "q\r\nQ\r\n", 6 bytes, which is the /Length
    // expected for object 6. The line break before "endstream" is not counted.
    doc.Canvas()->Add("q");
    doc.Canvas()->Add("Q");
    doc.EndSaving();
    const QByteArray pdf = ms.Data();
    const QByteArray want =
        "%PDF-1.5\r\n\r\n"
        "1 0 obj\r\n<</Producer (Brimcote PDF2 engine)\r\n/Creator (Brimcote PDF Engine 3.0)\r\n>>\nendobj\n\r\n"
        "2 0 obj\r\n<</Type /Catalog\r\n/PageLayout /SinglePage\r\n/Pages 3 0 R\r\n>>\nendobj\n\r\n"
        "3 0 obj\r\n<</Type /Pages\r\n/Kids[4 0 R ]\r\n/Count 1\r\n>>\nendobj\n\r\n"
        "4 0 obj\r\n<</Type /Page\r\n/Resources 5 0 R\r\n/MediaBox [0 0 297 210]\r\n/Contents 6 0 R\r\n"
        "/StructParents 0\r\n/Parent 3 0 R\r\n>>\nendobj\n\r\n"
        "5 0 obj\r\n<</ProcSet [/PDF /ImageB /ImageC]\r\n>>\nendobj\n\r\n"
        "6 0 obj\r\n<</Length 6\r\n>>\nstream\r\nq\r\nQ\r\n\nendstream\nendobj\n\r\n"
        "xref\r\n0 7\r\n";
    // Only the part up to the table's head is compared as text; the offsets after it are checked
    // against the objects themselves.
    EXPECT_EQ(pdf.left(want.size()), want);
    EXPECT_TRUE(XrefMatchesObjects(pdf));
}

TEST(PdfShadings, TwoPointAxialShadingHasOneFunction)
{
    TMemoryStream ms;
    TPDFDocQV doc;
    doc.BeginDocSaving(&ms);
    const TGradientPoints pts = Points({{0xFFFF0000, 0}, {0xFF0000FF, 1}});
    // The document's own objects take the numbers 1 to 6, so the first shading is 7 and its colour
    // function 8.
    EXPECT_EQ(doc.BuildLinearGradient({0, 0}, {10, 0}, &pts), "Sh7");
    // No points, or fewer than two, give an empty name. Neither call may use up a number without
    // writing its object, or the table check at the end would fail.
    EXPECT_TRUE(doc.BuildLinearGradient({0, 0}, {10, 0}, nullptr).isEmpty());
    const TGradientPoints one = Points({{0xFFFF0000, 0}});
    EXPECT_TRUE(doc.BuildLinearGradient({0, 0}, {10, 0}, &one).isEmpty());
    doc.EndSaving();
    const QByteArray pdf = ms.Data();
    EXPECT_EQ(ObjectText(pdf, 7), "7 0 obj\r\n<</ShadingType 2\r\n/AntiAlias true\r\n/ColorSpace /DeviceRGB\r\n"
                                  "/Function 8 0 R\r\n/Coords [0 0 10 0]\r\n/Extend [true true]\r\n>>\nendobj");
    // A single stretch between two colours needs no stitching: C0 and C1 are the end colours and
    // the exponent N = 1 blends them linearly.
    EXPECT_EQ(ObjectText(pdf, 8), "8 0 obj\r\n<</FunctionType 2\r\n/Domain [0.000 1.000]\r\n/C0 [1 0 0]\r\n"
                                  "/C1 [0 0 1]\r\n/N 1\r\n>>\nendobj");
    EXPECT_TRUE(ObjectText(pdf, 5).contains("/Shading <</Sh7 7 0 R>>"));
    EXPECT_TRUE(XrefMatchesObjects(pdf));
}

TEST(PdfShadings, ThreePointShadingsStitchTheirFunctions)
{
    TMemoryStream ms;
    TPDFDocQV doc;
    doc.BeginDocSaving(&ms);
    const TGradientPoints pts = Points({{0xFFFF0000, 0}, {0xFF00FF00, 0.25f}, {0xFF0000FF, 1}});
    EXPECT_EQ(doc.BuildLinearGradient({0, 0}, {1, 0}, &pts), "Sh7");
    // The axial shading took four numbers: 7 for itself, 8 for the stitching function, 9 and 10
    // for the two stretches. The radial one therefore starts at 11 and uses up to 14.
    EXPECT_EQ(doc.BuildRadialGradient({0.5f, 0.5f}, 0.5f, &pts), "Sh11");
    doc.EndSaving();
    const QByteArray pdf = ms.Data();
    // Axial: shading 7, stitching function 8 written after the type 2 functions 9 and 10.
    EXPECT_TRUE(ObjectText(pdf, 9).contains("/C0 [1 0 0]\r\n/C1 [0 1 0]"));
    EXPECT_TRUE(ObjectText(pdf, 10).contains("/C0 [0 1 0]\r\n/C1 [0 0 1]"));
    // Bounds holds only the inner offset, one fewer than the functions. Each Encode pair maps its
    // stretch onto the full range 0 to 1 of its function.
    EXPECT_EQ(ObjectText(pdf, 8), "8 0 obj\r\n<</FunctionType 3\r\n/Domain [0.000 1.000]\r\n"
                                  "/Functions [9 0 R 10 0 R]\r\n/Bounds [0.25]\r\n/Encode [0 1 0 1]\r\n>>\nendobj");
    EXPECT_LT(pdf.indexOf("\n10 0 obj"), pdf.indexOf("\n8 0 obj"));
    // Radial: stretches in reverse, offset o at 1 - o.
    EXPECT_TRUE(ObjectText(pdf, 11).contains("/ShadingType 3\r\n"));
    // The coordinates are two circles, each as centre and radius: it starts as a point at the
    // centre and ends at radius 0.5.
    EXPECT_TRUE(ObjectText(pdf, 11).contains("/Coords [0.5 0.5 0 0.5 0.5 0.5]"));
    // The last colour comes first, so blue sits at the centre and red at the rim. The inner offset
    // 0.25 becomes 1 - 0.25 = 0.75.
    EXPECT_TRUE(ObjectText(pdf, 13).contains("/C0 [0 0 1]\r\n/C1 [0 1 0]"));
    EXPECT_TRUE(ObjectText(pdf, 14).contains("/C0 [0 1 0]\r\n/C1 [1 0 0]"));
    EXPECT_TRUE(ObjectText(pdf, 12).contains("/Bounds [0.75]"));
    EXPECT_TRUE(ObjectText(pdf, 5).contains("/Shading <</Sh7 7 0 R /Sh11 11 0 R>>"));
    EXPECT_TRUE(XrefMatchesObjects(pdf));
}

TEST(PdfImages, PredictedColourAndMaskData)
{
    QImage img(3, 1, QImage::Format_ARGB32);
    // One opaque, one half transparent and one fully transparent pixel, so each kind of alpha is
    // met in a single row.
    img.setPixel(0, 0, qRgba(10, 20, 30, 255));
    img.setPixel(1, 0, qRgba(200, 100, 50, 128));
    img.setPixel(2, 0, qRgba(0, 0, 0, 0));
    TPdfImagePacker packer(&img);
    EXPECT_TRUE(packer.HasAlpha());
    const QByteArray mask = packer.ExtractMaskData(true)->Data();
    EXPECT_EQ(mask, QByteArray("\xff\x81\x80", 3)); // 255, 128 - 255, 0 - 128 (mod 256)
    const QByteArray rgb = packer.ExtractRGBDataUnMult(false)->Data();
    ASSERT_EQ(rgb.size(), 9);
    EXPECT_EQ(uint8_t(rgb[0]), 10);
    // Premultiplied and back: trunc(c x 255 / alpha) of the stored premultiplied channel.
    const QRgb pm = img.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(1, 0);
    // Premultiplying loses precision: red 200 at alpha 128 is stored as 100, and 100 x 255 / 128
    // cut to a whole number gives 199. The expectation is therefore taken from the stored value,
    // not from 200.
    EXPECT_EQ(uint8_t(rgb[3]), uint8_t(qRed(pm) * 255 / 128));
    // At alpha 0 there is nothing to divide by; the colour comes out as 0.
    EXPECT_EQ(uint8_t(rgb[6]), 0);
    const QByteArray pred = packer.ExtractRGBDataUnMult(true)->Data();
    // The predictor stores the difference to the same channel of the pixel on the left, here red:
    // 199 - 10 = 189. The casts keep the subtraction within one byte, as in the mask above.
    EXPECT_EQ(uint8_t(pred[3]), uint8_t(uint8_t(rgb[3]) - uint8_t(rgb[0])));
    EXPECT_EQ(TPdfImagePacker(nullptr).ExtractMaskData(true), nullptr);
}

TEST(PdfImages, OpaqueImageHasNoMaskAndATranslucentOneGetsItAfterTheShadings)
{
    QImage opaque(2, 2, QImage::Format_ARGB32_Premultiplied);
    opaque.fill(QColor(255, 0, 0));
    QImage translucent = opaque.copy();
    // A single pixel just below full alpha is enough for the image to need a mask.
    translucent.setPixel(1, 1, qRgba(254, 0, 0, 254));
    TMemoryStream ms;
    TPDFDocQV doc;
    doc.BeginDocSaving(&ms);
    // A null image or an empty name is refused and takes no number, so the first accepted image
    // still gets 7.
    EXPECT_EQ(doc.RegisterImgRef(nullptr, "Img1"), nullptr);
    EXPECT_EQ(doc.RegisterImgRef(&opaque, ""), nullptr);
    EXPECT_EQ(doc.RegisterImgRef(&opaque, "Img1")->ObjID, 7);
    EXPECT_EQ(doc.RegisterImgRef(&translucent, "Img2")->ObjID, 8);
    const TGradientPoints pts = Points({{0xFFFF0000, 0}, {0xFF0000FF, 1}});
    // The images hold 7 and 8, the shading and its function 9 and 10. The mask gets its number
    // only when saving ends, which makes it 11.
    EXPECT_EQ(doc.BuildLinearGradient({0, 0}, {1, 0}, &pts), "Sh9"); // 9 and 10
    doc.EndSaving();
    const QByteArray pdf = ms.Data();
    EXPECT_TRUE(ObjectText(pdf, 5).contains("/XObject <<\r\n/Img1 7 0 R\r\n/Img2 8 0 R\r\n>>\r\n"));
    const QByteArray img1 = ObjectText(pdf, 7);
    EXPECT_FALSE(img1.contains("/SMask"));
    EXPECT_TRUE(
        img1.contains("/Width 2\r\n/Height 2\r\n/BitsPerComponent 8\r\n/ColorSpace /DeviceRGB\r\n"
                      "/Interpolate true\r\n/Name /Img1\r\n/DecodeParms <</Colors 3 /Columns 2 /Predictor 2 >>\r\n"
                      "/Filter /FlateDecode\r\n"));
    // Each row starts anew: the first pixel is stored as it is, ff 00 00, and the equal second one
    // as three zeros. Two such rows make 12 bytes.
    EXPECT_EQ(Inflate(StreamData(pdf, 7)), QByteArray("\xff\0\0\0\0\0\xff\0\0\0\0\0", 12));
    EXPECT_TRUE(ObjectText(pdf, 8).contains("/SMask 11 0 R\r\n"));
    const QByteArray mask = ObjectText(pdf, 11);
    EXPECT_TRUE(mask.contains("/ColorSpace /DeviceGray\r\n/Interpolate true\r\n/Decode [0 1 ]\r\n/Name /Img2mask\r\n"
                              "/DecodeParms <</Colors 1 /Columns 2 /Predictor 2 >>"));
    // The second row holds alpha 255 and 254, so its second byte is 254 - 255 = -1, stored as ff.
    EXPECT_EQ(Inflate(StreamData(pdf, 11)), QByteArray("\xff\0\xff\xff", 4));
    EXPECT_TRUE(XrefMatchesObjects(pdf));
}

TEST(PdfImages, AnUnreadablePictureStillGetsItsObject)
{
    // The registered number must have an object, or the table would list a missing one.
    QImage broken; // null: cannot be read
    TMemoryStream ms;
    TPDFDocQV doc;
    doc.BeginDocSaving(&ms);
    // The pointer is valid although the image behind it is empty, so it is registered like any
    // other and a picture of one pixel is written in its place.
    ASSERT_TRUE(doc.RegisterImgRef(&broken, "Img1"));
    doc.EndSaving();
    const QByteArray pdf = ms.Data();
    EXPECT_TRUE(ObjectText(pdf, 7).contains("/Width 1\r\n/Height 1\r\n"));
    EXPECT_TRUE(pdf.contains("xref\r\n0 9\r\n")); // image 7 and its transparent mask 8
    EXPECT_TRUE(XrefMatchesObjects(pdf));
}

TEST(PdfDocument, StoredImageIsWrittenAtOnce)
{
    QImage img(3, 2, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::blue);
    TMemoryStream ms;
    TPDFDocQV doc;
    doc.BeginDocSaving(&ms);
    const qsizetype before = ms.Size();
    // Unlike a registered image, a stored one goes into the stream during the call, so the stream
    // grows before the document is ended.
    TImgRef* ref = doc.StoreImgRef(&img, "Img1");
    ASSERT_TRUE(ref);
    EXPECT_TRUE(ref->Saved);
    EXPECT_GT(ms.Size(), before); // written before the resources
    EXPECT_EQ(doc.StoreImgRef(nullptr, "Img2"), nullptr);
    doc.EndSaving();
    const QByteArray pdf = ms.Data();
    // Ending the document must not write the stored image again, which would leave two objects
    // with one number.
    EXPECT_EQ(pdf.count("\n7 0 obj"), 1);
    EXPECT_LT(pdf.indexOf("\n7 0 obj"), pdf.indexOf("\n5 0 obj"));
    EXPECT_TRUE(XrefMatchesObjects(pdf));
}

TEST(PdfDocument, DiagnosticPageIsAValidFile)
{
    QImage img(4, 4, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0, 200, 0, 128));
    TMemoryStream ms;
    TPDFDocQV doc;
    // Registered before any stream is given, and still numbered 7: the document's own six numbers
    // are taken by then. TestSaveDoc begins and ends the save itself.
    doc.RegisterImgRef(&img, "Img1");
    doc.TestSaveDoc(&ms);
    const QByteArray pdf = ms.Data();
    EXPECT_TRUE(pdf.contains("/MediaBox [0 0 600 1000.23]"));
    EXPECT_TRUE(pdf.contains("/ProcSet [/PDF /Text /ImageB /ImageC /ImageI]\r\n/XObject <<\r\n/Img1 7 0 R\r\n>>\r\n"
                             "/Group <</CS /DeviceRGB /S /Transparency /Type /Group >>\r\n"));
    // The image fills a unit square, so the matrix gives its size, 249.65 by 182.24, and then its
    // lower left corner.
    EXPECT_TRUE(pdf.contains("249.65 0 0 182.24 105.39 314.72 cm\r\n/Img1 Do\r\n"));
    EXPECT_TRUE(XrefMatchesObjects(pdf));
    // The checks on the bytes come first, so they run even where the reader is not installed.
    if (!corvane::test::HavePoppler())
        CORVANE_NOT_INSTALLED("poppler-utils not installed");
    QTemporaryDir dir;
    const QString file = dir.filePath("test.pdf");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf);
    // Closing writes out what is still buffered; the reader is another process and sees only what
    // is in the file.
    f.close();
    QString info, errors;
    EXPECT_TRUE(corvane::test::RunPdfInfo(file, &info, &errors)) << errors.toStdString();
    // The reader can exit normally and still complain on stderr, so its silence is checked as
    // well.
    EXPECT_TRUE(errors.trimmed().isEmpty()) << errors.toStdString();
}
