// Traces line art and text of 1, 4 and 16 megapixels and real pictures from Debian packages with the
// trace model on one thread and with libpotrace (potrace_trace) in the same process, on the same grey
// bitmap with settings alike: potrace's bitmap is the trace's grey rows thresholded at our tolerance,
// and its speckle filter drops what our minimum contour area drops. Each row: the least wall time of
// interleaved runs and the instructions of one trace (the processor's counter for the calling thread;
// where the machine does not give it, each trace once under callgrind), the ratios, the closed
// outlines, the ink of the drawn outlines and how far it is from the picture's ink.
// Usage: trace_bench [runs] [picture]   (3 runs; a picture name such as "text 4" or "dh-tree" runs
// only the pictures whose name starts with it)
//        trace_bench --count corvane|potrace|potrace-all <picture> <tolerance>   (one trace for
//        callgrind; potrace-all: potrace without its speckle filter, so that it fits every path as
//        ours smooths every contour before its minimum area drops some)
//        trace_bench --fingerprint <picture> <tolerance>   (a hash of the bits of every traced node,
//        before and after the filters, to check that speed work leaves the outlines alone)
//        trace_bench --points <picture> <tolerance>   (the boundary's points, ours and potrace's, by
//        fragment length, with the smoothing's instructions per point of each length under callgrind)
#include "platform/gui/PathDataQt.h"
#include "tracing/ContourImageClass.h"
#include "tracing/ContourImageTracer.h"
#include "tracing/ContourTraceModel.h"
#include "tracing/ByteMap.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <thread>

#if defined(CORVANE_HAVE_POTRACE)
#include <potracelib.h>
#endif
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif
#include "InstructionCounter.h"

