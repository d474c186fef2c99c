// Metafile to PDF: the page content operators, shared image objects, and files that a real reader
// (poppler) accepts and renders as drawn.
#include "platform/Stream.h"
#include "support/Installed.h"
#include "render/MetafileFixtures.h"
#include "render/gmf/GMFClass.h"
#include "render/pdf/GMFWriterPDF.h"
#include "render/PdfCheck.h"
#include "render/PixelProbe.h"
#include <gtest/gtest.h>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

using corvane::test::PixelNear;
using corvane::test::XrefMatchesObjects;
using corvane::test::Square;
using corvane::test::Pen;
using corvane::test::Gradient;

namespace {

QByteArray Write(TGMFMetafile& gmf) { return corvane::test::WriteWith<TGMFWriterPDF>(gmf); }

// The content stream (object 6) as lines.
QList<QByteArray> Content(const QByteArray& pdf)
{
    // The leading line break keeps the search from stopping at an object such as 16, whose header
    // also ends in "6 0 obj".
    const qsizetype at = pdf.indexOf("\n6 0 obj\r\n");
    // 11 is the length of the searched text, which puts s on the first byte of the content. The
    // lines can be compared as text because the stream is written uncompressed.
    const qsizetype s = pdf.indexOf(">>\nstream\r\n", at) + 11;
    const qsizetype e = pdf.indexOf("\nendstream", s);
    QList<QByteArray> lines = pdf.mid(s, e - s).split('\n');
    for (QByteArray& l : lines)
        l = l.trimmed();
    // Must follow the trimming: a line holding just a carriage return becomes empty only then.
    lines.removeAll(QByteArray());
    return lines;
}

// The drawing part of the content: what lies between the page set-up and the final "Q".
QList<QByteArray> Drawing(const QByteArray& pdf)
{
    QList<QByteArray> c = Content(pdf);
    // Skips "q", the page matrix and the colour space, and leaves out the last "Q": four lines in
    // all, so an empty page gives an empty list.
    return c.mid(3, c.size() - 4);
}

QString SaveTemp(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    // The file is flushed and closed when f goes out of scope here, before a caller hands the path
    // to another program.
    return path;
}

} // namespace

TEST(GMFWriterPDF, EmptyA4PageHasItsMediaBoxAndPageMatrix)
{
    TGMFMetafile gmf;
    // Page sizes are in millimetres; the PDF counts in points, 72 / 25.4 = 2.834646 to the
    // millimetre, so 210 becomes 595.2756.
    gmf.FPageSize = {210, 297};
    const QByteArray pdf = Write(gmf);
    EXPECT_TRUE(pdf.startsWith("%PDF-1.5\r\n"));
    EXPECT_TRUE(pdf.contains("/MediaBox [0 0 595.275574 841.889771]"));
    // The matrix turns millimetres into points and flips y, since the metafile counts down from
    // the top and PDF up from the bottom: y = 0 lands at 841.889771, y = 297 at about 0.
    const QList<QByteArray> want = {"q", "2.834646 0 0 -2.834646 0 841.889771 cm", "/DeviceRGB CS", "Q"};
    EXPECT_EQ(Content(pdf), want);
    EXPECT_TRUE(XrefMatchesObjects(pdf));
    // Seven entries are the free entry 0 and objects 1 to 6. Shadings and images are therefore
    // numbered from 7, as the names and references in later tests expect.
    EXPECT_TRUE(pdf.contains("xref\r\n0 7\r\n"));
}

TEST(GMFWriterPDF, EmptyA4PagePassesStructuralCheckAndRenders)
{
    if (!corvane::test::HaveQpdf() || !corvane::test::HavePoppler())
        CORVANE_NOT_INSTALLED("qpdf or poppler-utils not installed");
    TGMFMetafile gmf;
    gmf.FPageSize = {210, 297};
    QTemporaryDir dir;
    const QString file = SaveTemp(dir, "empty.pdf", Write(gmf));
    EXPECT_TRUE(corvane::test::QpdfCheck(file));
    QString errors;
    // 254 dpi: ten pixels per millimetre.
    const QImage page = corvane::test::RenderPdf(file, 254, &errors);
    ASSERT_FALSE(page.isNull()) << errors.toStdString();
    // 210 x 297 mm at ten pixels each; the one pixel of slack is for the reader's rounding of the
    // page size.
    EXPECT_NEAR(page.width(), 2100, 1);
    EXPECT_NEAR(page.height(), 2970, 1);
}

