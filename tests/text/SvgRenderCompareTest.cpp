// The import drawn against Qt's own SVG renderer (QSvgRenderer) for the same text: random path
// data, small documents of our own and chosen files of a renderer's test suite. Both draw onto
// white at the same size; the pictures must agree per pixel within a stated fuzz, and only a
// stated number of pixels may differ beyond it.
#include "SvgTestUtil.h"
#include "support/Installed.h"
#include "platform/gui/PathDataQt.h"
#include "render/canvas/RenderCanvas.h"
#include "text/SVGMetafileClassHelper.h"
#include "text/SvgPath.h"
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

using svgtest::PathTextGen;

namespace {
QImage White(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    return img;
}

QImage QtRender(const QByteArray& svg, int w, int h)
{
    QImage img = White(w, h);
    QSvgRenderer r(svg);
    QPainter p(&img);
    r.render(&p, QRectF(0, 0, w, h));
    return img;
}

// Pixels whose largest channel difference exceeds fuzz.
int64_t Differing(const QImage& a, const QImage& b, int fuzz)
{
    int64_t n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            n += d > fuzz;
        }
    return n;
}

// The imported tree drawn at the given pixels per millimetre onto white.
QImage DrawImport(const TMSvgObj* tree, QSize size, double pxPerMm)
{
    QImage img = White(size.width(), size.height());
    TRenderCanvas canvas(&img);
    TMatrix m;
    m.m11 = m.m22 = float(pxPerMm);
    canvas.SetMatrix(m);
    DrawSvgObj(tree, canvas);
    return img;
}

int64_t Dark(const QImage& a)
{
    int64_t n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += qGray(a.pixel(x, y)) < 128;
    return n;
}
} // namespace

TEST(SvgRenderCompare, RandomPathDataFillsLikeQtsRenderer)
{
    // 240 by 240 user units around the origin at 2 pixels per unit.
    const int size = 480;
    int64_t worst = 0;
    int compared = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        const QByteArray d = PathTextGen(seed, false).Make();
        const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='480' height='480' "
                               "viewBox='-120 -120 240 240'><path fill='black' d='" +
                               d + "'/></svg>";
        const QImage theirs = QtRender(svg, size, size);
        TSvgPath sp;
        sp.Parse(d);
        auto pd = sp.BuildPathData();
        QImage ours = White(size, size);
        {
            QPainter p(&ours);
            p.setRenderHint(QPainter::Antialiasing);
            p.setTransform(QTransform::fromScale(2, 2).translate(120, 120));
            p.fillPath(PathDataToPainterPath(*pd, true), Qt::black);
        }
        // Fuzz 128 per channel: an edge pixel half covered in one picture and a little more or less
        // in the other stays within it; single-precision points and the two rasterisers' curve
        // flattening may still move a few edge pixels across: at most 0.05 % of the picture. Arcs
        // are left out here: the two approximate them differently, and ours are checked against the
        // true ellipse instead.
        const int64_t bad = Differing(ours, theirs, 128);
        if (qEnvironmentVariableIsSet("SVG_CMP_SAVE") && bad > size * size / 2000) {
            ours.save(QDir::temp().filePath(QString("svgcmp-%1-ours.png").arg(seed)));
            theirs.save(QDir::temp().filePath(QString("svgcmp-%1-qt.png").arg(seed)));
        }
        EXPECT_LE(bad, size * size / 2000) << "seed " << seed << ": " << d.constData();
        worst = std::max(worst, bad);
        compared += Dark(theirs) > 100;
    }
    // Most texts must fill something for the comparison to mean anything.
    EXPECT_GT(compared, 200);
    RecordProperty("worst_differing_pixels", int(worst));
}

namespace {
bool SvgRenderCompareSaturated(QRgb p)
{
    return std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) > 96;
}

// Of the strongly coloured pixels of a (black and grey text and strokes left out), how many
// differ from b by more than fuzz in a channel.
int64_t ColouredDiffering(const QImage& a, const QImage& b, int fuzz, int64_t* coloured)
{
    int64_t n = 0, bad = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (!SvgRenderCompareSaturated(p))
                continue;
            ++n;
            const int d =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            bad += d > fuzz;
        }
    *coloured = n;
    return bad;
}

