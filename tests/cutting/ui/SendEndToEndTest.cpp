// A real cut job from the command-text maker, through the device factory and the send dialog, to a
// loop-back TCP peer and to a fake USB node, with peers that read slowly, stop early, never read or
// refuse; the dialog's event loop keeps turning all the while (a timer counts its turns), Abort ends
// a send at once and a stall is reported after the device's time-out on a clock the test steps.
// Network peers listen on 127.0.0.1 at ephemeral ports; every wait is bounded.
#include "cutting/ui/KestoSendCutdataDlg.h"
#include "cutting/IODeviceFactory.h"
#include "cutting/KestoCutMaker.h"
#include "cutting/LoopbackListener.h"
#include "cutting/SlowReaders.h"
#include "cutting/TCPDeviceClass.h"
#include "cutting/UsbDeviceClass.h"
#include "cutting/UsbFakeTree.h"
#include "foundation/ui/ModalWrappers.h"
#include <QElapsedTimer>
#include <QPushButton>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <functional>
#include <set>
#include <thread>

namespace {

// A job of many shapes, so that it spans many USB blocks and more than a socket buffer.
QByteArray LargeCutJob(int shapes)
{
    TKestoCutMaker m;
    m.SetForce(80);
    m.SetSpeed(5);
    std::vector<std::unique_ptr<TGPGraphicsPath>> paths;
    std::vector<const TGPGraphicsPath*> list;
    for (int i = 0; i < shapes; ++i) {
        auto p = std::make_unique<TGPGraphicsPath>();
        const double x = 5 + (i % 40) * 12.0, y = 5 + (i / 40) * 12.0;
        p->FromSvg(QStringLiteral("M%1,%2 L%3,%2 C%3,%4 %1,%4 %1,%2 Z").arg(x).arg(y).arg(x + 9).arg(y + 9));
        p->FToolID = 2;
        list.push_back(p.get());
        paths.push_back(std::move(p));
    }
    TCutfileGeoRef g = m.BuildSimpleCutFileGeo(&list);
    return m.BuildPltFile(g.Get());
}

TModalResult SendEndToEndRunSend(TSendCutfileDlg& f, const QByteArray& data, TIODevice* dev)
{
    SetDialogService(nullptr);
    f.FPltData = data;
    f.FIODev = dev;
    QTimer::singleShot(30000, &f, [&f] { f.done(99); }); // a hang ends the test, not the run
    return ShowFormModal(&f);
}

// Runs the dialog as RunSend does, with a timer that keeps firing during the transfer: each of its
// turns while the dialog is up and the transfer not over calls Probe with the turn's number.
// Gives the modal result; Turns counts those turns.
TModalResult RunWithProbe(TSendCutfileDlg& f, const QByteArray& data, TIODevice* dev, int& Turns,
                          const std::function<void(int)>& Probe)
{
    Turns = 0;
    QTimer probe;
    probe.setInterval(2);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!f.isVisible() || f.Outcome() != soNotRun)
            return;
        ++Turns;
        if (Probe)
            Probe(Turns);
    });
    probe.start();
    return SendEndToEndRunSend(f, data, dev);
}

} // namespace

TEST(SendEndToEnd, ASlowNetworkCutterKeepsTheWindowTurningAndTheProgressFollowsWhatItTook)
{
    const QByteArray job = LargeCutJob(400);
    ASSERT_GT(job.size(), 100000);
    TSlowPeer peer(16384, 2);
    std::unique_ptr<TIODevice> dev = CreateIODeviceFromPortID(EncodeTcpPortID("127.0.0.1", peer.Port()));
    ASSERT_TRUE(dev && dev->OpenDevice() && dev->DeviceConnected());
    TSendCutfileDlg f;
    struct TSample {
        int Shown;
        qsizetype Read;
    };
    std::vector<TSample> samples;
    int turns = 0;
    const TModalResult r = RunWithProbe(f, job, dev.get(), turns, [&](int) {
        const int shown = f.Progress->value();
        samples.push_back({shown, peer.ReadSoFar()}); // read after: the peer only ever gets ahead
    });
    EXPECT_EQ(r, mrOk);
    EXPECT_EQ(f.Outcome(), soCompleted);
    EXPECT_EQ(f.Progress->value(), job.size());
    // A send that held the window's thread would leave the timer a turn or two.
    EXPECT_GE(turns, 50);
    std::set<int> midway;
    for (const TSample& s : samples) {
        if (s.Shown > 0 && s.Shown < job.size())
            midway.insert(s.Shown);
        // What the cutter's side acknowledged: what it read plus what its small receive queue
        // holds (well under 64 KiB); never what merely went into our own send queue.
        EXPECT_LE(s.Shown, s.Read + 64 * 1024) << "shown " << s.Shown << ", read " << s.Read;
    }
    EXPECT_GE(midway.size(), 5u) << "the bar moves during the send";
    dev.reset();
    EXPECT_TRUE(peer.Received() == job);
}