namespace {
// Settings compared: our tolerance (128 mid-grey, 16 the wizard's default); potrace's bitmap is
// the grey above it, and its speckle filter drops paths of up to 99 pixels as our 100 square
// pixels minimum contour area does (areas of pixel paths are whole).
const int kTols[] = {128, 16};
const int kLikeTurd = int(std::ceil(TContourTraceModel::kAutoMinArea)) - 1;

// Rings, stars, wavy strokes and blocks with holes, in cells of 620 x 580 pixels.
QImage LineArt(int w, int h)
{
    QImage im(w, h, QImage::Format_ARGB32);
    im.fill(Qt::white);
    QPainter p(&im);
    p.setRenderHint(QPainter::Antialiasing);
    std::mt19937 rng(2026);
    std::uniform_real_distribution<double> u(0, 1);
    p.setPen(QPen(Qt::black, 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (int cy = 0; cy < (h + 579) / 580; ++cy)
        for (int cx = 0; cx < (w + 619) / 620; ++cx) {
            const QPointF c(310 + cx * 620, 290 + cy * 580);
            const int kind = (cx + cy) % 4;
            QPainterPath path;
            if (kind == 0) {
                path.addEllipse(c, 230, 230);
                // Drawn in a set order (GCC's order of the arguments, so the picture stays as it was):
                // arguments of one call may be evaluated in any order, which made the picture differ
                // between compilers.
                const double ry = 120 + 60 * u(rng);
                const double rx = 120 + 60 * u(rng);
                path.addEllipse(c, rx, ry);
                path.setFillRule(Qt::OddEvenFill);
                p.fillPath(path, Qt::black);
            } else if (kind == 1) {
                const int n = 5 + int(u(rng) * 4);
                for (int i = 0; i < 2 * n; ++i) {
                    const double a = M_PI * i / n, r = (i % 2) ? 100 : 240;
                    const QPointF q = c + QPointF(r * std::cos(a), r * std::sin(a));
                    i ? path.lineTo(q) : path.moveTo(q);
                }
                path.closeSubpath();
                p.fillPath(path, Qt::black);
            } else if (kind == 2) {
                path.moveTo(c + QPointF(-240, 0));
                for (int i = 1; i <= 24; ++i)
                    path.lineTo(c + QPointF(-240 + 20 * i, 160 * std::sin(i * 0.6 + u(rng))));
                p.strokePath(path, p.pen());
            } else {
                path.addRoundedRect(QRectF(c - QPointF(230, 200), QSizeF(460, 400)), 60, 60);
                for (int i = 0; i < 3; ++i)
                    path.addRect(QRectF(c + QPointF(-180 + 130 * i, -120), QSizeF(90, 240)));
                path.setFillRule(Qt::OddEvenFill);
                p.fillPath(path, Qt::black);
            }
        }
    return im;
}

// Lines of words of random lengths in a 36-pixel sans face (about 9 points at 300 dpi), with
// headings in a larger serif face every twelve lines.
QImage TextPage(int w, int h)
{
    QImage im(w, h, QImage::Format_ARGB32);
    im.fill(Qt::white);
    QPainter p(&im);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::black);
    std::mt19937 rng(55);
    std::uniform_int_distribution<int> len(1, 9), letter(0, 25);
    QFont body(QStringLiteral("DejaVu Sans"));
    body.setPixelSize(36);
    QFont head(QStringLiteral("DejaVu Serif"));
    head.setPixelSize(64);
    head.setBold(true);
    int line = 0;
    for (double y = 80; y < h - 40; ++line) {
        const bool heading = line % 12 == 0;
        p.setFont(heading ? head : body);
        QString text;
        while (text.size() < w / (heading ? 40 : 21)) {
            const int n = len(rng);
            for (int i = 0; i < n; ++i)
                text += QChar(QLatin1Char(char((i == 0 && heading ? 'A' : 'a') + letter(rng))));
            text += QLatin1Char(' ');
        }
        p.drawText(QPointF(60, y), text);
        y += heading ? 96 : 46;
    }
    return im;
}

// Documentation diagrams, plots and icons that Debian packages install; missing ones are skipped.
const char* const kRealPictures[] = {
    "/usr/share/doc/valgrind/html/images/dh-tree.png",
    "/usr/share/doc/valgrind/html/images/kcachegrind_xtree.png",
    "/usr/share/info/gnupg-module-overview.png",
    "/usr/share/doc/python3-pip/html/topics/deps.png",
    "/usr/share/doc/nodejs/contributing/doc_img/compare-boxplot.png",
    "/usr/share/doc/nodejs/contributing/doc_img/scatter-plot.png",
    "/usr/share/icons/Adwaita/512x512/places/folder-pictures.png",
    "/usr/share/icons/Adwaita/256x256/places/user-trash.png",
    "/usr/share/doc/nodejs/contributing/doc_img/youtube-stream-analytics.png",
    "/usr/share/qt6/doc/global/template/images/sprites-combined.png",
    "/usr/share/icons/Adwaita/512x512/devices/camera-web.png",
};

struct Picture {
    QString name;
    bool real = false;
    QImage im;
};

std::vector<Picture> Pictures(const QString& only, bool make)
{
    std::vector<Picture> out;
    for (const QString& kind : {QStringLiteral("line art"), QStringLiteral("text")})
        for (const int mp : {1, 4, 16}) {
            Picture p;
            p.name = QStringLiteral("%1 %2 MP").arg(kind).arg(mp);
            if (!p.name.startsWith(only))
                continue;
            const int h = int(std::lround(std::sqrt(mp * 1e6 * 4 / 3))), w = int(std::lround(mp * 1e6 / h));
            if (make)
                p.im = kind == QStringLiteral("text") ? TextPage(w, h) : LineArt(w, h);
            out.push_back(std::move(p));
        }
    for (const char* path : kRealPictures) {
        Picture p;
        p.name = QFileInfo(QString::fromUtf8(path)).completeBaseName();
        p.real = true;
        if (!p.name.startsWith(only) || !QFileInfo::exists(QString::fromUtf8(path)))
            continue;
        p.im = QImage(QString::fromUtf8(path)).convertToFormat(QImage::Format_ARGB32);
        if (!p.im.isNull())
            out.push_back(std::move(p));
    }
    return out;
}

// The picture of that name, or one cell of line art ("line art 4 MP cell 2 1": column 2, row 1,
// cut out where the picture has it): none when there is no such picture.
std::vector<Picture> OnePicture(const QString& name)
{
    const int cell = name.indexOf(QStringLiteral(" cell "));
    const QString base = cell < 0 ? name : name.left(cell);
    std::vector<Picture> pics = Pictures(base, true);
    auto it = std::find_if(pics.begin(), pics.end(), [&](const Picture& p) { return p.name == base; });
    if (it == pics.end())
        return {};
    Picture p = std::move(*it);
    if (cell >= 0) {
        const QStringList xy = name.mid(cell + 6).split(QLatin1Char(' '));
        if (xy.size() != 2 || p.real)
            return {};
        const QRect r = QRect(xy[0].toInt() * 620, xy[1].toInt() * 580, 620, 580).intersected(p.im.rect());
        if (r.isEmpty())
            return {};
        p.im = p.im.copy(r);
        p.name = name;
    }
    std::vector<Picture> out;
    out.push_back(std::move(p));
    return out;
}

// The grey rows the trace reads (alpha, or darkness over white), one byte per pixel.
TByteMap GreyOf(const QImage& im)
{
    TByteMap g(im.width(), im.height());
    TContourImage32 ci(im, false, -1);
    ci.LoadGrayData(g, 0, true, nullptr);
    return g;
}

// One trace of ours: the model's trace and smoothing (with its filter) on the calling thread.
std::unique_ptr<TContourTraceModel> TraceOurs(const QImage& im, int tol)
{
    auto m = std::make_unique<TContourTraceModel>();
    m->CurrTol255 = uint8_t(tol);
    m->Workers = 1;
    m->SetSrcBM(im);
    if (!m->PerformTrace() || !m->PerformSmooth())
        return nullptr;
    return m;
}

#if defined(CORVANE_HAVE_POTRACE)
struct TPotraceResult {
    potrace_state_t* st = nullptr;
    TPotraceResult() = default;
    TPotraceResult(const TPotraceResult&) = delete;
    TPotraceResult& operator=(const TPotraceResult&) = delete;
    ~TPotraceResult()
    {
        if (st)
            potrace_state_free(st);
    }
};

// One potrace trace: its bitmap from the grey rows (ink where the grey exceeds tol, as our
// threshold), then potrace_trace with the speckle filter alike (or turd).
void TracePotrace(const TByteMap& grey, int tol, TPotraceResult& r, int turd = kLikeTurd)
{
    const int w = grey.Width(), h = grey.Height();
    constexpr int kBits = int(sizeof(potrace_word) * 8);
    const int dy = (w + kBits - 1) / kBits;
    std::vector<potrace_word> map(size_t(dy) * size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = grey.Row(y);
        potrace_word* d = map.data() + size_t(y) * size_t(dy);
        for (int x = 0; x < w; ++x)
            if (s[x] > tol)
                d[x / kBits] |= potrace_word(1) << (kBits - 1 - x % kBits);
    }
    potrace_bitmap_t bm{w, h, dy, map.data()};
    potrace_param_t* param = potrace_param_default();
    param->turdsize = turd;
    r.st = potrace_trace(param, &bm);
    potrace_param_free(param);
}

QPainterPath PotracePath(const potrace_state_t* st, long& curves)
{
    QPainterPath all;
    all.setFillRule(Qt::OddEvenFill);
    if (!st || st->status != POTRACE_STATUS_OK)
        return all;
    for (const potrace_path_t* p = st->plist; p; p = p->next) {
        const potrace_curve_t& c = p->curve;
        if (c.n == 0)
            continue;
        ++curves;
        auto pt = [](const potrace_dpoint_t& q) { return QPointF(q.x, q.y); };
        all.moveTo(pt(c.c[c.n - 1][2]));
        for (int i = 0; i < c.n; ++i) {
            if (c.tag[i] == POTRACE_CURVETO) {
                all.cubicTo(pt(c.c[i][0]), pt(c.c[i][1]), pt(c.c[i][2]));
            } else {
                all.lineTo(pt(c.c[i][1]));
                all.lineTo(pt(c.c[i][2]));
            }
        }
        all.closeSubpath();
    }
    return all;
}
#endif

QPainterPath OurPath(const TContourTraceModel* m, long& curves)
{
    QPainterPath all;
    all.setFillRule(Qt::WindingFill);
    if (!m || !m->AutoGeos())
        return all;
    for (int i = 0; i < m->AutoGeos()->GeoCount(); ++i) {
        const TGeoCurve* g = m->AutoGeos()->GetGeoCurve(i);
        curves += g->ContourCount();
        all.addPath(PathDataToPainterPath(*g->BuildPath(0.1f, nullptr), true));
    }
    return all;
}

// Inked pixels of the drawn outlines and the pixels where they differ from the picture's ink
// (grey above the tolerance).
struct TInk {
    long ink = 0, diff = 0;
};

TInk InkOf(const QPainterPath& path, const TByteMap& grey, int tol)
{
    QImage im(grey.Width(), grey.Height(), QImage::Format_Grayscale8);
    im.fill(255);
    {
        QPainter p(&im);
        p.fillPath(path, Qt::black);
    }
    TInk r;
    for (int y = 0; y < im.height(); ++y) {
        const uchar* d = im.constScanLine(y);
        const uint8_t* g = grey.Row(y);
        for (int x = 0; x < im.width(); ++x) {
            const bool got = d[x] < 128, want = g[x] > tol;
            r.ink += got;
            r.diff += got != want;
        }
    }
    return r;
}

long PictureInk(const TByteMap& grey, int tol)
{
    long n = 0;
    for (int y = 0; y < grey.Height(); ++y)
        for (int x = 0; x < grey.Width(); ++x)
            n += grey.Row(y)[x] > tol;
    return n;
}

// Instructions of one trace under callgrind (this program again, collecting only the trace); 0
// where valgrind is missing or the run fails.
uint64_t CallgrindCount(const QString& self, const QString& tracer, const QString& picture, int tol,
                        const QString& dir)
{
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty())
        return 0;
    const QString out = dir + QStringLiteral("/cg.%1.out").arg(qHash(tracer + picture + QString::number(tol)));
    QProcess p;
    p.start(valgrind, {QStringLiteral("--tool=callgrind"), QStringLiteral("--collect-atstart=no"),
                       QStringLiteral("--callgrind-out-file=") + out, self, QStringLiteral("--count"), tracer,
                       picture, QString::number(tol)});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return 0;
    QFile f(out);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    uint64_t n = 0;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        if (line.startsWith("totals:") || line.startsWith("summary:"))
            n = line.mid(line.indexOf(':') + 1).trimmed().toULongLong();
    }
    return n;
}