// Small documents of our own, filled shapes only (the import keeps its own stroke widths), each
// on a 200 by 150 mm page of 200 by 150 units: style sources, colour forms, currentColor,
// nested transforms, use from defs, fill rules, the basic shapes, a view box away from
// the origin and a circle drawn as one arc.
const char* const kSvgRenderCompareFixtures[][3] = {
    // (Qt lets presentation attributes override class rules, which is not SVG; only the style
    // attribute against a presentation attribute and a class rule alone are compared.)
    {"style attribute and class rule",
     "<style>.c{fill:#0000ff}</style>"
     "<rect x='5' y='5' width='40' height='40' class='c'/>"
     "<rect x='50' y='5' width='40' height='40' fill='red' style='fill:orange'/>"
     "<rect x='95' y='5' width='40' height='40' style='fill: #0f0 ; fill-opacity:0.5'/>",
     ""},
    {"colour forms",
     "<rect x='5' y='5' width='30' height='30' fill='#f80'/>"
     "<rect x='40' y='5' width='30' height='30' fill='#11aa99'/>"
     "<rect x='75' y='5' width='30' height='30' fill='rgb(200, 20, 120)'/>"
     "<rect x='110' y='5' width='30' height='30' fill='rgb(10%, 60%, 30%)'/>"
     "<rect x='145' y='5' width='30' height='30' fill='SteelBlue'/>"
     "<g color='#c03'><rect x='5' y='50' width='30' height='30' fill='currentColor'/></g>"
     "<rect x='40' y='50' width='30' height='30' fill='#00f' fill-opacity='0.5'/>"
     "<rect x='75' y='50' width='30' height='30' fill='none'/>"
     "<rect x='110' y='50' width='30' height='30'/>",
     ""},
    {"nested transforms",
     "<g transform='translate(100 75) rotate(30)'><g transform='scale(1.5 0.75) skewX(20)'>"
     "<rect x='-20' y='-20' width='40' height='40' fill='teal'/></g>"
     "<circle cx='40' cy='0' r='10' fill='orange' transform='rotate(-45 40 0)'/></g>"
     "<path d='M0 0 L30 0 L15 20 z' fill='navy' transform='matrix(1 0.2 -0.3 1 20 100)'/>",
     ""},
    {"use from defs",
     "<defs><g id='s'><rect width='20' height='10' fill='green'/></g>"
     "<g id='g'><circle cx='0' cy='0' r='8'/><rect x='10' y='-4' width='8' height='8' fill='#a0f'/></g></defs>"
     "<use xlink:href='#s' x='10' y='10'/><use xlink:href='#g' x='60' y='40' fill='crimson'/>"
     "<g transform='rotate(20 100 100) scale(1.2)'><use xlink:href='#g' x='100' y='80' fill='gold'/></g>",
     ""},
    {"fill rules and shapes",
     "<path fill-rule='evenodd' fill='#036' d='M10 10 h60 v60 h-60 z M25 25 h30 v30 h-30 z'/>"
     "<path fill='#603' d='M80 10 h60 v60 h-60 z M95 25 h30 v30 h-30 z'/>"
     "<polygon points='150,10 190,10 170,60' fill='olive'/>"
     "<ellipse cx='40' cy='110' rx='30' ry='15' fill='maroon'/>"
     "<rect x='80' y='90' width='50' height='40' rx='10' fill='#5a5'/>"
     "<path fill='#07c' d='M170 130 A20 20 0 1 0 169.9999 130'/>",
     ""},
    {"smooth and quadratic curves",
     "<path fill='#c60' d='M10 80 C 30 10 60 10 80 80 S 130 150 150 80 Q 170 40 190 80 T 190 140 L 10 140 z'/>", ""},
    {"view box away from the origin",
     "<rect x='-40' y='30' width='60' height='50' fill='#393'/><circle cx='100' cy='120' r='25' fill='#939'/>",
     "viewBox='-50 20 200 150'"},
};
} // namespace

