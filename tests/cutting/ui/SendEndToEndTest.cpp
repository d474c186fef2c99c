// A real cut job from the command-text maker, through the device factory and the send dialog, to a
// loop-back TCP peer and to a fake USB node, with peers that read slowly, stop early or refuse.
// Network peers listen on 127.0.0.1 at ephemeral ports; every wait is bounded.
#include "cutting/ui/KestoSendCutdataDlg.h"
#include "cutting/IODeviceFactory.h"
#include "cutting/KestoCutMaker.h"
#include "cutting/LoopbackListener.h"
#include "cutting/TCPDeviceClass.h"
#include "cutting/UsbFakeTree.h"
#include "foundation/ui/ModalWrappers.h"
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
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

TModalResult RunSend(TFormSendCutfile& f, const QByteArray& data, TIODevice* dev)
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

} // namespace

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
    EXPECT_EQ(RunSend(f, job, dev.get()), mrOk);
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
    EXPECT_EQ(RunSend(f, job, dev.get()), mrCancel);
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
    EXPECT_EQ(RunSend(f, LargeCutJob(3), dev.get()), mrCancel);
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
    EXPECT_EQ(RunSend(f, job, dev.get()), mrOk);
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
    EXPECT_EQ(RunSend(f, job, dev.get()), mrCancel);
    EXPECT_EQ(f.Outcome(), soFailed);
    EXPECT_LT(f.BytesSent(), job.size());
    EXPECT_FALSE(static_cast<TIODeviceUSB*>(dev.get())->IsHandleOpen()) << "closed after the transfer";
    EXPECT_TRUE(job.startsWith(reader.Join()));
}