int CountOnce(const QString& tracer, const QString& picture, int tol)
{
    std::vector<Picture> pics = OnePicture(picture);
    auto it = pics.begin();
    if (it == pics.end())
        return 2;
#if defined(CORVANE_HAVE_POTRACE)
    const TByteMap grey = GreyOf(it->im);
    TPotraceResult pr;
#endif
#if defined(CALLGRIND_TOGGLE_COLLECT)
    CALLGRIND_TOGGLE_COLLECT;
#endif
    bool ok = false;
    if (tracer == QStringLiteral("corvane")) {
        ok = TraceOurs(it->im, tol) != nullptr;
    } else {
#if defined(CORVANE_HAVE_POTRACE)
        TracePotrace(grey, tol, pr, tracer == QStringLiteral("potrace-all") ? 0 : kLikeTurd);
        ok = pr.st != nullptr;
#endif
    }
#if defined(CALLGRIND_TOGGLE_COLLECT)
    CALLGRIND_TOGGLE_COLLECT;
#endif
    return ok ? 0 : 1;
}

// FNV-1a over the bits of every node (point, type, weight) of every curve.
uint64_t NodeHash(const TCompoundGeo* cg)
{
    uint64_t h = 1469598103934665603ull;
    auto add = [&h](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            h = (h ^ static_cast<const uint8_t*>(p)[i]) * 1099511628211ull;
    };
    const int32_t count = cg ? cg->GeoCount() : -1;
    add(&count, sizeof(count));
    for (int32_t i = 0; cg && i < cg->GeoCount(); ++i) {
        const TGeoCurve* g = cg->GetGeoCurve(i);
        const int32_t nodes = g->NodeCount();
        add(&nodes, sizeof(nodes));
        for (int32_t n = 0; n < nodes; ++n) {
            const TCurvePt* c = g->GetNode(n);
            const int32_t ct = int32_t(c->ct), w = int32_t(c->w);
            add(&c->Pt.X, sizeof(c->Pt.X)), add(&c->Pt.Y, sizeof(c->Pt.Y)), add(&ct, sizeof(ct)), add(&w, sizeof(w));
        }
    }
    return h;
}

