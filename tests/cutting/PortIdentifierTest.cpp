/*
 * Checks the text form of port identifiers: tagged fields such as porttype, host and portno are
 * written to a byte string, read back, and used to choose a device. The early tests cover the
 * pieces, namely tag extraction, the network and USB forms, the dotted address check and the ids
 * in a USB device name. The last test passes whole identifiers to the factory and looks at the
 * kind of device returned, or at null for a refusal. No test needs a peer or attached hardware.
 */
#include "cutting/IODeviceFactory.h"
#include "cutting/TCPDeviceClass.h"
#include "cutting/UsbDeviceClass.h"
#include <gtest/gtest.h>

TEST(PortTags, TheFirstOpeningMarkAndTheFirstClosingMarkAfterItCount)
{
    // An empty result stands both for a tag that is absent or unclosed and for an element with
    // nothing in it, so a caller cannot tell these apart by the value alone.
    struct Case {
        const char* text;
        const char* tag;
        const char* expected;
    } cases[] = {
        {"<host>1.2.3.4</host>", "host", "1.2.3.4"},
        {"<a>one</a><a>two</a>", "a", "one"}, // a repeated tag: the first value
        {"<a>open only", "a", ""},            // no closing mark
        {"<a></a>", "a", ""},                 // nothing between the marks
        {"</a>x<a>y</a>", "a", "y"},          // a closing mark before the opening one
        {"<A>upper</A>", "a", ""},            // case-sensitive
        {"<a>x<b>y</b></a>", "a", "x<b>y</b>"},
        {"", "a", ""},
        {"<a>x</a>", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtractTagValue(c.text, c.tag), QByteArray(c.expected)) << c.text << " / " << c.tag;
}

TEST(PortTags, NetworkFormIsWrittenExactly)
{
    EXPECT_EQ(EncodeTcpPortID("192.168.0.7", 8080),
              QByteArray("<porttype>TCP</porttype><host>192.168.0.7</host><portno>8080</portno>"));
    // Both outputs start with values other than the expected ones, so the checks below pass only
    // if the decoder writes them.
    QByteArray host = "stale";
    uint16_t port = 1;
    ASSERT_TRUE(DecodeTcpPortID(EncodeTcpPortID("192.168.0.7", 8080), host, port));
    EXPECT_EQ(host, "192.168.0.7");
    EXPECT_EQ(port, 8080);
    // The encoder does not check its input, so it can build the bad identifiers here. Port 70000
    // must be refused, not cut to 16 bits, where it would become 4464.
    for (const QByteArray& bad :
         {EncodeTcpPortID("192.168.0.7", 70000), EncodeTcpPortID("192.168.0.7", -1), EncodeTcpPortID("300.1.1.1", 80),
          EncodeTcpPortID("", 80), QByteArray("<porttype>TCP</porttype><host>1.2.3.4</host>"),
          QByteArray("<porttype>tcp</porttype><host>1.2.3.4</host><portno>1</portno>")}) {
        // Set again on each turn, because a refusal must clear the host and an already empty one
        // would prove nothing.
        host = "stale";
        EXPECT_FALSE(DecodeTcpPortID(bad, host, port)) << bad.constData();
        EXPECT_TRUE(host.isEmpty()) << bad.constData();
    }
}

TEST(PortTags, DottedAddressCheck)
{
    // One trailing dot is accepted, but a second one, an empty part, a sign, a space or a
    // four-digit part is not.
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"127.0.0.1", true}, {"127.0.0.1.", true}, {"0.0.0.0", true},     {"255.255.255.255", true},
        {"127.0..1", false}, {"1.2.3.4.5", false}, {"1.2.3.256", false},  {"1.2.3", false},
        {"", false},         {"a.b.c.d", false},   {"1.2.3.4..", false},  {".1.2.3.4", false},
        {"1.2.3.-4", false}, {"1.2.3.4 ", false},  {"1.2.3.0004", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidIPv4(QString::fromLatin1(c.text)), c.valid) << c.text;
}

