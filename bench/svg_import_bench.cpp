// Imports seeded SVG documents of growing size (paths with every command, gradient-filled rects,
// uses of a symbol, a style sheet) into the SVG metafile tree and prints the time per document and
// per element, then the refusal of style rules copied onto many elements (time, copies and text size).
// Usage: svg_import_bench [element count, default 20000]
#include "text/SVGMetafileClassHelper.h"
#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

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
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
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
    return 0;
}
