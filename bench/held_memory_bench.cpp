// The process's memory beside what the user holds, in the real main window (offscreen, a private
// data folder, a copy of the shipped resources, dialogs answered by script): pictures of Side x Side
// pixels imported and deleted one after another in one design, then the design's tab closed; then a
// dense SVG of zigzag paths imported as editable shapes, its tab closed, and the same file imported
// again and closed again. After each phase: the resident set (/proc/self/statm), the heap in use
// (mallinfo2), the shapes alive, and the pictures in the process's collection with their bytes.
// Usage: held_memory_bench [pictures, default 14] [picture side, default 4000]
//                          [zigzag paths, default 1400] [points a path, default 5000]
#include "BenchWindow.h"
#include "document/ShapeBase.h"
#include "foundation/hub/PropertyHub.h"
#include "render/canvas/SharedBitmapClass.h"
#include "shell/dialogs/LoadImgDlg.h"
#include "text/ui/SVGLoadDlg.h"
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QRadioButton>
#include <QTabBar>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <unistd.h>

namespace {

double ResidentMB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

void Row(const char* What)
{
    const struct mallinfo2 mi = mallinfo2();
    std::printf("%-44s RSS %8.1f MB  heap in use %8.1f MB  shapes %8lld  pictures %3d (%7.1f MB)\n", What,
                ResidentMB(), double(mi.uordblks + mi.hblkhd) / 1048576.0, static_cast<long long>(TShape::LiveCount()),
                SharedImages().Count(), double(SharedImages().Bytes()) / 1048576.0);
    std::fflush(stdout);
}

// The bench window with the imports and the tab closing this bench drives.
class THeldWindow : public bench_window::TBenchWindow {
public:
    void Trigger(const char* Id)
    {
        GlobalPropertyHub().TriggerAction(PropID(Id), nullptr);
        Settle();
    }
    void ImportPicture(const QString& File)
    {
        Dialogs()->PushFormHandler([](QDialog& d) {
            auto* in = dynamic_cast<TImageImportDlg*>(&d);
            if (!in)
                return mrCancel;
            in->rCutOnly->setChecked(true);
            in->dNextClick();
            return mrOk;
        });
        Window()->DoImport(File);
        Settle();
    }
    void ImportEditableSvg(const QString& File)
    {
        Dialogs()->PushFormHandler([](QDialog& d) {
            auto* svg = dynamic_cast<TSVGLoadDlg*>(&d);
            if (!svg)
                return mrCancel;
            svg->rEditableSVG->setChecked(true);
            svg->dNextClick();
            return svg->FinalSvg() ? mrOk : mrCancel;
        });
        Window()->DoImport(File);
        Settle();
    }
    // Closes the current tab without saving.
    void CloseTab()
    {
        Dialogs()->PushMessageResult(mrNo);
        Window()->MyTabsCloseTab(Window()->MyTabs()->currentIndex());
        Settle();
    }
};

// Paths zigzag lines of Points points each, side by side.
bool WriteZigzagSvg(const QString& File, int Paths, int Points)
{
    QFile f(File);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("<svg xmlns='http://www.w3.org/2000/svg' width='1000mm' height='1000mm' viewBox='0 0 1000 1000'>\n");
    QByteArray line;
    for (int p = 0; p < Paths; ++p) {
        line = "<path fill='none' stroke='#000' d='M";
        const double y0 = 10 + 980.0 * p / Paths;
        for (int i = 0; i < Points; ++i) {
            line += QByteArray::number(10 + 980.0 * i / Points, 'f', 3);
            line += ' ';
            line += QByteArray::number(y0 + ((i & 1) ? 0.5 : 0.0), 'f', 3);
            line += ' ';
        }
        line += "'/>\n";
        f.write(line);
    }
    f.write("</svg>\n");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int pictures = argc > 1 ? std::max(1, std::atoi(argv[1])) : 14;
    const int side = argc > 2 ? std::max(16, std::atoi(argv[2])) : 4000;
    const int paths = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1400;
    const int points = argc > 4 ? std::max(2, std::atoi(argv[4])) : 5000;
    THeldWindow w;
    if (!w.Start(QSize(1200, 800), true)) {
        std::fprintf(stderr, "the window did not start\n");
        return 1;
    }
    Row("window started");
    w.Trigger("AID_NewDoc");
    for (int k = 0; k < pictures; ++k) {
        const QString file = w.FolderFile(QStringLiteral("picture-%1.png").arg(k));
        {
            QImage img(side, side, QImage::Format_ARGB32);
            img.fill(qRgba((k * 37) & 255, 255 - ((k * 53) & 255), (k * 11) & 255, 255));
            if (!img.save(file))
                return 1;
        }
        w.ImportPicture(file);
        if (w.Shapes() != 1) {
            std::fprintf(stderr, "picture %d was not imported\n", k);
            return 1;
        }
        w.Trigger("AID_SelectAll");
        w.Trigger("AID_Delete");
        QFile::remove(file);
    }
    Row(qPrintable(QStringLiteral("%1 pictures %2x%2 imported, deleted").arg(pictures).arg(side)));
    w.CloseTab();
    Row("their tab closed");

    const QString svg = w.FolderFile(QStringLiteral("zigzag.svg"));
    if (!WriteZigzagSvg(svg, paths, points))
        return 1;
    std::printf("SVG of %d zigzag paths, %d points each: %.1f MB\n", paths, points,
                double(QFileInfo(svg).size()) / 1048576.0);
    for (int round = 1; round <= 2; ++round) {
        w.Trigger("AID_NewDoc");
        w.ImportEditableSvg(svg);
        Row(qPrintable(QStringLiteral("SVG imported (%1), %2 shapes").arg(round).arg(w.Shapes())));
        w.CloseTab();
        Row(qPrintable(QStringLiteral("its tab closed (%1)").arg(round)));
    }
    return 0;
}
