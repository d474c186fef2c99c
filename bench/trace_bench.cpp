// Traces an A4 page at 300 dpi of line art and a noisy scan of it with the trace model and with
// potrace (when installed), and prints time, segment count and the area difference against the
// clean art side by side. Then the same two pages and text and line art of 1, 4 and 16 megapixels:
// the least of several interleaved runs of each tracer, the ratio to potrace, the growth exponent
// over the sizes, the curve count and inked area ratios, and a fingerprint of the traced outlines,
// each under three pairs of settings: potrace's defaults, its speckle filter set to the trace
// model's minimum contour area, and that with our tolerance putting the outline on the picture's
// half-grey edge as potrace's threshold does.
// Usage: trace_bench [output folder] [runs] [picture] (default: a temporary folder, 3 runs; a
// picture name such as "text 4" or "noisy" runs only the pictures whose name starts with it; 0 runs
// traces each picture once, for counting instructions).
#include "platform/gui/PathDataQt.h"
#include "tracing/ContourTraceModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace {
int kW = 2480, kH = 3508; // the picture in work (A4 at 300 dpi first)

// Rings, stars, wavy strokes and blocks with holes, in a grid of cells of 620 x 580 pixels (4 x 6
// cells fill the A4 page).
QImage LineArt(int cols = 4, int rows = 6)
{
    QImage im(kW, kH, QImage::Format_ARGB32);
    im.fill(Qt::white);
    QPainter p(&im);
    p.setRenderHint(QPainter::Antialiasing);
    std::mt19937 rng(2026);
    std::uniform_real_distribution<double> u(0, 1);
    p.setPen(QPen(Qt::black, 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (int cy = 0; cy < rows; ++cy)
        for (int cx = 0; cx < cols; ++cx) {
            const QPointF c(310 + cx * 620, 290 + cy * 580);
            const int kind = (cx + cy) % 4;
            QPainterPath path;
            if (kind == 0) {
                path.addEllipse(c, 230, 230);
                path.addEllipse(c, 120 + 60 * u(rng), 120 + 60 * u(rng));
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

// Grey paper, ink that is not quite black, and noise of +-40: a poor scan of the same page.
QImage NoisyScan(const QImage& art)
{
    QImage im = art.copy();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> n(-40, 40);
    for (int y = 0; y < kH; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(im.scanLine(y));
        for (int x = 0; x < kW; ++x) {
            const int v = 30 + qGray(row[x]) * 190 / 255 + n(rng);
            const int g = std::clamp(v, 0, 255);
            row[x] = qRgb(g, g, g);
        }
    }
    return im;
}

// Ink mask (true where dark) of a picture; the clean art is the reference.
std::vector<bool> InkOf(const QImage& im)
{
    std::vector<bool> ink(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(im.constScanLine(y));
        for (int x = 0; x < kW; ++x)
            ink[size_t(y) * kW + x] = qAlpha(row[x]) > 127 && qGray(row[x]) < 128;
    }
    return ink;
}

QImage RenderPath(const QPainterPath& path)
{
    QImage im(kW, kH, QImage::Format_ARGB32);
    im.fill(Qt::white);
    QPainter p(&im);
    p.fillPath(path, Qt::black);
    return im;
}

struct Result {
    QString name;
    double ms = -1;
    long curves = 0; // closed outlines
    quint64 fingerprint = 0;
    long segments = 0;
    long inkPixels = 0;
    double diffPct = 0;
};

void Compare(Result& r, const QImage& rendered, const std::vector<bool>& ref)
{
    const std::vector<bool> got = InkOf(rendered);
    long diff = 0, refInk = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        r.inkPixels += got[i];
        refInk += ref[i];
        diff += got[i] != ref[i];
    }
    r.diffPct = refInk ? 100.0 * double(diff) / double(refInk) : 0;
}

Result RunCorvane(const QImage& im, const std::vector<bool>& ref, uint8_t tol)
{
    Result r;
    r.name = QStringLiteral("corvane");
    r.fingerprint = 14695981039346656037ull;
    TContourTraceModel m;
    m.CurrTol255 = tol;
    m.SetSrcBM(im);
    QElapsedTimer t;
    t.start();
    const bool ok = m.PerformTrace() && m.PerformSmooth();
    r.ms = double(t.nsecsElapsed()) / 1e6;
    if (!ok || !m.AutoGeos())
        return r;
    QPainterPath all;
    all.setFillRule(Qt::WindingFill);
    for (int i = 0; i < m.AutoGeos()->GeoCount(); ++i) {
        const TGeoCurve* g = m.AutoGeos()->GetGeoCurve(i);
        for (int k = 0; k < g->ContourCount(); ++k) {
            const TGeoContour* c = g->GetContour(k);
            ++r.curves;
            for (int n = c->StartIndex(); n <= c->EndIndex(); ++n) {
                const TCurvePt* node = g->GetNode(n);
                r.segments += (node->ct & ctControl) ? 0 : 1;
                quint32 bits[3];
                std::memcpy(&bits[0], &node->Pt.X, 4);
                std::memcpy(&bits[1], &node->Pt.Y, 4);
                bits[2] = quint32(node->ct);
                for (quint32 b : bits)
                    r.fingerprint = (r.fingerprint ^ b) * 1099511628211ull; // FNV-1a over the words
            }
        }
        all.addPath(PathDataToPainterPath(*g->BuildPath(0.1f, nullptr), true));
    }
    Compare(r, RenderPath(all), ref);
    return r;
}

// potrace's arguments: an SVG at its threshold of half grey, with its speckle filter (paths of up to
// turd pixels go) at turd, or at potrace's own default (2) when turd < 0.
QStringList PotraceArgs(int turd, const QString& svg, const QString& pgm)
{
    QStringList args{QStringLiteral("-s"), QStringLiteral("-k"), QStringLiteral("0.5")};
    if (turd >= 0)
        args << QStringLiteral("-t") << QString::number(turd);
    return args << QStringLiteral("-o") << svg << pgm;
}

Result RunPotrace(const QImage& im, const std::vector<bool>& ref, const QString& dir, const QString& tag, int turd = -1)
{
    Result r;
    r.name = QStringLiteral("potrace");
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("potrace"));
    if (exe.isEmpty())
        return r;
    const QString pgm = dir + QStringLiteral("/") + tag + QStringLiteral(".pgm");
    const QString svg = dir + QStringLiteral("/") + tag + QStringLiteral(".svg");
    im.convertToFormat(QImage::Format_Grayscale8).save(pgm, "PGM");
    QElapsedTimer t;
    t.start();
    QProcess proc;
    proc.start(exe, PotraceArgs(turd, svg, pgm));
    proc.waitForFinished(600000);
    r.ms = double(t.nsecsElapsed()) / 1e6;
    if (proc.exitCode() != 0)
        return r;
    QFile f(svg);
    if (!f.open(QIODevice::ReadOnly))
        return r;
    const QString text = QString::fromUtf8(f.readAll());
    // Segments: every 'c' triple and 'l' pair of coordinates in the path data.
    for (qsizetype at = 0; (at = text.indexOf(QStringLiteral(" d=\""), at)) >= 0;) {
        const qsizetype end = text.indexOf(QLatin1Char('"'), at + 4);
        const QString d = text.mid(at + 4, end - at - 4);
        QChar cmd;
        int nums = 0;
        QString tok;
        auto flush = [&] {
            if (tok.isEmpty())
                return;
            ++nums;
            tok.clear();
            const QChar c = cmd.toLower();
            if ((c == QLatin1Char('c') && nums % 6 == 0) || (c == QLatin1Char('l') && nums % 2 == 0))
                ++r.segments;
        };
        for (QChar ch : d) {
            if (ch.isLetter()) {
                flush();
                cmd = ch;
                if (ch == QLatin1Char('M') || ch == QLatin1Char('m'))
                    ++r.curves;
                nums = 0;
            } else if (ch.isSpace() || ch == QLatin1Char(',')) {
                flush();
            } else if (ch == QLatin1Char('-') && !tok.isEmpty()) {
                flush();
                tok += ch;
            } else {
                tok += ch;
            }
        }
        flush();
        at = end;
    }
    QSvgRenderer svgr(svg);
    QImage out(kW, kH, QImage::Format_ARGB32);
    out.fill(Qt::white);
    {
        QPainter p(&out);
        svgr.render(&p, QRectF(0, 0, kW, kH));
    }
    Compare(r, out, ref);
    return r;
}

// Lines of words of random lengths in a 36-pixel sans face (about 9 points at 300 dpi), with
// headings in a larger serif face every twelve lines.
QImage TextPage()
{
    QImage im(kW, kH, QImage::Format_ARGB32);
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
    for (double y = 80; y < kH - 40; ++line) {
        const bool heading = line % 12 == 0;
        p.setFont(heading ? head : body);
        QString text;
        while (text.size() < kW / (heading ? 40 : 21)) {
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

double TimeCorvane(const QImage& im, uint8_t tol)
{
    TContourTraceModel m;
    m.CurrTol255 = tol;
    m.SetSrcBM(im);
    QElapsedTimer t;
    t.start();
    const bool ok = m.PerformTrace() && m.PerformSmooth();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    return ok ? ms : -1;
}

double TimePotrace(const QString& pgm, const QString& dir, int turd)
{
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("potrace"));
    if (exe.isEmpty())
        return -1;
    QElapsedTimer t;
    t.start();
    QProcess proc;
    proc.start(exe, PotraceArgs(turd, dir + QStringLiteral("/timed.svg"), pgm));
    proc.waitForFinished(600000);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    return proc.exitCode() == 0 ? ms : -1;
}

void Print(QTextStream& o, const QString& picture, const Result& r)
{
    o << QStringLiteral("%1  %2  %3  %4  %5  %6\n")
             .arg(picture, -12)
             .arg(r.name, -8)
             .arg(r.ms < 0 ? QStringLiteral("-") : QString::number(r.ms, 'f', 0), 9)
             .arg(r.segments, 9)
             .arg(r.inkPixels, 10)
             .arg(QString::number(r.diffPct, 'f', 2), 8);
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
    QDir().mkpath(dir);
    QTextStream o(stdout);
    const int runs = argc > 2 ? std::max(0, QByteArray(argv[2]).toInt()) : 3;
    const QString only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    if (only.isEmpty()) {
        const QImage art = LineArt();
        const QImage scan = NoisyScan(art);
        const std::vector<bool> ref = InkOf(art);
        o << "A4 at 300 dpi (" << kW << " x " << kH << "); difference = pixels differing from the clean art, "
          << "in % of its ink\n";
        o << QStringLiteral("%1  %2  %3  %4  %5  %6\n")
                 .arg(QStringLiteral("picture"), -12)
                 .arg(QStringLiteral("tracer"), -8)
                 .arg(QStringLiteral("ms"), 9)
                 .arg(QStringLiteral("segments"), 9)
                 .arg(QStringLiteral("ink px"), 10)
                 .arg(QStringLiteral("diff %"), 8);
        // Mid-grey tolerance for both pictures (the scan's paper reads about 25 % dark, its ink 88 %).
        Print(o, QStringLiteral("line art"), RunCorvane(art, ref, 128));
        Print(o, QStringLiteral("line art"), RunPotrace(art, ref, dir, QStringLiteral("art")));
        Print(o, QStringLiteral("noisy scan"), RunCorvane(scan, ref, 128));
        Print(o, QStringLiteral("noisy scan"), RunPotrace(scan, ref, dir, QStringLiteral("scan")));
    }
    if (QStandardPaths::findExecutable(QStringLiteral("potrace")).isEmpty()) {
        o << "potrace not found: install it (scripts/setup.sh) for the comparison\n";
        return 0;
    }
    o.flush();

    // Settings compared. potrace drops paths of up to -t pixels; the trace model leaves out contours
    // under kAutoMinArea square pixels, so -t one less filters alike (areas of pixel paths are whole).
    // The tight trace erodes one enlarged pixel (half a source pixel at level 2) off every side, so at
    // mid-grey (128, the timed trace with its fingerprint) an edge is traced 0.75 pixel inside the
    // ink; at a quarter of the way from paper to ink it lies on the picture's half-grey edge, where
    // potrace's -k 0.5 puts it (of the tolerances 48 to 96 in steps of 8, a quarter differs least
    // from the clean pictures).
    const int likeTurd = int(std::ceil(TContourTraceModel::kAutoMinArea)) - 1;
    struct Setting {
        bool edgeTol; // our tolerance on the half-grey edge, else mid-grey
        bool like;    // potrace's -t likeTurd, else its default
    };
    const Setting settings[] = {{false, false}, {false, true}, {true, true}};

    // The A4 pages, then sizes of 1, 4 and 16 megapixels at 3 : 4, the same drawing density at every
    // size. paper and ink: the darkness (255 - grey) of each, for the edge tolerance.
    struct Case {
        QString name;
        int w, h;
        int kind = -1; // index of the sized kind, for the growth; -1 for the A4 pages
        QImage im;
        QString pgm;
        uint8_t tol[2] = {128, 64};
        Result cv[2], pt[2]; // [edge tolerance], [like speckle filter]
        double cvMs[2] = {1e300, 1e300}, ptMs[2] = {1e300, 1e300};
    };
    std::vector<Case> cases;
    auto addCase = [&](Case c, const std::vector<bool>& ref, int paper, int ink) {
        c.tol[1] = uint8_t(paper + (ink - paper) / 4);
        const QString tag = QStringLiteral("size%1").arg(cases.size());
        c.pgm = dir + QStringLiteral("/") + tag + QStringLiteral(".pgm");
        for (int e = 0; e < 2; ++e) {
            c.cv[e] = RunCorvane(c.im, ref, c.tol[e]);
            c.pt[e] = RunPotrace(c.im, ref, dir, tag, e ? likeTurd : -1);
        }
        cases.push_back(std::move(c));
    };
    for (const QString& kind : {QStringLiteral("line art A4"), QStringLiteral("noisy scan A4")}) {
        if (!kind.startsWith(only))
            continue;
        Case c;
        kW = c.w = 2480, kH = c.h = 3508;
        c.name = kind;
        const QImage art = LineArt();
        const bool scan = kind.startsWith(QStringLiteral("noisy"));
        c.im = scan ? NoisyScan(art) : art;
        // The scan's paper: grey 220 (darkness 35), its ink grey 30 (darkness 225).
        addCase(std::move(c), InkOf(art), scan ? 35 : 0, scan ? 225 : 255);
    }
    int kindIndex = 0;
    for (const QString& kind : {QStringLiteral("line art"), QStringLiteral("text")}) {
        for (const int mp : {1, 4, 16}) {
            Case c;
            c.name = QStringLiteral("%1 %2 MP").arg(kind).arg(mp);
            if (!c.name.startsWith(only))
                continue;
            c.kind = kindIndex;
            c.h = int(std::lround(std::sqrt(mp * 1e6 * 4 / 3)));
            c.w = int(std::lround(mp * 1e6 / c.h));
            kW = c.w, kH = c.h;
            c.im = kind == QStringLiteral("text") ? TextPage() : LineArt((kW + 619) / 620, (kH + 579) / 580);
            const std::vector<bool> ref = InkOf(c.im);
            addCase(std::move(c), ref, 0, 255);
        }
        ++kindIndex;
    }
    for (int run = 0; run < runs; ++run)
        for (Case& c : cases)
            for (int e = 0; e < 2; ++e) {
                const double a = TimeCorvane(c.im, c.tol[e]), b = TimePotrace(c.pgm, dir, e ? likeTurd : -1);
                if (a >= 0)
                    c.cvMs[e] = std::min(c.cvMs[e], a);
                if (b >= 0)
                    c.ptMs[e] = std::min(c.ptMs[e], b);
            }
    o << "\nleast of " << runs
      << " interleaved runs; potrace's time includes reading the PGM file and writing the SVG;\n"
      << "settings: our tolerance (128, or 'edge': a quarter from paper to ink) / potrace's speckle filter\n"
      << "(its default, or -t " << likeTurd << " as our minimum contour area of " << TContourTraceModel::kAutoMinArea
      << " square pixels);\n"
      << "curves and ink: closed outlines and inked pixels of the outlines drawn, ratio corvane over potrace;\n"
      << "diff: pixels differing from the picture (50 % grey), in % of its ink; growth: exponent of the time\n"
      << "over the pixel count from the 1 MP picture\n";
    o << QStringLiteral("%1  %2  %3  %4  %5  %6  %7  %8  %9  %10  %11\n")
             .arg(QStringLiteral("picture"), -27)
             .arg(QStringLiteral("settings"), -13)
             .arg(QStringLiteral("corvane ms"), 10)
             .arg(QStringLiteral("potrace ms"), 10)
             .arg(QStringLiteral("ratio"), 6)
             .arg(QStringLiteral("curves c/p"), 13)
             .arg(QStringLiteral("curves"), 6)
             .arg(QStringLiteral("ink"), 6)
             .arg(QStringLiteral("diff% c/p"), 11)
             .arg(QStringLiteral("growth"), 6)
             .arg(QStringLiteral("fingerprint"), 16);
    for (const Setting& st : settings)
        for (const Case& c : cases) {
            const int e = st.edgeTol ? 1 : 0, k = st.like ? 1 : 0;
            const Result &cv = c.cv[e], &pt = c.pt[k];
            QString growth = QStringLiteral("-");
            if (c.kind >= 0) {
                const auto first =
                    std::find_if(cases.begin(), cases.end(), [&](const Case& f) { return f.kind == c.kind; });
                const double px = double(c.w) * c.h / (double(first->w) * first->h);
                if (px > 1)
                    growth = QString::number(std::log(c.cvMs[e] / first->cvMs[e]) / std::log(px), 'f', 2);
            }
            o << QStringLiteral("%1  %2  %3  %4  %5  %6  %7  %8  %9  %10  %11\n")
                     .arg(c.name + QStringLiteral(" ") + QString::number(c.w) + QLatin1Char('x') + QString::number(c.h),
                          -27)
                     .arg(QStringLiteral("%1 / %2").arg(c.tol[e]).arg(k ? QStringLiteral("-t %1").arg(likeTurd)
                                                                        : QStringLiteral("default")),
                          -13)
                     .arg(QString::number(c.cvMs[e], 'f', 1), 10)
                     .arg(QString::number(c.ptMs[k], 'f', 1), 10)
                     .arg(QString::number(c.cvMs[e] / c.ptMs[k], 'f', 2), 6)
                     .arg(QStringLiteral("%1/%2").arg(cv.curves).arg(pt.curves), 13)
                     .arg(QString::number(double(cv.curves) / double(std::max(1L, pt.curves)), 'f', 3), 6)
                     .arg(QString::number(double(cv.inkPixels) / double(std::max(1L, pt.inkPixels)), 'f', 3), 6)
                     .arg(QString::number(cv.diffPct, 'f', 2) + QLatin1Char('/') + QString::number(pt.diffPct, 'f', 2),
                          11)
                     .arg(growth, 6)
                     .arg(QString::number(cv.fingerprint, 16), 16);
        }
    return 0;
}