TEST(GMFWriterPDF, NothingIsWrittenWithoutStreamOrMetafile)
{
    TGMFMetafile gmf;
    TGMFWriterPDF w(&gmf);
    EXPECT_FALSE(w.WriteToStream(nullptr));
    TMemoryStream ms;
    TGMFWriterPDF none(nullptr);
    EXPECT_FALSE(none.WriteToStream(&ms));
    // A refused write leaves the stream untouched, without even a header.
    EXPECT_EQ(ms.Size(), 0);
}

TEST(GMFWriterPDF, HiddenRecordsLeaveAnEmptyPage)
{
    TGMFMetafile gmf;
    gmf.FPageSize = {10, 10};
    gmf.AddShape(Square(0, 0, 1, 1), 0xFFFF0000, true, nullptr, nullptr, nullptr)->Hidden = true;
    EXPECT_TRUE(Drawing(Write(gmf)).isEmpty());
}

TEST(GMFWriterPDF, PaintOperatorByFillStrokeAndRule)
{
    struct Case {
        uint32_t fill;
        bool stroke;
        bool winding;
        const char* op;
    };
    // Fill 0 stands for no fill. The star marks the even-odd rule; a stroke does not depend on the
    // rule, so stroke alone needs just one case.
    const Case cases[] = {{0xFFFF0000, false, true, "f"},
                          {0xFFFF0000, false, false, "f*"},
                          {0xFFFF0000, true, true, "b"},
                          {0xFFFF0000, true, false, "b*"},
                          {0, true, true, "S"}};
    for (const Case& c : cases) {
        // A fresh metafile for each case, so that the last drawing line is this shape's paint
        // operator.
        TGMFMetafile gmf;
        gmf.FPageSize = {10, 10};
        gmf.AddShape(Square(0, 0, 1, 1), c.fill, c.winding, nullptr, c.stroke ? Pen(0xFF0000FF, 0.5f) : nullptr,
                     nullptr);
        const QList<QByteArray> d = Drawing(Write(gmf));
        ASSERT_FALSE(d.isEmpty());
        EXPECT_EQ(d.last(), QByteArray(c.op)) << c.op;
        // Lower-case rg sets the fill colour and upper-case RG the stroke colour, with channels
        // from 0 to 1. The fill colour must appear just when there is a fill.
        EXPECT_EQ(d.contains("1 0 0 rg"), c.fill != 0) << c.op;
        if (c.stroke) {
            EXPECT_TRUE(d.contains("0 0 1 RG"));
            EXPECT_TRUE(d.contains("0.5 w"));
            // An empty dash array is PDF's solid line.
            EXPECT_TRUE(d.contains("[] 0 d"));
        }
    }
    // Neither fill nor stroke: no path at all.
    TGMFMetafile gmf;
    gmf.FPageSize = {10, 10};
    gmf.AddShape(Square(0, 0, 1, 1), 0, true, nullptr, nullptr, nullptr);
    EXPECT_TRUE(Drawing(Write(gmf)).isEmpty());
}

TEST(GMFWriterPDF, CustomDashesScaleWithTheThicknessPresetsAreSolid)
{
    TGMFMetafile gmf;
    gmf.FPageSize = {10, 10};
    auto dashed = Pen(0xFF000000, 0.5f);
    // Dash lengths count in pen thicknesses: 2 * 0.5 = 1 and 1 * 0.5 = 0.5, written as "[1 0.5 ]".
    dashed->SetCustomDash({2, 1}, 0);
    gmf.AddShape(Square(0, 0, 1, 1), 0, true, nullptr, std::move(dashed), nullptr);
    auto single = Pen(0xFF000000, 0.5f);
    // A custom dash of one entry is written as a solid line.
    single->SetCustomDash({2}, 0);
    gmf.AddShape(Square(0, 0, 1, 1), 0, true, nullptr, std::move(single), nullptr);
    auto preset = Pen(0xFF000000, 0.5f);
    preset->Dash = TStrokeDash::Dot;
    gmf.AddShape(Square(0, 0, 1, 1), 0, true, nullptr, std::move(preset), nullptr);
    const QList<QByteArray> d = Drawing(Write(gmf));
    EXPECT_EQ(d.count("[1 0.5 ] 0 d"), 1);
    // The two solid lines are the single-entry dash and the Dot preset.
    EXPECT_EQ(d.count("[] 0 d"), 2);
}

