// The import measured on real files nobody here wrote: every file of Debian's librsvg2-tests package
// whose name holds ".svg" is imported, drawn filled at a fixed size and compared pixel by pixel with
// rsvg-convert's picture of the same file at the same size. Each file ends as one of:
//   compared  - imported, and agrees with rsvg-convert within kMaxCoverageDifference;
//   dropped   - listed by hand in svg-corpus-dropped.tsv (next to this file) with the content the
//               import drops or reads its own way by design; the file must hold that content (or,
//               for "no reference", rsvg-convert must refuse it);
//   refused   - the import gives no tree; listed in the same table with the importer's reason, and
//               the importer's own line is written.
// A file that is none of these fails, and so does an entry that no longer holds (with
// SVG_CORPUS_ALL=1 also a dropped file that agrees anyway). Text, which the import drops, is left out
// of the copy rsvg-convert draws. Under CTest every file is imported (all refusals, crash and error
// files included) and every kCompareStep-th importable file in name order is compared;
// SVG_CORPUS_ALL=1 compares every file. The table of results goes to svg-corpus-results.tsv in the
// working folder (build/tests under CTest).
#include "render/canvas/RenderCanvas.h"
#include "support/Installed.h"
#include "text/SVGMetafileClassHelper.h"
#include "text/SvgImportNote.h"
#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

namespace {
const char* kRoot = "/usr/libexec/installed-tests/RSVG/fixtures";
constexpr int kSide = 64;
// Under CTest every kCompareStep-th file (in name order) that imports is compared.
constexpr int kCompareStep = 12;
// Share of the touched pixels that may be covered by one picture only.
constexpr double kMaxCoverageDifference = 0.02;

// Content the import drops or reads its own way by design: the reason's key in the table, the words
// written in the results, and the pattern the file must match to be dropped for it. "no reference"
// has no pattern: rsvg-convert must refuse the file.
const struct {
    const char* key;
    const char* words;
    const char* pattern;
} kReasons[] = {
    {"filter", "filters are not applied", "<(\\w+:)?filter[\\s>/]"},
    {"mask", "masks are not applied", "<(\\w+:)?mask[\\s>/]"},
    {"marker", "markers are not applied", "<(\\w+:)?marker[\\s>/]"},
    {"pattern", "patterns without a picture fill black", "<(\\w+:)?pattern[\\s>/]"},
    {"image", "pictures that are not embedded PNG or JPEG are not imported", "<(\\w+:)?image[\\s>/]"},
    {"clip path", "clip paths are kept on the nodes but not applied to the shapes", "clip-path\\s*[=:]"},
    {"gradient stroke", "strokes with a paint server are not kept (only solid strokes)",
     "stroke\\s*[=:]\\s*[\"']?\\s*url\\("},
    {"empty gradient", "a gradient without two stops fills black",
     "<(\\w+:)?(linear|radial)Gradient\\b[^>]*(/>|>\\s*</)"},
    {"nested svg", "inner svg elements are walked like groups (their viewport, view box and clip are not applied)",
     "<(\\w+:)?svg[\\s>][\\s\\S]*<(\\w+:)?svg[\\s>]"},
    {"switch", "switch elements are walked like groups (every child imports)", "<(\\w+:)?switch[\\s>]"},
    {"external reference", "references to other files are not followed",
     "xi:include|<(\\w+:)?use\\b[^>]*href\\s*=\\s*[\"'][^#\"']"},
    {"style rules", "style sheets are read up to the first rule beyond a plain .class or #id selector",
     "<(\\w+:)?style[\\s>]"},
    {"percent lengths", "a percentage in shape geometry is read as a plain number",
     "<(?!svg)(\\w+:)?\\w+\\s[^>]*\\s(x|y|width|height|cx|cy|r|rx|ry)\\s*=\\s*[\"']\\s*[-+0-9.]+%"},
    {"group opacity", "group opacity is not applied", "<(\\w+:)?g[^>]*[\\s;\"']opacity\\s*[=:]"},
    {"caps and joins", "stroke caps, joins and miter limits are not kept (every stroke joins round)",
     "stroke-(linecap|linejoin|miterlimit)\\s*[=:]"},
    {"dash offset", "dash offsets are not applied", "stroke-dashoffset\\s*[=:]"},
    {"stroke width",
     "stroke widths follow the import's own rule (width times the transform's diagonal "
     "length, halved; 1 mm when not given)",
     "stroke(-width)?\\s*[=:]"},
    {"no reference", "rsvg-convert refuses the file: there is no picture to compare with", nullptr},
};

struct TExpected {
    QString kind;   // "dropped" or "refused"
    QString reason; // a key of kReasons, or the importer's refusal kind
};

QHash<QString, TExpected> LoadExpected()
{
    QHash<QString, TExpected> map;
    QFile f(QStringLiteral(CORVANE_SVG_CORPUS_TABLE));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return map;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList cols = line.split('\t');
        if (cols.size() >= 3)
            map.insert(cols[0], {cols[1], cols[2]});
    }
    return map;
}