int Fingerprint(const QString& picture, int tol)
{
    std::vector<Picture> pics = OnePicture(picture);
    auto it = pics.begin();
    if (it == pics.end())
        return 2;
    auto m = TraceOurs(it->im, tol);
    if (!m || !m->Tracer() || m->Tracer()->ImageGeos.empty())
        return 1;
    QTextStream(stdout) << picture << " tol " << tol << ": all "
                        << QString::number(NodeHash(m->Tracer()->ImageGeos.front().Get()), 16) << " kept "
                        << QString::number(NodeHash(m->AutoGeos()), 16) << '\n';
    return 0;
}

QString Num(double v, int prec) { return v < 0 ? QStringLiteral("-") : QString::number(v, 'f', prec); }

// Fragments by their chain's points (grid steps at the trace's level): counts, points and the
// conic reducer's merge tries of each band; under callgrind each band's smoothing is dumped on its
// own ("band <k>"). Potrace's boundary: the pixel edges between ink and background (the length of
// every path it walks), and the paths it keeps.
int Points(const QString& picture, int tol)
{
    std::vector<Picture> pics = OnePicture(picture);
    auto it = pics.begin();
    if (it == pics.end())
        return 2;
    auto m = TraceOurs(it->im, tol);
    if (!m || !m->Tracer() || m->Tracer()->ImageFrags.empty())
        return 1;
    TContourImageTracer& tr = *m->Tracer();
    const TFragList& fl = *tr.ImageFrags.front();
    const int bands[] = {0, 64, 100, 250, 500, 1000, 2000, 4000, 8000, 1 << 30};
    const int nb = int(std::size(bands)) - 1;
    std::vector<long> count(size_t(nb), 0), pts(size_t(nb), 0), tries(size_t(nb), 0), small(size_t(nb), 0),
        smallPts(size_t(nb), 0);
    QTextStream o(stdout);
    const float vs = 1.0f / float(tr.TraceLevel);
    const TPointF sa = tr.ShiftAdjust();
    long all = 0;
    for (int b = 0; b < nb; ++b) {
        TRealContourSmoother s = tr.RCS();
#if defined(CALLGRIND_TOGGLE_COLLECT)
        CALLGRIND_TOGGLE_COLLECT;
#endif
        for (int32_t i = 0; i < fl.GetFinalCount(); ++i) {
            const TFragment* f = fl.GetFinalFrag(i);
            const int len = f->GetLength();
            if (len < bands[b] || len >= bands[b + 1])
                continue;
            auto rf = tr.BuildRealFrag(f, vs, sa.X, sa.Y);
            // The area the chain itself encloses (source pixels), against the minimum area.
            double twiceArea = 0;
            for (size_t k = 0; k + 1 < rf->FRawPts.size(); ++k)
                twiceArea += double(rf->FRawPts[k].X) * rf->FRawPts[k + 1].Y - double(rf->FRawPts[k + 1].X) * rf->FRawPts[k].Y;
            TContourImageTracer::SmoothQRSplines(s, rf.get());
            ++count[size_t(b)];
            pts[size_t(b)] += len;
            if (std::fabs(twiceArea) / 2 < TContourTraceModel::kAutoMinArea)
                ++small[size_t(b)], smallPts[size_t(b)] += len;
        }
#if defined(CALLGRIND_TOGGLE_COLLECT)
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(QByteArray("band " + QByteArray::number(b)).constData());
#endif
        tries[size_t(b)] = long(s.MergeTries());
        all += pts[size_t(b)];
    }
    o << picture << " tol " << tol << ": level " << tr.TraceLevel << ", " << fl.GetFinalCount() << " fragments, "
      << all << " points (grid steps)\n";
    for (int b = 0; b < nb; ++b)
        if (count[size_t(b)])
            o << "  band " << b << " [" << bands[b] << ", " << (b + 1 < nb ? QString::number(bands[b + 1]) : "-")
              << "): " << count[size_t(b)] << " fragments, " << pts[size_t(b)] << " points, merge tries "
              << tries[size_t(b)] << " (" << Num(double(tries[size_t(b)]) / double(pts[size_t(b)]), 3)
              << " a point); under the minimum area: " << small[size_t(b)] << " fragments, " << smallPts[size_t(b)]
              << " points\n";
#if defined(CORVANE_HAVE_POTRACE)
    const TByteMap grey = GreyOf(it->im);
    long edges = 0;
    auto ink = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < grey.Width() && y < grey.Height() && grey.Row(y)[x] > tol;
    };
    for (int y = 0; y <= grey.Height(); ++y)
        for (int x = 0; x <= grey.Width(); ++x)
            edges += (ink(x, y) != ink(x - 1, y)) + (ink(x, y) != ink(x, y - 1));
    TPotraceResult pr;
    TracePotrace(grey, tol, pr);
    long paths = 0;
    for (const potrace_path_t* p = pr.st ? pr.st->plist : nullptr; p; p = p->next)
        ++paths;
    o << "  potrace: " << edges << " pixel edges on the boundary, " << paths << " paths kept\n";
