#pragma once
// USB cutters: printer-class devices driven by usblp, found through sysfs (each usbmisc "lp"
// device with its parent USB device's idVendor, idProduct and serial) and written through their
// node /dev/usb/lpN. Port names keep the form \\?\USB#VID_0483&PID_5750#<serial># so that stored
// identifiers stay comparable. Both roots can be moved for tests. Serial strings come from the
// device and are cleaned before they enter a port name; nodes are opened only when they exist
// (never created), without blocking, and every wait on them is bounded.
#include "cutting/GenericIODevice.h"
#include "cutting/PosixIO.h"
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// One USB port as found by the enumeration (live) or as named by a port identifier.
class TUsbPortNameItem {
public:
    QByteArray PortName;
    uint16_t vid = 0;
    uint16_t pid = 0;
    bool isLive = false;
    QByteArray PortFileName; // the node to open; empty for an item read from a port identifier

    // Both exist and PortName (case-sensitive), vid and pid are equal.
    bool IsEqual(const TUsbPortNameItem* po) const;
    std::unique_ptr<TUsbPortNameItem> Clone() const;
    // "VID_0483&PID_5750"; empty when vid or pid is 0.
    QString GetVidPidFilterString() const;
    // The USB form of the port identifier.
    QByteArray EncodeAsString() const;

    static bool DecodeFromString(const QByteArray& aPortID, QByteArray& aPortName, uint16_t& aVID, uint16_t& aPID);
    // Null for an empty or invalid identifier.
    static std::unique_ptr<TUsbPortNameItem> LoadFromString(const QByteArray& aPortID);
};

using TUsbPortNameList = std::vector<std::unique_ptr<TUsbPortNameItem>>;

// What an enumeration could not open for lack of rights: the nodes and the groups owning them.
struct TUsbEnumReport {
    QStringList DeniedNodes;
    QStringList DeniedGroups;
};

// The sysfs root ("/sys") and the device root ("/dev"); empty texts restore the defaults.
void SetUsbSystemRoots(const QString& SysRoot, const QString& DevRoot);
QString UsbSysRoot();
QString UsbDevRoot();

// Reads "VID_xxxx&" and "PID_xxxx#" from an interface name; both 0 and false unless both parse.
bool ParseVidPidFromKey(const QString& Name, uint16_t& vid, uint16_t& pid);

// The live printer-class ports whose interface name contains Filter (ASCII case ignored), in
// enumeration order (lp0, lp1, ...); empty for an empty Filter. A port is live when its node opens
// for reading and writing now (it is then closed at once). Nodes refused for lack of rights are
// logged and, with Report, listed there.
TUsbPortNameList EnumUsbPrinterPorts(const QString& Filter, TUsbEnumReport* Report = nullptr);

// The live port a stored identifier names (same port name, vid and pid); null when none.
std::unique_ptr<TUsbPortNameItem> FindLiveUsbPort(const QByteArray& PortID);

class TIODeviceUSB : public TIODevice {
public:
    // How long a write may wait while the device takes no byte.
    static constexpr int32_t KDefaultWriteStallMS = 30000;

    explicit TIODeviceUSB(const QByteArray& aPortID);
    ~TIODeviceUSB() override;

    const QByteArray& PortID() const { return FPortID; }
    const TUsbPortNameItem* _PortNameItem() const { return FPortNameItem.get(); }
    bool IsHandleOpen() const { return FHandle >= 0; }
    void SetWriteStallTimeoutMS(int32_t ms) { FWriteStallMS = ms; }

    // True when a port item is held and its node is open for reading and writing (usblp allows one
    // opener, so one descriptor serves both directions). Opens afresh on every call.
    bool DeviceConnected() override;
    // Finds the live port the identifier names; true when one is held.
    bool OpenDevice() override;
    void CloseDevice() override;
    bool WriteData(const QByteArray& sData) override;
    // Up to 128 bytes within TimeOutMS, cut at the first zero byte.
    bool ReadData(QByteArray& sRes, int32_t TimeOutMS) override;

    // Writes through the held node without waiting (it is opened non-blocking).
    void BeginWrite(const QByteArray& sData) override;
    TWriteState ContinueWrite() override;
    int64_t BytesTaken() const override { return FWriter.Taken(); }
    int WaitHandle() const override { return FWriter.Handing() ? FHandle : -1; }
    void CancelWrite() override { FWriter.Reset(); }

    // A write through a node opened for this call only.
    bool WriteData_(const QByteArray& sData);
    // A read of up to 100 bytes within TimeOutMS through a node opened for this call only.
    bool ReadData_(QByteArray& sRes, int32_t TimeOutMS);

private:
    QByteArray FPortID;
    std::unique_ptr<TUsbPortNameItem> FPortNameItem;
    int FHandle = -1;
    int32_t FWriteStallMS = KDefaultWriteStallMS;
    TFdWriter FWriter;
};

std::unique_ptr<TIODevice> CreateUSBDevice(const QByteArray& PortID);
