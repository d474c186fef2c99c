#pragma once
// The abstract cutter connection and the port identifier text that names one: a run of
// "<tag>value</tag>" elements (porttype USB with vid, pid and portname, or porttype TCP with host
// and portno). Port identifiers come from stored settings and are read without trust: a missing or
// unclosed element reads as empty.
#include <QByteArray>
#include <cstdint>

enum TIOKind : uint8_t { ioNone = 0, ioUSB = 1, ioTCP = 2 };

class TIODevice {
public:
    TIODevice() = default;
    virtual ~TIODevice() = default;
    TIODevice(const TIODevice&) = delete;
    TIODevice& operator=(const TIODevice&) = delete;

    TIOKind DeviceKind() const { return FDevKind; }
    void SetDeviceKind(TIOKind v) { FDevKind = v; }
    // Set by the user's abort during a send; the send clears it when it starts.
    bool Aborted() const { return FAborted; }
    void SetAborted(bool v) { FAborted = v; }

    // True when the device can be written to now.
    virtual bool DeviceConnected() = 0;
    // Makes the device ready; true at once when it already succeeded.
    virtual bool OpenDevice() = 0;
    // Releases what OpenDevice and DeviceConnected acquired; the device may be opened again.
    virtual void CloseDevice() = 0;
    // Writes every byte of sData; true only when all of them went out. An empty sData is true.
    virtual bool WriteData(const QByteArray& sData) = 0;
    // What the cutter sent within TimeOutMS (empty when nothing); true when sRes is not empty.
    virtual bool ReadData(QByteArray& sRes, int32_t TimeOutMS) = 0;

protected:
    TIOKind FDevKind = ioNone;
    bool FAborted = false;
};

// The value between the first "<Tag>" of Text and the first "</Tag>" after it; empty when Text or
// Tag is empty or either mark is missing. Case-sensitive.
QByteArray ExtractTagValue(const QByteArray& Text, const QByteArray& Tag);
