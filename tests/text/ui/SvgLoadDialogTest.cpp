// The SVG import options dialog driven offscreen: choices, the cut-only page and its palette,
// colour layers written into the tree, files with images, files without colours, hostile files.
#include "foundation/ui/ModalWrappers.h"
#include "support/Installed.h"
#include "DialogFixture.h"
#include "text/SvgTestUtil.h"
#include "render/canvas/SVGMetafileClass.h"
#include "document/GroupShape.h"
#include "text/SVGMetafileClassHelper.h"
#include "text/SvgReader.h"
#include "text/SvgShapeConverter.h"
#include "text/ui/SVGLoadDlg.h"
#include <QCheckBox>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QApplication>
#include <QTimer>
#include <array>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <vector>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {
using texttest::Shot;
QByteArray Svg(const char* body)
{
    return QByteArray("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                      "width='100mm' height='100mm' viewBox='0 0 100 100'>") +
           body + "</svg>";
}

const QByteArray kThreeColours = Svg("<rect x='0' y='0' width='30' height='30' fill='#ff0000'/>"
                                     "<rect x='40' y='0' width='30' height='30' fill='#fe0101'/>"
                                     "<circle cx='50' cy='70' r='20' fill='#0000ff'/>"
                                     "<path d='M 5 90 L 95 90' stroke='#00aa00' fill='none' stroke-width='2'/>");

std::vector<uint32_t> Layers(const TMSvgObj* n)
{
    std::vector<uint32_t> out;
    if (n->ColorLayer())
        out.push_back(n->ColorLayer());
    for (int i = 0; i < n->ChildrenCount(); ++i) {
        auto sub = Layers(n->GetChild(i));
        out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
}

// One path through n random points over a 1000-unit square.
QByteArray OnePathSvg(int n)
{
    std::mt19937 rng(50);
    std::uniform_real_distribution<double> d(0, 1000);
    QByteArray s = "<svg xmlns='http://www.w3.org/2000/svg' width='200mm' height='200mm' viewBox='0 0 1000 1000'>"
                   "<path fill='#204080' d='M";
    for (int i = 0; i < n; ++i)
        s += (i ? " L" : "") + QByteArray::number(d(rng), 'f', 2) + ' ' + QByteArray::number(d(rng), 'f', 2);
    return s + " Z'/></svg>";
}

int32_t Leaves(const TShape* s)
{
    auto* g = dynamic_cast<const TGroupShape*>(s);
    if (!g)
        return 1;
    int32_t n = 0;
    for (int32_t i = 0; i < g->GetCount(); ++i)
        n += Leaves(g->GetChild(i));
    return n;
}

// Turns of the event loop of the calling thread, counted by a 0 ms timer.
class TTurnCounter {
public:
    TTurnCounter()
    {
        FTimer.setInterval(0);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { ++Turns; });
        FTimer.start();
    }
    int Turns = 0;

private:
    QTimer FTimer;
};

class SvgLoadDialog : public texttest::DialogTest {
protected:
    static void WaitSlide(TSVGLoadDlg& d)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.IsSliding(); }, 30000));
    }
};
} // namespace

TEST(ImportPalette, SourcesWhenFewOneColourForOneQuantisedOtherwise)
{
    const std::vector<uint32_t> three{0x80FF0000, 0xFF0000FF, 0xFF00AA00};
    EXPECT_EQ(BuildImportPalette(three, 5), (std::vector<uint32_t>{0xFF0000FF, 0xFF00AA00, 0xFFFF0000}));
    EXPECT_EQ(BuildImportPalette(three, 1), (std::vector<uint32_t>{0xFFFF0000}));
    EXPECT_TRUE(BuildImportPalette({}, 5).empty());
    // 64 greys reduced to 4 colours: every grey lies near a palette colour (a quarter of the range,
    // half of it each way, plus libimagequant's rounding).
    std::vector<uint32_t> greys;
    for (uint32_t g = 0; g < 256; g += 4)
        greys.push_back(0xFF000000u | g << 16 | g << 8 | g);
    const auto pal = BuildImportPalette(greys, 4);
    ASSERT_GE(pal.size(), 2u);
    ASSERT_LE(pal.size(), 4u);
    for (uint32_t g : greys) {
        const int d = std::abs(int(NearestPaletteColor(pal, g) & 255) - int(g & 255));
        EXPECT_LE(d, 48) << std::hex << g;
    }
    // More colours than the quantiser can make: at most its 256.
    std::vector<uint32_t> many;
    for (uint32_t i = 0; i < 600; ++i)
        many.push_back(0xFF000000u | (i * 2654435761u & 0xFFFFFF));
    EXPECT_LE(BuildImportPalette(many, 512).size(), 256u);
    EXPECT_EQ(NearestPaletteColor({0xFF000000, 0xFFFFFFFF}, 0xFF101010), 0xFF000000u);
    EXPECT_EQ(NearestPaletteColor({}, 0xFF101010), 0xFF101010u);
}

