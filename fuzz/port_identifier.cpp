// Fuzz target: port identifiers as stored in the settings and the cutter list. Readers must not
// fail on any text, and an accepted USB or network form must encode back to an equal one. No
// device is opened.
#include "cutting/IODeviceFactory.h"
#include "cutting/TCPDeviceClass.h"
#include "cutting/UsbDeviceClass.h"
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray id(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const char* tag : {"porttype", "host", "portno", "vid", "pid", "portname"})
        (void)ExtractTagValue(id, tag);

    QByteArray host;
    uint16_t port = 0;
    if (DecodeTcpPortID(id, host, port)) {
        QByteArray host2;
        uint16_t port2 = 0;
        if (!DecodeTcpPortID(EncodeTcpPortID(host, port), host2, port2) || host2 != host || port2 != port)
            std::abort();
    }
    if (auto item = TUsbPortNameItem::LoadFromString(id)) {
        auto back = TUsbPortNameItem::LoadFromString(item->EncodeAsString());
        if (!back || !back->IsEqual(item.get()))
            std::abort();
    }
    (void)IsValidIPv4(QString::fromLatin1(id));
    (void)CreateIODeviceFromPortID(id); // made, never opened
    return 0;
}
