// Times the freehand tools' release work on strokes of growing length: the sketch builder (thinning,
// runs and fitting), the round and square brush payloads (smoothing, swept outline, self-weld) and
// the pen outline of an open polyline. Strokes are seeded wavy lines in screen pixels at one pixel
// per unit. Usage: brush_outline_bench [largest point count, default 20000]
#include "curves/GeoCurveClass.h"
#include "editor/freehand/BrushPathOps.h"
#include "editor/freehand/PenOutline.h"
#include "editor/freehand/SketchBuilder.h"
#include "editor/freehand/VectorEraser.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>

namespace {

// A wavy stroke of n points about 2 pixels apart, with seeded jitter.
std::vector<TPointF> Wave(int n)
{
    std::mt19937 rng(2026);
    std::uniform_real_distribution<float> j(-0.3f, 0.3f);
    std::vector<TPointF> pts;
    pts.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const float x = 2.0f * float(i);
        pts.push_back({x + j(rng), 200 + 80 * std::sin(x / 60) + j(rng)});
    }
    return pts;
}

double Millis(const std::function<void()>& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv)
{
    const int largest = argc > 1 ? std::max(100, std::atoi(argv[1])) : 20000;
    std::printf("%8s %12s %12s %12s %12s\n", "points", "sketch ms", "round ms", "square ms", "pen ms");
    for (int n = 100; n <= largest; n *= 4) {
        const std::vector<TPointF> pts = Wave(n);
        size_t sink = 0;
        const double sketch = Millis([&] {
            TSketchBuilder b;
            for (const TPointF& p : pts)
                b.AppendSketchPt(p);
            b.FlushSketchPts();
            if (auto path = b.EndSketchPts())
                sink += size_t(path->Count());
        });
        TPathData raw;
        raw.MoveTo(pts[0]);
        for (size_t i = 1; i < pts.size(); ++i)
            raw.LineTo(pts[i]);
        auto brush = [&](bool round) {
            auto smooth = TVectorEraser::SmoothSketchPoints(&raw, 7, 66);
            auto outline = TVectorEraser::BuildBoxPoints(smooth.get(), 20, round);
            if (auto welded = SelfWeldPathData(outline.get(), true))
                sink += size_t(welded->Count());
        };
        const double round = Millis([&] { brush(true); });
        const double square = Millis([&] { brush(false); });
        const double pen = Millis([&] {
            TGeoCurve line;
            line.BeginUpdate(1e-4f);
            for (const TPointF& p : pts)
                line.RawLineto(p);
            line.CloseCurrentContour(false);
            line.EndUpdate();
            line.SetClosed(false);
            TOffsetPen penRec;
            InitOffsetPen(penRec);
            penRec.PenWidth = 10;
            TPenOutlineMaker maker;
            if (auto out = maker.BuildPenPath(line.GetContour(0), penRec, 1e-3f))
                sink += size_t(out->NodeCount());
        });
        std::printf("%8d %12.2f %12.2f %12.2f %12.2f   (%zu)\n", n, sketch, round, square, pen, sink);
    }
    return 0;
}