TEST_F(SvgLoadDialog, FileWithoutImagesOpensEditableAndCollectsColours)
{
    TSVGLoadDlg d;
    d.show();
    ASSERT_TRUE(d.ConnectSVG(&kThreeColours));
    EXPECT_TRUE(d.rEditableSVG->isChecked());
    EXPECT_TRUE(d.cIncludeImgs->isHidden());
    EXPECT_FALSE(d.HasImgs());
    EXPECT_EQ(d.dNext->text(), "Apply");
    EXPECT_TRUE(d.dNext->isEnabled());
    EXPECT_EQ(d.SrcColList(), (std::vector<uint32_t>{0xFF0000FF, 0xFF00AA00, 0xFFFE0101, 0xFFFF0000}));
    EXPECT_EQ(d.SpinBoxColCount->maximum(), 4);
    EXPECT_FALSE(d.rEditable->isHidden());
    EXPECT_TRUE(d.rCutBox->isHidden());
    ASSERT_TRUE(d.PrintBM());
    Shot(d, "svg_import_editable");

    // A press on an explanation label chooses that option.
    QTest::mouseClick(d.CutOnlyInfo, Qt::LeftButton);
    EXPECT_TRUE(d.rCutOnly->isChecked());
    EXPECT_FALSE(d.cDrawSolid->isHidden());
    EXPECT_FALSE(d.cDrawSolid->isChecked());
    EXPECT_EQ(d.dNext->text(), "Next");
    QTest::mouseClick(d.rPrintAndCut, Qt::LeftButton, {}, QPoint(10, 12));
    EXPECT_TRUE(d.rPrintAndCut->isChecked());
    EXPECT_FALSE(d.rPrintCut->isHidden());
    Shot(d, "svg_import_print_and_cut");

    // Editable artwork: OK with the tree and gradients and strokes asked for.
    d.rEditableSVG->setChecked(true);
    QTest::mouseClick(d.dNext, Qt::LeftButton);
    EXPECT_EQ(d.result(), mrOk);
    EXPECT_EQ(d.FinalSvg(), d.SvgTree());
    EXPECT_TRUE(d.GradientsAndStrokesCheck->isChecked());
}

TEST_F(SvgLoadDialog, CutOnlySlidesOnceAndMapsLayersToThePalette)
{
    TSVGLoadDlg d;
    d.show();
    ASSERT_TRUE(d.ConnectSVG(&kThreeColours));
    d.rCutOnly->setChecked(true);
    QTest::mouseClick(d.dNext, Qt::LeftButton);
    EXPECT_TRUE(d.IsSliding());
    QTest::mouseClick(d.dNext, Qt::LeftButton); // ignored during the slide
    EXPECT_NE(d.result(), mrOk);
    WaitSlide(d);
    EXPECT_EQ(d.PageIndex(), 1);
    EXPECT_EQ(d.dBack->text(), "Previous");
    EXPECT_EQ(d.dNext->text(), "Apply");
    EXPECT_EQ(d.DstColArr().size(), 4u);
    d.cWantRego->setChecked(true);
    Shot(d, "svg_import_cut_only");

    // Two layers: the near reds merge, blue and green stay apart or merge with one of them.
    d.SpinBoxColCount->setValue(2);
    ASSERT_EQ(d.DstColArr().size(), 2u);
    QTest::mouseClick(d.dNext, Qt::LeftButton);
    EXPECT_EQ(d.result(), mrOk);
    ASSERT_EQ(d.FinalSvg(), d.SvgTree());
    std::vector<uint32_t> layers = Layers(d.FinalSvg());
    ASSERT_EQ(layers.size(), 4u);
    for (uint32_t c : layers)
        EXPECT_TRUE(std::find(d.DstColArr().begin(), d.DstColArr().end(), c) != d.DstColArr().end()) << std::hex << c;
    EXPECT_EQ(layers[0], layers[1]) << "#ff0000 and #fe0101 share a layer";
}

TEST_F(SvgLoadDialog, OneLayerIsTheLowestColourAndBackReturns)
{
    TSVGLoadDlg d;
    d.show();
    ASSERT_TRUE(d.ConnectSVG(&kThreeColours));
    d.rCutOnly->setChecked(true);
    d.dNextClick();
    WaitSlide(d);
    d.SpinBoxColCount->setValue(1);
    EXPECT_EQ(d.DstColArr(), (std::vector<uint32_t>{0xFF0000FF}));
    d.SpinBoxColCount->setValue(100);
    EXPECT_EQ(d.SpinBoxColCount->value(), 4) << "clamped by the maximum";
    d.dBackClick();
    WaitSlide(d);
    EXPECT_EQ(d.PageIndex(), 0);
    EXPECT_EQ(d.dBack->text(), "Cancel");
    d.dBackClick();
    EXPECT_EQ(d.result(), mrCancel);
    EXPECT_FALSE(d.FinalSvg());
}

TEST_F(SvgLoadDialog, FileWithImagesShowsIncludeImages)
{
    const QByteArray svg =
        Svg(("<image x='10' y='10' width='40' height='40' xlink:href='" + svgtest::PngDataUri(8, 8, 0xFF00FF00) +
             "'/><rect x='60' y='60' width='20' height='20' fill='#123456'/>")
                .constData());
    TSVGLoadDlg d;
    d.show();
    ASSERT_TRUE(d.ConnectSVG(&svg));
    EXPECT_TRUE(d.HasImgs());
    EXPECT_FALSE(d.cIncludeImgs->isHidden());
    EXPECT_TRUE(d.rEditableSVG->isChecked());
    EXPECT_TRUE(d.IsRawEditMode());
    Shot(d, "svg_import_images");
}

