// Traces an A4 page at 300 dpi of line art and a noisy scan of it with the trace model and with
// potrace (when installed), and prints time, segment count and the area difference against the
// clean art side by side. Usage: trace_bench [output folder] (default: a temporary folder).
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
#include <cmath>
#include <cstdio>
#include <random>

namespace {
constexpr int kW = 2480, kH = 3508; // A4 at 300 dpi

QImage LineArt()
{
    QImage im(kW, kH, QImage::Format_ARGB32);
    im.fill(Qt::white);
    QPainter p(&im);
    p.setRenderHint(QPainter::Antialiasing);
    std::mt19937 rng(2026);
    std::uniform_real_distribution<double> u(0, 1);
    p.setPen(QPen(Qt::black, 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Rings, stars, wavy strokes and blocks with holes, in a 4 x 6 grid of cells.
    for (int cy = 0; cy < 6; ++cy)
        for (int cx = 0; cx < 4; ++cx) {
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
            for (int n = c->StartIndex(); n <= c->EndIndex(); ++n)
                r.segments += (g->GetNode(n)->ct & ctControl) ? 0 : 1;
        }
        all.addPath(PathDataToPainterPath(*g->BuildPath(0.1f, nullptr), true));
    }
    Compare(r, RenderPath(all), ref);
    return r;
}

Result RunPotrace(const QImage& im, const std::vector<bool>& ref, const QString& dir, const QString& tag)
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
    proc.start(exe,
               {QStringLiteral("-s"), QStringLiteral("-k"), QStringLiteral("0.5"), QStringLiteral("-o"), svg, pgm});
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
    if (QStandardPaths::findExecutable(QStringLiteral("potrace")).isEmpty())
        o << "potrace not found: install it (scripts/setup.sh) for the comparison\n";
    return 0;
}
