// Squares nested each inside the next (one centre, sides 1 mm apart, outermost first) beside as many equal squares
// side by side, as ".cut" job text read and made into command text by BuildPltFile with the
// inside-first push: the least wall time of the runs, the instructions retired (this thread and the
// threads it starts), the push's counted work, and the nested case's time as a ratio to the side by
// side one. --fingerprint prints a hash of each command text instead, to check that a change keeps
// it byte for byte. Where the processor's counter is refused (a virtual machine), --callgrind makes
// each command text once under callgrind, zeroing its counts before and dumping them after each
// (valgrind --tool=callgrind cut_nest_bench --callgrind ...; the dumps' totals are the counts).
// Usage: cut_nest_bench [--sizes=1000,4000,12000] [--order=M (default 1)] [--runs=K (default 3)]
//                       [--layout=nested|side-by-side] [--fingerprint | --callgrind]
#include "InstructionCounter.h"
#include "cutting/CutGeoClass.h"
#include "cutting/KestoCutMaker.h"
#include "cutting/order/SiteList.h"
#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define CORVANE_HAVE_CALLGRIND 1
#endif

namespace {

enum class TLayout { Nested, SideBySide };

const char* Name(TLayout l) { return l == TLayout::Nested ? "nested" : "side-by-side"; }

QString Square(double x0, double y0, double x1, double y1)
{
    auto num = [](double v) { return QString::number(v, 'f', 2); };
    const QString d = QStringLiteral("M") + num(x0) + QLatin1Char(',') + num(y0) + QStringLiteral(" L") + num(x1) +
                      QLatin1Char(',') + num(y0) + QStringLiteral(" L") + num(x1) + QLatin1Char(',') + num(y1) +
                      QStringLiteral(" L") + num(x0) + QLatin1Char(',') + num(y1) + QStringLiteral(" Z");
    return QStringLiteral("<shape\tcol=$FF000000\ttn=2\td=\"") + d + QStringLiteral("\"/>");
}

// One shape line a square: nested ones around (n / 2 + 10) mm both ways, outermost first (as a
// target is drawn), the innermost 1 mm wide; side by side ones 10 mm wide, 12 mm apart, in rows of
// about sqrt(n).
QStringList MakeJob(TLayout layout, int n)
{
    QStringList lines{QStringLiteral("[JobInfo]"), QStringLiteral("HasArms=0"), QStringLiteral("[CutGeo]")};
    const double c = n / 2.0 + 10;
    const int row = std::max(1, int(std::ceil(std::sqrt(double(n)))));
    for (int k = 0; k < n; ++k) {
        if (layout == TLayout::Nested) {
            const double h = 0.5 * (n - k);
            lines << Square(c - h, c - h, c + h, c + h);
        } else {
            const double x = 10 + 12.0 * (k % row), y = 10 + 12.0 * (k / row);
            lines << Square(x, y, x + 10, y + 10);
        }
    }
    lines << QStringLiteral("[EndCutFile]");
    return lines;
}

QByteArray CommandText(const QStringList& job, int order)
{
    TCutfileGeoRef geo = TCutfileGeo::ReadFromSL(&job);
    if (!geo)
        return {};
    TKestoCutMaker m;
    m.SetCuttingOrder(order);
    return m.BuildPltFile(geo.Get());
}

std::vector<int> Sizes(const char* list)
{
    std::vector<int> v;
    for (const char* p = list; *p;) {
        v.push_back(std::max(1, std::atoi(p)));
        p = std::strchr(p, ',');
        if (!p)
            break;
        ++p;
    }
    return v;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<int> sizes{1000, 4000, 12000};
    int order = 1, runs = 3;
    bool fingerprint = false, callgrind = false;
    std::vector<TLayout> layouts{TLayout::SideBySide, TLayout::Nested};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--sizes=", 8) == 0)
            sizes = Sizes(argv[i] + 8);
        else if (std::strncmp(argv[i], "--order=", 8) == 0)
            order = std::atoi(argv[i] + 8);
        else if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::max(1, std::atoi(argv[i] + 7));
        else if (std::strcmp(argv[i], "--fingerprint") == 0)
            fingerprint = true;
        else if (std::strcmp(argv[i], "--callgrind") == 0)
            callgrind = true;
        else if (std::strcmp(argv[i], "--layout=nested") == 0)
            layouts = {TLayout::Nested};
        else if (std::strcmp(argv[i], "--layout=side-by-side") == 0)
            layouts = {TLayout::SideBySide};
        else {
            std::fprintf(stderr,
                         "usage: %s [--sizes=a,b,...] [--order=M] [--runs=K] [--layout=nested|side-by-side] "
                         "[--fingerprint | --callgrind]\n",
                         argv[0]);
            return 2;
        }
    }
    if (fingerprint) {
        for (const int n : sizes)
            for (const TLayout layout : {TLayout::Nested, TLayout::SideBySide})
                for (int method = 0; method <= 4; ++method) {
                    const QByteArray text = CommandText(MakeJob(layout, n), method);
                    uint64_t h = 1469598103934665603ull;
                    for (const char ch : text)
                        h = (h ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
                    std::printf("fingerprint cut-%s/order%d/%d %016llx (%lld bytes)\n", Name(layout), method, n,
                                static_cast<unsigned long long>(h), static_cast<long long>(text.size()));
                }
        return 0;
    }
    if (callgrind) {
#if CORVANE_HAVE_CALLGRIND
        for (const int n : sizes)
            for (const TLayout layout : layouts) {
                const QStringList job = MakeJob(layout, n);
                const std::string name = std::string(Name(layout)) + "/" + std::to_string(n);
                CALLGRIND_ZERO_STATS;
                const QByteArray text = CommandText(job, order);
                CALLGRIND_DUMP_STATS_AT(name.c_str());
                std::printf("%s: %lld bytes\n", name.c_str(), static_cast<long long>(text.size()));
            }
        return 0;
#else
        std::fprintf(stderr, "built without valgrind/callgrind.h\n");
        return 2;
#endif
    }
    TInstructionCounter counter(TInstructionCounter::TScope::WithThreadsStarted);
    if (!counter.Works())
        std::printf("(no instruction counts: %s)\n", counter.Why().c_str());
    std::printf("order %d, least of %d runs\n", order, runs);
    std::printf("%-13s %7s %10s %14s %12s %10s %8s\n", "layout", "squares", "ms", "instructions", "push steps",
                "bytes", "ratio");
    for (const int n : sizes) {
        double ms[2] = {0, 0};
        for (const TLayout layout : layouts) {
            const QStringList job = MakeJob(layout, n);
            double best = -1;
            uint64_t instructions = 0, steps = 0;
            qsizetype bytes = 0;
            for (int r = 0; r < runs; ++r) {
                const uint64_t before = TSiteList::ContainerPushSteps();
                counter.Start();
                const auto t0 = std::chrono::steady_clock::now();
                const QByteArray text = CommandText(job, order);
                const double t = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                const uint64_t ins = counter.Stop();
                steps = TSiteList::ContainerPushSteps() - before;
                bytes = text.size();
                if (best < 0 || t < best)
                    best = t;
                if (r == 0 || ins < instructions)
                    instructions = ins;
            }
            ms[layout == TLayout::Nested ? 1 : 0] = best;
            std::printf("%-13s %7d %10.1f %14llu %12llu %10lld", Name(layout), n, best,
                        static_cast<unsigned long long>(instructions), static_cast<unsigned long long>(steps),
                        static_cast<long long>(bytes));
            if (layout == TLayout::Nested && ms[0] > 0)
                std::printf(" %8.2f", ms[1] / ms[0]);
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    return 0;
}