// A picture declaring more pixels than one picture may have is left out of the import, and the line
// under the preview says how many were; the file's other pictures and shapes still import.
TEST_F(SvgLoadDialog, PicturesOverTheOnePictureLimitAreLeftOutAndSaidOnce)
{
    const QByteArray small =
        "<image x='10' y='10' width='40' height='40' xlink:href='" + svgtest::PngDataUri(8, 8, 0xFF00FF00) + "'/>";
    // 7000 x 7000 pixels: over the limit of one picture, within the budget of all.
    const QByteArray huge =
        "<image x='50' y='50' width='40' height='40' xlink:href='" + svgtest::HeaderOnlyPngDataUri(7000, 7000) + "'/>";
    const QByteArray rect = "<rect x='60' y='60' width='20' height='20' fill='#123456'/>";
    const struct {
        const char* Name;
        QByteArray Body;
        int32_t LeftOut;
        bool HasImgs;
    } cases[] = {
        {"none over", small + rect, 0, true},
        {"one over", small + huge + rect, 1, true},
        {"two over", huge + rect + huge, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray svg = Svg(c.Body.constData());
        TSVGLoadDlg d;
        d.show();
        d.ConnectSVG(&svg);
        ASSERT_TRUE(d.SvgTree());
        EXPECT_EQ(d.PicturesOverCap(), c.LeftOut);
        EXPECT_EQ(d.HasImgs(), c.HasImgs);
        EXPECT_TRUE(d.dNext->isEnabled());
        if (c.LeftOut == 0) {
            EXPECT_TRUE(d.LbNothingImports->isHidden());
            continue;
        }
        EXPECT_FALSE(d.LbNothingImports->isHidden());
        EXPECT_EQ(d.LbNothingImports->text().toStdString(),
                  QStringLiteral("Left out: %1 picture(s) in this file, each over 40 million pixels.")
                      .arg(c.LeftOut)
                      .toStdString());
    }
}

// A shape the editor could not keep finite (scaled past its coordinate bound, or not finite at all)
// is left out of the tree, and the line under the preview says how many were; the rest imports.
TEST_F(SvgLoadDialog, ShapesPastTheEditorsBoundAreLeftOutAndSaidOnce)
{
    const QByteArray rect = "<rect x='10' y='10' width='20' height='20' fill='#123456'/>";
    const QByteArray far = "<g transform='scale(1e38)'><rect x='0' y='0' width='10' height='10' fill='#ff0000'/></g>";
    const QByteArray wide = "<path d='M0 0 L1e32 0 L1e32 10z' fill='#00ff00'/>";
    const struct {
        const char* Name;
        QByteArray Body;
        int LeftOut;
    } cases[] = {
        {"none past", rect, 0},
        {"one scaled past", rect + far, 1},
        {"one scaled, one drawn past", far + rect + wide, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray svg = Svg(c.Body.constData());
        TSVGLoadDlg d;
        d.show();
        d.ConnectSVG(&svg);
        ASSERT_TRUE(d.SvgTree());
        EXPECT_TRUE(d.dNext->isEnabled());
        const TBounds2D b = d.SvgTree()->JobGeoBounds();
        EXPECT_LE(std::max(std::fabs(b.Max.X), std::fabs(b.Max.Y)), 1e30f);
        if (c.LeftOut == 0) {
            EXPECT_TRUE(d.LbNothingImports->isHidden());
            continue;
        }
        EXPECT_FALSE(d.LbNothingImports->isHidden());
        EXPECT_EQ(d.LbNothingImports->text().toStdString(),
                  QStringLiteral("Left out: %1 shape(s) in this file, too large or too far away to edit.")
                      .arg(c.LeftOut)
                      .toStdString());
    }
}

TEST_F(SvgLoadDialog, NoColoursLeaveNextDisabled)
{
    const QByteArray imagesOnly =
        Svg(("<image x='10' y='10' width='40' height='40' xlink:href='" + svgtest::PngDataUri(8, 8, 0xFF00FF00) + "'/>")
                .constData());
    const QByteArray notSvg = "this is not svg";
    for (const QByteArray* file : {&imagesOnly, &notSvg}) {
        TSVGLoadDlg d;
        d.show();
        d.ConnectSVG(file);
        for (QRadioButton* r : {d.rPrintAndCut, d.rCutOnly, d.rEditableSVG}) {
            r->setChecked(true);
            EXPECT_FALSE(d.dNext->isEnabled()) << file->left(40).constData();
        }
        EXPECT_TRUE(d.SrcColList().empty());
    }
    TSVGLoadDlg d;
    EXPECT_FALSE(d.ConnectSVG(nullptr));
    EXPECT_FALSE(d.ConnectSVG(&notSvg)) << "no preview picture";
    EXPECT_FALSE(d.SvgTree());
}

TEST_F(SvgLoadDialog, NothingToImportSaysWhyInOnePlainLine)
{
    const QByteArray image =
        Svg(("<image x='10' y='10' width='40' height='40' xlink:href='" + svgtest::PngDataUri(8, 8, 0xFF00FF00) + "'/>")
                .constData());
    struct {
        const char* what;
        QByteArray file;
        const char* line;
    } cases[] = {
        {"text only", Svg("<text x='10' y='50' font-size='20'>Hello</text>"),
         "This file holds only text, which is not imported."},
        {"text with a prefix", Svg("<g><svg:text xmlns:svg='http://www.w3.org/2000/svg'>Hi</svg:text></g>"),
         "This file holds only text, which is not imported."},
        {"pictures only", image, "This file holds only pictures, which give no shapes to cut."},
        {"nothing drawn", Svg("<rect width='10' height='10' fill='none'/><g/>"),
         "This file holds nothing that imports: no filled or outlined shapes."},
        {"not svg", "this is not svg", "This file is not an SVG drawing."},
        {"png bytes", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "This file is not an SVG drawing."},
        {"empty", "", "This file is empty."},
        {"broken", "<svg xmlns='http://www.w3.org/2000/svg'><rect width='10' height='10' fill='red'></svg",
         "This SVG file could not be read: it is damaged or not well-formed."},
        {"shapes", kThreeColours, ""},
        {"shapes and text", Svg("<text>Hi</text><rect width='10' height='10' fill='red'/>"), ""},
    };
    for (const auto& c : cases) {
        TSVGLoadDlg d;
        d.show();
        d.ConnectSVG(&c.file);
        const QString line = QString::fromLatin1(c.line);
        EXPECT_EQ(d.LbNothingImports->text(), line) << c.what;
        EXPECT_EQ(d.LbNothingImports->isVisible(), !line.isEmpty()) << c.what;
        EXPECT_EQ(d.dNext->isEnabled(), line.isEmpty()) << c.what;
        // One line, readable in full under the preview.
        EXPECT_FALSE(line.contains('\n')) << c.what;
        if (!line.isEmpty()) {
            EXPECT_LE(d.LbNothingImports->heightForWidth(d.LbNothingImports->width()), d.LbNothingImports->height())
                << c.what;
            EXPECT_FALSE(d.LbNothingImports->geometry().intersects(d.Preview->geometry())) << c.what;
            EXPECT_FALSE(d.LbNothingImports->geometry().intersects(d.dBack->geometry())) << c.what;
        }
    }
    TSVGLoadDlg d;
    d.show();
    const QByteArray textOnly = Svg("<text>Hi</text>");
    d.ConnectSVG(&textOnly);
    Shot(d, "svg_import_text_only");
    // A second file with shapes clears the line.
    d.ConnectSVG(&kThreeColours);
    EXPECT_FALSE(d.LbNothingImports->isVisible());
}

TEST_F(SvgLoadDialog, FilesInOtherEncodingsOpenWithTheirShapes)
{
    const QString s = QString::fromUtf8(kThreeColours);
    auto utf16 = [&](bool bigEndian, bool mark) {
        QByteArray b;
        if (mark)
            b = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
        for (QChar c : s) {
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            b.append(bigEndian ? hi : lo);
            b.append(bigEndian ? lo : hi);
        }
        return b;
    };
    const QByteArray latin1 = "<?xml version='1.0' encoding='ISO-8859-1'?>" +
                              kThreeColours.left(kThreeColours.size() - 6) + "<title>Caf\xE9</title></svg>";
    const QByteArray utf8Mark = "\xEF\xBB\xBF" + kThreeColours;
    struct {
        const char* what;
        QByteArray file;
    } cases[] = {{"UTF-16LE with mark", utf16(false, true)},
                 {"UTF-16BE with mark", utf16(true, true)},
                 {"UTF-16LE without mark", utf16(false, false)},
                 {"UTF-16BE without mark", utf16(true, false)},
                 {"UTF-8 with mark", utf8Mark},
                 {"Latin-1", latin1}};
    for (const auto& c : cases) {
        TSVGLoadDlg d;
        d.show();
        d.ConnectSVG(&c.file);
        EXPECT_EQ(d.SrcColList(), (std::vector<uint32_t>{0xFF0000FF, 0xFF00AA00, 0xFFFE0101, 0xFFFF0000})) << c.what;
        EXPECT_TRUE(d.dNext->isEnabled()) << c.what;
        EXPECT_FALSE(d.LbNothingImports->isVisible()) << c.what;
    }
}

TEST_F(SvgLoadDialog, PreviewNeverReadsFilesTheSvgPointsTo)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QImage red(50, 50, QImage::Format_ARGB32);
    red.fill(0xFFFF0000);
    const QString path = tmp.path() + "/red.png";
    ASSERT_TRUE(red.save(path));
    const QByteArray svg = Svg(("<image x='0' y='0' width='100' height='100' xlink:href='file://" + path.toUtf8() +
                                "'/><image x='0' y='0' width='100' height='100' xlink:href='" + path.toUtf8() +
                                "'/><rect x='45' y='45' width='10' height='10' fill='#0000ff'/>")
                                   .constData());
    TSVGLoadDlg d;
    ASSERT_TRUE(d.ConnectSVG(&svg));
    const QImage& bm = *d.PrintBM();
    int redPixels = 0, bluePixels = 0;
    for (int y = 0; y < bm.height(); ++y)
        for (int x = 0; x < bm.width(); ++x) {
            const QRgb c = bm.pixel(x, y);
            redPixels += qRed(c) > 200 && qGreen(c) < 50 && qBlue(c) < 50;
            bluePixels += qBlue(c) > 200 && qRed(c) < 50;
        }
    EXPECT_EQ(redPixels, 0);
    EXPECT_GT(bluePixels, 100) << "the document itself is drawn";
}

// A picture the file only links to (a local file or an address) is never read: the import keeps a
// plain box in its place, and the line under the preview says so, counting those pictures, under
// either spelling of the link. Embedded pictures are not counted.
TEST_F(SvgLoadDialog, PicturesLinkedFromOutsideAreSaidToBeBoxes)
{
    const QByteArray embedded =
        "<image x='10' y='10' width='20' height='20' xlink:href='" + svgtest::PngDataUri(8, 8, 0xFF00FF00) + "'/>";
    const QByteArray local = "<image x='40' y='10' width='20' height='20' xlink:href='photo.png'/>";
    const QByteArray remote = "<image x='70' y='10' width='20' height='20' href='http://127.0.0.1:9/remote.png'/>";
    const QByteArray rect = "<rect x='10' y='60' width='20' height='20' fill='#123456'/>";
    const struct {
        const char* Name;
        QByteArray Body;
        int32_t Linked;
    } cases[] = {
        {"embedded only", embedded + rect, 0},
        {"one local", rect + local, 1},
        {"local and remote beside an embedded one", embedded + local + remote + rect, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray svg = Svg(c.Body.constData());
        TSVGLoadDlg d;
        d.show();
        d.ConnectSVG(&svg);
        ASSERT_TRUE(d.SvgTree());
        EXPECT_EQ(d.PicturesLinked(), c.Linked);
        if (c.Linked == 0) {
            EXPECT_TRUE(d.LbNothingImports->isHidden());
            continue;
        }
        EXPECT_FALSE(d.LbNothingImports->isHidden());
        EXPECT_EQ(d.LbNothingImports->text().toStdString(),
                  QStringLiteral("%1 picture(s) linked from outside this file are not read: a plain box stands in "
                                 "the place of each.")
                      .arg(c.Linked)
                      .toStdString());
    }
}

// A file with more shapes than one import holds keeps the first ones, and the line under the preview
// says the rest were left out; a file that just fits (the drawing's own node and its shapes) says
// nothing and keeps every shape.
TEST_F(SvgLoadDialog, ShapesPastTheImportsBudgetAreSaidToBeLeftOut)
{
    auto squares = [](int n) {
        QByteArray body;
        body.reserve(n * 48);
        for (int i = 0; i < n; ++i)
            body += "<rect x='" + QByteArray::number(i % 100) + "' y='" + QByteArray::number(i / 2000) +
                    "' width='1' height='1' fill='#0000ff'/>";
        return Svg(body.constData());
    };
    for (const int n : {kSvgMaxNodes - 1, kSvgMaxNodes + 10}) {
        SCOPED_TRACE(n);
        const QByteArray svg = squares(n);
        TSVGLoadDlg d;
        d.show();
        d.ConnectSVG(&svg);
        ASSERT_TRUE(d.SvgTree());
        const bool over = n >= kSvgMaxNodes;
        EXPECT_EQ(d.OverBudget(), over);
        EXPECT_EQ(d.SvgTree()->ChildrenCount(), std::min(n, kSvgMaxNodes - 1));
        EXPECT_EQ(d.LbNothingImports->isHidden(), !over);
        if (over) {
            EXPECT_EQ(d.LbNothingImports->text().toStdString(),
                      QStringLiteral("Left out: the rest of this file's shapes, past the %1 shapes or the points one "
                                     "import can hold.")
                          .arg(kSvgMaxNodes)
                          .toStdString());
        }
    }
}

TEST_F(SvgLoadDialog, MixedJobQuestionsOnlyWhenAsked)
{
    TSVGLoadDlg d;
    ASSERT_TRUE(d.ConnectSVG(&kThreeColours));
    d.rPrintAndCut->setChecked(true);
    d.CurrJobIsCutOnly = true;
    EXPECT_TRUE(d.CanProceedWithJobType());
    EXPECT_TRUE(FService->Messages.empty());
    d.WarnIfMixedJob = true;
    FService->PushMessageResult(mrNo);
    d.dNextClick();
    EXPECT_NE(d.result(), mrOk);
    ASSERT_EQ(FService->Messages.size(), 1u);
    EXPECT_TRUE(FService->Messages[0].Msg.startsWith("If you load a Print and Cut shape"));
    FService->PushMessageResult(mrYes);
    d.dNextClick();
    EXPECT_EQ(d.result(), mrOk);
}

TEST_F(SvgLoadDialog, RealCrashAndErrorFilesOpenOrShowNothing)
{
    const QString fixtures = "/usr/libexec/installed-tests/RSVG/fixtures";
    if (!QDir(fixtures).exists())
        CORVANE_NOT_INSTALLED("librsvg2-tests not installed");
    int files = 0;
    for (const char* set : {"crash", "errors", "render-crash"}) {
        QDir dir(fixtures + "/" + set);
        for (const QString& name : dir.entryList(QDir::Files)) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray data = f.readAll();
            // A hang shows as the test's own time-out.
            TSVGLoadDlg d;
            d.ConnectSVG(&data);
            (void)d.Preview->grab();
            EXPECT_EQ(d.dNext->isEnabled(), !d.SrcColList().empty()) << set << "/" << name.toStdString();
            ++files;
        }
    }
    EXPECT_GT(files, 30);
}

// A drawing of one path through 50,000 random points: reading it leaves the window's event loop
// turning, and the dialog still gets the tree and the print-and-cut picture.
TEST_F(SvgLoadDialog, LargeDrawingIsReadWhileTheWindowKeepsTurning)
{
    const QByteArray svg = OnePathSvg(50000);
    TSVGLoadDlg d;
    d.show();
    TTurnCounter loop;
    ASSERT_TRUE(d.ConnectSVG(&svg));
    EXPECT_GE(loop.Turns, 2) << "the window's thread waited for the whole reading";
    ASSERT_TRUE(d.SvgTree());
    EXPECT_EQ(d.SrcColList(), (std::vector<uint32_t>{0xFF204080}));
    ASSERT_TRUE(d.PrintBM());
    // The print-and-cut picture shows the drawing's colour.
    EXPECT_GT(d.PrintBM()->pixelColor(d.PrintBM()->width() / 2, d.PrintBM()->height() / 2).blue(), 0);
}

// Its preview is drawn once per choice of options on a worker, while the loop turns, with the long
// path drawn plain (its cost follows the picture's pixel rows, not its crossings); painting again
// draws nothing new, and Apply hands the tree over at once.
TEST_F(SvgLoadDialog, LargeDrawingPreviewIsDrawnOncePerChoiceOffTheWindowThread)
{
    const QByteArray svg = OnePathSvg(50000);
    TSVGLoadDlg d;
    d.show();
    ASSERT_TRUE(d.ConnectSVG(&svg));
    TTurnCounter loop;
    d.Preview->repaint();
    EXPECT_EQ(d.PreviewRenders(), 0);
    ASSERT_TRUE(d.IsPreviewPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.IsPreviewPending(); }, 120000));
    EXPECT_GE(loop.Turns, 2);
    EXPECT_EQ(d.PreviewRenders(), 1);
    EXPECT_EQ(d.PreviewSmoothEntries(), 0);
    EXPECT_GE(d.PreviewPlainEntries(), 50000);
    const QImage shown = d.Preview->grab().toImage();
    EXPECT_LT(qBlue(shown.pixel(shown.width() / 2, shown.height() / 2)), 250) << "the preview shows the path";
    Shot(d, "svg_import_large_path");
    for (int i = 0; i < 3; ++i)
        d.Preview->repaint();
    EXPECT_EQ(d.PreviewRenders(), 1);
    EXPECT_FALSE(d.IsPreviewPending());

    // Another option: one more picture.
    d.cDrawSolid->setChecked(!d.cDrawSolid->isChecked());
    d.Preview->repaint();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.IsPreviewPending(); }, 120000));
    EXPECT_EQ(d.PreviewRenders(), 2);

    // Apply while a picture is under way: it stops, and the tree is handed over.
    d.cDrawSolid->setChecked(!d.cDrawSolid->isChecked());
    d.Preview->repaint();
    d.rEditableSVG->setChecked(true);
    d.dNextClick();
    EXPECT_FALSE(d.IsPreviewPending());
    EXPECT_EQ(d.FinalSvg(), d.SvgTree());
    EXPECT_EQ(d.result(), int(mrOk));
}

