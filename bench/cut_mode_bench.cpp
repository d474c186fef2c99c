// Cut mode in and out of a large design in the real main window (offscreen, a private data folder, a
// copy of the shipped resources): by default 1,400 open zigzag paths of 5,000 points each (7 million
// points) across the page. For each way, from the command until the view's picture is complete: the
// wall time, the window's thread's processor time, the longest the window's event loop did not turn
// (a zero-interval timer's gaps) and the drawings and shapes the frame made. Beside them the floor:
// the same view drawn once whole on the window's thread (the frame's background, then its steps
// finished at once), which the window used to do three times in a row for each way, taking no input.
// Usage: cut_mode_bench [paths, default 1400] [points per path, default 5000] [runs, default 2]
//        [--shot <folder>]   (the screen under the window as cut mode comes in, the drawing pending, and
//                             once it is complete: cut-in-pending.png, cut-in-complete.png)
#include "BenchWindow.h"
#include "controls/panels/KestoSideBtnForm.h"
#include "document/BezierShape.h"
#include "document/ShapeDoc.h"
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <ctime>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}


struct TWay {
    double Command = 0;  // the call alone, ms
    double Wall = 0;     // until the picture is complete, ms
    double WindowCpu = 0; // the window's thread's processor time meanwhile, ms
    double ProcessCpu = 0;
    double LongestStall = 0; // the longest gap between two turns of the window's event loop, ms
    int64_t Renders = 0, Shapes = 0, Recorded = 0;
};

class TBench : public bench_window::TBenchWindow {
public:
    // The screen under the window into Folder/Name.png.
    void Shot(const QString& Folder, const QString& Name)
    {
        if (Folder.isEmpty())
            return;
        const QPixmap p = Window()->screen()->grabWindow(0, Window()->x(), Window()->y(), Window()->width(), Window()->height());
        p.save(Folder + QLatin1Char('/') + Name + QStringLiteral(".png"));
    }
    void ShotWay(const QString& Folder)
    {
        Window()->SetCutMode(true);
        // A few turns of the loop, so the window paints; the drawing is still pending.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        std::printf("pending at the shot: %s\n", F()->BackgroundPending() ? "yes" : "no");
        Shot(Folder, QStringLiteral("cut-in-pending"));
        WaitDrawn();
        QTest::qWait(200);
        Shot(Folder, QStringLiteral("cut-in-complete"));
        Window()->SetCutMode(false);
        WaitDrawn();
    }
    TWay Way(bool ToCut)
    {
        TWay w;
        const int64_t renders = F()->BackgroundRenders(), shapes = F()->BackgroundShapesDrawn(),
                      recorded = F()->BackgroundShapesRecorded();
        Clock::time_point last;
        QTimer turner;
        turner.setInterval(0);
        QObject::connect(&turner, &QTimer::timeout, [&] {
            const Clock::time_point now = Clock::now();
            w.LongestStall = std::max(w.LongestStall, Ms(last, now));
            last = now;
        });
        turner.start();
        const double cpu0 = ThreadCpuMs(), pcpu0 = ProcessCpuMs();
        const Clock::time_point t0 = Clock::now();
        last = t0;
        Window()->SetCutMode(ToCut);
        const Clock::time_point t1 = Clock::now();
        w.LongestStall = std::max(w.LongestStall, Ms(t0, t1));
        last = t1;
        WaitDrawn();
        const Clock::time_point t2 = Clock::now();
        w.LongestStall = std::max(w.LongestStall, Ms(last, t2));
        w.Command = Ms(t0, t1);
        w.Wall = Ms(t0, t2);
        w.WindowCpu = ThreadCpuMs() - cpu0;
        w.ProcessCpu = ProcessCpuMs() - pcpu0;
        w.Renders = F()->BackgroundRenders() - renders;
        w.Shapes = F()->BackgroundShapesDrawn() - shapes;
        w.Recorded = F()->BackgroundShapesRecorded() - recorded;
        return w;
    }
};

void Print(const char* Name, const TWay& w, double Floor)
{
    std::printf("%-8s command %9.1f ms  complete %9.1f ms  window thread %9.1f ms (%4.1f %% of the processes' %9.1f ms)"
                "  longest stall %8.1f ms  drawings %lld  shapes %lld (by the player %lld)  floor %9.1f ms  "
                "complete/floor %.2f  stall/floor %.3f\n",
                Name, w.Command, w.Wall, w.WindowCpu, w.ProcessCpu > 0 ? 100 * w.WindowCpu / w.ProcessCpu : 0,
                w.ProcessCpu, w.LongestStall, (long long)w.Renders, (long long)w.Shapes, (long long)w.Recorded, Floor,
                Floor > 0 ? w.Wall / Floor : 0, Floor > 0 ? w.LongestStall / Floor : 0);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::vector<const char*> args;
    QString shots;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--shot") == 0 && i + 1 < argc)
            shots = QString::fromLocal8Bit(argv[++i]);
        else
            args.push_back(argv[i]);
    }
    const int paths = args.size() > 0 ? std::max(1, std::atoi(args[0])) : 1400;
    const int points = args.size() > 1 ? std::max(2, std::atoi(args[1])) : 5000;
    const int runs = args.size() > 2 ? std::max(1, std::atoi(args[2])) : 2;
    TBench b;
    if (!b.StartInEditor()) {
        std::fprintf(stderr, "the main window did not start\n");
        return 1;
    }
    const Clock::time_point m0 = Clock::now();
    b.MakeZigzagDesign(paths, points, 10);
    std::printf("%d zigzag paths of %d points (%lld points), made and drawn in %.0f ms\n", paths, points,
                (long long)paths * points, Ms(m0, Clock::now()));
    if (!shots.isEmpty()) {
        b.ShotWay(shots);
        return 0;
    }
    for (int r = 0; r < runs; ++r) {
        const TWay in = b.Way(true);
        const double inFloor = b.Floor();
        Print("cut-in", in, inFloor);
        const TWay out = b.Way(false);
        const double outFloor = b.Floor();
        Print("cut-out", out, outFloor);
    }
    std::fflush(stdout);
    return 0;
}
