/*
 * Checks USB cutter search and transfer against a temporary tree that takes the place of sysfs and
 * /dev, so no hardware is needed. Each test creates its TUsbFakeTree before it searches or makes a
 * device, because the constructor redirects the USB roots and the destructor resets them. Device
 * tests find the port with OpenDevice and confirm it with DeviceConnected before they move data.
 * The node kind decides what can be checked: a plain file keeps the written bytes for comparison,
 * while a FIFO lets the test act as the cutter's end.
 */
#include "cutting/UsbFakeTree.h"
#include "cutting/IODeviceFactory.h"
#include "cutting/LogCapture.h"
#include <QElapsedTimer>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

TEST(UsbEnumeration, ListsLiveMatchingPortsInNodeOrder)
{
    TUsbFakeTree tree;
    // Added as lp1 before lp0, so a list in creation order would fail the checks below.
    tree.Add(1, "0483", "5750", "VORNAL-B");
    tree.Add(0, "0483", "5750", "VORNAL-A");
    tree.Add(2, "04b8", "0005", "PRINTER");                    // another printer
    tree.Add(3, "0483", "5750", "GONE", TUsbFakeTree::nkNone); // listed in sysfs, node missing

    const TUsbPortNameList l = EnumUsbPrinterPorts("vid_0483&pid_5750"); // case is ignored
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0]->PortName, "\\\\?\\USB#VID_0483&PID_5750#VORNAL-A#");
    EXPECT_EQ(l[1]->PortName, "\\\\?\\USB#VID_0483&PID_5750#VORNAL-B#");
    EXPECT_EQ(l[0]->PortFileName, QFile::encodeName(tree.Node(0)));
    // The ids are read as hexadecimal: "0483" becomes 0x483, which is 1155, not 483.
    EXPECT_EQ(l[0]->vid, 0x483);
    EXPECT_EQ(l[0]->pid, 0x5750);
    EXPECT_TRUE(l[0]->isLive);
    // An empty filter finds nothing rather than everything, while a filter may name the vendor
    // alone: VID_04B8 picks just lp2.
    EXPECT_TRUE(EnumUsbPrinterPorts("").empty());
    EXPECT_EQ(EnumUsbPrinterPorts("VID_04B8").size(), 1u);
}

TEST(UsbEnumeration, SerialsThatWouldBreakThePortTextAreCleaned)
{
    TUsbFakeTree tree;
    // The serial holds the characters that delimit port names and their tagged text. Each of # < /
    // > & becomes one underscore, so "B</portname>&C" turns into "B__portname__C".
    tree.Add(0, "0483", "5750", "A#B</portname>&C");
    tree.Add(1, "0483", "5750", ""); // no serial: the bus position names it
    const TUsbPortNameList l = EnumUsbPrinterPorts("VID_0483&PID_5750");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0]->PortName, "\\\\?\\USB#VID_0483&PID_5750#A_B__portname__C#");
    // The fake tree puts lp<n> at bus position 1-<n+1>, hence 1-2 for lp1.
    EXPECT_EQ(l[1]->PortName, "\\\\?\\USB#VID_0483&PID_5750#1-2#");
    // The round trip shows why cleaning matters: a raw "</portname>" inside the serial would look
    // like the end of the field.
    const auto back = TUsbPortNameItem::LoadFromString(l[0]->EncodeAsString());
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsEqual(l[0].get()));
}

TEST(UsbEnumeration, ANodeWithoutAccessIsLoggedWithItsGroup)
{
    TUsbFakeTree tree;
    tree.Add(0, "0483", "5750", "VORNAL1");
    TLogCapture log;
    TUsbEnumReport report;
    {
        // The inner block limits the changed file-system user to the enumeration. The node itself
        // keeps mode 000 afterwards.
        TNoAccessScope noAccess(tree.Node(0));
        EXPECT_TRUE(EnumUsbPrinterPorts("VID_0483&PID_5750", &report).empty());
    }
    ASSERT_EQ(report.DeniedNodes.size(), 1);
    EXPECT_EQ(report.DeniedNodes[0], tree.Node(0));
    ASSERT_EQ(report.DeniedGroups.size(), 1);
    // The group's name depends on the machine running the test, so it is only required to be
    // present here and to appear in the log below.
    EXPECT_FALSE(report.DeniedGroups[0].isEmpty());
    EXPECT_TRUE(log.Text().contains(QStringLiteral("no access to ") + tree.Node(0))) << log.Text().toStdString();
    EXPECT_TRUE(log.Text().contains(report.DeniedGroups[0]));
}