namespace {
// A gate the dialog's reading waits at on its worker until Open.
class TReadGate {
public:
    std::function<void()> Hook()
    {
        return [st = FState] {
            std::unique_lock<std::mutex> l(st->Lock);
            st->Cv.wait(l, [&] { return st->Opened; });
        };
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> g(FState->Lock);
            FState->Opened = true;
        }
        FState->Cv.notify_all();
    }
    ~TReadGate() { Open(); }

private:
    struct TState {
        std::mutex Lock;
        std::condition_variable Cv;
        bool Opened = false;
    };
    std::shared_ptr<TState> FState = std::make_shared<TState>();
};
} // namespace

// A long reading can be cancelled from the progress window; the dialog then holds no tree and no
// reason (a cancelled file is no refused file). The reading is held back until the progress window
// shows, so it is long on any machine.
TEST_F(SvgLoadDialog, LongReadingShowsProgressAndCancels)
{
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 1000 1000'>";
    for (int i = 0; i < 200000; ++i)
        svg += "<path fill='#c03030' d='M" + QByteArray::number(i % 990) + ' ' + QByteArray::number(i / 200) +
               " l8 0 l-4 7z'/>";
    svg += "</svg>";
    TSVGLoadDlg d;
    d.show();
    bool sawProgress = false;
    TReadGate gate;
    d.SetBeforeRead(gate.Hook());
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("SvgReadProgress") && w->isVisible()) {
                sawProgress = true;
                if (auto* cancel = w->findChild<QPushButton*>())
                    QTest::mouseClick(cancel, Qt::LeftButton);
            }
    });
    poll.start();
    EXPECT_FALSE(d.ConnectSVG(&svg));
    poll.stop();
    gate.Open();
    d.SetBeforeRead(nullptr);
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(d.LoadCancelled());
    EXPECT_FALSE(d.IsLoading());
    EXPECT_EQ(d.SvgTree(), nullptr);
    EXPECT_EQ(d.ReadError(), TSvgReadError::None);
    EXPECT_FALSE(d.dNext->isEnabled());

    // Cancelled at once from code, then read again to the end: the second reading is whole.
    QTimer::singleShot(0, &d, [&] { d.CancelLoad(); });
    EXPECT_FALSE(d.ConnectSVG(&svg));
    EXPECT_TRUE(d.LoadCancelled());
    const QByteArray small = OnePathSvg(10);
    EXPECT_TRUE(d.ConnectSVG(&small));
    EXPECT_FALSE(d.LoadCancelled());
    EXPECT_NE(d.SvgTree(), nullptr);
}

