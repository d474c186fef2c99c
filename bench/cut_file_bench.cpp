// Reads ".cut" job files of growing size (seeded: many short open strokes, the same strokes as
// subpaths of one shape, many small closed outlines, one long outline) and orders them by every
// cutting-order method, printing the time of reading and of reading plus ordering, and their ratio.
// Usage: cut_file_bench [point pairs, default 200000] [layout 0..3] [cutting order 0..4] (default all)
#include "cutting/CutGeoClass.h"
#include "cutting/KestoCutMaker.h"
#include "cutting/SimpleContour.h"
#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

// The order matters: main compares the second command line argument with these values as integers,
// so 0 picks Strokes and 3 OneOutline.
enum class TLayout { Strokes, StrokesInOneShape, Outlines, OneOutline };

const char* Name(TLayout l)
{
    switch (l) {
    case TLayout::Strokes: return "strokes";
    case TLayout::StrokesInOneShape: return "one-shape";
    case TLayout::Outlines: return "outlines";
    default: return "one-outline";
    }
}

// The job text: one shape line per stroke or outline (or all strokes as subpaths of one shape),
// coordinates with two decimals.
QStringList MakeJob(TLayout layout, int pairs)
{
    // The fixed seed gives the same job for the same layout and pair count on each run, so timings
    // can be compared.
    std::mt19937 rng(2026);
    std::uniform_real_distribution<float> at(0, 600), step(-3, 3);
    QStringList lines{QStringLiteral("[JobInfo]"), QStringLiteral("HasArms=0"), QStringLiteral("[CutGeo]")};
    // QString::number ignores the user's locale: the decimal mark stays a point, and the comma is
    // free to part x from y.
    auto num = [](float v) { return QString::number(double(v), 'f', 2); };
    auto shape = [](const QString& d) {
        return QStringLiteral("<shape\tcol=$FF000000\ttn=2\td=\"") + d + QStringLiteral("\"/>");
    };
    const bool strokes = layout == TLayout::Strokes || layout == TLayout::StrokesInOneShape;
    // Points per path: 2, 8, or all of them in a single outline.
    const int per = strokes ? 2 : layout == TLayout::Outlines ? 8 : pairs;
    QString all;
    for (int done = 0; done < pairs; done += per) {
        float x = at(rng), y = at(rng);
        QString d = QStringLiteral("M") + num(x) + QLatin1Char(',') + num(y);
        // The second bound cuts the last path short so that the points add up to exactly pairs:
        // 125 pairs as outlines give 15 paths of 8 points and one of 5.
        for (int k = 1; k < per && done + k < pairs; ++k) {
            x += step(rng);
            y += step(rng);
            d += QStringLiteral(" L") + num(x) + QLatin1Char(',') + num(y);
        }
        if (!strokes)
            d += QStringLiteral(" Z");
        // Subpaths gather in one string here and become a single shape line after the loop.
        if (layout == TLayout::StrokesInOneShape)
            all += (all.isEmpty() ? QString() : QStringLiteral(" ")) + d;
        else
            lines << shape(d);
    }
    if (layout == TLayout::StrokesInOneShape)
        lines << shape(all);
    lines << QStringLiteral("[EndCutFile]");
    return lines;
}

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The floor of 1000 also catches text that atoi turns into 0. The sizes start at an eighth of
    // this and double, and a start of 0 would never grow.
    const int maxPairs = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 200000;
    std::printf("%-12s %8s %9s %10s %7s %12s %7s\n", "layout", "pairs", "bytes", "read ms", "order", "read+order",
                "ratio");
    // A negative value means no filter. A layout number above 3 matches nothing, so only the
    // heading is printed.
    const int only = argc > 2 ? std::atoi(argv[2]) : -1;
    const int onlyOrder = argc > 3 ? std::atoi(argv[3]) : -1;
    for (TLayout layout : {TLayout::Strokes, TLayout::StrokesInOneShape, TLayout::Outlines, TLayout::OneOutline})
        for (int pairs = maxPairs / 8; pairs <= maxPairs && (only < 0 || only == int(layout)); pairs *= 2) {
            const QStringList job = MakeJob(layout, pairs);
            qsizetype bytes = 0;
            // The 2 stands for a line break after each line; the text is plain ASCII, so its
            // characters count as bytes.
            for (const QString& l : job)
                bytes += l.size() + 2;
            const auto t0 = std::chrono::steady_clock::now();
            TCutfileGeoRef geo = TCutfileGeo::ReadFromSL(&job);
            const auto t1 = std::chrono::steady_clock::now();
            const double read = Ms(t0, t1);
            if (!geo) {
                std::printf("%-12s %8d  not read\n", Name(layout), pairs);
                continue;
            }
            // Each order reads the job anew, so none works on geometry an earlier one has handled.
            // The ratio therefore includes a second read: 10 ms to read and 35 ms for both print
            // 3.5, and ordering that cost nothing would come out near 1.
            for (int32_t order = 0; order <= 4; ++order) {
                if (onlyOrder >= 0 && order != onlyOrder)
                    continue;
                const auto s0 = std::chrono::steady_clock::now();
                TCutfileGeoRef again = TCutfileGeo::ReadFromSL(&job);
                TKestoCutMaker m;
                m.SetCuttingOrder(order);
                const QByteArray plt = m.BuildPltFile(again.Get());
                const double all = Ms(s0, std::chrono::steady_clock::now());
                // The lower limit of 0.001 ms keeps the ratio from dividing by zero. EMPTY marks a
                // row whose cutter built no output, so its time says little about ordering.
                std::printf("%-12s %8d %9lld %10.1f %7d %12.1f %7.1f%s\n", Name(layout), pairs,
                            static_cast<long long>(bytes), read, order, all, all / std::max(read, 1e-3),
                            plt.isEmpty() ? "  EMPTY" : "");
            }
            if (pairs == maxPairs)
                break;
            if (pairs * 2 > maxPairs)
                pairs = maxPairs / 2;
        }
    return 0;
}
