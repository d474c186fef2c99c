// Saves and opens design files (".kvr": the body and a preview in a ZIP archive) of 10,000 and
// 100,000 seeded shapes and sets each beside its floor measured in the same run: saving beside
// writing the body plus zlib's default deflate of its bytes, opening beside reading the body plus
// inflating it. Then the same files opened (as a drop or the command line does) and saved (File >
// Save) in the real main window (offscreen, a private data folder, a copy of the shipped
// resources): from the command until its events are handled and the idle pass has run; the save
// once with its preview to draw and once after the idle window drew it ahead (the file must come out
// the same to the byte); then a design of small parts in rows saved in the window with its preview to
// draw, beside that design's floor (the seeded design's shapes each cross the whole design). The runs of
// all rows are interleaved and each row keeps its least; instructions beside wall time where the
// processor's counter is permitted (the window's thread alone), else (with --callgrind) the smaller
// size's window rows once each under callgrind, all threads and the window's thread apart (a large
// design's view is drawn by the frame's player on a thread of its own). Also prints the deflate time
// at the highest level, for comparison.
// Usage: design_file_bench [runs, default 3] [largest shape count, default 100000] [--callgrind]
//        design_file_bench --count open-command|open|open-drawn|save|save-after-idle <file>   (one window row, collected under callgrind)
//        design_file_bench --write <shapes> <file>   (the seeded design, to open by hand)
#include "BenchDesign.h"
#include "BenchWindow.h"
#include "document/ShapeDocEditor.h"
#include "document/files/KvrArchive.h"
#include "editor/job/DesignFiles.h"
#include "editor/job/PreviewPrefetch.h"
#include "editor/EditingFrame.h"
#include "render/gl/GLGraphics.h"
#include "render/gl/GLLayerManagerClass.h"
#include "render/gl/PicturePlayer.h"
#include "foundation/text/TransMan.h"
#include "foundation/ui/ModalWrappers.h"
#include "platform/Stream.h"
#include "shell/services/ShellFolders.h"
#include "shell/window/MainWindow.h"
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <zlib.h>
#include "InstructionCounter.h"
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

QByteArray Body(TShapeDoc& doc)
{
    ResetRecordIDCounter();
    TMemoryStream ms;
    doc.SaveToStream(ms);
    return ms.Data();
}

QByteArray Deflate(const QByteArray& in, int level)
{
    uLongf len = compressBound(uLong(in.size()));
    QByteArray out(qsizetype(len), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(in.constData()),
                  uLong(in.size()), level) != Z_OK)
        return {};
    out.resize(qsizetype(len));
    return out;
}

// Least wall time and the instructions of that run.
struct TTimed {
    double Ms = 1e300;
    uint64_t Ins = 0;
    uint64_t OtherIns = 0; // under callgrind: the program's other threads (the view's player, the save's deflate, the preview's layers)
    void Take(double ms, uint64_t ins)
    {
        if (ms < Ms) {
            Ms = ms;
            Ins = ins;
        }
    }
};

struct TRow {
    double BodyWrite = 1e300, Deflate6 = 1e300, Deflate9 = 1e300, Save = 1e300;
    double BodyRead = 1e300, Inflate = 1e300, Open = 1e300;
    TTimed SaveFloor, OpenFloor, WinCommand, WinOpen, WinDrawn, WinSave, WinIdleDraw, WinSaveIdle;
    int64_t WinSteps = 0; // the view's drawing steps after the open's command and its events
    double WinFirstOpen = 0; // the process's first open, as the editing face first shows (smaller size only)
    qsizetype BodyBytes = 0, FileBytes = 0;
    QByteArray WinFileHash, WinViewHash, WinIdleFileHash;
    bool Same = true;
};

using bench_window::TBenchWindow;

// A hash of the file's entries, body and preview (the archive's headers hold the time of saving).
QByteArray FileHash(const QString& File)
{
    QFile f(File);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray archive = f.readAll();
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(ReadKvrEntry(archive, "CDOC"));
    h.addData(ReadKvrEntry(archive, "PREVIEW"));
    return h.result().toHex().left(16);
}

