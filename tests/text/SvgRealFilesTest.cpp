// Real SVG files of a renderer's own test suite (Debian's librsvg2-tests): its crash and error
// sets must give a tree or nil without a crash, hang or unbounded memory; chosen reference tests
// are imported, drawn and compared with their reference pictures.
#include "render/canvas/RenderCanvas.h"
#include "support/Installed.h"
#include "text/SVGMetafileClassHelper.h"
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <sys/resource.h>

namespace {
const char* kFixtures = "/usr/libexec/installed-tests/RSVG/fixtures";

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The tree drawn at one pixel per user unit onto white, the picture's size.
QImage DrawTree(const TMSvgObj* tree, QSize size)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    const TRectF vb = tree->ViewBounds(), jvb = tree->JobViewBounds();
    const float k = vb.Width() / jvb.Width(); // user units per millimetre
    TRenderCanvas canvas(&img);
    TMatrix m;
    m.m11 = m.m22 = k;
    canvas.SetMatrix(m);
    DrawSvgObj(tree, canvas);
    return img;
}

QImage OnWhite(const QImage& src)
{
    QImage img(src.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.drawImage(0, 0, src);
    return img;
}

bool Saturated(QRgb p)
{
    return std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) > 96;
}

// Of the pixels that are strongly coloured in a (grey and black text is left out), the share whose
// largest channel difference to b exceeds fuzz.
double ColouredMismatch(const QImage& a, const QImage& b, int fuzz)
{
    int64_t n = 0, bad = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (!Saturated(p))
                continue;
            ++n;
            const int d =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            if (d > fuzz)
                ++bad;
        }
    return n ? double(bad) / double(n) : 0;
}
} // namespace

TEST(SvgRealFiles, CrashAndErrorSetsGiveATreeOrNil)
{
    if (!QDir(kFixtures).exists())
        CORVANE_NOT_INSTALLED("librsvg2-tests not installed");
    int files = 0;
    for (const char* set : {"crash", "errors", "render-crash"}) {
        QDir d(QString(kFixtures) + "/" + set);
        for (const QString& name : d.entryList(QDir::Files)) {
            const QByteArray data = ReadFile(d.filePath(name));
            // A hang shows as the test's own time-out.
            for (bool withImages : {true, false}) {
                TRefPtr<TMSvgObj> tree = LoadSvgMetafile(data, GetSvgStreamDpi(data), withImages);
                (void)tree;
            }
            ++files;
        }
    }
    EXPECT_GT(files, 30);
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // Peak resident memory of the whole test program, in kB: a bomb would need gigabytes.
    EXPECT_LT(ru.ru_maxrss, 2L * 1024 * 1024);
}

TEST(SvgRealFiles, NamedHostileFilesBehave)
{
    if (!QDir(kFixtures).exists())
        CORVANE_NOT_INSTALLED("librsvg2-tests not installed");
    // A use of its own ancestor loads; an svg that is not the top-level element gives nil.
    EXPECT_TRUE(
        LoadSvgMetafile(ReadFile(QString(kFixtures) + "/render-crash/342-use-references-ancestor.svg"), 90, true));
    EXPECT_FALSE(LoadSvgMetafile(ReadFile(QString(kFixtures) + "/crash/335-non-svg-toplevel.svg"), 90, true));
    EXPECT_FALSE(LoadSvgMetafile(ReadFile(QString(kFixtures) + "/crash/785276-empty.svg"), 90, true));
}

TEST(SvgRealFiles, ReferencePicturesMatchWithinAFuzz)
{
    if (!QDir(kFixtures).exists())
        CORVANE_NOT_INSTALLED("librsvg2-tests not installed");
    const QString dir = QString(kFixtures) + "/reftests/svg1.1/";
    QStringList names = QString(qgetenv("SVG_REF_NAMES")).split(',', Qt::SkipEmptyParts);
    if (names.isEmpty())
        // Transforms, path data of every command, use and strokes. Gradients are left out: their
        // units and spread are not applied by the import.
        names = {"coords-trans-01-b", "coords-trans-06-t",   "coords-trans-09-t", "paths-data-01-t",
                 "paths-data-02-t",   "paths-data-04-t",     "paths-data-16-t",   "paths-data-17-f",
                 "struct-use-09-b",   "painting-stroke-01-t"};
    for (const QString& n : names) {
        // The suite's files are sized 100 %, which counts as no size: their view box imports at the
        // creator's 72 pixels per inch.
        const QByteArray data = ReadFile(dir + n + ".svg");
        const QImage ref = OnWhite(QImage(dir + n + "-ref.png"));
        ASSERT_FALSE(ref.isNull()) << n.toStdString();
        TRefPtr<TMSvgObj> tree = LoadSvgMetafile(data, GetSvgStreamDpi(data), true);
        ASSERT_TRUE(tree) << n.toStdString();
        const QImage ours = DrawTree(tree.Get(), ref.size());
        // Texts are not imported and strokes have the import's own widths, so the pictures are
        // compared where they are coloured: the fills and colours must agree there, both ways,
        // with a fuzz of 64 per channel for antialiasing, on at least 80 % of those pixels.
        if (qEnvironmentVariableIsSet("SVG_REF_SAVE"))
            ours.save(QString("/tmp/%1-ours.png").arg(n));
        const double refSide = ColouredMismatch(ref, ours, 64), ourSide = ColouredMismatch(ours, ref, 64);
        EXPECT_LT(refSide, 0.2) << n.toStdString() << " reference pixels not matched";
        EXPECT_LT(ourSide, 0.2) << n.toStdString() << " drawn pixels not in the reference";
    }
}
