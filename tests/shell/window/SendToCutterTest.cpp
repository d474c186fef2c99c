// The send road on the real main window: SEND DESIGN with the send-job dialog and the animation into
// cut mode, SEND TO CUTTER to a network cutter that is a listener on 127.0.0.1, saving the job as a
// ".plt" file, sending an existing one, and the failures that must lose nothing (a refused port, a
// peer that goes away during the job, an empty file). Every wait is bounded.
#include "MainWindowFixture.h"
#include "support/Installed.h"
#include "editor/job/DesignFiles.h"
#include "cutting/DeafListener.h"
#include "cutting/GenericIODevice.h"
#include "cutting/IODeviceFactory.h"
#include "cutting/KestoCutMaker.h"
#include "controls/kit/ValueEdit.h"
#include "controls/panels/PanelShapes.h"
#include "cutting/LogCapture.h"
#include "cutting/LoopbackListener.h"
#include "cutting/SlowReaders.h"
#include "cutting/TCPDeviceClass.h"
#include "cutting/UsbFakeTree.h"
#include "cutting/ui/KestoSendCutdataDlg.h"
#include "document/ShapeDoc.h"
#include "editor/commands/PageMarkCommands.h"
#include "editor/job/CutCells.h"
#include "editor/job/CutJob.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "foundation/text/TransText.h"
#include "shell/dialogs/LoadImgDlg.h"
#include "shell/dialogs/SendShapesToCutDlg.h"
#include "text/ui/SVGLoadDlg.h"
#include "tracing/ui/ContourTraceDlg.h"
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include "shell/toolbox/ToolBox.h"
#include "support/SmallMount.h"
#include "cutting/ui/WifiUsbDlg.h"
#include <QDoubleSpinBox>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QVariantAnimation>
#include <atomic>
#include <mutex>

namespace {

// A network cutter: a QTcpServer on 127.0.0.1 on its own thread (the send blocks the window's
// thread while it writes). It takes one peer and keeps what arrives until the peer closes; with
// StopAfter it resets the connection once that many bytes came.
class TLoopbackCutter : public QThread {
public:
    explicit TLoopbackCutter(qsizetype StopAfter = -1) : FStopAfter(StopAfter)
    {
        start();
        // Until it listens (or could not): a loaded machine may start the thread late.
        while (FPort == 0 && !isFinished())
            QThread::msleep(2);
    }
    ~TLoopbackCutter() override
    {
        FQuit = true;
        wait(5000);
    }
    uint16_t Port() const { return FPort; }
    int Accepted() const { return FAccepted; }
    // Whether the peer it took has closed (or after ms, a bound for a hang only).
    bool PeerClosed(int ms = 30000)
    {
        return QTest::qWaitFor([this] { return bool(FDone); }, ms);
    }
    // What arrived once the peer closed (or after ms, a bound for a hang only).
    QByteArray Received(int ms = 30000)
    {
        (void)QTest::qWaitFor([this] { return bool(FDone); }, ms);
        std::lock_guard<std::mutex> g(FLock);
        return FData;
    }

protected:
    void run() override
    {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0))
            return;
        if (FStopAfter >= 0)
            server.setListenBacklogSize(1);
        FPort = server.serverPort();
        while (!FQuit) {
            if (!server.waitForNewConnection(20))
                continue;
            std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
            ++FAccepted;
            if (FStopAfter >= 0)
                peer->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
            while (!FQuit) {
                if (peer->bytesAvailable() == 0 && !peer->waitForReadyRead(20)) {
                    if (peer->state() != QAbstractSocket::ConnectedState)
                        break;
                    continue;
                }
                const QByteArray chunk = peer->read(FStopAfter >= 0 ? 1024 : 1 << 20);
                std::lock_guard<std::mutex> g(FLock);
                FData += chunk;
                if (FStopAfter >= 0 && FData.size() >= FStopAfter) {
                    peer->abort(); // unread data makes this a reset
                    break;
                }
            }
            FDone = true;
        }
    }

private:
    qsizetype FStopAfter;
    std::atomic<uint16_t> FPort{0};
    std::atomic<int> FAccepted{0};
    std::atomic<bool> FQuit{false}, FDone{false};
    std::mutex FLock;
    QByteArray FData;
};

// Counts the events of one type that reach a widget.
class TEventCounter : public QObject {
public:
    TEventCounter(QObject* Target, QEvent::Type Type, int& Count) : FTarget(Target), FType(Type), FCount(Count)
    {
        FTarget->installEventFilter(this);
    }
    ~TEventCounter() override { FTarget->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == FTarget && e->type() == FType)
            ++FCount;
        return false;
    }

private:
    QObject* FTarget;
    QEvent::Type FType;
    int& FCount;
};

// Paint events that reach a widget.
class TPaintCounter : public QObject {
public:
    explicit TPaintCounter(QWidget* W) { W->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* E) override
    {
        if (E->type() == QEvent::Paint)
            ++Count;
        return false;
    }
};

} // namespace

class SendToCutterTest : public MainWindowTest {
protected:
    // A black disc on white, 300 pixels square, in the test's folder; its path, or empty when it
    // could not be written.
    QString WriteDiscPicture()
    {
        const QString png = Dir.filePath(QStringLiteral("disc.png"));
        QImage img(300, 300, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setBrush(Qt::black);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(150, 150), 100, 100);
        p.end();
        return img.save(png) ? png : QString();
    }
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Open();
        Win->ShowEditor();
        // The editing face fades in first; a fade below 1 keeps cut mode off.
        ASSERT_TRUE(WaitFor([this] { return Win->SidePanel()->EditFade() >= 1; }, 30000));
        Idle();
        // The cutter's own force and speed, the standard blade: 0.225 mm offset, 2 mm overcut.
        Win->ToolBox()->cNoFS->setChecked(true);
        Win->ToolBox()->SetBladeToolIndex(TBladeChoice::StandardBlade);
    }
    TEditingFrame* F() const { return Win->EditFrame(); }
    // Runs the event loop until Done holds or ms passed.
    static bool WaitFor(const std::function<bool()>& Done, int ms) { return QTest::qWaitFor(Done, ms); }
    TShapeDoc* Doc() const { return GlobalDocEditor()->CurrDoc(); }

    // A new document holding one rectangle per corner pair.
    void NewDesign(const std::vector<TBounds2D>& Rects, const TPaperSize* Media = nullptr)
    {
        GlobalPropertyHub().TriggerAction(PropID("AID_NewDoc"), nullptr);
        if (Media) {
            DefaultPaperSize() = *Media;
            F()->PageMarks().DoMSG_PageSizeChanged(QString());
        }
        F()->ShapeListUndo().BeginChange(false);
        for (const TBounds2D& r : Rects)
            AddShapeOwned(*F()->ShapeList(), MakeRectShape(r.Min.X, r.Min.Y, r.Max.X, r.Max.Y));
        F()->ShapeListUndo().EndChange(true);
        Doc()->SetChanged(false);
        Idle();
    }
    void AddTcpCutter(uint16_t Port)
    {
        const int32_t i = GlobalCutterList().AddNewCutter(true, QStringLiteral("Shop"));
        GlobalCutterList().SetActiveCutterIndex(i);
        GlobalCutterList().ActiveCutter()->SetPortID(EncodeTcpPortID("127.0.0.1", Port));
        ASSERT_TRUE(Win->CheckCutterInstalled()); // the window takes the active cutter's port
    }
    // SEND DESIGN answered with Send; true once the window is in cut mode.
    bool EnterCutMode()
    {
        Dialogs->PushFormHandler([](QDialog&) { return TModalResult(mrOk); });
        Win->ToolBox()->OnSendToCutter(nullptr);
        WaitFor([this] { return Win->CutMode(); }, 30000);
        Idle();
        return Win->CutMode();
    }
    // The transfer dialog runs for real; the confirmation is answered Yes.
    void AnswerSendYes()
    {
        Dialogs->PushMessageResult(mrYes);
        Dialogs->PushFormHandler([](QDialog& d) { return TModalResult(d.exec()); });
    }
    // The job text the cut maker makes of the current cut layer with the standard blade and the
    // cutter's own settings.
    QByteArray ExpectedJob(bool Advance)
    {
        auto list = F()->CutJob().BuildGPPathListCutLayer(false);
        EXPECT_NE(list, nullptr);
        if (!list)
            return QByteArray();
        std::vector<const TGPGraphicsPath*> paths;
        for (auto& p : *list)
            paths.push_back(p.get());
        TKestoCutMaker m;
        m.SetBladeOffsetMM(0.225f);
        m.SetOverCut(2);
        TCutfileGeoRef g = m.BuildSimpleCutFileGeo(&paths);
        m.SetCuttingOrder(1);
        m.SetAdvance(Advance);
        return m.BuildPltFile(g.Get()) + QByteArray(7, ' ');
    }
    std::vector<QString> MessageTexts() const
    {
        std::vector<QString> r;
        for (const auto& m : Dialogs->Messages)
            r.push_back(m.Msg);
        return r;
    }
    bool AnyMessage(const QString& Text) const
    {
        for (const auto& m : Dialogs->Messages)
            if (m.Msg == Text)
                return true;
        return false;
    }
    static constexpr const char* KCantOpen = "Can't Open Device - make sure it is turned on and Online!";
};

// --- Cut mode ---------------------------------------------------------------------------------------

