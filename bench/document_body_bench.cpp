// Writes and reads design-document bodies of growing size (seeded shapes: rectangles, open paths
// with custom dashes, logos on a few shared pictures, groups) and prints the time per body and per
// shape. Usage: document_body_bench [shape count, default 20000]
#include "BenchDesign.h"
#include "platform/Stream.h"
#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const int maxShapes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    for (int n = maxShapes / 8; n <= maxShapes; n *= 2) {
        auto doc = bench_design::MakeDoc(n);
        const auto t0 = std::chrono::steady_clock::now();
        ResetRecordIDCounter();
        TMemoryStream ms;
        doc->SaveToStream(ms);
        const auto t1 = std::chrono::steady_clock::now();
        ms.SetPosition(0);
        auto back = TShapeDoc::LoadDocFromStream(&ms);
        const auto t2 = std::chrono::steady_clock::now();
        const double w = std::chrono::duration<double, std::milli>(t1 - t0).count();
        const double r = std::chrono::duration<double, std::milli>(t2 - t1).count();
        std::printf("%7d shapes  %9lld bytes  write %8.1f ms (%5.2f us/shape)  read %8.1f ms (%5.2f us/shape)  %s\n", n,
                    static_cast<long long>(ms.Size()), w, 1000 * w / n, r, 1000 * r / n,
                    back && back->ShapeList()->Count() == n ? "ok" : "MISMATCH");
        if (n == maxShapes)
            break;
        if (n * 2 > maxShapes)
            n = maxShapes / 2;
    }
    return 0;
}
