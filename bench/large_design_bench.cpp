// Large designs in the real main window (offscreen, a private data folder, a copy of the shipped
// resources): the import of a drawing of long zigzag paths (1,400 paths of 5,000 points, about
// 7 million points in 32 MB of text) as editable shapes, and the opening of seeded designs of
// 10,000 and 100,000 shapes. Each row gives the wall time from the command until the shapes stand
// in the document, the window's thread's processor time within it, the event loop's turns and the
// longest time between two turns, beside the floor: reading the drawing into its tree for the
// import, reading the body plus inflating it for the open. Each row keeps its least of the runs.
// Usage: large_design_bench [runs, default 3] [--import-only | --open-only] [zigzag paths, default 1400]
#include "BenchDesign.h"
#include "BenchWindow.h"
#include "document/files/KvrArchive.h"
#include "platform/Stream.h"
#include "text/SVGMetafileClassHelper.h"
#include "text/ui/SVGLoadDlg.h"
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <zlib.h>

namespace {

using Clock = std::chrono::steady_clock;
using bench_window::TBenchWindow;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}


// What a row measured: least wall time and that run's other figures.
struct TWinRow {
    double WallMs = 1e300, ThreadMs = 0, LongestGapMs = 0;
    int64_t Turns = 0;
    void Take(double wall, double thread, int64_t turns, double gap)
    {
        if (wall < WallMs) {
            WallMs = wall;
            ThreadMs = thread;
            Turns = turns;
            LongestGapMs = gap;
        }
    }
};

// Counts the event loop's turns on the window's thread while it lives, by a timer every 5 ms (a
// timer of 0 ms would keep the loop busy and charge the window's thread), and the longest time
// between two of them (or between its start and the first, or the last and Stop()).
class TTurnWatch {
public:
    TTurnWatch()
    {
        FLast = Clock::now();
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Turn(); });
        FTimer.start();
    }
    void Stop()
    {
        FTimer.stop();
        Turn();
        --Turns;
    }
    int64_t Turns = 0;
    double LongestGapMs = 0;

private:
    void Turn()
    {
        const auto now = Clock::now();
        LongestGapMs = std::max(LongestGapMs, Ms(FLast, now));
        FLast = now;
        ++Turns;
    }
    QTimer FTimer;
    Clock::time_point FLast;
};

// The floor's least wall time and that run's processor time (one thread).
struct TFloor {
    double WallMs = 1e300, CpuMs = 0;
    void Take(double wall, double cpu)
    {
        if (wall < WallMs) {
            WallMs = wall;
            CpuMs = cpu;
        }
    }
};