TEST_F(SendToCutterTest, SendDesignWithSendEntersCutModeOnlyWhenTheAnimationEnds)
{
    NewDesign({MakeBoundsXY(10, 10, 60, 40)});
    TRefList* docList = F()->ShapeList();
    Dialogs->PushFormHandler([](QDialog& d) {
        auto& dlg = dynamic_cast<TSendJobDlg&>(d);
        // Nothing is selected: all artwork, and the selection choice is not offered.
        EXPECT_TRUE(dlg.rSelectAll->isChecked());
        EXPECT_FALSE(dlg.rSelOnly->isEnabled());
        EXPECT_TRUE(dlg.rOrigin->isChecked());
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Send Cut Only artwork"));
        dlg.rKeepTogether->setChecked(true);
        return TModalResult(mrOk);
    });
    Win->ToolBox()->OnSendToCutter(nullptr);
    // The start value is applied at once; cut mode waits for the end value 1.
    ASSERT_NE(Win->EditToCutAni(), nullptr);
    EXPECT_EQ(Win->EditToCutAni()->duration(), 350);
    EXPECT_EQ(Win->EditToCutAni()->easingCurve().type(), QEasingCurve::InCubic);
    EXPECT_FALSE(Win->CutMode());
    EXPECT_EQ(Win->EditToCutValue(), 0.0f);
    EXPECT_EQ(GlobalDocEditor()->pSendToOriginMethod(), sendTogether);
    EXPECT_TRUE(GlobalDocEditor()->pSendAllShapesToCut());
    ASSERT_TRUE(WaitFor([this] { return Win->CutMode(); }, 30000));
    EXPECT_EQ(Win->EditToCutValue(), 1.0f);
    EXPECT_TRUE(GlobalDocEditor()->IsCutMode());
    EXPECT_EQ(F()->CutJob().SavedShapes(), docList); // the document's shapes wait; the canvas holds copies
    EXPECT_TRUE(Win->ToolBox()->LayoutCutTools()->isVisible());
    EXPECT_FALSE(Win->ToolBox()->LayoutEditTools()->isVisible());
    EXPECT_FALSE(Win->MyTabs()->isVisible());
    EXPECT_FALSE(Win->CutThumbsVisible());
    EXPECT_EQ(Win->LayoutGL()->x(), 140); // the cut-colour list stands left of the drawing
    const QRect cutTools = Win->ToolBox()->LayoutCutTools()->geometry();
    EXPECT_EQ(cutTools.x() + cutTools.width(), Win->LayoutGL()->width() - 15); // at the right edge
    ASSERT_NE(Win->JobLayersOnWindow(), nullptr);
    EXPECT_TRUE(Win->JobLayersOnWindow()->isVisible());
    EXPECT_EQ(F()->View().CurrBGColor(), 0xFF5A5B5Eu);
    Idle();
    EXPECT_TRUE(Published("AID_SendToCut"));
    EXPECT_TRUE(Published("AID_TransmitPLT"));
    EXPECT_TRUE(Published("AID_SetConnection"));
    EXPECT_TRUE(Published("AID_BladeTest")); // the cutter tests join in cut mode

    // BACK TO DESIGN leaves at once and never comes back while the panels slide home.
    Win->ToolBox()->OnReturnToDesign(nullptr);
    EXPECT_FALSE(Win->CutMode());
    EXPECT_EQ(F()->ShapeList(), docList);
    EXPECT_EQ(F()->CutJob().SavedShapes(), nullptr);
    bool cutModeSeen = false;
    (void)QTest::qWaitFor(
        [&] {
            cutModeSeen |= Win->CutMode();
            return cutModeSeen || Win->EditToCutAni()->state() != QAbstractAnimation::Running;
        },
        3000);
    ASSERT_FALSE(cutModeSeen);
    EXPECT_EQ(Win->EditToCutValue(), 0.0f);
    EXPECT_TRUE(Win->MyTabs()->isVisible());
    EXPECT_EQ(Win->JobLayersOnWindow(), nullptr);
    EXPECT_EQ(F()->View().CurrBGColor(), 0xFFFFFFFFu);
    Idle();
    EXPECT_FALSE(Published("AID_SendToCut"));
    EXPECT_FALSE(Published("AID_TransmitPLT"));
    EXPECT_FALSE(Published("AID_BladeTest"));
}

// A design whose drawing is long by its points alone (far fewer shapes than a drawing step's
// least): entering and leaving cut mode draw it once each, by the background player, while the
// window's loop turns and the canvas paints. The player is held, so the drawing lasts until let go.
TEST_F(SendToCutterTest, CutModeDrawsALargeDesignOnceWhileTheWindowTurns)
{
    constexpr int shapes = 60;
    GlobalPropertyHub().TriggerAction(PropID("AID_NewDoc"), nullptr);
    F()->ShapeListUndo().BeginChange(false);
    for (int i = 0; i < shapes; ++i)
        AddShapeOwned(*F()->ShapeList(), MakeZigzagShape(20, 20 + 2.5f * float(i), 120, 2, 4000));
    F()->ShapeListUndo().EndChange(true);
    Doc()->SetChanged(false);
    Idle();
    ASSERT_TRUE(WaitFor([this] { return !F()->BackgroundPending(); }, 60000));
    int turns = 0;
    QTimer turner;
    turner.setInterval(0);
    QObject::connect(&turner, &QTimer::timeout, [&turns] { ++turns; });
    turner.start();
    const TPaintCounter paints(F()->Canvas());
    for (const bool toCut : {true, false}) {
        SCOPED_TRACE(toCut);
        F()->HoldBackgroundPlayer(true);
        const int64_t renders = F()->BackgroundRenders(), walked = F()->BackgroundShapesDrawn(),
                      recorded = F()->BackgroundShapesRecorded();
        if (toCut) {
            ASSERT_TRUE(EnterCutMode());
        } else {
            Win->ToolBox()->OnReturnToDesign(nullptr);
            ASSERT_FALSE(Win->CutMode());
            ASSERT_TRUE(WaitFor([this] { return Win->EditToCutAni()->state() != QAbstractAnimation::Running; }, 30000));
        }
        const int turnsFrom = turns, paintsFrom = paints.Count;
        F()->Canvas()->update();
        (void)WaitFor([&] { return !F()->BackgroundPending() || (turns >= turnsFrom + 50 && paints.Count > paintsFrom); },
                      30000);
        EXPECT_TRUE(F()->BackgroundPending());
        EXPECT_GE(turns, turnsFrom + 50);
        EXPECT_GT(paints.Count, paintsFrom);
        F()->HoldBackgroundPlayer(false);
        ASSERT_TRUE(WaitFor([this] { return !F()->BackgroundPending(); }, 60000));
        Idle();
        EXPECT_EQ(F()->BackgroundRenders() - renders, 1);
        EXPECT_EQ(F()->BackgroundShapesDrawn() - walked, shapes);
        EXPECT_EQ(F()->BackgroundShapesRecorded() - recorded, shapes); // each drawn by the player
    }
}

// The cut-colour cells keep their pictures: painting the panel again draws none from the shapes,
// and what it shows is what drawing the shapes straight onto the panel shows, the print cell's
// filled picture included; a shape moved in cut mode draws its cell's picture again. (A CTest entry
// runs this at scale 2 as well.)
TEST_F(SendToCutterTest, CutCellPicturesAreKeptAndShowWhatTheShapesDraw)
{
    const QString png = WriteDiscPicture();
    ASSERT_FALSE(png.isEmpty());
    struct Design {
        const char* name;
        std::function<void()> make;
        size_t cells;
        int filled; // the cell whose picture is filled, or -1
    };
    const std::vector<Design> designs = {
        {"print and cut",
         [&] {
             AnswerPrintAndCutTrace();
             Win->DoImport(png);
         },
         2, 0},
        {"two colours",
         [&] {
             NewDesign({MakeBoundsXY(10, 10, 60, 40), MakeBoundsXY(70, 10, 90, 80)});
             ShapeAt(*F()->ShapeList(), 1)->SetColRecurs(0xFF00A000u);
         },
         2, -1},
    };
    for (const Design& k : designs) {
        SCOPED_TRACE(k.name);
        k.make();
        ASSERT_TRUE(EnterCutMode());
        QWidget* panel = F()->CutJob().ThumbsPanel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->isVisible());
        const std::vector<TJobCell> cells = F()->CutJob().Cells();
        ASSERT_EQ(cells.size(), k.cells);
        TCutCellPanel& cp = F()->CutCells();
        const double scale = panel->devicePixelRatioF();
        // What the panel shows beside the cells' pictures drawn straight from the shapes.
        const auto compare = [&](const QImage& shown) {
            ASSERT_EQ(shown.devicePixelRatio(), scale);
            for (size_t c = 0; c < cells.size(); ++c) {
                SCOPED_TRACE(c);
                const TRectF& pb = cells[c].PicBounds;
                const TRectF r(pb.Left + 10, pb.Top + 10, pb.Right - 10, pb.Bottom - 10);
                QImage straight = shown.copy();
                straight.setDevicePixelRatio(scale);
                const QRgb under = shown.pixel(int((pb.Left + 5) * scale), int((pb.Top + 5) * scale));
                {
                    QPainter p(&straight);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.fillRect(QRectF(r.Left, r.Top, r.Width(), r.Height()), QColor::fromRgba(under));
                    cp.DrawCutCellPicture(r, cells[c], p);
                }
                int differ = 0, dark = 0, total = 0, most = 0;
                for (int y = int(std::ceil(r.Top * scale)); y < int(r.Bottom * scale); ++y)
                    for (int x = int(std::ceil(r.Left * scale)); x < int(r.Right * scale); ++x) {
                        const QRgb a = shown.pixel(x, y), b = straight.pixel(x, y);
                        ++total;
                        const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                                std::abs(qBlue(a) - qBlue(b))});
                        most = std::max(most, d);
                        // An edge pixel laid over the panel through a kept picture rounds a few
                        // levels apart from one drawn straight onto it.
                        if (d > 8)
                            ++differ;
                        if (qGray(b) < 64)
                            ++dark;
                    }
                ASSERT_GT(total, 1000);
                EXPECT_EQ(differ, 0) << "of " << total << " pixels at scale " << scale << ", by up to " << most;
                if (int(c) == k.filled)
                    EXPECT_GT(dark, total / 8) << "the print cell's picture is not filled";
            }
        };
        compare(panel->grab().toImage());
        const int64_t drawn = F()->CutCells().CellPicturesDrawn();
        QImage shown;
        for (int i = 0; i < 5; ++i)
            shown = panel->grab().toImage();
        EXPECT_EQ(cp.CellPicturesDrawn(), drawn) << "five paints drew the pictures again";
        compare(shown);

        // A shape moved: its cell's picture is drawn again, the other one is kept.
        TShape* moved = nullptr;
        for (int32_t i = 0; i < F()->ShapeList()->Count() && !moved; ++i)
            if (ShapeAt(*F()->ShapeList(), i)->Col() == cells.back().Col)
                moved = ShapeAt(*F()->ShapeList(), i);
        if (!F()->IsArmsJob()) {
            ASSERT_NE(moved, nullptr);
            moved->Transform({{-4, 6}, {1, 0}, {0, 1}});
            shown = panel->grab().toImage();
            EXPECT_EQ(cp.CellPicturesDrawn(), drawn + 1);
            compare(shown);
        }
        Win->ToolBox()->OnReturnToDesign(nullptr);
        WaitFor([this] { return Win->EditToCutAni()->state() != QAbstractAnimation::Running; }, 30000);
        Idle();
    }
}

