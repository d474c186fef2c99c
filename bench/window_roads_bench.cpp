// The other roads of a large design in the real main window (offscreen, a private data folder, a copy
// of the shipped resources): the design of cut_mode_bench (1,400 open zigzag paths of 5,000 points,
// 7 million points, at 1600 x 1000) met by the import's last step, zoom to all, the eye dropper and
// the sketch tool while the view's drawing is still going on, the send-job dialog's preview, the
// print-and-cut preview and the export. For each road: the command alone, the wall time until the
// view's picture is complete again, and the longest time the window's event loop did not turn (a
// zero-interval timer's gaps). Beside them the floor: the view drawn once whole on the window's thread.
// Usage: window_roads_bench [paths, default 1400] [points per path, default 5000]
//        [--roads import,zoom,eyedropper,sketch,send,print,export]   (default all)
#include "BenchWindow.h"
#include "controls/panels/KestoSideBtnForm.h"
#include "document/BezierShape.h"
#include "document/ShapeDoc.h"
#include "editor/dialogs/ExportImgDlg.h"
#include "editor/job/ArtworkExport.h"
#include "editor/job/CutCells.h"
#include "editor/job/CutJob.h"
#include "editor/job/PrintJob.h"
#include "editor/commands/PageMarkCommands.h"
#include "foundation/hub/Data.h"
#include "foundation/hub/PropertyHub.h"
#include "render/canvas/PrinterMetrics.h"
#include "shell/dialogs/SendShapesToCutDlg.h"
#include "text/ui/PaintBoxWidget.h"
#include "text/ui/SVGLoadDlg.h"
#include <QApplication>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }


// A printer at 300 dpi whose page takes the whole design with its marks.
class TBenchPrintJob : public IPrintJob {
public:
    explicit TBenchPrintJob(QSize Size) : FImage(Size, QImage::Format_ARGB32_Premultiplied) { FPainter.begin(&FImage); }
    QPainter* Canvas() override { return &FPainter; }
    bool EndDoc() override { return FPainter.end(); }

private:
    QImage FImage;
    QPainter FPainter;
};

class TBenchPrinter : public IPrinterDevice {
public:
    int32_t Dots = 4000; // 338 mm square, printable to its edges
    bool IsDevicePrinter() const override { return true; }
    int32_t DeviceCaps(TDeviceCap cap) const override
    {
        switch (cap) {
        case TDeviceCap::LogPixelsX:
        case TDeviceCap::LogPixelsY: return 300;
        case TDeviceCap::PhysicalWidth:
        case TDeviceCap::PhysicalHeight: return Dots;
        case TDeviceCap::HorzRes:
        case TDeviceCap::VertRes: return Dots;
        case TDeviceCap::PhysicalOffsetX:
        case TDeviceCap::PhysicalOffsetY: return 0;
        default: return 0;
        }
    }
    QString DeviceName() const override { return QStringLiteral("Bench"); }
    int32_t PageWidth() const override { return Dots; }
    int32_t PageHeight() const override { return Dots; }
    bool SelectDPI(int32_t, int32_t) override { return true; }
    std::unique_ptr<IPrintJob> BeginDoc(const QString&) override
    {
        return std::make_unique<TBenchPrintJob>(QSize(Dots, Dots));
    }
};

class TBenchPrinterService : public IPrinterService {
public:
    QStringList Printers() const override { return {QStringLiteral("Bench")}; }
    IPrinterDevice* ActivePrinter() override { return &FPrinter; }
    bool ExecPageSetupDialog(TPointF&) override { return false; }

private:
    TBenchPrinter FPrinter;
};

struct TRoad {
    double Command = 0;      // the call alone, ms
    double Wall = 0;         // until the view's picture is complete, ms
    double LongestStall = 0; // the longest gap between two turns of the window's event loop, ms
    int64_t Turns = 0;
    bool PendingAfter = false; // the view's drawing still pending when the call returned
};

