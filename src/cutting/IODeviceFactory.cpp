/*
 * Chooses the device maker by the identifier's porttype, matched case-sensitively: "usb" or a
 * missing element gives a null pointer, which callers must check for.
 */
#include "cutting/IODeviceFactory.h"
#include "cutting/TCPDeviceClass.h"
#include "cutting/UsbDeviceClass.h"

std::unique_ptr<TIODevice> CreateIODeviceFromPortID(const QByteArray& PortID)
{
    if (PortID.isEmpty())
        return nullptr;
    const QByteArray porttype = ExtractTagValue(PortID, "porttype");
    if (porttype == "USB")
        return CreateUSBDevice(PortID); // an unusable identifier fails later, in OpenDevice
    if (porttype == "TCP")
        return CreateTCPDevice(PortID);
    return nullptr;
}
