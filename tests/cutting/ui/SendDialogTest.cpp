#include "cutting/ui/KestoSendCutdataDlg.h"
#include "cutting/DeafListener.h"
#include "cutting/KestoCutMaker.h"
#include "cutting/LoopbackListener.h"
#include "cutting/TCPDeviceClass.h"
#include "cutting/UsbFakeTree.h"
#include "foundation/ui/ModalWrappers.h"
#include "platform/Exceptions.h"
#include <QProgressBar>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Records the blocks it is given and the progress shown when each arrives.
class TFakeDevice : public TIODevice {
public:
    explicit TFakeDevice(TIOKind kind) { FDevKind = kind; }
    std::vector<qsizetype> Blocks;
    QByteArray Written;
    bool OpenResult = true;
    int FailAt = -1, ThrowAt = -1;
    int Opens = 0, Closes = 0;
    std::function<void(int)> OnWrite;

    bool DeviceConnected() override { return true; }
    bool OpenDevice() override
    {
        ++Opens;
        return OpenResult;
    }
    void CloseDevice() override { ++Closes; }
    bool WriteData(const QByteArray& d) override
    {
        const int i = int(Blocks.size());
        if (OnWrite)
            OnWrite(i);
        if (i == ThrowAt)
            throw Exception("device lost");
        Blocks.push_back(d.size());
        if (i == FailAt)
            return false;
        Written += d;
        return true;
    }
    bool ReadData(QByteArray& s, int32_t) override
    {
        s.clear();
        return false;
    }
};

QByteArray Text(int n)
{
    QByteArray b(n, 'U');
    for (int i = 0; i < n; ++i)
        b[i] = char('A' + i % 26);
    return b;
}

// Runs the dialog modally through the dialog service, as the shell does; a guard ends a dialog
// that would hang.
TModalResult RunSend(TSendCutfileDlg& f, const QByteArray& data, TIODevice* dev)
{
    SetDialogService(nullptr);
    f.FPltData = data;
    f.FIODev = dev;
    QTimer::singleShot(20000, &f, [&f] { f.done(99); });
    return ShowFormModal(&f);
}

} // namespace

TEST(SendDialog, UsbBlocksCarryEveryByte)
{
    struct Case {
        int length;
        std::vector<qsizetype> blocks;
    } cases[] = {
        {5000, {2048, 2048, 904}}, {2049, {2048, 1}}, {2050, {2048, 2}}, {2048, {2048}}, {1, {1}},
    };
    for (const Case& c : cases) {
        TFakeDevice dev(ioUSB);
        TSendCutfileDlg f;
        std::vector<int> progress;
        dev.OnWrite = [&](int) { progress.push_back(f.Progress->value()); };
        EXPECT_EQ(RunSend(f, Text(c.length), &dev), mrOk) << c.length;
        EXPECT_EQ(f.Outcome(), soCompleted);
        EXPECT_EQ(dev.Blocks, c.blocks) << c.length;
        EXPECT_EQ(dev.Written, Text(c.length)) << "the last byte too";
        EXPECT_EQ(f.Progress->maximum(), c.length);
        EXPECT_EQ(f.Progress->value(), c.length);
        EXPECT_EQ(progress.front(), 0);
        if (c.length == 5000) {
            EXPECT_EQ(progress, (std::vector<int>{0, 2048, 4096}));
        }
        EXPECT_EQ(dev.Closes, 1) << "a USB device is closed at the end";
        EXPECT_EQ(f.BytesSent(), c.length);
    }
}

TEST(SendDialog, NetworkDeviceTakesTheWholeTextInOneWriteAndStaysOpen)
{
    TFakeDevice dev(ioTCP);
    TSendCutfileDlg f;
    EXPECT_EQ(RunSend(f, Text(5000), &dev), mrOk);
    EXPECT_EQ(dev.Blocks, std::vector<qsizetype>{5000});
    EXPECT_EQ(dev.Closes, 0);
    EXPECT_FALSE(dev.Aborted());
}