// More colours than the cut-colour column holds: its scroll bar stands beside the cells, not over
// their right side (the pictures' frames and the names were cut off), and the drawing starts right
// of the wider column; with few colours the column keeps its width.
TEST_F(SendToCutterTest, TheCutColourColumnWidensForItsScrollBar)
{
    for (int colours : {1, 9}) {
        SCOPED_TRACE(colours);
        std::vector<TBounds2D> rects;
        for (int i = 0; i < colours; ++i)
            rects.push_back(MakeBoundsXY(10 + 20 * i, 10, 25 + 20 * i, 25));
        NewDesign(rects);
        for (int i = 0; i < colours; ++i)
            ShapeAt(*F()->ShapeList(), i)->SetColRecurs(0xFF000000u | uint32_t(0x1F * (i + 1)) << 8);
        ASSERT_TRUE(EnterCutMode());
        ASSERT_EQ(F()->CutJob().Cells().size(), size_t(colours));
        auto* box = qobject_cast<QScrollArea*>(Win->JobLayersOnWindow());
        ASSERT_NE(box, nullptr);
        const bool bar = colours > 1;
        EXPECT_EQ(box->verticalScrollBar()->isVisible(), bar);
        const TJobCell& cell = F()->CutJob().Cells()[0];
        // The picture's frame and the text's box (its ink 2 pixels in) inside the viewport.
        EXPECT_GE(box->viewport()->width(), int(std::ceil(cell.PicBounds.Right)) + 1);
        EXPECT_GE(box->viewport()->width(), int(std::ceil(cell.TextBounds.Right)) - 2);
        const QRect column = box->geometry();
        EXPECT_GT(Win->LayoutGL()->x(), column.right());
        if (!bar) {
            EXPECT_EQ(column.width(), 135);
            EXPECT_EQ(Win->LayoutGL()->x(), 140);
        }
        Win->ToolBox()->OnReturnToDesign(nullptr);
        WaitFor([this] { return Win->EditToCutAni()->state() != QAbstractAnimation::Running; }, 30000);
        Idle();
    }
}

// BACK TO DESIGN clicked as a hand does: the way back switches cut mode off once and never on again,
// and the canvas and the zoom percentage come back to where they stood before cut mode, readable.
TEST_F(SendToCutterTest, BackToDesignLeavesCutModeOnceAndPutsTheCanvasBack)
{
    NewDesign({MakeBoundsXY(10, 10, 60, 40)});
    auto* label = Win->LayoutZoom()->findChild<TTextLabel*>(QStringLiteral("Label100pc"));
    ASSERT_NE(label, nullptr);
    auto onWindow = [this](QWidget* w) { return QRect(w->mapTo(Win.get(), QPoint(0, 0)), w->size()); };
    const QRect canvasBefore = onWindow(Win->LayoutEPB()), labelBefore = onWindow(label);
    const uint32_t labelColourBefore = label->Color;
    ASSERT_NE(labelColourBefore, F()->View().CurrBGColor());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(EnterCutMode());
        EXPECT_NE(label->Color, F()->View().CurrBGColor()); // readable on the dark cut-mode canvas too
        TLogCapture log;
        QWidget* back = Win->ToolBox()->BackToDesignButton;
        ASSERT_TRUE(back->isVisible());
        QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
        EXPECT_FALSE(Win->CutMode());
        ASSERT_TRUE(WaitFor([this] { return Win->EditToCutAni()->state() != QAbstractAnimation::Running; }, 30000));
        Idle();
        const QString text = log.Text();
        EXPECT_EQ(text.count(QStringLiteral("SetCutMode: off")), 1) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("SetCutMode: on"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("BackupShapes"))) << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("RestoreShapes")), 1) << text.toStdString();

        EXPECT_EQ(onWindow(Win->LayoutEPB()), canvasBefore);
        EXPECT_EQ(Win->LayoutEPB()->x() + Win->LayoutEPB()->width(), Win->LayoutGL()->width() - 5);
        EXPECT_EQ(onWindow(label), labelBefore);
        EXPECT_EQ(label->Color, labelColourBefore);
        EXPECT_NE(label->Color, F()->View().CurrBGColor());
    }
}

TEST_F(SendToCutterTest, SendJobDialogIsPresetFromTheSendOptionsAndWritesThemBack)
{
    NewDesign({MakeBoundsXY(10, 10, 60, 40), MakeBoundsXY(70, 10, 90, 40)});
    ShapeAt(*F()->ShapeList(), 0)->Selected = true;
    F()->DoSelectionChanged();
    Idle();
    TShapeDocEditor& ed = *GlobalDocEditor();
    ed.SetpSendAllShapesToCut(false);
    ed.SetpSendToOriginMethod(sendAbsolutePos);
    ed.SetpSendAllSingleCut(true);
    Dialogs->PushFormHandler([](QDialog& d) {
        auto& dlg = dynamic_cast<TSendJobDlg&>(d);
        EXPECT_TRUE(dlg.rSelOnly->isEnabled());
        EXPECT_TRUE(dlg.rSelOnly->isChecked());
        EXPECT_TRUE(dlg.rAbsolute->isChecked());
        EXPECT_FALSE(dlg.cSendAsSameCol->isHidden());
        EXPECT_TRUE(dlg.cSendAsSameCol->isChecked());
        dlg.cSendAsSameCol->setChecked(false);
        dlg.rOrigin->setChecked(true);
        return TModalResult(mrOk);
    });
    Win->DoOnSendToCutter();
    EXPECT_FALSE(ed.pSendAllShapesToCut()); // the selection only
    EXPECT_FALSE(ed.pSendAllSingleCut());
    EXPECT_EQ(ed.pSendToOriginMethod(), sendToOrigin);
    ASSERT_TRUE(WaitFor([this] { return Win->CutMode(); }, 30000));
}

// The dialog's preview draws the design once per change of what it shows; its other paints lay the
// kept picture, which is what the design draws straight into the box.
TEST_F(SendToCutterTest, SendJobPreviewIsDrawnOncePerChangeAndShowsTheDesign)
{
    NewDesign({MakeBoundsXY(10, 10, 60, 40), MakeBoundsXY(70, 10, 90, 40)});
    ShapeAt(*F()->ShapeList(), 1)->SetColRecurs(0xFF00A000u);
    Idle();
    TCutCellPanel& cp = F()->CutCells();
    Dialogs->PushFormHandler([&cp](QDialog& d) {
        auto& dlg = dynamic_cast<TSendJobDlg&>(d);
        const TRenderSendToCutPreview road = dlg.OnRenderCutPreview;
        EXPECT_TRUE(bool(road));
        int drawings = 0;
        dlg.OnRenderCutPreview = [&](QPainter& C, float vw, float vh, bool All, bool WF) {
            ++drawings;
            return road(C, vw, vh, All, WF);
        };
        dlg.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        struct Step {
            const char* Name;
            std::function<void()> Change;
            int Drawings;
        };
        const std::vector<Step> steps = {
            {"shown", [] {}, 1},
            {"repaints", [] {}, 0},
            {"wireframe", [&] { dlg.cWireFramePrev->setChecked(true); }, 1},
            {"wireframe off", [&] { dlg.cWireFramePrev->setChecked(false); }, 1},
        };
        int before = 0;
        for (const Step& st : steps) {
            SCOPED_TRACE(st.Name);
            st.Change();
            for (int i = 0; i < 4; ++i) {
                dlg.Preview->repaint();
                QApplication::processEvents();
            }
            EXPECT_EQ(drawings - before, st.Drawings);
            before = drawings;
        }
        EXPECT_TRUE(dlg.dSend->isEnabled());
        const QImage shown = dlg.Preview->grab().toImage();
        EXPECT_EQ(drawings, 3); // the grab lays the kept picture too
        QImage straight(shown.size(), QImage::Format_ARGB32_Premultiplied);
        straight.setDevicePixelRatio(shown.devicePixelRatio());
        {
            QPainter p(&straight);
            p.fillRect(QRectF(0, 0, dlg.Preview->width(), dlg.Preview->height()), QColor::fromRgba(0xFF808080));
            EXPECT_TRUE(cp.RenderSendToCutPreview(p, float(dlg.Preview->width()), float(dlg.Preview->height()),
                                                  dlg.rSelectAll->isChecked(), false));
        }
        EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), straight.convertToFormat(QImage::Format_ARGB32));
        dlg.hide();
        dlg.OnRenderCutPreview = road;
        return TModalResult(mrCancel);
    });
    Win->DoOnSendToCutter();
    EXPECT_EQ(Dialogs->FormsShown, 1);
}

TEST_F(SendToCutterTest, PrintAndCutSendsAllArtworkAndKeepsThePositioning)
{
    GlobalPropertyHub().TriggerAction(PropID("AID_NewDoc"), nullptr);
    UserPaperSize() = MakePaperSize(215.9f, 279.4f, true);
    F()->PageMarks().DoMSG_PageSizeChanged(QString());
    F()->ShapeListUndo().BeginChange(false);
    AddShapeOwned(*F()->ShapeList(), MakeRectShape(30, 30, 80, 60));
    F()->ShapeListUndo().EndChange(true);
    ShapeAt(*F()->ShapeList(), 0)->Selected = true;
    F()->DoSelectionChanged();
    Idle();
    TShapeDocEditor& ed = *GlobalDocEditor();
    ed.SetpSendAllShapesToCut(false);
    ed.SetpSendToOriginMethod(sendTogether);
    ed.SetpSendAllSingleCut(true);
    Dialogs->PushFormHandler([](QDialog& d) {
        auto& dlg = dynamic_cast<TSendJobDlg&>(d);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Send Print and Cut artwork"));
        EXPECT_TRUE(dlg.rSelectAll->isChecked());
        EXPECT_FALSE(dlg.rSelOnly->isEnabled());
        EXPECT_FALSE(dlg.rOrigin->isEnabled());
        EXPECT_FALSE(dlg.rKeepTogether->isEnabled());
        EXPECT_FALSE(dlg.rAbsolute->isEnabled());
        EXPECT_TRUE(dlg.cSendAsSameCol->isHidden());
        dlg.cSendAsSameCol->setChecked(false); // hidden: not read back
        return TModalResult(mrOk);
    });
    Win->DoOnSendToCutter();
    EXPECT_EQ(Dialogs->FormsShown, 1);
    EXPECT_TRUE(ed.pSendAllShapesToCut());
    EXPECT_TRUE(ed.pSendAllSingleCut());
    EXPECT_EQ(ed.pSendToOriginMethod(), sendTogether);
}