void PrintRow(const char* label, const TWinRow& w, const TFloor& f, const char* floorName)
{
    std::printf("  %-13s %9.1f ms  window's thread %9.1f ms (%3.0f %%)  5-ms ticks %7lld  longest between ticks %8.1f ms\n"
                "  %-13s floor %9.1f ms, processor %9.1f ms (%s)\n"
                "  %-13s ratio %5.2f; the window's thread's processor time beside the floor's %5.2f\n",
                label, w.WallMs, w.ThreadMs, w.WallMs > 0 ? 100 * w.ThreadMs / w.WallMs : 0.0,
                static_cast<long long>(w.Turns), w.LongestGapMs, "", f.WallMs, f.CpuMs, floorName, "",
                w.WallMs / f.WallMs, w.ThreadMs / f.CpuMs);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int runs = 3, paths = 1400;
    bool doImport = true, doOpen = true;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--import-only") == 0)
            doOpen = false;
        else if (std::strcmp(argv[i], "--open-only") == 0)
            doImport = false;
        else if (positional++ == 0)
            runs = std::max(1, std::atoi(argv[i]));
        else
            paths = std::max(1, std::atoi(argv[i]));
    }
    TBenchWindow win;
    if (!win.Start()) {
        std::fprintf(stderr, "the main window did not start\n");
        return 2;
    }
    bool ok = true;
    if (doImport) {
        const QByteArray svg = bench_design::ZigzagSvg(paths, 5000);
        const QString file = win.FolderFile(QStringLiteral("zigzag.svg"));
        {
            QFile f(file);
            ok = ok && f.open(QIODevice::WriteOnly) && f.write(svg) == svg.size();
        }
        TFloor floor;
        TWinRow row;
        int32_t shapes = 0;
        for (int r = 0; r < runs; ++r) {
            const double f0 = ThreadCpuMs();
            auto t0 = Clock::now();
            TRefPtr<TMSvgObj> tree = LoadSvgMetafile(svg, 90, false);
            floor.Take(Ms(t0, Clock::now()), ThreadCpuMs() - f0);
            ok = ok && tree;
            tree.Reset();
            win.Dialogs()->PushFormHandler([](QDialog& d) {
                auto* dlg = dynamic_cast<TSVGLoadDlg*>(&d);
                if (!dlg)
                    return mrCancel;
                dlg->rEditableSVG->setChecked(true);
                dlg->dNextClick();
                return dlg->FinalSvg() ? mrOk : mrCancel;
            });
            const double c0 = ThreadCpuMs();
            TTurnWatch watch;
            t0 = Clock::now();
            win.Window()->DoImport(file);
            const auto t1 = Clock::now();
            const double c1 = ThreadCpuMs();
            watch.Stop();
            row.Take(Ms(t0, t1), c1 - c0, watch.Turns, watch.LongestGapMs);
            shapes = win.Shapes();
            win.Settle();
            // Back to an empty design for the next run: closed unchanged, with its undo steps.
            if (TShapeDoc* doc = GlobalDocEditor()->CurrDoc())
                doc->SetChanged(false);
            win.Close();
        }
        std::printf("import of %d zigzag paths of 5,000 points (%lld bytes), as editable shapes (%d shapes at the top)\n",
                    paths, static_cast<long long>(svg.size()), int(shapes));
        PrintRow("window-import", row, floor, "reading into the tree");
    }
    if (doOpen) {
        for (int n : {10000, 100000}) {
            ResetRecordIDCounter();
            TMemoryStream ms;
            bench_design::MakeDoc(n)->SaveToStream(ms);
            const QByteArray body = ms.Data();
            QByteArray archive;
            const QString file = win.FolderFile(QStringLiteral("design-%1.kvr").arg(n));
            {
                QFile f(file);
                ok = ok && BuildKvrArchive(body, QByteArray(), archive) && f.open(QIODevice::WriteOnly) &&
                     f.write(archive) == archive.size();
            }
            TFloor floor;
            TWinRow open, drawn;
            for (int r = 0; r < runs; ++r) {
                const double f0 = ThreadCpuMs();
                auto t0 = Clock::now();
                QByteArray read;
                const bool inflated = ReadKvrBody(archive, read) == TKvrReadStatus::Ok;
                TMemoryStream in(std::move(read));
                in.SetPosition(0);
                auto doc = inflated ? TShapeDoc::LoadDocFromStream(&in) : TRefPtr<TShapeDoc>();
                floor.Take(Ms(t0, Clock::now()), ThreadCpuMs() - f0);
                ok = ok && doc && doc->ShapeList()->Count() == n;
                doc.Reset();

                const double c0 = ThreadCpuMs();
                TTurnWatch watch;
                t0 = Clock::now();
                win.OpenCommand(file);
                QTest::qWaitFor([&] { return win.Opened(file) && win.Shapes() == n; }, 600000);
                const auto t1 = Clock::now();
                const double c1 = ThreadCpuMs();
                open.Take(Ms(t0, t1), c1 - c0, watch.Turns, watch.LongestGapMs);
                win.FinishDrawing();
                const auto t2 = Clock::now();
                const double c2 = ThreadCpuMs();
                watch.Stop();
                drawn.Take(Ms(t0, t2), c2 - c0, watch.Turns, watch.LongestGapMs);
                ok = ok && win.Opened(file) && win.Shapes() == n;
                win.Close();
            }
            std::printf("open of %d shapes (file %lld bytes, body %lld bytes)\n", n,
                        static_cast<long long>(archive.size()), static_cast<long long>(body.size()));
            PrintRow("window-open", open, floor, "body read + inflate");
            PrintRow("window-drawn", drawn, floor, "body read + inflate");
        }
    }
    if (win.MessagesShown() > 0)
        std::printf("the window showed %d messages\n", int(win.MessagesShown()));
    if (!ok)
        std::printf("MISMATCH: a file was not written, read or opened whole\n");
    return ok ? 0 : 1;
}
