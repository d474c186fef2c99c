#include "cutting/DeafListener.h"
#include "cutting/LoopbackListener.h"
#include "cutting/TCPDeviceClass.h"
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <gtest/gtest.h>
#include <thread>

namespace {

QByteArray Pattern(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(i * 7 + 3); // every byte value, zeros included
    return b;
}

} // namespace

TEST(TcpDevice, ALoopbackListenerGetsEveryByteRaw)
{
    TLoopbackListener listener;
    TIODeviceTCP dev(EncodeTcpPortID("127.0.0.1", listener.Port()));
    ASSERT_EQ(dev.DeviceKind(), ioTCP);
    EXPECT_FALSE(dev.DeviceConnected());
    ASSERT_TRUE(dev.OpenDevice());
    EXPECT_TRUE(dev.DeviceConnected());
    const QByteArray data = Pattern(300000);
    EXPECT_TRUE(dev.WriteData(data));
    EXPECT_TRUE(dev.WriteData(""));
    dev.CloseDevice();
    EXPECT_FALSE(dev.DeviceConnected());
    EXPECT_EQ(listener.Received(), data);
}

TEST(TcpDevice, ASecondOpenKeepsTheConnection)
{
    TLoopbackListener listener;
    TIODeviceTCP dev(EncodeTcpPortID("127.0.0.1.", listener.Port())); // a trailing dot passes
    ASSERT_TRUE(dev.OpenDevice());
    ASSERT_TRUE(dev.OpenDevice());
    EXPECT_TRUE(dev.WriteData("IN;"));
    dev.CloseDevice();
    EXPECT_EQ(listener.Received(), "IN;");
    EXPECT_EQ(listener.Accepted(), 1);
}

TEST(TcpDevice, ARefusedPortFailsTheOpenWithinTheConnectTimeOut)
{
    const uint16_t port = TLoopbackListener::ClosedPort();
    TIODeviceTCP dev(EncodeTcpPortID("127.0.0.1", port));
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(dev.OpenDevice());
    // Ten times the 2 s connect time-out: a refusal is never waited on past it.
    EXPECT_LT(t.elapsed(), 10 * TIODeviceTCP::KConnectTimeoutMS);
    EXPECT_FALSE(dev.DeviceConnected());
    EXPECT_FALSE(dev.WriteData("x"));
    EXPECT_TRUE(dev.WriteData("")) << "an empty write needs no connection";
}

TEST(TcpDevice, APeerThatClosesMidSendIsAFailure)
{
    // The peer resets once the first bytes arrived, so the reset comes mid-send, never during the open.
    TLoopbackListener listener(TLoopbackListener::lmCloseMidSend);
    TIODeviceTCP dev(EncodeTcpPortID("127.0.0.1", listener.Port()));
    ASSERT_TRUE(dev.OpenDevice());
    // Large enough that the write is still going when the reset arrives.
    bool ok = true;
    for (int i = 0; i < 20 && ok; ++i)
        ok = dev.WriteData(Pattern(1 << 20));
    EXPECT_FALSE(ok);
    EXPECT_FALSE(dev.DeviceConnected());
}

TEST(TcpDevice, AWriteThatStallsEndsAfterItsTimeOut)
{
    TLoopbackListener listener(TLoopbackListener::lmNeverRead);
    TIODeviceTCP dev(EncodeTcpPortID("127.0.0.1", listener.Port()));
    dev.SetWriteStallTimeoutMS(200);
    ASSERT_TRUE(dev.OpenDevice());
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(dev.WriteData(Pattern(64 << 20))) << "the peer never reads 64 MiB";
    // Ends by its 200 ms stall time-out once the buffers are full: at least that long, and long
    // before three hundred times it (filling the buffers takes a few seconds on a loaded machine).
    EXPECT_GE(t.elapsed(), 190);
    EXPECT_LT(t.elapsed(), 300 * 200);
}

