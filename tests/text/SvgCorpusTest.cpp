// The import measured on real files nobody here wrote: icons of Debian's librsvg2-tests package are
// imported, drawn filled at a fixed size and compared pixel by pixel with rsvg-convert's picture of
// the same file at the same size. Files whose content the import drops by design are listed with
// the reason; every other file must agree within a stated coverage difference. The table of results
// goes to svg-corpus-results.tsv in the working folder (build/tests under CTest).
#include "render/canvas/RenderCanvas.h"
#include "text/SVGMetafileClassHelper.h"
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

namespace {
const char* kIcons = "/usr/libexec/installed-tests/RSVG/fixtures/reftests/adwaita";
constexpr int kSide = 64;
// Files taken in name order, evenly spread over the set (SVG_CORPUS_ALL=1 takes all), and the
// largest file read.
constexpr int kMaxFiles = 48;
constexpr qint64 kMaxFileBytes = 64 * 1024;
// Share of the touched pixels that may be covered by one picture only.
constexpr double kMaxCoverageDifference = 0.02;

// Content the import drops by design, and the reason given in the table.
const struct {
    const char* pattern;
    const char* reason;
} kDropped[] = {
    {"<(\\w+:)?text[\\s>/]", "text is not imported"},
    {"<(\\w+:)?filter[\\s>/]", "filters are not imported"},
    {"\\smask\\s*=|mask\\s*:\\s*url", "masks are not imported"},
    {"<(\\w+:)?marker[\\s>/]", "markers are not imported"},
    {"<(\\w+:)?pattern[\\s>/]", "patterns are not imported"},
    {"<(\\w+:)?image[\\s>/]", "pictures are compared elsewhere"},
    // The tree keeps a clip on its node, but neither the drawing nor the converter applies it.
    {"clip-path\\s*[=:]", "clip paths are not applied to shapes"},
};

QString DropReason(const QByteArray& data)
{
    const QString s = QString::fromUtf8(data);
    for (const auto& d : kDropped)
        if (s.contains(QRegularExpression(QString::fromLatin1(d.pattern))))
            return QString::fromLatin1(d.reason);
    return {};
}

QImage Ours(const TMSvgObj* tree)
{
    QImage img(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    const TRectF jvb = tree->JobViewBounds();
    TRenderCanvas canvas(&img);
    TMatrix m;
    m.m11 = float(kSide / jvb.Width());
    m.m22 = float(kSide / jvb.Height());
    m.m31 = float(-jvb.Left * m.m11);
    m.m32 = float(-jvb.Top * m.m22);
    canvas.SetMatrix(m);
    DrawSvgObj(tree, canvas);
    return img;
}

// Pixels that one picture covers (at least half alpha) and the other leaves bare (under a tenth),
// over the pixels either touches (a tenth or more). Antialiased edges and opacity, which the import
// leaves to the colour, lie between the two bounds: only the shapes are compared.
double CoverageDifference(const QImage& a, const QImage& b)
{
    int64_t either = 0, one = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const int p = qAlpha(a.pixel(x, y)), q = qAlpha(b.pixel(x, y));
            either += p >= 26 || q >= 26;
            one += (p >= 128 && q < 26) || (q >= 128 && p < 26);
        }
    return either ? double(one) / double(either) : 0;
}
} // namespace

TEST(SvgCorpus, IconsImportLikeTheReferenceRenderer)
{
    if (!QDir(kIcons).exists())
        GTEST_SKIP() << "librsvg2-tests not installed (" << kIcons << " is missing)";
    const QString rsvg = QStandardPaths::findExecutable("rsvg-convert");
    if (rsvg.isEmpty())
        GTEST_SKIP() << "rsvg-convert not found";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QStringList all = QDir(kIcons).entryList({"*.svg"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(all.isEmpty());
    const int step = qEnvironmentVariableIsSet("SVG_CORPUS_ALL")
                         ? 1
                         : std::max<int>(1, int((all.size() + kMaxFiles - 1) / kMaxFiles));
    QFile out("svg-corpus-results.tsv");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QTextStream table(&out);
    table << "file\tresult\tcoverage difference\n";
    int compared = 0;
    for (int i = 0; i < all.size(); i += step) {
        const QString path = QString(kIcons) + "/" + all[i];
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        if (f.size() > kMaxFileBytes) {
            table << all[i] << "\trefused: larger than the check reads\t\n";
            continue;
        }
        const QByteArray data = f.readAll();
        const QString reason = DropReason(data);
        if (!reason.isEmpty()) {
            table << all[i] << "\tdropped: " << reason << "\t\n";
            continue;
        }
        TRefPtr<TMSvgObj> tree = LoadSvgMetafile(data, GetSvgStreamDpi(data), true);
        if (!tree) {
            table << all[i] << "\trefused: the import gives no tree\t\n";
            ADD_FAILURE() << all[i].toStdString() << ": no tree";
            continue;
        }
        const QString png = tmp.filePath("ref.png");
        QProcess p;
        p.start(rsvg, {"-w", QString::number(kSide), "-h", QString::number(kSide), "-o", png, path});
        ASSERT_TRUE(p.waitForFinished(30000)) << all[i].toStdString();
        ASSERT_EQ(p.exitCode(), 0) << all[i].toStdString();
        const QImage ref = QImage(png).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(ref.size(), QSize(kSide, kSide)) << all[i].toStdString();
        const QImage ours = Ours(tree.Get());
        const double d = CoverageDifference(ref, ours);
        table << all[i] << "\tcompared\t" << QString::number(d, 'f', 4) << "\n";
        ++compared;
        if (qEnvironmentVariableIsSet("SVG_CORPUS_SAVE")) {
            ours.save(QString("/tmp/corpus-%1-ours.png").arg(all[i]));
            ref.save(QString("/tmp/corpus-%1-ref.png").arg(all[i]));
        }
        EXPECT_LE(d, kMaxCoverageDifference) << all[i].toStdString();
        // The comparison tells shapes apart: the same picture moved by half a unit of the icon's
        // sixteen (two pixels) is beyond the bound.
        QImage moved(ours.size(), ours.format());
        moved.fill(Qt::transparent);
        QPainter(&moved).drawImage(kSide / 64 + 1, 0, ours);
        EXPECT_GT(CoverageDifference(ref, moved), kMaxCoverageDifference) << all[i].toStdString() << " moved";
    }
    EXPECT_GT(compared, 0);
}