// One row once, collected alone (run under callgrind --collect-atstart=no): the window's open or
// save of File, or the floor of either on its body.
int CountOnce(const QString& What, QString File)
{
    // A shape count instead of a file: the seeded design of that size, written first.
    QTemporaryDir made;
    bool isCount = false;
    if (const int n = File.toInt(&isCount); isCount && n > 0) {
        ResetRecordIDCounter();
        TMemoryStream ms;
        bench_design::MakeDoc(n)->SaveToStream(ms);
        QByteArray archive;
        File = made.filePath(QStringLiteral("design.kvr"));
        QFile f(File);
        if (!BuildKvrArchive(ms.Data(), QByteArray(), archive) || !f.open(QIODevice::WriteOnly) ||
            f.write(archive) != archive.size())
            return 2;
    }
    if (What.startsWith(QStringLiteral("floor-"))) {
        QFile f(File);
        QByteArray body;
        if (!f.open(QIODevice::ReadOnly) || ReadKvrBody(f.readAll(), body) != TKvrReadStatus::Ok)
            return 2;
        const QByteArray z6 = Deflate(body, Z_DEFAULT_COMPRESSION);
        TMemoryStream in{QByteArray(body)};
        in.SetPosition(0);
        TRefPtr<TShapeDoc> doc = What == QStringLiteral("floor-save") ? TShapeDoc::LoadDocFromStream(&in) : nullptr;
#if defined(CALLGRIND_TOGGLE_COLLECT)
        CALLGRIND_TOGGLE_COLLECT;
#endif
        bool ok = false;
        if (doc) {
            ok = !Deflate(Body(*doc), Z_DEFAULT_COMPRESSION).isEmpty();
        } else {
            QByteArray plain(body.size(), Qt::Uninitialized);
            uLongf len = uLongf(plain.size());
            ok = uncompress(reinterpret_cast<Bytef*>(plain.data()), &len, reinterpret_cast<const Bytef*>(z6.constData()),
                            uLong(z6.size())) == Z_OK;
            TMemoryStream ms(std::move(plain));
            ms.SetPosition(0);
            ok = ok && TShapeDoc::LoadDocFromStream(&ms);
        }
#if defined(CALLGRIND_TOGGLE_COLLECT)
        CALLGRIND_TOGGLE_COLLECT;
#endif
        return ok ? 0 : 1;
    }
    TBenchWindow win;
    if (!win.Start())
        return 2;
    if (What == QStringLiteral("save") || What == QStringLiteral("save-after-idle")) {
        // The player's thread is collected from its start: the open's view is drawn on this thread
        // instead, so that only what the player draws within the save or after it is counted.
        win.DrawViewHere(true);
        if (!win.Open(File))
            return 2;
        win.FinishDrawing();
        win.DrawViewHere(false);
        win.ForgetPreview();
        if (What == QStringLiteral("save-after-idle") && !win.DrawPreviewAhead())
            return 2;
    }
#if defined(CALLGRIND_TOGGLE_COLLECT)
    CALLGRIND_TOGGLE_COLLECT;
#endif
    bool ok = true;
    const int32_t encodesBefore = win.PreviewEncodes();
    if (What == QStringLiteral("save") || What == QStringLiteral("save-after-idle"))
        ok = win.Save();
    // The save after idle takes the preview drawn ahead; one that drew its own is not that row.
    if (What == QStringLiteral("save-after-idle") && win.PreviewEncodes() != encodesBefore)
        ok = false;
    else if (What == QStringLiteral("open-command"))
        win.OpenCommand(File);
    else
        ok = win.Open(File);
    if (What == QStringLiteral("open-drawn"))
        win.FinishDrawing();
#if defined(CALLGRIND_TOGGLE_COLLECT)
    CALLGRIND_TOGGLE_COLLECT;
#endif
    // The view's pictures the open recorded are counted replayed, whatever the player managed
    // meanwhile; none recorded afterwards.
    if (What.startsWith(QStringLiteral("open")))
        win.ReplayQueuedThenHold();
    if (What == QStringLiteral("open-command")) {
        win.Settle();
        ok = win.Opened(File);
    }
    return ok ? 0 : 1;
}