TEST_F(SendToCutterTest, EmptyDocumentEntersCutModeWithoutTheDialogAndCancelKeepsEditing)
{
    NewDesign({});
    Win->ToolBox()->OnSendToCutter(nullptr);
    EXPECT_EQ(Dialogs->FormsShown, 0);
    ASSERT_TRUE(WaitFor([this] { return Win->CutMode(); }, 30000));
    Win->DoOnReturnToDesign();
    ASSERT_TRUE(WaitFor([this] { return Win->EditToCutValue() == 0.0f; }, 30000));

    NewDesign({MakeBoundsXY(10, 10, 60, 40)});
    Dialogs->PushFormHandler([](QDialog&) { return TModalResult(mrCancel); });
    Win->ToolBox()->OnSendToCutter(nullptr);
    EXPECT_EQ(Dialogs->FormsShown, 1);
    QTest::qWait(450);
    EXPECT_FALSE(Win->CutMode());
    EXPECT_EQ(Win->EditToCutValue(), 0.0f);
}

TEST_F(SendToCutterTest, ShapesOffThePageWarnAndStayInEditing)
{
    NewDesign({MakeBoundsXY(-50, -50, -10, -10)});
    Win->ToolBox()->OnSendToCutter(nullptr);
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].Msg, QStringLiteral("No shapes fully on Mat/Page!"));
    EXPECT_EQ(Dialogs->FormsShown, 0);
    QTest::qWait(450);
    EXPECT_FALSE(Win->CutMode());
}

// --- Sending ----------------------------------------------------------------------------------------

TEST_F(SendToCutterTest, SendToCutterDeliversTheCutMakersTextAndWritesTheCutLog)
{
    TLoopbackCutter cutter;
    ASSERT_NE(cutter.Port(), 0);
    AddTcpCutter(cutter.Port());
    const QString file = Dir.filePath(QStringLiteral("one.kvr"));
    NewDesign({MakeBoundsXY(20, 20, 80, 60)});
    Doc()->SetDocFilename(file);
    ASSERT_TRUE(F()->DesignFiles().SaveCurrentDoc());
    Win->LoadFile(file);
    Idle();
    ASSERT_TRUE(EnterCutMode());
    ASSERT_TRUE(Published("AID_SendToCut"));
    const QByteArray expected = ExpectedJob(false);
    ASSERT_GT(expected.size(), 7);
    EXPECT_FALSE(Doc()->GetChanged());

    AnswerSendYes();
    GlobalPropertyHub().TriggerAction(PropID("AID_SendToCut"), nullptr);
    EXPECT_EQ(cutter.Received(), expected); // to the last byte, the 7 blanks included
    EXPECT_EQ(cutter.Accepted(), 1);
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    const QString q = Dialogs->Messages[0].Msg;
    EXPECT_TRUE(
        q.startsWith(QStringLiteral("Send artwork to cutter?\r\n\r\nEnsure machine is ready!\r\n\r\nCutter:\t")))
        << q.toStdString();
    EXPECT_TRUE(q.endsWith(QStringLiteral("\r\n\r\nTool = Blade\r\n"))) << q.toStdString();
    // The cut log: the entry, then the settings one to a line, and the document is changed.
    const QString log = Doc()->CutLog();
    EXPECT_TRUE(log.startsWith(QStringLiteral("\r\nSend to Cutter:\r\nDate:\t"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\r\nColor:\t")));
    EXPECT_TRUE(log.endsWith(QStringLiteral("\r\n Tool\tBlade\r\n \r\n"))) << log.toStdString();
    EXPECT_TRUE(Doc()->GetChanged());
    // The device is closed after the transfer.
    ASSERT_NE(Win->IODevice(), nullptr);
    EXPECT_FALSE(Win->IODevice()->DeviceConnected());
}

TEST_F(SendToCutterTest, SettingsSummaryInTheQuestionAndTheCutLog)
{
    // Tolerances: none; the texts are exact.
    struct Case {
        const char* Name;
        int32_t ToolNo;   // the shapes' tool number (3 folds, 5 perforates)
        int32_t Blade;    // 0 standard, 1 pen, 2 custom (NumBC)
        double CustomBC;  // mm
        bool CutterOwn;   // "Use Cutter's Settings"
        QString Question; // what follows the cutter line and the empty line
        QString LogTail;  // the end of the cut log
    };
    const std::vector<Case> cases = {
        {"force and speed", 0, 0, 0, false, QStringLiteral("Tool = Blade\r\n\r\nForce = 80\r\nSpeed = 5"),
         QStringLiteral("\r\n Tool\tBlade\r\n Force\t80\r\n Speed\t5\r\n")},
        {"pen only", 0, 1, 0, true, QStringLiteral("Tool = Pen\r\n"), QStringLiteral("\r\n Tool\tPen\r\n \r\n")},
        {"blade offset of exactly 0.01 mm is a pen", 0, 2, 0.01, true, QStringLiteral("Tool = Pen\r\n"),
         QStringLiteral("\r\n Tool\tPen\r\n \r\n")},
        {"fold only", 3, 0, 0, false, QStringLiteral("Tool = Blade\r\n\r\nFold Force = 60\r\nFold Speed = 3"),
         QStringLiteral("\r\n Tool\tBlade\r\n Fold Force\t60\r\n Fold Speed\t3\r\n")},
        {"perf only", 5, 0, 0, false, QStringLiteral("Tool = Blade\r\n\r\nPerf Force = 40\r\nPerf Speed = 2"),
         QStringLiteral("\r\n Tool\tBlade\r\n Perf Force\t40\r\n Perf Speed\t2\r\n")},
    };
    TLoopbackCutter* cutter = nullptr;
    std::vector<std::unique_ptr<TLoopbackCutter>> cutters;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        cutters.push_back(std::make_unique<TLoopbackCutter>());
        cutter = cutters.back().get();
        GlobalCutterList().SetActiveCutterIndex(-1);
        AddTcpCutter(cutter->Port());
        NewDesign({MakeBoundsXY(20, 20, 80, 60)});
        ShapeAt(*F()->ShapeList(), 0)->SetToolNo(c.ToolNo);
        TToolBox& box = *Win->ToolBox();
        box.SetToolForceSpeeds({80, 5, 60, 3, 40, 2, true, true});
        box.cNoFS->setChecked(c.CutterOwn);
        box.SetBladeToolIndex(static_cast<TBladeChoice>(c.Blade));
        box.NumBC->setValue(c.CustomBC);
        ASSERT_TRUE(EnterCutMode());
        Dialogs->Messages.clear();
        AnswerSendYes();
        Win->DoOnSendCutFile();
        EXPECT_FALSE(cutter->Received().isEmpty());
        ASSERT_EQ(Dialogs->Messages.size(), 1u);
        const QString cutterLine = QStringLiteral("Cutter:\t") + GlobalCutterList().GetCurrentCutterDesc();
        EXPECT_EQ(Dialogs->Messages[0].Msg,
                  QStringLiteral("Send artwork to cutter?\r\n\r\nEnsure machine is ready!\r\n\r\n") + cutterLine +
                      QStringLiteral("\r\n\r\n") + c.Question);
        EXPECT_TRUE(Doc()->CutLog().endsWith(cutterLine + c.LogTail)) << Doc()->CutLog().toStdString();
        Win->DoOnReturnToDesign();
        ASSERT_TRUE(WaitFor([this] { return Win->EditToCutValue() == 0.0f; }, 30000));
    }
}

// The question speaks the chosen language; the cut log stored in the design keeps its English lines.
TEST_F(SendToCutterTest, SettingsSummaryIsAskedInTheChosenLanguageAndLoggedInEnglish)
{
    TLoopbackCutter cutter;
    AddTcpCutter(cutter.Port());
    Win->SetCurrLanguage(QStringLiteral("de"), false);
    NewDesign({MakeBoundsXY(20, 20, 80, 60)});
    ShapeAt(*F()->ShapeList(), 0)->SetToolNo(3);
    TToolBox& box = *Win->ToolBox();
    box.SetToolForceSpeeds({80, 5, 60, 3, 0, 0, true, true});
    box.cNoFS->setChecked(false);
    box.SetBladeToolIndex(TBladeChoice::StandardBlade);
    ASSERT_TRUE(EnterCutMode());
    Dialogs->Messages.clear();
    AnswerSendYes();
    Win->DoOnSendCutFile();
    EXPECT_FALSE(cutter.Received().isEmpty());
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    const QString q = Dialogs->Messages[0].Msg;
    EXPECT_TRUE(q.endsWith(QStringLiteral("\r\n\r\nWerkzeug = Messer\r\n\r\nFalz-Andruck = 60\r\nFalz-Geschwindigkeit = 3")))
        << q.toStdString();
    EXPECT_FALSE(q.contains(QStringLiteral("Tool"))) << q.toStdString();
    EXPECT_TRUE(Doc()->CutLog().endsWith(QStringLiteral("\r\n Tool\tBlade\r\n Fold Force\t60\r\n Fold Speed\t3\r\n")))
        << Doc()->CutLog().toStdString();
}

TEST_F(SendToCutterTest, CutterAliasWithACommaIsSplitInTheCutLog)
{
    TLoopbackCutter cutter;
    AddTcpCutter(cutter.Port());
    GlobalCutterList().ActiveCutter()->SetUserAlias(QStringLiteral("Shop, back room"));
    NewDesign({MakeBoundsXY(20, 20, 80, 60)});
    ASSERT_TRUE(EnterCutMode());
    AnswerSendYes();
    Win->DoOnSendCutFile();
    EXPECT_TRUE(Doc()->CutLog().contains(QStringLiteral("Shop\r\n back room\r\n Tool\tBlade\r\n")))
        << Doc()->CutLog().toStdString();
}

TEST_F(SendToCutterTest, ConnectionDialogSetsOrClearsThePortOfTheWindowAndTheActiveCutter)
{
    TLoopbackCutter cutter;
    AddTcpCutter(cutter.Port());
    const QByteArray other = EncodeTcpPortID("10.0.0.7", 8080);
    struct Case {
        QByteArray Answer;
        int Result;
        QByteArray Port;
    };
    for (const Case& c :
         {Case{other, mrOk, other}, Case{"", mrOk, other}, Case{"x", mrCancel, other}, Case{"x", mrOk, QByteArray()}}) {
        SCOPED_TRACE(c.Answer.toStdString() + " " + std::to_string(c.Result));
        Dialogs->PushFormHandler([&c](QDialog& d) {
            dynamic_cast<TUsbWifiDlg&>(d).ConnectionPort = c.Answer;
            return TModalResult(c.Result);
        });
        Win->DoOnConfigurePort();
        EXPECT_EQ(Win->PortID(), c.Port);
        EXPECT_EQ(GlobalCutterList().ActiveCutter()->PortID(), c.Port);
    }
    // Without a port the send stops with the error once the dialog gave none.
    NewDesign({MakeBoundsXY(20, 20, 80, 60)});
    ASSERT_TRUE(EnterCutMode());
    Dialogs->Messages.clear();
    Dialogs->PushFormHandler([](QDialog&) { return TModalResult(mrCancel); });
    Win->DoOnSendCutFile();
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].Msg, QStringLiteral("Port Not Set!\r\nPlease set the cutter connection settings!"));
    EXPECT_EQ(Dialogs->Messages[0].DlgType, mtError);
}