namespace {
// Steps a pending write until the peer takes no more (bounded by count): part of the data is taken.
void StepUntilThePeerTakesNoMore(TIODeviceTCP& dev, int64_t size, int64_t& taken)
{
    for (int i = 0, same = 0; i < 4000 && same < 50; ++i) {
        ASSERT_EQ(dev.ContinueWrite(), wsPending);
        same = dev.BytesTaken() == taken ? same + 1 : 0;
        taken = dev.BytesTaken();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(taken, 0);
    ASSERT_LT(taken, size);
}
} // namespace

// A write that failed, or was still pending when the device closed, is over: what it left in the
// socket must not reach the cutter once the cutter reads again (a job reported failed would go on
// cutting, and a second send would cut it twice). The cutter's side holds its reads until the
// device is closed; afterwards it gets at most what it had acknowledged, and never a byte out of order.
TEST(TcpDevice, AWriteThatDidNotEndLeavesNothingForTheCutterAfterTheClose)
{
    enum TEnd { eStall, eClose };
    for (const TEnd end : {eStall, eClose}) {
        SCOPED_TRACE(end == eStall ? "failed by the stall time-out" : "closed while pending");
        TLoopbackListener listener(TLoopbackListener::lmHoldThenCollect);
        TIODeviceTCP dev(EncodeTcpPortID("127.0.0.1", listener.Port()));
        int64_t now = 1000;
        dev.SetClock([&now] { return now; });
        ASSERT_TRUE(dev.OpenDevice());
        const QByteArray data = Pattern(1 << 20);
        dev.BeginWrite(data);
        int64_t taken = -1;
        StepUntilThePeerTakesNoMore(dev, data.size(), taken);
        if (HasFatalFailure())
            return;
        if (end == eStall) {
            now += TIODeviceTCP::KDefaultWriteStallMS;
            EXPECT_EQ(dev.ContinueWrite(), wsFailed);
            EXPECT_FALSE(dev.DeviceConnected()) << "a failed write ends the connection";
        }
        dev.CloseDevice();
        listener.StartReading();
        const QByteArray got = listener.Received(10000);
        EXPECT_TRUE(data.startsWith(got));
        EXPECT_LE(got.size(), taken) << "what was queued but never acknowledged went on after the close";
    }
}

TEST(TcpDevice, ReadHonoursItsTimeOut)
{
    TLoopbackListener listener;
    TIODeviceTCP dev(EncodeTcpPortID("127.0.0.1", listener.Port()));
    QByteArray got = "stale";
    EXPECT_FALSE(dev.ReadData(got, 10));
    EXPECT_TRUE(got.isEmpty());
    ASSERT_TRUE(dev.OpenDevice());
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(dev.ReadData(got, 150));
    EXPECT_GE(t.elapsed(), 140) << "waits its time-out (10 ms of timer slack)";
    EXPECT_LT(t.elapsed(), 50 * 150); // fifty times the time-out: ends by it, never waits forever
}

TEST(TcpDevice, AnUnusableHostMakesADeviceOfNoKind)
{
    TIODeviceTCP dev(EncodeTcpPortID("192.168.0.7", 70000));
    EXPECT_EQ(dev.DeviceKind(), ioNone);
    EXPECT_TRUE(dev.Host().isEmpty());
    EXPECT_FALSE(dev.OpenDevice());
}

// A connect that gets no answer (the cutter's listen queue is full) ends on the device's clock or
// when another thread cancels it, never by itself while the clock stands still; a cancelled device
// opens nothing until the cancel is reset.
TEST(TcpDevice, AConnectWithoutAnswerEndsOnTheClockOrOnCancel)
{
    TDeafListener deaf;
    ASSERT_TRUE(deaf.Full());
    enum TEnd { eClock, eCancel };
    for (const TEnd end : {eClock, eCancel}) {
        SCOPED_TRACE(end == eClock ? "clock" : "cancel");
        TIODeviceTCP dev(EncodeTcpPortID("127.0.0.1", deaf.Port()));
        std::atomic<int64_t> now{5000};
        std::atomic<int> looks{0};
        dev.SetClock([&] {
            ++looks;
            return now.load();
        });
        std::atomic<bool> done{false}, result{true};
        std::thread worker([&] {
            result = dev.OpenDevice();
            done = true;
        });
        // Many looks at the standing clock without an end: only the clock or the cancel ends it.
        while (looks < 10 && !done)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(done);
        if (end == eClock)
            now += TIODeviceTCP::KConnectTimeoutMS;
        else
            dev.CancelOpen();
        worker.join();
        EXPECT_FALSE(result);
        EXPECT_FALSE(dev.DeviceConnected());
        if (end == eCancel) {
            TLoopbackListener listener;
            TIODeviceTCP other(EncodeTcpPortID("127.0.0.1", listener.Port()));
            other.CancelOpen();
            EXPECT_FALSE(other.OpenDevice()) << "a cancelled device opens nothing";
            other.ResetOpenCancel();
            EXPECT_TRUE(other.OpenDevice());
        }
    }
}

// A cutter that goes away mid-send: the send reports how far the job got (its progress and the log
// line), so what the cutter had taken stays counted after the failure.
TEST(TcpDevice, APeerThatGoesAwayLeavesTheCountOfWhatItTook)
{
    auto listener = std::make_unique<TLoopbackListener>(TLoopbackListener::lmHoldThenCollect);
    TIODeviceTCP dev(EncodeTcpPortID("127.0.0.1", listener->Port()));
    ASSERT_TRUE(dev.OpenDevice());
    const QByteArray data = Pattern(1 << 20);
    dev.BeginWrite(data);
    int64_t taken = -1;
    StepUntilThePeerTakesNoMore(dev, data.size(), taken);
    if (HasFatalFailure())
        return;
    listener.reset(); // the cutter's side closes with the rest unread
    for (int i = 0; i < 2000 && dev.DeviceConnected(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(dev.DeviceConnected());
    EXPECT_EQ(dev.ContinueWrite(), wsFailed);
    EXPECT_EQ(dev.BytesTaken(), taken);
    EXPECT_EQ(dev.ContinueWrite(), wsFailed) << "a failed write stays failed";
    dev.CloseDevice();
}