TEST(GMFWriterPDF, GradientFillClipsTheShadingAndStrokesThePathAgain)
{
    TGMFMetafile gmf;
    gmf.FPageSize = {20, 20};
    const TPosVector frame{{0, 0}, {10, 0}, {0, 10}};
    gmf.AddShape(Square(0, 0, 10, 10), 0, false, Gradient(TGradientStyle::Linear, {{0xFFFF0000, 0}, {0xFF0000FF, 1}}),
                 Pen(0xFF000000, 0.2f), &frame);
    const QByteArray pdf = Write(gmf);
    const QList<QByteArray> d = Drawing(pdf);
    // The clip path is ended by "n" without painting, so the stroke needs the path written again.
    // "Q" comes first to drop the clip, which would cut off the outer half of the stroke. The pen
    // is set before "q", so it still holds after "Q".
    const QList<QByteArray> want = {"0 0 0 RG", "0.2 w",   "[] 0 d", "q", "0 0 m",   "10 0 l", "10 10 l",
                                    "0 10 l",   "h",       "W*",     "n", "/Sh7 sh", "Q",      "0 0 m",
                                    "10 0 l",   "10 10 l", "0 10 l", "h", "s"};
    EXPECT_EQ(d, want);
    // A linear gradient runs from the frame's origin to its width point, here (0, 0) to (10, 0).
    EXPECT_TRUE(pdf.contains("/Coords [0 0 10 0]"));
    EXPECT_TRUE(XrefMatchesObjects(pdf));
}

TEST(GMFWriterPDF, RadialGradientIsPlacedByItsFrame)
{
    TGMFMetafile gmf;
    gmf.FPageSize = {20, 20};
    const TPosVector frame{{2, 3}, {12, 3}, {2, 8}};
    gmf.AddShape(Square(2, 3, 12, 8), 0, true, Gradient(TGradientStyle::Radial, {{0xFFFF0000, 0}, {0xFF0000FF, 1}}),
                 nullptr, &frame);
    const QList<QByteArray> d = Drawing(Write(gmf));
    const qsizetype sh = d.indexOf("/Sh7 sh");
    ASSERT_GT(sh, 0);
    // The shading is drawn in unit space and the matrix stretches it over the frame: 12 - 2 = 10
    // wide, 8 - 3 = 5 high, moved to (2, 3). It comes after the clip, whose path is in page
    // millimetres.
    EXPECT_EQ(d[sh - 1], "10 0 0 5 2 3 cm");
    EXPECT_EQ(d[sh - 2], "n");
    EXPECT_EQ(d[sh - 3], "W");
    // Fewer than two points: no shading, no fill.
    TGMFMetafile bad;
    bad.FPageSize = {20, 20};
    // A single point gives no gradient, and the clip section around it is left out too.
    bad.AddShape(Square(2, 3, 12, 8), 0, true, Gradient(TGradientStyle::Radial, {{0xFFFF0000, 0}}), nullptr, &frame);
    EXPECT_TRUE(Drawing(Write(bad)).isEmpty());
}