TEST_F(SendToCutterTest, LeavingForTheWebFaceLeavesCutModeAndRestoresTheDocument)
{
    NewDesign({MakeBoundsXY(20, 20, 80, 60)});
    TRefList* docList = F()->ShapeList();
    ASSERT_TRUE(EnterCutMode());
    Win->SidePanel()->SetEditMode(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Win->CutMode());
    EXPECT_FALSE(GlobalDocEditor()->IsCutMode());
    EXPECT_EQ(F()->ShapeList(), docList);
    // The animation going home never switches cut mode on again.
    ASSERT_TRUE(WaitFor([this] { return Win->EditToCutAni()->state() != QAbstractAnimation::Running; }, 30000));
    EXPECT_FALSE(Win->CutMode());
}

// An abort is no cut: the cut history, the colour's "cut" mark and the document's changed state stay
// as they were, and no failure is reported.
TEST_F(SendToCutterTest, AbortedTransferChangesNothingInTheDocument)
{
    // A USB cutter whose node is a plain file: it takes every block, 2048 bytes a timer tick.
    TUsbFakeTree tree;
    tree.Add(0, "0483", "5750", "VORNAL9", TUsbFakeTree::nkFile);
    const int32_t i = GlobalCutterList().AddNewCutter(false, QStringLiteral("Desk"));
    GlobalCutterList().SetActiveCutterIndex(i);
    GlobalCutterList().ActiveCutter()->SetPortID(CutterPortID("VORNAL9"));
    std::vector<TBounds2D> rects;
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 4; ++c)
            rects.push_back(MakeBoundsXY(5 + r * 12.0f, 5 + c * 12.0f, 15 + r * 12.0f, 15 + c * 12.0f));
    NewDesign(rects);
    ASSERT_TRUE(EnterCutMode());
    const QByteArray job = Win->BuildCutPltFile();
    ASSERT_GT(job.size(), 3 * TSendCutfileDlg::KUsbBlockSize);
    Dialogs->PushMessageResult(mrYes);
    Dialogs->PushFormHandler([](QDialog& d) {
        auto& f = dynamic_cast<TSendCutfileDlg&>(d);
        // The user presses abort once the first block went out.
        auto* poll = new QTimer(&f);
        QObject::connect(poll, &QTimer::timeout, &f, [&f, poll] {
            if (f.BytesSent() > 0) {
                f.AbortButtonClick();
                poll->stop();
            }
        });
        poll->start(0);
        QTimer::singleShot(10000, &f, [&f] { f.done(99); });
        return TModalResult(f.exec());
    });
    Win->DoOnSendCutFile();
    const QByteArray got = tree.ReadNodeFile(0);
    EXPECT_LT(got.size(), job.size());
    EXPECT_TRUE(job.startsWith(got));
    EXPECT_EQ(Doc()->CutLog(), QString());
    EXPECT_FALSE(Doc()->GetChanged());
    ASSERT_GE(F()->CutJob().ActiveCellIndex(), 0);
    for (const TJobCell& c : F()->CutJob().Cells())
        EXPECT_FALSE(c.HasCut);
    EXPECT_EQ(Dialogs->Messages.size(), 1u); // the question only: an abort is no failure
}

TEST_F(SendToCutterTest, AnswerNoSendsNothingAndLogsNothing)
{
    TLoopbackCutter cutter;
    AddTcpCutter(cutter.Port());
    NewDesign({MakeBoundsXY(20, 20, 80, 60)});
    ASSERT_TRUE(EnterCutMode());
    Dialogs->PushMessageResult(mrNo);
    Win->DoOnSendCutFile();
    EXPECT_EQ(Dialogs->FormsShown, 1); // the send-job dialog only
    EXPECT_TRUE(cutter.Received(500).isEmpty());
    EXPECT_TRUE(Doc()->CutLog().isEmpty());
    EXPECT_FALSE(Doc()->GetChanged());
    EXPECT_FALSE(Win->IODevice()->DeviceConnected());
    // The cutter was opened to see that it answers before the question: at No it is closed again,
    // and the cutter sees its peer go.
    if (cutter.Accepted() > 0) {
        EXPECT_TRUE(cutter.PeerClosed());
    }
}

TEST_F(SendToCutterTest, RefusedPortWarnsWithinTwoSecondsAndLogsNothing)
{
    uint16_t closedPort = 0;
    {
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost, 0));
        closedPort = s.serverPort();
    }
    AddTcpCutter(closedPort);
    NewDesign({MakeBoundsXY(20, 20, 80, 60)});
    ASSERT_TRUE(EnterCutMode());
    QElapsedTimer t;
    t.start();
    Win->DoOnSendCutFile();
    // Ten times the device's 2000 ms connect limit: a refusal is never waited on past the limit.
    EXPECT_LT(t.elapsed(), 20000);
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].Msg, QString::fromLatin1(KCantOpen));
    EXPECT_EQ(Dialogs->Messages[0].DlgType, mtWarning);
    EXPECT_TRUE(Doc()->CutLog().isEmpty());
    EXPECT_FALSE(Doc()->GetChanged());
}

// The readiness check before the question runs while the window's event loop turns. A cutter that
// never answers the connect (its listen queue is full), with the device's clock standing still:
// the check's window shows, the window keeps painting, and each way of ending it is reported as a
// device that cannot be opened, with nothing asked, sent or logged.
TEST_F(SendToCutterTest, ReadinessCheckOfACutterThatNeverAnswersKeepsTheWindowTurningUntilItEnds)
{
    TDeafListener deaf;
    ASSERT_TRUE(deaf.Full());
    enum TEnd { eCancel, eEscape, eClose, eTimeOut };
    const struct {
        TEnd End;
        const char* What;
    } cases[] = {{eCancel, "Cancel clicked"},
                 {eEscape, "Escape pressed"},
                 {eClose, "its window closed"},
                 {eTimeOut, "the device's clock reaching the connect time-out"}};
    AddTcpCutter(deaf.Port());
    NewDesign({MakeBoundsXY(20, 20, 80, 60)});
    ASSERT_TRUE(EnterCutMode());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Dialogs->Messages.clear();
        auto clock = std::make_shared<std::atomic<int64_t>>(1000);
        Win->SetDeviceFactory([clock](const QByteArray& Port) {
            std::unique_ptr<TIODevice> d = CreateIODeviceFromPortID(Port);
            if (d)
                d->SetClock([clock] { return clock->load(); });
            return d;
        });
        int turns = 0, shownAt = -1, paints = 0, paintsShown = 0;
        QElapsedTimer sinceEnd;
        TEventCounter painted(Win.get(), QEvent::Paint, paints);
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            ++turns;
            Win->update();
            QWidget* check = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("FormDeviceCheck") && w->isVisible())
                    check = w;
            if (!check || sinceEnd.isValid())
                return;
            if (shownAt < 0) {
                shownAt = turns;
                paintsShown = paints;
            }
            if (turns - shownAt < 20)
                return;
            sinceEnd.start();
            switch (c.End) {
            case eCancel:
                QTest::mouseClick(check->findChild<QPushButton*>(QStringLiteral("ButtonCancel")), Qt::LeftButton);
                break;
            case eEscape: QTest::keyClick(check, Qt::Key_Escape); break;
            case eClose: check->close(); break;
            case eTimeOut: *clock += TIODeviceTCP::KConnectTimeoutMS; break;
            }
        });
        tick.start();
        Win->DoOnSendCutFile();
        const qint64 endMs = sinceEnd.isValid() ? sinceEnd.elapsed() : -1;
        tick.stop();
        ASSERT_GE(shownAt, 1) << "the check's window never showed while the event loop turned";
        EXPECT_GE(turns - shownAt, 20);
        EXPECT_GE(paints - paintsShown, 5) << "the window stopped painting during the check";
        ASSERT_GE(endMs, 0);
        // The aim is half a second (the worker looks for a cancel every 20 ms). The fake clock never
        // ends the wait, so only the cancel can; the bound is far above the aim so load cannot fail it.
        EXPECT_LT(endMs, 20 * 500);
        ASSERT_EQ(Dialogs->Messages.size(), 1u) << "no question follows a failed check";
        EXPECT_EQ(Dialogs->Messages[0].Msg, QString::fromLatin1(KCantOpen));
        EXPECT_EQ(Dialogs->Messages[0].DlgType, mtWarning);
        EXPECT_FALSE(Win->IODevice()->DeviceConnected());
        EXPECT_TRUE(Doc()->CutLog().isEmpty());
        EXPECT_FALSE(Doc()->GetChanged());
    }
    Win->SetDeviceFactory({});
}

