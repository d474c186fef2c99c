// One long session on the real main window, as a user's hands would play it: shapes drawn with the
// tools on the canvas, path commands, text, warps, node editing and the pen, step and repeat, page
// marks and a print-and-cut logo, SVG imports, a traced bitmap, seven tabs, save, close, reopen,
// exports, cut mode with sends to a loop-back cutter, preferences, units and languages, undo to the
// start and redo to the end, and closing with changes. Every step checks what the user would see.
// The memory figures are printed, not asserted on; every wait is bounded.
#include "shell/window/MainWindowFixture.h"

#include "cutting/KestoCutMaker.h"
#include "cutting/TCPDeviceClass.h"
#include "cutting/ui/KestoSendCutdataDlg.h"
#include "controls/panels/PanelShapes.h"
#include "document/BezierShape.h"
#include "editor/job/CutJob.h"
#include "editor/nodes/NodeEditing.h"
#include "editor/nodes/NodeEditor.h"
#include "document/ShapeDoc.h"
#include "document/TextShapes.h"
#include "document/WarpedShape.h"
#include "editor/dialogs/CustomNewShapes.h"
#include "editor/dialogs/ExportImgDlg.h"
#include "editor/dialogs/OffsetContourDlg.h"
#include "editor/dialogs/StepRepDlg.h"
#include "foundation/hub/Datalists.h"
#include "controls/kit/IconToolBtnClass.h"
#include "controls/panels/KestoPopupToolForm.h"
#include "controls/kit/ValueEdit.h"
#include "foundation/hub/Data.h"
#include "foundation/geometry/MatrixClass.h"
#include "shell/dialogs/LoadImgDlg.h"
#include "shell/dialogs/PreferencesDlg.h"
#include "shell/dialogs/SendShapesToCutDlg.h"
#include "shell/toolbox/ToolBox.h"
#include "text/FontGlyphExtractor.h"
#include "text/TextTestUtil.h"
#include "text/ui/QuickFontDlg.h"
#include "text/ui/TextArcPathDlg.h"
#include "text/TextComposeClass.h"
#include "tracing/ui/ContourTraceDlg.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QPainter>
#include <QTabBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QVariantAnimation>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A network cutter: a listener on 127.0.0.1 on its own thread (a send blocks the window's thread
// while it writes). Each connection's bytes are kept; every wait is bounded.
class TSessionCutter : public QThread {
public:
    // Reads false: a cutter that takes the connection and never reads, with the smallest receive
    // queue, so a send stalls after its first bytes.
    explicit TSessionCutter(bool Reads = true) : FReads(Reads)
    {
        // The members are initialised before the constructor's body runs, although they are
        // declared further down, so run() may use the lock, the flags and the list as soon as the
        // thread starts.
        start();
        // Until it listens (or could not): a loaded machine may start the thread late.
        while (FPort == 0 && !isFinished())
            QThread::msleep(2);
    }
    ~TSessionCutter() override
    {
        // The flag must be set before the wait: each loop in run() looks at it, and the waits in
        // between last 20 ms at most, so the thread normally ends long before the bound of five
        // seconds.
        FQuit = true;
        wait(5000);
    }
    // The constructor returns only once the port is set or the thread has ended, so 0 here means
    // that listening failed. The scenario asserts on it before it uses the address.
    uint16_t Port() const { return FPort; }
    // The bytes of the Nth connection once its peer closed (or after ms, a bound for a hang only).
    QByteArray Job(int N, int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        // FDone counts finished connections, so job N is complete once it has reached N + 1: job 0
        // needs a count of 1, job 1 a count of 2. After a timeout the caller gets the bytes that
        // have come so far, or an empty array when there was no such connection.
        while (FDone < N + 1 && t.elapsed() < ms)
            QThread::msleep(5);
        std::lock_guard<std::mutex> g(FLock);
        return N < int(FJobs.size()) ? FJobs[N] : QByteArray();
    }

protected:
    // Connections are served strictly one after the other, which is why the index in FJobs is also
    // the order in which the sends connected. A second peer waits in the listener's queue until
    // the first has closed.
    void run() override
    {
        QTcpServer server;
        // Port 0 lets the system choose a free one, so runs side by side do not collide. On
        // failure FPort stays 0 and the thread ends, which releases the constructor's wait through
        // isFinished().
        if (!server.listen(QHostAddress::LocalHost, 0))
            return;
        // The size is set on the listening socket because an accepted connection takes it over
        // from there. Set on the accepted socket it would come too late, as the peer may already
        // have sent into a larger queue.
        if (!FReads) {
            const int small = 1; // the system's least
            ::setsockopt(int(server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        // The port is published last, after the queue size is set: the constructor waits for this
        // value, and a client can only connect once it knows it.
        FPort = server.serverPort();
        while (!FQuit) {
            if (!server.waitForNewConnection(20))
                continue;
            std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
            {
                // The entry is made before the first byte is read, so a connection that sends
                // nothing still has its place and the later jobs keep their numbers. The lock is
                // needed because Job() reads the list from the window's thread.
                std::lock_guard<std::mutex> g(FLock);
                FJobs.emplace_back();
            }
            // This thread runs no event loop, and nothing here asks the socket to wait or read, so
            // the received bytes stay in the system's queue. Once that is full the sender's writes
            // stall. FQuit ends the loop when the cutter is destroyed.
            while (!FQuit && !FReads) {
                if (peer->state() != QAbstractSocket::ConnectedState)
                    break;
                QThread::msleep(5);
            }
            while (!FQuit) {
                // Bytes already buffered are taken first, so the tail of a job is not lost when
                // the peer has closed. A failed wait means either a timeout or the end of the
                // connection; the state tells which, and only the second ends the job.
                if (peer->bytesAvailable() == 0 && !peer->waitForReadyRead(20)) {
                    if (peer->state() != QAbstractSocket::ConnectedState)
                        break;
                    continue;
                }
                const QByteArray chunk = peer->readAll();
                // The socket is read before the lock is taken, so Job() is held up only for the
                // short append.
                std::lock_guard<std::mutex> g(FLock);
                FJobs.back() += chunk;
            }
            // Counted only after the last bytes have been stored: Job() takes the raised count as
            // the sign that the whole job is there.
            ++FDone;
        }
    }

private:
    // Set before the thread starts and never changed, so it needs no lock. The port, the quit flag
    // and the count are atomic because one thread writes them while the other polls.
    const bool FReads;
    std::atomic<uint16_t> FPort{0};
    std::atomic<bool> FQuit{false};
    std::atomic<int> FDone{0};
    std::mutex FLock;
    std::vector<QByteArray> FJobs;
};

// Resident memory in kB (Linux), 0 when unknown.
long ResidentKB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The second field of statm is the resident size in pages. With pages of 4096 bytes each page
    // counts 4 kB, so 25000 pages give 100000 kB.
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// The SVG samples of the reftest set the scenario imports (those present are taken).
QStringList SampleSvgs()
{
    const QString dir = QStringLiteral("/usr/libexec/installed-tests/RSVG/fixtures/reftests/");
    QStringList r;
    // The order of the names is kept in the result, and a missing file is left out without a
    // failure. An empty result makes the scenario draw hearts in place of the imports.
    for (const char* name : {"svg1.1/paths-data-01-t.svg", "svg1.1/shapes-intro-01-t.svg",
                             "adwaita/accessories-calculator-symbolic.svg", "adwaita/ac-adapter-symbolic.svg"}) {
        const QString f = dir + QString::fromLatin1(name);
        if (QFileInfo::exists(f))
            r << f;
    }
    return r;
}

} // namespace

// The fixture wraps the window in steps a user would take. The helpers work on whatever tab is
// current, and many rely on the page being at the fixed scale set by ShowPageAtScale().
class SessionScenario : public MainWindowTest {
protected:
    // Asked anew on each call, as the current frame changes with the tab. A pointer kept across a
    // tab change would still name the former tab's frame.
    TEditingFrame* F() const { return Win->EditFrame(); }
    TShapeDoc* Doc() const { return GlobalDocEditor()->CurrDoc(); }
    int32_t Count() const { return F()->ShapeList()->Count(); }
    TShape* At(int32_t i) const { return ShapeAt(*F()->ShapeList(), i); }
    // Needs at least one shape: on an empty document the index would be -1. New shapes go to the
    // end of the list, so right after a drawing step this is the shape just made.
    TShape* Last() const { return At(Count() - 1); }

    // qWait() keeps the event loop running, so animations and timers go on while this waits. Done
    // is called many times and once more at the end, so it must have no side effects; a condition
    // that comes true during the last wait still counts.
    static bool WaitFor(const std::function<bool()>& Done, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!Done() && t.elapsed() < ms)
            QTest::qWait(5);
        return Done();
    }
    void Step(const char* Name)
    {
        Idle();
        // Count() needs a frame, so HaveEditArea() is asked first; the last step runs after the
        // window has been closed.
        std::printf("[session] %-34s tab %d/%d, %d shapes, %ld kB\n", Name, Win->MyTabs()->currentIndex() + 1,
                    int(Win->MyTabs()->count()), Win->HaveEditArea() ? int(Count()) : 0, ResidentKB());
        // Flushed at once, so the name of the running step is already in the log if the process
        // dies in the middle of it.
        std::fflush(stdout);
    }

    // --- Menus, tools, keys ----------------------------------------------------------------------
    // The menu-bar item of that caption (ampersands ignored) below the top menu Top, at any depth.
    QAction* MenuItem(const QString& Top, const QString& Caption) const
    {
        QAction* top = TopMenu(Top);
        if (!top || !top->menu())
            return nullptr;
        // Searches depth first and takes the first match. An entry that opens a submenu is never
        // the result, even with the same caption, because triggering it would run no command.
        // Captions are compared in the language the menus have now.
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
        return find(top->menu());
    }
    // The menu-bar item whose menu entry is Id, whatever its caption now.
    QAction* FindMenuItemByData(const QVariant& Id) const
    {
        // The data of an item stays the same over a change of language while its caption does not.
        // Id must be a valid value: an invalid one would equal the data of the first item that has
        // none.
        std::function<QAction*(QMenu*)> find = [&](QMenu* m) -> QAction* {
            for (QAction* a : m->actions()) {
                if (!a->menu() && a->data() == Id)
                    return a;
                if (a->menu())
                    if (QAction* r = find(a->menu()))
                        return r;
            }
            return nullptr;
        };
        for (QAction* top : Win->MenuBar1()->actions())
            if (top->menu())
                if (QAction* r = find(top->menu()))
                    return r;
        return nullptr;
    }
    // Picks a menu item as the user would: it must be there and enabled.
    void Menu(const char* Top, const char* Caption)
    {
        Idle();
        QAction* a = MenuItem(QString::fromUtf8(Top), QString::fromUtf8(Caption));
        // A failed ASSERT leaves only this helper, not the test that called it, so callers check
        // for themselves that the command had its effect.
        ASSERT_NE(a, nullptr) << Top << " > " << Caption;
        ASSERT_TRUE(a->isEnabled()) << Top << " > " << Caption;
        // Answers for the dialogs and messages a command asks for must be pushed before this call,
        // since the command runs inside trigger().
        a->trigger();
        Idle();
    }
    // Presses the tool bar's button for a command or a drawing mode.
    void Tool(const char* Id)
    {
        Idle();
        const uint32_t id = uint32_t(PropID(Id));
        for (QWidget* w : Win->PopupTools()->findChildren<QWidget*>()) {
            // The search covers all child widgets, and the cast leaves out those that are not tool
            // buttons. The first button with the id is pressed through the tool bar's own handler,
            // and the function returns without setting the mode itself.
            auto* b = dynamic_cast<TIconBtnPB*>(w);
            if (b && b->ActionID() == id) {
                Win->PopupTools()->ToolButtonMouseDown(b);
                Idle();
                return;
            }
        }
        // Modes without a button of their own (node editing is the top row's): as the hub sets them.
        TDataBool d(PropID(Id), true);
        ASSERT_TRUE(F()->SetProperty(&d)) << Id;
        Idle();
    }
    // A key on the canvas, where a click on the drawing puts the focus.
    void Key(Qt::Key K, Qt::KeyboardModifiers Mods = {})
    {
        F()->KeyCatcher()->setFocus();
        QTest::keyClick(F()->KeyCatcher(), K, Mods);
        Idle();
    }

    // --- Canvas -----------------------------------------------------------------------------------
    // One job unit (mm) is Scale device pixels from the page origin.
    static constexpr float Scale = 2;
    // Turns millimetres into the widget's logical pixels: x = 150 is device pixel 300, which is
    // 300 at a pixel ratio of 1 and 150 at a ratio of 2. It holds only while the view has the
    // scale and zero offset of ShowPageAtScale().
    QPoint At(float jx, float jy) const
    {
        const qreal dpr = F()->Canvas()->devicePixelRatioF();
        return QPoint(qRound(jx * Scale / dpr), qRound(jy * Scale / dpr));
    }
    void Move(QPoint p, Qt::MouseButtons Buttons)
    {
        QWidget* pb = F()->Canvas();
        // A move has no button of its own, so the first button argument is NoButton and the held
        // ones go in Buttons. sendEvent() delivers before it returns, which keeps the moves in
        // order with the press and the release.
        QMouseEvent move(QEvent::MouseMove, p, pb->mapToGlobal(p), Qt::NoButton, Buttons, {});
        QCoreApplication::sendEvent(pb, &move);
    }
    void Drag(TPointF From, TPointF To)
    {
        QWidget* pb = F()->Canvas();
        const QPoint a = At(From.X, From.Y), b = At(To.X, To.Y);
        Move(a, Qt::NoButton);
        QTest::mousePress(pb, Qt::LeftButton, {}, a);
        // Multiplying by i before dividing keeps rounding errors from adding up, and the last step
        // lands exactly on b. From (20, 20) to (60, 50) at a pixel ratio of 1 the pixels run from
        // (40, 40) over (50, 48) to (120, 100).
        for (int i = 1; i <= 8; ++i)
            Move(a + (b - a) * i / 8, Qt::LeftButton);
        QTest::mouseRelease(pb, Qt::LeftButton, {}, b);
        Idle();
    }
    void Click(TPointF P)
    {
        const QPoint p = At(P.X, P.Y);
        Move(p, Qt::NoButton);
        QTest::mouseClick(F()->Canvas(), Qt::LeftButton, {}, p);
        Idle();
    }
    void ShowPageAtScale()
    {
        // Sets the view that At(float, float) counts on. It has to be called again after anything
        // that may zoom or scroll, or the clicks land elsewhere on the page.
        F()->View().SetViewTransform(Scale, 0, 0);
        Idle();
    }
    // Draws with a shape tool over the box: one new shape over it, selected, one undo step.
    void DrawShape(const char* ToolId, TBounds2D Box)
    {
        SCOPED_TRACE(ToolId);
        // The text is made here, before the drawing, so a failure message shows the document as it
        // was when the step began.
        SCOPED_TRACE(Picture());
        const int32_t n = Count();
        ShowPageAtScale(); // an import may have zoomed to its shapes
        Tool(ToolId);
        Drag(Box.Min, Box.Max);
        ASSERT_EQ(Count(), n + 1);
        const TBounds2D b = Last()->JobBounds();
        // A pixel is half a millimetre.
        EXPECT_NEAR(b.Min.X, Box.Min.X, 1.0);
        EXPECT_NEAR(b.Min.Y, Box.Min.Y, 1.0);
        EXPECT_NEAR(b.Max.X, Box.Max.X, 1.0);
        EXPECT_NEAR(b.Max.Y, Box.Max.Y, 1.0);
        EXPECT_TRUE(Last()->Selected);
        // Leaves the drawing tool, so the next key or click acts on objects and does not start
        // another shape.
        F()->doObjectmode();
    }
    void SelectAll()
    {
        Key(Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(F()->SelCount(), Count());
    }
    void SelectOnly(std::initializer_list<int32_t> Indices)
    {
        for (int32_t i = 0; i < Count(); ++i)
            At(i)->Selected = false;
        for (int32_t i : Indices)
            At(i)->Selected = true;
        // The flags above were written straight into the shapes, so the frame has to be told;
        // otherwise commands could go by the former selection. The indices are places in the shape
        // list and must be below Count().
        F()->DoSelectionChanged();
        Idle();
    }
    static TBounds2D Union(TBounds2D a, const TBounds2D& b)
    {
        a.Min.X = std::min(a.Min.X, b.Min.X);
        a.Min.Y = std::min(a.Min.Y, b.Min.Y);
        a.Max.X = std::max(a.Max.X, b.Max.X);
        a.Max.Y = std::max(a.Max.Y, b.Max.Y);
        return a;
    }
    TBounds2D AllBounds() const
    {
        TBounds2D r = At(0)->JobBounds();
        for (int32_t i = 1; i < Count(); ++i)
            r = Union(r, At(i)->JobBounds());
        return r;
    }
    // A fingerprint of what the document shows: each shape's kind and rounded box.
    std::string Picture() const
    {
        // The order of the shapes is part of the text, so a changed stacking order shows as well.
        // Boxes are rounded to tenths of a millimetre: a box from (20.04, 20) to (60, 50) gives
        // (200 200 600 500). Colours are not included.
        std::string s;
        for (int32_t i = 0; i < Count(); ++i) {
            const TBounds2D b = At(i)->JobBounds();
            // typeid on a reference gives the real class of the shape; on the pointer it would
            // give TShape for all of them.
            const TShape& shape = *At(i);
            s += typeid(shape).name();
            s += QStringLiteral("(%1 %2 %3 %4) ")
                     .arg(qRound(b.Min.X * 10))
                     .arg(qRound(b.Min.Y * 10))
                     .arg(qRound(b.Max.X * 10))
                     .arg(qRound(b.Max.Y * 10))
                     .toStdString();
        }
        return s;
    }

    // The text shape cut is the composed outline under the shape's frame.
    static void ExpectCutIsOutline(const TShape& Text, const TTextComposeShape& Composed)
    {
        // The box grows point by point from an invalid start, and each point goes through the
        // frame's matrix first. Transforming the finished box would give too large a result for a
        // turned text. Close entries only end a contour and are left out.
        TBounds2D want = InvalidBounds;
        for (const TPathPoint& e : Composed.PureTextPath()->Entries())
            if (e.Kind != TPathPointKind::Close)
                want = BoundsAddPt(want, PosVecToPt(Text.JTM(), e.Point));
        const TBounds2D got = Text.JobBounds();
        EXPECT_NEAR(got.Min.X, want.Min.X, 0.3);
        EXPECT_NEAR(got.Max.X, want.Max.X, 0.3);
        EXPECT_NEAR(got.Min.Y, want.Min.Y, 0.3);
        EXPECT_NEAR(got.Max.Y, want.Max.Y, 0.3);
    }

    // --- Dialogs ----------------------------------------------------------------------------------
    void AnswerQuickText(const QString& Text)
    {
        // Text is captured by value because the handler runs later, when this function has already
        // returned. If another dialog turns up, it is cancelled, and the caller's shape count then
        // shows the failure.
        Dialogs->PushFormHandler([Text](QDialog& d) {
            auto* q = dynamic_cast<TQuickTextDlg*>(&d);
            if (!q)
                return mrCancel;
            q->TextInput->setPlainText(Text);
            q->csEditFontSize->SetValue(20);
            q->dAcceptClick();
            return mrOk;
        });
    }
    // OK in the text-fit dialog with DejaVu Sans, and Text when one is given.
    void AnswerTextFit(const QString& Text = QString())
    {
        Dialogs->PushFormHandler([Text](QDialog& d) {
            auto* f = dynamic_cast<TTextFitDlg*>(&d);
            if (!f || !f->TextObj())
                return mrCancel;
            if (!Text.isEmpty())
                f->TextObj()->SetText(Text);
            f->TextObj()->SetFontName(QStringLiteral("DejaVu Sans"));
            // The glyphs and the outline are derived from the font and the text, so both are
            // dropped after the change and built again from the new values.
            f->TextObj()->InvalidateGlyphs();
            f->TextObj()->InvalidatePureTextPath();
            return mrOk;
        });
    }
    void AnswerFile(const QString& File)
    {
        Dialogs->PushFileHandler([File](TFileDialog& d) {
            d.FileName = File;
            return true;
        });
    }
    void ImportSvg(const QString& File)
    {
        // Both answers are queued before the menu command, because the file dialog and the import
        // dialog come up while the command is still running.
        AnswerEditableSvgImport();
        AnswerFile(File);
        Menu("File", "Import file");
    }
    void ImportTraced(const QString& Png)
    {
        AnswerPrintAndCutTrace();
        AnswerFile(Png);
        Menu("File", "Import file");
    }
    // The cutting-contour dialog shown until its first contour is there, then Apply.
    void AnswerContour()
    {
        Dialogs->PushFormHandler([](QDialog& d) -> TModalResult {
            auto* dlg = dynamic_cast<TOffsetContourDlg*>(&d);
            if (!dlg)
                return mrCancel;
            dlg->show();
            if (!QTest::qWaitForWindowExposed(dlg))
                return mrCancel;
            // Waits at most about five seconds (1000 times 5 ms) while the first contour is
            // pending. The event rounds that follow let whatever its arrival posted be handled
            // before Apply is clicked.
            for (int i = 0; i < 1000 && dlg->FirstContourPending == 1; ++i)
                QTest::qWait(5);
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            dlg->dApply->click();
            return dlg->result() == 1 ? 1 : mrCancel;
        });
    }
    void Export(int FileType, const QString& File)
    {
        Dialogs->PushFormHandler([FileType](QDialog& d) {
            // The cast to a reference throws if another dialog comes up, so this handler cannot
            // answer the wrong one. The result is cleared first, so the value returned comes from
            // this click on OK and not from an earlier state.
            auto& f = dynamic_cast<TExportImgDlg&>(d);
            f.setResult(0);
            f.cbFileType->setCurrentIndex(FileType);
            f.dAcceptClick();
            return f.result();
        });
        AnswerFile(File);
        Menu("File", "Export Artwork");
        QFile out(File);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << File.toStdString();
        // The size only shows that something of substance was written; the content of the file is
        // not examined here.
        EXPECT_GT(out.size(), 100) << File.toStdString();
    }

    // --- Cutter -----------------------------------------------------------------------------------
    bool EnterCutMode()
    {
        Dialogs->PushFormHandler([](QDialog&) { return TModalResult(mrOk); });
        Win->ToolBox()->OnSendToCutter(nullptr);
        // The result of the wait is not used: after the events have settled the mode is asked
        // again and returned, so the caller can assert on it.
        WaitFor([this] { return Win->CutMode(); }, 30000);
        Idle();
        return Win->CutMode();
    }
    void LeaveCutMode()
    {
        Win->ToolBox()->OnReturnToDesign(nullptr);
        EXPECT_FALSE(Win->CutMode());
        // The mode is off at once but the transition goes on for a while. The next step must not
        // begin while it is still moving the window's parts.
        EXPECT_TRUE(WaitFor([this] { return Win->EditToCutAni()->state() != QAbstractAnimation::Running; }, 30000));
        Idle();
    }
    // SEND TO CUTTER answered Yes; the transfer dialog runs for real.
    void SendToCutter()
    {
        Dialogs->PushMessageResult(mrYes);
        // exec() runs the dialog with its own event loop, so the transfer is over, one way or
        // another, by the time the trigger below returns.
        Dialogs->PushFormHandler([](QDialog& d) { return TModalResult(d.exec()); });
        GlobalPropertyHub().TriggerAction(PropID("AID_SendToCut"), nullptr);
        Idle();
    }

    void NewTab()
    {
        // Indices start at 0, so the old count is the index of the new last tab: with one tab
        // open, the new one has index 1 and the count becomes 2.
        const int tabs = Win->MyTabs()->count();
        Menu("File", "New");
        EXPECT_EQ(Win->MyTabs()->count(), tabs + 1);
        EXPECT_EQ(Win->MyTabs()->currentIndex(), tabs);
        EXPECT_EQ(Count(), 0);
        ShowPageAtScale();
    }
    void UndoAll(int Limit)
    {
        int n = 0;
        // Limit ends the loop if the button never goes off, and the check after it then fails.
        // Idle() is needed after each click, as the button's state is read again right away.
        while (Win->dUndo()->isEnabled() && n < Limit) {
            Win->dUndo()->click();
            Idle();
            ++n;
        }
        EXPECT_FALSE(Win->dUndo()->isEnabled());
        // The place in the list serves as the tab's index, so UndoAll() has to be called once per
        // tab, in order from the first. RedoAll() looks its number up by the current tab and
        // expects exactly as many steps.
        UndoSteps.push_back(n);
    }
    void RedoAll(int Limit)
    {
        int n = 0;
        while (Win->dRedo()->isEnabled() && n < Limit) {
            Win->dRedo()->click();
            Idle();
            ++n;
        }
        EXPECT_FALSE(Win->dRedo()->isEnabled());
        EXPECT_EQ(n, UndoSteps[size_t(Win->MyTabs()->currentIndex())]);
    }
    std::vector<int> UndoSteps; // per tab
};

// The steps build on one another: later ones use indices, fingerprints and tabs left by earlier
// ones. Moving or removing a step therefore changes what the following ones find.
TEST_F(SessionScenario, ALongSessionThroughTheRealWindowKeepsEveryDocumentAndNeverDamagesMemory)
{
    // Declared first, so it lives until the end of the test and takes every send except the
    // aborted one.
    TSessionCutter cutter;
    ASSERT_NE(cutter.Port(), 0);
    Open();
    Win->ShowEditor();
    ASSERT_TRUE(WaitFor([this] { return Win->SidePanel()->EditFade() >= 1; }, 30000));
    Idle();
    const long rssStart = ResidentKB();
    std::printf("[session] memory at start: %ld kB\n", rssStart);

    // Units: millimetres from the menu.
    Menu("File", "Metric (mm)");
    EXPECT_EQ(GlobalWorkSpace().UnitType(), utMM);

    // A network cutter on 127.0.0.1.
    {
        // The new cutter must be made the active one before its port is set, since the port is
        // written through ActiveCutter().
        const int32_t i = GlobalCutterList().AddNewCutter(true, QStringLiteral("Loop"));
        GlobalCutterList().SetActiveCutterIndex(i);
        GlobalCutterList().ActiveCutter()->SetPortID(EncodeTcpPortID("127.0.0.1", cutter.Port()));
        ASSERT_TRUE(Win->CheckCutterInstalled());
    }
    Win->ToolBox()->cNoFS->setChecked(true);
    Win->ToolBox()->SetBladeToolIndex(TBladeChoice::StandardBlade);

    // --- Tab 1: every drawing tool, weld, punch, slice ------------------------------------------------
    ShowPageAtScale();
    Step("drawing tools");
    DrawShape("PID_bEditMode_NewSquare", MakeBoundsXY(20, 20, 60, 50));
    // The circle shares the area from 45 to 60 across and from 30 to 50 down with the square
    // before it, so the weld below has an overlap to join. The heart and the star stand apart.
    DrawShape("PID_bEditMode_NewCircle", MakeBoundsXY(45, 30, 85, 70));
    DrawShape("PID_bEditMode_NewHeart", MakeBoundsXY(100, 20, 140, 60));
    DrawShape("PID_bEditMode_NewStar", MakeBoundsXY(100, 70, 140, 110));
    ASSERT_EQ(Count(), 4);
    EXPECT_EQ(Win->windowTitle(), QStringLiteral("Corvane\u2122 - [*Untitled]"));

    Step("weld");
    // Taken before the weld, which replaces the two shapes. The union runs from about (20, 20) to
    // (85, 70), and the welded shape has to fill it; four shapes less two plus one leave three.
    const TBounds2D pair = Union(At(0)->JobBounds(), At(1)->JobBounds());
    SelectOnly({0, 1});
    Menu("PATHS", "Weld");
    ASSERT_EQ(Count(), 3);
    EXPECT_EQ(F()->SelCount(), 1);
    {
        const TBounds2D b = F()->GetSelectedJobBounds();
        EXPECT_NEAR(b.Min.X, pair.Min.X, 0.5);
        EXPECT_NEAR(b.Max.X, pair.Max.X, 0.5);
        EXPECT_NEAR(b.Max.Y, pair.Max.Y, 0.5);
    }

    Step("punch out");
    DrawShape("PID_bEditMode_NewSquare", MakeBoundsXY(110, 30, 130, 50)); // over the heart
    // Index 3 is the square just drawn, since new shapes go to the end. The punch uses it up, so
    // the count falls back from four to three.
    SelectOnly({1, 3});
    Menu("PATHS", "Punch Out (Remove)");
    EXPECT_EQ(Count(), 3);

    Step("slice");
    DrawShape("PID_bEditMode_NewCircle", MakeBoundsXY(90, 80, 120, 100)); // across the star
    SelectOnly({2, 3});
    Menu("PATHS", "Slice Intersect");
    // How many pieces a slice leaves depends on the outlines, so only a lower bound is checked.
    EXPECT_GE(Count(), 4);

    Step("Hebrew word on an arc");
    {
        // Shalom: set right to left, so the final mem is the first glyph from the left.
        const QString shalom = QString::fromUtf16(u"\u05E9\u05DC\u05D5\u05DD");
        const int32_t n = Count();
        AnswerTextFit(shalom);
        Menu("EDIT", "Text on Arc (Circle)");
        ASSERT_EQ(Count(), n + 1);
        auto* arc = dynamic_cast<TSimpleArcText*>(Last());
        ASSERT_NE(arc, nullptr);
        EXPECT_EQ(arc->UserText(), shalom);
        // The word is composed a second time from what the shape has stored, and the cut outline
        // is compared with that. Every property that shapes the layout has to be copied before
        // ValidatePureTextPath(), or the two would differ.
        TRefPtr<TTextComposeArc> shaped = MakeRef<TTextComposeArc>();
        shaped->SetFontName(arc->FontName());
        shaped->SetFontSize(arc->FontSize());
        shaped->SetBaseShift(arc->BasePos());
        shaped->SetRadius(arc->PureRadius());
        shaped->SetStartAngle(arc->StartAngle());
        shaped->SetStyle(arc->ArcStyle());
        shaped->SetBottomAdjust(arc->BotAdjust());
        shaped->SetLineSpace(arc->LineSpace());
        shaped->SetCentered(arc->FontAlign() == 1);
        shaped->SetText(arc->UserText());
        ASSERT_TRUE(shaped->ValidatePureTextPath());
        // Four characters give four glyphs, kept in the order they stand on the page, so index 0
        // holds the character typed last and index 3 the one typed first.
        ASSERT_EQ(shaped->Glyphs()->Count(), 4);
        EXPECT_EQ(shaped->Glyphs()->ItemAs<TPureGlyphBox>(0)->Char(), u'\u05DD');
        EXPECT_EQ(shaped->Glyphs()->ItemAs<TPureGlyphBox>(3)->Char(), u'\u05E9');
        ExpectCutIsOutline(*arc, *shaped);
        F()->doObjectmode();
    }
    // The reference for this document: it is compared again after the resizes, on saving, after
    // reopening and after each cut.
    const std::string tab1 = Picture();

    // The window made smallest, full screen and back: the design panel keeps to the right edge of
    // the drawing area and the bottom tool bar to its place above the window's bottom.
    Step("resizes");
    {
        QWidget* panel = Win->ToolBox()->LayoutEditTools();
        QWidget* bar = Win->PopupTools()->LayoutBottomTools();
        QWidget* side = Win->SidePanel()->pbLeft();
        const QSize start = Win->size();
        // The distance from the lower edge of the side panel to the top of the bar, measured once
        // before the first resize. It must be the same at every size.
        const int barAbove = side->y() + side->height() - bar->y();
        // The starting size comes last, so the window ends as it began and the following steps
        // find the same canvas.
        for (const QSize& size : {Win->minimumSize(), QSize(1920, 1080), start}) {
            SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
            Win->resize(size);
            Idle();
            ASSERT_EQ(Win->size(), size);
            EXPECT_TRUE(panel->isVisible());
            EXPECT_EQ(panel->x() + panel->width(), Win->LayoutGL()->width() - 20);
            EXPECT_EQ(side->y() + side->height() - bar->y(), barAbove) << "the bottom bar moved";
            EXPECT_TRUE(bar->isVisible());
        }
        EXPECT_EQ(Picture(), tab1);
        // A resize may move the view, and the clicks that follow count on the fixed scale.
        ShowPageAtScale();
    }

    // --- Tab 2: text, text on an arc and on a path ----------------------------------------------------
    NewTab();
    Step("text");
    AnswerQuickText(QStringLiteral("Session"));
    Menu("EDIT", "Add Text");
    ASSERT_EQ(Count(), 1);
    EXPECT_NE(dynamic_cast<TSimpleText*>(At(0)), nullptr);
    Step("text on arc");
    AnswerTextFit();
    Menu("EDIT", "Text on Arc (Circle)");
    EXPECT_EQ(Count(), 2);
    Step("text on path");
    DrawShape("PID_bEditMode_NewCircle", MakeBoundsXY(20, 120, 100, 200));
    const int32_t beforePath = Count();
    AnswerTextFit();
    Menu("EDIT", "Text on Path");
    EXPECT_EQ(Count(), beforePath + 1);

    Step("node editing");
    DrawShape("PID_bEditMode_NewSquare", MakeBoundsXY(150, 20, 190, 60));
    // Kept as an index rather than a pointer: the shape is fetched again after the edits, so the
    // checks look at what the document holds now.
    const int32_t square = Count() - 1;
    SelectOnly({square});
    Tool("PID_bEditMode_Node");
    ASSERT_EQ(F()->EditMode(), TEditMode::Node);
    EXPECT_EQ(F()->NodeEditing().NodeEditShape(), At(square));
    Drag({190, 20}, {200, 10});
    EXPECT_EQ(F()->EditMode(), TEditMode::Node);
    {
        // The top right corner went from (190, 20) to (200, 10), and the other three stayed, so
        // the box now reaches to 200 on the right and up to 10.
        const TBounds2D b = At(square)->JobBounds();
        EXPECT_NEAR(b.Max.X, 200, 1.0);
        EXPECT_NEAR(b.Min.Y, 10, 1.0);
    }
    // The first node (the outline's start) drags the whole corner: no twin stays behind.
    {
        const TPointF first{150, 20};
        Drag(first, {140, 15});
        ASSERT_NE(F()->NodeEditing().NodeEditor(), nullptr);
        // Asserted before the first contour is used below, as an empty list has no element 0.
        ASSERT_EQ(F()->NodeEditing().NodeEditor()->BContours().size(), 1u);
        EXPECT_EQ(F()->NodeEditing().NodeEditor()->BContours()[0]->Count(), 4) << "four corners, no twin";
        auto* bz = dynamic_cast<TBezierShape*>(At(square));
        ASSERT_NE(bz, nullptr);
        for (const auto& p : bz->Curve()->Points()) {
            // The points are stored in the curve's own coordinates, so its matrix takes them to
            // the page before they are compared. A point counts as left behind only if both
            // coordinates lie within half a millimetre of the old place.
            const TPointF q = PosVecToPt(bz->Curve()->JTM(), p.PurePt);
            EXPECT_FALSE(std::fabs(q.X - first.X) < 0.5f && std::fabs(q.Y - first.Y) < 0.5f) << "a twin stayed behind";
        }
        EXPECT_NEAR(At(square)->JobBounds().Min.X, 140, 1.0);
        EXPECT_NEAR(At(square)->JobBounds().Min.Y, 10, 1.0); // the corner dragged before is higher
    }
    // An arrow-key nudge while the node editor is open: it goes on with the shape as it now is.
    const TBounds2D beforeNudge = At(square)->JobBounds();
    Key(Qt::Key_Right);
    // The length of a nudge is measured, not assumed. The lower left corner, not dragged so far,
    // must now be at (150 + nudged, 60), and the drag has to pick it up there; if the editor still
    // worked on the old outline, it would miss.
    const float nudged = At(square)->JobBounds().Min.X - beforeNudge.Min.X;
    EXPECT_GT(nudged, 0);
    Drag({150 + nudged, 60}, {145 + nudged, 70});
    EXPECT_NEAR(At(square)->JobBounds().Max.Y, 70, 1.0);
    // Delete with a node chosen takes that node away; the shape and the node editing stay.
    {
        const int32_t shapes = Count();
        SelectOnly({square});
        Tool("PID_bEditMode_Node");
        ASSERT_EQ(F()->EditMode(), TEditMode::Node);
        auto* bz = dynamic_cast<TBezierShape*>(At(square));
        ASSERT_NE(bz, nullptr);
        // The corner's place is read from the curve, because the drags and the nudge have moved
        // the outline away from the box it was drawn with.
        const TPointF corner = PosVecToPt(bz->Curve()->JTM(), bz->Curve()->Points()[1].PurePt);
        Click(corner);
        ASSERT_EQ(F()->EditMode(), TEditMode::Node);
        Key(Qt::Key_Delete);
        // The shape count must not change: it would if the key had deleted the whole shape instead
        // of the chosen node.
        ASSERT_EQ(Count(), shapes);
        ASSERT_EQ(F()->EditMode(), TEditMode::Node);
        ASSERT_NE(F()->NodeEditing().NodeEditor(), nullptr);
        EXPECT_EQ(F()->NodeEditing().NodeEditShape(), At(square));
        EXPECT_EQ(F()->NodeEditing().NodeEditor()->BContours()[0]->Count(), 3) << "three corners left";
        // The curve is fetched again after the deletion; bz was taken before it and may no longer
        // be the shape's current state.
        for (const auto& p : dynamic_cast<TBezierShape*>(At(square))->Curve()->Points()) {
            const TPointF q = PosVecToPt(dynamic_cast<TBezierShape*>(At(square))->Curve()->JTM(), p.PurePt);
            EXPECT_FALSE(std::fabs(q.X - corner.X) < 0.5f && std::fabs(q.Y - corner.Y) < 0.5f) << "the corner stayed";
        }
    }
    Key(Qt::Key_Escape);
    F()->doObjectmode();
    Step("pen");
    const int32_t beforePen = Count();
    Tool("PID_bEditMode_Pen");
    for (TPointF p : {TPointF{20, 220}, TPointF{80, 220}, TPointF{80, 260}})
        Click(p);
    // Return ends the line after its third point. Two stretches, from (20, 220) to (80, 220) and
    // down to (80, 260), give the box checked below.
    Key(Qt::Key_Return);
    ASSERT_EQ(Count(), beforePen + 1);
    {
        const TBounds2D b = Last()->JobBounds();
        EXPECT_NEAR(b.Min.X, 20, 1.0);
        EXPECT_NEAR(b.Max.X, 80, 1.0);
        EXPECT_NEAR(b.Max.Y, 260, 1.0);
    }
    F()->doObjectmode();
    Step("text along the pen's line");
    {
        // The pen's line runs right from (20, 220), then down. Text on it reads the way it was
        // drawn: left to right along its first stretch, upright above it (y grows downwards).
        const int32_t n = Count();
        // The command works on the selection, so the pen's line, still the last shape, is selected
        // alone.
        SelectOnly({n - 1});
        AnswerTextFit();
        Menu("EDIT", "Text on Path");
        ASSERT_EQ(Count(), n + 1);
        auto* t = dynamic_cast<TSimplePathText*>(Last());
        ASSERT_NE(t, nullptr);
        ASSERT_NE(t->BaseGeo(), nullptr);
        // Its glyphs, set again from what the shape keeps.
        TRefPtr<TTextComposePath> set = MakeRef<TTextComposePath>();
        set->SetFontName(t->FontName());
        set->SetFontSize(t->FontSize());
        set->SetBaseShift(t->BasePos());
        set->SetText(t->UserText());
        // The composer gets its own copy of the base line, so setting the text again cannot change
        // the shape under test.
        set->SetBaseGeo(t->BaseGeo()->Clone());
        set->SetStartPos(t->StartPos());
        set->SetFlipped(t->PathStyle() == 1);
        set->SetOffset(t->Offset());
        set->SetAlignment(t->FontAlign());
        ASSERT_TRUE(set->ValidatePureTextPath());
        const std::vector<texttest::TPlacedGlyph> glyphs = texttest::PlacedGlyphs(*set);
        ASSERT_GE(glyphs.size(), 3u);
        for (size_t k = 0; k < glyphs.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "glyph " << k);
            const TPointF m = PosVecToPt(t->JTM(), glyphs[k].middle);
            // A cosine above 0.9 allows a tilt of about 25 degrees either way. Glyphs on the
            // second stretch, which runs down, or upside down on the first would fail.
            EXPECT_GT(std::cos(glyphs[k].angle), 0.9) << "upright, reading to the right";
            EXPECT_LT(m.Y, 220) << "above the line";
            EXPECT_GT(m.X, 20);
            EXPECT_LT(m.X, 80);
            if (k > 0) {
                EXPECT_GT(m.X, PosVecToPt(t->JTM(), glyphs[k - 1].middle).X) << "in order";
            }
        }
        ExpectCutIsOutline(*t, *set);
        F()->doObjectmode();
    }

    Step("custom shapes");
    float cx = 100;
    for (const char* id : {"PID_bEditMode_CustomPoly", "PID_bEditMode_CustomRect", "PID_bEditMode_CustomStar"}) {
        SCOPED_TRACE(id);
        const int32_t n = Count();
        // The answer is pushed before the tool is chosen, so it is there whether the tool or the
        // click brings the dialog up.
        Dialogs->PushFormHandler([](QDialog& d) {
            auto& dlg = dynamic_cast<TCustomNewShapesDlg&>(d);
            dlg.dApplyClick();
            return dlg.result() == QDialog::Accepted ? mrOk : mrCancel;
        });
        Tool(id);
        Click({cx, 230});
        ASSERT_EQ(Count(), n + 1);
        // The click gives the upper left corner of the new shape, so its box starts at the clicked
        // point. The places are 100, 135 and 170 across.
        EXPECT_NEAR(Last()->JobBounds().Min.X, cx, 1.0);
        EXPECT_NEAR(Last()->JobBounds().Min.Y, 230, 1.0);
        F()->doObjectmode();
        cx += 35;
    }
    Step("sketch and vector brush");
    {
        const int32_t n = Count();
        Tool("PID_bEditMode_Sketch");
        Drag({20, 275}, {120, 282});
        ASSERT_EQ(Count(), n + 1);
        EXPECT_NEAR(Last()->JobBounds().Min.X, 20, 1.0);
        EXPECT_NEAR(Last()->JobBounds().Max.X, 120, 1.0);
        Tool("PID_bEditMode_Vecbrush");
        Drag({20, 288}, {120, 288});
        EXPECT_EQ(Count(), n + 2);
        F()->doObjectmode();
    }

    // --- Tab 3: warps, step and repeat ----------------------------------------------------------------
    NewTab();
    Step("warps");
    int32_t warps = 0;
    for (const char* w : {"Mesh Warp", "Flag Warp", "Globe Warp", "Tube Warp", "Circle Warp", "3D Warp"}) {
        SCOPED_TRACE(w);
        // The count of finished warps also sets the row: the stars start at 20, 50, 80 and so on
        // to 170, each 25 high, which leaves 5 mm between them.
        const float y = 20 + 30 * warps;
        DrawShape("PID_bEditMode_NewStar", MakeBoundsXY(20, y, 45, y + 25));
        Menu("EDIT", w);
        ++warps;
        // A warp takes the place of its star, so each round adds one shape and not two.
        ASSERT_EQ(Count(), warps);
        EXPECT_NE(dynamic_cast<TWarpedGroup*>(Last()), nullptr);
        Key(Qt::Key_Escape);
        F()->doObjectmode();
    }
    Step("step and repeat");
    SelectOnly({0});
    Dialogs->PushFormHandler([](QDialog& d) {
        auto& f = dynamic_cast<TStepRepDlg&>(d);
        // A value of 2 across counts the original, so one copy is added and the tab holds one more
        // shape than there were warps.
        f.csXC->SetValue(2);
        f.dAcceptClick();
        return TModalResult(f.result());
    });
    Menu("EDIT", "Step and Repeat");
    EXPECT_EQ(Count(), warps + 1);

    // --- Tab 4: page marks and a print-and-cut logo from a traced bitmap, a cutting contour -----------
    NewTab();
    Step("traced bitmap");
    const QString png = Dir.filePath(QStringLiteral("disc.png"));
    {
        QImage img(300, 300, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::black);
        p.setPen(Qt::NoPen);
        // The disc covers pixels 50 to 250 of 300 in both directions, so a white margin of 50
        // pixels is left around it for the trace.
        p.drawEllipse(QPointF(150, 150), 100, 100);
        // The painter must be finished before the image is saved, so that no drawing is still
        // under way on it.
        p.end();
        ASSERT_TRUE(img.save(png));
    }
    ImportTraced(png);
    ASSERT_EQ(Count(), 1);
    {
        const TBounds2D b = At(0)->JobBounds();
        std::printf("[session] traced logo at %.1f %.1f - %.1f %.1f\n", b.Min.X, b.Min.Y, b.Max.X, b.Max.Y);
    }
    Step("offset contour");
    DrawShape("PID_bEditMode_NewSquare", MakeBoundsXY(20, 240, 50, 260));
    SelectOnly({1});
    AnswerContour();
    Menu("EDIT", "Build Cut Contours");
    EXPECT_EQ(Count(), 2);
    Step("page marks");
    Win->ToolBox()->cPageMarks->click();
    Idle();
    // The marks go to the front of the list: index 0, which held the logo before, is now the group
    // of marks.
    EXPECT_TRUE(TEditingFrame::IsPageMarksGroup(At(0)));

    // --- Tabs 5-7: SVG imports --------------------------------------------------------------------------
    const QStringList svgs = SampleSvgs();
    if (svgs.isEmpty())
        std::printf("[session] SVG imports skipped: the reftest samples (librsvg2-tests) are not installed\n");
    for (int t = 0; t < 3; ++t) {
        NewTab();
        Step("SVG import");
        if (svgs.isEmpty()) {
            // Without the samples each tab still gets one shape, so the tab count and the later
            // undo and redo run have something to work on.
            DrawShape("PID_bEditMode_NewHeart", MakeBoundsXY(20, 20, 60, 60));
            continue;
        }
        // The index wraps round when fewer than three samples are present: two files are taken as
        // first, second, first. With all four, the first three are used.
        const QString file = svgs[t % svgs.size()];
        SCOPED_TRACE(file.toStdString());
        ImportSvg(file);
        EXPECT_GE(Count(), 1);
    }
    ASSERT_EQ(Win->MyTabs()->count(), 7);

    // --- Save, close, reopen ------------------------------------------------------------------------------
    Win->MyTabs()->setCurrentIndex(0);
    Idle();
    Step("save tab 1");
    // The work in the six other tabs must not have touched the first document.
    EXPECT_EQ(Picture(), tab1);
    const QString design = Dir.filePath(QStringLiteral("session.kvr"));
    AnswerFile(design);
    Menu("File", "Save");
    ASSERT_TRUE(QFileInfo::exists(design));
    // The star before the name is gone, which shows that the document no longer counts as changed.
    // That is also why no answer is queued for the Close that follows.
    EXPECT_EQ(Win->windowTitle(), QStringLiteral("Corvane\u2122 - [session.kvr]"));
    Step("close and reopen");
    Menu("File", "Close");
    EXPECT_EQ(Win->MyTabs()->count(), 6);
    AnswerFile(design);
    Menu("File", "Open");
    EXPECT_EQ(Win->MyTabs()->count(), 7);
    EXPECT_EQ(Picture(), tab1);

    // --- Exports ------------------------------------------------------------------------------------------
    Step("exports");
    Export(1, Dir.filePath(QStringLiteral("session.pdf")));
    Export(0, Dir.filePath(QStringLiteral("session.svg")));
    Export(3, Dir.filePath(QStringLiteral("session.png")));

    // --- Cut mode and sends ---------------------------------------------------------------------------
    // A cutter that stalls, and Abort: the document, its cut history and the colour list stay as
    // they were.
    {
        Step("aborted send");
        // Lives only in this block; its own listener keeps the aborted connection out of the other
        // cutter's numbering, so the first full send is still job 0 there.
        TSessionCutter stalled(false);
        ASSERT_NE(stalled.Port(), 0);
        GlobalCutterList().ActiveCutter()->SetPortID(EncodeTcpPortID("127.0.0.1", stalled.Port()));
        ASSERT_TRUE(Win->CheckCutterInstalled());
        EXPECT_FALSE(Doc()->GetChanged());
        const QString logBefore = Doc()->CutLog();
        ASSERT_TRUE(EnterCutMode());
        const QByteArray job = Win->BuildCutPltFile();
        ASSERT_GT(job.size(), 2048) << "more than the stalled cutter's queue takes";
        // Both start with values that the checks below reject, so a transfer dialog that never
        // comes up shows as a failure.
        qsizetype sent = -1;
        TSendOutcome outcome = soNotRun;
        Dialogs->PushMessageResult(mrYes);
        Dialogs->PushFormHandler([&](QDialog& d) {
            auto& f = dynamic_cast<TSendCutfileDlg&>(d);
            auto* poll = new QTimer(&f);
            QObject::connect(poll, &QTimer::timeout, &f, [&f, poll] {
                // Abort is pressed only after the first bytes have gone out, so it meets a
                // transfer under way. The timer is stopped first, so the button is clicked once.
                if (f.BytesSent() > 0) {
                    poll->stop();
                    QTest::mouseClick(f.AbortButton, Qt::LeftButton);
                }
            });
            poll->start(2);
            QTimer::singleShot(20000, &f, [&f] { f.done(99); }); // a hang ends the step, not the run
            const TModalResult r = TModalResult(f.exec());
            // Read inside the handler, while the dialog certainly still exists.
            sent = f.BytesSent();
            outcome = f.Outcome();
            return r;
        });
        GlobalPropertyHub().TriggerAction(PropID("AID_SendToCut"), nullptr);
        Idle();
        std::printf("[session] aborted after %lld of %lld bytes\n", (long long)sent, (long long)job.size());
        EXPECT_EQ(outcome, soAborted);
        EXPECT_GT(sent, 0);
        EXPECT_LT(sent, job.size());
        EXPECT_EQ(Doc()->CutLog(), logBefore) << "an aborted send is no cut";
        EXPECT_FALSE(Doc()->GetChanged());
        for (const TJobCell& c : F()->CutJob().Cells())
            EXPECT_FALSE(c.HasCut) << "a colour marked cut";
        LeaveCutMode();
        // The active cutter goes back to the one that reads, or the sends below would stall too.
        GlobalCutterList().ActiveCutter()->SetPortID(EncodeTcpPortID("127.0.0.1", cutter.Port()));
        ASSERT_TRUE(Win->CheckCutterInstalled());
    }
    for (int send = 0; send < 2; ++send) {
        Step("cut mode and send");
        ASSERT_TRUE(EnterCutMode());
        // Built before the send and in cut mode, then compared byte for byte with what arrived. As
        // it is known to be longer than 8 bytes, the empty array Job() gives for a missing
        // connection cannot pass for it.
        const QByteArray expected = Win->BuildCutPltFile();
        ASSERT_GT(expected.size(), 8);
        SendToCutter();
        EXPECT_EQ(cutter.Job(send), expected);
        LeaveCutMode();
        EXPECT_EQ(Picture(), tab1);
    }

    // --- Preferences and languages ------------------------------------------------------------------
    Step("preferences");
    Dialogs->PushFormHandler([](QDialog& d) {
        auto& p = dynamic_cast<TPreferencesDlg&>(d);
        // The place in the list is asked from the dialog class, so a change in the order of the
        // units does not break this step.
        p.cbUnits->setCurrentIndex(TPreferencesDlg::UnitItemOf(utCm));
        p.dAcceptClick();
        return TModalResult(p.result());
    });
    Menu("File", "All Preferences");
    EXPECT_EQ(GlobalWorkSpace().UnitType(), utCm);
    Step("language");
    const QAction* english = MenuItem(QStringLiteral("File"), QStringLiteral("English"));
    ASSERT_NE(english, nullptr);
    // Copied out before the language changes: the menu bar is rebuilt then, and the action english
    // points to goes away with the old menus.
    const QVariant englishId = english->data();
    Menu("File", "Deutsch");
    EXPECT_EQ(TransMan().CurrentLang(), QStringLiteral("de"));
    Idle();
    // Back by the same menu item, now with its German caption.
    QAction* englisch = FindMenuItemByData(englishId);
    ASSERT_NE(englisch, nullptr);
    EXPECT_EQ(TopMenu(QStringLiteral("File")), nullptr); // the menu bar speaks German
    ASSERT_TRUE(englisch->isEnabled());
    englisch->trigger();
    Idle();
    EXPECT_EQ(TransMan().CurrentLang(), QStringLiteral("en"));
    EXPECT_TRUE(TopMenu(QStringLiteral("PATHS")) != nullptr);

    // --- A large design's undo within the memory the preferences allow ---------------------------------
    Step("large design undo");
    Dialogs->PushFormHandler([](QDialog& d) {
        auto& p = dynamic_cast<TPreferencesDlg&>(d);
        p.seUndoMemory->setValue(16);
        p.dAcceptClick();
        return TModalResult(p.result());
    });
    Menu("File", "All Preferences");
    ASSERT_EQ(GlobalDocEditor()->Prefs().UndoMemoryMB, 16);
    {
        // 16 times 1048576 bytes, that is 16777216, in the same unit as UndoBytes().
        const int64_t budget = int64_t(16) << 20;
        NewTab();
        // 800 outlines of 120 points in one step: a copy of them all is several megabytes.
        F()->ShapeListUndo().BeginChange(false);
        for (int32_t i = 0; i < 800; ++i) {
            TBezierCurvePtr c = NewBezierCurve();
            c->BeginUpdate();
            // A grid with 40 outlines in a row, 7 mm apart, and 20 rows. The division by 40 is
            // done in whole numbers on purpose: i = 85 gives x = 35 and y = 14.
            const float x = float(i % 40) * 7, y = float(i / 40) * 7;
            c->MoveTo({x, y});
            // Together with the starting point this makes 120 points. The offsets stay within 5
            // across and 5.95 down, so an outline does not reach into the next cell.
            for (int32_t k = 1; k < 120; ++k)
                c->Lineto({x + float(k % 6), y + float(k) * 0.05f});
            c->EndUpdate();
            auto s = MakeRef<TBezierShape>(std::move(c));
            s->RecalcBounds();
            AddShapeOwned(*F()->ShapeList(), TRefPtr<TShape>(s));
        }
        F()->SetShapeAutoIDs();
        // Closes the change opened before the loop, so all 800 additions form one undo step.
        F()->ShapeListUndo().EndChange(true);
        Idle();
        GlobalPropertyHub().TriggerAction(PropID("AID_SelectAll"), nullptr);
        Idle();
        ASSERT_EQ(F()->SelCount(), 800);
        // What the design shows, colours included.
        auto ink = [this] {
            // Half of the commands below change only the colour, which Picture() leaves out, so
            // the colours are added to the fingerprint.
            std::string s = Picture();
            for (int32_t i = 0; i < Count(); ++i)
                s += std::to_string(At(i)->Col()) + ' ';
            return s;
        };
        // Each command moves or recolours every shape.
        for (int32_t k = 0; k < 10; ++k) {
            // Odd rounds paint everything in a new grey, from 0xFF101010 for k = 1 to 0xFF909090
            // for k = 9. Even rounds move everything by (1, 0.5), far enough to show in tenths of
            // a millimetre.
            if (k % 2) {
                F()->SetSelColor(0xFF000000u | uint32_t(k * 0x101010));
            } else {
                IMatrix m = TMatrixObj::Create();
                m->Translate(1, 0.5f);
                F()->TransformSelection(m, true);
            }
            Idle();
            // The list may go over the budget only when a single step is left, since at least one
            // step must stay for Undo to have something to take back.
            EXPECT_TRUE(Doc()->UndoBytes() <= budget || Doc()->UndoList()->Count() == 1) << k;
            EXPECT_GE(Doc()->UndoList()->Count(), 1);
        }
        // One step that adds the outlines and ten commands would make eleven; fewer shows that the
        // budget has shortened the list.
        EXPECT_LT(Doc()->UndoList()->Count(), 11);
        const std::string end = ink();
        int undone = 0;
        while (Win->dUndo()->isEnabled() && undone < 50) {
            Win->dUndo()->click();
            Idle();
            ++undone;
        }
        EXPECT_EQ(Count(), 0); // the step that added the design stays to the last
        // Redo runs exactly as often as undo did, and afterwards the button must be off: a step
        // lost or added on the way would show in one of these checks.
        for (int n = 0; n < undone; ++n) {
            ASSERT_TRUE(Win->dRedo()->isEnabled());
            Win->dRedo()->click();
            Idle();
        }
        EXPECT_FALSE(Win->dRedo()->isEnabled());
        EXPECT_EQ(ink(), end);
        // The design has changes that were not saved, so closing asks, and No drops them. The
        // seven tabs from before remain.
        Dialogs->PushMessageResult(mrNo);
        Menu("File", "Close");
        EXPECT_EQ(Win->MyTabs()->count(), 7);
    }
    // The limit is a preference shared by all documents, so it goes back to the default before the
    // undo run over the other tabs.
    GlobalDocEditor()->Prefs().UndoMemoryMB = int32_t(DefaultUndoBudgetMB);

    // --- Undo to the start and redo to the end on every tab ---------------------------------------------
    std::vector<std::string> pictures;
    for (int t = 0; t < Win->MyTabs()->count(); ++t) {
        Win->MyTabs()->setCurrentIndex(t);
        Idle();
        EXPECT_EQ(Win->MyTabs()->currentIndex(), t);
        // All fingerprints are taken before the first undo. The passes are kept apart so that
        // every document is at its start at the same time when the memory is read.
        pictures.push_back(Picture());
    }
    for (int t = 0; t < Win->MyTabs()->count(); ++t) {
        Win->MyTabs()->setCurrentIndex(t);
        Idle();
        UndoAll(500);
    }
    Step("undone to the start");
    const long rssUndone = ResidentKB();
    std::printf("[session] memory after undo to the start: %ld kB (start %ld kB)\n", rssUndone, rssStart);
    for (int t = 0; t < Win->MyTabs()->count(); ++t) {
        Win->MyTabs()->setCurrentIndex(t);
        Idle();
        RedoAll(500);
        EXPECT_EQ(Picture(), pictures[size_t(t)]) << "tab " << t + 1;
    }
    Step("redone to the end");

    // --- Closing with changes: Cancel keeps everything, No closes ---------------------------------------
    Dialogs->PushMessageResult(mrCancel);
    // Cancel is the one answer queued so far, and it must stop the whole close, not just the
    // saving of one document.
    EXPECT_FALSE(Win->close());
    EXPECT_EQ(Win->MyTabs()->count(), 7);
    for (int t = 0; t < 7; ++t)
        Dialogs->PushMessageResult(mrNo);
    // One No has been queued for each of the seven tabs, so every question about unsaved changes
    // finds its answer.
    EXPECT_TRUE(Win->close());
    Step("closed");
}
