// An over-limit cut job of sharp outlines (zigzags of 90 degree turns, whose text is mostly the
// blade's pivots) as the send road makes it: paths to cut geometry, then BuildPltFile, which
// refuses it from its estimate. Prints the least wall time of the runs for each step, the
// estimate, the text a tenth of the job makes (times ten, the whole job's text), and the contours
// compensated on the way to the refusal (none).
// Usage: cut_refusal_bench [paths, default 375] [points a path, default 5000] [--runs=K (default 3)]
#include "cutting/BladeOffseter.h"
#include "cutting/KestoCutMaker.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::vector<std::unique_ptr<TGPGraphicsPath>> Zigzags(int paths, int points)
{
    std::vector<std::unique_ptr<TGPGraphicsPath>> list;
    for (int k = 0; k < paths; ++k) {
        std::vector<TPointF> pts;
        pts.reserve(size_t(points));
        for (int i = 0; i < points; ++i)
            pts.push_back(TPointF(0.5f * float(i % 1000), float(k % 50) * 25 + (i % 2 ? 0.5f : 0.0f)));
        auto p = std::make_unique<TGPGraphicsPath>();
        p->AddLines(pts);
        p->FToolID = 2;
        list.push_back(std::move(p));
    }
    return list;
}

TKestoCutMaker SendMaker()
{
    TKestoCutMaker m;
    m.SetBladeOffsetMM(TCutSettings::KDefaultBladeOffsetMM);
    m.SetCuttingOrder(1);
    m.SetAdvance(false);
    return m;
}

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int paths = 375, points = 5000, runs = 3, positional = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::max(1, std::atoi(argv[i] + 7));
        else if (positional == 0 && ++positional)
            paths = std::max(1, std::atoi(argv[i]));
        else
            points = std::max(2, std::atoi(argv[i]));
    }
    const auto list = Zigzags(paths, points);
    std::vector<const TGPGraphicsPath*> ptrs;
    for (const auto& p : list)
        ptrs.push_back(p.get());

    double geoMs = 1e300, refuseMs = 1e300, estimateMs = 1e300;
    qint64 refused = 0, estimate = 0;
    uint64_t compensated = 0;
    for (int r = 0; r < runs; ++r) {
        TKestoCutMaker m = SendMaker();
        const auto t0 = std::chrono::steady_clock::now();
        TCutfileGeoRef geo = m.BuildSimpleCutFileGeo(&ptrs);
        const auto t1 = std::chrono::steady_clock::now();
        const uint64_t before = TBladeOffseter::ContoursCompensated();
        const QByteArray text = m.BuildPltFile(geo.Get());
        const auto t2 = std::chrono::steady_clock::now();
        compensated = TBladeOffseter::ContoursCompensated() - before;
        refused = text.isEmpty() ? m.JobTextRefused() : 0;
        auto rg = m.BuildRawGeo(geo.Get());
        const auto t3 = std::chrono::steady_clock::now();
        estimate = m.EstimateTextBytes(*rg);
        const auto t4 = std::chrono::steady_clock::now();
        geoMs = std::min(geoMs, Ms(t0, t1));
        refuseMs = std::min(refuseMs, Ms(t1, t2));
        estimateMs = std::min(estimateMs, Ms(t3, t4));
    }
    // The text of a tenth of the job, made in full.
    const int tenth = std::max(1, paths / 10);
    std::vector<const TGPGraphicsPath*> part(ptrs.begin(), ptrs.begin() + tenth);
    TKestoCutMaker m = SendMaker();
    TCutfileGeoRef partGeo = m.BuildSimpleCutFileGeo(&part);
    const qint64 partText = m.BuildPltFile(partGeo.Get()).size();
    std::printf("zigzags %d x %d points: estimate %lld bytes, refused with %lld, %d paths make %lld bytes "
                "(x%.1f: %lld)\n",
                paths, points, static_cast<long long>(estimate), static_cast<long long>(refused), tenth,
                static_cast<long long>(partText), double(paths) / tenth,
                static_cast<long long>(double(partText) * paths / tenth));
    std::printf("paths to geometry %.1f ms, BuildPltFile to the refusal %.1f ms (estimate alone %.1f ms), "
                "contours compensated %llu\n",
                geoMs, refuseMs, estimateMs, static_cast<unsigned long long>(compensated));
    return 0;
}