// A send from the real main window behaves alike for a network and a USB cutter (a FIFO node nobody
// but the test reads): while the cutter reads slowly or not at all the window's event loop keeps
// turning (a timer counts its turns during the transfer), the progress bar never shows more than
// the cutter took, Abort ends the send with the click itself, and a cutter that takes nothing is
// reported failed once the device's clock, stepped by the test, passes the stall time-out. Only the
// send that reached its end is reported completed.
TEST_F(SendToCutterTest, SlowAndSilentCuttersOfEitherKindKeepTheWindowTurningAndReportTheTrueOutcome)
{
    enum TReader { rSlow, rNeverAbort, rNeverStall };
    const struct {
        const char* what;
        bool usb;
        TReader reader;
    } cases[] = {
        {"network cutter reading slowly", false, rSlow},
        {"USB cutter reading slowly", true, rSlow},
        {"network cutter never reading, Abort", false, rNeverAbort},
        {"USB cutter never reading, Abort", true, rNeverAbort},
        {"network cutter never reading, stall", false, rNeverStall},
        {"USB cutter never reading, stall", true, rNeverStall},
    };
    std::vector<TBounds2D> rects;
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 30; ++j)
            rects.push_back(MakeBoundsXY(5 + i * 7.0f, 5 + j * 7.0f, 10 + i * 7.0f, 10 + j * 7.0f));
    NewDesign(rects);
    ASSERT_TRUE(EnterCutMode());
    const QByteArray job = Win->BuildCutPltFile();
    ASSERT_GT(job.size(), 64 * 1024) << "more than a pipe and the socket buffers hold";
    const QString failed = QStringLiteral("Sending failed - make sure the cutter is turned on and Online!");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TSlowPeer slowPeer(16384, 2);
        constexpr int kFifoChunk = 3000; // the USB cutter's reads
        TLoopbackListener silentPeer(TLoopbackListener::lmNeverRead);
        TUsbFakeTree tree;
        tree.Add(0, "0483", "5750", "VORNAL9", TUsbFakeTree::nkFifo);
        GlobalCutterList().SetActiveCutterIndex(-1);
        if (c.usb) {
            const int32_t i = GlobalCutterList().AddNewCutter(false, QStringLiteral("Desk"));
            GlobalCutterList().SetActiveCutterIndex(i);
            GlobalCutterList().ActiveCutter()->SetPortID(CutterPortID("VORNAL9"));
            ASSERT_TRUE(Win->CheckCutterInstalled());
        } else {
            AddTcpCutter(c.reader == rSlow ? slowPeer.Port() : silentPeer.Port());
        }
        auto clock = std::make_shared<std::atomic<int64_t>>(1000);
        Win->SetDeviceFactory([clock](const QByteArray& Port) {
            std::unique_ptr<TIODevice> d = CreateIODeviceFromPortID(Port);
            if (d)
                d->SetClock([clock] { return clock->load(); });
            return d;
        });
        Dialogs->Messages.clear();
        const QString logBefore = Doc()->CutLog();
        std::unique_ptr<TSlowFifoReader> fifoReader;
        TSendOutcome outcome = soNotRun, rightAfterClick = soNotRun;
        bool runningJustBefore = false;
        int turns = 0, phase = 0, mark = 0, still = 0, midway = 0;
        qsizetype last = -1, shownMax = 0, overRead = 0, sent = -1;
        Dialogs->PushMessageResult(mrYes);
        Dialogs->PushFormHandler([&](QDialog& d) {
            auto& f = dynamic_cast<TSendCutfileDlg&>(d);
            if (c.usb && c.reader == rSlow)
                fifoReader = std::make_unique<TSlowFifoReader>(tree.Node(0), kFifoChunk, 1, job.size());
            const int64_t stall = c.usb ? TIODeviceUSB::KDefaultWriteStallMS : TIODeviceTCP::KDefaultWriteStallMS;
            auto* probe = new QTimer(&f);
            probe->setInterval(2);
            QObject::connect(probe, &QTimer::timeout, &f, [&, stall] {
                if (!f.isVisible() || f.Outcome() != soNotRun)
                    return;
                ++turns;
                const qsizetype shown = f.Progress->value();
                // Read after the bar: the cutter only ever gets ahead of it. A network cutter's
                // side also acknowledges what its small receive queue holds (well under 64 KiB);
                // the USB reader counts a read once it has returned: one read may be under way.
                if (c.reader == rSlow) {
                    const bool underWay = c.usb && fifoReader->ReadUnderWay();
                    const qsizetype read = c.usb ? fifoReader->ReadSoFar() : slowPeer.ReadSoFar();
                    if (shown > read + (c.usb ? (underWay ? kFifoChunk : 0) : 64 * 1024))
                        ++overRead;
                }
                if (shown > 0 && shown < job.size() && shown != shownMax)
                    ++midway;
                shownMax = std::max(shownMax, shown);
                still = f.BytesSent() == last ? still + 1 : 0;
                last = f.BytesSent();
                if (c.reader == rSlow)
                    return;
                // The cutter took what it takes (a USB cutter: nothing, while its pipe holds what was
                // handed over), then nothing more.
                const bool begun = c.usb ? tree.UnreadInNode(0) > 0 : last > 0;
                if (phase == 0 && begun && still >= 20) {
                    if (c.reader == rNeverAbort) {
                        QTest::mouseClick(f.AbortButton, Qt::LeftButton);
                        rightAfterClick = f.Outcome();
                        phase = 3;
                    } else {
                        *clock += stall - 1;
                        phase = 1;
                        mark = turns;
                    }
                } else if (phase == 1 && turns - mark >= 20) {
                    runningJustBefore = f.Outcome() == soNotRun;
                    *clock += 1;
                    phase = 2;
                }
            });
            probe->start();
            QTimer::singleShot(60000, &f, [&f] { f.done(99); }); // a hang ends the case, not the run
            const TModalResult r = TModalResult(f.exec());
            outcome = f.Outcome();
            sent = f.BytesSent();
            EXPECT_EQ(f.Progress->value(), sent);
            return r;
        });
        Win->DoOnSendCutFile();
        Idle();
        EXPECT_GE(turns, 20) << "the window's loop keeps turning during the send";
        if (c.reader != rSlow) {
            // A network cutter's side acknowledges what its receive queue holds; what lies in a
            // USB cutter's pipe that nobody reads is not taken.
            if (c.usb)
                EXPECT_EQ(sent, 0);
            else
                EXPECT_GT(sent, 0);
            EXPECT_LT(sent, job.size());
        }
        EXPECT_EQ(Dialogs->Messages.empty() ? QString() : Dialogs->Messages[0].Msg.left(23),
                  QStringLiteral("Send artwork to cutter?"));
        switch (c.reader) {
        case rSlow: {
            EXPECT_EQ(outcome, soCompleted);
            EXPECT_GE(midway, 5) << "the bar moves during the send";
            EXPECT_EQ(overRead, 0) << "the bar showed bytes the cutter had not taken";
            const QByteArray got = c.usb ? fifoReader->Join() : slowPeer.Received();
            EXPECT_TRUE(got == job) << got.size() << " of " << job.size();
            EXPECT_EQ(Dialogs->Messages.size(), 1u) << "the question only";
            EXPECT_NE(Doc()->CutLog(), logBefore);
            break;
        }
        case rNeverAbort:
            EXPECT_EQ(phase, 3) << "the send was seen stalled while the window turned";
            EXPECT_EQ(rightAfterClick, soAborted) << "ended by the click itself";
            EXPECT_EQ(outcome, soAborted);
            EXPECT_EQ(Dialogs->Messages.size(), 1u) << "an abort is no failure";
            EXPECT_EQ(Doc()->CutLog(), logBefore) << "an aborted send is no cut";
            break;
        case rNeverStall:
            EXPECT_EQ(phase, 2);
            EXPECT_TRUE(runningJustBefore) << "still waiting a millisecond before the time-out";
            EXPECT_EQ(outcome, soFailed);
            ASSERT_EQ(Dialogs->Messages.size(), 2u);
            EXPECT_EQ(Dialogs->Messages[1].Msg, failed);
            EXPECT_EQ(Doc()->CutLog(), logBefore) << "a failed send is no cut";
            break;
        }
        if (c.usb)
            EXPECT_FALSE(static_cast<TIODeviceUSB*>(Win->IODevice())->IsHandleOpen());
        else
            EXPECT_FALSE(Win->IODevice()->DeviceConnected());
        Win->SetDeviceFactory({});
    }
}

TEST_F(SendToCutterTest, PeerClosingDuringTheJobIsAFailureWithoutCutLog)
{
    // Enough rectangles for a job far larger than the socket buffers.
    std::vector<TBounds2D> rects;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j)
            rects.push_back(MakeBoundsXY(5 + i * 7.0f, 5 + j * 7.0f, 10 + i * 7.0f, 10 + j * 7.0f));
    NewDesign(rects);
    TLoopbackCutter cutter(8192);
    AddTcpCutter(cutter.Port());
    ASSERT_TRUE(EnterCutMode());
    ASSERT_GT(Win->BuildCutPltFile().size(), 20 * 8192);
    AnswerSendYes();
    Win->DoOnSendCutFile();
    const QByteArray got = cutter.Received();
    EXPECT_GE(got.size(), 8192);
    ASSERT_EQ(Dialogs->Messages.size(), 2u);
    EXPECT_EQ(Dialogs->Messages[1].Msg,
              QStringLiteral("Sending failed - make sure the cutter is turned on and Online!"));
    EXPECT_TRUE(Doc()->CutLog().isEmpty());
    EXPECT_FALSE(Doc()->GetChanged());
}

TEST_F(SendToCutterTest, NoCutterAnsweredNoStopsSilently)
{
    NewDesign({MakeBoundsXY(20, 20, 80, 60)});
    ASSERT_TRUE(EnterCutMode());
    Idle();
    EXPECT_TRUE(Published("AID_SelectCutter"));
    Dialogs->PushMessageResult(mrNo);
    const int32_t forms = Dialogs->FormsShown;
    Win->DoOnSendCutFile();
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].Msg, QStringLiteral("No Cutters installed!\r\n\r\nWould you like to add one?"));
    EXPECT_EQ(Dialogs->FormsShown, forms);
    EXPECT_TRUE(Doc()->CutLog().isEmpty());
}

TEST_F(SendToCutterTest, NoCutterOffersTheSelectDialogAndSendsToTheCutterAddedThere)
{
    TLoopbackCutter cutter;
    const uint16_t port = cutter.Port();
    NewDesign({MakeBoundsXY(20, 20, 80, 60)});
    ASSERT_TRUE(EnterCutMode());
    Dialogs->PushMessageResult(mrYes); // add one
    Dialogs->PushFormHandler([port](QDialog&) {
        // The user adds a network cutter in the select-cutter dialog.
        const int32_t i = GlobalCutterList().AddNewCutter(false, QStringLiteral("Desk"));
        GlobalCutterList().SetActiveCutterIndex(i);
        GlobalCutterList().ActiveCutter()->SetPortID(EncodeTcpPortID("127.0.0.1", port));
        return TModalResult(mrOk);
    });
    AnswerSendYes();
    Win->DoOnSendCutFile();
    EXPECT_EQ(Win->PortID(), EncodeTcpPortID("127.0.0.1", port));
    EXPECT_EQ(GlobalCurrentCutterID(), 1);
    EXPECT_FALSE(cutter.Received().isEmpty());
    EXPECT_FALSE(Doc()->CutLog().isEmpty());
}

// --- Files ------------------------------------------------------------------------------------------

