// The SVG import options dialog on two large files: one path of 50,000 random points, and 200,000
// small paths. For each: the time until the options are ready (file read, preview drawn once), the
// time of Apply (editable artwork, the tree turned into shapes in slices while the window turns, as the
// main window does, then handed over to an editing frame: added to its document as one undo step and
// the view fitted), the longest the window's thread was busy at a time (gaps between turns of its
// event loop) for each, the slices of the conversion, the hand-over's own time and the shapes it
// deep-copied, and the process's peak memory.
// Each file runs in a child process of its own, so that the peak belongs to that file alone.
// Usage: svg_preview_bench [onepath|manypaths]
#include "text/SvgShapeConverter.h"
#include "text/ui/SVGLoadDlg.h"
#include "document/GroupShape.h"
#include "editor/EditingFrame.h"
#include "editor/job/PrintAndCut.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>
#include <sys/resource.h>
#include <chrono>
#include <cstdio>
#include <random>

namespace {
QByteArray MakeOnePathSvg(int points)
{
    std::mt19937 rng(50);
    std::uniform_real_distribution<double> d(0, 1000);
    QByteArray s = "<svg xmlns='http://www.w3.org/2000/svg' width='200mm' height='200mm' viewBox='0 0 1000 1000'>"
                   "<path fill='#204080' d='M";
    for (int i = 0; i < points; ++i)
        s += (i ? " L" : "") + QByteArray::number(d(rng), 'f', 2) + ' ' + QByteArray::number(d(rng), 'f', 2);
    return s + " Z'/></svg>";
}

QByteArray MakeManyPathsSvg(int paths)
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

double Ms(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The longest gap between turns of the event loop while it runs.
class TTurnWatch {
public:
    TTurnWatch()
    {
        FTimer.setInterval(0);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const qint64 now = FClock.nsecsElapsed();
            FLongest = std::max(FLongest, now - FLast);
            FLast = now;
        });
        FClock.start();
        FTimer.start();
    }
    double LongestMs() const { return double(FLongest) / 1e6; }
    // Starts a new longest gap (the turn now counts as the last).
    void Restart()
    {
        FLast = FClock.nsecsElapsed();
        FLongest = 0;
    }

private:
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLast = 0, FLongest = 0;
};

int RunOne(const QByteArray& which)
{
    const QByteArray svg = which == "onepath" ? MakeOnePathSvg(50000) : MakeManyPathsSvg(200000);
    QWidget window;
    window.resize(1000, 700);
    TEditingFrame frame;
    frame.ConnectToLayout(&window, nullptr, nullptr);
    window.show();
    TTurnWatch watch;
    TSVGLoadDlg dlg;
    dlg.show();
    const auto t0 = std::chrono::steady_clock::now();
    dlg.ConnectSVG(&svg);
    dlg.Preview->repaint();
    if (!QTest::qWaitFor([&] { return !dlg.IsPreviewPending(); }, 600000)) {
        std::fprintf(stderr, "%s: the preview did not finish\n", which.constData());
        return 1;
    }
    const double toOptions = Ms(t0);
    QCoreApplication::processEvents();
    const double busyOptions = watch.LongestMs();
    watch.Restart();

    const auto t1 = std::chrono::steady_clock::now();
    dlg.rEditableSVG->setChecked(true);
    dlg.dNextClick();
    if (!QTest::qWaitFor([&] { return !dlg.isVisible(); }, 600000)) {
        std::fprintf(stderr, "%s: the conversion did not finish\n", which.constData());
        return 1;
    }
    int shapes = 0;
    TSvgConvertTurns turns;
    double handOver = 0;
    int64_t copied = 0;
    if (TMSvgObj* t = dlg.FinalSvg()) {
        TRefPtr<TGroupShape> g = ConvertSvgTreeTurning(t, true, true, nullptr, &turns);
        shapes = g ? g->List().Count() : 0;
        const auto t2 = std::chrono::steady_clock::now();
        frame.PrintAndCut().HandOverSvgShapes(std::move(g), false);
        handOver = Ms(t2);
        copied = frame.ShapeListUndo().LastChangeCopies().AllShapes;
    }
    const double apply = Ms(t1);
    QTest::qWait(50);
    const double busyApply = watch.LongestMs();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("%-10s %8d bytes  options %9.1f ms (window busy at most %7.1f ms)  apply %8.1f ms (busy %7.1f ms)  "
                "%6d shapes in %4d slices  hand-over %7.1f ms (%lld shapes copied)  peak %6.0f MB\n",
                which.constData(), int(svg.size()), toOptions, busyOptions, apply, busyApply, shapes, turns.Slices,
                handOver, static_cast<long long>(copied), double(ru.ru_maxrss) / 1024.0);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc > 1)
        return RunOne(QByteArray(argv[1]));
    for (const char* which : {"onepath", "manypaths"}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(which)});
        child.waitForFinished(-1);
    }
    return 0;
}
