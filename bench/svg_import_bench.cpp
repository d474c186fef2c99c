// Imports seeded SVG documents of growing size (paths with every command, gradient-filled rects,
// uses of a symbol, a style sheet) into the SVG metafile tree and prints the time per document and
// per element, then the refusal of style rules copied onto many elements (time, copies and text size),
// then files whose uses double at each level: read into the tree beside the peer, QSvgRenderer,
// reading and drawing the same bytes in this process (elements walked and nodes made for ours), and
// the first and the second import of 100,000 small paths in a fresh process (a child of this
// program): tree and shapes apart (the shapes from the tree given up, as the window imports), with
// the page faults and, where the processor's counter is permitted, the instructions of each, then
// the first's time against the second's with the first's page faults (the fresh pages it touched).
// Usage: svg_import_bench [element count, default 20000]
//        svg_import_bench --use-chain-once=LEVELS   one use chain read once by ours, for counting
//                                                   instructions (callgrind)
//        svg_import_bench --first-second [paths]    the first and second import alone, the heap on
//                                                   huge pages as Corvane starts (CORVANE_HUGE_PAGES=0:
//                                                   small pages)
//        svg_import_bench --first-second-runs=N [paths]
//                                                   that pair in N fresh processes, the first's rows
//                                                   and the medians of the ratios
#include "text/SVGMetafileClassHelper.h"
#include "text/SvgShapeConverter.h"
#include "document/GroupShape.h"
#include "platform/HugePageHeap.h"
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sys/resource.h>
#include <vector>
#include <unistd.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif
#include "InstructionCounter.h"