// Instructions of one window row under callgrind (this program again): the window's thread's and
// the other threads'; 0 when they cannot be had.
struct TThreadIns {
    uint64_t Main = 0, Other = 0;
};
TThreadIns CallgrindCount(const QString& What, const QString& File)
{
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty())
        return {};
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("cg.out"));
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The collection switch holds for the thread that sets it: the save's deflate of the body on
    // its own thread, the view's player (every picture the row recorded, replayed to the end
    // after the row if it had not got to them, and none recorded later) and
    // the threads replaying the preview's layers are collected by their functions' names, each
    // thread in a file of its own.
    // The save after idle draws no layers of its own (its count fails when it does): the layers'
    // threads are left out, as they ran only for the drawing ahead before the row.
    QStringList args{QStringLiteral("--tool=callgrind"), QStringLiteral("--collect-atstart=no"),
                     QStringLiteral("--separate-threads=yes"), QStringLiteral("--toggle-collect=BuildKvrBodyArchive*"),
                     QStringLiteral("--toggle-collect=TPicturePlayer::Run*")};
    if (What != QStringLiteral("save-after-idle"))
        args << QStringLiteral("--toggle-collect=TLayeredPicture::TShared::Run*");
    args << (QStringLiteral("--callgrind-out-file=") + out) << QCoreApplication::applicationFilePath()
         << QStringLiteral("--count") << What << File;
    p.start(valgrind, args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return {};
    TThreadIns r;
    for (const QFileInfo& fi : QDir(dir.path()).entryInfoList({QStringLiteral("cg.out*")}, QDir::Files)) {
        QFile f(fi.filePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("summary:") || line.startsWith("totals:")) {
                const uint64_t n = line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toULongLong();
                (fi.fileName().endsWith(QStringLiteral("-01")) ? r.Main : r.Other) += n;
                break;
            }
    }
    return r;
}