TEST(SendEndToEnd, ACutterThatTakesNothingIsAbortedAtOnceOrReportedAfterTheStallTimeOut)
{
    struct Case {
        const char* what;
        bool usb;
        bool abort; // else the stall time-out runs out
        bool small; // a job the device's pipe holds at once: handed over, never taken
    } cases[] = {
        {"network cutter, Abort", false, true, false},
        {"network cutter, stall", false, false, false},
        {"USB cutter, Abort", true, true, false},
        {"USB cutter, stall", true, false, false},
        {"USB cutter, a small job, stall", true, false, true},
    };
    const QByteArray bigJob = LargeCutJob(1600); // far more than socket and pipe buffers hold
    const QByteArray smallJob = LargeCutJob(3);
    ASSERT_LT(smallJob.size(), TSendCutfileDlg::KUsbBlockSize);
    for (const Case& c : cases) {
        const QByteArray& job = c.small ? smallJob : bigJob;
        TLoopbackListener listener(TLoopbackListener::lmNeverRead);
        TUsbFakeTree tree;
        tree.Add(0, "0483", "5750", "VORNAL9", TUsbFakeTree::nkFifo); // nobody reads the pipe
        const QByteArray port =
            c.usb ? CutterPortID("VORNAL9") : EncodeTcpPortID("127.0.0.1", int32_t(listener.Port()));
        std::unique_ptr<TIODevice> dev = CreateIODeviceFromPortID(port);
        ASSERT_TRUE(dev && dev->OpenDevice() && dev->DeviceConnected()) << c.what;
        std::atomic<int64_t> now{1000};
        dev->SetClock([&now] { return now.load(); });
        const int64_t stall = c.usb ? TIODeviceUSB::KDefaultWriteStallMS : TIODeviceTCP::KDefaultWriteStallMS;

        TSendCutfileDlg f;
        qsizetype last = -1;
        int still = 0, phase = 0, mark = 0;
        TSendOutcome rightAfterClick = soNotRun;
        bool runningJustBefore = false;
        int turns = 0;
        const TModalResult r = RunWithProbe(f, job, dev.get(), turns, [&](int turn) {
            still = f.BytesSent() == last ? still + 1 : 0;
            last = f.BytesSent();
            // The device took what it takes (a USB cutter that never reads: nothing, while its pipe
            // holds what was handed over), then no more.
            if (phase == 0 && (c.usb ? tree.UnreadInNode(0) > 0 : last > 0) && still >= 20) {
                if (c.abort) {
                    QTest::mouseClick(f.AbortButton, Qt::LeftButton);
                    rightAfterClick = f.Outcome();
                    phase = 3;
                } else {
                    now += stall - 1;
                    phase = 1;
                    mark = turn;
                }
            } else if (phase == 1 && turn - mark >= 20) {
                runningJustBefore = f.Outcome() == soNotRun;
                now += 1;
                phase = 2;
            }
        });
        // The probe's own steps need 20 turns of a stalled send, 40 for the time-out cases.
        EXPECT_GE(turns, c.abort ? 20 : 40) << c.what << ": the window's loop keeps turning during the send";
        EXPECT_NE(phase, 0) << c.what << ": the send was seen stalled while the window turned";
        // A network cutter's side acknowledges what its receive buffer holds; bytes lying in a USB
        // cutter's pipe that nobody reads are not taken.
        if (c.usb)
            EXPECT_EQ(f.BytesSent(), 0) << c.what << ": nobody read a byte";
        else
            EXPECT_GT(f.BytesSent(), 0) << c.what;
        EXPECT_LT(f.BytesSent(), job.size()) << c.what;
        EXPECT_EQ(f.Progress->value(), f.BytesSent()) << c.what;
        if (c.abort) {
            EXPECT_EQ(rightAfterClick, soAborted) << c.what << ": ended by the click itself";
            EXPECT_EQ(r, mrAbort) << c.what;
            EXPECT_EQ(f.Outcome(), soAborted) << c.what;
        } else {
            EXPECT_EQ(phase, 2) << c.what;
            EXPECT_TRUE(runningJustBefore) << c.what << ": still waiting a millisecond before the time-out";
            EXPECT_EQ(r, mrCancel) << c.what;
            EXPECT_EQ(f.Outcome(), soFailed) << c.what;
        }
        if (c.usb) {
            EXPECT_FALSE(static_cast<TIODeviceUSB*>(dev.get())->IsHandleOpen()) << c.what;
        } else {
            EXPECT_FALSE(dev->DeviceConnected()) << c.what << ": the queued rest is dropped with the connection";
        }
    }
}