// Applying a large drawing: its shapes are made in slices of bounded work with the window's event
// loop turning between them, and they are the shapes of a conversion in one go. Past a few slices a
// progress window shows; its Cancel ends the conversion with nothing.
TEST_F(SvgLoadDialog, LargeDrawingIsTurnedIntoShapesInSlicesAndCancels)
{
    const int kPaths = 60000, kPerGroup = 100;
    const QByteArray svg = svgtest::GroupedPathsSvg(kPaths, kPerGroup);
    TSVGLoadDlg d;
    d.show();
    ASSERT_TRUE(d.ConnectSVG(&svg));
    d.rEditableSVG->setChecked(true);
    d.dNextClick();
    TMSvgObj* tree = d.FinalSvg();
    ASSERT_TRUE(tree);

    TTurnCounter loop;
    TSvgConvertTurns turns;
    TRefPtr<TGroupShape> shapes = ConvertSvgTreeTurning(tree, true, true, nullptr, &turns);
    ASSERT_TRUE(shapes);
    EXPECT_FALSE(turns.Cancelled);
    EXPECT_GE(turns.Slices, 4);
    EXPECT_GE(loop.Turns, turns.Slices - 1) << "the window's thread waited for the whole conversion";
    // A slice stops past its budget by at most one unit: a path's node and entries, or a group's
    // bounds pass over its children (the top level holds kPaths / kPerGroup groups).
    EXPECT_LE(turns.LongestSliceWork, kSvgConvertSliceWork + 1 + kPaths / kPerGroup);
    EXPECT_EQ(Leaves(shapes.Get()), kPaths);
    TRefPtr<TGroupShape> whole = ConvertSvgTree(tree, true, true);
    ASSERT_TRUE(whole);
    EXPECT_EQ(shapes->GetCount(), whole->GetCount());
    EXPECT_EQ(shapes->JobBounds().Min, whole->JobBounds().Min);
    EXPECT_EQ(shapes->JobBounds().Max, whole->JobBounds().Max);
    EXPECT_EQ(turns.ProgressShown, turns.Slices > kSvgConvertProgressAfterSlices);

    // Cancel in the progress window as soon as it shows.
    QTimer poll;
    poll.setInterval(0);
    bool sawProgress = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("SvgConvertProgress") && w->isVisible() && !sawProgress) {
                sawProgress = true;
                if (auto* cancel = w->findChild<QPushButton*>())
                    QTest::mouseClick(cancel, Qt::LeftButton);
            }
    });
    poll.start();
    TSvgConvertTurns cancelled;
    EXPECT_FALSE(ConvertSvgTreeTurning(tree, true, true, nullptr, &cancelled));
    poll.stop();
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(cancelled.ProgressShown);
    EXPECT_TRUE(cancelled.Cancelled);
    EXPECT_LT(cancelled.Slices, turns.Slices);
}