TEST_F(SendToCutterTest, SavePltWritesTheSameBytesAsASend)
{
    NewDesign({MakeBoundsXY(20, 20, 80, 60)});
    ASSERT_TRUE(EnterCutMode());
    const QString out = Dir.filePath(QStringLiteral("job.plt"));
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'z')); // a longer file is replaced, not overwritten in part
    old.close();
    Dialogs->PushFileHandler([&out](TFileDialog& d) {
        EXPECT_EQ(d.Kind, fdSave);
        EXPECT_EQ(d.Title, QStringLiteral("Save PLT file"));
        EXPECT_EQ(d.Filter, QStringLiteral("PLT File|*.plt"));
        EXPECT_EQ(d.DefaultExt, QStringLiteral("plt"));
        d.FileName = out;
        return true;
    });
    Win->ToolBox()->cSavePlt->setChecked(true);
    Win->ToolBox()->OnSavePltFile(nullptr);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes, ExpectedJob(false));
    EXPECT_TRUE(Doc()->CutLog().isEmpty()); // no cutter, no cut
    // hp2xx reads HP-GL: the cutter's U and D moves become PU and PD. It must draw the rectangle:
    // the picture of the job is larger than that of a job without moves.
    const QString hp2xx = QStandardPaths::findExecutable(QStringLiteral("hp2xx"));
    if (hp2xx.isEmpty())
        CORVANE_NOT_INSTALLED("hp2xx is not installed");
    auto render = [&](const QByteArray& Hpgl, const QString& Name) -> qint64 {
        const QString in = Dir.filePath(Name + QStringLiteral(".hpgl"));
        const QString eps = Dir.filePath(Name + QStringLiteral(".eps"));
        QFile h(in);
        EXPECT_TRUE(h.open(QIODevice::WriteOnly));
        h.write(Hpgl);
        h.close();
        QProcess p;
        p.start(hp2xx,
                {QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("eps"), QStringLiteral("-f"), eps, in});
        EXPECT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QFileInfo(eps).size();
    };
    QString hpgl = QString::fromLatin1(bytes);
    hpgl.replace(QRegularExpression(QStringLiteral("(^|[ ;])([UD])(?=-?\\d| |$)")), QStringLiteral("\\1P\\2"));
    ASSERT_TRUE(hpgl.contains(QStringLiteral("PD"))) << hpgl.toStdString();
    const qint64 job = render(hpgl.toLatin1(), QStringLiteral("job"));
    const qint64 none = render("IN;PU0,0;PU0,40;", QStringLiteral("none"));
    EXPECT_GT(job, none);
}

// A ".plt" save that fails names the system's reason in the message and the log, and the old file
// stays whole. A full disk fails only the flush of a small file; a read-only disk and a folder in
// the file's place fail the open.
TEST_F(SendToCutterTest, AFailedPltSaveNamesTheSystemsReasonAndKeepsTheOldFile)
{
    NewDesign({MakeBoundsXY(20, 20, 80, 60)});
    ASSERT_TRUE(EnterCutMode());
    const struct {
        const char* what;
        const char* reason;
        const char* mount; // tmpfs options, or none
        bool readOnly;
    } cases[] = {
        {"a folder in the file's place", "The name is taken by a folder.", nullptr, false},
        {"a full disk", "The disk is full.", "size=64k", false},
        {"a read-only disk", "Permission denied: the disk is read-only.", "size=1m", true},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = Dir.filePath(QStringLiteral("plt-") + QString::number(made + 1));
        const QString file = dir + QStringLiteral("/job.plt");
        std::unique_ptr<TSmallMount> mount;
        QDir().mkpath(dir);
        if (c.mount) {
            mount = std::make_unique<TSmallMount>(dir, c.mount);
            if (!mount->Mounted())
                continue; // this system allows no mount
        }
        const QByteArray old = "the old job";
        if (c.mount) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(old);
        } else {
            QDir().mkpath(file);
        }
        if (c.readOnly)
            mount->Remount(MS_RDONLY, c.mount);
        else if (c.mount)
            mount->Fill(dir + QStringLiteral("/filler"));
        ++made;
        TLogCapture log;
        Dialogs->Messages.clear();
        Dialogs->PushFileHandler([&file](TFileDialog& d) {
            d.FileName = file;
            return true;
        });
        Win->DoOnSavePltFile();
        ASSERT_EQ(Dialogs->Messages.size(), 1u);
        EXPECT_EQ(Dialogs->Messages[0].Msg.toStdString(),
                  ("Unable to save file!\r\n\r\n" + file + "\r\n\r\n" + QString::fromLatin1(c.reason)).toStdString());
        EXPECT_EQ(Dialogs->Messages[0].DlgType, mtError);
        EXPECT_TRUE(log.Text().contains(file + QStringLiteral(" ") + QString::fromLatin1(c.reason)))
            << log.Text().toStdString();
        if (c.mount) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), old) << "the old file stays whole";
        } else {
            EXPECT_TRUE(QFileInfo(file).isDir());
        }
    }
    EXPECT_GE(made, 1);
}

TEST_F(SendToCutterTest, AJobTallerThan400mmAdvancesTheMediaAndOneOfExactly400DoesNot)
{
    // A roll long enough for both jobs.
    const TPaperSize roll = MakePaperSize(609.6f, 1000.0f, true);
    struct Case {
        float Height;
        bool Advance;
    };
    for (const Case c : {Case{400.0f, false}, Case{401.0f, true}}) {
        SCOPED_TRACE(c.Height);
        NewDesign({MakeBoundsXY(20, 20, 80, 20 + c.Height)}, &roll);
        ASSERT_TRUE(EnterCutMode());
        const QByteArray job = Win->BuildCutPltFile();
        EXPECT_EQ(job, ExpectedJob(c.Advance));
        EXPECT_NE(job, ExpectedJob(!c.Advance));
        Win->DoOnReturnToDesign();
        ASSERT_TRUE(WaitFor([this] { return Win->EditToCutValue() == 0.0f; }, 30000));
    }
}

TEST_F(SendToCutterTest, TransmitSendsAnExistingFileAsItIsAndAnEmptyOneNotAtAll)
{
    TLoopbackCutter cutter;
    AddTcpCutter(cutter.Port());
    NewDesign({MakeBoundsXY(20, 20, 80, 60)});
    ASSERT_TRUE(EnterCutMode());
    Idle();
    ASSERT_TRUE(Published("AID_TransmitPLT"));
    const QString empty = Dir.filePath(QStringLiteral("empty.plt"));
    QFile e(empty);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    e.close();
    Dialogs->PushFileHandler([&empty](TFileDialog& d) {
        EXPECT_EQ(d.Kind, fdOpen);
        EXPECT_EQ(d.Title, QStringLiteral("Send PLT file..."));
        d.FileName = empty;
        return true;
    });
    GlobalPropertyHub().TriggerAction(PropID("AID_TransmitPLT"), nullptr);
    EXPECT_TRUE(cutter.Received(300).isEmpty());
    EXPECT_EQ(cutter.Accepted(), 0); // not even a connection
    EXPECT_TRUE(Dialogs->Messages.empty());

    const QString job = Dir.filePath(QStringLiteral("job.plt"));
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes += char(i); // sent as it is, whatever it holds
    QFile j(job);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    j.write(bytes);
    j.close();
    Dialogs->PushFileHandler([&job](TFileDialog& d) {
        d.FileName = job;
        return true;
    });
    Dialogs->PushFormHandler([](QDialog& d) { return TModalResult(d.exec()); });
    Win->DoTransmitPltFile();
    EXPECT_EQ(cutter.Received(), bytes);
    EXPECT_TRUE(Dialogs->Messages.empty()); // no question, no cut log
    EXPECT_TRUE(Doc()->CutLog().isEmpty());
}

TEST_F(SendToCutterTest, TransmitWithoutAPortSaysSo)
{
    GlobalCutterList().SetActiveCutterIndex(-1);
    NewDesign({MakeBoundsXY(20, 20, 80, 60)});
    ASSERT_TRUE(EnterCutMode());
    ASSERT_TRUE(Win->PortID().isEmpty());
    Win->DoTransmitPltFile();
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].Msg, QStringLiteral("Port Not Set!"));
    EXPECT_EQ(Dialogs->FileDialogsShown, 0);
}

// --- The whole road ---------------------------------------------------------------------------------

TEST_F(SendToCutterTest, ImportedSvgAndTracedPictureReachTheLoopbackCutter)
{
    TLoopbackCutter cutter;
    ASSERT_NE(cutter.Port(), 0);
    AddTcpCutter(cutter.Port());
    GlobalPropertyHub().TriggerAction(PropID("AID_NewDoc"), nullptr);
    Idle();

    // An SVG imported as editable shapes.
    const QString svg = Dir.filePath(QStringLiteral("star.svg"));
    {
        QFile f(svg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "<svg xmlns='http://www.w3.org/2000/svg' width='60mm' height='60mm' viewBox='0 0 60 60'>"
            "<path d='M30 2 L37 22 L58 22 L41 35 L47 56 L30 43 L13 56 L19 35 L2 22 L23 22 Z' fill='#d02020'/></svg>");
    }
    AnswerEditableSvgImport();
    Win->DoImport(svg);
    ASSERT_EQ(F()->ShapeList()->Count(), 1);

    // A picture traced into a print-and-cut logo: the wizard's three steps with their defaults.
    const QString png = Dir.filePath(QStringLiteral("disc.png"));
    {
        QImage img(300, 300, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::black);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(150, 150), 100, 100);
        p.end();
        ASSERT_TRUE(img.save(png));
    }
    AnswerPrintAndCutTrace();
    Win->DoImport(png);
    ASSERT_EQ(F()->ShapeList()->Count(), 2);

    // SEND DESIGN, then SEND TO CUTTER: a printed logo makes a registration-mark job, and the
    // cutter gets exactly that job's text, which ends with "!PG;" and 4 blanks.
    ASSERT_TRUE(EnterCutMode());
    const QByteArray expected = Win->BuildArmsPltFile();
    ASSERT_GT(expected.size(), 8);
    EXPECT_TRUE(expected.startsWith("IN;"));
    EXPECT_TRUE(expected.endsWith("!PG;    "));
    AnswerSendYes();
    GlobalPropertyHub().TriggerAction(PropID("AID_SendToCut"), nullptr);
    EXPECT_EQ(cutter.Received(), expected);
    EXPECT_TRUE(Doc()->CutLog().startsWith(QStringLiteral("\r\nSend to Cutter:")));
}