class TBench : public bench_window::TBenchWindow {
public:
    // Runs Command with the loop's turns watched, then turns the loop until the picture is complete.
    TRoad Measure(const std::function<void()>& Command)
    {
        TRoad r;
        Clock::time_point last;
        QTimer turner;
        turner.setInterval(0);
        QObject::connect(&turner, &QTimer::timeout, [&] {
            const Clock::time_point now = Clock::now();
            r.LongestStall = std::max(r.LongestStall, Ms(last, now));
            last = now;
            ++r.Turns;
        });
        turner.start();
        const Clock::time_point t0 = Clock::now();
        last = t0;
        Command();
        const Clock::time_point t1 = Clock::now();
        r.PendingAfter = F()->BackgroundPending();
        r.LongestStall = std::max(r.LongestStall, Ms(last, t1));
        last = t1;
        WaitDrawn();
        const Clock::time_point t2 = Clock::now();
        r.LongestStall = std::max(r.LongestStall, Ms(last, t2));
        r.Command = Ms(t0, t1);
        r.Wall = Ms(t0, t2);
        return r;
    }
    // A point of the canvas over the first zigzag's middle, in the canvas's own coordinates.
    QPointF OverTheDesign() const
    {
        const TPointF sp = F()->View().ScreenVM()->toPt(TPointF{150, 21.5f});
        const float s = F()->Canvas() ? float(F()->Canvas()->devicePixelRatioF()) : 1.0f;
        return QPointF(sp.X / s, sp.Y / s);
    }
};