namespace {
QByteArray MakeSvg(int elements)
{
    std::mt19937 rng(2026);
    std::uniform_int_distribution<int> d(0, 500);
    QByteArray s =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "width=\"500mm\" height=\"500mm\" viewBox=\"0 0 500 500\"><style>.a{fill:#3080c0}</style><defs>"
        "<linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"20\" y2=\"0\"><stop offset=\"0\" stop-color=\"red\"/>"
        "<stop offset=\"1\" stop-color=\"blue\"/></linearGradient><symbol id=\"s\"><circle r=\"3\"/></symbol></defs>";
    auto n = [&] { return QByteArray::number(d(rng)); };
    for (int i = 0; i < elements; ++i) {
        switch (i % 4) {
        case 0:
            s += "<path class=\"a\" d=\"M" + n() + " " + n() + " C" + n() + " " + n() + " " + n() + " " + n() + " " +
                 n() + " " + n() + " Q" + n() + " " + n() + " " + n() + " " + n() + " A20 10 30 0 1 " + n() + " " +
                 n() + " Z\"/>";
            break;
        case 1: s += "<rect x=\"" + n() + "\" y=\"" + n() + "\" width=\"20\" height=\"10\" fill=\"url(#g)\"/>"; break;
        case 2: s += "<use xlink:href=\"#s\" x=\"" + n() + "\" y=\"" + n() + "\"/>"; break;
        default:
            s += "<polygon points=\"" + n() + "," + n() + " " + n() + "," + n() + " " + n() + "," + n() +
                 "\" stroke=\"black\" stroke-width=\"2\" stroke-dasharray=\"4 2\"/>";
        }
    }
    return s + "</svg>";
}

// Uses doubling at each level over one square and `idle` empty defs (which make no node).
QByteArray UseChainSvg(int levels, int idle)
{
    QByteArray s = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                   "width='200mm' height='200mm' viewBox='0 0 1000 1000'><defs><g id='u0'>"
                   "<rect width='3' height='3' fill='#3060c0'/>" +
                   QByteArray("<defs/>").repeated(idle) + "</g>";
    for (int k = 1; k <= levels; ++k) {
        const QByteArray prev = "#u" + QByteArray::number(k - 1);
        s += "<g id='u" + QByteArray::number(k) + "'><use xlink:href='" + prev + "'/><use xlink:href='" + prev +
             (k % 2 ? "' x='" : "' y='") + QByteArray::number(4 << ((k - 1) / 2)) + "'/></g>";
    }
    return s + "</defs><use xlink:href='#u" + QByteArray::number(levels) + "'/></svg>";
}

int32_t CountTreeNodes(const TMSvgObj* n)
{
    int32_t c = 1;
    for (int32_t i = 0; i < n->ChildrenCount(); ++i)
        c += CountTreeNodes(n->GetChild(i));
    return c;
}

void UseChainRow(int levels, int idle)
{
    const QByteArray svg = UseChainSvg(levels, idle);
    TSvgLoadCounts counts;
    auto t0 = std::chrono::steady_clock::now();
    TRefPtr<TMSvgObj> tree = LoadSvgMetafile(svg, 90, false, &counts);
    const double ours = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    t0 = std::chrono::steady_clock::now();
    QSvgRenderer peer(svg);
    QImage img(256, 256, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    peer.render(&p);
    p.end();
    const double theirs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("use chain %2d levels %3d idle %6lld bytes  ours %8.1f ms (%8lld elements walked, %6d nodes)  "
                "QSvgRenderer %8.1f ms\n",
                levels, idle, static_cast<long long>(svg.size()), ours, static_cast<long long>(counts.useElements),
                tree ? CountTreeNodes(tree.Get()) : 0, theirs);
}

QByteArray MakeSmallPathsSvg(int paths)
{
    std::mt19937 rng(51);
    std::uniform_real_distribution<double> d(0, 990);
    const char* colours[] = {"#c03030", "#30c030", "#3030c0", "#c0c030"};
    QByteArray s = "<svg xmlns='http://www.w3.org/2000/svg' width='200mm' height='200mm' viewBox='0 0 1000 1000'>";
    for (int i = 0; i < paths; ++i)
        s += "<path fill='" + QByteArray(colours[i % 4]) + "' d='M" + QByteArray::number(d(rng), 'f', 1) + ' ' +
             QByteArray::number(d(rng), 'f', 1) + " l8 0 l-4 7z'/>";
    return s + "</svg>";
}

struct TUsage {
    long Faults = 0;
    double UserMs = 0, SystemMs = 0;
};

TUsage Usage()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return {ru.ru_minflt, ms(ru.ru_utime), ms(ru.ru_stime)};
}

struct TImportFigures {
    double Ms = 0;
    long Faults = 0;
    double UserMs = 0, SystemMs = 0;
};

// One import as the main window does it (tree, then shapes from the tree given up), printed as a row.
TImportFigures ImportRow(const char* label, const QByteArray& svg, const TInstructionCounter& ins)
{
    using Clock = std::chrono::steady_clock;
    const TUsage u0 = Usage();
    const uint64_t i0 = ins.Now();
    const auto t0 = Clock::now();
    TRefPtr<TMSvgObj> tree = LoadSvgMetafile(svg, 90, false);
    const auto t1 = Clock::now();
    const uint64_t i1 = ins.Now();
    TRefPtr<TGroupShape> g = tree ? ConvertSvgTree(std::move(tree), false, false) : nullptr;
    const auto t2 = Clock::now();
    const uint64_t i2 = ins.Now();
    const TUsage u1 = Usage();
    auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    std::printf("%-7s import %8.1f ms (tree %8.1f, shapes %8.1f; cpu user %8.1f, system %8.1f)  %8ld page faults  ",
                label, ms(t0, t2), ms(t0, t1), ms(t1, t2), u1.UserMs - u0.UserMs, u1.SystemMs - u0.SystemMs,
                u1.Faults - u0.Faults);
    if (ins.Works())
        std::printf("%7.0f M instructions (tree %7.0f, shapes %7.0f)", double(i2 - i0) / 1e6, double(i1 - i0) / 1e6,
                    double(i2 - i1) / 1e6);
    else
        std::printf("instructions: no counter on this machine");
    std::printf("  %d shapes\n", g ? int(g->List().Count()) : 0);
    std::fflush(stdout);
    return {ms(t0, t2), u1.Faults - u0.Faults, u1.UserMs - u0.UserMs, u1.SystemMs - u0.SystemMs};
}

int FirstSecond(int paths)
{
    const QByteArray svg = MakeSmallPathsSvg(paths);
    const TInstructionCounter ins(TInstructionCounter::TScope::ThisThread, TInstructionCounter::TMode::Running);
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    std::printf("%d small paths (%lld bytes), first and second import in one process, the heap on %s:\n", paths,
                static_cast<long long>(svg.size()),
                tunables && std::strstr(tunables, "glibc.malloc.hugetlb=1") ? "huge pages" : "small pages");
    // Under callgrind each row is a dump of its own.
#if defined(CALLGRIND_DUMP_STATS_AT)
    CALLGRIND_DUMP_STATS_AT("before");
#endif
    const TImportFigures first = ImportRow("first", svg, ins);
#if defined(CALLGRIND_DUMP_STATS_AT)
    CALLGRIND_DUMP_STATS_AT("first");
#endif
    const TImportFigures second = ImportRow("second", svg, ins);
#if defined(CALLGRIND_DUMP_STATS_AT)
    CALLGRIND_DUMP_STATS_AT("second");
#endif
    // A fault on the huge-page heap brings in up to 2 MB, so the fresh memory is given in MB only on small pages.
    const bool huge = tunables && std::strstr(tunables, "glibc.malloc.hugetlb=1");
    std::printf("first/second: first %.1f ms, second %.1f ms (%.2fx); the first's page faults %ld", first.Ms, second.Ms,
                second.Ms > 0 ? first.Ms / second.Ms : 0.0, first.Faults);
    if (!huge)
        std::printf(" (%.0f MB of fresh pages)", double(first.Faults) * double(sysconf(_SC_PAGESIZE)) / 1e6);
    std::printf(", the second's %ld\n", second.Faults);
    // For the parent that runs several processes.
    std::printf("pair-figures %.3f %.3f %.3f %.3f %.3f %.3f\n", first.Ms, second.Ms, first.UserMs, second.UserMs,
                first.SystemMs, second.SystemMs);
    return 0;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The first and second import in several fresh processes: the first's extra time is mostly the
// kernel's supply of fresh pages (system time), which varies from process to process, so the
// medians are printed beside the least and the most.
int FirstSecondRuns(int runs, int paths)
{
    std::vector<double> wall, user, firstSystem, secondSystem;
    for (int r = 0; r < runs; ++r) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--first-second"), QString::number(paths)});
        child.waitForFinished(-1);
        const QByteArray out = child.readAllStandardOutput();
        for (const QByteArray& line : out.split('\n')) {
            if (!line.startsWith("pair-figures ")) {
                if (r == 0 && !line.isEmpty())
                    std::printf("%s\n", line.constData());
                continue;
            }
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 7)
                continue;
            const double fm = f[1].toDouble(), sm = f[2].toDouble(), fu = f[3].toDouble(), su = f[4].toDouble();
            if (sm > 0)
                wall.push_back(fm / sm);
            if (su > 0)
                user.push_back(fu / su);
            firstSystem.push_back(f[5].toDouble());
            secondSystem.push_back(f[6].toDouble());
        }
    }
    if (wall.empty())
        return 1;
    std::printf("first/second over %d processes: median %.2fx (least %.2fx, most %.2fx); user time median %.2fx; "
                "system time median %.1f ms first, %.1f ms second\n",
                int(wall.size()), Median(wall), *std::min_element(wall.begin(), wall.end()),
                *std::max_element(wall.begin(), wall.end()), Median(user), Median(firstSystem),
                Median(secondSystem));
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc > 1 && std::strncmp(argv[1], "--use-chain-once=", 17) == 0) {
        TSvgLoadCounts counts;
        TRefPtr<TMSvgObj> tree = LoadSvgMetafile(UseChainSvg(std::atoi(argv[1] + 17), 250), 90, false, &counts);
        std::printf("%lld elements walked, %d nodes\n", static_cast<long long>(counts.useElements),
                    tree ? CountTreeNodes(tree.Get()) : 0);
        return 0;
    }
    if (argc > 1 && std::strncmp(argv[1], "--first-second-runs=", 20) == 0)
        return FirstSecondRuns(std::max(1, std::atoi(argv[1] + 20)),
                               argc > 2 ? std::max(1, std::atoi(argv[2])) : 100000);
    if (argc > 1 && std::strcmp(argv[1], "--first-second") == 0) {
        // As Corvane starts (CORVANE_HUGE_PAGES=0: the heap on small pages).
        RestartWithHugePageHeap(argv);
        return FirstSecond(argc > 2 ? std::max(1, std::atoi(argv[2])) : 100000);
    }
    const int maxElements = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    for (int count = std::max(1, maxElements / 8); count <= maxElements; count *= 2) {
        const QByteArray svg = MakeSvg(count);
        for (bool withImages : {false, true}) {
            const auto t0 = std::chrono::steady_clock::now();
            TRefPtr<TMSvgObj> tree = LoadSvgMetafile(svg, 90, withImages);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            std::printf("%7d elements  %-14s %9.1f ms  %7.2f us/element  %s\n", count,
                        withImages ? "pre-processed" : "plain", ms, ms * 1000 / count, tree ? "ok" : "nil");
        }
    }
    // Refusals of hostile style sheets: a rule repeated on every element should cost about as much
    // as reading the text.
    struct Hostile {
        const char* name;
        int repeats, elements;
    };
    for (const Hostile& h : {Hostile{"rule x20000 on 250", 20000, 250}, Hostile{"rule x1000 on 5000", 1000, 5000},
                             Hostile{"rule x1 on 200000", 1, 200000}}) {
        const QByteArray doc = "<svg><style>" + QByteArray(".a{fill:red}").repeated(h.repeats) + "</style>" +
                               QByteArray("<rect class='a'/>").repeated(h.elements) + "</svg>";
        TSvgReader reader;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = reader.LoadFromBuffer(doc);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%-20s %9.1f ms  %9lld copies  %9lld bytes  %s\n", h.name, ms,
                    static_cast<long long>(reader.Parser().CopiedDeclarations()), static_cast<long long>(doc.size()),
                    ok ? "read" : "refused");
    }
    for (int idle : {0, 250})
        for (int levels = 10; levels <= 18; levels += 2)
            UseChainRow(levels, idle);
    // A process of its own, so that its first import is the process's first.
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-second-runs=5")});
    child.waitForFinished(-1);
    return child.exitCode();
}
