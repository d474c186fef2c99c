// The import drawn against Qt's own SVG renderer (QSvgRenderer) for the same text: random path
// data, small documents of our own and chosen files of a renderer's test suite. Both draw onto
// white at the same size; the pictures must agree per pixel within a stated fuzz, and only a
// stated number of pixels may differ beyond it.
#include "SvgTestUtil.h"
#include "platform/gui/PathDataQt.h"
#include "render/canvas/RenderCanvas.h"
#include "text/SVGMetafileClassHelper.h"
#include "text/SvgPath.h"
#include <gtest/gtest.h>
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
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            n += d > fuzz;
        }
    return n;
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
            ours.save(QString("/tmp/rv/%1-ours.png").arg(seed));
            theirs.save(QString("/tmp/rv/%1-qt.png").arg(seed));
        }
        EXPECT_LE(bad, size * size / 2000) << "seed " << seed << ": " << d.constData();
        worst = std::max(worst, bad);
        compared += Dark(theirs) > 100;
    }
    // Most texts must fill something for the comparison to mean anything.
    EXPECT_GT(compared, 200);
    RecordProperty("worst_differing_pixels", int(worst));
}