TEST(SendEndToEnd, AJobThroughTheFactoryReachesASlowNetworkPeerWhole)
{
    const QByteArray job = LargeCutJob(400);
    ASSERT_GT(job.size(), 100000) << "more than the socket buffers hold";
    TSlowPeer peer(16384, 2);
    std::unique_ptr<TIODevice> dev = CreateIODeviceFromPortID(EncodeTcpPortID("127.0.0.1", peer.Port()));
    ASSERT_TRUE(dev);
    ASSERT_EQ(dev->DeviceKind(), ioTCP);
    ASSERT_TRUE(dev->OpenDevice());
    ASSERT_TRUE(dev->DeviceConnected());
    TSendCutfileDlg f;
    EXPECT_EQ(SendEndToEndRunSend(f, job, dev.get()), mrOk);
    EXPECT_EQ(f.Outcome(), soCompleted);
    dev.reset(); // the shell frees the device; the peer then sees the end
    const QByteArray got = peer.Received();
    EXPECT_EQ(got.size(), job.size());
    EXPECT_TRUE(got == job);
}

TEST(SendEndToEnd, ANetworkPeerThatStopsEarlyFailsTheSend)
{
    // Far more than the peer's receive window, so bytes are still queued when it resets.
    const QByteArray job = LargeCutJob(1600);
    ASSERT_GT(job.size(), 400000);
    TSlowPeer peer(4096, 1, 20000);
    std::unique_ptr<TIODevice> dev = CreateIODeviceFromPortID(EncodeTcpPortID("127.0.0.1", peer.Port()));
    ASSERT_TRUE(dev && dev->OpenDevice());
    // A stall would now outlast RunSend's guard (99): only a noticed reset fails the send.
    auto* tcp = dynamic_cast<TIODeviceTCP*>(dev.get());
    ASSERT_TRUE(tcp);
    tcp->SetWriteStallTimeoutMS(10 * 60 * 1000);
    TSendCutfileDlg f;
    EXPECT_EQ(SendEndToEndRunSend(f, job, dev.get()), mrCancel);
    EXPECT_EQ(f.Outcome(), soFailed);
    const QByteArray got = peer.Received();
    EXPECT_TRUE(job.startsWith(got));
}

TEST(SendEndToEnd, ARefusedNetworkPortFailsTheOpenWithinTheTimeOut)
{
    const uint16_t port = TLoopbackListener::ClosedPort();
    std::unique_ptr<TIODevice> dev = CreateIODeviceFromPortID(EncodeTcpPortID("127.0.0.1", port));
    ASSERT_TRUE(dev);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(dev->OpenDevice());
    // Ten times the 2 s connect time-out: a refusal is never waited on past it.
    EXPECT_LT(t.elapsed(), 10 * TIODeviceTCP::KConnectTimeoutMS);
    TSendCutfileDlg f;
    EXPECT_EQ(SendEndToEndRunSend(f, LargeCutJob(3), dev.get()), mrCancel);
    EXPECT_EQ(f.Outcome(), soFailed);
}

TEST(SendEndToEnd, AJobThroughTheFactoryReachesASlowUsbNodeWhole)
{
    const QByteArray job = LargeCutJob(400);
    ASSERT_GT(job.size(), 65536) << "more than a pipe holds";
    TUsbFakeTree tree;
    tree.Add(0, "0483", "5750", "VORNAL9", TUsbFakeTree::nkFifo);
    std::unique_ptr<TIODevice> dev = CreateIODeviceFromPortID(CutterPortID("VORNAL9"));
    ASSERT_TRUE(dev);
    ASSERT_EQ(dev->DeviceKind(), ioUSB);
    ASSERT_TRUE(dev->OpenDevice());
    ASSERT_TRUE(dev->OpenDevice());
    ASSERT_TRUE(dev->DeviceConnected()); // the shell's readiness check
    TSlowFifoReader reader(tree.Node(0), 3000, 1, job.size());
    TSendCutfileDlg f;
    EXPECT_EQ(SendEndToEndRunSend(f, job, dev.get()), mrOk);
    EXPECT_EQ(f.Outcome(), soCompleted);
    const QByteArray got = reader.Join();
    EXPECT_EQ(got.size(), job.size());
    EXPECT_TRUE(got == job);
}

TEST(SendEndToEnd, AUsbNodeThatStopsTakingBytesFailsAfterTheStall)
{
    const QByteArray job = LargeCutJob(400);
    TUsbFakeTree tree;
    tree.Add(0, "0483", "5750", "VORNAL9", TUsbFakeTree::nkFifo);
    std::unique_ptr<TIODevice> dev = CreateIODeviceFromPortID(CutterPortID("VORNAL9"));
    ASSERT_TRUE(dev && dev->OpenDevice() && dev->DeviceConnected());
    static_cast<TIODeviceUSB*>(dev.get())->SetWriteStallTimeoutMS(300);
    TSlowFifoReader reader(tree.Node(0), 2048, 0, 10000); // stops reading after about 10 kB
    TSendCutfileDlg f;
    EXPECT_EQ(SendEndToEndRunSend(f, job, dev.get()), mrCancel);
    EXPECT_EQ(f.Outcome(), soFailed);
    EXPECT_LT(f.BytesSent(), job.size());
    EXPECT_FALSE(static_cast<TIODeviceUSB*>(dev.get())->IsHandleOpen()) << "closed after the transfer";
    EXPECT_TRUE(job.startsWith(reader.Join()));
}