TEST(SvgRenderCompare, OwnDocumentsDrawLikeQtsRenderer)
{
    for (const auto& f : kSvgRenderCompareFixtures) {
        const QByteArray svg = svgtest::Doc(
            f[1], (QByteArray("width='200mm' height='150mm' ") + (*f[2] ? f[2] : "viewBox='0 0 200 150'")).constData());
        auto tree = LoadSvgMetafile(svg, 90, false);
        ASSERT_TRUE(tree) << f[0];
        // Two pixels per millimetre (and per user unit).
        const QImage ours = DrawImport(tree.Get(), QSize(400, 300), 2);
        const QImage theirs = QtRender(svg, 400, 300);
        if (qEnvironmentVariableIsSet("SVG_CMP_SAVE")) {
            ours.save(QDir::temp().filePath(QString("svgcmp-%1-ours.png").arg(f[0])));
            theirs.save(QDir::temp().filePath(QString("svgcmp-%1-qt.png").arg(f[0])));
        }
        // Fuzz 64 per channel for antialiased edges; beyond it at most 0.2 % of the picture (edge
        // pixels the two rasterisers cover differently, and the arcs' own approximation).
        const int64_t bad = Differing(ours, theirs, 64);
        EXPECT_LE(bad, 400 * 300 / 500) << f[0];
        EXPECT_GT(400 * 300 - Differing(ours, White(400, 300), 64), 2000) << f[0] << ": nothing drawn";
    }
}

TEST(SvgRenderCompare, ChosenSuiteFilesDrawLikeQtsRenderer)
{
    const QString dir = "/usr/libexec/installed-tests/RSVG/fixtures/reftests/svg1.1/";
    if (!QDir(dir).exists())
        CORVANE_NOT_INSTALLED("librsvg2-tests not installed");
    // Transforms, path data of every command, and circles drawn as arcs: files whose coloured
    // content is filled shapes (their texts and black strokes are left out of the comparison).
    // shapes-intro-02-f draws black over red: done right, neither picture has colour.
    const char* const names[] = {"coords-trans-01-b", "coords-trans-02-t", "coords-trans-03-t", "coords-trans-04-t",
                                 "coords-trans-05-t", "coords-trans-06-t", "coords-trans-07-t", "coords-trans-08-t",
                                 "coords-trans-09-t", "paths-data-01-t",   "paths-data-04-t",   "paths-data-06-t",
                                 "paths-data-07-t",   "paths-data-08-t",   "paths-data-14-t",   "styling-css-02-b",
                                 "shapes-intro-02-f"};
    for (const char* n : names) {
        const bool coloured = strcmp(n, "shapes-intro-02-f") != 0;
        QFile file(dir + n + ".svg");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << n;
        QByteArray data = file.readAll();
        // Sized 100 % they import at 0.01 mm per unit; in millimetres one unit is one millimetre.
        data.replace("width=\"100%\" height=\"100%\"", "width=\"480mm\" height=\"360mm\"");
        auto tree = LoadSvgMetafile(data, 90, false);
        ASSERT_TRUE(tree) << n;
        const QImage ours = DrawImport(tree.Get(), QSize(480, 360), 1);
        const QImage theirs = QtRender(data, 480, 360);
        int64_t c1 = 0, c2 = 0;
        const int64_t b1 = ColouredDiffering(theirs, ours, 64, &c1), b2 = ColouredDiffering(ours, theirs, 64, &c2);
        // Fuzz 64 per channel; of the coloured pixels at most 1 % may differ beyond it, both ways
        // (edge pixels, and the blacks of strokes drawn at the import's own widths over fills).
        EXPECT_LE(b1, std::max<int64_t>(50, c1 / 100)) << n << ": Qt's coloured pixels not matched";
        EXPECT_LE(b2, std::max<int64_t>(50, c2 / 100)) << n << ": our coloured pixels not in Qt's picture";
        if (coloured) {
            EXPECT_GT(c1, 100) << n;
        }
    }
}