TEST(SendDialog, AbortStopsAtABlockEnd)
{
    TFakeDevice dev(ioUSB);
    TSendCutfileDlg f;
    dev.SetAborted(true); // a stale abort is cleared when the send starts
    dev.OnWrite = [&](int i) {
        if (i == 1)
            f.AbortButton->click();
    };
    EXPECT_EQ(RunSend(f, Text(9000), &dev), mrAbort);
    EXPECT_EQ(f.Outcome(), soAborted);
    EXPECT_EQ(dev.Blocks, (std::vector<qsizetype>{2048, 2048}));
    EXPECT_EQ(f.Progress->value(), 4096);
    EXPECT_EQ(dev.Closes, 1);
}

TEST(SendDialog, ClosingTheWindowDuringATransferAborts)
{
    TFakeDevice dev(ioUSB);
    TSendCutfileDlg f;
    dev.OnWrite = [&](int i) {
        if (i == 0)
            f.close();
    };
    EXPECT_EQ(RunSend(f, Text(9000), &dev), mrAbort);
    EXPECT_EQ(dev.Blocks.size(), 1u);
}

// Abort pressed, or the window closed, in the moment between the dialog showing and the transfer's
// start (which clears the device's abort flag) ends the send as aborted with nothing sent; it was
// forgotten, and the whole job went out.
TEST(SendDialog, AnAbortBeforeTheTransferStartsSendsNothing)
{
    enum TEnd { eAbortButton, eClose };
    const struct {
        TEnd End;
        const char* What;
    } cases[] = {{eAbortButton, "Abort clicked"}, {eClose, "the window closed"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TFakeDevice dev(ioUSB);
        TSendCutfileDlg f;
        bool shownThen = false;
        // The first turn of the dialog's loop, before its 50 ms start timer.
        QTimer::singleShot(0, &f, [&] {
            shownThen = f.isVisible();
            if (c.End == eAbortButton)
                QTest::mouseClick(f.AbortButton, Qt::LeftButton);
            else
                f.close();
        });
        EXPECT_EQ(RunSend(f, Text(9000), &dev), mrAbort);
        EXPECT_TRUE(shownThen);
        EXPECT_EQ(f.Outcome(), soAborted);
        EXPECT_EQ(dev.Opens, 0);
        EXPECT_TRUE(dev.Blocks.empty());
        EXPECT_EQ(f.BytesSent(), 0);
    }
}

TEST(SendDialog, FailuresAreReportedAndTheUsbDeviceIsClosed)
{
    struct Case {
        const char* what;
        bool openResult;
        int failAt, throwAt;
        size_t blocks;
    } cases[] = {
        {"open fails", false, -1, -1, 0},
        {"second write fails", true, 1, -1, 2},
        {"first write raises", true, -1, 0, 0},
    };
    for (const Case& c : cases) {
        TFakeDevice dev(ioUSB);
        dev.OpenResult = c.openResult;
        dev.FailAt = c.failAt;
        dev.ThrowAt = c.throwAt;
        TSendCutfileDlg f;
        EXPECT_EQ(RunSend(f, Text(5000), &dev), mrCancel) << c.what;
        EXPECT_EQ(f.Outcome(), soFailed) << c.what;
        EXPECT_EQ(dev.Blocks.size(), c.blocks) << c.what;
        EXPECT_EQ(dev.Closes, 1) << c.what;
    }
    TSendCutfileDlg noDevice;
    EXPECT_EQ(RunSend(noDevice, Text(10), nullptr), mrCancel);
    EXPECT_EQ(noDevice.Outcome(), soFailed);
    TFakeDevice dev(ioUSB);
    TSendCutfileDlg empty;
    EXPECT_EQ(RunSend(empty, QByteArray(), &dev), mrCancel);
    EXPECT_EQ(dev.Opens, 0);
}

namespace {

QByteArray CutJob()
{
    TKestoCutMaker m;
    m.SetForce(80);
    m.SetSpeed(5);
    TGPGraphicsPath p;
    p.FromSvg(QStringLiteral("M10,10 L40,10 L40,30 L10,30 Z M50,50 C60,40 70,60 80,50"));
    p.FToolID = 2;
    std::vector<const TGPGraphicsPath*> list{&p};
    TCutfileGeoRef g = m.BuildSimpleCutFileGeo(&list);
    return m.BuildPltFile(g.Get());
}

} // namespace

TEST(SendDialog, ACutJobReachesALoopbackCutterByteForByte)
{
    const QByteArray job = CutJob();
    ASSERT_GT(job.size(), 20);
    TLoopbackListener listener;
    TIODeviceTCP dev(EncodeTcpPortID("127.0.0.1", listener.Port()));
    TSendCutfileDlg f;
    EXPECT_EQ(RunSend(f, job, &dev), mrOk);
    EXPECT_TRUE(dev.DeviceConnected()) << "a network device stays connected";
    dev.CloseDevice();
    EXPECT_EQ(listener.Received(), job);
}

TEST(SendDialog, ACutJobReachesAUsbNodeByteForByte)
{
    QByteArray job;
    while (job.size() < 5000)
        job += CutJob();
    TUsbFakeTree tree;
    tree.Add(0, "0483", "5750", "VORNAL7", TUsbFakeTree::nkFile);
    TIODeviceUSB dev(CutterPortID("VORNAL7"));
    ASSERT_TRUE(dev.OpenDevice());
    ASSERT_TRUE(dev.DeviceConnected()); // the shell's readiness check
    TSendCutfileDlg f;
    EXPECT_EQ(RunSend(f, job, &dev), mrOk);
    EXPECT_FALSE(dev.IsHandleOpen()) << "closed after the transfer";
    EXPECT_EQ(tree.ReadNodeFile(0), job);
}

TEST(SendDialog, NothingIsSentUnlessTheDialogIsShown)
{
    auto s = std::make_unique<TScriptedDialogService>();
    s->PushFormHandler([](QDialog&) { return TModalResult(mrOk); }); // answered without showing
    SetDialogService(std::move(s));
    TFakeDevice dev(ioUSB);
    TSendCutfileDlg f;
    f.FPltData = Text(100);
    f.FIODev = &dev;
    EXPECT_EQ(ShowFormModal(&f), mrOk);
    QEventLoop loop;
    QTimer::singleShot(150, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(dev.Opens, 0);
    EXPECT_EQ(f.Outcome(), soNotRun);
    SetDialogService(nullptr);
}

// A network cutter that went away before the transfer is connected again at its start. When that
// connect gets no answer, the dialog keeps its event loop turning and Abort (or closing it) ends
// the transfer as aborted; with the device's clock standing still, nothing else could end it.
TEST(SendDialog, AConnectWithoutAnswerAtTheStartKeepsTurningAndEndsOnAbort)
{
    TDeafListener deaf;
    ASSERT_TRUE(deaf.Full());
    enum TEnd { eAbortButton, eClose };
    const struct {
        TEnd End;
        const char* What;
    } cases[] = {{eAbortButton, "Abort clicked"}, {eClose, "the window closed"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TIODeviceTCP dev(EncodeTcpPortID("127.0.0.1", deaf.Port()));
        dev.SetClock([] { return int64_t(1000); });
        TSendCutfileDlg f;
        int turns = 0;
        QElapsedTimer sinceAbort;
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // The transfer starts 50 ms after the dialog shows: 30 turns are well past it.
            if (++turns < 30 || sinceAbort.isValid() || !f.isVisible())
                return;
            sinceAbort.start();
            if (c.End == eAbortButton)
                QTest::mouseClick(f.AbortButton, Qt::LeftButton);
            else
                f.close();
        });
        tick.start();
        const TModalResult r = RunSend(f, Text(100), &dev);
        const qint64 endMs = sinceAbort.isValid() ? sinceAbort.elapsed() : -1;
        tick.stop();
        EXPECT_EQ(r, mrAbort);
        EXPECT_EQ(f.Outcome(), soAborted);
        EXPECT_EQ(f.BytesSent(), 0);
        ASSERT_GE(endMs, 0) << "the event loop stopped turning";
        // The aim is half a second (the connect looks for a cancel every 20 ms). The fake clock never
        // ends the wait, so only the cancel can; the bound is far above the aim so load cannot fail it.
        EXPECT_LT(endMs, 20 * 500);
        EXPECT_FALSE(dev.DeviceConnected());
    }
}
