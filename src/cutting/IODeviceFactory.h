#pragma once
// Makes the device a port identifier names: a USB device for porttype "USB", a network device for
// porttype "TCP" with a dotted IPv4 host; nothing for anything else. The caller owns the result.
#include "cutting/GenericIODevice.h"
#include <memory>

std::unique_ptr<TIODevice> CreateIODeviceFromPortID(const QByteArray& PortID);