namespace {
// Clicks Cancel in the first progress window of a reading or a conversion that shows.
class TProgressCanceller {
public:
    TProgressCanceller()
    {
        FPoll.setInterval(0);
        QObject::connect(&FPoll, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if ((w->objectName() == QStringLiteral("SvgConvertProgress") ||
                     w->objectName() == QStringLiteral("SvgReadProgress")) &&
                    w->isVisible() && !Clicked)
                    if (auto* cancel = w->findChild<QPushButton*>()) {
                        Clicked = true;
                        QTest::mouseClick(cancel, Qt::LeftButton);
                    }
        });
        FPoll.start();
    }
    bool Clicked = false;

private:
    QTimer FPoll;
};
} // namespace

// The design library's road: a file whose uses double at each level is read on a worker and turned
// into shapes in slices of bounded work while the event loop turns; the shapes are those of the
// reading in one go. A larger one is cancelled from its progress window and gives nothing, and text
// that is no SVG says why.
TEST_F(SvgLoadDialog, DesignLibraryRoadTurnsTheLoopInBoundedSlicesAndCancels)
{
    const QByteArray svg = svgtest::UseChainSvg(13);
    TTurnCounter loop;
    TSvgImportTurns turns;
    TRefPtr<TGroupShape> shapes = ImportSvgShapesTurning(svg, 90, false, nullptr, &turns);
    ASSERT_TRUE(shapes);
    EXPECT_FALSE(turns.Cancelled);
    EXPECT_EQ(turns.ReadError, TSvgReadError::None);
    EXPECT_GE(turns.Convert.Slices, 4);
    EXPECT_GE(loop.Turns, turns.Convert.Slices - 1) << "the window's thread waited for the whole conversion";
    // A slice overruns its budget by at most one unit: a square's node and entries, or a group's
    // bounds pass over its two children.
    EXPECT_LE(turns.Convert.LongestSliceWork, kSvgConvertSliceWork + 8);
    TRefPtr<TGroupShape> once = ImportSvgShapes(svg, 90, false);
    ASSERT_TRUE(once);
    const auto leaves = svgtest::LeafBounds(shapes.Get());
    EXPECT_EQ(leaves.size(), size_t(1) << 13);
    EXPECT_EQ(leaves, svgtest::LeafBounds(once.Get()));

    TProgressCanceller canceller;
    TSvgImportTurns cancelled;
    EXPECT_FALSE(ImportSvgShapesTurning(svgtest::UseChainSvg(16), 90, false, nullptr, &cancelled));
    EXPECT_TRUE(canceller.Clicked);
    EXPECT_TRUE(cancelled.Cancelled);
    EXPECT_TRUE(cancelled.ReadProgressShown || cancelled.Convert.ProgressShown);

    TSvgImportTurns refused;
    EXPECT_FALSE(ImportSvgShapesTurning(QByteArray("not an svg"), 90, false, nullptr, &refused));
    EXPECT_FALSE(refused.Cancelled);
    EXPECT_EQ(refused.ReadError, TSvgReadError::Damaged);
}