// Millions of instructions as one word, "n/a" when not counted.
QString Ins(uint64_t n) { return n ? QStringLiteral("%1M").arg(double(n) / 1e6, 0, 'f', 1) : QStringLiteral("n/a"); }

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc > 3 && std::strcmp(argv[1], "--count") == 0)
        return CountOnce(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc > 3 && std::strcmp(argv[1], "--write") == 0) {
        // The seeded design of that many shapes as a file (no preview), to open by hand.
        ResetRecordIDCounter();
        TMemoryStream ms;
        bench_design::MakeDoc(std::max(1, std::atoi(argv[2])))->SaveToStream(ms);
        QByteArray archive;
        QFile f(QString::fromLocal8Bit(argv[3]));
        return BuildKvrArchive(ms.Data(), QByteArray(), archive) && f.open(QIODevice::WriteOnly) &&
                       f.write(archive) == archive.size()
                   ? 0
                   : 1;
    }
    std::vector<const char*> args;
    bool callgrind = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--callgrind") == 0)
            callgrind = true;
        else
            args.push_back(argv[i]);
    }
    const int runs = args.size() > 0 ? std::max(1, std::atoi(args[0])) : 3;
    const int largest = args.size() > 1 ? std::max(10, std::atoi(args[1])) : 100000;
    const TInstructionCounter ins(TInstructionCounter::TScope::ThisThread, TInstructionCounter::TMode::Running);
    TBenchWindow win;
    if (!win.Start()) {
        std::fprintf(stderr, "the main window did not start\n");
        return 2;
    }
    // The preview the program stores: a 600-pixel PNG.
    QByteArray preview;
    {
        QImage img(600, 600, QImage::Format_RGB32);
        img.fill(Qt::white);
        QBuffer buf(&preview);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
    }
    std::vector<int> sizes{largest / 10, largest};
    std::vector<TRow> rows(sizes.size());
    std::vector<TRefPtr<TShapeDoc>> docs;
    std::vector<QString> files;
    for (int n : sizes) {
        docs.push_back(bench_design::MakeDoc(n));
        files.push_back(win.FolderFile(QStringLiteral("design-%1.kvr").arg(n)));
    }
    using TIns = uint64_t;
    auto insNow = [&]() -> TIns { return ins.Now(); };
    for (int r = 0; r < runs; ++r)
        for (size_t si = 0; si < sizes.size(); ++si) {
            const int n = sizes[si];
            TRow& row = rows[si];
            TShapeDoc* doc = docs[si].Get();
            TIns i0 = insNow();
            auto t0 = Clock::now();
            const QByteArray body = Body(*doc);
            auto t1 = Clock::now();
            TIns i1 = insNow();
            row.BodyWrite = std::min(row.BodyWrite, Ms(t0, t1));
            const QByteArray z6 = Deflate(body, Z_DEFAULT_COMPRESSION);
            auto t2 = Clock::now();
            TIns i2 = insNow();
            row.Deflate6 = std::min(row.Deflate6, Ms(t1, t2));
            row.SaveFloor.Take(Ms(t0, t2), i2 - i0);
            Deflate(body, Z_BEST_COMPRESSION);
            auto t3 = Clock::now();
            row.Deflate9 = std::min(row.Deflate9, Ms(t2, t3));

            // Save: the body, then the archive with the preview.
            t0 = Clock::now();
            QByteArray archive;
            const bool built = BuildKvrArchive(Body(*doc), preview, archive);
            t1 = Clock::now();
            row.Save = std::min(row.Save, Ms(t0, t1));
            row.BodyBytes = body.size();
            row.FileBytes = archive.size();

            // Floors for opening: inflating the body's bytes, reading the body from memory.
            i0 = insNow();
            t0 = Clock::now();
            QByteArray plain(body.size(), Qt::Uninitialized);
            uLongf plainLen = uLongf(plain.size());
            uncompress(reinterpret_cast<Bytef*>(plain.data()), &plainLen, reinterpret_cast<const Bytef*>(z6.constData()),
                       uLong(z6.size()));
            t1 = Clock::now();
            i1 = insNow();
            const double inflate = Ms(t0, t1);
            row.Inflate = std::min(row.Inflate, inflate);
            {
                TMemoryStream ms(QByteArray{body});
                ms.SetPosition(0);
                i2 = insNow();
                t0 = Clock::now();
                auto back = TShapeDoc::LoadDocFromStream(&ms);
                t1 = Clock::now();
                const TIns i3 = insNow();
                row.BodyRead = std::min(row.BodyRead, Ms(t0, t1));
                row.OpenFloor.Take(inflate + Ms(t0, t1), (i1 - i0) + (i3 - i2));
                row.Same = row.Same && back && back->ShapeList()->Count() == n;
            }
            // Open: the archive's body, then the document.
            t0 = Clock::now();
            QByteArray read;
            const bool ok = ReadKvrBody(archive, read) == TKvrReadStatus::Ok;
            TMemoryStream ms(std::move(read));
            ms.SetPosition(0);
            auto opened = ok ? TShapeDoc::LoadDocFromStream(&ms) : TRefPtr<TShapeDoc>();
            t1 = Clock::now();
            row.Open = std::min(row.Open, Ms(t0, t1));
            // The body comes back byte for byte and opens with every shape.
            row.Same = row.Same && built && plainLen == uLongf(body.size()) && ms.Data() == body && opened &&
                       opened->ShapeList()->Count() == n;
            opened.Reset();

            // The window: open the library's file, save it, close it.
            {
                QFile f(files[si]);
                row.Same = row.Same && f.open(QIODevice::WriteOnly) && f.write(archive) == archive.size();
            }
            i0 = insNow();
            t0 = Clock::now();
            win.OpenCommand(files[si]);
            t1 = Clock::now();
            i1 = insNow();
            row.WinCommand.Take(Ms(t0, t1), i1 - i0);
            win.Settle();
            const bool winOpened = win.Opened(files[si]);
            t1 = Clock::now();
            i1 = insNow();
            row.WinOpen.Take(Ms(t0, t1), i1 - i0);
            if (r == 0 && si == 0)
                row.WinFirstOpen = Ms(t0, t1);
            row.WinSteps = win.FinishDrawing();
            t1 = Clock::now();
            i1 = insNow();
            row.WinDrawn.Take(Ms(t0, t1), i1 - i0);
            row.Same = row.Same && winOpened && win.Shapes() == n;
            row.WinViewHash = win.ViewHash();
            win.ForgetPreview();
            i0 = insNow();
            t0 = Clock::now();
            const bool winSaved = win.Save();
            t1 = Clock::now();
            i1 = insNow();
            row.WinSave.Take(Ms(t0, t1), i1 - i0);
            row.WinFileHash = FileHash(files[si]);
            {
                // The window's file opens with every shape (its body carries the window's page
                // settings, so it need not be the library's).
                QFile f(files[si]);
                QByteArray saved;
                const bool read = f.open(QIODevice::ReadOnly) && ReadKvrBody(f.readAll(), saved) == TKvrReadStatus::Ok;
                TMemoryStream back(std::move(saved));
                back.SetPosition(0);
                auto again = read ? TShapeDoc::LoadDocFromStream(&back) : TRefPtr<TShapeDoc>();
                row.Same = row.Same && winSaved && again && again->ShapeList()->Count() == n;
            }
            win.Close();

            // Again, with the preview drawn while the window was idle before the save: the same
            // file, to the byte, and a save that takes the picture instead of drawing it.
            win.ForgetPreview();
            row.Same = row.Same && win.Open(files[si]);
            win.FinishDrawing();
            i0 = insNow();
            t0 = Clock::now();
            const bool drawnAhead = win.DrawPreviewAhead();
            t1 = Clock::now();
            i1 = insNow();
            row.WinIdleDraw.Take(Ms(t0, t1), i1 - i0);
            i0 = insNow();
            t0 = Clock::now();
            const bool idleSaved = win.Save();
            t1 = Clock::now();
            i1 = insNow();
            row.WinSaveIdle.Take(Ms(t0, t1), i1 - i0);
            row.WinIdleFileHash = FileHash(files[si]);
            row.Same = row.Same && drawnAhead && idleSaved && row.WinIdleFileHash == row.WinFileHash;
            win.Close();
        }
    if (!ins.Works() && callgrind) {
        auto count = [&](TTimed& t, const char* What) {
            const TThreadIns c = CallgrindCount(QString::fromLatin1(What), files[0]);
            t.Ins = c.Main + c.Other;
            t.OtherIns = c.Other;
        };
        count(rows[0].WinCommand, "open-command");
        count(rows[0].WinOpen, "open");
        count(rows[0].WinDrawn, "open-drawn");
        count(rows[0].WinSave, "save");
        count(rows[0].WinSaveIdle, "save-after-idle");
        count(rows[0].OpenFloor, "floor-open");
        count(rows[0].SaveFloor, "floor-save");
    }
    // A design of small parts in rows (as lettering and stickers are) saved in the window with its
    // preview to draw, beside the same floor: the seeded design's shapes each cross the whole design.
    struct TPartsRow {
        int Shapes = 0;
        double Floor = 1e300, Save = 1e300;
        bool Same = true;
    };
    std::vector<TPartsRow> partsRows;
    for (int n : sizes) {
        TPartsRow row;
        row.Shapes = n;
        const TRefPtr<TShapeDoc> doc = bench_design::MakePartsDoc(n);
        const QString file = win.FolderFile(QStringLiteral("parts-%1.kvr").arg(n));
        for (int r = 0; r < runs; ++r) {
            auto t0 = Clock::now();
            const QByteArray body = Body(*doc);
            const QByteArray z6 = Deflate(body, Z_DEFAULT_COMPRESSION);
            auto t1 = Clock::now();
            row.Floor = std::min(row.Floor, Ms(t0, t1));
            QByteArray archive;
            QFile f(file);
            row.Same = row.Same && BuildKvrArchive(body, preview, archive) && f.open(QIODevice::WriteOnly) &&
                       f.write(archive) == archive.size();
            f.close();
            row.Same = row.Same && win.Open(file);
            win.FinishDrawing();
            win.ForgetPreview();
            t0 = Clock::now();
            row.Same = row.Same && win.Save();
            t1 = Clock::now();
            row.Save = std::min(row.Save, Ms(t0, t1));
            row.Same = row.Same && win.Shapes() == n;
            win.Close();
        }
        partsRows.push_back(row);
    }
    if (win.MessagesShown() > 0)
        std::printf("the window showed %d messages\n", int(win.MessagesShown()));
    std::printf("instructions: %s\n", ins.Works()            ? "processor counter, user space, of the least run"
                                       : callgrind              ? "callgrind, window rows of the smaller size, one run"
                                                                : "no counter on this machine (--callgrind for the window rows)");
    for (size_t si = 0; si < sizes.size(); ++si) {
        const TRow& row = rows[si];
        const int n = sizes[si];
        const double saveFloor = row.BodyWrite + row.Deflate6, openFloor = row.BodyRead + row.Inflate;
        std::printf("%7d shapes  body %9lld bytes  file %9lld bytes  %s\n", n, static_cast<long long>(row.BodyBytes),
                    static_cast<long long>(row.FileBytes), row.Same ? "reads back the same" : "MISMATCH");
        std::printf("  save %8.1f ms  floor %8.1f ms (body write %7.1f + deflate %7.1f; at level 9 %7.1f)  ratio %5.2f\n",
                    row.Save, saveFloor, row.BodyWrite, row.Deflate6, row.Deflate9, row.Save / saveFloor);
        std::printf("  open %8.1f ms  floor %8.1f ms (body read  %7.1f + inflate %7.1f)  ratio %5.2f\n", row.Open,
                    openFloor, row.BodyRead, row.Inflate, row.Open / openFloor);
        auto winRow = [&](const char* label, const TTimed& w, const TTimed& floor) {
            const double insRatio = w.Ins && floor.Ins ? double(w.Ins) / double(floor.Ins) : 0;
            std::printf("  %s %8.1f ms (%9s ins)  floor %8.1f ms (%9s ins)  ratio %5.2f  instructions ratio %s\n",
                        label, w.Ms, qPrintable(Ins(w.Ins)), floor.Ms, qPrintable(Ins(floor.Ins)), w.Ms / floor.Ms,
                        insRatio > 0 ? qPrintable(QString::number(insRatio, 'f', 2)) : "n/a");
            // Under callgrind the row's count is of all threads; the window's thread's alone beside it.
            if (w.OtherIns > 0 && w.Ins > w.OtherIns && floor.Ins)
                std::printf("    of which the window's thread %9s ins, instructions ratio %.2f\n",
                            qPrintable(Ins(w.Ins - w.OtherIns)), double(w.Ins - w.OtherIns) / double(floor.Ins));
        };
        winRow("window-open-command", row.WinCommand, row.OpenFloor);
        winRow("window-open", row.WinOpen, row.OpenFloor);
        winRow("window-open-drawn", row.WinDrawn, row.OpenFloor);
        std::printf("  (window-open-command: the command alone, the window taking no input; window-open: until its\n"
                    "   events and the idle pass are handled, with the drawing steps the event loop ran meanwhile;\n"
                    "   window-open-drawn: until the view's picture is complete, %lld steps after window-open)\n",
                    static_cast<long long>(row.WinSteps));
        if (row.WinFirstOpen > 0)
            std::printf("  window-first-open %8.1f ms (the process's first, as the editing face first shows)  ratio %5.2f\n",
                        row.WinFirstOpen, row.WinFirstOpen / row.OpenFloor.Ms);
        winRow("window-save", row.WinSave, row.SaveFloor);
        winRow("window-save-after-idle", row.WinSaveIdle, row.SaveFloor);
        std::printf("  (window-save-after-idle: the same save when the idle window had drawn its preview, which\n"
                    "   took %.1f ms (%s ins) on the window's thread in slices between events)\n",
                    row.WinIdleDraw.Ms, qPrintable(Ins(row.WinIdleDraw.Ins)));
        std::printf("  window's saved file: entries' hash %s; the view's pixels: hash %s\n", row.WinFileHash.constData(),
                    row.WinViewHash.constData());
    }
    const double k = std::log(double(sizes[1]) / sizes[0]);
    std::printf("a design of small parts in rows, saved in the window with its preview to draw:\n");
    for (const TPartsRow& row : partsRows)
        std::printf("  %7d parts  window-save %8.1f ms  floor %8.1f ms (body write + deflate)  ratio %5.2f  %s\n",
                    row.Shapes, row.Save, row.Floor, row.Save / row.Floor, row.Same ? "saved whole" : "NOT SAVED WHOLE");
    std::printf("growth %d -> %d shapes: save n^%.2f, open n^%.2f\n", sizes[0], sizes[1],
                std::log(rows[1].Save / rows[0].Save) / k, std::log(rows[1].Open / rows[0].Open) / k);
    const bool partsSaved = std::all_of(partsRows.begin(), partsRows.end(), [](const TPartsRow& r) { return r.Same; });
    return rows[0].Same && rows[1].Same && partsSaved ? 0 : 1;
}