TEST(GMFWriterPDF, IdenticalImagesShareOneObject)
{
    TGMFMetafile gmf;
    gmf.FPageSize = {20, 20};
    QImage pic(4, 2, QImage::Format_ARGB32_Premultiplied);
    pic.fill(QColor(0, 128, 255));
    QImage other(1, 1, QImage::Format_ARGB32_Premultiplied);
    other.fill(Qt::black);
    gmf.AddImage(TSharedBM::Create(pic), {{1, 1}, {1, 0}, {0, 1}}, nullptr, false);
    gmf.AddImage(TSharedBM::Create(pic), {{10, 10}, {1, 0}, {0, 1}}, Square(10, 10, 12, 12), true);
    gmf.AddImage(TSharedBM::Create(other), {{0, 0}, {1, 0}, {0, 1}}, nullptr, false);
    const QByteArray pdf = Write(gmf);
    const QList<QByteArray> d = Drawing(pdf);
    EXPECT_EQ(d.count("/Img1 Do"), 2);
    EXPECT_EQ(d.count("/Img3 Do"), 1); // named after its position among the images
    // Three records but two different pictures. These are opaque, and no further image object is
    // written for them.
    EXPECT_EQ(pdf.count("/Subtype /Image"), 2);
    // The number in a name and the object number are independent: the third image record is Img3
    // but object 8, because the second one added no object.
    EXPECT_TRUE(pdf.contains("/XObject <<\r\n/Img1 7 0 R\r\n/Img3 8 0 R\r\n>>"));
    // Placement: flipped corners, the unit square onto the picture.
    const QList<QByteArray> first = {"q", "4 0 0 -2 1 3 cm", "/Img1 Do", "Q"};
    EXPECT_EQ(d.mid(0, 4), first);
    // The clipped one: its clip with the non-zero rule inside the same q ... Q.
    const qsizetype q2 = 4;
    EXPECT_EQ(d[q2], "q");
    // After "q" come the clip's five path lines, one "m", three "l" and "h", so "W" is the sixth
    // line after it.
    EXPECT_EQ(d[q2 + 6], "W");
    EXPECT_EQ(d[q2 + 7], "n");
    EXPECT_TRUE(XrefMatchesObjects(pdf));
}

TEST(GMFWriterPDF, ClipSectionsStayBalanced)
{
    TGMFMetafile gmf;
    gmf.FPageSize = {20, 20};
    gmf.Add(std::make_unique<TGMFEndClipPath>()); // an end without a begin is dropped
    gmf.Add(std::make_unique<TGMFBeginClipPath>(Square(0, 0, 5, 5)));
    gmf.AddShape(Square(0, 0, 10, 10), 0xFF00FF00, true, nullptr, nullptr, nullptr);
    gmf.Add(std::make_unique<TGMFBeginClipPath>(Square(1, 1, 4, 4))); // left open: closed at the end
    const QList<QByteArray> c = Content(Write(gmf));
    // Both begin records are still open at the end, so two closing "Q" are needed besides the
    // page's own. Counting over the whole content takes in the page's pair.
    EXPECT_EQ(c.count("q"), c.count("Q"));
    EXPECT_EQ(c.count("W*"), 2); // begin-clip records default to the even-odd rule
}