// The line under the preview says what the chosen import does not keep of the file's look: colour
// gradients (but for editable artwork), see-through colours (but for the printed picture) and the
// shapes left out for an opacity of 0; a file the import keeps whole shows no line.
TEST_F(SvgLoadDialog, WhatTheChoiceFlattensOrLeavesOutIsSaidInOneLine)
{
    const QByteArray full = Svg("<defs><linearGradient id='g'><stop offset='0' stop-color='red'/>"
                                "<stop offset='1' stop-color='blue'/></linearGradient></defs>"
                                "<rect width='100' height='100' style='opacity:0'/>"
                                "<rect x='10' y='10' width='30' height='30' fill='url(#g)'/>"
                                "<rect x='50' y='50' width='30' height='30' fill='#000' fill-opacity='0.15'/>");
    const QString gradients = QStringLiteral("Color gradients in this file import as flat colors.");
    const QString seeThrough = QStringLiteral("See-through colors in this file import as solid colors.");
    const QString leftOut = QStringLiteral("Left out: 1 invisible shape(s) in this file (opacity 0).");
    TSVGLoadDlg d;
    d.show();
    d.ConnectSVG(&full);
    ASSERT_TRUE(d.SvgTree());
    const struct {
        QRadioButton* choice;
        QString line;
    } cases[] = {
        {d.rCutOnly, gradients + ' ' + seeThrough + ' ' + leftOut},
        {d.rEditableSVG, seeThrough + ' ' + leftOut},
        {d.rPrintAndCut, leftOut},
    };
    for (const auto& c : cases) {
        c.choice->setChecked(true);
        EXPECT_EQ(d.LbFlattened->text(), c.line) << c.choice->objectName().toStdString();
        EXPECT_TRUE(d.LbFlattened->isVisible());
        EXPECT_LE(d.LbFlattened->heightForWidth(d.LbFlattened->width()), d.LbFlattened->height());
        for (QWidget* other : {static_cast<QWidget*>(d.Preview), static_cast<QWidget*>(d.LbNothingImports),
                               static_cast<QWidget*>(d.dBack)})
            EXPECT_FALSE(d.LbFlattened->geometry().intersects(other->geometry()));
        EXPECT_TRUE(d.rect().contains(d.LbFlattened->geometry()));
    }
    TSVGLoadDlg plain;
    plain.show();
    plain.ConnectSVG(&kThreeColours);
    for (QRadioButton* r : {plain.rCutOnly, plain.rEditableSVG, plain.rPrintAndCut}) {
        r->setChecked(true);
        EXPECT_TRUE(plain.LbFlattened->isHidden());
    }
}