const char* ReasonWords(const QString& key, const char** pattern)
{
    for (const auto& r : kReasons)
        if (key == QLatin1String(r.key)) {
            *pattern = r.pattern;
            return r.words;
        }
    return nullptr;
}

QString RefusalKind(TSvgReadError e, const QByteArray& data)
{
    switch (e) {
    case TSvgReadError::Empty: return "empty";
    case TSvgReadError::TooLarge: return "too large";
    case TSvgReadError::TooComplex: return "too complex";
    default: return SvgTextToUtf8(data).toLower().contains("<svg") ? "damaged" : "not svg";
    }
}

// The file rsvg-convert draws: the file itself, or a copy without its text (and comments), which the
// import drops by design.
QString ReferenceInput(const QString& path, const QByteArray& data, const QTemporaryDir& tmp)
{
    static const QRegularExpression textElement("<(\\w+:)?text[\\s>/]");
    static const QRegularExpression textOrComment(
        "<!--.*?-->|<(\\w+:)?text\\b[^>]*/>|<(\\w+:)?text\\b.*?</(\\w+:)?text\\s*>",
        QRegularExpression::DotMatchesEverythingOption);
    const QString utf8 = QString::fromUtf8(SvgTextToUtf8(data));
    if (!utf8.contains(textElement))
        return path;
    const QString copy = tmp.filePath("without-text.svg");
    QFile w(copy);
    if (!w.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return path;
    w.write(QString(utf8).remove(textOrComment).toUtf8());
    return copy;
}

// rsvg-convert's exit code for the file drawn at kSide by kSide into png; -1 when it does not end.
int RunReference(const QString& rsvg, const QString& input, const QString& png)
{
    QFile::remove(png);
    QProcess p;
    p.start(rsvg, {"-w", QString::number(kSide), "-h", QString::number(kSide), "-o", png, input});
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QImage Reference(const QString& png) { return QImage(png).convertToFormat(QImage::Format_ARGB32_Premultiplied); }

// A length of the root in pixels (0 when not given, or a share of an unknown viewport).
double RootLength(const QString& tag, const char* name)
{
    const QRegularExpression re(QString("\\s%1\\s*=\\s*[\"']\\s*([-+0-9.eE]+)\\s*([a-z%]*)").arg(name));
    const QRegularExpressionMatch m = re.match(tag);
    if (!m.hasMatch())
        return 0;
    const double v = m.captured(1).toDouble();
    const QString u = m.captured(2);
    const double k = u.isEmpty() || u == "px" ? 1
                     : u == "mm"              ? 96 / 25.4
                     : u == "cm"              ? 960 / 25.4
                     : u == "in"              ? 96
                     : u == "pt"              ? 4.0 / 3
                     : u == "pc"              ? 16
                                              : 0;
    return v * k > 0 ? v * k : 0;
}

// The tree drawn as rsvg-convert -w -h draws the file: the view box (or the viewport from the origin)
// fitted whole and centred into the viewport that the root's width and height give, and the viewport
// stretched onto the square. The import's own size rule does not matter here: only the shapes do.
QImage Ours(const TMSvgObj* tree, const QByteArray& data)
{
    QImage img(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    const TRectF jvb = tree->JobViewBounds(), vb = tree->ViewBounds();
    if (!(jvb.Width() > 0 && vb.Width() > 0 && vb.Height() > 0))
        return img;
    const QString text = QString::fromUtf8(SvgTextToUtf8(data));
    const int at = text.indexOf("<svg");
    const QString tag = at < 0 ? QString() : text.mid(at, text.indexOf('>', at) - at);
    const bool hasBox = tag.contains(QRegularExpression("\\sviewBox\\s*=", QRegularExpression::CaseInsensitiveOption));
    double W = RootLength(tag, "width"), H = RootLength(tag, "height");
    const TRectF box = hasBox ? vb : TRectF(0, 0, float(W > 0 ? W : 100), float(H > 0 ? H : 100));
    if (W <= 0)
        W = box.Width();
    if (H <= 0)
        H = box.Height();
    const double s = jvb.Width() / vb.Width(); // millimetres per user unit in the tree
    const double k = std::min(W / box.Width(), H / box.Height());
    TRenderCanvas canvas(&img);
    TMatrix m;
    m.m11 = float(k / s * kSide / W);
    m.m22 = float(k / s * kSide / H);
    m.m31 = float(((vb.Left - box.Left) * k + (W - box.Width() * k) / 2) * kSide / W);
    m.m32 = float(((vb.Top - box.Top) * k + (H - box.Height() * k) / 2) * kSide / H);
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

QImage Moved(const QImage& a)
{
    QImage moved(a.size(), a.format());
    moved.fill(Qt::transparent);
    QPainter(&moved).drawImage(2, 0, a);
    return moved;
}
} // namespace

TEST(SvgCorpus, EveryFileIsComparedDroppedOrRefused)
{
    if (!QDir(kRoot).exists())
        CORVANE_NOT_INSTALLED("librsvg2-tests not installed (" << kRoot << " is missing)");
    const QString rsvg = QStandardPaths::findExecutable("rsvg-convert");
    if (rsvg.isEmpty())
        CORVANE_NOT_INSTALLED("rsvg-convert not found");
    const QHash<QString, TExpected> expected = LoadExpected();
    ASSERT_FALSE(expected.isEmpty()) << CORVANE_SVG_CORPUS_TABLE;
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());

    QStringList all;
    QDirIterator it(kRoot, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).fileName().contains(".svg", Qt::CaseInsensitive))
            all << QDir(kRoot).relativeFilePath(path);
    }
    all.sort();
    ASSERT_FALSE(all.isEmpty());
    for (auto e = expected.begin(); e != expected.end(); ++e)
        EXPECT_TRUE(all.contains(e.key())) << e.key().toStdString() << " is listed but not installed";

    const bool compareAll = qEnvironmentVariableIsSet("SVG_CORPUS_ALL");
    QFile out("svg-corpus-results.tsv");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QTextStream table(&out);
    table << "file\tresult\tcoverage difference\treason\n";
    int compared = 0, importable = 0, telling = 0;
    for (const QString& name : all) {
        const std::string sname = name.toStdString();
        const QString path = QString(kRoot) + "/" + name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << sname;
        const QByteArray data = f.readAll();
        const auto ex = expected.constFind(name);

        TSvgReadError error = TSvgReadError::None;
        TRefPtr<TMSvgObj> tree = LoadSvgMetafile(data, GetSvgStreamDpi(data), true, nullptr, &error);
        if (!tree) {
            const QString kind = RefusalKind(error, data);
            table << name << "\trefused\t\t" << SvgNothingImportsNote(data, nullptr, false) << " (" << kind << ")\n";
            EXPECT_TRUE(ex != expected.constEnd() && ex->kind == "refused" && ex->reason == kind)
                << sname << ": refused (" << kind.toStdString() << ") unexpectedly";
            continue;
        }
        if (ex != expected.constEnd() && ex->kind == "refused") {
            ADD_FAILURE() << sname << ": listed as refused, but imports";
            continue;
        }
        if (ex != expected.constEnd()) {
            const char* pattern = nullptr;
            const char* words = ReasonWords(ex->reason, &pattern);
            EXPECT_TRUE(ex->kind == "dropped" && words)
                << sname << ": unknown entry " << ex->kind.toStdString() << " / " << ex->reason.toStdString();
            if (!words)
                continue;
            // A drop names content the file holds, or a file the reference renderer refuses.
            const QString png = tmp.filePath("ref.png");
            if (pattern) {
                EXPECT_TRUE(QString::fromUtf8(SvgTextToUtf8(data)).contains(QRegularExpression(pattern)))
                    << sname << ": dropped for " << words << ", which it does not hold";
                // And it is needed: the whole set shows that the file does not agree.
                if (compareAll && RunReference(rsvg, ReferenceInput(path, data, tmp), png) == 0) {
                    const double d = CoverageDifference(Reference(png), Ours(tree.Get(), data));
                    EXPECT_GT(d, kMaxCoverageDifference) << sname << ": dropped, but agrees (compare it)";
                    table << name << "\tdropped\t" << QString::number(d, 'f', 4) << "\t" << words << "\n";
                    continue;
                }
            } else {
                EXPECT_NE(RunReference(rsvg, ReferenceInput(path, data, tmp), png), 0)
                    << sname << ": rsvg-convert draws it";
            }
            table << name << "\tdropped\t\t" << words << "\n";
            continue;
        }
        if (!compareAll && importable++ % kCompareStep != 0) {
            table << name << "\timported\t\tnot compared in this run (SVG_CORPUS_ALL=1 compares)\n";
            continue;
        }
        const QString png = tmp.filePath("ref.png");
        if (RunReference(rsvg, ReferenceInput(path, data, tmp), png) != 0) {
            table << name << "\tfailed\t\trsvg-convert draws nothing\n";
            ADD_FAILURE() << sname << ": rsvg-convert fails, but the file imports";
            continue;
        }
        const QImage ref = Reference(png);
        ASSERT_EQ(ref.size(), QSize(kSide, kSide)) << sname;
        const QImage ours = Ours(tree.Get(), data);
        const double d = CoverageDifference(ref, ours);
        const bool agrees = d <= kMaxCoverageDifference;
        // Where the reference moved by two pixels is beyond the bound, the comparison tells shapes apart.
        const bool tells = CoverageDifference(ref, Moved(ref)) > kMaxCoverageDifference;
        table << name << "\t" << (agrees ? "compared" : "differs") << "\t" << QString::number(d, 'f', 4) << "\t"
              << (tells ? "" : "too little drawn to tell a move of two pixels") << "\n";
        ++compared;
        if (qEnvironmentVariableIsSet("SVG_CORPUS_SAVE")) {
            const QString base = QString(name).replace('/', '_');
            QImage pair(2 * kSide + 4, kSide, QImage::Format_ARGB32);
            pair.fill(Qt::white);
            QPainter pp(&pair);
            pp.drawImage(0, 0, ours);
            pp.drawImage(kSide + 4, 0, ref);
            pp.end();
            pair.scaled(pair.size() * 3).save(QString("/tmp/corpus-%1.png").arg(base));
        }
        EXPECT_TRUE(agrees) << sname << ": " << d;
        // There, the import's picture moved by two pixels is beyond the bound as well.
        if (tells) {
            ++telling;
            EXPECT_GT(CoverageDifference(ref, Moved(ours)), kMaxCoverageDifference) << sname << " moved";
        }
    }
    EXPECT_GT(compared, 0);
    EXPECT_GT(telling, 0);
}
