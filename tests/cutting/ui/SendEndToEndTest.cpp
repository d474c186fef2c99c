// A real cut job from the command-text maker, through the device factory and the send dialog, to a
// loop-back TCP peer and to a fake USB node, with peers that read slowly, stop early, never read or
// refuse; the dialog's event loop keeps turning all the while (a timer counts its turns), Abort ends
// a send at once and a stall is reported after the device's time-out on a clock the test steps.
// Network peers listen on 127.0.0.1 at ephemeral ports; every wait is bounded.
#include "cutting/ui/KestoSendCutdataDlg.h"
#include "cutting/IODeviceFactory.h"
#include "cutting/KestoCutMaker.h"
#include "cutting/LoopbackListener.h"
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

TModalResult SendEndToEndRunSend(TFormSendCutfile& f, const QByteArray& data, TIODevice* dev)
{
    SetDialogService(nullptr);
    f.FPltData = data;
    f.FIODev = dev;
    QTimer::singleShot(30000, &f, [&f] { f.done(99); }); // a hang ends the test, not the run
    return ShowFormModal(&f);
}

// A peer on 127.0.0.1 that reads Chunk bytes every PauseMS and, with StopAfter, resets the
// connection after that many bytes.
class TSlowPeer {
public:
    TSlowPeer(int Chunk, int PauseMS, qsizetype StopAfter = -1)
    {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FListen, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(FListen, 1);
        socklen_t len = sizeof sa;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&sa), &len);
        FPort = ntohs(sa.sin_port);
        FThread = std::thread([=, this] { Run(Chunk, PauseMS, StopAfter); });
    }
    ~TSlowPeer()
    {
        FStop = true;
        FThread.join();
        ::close(FListen);
    }
    uint16_t Port() const { return FPort; }
    // The bytes read so far (any thread).
    qsizetype ReadSoFar() const { return FCount; }
    QByteArray Received(int ms = 10000)
    {
        for (int waited = 0; !FDone && waited < ms; waited += 5)
            ::usleep(5000);
        return FData;
    }

private:
    void Run(int Chunk, int PauseMS, qsizetype StopAfter)
    {
        pollfd p{FListen, POLLIN, 0};
        for (int i = 0; i < 500 && !FStop && ::poll(&p, 1, 20) <= 0; ++i) {}
        const int c = ::accept(FListen, nullptr, nullptr);
        if (c < 0) {
            FDone = true;
            return;
        }
        int small = 4096;
        ::setsockopt(c, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        std::vector<char> buf(size_t(std::max(Chunk, 1)));
        while (!FStop) {
            pollfd q{c, POLLIN, 0};
            if (::poll(&q, 1, 20) <= 0)
                continue;
            const ssize_t n = ::recv(c, buf.data(), buf.size(), 0);
            if (n <= 0)
                break;
            FData.append(buf.data(), n);
            FCount += n;
            if (StopAfter >= 0 && FData.size() >= StopAfter) {
                linger lg{1, 0};
                ::setsockopt(c, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
                break;
            }
            ::usleep(PauseMS * 1000);
        }
        ::close(c);
        FDone = true;
    }
    int FListen = -1;
    uint16_t FPort = 0;
    std::thread FThread;
    std::atomic<bool> FStop{false}, FDone{false};
    std::atomic<qsizetype> FCount{0};
    QByteArray FData;
};

// Reads a FIFO node slowly on a thread until its writer side is gone or Limit bytes arrived.
class TSlowFifoReader {
public:
    TSlowFifoReader(const QString& node, int Chunk, int PauseMS, qsizetype Limit)
    {
        FThread = std::thread([=, this] {
            const int fd = ::open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            std::vector<char> buf(static_cast<size_t>(Chunk));
            for (int idle = 0; fd >= 0 && idle < 400 && FData.size() < Limit && !FStop;) {
                const ssize_t n = ::read(fd, buf.data(), buf.size());
                if (n > 0) {
                    FData.append(buf.data(), n);
                    idle = 0;
                    ::usleep(PauseMS * 1000);
                } else {
                    ++idle;
                    ::usleep(5000);
                }
            }
            if (fd >= 0)
                ::close(fd);
        });
    }
    ~TSlowFifoReader() { Stop(); }
    QByteArray Stop()
    {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
        return FData;
    }
    QByteArray Join()
    {
        if (FThread.joinable())
            FThread.join();
        return FData;
    }

private:
    std::thread FThread;
    std::atomic<bool> FStop{false};
    QByteArray FData;
};

// Runs the dialog as RunSend does, with a timer that keeps firing during the transfer: each of its
// turns while the dialog is up and the transfer not over calls Probe with the turn's number.
// Gives the modal result; Turns counts those turns.
TModalResult RunWithProbe(TFormSendCutfile& f, const QByteArray& data, TIODevice* dev, int& Turns,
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
    TFormSendCutfile f;
    struct TSample {
        int Shown;
        qsizetype Read;
    };
    std::vector<TSample> samples;
    int turns = 0;
    const TModalResult r = RunWithProbe(f, job, dev.get(), turns, [&](int) {
        const int shown = f.ProgressBar1->value();
        samples.push_back({shown, peer.ReadSoFar()}); // read after: the peer only ever gets ahead
    });
    EXPECT_EQ(r, mrOk);
    EXPECT_EQ(f.Outcome(), soCompleted);
    EXPECT_EQ(f.ProgressBar1->value(), job.size());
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
    } cases[] = {
        {"network cutter, Abort", false, true},
        {"network cutter, stall", false, false},
        {"USB cutter, Abort", true, true},
        {"USB cutter, stall", true, false},
    };
    const QByteArray job = LargeCutJob(1600); // far more than socket and pipe buffers hold
    for (const Case& c : cases) {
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

        TFormSendCutfile f;
        qsizetype last = -1;
        int still = 0, phase = 0, mark = 0;
        TSendOutcome rightAfterClick = soNotRun;
        bool runningJustBefore = false;
        int turns = 0;
        const TModalResult r = RunWithProbe(f, job, dev.get(), turns, [&](int turn) {
            still = f.BytesSent() == last ? still + 1 : 0;
            last = f.BytesSent();
            if (phase == 0 && last > 0 && still >= 20) { // the device took some, then nothing more
                if (c.abort) {
                    QTest::mouseClick(f.Button1, Qt::LeftButton);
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
        EXPECT_GT(f.BytesSent(), 0) << c.what;
        EXPECT_LT(f.BytesSent(), job.size()) << c.what;
        EXPECT_EQ(f.ProgressBar1->value(), f.BytesSent()) << c.what;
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
        } else if (c.abort) {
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
    TFormSendCutfile f;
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
    TFormSendCutfile f;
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
    TFormSendCutfile f;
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
    TFormSendCutfile f;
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
    TFormSendCutfile f;
    EXPECT_EQ(SendEndToEndRunSend(f, job, dev.get()), mrCancel);
    EXPECT_EQ(f.Outcome(), soFailed);
    EXPECT_LT(f.BytesSent(), job.size());
    EXPECT_FALSE(static_cast<TIODeviceUSB*>(dev.get())->IsHandleOpen()) << "closed after the transfer";
    EXPECT_TRUE(job.startsWith(reader.Join()));
}
