#pragma once
// The network cutter: a plain TCP connection to the cutter's IPv4 address carrying the command
// text as raw bytes. Also the network form of the port identifier and the dotted-address check
// that the connection dialog shares. Connects and WriteData are bounded by time-outs; the send
// dialog writes through BeginWrite / ContinueWrite, which never wait. A peer that closes or resets
// makes a write fail, never the process.
#include "cutting/GenericIODevice.h"
#include "cutting/PosixIO.h"
#include <QString>
#include <memory>

class TTcpClient;

// Four dot-separated parts, each decimal digits with a value of 0 to 255; one trailing dot is
// allowed ("127.0.0.1." passes), an empty part elsewhere is not.
bool IsValidIPv4(const QString& Text);
// The address IsValidIPv4 accepts as a host-order number; false otherwise.
bool ParseIPv4(const QString& Text, uint32_t& Addr);

// "<porttype>TCP</porttype><host>" Host "</host><portno>" Port "</portno>"; Host unchanged.
QByteArray EncodeTcpPortID(const QByteArray& Host, int32_t Port);
// True for a valid network form (porttype "TCP", a host passing IsValidIPv4, a port of 0 to
// 65535); only then are Host and Port set. Host starts empty.
bool DecodeTcpPortID(const QByteArray& PortID, QByteArray& Host, uint16_t& Port);

class TIODeviceTCP : public TIODevice {
public:
    static constexpr int32_t KConnectTimeoutMS = 2000;
    // How long a write may wait while the cutter takes no byte (its buffer is full while cutting).
    static constexpr int32_t KDefaultWriteStallMS = 30000;

    explicit TIODeviceTCP(const QByteArray& aPortID);
    ~TIODeviceTCP() override;

    const QByteArray& Host() const { return FHost; }
    uint16_t PortNo() const { return FPortno; }
    const QByteArray& PortID() const { return FPortID; }
    int32_t WriteStallTimeoutMS() const { return FWriteStallMS; }
    void SetWriteStallTimeoutMS(int32_t ms) { FWriteStallMS = ms; }

    bool DeviceConnected() override;
    bool OpenDevice() override;
    void CloseDevice() override;
    bool WriteData(const QByteArray& sData) override;
    bool ReadData(QByteArray& sRes, int32_t TimeOutMS) override;
    // Bytes count as taken once the cutter's side acknowledged them. A write that is cancelled,
    // fails, or is still pending when the device closes resets the connection, so what it left
    // queued never reaches the cutter. No close waits on the cutter.
    void BeginWrite(const QByteArray& sData) override;
    TWriteState ContinueWrite() override;
    int64_t BytesTaken() const override { return FWriter.Taken(); }
    int WaitHandle() const override;
    void CancelWrite() override;

private:
    QByteArray FHost;
    uint16_t FPortno = 0;
    std::unique_ptr<TTcpClient> FID;
    QByteArray FPortID;
    int32_t FWriteStallMS = KDefaultWriteStallMS;
    TFdWriter FWriter;
};

// A network device for the port identifier; null when it is empty or its host is not a dotted
// IPv4 address.
std::unique_ptr<TIODevice> CreateTCPDevice(const QByteArray& PortID);