void Print(const char* Name, const TRoad& r, double Floor)
{
    std::printf("%-22s command %9.1f ms  complete %9.1f ms  longest stall %8.1f ms  loop turns %7lld  "
                "drawing pending after the command: %-3s  floor %7.1f ms  stall/floor %.2f\n",
                Name, r.Command, r.Wall, r.LongestStall, (long long)r.Turns, r.PendingAfter ? "yes" : "no", Floor,
                Floor > 0 ? r.LongestStall / Floor : 0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::vector<const char*> args;
    QString roads = QStringLiteral("import,zoom,eyedropper,sketch,send,print,export");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--roads") == 0 && i + 1 < argc)
            roads = QString::fromLocal8Bit(argv[++i]);
        else
            args.push_back(argv[i]);
    }
    const QStringList want = roads.split(QLatin1Char(','));
    const int paths = args.size() > 0 ? std::max(1, std::atoi(args[0])) : 1400;
    const int points = args.size() > 1 ? std::max(2, std::atoi(args[1])) : 5000;
    TBench b;
    if (!b.StartInEditor()) {
        std::fprintf(stderr, "the main window did not start\n");
        return 1;
    }
    if (want.contains(QStringLiteral("import"))) {
        const QByteArray svg = bench_design::ZigzagSvg(paths, points);
        const QString file = b.FolderFile(QStringLiteral("zigzag.svg"));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(svg) != svg.size())
            return 1;
        f.close();
        b.Dialogs()->PushFormHandler([](QDialog& d) {
            auto* dlg = dynamic_cast<TSVGLoadDlg*>(&d);
            if (!dlg)
                return mrCancel;
            dlg->rEditableSVG->setChecked(true);
            dlg->dNextClick();
            return dlg->FinalSvg() ? mrOk : mrCancel;
        });
        const TRoad r = b.Measure([&] { b.Window()->DoImport(file); });
        std::printf("import of %d zigzag paths of %d points (%lld bytes): %d shapes at the top\n", paths, points,
                    (long long)svg.size(), b.Shapes());
        Print("import", r, b.Floor());
        GlobalDocEditor()->CurrDoc()->SetChanged(false);
        b.Close();
        b.Settle();
    }
    const Clock::time_point m0 = Clock::now();
    b.MakeZigzagDesign(paths, points, 20);
    std::printf("%d zigzag paths of %d points (%lld points), made and drawn in %.0f ms\n", paths, points,
                (long long)paths * points, Ms(m0, Clock::now()));
    const double floor = b.Floor();
    if (want.contains(QStringLiteral("zoom")))
        Print("zoom-all", b.Measure([&] { b.F()->View().doZoomAll(0); }), floor);
    if (want.contains(QStringLiteral("eyedropper"))) {
        b.F()->SetEditMode(TEditMode::EyeDropper);
        const QPointF p = b.OverTheDesign();
        b.F()->doRedraw();
        Print("eyedropper-move", b.Measure([&] { b.F()->CanvasMouseMove(TShiftState(), float(p.x()), float(p.y())); }),
              floor);
        std::printf("  picked 0x%08x\n", b.F()->PointerState().EyeDropCol);
        b.F()->SetEditMode(TEditMode::Object);
        b.WaitDrawn();
    }
    if (want.contains(QStringLiteral("sketch"))) {
        TDataBool on(PropID("PID_bEditMode_Sketch"), true);
        b.F()->SetProperty(&on);
        if (b.F()->EditMode() != TEditMode::Sketch)
            std::printf("sketch: the mode did not start\n");
        const QPointF p = b.OverTheDesign();
        b.F()->doRedraw();
        Print("sketch-press", b.Measure([&] {
                  b.F()->CanvasMouseDown(Qt::LeftButton, TShiftState(ssLeft), float(p.x()), float(p.y()));
              }),
              floor);
        b.F()->doRedraw();
        Print("sketch-move", b.Measure([&] {
                  b.F()->CanvasMouseMove(TShiftState(ssLeft), float(p.x() + 40), float(p.y() + 20));
              }),
              floor);
        b.F()->CanvasMouseUp(Qt::LeftButton, TShiftState(), float(p.x() + 40), float(p.y() + 20));
        b.WaitDrawn();
        b.F()->SetEditMode(TEditMode::Object);
        b.WaitDrawn();
    }
    if (want.contains(QStringLiteral("send"))) {
        // One paint of the send-job dialog's preview, as the dialog paints it.
        QImage img(413, 400, QImage::Format_ARGB32_Premultiplied);
        Print("send-dialog-preview", b.Measure([&] {
                  QPainter p(&img);
                  b.F()->CutCells().RenderSendToCutPreview(p, 413, 400, true, false);
              }),
              floor);
        // Five more paints of the shown dialog with nothing changed, the loop turning between them.
        TSendJobDlg dlg(b.Window());
        dlg.rSelectAll->setChecked(true);
        dlg.OnRenderCutPreview = [&b](QPainter& C, float vw, float vh, bool All, bool WF) {
            return b.F()->CutCells().RenderSendToCutPreview(C, vw, vh, All, WF);
        };
        dlg.show();
        dlg.Preview->repaint();
        QApplication::processEvents();
        Print("send-dialog-repaints", b.Measure([&] {
                  for (int i = 0; i < 5; ++i) {
                      dlg.Preview->repaint();
                      QApplication::processEvents();
                  }
              }),
              floor);
        dlg.hide();
    }
    if (want.contains(QStringLiteral("export"))) {
        const struct {
            const char* Ext;
            int Dpi;
        } kinds[] = {{"png", 300}, {"svg", 300}, {"pdf", 300}};
        for (const auto& k : kinds) {
            const QString ext = QString::fromLatin1(k.Ext);
            const QString file = b.FolderFile(QStringLiteral("export.") + ext);
            b.Dialogs()->PushFormHandler([&](QDialog& d) {
                auto* dlg = dynamic_cast<TExportImgDlg*>(&d);
                if (!dlg)
                    return mrCancel;
                dlg->OutFileName = file;
                dlg->OutFEX = ext;
                dlg->OutBounds = dlg->GetExportBounds();
                dlg->OutDPI = float(k.Dpi);
                dlg->OutSelOnly = false;
                return mrOk;
            });
            const TRoad r = b.Measure([&] { b.F()->Export().ExportArtwork(); });
            Print(qPrintable(QStringLiteral("export-") + ext), r, floor);
            std::printf("  %s: %lld bytes\n", qPrintable(file), (long long)QFileInfo(file).size());
        }
    }
    if (want.contains(QStringLiteral("print"))) {
        SetPrinterService(std::make_unique<TBenchPrinterService>());
        UserPaperSize() = MakePaperSize(320, 320, true);
        b.F()->PageMarks().DoMSG_PageSizeChanged(QString());
        b.WaitDrawn();
        // Printed artwork (tool 4), SEND DESIGN answered with Send: a print-and-cut job of the whole design.
        for (int32_t i = 0; i < b.Shapes(); ++i)
            ShapeAt(*b.F()->ShapeList(), i)->SetToolNo(4);
        b.Dialogs()->PushFormHandler([](QDialog&) { return TModalResult(mrOk); });
        b.Window()->DoOnSendToCutter();
        (void)QTest::qWaitFor([&] { return b.Window()->CutMode(); }, 600000);
        b.WaitDrawn();
        if (!b.F()->IsArmsJob() || !b.Window()->CutMode()) {
            std::printf("print-preview: not a print-and-cut job\n");
        } else {
            bool shown = false;
            b.Dialogs()->PushFormHandler([&](QDialog& d) {
                shown = d.findChild<QLabel*>(QStringLiteral("Image1")) != nullptr;
                return mrOk;
            });
            Print("print-preview", b.Measure([&] { b.F()->Print().PreviewPrintAndCutClick(); }), b.Floor());
            std::printf("  preview shown: %s, messages %d\n", shown ? "yes" : "no", int(b.MessagesShown()));
            const TBounds2D jb = ShapeAt(*b.F()->ShapeList(), 0)->JobBounds();
            std::printf("  the job's bounds (%.1f, %.1f)-(%.1f, %.1f) mm\n", jb.Min.X, jb.Min.Y, jb.Max.X, jb.Max.Y);
            for (const auto& m : b.Dialogs()->Messages)
                std::printf("  message: %s\n", qPrintable(m.Msg));
        }
        b.Window()->SetCutMode(false);
        b.WaitDrawn();
    }
    return 0;
}