TEST(UsbDevice, FindsTheStoredPortByNameAmongLiveOnes)
{
    TUsbFakeTree tree;
    tree.Add(0, "0483", "5750", "ONE");
    tree.Add(1, "0483", "5750", "TWO");
    const auto two = FindLiveUsbPort(CutterPortID("TWO"));
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->PortFileName, QFile::encodeName(tree.Node(1)));
    EXPECT_TRUE(two->isLive);
    EXPECT_EQ(FindLiveUsbPort(CutterPortID("THREE")), nullptr);
    EXPECT_EQ(FindLiveUsbPort(CutterPortID("two")), nullptr) << "port names compare exactly";
    // Ids of 0 give an empty filter, which finds nothing.
    EXPECT_EQ(FindLiveUsbPort("<porttype>USB</porttype><vid>0000</vid><pid>0000</pid><portname>x</portname>"), nullptr);
}

TEST(UsbDevice, OpensWritesEveryByteAndClosesOverAFileNode)
{
    TUsbFakeTree tree;
    tree.Add(0, "0483", "5750", "VORNAL1", TUsbFakeTree::nkFile);
    auto dev = CreateIODeviceFromPortID(CutterPortID("VORNAL1"));
    ASSERT_NE(dev, nullptr);
    // The cast is unchecked and relies on the factory making a TIODeviceUSB for an identifier of
    // type USB.
    auto* usb = static_cast<TIODeviceUSB*>(dev.get());
    EXPECT_FALSE(usb->DeviceConnected()) << "needs OpenDevice first";
    ASSERT_TRUE(usb->OpenDevice());
    // Opening a second time must succeed as well and leave the device usable.
    ASSERT_TRUE(usb->OpenDevice());
    ASSERT_TRUE(usb->DeviceConnected());
    QByteArray data(5000, '\0');
    // The period of 251 does not divide the 2048-byte split: the second block starts at value 2048
    // % 251 = 40, so a repeated or misplaced block shows in the comparison. The pattern also
    // contains zero bytes, which must not end a write.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i % 251);
    EXPECT_TRUE(usb->WriteData(data.left(2048)));
    EXPECT_TRUE(usb->WriteData(data.mid(2048)));
    usb->CloseDevice();
    EXPECT_FALSE(usb->IsHandleOpen());
    EXPECT_EQ(usb->_PortNameItem(), nullptr);
    EXPECT_FALSE(usb->WriteData("x")) << "closed";
    EXPECT_EQ(tree.ReadNodeFile(0), data);
}

TEST(UsbDevice, AVanishedNodeIsNeverCreated)
{
    TUsbFakeTree tree;
    tree.Add(0, "0483", "5750", "VORNAL1", TUsbFakeTree::nkFile);
    TIODeviceUSB dev(CutterPortID("VORNAL1"));
    ASSERT_TRUE(dev.OpenDevice());
    ASSERT_EQ(::unlink(QFile::encodeName(tree.Node(0)).constData()), 0); // unplugged after the search
    EXPECT_FALSE(dev.DeviceConnected());
    EXPECT_FALSE(dev.WriteData("IN;"));
    EXPECT_FALSE(dev.WriteData_("IN;"));
    // A plain file found at this path would mean that one of the calls above had created it in
    // place of the device node.
    EXPECT_FALSE(QFile::exists(tree.Node(0)));
}