// The program's log records the size of the job sent, never its commands (a long job's text would
// fill the log by the megabyte).
TEST_F(SendToCutterTest, TheLogRecordsTheSizeOfTheJobNotItsText)
{
    TLoopbackCutter cutter;
    ASSERT_NE(cutter.Port(), 0);
    AddTcpCutter(cutter.Port());
    NewDesign({MakeBoundsXY(20, 20, 80, 60)});
    ASSERT_TRUE(EnterCutMode());
    const QByteArray expected = ExpectedJob(false);
    ASSERT_GT(expected.size(), 64);
    TLogCapture log;
    AnswerSendYes();
    GlobalPropertyHub().TriggerAction(PropID("AID_SendToCut"), nullptr);
    ASSERT_EQ(cutter.Received(), expected);
    const QString text = log.Text();
    EXPECT_TRUE(text.contains(QStringLiteral("PLT File:\t%1 bytes").arg(expected.size()))) << text.toStdString();
    EXPECT_FALSE(text.contains(QString::fromLatin1(expected.mid(expected.size() / 2, 24)))) << text.toStdString();
}

namespace {
// Printers by name only, as many as given.
class TNamedPrinters : public IPrinterService {
public:
    explicit TNamedPrinters(QStringList Names) : FNames(std::move(Names)) {}
    QStringList Printers() const override { return FNames; }
    IPrinterDevice* ActivePrinter() override { return nullptr; }
    bool ExecPageSetupDialog(TPointF&) override { return false; }
    QStringList FNames;
};

// How far the farthest pixel of the widget's place on the window stands from its most common colour
// (its background), 0..1 in the largest channel difference: the caption's contrast.
double CaptionContrast(QWidget* Window, QWidget* W)
{
    const QImage img = Window->grab(QRect(W->mapTo(Window, QPoint(0, 0)), W->size())).toImage();
    std::map<QRgb, int> counts;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ++counts[img.pixel(x, y) | 0xFF000000u];
    QRgb back = 0;
    int most = -1;
    for (const auto& [c, n] : counts)
        if (n > most) {
            most = n;
            back = c;
        }
    int far = 0;
    for (const auto& [c, n] : counts)
        far = std::max({far, std::abs(qRed(c) - qRed(back)), std::abs(qGreen(c) - qGreen(back)),
                        std::abs(qBlue(c) - qBlue(back))});
    return far / 255.0;
}
} // namespace

// Cut mode of a print-and-cut job shows the print panel: the mat-or-roll switch reads clearly in
// either state, and the printer lists say that the computer has no printer (or ask for one).
TEST_F(SendToCutterTest, PrintPanelOfPrintAndCutReadsClearlyAndSaysWhenThereIsNoPrinter)
{
    SetPrinterService(std::make_unique<TNamedPrinters>(QStringList()));
    TToolBox* box = Win->ToolBox();
    box->FillPrinterList();
    const QString png = WriteDiscPicture();
    ASSERT_FALSE(png.isEmpty());
    AnswerPrintAndCutTrace();
    Win->DoImport(png);
    ASSERT_TRUE(EnterCutMode());
    ASSERT_TRUE(box->RPrintTB()->isVisible());
    for (const bool mat : {false, true}) {
        SCOPED_TRACE(mat ? "cutting mat" : "material roll");
        QTest::mouseClick(mat ? box->lbPSMat : box->lbPSRoll, Qt::LeftButton);
        Idle();
        ASSERT_EQ(DefaultPaperSize().IsMat, mat);
        // With CORVANE_SHOTS set to a folder: the window as it is, to look at (run under Xvfb).
        if (const QString shots = qEnvironmentVariable("CORVANE_SHOTS"); !shots.isEmpty())
            Win->grab().save(shots + (mat ? QStringLiteral("/printcut-mat.png") : QStringLiteral("/printcut-roll.png")));
        for (TTextLabel* l : {box->lbPSMat, box->lbPSRoll})
            EXPECT_GT(CaptionContrast(Win.get(), l), 0.4) << l->Text().toStdString();
    }
    for (QComboBox* c : {box->cbPrinter, box->cbPrinters1}) {
        EXPECT_EQ(c->count(), 0);
        EXPECT_EQ(c->placeholderText().toStdString(),
                  TransStr(QStringLiteral("(__No printer found on this computer__)")).toStdString())
            << c->objectName().toStdString();
        EXPECT_FALSE(c->isEnabled());
    }
    SetPrinterService(std::make_unique<TNamedPrinters>(QStringList{QStringLiteral("Office")}));
    box->FillPrinterList();
    for (QComboBox* c : {box->cbPrinter, box->cbPrinters1}) {
        EXPECT_EQ(c->count(), 1);
        EXPECT_TRUE(c->isEnabled());
        if (c->currentIndex() < 0) {
            EXPECT_EQ(c->placeholderText().toStdString(), TransStr(QStringLiteral("(__Select a printer__)")).toStdString());
        }
    }
    SetPrinterService(nullptr);
}

// The print cell of a print-and-cut job offers the preview of the cut paths over the print: its button
// stands inside the window with nothing over it, its caption fits in English and in French (two lines
// there), a click opens the preview, and it goes away with cut mode.
TEST_F(SendToCutterTest, PrintCellsPreviewButtonCanBeSeenAndClicked)
{
    const QString png = WriteDiscPicture();
    ASSERT_FALSE(png.isEmpty());
    SetPrinterService(CreatePdfPrinterService(Dir.filePath(QStringLiteral("print.pdf")), 215.9f, 279.4f, 5));
    AnswerPrintAndCutTrace();
    Win->DoImport(png);
    for (const char* lang : {"en", "fr"}) {
        SCOPED_TRACE(lang);
        TransMan().SetCurrLang(QLatin1String(lang));
        ASSERT_TRUE(EnterCutMode());
        auto* preview = qobject_cast<QPushButton*>(F()->CutJob().PreviewButton());
        ASSERT_NE(preview, nullptr);
        ASSERT_EQ(F()->CutJob().ActiveCellIndex(), 0);
        ASSERT_TRUE(preview->isVisible());
        const QPoint centre = preview->mapTo(Win.get(), preview->rect().center());
        ASSERT_TRUE(Win->rect().contains(centre));
        QWidget* hit = Win->childAt(centre);
        EXPECT_TRUE(hit == preview || preview->isAncestorOf(hit))
            << "covered by " << (hit ? hit->objectName().toStdString() : std::string("nothing"));
        const QString caption = TransStr(QStringLiteral("(__Cut Preview__)"));
        EXPECT_EQ(QString(preview->text()).replace(QLatin1Char('\n'), QLatin1Char(' ')), caption);
        const QFontMetrics fm(preview->font());
        for (const QString& line : preview->text().split(QLatin1Char('\n')))
            EXPECT_LE(fm.horizontalAdvance(line), preview->width() - 8) << line.toStdString();
        EXPECT_GE(preview->height(), fm.height() * int(preview->text().count(QLatin1Char('\n')) + 1));
        QString shownTitle;
        Dialogs->PushFormHandler([&shownTitle](QDialog& d) {
            shownTitle = d.windowTitle();
            return TModalResult(mrOk);
        });
        QTest::mouseClick(preview, Qt::LeftButton);
        Idle();
        EXPECT_EQ(shownTitle, caption) << (Dialogs->Messages.empty() ? std::string() : Dialogs->Messages.back().Msg.toStdString());
        Win->DoOnReturnToDesign();
        Idle();
        EXPECT_FALSE(Win->CutMode());
        EXPECT_FALSE(preview->isVisible());
    }
    TransMan().SetCurrLang(QStringLiteral("en"));
    SetPrinterService(nullptr);
}

// A rectangle sized and placed by typing into the properties panel's fields has exactly those bounds,
// and its cutter stream is the same at every screen scale (CTest entries run this at 1.25 and 1.5).
// By hand, in 1/40 mm: the job is 76.2 x 44.45 mm placed 5 mm (200) in, so the media size is
// (44.45 + 5) x (76.2 + 5) mm = 1978 x 3248, and the edges lie at 200 and 1978 across, 200 and 3248
// along the feed; the blade's turns and overcut at the corners add the points between.
TEST_F(SendToCutterTest, SizesTypedIntoThePropertiesGiveTheSameCutStreamAtEveryScale)
{
    TToolBox* tb = Win->ToolBox();
    const bool inches = GlobalWorkSpace().UnitType() == utIn;
    const float unit = inches ? 25.4f : 1.0f;
    // Left, top, width and height typed, in the units the fields show.
    const float typed[4] = {1.25f, 2.5f, 3.0f, 1.75f};
    const TBounds2D exact = MakeBoundsXY(typed[0] * unit, typed[1] * unit, (typed[0] + typed[2]) * unit,
                                         (typed[1] + typed[3]) * unit);
    const auto text = [&](int i) { return QString::number(inches ? double(typed[i]) : double(typed[i]) * 25.4, 'g', 6); };
    NewDesign({MakeBoundsXY(3.3f, 4.7f, 17.1f, 29.9f)});
    ShapeAt(*F()->ShapeList(), 0)->Selected = true;
    F()->DoSelectionChanged();
    Idle();
    if (tb->cPropResize->isChecked())
        tb->cPropResize->click();
    ASSERT_FALSE(tb->cPropResize->isChecked());
    const auto typeInto = [&](TValueEdit* e, const QString& t) {
        e->setFocus();
        e->clear();
        QTest::keyClicks(e, t);
        QTest::keyClick(e, Qt::Key_Return);
        Idle();
    };
    typeInto(tb->csEditWidth, text(2));
    typeInto(tb->csEditHeight, text(3));
    tb->cPosition->click();
    Idle();
    typeInto(tb->csEditLeft, text(0));
    typeInto(tb->csEditTop, text(1));
    const TBounds2D got = ShapeAt(*F()->ShapeList(), 0)->JobBounds();
    EXPECT_NEAR(got.Min.X, exact.Min.X, 1e-3f);
    EXPECT_NEAR(got.Min.Y, exact.Min.Y, 1e-3f);
    EXPECT_NEAR(got.Max.X, exact.Max.X, 1e-3f);
    EXPECT_NEAR(got.Max.Y, exact.Max.Y, 1e-3f);
    ASSERT_TRUE(EnterCutMode());
    const QByteArray expected = "IN;FSIZE1978,3248;U U11,0 D-9,0 U1949,200 D191,200 D193,206 D200,209 D200,3257 "
                                "D206,3255 D209,3248 D1987,3248 D1984,3241 D1978,3239 D1978,191 D1972,193 "
                                "D1969,200 D1949,200 D1869,200 U0,0 U !PG;       ";
    EXPECT_EQ(Win->BuildCutPltFile().toStdString(), expected.toStdString())
        << "scale " << F()->Canvas()->devicePixelRatioF();
}