TEST(GMFWriterPDF, RealReaderAcceptsAndRendersTheDrawing)
{
    if (!corvane::test::HavePoppler())
        CORVANE_NOT_INSTALLED("poppler-utils (pdfinfo, pdftoppm) not installed");
    TGMFMetafile gmf;
    gmf.FPageSize = {100, 50};
    // Red square top-left, a linear gradient bottom-right, a translucent picture, a clipped section.
    gmf.AddShape(Square(5, 5, 25, 25), 0xFFFF0000, true, nullptr, Pen(0xFF000000, 0.5f), nullptr);
    const TPosVector frame{{60, 30}, {90, 30}, {60, 45}};
    gmf.AddShape(Square(60, 30, 90, 45), 0, true,
                 Gradient(TGradientStyle::Linear, {{0xFF0000FF, 0}, {0xFF00FF00, 0.5f}, {0xFFFF0000, 1}}), nullptr,
                 &frame);
    const TPosVector rframe{{30, 30}, {50, 30}, {30, 50}};
    gmf.AddShape(Square(30, 30, 50, 50), 0, false, Gradient(TGradientStyle::Radial, {{0xFFFFFF00, 0}, {0xFF000000, 1}}),
                 nullptr, &rframe);
    QImage pic(10, 10, QImage::Format_ARGB32_Premultiplied);
    pic.fill(QColor(0, 0, 255));
    for (int x = 0; x < 10; ++x)
        pic.setPixel(x, 9, 0); // a transparent bottom row
    // Each pixel covers 2 mm, so the picture spans x 40 to 60 and y 5 to 25, and its transparent
    // row lies at y 23 to 25.
    gmf.AddImage(TSharedBM::Create(pic), {{40, 5}, {2, 0}, {0, 2}}, nullptr, false);
    gmf.Add(std::make_unique<TGMFBeginClipPath>(Square(70, 5, 80, 15)));
    // Wider than the clip on both sides, so green beyond x 70 to 80 would show that the clip was
    // not applied.
    gmf.AddShape(Square(65, 0, 95, 20), 0xFF00FF00, true, nullptr, nullptr, nullptr);
    gmf.Add(std::make_unique<TGMFEndClipPath>());

    QTemporaryDir dir;
    const QString file = SaveTemp(dir, "drawing.pdf", Write(gmf));
    QString info, errors;
    ASSERT_TRUE(corvane::test::RunPdfInfo(file, &info, &errors)) << errors.toStdString();
    // A reader can report trouble and still succeed, so its messages must be empty as well.
    EXPECT_TRUE(errors.trimmed().isEmpty()) << errors.toStdString();
    if (corvane::test::HaveQpdf()) {
        EXPECT_TRUE(corvane::test::QpdfCheck(file));
    }
    EXPECT_TRUE(info.contains(QRegularExpression("PDF version: +1\\.5"))) << info.toStdString();
    // 100 x 50 mm in points: 100 * 72 / 25.4 = 283.465 and 50 * 72 / 25.4 = 141.732.
    EXPECT_TRUE(info.contains(QRegularExpression("Page size: +283\\.465 x 141\\.732 pts"))) << info.toStdString();

    // 127 dpi: 5 pixels per millimetre, y down as in the metafile.
    const QImage page = corvane::test::RenderPdf(file, 127, &errors);
    ASSERT_FALSE(page.isNull()) << errors.toStdString();
    EXPECT_TRUE(errors.trimmed().isEmpty()) << errors.toStdString();
    // The reader rounds the page size in pixels up.
    EXPECT_TRUE(page.width() == 500 || page.width() == 501) << page.width();
    EXPECT_TRUE(page.height() == 250 || page.height() == 251) << page.height();
    // Fuzz 8: the reader's colour conversion and smoothing of the picture.
    EXPECT_TRUE(PixelNear(page, 75, 75, 0xFFFF0000, 8));    // red square
    EXPECT_TRUE(PixelNear(page, 2, 2, 0xFFFFFFFF, 8));      // page
    // Probes are millimetres times 5: 305 / 5 = 61, which is 1 mm into the 30 mm gradient. The
    // colour has already moved a little towards green there, hence the wide fuzz.
    EXPECT_TRUE(PixelNear(page, 305, 160, 0xFF0000FF, 40)); // gradient start: blue
    EXPECT_TRUE(PixelNear(page, 375, 190, 0xFF00FF00, 40)); // middle: green
    EXPECT_TRUE(PixelNear(page, 445, 220, 0xFFFF0000, 40)); // end: red
    // Radial: offset 0 lies on the outer circle, offset 1 at the centre.
    EXPECT_TRUE(PixelNear(page, 200, 200, 0xFF000000, 40)); // centre: black
    // 247 / 5 = 49.4 mm, 9.4 mm from the centre at 40 with a radius of 10, so the offset is about
    // 0.06 and the colour nearly pure yellow.
    EXPECT_TRUE(PixelNear(page, 247, 200, 0xFFFFFF00, 40)); // near the rim: yellow
    EXPECT_TRUE(PixelNear(page, 250, 50, 0xFF0000FF, 8));   // picture
    // 117 / 5 = 23.4 mm lies in the transparent row, so the white page must show through.
    EXPECT_TRUE(PixelNear(page, 250, 117, 0xFFFFFFFF, 8));  // its transparent bottom row
    EXPECT_TRUE(PixelNear(page, 375, 50, 0xFF00FF00, 8));   // inside the clip
    // 330 / 5 = 66 mm is inside the green shape, which starts at 65, but left of the clip, which
    // starts at 70.
    EXPECT_TRUE(PixelNear(page, 330, 50, 0xFFFFFFFF, 8));   // outside the clip
}
