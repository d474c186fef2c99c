#pragma once
// The real main window for the window benchmarks: offscreen, a private data folder over a copy of
// the shipped resources, dialogs answered by script.
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "editor/EditingFrame.h"
#include "editor/job/DesignFiles.h"
#include "editor/job/PreviewPrefetch.h"
#include "foundation/text/TransMan.h"
#include "foundation/ui/ModalWrappers.h"
#include "render/gl/GLGraphics.h"
#include "render/gl/GLLayerManagerClass.h"
#include "render/gl/PicturePlayer.h"
#include "shell/services/ShellFolders.h"
#include "shell/window/MainWindow.h"
#include "controls/panels/KestoSideBtnForm.h"
#include "ZigzagDesign.h"
#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace bench_window {

// The real main window in a private data folder over a copy of the shipped resources; no page host,
// dialogs answered by script (any message shown is counted and reported).
class TBenchWindow {
public:
    // Shows the window at Size and waits until it has started; with Editor, brings up the editor first.
    bool Start(QSize Size = QSize(1200, 800), bool Editor = false)
    {
        if (!FDir.isValid())
            return false;
        qputenv("XDG_DATA_HOME", FDir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", FDir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", FDir.path().toUtf8());
        const QString prog = FDir.filePath(QStringLiteral("prog"));
        const QString from = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/Resources");
        if (!QFileInfo(from).isDir()) {
            std::fprintf(stderr, "no resources in %s\n", qPrintable(from));
            return false;
        }
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            const QString to = prog + QStringLiteral("/Resources/") + QDir(from).relativeFilePath(f);
            QDir().mkpath(QFileInfo(to).path());
            QFile::copy(f, to);
        }
        SetProgramDirOverride(prog);
        TransMan().SetBaseDir(GetResourceSubDir(QStringLiteral("System")));
        TransMan().SetCurrLang(QStringLiteral("en"));
        auto dialogs = std::make_unique<TScriptedDialogService>();
        FDialogs = dialogs.get();
        SetDialogService(std::move(dialogs));
        TMainWindow::NoBrowser = true;
        FWin = std::make_unique<TMainWindow>();
        FWin->resize(Size);
        FWin->show();
        if (!QTest::qWaitForWindowExposed(FWin.get()) ||
            !QTest::qWaitFor([&] { return FWin->StartedAfterShowing(); }, 60000))
            return false;
        if (Editor)
            FWin->ShowEditor();
        Settle();
        return true;
    }
    ~TBenchWindow()
    {
        FWin.reset();
        FreeGlobalDocEditor();
        SetDialogService(nullptr);
    }
    // Handles what the command left queued, then the idle pass, as the event loop would.
    void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            FWin->DoIdle();
        }
        QCoreApplication::processEvents();
    }
    // The window at Size with the editor in, once the editor has faded in.
    bool StartInEditor(QSize Size = QSize(1600, 1000))
    {
        return Start(Size, true) &&
               QTest::qWaitFor([&] { return FWin->SidePanel()->EditFade() >= 1; }, 60000);
    }
    TEditingFrame* F() const { return FWin->EditFrame(); }
    // Paths zigzags of Points points each, one below the other from (Origin, Origin), added as one
    // change to an unchanged document; returns once they are drawn.
    void MakeZigzagDesign(int Paths, int Points, float Origin)
    {
        F()->ShapeListUndo().BeginChange(false);
        const float pitch = 270.0f / float(std::max(Paths, 1));
        for (int i = 0; i < Paths; ++i)
            AddShapeOwned(*F()->ShapeList(), bench_design::Zigzag(Origin, Origin + pitch * float(i), 260, 3, Points));
        F()->ShapeListUndo().EndChange(true);
        GlobalDocEditor()->CurrDoc()->SetChanged(false);
        WaitDrawn();
    }
    // Turns the event loop (waiting for events as it does) until the picture is complete.
    void WaitDrawn()
    {
        FinishDrawing();
        QCoreApplication::processEvents();
    }
    // The view drawn once whole on the window's thread, in ms: the floor the window benches set
    // their roads beside.
    double Floor()
    {
        WaitDrawn();
        const auto t0 = std::chrono::steady_clock::now();
        F()->doRedraw();
        F()->FinishBackground();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    QString FolderFile(const QString& Name) const { return FDir.filePath(Name); }
    // The open's command alone (as a drop or the command line gives it); the window takes no input
    // until it returns.
    void OpenCommand(const QString& File) { FWin->LoadFile(File); }
    bool Opened(const QString& File) const
    {
        TShapeDoc* doc = GlobalDocEditor() ? GlobalDocEditor()->CurrDoc() : nullptr;
        return doc && doc->DocFilename() == QDir::cleanPath(QFileInfo(File).absoluteFilePath());
    }
    bool Open(const QString& File)
    {
        OpenCommand(File);
        Settle();
        return Opened(File);
    }
    // Handles events until the view's picture is complete (a large design is recorded in steps from
    // the event loop and drawn by the frame's player, which calls back when it has drawn); the steps
    // that took. Waits for events as the event loop does, so the wait costs the window's thread nothing.
    int64_t FinishDrawing()
    {
        const int64_t before = FWin->EditFrame()->BackgroundSteps();
        for (int i = 0; i < 1000000 && FWin->EditFrame()->BackgroundPending(); ++i)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return FWin->EditFrame()->BackgroundSteps() - before;
    }
    // Lets the view's player replay every picture queued so far, then holds it: the pictures the
    // window's thread recorded are all drawn, and none recorded later (under callgrind the
    // player's thread is counted by its function's name whenever it runs, and the pictures still
    // queued when the window closes are dropped unreplayed).
    void ReplayQueuedThenHold()
    {
        if (TPicturePlayer* p = FWin->EditFrame()->BackgroundPlayer()) {
            p->WaitIdle();
            p->Hold(true);
        }
    }
    // The preview a save would take, drawn as the idle window draws it (no input meanwhile).
    bool DrawPreviewAhead()
    {
        TPreviewPrefetch& p = FWin->EditFrame()->DesignFiles().PreviewPrefetch();
        const int32_t before = p.Drawn();
        p.Start();
        for (int i = 0; i < 10000000 && p.Busy(); ++i)
            QCoreApplication::processEvents();
        return p.Drawn() == before + 1;
    }
    // Previews the window has encoded itself (a save that took the one drawn ahead encodes none).
    int32_t PreviewEncodes() const { return FWin->EditFrame()->DesignFiles().PreviewEncodes(); }
    // Forgets any preview kept from an earlier save or idle time, so the next save draws its own.
    void ForgetPreview() { FWin->EditFrame()->DesignFiles().PreviewPrefetch().Forget(); }
    bool Save()
    {
        QAction* a = MenuItem(QStringLiteral("File"), QStringLiteral("Save"));
        if (!a || !a->isEnabled())
            return false;
        a->trigger();
        Settle();
        return true;
    }
    // Closes the current document (unchanged, so without a question).
    void Close()
    {
        if (QAction* a = MenuItem(QStringLiteral("File"), QStringLiteral("Close")))
            a->trigger();
        Settle();
    }
    // The view drawn in one step here (true) or in steps by the frame's player (false, as always).
    void DrawViewHere(bool On) { FWin->EditFrame()->SetBackgroundStepShapes(On ? INT32_MAX : 0); }
    int32_t Shapes() const { return FWin->EditFrame()->ShapeList()->Count(); }
    // A hash of the view's drawn background (page and shapes), to show that a change kept its pixels.
    QByteArray ViewHash() const
    {
        TLayerManager* lm = FWin->EditFrame()->LayerMan();
        const QImage* img = lm && lm->Background() ? lm->Background()->BM() : nullptr;
        if (!img || img->isNull())
            return QByteArrayLiteral("none");
        QCryptographicHash h(QCryptographicHash::Sha1);
        for (int y = 0; y < img->height(); ++y)
            h.addData(QByteArrayView(reinterpret_cast<const char*>(img->constScanLine(y)), img->width() * 4));
        return h.result().toHex().left(16);
    }
    size_t MessagesShown() const { return FDialogs ? FDialogs->Messages.size() : 0; }
    TMainWindow* Window() const { return FWin.get(); }
    TScriptedDialogService* Dialogs() const { return FDialogs; }

private:
    QAction* MenuItem(const QString& Top, const QString& Caption) const
    {
        std::function<QAction*(QMenu*)> find = [&](QMenu* m) -> QAction* {
            for (QAction* a : m->actions()) {
                if (QString(a->text()).remove(QLatin1Char('&')) == Caption && !a->menu())
                    return a;
                if (a->menu())
                    if (QAction* r = find(a->menu()))
                        return r;
            }
            return nullptr;
        };
        for (QAction* a : FWin->MenuBar1()->actions())
            if (QString(a->text()).remove(QLatin1Char('&')) == Top && a->menu())
                return find(a->menu());
        return nullptr;
    }

    QTemporaryDir FDir;
    TScriptedDialogService* FDialogs = nullptr;
    std::unique_ptr<TMainWindow> FWin;
};

} // namespace bench_window