TEST(PortTags, UsbFormCarriesFourUpperCaseHexDigits)
{
    TUsbPortNameItem item;
    item.vid = 0x483;
    item.pid = 0x5750;
    item.PortName = "\\\\?\\USB#VID_0483&PID_5750#SER1#";
    EXPECT_EQ(item.EncodeAsString(), QByteArray("<porttype>USB</porttype><vid>0483</vid><pid>5750</pid>"
                                                "<portname>\\\\?\\USB#VID_0483&PID_5750#SER1#</portname>"));
    EXPECT_EQ(item.GetVidPidFilterString(), "VID_0483&PID_5750");
    // Three digits with letters show padding and upper case together: 0xabc becomes 0ABC.
    item.vid = 0xabc;
    EXPECT_EQ(item.GetVidPidFilterString(), "VID_0ABC&PID_5750");
    // A zero vendor id empties the whole filter, even though pid is still 0x5750.
    item.vid = 0;
    EXPECT_EQ(item.GetVidPidFilterString(), "");

    // The vid is read as hexadecimal: 0x10483 keeps its low 16 bits, 0x0483.
    const auto back = TUsbPortNameItem::LoadFromString(
        "<porttype>USB</porttype><vid>10483</vid><pid>5750</pid><portname>P</portname>");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->vid, 0x483) << "only the low 16 bits are taken";
    EXPECT_FALSE(back->isLive);
    EXPECT_TRUE(back->PortFileName.isEmpty());
    for (const char* bad : {"", "<porttype>USB</porttype><vid>0483</vid><pid>5750</pid>",
                            "<porttype>USB</porttype><vid>zz</vid><pid>5750</pid><portname>P</portname>",
                            "<porttype>USB</porttype><pid>5750</pid><portname>P</portname>",
                            "<porttype>Usb</porttype><vid>0483</vid><pid>5750</pid><portname>P</portname>"})
        EXPECT_EQ(TUsbPortNameItem::LoadFromString(bad), nullptr) << bad;
}

TEST(PortTags, VidAndPidAreReadOnlyFromAPlainDeviceName)
{
    uint16_t v = 9, p = 9;
    EXPECT_TRUE(ParseVidPidFromKey("##?#USB#vid_0483&pid_5750#SER1#{x}", v, p));
    EXPECT_EQ(v, 0x483);
    EXPECT_EQ(p, 0x5750);
    // A composite device's interface name has "&" after the product id.
    EXPECT_FALSE(ParseVidPidFromKey("##?#USB#VID_0483&PID_5750&MI_00#x#{x}", v, p));
    // The successful call left 0x483 and 0x5750 here, so zeros show that a failed parse clears
    // both outputs.
    EXPECT_EQ(v, 0);
    EXPECT_EQ(p, 0);
    EXPECT_FALSE(ParseVidPidFromKey("##?#USB#VID_04G3&PID_5750#x#", v, p));
    EXPECT_FALSE(ParseVidPidFromKey("VID_0483", v, p));
}

TEST(DeviceFactory, MakesTheKindThePortTypeNames)
{
    EXPECT_EQ(CreateIODeviceFromPortID(""), nullptr);
    EXPECT_EQ(CreateIODeviceFromPortID("x"), nullptr);
    // The other fields are complete, so only the lower-case type can cause the null.
    EXPECT_EQ(CreateIODeviceFromPortID("<porttype>usb</porttype><vid>0483</vid><pid>5750</pid><portname>P</portname>"),
              nullptr);
    // A network identifier is checked in full when the device is made, so a bad address, port or
    // missing host gives null here and not a later open failure.
    EXPECT_EQ(CreateIODeviceFromPortID(EncodeTcpPortID("300.0.0.1", 8080)), nullptr);
    EXPECT_EQ(CreateIODeviceFromPortID(EncodeTcpPortID("10.0.0.1", 70000)), nullptr);
    EXPECT_EQ(CreateIODeviceFromPortID("<porttype>TCP</porttype><portno>8080</portno>"), nullptr);
    EXPECT_EQ(CreateIODeviceFromPortID("<porttype>SERIAL</porttype>"), nullptr);

    const auto tcp = CreateIODeviceFromPortID(EncodeTcpPortID("10.0.0.1", 8080));
    ASSERT_NE(tcp, nullptr);
    EXPECT_EQ(tcp->DeviceKind(), ioTCP);
    EXPECT_FALSE(tcp->Aborted());

    // Only the porttype element: a USB device that cannot be opened.
    const auto usb = CreateIODeviceFromPortID("<porttype>USB</porttype>");
    // Unlike the network kind, a USB device is made even without its ids, and the failure shows
    // only at OpenDevice.
    ASSERT_NE(usb, nullptr);
    EXPECT_EQ(usb->DeviceKind(), ioUSB);
    EXPECT_FALSE(usb->OpenDevice());
    EXPECT_TRUE(usb->WriteData("")) << "an empty write succeeds without a device";
    EXPECT_FALSE(usb->WriteData("x"));
}