TEST(UsbDevice, ReadsAreBoundedAndCutAtTheFirstZeroByte)
{
    TUsbFakeTree tree;
    tree.Add(0, "0483", "5750", "VORNAL1", TUsbFakeTree::nkFifo);
    TIODeviceUSB dev(CutterPortID("VORNAL1"));
    ASSERT_TRUE(dev.OpenDevice());
    ASSERT_TRUE(dev.DeviceConnected());
    QByteArray got;
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(dev.ReadData(got, 100)) << "nothing arrives";
    // Waits its time-out (10 ms of timer slack), and ends well before fifty times it.
    EXPECT_GE(t.elapsed(), 90);
    EXPECT_LT(t.elapsed(), 50 * 100);

    // A non-blocking open for writing fails on a FIFO that nobody has open for reading, so success
    // here also shows that the device holds its node open.
    const int w = ::open(QFile::encodeName(tree.Node(0)).constData(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(w, 0);
    ASSERT_EQ(::write(w, "OK\0more", 7), 7);
    EXPECT_TRUE(dev.ReadData(got, 1000));
    EXPECT_EQ(got, "OK");
    // Had "more" been kept from the previous read, the next one would return it. Getting nothing
    // shows that bytes after the zero byte are dropped.
    ASSERT_EQ(::write(w, "\0late", 5), 5);
    EXPECT_FALSE(dev.ReadData(got, 1000)) << "a leading zero byte reads as nothing";
    ::close(w);
}

TEST(UsbDevice, AFifoNodeTakesTheWholeJob)
{
    TUsbFakeTree tree;
    tree.Add(0, "0483", "5750", "VORNAL1", TUsbFakeTree::nkFifo);
    TIODeviceUSB dev(CutterPortID("VORNAL1"));
    ASSERT_TRUE(dev.OpenDevice());
    ASSERT_TRUE(dev.DeviceConnected());
    const int r = ::open(QFile::encodeName(tree.Node(0)).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(r, 0);
    // The 5000 bytes fit into a default Linux pipe, so the write can finish before the test reads
    // anything.
    EXPECT_TRUE(dev.WriteData(QByteArray(5000, 'A')));
    char buf[8192];
    EXPECT_EQ(::read(r, buf, sizeof buf), 5000);
    ::close(r);
}

// A step-wise write counts a byte as taken once the cutter's side read it, so a send is done only
// when the cutter took its last bytes (closing earlier would drop them: usblp cancels the transfer
// under way). A FIFO node stands in for the device: what its reader has not read is not taken, and
// nothing read for the stall time-out, on the device's clock, fails the write.
TEST(UsbDevice, AStepWriteIsDoneOnlyOnceTheCutterReadItsLastByte)
{
    const struct {
        const char* what;
        bool reads;
    } cases[] = {{"the cutter reads", true}, {"nobody reads", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TUsbFakeTree tree;
        tree.Add(0, "0483", "5750", "VORNAL1", TUsbFakeTree::nkFifo);
        TIODeviceUSB dev(CutterPortID("VORNAL1"));
        ASSERT_TRUE(dev.OpenDevice());
        ASSERT_TRUE(dev.DeviceConnected());
        int64_t now = 1000;
        // The device reads the test's variable through the reference, so stall time passes only
        // when the test advances it.
        dev.SetClock([&now] { return now; });
        const int r = ::open(QFile::encodeName(tree.Node(0)).constData(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(r, 0);
        const QByteArray job(1500, 'J'); // the pipe holds it at once
        dev.BeginWrite(job);
        EXPECT_EQ(dev.ContinueWrite(), wsPending) << "handed over, not read";
        EXPECT_EQ(dev.BytesTaken(), 0);
        char buf[2048];
        if (c.reads) {
            // Reading 1000 of the 1500 bytes leaves 500 in the pipe, so the write stays pending
            // with 1000 counted as taken.
            EXPECT_EQ(::read(r, buf, 1000), 1000);
            EXPECT_EQ(dev.ContinueWrite(), wsPending);
            EXPECT_EQ(dev.BytesTaken(), 1000);
            EXPECT_EQ(::read(r, buf, sizeof buf), 500);
            EXPECT_EQ(dev.ContinueWrite(), wsDone);
            EXPECT_EQ(dev.BytesTaken(), job.size());
        } else {
            // Tests the exact limit: one millisecond short of the stall time-out is still pending,
            // and reaching it fails the write.
            now += TIODeviceUSB::KDefaultWriteStallMS - 1;
            EXPECT_EQ(dev.ContinueWrite(), wsPending);
            now += 1;
            EXPECT_EQ(dev.ContinueWrite(), wsFailed);
            EXPECT_EQ(dev.BytesTaken(), 0);
        }
        ::close(r);
    }
}