#endif
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    if (argc == 5 && QByteArray(argv[1]) == "--count")
        return CountOnce(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toInt());
    if (argc == 4 && QByteArray(argv[1]) == "--fingerprint")
        return Fingerprint(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    if (argc == 4 && QByteArray(argv[1]) == "--points")
        return Points(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    QTextStream o(stdout);
#if !defined(CORVANE_HAVE_POTRACE)
    o << "libpotrace not found: install libpotrace-dev (scripts/setup.sh --tests) for the comparison\n";
    return 0;
#else
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 3;
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    std::vector<Picture> pics = Pictures(only, true);
    TInstructionCounter counter;
    struct Row {
        const Picture* pic = nullptr;
        int tol = 0;
        TByteMap grey;
        double cvMs = 1e300, ptMs = 1e300;
        uint64_t cvIns = 0, ptIns = 0;
        long cvCurves = 0, ptCurves = 0, pictureInk = 0;
        TInk cv, pt;
    };
    std::vector<Row> rows;
    for (const Picture& p : pics)
        for (int tol : kTols) {
            Row r;
            r.pic = &p;
            r.tol = tol;
            r.grey = GreyOf(p.im);
            r.pictureInk = PictureInk(r.grey, tol);
            // Outlines once, for the counts and the ink.
            auto m = TraceOurs(p.im, tol);
            r.cv = InkOf(OurPath(m.get(), r.cvCurves), r.grey, tol);
            TPotraceResult pr;
            TracePotrace(r.grey, tol, pr);
            r.pt = InkOf(PotracePath(pr.st, r.ptCurves), r.grey, tol);
            rows.push_back(std::move(r));
        }
    auto least = [](uint64_t a, uint64_t b) { return a == 0 ? b : std::min(a, b); };
    for (int run = 0; run < runs; ++run)
        for (Row& r : rows) {
            QElapsedTimer t;
            counter.Start();
            t.start();
            const bool ok = TraceOurs(r.pic->im, r.tol) != nullptr;
            const double cvMs = double(t.nsecsElapsed()) / 1e6;
            const uint64_t cvIns = counter.Stop();
            TPotraceResult pr;
            counter.Start();
            t.start();
            TracePotrace(r.grey, r.tol, pr);
            const double ptMs = double(t.nsecsElapsed()) / 1e6;
            const uint64_t ptIns = counter.Stop();
            if (ok)
                r.cvMs = std::min(r.cvMs, cvMs), r.cvIns = least(r.cvIns, cvIns);
            if (pr.st)
                r.ptMs = std::min(r.ptMs, ptMs), r.ptIns = least(r.ptIns, ptIns);
        }
    QString insSource = QStringLiteral("the processor's instruction counter (user space, calling thread)");
    if (!counter.Works()) {
        // No counter here: each trace once under callgrind, a few at a time.
        QTemporaryDir tmp;
        const QString self = QCoreApplication::applicationFilePath();
        if (QStandardPaths::findExecutable(QStringLiteral("valgrind")).isEmpty()) {
            insSource = QStringLiteral("none (no instruction counter and no valgrind: wall time only)");
        } else {
            insSource = QStringLiteral("callgrind (one run of each trace)");
            const int jobs = std::max(1, qEnvironmentVariableIntValue("CORVANE_JOBS"));
            std::vector<std::pair<Row*, bool>> work;
            for (Row& r : rows)
                work.push_back({&r, true}), work.push_back({&r, false});
            // Largest first, so that the long runs overlap.
            std::stable_sort(work.begin(), work.end(), [](const auto& a, const auto& b) {
                return qint64(a.first->grey.Width()) * a.first->grey.Height() >
                       qint64(b.first->grey.Width()) * b.first->grey.Height();
            });
            std::atomic<size_t> next{0};
            std::vector<std::thread> threads;
            for (int j = 0; j < std::min<int>(jobs > 1 ? jobs : 4, int(work.size())); ++j)
                threads.emplace_back([&] {
                    for (size_t i; (i = next.fetch_add(1)) < work.size();) {
                        Row& r = *work[i].first;
                        const bool ours = work[i].second;
                        const uint64_t n =
                            CallgrindCount(self, ours ? QStringLiteral("corvane") : QStringLiteral("potrace"),
                                           r.pic->name, r.tol, tmp.path());
                        (ours ? r.cvIns : r.ptIns) = n;
                    }
                });
            for (std::thread& t : threads)
                t.join();
        }
    }
    o << "Tracing beside libpotrace " << potrace_version() << " in this process, on the same grey rows, one thread\n"
      << "settings: our tolerance / potrace's bitmap = grey above it, speckle filter -t " << kLikeTurd
      << " as our minimum contour area of " << TContourTraceModel::kAutoMinArea << " square pixels\n"
      << "ms: least of " << runs << " interleaved runs; instructions (M): " << insSource << "\n"
      << "ratio: ours over potrace (instructions where counted, else wall time); curves: closed outlines;\n"
      << "ink: inked pixels of the drawn outlines, ours over potrace; diff: pixels differing from the picture's\n"
      << "ink (grey above the tolerance), in % of that ink\n";
    const QString header = QStringLiteral("%1  %2  %3  %4  %5  %6  %7  %8  %9  %10  %11  %12\n")
                               .arg(QStringLiteral("picture"), -26)
                               .arg(QStringLiteral("tol"), 3)
                               .arg(QStringLiteral("ours ms"), 9)
                               .arg(QStringLiteral("potrace ms"), 10)
                               .arg(QStringLiteral("ours M"), 9)
                               .arg(QStringLiteral("potrace M"), 9)
                               .arg(QStringLiteral("ratio"), 6)
                               .arg(QStringLiteral("wall"), 6)
                               .arg(QStringLiteral("curves o/p"), 13)
                               .arg(QStringLiteral("ink"), 6)
                               .arg(QStringLiteral("diff% o/p"), 11)
                               .arg(QStringLiteral("kind"), 4);
    o << header;
    std::vector<double> realRatios[2];
    double worst = 0;
    for (const Row& r : rows) {
        const bool counted = r.cvIns > 0 && r.ptIns > 0;
        const double wall = r.cvMs / r.ptMs;
        const double ratio = counted ? double(r.cvIns) / double(r.ptIns) : wall;
        worst = std::max(worst, ratio);
        if (r.pic->real)
            realRatios[r.tol == kTols[0] ? 0 : 1].push_back(ratio);
        const double inkRatio = double(r.cv.ink) / double(std::max(1L, r.pt.ink));
        const double pictureInk = double(std::max(1L, r.pictureInk));
        o << QStringLiteral("%1  %2  %3  %4  %5  %6  %7  %8  %9  %10  %11  %12\n")
                 .arg(QStringLiteral("%1 %2x%3").arg(r.pic->name).arg(r.pic->im.width()).arg(r.pic->im.height()), -26)
                 .arg(r.tol, 3)
                 .arg(Num(r.cvMs, 1), 9)
                 .arg(Num(r.ptMs, 1), 10)
                 .arg(r.cvIns ? Num(double(r.cvIns) / 1e6, 1) : QStringLiteral("-"), 9)
                 .arg(r.ptIns ? Num(double(r.ptIns) / 1e6, 1) : QStringLiteral("-"), 9)
                 .arg(Num(ratio, 2), 6)
                 .arg(Num(wall, 2), 6)
                 .arg(QStringLiteral("%1/%2").arg(r.cvCurves).arg(r.ptCurves), 13)
                 .arg(Num(inkRatio, 3), 6)
                 .arg(Num(100.0 * double(r.cv.diff) / pictureInk, 1) + QLatin1Char('/') +
                          Num(100.0 * double(r.pt.diff) / pictureInk, 1),
                      11)
                 .arg(r.pic->real ? QStringLiteral("real") : QStringLiteral("made"), 4);
    }
    for (int k = 0; k < 2; ++k) {
        std::vector<double>& v = realRatios[k];
        if (v.empty())
            continue;
        std::sort(v.begin(), v.end());
        o << "real pictures at tolerance " << kTols[k] << ": median ratio " << Num(v[v.size() / 2], 2) << ", range "
          << Num(v.front(), 2) << " - " << Num(v.back(), 2) << " over " << v.size() << " pictures\n";
    }
    o << "largest ratio of all rows: " << Num(worst, 2) << " (goal <= 2)\n";
    return 0;
#endif
}