// Text beside shapes is left out, and the line says so whatever the choice; a file of text alone
// has its own note instead.
TEST_F(SvgLoadDialog, TextLeftOutBesideShapesIsSaid)
{
    const QString line = QStringLiteral("Text in this file is not imported.");
    const QByteArray both = Svg("<rect width='40' height='40' fill='#000'/><text x='50' y='20'>Label</text>");
    TSVGLoadDlg d;
    d.show();
    d.ConnectSVG(&both);
    ASSERT_TRUE(d.SvgTree());
    EXPECT_TRUE(d.LbNothingImports->isHidden());
    for (QRadioButton* r : {d.rCutOnly, d.rEditableSVG, d.rPrintAndCut}) {
        r->setChecked(true);
        EXPECT_EQ(d.LbFlattened->text(), line) << r->objectName().toStdString();
        EXPECT_TRUE(d.LbFlattened->isVisible());
    }
    // With every other line too, all of it stays in sight.
    const QByteArray all = Svg("<defs><linearGradient id='g'><stop offset='0' stop-color='red'/>"
                               "<stop offset='1' stop-color='blue'/></linearGradient></defs>"
                               "<rect width='100' height='100' style='opacity:0'/>"
                               "<rect x='10' y='10' width='30' height='30' fill='url(#g)'/>"
                               "<rect x='50' y='50' width='30' height='30' fill='#000' fill-opacity='0.15'/>"
                               "<text x='50' y='20'>Label</text>");
    TSVGLoadDlg many;
    many.show();
    many.ConnectSVG(&all);
    many.rCutOnly->setChecked(true);
    EXPECT_TRUE(many.LbFlattened->text().endsWith(line));
    EXPECT_LE(many.LbFlattened->heightForWidth(many.LbFlattened->width()), many.LbFlattened->height());
    const QByteArray textOnly = Svg("<text x='5' y='20'>Label</text>");
    TSVGLoadDlg alone;
    alone.show();
    alone.ConnectSVG(&textOnly);
    EXPECT_EQ(alone.LbNothingImports->text(), QStringLiteral("This file holds only text, which is not imported."));
    EXPECT_TRUE(alone.LbFlattened->isHidden());
}

// A blurred shadow (a filter effect) imports as a sharp, solid shape whatever the choice, and the
// line says so; a filter defined but used by no shape, or "filter:none", says nothing.
TEST_F(SvgLoadDialog, FilterEffectLeftOutIsSaid)
{
    const QString line =
        QStringLiteral("Effects in this file (blur, shadow) are left out: those shapes import sharp and solid.");
    const QByteArray blurred = Svg("<defs><filter id='b'><feGaussianBlur stdDeviation='4'/></filter></defs>"
                                   "<rect x='14' y='14' width='40' height='40' fill='#000' filter='url(#b)'/>"
                                   "<rect x='10' y='10' width='40' height='40' fill='#c00'/>");
    const QByteArray styled =
        Svg("<defs><filter id='b'><feGaussianBlur stdDeviation='4'/></filter></defs>"
            "<g style='opacity:1; filter: url(\"#b\")'><rect width='40' height='40' fill='#000'/></g>");
    for (const QByteArray* svg : {&blurred, &styled}) {
        TSVGLoadDlg d;
        d.show();
        d.ConnectSVG(svg);
        ASSERT_TRUE(d.SvgTree());
        for (QRadioButton* r : {d.rCutOnly, d.rEditableSVG, d.rPrintAndCut}) {
            r->setChecked(true);
            EXPECT_EQ(d.LbFlattened->text(), line) << r->objectName().toStdString();
            EXPECT_TRUE(d.LbFlattened->isVisible());
        }
    }
    const QByteArray unused = Svg("<defs><filter id='b'><feGaussianBlur stdDeviation='4'/></filter></defs>"
                                  "<rect width='40' height='40' fill='#000' style='filter:none'/>");
    TSVGLoadDlg plain;
    plain.show();
    plain.ConnectSVG(&unused);
    ASSERT_TRUE(plain.SvgTree());
    for (QRadioButton* r : {plain.rCutOnly, plain.rEditableSVG, plain.rPrintAndCut}) {
        r->setChecked(true);
        EXPECT_TRUE(plain.LbFlattened->isHidden()) << plain.LbFlattened->text().toStdString();
    }
}

// Keyboard only: Tab walks the controls of the page on show and the buttons, never those of the
// page beside it, out of sight (its colour count would change unseen), on either page.
TEST_F(SvgLoadDialog, TabStaysOnThePageOnShow)
{
    TSVGLoadDlg d;
    d.show();
    ASSERT_TRUE(d.ConnectSVG(&kThreeColours));
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    auto walk = [&](QWidget* shown, QWidget* beside, QWidget* onPage) {
        std::vector<QWidget*> seen;
        for (int i = 0; i < 16; ++i) {
            QWidget* f = QApplication::focusWidget();
            ASSERT_NE(f, nullptr) << "no focus after " << i << " Tab presses";
            EXPECT_FALSE(beside->isAncestorOf(f)) << f->objectName().toStdString() << " is out of sight";
            seen.push_back(f);
            QTest::keyClick(f, Qt::Key_Tab);
        }
        for (QWidget* w : {onPage, static_cast<QWidget*>(d.dBack), static_cast<QWidget*>(d.dNext)})
            EXPECT_NE(std::find(seen.begin(), seen.end(), w), seen.end()) << w->objectName().toStdString();
        EXPECT_TRUE(shown->isAncestorOf(onPage));
    };
    {
        SCOPED_TRACE("first page");
        walk(d.TabItemMask, d.TabItemSmooth, d.rPrintAndCut);
    }
    d.rCutOnly->setChecked(true);
    QTest::mouseClick(d.dNext, Qt::LeftButton);
    WaitSlide(d);
    ASSERT_EQ(d.PageIndex(), 1);
    {
        SCOPED_TRACE("second page");
        walk(d.TabItemSmooth, d.TabItemMask, d.SpinBoxColCount);
    }
}
